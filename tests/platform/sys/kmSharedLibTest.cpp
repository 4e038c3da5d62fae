// Libraries loaded on first use: a library found by one of its names gives its entry points,
// typed; one that cannot be loaded says why and gives none; a forwarding function answers its
// "missing" value instead of calling through a null pointer, and reaches the entry point once the
// library loads.
#include "kmSharedLib.h"

#include <gtest/gtest.h>
#include <zlib.h>

// An entry point that no library has, and one that libz has, under names of this test (a
// forwarding function with a library's own name would take that name's place in this program).
extern "C" int kmtest_no_such_entry(int Value);
extern "C" const char* kmtest_zlib_version();

namespace {

TkmSharedLib& TestLib()
{
    static TkmSharedLib Lib({"libkm-no-such-library.so.9", "libz.so.1"});
    return Lib;
}

} // namespace

KM_SHARED_LIB_FORWARD(TestLib, int, kmtest_no_such_entry, (int Value), (Value), -Value)

// libz's zlibVersion under this test's own name: a forwarding function resolves its entry point
// by the name it is given.
extern "C" const char* kmtest_zlib_version()
{
    static std::atomic<decltype(&::zlibVersion)> Slot{nullptr};
    if (const auto Fn = SharedLibEntry(TestLib(), Slot, "zlibVersion"))
        return Fn();
    return nullptr;
}

TEST(SharedLib, LoadsByTheFirstNameThatLoadsAndGivesTypedEntryPoints)
{
    TestLib().SetNamesForTest({});
    ASSERT_TRUE(TestLib().Load()) << TestLib().Error().toStdString();
    EXPECT_TRUE(TestLib().IsLoaded());
    EXPECT_TRUE(TestLib().Error().isEmpty());
    EXPECT_EQ(TestLib().Names(), QStringLiteral("libkm-no-such-library.so.9, libz.so.1"));
    decltype(&::zlibVersion) Version = nullptr;
    ASSERT_TRUE(TestLib().Bind(Version, "zlibVersion"));
    EXPECT_STREQ(Version(), zlibVersion());
    EXPECT_STREQ(kmtest_zlib_version(), zlibVersion());
    // An entry point the library lacks.
    decltype(&::kmtest_no_such_entry) Missing = nullptr;
    EXPECT_FALSE(TestLib().Bind(Missing, "kmtest_no_such_entry"));
    EXPECT_EQ(Missing, nullptr);
    EXPECT_EQ(kmtest_no_such_entry(5), -5);
}

TEST(SharedLib, ALibraryThatCannotBeLoadedSaysWhyAndGivesNothing)
{
    struct TRestore {
        ~TRestore() { TestLib().SetNamesForTest({}); }
    } Restore;
    TestLib().SetNamesForTest({QByteArrayLiteral("libkm-gone-a.so.1"), QByteArrayLiteral("libkm-gone-b.so.2")});
    for (int Try = 0; Try < 2; ++Try) {
        EXPECT_FALSE(TestLib().Load());
        EXPECT_FALSE(TestLib().IsLoaded());
        EXPECT_EQ(TestLib().Handle(), nullptr);
        // Every name tried is in the reason.
        EXPECT_TRUE(TestLib().Error().contains(QLatin1String("libkm-gone-a.so.1"))) << TestLib().Error().toStdString();
        EXPECT_TRUE(TestLib().Error().contains(QLatin1String("libkm-gone-b.so.2"))) << TestLib().Error().toStdString();
        EXPECT_EQ(TestLib().Symbol("zlibVersion"), nullptr);
        EXPECT_EQ(kmtest_no_such_entry(7), -7);
    }
    EXPECT_EQ(TestLib().Names(), QStringLiteral("libkm-gone-a.so.1, libkm-gone-b.so.2"));
    // Its own names again: it loads.
    TestLib().SetNamesForTest({});
    EXPECT_TRUE(TestLib().Load());
    EXPECT_NE(TestLib().Symbol("zlibVersion"), nullptr);
}
