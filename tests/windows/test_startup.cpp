/*
 * Tests the start-up sequence and the application object. Recorder builds StartUpSteps whose
 * callbacks log their step name, tagged +splash while a TFrmSplash is visible, so each sequence
 * row can compare the order of calls, exit code and shown failure of runStartUp. Other tests check
 * the splash window's layout and self-deletion, the application's name and tray behaviour, and
 * that exceptions leaving event handlers become error boxes while events keep being delivered.
 * main builds QuivelApplication itself, because these tests rely on its setup.
 */
#include "app/QuivelApplication.h"
#include "app/StartUp.h"
#include "app/U_Splash.h"
#include "net/Failure.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QtTest>
#include <stdexcept>

namespace {

// The splash window on screen now, or null.
TFrmSplash *visibleSplash()
{
    // Only a visible splash counts: a hidden one, or one closed but not yet deleted, yields null.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *splash = qobject_cast<TFrmSplash *>(w); splash && splash->isVisible())
            return splash;
    return nullptr;
}

// Counts every TFrmSplash top-level widget, shown or not, so a hidden splash that was never freed
// still fails the check.
int splashWindowsAlive()
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        n += qobject_cast<TFrmSplash *>(w) ? 1 : 0;
    return n;
}

// Records which steps ran, in order, and whether the splash was on screen at each.
struct Recorder {
    QStringList log;
    QString failureShown;
    bool failureOverSplash = false;

    void note(const QString &step)
    {
        // For example "signin+splash" while the splash shows, plain "main" once it is gone.
        log << step + (visibleSplash() ? QStringLiteral("+splash") : QString());
    }

    quivel::app::StartUpSteps steps(std::function<bool()> signIn, bool userEndsInLogin, int loopCode)
    {
        quivel::app::StartUpSteps s;
        s.createWindows = [this] { note(QStringLiteral("windows")); };
        // The note is logged before signIn runs, so "signin" is recorded even when signIn throws.
        s.signInSilently = [this, signIn] {
            note(QStringLiteral("signin"));
            return signIn();
        };
        s.showLogin = [this, userEndsInLogin] {
            note(QStringLiteral("login"));
            return userEndsInLogin;
        };
        s.showStartFailure = [this](QWidget *splash, const QString &message) {
            note(QStringLiteral("failure"));
            failureShown = message;
            // True only when the widget handed over is the splash and it is still on screen, i.e.
            // the failure shows over it.
            failureOverSplash = qobject_cast<TFrmSplash *>(splash) && splash->isVisible();
        };
        s.runMainWindow = [this, loopCode] {
            note(QStringLiteral("main"));
            return loopCode;
        };
        return s;
    }
};

// Throws from inside an event handler, as a window's handler does when a request fails.
class Thrower : public QObject {
public:
    std::function<void()> raise;
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::User)
            raise();
        return QObject::event(e);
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
    void splashFreesItselfWhenClosed();
    void applicationObject();
    void failureLeavingAHandlerIsShownAndTheApplicationGoesOn_data();
    void failureLeavingAHandlerIsShownAndTheApplicationGoesOn();
};

void TestStartUp::sequence_data()
{
    QTest::addColumn<std::function<bool()>>("signIn");
    QTest::addColumn<bool>("userEndsInLogin");
    QTest::addColumn<QStringList>("expectedSteps");
    QTest::addColumn<int>("expectedExitCode");
    QTest::addColumn<QString>("expectedFailure");

    const auto yes = std::function<bool()>([] { return true; });
    const auto no = std::function<bool()>([] { return false; });
    // Each row lists the expected steps in order; +splash marks steps run while the splash is on
    // screen, which holds through sign-in but no longer for login or main.
    QTest::newRow("saved profile active: no login window")
        << yes << false << QStringList{"windows+splash", "signin+splash", "main"} << 0 << QString();
    QTest::newRow("signed in from the login window")
        << no << false << QStringList{"windows+splash", "signin+splash", "login", "main"} << 0 << QString();
    QTest::newRow("close button of the login window")
        << no << true << QStringList{"windows+splash", "signin+splash", "login"} << 0 << QString();
    // A quivel::Failure and any other exception from sign-in are both expected to end in the
    // failure step, carrying the exception's message, with exit code 1.
    QTest::newRow("server unreachable") << std::function<bool()>([]() -> bool {
        throw quivel::Failure(QStringLiteral("servidor fora do ar"));
    }) << false << QStringList{"windows+splash", "signin+splash", "failure+splash"}
                                        << 1 << QStringLiteral("servidor fora do ar");
    QTest::newRow("other error") << std::function<bool()>([]() -> bool {
        throw std::runtime_error("sem memoria");
    }) << false << QStringList{"windows+splash", "signin+splash", "failure+splash"}
                                 << 1 << QStringLiteral("sem memoria");
}

