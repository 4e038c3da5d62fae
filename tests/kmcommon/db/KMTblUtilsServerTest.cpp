// Table utilities on the running servers and SQLite: date literals, CREATE TABLE for every
// field type as the catalog sees it, object lists, and the query routines.
#include "KMTblUtils.h"
#include "kmDBTestHelpers.h"
#include "kmRtlDateTime.h"
#include "kmUtils_DDL.h"

#include <gtest/gtest.h>

using kmdbtest::Backend;

namespace {

class TblUtilsOnServer : public ::testing::TestWithParam<Backend> {};
// The query routines whose parameter handling is checked on SQLite and PostgreSQL only.
class TblUtilsOnSqliteAndPg : public ::testing::TestWithParam<Backend> {};

// The catalog's type name of each column of a table.
QString CatalogTypes(const kmdbtest::Target& T, const QString& Table)
{
    switch (T.backend()) {
    case Backend::PostgreSQL:
        return T.cli(QStringLiteral("select column_name || '=' || data_type from information_schema.columns where "
                                    "table_name = '%1' order by ordinal_position").arg(Table));
    case Backend::MariaDB:
        return T.cli(QStringLiteral("select concat(column_name, '=', data_type) from information_schema.columns where "
                                    "table_name = '%1' and table_schema = database() order by ordinal_position").arg(Table));
    case Backend::Firebird:
        return T.cli(QStringLiteral("select trim(rf.rdb$field_name) || '=' || f.rdb$field_type || '/' || "
                                    "coalesce(f.rdb$field_scale, 0) from rdb$relation_fields rf join rdb$fields f on "
                                    "f.rdb$field_name = rf.rdb$field_source where rf.rdb$relation_name = '%1' "
                                    "order by rf.rdb$field_position").arg(Table.toUpper()));
    default:
        return T.cli(QStringLiteral("select name || '=' || type from pragma_table_info('%1')").arg(Table));
    }
}

} // namespace

TEST_P(TblUtilsOnServer, DateLiteralSelectsTheMoment)
{
    KM_TARGET(T, GetParam());
    auto C = T.connect();
    TKMQuery Q;
    Q.SetConnection(C.get());
    const QString Lit = DateTimeToSQLLiteral(ftDateTime, EncodeDateTime(2024, 1, 31, 13, 5, 0, 0), T.drv());
    QString Expr = Lit;
    if (T.backend() == Backend::PostgreSQL)
        Expr = QStringLiteral("cast(%1 as timestamp)").arg(Lit);
    else if (T.backend() == Backend::Firebird)
        Expr = QStringLiteral("cast(%1 as timestamp)").arg(Lit);
    else if (T.backend() == Backend::MariaDB)
        Expr = QStringLiteral("cast(%1 as datetime)").arg(Lit);
    Q.SetSQL(QStringLiteral("select %1 as v from %2").arg(Expr, T.backend() == Backend::Firebird
                                                                    ? QStringLiteral("rdb$database")
                                                                    : QStringLiteral("(select 1 as x) t")));
    Q.Open();
    const QString V = Q.FieldByName(QStringLiteral("v")).AsString();
    const QDateTime D = Q.FieldByName(QStringLiteral("v")).AsQDateTime();
    EXPECT_TRUE(D == QDateTime(QDate(2024, 1, 31), QTime(13, 5)) || V == u"2024-01-31 13:05:00")
        << Lit.toStdString() << " -> " << V.toStdString();
}

