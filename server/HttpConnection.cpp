#include "server/HttpConnection.h"

#include "server/ByteRange.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QTcpSocket>

namespace quivel::server {

namespace {
// The service's clock, so that a client can tell how far its own is from it.
QByteArray httpDateNow()
{
    return QLocale::c()
        .toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
        .toLatin1();
}

constexpr qint64 pieceBytes = 256 * 1024;
// The socket's queue is topped up only below this, so memory stays bounded for any file size.
constexpr qint64 queueHighWater = 1024 * 1024;
} // namespace

HttpConnection::HttpConnection(QTcpSocket *socket, Handler handler, Logger logger, int idleTimeoutMs,
                               QObject *parent)
    : QObject(parent), m_socket(socket), m_handler(std::move(handler)), m_logger(std::move(logger))
{
    m_socket->setParent(this);
    m_record.client = m_socket->peerAddress();
    // A short answer's last segment goes out at once instead of waiting for the client's delayed
    // acknowledgement of the one before it (up to 40 ms on a kept connection).
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // Closes connections that stay silent, and transfers the client stopped taking.
    m_idle.setSingleShot(true);
    m_idle.setInterval(idleTimeoutMs);
    connect(&m_idle, &QTimer::timeout, this, &HttpConnection::abortConnection);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
        m_idle.start();
        if (m_file)
            pumpFile();
    });
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        if (m_answering && m_record.status != 0)
            m_logger(m_record); // the client left during the body
        m_answering = false;
        m_file.reset();
        deleteLater();
    });
    m_idle.start();
    if (m_socket->bytesAvailable() > 0)
        onReadyRead();
}

HttpConnection::~HttpConnection() = default;

void HttpConnection::onReadyRead()
{
    m_idle.start();
    m_buffer += m_socket->readAll();
    if (!m_answering)
        processBuffer();
}

void HttpConnection::processBuffer()
{
    while (!m_answering && !m_closeAfter && m_socket->state() == QAbstractSocket::ConnectedState) {
        HttpRequest request;
        switch (takeRequestHead(m_buffer, request)) {
        case ParseResult::NeedMore:
            return;
        case ParseResult::TooLarge:
            answer(request, HttpResponse::text(431, "request head too large"), false);
            return;
        case ParseResult::Bad:
            answer(request, HttpResponse::text(400, "malformed request"), false);
            return;
        case ParseResult::Ready:
            break;
        }
        // Requests with a body have no place here; rather than guess where the next request begins,
        // answer and close.
        const QByteArray length = request.header("Content-Length").trimmed();
        if ((!length.isEmpty() && length != "0") || !request.header("Transfer-Encoding").isEmpty()) {
            answer(request, HttpResponse::text(400, "a request body is not accepted"), false);
            return;
        }
        answer(request, m_handler(request), request.wantsKeepAlive());
    }
}

void HttpConnection::answer(const HttpRequest &request, HttpResponse response, bool keepAlive)
{
    m_answering = true;
    m_closeAfter = !keepAlive;
    m_record.requestLine = request.requestLine;
    m_record.bodyBytes = 0;

    qint64 length = response.body.size();
    if (!response.filePath.isEmpty()) {
        auto file = std::make_unique<QFile>(response.filePath);
        if (file->open(QIODevice::ReadOnly)) {
            m_file = std::move(file);
            m_fileRemaining = length = m_file->size();
            servePart(request.header("Range"), response, length);
        } else {
            response = HttpResponse::text(404, "no such audio file");
            length = response.body.size();
        }
    }
    m_record.status = response.status;

    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                      reasonPhrase(response.status) + "\r\nServer: quivel-server\r\nDate: " + httpDateNow() +
                      "\r\nContent-Length: " + QByteArray::number(length) + "\r\n";
    if (!response.contentType.isEmpty())
        head += "Content-Type: " + response.contentType + "\r\n";
    for (const auto &[name, value] : response.extraHeaders)
        head += name + ": " + value + "\r\n";
    head += m_closeAfter ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";

    if (m_file) {
        m_socket->write(head);
        pumpFile();
        return;
    }
    // One piece: the socket sends each write as its own segment.
    m_socket->write(head + response.body);
    m_record.bodyBytes = response.body.size();
    finishExchange();
}

// A file is served in part when one range of it is asked for, so a client whose transfer was cut can ask
// for the rest; every file answer says so with Accept-Ranges.
void HttpConnection::servePart(const QByteArray &rangeHeader, HttpResponse &response, qint64 &length)
{
    const qint64 size = length;
    response.extraHeaders.append(std::pair<QByteArray, QByteArray>("Accept-Ranges", "bytes"));
    const ByteRange range = byteRangeFor(rangeHeader, size);
    switch (range.kind) {
    case ByteRange::Kind::Whole:
        return;
    case ByteRange::Kind::Unsatisfiable:
        m_file.reset();
        response = HttpResponse::text(416, "range not satisfiable");
        response.extraHeaders.append(
            std::pair<QByteArray, QByteArray>("Content-Range", range.contentRange(size)));
        length = response.body.size();
        return;
    case ByteRange::Kind::Part:
        if (!m_file->seek(range.first)) {
            m_file.reset();
            response = HttpResponse::text(404, "no such audio file");
            length = response.body.size();
            return;
        }
        response.status = 206;
        response.extraHeaders.append(
            std::pair<QByteArray, QByteArray>("Content-Range", range.contentRange(size)));
        m_fileRemaining = length = range.length();
        return;
    }
}

void HttpConnection::pumpFile()
{
    while (m_file && m_fileRemaining > 0 && m_socket->bytesToWrite() < queueHighWater) {
        const QByteArray piece = m_file->read(qMin(pieceBytes, m_fileRemaining));
        if (piece.isEmpty()) {
            // The file shrank or became unreadable: the promised length cannot be kept.
            abortConnection();
            return;
        }
        m_socket->write(piece);
        m_fileRemaining -= piece.size();
        m_record.bodyBytes += piece.size();
    }
    if (m_file && m_fileRemaining == 0) {
        m_file.reset();
        finishExchange();
    }
}

void HttpConnection::finishExchange()
{
    m_logger(m_record);
    m_answering = false;
    if (m_closeAfter) {
        m_socket->disconnectFromHost(); // after the queued bytes are written
        return;
    }
    processBuffer();
}

void HttpConnection::abortConnection()
{
    m_socket->abort();
}

} // namespace quivel::server
