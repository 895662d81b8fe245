#include "net/HttpExchange.h"

#include "net/RateLimiter.h"
#include "net/SecureTransport.h"
#include "net/Session.h"

#include <QCoreApplication>
#include <QSslSocket>
#include <QTcpSocket>

namespace quivel::http {

using Kind = HttpFailure::Kind;

namespace {

// A few requests ahead keep the line busy even when each answer takes less than a round trip (a spot of
// 256 KiB on a 40 Mbit/s line 80 ms away), and cost little when the connection is lost: they are asked
// again on the next one.
constexpr qsizetype requestsAheadAtMost = 4;

// The largest error page read through rather than ending its connection.
constexpr qint64 errorBodyReadThrough = 64 * 1024;

constexpr qint64 readChunk = 64 * 1024;

// A server's text shown in a message: printable ASCII only, and not endless.
QString printable(const QByteArray &bytes)
{
    QString text = QString::fromLatin1(bytes.left(200));
    for (QChar &c : text) {
        if (c.unicode() < 0x20 || c.unicode() >= 0x7F)
            c = QLatin1Char('?');
    }
    return text;
}

} // namespace

QByteArray requestBytes(const Session &session, const Address &address, const Route &route,
                        const QByteArray &extraHeaders)
{
    const QUrl &url = address.url;
    QByteArray target = address.target;
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port(defaultPort(url)) != defaultPort(url))
        host += ':' + QByteArray::number(url.port());
    const bool forwarded = route.forwardsRequestsFor(url);
    if (forwarded)
        target.prepend("http://" + host);
    QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nAccept: " + acceptHeader +
                         "\r\nUser-Agent: " + userAgentHeader + "\r\n";
    if (forwarded)
        request += route.authorizationLine();
    if (const QByteArray cookies = session.cookieHeader(url); !cookies.isEmpty())
        request += "Cookie: " + cookies + "\r\n";
    return request + extraHeaders + "\r\n";
}

QString serverOf(const QUrl &url)
{
    return url.host() + QLatin1Char(':') + QString::number(url.port(defaultPort(url)));
}

QString placeOf(const QUrl &url)
{
    return serverOf(url) + url.path(QUrl::FullyEncoded);
}

HttpExchange::HttpExchange(Session &session, Address address, Route route, BodyHooks hooks,
                           QByteArray extraHeaders)
    : m_session(session), m_address(std::move(address)), m_route(std::move(route)), m_hooks(std::move(hooks)),
      m_extraHeaders(std::move(extraHeaders))
{
}

void HttpExchange::reset()
{
    m_reader = ResponseReader();
    m_connecting = true;
    m_over = m_reading = m_readAgain = m_closePending = m_anyByte = m_aheadBroken = m_errorBodyRead = false;
    m_failureAfterBody.reset();
    m_ahead.clear();
    m_capWait.stop();
    m_closedUnderCap = false;
    m_response = Response();
    m_failure.reset();
    m_tlsErrors.clear();
}

QByteArray HttpExchange::request() const
{
    return requestBytes(m_session, m_address, m_route, m_extraHeaders);
}

void HttpExchange::start(QTcpSocket &socket, Connection connection, QObject *context, QList<QByteArray> ahead,
                         QByteArray surplus)
{
    m_socket = &socket;
    m_ahead = std::move(ahead);
    m_reader.onHead = [this](const ResponseReader::Head &head) { takeHead(head); };
    m_reader.onBody = [this](const char *data, qint64 n) {
        if (m_hooks.body && !m_failureAfterBody)
            m_hooks.body(data, n);
    };

    const auto send = [this] {
        m_connecting = false;
        if (onActivity)
            onActivity();
        m_socket->write(requestBytes(m_session, m_address, m_route, m_extraHeaders));
    };
    if (auto *tls = qobject_cast<QSslSocket *>(&socket)) {
        // Sent once the handshake has verified the server; until then the connection is still being made.
        QObject::connect(tls, &QSslSocket::encrypted, context, send);
        QObject::connect(tls, &QSslSocket::sslErrors, context,
                         [this](const QList<QSslError> &errors) { m_tlsErrors = errors; });
    } else {
        QObject::connect(&socket, &QTcpSocket::connected, context, send);
    }
    QObject::connect(&socket, &QTcpSocket::readyRead, context, [this] {
        if (!m_over && onActivity)
            onActivity();
        readAvailable();
    });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, context,
                     [this](QAbstractSocket::SocketError error) { socketFailed(error); });
    QObject::connect(&socket, &QTcpSocket::disconnected, context, [this] { connectionClosed(); });
    m_capWait.setSingleShot(true);
    m_capWait.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_capWait, &QTimer::timeout, context, [this] { readAvailable(); });
    fitBuffers();
    QObject::connect(&socket, &QTcpSocket::connected, context, [this] { fitBuffers(); });

    switch (connection) {
    case Connection::New:
        connectSocket(socket, m_address.url, m_route);
        break;
    case Connection::Kept:
        send();
        break;
    case Connection::RequestSent:
        m_connecting = false;
        if (onActivity)
            onActivity();
        // What came while nobody read was read with the answer before, or is in the socket's buffer; the
        // rest is announced as usual.
        if (!surplus.isEmpty())
            consume(surplus.constData(), surplus.size());
        if (!m_over && socket.bytesAvailable() > 0)
            readAvailable();
        break;
    }
}

