/*
 * Reads a QLockFile's holder for messages, and removes lock files that name no process once their
 * file has gone unmodified for at least the settled delay.
 */
#include "base/LockHolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

namespace quivel {

QString LockHolder::describe() const
{
    return program.isEmpty() ? QCoreApplication::translate("Lock", "process %1").arg(pid)
                             : QCoreApplication::translate("Lock", "process %1 (%2)").arg(pid).arg(program);
}

std::optional<LockHolder> lockHolder(const QLockFile &lock)
{
    LockHolder holder;
    QString host;
    // A process id of zero or below counts as no holder, just like unreadable lock info.
    if (!lock.getLockInfo(&holder.pid, &host, &holder.program) || holder.pid <= 0)
        return std::nullopt;
    return holder;
}

bool removeUnreadableLock(QLockFile &lock, const QString &path, std::chrono::milliseconds settled)
{
    // A lock that names a process is never removed here.
    if (lockHolder(lock))
        return false;
    const QFileInfo file(path);
    if (!file.exists() || file.isDir())
        return false;
    const QDateTime written = file.lastModified();
    // A file with no readable modification time counts as old enough. With settled at 2 s, a file
    // written 500 ms ago is kept.
    if (written.isValid() && written.msecsTo(QDateTime::currentDateTime()) < settled.count())
        return false;
    return lock.removeStaleLockFile();
}

} // namespace quivel
