/*
 * Runs the status command, which reports a station's health in a monitoring plugin's form. Options
 * are removed from a copy of the arguments; any UsageError is printed as UNKNOWN on stdout. The
 * command collects StationFacts either from the profile, or from the journal and the schedule beat
 * when cfg.ini cannot be read. It then judges those facts, applies the age thresholds and prints
 * text or one compact JSON line. The exit code is the resulting health value.
 */
#include "account/U_Usuario.h"
#include "base/ProductTexts.h"
#include "cli/Commands.h"
#include "cli/RunReport.h"
#include "record/Journal.h"
#include "record/RunState.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace quivel::cli {

namespace {

// The hidden --now ISO-TIME option, for tests only: the state as it would be at that time.
QDateTime takeNow(QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--now"));
    if (at < 0)
        return QDateTime::currentDateTime();
    // value() gives an empty string when "--now" is the last argument; that fails to parse and
    // throws.
    const QDateTime now = QDateTime::fromString(arguments.value(at + 1), Qt::ISODate);
    if (!now.isValid())
        throw UsageError{QStringLiteral("--now needs an ISO 8601 time")};
    // Only the first "--now" and its value are removed, so a repeated one is left over and refused
    // as an unexpected argument.
    arguments.remove(at, 2);
    return now.toLocalTime();
}

// -w SECONDS and -c SECONDS, the plugin convention, on the age of the last good run.
std::optional<std::chrono::seconds> takeThreshold(QStringList &arguments, const QString &option)
{
    const qsizetype at = arguments.indexOf(option);
    if (at < 0)
        return std::nullopt;
    bool ok = false;
    // "10s", an empty value or a missing value fails toLongLong; 0 and negatives are refused as
    // well. For example, "-w 3600" gives 3600 seconds.
    const qint64 seconds = arguments.value(at + 1).toLongLong(&ok);
    if (!ok || seconds <= 0)
        throw UsageError{
            QCoreApplication::translate("Cli", "%1 needs a positive number of seconds").arg(option)};
    arguments.remove(at, 2);
    return std::chrono::seconds(seconds);
}

QString when(const QDateTime &moment)
{
    // An invalid moment gives an empty text, not Qt's rendering of an invalid date.
    return moment.isValid() ? moment.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")) : QString();
}

QString lastRunLine(const RunRecord &run)
{
    QString line =
        QStringLiteral("%1 (%2): %3").arg(when(run.start), triggerText(run.trigger), resultText(run.result));
    if (run.repeats > 1)
        line += QCoreApplication::translate("Cli", ", %n times, the last ending at %1", nullptr, run.repeats)
                    .arg(when(run.end));
    // For 5 listed files with 3 saved, the line ends in ", 3 saved, 2 not saved".
    const int notSaved = int(run.files.size()) - run.savedCount();
    line += QCoreApplication::translate("Cli", ", %1 saved").arg(run.savedCount());
    if (notSaved > 0)
        line += QCoreApplication::translate("Cli", ", %1 not saved").arg(notSaved);
    return line;
}

// The plugin's performance data, after "|" on the first line: 'label'=value[unit];warn;crit;min, U when
// not known.
QString performanceData(const StationFacts &facts, const AgeThresholds &thresholds)
{
    const auto limit = [](const std::optional<std::chrono::seconds> &seconds) {
        // A threshold that was not given leaves its slot empty, so with only -w 3600 the first
        // field reads "90s;3600;;0".
        return seconds ? QString::number(seconds->count()) : QString();
    };
    const auto age = [&facts](const QDateTime &moment) {
        // The age is clamped at 0, so a moment later than now, for example with --now set in the
        // past, never shows as negative.
        return moment.isValid() ? QString::number(qMax<qint64>(0, moment.secsTo(facts.now))) + u's'
                                : QStringLiteral("U");
    };
    // The first arg() call fills %1 to %4 and the two that follow fill %5 and %6.
    return QStringLiteral("'last_ok_age'=%1;%2;%3;0 'onair_age'=%4;;;0 'files_saved_today'=%5;;;0 "
                          "'files_missing_today'=%6;;;0")
        .arg(age(facts.lastOkRunEnd), limit(thresholds.warning), limit(thresholds.critical),
             age(facts.onAir.present ? facts.onAir.modified : QDateTime()))
        .arg(facts.savedToday)
        .arg(facts.notArrivedToday.size());
}

QString scheduleLine(const ScheduleBeat &beat, const QDateTime &now)
{
    if (beat.aliveAt(now))
        return (beat.folderWritable
                    ? QCoreApplication::translate("Cli",
                                                  "Schedule: %1 (process %2) running, last looked at %3")
                    : QCoreApplication::translate(
                          "Cli", "Schedule: %1 (process %2) running, last looked at %3; it cannot write "
                                 "to the folder"))
            .arg(beat.program)
            .arg(beat.pid)
            .arg(when(beat.at));
    // A beat that is no longer alive reads as a clean end when stopped is set, and otherwise as a
    // schedule that stopped updating its beat.
    return (beat.stopped ? QCoreApplication::translate("Cli", "Schedule: not running; %1 ended at %2")
                         : QCoreApplication::translate(
                               "Cli", "Schedule: not running; %1 last looked at %2 and has not since"))
        .arg(beat.program, when(beat.at));
}

// When the next try is: the sooner of a retry the schedule set and, while nothing of today is on air,
// its next check (each one fetches until there is); the daily time otherwise.
QString nextLine(const StationFacts &facts)
{
    // Only a live schedule's times count. For a stale beat, the next daily run is shown instead.
    if (facts.schedule && facts.schedule->aliveAt(facts.now)) {
        const QDateTime retry = facts.schedule->nextTry;
        // Once audio of today is on air, the periodic check no longer fetches, so only a retry can
        // be next.
        const QDateTime check = facts.todayOnAir() ? QDateTime() : facts.schedule->nextCheck;
        // With a retry at 10:05 and a check at 10:01, the check is shown; with no retry, any valid
        // check wins.
        if (check.isValid() && (!retry.isValid() || check < retry))
            return QCoreApplication::translate(
                       "Cli", "Next try: %1 (every check fetches until audio of today is on air)")
                .arg(when(check));
        if (retry.isValid())
            return QCoreApplication::translate("Cli", "Next try: %1 (the files that failed, again)")
                .arg(when(retry));
    }
    if (facts.profileSaved && facts.dailyTime)
        return QCoreApplication::translate("Cli", "Next synchronisation: %1").arg(when(facts.nextDailyRun()));
    // With no live schedule and no known daily time, text() leaves the line out.
    return QString();
}

QString text(const StationFacts &facts, const StationState &state, const AgeThresholds &thresholds)
{
    // "|" starts the performance data: a file name holding one must not cut the summary short.
    QString summary = state.summary;
    summary.replace(u'|', u'/');
    QStringList lines{healthWord(state.health) + QStringLiteral(" - ") + summary + QStringLiteral(" | ") +
                      performanceData(facts, thresholds)};
    // The account line is left out when the account name is empty.
    if (!facts.account.isEmpty())
        lines << QCoreApplication::translate("Cli", "Account: %1").arg(facts.account);
    // Folder and daily time are shown only for a saved profile.
    if (facts.profileSaved) {
        lines << QCoreApplication::translate("Cli", "Folder: %1").arg(QDir::toNativeSeparators(facts.folder));
        lines << QCoreApplication::translate("Cli", "Daily time: %1")
                     .arg(facts.dailyTime ? facts.dailyTime->toString(QStringLiteral("HH:mm"))
                                          : QCoreApplication::translate("Cli", "not known"));
    }
    if (facts.lastRun) {
        lines << QCoreApplication::translate("Cli", "Last synchronisation: %1")
                     .arg(lastRunLine(*facts.lastRun));
        // Which files and why, not only how many: what IT acts on without opening the journal.
        for (const FileRecord &file : facts.lastRun->files) {
            // Every file of the last run that is not Saved is named. Its reason is joined onto one
            // line so that each file keeps a single line.
            if (file.result != FileOutcome::Saved)
                lines << QCoreApplication::translate("Cli", "Not saved: %1 (%2)")
                             .arg(file.name,
                                  reasonText(file.reason).split(u'\n', Qt::SkipEmptyParts).join(u' '));
        }
        if (!facts.lastRun->failure.isEmpty())
            lines << QCoreApplication::translate("Cli", "Failure: %1")
                         .arg(reasonText(facts.lastRun->failure).split(u'\n', Qt::SkipEmptyParts).join(u' '));
    } else if (facts.profileSaved) {
        // A saved profile without any recorded run says so, instead of printing nothing.
        lines << QCoreApplication::translate("Cli", "Last synchronisation: none recorded");
    }
    // With nothing on air, the empty-folder line is shown only if the folder exists.
    if (facts.onAir.present)
        lines << onAirText(facts.onAir.name, when(facts.onAir.modified));
    else if (facts.folderExists)
        lines << nothingOnAirText();
    if (!facts.awaitingRelease.isEmpty())
        lines << awaitingReleaseText(facts.awaitingRelease);
    if (facts.schedule)
        lines << scheduleLine(*facts.schedule, facts.now);
    if (const QString next = nextLine(facts); !next.isEmpty())
        lines << next;
    return lines.join(u'\n') + u'\n';
}

QJsonObject json(const StationFacts &facts, const StationState &state)
{
    QJsonObject object{{QStringLiteral("state"), healthKey(state.health)},
                       {QStringLiteral("summary"), state.summary},
                       {QStringLiteral("account"), facts.account},
                       {QStringLiteral("folder"), QDir::toNativeSeparators(facts.folder)},
                       {QStringLiteral("folderExists"), facts.folderExists},
                       {QStringLiteral("todayOnAir"), facts.todayOnAir()}};
    // Absent values are written as JSON null rather than being left out, so the set of keys stays
    // the same.
    object.insert(QStringLiteral("dailyTime"),
                  facts.dailyTime ? QJsonValue(facts.dailyTime->toString(QStringLiteral("HH:mm")))
                                  : QJsonValue());
    // The last run is the journal's own JSON line parsed back into an object.
    object.insert(QStringLiteral("lastRun"),
                  facts.lastRun ? QJsonValue(QJsonDocument::fromJson(facts.lastRun->toJsonLine()).object())
                                : QJsonValue());
    object.insert(QStringLiteral("onAir"),
                  facts.onAir.present ? QJsonValue(QJsonObject{
                                            {QStringLiteral("file"), facts.onAir.name},
                                            {QStringLiteral("since"), isoWithOffset(facts.onAir.modified)}})
                                      : QJsonValue());
    object.insert(QStringLiteral("awaitingRelease"),
                  facts.awaitingRelease.isEmpty() ? QJsonValue() : QJsonValue(facts.awaitingRelease));
    object.insert(QStringLiteral("nextRun"), facts.profileSaved && facts.dailyTime
                                                 ? QJsonValue(isoWithOffset(facts.nextDailyRun()))
                                                 : QJsonValue());
    if (facts.schedule) {
        // The beat's own JSON is extended with whether it is alive at this run's now.
        QJsonObject schedule = QJsonDocument::fromJson(facts.schedule->toJson()).object();
        schedule.insert(QStringLiteral("running"), facts.schedule->aliveAt(facts.now));
        object.insert(QStringLiteral("schedule"), schedule);
    } else {
        object.insert(QStringLiteral("schedule"), QJsonValue());
    }
    return object;
}

} // namespace

