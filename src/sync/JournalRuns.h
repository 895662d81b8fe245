#pragma once

#include "record/RunJournal.h"
#include "sync/SyncRun.h"

namespace quivel {

// The journal hears of every run's end, with its record, and of a publication the minute's check made
// outside any run.
inline void journalRuns(SyncRun &run, RunJournal &journal)
{
    QObject::connect(&run, &SyncRun::runEnded, &journal, &RunJournal::recordRun);
    QObject::connect(&run, &SyncRun::fixedFilePublished, &journal, &RunJournal::notePublished);
}

} // namespace quivel
