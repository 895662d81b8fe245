/*
 * Calls a step again each time it throws FileHeld, until a deadline set from patience.total has
 * passed. Between tries it pauses for patience.step, or for less when the deadline is closer.
 */
#include "sync/HeldRetry.h"

#include "base/RetryWait.h"
#include "sync/FileLink.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>
#include <thread>

namespace quivel {

namespace {

bool onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

void retryWhileHeld(const std::function<void()> &step, const HeldPatience &patience)
{
    const QDeadlineTimer deadline(patience.total);
    for (;;) {
        try {
            step();
            return;
        } catch (const FileHeld &) {
            const std::chrono::milliseconds left(deadline.remainingTime());
            if (left.count() <= 0)
                throw;
            // With total 5000 and step 100, a try that fails with 30 ms left waits 30 ms, not 100.
            const std::chrono::milliseconds pause = std::min(left, patience.step);
            if (onMainThread()) {
                // A quit of the application ends the wait early, and the held error goes to the
                // caller.
                if (!waitUnlessQuitting(pause))
                    throw;
            } else {
                std::this_thread::sleep_for(pause);
            }
        }
    }
}

} // namespace quivel
