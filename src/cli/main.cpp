#include "cli/Commands.h"

#include "base/Failure.h"
#include "base/FailureMessage.h"
#include "console/LineEnds.h"
#include "net/SecureTransport.h"

#include <QCoreApplication>
#include <QSslCertificate>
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
        text += QStringLiteral("  quivel-sync [--config FILE] [--server URL] [--ca-file FILE] ") +
                QLatin1String(command.synopsis) + u'\n';
    text += QStringLiteral(
        "\n  --config FILE  the cfg.ini to use (default: beside the program when its folder is\n"
        "                 writable, else in the user's configuration folder)\n"
        "  --server URL   the service's address, http:// or https:// (default: " QUIVEL_SERVER_URL ")\n"
        "  --ca-file FILE also trust the PEM certificate authorities in FILE (https://)\n"
        "  --help         this text\n"
        "  --version      the program's version\n");
    return text;
}

int usageError(const QString &reason)
{
    printErr(QStringLiteral("quivel-sync: ") + reason + QStringLiteral("\n\n") + usage());
    return BadUsage;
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

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    quivel::keepLineEndsAsWritten();
    // The application's name, so that an installed companion shares the user's profile with it.
    QCoreApplication::setApplicationName(QStringLiteral("QUIVEL PR"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUIVEL_VERSION));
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
        if (option == u"--version") {
            printOut(QStringLiteral("quivel-sync " QUIVEL_VERSION "\n"));
            return Success;
        }
        if (i + 1 >= arguments.size() ||
            (option != u"--config" && option != u"--server" && option != u"--ca-file"))
            return usageError(QStringLiteral("unknown or incomplete option \"%1\"").arg(option));
        const QString value = arguments[++i];
        if (option == u"--config") {
            options.configPath = value;
        } else if (option == u"--ca-file") {
            // Added to the system's authorities; verification itself stays whole.
            const QList<QSslCertificate> authorities = QSslCertificate::fromPath(value, QSsl::Pem);
            if (authorities.isEmpty())
                return usageError(QStringLiteral("\"%1\" holds no PEM certificate").arg(value));
            quivel::http::addTrustedAuthorities(authorities);
        } else if (const std::optional<QUrl> url = serverUrl(value)) {
            options.server = *url;
        } else {
            return usageError(QStringLiteral("\"%1\" is not an http:// or https:// address").arg(value));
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
