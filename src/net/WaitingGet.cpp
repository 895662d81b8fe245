#include "WaitingGet.h"

#include "TextCodec.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <exception>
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
constexpr qint64 replyBufferSize = 256 * 1024;

QString serverOf(const QUrl &url)
{
    return url.host() + QLatin1Char(':') + QString::number(url.port(80));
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

// QCoreApplication::exit() marks the thread so that every event loop returns at once, and a new one
// returns before running; a probe loop shows whether that is the case right now.
bool applicationIsQuitting()
{
    if (!QCoreApplication::instance() || QCoreApplication::closingDown())
        return true;
    QEventLoop probe;
    QMetaObject::invokeMethod(
        &probe, [&probe] { probe.exit(1); }, Qt::QueuedConnection);
    return probe.exec() != 1;
}

HttpFailure networkFailure(const QNetworkReply &reply, const QUrl &url, bool answerStarted)
{
    const QString server = serverOf(url);
    switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
        return {Kind::Network, 0,
                QStringLiteral("Could not connect to the server %1: connection refused.").arg(server), true};
    case QNetworkReply::HostNotFoundError:
        return {Kind::Network, 0,
                QStringLiteral("Could not connect to the server %1: host not found.").arg(server), false};
    case QNetworkReply::RemoteHostClosedError:
        return {
            Kind::Network, 0,
            answerStarted
                ? QStringLiteral("The server %1 closed the connection before the answer was complete (%2).")
                      .arg(server, placeOf(url))
                : QStringLiteral("The server %1 closed the connection without answering (%2).")
                      .arg(server, placeOf(url)),
            true};
    case QNetworkReply::TimeoutError:
        return {Kind::Timeout, 0, QStringLiteral("The connection to the server %1 timed out.").arg(server)};
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return {Kind::Network, 0,
                QStringLiteral("Could not reach the server %1: the network is not available.").arg(server),
                true};
    case QNetworkReply::UnknownNetworkError:
        return {
            Kind::Network, 0,
            QStringLiteral("The connection to the server %1 failed: %2.").arg(server, reply.errorString()),
            true};
    case QNetworkReply::ProtocolFailure:
        return {Kind::Network, 0,
                QStringLiteral("The server %1 sent an answer that is not valid HTTP (%2).")
                    .arg(server, placeOf(url)),
                false};
    case QNetworkReply::OperationCanceledError:
        return {Kind::Aborted, 0, QStringLiteral("The request to the server %1 was cancelled.").arg(server)};
    default:
        return {Kind::Network, 0,
                QStringLiteral("The request to the server %1 failed: %2.").arg(server, reply.errorString()),
                false};
    }
}

// What a caller does with an answer. Either hook may throw; the transfer is then cancelled and the
// exception reaches the caller of perform() unchanged.
struct BodyHooks {
    std::function<void(qint64 total)> headers;            // a 2xx answer's headers arrived
    std::function<void(const char *data, qint64 n)> body; // the next bytes of its body
};

// One GET, waited for with a local event loop.
class Exchange {
public:
    Exchange(const QUrl &url, const Timeouts &timeouts, BodyHooks hooks)
        : m_url(url), m_timeouts(timeouts), m_hooks(std::move(hooks))
    {
    }

    Response run()
    {
        if (applicationIsQuitting())
            throw HttpFailure(
                Kind::Aborted, 0,
                QStringLiteral("The request to the server %1 was not sent: the application is closing.")
                    .arg(serverOf(m_url)));

        // A manager of its own: no connection, cookie or credential is shared with another request.
        QNetworkAccessManager manager;
        manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

        QNetworkRequest request(m_url);
        request.setRawHeader("Accept", acceptHeader);
        request.setRawHeader("User-Agent", userAgentHeader);
        // Bytes as sent: a length check means something only when nothing is inflated on the way.
        request.setRawHeader("Accept-Encoding", "identity");
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);

        m_reply = manager.get(request);
        m_reply->setReadBufferSize(replyBufferSize);

        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        m_deadline = &deadline;

        std::vector<QMetaObject::Connection> links;
        links.push_back(
            QObject::connect(m_reply, &QNetworkReply::requestSent, &loop, [this] { waitForBytes(); }));
        links.push_back(QObject::connect(m_reply, &QNetworkReply::metaDataChanged, &loop, [this] {
            waitForBytes();
            guarded([this] { takeHeaders(); });
        }));
        links.push_back(QObject::connect(m_reply, &QNetworkReply::readyRead, &loop, [this] {
            waitForBytes();
            guarded([this] { takeBody(); });
        }));
        links.push_back(QObject::connect(m_reply, &QNetworkReply::finished, &loop, &QEventLoop::quit));
        links.push_back(QObject::connect(&deadline, &QTimer::timeout, &loop, [this] { timedOut(); }));

