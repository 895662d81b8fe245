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
} // namespace

IdleConnection::Taken IdleConnection::take(const QString &server, const QByteArray &request)
{
    std::unique_ptr<QTcpSocket> socket(idleSocket.data());
    idleSocket.clear();
    const QByteArray ahead = std::exchange(requestAhead, {});
    if (!socket)
        return {};
    socket->setParent(nullptr);
    if (idleServer != server || socket->state() != QAbstractSocket::ConnectedState) {
        socket->abort();
        return {};
    }
    if (!ahead.isEmpty()) {
        // The answer on its way is for another request: the connection cannot carry this one.
        if (ahead != request) {
            socket->abort();
            return {};
        }
        return {std::move(socket), true};
    }
    // Bytes nobody asked for: the connection is done.
    if (socket->bytesAvailable() > 0) {
        socket->abort();
        return {};
    }
    return {std::move(socket), false};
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
    if (!idleSocket || idleServer != server || !requestAhead.isEmpty() ||
        idleSocket->state() != QAbstractSocket::ConnectedState || idleSocket->bytesAvailable() > 0)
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
