// The attribute sets that Initialize builds per engine and driver: order, flags, values,
// defaults, possible values and templates.
#include "kmDBConnection.h"
#include "kmConnTestSupport.h"
#include "kmDbRegistryInfo.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// One attribute as "Name flags value|default|possible|template"; flags R required, H hidden,
// C custom, O read-only.
QStringList Render(const TConnectionAttrs& A)
{
    // Flags are appended in the fixed order R, H, C, O, so equal sets of flags render as equal
    // text. DatabaseEngine, which carries all four, reads RHCO in the expected lists below.
    QStringList L;
    // Walks by index because the order of attributes is part of what the test checks; sorting here
    // would hide a reordering in Initialize.
    for (int I = 0; I < A.Count(); ++I) {
        const TConnectionAttr* X = A.GetItem(I);
        QString Flags;
        if (X->Required())
            Flags += QLatin1Char('R');
        if (X->Hidden())
            Flags += QLatin1Char('H');
        if (X->IsCustom())
            Flags += QLatin1Char('C');
        if (X->ReadOnly())
            Flags += QLatin1Char('O');
        // Empty parts keep their separators, so the position of a part tells what it is. Port
        // renders as "Port R 5432\|5432\|\|": value and default are 5432, with no possible values
        // and no template. An attribute without flags shows two spaces after its name, as in
        // "Database  \|\|\|". The arg call with several strings fills all places in one pass, so a
        // percent sign inside a value is not taken for a place marker.
        L << QStringLiteral("%1 %2 %3|%4|%5|%6")
                 .arg(ConnectionParameterToStr(X->Parameter()), Flags, X->Value(), X->DefaultValue(),
                      X->PossibleValues(), X->ValueTemplate());
    }
    return L;
}

// One row of the table test. Rows are filled by position, so a new field or a changed order here
// means editing every row. Engine, Drv and Dnt go unchanged to Initialize.
struct TInitCase {
    const char* Name;
    TDbEngine Engine;
    TDBDrv Drv;
    TDbKind Dnt;
    // Lines as Render writes them, one for each attribute, in the order in which the set must hold
    // them.
    QStringList Expected;
};

} // namespace

