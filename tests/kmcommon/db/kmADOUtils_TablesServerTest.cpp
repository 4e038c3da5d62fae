// Connections of the ADO-like engine made from ADO-style connection strings: they open, list
// their tables and answer whether a table exists as the databases' own clients do.
#include "KMTblUtils.h"
#include "kmADOUtils.h"
#include "kmADOUtils_Tables.h"
#include "kmDBConnect.h"
#include "kmDBConnection.h"
#include "kmODBCUtils.h"
#include "kmSqlConnection.h"
#include "kmTestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Drv does double duty: it picks the client tool and the form of connection string, and it is the
// driver kind the opened connection must report.
struct TAdoCase {
    const char* Name;
    kmtest::Server Server;  // for the login and the client tool
    TDBDrv Drv;
};

// Connects a description of the ADO engine that holds only a connection string.
TKMConnection* ConnectString(const QString& ConnectionString, QString& DBName, QString& Error, QObject* Owner)
{
    TConnectionAttrs A;
    // The driver kind is left unknown on purpose: it has to be worked out from the connection
    // string, which the tests check afterwards with GetADOConnectionDBDrv.
    A.Initialize(dbtADO, ddUnknown, dntConString);
    A.SetParamValue(cprConnectionString, ConnectionString);
    // No login prompt and no connection list are passed, and User and Password start empty, so the
    // login can only come from the string. Callers close the returned connection but do not delete
    // it, and they keep the Owner they pass alive past that.
    QObject* DBObj = nullptr;
    QString User, Password;
    int Index = -1;
    DBName.clear();
    const bool Ok = ConnectDB(nullptr, DBObj, false, {}, {}, {}, Owner, nullptr, &A, nullptr, false, true, false, User,
                              Password, Index, DBName, Error);
    // The result is also null when ConnectDB succeeds with an object of another class; Error may
    // then be empty.
    return Ok ? qobject_cast<TKMConnection*>(DBObj) : nullptr;
}

// Matches Prefix, case-sensitively, against the part after the last dot, so a name with a schema
// is found too, but returns the whole name. With prefix "km_", an entry "public.km_view" of Kind 2
// gives "public.km_view (view)". The order of L is kept, because callers compare it.
QStringList Names(const QList<TADOTableEntry>& L, const QString& Prefix)
{
    QStringList R;
    for (const TADOTableEntry& E : L)
        if (E.Name.section(u'.', -1).startsWith(Prefix))
            R << E.Name + (E.Kind == 2 ? QStringLiteral(" (view)") : QString());
    return R;
}

} // namespace

TEST(ADOConnections, SQLiteFromAnODBCProviderString)
{
    KM_REQUIRE_PROGRAM("sqlite3");
    KM_REQUIRE(!FindODBCDriver(QStringLiteral("SQLite3")).isEmpty(), "SQLite ODBC driver not installed");
    kmtest::ScratchDir Dir;
    const QString Db = Dir.file(QStringLiteral("ado.sqlite"));
    kmtest::RunProcess(QStringLiteral("sqlite3"), {Db}, "CREATE TABLE km_orders (id INTEGER); CREATE TABLE km_items (x TEXT);"
                                                        "CREATE VIEW km_view AS SELECT id FROM km_orders;");
    QObject Owner;
    QString DBName, Error;
    // SQLite needs no password here; PWD is in the string only so that the check on DBName below
    // has something to find if the name were built from the raw string.
    TKMConnection* C = ConnectString(QStringLiteral("Provider=MSDASQL.1;Driver={SQLite3};Database=") + Db +
                                         QStringLiteral(";PWD=secret"),
                                     DBName, Error, &Owner);
    ASSERT_NE(C, nullptr) << Error.toStdString();
    EXPECT_FALSE(DBName.contains(QLatin1String("secret"))) << DBName.toStdString();
    EXPECT_EQ(C->DbEngine(), dbtADO);
    // With an empty string as second argument, the kind has to come from the connection itself.
    EXPECT_EQ(GetADOConnectionDBDrv(C, QString()), ddSQLite);

    QList<TADOTableEntry> List;
    GetADOTableNames(C, QString(), QString(), List, false, QStringLiteral("NAME"), ddSQLite);
    // The prefix leaves out tables the test did not make. Nothing is sorted here, so the order
    // asked for with "NAME" is tested as well: km_items, km_orders, km_view (view).
    QStringList Ours = Names(List, QStringLiteral("km_"));
    const QString Tool = kmtest::SqliteCli(Db, QStringLiteral("SELECT name || CASE type WHEN 'view' THEN ' (view)' ELSE '' END "
                                                              "FROM sqlite_master WHERE type IN ('table','view') ORDER BY name"));
    EXPECT_EQ(Ours.join(u'\n'), Tool);
    EXPECT_TRUE(ADOTableExists(C, QStringLiteral("km_orders")));
    // The table was created as km_items; SQLite ignores case in table names, so the lookup must do
    // so too.
    EXPECT_TRUE(ADOTableExists(C, QStringLiteral("KM_ITEMS")));
    EXPECT_FALSE(ADOTableExists(C, QStringLiteral("km_missing")));
    C->Close();
}

