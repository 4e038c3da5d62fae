// SQL script export: scripts for PostgreSQL (INSERT and COPY), MariaDB, Firebird and SQLite
// are run by psql, mariadb, isql-fb and sqlite3 into empty tables and read back value by
// value; the statement shapes (MERGE, UPDATE, DELETE, transactions, parameters) are checked on
// their text.
#include "kmExport_SQL.h"

#include "../db/kmDBTestHelpers.h"
#include "KMStrUtils.h"
#include "KMTblUtils.h"
#include "kmDBDataSet.h"
#include "kmRtlCodecs.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cmath>
#include <optional>

namespace {

using kmdbtest::Backend;

// Every kind of column, NULLs, quotes, backslashes, tabs, line breaks, Unicode beyond the
// basic plane, numbers with exponents, and texts that look like SQL or COPY markers.
const QStringList SourceTable{
    QStringLiteral("CREATE TABLE SRC (ID INTEGER PRIMARY KEY, TXT VARCHAR(80), MEMO TEXT, AMOUNT DOUBLE, "
                   "PRICE NUMERIC(12,2), FLAG BOOLEAN, D_DATE DATE, T_TIME TIME, DT_STAMP DATETIME, BIG BIGINT)"),
    QStringLiteral("INSERT INTO SRC VALUES (1, 'plain', 'memo text', 1.5, 12.34, 1, '2021-03-05', '14:07:09', "
                   "'2021-03-05 14:07:09', 9007199254740993)"),
    QStringLiteral("INSERT INTO SRC VALUES (2, 'it''s a \\ back' || char(9) || 'tab' || char(10) || 'line', "
                   "'Grüße € 😀 ;,\"|' || char(13) || char(10) || 'second \\N line', -0.001, -5.5, 0, "
                   "'1999-12-31', '00:00:01', '1999-12-31 23:59:59', -1)"),
    QStringLiteral("INSERT INTO SRC (ID) VALUES (3)"),
    QStringLiteral("INSERT INTO SRC VALUES (4, '\\N', '*/ DROP TABLE SRC; /*', 1e20, 0, 1, '0099-01-01', "
                   "'23:59:59', '2000-02-29 12:00:01', 0)"),
    QStringLiteral("INSERT INTO SRC VALUES (5, '', 'NULL', 2.5e-7, 99999.99, 0, '2024-02-29', '12:30:00', "
                   "'2024-02-29 08:09:10', 42)"),
};

// The fixture keeps one SQLite database with the SRC table for the whole suite, while each test
// gets its own connection, temporary directory and file counter. A test configures an exporter,
// hands it to Script, and either compares the returned text or has a client run it. Suites derived
// from this class share the static member, but as gtest runs suites one after another, each builds
// the source anew and drops it at its end. A test that adds tables to the source must reckon with
// the other tests of its suite.
class SqlScriptExport : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The object is made even when sqlite3 cannot be used, so that SetUp has something to ask;
        // only the filling of the tables depends on the answer.
        FSource = std::make_unique<kmdbtest::Target>(Backend::SQLite);
        if (FSource->configured())
            FSource->exec(SourceTable);
    }
    static void TearDownTestSuite() { FSource.reset(); }

    void SetUp() override
    {
        // This must come before connect, because SetUpTestSuite leaves the source without its
        // tables when it is not configured.
        KM_REQUIRE(FSource->configured(), "sqlite3 is not installed");
        FConnection = FSource->connect();
    }

    // Opens a query on the given connection, or on the fixture's source connection when C is null.
    // The query is handed a plain pointer, so the connection has to outlive it; callers declare
    // the connection first, which makes the query go first when the scope ends.
    std::unique_ptr<TKMQuery> Open(const QString& SQL, TKMConnection* C = nullptr)
    {
        auto Q = std::make_unique<TKMQuery>();
        Q->SetConnection(C ? C : FConnection.get());
        Q->SetSQL(SQL);
        Q->Open();
        return Q;
    }

    // The script of the source rows, as text (written as UTF-8 without a byte-order mark).
    QString Script(TKMExport2SQL& E, const QString& SQL = QStringLiteral("SELECT * FROM SRC ORDER BY ID"))
    {
        auto Q = Open(SQL);
        // MYTABLE is the name an exporter carries when the test has set none. It is replaced by
        // the short T that the expected texts of the statement tests use; a name set by the test
        // stays as it is.
        if (E.TableName() == u"MYTABLE")
            E.SetTableName(QStringLiteral("T"));
        // The dataset belongs to this call and ends with it, so the whole export has to finish
        // here. An exporter that is passed in a second time gets a new dataset before anything is
        // written.
        E.SetSrcDataset(Q.get());
        E.SetEncoding(QStringLiteral("UTF-8"));
        E.SetIncludeBOM(false);
        // The mappings are made from the fields of the dataset, so this follows SetSrcDataset and
        // precedes the export. SqlScriptHostileNames reads them afterwards to learn the target
        // names.
        E.CheckMappings();
        // The counter gives each call its own file. Tests that write several scripts, such as
        // MergeUpdateAndDeleteStatements, therefore cannot read the text of an earlier one.
        const QString File = FDir.filePath(QStringLiteral("script-%1.sql").arg(++FCount));
        E.ExportToFile(File);
        // Only EXPECT macros can stand here: the fatal ASSERT ones return without a value, which a
        // function that returns a QString does not allow. After a failure the function goes on and
        // returns whatever the file holds.
        EXPECT_FALSE(E.ExportResult().Fail) << E.ExportResult().ErrorMessage.toStdString();
        QFile F(File);
        EXPECT_TRUE(F.open(QIODevice::ReadOnly));
        return QString::fromUtf8(F.readAll());
    }

    // Static, so that the source rows are created once per suite and not once per test. It is null
    // before SetUpTestSuite and after TearDownTestSuite.
    static std::unique_ptr<kmdbtest::Target> FSource;
    std::unique_ptr<TKMConnection> FConnection;
    QTemporaryDir FDir;
    int FCount = 0;
};
std::unique_ptr<kmdbtest::Target> SqlScriptExport::FSource;

// Reads a script back for checks and failure messages. A file that cannot be opened gives an empty
// string, the same result as an empty file.
QString ReadText(const QString& File)
{
    QFile F(File);
    return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
}

// Runs a script file through the database's own client; returns the error output (empty when
// the client reported no error).
QString RunScript(const kmdbtest::Target& T, const QString& File)
{
    const kmtest::ServerInfo& I = T.info();
    QString Program;
    QStringList Args;
    QByteArray Input;
    // This stands outside the switch because the variable must still be set when the process is
    // started below; declared inside a case it would be gone at the break. It stays empty for the
    // other clients, which get their password as an argument or need none.
    std::optional<kmtest::ScopedEnv> Password;
    switch (T.backend()) {
    case Backend::PostgreSQL:
        Password.emplace("PGPASSWORD", I.password);
        Program = QStringLiteral("psql");
        // With ON_ERROR_STOP psql ends at the first failing statement with a nonzero exit code; by
        // default it would carry on with the rest of the file and exit with 0. The -X option keeps
        // a user's psqlrc from changing the run, and -q leaves out the progress messages.
        Args = {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                QStringLiteral("-h"), I.host, QStringLiteral("-p"), QString::number(I.port), QStringLiteral("-U"), I.user,
                QStringLiteral("-d"), I.database, QStringLiteral("-f"), File};
        break;
    case Backend::MariaDB: {
        Program = QStringLiteral("mariadb");
        // The --no-defaults option is only accepted as the first argument, so the order matters.
        // TCP is asked for by name because the client would otherwise use a socket file for
        // localhost and ignore the port. The character set is utf8mb4 because the source holds an
        // emoji, which needs four bytes in UTF-8.
        Args = {QStringLiteral("--no-defaults"), QStringLiteral("--protocol=tcp"), QStringLiteral("-h"), I.host,
                QStringLiteral("-P"), QString::number(I.port), QStringLiteral("-u"), I.user,
                QStringLiteral("--password=") + I.password, QStringLiteral("-D"), I.database,
                QStringLiteral("--default-character-set=utf8mb4")};
        QFile F(File);
        F.open(QIODevice::ReadOnly);
        // The mariadb client gets the script on its standard input, while the other three are
        // given the path of the file.
        Input = F.readAll();
        break;
    }
    case Backend::Firebird:
        Program = QStringLiteral("isql-fb");
        // The -b option makes isql-fb stop at the first error, and -ch UTF8 tells it how the bytes
        // of the script are encoded; without it the non-ASCII texts could be read in another
        // character set. The last argument names the database as host/port:path.
        Args = {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-ch"), QStringLiteral("UTF8"),
                QStringLiteral("-user"), I.user, QStringLiteral("-password"), I.password, QStringLiteral("-i"), File,
                QStringLiteral("%1/%2:%3").arg(I.host).arg(I.port).arg(I.database)};
        break;
    default:
        Program = QStringLiteral("sqlite3");
        // The .read command is passed as the statement to execute, so sqlite3 runs the file and
        // exits instead of waiting for input. With -bail it stops at the first error.
        Args = {QStringLiteral("-bail"), T.sqliteFile(), QStringLiteral(".read ") + File};
        break;
    }
    const kmtest::ProcessResult R = kmtest::RunProcess(Program, Args, Input);
    // A client that is not there must not look like a successful run, since callers take an empty
    // result as success.
    if (!R.started)
        return Program + QStringLiteral(" did not start");
    // Whatever the client writes to its error stream is returned, even with exit code 0. A mere
    // warning thus counts as a failure, and PostgreSQLEdgeValuesLoadUnderADaylightSavingZone
    // builds on that to notice a COMMIT without its BEGIN.
    QString Err = QString::fromUtf8(R.err).trimmed();
    // Covers a client that fails without saying why: exit code 3 and no error text give "exit code
    // 3", so the result is not empty.
    if (R.exitCode != 0 && Err.isEmpty())
        Err = QStringLiteral("exit code %1").arg(R.exitCode);
    return Err.trimmed();
}

