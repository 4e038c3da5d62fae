// Date and time texts: FormatDateTime tokens, the date and time readers, locale settings.
#include "RtlTestSupport.h"
#include "kmRtlDateFormat.h"
#include "kmRtlFloat.h"

#include <cmath>

namespace {

// Mask and result are read as UTF-8, because the German rows contain umlauts.
struct TDateMaskCase {
    const char* Mask;
    const char* Expected;
};

// Tuesday, 5 March 2024, 14:07:09.045.
TDateTime Sample() { return EncodeDateTime(2024, 3, 5, 14, 7, 9, 45); }

} // namespace

// The sample moment has a different number in each field, so a mix-up shows: "mm" is 03 as the
// month and 07 as the minutes. In "mm/dd hh:mm" both meanings occur, and quoted text between hour
// and "mm" does not break the link. A marker behind the hour turns it to 12-hour form, and one in
// front does too, but not for a second hour token: "a/p h, hh" gives "p 2, 14".
TEST(FormatDateTimeTable, TokensWithInvariantSettings)
{
    const TDateMaskCase cases[] = {
        {"yyyy-mm-dd", "2024-03-05"}, {"d/m/yy", "5/3/24"}, {"dd.mm.yy", "05.03.24"}, {"dd/mm/yy", "05/03/24"},
        {"mm/dd/yy", "03/05/24"}, {"dd.mm.yyyyy", "05.03.2024"}, {"mm/dd/yyyyy", "03/05/2024"}, {"y", "24"},
        {"ddd dddd", "Tue Tuesday"}, {"mmm mmmm", "Mar March"}, {"ddddd", "03/05/2024"},
        {"dddddd", "Tuesday, 05 March 2024"}, {"ddddddd", "Tuesday, 05 March 2024"}, {"dddd, mmmm d, yyyy", "Tuesday, March 5, 2024"},
        {"c", "03/05/2024 14:07:09"}, {"", "03/05/2024 14:07:09"}, {"t", "14:07"}, {"tt", "14:07:09"},
        {"h:n:s", "14:7:9"}, {"hh:nn:ss.zzz", "14:07:09.045"}, {"z", "45"}, {"zz", "45"},
        // "m" right after an hour token means minutes.
        {"hh:mm", "14:07"}, {"h:m", "14:7"}, {"hh 'at' mm", "14 at 07"}, {"mm/dd hh:mm", "03/05 14:07"},
        {"hh:mm AM/PM", "02:07 PM"}, {"h:mm am/pm", "2:07 pm"}, {"h:mm a/p", "2:07 p"}, {"h:mm A/P", "2:07 P"},
        {"h ampm", "2 PM"}, {"ampm h:nn", "PM 2:07"}, {"am/pm hh 'h'", "pm 02 h"}, {"a/p h, hh", "p 2, 14"}, {"hh:nn:ss", "14:07:09"}, {"yyyy-mm-dd hh:nn:ss", "2024-03-05 14:07:09"},
        {"yyyy-mm-dd'T'hh:nn:ss.zzz", "2024-03-05T14:07:09.045"}, {"\"Day\" d", "Day 5"}, {"'mm' mm", "mm 03"},
        {"DD.MM.YYYY", "05.03.2024"}, {"HH:NN", "14:07"}, {"e ee gg", "2024 2024 A.D."}, {"'unclosed", "unclosed"},
        {"[d] %", "[5] %"},
    };
    // The invariant settings keep the table independent of the locale the tests run in.
    const TFormatSettings& fs = TFormatSettings::Invariant();
    for (const TDateMaskCase& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.Mask), Sample(), fs), QString::fromUtf8(c.Expected)) << c.Mask;
}

