// Text conversions and per-kind rules of the database vocabulary.
#include "kmTypes.h"

#include <QMetaEnum>
#include <gtest/gtest.h>

TEST(DBDrvText, KeyTextsRoundTripForEveryMember)
{
    const QMetaEnum me = QMetaEnum::fromType<TDBDrv>();
    ASSERT_EQ(me.keyCount(), 44);
    for (int i = 0; i < DBDrvCount; ++i) {
        const TDBDrv d = TDBDrv(i);
        // Ordinals are stored, so the member order must be exactly the declared one.
        EXPECT_EQ(me.value(i), i);
        TDBDrv expected = d;
        if (d == ddASCII)
            expected = ddTXT;  // shares "TEXT"
        else if (d == ddDBASESimple)
            expected = ddDBASE;  // shares "DBASE"
        EXPECT_EQ(StrToDBDrv(DBDrvToStr(d)), expected) << me.key(i);
        EXPECT_EQ(DBDrvToStr(d).isEmpty(), d == ddUnknown) << me.key(i);
    }
    EXPECT_STREQ(me.key(ddPGSQL), "ddPGSQL");
    EXPECT_STREQ(me.key(ddCustom), "ddCustom");
}

TEST(DBDrvText, AliasesBlanksHyphensAndCase)
{
    const struct {
        const char* text;
        TDBDrv drv;
    } cases[] = {
        {"  sql server ", ddMSSQL}, {"SQL-Server", ddMSSQL}, {"sqlserver", ddMSSQL}, {"MSSQL", ddMSSQL},
        {"Visual FoxPro", ddVFoxPro}, {"Postgre SQL", ddPGSQL}, {"postgres", ddPGSQL}, {"pg", ddPGSQL},
        {"", ddUnknown}, {"   ", ddUnknown}, {"nonsense", ddUnknown}, {"TEXT", ddTXT}, {"txt", ddTXT},
        {"DBASE", ddDBASE}, {"dbf", ddDBASE}, {"Microsoft Access", ddACCESS}, {"msacc", ddACCESS},
        {"JET", ddACCESS}, {"intrbase", ddIB}, {"fb", ddFB}, {"ora", ddORA}, {"Adaptive Server Anywhere", ddSQLAnywhere},
        {"Advantage Database Server", ddAdvantageDB}, {"ads", ddAdvantageDB}, {"xls", ddExcel},
        {"BDE Local SQL", ddSQL}, {"insert", ddSQL}, {"standard", ddBdeStd}, {"infx", ddINFORMIX},
        {"ABSOLUTE DB", ddAbsDB}, {"htm", ddHTML}, {"db", ddPDOX},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToDBDrv(QString::fromUtf8(c.text)), c.drv) << c.text;
}

