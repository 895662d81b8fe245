#pragma once

#include "record/RunState.h"

#include <QString>

namespace quivel::ui {

// A run in progress as the tip shows it.
struct RunProgress {
    bool running = false;
    QString file; // empty until the first download starts
    qint64 received = 0;
    qint64 total = -1; // -1: the server announced no length
};

// What the tray icon shows.
struct TrayState {
    // "QUIVEL PR", then one line: the run in progress, or what the judgement found, in the tip's words
    // (the last run's failure with its time, the last run and how many files it brought). Kept within the
    // 127 characters a Windows tip can hold.
    QString tip;
    // A warning or worse, as the status command judges; not shown while a run is going on.
    bool warning = false;
};

// The tip and the mark from one judgement of the station (judgeStation): they cannot disagree.
TrayState trayState(const StationFacts &facts, const RunProgress &progress);

// "hoje às 06:00", "ontem às 06:00", "em 11/12 às 06:00".
QString relativeTime(const QDateTime &moment, const QDateTime &now);

} // namespace quivel::ui