// Hour 0 is shown as 12 am. "c" leaves the time out at exactly midnight, and one millisecond is
// enough to bring it back. In -1.25 the whole part is the day before 1899-12-30 and the fraction
// counts forward from midnight, giving 06:00. A value 0.4 ms before midnight rounds to the next
// day, in every field, so the last row shows 2025 and not the old date with a new time.
TEST(FormatDateTimeTable, EdgeValues)
{
    const TFormatSettings& fs = TFormatSettings::Invariant();
    const struct {
        TDateTime Value;
        const char* Mask;
        const char* Expected;
    } cases[] = {
        {EncodeDateTime(2024, 3, 5, 0, 30, 0, 0), "h:nn am/pm", "12:30 am"},
        {EncodeDateTime(2024, 3, 5, 12, 0, 0, 0), "h:nn am/pm", "12:00 pm"},
        {EncodeDateTime(2024, 3, 5, 23, 5, 0, 0), "hh:nn ampm", "11:05 PM"},
        {EncodeDate(2024, 3, 5), "c", "03/05/2024"},
        {EncodeDateTime(2024, 3, 5, 0, 0, 0, 1), "c", "03/05/2024 00:00:00"},
        {-1.25, "yyyy-mm-dd hh:nn", "1899-12-29 06:00"},
        {EncodeDate(99, 1, 1), "yyyy yy", "0099 99"},
        {EncodeDate(5, 6, 7), "e ee", "5 05"},
        {EncodeDate(1, 1, 1), "dddd d mmmm yyyy", "Monday 1 January 0001"},
        {EncodeDate(9999, 12, 31), "ddd yyyy-mm-dd", "Fri 9999-12-31"},
        {EncodeDate(2024, 12, 31) + (double(MSecsPerDay) - 0.4) / MSecsPerDay, "yyyy-mm-dd hh:nn:ss.zzz", "2025-01-01 00:00:00.000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.Mask), c.Value, fs), QString::fromUtf8(c.Expected)) << c.Mask;
    // The first number lies beyond the year 9999, the second before the year 1, and NaN is no
    // moment at all.
    for (double bad : {3e6, -7e5, std::nan("")}) {
        try {
            FormatDateTime(QStringLiteral("yyyy"), bad, fs);
            // Reaching this line means that nothing was raised. The try block is used instead of
            // EXPECT_THROW because the text of the error is checked as well.
            ADD_FAILURE() << "no error for " << bad;
        } catch (const EConvertError& e) {
            EXPECT_TRUE(e.Message().endsWith(QStringLiteral("is not a valid date and time"))) << e.what();
        }
    }
    // A format that names itself ends instead of recursing.
    TFormatSettings loop = fs;
    // Both tokens lead back to ShortDateFormat. The inner "ddddd" has to expand to nothing, which
    // is why the result begins with the bar.
    loop.ShortDateFormat = QStringLiteral("ddddd|c");
    EXPECT_TRUE(FormatDateTime(QStringLiteral("ddddd"), Sample(), loop).startsWith(QLatin1Char('|')));
}

// A "/" in a mask stands for the date separator of the settings, so "d/m/yyyy" gives 5.3.2024,
// while "-" is plain text and stays.
TEST(FormatDateTimeTable, NamesAndSeparatorsComeFromTheSettings)
{
    const TFormatSettings de = GermanTestSettings();
    const TDateMaskCase cases[] = {
        {"ddddd", "05.03.2024"}, {"dddddd", "Dienstag, 5. März 2024"}, {"ddd, d. mmm yy", "Di, 5. Mär 24"},
        {"d/m/yyyy h:nn", "5.3.2024 14:07"}, {"c", "05.03.2024 14:07:09"}, {"dd-mm-yyyy", "05-03-2024"},
    };
    for (const TDateMaskCase& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.Mask), Sample(), de), QString::fromUtf8(c.Expected)) << c.Mask;
    EXPECT_EQ(DateToStr(Sample(), de), QStringLiteral("05.03.2024"));
    EXPECT_EQ(TimeToStr(Sample(), de), QStringLiteral("14:07:09"));
    // A value without a time part is written as the date alone.
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5), de), QStringLiteral("05.03.2024"));
    TFormatSettings dots = de;
    // The colon of the stored time format is a placeholder as well and follows this setting.
    dots.TimeSeparator = QLatin1Char('.');
    EXPECT_EQ(TimeToStr(Sample(), dots), QStringLiteral("14.07.09"));
}

