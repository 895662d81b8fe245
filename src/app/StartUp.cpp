#include "app/StartUp.h"

#include "account/U_Usuario.h"
#include "app/U_Splash.h"
#include "base/FailureMessage.h"
#include "base/QuitRequest.h"
#include "ui/MessageBox.h"
#include "ui/ModalShowing.h"
#include "ui/U_Login.h"

#include <QApplication>
#include <QEventLoop>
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

    bool signedIn = false;
    try {
        signedIn = steps.signInSilently();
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

int runApplication(const ApplicationOptions &options)
{
    TUsuario &perfil = *TUsuario::getInstance();
    // Destroyed when the sequence returns, while the application object still exists.
    std::unique_ptr<TFrmPrincipal> FrmPrincipal;

    StartUpSteps steps;
    steps.createWindows = [&] { FrmPrincipal = std::make_unique<TFrmPrincipal>(perfil, options.principal); };
    steps.signInSilently = [&] {
        return signInWaitingForNetwork([&] { return perfil.signInFromSavedProfile(); }, options.signInRetry);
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
        FrmPrincipal->show();
        return runEventLoopUntilQuit();
    };
    return runStartUp(steps);
}

} // namespace quivel::app
