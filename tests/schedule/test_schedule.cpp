#include "HeldOpen.h"
#include "HttpFixture.h"
#include "TestFiles.h"
#include "account/U_Usuario.h"
#include "record/Journal.h"
#include "record/RunJournal.h"
#include "schedule/Schedule.h"
#include "sync/FileLink.h"
#include "sync/FolderLock.h"
#include "sync/JournalRuns.h"
#include "sync/SyncRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <memory>

using namespace std::chrono_literals;
using quivel::RunTrigger;
using quivel::Schedule;
using quivel::SyncRun;

Q_DECLARE_METATYPE(std::optional<RunTrigger>)

namespace {

const QByteArray listPath = "/Get/AplicativoAudios.aspx";
const QDateTime now(QDate(2022, 7, 25), QTime(14, 5, 33));

void write(const QString &path, const QByteArray &content, const QDateTime &written = {})
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.flush();
    if (written.isValid())
        QVERIFY(file.setFileTime(written, QFileDevice::FileModificationTime));
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// A profile with a destination folder, a run against the test server that lists nothing, and a
// schedule whose clock stands where the test puts it.
struct Setup {
    QTemporaryDir root;
    QString pasta;
    HttpFixture server;
    std::unique_ptr<TUsuario> perfil;
    std::unique_ptr<SyncRun> sync;
    std::unique_ptr<Schedule> schedule;
    QDateTime clock = now;

    Setup()
    {
        pasta = root.filePath(QStringLiteral("destino"));
        QDir().mkpath(pasta);
        perfil = std::make_unique<TUsuario>(root.filePath(QStringLiteral("cfg.ini")));
        perfil->service().setServer(server.baseUrl());
        perfil->setEmail(QStringLiteral("radio@example.com"));
        perfil->setPasta(pasta);
        perfil->setHora(QStringLiteral("08:00:00"));
        perfil->service().setTimeouts({2000ms, 2000ms});
        const auto format = quivel::FormatSettings::fromLocale(QLocale(QStringLiteral("pt_BR")));
        sync = std::make_unique<SyncRun>(*perfil);
        sync->setFormatSettings(format);
        sync->setClock([this] { return clock; });
        sync->setRetryDelays({1ms, 1ms});
        schedule = std::make_unique<Schedule>(*perfil, *sync);
        schedule->setFormatSettings(format);
        schedule->setClock([this] { return clock; });
        server.route(listPath, HttpFixture::json("[]"));
    }

    QString file(const QString &name) const { return QDir(pasta).filePath(name); }
    qsizetype runs() const { return server.requestsFor(listPath).size(); }
};

} // namespace

class TestSchedule : public QObject {
    Q_OBJECT
private slots:
    void verificarHorario_data();
    void verificarHorario();
    void firstTickFiresOnceAndCatchesUp();
    void publishedFileCheck_data();
    void publishedFileCheck();
    void purge();
    void purgeLeavesLinkTargets();
    void purgeIsSaid();
    void purgeWithoutFolder_data();
    void purgeWithoutFolder();
    void firstShowing_data();
    void firstShowing();
    void failedRunInATickKeepsTheTimer();
    void missingFolderInATickIsSignalled();
    void tickDuringRunStartsNothing();
    void purgeWaitsForTheRunInProgress();
    void purgeWaitsForTheOtherProgramsRun();
    void tickTakesUpAFolderSavedByTheOtherProgram();
    void missedRunIsTriedAgain_data();
    void missedRunIsTriedAgain();
    void retriesGrowThenRepeatUntilOneGetsEverything();
    void retriesEndWithTheDay();
    void retryTimerStartsTheRun();
    void publicationIsAnnounced();
    void heldFixedFileIsNoFailure();
    void waitingFileSurvivesARestart_data();
    void waitingFileSurvivesARestart();
    void keptDayIsPurgedOnceTodaysFirstFileIsOnAir();
    void serviceDownAfterMidnight_data();
    void serviceDownAfterMidnight();
    void keptDayWaitsForTheOtherProgramsRun();
};

