/*
 * Judges a station's health from facts about its profile, folder, journal and schedule.
 * gatherFacts collects these and the present time into StationFacts. judgeStation turns them into
 * a health level, a text and a finding, checking conditions in a fixed order where the first that
 * holds decides. withAgeThresholds may then raise that level when no run that saved every file is
 * recent enough. The overload taking a journal path reads the journal once and forwards its
 * records.
 */
#include "record/RunState.h"

#include "base/BoundedText.h"
#include "base/ProductTexts.h"
#include "record/Journal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace quivel {

bool StationFacts::todayOnAir() const
{
    // The file's time is moved to local time before its day is compared with now's day.
    return onAir.present && onAir.modified.isValid() && onAir.modified.toLocalTime().date() == now.date();
}

bool StationFacts::pastDailyTime() const
{
    // With no daily time set, this is always false.
    return dailyTime && now.time() >= *dailyTime;
}

// At exactly the daily time the next run is tomorrow, since now < today fails. With a daily time
// of 06:00, now 05:59 gives today at 06:00, and now 06:00 gives tomorrow at 06:00. The result is
// invalid with no daily time.
QDateTime StationFacts::nextDailyRun() const
{
    if (!dailyTime)
        return {};
    const QDateTime today(now.date(), *dailyTime);
    return now < today ? today : QDateTime(now.date().addDays(1), *dailyTime);
}

bool StationFacts::scheduleStopped() const
{
    // Only a schedule that was reported and is no longer alive counts. No schedule at all is not
    // "stopped".
    return schedule && !schedule->aliveAt(now);
}

