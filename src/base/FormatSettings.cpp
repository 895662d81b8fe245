/*
 * Turns a QLocale into the formats and separators that dates, times and numbers are written and
 * read with, and writes and reads them. Reading tries the settings' own formats first, then fixed
 * 24-hour and English AM/PM forms, so texts saved under other settings still read. serviceStamp
 * builds on parseDateTime to rewrite any readable stamp in the service's fixed day/month/year
 * form. number2 and progressText write numbers without the locale's own number formatting.
 */
#include "base/FormatSettings.h"

#include <QDate>
#include <QStringList>
#include <cmath>

namespace quivel {

namespace {

// Removes the time-zone field ("t", "tt", ...) and the blanks around it, leaving quoted literals alone.
QString withoutTimeZone(const QString &format)
{
    // Walks the format once, tracking whether it is inside a quoted literal. For example, "h:mm:ss
    // t" becomes "h:mm:ss": the blank before the "t" is chopped, and no blank is added after it
    // because the format ends there.
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            // The quote itself is copied, so literals keep their quoting in the result.
            quoted = !quoted;
            out += c;
            continue;
        }
        if (!quoted && c == u't') {
            while (!out.isEmpty() && out.back() == u' ')
                out.chop(1);
            while (i + 1 < format.size() && format.at(i + 1) == u't')
                ++i;
            while (i + 1 < format.size() && format.at(i + 1) == u' ')
                ++i;
            // Keep one blank between fields that the zone separated, e.g. "AP t h" -> "AP h".
            if (!out.isEmpty() && i + 1 < format.size())
                out += u' ';
            continue;
        }
        out += c;
    }
    return out.trimmed();
}

// The format without its seconds field and the separator before it ("h:mm:ss AP" -> "h:mm AP").
QString withoutSeconds(const QString &format)
{
    QString out = format;
    const qsizetype at = out.indexOf(QLatin1String("ss"));
    if (at < 0)
        return out;
    qsizetype from = at;
    // The character before the seconds goes too, unless it is part of a field or a closing quote.
    // For "h:mm:ss AP", at is 5, from becomes 4 (the ':'), to becomes 7, and the three characters
    // ":ss" are removed.
    if (from > 0 && !out.at(from - 1).isLetterOrNumber() && out.at(from - 1) != u'\'')
        --from;
    qsizetype to = at;
    while (to < out.size() && out.at(to) == u's')
        ++to;
    out.remove(from, to - from);
    return out;
}

// Qt reads "yy" as 19yy; put a two-digit year in the century that keeps it within fifty years of today.
QDate withCenturyWindow(QDate date, const QString &format)
{
    // Only formats with "yy" but not "yyyy" are changed; an invalid date passes through unchanged.
    if (!date.isValid() || format.contains(QLatin1String("yyyy")) || !format.contains(QLatin1String("yy")))
        return date;
    // With a pivot of 1975, "25" read as 1925 moves up a century to 2025, while "80" stays 1980.
    const int pivot = QDate::currentDate().year() - 50;
    while (date.year() < pivot)
        date = date.addYears(100);
    return date;
}

// Puts the separator before every group of three digits counted from the right: for "1234567", n
// is 7, so separators go before indexes 1 and 4, giving "1,234,567".
QString grouped(const QString &digits, QChar separator)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += separator;
        out += digits.at(i);
    }
    return out;
}

} // namespace

FormatSettings FormatSettings::fromSystem(const QLocale &system)
{
    // The C locale has no regional settings of its own, so Brazilian Portuguese is used in its
    // place.
    return fromLocale(system.language() == QLocale::C ? QLocale(QLocale::Portuguese, QLocale::Brazil)
                                                      : system);
}

FormatSettings FormatSettings::fromLocale(const QLocale &locale)
{
    FormatSettings s;
    s.shortDateFormat = locale.dateFormat(QLocale::ShortFormat);
    s.longTimeFormat = withoutTimeZone(locale.timeFormat(QLocale::LongFormat));
    s.shortTimeFormat = locale.timeFormat(QLocale::ShortFormat);
    const QString decimal = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    // Only the first character of each separator is kept; an empty one falls back to '.' for
    // decimals and ',' for thousands.
    s.decimalSeparator = decimal.isEmpty() ? QChar(u'.') : decimal.at(0);
    s.thousandsSeparator = group.isEmpty() ? QChar(u',') : group.at(0);
    s.locale = locale;
    return s;
}

QString FormatSettings::dateTimeText(const QDateTime &moment) const
{
    const QString date = locale.toString(moment.date(), shortDateFormat);
    // A moment whose time is exactly midnight is written as the date alone, and parseDateTime
    // reads a date alone back as midnight, so the pair round-trips.
    if (moment.time() == QTime(0, 0))
        return date;
    return date + u' ' + timeText(moment.time());
}