void TestSchedule::verificarHorario_data()
{
    QTest::addColumn<QString>("locale"); // the regional settings the clock is compared under
    QTest::addColumn<QString>("hora");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<bool>("recuperar");
    QTest::addColumn<std::optional<RunTrigger>>("trigger"); // none: no run; the daily minute, or a catch-up
    QTest::newRow("half a minute early")
        << "pt_BR"
        << "08:00:00" << QTime(7, 59, 30) << true << std::optional<RunTrigger>();
    QTest::newRow("same minute") << "pt_BR"
                                 << "08:00:00" << QTime(8, 0, 5) << true << std::optional(RunTrigger::Daily);
    QTest::newRow("later in the day")
        << "pt_BR"
        << "08:00:00" << QTime(14, 5, 33) << true << std::optional(RunTrigger::Startup);
    QTest::newRow("later without catch-up")
        << "pt_BR"
        << "08:00:00" << QTime(14, 5, 33) << false << std::optional<RunTrigger>();
    QTest::newRow("same minute without catch-up")
        << "pt_BR"
        << "08:00:00" << QTime(8, 0, 59) << false << std::optional(RunTrigger::Daily);
    QTest::newRow("no daily time yet") << "pt_BR"
                                       << "" << QTime(0, 0, 1) << true << std::optional(RunTrigger::Startup);
    QTest::newRow("no daily time, no catch-up")
        << "pt_BR"
        << "" << QTime(0, 0, 1) << false << std::optional<RunTrigger>();
    QTest::newRow("time without seconds")
        << "pt_BR"
        << "08:00" << QTime(8, 0, 0) << true << std::optional(RunTrigger::Daily);
    QTest::newRow("just after midnight")
        << "pt_BR"
        << "08:00:00" << QTime(0, 0, 1) << true << std::optional<RunTrigger>();
    // 12-hour texts: "6:30:00 AM" is earlier than "10:00:00 AM" though its first characters are greater.
    QTest::newRow("en_US 9:30 before 10:00")
        << "en_US"
        << "10:00:00 AM" << QTime(9, 30) << true << std::optional<RunTrigger>();
    QTest::newRow("en_US 10:00 reached")
        << "en_US"
        << "10:00:00 AM" << QTime(10, 0, 20) << true << std::optional(RunTrigger::Daily);
    QTest::newRow("en_US afternoon past a morning time")
        << "en_US"
        << "10:00:00 AM" << QTime(13, 5) << true << std::optional(RunTrigger::Startup);
    QTest::newRow("en_US PM time not reached in the morning")
        << "en_US"
        << "6:30:00 PM" << QTime(11, 0) << true << std::optional<RunTrigger>();
    QTest::newRow("en_US one-digit hour reached")
        << "en_US"
        << "6:30:00 AM" << QTime(10, 0) << true << std::optional(RunTrigger::Startup);
    QTest::newRow("en_US a time saved under pt_BR")
        << "en_US"
        << "18:30:00" << QTime(11, 0) << true << std::optional<RunTrigger>();
    QTest::newRow("pt_BR a time saved under en_US")
        << "pt_BR"
        << "6:30:00 PM" << QTime(18, 30) << false << std::optional(RunTrigger::Daily);
    QTest::newRow("C 24-hour") << "C"
                               << "06:30:00" << QTime(6, 29, 59) << true << std::optional<RunTrigger>();
    QTest::newRow("C reached") << "C"
                               << "06:30:00" << QTime(6, 30) << true << std::optional(RunTrigger::Daily);
}

void TestSchedule::verificarHorario()
{
    QFETCH(QString, locale);
    QFETCH(QString, hora);
    QFETCH(QTime, time);
    QFETCH(bool, recuperar);
    QFETCH(std::optional<RunTrigger>, trigger);
    Setup s;
    s.schedule->setFormatSettings(
        quivel::FormatSettings::fromLocale(locale == u"C" ? QLocale::c() : QLocale(locale)));
    s.perfil->setHora(hora);
    s.clock = QDateTime(now.date(), time);

    s.schedule->VerificarHorario(recuperar);

    QCOMPARE(s.runs(), trigger ? 1 : 0);
    if (trigger)
        QCOMPARE(s.sync->trigger(), *trigger);
}

void TestSchedule::firstTickFiresOnceAndCatchesUp()
{
    Setup s;
    write(s.file("DORVENTILA.MP3"), "today", now); // keeps the minute's check quiet
    s.schedule->setIntervals(10ms, 1h);
    s.schedule->start();
    QVERIFY(s.schedule->primeiraVezTimer().isActive());
    QVERIFY(s.schedule->buscarAudiosTimer().isActive());

    QTRY_COMPARE(s.runs(), 1);
    QVERIFY(!s.schedule->primeiraVezTimer().isActive());
    QTest::qWait(50);
    QCOMPARE(s.runs(), 1); // once only
    QVERIFY(s.schedule->buscarAudiosTimer().isActive());
}

void TestSchedule::publishedFileCheck_data()
{
    QTest::addColumn<int>("ageInDays"); // of the published file; a negative age is a later date
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("keep"); // the station keeps the other day's audio on air until today's
    QTest::addColumn<bool>("purged");
    QTest::addColumn<int>("runs");
    QTest::newRow("missing") << 0 << false << false << false << 1;
    QTest::newRow("today, early") << 0 << true << false << false << 0;
    QTest::newRow("yesterday") << 1 << true << false << true << 1;
    QTest::newRow("tomorrow") << -1 << true << false << true << 1;
    // Kept on air, the other day's audio stays; the run fetches today's all the same.
    QTest::newRow("missing, kept") << 0 << false << true << false << 1;
    QTest::newRow("today, kept") << 0 << true << true << false << 0;
    QTest::newRow("yesterday, kept") << 1 << true << true << false << 1;
    QTest::newRow("tomorrow, kept") << -1 << true << true << false << 1;
}

