/*
 * Makes a stop request end the application's event loop through QCoreApplication::quit.
 */
#include "QuitOnSignal.h"

#include "StopRequest.h"

#include <QCoreApplication>

namespace quivel::server {

void quitOnTerminationSignals()
{
    quivel::onStopRequest([] { QCoreApplication::quit(); });
}

} // namespace quivel::server
