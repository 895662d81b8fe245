#include "cli/Commands.h"
#include "cli/RunReport.h"

#include "account/U_Usuario.h"
#include "sync/SyncRun.h"

namespace quivel::cli {

namespace {
constexpr int SomeNotSaved = 4;
}

int runSync(const GlobalOptions &options, const QStringList &commandArguments)
{
    QStringList arguments = commandArguments;
    const auto retryDelays = takeRetryDelays(arguments);
    if (!arguments.isEmpty())
        throw UsageError{QStringLiteral("sync: unexpected argument \"%1\"").arg(arguments.first())};

    TUsuario &profile = openProfile(options);
    if (const std::optional<int> refused = signInSilently(profile))
        return *refused;

    ReportedRun reported(profile, retryDelays);
    SyncRun &run = reported.run;
    RunReport &report = reported.report;
    // A failed list request or a missing folder throws after the run's closing steps; main reports it.
    run.Sincronizar();
    return report.notSaved() == 0 ? Success : SomeNotSaved;
}

} // namespace quivel::cli
