#pragma once

#include <QString>
#include <functional>

namespace quivel::app {

// The steps of the start-up that need windows and the network, injected so that the order and the
// exit codes can be checked without them.
struct StartUpSteps {
    std::function<void()> createWindows;                   // main and settings windows, hidden
    std::function<bool()> signInSilently;                  // sign-in from the saved profile
    std::function<bool()> showLogin;                       // modal; true when the user ended the application
    std::function<void(const QString &)> showStartFailure; // error box, the splash still on screen
    std::function<int()> runMainWindow;                    // shows the main window and runs the event loop
};

// Splash, windows, silent sign-in, login window when needed, event loop. Returns the exit code:
// 0 after a normal end or when the login window's close button ended the application, 1 when the
// silent sign-in failed.
int runStartUp(const StartUpSteps &steps);

// The sequence with the application's own windows and profile. Needs the QApplication.
int runApplication();

} // namespace quivel::app
