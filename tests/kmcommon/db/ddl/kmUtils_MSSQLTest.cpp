// SQL Server names, catalog reading and scripts on recorded catalog rows (no server here), and
// the FreeTDS driver's answer when no server listens.
#include "kmCatalogPlayback.h"

#include "KMTblUtils.h"
#include "kmDBTypes.h"
#include "kmSqlConnection.h"
#include "kmTestSupport.h"
#include "kmUtils_MSSQL.h"

#include <gtest/gtest.h>

using namespace kmtest;

namespace {

QString S(const char* T) { return QString::fromUtf8(T); }

// First part of the query on the old system tables, cut right after the apostrophe that opens the
// table name. The tests append the escaped name, the schema condition if there is one, and the
// ORDER BY. The text has to equal what the reader sends, double spaces included, so a change to
// the query there needs the same change here.
const QString Sys2000Head = S(
    "SELECT c.colorder as FIELD_POSITION, cast(c.name as varchar(128)) AS FIELD_NAME, cast(t.name as varchar(128)) AS "
    "TYPE_NAME, c.length as FIELD_LENGTH, c.xprec as FIELD_PRECISION, c.xscale as FIELD_SCALE, cast(p.value as "
    "varchar(4000)) AS FIELD_DESCR, cast(co.text as varchar(4000)) as DEFAULT_SOURCE, (select cast(text as "
    "varchar(4000))  from syscomments  where id = c.id    and c.iscomputed = 1    and number = c.colid) as "
    "COMPUTED_SOURCE, cast(c.collation as varchar(128)) as COLLATION_NAME, c.isnullable as IS_NULLABLE, null as "
    "IDENTITY_SOURCE FROM syscolumns c INNER JOIN systypes t ON c.xtype = t.xtype LEFT JOIN sysobjects o ON c.id = "
    "o.id LEFT OUTER JOIN sysproperties p ON (p.smallid = c.colid AND p.id = c.id) LEFT OUTER JOIN syscomments co "
    "ON c.cdefault = co.id, sysusers u WHERE t.name <> 'sysname'   AND u.uid = o.uid   AND o.name = '");
// First part of the query that turns a table and schema name into an object id; the id is then put
// into the column query below.
const QString IdHead = S("SELECT o.object_id FROM sys.objects o WITH (NOWAIT) JOIN sys.schemas s WITH (NOWAIT) ON "
                         "o.schema_id = s.schema_id WHERE o.name = '");
// Column query on the newer catalog views. It ends at the object id, which is appended as a bare
// number. CHAR_LENGTH is filled from c.precision, while the byte length arrives as FIELD_LENGTH.
const QString Sys2005Head = S(
    "SELECT c.column_id as FIELD_POSITION, cast(c.name as varchar(128)) AS FIELD_NAME, cast(tp.name as varchar(128)) "
    "AS TYPE_NAME, c.precision as CHAR_LENGTH, c.max_length as FIELD_LENGTH, c.precision as FIELD_PRECISION, c.scale "
    "as FIELD_SCALE, cast(p.value as varchar(4000)) AS FIELD_DESCR, cast(dc.definition as varchar(4000)) as "
    "DEFAULT_SOURCE, cast(cc.definition as varchar(4000)) as COMPUTED_SOURCE, cast(c.collation_name as varchar(128)) "
    "as COLLATION_NAME, cast(c.is_nullable as varchar(1)) as IS_NULLABLE, CASE WHEN ic.is_identity = 1 THEN "
    "'IDENTITY(' + CAST(ISNULL(ic.seed_value, '0') AS CHAR(1)) + ',' + CAST(ISNULL(ic.increment_value, '1') AS "
    "CHAR(1)) + ')' ELSE '' END as IDENTITY_SOURCE FROM sys.all_columns c WITH (NOWAIT) INNER JOIN sys.types tp WITH "
    "(NOWAIT) ON c.user_type_id = tp.user_type_id LEFT JOIN sys.computed_columns cc WITH (NOWAIT) ON c.[object_id] = "
    "cc.[object_id] AND c.column_id = cc.column_id LEFT JOIN sys.default_constraints dc WITH (NOWAIT) ON "
    "c.default_object_id != 0 AND c.[object_id] = dc.parent_object_id AND c.column_id = dc.parent_column_id LEFT JOIN "
    "sys.identity_columns ic WITH (NOWAIT) ON c.is_identity = 1 AND c.[object_id] = ic.[object_id] AND c.column_id = "
    "ic.column_id LEFT OUTER JOIN sys.extended_properties p ON (p.major_id = c.object_id AND p.minor_id = "
    "c.column_id) WHERE c.object_id = ");

// Result columns of the catalog view query, in the order of its select list. Col() builds its
// values by position, so the select list, this list and Col() have to change together.
const QList<TRecordedColumn> ColumnViewColumns = {
    {S("FIELD_POSITION"), odbcInteger}, {S("FIELD_NAME"), odbcVarChar},   {S("TYPE_NAME"), odbcVarChar},
    {S("CHAR_LENGTH"), odbcInteger},    {S("FIELD_LENGTH"), odbcInteger}, {S("FIELD_PRECISION"), odbcInteger},
    {S("FIELD_SCALE"), odbcInteger},    {S("FIELD_DESCR"), odbcVarChar},  {S("DEFAULT_SOURCE"), odbcVarChar},
    {S("COMPUTED_SOURCE"), odbcVarChar}, {S("COLLATION_NAME"), odbcVarChar}, {S("IS_NULLABLE"), odbcVarChar},
    {S("IDENTITY_SOURCE"), odbcVarChar}};

// Builds one result row for ColumnViewColumns. Precision goes in twice, as CHAR_LENGTH and as
// FIELD_PRECISION, just as the query selects it, and the description is NULL in every row.
QVariantList Col(int Pos, const char* Name, const char* Type, int Length, int Precision, int Scale, const char* Default,
                 const char* Computed, const char* Collation, const char* Nullable, const char* Identity)
{
    // A null pointer becomes a NULL value, which differs from an empty string: a column without a
    // default has NULL there, while one without identity has "".
    const auto V = [](const char* T) { return T ? QVariant(S(T)) : QVariant(); };
    return {Pos, S(Name), S(Type), Precision, Length, Precision, Scale, QVariant(), V(Default), V(Computed),
            V(Collation), S(Nullable), S(Identity)};
}

// A table of a SQL Server 2019 as its catalog views describe it: the SQL Server 2000 catalog
// is gone, so the reader takes the second way.
void RecordOrders(TCatalogPlayback& P, const QString& Table, const QString& Schema, int Id)
{
    // Takes its argument by value, so the doubling of apostrophes works on a copy and the caller's
    // name stays as it was.
    const auto L = [](QString T) { return T.replace(u'\'', QLatin1String("''")); };
    P.Fail(Sys2000Head + L(Table) + S("' and u.name = '") + L(Schema) + S("' ORDER BY 1"),
           S("[Microsoft][ODBC Driver 18 for SQL Server][SQL Server]Invalid object name 'sysproperties'."));
    // The id answered here must be the one in the next query, which is why both come from the same
    // parameter.
    P.Rows(IdHead + L(Table) + S("' and s.name = '") + L(Schema) + S("' "), {{S("object_id"), odbcInteger}}, {{Id}});
    // The rows are picked for their conversions. FIELD_LENGTH is in bytes, so nvarchar 100 becomes
    // NVARCHAR(50) while varchar 20 stays VARCHAR(20); -1 stands for MAX; datetime2 takes its 7
    // from the scale. Total carries an expression, which replaces its type. The last two names
    // need brackets, one for its characters and one because it is a reserved word.
    P.Rows(Sys2005Head + QString::number(Id) + S(" ORDER BY 1"), ColumnViewColumns,
           {Col(1, "ID", "int", 4, 10, 0, nullptr, nullptr, nullptr, "0", "IDENTITY(1,1)"),
            Col(2, "Name", "nvarchar", 100, 0, 0, "(N'x''y')", nullptr, "Latin1_General_CI_AS", "1", ""),
            Col(3, "Price", "decimal", 9, 10, 2, "((0))", nullptr, nullptr, "0", ""),
            Col(4, "Amount", "numeric", 9, 10, 2, nullptr, nullptr, nullptr, "1", ""),
            Col(5, "Note", "nvarchar", -1, 0, 0, nullptr, nullptr, "Latin1_General_CI_AS", "1", ""),
            Col(6, "Stamp", "datetime2", 8, 27, 7, nullptr, nullptr, nullptr, "1", ""),
            Col(7, "Total", "decimal", 17, 21, 2, nullptr, "([Price]*(2))", nullptr, "1", ""),
            Col(8, "Größe]x", "varchar", 20, 0, 0, nullptr, nullptr, nullptr, "1", ""),
            Col(9, "order", "varbinary", -1, 0, 0, nullptr, nullptr, nullptr, "1", "")});
}

// The column lines expected for the table of RecordOrders, shared by the tests below. Lines end in
// CR LF and the last one has no comma. NOT NULL stands before IDENTITY but after DEFAULT, and the
// closing bracket inside a name is doubled.
const char* OrdersColumns = "  ID INT NOT NULL IDENTITY(1,1),\r\n"
                            "  Name NVARCHAR(50) COLLATE Latin1_General_CI_AS DEFAULT (N'x''y'),\r\n"
                            "  Price DECIMAL(10, 2) DEFAULT ((0)) NOT NULL,\r\n"
                            "  Amount NUMERIC,\r\n"
                            "  Note NVARCHAR(MAX) COLLATE Latin1_General_CI_AS,\r\n"
                            "  Stamp DATETIME2(7),\r\n"
                            "  Total as ([Price]*(2)),\r\n"
                            "  [Größe]]x] VARCHAR(20),\r\n"
                            "  [order] VARBINARY(MAX)\r\n";

} // namespace

