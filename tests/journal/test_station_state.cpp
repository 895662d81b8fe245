/*
 * Tests how quivel judges a station's health. judgeStation turns a StationFacts snapshot into a
 * StationState holding a health, a summary and sometimes a finding. withAgeThresholds can then
 * worsen that judgement according to how long ago the last good run ended. notArrivedOn,
 * awaitingRelease and gatherFacts derive facts from run records and from the folder itself. Every
 * scenario is built on one fixed day, so no result depends on the real clock.
 */
#include "TestFiles.h"
#include "record/RunState.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using quivel::Health;
using quivel::RunResult;
using quivel::StationFacts;

// The health enum must be a registered metatype before QTest can use it as a data column and
// QFETCH can read it back.
Q_DECLARE_METATYPE(quivel::Health)

namespace {

// The fixed day every scenario measures "today" and "yesterday" against.
const QDate today(2026, 12, 13);

// Whether a file is on air and, if so, whether its modification time falls on the fixed day or on
// the day before.
enum class OnAirKind { None, Today, Yesterday };
// Result of the last recorded run, where None means no run is recorded at all.
enum class Last { None, Ok, Partial, Failed };

} // namespace

// These declarations must sit at global scope, outside the anonymous namespace that holds the
// enums.
Q_DECLARE_METATYPE(OnAirKind)
Q_DECLARE_METATYPE(Last)

class TestStationState : public QObject {
    Q_OBJECT
private slots:
    // Each slot ending in _data fills the rows for the slot of the same name, which QTest runs
    // once per row.
    void rules_data();
    void rules();
    void nextDailyRun();
    void notArrivedOn_data();
    void notArrivedOn();
    void filesOfTodayNotArrivedAreAWarning();
    void ageThresholds_data();
    void ageThresholds();
    void scheduleRules_data();
    void scheduleRules();
    void scheduleBeatReadsBackAsWritten();
    void awaitingReleaseIsAWarning_data();
    void awaitingReleaseIsAWarning();
    void awaitingReleaseAsTheFolderSays_data();
    void awaitingReleaseAsTheFolderSays();
};

// Each row gives the station inputs, the expected health, the exit code that health stands for,
// and a prefix of the expected summary.
void TestStationState::rules_data()
{
    QTest::addColumn<bool>("profileSaved");
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("folderExists");
    QTest::addColumn<QTime>("now");
    QTest::addColumn<Last>("last");
    QTest::addColumn<OnAirKind>("onAir");
    QTest::addColumn<Health>("health");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("summary");

    // These two times fall on either side of the 06:00 daily time that rules() sets.
    const QTime before(5, 30);
    const QTime after(6, 30);
    const QString acc = QStringLiteral("radio@example.com");
    // clang-format off
    QTest::newRow("no profile") << false << QString() << false << after << Last::None << OnAirKind::None << Health::Unknown << 3 << "No profile saved";
    QTest::newRow("never signed in") << true << QString() << true << after << Last::None << OnAirKind::None << Health::Unknown << 3 << "No account signed in";
    // A missing folder is critical even when today's audio is on air and the last run went well.
    // Only a prefix is compared because more text follows it.
    QTest::newRow("folder missing") << true << acc << false << before << Last::Ok << OnAirKind::Today << Health::Critical << 2 << "The folder no longer exists: ";
    QTest::newRow("ok, today's audio on air") << true << acc << true << after << Last::Ok << OnAirKind::Today << Health::Ok << 0 << "Today's audio on air: manha.mp3";
    // Before the daily time, yesterday's file on air is still Ok; the summary names the daily time
    // as 06:00.
    QTest::newRow("ok, before the daily time") << true << acc << true << before << Last::Ok << OnAirKind::Yesterday << Health::Ok << 0 << "Waiting for the daily time (06:00)";
    QTest::newRow("ok, before the daily time, never ran") << true << acc << true << before << Last::None << OnAirKind::None << Health::Ok << 0 << "Waiting for the daily time";
    QTest::newRow("after the daily time, yesterday's on air") << true << acc << true << after << Last::Ok << OnAirKind::Yesterday << Health::Critical << 2 << "No audio of today on air";
    QTest::newRow("after the daily time, nothing on air") << true << acc << true << after << Last::None << OnAirKind::None << Health::Critical << 2 << "No audio of today on air";
    // Before the daily time a failed run, with nothing of today on air, is critical and says so in
    // both clauses. After the time, as the next row shows, the expected prefix is only the
    // failure.
    QTest::newRow("failed, nothing of today, before the time") << true << acc << true << before << Last::Failed << OnAirKind::Yesterday << Health::Critical << 2 << "The last synchronisation failed and no audio of today is on air";
    QTest::newRow("failed, nothing of today, after the time") << true << acc << true << after << Last::Failed << OnAirKind::None << Health::Critical << 2 << "The last synchronisation failed";
    // Today's file on air softens a failed or partial run to a warning; without it, as the rows
    // below show, both are critical.
    QTest::newRow("failed, today's on air") << true << acc << true << after << Last::Failed << OnAirKind::Today << Health::Warning << 1 << "Today's audio on air, but the last synchronisation failed";
    QTest::newRow("some files failed, today's on air") << true << acc << true << after << Last::Partial << OnAirKind::Today << Health::Warning << 1 << "Today's audio on air, but the last synchronisation had failed files";
    QTest::newRow("some files failed, before the time, nothing on air") << true << acc << true << before << Last::Partial << OnAirKind::None << Health::Critical << 2 << "The last synchronisation had failed files and no audio of today is on air";
    QTest::newRow("some files failed, after the time, nothing of today") << true << acc << true << after << Last::Partial << OnAirKind::Yesterday << Health::Critical << 2 << "The last synchronisation had failed files and no audio of today is on air";
    // clang-format on
}

