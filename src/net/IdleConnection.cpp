#include "net/IdleConnection.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTcpSocket>

namespace quivel::http {

namespace {
QPointer<QTcpSocket> idleSocket;
QString idleServer;
} // namespace

std::unique_ptr<QTcpSocket> IdleConnection::take(const QString &server)
{
    std::unique_ptr<QTcpSocket> socket(idleSocket.data());
    idleSocket.clear();
    if (!socket)
        return nullptr;
    socket->setParent(nullptr);
    // A connection the server closed meanwhile, or that brought bytes nobody asked for, is done.
    if (idleServer != server || socket->state() != QAbstractSocket::ConnectedState ||
        socket->bytesAvailable() > 0) {
        socket->abort();
        return nullptr;
    }
    return socket;
}

void IdleConnection::keep(const QString &server, std::unique_ptr<QTcpSocket> socket)
{
    delete idleSocket.data();
    // Owned by the application while idle, so it closes with it.
    socket->setParent(QCoreApplication::instance());
    idleSocket = socket.release();
    idleServer = server;
}

} // namespace quivel::http
