#include "account/ProfileLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace quivel {

namespace {

const QString iniName = QStringLiteral("cfg.ini");

bool isInstallFolder(const QString &folder, const QStringList &installFolders)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty())
        return false;
    for (const QString &installFolder : installFolders)
        if (!installFolder.isEmpty() && QFileInfo(installFolder).canonicalFilePath() == canonical)
            return true;
    return false;
}

} // namespace

bool userMayWrite(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        QTemporaryFile probe(QDir(path).filePath(QStringLiteral(".quivel-probe-XXXXXX")));
        return probe.open(); // removed again when the probe goes
    }
    // Opened for appending and closed at once: nothing in the file changes.
    QFile file(path);
    return info.isFile() && file.open(QIODevice::Append);
}

ProfilePlaces processProfilePlaces()
{
    QStringList installFolders;
#ifdef QUIVEL_INSTALL_BINDIRS
    installFolders = QStringLiteral(QUIVEL_INSTALL_BINDIRS).split(u';', Qt::SkipEmptyParts);
#endif
    return {QCoreApplication::applicationDirPath(), installFolders,
            QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation), userMayWrite};
}

QString profileIniPath(const ProfilePlaces &places)
{
    const QString besideProgram = QDir(places.programDir).filePath(iniName);
    // Even root, who may write there, keeps its profile out of the install folder.
    if (!isInstallFolder(places.programDir, places.installedDirs)) {
        if (places.isWritable(places.programDir))
            return besideProgram;
        // A profile an administrator made writable in a folder that is not keeps serving.
        if (QFileInfo::exists(besideProgram) && places.isWritable(besideProgram))
            return besideProgram;
    }
    // A folder that cannot be made shows up at the first save, which names the file. One made here is
    // its owner's alone, like the profile it holds.
    if (!QFileInfo::exists(places.userConfigDir) && QDir().mkpath(places.userConfigDir)) {
#ifdef Q_OS_UNIX
        QFile::setPermissions(places.userConfigDir,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
#endif
    }
    return QDir(places.userConfigDir).filePath(iniName);
}

} // namespace quivel