class ADOServerConnections : public ::testing::TestWithParam<TAdoCase> {};

TEST_P(ADOServerConnections, OpenListAndTellTablesAsTheirClientsDo)
{
    const TAdoCase& Case = GetParam();
    const kmtest::ServerInfo S = kmtest::GetServerInfo(Case.Server);
    KM_REQUIRE(S.configured, std::string(Case.Name) + " server not configured");
    // PostgreSQL folds unquoted names to lower case, and the statements below do not quote. A name
    // with capitals would be stored differently and then missed by the case-sensitive comparison
    // in Names.
    const QString Table = kmtest::UniqueName(QStringLiteral("km_ado")).toLower();
    const QString View = Table + QStringLiteral("_v");
    QString ConnStr;
    kmtest::ProcessResult Made;
    // Runs SQL through the server's own command-line client. For psql, -X skips the user's startup
    // file, -A and -t leave bare values in the output, and ON_ERROR_STOP turns a failed statement
    // into a non-zero exit code, without which the check after the CREATE statements would prove
    // little.
    const auto Client = [&](const QByteArray& SQL) {
        if (Case.Drv == ddPGSQL)
            return kmtest::RunProcess(QStringLiteral("psql"),
                                      {QStringLiteral("-X"), QStringLiteral("-A"), QStringLiteral("-t"), QStringLiteral("-v"),
                                       QStringLiteral("ON_ERROR_STOP=1"),
                                       QStringLiteral("postgresql://%1:%2@%3:%4/%5").arg(S.user, S.password, S.host).arg(S.port).arg(S.database)},
                                      SQL);
        // --no-defaults has to be the first option. -N and -B drop the column names and the table
        // borders. The password is joined to -p because a separate word would be read as the
        // database name.
        return kmtest::RunProcess(QStringLiteral("mariadb"),
                                  {QStringLiteral("--no-defaults"), QStringLiteral("-N"), QStringLiteral("-B"), QStringLiteral("-h"), S.host,
                                   QStringLiteral("-P"), QString::number(S.port), QStringLiteral("-u"), S.user,
                                   QStringLiteral("-p") + S.password, S.database},
                                  SQL);
    };
    // The two cases cover two spellings: an OLE DB provider with Data Source and Initial Catalog,
    // and MSDASQL, which wraps an ODBC driver named in braces and uses that driver's keywords.
    if (Case.Drv == ddPGSQL) {
        KM_REQUIRE_PROGRAM("psql");
        ConnStr = QStringLiteral("Provider=PostgreSQL OLE DB Provider;Data Source=%1;Port=%2;Initial Catalog=%3;User ID=%4;Password=%5")
                      .arg(S.host).arg(S.port).arg(S.database, S.user, S.password);
    } else {
        KM_REQUIRE_PROGRAM("mariadb");
        ConnStr = QStringLiteral("Provider=MSDASQL;Driver={MariaDB Unicode};Server=%1;Port=%2;Database=%3;UID=%4;PWD=%5")
                      .arg(S.host).arg(S.port).arg(S.database, S.user, S.password);
    }
    Made = Client(QStringLiteral("CREATE TABLE %1 (id INTEGER); CREATE VIEW %2 AS SELECT id FROM %1;").arg(Table, View).toUtf8());
    ASSERT_EQ(Made.exitCode, 0) << Made.err.constData();
    // A failed ASSERT returns from the test at once, so the clean-up sits in a destructor. The
    // view goes first because PostgreSQL refuses to drop a table that a view depends on. Owner is
    // declared later and is therefore destroyed earlier, so what it owns is gone before the DROP
    // runs.
    struct TDrop {
        std::function<void()> F;
        ~TDrop() { F(); }
    } Drop{[&] { Client(QStringLiteral("DROP VIEW %2; DROP TABLE %1;").arg(Table, View).toUtf8()); }};

    QObject Owner;
    QString DBName, Error;
    TKMConnection* C = ConnectString(ConnStr, DBName, Error, &Owner);
    ASSERT_NE(C, nullptr) << Error.toStdString();
    EXPECT_FALSE(DBName.contains(S.password)) << DBName.toStdString();
    EXPECT_EQ(GetADOConnectionDBDrv(C, QString()), Case.Drv);

    QList<TADOTableEntry> List;
    GetADOTableNames(C, QString(), QString(), List, false, QStringLiteral("NAME"), Case.Drv);
    // The view's name starts with the table's name, so this one prefix finds both.
    const QStringList Ours = Names(List, Table);
    // What the client lists of the same tables.
    const auto Listed = Case.Drv == ddPGSQL
        ? Client(QStringLiteral("SELECT table_schema || '.' || table_name || CASE table_type WHEN 'VIEW' THEN ' (view)' ELSE '' END "
                                "FROM information_schema.tables WHERE table_name LIKE '%1%' ORDER BY 1").arg(Table).toUtf8())
        : Client(QStringLiteral("SELECT CONCAT(table_name, IF(table_type = 'VIEW', ' (view)', '')) FROM information_schema.tables "
                                "WHERE table_schema = DATABASE() AND table_name LIKE '%1%' ORDER BY 1").arg(Table).toUtf8());
    // PostgreSQL entries are expected as schema.name and MariaDB entries as the bare name, which
    // is why the two queries differ. trimmed() removes the line end the tool prints after the last
    // row.
    EXPECT_EQ(Ours.join(u'\n'), QString::fromUtf8(Listed.out).trimmed());

    // The bare name must be enough, even on PostgreSQL, where the listing puts the schema in
    // front.
    EXPECT_TRUE(ADOTableExists(C, Table));
    EXPECT_FALSE(ADOTableExists(C, Table + QStringLiteral("_missing")));
    C->Close();
}

