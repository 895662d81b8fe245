/*
 * Tests the start-up sequence and its helpers. runStartUp is driven by a Recorder whose fake steps
 * log each call, noting whether the splash was visible at that moment. Other slots check the
 * splash window's layout and the application object. They also cover the text taken from any
 * caught exception, handler failures stopping at the edge, and the sign-in retry schedule on a
 * fake clock. The last slots cover ending a start on a profile another process holds. Message
 * boxes are replaced by a responder that records them, and it is cleared again after each use.
 */
#include "account/SilentSignIn.h"
#include "app/QuivelApplication.h"
#include "app/StartUp.h"
#include "app/U_Splash.h"
#include "base/Failure.h"
#include "base/FailureMessage.h"
#include "base/FormatSettings.h"
#include "gui/HandlerBoundary.h"
#include "gui/MessageBox.h"
#include "net/WaitingGet.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>
#include <optional>
#include <stdexcept>

namespace {

// The splash window on screen now, or null.
TFrmSplash *visibleSplash()
{
    // qobject_cast gives null for any top-level widget that is not a splash, so only splashes are
    // checked, and the first visible one is returned.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *splash = qobject_cast<TFrmSplash *>(w); splash && splash->isVisible())
            return splash;
    return nullptr;
}

// Counts every splash top-level widget, hidden or not, so a zero shows the splash was destroyed
// and not merely hidden.
int splashWindowsAlive()
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        n += qobject_cast<TFrmSplash *>(w) ? 1 : 0;
    return n;
}

// Records which steps ran, in order, and whether the splash was on screen at each.
struct Recorder {
    // Entries are step names, suffixed "+splash" when a splash was visible, e.g. "signin+splash".
    QStringList log;
    QString failureShown;
    // True only when showStartFailure received a widget that is a splash and is visible at that
    // moment.
    bool failureOverSplash = false;

    void note(const QString &step)
    {
        // The suffix reflects the splash's visibility at the moment the step runs, not at the end.
        log << step + (visibleSplash() ? QStringLiteral("+splash") : QString());
    }

    // Each callback captures this, so the Recorder must outlive the returned steps. signIn's
    // result, or its exception, passes straight through to runStartUp. userEndsInLogin is what
    // showLogin returns, loopCode is what runMainWindow returns, and savedProfile is what
    // hasSavedProfile returns.
    quivel::app::StartUpSteps steps(std::function<bool()> signIn, bool userEndsInLogin, int loopCode,
                                    bool savedProfile = false)
    {
        quivel::app::StartUpSteps s;
        s.createWindows = [this] { note(QStringLiteral("windows")); };
        // The wait report is ignored here; splashSaysWhenTheNextAttemptIs installs a sign-in that
        // uses it.
        s.signInSilently = [this, signIn](const quivel::app::StartUpSteps::WaitReport &) {
            note(QStringLiteral("signin"));
            return signIn();
        };
        s.hasSavedProfile = [savedProfile] { return savedProfile; };
        s.showLogin = [this, userEndsInLogin] {
            note(QStringLiteral("login"));
            return userEndsInLogin;
        };
        // The message is kept so each row can compare the text the user would see.
        s.showStartFailure = [this](QWidget *splash, const QString &message) {
            note(QStringLiteral("failure"));
            failureShown = message;
            failureOverSplash = qobject_cast<TFrmSplash *>(splash) && splash->isVisible();
        };
        s.runMainWindow = [this, loopCode] {
            note(QStringLiteral("main"));
            return loopCode;
        };
        return s;
    }
};

} // namespace

class TestStartUp : public QObject {
    Q_OBJECT

private slots:
    void sequence_data();
    void sequence();
    void splashIsGoneAfterTheSequence();
    void splashWindow();
    void closingTheSplashDuringTheSignInLeavesItToTheStartUp();
    void applicationObject();
    void failureMessageOfAnyException_data();
    void failureMessageOfAnyException();
    void handlerFailuresAreReportedOneBoxAtATime();
    void signInWaitsForTheNetwork_data();
    void signInWaitsForTheNetwork();
    void splashSaysWhenTheNextAttemptIs();
    void waitsAreReportedBeforeTheyBegin();
    void startOnAHeldProfile_data();
    void startOnAHeldProfile();
};

