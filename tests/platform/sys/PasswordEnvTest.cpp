// The test programs keep database client passwords from one test out of the next: a test sets
// one with kmtest::ScopedEnv, which gives the variable back at the end of its scope, and the
// listener that every test program installs fails a test that leaves one changed, without
// showing the value, and puts the value of the test's start back.
#include "kmTestSupport.h"

#include <gtest/gtest-spi.h>

#include <functional>
#include <string>
#include <vector>

namespace {

const char* const Secret = "kmtest-leaked-secret";

// The messages of the failures the listener reports when a test changes a variable between its
// start and its end.
std::vector<std::string> ListenerFailures(const char* name, bool setAtStart, const std::function<void()>& body)
{
    kmtest::ScopedEnv Outer(name, QByteArray("start-value"));
    if (!setAtStart)
        qunsetenv(name);
    const ::testing::TestInfo& Info = *::testing::UnitTest::GetInstance()->current_test_info();
    kmtest::PasswordEnvListener Listener;
    Listener.OnTestStart(Info);
    body();
    ::testing::TestPartResultArray Failures;
    {
        ::testing::ScopedFakeTestPartResultReporter Reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &Failures);
        Listener.OnTestEnd(Info);
    }
    // The listener gave the variable its start value back.
    EXPECT_EQ(qEnvironmentVariableIsSet(name), setAtStart) << name;
    if (setAtStart)
        EXPECT_EQ(qgetenv(name), QByteArray("start-value")) << name;
    std::vector<std::string> Messages;
    for (int i = 0; i < Failures.size(); ++i)
        Messages.push_back(Failures.GetTestPartResult(i).message());
    return Messages;
}

} // namespace

TEST(PasswordEnv, ScopedEnvGivesBackTheValueBefore)
{
    for (const char* Name : kmtest::PasswordEnvNames) {
        // The value this program was started with comes back at the end.
        kmtest::ScopedEnv Keep(Name, QByteArray());
        for (const bool SetBefore : {false, true}) {
            if (SetBefore)
                qputenv(Name, "before");
            else
                qunsetenv(Name);
            {
                kmtest::ScopedEnv Outer(Name, QByteArray("outer"));
                EXPECT_EQ(qgetenv(Name), QByteArray("outer"));
                {
                    kmtest::ScopedEnv Inner(Name, QStringLiteral("ïnner"));
                    EXPECT_EQ(qgetenv(Name), QStringLiteral("ïnner").toUtf8());
                }
                EXPECT_EQ(qgetenv(Name), QByteArray("outer"));
            }
            EXPECT_EQ(qEnvironmentVariableIsSet(Name), SetBefore) << Name;
            if (SetBefore)
                EXPECT_EQ(qgetenv(Name), QByteArray("before")) << Name;
        }
    }
}

TEST(PasswordEnv, TheListenerFailsATestThatLeavesAPasswordChanged)
{
    const struct {
        const char* What;
        bool SetAtStart;
        std::function<void(const char*)> Body;
        bool Fails;
    } Cases[] = {
        {"set and left", false, [](const char* N) { qputenv(N, Secret); }, true},
        {"changed and left", true, [](const char* N) { qputenv(N, Secret); }, true},
        {"removed", true, [](const char* N) { qunsetenv(N); }, true},
        {"set to the same value", true, [](const char* N) { qputenv(N, "start-value"); }, false},
        {"set for a scope", false, [](const char* N) { kmtest::ScopedEnv E(N, QByteArray(Secret)); }, false},
        {"changed for a scope", true, [](const char* N) { kmtest::ScopedEnv E(N, QByteArray(Secret)); }, false},
    };
    for (const char* Name : kmtest::PasswordEnvNames) {
        for (const auto& C : Cases) {
            const auto Failures = ListenerFailures(Name, C.SetAtStart, [&] { C.Body(Name); });
            ASSERT_EQ(Failures.size(), C.Fails ? 1 : 0) << Name << ": " << C.What;
            if (!C.Fails)
                continue;
            const std::string& Message = Failures.front();
            EXPECT_NE(Message.find(Name), std::string::npos) << Message;
            EXPECT_EQ(Message.find(Secret), std::string::npos) << "the value is shown: " << Message;
            EXPECT_EQ(Message.find("start-value"), std::string::npos) << "the value is shown: " << Message;
        }
    }
}

// A test that leaves a password set, run as a child of this program: it fails, naming the
// variable, without the listener being installed by the test itself.
KM_CHILD_TEST(PasswordEnvChild, LeavesAPasswordSet)
{
    qputenv("ISC_PASSWORD", Secret);
}

TEST(PasswordEnv, EveryTestProgramFailsATestThatLeavesAPasswordSet)
{
    kmtest::ScopedEnv Unset("ISC_PASSWORD", QByteArray());
    qunsetenv("ISC_PASSWORD");
    const kmtest::ProcessResult R = kmtest::RunSelfUnderLocale(
        "C", QStringLiteral("PasswordEnvChild.LeavesAPasswordSet"), {kmtest::ChildEnv("PasswordEnvChild", "LeavesAPasswordSet")});
    ASSERT_TRUE(R.started);
    EXPECT_EQ(R.exitCode, 1) << R.out.toStdString();
    EXPECT_TRUE(R.out.contains("[  FAILED  ] PasswordEnvChild.LeavesAPasswordSet")) << R.out.toStdString();
    EXPECT_TRUE(R.out.contains("ISC_PASSWORD")) << R.out.toStdString();
    EXPECT_FALSE(R.out.contains(Secret)) << R.out.toStdString();
}
