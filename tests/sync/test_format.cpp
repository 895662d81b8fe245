/*
 * Tests FormatSettings: building it from a locale or from the system, writing progress,
 * two-decimal numbers and date-times, reading times and date-times back, and turning a stored
 * stamp into a day-first service stamp. Each check X that has an X_data twin runs once per row of
 * that table; QFETCH pulls a column into a local and QTEST compares a value against the named
 * column of the current row. Several checks feed dateTimeText output straight into parseDateTime
 * or serviceStamp, so writing and reading are tested as a pair.
 */
#include "base/FormatSettings.h"

#include <QTest>

using quivel::FormatSettings;

// QTest runs each private slot as a test function in declaration order; a slot named X_data is not
// run as a test but fills the row table for X.
class TestFormat : public QObject {
    Q_OBJECT
private slots:
    void fromLocaleDropsTheTimeZone_data();
    void fromLocaleDropsTheTimeZone();
    void systemWithoutRegionalSettings();
    void progressText_data();
    void progressText();
    void number2_data();
    void number2();
    void dateTimeText_data();
    void dateTimeText();
    void parseTime_data();
    void parseTime();
    void parseDateTimeReadsWhatIsWritten_data();
    void parseDateTimeReadsWhatIsWritten();
    void parseDateTimeRefusesGarbage();
    void serviceStampIsDayFirstWhateverTheSettings_data();
    void serviceStampIsDayFirstWhateverTheSettings();
    void serviceStampOfWhatTheSettingsWrite_data();
    void serviceStampOfWhatTheSettingsWrite();
};

// Builds settings from a locale name; only the pt_BR checks for number2 and garbage parsing use
// it, so it never needs the C locale case that settingsOf handles.
static FormatSettings settings(const char *name)
{
    return FormatSettings::fromLocale(QLocale(QString::fromLatin1(name)));
}

// "C" is the C locale's own formats (month names, no AM/PM), not the stand-in fromSystem gives it.
static FormatSettings settingsOf(const QString &name)
{
    // QLocale("C") by name and QLocale::c() are kept apart here so that the C rows get the C
    // locale itself rather than a name lookup.
    return FormatSettings::fromLocale(name == u"C" ? QLocale::c() : QLocale(name));
}

// The expected formats hold no time zone field. Each locale keeps its own day, month and year
// order and its own 12- or 24-hour clock.
void TestFormat::fromLocaleDropsTheTimeZone_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("shortDate");
    QTest::addColumn<QString>("longTime");
    QTest::addColumn<QString>("shortTime");
    QTest::addColumn<QChar>("decimal");
    QTest::addColumn<QChar>("thousands");
    QTest::newRow("pt_BR") << "pt_BR"
                           << "dd/MM/yyyy"
                           << "HH:mm:ss"
                           << "HH:mm" << QChar(u',') << QChar(u'.');
    QTest::newRow("en_US") << "en_US"
                           << "M/d/yy"
                           << "h:mm:ss AP"
                           << "h:mm AP" << QChar(u'.') << QChar(u',');
    QTest::newRow("zone first") << "zh_CN"
                                << "yyyy/M/d"
                                << "HH:mm:ss"
                                << "HH:mm" << QChar(u'.') << QChar(u',');
}

// A mismatch in any one column fails the whole row, so every row checks all five settings
// together.
void TestFormat::fromLocaleDropsTheTimeZone()
{
    QFETCH(QString, locale);
    const FormatSettings s = FormatSettings::fromLocale(QLocale(locale));
    QTEST(s.shortDateFormat, "shortDate");
    QTEST(s.longTimeFormat, "longTime");
    QTEST(s.shortTimeFormat, "shortTime");
    QTEST(s.decimalSeparator, "decimal");
    QTEST(s.thousandsSeparator, "thousands");
}