void TestStartUp::sequence()
{
    QFETCH(std::function<bool()>, signIn);
    QFETCH(bool, userEndsInLogin);
    Recorder recorder;

    const int code = quivel::app::runStartUp(recorder.steps(signIn, userEndsInLogin, 0));

    QTEST(recorder.log, "expectedSteps");
    QTEST(code, "expectedExitCode");
    QTEST(recorder.failureShown, "expectedFailure");
    // The failure is expected to appear over the splash exactly when a failure was shown at all.
    QCOMPARE(recorder.failureOverSplash, !recorder.failureShown.isEmpty());
}

void TestStartUp::splashIsGoneAfterTheSequence()
{
    Recorder recorder;
    const int code =
        quivel::app::runStartUp(recorder.steps([] { return true; }, false, 7)); // the loop's own code is kept
    QCOMPARE(code, 7);
    // Even after the main-window step, no splash widget may remain, hidden or not.
    QCOMPARE(splashWindowsAlive(), 0);
}

void TestStartUp::splashWindow()
{
    TFrmSplash splash;
    QCOMPARE(splash.size(), QSize(400, 250));
    QVERIFY(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(splash.windowTitle(), QStringLiteral("QUIVEL PR"));
    QCOMPARE(splash.pnlFundo->geometry(), QRect(0, 0, 400, 250));
    // The picture is inset 2 px on each side of the 400×250 panel: 400 − 2 × 2 = 396 and 250 − 2 ×
    // 2 = 246.
    QCOMPARE(splash.Image1->geometry(), QRect(2, 2, 396, 246));
    // The picture is drawn: an opaque splash, no see-through pixel in it.
    const QImage shown = splash.Image1->pixmap().toImage();
    QVERIFY(!shown.isNull());
    // Samples the centre pixel; an alpha of 255 means fully opaque.
    QCOMPARE(qAlpha(shown.pixel(shown.width() / 2, shown.height() / 2)), 255);
}

void TestStartUp::splashFreesItselfWhenClosed()
{
    QPointer<TFrmSplash> splash = new TFrmSplash;
    splash->show();
    splash->close();
    // Closing is expected to delete the splash later, so the QPointer clears while QTRY_VERIFY
    // spins the event loop.
    QTRY_VERIFY(splash.isNull());
}

void TestStartUp::applicationObject()
{
    QCOMPARE(QApplication::applicationName(), QStringLiteral("QUIVEL PR"));
    QCOMPARE(QApplication::applicationDisplayName(), QStringLiteral("QUIVEL PR"));
    // A tray application: hiding or closing the last window must not end it.
    QVERIFY(!QApplication::quitOnLastWindowClosed());
    QVERIFY(!QApplication::windowIcon().isNull());
}

void TestStartUp::failureLeavingAHandlerIsShownAndTheApplicationGoesOn_data()
{
    QTest::addColumn<std::function<void()>>("raise");
    QTest::addColumn<QString>("expected");
    QTest::newRow("failure") << std::function<void()>([] {
        throw quivel::Failure(QStringLiteral("Servidor indisponível"));
    }) << QStringLiteral("Servidor indisponível");
    QTest::newRow("other exception") << std::function<void()>([] { throw std::runtime_error("disk full"); })
                                     << QStringLiteral("disk full");
}

// Posts two User events and delivers both; each throws from Thrower::event, and the application is
// expected to show each as an error box through the responder. Two recorded boxes prove the second
// event still arrived after the first throw. The responder is cleared right away so it cannot
// answer for later tests.
void TestStartUp::failureLeavingAHandlerIsShownAndTheApplicationGoesOn()
{
    QFETCH(std::function<void()>, raise);
    QList<std::pair<QString, int>> boxes;
    quivel::ui::setResponder([&](const QString &text, int flags) {
        boxes.append({text, flags});
        return int(quivel::ui::ID_OK);
    });
    Thrower thrower;
    thrower.raise = raise;
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QCoreApplication::processEvents();
    quivel::ui::setResponder({});

    // Both events were delivered: the first failure did not stop the event loop.
    QCOMPARE(boxes.size(), 2);
    QTEST(boxes.at(0).first, "expected");
    QCOMPARE(boxes.at(0).second, int(quivel::ui::MB_ICONERROR));
}

int main(int argc, char **argv)
{
    // The application object must exist before qExec so applicationObject and the handler test see
    // its setup rather than a plain QApplication's.
    QuivelApplication app(argc, argv);
    TestStartUp test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_startup.moc"
