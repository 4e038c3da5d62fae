// Table utilities without a server: kinds from driver texts, type name lists, the column
// definitions stream, quoting, SQL column types and date literals.
#include "KMStrUtils.h"
#include "KMTblUtils.h"
#include "kmRtlDateTime.h"
#include "kmSqlConnection.h"
#include "kmStreamErrors.h"
#include "kmUtils_FB.h"
#include "kmUtils_MSSQL.h"
#include "kmUtils_MySQL.h"
#include "kmUtils_Ora.h"
#include "kmUtils_PGSQL.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

QByteArray Short(const char* S)
{
    const QByteArray B(S);
    return char(B.size()) + B;
}

QByteArray SaveBytes(TkmColDefs& L)
{
    QBuffer B;
    B.open(QIODevice::WriteOnly);
    L.SaveToStream(B);
    return B.data();
}

} // namespace

TEST(KMTblUtils, KindsFromDriverTexts)
{
    EXPECT_EQ(FDDriverIDToDBDrv(QStringLiteral("PG")), ddPGSQL);
    EXPECT_EQ(FDDriverIDToDBDrv(QStringLiteral("pg")), ddUnknown);
    EXPECT_EQ(FDDriverIDToDBDrv(QStringLiteral("Infx")), ddINFORMIX);
    EXPECT_EQ(FDDriverIDToDBDrv(QStringLiteral("ADS")), ddAdvantageDB);
    EXPECT_EQ(BDEDriverNameToDBDrv(QStringLiteral("STANDARD|.db")), ddPDOX);
    EXPECT_EQ(BDEDriverNameToDBDrv(QStringLiteral("STANDARD|.DBF")), ddDBASE);
    EXPECT_EQ(BDEDriverNameToDBDrv(QStringLiteral("x|.csv")), ddASCII);
    EXPECT_EQ(BDEDriverNameToDBDrv(QStringLiteral("INTRBASE")), ddIB);
    EXPECT_EQ(BDEDriverNameToDBDrv(QStringLiteral("ORACLE|")), ddORA);
}

TEST(KMTblUtils, TypeNameLists)
{
    QStringList L;
    GetDataTypeNames(dbtBDE, ddPDOX, false, L);
    EXPECT_EQ(L.join(u','), QStringLiteral("AutoInc,BCD,Blob,Boolean,Bytes,Currency,Date,DateTime,Float,FmtMemo,"
                                            "Graphic,Integer,Memo,ParadoxOle,SmallInt,String,Time"));
    GetDataTypeNames(dbtADO, ddPDOX, false, L);
    EXPECT_EQ(L.join(u','), QStringLiteral("Date,Float,Integer,SmallInt,String"));
    GetDataTypeNames(dbtFireDAC, ddPGSQL, false, L);
    EXPECT_TRUE(L.contains(QStringLiteral("INTERVAL")) && L.contains(QStringLiteral("TIME")) &&
                L.contains(QStringLiteral("TIMESTAMPTZ")) && L.contains(QStringLiteral("DOUBLE PRECISION")));
    GetSQLTypeNameList(dbtFireDAC, ddLotus, L);
    EXPECT_EQ(L.last(), QStringLiteral("YESNO"));
}

