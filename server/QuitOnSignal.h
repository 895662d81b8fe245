#pragma once

namespace quivel::server {

// Makes SIGINT and SIGTERM (Ctrl+C, Ctrl+Break and closing the console on Windows) end the
// application's event loop, so that it shuts down cleanly.
void quitOnTerminationSignals();

} // namespace quivel::server