// Walks both datasets in step and compares row by row, so both queries need the same ORDER BY. The
// fields are driven by the source; extra columns of the target go unnoticed. A failed ASSERT
// leaves only this function, not the test that called it, so the caller still reaches its DROP
// TABLE.
void ExpectSameRows(TDataSet& Src, TDataSet& Dst, int ExpectedRows = 5)
{
    Src.First();
    Dst.First();
    int Rows = 0;
    while (!Src.Eof()) {
        // Ends the comparison before a field of a row that does not exist is read.
        ASSERT_FALSE(Dst.Eof()) << "target has fewer rows";
        for (int I = 0; I < Src.FieldCount(); ++I) {
            const TField& S = Src.Fields()[I];
            // Columns are paired by name and not by position. The scripts for PostgreSQL write
            // lower-case names, id for the source's ID, so the lookup has to find a name across
            // that difference.
            const TField* D = Dst.FindField(S.FieldName());
            ASSERT_NE(D, nullptr) << S.FieldName().toStdString();
            SCOPED_TRACE(QStringLiteral("row %1, %2").arg(Src.FieldByName(QStringLiteral("ID")).AsInteger()).arg(S.FieldName()).toStdString());
            // NULL is compared before the value, which keeps it apart from an empty text: TXT is
            // '' in row 5 and NULL in row 3 of SRC, and a script that mixed them up would fail
            // here. Once both are NULL there is no value left to compare.
            ASSERT_EQ(S.IsNull(), D->IsNull());
            if (S.IsNull())
                continue;
            switch (S.DataType()) {
            case ftFloat:
                // The tolerance grows with the value because the amounts span many magnitudes: it
                // is 1e8 for 1e20 but 2.5e-19 for 2.5e-7. For 0 it is 0 as well, so a zero has to
                // come back as exactly zero.
                EXPECT_NEAR(S.AsFloat(), D->AsFloat(), std::fabs(S.AsFloat()) * 1e-12);
                break;
            case ftBCD:
            case ftFMTBcd:
                // A fixed tolerance is enough for prices with two decimals. It lets the rounding
                // of the conversion to double pass, while a difference of one cent, 99999.99
                // against 99999.98, is ten million times larger.
                EXPECT_NEAR(S.AsFloat(), D->AsFloat(), 1e-9);
                break;
            case ftBoolean:
                // Firebird's boolean columns of the script are CHAR(1) holding T or F.
                if (D->DataType() == ftString || D->DataType() == ftWideString || D->DataType() == ftFixedChar
                    || D->DataType() == ftFixedWideChar) {
                    // A CHAR column may come back padded with blanks, hence the trimming.
                    EXPECT_EQ(D->AsString().trimmed(), S.AsBoolean() ? QStringLiteral("T") : QStringLiteral("F"));
                } else {
                    EXPECT_EQ(S.AsBoolean(), D->AsBoolean());
                }
                break;
            case ftDate:
                EXPECT_EQ(S.AsDate(), D->AsDate());
                break;
            case ftTime:
                EXPECT_EQ(S.AsTime(), D->AsTime());
                break;
            case ftDateTime:
            case ftTimeStamp:
                EXPECT_EQ(S.AsQDateTime(), D->AsQDateTime());
                break;
            case ftInteger:
            case ftLargeint:
            case ftSmallint:
                // Integers are compared as 64-bit values and not as doubles. BIG in row 1 is
                // 9007199254740993, which is 2^53 + 1; a detour through double anywhere on the way
                // would turn it into 9007199254740992.
                EXPECT_EQ(S.AsLargeInt(), D->AsLargeInt());
                break;
            default:
                // Texts and memos, and any type not listed above, are compared as UTF-8 strings,
                // so tabs, line breaks and characters beyond the basic plane count exactly.
                EXPECT_EQ(S.AsString().toStdString(), D->AsString().toStdString());
            }
        }
        Src.Next();
        Dst.Next();
        ++Rows;
    }
    EXPECT_TRUE(Dst.Eof()) << "target has more rows";
    // Without the count two empty datasets would pass as equal, since the loop would not run once.
    EXPECT_EQ(Rows, ExpectedRows);
}

// One case of the round trip: the database whose client runs the script, and the kind of statement
// in it. A struct is needed because PostgreSQL takes part twice, once with INSERT and once with
// COPY.
struct RoundTrip {
    Backend B;
    TSQLStatementType Statement;
};

// WithParamInterface adds only the parameter. TestWithParam would bring a second ::testing::Test
// base beside the one that SqlScriptExport already has.
class SqlScriptRoundTrip : public SqlScriptExport, public ::testing::WithParamInterface<RoundTrip> {};

// The script with its CREATE TABLE goes from SRC through Script into a file, then through the
// database's own client into a new table, and is read back with a query. The text itself is hardly
// looked at; what counts is that the client accepts it and that the rows are equal.
TEST_P(SqlScriptRoundTrip, ClientRecreatesTheRows)
{
    const RoundTrip P = GetParam();
    KM_TARGET(T, P.B);
    // The table is created on a server that other runs may use too, so its name has to be unique;
    // the script holds a CREATE TABLE that would fail on an existing one.
    const QString Table = kmtest::UniqueName(QStringLiteral("kmsql"));
    TKMExport2SQL E;
    E.SetTargetDBType(T.drv());
    E.SetTableName(Table);
    E.SetIncludeDDL(true);
    // With five rows an interval of 2 puts commits after rows 2 and 4 and one at the end for row
    // 5. The client thus has to get through several transactions and a last one that is not full.
    E.SetCommitInterval(2);
    E.SetSQLStatementType(P.Statement);
    const QString Text = Script(E);
    const QString File = FDir.filePath(QStringLiteral("run.sql"));
    {
        // The inner scope closes the file before the client opens it; until then part of the text
        // could still be in the buffer of QFile.
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Text.toUtf8());
    }
    if (P.Statement == sttCopy) {
        // An exporter can fall back from COPY to INSERT, as SqlServerTransactionsAndCopyFallback
        // shows for MySQL. Without this check the COPY case would pass on INSERT statements and
        // test nothing new.
        EXPECT_TRUE(Text.contains(QLatin1String("COPY "))) << Text.toStdString();
    }
    const QString Err = RunScript(T, File);
    // The name has to be quoted for the target just as the script's own name is, otherwise a
    // server that folds unquoted names would look for a different table in the SELECT and the
    // DROP.
    const QString Quoted = QuoteObjectName(QStringLiteral("TABLE"), Table, T.drv(), dbtFireDAC);
    ASSERT_TRUE(Err.isEmpty()) << Err.toStdString() << "\n" << Text.toStdString();

    auto C = T.connect();
    C->Open();
    auto Dst = Open(QStringLiteral("SELECT * FROM %1 ORDER BY ID").arg(Quoted), C.get());
    auto Src = Open(QStringLiteral("SELECT * FROM SRC ORDER BY ID"));
    ExpectSameRows(*Src, *Dst);
    // The query is closed first because a statement that is still reading a table can keep it
    // locked against DROP TABLE.
    Dst->Close();
    C->ExecSQL(QStringLiteral("DROP TABLE %1").arg(Quoted));
    C->Close();
}

// The generator adds Copy or Insert to the name of the backend. PostgreSQL occurs twice in the
// list, and gtest requires the names of a suite's cases to be different.
INSTANTIATE_TEST_SUITE_P(Clients, SqlScriptRoundTrip,
                         ::testing::Values(RoundTrip{Backend::PostgreSQL, sttInsert},
                                           RoundTrip{Backend::PostgreSQL, sttCopy},
                                           RoundTrip{Backend::MariaDB, sttInsert},
                                           RoundTrip{Backend::Firebird, sttInsert},
                                           RoundTrip{Backend::SQLite, sttInsert}),
                         [](const ::testing::TestParamInfo<RoundTrip>& I) {
                             return std::string(kmdbtest::BackendName(I.param.B))
                                 + (I.param.Statement == sttCopy ? "Copy" : "Insert");
                         });

// The same from a PostgreSQL table into every client's database.
class SqlScriptFromPostgreSQL : public ::testing::TestWithParam<Backend> {};

