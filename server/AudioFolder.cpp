/*
 * Lists and resolves MP3 files in the folder of published audio. newerThan filters the folder's
 * entries and orders them by modification time, and fileFor turns a requested name into a path.
 * Both share two checks: the name must end in .mp3, and the file, once links are resolved, must
 * lie directly in the folder.
 */
#include "server/AudioFolder.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace quivel::server {

static bool isMp3(const QString &name)
{
    return name.endsWith(QStringLiteral(".mp3"), Qt::CaseInsensitive);
}

// A link inside the folder must not lead out of it.
static bool staysInside(const QFileInfo &file, const QString &folder)
{
    // Compares canonical paths, so a link pointing elsewhere, a file in a subfolder or a missing
    // target fails.
    return file.isFile() &&
           QFileInfo(file.canonicalFilePath()).absolutePath() == QDir(folder).canonicalPath();
}

QStringList AudioFolder::newerThan(const std::optional<QDateTime> &since) const
{
    QFileInfoList files = QDir(m_path).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    files.erase(std::remove_if(files.begin(), files.end(),
                               [&](const QFileInfo &file) {
                                   // A file whose modification time equals since is left out; only
                                   // strictly later files are listed.
                                   return !isMp3(file.fileName()) || !staysInside(file, m_path) ||
                                          (since && file.lastModified() <= *since);
                               }),
                files.end());
    std::sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const QDateTime ta = a.lastModified(), tb = b.lastModified();
        // Equal times fall back to the name, so the order does not depend on the directory's
        // listing order.
        return ta != tb ? ta < tb : a.fileName() < b.fileName();
    });
    QStringList names;
    for (const QFileInfo &file : files)
        names.append(file.fileName());
    return names;
}

bool AudioFolder::isPlainName(const QString &name)
{
    // Any "..", even inside a name such as "a..mp3", is refused.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.contains(QStringLiteral("..")))
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x20 || c == u'\x7f'; });
}

QString AudioFolder::fileFor(const QString &name) const
{
    if (!isPlainName(name) || !isMp3(name))
        return {};
    const QFileInfo file(QDir(m_path).filePath(name));
    if (!staysInside(file, m_path))
        return {};
    return file.filePath();
}

} // namespace quivel::server
