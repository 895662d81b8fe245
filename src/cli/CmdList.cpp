/*
 * Runs the list command: it opens the profile for reading, refuses any argument and prints each
 * name returned by getAudios, one per line.
 */
#include "account/U_Usuario.h"
#include "cli/Commands.h"
#include "cli/RunReport.h"

#include <QCoreApplication>

namespace quivel::cli {

int runList(ProcessProfile &processProfile, const QStringList &arguments)
{
    if (!arguments.isEmpty())
        throw UsageError{
            QCoreApplication::translate("Cli", "list: unexpected argument \"%1\"").arg(arguments.first())};

    // With no saved profile it returns Failed and prints no list.
    TUsuario &profile = processProfile.open(ProfileUse::Reading);
    if (!loadSavedProfile(profile))
        return Failed;
    for (const QString &name : profile.getAudios(companionFormat()))
        printOut(name + u'\n');
    return Success;
}

} // namespace quivel::cli