void TestStationState::rules()
{
    QFETCH(bool, profileSaved);
    QFETCH(QString, account);
    QFETCH(bool, folderExists);
    QFETCH(QTime, now);
    QFETCH(Last, last);
    QFETCH(OnAirKind, onAir);
    QFETCH(Health, health);
    QFETCH(int, exitCode);
    QFETCH(QString, summary);

    StationFacts facts;
    facts.profileSaved = profileSaved;
    facts.account = account;
    // The folder is named only when a profile is saved, matching the "no profile" row.
    facts.folder = profileSaved ? QStringLiteral("pasta") : QString();
    facts.folderExists = folderExists;
    facts.dailyTime = QTime(6, 0);
    facts.now = QDateTime(today, now);
    if (last != Last::None) {
        quivel::RunRecord run;
        // Every recorded run lies at 06:00 on the day before, so only its result varies between
        // rows.
        run.start = run.end = QDateTime(today.addDays(-1), QTime(6, 0));
        run.result = last == Last::Ok        ? RunResult::Ok
                     : last == Last::Partial ? RunResult::Partial
                                             : RunResult::Failed;
        facts.lastRun = run;
    }
    if (onAir != OnAirKind::None) {
        facts.onAir.present = true;
        facts.onAir.name = QStringLiteral("manha.mp3");
        // 05:59 is earlier than the 06:00 daily time, yet the Today rows expect "Today's audio on
        // air". So a file counts as today's by its calendar day, not by whether it came after the
        // daily time.
        facts.onAir.modified = QDateTime(onAir == OnAirKind::Today ? today : today.addDays(-1), QTime(5, 59));
    }

    const quivel::StationState state = quivel::judgeStation(facts);
    QCOMPARE(state.health, health);
    QCOMPARE(int(state.health), exitCode);
    // A prefix match; on failure QVERIFY2 prints the actual summary.
    QVERIFY2(state.summary.startsWith(summary), qPrintable(state.summary));
    // For every judged health, healthWord is healthKey in upper case.
    QCOMPARE(quivel::healthWord(state.health), quivel::healthKey(state.health).toUpper());
}

void TestStationState::nextDailyRun()
{
    StationFacts facts;
    facts.dailyTime = QTime(6, 0);
    facts.now = QDateTime(today, QTime(5, 59));
    // One minute before the daily time, the next run is that same day at 06:00.
    QCOMPARE(facts.nextDailyRun(), QDateTime(today, QTime(6, 0)));
    facts.now = QDateTime(today, QTime(6, 0));
    // At exactly the daily time the run counts as already due, so the next one falls on the
    // following day.
    QCOMPARE(facts.nextDailyRun(), QDateTime(today.addDays(1), QTime(6, 0)));
    // Without a daily time there is no next run, and an invalid QDateTime comes back.
    facts.dailyTime.reset();
    QVERIFY(!facts.nextDailyRun().isValid());
}

