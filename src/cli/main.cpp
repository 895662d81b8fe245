/*
 * Parses the options that precede the command's name, then looks that name up in the commands
 * table and runs the matching function with a ProcessProfile built from those options. Parsing
 * stops at the first positional argument, so everything after the command's name reaches the
 * command untouched. The same table produces the usage text, so each row both dispatches a command
 * and documents it. A bad command line, including a UsageError thrown by a command, prints the
 * usage followed by the reason and exits with BadUsage (2). Any other exception prints its message
 * on one line and exits with Failed (1).
 */
#include "account/DefaultServer.h"
#include "base/Failure.h"
#include "base/FailureMessage.h"
#include "base/Translations.h"
#include "base/Version.h"
#include "cli/Commands.h"
#include "console/LineEnds.h"
#include "net/SecureTransport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLocale>
#include <QSslCertificate>
#include <exception>
#include <optional>

using namespace quivel::cli;

namespace {

// One line per command; a new command is one more row.
const Command commands[] = {
    {"login", runLogin, "login [--email E] [--password P | --password-stdin]",
     QT_TRANSLATE_NOOP("Cli",
                       "Signs in and saves the profile; without --email, signs in again with the saved "
                       "one. Without --password or --password-stdin the password is asked for on the "
                       "terminal. A refused sign-in saves nothing.")},
    {"config", runConfig,
     "config [--folder DIR] [--time HH:MM] [--keep-yesterday on|off] [--proxy system|none|HOST:PORT] "
     "[--proxy-user USER] [--proxy-password-stdin] [--limit KBPS|none]",
     QT_TRANSLATE_NOOP("Cli", "Sets the destination folder (it must exist and take files), the daily time "
                              "(a start at or after it synchronises at once) and whether yesterday's "
                              "DORVENTILA.MP3 stays on air until today's first file is published (on) or the "
                              "day change clears the folder's audio (off, the default), as the settings "
                              "window does; the proxy the service is reached through (system: the system's, "
                              "the default; none; or HOST:PORT) and the user name and password (one line "
                              "of standard input) a proxy asks for; the most the downloads may take of the "
                              "line, in kbit/s (none or 0: no limit, the default), from the next run on; "
                              "without options, prints the settings.")},
    {"list", runList, "list", QT_TRANSLATE_NOOP("Cli", "Prints the names the service lists as new.")},
    {"sync", runSync, "sync [--network-wait SECONDS]",
     QT_TRANSLATE_NOOP("Cli",
                       "One run: downloads the new files and publishes the newest as DORVENTILA.MP3. While "
                       "the service cannot be reached, the sign-in waits for the network and tries again for "
                       "up to --network-wait seconds (default 120; 0: fails at once), saying so on stderr.")},
    {"watch", runWatch, "watch [--network-wait SECONDS]",
     QT_TRANSLATE_NOOP("Cli", "Runs the daily schedule until stopped (SIGINT, SIGTERM), one line per event. "
                              "At the start it waits for the network as sync does.")},
    {"status", runStatus, "status [--json] [-w SECONDS] [-c SECONDS]",
     QT_TRANSLATE_NOOP("Cli",
                       "The state in the form monitoring tools read (Nagios/Icinga plugins): a first line "
                       "\"OK - ...\", \"WARNING - ...\", \"CRITICAL - ...\" or \"UNKNOWN - ...\", then the "
                       "account, the folder, the daily time, the last run, the file on air and the next run. "
                       "Exit code 0 (ok), 1 (warning), 2 (critical) or 3 (unknown). With --json, one JSON "
                       "object. -w and -c: at least a warning, or critical, when no run has saved every "
                       "listed file for that many seconds.")},
    {"log", runLog, "log [--since YYYY-MM-DD] [--json]",
     QT_TRANSLATE_NOOP("Cli", "The recorded runs, oldest first, one a line; --since YYYY-MM-DD from that day "
                              "on; --json, one JSON object a line.")},
};

// The options before the command's name; the command's own arguments follow it and are the command's.
struct Parser {
    // The parser whose helpText() opens the usage text.
    QCommandLineParser parser;
    QCommandLineOption config{
        QStringLiteral("config"),
        QCoreApplication::translate("Cli", "The cfg.ini to use (default: beside the program when "
                                           "its folder is writable, else in the user's "
                                           "configuration folder)."),
        QStringLiteral("FILE")};
    QCommandLineOption server{QStringLiteral("server"),
                              QCoreApplication::translate("Cli", "The service's address, http:// or https:// "
                                                                 "(default: %1).")
                                  .arg(quivel::defaultServerUrl()),
                              QStringLiteral("URL")};
    QCommandLineOption caFile{QStringLiteral("ca-file"),
                              QCoreApplication::translate("Cli",
                                                          "Also trust the PEM certificate authorities in "
                                                          "FILE (https://)."),
                              QStringLiteral("FILE")};
    // Matches -h and --help only before the command's name; after it, main looks only for the
    // literal "--help".
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QCoreApplication::translate("Cli", "Shows this text.")};
    QCommandLineOption version{QStringLiteral("version"),
                               QCoreApplication::translate("Cli", "Shows the program's version.")};

