#pragma once

#include <QtGlobal>
#include <chrono>
#include <functional>

namespace quivel::http {

// Lets the bytes of a session's answers in at no more than a rate, in small slices as time passes, so that
// the line carries a steady stream at the cap rather than bursts of full speed and silence: a station's
// downloads share the line with its live stream, which suffers from either. The reader takes what room()
// allows and waits untilRoom() for more; the server slows down as the connection's window closes.
class RateLimiter {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // 0 for no cap.
    void setRate(qint64 kbitPerSecond);
    qint64 kbitPerSecond() const { return m_kbps; }
    bool isLimited() const { return m_kbps > 0; }

    // The bytes that may be read now; unlimited without a cap.
    qint64 room();
    void spend(qint64 bytes);
    // How long until the next slice may be read.
    std::chrono::milliseconds untilRoom();
    // What a reader, and the system's buffer under it, should hold beyond what it was allowed: two slices.
    qint64 bufferBytes() const;

    void setClock(Clock now) { m_now = std::move(now); }

private:
    void refill();
    double bytesPerSecond() const { return double(m_kbps) * 1000.0 / 8.0; }
    double sliceBytes() const;

    qint64 m_kbps = 0;
    double m_tokens = 0;
    std::chrono::steady_clock::time_point m_last{};
    Clock m_now = [] { return std::chrono::steady_clock::now(); };
};

} // namespace quivel::http
