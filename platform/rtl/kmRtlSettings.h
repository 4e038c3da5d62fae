#pragma once
// Format settings of the number and date conversions: separators, date and time formats,
// month and day names, currency layout. Every conversion takes its settings explicitly; nothing
// here is ever changed process-wide. Callers that need "." as decimal separator format with a
// copy of the settings (or with TFormatSettings::Invariant()).
#include <QChar>
#include <QLocale>
#include <QString>
#include <array>

struct TFormatSettings {
    // Currency layout: CurrencyFormat 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"; NegCurrFormat 0 "($1)",
    // 1 "-$1", 2 "$-1", 3 "$1-", 4 "(1$)", 5 "-1$", 6 "1-$", 7 "1$-", 8 "-1 $", 9 "-$ 1",
    // 10 "1 $-", 11 "$ 1-", 12 "$ -1", 13 "1- $", 14 "($ 1)", 15 "(1 $)".
    quint8 CurrencyFormat = 0;
    quint8 NegCurrFormat = 0;
    QChar ThousandSeparator = QLatin1Char(',');
    QChar DecimalSeparator = QLatin1Char('.');
    quint8 CurrencyDecimals = 2;
    QChar DateSeparator = QLatin1Char('/');
    QChar TimeSeparator = QLatin1Char(':');
    QChar ListSeparator = QLatin1Char(',');
    QString CurrencyString;
    QString ShortDateFormat;
    QString LongDateFormat;
    QString TimeAMString;
    QString TimePMString;
    QString ShortTimeFormat;
    QString LongTimeFormat;
    // January first; Sunday first.
    std::array<QString, 12> ShortMonthNames;
    std::array<QString, 12> LongMonthNames;
    std::array<QString, 7> ShortDayNames;
    std::array<QString, 7> LongDayNames;
    // Two-digit years read by StrToDate fall within this many years before the current year
    // and the years after it; 0 puts them in the current century.
    quint16 TwoDigitYearCenturyWindow = 50;

    // The culture-independent settings: "." decimal, "," thousands, "/" date separator,
    // MM/dd/yyyy, HH:mm:ss, English names, "¤" as currency.
    static const TFormatSettings& Invariant();
    // Settings of a locale: separators, formats (converted to the tokens of FormatDateTime),
    // names, currency symbol and layout.
    static TFormatSettings FromLocale(const QLocale& locale);
};

// The user's locale: the system's, read once on first use (the program and the test programs
// read it at start-up). The user's format settings come from it, and the controls that show
// dates by themselves (the drop-down calendar) use it; the chosen language pack never changes it.
const QLocale& UserLocale();
// The user's settings, built once from UserLocale() on first use.
const TFormatSettings& UserFormatSettings();
