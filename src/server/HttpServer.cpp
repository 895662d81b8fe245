/*
 * Accepts TCP connections and hands each one to a new HttpConnection owned by this server, along
 * with the shared handler, logger and idle timeout.
 */
#include "HttpServer.h"

#include <QTcpSocket>

namespace quivel::server {

HttpServer::HttpServer(HttpConnection::Handler handler, HttpConnection::Logger logger, QObject *parent)
    : QObject(parent), m_handler(std::move(handler)), m_logger(std::move(logger))
{
    // One newConnection signal may stand for several queued sockets, so all pending ones are
    // drained in one go.
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection())
            new HttpConnection(socket, m_handler, m_logger, m_idleTimeoutMs, this);
    });
}

bool HttpServer::listen(const QHostAddress &address, quint16 port)
{
    return m_server.listen(address, port);
}

} // namespace quivel::server
