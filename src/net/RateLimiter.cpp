#include "net/RateLimiter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quivel::http {

namespace {

// Small enough that a 2-second window sees an even stream, large enough that the event loop is not woken
// for every few bytes.
constexpr std::chrono::milliseconds slice{20};

} // namespace

void RateLimiter::setRate(qint64 kbitPerSecond)
{
    m_kbps = std::max<qint64>(0, kbitPerSecond);
    // A new cap starts with nothing saved up: no burst when it is set.
    m_tokens = 0;
    m_last = m_now();
}

double RateLimiter::sliceBytes() const
{
    return bytesPerSecond() * std::chrono::duration<double>(slice).count();
}

void RateLimiter::refill()
{
    const auto now = m_now();
    const double elapsed = std::chrono::duration<double>(now - m_last).count();
    m_last = now;
    if (elapsed <= 0)
        return;
    // What a pause saves up (no answer being read, the event loop busy elsewhere) is at most two slices:
    // enough that a short hiccup costs no rate, too little to come back as a burst, at the start of a
    // transfer too, when the socket's buffers fill as well.
    m_tokens = std::min(m_tokens + elapsed * bytesPerSecond(), 2 * sliceBytes());
}

qint64 RateLimiter::room()
{
    if (!isLimited())
        return std::numeric_limits<qint64>::max();
    refill();
    return qint64(std::floor(std::max(0.0, m_tokens)));
}

void RateLimiter::spend(qint64 bytes)
{
    if (isLimited())
        m_tokens -= double(bytes);
}

std::chrono::milliseconds RateLimiter::untilRoom()
{
    if (!isLimited())
        return std::chrono::milliseconds(0);
    refill();
    const double missing = std::max(1.0, sliceBytes() / 2 - m_tokens);
    const double seconds = missing / bytesPerSecond();
    return std::max(std::chrono::milliseconds(1),
                    std::chrono::milliseconds(qint64(std::ceil(seconds * 1000.0))));
}

qint64 RateLimiter::bufferBytes() const
{
    return std::max<qint64>(16 * 1024, qint64(2 * sliceBytes()));
}

} // namespace quivel::http
