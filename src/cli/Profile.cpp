#include "Commands.h"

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

namespace {

void print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

void printOut(const QString &text)
{
    print(stdout, text);
}

void printErr(const QString &text)
{
    print(stderr, text);
}

} // namespace quivel::cli
