#include "net/WaitingGet.h"

#include "base/QuitRequest.h"
#include "net/ResponseReader.h"
#include "net/SecureTransport.h"
#include "net/TextCodec.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QIODevice>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace quivel::http {

bool HttpFailure::isTransient() const noexcept
{
    switch (m_kind) {
    case Kind::Network:
        return m_passingCause;
    case Kind::Timeout:
        return true;
    case Kind::Status:
        return m_status == 408 || m_status == 429 || (m_status >= 500 && m_status <= 599);
    case Kind::Aborted:
    case Kind::TooLarge:
    case Kind::Sink:
        return false;
    }
    return false;
}

namespace {

using Kind = HttpFailure::Kind;

constexpr qint64 readChunk = 64 * 1024;
constexpr qint64 socketBufferSize = 256 * 1024;

QString serverOf(const QUrl &url)
{
    return url.host() + QLatin1Char(':') + QString::number(url.port(defaultPort(url)));
}

// Where a request went, for messages: server and path. Never the query, which carries the password.
QString placeOf(const QUrl &url)
{
    return serverOf(url) + url.path(QUrl::FullyEncoded);
}

QString seconds(std::chrono::milliseconds duration)
{
    return QString::number(double(duration.count()) / 1000.0, 'g', 3);
}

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

// The cookies servers set, sent back with the process's later requests to them.
Q_GLOBAL_STATIC(QNetworkCookieJar, cookieJar)

void keepCookies(const QUrl &url, const QList<QByteArray> &setCookies)
{
    QList<QNetworkCookie> cookies;
    for (const QByteArray &value : setCookies)
        cookies += QNetworkCookie::parseCookies(value);
    if (!cookies.isEmpty())
        cookieJar()->setCookiesFromUrl(cookies, url);
}

QByteArray cookieHeader(const QUrl &url)
{
    QByteArray header;
    for (const QNetworkCookie &cookie : cookieJar()->cookiesForUrl(url))
        header += (header.isEmpty() ? "" : "; ") + cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
    return header;
}

QByteArray requestBytes(const QUrl &url, const QByteArray &extraHeaders)
{
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port(defaultPort(url)) != defaultPort(url))
        host += ':' + QByteArray::number(url.port());
    QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\nAccept: " + acceptHeader +
                         "\r\nUser-Agent: " + userAgentHeader + "\r\n";
    if (const QByteArray cookies = cookieHeader(url); !cookies.isEmpty())
        request += "Cookie: " + cookies + "\r\n";
    return request + extraHeaders + "\r\n";
}

// The connection the last request left open, kept for the next request to the same server: a run's list
// request and downloads share one connection instead of opening one per file.
class IdleConnection {
public:
    static std::unique_ptr<QTcpSocket> take(const QString &server)
    {
        std::unique_ptr<QTcpSocket> socket(s_socket.data());
        s_socket.clear();
        if (!socket)
            return nullptr;
        socket->setParent(nullptr);
        // A connection the server closed meanwhile, or that brought bytes nobody asked for, is done.
        if (s_server != server || socket->state() != QAbstractSocket::ConnectedState ||
            socket->bytesAvailable() > 0) {
            socket->abort();
            return nullptr;
        }
        return socket;
    }

    static void keep(const QString &server, std::unique_ptr<QTcpSocket> socket)
    {
        delete s_socket.data();
        // Owned by the application while idle, so it closes with it.
        socket->setParent(QCoreApplication::instance());
        s_socket = socket.release();
        s_server = server;
    }

private:
    static inline QPointer<QTcpSocket> s_socket;
    static inline QString s_server;
};

std::unique_ptr<QTcpSocket> newSocket(const QUrl &url)
{
    std::unique_ptr<QTcpSocket> socket = socketFor(url);
    socket->setReadBufferSize(socketBufferSize);
    return socket;
}

// What a caller does with an answer. Either hook may throw; the transfer is then cancelled and the
// exception reaches the caller of run() unchanged.
struct BodyHooks {
    std::function<void(const Response &head)> headers;    // a 2xx answer's headers arrived
    std::function<void(const char *data, qint64 n)> body; // the next bytes of its body
};

// One GET, on the connection the previous request left open when there is one, else on a new one; waited
// for with a local event loop. The answer is read by ResponseReader, so a body cut short is always seen as
// such.
class Exchange {
public:
    Exchange(const QUrl &url, const Timeouts &timeouts, BodyHooks hooks, QByteArray extraHeaders = {})
        : m_url(url), m_timeouts(timeouts), m_hooks(std::move(hooks)), m_extraHeaders(std::move(extraHeaders))
    {
    }

