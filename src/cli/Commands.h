#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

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

using CommandFunction = int (*)(const GlobalOptions &options, const QStringList &arguments);

struct Command {
    const char *name;
    CommandFunction run;
    const char *synopsis; // what follows the global options in the usage
    const char *what;     // what it does, for the usage (translated in the "Cli" context)
};

int runLogin(const GlobalOptions &options, const QStringList &arguments);
int runList(const GlobalOptions &options, const QStringList &arguments);
int runSync(const GlobalOptions &options, const QStringList &arguments);
int runWatch(const GlobalOptions &options, const QStringList &arguments);
int runStatus(const GlobalOptions &options, const QStringList &arguments);
int runLog(const GlobalOptions &options, const QStringList &arguments);
int runConfig(const GlobalOptions &options, const QStringList &arguments);

// The process's profile over the chosen cfg.ini, talking to the chosen server.
// Writing: the command writes beside the profile (cfg.ini, the journal); root is refused in a folder
// another user owns.
enum class ProfileUse { Reading, Writing };
TUsuario &openProfile(const GlobalOptions &options, ProfileUse use = ProfileUse::Writing);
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
