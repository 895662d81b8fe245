#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

class TUsuario;

namespace quivel::cli {

enum ExitCode { Success = 0, Failed = 1, BadUsage = 2, Refused = 3, SomeNotSaved = 4 };

// What every command is given: the options that come before the command's name.
struct GlobalOptions {
    QString configPath; // empty: the cfg.ini that profileIniPath chooses
    QUrl server;
};

// Thrown by a command whose own arguments are wrong; main prints it with the usage and exits with 2.
struct UsageError {
    QString reason;
};

// Writing: the command writes beside the profile (cfg.ini, the journal); root is refused in a folder
// another user owns.
enum class ProfileUse { Reading, Writing };

// The process's one profile, over the chosen cfg.ini and talking to the chosen server. main owns it for the
// whole run and hands it to the command, which opens it once its own arguments are checked: finding cfg.ini
// may create the user's configuration folder, which a wrong command line must not leave behind.
class ProcessProfile {
public:
    explicit ProcessProfile(GlobalOptions options);
    ~ProcessProfile();
    ProcessProfile(const ProcessProfile &) = delete;
    ProcessProfile &operator=(const ProcessProfile &) = delete;

    // The profile, made at the first call; every later call gives the same one.
    TUsuario &open(ProfileUse use = ProfileUse::Writing);

private:
    GlobalOptions m_options;
    std::unique_ptr<TUsuario> m_profile;
};

using CommandFunction = int (*)(ProcessProfile &processProfile, const QStringList &arguments);

struct Command {
    const char *name;
    CommandFunction run;
    const char *synopsis; // what follows the global options in the usage
    const char *what;     // what it does, for the usage (translated in the "Cli" context)
};

int runLogin(ProcessProfile &processProfile, const QStringList &arguments);
int runList(ProcessProfile &processProfile, const QStringList &arguments);
int runSync(ProcessProfile &processProfile, const QStringList &arguments);
int runWatch(ProcessProfile &processProfile, const QStringList &arguments);
int runStatus(ProcessProfile &processProfile, const QStringList &arguments);
int runLog(ProcessProfile &processProfile, const QStringList &arguments);
int runConfig(ProcessProfile &processProfile, const QStringList &arguments);

// Loads the saved profile; without one, says so on stderr and returns false: a request would go out with
// no account at all.
bool loadSavedProfile(TUsuario &profile);

// One line of standard input, without its line end: a password given without showing it on the
// command line. Empty when there is none.
QString lineFromStdin();

// Text out in UTF-8, whatever the locale says.
void printOut(const QString &text);
void printErr(const QString &text);

} // namespace quivel::cli