// Here the source types come from PostgreSQL's driver and not from SQLite's, so the exporter sees
// real BOOLEAN, NUMERIC and TIMESTAMP columns. The expected rows are read again from the source
// table after the script has run.
TEST_P(SqlScriptFromPostgreSQL, ClientRecreatesTheRows)
{
    KM_TARGET(Pg, Backend::PostgreSQL);
    KM_TARGET(T, GetParam());
    const QString Src = kmtest::UniqueName(QStringLiteral("kmsqlsrc"));
    // The texts pass two levels of escaping. Four backslashes in the C++ literal are two in the
    // SQL, and E'...' makes one of them; \\t becomes \t and then a tab. The second text therefore
    // ends with a line break and the two characters \N, which look like the NULL marker of COPY.
    // Row 2 holds NULLs and row 3 empty texts, zeros and false, which must not be taken for each
    // other.
    Pg.exec(QStringList{
        QStringLiteral("CREATE TABLE %1 (ID INTEGER PRIMARY KEY, TXT VARCHAR(80), MEMO TEXT, AMOUNT DOUBLE PRECISION, "
                       "PRICE NUMERIC(12,2), FLAG BOOLEAN, D_DATE DATE, T_TIME TIME, DT_STAMP TIMESTAMP, BIG BIGINT)")
            .arg(Src),
        QStringLiteral("INSERT INTO %1 VALUES (1, E'it''s a \\\\ back\\ttab\\nline', E'Gr\u00fc\u00dfe \u20ac \\r\\n\\\\N', "
                       "-1.25e-5, 1234.56, true, '2024-02-29', '23:59:58', '2024-02-29 01:02:03', -9007199254740993)")
            .arg(Src),
        QStringLiteral("INSERT INTO %1 (ID) VALUES (2)").arg(Src),
        QStringLiteral("INSERT INTO %1 VALUES (3, '', '', 0, 0, false, '1970-01-01', '00:00:00', '1970-01-01 00:00:01', 0)")
            .arg(Src),
    });
    const QString Table = kmtest::UniqueName(QStringLiteral("kmsqldst"));
    auto PgC = Pg.connect();
    PgC->Open();
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("pg.sql"));
    {
        // The exporter is declared after the query it points to and so is destroyed before it. The
        // scope also ends the reading of the source before the client starts.
        TKMQuery Q;
        Q.SetConnection(PgC.get());
        Q.SetSQL(QStringLiteral("SELECT * FROM %1 ORDER BY ID").arg(Src));
        Q.Open();
        TKMExport2SQL E;
        E.SetTargetDBType(T.drv());
        E.SetTableName(Table);
        E.SetIncludeDDL(true);
        E.SetEncoding(QStringLiteral("UTF-8"));
        E.SetIncludeBOM(false);
        // COPY is used only where the target understands it; the other backends keep the
        // exporter's default, INSERT.
        if (GetParam() == Backend::PostgreSQL)
            E.SetSQLStatementType(sttCopy);
        E.SetSrcDataset(&Q);
        E.CheckMappings();
        E.ExportToFile(File);
        ASSERT_FALSE(E.ExportResult().Fail) << E.ExportResult().ErrorMessage.toStdString();
    }
    const QString Err = RunScript(T, File);
    // The script is read back only to show it beside the client's error message.
    QFile F(File);
    F.open(QIODevice::ReadOnly);
    ASSERT_TRUE(Err.isEmpty()) << Err.toStdString() << "\n" << F.readAll().toStdString();
    const QString Quoted = QuoteObjectName(QStringLiteral("TABLE"), Table, T.drv(), dbtFireDAC);
    auto C = T.connect();
    C->Open();
    {
        // Each side has its own connection, the source on PostgreSQL and the copy on the target.
        // Both queries end with this scope, before the tables they read are dropped below.
        TKMQuery SrcQ, DstQ;
        SrcQ.SetConnection(PgC.get());
        SrcQ.SetSQL(QStringLiteral("SELECT * FROM %1 ORDER BY ID").arg(Src));
        SrcQ.Open();
        DstQ.SetConnection(C.get());
        DstQ.SetSQL(QStringLiteral("SELECT * FROM %1 ORDER BY ID").arg(Quoted));
        DstQ.Open();
        ExpectSameRows(SrcQ, DstQ, 3);
    }
    C->ExecSQL(QStringLiteral("DROP TABLE %1").arg(Quoted));
    C->Close();
    PgC->ExecSQL(QStringLiteral("DROP TABLE %1").arg(Src));
    PgC->Close();
}

// An enum column (its longest label, its default as the catalog holds it) and timestamps with
// fractions of a second, scripted from PostgreSQL and run back into it.
TEST(SqlScriptFromPostgreSQLTypes, EnumsAndFractionsOfASecondComeBack)
{
    KM_TARGET(Pg, Backend::PostgreSQL);
    const QString Type = kmtest::UniqueName(QStringLiteral("kmrating"));
    const QString Src = kmtest::UniqueName(QStringLiteral("kmsqlenum"));
    const QString Dst = kmtest::UniqueName(QStringLiteral("kmsqlenumdst"));
    Pg.exec(QStringList{
        QStringLiteral("CREATE TYPE %1 AS ENUM ('G', 'PG', 'NC-17')").arg(Type),
        QStringLiteral("CREATE TABLE %1 (ID INTEGER PRIMARY KEY, RATING %2 DEFAULT 'G', AT TIMESTAMP)").arg(Src, Type),
        QStringLiteral("INSERT INTO %1 VALUES (1, 'NC-17', '2100-01-01 23:59:59.123'), (2, 'G', '1999-12-31 00:00:00.5'), "
                       "(3, NULL, '2024-02-29 13:45:10')")
            .arg(Src),
    });
    auto PgC = Pg.connect();
    PgC->Open();
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("enum.sql"));
    {
        TKMQuery Q;
        Q.SetConnection(PgC.get());
        Q.SetSQL(QStringLiteral("SELECT * FROM %1 ORDER BY ID").arg(Src));
        Q.Open();
        // The longest label is NC-17 with five characters, so a text column of size 5 holds each
        // label of the type.
        EXPECT_EQ(Q.FieldByName(QStringLiteral("rating")).Size(), 5);
        TKMExport2SQL E;
        E.SetTargetDBType(ddPGSQL);
        E.SetTableName(Dst);
        E.SetIncludeDDL(true);
        E.SetEncoding(QStringLiteral("UTF-8"));
        E.SetIncludeBOM(false);
        E.SetSrcDataset(&Q);
        E.CheckMappings();
        E.ExportToFile(File);
        ASSERT_FALSE(E.ExportResult().Fail) << E.ExportResult().ErrorMessage.toStdString();
    }
    QFile F(File);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QString Text = QString::fromUtf8(F.readAll());
    // The catalog holds the default as an expression, 'G' followed by a cast to the type. If that
    // whole expression were quoted as a text once more, the script would contain '''G'', and the
    // column would default to a string with quotes in it.
    EXPECT_FALSE(Text.contains(QLatin1String("'''G''"))) << Text.toStdString();
    // PostgreSQL stores an enum value in four bytes. A length taken from that storage size would
    // declare a column of four characters, too short for NC-17.
    EXPECT_FALSE(Text.contains(QLatin1String("(4)"))) << Text.toStdString();
    const QString Err = RunScript(Pg, File);
    ASSERT_TRUE(Err.isEmpty()) << Err.toStdString() << "\n" << Text.toStdString();
    // The rows are compared as the server's own text. It drops trailing zeros of a fraction, so .5
    // matches whether the script wrote .5 or .500. The NULL rating needs coalesce: a NULL would
    // make the whole concatenation NULL, and string_agg leaves such rows out.
    EXPECT_EQ(Pg.cli(QStringLiteral("SELECT string_agg(id || ' ' || coalesce(rating::text, '-') || ' ' || at, '|' ORDER BY id) "
                                    "FROM %1").arg(Dst)),
              QStringLiteral("1 NC-17 2100-01-01 23:59:59.123|2 G 1999-12-31 00:00:00.5|3 - 2024-02-29 13:45:10"));
    PgC->ExecSQL(QStringLiteral("DROP TABLE %1").arg(Dst));
    PgC->ExecSQL(QStringLiteral("DROP TABLE %1").arg(Src));
    // The type goes last, because the server refuses to drop it while the source table still has a
    // column of it.
    PgC->ExecSQL(QStringLiteral("DROP TYPE %1").arg(Type));
    PgC->Close();
}