int runStatus(ProcessProfile &processProfile, const QStringList &commandArguments)
{
    QStringList arguments = commandArguments;
    // "--json" is accepted anywhere and any number of times.
    const bool asJson = arguments.removeAll(QStringLiteral("--json")) > 0;
    QDateTime now;
    AgeThresholds thresholds;
    // Option errors are caught here, but errors raised after the profile is opened are not.
    try {
        now = takeNow(arguments);
        thresholds.warning = takeThreshold(arguments, QStringLiteral("-w"));
        thresholds.critical = takeThreshold(arguments, QStringLiteral("-c"));
        if (!arguments.isEmpty())
            throw UsageError{QCoreApplication::translate("Cli", "status: unexpected argument \"%1\"")
                                 .arg(arguments.first())};
    } catch (const UsageError &error) {
        // A monitoring tool reads a wrong command line as the plugin's unknown state.
        printOut(QStringLiteral("UNKNOWN - %1\n").arg(error.reason));
        // The usage message goes to stdout, the stream the monitoring tool reads, next to the
        // Unknown exit code.
        return int(Health::Unknown);
    }

    TUsuario &profile = processProfile.open(ProfileUse::Reading);
    const bool saved = profile.carregarPerfil();
    const QString journalPath = Journal::pathBeside(profile.enderecoIni());
    StationFacts facts;
    // This branch covers a profile that loads while its file cannot be opened for reading.
    if (saved && !QFile(profile.enderecoIni()).open(QIODevice::ReadOnly)) {
        // cfg.ini holds the password and is its owner's alone; a monitoring user judges the day from the
        // journal, which records each run's folder, and from the running schedule's beat, which names the
        // folder it works on now. Only the daily time is then unknown.
        const QList<RunRecord> records = Journal(journalPath).read();
        const std::optional<ScheduleBeat> beat =
            ScheduleBeat::read(ScheduleBeat::pathBeside(profile.enderecoIni()));
        // The folder comes from a live beat first, then from the last recorded run. With neither,
        // the check stops at UNKNOWN.
        const QString folder = beat && beat->aliveAt(now) ? QDir::fromNativeSeparators(beat->folder)
                               : !records.isEmpty()       ? records.last().folder
                                                          : QString();
        if (folder.isEmpty()) {
            printOut(
                QCoreApplication::translate(
                    "Cli", "UNKNOWN - %1 cannot be read by this user, and no synchronisation is recorded\n")
                    .arg(QDir::toNativeSeparators(profile.enderecoIni())));
            return int(Health::Unknown);
        }
        // No daily time is passed, so nextLine and the JSON nextRun fall back to the schedule's
        // times or to nothing.
        facts = gatherFacts(true, QCoreApplication::translate("Cli", "(cfg.ini not readable by this user)"),
                            folder, std::nullopt, journalPath, now);
    } else {
        const std::optional<QTime> dailyTime =
            saved ? companionFormat().parseTime(profile.Hora()) : std::optional<QTime>();
        facts = gatherFacts(saved, profile.Email(), profile.Pasta(), dailyTime, journalPath, now);
    }
    // The beat is read again in both branches and replaces whatever gatherFacts put into schedule.
    facts.schedule = ScheduleBeat::read(ScheduleBeat::pathBeside(profile.enderecoIni()));
    // The thresholds are applied after judgeStation, on the state it returns.
    const StationState state = withAgeThresholds(judgeStation(facts), facts, thresholds);
    if (asJson)
        printOut(QString::fromUtf8(QJsonDocument(json(facts, state)).toJson(QJsonDocument::Compact)) + u'\n');
    else
        printOut(text(facts, state, thresholds));
    // The health value doubles as the plugin's exit code.
    return int(state.health);
}

} // namespace quivel::cli
