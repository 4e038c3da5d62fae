// query_res in received HTML templates and mapping files: statements that write, attach,
// change settings or run a second statement are refused with a clear message and leave the
// source database byte for byte as it was; queries, common table expressions among them, give
// their value on SQLite and PostgreSQL. The session runs such statements read-only where the
// driver allows, so that a writing function behind a SELECT fails too.
#include "../db/kmDBTestHelpers.h"
#include "KMTblUtils.h"
#include "kmDBDataSet.h"
#include "kmExportUtils.h"
#include "kmExport_HTML.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

namespace {

using kmdbtest::Backend;

QByteArray FileHash(const QString& File)
{
    QFile F(File);
    if (!F.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return QCryptographicHash::hash(F.readAll(), QCryptographicHash::Sha256);
}

QString ReadText(const QString& File)
{
    QFile F(File);
    return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QStringLiteral("<missing>");
}

// A text as a string literal of the expression language.
QString Literal(const QString& S) { return u'\'' + QString(S).replace(u'\'', QLatin1String("''")) + u'\''; }

const QString Refused = QStringLiteral("only a query that reads rows can be run");

// Statements that change something, each on the kinds it is valid SQL for.
QStringList WritingStatements(Backend B, const QString& AttachFile)
{
    QStringList L = {QStringLiteral("delete from src where id > 1"), QStringLiteral("drop table src"),
                     QStringLiteral("insert into src (id, name) values (99, 'x') returning id"),
                     QStringLiteral("update src set name = 'changed'"), QStringLiteral("select 1; delete from src"),
                     QStringLiteral("select count(*) from src; drop table src")};
    if (B == Backend::SQLite)
        L << QStringLiteral("attach database '%1' as x").arg(AttachFile) << QStringLiteral("pragma user_version = 7")
          << QStringLiteral("pragma journal_mode = wal")
          << QStringLiteral("with x as (select 1) delete from src where id in (select * from x)")
          << QStringLiteral("with x as (select 2) replace into src (id, name) select 1, 'y' from x");
    else
        L << QStringLiteral("with x as (delete from src returning id) select count(*) from x")
          << QStringLiteral("with x as (select 1) insert into src (id) select 100 from x returning id");
    return L;
}

class QueryRes : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        FTarget = std::make_unique<kmdbtest::Target>(GetParam());
        KM_REQUIRE(FTarget->configured(), std::string(kmdbtest::BackendName(GetParam())) + " not configured");
        FConnection = FTarget->connect();
        FConnection->Open();
        if (GetParam() == Backend::PostgreSQL) {
            FSchema = kmtest::UniqueName(QStringLiteral("kmqr")).toLower();
            FConnection->ExecSQL(QStringLiteral("CREATE SCHEMA %1").arg(FSchema));
            FConnection->ExecSQL(QStringLiteral("SET search_path TO %1").arg(FSchema));
        }
        FConnection->ExecSQL(QStringLiteral("CREATE TABLE src (id INTEGER PRIMARY KEY, name VARCHAR(20))"));
        FConnection->ExecSQL(QStringLiteral("INSERT INTO src VALUES (1, 'a'), (2, 'b'), (3, 'c')"));
        if (GetParam() == Backend::PostgreSQL)
            FConnection->ExecSQL(QStringLiteral("CREATE FUNCTION wipe() RETURNS bigint LANGUAGE sql AS "
                                                "'WITH d AS (DELETE FROM src RETURNING 1) SELECT count(*) FROM d'"));
    }

    void TearDown() override
    {
        FQuery.reset();
        if (FConnection && !FSchema.isEmpty())
            FConnection->ExecSQL(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(FSchema));
        FConnection.reset();
    }

    TKMQuery* Source()
    {
        FQuery = std::make_unique<TKMQuery>();
        FQuery->SetConnection(FConnection.get());
        FQuery->SetSQL(QStringLiteral("SELECT id, name FROM src ORDER BY id"));
        FQuery->Open();
        return FQuery.get();
    }

    // What the source holds, as the server's own client reads it (and on SQLite the file's bytes).
    QString State() const
    {
        if (GetParam() == Backend::SQLite) {
            FConnection->Close();
            const QString S = QString::fromLatin1(FileHash(FTarget->sqliteFile()).toHex())
                + kmtest::SqliteCli(FTarget->sqliteFile(), QStringLiteral("SELECT group_concat(id || name) FROM src"));
            FConnection->Open();
            return S;
        }
        return FTarget->cli(QStringLiteral("SELECT string_agg(id || name, ',' ORDER BY id) FROM %1.src").arg(FSchema));
    }

    // A file of the scratch folder holding Text; its path.
    QString Written(const QString& Name, const QString& Text)
    {
        const QString File = FDir.filePath(Name);
        QFile F(File);
        EXPECT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        F.write(Text.toUtf8());
        return File;
    }

