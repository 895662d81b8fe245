#pragma once

#include <chrono>
#include <functional>

namespace quivel::http {
class HttpFailure;
}

namespace quivel {

// How the start-up's silent sign-in waits for a network that is not up yet (a station computer often
// logs on before its network is ready). The defaults are the application's own.
struct SignInRetry {
    std::chrono::milliseconds limit{std::chrono::minutes(2)}; // since the first attempt
    std::chrono::milliseconds firstDelay{std::chrono::seconds(1)};
    std::chrono::milliseconds longestDelay{std::chrono::seconds(16)}; // the delay doubles up to this
    // Waits with the event loop running; false when a quit ended the wait. Unset: waitUnlessQuitting.
    std::function<bool(std::chrono::milliseconds)> wait;
    // Time since the first attempt. Unset: a steady clock started at the first attempt.
    std::function<std::chrono::milliseconds()> elapsed;
    // Told before each wait how long it will be, so that the splash can say when the next attempt is.
    std::function<void(std::chrono::milliseconds)> waiting;
};

// No answer came because no connection was made: nothing was refused, no status was given, and there
// was nothing to read.
bool couldNotConnect(const http::HttpFailure &failure);

// Calls signIn and returns its answer. A failure to reach the server at all (refused, no route, host
// not found, no connection in time) is tried again with growing delays until retry.limit has passed;
// then, like every other failure (an error status, an answer that cannot be read), it is passed on.
bool signInWaitingForNetwork(const std::function<bool()> &signIn, const SignInRetry &retry = {});

} // namespace quivel
