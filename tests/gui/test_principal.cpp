/*
 * Tests the main window TFrmPrincipal end to end, using a local HTTP fixture and a profile stored
 * in a temporary directory. It checks the form's geometry and colours, the first showing (deleting
 * other days' audio, creating the tray icon, starting the schedule, asking for a folder), the tray
 * icon and its menu, Ver Arquivos, the progress bar during downloads, how failed runs are
 * reported, and the history window. init builds a fresh fixture and profile for every test and
 * installs a responder that records each box in m_boxes and answers from m_answers, so most tests
 * never see a real box. SettingsDriver handles modal settings windows by polling, and options()
 * keeps the schedule's timers from firing on their own.
 */
#include "HttpFixture.h"
#include "account/U_Usuario.h"
#include "base/Failure.h"
#include "base/QuitRequest.h"
#include "base/Translations.h"
#include "gui/HistoryWindow.h"
#include "gui/MessageBox.h"
#include "gui/TrayIcon.h"
#include "gui/U_Configuracoes.h"
#include "gui/U_Principal.h"
#include "record/Journal.h"
#include "schedule/Schedule.h"
#include "sync/SyncRun.h"
#include "widgets/ProgressBar.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace std::chrono_literals;

namespace {

// One box as the responder received it, in the order the boxes arrived.
struct Box {
    QString text;
    quivel::ui::MessageKind kind;
};

// Answers every settings window that opens with act(window, how many have opened), then closes it.
class SettingsDriver : public QObject {
public:
    // The 10 ms timer starts at once, so the driver must exist before the call that opens a
    // settings window; the timer then fires inside that window's exec loop.
    explicit SettingsDriver(std::function<void(QDialog *, int)> act) : m_act(std::move(act))
    {
        connect(&m_timer, &QTimer::timeout, this, &SettingsDriver::poll);
        m_timer.start(10);
    }
    // Counts the windows handed to act; each window is counted once.
    int opened() const { return m_opened; }
    // How many settings windows were shown, also those that closed before the timer saw them.
    int shown() const { return m_shown; }
    // Called once too many windows were shown, so that a loop that never waits ends the test.
    void onRunaway(std::function<void()> breaker)
    {
        // The filter goes on the whole application, so the Show event of every object passes
        // through eventFilter from now on.
        m_breaker = std::move(breaker);
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Pre-increment compared with equality: the breaker runs exactly once, on the tenth Show
        // of a settings window, and never on the ones after it.
        if (event->type() == QEvent::Show && qobject_cast<TFrmConfiguracoes *>(watched) && ++m_shown == 10 &&
            m_breaker)
            m_breaker();
        // Returning false lets the Show event go on as usual.
        return false;
    }

private:
    // Runs on each tick; only a modal settings window that has not been answered yet is handed to
    // act.
    void poll()
    {
        auto *dialog = qobject_cast<TFrmConfiguracoes *>(QApplication::activeModalWidget());
        // The "answered" property marks a window already handled, so a window that act leaves open
        // is not handed to act again on the next ticks.
        if (!dialog || dialog->property("answered").toBool())
            return;
        dialog->setProperty("answered", true);
        ++m_opened;
        // act may close or delete the window, so it is reached through a QPointer afterwards.
        QPointer<QDialog> guard(dialog);
        m_act(dialog, m_opened);
        // A window still open after act is rejected, which ends its exec and hands control back to
        // the code that opened it.
        if (guard && guard->isVisible())
            guard->reject();
    }

    std::function<void(QDialog *, int)> m_act;
    QTimer m_timer;
    int m_opened = 0;
    int m_shown = 0;
    std::function<void()> m_breaker;
};

// Builds a body of exactly size bytes: a fixed 10-byte head, then 0x55 filler; every caller passes
// at least 64.
QByteArray audioBody(qint64 size)
{
    QByteArray body("ID3\x04\x00\x00\x00\x00\x00\x00", 10);
    body.append(QByteArray(size - body.size(), '\x55'));
    return body;
}

// Without a length the body comes in chunks: one that only the connection's closing ends is never kept.
HttpFixture::Answer audioAnswer(qint64 size, bool sendLength = true)
{
    HttpFixture::Answer a;
    a.body = audioBody(size);
    a.contentType = "audio/mpeg";
    a.sendLength = sendLength;
    // The body is chunked exactly when no length is sent.
    a.chunked = !sendLength;
    // With 256 KiB chunks, a file of a few megabytes arrives in several pieces and so produces
    // several progress reports.
    a.chunkSize = 256 * 1024;
    return a;
}

// Creates a 64-byte audio file and sets its modification time.
void touch(const QString &path, const QDateTime &modified)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(audioBody(64));
    f.close();
    // setFileTime needs an open file, so the file is opened again after the write; the time is set
    // last so that the write cannot change it. A failed QVERIFY returns from this helper only.
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(modified, QFileDevice::FileModificationTime));
}

// QIcon has no equality of its own, so icons are compared as 16x16 images in one fixed pixel
// format.
QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestPrincipal : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void layoutMatchesTheForm_data();
    void layoutMatchesTheForm();
    void panelsAndTextsLook();

    void firstShowingCleansOnlyAnotherDaysAudio_data();
    void firstShowingCleansOnlyAnotherDaysAudio();
    void firstShowingPutsTheIconAndStartsTheScheduleWithAFolder();
    void firstShowingWithoutEmailAsksNothingAndStartsNothing();
    void firstShowingAsksForAFolderUntilOneExists();
    void firstShowingRunsOnce();
    void quitDuringTheFolderLoopEndsItWithoutTimers_data();
    void quitDuringTheFolderLoopEndsItWithoutTimers();

    void leftPressTogglesTheWindow_data();
    void leftPressTogglesTheWindow();
    void rightPressOpensTheMenuLate_data();
    void rightPressOpensTheMenuLate();
    void otherPressesDoNothing();
    void iconAndMenuWorkWhileAModalWindowIsOpen_data();
    void iconAndMenuWorkWhileAModalWindowIsOpen();
    void menuHideAndRestore();
    void hideButton_data();
    void hideButton();
    void closeAsksFirst_data();
    void closeAsksFirst();

    void verArquivosWithoutFolderWarnsThenOpensSettings_data();
    void verArquivosWithoutFolderWarnsThenOpensSettings();
    void verArquivosOpensTheFolder();
    void failureInAHandlerStopsAtItsEdge_data();
    void failureInAHandlerStopsAtItsEdge();

    void progressTextsDuringADownload_data();
    void progressTextsDuringADownload();
    void twoDownloadsRestartTheBar();
    void aFastDownloadIsDrawnAtItsFirstAndLastPiece();
    void anEmptiedBarNeverShowsTheLastText();
    void fileNamesAreShownAsPlainText();
    void fileNameStaysThroughEveryTry_data();
    void fileNameStaysThroughEveryTry();
    void hugeTransfersKeepTheirProportion();
    void buttonMirrorsTheRunAndRefusesASecondRun();
    void runWithoutFolderWarnsThenOpensSettings_data();
    void runWithoutFolderWarnsThenOpensSettings();
    void failedRunIsReported_data();
    void failedRunIsReported();
    void failureBoxTellsTheTimeAndClosesAfterALaterSuccess_data();
    void failureBoxTellsTheTimeAndClosesAfterALaterSuccess();
    void historyOpensOnce();
    void chosenFormatSurvivesALocaleChange();

private:
    // Options shared by the tests; each test may change them before building its window.
    PrincipalOptions options();
    std::unique_ptr<TFrmPrincipal> window(PrincipalOptions opts);
    std::unique_ptr<TFrmPrincipal> window() { return window(options()); }
    // Counts how many of the schedule's two timers are running: 0, 1 or 2.
    int activeTimers(TFrmPrincipal &w);

    // The directory that holds the profile file and the audio folder; it is recreated for every
    // test.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<HttpFixture> m_http;
    std::unique_ptr<TUsuario> m_profile;
    QString m_folder;
    // Every box the responder received, in order.
    QList<Box> m_boxes;
    // Answers queued for the next boxes; once it is empty, the responder's default answer is used.
    QList<quivel::ui::Answer> m_answers;
    // Cleared before it runs, so it runs only once.
    std::function<void()> m_duringBox; // runs once, inside the next box
    // URLs given to openUrl, which records them instead of opening them.
    QList<QUrl> m_opened;
    QDateTime m_now; // the clock of the tests that set one
};

