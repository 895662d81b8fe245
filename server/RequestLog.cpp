#include "server/RequestLog.h"

#include <QRegularExpression>

namespace quivel::server {

QByteArray logLine(const QDateTime &when, const ExchangeRecord &record)
{
    static const QRegularExpression password(QStringLiteral(R"(([?&]s=)[^&# ]*)"));
    QString requestLine = QString::fromLatin1(record.requestLine);
    requestLine.replace(password, QStringLiteral("\\1***"));
    QString client = record.client.toString();
    if (record.client.protocol() == QAbstractSocket::IPv6Protocol) {
        bool mapped = false;
        const quint32 ipv4 = record.client.toIPv4Address(&mapped);
        if (mapped)
            client = QHostAddress(ipv4).toString();
    }
    // One multi-argument call: a request line carries percent escapes such as "%2F" that a later arg()
    // would take for its own placeholders.
    return QStringLiteral("%1 %2 \"%3\" %4 %5\n")
        .arg(when.toString(Qt::ISODate), client, requestLine, QString::number(record.status),
             QString::number(record.bodyBytes))
        .toUtf8();
}

} // namespace quivel::server
