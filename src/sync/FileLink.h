#pragma once

#include "base/Failure.h"

#include <QString>

namespace quivel {

// A rename refused because another program has the file open without sharing its deletion: a playout
// system that holds DORVENTILA.MP3 while it plays, or a scanner or indexer that opened a file just written
// and lets it go a moment later. Windows only; POSIX has no share modes.
class FileHeld : public Failure {
public:
    using Failure::Failure;
};

// A second name, linkPath, for the file at existingPath: false where the file system has no hard links
// (FAT, exFAT, some network shares) or linkPath exists.
bool makeHardLink(const QString &existingPath, const QString &linkPath);

// Renames from over to in one step: a reader of to finds the old file or the new one, whole. On failure
// the old file at to is left as it was and a Failure says why: FileHeld when another program holds either
// file open. It tries once; waiting for a holder is the caller's to decide (retryWhileHeld).
void replaceByRename(const QString &from, const QString &to);

// True when another program holds the file open without sharing its deletion, as a playout system does
// on Windows: the file can be neither replaced nor deleted until it is released. Never true elsewhere.
bool fileInUse(const QString &path);

} // namespace quivel