TEST(KMTblUtils, ColDefsStreamBytesAndRoundTrip)
{
    TkmColDefs Empty;
    const QByteArray Header = QByteArray("TPF0") + Short("TkmColDefsWrapper") + '\0' + Short("ColDefs") + char(14);
    EXPECT_EQ(SaveBytes(Empty), Header + QByteArray(3, '\0'));

    TkmColDefs L;
    L.AddItem(QStringLiteral("ID"), {}, {}, {}, ftString, 0, 0, false, false);
    TkmColDef* C = L.AddItem(QStringLiteral("Größe"), QStringLiteral("NUMERIC"), QStringLiteral("0"), {}, ftBCD, 18, 4,
                             true, true, QStringLiteral("NUMERIC(18, 4)"), QStringLiteral("Maß in €"));
    const QByteArray Bytes = SaveBytes(L);
    // The first item: only the name and the always-written properties.
    const QByteArray Item1 = char(1) + Short("Name") + char(6) + Short("ID") + Short("DataType") + char(7) +
                             Short("ftString") + Short("Size") + char(2) + '\0' + Short("Scale") + char(2) + '\0' +
                             Short("Required") + char(8) + Short("PrimaryFlag") + char(8) + '\0';
    EXPECT_TRUE(Bytes.startsWith(Header + Item1));
    EXPECT_TRUE(Bytes.contains(Short("Comment") + char(20)));

    TkmColDefs R;
    R.SetDBDrv(ddFB);
    QBuffer B;
    B.setData(Bytes);
    B.open(QIODevice::ReadOnly);
    R.LoadFromStream(B);
    EXPECT_EQ(R.DBDrv(), ddFB);
    ASSERT_EQ(R.Count(), 2);
    EXPECT_EQ(R.Items(0)->SQLType(), QString());
    const TkmColDef* D = R.Items(1);
    EXPECT_EQ(D->Name(), C->Name());
    EXPECT_EQ(D->Comment(), C->Comment());
    EXPECT_EQ(D->SQLTypeFull(), C->SQLTypeFull());
    EXPECT_EQ(D->DataType(), ftBCD);
    EXPECT_EQ(D->Scale(), 4);
    EXPECT_TRUE(D->Required() && D->PrimaryFlag());
    EXPECT_EQ(SaveBytes(R), Bytes);

    // A damaged stream raises and leaves the list as it was.
    QByteArray Bad = Bytes;
    Bad[Bad.indexOf("Scale") + 4] = 'f';
    QBuffer BB;
    BB.setData(Bad);
    BB.open(QIODevice::ReadOnly);
    EXPECT_THROW(R.LoadFromStream(BB), EReadError);
    EXPECT_EQ(R.Count(), 2);

    EXPECT_EQ(R.ColDefByName(QStringLiteral("größe")), R.Items(1));
    R.AddItem(QStringLiteral("id"), {}, {}, {}, ftInteger, 0, 0, false, false);
    EXPECT_EQ(R.ColDefByName(QStringLiteral("Id")), R.Items(0));
}

TEST(KMTblUtils, ColDefFromFieldDef)
{
    TkmColDefs L;
    TkmColDef* C = L.AddItem(QStringLiteral("X"), QStringLiteral("T"), QStringLiteral("d"), QStringLiteral("c"), ftMemo,
                             1, 2, false, true, QStringLiteral("F"), QStringLiteral("k"));
    C->Assign(TFieldDef(QStringLiteral("N"), ftString, 30, 0, 5, true));
    EXPECT_EQ(C->Name(), QStringLiteral("N"));
    EXPECT_EQ(C->Size(), 30);
    EXPECT_EQ(C->Scale(), 0);
    EXPECT_TRUE(C->Required());
    EXPECT_FALSE(C->PrimaryFlag());
    EXPECT_TRUE(C->SQLType().isEmpty() && C->SQLTypeFull().isEmpty() && C->Comment().isEmpty() &&
                C->DefaultValue().isEmpty() && C->Computed().isEmpty());
}

TEST(KMTblUtils, ObjectStatusFromText)
{
    const struct {
        const char* Text;
        int Status;
    } Cases[] = {{"INVALID", 1}, {"BROKEN", 1},  {"invalid", 0},      {"DISABLED", 2},
                 {"LOCKED", 2},  {"INACTIVE", 2}, {"EXPIRED LOCKED", 2}, {"VALID", 0}};
    for (const auto& C : Cases)
        EXPECT_EQ(DBObjectStatusFromText(QString::fromLatin1(C.Text)), C.Status) << C.Text;
}

