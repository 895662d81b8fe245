/*
 * Each function translates its sentence anew in the "Product" context on every call, so whichever
 * translator is installed at that moment decides the language.
 */
#include "base/ProductTexts.h"

#include <QCoreApplication>

namespace quivel {

QString accessRefusedText()
{
    return QCoreApplication::translate("Product", "Access is not allowed for this user. Try again.");
}

QString folderMissingText()
{
    return QCoreApplication::translate("Product", "The folder is not set or no longer exists.");
}

QString folderNotFoundText()
{
    return QCoreApplication::translate("Product", "The folder for saving files was not found.");
}

QString noAudioOfTodayText()
{
    return QCoreApplication::translate("Product", "No audio of today on air");
}

QString onAirText(const QString &name, const QString &since)
{
    // %1 is the file's name, or a fixed phrase when the name is empty; %2 is the since text
    // exactly as given.
    return QCoreApplication::translate("Product", "On air: DORVENTILA.MP3 = %1 since %2")
        .arg(name.isEmpty() ? QCoreApplication::translate("Product", "a file no longer in the folder") : name,
             since);
}

QString nothingOnAirText()
{
    return QCoreApplication::translate("Product", "On air: nothing (DORVENTILA.MP3 does not exist)");
}

QString awaitingReleaseText(const QString &name)
{
    return QCoreApplication::translate("Product",
                                       "New audio saved, waiting for DORVENTILA.MP3 to be released: %1")
        .arg(name);
}

} // namespace quivel
