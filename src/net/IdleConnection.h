#pragma once

#include <QString>
#include <memory>

class QTcpSocket;

namespace quivel::http {

// The connection the last request left open, kept for the next request to the same server: a run's list
// request and downloads share one connection instead of opening one per file. server is the scheme with
// "host:port", so a plain connection never carries a request meant for TLS.
class IdleConnection {
public:
    // The kept connection to server, or null when there is none or it is no longer usable.
    static std::unique_ptr<QTcpSocket> take(const QString &server);
    static void keep(const QString &server, std::unique_ptr<QTcpSocket> socket);
};

} // namespace quivel::http