// A table shaped like the film table of the usual PostgreSQL sample database: its key drawn
// from a sequence, an enum column with a cast default, a column of a domain, a NOT NULL
// numeric with a default, an array and a NOT NULL time stamp with microseconds. The script
// with its CREATE TABLE runs by psql into an empty schema (where neither the sequence nor the
// types exist) and gives the same rows, column defaults and NOT NULLs that can stand there.
TEST(SqlScriptFromPostgreSQLTypes, FilmLikeTableLoadsIntoAnEmptySchema)
{
    KM_TARGET(Pg, Backend::PostgreSQL);
    // The names are used unquoted, where PostgreSQL folds them to lower case, and also as a text
    // in the query on information_schema, where it does not. Lower case from the start makes both
    // mean the same schema.
    const QString Src = kmtest::UniqueName(QStringLiteral("kmfilmsrc")).toLower();
    const QString Dst = kmtest::UniqueName(QStringLiteral("kmfilmdst")).toLower();
    // The guard runs on every way out of the test, also after a failed ASSERT, and CASCADE takes
    // the sequence, the types and the tables with the schemas. The connection PgC is declared
    // later and so is gone by then, which keeps its open transactions or queries from blocking the
    // drop.
    const auto DropSchemas = qScopeGuard([&] {
        Pg.cli(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE; DROP SCHEMA IF EXISTS %2 CASCADE").arg(Src, Dst));
    });
    // The rows sit on the edges of the types: release years 1901 and 2155 are the limits of the
    // domain, the time stamps have one microsecond and 999999 of them, and the array is once NULL
    // and once empty. The film_id is not given, so the sequence hands out 1 to 4.
    Pg.exec(QStringList{
        QStringLiteral("CREATE SCHEMA %1").arg(Src),
        QStringLiteral("CREATE SCHEMA %1").arg(Dst),
        QStringLiteral("CREATE SEQUENCE %1.film_film_id_seq").arg(Src),
        QStringLiteral("CREATE TYPE %1.mpaa_rating AS ENUM ('G', 'PG', 'PG-13', 'R', 'NC-17')").arg(Src),
        QStringLiteral("CREATE DOMAIN %1.year AS integer CONSTRAINT year_check CHECK (VALUE >= 1901 AND VALUE <= 2155)").arg(Src),
        QStringLiteral("CREATE TABLE %1.film (film_id integer DEFAULT nextval('%1.film_film_id_seq'::regclass) NOT NULL "
                       "PRIMARY KEY, title character varying(255) NOT NULL, description text, release_year %1.year, "
                       "rental_duration smallint DEFAULT 3 NOT NULL, rental_rate numeric(4,2) DEFAULT 4.99 NOT NULL, "
                       "length smallint, replacement_cost numeric(5,2) DEFAULT 19.99 NOT NULL, "
                       "rating %1.mpaa_rating DEFAULT 'G'::%1.mpaa_rating, "
                       "last_update timestamp without time zone DEFAULT now() NOT NULL, special_features text[])")
            .arg(Src),
        QStringLiteral("INSERT INTO %1.film (title, description, release_year, rental_duration, rental_rate, length, "
                       "replacement_cost, rating, last_update, special_features) VALUES "
                       "('ACADEMY DINOSAUR', 'A Epic Drama of a Feminist', 2006, 6, 0.99, 86, 20.99, 'PG', "
                       "'2022-09-10 16:46:03.905795', '{\"Deleted Scenes\",\"Behind the Scenes\"}'), "
                       "('ACE GOLDFINGER', E'it''s \\\\ a \"quote\"', 2155, 3, 4.99, NULL, 12.99, 'G', "
                       "'2022-09-10 16:46:03.000001', '{Trailers}'), "
                       "('ADAPTATION HOLES', NULL, NULL, 7, 2.99, 50, 18.99, 'NC-17', '2022-09-10 23:59:59.999999', NULL), "
                       "('AFFAIR PREJUDICE', 'Grüße € 😀', 1901, 5, 2.99, 117, 26.99, NULL, '2022-09-10 16:46:03', '{}')")
            .arg(Src),
    });
    auto PgC = Pg.connect();
    PgC->Open();
    QTemporaryDir Dir;
    // Both kinds of script create the same table film in the same schema, so each pass has to drop
    // it before the next one starts.
    for (const TSQLStatementType Kind : {sttInsert, sttCopy}) {
        SCOPED_TRACE(Kind == sttCopy ? "COPY" : "INSERT");
        const QString File = Dir.filePath(QStringLiteral("film-%1.sql").arg(int(Kind)));
        {
            TKMQuery Q;
            Q.SetConnection(PgC.get());
            Q.SetSQL(QStringLiteral("SELECT * FROM %1.film ORDER BY film_id").arg(Src));
            Q.Open();
            TKMExport2SQL E;
            E.SetTargetDBType(ddPGSQL);
            // The name carries no schema, so the search path of the session that runs the script
            // decides where the table is created.
            E.SetTableName(QStringLiteral("film"));
            E.SetIncludeDDL(true);
            E.SetSQLStatementType(Kind);
            E.SetEncoding(QStringLiteral("UTF-8"));
            E.SetIncludeBOM(false);
            E.SetSrcDataset(&Q);
            E.CheckMappings();
            E.ExportToFile(File);
            ASSERT_FALSE(E.ExportResult().Fail) << E.ExportResult().ErrorMessage.toStdString();
        }
        const QString Text = ReadText(File);
        // The sequence exists only in the source schema; a default that calls nextval on it would
        // make the CREATE TABLE fail in the empty one. The same holds for the enum's name in the
        // next check.
        EXPECT_FALSE(Text.contains(QLatin1String("nextval"))) << Text.toStdString();
        EXPECT_FALSE(Text.contains(QLatin1String("mpaa_rating"))) << Text.toStdString();
        // psql with the empty schema alone on its search path: nothing of the source is seen.
        const kmtest::ServerInfo& I = Pg.info();
        const kmtest::ScopedEnv Password("PGPASSWORD", I.password);
        // The client library reads PGOPTIONS when it connects, so the search path is in force
        // before the first statement of the script. Both variables last until the end of this
        // pass; the queries below name their schema and do not depend on the path.
        const kmtest::ScopedEnv Path("PGOPTIONS", QStringLiteral("-c search_path=%1").arg(Dst));
        const kmtest::ProcessResult R = kmtest::RunProcess(
            QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                     QStringLiteral("-h"), I.host, QStringLiteral("-p"), QString::number(I.port),
                                     QStringLiteral("-U"), I.user, QStringLiteral("-d"), I.database, QStringLiteral("-f"), File});
        ASSERT_EQ(R.exitCode, 0) << R.err.toStdString() << "\n" << Text.toStdString();
        // Every value, as the server's text of it (enum and domain values as their text).
        const QString Row = QStringLiteral(
            "SELECT string_agg(concat_ws('|', film_id, title, coalesce(description, '~N'), coalesce(release_year::text, '~N'), "
            "rental_duration, rental_rate, coalesce(length::text, '~N'), replacement_cost, coalesce(rating::text, '~N'), "
            "to_char(last_update, 'YYYY-MM-DD HH24:MI:SS.US'), coalesce(special_features::text, '~N')), E'\\n' "
            "ORDER BY film_id) FROM %1.film");
        const QString Want = Pg.cli(Row.arg(Src));
        EXPECT_EQ(Pg.cli(Row.arg(Dst)).toStdString(), Want.toStdString());
        // Makes sure that the text compared above is not empty and that the source itself
        // delivered the full microseconds.
        EXPECT_TRUE(Want.contains(QLatin1String("23:59:59.999999"))) << Want.toStdString();
        // The NOT NULLs and the defaults that an empty database can hold.
        const QString Columns = QStringLiteral(
            "SELECT string_agg(column_name || ' ' || is_nullable || ' ' || coalesce(column_default, '-'), ', ' ORDER BY ordinal_position) "
            "FROM information_schema.columns WHERE table_schema = '%1' AND table_name = 'film' "
            "AND column_name IN ('film_id', 'title', 'rental_duration', 'rental_rate', 'replacement_cost', 'rating')");
        // film_id keeps its NOT NULL but has no default, as the sequence is not there. The numeric
        // defaults stay as plain numbers. The default of rating is now 'G'::text, because the
        // column has become a text column.
        EXPECT_EQ(Pg.cli(Columns.arg(Dst)).trimmed().toStdString(),
                  "film_id NO -, title NO -, rental_duration NO 3, rental_rate NO 4.99, replacement_cost NO 19.99, "
                  "rating YES 'G'::text");
        Pg.cli(QStringLiteral("DROP TABLE %1.film").arg(Dst));
    }
    // The same table scripted for MariaDB and SQLite, run by their clients into their databases:
    // the same values, time stamps to the microsecond (as hexadecimal UTF-8 text, so that no
    // client's quoting of backslashes and quotes stands between).
    const QString Want = Pg.cli(QStringLiteral(
        "SELECT string_agg(encode(convert_to(concat_ws('|', film_id, title, coalesce(description, '~N'), "
        "coalesce(release_year::text, '~N'), rental_duration, rental_rate, coalesce(length::text, '~N'), replacement_cost, "
        "coalesce(rating::text, '~N'), to_char(last_update, 'YYYY-MM-DD HH24:MI:SS.US'), "
        "coalesce(special_features::text, '~N')), 'UTF8'), 'hex'), E'\n' ORDER BY film_id) FROM %1.film").arg(Src));
    for (const Backend B : {Backend::MariaDB, Backend::SQLite}) {
        kmdbtest::Target T(B);
        // A database that is not there only loses its turn; the other one is still tested.
        if (!T.configured())
            continue;
        SCOPED_TRACE(kmdbtest::BackendName(B));
        const QString Table = kmtest::UniqueName(QStringLiteral("kmfilm")).toLower();
        const QString File = Dir.filePath(Table + QStringLiteral(".sql"));
        {
            TKMQuery Q;
            Q.SetConnection(PgC.get());
            Q.SetSQL(QStringLiteral("SELECT * FROM %1.film ORDER BY film_id").arg(Src));
            Q.Open();
            TKMExport2SQL E;
            E.SetTargetDBType(T.drv());
            E.SetTableName(Table);
            E.SetIncludeDDL(true);
            E.SetEncoding(QStringLiteral("UTF-8"));
            E.SetIncludeBOM(false);
            E.SetSrcDataset(&Q);
            E.CheckMappings();
            E.ExportToFile(File);
            ASSERT_FALSE(E.ExportResult().Fail) << E.ExportResult().ErrorMessage.toStdString();
        }
        const QString Err = RunScript(T, File);
        ASSERT_TRUE(Err.isEmpty()) << Err.toStdString() << "\n" << ReadText(File).toStdString();
        QString Got;
        if (B == Backend::MariaDB) {
            // Only %1 is filled in by arg; the other percent signs are formats of date_format and
            // reach the server unchanged. Its %f gives six digits, matching the US pattern of
            // PostgreSQL.
            Got = T.cli(QStringLiteral(
                "SELECT lower(hex(concat_ws('|', film_id, title, coalesce(description, '~N'), coalesce(release_year, '~N'), "
                "rental_duration, rental_rate, coalesce(length, '~N'), replacement_cost, coalesce(rating, '~N'), "
                "date_format(last_update, '%Y-%m-%d %H:%i:%s.%f'), coalesce(special_features, '~N')))) FROM %1 ORDER BY film_id")
                          .arg(Table));
        } else {
            // SQLite does not keep the scale of a decimal or pad a fraction, so the query restores
            // both. printf writes two decimals for the prices. A time stamp with a fraction gets
            // six zeros appended and is cut to 26 characters, the length of a date and time with
            // microseconds: a fraction .5 becomes .500000. One without a fraction, such as
            // 16:46:03, gets .000000.
            const kmtest::ProcessResult P = kmtest::RunProcess(
                QStringLiteral("sqlite3"),
                {T.sqliteFile(),
                 QStringLiteral("SELECT lower(hex(film_id || '|' || title || '|' || coalesce(description, '~N') || '|' || "
                                "coalesce(release_year, '~N') || '|' || rental_duration || '|' || printf('%.2f', rental_rate) || '|' || "
                                "coalesce(length, '~N') || '|' || printf('%.2f', replacement_cost) || '|' || coalesce(rating, '~N') || '|' || "
                                "CASE WHEN instr(last_update, '.') > 0 THEN substr(last_update || '000000', 1, 26) "
                                "ELSE last_update || '.000000' END || '|' || coalesce(special_features, '~N'))) "
                                "FROM %1 ORDER BY film_id").arg(Table)});
            ASSERT_EQ(P.exitCode, 0) << P.err.toStdString();
            Got = QString::fromUtf8(P.out);
        }
        const auto Lines = [](const QString& S) { return S.trimmed().split(u'\n', Qt::SkipEmptyParts); };
        // Decodes the digits of each line into text again, so that a failed comparison shows
        // readable films and not hexadecimal. The case of the digits makes no difference.
        const auto Texts = [](const QStringList& Hex) {
            QStringList R;
            for (const QString& H : Hex)
                R << QString::fromUtf8(QByteArray::fromHex(H.trimmed().toLatin1()));
            return R;
        };
        EXPECT_EQ(Texts(Lines(Got)), Texts(Lines(Want)));
        T.dropStale(Table);
    }
    PgC->Close();
}

