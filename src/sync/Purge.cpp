#include "sync/Purge.h"

#include "sync/FileNames.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quivel {

int purgeAudioFiles(const QString &folder)
{
    if (folder.isEmpty())
        return 0;
    const QDir dir(folder);
    if (!dir.exists())
        return 0;
    // Without CaseSensitive the pattern matches in any letter case; System adds broken links.
    const QStringList names = dir.entryList({QStringLiteral("*.mp3")},
                                            QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Files only: a link to a folder is listed as a folder and stays. A read-only file stays too: the
    // station protects a file that way. Windows refuses to delete it; on POSIX, where deleting depends
    // on the folder alone, the owner's write permission plays the part of the read-only attribute.
    int removed = 0;
    for (const QString &name : names) {
        const QFileInfo file(dir.filePath(name));
        if (!file.isSymLink() && !(file.permissions() & QFileDevice::WriteOwner))
            continue;
        removed += QFile::remove(file.filePath()) ? 1 : 0; // removes a link itself, not its target
    }
    return removed;
}

PublishedState publishedState(const QString &folder, const QDate &today)
{
    if (folder.isEmpty())
        return PublishedState::Missing;
    const QString path = QDir(folder).filePath(QLatin1String(publishedFileName));
    if (!QFileInfo(path).isFile())
        return PublishedState::Missing;
    // Read afresh: the file may have gone since it was seen.
    const QDateTime written = QFileInfo(path).lastModified();
    if (!written.isValid())
        return PublishedState::Missing;
    return written.toLocalTime().date() == today ? PublishedState::Today : PublishedState::OtherDay;
}

} // namespace quivel