// The window program always speaks Portuguese: its start-up installs these texts.
void TestPrincipal::initTestCase()
{
    // The texts compared below, such as "Histórico" and "Fechar", are the Portuguese ones, so
    // installing them has to succeed.
    QVERIFY(quivel::installPortugueseTexts(*QCoreApplication::instance()));
}

void TestPrincipal::init()
{
    // QuitRequest is a single shared instance, so a quit requested in one test is cleared before
    // the next one starts.
    quivel::QuitRequest::instance().resetForTest();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_folder = m_dir->filePath(QStringLiteral("audios"));
    QVERIFY(QDir().mkpath(m_folder));
    m_http = std::make_unique<HttpFixture>();
    // The profile's ini file lives in the temporary directory, and the journal is kept beside it.
    m_profile = std::make_unique<TUsuario>(m_dir->filePath(QStringLiteral("cfg.ini")));
    // The profile's service talks to the fixture's local address instead of a real server.
    m_profile->service().setServer(m_http->baseUrl());
    m_profile->setEmail(QStringLiteral("radio@example.com"));
    m_profile->setSenha(QStringLiteral("segredo"));
    m_profile->setPasta(m_folder);
    m_boxes.clear();
    m_answers.clear();
    m_opened.clear();
    m_duringBox = {};
    // Every box goes to this responder, so boxes are recorded and answered without ever opening.
    quivel::ui::setResponder([this](const QString &text, quivel::ui::MessageKind kind) {
        m_boxes.append({text, kind});
        // std::exchange clears m_duringBox before calling it, so it runs once even if it opens
        // another box itself.
        if (auto during = std::exchange(m_duringBox, {}))
            during();
        // Queued answers are used in order, one per box.
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        // By default a question is answered No, so a close question never ends a test unless a Yes
        // is queued.
        return kind == quivel::ui::MessageKind::Question ? quivel::ui::Answer::No : quivel::ui::Answer::Ok;
    });
}

void TestPrincipal::cleanup()
{
    // The responder goes first, so nothing records into m_boxes while the rest is torn down; then
    // the profile goes, before the directory that holds its file.
    quivel::ui::setResponder({});
    m_profile.reset();
    m_http.reset();
    m_dir.reset();
}

PrincipalOptions TestPrincipal::options()
{
    PrincipalOptions o;
    // The Brazilian format gives a decimal comma and a thousands dot, as in "45,56%" and
    // "5.120,00MB".
    o.format = quivel::FormatSettings::fromLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // Long enough that no scheduled tick fires during a test.
    o.primeiraVezInterval = 1h;
    o.buscarAudiosInterval = 1h;
    // Two retry delays of zero, so a try that fails is repeated without waiting.
    o.retryDelays = QList<std::chrono::milliseconds>{0ms, 0ms};
    // Records the URL and reports success instead of opening anything.
    o.openUrl = [this](const QUrl &url) {
        m_opened.append(url);
        return true;
    };
    // The tray is reported as available; tests that need it missing override this.
    o.trayAvailable = [] { return true; };
    return o;
}

int TestPrincipal::activeTimers(TFrmPrincipal &w)
{
    // Adding the two bools gives how many of the timers are running.
    return int(w.schedule().primeiraVezTimer().isActive()) + int(w.schedule().buscarAudiosTimer().isActive());
}

std::unique_ptr<TFrmPrincipal> TestPrincipal::window(PrincipalOptions opts)
{
    // Tests change m_profile after building the window and expect the window to see the change, so
    // every window in a test works on that one profile.
    return std::make_unique<TFrmPrincipal>(*m_profile, std::move(opts));
}

// --- the form ---

void TestPrincipal::layoutMatchesTheForm_data()
{
    // Each row gives a widget's objectName and its rectangle in window coordinates.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("inWindow");
    QTest::newRow("pnlFundo") << "pnlFundo" << QRect(0, 0, 468, 314);
    QTest::newRow("pnlHeader") << "pnlHeader" << QRect(2, 2, 464, 105);
    QTest::newRow("imgLogo") << "imgLogo" << QRect(2, 6, 265, 97);
    QTest::newRow("btnMinimizar") << "btnMinimizar" << QRect(405, 4, 30, 30);
    QTest::newRow("btnFechar") << "btnFechar" << QRect(436, 4, 30, 30);
    QTest::newRow("btnConfiguracoes") << "btnConfiguracoes" << QRect(418, 56, 44, 44);
    QTest::newRow("pnlBody") << "pnlBody" << QRect(2, 107, 464, 205);
    QTest::newRow("barraProgresso") << "barraProgresso" << QRect(8, 176, 452, 33);
    QTest::newRow("btnVerPasta") << "btnVerPasta" << QRect(10, 255, 177, 41);
    QTest::newRow("btnSincronizar") << "btnSincronizar" << QRect(242, 255, 210, 41);
}

