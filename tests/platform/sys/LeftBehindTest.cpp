// What a test leaves changed in the process reaches the next test of a whole-program run: the
// listener every test program installs names it (and with KM_TEST_LEFT_BEHIND=fail fails the
// test), environment variables by name only.
#include "kmTestSupport.h"

#include <gtest/gtest-spi.h>

#include <QDir>
#include <QGuiApplication>
#include <QRasterWindow>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Distinctive text, used as the probe variable's value and then searched for in the failure
// message, where it must not appear.
const char* const Secret = "kmtest-left-secret";

} // namespace

TEST(LeftBehind, ChangesNameWhatDifferedAndNoValueOfAVariable)
{
    using Map = QMap<QString, QString>;
    // Hand-made snapshots, so this test compares maps without touching the process. The prefix
    // "env:" marks a variable; other keys are reported with their old and new values.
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
             // The edits are made in the order KEEP, GONE, NEW, but the expected lines are sorted
             // by name: GONE, KEEP, NEW. One variable is changed, one missing at the end and one
             // added.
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

// The failures the listener of a test program reports, with the check on, for a test body that
// changes the process; Undo puts the change back after the listener read it.
static std::vector<std::string> ListenerFailures(const std::function<void()>& Body, const std::function<void()>& Undo)
{
    // Set before OnTestStart and kept until after OnTestEnd, so the mode variable itself does not
    // count as a change.
    kmtest::ScopedEnv Mode("KM_TEST_LEFT_BEHIND", QByteArray("fail"));
    kmtest::LeftBehindListener Listener;
    // current_test_info is null outside a running test, so this helper may be called from a test
    // body only.
    const ::testing::TestInfo& Info = *::testing::UnitTest::GetInstance()->current_test_info();
    Listener.OnTestStart(Info);
    Body();
    ::testing::TestPartResultArray Failures;
    {
        ::testing::ScopedFakeTestPartResultReporter Reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &Failures);
        // The reporter collects the listener's failures in the array instead of failing the real
        // test. Its scope ends before Undo, so later failures are reported normally again.
        Listener.OnTestEnd(Info);
    }
    // Must follow OnTestEnd, or the listener would find nothing changed; it also keeps the change
    // from reaching the next case.
    Undo();
    std::vector<std::string> Messages;
    for (int i = 0; i < Failures.size(); ++i)
        Messages.push_back(Failures.GetTestPartResult(i).message());
    return Messages;
}

TEST(LeftBehind, TheListenerFailsATestThatLeftTheProcessChanged)
{
    const QString Folder = QDir::currentPath();
    // Lives outside the table because Body creates the window and Undo destroys it; a window local
    // to Body would be gone before the listener looks.
    std::unique_ptr<QRasterWindow> Window;
    const struct {
        const char* What;
        std::function<void()> Body;
        std::function<void()> Undo;
        const char* Named;  // in the failure; empty: none
    } Cases[] = {
        {"folder", [] { QDir::setCurrent(QDir::rootPath()); }, [&] { QDir::setCurrent(Folder); }, "current folder"},
        {"variable", [] { qputenv("KM_LEFT_BEHIND_PROBE", Secret); }, [] { qunsetenv("KM_LEFT_BEHIND_PROBE"); },
         "environment variable KM_LEFT_BEHIND_PROBE set"},
        {"window",
         [&] {
             Window = std::make_unique<QRasterWindow>();
             Window->setTitle(QStringLiteral("left open"));
             Window->show();
         },
         [&] { Window.reset(); }, "\"left open\""},
        {"everything put back",
         [&] {
             // Changes the same three things but reverts them within Body: E and W end with the
             // lambda, and the folder is set back by hand.
             QDir::setCurrent(QDir::rootPath());
             kmtest::ScopedEnv E("KM_LEFT_BEHIND_PROBE", QByteArray(Secret));
             QRasterWindow W;
             W.show();
             W.hide();
             QDir::setCurrent(Folder);
         },
         [] {}, ""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        const std::vector<std::string> Failures = ListenerFailures(C.Body, C.Undo);
        // An empty Named starts with the terminating zero and so expects no failure; other rows
        // expect exactly one. Undo has already run, so stopping here leaves nothing changed.
        ASSERT_EQ(Failures.size(), *C.Named ? 1u : 0u);
        if (Failures.empty())
            continue;
        EXPECT_NE(Failures.front().find(C.Named), std::string::npos) << Failures.front();
        EXPECT_EQ(Failures.front().find(Secret), std::string::npos) << "a variable's value is shown: " << Failures.front();
    }
    EXPECT_EQ(QDir::currentPath(), Folder);
}
