#pragma once

#include <QDate>
#include <QString>

namespace quivel {

// Deletes the folder's "*.mp3" files, in any letter case: files and links only (a link goes, never what
// it points to), never a folder, never anything outside. A deletion that fails is skipped. Nothing
// happens for an empty or missing folder. How many were deleted.
int purgeAudioFiles(const QString &folder);

// The same, but only the audio of days other than today: a file last written today stays, and so does
// DORVENTILA.MP3, whatever its date. For the purge that waited until today's first file was on air.
int purgeAudioFilesOfOtherDays(const QString &folder, const QDate &today);

// Where the published file stands on a given day.
enum class PublishedState { Missing, Today, OtherDay };

// A file that vanishes while it is looked at, or whose time cannot be read, counts as missing.
PublishedState publishedState(const QString &folder, const QDate &today);

} // namespace quivel
