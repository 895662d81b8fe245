#pragma once

#include "server/HttpConnection.h"

#include <QSslConfiguration>
#include <QTcpServer>
#include <memory>

namespace quivel::server {

// Accepts connections and gives each an HttpConnection that answers with the handler.
class HttpServer : public QObject {
    Q_OBJECT
public:
    HttpServer(HttpConnection::Handler handler, HttpConnection::Logger logger, QObject *parent = nullptr);

    // Serves HTTPS with this certificate and key instead of plain HTTP; call before listen().
    void useTls(const QSslConfiguration &configuration);
    bool usesTls() const { return m_tls; }

    bool listen(const QHostAddress &address, quint16 port);
    QString errorString() const { return m_server->errorString(); }
    QHostAddress address() const { return m_server->serverAddress(); }
    quint16 port() const { return m_server->serverPort(); }

    void setIdleTimeoutMs(int ms) { m_idleTimeoutMs = ms; }

private:
    void acceptConnections();

    std::unique_ptr<QTcpServer> m_server;
    bool m_tls = false;
    HttpConnection::Handler m_handler;
    HttpConnection::Logger m_logger;
    int m_idleTimeoutMs = 60 * 1000;
};

} // namespace quivel::server
