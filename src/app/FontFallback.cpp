#include "FontFallback.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

void useSansSerifWhereTahomaIsMissing()
{
    const QStringList families = QFontDatabase::families();
    const auto installed = [&](const QString &family) {
        return families.contains(family, Qt::CaseInsensitive);
    };
    if (installed(QStringLiteral("Tahoma")))
        return;
    for (const QString &candidate : {QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"),
                                     QStringLiteral("Liberation Sans"), QStringLiteral("Arial")}) {
        if (!installed(candidate))
            continue;
        QFont::insertSubstitution(QStringLiteral("Tahoma"), candidate);
        QFont font = QApplication::font();
        // Windows names its dialog font "MS Shell Dlg 2", an alias of Tahoma that has no face here.
        if (font.family() == u"Tahoma" || !installed(font.family())) {
            font.setFamily(candidate);
            QApplication::setFont(font);
        }
        return;
    }
}