// Each row gives the sign-in's outcome, whether a saved profile exists and whether the login
// window ends the start. It then gives the steps expected, in order, plus the exit code and the
// failure text (empty when none is shown).
void TestStartUp::sequence_data()
{
    QTest::addColumn<std::function<bool()>>("signIn");
    QTest::addColumn<bool>("savedProfile");
    QTest::addColumn<bool>("userEndsInLogin");
    QTest::addColumn<QStringList>("expectedSteps");
    QTest::addColumn<int>("expectedExitCode");
    QTest::addColumn<QString>("expectedFailure");

    using Kind = quivel::http::HttpFailure::Kind;
    const auto yes = std::function<bool()>([] { return true; });
    const auto no = std::function<bool()>([] { return false; });
    // Builds a sign-in that throws an HttpFailure of the given kind and status, always with the
    // noConnection text. That is why rows expecting a failure compare against noConnection.
    const auto failing = [](Kind kind, int status) {
        return std::function<bool()>([kind, status]() -> bool {
            throw quivel::http::HttpFailure(kind, status, QStringLiteral("sem conexão com 127.0.0.1"));
        });
    };
    // A failed start never reaches the main window; the failure is shown while the splash is still
    // up, and the exit code is 1.
    const QStringList failed{"windows+splash", "signin+splash", "failure+splash"};
    // With a saved profile, a network or timeout failure of status 0 still leads to the main
    // window, skipping the login window.
    const QStringList startedAnyway{"windows+splash", "signin+splash", "main"};
    const QString noConnection = QStringLiteral("sem conexão com 127.0.0.1");
    QTest::newRow("saved profile active: no login window")
        << yes << true << false << QStringList{"windows+splash", "signin+splash", "main"} << 0 << QString();
    QTest::newRow("signed in from the login window")
        << no << false << false << QStringList{"windows+splash", "signin+splash", "login", "main"} << 0
        << QString();
    // showLogin returning true ends the start with code 0 and without the main window.
    QTest::newRow("close button of the login window")
        << no << false << true << QStringList{"windows+splash", "signin+splash", "login"} << 0 << QString();
    QTest::newRow("inactive saved account: the login window as before")
        << no << true << false << QStringList{"windows+splash", "signin+splash", "login", "main"} << 0
        << QString();
    // A plain Failure's text reaches the user unchanged.
    QTest::newRow("server unreachable") << std::function<bool()>([]() -> bool {
        throw quivel::Failure(QStringLiteral("servidor fora do ar"));
    }) << true << false << failed << 1 << QStringLiteral("servidor fora do ar");
    // A std::exception's what() text is shown too, through the same failure path.
    QTest::newRow("other error") << std::function<bool()>(
                                        []() -> bool { throw std::runtime_error("sem memoria"); })
                                 << true << false << failed << 1 << QStringLiteral("sem memoria");
    // The network never came up during the sign-in's wait.
    QTest::newRow("no network, saved profile: starts with it")
        << failing(Kind::Network, 0) << true << false << startedAnyway << 0 << QString();
    QTest::newRow("no connection in time, saved profile: starts with it")
        << failing(Kind::Timeout, 0) << true << false << startedAnyway << 0 << QString();
    // Without a saved profile, even a network failure that would otherwise be waited out ends the
    // start.
    QTest::newRow("no network, no saved profile: ends")
        << failing(Kind::Network, 0) << false << false << failed << 1 << noConnection;
    QTest::newRow("error status, saved profile: ends")
        << failing(Kind::Status, 503) << true << false << failed << 1 << noConnection;
    // Network kind with status 200 is a drop inside an answer, and it ends the start despite the
    // saved profile, unlike the status 0 rows above.
    QTest::newRow("dropped inside an answer, saved profile: ends")
        << failing(Kind::Network, 200) << true << false << failed << 1 << noConnection;
    QTest::newRow("answer too large, saved profile: ends")
        << failing(Kind::TooLarge, 200) << true << false << failed << 1 << noConnection;
}