void TestSchedule::publishedFileCheck()
{
    QFETCH(int, ageInDays);
    QFETCH(bool, exists);
    QFETCH(bool, keep);
    QFETCH(bool, purged);
    QFETCH(int, runs);
    Setup s;
    s.perfil->setManterAnterior(keep);
    write(s.file("old.mp3"), "x");
    write(s.file("notes.txt"), "x");
    // Written at 00:00:01 of its day: the dates count, not the hours between.
    if (exists)
        write(s.file("DORVENTILA.MP3"), "x", QDateTime(now.date().addDays(-ageInDays), QTime(0, 0, 1)));
    s.clock = QDateTime(now.date(), QTime(23, 59, 59));

    s.schedule->tmrBuscarAudiosTimer();

    QCOMPARE(s.runs(), runs);
    QStringList expected{"notes.txt"};
    if (!purged) {
        expected << "old.mp3";
        if (exists)
            expected.prepend("DORVENTILA.MP3");
    }
    QCOMPARE(entries(s.pasta), expected);
    QCOMPARE(s.schedule->purgeAwaitsTodaysFile(), keep && exists && ageInDays != 0);
}

void TestSchedule::purge()
{
    Setup s;
    write(s.file("a.MP3"), "x");
    write(s.file("b.mp3"), "x");
    write(s.file(".hidden.mp3"), "x");
    write(s.file("d.txt"), "x");
    write(s.file("e.mp3.txt"), "x");
    QVERIFY(QDir(s.pasta).mkdir("c.mp3"));
    write(s.file("c.mp3/inner.mp3"), "x");
    write(s.file("readonly.mp3"), "x");
    QVERIFY(QFile::setPermissions(s.file("readonly.mp3"), QFileDevice::ReadOwner));
    write(s.root.filePath("beside.mp3"), "x");
    QStringList kept{"c.mp3", "d.txt", "e.mp3.txt", "readonly.mp3"};
#ifdef Q_OS_WIN
    // Windows refuses to delete a file that a program holds open without sharing its deletion.
    write(s.file("playing.mp3"), "x");
    HeldOpen playout(s.file("playing.mp3"));
    QVERIFY(playout.isHeld());
    kept << "playing.mp3";
    kept.sort();
#endif

    s.schedule->LimparAudios();

    // The read-only file stays: the read-only attribute on Windows, the owner's write permission here.
    QCOMPARE(entries(s.pasta), kept);
    QCOMPARE(entries(s.file("c.mp3")), QStringList{"inner.mp3"});
    QVERIFY(QFile::exists(s.root.filePath("beside.mp3")));
    QCOMPARE(s.runs(), 0);
}

// The purge is said with how many files went and the day they were of, so an empty folder is explained.
void TestSchedule::purgeIsSaid()
{
    Setup s;
    const QDateTime twoDaysAgo = s.clock.addDays(-2);
    write(s.file("a.mp3"), "x", twoDaysAgo);
    write(s.file("b.mp3"), "x", twoDaysAgo);
    write(s.file("DORVENTILA.MP3"), "x", twoDaysAgo);
    write(s.file("notas.txt"), "x", twoDaysAgo);
    QSignalSpy purged(s.schedule.get(), &quivel::Schedule::purged);

    QVERIFY(s.schedule->LimparAudios());

    QCOMPARE(purged.size(), 1);
    const auto purge = purged.at(0).at(0).value<quivel::PurgeRecord>();
    QCOMPARE(purge.files, 3);
    QCOMPARE(purge.day, twoDaysAgo.date());
    QCOMPARE(purge.at, s.clock);
}

void TestSchedule::purgeLeavesLinkTargets()
{
#ifdef Q_OS_WIN
    QSKIP("QFile::link makes shell shortcuts on Windows, plain files, not symbolic links");
#endif
    Setup s;
    const QString target = s.root.filePath("target.mp3");
    write(target, "x");
    QVERIFY(QFile::link(target, s.file("link.mp3")));
    QVERIFY(QFile::link(s.root.filePath("nothing-there"), s.file("broken.mp3")));
    QVERIFY(QFile::link(s.root.path(), s.file("folder.mp3")));

    s.schedule->LimparAudios();

    QVERIFY(QFile::exists(target));
    QCOMPARE(entries(s.pasta), QStringList{"folder.mp3"}); // a link to a folder is no file
    QVERIFY(QFileInfo::exists(s.root.filePath("destino")));
}

void TestSchedule::purgeWithoutFolder_data()
{
    QTest::addColumn<QString>("pasta");
    QTest::newRow("empty") << "";
    QTest::newRow("missing") << "gone";
}

void TestSchedule::purgeWithoutFolder()
{
    QFETCH(QString, pasta);
    Setup s;
    write(s.file("a.mp3"), "x");
    write(s.root.filePath("b.mp3"), "x");
    // An empty folder must not turn into the current folder or the root.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(s.root.path());
    s.perfil->setPasta(pasta.isEmpty() ? QString() : s.root.filePath(pasta));

    s.schedule->LimparAudios();
    QDir::setCurrent(previous);

    QVERIFY(QFile::exists(s.file("a.mp3")));
    QVERIFY(QFile::exists(s.root.filePath("b.mp3")));
}

void TestSchedule::firstShowing_data()
{
    QTest::addColumn<int>("ageInDays"); // of the published file
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("keep"); // the station keeps the other day's audio on air until today's
    QTest::addColumn<bool>("purged");
    QTest::newRow("no published file") << 0 << false << false << false;
    QTest::newRow("published today") << 0 << true << false << false;
    QTest::newRow("published yesterday") << 1 << true << false << true;
    QTest::newRow("published on a later day") << -3 << true << false << true;
    QTest::newRow("published yesterday, kept") << 1 << true << true << false;
    QTest::newRow("published today, kept") << 0 << true << true << false;
}

