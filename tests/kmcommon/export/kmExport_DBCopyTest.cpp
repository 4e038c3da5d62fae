// Export into PostgreSQL by COPY: an SQLite source with NULLs, 18-digit decimals, dates before
// 1900, time stamps with fractions, bytes and texts with tabs, line breaks, backslashes and
// emoji arrives exactly (an md5 over every row's text on the server equals the same over the
// source read by Python's sqlite3), and a row that breaks the primary key in the middle of a
// group of rows is handled as the error handling says, every other row written once.
// Into a table whose columns all have a binary form the groups go in that form: every value
// arrives as the text form brings it (the same export into the same table with one numeric
// column more, which keeps the text form, gives the same rows), and failing rows are handled
// and reported as the text form handles and reports them.
#include "../db/kmDBTestHelpers.h"
#include "kmTestSupport.h"

#include "kmDBConnection.h"
#include "kmDBDataSet.h"
#include "kmExport_DB.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextStream>
#include <gtest/gtest.h>

using kmdbtest::Backend;

namespace {

// Points E at the PostgreSQL target Dest: over ODBC (a connection string), or through the data
// set layer's own connection, opened into Conn.
void PointAtTarget(TKMExportADO& E, bool Odbc, kmdbtest::Target& Dest, std::unique_ptr<TKMConnection>& Conn)
{
    if (Odbc) {
        const kmtest::ServerInfo& I = Dest.info();
        E.SetConnectionString(QStringLiteral("Provider=MSDASQL;DSN=") +
                              kmtest::GetServerInfo(kmtest::Server::OdbcPostgreSQL).database);
        E.SetUserName(I.user);
        E.SetPassword(I.password);
    } else {
        Conn = Dest.connect();
        Conn->Open();
        E.SetDB(Conn.get());
        E.SetTargetDatabaseType(ddPGSQL);
    }
}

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
        PointAtTarget(*E, Odbc, *FDest, FConn);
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

// A PostgreSQL source exported into two tables of the same columns: "bin" (every column has a
// binary form) and "txt" with a numeric column more (the whole export in text form).
class DBCopyBinaryExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        FDest = std::make_unique<kmdbtest::Target>(Backend::PostgreSQL);
        KM_REQUIRE(FDest->configured(), "PostgreSQL not configured");
        KM_REQUIRE(kmtest::GetServerInfo(kmtest::Server::OdbcPostgreSQL).configured, "ODBC PostgreSQL not configured");
    }

    void TearDown() override
    {
        FConn.reset();
        FSrcConn.reset();
        for (const QString& T : FTables)
            FDest->dropStale(u'"' + T + u'"');
    }

    QString NewTable(const QString& Columns)
    {
        const QString T = kmtest::UniqueName(QStringLiteral("kb")).toLower();
        FTables << T;
        FDest->exec(QStringLiteral("CREATE TABLE \"%1\" (%2)").arg(T, Columns));
        return T;
    }

    // The source: a query on the PostgreSQL server, or on SrcConn when given.
    std::unique_ptr<TKMQuery> Source(const QString& SQL, TKMConnection* SrcConn)
    {
        if (!FSrcConn) {
            FSrcConn = FDest->connect();
            FSrcConn->Open();
        }
        auto Q = std::make_unique<TKMQuery>();
        Q->SetConnection(SrcConn ? SrcConn : FSrcConn.get());
        Q->SetSQL(SQL);
        Q->Open();
        return Q;
    }

    struct TRun {
        bool Cancelled = false;
        bool Failed = false;
        int Rows = 0;
        int ErrRow = 0;
        QString Error, Log;
    };

    // The rows of Src into Table (appended), over ODBC or the data set layer's connection.
    TRun Export(bool Odbc, const QString& Table, const QString& SrcSQL, TErrorHandlingType Handling, int CommitInterval,
                TKMConnection* SrcConn = nullptr)
    {
        auto Src = Source(SrcSQL, SrcConn);
        auto E = std::make_unique<TKMExportADO>();
        PointAtTarget(*E, Odbc, *FDest, FConn);
        E->SetSrcDataset(Src.get());
        E->SetTargetTableName(Table);
        E->SetExportMode(emAppend);
        E->SetSQLCommandExport(true);
        E->SetUseParameterizedQueries(true);
        E->SetCommitInterval(CommitInterval);
        E->SetErrorHandlingType(Handling);
        QString Log;
        QTextStream W(&Log);
        E->SetLogFileWriter(&W);
        TRun R;
        try {
            EXPECT_TRUE(E->Connect()) << E->ExportResult().ErrorMessage.toStdString();
            EXPECT_TRUE(E->CreateTarget()) << E->ExportResult().ErrorMessage.toStdString();
            E->ExportToDB();
            E->CloseTarget();
        } catch (const EExportCancelled&) {
            R.Cancelled = true;
        }
        R.Failed = E->ExportResult().Fail;
        R.Rows = E->RowsExported();
        R.Error = E->ExportResult().ErrorMessage;
        R.ErrRow = int(E->ExportResult().ErrRow);
        E.reset();
        FConn.reset();
        W.flush();
        R.Log = Log;
        return R;
    }

    // id, count and md5 over the rows' texts (Columns: a list of text expressions) in id order.
    QString RowsText(const QString& Table, const QString& Columns) const
    {
        return FDest->cli(QStringLiteral("SELECT count(*), md5(string_agg(concat_ws('|', %1), E'\\n' ORDER BY id)) FROM \"%2\"")
                              .arg(Columns, Table))
            .trimmed();
    }

    QString Value(const QString& Table, const QString& Expr, int Id) const
    {
        return FDest->cli(QStringLiteral("SELECT %1 FROM \"%2\" WHERE id = %3").arg(Expr, Table).arg(Id)).trimmed();
    }

    std::unique_ptr<kmdbtest::Target> FDest;
    std::unique_ptr<TKMConnection> FSrcConn, FConn;
    QStringList FTables;
};

