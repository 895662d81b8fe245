/*
 * Routes the console stop request to quitting the Qt event loop.
 */
#include "server/QuitOnSignal.h"

#include "console/StopRequest.h"

#include <QCoreApplication>

namespace quivel::server {

void quitOnTerminationSignals()
{
    quivel::onStopRequest([] { QCoreApplication::quit(); });
}

} // namespace quivel::server