// When fromSystem is given the C locale, it takes pt_BR's short date and long time formats and a
// comma decimal. A real locale such as en_US keeps its own formats, which the en_US date-time text
// confirms: 25 July 2022 20:07:05 becomes "7/25/22 8:07:05 PM".
void TestFormat::systemWithoutRegionalSettings()
{
    const FormatSettings brazil = FormatSettings::fromLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    const FormatSettings c = FormatSettings::fromSystem(QLocale::c());
    QCOMPARE(c.shortDateFormat, brazil.shortDateFormat);
    QCOMPARE(c.longTimeFormat, brazil.longTimeFormat);
    QCOMPARE(c.decimalSeparator, QChar(u','));
    const FormatSettings us = FormatSettings::fromSystem(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(us.decimalSeparator, QChar(u'.'));
    QCOMPARE(us.dateTimeText(QDateTime(QDate(2022, 7, 25), QTime(20, 7, 5))),
             QStringLiteral("7/25/22 8:07:05 PM"));
}

void TestFormat::progressText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("text");
    // A MiB is 1048576 bytes, so the partial row gives 1289748 / 1048576 ≈ 1.23 MB of 2831155 /
    // 1048576 ≈ 2.70 MB, and 1289748 / 2831155 ≈ 45.56%. At 5 GiB the MB value is 5120, which is
    // large enough to show the thousands separator.
    const qint64 gib = 1024LL * 1024 * 1024;
    QTest::newRow("pt_BR partial") << "pt_BR" << 1289748LL << 2831155LL << "45,56% (1,23MB - 2,70MB)";
    QTest::newRow("pt_BR complete") << "pt_BR" << 2831155LL << 2831155LL << "100,00% (2,70MB - 2,70MB)";
    QTest::newRow("pt_BR one MiB") << "pt_BR" << 1048576LL << 1048576LL << "100,00% (1,00MB - 1,00MB)";
    QTest::newRow("pt_BR grouped") << "pt_BR" << 5 * gib << 10 * gib << "50,00% (5.120,00MB - 10.240,00MB)";
    QTest::newRow("pt_BR nothing yet") << "pt_BR" << 0LL << 2831155LL << "0,00% (0,00MB - 2,70MB)";
    QTest::newRow("en_US partial") << "en_US" << 1289748LL << 2831155LL << "45.56% (1.23MB - 2.70MB)";
    QTest::newRow("en_US complete") << "en_US" << 2831155LL << 2831155LL << "100.00% (2.70MB - 2.70MB)";
    QTest::newRow("en_US one MiB") << "en_US" << 1048576LL << 1048576LL << "100.00% (1.00MB - 1.00MB)";
    QTest::newRow("en_US grouped") << "en_US" << 5 * gib << 10 * gib << "50.00% (5,120.00MB - 10,240.00MB)";
    // A total of -1 or 0 drops the percentage and the total, leaving only the received amount;
    // this also avoids dividing by zero.
    QTest::newRow("pt_BR unknown total") << "pt_BR" << 1289748LL << -1LL << "1,23MB";
    QTest::newRow("pt_BR zero total") << "pt_BR" << 1289748LL << 0LL << "1,23MB";
    QTest::newRow("en_US unknown total") << "en_US" << 5 * gib << -1LL << "5,120.00MB";
}

void TestFormat::progressText()
{
    QFETCH(QString, locale);
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    QTEST(FormatSettings::fromLocale(QLocale(locale)).progressText(received, total), "text");
}

void TestFormat::number2_data()
{
    // Every row is written with pt_BR settings, so the decimal is a comma and thousands are
    // grouped with a dot.
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0,00";
    // Halves round away from zero, so 0.125 becomes 0,13 and -0.125 becomes -0,13.
    QTest::newRow("half up") << 0.125 << "0,13";
    QTest::newRow("below half") << 2.344 << "2,34";
    QTest::newRow("carry into units") << 9.999 << "10,00";
    QTest::newRow("thousand") << 1000.0 << "1.000,00";
    QTest::newRow("just below a thousand") << 999.995 << "1.000,00";
    QTest::newRow("million") << 1234567.891 << "1.234.567,89";
    QTest::newRow("negative half away") << -0.125 << "-0,13";
    // A negative value that rounds to zero is written without a minus sign.
    QTest::newRow("negative rounds to zero") << -0.001 << "0,00";
}

