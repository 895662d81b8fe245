#pragma once

#include <chrono>
#include <functional>

namespace quivel {

// How long a step that meets a held file keeps trying, and how long it waits between tries. A scanner or
// an indexer that opens a file just written lets it go within a second or two, on a busy machine a little
// later; a playout system holds it for as long as it plays.
struct HeldPatience {
    std::chrono::milliseconds total{5000};
    std::chrono::milliseconds step{100};
};

// Calls step, and again while it throws FileHeld, until patience runs out; then the last FileHeld goes to
// the caller. Any other throw goes at once. The waits between tries keep the main thread's event loop
// running (windows, the tray and the timers are served, and a quit ends the waiting); on any other thread,
// the disk thread of a run, they sleep.
void retryWhileHeld(const std::function<void()> &step, const HeldPatience &patience = {});

} // namespace quivel
