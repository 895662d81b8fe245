#include "sync/RetryWait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace quivel {

bool waitUnlessQuitting(std::chrono::milliseconds delay)
{
    if (!QCoreApplication::instance() || QCoreApplication::closingDown())
        return false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool elapsed = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        elapsed = true;
        loop.quit();
    });
    timer.start(delay);
    // A quit of the application makes every local loop return at once, this one included; a loop
    // started while the quit is pending returns at once too.
    loop.exec();
    return elapsed;
}

} // namespace quivel
