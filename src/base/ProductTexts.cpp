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

} // namespace quivel