void TestPrincipal::layoutMatchesTheForm()
{
    QFETCH(QString, name);
    QFETCH(QRect, inWindow);
    auto w = window();
    auto *control = w->findChild<QWidget *>(name);

    QVERIFY(control);
    // mapTo carries the control's origin up through its parent panels, so only its final place in
    // the window is compared, whatever the nesting.
    QCOMPARE(QRect(control->mapTo(w.get(), QPoint(0, 0)), control->size()), inWindow);
    QCOMPARE(w->size(), QSize(468, 314));
    QVERIFY(w->windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(w->windowTitle(), QStringLiteral("QUIVEL PR"));
}

// Checks fonts, captions, cursors and focus policies, then samples colours from a rendering of the
// window.
void TestPrincipal::panelsAndTextsLook()
{
    auto w = window();
    QCOMPARE(w->lblArquivo->mapTo(w.get(), QPoint(0, 0)), QPoint(10, 154));
    QCOMPARE(w->lblArquivo->font().pixelSize(), 13);
    QVERIFY(w->lblArquivo->font().bold());
    QCOMPARE(w->btnVerPasta->text(), QStringLiteral("Ver Arquivos"));
    QCOMPARE(w->btnSincronizar->text(), QStringLiteral("Sincronizar Agora"));
    QCOMPARE(w->btnVerPasta->iconSize(), QSize(32, 32));
    QCOMPARE(w->btnVerPasta->focusPolicy(), Qt::NoFocus);
    QCOMPARE(w->btnSincronizar->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(w->btnFechar->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(w->btnConfiguracoes->iconSize(), QSize(40, 40));
    // Both buttons use a 19-pixel bold font.
    for (QPushButton *button : {w->btnVerPasta, w->btnSincronizar}) {
        QCOMPARE(button->font().pixelSize(), 19);
        QVERIFY(button->font().bold());
        // The caption is never cut, whichever font stands in for Tahoma.
        const int caption = QFontMetrics(button->font()).horizontalAdvance(button->text());
        // The caption plus the icon must leave at least 8 pixels of the button's width free.
        QVERIFY2(caption + button->iconSize().width() <= button->width() - 8, qPrintable(button->text()));
    }

    // grab() renders the window offscreen, so the colours can be read without it being on screen.
    const QImage shot = w->grab().toImage();
    QCOMPARE(shot.pixelColor(300, 80), QColor(31, 114, 190));   // header, right of the picture
    QCOMPARE(shot.pixelColor(300, 130), QColor(115, 173, 213)); // body, above the bar
    QCOMPARE(shot.pixelColor(220, 270), QColor(115, 173, 213)); // between the two buttons
    // A button keeps the body's colour where its caption and icon do not reach.
    QCOMPARE(shot.pixelColor(12, 258), QColor(115, 173, 213));
    // Even disabled, the button keeps the body's colour near its corner.
    w->btnSincronizar->setEnabled(false);
    QCOMPARE(w->grab().toImage().pixelColor(244, 258), QColor(115, 173, 213));
}

// --- the first showing ---

void TestPrincipal::firstShowingCleansOnlyAnotherDaysAudio_data()
{
    // How many days ago the files were dated: 0 is today, 1 is yesterday and -1 is tomorrow.
    QTest::addColumn<int>("publishedDaysAgo");
    QTest::addColumn<bool>("kept");
    QTest::newRow("published today") << 0 << true;
    QTest::newRow("published yesterday") << 1 << false;
    QTest::newRow("published on a later day") << -1 << false;
}

void TestPrincipal::firstShowingCleansOnlyAnotherDaysAudio()
{
    QFETCH(int, publishedDaysAgo);
    QFETCH(bool, kept);
    // In the row for yesterday, for example, the date is one day back: both .mp3 files are deleted
    // and the .txt file stays.
    const QDateTime published = QDateTime::currentDateTime().addDays(-publishedDaysAgo);
    // An upper-case extension is deleted just like a lower-case one, while a .txt file is never
    // touched.
    touch(m_folder + "/DORVENTILA.MP3", published);
    touch(m_folder + "/a.mp3", published);
    touch(m_folder + "/notas.txt", published);

    auto w = window();
    w->show();
    QCOMPARE(QFile::exists(m_folder + "/DORVENTILA.MP3"), kept);
    QCOMPARE(QFile::exists(m_folder + "/a.mp3"), kept);
    QVERIFY(QFile::exists(m_folder + "/notas.txt"));
}

// Before show there is no icon and no timer; the first show creates the icon, clears the texts and
// starts both timers without asking anything.
void TestPrincipal::firstShowingPutsTheIconAndStartsTheScheduleWithAFolder()
{
    auto w = window();
    QVERIFY(!w->trayIcon());
    QCOMPARE(activeTimers(*w), 0);
    QCOMPARE(w->lblArquivo->text(), QStringLiteral("Arquivo"));
    // The driver's act does nothing; any settings window would still be counted and rejected, so
    // opened() == 0 proves that none opened.
    SettingsDriver driver([](QDialog *, int) {});
    w->show();
    QVERIFY(w->trayIcon());
    // The product's name, then one line of state.
    QVERIFY2(w->trayIcon()->toolTip().startsWith(QStringLiteral("QUIVEL PR\n")),
             qPrintable(w->trayIcon()->toolTip()));
    QVERIFY(w->trayIcon()->isVisible());
    QVERIFY(!w->windowIcon().isNull());
    // Showing clears the "Arquivo" caption seen before it.
    QVERIFY(w->lblArquivo->text().isEmpty());
    QVERIFY(w->barraProgresso->text().isEmpty());
    QCOMPARE(w->barraProgresso->value(), 0);
    QCOMPARE(activeTimers(*w), 2);
    QCOMPARE(driver.opened(), 0);
    QVERIFY(m_boxes.isEmpty());
}

// With neither an email nor a folder, the first show creates the icon only: no settings window, no
// timers, and the old file is left alone.
void TestPrincipal::firstShowingWithoutEmailAsksNothingAndStartsNothing()
{
    m_profile->setEmail(QString());
    m_profile->setPasta(QString());
    touch(m_dir->filePath("fora.mp3"), QDateTime::currentDateTime().addDays(-3));
    auto w = window();
    SettingsDriver driver([](QDialog *, int) {});
    w->show();
    // The wait lets the driver's timer tick, in case a settings window opens without blocking
    // show.
    QTest::qWait(50);
    QCOMPARE(driver.opened(), 0);
    QVERIFY(w->trayIcon());
    QCOMPARE(activeTimers(*w), 0);
    QVERIFY(QFile::exists(m_dir->filePath("fora.mp3")));
}

// The folder does not exist, so the first show keeps opening settings until a folder that exists
// is saved.
void TestPrincipal::firstShowingAsksForAFolderUntilOneExists()
{
    m_profile->setPasta(m_dir->filePath("sumiu"));
    auto w = window();
    bool iconBeforeAsking = false;
    int timersBeforeFolder = -1;
    SettingsDriver driver([&](QDialog *, int count) {
        // Read on every window, so the values kept are those seen on the third window, before the
        // folder is set.
        iconBeforeAsking = w->trayIcon() != nullptr;
        timersBeforeFolder = activeTimers(*w);
        // Twice closed without a folder, then a folder that exists is saved.
        if (count == 3)
            m_profile->setPasta(m_folder);
    });
    w->show();
    QCOMPARE(driver.opened(), 3);
    QVERIFY(iconBeforeAsking);
    QCOMPARE(timersBeforeFolder, 0);
    QCOMPARE(activeTimers(*w), 2);
}

// Hiding and showing again repeats none of the first showing: same icon, no settings window
// although the folder is missing, and the old file is kept.
void TestPrincipal::firstShowingRunsOnce()
{
    auto w = window();
    w->show();
    QVERIFY(w->trayIcon());
    QSystemTrayIcon *icon = w->trayIcon();
    touch(m_folder + "/a.mp3", QDateTime::currentDateTime().addDays(-2));
    m_profile->setPasta(m_dir->filePath("sumiu"));
    SettingsDriver driver([](QDialog *, int) {});
    w->hide();
    w->show();
    QTest::qWait(50);
    QCOMPARE(w->trayIcon(), icon);
    QCOMPARE(driver.opened(), 0);
    QVERIFY(QFile::exists(m_folder + "/a.mp3"));
}

void TestPrincipal::quitDuringTheFolderLoopEndsItWithoutTimers_data()
{
    // throughFechar chooses the menu's Fechar over a quit requested directly; shownInsideTheLoop
    // chooses showing from inside the application's loop over showing before it starts.
    QTest::addColumn<bool>("throughFechar");
    QTest::addColumn<bool>("shownInsideTheLoop");
    QTest::newRow("Fechar before the application's loop runs") << true << false;
    QTest::newRow("Fechar inside the application's loop") << true << true;
    QTest::newRow("a quit requested elsewhere") << false << true;
}

void TestPrincipal::quitDuringTheFolderLoopEndsItWithoutTimers()
{
    QFETCH(bool, throughFechar);
    QFETCH(bool, shownInsideTheLoop);
    m_profile->setPasta(m_dir->filePath("sumiu"));
    // Yes answers the close question that Fechar asks.
    m_answers = {quivel::ui::Answer::Yes};
    auto w = window();
    bool settingsClosedByTheQuit = false;
    SettingsDriver driver([&](QDialog *settings, int) {
        if (throughFechar)
            w->tray().MenuFechar->trigger();
        else
            quivel::QuitRequest::instance().request();
        // Records whether the quit had already closed the settings window by the time the trigger
        // returned.
        settingsClosedByTheQuit = !settings->isVisible();
    });
    // Should the loop go on opening windows that close at once, this ends it and the test fails.
    driver.onRunaway([&] { m_profile->setPasta(m_folder); });
    // The application's loop ends by itself only when the application quits.
    QTimer fallback;
    fallback.setSingleShot(true);
    // Exits with 99 if nothing quits within a second; a result of 0 shows that the quit ended the
    // loop.
    connect(&fallback, &QTimer::timeout, this, [] { QCoreApplication::exit(99); });

    bool showReturned = false;
    auto showWindow = [&] {
        w->show();
        showReturned = true;
        // The fallback starts only once show has returned, so the time spent in the folder loop
        // does not count against it.
        fallback.start(1000);
    };
    if (shownInsideTheLoop)
        QTimer::singleShot(0, this, showWindow);
    else
        showWindow();
    // The application's own loop, which does not start when the quit came before it.
    const int rc = quivel::runEventLoopUntilQuit();

    QVERIFY(showReturned);
    QCOMPARE(rc, 0);
    // One window handed to act and one Show seen: a loop that went on reopening windows would
    // count more.
    QCOMPARE(driver.opened(), 1);
    QCOMPARE(driver.shown(), 1);
    QVERIFY(settingsClosedByTheQuit);
    QVERIFY(w->encerramentoPedido());
    QCOMPARE(activeTimers(*w), 0);
    // Only Fechar asks the close question; a quit requested elsewhere asks nothing.
    if (throughFechar) {
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes.at(0).text, QStringLiteral("Deseja realmente fechar o sistema"));
    }
}

// --- the notification icon and its menu ---

void TestPrincipal::leftPressTogglesTheWindow_data()
{
    // Whether the notification area is reported as available.
    QTest::addColumn<bool>("tray");
    QTest::newRow("with a notification area") << true;
    QTest::newRow("without one the window is minimised") << false;
}

// No email, so the first show does nothing beyond the icon.
void TestPrincipal::leftPressTogglesTheWindow()
{
    QFETCH(bool, tray);
    auto opts = options();
    opts.trayAvailable = [tray] { return tray; };
    m_profile->setEmail(QString());
    auto w = window(std::move(opts));
    w->show();
    // A left press (Trigger) hides the window when there is a tray and minimises it when there is
    // none.
    w->tray().WMIconeBandeja(QSystemTrayIcon::Trigger);
    if (tray)
        QVERIFY(!w->isVisible());
    else
        QVERIFY(w->isMinimized());
    // A second left press brings it back, visible and not minimised.
    w->tray().WMIconeBandeja(QSystemTrayIcon::Trigger);
    QVERIFY(w->isVisible());
    QVERIFY(!w->isMinimized());
    // A left press never starts the timer that opens the menu.
    QVERIFY(!w->tray().TimerPopup->isActive());
}

// The first menu entry's caption and icon follow the window: Ocultar while it is shown, Restaurar
// while it is hidden.
void TestPrincipal::rightPressOpensTheMenuLate_data()
{
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("image");
    QTest::newRow("window shown") << true << "Ocultar"
                                  << ":/icons/menu-hide.svg";
    QTest::newRow("window hidden") << false << "Restaurar"
                                   << ":/icons/menu-restore.svg";
}

void TestPrincipal::rightPressOpensTheMenuLate()
{
    QFETCH(bool, visible);
    QFETCH(QString, caption);
    QFETCH(QString, image);
    m_profile->setEmail(QString());
    auto w = window();
    w->show();
    if (!visible)
        w->hide();
    // A right press (Context) does not open the menu at once; it starts the 200 ms TimerPopup, and
    // the menu opens when that fires.
    w->tray().WMIconeBandeja(QSystemTrayIcon::Context);
    QVERIFY(w->tray().TimerPopup->isActive());
    QCOMPARE(w->tray().TimerPopup->interval(), 200);
    QVERIFY(!w->tray().PopupTrayIcon->isVisible());
    // Waits up to 2 seconds for the timer to fire and the menu to appear.
    QTRY_VERIFY_WITH_TIMEOUT(w->tray().PopupTrayIcon->isVisible(), 2000);
    QVERIFY(!w->tray().TimerPopup->isActive());
    QCOMPARE(w->isVisible(), visible);

    const QList<QAction *> items = w->tray().PopupTrayIcon->actions();
    // Four entries: hide or restore, Histórico, a separator and Fechar.
    QCOMPARE(items.size(), 4);
    QCOMPARE(items.at(0)->text(), caption);
    QCOMPARE(iconImage(items.at(0)->icon()), iconImage(QIcon(image)));
    QCOMPARE(items.at(1)->text(), QStringLiteral("Histórico"));
    QVERIFY(items.at(2)->isSeparator());
    QCOMPARE(items.at(3)->text(), QStringLiteral("Fechar"));
    QCOMPARE(iconImage(items.at(3)->icon()), iconImage(QIcon(":/icons/menu-close.svg")));
    // The two icons must differ, or the icon check above would pass in both rows.
    QVERIFY(iconImage(QIcon(":/icons/menu-hide.svg")) != iconImage(QIcon(":/icons/menu-restore.svg")));
    w->tray().PopupTrayIcon->close();
}

// Double, middle and unknown presses neither hide the window nor start the menu timer.
void TestPrincipal::otherPressesDoNothing()
{
    m_profile->setEmail(QString());
    auto w = window();
    w->show();
    for (auto reason : {QSystemTrayIcon::DoubleClick, QSystemTrayIcon::MiddleClick, QSystemTrayIcon::Unknown})
        w->tray().WMIconeBandeja(reason);
    QVERIFY(w->isVisible());
    QVERIFY(!w->tray().TimerPopup->isActive());
    // Waits past the 200 ms menu delay, so a menu that opened late would be visible by now.
    QTest::qWait(300);
    QVERIFY(!w->tray().PopupTrayIcon->isVisible());
}

// The menu's first entry toggles the window, hiding it and then showing it again.
void TestPrincipal::menuHideAndRestore()
{
    m_profile->setEmail(QString());
    auto w = window();
    w->show();
    w->tray().MenuOcultar_Restaurar->trigger();
    QVERIFY(!w->isVisible());
    w->tray().MenuOcultar_Restaurar->trigger();
    QVERIFY(w->isVisible());
}

void TestPrincipal::hideButton_data()
{
    QTest::addColumn<bool>("tray");
    QTest::newRow("with a notification area it hides") << true;
    QTest::newRow("without one it minimises") << false;
}

// Without a tray, btnMinimizar minimises instead of hiding, and the icon is created in both cases.
void TestPrincipal::hideButton()
{
    QFETCH(bool, tray);
    auto opts = options();
    opts.trayAvailable = [tray] { return tray; };
    m_profile->setEmail(QString());
    auto w = window(std::move(opts));
    w->show();
    QTest::mouseClick(w->btnMinimizar, Qt::LeftButton);
    QCOMPARE(w->isVisible(), !tray);
    QCOMPARE(w->isMinimized(), !tray);
    QVERIFY(w->trayIcon());
}

void TestPrincipal::closeAsksFirst_data()
{
    QTest::addColumn<bool>("fromMenu");
    QTest::addColumn<quivel::ui::Answer>("answer");
    QTest::newRow("close button, No") << false << quivel::ui::Answer::No;
    QTest::newRow("close button, Yes") << false << quivel::ui::Answer::Yes;
    QTest::newRow("menu Fechar, No") << true << quivel::ui::Answer::No;
    QTest::newRow("menu Fechar, Yes") << true << quivel::ui::Answer::Yes;
}

// Both ways of closing ask the same question once; only Yes quits the application's loop.
void TestPrincipal::closeAsksFirst()
{
    QFETCH(bool, fromMenu);
    QFETCH(quivel::ui::Answer, answer);
    m_profile->setEmail(QString());
    m_answers = {answer};
    auto w = window();
    w->show();
    // The press is made from a zero-delay timer, so it happens inside runEventLoopUntilQuit.
    QTimer::singleShot(0, this, [&] {
        if (fromMenu)
            w->tray().MenuFechar->trigger();
        else
            QTest::mouseClick(w->btnFechar, Qt::LeftButton);
    });
    // The loop ends by itself only when the application quits.
    QTimer fallback;
    fallback.setSingleShot(true);
    connect(&fallback, &QTimer::timeout, this, [] { QCoreApplication::exit(99); });
    // With No the application never quits, so the result 99 comes from this fallback.
    fallback.start(500);
    const int rc = quivel::runEventLoopUntilQuit();
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.at(0).text, QStringLiteral("Deseja realmente fechar o sistema"));
    QCOMPARE(m_boxes.at(0).kind, quivel::ui::MessageKind::Question);
    if (answer == quivel::ui::Answer::Yes) {
        QCOMPARE(rc, 0);
        QVERIFY(w->encerramentoPedido());
    } else {
        QCOMPARE(rc, 99);
        QVERIFY(w->isVisible());
        QVERIFY(!w->encerramentoPedido());
    }
}

// Each row names the modal window to open; every row expects that window to block the main window.
void TestPrincipal::iconAndMenuWorkWhileAModalWindowIsOpen_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<bool>("blocksTheMainWindow");
    QTest::newRow("settings window") << "settings" << true;
    QTest::newRow("close question") << "question" << true;
    QTest::newRow("failure box") << "failure" << true;
}

