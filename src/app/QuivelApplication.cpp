#include "app/QuivelApplication.h"

#include "app/FontFallback.h"
#include "base/Translations.h"
#include "base/Version.h"

#include <QIcon>

QuivelApplication::QuivelApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // No display name: Qt would append it to every window title, and the titles are exactly ours.
    setApplicationName(QStringLiteral("QUIVEL PR"));
    setApplicationVersion(quivel::version());
    setWindowIcon(QIcon(QStringLiteral(":/icons/app.svg")));
    // The main window lives hidden in the tray: closing the last visible window must not end the process.
    setQuitOnLastWindowClosed(false);
    useSansSerifWhereTahomaIsMissing();
    // Everything the operator reads is Portuguese whatever the system language: our messages and Qt's
    // buttons ("Sim", "Não") and folder dialog.
    quivel::installPortugueseTexts(*this);
}
