/*
 * Loads compiled translation resources and installs them on the application, with Portuguese texts
 * installed only when the system's language asks for them.
 */
#include "base/Translations.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace quivel {

namespace {

bool install(QCoreApplication &app, const QString &resource)
{
    // Parented to app, the translator lives as long as the application; one that fails to load is
    // deleted, so nothing empty is installed.
    auto *translator = new QTranslator(&app);
    if (!translator->load(resource)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

} // namespace

bool installPortugueseTexts(QCoreApplication &app)
{
    // Both loads are always attempted, so Qt's texts are installed even when ours are missing, and
    // the other way round.
    const bool qt = install(app, QStringLiteral(":/i18n/qtbase_pt_BR.qm"));
    const bool ours = install(app, QStringLiteral(":/i18n/quivel_pt_BR.qm"));
    return qt && ours;
}

bool installTextsFor(QCoreApplication &app, const QLocale &system)
{
    if (system.language() != QLocale::Portuguese)
        return true;
    return installPortugueseTexts(app);
}

} // namespace quivel
