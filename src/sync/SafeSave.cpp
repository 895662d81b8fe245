#include "sync/SafeSave.h"

#include "base/Failure.h"
#include "sync/FileLink.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <atomic>

namespace quivel {

namespace {

Failure readFailure(const QString &path, const QFileDevice &file)
{
    return Failure(
        QCoreApplication::translate("SyncRun", "could not read %1: %2").arg(path, file.errorString()));
}

Failure writeFailure(const QString &path, const QFileDevice &file)
{
    return Failure(
        QCoreApplication::translate("SyncRun", "could not write %1: %2").arg(path, file.errorString()));
}

} // namespace

void openReplacing(QSaveFile &file)
{
    const QString path = file.fileName();
    if (QFileInfo(path).isSymLink() && !QFile::remove(path))
        throw Failure(QCoreApplication::translate("SyncRun", "could not replace the link %1").arg(path));
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw writeFailure(path, file);
}

namespace {

// A second name for the saved file, renamed over the fixed name in one step: no byte is copied, and the
// last-write time is the saved file's by nature. Saved files are never changed in place (every save is a
// new file renamed over its name), so sharing the data is safe. False where the file system has no hard
// links; a Failure when the rename fails (FileHeld while held past patience).
bool publishLink(const QString &savedPath, const QString &fixedPath, const HeldPatience &patience)
{
    static std::atomic<unsigned> counter{0};
    const QFileInfo fixed(fixedPath);
    const QString temp = fixed.dir().filePath(QStringLiteral(".%1.%2.%3.tmp")
                                                  .arg(fixed.fileName())
                                                  .arg(QCoreApplication::applicationPid())
                                                  .arg(counter++));
    if (!makeHardLink(savedPath, temp))
        return false; // file systems without hard links: copy instead
    try {
        retryWhileHeld([&] { replaceByRename(temp, fixedPath); }, patience);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    // When the fixed name already is a link of the saved file (another run published it), rename() does
    // nothing and both names remain: the temporary one goes, the fixed one already shows the file.
    if (QFileInfo::exists(temp))
        QFile::remove(temp);
    return true;
}

// The saved file copied into a QSaveFile of the fixed name, committed over it.
void publishByCopy(const QString &savedPath, const QString &fixedPath)
{
    QFile source(savedPath);
    if (!source.open(QIODevice::ReadOnly))
        throw readFailure(savedPath, source);
    const QDateTime written = source.fileTime(QFileDevice::FileModificationTime);

    QSaveFile copy(fixedPath);
    openReplacing(copy);
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source.read(buffer.data(), buffer.size());
        if (n < 0)
            throw readFailure(savedPath, source);
        if (n == 0)
            break;
        if (copy.write(buffer.constData(), n) != n)
            throw writeFailure(fixedPath, copy);
    }
    // The time is set once every byte is out, so the commit leaves it as it is; the commit syncs the copy
    // to disk before it takes the fixed name.
    if (!copy.flush())
        throw writeFailure(fixedPath, copy);
    if (written.isValid())
        copy.setFileTime(written, QFileDevice::FileModificationTime);
    if (!copy.commit()) {
        const QString why = QCoreApplication::translate("SyncRun", "could not replace %1: %2")
                                .arg(fixedPath, copy.errorString());
        // Qt does not say why its rename failed; the fixed file open elsewhere is the cause that passes.
        if (fileInUse(fixedPath))
            throw FileHeld(why);
        throw Failure(why);
    }
}

} // namespace

void publishCopy(const QString &savedPath, const QString &fixedPath, Publication how,
                 const HeldPatience &patience)
{
    if (how == Publication::LinkOrCopy && publishLink(savedPath, fixedPath, patience))
        return;
    // A failed commit discards the copy: each try writes it again.
    retryWhileHeld([&] { publishByCopy(savedPath, fixedPath); }, patience);
}

} // namespace quivel