namespace {

// A signed-in station with its folder, a daily time of 06:00, judged at 09:00.
StationFacts signedInAtNine()
{
    StationFacts facts;
    facts.profileSaved = true;
    facts.account = QStringLiteral("radio@example.com");
    facts.folder = QStringLiteral("pasta");
    facts.folderExists = true;
    facts.dailyTime = QTime(6, 0);
    facts.now = QDateTime(today, QTime(9, 0));
    return facts;
}

// "name:outcome" pairs, outcome one of saved, failed, refused.
quivel::RunRecord runOn(const QDate &day, const QStringList &files)
{
    quivel::RunRecord run;
    // Start and end both fall at 06:00 on the given day.
    run.start = run.end = QDateTime(day, QTime(6, 0));
    for (const QString &file : files) {
        // Each entry must contain a colon. Any outcome word other than saved or failed is treated
        // as refused.
        const QStringList parts = file.split(u':');
        const quivel::FileOutcome outcome = parts[1] == u"saved"    ? quivel::FileOutcome::Saved
                                            : parts[1] == u"failed" ? quivel::FileOutcome::Failed
                                                                    : quivel::FileOutcome::Refused;
        // The second and fourth fields are left at zero and empty.
        run.files.append({parts[0], 0, outcome, {}});
    }
    return run;
}

} // namespace

void TestStationState::notArrivedOn_data()
{
    QTest::addColumn<QList<quivel::RunRecord>>("records");
    QTest::addColumn<QStringList>("missing");

    const QDate yesterday = today.addDays(-1);
    // A file is missing when its latest outcome among the given day's records is not Saved. A
    // refused file counts as missing too, and a later run that lists nothing does not clear it.
    QTest::newRow("nothing recorded") << QList<quivel::RunRecord>{} << QStringList{};
    QTest::newRow("a 404 today, nothing listed since")
        << QList{runOn(today, {"a.mp3:saved", "b.mp3:refused"}), runOn(today, {})} << QStringList{"b.mp3"};
    QTest::newRow("failed, then saved by a later run")
        << QList{runOn(today, {"a.mp3:failed", "b.mp3:failed"}), runOn(today, {"a.mp3:saved"})}
        << QStringList{"b.mp3"};
    // A later failure undoes an earlier save, so the file is missing again.
    QTest::newRow("saved, then failed again: what the day lacks now")
        << QList{runOn(today, {"a.mp3:saved"}), runOn(today, {"a.mp3:failed"})} << QStringList{"a.mp3"};
    // Each name appears once, in the order it first failed, even though the second run lists the
    // names the other way round.
    QTest::newRow("failed twice, named once, in the order they first failed")
        << QList{runOn(today, {"b.mp3:failed", "a.mp3:failed"}),
                 runOn(today, {"a.mp3:failed", "b.mp3:failed"})}
        << QStringList{"b.mp3", "a.mp3"};
    // Records of any other day are ignored entirely.
    QTest::newRow("yesterday's failures are not today's")
        << QList{runOn(yesterday, {"a.mp3:failed"}), runOn(today, {"b.mp3:saved"})} << QStringList{};
}

void TestStationState::notArrivedOn()
{
    QFETCH(QList<quivel::RunRecord>, records);
    QFETCH(QStringList, missing);
    QCOMPARE(quivel::notArrivedOn(records, today), missing);
}

// A file of today that never came keeps the day at a warning after later runs that listed nothing; with
// nothing of today on air after the daily time the day stays critical.
void TestStationState::filesOfTodayNotArrivedAreAWarning()
{
    StationFacts facts = signedInAtNine();
    // The last run lists no files, so only notArrivedToday carries the missing names.
    facts.lastRun = runOn(today, {});
    facts.notArrivedToday = QStringList{QStringLiteral("tarde.mp3"), QStringLiteral("noite.mp3")};
    facts.onAir.present = true;
    facts.onAir.name = QStringLiteral("manha.mp3");
    facts.onAir.modified = QDateTime(today, QTime(6, 1));

    quivel::StationState state = quivel::judgeStation(facts);
    QCOMPARE(state.health, Health::Warning);
    QCOMPARE(state.summary,
             QStringLiteral("Today's audio on air, but files of today did not arrive: tarde.mp3, noite.mp3"));

    // Yesterday's file on air at 09:00, past the 06:00 daily time, makes the day critical despite
    // the missing-files warning.
    facts.onAir.modified = QDateTime(today.addDays(-1), QTime(6, 1));
    state = quivel::judgeStation(facts);
    QCOMPARE(state.health, Health::Critical);

    // Moving the daily time to 10:00 puts 09:00 before it. The day falls back to a warning, and
    // the summary loses its on-air clause.
    facts.dailyTime = QTime(10, 0);
    state = quivel::judgeStation(facts);
    QCOMPARE(state.health, Health::Warning);
    QCOMPARE(state.summary, QStringLiteral("Files of today did not arrive: tarde.mp3, noite.mp3"));
}

