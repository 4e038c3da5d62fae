// Export into PostgreSQL by COPY: an SQLite source with NULLs, 18-digit decimals, dates before
// 1900, time stamps with fractions, bytes and texts with tabs, line breaks, backslashes and
// emoji arrives exactly (an md5 over every row's text on the server equals the same over the
// source read by Python's sqlite3), and a row that breaks the primary key in the middle of a
// group of rows is handled as the error handling says, every other row written once.
#include "../db/kmDBTestHelpers.h"
#include "kmTestSupport.h"

#include "kmDBConnection.h"
#include "kmDBDataSet.h"
#include "kmExport_DB.h"

#include <QScopeGuard>
#include <QTextStream>
#include <gtest/gtest.h>

using kmdbtest::Backend;

namespace {

// Rows of the full run (KM_EXPORT_COPY_ROWS lowers it for a quick look).
int FullRows()
{
    const int N = qEnvironmentVariableIntValue("KM_EXPORT_COPY_ROWS");
    return N > 0 ? N : 1000000;
}

const char* const TargetColumns =
    "(id BIGINT NOT NULL PRIMARY KEY, txt TEXT, dec NUMERIC(18,0), dec2 NUMERIC(15,2), d DATE, ts TIMESTAMP(3), bin BYTEA, "
    "dbl DOUBLE PRECISION, big BIGINT)";

// One row as text, NULLs marked; the same on both sides.
const char* const PgRowText =
    "concat_ws('|', id, coalesce(txt, '~N'), coalesce(dec::text, '~N'), coalesce(dec2::text, '~N'), coalesce(to_char(d, 'YYYY-MM-DD'), '~N'), "
    "coalesce(to_char(ts, 'YYYY-MM-DD HH24:MI:SS.MS'), '~N'), coalesce(encode(bin, 'hex'), '~N'), "
    "coalesce(dbl::text, '~N'), coalesce(big::text, '~N'))";
const char* const SqliteRowText =
    "id || '|' || coalesce(txt, '~N') || '|' || coalesce(dec, '~N') || '|' || CASE WHEN dec2 IS NULL THEN '~N' ELSE printf('%.2f', dec2) END || '|' || coalesce(d, '~N') || '|' || "
    "coalesce(strftime('%Y-%m-%d %H:%M:%f', ts), '~N') || '|' || CASE WHEN bin IS NULL THEN '~N' ELSE lower(hex(bin)) END || '|' || "
    "coalesce(dbl, '~N') || '|' || coalesce(big, '~N')";

class DBCopyExport : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FSource = std::make_unique<kmdbtest::Target>(Backend::SQLite);
        if (!FSource->configured())
            return;
        // Decimals of 18 digits (SQLite keeps them as integers) and of 15 digits with two
        // places; every ninth row is NULL in every column but id, every eleventh text is empty.
        FSource->exec(QStringList{
            QStringLiteral("CREATE TABLE SRC (id INTEGER PRIMARY KEY, txt TEXT, dec NUMERIC(18,0), dec2 NUMERIC(15,2), "
                           "d DATE, ts DATETIME, bin BLOB, dbl DOUBLE, big BIGINT)"),
            QStringLiteral(
                "INSERT INTO SRC WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x < %1) "
                "SELECT x, CASE WHEN x % 9 = 0 THEN NULL WHEN x % 11 = 0 THEN '' ELSE "
                "'tab' || char(9) || 'nl' || char(10) || 'cr' || char(13) || 'bs \\ \\\\N \\t ' || "
                "'Grüße € 😀 ' || x END, "
                "CASE WHEN x % 9 = 0 THEN NULL ELSE (CASE WHEN x % 2 = 0 THEN -1 ELSE 1 END) * "
                "(100000000000000000 + x * 7919) END, "
                "CASE WHEN x % 9 = 0 THEN NULL ELSE printf('%d.%02d', (x * 7919) % 10000000000000, x % 99 + 1) END, "
                "CASE WHEN x % 9 = 0 THEN NULL ELSE date('1850-01-01', '+' || (x % 30000) || ' days') END, "
                "CASE WHEN x % 9 = 0 THEN NULL ELSE strftime('%Y-%m-%d %H:%M:%f', '1890-03-01 00:00:00', "
                "'+' || (x * 61.125 + (x % 1000) / 1000.0) || ' seconds') END, "
                "CASE WHEN x % 9 = 0 THEN NULL ELSE CAST(char(0, 9, 10, 92, x % 200 + 1) || x AS BLOB) END, "
                "CASE WHEN x % 9 = 0 THEN NULL ELSE x + 0.25 END, "
                "CASE WHEN x % 9 = 0 THEN NULL ELSE 9000000000000000 + x END FROM c")
                .arg(FullRows())});
    }
    static void TearDownTestSuite() { FSource.reset(); }

    void SetUp() override
    {
        KM_REQUIRE(FSource->configured(), "sqlite3 is not installed");
        FDest = std::make_unique<kmdbtest::Target>(Backend::PostgreSQL);
        KM_REQUIRE(FDest->configured(), "PostgreSQL not configured");
        KM_REQUIRE(kmtest::GetServerInfo(kmtest::Server::OdbcPostgreSQL).configured, "ODBC PostgreSQL not configured");
        FSourceConn = FSource->connect();
    }

    void TearDown() override
    {
        for (const QString& T : FTables)
            FDest->dropStale(u'"' + T + u'"');
    }

    QString NewTable()
    {
        const QString T = kmtest::UniqueName(QStringLiteral("kc")).toLower();
        FTables << T;
        FDest->exec(QStringLiteral("CREATE TABLE \"%1\" %2").arg(T, QString::fromLatin1(TargetColumns)));
        return T;
    }

    std::unique_ptr<TKMQuery> Source(const QString& SQL)
    {
        auto Q = std::make_unique<TKMQuery>();
        Q->SetConnection(FSourceConn.get());
        Q->SetSQL(SQL);
        Q->Open();
        return Q;
    }

    // md5 over the rows' texts in id order, joined by line feeds, of the source read by
    // Python's sqlite3 module.
    static QString SourceMd5(const QString& Where)
    {
        const QString Script = QStringLiteral(
            "import hashlib, sqlite3, sys\n"
            "c = sqlite3.connect(sys.argv[1])\n"
            "h = hashlib.md5()\n"
            "first = True\n"
            "for (t,) in c.execute(sys.argv[2]):\n"
            "    h.update((b'' if first else b'\\n') + t.encode('utf-8'))\n"
            "    first = False\n"
            "print(h.hexdigest())\n");
        const QString SQL = QStringLiteral("SELECT %1 FROM SRC %2 ORDER BY id").arg(QString::fromLatin1(SqliteRowText), Where);
        const kmtest::ProcessResult R = kmtest::RunPython(Script, {FSource->sqliteFile(), SQL});
        EXPECT_EQ(R.exitCode, 0) << R.err.toStdString();
        return QString::fromUtf8(R.out).trimmed();
    }

    QString TargetMd5(const QString& Table) const
    {
        return FDest->cli(QStringLiteral("SELECT md5(string_agg(%1, E'\\n' ORDER BY id)) FROM \"%2\"")
                              .arg(QString::fromLatin1(PgRowText), Table))
            .trimmed();
    }

    // An export into Table: over ODBC (a connection string) or through the data set layer's
    // own PostgreSQL connection handed in. The export's log text goes to Log.
    std::unique_ptr<TKMExportADO> MakeExport(bool Odbc, const QString& Table, TDataSet* Src)
    {
        auto E = std::make_unique<TKMExportADO>();
        const kmtest::ServerInfo& I = FDest->info();
        if (Odbc) {
            E->SetConnectionString(QStringLiteral("Provider=MSDASQL;DSN=") + kmtest::GetServerInfo(kmtest::Server::OdbcPostgreSQL).database);
            E->SetUserName(I.user);
            E->SetPassword(I.password);
        } else {
            FConn = FDest->connect();
            FConn->Open();
            E->SetDB(FConn.get());
            E->SetTargetDatabaseType(ddPGSQL);
        }
        E->SetSrcDataset(Src);
        E->SetTargetTableName(Table);
        E->SetExportMode(emAppend);
        E->SetSQLCommandExport(true);
        E->SetUseParameterizedQueries(true);
        E->SetCommitInterval(10000);
        FLog.clear();
        FLogWriter = std::make_unique<QTextStream>(&FLog);
        E->SetLogFileWriter(FLogWriter.get());
        return E;
    }

    static std::unique_ptr<kmdbtest::Target> FSource;
    std::unique_ptr<TKMConnection> FSourceConn, FConn;
    std::unique_ptr<kmdbtest::Target> FDest;
    QStringList FTables;
    QString FLog;
    std::unique_ptr<QTextStream> FLogWriter;
};
std::unique_ptr<kmdbtest::Target> DBCopyExport::FSource;