void TestStartUp::sequence()
{
    QFETCH(std::function<bool()>, signIn);
    QFETCH(bool, savedProfile);
    QFETCH(bool, userEndsInLogin);
    Recorder recorder;

    // The loop code is 0, so every path that reaches the main window exits with 0.
    const int code = quivel::app::runStartUp(recorder.steps(signIn, userEndsInLogin, 0, savedProfile));

    QTEST(recorder.log, "expectedSteps");
    QTEST(code, "expectedExitCode");
    QTEST(recorder.failureShown, "expectedFailure");
    // Any failure shown must have been shown over the visible splash; with no failure, the flag
    // stays false.
    QCOMPARE(recorder.failureOverSplash, !recorder.failureShown.isEmpty());
}

void TestStartUp::splashIsGoneAfterTheSequence()
{
    Recorder recorder;
    const int code =
        quivel::app::runStartUp(recorder.steps([] { return true; }, false, 7)); // the loop's own code is kept
    QCOMPARE(code, 7);
    // The splash must be destroyed by the time runStartUp returns.
    QCOMPARE(splashWindowsAlive(), 0);
}

void TestStartUp::splashWindow()
{
    TFrmSplash splash;
    // Fixed 400 by 250 frameless window; the background panel fills it and the picture sits 2
    // pixels inside each edge.
    QCOMPARE(splash.size(), QSize(400, 250));
    QVERIFY(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(splash.windowTitle(), QStringLiteral("QUIVEL PR"));
    QCOMPARE(splash.pnlFundo->geometry(), QRect(0, 0, 400, 250));
    QCOMPARE(splash.Image1->geometry(), QRect(2, 2, 396, 246));
    // The picture is drawn: an opaque splash, no see-through pixel in it.
    const QImage shown = splash.Image1->pixmap().toImage();
    QVERIFY(!shown.isNull());
    // The centre pixel's alpha must be 255, so a missing or transparent image fails.
    QCOMPARE(qAlpha(shown.pixel(shown.width() / 2, shown.height() / 2)), 255);
}

void TestStartUp::closingTheSplashDuringTheSignInLeavesItToTheStartUp()
{
    Recorder recorder;
    bool aliveAfterClosing = false;
    auto steps = recorder.steps(
        [&] {
            // The user closes the splash while the sign-in waits; the waiting request's loop then runs
            // whatever deletions are pending.
            QPointer<TFrmSplash> splash = visibleSplash();
            if (!splash)
                return false;
            splash->close();
            // Runs pending deferred deletions as a nested event loop would. If closing had
            // scheduled the splash for deletion, the pointer would now be null.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            aliveAfterClosing = !splash.isNull();
            return true;
        },
        false, 0);
    const int code = quivel::app::runStartUp(steps);
    // The splash survived being closed; runStartUp remains its owner and destroys it afterwards,
    // as the last check confirms.
    QVERIFY(aliveAfterClosing);
    QCOMPARE(code, 0);
    // Closing the splash does not stop the start: it still reaches the main window.
    QCOMPARE(recorder.log.last(), QStringLiteral("main"));
    QCOMPARE(splashWindowsAlive(), 0);
}

void TestStartUp::applicationObject()
{
    // This name is the one QuivelApplication sets, since main creates it before the tests run.
    QCOMPARE(QApplication::applicationName(), QStringLiteral("QUIVEL PR"));
    // No display name of its own: Qt would append " — QUIVEL PR" to every window title. Without one,
    // the display name follows the application name.
    QApplication::setApplicationName(QStringLiteral("outro"));
    // Read after changing the application name, to show the display name tracks it.
    const QString followed = QApplication::applicationDisplayName();
    // Restored so other slots still see the real name.
    QApplication::setApplicationName(QStringLiteral("QUIVEL PR"));
    QCOMPARE(followed, QStringLiteral("outro"));
    // A tray application: hiding or closing the last window must not end it.
    QVERIFY(!QApplication::quitOnLastWindowClosed());
    QVERIFY(!QApplication::windowIcon().isNull());
}

void TestStartUp::failureMessageOfAnyException_data()
{
    // Each row throws something different, and the message expected from failureMessage is given
    // beside it.
    QTest::addColumn<std::function<void()>>("raise");
    QTest::addColumn<QString>("expected");
    QTest::newRow("failure") << std::function<void()>([] {
        throw quivel::Failure(QStringLiteral("Servidor indisponível"));
    }) << QStringLiteral("Servidor indisponível");
    QTest::newRow("a request's failure") << std::function<void()>([] {
        throw quivel::http::HttpFailure(quivel::http::HttpFailure::Kind::Status, 500,
                                        QStringLiteral("HTTP/1.1 500 Erro"));
    }) << QStringLiteral("HTTP/1.1 500 Erro");
    QTest::newRow("other exception") << std::function<void()>([] { throw std::runtime_error("disk full"); })
                                     << QStringLiteral("disk full");
    // A thrown value that is not an exception class gets the fixed fallback text.
    QTest::newRow("not an exception class")
        << std::function<void()>([] { throw 42; }) << QStringLiteral("An unexpected failure occurred.");
}

void TestStartUp::failureMessageOfAnyException()
{
    QFETCH(std::function<void()>, raise);
    // catch (...) captures any thrown value, including non-class ones like 42, as an
    // exception_ptr.
    std::exception_ptr caught;
    try {
        raise();
    } catch (...) {
        caught = std::current_exception();
    }
    QTEST(quivel::failureMessage(caught), "expected");
}

void TestStartUp::handlerFailuresAreReportedOneBoxAtATime()
{
    QList<std::pair<QString, quivel::ui::MessageKind>> boxes;
    // The responder stands in for the message box and records each box's text and kind. Calling
    // reportFailures inside it simulates a second failure while a box is open.
    quivel::ui::setResponder([&](const QString &text, quivel::ui::MessageKind kind) {
        boxes.append({text, kind});
        // A second failure while the first box is open is dropped, not stacked.
        quivel::ui::reportFailures([] { throw std::runtime_error("second"); });
        return quivel::ui::Answer::Ok;
    });
    // A handler connected through the edge: its failure stops at the edge, the signal's emitter and
    // the event loop never see it.
    QTimer timer;
    timer.setSingleShot(true);
    // A local QObject whose slot always throws, so each timer firing raises one failure.
    struct Handlers : QObject {
        int calls = 0;
        void tick()
        {
            ++calls;
            throw quivel::Failure(QStringLiteral("Servidor indisponível"));
        }
    } handlers;
    // quivel::ui::handler wraps tick, so its exception is reported as a box instead of escaping
    // into the timer's signal emission.
    QObject::connect(&timer, &QTimer::timeout, &handlers, quivel::ui::handler(&handlers, &Handlers::tick));
    timer.start(0);
    // QTRY_COMPARE spins the event loop until the single-shot timer has fired and the handler has
    // run.
    QTRY_COMPARE(handlers.calls, 1);
    // Firing again after the first box has closed must give a second box, so only the nested
    // failure is dropped.
    timer.start(0);
    QTRY_COMPARE(handlers.calls, 2);
    quivel::ui::setResponder({});

    // Two boxes, both from tick; the nested "second" failure never produced one.
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.at(0).first, QStringLiteral("Servidor indisponível"));
    QCOMPARE(boxes.at(0).second, quivel::ui::MessageKind::Error);
}