void TestStationState::ageThresholds_data()
{
    QTest::addColumn<Health>("judged");
    QTest::addColumn<int>("ageSeconds"); // of the last good run; -1: none recorded
    QTest::addColumn<int>("warning");    // 0: not given
    QTest::addColumn<int>("critical");   // 0: not given
    QTest::addColumn<Health>("health");
    QTest::addColumn<QString>("summary"); // empty: the judged one

    const QString none;
    // The age is compared with each threshold. For example, 100 s is under both 3600 and 7200, so
    // the judgement and its summary pass through unchanged.
    QTest::newRow("within both") << Health::Ok << 100 << 3600 << 7200 << Health::Ok << none;
    // 3960 s is 1 h 06 min, past 3600 but short of 7200, so Ok becomes Warning and the summary
    // states the age.
    QTest::newRow("past the warning age") << Health::Ok << 3960 << 3600 << 7200 << Health::Warning
                                          << "No synchronisation has saved every file for 1 h 06 min";
    // 90000 s is 25 h 00 min, past 7200, so Ok becomes Critical.
    QTest::newRow("past the critical age") << Health::Ok << 90000 << 3600 << 7200 << Health::Critical
                                           << "No synchronisation has saved every file for 25 h 00 min";
    // 8000 s is 2 h 13 min 20 s, and the leftover seconds are dropped from the text. With only a
    // critical age given, Warning jumps straight to Critical.
    QTest::newRow("only a critical age, past it") << Health::Warning << 8000 << 0 << 7200 << Health::Critical
                                                  << "No synchronisation has saved every file for 2 h 13 min";
    // The thresholds only ever worsen a judgement. A Critical stays Critical with its own summary,
    // even though 4000 s is past the warning age.
    QTest::newRow("a worse judgement stands")
        << Health::Critical << 4000 << 3600 << 0 << Health::Critical << none;
    QTest::newRow("unknown stays unknown")
        << Health::Unknown << 90000 << 3600 << 7200 << Health::Unknown << none;
    // With no good run recorded, a given warning age is treated as exceeded and the summary says
    // "yet". With no thresholds at all, nothing changes.
    QTest::newRow("no good run, a warning age given")
        << Health::Ok << -1 << 3600 << 0 << Health::Warning << "No synchronisation has saved every file yet";
    QTest::newRow("no good run, no thresholds") << Health::Ok << -1 << 0 << 0 << Health::Ok << none;
}

void TestStationState::ageThresholds()
{
    QFETCH(Health, judged);
    QFETCH(int, ageSeconds);
    QFETCH(int, warning);
    QFETCH(int, critical);
    QFETCH(Health, health);
    QFETCH(QString, summary);

    StationFacts facts;
    facts.now = QDateTime(today, QTime(12, 0));
    // For -1 the last good run end is left unset.
    if (ageSeconds >= 0)
        facts.lastOkRunEnd = facts.now.addSecs(-ageSeconds);
    quivel::AgeThresholds thresholds;
    if (warning > 0)
        thresholds.warning = std::chrono::seconds(warning);
    if (critical > 0)
        thresholds.critical = std::chrono::seconds(critical);
    // The distinct summary "as judged" shows whether withAgeThresholds kept the incoming summary
    // or replaced it.
    const quivel::StationState before{judged, QStringLiteral("as judged")};

    const quivel::StationState after = quivel::withAgeThresholds(before, facts, thresholds);
    QCOMPARE(after.health, health);
    QCOMPARE(after.summary, summary.isEmpty() ? before.summary : summary);
}

namespace {

// The kinds of schedule beat: absent, fresh, explicitly stopped, overdue, or unable to write
// either the current folder or another one.
enum class Beat { None, Alive, Stopped, Late, AliveUnwritable, LateUnwritable, UnwritableOtherFolder };

} // namespace

