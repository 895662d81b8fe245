#pragma once

#include "account/SilentSignIn.h"
#include "main/U_Principal.h"

#include <QString>
#include <functional>

namespace quivel::app {

// The steps of the start-up that need windows and the network, injected so that the order and the
// exit codes can be checked without them.
struct StartUpSteps {
    std::function<void()> createWindows;  // main and settings windows, hidden
    std::function<bool()> signInSilently; // sign-in from the saved profile
    std::function<bool()> showLogin;      // modal; true when the user ended the application
    std::function<void(QWidget *splash, const QString &)> showStartFailure; // error box over the splash
    std::function<int()> runMainWindow; // shows the main window and runs the event loop
};

// Splash, windows, silent sign-in, login window when needed, event loop. Returns the exit code:
// 0 after a normal end or when the login window's close button ended the application, 1 when the
// silent sign-in failed.
int runStartUp(const StartUpSteps &steps);

// What the application's own build may change; the defaults are the product's.
struct ApplicationOptions {
    PrincipalOptions principal;
    SignInRetry signInRetry;
};

// The sequence with the application's own windows and profile. Needs the QApplication.
int runApplication(const ApplicationOptions &options = {});

} // namespace quivel::app