void TestFormat::number2()
{
    QFETCH(double, value);
    QTEST(settings("pt_BR").number2(value), "text");
}

void TestFormat::dateTimeText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("text");
    // Every row uses the same day, so only the time part and the locale change between rows.
    const QDate day(2022, 7, 25);
    QTest::newRow("pt_BR afternoon") << "pt_BR" << QDateTime(day, QTime(20, 7, 5)) << "25/07/2022 20:07:05";
    // Only an exact midnight drops the time. One millisecond past it keeps "00:00:00", so the
    // midnight test looks below the second.
    QTest::newRow("pt_BR midnight") << "pt_BR" << QDateTime(day, QTime(0, 0)) << "25/07/2022";
    QTest::newRow("pt_BR just after midnight")
        << "pt_BR" << QDateTime(day, QTime(0, 0, 0, 1)) << "25/07/2022 00:00:00";
    QTest::newRow("pt_BR one second past")
        << "pt_BR" << QDateTime(day, QTime(0, 0, 1)) << "25/07/2022 00:00:01";
    QTest::newRow("en_US afternoon") << "en_US" << QDateTime(day, QTime(20, 7, 5)) << "7/25/22 8:07:05 PM";
    QTest::newRow("en_US morning") << "en_US" << QDateTime(day, QTime(8, 0, 0)) << "7/25/22 8:00:00 AM";
    QTest::newRow("en_US midnight") << "en_US" << QDateTime(day, QTime(0, 0)) << "7/25/22";
}

void TestFormat::dateTimeText()
{
    QFETCH(QString, locale);
    QFETCH(QDateTime, moment);
    QTEST(FormatSettings::fromLocale(QLocale(locale)).dateTimeText(moment), "text");
}

void TestFormat::parseTime_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    // An invalid QTime in a row means parseTime must return no value at all.
    QTest::addColumn<QTime>("time"); // invalid: not a time
    QTest::newRow("pt_BR long") << "pt_BR"
                                << "08:00:00" << QTime(8, 0);
    QTest::newRow("pt_BR short") << "pt_BR"
                                 << "14:05" << QTime(14, 5);
    QTest::newRow("pt_BR one-digit hour") << "pt_BR"
                                          << "8:30" << QTime(8, 30);
    // Blanks around the text are ignored, while text made only of blanks is refused by the last
    // row.
    QTest::newRow("pt_BR surrounding blanks") << "pt_BR"
                                              << " 08:00 " << QTime(8, 0);
    QTest::newRow("en_US long") << "en_US"
                                << "8:07:05 PM" << QTime(20, 7, 5);
    QTest::newRow("en_US long without seconds") << "en_US"
                                                << "8:07 PM" << QTime(20, 7);
    // en_US also reads 24-hour text, including the zero-padded "08:00" form.
    QTest::newRow("en_US 24-hour") << "en_US"
                                   << "20:07" << QTime(20, 7);
    QTest::newRow("en_US the fixed default") << "en_US"
                                             << "08:00" << QTime(8, 0);
    // pt_BR and C also read 12-hour text with AM or PM, so a time stored under en_US settings
    // still reads back after the locale changes.
    QTest::newRow("pt_BR a time saved under en_US") << "pt_BR"
                                                    << "6:30:00 AM" << QTime(6, 30);
    QTest::newRow("pt_BR a PM time saved under en_US") << "pt_BR"
                                                       << "10:00:00 PM" << QTime(22, 0);
    QTest::newRow("C long") << "C"
                            << "10:00:00" << QTime(10, 0);
    QTest::newRow("C a time saved under en_US") << "C"
                                                << "6:30 PM" << QTime(18, 30);
    // A PM marker with an hour above 12 is refused rather than being read as 13:00.
    QTest::newRow("en_US hour 13 PM") << "en_US"
                                      << "13:00:00 PM" << QTime();
    QTest::newRow("out of range") << "pt_BR"
                                  << "99:99" << QTime();
    QTest::newRow("hour 24") << "pt_BR"
                             << "24:00" << QTime();
    QTest::newRow("letters") << "pt_BR"
                             << "ab:cd" << QTime();
    QTest::newRow("word") << "pt_BR"
                          << "oito" << QTime();
    QTest::newRow("empty") << "pt_BR"
                           << "" << QTime();
    QTest::newRow("blanks") << "pt_BR"
                            << "   " << QTime();
}

