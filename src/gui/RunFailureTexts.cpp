/*
 * Puts a failed run's time into local time: the box gives day and time on a line of their own,
 * while the notification gives one bounded line with the time only.
 */
#include "gui/RunFailureTexts.h"

#include "base/BoundedText.h"

namespace quivel::ui {

QString runFailureBoxText(const QString &failure, const QDateTime &at)
{
    const QDateTime local = at.toLocalTime();
    return QStringLiteral("Em %1 às %2:\n%3")
        .arg(local.toString(u"dd/MM"), local.toString(u"HH:mm"), failure);
}

QString runFailureNotification(const QString &failure, const QDateTime &at)
{
    return QStringLiteral("Falha na sincronização das %1: %2")
        .arg(at.toLocalTime().toString(u"HH:mm"), boundedLine(failure));
}

} // namespace quivel::ui
