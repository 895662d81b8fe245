#pragma once

#include "record/RunRecord.h"

#include <QDate>
#include <QDateTime>
#include <QString>

// Runs as the journal records them, for the tests of what the tray and the history window make of them.
namespace testruns {

using quivel::FileOutcome;
using quivel::RunRecord;
using quivel::RunResult;
using quivel::RunTrigger;

inline const QDate today(2026, 12, 13);
inline const QDateTime morning(today, QTime(6, 0));

// A daily run of 40 s that saved `saved` files and failed `failed` for want of a connection.
inline RunRecord runAt(const QDateTime &start, RunResult result, int saved, int failed = 0,
                       const QString &failure = {})
{
    RunRecord run;
    run.start = start;
    run.end = start.addSecs(40);
    run.trigger = RunTrigger::Daily;
    run.result = result;
    run.failure = failure;
    for (int i = 0; i < saved; ++i)
        run.files.append({QStringLiteral("novo%1.mp3").arg(i), 2048 * 1024, FileOutcome::Saved, {}});
    for (int i = 0; i < failed; ++i)
        run.files.append({QStringLiteral("falho%1.mp3").arg(i), 100, FileOutcome::Failed,
                          QStringLiteral("Sem conexão com o servidor")});
    return run;
}

} // namespace testruns
