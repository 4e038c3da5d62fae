// Database client discovery: client libraries of this machine checked against `ldconfig -p`,
// the settings and vendor places that come first, library names, Oracle homes and tnsnames.ora.
#include "kmConnTestSupport.h"
#include "kmDbRegistryInfo.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

using kmconntest::ScratchSettings;

namespace {

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    // The old value and whether there was one are read in the initializer list, before the body
    // changes anything. A null Value removes the variable, while an empty but non-null one goes to
    // qputenv.
    ScopedEnv(const char* Name, const QByteArray& Value) : FName(Name), FOld(qgetenv(Name)), FHad(qEnvironmentVariableIsSet(Name))
    {
        if (Value.isNull())
            qunsetenv(Name);
        else
            qputenv(Name, Value);
    }
    // FHad decides, not FOld: a variable that was set to an empty text is put back as empty
    // instead of being removed.
    ~ScopedEnv()
    {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* FName;
    QByteArray FOld;
    bool FHad;
};

// Makes an empty file along with its missing parent folders and tells whether it could be opened.
// A file already there is emptied. Tests that accept such a file show that the lookup goes by name
// and presence, not by content.
bool Touch(const QString& Path)
{
    QDir().mkpath(QFileInfo(Path).absolutePath());
    QFile F(Path);
    return F.open(QIODevice::WriteOnly);
}

} // namespace

// Takes `ldconfig -p` as the independent source of truth. It needs the PostgreSQL, MySQL, Firebird
// and SQLite clients installed, and fails without them.
TEST(ClientDiscovery, InstalledClientLibrariesAreThoseOfTheLibraryCache)
{
    ScratchSettings Settings;
    // Both variables are removed so that a vendor folder cannot come before the library cache.
    ScopedEnv Fb("FIREBIRD", QByteArray());
    ScopedEnv Ib("INTERBASE", QByteArray());
    QString Ldconfig;
    // There is no break, so if both paths are executable the second one is used.
    for (const char* P : {"/sbin/ldconfig", "/usr/sbin/ldconfig"})
        if (QFileInfo(QLatin1String(P)).isExecutable())
            Ldconfig = QLatin1String(P);
    ASSERT_FALSE(Ldconfig.isEmpty());
    const kmtest::ProcessResult R = kmtest::RunProcess(Ldconfig, {QStringLiteral("-p")});
    ASSERT_EQ(R.exitCode, 0);
    const QString Listing = QString::fromLocal8Bit(R.out);

    for (TDBDrv Drv : {ddPGSQL, ddMYSQL, ddFB, ddSQLite}) {
        const QString Path = GetDBClientLibPath(Drv);
        ASSERT_FALSE(Path.isEmpty()) << DBDrvToStr(Drv).toStdString();
        EXPECT_TRUE(QFileInfo(Path).isFile()) << Path.toStdString();
        // A listing line ends in " => " and the path. Including the arrow and the line end makes
        // the whole path match, so libpq.so.5 is not found inside a longer name such as
        // libpq.so.5.1.
        EXPECT_TRUE(Listing.contains(QStringLiteral(" => ") + Path + QLatin1Char('\n'))) << Path.toStdString();
        EXPECT_TRUE(IsCustomClientLib(Drv, Path)) << Path.toStdString();
    }
    EXPECT_EQ(QFileInfo(GetDBClientLibPath(ddPGSQL)).fileName(), QStringLiteral("libpq.so.5"));
    EXPECT_EQ(GetDBClientLibPath(ddORA), QString());
    EXPECT_EQ(GetDBClientLibPath(ddMSSQL), QString());
}

// Checks the order of places: a path from the settings wins if the file exists, and the folder
// named by FIREBIRD is searched for Firebird.
TEST(ClientDiscovery, SettingsAndVendorPlacesComeFirst)
{
    ScratchSettings Settings;
    const QString Own = Settings.file(QStringLiteral("own/libpq.so.5"));
    ASSERT_TRUE(Touch(Own));
    {
        // The inner block destroys the QSettings object, which writes its changes before the
        // lookups below.
        QSettings S(QStringLiteral("Kexvorant"), QStringLiteral("Kestrimund"));
        S.setValue(QStringLiteral("ClientLibraries/POSTGRESQL"), Own);
        S.setValue(QStringLiteral("ClientLibraries/SQLITE"), Settings.file(QStringLiteral("missing.so")));
    }
    EXPECT_EQ(GetDBClientLibPath(ddPGSQL), Own);
    // A configured path to a file that does not exist must be passed over, not returned.
    EXPECT_NE(GetDBClientLibPath(ddSQLite), Settings.file(QStringLiteral("missing.so")));

    const QString FbRoot = Settings.file(QStringLiteral("firebird"));
    ASSERT_TRUE(Touch(FbRoot + QStringLiteral("/lib/libfbclient.so.2.5.9")));
    ScopedEnv Fb("FIREBIRD", FbRoot.toLocal8Bit());
    EXPECT_EQ(GetDBClientLibPath(ddFB), FbRoot + QStringLiteral("/lib/libfbclient.so.2.5.9"));
    // With both files present the plain libfbclient.so.2 wins over libfbclient.so.2.5.9. The
    // second lookup must also look at the folder again, since the file is new.
    ASSERT_TRUE(Touch(FbRoot + QStringLiteral("/lib/libfbclient.so.2")));
    EXPECT_EQ(GetDBClientLibPath(ddFB), FbRoot + QStringLiteral("/lib/libfbclient.so.2"));
}

