/*
 * Implements hard links, replacement by rename and the in-use check with plain POSIX calls.
 */
#include "sync/FileLink.h"

#include "base/Failure.h"

#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace quivel {

bool makeHardLink(const QString &existingPath, const QString &linkPath)
{
    // link() fails, giving false, when linkPath already exists or the file system has no hard
    // links.
    return ::link(QFile::encodeName(existingPath).constData(), QFile::encodeName(linkPath).constData()) == 0;
}

void replaceByRename(const QString &from, const QString &to)
{
    // POSIX rename replaces an existing target in one step. On failure errno's text goes into a
    // plain Failure, never FileHeld.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return;
    throw Failure(QCoreApplication::translate("SyncRun", "could not replace %1: %2")
                      .arg(to, QString::fromLocal8Bit(std::strerror(errno))));
}

// POSIX has no share modes: an open file never stops its replacement.
bool fileInUse(const QString &)
{
    return false;
}

} // namespace quivel