INSTANTIATE_TEST_SUITE_P(Clients, SqlScriptFromPostgreSQL,
                         ::testing::Values(Backend::PostgreSQL, Backend::MariaDB, Backend::Firebird, Backend::SQLite),
                         kmdbtest::ParamName);

// Hostile table and column names in a script that sqlite3 and psql run into a database that
// also holds a table "victim": the script creates exactly the named table with exactly the
// named columns (a NUL, which no server takes in a name, dropped) and victim stays as it was.
class SqlScriptHostileNames : public SqlScriptExport, public ::testing::WithParamInterface<Backend> {};

TEST_P(SqlScriptHostileNames, ClientCreatesExactlyTheNamedObjects)
{
    const bool Pg = GetParam() == Backend::PostgreSQL;
    // Each name tries to end its quoting early, start a comment or add a statement. Others test
    // the length, with 200 letters, and characters outside ASCII. A script that did not double the
    // quote in the tenth name would close it at the quote and run the DROP TABLE that follows.
    const QStringList Columns = {
        QStringLiteral("\""), QStringLiteral("`"), QStringLiteral("["), QStringLiteral("\"\""), QStringLiteral("\"a\"\"b\""),
        QStringLiteral("x; DROP TABLE victim; --"), QStringLiteral("(x int); DROP TABLE victim; --"),
        QStringLiteral("a--b"), QStringLiteral("a/*b"), QStringLiteral("l\nb\"); DROP TABLE victim; --"),
        QString(200, u'w'), QString::fromUtf8("Grüße 名前 имя"), QString::fromUtf8("😀")};
    QStringList Defs;
    for (const QString& C : Columns)
        Defs << QuoteSQLName(C, ddSQLite) + QStringLiteral(" TEXT");
    // The source database is shared by both parameters of the suite, so the table may still be
    // there from the first one. The one row has the value v in each column, which makes the script
    // contain an INSERT with all the names as well as the CREATE TABLE.
    FSource->exec(QStringList{QStringLiteral("DROP TABLE IF EXISTS HOSTILE_COLS"),
                              QStringLiteral("CREATE TABLE HOSTILE_COLS (%1)").arg(Defs.join(QStringLiteral(", "))),
                              QStringLiteral("INSERT INTO HOSTILE_COLS VALUES (%1)")
                                  .arg(QStringList(Columns.size(), QStringLiteral("'v'")).join(u','))});
    QStringList Tables = {QStringLiteral("\""), QStringLiteral("x\"; DROP TABLE victim; --"), QStringLiteral("Say \"Hi\"3"),
                          QStringLiteral("["), QStringLiteral("`"), QStringLiteral("--"), QStringLiteral("/*"),
                          QStringLiteral("\"\""), QStringLiteral("a") + QChar(0) + QStringLiteral("b\"; DROP TABLE victim; --")};
    if (!Pg)
        Tables << QStringLiteral("\"public\".\"");  // PostgreSQL reads it as the table " of the schema public
    KM_TARGET(Probe, GetParam());
    int Run = 0;
    for (const QString& Table : Tables) {
        SCOPED_TRACE(Table.toStdString());
        // Each name gets a target of its own. For SQLite the CREATE TABLE victim below relies on
        // starting in a database without that table.
        kmdbtest::Target T(GetParam());
        // The PostgreSQL passes share one database, so a schema per pass takes the place of a
        // database of its own. The running number keeps the schemas of one test apart.
        const QString Schema = kmtest::UniqueName(QStringLiteral("kmhn")).toLower() + QString::number(++Run);
        if (Pg)
            T.exec(QStringList{QStringLiteral("CREATE SCHEMA %1").arg(Schema),
                               QStringLiteral("CREATE TABLE %1.victim (v INTEGER)").arg(Schema),
                               QStringLiteral("INSERT INTO %1.victim VALUES (42)").arg(Schema)});
        else
            T.exec(QStringList{QStringLiteral("CREATE TABLE victim (v INTEGER)"),
                               QStringLiteral("INSERT INTO victim VALUES (42)")});
        TKMExport2SQL E;
        E.SetTargetDBType(T.drv());
        E.SetTableName(Table);
        E.SetIncludeDDL(true);
        const QString Text = Script(E, QStringLiteral("SELECT * FROM HOSTILE_COLS"));
        // The expected columns come from the exporter's mappings and not from the list above,
        // because a target may not be able to hold a name as given: PostgreSQL keeps only 63
        // bytes, fewer than the 200 letters of one column. The mapped names are written in quotes
        // where needed, so the quotes are taken off before they are compared with the catalog.
        QStringList Expected;
        for (int I = 0; I < E.Mappings()->Count(); ++I)
            Expected << UnquoteIdentifier(E.Mappings()->GetItem(I)->TrgFieldName(), qsDoubleQuotes);
        // Makes sure that no column was lost on the way to the mappings, since the comparison with
        // the catalog alone would not show it.
        ASSERT_EQ(Expected.size(), Columns.size());
        const QString File = FDir.filePath(QStringLiteral("hostile.sql"));
        {
            // The same file serves every pass, so it is truncated; a shorter script would
            // otherwise end in the rest of the longer one before it.
            QFile F(File);
            ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The search path has to be set in front of the script, so that its table lands in the
            // schema of this pass and an unqualified victim in a hostile name would mean the one
            // stored there.
            if (Pg)
                F.write(QStringLiteral("SET search_path TO %1;\n").arg(Schema).toUtf8());
            F.write(Text.toUtf8());
        }
        const QString Err = RunScript(T, File);
        // A failure is noted but the pass goes on: the checks on victim say whether a name did
        // damage, and the schema is still dropped at the end.
        EXPECT_TRUE(Err.isEmpty()) << Err.toStdString() << "\n" << Text.toStdString();

        // The tables and their columns, read through the driver (names are values there).
        auto C = T.connect();
        C->Open();
        QSqlQuery Q(C->SqlDatabase());
        QStringList Found;
        ASSERT_TRUE(Q.exec(Pg ? QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = '%1' "
                                               "ORDER BY table_name").arg(Schema)
                              : QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")));
        while (Q.next())
            Found << Q.value(0).toString();
        // The expected name takes the same way as the given one: the NUL is removed, then
        // enclosing quotes are taken off. The name that starts with a, NUL, b is thus expected to
        // start with ab, with the quote and the DROP TABLE behind it as plain characters of the
        // name.
        const QString Named = UnquoteIdentifier(QString(Table).remove(QChar(0)), qsDoubleQuotes);
        QStringList Want{Named, QStringLiteral("victim")};
        // Both lists are sorted here because the collation of a database can order such signs
        // differently from QString.
        Want.sort();
        Found.sort();
        EXPECT_EQ(Found, Want);
        if (Pg) {
            // The names are bound as values, so no quoting by this test can hide a mistake in the
            // exporter's quoting. PostgreSQL has two placeholders, the schema first and then the
            // table; the bind calls below must keep that order.
            Q.prepare(QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema = ? AND "
                                     "table_name = ? ORDER BY ordinal_position"));
            Q.addBindValue(Schema);
        } else {
            Q.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"));
        }
        Q.addBindValue(Named);
        ASSERT_TRUE(Q.exec());
        QStringList Cols;
        while (Q.next())
            Cols << Q.value(0).toString();
        EXPECT_EQ(Cols, Expected);
        ASSERT_TRUE(Q.exec(Pg ? QStringLiteral("SELECT v FROM %1.victim").arg(Schema) : QStringLiteral("SELECT v FROM victim")));
        // Exactly one row with 42 has to be left, so neither a dropped, an emptied nor a changed
        // victim would pass.
        ASSERT_TRUE(Q.next());
        EXPECT_EQ(Q.value(0).toInt(), 42);
        EXPECT_FALSE(Q.next());
        // Releases the statement and its result before the schema is dropped and the connection
        // closed.
        Q.clear();
        if (Pg)
            C->ExecSQL(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(Schema));
        C->Close();
    }
}