// Builds a set for each row, renders it and compares the whole text, so a missing, extra or moved
// attribute fails just as a wrong value does.
TEST(ConnectionInitialize, AttributeSetsPerEngineAndDriver)
{
    // Comes before the library lookups, so that they and the later Initialize calls run under the
    // same settings.
    kmconntest::ScratchSettings Settings;
    const QString App = QCoreApplication::applicationName();
    // The expected VendorLib values come from the lookup itself instead of fixed paths, which
    // differ between machines. If a library is not found, the expected value is empty too. That
    // the lookup finds the right file is tested with the client discovery tests.
    const QString PgLib = GetDBClientLibPath(ddPGSQL);
    const QString SqliteLib = GetDBClientLibPath(ddSQLite);
    const QString SybaseLib = GetDBClientLibPath(ddSYBASE);
    // Value and default are separate parts and may differ: ScriptSeparator for Firebird is "^\|;",
    // a value of ^ over a default of ;, and CharacterSet for Informix has a default but an empty
    // value. The driver does not show up in every set: the file system row passes ddFB yet expects
    // no DatabaseType. The two data source rows pass ddUnknown with dntAlias and expect none
    // either.
    const TInitCase Cases[] = {
        {"FireDAC PostgreSQL", dbtFireDAC, ddPGSQL, dntUnknown,
         {QStringLiteral("Name RC |||"), QStringLiteral("DatabaseEngine RHCO FD|||"),
          QStringLiteral("DatabaseType RCO POSTGRESQL|||"), QStringLiteral("VendorLib C %1|||libpq.so.5").arg(PgLib),
          QStringLiteral("DriverID RH PG|||"), QStringLiteral("Server R |||"), QStringLiteral("Port R 5432|5432||"),
          QStringLiteral("Database  |||"), QStringLiteral("UnknownFormat RH BYTEA|BYTEA|BYTEA;Error|"),
          QStringLiteral("ApplicationName  %1|||").arg(App), QStringLiteral("CharacterSet  |||"),
          QStringLiteral("User_Name  |||"), QStringLiteral("Password  |||"), QStringLiteral("ScriptSeparator C ;|;||")}},
        {"InterBase components Firebird", dbtIB, ddFB, dntUnknown,
         {QStringLiteral("Name RC |||"), QStringLiteral("DatabaseEngine RHCO Interbase|||"),
          QStringLiteral("DatabaseType RCO FIREBIRD|||"), QStringLiteral("Server R |||"),
          QStringLiteral("Database R |||"), QStringLiteral("User_Name  |||"), QStringLiteral("Password  |||"),
          QStringLiteral("ScriptSeparator C ^|;||")}},
        {"FireDAC SQLite", dbtFireDAC, ddSQLite, dntUnknown,
         {QStringLiteral("Name RC |||"), QStringLiteral("DatabaseEngine RHCO FD|||"),
          QStringLiteral("DatabaseType RCO SQLITE|||"),
          QStringLiteral("VendorLib C %1|||libsqlite3.so.0").arg(SqliteLib), QStringLiteral("DriverID RH SQLite|||"),
          QStringLiteral("Database R |||"), QStringLiteral("SharedCache  True|True|False;True|"),
          QStringLiteral("LockingMode  Exclusive|Exclusive|Exclusive;Normal|"),
          QStringLiteral("OpenMode  ReadWrite|ReadWrite|ReadWrite;ReadOnly|"), QStringLiteral("ScriptSeparator C ;|;||")}},
        {"file system", dbtFileSystem, ddFB, dntUnknown,
         {QStringLiteral("Name RC |||"), QStringLiteral("DatabaseEngine RHCO FileSystem|||"),
          QStringLiteral("Database R |||"), QStringLiteral("User_Name  |||"), QStringLiteral("Password  |||"),
          QStringLiteral("ScriptSeparator C ^|;||")}},
        {"ADO data source", dbtADO, ddUnknown, dntAlias,
         {QStringLiteral("Name RC |||"), QStringLiteral("DatabaseEngine RHCO ADO|||"), QStringLiteral("Database R |||"),
          QStringLiteral("DatabaseKind  |||"), QStringLiteral("ScriptSeparator C ;|;||")}},
        {"FireDAC data source", dbtFireDAC, ddUnknown, dntAlias,
         {QStringLiteral("Name RC |||"), QStringLiteral("DatabaseEngine RHCO FD|||"), QStringLiteral("DriverID RH ODBC|||"),
          QStringLiteral("DataSource R |||"), QStringLiteral("ScriptSeparator C ;|;||")}},
        {"FireDAC Access", dbtFireDAC, ddACCESS, dntUnknown,
         {QStringLiteral("Name RC |||"), QStringLiteral("DatabaseEngine RHCO FD|||"),
          QStringLiteral("DatabaseType RCO ACCESS|||"), QStringLiteral("DriverID RH MSAcc|||"),
          QStringLiteral("Database R |||"), QStringLiteral("SystemDB  |||"),
          QStringLiteral("ReadOnly  False|False|False;True|"),
          QStringLiteral("StringFormat  Choose|Choose|Choose;Unicode;ANSI|"), QStringLiteral("ScriptSeparator C ;|;||")}},
        {"FireDAC Sybase", dbtFireDAC, ddSYBASE, dntUnknown,
         {QStringLiteral("Name RC |||"), QStringLiteral("DatabaseEngine RHCO FD|||"),
          QStringLiteral("DatabaseType RCO SYBASE|||"), QStringLiteral("VendorLib C %1|||").arg(SybaseLib),
          QStringLiteral("User_Name  |||"), QStringLiteral("Password  |||"), QStringLiteral("ScriptSeparator C ;|;||")}},
        {"ADO Oracle", dbtADO, ddORA, dntUnknown,
         {QStringLiteral("Name RC |||"), QStringLiteral("DatabaseEngine RHCO ADO|||"),
          QStringLiteral("DatabaseType RCO ORACLE|||"), QStringLiteral("Database R |||"),
          QStringLiteral("DatabaseKind  |||"), QStringLiteral("ApplicationName  %1|||").arg(App),
          QStringLiteral("User_Name  |||"), QStringLiteral("Password  |||"),
          QStringLiteral("ScriptSeparator C <sqlplus>|;||")}},
        {"ADO SQL Server", dbtADO, ddMSSQL, dntUnknown,
         {QStringLiteral("Name RC |||"), QStringLiteral("DatabaseEngine RHCO ADO|||"),
          QStringLiteral("DatabaseType RCO SQLSERVER|||"), QStringLiteral("Database R |||"),
          QStringLiteral("DatabaseKind  |||"), QStringLiteral("User_Name  |||"), QStringLiteral("Password  |||"),
          QStringLiteral("ScriptSeparator C <mssqlgo>|;||")}},
        {"FireDAC Informix", dbtFireDAC, ddINFORMIX, dntUnknown,
         {QStringLiteral("Name RC |||"), QStringLiteral("DatabaseEngine RHCO FD|||"),
          QStringLiteral("DatabaseType RCO INFORMIX|||"), QStringLiteral("VendorLib C |||"),
          QStringLiteral("DriverID RH Infx|||"), QStringLiteral("Server R |||"), QStringLiteral("Database R |||"),
          QStringLiteral("CharacterSet  |en_US.CP1252||"), QStringLiteral("User_Name  |||"),
          QStringLiteral("Password  |||"), QStringLiteral("ScriptSeparator C ;|;||")}},
    };
    // Each row gets a new set, so no row depends on the one before it.
    for (const TInitCase& C : Cases) {
        TConnectionAttrs A;
        // Gives the set something to lose. Rows that list Server expect it with an empty value,
        // and the others expect no Server at all, so a value that survives Initialize fails the
        // comparison either way.
        A.SetParamValue(cprServer, QStringLiteral("left over"));
        // SetParamValue may already have marked the set as modified. Clearing the mark makes the
        // check after Initialize prove that Initialize itself sets it.
        A.SetModified(false);
        A.Initialize(C.Engine, C.Drv, C.Dnt);
        // Joined into one text with a line for each attribute, so a failure shows which lines
        // differ, and the row's Name tells which case it was.
        EXPECT_EQ(Render(A).join(QLatin1Char('\n')).toStdString(), C.Expected.join(QLatin1Char('\n')).toStdString())
            << C.Name;
        EXPECT_TRUE(A.Modified()) << C.Name;
    }
}

