/*
 * Builds a state file's path in the profile file's folder: "cfg.ini" gets name, "night.ini" gets
 * "night.<name>".
 */
#include "record/BesideProfile.h"

#include <QDir>
#include <QFileInfo>

namespace quivel {

QString fileBesideProfile(const QString &iniPath, const QString &name)
{
    const QFileInfo ini(iniPath);
    const bool plain = ini.fileName().compare(QLatin1String("cfg.ini"), Qt::CaseInsensitive) == 0;
    return ini.dir().filePath(plain ? name : ini.completeBaseName() + u'.' + name);
}

} // namespace quivel