void TestSchedule::firstShowing()
{
    QFETCH(int, ageInDays);
    QFETCH(bool, exists);
    QFETCH(bool, keep);
    QFETCH(bool, purged);
    Setup s;
    s.perfil->setManterAnterior(keep);
    write(s.file("a.mp3"), "x");
    if (exists)
        write(s.file("DORVENTILA.MP3"), "x", now.addDays(-ageInDays));

    s.schedule->limpezaInicial();

    QCOMPARE(entries(s.pasta).isEmpty(), purged);
    QCOMPARE(s.schedule->purgeAwaitsTodaysFile(), keep && ageInDays != 0);
    QCOMPARE(s.runs(), 0);
}

void TestSchedule::failedRunInATickKeepsTheTimer()
{
    Setup s;
    s.server.close();
    QSignalSpy failed(s.schedule.get(), &Schedule::tickFailed);
    s.schedule->setIntervals(1h, 20ms);
    s.schedule->start();

    QTRY_VERIFY(failed.size() >= 2); // the next tick tried again
    QVERIFY(!failed.first().first().toString().isEmpty());
    QVERIFY(s.schedule->buscarAudiosTimer().isActive());
    QVERIFY(!s.sync->isRunning());
}

void TestSchedule::missingFolderInATickIsSignalled()
{
    Setup s;
    s.perfil->setPasta(QString());
    QSignalSpy missing(s.schedule.get(), &Schedule::folderMissing);
    QSignalSpy failed(s.schedule.get(), &Schedule::tickFailed);

    s.schedule->tmrBuscarAudiosTimer();

    QCOMPARE(missing.size(), 1);
    // The core's source text; the windows show its Portuguese.
    QCOMPARE(missing.first().first().toString(),
             QStringLiteral("The folder is not set or no longer exists."));
    QCOMPARE(failed.size(), 0);
    QCOMPARE(s.server.requests().size(), 0);
}

void TestSchedule::tickDuringRunStartsNothing()
{
    Setup s;
    s.server.route(listPath, HttpFixture::json(R"([{"arquivo":"a.mp3"}])"));
    HttpFixture::Answer slow;
    slow.body = "ID3 audio";
    slow.contentType = "audio/mpeg";
    slow.delayMs = 300;
    s.server.route("/Audios/a.mp3", slow);
    int ticksDuringRun = 0;
    connect(s.sync.get(), &SyncRun::fileStarted, this, [&] {
        // The minute's check falls due while the download waits.
        QTimer::singleShot(10ms, this, [&] {
            ticksDuringRun += s.sync->isRunning() ? 1 : 0;
            s.schedule->tmrBuscarAudiosTimer();
        });
    });

    s.schedule->tmrBuscarAudiosTimer(); // no published file yet: a run

    QCOMPARE(ticksDuringRun, 1);
    QCOMPARE(s.runs(), 1);
    QCOMPARE(s.server.requestsFor("/Audios/a.mp3").size(), 1);
    QVERIFY(QFile::exists(s.file("DORVENTILA.MP3")));
}

void TestSchedule::purgeWaitsForTheRunInProgress()
{
    Setup s;
    write(s.file("DORVENTILA.MP3"), "yesterday", now.addDays(-1));
    s.server.route(listPath, HttpFixture::json(R"([{"arquivo":"a.mp3"},{"arquivo":"b.mp3"}])"));
    HttpFixture::Answer audio;
    audio.body = "ID3 a";
    audio.contentType = "audio/mpeg";
    s.server.route("/Audios/a.mp3", audio);
    audio.body = "ID3 b";
    audio.delayMs = 200; // the run waits for it
    s.server.route("/Audios/b.mp3", audio);
    // The minute's check falls due while the run waits for b.mp3, a.mp3 saved before it. Its files are
    // dated by the real clock, another day than the schedule's: a purge would take them.
    bool tickedDuringTheRun = false;
    connect(&s.server, &HttpFixture::requestReceived, this, [&] {
        if (s.server.requests().last().path != "/Audios/b.mp3")
            return;
        QTimer::singleShot(0, this, [&] {
            tickedDuringTheRun = s.sync->isRunning();
            s.schedule->tmrBuscarAudiosTimer();
        });
    });

    s.schedule->tmrBuscarAudiosTimer(); // the new day's purge, then the run

    QVERIFY(tickedDuringTheRun);
    QCOMPARE(s.runs(), 1);
    QCOMPARE(entries(s.pasta), (QStringList{"DORVENTILA.MP3", "a.mp3", "b.mp3"}));
    QCOMPARE(readAll(s.file("DORVENTILA.MP3")), QByteArray("ID3 b"));
}