// Under a cap, what waits in this side's buffers (Qt's and the system's) has already crossed the line: the
// line would see them fill at full speed as the transfer begins. They hold a couple of slices at most.
void HttpExchange::fitBuffers()
{
    const RateLimiter &limiter = m_session.limiter();
    m_socket->setReadBufferSize(limiter.isLimited() ? limiter.bufferBytes() : socketBufferSize);
    if (limiter.isLimited() && m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, limiter.bufferBytes());
}

bool HttpExchange::leavesConnectionReusable() const
{
    if ((m_failure && !m_errorBodyRead) || m_hookException || m_aheadBroken ||
        !m_reader.connectionReusable() || !m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    return !m_ahead.isEmpty() || (m_reader.surplus().isEmpty() && m_socket->bytesAvailable() == 0);
}

Response HttpExchange::response() const
{
    Response response = m_response;
    response.bytes = m_reader.bodyReceived();
    response.endKnown = !m_reader.endsWithConnection();
    return response;
}

// The caller's hooks may run a nested event loop (a repaint, a message box) in which this socket's signals
// arrive again; those are taken up once the outer read is done, never in the middle of it.
void HttpExchange::readAvailable()
{
    if (m_reading) {
        m_readAgain = true;
        return;
    }
    m_reading = true;
    m_buffer.resize(readChunk);
    RateLimiter &limiter = m_session.limiter();
    do {
        m_readAgain = false;
        while (!m_over && m_socket->bytesAvailable() > 0) {
            const qint64 room = limiter.room();
            if (room <= 0) {
                if (!m_capWait.isActive())
                    m_capWait.start(limiter.untilRoom());
                break;
            }
            const qint64 n = m_socket->read(m_buffer.data(), std::min<qint64>(m_buffer.size(), room));
            if (n <= 0)
                break;
            limiter.spend(n);
            // Under a cap, bytes are taken as time passes rather than as they come.
            if (limiter.isLimited() && onActivity)
                onActivity();
            consume(m_buffer.constData(), n);
        }
    } while (m_readAgain && !m_over);
    m_reading = false;
    if (m_closedUnderCap && !m_over && m_socket->bytesAvailable() == 0) {
        m_closedUnderCap = false;
        m_closePending = true;
    }
    if (m_closePending) {
        m_closePending = false;
        connectionClosed();
    }
}

void HttpExchange::consume(const char *data, qint64 n)
{
    m_anyByte = true;
    guarded([&] { m_reader.feed(data, n); });
    checkReader();
}

void HttpExchange::connectionClosed()
{
    if (m_reading) {
        m_closePending = true;
        return;
    }
    readAvailable();
    if (m_over)
        return;
    // What came before the close is still the answer's: it is read as the cap allows, then the close.
    if (m_socket->bytesAvailable() > 0) {
        m_closedUnderCap = true;
        return;
    }
    m_reader.closed();
    checkReader();
}

void HttpExchange::checkReader()
{
    if (m_over)
        return;
    switch (m_reader.state()) {
    case ResponseReader::State::Done:
        if (m_failureAfterBody) {
            m_errorBodyRead = true;
            fail(*m_failureAfterBody);
            break;
        }
        end();
        break;
    case ResponseReader::State::Failed:
        fail(readerFailure());
        break;
    case ResponseReader::State::Head:
    case ResponseReader::State::Body:
        break;
    }
}

HttpFailure HttpExchange::readerFailure() const
{
    const QString server = serverOf(m_address.url);
    if (!m_reader.closedEarly())
        return {Kind::Network, m_response.status,
                QCoreApplication::translate("Http",
                                            "The server %1 sent an answer that is not valid HTTP (%2): %3.")
                    .arg(server, placeOf(m_address.url), m_reader.fault()),
                false};
    if (m_response.status == 0)
        return {
            Kind::Network, 0,
            QCoreApplication::translate("Http", "The server %1 closed the connection without answering (%2).")
                .arg(server, placeOf(m_address.url)),
            true};
    if (m_reader.bodyExpected() >= 0)
        return {Kind::Network, m_response.status,
                QCoreApplication::translate("Http",
                                            "The server %1 closed the connection after %2 of %3 bytes (%4).")
                    .arg(server)
                    .arg(m_reader.bodyReceived())
                    .arg(m_reader.bodyExpected())
                    .arg(placeOf(m_address.url)),
                true};
    return {Kind::Network, m_response.status,
            QCoreApplication::translate("Http",
                                        "The server %1 closed the connection after %2 bytes, before the "
                                        "answer was complete (%3).")
                .arg(server)
                .arg(m_reader.bodyReceived())
                .arg(placeOf(m_address.url)),
            true};
}

void HttpExchange::takeHead(const ResponseReader::Head &head)
{
    m_response.status = head.status;
    m_response.contentType = head.contentType;
    m_response.length = head.length;
    m_response.contentRange = head.contentRange;
    m_response.date = head.date;
    m_session.keepCookies(m_address.url, head.setCookies);
    if (head.status == 407 && m_route.forwardsRequestsFor(m_address.url)) {
        fail(proxyRefusal());
        return;
    }
    if (head.status < 200 || head.status > 299) {
        // The status line says it all; where the request went is the caller's to tell.
        HttpFailure failure(Kind::Status, head.status, printable(head.statusLine));
        // A short error page is read to its end and dropped, so that the connection, and the requests sent
        // ahead on it, go on: one missing file costs the others nothing.
        if (!head.closes && head.length >= 0 && head.length <= errorBodyReadThrough) {
            m_failureAfterBody = std::move(failure);
            return;
        }
        fail(std::move(failure));
        return;
    }
    if (m_hooks.headers)
        m_hooks.headers(m_response);
    if (!head.closes)
        sendPlanned();
}

void HttpExchange::sendPlanned()
{
    const QList<Address> &plan = m_session.plannedRequests();
    for (qsizetype i = 0; i < requestsAheadAtMost && i < plan.size(); ++i) {
        const Address &next = plan.at(i);
        // Only for the same server; the route of one server is the route of this connection.
        if (next.url.scheme() != m_address.url.scheme() || next.url.host() != m_address.url.host() ||
            next.url.port() != m_address.url.port())
            return;
        const QByteArray request = requestBytes(m_session, next, m_route, {});
        if (i < m_ahead.size()) {
            // Already out; a plan that no longer matches what went out stops here.
            if (m_ahead.at(i) != request)
                return;
            continue;
        }
        if (m_socket->write(request) != request.size()) {
            m_aheadBroken = true;
            return;
        }
        m_ahead.append(request);
    }
}

void HttpExchange::socketFailed(int socketError)
{
    if (m_over)
        return;
    if (std::optional<HttpFailure> failure = proxyFailure(socketError)) {
        fail(std::move(*failure));
        return;
    }
    const QString server = serverOf(m_address.url);
    switch (QAbstractSocket::SocketError(socketError)) {
    case QAbstractSocket::RemoteHostClosedError:
        connectionClosed();
        return;
    case QAbstractSocket::ConnectionRefusedError:
        fail(HttpFailure(Kind::Network, 0,
                         // Refused means a machine answered at the address: the line works, the service
                         // does not.
                         QCoreApplication::translate(
                             "Http", "Could not connect to the server %1: it refused the connection. The "
                                     "network reached it, but the service is not running at that address: "
                                     "check the server's address, or wait for the service.")
                             .arg(server),
                         true));
        return;
    case QAbstractSocket::HostNotFoundError:
        fail(HttpFailure(Kind::Network, 0,
                         QCoreApplication::translate(
                             "Http", "Could not connect to the server %1: host not found. Check this "
                                     "computer's internet connection and the server's address.")
                             .arg(server),
                         false));
        return;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        // A certificate that does not verify will not verify on the next try either.
        fail(HttpFailure(
            Kind::Network, 0,
            QCoreApplication::translate("Http", "Could not connect securely to the server %1: %2.")
                .arg(server, tlsRefusalReason(m_tlsErrors, m_socket->errorString())),
            false));
        return;
    case QAbstractSocket::SocketTimeoutError:
        fail(HttpFailure(Kind::Timeout, 0,
                         QCoreApplication::translate("Http",
                                                     "The connection to the server %1 timed out. Check "
                                                     "this computer's internet connection.")
                             .arg(server)));
        return;
    default:
        // Resets and the network going away land here; the next try may well work.
        readAvailable();
        if (m_over)
            return;
        fail(HttpFailure(
            Kind::Network, m_response.status,
            m_connecting
                ? QCoreApplication::translate("Http", "Could not connect to the server %1: %2.")
                      .arg(server, m_socket->errorString())
                : QCoreApplication::translate("Http", "The connection to the server %1 failed (%2): %3.")
                      .arg(server, placeOf(m_address.url), m_socket->errorString()),
            true));
        return;
    }
}

HttpFailure HttpExchange::proxyRefusal() const
{
    const QString proxy = m_route.proxyName();
    return HttpFailure(
        Kind::Status, 407,
        m_route.proxy.user().isEmpty()
            ? QCoreApplication::translate(
                  "Http", "The proxy %1 refused the connection: it asks for a user name "
                          "and password (HTTP 407). Set them as ProxyUsuario and ProxySenha in cfg.ini.")
                  .arg(proxy)
            : QCoreApplication::translate("Http",
                                          "The proxy %1 refused the connection: it did not accept the "
                                          "user name %2 and its password (HTTP 407). Check ProxyUsuario and "
                                          "ProxySenha in cfg.ini.")
                  .arg(proxy, m_route.proxy.user()));
}

std::optional<HttpFailure> HttpExchange::proxyFailure(int socketError) const
{
    if (!m_route.viaProxy())
        return std::nullopt;
    // A forwarded request's socket is connected to the proxy itself: until the request goes out, its
    // errors are the proxy's.
    const bool toTheProxy = m_route.forwardsRequestsFor(m_address.url) && m_connecting;
    const QString proxy = m_route.proxyName();
    const QString server = serverOf(m_address.url);
    switch (QAbstractSocket::SocketError(socketError)) {
    case QAbstractSocket::ProxyAuthenticationRequiredError:
        return proxyRefusal();
    case QAbstractSocket::ConnectionRefusedError:
        if (!toTheProxy)
            return std::nullopt;
        [[fallthrough]];
    case QAbstractSocket::ProxyConnectionRefusedError:
        return HttpFailure(Kind::Network, 0,
                           QCoreApplication::translate(
                               "Http",
                               "Could not reach the proxy %1 on the way to the server %2: it refused the "
                               "connection. Check the proxy (Proxy in cfg.ini, or the system's settings) and "
                               "whether it is running.")
                               .arg(proxy, server),
                           true);
    case QAbstractSocket::HostNotFoundError:
        if (!toTheProxy)
            return std::nullopt;
        [[fallthrough]];
    case QAbstractSocket::ProxyNotFoundError:
        return HttpFailure(Kind::Network, 0,
                           QCoreApplication::translate(
                               "Http", "Could not reach the proxy %1 on the way to the server %2: host not "
                                       "found. Check the proxy (Proxy in cfg.ini, or the system's settings).")
                               .arg(proxy, server),
                           false);
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyProtocolError:
    case QAbstractSocket::SocketAccessError:
        return HttpFailure(Kind::Network, 0,
                           QCoreApplication::translate("Http",
                                                       "The proxy %1 did not open the way to the server "
                                                       "%2: %3.")
                               .arg(proxy, server, m_socket->errorString()),
                           true);
    default:
        return std::nullopt;
    }
}

// Runs a step that calls the caller's hooks; what they throw ends the exchange and is kept for later.
template <typename Step> void HttpExchange::guarded(Step step)
{
    try {
        step();
    } catch (...) {
        if (!m_over) {
            m_hookException = std::current_exception();
            end();
        }
    }
}

void HttpExchange::fail(HttpFailure failure)
{
    if (m_over)
        return;
    m_failure = std::move(failure);
    end();
}

void HttpExchange::end()
{
    m_over = true;
    m_capWait.stop();
    m_reader.stop();
    if (onOver)
        onOver();
}

} // namespace quivel::http
