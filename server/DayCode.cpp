/*
 * Computes the day code from a date and checks a client's code against today and its neighbours.
 */
#include "server/DayCode.h"

namespace quivel::server {

int dayCode(const QDate &date)
{
    return date.year() + date.month() + date.day() - 2000;
}

bool isCurrentDayCode(const QString &code, const QDate &today)
{
    bool ok = false;
    const int value = code.toInt(&ok);
    if (!ok)
        return false;
    // Three days are accepted. The code is a plain sum, so other dates can share it.
    for (int offset = -1; offset <= 1; ++offset)
        if (value == dayCode(today.addDays(offset)))
            return true;
    return false;
}

} // namespace quivel::server