void TestSchedule::purgeWaitsForTheOtherProgramsRun()
{
    Setup s;
    write(s.file("DORVENTILA.MP3"), "yesterday", now.addDays(-1));
    write(s.file("saved.mp3"), "saved by the other run, not yet published");
    {
        // The other program's run on the folder.
        quivel::FolderLock other(s.pasta);
        QCOMPARE(other.take(0ms), quivel::FolderLock::Result::Taken);

        QVERIFY(!s.schedule->LimparAudios());
        s.schedule->tmrBuscarAudiosTimer();

        QCOMPARE(entries(s.pasta), (QStringList{".quivel-sync.lock", "DORVENTILA.MP3", "saved.mp3"}));
        QCOMPARE(s.runs(), 0); // that run fetches the day's audio
    }
    // Once it has ended, the next check purges and runs.
    s.schedule->tmrBuscarAudiosTimer();
    QCOMPARE(entries(s.pasta), QStringList());
    QCOMPARE(s.runs(), 1);
}

void TestSchedule::tickTakesUpAFolderSavedByTheOtherProgram()
{
    Setup s;
    s.perfil->SalvarArquivoIni();
    write(s.file("DORVENTILA.MP3"), "today", now); // nothing to do in the old folder
    const QString other = s.root.filePath("outra");
    QVERIFY(QDir().mkpath(other));
    TUsuario companion(s.perfil->enderecoIni());
    QVERIFY(companion.carregarPerfil());
    companion.setPasta(other);
    companion.SalvarArquivoIni();
    s.server.route(listPath, HttpFixture::json(R"([{"arquivo":"a.mp3"}])"));
    HttpFixture::Answer audio;
    audio.body = "ID3 a";
    audio.contentType = "audio/mpeg";
    s.server.route("/Audios/a.mp3", audio);

    s.schedule->tmrBuscarAudiosTimer();

    QCOMPARE(s.runs(), 1);
    QCOMPARE(readAll(QDir(other).filePath("DORVENTILA.MP3")), QByteArray("ID3 a"));
    QCOMPARE(entries(s.pasta), QStringList{"DORVENTILA.MP3"});
    QVERIFY(readAll(s.perfil->enderecoIni()).contains("\r\nPasta=" + other.toUtf8() + "\r\n"));
}

void TestSchedule::missedRunIsTriedAgain_data()
{
    QTest::addColumn<HttpFixture::Answer>("list");
    QTest::addColumn<HttpFixture::Answer>("audio"); // of the one file the list names
    QTest::addColumn<bool>("triedAgain");
    const HttpFixture::Answer oneFile = HttpFixture::json(R"([{"arquivo":"a.mp3"}])");
    HttpFixture::Answer audio;
    audio.body = "ID3 audio";
    audio.contentType = "audio/mpeg";
    HttpFixture::Answer closed;
    closed.closeSilently = true;
    QTest::newRow("list: server error") << HttpFixture::status(503) << audio << true;
    QTest::newRow("list: too many requests") << HttpFixture::status(429) << audio << true;
    QTest::newRow("list: connection dropped") << closed << audio << true;
    QTest::newRow("file: server error") << oneFile << HttpFixture::status(500) << true;
    QTest::newRow("file: time-out") << oneFile << HttpFixture::status(408) << true;
    QTest::newRow("everything saved") << oneFile << audio << false;
    QTest::newRow("list: refused for good") << HttpFixture::status(404) << audio << false;
    QTest::newRow("file: refused for good") << oneFile << HttpFixture::status(404) << false;
    QTest::newRow("file: not audio") << oneFile << HttpFixture::status(200, "<html>") << false;
}

void TestSchedule::missedRunIsTriedAgain()
{
    QFETCH(HttpFixture::Answer, list);
    QFETCH(HttpFixture::Answer, audio);
    QFETCH(bool, triedAgain);
    Setup s;
    s.server.route(listPath, list);
    s.server.route("/Audios/a.mp3", audio);

    // A run of the button: the schedule tries it again all the same.
    try {
        s.sync->Sincronizar();
    } catch (...) {
    }

    QCOMPARE(s.runs(), 1);
    QCOMPARE(s.sync->missedForAPassingCause(), triedAgain);
    QCOMPARE(s.schedule->retryTimer().isActive(), triedAgain);
    if (triedAgain)
        QCOMPARE(s.schedule->retryTimer().intervalAsDuration(), 2min);
}

void TestSchedule::retriesGrowThenRepeatUntilOneGetsEverything()
{
    Setup s;
    write(s.file("DORVENTILA.MP3"), "earlier today", now); // the minute's check stays out of it
    s.server.route(listPath, HttpFixture::status(503));
    QSignalSpy failed(s.schedule.get(), &Schedule::tickFailed);

    s.schedule->tmrPrimeiraVezTimer(); // the daily run, which fails
    QList<std::chrono::milliseconds> waits;
    for (int i = 0; i < 6; ++i) {
        QVERIFY(s.schedule->retryTimer().isActive());
        waits.append(s.schedule->retryTimer().intervalAsDuration());
        s.clock = s.clock.addMSecs(waits.last().count());
        s.schedule->retryTick();
    }
    QCOMPARE(waits, (QList<std::chrono::milliseconds>{2min, 5min, 10min, 15min, 15min, 15min}));
    QCOMPARE(s.runs(), 7);
    QCOMPARE(failed.size(), 7); // each failed try is reported as today

    // The service is back: the next try gets everything and the tries stop.
    s.server.route(listPath, HttpFixture::json("[]"));
    s.schedule->retryTick();
    QCOMPARE(s.runs(), 8);
    QVERIFY(!s.schedule->retryTimer().isActive());

    // A later miss starts again from the shortest wait.
    s.server.route(listPath, HttpFixture::status(502));
    s.schedule->tmrBuscarAudiosTimer(); // published today: starts nothing
    QCOMPARE(s.runs(), 8);
    try {
        s.sync->Sincronizar();
    } catch (...) {
    }
    QCOMPARE(s.schedule->retryTimer().intervalAsDuration(), 2min);
}

