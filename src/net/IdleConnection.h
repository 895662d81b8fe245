#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <memory>

class QTcpSocket;

namespace quivel::http {

// The connection a session's last request left open, kept for its next request to the same server: a
// run's list request and downloads share one connection instead of opening one per file. server is the
// scheme with "host:port" (and the route), so a plain connection never carries a request meant for TLS.
// Each http::Session has its own, so only the requester that left the connection open takes it again.
// Requests may have gone out on it ahead of their turn; their answers are read in the order they were sent.
class IdleConnection {
public:
    IdleConnection() = default;
    ~IdleConnection();
    IdleConnection(const IdleConnection &) = delete;
    IdleConnection &operator=(const IdleConnection &) = delete;

    struct Taken {
        std::unique_ptr<QTcpSocket> socket; // null when there is none, or it is no longer usable
        bool requestSent = false;           // the request already went out on it; its answer is to be read
        QList<QByteArray> stillAhead;       // requests that went out after it, not answered yet, in order
        QByteArray surplus;                 // the first bytes of its answer, read with the previous one
    };
    // The kept connection to server for request (the request's bytes, as they go out). A connection whose
    // next answer is for another request is closed: the request then goes on a new one.
    Taken take(const QString &server, const QByteArray &request);
    // ahead: the requests sent on socket whose answers have not been read, in order; surplus: what was
    // read of the first of those answers.
    void keep(const QString &server, std::unique_ptr<QTcpSocket> socket, QList<QByteArray> ahead = {},
              QByteArray surplus = {});
    // A connection is kept, and as far as this side has seen, the server has not closed it.
    bool isOpen() const;

private:
    // Owned by the application while idle, so that it closes with it, whichever goes first.
    QPointer<QTcpSocket> m_socket;
    QString m_server;
    QList<QByteArray> m_ahead;
    QByteArray m_surplus;
};

} // namespace quivel::http
