/*
 * Runs the config command, which reads each option into its own optional, changes only the
 * settings that were given, saves cfg.ini once and then prints every setting as it now stands.
 * Time, switch, proxy and limit values are checked while the arguments are read, so a wrong one
 * throws a UsageError before the profile is opened. The folder is checked only after the saved
 * profile has loaded. The profile must already exist: when loadSavedProfile fails, the command
 * returns Failed and nothing is changed or printed.
 */
#include "account/U_Usuario.h"
#include "base/Failure.h"
#include "base/ProductTexts.h"
#include "cli/Commands.h"
#include "cli/RunReport.h"
#include "net/ProxyRoute.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTime>

namespace quivel::cli {

namespace {

// The settings window's rules for the folder: it must exist; here, where no one watches the first run
// fail, it must also take files.
QString checkedFolder(const QString &given)
{
    const QFileInfo folder(given);
    // The trimmed test refuses a name made only of spaces, which would otherwise resolve to the
    // working directory.
    if (given.trimmed().isEmpty() || !folder.isDir())
        throw Failure(folderNotFoundText() + QStringLiteral(" (%1)").arg(given));
    if (!folder.isWritable())
        throw Failure(QCoreApplication::translate("Cli", "The folder %1 cannot be written to.")
                          .arg(QDir::toNativeSeparators(folder.absoluteFilePath())));
    // Saves the absolute, cleaned path in native separators, so "audio/../audio/" given from /srv
    // is stored as /srv/audio.
    return QDir::toNativeSeparators(QDir::cleanPath(folder.absoluteFilePath()));
}

QTime checkedTime(const QString &given)
{
    // "H" takes one or two digits and "mm" exactly two, so "6:00" and "06:00" both give 06:00,
    // while "6:0" and "24:00" are refused.
    const QTime time = QTime::fromString(given, QStringLiteral("H:mm"));
    if (!time.isValid())
        throw UsageError{
            QCoreApplication::translate("Cli", "config: \"%1\" is not a time of day (HH:MM)").arg(given)};
    return time;
}

bool checkedSwitch(const QString &given)
{
    // The match is exact and case-sensitive: "ON" or "yes" throws.
    if (given == QLatin1String("on"))
        return true;
    if (given == QLatin1String("off"))
        return false;
    throw UsageError{
        QCoreApplication::translate("Cli", "config: --keep-yesterday takes on or off, not \"%1\"")
            .arg(given)};
}

// cfg.ini's Proxy for --proxy: system, none, or HOST:PORT.
QString checkedProxy(const QString &given)
{
    // The two words on the command line are saved as the different words cfg.ini uses.
    if (given == QLatin1String("system"))
        return QStringLiteral("sistema");
    if (given == QLatin1String("none"))
        return QStringLiteral("nenhum");
    // Any other text must parse as an explicit proxy. An explicit value is saved trimmed, so "
    // host:8080 " is stored as "host:8080".
    if (http::ProxyChoice::fromText(given).mode != http::ProxyChoice::Mode::Explicit)
        throw UsageError{
            QCoreApplication::translate("Cli", "config: --proxy takes system, none or HOST:PORT, not \"%1\"")
                .arg(given)};
    return given.trimmed();
}

// cfg.ini's LimiteKbps for --limit: a speed in kbit/s, or none (0 says the same).
qint64 checkedLimit(const QString &given)
{
    if (given == QLatin1String("none"))
        return 0;
    // Any text other than "none", including "0", is accepted or refused by limiteFromText alone.
    if (const std::optional<qint64> cap = TUsuario::limiteFromText(given))
        return *cap;
    throw UsageError{QCoreApplication::translate("Cli", "config: --limit takes a speed in kbit/s from 1 to "
                                                        "%1, or 0 or none for no limit, not \"%2\"")
                         .arg(TUsuario::maiorLimiteKbps)
                         .arg(given)};
}

QString limitLine(const TUsuario &profile)
{
    const qint64 cap = profile.LimiteKbps();
    // A stored 0 means no cap.
    if (cap == 0)
        return QCoreApplication::translate("Cli",
                                           "download limit: none (downloads take what the line gives)\n");
    return QCoreApplication::translate("Cli", "download limit: %1 kbit/s\n").arg(cap);
}

QString proxyText(const TUsuario &profile)
{
    const http::ProxyChoice choice = http::ProxyChoice::fromText(profile.Proxy());
    switch (choice.mode) {
    case http::ProxyChoice::Mode::System:
        return QCoreApplication::translate("Cli", "the system's");
    case http::ProxyChoice::Mode::None:
        return QCoreApplication::translate("Cli", "none (straight to the service)");
    case http::ProxyChoice::Mode::Explicit:
        return choice.text;
    // An invalid saved value, for example one edited by hand, is shown quoted instead of being
    // hidden.
    case http::ProxyChoice::Mode::Invalid:
        break;
    }
    return QCoreApplication::translate("Cli", "\"%1\", which is not valid").arg(choice.text);
}

} // namespace

int runConfig(ProcessProfile &processProfile, const QStringList &arguments)
{
    std::optional<QString> folder;
    std::optional<QTime> time;
    std::optional<bool> keepYesterday;
    std::optional<QString> proxy, proxyUser;
    bool proxyPasswordFromStdin = false;
    std::optional<qint64> limit;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // An option that takes a value but comes last falls through to the error, so "config
        // --time" reports it as incomplete. The next argument is always taken as the value, even
        // one starting with "--". A repeated option overwrites the earlier one.
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("--folder") && hasValue)
            folder = arguments[++i];
        else if (argument == QLatin1String("--time") && hasValue)
            time = checkedTime(arguments[++i]);
        else if (argument == QLatin1String("--keep-yesterday") && hasValue)
            keepYesterday = checkedSwitch(arguments[++i]);
        else if (argument == QLatin1String("--proxy") && hasValue)
            proxy = checkedProxy(arguments[++i]);
        else if (argument == QLatin1String("--proxy-user") && hasValue)
            proxyUser = arguments[++i];
        else if (argument == QLatin1String("--proxy-password-stdin"))
            proxyPasswordFromStdin = true;
        else if (argument == QLatin1String("--limit") && hasValue)
            limit = checkedLimit(arguments[++i]);
        else
            throw UsageError{
                QCoreApplication::translate("Cli", "config: unexpected or incomplete argument \"%1\"")
                    .arg(argument)};
    }

    TUsuario &profile = processProfile.open();
    if (!loadSavedProfile(profile))
        return Failed;
    const FormatSettings format = companionFormat();
    // A bare "config" only prints. cfg.ini is written only when at least one option was given.
    if (folder || time || keepYesterday || proxy || proxyUser || proxyPasswordFromStdin || limit) {
        // checkedFolder throws before SalvarArquivoIni runs, so a bad folder leaves cfg.ini as it
        // was.
        if (folder)
            profile.setPasta(checkedFolder(*folder));
        // Saved as the settings window saves it: the regional time text, which the schedule reads.
        if (time)
            profile.setHora(format.timeText(*time));
        if (keepYesterday)
            profile.setManterAnterior(*keepYesterday);
        if (proxy)
            profile.setProxy(*proxy);
        if (proxyUser)
            profile.setProxyUsuario(*proxyUser);
        // The password comes from stdin so it never appears in the process's argument list. It is
        // also never printed below.
        if (proxyPasswordFromStdin)
            profile.setProxySenha(lineFromStdin());
        if (limit)
            profile.setLimiteKbps(*limit);
        profile.SalvarArquivoIni();
    }

    // The printed time is "none" whenever the saved text does not parse in the regional format,
    // including when it is empty.
    const std::optional<QTime> daily = format.parseTime(profile.Hora());
    printOut(QCoreApplication::translate("Cli", "e-mail: %1\n").arg(profile.Email()));
    printOut(QCoreApplication::translate("Cli", "folder: %1\n").arg(profile.Pasta()));
    printOut(QCoreApplication::translate("Cli", "time: %1\n")
                 .arg(daily ? profile.Hora()
                            : QCoreApplication::translate("Cli", "none (a start synchronises at once)")));
    printOut(QCoreApplication::translate("Cli", "keep yesterday: %1\n")
                 .arg(profile.ManterAnterior()
                          ? QCoreApplication::translate("Cli", "on (yesterday's audio stays on air until "
                                                               "today's first file)")
                          : QCoreApplication::translate("Cli", "off (the day change clears the folder)")));
    printOut(QCoreApplication::translate("Cli", "proxy: %1\n").arg(proxyText(profile)));
    if (!profile.ProxyUsuario().isEmpty())
        printOut(QCoreApplication::translate("Cli", "proxy user: %1\n").arg(profile.ProxyUsuario()));
    printOut(limitLine(profile));
    printOut(QCoreApplication::translate("Cli", "last synchronisation: %1\n").arg(profile.UltimaData()));
    return Success;
}

} // namespace quivel::cli