INSTANTIATE_TEST_SUITE_P(Clients, SqlScriptHostileNames, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         kmdbtest::ParamName);

// Edge values of PostgreSQL, scripted as INSERT statements and as COPY, loaded by psql under a
// session time zone with daylight-saving gaps (Europe/Berlin): every value comes back equal, a
// TIMESTAMP in the gap and one in the doubled hour to the millisecond, and psql has nothing to
// warn of (each COMMIT has its BEGIN).
TEST_F(SqlScriptExport, PostgreSQLEdgeValuesLoadUnderADaylightSavingZone)
{
    KM_TARGET(T, Backend::PostgreSQL);
    const QString Src = kmtest::UniqueName(QStringLiteral("kmedge")).toLower();
    // In Berlin the clock jumped from 02:00 to 03:00 on 28 March 2021, so 02:30 did not exist that
    // day; on 31 October 02:30 came twice. A conversion through local time could shift either. BIG
    // holds both ends of the 64-bit range, and the decimals have 18 digits, more than a double can
    // carry.
    T.exec(QStringList{
        QStringLiteral("CREATE TABLE %1 (id int, ts timestamp(3), d date, t time(3), big bigint, n0 numeric(18,0), "
                       "n2 numeric(18,2), txt text)").arg(Src),
        QStringLiteral("INSERT INTO %1 VALUES "
                       "(1, '2021-03-28 02:30:00.5', '1850-01-01', '23:59:59.999', -9223372036854775808, "
                       "999999999999999999, -1234567890123456.78, E'Привет Γ α\\ttab\\r\\ncrlf ''q'''), "
                       "(2, '2021-10-31 02:30:00.25', '9999-12-31', '00:00:00', 9223372036854775807, "
                       "-999999999999999999, 9999999999999999.99, ''), "
                       "(3, '1850-01-01 00:00:00', '2021-03-28', '02:30:00.001', 0, 0, 0, NULL), "
                       "(4, '9999-12-31 23:59:59.999', NULL, NULL, NULL, NULL, NULL, 'x'), "
                       "(5, NULL, NULL, NULL, NULL, NULL, NULL, NULL)").arg(Src),
    });
    auto C = T.connect();
    C->Open();
    // A null result means that the variable was not set. It is then removed again at the end,
    // since setting it to an empty text would leave a different environment for the tests that
    // follow.
    const QByteArray SavedTz = qgetenv("PGTZ");
    const auto RestoreTz = qScopeGuard([&] {
        if (SavedTz.isNull())
            qunsetenv("PGTZ");
        else
            qputenv("PGTZ", SavedTz);
    });
    for (const TSQLStatementType Statement : {sttInsert, sttCopy}) {
        SCOPED_TRACE(int(Statement));
        const QString Dst = Src + (Statement == sttCopy ? QStringLiteral("_copy") : QStringLiteral("_ins"));
        TKMQuery Q;
        Q.SetConnection(C.get());
        Q.SetSQL(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(Src));
        Q.Open();
        TKMExport2SQL E;
        E.SetSrcDataset(&Q);
        E.SetTargetDBType(ddPGSQL);
        E.SetTableName(Dst);
        E.SetIncludeDDL(true);
        // Five rows with an interval of 2 give blocks of two, two and one. A COMMIT outside a
        // transaction only makes the server warn, but RunScript returns warnings too, so a missing
        // BEGIN fails the test.
        E.SetCommitInterval(2);
        E.SetSQLStatementType(Statement);
        E.SetEncoding(QStringLiteral("UTF-8"));
        E.SetIncludeBOM(false);
        E.CheckMappings();
        const QString File = FDir.filePath(Dst + QStringLiteral(".sql"));
        E.ExportToFile(File);
        ASSERT_FALSE(E.ExportResult().Fail) << E.ExportResult().ErrorMessage.toStdString();
        Q.Close();
        // The client library reads PGTZ when it connects. The connection C was opened earlier and
        // keeps its zone; psql is started afterwards, inherits the variable and loads the script
        // under Berlin time.
        qputenv("PGTZ", "Europe/Berlin");
        const QString Err = RunScript(T, File);
        EXPECT_TRUE(Err.isEmpty()) << Err.toStdString();
        // psql compares, column by column; the rows that differ are listed.
        const QString Diff = T.cli(QStringLiteral(
            "SELECT s.id FROM %1 s LEFT JOIN %2 d ON d.id = s.id WHERE d.id IS NULL OR s.ts IS DISTINCT FROM d.ts "
            "OR s.d IS DISTINCT FROM d.d OR s.t IS DISTINCT FROM d.t OR s.big IS DISTINCT FROM d.big "
            "OR s.n0 IS DISTINCT FROM d.n0 OR s.n2 IS DISTINCT FROM d.n2 OR s.txt IS DISTINCT FROM d.txt "
            "UNION ALL SELECT -count(*) FROM %2 HAVING count(*) <> 5").arg(Src, Dst));
        const auto Rows = [&](const QString& Table) {
            return T.cli(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(Table)).toStdString();
        };
        EXPECT_EQ(Diff.trimmed(), QString()) << Rows(Src) << "\n" << Rows(Dst) << "\n"
                                             << ReadText(File).toStdString();
        T.exec(QStringLiteral("DROP TABLE %1").arg(Dst));
    }
    C->Close();
    T.exec(QStringLiteral("DROP TABLE %1").arg(Src));
}

