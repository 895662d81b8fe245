/*
 * Appends one journal line on POSIX with a single O_APPEND write and reports the system error text
 * or a short write.
 */
#include "record/Journal.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace quivel {

bool appendLine(const QString &path, const QByteArray &line, QString *error)
{
    // O_APPEND: each write lands at the end as one piece, whatever another process appends meanwhile.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    ssize_t written;
    // Only an interrupted call that wrote nothing is retried; any other result ends the loop.
    do {
        written = ::write(fd, line.constData(), size_t(line.size()));
    } while (written < 0 && errno == EINTR);
    // errno is saved before close, which may change it.
    const int writeErrno = errno;
    ::close(fd);
    // A partial line counts as failure; Journal::read skips it, and the next append starts on a
    // new line.
    if (written == ssize_t(line.size()))
        return true;
    if (error)
        *error = written < 0 ? QString::fromLocal8Bit(std::strerror(writeErrno))
                             : QStringLiteral("short write (%1 of %2 bytes)").arg(written).arg(line.size());
    return false;
}

} // namespace quivel
