/*
 * Converts between calendar fields, day-counting doubles and Qt's date types. Dates go through
 * DaysFromCivil and CivilFromDays, which count from 1970-01-01, and UnixDateDelta shifts that
 * count to the TDateTime one. Decoding passes through SplitValue, which checks the range and
 * rounds the time to whole milliseconds before the fields are worked out, so the date and time
 * fields of one value agree. ComposeDateTime joins the two halves and takes care of the sign for
 * days before day 0.
 */
#include "kmRtlDateTime.h"

#include <cmath>

// Civil calendar arithmetic on 400-year eras.
qint64 DaysFromCivil(qint64 y, int m, int d)
{
    // The year is taken to start in March, which puts the leap day at its end, where it shifts no
    // later month.
    y -= m <= 2;
    // Integer division cuts toward zero, so negative years are moved down by 399 first to land in
    // the right era.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    // (153 * mp + 2) / 5 gives the days before month mp, counted from March: 0, 31, 61, 92 and so
    // on.
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01. 2000-03-01 has era 5 and doe 0,
    // so it gives 5 * 146097 - 719468 = 11017.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(qint64 z, int& year, int& month, int& day)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. On the last day of an era, doe 146096, this
    // is (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be 400.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(yoe + era * 400 + (month <= 2));
}

namespace {

constexpr qint64 MinDay = -693593;   // 0001-01-01
constexpr qint64 MaxDay = 2958465;   // 9999-12-31

// The calendar day and the millisecond of the day of a value; false outside the valid range.
bool SplitValue(TDateTime value, qint64& day, qint64& msec)
{
    // NaN would pass both range comparisons below, and converting it to an integer is undefined.
    if (!std::isfinite(value))
        return false;
    // Truncation goes toward zero, so -1.25 splits into day -1 and 0.25 of a day, which is
    // 21600000 ms or 06:00.
    const double whole = std::trunc(value);
    if (whole < double(MinDay) || whole > double(MaxDay))
        return false;
    day = qint64(whole);
    msec = qint64(std::nearbyint(std::fabs(value - whole) * MSecsPerDay));
    if (msec >= MSecsPerDay) {
        // 23:59:59.9996 rounds to the next midnight, not to "24:00".
        msec = 0;
        // Adding one is right for negative days too: late on day -1 the next midnight belongs to
        // day 0.
        ++day;
        if (day > MaxDay)
            return false;
    }
    return true;
}

} // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInAMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// A value outside the valid range decodes to zeros, and month 0 then gives 0 days.
int DaysInMonth(TDateTime value)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(value, y, m, d);
    return DaysInAMonth(y, m);
}

int DaysInAYear(int year) { return IsLeapYear(year) ? 366 : 365; }

bool IsValidDate(int year, int month, int day)
{
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1
        && day <= DaysInAMonth(year, month);
}

bool IsValidTime(int hour, int min, int sec, int msec)
{
    return hour >= 0 && hour < HoursPerDay && min >= 0 && min < MinsPerHour && sec >= 0
        && sec < SecsPerMin && msec >= 0 && msec < MSecsPerSec;
}

// On failure the result is left as it was; the other TryEncode functions do the same.
bool TryEncodeDate(int year, int month, int day, TDateTime& result)
{
    if (!IsValidDate(year, month, day))
        return false;
    result = double(DaysFromCivil(year, month, day) + UnixDateDelta);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime result = 0;
    if (!TryEncodeDate(year, month, day, result))
        throw EConvertError(QString::fromLatin1(kmRtlMessages::DateEncodeError));
    return result;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result)
{
    if (!IsValidTime(hour, min, sec, msec))
        return false;
    // The sum stays below a full day, so the result is under 1: 06:00 is 21600000 / 86400000 =
    // 0.25.
    result = double((qint64(hour) * 3600000 + qint64(min) * 60000 + qint64(sec) * 1000 + msec)) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime result = 0;
    if (!TryEncodeTime(hour, min, sec, msec, result))
        throw EConvertError(QString::fromLatin1(kmRtlMessages::TimeEncodeError));
    return result;
}

// Uses the whole part of the date and the fraction of the time, whatever else they carry. Day -1
// with 0.25 gives -1.25, which SplitValue reads back as 06:00 of day -1.
TDateTime ComposeDateTime(TDateTime date, TDateTime time)
{
    const double day = std::trunc(date);
    const double t = std::fabs(time - std::trunc(time));
    return day < 0 ? day - t : day + t;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec,
                       TDateTime& result)
{
    TDateTime d = 0, t = 0;
    if (!TryEncodeDate(year, month, day, d) || !TryEncodeTime(hour, min, sec, msec, t))
        return false;
    result = ComposeDateTime(d, t);
    return true;
}

// The date is checked first, so when both parts are bad the error names the date.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec)
{
    const TDateTime d = EncodeDate(year, month, day);
    return ComposeDateTime(d, EncodeTime(hour, min, sec, msec));
}

