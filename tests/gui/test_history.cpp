/*
 * Drives the history models, the on-air text and the history window with runs built by runAt. The
 * model tests hand setRecords a list and a "now", then read cells back as the strings a reader
 * sees. The window tests write a real Journal and audio files in a temporary folder, then append
 * to the journal while the window polls every 20 ms, and QTRY_COMPARE waits for the window to
 * catch up. initTestCase must install the Portuguese texts first, or none of the expected strings
 * would match.
 */
#include "TestFiles.h"
#include "TestRuns.h"
#include "base/Translations.h"
#include "gui/HistoryModel.h"
#include "gui/HistoryWindow.h"
#include "gui/TrayTip.h"
#include "record/Journal.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace testruns;

// The history window and its models: what is on air, the runs of the last 30 days, each run's files.
class TestHistory : public QObject {
    Q_OBJECT
private slots:
    // The window program always speaks Portuguese: its start-up installs these texts.
    void initTestCase() { QVERIFY(quivel::installPortugueseTexts(*QCoreApplication::instance())); }
    void historyModelKeepsThirtyDaysNewestFirst();
    void historySaysHowLongAndHowOften_data();
    void historySaysHowLongAndHowOften();
    void historyWindowFollowsTheJournal();
    void heldFixedFileWaitsThenGoesOnAir();
};

void TestHistory::historyModelKeepsThirtyDaysNewestFirst()
{
    // Built oldest first: 41 daily runs at 06:00, from 40 days back up to today.
    QList<RunRecord> records;
    for (int day = 40; day >= 0; --day)
        records.append(runAt(morning.addDays(-day), RunResult::Ok, 1));
    // The purge is attached to today's 06:00 run: it happened a minute before, took 3 files and
    // carries the day before, which the cell at row 2 shows as "de 12/12".
    records.last().purged = quivel::PurgeRecord{morning.addSecs(-60), 3, morning.date().addDays(-1)};
    // A failed run at 07:00 with no files, started by the button; as the newest start it becomes
    // row 0.
    records.append(runAt(morning.addSecs(3600), RunResult::Failed, 0, 0, QStringLiteral("Sem conexão")));
    records.last().trigger = RunTrigger::Button;
    // Started at 06:30, so once sorted by start it lands at row 1, between the 07:00 run and
    // today's 06:00 run.
    records.append(runAt(morning.addSecs(1800), RunResult::Partial, 1, 1)); // appended later, started earlier
    records.last().trigger = RunTrigger::Companion;

    quivel::ui::HistoryModel model;
    // "now" is 08:00 today, so the oldest run kept is 29 days back; the run at 06:00 on 13/11
    // falls before the cut.
    model.setRecords(records, morning.addSecs(7200));
    // Today's three, then the 29 days before: the run of 30 days ago at 06:00 is older than 08:00 then.
    QCOMPARE(model.rowCount(), 32);
    // For a failed run the last column gives its failure text; for the others it gives the file
    // counts.
    QCOMPARE(model.columnCount(), 4);
    // The start as dd/MM/yyyy HH:mm, followed by end minus start, which is 40 s for every run
    // runAt makes.
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("13/12/2026 07:00 (40 s)"));
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("Sincronizar Agora"));
    QCOMPARE(model.data(model.index(0, 2)).toString(), QStringLiteral("falhou"));
    QCOMPARE(model.data(model.index(0, 3)).toString(), QStringLiteral("Sem conexão"));
    // The failure text is also the tooltip of the result cell.
    QCOMPARE(model.data(model.index(0, 2), Qt::ToolTipRole).toString(), QStringLiteral("Sem conexão"));
    // Each trigger has its own text: Companion is "quivel-sync", Daily "horário diário" and Button
    // "Sincronizar Agora".
    QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("quivel-sync"));
    QCOMPARE(model.data(model.index(1, 2)).toString(), QStringLiteral("com falhas"));
    QCOMPARE(model.data(model.index(1, 3)).toString(), QStringLiteral("1 salvo, 1 não salvo"));
    QCOMPARE(model.data(model.index(2, 1)).toString(), QStringLiteral("horário diário"));
    // Today's first run came after the midnight purge, which explains the folder it found empty.
    QCOMPARE(model.data(model.index(2, 3)).toString(),
             QStringLiteral("Limpeza antes: 3 arquivos de 12/12 — 1 salvo"));
    // The last row is the oldest kept, 29 days before today.
    QCOMPARE(model.data(model.index(model.rowCount() - 1, 0)).toString(),
             QStringLiteral("14/11/2026 06:00 (40 s)"));
    // rowOf finds a run by its start: today's 06:00 run sits at row 2, and a start 35 days back is
    // outside the window, giving -1.
    QCOMPARE(model.rowOf(morning), 2);
    QCOMPARE(model.rowOf(morning.addDays(-35)), -1);

    quivel::ui::RunFilesModel files;
    // The 06:30 partial run. Its files come in runAt's order, saved first and then failed.
    files.setRun(model.run(1));
    QCOMPARE(files.rowCount(), 2);
    QCOMPARE(files.data(files.index(0, 0)).toString(), QStringLiteral("novo0.mp3"));
    // 2048 × 1024 bytes, shown in megabytes with two decimals and a comma.
    QCOMPARE(files.data(files.index(0, 1)).toString(), QStringLiteral("2,00 MB"));
    QCOMPARE(files.data(files.index(0, 2)).toString(), QStringLiteral("salvo"));
    QCOMPARE(files.data(files.index(1, 2)).toString(), QStringLiteral("falhou"));
    QCOMPARE(files.data(files.index(1, 3)).toString(), QStringLiteral("Sem conexão com o servidor"));
    // What the service answered is said in the reader's language, the status line kept for IT.
    RunRecord notFound = runAt(morning, RunResult::Partial, 0, 1);
    notFound.files.first().reason = QStringLiteral("HTTP/1.1 404 Not Found");
    // setRun takes a pointer, so any run can be shown, not only one held by the history model.
    files.setRun(&notFound);
    QCOMPARE(files.data(files.index(0, 3)).toString(),
             QStringLiteral("o serviço não tem este arquivo (HTTP/1.1 404 Not Found)"));
    // A null run leaves the files model with no rows.
    files.setRun(nullptr);
    QCOMPARE(files.rowCount(), 0);

    // A default OnAir means nothing is on air, and the text says DORVENTILA.MP3 is missing.
    quivel::OnAir onAir;
    QCOMPARE(quivel::ui::onAirText(onAir, morning),
             QStringLiteral("No ar: nada (DORVENTILA.MP3 não existe)"));
    // The flag, the file name and the time since then. Because "since" falls on the same day as
    // the clock, the text says "hoje".
    onAir = {true, QStringLiteral("manha.mp3"), morning};
    QCOMPARE(quivel::ui::onAirText(onAir, morning.addSecs(60)),
             QStringLiteral("No ar: DORVENTILA.MP3 = manha.mp3, desde hoje às 06:00"));
}