// While a real modal window is open, the icon's window and the tray menu still take presses, but
// the main window does not.
void TestPrincipal::iconAndMenuWorkWhileAModalWindowIsOpen()
{
    QFETCH(QString, which);
    QFETCH(bool, blocksTheMainWindow);
    m_profile->setEmail(QString());
    auto w = window();
    w->show();
    // Real windows and boxes: blocking is theirs, not the responder's.
    quivel::ui::setResponder({});

    // The icon's own window is a top-level window of its own, like this one.
    QWidget iconWindow;
    iconWindow.setGeometry(600, 600, 24, 24);
    iconWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&iconWindow));
    // Counts the presses that reach the icon's window.
    struct PressCounter : QObject {
        int presses = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            presses += e->type() == QEvent::MouseButtonPress ? 1 : 0;
            return false;
        }
    } counter;
    iconWindow.installEventFilter(&counter);

    bool modalOpen = false;
    int iconPresses = -1;
    bool mainWindowBlocked = false;
    bool hiddenFromTheMenu = false;
    // The 50 ms timer fires inside the modal window's exec, which one of the calls below starts.
    QTimer::singleShot(50, this, [&] {
        QPointer<QWidget> modal = QApplication::activeModalWidget();
        modalOpen = modal && modal->isVisible();
        // One press reaching the separate window shows that the modal window does not block it.
        QTest::mouseClick(iconWindow.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
        iconPresses = counter.presses;
        // Presses Ver Arquivos in the main window, in window coordinates; if no URL is opened, the
        // press was blocked.
        QTest::mouseClick(w->btnVerPasta->window()->windowHandle(), Qt::LeftButton, {},
                          w->btnVerPasta->mapTo(w.get(), w->btnVerPasta->rect().center()));
        mainWindowBlocked = m_opened.isEmpty();
        // The menu that the icon pops up chooses "Ocultar".
        w->tray().popUpMenu();
        QMenu *menu = w->tray().PopupTrayIcon;
        // If the menu is not visible, nothing is pressed and hiddenFromTheMenu stays false, which
        // fails the test.
        if (menu->isVisible()) {
            QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {},
                              menu->actionGeometry(w->tray().MenuOcultar_Restaurar).center());
        }
        hiddenFromTheMenu = !w->isVisible();
        // Hiding the modal window ends its exec, so the call below can return; the QPointer guards
        // against its deletion.
        if (modal)
            modal->hide();
    });
    // Each branch blocks until the timer above has hidden the modal window.
    if (which == QLatin1String("settings"))
        w->btnConfiguracoesClick();
    else if (which == QLatin1String("question"))
        w->btnFecharClick();
    else
        quivel::ui::showFailure(QStringLiteral("Servidor indisponível"));

    QVERIFY(modalOpen);
    QCOMPARE(iconPresses, 1);
    QVERIFY(hiddenFromTheMenu);
    if (blocksTheMainWindow)
        QVERIFY(mainWindowBlocked);
    // The close question was hidden and not answered, so no quit is requested.
    QVERIFY(!w->encerramentoPedido());
}

