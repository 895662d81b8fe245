/*
 * Matches one regular expression for day/month/year with an optional time, then builds the date
 * and time from its captures, refusing any value the calendar or the clock does not hold.
 */
#include "server/StampParser.h"

#include <QRegularExpression>

namespace quivel::server {

std::optional<QDateTime> parseStamp(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*(\d{1,2})/(\d{1,2})/(\d{4})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?\s*$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;

    // Captures 1 to 3 are day, month and year; QDate rejects "31/02/2022", so such a stamp gives
    // nullopt.
    const QDate date(match.captured(3).toInt(), match.captured(2).toInt(), match.captured(1).toInt());
    if (!date.isValid())
        return std::nullopt;
    int hour = 0, minute = 0, second = 0;
    if (match.capturedLength(4) > 0) {
        hour = match.captured(4).toInt();
        minute = match.captured(5).toInt();
        second = match.capturedLength(6) > 0 ? match.captured(6).toInt() : 0;
    }
    const QTime time(hour, minute, second);
    if (!time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

} // namespace quivel::server
