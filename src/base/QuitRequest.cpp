#include "base/QuitRequest.h"

#include <QCoreApplication>

namespace quivel {

QuitRequest &QuitRequest::instance()
{
    static QuitRequest quit;
    return quit;
}

void QuitRequest::request()
{
    if (m_requested)
        return;
    m_requested = true;
    emit requested();
}

int runEventLoopUntilQuit()
{
    QuitRequest &quit = QuitRequest::instance();
    if (quit.isRequested())
        return 0;
    // Queued: the nested loops that the request closes unwind first, then the application's loop ends.
    const QMetaObject::Connection ending = QObject::connect(
        &quit, &QuitRequest::requested, QCoreApplication::instance(), [] { QCoreApplication::exit(0); },
        Qt::QueuedConnection);
    const int code = QCoreApplication::exec();
    QObject::disconnect(ending);
    return code;
}

} // namespace quivel