Q_DECLARE_METATYPE(Beat)

void TestStationState::scheduleRules_data()
{
    QTest::addColumn<Beat>("beat");
    QTest::addColumn<Health>("health");
    QTest::addColumn<QString>("summary");

    const QString ok = QStringLiteral("Today's audio on air: manha.mp3");
    QTest::newRow("no schedule ever ran here") << Beat::None << Health::Ok << ok;
    QTest::newRow("running") << Beat::Alive << Health::Ok << ok;
    // A stopped beat written at 08:58:30 is reported from its minute, 08:58, and only warns.
    QTest::newRow("ended") << Beat::Stopped << Health::Warning
                           << "No schedule running since 13/12 08:58 (quivel-sync)";
    QTest::newRow("not renewed by its next check")
        << Beat::Late << Health::Warning << "No schedule running since 13/12 08:50 (quivel-sync)";
    // An unwritable folder is critical only while the schedule is alive and the folder is the
    // current one.
    QTest::newRow("running, cannot write the folder")
        << Beat::AliveUnwritable << Health::Critical << "quivel-sync cannot write to the folder: pasta";
    // What a schedule that is gone found is old news: it is gone that counts.
    QTest::newRow("gone, could not write the folder")
        << Beat::LateUnwritable << Health::Warning << "No schedule running since 13/12 08:50 (quivel-sync)";
    // The beat names "antiga" rather than the station's folder, so its write failure does not
    // count.
    QTest::newRow("could not write a folder no longer in use")
        << Beat::UnwritableOtherFolder << Health::Ok << ok;
}

void TestStationState::scheduleRules()
{
    QFETCH(Beat, beat);
    QFETCH(Health, health);
    QFETCH(QString, summary);

    StationFacts facts = signedInAtNine();
    facts.lastRun = runOn(today, {"manha.mp3:saved"});
    facts.onAir.present = true;
    facts.onAir.name = QStringLiteral("manha.mp3");
    facts.onAir.modified = QDateTime(today, QTime(6, 1));
    if (beat != Beat::None) {
        quivel::ScheduleBeat schedule;
        schedule.program = QStringLiteral("quivel-sync");
        const bool late = beat == Beat::Late || beat == Beat::LateUnwritable;
        // A late beat announced its next check for 08:51: past it by more than the grace at 09:00.
        schedule.at = QDateTime(today, late ? QTime(8, 50) : QTime(8, 58, 30));
        // The next check comes one minute after the beat. A live beat at 08:58:30 expects one at
        // 08:59:30, and at 09:00, 30 s past that, it still counts as running. A late beat at 08:50
        // is 9 min past its 08:51 check.
        schedule.nextCheck = schedule.at.addSecs(60);
        schedule.folder = beat == Beat::UnwritableOtherFolder ? QStringLiteral("antiga") : facts.folder;
        schedule.folderWritable = beat != Beat::AliveUnwritable && beat != Beat::LateUnwritable &&
                                  beat != Beat::UnwritableOtherFolder;
        schedule.stopped = beat == Beat::Stopped;
        facts.schedule = schedule;
    }

    const quivel::StationState state = quivel::judgeStation(facts);
    QCOMPARE(state.health, health);
    QCOMPARE(state.summary, summary);
}

void TestStationState::scheduleBeatReadsBackAsWritten()
{
    quivel::ScheduleBeat beat;
    beat.program = QStringLiteral("QuivelPR");
    beat.pid = 4242;
    beat.at = QDateTime(today, QTime(6, 2, 3));
    beat.nextCheck = beat.at.addSecs(60);
    beat.nextTry = beat.at.addSecs(120);
    beat.folder = QStringLiteral("pasta");
    beat.folderWritable = false;
    const QByteArray json = beat.toJson();
    // The JSON form fits on one line, apart from any surrounding whitespace.
    QVERIFY(!json.trimmed().contains('\n'));

    const std::optional<quivel::ScheduleBeat> read = quivel::ScheduleBeat::fromJson(json);
    QVERIFY(read);
    QCOMPARE(read->program, beat.program);
    QCOMPARE(read->pid, beat.pid);
    QCOMPARE(read->at, beat.at);
    QCOMPARE(read->nextCheck, beat.nextCheck);
    QCOMPARE(read->nextTry, beat.nextTry);
    // folderWritable is written as false here, so reading back false shows the value survives the
    // round trip.
    QCOMPARE(read->folderWritable, false);
    QCOMPARE(read->stopped, false);
    // No try waiting is said as null, and read back as none.
    beat.nextTry = QDateTime();
    QVERIFY(!quivel::ScheduleBeat::fromJson(beat.toJson())->nextTry.isValid());
    // Whatever else lies in the file is no beat.
    QVERIFY(!quivel::ScheduleBeat::fromJson("{\"program\":\"x\"}"));
    QVERIFY(!quivel::ScheduleBeat::fromJson("not json"));
}

