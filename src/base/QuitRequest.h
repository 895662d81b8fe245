#pragma once

#include <QObject>

namespace quivel {

// The process's one record that ending it was asked for: by the user ("Fechar" answered Yes), by the
// desktop or by a termination signal. Requests refuse to start and end early once it is set, waits for
// a retry return, modal windows close, and the application's loop ends. Nothing takes a request back.
class QuitRequest : public QObject {
    Q_OBJECT
public:
    static QuitRequest &instance();

    bool isRequested() const { return m_requested; }
    // Sets the flag; the first request announces itself, later ones change nothing.
    void request();
    // Tests only: a fresh process.
    void resetForTest() { m_requested = false; }

signals:
    void requested();

private:
    bool m_requested = false;
};

// Runs the application's event loop until a quit is requested, and not at all when one was requested
// before it could start (QCoreApplication::quit() does nothing then). Returns the loop's exit code.
int runEventLoopUntilQuit();

} // namespace quivel
