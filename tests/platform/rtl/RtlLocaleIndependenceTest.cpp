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
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const bool haveGerman = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    std::setlocale(LC_ALL, saved.c_str());
    if (!haveGerman) {
        if (qEnvironmentVariableIsSet("CI"))
            FAIL() << "locale de_DE.UTF-8 is not installed (scripts/install-deps.sh generates it)";
        GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    }
    const struct {
        const char* Locale;
        const char* Marks;   // what the child must report about its locale
    } runs[] = {
        {"de_DE.UTF-8", "c-number=[1,5] qt-decimal=[,] user-decimal=[,] rtl-number=[1.5]"},
        {"C", "c-number=[1.5] qt-decimal=[.] user-decimal=[.] rtl-number=[1.5]"},
    };
    for (const auto& run : runs) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(run.Locale));
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(run.Locale));
        env.remove(QStringLiteral("LANGUAGE"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=*Table.*")});
        ASSERT_TRUE(child.waitForFinished(300000)) << run.Locale;
        const QByteArray out = child.readAll();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << run.Locale;
        EXPECT_EQ(child.exitCode(), 0) << run.Locale << "\n" << out.toStdString();
        EXPECT_TRUE(out.contains(run.Marks)) << run.Locale << "\n" << out.toStdString();
        EXPECT_TRUE(out.contains("[  PASSED  ]")) << run.Locale;
        EXPECT_FALSE(out.contains("[  FAILED  ]")) << run.Locale << "\n" << out.toStdString();
    }
}
