// A library that cannot be loaded is reported in the words of the language pack in use, naming
// what needs it, every name tried and the loader's reason; one that loads gives no message.
#include "kmLang.h"
#include "kmSharedLibLoad.h"

#include "kmLangPacks.h"
#include "kmTestSupport.h"

#include <QStringList>

namespace {

class EMissingLib : public Exception {
public:
    using Exception::Exception;
};

} // namespace

TEST(SharedLibLoad, AMissingLibraryIsNamedInThePacksWords)
{
    TkmSharedLib Lib({"libkm-absent-a.so.1", "libkm-absent-b.so.2"});
    QStringList Seen;
    kmtest::ForEachLanguagePack([&](qint32 Index) {
        QString Why;
        EXPECT_FALSE(LoadSharedLib(Lib, QStringLiteral("CUPS"), Why));
        EXPECT_TRUE(Lib.Error().contains(QLatin1String("libkm-absent-b.so.2"))) << Lib.Error().toStdString();
        // The pack's text with its three places filled in.
        const QStringList Parts = GetLangStr(60810).split(QStringLiteral("%s"));
        ASSERT_EQ(Parts.size(), 4) << Index;
        EXPECT_EQ(Why, Parts[0] + QStringLiteral("CUPS") + Parts[1] + QStringLiteral("libkm-absent-a.so.1, libkm-absent-b.so.2")
                           + Parts[2] + Lib.Error() + Parts[3])
            << Index;
        Seen << Why;
        try {
            RequireSharedLib<EMissingLib>(Lib, QStringLiteral("CUPS"));
            ADD_FAILURE() << "no exception for a missing library";
        } catch (const EMissingLib& E) {
            EXPECT_EQ(E.Message(), Why);
        }
    });
    EXPECT_EQ(Seen.removeDuplicates(), 0) << "each language has its own words";
    // Once the library loads there is no message and nothing is raised.
    Lib.SetNamesForTest({QByteArrayLiteral("libz.so.1")});
    QString Why = QStringLiteral("untouched");
    EXPECT_TRUE(LoadSharedLib(Lib, QStringLiteral("zlib"), Why));
    EXPECT_EQ(Why, QStringLiteral("untouched"));
    EXPECT_NO_THROW(RequireSharedLib<EMissingLib>(Lib, QStringLiteral("zlib")));
}
