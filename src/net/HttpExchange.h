#pragma once

#include "net/ProxyRoute.h"
#include "net/ResponseReader.h"
#include "net/WaitingGet.h"

#include <QByteArray>
#include <QList>
#include <QSslError>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <exception>
#include <functional>
#include <optional>

class QObject;
class QTcpSocket;

namespace quivel::http {

class Session;

// How much of an answer a socket holds for its reader: a large file is not copied into memory at once.
inline constexpr qint64 socketBufferSize = 256 * 1024;

// Where a request goes, for messages: "host:port", and with the path. Never the query, which carries
// the password.
QString serverOf(const QUrl &url);
QString placeOf(const QUrl &url);

// The bytes of a GET of address in session (its cookies) on route, with extraHeaders (each ending in CRLF)
// after the usual ones. A request a proxy forwards names the whole address and carries the proxy's
// credentials.
QByteArray requestBytes(const Session &session, const Address &address, const Route &route,
                        const QByteArray &extraHeaders);

// What a caller does with an answer. Either hook may throw; the exchange then ends and the exception
// reaches the caller of run() unchanged.
struct BodyHooks {
    std::function<void(const Response &head)> headers;    // a 2xx answer's headers arrived
    std::function<void(const char *data, qint64 n)> body; // the next bytes of its body
};

// One GET of session on one socket: connects (unless the socket is a kept connection), sends the request,
// reads the answer with ResponseReader, so a body cut short is always seen as such, and turns socket errors
// into HttpFailure. It does not wait: whoever runs the event loop learns of progress through onActivity and
// of the end through onOver, and may end it early with fail().
class HttpExchange {
public:
    HttpExchange(Session &session, Address address, Route route, BodyHooks hooks, QByteArray extraHeaders);

    std::function<void()> onActivity; // the request went out, or bytes of the answer came in
    std::function<void()> onOver;     // the answer is complete, or the exchange failed

    // How the socket given to start() stands.
    enum class Connection {
        New,        // to be connected
        Kept,       // connected by an earlier exchange
        RequestSent // kept, and this exchange's request already went out on it
    };
    // Begins on socket, whose signals are connected with context as receiver. On a kept connection, ahead
    // are the requests that went out on it after this one's, and surplus what was already read of this
    // one's answer.
    void start(QTcpSocket &socket, Connection connection, QObject *context, QList<QByteArray> ahead = {},
               QByteArray surplus = {});
    // The request's bytes, as they go out.
    QByteArray request() const;
    // Ends the exchange with failure, unless it is already over.
    void fail(HttpFailure failure);
    // Forgets all but the settings, for a new try on another connection.
    void reset();

    bool isOver() const { return m_over; }
    bool isConnecting() const { return m_connecting; }
    bool anyByte() const { return m_anyByte; }
    int status() const { return m_response.status; }
    const std::optional<HttpFailure> &failure() const { return m_failure; }
    std::exception_ptr hookException() const { return m_hookException; }
    // The connection may carry the next request: the answer was read whole, and nothing else came but
    // answers to the requests sent ahead.
    bool leavesConnectionReusable() const;
    // The requests that went out on the connection after this one's and are still to be answered, in order.
    const QList<QByteArray> &requestsAhead() const { return m_ahead; }
    // What was read past this answer: the beginning of the answer to the first request ahead.
    const QByteArray &surplus() const { return m_reader.surplus(); }
    // The answer, with the count of body bytes received.
    Response response() const;

private:
    void readAvailable();
    void fitBuffers();
    void consume(const char *data, qint64 n);
    // Sends the session's next planned requests on this connection, up to a few ahead of their turn.
    void sendPlanned();
    void connectionClosed();
    void checkReader();
    HttpFailure readerFailure() const;
    void takeHead(const ResponseReader::Head &head);
    void socketFailed(int error);
    // The failure of a socket error that concerns the proxy, or nothing when it concerns the server.
    std::optional<HttpFailure> proxyFailure(int socketError) const;
    // The proxy asked for credentials, or refused the ones given (407).
    HttpFailure proxyRefusal() const;
    template <typename Step> void guarded(Step step);
    void end();

    Session &m_session; // its cookies go out with the request, and those of the answer go back to it
    const Address m_address;
    const Route m_route;
    const BodyHooks m_hooks;
    const QByteArray m_extraHeaders;
    ResponseReader m_reader;
    QTcpSocket *m_socket = nullptr;
    QList<QSslError> m_tlsErrors;
    bool m_connecting = true;
    bool m_over = false;
    bool m_reading = false;
    bool m_readAgain = false;
    bool m_closePending = false;
    bool m_anyByte = false; // a byte of the answer came on this connection
    QByteArray m_buffer;
    QList<QByteArray> m_ahead;
    bool m_aheadBroken = false;    // a request ahead went out only in part: the connection is spoilt
    QTimer m_capWait;              // until the session's rate cap lets the next bytes in
    bool m_closedUnderCap = false; // the connection closed with bytes the cap has not let in yet
    Response m_response;
    std::optional<HttpFailure> m_failure;
    std::optional<HttpFailure> m_failureAfterBody; // an error answer whose short body is read through first
    bool m_errorBodyRead = false;                  // that body was read whole: the connection goes on
    std::exception_ptr m_hookException;
};

} // namespace quivel::http
