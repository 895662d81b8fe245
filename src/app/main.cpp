#include "account/DefaultServer.h"
#include "account/ProfileLocation.h"
#include "account/U_Usuario.h"
#include "app/QuivelApplication.h"
#include "app/StartUp.h"

#ifdef QUIVEL_SERVER_URL_OVERRIDE
#include <QDir>
#include <QFile>
#include <QUrl>
#endif
#ifdef QUIVEL_ANSWER_BOXES_ON_STDERR
#include "gui/MessageBox.h"

#include <cstdio>
#endif

int main(int argc, char **argv)
{
    // The application reads no options of its own; Qt takes its own (-platform, -style, ...) from these.
    QuivelApplication app(argc, argv);
    quivel::trustDefaultServerAuthority();
    // The process's one profile: every window serves it, for as long as the application runs.
    TUsuario perfil(quivel::profileIniPath(quivel::processProfilePlaces()));
    quivel::app::ApplicationOptions options;

    // The end-to-end build: its own server, quicker checks, a short wait for the network, and message
    // boxes that write their text to stderr and answer themselves, since nobody can press a button there. The
    // test names the server in a file beside this build, so that it can use whatever port is free.
#ifdef QUIVEL_SERVER_URL_OVERRIDE
    QUrl servidor(QStringLiteral(QUIVEL_SERVER_URL_OVERRIDE));
    QFile servidorDoTeste(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("servidor.url")));
    if (servidorDoTeste.open(QIODevice::ReadOnly))
        servidor = QUrl(QString::fromUtf8(servidorDoTeste.readAll()).trimmed());
    perfil.service().setServer(servidor);
#endif
#ifdef QUIVEL_FIRST_CHECK_MS_OVERRIDE
    options.principal.primeiraVezInterval = std::chrono::milliseconds(QUIVEL_FIRST_CHECK_MS_OVERRIDE);
#endif
#ifdef QUIVEL_MINUTE_CHECK_MS_OVERRIDE
    options.principal.buscarAudiosInterval = std::chrono::milliseconds(QUIVEL_MINUTE_CHECK_MS_OVERRIDE);
#endif
#ifdef QUIVEL_SIGNIN_RETRY_MS_OVERRIDE
    options.signInRetry.limit = std::chrono::milliseconds(QUIVEL_SIGNIN_RETRY_MS_OVERRIDE);
    options.signInRetry.firstDelay = std::chrono::milliseconds(200);
#endif
#ifdef QUIVEL_ANSWER_BOXES_ON_STDERR
    quivel::ui::setResponder([](const QString &text, quivel::ui::MessageKind kind) {
        static const char *const kinds[] = {"plain", "error", "warning", "information", "question"};
        std::fprintf(stderr, "message box [%s]: %s\n", kinds[int(kind)], text.toLocal8Bit().constData());
        std::fflush(stderr);
        return kind == quivel::ui::MessageKind::Question ? quivel::ui::Answer::No : quivel::ui::Answer::Ok;
    });
#endif

    return quivel::app::runApplication(perfil, options);
}
