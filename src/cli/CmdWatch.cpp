#include "account/U_Usuario.h"
#include "base/QuitRequest.h"
#include "cli/Commands.h"
#include "cli/RunReport.h"
#include "console/StopRequest.h"
#include "schedule/Schedule.h"
#include "schedule/ScheduleBeatWriter.h"
#include "sync/SyncRun.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QTimer>
#include <optional>

namespace quivel::cli {

namespace {

// The hidden interval options, for tests only: --first-check-ms N, --check-ms N.
std::chrono::milliseconds takeInterval(QStringList &arguments, const QString &option,
                                       std::chrono::milliseconds fallback)
{
    const qsizetype at = arguments.indexOf(option);
    if (at < 0)
        return fallback;
    bool ok = false;
    const int ms = at + 1 < arguments.size() ? arguments[at + 1].toInt(&ok) : 0;
    if (!ok || ms <= 0)
        throw UsageError{
            QCoreApplication::translate("Cli", "%1 needs a positive number of milliseconds").arg(option)};
    arguments.remove(at, 2);
    return std::chrono::milliseconds(ms);
}

// When the schedule looks next: the soonest of its running timers.
QString nextCheck(const Schedule &schedule)
{
    std::optional<std::chrono::milliseconds> soonest;
    for (const QTimer *timer :
         {&schedule.primeiraVezTimer(), &schedule.buscarAudiosTimer(), &schedule.retryTimer()}) {
        if (!timer->isActive())
            continue;
        const std::chrono::milliseconds left = timer->remainingTimeAsDuration();
        if (!soonest || left < *soonest)
            soonest = left;
    }
    if (!soonest)
        return QString();
    return QDateTime::currentDateTime().addMSecs(soonest->count()).toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

int runWatch(ProcessProfile &processProfile, const QStringList &commandArguments)
{
    QStringList arguments = commandArguments;
    const auto retryDelays = takeRetryDelays(arguments);
    const SignInRetry signInRetry = takeSignInRetry(arguments);
    const auto firstCheck =
        takeInterval(arguments, QStringLiteral("--first-check-ms"), std::chrono::seconds(10));
    const auto check = takeInterval(arguments, QStringLiteral("--check-ms"), std::chrono::seconds(60));
    if (!arguments.isEmpty())
        throw UsageError{
            QCoreApplication::translate("Cli", "watch: unexpected argument \"%1\"").arg(arguments.first())};

    TUsuario &profile = processProfile.open();
    ReportedRun reported(profile, retryDelays);
    if (const std::optional<int> refused =
            signInSilently(profile, signInRetry, reported.journal, RunTrigger::Startup))
        return *refused;
    // The desktop asks for a folder until one exists; without a desktop there is no one to ask.
    if (profile.Pasta().isEmpty() || !QDir(profile.Pasta()).exists())
        throw FolderMissing();

    SyncRun &run = reported.run;
    RunReport &report = reported.report;
    report.setAnnounceRuns(true);

    Schedule schedule(profile, run);
    schedule.setFormatSettings(companionFormat());
    schedule.setIntervals(firstCheck, check);
    // Monitoring reads from it that a schedule runs, and when it tries next.
    ScheduleBeatWriter beat(schedule, profile, ScheduleBeat::pathBeside(profile.enderecoIni()),
                            QStringLiteral("quivel-sync"));
    QObject::connect(&schedule, &Schedule::purged, [&](const PurgeRecord &purge) {
        reported.journal.notePurge(purge);
        report.say(QCoreApplication::translate("Cli", "purged the audio of %1 (files removed: %n)", nullptr,
                                               purge.files)
                       .arg(purge.day.toString(Qt::ISODate)) +
                   u'\n');
    });

    // A signal during a run lets the run finish: the quit is requested once it has returned, so its
    // transfer is not cut short.
    QuitRequest &quit = QuitRequest::instance();
    bool stopping = false;
    // SIGINT and SIGTERM, or Ctrl+C, Ctrl+Break and closing the console on Windows. A second request
    // ends the process at once.
    onStopRequest([&] {
        stopping = true;
        if (!run.isRunning()) {
            quit.request();
            return;
        }
        report.say(QCoreApplication::translate("Cli", "stopping after the synchronisation in progress") +
                   u'\n');
    });
    QObject::connect(&run, &SyncRun::runningChanged, [&](bool running) {
        if (!running && stopping)
            quit.request();
    });

    // After the schedule has decided on its next try (it hears of the run's end first).
    const auto sayNextCheck = [&] {
        if (const QString at = nextCheck(schedule); !at.isEmpty() && !stopping)
            report.say(QCoreApplication::translate("Cli", "next check at %1").arg(at) + u'\n');
    };
    QObject::connect(&run, &SyncRun::runEnded, sayNextCheck);

    const QString hora = profile.Hora().isEmpty()
                             ? QCoreApplication::translate("Cli", "none (the first check synchronises)")
                             : profile.Hora();
    report.say(QCoreApplication::translate("Cli", "watching %1; daily time: %2")
                   .arg(QDir::toNativeSeparators(profile.Pasta()), hora) +
               u'\n');
    // After the line that says what is watched, so a purge at the start is read as part of it.
    schedule.limpezaInicial();
    schedule.start();
    sayNextCheck();
    runEventLoopUntilQuit();
    return Success;
}

} // namespace quivel::cli