    Response run()
    {
        if (!isRequestableScheme(m_url) || m_url.host().isEmpty())
            throw HttpFailure(
                Kind::Network, 0,
                QStringLiteral("Cannot request %1: only http:// and https:// addresses are supported.")
                    .arg(m_url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)),
                false);
        if (QuitRequest::instance().isRequested())
            throw HttpFailure(
                Kind::Aborted, 0,
                QStringLiteral("The request to the server %1 was not sent: the application is closing.")
                    .arg(serverOf(m_url)));

        // The scheme belongs to the key: a plain connection never carries a request meant for TLS.
        const QString server = m_url.scheme() + QLatin1String("://") + serverOf(m_url);
        std::unique_ptr<QTcpSocket> socket = IdleConnection::take(server);
        bool reused = socket != nullptr;
        for (;;) {
            if (!socket)
                socket = newSocket(m_url);
            attempt(*socket, reused);
            // A kept connection the server has closed meanwhile fails before any byte comes back; the
            // request then goes once more, on a new connection.
            const bool closedWhileIdle =
                reused && m_failure && !m_hookException && !m_anyByte && m_failure->kind() == Kind::Network;
            if (!closedWhileIdle)
                break;
            socket->abort();
            socket.reset();
            reused = false;
            reset();
        }

        const bool reusable = !m_failure && !m_hookException && m_reader.connectionReusable() &&
                              socket->state() == QAbstractSocket::ConnectedState &&
                              socket->bytesAvailable() == 0;
        if (reusable)
            IdleConnection::keep(server, std::move(socket));
        else
            socket->abort();

        if (m_hookException)
            std::rethrow_exception(m_hookException);
        if (m_failure)
            throw *m_failure;
        m_response.bytes = m_reader.bodyReceived();
        return m_response;
    }

private:
    void reset()
    {
        m_reader = ResponseReader();
        m_connecting = true;
        m_over = m_reading = m_readAgain = m_closePending = m_anyByte = false;
        m_response = Response();
        m_failure.reset();
        m_tlsErrors.clear();
    }

    void attempt(QTcpSocket &socket, bool reused)
    {
        m_socket = &socket;
        m_reader.onHead = [this](const ResponseReader::Head &head) { takeHead(head); };
        m_reader.onBody = [this](const char *data, qint64 n) {
            if (m_hooks.body)
                m_hooks.body(data, n);
        };

        QEventLoop loop;
        m_loop = &loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        m_deadline = &deadline;

        const auto send = [this] {
            m_connecting = false;
            m_deadline->start(m_timeouts.stall);
            m_socket->write(requestBytes(m_url, m_extraHeaders));
        };
        if (auto *tls = qobject_cast<QSslSocket *>(&socket)) {
            // Sent once the handshake has verified the server; until then the connect time-out applies.
            QObject::connect(tls, &QSslSocket::encrypted, &loop, send);
            QObject::connect(tls, &QSslSocket::sslErrors, &loop,
                             [this](const QList<QSslError> &errors) { m_tlsErrors = errors; });
        } else {
            QObject::connect(&socket, &QTcpSocket::connected, &loop, send);
        }
        QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [this] {
            if (!m_over)
                m_deadline->start(m_timeouts.stall);
            readAvailable();
        });
        QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop,
                         [this](QAbstractSocket::SocketError error) { socketFailed(error); });
        QObject::connect(&socket, &QTcpSocket::disconnected, &loop, [this] { connectionClosed(); });
        QObject::connect(&deadline, &QTimer::timeout, &loop, [this] { timedOut(); });
        QuitRequest &quit = QuitRequest::instance();
        QObject::connect(&quit, &QuitRequest::requested, &loop, [this] { cancelledByQuit(); });

        if (reused) {
            send();
        } else {
            deadline.start(m_timeouts.connect);
            connectSocket(socket, m_url);
        }
        if (!m_over)
            loop.exec();
        deadline.stop();
        m_loop = nullptr;
        m_deadline = nullptr;

        // Only an exit of the application's loop ends this one before the answer.
        if (!m_over)
            cancelledByQuit();
        QObject::disconnect(&socket, nullptr, &loop, nullptr);
        QObject::disconnect(&quit, nullptr, &loop, nullptr);
    }

