#include "server/StampParser.h"

#include <QRegularExpression>

namespace quivel::server {

std::optional<QDateTime> parseStamp(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^\s*(\d{1,2})/(\d{1,2})/(\d{4}|\d{2})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?(?:\s*([AaPp])\.?[Mm]\.?)?)?\s*$)"));
    // Newer locale data puts a narrow or non-breaking blank before AM/PM.
    QString normalised = text;
    normalised.replace(QChar(0x202F), u' ').replace(QChar(0x00A0), u' ');
    const QRegularExpressionMatch match = form.match(normalised);
    if (!match.hasMatch())
        return std::nullopt;

    const bool fourDigitYear = match.capturedLength(3) == 4;
    const int first = match.captured(1).toInt();
    const int second = match.captured(2).toInt();
    const int year = fourDigitYear ? match.captured(3).toInt() : 2000 + match.captured(3).toInt();
    // Four-digit years are written day first, two-digit years month first.
    const QDate date = fourDigitYear ? QDate(year, second, first) : QDate(year, first, second);
    if (!date.isValid())
        return std::nullopt;

    int hour = 0, minute = 0, secondOfMinute = 0;
    if (match.capturedLength(4) > 0) {
        hour = match.captured(4).toInt();
        minute = match.captured(5).toInt();
        secondOfMinute = match.capturedLength(6) > 0 ? match.captured(6).toInt() : 0;
        const QString meridiem = match.captured(7).toUpper();
        if (!meridiem.isEmpty()) {
            if (hour < 1 || hour > 12)
                return std::nullopt;
            hour = hour % 12 + (meridiem == u"P" ? 12 : 0);
        }
    }
    const QTime time(hour, minute, secondOfMinute);
    if (!time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

} // namespace quivel::server
