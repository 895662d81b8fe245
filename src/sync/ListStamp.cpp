#include "sync/ListStamp.h"

namespace quivel {

QDateTime listStamp(const QDateTime &askedAt, const QDateTime &answeredAt,
                    const std::optional<QDateTime> &serviceClock)
{
    if (!serviceClock || !serviceClock->isValid())
        return askedAt.addSecs(-std::chrono::seconds(unknownClockMargin).count());
    // The Date header is cut to the second and the answer took time to arrive: both make the station look
    // further ahead than it is, never less, so the stamp errs towards asking again.
    const qint64 ahead = serviceClock->msecsTo(answeredAt);
    if (ahead <= 0)
        return askedAt;
    return askedAt.addMSecs(-ahead);
}

} // namespace quivel