void TestHistory::historySaysHowLongAndHowOften_data()
{
    // Each row feeds in the gap between start and end and how many alike failures the record
    // stands for.
    QTest::addColumn<int>("seconds"); // from the first start to the last end
    QTest::addColumn<int>("repeats");
    QTest::addColumn<QString>("when");
    // A single run under a minute shows seconds, and under an hour minutes with two-digit seconds:
    // 185 s gives "3 min 05 s" and 3720 s gives "1 h 02 min". With repeats above 1 the cell gives
    // the span and the count instead; a span past midnight adds the end's date, as in "14/12
    // 01:00".
    QTest::newRow("seconds") << 41 << 1 << "13/12/2026 06:00 (41 s)";
    QTest::newRow("minutes") << 185 << 1 << "13/12/2026 06:00 (3 min 05 s)";
    QTest::newRow("hours") << 3720 << 1 << "13/12/2026 06:00 (1 h 02 min)";
    QTest::newRow("failed alike all morning") << 3 * 3600 + 5 << 180 << "13/12/2026 06:00–09:00 (180 vezes)";
    QTest::newRow("failed alike past midnight")
        << 19 * 3600 << 1100 << "13/12/2026 06:00–14/12 01:00 (1100 vezes)";
}

void TestHistory::historySaysHowLongAndHowOften()
{
    QFETCH(int, seconds);
    QFETCH(int, repeats);
    QFETCH(QString, when);
    RunRecord run = runAt(morning, RunResult::Failed, 0, 0, QStringLiteral("Sem conexão"));
    run.end = morning.addSecs(seconds);
    run.repeats = repeats;
    quivel::ui::HistoryModel model;
    // "now" is a day later, so the single run is within the 30 days.
    model.setRecords({run}, morning.addDays(1));
    QCOMPARE(model.data(model.index(0, 0)).toString(), when);
}

