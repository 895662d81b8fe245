#include "app/QuivelApplication.h"
#include "app/StartUp.h"

#ifdef QUIVEL_SERVER_URL_OVERRIDE
#include "account/U_Usuario.h"
#include <QDir>
#include <QFile>
#include <QUrl>
#endif
#ifdef QUIVEL_ANSWER_BOXES_ON_STDERR
#include "ui/MessageBox.h"
#include <cstdio>
#endif

int main(int argc, char **argv)
{
    // The application reads no command line: Qt is given the program name only.
    Q_UNUSED(argc);
    int argcQt = 1;
    QuivelApplication app(argcQt, argv);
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
    TUsuario::getInstance()->setServidor(servidor);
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
    quivel::ui::setResponder([](const QString &text, int flags) {
        std::fprintf(stderr, "message box [%d]: %s\n", flags, text.toLocal8Bit().constData());
        std::fflush(stderr);
        return int(flags == quivel::ui::MB_YESNO_QUESTION ? quivel::ui::ID_NO : quivel::ui::ID_OK);
    });
#endif

    return quivel::app::runApplication(options);
}
