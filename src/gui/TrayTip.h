#pragma once

#include "sync/RunState.h"

#include <QString>

namespace quivel::ui {

// A run in progress as the tip shows it.
struct RunProgress {
    bool running = false;
    QString file; // empty until the first download starts
    qint64 received = 0;
    qint64 total = -1; // -1: the server announced no length
};

// The tray icon's tip: "QUIVEL PR", then one line of state: the run in progress, the last run's failure,
// no audio of today on air after the daily time, or the last run and how many files it brought. Kept
// within the 127 characters a Windows tip can hold.
QString trayTipText(const StationFacts &facts, const RunProgress &progress);

// The icon's warning mark: the same rules as the status command's, a warning or worse.
bool trayWarning(const StationFacts &facts);

// "hoje às 06:00", "ontem às 06:00", "em 11/12 às 06:00".
QString relativeTime(const QDateTime &moment, const QDateTime &now);

} // namespace quivel::ui