TEST(MSSQLNames, QuotingAndSplitting)
{
    // Upper-case letters, a leading digit, a space, a non-ASCII letter and a reserved word call
    // for quotes. A leading #, a dotted name, a name already in brackets and an empty one do not.
    const std::pair<const char*, bool> Needs[] = {{"orders", false}, {"Orders", true}, {"2020sales", true},
                                                  {"order", true},   {"#temp", false}, {"my.table", false},
                                                  {"[x y]", false},  {"a b", true},    {"größe", true}, {"", false}};
    for (const auto& [Name, Expected] : Needs)
        EXPECT_EQ(MSSQLNeedsQuotes(S(Name)), Expected) << Name;
    // With false, the name is taken apart at its dots and each part is quoted only if it needs it:
    // Sales is folded to sales, Order Details gets brackets. A dot inside brackets does not
    // separate, so [dbo].[My.Table] comes back unchanged.
    const std::pair<const char*, const char*> Quote[] = {
        {"Sales.Order Details", "sales.[Order Details]"},
        {"dbo.a]b", "dbo.[a]]b]"},
        {"mydb.dbo.orders", "mydb.dbo.orders"},
        {"[dbo].[My.Table]", "[dbo].[My.Table]"},
        {"x'y", "[x'y]"},
    };
    for (const auto& [Name, Expected] : Quote)
        EXPECT_EQ(MSSQLQuoteName(S(Name), false), S(Expected)) << Name;
    // With true, the whole text is one name, so the dot ends up inside the brackets.
    EXPECT_EQ(MSSQLQuoteName(S("Sales.Order Details"), true), S("[Sales.Order Details]"));

    // One name to split, whether quotes are to be removed, and the three parts expected. A part
    // that the name does not give is an empty string.
    struct TSplit {
        const char* Name;
        bool Unquote;
        const char* Object;
        const char* Schema;
        const char* Database;
    };
    // Unquoted schema and database names are folded to lower case, while the object keeps its
    // spelling. Without Unquote, a single bracketed name still loses its brackets but a qualified
    // one keeps them on both parts. With it, doubled brackets are reduced, so [a]]b] becomes a]b,
    // and double quotes are accepted like brackets.
    const TSplit Splits[] = {
        {"[My Table]", false, "My Table", "", ""},
        {"mydb.dbo.orders", false, "orders", "dbo", "mydb"},
        {"Shop.DBO.Orders", false, "Orders", "dbo", "shop"},
        {"[Sales].[Order.Lines]", true, "Order.Lines", "Sales", ""},
        {"[Sales].[Order.Lines]", false, "[Order.Lines]", "[Sales]", ""},
        {"[a]]b].[c]]d]", true, "c]d", "a]b", ""},
        {"\"Q\".t", true, "t", "Q", ""},
    };
    for (const TSplit& C : Splits) {
        QString O, Sc, D;
        // No query is given, so a missing schema stays empty. With one, the current schema is
        // asked from the server, as for the view v1 further down.
        MSSQLSplitObjectName(S(C.Name), nullptr, C.Unquote, O, Sc, D);
        EXPECT_EQ(O, S(C.Object)) << C.Name;
        EXPECT_EQ(Sc, S(C.Schema)) << C.Name;
        EXPECT_EQ(D, S(C.Database)) << C.Name;
    }
}

