#include "cli/Commands.h"
#include "console/Console.h"

#include "account/U_Usuario.h"
#include "base/BoundedText.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

namespace quivel::cli {

TUsuario &openProfile(const GlobalOptions &options)
{
    if (!options.configPath.isEmpty())
        TUsuario::setInstanceIniPath(options.configPath);
    TUsuario &profile = *TUsuario::getInstance();
    profile.service().setServer(options.server);
    return profile;
}

bool loadSavedProfile(TUsuario &profile)
{
    if (profile.carregarPerfil())
        return true;
    printErr(
        QCoreApplication::translate("Cli", "No saved profile in %1: sign in first with the login command.")
            .arg(profile.enderecoIni()) +
        u'\n');
    return false;
}

// Texts from the service and the system reach the terminal as text, never as commands to it.
void printOut(const QString &text)
{
    writeText(stdout, terminalSafe(text));
}

void printErr(const QString &text)
{
    writeText(stderr, terminalSafe(text));
}

} // namespace quivel::cli
