#include "schedule/Purge.h"

#include "base/PublishedName.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quivel {

namespace {

// Deletes the folder's "*.mp3" files that keep does not hold back; how many went.
template <typename Keep> int purgeMatching(const QString &folder, Keep keep)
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
        if (keep(file))
            continue;
        removed += QFile::remove(file.filePath()) ? 1 : 0; // removes a link itself, not its target
    }
    return removed;
}

} // namespace

int purgeAudioFiles(const QString &folder)
{
    return purgeMatching(folder, [](const QFileInfo &) { return false; });
}

int purgeAudioFilesOfOtherDays(const QString &folder, const QDate &today)
{
    return purgeMatching(folder, [&today](const QFileInfo &file) {
        // On air now. Compared in any letter case: on Windows that is the same file.
        if (file.fileName().compare(QLatin1String(publishedFileName), Qt::CaseInsensitive) == 0)
            return true;
        // A time that cannot be read (a broken link) says no day: it goes, as in the whole purge.
        const QDateTime written = file.lastModified();
        return written.isValid() && written.toLocalTime().date() == today;
    });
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
