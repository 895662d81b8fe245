#include "cli/Commands.h"

#include "account/U_Usuario.h"

namespace quivel::cli {

int runList(const GlobalOptions &options, const QStringList &arguments)
{
    if (!arguments.isEmpty())
        throw UsageError{QStringLiteral("list: unexpected argument \"%1\"").arg(arguments.first())};

    TUsuario &profile = openProfile(options);
    // Without a saved profile the request would go out with no account at all.
    if (!profile.carregarPerfil()) {
        printErr(QStringLiteral("No saved profile in %1: sign in first with the login command.\n")
                     .arg(profile.enderecoIni()));
        return Failed;
    }
    for (const QString &name : profile.getAudios())
        printOut(name + u'\n');
    return Success;
}

} // namespace quivel::cli
