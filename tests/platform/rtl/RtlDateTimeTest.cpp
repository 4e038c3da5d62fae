// TDateTime: day numbers, encoding and decoding, date arithmetic, Qt conversions.
#include "RtlTestSupport.h"
#include "kmRtlDateTime.h"
#include "kmTestSupport.h"

#include <cmath>
#include <limits>
#include <random>

// Pins down a date value held as a double: the whole part counts days from 30 December 1899, and
// the fraction is the time of day, counted forward from midnight even when the day is negative.
// Fixed tables check encoding, decoding, month arithmetic and the Qt conversions, mostly by going
// through QDate and QDateTime so that a mismatch shows as one date. The last test sends random
// days through decode and encode, then has Python recompute them. The tests share no state and can
// run in any order.
TEST(DateEncodeTable, DayNumbersSince30December1899)
{
    const struct {
        int Y, M, D;
        double Serial;
        int DayOfWeek;   // 1 = Sunday
    } cases[] = {
        {1899, 12, 30, 0, 7}, {1899, 12, 29, -1, 6}, {1900, 1, 1, 2, 2}, {1970, 1, 1, 25569, 5},
        {2000, 1, 1, 36526, 7}, {2024, 2, 29, 45351, 5}, {1, 1, 1, -693593, 2}, {9999, 12, 31, 2958465, 6},
        {1800, 1, 1, -36522, 4}, {1600, 2, 29, -109512, 3},
    };
    for (const auto& c : cases) {
        // The start value lies far outside the valid range, so a call that reports success without
        // writing v cannot match a table entry.
        TDateTime v = -1e9;
        ASSERT_TRUE(TryEncodeDate(c.Y, c.M, c.D, v)) << c.Y << "-" << c.M << "-" << c.D;
        EXPECT_EQ(v, c.Serial) << c.Y << "-" << c.M << "-" << c.D;
        EXPECT_EQ(DayOfWeek(v), c.DayOfWeek) << c.Y << "-" << c.M << "-" << c.D;
        int y, m, d;
        DecodeDate(v, y, m, d);
        EXPECT_EQ(QDate(y, m, d), QDate(c.Y, c.M, c.D));
    }
}

TEST(DateEncodeTable, InvalidDatesAndTimesAreRejected)
{
    // Years run from 1 to 9999. 1900 divides by 100 but not by 400, so it has no 29 February.
    const struct {
        int Y, M, D;
    } dates[] = {{0, 1, 1}, {10000, 1, 1}, {-5, 1, 1}, {2023, 2, 29}, {1900, 2, 29}, {2024, 13, 1}, {2024, 0, 1},
                 {2024, 4, 31}, {2024, 1, 0}, {2024, 1, 32}};
    for (const auto& c : dates) {
        TDateTime v = 123;
        EXPECT_FALSE(TryEncodeDate(c.Y, c.M, c.D, v)) << c.Y << "-" << c.M << "-" << c.D;
        // A failed Try call must leave the caller's value alone.
        EXPECT_EQ(v, 123);
        try {
            EncodeDate(c.Y, c.M, c.D);
            // Reached only if EncodeDate returns. The try block stands in for EXPECT_THROW because
            // the message text is checked too.
            ADD_FAILURE() << "no error for " << c.Y << "-" << c.M << "-" << c.D;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid argument to date encode"));
        }
    }
    // The first four rows each put one field one step past its maximum; the last has a negative
    // hour.
    const struct {
        int H, N, S, Ms;
    } times[] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
    for (const auto& t : times) {
        TDateTime v = 0;
        EXPECT_FALSE(TryEncodeTime(t.H, t.N, t.S, t.Ms, v));
        EXPECT_THROW(EncodeTime(t.H, t.N, t.S, t.Ms), EConvertError);
    }
    EXPECT_THROW(EncodeDateTime(2024, 2, 30, 0, 0, 0, 0), EConvertError);
}