void TestSchedule::retriesEndWithTheDay()
{
    Setup s;
    s.clock = QDateTime(now.date(), QTime(23, 55));
    s.server.route(listPath, HttpFixture::status(503));
    try {
        s.sync->Sincronizar();
    } catch (...) {
    }
    QVERIFY(s.schedule->retryTimer().isActive());

    // The try falls due after midnight: the new day's checks take over, with their purge.
    s.clock = QDateTime(now.date().addDays(1), QTime(0, 1));
    s.schedule->retryTick();
    QCOMPARE(s.runs(), 1);
    QVERIFY(!s.schedule->retryTimer().isActive());

    // A miss on the new day counts from the start.
    try {
        s.sync->Sincronizar();
    } catch (...) {
    }
    QCOMPARE(s.schedule->retryTimer().intervalAsDuration(), 2min);
}

void TestSchedule::retryTimerStartsTheRun()
{
    Setup s;
    write(s.file("DORVENTILA.MP3"), "earlier today", now);
    s.server.routeSequence(listPath, {HttpFixture::status(503), HttpFixture::json("[]")});
    s.schedule->setRetryIntervals({10ms});
    try {
        s.sync->Sincronizar();
    } catch (...) {
    }
    QTRY_COMPARE(s.runs(), 2);
    QVERIFY(!s.schedule->retryTimer().isActive());
}

void TestSchedule::publicationIsAnnounced()
{
    Setup s;
    // Real time: the minute's check publishes a file saved today only.
    s.clock = QDateTime::currentDateTime();
    HttpFixture::Answer audio;
    audio.body = "ID3 audio";
    audio.contentType = "audio/mpeg";
    s.server.route(listPath, HttpFixture::json(R"([{"arquivo":"a.mp3"}])"));
    s.server.route("/Audios/a.mp3", audio);
    QSignalSpy published(s.sync.get(), &SyncRun::fixedFilePublished);

    s.schedule->tmrBuscarAudiosTimer();
    QCOMPARE(published.size(), 1);

    // A folder under the fixed name cannot be replaced by a file: the saved file waits.
    QVERIFY(QFile::remove(s.file("DORVENTILA.MP3")));
    QVERIFY(QDir(s.pasta).mkpath(QStringLiteral("DORVENTILA.MP3/dentro")));
    try {
        s.sync->Sincronizar();
    } catch (...) {
    }
    QVERIFY(s.sync->hasPendingPublication());
    s.schedule->tmrBuscarAudiosTimer();
    QCOMPARE(published.size(), 1);

    // Released: the minute's check publishes it, and says so.
    QVERIFY(QDir(s.file("DORVENTILA.MP3")).removeRecursively());
    s.schedule->tmrBuscarAudiosTimer();
    QCOMPARE(published.size(), 2);
    QVERIFY(!s.sync->hasPendingPublication());
}

void TestSchedule::heldFixedFileIsNoFailure()
{
#ifndef Q_OS_WIN
    QSKIP("only Windows lets a program hold a file against replacement");
#else
    Setup s;
    s.clock = QDateTime::currentDateTime();
    HttpFixture::Answer audio;
    audio.body = "ID3 audio";
    audio.contentType = "audio/mpeg";
    s.server.route(listPath, HttpFixture::json(R"([{"arquivo":"a.mp3"}])"));
    s.server.route("/Audios/a.mp3", audio);
    write(s.file("DORVENTILA.MP3"), "on air", now); // another day's file, held by the player
    s.sync->setHeldPatience({200ms, 50ms});         // the player holds it far longer
    HeldOpen playout(s.file("DORVENTILA.MP3"));
    QVERIFY(playout.isHeld());
    QSignalSpy inUse(s.schedule.get(), &Schedule::fixedFileInUse);
    QSignalSpy failed(s.schedule.get(), &Schedule::tickFailed);

    s.schedule->tmrBuscarAudiosTimer();
    playout.release();

    QCOMPARE(inUse.size(), 1);
    QVERIFY2(inUse.first().first().toString().contains(QStringLiteral("DORVENTILA.MP3")),
             qPrintable(inUse.first().first().toString()));
    QCOMPARE(failed.size(), 0);
    // The file was saved: nothing was missed, and no run is to try again.
    QVERIFY(!s.schedule->retryTimer().isActive());
    QCOMPARE(s.runs(), 1);

    // Still held: the minute's check publishes nothing and fetches nothing again.
    HeldOpen again(s.file("DORVENTILA.MP3"));
    QVERIFY(again.isHeld());
    s.schedule->tmrBuscarAudiosTimer();
    QCOMPARE(s.runs(), 1);
    again.release();

    // Released: the minute's check puts the waiting file on air, and starts no run.
    s.schedule->tmrBuscarAudiosTimer();
    QFile published(s.file("DORVENTILA.MP3"));
    QVERIFY(published.open(QIODevice::ReadOnly));
    QCOMPARE(published.readAll(), QByteArray("ID3 audio"));
    QCOMPARE(s.runs(), 1);
    QVERIFY(!s.schedule->retryTimer().isActive());
#endif
}

