#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace quivel::server {

// Reads the client's last-synchronisation stamp, local time, in the one form the service reads:
// day/month/four-digit year, then optionally H:mm or H:mm:ss on a 24-hour clock ("25/07/2022 20:07:05",
// "01/01/2000"). nullopt for anything else: a month-first or 12-hour stamp is not guessed at, so that a
// client that sent its regional form would be seen listing everything again, as with the real service.
std::optional<QDateTime> parseStamp(const QString &text);

} // namespace quivel::server