const char* const BinaryColumns =
    "id BIGINT PRIMARY KEY, b BOOLEAN, i2 SMALLINT, i4 INTEGER, i8 BIGINT, f4 REAL, f8 DOUBLE PRECISION, t TEXT, "
    "vc VARCHAR(40), bc CHAR(6), nm NAME, bin BYTEA, d DATE, ts TIMESTAMP(3)";
const char* const BinaryRowText =
    "id, coalesce(b::text, '~N'), coalesce(i2::text, '~N'), coalesce(i4::text, '~N'), coalesce(i8::text, '~N'), "
    "coalesce(f4::text, '~N'), coalesce(f8::text, '~N'), coalesce(t, '~N'), coalesce(vc, '~N'), "
    "coalesce(bc || '#', '~N'), coalesce(nm::text, '~N'), coalesce(encode(bin, 'hex'), '~N'), coalesce(d::text, '~N'), "
    "coalesce(to_char(ts, 'YYYY-MM-DD HH24:MI:SS.US'), '~N')";

// Every value of every column type with a binary form, NULLs, the limits of the integers, the
// floats' NaN, infinities, negative zero and smallest values, empty and non-ASCII texts, bytes
// with zeros, days far before and after 2000, time stamps with milliseconds: the binary form
// gives the same rows as the text form, and those of the source.
TEST_F(DBCopyBinaryExport, EveryValueArrivesAsInTextForm)
{
    const QString Src = NewTable(QString::fromLatin1(BinaryColumns));
    FDest->exec(QStringLiteral(
        "INSERT INTO \"%1\" VALUES "
        "(1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL), "
        "(2, true, 32767, 2147483647, 9223372036854775807, 3.4028235e38, 1.7976931348623157e308, '', '', '', '', "
        "'\\x', '0001-01-01', '0001-01-01 00:00:00'), "
        "(3, false, -32768, -2147483648, -9223372036854775808, '-0', '-0', "
        "E'Grüße € 😀 tab\\tnl\\ncr\\r bs \\\\ \\\\N', 'żółć ünïcödé', 'ab', 'Größe', '\\x00ff00', '1850-03-01', "
        "'1899-12-31 23:59:59.999'), "
        "(4, NULL, 0, 0, 0, 'NaN', 'NaN', 'x', 'y', 'z', 'n', '\\x00', '2000-01-01', '2000-01-01 00:00:00'), "
        "(5, true, 1, -1, 1, 'Infinity', 'Infinity', ' lead', 'trail ', ' ', 'a b', '\\x5c30', '9999-12-31', "
        "'9999-12-31 23:59:59.999'), "
        "(6, false, -1, 1, -1, '-Infinity', '-Infinity', '\\N', '\\.', 'q', 'q', '\\x0a0d09', '2150-07-04', "
        "'2150-07-04 12:34:56.789'), "
        "(7, true, 2, 2, 2, 1.401298464324817e-45, 5e-324, 'tiny', 'tiny', 't', 't', '\\x01', '1999-12-31', "
        "'1999-12-31 23:59:59.001'), "
        "(8, true, 3, 3, 3, 0.25, 0.1, 'p', 'p', 'p', 'p', '\\xfffe', '4713-01-01', '1970-01-01 00:00:00.5')")
                    .arg(Src));
    const QString Cols = QStringLiteral("id, b, i2, i4, i8, f4, f8, t, vc, bc, nm, bin, d, ts");
    for (const bool Odbc : {true, false}) {
        SCOPED_TRACE(Odbc ? "ODBC" : "data set layer's connection");
        const QString Bin = NewTable(QString::fromLatin1(BinaryColumns));
        const QString Txt = NewTable(QString::fromLatin1(BinaryColumns) + QStringLiteral(", n NUMERIC"));
        // Groups of three rows: several groups, the last one shorter.
        const TRun B = Export(Odbc, Bin, QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY id").arg(Cols, Src), ehtCancel, 3);
        const TRun T = Export(Odbc, Txt, QStringLiteral("SELECT %1, 1.5 AS n FROM \"%2\" ORDER BY id").arg(Cols, Src),
                              ehtCancel, 3);
        EXPECT_FALSE(B.Failed || B.Cancelled) << B.Error.toStdString();
        EXPECT_FALSE(T.Failed || T.Cancelled) << T.Error.toStdString();
        EXPECT_EQ(B.Rows, 8);
        EXPECT_EQ(T.Rows, 8);
        EXPECT_TRUE(B.Log.contains(QStringLiteral("Groups of rows copied: 3 in binary form, 0 as text"))) << B.Log.toStdString();
        EXPECT_TRUE(T.Log.contains(QStringLiteral("Rows copied"))) << T.Log.toStdString();
        EXPECT_FALSE(T.Log.contains(QStringLiteral("binary"))) << T.Log.toStdString();
        const QString Rows = QString::fromLatin1(BinaryRowText);
        EXPECT_EQ(RowsText(Bin, Rows).toStdString(), RowsText(Txt, Rows).toStdString());
        EXPECT_EQ(RowsText(Bin, Rows).toStdString(), RowsText(Src, Rows).toStdString());
        // Values the md5 could hide in plain sight.
        EXPECT_EQ(Value(Bin, QStringLiteral("f8::text || ' ' || f4::text"), 3).toStdString(), "-0 -0");
        EXPECT_EQ(Value(Bin, QStringLiteral("ts::text"), 6).toStdString(), "2150-07-04 12:34:56.789");
        EXPECT_EQ(Value(Bin, QStringLiteral("d::text || ' ' || ts::text"), 3).toStdString(), "1850-03-01 1899-12-31 23:59:59.999");
        EXPECT_EQ(Value(Bin, QStringLiteral("encode(bin, 'hex') || ' ' || octet_length(bin)"), 3).toStdString(), "00ff00 3");
        EXPECT_EQ(Value(Bin, QStringLiteral("t IS NULL"), 6).toStdString(), "f");
        EXPECT_EQ(Value(Bin, QStringLiteral("f4::text || ' ' || f8::text"), 7).toStdString(), "1e-45 5e-324");
    }
}

// Failing rows in groups of ten: a text too long for its column (row 13) and a NULL where none
// may be (row 17) are refused by the server; values out of their column's range (rows 21 and
// 23) and a name that the text form cuts short (row 32) have no binary form, so their groups go
// as text. Each error handling ends as it does in text form: the same rows, the same count, the
// server's message of the text form. A double that is no real (row 5) is rounded as the server
// rounds its text.
TEST_F(DBCopyBinaryExport, FailingRowsAsInTextForm)
{
    const char* const Columns = "id BIGINT PRIMARY KEY, vc VARCHAR(5), nn INTEGER NOT NULL, i2 SMALLINT, f4 REAL, nm NAME, "
                                "ts TIMESTAMP(3)";
    const QString Src = NewTable(QStringLiteral("id BIGINT, vc TEXT, nn INTEGER, i2 INTEGER, f4 DOUBLE PRECISION, nm TEXT, "
                                                "ts TIMESTAMP(3)"));
    FDest->exec(QStringLiteral("INSERT INTO \"%1\" SELECT x, CASE WHEN x = 13 THEN 'toolong' ELSE 'v' || x END, "
                               "CASE WHEN x = 17 THEN NULL ELSE x END, CASE WHEN x = 21 THEN 40000 ELSE -x END, "
                               "CASE WHEN x = 5 THEN 0.1 WHEN x = 23 THEN 1e39 ELSE x * 0.5 END, "
                               "CASE WHEN x = 32 THEN repeat('n', 70) ELSE 'n' END, "
                               "'2001-02-03 04:05:06.007'::timestamp + x * interval '1 day' FROM generate_series(1, 35) x")
                    .arg(Src));
    const QString Cols = QStringLiteral("id, vc, nn, i2, f4, nm, ts");
    const QString Rows = QStringLiteral("id, coalesce(vc, '~N'), nn, i2, f4::text, nm::text, ts::text");
    struct TCase {
        TErrorHandlingType Handling;
        bool Odbc;
        int Rows;  // rows in the table afterwards
    };
    const TCase Cases[] = {{ehtIgnore, true, 31},  {ehtSkipFile, true, 12}, {ehtCancel, true, 10},
                           {ehtIgnore, false, 31}, {ehtCancel, false, 10}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(std::string(C.Odbc ? "ODBC" : "own connection") + ", handling " + std::to_string(int(C.Handling)));
        const QString Bin = NewTable(QString::fromLatin1(Columns));
        const QString Txt = NewTable(QString::fromLatin1(Columns) + QStringLiteral(", n NUMERIC"));
        const TRun B = Export(C.Odbc, Bin, QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY id").arg(Cols, Src), C.Handling, 10);
        const TRun T = Export(C.Odbc, Txt, QStringLiteral("SELECT %1, 2.5 AS n FROM \"%2\" ORDER BY id").arg(Cols, Src),
                              C.Handling, 10);
        EXPECT_TRUE(B.Log.contains(QStringLiteral("Rows copied in binary form"))) << B.Log.toStdString();
        EXPECT_EQ(B.Cancelled, T.Cancelled);
        EXPECT_EQ(B.Cancelled, C.Handling == ehtCancel);
        EXPECT_EQ(B.Rows, T.Rows);
        EXPECT_EQ(RowsText(Bin, Rows).toStdString(), RowsText(Txt, Rows).toStdString());
        EXPECT_EQ(FDest->cli(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(Bin)).trimmed().toStdString(), std::to_string(C.Rows));
        if (C.Handling == ehtIgnore) {
            // Groups in both forms (the failing rows move the commit points that end groups).
            const QRegularExpressionMatch M =
                QRegularExpression(QStringLiteral("Groups of rows copied: (\\d+) in binary form, (\\d+) as text")).match(B.Log);
            EXPECT_TRUE(M.hasMatch() && M.captured(1).toInt() >= 2 && M.captured(2).toInt() >= 2) << B.Log.toStdString();
            EXPECT_EQ(Value(Bin, QStringLiteral("length(nm::text)"), 32).toStdString(), "63");
            EXPECT_EQ(Value(Bin, QStringLiteral("f4::text"), 5).toStdString(), "0.1");
            EXPECT_EQ(FDest->cli(QStringLiteral("SELECT string_agg(id::text, ',' ORDER BY id) FROM generate_series(1, 35) id "
                                                "WHERE id NOT IN (SELECT id FROM \"%1\")")
                                     .arg(Bin))
                          .trimmed()
                          .toStdString(),
                      "13,17,21,23");
        }
        if (C.Handling == ehtCancel) {
            // The refused row is written alone in text form: the server names its value.
            EXPECT_TRUE(B.Error.contains(QStringLiteral("value too long for type character varying(5)"))) << B.Error.toStdString();
            EXPECT_TRUE(B.Error.contains(QStringLiteral("column vc: \"toolong\""))) << B.Error.toStdString();
            EXPECT_EQ(B.Error.section(u'\n', 0, 0).toStdString(), T.Error.section(u'\n', 0, 0).toStdString());
        }
    }
}

// From SQLite, whose dates and time stamps are texts: those in the form the text form writes go
// in binary, the others (a "T" between date and time) as text,
// and every row arrives as the text form brings it; a double beyond the reals' range is refused
// as in text form.
TEST_F(DBCopyBinaryExport, SqliteSourceAsInTextForm)
{
    kmdbtest::Target Lite(Backend::SQLite);
    KM_REQUIRE(Lite.configured(), "sqlite3 is not installed");
    Lite.exec(QStringList{
        QStringLiteral("CREATE TABLE s (id INTEGER PRIMARY KEY, b BOOLEAN, i BIGINT, f DOUBLE, r DOUBLE, t TEXT, bin BLOB, "
                       "d DATE, ts DATETIME, n NUMERIC(10,2) DEFAULT 1.5)"),
        QStringLiteral("INSERT INTO s (id, b, i, f, r, t, bin, d, ts) VALUES (1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL), "
                       "(2, 1, 9223372036854775807, 0.1, 0.1, 'Grüße € 😀', x'00ff00', '2020-01-05', '2020-01-05 10:11:12.345'), "
                       "(3, 0, -9223372036854775808, -1e308 * 10, 3.5, '', x'', '1500-12-31', '1500-12-31 00:00:00'), "
                       "(4, 1, 0, 1e308 * 10, -2.25, 'tab' || char(9) || 'x', x'5c', '9999-12-31', '1969-07-20 20:17:40.1'), "
                       "(5, 0, 7, 2.5, 1e39, 'r5', x'01', '2001-02-03', '2001-02-03 04:05:06'), "
                       "(6, 1, 8, 3.25, 1e-50, 'r6', x'02', '2001-02-04', '2001-02-04 04:05:06'), "
                       "(7, 0, 9, 4.5, 1.5, 'r7', x'03', '2020-01-05', '2020-01-05T10:11:12'), "
                       "(8, 1, 10, 5.5, 2.5, 'r8', x'04', '0900-05-06', '0900-05-06 23:59:59.999')")});
    auto LiteConn = Lite.connect();
    LiteConn->Open();
    const char* const Columns = "id BIGINT PRIMARY KEY, b BOOLEAN, i BIGINT, f DOUBLE PRECISION, r REAL, t TEXT, bin BYTEA, "
                                "d DATE, ts TIMESTAMP(3)";
    const QString Rows = QStringLiteral("id, coalesce(b::text, '~N'), coalesce(i::text, '~N'), coalesce(f::text, '~N'), "
                                        "coalesce(r::text, '~N'), coalesce(t, '~N'), coalesce(encode(bin, 'hex'), '~N'), "
                                        "coalesce(d::text, '~N'), coalesce(ts::text, '~N')");
    const QString Cols = QStringLiteral("id, b, i, f, r, t, bin, d, ts");
    const QString Bin = NewTable(QString::fromLatin1(Columns));
    const QString Txt = NewTable(QString::fromLatin1(Columns) + QStringLiteral(", n NUMERIC"));
    const TRun B = Export(true, Bin, QStringLiteral("SELECT %1 FROM s ORDER BY id").arg(Cols), ehtIgnore, 2, LiteConn.get());
    const TRun T = Export(true, Txt, QStringLiteral("SELECT %1, n FROM s ORDER BY id").arg(Cols), ehtIgnore, 2,
                          LiteConn.get());
    EXPECT_TRUE(B.Log.contains(QStringLiteral("Rows copied in binary form"))) << B.Log.toStdString();
    EXPECT_TRUE(T.Log.contains(QStringLiteral("Rows copied"))) << T.Log.toStdString();
    EXPECT_FALSE(T.Log.contains(QStringLiteral("binary"))) << T.Log.toStdString();
    EXPECT_EQ(B.Rows, T.Rows);
    EXPECT_EQ(B.Rows, 6);
    EXPECT_EQ(RowsText(Bin, Rows).toStdString(), RowsText(Txt, Rows).toStdString());
    EXPECT_EQ(Value(Bin, QStringLiteral("f::text || ' ' || r::text || ' ' || ts::text"), 2).toStdString(),
              "0.1 0.1 2020-01-05 10:11:12.345");
    EXPECT_EQ(Value(Bin, QStringLiteral("f::text || ' ' || d::text || ' ' || ts::text"), 4).toStdString(),
              "Infinity 9999-12-31 1969-07-20 20:17:40.1");
    EXPECT_EQ(FDest->cli(QStringLiteral("SELECT string_agg(id::text, ',' ORDER BY id) FROM \"%1\"").arg(Bin)).trimmed().toStdString(),
              "1,2,3,4,7,8");
}

// The first and last days the binary form carries, from SQLite texts, as dates and as time
// stamps, and the days next to them: every group goes in binary, and every row arrives as the
// text form brings it.
TEST_F(DBCopyBinaryExport, SqliteDayRangeEdges)
{
    kmdbtest::Target Lite(Backend::SQLite);
    KM_REQUIRE(Lite.configured(), "sqlite3 is not installed");
    Lite.exec(QStringList{QStringLiteral("CREATE TABLE s (id INTEGER PRIMARY KEY, d DATE, ts DATETIME, n NUMERIC(10,2) DEFAULT 1.5)"),
                          QStringLiteral("INSERT INTO s (id, d, ts) VALUES (1, '0001-01-01', '0001-01-01 00:00:00'), "
                                         "(2, '9999-12-31', '9999-12-31 23:59:59.999'), (3, '0001-01-02', '9999-12-30 00:00:00.001'), "
                                         "(4, '2000-01-01', '2000-01-01T10:00:00')")});
    auto LiteConn = Lite.connect();
    LiteConn->Open();
    const char* const Columns = "id BIGINT PRIMARY KEY, d DATE, ts TIMESTAMP(3)";
    const QString Rows = QStringLiteral("id, coalesce(d::text, '~N'), coalesce(ts::text, '~N')");
    const QString Bin = NewTable(QString::fromLatin1(Columns));
    const QString Txt = NewTable(QString::fromLatin1(Columns) + QStringLiteral(", n NUMERIC"));
    const TRun B = Export(true, Bin, QStringLiteral("SELECT id, d, ts FROM s ORDER BY id"), ehtIgnore, 2, LiteConn.get());
    const TRun T = Export(true, Txt, QStringLiteral("SELECT id, d, ts, n FROM s ORDER BY id"), ehtIgnore, 2, LiteConn.get());
    EXPECT_TRUE(B.Log.contains(QStringLiteral("Groups of rows copied: 2 in binary form, 0 as text"))) << B.Log.toStdString();
    EXPECT_EQ(B.Rows, T.Rows);
    EXPECT_EQ(RowsText(Bin, Rows).toStdString(), RowsText(Txt, Rows).toStdString());
    EXPECT_EQ(Value(Bin, QStringLiteral("d::text || ' ' || ts::text"), 1).toStdString(), "0001-01-01 0001-01-01 00:00:00");
    EXPECT_EQ(Value(Bin, QStringLiteral("d::text || ' ' || ts::text"), 2).toStdString(), "9999-12-31 9999-12-31 23:59:59.999");
}

// The same SQLite rows with a numeric column that the source computes (no column type of its
// own, so no COPY: the rows go by INSERT statements of several rows): the rows out of the
// reals' range fail, and every error handling ends as with COPY, with the same rows, the same
// count and the same lines about the failing rows in the log. PostgreSQL stops a transaction at
// its first error: a failing row must not take the rows after it along.
TEST_F(DBCopyBinaryExport, SqliteComputedColumnByInsertAsByCopy)
{
    kmdbtest::Target Lite(Backend::SQLite);
    KM_REQUIRE(Lite.configured(), "sqlite3 is not installed");
    Lite.exec(QStringList{
        QStringLiteral("CREATE TABLE s (id INTEGER PRIMARY KEY, r DOUBLE, t TEXT, n NUMERIC(10,2))"),
        QStringLiteral("INSERT INTO s VALUES (1, 0.5, 'r1', 1.5), (2, 1.5, 'r2', 2.5), (3, 1e39, 'r3', 3.5), "
                       "(4, 2.5, 'r4', 4.5), (5, 1e-50, 'r5', 5.5), (6, 3.5, 'r6', 6.5), (7, 4.5, 'r7', 7.5), "
                       "(8, 1e40, 'r8', 8.5)")});
    auto LiteConn = Lite.connect();
    LiteConn->Open();
    const char* const Columns = "id BIGINT PRIMARY KEY, r REAL, t TEXT, n NUMERIC";
    const QString Rows = QStringLiteral("id, coalesce(r::text, '~N'), coalesce(t, '~N'), coalesce(n::text, '~N')");
    // The lines of the log without their times and without the ones naming the way the rows went.
    auto LogLines = [](const QString& Log) {
        static const QRegularExpression Time(QStringLiteral("^\\d+ \\w+ \\d+ \\d+:\\d+:\\d+ "));
        QStringList L;
        for (const QString& Line : Log.split(u'\n', Qt::SkipEmptyParts))
            if (!Line.contains(QStringLiteral("copied")))
                L << Line.trimmed().remove(Time);
        return L.join(u'\n').toStdString();
    };
    struct TCase {
        TErrorHandlingType Handling;
        int CommitInterval;
        int Rows;  // rows in the table afterwards
    };
    const TCase Cases[] = {{ehtIgnore, 3, 5},   {ehtIgnore, 2, 5}, {ehtIgnore, 0, 5}, {ehtIgnore, 100, 5},
                           {ehtSkipFile, 3, 2}, {ehtCancel, 3, 0}, {ehtCancel, 2, 2}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE("handling " + std::to_string(int(C.Handling)) + ", commit interval " + std::to_string(C.CommitInterval));
        const QString Copy = NewTable(QString::fromLatin1(Columns));
        const QString Ins = NewTable(QString::fromLatin1(Columns));
        const TRun T = Export(true, Copy, QStringLiteral("SELECT id, r, t, n FROM s ORDER BY id"), C.Handling, C.CommitInterval,
                              LiteConn.get());
        const TRun I = Export(true, Ins, QStringLiteral("SELECT id, r, t, n * 1 AS n FROM s ORDER BY id"), C.Handling,
                              C.CommitInterval, LiteConn.get());
        EXPECT_TRUE(T.Log.contains(QStringLiteral("Rows copied"))) << T.Log.toStdString();
        EXPECT_FALSE(I.Log.contains(QStringLiteral("copied"))) << I.Log.toStdString();
        EXPECT_EQ(I.Cancelled, T.Cancelled);
        EXPECT_EQ(I.Cancelled, C.Handling == ehtCancel);
        EXPECT_EQ(I.Rows, T.Rows);
        EXPECT_EQ(RowsText(Ins, Rows).toStdString(), RowsText(Copy, Rows).toStdString());
        EXPECT_EQ(FDest->cli(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(Ins)).trimmed().toStdString(), std::to_string(C.Rows));
        EXPECT_EQ(LogLines(I.Log), LogLines(T.Log));
        // A cancelled run names the failing row and the server's reason (in the words of the
        // way the row went).
        EXPECT_EQ(I.ErrRow, T.ErrRow);
        EXPECT_EQ(I.Error.isEmpty(), T.Error.isEmpty());
        if (C.Handling == ehtCancel) {
            EXPECT_EQ(I.ErrRow, 3);
            EXPECT_TRUE(I.Error.contains(QStringLiteral("is out of range for type real"))) << I.Error.toStdString();
        }
    }
}

} // namespace