void TestFormat::parseTime()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QTime, time);
    const auto parsed = settingsOf(locale).parseTime(text);
    if (!time.isValid()) {
        // On failure, the message shows the time that was wrongly parsed.
        QVERIFY2(!parsed.has_value(), qPrintable(parsed ? parsed->toString() : QString()));
        return;
    }
    QVERIFY(parsed.has_value());
    QCOMPARE(*parsed, time);
}

void TestFormat::parseDateTimeReadsWhatIsWritten_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDateTime>("moment");
    const QDate day(2022, 7, 25);
    // For each of the three locales, an evening, a morning, a bare midnight and 1 January 2000
    // must read back to exactly the moment that was written. The midnight rows go through the
    // date-only text, so a date alone reads as midnight.
    for (const char *name : {"pt_BR", "en_US", "de_DE"}) {
        QTest::addRow("%s evening", name) << name << QDateTime(day, QTime(20, 7, 5));
        QTest::addRow("%s morning", name) << name << QDateTime(day, QTime(8, 0, 0));
        QTest::addRow("%s midnight", name) << name << QDateTime(day, QTime(0, 0));
        QTest::addRow("%s new year", name) << name << QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    }
}

void TestFormat::parseDateTimeReadsWhatIsWritten()
{
    QFETCH(QString, locale);
    QFETCH(QDateTime, moment);
    const FormatSettings s = FormatSettings::fromLocale(QLocale(locale));
    const auto parsed = s.parseDateTime(s.dateTimeText(moment));
    QVERIFY2(parsed.has_value(), qPrintable(s.dateTimeText(moment)));
    QCOMPARE(*parsed, moment);
}

