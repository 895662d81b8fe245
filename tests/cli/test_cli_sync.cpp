/*
 * Runs the quivel-sync companion as a child process against an in-process HTTP fixture, or against
 * the reference server, and checks what each run leaves behind: exit code, stdout and stderr text,
 * files in the destination folder, the stamp in cfg.ini, and the journal and schedule beat written
 * beside cfg.ini. init() gives every test slot a fresh profile, journal, beat, empty destination
 * folder and fixture, and cleanup() deletes the fixture. One-shot subcommands (sync, status, log,
 * config, login) go through run(), which blocks until the program ends. A watch goes through
 * startWatch() and Running: the test polls it with saw() and ends it with askToStop() and then
 * stopWatch(). For sync, exit 0 is success, 1 failure, 3 refused sign-in and 4 files not saved;
 * for status, 0 to 3 mean OK, WARNING, CRITICAL and UNKNOWN.
 */
#include "CompanionRun.h"
#include "FullDisk.h"
#include "HeldOpen.h"
#include "HttpFixture.h"
#include "SecondUser.h"
#include "StopRequest.h"
#include "TestCertificates.h"
#include "TestFiles.h"
#include "account/U_Usuario.h"
#include "record/Journal.h"
#include "record/RunRecord.h"
#include "record/ScheduleBeat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

namespace {

// Path the companion asks first. serveSignIn() routes it, and tests that close the fixture leave
// it unanswered.
const QByteArray signInPath = "/Get/AplicativoCliente.aspx";
// Path of the file list. Each "arquivo" name in its JSON answer is then fetched from
// /Audios/<name>, which is why tests route those paths beside it.
const QByteArray listPath = "/Get/AplicativoAudios.aspx";
// The tests run with LC_ALL=C.UTF-8: the companion speaks English.
const QByteArray refusal = "Access is not allowed for this user. Try again.\n";
// One account with "ativo" set to "S", which the companion takes as an active sign-in. Answers
// with "ativo":"N" (refusedSignInGivesExit3 and the "refused" watch row) make it print refusal and
// exit 3.
const QByteArray activeAnswer =
    R"([{"nome":"Rádio","sobrenome":"Central","email":"radio@example.com","cidade":"Natal","ativo":"S"}])";

using Outcome = CompanionOutcome;

// Fake audio body: 10 header bytes beginning with the letters ID3, then size copies of fill. With
// the default size of 4096 the body is 4106 bytes. The fill character lets a test tell which file
// was copied to DORVENTILA.MP3.
QByteArray audio(char fill, int size = 4096)
{
    // The explicit length 10 is needed because the literal contains zero bytes. Without it,
    // QByteArray would measure the literal with strlen and keep only the first four bytes.
    return QByteArray("ID3\x03\x00\x00\x00\x00\x00\x00", 10) + QByteArray(size, fill);
}

HttpFixture::Answer audioAnswer(const QByteArray &body)
{
    HttpFixture::Answer answer;
    answer.body = body;
    answer.contentType = "audio/mpeg";
    return answer;
}

} // namespace