TEST(DBDrvText, DisplayNamesAndExtensions)
{
    EXPECT_EQ(DBDrvDisplayName(ddMSSQL), QStringLiteral("SQL Server"));
    EXPECT_EQ(DBDrvDisplayName(ddSQL), QString());
    EXPECT_EQ(DBDrvDisplayName(ddAdvantageDB), QStringLiteral("Advantage Database Server"));
    const struct {
        const char* ext;
        TDBDrv drv;
    } cases[] = {
        {".csv", ddTXT}, {".CSV", ddTXT}, {"csv", ddUnknown}, {".dbf", ddDBASE}, {".FDB", ddFB},
        {".gdb", ddIB}, {".accdb", ddACCESS}, {".xlsm", ddExcel}, {".xlsx", ddExcelXlsx},
        {".sdf", ddMSSQLCE}, {".dbc", ddVFoxPro}, {".json", ddJSON}, {".html", ddHTML}, {"", ddUnknown},
        {".sqlite", ddUnknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileExtToDBDrv(QString::fromUtf8(c.ext)), c.drv) << c.ext;
}

TEST(DbKindText, TagsAndStoredTexts)
{
    const struct {
        const char* name;
        TDbKind before;
        const char* nameAfter;
        TDbKind after;
    } cases[] = {
        {"<dsn>MyData", dntUnknown, "MyData", dntAlias},
        {"<FOLDER>", dntFile, "", dntFolder},
        {"/home/u/data.fdb", dntConString, "/home/u/data.fdb", dntConString},
        {"<ConnectionString>Provider=X", dntUnknown, "Provider=X", dntConString},
        {"<constring>a=b", dntUnknown, "a=b", dntConString},
        {"<ODBCDSN>x", dntUnknown, "x", dntAlias},
        {"<file>c.db", dntUnknown, "c.db", dntFile},
    };
    for (const auto& c : cases) {
        QString name = QString::fromUtf8(c.name);
        TDbKind kind = c.before;
        ExtractDbKindTag(name, kind);
        EXPECT_EQ(name, QString::fromUtf8(c.nameAfter)) << c.name;
        EXPECT_EQ(kind, c.after) << c.name;
    }
    for (TDbKind k : {dntFile, dntFolder, dntAlias, dntConString})
        EXPECT_EQ(StrToDbKind(DbKindToStr(k).toLower()), k);
    EXPECT_EQ(StrToDbKind(QStringLiteral("x")), dntUnknown);
    EXPECT_EQ(DbKindToStr(dntUnknown), QString());
}

TEST(DbEngineText, ConversionsDoNotTrim)
{
    EXPECT_EQ(StrToDbEngine(QStringLiteral("interbase")), dbtIB);
    EXPECT_EQ(StrToDbEngine(QStringLiteral(" ADO")), dbtUnknown);
    EXPECT_EQ(StrToDbEngine(QStringLiteral("firedac")), dbtFireDAC);
    for (TDbEngine e : {dbtADO, dbtFireDAC, dbtIB, dbtBDE, dbtFileSystem})
        EXPECT_EQ(StrToDbEngine(DbEngineToStr(e)), e);
    EXPECT_EQ(DbEngineToStr(dbtUnknown), QString());
}

TEST(ConnectionParameterText, NamesRoundTrip)
{
    int named = 0;
    for (int i = 0; i < ConnectionParameterCount; ++i) {
        const auto p = TConnectionParameter(i);
        const QString s = ConnectionParameterToStr(p);
        if (s.isEmpty())
            continue;
        ++named;
        EXPECT_EQ(StrToConnectionParameter(s), p);
        EXPECT_EQ(StrToConnectionParameter(s.toUpper()), p);
    }
    EXPECT_EQ(named, 34);
    EXPECT_EQ(ConnectionParameterToStr(cprNameAlt), QString());
    EXPECT_EQ(StrToConnectionParameter(QStringLiteral("user_name")), cprUserName);
    EXPECT_EQ(StrToConnectionParameter(QString()), cprUnknown);
}

TEST(DBDrvRules, PredicatesQuotingCaseAndNameLength)
{
    EXPECT_TRUE(IsSQLBasedDBDrv(ddIB));
    EXPECT_TRUE(IsSQLBasedDBDrv(ddAdvantageDB));
    EXPECT_FALSE(IsSQLBasedDBDrv(ddACCESS));
    EXPECT_TRUE(DBDrvNeedsLogin(ddPGSQL));
    EXPECT_FALSE(DBDrvNeedsLogin(ddSQLite));
    EXPECT_FALSE(DBDrvNeedsLogin(ddACCESS));
    EXPECT_TRUE(DBDrvNeedsLogin(ddJSON));
    EXPECT_TRUE(DBDrvSupportsCommit(ddVFoxPro));
    EXPECT_FALSE(DBDrvSupportsCommit(ddFoxPro));
    EXPECT_TRUE(IsFileFormatDBDrv(ddCustom) && IsDatabaseDBDrv(ddCustom));

    EXPECT_EQ(DBDrvQuoteStyle(ddMYSQL, true), qsBackQuotes);
    EXPECT_EQ(DBDrvQuoteStyle(ddMYSQL, false), qsBackQuotes);
    EXPECT_EQ(DBDrvQuoteStyle(ddACCESS, false), qsBackQuotes);
    EXPECT_EQ(DBDrvQuoteStyle(ddACCESS, true), qsDoubleQuotes);
    EXPECT_EQ(DBDrvQuoteStyle(ddHTML), qsBrackets);
    EXPECT_EQ(DBDrvQuoteStyle(ddPGSQL), qsDoubleQuotes);

    EXPECT_EQ(DBDrvIdentifierCase(ddPGSQL), icLower);
    EXPECT_EQ(DBDrvIdentifierCase(ddSQLite), icUnchanged);
    EXPECT_EQ(DBDrvIdentifierCase(ddFB), icUpper);

    const QStringList level7{QStringLiteral("DBFLevel=7")};
    const QStringList level4{QStringLiteral("DBFLevel=4")};
    EXPECT_EQ(MaxFieldNameLength(ddDBASE), 10);
    EXPECT_EQ(MaxFieldNameLength(ddDBASE, &level7), 30);
    EXPECT_EQ(MaxFieldNameLength(ddDBASE, &level4), 10);
    EXPECT_EQ(MaxFieldNameLength(ddFoxPro, &level7), 10);
    EXPECT_EQ(MaxFieldNameLength(ddPGSQL), 63);
    EXPECT_EQ(MaxFieldNameLength(ddMSSQL), 128);
    EXPECT_EQ(MaxFieldNameLength(ddFB), 31);
}
