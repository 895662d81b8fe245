#include "Commands.h"

#include "base/Failure.h"
#include "base/FailureMessage.h"

#include <QCoreApplication>
#include <exception>
#include <optional>

using namespace quivel::cli;

namespace {

// One line per command; a new command is one more row.
const Command commands[] = {
    {"login", runLogin, "login [--email E] [--password P | --password-stdin]"},
    {"list", runList, "list"},
    {"sync", runSync, "sync"},
    {"watch", runWatch, "watch"},
};

QString usage()
{
    QString text = QStringLiteral("Usage:\n");
    for (const Command &command : commands)
        text += QStringLiteral("  quivel-sync [--config FILE] [--server URL] ") +
                QLatin1String(command.synopsis) + u'\n';
    text += QStringLiteral("\n  --config FILE  the cfg.ini to use (default: cfg.ini beside the program)\n"
                           "  --server URL   the service's address (default: " QUIVEL_SERVER_URL ")\n"
                           "  --help         this text\n");
    return text;
}

int usageError(const QString &reason)
{
    printErr(QStringLiteral("quivel-sync: ") + reason + QStringLiteral("\n\n") + usage());
    return BadUsage;
}

// The service speaks plain HTTP only, and the request paths are appended to the address: an https://
// address or one with a query or fragment would only fail later, at the first request.
std::optional<QUrl> serverUrl(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || url.scheme() != u"http" || url.hasQuery() ||
        url.hasFragment())
        return std::nullopt;
    return url;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);

    GlobalOptions options;
    options.server = QUrl(QStringLiteral(QUIVEL_SERVER_URL));
    qsizetype i = 0;
    for (; i < arguments.size() && arguments[i].startsWith(u'-'); ++i) {
        const QString &option = arguments[i];
        if (option == u"--help" || option == u"-h") {
            printOut(usage());
            return Success;
        }
        if (i + 1 >= arguments.size() || (option != u"--config" && option != u"--server"))
            return usageError(QStringLiteral("unknown or incomplete option \"%1\"").arg(option));
        const QString value = arguments[++i];
        if (option == u"--config") {
            options.configPath = value;
        } else if (const std::optional<QUrl> url = serverUrl(value)) {
            options.server = *url;
        } else {
            return usageError(QStringLiteral("\"%1\" is not a plain http:// address").arg(value));
        }
    }
    if (i >= arguments.size())
        return usageError(QStringLiteral("no command given"));

    const QString name = arguments[i];
    const QStringList commandArguments = arguments.mid(i + 1);
    for (const Command &command : commands) {
        if (name != QLatin1String(command.name))
            continue;
        if (commandArguments.contains(QStringLiteral("--help"))) {
            printOut(usage());
            return Success;
        }
        try {
            return command.run(options, commandArguments);
        } catch (const UsageError &error) {
            return usageError(error.reason);
        } catch (...) {
            printErr(quivel::failureMessage(std::current_exception()) + u'\n');
            return Failed;
        }
    }
    return usageError(QStringLiteral("unknown command \"%1\"").arg(name));
}