TEST(KMTblUtils, QuotingPerKind)
{
    const struct {
        const char* Name;
        TDBDrv Drv;
        TDbEngine DBE;
        const char* Expected;
    } Fields[] = {
        {"Order Date", ddACCESS, dbtADO, "`Order Date`"},
        {"Order Date", ddACCESS, dbtFireDAC, "\"Order Date\""},
        {"Plain_1", ddPGSQL, dbtFireDAC, "Plain_1"},
        {"Plain_1", ddMYSQL, dbtFireDAC, "Plain_1"},
        {"select", ddPGSQL, dbtFireDAC, "\"select\""},
        {"a\"b", ddFB, dbtFireDAC, "\"a\"\"b\""},
        {"a`b", ddMYSQL, dbtFireDAC, "`a``b`"},
    };
    for (const auto& C : Fields)
        EXPECT_EQ(QuoteFieldName(QString::fromUtf8(C.Name), {}, {}, C.Drv, C.DBE), QString::fromUtf8(C.Expected)) << C.Name;
    EXPECT_EQ(QuoteFieldName(QStringLiteral("Cust No"), QStringLiteral("customer"), QStringLiteral(".db"), ddPDOX, dbtBDE),
              QStringLiteral("customer.\"Cust No\""));
    EXPECT_EQ(QuoteFieldNames(QStringLiteral("a, \"b c\",order"), ddPGSQL, dbtFireDAC),
              QStringLiteral("a, \"b c\", \"order\""));

    const struct {
        const char* Type;
        const char* Name;
        TDBDrv Drv;
        TDbEngine DBE;
        const char* Expected;
    } Objects[] = {
        {"TABLE", "orders.dbf", ddDBASE, dbtADO, "orders"},
        {"TABLE", "my file.dbf", ddDBASE, dbtADO, "[my file]"},
        {"TABLE", "shop.orders", ddMYSQL, dbtFireDAC, "`shop`.`orders`"},
        {"TABLE", "`orders`", ddMYSQL, dbtFireDAC, "`orders`"},
        {"TABLE", "`x`; drop table y; `", ddMYSQL, dbtFireDAC, "```x``; drop table y; ```"},
        {"TABLE", "RDB$RELATIONS", ddFB, dbtFireDAC, "RDB$RELATIONS"},
        {"TABLE", "Orders", ddFB, dbtFireDAC, "\"Orders\""},
        {"TABLE", "ORDERS", ddFB, dbtFireDAC, "ORDERS"},
        {"TABLE", "x\"; drop table y; --", ddSQLite, dbtFireDAC, "\"x\"\"; drop table y; --\""},
        {"TABLE", "public.Orders", ddPGSQL, dbtFireDAC, "public.\"Orders\""},
        {"TABLE", "dbo.my table", ddMSSQL, dbtFireDAC, "dbo.[my table]"},
        {"TABLE", "  ", ddPGSQL, dbtFireDAC, "  "},
    };
    for (const auto& C : Objects)
        EXPECT_EQ(QuoteObjectName(QString::fromUtf8(C.Type), QString::fromUtf8(C.Name), C.Drv, C.DBE),
                  QString::fromUtf8(C.Expected))
            << C.Name;
}

