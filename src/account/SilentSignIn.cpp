/*
 * Retries a sign-in that failed only because no connection was made, doubling the wait between
 * attempts up to a ceiling. The time limit, a quit during the wait, or any other failure ends the
 * retries by rethrowing the failure.
 */
#include "account/SilentSignIn.h"

#include "base/RetryWait.h"
#include "net/WaitingGet.h"

#include <QElapsedTimer>
#include <algorithm>

namespace quivel {

bool couldNotConnect(const http::HttpFailure &failure)
{
    using Kind = http::HttpFailure::Kind;
    return (failure.kind() == Kind::Network || failure.kind() == Kind::Timeout) && failure.status() == 0;
}

bool signInWaitingForNetwork(const std::function<bool()> &signIn, const SignInRetry &retry)
{
    QElapsedTimer clock;
    clock.start();
    const auto elapsed = retry.elapsed ? retry.elapsed : std::function<std::chrono::milliseconds()>([&clock] {
        return std::chrono::milliseconds(clock.elapsed());
    });
    const auto wait =
        retry.wait ? retry.wait : std::function<bool(std::chrono::milliseconds)>(waitUnlessQuitting);

    std::chrono::milliseconds delay = retry.firstDelay;
    for (;;) {
        try {
            return signIn();
        } catch (const http::HttpFailure &failure) {
            if (!couldNotConnect(failure))
                throw;
            const std::chrono::milliseconds spent = elapsed();
            if (spent >= retry.limit)
                throw;
            // With a 120 s limit, 115 s spent and a 16 s delay, the wait is 5 s, so no wait runs
            // past the limit.
            const std::chrono::milliseconds next = std::min(delay, retry.limit - spent);
            if (retry.waiting)
                retry.waiting(next);
            if (!wait(next))
                throw;
            // With the defaults the waits go 1, 2, 4, 8, 16, 16 seconds.
            delay = std::min(delay * 2, retry.longestDelay);
        }
    }
}

} // namespace quivel
