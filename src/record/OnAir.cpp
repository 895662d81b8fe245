/*
 * Tells which saved MP3 in a playout folder the fixed published file is a copy of, and whether a
 * saved file still waits to be published. onAirIn first trusts the name the publication gave, if
 * its size and last-write time still match. Otherwise it scans the folder's *.mp3 files for that
 * pair and reads bytes only when there is more than one candidate. waitsToGoOnAir compares
 * last-write times alone.
 */
#include "record/OnAir.h"

#include "base/PublishedName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quivel {

namespace {

// Compares 64 KiB at a time; a file that cannot be opened counts as different. A longer second
// file fails the final atEnd check.
bool sameBytes(const QString &a, const QString &b)
{
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly))
        return false;
    constexpr qint64 chunk = 64 * 1024;
    while (!first.atEnd()) {
        if (first.read(chunk) != second.read(chunk))
            return false;
    }
    return second.atEnd();
}

} // namespace

OnAir onAirIn(const QString &folder, const QString &published)
{
    OnAir onAir;
    if (folder.isEmpty())
        return onAir;
    const QDir dir(folder);
    const QFileInfo fixed(dir.filePath(QLatin1String(publishedFileName)));
    if (!fixed.isFile())
        return onAir;
    onAir.present = true;
    onAir.modified = fixed.lastModified();
    if (!published.isEmpty()) {
        const QFileInfo named(dir.filePath(published));
        // Both size and time must match, so a saved file rewritten since its publication is no
        // longer taken as the source.
        if (named.isFile() && named.size() == fixed.size() && named.lastModified() == onAir.modified) {
            onAir.name = named.fileName();
            return onAir;
        }
    }

    QStringList candidates;
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.mp3")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &file : files) {
        // The fixed file itself is never a candidate, whatever its letter case.
        if (file.fileName().compare(QLatin1String(publishedFileName), Qt::CaseInsensitive) == 0)
            continue;
        if (file.size() == fixed.size() && file.lastModified() == onAir.modified)
            candidates.append(file.filePath());
    }
    // One file with the same size and last-write time (to the millisecond) is the one: the minute's
    // looks stay a directory listing. Several are told apart by their bytes.
    if (candidates.size() == 1) {
        onAir.name = QFileInfo(candidates.first()).fileName();
        return onAir;
    }
    // With none or several candidates, the first in name order whose bytes equal the fixed file's
    // wins; none leaves name empty.
    for (const QString &candidate : candidates) {
        if (sameBytes(candidate, fixed.filePath())) {
            onAir.name = QFileInfo(candidate).fileName();
            break;
        }
    }
    return onAir;
}

bool waitsToGoOnAir(const QString &folder, const QString &name)
{
    if (folder.isEmpty() || name.isEmpty())
        return false;
    const QDir dir(folder);
    const QFileInfo saved(dir.filePath(name));
    if (!saved.isFile())
        return false;
    const QFileInfo fixed(dir.filePath(QLatin1String(publishedFileName)));
    // Equal times mean this file is the one published. A later publication of another file gives
    // the fixed file a newer time, so this file no longer waits.
    return !fixed.isFile() || fixed.lastModified() < saved.lastModified();
}

} // namespace quivel
