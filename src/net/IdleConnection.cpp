/*
 * Holds at most one idle socket per owner. keep() parks it under the application together with its
 * server key, the requests sent ahead on it and the bytes read ahead. take() hands it back once
 * and clears all four, returning either a usable connection or nothing after aborting the socket.
 */
#include "net/IdleConnection.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <utility>

namespace quivel::http {

IdleConnection::~IdleConnection()
{
    delete m_socket.data();
}

bool IdleConnection::isOpen() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

IdleConnection::Taken IdleConnection::take(const QString &server, const QByteArray &request)
{
    const bool open = m_server == server && isOpen();
    // Ownership passes to the unique_ptr before any check, so a socket found unusable is aborted
    // and then deleted on return.
    std::unique_ptr<QTcpSocket> socket(m_socket.data());
    m_socket.clear();
    QList<QByteArray> ahead = std::exchange(m_ahead, {});
    QByteArray surplus = std::exchange(m_surplus, {});
    if (!socket)
        return {};
    // Detached from the application, the socket now belongs only to the caller's unique_ptr.
    socket->setParent(nullptr);
    // A connection the server closed meanwhile is done; so is one that brought bytes nobody asked for, or
    // whose next answer is for another request.
    const bool usable = open && (ahead.isEmpty() ? surplus.isEmpty() && socket->bytesAvailable() == 0
                                                 : ahead.constFirst() == request);
    if (!usable) {
        socket->abort();
        return {};
    }
    if (ahead.isEmpty())
        return {std::move(socket), false, {}, {}};
    // The first request ahead is the one now asked for, and its answer is read next, so it leaves
    // the list.
    ahead.removeFirst();
    return {std::move(socket), true, std::move(ahead), std::move(surplus)};
}

void IdleConnection::keep(const QString &server, std::unique_ptr<QTcpSocket> socket, QList<QByteArray> ahead,
                          QByteArray surplus)
{
    delete m_socket.data();
    // If the application goes first it deletes the socket, and the QPointer then reads null, so
    // the destructor deletes nothing twice.
    socket->setParent(QCoreApplication::instance());
    m_socket = socket.release();
    m_server = server;
    m_ahead = std::move(ahead);
    m_surplus = std::move(surplus);
}

} // namespace quivel::http
