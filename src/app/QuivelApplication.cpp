#include "app/QuivelApplication.h"

#include "app/FontFallback.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>

QuivelApplication::QuivelApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // No display name: Qt would append it to every window title, and the titles are exactly ours.
    setApplicationName(QStringLiteral("QUIVEL PR"));
    setApplicationVersion(QStringLiteral("1.0.0.0"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/app.svg")));
    // The main window lives hidden in the tray: closing the last visible window must not end the process.
    setQuitOnLastWindowClosed(false);
    useSansSerifWhereTahomaIsMissing();
    // Button texts of the message boxes and the folder dialog follow the system language.
    if (m_qtTexts.load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&m_qtTexts);
}
