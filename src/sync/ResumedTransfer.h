#pragma once

#include "net/WaitingGet.h"

#include <QByteArray>
#include <QUrl>
#include <optional>

namespace quivel {

class AudioSink;

// "bytes first-last/total" of a Content-Range header; nothing for anything else ("*/total", other units).
struct ContentRange {
    qint64 first = 0;
    qint64 last = 0;
    qint64 total = 0;
};
std::optional<ContentRange> parseContentRange(const QByteArray &value);

// One file's transfer across the tries of a run. A try after a cut asks only for the rest of the file
// ("Range: bytes=N-") and continues the same temporary file when the server answers with exactly that
// rest of a file of the same total; any other answer starts the file again from its first byte, so what
// is kept is always the beginning of one and the same file. Every try is a request of session.
class ResumedTransfer {
public:
    ResumedTransfer(http::Session &session, QUrl url, AudioSink &sink, http::TransferObserver observer,
                    http::Timeouts timeouts);

    // One try; throws http::HttpFailure like http::getInto. The response's bytes count the whole file.
    http::Response fetch();

    qint64 kept() const { return m_kept; } // bytes of the file written so far

private:
    http::Response fetchWhole();
    http::Response fetchRest();
    void startAgain();
    http::TransferObserver counting();

    http::Session &m_session;
    const QUrl m_url;
    AudioSink &m_sink;
    const http::TransferObserver m_observer;
    const http::Timeouts m_timeouts;
    qint64 m_total = -1; // the whole file's length as the first answer announced it; -1 unknown
    qint64 m_kept = 0;
    qint64 m_base = 0; // bytes of the file before this try's body
};

} // namespace quivel
