#pragma once
// TDateTime: a double counting days since 30 December 1899, its fraction the time of day.
// Values before that day are negative with a positive time part: -1.25 is 29 December 1899,
// 06:00. Valid dates run from 1 January 0001 to 31 December 9999 (proleptic Gregorian).
#include "kmRtlErrors.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

using TDateTime = double;

inline constexpr TDateTime MinDateTime = -693593.0;   // 0001-01-01 00:00
inline constexpr TDateTime MaxDateTime = 2958465.99999999;   // 9999-12-31 23:59:59.999
inline constexpr int HoursPerDay = 24;
inline constexpr int MinsPerHour = 60;
inline constexpr int SecsPerMin = 60;
inline constexpr int MSecsPerSec = 1000;
inline constexpr int SecsPerDay = 86400;
inline constexpr int MSecsPerDay = 86400000;
inline constexpr int UnixDateDelta = 25569;   // the TDateTime of 1970-01-01

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
qint64 DaysFromCivil(qint64 y, int m, int d);
void CivilFromDays(qint64 z, int& year, int& month, int& day);

bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);   // 0 for a month outside 1..12
int DaysInMonth(TDateTime value);
int DaysInAYear(int year);

bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int min, int sec, int msec);

// Encoding raises EConvertError "Invalid argument to date encode" / "... time encode" for a
// year outside 1..9999, a month outside 1..12, a day beyond the month, an hour from 24 on,
// minutes or seconds from 60 on, milliseconds from 1000 on.
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec,
                       TDateTime& result);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);
// A date and a time of day joined: before 30 December 1899 the time is subtracted.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);

// Decoding rounds the time to the millisecond; a time that rounds up to midnight belongs to
// the next day. A value outside the valid range decodes to zeros (TryDecode... answers false).
bool TryDecodeDate(TDateTime value, int& year, int& month, int& day);
bool TryDecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min,
                       int& sec, int& msec);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min,
                    int& sec, int& msec);
bool IsValidDateTimeValue(TDateTime value);

TDateTime Now();
TDateTime Date();   // today, midnight
TDateTime Time();   // the time of day now
TDateTime DateOf(TDateTime value);   // the day, midnight
TDateTime TimeOf(TDateTime value);   // the time of day

int DayOfWeek(TDateTime value);      // 1 = Sunday .. 7 = Saturday
int DayOfTheWeek(TDateTime value);   // 1 = Monday .. 7 = Sunday
// Moves by whole months, keeping the time of day; the day is cut to the length of the target
// month (31 January + 1 month = 28 or 29 February).
TDateTime IncMonth(TDateTime value, int months = 1);
TDateTime IncYear(TDateTime value, int years = 1);

// Conversions to and from Qt's types; the TDateTime is a wall-clock time (local time in Qt).
// A value outside the valid range gives an invalid QDateTime/QDate; an invalid QDateTime
// gives 0.
QDateTime DateTimeToQDateTime(TDateTime value);
TDateTime QDateTimeToDateTime(const QDateTime& value);
QDate DateTimeToQDate(TDateTime value);
TDateTime QDateToDateTime(const QDate& value);
QTime DateTimeToQTime(TDateTime value);
TDateTime QTimeToDateTime(const QTime& value);
