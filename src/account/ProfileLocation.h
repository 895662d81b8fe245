#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace quivel {

// The places that decide where a program keeps its cfg.ini.
struct ProfilePlaces {
    QString programDir;        // folder of the running executable
    QStringList installedDirs; // folders the package and `cmake --install` put the executables in
    QString userConfigDir;     // the user's configuration folder for the program
    // Whether the user may write at a path: a folder (create files in it) or a file (rewrite it).
    std::function<bool(const QString &path)> isWritable;
};

// The places of the running process: its executable's folder, the install folders compiled in and
// QStandardPaths::AppConfigLocation.
ProfilePlaces processProfilePlaces();

// The cfg.ini to use. A portable copy (its folder writable by the user) keeps cfg.ini beside the
// executable, as does an existing cfg.ini there that the user may write. An installed copy (an install
// folder, even for root who may write it, or any folder the user cannot write) keeps it in the user's
// configuration folder, which is created when missing.
QString profileIniPath(const ProfilePlaces &places);

// Whether the user may create a file in the folder or rewrite the file; tried, not guessed from the
// permission bits, so that read-only mounts and access lists count.
bool userMayWrite(const QString &path);

} // namespace quivel
