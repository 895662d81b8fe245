#pragma once

#include <QChar>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>
#include <optional>

namespace quivel {

// The regional settings that dates, times and numbers are written and read with. The application takes
// them from QLocale::system() at start and again on QEvent::LocaleChange; tests choose their own.
struct FormatSettings {
    QString shortDateFormat; // e.g. "dd/MM/yyyy"
    QString longTimeFormat;  // Qt's long time format without its time-zone field, e.g. "HH:mm:ss"
    QString shortTimeFormat; // e.g. "HH:mm"
    QChar decimalSeparator;
    QChar thousandsSeparator;
    QLocale locale; // for AM/PM texts

    static FormatSettings fromLocale(const QLocale &locale);
    // The settings of the user's regional settings. A system without any (the C locale, as under a
    // service manager) writes months as English words that no server reads: Brazilian ones stand in.
    static FormatSettings fromSystem(const QLocale &system = QLocale::system());

    // Short date, a blank, the long time; at exactly midnight the date alone.
    QString dateTimeText(const QDateTime &moment) const;
    // The long time format alone.
    QString timeText(const QTime &time) const;
    // Reads a time text leniently as the settings write it, seconds optional; also a 24-hour or an
    // English AM/PM text written under other settings. nullopt when it is no time.
    std::optional<QTime> parseTime(const QString &text) const;
    // Reads a date-time text as dateTimeText writes it (the date alone means midnight).
    std::optional<QDateTime> parseDateTime(const QString &text) const;
    // The last-synchronisation stamp as the service reads it, whatever these settings: day/month/
    // four-digit year and a 24-hour time ("25/07/2022 20:07:05"). The stamp is read with these settings,
    // or in that form (the fixed defaults, a file written under day-first settings); one that is neither
    // asks the service for everything, as the default stamp does.
    QString serviceStamp(const QString &stamp) const;
    // "#,##0.00" with these separators.
    QString number2(double value) const;
    // "45,56% (1,23MB - 2,70MB)"; with an unknown total (<= 0) the megabytes received alone: "1,23MB".
    QString progressText(qint64 received, qint64 total) const;
};

} // namespace quivel