// --- Ver Arquivos ---

void TestPrincipal::verArquivosWithoutFolderWarnsThenOpensSettings_data()
{
    // An empty folder setting, a path that does not exist, and a path that is a file.
    QTest::addColumn<QString>("pasta");
    QTest::newRow("no folder set") << QString();
    QTest::newRow("folder removed") << "sumiu";
    QTest::newRow("a file, not a folder") << "cfg.ini";
}

void TestPrincipal::verArquivosWithoutFolderWarnsThenOpensSettings()
{
    QFETCH(QString, pasta);
    m_profile->setEmail(QString());
    auto w = window();
    w->show();
    // Writing the ini file makes cfg.ini exist, so the third row's path really is a file.
    m_profile->SalvarArquivoIni();
    m_profile->setPasta(pasta.isEmpty() ? QString() : m_dir->filePath(pasta));
    int boxesBeforeSettings = -1;
    // The box count seen while settings is open must be 1, which proves that the warning came
    // first.
    SettingsDriver driver([&](QDialog *, int) { boxesBeforeSettings = m_boxes.size(); });
    QTest::mouseClick(w->btnVerPasta, Qt::LeftButton);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.at(0).text, QStringLiteral("A Pasta não configurada ou não existe mais."));
    QCOMPARE(m_boxes.at(0).kind, quivel::ui::MessageKind::Warning);
    QCOMPARE(driver.opened(), 1);
    QCOMPARE(boxesBeforeSettings, 1);
    QVERIFY(m_opened.isEmpty());
}

// With a folder that exists, Ver Arquivos opens its local URL and shows neither a box nor
// settings.
void TestPrincipal::verArquivosOpensTheFolder()
{
    m_profile->setEmail(QString());
    auto w = window();
    w->show();
    SettingsDriver driver([](QDialog *, int) {});
    QTest::mouseClick(w->btnVerPasta, Qt::LeftButton);
    QCOMPARE(m_opened, QList<QUrl>{QUrl::fromLocalFile(m_folder)});
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(driver.opened(), 0);
}

// Chooses where the failure is thrown: in the Ver Arquivos handler or during the first showing.
void TestPrincipal::failureInAHandlerStopsAtItsEdge_data()
{
    QTest::addColumn<bool>("throughTheShowing");
    QTest::newRow("Ver Arquivos") << false;
    QTest::newRow("the first showing") << true;
}

// An exception thrown inside a handler must stop there and come out as one Error box carrying its
// message; the window stays visible.
void TestPrincipal::failureInAHandlerStopsAtItsEdge()
{
    QFETCH(bool, throughTheShowing);
    PrincipalOptions opts = options();
    // A quivel::Failure from openUrl covers the Ver Arquivos row.
    opts.openUrl = [](const QUrl &) -> bool { throw quivel::Failure(QStringLiteral("Sem explorador")); };
    // A plain std::runtime_error from the clock covers the first showing.
    if (throughTheShowing)
        opts.clock = []() -> QDateTime { throw std::runtime_error("relógio parado"); };
    auto w = window(std::move(opts));
    m_profile->setEmail(QString());
    // Nothing here catches: a failure that crossed Qt's event delivery would reach the test itself.
    w->show();
    if (!throughTheShowing)
        QTest::mouseClick(w->btnVerPasta, Qt::LeftButton);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.at(0).text,
             throughTheShowing ? QStringLiteral("relógio parado") : QStringLiteral("Sem explorador"));
    QCOMPARE(m_boxes.at(0).kind, quivel::ui::MessageKind::Error);
    QVERIFY(w->isVisible());
}

// --- the progress display ---

void TestPrincipal::progressTextsDuringADownload_data()
{
    // sendLength chooses between an announced length and chunked transfer; pattern is what every
    // text must match, and last is the final text, or empty where none can be foreseen.
    QTest::addColumn<bool>("sendLength");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("last");
    // Percent with two decimals, then the megabytes so far and the total, with decimal commas:
    // 2831155 bytes / 1048576 is 2.6999…, shown as 2,70MB.
    QTest::newRow("announced length") << true << R"(^\d{1,3},\d\d% \(\d,\d\dMB - 2,70MB\)$)"
                                      << "100,00% (2,70MB - 2,70MB)";
    // Without a length no piece is known to be the last: the bar shows the newest megabytes a few times a
    // second, and which one it showed last depends on the pace of the pieces.
    QTest::newRow("no length: megabytes alone") << false << R"(^\d,\d\dMB$)" << QString();
}

void TestPrincipal::progressTextsDuringADownload()
{
    QFETCH(bool, sendLength);
    QFETCH(QString, pattern);
    QFETCH(QString, last);
    // The server lists one file, whose body is served below.
    m_http->route("/Get/AplicativoAudios.aspx", HttpFixture::json(R"([{"arquivo":"a.mp3"}])"));
    m_http->route("/Audios/a.mp3", audioAnswer(2831155, sendLength));
    auto w = window();
    w->show();

    QStringList texts, labels;
    QList<int> values;
    // Takes the bar and label as they stand after each progress report.
    connect(&w->run(), &quivel::SyncRun::transferProgress, this, [&] {
        texts.append(w->barraProgresso->text());
        labels.append(w->lblArquivo->text());
        values.append(w->barraProgresso->value());
    });
    QTest::mouseClick(w->btnSincronizar, Qt::LeftButton);

    QVERIFY(!texts.isEmpty());
    const QRegularExpression form(pattern);
    for (const QString &text : texts)
        QVERIFY2(form.match(text).hasMatch(), qPrintable(text));
    if (!last.isEmpty())
        QCOMPARE(texts.last(), last);
    // The label shows the file name throughout the transfer.
    QVERIFY(std::all_of(labels.cbegin(), labels.cend(), [](const QString &l) { return l == "a.mp3"; }));
    if (sendLength) {
        // maximum64 keeps the full byte length, and the last value drawn fills the bar.
        QCOMPARE(w->barraProgresso->maximum64(), qint64(2831155));
        QCOMPARE(values.last(), w->barraProgresso->maximum());
    }
    // Idle again once the transfer ended.
    QVERIFY(w->barraProgresso->text().isEmpty());
    QCOMPARE(w->barraProgresso->value(), 0);
    QVERIFY(w->lblArquivo->text().isEmpty());
    QVERIFY(QFile::exists(m_folder + "/a.mp3"));
    QVERIFY(m_boxes.isEmpty());
}