// The summary both the companion's status and the tray say: English here, Portuguese in the window.
StationState judgeStation(const StationFacts &facts)
{
    // Missing profile or account gives Unknown, which withAgeThresholds leaves alone. Folder
    // problems are judged before anything about audio.
    if (!facts.profileSaved)
        return {Health::Unknown, QCoreApplication::translate("Station", "No profile saved"),
                Finding::NoProfile};
    if (facts.account.isEmpty())
        return {Health::Unknown, QCoreApplication::translate("Station", "No account signed in"),
                Finding::NoAccount};
    if (facts.folder.isEmpty())
        return {Health::Critical, QCoreApplication::translate("Station", "The folder is not set"),
                Finding::NoFolder};
    if (!facts.folderExists)
        return {Health::Critical,
                QCoreApplication::translate("Station", "The folder no longer exists: %1")
                    .arg(QDir::toNativeSeparators(facts.folder)),
                Finding::FolderGone};
    // An unwritable folder counts only when the live schedule reports this same folder, compared
    // with native separators.
    if (facts.schedule && facts.schedule->aliveAt(facts.now) && !facts.schedule->folderWritable &&
        facts.schedule->folder == QDir::toNativeSeparators(facts.folder))
        return {Health::Critical,
                QCoreApplication::translate("Station", "%1 cannot write to the folder: %2")
                    .arg(facts.schedule->program, QDir::toNativeSeparators(facts.folder)),
                Finding::FolderUnwritable};
    const bool today = facts.todayOnAir();
    // An empty journal counts as Ok here, so no runs alone do not make the station Critical.
    const RunResult last = facts.lastRun ? facts.lastRun->result : RunResult::Ok;
    // Audio saved and waiting for the player to let go of the fixed file is not silence the station can
    // mend by fetching: it goes on air at the release.
    const bool waiting = !facts.awaitingRelease.isEmpty();
    // A file waiting for release, or today's audio on air, turns these failures into the Warnings
    // further down.
    if (!today && !waiting && last == RunResult::Failed)
        return {Health::Critical,
                QCoreApplication::translate(
                    "Station", "The last synchronisation failed and no audio of today is on air"),
                Finding::NothingTodayLastFailed};
    // Files that failed while nothing of today is on air leave the station silent, whatever the hour.
    if (!today && !waiting && last == RunResult::Partial)
        return {Health::Critical,
                QCoreApplication::translate(
                    "Station", "The last synchronisation had failed files and no audio of today is on air"),
                Finding::NothingTodayFilesFailed};
    if (!today && !waiting && facts.pastDailyTime())
        return {Health::Critical, noAudioOfTodayText(), Finding::NothingTodayPastTime};
    // Nothing will fetch the next day's audio, or try again what failed.
    if (facts.scheduleStopped())
        return {Health::Warning,
                QCoreApplication::translate("Station", "No schedule running since %1 (%2)")
                    .arg(facts.schedule->at.toLocalTime().toString(QStringLiteral("dd/MM HH:mm")),
                         facts.schedule->program),
                Finding::ScheduleStopped};
    // Checked after the stopped schedule, so a stopped schedule is the warning shown when both
    // hold.
    if (waiting)
        return {Health::Warning, awaitingReleaseText(facts.awaitingRelease), Finding::AwaitingRelease};
    if (last == RunResult::Failed)
        return {Health::Warning,
                today ? QCoreApplication::translate(
                            "Station", "Today's audio on air, but the last synchronisation failed")
                      : QCoreApplication::translate("Station", "The last synchronisation failed"),
                Finding::LastFailed};
    if (last == RunResult::Partial)
        return {Health::Warning,
                today ? QCoreApplication::translate(
                            "Station", "Today's audio on air, but the last synchronisation had failed files")
                      : QCoreApplication::translate("Station", "The last synchronisation had failed files"),
                Finding::FilesFailed};
    if (!facts.notArrivedToday.isEmpty()) {
        // The joined names are bounded so that a long list cannot stretch the text.
        const QString names = boundedLine(facts.notArrivedToday.join(QStringLiteral(", ")));
        return {Health::Warning,
                today
                    ? QCoreApplication::translate(
                          "Station", "Today's audio on air, but files of today did not arrive: %1")
                          .arg(names)
                    : QCoreApplication::translate("Station", "Files of today did not arrive: %1").arg(names),
                Finding::FilesNotArrived};
    }
    if (today)
        return {
            Health::Ok,
            facts.onAir.name.isEmpty()
                ? QCoreApplication::translate("Station", "Today's audio on air")
                : QCoreApplication::translate("Station", "Today's audio on air: %1").arg(facts.onAir.name),
            Finding::TodayOnAir};
    return {Health::Ok,
            facts.dailyTime ? QCoreApplication::translate("Station", "Waiting for the daily time (%1)")
                                  .arg(facts.dailyTime->toString(QStringLiteral("HH:mm")))
                            : QCoreApplication::translate("Station", "Waiting for the daily time"),
            Finding::WaitingForTheDailyTime};
}

// Age is the seconds from the last Ok run's end to now, never below zero. With no Ok run at all,
// any threshold that is set counts as passed. For example, with critical 6 h, warning 2 h and the
// last Ok 3 h 5 min ago, a station judged Ok becomes Warning with "3 h 05 min".
StationState withAgeThresholds(const StationState &state, const StationFacts &facts,
                               const AgeThresholds &thresholds)
{
    if (state.health == Health::Unknown)
        return state;
    const bool known = facts.lastOkRunEnd.isValid();
    const std::chrono::seconds age(known ? qMax<qint64>(0, facts.lastOkRunEnd.secsTo(facts.now)) : 0);
    const auto past = [&](const std::optional<std::chrono::seconds> &limit) {
        return limit && (!known || age > *limit);
    };
    const Health worse = past(thresholds.critical)  ? Health::Critical
                         : past(thresholds.warning) ? Health::Warning
                                                    : Health::Ok;
    // The judged state is kept when it is already as bad or worse, compared as the enum's integer
    // values. The finding is never changed.
    if (int(worse) <= int(state.health))
        return state;
    if (!known)
        return {worse, QCoreApplication::translate("Station", "No synchronisation has saved every file yet"),
                state.finding};
    const qint64 minutes = age.count() / 60;
    return {worse,
            QCoreApplication::translate("Station", "No synchronisation has saved every file for %1 h %2 min")
                .arg(minutes / 60)
                .arg(minutes % 60, 2, 10, QLatin1Char('0')),
            state.finding};
}

