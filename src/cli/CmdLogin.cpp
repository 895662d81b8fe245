#include "account/U_Usuario.h"
#include "base/ProductTexts.h"
#include "cli/Commands.h"
#include "console/Console.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

namespace quivel::cli {
namespace {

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

// cfg.ini as it was before a sign-in, put back when the sign-in is refused: a refusal leaves no profile.
class ProfileFileBefore {
public:
    explicit ProfileFileBefore(QString path) : m_path(std::move(path))
    {
        QFile file(m_path);
        m_existed = file.open(QIODevice::ReadOnly);
        if (m_existed)
            m_bytes = file.readAll();
    }

    void putBack() const
    {
        if (!m_existed) {
            QFile::remove(m_path);
            return;
        }
        QSaveFile file(m_path);
        file.setDirectWriteFallback(true);
        if (file.open(QIODevice::WriteOnly) && file.write(m_bytes) == m_bytes.size() && file.flush())
            file.commit();
    }

private:
    QString m_path;
    bool m_existed = false;
    QByteArray m_bytes;
};

} // namespace

int runLogin(ProcessProfile &processProfile, const QStringList &arguments)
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
        password = lineFromStdin();
    // An empty line, or none at all, is a pipe that carried nothing: no sign-in goes out without a password.
    if (readStdin && password.isEmpty())
        throw UsageError{
            QCoreApplication::translate("Cli", "login: no password was read from standard input")};
    // An e-mail without a password: a person at a terminal types it unseen; anywhere else there is no one
    // to ask.
    if (!email.isEmpty() && !passwordGiven && !readStdin) {
        const std::optional<QString> typed =
            readSecretFromTerminal(QCoreApplication::translate("Cli", "Password for %1: ").arg(email));
        if (!typed)
            throw UsageError{QCoreApplication::translate(
                "Cli", "login: give --password or --password-stdin, or run it on a terminal")};
        password = *typed;
    }

    TUsuario &profile = processProfile.open();
    // A new sign-in keeps the folder, the daily time and, for the same account, the stamp.
    if (!email.isEmpty() && profile.carregarPerfil() &&
        profile.Email().compare(email, Qt::CaseInsensitive) != 0)
        profile.setUltimaData(QString());
    const ProfileFileBefore before(profile.enderecoIni());
    if (!profile.Login(email, password)) {
        before.putBack();
        printErr(accessRefusedText() + u'\n');
        return Refused;
    }
    printOut(whoSignedIn(profile) + u'\n');
    return Success;
}

} // namespace quivel::cli
