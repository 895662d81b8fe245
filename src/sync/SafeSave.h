#pragma once

#include <QString>

class QSaveFile;

namespace quivel {

// Opens file for writing as a temporary beside its final name. A symbolic link at that name is removed
// first: saving through it would write wherever it points, outside the destination folder.
bool openReplacing(QSaveFile &file, QString *reason);

// Publishes savedPath as fixedPath: a copy written beside it, given the saved file's last-write time, then
// renamed over it in one step, so a reader finds either the old file or the new one, whole. On failure
// the old file is left as it was and the reason is returned; an empty text means published.
QString publishCopy(const QString &savedPath, const QString &fixedPath);

} // namespace quivel