void TestHistory::historyWindowFollowsTheJournal()
{
    QTemporaryDir dir;
    const QString pasta = dir.filePath(QStringLiteral("destino"));
    QVERIFY(QDir().mkpath(pasta));
    // writeAll also sets each file's time. The audio file and DORVENTILA.MP3 get the same bytes
    // and the same time, and the label then names novo0.mp3 as being on air since 06:00.
    QVERIFY(writeAll(pasta + QStringLiteral("/novo0.mp3"), "ID3x", morning));
    QVERIFY(writeAll(pasta + QStringLiteral("/DORVENTILA.MP3"), "ID3x", morning));
    const quivel::Journal journal(dir.filePath(QStringLiteral("journal.jsonl")));
    QVERIFY(journal.append(runAt(morning.addDays(-1), RunResult::Ok, 1)));
    QVERIFY(journal.append(runAt(morning, RunResult::Partial, 1, 1)));

    QString folder = pasta; // the profile's, as the settings window saves it
    // The window gets the folder through a getter that captures `folder` by reference, so changing
    // the string later makes the window look at another folder on a later poll.
    quivel::ui::HistoryWindow window(journal.path(), [&folder] { return folder; });
    // The clock is fixed at 07:00 today, so 06:00 reads as "hoje".
    window.setClock([] { return morning.addSecs(3600); });
    // A short poll, so each QTRY_COMPARE sees journal and folder changes quickly.
    window.setPollInterval(std::chrono::milliseconds(20));
    window.show();
    QCOMPARE(window.lblOnAir->text(),
             QStringLiteral("No ar: DORVENTILA.MP3 = novo0.mp3, desde hoje às 06:00"));
    QCOMPARE(window.runs().rowCount(), 2);
    // The newest run is selected and its files shown.
    QCOMPARE(window.gridRuns->currentIndex().row(), 0);
    // The newest run has two files, one saved and one failed; yesterday's run at row 1 has one.
    QCOMPARE(window.files().rowCount(), 2);
    window.gridRuns->selectRow(1);
    QCOMPARE(window.files().rowCount(), 1);

    // A run ends while the window is open: it appears, and the selection stays on its run.
    QVERIFY(journal.append(runAt(morning.addSecs(1200), RunResult::Failed, 0, 0, QStringLiteral("x"))));
    QTRY_COMPARE(window.runs().rowCount(), 3);
    QCOMPARE(window.gridRuns->currentIndex().row(), 2);
    QCOMPARE(window.files().rowCount(), 1);
    // The failure label stays hidden for a run without a failure. For the failed run it appears
    // with "Falha: " before the text.
    QVERIFY(window.lblFailure->isHidden());
    window.gridRuns->selectRow(0);
    QCOMPARE(window.files().rowCount(), 0);
    QVERIFY(!window.lblFailure->isHidden());
    QCOMPARE(window.lblFailure->text(), QStringLiteral("Falha: x"));

    // Another folder saved in the settings while the window is open: what is on air there is shown.
    const QString other = dir.filePath(QStringLiteral("outra"));
    QVERIFY(QDir().mkpath(other));
    // Switching the captured folder. The new folder is empty, so the next poll shows nothing on
    // air.
    folder = other;
    QTRY_COMPARE(window.lblOnAir->text(), QStringLiteral("No ar: nada (DORVENTILA.MP3 não existe)"));
    // Files written at 06:30, the time the label then gives.
    QVERIFY(writeAll(other + QStringLiteral("/tarde.mp3"), "ID3y", morning.addSecs(1800)));
    QVERIFY(writeAll(other + QStringLiteral("/DORVENTILA.MP3"), "ID3y", morning.addSecs(1800)));
    QTRY_COMPARE(window.lblOnAir->text(),
                 QStringLiteral("No ar: DORVENTILA.MP3 = tarde.mp3, desde hoje às 06:30"));
}