// Every row of the full source arrives exactly over ODBC (the rows go by COPY on a connection
// of their own); the first 5,000 also through the data set layer's connection.
TEST_F(DBCopyExport, EveryValueArrivesExactly)
{
    struct TCase {
        const char* Name;
        bool Odbc;
        int Rows;
    };
    const TCase Cases[] = {{"ODBC", true, FullRows()}, {"own PostgreSQL connection", false, qMin(5000, FullRows())}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const QString Where = QStringLiteral("WHERE id <= %1").arg(C.Rows);
        auto Src = Source(QStringLiteral("SELECT * FROM SRC %1 ORDER BY id").arg(Where));
        const QString T = NewTable();
        auto E = MakeExport(C.Odbc, T, Src.get());
        ASSERT_TRUE(E->Connect()) << E->ExportResult().ErrorMessage.toStdString();
        ASSERT_TRUE(E->CreateTarget()) << E->ExportResult().ErrorMessage.toStdString();
        E->ExportToDB();
        E->CloseTarget();
        EXPECT_FALSE(E->ExportResult().Fail) << E->ExportResult().ErrorMessage.toStdString();
        EXPECT_TRUE(FLog.contains(QStringLiteral("Rows copied"))) << FLog.toStdString();
        EXPECT_EQ(E->RowsExported(), C.Rows);
        EXPECT_EQ(int(E->RowsAffected()), C.Rows);
        E.reset();
        FConn.reset();
        EXPECT_EQ(TargetMd5(T).toStdString(), SourceMd5(Where).toStdString());
        EXPECT_EQ(FDest->cli(QStringLiteral("SELECT txt FROM \"%1\" WHERE id = 1").arg(T)).trimmed().toStdString(),
                  QStringLiteral("tab\tnl\ncr\rbs \\ \\\\N \\t Grüße € 😀 1").toStdString());
    }
}

