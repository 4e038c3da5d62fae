// The conversions depend only on the settings passed, never on the process locale: the table
// tests (the suites whose names end in "Table") run again in child processes under a
// comma-decimal locale and under C, and must pass there unchanged.
#include "kmRtlFloat.h"
#include "kmRtlSettings.h"
#include "kmTestSupport.h"

#include <QCoreApplication>
#include <QProcess>

#include <clocale>
#include <cstdio>

// Run in the children too: shows which locale the C library and Qt see.
TEST(EnvironmentTable, ShowsTheLocaleInEffect)
{
    char cbuf[32];
    std::snprintf(cbuf, sizeof cbuf, "%.1f", 1.5);   // follows the C library's locale
    std::printf("c-number=[%s] qt-decimal=[%s] user-decimal=[%s] rtl-number=[%s]\n", cbuf,
                QLocale::system().decimalPoint().toUtf8().constData(),
                QString(UserFormatSettings().DecimalSeparator).toUtf8().constData(),
                FloatToStr(1.5, TFormatSettings::Invariant()).toUtf8().constData());
    EXPECT_EQ(FloatToStr(1.5, TFormatSettings::Invariant()), QStringLiteral("1.5"));
}

TEST(LocaleIndependence, ConversionsGiveTheSameResultsUnderGermanAndC)
{
    KM_REQUIRE_LOCALE("de_DE.UTF-8");
    const struct {
        const char* Locale;
        const char* Marks;   // what the child must report about its locale
    } runs[] = {
        {"de_DE.UTF-8", "c-number=[1,5] qt-decimal=[,] user-decimal=[,] rtl-number=[1.5]"},
        {"C", "c-number=[1.5] qt-decimal=[.] user-decimal=[.] rtl-number=[1.5]"},
    };
    for (const auto& run : runs) {
        const kmtest::ProcessResult child = kmtest::RunSelfUnderLocale(run.Locale, QStringLiteral("*Table.*"));
        const QByteArray& out = child.out;
        EXPECT_EQ(child.exitCode, 0) << run.Locale << "\n" << out.toStdString();
        EXPECT_TRUE(out.contains(run.Marks)) << run.Locale << "\n" << out.toStdString();
        EXPECT_TRUE(out.contains("[  PASSED  ]")) << run.Locale;
        EXPECT_FALSE(out.contains("[  FAILED  ]")) << run.Locale << "\n" << out.toStdString();
    }
}
