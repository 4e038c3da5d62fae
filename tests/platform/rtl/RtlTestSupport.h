#pragma once
// Helpers of the conversion tests: a German-like set of format settings built by hand (so that
// the expectations do not depend on locale data), and cross-checks run by Python.
#include "kmRtlSettings.h"
#include "kmTestSupport.h"

#include <gtest/gtest.h>

inline TFormatSettings GermanTestSettings()
{
    TFormatSettings fs = TFormatSettings::Invariant();
    fs.DecimalSeparator = QLatin1Char(',');
    fs.ThousandSeparator = QLatin1Char('.');
    fs.DateSeparator = QLatin1Char('.');
    fs.TimeSeparator = QLatin1Char(':');
    fs.ListSeparator = QLatin1Char(';');
    fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    fs.LongDateFormat = QStringLiteral("dddd, d. mmmm yyyy");
    fs.ShortTimeFormat = QStringLiteral("hh:nn");
    fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
    fs.CurrencyString = QStringLiteral("€");
    fs.CurrencyFormat = 3;
    fs.NegCurrFormat = 8;
    const char* const months[] = {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli",
                                  "August", "September", "Oktober", "November", "Dezember"};
    const char* const days[] = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
    for (int i = 0; i < 12; ++i) {
        fs.LongMonthNames[i] = QString::fromUtf8(months[i]);
        fs.ShortMonthNames[i] = fs.LongMonthNames[i].left(3);
    }
    for (int i = 0; i < 7; ++i) {
        fs.LongDayNames[i] = QString::fromUtf8(days[i]);
        fs.ShortDayNames[i] = fs.LongDayNames[i].left(2);
    }
    return fs;
}

// gtest prints QStrings as text.
#include <QString>
#include <ostream>
[[maybe_unused]] static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// Runs a Python check over Input: Body reads sys.stdin (and sys.argv) and counts the cases it
// disagrees with in `bad`, printing the first few; the check passes when `bad` stays 0.
inline void ExpectPythonAgrees(const QString& body, const QByteArray& input, const QStringList& args = {})
{
    const QString script = QStringLiteral("import sys\nbad = 0\n") + body + QStringLiteral("print('bad', bad)\n");
    const auto r = kmtest::RunPython(script, args, input);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.endsWith("bad 0\n")) << args.join(QLatin1Char(' ')).toStdString() << "\n" << r.out.toStdString();
}
