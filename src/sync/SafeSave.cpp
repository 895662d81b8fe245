#include "sync/SafeSave.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace quivel {

bool openReplacing(QSaveFile &file, QString *reason)
{
    const QString path = file.fileName();
    if (QFileInfo(path).isSymLink() && !QFile::remove(path)) {
        *reason = QStringLiteral("could not replace the link %1").arg(path);
        return false;
    }
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        *reason = QStringLiteral("could not write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

QString publishCopy(const QString &savedPath, const QString &fixedPath)
{
    QFile source(savedPath);
    if (!source.open(QIODevice::ReadOnly))
        return QStringLiteral("could not read %1: %2").arg(savedPath, source.errorString());
    const QDateTime written = source.fileTime(QFileDevice::FileModificationTime);

    QSaveFile copy(fixedPath);
    QString reason;
    if (!openReplacing(copy, &reason))
        return reason;
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source.read(buffer.data(), buffer.size());
        if (n < 0)
            return QStringLiteral("could not read %1: %2").arg(savedPath, source.errorString());
        if (n == 0)
            break;
        if (copy.write(buffer.constData(), n) != n)
            return QStringLiteral("could not write %1: %2").arg(fixedPath, copy.errorString());
    }
    // The time is set once every byte is out, so the commit leaves it as it is.
    if (!copy.flush())
        return QStringLiteral("could not write %1: %2").arg(fixedPath, copy.errorString());
    if (written.isValid())
        copy.setFileTime(written, QFileDevice::FileModificationTime);
    if (!copy.commit())
        return QStringLiteral("could not replace %1: %2").arg(fixedPath, copy.errorString());
    return {};
}

} // namespace quivel