// SQLite keeps integers of 64 bits exact in a column of NUMERIC affinity, where FLOAT makes
// every value a double: the script of decimal columns declares NUMERIC and writes whole values
// without a decimal point; sqlite3 reads them back as the same integers.
TEST_F(SqlScriptExport, SQLiteScriptKeepsWholeDecimalsExact)
{
    KM_TARGET(T, Backend::SQLite);
    // N0 takes 18 digits, more than a double can hold, and 9007199254740993 is 2^53 + 1, the first
    // whole number that a double loses. The row with -0.5 shows that a real fraction is still kept
    // in the same column N2. The source table is dropped first because the database is shared by
    // the suite.
    FSource->exec(QStringList{
        QStringLiteral("DROP TABLE IF EXISTS WHOLE"),
        QStringLiteral("CREATE TABLE WHOLE (ID INTEGER, N0 NUMERIC(18,0), N2 NUMERIC(18,2))"),
        QStringLiteral("INSERT INTO WHOLE VALUES (1, 999999999999999999, 12), (2, -999999999999999999, -0.5), "
                       "(3, 0, 9007199254740993)"),
    });
    TKMExport2SQL E;
    E.SetTargetDBType(ddSQLite);
    E.SetTableName(QStringLiteral("WHOLE_COPY"));
    E.SetIncludeDDL(true);
    const QString Text = Script(E, QStringLiteral("SELECT * FROM WHOLE ORDER BY ID"));
    const QString File = FDir.filePath(QStringLiteral("whole.sql"));
    {
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Text.toUtf8());
    }
    const QString Err = RunScript(T, File);
    ASSERT_TRUE(Err.isEmpty()) << Err.toStdString() << "\n" << Text.toStdString();
    // typeof shows how sqlite3 has stored each value. A literal such as 12.0 in a FLOAT column
    // would come back as real, and 999999999999999999 would have been rounded to 1e18. Only the
    // -0.5 may be real.
    EXPECT_EQ(T.cli(QStringLiteral("SELECT typeof(N0), N0, typeof(N2), N2 FROM WHOLE_COPY ORDER BY ID")).trimmed(),
              QStringLiteral("integer|999999999999999999|integer|12\n"
                             "integer|-999999999999999999|real|-0.5\n"
                             "integer|0|integer|9007199254740993"))
        << Text.toStdString();
}

TEST_F(SqlScriptExport, InsertsWithCommitsEveryIntervalRows)
{
    TKMExport2SQL E;
    E.SetTargetDBType(ddFB);
    E.SetTableName(QStringLiteral("T"));
    // With three rows the first COMMIT follows rows 1 and 4 and the second closes the block that
    // holds only row 5. The count goes by exported rows, not by the ID values.
    E.SetCommitInterval(2);
    // The alias NAME has to appear as the column of the script, and the text \N must stay as it
    // is, since it has a meaning only in COPY.
    const QString Text = Script(E, QStringLiteral("SELECT ID, TXT AS NAME FROM SRC WHERE ID IN (1, 4, 5) ORDER BY ID"));
    EXPECT_EQ(Text.toStdString(),
              "INSERT INTO T(ID, NAME) VALUES (1, 'plain');\r\n"
              "INSERT INTO T(ID, NAME) VALUES (4, '\\N');\r\n"
              "COMMIT;\r\n"
              "INSERT INTO T(ID, NAME) VALUES (5, '');\r\n"
              "COMMIT;\r\n");
}

TEST_F(SqlScriptExport, LiteralsPerDialect)
{
    // One expected piece of script per dialect. MySQL reads a backslash in a string as an escape,
    // so it is doubled there and left single elsewhere. The boolean is false, 0 or 'F' depending
    // on what the target offers. In COPY the quote stays single, while tab and line break are
    // written as \t and \n because the raw characters would end the field and the row.
    struct Case {
        TDBDrv Drv;
        TSQLStatementType Statement;
        const char* Expected;
    };
    // Row 2: a quote, a backslash, a tab and a line break, and a false boolean.
    const Case Cases[] = {
        {ddPGSQL, sttInsert, "(2, 'it''s a \\ back\ttab\nline', false)"},
        {ddMYSQL, sttInsert, "(2, 'it''s a \\\\ back\ttab\nline', 0)"},
        {ddFB, sttInsert, "(2, 'it''s a \\ back\ttab\nline', 'F')"},
        {ddSQLite, sttInsert, "(2, 'it''s a \\ back\ttab\nline', 0)"},
        {ddORA, sttInsert, "(2, 'it''s a \\ back\ttab\nline', 'F')"},
        {ddMSSQL, sttInsert, "(2, 'it''s a \\ back\ttab\nline', 0)"},
        {ddPGSQL, sttCopy, "2\tit's a \\\\ back\\ttab\\nline\tfalse\r\n"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(int(C.Drv));
        TKMExport2SQL E;
        E.SetTargetDBType(C.Drv);
        E.SetSQLStatementType(C.Statement);
        // No table name is set, so Script uses T; only the values are searched for, which leaves
        // the quoting of names to other tests.
        const QString Text = Script(E, QStringLiteral("SELECT ID, TXT, FLAG FROM SRC WHERE ID = 2"));
        EXPECT_TRUE(Text.contains(QString::fromUtf8(C.Expected))) << Text.toStdString();
    }
}

TEST_F(SqlScriptExport, NullsAndTextsThatLookLikeMarkers)
{
    TKMExport2SQL E;
    E.SetTargetDBType(ddPGSQL);
    E.SetSQLStatementType(sttCopy);
    // An interval of 0 means no commits between the rows. The single end marker and the single
    // COMMIT counted below show that all rows are in one COPY block.
    E.SetCommitInterval(0);
    const QString Text = Script(E, QStringLiteral("SELECT ID, TXT, AMOUNT FROM SRC WHERE ID IN (3, 4) ORDER BY ID"));
    // A NULL is \N; a text "\N" keeps its backslash doubled, so that it stays a text.
    EXPECT_TRUE(Text.contains(QLatin1String("3\t\\N\t\\N\r\n"))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QLatin1String("4\t\\\\N\t1E20\r\n"))) << Text.toStdString();
    // The line with \. ends the data of a COPY. If it were missing, psql would read the COMMIT as
    // another row.
    EXPECT_EQ(Text.count(QLatin1String("\\.\r\n")), 1);
    EXPECT_EQ(Text.count(QLatin1String("COMMIT;")), 1);
    // The date style is set before the transaction begins, and both come before COPY, because
    // everything after the COPY line is read as data.
    EXPECT_TRUE(Text.startsWith(QLatin1String("SET datestyle = 'ISO,DMY';\r\nBEGIN;\r\nCOPY "))) << Text.toStdString();
}

TEST_F(SqlScriptExport, ReusedExporterFollowsItsCurrentSettings)
{
    TKMExport2SQL E;
    E.SetTargetDBType(ddSQLite);
    E.SetExportMode(emNone);
    E.SetTableName(QStringLiteral("FIRST"));
    // The first run fixes a name and a dialect that the second one changes. Anything the exporter
    // kept from it, such as the old table name or the old quoting, would appear in the second
    // script, which must use SECOND in backquotes.
    const QString A = Script(E, QStringLiteral("SELECT ID FROM SRC WHERE ID = 1"));
    EXPECT_TRUE(A.contains(QLatin1String("INSERT INTO FIRST(ID) VALUES (1);"))) << A.toStdString();
    E.SetTableName(QStringLiteral("SECOND"));
    E.SetTargetDBType(ddMYSQL);
    const QString B = Script(E, QStringLiteral("SELECT ID FROM SRC WHERE ID = 1"));
    EXPECT_TRUE(B.contains(QLatin1String("INSERT INTO `SECOND`(ID) VALUES (1);"))) << B.toStdString();
}