// Points ORACLE_HOME at a scratch folder and checks that it reaches the home attribute. Kept out
// of the table above because the environment has to be changed around the Initialize call.
TEST(ConnectionInitialize, OracleListsItsHomes)
{
    kmconntest::ScratchSettings Settings;
    kmtest::ScratchDir Home;
    // A null result means the variable was not set at all, which the restoring step below must
    // tell apart from a set one.
    const QByteArray Saved = qgetenv("ORACLE_HOME");
    qputenv("ORACLE_HOME", Home.path().toUtf8());
    TConnectionAttrs A;
    // ORACLE_HOME has to be in place by now, as the set takes its home value during this call.
    A.Initialize(dbtFireDAC, ddORA, dntUnknown);
    // Restored straight after Initialize and before any check, so the later tests in this process
    // see the environment they would have had.
    if (Saved.isNull())
        qunsetenv("ORACLE_HOME");
    else
        qputenv("ORACLE_HOME", Saved);
    QStringList Names;
    for (int I = 0; I < A.Count(); ++I)
        Names << ConnectionParameterToStr(A.GetItem(I)->Parameter());
    // Compares names and order only; the parts that matter for Oracle are checked one by one
    // below.
    EXPECT_EQ(Names, (QStringList{QStringLiteral("Name"), QStringLiteral("DatabaseEngine"), QStringLiteral("DatabaseType"),
                                  QStringLiteral("VendorHomePath"), QStringLiteral("DriverID"), QStringLiteral("Database"),
                                  QStringLiteral("OSAuthent"), QStringLiteral("AuthMode"), QStringLiteral("CharacterSet"),
                                  QStringLiteral("ApplicationName"), QStringLiteral("User_Name"), QStringLiteral("Password"),
                                  QStringLiteral("ScriptSeparator")}));
    const TConnectionAttr* HomeAttr = A.AttrByParam(cprVendorHomePath);
    EXPECT_EQ(HomeAttr->Value(), Home.path());
    // Split first, so that the folder must be a whole entry and not just part of a longer path.
    // Other homes may stand in the list beside it.
    EXPECT_TRUE(HomeAttr->PossibleValues().split(QLatin1Char(';')).contains(Home.path()));
    EXPECT_EQ(HomeAttr->ValueTemplate(), QStringLiteral("libclntsh.so"));
    // The order counts here too, as the possible values are compared as one text.
    EXPECT_EQ(A.AttrByParam(cprAuthMode)->PossibleValues(),
              QStringLiteral("Normal;SysDBA;SysOper;SysASM;SysBackup;SysDG;SysKM"));
}
