#pragma once

#include <QByteArray>
#include <QDateTime>
#include <optional>

namespace quivel::http {

// The moment a Date header names, in UTC: the preferred form ("Sun, 06 Nov 1994 08:49:37 GMT") and the
// two obsolete ones that servers still send ("Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37
// 1994"). Nothing for anything else.
std::optional<QDateTime> parseHttpDate(const QByteArray &value);

// The preferred form of moment, as servers write the Date header.
QByteArray httpDate(const QDateTime &moment);

} // namespace quivel::http
