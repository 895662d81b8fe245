/*
 * Carries out blocking GETs on a session. WaitedGet picks the route and takes the session's idle
 * connection for the same scheme, server and route, or makes a new socket. It then runs a local
 * event loop around an HttpExchange until the exchange ends, fails, times out or the application
 * quits. Afterwards the connection goes back to the session if it is reusable, else it is aborted.
 * getTextAnswer collects a capped body and decodes it, while getInto and getRangeInto stream the
 * body into a device through streamInto.
 */
#include "net/WaitingGet.h"

#include "base/QuitRequest.h"
#include "net/HttpExchange.h"
#include "net/IdleConnection.h"
#include "net/SecureTransport.h"
#include "net/Session.h"
#include "net/TextCodec.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QIODevice>
#include <QTcpSocket>
#include <QTimer>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace quivel::http {

// Network failures count only when they were built with a passing cause; every time-out counts,
// and so do the statuses 408, 429 and 500 to 599, so 503 is transient and 404 is not.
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

Address::Address(const QUrl &url)
    : url(url), target(url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment))
{
}

Address::Address(const QUrl &url, QByteArray target) : url(url), target(std::move(target)) {}

namespace {

using Kind = HttpFailure::Kind;

QString seconds(std::chrono::milliseconds duration)
{
    // Three significant digits in the shortest form: 30000 ms gives 30, and 2500 ms gives 2.5.
    return QString::number(double(duration.count()) / 1000.0, 'g', 3);
}

// The scheme belongs to the key: a plain connection never carries a request meant for TLS; so does the
// route: a connection made straight is never taken for one through a proxy, nor one proxy's for another's.
QString connectionKey(const QUrl &url, const Route &route)
{
    return url.scheme() + QLatin1String("://") + serverOf(url) + route.key();
}

// Waits for one HttpExchange with a local event loop: the connect and stall time-outs, and the
// application's quit, end it early. The request goes on the connection the session's previous request
// left open when there is one, else on a new one.
class WaitedGet {
public:
    // m_route is built before m_exchange because it is declared first, and the exchange takes
    // m_route.route.
    WaitedGet(Session &session, const Address &address, const Timeouts &timeouts, BodyHooks hooks,
              QByteArray extraHeaders = {})
        : m_session(session), m_address(address), m_url(address.url), m_timeouts(timeouts),
          m_route(routeOf(session, address.url)),
          m_exchange(session, address, m_route.route, std::move(hooks), std::move(extraHeaders))
    {
    }

