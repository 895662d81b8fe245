#pragma once

#include "server/HttpConnection.h"

#include <QDateTime>

namespace quivel::server {

// One line per request: time, client address, request line, status, body bytes. The password value of
// the query is masked so that the log never holds a subscriber's password.
QByteArray logLine(const QDateTime &when, const ExchangeRecord &record);

} // namespace quivel::server
