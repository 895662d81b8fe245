#pragma once

#include "record/RunJournal.h"
#include "sync/SyncRun.h"

namespace quivel {

// The journal hears of every run's end, with its record, and of every publication, also one the minute's
// check made outside any run; the run learns from it which saved file still waits for DORVENTILA.MP3 to be
// released, though this process did not save it or has started since.
inline void journalRuns(SyncRun &run, RunJournal &journal)
{
    QObject::connect(&run, &SyncRun::runEnded, &journal, &RunJournal::recordRun);
    QObject::connect(&run, &SyncRun::fixedFilePublished, &journal, &RunJournal::notePublished);
    run.setWaitingLookup([&journal](const QString &folder) { return journal.awaitingRelease(folder); });
}

} // namespace quivel