void TestStartUp::signInWaitsForTheNetwork_data()
{
    using Kind = quivel::http::HttpFailure::Kind;
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("failuresBeforeSuccess");
    QTest::addColumn<int>("expectedAttempts");
    QTest::addColumn<bool>("expectedSignedIn"); // false: the failure is passed on
    QTest::addColumn<QList<int>>("expectedWaits");
    // Waits of 1, 2, 4, 8, 16, 16 ... s until two minutes have gone.
    const QList<int> allWaits{1000, 2000, 4000, 8000, 16000, 16000, 16000, 16000, 16000, 16000, 9000};
    // failuresBeforeSuccess 2 means the first two attempts throw, so the third succeeds after
    // waits of 1 s and 2 s.
    QTest::newRow("refused twice, then up")
        << int(Kind::Network) << 0 << 2 << 3 << true << QList<int>{1000, 2000};
    QTest::newRow("no connection in time, then up")
        << int(Kind::Timeout) << 0 << 1 << 2 << true << QList<int>{1000};
    QTest::newRow("never up: passed on after two minutes")
        << int(Kind::Network) << 0 << 1000 << 12 << false << allWaits;
    // Status errors, drops inside an answer and oversized answers are passed on after a single
    // attempt with no wait.
    QTest::newRow("error status: at once") << int(Kind::Status) << 503 << 1000 << 1 << false << QList<int>{};
    QTest::newRow("dropped inside an answer: at once")
        << int(Kind::Network) << 200 << 1000 << 1 << false << QList<int>{};
    QTest::newRow("answer too large: at once")
        << int(Kind::TooLarge) << 200 << 1000 << 1 << false << QList<int>{};
}

