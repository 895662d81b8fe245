#include "TestFiles.h"
#include "TestRuns.h"
#include "account/U_Usuario.h"
#include "base/Translations.h"
#include "gui/TrayIcon.h"
#include "gui/TrayStatus.h"
#include "gui/TrayTip.h"
#include "record/Journal.h"
#include "record/RunJournal.h"
#include "sync/JournalRuns.h"
#include "sync/SyncRun.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using quivel::FileOutcome;
using quivel::RunRecord;
using quivel::RunResult;
using quivel::RunTrigger;
using quivel::StationFacts;
using quivel::ui::RunProgress;
using testruns::morning;
using testruns::runAt;
using testruns::today;

namespace {

// A signed-in station's tray state over a folder of its own, on a clock the test moves.
struct TrayFixture {
    explicit TrayFixture(const QDateTime &start) : now(start)
    {
        QDir().mkpath(pasta);
        perfil.setPasta(pasta);
        perfil.setEmail(QStringLiteral("radio@example.com"));
        perfil.setHora(QStringLiteral("06:00:00"));
        quivel::journalRuns(run, journal);
        status = std::make_unique<quivel::ui::TrayStatus>(tray, run, journal, perfil, window);
        status->setClock([this] { return now; });
        status->setFormatSettings(quivel::FormatSettings::fromLocale(QLocale(QStringLiteral("pt_BR"))));
        notified = std::make_unique<QSignalSpy>(&tray, &quivel::ui::TrayIcon::notified);
    }

    QTemporaryDir dir;
    QString pasta = dir.filePath(QStringLiteral("destino"));
    TUsuario perfil{dir.filePath(QStringLiteral("cfg.ini"))};
    quivel::SyncRun run{perfil};
    quivel::RunJournal journal{quivel::Journal::pathBeside(perfil.enderecoIni()), QStringLiteral("QuivelPR")};
    QWidget window;
    quivel::ui::TrayIcon tray{window};
    QDateTime now;
    std::unique_ptr<quivel::ui::TrayStatus> status;
    std::unique_ptr<QSignalSpy> notified;
};

enum class OnAirKind { None, Today, Yesterday };
// What differs from a signed-in station whose folder is there.
enum class Station { AsIs, NoAccount, NoFolder, FolderGone, NotArrived };

} // namespace

Q_DECLARE_METATYPE(OnAirKind)
Q_DECLARE_METATYPE(Station)
Q_DECLARE_METATYPE(std::optional<RunRecord>)
Q_DECLARE_METATYPE(RunProgress)

class TestTrayStatus : public QObject {
    Q_OBJECT
private slots:
    // The window program always speaks Portuguese: its start-up installs these texts.
    void initTestCase() { QVERIFY(quivel::installPortugueseTexts(*QCoreApplication::instance())); }
    void tipText_data();
    void tipText();
    void notificationsAtMostOneAMinute();
    void aNewTipKeepsTheIcon();
    void notificationsCarryTheWindowsIcon_data();
    void notificationsCarryTheWindowsIcon();
    void newAudioOnAirIsNews();
    void aRunWithFilesNotSavedSaysWhich();
    void repeatedFailuresAreOneRecordAndOneNotification();
    void heldFixedFileWaitsThenGoesOnAir();
};