bool TryDecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min,
                       int& sec, int& msec)
{
    qint64 d = 0, ms = 0;
    if (!SplitValue(value, d, ms)) {
        // A valid year is at least 1, so year 0 marks a failed decode, while a zero time looks
        // just like midnight.
        year = month = day = hour = min = sec = msec = 0;
        return false;
    }
    CivilFromDays(d - UnixDateDelta, year, month, day);
    hour = int(ms / 3600000);
    min = int(ms / 60000 % 60);
    sec = int(ms / 1000 % 60);
    msec = int(ms % 1000);
    return true;
}

// Runs the full decode, so a time that rounds up to midnight moves the date on. DateOf merely
// truncates and stays on the earlier day.
bool TryDecodeDate(TDateTime value, int& year, int& month, int& day)
{
    int h, n, s, ms;
    return TryDecodeDateTime(value, year, month, day, h, n, s, ms);
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    TryDecodeDate(value, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec)
{
    int y, m, d;
    TryDecodeDateTime(value, y, m, d, hour, min, sec, msec);
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min,
                    int& sec, int& msec)
{
    TryDecodeDateTime(value, year, month, day, hour, min, sec, msec);
}

bool IsValidDateTimeValue(TDateTime value)
{
    qint64 d, ms;
    return SplitValue(value, d, ms);
}

TDateTime Now() { return QDateTimeToDateTime(QDateTime::currentDateTime()); }

// Date and Time each read the clock, so a pair of calls can straddle midnight; splitting one Now
// value cannot.
TDateTime Date() { return DateOf(Now()); }

TDateTime Time() { return TimeOf(Now()); }

TDateTime DateOf(TDateTime value) { return std::trunc(value); }

TDateTime TimeOf(TDateTime value) { return std::fabs(value - std::trunc(value)); }

int DayOfWeek(TDateTime value)
{
    // 30 December 1899 was a Saturday.
    const qint64 day = qint64(std::trunc(value));
    // The second + 7 and % 7 lift negative remainders: day -10 gives -4, then 3, then 4 for
    // Wednesday.
    return int(((day + 6) % 7 + 7) % 7) + 1;
}

int DayOfTheWeek(TDateTime value)
{
    const int dow = DayOfWeek(value);
    return dow == 1 ? 7 : dow - 1;
}

TDateTime IncMonth(TDateTime value, int months)
{
    int y = 0, m = 0, d = 0;
    if (!TryDecodeDate(value, y, m, d))
        throw EConvertError(QString::fromLatin1(kmRtlMessages::DateEncodeError));
    // Months are counted from year 0. 31 January 2024 plus 13 months is 24288 + 13 = 24301, so
    // year 2025, month 2, and the day is cut to 28.
    qint64 total = qint64(y) * 12 + (m - 1) + months;
    const int ny = int(total >= 0 ? total / 12 : (total - 11) / 12);
    const int nm = int(total - qint64(ny) * 12) + 1;
    const int nd = qMin(d, DaysInAMonth(ny, nm));
    // EncodeDate raises EConvertError when the move leaves years 1 to 9999.
    return ComposeDateTime(EncodeDate(ny, nm, nd), TimeOf(value));
}

TDateTime IncYear(TDateTime value, int years) { return IncMonth(value, years * 12); }

QDateTime DateTimeToQDateTime(TDateTime value)
{
    int y, m, d, h, n, s, ms;
    if (!TryDecodeDateTime(value, y, m, d, h, n, s, ms))
        return QDateTime();
    return QDateTime(QDate(y, m, d), QTime(h, n, s, ms));
}

// Takes the clock reading in the value's own time zone, with no conversion to local time.
TDateTime QDateTimeToDateTime(const QDateTime& value)
{
    if (!value.isValid())
        return 0;
    return ComposeDateTime(QDateToDateTime(value.date()), QTimeToDateTime(value.time()));
}

QDate DateTimeToQDate(TDateTime value)
{
    int y, m, d;
    if (!TryDecodeDate(value, y, m, d))
        return QDate();
    return QDate(y, m, d);
}

TDateTime QDateToDateTime(const QDate& value)
{
    if (!value.isValid())
        return 0;
    return double(DaysFromCivil(value.year(), value.month(), value.day()) + UnixDateDelta);
}

// A value outside the valid range gives midnight, a valid QTime, unlike the invalid results of the
// two conversions above.
QTime DateTimeToQTime(TDateTime value)
{
    int h, n, s, ms;
    DecodeTime(value, h, n, s, ms);
    return QTime(h, n, s, ms);
}

TDateTime QTimeToDateTime(const QTime& value)
{
    if (!value.isValid())
        return 0;
    return double(value.msecsSinceStartOfDay()) / MSecsPerDay;
}