TEST_P(TblUtilsOnServer, CreateTableForEveryFieldTypeAndObjectList)
{
    KM_TARGET(T, GetParam());
    // Firebird keeps an unquoted name in upper case; a lower-case name would be quoted.
    QString Table = kmtest::UniqueName(QStringLiteral("ct")).toLower();
    if (T.backend() == Backend::Firebird)
        Table = Table.toUpper();
    const QString View = Table + QStringLiteral("_v");
    TkmColDefs Cols;
    for (int I = ftString; I <= ftSingle; ++I) {
        const auto F = TFieldType(I);
        const int Size = F == ftBCD || F == ftFMTBcd ? 12 : (F == ftFloat || F == ftExtended || F == ftSingle) ? 0 : 20;
        Cols.AddItem(QStringLiteral("c%1").arg(I), {}, {}, {}, F, Size, F == ftBCD || F == ftFMTBcd ? 2 : 0, false, false);
    }
    const QString SQL = GetCreateTableSQL(nullptr, &Cols, Table, true, dbtFireDAC, T.drv());
    T.exec(QStringList{SQL, QStringLiteral("create view %1 as select c1 from %2").arg(View, Table)});
    const QString Types = CatalogTypes(T, Table);
    // Currency keeps its cents, 64-bit integers and GUIDs keep their values.
    const struct {
        Backend B;
        const char* Expect;
    } Expected[] = {
        {Backend::PostgreSQL, "c25=bigint"}, {Backend::PostgreSQL, "c35=uuid"},   {Backend::PostgreSQL, "c37=numeric"},
        {Backend::PostgreSQL, "c1=character varying"},
        {Backend::MariaDB, "c25=bigint"},    {Backend::MariaDB, "c7=decimal"},    {Backend::MariaDB, "c16=mediumtext"},
        {Backend::Firebird, "C25=16/0"},     {Backend::Firebird, "C7=16/-4"},     {Backend::Firebird, "C35=14/0"},
        {Backend::SQLite, "c25=BIGINT"},     {Backend::SQLite, "c5=BOOLEAN"},     {Backend::SQLite, "c35=CHAR(38)"},
    };
    for (const auto& E : Expected)
        if (E.B == T.backend()) {
            EXPECT_TRUE(Types.contains(QString::fromLatin1(E.Expect))) << E.Expect << " in\n" << Types.toStdString();
        }

    auto C = T.connect();
    QString User;
    TDBObjectList List;
    const int N = GetDBObjectList(List, false, true, false, false, false, QStringLiteral("NAME"), dbtFireDAC, false,
                                  T.drv(), {}, User, C.get());
    EXPECT_EQ(N, int(List.size()));
    int Views = 0, Tables = 0, System = 0;
    for (const auto& E : List) {
        const QString Bare = E.Name.section(u'.', -1).toLower();
        if (Bare == Table.toLower())
            ++Tables;
        if (Bare == View.toLower()) {
            ++Views;
            if (E.Attrs && T.backend() != Backend::SQLite) {
                EXPECT_EQ(E.Attrs->ObjectType & 2, 2);
            }
        }
        if (E.Attrs && (E.Attrs->ObjectType & 1))
            ++System;
    }
    EXPECT_EQ(Tables, 1);
    EXPECT_EQ(Views, 1);
    EXPECT_EQ(System, 0);
    TDBObjectList WithSystem;
    GetDBObjectList(WithSystem, true, true, false, false, false, QStringLiteral("NAME"), dbtFireDAC, false, T.drv(), {},
                    User, C.get());
    EXPECT_GT(WithSystem.size(), List.size());

    // The column definitions read back from the table.
    TkmColDefs Read;
    TKMQuery Q;
    Q.SetConnection(C.get());
    QString Quoted;
    GetTableFieldDefs(Table, T.drv(), &Q, &Read, QStringLiteral(";"), nullptr, nullptr, Quoted);
    EXPECT_EQ(Read.Count(), Cols.Count());
    C->Close();
    T.exec(QStringList{QStringLiteral("drop view %1").arg(View), QStringLiteral("drop table %1").arg(Table)});
}

