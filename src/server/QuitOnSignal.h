#pragma once

namespace quivel::server {

// Makes SIGINT and SIGTERM end the application's event loop, so that it shuts down cleanly.
void quitOnTerminationSignals();

} // namespace quivel::server