void TestSchedule::waitingFileSurvivesARestart_data()
{
    QTest::addColumn<bool>("stillHeld");
    QTest::newRow("released meanwhile") << false;
    QTest::newRow("still held") << true;
}

// A file saved while the player held DORVENTILA.MP3 is not fetched again (the stamp moved past it): a
// program that starts afterwards, or the other program, learns from the journal that it waits. The first
// showing's clean-up publishes it instead of purging it, and while it is still held it stays for the
// minute's check.
void TestSchedule::waitingFileSurvivesARestart()
{
    QFETCH(bool, stillHeld);
    Setup s;
    s.clock = QDateTime::currentDateTime();
    write(s.file("DORVENTILA.MP3"), "ID3 yesterday", s.clock.addDays(-1));
    write(s.file("a.mp3"), "ID3 saved today", s.clock.addSecs(-60));
    quivel::RunJournal journal(quivel::Journal::pathBeside(s.perfil->enderecoIni()), QStringLiteral("test"));
    // What the run before the restart recorded.
    quivel::RunRecord before;
    before.start = before.end = s.clock.addSecs(-60);
    before.folder = QDir::toNativeSeparators(s.pasta);
    before.files.append({QStringLiteral("a.mp3"), 15, quivel::FileOutcome::Saved, QStringLiteral("held")});
    before.files.first().awaitsRelease = true;
    journal.recordRun(before);
    // The program as it starts again: its run knows nothing of the file but what the journal says.
    quivel::journalRuns(*s.sync, journal);
    std::atomic<bool> held{stillHeld};
    s.sync->setPublication([&held](const QString &saved, const QString &fixed, const quivel::HeldPatience &) {
        if (held)
            throw quivel::FileHeld(QStringLiteral("held open"));
        quivel::publishCopy(saved, fixed);
    });
    QSignalSpy published(s.sync.get(), &SyncRun::fixedFilePublished);

    s.schedule->limpezaInicial();

    QCOMPARE(s.runs(), 0);
    QVERIFY(QFile::exists(s.file("a.mp3")));
    if (stillHeld) {
        QCOMPARE(published.size(), 0);
        QVERIFY(s.sync->hasPendingPublication());
        // The minute's check neither purges it nor fetches; at the release it publishes it.
        s.schedule->tmrBuscarAudiosTimer();
        QCOMPARE(s.runs(), 0);
        QVERIFY(QFile::exists(s.file("a.mp3")));
        held = false;
        s.schedule->tmrBuscarAudiosTimer();
    }
    QCOMPARE(published.size(), 1);
    QCOMPARE(readAll(s.file("DORVENTILA.MP3")), QByteArray("ID3 saved today"));
    QCOMPARE(s.runs(), 0);
    // The journal says it is on air: nothing waits any more.
    const QList<quivel::RunRecord> records = journal.journal().read();
    QCOMPARE(records.size(), 1);
    QVERIFY(records.first().files.first().publishedAt.isValid());
    QCOMPARE(journal.awaitingRelease(s.pasta), QString());
}

// The station keeps yesterday's audio on air: checks fetch every minute and purge nothing until today's
// first file is published; then the other days' audio goes, recorded with the run that published it.
void TestSchedule::keptDayIsPurgedOnceTodaysFirstFileIsOnAir()
{
    Setup s;
    // Real time: downloaded files are dated by the real clock, and the purge keeps today's.
    s.clock = QDateTime::currentDateTime();
    const QDateTime yesterday = s.clock.addDays(-1);
    s.perfil->setManterAnterior(true);
    write(s.file("DORVENTILA.MP3"), "ID3 yesterday", yesterday);
    write(s.file("ontem.mp3"), "ID3 yesterday", yesterday);
    write(s.file("anteontem.MP3"), "ID3 the day before", yesterday.addDays(-1));
    write(s.file("notas.txt"), "not audio", yesterday);
    write(s.file("hoje-cedo.mp3"), "ID3 put there this morning", s.clock);
    quivel::RunJournal journal(s.root.filePath("journal.jsonl"), QStringLiteral("test"));
    quivel::journalRuns(*s.sync, journal);
    connect(s.schedule.get(), &Schedule::purged, &journal, &quivel::RunJournal::notePurge);
    QSignalSpy purged(s.schedule.get(), &Schedule::purged);
    QSignalSpy recorded(&journal, &quivel::RunJournal::recorded);
    const QStringList before = entries(s.pasta);

    // The service has nothing of today yet: each check asks again and leaves the folder alone.
    s.schedule->tmrBuscarAudiosTimer();
    s.schedule->tmrBuscarAudiosTimer();
    QCOMPARE(s.runs(), 2);
    QCOMPARE(entries(s.pasta), before);
    QCOMPARE(readAll(s.file("DORVENTILA.MP3")), QByteArray("ID3 yesterday"));
    QCOMPARE(purged.size(), 0);
    QVERIFY(s.schedule->purgeAwaitsTodaysFile());

    // Today's first file arrives and goes on air; the other days' audio goes with that run.
    s.server.route(listPath, HttpFixture::json(R"([{"arquivo":"hoje.mp3"}])"));
    HttpFixture::Answer audio;
    audio.body = "ID3 today";
    audio.contentType = "audio/mpeg";
    s.server.route("/Audios/hoje.mp3", audio);
    s.schedule->tmrBuscarAudiosTimer();

    QCOMPARE(s.runs(), 3);
    QCOMPARE(readAll(s.file("DORVENTILA.MP3")), QByteArray("ID3 today"));
    QCOMPARE(entries(s.pasta), (QStringList{"DORVENTILA.MP3", "hoje-cedo.mp3", "hoje.mp3", "notas.txt"}));
    QVERIFY(!s.schedule->purgeAwaitsTodaysFile());
    QCOMPARE(purged.size(), 1);
    const auto purge = purged.first().first().value<quivel::PurgeRecord>();
    QCOMPARE(purge.files, 2);
    QCOMPARE(purge.day, yesterday.date());
    QCOMPARE(recorded.size(), 3);
    const auto record = recorded.last().first().value<quivel::RunRecord>();
    QVERIFY(record.purged);
    QCOMPARE(record.purged->files, 2);
    QCOMPARE(record.onAir, QStringLiteral("hoje.mp3"));
    QVERIFY(!recorded.first().first().value<quivel::RunRecord>().purged);

    // Today's on air: the checks rest, and nothing more goes.
    s.schedule->tmrBuscarAudiosTimer();
    QCOMPARE(s.runs(), 3);
    QCOMPARE(purged.size(), 1);
    QCOMPARE(entries(s.pasta).size(), 4);
}