void TestTrayStatus::tipText_data()
{
    QTest::addColumn<QTime>("now");
    QTest::addColumn<std::optional<RunRecord>>("last");
    QTest::addColumn<OnAirKind>("onAir");
    QTest::addColumn<RunProgress>("progress");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("warning");
    QTest::addColumn<Station>("station");

    const RunProgress idle;
    const QTime after(9, 15);
    const QTime before(5, 0);
    const std::optional<RunRecord> none;
    const QString noConnection = QStringLiteral("Sem conexão com o servidor 127.0.0.1:8080.");
    // clang-format off
    QTest::newRow("ok today") << after << std::optional(runAt(morning, RunResult::Ok, 3)) << OnAirKind::Today << idle
                              << "Última sincronização: hoje às 06:00 — 3 arquivos novos" << false << Station::AsIs;
    QTest::newRow("ok today, one file") << after << std::optional(runAt(morning, RunResult::Ok, 1)) << OnAirKind::Today << idle
                                        << "Última sincronização: hoje às 06:00 — 1 arquivo novo" << false << Station::AsIs;
    QTest::newRow("ok yesterday, before the time") << before << std::optional(runAt(morning.addDays(-1), RunResult::Ok, 0)) << OnAirKind::Yesterday << idle
                                                   << "Última sincronização: ontem às 06:00 — nenhum arquivo novo" << false << Station::AsIs;
    QTest::newRow("some failed, today on air") << after << std::optional(runAt(morning, RunResult::Partial, 2, 1)) << OnAirKind::Today << idle
                                               << "Última sincronização: hoje às 06:00 — 2 arquivos novos, 1 com falha" << true << Station::AsIs;
    QTest::newRow("failed today") << after << std::optional(runAt(morning, RunResult::Failed, 0, 0, noConnection)) << OnAirKind::None << idle
                                  << "Sem áudio de hoje no ar. Falha às 06:00: " + noConnection << true << Station::AsIs;
    QTest::newRow("failed three days ago") << before << std::optional(runAt(morning.addDays(-3), RunResult::Failed, 0, 0, "a\nb")) << OnAirKind::None << idle
                                           << "Sem áudio de hoje no ar. Falha em 10/12 às 06:00: a b" << true << Station::AsIs;
    QTest::newRow("failed today, today's audio on air") << after << std::optional(runAt(morning, RunResult::Failed, 0, 0, noConnection)) << OnAirKind::Today << idle
                                                        << "Falha às 06:00: " + noConnection << true << Station::AsIs;
    QTest::newRow("some failed, nothing of today, before the time") << before << std::optional(runAt(morning, RunResult::Partial, 0, 1)) << OnAirKind::Yesterday << idle
                                                                    << "Sem áudio de hoje no ar" << true << Station::AsIs;
    QTest::newRow("a file of today did not arrive, a later run ok") << after << std::optional(runAt(morning, RunResult::Ok, 0)) << OnAirKind::Today << idle
                                                                    << "Áudio de hoje no ar, mas arquivos de hoje não chegaram: tarde.mp3, noite.mp3" << true << Station::NotArrived;
    QTest::newRow("never signed in") << before << none << OnAirKind::None << idle
                                     << "Entre com a sua conta" << false << Station::NoAccount;
    QTest::newRow("no folder chosen yet") << before << none << OnAirKind::None << idle
                                          << "Escolha a pasta de destino" << true << Station::NoFolder;
    QTest::newRow("the folder is gone") << after << std::optional(runAt(morning, RunResult::Ok, 1)) << OnAirKind::None << idle
                                        << "A Pasta não existe mais: " + QDir::toNativeSeparators("/srv/pasta") << true << Station::FolderGone;
    QTest::newRow("no audio of today after the time") << after << std::optional(runAt(morning.addDays(-1), RunResult::Ok, 1)) << OnAirKind::Yesterday << idle
                                                      << "Sem áudio de hoje no ar" << true << Station::AsIs;
    QTest::newRow("never ran, before the time") << before << none << OnAirKind::None << idle
                                                << "Nenhuma sincronização registrada" << false << Station::AsIs;
    QTest::newRow("running, before the first file") << after << none << OnAirKind::None << RunProgress{true, {}, 0, -1}
                                                    << "Sincronizando…" << false << Station::AsIs;
    QTest::newRow("running, 45%") << after << std::optional(runAt(morning, RunResult::Failed, 0, 0, "x")) << OnAirKind::None
                                  << RunProgress{true, "manha.mp3", 450, 1000} << "Sincronizando: manha.mp3 (45%)" << false << Station::AsIs;
    QTest::newRow("running, no length") << after << none << OnAirKind::None << RunProgress{true, "manha.mp3", 450, -1}
                                        << "Sincronizando: manha.mp3" << false << Station::AsIs;
    // clang-format on
}

