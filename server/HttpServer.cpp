#include "server/HttpServer.h"

#include <QSslServer>
#include <QTcpSocket>

namespace quivel::server {

HttpServer::HttpServer(HttpConnection::Handler handler, HttpConnection::Logger logger, QObject *parent)
    : QObject(parent), m_server(std::make_unique<QTcpServer>()), m_handler(std::move(handler)),
      m_logger(std::move(logger))
{
    acceptConnections();
}

void HttpServer::useTls(const QSslConfiguration &configuration)
{
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(configuration);
    m_server = std::move(server);
    m_tls = true;
    acceptConnections();
}

// A TLS connection is handed over once its handshake is done; one that fails the handshake (a client that
// does not trust the certificate) never reaches an HttpConnection.
void HttpServer::acceptConnections()
{
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection())
            new HttpConnection(socket, m_handler, m_logger, m_idleTimeoutMs, this);
    });
}

bool HttpServer::listen(const QHostAddress &address, quint16 port)
{
    return m_server->listen(address, port);
}

} // namespace quivel::server
