#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace quivel::server {

// Reads the client's last-synchronisation stamp, local time, in the forms the client writes:
//   day/month/four-digit year, then optionally H:mm or H:mm:ss on a 24-hour clock ("25/07/2022 20:07:05",
//   "01/01/2000"), and month/day/two-digit year, then optionally h:mm:ss with AM or PM
//   ("7/25/22 8:07:05 PM", "7/25/22"). nullopt for anything else.
std::optional<QDateTime> parseStamp(const QString &text);

} // namespace quivel::server