// A file saved while the player held DORVENTILA.MP3: the run went well and its file waits, which the
// window says; once the journal notes its publication, the window says it is on air and since when.
void TestHistory::heldFixedFileWaitsThenGoesOnAir()
{
    QTemporaryDir dir;
    const QString pasta = dir.filePath(QStringLiteral("destino"));
    QVERIFY(QDir().mkpath(pasta));
    // Yesterday's audio and DORVENTILA.MP3 share their bytes and time, so "desde ontem às 06:00".
    // novo0.mp3 gets other bytes.
    QVERIFY(writeAll(pasta + QStringLiteral("/ontem.mp3"), "ID3x", morning.addDays(-1)));
    QVERIFY(writeAll(pasta + QStringLiteral("/DORVENTILA.MP3"), "ID3x", morning.addDays(-1)));
    QVERIFY(writeAll(pasta + QStringLiteral("/novo0.mp3"), "ID3y", morning.addSecs(30)));
    const quivel::Journal journal(dir.filePath(QStringLiteral("journal.jsonl")));
    RunRecord held = runAt(morning, RunResult::Ok, 1);
    // The run's folder in native separators; the publication note below carries the same string.
    held.folder = QDir::toNativeSeparators(pasta);
    // The file is marked as waiting. The model shows its own Portuguese text for it rather than
    // the reason stored here.
    held.files.first().awaitsRelease = true;
    held.files.first().reason = QStringLiteral("could not replace DORVENTILA.MP3: held open");
    QVERIFY(journal.append(held));

    quivel::ui::HistoryWindow window(journal.path(), [&pasta] { return pasta; });
    window.setClock([] { return morning.addSecs(3600); });
    window.setPollInterval(std::chrono::milliseconds(20));
    window.show();
    QCOMPARE(window.lblOnAir->text(),
             QStringLiteral("No ar: DORVENTILA.MP3 = ontem.mp3, desde ontem às 06:00\n"
                            "Áudio novo salvo, aguardando a liberação do DORVENTILA.MP3: novo0.mp3"));
    const QAbstractItemModel &runs = window.runs();
    // Result and Files name the model's columns, as Outcome and Reason do in the files model.
    QCOMPARE(runs.data(runs.index(0, quivel::ui::HistoryModel::Result)).toString(), QStringLiteral("ok"));
    QCOMPARE(runs.data(runs.index(0, quivel::ui::HistoryModel::Files)).toString(),
             QStringLiteral("1 salvo — novo0.mp3 aguarda a liberação do DORVENTILA.MP3 para ir ao ar"));
    QVERIFY(window.lblFailure->isHidden());
    const QAbstractItemModel &files = window.files();
    QCOMPARE(files.data(files.index(0, quivel::ui::RunFilesModel::Outcome)).toString(),
             QStringLiteral("salvo"));
    QCOMPARE(files.data(files.index(0, quivel::ui::RunFilesModel::Reason)).toString(),
             QStringLiteral("aguarda a liberação do DORVENTILA.MP3 para ir ao ar"));

    // Published at 06:05 by the minute's check.
    QVERIFY(writeAll(pasta + QStringLiteral("/DORVENTILA.MP3"), "ID3y", morning.addSecs(30)));
    // The note is stamped 06:05 and names the folder and the file that went on air.
    QVERIFY(journal.append(quivel::PublicationNote{morning.addSecs(300), held.folder,
                                                   QStringLiteral("novo0.mp3"), QStringLiteral("QuivelPR")}));

    // `runs` and `files` were taken before the note and still give the refreshed cells. The on-air
    // time comes from the file (06:00:30 shows as 06:00), while the reason gives the note's 06:05.
    QTRY_COMPARE(window.lblOnAir->text(),
                 QStringLiteral("No ar: DORVENTILA.MP3 = novo0.mp3, desde hoje às 06:00"));
    QCOMPARE(runs.data(runs.index(0, quivel::ui::HistoryModel::Files)).toString(), QStringLiteral("1 salvo"));
    QCOMPARE(files.data(files.index(0, quivel::ui::RunFilesModel::Reason)).toString(),
             QStringLiteral("no ar desde 13/12 06:05, quando o DORVENTILA.MP3 foi liberado"));
}

QTEST_MAIN(TestHistory)
#include "test_history.moc"
