#pragma once
// Date and time texts: FormatDateTime masks and the short-date based readers.
#include "kmRtlDateTime.h"
#include "kmRtlSettings.h"

#include <QString>

// Tokens (letters in any case; a run of the same character counts):
//   c        ShortDateFormat, then " " and LongTimeFormat unless the time is midnight
//   d dd     day; ddd dddd short/long day name; ddddd ShortDateFormat; dddddd LongDateFormat
//   e ee     year (at least two digits for ee); g gg era name ("A.D.")
//   m mm     month (minutes right after an h token); mmm mmmm short/long month name
//   yy       two-digit year; yyyy (three or more y) four-digit year
//   h hh     hour (12-hour clock when an am/pm token follows before the next h)
//   n nn     minute; s ss second; z zzz milliseconds (zzz: three digits)
//   t tt     ShortTimeFormat / LongTimeFormat
//   am/pm a/p  "am"/"pm" or "a"/"p" as written; ampm TimeAMString / TimePMString
//   /        DateSeparator; : TimeSeparator; '...' and "..." literal text; anything else copied
// An empty format is "c". A value outside 0001-01-01..9999-12-31 raises EConvertError.
QString FormatDateTime(const QString& format, TDateTime value);
QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& fs);

QString DateToStr(TDateTime value);                            // ShortDateFormat
QString DateToStr(TDateTime value, const TFormatSettings& fs);
QString TimeToStr(TDateTime value);                            // LongTimeFormat
QString TimeToStr(TDateTime value, const TFormatSettings& fs);
QString DateTimeToStr(TDateTime value);                        // "c"
QString DateTimeToStr(TDateTime value, const TFormatSettings& fs);

// Dates are read as two or three numbers separated by DateSeparator, in the order of
// ShortDateFormat (day-month-year, month-day-year or year-month-day); without a year the
// current one is taken; a year of one or two digits falls into the window of
// TwoDigitYearCenturyWindow. Times are hours[:minutes[:seconds[.fraction]]] with TimeSeparator
// and DecimalSeparator, optionally with TimeAMString/TimePMString or AM/PM before or after.
// A date and time is a date followed by a time, or a time alone. Blanks around are allowed.
// Failures raise EConvertError "'<text>' is not a valid date" / "... time" / "... date and time".
TDateTime StrToDate(const QString& text);
TDateTime StrToDate(const QString& text, const TFormatSettings& fs);
bool TryStrToDate(const QString& text, TDateTime& value);
bool TryStrToDate(const QString& text, TDateTime& value, const TFormatSettings& fs);
TDateTime StrToDateDef(const QString& text, TDateTime defaultValue);
TDateTime StrToDateDef(const QString& text, TDateTime defaultValue, const TFormatSettings& fs);

TDateTime StrToTime(const QString& text);
TDateTime StrToTime(const QString& text, const TFormatSettings& fs);
bool TryStrToTime(const QString& text, TDateTime& value);
bool TryStrToTime(const QString& text, TDateTime& value, const TFormatSettings& fs);
TDateTime StrToTimeDef(const QString& text, TDateTime defaultValue);
TDateTime StrToTimeDef(const QString& text, TDateTime defaultValue, const TFormatSettings& fs);

TDateTime StrToDateTime(const QString& text);
TDateTime StrToDateTime(const QString& text, const TFormatSettings& fs);
bool TryStrToDateTime(const QString& text, TDateTime& value);
bool TryStrToDateTime(const QString& text, TDateTime& value, const TFormatSettings& fs);
TDateTime StrToDateTimeDef(const QString& text, TDateTime defaultValue);
TDateTime StrToDateTimeDef(const QString& text, TDateTime defaultValue, const TFormatSettings& fs);