void TestStationState::awaitingReleaseIsAWarning_data()
{
    QTest::addColumn<QTime>("now");
    QTest::addColumn<Last>("last");
    QTest::addColumn<OnAirKind>("onAir");
    QTest::addColumn<bool>("scheduleStopped");
    QTest::addColumn<Health>("health");
    QTest::addColumn<QString>("summary");

    // The summary every row expects unless a stopped schedule takes precedence.
    const QString waits =
        QStringLiteral("New audio saved, waiting for DORVENTILA.MP3 to be released: tarde.mp3");
    // clang-format off
    // Yesterday's audio still on air past the daily time is no silence to fetch against: today's waits.
    QTest::newRow("past the daily time, yesterday's held") << QTime(9, 0) << Last::Ok << OnAirKind::Yesterday << false << Health::Warning << waits;
    QTest::newRow("nothing on air") << QTime(9, 0) << Last::Ok << OnAirKind::None << false << Health::Warning << waits;
    QTest::newRow("a later run failed") << QTime(9, 0) << Last::Failed << OnAirKind::Yesterday << false << Health::Warning << waits;
    QTest::newRow("today's earlier file held") << QTime(9, 0) << Last::Ok << OnAirKind::Today << false << Health::Warning << waits;
    // Nobody is left to publish it: that is what to mend first.
    QTest::newRow("the schedule stopped") << QTime(9, 0) << Last::Ok << OnAirKind::Yesterday << true << Health::Warning << "No schedule running since 13/12 08:00 (QuivelPR)";
    // clang-format on
}

// A saved file kept off the air by a held DORVENTILA.MP3 is a warning of its own: the day's audio came,
// and goes on air once the player lets go.
void TestStationState::awaitingReleaseIsAWarning()
{
    QFETCH(QTime, now);
    QFETCH(Last, last);
    QFETCH(OnAirKind, onAir);
    QFETCH(bool, scheduleStopped);
    QFETCH(Health, health);
    QFETCH(QString, summary);

    StationFacts facts = signedInAtNine();
    facts.now = QDateTime(today, now);
    // awaitingRelease is set directly here; how it is derived from the journal and the folder is
    // tested in awaitingReleaseAsTheFolderSays.
    facts.awaitingRelease = QStringLiteral("tarde.mp3");
    facts.lastRun = runOn(today, {"tarde.mp3:saved"});
    // Only Failed changes the result; every other value is recorded as Ok.
    facts.lastRun->result = last == Last::Failed ? RunResult::Failed : RunResult::Ok;
    if (onAir != OnAirKind::None) {
        facts.onAir.present = true;
        facts.onAir.name = QStringLiteral("manha.mp3");
        facts.onAir.modified = QDateTime(onAir == OnAirKind::Today ? today : today.addDays(-1), QTime(6, 1));
    }
    if (scheduleStopped) {
        quivel::ScheduleBeat beat;
        beat.program = QStringLiteral("QuivelPR");
        beat.at = QDateTime(today, QTime(8, 0));
        beat.stopped = true;
        facts.schedule = beat;
    }

    const quivel::StationState state = quivel::judgeStation(facts);
    QCOMPARE(state.health, health);
    QCOMPARE(state.summary, summary);
    // The finding is checked only when no stopped schedule took the judgement over.
    if (!scheduleStopped)
        QCOMPARE(state.finding, quivel::Finding::AwaitingRelease);
    // Once it is on air nothing of the wait is left.
    facts.awaitingRelease.clear();
    facts.onAir.present = true;
    facts.onAir.name = QStringLiteral("tarde.mp3");
    facts.onAir.modified = QDateTime(today, QTime(8, 30));
    // Without this reset, a stopped schedule would still decide the second judgement.
    facts.schedule.reset();
    // Only rows whose last run was Ok expect Ok once the file is on air.
    if (last == Last::Ok) {
        QCOMPARE(quivel::judgeStation(facts).health, Health::Ok);
        QCOMPARE(quivel::judgeStation(facts).summary, QStringLiteral("Today's audio on air: tarde.mp3"));
    }
}