// Names that try to leave their quotes, through every quoting helper of every kind: the
// result is one name (or, where the helper takes dotted names, parts that are each one quoted
// or plain name), and unquoting gives the name back (a name that already is one quoted
// identifier stands for the name inside).
TEST(KMTblUtils, HostileNamesStayOneNameInEveryHelper)
{
    const QString Names[] = {
        QStringLiteral("\""), QStringLiteral("`"), QStringLiteral("["), QStringLiteral("]"),
        QStringLiteral("\"\""), QStringLiteral("\"a\"\"b\""), QStringLiteral("\"public\".\""),
        QStringLiteral("``"), QStringLiteral("[]"), QStringLiteral("[a]]b"), QStringLiteral("`x`; drop table victim; `"),
        QStringLiteral("(x int); DROP TABLE victim; --"), QStringLiteral("a--b"), QStringLiteral("a/*b"),
        QStringLiteral("x\"; DROP TABLE victim; --"), QStringLiteral("a\nb\"); DROP TABLE victim; --"),
        QStringLiteral("a") + QChar(0) + QStringLiteral("b\"; drop table victim; --"), QString(200, u'n'),
        QString::fromUtf8("Grüße 名前 имя"), QString::fromUtf8("😀 emoji"), QStringLiteral("O'Brien"),
        QStringLiteral("\"x\\\"; drop table victim; --\""), QStringLiteral("\"a\\\"\"; drop table victim; -- \"")};
    struct Helper {
        const char* Name;
        std::function<QString(const QString&)> Quote;
        TQuoteStyle Style;
        bool Dotted;  // takes a dotted name apart
    };
    std::vector<Helper> Helpers = {
        {"QuoteIdentifier \"", [](const QString& N) { return QuoteIdentifier(N, qsDoubleQuotes); }, qsDoubleQuotes, false},
        {"QuoteIdentifier `", [](const QString& N) { return QuoteIdentifier(N, qsBackQuotes); }, qsBackQuotes, false},
        {"QuoteIdentifier []", [](const QString& N) { return QuoteIdentifier(N, qsBrackets); }, qsBrackets, false},
        {"PGQuoteName simple", [](const QString& N) { return PGQuoteName(N, true); }, qsDoubleQuotes, false},
        {"PGQuoteName", [](const QString& N) { return PGQuoteName(N, false); }, qsDoubleQuotes, true},
        {"PGQuoteUserName", [](const QString& N) { return PGQuoteUserName(N); }, qsDoubleQuotes, false},
        {"OraQuoteName whole", [](const QString& N) { return OraQuoteName(N, true); }, qsDoubleQuotes, false},
        {"OraQuoteName", [](const QString& N) { return OraQuoteName(N, false); }, qsDoubleQuotes, true},
        {"MSSQLQuoteName simple", [](const QString& N) { return MSSQLQuoteName(N, true); }, qsBrackets, false},
        {"MSSQLQuoteName", [](const QString& N) { return MSSQLQuoteName(N, false); }, qsBrackets, true},
        {"MySQLQuoteIdentifier", [](const QString& N) { return MySQLQuoteIdentifier(N); }, qsBackQuotes, false},
        {"FBQuoteIdentifier", [](const QString& N) { return FBQuoteIdentifier(N); }, qsDoubleQuotes, false},
    };
    for (TDBDrv Drv : {ddPGSQL, ddORA, ddMSSQL, ddMYSQL, ddFB, ddIB, ddSQLite, ddDB2, ddSYBASE, ddSQLAnywhere,
                       ddINFORMIX, ddTeradata, ddAdvantageDB}) {
        Helpers.push_back({"QuoteSQLName", [Drv](const QString& N) { return QuoteSQLName(N, Drv); },
                           DBDrvQuoteStyle(Drv, false), false});
        Helpers.push_back({"QuoteTableRef", [Drv](const QString& N) { return QuoteTableRef(N, Drv); },
                           DBDrvQuoteStyle(Drv, false), true});
        for (TDbEngine DBE : {dbtFireDAC, dbtADO}) {
            const TQuoteStyle Style = Drv == ddMSSQL ? qsBrackets : DBDrvQuoteStyle(Drv, DBE != dbtADO);
            Helpers.push_back({"QuoteObjectName",
                               [Drv, DBE](const QString& N) { return QuoteObjectName(QStringLiteral("TABLE"), N, Drv, DBE); },
                               Style, true});
            Helpers.push_back({"QuoteFieldName",
                               [Drv, DBE](const QString& N) { return QuoteFieldName(N, {}, {}, Drv, DBE); },
                               DBDrvQuoteStyle(Drv, DBE != dbtADO), false});
        }
    }
    // SQL Server reads double-quoted names as well as bracketed ones.
    const auto OneName = [](const QString& P, TQuoteStyle Style) {
        return IsQuotedIdentifier(P, Style) || (Style == qsBrackets && IsQuotedIdentifier(P, qsDoubleQuotes))
            || (!P.isEmpty() && !HasNonIdentifierChars(P));
    };
    const auto Unquoted = [](const QString& P, TQuoteStyle Style) {
        return Style == qsBrackets && IsQuotedIdentifier(P, qsDoubleQuotes) ? UnquoteIdentifier(P, qsDoubleQuotes)
                                                                            : UnquoteIdentifier(P, Style);
    };
    for (const Helper& H : Helpers) {
        for (const QString& N : Names) {
            const QString R = H.Quote(N);
            SCOPED_TRACE(std::string(H.Name) + ": " + N.toStdString() + " -> " + R.toStdString());
            if (!H.Dotted) {
                EXPECT_TRUE(OneName(R, H.Style));
                // The name itself, or the name inside when it already was one quoted identifier.
                const QString Back = Unquoted(R, H.Style);
                EXPECT_TRUE(Back == N || Back == Unquoted(N, H.Style) || Back == UnquoteIdentifier(N, qsDoubleQuotes));
                continue;
            }
            const TDBDrv SplitAs = H.Style == qsBackQuotes ? ddMYSQL : H.Style == qsBrackets ? ddHTML : ddPGSQL;
            for (const QString& P : SplitTableRef(R, SplitAs))
                EXPECT_TRUE(OneName(P.trimmed(), H.Style)) << P.toStdString();
        }
    }
}

