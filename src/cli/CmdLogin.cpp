#include "cli/Commands.h"

#include "account/U_Usuario.h"
#include "base/ProductTexts.h"

#include <QCoreApplication>
#include <QFile>

namespace quivel::cli {
namespace {

QString passwordFromStdin()
{
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return {};
    QByteArray line = input.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

QString whoSignedIn(const TUsuario &profile)
{
    QStringList names;
    for (const QString &part : {profile.Nome(), profile.Sobrenome()})
        if (!part.isEmpty())
            names.append(part);
    QString line = names.isEmpty() ? profile.Email() : names.join(u' ');
    if (!profile.Cidade().isEmpty())
        line += QStringLiteral(", ") + profile.Cidade();
    return line;
}

} // namespace

int runLogin(const GlobalOptions &options, const QStringList &arguments)
{
    QString email, password;
    bool passwordGiven = false, readStdin = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("--email") && hasValue) {
            email = arguments[++i];
        } else if (argument == QLatin1String("--password") && hasValue) {
            password = arguments[++i];
            passwordGiven = true;
        } else if (argument == QLatin1String("--password-stdin")) {
            readStdin = true;
        } else {
            throw UsageError{
                QCoreApplication::translate("Cli", "login: unexpected or incomplete argument \"%1\"")
                    .arg(argument)};
        }
    }
    if (passwordGiven && readStdin)
        throw UsageError{
            QCoreApplication::translate("Cli", "login: --password and --password-stdin exclude each other")};
    if (readStdin)
        password = passwordFromStdin();

    TUsuario &profile = openProfile(options);
    if (!profile.Login(email, password)) {
        printErr(accessRefusedText() + u'\n');
        return Refused;
    }
    printOut(whoSignedIn(profile) + u'\n');
    return Success;
}

} // namespace quivel::cli