    // Exports the source through an HTML template that calls query_res with SQL; gives the output.
    QString ThroughTemplate(const QString& SQL)
    {
        const QString Tpl = Written(QStringLiteral("t.html"),
                                    QStringLiteral("<p>[<!--kst_expr(query_res(1, %1))-->]</p>\n").arg(Literal(SQL)));
        TKMExport2HTML E;
        E.SetTemplate(Tpl);
        E.SetSrcDataset(Source());
        E.CheckMappings();
        // A new file each time: the export does not write over an existing one.
        const QString Out = FDir.filePath(QStringLiteral("out.html"));
        QFile::remove(Out);
        E.ExportToFile(Out);
        const QString Text = ReadText(Out);
        FQuery.reset();
        return E.ExportResult().Fail ? E.ExportResult().ErrorMessage : Text;
    }

    // Exports the source with a mapping file in line form whose second line calls query_res.
    QString ThroughMappingFile(const QString& SQL)
    {
        const QString File = Written(QStringLiteral("m.txt"),
                                     QStringLiteral("id=id\r\nkst_expr(query_res(1, %1))=x\r\n").arg(Literal(SQL)));
        TFieldMappings M;
        M.LoadFromFile(File);
        TKMExport2HTML E;
        E.SetSrcDataset(Source());
        QString Result;
        try {
            // Handing the mappings over already works their expressions out.
            E.SetMappings(&M);
            E.CheckMappings();
            const QString Out = FDir.filePath(QStringLiteral("mapped.html"));
            QFile::remove(Out);
            E.ExportToFile(Out);
            Result = E.ExportResult().Fail ? E.ExportResult().ErrorMessage : ReadText(Out);
        } catch (const std::exception& X) {
            Result = QString::fromUtf8(X.what());
        }
        FQuery.reset();
        return Result;
    }

    std::unique_ptr<kmdbtest::Target> FTarget;
    std::unique_ptr<TKMConnection> FConnection;
    std::unique_ptr<TKMQuery> FQuery;
    QString FSchema;
    QTemporaryDir FDir;
};

TEST_P(QueryRes, WritingStatementsAreRefusedAndChangeNothing)
{
    const QString Before = State();
    const QString Attach = FDir.filePath(QStringLiteral("attached.db"));
    for (const QString& SQL : WritingStatements(GetParam(), Attach)) {
        SCOPED_TRACE(SQL.toStdString());
        const QString Html = ThroughTemplate(SQL);
        EXPECT_TRUE(Html.contains(Refused)) << Html.toStdString();
        const QString Mapped = ThroughMappingFile(SQL);
        EXPECT_TRUE(Mapped.contains(Refused)) << Mapped.toStdString();
        EXPECT_EQ(State().toStdString(), Before.toStdString());
        EXPECT_FALSE(QFile::exists(Attach));
    }
}

TEST_P(QueryRes, QueriesAndCommonTableExpressionsGiveTheirValue)
{
    const QString Before = State();
    const struct {
        const char* SQL;
        const char* Value;
    } Cases[] = {
        {"select count(*) * 111 from src", "333"},
        {"WITH x AS (SELECT count(*) AS n FROM src) SELECT n * 7 FROM x", "21"},
        {"with recursive n(i) as (select 1 union all select i + 1 from n where i < 4) select sum(i) from n", "10"},
        {"select replace(name, 'b', 'B') from src where id = 2", "B"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.SQL);
        const QString Html = ThroughTemplate(QString::fromUtf8(C.SQL));
        EXPECT_TRUE(Html.contains(QStringLiteral("[%1]").arg(QString::fromUtf8(C.Value)))) << Html.toStdString();
        const QString Mapped = ThroughMappingFile(QString::fromUtf8(C.SQL));
        EXPECT_TRUE(Mapped.contains(QStringLiteral(">%1<").arg(QString::fromUtf8(C.Value)))) << Mapped.toStdString();
    }
    EXPECT_EQ(State().toStdString(), Before.toStdString());
}

// The second guard: the session cannot write while such a statement runs (a function that
// deletes behind a SELECT on PostgreSQL, any writing statement given to the runner directly),
// inside a running transaction too; afterwards the session writes as before.
TEST_P(QueryRes, SessionReadsOnlyWhileTheStatementRuns)
{
    const QString Before = State();
    for (const bool InTransaction : {false, true}) {
        SCOPED_TRACE(InTransaction ? "in a transaction" : "outside a transaction");
        if (InTransaction)
            FConnection->StartTransaction();
        EXPECT_THROW(FConnection->RunReadOnly([&] { FConnection->ExecSQL(QStringLiteral("DELETE FROM src")); }),
                     std::exception);
        if (GetParam() == Backend::PostgreSQL) {
            TKMQuery* Src = Source();
            QString Err;
            EXPECT_THROW(RunReadOnlyQuery(Src, QStringLiteral("select wipe()"), {}, [](TKMQuery&) {}, Err),
                         std::exception);
            FQuery.reset();
        }
        if (InTransaction)
            FConnection->Commit();
        EXPECT_EQ(State().toStdString(), Before.toStdString());
    }
    FConnection->ExecSQL(QStringLiteral("UPDATE src SET name = 'w' WHERE id = 3"));
    EXPECT_NE(State().toStdString(), Before.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Sources, QueryRes, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         kmdbtest::ParamName);

} // namespace
