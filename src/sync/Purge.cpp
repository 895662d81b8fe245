#include "sync/Purge.h"

#include "sync/FileNames.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quivel {

void purgeAudioFiles(const QString &folder)
{
    if (folder.isEmpty())
        return;
    const QDir dir(folder);
    if (!dir.exists())
        return;
    // Without CaseSensitive the pattern matches in any letter case; System adds broken links.
    const QStringList names = dir.entryList({QStringLiteral("*.mp3")},
                                            QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Files only: a link to a folder is listed as a folder and stays.
    for (const QString &name : names)
        QFile::remove(dir.filePath(name)); // removes a link itself, not its target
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
