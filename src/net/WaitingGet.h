#pragma once

#include "base/Failure.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>

class QIODevice;

namespace quivel::http {

class Session;

// Why a request failed; the synchronisation decides from it whether trying again can help.
class HttpFailure : public Failure {
public:
    enum class Kind {
        Network,  // refused, reset, host not found, dropped mid-body
        Timeout,  // no connection in time, or no byte for the stall time
        Status,   // an answer outside 200..299 (redirections included)
        Aborted,  // the application is closing
        TooLarge, // a text answer above its limit
        Sink,     // the body could not be written where it was going
    };
    HttpFailure(Kind kind, int status, QString message)
        : Failure(std::move(message)), m_kind(kind), m_status(status)
    {
    }
    // For Network failures: whether the cause may pass (refused, reset, dropped) or not (host unknown).
    HttpFailure(Kind kind, int status, QString message, bool passingCause)
        : Failure(std::move(message)), m_kind(kind), m_status(status), m_passingCause(passingCause)
    {
    }
    Kind kind() const noexcept { return m_kind; }
    int status() const noexcept { return m_status; } // 0 when no answer was read
    // Refused or reset connection, time-out, 408, 429 or 5xx: worth another try later.
    bool isTransient() const noexcept;

private:
    Kind m_kind;
    int m_status;
    bool m_passingCause = true;
};

struct Timeouts {
    std::chrono::milliseconds connect{std::chrono::seconds(30)};
    std::chrono::milliseconds stall{std::chrono::seconds(60)};
};

// Reports of one transfer: begin (announced total, -1 when unknown), progress (cumulative bytes), end.
struct TransferObserver {
    std::function<void(qint64 total)> begin;
    std::function<void(qint64 count)> progress;
    std::function<void()> end;
};

// Where a GET goes: the connection, cookies and messages take the server from url; the request line
// carries target byte for byte. A target built from the service's own encoding must stay that text: QUrl
// decodes the unreserved characters it finds encoded ("%7E" would go out as "~").
struct Address {
    Address(const QUrl &url); // implicit: any URL is an address, its target its own path and query
    Address(const QUrl &url, QByteArray target);
    QUrl url;
    QByteArray target; // path and query, as sent
};

struct Response {
    int status = 0;
    QByteArray contentType;  // the Content-Type header as sent, empty when absent
    qint64 bytes = 0;        // body bytes received
    qint64 length = -1;      // the announced body length, -1 when none was announced
    QByteArray contentRange; // the Content-Range header of a partial answer, empty when absent
    QByteArray date;         // the Date header: the server's clock when it answered; empty when absent
    // The body's end was told by its length or its last chunk. False when it ended only because the
    // connection closed, which a cut connection looks like as well.
    bool endKnown = true;
};

// The one GET of the system. It goes through the proxy session chooses (ProxyRoute.h). It waits with the
// thread's event loop running, so windows, timers and the tray icon are served meanwhile. It follows no
// redirect, fails on any status outside 200..299 and throws HttpFailure with a message that names the server
// and what went wrong. It goes on the connection session's last request left open when there is one, and
// carries session's cookies; no other session ever takes that connection or reads an answer on it.

// Fetches a text answer and decodes it by its declared charset. Answers above maxBytes are refused.
QString getText(Session &session, const Address &address, const Timeouts &timeouts = {},
                qint64 maxBytes = 1024 * 1024);

// A text answer with the server's clock when it answered (its Date header, empty when it sent none).
struct TextAnswer {
    QString text;
    QByteArray date;
};
TextAnswer getTextAnswer(Session &session, const Address &address, const Timeouts &timeouts = {},
                         qint64 maxBytes = 1024 * 1024);

// Streams the body into sink as it arrives and reports the transfer to observer.
Response getInto(Session &session, const Address &address, QIODevice &sink,
                 const TransferObserver &observer = {}, const Timeouts &timeouts = {});

// Like getInto, asking only for the body from byte first on ("Range: bytes=first-"). head is called with
// the answer's status and headers before its first body byte reaches sink; it may throw to refuse the answer.
Response getRangeInto(Session &session, const Address &address, qint64 first, QIODevice &sink,
                      const std::function<void(const Response &head)> &head,
                      const TransferObserver &observer = {}, const Timeouts &timeouts = {});

// The request headers every request carries.
inline constexpr char acceptHeader[] = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
inline constexpr char userAgentHeader[] = "Mozilla/3.0 (compatible; Indy Library)";

} // namespace quivel::http
