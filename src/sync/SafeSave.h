#pragma once

#include "sync/HeldRetry.h"

#include <QString>

class QSaveFile;

namespace quivel {

// Opens file for writing as a temporary beside its final name. A symbolic link at that name is removed
// first: saving through it would write wherever it points, outside the destination folder. Throws a
// Failure when the file cannot be opened.
void openReplacing(QSaveFile &file);

// Publishes savedPath as fixedPath: a second name for it where the file system has hard links, else a copy
// written beside it with the saved file's last-write time; either is renamed over fixedPath in one step, so a
// reader finds either the old file or the new one, whole. While another program holds either file open the
// rename is tried again for as long as patience allows (see retryWhileHeld: the main thread's event loop
// runs meanwhile). On failure the old file is left as it was and a Failure says why: FileHeld when the file
// was still held.
enum class Publication { LinkOrCopy, CopyOnly };
void publishCopy(const QString &savedPath, const QString &fixedPath,
                 Publication how = Publication::LinkOrCopy, const HeldPatience &patience = {});

} // namespace quivel
