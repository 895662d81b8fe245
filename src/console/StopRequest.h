#pragma once

#include <functional>

namespace quivel {

// Calls onStop on the event loop's thread when the user or the system asks a console program to stop:
// SIGINT or SIGTERM on POSIX; Ctrl+C, Ctrl+Break, closing the console window, log-off or shut-down on
// Windows. A second request ends the process at once. Needs a QCoreApplication; call it once.
void onStopRequest(std::function<void()> onStop);

} // namespace quivel