private:
    // The caller's hooks may run a nested event loop (a repaint, a message box) in which this socket's
    // signals arrive again; those are taken up once the outer read is done, never in the middle of it.
    void readAvailable()
    {
        if (m_reading) {
            m_readAgain = true;
            return;
        }
        m_reading = true;
        m_buffer.resize(readChunk);
        do {
            m_readAgain = false;
            while (!m_over && m_socket->bytesAvailable() > 0) {
                const qint64 n = m_socket->read(m_buffer.data(), m_buffer.size());
                if (n <= 0)
                    break;
                m_anyByte = true;
                guarded([&] { m_reader.feed(m_buffer.constData(), n); });
                checkReader();
            }
        } while (m_readAgain && !m_over);
        m_reading = false;
        if (m_closePending) {
            m_closePending = false;
            connectionClosed();
        }
    }

    void connectionClosed()
    {
        if (m_reading) {
            m_closePending = true;
            return;
        }
        readAvailable();
        if (m_over)
            return;
        m_reader.closed();
        checkReader();
    }

    void checkReader()
    {
        if (m_over)
            return;
        switch (m_reader.state()) {
        case ResponseReader::State::Done:
            finish();
            break;
        case ResponseReader::State::Failed:
            fail(readerFailure());
            break;
        case ResponseReader::State::Head:
        case ResponseReader::State::Body:
            break;
        }
    }

    HttpFailure readerFailure() const
    {
        const QString server = serverOf(m_url);
        if (!m_reader.closedEarly())
            return {Kind::Network, m_response.status,
                    QStringLiteral("The server %1 sent an answer that is not valid HTTP (%2): %3.")
                        .arg(server, placeOf(m_url), m_reader.fault()),
                    false};
        if (m_response.status == 0)
            return {Kind::Network, 0,
                    QStringLiteral("The server %1 closed the connection without answering (%2).")
                        .arg(server, placeOf(m_url)),
                    true};
        if (m_reader.bodyExpected() >= 0)
            return {Kind::Network, m_response.status,
                    QStringLiteral("The server %1 closed the connection after %2 of %3 bytes (%4).")
                        .arg(server)
                        .arg(m_reader.bodyReceived())
                        .arg(m_reader.bodyExpected())
                        .arg(placeOf(m_url)),
                    true};
        return {Kind::Network, m_response.status,
                QStringLiteral("The server %1 closed the connection after %2 bytes, before the answer was "
                               "complete (%3).")
                    .arg(server)
                    .arg(m_reader.bodyReceived())
                    .arg(placeOf(m_url)),
                true};
    }

    void takeHead(const ResponseReader::Head &head)
    {
        m_response.status = head.status;
        m_response.contentType = head.contentType;
        m_response.length = head.length;
        m_response.contentRange = head.contentRange;
        keepCookies(m_url, head.setCookies);
        if (head.status < 200 || head.status > 299) {
            // The status line says it all; where the request went is the caller's to tell.
            fail(HttpFailure(Kind::Status, head.status, printable(head.statusLine)));
            return;
        }
        if (m_hooks.headers)
            m_hooks.headers(m_response);
    }

    void socketFailed(QAbstractSocket::SocketError error)
    {
        if (m_over)
            return;
        const QString server = serverOf(m_url);
        switch (error) {
        case QAbstractSocket::RemoteHostClosedError:
            connectionClosed();
            return;
        case QAbstractSocket::ConnectionRefusedError:
            fail(HttpFailure(
                Kind::Network, 0,
                QStringLiteral("Could not connect to the server %1: connection refused.").arg(server), true));
            return;
        case QAbstractSocket::HostNotFoundError:
            fail(HttpFailure(
                Kind::Network, 0,
                QStringLiteral("Could not connect to the server %1: host not found.").arg(server), false));
            return;
        case QAbstractSocket::SslHandshakeFailedError:
        case QAbstractSocket::SslInternalError:
        case QAbstractSocket::SslInvalidUserDataError:
            // A certificate that does not verify will not verify on the next try either.
            fail(HttpFailure(Kind::Network, 0,
                             QStringLiteral("Could not connect securely to the server %1: %2.")
                                 .arg(server, tlsRefusalReason(m_tlsErrors, m_socket->errorString())),
                             false));
            return;
        case QAbstractSocket::SocketTimeoutError:
            fail(HttpFailure(Kind::Timeout, 0,
                             QStringLiteral("The connection to the server %1 timed out.").arg(server)));
            return;
        default:
            // Resets and the network going away land here; the next try may well work.
            readAvailable();
            if (m_over)
                return;
            fail(HttpFailure(Kind::Network, m_response.status,
                             m_connecting ? QStringLiteral("Could not connect to the server %1: %2.")
                                                .arg(server, m_socket->errorString())
                                          : QStringLiteral("The connection to the server %1 failed (%2): %3.")
                                                .arg(server, placeOf(m_url), m_socket->errorString()),
                             true));
            return;
        }
    }

    void cancelledByQuit()
    {
        fail(HttpFailure(
            Kind::Aborted, 0,
            QStringLiteral("The request to the server %1 was cancelled: the application is closing.")
                .arg(serverOf(m_url))));
    }

    void timedOut()
    {
        fail(m_connecting
                 ? HttpFailure(Kind::Timeout, 0,
                               QStringLiteral("Could not connect to the server %1 within %2 s.")
                                   .arg(serverOf(m_url), seconds(m_timeouts.connect)))
                 : HttpFailure(Kind::Timeout, m_response.status,
                               QStringLiteral("The server %1 sent nothing for %2 s (%3).")
                                   .arg(serverOf(m_url), seconds(m_timeouts.stall), placeOf(m_url))));
    }

    // Runs a step that calls the caller's hooks; what they throw cancels the transfer and is kept for later.
    template <typename Step> void guarded(Step step)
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

    void fail(HttpFailure failure)
    {
        if (m_over)
            return;
        m_failure = std::move(failure);
        end();
    }

    void finish()
    {
        if (!m_over)
            end();
    }

    void end()
    {
        m_over = true;
        m_reader.stop();
        if (m_deadline)
            m_deadline->stop();
        if (m_loop)
            m_loop->quit();
    }

    const QUrl m_url;
    const Timeouts m_timeouts;
    const BodyHooks m_hooks;
    const QByteArray m_extraHeaders;
    ResponseReader m_reader;
    QTcpSocket *m_socket = nullptr;
    QList<QSslError> m_tlsErrors;
    QEventLoop *m_loop = nullptr;
    QTimer *m_deadline = nullptr;
    bool m_connecting = true;
    bool m_over = false;
    bool m_reading = false;
    bool m_readAgain = false;
    bool m_closePending = false;
    bool m_anyByte = false; // a byte of the answer came on this connection
    QByteArray m_buffer;
    Response m_response;
    std::optional<HttpFailure> m_failure;
    std::exception_ptr m_hookException;
};

