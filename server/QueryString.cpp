/*
 * Splits the query at '&' and '=' and decodes each name and value with decodeValue; path segments
 * are decoded without the plus rule, so "+" there stays a plus sign.
 */
#include "server/QueryString.h"

namespace quivel::server {

static QString decodeValue(QByteArray raw)
{
    // Blanks first: an encoded plus sign (%2B) must stay a plus sign.
    raw.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(raw));
}

QMap<QString, QString> parseQuery(const QByteArray &query)
{
    QMap<QString, QString> values;
    for (const QByteArray &pair : query.split('&')) {
        if (pair.isEmpty())
            continue;
        // A pair without '=' uses its whole text as the name and gets an empty value: "a&b=1"
        // yields a→"" and b→"1".
        const qsizetype equals = pair.indexOf('=');
        const QString name = decodeValue(equals < 0 ? pair : pair.left(equals));
        const QString value = equals < 0 ? QString() : decodeValue(pair.mid(equals + 1));
        if (!values.contains(name))
            values.insert(name, value);
    }
    return values;
}

QString decodePathSegment(const QByteArray &segment)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(segment));
}

} // namespace quivel::server
