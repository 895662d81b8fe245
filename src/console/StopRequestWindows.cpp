#include "console/StopRequest.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <windows.h>

namespace quivel {

namespace {
std::function<void()> stopHandler;
std::atomic<int> requests{0};

// Windows calls this on a thread of its own: the stop is handed to the event loop's thread.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (requests.fetch_add(1) > 0)
        return FALSE; // the second request: the default handler ends the process at once
    QMetaObject::invokeMethod(QCoreApplication::instance(), stopHandler, Qt::QueuedConnection);
    switch (event) {
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // Returning ends the process at once; until then the main thread can finish its clean stop,
        // and its leaving main() ends the process with this thread. Windows allows about 5 s.
        ::Sleep(5000);
        return TRUE;
    default:
        return TRUE;
    }
}
} // namespace

void onStopRequest(std::function<void()> onStop)
{
    stopHandler = std::move(onStop);
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

} // namespace quivel