TEST(DateEncodeTable, TimesAndNegativeDateTimes)
{
    EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    EXPECT_EQ(EncodeDateTime(1899, 12, 30, 18, 0, 0, 0), 0.75);
    // Before 30 December 1899 the time part still counts forward from midnight.
    EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
    // 28 December is day -2 and 18:00 is 0.75, which is taken away from a negative day: -2 - 0.75
    // = -2.75.
    EXPECT_EQ(EncodeDateTime(1899, 12, 28, 18, 0, 0, 0), -2.75);
    int y, m, d, h, n, s, ms;
    // The day comes from truncating toward zero, -1, and the time from the size of the fraction,
    // 0.25 or 06:00. Rounding down would land on 28 December.
    DecodeDateTime(-1.25, y, m, d, h, n, s, ms);
    EXPECT_EQ(QDateTime(QDate(y, m, d), QTime(h, n, s, ms)), QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    // Near day -693593 neighbouring doubles lie about 0.01 ms apart, so a single millisecond still
    // survives the round trip.
    DecodeDateTime(EncodeDateTime(1, 1, 1, 23, 59, 59, 999), y, m, d, h, n, s, ms);
    EXPECT_EQ(QDateTime(QDate(y, m, d), QTime(h, n, s, ms)), QDateTime(QDate(1, 1, 1), QTime(23, 59, 59, 999)));
    DecodeTime(EncodeTime(13, 45, 30, 250), h, n, s, ms);
    EXPECT_EQ(QTime(h, n, s, ms), QTime(13, 45, 30, 250));
    EXPECT_EQ(DateOf(-1.25), -1.0);
    EXPECT_EQ(TimeOf(-1.25), 0.25);
    EXPECT_EQ(ComposeDateTime(-3, 0.5), -3.5);
}

TEST(DateEncodeTable, TimeRoundsToTheMillisecondAndCarriesIntoTheNextDay)
{
    int y, m, d, h, n, s, ms;
    // Half a millisecond before midnight is midnight of the next day, never "24:00".
    const TDateTime lastMoment = EncodeDate(2024, 12, 31) + (double(MSecsPerDay) - 0.4) / MSecsPerDay;
    // 0.4 ms short of midnight rounds to a full day of milliseconds, so the carry has to reach
    // day, month and year.
    DecodeDateTime(lastMoment, y, m, d, h, n, s, ms);
    EXPECT_EQ(QDateTime(QDate(y, m, d), QTime(h, n, s, ms)), QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
    // 0.6 ms short rounds down to the last millisecond, so nothing carries.
    DecodeDateTime(EncodeDate(2024, 12, 31) + (double(MSecsPerDay) - 0.6) / MSecsPerDay, y, m, d, h, n, s, ms);
    EXPECT_EQ(QDateTime(QDate(y, m, d), QTime(h, n, s, ms)), QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999)));
    // A negative day carries forward as well: 29 Dec 1899 23:59:59.9999 is 30 Dec 1899.
    DecodeDateTime(-1.9999999999, y, m, d, h, n, s, ms);
    EXPECT_EQ(QDate(y, m, d), QDate(1899, 12, 30));
    // Out of range: zeros, and the Try form says so.
    for (double bad : {3e6, -7e5, std::nan(""), std::numeric_limits<double>::infinity(), 2958466.0}) {
        EXPECT_FALSE(TryDecodeDateTime(bad, y, m, d, h, n, s, ms)) << bad;
        // The fields still hold 1899-12-30 from the decode above, so the first pass shows that a
        // failed decode overwrites them.
        EXPECT_EQ(y + m + d, 0);
        EXPECT_FALSE(IsValidDateTimeValue(bad));
    }
    EXPECT_TRUE(IsValidDateTimeValue(2958465.5));
    // Noon on the first valid day. It is numerically below -693593, so a plain comparison with
    // that bound would wrongly refuse it.
    EXPECT_TRUE(IsValidDateTimeValue(-693593.5));
}

TEST(DateArithmeticTable, MonthsLeapYearsAndWeekdays)
{
    // A day missing from the target month is cut to that month's last day. The 1899 row crosses
    // day zero: -1.25 must become 30.25, while adding 31 days to the raw double gives 29.75, the
    // wrong day and hour.
    const struct {
        int Y, M, D, H;
        int Months;
        int EY, EM, ED;
    } cases[] = {
        {2024, 1, 31, 10, 1, 2024, 2, 29}, {2023, 1, 31, 0, 1, 2023, 2, 28}, {2024, 3, 31, 0, -1, 2024, 2, 29},
        {2024, 12, 15, 0, 1, 2025, 1, 15}, {2024, 1, 15, 0, -1, 2023, 12, 15}, {2024, 5, 31, 0, -14, 2023, 3, 31},
        {2024, 2, 29, 0, 12, 2025, 2, 28}, {1899, 12, 29, 6, 1, 1900, 1, 29}, {1800, 3, 31, 18, -1, 1800, 2, 28},
        {2000, 2, 29, 0, 1200, 2100, 2, 28},
    };
    for (const auto& c : cases) {
        const TDateTime start = EncodeDateTime(c.Y, c.M, c.D, c.H, 0, 0, 0);
        const TDateTime moved = IncMonth(start, c.Months);
        int y, m, d, h, n, s, ms;
        DecodeDateTime(moved, y, m, d, h, n, s, ms);
        EXPECT_EQ(QDate(y, m, d), QDate(c.EY, c.EM, c.ED)) << c.Y << "-" << c.M << "-" << c.D << " + " << c.Months;
        EXPECT_EQ(h, c.H) << "time of day kept";
    }
    // One month on would be year 10000, past the last valid year.
    EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1), 1), EConvertError);
    EXPECT_EQ(IncYear(EncodeDate(2024, 2, 29), 1), EncodeDate(2025, 2, 28));

    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2023));
    EXPECT_EQ(DaysInAMonth(2024, 2), 29);
    EXPECT_EQ(DaysInAMonth(2100, 2), 28);
    // An impossible month yields 0 days instead of an error.
    EXPECT_EQ(DaysInAMonth(2024, 13), 0);
    EXPECT_EQ(DaysInMonth(EncodeDate(2023, 4, 10)), 30);
    EXPECT_EQ(DaysInAYear(2000), 366);
    // Here Monday is 1 and Sunday is 7, unlike DayOfWeek, where Sunday is 1.
    EXPECT_EQ(DayOfTheWeek(EncodeDate(2024, 3, 3)), 7);   // a Sunday
    EXPECT_EQ(DayOfTheWeek(EncodeDate(2024, 3, 4)), 1);
    // Differences are plain day counts, also across 30 December 1899.
    EXPECT_EQ(EncodeDate(1900, 3, 1) - EncodeDate(1899, 2, 28), 366);
    EXPECT_EQ(EncodeDate(2024, 3, 1) - EncodeDate(2024, 2, 1), 29);
}

