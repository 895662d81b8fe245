#include "base/RetryWait.h"

#include "base/QuitRequest.h"

#include <QEventLoop>
#include <QTimer>

namespace quivel {

bool waitUnlessQuitting(std::chrono::milliseconds delay)
{
    QuitRequest &quit = QuitRequest::instance();
    if (quit.isRequested())
        return false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool elapsed = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        elapsed = true;
        loop.quit();
    });
    QObject::connect(&quit, &QuitRequest::requested, &loop, &QEventLoop::quit);
    timer.start(delay);
    // An exit of the application's loop ends this one as well; only the timer counts as waited.
    loop.exec();
    return elapsed && !quit.isRequested();
}

} // namespace quivel