// The order of the numbers comes from ShortDateFormat, and just the separator of the settings is
// accepted, so 24/12/2023 fails with the German ones. Two numbers mean day and month of the
// current year. A separator after a complete date is allowed, but "24.12." is refused because no
// year follows. Four digits are taken literally: 0024 is the year 24.
TEST(StrToDateTable, OrderSeparatorsAndYears)
{
    const TFormatSettings& inv = TFormatSettings::Invariant();
    const TFormatSettings de = GermanTestSettings();
    TFormatSettings iso = inv;
    // Order and separator are separate settings, so both must change to read ISO dates.
    iso.ShortDateFormat = QStringLiteral("yyyy-mm-dd");
    iso.DateSeparator = QLatin1Char('-');
    const int thisYear = QDate::currentDate().year();
    const struct {
        const char* Text;
        const TFormatSettings* Fs;
        int Y, M, D;   // Y 0: invalid
    } cases[] = {
        {"3/5/2024", &inv, 2024, 3, 5}, {" 03 / 05 / 2024 ", &inv, 2024, 3, 5}, {"3/5", &inv, thisYear, 3, 5},
        {"3/5/0024", &inv, 24, 3, 5}, {"12/31/9999", &inv, 9999, 12, 31}, {"1/1/0001", &inv, 1, 1, 1},
        {"24.12.2023", &de, 2023, 12, 24}, {"24.12.2023.", &de, 2023, 12, 24}, {"1.5", &de, thisYear, 5, 1},
        {"2024-03-05", &iso, 2024, 3, 5}, {"3-5", &iso, thisYear, 3, 5},
        {"13/5/2024", &inv, 0, 0, 0}, {"2/30/2024", &inv, 0, 0, 0}, {"3-5-2024", &inv, 0, 0, 0},
        {"3/5/2024x", &inv, 0, 0, 0}, {"", &inv, 0, 0, 0}, {"3/5/12345", &inv, 0, 0, 0}, {"0/5/2024", &inv, 0, 0, 0},
        {"3/5/0000", &inv, 0, 0, 0}, {"3/", &inv, 0, 0, 0}, {"24.12.", &de, 0, 0, 0}, {"24/12/2023", &de, 0, 0, 0},
        {"3/5/2024 10:00", &inv, 0, 0, 0}, {"March 5", &inv, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.Text);
        TDateTime v = -1;
        const bool ok = TryStrToDate(text, v, *c.Fs);
        // A year of 0 can mark the refused rows because no valid date has it.
        EXPECT_EQ(ok, c.Y != 0) << '"' << c.Text << '"';
        if (c.Y != 0) {
            EXPECT_EQ(DateTimeToQDate(v), QDate(c.Y, c.M, c.D)) << '"' << c.Text << '"';
        } else {
            EXPECT_EQ(StrToDateDef(text, 42, *c.Fs), 42);
            try {
                StrToDate(text, *c.Fs);
                ADD_FAILURE() << "no error for \"" << c.Text << '"';
            } catch (const EConvertError& e) {
                // The message repeats the text as it was given, also when it is empty.
                EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid date").arg(text));
            }
        }
    }
}