TEST(MSSQLCatalog, ColumnsOfASqlServer2019Table)
{
    TCatalogPlayback P(ddMSSQL);
    RecordOrders(P, S("orders"), S("dbo"), 581577110);
    TkmColDefs Defs;
    QString Quoted;
    GetTableFieldDefs(S("dbo.orders"), ddMSSQL, &P.Query, &Defs, S(";"), nullptr, nullptr, Quoted);
    // A query whose text differs from the recorded ones is listed here, so an empty list shows
    // that the reader sent exactly the expected SQL.
    EXPECT_TRUE(P.Unanswered.isEmpty()) << P.Unanswered.join(u'\n').toStdString();
    // The same table named with brackets and double quotes. The recorded queries hold the bare
    // names, so they only match if the quotes are taken off before the names go into the literals.
    EXPECT_EQ(MSSQLGetFieldDefs(&P.Query, S("[orders]"), S("\"dbo\""), nullptr), S(OrdersColumns));

    // Stops the test on a wrong count, because the loop below uses the index of the column for
    // Expected, which has nine rows.
    ASSERT_EQ(Defs.Count(), 9);
    struct TDef {
        const char* Name;
        const char* SQLType;
        TFieldType Type;
        int Size, Scale;
        bool Required;
    };
    // Expected definitions for the same nine rows. An int with identity counts as ftAutoInc,
    // nvarchar of 100 bytes has size 50, and MAX leaves the size at -1. Required follows a
    // nullable flag of "0". The computed column has no type of its own.
    const TDef Expected[] = {
        {"ID", "int", ftAutoInc, -1, -1, true},       {"Name", "nvarchar", ftWideString, 50, -1, false},
        {"Price", "decimal", ftBCD, 10, 2, true},      {"Amount", "numeric", ftBCD, -1, -1, false},
        {"Note", "nvarchar", ftWideString, -1, -1, false}, {"Stamp", "datetime2", ftTimeStamp, 7, -1, false},
        {"Total", "", ftUnknown, -1, -1, false},        {"Größe]x", "varchar", ftString, 20, -1, false},
        {"order", "varbinary", ftVarBytes, -1, -1, false},
    };
    for (int I = 0; I < Defs.Count(); ++I) {
        const TkmColDef* D = Defs.Items(I);
        SCOPED_TRACE(D->Name().toStdString());
        EXPECT_EQ(D->Name(), S(Expected[I].Name));
        EXPECT_EQ(D->SQLType(), S(Expected[I].SQLType));
        EXPECT_EQ(D->Size(), Expected[I].Size);
        EXPECT_EQ(D->Scale(), Expected[I].Scale);
        EXPECT_EQ(D->Required(), Expected[I].Required);
        // Only the difference between identity and other columns is compared; the remaining Type
        // values of the table do not affect the result.
        EXPECT_EQ(D->DataType() == ftAutoInc, Expected[I].Type == ftAutoInc);
    }
    EXPECT_EQ(Defs.Items(1)->DefaultValue(), S("(N'x''y')"));
    // Index 6 is Total. Computed() holds the bare expression, and SQLTypeFull() puts the "as" of
    // the column line in front.
    EXPECT_EQ(Defs.Items(6)->Computed(), S("([Price]*(2))"));
    EXPECT_EQ(Defs.Items(6)->SQLTypeFull(), S("as ([Price]*(2))"));

    // Any other failure of the old catalog gives no columns and no second try.
    TCatalogPlayback Q(ddMSSQL);
    // Without a schema the query has no condition on u.name, so the name is followed directly by
    // the ORDER BY.
    Q.Fail(Sys2000Head + S("t' ORDER BY 1"), S("Login timeout expired"));
    EXPECT_EQ(MSSQLGetFieldDefs(&Q.Query, S("t"), {}, nullptr), QString());
    // A single log entry shows that the object id was not looked up. Only the missing system table
    // of the old catalog leads to the newer views, not a failure such as a timeout.
    EXPECT_EQ(Q.Log.size(), 1);
}