// Row 15,000 of 30,000 takes the id of row 14,990 (commit interval and group of 10,000 rows):
// the group fails as a whole and is written again row by row; the bad row goes the way the
// error handling says, and every other row arrives once, with its own values.
TEST_F(DBCopyExport, RowBreakingTheKeyInTheMiddleOfAGroup)
{
    KM_REQUIRE(FullRows() >= 30000, "the source has fewer than 30,000 rows");
    struct TCase {
        TErrorHandlingType Handling;
        bool Odbc;
        int LastRow;     // rows 1 .. LastRow without row 15,000 arrive
        bool Cancelled;  // the export ends with EExportCancelled
    };
    const TCase Cases[] = {
        {ehtIgnore, true, 30000, false},   {ehtSkipFile, true, 14999, false}, {ehtCancel, true, 10000, true},
        {ehtIgnore, false, 30000, false},  {ehtCancel, false, 10000, true},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(std::string(C.Odbc ? "ODBC" : "own connection") + ", handling " + std::to_string(int(C.Handling)));
        auto Src = Source(QStringLiteral("SELECT CASE WHEN id = 15000 THEN 14990 ELSE id END AS id, txt, dec, dec2, d, ts, "
                                         "bin, dbl, big FROM SRC WHERE id <= 30000 ORDER BY SRC.id"));
        const QString T = NewTable();
        auto E = MakeExport(C.Odbc, T, Src.get());
        E->SetErrorHandlingType(C.Handling);
        bool Cancelled = false;
        try {
            ASSERT_TRUE(E->Connect()) << E->ExportResult().ErrorMessage.toStdString();
            ASSERT_TRUE(E->CreateTarget());
            E->ExportToDB();
            E->CloseTarget();
        } catch (const EExportCancelled&) {
            Cancelled = true;
        }
        EXPECT_EQ(Cancelled, C.Cancelled);
        EXPECT_TRUE(FLog.contains(QStringLiteral("Rows copied"))) << FLog.toStdString();
        const int Expected = C.LastRow - (C.LastRow >= 15000 ? 1 : 0);
        if (!C.Cancelled) {
            EXPECT_EQ(E->RowsExported(), Expected);
        }
        E.reset();
        FConn.reset();
        EXPECT_EQ(FDest->cli(QStringLiteral("SELECT count(*), count(DISTINCT id) FROM \"%1\"").arg(T)).trimmed().toStdString(),
                  QStringLiteral("%1|%1").arg(Expected).toStdString());
        EXPECT_EQ(TargetMd5(T).toStdString(),
                  SourceMd5(QStringLiteral("WHERE id <= %1 AND id <> 15000").arg(C.LastRow)).toStdString());
    }
}