// A window of 50 in 2024 covers 1974 to 2073, so 99 begins as 2099 and drops to 1999, while 49
// stays 2049. Late in a century the first loop matters: in 2090 the window starts at 2040, and 01
// moves from 2001 to 2101.
TEST(StrToDateTable, TwoDigitYearsFallIntoTheCenturyWindow)
{
    const int thisYear = QDate::currentDate().year();
    TFormatSettings fs = TFormatSettings::Invariant();
    for (int window : {50, 30, 0}) {
        fs.TwoDigitYearCenturyWindow = quint16(window);
        // The last three values follow the clock: this year, the next one and the one before,
        // since adding 99 is one step back within a hundred.
        for (int yy : {0, 1, 49, 50, 99, thisYear % 100, (thisYear + 1) % 100, (thisYear + 99) % 100}) {
            // The year of the window ending in yy: from thisYear - window on, or this century
            // when the window is 0.
            int expected = thisYear / 100 * 100 + yy;
            if (window > 0) {
                while (expected < thisYear - window)
                    expected += 100;
                while (expected >= thisYear - window + 100)
                    expected -= 100;
            }
            // The number is padded to two digits, because four digits would skip the window and
            // name the year itself.
            const TDateTime v = StrToDate(QStringLiteral("1/2/%1").arg(yy, 2, 10, QLatin1Char('0')), fs);
            EXPECT_EQ(DateTimeToQDate(v), QDate(expected, 1, 2)) << "window " << window << " year " << yy;
            // One digit counts as two digits.
            if (yy < 10) {
                EXPECT_EQ(StrToDate(QStringLiteral("1/2/%1").arg(yy), fs), v);
            }
        }
    }
}

// The digits after the seconds are a decimal fraction, so ".5" is 500 ms, and places beyond the
// third are cut: ".0456" gives 45. With a marker the hour must lie between 1 and 12, which refuses
// "13:00 PM" and "0:00 AM"; 12 AM is hour 0.
TEST(StrToTimeTable, HoursMinutesSecondsAndMarkers)
{
    const TFormatSettings& inv = TFormatSettings::Invariant();
    TFormatSettings de = GermanTestSettings();
    // These markers end in a dot and differ from the English ones. The table expects "PM" to work
    // beside them.
    de.TimeAMString = QStringLiteral("vorm.");
    de.TimePMString = QStringLiteral("nachm.");
    const struct {
        const char* Text;
        const TFormatSettings* Fs;
        int H, N, S, Ms;   // H -1: invalid
    } cases[] = {
        {"14:07", &inv, 14, 7, 0, 0}, {"14:07:09", &inv, 14, 7, 9, 0}, {"14:07:09.5", &inv, 14, 7, 9, 500},
        {"14:07:09.045", &inv, 14, 7, 9, 45}, {"14:07:09.0456", &inv, 14, 7, 9, 45}, {" 2:07 PM ", &inv, 14, 7, 0, 0},
        {"2:07pm", &inv, 14, 7, 0, 0}, {"12:00 AM", &inv, 0, 0, 0, 0}, {"12:00 PM", &inv, 12, 0, 0, 0},
        {"PM 2:07", &inv, 14, 7, 0, 0}, {"14", &inv, 14, 0, 0, 0}, {"14:07:09,5", &de, 14, 7, 9, 500},
        {"2:07 nachm.", &de, 14, 7, 0, 0}, {"2:07 PM", &de, 14, 7, 0, 0},
        {"13:00 PM", &inv, -1, 0, 0, 0}, {"0:00 AM", &inv, -1, 0, 0, 0}, {"24:00", &inv, -1, 0, 0, 0},
        {"14:60", &inv, -1, 0, 0, 0}, {"14:", &inv, -1, 0, 0, 0}, {"1 4", &inv, -1, 0, 0, 0}, {"", &inv, -1, 0, 0, 0},
        {"14:07:09.", &inv, -1, 0, 0, 0}, {"14.07", &inv, -1, 0, 0, 0}, {"noon", &inv, -1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.Text);
        TDateTime v = -1;
        const bool ok = TryStrToTime(text, v, *c.Fs);
        // Hour 0 is valid, so -1 marks the refused rows.
        EXPECT_EQ(ok, c.H >= 0) << '"' << c.Text << '"';
        if (c.H >= 0) {
            // The comparison goes through QTime, in whole milliseconds, because fractions of a day
            // are rarely exact in a double.
            EXPECT_EQ(DateTimeToQTime(v), QTime(c.H, c.N, c.S, c.Ms)) << '"' << c.Text << '"';
        } else {
            EXPECT_THROW(StrToTime(text, *c.Fs), EConvertError) << '"' << c.Text << '"';
        }
    }
}