TEST(ClientDiscovery, LibraryNames)
{
    struct TCase {
        TDBDrv Drv;
        const char* Default;
    };
    const TCase Names[] = {{ddIB, "libgds.so.0"},     {ddFB, "libfbclient.so.2"},  {ddPGSQL, "libpq.so.5"},
                           {ddORA, "libclntsh.so"},   {ddMYSQL, "libmariadb.so.3"}, {ddSQLite, "libsqlite3.so.0"},
                           {ddAdvantageDB, "libace.so"}, {ddMSSQL, ""},           {ddACCESS, ""}};
    for (const TCase& C : Names)
        EXPECT_EQ(DefaultClientLibName(C.Drv), QLatin1String(C.Default)) << DBDrvToStr(C.Drv).toStdString();

    kmtest::ScratchDir Dir;
    struct TFile {
        TDBDrv Drv;
        const char* Name;
        bool Create;
        bool Expected;
    };
    // A numeric version may follow .so, so .so.0.8.6 passes and .so.x does not, and letter case is
    // ignored. MySQL accepts libmysqlclient although its default name is libmariadb.so.3. That
    // default name is refused here only because the file is not created.
    const TFile Files[] = {
        {ddSQLite, "libsqlite3.so.0", true, true},   {ddSQLite, "LIBSQLITE3.SO.0", true, true},
        {ddSQLite, "libsqlite3.so.0.8.6", true, true}, {ddSQLite, "libsqlite3.so", true, true},
        {ddSQLite, "libsqlite.so", true, false},      {ddSQLite, "libsqlite3.so.x", true, false},
        {ddPGSQL, "libsqlite3.so.0", false, false},   {ddMYSQL, "libmysqlclient.so.21", true, true},
        {ddMYSQL, "libmariadb.so.3", false, false},   {ddMSSQL, "libtdsodbc.so", true, false},
    };
    for (const TFile& F : Files) {
        // The driver number serves as a folder, which keeps the files of different drivers apart.
        const QString Path = Dir.file(QStringLiteral("%1/%2").arg(int(F.Drv)).arg(QLatin1String(F.Name)));
        if (F.Create) {
            ASSERT_TRUE(Touch(Path));
        }
        EXPECT_EQ(IsCustomClientLib(F.Drv, Path), F.Expected) << F.Name;
    }
    EXPECT_FALSE(IsCustomClientLib(ddSQLite, QString()));
}

TEST(ClientDiscovery, OracleHomesAndTnsNames)
{
    ScratchSettings Settings;
    {
        // Lives in its own block, so the variable is back to its old state before the next block
        // sets it.
        ScopedEnv Tns("TNS_ADMIN", QByteArray());
        EXPECT_EQ(GetTnsNamesFilePath(QStringLiteral("/opt/oracle/19c")),
                  QStringLiteral("/opt/oracle/19c/network/admin/tnsnames.ora"));
        // A trailing slash must not give a double one, and the next case turns backslashes into
        // slashes.
        EXPECT_EQ(GetTnsNamesFilePath(QStringLiteral("/opt/oracle/19c/")),
                  QStringLiteral("/opt/oracle/19c/network/admin/tnsnames.ora"));
        EXPECT_EQ(GetTnsNamesFilePath(QStringLiteral("C:\\oracle\\product\\19c")),
                  QStringLiteral("C:/oracle/product/19c/network/admin/tnsnames.ora"));
    }
    {
        // TNS_ADMIN wins over the home passed in, and tnsnames.ora is expected directly in it,
        // without network/admin.
        ScopedEnv Tns("TNS_ADMIN", "/etc/oracle/net");
        EXPECT_EQ(GetTnsNamesFilePath(QStringLiteral("/opt/oracle/19c")), QStringLiteral("/etc/oracle/net/tnsnames.ora"));
    }

    // Ends in a slash while the settings below name the same folder without one. The two must
    // merge into a single entry, placed first because it comes from the environment.
    ScopedEnv Home("ORACLE_HOME", "/opt/oracle/21c/");
    {
        QSettings S(QStringLiteral("Kexvorant"), QStringLiteral("Kestrimund"));
        S.setValue(QStringLiteral("Oracle/Homes"), QStringList{QStringLiteral("/opt/oracle/19c"), QStringLiteral("/opt/oracle/21c")});
    }
    // Filled beforehand to prove that GetOracleHomes replaces the list instead of adding to it.
    QStringList Homes{QStringLiteral("stale")};
    GetOracleHomes(Homes);
    EXPECT_FALSE(Homes.contains(QStringLiteral("stale")));
    EXPECT_EQ(Homes.first(), QStringLiteral("/opt/oracle/21c"));
    EXPECT_EQ(Homes.count(QStringLiteral("/opt/oracle/21c")), 1);
    // Checked with contains, not against a full list, so further homes found on the machine do no
    // harm.
    EXPECT_TRUE(Homes.contains(QStringLiteral("/opt/oracle/19c")));
}