    Parser()
    {
        parser.setApplicationDescription(QCoreApplication::translate(
            "Cli", "Keeps the station's folder supplied with the service's audio files, without a window."));
        // "login --email E": what follows the command's name is left to the command.
        parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
        // Members are initialised in declaration order before this body runs, so each option
        // already holds its names and texts when it is added here.
        parser.addOptions({config, server, caFile, help, version});
        // With the mode set above, "sync --network-wait 5" yields the positional arguments
        // ["sync", "--network-wait", "5"].
        parser.addPositionalArgument(
            QStringLiteral("command"),
            QCoreApplication::translate("Cli", "login, config, list, sync, watch, status or log."),
            QCoreApplication::translate("Cli", "command [arguments]"));
    }

    QString usage() const
    {
        QString text = parser.helpText();
        // Each row repeats the global options before the command's synopsis. QT_TRANSLATE_NOOP
        // only marks a text for extraction, so command.what is translated here, in the "Cli"
        // context.
        text += u'\n' + QCoreApplication::translate("Cli", "Commands:") + u'\n';
        for (const Command &command : commands)
            text += QStringLiteral("  quivel-sync [--config FILE] [--server URL] [--ca-file FILE] ") +
                    QLatin1String(command.synopsis) + QStringLiteral("\n      ") +
                    QCoreApplication::translate("Cli", command.what) + u'\n';
        text += u'\n' + QCoreApplication::translate("Cli", "Exit codes:") + u'\n';
        // Prints the enum values as numbers beside their meanings, e.g. "  2  wrong command line",
        // so the list cannot drift from the codes main returns.
        const std::pair<int, const char *> codes[] = {
            {Success, QT_TRANSLATE_NOOP("Cli", "done (sync: every listed file saved)")},
            {Failed, QT_TRANSLATE_NOOP("Cli", "failed: no profile, no connection, an error answer, a folder "
                                              "that is missing or cannot be written")},
            {BadUsage, QT_TRANSLATE_NOOP("Cli", "wrong command line")},
            {Refused, QT_TRANSLATE_NOOP("Cli", "the service refused the account")},
            {SomeNotSaved, QT_TRANSLATE_NOOP("Cli", "sync: some listed files were not saved")},
        };
        for (const auto &[code, meaning] : codes)
            text += QStringLiteral("  %1  ").arg(code) + QCoreApplication::translate("Cli", meaning) + u'\n';
        return text;
    }

    // The usage, then, as the last line, what was wrong.
    int usageError(const QString &reason) const
    {
        // The usage comes first and the reason last, prefixed "quivel-sync: ", so the end of
        // stderr tells what was wrong.
        printErr(usage() + u'\n' + QStringLiteral("quivel-sync: ") + reason + u'\n');
        return BadUsage;
    }
};

// A failure's message on one line: the last line on stderr says what failed.
QString oneSentence(const QString &message)
{
    // Drops empty lines and joins the rest with spaces: "a\n\nb\n" becomes "a b".
    return message.split(u'\n', Qt::SkipEmptyParts).join(u' ');
}

// The request paths are appended to the address: one with another scheme, a query or a fragment would
// only fail later, at the first request.
std::optional<QUrl> serverUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !quivel::http::isRequestableScheme(url) || url.hasQuery() ||
        url.hasFragment())
        return std::nullopt;
    return url;
}

} // namespace

