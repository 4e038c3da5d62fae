// What a test leaves changed in the process reaches the next test of a whole-program run: the
// listener every test program installs names it (and with KM_TEST_LEFT_BEHIND=fail fails the
// test), environment variables by name only.
#include "kmTestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QRasterWindow>

namespace {

const char* const Secret = "kmtest-left-secret";

} // namespace

TEST(LeftBehind, ChangesNameWhatDifferedAndNoValueOfAVariable)
{
    using Map = QMap<QString, QString>;
    const Map Start{{QStringLiteral("current folder"), QStringLiteral("/a")},
                    {QStringLiteral("env:KEEP"), QStringLiteral("h1")},
                    {QStringLiteral("env:GONE"), QStringLiteral("h2")}};
    const struct {
        const char* What;
        Map End;
        QStringList Expected;
    } Cases[] = {
        {"nothing changed", Start, {}},
        {"folder", [&] {
             Map M = Start;
             M[QStringLiteral("current folder")] = QStringLiteral("/b");
             return M;
         }(),
         {QStringLiteral("current folder: [/a] -> [/b]")}},
        {"variables", [&] {
             Map M = Start;
             M[QStringLiteral("env:KEEP")] = QStringLiteral("h3");
             M.remove(QStringLiteral("env:GONE"));
             M[QStringLiteral("env:NEW")] = QStringLiteral("h4");
             return M;
         }(),
         {QStringLiteral("environment variable GONE unset"), QStringLiteral("environment variable KEEP changed"),
          QStringLiteral("environment variable NEW set")}},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(kmtest::LeftBehindListener::Changes(Start, C.End), C.Expected) << C.What;
}

// Children of this program that leave something behind, run with the check on.
KM_CHILD_TEST(LeftBehindChild, ChangesTheFolder)
{
    QDir::setCurrent(QDir::rootPath());
}
KM_CHILD_TEST(LeftBehindChild, SetsAVariable)
{
    qputenv("KM_LEFT_BEHIND_PROBE", Secret);
}
KM_CHILD_TEST(LeftBehindChild, LeavesAWindowShown)
{
    auto* W = new QRasterWindow;
    W->setTitle(QStringLiteral("left open"));
    W->show();
}
KM_CHILD_TEST(LeftBehindChild, PutsEverythingBack)
{
    const QString Old = QDir::currentPath();
    QDir::setCurrent(QDir::rootPath());
    kmtest::ScopedEnv E("KM_LEFT_BEHIND_PROBE", QByteArray(Secret));
    QRasterWindow W;
    W.show();
    W.hide();
    QDir::setCurrent(Old);
}

TEST(LeftBehind, EveryTestProgramNamesWhatATestLeftChanged)
{
    const struct {
        const char* Name;
        const char* Named;  // in the failure; empty: the child passes
    } Cases[] = {
        {"ChangesTheFolder", "current folder"},
        {"SetsAVariable", "environment variable KM_LEFT_BEHIND_PROBE set"},
        {"LeavesAWindowShown", "\"left open\""},
        {"PutsEverythingBack", ""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const QString Test = QStringLiteral("LeftBehindChild.") + QLatin1String(C.Name);
        const kmtest::ProcessResult R = kmtest::RunSelfUnderLocale(
            "C", Test, {kmtest::ChildEnv("LeftBehindChild", C.Name), {QStringLiteral("KM_TEST_LEFT_BEHIND"), QStringLiteral("fail")}});
        ASSERT_TRUE(R.started);
        const std::string Out = R.out.toStdString();
        EXPECT_FALSE(R.out.contains(Secret)) << "a variable's value is shown: " << Out;
        if (!*C.Named) {
            EXPECT_EQ(R.exitCode, 0) << Out;
            continue;
        }
        EXPECT_EQ(R.exitCode, 1) << Out;
        EXPECT_TRUE(R.out.contains("[  FAILED  ] " + Test.toUtf8())) << Out;
        EXPECT_TRUE(R.out.contains(C.Named)) << Out;
    }
}
