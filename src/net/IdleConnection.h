#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class QTcpSocket;

namespace quivel::http {

// The connection the last request left open, kept for the next request to the same server: a run's list
// request and downloads share one connection instead of opening one per file. server is the scheme with
// "host:port", so a plain connection never carries a request meant for TLS.
class IdleConnection {
public:
    struct Taken {
        std::unique_ptr<QTcpSocket> socket; // null when there is none, or it is no longer usable
        bool requestSent = false;           // the request already went out on it; its answer is to be read
    };
    // The kept connection to server for request (the request's bytes, as they go out).
    static Taken take(const QString &server, const QByteArray &request);
    static void keep(const QString &server, std::unique_ptr<QTcpSocket> socket);
    // Sends request on the kept connection to server now, when there is one, so that the server prepares
    // the answer while the caller still works; take() with the same request then reads that answer.
    static void sendAhead(const QString &server, const QByteArray &request);
};

} // namespace quivel::http
