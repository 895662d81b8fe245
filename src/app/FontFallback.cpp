#include "app/FontFallback.h"

#include <QApplication>
#include <QFont>
#include <QFontInfo>

namespace {
// Whether asking for family gives that face, not a stand-in chosen by the system (Windows' font mapper
// answers every name, also under Wine, which has no Tahoma of its own).
bool installed(const QString &family)
{
    return QFontInfo(QFont(family)).family().compare(family, Qt::CaseInsensitive) == 0;
}
} // namespace

void useSansSerifWhereTahomaIsMissing()
{
    if (installed(QStringLiteral("Tahoma")))
        return;
    for (const QString &candidate : {QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans"),
                                     QStringLiteral("Liberation Sans"), QStringLiteral("Arial")}) {
        if (!installed(candidate))
            continue;
        QFont::insertSubstitution(QStringLiteral("Tahoma"), candidate);
        // Windows names its dialog font "MS Shell Dlg 2", an alias of Tahoma.
        QFont font = QApplication::font();
        if (!installed(font.family()) || font.family().startsWith(QLatin1String("MS Shell Dlg"))) {
            font.setFamily(candidate);
            QApplication::setFont(font);
        }
        return;
    }
}
