#pragma once

#include "account/SilentSignIn.h"
#include "app/SingleInstance.h"
#include "base/LockHolder.h"
#include "gui/U_Principal.h"

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class TUsuario;

namespace quivel::app {

// The steps of the start-up that need windows and the network, injected so that the order and the
// exit codes can be checked without them.
struct StartUpSteps {
    // Told how long the sign-in waits before its next attempt at reaching the server.
    using WaitReport = std::function<void(std::chrono::milliseconds)>;

    std::function<void()> createWindows; // main and settings windows, hidden
    // Sign-in from the saved profile; it reports each wait for the network through the given function.
    std::function<bool(const WaitReport &)> signInSilently;
    // Whether cfg.ini holds a profile to start with when the server cannot be reached at all.
    std::function<bool()> hasSavedProfile;
    std::function<bool()> showLogin; // modal; true when the user ended the application
    std::function<void(QWidget *splash, const QString &)> showStartFailure; // error box over the splash
    std::function<int()> runMainWindow; // shows the main window and runs the event loop
};

// Splash, windows, silent sign-in, login window when needed, event loop. A saved profile whose sign-in
// could not connect at all (the network is not up after the sign-in's wait) starts as if signed in: the
// list requests carry the credentials themselves and the schedule tries again. Returns the exit code:
// 0 after a normal end or when the login window's close button ended the application, 1 when the
// silent sign-in failed otherwise (an error status, an unreadable answer, or no network and no profile).
int runStartUp(const StartUpSteps &steps);

// The end of a start that found its profile held; returns the exit code. A hand-over ends quietly with 0:
// the running one shows its window. A holder that did not answer (stopped, hung) is named to the operator
// in a box and on stderr, and the start ends with 2, so that neither a person nor a script is left
// wondering why nothing opened.
int endHeldStart(SingleInstance::Role role, const std::optional<LockHolder> &holder);

// What the application's own build may change; the defaults are the product's.
struct ApplicationOptions {
    PrincipalOptions principal;
    SignInRetry signInRetry;
};

// The sequence with the application's own windows, serving the given profile: the process's one, which
// main owns and which outlives the sequence. Needs the QApplication.
int runApplication(TUsuario &perfil, const ApplicationOptions &options = {});

} // namespace quivel::app