void TestStartUp::signInWaitsForTheNetwork()
{
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(int, failuresBeforeSuccess);
    // A fake clock: wait records each delay and advances now at once, so two minutes of retries
    // take no real time.
    std::chrono::milliseconds now{0};
    QList<int> waits;
    quivel::SignInRetry retry;
    retry.elapsed = [&] { return now; };
    retry.wait = [&](std::chrono::milliseconds delay) {
        waits.append(int(delay.count()));
        now += delay;
        return true;
    };
    int attempts = 0;
    bool signedIn = false;
    bool passedOn = false;
    try {
        signedIn = quivel::signInWaitingForNetwork(
            [&] {
                // attempts counts every call; the first failuresBeforeSuccess calls throw with the
                // row's kind and status.
                if (++attempts <= failuresBeforeSuccess)
                    throw quivel::http::HttpFailure(quivel::http::HttpFailure::Kind(kind), status,
                                                    QStringLiteral("falhou"));
                return true;
            },
            retry);
    } catch (const quivel::http::HttpFailure &) {
        passedOn = true;
    }
    QTEST(attempts, "expectedAttempts");
    QTEST(signedIn, "expectedSignedIn");
    // The outcome is exactly one of signed in or passed on.
    QCOMPARE(passedOn, !signedIn);
    QTEST(waits, "expectedWaits");
}

void TestStartUp::splashSaysWhenTheNextAttemptIs()
{
    Recorder recorder;
    QString shown;
    bool shownOverPicture = false;
    auto steps = recorder.steps([] { return true; }, false, 0, true);
    // Replaces the recorder's sign-in. It checks the waiting label is hidden before any report,
    // reports a 16 s wait, then reads the label while the splash is still up.
    steps.signInSilently = [&](const quivel::app::StartUpSteps::WaitReport &waiting) {
        TFrmSplash *splash = visibleSplash();
        if (!splash || splash->lblWaiting->isVisible())
            return false; // nothing says "waiting" before a wait
        // The splash's label text is read right after this call.
        waiting(std::chrono::seconds(16));
        shown = splash->lblWaiting->text();
        shownOverPicture = splash->lblWaiting->isVisible();
        return true;
    };
    QCOMPARE(quivel::app::runStartUp(steps), 0);
    QVERIFY(shownOverPicture);
    // This test runs without the Portuguese texts (the application loads them): the source text.
    QVERIFY2(shown.startsWith(QStringLiteral("Waiting for the network")), qPrintable(shown));
    // The next attempt's time of day, 16 s from the report, on the operator's clock in the system's
    // regional format (the last alternative is a report just before midnight).
    const QRegularExpressionMatch at = QRegularExpression(QStringLiteral("at (.+)\\.$")).match(shown);
    QVERIFY2(at.hasMatch(), qPrintable(shown));
    const std::optional<QTime> next = quivel::FormatSettings::fromSystem().parseTime(at.captured(1));
    QVERIFY2(next.has_value(), qPrintable(shown));
    // secsTo wraps within a day, so a next time past midnight gives a large negative value, hence
    // the second alternative.
    const int ahead = QTime::currentTime().secsTo(*next);
    QVERIFY2((ahead > 0 && ahead <= 16) || ahead < -86000, qPrintable(shown));
}