        m_connecting = true;
        deadline.start(m_timeouts.connect);
        if (!m_reply->isFinished())
            loop.exec();
        deadline.stop();
        const bool finished = m_reply->isFinished();
        for (const auto &link : links)
            QObject::disconnect(link);

        if (!finished) {
            // Only a quit of the application ends the loop before the reply: its own loop is told to end
            // too, so giving up here is enough for the application to close.
            m_reply->abort();
            fail(HttpFailure(
                Kind::Aborted, 0,
                QStringLiteral("The request to the server %1 was cancelled: the application is closing.")
                    .arg(serverOf(m_url))));
        }
        if (!m_failure && !m_hookException) {
            guarded([this] {
                takeHeaders();
                takeBody();
            });
        }
        if (m_hookException)
            std::rethrow_exception(m_hookException);
        if (m_failure)
            throw *m_failure;
        if (m_reply->error() != QNetworkReply::NoError)
            throw networkFailure(*m_reply, m_url, m_headersTaken);
        if (!m_headersTaken)
            throw HttpFailure(Kind::Network, 0,
                              QStringLiteral("The server %1 sent no HTTP answer (%2).")
                                  .arg(serverOf(m_url), placeOf(m_url)),
                              true);
        if (m_total >= 0 && m_received < m_total)
            throw HttpFailure(Kind::Network, m_response.status,
                              QStringLiteral("The server %1 closed the connection after %2 of %3 bytes (%4).")
                                  .arg(serverOf(m_url))
                                  .arg(m_received)
                                  .arg(m_total)
                                  .arg(placeOf(m_url)),
                              true);
        m_response.bytes = m_received;
        return m_response;
    }

private:
    void waitForBytes()
    {
        if (m_failure || m_hookException)
            return;
        m_connecting = false;
        m_deadline->start(m_timeouts.stall);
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

    void takeHeaders()
    {
        if (m_headersTaken || m_failure)
            return;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return;
        m_headersTaken = true;
        m_response.status = status.toInt();
        m_response.contentType = m_reply->rawHeader("Content-Type");
        if (m_response.status < 200 || m_response.status > 299) {
            const QByteArray reason =
                m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
            QString statusLine = QStringLiteral("HTTP/1.1 %1").arg(m_response.status);
            if (!reason.isEmpty())
                statusLine += QLatin1Char(' ') + QString::fromLatin1(reason);
            fail(HttpFailure(Kind::Status, m_response.status,
                             QStringLiteral("%1 (%2)").arg(statusLine, placeOf(m_url))));
            return;
        }
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        m_total = length.isValid() ? length.toLongLong() : -1;
        if (m_hooks.headers)
            m_hooks.headers(m_total);
    }

    void takeBody()
    {
        if (m_failure || !m_headersTaken)
            return;
        m_buffer.resize(readChunk);
        while (!m_failure && m_reply->bytesAvailable() > 0) {
            const qint64 n = m_reply->read(m_buffer.data(), m_buffer.size());
            if (n <= 0)
                break;
            m_received += n;
            if (m_hooks.body)
                m_hooks.body(m_buffer.constData(), n);
        }
    }

    // Runs a step that calls the caller's hooks; what they throw cancels the transfer and is kept for later.
    template <typename Step> void guarded(Step step)
    {
        if (m_hookException)
            return;
        try {
            step();
        } catch (...) {
            m_hookException = std::current_exception();
            cancel();
        }
    }

    void fail(HttpFailure failure)
    {
        if (m_failure || m_hookException)
            return;
        m_failure = std::move(failure);
        cancel();
    }

    void cancel()
    {
        m_deadline->stop();
        if (!m_reply->isFinished())
            m_reply->abort();
    }

    const QUrl m_url;
    const Timeouts m_timeouts;
    const BodyHooks m_hooks;
    QNetworkReply *m_reply = nullptr;
    QTimer *m_deadline = nullptr;
    bool m_connecting = true;
    bool m_headersTaken = false;
    qint64 m_total = -1;
    qint64 m_received = 0;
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
    hooks.headers = [&](qint64 total) {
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

Response getInto(const QUrl &url, QIODevice &sink, const TransferObserver &observer, const Timeouts &timeouts)
{
    bool begun = false;
    qint64 written = 0;
    BodyHooks hooks;
    hooks.headers = [&](qint64 total) {
        begun = true;
        if (observer.begin)
            observer.begin(total);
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
        const Response response = Exchange(url, timeouts, std::move(hooks)).run();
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

} // namespace quivel::http