TEST(DateConversion, QtTypes)
{
    const TDateTime v = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
    EXPECT_EQ(DateTimeToQDateTime(v), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 45)));
    EXPECT_EQ(QDateTimeToDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 45))), v);
    EXPECT_EQ(DateTimeToQDate(v), QDate(2024, 3, 5));
    EXPECT_EQ(DateTimeToQTime(v), QTime(14, 7, 9, 45));
    EXPECT_EQ(QDateToDateTime(QDate(1899, 12, 29)), -1);
    EXPECT_EQ(QTimeToDateTime(QTime(18, 0)), 0.75);
    EXPECT_EQ(QDateTimeToDateTime(QDateTime(QDate(1899, 12, 29), QTime(6, 0))), -1.25);
    EXPECT_FALSE(DateTimeToQDateTime(5e6).isValid());
    // An invalid QDateTime becomes 0, the same value as midnight on 30 December 1899, so callers
    // cannot tell the two apart afterwards.
    EXPECT_EQ(QDateTimeToDateTime(QDateTime()), 0);
    // Now, Date and Time agree with each other and with the clock.
    const TDateTime now = Now();
    EXPECT_LE(std::fabs(now - QDateTimeToDateTime(QDateTime::currentDateTime())), 1.0 / 24);
    EXPECT_EQ(Date(), std::trunc(Date()));
    EXPECT_GE(Time(), 0.0);
    EXPECT_LT(Time(), 1.0);
}

// Day numbers and weekdays of a few thousand dates from year 1 to 9999, checked against
// Python's proleptic Gregorian calendar.
TEST(DateCrossCheck, DayNumbersAgreeWithPython)
{
    std::mt19937 gen(1899);
    QByteArray input;
    for (int i = 0; i < 4000; ++i) {
        // 693593 + 2958465 + 1 = 3652059 days in the range. The cast to int comes before the
        // subtraction, which would wrap in unsigned arithmetic.
        const TDateTime v = double(int(gen() % 3652059) - 693593);   // 0001-01-01 .. 9999-12-31
        int y, m, d;
        ASSERT_TRUE(TryDecodeDate(v, y, m, d));
        TDateTime back = 0;
        ASSERT_TRUE(TryEncodeDate(y, m, d, back));
        ASSERT_EQ(back, v);
        input += QStringLiteral("%1 %2 %3 %4 %5\n").arg(qint64(v)).arg(y).arg(m).arg(d).arg(DayOfWeek(v)).toUtf8();
    }
    // isoweekday() runs from Monday 1 to Sunday 7; % 7 + 1 turns that into Sunday 1 to Saturday 7.
    // The fragment uses sys and bad without setting them up, so it relies on ExpectPythonAgrees
    // for both.
    ExpectPythonAgrees(QStringLiteral(
        "from datetime import date\n"
        "base = date(1899, 12, 30).toordinal()\n"
        "for line in sys.stdin:\n"
        "    v, y, m, d, dow = map(int, line.split())\n"
        "    dt = date.fromordinal(v + base)\n"
        "    if (dt.year, dt.month, dt.day, dt.isoweekday() % 7 + 1) != (y, m, d, dow):\n"
        "        bad += 1\n"
        "        if bad < 10: print('mismatch', v, dt, y, m, d, dow)\n"), input);
}
