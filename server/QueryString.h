#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace quivel::server {

// The query's values as the client encodes them: percent-escapes are UTF-8 bytes, "+" is a blank.
// A name given twice keeps its first value.
QMap<QString, QString> parseQuery(const QByteArray &query);

// One path segment: percent-escapes decoded as UTF-8; "+" stays a plus sign.
QString decodePathSegment(const QByteArray &segment);

} // namespace quivel::server
