#include "net/IdleConnection.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTcpSocket>
#include <utility>

namespace quivel::http {

namespace {
QPointer<QTcpSocket> idleSocket;
QString idleServer;
QByteArray requestAhead; // sent on idleSocket and not answered yet; empty when none

// The kept connection leads to server and the server has not closed it.
bool openTo(const QTcpSocket &socket, const QString &server)
{
    return idleServer == server && socket.state() == QAbstractSocket::ConnectedState;
}
} // namespace

IdleConnection::Taken IdleConnection::take(const QString &server, const QByteArray &request)
{
    std::unique_ptr<QTcpSocket> socket(idleSocket.data());
    idleSocket.clear();
    const QByteArray ahead = std::exchange(requestAhead, {});
    if (!socket)
        return {};
    socket->setParent(nullptr);
    // A connection the server closed meanwhile is done; so is one that brought bytes nobody asked for, or
    // whose answer on its way is for another request.
    const bool usable =
        openTo(*socket, server) && (ahead.isEmpty() ? socket->bytesAvailable() == 0 : ahead == request);
    if (!usable) {
        socket->abort();
        return {};
    }
    return {std::move(socket), !ahead.isEmpty()};
}

void IdleConnection::keep(const QString &server, std::unique_ptr<QTcpSocket> socket)
{
    delete idleSocket.data();
    // Owned by the application while idle, so it closes with it.
    socket->setParent(QCoreApplication::instance());
    idleSocket = socket.release();
    idleServer = server;
    requestAhead.clear();
}

void IdleConnection::sendAhead(const QString &server, const QByteArray &request)
{
    if (!idleSocket || !openTo(*idleSocket, server) || !requestAhead.isEmpty() ||
        idleSocket->bytesAvailable() > 0)
        return;
    if (idleSocket->write(request) != request.size()) {
        idleSocket->abort(); // what went out of it is unknown: the next take finds it closed
        return;
    }
    requestAhead = request;
    // Out now, not when the event loop next turns: the point is that the server starts meanwhile.
    idleSocket->flush();
}

} // namespace quivel::http