void TestTrayStatus::tipText()
{
    QFETCH(QTime, now);
    QFETCH(std::optional<RunRecord>, last);
    QFETCH(OnAirKind, onAir);
    QFETCH(RunProgress, progress);
    QFETCH(QString, line);
    QFETCH(bool, warning);
    QFETCH(Station, station);

    StationFacts facts;
    facts.profileSaved = true;
    facts.account = station == Station::NoAccount ? QString() : QStringLiteral("radio@example.com");
    facts.folder = station == Station::NoFolder     ? QString()
                   : station == Station::FolderGone ? QStringLiteral("/srv/pasta")
                                                    : QStringLiteral("pasta");
    facts.folderExists = station != Station::NoFolder && station != Station::FolderGone;
    if (station == Station::NotArrived)
        facts.notArrivedToday = QStringList{QStringLiteral("tarde.mp3"), QStringLiteral("noite.mp3")};
    facts.dailyTime = QTime(6, 0);
    facts.now = QDateTime(today, now);
    facts.lastRun = last;
    if (onAir != OnAirKind::None) {
        facts.onAir.present = true;
        facts.onAir.name = QStringLiteral("novo0.mp3");
        facts.onAir.modified = onAir == OnAirKind::Today ? morning : morning.addDays(-1);
    }
    const quivel::ui::TrayState state = quivel::ui::trayState(facts, progress);
    QCOMPARE(state.tip, QStringLiteral("QUIVEL PR\n") + line);
    // The mark is not shown while a run is going on.
    QCOMPARE(state.warning, warning);
}

void TestTrayStatus::notificationsAtMostOneAMinute()
{
    TrayFixture f(morning.addSecs(3600));
    QWidget &window = f.window;
    quivel::ui::TrayIcon &tray = f.tray;
    quivel::RunJournal &journal = f.journal;
    QDateTime &now = f.now;
    quivel::ui::TrayStatus &status = *f.status;
    QSignalSpy &notified = *f.notified;

    // A failed run's record tells nothing by itself: whoever started the run does (the operator's box,
    // the schedule's notification); the icon's mark and tip say it meanwhile.
    emit journal.recorded(runAt(morning, RunResult::Failed, 0, 0, QStringLiteral("Sem conexão")));
    QCOMPARE(notified.size(), 0);
    QVERIFY(tray.warningShown());

    status.notifyRunFailure(QStringLiteral("Sem conexão\ncom o servidor"));
    QCOMPARE(notified.size(), 1);
    QCOMPARE(notified.at(0).at(0).toString(),
             QStringLiteral("Falha na sincronização das 07:00: Sem conexão com o servidor"));

    now = now.addSecs(59);
    status.notifyRunFailure(QStringLiteral("Servidor fora do ar"));
    QCOMPARE(notified.size(), 1); // not more than one a minute
    now = now.addSecs(2);
    status.notifyRunFailure(QStringLiteral("Servidor fora do ar"));
    QCOMPARE(notified.size(), 2);
    QCOMPARE(notified.at(1).at(0).toString(),
             QStringLiteral("Falha na sincronização das 07:01: Servidor fora do ar"));

    // The same failure again is no news, whether the window is on screen or not, until a run goes well.
    now = now.addSecs(120);
    status.notifyRunFailure(QStringLiteral("Servidor fora do ar"));
    window.show();
    now = now.addSecs(120);
    status.notifyRunFailure(QStringLiteral("Servidor fora do ar"));
    QCOMPARE(notified.size(), 2);
    emit journal.recorded(runAt(morning, RunResult::Failed, 0, 0, QStringLiteral("Servidor fora do ar")));
    now = now.addSecs(120);
    status.notifyRunFailure(QStringLiteral("Servidor fora do ar"));
    QCOMPARE(notified.size(), 2);
    emit journal.recorded(runAt(morning, RunResult::Ok, 0));
    QCOMPARE(notified.size(), 2);
    now = now.addSecs(120);
    status.notifyRunFailure(QStringLiteral("Servidor fora do ar"));
    QCOMPARE(notified.size(), 3);
}

// The tip follows every whole percent of a transfer; setting the icon again each time would redraw it in
// the tray a hundred times a file.
void TestTrayStatus::aNewTipKeepsTheIcon()
{
    QWidget window;
    window.setWindowIcon(QIcon(QStringLiteral(":/icons/app.svg")));
    quivel::ui::TrayIcon tray(window);
    tray.setState(QStringLiteral("QUIVEL PR\nFalha"), true);
    tray.show();
    QSystemTrayIcon *icon = tray.icon();
    QVERIFY(icon);
    const qint64 marked = icon->icon().cacheKey();
    for (int percent = 1; percent <= 3; ++percent)
        tray.setState(QStringLiteral("QUIVEL PR\nBaixando %1%").arg(percent), true);
    QCOMPARE(icon->toolTip(), QStringLiteral("QUIVEL PR\nBaixando 3%"));
    QCOMPARE(icon->icon().cacheKey(), marked);

    tray.setState(QStringLiteral("QUIVEL PR\nBaixando 4%"), false); // the warning goes: the mark with it
    QCOMPARE(icon->icon().cacheKey(), window.windowIcon().cacheKey());
    tray.setState(QStringLiteral("QUIVEL PR\nFalha"), true);
    QVERIFY(icon->icon().cacheKey() != marked);
    QVERIFY(icon->icon().cacheKey() != window.windowIcon().cacheKey());
}