void TestStartUp::waitsAreReportedBeforeTheyBegin()
{
    std::chrono::milliseconds now{0};
    QList<std::pair<int, int>> reports; // (reported delay, time of the report)
    QList<int> waits;
    quivel::SignInRetry retry;
    // With a 5 s limit, waits go 1 s at time 0 and 2 s at time 1 s. The next would be 4 s at 3 s,
    // but only 2 s remain, so it is cut to 2 s; the attempt at 5 s then fails and is passed on.
    retry.limit = std::chrono::seconds(5);
    retry.elapsed = [&] { return now; };
    retry.wait = [&](std::chrono::milliseconds delay) {
        waits.append(int(delay.count()));
        now += delay;
        return true;
    };
    // Records each reported delay with the clock reading at report time; a report made before its
    // wait carries the earlier time.
    retry.waiting = [&](std::chrono::milliseconds delay) {
        reports.append({int(delay.count()), int(now.count())});
    };
    // Every attempt fails with a network failure, so once the limit is reached the failure must be
    // thrown out.
    QVERIFY_THROWS_EXCEPTION(quivel::http::HttpFailure,
                             quivel::signInWaitingForNetwork(
                                 []() -> bool {
                                     throw quivel::http::HttpFailure(quivel::http::HttpFailure::Kind::Network,
                                                                     0, QStringLiteral("recusada"));
                                 },
                                 retry));
    // 1 + 2 + 2 (cut at the limit) seconds; each told before it began, none after the last attempt.
    QCOMPARE(waits, (QList<int>{1000, 2000, 2000}));
    QCOMPARE(reports, (QList<std::pair<int, int>>{{1000, 0}, {2000, 1000}, {2000, 3000}}));
}

void TestStartUp::startOnAHeldProfile_data()
{
    using Role = quivel::app::SingleInstance::Role;
    QTest::addColumn<Role>("role");
    QTest::addColumn<std::optional<quivel::LockHolder>>("holder");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    // A holder with process id 1234, whose describe() text is part of the message expected.
    const quivel::LockHolder stopped{1234, QStringLiteral("QuivelPR")};
    // The running one showed its window: nothing to say.
    QTest::newRow("handed over") << Role::HandedOver << std::optional(stopped) << 0 << QString();
    // Unanswered exits with code 2, and the message names the holder through describe().
    QTest::newRow("holder does not answer")
        << Role::Unanswered << std::optional(stopped) << 2
        << QStringLiteral("O QUIVEL PR já está aberto para este perfil no %1, mas não respondeu. Feche-o ou "
                          "encerre o processo e tente de novo.")
               .arg(stopped.describe());
    // Without a named holder, the same message leaves out the place where the holder's description
    // would go.
    QTest::newRow("holder not named yet")
        << Role::Unanswered << std::optional<quivel::LockHolder>() << 2
        << QStringLiteral(
               "O QUIVEL PR já está aberto para este perfil, mas não respondeu. Feche-o ou encerre "
               "o processo e tente de novo.");
}

void TestStartUp::startOnAHeldProfile()
{
    QFETCH(quivel::app::SingleInstance::Role, role);
    QFETCH(std::optional<quivel::LockHolder>, holder);
    QFETCH(QString, message);
    QList<std::pair<QString, quivel::ui::MessageKind>> boxes;
    quivel::ui::setResponder([&](const QString &text, quivel::ui::MessageKind kind) {
        boxes.append({text, kind});
        return quivel::ui::Answer::Ok;
    });
    // The responder answers Ok at once, so endHeldStart returns as soon as any box is
    // acknowledged.
    const int code = quivel::app::endHeldStart(role, holder);
    quivel::ui::setResponder({});
    QTEST(code, "exitCode");
    // An empty message means no box may appear at all.
    if (message.isEmpty()) {
        QVERIFY(boxes.isEmpty());
    } else {
        // One error box naming the process: the start ends whatever the answer.
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.at(0).first, message);
        QCOMPARE(boxes.at(0).second, quivel::ui::MessageKind::Error);
    }
}

int main(int argc, char **argv)
{
    // The application object is created before any test so widgets can be built. applicationObject
    // checks the name, icon and quit settings it sets.
    QuivelApplication app(argc, argv);
    TestStartUp test;
    // qExec runs every private slot in declaration order, each _data slot supplying rows for the
    // slot named after it.
    return QTest::qExec(&test, argc, argv);
}
#include "test_startup.moc"
