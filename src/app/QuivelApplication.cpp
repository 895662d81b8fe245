#include "QuivelApplication.h"

#include "net/Failure.h"
#include "ui/MessageBox.h"

#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <exception>

QuivelApplication::QuivelApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("QUIVEL PR"));
    setApplicationDisplayName(QStringLiteral("QUIVEL PR"));
    setApplicationVersion(QStringLiteral("1.0.0.0"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/app.svg")));
    // The main window lives hidden in the tray: closing the last visible window must not end the process.
    setQuitOnLastWindowClosed(false);
    // The windows are drawn for Tahoma; where it is missing, the closest sans-serif faces in that order.
    QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                               {QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"),
                                QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    // Button texts of the message boxes and the folder dialog in Brazilian Portuguese, as every other
    // text of the program, whatever the system's language.
    if (m_qtTexts.load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"),
                       QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&m_qtTexts);
}

bool QuivelApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const quivel::Failure &f) {
        quivel::ui::showFailure(f.message());
    } catch (const std::exception &e) {
        quivel::ui::showFailure(QString::fromLocal8Bit(e.what()));
    }
    return false;
}
