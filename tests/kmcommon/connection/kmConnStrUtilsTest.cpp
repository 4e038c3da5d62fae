// Readings of ADO connection strings and driver names used by the connection descriptions.
#include "kmADOUtils.h"
#include "kmConnStrUtils.h"

#include <gtest/gtest.h>

using kmConnStr::WithoutPassword;

// The last removed item leaves the semicolon before it in place, and quotes around the whole
// string stay paired. A key that isn't there reads as an empty string.
TEST(ConnStrUtils, ValuesLoginAndPasswordItems)
{
    EXPECT_EQ(GetConnectionStringValue(QStringLiteral("Provider=X;Data Source=C:\\a.mdb"), QStringLiteral("data source=")),
              QStringLiteral("C:\\a.mdb"));
    EXPECT_EQ(GetConnectionStringValue(QStringLiteral("Provider=X;DBQ=\"C:\\My Data\";X=1"), QStringLiteral(";DBQ=")),
              QStringLiteral("C:\\My Data"));
    EXPECT_EQ(GetConnectionStringValue(QStringLiteral("Provider=X"), QStringLiteral(";DBQ=")), QString());
    EXPECT_EQ(ExtractConnectionStringUserName(QStringLiteral("Provider=SQLOLEDB;User ID=sa;UID=x")), QStringLiteral("sa"));
    EXPECT_EQ(ExtractConnectionStringUserName(QStringLiteral("DSN=a;UID=bob")), QStringLiteral("bob"));
    EXPECT_EQ(ExtractConnectionStringPassword(QStringLiteral("DSN=a;PWD=x;UID=u")), QStringLiteral("x"));

    struct TDelete {
        const char* Key;
        const char* Before;
        bool Removed;
        const char* After;
    };
    // Removing the only item leaves an empty string. The key may differ in letter case from the
    // text, but XPWD is never taken for PWD.
    const TDelete Deletes[] = {
        {"PWD", "DSN=a;PWD=x;UID=u", true, "DSN=a;UID=u"},
        {"PWD", "DSN=a;UID=u;PWD=x", true, "DSN=a;UID=u;"},
        {"PWD", "DSN=a;XPWD=x", false, "DSN=a;XPWD=x"},
        {"pwd", "PWD=x", true, ""},
        {"Password", "\"Provider=P;Password=x\"", true, "\"Provider=P;\""},
    };
    for (const TDelete& D : Deletes) {
        QString S = QLatin1String(D.Before);
        EXPECT_EQ(DeleteConnectionStringKey(QLatin1String(D.Key), S), D.Removed) << D.Before;
        EXPECT_EQ(S, QLatin1String(D.After)) << D.Before;
    }
    // Three different password names are removed in one call; the Jet key matters because its
    // password would otherwise stay in a string meant to have none.
    EXPECT_EQ(WithoutPassword(QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=x.accdb;"
                                             "Jet OLEDB:Database Password=a;Password=b;PWD=c")),
              QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=x.accdb;"));
    // An item's name ends at its first "=", so Comment=myPWD=1 is an item called Comment and
    // stays, while pwd=secret goes.
    EXPECT_EQ(WithoutPassword(QStringLiteral("Driver={x};Comment=myPWD=1;pwd=secret;UID=u")),
              QStringLiteral("Driver={x};Comment=myPWD=1;UID=u"));
    EXPECT_EQ(WithoutPassword(QStringLiteral("\"DSN=a;Password=x\"")), QStringLiteral("\"DSN=a;\""));

    struct TUser {
        const char* Before;
        const char* User;
        const char* After;
    };
    // In the .accdb row the new user is not written and old stays, yet the missing semicolon at
    // the end is still added.
    const TUser Users[] = {
        {"Provider=SQLOLEDB.1;Data Source=srv", "sa", "Provider=SQLOLEDB.1;Data Source=srv;USER ID=sa;"},
        {"Driver={SQL Server};Server=srv;", "sa", "Driver={SQL Server};Server=srv;UID=sa;"},
        {"DSN=a;UID=bob;", "", "DSN=a;UID=;"},
        {"Provider=Microsoft.ACE.OLEDB.12.0;Data Source=C:\\db\\x.accdb;User ID=old", "new",
         "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=C:\\db\\x.accdb;User ID=old;"},
        {"\"DSN=a\"", "u", "\"DSN=a;UID=u;\""},
        {"", "u", ""},
    };
    // With SetPassword off, the null password adds no PWD or PASSWORD item to the result.
    for (const TUser& U : Users)
        EXPECT_EQ(SetConnectionStringLogin(QLatin1String(U.Before), QLatin1String(U.User), QString(), true, false), QLatin1String(U.After)) << U.Before;
}

TEST(ConnStrUtils, DriversOfNamesAndStrings)
{
    struct TCase {
        const char* Name;
        TDBDrv Drv;
    };
    // The plain dBase driver maps to ddDBASE, although a name that also mentions Access, as in the
    // text driver row, maps to ddACCESS. The combined Firebird/InterBase name counts as ddIB.
    const TCase Cases[] = {
        {"Microsoft.Jet.OLEDB.4.0", ddBdeStd},
        {"SQL Server Native Client 11.0", ddMSSQL},
        {"Microsoft.SQLSERVER.CE.OLEDB.4.0", ddMSSQLCE},
        {"Microsoft Excel Driver (*.xls)", ddExcel},
        {"Microsoft Access Text Driver (*.txt, *.csv)", ddACCESS},
        {"Text", ddTXT},
        {"TextFiles", ddBdeStd},
        {"PostgreSQL Unicode", ddPGSQL},
        {"SQLite3", ddSQLite},
        {"Firebird/InterBase(r) driver", ddIB},
        {"Microsoft dBase Driver (*.dbf)", ddDBASE},
        {"Microsoft Visual FoxPro Driver", ddVFoxPro},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(DriverNameToDBDrv(QLatin1String(C.Name)), C.Drv) << C.Name;

    EXPECT_EQ(GetConnectionStringDriver(QStringLiteral("Driver={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=C:\\a.mdb")),
              QStringLiteral("Microsoft Access Driver (*.mdb, *.accdb)"));
    // There is no Driver item here, so the DriverId number gives the name.
    EXPECT_EQ(GetConnectionStringDriver(QStringLiteral("Provider=MSDASQL;DriverId=790;DBQ=x.xls")), QStringLiteral("Microsoft Excel Driver (*.xls)"));
    EXPECT_EQ(GetConnectionStringDriver(QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb")), QStringLiteral("Microsoft Access"));
    // The .xlsx extension doesn't make this an Excel string: without an Excel item the ACE
    // provider answers as Access. The next check adds "Excel 12.0", and that item decides.
    EXPECT_EQ(GetConnectionStringDriver(QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=x.xlsx")), QStringLiteral("Microsoft Access"));
    EXPECT_EQ(GetConnectionStringDriver(QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Excel 12.0;DATABASE=x.xlsx")),
              DBDrvDisplayName(ddExcel));
    // A whole connection string and a bare driver name are both accepted. Firebird alone gives
    // ddFB, unlike the combined name in the table above.
    EXPECT_EQ(ADOTextDBDrv(QStringLiteral("Driver={PostgreSQL Unicode};Server=h")), ddPGSQL);
    EXPECT_EQ(ADOTextDBDrv(QStringLiteral("Firebird")), ddFB);
}