// Name becomes the last part of the test's name, so it may hold only letters, digits and
// underscores, and must differ between the cases.
INSTANTIATE_TEST_SUITE_P(Servers, ADOServerConnections,
                         ::testing::Values(TAdoCase{"PostgreSQL", kmtest::Server::PostgreSQL, ddPGSQL},
                                           TAdoCase{"MariaDB", kmtest::Server::MariaDB, ddMYSQL}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ADOConnections, KindsOfDriverTextsAndMissingDrivers)
{
    EXPECT_EQ(BDEDriverNameToDBDrv(QStringLiteral("PostgreSQL ODBC Driver")), ddPGSQL);
    EXPECT_EQ(BDEDriverNameToDBDrv(QStringLiteral("Microsoft.Jet.OLEDB.4.0")), ddBdeStd);
    // Here the extension after the bar decides: .db stands for Paradox tables.
    EXPECT_EQ(BDEDriverNameToDBDrv(QStringLiteral("STANDARD|.db")), ddPDOX);
    EXPECT_EQ(BDEDriverNameToDBDrv(QStringLiteral("INTRBASE")), ddIB);
    // Without a connection the kind is read from the string alone, here from the driver's name in
    // braces.
    EXPECT_EQ(GetADOConnectionDBDrv(nullptr, QStringLiteral("Driver={MariaDB Unicode};Server=x")), ddMYSQL);

    // A provider without a driver here fails with a message that names what is missing.
    QObject Owner;
    QString DBName, Error;
    EXPECT_EQ(ConnectString(QStringLiteral("Provider=SQLOLEDB.1;Data Source=srv;User ID=sa;Password=pw"), DBName, Error, &Owner),
              nullptr);
    EXPECT_TRUE(Error.contains(QLatin1String("FreeTDS"))) << Error.toStdString();
    EXPECT_FALSE(Error.contains(QLatin1String("pw;"))) << Error.toStdString();
    // A failed attempt must free whatever object it made rather than leave it with Owner.
    EXPECT_TRUE(Owner.children().isEmpty());
}

TEST(ADOConnections, FolderListingsTakeTheFolderOfTheConnectionString)
{
    kmtest::ScratchDir Dir;
    // The files stay empty, so the listing can only go by their names. b.DBF tests that the mask
    // ignores case; the other two must be left out, one for its extension and one for being
    // hidden.
    for (const char* F : {"a.dbf", "b.DBF", "notes.txt", ".hidden.dbf"}) {
        QFile File(Dir.file(QLatin1String(F)));
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    }
    QList<TADOTableEntry> List;
    GetADOTableNames(nullptr, QStringLiteral("*.dbf"), Dir.path(), List, false, QStringLiteral("NAME"), ddDBASE);
    // This local list hides the helper function Names for the rest of the test.
    QStringList Names;
    for (const TADOTableEntry& E : List)
        Names << E.Name;
    Names.sort();
    EXPECT_EQ(Names, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    List.clear();
    // The case of the mask changes the result: "*.dbf" gave names without extension, while "*.DBF"
    // keeps each file's extension as it is written on disk.
    GetADOTableNames(nullptr, QStringLiteral("*.DBF"), Dir.path(), List, false, QStringLiteral("NAME"), ddDBASE);
    Names.clear();
    for (const TADOTableEntry& E : List)
        Names << E.Name;
    Names.sort();
    EXPECT_EQ(Names, (QStringList{QStringLiteral("a.dbf"), QStringLiteral("b.DBF")}));

    // A dBase connection through ADO whose string names the folder: its tables are the files
    // there, without their extension.
    TKMConnection C;
    // The test only describes this connection and never opens it; the folder has to be taken from
    // DefaultDir in the string.
    C.SetDbEngine(dbtADO);
    C.SetDBDrv(ddDBASE);
    C.SetDatabase(QStringLiteral("Provider=MSDASQL;Driver={Microsoft dBase Driver (*.dbf)};DriverId=277;DefaultDir=") + Dir.path() + u';');
    TDBObjectList Objects;
    QString User;
    EXPECT_EQ(GetDBObjectList(Objects, false, true, false, false, false, QStringLiteral("NAME"), dbtADO, false, ddDBASE,
                              QString(), User, &C),
              2);
    QStringList Listed;
    // The extension is reported apart from the name and in lower case, so b.DBF becomes "b|.dbf".
    // An entry without Attrs would give "b|" and fail the comparison instead of crashing.
    for (const TDBObjectEntry& E : Objects)
        Listed << E.Name + u'|' + (E.Attrs ? E.Attrs->ObjectTypeStr : QString());
    Listed.sort(Qt::CaseInsensitive);
    EXPECT_EQ(Listed, (QStringList{QStringLiteral("a|.dbf"), QStringLiteral("b|.dbf")}));
}
