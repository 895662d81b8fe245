#pragma once

#include <QLockFile>
#include <QString>
#include <chrono>
#include <optional>

namespace quivel {

// Who holds a lock file, as the lock says: its process and program.
struct LockHolder {
    qint64 pid = 0;
    QString program;
    // "process 1234 (quivel-sync)", for messages.
    QString describe() const;
};
std::optional<LockHolder> lockHolder(const QLockFile &lock);

// A lock file that names no process (empty, or not a lock: planted by another user who may write the
// folder, or left half written by a power cut) can never be told stale by its holder, so it would block
// for ever: it is removed once older than a moment (a lock being written right now is not readable yet).
// True when it was removed.
bool removeUnreadableLock(QLockFile &lock, const QString &path,
                          std::chrono::milliseconds settled = std::chrono::seconds(2));

} // namespace quivel
