#pragma once

#include <chrono>

namespace quivel {

// Waits for delay with the event loop running, so windows and timers are served meanwhile. False when
// a quit was requested before the delay was over.
bool waitUnlessQuitting(std::chrono::milliseconds delay);

} // namespace quivel
