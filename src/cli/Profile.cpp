#include "cli/Commands.h"
#include "cli/Console.h"

#include "account/U_Usuario.h"

#include <QFile>
#include <cstdio>

namespace quivel::cli {

TUsuario &openProfile(const GlobalOptions &options)
{
    if (!options.configPath.isEmpty())
        TUsuario::setInstanceIniPath(options.configPath);
    TUsuario &profile = *TUsuario::getInstance();
    profile.setServidor(options.server);
    return profile;
}

void printOut(const QString &text)
{
    writeText(stdout, text);
}

void printErr(const QString &text)
{
    writeText(stderr, text);
}

} // namespace quivel::cli