QString healthKey(Health health)
{
    switch (health) {
    case Health::Ok:
        return QStringLiteral("ok");
    case Health::Warning:
        return QStringLiteral("warning");
    case Health::Critical:
        return QStringLiteral("critical");
    case Health::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

QString healthWord(Health health)
{
    return healthKey(health).toUpper();
}

// Records are walked in order, so a file that failed and was then saved by a later run drops out,
// and one saved and later failed is listed again. Only records started on the day, in local time,
// count.
QStringList notArrivedOn(const QList<RunRecord> &records, const QDate &day)
{
    QStringList missing;
    for (const RunRecord &record : records) {
        if (record.start.toLocalTime().date() != day)
            continue;
        for (const FileRecord &file : record.files) {
            if (file.result == FileOutcome::Saved)
                missing.removeAll(file.name);
            else if (!missing.contains(file.name))
                missing.append(file.name);
        }
    }
    return missing;
}

StationFacts gatherFacts(bool profileSaved, const QString &account, const QString &folder,
                         std::optional<QTime> dailyTime, const QList<RunRecord> &records,
                         const QDateTime &now)
{
    StationFacts facts;
    facts.profileSaved = profileSaved;
    facts.account = account;
    facts.folder = folder;
    facts.folderExists = !folder.isEmpty() && QFileInfo(folder).isDir();
    facts.dailyTime = dailyTime;
    facts.now = now;
    // The last record may stand for several folded runs; its result is theirs.
    if (!records.isEmpty())
        facts.lastRun = records.last();
    facts.notArrivedToday = notArrivedOn(records, now.toLocalTime().date());
    // The latest end of any Ok run is kept, whatever the records' order.
    for (const RunRecord &record : records) {
        if (record.result == RunResult::Ok &&
            (!facts.lastOkRunEnd.isValid() || record.end > facts.lastOkRunEnd))
            facts.lastOkRunEnd = record.end;
        if (record.start.toLocalTime().date() == now.toLocalTime().date())
            facts.savedToday += record.savedCount();
    }
    // The journal names what was published; two saved files with the same bytes are then told apart.
    QString published;
    // The newest record naming a file on air decides; records with an empty onAir are passed over.
    for (auto it = records.crbegin(); it != records.crend() && published.isEmpty(); ++it)
        published = it->onAir;
    if (facts.folderExists) {
        facts.onAir = onAirIn(folder, published);
        // A file of another day is not published any more; the new day's purge takes it away.
        const QString waiting = awaitingRelease(records, folder);
        // A missing file's time is invalid and its date never matches today's, so a waiting name
        // whose file is gone gives nothing.
        const QDateTime saved = QFileInfo(QDir(folder).filePath(waiting)).lastModified();
        if (!waiting.isEmpty() && saved.toLocalTime().date() == now.toLocalTime().date())
            facts.awaitingRelease = waiting;
    }
    return facts;
}

// The journal's waiting name is returned only when waitsToGoOnAir agrees for this folder;
// otherwise the result is empty.
QString awaitingRelease(const QList<RunRecord> &records, const QString &folder)
{
    const QString name = recordedAsAwaitingRelease(records, folder);
    return waitsToGoOnAir(folder, name) ? name : QString();
}

StationFacts gatherFacts(bool profileSaved, const QString &account, const QString &folder,
                         std::optional<QTime> dailyTime, const QString &journalPath, const QDateTime &now)
{
    return gatherFacts(profileSaved, account, folder, dailyTime, Journal(journalPath).read(), now);
}

} // namespace quivel