// m_dir outlives the test slots, so cfg.ini, journal.jsonl, schedule.json and destino inside it
// would carry over from one slot to the next; init() removes them for that reason.
class CliSyncTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // m_ini is the profile passed as --config, and the journal and beat are looked for beside it.
    // fullDiskUnderCfgIniIsReported moves it onto another disk, and init() sets it back. m_folder
    // is the destination folder saved in the profile.
    QString m_ini, m_folder;
    // Recreated in init() and deleted in cleanup(), so each slot starts with no routes and no
    // recorded requests.
    HttpFixture *m_fixture = nullptr;

    // Runs the companion; the fixture needs this event loop while the process waits.
    // The tests run with LC_ALL=C.UTF-8, so the companion speaks English unless portuguese is set. Under
    // Wine the language comes from the prefix, not from the environment: there it stays English.
    static bool speaksPortuguese(bool portuguese)
    {
#ifdef Q_OS_WIN
        // On Windows builds the flag is ignored and the result is false, so tests expect English
        // text even in their Portuguese rows. On other systems the flag is returned as given.
        Q_UNUSED(portuguese);
        return false;
#else
        return portuguese;
#endif
    }

    Outcome run(const QStringList &arguments, bool portuguese = false)
    {
        // Starting from the system environment keeps everything else the companion needs. Only the
        // two locale variables are overridden, and only when Portuguese is asked for; otherwise
        // the inherited locale applies.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (portuguese) {
            environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("pt_BR.UTF-8"));
            environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("pt_BR"));
        }
        // Blocks until the companion exits, then returns its exit code and captured stdout and
        // stderr as an Outcome. QUIVEL_SYNC_PATH is the build-time path of the companion program.
        return runCompanion(QStringLiteral(QUIVEL_SYNC_PATH), arguments, {}, environment);
    }

    QStringList global(const QUrl &server) const
    {
        // Options that precede the subcommand. Tests append the subcommand and its options with
        // <<, which works because this returns a new list by value. Example: global(url) <<
        // "status" gives --config <m_ini> --server <url> status.
        return {QStringLiteral("--config"), m_ini, QStringLiteral("--server"), server.toString()};
    }

    // A saved profile as a sign-in leaves it, with the destination folder and the stamp given.
    void saveProfile(const QString &folder, const QString &stamp = QStringLiteral("01/01/2000"))
    {
        // Writes cfg.ini directly, without a login run. The password "segredo" matches the account
        // that the reference-server tests write to accounts.json. A null folder (the "no folder
        // set" row) is saved as given.
        TUsuario profile(m_ini);
        profile.setEmail(QStringLiteral("radio@example.com"));
        profile.setSenha(QStringLiteral("segredo"));
        profile.setPasta(folder);
        profile.setUltimaData(stamp);
        // Called before any disk is filled or any program runs, so the profile always exists when
        // the companion starts.
        profile.SalvarArquivoIni();
    }

    QString savedStamp() const
    {
        // Reads the profile fresh from disk after a run. Tests compare the result with
        // "01/01/2000" to learn whether the run moved the stamp. The stamp moves when every listed
        // file settled, including an empty list. It stays when a file must be asked for again,
        // when the folder is locked by another run, or when the run failed before listing.
        TUsuario profile(m_ini);
        profile.carregarPerfil();
        return profile.UltimaData();
    }

    void serveSignIn(const QByteArray &answer = activeAnswer)
    {
        // Passing an empty answer still routes the path; the "server down" row of
        // watchEndsWhenItCannotBegin then closes the fixture, so the route is never reached.
        m_fixture->route(signInPath, HttpFixture::json(answer));
    }

    // A companion left running (watch), with what it wrote so far.
    struct Running {
        // The process belongs to the test, so the QTRY macros keep the test's event loop turning
        // while the watch runs. out and err grow with everything read so far.
        QProcess process;
        QByteArray out, err;
        // Drains whatever the process wrote since the last call into out and err, then searches
        // out only. Because the text accumulates, a line seen on an earlier poll is still found
        // later. Calling it with an empty argument just drains, as stopWatch and several QTRY
        // conditions do.
        bool saw(const QByteArray &text)
        {
            out += process.readAllStandardOutput();
            err += process.readAllStandardError();
            return out.contains(text);
        }
    };

    void startWatch(Running &watch, const QUrl &server, const QStringList &extra = {},
                    const QString &checkMs = QStringLiteral("600000"))
    {
        // Applied before start(), so that askToStop() can later ask this process to stop through
        // requestStop().
        prepareForStopRequests(watch.process);
        // --first-check-ms 200 makes the first check come almost at once. The default --check-ms
        // of 600000 ms (ten minutes) keeps a second check from happening during most tests;
        // theDayIsJudgedAcrossAPurgeWithTheServiceDown passes 300 to get repeated checks. extra
        // comes last.
        watch.process.start(QStringLiteral(QUIVEL_SYNC_PATH),
                            global(server)
                                << QStringLiteral("watch") << QStringLiteral("--first-check-ms")
                                << QStringLiteral("200") << QStringLiteral("--check-ms") << checkMs << extra);
        QVERIFY(watch.process.waitForStarted(10000));
    }

    // Asks a watch to stop with SIGTERM (Ctrl+Break on Windows); false, with the watch killed, where
    // that cannot be delivered.
    static bool askToStop(Running &watch)
    {
        // When the request cannot be delivered, the process is killed and waited for up to 10 s,
        // and the result is false. Callers then QSKIP with stopRequestsUndeliverable, so that a
        // kill is never judged as the watch's own exit.
        if (requestStop(watch.process))
            return true;
        watch.process.kill();
        watch.process.waitForFinished(10000);
        return false;
    }

    // Checks that a watch asked to stop leaves cleanly.
    void stopWatch(Running &watch)
    {
        // The 30 s allowance covers a run still in progress: terminationWaitsForTheRunningRun
        // stops the watch during a download delayed 1.5 s. The output is drained afterwards so the
        // last lines are in out for later checks. A normal exit with code 0 is required, and
        // stderr is shown when the code differs.
        QTRY_COMPARE_WITH_TIMEOUT(watch.process.state(), QProcess::NotRunning, 30000);
        watch.saw({});
        QCOMPARE(watch.process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(watch.process.exitCode() == 0, watch.err.constData());
    }

private slots:
    void init()
    {
        // m_ini is reset first because fullDiskUnderCfgIniIsReported points it at another disk.
        // The removals then clear what an earlier slot's companion left in the shared directory.
        m_ini = m_dir.filePath(QStringLiteral("cfg.ini"));
        QFile::remove(m_ini);
        QFile::remove(m_dir.filePath(QStringLiteral("journal.jsonl")));
        QFile::remove(m_dir.filePath(QStringLiteral("schedule.json")));
        m_folder = m_dir.filePath(QStringLiteral("destino"));
        // The destination folder is removed and recreated, so every slot starts with it existing
        // and empty; several tests compare its file list with an empty list.
        QDir(m_folder).removeRecursively();
        QVERIFY(QDir().mkpath(m_folder));
        m_fixture = new HttpFixture(this);
    }

    void cleanup()
    {
        // Deleting the fixture stops its server. m_fixture is set to null so nothing points at the
        // deleted object until init() creates the next one.
        delete m_fixture;
        m_fixture = nullptr;
    }

    void savesEveryListedFileAndPublishesTheLast()
    {
        serveSignIn();
        // Two files listed in order a, b. Both routes serve audio with different fills, so the
        // published copy shows which one came last.
        m_fixture->route(listPath, HttpFixture::json(R"([{"arquivo":"a.mp3"},{"arquivo":"b.mp3"}])"));
        m_fixture->route("/Audios/a.mp3", audioAnswer(audio('a')));
        m_fixture->route("/Audios/b.mp3", audioAnswer(audio('b')));
        saveProfile(m_folder);

        const Outcome outcome = run(global(m_fixture->baseUrl()) << QStringLiteral("sync"));
        QCOMPARE(outcome.exitCode, 0);
        // One stdout line per saved file, in list order.
        QCOMPARE(outcome.out, QByteArray("saved a.mp3\nsaved b.mp3\n"));
        QCOMPARE(readAll(m_folder + "/a.mp3"), audio('a'));
        QCOMPARE(readAll(m_folder + "/b.mp3"), audio('b'));
        // DORVENTILA.MP3 has b's bytes: the fixed name carries the last listed file, not the
        // first.
        QCOMPARE(readAll(m_folder + "/DORVENTILA.MP3"), audio('b'));
        // Not a terminal: no progress line.
        QVERIFY2(outcome.err.isEmpty(), outcome.err.constData());
        // Both files settled, so the run moved the stamp past the one saved by saveProfile().
        QVERIFY(savedStamp() != QStringLiteral("01/01/2000"));
    }

    // The companion's run leaves its record beside cfg.ini; log and status read it.
    void syncIsRecordedAndStatusReadsTheRecord()
    {
        serveSignIn();
        m_fixture->route(listPath, HttpFixture::json(R"([{"arquivo":"a.mp3"},{"arquivo":"b.mp3"}])"));
        m_fixture->route("/Audios/a.mp3", audioAnswer(audio('a')));
        m_fixture->route("/Audios/b.mp3", audioAnswer(audio('b')));
        saveProfile(m_folder);
        QCOMPARE(run(global(m_fixture->baseUrl()) << QStringLiteral("sync")).exitCode, 0);

        // The journal sits beside cfg.ini, in m_dir. One JSON object per line, ended by a newline,
        // so splitting gives two parts: the record and an empty tail.
        const QList<QByteArray> lines = readAll(m_dir.filePath(QStringLiteral("journal.jsonl"))).split('\n');
        QCOMPARE(lines.size(), 2); // one record and the line end
        const QJsonObject record = QJsonDocument::fromJson(lines.first()).object();
        QCOMPARE(record.value("trigger").toString(), QStringLiteral("companion"));
        QCOMPARE(record.value("program").toString(), QStringLiteral("quivel-sync"));
        QCOMPARE(record.value("result").toString(), QStringLiteral("ok"));
        QCOMPARE(record.value("onAir").toString(), QStringLiteral("b.mp3"));
        QCOMPARE(record.value("files").toArray().size(), 2);
        // The bytes of the first file equal audio('a').size(), 4106 with the default size.
        QCOMPARE(record.value("files").toArray().at(0).toObject().value("bytes").toInteger(),
                 audio('a').size());

        const Outcome log = run(global(m_fixture->baseUrl()) << QStringLiteral("log"));
        QCOMPARE(log.exitCode, 0);
        // log prints one human-readable line per record.
        QCOMPARE(log.out.count('\n'), 1);
        QVERIFY2(log.out.contains("quivel-sync | ok | saved a.mp3, saved b.mp3 | on air: b.mp3"), log.out);
        const Outcome logJson =
            run(global(m_fixture->baseUrl()) << QStringLiteral("log") << QStringLiteral("--json"));
        // log --json prints the stored journal line unchanged, followed by a newline.
        QCOMPARE(logJson.out, lines.first() + '\n');
        const Outcome future =
            run(global(m_fixture->baseUrl())
                << QStringLiteral("log") << QStringLiteral("--since") << QStringLiteral("2999-01-01"));
        QCOMPARE(future.exitCode, 0);
        QCOMPARE(future.out, QByteArray());

        Outcome status = run(global(m_fixture->baseUrl()) << QStringLiteral("status"));
        QCOMPARE(status.exitCode, 0);
        QVERIFY2(status.out.startsWith("OK - "), status.out);
        // The human status output names the fixed file and the file it carries.
        QVERIFY2(status.out.contains("DORVENTILA.MP3 = b.mp3"), status.out);
        // The plugin's first line: the state word, the summary, then performance data in the plugin
        // grammar ('label'=value[unit];warn;crit;min;max, U for a value not known).
        const QString first = QString::fromUtf8(status.out.split('\n').first());
        // Worked example: 'last_ok_age'=120s;60;3600;0 matches one item: a quoted lowercase label,
        // the value 120 with unit s, then three fields after semicolons, within the limit of four.
        // Further items follow after single spaces.
        static const QRegularExpression pluginLine(QStringLiteral(
            "^(OK|WARNING|CRITICAL|UNKNOWN) - [^|\n]+ \\| "
            "('[a-z_]+'=(U|\\d+(s|%|B)?)(;[^; ]*){0,4})( '[a-z_]+'=(U|\\d+(s|%|B)?)(;[^; ]*){0,4})*$"));
        QVERIFY2(pluginLine.match(first).hasMatch(), qPrintable(first));
        // Two files saved today and none missing, matching the two saved by the run.
        QVERIFY2(first.contains(QStringLiteral("'files_saved_today'=2;")), qPrintable(first));
        QVERIFY2(first.contains(QStringLiteral("'files_missing_today'=0;")), qPrintable(first));
        // The age depends on when status ran, so only its form (whole seconds with unit s) is
        // checked.
        QVERIFY2(QRegularExpression(QStringLiteral("'last_ok_age'=\\d+s;")).match(first).hasMatch(),
                 qPrintable(first));

        // -w and -c on the age of the last good run: two minutes after it, past a one-minute warning.
        const QDateTime runEnd = QDateTime::fromString(
            QJsonDocument::fromJson(lines.first()).object().value("end").toString(), Qt::ISODate);
        // --now at the run's end plus 120 s fixes the age at 120 s: past the -w limit of 60, under
        // the -c limit of 3600. That gives WARNING and exit 1. 120 s is printed as 0 h 02 min, and
        // the performance data repeats 60, 3600 and the minimum 0.
        const Outcome aged = run(global(m_fixture->baseUrl())
                                 << QStringLiteral("status") << QStringLiteral("-w") << QStringLiteral("60")
                                 << QStringLiteral("-c") << QStringLiteral("3600") << QStringLiteral("--now")
                                 << runEnd.addSecs(120).toString(Qt::ISODateWithMs));
        QCOMPARE(aged.exitCode, 1);
        QVERIFY2(aged.out.startsWith("WARNING - No synchronisation has saved every file for 0 h 02 min | "
                                     "'last_ok_age'=120s;60;3600;0 "),
                 aged.out.constData());

        // A failed run while today's audio is still on air: a warning.
        m_fixture->route(listPath, HttpFixture::status(500, "x"));
        QCOMPARE(run(global(m_fixture->baseUrl()) << QStringLiteral("sync")).exitCode, 1);
        // status --json uses the same exit code as the text form.
        status = run(global(m_fixture->baseUrl()) << QStringLiteral("status") << QStringLiteral("--json"));
        QCOMPARE(status.exitCode, 1);
        const QJsonObject state = QJsonDocument::fromJson(status.out).object();
        // In JSON the state word is lowercase, and the last run and the file on air are nested
        // objects.
        QCOMPARE(state.value("state").toString(), QStringLiteral("warning"));
        QCOMPARE(state.value("lastRun").toObject().value("result").toString(), QStringLiteral("failed"));
        QCOMPARE(state.value("onAir").toObject().value("file").toString(), QStringLiteral("b.mp3"));
    }

    // A file the service listed today and then answered with 404 settles the run (the stamp moves past
    // it), but the day still lacks it: later runs that list nothing keep the warning, its arrival ends it.
    void aFileOfTodayThatNeverArrivedKeepsTheWarning()
    {
        serveSignIn();
        m_fixture->route(listPath, HttpFixture::json(R"([{"arquivo":"a.mp3"},{"arquivo":"b.mp3"}])"));
        m_fixture->route("/Audios/a.mp3", audioAnswer(audio('a')));
        // a.mp3 is saved and b.mp3 answers 404.
        m_fixture->route("/Audios/b.mp3", HttpFixture::status(404, "Not Found"));
        saveProfile(m_folder);
        // Captures by reference, so each call uses the fixture's address at the time it runs.
        const auto status = [&] { return run(global(m_fixture->baseUrl()) << QStringLiteral("status")); };
        // b.mp3 unsaved gives exit 4 for sync and a warning (exit 1) for status.
        QCOMPARE(run(global(m_fixture->baseUrl()) << QStringLiteral("sync")).exitCode, 4);
        Outcome outcome = status();
        QCOMPARE(outcome.exitCode, 1);

        // An empty list is a successful sync (exit 0), yet status still names b.mp3 as missing
        // from today.
        m_fixture->route(listPath, HttpFixture::json("[]"));
        QCOMPARE(run(global(m_fixture->baseUrl()) << QStringLiteral("sync")).exitCode, 0);
        outcome = status();
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.out.startsWith(
                     "WARNING - Today's audio on air, but files of today did not arrive: b.mp3 | "),
                 outcome.out);

        // Once b.mp3 is listed and served, the day is whole again and status returns OK with exit
        // 0.
        m_fixture->route(listPath, HttpFixture::json(R"([{"arquivo":"b.mp3"}])"));
        m_fixture->route("/Audios/b.mp3", audioAnswer(audio('b')));
        QCOMPARE(run(global(m_fixture->baseUrl()) << QStringLiteral("sync")).exitCode, 0);
        outcome = status();
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY2(outcome.out.startsWith("OK - Today's audio on air: b.mp3 | "), outcome.out);
    }

    // A monitoring user who may read the journal and the folder, not cfg.ini (which holds the password),
    // is told the day as it goes: ok, then a warning, then critical once nothing of today is on air.
    void statusAsAMonitoringUserWithoutTheProfile()
    {
        // whyNot() is non-empty where this system cannot provide a second user; the test is then
        // skipped.
        const SecondUser monitor;
        if (!monitor.whyNot().isEmpty())
            QSKIP(qPrintable(monitor.whyNot()));
        // Runs status as the other user: monitor.program() is started with arguments that wrap the
        // companion path and the usual options.
        const auto statusAsMonitor = [&] {
            return runCompanion(monitor.program(),
                                monitor.arguments(QStringLiteral(QUIVEL_SYNC_PATH),
                                                  global(m_fixture->baseUrl()) << QStringLiteral("status")));
        };

        serveSignIn();
        m_fixture->route(listPath, HttpFixture::json(R"([{"arquivo":"a.mp3"},{"arquivo":"b.mp3"}])"));
        m_fixture->route("/Audios/a.mp3", audioAnswer(audio('a')));
        m_fixture->route("/Audios/b.mp3", audioAnswer(audio('b')));
        saveProfile(m_folder);
        QCOMPARE(run(global(m_fixture->baseUrl()) << QStringLiteral("sync")).exitCode, 0);
        // The monitoring user is in the station's group: the folders and the journal are the group's to
        // read, cfg.ini its owner's alone (the run that saved the password made it so).
        const QString journal = m_dir.filePath(QStringLiteral("journal.jsonl"));
        // Puts the test directory, the destination folder and the journal into the monitor's
        // group. A failing path is shown with the failure.
        for (const QString &path : {m_dir.path(), m_folder, journal})
            QVERIFY2(monitor.takeIntoGroup(path), qPrintable(path));
        // Owner rwx, group r-x. The group's execute bit on a directory is what lets the monitor
        // reach the files inside.
        const auto groupReads = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                QFileDevice::ReadGroup | QFileDevice::ExeGroup;
        QVERIFY(QFile::setPermissions(m_dir.path(), groupReads));
        QVERIFY(QFile::setPermissions(m_folder, groupReads));
        // The journal is readable by the group but writable only by its owner.
        QVERIFY(QFile::setPermissions(journal, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ReadGroup));
        // cfg.ini must have no group-read or other-read bits, so the monitor's status can judge
        // only from the journal and the folder.
        QCOMPARE(QFile::permissions(m_ini) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());

        Outcome status = statusAsMonitor();
        QVERIFY2(status.exitCode == 0, status.out + status.err);
        QVERIFY2(status.out.startsWith("OK - Today's audio on air: b.mp3 | "), status.out);
        // The folder is reported although cfg.ini is unreadable, so it comes from the journal.
        QVERIFY2(status.out.contains("Folder: " + m_folder.toUtf8()), status.out);

        // b.mp3 now fails with 500: sync exits 4, and the monitor's status turns to WARNING.
        m_fixture->route("/Audios/b.mp3", HttpFixture::status(500, "x"));
        QCOMPARE(run(global(m_fixture->baseUrl()) << QStringLiteral("sync")).exitCode, 4);
        status = statusAsMonitor();
        QVERIFY2(status.exitCode == 1, status.out + status.err);
        QVERIFY2(status.out.startsWith("WARNING - "), status.out);

        // A new day's purge, and the service down.
        for (const QString &name : QDir(m_folder).entryList(QDir::Files))
            QVERIFY(QFile::remove(QDir(m_folder).filePath(name)));
        // With the folder emptied and the list answering 500, the run fails (exit 1). The last run
        // failed and nothing of today is on air, so status reports CRITICAL with exit 2.
        m_fixture->route(listPath, HttpFixture::status(500, "x"));
        QCOMPARE(run(global(m_fixture->baseUrl()) << QStringLiteral("sync")).exitCode, 1);
        status = statusAsMonitor();
        QVERIFY2(status.exitCode == 2, status.out + status.err);
        QVERIFY2(status.out.startsWith("CRITICAL - The last synchronisation failed"), status.out);

        // The running schedule's beat names its folder and what its own user found there: a folder the
        // schedule cannot write is critical, though this user may not write it either way.
        const QString beatPath = m_dir.filePath(QStringLiteral("schedule.json"));
        // A hand-written beat standing in for a running schedule. at is now and nextCheck 60 s
        // later, so the beat looks current. folderWritable false makes status report CRITICAL and
        // name the folder.
        quivel::ScheduleBeat beat;
        beat.program = QStringLiteral("quivel-sync");
        beat.pid = 4242;
        beat.at = QDateTime::currentDateTime();
        beat.nextCheck = beat.at.addSecs(60);
        beat.folder = QDir::toNativeSeparators(m_folder);
        beat.folderWritable = false;
        QVERIFY(writeAll(beatPath, beat.toJson()));
        // The beat gets the same group read access as the journal, so the monitor can read it.
        QVERIFY(monitor.takeIntoGroup(beatPath));
        QVERIFY(QFile::setPermissions(beatPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadGroup));
        status = statusAsMonitor();
        QVERIFY2(status.exitCode == 2, status.out + status.err);
        QVERIFY2(
            status.out.startsWith("CRITICAL - quivel-sync cannot write to the folder: " + m_folder.toUtf8()),
            status.out);

        // Without a journal the beat still says which folder to judge.
        QVERIFY(QFile::remove(journal));
        status = statusAsMonitor();
        QVERIFY2(status.exitCode == 2, status.out + status.err);
        QVERIFY2(status.out.contains("Folder: " + m_folder.toUtf8()), status.out);

        // Without either there is nothing this user may judge from.
        QVERIFY(QFile::remove(beatPath));
        status = statusAsMonitor();
        QVERIFY2(status.exitCode == 3, status.out + status.err);
        QVERIFY2(status.out.startsWith("UNKNOWN - "), status.out);
    }

    // Root writing beside a profile in a folder another user owns would follow the links that user may
    // plant there (a journal pointing at one of root's files): it is refused, and nothing is written.
    void rootIsRefusedInAnotherUsersProfileFolder()
    {
        const SecondUser owner;
        if (!owner.whyNot().isEmpty())
            QSKIP(qPrintable(owner.whyNot()));
        // A temporary directory of the test's own user, who must be root here for chown to
        // succeed.
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("perfil"));
        QVERIFY(QDir().mkpath(folder));
        // The profile folder now belongs to the second user.
        QCOMPARE(QProcess::execute(QStringLiteral("chown"), {owner.name(), folder}), 0);
        const QString rootsFile = root.filePath(QStringLiteral("roots-own.txt"));
        QVERIFY(writeAll(rootsFile, "root's\n"));
        // journal.jsonl in that folder is a link to a file of the test's user. Writing the journal
        // there would reach that file, which is checked unchanged at the end.
        QVERIFY(QFile::link(rootsFile, QDir(folder).filePath(QStringLiteral("journal.jsonl"))));
        const QString ini = QDir(folder).filePath(QStringLiteral("cfg.ini"));
        serveSignIn();

        // Three commands, each pointed at a cfg.ini in the other user's folder: setting the
        // folder, signing in and syncing.
        for (const QStringList &command :
             {QStringList{"config", "--folder", m_folder},
              QStringList{"login", "--email", "a@b", "--password", "p"}, QStringList{"sync"}}) {
            const Outcome outcome =
                run(QStringList{"--config", ini, "--server", m_fixture->baseUrl().toString()} + command);
            // Each exits 1, and stderr names the owning user in the advice to run the companion as
            // that user.
            QVERIFY2(outcome.exitCode == 1, qPrintable(command.join(u' ')));
            QVERIFY2(outcome.err.contains("run quivel-sync as that user"), outcome.err.constData());
            QVERIFY2(outcome.err.contains(owner.name().toUtf8()), outcome.err.constData());
        }
        // The linked file keeps its content, cfg.ini was never created, and the fixture received
        // no request: the refusal comes before any write or network use.
        QCOMPARE(readAll(rootsFile), QByteArray("root's\n"));
        QVERIFY(!QFileInfo::exists(ini));
        QVERIFY(m_fixture->requests().isEmpty());
    }

    // A journal that cannot be written costs the record only: the run succeeds and says so once.
    void unwritableJournalIsSaidOnce()
    {
        serveSignIn();
        m_fixture->route(listPath, HttpFixture::json(R"([{"arquivo":"a.mp3"}])"));
        m_fixture->route("/Audios/a.mp3", audioAnswer(audio('a')));
        saveProfile(m_folder);
        const QString journal = m_dir.filePath(QStringLiteral("journal.jsonl"));
        // A directory at the journal's path makes the append fail.
        QVERIFY(QDir().mkpath(journal)); // a folder where the file should be
        const Outcome outcome = run(global(m_fixture->baseUrl()) << QStringLiteral("sync"));
        // Removed before the checks, because init() only removes a file at that path; a leftover
        // directory would break later slots.
        QVERIFY(QDir(journal).removeRecursively());
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(outcome.out, QByteArray("saved a.mp3\n"));
        // Exactly one stderr line, naming the journal path in native separators, while the file is
        // still saved and published.
        QCOMPARE(outcome.err.count('\n'), 1);
        QVERIFY2(outcome.err.contains(QDir::toNativeSeparators(journal).toUtf8()), outcome.err.constData());
        QCOMPARE(readAll(m_folder + "/DORVENTILA.MP3"), audio('a'));
    }

    void statusSpeaksTheSystemsLanguage_data()
    {
        // Each row runs the test once; speaksPortuguese() decides which text the Portuguese row
        // expects.
        QTest::addColumn<bool>("portuguese");
        QTest::newRow("system in Portuguese") << true;
        QTest::newRow("system in English") << false;
    }

    // The state, the labels and the words from the record are all in the system's language; the
    // monitoring word stays the same for the tools that read it.
    void statusSpeaksTheSystemsLanguage()
    {
        QFETCH(bool, portuguese);
        const bool pt = speaksPortuguese(portuguese);
        serveSignIn();
        // a.mp3 is saved and c.mp3 answers 503, so the run ends with failed files.
        m_fixture->route(listPath, HttpFixture::json(R"([{"arquivo":"a.mp3"},{"arquivo":"c.mp3"}])"));
        m_fixture->route("/Audios/a.mp3", audioAnswer(audio('a')));
        m_fixture->route("/Audios/c.mp3", HttpFixture::status(503, "busy"));
        saveProfile(m_folder);
        // --retry-delays-ms 10,10 gives two retries 10 ms apart; filesNotSavedGiveExit4 counts
        // three requests under the same option. The failed file gives exit 4.
        QCOMPARE(run(global(m_fixture->baseUrl())
                     << QStringLiteral("sync") << QStringLiteral("--retry-delays-ms")
                     << QStringLiteral("10,10"))
                     .exitCode,
                 4);

        // Only the status run gets the Portuguese environment; the sync before it runs in English.
        const Outcome status = run(global(m_fixture->baseUrl()) << QStringLiteral("status"), portuguese);
        QCOMPARE(status.exitCode, 1);
        // The output ends with a newline, so the last part is empty; the "" entry matches it,
        // since every string starts with an empty string.
        const QStringList lines = QString::fromUtf8(status.out).split(u'\n');
        const QStringList expected =
            pt ? QStringList{"WARNING - \u00C1udio de hoje no ar, mas a \u00FAltima sincroniza\u00E7\u00E3o "
                             "teve "
                             "arquivos com falha",
                             "Conta: radio@example.com",
                             "Pasta: ",
                             "Hor\u00E1rio di\u00E1rio: ",
                             "\u00DAltima sincroniza\u00E7\u00E3o: ",
                             "N\u00E3o salvo: c.mp3 (o servi\u00E7o estava ocupado; tentado de novo mais "
                             "tarde (HTTP/1.1 503 ",
                             "No ar: DORVENTILA.MP3 = a.mp3, desde ",
                             ""}
               : QStringList{"WARNING - Today's audio on air, but the last synchronisation had failed files",
                             "Account: radio@example.com",
                             "Folder: ",
                             "Daily time: ",
                             "Last synchronisation: ",
                             "Not saved: c.mp3 (the service was busy; tried again later (HTTP/1.1 503 ",
                             "On air: DORVENTILA.MP3 = a.mp3 since ",
                             ""};
        // Lines are compared by prefix, because the folder path, the daily time, the run's time
        // and the HTTP reason vary between runs.
        QCOMPARE(lines.size(), expected.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            QVERIFY2(lines[i].startsWith(expected[i]), qPrintable(lines[i]));
        // lines[4] is the last-synchronisation line; its end names the program, the result and the
        // counts: 1 saved, 1 not saved.
        QVERIFY2(lines[4].endsWith(
                     pt ? QStringLiteral("(quivel-sync): com falhas, 1 salvo(s), 1 n\u00E3o salvo(s)")
                        : QStringLiteral("(quivel-sync): with failures, 1 saved, 1 not saved")),
                 qPrintable(lines[4]));
    }

    void statusWithoutProfileIsUnknown()
    {
        // No profile is saved, so the server address is never used.
        const Outcome status =
            run(global(QUrl(QStringLiteral("http://127.0.0.1:9"))) << QStringLiteral("status"));
        QCOMPARE(status.exitCode, 3);
        QVERIFY2(status.out.startsWith("UNKNOWN - "), status.out);
        // status only reads: it creates no journal even when it has nothing to judge.
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("journal.jsonl"))));
    }

    void emptyListIsSuccess()
    {
        serveSignIn();
        // An empty list is success: nothing printed, the stamp moves, and with nothing to publish
        // no DORVENTILA.MP3 is created.
        m_fixture->route(listPath, HttpFixture::json("[]"));
        saveProfile(m_folder);
        const Outcome outcome = run(global(m_fixture->baseUrl()) << QStringLiteral("sync"));
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(outcome.out, QByteArray());
        QVERIFY(savedStamp() != QStringLiteral("01/01/2000"));
        QVERIFY(!QFile::exists(m_folder + "/DORVENTILA.MP3"));
    }

    void filesNotSavedGiveExit4_data()
    {
        QTest::addColumn<bool>("portuguese");
        QTest::newRow("system in Portuguese") << true;
        QTest::newRow("system in English") << false;
    }

    // Every line of one run is in one language, the system's: the per-file words, the reasons and the sum.
    void filesNotSavedGiveExit4()
    {
        QFETCH(bool, portuguese);
        const bool pt = speaksPortuguese(portuguese);
        serveSignIn();
        // Four names: a.mp3 is saved; pagina.mp3 gets an HTML page; ../fora.mp3 names a path
        // outside the folder; c.mp3 answers 503 on every try.
        m_fixture->route(listPath, HttpFixture::json(R"([{"arquivo":"a.mp3"},{"arquivo":"pagina.mp3"},)"
                                                     R"({"arquivo":"../fora.mp3"},{"arquivo":"c.mp3"}])"));
        m_fixture->route("/Audios/a.mp3", audioAnswer(audio('a')));
        m_fixture->route("/Audios/pagina.mp3", HttpFixture::status(200, "<html>erro</html>", "text/html"));
        m_fixture->route("/Audios/c.mp3", HttpFixture::status(503, "busy"));
        saveProfile(m_folder);

        const Outcome outcome =
            run(global(m_fixture->baseUrl()) << QStringLiteral("sync") << QStringLiteral("--retry-delays-ms")
                                             << QStringLiteral("10,10"),
                portuguese);
        // Three of four unsaved: exit 4.
        QCOMPARE(outcome.exitCode, 4);
        // The one line on stderr sums up what failed.
        QCOMPARE(outcome.err, pt ? QByteArray("3 de 4 arquivos n\xC3\xA3o foram salvos.\n")
                                 : QByteArray("3 of 4 files were not saved.\n"));
        const QList<QByteArray> lines = outcome.out.split('\n');
        // Four result lines plus the empty part after the final newline.
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], pt ? QByteArray("salvo a.mp3") : QByteArray("saved a.mp3"));
        QCOMPARE(lines[1], pt ? QByteArray("recusado pagina.mp3: a resposta n\xC3\xA3o \xC3\xA9 \xC3\xA1udio")
                              : QByteArray("refused pagina.mp3: the answer is not audio"));
        // The reason for refusing ../fora.mp3 is not fixed by this test, only the prefix.
        QVERIFY2(lines[2].startsWith(pt ? "recusado ../fora.mp3: " : "refused ../fora.mp3: "),
                 lines[2].constData());
        QVERIFY2(lines[3].startsWith(pt ? "falhou c.mp3: " : "failed c.mp3: "), lines[3].constData());
        QCOMPARE(lines[4], QByteArray());
        // The passing failure was tried three times; the page and the unsafe name never reached disk.
        QCOMPARE(m_fixture->requestsFor("/Audios/c.mp3").size(), 3);
        QCOMPARE(readAll(m_folder + "/DORVENTILA.MP3"), audio('a'));
        QVERIFY(!QFile::exists(m_folder + "/pagina.mp3"));
        // fora.mp3 would land in m_dir, the parent of the destination folder, if the name were
        // followed.
        QVERIFY(!QFile::exists(m_dir.filePath("fora.mp3")));
        // c.mp3 must be asked for again: the stamp stays.
        QCOMPARE(savedStamp(), QStringLiteral("01/01/2000"));
    }

    // Names come from the server: one line each, and no control character reaches the terminal.
    void namesWithControlCharactersStayOnOneLine()
    {
        serveSignIn();
        QJsonArray names;
        // Three names from the server: one with an ESC sequence ended by BEL, one with a newline
        // followed by text that looks like a result line, and one with the C1 control U+009B.
        for (const QString &name : {QStringLiteral("a\u001b]0;x\u0007.mp3"), QStringLiteral("b\nsalvo c.mp3"),
                                    QStringLiteral("d\u009b2J.mp3")})
            names.append(QJsonObject{{"arquivo", name}});
        m_fixture->route(listPath, HttpFixture::json(QJsonDocument(names).toJson(QJsonDocument::Compact)));
        saveProfile(m_folder);

        const Outcome outcome = run(global(m_fixture->baseUrl()) << QStringLiteral("sync"));
        // All three are refused, so 3 of 3 are unsaved and the exit code is 4.
        QCOMPARE(outcome.exitCode, 4);
        const QList<QByteArray> lines = outcome.out.split('\n');
        QCOMPARE(lines.size(), 4);
        QCOMPARE(outcome.err, QByteArray("3 of 3 files were not saved.\n"));
        // Control characters are printed as backslash escapes (\xNN, or \n for a newline), so each
        // name stays on one line.
        QVERIFY2(lines[0].startsWith("refused a\\x1b]0;x\\x07.mp3: "), lines[0].constData());
        QVERIFY2(lines[1].startsWith("refused b\\nsalvo c.mp3: "), lines[1].constData());
        QVERIFY2(lines[2].startsWith("refused d\\x9b2J.mp3: "), lines[2].constData());
        QCOMPARE(lines[3], QByteArray());
        QVERIFY(!outcome.out.contains('\x1b'));
        QVERIFY(!outcome.out.contains('\x07'));
        // The two-byte sequence is the UTF-8 form of U+009B; it must not appear raw either.
        QVERIFY(!outcome.out.contains("\xc2\x9b"));
        // No file at all was written, not even DORVENTILA.MP3.
        QCOMPARE(QDir(m_folder).entryList(QDir::Files), QStringList());
    }

    void failuresGiveExit1_data()
    {
        QTest::addColumn<QByteArray>("listAnswer"); // empty: the list request answers 500
        QTest::addColumn<QString>("folder");        // relative to the test folder; empty: none set
        QTest::addColumn<bool>("listAsked");
        QTest::newRow("list request fails") << QByteArray() << QStringLiteral("destino") << true;
        QTest::newRow("list answer not JSON") << QByteArray("<html>") << QStringLiteral("destino") << true;
        QTest::newRow("no folder set") << QByteArray("[]") << QString() << false;
        // "sumiu" is never created under m_dir, so the saved folder no longer exists.
        QTest::newRow("folder removed") << QByteArray("[]") << QStringLiteral("sumiu") << false;
    }

    void failuresGiveExit1()
    {
        QFETCH(QByteArray, listAnswer);
        QFETCH(QString, folder);
        QFETCH(bool, listAsked);
        serveSignIn();
        // An empty listAnswer makes the list request answer 500; any other value is served as the
        // list body.
        m_fixture->route(listPath, listAnswer.isEmpty() ? HttpFixture::status(500, "falha")
                                                        : HttpFixture::json(listAnswer));
        // A null folder stands for no folder in the profile; otherwise the path is taken under
        // m_dir.
        saveProfile(folder.isEmpty() ? QString() : m_dir.filePath(folder));

        const Outcome outcome = run(global(m_fixture->baseUrl()) << QStringLiteral("sync"));
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(outcome.out, QByteArray());
        QVERIFY(!outcome.err.trimmed().isEmpty());
        if (!listAsked)
            QVERIFY2(outcome.err.contains("The folder is not set or no longer exists."),
                     outcome.err.constData());
        // In the folder rows the folder is checked before the list request, so the list is never
        // asked for.
        QCOMPARE(m_fixture->requestsFor(listPath).isEmpty(), !listAsked);
        // The real destination folder stays empty in every row.
        QCOMPARE(QDir(m_folder).entryList(QDir::Files), QStringList());
    }

    void fullDiskUnderCfgIniIsReported()
    {
        // FullDisk provides a small filesystem the test can fill; where it cannot be mounted the
        // test is skipped with its reason.
        FullDisk disk;
        if (!disk.mounted())
            QSKIP(disk.skipReason());
        // Only cfg.ini goes on the full disk; the journal is looked for beside cfg.ini, so it
        // moves there too.
        m_ini = disk.filePath(QStringLiteral("cfg.ini"));
        serveSignIn();
        m_fixture->route(listPath, HttpFixture::json("[]"));
        // The profile is written before the disk is filled, so the only write that fails is the
        // companion's own update of cfg.ini after an empty-list run.
        saveProfile(m_folder);
        const QByteArray before = readAll(m_ini);
        QVERIFY(disk.fill());

        const Outcome outcome = run(global(m_fixture->baseUrl()) << QStringLiteral("sync"));

        QVERIFY2(outcome.exitCode != 0, outcome.out.constData());
        // The message names the profile's path.
        QVERIFY2(outcome.err.contains("Unable to write to " + m_ini.toUtf8()), outcome.err.constData());
        // cfg.ini keeps its earlier bytes: the failed write left the old profile whole.
        QCOMPARE(readAll(m_ini), before);
    }

    void folderInUseByAnotherRun()
    {
        serveSignIn();
        m_fixture->route(listPath, HttpFixture::json(R"([{"arquivo":"a.mp3"}])"));
        m_fixture->route("/Audios/a.mp3", audioAnswer(audio('a')));
        saveProfile(m_folder);
        // This test process stands for the other run: the application, or another companion.
        QLockFile other(QDir(m_folder).filePath(QStringLiteral(".quivel-sync.lock")));
        // A timeout of 0 means no waiting: the lock must be free when the test takes it.
        QVERIFY(other.tryLock(0));

        const Outcome outcome = run(global(m_fixture->baseUrl()) << QStringLiteral("sync"), true);

        QCOMPARE(outcome.exitCode, 1);
        // The holder is named: this test process.
        const QString expected =
            speaksPortuguese(true)
                ? QStringLiteral("Outra sincronização (processo %1 (%2)) já está em andamento na pasta %3. "
                                 "Aguarde o fim dela e tente de novo.\n")
                : QStringLiteral("Another synchronisation (process %1 (%2)) is already running in the folder "
                                 "%3. Wait for it to end, then try again.\n");
        // The first arg() fills %1 with the pid; the second fills %2 and %3 with the application
        // name and the folder.
        QCOMPARE(outcome.err, expected.arg(QCoreApplication::applicationPid())
                                  .arg(QCoreApplication::applicationName(), m_folder)
                                  .toUtf8());
        // No list request, no file written and no stamp moved while another run holds the folder.
        QCOMPARE(m_fixture->requestsFor(listPath).size(), 0);
        QCOMPARE(QDir(m_folder).entryList(QDir::Files), QStringList());
        QCOMPARE(savedStamp(), QStringLiteral("01/01/2000"));
    }

    void refusedSignInGivesExit3()
    {
        // Sign-in answered with an inactive account.
        serveSignIn(R"([{"nome":"Rádio","ativo":"N"}])");
        m_fixture->route(listPath, HttpFixture::json(R"([{"arquivo":"a.mp3"}])"));
        saveProfile(m_folder);
        const Outcome outcome = run(global(m_fixture->baseUrl()) << QStringLiteral("sync"));
        QCOMPARE(outcome.exitCode, 3);
        // stderr is exactly the refusal line, and the list is never asked for.
        QCOMPARE(outcome.err, refusal);
        QVERIFY(m_fixture->requestsFor(listPath).isEmpty());
    }

    void serverDownGivesExit1()
    {
        saveProfile(m_folder);
        const QUrl address = m_fixture->baseUrl();
        // The address is kept and the fixture closed, so nothing listens there.
        m_fixture->close();
        const Outcome outcome =
            run(global(address) << QStringLiteral("sync") << QStringLiteral("--sign-in-wait-ms")
                                << QStringLiteral("300"));
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY(!outcome.err.trimmed().isEmpty());
        QCOMPARE(outcome.out, QByteArray());

        // The run that could not begin is recorded: monitoring hears that the tries fail, not "waiting".
        const QList<quivel::RunRecord> records =
            quivel::Journal(m_dir.filePath(QStringLiteral("journal.jsonl"))).read();
        // The only record is a failed Companion run with no files and a failure text.
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().trigger, quivel::RunTrigger::Companion);
        QCOMPARE(records.first().result, quivel::RunResult::Failed);
        QVERIFY(records.first().files.isEmpty());
        QVERIFY(!records.first().failure.isEmpty());
        const Outcome status = run(global(address) << QStringLiteral("status"));
        // Last run failed and the folder holds nothing of today: CRITICAL, exit 2.
        QCOMPARE(status.exitCode, 2);
        QVERIFY2(status.out.startsWith(
                     "CRITICAL - The last synchronisation failed and no audio of today is on air | "),
                 status.out);
    }

    // A station's network often comes up after the companion starts: the sign-in is tried again until
    // the server answers.
    void signInWaitsForTheServer()
    {
        HttpFixture::Answer notYet;
        notYet.closeSilently = true;
        // The first two sign-in requests are closed without an answer; the third gets the active
        // account.
        m_fixture->routeSequence(signInPath, {notYet, notYet, HttpFixture::json(activeAnswer)});
        m_fixture->route(listPath, HttpFixture::json("[]"));
        saveProfile(m_folder);
        const Outcome outcome =
            run(global(m_fixture->baseUrl())
                << QStringLiteral("sync") << QStringLiteral("--sign-in-wait-ms") << QStringLiteral("20000"));
        QCOMPARE(outcome.exitCode, 0);
        QCOMPARE(m_fixture->requestsFor(signInPath).size(), 3);
        QCOMPARE(m_fixture->requestsFor(listPath).size(), 1);
    }

    // Where nothing listens. --network-wait 0: the first failure is the last, at once (the default would
    // outlast runCompanion's patience), and nothing is said of waiting.
    void withoutNetworkWaitFailsAtOnce()
    {
        saveProfile(m_folder);
        const QUrl address = m_fixture->baseUrl();
        m_fixture->close();
        const Outcome outcome =
            run(global(address) << QStringLiteral("sync") << QStringLiteral("--network-wait")
                                << QStringLiteral("0"));
        QCOMPARE(outcome.exitCode, 1);
        const QList<QByteArray> lines = outcome.err.trimmed().split('\n');
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith("Could not connect to the server " + address.authority().toUtf8()),
                 outcome.err.constData());
        QCOMPARE(outcome.out, QByteArray());
        // The run never started, so the stamp stays.
        QCOMPARE(savedStamp(), QStringLiteral("01/01/2000"));
    }

    void aNetworkWaitSaysWhenItTriesAgain_data()
    {
        QTest::addColumn<bool>("portuguese");
        // Each pattern captures two HH:mm:ss times: the next try and the last one.
        QTest::addColumn<QString>("expected"); // the waiting line, as a pattern
        QTest::newRow("English")
            << false
            << "^Could not connect to the server \\S+: .+\\. Waiting for the network: trying again at "
               "(\\d\\d:\\d\\d:\\d\\d), for the last time at (\\d\\d:\\d\\d:\\d\\d)\\.$";
        QTest::newRow("Portuguese")
            << true
            << "^Sem conexão com o servidor \\S+: .+\\. Aguardando a rede: nova tentativa às "
               "(\\d\\d:\\d\\d:\\d\\d), a última às (\\d\\d:\\d\\d:\\d\\d)\\.$";
    }

    // Where nothing listens, with a short wait: one line on stderr at the first failed try says so and
    // when the next try and the last are; the failure of the last try follows it.
    void aNetworkWaitSaysWhenItTriesAgain()
    {
        QFETCH(bool, portuguese);
        QFETCH(QString, expected);
        // Only the Portuguese row is skipped where the language cannot be changed through the
        // environment.
        if (portuguese && !speaksPortuguese(portuguese))
            QSKIP("the language comes from the Wine prefix");
        saveProfile(m_folder);
        const QUrl address = m_fixture->baseUrl();
        m_fixture->close();
        // before and after bound the run, so the printed times can be checked against them.
        const QTime before = QTime::currentTime();
        const Outcome outcome =
            run(global(address) << QStringLiteral("sync") << QStringLiteral("--network-wait")
                                << QStringLiteral("2"),
                portuguese);
        const QTime after = QTime::currentTime();
        QCOMPARE(outcome.exitCode, 1);
        const QList<QByteArray> lines = outcome.err.trimmed().split('\n');
        // Two stderr lines: the waiting line, then the failure of the last try.
        QCOMPARE(lines.size(), 2);
        const QRegularExpressionMatch waiting =
            QRegularExpression(expected).match(QString::fromUtf8(lines[0]));
        QVERIFY2(waiting.hasMatch(), lines[0].constData());
        QVERIFY2(lines[0].contains(address.authority().toUtf8()), lines[0].constData());
        // Both times lie within the run (to the second, across midnight too), the last no earlier than the
        // next.
        const auto secondsAfterStart = [&](const QString &text) {
            const QTime time = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
            // before is cut to whole seconds because the printed times have none. Adding 86400 and
            // taking the remainder counts forward across midnight: from 23:59:58 to 00:00:01,
            // secsTo gives -86397, which becomes 3.
            return (QTime(before.hour(), before.minute(), before.second()).secsTo(time) + 86400) % 86400;
        };
        // The extra second covers the rounding of before down to a whole second.
        const int runSeconds = (before.secsTo(after) + 86400) % 86400 + 1;
        const int next = secondsAfterStart(waiting.captured(1));
        const int last = secondsAfterStart(waiting.captured(2));
        QVERIFY2(next >= 0 && next <= runSeconds, lines[0].constData());
        // The last try lies at least 2 seconds after the start, matching --network-wait 2, and
        // never before the next try.
        QVERIFY2(last >= next && last <= runSeconds && last >= 2, lines[0].constData());
        QVERIFY2(lines[1].contains(address.authority().toUtf8()), lines[1].constData());
        // The final line reports the failure only, with no waiting text in either language.
        QVERIFY(!lines[1].contains("Waiting") && !lines[1].contains("Aguardando"));
    }

    void withoutProfileAsksNothing()
    {
        serveSignIn();
        const Outcome outcome = run(global(m_fixture->baseUrl()) << QStringLiteral("sync"));
        QCOMPARE(outcome.exitCode, 1);
        // With no profile saved, exit 1 and not a single request to the fixture.
        QVERIFY(m_fixture->requests().isEmpty());
    }
    void watchCleansUpThenRunsOnTheCatchUpCheck_data()
    {
        QTest::addColumn<int>("fixedFileAgeDays");
        QTest::addColumn<bool>("oldFileKept");
        // The old file's age in days, and whether the watch's cleanup should keep it.
        QTest::newRow("published yesterday: purged") << 1 << false;
        QTest::newRow("published today: kept") << 0 << true;
    }

    // Against the reference service, end to end.
    void watchCleansUpThenRunsOnTheCatchUpCheck()
    {
        QFETCH(int, fixedFileAgeDays);
        QFETCH(bool, oldFileKept);
        QTemporaryDir serverDir;
        const QString accounts = serverDir.filePath("accounts.json");
        QVERIFY(QDir().mkpath(serverDir.filePath("audio")));
        // Account for the reference server. Its "ativo" is a JSON boolean, unlike the "S" string
        // the fixture answers with.
        const QJsonArray list{QJsonObject{{"email", "radio@example.com"},
                                          {"password", "segredo"},
                                          {"nome", "Rádio"},
                                          {"cidade", "Natal"},
                                          {"ativo", true}}};
        QVERIFY(writeAll(accounts, QJsonDocument(list).toJson()));
        QVERIFY(writeAll(serverDir.filePath("audio/a.mp3"), audio('a')));

        QProcess server;
        // Port 0 lets the server pick a free port; it prints "listening on <url>" as its first
        // line.
        server.start(QStringLiteral(QUIVEL_SERVER_PATH), {"--listen", "127.0.0.1:0", "--accounts", accounts,
                                                          "--audio", serverDir.filePath("audio")});
        QByteArray serverOut;
        // Accumulates the server's stdout until the first full line arrives, for up to 10 s.
        QTRY_VERIFY_WITH_TIMEOUT((serverOut += server.readAllStandardOutput()).contains('\n'), 10000);
        const QRegularExpressionMatch address =
            QRegularExpression("^listening on (\\S+)\n").match(QString::fromUtf8(serverOut));
        QVERIFY2(address.hasMatch(), serverOut.constData());

        const QDateTime published = QDateTime::currentDateTime().addDays(-fixedFileAgeDays);
        // velho.mp3 and the old DORVENTILA.MP3 get a modification time fixedFileAgeDays before
        // now.
        QVERIFY(writeAll(m_folder + "/velho.mp3", audio('v'), published));
        QVERIFY(writeAll(m_folder + "/DORVENTILA.MP3", audio('v'), published));
        saveProfile(m_folder); // no daily time saved: the catch-up check runs at once

        Running watch;
        startWatch(watch, QUrl(address.captured(1)));
        // The run's end line reports one saved file, so the check ran and finished.
        QTRY_VERIFY_WITH_TIMEOUT(watch.saw("synchronisation ended: 1 saved\n"), 20000);
        QVERIFY2(watch.out.contains("saved a.mp3\n"), watch.out.constData());
        QCOMPARE(readAll(m_folder + "/DORVENTILA.MP3"), audio('a'));
        // The log: each line with its date and time, the daily time, the file on air, the next check.
        const QList<QByteArray> lines = watch.out.trimmed().split('\n');
        // Each log line starts with a dd/MM/yyyy HH:mm:ss stamp followed by a non-space character.
        const QRegularExpression stamped("^\\d{2}/\\d{2}/\\d{4} \\d{2}:\\d{2}:\\d{2} \\S");
        for (const QByteArray &line : lines)
            QVERIFY2(stamped.match(QString::fromUtf8(line)).hasMatch(), line.constData());
        QVERIFY2(lines.first().contains("daily time: none"), lines.first().constData());
        QVERIFY2(watch.out.contains(" a.mp3 published as DORVENTILA.MP3\n"), watch.out.constData());
        // Said at the start and again after the run.
        QTRY_VERIFY_WITH_TIMEOUT(watch.saw({}) && watch.out.count("next check at ") >= 2, 20000);
        // A file from yesterday is purged before the run; one from today is kept.
        QCOMPARE(QFile::exists(m_folder + "/velho.mp3"), oldFileKept);
        if (!askToStop(watch))
            QSKIP(stopRequestsUndeliverable);
        stopWatch(watch);
        // Exactly one run in the watch's life, since the next check is ten minutes away.
        QCOMPARE(watch.out.count("synchronisation started\n"), 1);

        // The server is stopped and waited for, so it does not outlive the test.
        server.terminate();
        QTRY_COMPARE_WITH_TIMEOUT(server.state(), QProcess::NotRunning, 10000);
    }

    // Against the reference service over HTTPS with a test-only certificate: refused while its authority
    // is not trusted, synchronised once --ca-file names it.
    void syncsOverHttps()
    {
        TestCertificates certificates;
        QString error;
        QVERIFY2(certificates.make(&error), qPrintable(error));
        // Skipped where TLS cannot be tested here; the reason comes from TestCertificates.
        if (const QString why = TestCertificates::whyTlsUntestable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir serverDir;
        const QString accounts = serverDir.filePath("accounts.json");
        QVERIFY(QDir().mkpath(serverDir.filePath("audio")));
        QVERIFY(writeAll(accounts, QJsonDocument(QJsonArray{QJsonObject{{"email", "radio@example.com"},
                                                                        {"password", "segredo"},
                                                                        {"nome", "Rádio"},
                                                                        {"cidade", "Natal"},
                                                                        {"ativo", true}}})
                                       .toJson()));
        QVERIFY(writeAll(serverDir.filePath("audio/a.mp3"), audio('a')));
        QProcess server;
        server.start(QStringLiteral(QUIVEL_SERVER_PATH),
                     {"--listen", "127.0.0.1:0", "--accounts", accounts, "--audio",
                      serverDir.filePath("audio"), "--tls-cert", certificates.server().certificate,
                      "--tls-key", certificates.server().key});
        QByteArray serverOut;
        QTRY_VERIFY_WITH_TIMEOUT((serverOut += server.readAllStandardOutput()).contains('\n'), 10000);
        const QRegularExpressionMatch address =
            QRegularExpression("^listening on (https://\\S+)\n").match(QString::fromUtf8(serverOut));
        QVERIFY2(address.hasMatch(), serverOut.constData());
        saveProfile(m_folder);

        const Outcome refused =
            run(global(QUrl(address.captured(1)))
                << QStringLiteral("sync") << QStringLiteral("--sign-in-wait-ms") << QStringLiteral("0"));
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains("certificate was refused"), refused.err.constData());
        QVERIFY(!QFile::exists(m_folder + "/a.mp3"));

        const Outcome synced =
            run(global(QUrl(address.captured(1)))
                << QStringLiteral("--ca-file") << certificates.authorityFile() << QStringLiteral("sync"));
        QCOMPARE(synced.exitCode, 0);
        QCOMPARE(synced.out, QByteArray("saved a.mp3\n"));
        QCOMPARE(readAll(m_folder + "/DORVENTILA.MP3"), audio('a'));

        server.terminate();
        QTRY_COMPARE_WITH_TIMEOUT(server.state(), QProcess::NotRunning, 10000);
    }

    void terminationWaitsForTheRunningRun()
    {
        serveSignIn();
        m_fixture->route(listPath, HttpFixture::json(R"([{"arquivo":"a.mp3"}])"));
        HttpFixture::Answer slow = audioAnswer(audio('a'));
        // The audio answer is delayed 1500 ms, so the stop request arrives while the download is
        // under way.
        slow.delayMs = 1500;
        m_fixture->route("/Audios/a.mp3", slow);
        saveProfile(m_folder);

        Running watch;
        startWatch(watch, m_fixture->baseUrl());
        QTRY_VERIFY_WITH_TIMEOUT(watch.saw("started\n"), 20000);
        // Waits until the download request reached the fixture before asking to stop.
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->requestsFor("/Audios/a.mp3").size(), 1, 10000);
        if (!askToStop(watch))
            QSKIP(stopRequestsUndeliverable);
        stopWatch(watch);
        // The run finished its download before the watch left: the file was saved and published.
        QVERIFY2(watch.out.contains("saved a.mp3\n"), watch.out.constData());
        QCOMPARE(readAll(m_folder + "/DORVENTILA.MP3"), audio('a'));
    }

    void watchReportsAFailedRunAndGoesOn()
    {
        serveSignIn();
        m_fixture->route(listPath, HttpFixture::status(500, "falha"));
        saveProfile(m_folder);
        Running watch;
        startWatch(watch, m_fixture->baseUrl());
        // The failure is printed, and the watch keeps running for its next check.
        QTRY_VERIFY_WITH_TIMEOUT(watch.saw("failure: "), 20000);
        QVERIFY(watch.process.state() == QProcess::Running);
        if (!askToStop(watch))
            QSKIP(stopRequestsUndeliverable);
        stopWatch(watch);
    }

    // After midnight the minute's check purges the other day's audio before it asks the service; with the
    // service down nothing is on air and every run fails. That is critical, not "waiting for the daily
    // time", though the daily time is still ahead.
    void theDayIsJudgedAcrossAPurgeWithTheServiceDown()
    {
        serveSignIn();
        m_fixture->route(listPath, HttpFixture::status(503, "Service Unavailable"));
        saveProfile(m_folder);
        {
            TUsuario profile(m_ini);
            profile.carregarPerfil();
            // A daily time of 23:59:59 lies ahead for almost the whole day.
            profile.setHora(QStringLiteral("23:59:59"));
            profile.SalvarArquivoIni();
        }
        const QDateTime yesterday = QDateTime::currentDateTime().addDays(-1);
        for (const QString &name : {QStringLiteral("a.mp3"), QStringLiteral("DORVENTILA.MP3")}) {
            QFile file(QDir(m_folder).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(audio('a')) > 0);
            QVERIFY(file.flush()); // the time is set after the last write
            QVERIFY(file.setFileTime(yesterday, QFileDevice::FileModificationTime));
        }
        // Yesterday's good daily run in the journal, so status has a day to compare against.
        quivel::RunRecord yesterdays;
        yesterdays.start = yesterdays.end = yesterday;
        yesterdays.trigger = quivel::RunTrigger::Daily;
        yesterdays.program = QStringLiteral("quivel-sync");
        yesterdays.folder = m_folder;
        yesterdays.files = {{QStringLiteral("a.mp3"), 4096, quivel::FileOutcome::Saved, {}}};
        yesterdays.onAir = QStringLiteral("a.mp3");
        const QString journal = m_dir.filePath(QStringLiteral("journal.jsonl"));
        QVERIFY(writeAll(journal, yesterdays.toJsonLine() + '\n'));

        Running watch;
        // --retry-delays-ms 0 and checks every 300 ms make failing runs follow each other quickly.
        startWatch(watch, m_fixture->baseUrl(), {QStringLiteral("--retry-delays-ms"), QStringLiteral("0")},
                   QStringLiteral("300"));
        // Waits for at least one record after yesterday's; record 1 is then the watch's first run.
        QTRY_VERIFY2_WITH_TIMEOUT(watch.saw({}) && quivel::Journal(journal).read().size() >= 2,
                                  (watch.out + watch.err).constData(), 30000);
        const quivel::RunRecord failed = quivel::Journal(journal).read().at(1);
        QCOMPARE(failed.result, quivel::RunResult::Failed);
        // The purge removed the published file of yesterday.
        QVERIFY(!QFile::exists(QDir(m_folder).filePath(QStringLiteral("DORVENTILA.MP3"))));
        // The purge is said and recorded with the run that followed it: the empty folder is explained.
        QVERIFY(failed.purged);
        // The run's record carries the purge: two files of yesterday's date.
        QCOMPARE(failed.purged->files, 2);
        QCOMPARE(failed.purged->day, yesterday.date());
        const QByteArray said = "purged the audio of " + yesterday.date().toString(Qt::ISODate).toUtf8() +
                                " (files removed: 2)\n";
        QVERIFY2(watch.out.contains(said), watch.out.constData());
        const Outcome log = run(global(m_fixture->baseUrl()) << QStringLiteral("log"));
        QVERIFY2(log.out.contains("purged before: the audio of " +
                                  yesterday.date().toString(Qt::ISODate).toUtf8() + " (files removed: 2)"),
                 log.out.constData());

        const Outcome status = run(global(m_fixture->baseUrl()) << QStringLiteral("status"));
        QCOMPARE(status.exitCode, 2);
        QVERIFY2(status.out.startsWith(
                     "CRITICAL - The last synchronisation failed and no audio of today is on air | "),
                 status.out);
        // Not the daily time: the watch's every check tries again while nothing of today is on air.
        QVERIFY2(status.out.contains("(every check fetches until audio of today is on air)\n"), status.out);
        // No next-synchronisation line: with nothing of today on air, the daily time is not what
        // status waits for.
        QVERIFY2(!status.out.contains("Next synchronisation:"), status.out);
        if (!askToStop(watch))
            QSKIP(stopRequestsUndeliverable);
        stopWatch(watch);
    }

    // A watch says that it runs and when it tries again what failed; once it ends, status says that
    // nothing runs the schedule any more, since nothing will fetch tomorrow's audio.
    void statusSaysWhetherAScheduleRunsAndWhenItTriesNext()
    {
        serveSignIn();
        m_fixture->route(listPath, HttpFixture::json(R"([{"arquivo":"a.mp3"},{"arquivo":"b.mp3"}])"));
        m_fixture->route("/Audios/a.mp3", audioAnswer(audio('a')));
        m_fixture->route("/Audios/b.mp3", HttpFixture::status(500, "Internal Server Error"));
        saveProfile(m_folder);
        const QString beatPath = m_dir.filePath(QStringLiteral("schedule.json"));
        Running watch;
        // Retries without delay, so the failed run ends quickly and sets its next try.
        startWatch(watch, m_fixture->baseUrl(), {QStringLiteral("--retry-delays-ms"), QStringLiteral("0")});
        // The run that missed b.mp3 has ended and the schedule has set its next try.
        QTRY_VERIFY2_WITH_TIMEOUT(watch.saw({}) && quivel::ScheduleBeat::read(beatPath) &&
                                      quivel::ScheduleBeat::read(beatPath)->nextTry.isValid(),
                                  (watch.out + watch.err).constData(), 30000);
        const quivel::ScheduleBeat beat = *quivel::ScheduleBeat::read(beatPath);
        QCOMPARE(beat.program, QStringLiteral("quivel-sync"));
        // The beat's pid is the watch process's own, so status can name it.
        QCOMPARE(beat.pid, watch.process.processId());
        // The watch found its folder writable.
        QVERIFY(beat.folderWritable);
        // The watch's log sums the run up at its end.
        QTRY_VERIFY2_WITH_TIMEOUT(watch.saw("synchronisation ended: 1 saved, not saved: b.mp3\n"),
                                  watch.out.constData(), 10000);

        Outcome status = run(global(m_fixture->baseUrl()) << QStringLiteral("status"));
        QCOMPARE(status.exitCode, 1);
        QVERIFY2(status.out.startsWith("WARNING - Today's audio on air, but the last synchronisation had "
                                       "failed files | "),
                 status.out.constData());
        QVERIFY2(status.out.contains(
                     QStringLiteral("Schedule: quivel-sync (process %1) running").arg(beat.pid).toUtf8()),
                 status.out.constData());
        QVERIFY2(status.out.contains("\nNot saved: b.mp3 (error in the service (HTTP/1.1 500 Internal Server "
                                     "Error))\n"),
                 status.out.constData());
        // The next try is shown in local time as dd/MM/yyyy HH:mm.
        const QByteArray nextTry =
            "Next try: " + beat.nextTry.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")).toUtf8() +
            " (the files that failed, again)\n";
        QVERIFY2(status.out.contains(nextTry), status.out.constData());
        const Outcome asJson =
            run(global(m_fixture->baseUrl()) << QStringLiteral("status") << QStringLiteral("--json"));
        const QJsonObject schedule =
            QJsonDocument::fromJson(asJson.out).object().value("schedule").toObject();
        QCOMPARE(schedule.value("running").toBool(), true);
        // The JSON form carries the same next-try time as the beat.
        QCOMPARE(QDateTime::fromString(schedule.value("nextTry").toString(), Qt::ISODate), beat.nextTry);

        if (!askToStop(watch))
            QSKIP(stopRequestsUndeliverable);
        stopWatch(watch);
        // Stopping marks the beat as stopped instead of removing it, so status can say when the
        // schedule ended.
        QVERIFY(quivel::ScheduleBeat::read(beatPath)->stopped);
        status = run(global(m_fixture->baseUrl()) << QStringLiteral("status"));
        QCOMPARE(status.exitCode, 1);
        QVERIFY2(status.out.startsWith("WARNING - No schedule running since "), status.out.constData());
        QVERIFY2(status.out.contains("Schedule: not running; quivel-sync ended at "), status.out.constData());
        // With no schedule running, no next try is announced.
        QVERIFY2(!status.out.contains("Next try:"), status.out.constData());
    }

    void watchEndsWhenItCannotBegin_data()
    {
        QTest::addColumn<QByteArray>("signInAnswer"); // empty: the server is down
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<int>("exitCode");
        // Each row gives the sign-in answer, whether the folder exists, and the exit code
        // expected.
        QTest::newRow("refused") << QByteArray(R"([{"ativo":"N"}])") << true << 3;
        QTest::newRow("server down") << QByteArray() << true << 1;
        QTest::newRow("folder missing") << activeAnswer << false << 1;
    }

    void watchEndsWhenItCannotBegin()
    {
        QFETCH(QByteArray, signInAnswer);
        QFETCH(bool, folderExists);
        QFETCH(int, exitCode);
        serveSignIn(signInAnswer);
        saveProfile(folderExists ? m_folder : m_dir.filePath(QStringLiteral("sumiu")));
        const QUrl address = m_fixture->baseUrl();
        // In the "server down" row the fixture is closed, so the sign-in finds nothing listening.
        if (signInAnswer.isEmpty())
            m_fixture->close();
        const Outcome outcome =
            run(global(address) << QStringLiteral("watch") << QStringLiteral("--sign-in-wait-ms")
                                << QStringLiteral("300"));
        QCOMPARE(outcome.exitCode, exitCode);
        if (exitCode == 3)
            QCOMPARE(outcome.err, refusal);
        if (!folderExists)
            QVERIFY2(outcome.err.contains("The folder is not set or no longer exists."),
                     outcome.err.constData());
        // No row ever reaches the list request.
        QVERIFY(m_fixture->requestsFor(listPath).isEmpty());

        // A sign-in that failed is a failed start in the journal; a missing folder is judged as it is.
        const QList<quivel::RunRecord> records =
            quivel::Journal(m_dir.filePath(QStringLiteral("journal.jsonl"))).read();
        // A sign-in that failed leaves one Startup record marked failed; a missing folder leaves
        // no record at all.
        QCOMPARE(records.size(), folderExists ? 1 : 0);
        if (folderExists) {
            QCOMPARE(records.first().trigger, quivel::RunTrigger::Startup);
            QCOMPARE(records.first().result, quivel::RunResult::Failed);
            if (exitCode == 3)
                QCOMPARE(records.first().failure.toUtf8() + '\n', refusal);
            else
                QVERIFY(!records.first().failure.isEmpty());
        }
    }

    // A file saved while the player held DORVENTILA.MP3, as the journal keeps it: status warns that it
    // waits and log says so; once the journal notes its publication, both say it is on air.
    void statusAndLogTellAWaitingFile()
    {
        saveProfile(m_folder);
        // No sync runs in this test: the folder and the journal are written directly, with a.mp3
        // saved two minutes ago.
        const QDateTime saved = QDateTime::currentDateTime().addSecs(-120);
        // DORVENTILA.MP3 still holds older audio from the day before the save.
        QVERIFY(writeAll(m_folder + "/DORVENTILA.MP3", audio('v'), saved.addDays(-1)));
        QVERIFY(writeAll(m_folder + "/a.mp3", audio('a'), saved));
        quivel::RunRecord held;
        held.start = held.end = saved;
        held.trigger = quivel::RunTrigger::Companion;
        held.program = QStringLiteral("quivel-sync");
        held.folder = QDir::toNativeSeparators(m_folder);
        held.files = {{QStringLiteral("a.mp3"), audio('a').size(), quivel::FileOutcome::Saved,
                       QStringLiteral("held open")}};
        // awaitsRelease marks a.mp3 as saved but not yet published.
        held.files.first().awaitsRelease = true;
        const quivel::Journal journal(m_dir.filePath(QStringLiteral("journal.jsonl")));
        QVERIFY(journal.append(held));

        Outcome status = run(global(m_fixture->baseUrl()) << QStringLiteral("status"));
        QCOMPARE(status.exitCode, 1);
        QVERIFY2(status.out.startsWith(
                     "WARNING - New audio saved, waiting for DORVENTILA.MP3 to be released: a.mp3 | "),
                 status.out.constData());
        // A waiting file is neither a failure nor an unsaved file.
        QVERIFY2(!status.out.contains("Not saved:") && !status.out.contains("Failure:"),
                 status.out.constData());
        const Outcome json =
            run(global(m_fixture->baseUrl()) << QStringLiteral("status") << QStringLiteral("--json"));
        QCOMPARE(QJsonDocument::fromJson(json.out).object().value("awaitingRelease").toString(),
                 QStringLiteral("a.mp3"));
        Outcome log = run(global(m_fixture->baseUrl()) << QStringLiteral("log"));
        QVERIFY2(
            log.out.contains("| ok | saved a.mp3 (waits for DORVENTILA.MP3 to be released to go on air)"),
            log.out.constData());

        // Published by the minute's check, as a publication leaves the folder, and noted.
        QVERIFY(writeAll(m_folder + "/DORVENTILA.MP3", audio('a'), saved));
        const QDateTime at = QDateTime::currentDateTime();
        // The note records the time, the folder, the file published and the program that published
        // it.
        QVERIFY(journal.append(
            quivel::PublicationNote{at, held.folder, QStringLiteral("a.mp3"), QStringLiteral("QuivelPR")}));

        status = run(global(m_fixture->baseUrl()) << QStringLiteral("status"));
        QCOMPARE(status.exitCode, 0);
        QVERIFY2(status.out.startsWith("OK - Today's audio on air: a.mp3 | "), status.out.constData());
        QVERIFY2(!status.out.contains("waiting"), status.out.constData());
        log = run(global(m_fixture->baseUrl()) << QStringLiteral("log"));
        // log shows the publication time in dd/MM HH:mm form.
        const QByteArray since = at.toString(QStringLiteral("dd/MM HH:mm")).toUtf8();
        QVERIFY2(
            log.out.contains("saved a.mp3 (on air since " + since + ", once DORVENTILA.MP3 was released)"),
            log.out.constData());
        QVERIFY2(log.out.contains("| on air: a.mp3"), log.out.constData());
    }

    // The player holds DORVENTILA.MP3 through a companion's run: the file is saved and waits, the run ends
    // as one that saved every file, and status says it waits. Released, the next run asks from the stamp
    // the first one saved, fetches nothing, and puts the waiting file on air; status says so.
    void heldFixedFileIsSavedAndWaits()
    {
#ifndef Q_OS_WIN
        QSKIP("POSIX has no share modes: a program that reads the fixed file never stops its replacement");
#else
        serveSignIn();
        m_fixture->route("/Audios/a.mp3", audioAnswer(audio('a')));
        // The service lists a.mp3 for the first stamp and nothing for a later one.
        m_fixture->setHandler([](const HttpFixture::Request &request) {
            const QString since = QUrl::fromPercentEncoding(QUrlQuery(QString::fromLatin1(request.query))
                                                                .queryItemValue("u", QUrl::FullyEncoded)
                                                                .toLatin1());
            return HttpFixture::json(
                since.startsWith(QStringLiteral("01/01/2000")) ? R"([{"arquivo":"a.mp3"}])" : "[]");
        });
        saveProfile(m_folder);
        const QString fixed = m_folder + "/DORVENTILA.MP3";
        // The fixed file starts with yesterday's 'v' audio.
        QVERIFY(writeAll(fixed, audio('v'), QDateTime::currentDateTime().addDays(-1)));

        Outcome sync;
        {
            // The player holds the file only for the first run; leaving the block releases it.
            HeldOpen player(fixed);
            QVERIFY(player.isHeld());
            sync = run(global(m_fixture->baseUrl()) << QStringLiteral("sync"));
        }
        QCOMPARE(sync.exitCode, 0);
        // The file is saved, and a second line says it waits for the fixed file; the exit is still
        // 0.
        QCOMPARE(sync.out, QByteArray("saved a.mp3\na.mp3 waits for DORVENTILA.MP3 to be released\n"));
        QVERIFY2(sync.err.contains("Another program is using DORVENTILA.MP3"), sync.err.constData());
        // The held fixed file keeps its old bytes.
        QCOMPARE(readAll(fixed), audio('v'));
        // The stamp moved, since a.mp3 itself was saved.
        QVERIFY(savedStamp() != QStringLiteral("01/01/2000"));
        Outcome status = run(global(m_fixture->baseUrl()) << QStringLiteral("status"));
        QCOMPARE(status.exitCode, 1);
        QVERIFY2(status.out.startsWith(
                     "WARNING - New audio saved, waiting for DORVENTILA.MP3 to be released: a.mp3 | "),
                 status.out.constData());

        // Second run after release: the later stamp gets an empty list, so nothing is printed.
        sync = run(global(m_fixture->baseUrl()) << QStringLiteral("sync"));
        QCOMPARE(sync.exitCode, 0);
        QCOMPARE(sync.out, QByteArray());
        // a.mp3 was fetched only once; the second run published the file already saved.
        QCOMPARE(m_fixture->requestsFor("/Audios/a.mp3").size(), 1);
        QCOMPARE(readAll(fixed), audio('a'));
        status = run(global(m_fixture->baseUrl()) << QStringLiteral("status"));
        QCOMPARE(status.exitCode, 0);
        QVERIFY2(status.out.startsWith("OK - Today's audio on air: a.mp3 | "), status.out.constData());
#endif
    }
};

// Creates a QCoreApplication with no GUI and runs every slot. Its event loop is what the QTRY
// waits and the fixture rely on.
QTEST_GUILESS_MAIN(CliSyncTest)
#include "test_cli_sync.moc"