TEST(MSSQLScripts, TableViewAndProcedure)
{
    TCatalogPlayback P(ddMSSQL);
    RecordOrders(P, S("orders"), S("dbo"), 77);
    // No row means that orders is not a view, so the script is built from its columns.
    P.Rows(S("select 1 from INFORMATION_SCHEMA.VIEWS where TABLE_NAME = 'orders' and TABLE_SCHEMA = 'dbo'"),
           {{S("x"), odbcInteger}}, {});
    TDDLOptions Options;
    // Set for both scripts below; it takes effect only in the second, where source and target
    // differ.
    Options.CopyData = true;
    QStringList Attributes;
    QString Quoted;
    // The entry writes the table under its own name: no copy.
    const QString Table = GetTableFieldDefs(S("dbo.orders"), ddMSSQL, &P.Query, nullptr, S(";"), &Options, &Attributes, Quoted);
    EXPECT_EQ(Table, S("-- Create table\r\nCREATE TABLE dbo.orders (\r\n") + S(OrdersColumns) + S(");\r\n"));
    EXPECT_TRUE(P.Unanswered.isEmpty()) << P.Unanswered.join(u'\n').toStdString();

    // Under another name the rows follow; identity values are let in and the computed column
    // is left out of the copy.
    QString Copy;
    MSSQLBuildObjectDDL(Copy, S("TABLE"), S("Archive.Orders 2024"), S("dbo.orders"), S(";"), &P.Query, &Options, nullptr, {});
    // The columns of the table without Total, because SQL Server accepts no values for a computed
    // column. The list appears twice, as the target of the INSERT and in the SELECT, so that the
    // values line up by position.
    const QString Cols = S("ID, Name, Price, Amount, Note, Stamp, [Größe]]x], [order]");
    // The new name follows the rules of MSSQLQuoteName: Archive is folded to archive and Orders
    // 2024 gets brackets. SQL Server refuses explicit identity values unless IDENTITY_INSERT is
    // ON, and allows that for one table per session at a time, so it is switched off again after
    // the copy.
    EXPECT_EQ(Copy, S("-- Create table\r\nCREATE TABLE archive.[Orders 2024] (\r\n") + S(OrdersColumns) +
                        S(");\r\n-- Copy table data\r\nSET IDENTITY_INSERT archive.[Orders 2024] ON;\r\n"
                          "INSERT INTO archive.[Orders 2024] (") + Cols + S(")\r\nSELECT ") + Cols +
                        S(" FROM dbo.orders;\r\nSET IDENTITY_INSERT archive.[Orders 2024] OFF;\r\n"));
    EXPECT_EQ(ScriptShapeProblem(Copy, S(";"), true), QString());
    EXPECT_TRUE(P.Unanswered.isEmpty()) << P.Unanswered.join(u'\n').toStdString();

    // A view; a procedure whose information-schema text is hidden comes from sys.sql_modules;
    // one of schema sys goes there at once. Definitions are returned as stored.
    TCatalogPlayback V(ddMSSQL);
    // v1 is given without a schema, so the answer to this query supplies the dbo in the two that
    // follow.
    V.Texts(S("select schema_name()"), {S("dbo")});
    // One row means that the name is a view, so its stored text is fetched although the object is
    // asked for as a TABLE.
    V.Rows(S("select 1 from INFORMATION_SCHEMA.VIEWS where TABLE_NAME = 'v1' and TABLE_SCHEMA = 'dbo'"),
           {{S("x"), odbcInteger}}, {{1}});
    V.Texts(S("SELECT   cast(view_definition as varchar(4000)) As Object_Text FROM INFORMATION_SCHEMA.VIEWS WHERE "
              "TABLE_NAME = 'v1' AND TABLE_SCHEMA = 'dbo'"),
            {S("create view v1 as select 1 as a")}, S("Object_Text"));
    EXPECT_EQ(MSSQLGetObjectDDL(S("TABLE"), S("v1"), S(";"), &V.Query, nullptr, nullptr, {}), S("create view v1 as select 1 as a"));
    const QString Routines = S(" from information_schema.ROUTINES where ROUTINE_NAME = 'p1' AND ROUTINE_SCHEMA = 'dbo'");
    // An empty result, not an error, is what the information schema gives here, and it has to lead
    // on to sys.sql_modules.
    V.Texts(S("select distinct routine_definition AS Object_Text") + Routines, {}, S("Object_Text"));
    const QString Modules = S("SELECT   cast(m.definition as varchar(4000)) As Object_Text FROM sys.sql_modules AS m INNER "
                              "JOIN sys.procedures AS p ON m.object_id = p.object_id ");
    V.Texts(Modules + S("LEFT JOIN sys.schemas u ON p.schema_id = u.schema_id where p.NAME = 'p1' AND u.NAME = 'dbo'"),
            {S("create procedure p1 as select 1")}, S("Object_Text"));
    EXPECT_EQ(MSSQLGetObjectDDL(S("PROCEDURE"), S("dbo.p1"), S(";"), &V.Query, nullptr, nullptr, {}),
              S("create procedure p1 as select 1"));
    // If sys.schemas is missing, the same lookup is repeated with sysusers as the source of the
    // schema name.
    V.Fail(Modules + S("LEFT JOIN sys.schemas u ON p.schema_id = u.schema_id where p.NAME = 'sp_x' AND u.NAME = 'sys'"),
           S("Invalid object name 'sys.schemas'."));
    V.Texts(Modules + S("LEFT JOIN sysusers u ON p.uid = u.uid where p.NAME = 'sp_x' AND u.NAME = 'sys'"),
            {S("create procedure sys.sp_x as return")}, S("Object_Text"));
    // The search for p1 has left an information_schema.ROUTINES query in the log. Without clearing
    // it, the check below would find that one.
    V.Log.clear();
    EXPECT_EQ(MSSQLGetObjectDDL(S("PROCEDURE"), S("sys.sp_x"), S(";"), &V.Query, nullptr, nullptr, {}),
              S("create procedure sys.sp_x as return"));
    EXPECT_FALSE(V.Log.join(u'\n').contains(QLatin1String("information_schema.ROUTINES")));
    EXPECT_TRUE(V.Unanswered.isEmpty()) << V.Unanswered.join(u'\n').toStdString();
    // FUNCTION yields no script here. The line stands after the check for unanswered queries, so
    // it has no influence on that check.
    EXPECT_EQ(MSSQLGetObjectDDL(S("FUNCTION"), S("dbo.f"), S(";"), &V.Query, nullptr, nullptr, {}), QString());
}