HttpFailure tooLarge(const QUrl &url, qint64 maxBytes)
{
    return HttpFailure(Kind::TooLarge, 200,
                       QStringLiteral("The answer of the server %1 is larger than %2 bytes (%3).")
                           .arg(serverOf(url))
                           .arg(maxBytes)
                           .arg(placeOf(url)));
}

} // namespace

QString getText(const QUrl &url, const Timeouts &timeouts, qint64 maxBytes)
{
    QByteArray body;
    BodyHooks hooks;
    hooks.headers = [&](const Response &head) {
        const qint64 total = head.length;
        if (total > maxBytes)
            throw tooLarge(url, maxBytes);
        if (total > 0)
            body.reserve(total);
    };
    hooks.body = [&](const char *data, qint64 n) {
        if (body.size() + n > maxBytes)
            throw tooLarge(url, maxBytes);
        body.append(data, n);
    };
    const Response response = Exchange(url, timeouts, std::move(hooks)).run();
    return text::decodeBody(body, response.contentType);
}

namespace {

Response streamInto(const QUrl &url, QIODevice &sink, const TransferObserver &observer,
                    const Timeouts &timeouts, const QByteArray &extraHeaders,
                    const std::function<void(const Response &)> &headOf)
{
    bool begun = false;
    qint64 written = 0;
    BodyHooks hooks;
    hooks.headers = [&](const Response &head) {
        if (headOf)
            headOf(head);
        begun = true;
        if (observer.begin)
            observer.begin(head.length);
    };
    hooks.body = [&](const char *data, qint64 n) {
        if (sink.write(data, n) != n)
            throw HttpFailure(Kind::Sink, 200,
                              QStringLiteral("Could not write the answer of the server %1 (%2): %3")
                                  .arg(serverOf(url), placeOf(url), sink.errorString()));
        written += n;
        if (observer.progress)
            observer.progress(written);
    };
    try {
        const Response response = Exchange(url, timeouts, std::move(hooks), extraHeaders).run();
        if (begun && observer.end)
            observer.end();
        return response;
    } catch (...) {
        // A display that was told a transfer began is always told it ended.
        if (begun && observer.end)
            observer.end();
        throw;
    }
}

} // namespace

Response getInto(const QUrl &url, QIODevice &sink, const TransferObserver &observer, const Timeouts &timeouts)
{
    return streamInto(url, sink, observer, timeouts, {}, {});
}

Response getRangeInto(const QUrl &url, qint64 first, QIODevice &sink,
                      const std::function<void(const Response &head)> &head, const TransferObserver &observer,
                      const Timeouts &timeouts)
{
    return streamInto(url, sink, observer, timeouts, "Range: bytes=" + QByteArray::number(first) + "-\r\n",
                      head);
}

} // namespace quivel::http