TEST(StrToDateTimeTable, DateThenTimeOrTimeAlone)
{
    const TFormatSettings& inv = TFormatSettings::Invariant();
    EXPECT_EQ(StrToDateTime(QStringLiteral("3/5/2024 14:07:09"), inv), EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
    EXPECT_EQ(StrToDateTime(QStringLiteral("3/5/2024"), inv), EncodeDate(2024, 3, 5));
    // A time alone falls on day 0, so its value is just the fraction.
    EXPECT_EQ(StrToDateTime(QStringLiteral("14:07"), inv), EncodeTime(14, 7, 0, 0));
    // Before day 0 the time is subtracted from the date: -1 and a quarter of a day give -1.25.
    // Adding it would give -0.75, which is 18:00 on the following day.
    EXPECT_EQ(StrToDateTime(QStringLiteral("12/29/1899 06:00"), inv), -1.25);
    // A valid date does not rescue an invalid hour; the whole text is refused and the default
    // returned.
    EXPECT_EQ(StrToDateTimeDef(QStringLiteral("3/5/2024 25:00"), 7, inv), 7);
    try {
        StrToDateTime(QStringLiteral("soon"), inv);
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'soon' is not a valid date and time"));
    }
    // What DateTimeToStr writes, StrToDateTime reads back (to the second).
    const TFormatSettings de = GermanTestSettings();
    // The written texts end at the seconds, so the 45 ms of the sample are lost, and half a
    // second, as a fraction of a day, is the tolerance. The list includes a date before day 0 and
    // values at midnight, which are written without a time.
    for (const TFormatSettings* fs : {&inv, &de}) {
        for (TDateTime v : {Sample(), EncodeDate(1, 1, 1), EncodeDateTime(1899, 12, 29, 6, 0, 0, 0),
                            EncodeDateTime(9999, 12, 31, 23, 59, 59, 0), EncodeDateTime(2024, 3, 5, 0, 0, 1, 0)}) {
            const TDateTime back = StrToDateTime(DateTimeToStr(v, *fs), *fs);
            EXPECT_NEAR(back, v, 0.5 / SecsPerDay) << DateTimeToStr(v, *fs).toStdString();
        }
    }
}

TEST(StrToDateTimeTable, NumbersOfMoreThanFourDigitsAreRefused)
{
    // A five-digit year is refused by all three readers, never read as a year and an hour.
    const TFormatSettings de = GermanTestSettings();
    const TFormatSettings& inv = TFormatSettings::Invariant();
    // Digits are counted, not values: "00014:07" is refused although it would mean 14:07. The rows
    // put the long number in the year, the hour and the minutes, at the front and at the end.
    const struct {
        const char* Text;
        const TFormatSettings* Fs;
    } refused[] = {
        {"24.12.20245", &de}, {"1.1.10000", &de}, {"24.12.20245 10:00", &de}, {"12/24/20245", &inv},
        {"20245/12/24", &inv}, {"24.12.2024 100:00", &de}, {"24.12.2024 10:00005", &de}, {"00014:07", &inv},
    };
    for (const auto& c : refused) {
        const QString text = QString::fromUtf8(c.Text);
        TDateTime v = -1;
        EXPECT_FALSE(TryStrToDateTime(text, v, *c.Fs)) << c.Text << " read as " << v;
        EXPECT_FALSE(TryStrToDate(text, v, *c.Fs)) << c.Text;
        EXPECT_THROW(StrToDateTime(text, *c.Fs), EConvertError) << c.Text;
    }
    // These are the neighbours that must still pass. Four digits are accepted even with leading
    // zeros, as in "0005:00".
    EXPECT_EQ(StrToDateTime(QStringLiteral("24.12.2024 05:00"), de), EncodeDateTime(2024, 12, 24, 5, 0, 0, 0));
    EXPECT_EQ(StrToDateTime(QStringLiteral("1.1.1000"), de), EncodeDate(1000, 1, 1));
    EXPECT_EQ(StrToDateTime(QStringLiteral("24.12.0024 0005:00"), de), EncodeDateTime(24, 12, 24, 5, 0, 0, 0));
}

TEST(FormatSettingsOfLocales, SeparatorsFormatsNamesAndCurrency)
{
    const TFormatSettings de = TFormatSettings::FromLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(de.DecimalSeparator, QLatin1Char(','));
    EXPECT_EQ(de.ThousandSeparator, QLatin1Char('.'));
    EXPECT_EQ(de.DateSeparator, QLatin1Char('.'));
    EXPECT_EQ(de.ListSeparator, QLatin1Char(';'));
    // The format keeps "/" as a placeholder and the dot comes from DateSeparator, so the output
    // further down reads 05.03.2024.
    EXPECT_EQ(de.ShortDateFormat, QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(de.LongTimeFormat, QStringLiteral("hh:nn:ss"));
    // Month names start with January at index 0, and day names start with Sunday.
    EXPECT_EQ(de.LongMonthNames[2], QStringLiteral("März"));
    EXPECT_EQ(de.LongDayNames[0], QStringLiteral("Sonntag"));
    EXPECT_EQ(de.CurrencyString, QStringLiteral("€"));
    EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 15, de.CurrencyDecimals, de), QStringLiteral("-1.234,50 €"));
    EXPECT_EQ(DateTimeToStr(Sample(), de), QStringLiteral("05.03.2024 14:07:09"));

    const TFormatSettings us = TFormatSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(us.DecimalSeparator, QLatin1Char('.'));
    EXPECT_EQ(us.ShortDateFormat, QStringLiteral("m/d/yyyy"));
    EXPECT_EQ(us.LongDateFormat, QStringLiteral("dddd, mmmm d, yyyy"));
    EXPECT_EQ(us.ShortTimeFormat, QStringLiteral("h:nn ampm"));
    // The American long time format has no leading zero and carries the marker, so the hour 14
    // comes out as 2 with PM behind it.
    EXPECT_EQ(DateTimeToStr(Sample(), us), QStringLiteral("3/5/2024 2:07:09 PM"));
    EXPECT_EQ(us.CurrencyString, QStringLiteral("$"));
    EXPECT_EQ(FloatToStrF(1234.5, ffCurrency, 15, us.CurrencyDecimals, us), QStringLiteral("$1,234.50"));

    // The C locale is the invariant one; the user's settings are built once.
    const TFormatSettings c = TFormatSettings::FromLocale(QLocale::c());
    EXPECT_EQ(c.ShortDateFormat, TFormatSettings::Invariant().ShortDateFormat);
    // The addresses are compared, since the same object has to come back from both calls.
    EXPECT_EQ(&UserFormatSettings(), &UserFormatSettings());

    // Texts written with a locale's settings read back with them, in every locale Qt knows
    // of a few kinds (day-month-year, year-month-day, 12-hour clocks, other separators).
    for (const char* name : {"de_DE", "en_US", "en_GB", "fr_FR", "ja_JP", "fi_FI", "hu_HU", "nl_NL", "uk_UA", "ko_KR", "zh_CN", "pl_PL"}) {
        const TFormatSettings fs = TFormatSettings::FromLocale(QLocale(QString::fromLatin1(name)));
        TDateTime back = 0;
        // The assertion ends the test at the first locale whose own text cannot be read, as the
        // value in "back" would mean nothing then.
        ASSERT_TRUE(TryStrToDateTime(DateTimeToStr(Sample(), fs), back, fs)) << name << ": " << DateTimeToStr(Sample(), fs).toStdString();
        EXPECT_NEAR(back, Sample(), 0.5 / SecsPerDay) << name;
        double number = 0;
        ASSERT_TRUE(TryStrToFloat(FloatToStr(-1234.5678, fs), number, fs)) << name;
        // Exact equality is expected: the number has so few digits that its text leads back to the
        // same double, whatever the decimal separator.
        EXPECT_EQ(number, -1234.5678) << name;
    }
}