    Response run()
    {
        // Other schemes, and a URL without a host, fail with a non-transient network failure
        // before any connection is made.
        if (!isRequestableScheme(m_url) || m_url.host().isEmpty())
            throw HttpFailure(
                Kind::Network, 0,
                QCoreApplication::translate(
                    "Http", "Cannot request %1: only http:// and https:// addresses are supported.")
                    .arg(m_url.toDisplayString(QUrl::RemoveQuery | QUrl::RemoveUserInfo)),
                false);
        if (QuitRequest::instance().isRequested())
            throw HttpFailure(
                Kind::Aborted, 0,
                QCoreApplication::translate(
                    "Http", "The request to the server %1 was not sent: the application is closing.")
                    .arg(serverOf(m_url)));

        // A proxy setting that could not be read is raised here rather than in the constructor, so
        // it reaches the caller through run.
        if (m_route.failure)
            throw *m_route.failure;
        m_session.planReached(m_address);
        const QString server = connectionKey(m_url, m_route.route);
        // take hands over the connection kept under this key, if there is one, together with
        // whether this request already went ahead on it, the requests still ahead and the bytes
        // already read past the previous answer.
        IdleConnection::Taken kept = m_session.idleConnection().take(server, m_exchange.request());
        std::unique_ptr<QTcpSocket> socket = std::move(kept.socket);
        using Connection = HttpExchange::Connection;
        // New when nothing was kept, RequestSent when the kept connection already carried this
        // request, and Kept when the request must still be sent on it.
        Connection connection = !socket            ? Connection::New
                                : kept.requestSent ? Connection::RequestSent
                                                   : Connection::Kept;
        for (;;) {
            if (!socket)
                socket = socketFor(m_url, m_route.route);
            // std::exchange empties the ahead list and the surplus after the first pass, so a
            // retry on a new connection starts without them.
            wait(*socket, connection, std::exchange(kept.stillAhead, {}), std::exchange(kept.surplus, {}));
            // A kept connection the server has closed meanwhile fails before any byte comes back; the
            // request then goes once more, on a new connection.
            const bool closedWhileIdle = connection != Connection::New && m_exchange.failure() &&
                                         !m_exchange.hookException() && !m_exchange.anyByte() &&
                                         m_exchange.failure()->kind() == Kind::Network;
            if (!closedWhileIdle)
                break;
            // The stale socket is dropped and the exchange is reset, so the next pass makes a
            // fresh socket; New never meets the retry test, so the loop runs at most twice.
            socket->abort();
            socket.reset();
            connection = Connection::New;
            m_exchange.reset();
        }

        // Only a reusable connection goes back to the session, with the requests still outstanding
        // on it and any bytes read beyond this answer.
        if (m_exchange.leavesConnectionReusable())
            m_session.idleConnection().keep(server, std::move(socket), m_exchange.requestsAhead(),
                                            m_exchange.surplus());
        else
            socket->abort();

        // Exceptions from a hook are rethrown only after the socket has been kept or aborted, and
        // they take precedence over a recorded failure.
        if (m_exchange.hookException())
            std::rethrow_exception(m_exchange.hookException());
        if (m_exchange.failure())
            throw *m_exchange.failure();
        return m_exchange.response();
    }

private:
    void wait(QTcpSocket &socket, HttpExchange::Connection connection, QList<QByteArray> ahead,
              QByteArray surplus)
    {
        // The loop and the timer live on this frame, and the lambdas capture them by reference, so
        // both hooks are cleared before wait returns.
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        // Until the request is sent the connect time-out applies; after it, the stall time-out, started
        // again by every byte that comes in.
        m_exchange.onActivity = [&] { deadline.start(m_timeouts.stall); };
        m_exchange.onOver = [&] {
            deadline.stop();
            loop.quit();
        };
        QObject::connect(&deadline, &QTimer::timeout, &loop, [this] { timedOut(); });
        QuitRequest &quit = QuitRequest::instance();
        QObject::connect(&quit, &QuitRequest::requested, &loop, [this] { cancelledByQuit(); });

        // Only a new connection gets the connect time-out at the start; on a kept one the deadline
        // stays off until the exchange reports activity.
        if (connection == HttpExchange::Connection::New)
            deadline.start(m_timeouts.connect);
        m_exchange.start(socket, connection, &loop, std::move(ahead), std::move(surplus));
        // If start has already ended the exchange, nothing would be left to quit the loop, so exec
        // is skipped.
        if (!m_exchange.isOver())
            loop.exec();
        deadline.stop();

        // Only an exit of the application's loop ends this one before the answer.
        if (!m_exchange.isOver())
            cancelledByQuit();
        // Clearing the hooks and cutting the socket's links to the loop keeps later events on a
        // socket kept by the session from reaching this finished frame.
        m_exchange.onActivity = nullptr;
        m_exchange.onOver = nullptr;
        QObject::disconnect(&socket, nullptr, &loop, nullptr);
        QObject::disconnect(&quit, nullptr, &loop, nullptr);
    }

    void cancelledByQuit()
    {
        m_exchange.fail(
            HttpFailure(Kind::Aborted, 0,
                        QCoreApplication::translate(
                            "Http", "The request to the server %1 was cancelled: the application is closing.")
                            .arg(serverOf(m_url))));
    }

    void timedOut()
    {
        // Before the request is sent, the failure reads as a connect time-out with status 0; after
        // that, it reads as a stall carrying the status read so far.
        m_exchange.fail(
            m_exchange.isConnecting()
                ? HttpFailure(Kind::Timeout, 0,
                              QCoreApplication::translate("Http",
                                                          "Could not connect to the server %1 within %2 s. "
                                                          "Check this computer's internet connection.")
                                  .arg(serverOf(m_url), seconds(m_timeouts.connect)))
                : HttpFailure(Kind::Timeout, m_exchange.status(),
                              QCoreApplication::translate("Http", "The server %1 sent nothing for %2 s (%3).")
                                  .arg(serverOf(m_url), seconds(m_timeouts.stall), placeOf(m_url))));
    }