QString FormatSettings::timeText(const QTime &time) const
{
    return locale.toString(time, longTimeFormat);
}

std::optional<QTime> FormatSettings::parseTime(const QString &text) const
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Formats are tried in this order and the first valid result wins, so the settings' own forms
    // beat the fixed 24-hour ones.
    const QStringList formats{longTimeFormat,
                              withoutSeconds(longTimeFormat),
                              shortTimeFormat,
                              withoutSeconds(shortTimeFormat),
                              QStringLiteral("H:mm:ss"),
                              QStringLiteral("H:mm")};
    for (const QString &format : formats) {
        // A format can be empty, for example when the time-zone stripping left nothing, and an
        // empty format must not be used to parse.
        if (format.isEmpty())
            continue;
        const QTime time = locale.toTime(t, format);
        if (time.isValid())
            return time;
    }
    // A time saved under 12-hour settings ("6:30:00 AM") still reads after the settings changed.
    for (const char *format : {"h:mm:ss AP", "h:mm AP"}) {
        // The C locale supplies the English AM/PM markers whatever the current locale is.
        const QTime time = QLocale::c().toTime(t, QString::fromLatin1(format));
        if (time.isValid())
            return time;
    }
    return std::nullopt;
}

std::optional<QDateTime> FormatSettings::parseDateTime(const QString &text) const
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    const qsizetype blank = t.indexOf(u' ');
    // The date format itself may hold blanks ("d MMM yyyy"): try every split, the date alone first.
    const QDate whole = withCenturyWindow(locale.toDate(t, shortDateFormat), shortDateFormat);
    if (whole.isValid())
        return QDateTime(whole, QTime(0, 0));
    for (qsizetype at = blank; at >= 0; at = t.indexOf(u' ', at + 1)) {
        const QDate date = withCenturyWindow(locale.toDate(t.left(at), shortDateFormat), shortDateFormat);
        if (!date.isValid())
            continue;
        if (const auto time = parseTime(t.mid(at + 1)))
            return QDateTime(date, *time);
    }
    return std::nullopt;
}

QString FormatSettings::serviceStamp(const QString &stamp) const
{
    const QLocale c = QLocale::c();
    const QString t = stamp.trimmed();
    std::optional<QDateTime> moment = parseDateTime(t);
    // The fixed day-first forms are tried only when the settings could not read the stamp; the
    // loop stops at the first form that reads.
    for (const char *format : {"d/M/yyyy H:mm:ss", "d/M/yyyy H:mm", "d/M/yyyy"}) {
        if (moment)
            break;
        if (const QDateTime read = c.toDateTime(t, QString::fromLatin1(format)); read.isValid())
            moment = read;
    }
    if (!moment)
        return QStringLiteral("01/01/2000 00:00:00");
    // A date alone in the service's form (the empty stamp's default) goes as it is.
    const QString date = c.toString(moment->date(), QStringLiteral("dd/MM/yyyy"));
    // A stamp that already is exactly the service's date alone is kept without a time.
    if (t == date)
        return date;
    return date + c.toString(moment->time(), QStringLiteral(" HH:mm:ss"));
}

QString FormatSettings::number2(double value) const
{
    // NaN and infinities are written by QString::number, without separators.
    if (!std::isfinite(value))
        return QString::number(value);
    // Half away from zero, on the value scaled to hundredths.
    const double scaled = std::round(std::fabs(value) * 100.0);
    // A negative value that rounds to zero loses its sign: -0.004 scales to 0 and gives "0.00",
    // not "-0.00".
    const bool negative = value < 0 && scaled > 0;
    // Padding to three digits keeps at least one whole digit: 0.05 scales to 5 and pads to "005",
    // so whole is "0" and cents "05"; 1234.5 scales to 123450 and gives "1,234.50" with ',' and
    // '.' separators.
    const QString all = QString::number(scaled, 'f', 0).rightJustified(3, u'0');
    const QString whole = all.left(all.size() - 2);
    const QString cents = all.right(2);
    return (negative ? QStringLiteral("-") : QString()) + grouped(whole, thousandsSeparator) +
           decimalSeparator + cents;
}

QString FormatSettings::progressText(qint64 received, qint64 total) const
{
    // MB here means 1024×1024 bytes. For 1 MiB of 4 MiB, done is 1, all is 4 and percent is 25,
    // giving "25.00% (1.00MB - 4.00MB)" with '.' as the decimal separator.
    const double done = received / 1024.0 / 1024.0;
    if (total <= 0)
        return number2(done) + QStringLiteral("MB");
    const double all = total / 1024.0 / 1024.0;
    const double percent = done * 100.0 / all;
    return number2(percent) + QStringLiteral("% (") + number2(done) + QStringLiteral("MB - ") + number2(all) +
           QStringLiteral("MB)");
}

} // namespace quivel
