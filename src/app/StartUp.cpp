#include "app/StartUp.h"

#include "account/U_Usuario.h"
#include "app/SingleInstance.h"
#include "app/U_Splash.h"
#include "base/Failure.h"
#include "base/FailureMessage.h"
#include "base/QuitRequest.h"
#include "gui/MessageBox.h"
#include "gui/ModalShowing.h"
#include "gui/U_Login.h"
#include "net/WaitingGet.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QTime>
#include <cstdio>
#include <exception>
#include <memory>

namespace quivel::app {

int runStartUp(const StartUpSteps &steps)
{
    // The start-up is the splash window's only owner: closing it only hides it.
    auto FrmSplash = std::make_unique<TFrmSplash>();
    FrmSplash->show();
    // Painted now, before the blocking steps; user input waits for the windows that follow.
    FrmSplash->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    steps.createWindows();

    const StartUpSteps::WaitReport waiting = [&FrmSplash](std::chrono::milliseconds delay) {
        FrmSplash->showWaitingForNetwork(QTime::currentTime().addMSecs(int(delay.count())));
    };
    bool signedIn = false;
    try {
        signedIn = steps.signInSilently(waiting);
    } catch (const http::HttpFailure &failure) {
        // A station whose network comes up late still plays today's audio: with a profile to start
        // with, only an answer of the server (a refusal, an error status) ends the start-up.
        if (!couldNotConnect(failure) || !steps.hasSavedProfile || !steps.hasSavedProfile()) {
            steps.showStartFailure(FrmSplash.get(), failureMessage(std::current_exception()));
            return 1;
        }
        signedIn = true;
    } catch (...) {
        steps.showStartFailure(FrmSplash.get(), failureMessage(std::current_exception()));
        return 1;
    }

    FrmSplash->hide();
    FrmSplash.reset();

    if (!signedIn && steps.showLogin())
        return 0;
    return steps.runMainWindow();
}

namespace {

// What a later start on the same profile asks for: the main window in front, restored from the tray;
// before the main window runs, whatever window the start-up shows (the login window).
void bringForward(TFrmPrincipal *main, bool mainRunning)
{
    QWidget *window = mainRunning ? main : QApplication::activeModalWidget();
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

// A start that cannot go on says why where a person sees it and where a script's log keeps it.
int refuseStart(const QString &message)
{
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
    ui::messageBox(nullptr, message, ui::MessageKind::Error);
    return 2;
}

} // namespace

int endHeldStart(SingleInstance::Role role, const std::optional<LockHolder> &holder)
{
    if (role != SingleInstance::Role::Unanswered)
        return 0;
    const QString held =
        holder ? QStringLiteral("O QUIVEL PR já está aberto para este perfil no %1, mas não "
                                "respondeu.")
                     .arg(holder->describe())
               : QStringLiteral("O QUIVEL PR já está aberto para este perfil, mas não respondeu.");
    return refuseStart(held + QStringLiteral(" Feche-o ou encerre o processo e tente de novo."));
}

int runApplication(TUsuario &perfil, const ApplicationOptions &options)
{
    // One process per profile: a second start shows the running one's window and ends without a trace,
    // unless the running one does not answer.
    SingleInstance instance(perfil.enderecoIni());
    SingleInstance::Role role = SingleInstance::Role::First;
    try {
        role = instance.claim();
    } catch (const Failure &failure) {
        return refuseStart(failure.message());
    }
    if (role != SingleInstance::Role::First)
        return endHeldStart(role, instance.holder());
    // Destroyed when the sequence returns, while the application object still exists.
    std::unique_ptr<TFrmPrincipal> FrmPrincipal;
    bool mainRunning = false;
    QObject::connect(&instance, &SingleInstance::showRequested,
                     [&] { bringForward(FrmPrincipal.get(), mainRunning && FrmPrincipal); });

    StartUpSteps steps;
    steps.createWindows = [&] { FrmPrincipal = std::make_unique<TFrmPrincipal>(perfil, options.principal); };
    steps.signInSilently = [&](const StartUpSteps::WaitReport &waiting) {
        SignInRetry retry = options.signInRetry;
        retry.waiting = waiting;
        return signInWaitingForNetwork([&] { return perfil.signInFromSavedProfile(); }, retry);
    };
    // The silent sign-in loads cfg.ini before its request: what it loaded is the profile.
    steps.hasSavedProfile = [&] {
        return QFileInfo::exists(perfil.enderecoIni()) && !perfil.Email().isEmpty();
    };
    steps.showLogin = [&] {
        TFrmLogin FrmLogin(perfil);
        ui::showModal(FrmLogin);
        return FrmLogin.encerrarAplicacao();
    };
    steps.showStartFailure = [](QWidget *splash, const QString &message) {
        ui::messageBox(splash, message, ui::MessageKind::Error);
    };
    steps.runMainWindow = [&] {
        // The first showing may end with a quit ("Fechar" during the folder loop): the loop then
        // does not run.
        mainRunning = true;
        FrmPrincipal->show();
        return runEventLoopUntilQuit();
    };
    return runStartUp(steps);
}

} // namespace quivel::app