void TestStationState::awaitingReleaseAsTheFolderSays_data()
{
    QTest::addColumn<QString>(
        "fixed"); // what DORVENTILA.MP3 is: "older", "same" (published), "newer", "none"
    QTest::addColumn<bool>("savedThere");
    QTest::addColumn<bool>("recordedAsWaiting");
    QTest::addColumn<QString>("waiting");

    // The expected value is what awaitingRelease returns, with an empty string meaning nothing
    // waits. Only "older" and "none" leave tarde.mp3 waiting.
    QTest::newRow("an older file on air") << "older" << true << true << "tarde.mp3";
    QTest::newRow("no file on air") << "none" << true << true << "tarde.mp3";
    // Published since by anyone: the fixed file has its time.
    QTest::newRow("published since") << "same" << true << true << "";
    QTest::newRow("a newer file on air") << "newer" << true << true << "";
    QTest::newRow("the saved file gone") << "older" << false << true << "";
    QTest::newRow("nothing recorded as waiting") << "older" << true << false << "";
    // "yesterday's" marks the other-day case. The test works out its real expectations itself:
    // awaitingRelease still names the file, but gatherFacts drops it.
    QTest::newRow("saved on another day") << "older" << true << true << "yesterday's";
}

// What waits is what the journal says waits, while the folder agrees: the saved file is there and newer
// than what DORVENTILA.MP3 shows.
void TestStationState::awaitingReleaseAsTheFolderSays()
{
    QFETCH(QString, fixed);
    QFETCH(bool, savedThere);
    QFETCH(bool, recordedAsWaiting);
    QFETCH(QString, waiting);

    QTemporaryDir dir;
    // A file of another day still waits as far as the journal and the folder go; the day's state leaves
    // it to the new day's purge.
    const bool otherDay = waiting == u"yesterday's";
    // The saved file's time is 06:01 on the fixed day, or on the day before in the other-day case.
    const QDateTime saved(otherDay ? today.addDays(-1) : today, QTime(6, 1));
    if (savedThere)
        QVERIFY(writeAll(dir.filePath(QStringLiteral("tarde.mp3")), "ID3 tarde", saved));
    const QString fixedPath = dir.filePath(QStringLiteral("DORVENTILA.MP3"));
    // The fixed file is made one day older than the saved one, identical to it, or 600 s newer,
    // depending on the "fixed" column.
    if (fixed == u"older")
        QVERIFY(writeAll(fixedPath, "ID3 ontem", saved.addDays(-1)));
    else if (fixed == u"same")
        QVERIFY(writeAll(fixedPath, "ID3 tarde", saved));
    else if (fixed == u"newer")
        QVERIFY(writeAll(fixedPath, "ID3 noite", saved.addSecs(600)));
    quivel::RunRecord run = runOn(today, {"tarde.mp3:saved"});
    // The record names the folder as a run writes it.
    run.folder = QDir::toNativeSeparators(dir.path());
    // The journal's own mark of waiting, which the folder then has to agree with.
    run.files.first().awaitsRelease = recordedAsWaiting;

    // awaitingRelease does not filter by day, so a run from another day still names the file here.
    QCOMPARE(quivel::awaitingRelease({run}, dir.path()), otherDay ? QStringLiteral("tarde.mp3") : waiting);
    // gatherFacts is given the same run with a time of 09:00 on the fixed day, and it leaves
    // another day's waiting file out of the facts.
    const StationFacts facts = quivel::gatherFacts(true, QStringLiteral("radio@example.com"), dir.path(),
                                                   QTime(6, 0), QList{run}, QDateTime(today, QTime(9, 0)));
    QCOMPARE(facts.awaitingRelease, otherDay ? QString() : waiting);
}

// QTEST_GUILESS_MAIN runs the tests without a GUI application. The .moc include is needed because
// the Q_OBJECT class is declared in this file.
QTEST_GUILESS_MAIN(TestStationState)
#include "test_station_state.moc"