TEST(MSSQLScripts, NamesWithApostrophesBracketsAndQuotes)
{
    // Every catalog literal doubles the apostrophe; the script brackets the names, "]" doubled.
    const char* Names[] = {"O'Brien", "a]b", "x\"y", "Ünïcode", "'lead", "trail'", "]", "mix'\"]ü"};
    // Each name gets a playback of its own, so an answer recorded for one name cannot serve
    // another.
    for (const char* Raw : Names) {
        const QString Name = S(Raw);
        SCOPED_TRACE(Raw);
        TCatalogPlayback P(ddMSSQL);
        // The schema has an apostrophe too, so the escaping is tested on both parts of the name.
        RecordOrders(P, Name, S("sales'x"), 5);
        QString L = Name;
        L.replace(u'\'', QLatin1String("''"));
        P.Rows(S("select 1 from INFORMATION_SCHEMA.VIEWS where TABLE_NAME = '") + L + S("' and TABLE_SCHEMA = 'sales''x'"),
               {{S("x"), odbcInteger}}, {});
        TDDLOptions Options;
        QStringList Attributes;
        QString Quoted;
        // The input is bracketed as a user would write it, and the reader has to undo this before
        // building literals: a]b arrives as [a]]b] but is searched as 'a]b', while O'Brien is
        // searched as 'O''Brien'.
        const QString Full = MSSQLBracket(S("sales'x")) + u'.' + MSSQLBracket(Name);
        const QString Script = GetTableFieldDefs(Full, ddMSSQL, &P.Query, nullptr, S(";"), &Options, &Attributes, Quoted);
        EXPECT_TRUE(P.Unanswered.isEmpty()) << P.Unanswered.join(u'\n').toStdString();
        EXPECT_EQ(Script, S("-- Create table\r\nCREATE TABLE [sales'x].") + MSSQLBracket(Name) + S(" (\r\n") +
                              S(OrdersColumns) + S(");\r\n"));
        // An empty string means that no problem was found in the form of the script.
        EXPECT_EQ(ScriptShapeProblem(Script, S(";"), true), QString());
    }
}