// A bad row in the last group (found when the source is done), and one in the single group of a
// run without commit points, are found all the same: every other row arrives once.
TEST_F(DBCopyExport, RowBreakingTheKeyInTheGroupSentLast)
{
    KM_REQUIRE(FullRows() >= 30000, "the source has fewer than 30,000 rows");
    struct TCase {
        int CommitInterval;
        int Rows;
        int BadRow;  // takes the id of the row ten before it
    };
    const TCase Cases[] = {{10000, 30000, 29995}, {0, 12000, 11995}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE("commit interval " + std::to_string(C.CommitInterval));
        auto Src = Source(QStringLiteral("SELECT CASE WHEN id = %1 THEN %2 ELSE id END AS id, txt, dec, dec2, d, ts, "
                                         "bin, dbl, big FROM SRC WHERE id <= %3 ORDER BY SRC.id")
                              .arg(C.BadRow)
                              .arg(C.BadRow - 10)
                              .arg(C.Rows));
        const QString T = NewTable();
        auto E = MakeExport(true, T, Src.get());
        E->SetCommitInterval(C.CommitInterval);
        E->SetErrorHandlingType(ehtIgnore);
        ASSERT_TRUE(E->Connect()) << E->ExportResult().ErrorMessage.toStdString();
        ASSERT_TRUE(E->CreateTarget());
        E->ExportToDB();
        E->CloseTarget();
        EXPECT_TRUE(FLog.contains(QStringLiteral("Rows copied"))) << FLog.toStdString();
        EXPECT_EQ(E->RowsExported(), C.Rows - 1);
        E.reset();
        EXPECT_EQ(FDest->cli(QStringLiteral("SELECT count(*), count(DISTINCT id) FROM \"%1\"").arg(T)).trimmed().toStdString(),
                  QStringLiteral("%1|%1").arg(C.Rows - 1).toStdString());
        EXPECT_EQ(TargetMd5(T).toStdString(),
                  SourceMd5(QStringLiteral("WHERE id <= %1 AND id <> %2").arg(C.Rows).arg(C.BadRow)).toStdString());
    }
}

} // namespace
