#pragma once

#include <QDate>
#include <QString>

namespace quivel::server {

// year + month + day - 2000, as the client computes it.
int dayCode(const QDate &date);

// True when code is the day code of today, yesterday or tomorrow: the client's clock may be a little
// off, or the request may cross midnight.
bool isCurrentDayCode(const QString &code, const QDate &today);

} // namespace quivel::server