TEST(MSSQLCatalog, ObjectListsNameSchemasOnNewServers)
{
    TCatalogPlayback P(ddMSSQL);
    // This probe decides between the two catalogs: if it succeeds, user objects are listed from
    // INFORMATION_SCHEMA.
    P.Rows(S("SELECT 1 FROM INFORMATION_SCHEMA.TABLES"), {{S("x"), odbcInteger}}, {{1}});
    // The newer list query up to its ORDER BY; the cases append the sort columns.
    const QString Info = S("SELECT\r\n  CAST(t.TABLE_SCHEMA AS varchar(128)) AS OWNER_NAME,\r\n  CAST(t.TABLE_NAME AS "
                           "varchar(128)) AS TABLE_NAME,\r\n  0 as STATUS,\r\n  t.TABLE_TYPE\r\nFROM "
                           "INFORMATION_SCHEMA.TABLES t\r\nWHERE TABLE_TYPE IN ('BASE TABLE', 'VIEW')\r\nORDER BY ");
    // The older list query up to its WHERE, since the object types and the order both vary between
    // the cases.
    const QString Old = S("SELECT\r\n  CAST(u.name AS varchar(128)) AS OWNER_NAME,\r\n  CAST(o.name AS varchar(128)) AS "
                          "TABLE_NAME,\r\n  0 as STATUS,\r\n  o.type AS TABLE_TYPE\r\nFROM sysobjects o LEFT JOIN sysusers "
                          "u ON o.uid = u.uid\r\n");
    // Whether system tables are wanted, the sort key, and the complete SQL expected for them.
    struct TCase {
        bool System;
        const char* Sort;
        QString Expected;
    };
    const TCase Cases[] = {
        {false, "NAME", Info + S("TABLE_SCHEMA, TABLE_NAME\r\n")},
        {false, "TYPE", Info + S("TABLE_TYPE, TABLE_SCHEMA, TABLE_NAME\r\n")},
        // System tables are listed by the old catalog only.
        {true, "NAME", Old + S("WHERE o.type IN ('U', 'S', 'V', 'u', 's', 'v')\r\nORDER BY u.name, o.name\r\n")},
        {true, "TYPE", Old + S("WHERE o.type IN ('U', 'S', 'V', 'u', 's', 'v')\r\nORDER BY o.type, u.name, o.name\r\n")},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(GetObjectListSQL(ddMSSQL, C.System, false, S(C.Sort), &P.Query), C.Expected) << C.Sort;
    // A server without INFORMATION_SCHEMA keeps the old catalog.
    {
        TCatalogPlayback Old2000(ddMSSQL);
        Old2000.Fail(S("SELECT 1 FROM INFORMATION_SCHEMA.TABLES"), S("Invalid object name 'INFORMATION_SCHEMA.TABLES'."));
        // Without system tables the type list has no S, in either case of the letter.
        EXPECT_EQ(GetObjectListSQL(ddMSSQL, false, false, S("NAME"), &Old2000.Query),
                  Old + S("WHERE o.type IN ('U', 'V', 'u', 'v')\r\nORDER BY u.name, o.name\r\n"));
    }

    // The list: the user's own schema unqualified, the others as schema and name.
    P.Rows(Info + S("TABLE_SCHEMA, TABLE_NAME\r\n"),
           {{S("OWNER_NAME"), odbcVarChar}, {S("TABLE_NAME"), odbcVarChar}, {S("STATUS"), odbcInteger}, {S("TABLE_TYPE"), odbcVarChar}},
           {{S("dbo"), S("orders"), 0, S("BASE TABLE")}, {S("sales"), S("v_sum"), 0, S("VIEW")}});
    TDBObjectList List;
    // Written in another case than the owner dbo of the rows, so orders loses its schema only if
    // the two are compared without regard to case.
    QString User = S("DBO");
    // The list is read through the connection itself and not through P.Query, so the connection is
    // opened first.
    P.Connection.Open();
    // Stops the test on a wrong count, because the first two entries are read by index below.
    ASSERT_EQ(GetDBObjectList(List, false, true, false, false, true, S("NAME"), dbtFireDAC, false, ddMSSQL, {}, User,
                              &P.Connection),
              2)
        << P.Log.join(S("\n")).toStdString();
    EXPECT_EQ(List[0].Name, S("orders"));
    // In ObjectType a base table is 0 and a view is 2.
    EXPECT_EQ(List[0].Attrs->ObjectType, 0);
    EXPECT_EQ(List[1].Name, S("sales.v_sum"));
    EXPECT_EQ(List[1].Attrs->ObjectType, 2);
    EXPECT_EQ(List[1].Attrs->ObjectOwner, S("sales"));
}

TEST(MSSQLConnect, FreeTdsWithoutServerNamesTheServer)
{
    // The test needs the installed driver but no server: it checks the message that comes back
    // when the connection is refused.
    const bool HaveFreeTds = !FindInstalledOdbcDriver({S("FreeTDS")}).isEmpty();
    KM_REQUIRE(HaveFreeTds, "the FreeTDS ODBC driver (tdsodbc) registered with unixODBC");
    if (!HaveFreeTds)
        return;
    TKMConnection C;
    C.SetDBDrv(ddMSSQL);
    C.SetServer(S("127.0.0.1"));
    C.SetPort(1);  // nothing listens there
    C.SetDatabase(S("orders"));
    C.SetUserName(S("sa"));
    C.SetPassword(S("secret-pw"));
    // Limits the wait to five seconds in case the attempt is not refused at once.
    C.SetOptions(S("SQL_ATTR_LOGIN_TIMEOUT=5"));
    try {
        C.Open();
        // FAIL() records the failure and returns from the test; the handler below is reached only
        // through an exception thrown by Open().
        FAIL() << "connected without a server";
    } catch (const EDatabaseError& E) {
        EXPECT_TRUE(E.Message().contains(S("127.0.0.1"))) << E.Message().toStdString();
        EXPECT_TRUE(E.Message().contains(S("SQL Server"))) << E.Message().toStdString();
        // The message may end up in a log or a dialog, so the password must not be part of it.
        EXPECT_FALSE(E.Message().contains(S("secret-pw"))) << E.Message().toStdString();
    }
    // A failed Open() must leave the connection object closed.
    EXPECT_FALSE(C.Connected());
}