TEST(KMTblUtils, SQLDataTypes)
{
    TkmColDefs L;
    const auto ColText = [&L](TFieldType T, int Size, int Scale, TDBDrv Drv, const char* Default = "", bool Req = false) {
        L.Clear();
        TkmColDef* D = L.AddItem(QStringLiteral("c"), {}, QString::fromUtf8(Default), {}, T, Size, Scale, Req, false);
        return GetSQLDataType(nullptr, D, dbtFireDAC, Drv, false);
    };
    const TFieldDef S0(QStringLiteral("s"), ftString, 0);
    EXPECT_EQ(GetSQLDataType(&S0, nullptr, dbtFireDAC, ddPGSQL, false), QStringLiteral("TEXT"));
    EXPECT_EQ(GetSQLDataType(&S0, nullptr, dbtFireDAC, ddMYSQL, false), QStringLiteral("VARCHAR(10)"));
    EXPECT_EQ(ColText(ftWideString, 5000, 0, ddMSSQL), QStringLiteral("NVARCHAR(max)"));
    EXPECT_EQ(ColText(ftString, 5000, 0, ddMSSQL), QStringLiteral("VARCHAR(5000)"));
    EXPECT_EQ(ColText(ftString, 20, 0, ddFB, "O'Brien", true), QStringLiteral("VARCHAR(20) DEFAULT 'O''Brien' NOT NULL"));
    EXPECT_EQ(ColText(ftInteger, 0, 0, ddFB, "0"), QStringLiteral("INTEGER DEFAULT 0"));
    // Values keep their range and digits on the target.
    EXPECT_EQ(ColText(ftCurrency, 0, 0, ddFB), QStringLiteral("NUMERIC(18, 4)"));
    EXPECT_EQ(ColText(ftLargeint, 0, 0, ddFB), QStringLiteral("BIGINT"));
    EXPECT_EQ(ColText(ftLargeint, 0, 0, ddIB), QStringLiteral("NUMERIC(18, 0)"));
    EXPECT_EQ(ColText(ftGuid, 0, 0, ddFB), QStringLiteral("CHAR(38)"));
    EXPECT_EQ(ColText(ftGuid, 0, 0, ddPGSQL), QStringLiteral("UUID"));
    EXPECT_EQ(ColText(ftWord, 0, 0, ddMSSQL), QStringLiteral("INTEGER"));
    const TFieldDef Dec(QStringLiteral("d"), ftFMTBcd, 2, 12, 2);
    EXPECT_EQ(GetSQLDataType(&Dec, nullptr, dbtFireDAC, ddPGSQL, false), QStringLiteral("NUMERIC(12, 2)"));

    // A full type text wins and gets nothing added.
    L.Clear();
    TkmColDef* Full = L.AddItem(QStringLiteral("c"), {}, {}, {}, ftInteger, 0, 0, true, false, QStringLiteral("int4"));
    EXPECT_EQ(GetSQLDataType(nullptr, Full, dbtFireDAC, ddPGSQL, false), QStringLiteral("int4"));

    // Written back: the text keeps the size, the definition the size the kind allows.
    L.Clear();
    TkmColDef* Back = L.AddItem(QStringLiteral("c"), {}, {}, {}, ftUnknown, 0, 0, false, false);
    const TFieldDef F60(QStringLiteral("f"), ftFloat, 60);
    EXPECT_EQ(GetSQLDataType(&F60, Back, dbtFireDAC, ddPGSQL, true), QStringLiteral("FLOAT(60)"));
    EXPECT_EQ(Back->Size(), 53);
    EXPECT_EQ(Back->SQLType(), QStringLiteral("FLOAT"));
    EXPECT_EQ(Back->SQLTypeFull(), QStringLiteral("FLOAT(60)"));
}