    // The route is chosen once, before the exchange that needs it is made; a setting it cannot be read from
    // fails the request when it runs.
    struct ChosenRoute {
        Route route;
        std::optional<HttpFailure> failure;
    };
    static ChosenRoute routeOf(const Session &session, const QUrl &url)
    {
        if (!isRequestableScheme(url))
            return {};
        try {
            return {routeFor(session.proxy(), url), std::nullopt};
        } catch (const HttpFailure &failure) {
            return {Route(), failure};
        }
    }

    Session &m_session;
    const Address m_address;
    const QUrl m_url;
    const Timeouts m_timeouts;
    const ChosenRoute m_route;
    HttpExchange m_exchange;
};

HttpFailure tooLarge(const QUrl &url, qint64 maxBytes)
{
    return HttpFailure(
        Kind::TooLarge, 200,
        QCoreApplication::translate("Http", "The answer of the server %1 is larger than %2 bytes (%3).")
            .arg(serverOf(url))
            .arg(maxBytes)
            .arg(placeOf(url)));
}

} // namespace

QString getText(Session &session, const Address &address, const Timeouts &timeouts, qint64 maxBytes)
{
    return getTextAnswer(session, address, timeouts, maxBytes).text;
}

TextAnswer getTextAnswer(Session &session, const Address &address, const Timeouts &timeouts, qint64 maxBytes)
{
    const QUrl &url = address.url;
    QByteArray body;
    BodyHooks hooks;
    hooks.headers = [&](const Response &head) {
        // An announced length above the cap fails before any body byte arrives, as 5000 does
        // against a cap of 1000; only a positive length reserves space.
        const qint64 total = head.length;
        if (total > maxBytes)
            throw tooLarge(url, maxBytes);
        if (total > 0)
            body.reserve(total);
    };
    hooks.body = [&](const char *data, qint64 n) {
        // The check comes before the append, so the body never exceeds maxBytes, even with no
        // announced length or a server that sends more than it announced.
        if (body.size() + n > maxBytes)
            throw tooLarge(url, maxBytes);
        body.append(data, n);
    };
    const Response response = WaitedGet(session, address, timeouts, std::move(hooks)).run();
    // The body is decoded only once it is whole, because the charset may be declared inside the
    // document.
    return {text::decodeBody(body, response.contentType), response.date};
}

namespace {

Response streamInto(Session &session, const Address &address, QIODevice &sink,
                    const TransferObserver &observer, const Timeouts &timeouts,
                    const QByteArray &extraHeaders, const std::function<void(const Response &)> &headOf)
{
    const QUrl &url = address.url;
    bool begun = false;
    qint64 written = 0;
    BodyHooks hooks;
    hooks.headers = [&](const Response &head) {
        if (headOf)
            headOf(head);
        // begun is set after headOf, so a throw from headOf leaves it false, and the observer then
        // hears neither begin nor end.
        begun = true;
        if (observer.begin)
            observer.begin(head.length);
    };
    hooks.body = [&](const char *data, qint64 n) {
        // A short write fails the request with a Sink failure, which is never transient; run
        // rethrows it after the connection has been dealt with.
        if (sink.write(data, n) != n)
            throw HttpFailure(
                Kind::Sink, 200,
                QCoreApplication::translate("Http", "Could not write the answer of the server %1 (%2): %3")
                    .arg(serverOf(url), placeOf(url), sink.errorString()));
        // written counts only this request's bytes, so for a range request the progress starts
        // from 0 rather than from first.
        written += n;
        if (observer.progress)
            observer.progress(written);
    };
    try {
        const Response response = WaitedGet(session, address, timeouts, std::move(hooks), extraHeaders).run();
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

Response getInto(Session &session, const Address &address, QIODevice &sink, const TransferObserver &observer,
                 const Timeouts &timeouts)
{
    return streamInto(session, address, sink, observer, timeouts, {}, {});
}

Response getRangeInto(Session &session, const Address &address, qint64 first, QIODevice &sink,
                      const std::function<void(const Response &head)> &head, const TransferObserver &observer,
                      const Timeouts &timeouts)
{
    // Asks for an open-ended range: a first of 1000 sends "Range: bytes=1000-". head is called
    // with the answer's head before any body byte is written.
    return streamInto(session, address, sink, observer, timeouts,
                      "Range: bytes=" + QByteArray::number(first) + "-\r\n", head);
}

} // namespace quivel::http
