#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <memory>

class QTcpSocket;

namespace quivel::http {

// The connection a session's last request left open, kept for its next request to the same server: a
// run's list request and downloads share one connection instead of opening one per file. server is the
// scheme with "host:port", so a plain connection never carries a request meant for TLS. Each
// http::Session has its own, so only the requester that left the connection open takes it again.
class IdleConnection {
public:
    IdleConnection() = default;
    ~IdleConnection();
    IdleConnection(const IdleConnection &) = delete;
    IdleConnection &operator=(const IdleConnection &) = delete;

    struct Taken {
        std::unique_ptr<QTcpSocket> socket; // null when there is none, or it is no longer usable
        bool requestSent = false;           // the request already went out on it; its answer is to be read
    };
    // The kept connection to server for request (the request's bytes, as they go out).
    Taken take(const QString &server, const QByteArray &request);
    void keep(const QString &server, std::unique_ptr<QTcpSocket> socket);
    // Sends request on the kept connection to server now, when there is one, so that the server prepares
    // the answer while the caller still works; take() with the same request then reads that answer.
    void sendAhead(const QString &server, const QByteArray &request);
    // A connection is kept, and as far as this side has seen, the server has not closed it.
    bool isOpen() const;

private:
    // The kept connection leads to server and the server has not closed it.
    bool openTo(const QString &server) const;

    // Owned by the application while idle, so that it closes with it, whichever goes first.
    QPointer<QTcpSocket> m_socket;
    QString m_server;
    QByteArray m_requestAhead; // sent on m_socket and not answered yet; empty when none
};

} // namespace quivel::http
