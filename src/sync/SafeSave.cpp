#include "sync/SafeSave.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <QCoreApplication>
#include <atomic>

#include "sync/FileLink.h"

namespace quivel {

bool openReplacing(QSaveFile &file, QString *reason)
{
    const QString path = file.fileName();
    if (QFileInfo(path).isSymLink() && !QFile::remove(path)) {
        *reason = QCoreApplication::translate("SyncRun", "could not replace the link %1").arg(path);
        return false;
    }
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        *reason =
            QCoreApplication::translate("SyncRun", "could not write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

namespace {

enum class LinkResult { Published, Unsupported, Failed };

// A second name for the saved file, renamed over the fixed name in one step: no byte is copied, and the
// last-write time is the saved file's by nature. Saved files are never changed in place (every save is a
// new file renamed over its name), so sharing the data is safe.
LinkResult publishLink(const QString &savedPath, const QString &fixedPath, QString *reason)
{
    static std::atomic<unsigned> counter{0};
    const QFileInfo fixed(fixedPath);
    const QString temp = fixed.dir().filePath(QStringLiteral(".%1.%2.%3.tmp")
                                                  .arg(fixed.fileName())
                                                  .arg(QCoreApplication::applicationPid())
                                                  .arg(counter++));
    if (!makeHardLink(savedPath, temp))
        return LinkResult::Unsupported; // file systems without hard links: copy instead
    *reason = replaceByRename(temp, fixedPath);
    if (!reason->isEmpty()) {
        QFile::remove(temp);
        return LinkResult::Failed;
    }
    // When the fixed name already is a link of the saved file (another run published it), rename() does
    // nothing and both names remain: the temporary one goes, the fixed one already shows the file.
    if (QFileInfo::exists(temp))
        QFile::remove(temp);
    return LinkResult::Published;
}

} // namespace

QString publishCopy(const QString &savedPath, const QString &fixedPath, Publication how)
{
    QString linkFailure;
    const LinkResult linked = how == Publication::LinkOrCopy ? publishLink(savedPath, fixedPath, &linkFailure)
                                                             : LinkResult::Unsupported;
    switch (linked) {
    case LinkResult::Published:
        return {};
    case LinkResult::Failed:
        return linkFailure;
    case LinkResult::Unsupported:
        break;
    }
    QFile source(savedPath);
    if (!source.open(QIODevice::ReadOnly))
        return QCoreApplication::translate("SyncRun", "could not read %1: %2")
            .arg(savedPath, source.errorString());
    const QDateTime written = source.fileTime(QFileDevice::FileModificationTime);

    QSaveFile copy(fixedPath);
    QString reason;
    if (!openReplacing(copy, &reason))
        return reason;
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source.read(buffer.data(), buffer.size());
        if (n < 0)
            return QCoreApplication::translate("SyncRun", "could not read %1: %2")
                .arg(savedPath, source.errorString());
        if (n == 0)
            break;
        if (copy.write(buffer.constData(), n) != n)
            return QCoreApplication::translate("SyncRun", "could not write %1: %2")
                .arg(fixedPath, copy.errorString());
    }
    // The time is set once every byte is out, so the commit leaves it as it is; the commit syncs the copy
    // to disk before it takes the fixed name.
    if (!copy.flush())
        return QCoreApplication::translate("SyncRun", "could not write %1: %2")
            .arg(fixedPath, copy.errorString());
    if (written.isValid())
        copy.setFileTime(written, QFileDevice::FileModificationTime);
    if (!copy.commit())
        return QCoreApplication::translate("SyncRun", "could not replace %1: %2")
            .arg(fixedPath, copy.errorString());
    return {};
}

} // namespace quivel
