#include "account/ProfileLocation.h"
#include "account/U_Usuario.h"
#include "base/BoundedText.h"
#include "base/Failure.h"
#include "cli/Commands.h"
#include "console/Console.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace quivel::cli {

namespace {

// Root writing into a folder another user owns would follow the links that user may plant there
// (journal.jsonl pointing at a file of root's): it runs as that folder's owner instead.
void refuseRootInAnotherUsersFolder(const QString &iniPath)
{
#ifndef Q_OS_WIN
    if (::geteuid() != 0)
        return;
    const QFileInfo folder(QFileInfo(iniPath).absolutePath());
    if (!folder.exists() || folder.ownerId() == 0)
        return;
    const QString owner = folder.owner().isEmpty() ? QString::number(folder.ownerId()) : folder.owner();
    throw Failure(QCoreApplication::translate("Cli",
                                              "The profile's folder %1 belongs to %2: run quivel-sync as "
                                              "that user (sudo -u %2 quivel-sync ...), not as root.")
                      .arg(folder.filePath(), owner));
#else
    Q_UNUSED(iniPath);
#endif
}

} // namespace

ProcessProfile::ProcessProfile(GlobalOptions options) : m_options(std::move(options)) {}

ProcessProfile::~ProcessProfile() = default;

TUsuario &ProcessProfile::open(ProfileUse use)
{
    if (!m_profile) {
        m_profile = std::make_unique<TUsuario>(
            m_options.configPath.isEmpty() ? profileIniPath(processProfilePlaces()) : m_options.configPath);
        m_profile->service().setServer(m_options.server);
    }
    if (use == ProfileUse::Writing)
        refuseRootInAnotherUsersFolder(m_profile->enderecoIni());
    return *m_profile;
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
QString lineFromStdin()
{
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return {};
    QByteArray line = input.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

void printOut(const QString &text)
{
    writeText(stdout, terminalSafe(text));
}

void printErr(const QString &text)
{
    writeText(stderr, terminalSafe(text));
}

} // namespace quivel::cli
