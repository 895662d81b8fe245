#pragma once

#include <QDateTime>
#include <QString>

namespace quivel {

// What the playout system finds in the folder: DORVENTILA.MP3, and which saved file it is a copy of.
struct OnAir {
    bool present = false;
    QString name;       // the saved file it was published from; empty when none is left in the folder
    QDateTime modified; // the fixed file's last-write time (the saved file's, kept by the publication)
};

// A publication keeps the saved file's size and last-write time (a hard link or a copy): the saved file
// is the one with both; several such are told apart by their bytes. published, when given, is the name
// the publication itself named (a run's, or the journal's last): it is the one while it still has both,
// which tells apart two saved files with the same bytes.
OnAir onAirIn(const QString &folder, const QString &published = {});

// The saved file name of folder is still to go on air: it is there, and DORVENTILA.MP3 is missing or
// older. Once published, the fixed file has its last-write time; a newer file published since has a later
// one.
bool waitsToGoOnAir(const QString &folder, const QString &name);

} // namespace quivel
