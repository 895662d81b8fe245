#include "net/HttpDate.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace quivel::http {

namespace {

std::optional<QDateTime> readAs(const QString &text, const char *format)
{
    QDateTime moment = QLocale::c().toDateTime(text, QString::fromLatin1(format));
    if (!moment.isValid())
        return std::nullopt;
    moment.setTimeZone(QTimeZone::utc());
    return moment;
}

} // namespace

std::optional<QDateTime> parseHttpDate(const QByteArray &value)
{
    // Day names are not checked: a wrong one says nothing about the moment.
    const QString text = QString::fromLatin1(value).simplified();
    const qsizetype comma = text.indexOf(u',');
    if (comma > 0) {
        const QString rest = text.mid(comma + 1).trimmed();
        if (const auto fixed = readAs(rest, "dd MMM yyyy HH:mm:ss 'GMT'"))
            return fixed;
        // Two-digit years: RFC 9110 reads one more than 50 years ahead as the past century.
        if (auto obsolete = readAs(rest, "dd-MMM-yy HH:mm:ss 'GMT'")) {
            const int year = obsolete->date().year();
            if (year < 1950)
                *obsolete = obsolete->addYears(100);
            return obsolete;
        }
        return std::nullopt;
    }
    const qsizetype blank = text.indexOf(u' ');
    if (blank <= 0)
        return std::nullopt;
    return readAs(text.mid(blank + 1), "MMM d HH:mm:ss yyyy");
}

QByteArray httpDate(const QDateTime &moment)
{
    return QLocale::c()
        .toString(moment.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
        .toLatin1();
}

} // namespace quivel::http
