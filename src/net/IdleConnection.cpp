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

bool IdleConnection::openTo(const QString &server) const
{
    return m_server == server && isOpen();
}

IdleConnection::Taken IdleConnection::take(const QString &server, const QByteArray &request)
{
    const bool open = openTo(server);
    std::unique_ptr<QTcpSocket> socket(m_socket.data());
    m_socket.clear();
    const QByteArray ahead = std::exchange(m_requestAhead, {});
    if (!socket)
        return {};
    socket->setParent(nullptr);
    // A connection the server closed meanwhile is done; so is one that brought bytes nobody asked for, or
    // whose answer on its way is for another request.
    const bool usable = open && (ahead.isEmpty() ? socket->bytesAvailable() == 0 : ahead == request);
    if (!usable) {
        socket->abort();
        return {};
    }
    return {std::move(socket), !ahead.isEmpty()};
}

void IdleConnection::keep(const QString &server, std::unique_ptr<QTcpSocket> socket)
{
    delete m_socket.data();
    socket->setParent(QCoreApplication::instance());
    m_socket = socket.release();
    m_server = server;
    m_requestAhead.clear();
}

void IdleConnection::sendAhead(const QString &server, const QByteArray &request)
{
    if (!openTo(server) || !m_requestAhead.isEmpty() || m_socket->bytesAvailable() > 0)
        return;
    if (m_socket->write(request) != request.size()) {
        m_socket->abort(); // what went out of it is unknown: the next take finds it closed
        return;
    }
    m_requestAhead = request;
    // Out now, not when the event loop next turns: the point is that the server starts meanwhile.
    m_socket->flush();
}

} // namespace quivel::http
