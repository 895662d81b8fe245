#pragma once

#include "base/LockHolder.h"

#include <QLockFile>
#include <QString>
#include <chrono>
#include <optional>

namespace quivel {

// The name of the lock file every run keeps in the destination folder while it works there.
inline constexpr char folderLockName[] = ".quivel-sync.lock";

// One run at a time per destination folder, across processes (the application and the companion): a
// lock file in the folder. A lock left by a process that died is taken over, and so is one that names no
// process at all (planted, or left half written).
class FolderLock {
public:
    explicit FolderLock(const QString &folder);

    enum class Result {
        Taken,       // this run works on the folder
        Busy,        // another run still held it when the wait was over
        Unavailable, // no lock file can be made there (a folder that cannot be written)
    };
    // Tries for up to wait, with the event loop running meanwhile.
    Result take(std::chrono::milliseconds wait);
    // Who held the folder when take() last found it busy; nothing when the lock named no one.
    const std::optional<LockHolder> &holder() const { return m_holder; }

private:
    QString m_path;
    QLockFile m_lock;
    std::optional<LockHolder> m_holder;
};

// Removes what runs that ended abnormally left in folder: the hidden temporary names of the published
// file (".DORVENTILA.MP3.<pid>.<n>.tmp") of this process or of a process that no longer runs. Call it
// only while holding the folder's lock, when no run of this process is under way.
void removeStaleTemporaries(const QString &folder);

} // namespace quivel