TEST_P(TblUtilsOnSqliteAndPg, QueryRoutinesSetTypeAndPrepare)
{
    KM_TARGET(T, GetParam());
    auto C = T.connect();
    TKMQuery Q;
    Q.SetConnection(C.get());
    Q.SetDbEngine(dbtFireDAC);
    SetQuerySQL(QStringLiteral("select cast(:a as varchar(10)) as v"), &Q);
    SetQueryParamValue(&Q, QStringLiteral("a"), QStringLiteral("x'y"), ftUnknown);
    EXPECT_THROW(SetQueryParamValue(&Q, QStringLiteral("missing"), QStringLiteral("1"), ftUnknown), EDatabaseError);
    PrepareQuery(&Q);
    EXPECT_TRUE(Q.Prepared());
    for (const char* V : {"x'y", "2nd"}) {
        Q.Close();
        SetQueryParamValue(&Q, QStringLiteral("a"), QString::fromLatin1(V), ftUnknown);
        Q.Open();
        EXPECT_EQ(Q.FieldByName(QStringLiteral("v")).AsString(), QString::fromLatin1(V));
    }
    // Setting the text closes the query.
    SetQuerySQL(Q.SQL(), &Q);
    EXPECT_FALSE(Q.Active());
    UnprepareQuery(&Q);
    EXPECT_FALSE(Q.Prepared());

    // The ADO-like engine drops a value for a name it does not know and takes the caller's type.
    TKMQuery A;
    A.SetConnection(C.get());
    A.SetDbEngine(dbtADO);
    SetQuerySQL(QStringLiteral("select :n as v"), &A);
    EXPECT_NO_THROW(SetQueryParamValue(&A, QStringLiteral("missing"), QStringLiteral("1"), ftUnknown));
    SetQueryParamValue(&A, QStringLiteral("n"), QStringLiteral("abc"), ftWideString);
    EXPECT_EQ(A.ParamByName(QStringLiteral("n")).DataType(), ftWideString);
    A.Open();
    EXPECT_EQ(A.FieldByName(QStringLiteral("v")).AsString(), QStringLiteral("abc"));
}

TEST_P(TblUtilsOnSqliteAndPg, FillParamsFromReportAndCallback)
{
    KM_TARGET(T, GetParam());
    auto C = T.connect();
    TDataSet* DS = nullptr;
    const TkmSQLParams None;
    TKMQuery Q;
    Q.SetConnection(C.get());
    Q.SetDbEngine(dbtFireDAC);
    Q.SetSQL(QStringLiteral("select cast(:p as varchar(20)) as p, cast(:q as varchar(20)) as q"));
    TkmSQLParams Given(2);
    Given[0].Name = QStringLiteral("P");
    Given[0].Value = QStringLiteral("given");
    Given[1].Name = QStringLiteral("q");
    Given[1].Value = QStringLiteral("asked");
    Given[1].ValuePrompt = true;
    QStringList Asked;
    const auto Ask = [&Asked](QObject*, QObject*, TDbEngine, TkmSQLParam& P, bool&) {
        Asked << P.Name;
        P.Value = QStringLiteral("answer");
    };
    ASSERT_TRUE(FillDatasetParams(nullptr, dbtFireDAC, T.drv(), &Q, Given, Ask));
    EXPECT_EQ(Asked, QStringList{QStringLiteral("q")});
    Q.Open();
    EXPECT_EQ(Q.FieldByName(QStringLiteral("p")).AsString(), QStringLiteral("given"));
    EXPECT_EQ(Q.FieldByName(QStringLiteral("q")).AsString(), QStringLiteral("answer"));
    const auto Cancel = [](QObject*, QObject*, TDbEngine, TkmSQLParam&, bool& Cancelled) { Cancelled = true; };
    EXPECT_FALSE(FillDatasetParams(nullptr, dbtFireDAC, T.drv(), &Q, None, Cancel));

    // A bare name opens as a table, a SELECT as a query; a missing table raises with the
    // server's text.
    ASSERT_TRUE(SetupAndOpenDataset(DS, C.get(), dbtFireDAC, T.drv(), rdstUnknown, QStringLiteral("select 1 as one"),
                                    None, true, C.get()));
    EXPECT_NE(qobject_cast<TKMQuery*>(DS), nullptr);
    TDataSet* Tbl = nullptr;
    EXPECT_THROW(SetupAndOpenDataset(Tbl, C.get(), dbtFireDAC, T.drv(), rdstUnknown, QStringLiteral("no_such_table_x"),
                                     None, true, C.get()),
                 EDatabaseError);
    EXPECT_NE(qobject_cast<TKMTable*>(Tbl), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Backends, TblUtilsOnServer,
                         ::testing::Values(Backend::PostgreSQL, Backend::MariaDB, Backend::Firebird, Backend::SQLite),
                         kmdbtest::ParamName);
INSTANTIATE_TEST_SUITE_P(Backends, TblUtilsOnSqliteAndPg, ::testing::Values(Backend::PostgreSQL, Backend::SQLite),
                         kmdbtest::ParamName);