void TestTrayStatus::notificationsCarryTheWindowsIcon_data()
{
    QTest::addColumn<QSystemTrayIcon::MessageIcon>("kind");
    QTest::addColumn<bool>("marked");
    QTest::newRow("information") << QSystemTrayIcon::Information << false;
    QTest::newRow("no kind") << QSystemTrayIcon::NoIcon << false;
    QTest::newRow("warning") << QSystemTrayIcon::Warning << true;
    QTest::newRow("critical") << QSystemTrayIcon::Critical << true;
}

void TestTrayStatus::notificationsCarryTheWindowsIcon()
{
    QFETCH(QSystemTrayIcon::MessageIcon, kind);
    QFETCH(bool, marked);
    QWidget window;
    window.setWindowIcon(QIcon(QStringLiteral(":/icons/app.svg")));
    quivel::ui::TrayIcon tray(window);
    const QIcon icon = tray.notificationIcon(kind);
    QVERIFY(!icon.isNull());
    const QImage shown = icon.pixmap(32, 32).toImage();
    const QImage plain = window.windowIcon().pixmap(32, 32).toImage();
    const QImage withMark = quivel::ui::TrayIcon::markedIcon(window.windowIcon()).pixmap(32, 32).toImage();
    QVERIFY(plain != withMark);
    QCOMPARE(shown, marked ? withMark : plain);
}

void TestTrayStatus::newAudioOnAirIsNews()
{
    TrayFixture f(morning.addSecs(600));
    const QString &pasta = f.pasta;
    quivel::ui::TrayIcon &tray = f.tray;
    quivel::RunJournal &journal = f.journal;
    QDateTime &now = f.now;
    quivel::ui::TrayStatus &status = *f.status;
    QSignalSpy &notified = *f.notified;

    QVERIFY(writeAll(pasta + QStringLiteral("/manha.mp3"), "ID3manha", morning));
    QVERIFY(writeAll(pasta + QStringLiteral("/DORVENTILA.MP3"), "ID3manha", morning));
    status.refresh(); // the first look: what is on air at start is no news
    QCOMPARE(notified.size(), 0);
    QVERIFY(!tray.warningShown());

    QVERIFY(writeAll(pasta + QStringLiteral("/tarde.mp3"), "ID3tarde", morning.addSecs(300)));
    QVERIFY(writeAll(pasta + QStringLiteral("/DORVENTILA.MP3"), "ID3tarde", morning.addSecs(300)));
    emit journal.recorded(runAt(morning.addSecs(290), RunResult::Ok, 1));
    QCOMPARE(notified.size(), 1);
    QCOMPARE(notified.at(0).at(0).toString(), QStringLiteral("Novo áudio no ar: tarde.mp3"));
    status.refresh();
    QCOMPARE(notified.size(), 1); // the same file again is no news

    // A purge leaves nothing on air: that is not news either, and the next day has no audio yet.
    QVERIFY(QFile::remove(pasta + QStringLiteral("/DORVENTILA.MP3")));
    now = now.addSecs(3600);
    status.refresh();
    QCOMPARE(notified.size(), 1);
    QVERIFY(tray.warningShown());
}

