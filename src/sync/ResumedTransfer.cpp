#include "sync/ResumedTransfer.h"

#include "base/PlainNumber.h"
#include "sync/AudioSink.h"

#include <QCoreApplication>

namespace quivel {

namespace {

// The server answered a request for the rest with something that is not that rest.
struct NotTheRest {};

// A body that ended only because the connection closed may be a cut one: it is never taken as a whole
// file. The next try starts it again, since nothing says how long the file is.
void requireKnownEnd(const QUrl &url, const http::Response &response)
{
    if (response.endKnown)
        return;
    throw http::HttpFailure(http::HttpFailure::Kind::Network, response.status,
                            QCoreApplication::translate(
                                "SyncRun",
                                "The server did not say how long %1 is, and the connection closed after %2 "
                                "bytes: the file may have been cut, so it was not kept.")
                                .arg(url.path())
                                .arg(response.bytes),
                            true);
}

} // namespace

std::optional<ContentRange> parseContentRange(const QByteArray &value)
{
    const QByteArray text = value.trimmed();
    if (!text.startsWith("bytes "))
        return std::nullopt;
    const QByteArray spec = text.mid(6).trimmed();
    const qsizetype dash = spec.indexOf('-');
    const qsizetype slash = spec.indexOf('/');
    if (dash <= 0 || slash <= dash)
        return std::nullopt;
    const std::optional<qint64> first = plainNumber(spec.left(dash));
    const std::optional<qint64> last = plainNumber(spec.mid(dash + 1, slash - dash - 1));
    const std::optional<qint64> total = plainNumber(spec.mid(slash + 1));
    if (!first || !last || !total || *last < *first || *last >= *total)
        return std::nullopt;
    return ContentRange{*first, *last, *total};
}

ResumedTransfer::ResumedTransfer(http::Session &session, QUrl url, AudioSink &sink,
                                 http::TransferObserver observer, http::Timeouts timeouts)
    : m_session(session), m_url(std::move(url)), m_sink(sink), m_observer(std::move(observer)),
      m_timeouts(timeouts)
{
}

http::Response ResumedTransfer::fetch()
{
    // Only a file whose whole length is known can be continued: the rest's total is checked against it.
    if (m_kept > 0 && m_total > m_kept)
        return fetchRest();
    if (m_kept > 0)
        startAgain();
    return fetchWhole();
}

http::Response ResumedTransfer::fetchWhole()
{
    m_base = 0;
    http::TransferObserver observer = counting();
    observer.begin = [this](qint64 total) {
        m_total = total;
        if (m_observer.begin)
            m_observer.begin(total);
    };
    const http::Response response = http::getInto(m_session, m_url, m_sink, observer, m_timeouts);
    requireKnownEnd(m_url, response);
    return response;
}

http::Response ResumedTransfer::fetchRest()
{
    m_base = m_kept;
    http::TransferObserver observer = counting();
    observer.begin = [this](qint64 total) {
        if (m_base == 0) { // the server sent the whole file again
            m_total = total;
            if (m_observer.begin)
                m_observer.begin(total);
            return;
        }
        if (m_observer.begin)
            m_observer.begin(m_total);
        if (m_observer.progress)
            m_observer.progress(m_kept);
    };
    try {
        http::Response response = http::getRangeInto(
            m_session, m_url, m_kept, m_sink,
            [this](const http::Response &head) {
                if (head.status == 206) {
                    const std::optional<ContentRange> range = parseContentRange(head.contentRange);
                    if (!range || range->first != m_kept || range->total != m_total ||
                        range->last + 1 != m_total)
                        throw NotTheRest{};
                    return;
                }
                // A whole answer (a server that ignores ranges): the file begins again with its body.
                startAgain();
            },
            observer, m_timeouts);
        if (response.status == 206 && m_kept != m_total)
            throw http::HttpFailure(
                http::HttpFailure::Kind::Network, 206,
                QCoreApplication::translate("SyncRun", "The rest of %1 ended after %2 of %3 bytes.")
                    .arg(m_url.path())
                    .arg(m_kept)
                    .arg(m_total),
                true);
        // A partial answer's end is told by its range, checked above against the bytes kept.
        if (response.status != 206)
            requireKnownEnd(m_url, response);
        response.bytes = m_kept;
        if (response.status == 206)
            response.length = m_total;
        return response;
    } catch (const http::HttpFailure &failure) {
        // 416: the server has no byte N any more, so its file is not the one begun; fetch it whole now.
        if (failure.kind() != http::HttpFailure::Kind::Status || failure.status() != 416)
            throw;
    } catch (const NotTheRest &) {
    }
    startAgain();
    return fetchWhole();
}

void ResumedTransfer::startAgain()
{
    if (!m_sink.restart())
        throw http::HttpFailure(http::HttpFailure::Kind::Sink, 0,
                                QCoreApplication::translate("SyncRun", "Could not start the file again: %1")
                                    .arg(m_sink.errorString()));
    m_kept = 0;
    m_base = 0;
    m_total = -1;
}

// Counts the file's bytes, so the display follows the whole file also when a try brings only its rest.
http::TransferObserver ResumedTransfer::counting()
{
    http::TransferObserver observer;
    observer.progress = [this](qint64 count) {
        m_kept = m_base + count;
        if (m_observer.progress)
            m_observer.progress(m_kept);
    };
    observer.end = m_observer.end;
    return observer;
}

} // namespace quivel