// Every path out of main returns an ExitCode value; no command runs until all global options have
// been checked.
int main(int argc, char **argv)
{
    // Must exist before Parser is built, because its member initialisers call
    // QCoreApplication::translate, and before app.arguments() is read.
    QCoreApplication app(argc, argv);
    quivel::keepLineEndsAsWritten();
    // The application's name, so that an installed companion shares the user's profile with it.
    QCoreApplication::setApplicationName(QStringLiteral("QUIVEL PR"));
    QCoreApplication::setApplicationVersion(quivel::version());
    // Installed before Parser is constructed, so the option and usage texts come out translated.
    quivel::installTextsFor(app, QLocale(QLocale::system().uiLanguages().value(0)));

    Parser cli;
    // parse() rather than process(): process() would print and exit on its own, while this path
    // keeps the usage-plus-reason output and exit code 2.
    if (!cli.parser.parse(app.arguments()))
        return cli.usageError(cli.parser.errorText());
    // Help and version are answered before any option is validated or any profile is made, and
    // both exit with 0.
    if (cli.parser.isSet(cli.help)) {
        printOut(cli.usage());
        return Success;
    }
    if (cli.parser.isSet(cli.version)) {
        printOut(QStringLiteral("quivel-sync ") + quivel::version() + u'\n');
        return Success;
    }

    GlobalOptions options;
    // The default address, replaced below only by a --server value that passes serverUrl.
    options.server = QUrl(quivel::defaultServerUrl());
    // Called whether or not --server is given.
    quivel::trustDefaultServerAuthority();
    // Left empty otherwise, so that ProcessProfile::open picks the cfg.ini itself.
    if (cli.parser.isSet(cli.config))
        options.configPath = cli.parser.value(cli.config);
    if (cli.parser.isSet(cli.caFile)) {
        // Added to the system's authorities; verification itself stays whole.
        const QString value = cli.parser.value(cli.caFile);
        // An unreadable file, or one holding no PEM certificate, gives an empty list; either way
        // it is a usage error (2) before any command runs.
        const QList<QSslCertificate> authorities = QSslCertificate::fromPath(value, QSsl::Pem);
        if (authorities.isEmpty())
            return cli.usageError(
                QCoreApplication::translate("Cli", "\"%1\" holds no PEM certificate.").arg(value));
        quivel::http::addTrustedAuthorities(authorities);
    }
    // Checked here rather than at the first request, so a bad address exits with 2 and not with a
    // network failure later.
    if (cli.parser.isSet(cli.server)) {
        const QString value = cli.parser.value(cli.server);
        const std::optional<QUrl> url = serverUrl(value);
        if (!url)
            return cli.usageError(
                QCoreApplication::translate("Cli", "\"%1\" is not an http:// or https:// address.")
                    .arg(value));
        options.server = *url;
    }
    const QStringList arguments = cli.parser.positionalArguments();
    // Only global options, or none at all, were given: there is no command to run.
    if (arguments.isEmpty())
        return cli.usageError(QCoreApplication::translate("Cli", "No command given."));

    // The process's one profile, for whichever command runs; it lives until main returns.
    ProcessProfile profile(options);
    const QString name = arguments.first();
    const QStringList commandArguments = arguments.mid(1);
    // A linear search over the table; a name that matches no row falls through to the
    // unknown-command error below.
    for (const Command &command : commands) {
        if (name != QLatin1String(command.name))
            continue;
        // "--help" anywhere among the command's arguments prints the whole usage and exits with 0
        // before the command runs, so the profile is never opened.
        if (commandArguments.contains(QStringLiteral("--help"))) {
            printOut(cli.usage());
            return Success;
        }
        // A UsageError becomes the usage plus its reason (exit 2). Anything else, such as a
        // Failure or an HTTP failure, becomes its message on one line (exit 1).
        try {
            return command.run(profile, commandArguments);
        } catch (const UsageError &error) {
            return cli.usageError(error.reason);
        } catch (...) {
            // failureMessage turns whatever was thrown into text; oneSentence keeps it on a single
            // line on stderr.
            printErr(oneSentence(quivel::failureMessage(std::current_exception())) + u'\n');
            return Failed;
        }
    }
    return cli.usageError(QCoreApplication::translate("Cli", "Unknown command \"%1\".").arg(name));
}
