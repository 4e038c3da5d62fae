// The database layer's own words in a failure come from the language pack in use; the driver's
// text that follows them is left as the driver gives it.
#include "kmDBConnect.h"
#include "kmDBConnection.h"
#include "kmDBDataSet.h"
#include "kmFDUtils.h"
#include "kmLang.h"
#include "kmRtlFormat.h"
#include "kmSqlConnection.h"

#include "kmLangPacks.h"
#include "kmTestSupport.h"

#include <QStringList>
#include <functional>

using kmtest::RaisedBy;

// Each case pairs a lambda that provokes one failure and returns its text with a lambda that
// builds the expected text from GetLangStr. The expected side is a lambda too, so that its words
// are looked up when it is called, under the pack in use then, and not once while the table is
// built.
TEST(DBMessages, FailuresAreWordedInThePackInUse)
{
    // The folder is what must be missing: SQLite creates an absent file when it opens one for
    // writing, but not an absent folder. The lambdas below capture this string by reference.
    const QString Missing = QStringLiteral("/no/such/km-folder/data.sqlite");
    // The checks at the end pick cases by position, counted from 0, so a case inserted or moved
    // here shifts the numbers used there.
    const kmtest::TWordedCase Cases[] = {
        {"a SQLite file in a folder that does not exist",
         [&] {
             TKMConnection C;
             C.SetDbEngine(dbtFireDAC);
             C.SetDBDrv(ddSQLite);
             C.SetDatabase(Missing);
             return RaisedBy([&] { C.Open(); });
         },
         [&] {
             const QString Target = Format(GetLangStr(60857), {DBDrvDisplayName(ddSQLite), Missing});
             // Stops at the colon, where the driver's own text begins.
             return Format(GetLangStr(60861), {Target}) + QStringLiteral(": ");
         }},
        {"a data set with no connection",
         [] {
             TKMQuery Q;
             // Valid SQL, so the absent connection is the only thing to complain of.
             Q.SetSQL(QStringLiteral("SELECT 1"));
             return RaisedBy([&] { Q.Open(); });
         },
         [] { return GetLangStr(60894); }},
        {"an empty statement",
         [] {
             TKMQuery Q;
             Q.SetSQL(QStringLiteral("  "));
             // No connection is set either, yet the blank statement is the failure expected.
             return RaisedBy([&] { Q.ExecSQL(); });
         },
         [] { return GetLangStr(60905); }},
        {"a commit without a transaction",
         [] {
             TKMConnection C;
             C.SetDbEngine(dbtFireDAC);
             C.SetDBDrv(ddSQLite);
             C.SetDatabase(QStringLiteral(":memory:"));
             // The open has to succeed, so that the text returned comes from Commit.
             C.Open();
             return RaisedBy([&] { C.Commit(); });
         },
         [] { return GetLangStr(60867); }},
        {"a folder of files that does not exist",
         [] {
             TConnectionAttrs A;
             A.Initialize(dbtFileSystem, ddUnknown, dntFolder);
             A.SetParamValue(cprDatabase, QStringLiteral("/no/such/km-folder"));
             QObject* DBObj = nullptr;
             QString User, Password, DBName, Error;
             int Index = -1;
             // ConnectDB reports this failure through its result and Error, so RaisedBy is not
             // used.
             EXPECT_FALSE(ConnectDB(nullptr, DBObj, false, {}, {}, {}, nullptr, nullptr, &A, nullptr, true, true, false,
                                    User, Password, Index, DBName, Error));
             return Error;
         },
         [] { return GetLangStr(60886); }},
        {"a new SQLite database in a folder that does not exist",
         [&] { return RaisedBy([&] { CreateSQLiteDatabase(Missing, QString()); }); },
         // The driver's reason comes last.
         [&] { return Format(GetLangStr(60937), {Missing, QString()}); }},
        {"a field the data set does not have",
         [] {
             TKMConnection C;
             C.SetDbEngine(dbtFireDAC);
             C.SetDBDrv(ddSQLite);
             C.SetDatabase(QStringLiteral(":memory:"));
             C.Open();
             // Declared after C and so destroyed before it, while the connection it points to
             // still exists.
             TKMQuery Q;
             Q.SetConnection(&C);
             Q.SetSQL(QStringLiteral("SELECT 1 AS A"));
             Q.Open();
             return RaisedBy([&] { Q.FieldByName(QStringLiteral("B")); });
         },
         [] { return Format(GetLangStr(61031), {QStringLiteral("B")}); }},
    };
    const QStringList English = kmtest::ExpectWordedInEachPack(Cases, {0, 2, 4});
    // In English the words are those the program has always used.
    EXPECT_TRUE(English.value(0).startsWith(QStringLiteral("Cannot connect to SQLite database \"") + Missing + u'"'))
        << English.value(0).toStdString();
    // value() gives an empty string for an absent index, so a short list fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(English.value(1), QStringLiteral("Cannot open the data set: it has no connection"));
    EXPECT_EQ(English.value(4), QStringLiteral("Folder does not exist."));
    EXPECT_EQ(English.value(6), QStringLiteral("Field 'B' not found"));
}