TEST_F(SqlScriptExport, MergeUpdateAndDeleteStatements)
{
    // Row 1 has a value in each column and row 3 has NULL in TXT and AMOUNT, so one query serves
    // both kinds of literal and, where TXT is a key, the comparison with NULL.
    const QString Sql = QStringLiteral("SELECT ID, TXT, AMOUNT FROM SRC WHERE ID IN (1, 3) ORDER BY ID");
    {
        TKMExport2SQL E;
        E.SetTargetDBType(ddORA);
        E.SetSQLStatementType(sttMerge);
        E.SetKeyFieldsCommaSeparated(QStringLiteral("ID"));
        const QString Text = Script(E, Sql);
        // The key appears in the ON condition and in the INSERT list but not under UPDATE SET: a
        // matched row already has that ID, and Oracle does not allow columns of the ON clause to
        // be updated.
        EXPECT_TRUE(Text.startsWith(QLatin1String("MERGE INTO T t\r\nUSING (\r\n  SELECT\r\n  1 as \"ID\",\r\n"
                                                  "  'plain' as \"TXT\",\r\n  1.5 as \"AMOUNT\"\r\n  FROM dual\r\n) q\r\n"
                                                  "ON (t.ID = q.ID)\r\nWHEN NOT MATCHED THEN\r\nINSERT (\r\n  ID, TXT, AMOUNT\r\n)\r\n"
                                                  "VALUES (\r\n  q.ID, q.TXT, q.AMOUNT\r\n)\r\nWHEN MATCHED THEN\r\nUPDATE SET\r\n"
                                                  "  t.TXT = q.TXT,\r\n  t.AMOUNT = q.AMOUNT\r\n;\r\n")))
            << Text.toStdString();
        EXPECT_EQ(E.GetDescription(), QStringLiteral("SQL MERGE"));
    }
    {
        TKMExport2SQL E;
        E.SetTargetDBType(ddPGSQL);
        E.SetSQLStatementType(sttMerge);
        E.SetKeyFieldsCommaSeparated(QStringLiteral("ID"));
        const QString Text = Script(E, Sql);
        // PostgreSQL gets its upsert in place of MERGE: the row is inserted, and on a conflict in
        // the key the other columns take the values of EXCLUDED, the row that could not be
        // inserted.
        EXPECT_TRUE(Text.startsWith(QLatin1String("BEGIN;\r\nINSERT INTO \"T\" as t (id, txt, amount)\r\nSELECT\r\n  1 as \"id\",\r\n"
                                                  "  'plain' as \"txt\",\r\n  1.5 as \"amount\"\r\nON CONFLICT (id) DO\r\n"
                                                  "UPDATE SET\r\n  txt = EXCLUDED.txt,\r\n  amount = EXCLUDED.amount\r\n;\r\n")))
            << Text.toStdString();
    }
    {
        // Firebird without a parent: the UPDATE, then the INSERT commented out; one row each.
        TKMExport2SQL E;
        E.SetTargetDBType(ddFB);
        E.SetSQLStatementType(sttMerge);
        // With a commit after each row the counts below show that the UPDATE and its commented
        // INSERT are one exported row: two source rows give two commits, not four.
        E.SetCommitInterval(1);
        E.SetKeyFieldsCommaSeparated(QStringLiteral("ID"));
        const QString Text = Script(E, Sql);
        EXPECT_TRUE(Text.startsWith(QLatin1String("UPDATE T t\r\nSET\r\n  TXT = 'plain',\r\n  AMOUNT = 1.5\r\nWHERE t.ID = 1;\r\n"
                                                  "/*INSERT INTO T(ID, TXT, AMOUNT) VALUES (1, 'plain', 1.5);*/\r\nCOMMIT;\r\n")))
            << Text.toStdString();
        EXPECT_EQ(E.RowsExported(), 2);
        EXPECT_EQ(Text.count(QLatin1String("COMMIT;")), 2);
    }
    {
        TKMExport2SQL E;
        E.SetTargetDBType(ddMYSQL);
        E.SetSQLStatementType(sttMerge);
        E.SetKeyFieldsCommaSeparated(QStringLiteral("ID"));
        const QString Text = Script(E, Sql);
        // The pair of statements works for both cases. If the row exists, the UPDATE changes it
        // and INSERT IGNORE skips the duplicate key; if not, the UPDATE finds nothing and the
        // INSERT adds the row.
        EXPECT_TRUE(Text.contains(QLatin1String("WHERE t.ID = 1;\r\nINSERT IGNORE INTO `T`(ID, TXT, AMOUNT) VALUES (1, 'plain', 1.5);\r\n")))
            << Text.toStdString();
    }
    {
        // A commented-out INSERT cannot be ended early by a value.
        TKMExport2SQL E;
        E.SetTargetDBType(ddSQLite);
        E.SetSQLStatementType(sttMerge);
        E.SetKeyFieldsCommaSeparated(QStringLiteral("ID"));
        const QString Text = Script(E, QStringLiteral("SELECT ID, MEMO FROM SRC WHERE ID = 4"));
        EXPECT_TRUE(Text.contains(QLatin1String("/*INSERT INTO T(ID, MEMO) VALUES (4, '* / DROP TABLE SRC; / *');*/")))
            << Text.toStdString();
    }
    {
        TKMExport2SQL E;
        E.SetTargetDBType(ddPGSQL);
        E.SetSQLStatementType(sttUpdate);
        E.SetKeyFieldsCommaSeparated(QStringLiteral("TXT, ID"));
        const QString Text = Script(E, Sql);
        // Both keys go to the WHERE, in the order in which they were given, TXT before ID, and
        // leave AMOUNT as the only column to set.
        EXPECT_TRUE(Text.contains(QLatin1String("UPDATE \"T\" t\r\nSET\r\n  amount = 1.5\r\nWHERE t.txt = 'plain' AND t.id = 1;\r\n")))
            << Text.toStdString();
        // A NULL key is written as "is null", because a comparison with = null is not true for any
        // row and the UPDATE would change nothing.
        EXPECT_TRUE(Text.contains(QLatin1String("SET\r\n  amount = null\r\nWHERE t.txt is null AND t.id = 3;\r\n")))
            << Text.toStdString();
    }
    {
        TKMExport2SQL E;
        E.SetTargetDBType(ddPGSQL);
        E.SetSQLStatementType(sttUpdate);
        const QString Text = Script(E, Sql);
        // Without a key field the WHERE gets a placeholder that no server can parse. The statement
        // fails instead of running without a condition and changing the whole table; one such line
        // appears for each of the two rows.
        EXPECT_EQ(Text.count(QLatin1String("WHERE t.<no key field> = ?;")), 2) << Text.toStdString();
    }
    {
        TKMExport2SQL E;
        E.SetTargetDBType(ddPGSQL);
        E.SetSQLStatementType(sttDelete);
        E.SetUseParameterizedQueries(true);
        E.SetKeyFieldsCommaSeparated(QStringLiteral("ID,NOPE"));
        const QString Text = Script(E, Sql);
        // With parameters the value is replaced by the name of the source field in triple braces.
        // A key that the dataset does not have, NOPE, becomes a marker that makes the statement
        // invalid instead of being left out, which would make the DELETE match more rows.
        EXPECT_TRUE(Text.contains(QLatin1String("DELETE FROM \"T\" t WHERE t.id = {{{ID}}} AND t.<wrong key field> = ?;\r\n")))
            << Text.toStdString();
    }
}

TEST_F(SqlScriptExport, SqlServerTransactionsAndCopyFallback)
{
    TKMExport2SQL E;
    E.SetTargetDBType(ddMSSQL);
    // Five rows with an interval of 3 make two transactions, of three rows and of two, so the
    // second BEGIN TRANSACTION must come without an empty third one after the last row.
    E.SetCommitInterval(3);
    const QString Text = Script(E, QStringLiteral("SELECT ID FROM SRC ORDER BY ID"));
    EXPECT_EQ(Text.count(QLatin1String("BEGIN TRANSACTION;\r\n")), 2);
    EXPECT_EQ(Text.count(QLatin1String("COMMIT;\r\n--GO\r\n")), 2);
    EXPECT_TRUE(Text.endsWith(QLatin1String("(5);\r\nCOMMIT;\r\n--GO\r\n"))) << Text.toStdString();

    TKMExport2SQL M;
    M.SetTargetDBType(ddMYSQL);
    M.SetSQLStatementType(sttCopy);
    const QString Text2 = Script(M, QStringLiteral("SELECT ID FROM SRC WHERE ID = 1"));
    // The fallback is visible from outside: after the export the exporter reports INSERT as its
    // type, and the description follows it.
    EXPECT_EQ(M.SQLStatementType(), sttInsert);
    EXPECT_EQ(M.GetDescription(), QStringLiteral("SQL INSERT"));
    EXPECT_TRUE(Text2.startsWith(QLatin1String("INSERT INTO `T`(ID) VALUES (1);"))) << Text2.toStdString();
}

TEST(SqlScriptOptions, SeparatorKeysAndSettingsStream)
{
    TKMExport2SQL E;
    // An empty separator is not accepted and becomes the semicolon, as statements without one
    // would run together.
    E.SetSeparator(QString());
    EXPECT_EQ(E.Separator(), QStringLiteral(";"));
    // A line break inside the separator follows the line terminator, in both directions: \r\nGO
    // turns into \nGO and back again. The order of the two calls matters here, because the
    // separator is adapted after it was set.
    E.SetSeparator(QStringLiteral("\r\nGO"));
    E.SetLineTerminator(QStringLiteral("\n"));
    EXPECT_EQ(E.Separator(), QStringLiteral("\nGO"));
    E.SetLineTerminator(QStringLiteral("\r\n"));
    EXPECT_EQ(E.Separator(), QStringLiteral("\r\nGO"));
    // The list is split at commas and blanks, except inside double quotes: "B C" stays one field
    // and loses its quotes, while D E becomes two. Empty entries between commas are dropped.
    E.SetKeyFieldsCommaSeparated(QStringLiteral(" A, \"B C\" ,, D E "));
    EXPECT_EQ(E.KeyFields(), (QStringList{QStringLiteral("A"), QStringLiteral("B C"), QStringLiteral("D"), QStringLiteral("E")}));

    E.SetTargetDBType(ddPGSQL);
    E.SetSQLStatementType(sttCopy);
    E.SetTableName(QStringLiteral("ORDERS"));
    E.SetCommitInterval(7);
    QBuffer B;
    B.open(QIODevice::ReadWrite);
    E.SaveToStream(B);
    // Writing leaves the position at the end of the buffer, so without going back the load would
    // find nothing to read.
    B.seek(0);
    // A new exporter does the loading, so each value checked below must have come through the
    // stream and cannot be left over from E.
    TKMExport2SQL R;
    R.LoadFromStream(B);
    EXPECT_EQ(R.TargetDBType(), ddPGSQL);
    EXPECT_EQ(R.SQLStatementType(), sttCopy);
    EXPECT_EQ(R.TableName(), QStringLiteral("ORDERS"));
    EXPECT_EQ(R.CommitInterval(), 7);
    EXPECT_EQ(R.KeyFields(), E.KeyFields());
}

} // namespace