// Each new file restarts the bar at 0 with its own length and its own name in the label.
void TestPrincipal::twoDownloadsRestartTheBar()
{
    m_http->route("/Get/AplicativoAudios.aspx",
                  HttpFixture::json(R"([{"arquivo":"a.mp3"},{"arquivo":"b.mp3"}])"));
    m_http->route("/Audios/a.mp3", audioAnswer(3 * 1024 * 1024));
    m_http->route("/Audios/b.mp3", audioAnswer(1024 * 1024));
    auto w = window();
    w->show();

    QList<qint64> maximums, positions;
    QStringList labels, lastTexts;
    connect(&w->run(), &quivel::SyncRun::transferBegin, this, [&] {
        maximums.append(w->barraProgresso->maximum64());
        positions.append(w->barraProgresso->position64());
        labels.append(w->lblArquivo->text());
    });
    connect(&w->run(), &quivel::SyncRun::transferProgress, this, [&] {
        // A new slot is added whenever a transfer has begun that has no text yet, so each file
        // keeps only its last text.
        if (lastTexts.size() < maximums.size())
            lastTexts.append(QString());
        lastTexts.last() = w->barraProgresso->text();
    });
    w->btnSincronizarClick();
    QCOMPARE(maximums, (QList<qint64>{3 * 1024 * 1024, 1024 * 1024}));
    QCOMPARE(positions, (QList<qint64>{0, 0}));
    QCOMPARE(labels, (QStringList{"a.mp3", "b.mp3"}));
    // 3 MiB and 1 MiB end at "3,00MB" and "1,00MB".
    QCOMPARE(lastTexts, (QStringList{"100,00% (3,00MB - 3,00MB)", "100,00% (1,00MB - 1,00MB)"}));
    QVERIFY(w->barraProgresso->text().isEmpty());
    QVERIFY(w->lblArquivo->text().isEmpty());
}

// Even when no piece in between is drawn, the first and the last piece of a transfer are always
// reported.
void TestPrincipal::aFastDownloadIsDrawnAtItsFirstAndLastPiece()
{
    m_http->route("/Get/AplicativoAudios.aspx", HttpFixture::json(R"([{"arquivo":"a.mp3"}])"));
    m_http->route("/Audios/a.mp3", audioAnswer(4 * 1024 * 1024));
    PrincipalOptions o = options();
    o.progressInterval = 1h; // nothing between the first and the last piece is drawn
    auto w = window(std::move(o));
    w->show();

    int reports = 0;
    QStringList texts;
    connect(&w->run(), &quivel::SyncRun::transferProgress, this, [&] {
        ++reports;
        // Only changes of the text are kept.
        if (texts.isEmpty() || texts.last() != w->barraProgresso->text())
            texts.append(w->barraProgresso->text());
    });
    w->btnSincronizarClick();

    // The run tells of the first and the last piece only, and the bar shows each.
    QCOMPARE(reports, 2);
    QCOMPARE(texts.size(), 2);
    // The first piece shown is not yet 100%.
    QVERIFY2(!texts.first().startsWith(QStringLiteral("100,00%")), qPrintable(texts.first()));
    QCOMPARE(texts.last(), QStringLiteral("100,00% (4,00MB - 4,00MB)"));
    QVERIFY(w->barraProgresso->text().isEmpty());
    QVERIFY(QFile::exists(m_folder + "/a.mp3"));
}

// Records every painting of the bar, to check that text and value always change together.
void TestPrincipal::anEmptiedBarNeverShowsTheLastText()
{
    auto w = window();
    w->show();
    // The window must be exposed for the bar to get Paint events at all.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Every painting of the bar, with what it showed.
    struct Paints : QObject {
        quivel::ui::ProgressBar *bar = nullptr;
        QList<std::pair<int, QString>> seen;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Paint)
                seen.append({bar->value(), bar->text()});
            return false;
        }
    } paints;
    paints.bar = w->barraProgresso;
    w->barraProgresso->installEventFilter(&paints);
    // A 1 MiB transfer, taken to half, then to full, then ended.
    w->onTransferBegin(1048576);
    w->onTransferProgress(524288);
    w->onTransferProgress(1048576);
    w->onTransferEnd();
    // Delivers the pending paints.
    QCoreApplication::processEvents();
    QVERIFY(!paints.seen.isEmpty());
    // No painting with the bar empty shows a text, and a 100% text is painted only with the bar
    // full.
    for (const auto &[value, text] : paints.seen) {
        if (value == 0)
            QVERIFY2(text.isEmpty(), qPrintable(text));
        if (text.startsWith(QStringLiteral("100,00%")))
            QCOMPARE(value, w->barraProgresso->maximum());
    }
    // The last painting shows the bar emptied.
    QCOMPARE(paints.seen.last().first, 0);
}

void TestPrincipal::fileNamesAreShownAsPlainText()
{
    auto w = window();
    w->show();
    // A name that looks like markup must appear exactly as written.
    const QString nome = QStringLiteral("<b>Bom</b> &amp; <i>dia</i>.mp3");
    emit w->run().fileStarted(nome);
    QCOMPARE(w->lblArquivo->text(), nome);
    QCOMPARE(w->lblArquivo->textFormat(), Qt::PlainText);
    // Read as markup, the name would be shorter than its characters.
    QVERIFY(w->lblArquivo->sizeHint().width() >= w->lblArquivo->fontMetrics().horizontalAdvance(nome));
}

// Each row is the series of answers that the fixture gives, one per request for the file.
void TestPrincipal::fileNameStaysThroughEveryTry_data()
{
    QTest::addColumn<QList<HttpFixture::Answer>>("answers");
    const qint64 size = 2 * 1024 * 1024;
    // A third of 2 MiB: 2097152 / 3 = 699050 bytes.
    const qint64 cut = size / 3;
    HttpFixture::Answer cutShort = audioAnswer(size);
    // The fixture drops the connection after that many bytes.
    cutShort.dropAfter = cut;
    // The rest of the file from byte `from`, as a server that honours ranges answers it.
    const auto rest = [size](qint64 from) {
        HttpFixture::Answer a = audioAnswer(size);
        a.status = 206;
        a.body = audioBody(size).mid(from);
        // The header reads "bytes <from>-<size-1>/<size>".
        a.extraHeaders = {{"Content-Range", "bytes " + QByteArray::number(from) + '-' +
                                                QByteArray::number(size - 1) + '/' +
                                                QByteArray::number(size)}};
        return a;
    };
    HttpFixture::Answer restCutAgain = rest(cut);
    // The resumed answer is itself cut after 1000 bytes, so the third request resumes at cut +
    // 1000.
    restCutAgain.dropAfter = 1000;
    QTest::newRow("fetched whole again") << QList<HttpFixture::Answer>{cutShort, audioAnswer(size)};
    QTest::newRow("resumed") << QList<HttpFixture::Answer>{cutShort, rest(cut)};
    QTest::newRow("resumed after a second cut")
        << QList<HttpFixture::Answer>{cutShort, restCutAgain, rest(cut + 1000)};
}

