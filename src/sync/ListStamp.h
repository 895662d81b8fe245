#pragma once

#include <QDateTime>
#include <chrono>
#include <optional>

namespace quivel {

// How far ahead of the service a station's clock may run when the service does not say its time.
inline constexpr std::chrono::minutes unknownClockMargin{10};

// The stamp a run saves, on the station's clock: the moment its list was asked for, moved back by as much
// as the station's clock runs ahead of the service's, so that the next list names every file the service
// published after it answered this one. The service's clock (from its Date header) is read against the
// moment its answer was in; without it, the margin above is assumed. A file published around that moment
// may be listed twice, which only fetches it again.
QDateTime listStamp(const QDateTime &askedAt, const QDateTime &answeredAt,
                    const std::optional<QDateTime> &serviceClock);

} // namespace quivel
