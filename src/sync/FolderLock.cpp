/*
 * Guards a destination folder with a QLockFile and removes save temporaries left by processes that
 * have ended. take() polls the lock until its deadline and records the holder between tries.
 * removeStaleTemporaries() picks out temporary names by pattern and deletes those whose process id
 * is this process's or belongs to a process that is gone.
 */
#include "sync/FolderLock.h"

#include "base/RetryWait.h"
#include "sync/FileNames.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#endif

namespace quivel {

FolderLock::FolderLock(const QString &folder)
    : m_path(QDir(folder).filePath(QLatin1String(folderLockName))), m_lock(m_path)
{
    // A run may take long (large files, retries): only a lock whose process is gone is stale, never one
    // that is merely old.
    m_lock.setStaleLockTime(0);
}

FolderLock::Result FolderLock::take(std::chrono::milliseconds wait)
{
    const QDeadlineTimer deadline(wait);
    for (;;) {
        if (m_lock.tryLock(0))
            return Result::Taken;
        // Any error other than a held lock, such as no permission, will not clear by waiting.
        if (m_lock.error() != QLockFile::LockFailedError)
            return Result::Unavailable;
        if (removeUnreadableLock(m_lock, m_path))
            continue;
        m_holder = lockHolder(m_lock);
        const auto left = std::chrono::milliseconds(deadline.remainingTime());
        if (left.count() <= 0)
            return Result::Busy;
        // Sleeps at most 100 ms between tries, and less when the deadline is nearer. A false
        // result from waitUnlessQuitting gives up as Busy.
        if (!waitUnlessQuitting(std::min(left, std::chrono::milliseconds(100))))
            return Result::Busy;
    }
}

namespace {

bool processGone(qint64 pid)
{
#ifdef Q_OS_WIN
    if (pid <= 0)
        return false;
    // No such process: Windows refuses to open an identifier nobody holds.
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    // ERROR_INVALID_PARAMETER means no process has that id. Any other refusal, such as access
    // denied, means the process may exist, so it does not count as gone.
    if (!process)
        return GetLastError() == ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    CloseHandle(process);
    return ended;
#else
    // Signal 0 only checks that the process exists. EPERM means it lives under another user, so
    // only ESRCH counts as gone.
    return pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
#endif
}

} // namespace

void removeStaleTemporaries(const QString &folder)
{
    const QDir dir(folder);
    // Matches names such as ".<published name>.<pid>.<n>.tmp" and captures the pid.
    static const QRegularExpression temporary(
        QStringLiteral("^\\.%1\\.(\\d+)\\.\\d+\\.tmp$")
            .arg(QRegularExpression::escape(QLatin1String(publishedFileName))));
    const qint64 self = QCoreApplication::applicationPid();
    const QStringList names =
        dir.entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = temporary.match(name);
        if (!match.hasMatch())
            continue;
        const qint64 pid = match.captured(1).toLongLong();
        if (pid == self || processGone(pid))
            QFile::remove(dir.filePath(name));
    }
}

} // namespace quivel