void TestPrincipal::fileNameStaysThroughEveryTry()
{
    QFETCH(QList<HttpFixture::Answer>, answers);
    m_http->route("/Get/AplicativoAudios.aspx", HttpFixture::json(R"([{"arquivo":"a.mp3"}])"));
    // Each request for the file gets the next answer in the list.
    m_http->routeSequence("/Audios/a.mp3", answers);
    auto w = window();
    w->show();

    // What the label showed at every step of the transfer, the window's own handlers having run first.
    QStringList labels;
    int begins = 0;
    const auto seen = [&] { labels.append(w->lblArquivo->text()); };
    connect(&w->run(), &quivel::SyncRun::transferBegin, this, [&] {
        ++begins;
        seen();
    });
    connect(&w->run(), &quivel::SyncRun::transferProgress, this, seen);
    connect(&w->run(), &quivel::SyncRun::transferEnd, this, seen);
    QString afterFile = QStringLiteral("unset");
    connect(&w->run(), &quivel::SyncRun::fileFinished, this, [&] { afterFile = w->lblArquivo->text(); });
    w->btnSincronizarClick();

    // One request and one transferBegin per answer.
    QCOMPARE(m_http->requestsFor("/Audios/a.mp3").size(), answers.size());
    QCOMPARE(begins, answers.size());
    QVERIFY(QFile::exists(m_folder + "/a.mp3"));
    // The final size is exact, so the resumed parts join with no gap and no overlap.
    QCOMPARE(QFileInfo(m_folder + "/a.mp3").size(), qint64(2 * 1024 * 1024));
    QVERIFY(!labels.isEmpty());
    for (const QString &label : std::as_const(labels))
        QCOMPARE(label, QStringLiteral("a.mp3"));
    // Idle again once the file is done.
    QVERIFY(afterFile.isEmpty());
    QVERIFY(w->lblArquivo->text().isEmpty());
    QVERIFY(w->barraProgresso->text().isEmpty());
    QVERIFY(m_boxes.isEmpty());
}

// A 10 GiB length does not fit in an int, yet the bar keeps the exact proportion and the text
// shows the true megabytes; the window is never shown here.
void TestPrincipal::hugeTransfersKeepTheirProportion()
{
    auto w = window();
    const qint64 tenGiB = 10LL * 1024 * 1024 * 1024;
    w->onTransferBegin(tenGiB);
    w->onTransferProgress(tenGiB / 2);
    // Half of 10 GiB is 5120 MB of 10240 MB, written with a thousands dot.
    QCOMPARE(w->barraProgresso->text(), QStringLiteral("50,00% (5.120,00MB - 10.240,00MB)"));
    QVERIFY(w->barraProgresso->maximum() > 0);
    QCOMPARE(double(w->barraProgresso->value()) / w->barraProgresso->maximum(), 0.5);
    w->onTransferProgress(tenGiB);
    QCOMPARE(w->barraProgresso->value(), w->barraProgresso->maximum());
    w->onTransferEnd();
    QCOMPARE(w->barraProgresso->value(), 0);
    QVERIFY(w->barraProgresso->text().isEmpty());
}

// The button is disabled for the length of a run, and no way of starting a second run does
// anything.
void TestPrincipal::buttonMirrorsTheRunAndRefusesASecondRun()
{
    m_http->route("/Get/AplicativoAudios.aspx", HttpFixture::json(R"([{"arquivo":"a.mp3"}])"));
    m_http->route("/Audios/a.mp3", audioAnswer(2 * 1024 * 1024));
    auto w = window();
    w->show();
    QVERIFY(w->btnSincronizar->isEnabled());

    int progressEvents = 0;
    bool enabledDuringRun = false;
    connect(&w->run(), &quivel::SyncRun::transferProgress, this, [&] {
        // Only on the first progress report: tries a press of the disabled button, a direct
        // handler call and a direct Sincronizar call.
        if (progressEvents++ > 0)
            return;
        enabledDuringRun = w->btnSincronizar->isEnabled();
        QTest::mouseClick(w->btnSincronizar, Qt::LeftButton);
        w->btnSincronizarClick();
        w->Sincronizar();
    });
    w->btnSincronizarClick();
    QVERIFY(progressEvents > 0);
    QVERIFY(!enabledDuringRun);
    // One request for the list and one for the file prove that every second start was refused.
    QCOMPARE(m_http->requestsFor("/Get/AplicativoAudios.aspx").size(), 1);
    QCOMPARE(m_http->requestsFor("/Audios/a.mp3").size(), 1);
    QVERIFY(w->btnSincronizar->isEnabled());
    QVERIFY(m_boxes.isEmpty());
}

void TestPrincipal::runWithoutFolderWarnsThenOpensSettings_data()
{
    QTest::addColumn<bool>("fromTick");
    QTest::newRow("Sincronizar Agora") << false;
    QTest::newRow("the minute's check") << true;
}

// With the folder missing, a run started by the button or by the minute's check warns once, opens
// settings and makes no request.
void TestPrincipal::runWithoutFolderWarnsThenOpensSettings()
{
    QFETCH(bool, fromTick);
    m_profile->setEmail(QString());
    auto w = window();
    w->show();
    m_profile->setPasta(m_dir->filePath("sumiu"));
    SettingsDriver driver([](QDialog *, int) {});
    // Another check while the warning is still open adds no second warning.
    m_duringBox = [&] { w->tmrBuscarAudiosTimer(); };
    if (fromTick)
        w->tmrBuscarAudiosTimer();
    else
        QTest::mouseClick(w->btnSincronizar, Qt::LeftButton);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.at(0).text, QStringLiteral("A Pasta não configurada ou não existe mais."));
    QCOMPARE(m_boxes.at(0).kind, quivel::ui::MessageKind::Warning);
    QCOMPARE(driver.opened(), 1);
    // The fixture received no request at all.
    QVERIFY(m_http->requests().isEmpty());
    QVERIFY(w->btnSincronizar->isEnabled());
}

void TestPrincipal::failedRunIsReported_data()
{
    // Each row names the trigger as it must appear in the journal.
    QTest::addColumn<QString>("trigger"); // what starts the run, as the journal names it
    QTest::newRow("Sincronizar Agora") << "button";
    QTest::newRow("the daily time") << "daily";
    QTest::newRow("the start-up catch-up") << "startup";
    QTest::newRow("the minute's check") << "check";
    QTest::newRow("a retry") << "retry";
}

void TestPrincipal::failedRunIsReported()
{
    QFETCH(QString, trigger);
    const bool operatorStarted = trigger == QLatin1String("button");
    // The list request fails with status 500, so every run fails.
    m_http->route("/Get/AplicativoAudios.aspx", HttpFixture::status(500, "falhou"));
    // The catch-up runs when the daily time has passed; the daily run at the daily time's minute.
    m_profile->setHora(trigger == QLatin1String("startup") ? QStringLiteral("05:00:00")
                                                           : QStringLiteral("06:00:00"));
    m_now = QDateTime(QDate(2026, 12, 14), QTime(6, 0, 20));
    PrincipalOptions opts = options();
    opts.clock = [this] { return m_now; };
    auto w = window(std::move(opts));
    w->show();
    // Counts the notifications beside the tray icon.
    QSignalSpy notified(w->findChild<quivel::ui::TrayIcon *>(), &quivel::ui::TrayIcon::notified);
    const quivel::Journal journal(quivel::Journal::pathBeside(m_profile->enderecoIni()));
    // For the retry row, a failed button run first arms the retry timer; the box it made is
    // cleared, so only the retry's own reporting is checked.
    if (trigger == QLatin1String("retry")) {
        // What the schedule tries again here is the button's run, which failed for a cause that passes.
        w->btnSincronizarClick();
        QVERIFY(w->schedule().retryTimer().isActive());
        m_boxes.clear();
    }
    const qsizetype runsBefore = journal.read().size();

    if (trigger == QLatin1String("button"))
        w->btnSincronizarClick();
    else if (trigger == QLatin1String("daily"))
        w->schedule().VerificarHorario(false);
    else if (trigger == QLatin1String("startup"))
        w->schedule().tmrPrimeiraVezTimer();
    else if (trigger == QLatin1String("check"))
        w->tmrBuscarAudiosTimer();
    else
        w->schedule().retryTick();

    QList<quivel::RunRecord> runs = journal.read();
    QCOMPARE(runs.size(), runsBefore + 1);
    const quivel::RunRecord failed = runs.last();
    // triggerKey turns the journal's trigger into the name used in the rows.
    QCOMPARE(quivel::triggerKey(failed.trigger), trigger);
    QCOMPARE(failed.result, quivel::RunResult::Failed);
    QVERIFY(!failed.failure.isEmpty());
    if (operatorStarted) {
        // The operator's own run: the error box, with the time before the run's failure text.
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes.at(0).kind, quivel::ui::MessageKind::Error);
        // The box text is the clock's day and minute, then the failure text from the journal.
        QCOMPARE(m_boxes.at(0).text, QStringLiteral("Em 14/12 às 06:00:\n") + failed.failure);
        QCOMPARE(notified.size(), 0);
    } else {
        // The schedule's: no box at all, a notification beside the icon.
        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(notified.size(), 1);
        QCOMPARE(notified.at(0).at(0).toString(),
                 QStringLiteral("Falha na sincronização das 06:00: ") + failed.failure);
    }

    // A minute later the check fails the same way: no box piles up, and a failure already notified is
    // not notified again.
    m_now = m_now.addSecs(60);
    w->tmrBuscarAudiosTimer();
    // Two checks that failed alike read as one record of two runs.
    const bool alike = trigger == QLatin1String("check");
    runs = journal.read();
    // The check row's two failures merge into one record with repeats 2; every other row gains a
    // second record.
    QCOMPARE(runs.size(), runsBefore + (alike ? 1 : 2));
    QCOMPARE(runs.last().trigger, quivel::RunTrigger::Check);
    QCOMPARE(runs.last().repeats, alike ? 2 : 1);
    // The check adds no box, so only the button row keeps its one box.
    QCOMPARE(m_boxes.size(), operatorStarted ? 1 : 0);
    // Schedule rows are not notified again for the same failure; for the button row, the check's
    // failure is the first notification, at 06:01.
    QCOMPARE(notified.size(), 1);
    if (operatorStarted)
        QCOMPARE(notified.at(0).at(0).toString(),
                 QStringLiteral("Falha na sincronização das 06:01: ") + failed.failure);
    QVERIFY(w->btnSincronizar->isEnabled());

    // The tray keeps saying that nothing of today is on air, and why.
    QVERIFY2(w->trayIcon()->toolTip().startsWith(
                 QStringLiteral("QUIVEL PR\nSem áudio de hoje no ar. Falha às 06:01")),
             qPrintable(w->trayIcon()->toolTip()));
    // The tray's tooltip names the failure time and its warning is shown.
    QVERIFY(w->tray().warningShown());
}

