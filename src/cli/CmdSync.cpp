#include "account/U_Usuario.h"
#include "cli/Commands.h"
#include "cli/RunReport.h"
#include "sync/SyncRun.h"

#include <QCoreApplication>

namespace quivel::cli {

int runSync(ProcessProfile &processProfile, const QStringList &commandArguments)
{
    QStringList arguments = commandArguments;
    const auto retryDelays = takeRetryDelays(arguments);
    const SignInRetry signInRetry = takeSignInRetry(arguments);
    if (!arguments.isEmpty())
        throw UsageError{
            QCoreApplication::translate("Cli", "sync: unexpected argument \"%1\"").arg(arguments.first())};

    TUsuario &profile = processProfile.open();
    ReportedRun reported(profile, retryDelays);
    if (const std::optional<int> refused =
            signInSilently(profile, signInRetry, reported.journal, RunTrigger::Companion))
        return *refused;

    SyncRun &run = reported.run;
    RunReport &report = reported.report;
    // A failed list request or a missing folder throws after the run's closing steps; main reports it. A
    // fixed file held by the player is news: the file it keeps off the air was saved.
    try {
        run.Sincronizar(RunTrigger::Companion);
    } catch (const PublishedFileInUse &inUse) {
        printErr(inUse.message() + u'\n');
    }
    const qsizetype listed = report.lastRun().files.size();
    const qsizetype notSaved = listed - report.lastRun().savedCount();
    if (notSaved == 0)
        return Success;
    // The per-file lines on stdout say which and why; the last line on stderr sums it up.
    printErr((listed == 1 ? QCoreApplication::translate("Cli", "The one listed file was not saved.")
                          : QCoreApplication::translate("Cli", "%n of %1 files were not saved.", nullptr,
                                                        int(notSaved))
                                .arg(listed)) +
             u'\n');
    return SomeNotSaved;
}

} // namespace quivel::cli