void TestSchedule::serviceDownAfterMidnight_data()
{
    QTest::addColumn<bool>("keep");
    QTest::addColumn<QStringList>("left"); // in the folder after the checks
    QTest::newRow("kept: yesterday's audio stays on air")
        << true << QStringList{"DORVENTILA.MP3", "notas.txt", "ontem.mp3"};
    QTest::newRow("not kept: the station has no audio") << false << QStringList{"notas.txt"};
}

void TestSchedule::serviceDownAfterMidnight()
{
    QFETCH(bool, keep);
    QFETCH(QStringList, left);
    Setup s;
    s.clock = QDateTime::currentDateTime();
    s.perfil->setManterAnterior(keep);
    write(s.file("DORVENTILA.MP3"), "ID3 yesterday", s.clock.addDays(-1));
    write(s.file("ontem.mp3"), "ID3 yesterday", s.clock.addDays(-1));
    write(s.file("notas.txt"), "x", s.clock.addDays(-1));
    s.server.close();
    QSignalSpy failed(s.schedule.get(), &Schedule::tickFailed);

    s.schedule->tmrBuscarAudiosTimer();
    s.schedule->tmrBuscarAudiosTimer();

    // Every check tried, and failed.
    QCOMPARE(failed.size(), 2);
    QCOMPARE(entries(s.pasta), left);
    if (keep)
        QCOMPARE(readAll(s.file("DORVENTILA.MP3")), QByteArray("ID3 yesterday"));
}

// While the other program's run holds the folder, the check neither purges nor runs; once that run has
// put today's file on air, the next check purges the other days' audio, without a run of its own.
void TestSchedule::keptDayWaitsForTheOtherProgramsRun()
{
    Setup s;
    s.clock = QDateTime::currentDateTime();
    s.perfil->setManterAnterior(true);
    write(s.file("DORVENTILA.MP3"), "ID3 yesterday", s.clock.addDays(-1));
    write(s.file("ontem.mp3"), "ID3 yesterday", s.clock.addDays(-1));
    QSignalSpy failed(s.schedule.get(), &Schedule::tickFailed);
    QSignalSpy purged(s.schedule.get(), &Schedule::purged);
    {
        quivel::FolderLock other(s.pasta);
        QCOMPARE(other.take(0ms), quivel::FolderLock::Result::Taken);

        s.schedule->tmrBuscarAudiosTimer();
        QCOMPARE(s.runs(), 0);
        QCOMPARE(failed.size(), 0);
        QVERIFY(s.schedule->purgeAwaitsTodaysFile());

        // The other run publishes today's file; while it still holds the folder, nothing goes.
        write(s.file("hoje.mp3"), "ID3 today", s.clock);
        write(s.file("DORVENTILA.MP3"), "ID3 today", s.clock);
        s.schedule->tmrBuscarAudiosTimer();
        QCOMPARE(entries(s.pasta),
                 (QStringList{".quivel-sync.lock", "DORVENTILA.MP3", "hoje.mp3", "ontem.mp3"}));
    }

    s.schedule->tmrBuscarAudiosTimer();
    QCOMPARE(entries(s.pasta), (QStringList{"DORVENTILA.MP3", "hoje.mp3"}));
    QCOMPARE(purged.size(), 1);
    QCOMPARE(purged.first().first().value<quivel::PurgeRecord>().files, 1);
    QCOMPARE(s.runs(), 0);
    QCOMPARE(failed.size(), 0);
}

QTEST_GUILESS_MAIN(TestSchedule)
#include "test_schedule.moc"
