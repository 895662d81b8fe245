#pragma once

#include "server/HttpMessage.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

class QFile;
class QTcpSocket;

namespace quivel::server {

// What one answered request leaves in the log.
struct ExchangeRecord {
    QHostAddress client;
    QByteArray requestLine;
    int status = 0;
    qint64 bodyBytes = 0; // body bytes handed to the connection
};

// One client connection: reads requests one after the other (keep-alive and pipelining), answers each
// through the handler, and streams file bodies in pieces as the client takes them, so a large file never
// sits in memory whole.
class HttpConnection : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;
    using Logger = std::function<void(const ExchangeRecord &)>;

    HttpConnection(QTcpSocket *socket, Handler handler, Logger logger, int idleTimeoutMs,
                   QObject *parent = nullptr);
    ~HttpConnection() override;

private:
    void onReadyRead();
    void processBuffer();
    void answer(const HttpRequest &request, HttpResponse response, bool keepAlive);
    void servePart(const QByteArray &rangeHeader, HttpResponse &response, qint64 &length);
    void pumpFile();
    void finishExchange();
    void abortConnection();

    QTcpSocket *m_socket;
    Handler m_handler;
    Logger m_logger;
    QTimer m_idle;
    QByteArray m_buffer;
    bool m_answering = false;
    bool m_closeAfter = false;
    std::unique_ptr<QFile> m_file;
    qint64 m_fileRemaining = 0;
    ExchangeRecord m_record;
};

} // namespace quivel::server