TEST(KMTblUtils, CreateTableStatement)
{
    TkmColDefs L;
    L.AddItem(QStringLiteral("id"), {}, {}, {}, ftInteger, 0, 0, true, true);
    L.AddItem(QStringLiteral("Name"), {}, {}, {}, ftString, 40, 0, false, false);
    EXPECT_EQ(GetCreateTableSQL(nullptr, &L, QStringLiteral("t"), true, dbtFireDAC, ddSQLite),
              QStringLiteral("create table t (\r\n  id INTEGER NOT NULL,\r\n  Name VARCHAR(40),\r\n  PRIMARY KEY (id)\r\n)"));
    TkmColDefs None;
    EXPECT_THROW(GetCreateTableSQL(nullptr, &None, QStringLiteral("t"), false, dbtFireDAC, ddPGSQL), EDatabaseError);
}

TEST(KMTblUtils, DateLiteralsPerKind)
{
    const double V = EncodeDateTime(2024, 1, 31, 13, 5, 0, 250);
    const double Midnight = EncodeDate(2024, 1, 31);
    const struct {
        TFieldType T;
        double Value;
        TDBDrv Drv;
        const char* Expected;
    } Cases[] = {
        {ftDateTime, V, ddACCESS, "#2024-01-31 13.05.00#"},
        {ftDateTime, V, ddMSSQL, "'20240131 13:05:00'"},
        // PostgreSQL keeps the fraction of a second.
        {ftDateTime, V, ddPGSQL, "to_timestamp('31/01/2024 13:05:00.250', 'dd/mm/yyyy hh24:mi:ss.ms')"},
        {ftDateTime, EncodeDateTime(2024, 1, 31, 13, 5, 0, 0), ddPGSQL,
         "to_timestamp('31/01/2024 13:05:00', 'dd/mm/yyyy hh24:mi:ss')"},
        {ftDate, Midnight, ddPGSQL, "to_date('31/01/2024', 'dd/mm/yyyy')"},
        {ftDateTime, V, ddORA, "to_date('31/01/2024 13:05:00', 'DD/MM/RRRR HH24:MI:SS')"},
        {ftDate, V, ddFB, "'2024-01-31'"},
        {ftTime, Midnight, ddFB, "''"},
        {ftTime, V, ddFB, "'13:05:00'"},
        {ftDateTime, V, ddFB, "'2024-01-31 13:05:00'"},
        {ftDate, V, ddBdeStd, "'01/31/2024'"},
        {ftDateTime, Midnight, ddBdeStd, "'01/31/2024 00:00:00'"},
        {ftDateTime, V, ddSQLite, "'2024-01-31 13:05:00'"},
        {ftDate, EncodeDate(999, 3, 4), ddMYSQL, "'999-03-04'"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(DateTimeToSQLLiteral(C.T, C.Value, C.Drv), QString::fromLatin1(C.Expected)) << C.Expected;
}

TEST(KMTblUtils, BlobPredicatesAndRowReturningStatements)
{
    for (int T = ftUnknown; T <= ftSingle; ++T) {
        const auto F = TFieldType(T);
        if (IsBinaryBlobFieldType(F)) {
            EXPECT_TRUE(IsBlobFieldType(F)) << T;
        }
    }
    EXPECT_TRUE(IsBlobFieldType(ftWideMemo));
    EXPECT_FALSE(IsBinaryBlobFieldType(ftMemo));
    EXPECT_FALSE(SQLReturnsRows(QStringLiteral("orders"), ddPGSQL));
    EXPECT_TRUE(SQLReturnsRows(QStringLiteral("select 1"), ddPGSQL));
    EXPECT_TRUE(SQLReturnsRows(QStringLiteral("delete from t returning id"), ddPGSQL));
    EXPECT_FALSE(SQLReturnsRows(QStringLiteral("delete from t"), ddPGSQL));
}
