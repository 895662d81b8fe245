#pragma once

#include <QDateTime>
#include <QString>

namespace quivel::ui {

// A failed run's error box: when it failed on a line of its own ("Em 14/12 às 06:00:"), then the failure
// as the run gave it. A box may stay open past midnight, so the day is always said.
QString runFailureBoxText(const QString &failure, const QDateTime &at);

// The notification of a failed run that the schedule started, on one line: "Falha na sincronização das
// 06:00: <failure>". A notification is read when it appears, so the time of day is enough.
QString runFailureNotification(const QString &failure, const QDateTime &at);

} // namespace quivel::ui