void TestFormat::parseDateTimeRefusesGarbage()
{
    const FormatSettings s = settings("pt_BR");
    // Day 32, hour 99, trailing junk and empty text are all refused instead of being clamped or
    // partly read.
    for (const char *text : {"", "ontem", "32/01/2022", "25/07/2022 99:00:00", "25/07/2022 x"})
        QVERIFY2(!s.parseDateTime(QString::fromLatin1(text)).has_value(), text);
    // The literal "01/01/2000 00:00:00" must parse to midnight on 1 January 2000; the last block
    // of serviceStamp rows writes the same literal.
    const auto fixedDefault = s.parseDateTime(QStringLiteral("01/01/2000 00:00:00"));
    QVERIFY(fixedDefault.has_value());
    QCOMPARE(*fixedDefault, QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
}

void TestFormat::serviceStampIsDayFirstWhateverTheSettings_data()
{
    QTest::addColumn<QString>("locale");
    // stamp is in the format of the row's locale, while sent is always day-first: dd/MM/yyyy with
    // an optional HH:mm:ss.
    QTest::addColumn<QString>("stamp"); // as cfg.ini holds it
    QTest::addColumn<QString>("sent");
    QTest::newRow("pt_BR as it is") << "pt_BR"
                                    << "25/07/2022 20:07:05"
                                    << "25/07/2022 20:07:05";
    // A pt_BR date alone is passed on unchanged, without a time.
    QTest::newRow("pt_BR midnight stays a date") << "pt_BR"
                                                 << "25/07/2022"
                                                 << "25/07/2022";
    QTest::newRow("pt_BR the default") << "pt_BR"
                                       << "01/01/2000 00:00:00"
                                       << "01/01/2000 00:00:00";
    QTest::newRow("en_US evening") << "en_US"
                                   << "7/25/22 8:07:05 PM"
                                   << "25/07/2022 20:07:05";
    // Two-digit years are read as 20xx, so 12/13/26 becomes 13/12/2026, and 7 AM is padded to 07.
    QTest::newRow("en_US morning") << "en_US"
                                   << "12/13/26 7:05:16 AM"
                                   << "13/12/2026 07:05:16";
    QTest::newRow("en_US noon") << "en_US"
                                << "12/13/26 12:00:00 PM"
                                << "13/12/2026 12:00:00";
    // An en_US date alone gains "00:00:00", yet the 01/01/2000 row that follows stays date-only.
    // Only the date-only form changes between the two rows.
    QTest::newRow("en_US midnight") << "en_US"
                                    << "7/25/22"
                                    << "25/07/2022 00:00:00";
    QTest::newRow("en_US the default") << "en_US"
                                       << "01/01/2000 00:00:00"
                                       << "01/01/2000 00:00:00";
    QTest::newRow("en_US the empty stamp's default") << "en_US"
                                                     << "01/01/2000"
                                                     << "01/01/2000";
    // A day-first stamp under en_US comes out exactly as it went in.
    QTest::newRow("en_US a file written day first") << "en_US"
                                                    << "05/07/2022 10:00:00"
                                                    << "05/07/2022 10:00:00";
    // The C rows use a month name and the de_DE row uses dots; both still come out day-first with
    // the numeric month.
    QTest::newRow("C month name") << "C"
                                  << "25 Jul 2022 20:07:05"
                                  << "25/07/2022 20:07:05";
    QTest::newRow("C the default") << "C"
                                   << "01/01/2000 00:00:00"
                                   << "01/01/2000 00:00:00";
    QTest::newRow("de_DE dots") << "de_DE"
                                << "25.07.22 20:07:05"
                                << "25/07/2022 20:07:05";
    // Month-first, unreadable or empty text under pt_BR all come out as "01/01/2000 00:00:00".
    QTest::newRow("pt_BR a month-first stamp asks for everything") << "pt_BR"
                                                                   << "7/25/22 8:07:05 PM"
                                                                   << "01/01/2000 00:00:00";
    QTest::newRow("pt_BR garbage asks for everything") << "pt_BR"
                                                       << "ontem"
                                                       << "01/01/2000 00:00:00";
    QTest::newRow("pt_BR empty asks for everything") << "pt_BR"
                                                     << ""
                                                     << "01/01/2000 00:00:00";
}

void TestFormat::serviceStampIsDayFirstWhateverTheSettings()
{
    QFETCH(QString, locale);
    QFETCH(QString, stamp);
    QTEST(settingsOf(locale).serviceStamp(stamp), "sent");
}

void TestFormat::serviceStampOfWhatTheSettingsWrite_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("sent");
    // For each of the five locales, serviceStamp applied to what that locale's dateTimeText writes
    // must give the same day-first text.
    for (const char *name : {"pt_BR", "en_US", "C", "de_DE", "ja_JP"}) {
        QTest::addRow("%s evening", name)
            << name << QDateTime(QDate(2022, 7, 25), QTime(20, 7, 5)) << "25/07/2022 20:07:05";
        // Day 3 is padded to "03" whatever the locale writes.
        QTest::addRow("%s morning of a one-digit day", name)
            << name << QDateTime(QDate(2026, 12, 3), QTime(7, 5, 16)) << "03/12/2026 07:05:16";
        // One second past midnight keeps its time, since only an exact midnight is written without
        // one.
        QTest::addRow("%s one second past midnight", name)
            << name << QDateTime(QDate(2026, 1, 31), QTime(0, 0, 1)) << "31/01/2026 00:00:01";
    }
}

void TestFormat::serviceStampOfWhatTheSettingsWrite()
{
    QFETCH(QString, locale);
    QFETCH(QDateTime, moment);
    const FormatSettings s = settingsOf(locale);
    QTEST(s.serviceStamp(s.dateTimeText(moment)), "sent");
}

// Makes main with a QCoreApplication and no GUI. The moc include that follows supplies the
// Q_OBJECT code for a class declared in this .cpp file.
QTEST_GUILESS_MAIN(TestFormat)
#include "test_format.moc"
