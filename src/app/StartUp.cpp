#include "StartUp.h"

#include "U_Splash.h"
#include "net/Failure.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <exception>
#include <memory>

namespace quivel::app {

int runStartUp(const StartUpSteps &steps)
{
    auto FrmSplash = std::make_unique<TFrmSplash>();
    FrmSplash->show();
    // Painted now, before the blocking steps; user input waits for the windows that follow.
    FrmSplash->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    steps.createWindows();

    bool signedIn = false;
    try {
        signedIn = steps.signInSilently();
    } catch (const Failure &f) {
        steps.showStartFailure(f.message());
        return 1;
    } catch (const std::exception &e) {
        steps.showStartFailure(QString::fromLocal8Bit(e.what()));
        return 1;
    }

    FrmSplash->hide();
    FrmSplash.reset();

    if (!signedIn && steps.showLogin())
        return 0;
    return steps.runMainWindow();
}

} // namespace quivel::app