// A run that saved some files and not others says which did not arrive, with its news or alone.
void TestTrayStatus::aRunWithFilesNotSavedSaysWhich()
{
    TrayFixture f(morning.addSecs(600));
    const QString &pasta = f.pasta;
    quivel::ui::TrayIcon &tray = f.tray;
    quivel::RunJournal &journal = f.journal;
    QDateTime &now = f.now;
    quivel::ui::TrayStatus &status = *f.status;
    QSignalSpy &notified = *f.notified;
    status.refresh();

    // A new file on air, and one that failed.
    QVERIFY(writeAll(pasta + QStringLiteral("/novo0.mp3"), "ID3novo", morning));
    QVERIFY(writeAll(pasta + QStringLiteral("/DORVENTILA.MP3"), "ID3novo", morning));
    RunRecord partial = runAt(morning, RunResult::Partial, 1, 1);
    partial.onAir = QStringLiteral("novo0.mp3");
    emit journal.recorded(partial);
    QCOMPARE(notified.size(), 1);
    QCOMPARE(notified.at(0).at(0).toString(),
             QStringLiteral(
                 "Novo áudio no ar: novo0.mp3. Não foi salvo: falho0.mp3 (Sem conexão com o servidor)"));
    QVERIFY(tray.warningShown());

    // Later, nothing new on air and two files that failed.
    now = now.addSecs(120);
    emit journal.recorded(runAt(now, RunResult::Partial, 0, 2));
    QCOMPARE(notified.size(), 2);
    QCOMPARE(notified.at(1).at(0).toString(),
             QStringLiteral("2 arquivos não foram salvos: falho0.mp3, falho1.mp3"));
}

// A file that fails alike at every try (the schedule tries again every few minutes) is told once; a
// different outcome is news again.
void TestTrayStatus::repeatedFailuresAreOneRecordAndOneNotification()
{
    TrayFixture f(morning);
    for (int i = 0; i < 3; ++i) {
        f.now = morning.addSecs(600 * i);
        emit f.journal.recorded(runAt(f.now, RunResult::Partial, 0, 1));
    }
    QCOMPARE(f.notified->size(), 1);
    QCOMPARE(f.notified->at(0).at(0).toString(),
             QStringLiteral("Não foi salvo: falho0.mp3 (Sem conexão com o servidor)"));
    QVERIFY(f.tray.warningShown());
    f.now = f.now.addSecs(600);
    emit f.journal.recorded(runAt(f.now, RunResult::Partial, 0, 2));
    QCOMPARE(f.notified->size(), 2);
}

// A file saved while the player held DORVENTILA.MP3: the tip says it waits, with the warning mark; its
// publication at the release is news, and nothing of a failure is left on the icon.
void TestTrayStatus::heldFixedFileWaitsThenGoesOnAir()
{
    TrayFixture f(morning.addSecs(600));
    f.tray.show();
    const QString &pasta = f.pasta;
    QVERIFY(writeAll(pasta + QStringLiteral("/ontem.mp3"), "ID3ontem", morning.addDays(-1)));
    QVERIFY(writeAll(pasta + QStringLiteral("/DORVENTILA.MP3"), "ID3ontem", morning.addDays(-1)));
    QVERIFY(writeAll(pasta + QStringLiteral("/novo0.mp3"), "ID3novo", morning.addSecs(30)));
    f.status->refresh();
    RunRecord held = runAt(morning, RunResult::Ok, 1);
    held.folder = QDir::toNativeSeparators(pasta);
    held.files.first().awaitsRelease = true;

    f.journal.recordRun(held);

    QSystemTrayIcon *icon = f.tray.icon();
    QVERIFY(icon);
    QCOMPARE(
        icon->toolTip(),
        QStringLiteral("QUIVEL PR\nÁudio novo salvo, aguardando a liberação do DORVENTILA.MP3: novo0.mp3"));
    QVERIFY(f.tray.warningShown());
    QCOMPARE(f.notified->size(), 0);

    // Released some minutes later: the minute's check publishes it and the journal notes it.
    f.now = f.now.addSecs(300);
    QVERIFY(writeAll(pasta + QStringLiteral("/DORVENTILA.MP3"), "ID3novo", morning.addSecs(30)));
    f.journal.notePublished(QStringLiteral("novo0.mp3"));

    QCOMPARE(icon->toolTip(),
             QStringLiteral("QUIVEL PR\nÚltima sincronização: hoje às 06:00 — 1 arquivo novo"));
    QVERIFY(!f.tray.warningShown());
    QCOMPARE(f.notified->size(), 1);
    QCOMPARE(f.notified->at(0).at(0).toString(), QStringLiteral("Novo áudio no ar: novo0.mp3"));
}

QTEST_MAIN(TestTrayStatus)
#include "test_traystatus.moc"