void TestPrincipal::failureBoxTellsTheTimeAndClosesAfterALaterSuccess_data()
{
    // tray chooses whether a notification area is reported; fromButton chooses whether the button
    // starts the failing run instead of the minute's check.
    QTest::addColumn<bool>("tray");
    QTest::addColumn<bool>("fromButton");
    QTest::newRow("Sincronizar Agora") << true << true;
    QTest::newRow("Sincronizar Agora, no tray") << false << true;
    // Without a tray a notification would never be seen.
    QTest::newRow("the minute's check, no tray") << false << false;
}

// With real boxes, a failed run leaves one non-blocking Critical box that later failures update
// and a later success closes.
void TestPrincipal::failureBoxTellsTheTimeAndClosesAfterALaterSuccess()
{
    QFETCH(bool, tray);
    QFETCH(bool, fromButton);
    m_http->route("/Get/AplicativoAudios.aspx", HttpFixture::status(503, "falhou"));
    m_now = QDateTime(QDate(2026, 12, 14), QTime(6, 0, 20));
    PrincipalOptions opts = options();
    opts.clock = [this] { return m_now; };
    opts.trayAvailable = [tray] { return tray; };
    auto w = window(std::move(opts));
    w->show();
    // Real boxes: closing is theirs, not the responder's.
    quivel::ui::setResponder({});
    // Counts notifications, so the box's text can be checked against them.
    QSignalSpy notified(w->findChild<quivel::ui::TrayIcon *>(), &quivel::ui::TrayIcon::notified);
    const auto fail = [&] {
        if (fromButton)
            w->btnSincronizarClick();
        else
            w->tmrBuscarAudiosTimer();
    };
    // Counts the visible message boxes among the top-level windows.
    const auto visibleBoxes = [] {
        int count = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            count += qobject_cast<QMessageBox *>(widget) && widget->isVisible() ? 1 : 0;
        return count;
    };

    fail();
    // Back from the handler with the box on screen: it waits for nobody, and holds the main window only
    // for the operator's own run.
    QPointer<QMessageBox> box = qobject_cast<QMessageBox *>(quivel::ui::openRunFailure());
    QVERIFY(box);
    QVERIFY(box->isVisible());
    // Window-modal only for the operator's own run.
    QCOMPARE(box->windowModality(), fromButton ? Qt::WindowModal : Qt::NonModal);
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QCOMPARE(box->windowTitle(), QStringLiteral("QUIVEL PR"));
    const QString failure =
        quivel::Journal(quivel::Journal::pathBeside(m_profile->enderecoIni())).read().last().failure;
    QVERIFY(!failure.isEmpty());
    // The box shows the clock's day and minute, then the journal's failure text.
    QCOMPARE(box->text(), QStringLiteral("Em 14/12 às 06:00:\n") + failure);
    QCOMPARE(notified.size(), 0);

    // A later run that fails leaves it open, still the only box; without a tray it tells the newer time.
    m_now = m_now.addSecs(60);
    w->tmrBuscarAudiosTimer();
    QCOMPARE(quivel::ui::openRunFailure(), box.data());
    QCOMPARE(visibleBoxes(), 1);
    // With a tray the box keeps 06:00 and the check's failure is notified instead; without one the
    // box moves to 06:01.
    QCOMPARE(
        box->text(),
        QStringLiteral("Em 14/12 às %1:\n").arg(tray ? QStringLiteral("06:00") : QStringLiteral("06:01")) +
            failure);
    QCOMPARE(notified.size(), tray ? 1 : 0);

    // The service is back: the next run goes through and the box closes by itself.
    m_http->route("/Get/AplicativoAudios.aspx", HttpFixture::json("[]"));
    m_now = m_now.addSecs(60);
    w->tmrBuscarAudiosTimer();
    QVERIFY(!quivel::ui::openRunFailure());
    // The box may already be deleted, or only hidden.
    QVERIFY(!box || !box->isVisible());
    QCOMPARE(visibleBoxes(), 0);

    // A new failure right after it opens a new box, not the closed one.
    m_http->route("/Get/AplicativoAudios.aspx", HttpFixture::status(503, "falhou"));
    m_now = m_now.addSecs(60);
    fail();
    QPointer<QMessageBox> again = qobject_cast<QMessageBox *>(quivel::ui::openRunFailure());
    QVERIFY(again);
    QVERIFY(again->isVisible());
    // Three minutes after the first failure, so the new box reads 06:03.
    QCOMPARE(again->text(), QStringLiteral("Em 14/12 às 06:03:\n") + failure);
    // Flushing deferred deletions removes the box that was closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(box.isNull()); // the closed one is gone
    // Closes the remaining real box, so it does not outlive the test.
    again->close();
}

// The history entry opens one window; asking again shows the same one, and restores it if it is
// minimised.
void TestPrincipal::historyOpensOnce()
{
    auto w = window();
    w->show();
    const auto historyWindows = [] {
        int count = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            count += qobject_cast<quivel::ui::HistoryWindow *>(widget) && widget->isVisible() ? 1 : 0;
        return count;
    };
    w->tray().MenuHistory->trigger();
    QCOMPARE(historyWindows(), 1);
    w->tray().MenuHistory->trigger();
    QCOMPARE(historyWindows(), 1);

    // Minimised, it comes back when asked for from the tray.
    QWidget *history = nullptr;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<quivel::ui::HistoryWindow *>(widget))
            history = widget;
    QVERIFY(history);
    // A third request must restore it without opening a second window.
    history->showMinimized();
    QVERIFY(history->isMinimized());
    w->tray().MenuHistory->trigger();
    QVERIFY(!history->isMinimized());
    QCOMPARE(historyWindows(), 1);
}

// A locale change event, sent to both the window and the application, leaves the chosen Brazilian
// format in place.
void TestPrincipal::chosenFormatSurvivesALocaleChange()
{
    auto w = window();
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(w.get(), &change);
    QCoreApplication::sendEvent(qApp, &change);
    w->onTransferBegin(2831155);
    w->onTransferProgress(1289748);
    // 1289748 / 1048576 is 1.23 MB and 1289748 / 2831155 is 0.45556, shown as 45,56%.
    QCOMPARE(w->barraProgresso->text(), QStringLiteral("45,56% (1,23MB - 2,70MB)"));
}

// QTEST_MAIN creates the QApplication and runs every slot, with init before each test and cleanup
// after it.
QTEST_MAIN(TestPrincipal)
#include "test_principal.moc"
