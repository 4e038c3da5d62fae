// Export into database tables: an SQLite source with every kind of column, NULLs and Unicode
// written into PostgreSQL, MariaDB, SQLite (through the ADO-like engine over ODBC) and Firebird,
// in each export mode and each way of writing rows, checked with the servers' own clients.
#include "../db/kmDBTestHelpers.h"
#include "kmTestSupport.h"

#include "kmDBConnection.h"
#include "kmDBDataSet.h"
#include "kmExport_DB.h"
#include "kmExport_SQL.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <gtest/gtest.h>
#include <vector>

using kmdbtest::Backend;

namespace {

// Rows in the source (KM_EXPORT_DB_ROWS raises it for a full run).
int SourceRows()
{
    const int N = qEnvironmentVariableIntValue("KM_EXPORT_DB_ROWS");
    return N > 0 ? N : 120;
}

enum class Way { Params, Generated, Dataset };
const char* WayName(Way W)
{
    switch (W) {
    case Way::Params: return "parameterized";
    case Way::Generated: return "generated";
    case Way::Dataset: return "data set";
    }
    return "?";
}

class DBTableExport : public ::testing::TestWithParam<Backend> {
protected:
    static void SetUpTestSuite()
    {
        FSource = std::make_unique<kmdbtest::Target>(Backend::SQLite);
        if (!FSource->configured())
            return;
        const int N = SourceRows();
        // Every seventh text is NULL, every fifth row has NULLs in the other columns; texts hold
        // quotes, backslashes, line breaks, characters beyond the basic plane and SQL.
        FSource->exec(QStringList{
            QStringLiteral("CREATE TABLE SRC (id INTEGER PRIMARY KEY, txt VARCHAR(80), memo TEXT, amount DOUBLE, "
                           "price NUMERIC(12,2), flag BOOLEAN, d_date DATE, dt_stamp DATETIME, big BIGINT)"),
            QStringLiteral(
                "INSERT INTO SRC WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x < %1) "
                "SELECT x, CASE WHEN x % 7 = 0 THEN NULL ELSE 'Grüße € 😀 ''q'' \\ :p ' || x END, "
                "CASE WHEN x % 5 = 0 THEN NULL ELSE 'line1' || char(10) || 'line2 ; DROP TABLE SRC; -- ' || x END, "
                "CASE WHEN x % 5 = 0 THEN NULL ELSE x * 1.5 END, "
                "CASE WHEN x % 5 = 0 THEN NULL ELSE round(x * 0.01, 2) END, "
                "CASE WHEN x % 5 = 0 THEN NULL ELSE x % 2 END, "
                "CASE WHEN x % 5 = 0 THEN NULL ELSE date('2020-01-01', '+' || (x % 1000) || ' days') END, "
                "CASE WHEN x % 5 = 0 THEN NULL ELSE datetime('2020-01-01 10:11:12', '+' || x || ' minutes') END, "
                "CASE WHEN x % 5 = 0 THEN NULL ELSE 9000000000000 + x END FROM c")
                .arg(N)});
    }
    static void TearDownTestSuite() { FSource.reset(); }

    void SetUp() override
    {
        KM_REQUIRE(FSource->configured(), "sqlite3 is not installed");
        FSourceConn = FSource->connect();
        FDest = std::make_unique<kmdbtest::Target>(GetParam());
        KM_REQUIRE(FDest->configured(), std::string(kmdbtest::BackendName(GetParam())) + " not configured");
        if (GetParam() == Backend::PostgreSQL)
            KM_REQUIRE(kmtest::GetServerInfo(kmtest::Server::OdbcPostgreSQL).configured, "ODBC PostgreSQL not configured");
        if (GetParam() == Backend::SQLite)
            FSQLiteTarget = FScratch.file(QStringLiteral("target.sqlite"));
    }

    void TearDown() override
    {
        for (const QString& T : FTables)
            if (GetParam() != Backend::SQLite)
                FDest->dropStale(Ident(T));
    }

    std::unique_ptr<TKMQuery> Source(const QString& SQL = QStringLiteral("SELECT * FROM SRC ORDER BY id"))
    {
        auto Q = std::make_unique<TKMQuery>();
        Q->SetConnection(FSourceConn.get());
        Q->SetSQL(SQL);
        Q->Open();
        return Q;
    }

    QString NewTable(const QString& Prefix)
    {
        const QString T = kmtest::UniqueName(Prefix).toLower();
        FTables << T;
        return T;
    }

    // A name as the target's clients must write it (the export keeps the source's lower case).
    QString Ident(const QString& Name) const
    {
        if (GetParam() == Backend::MariaDB)
            return u'`' + Name + u'`';
        return u'"' + Name + u'"';
    }

    // A column as the target keeps it: plain source names take the case the kind folds to.
    QString Col(const QString& Name) const
    {
        return Ident(GetParam() == Backend::Firebird ? Name.toUpper() : Name);
    }

    // A new target of the right kind, connected.
    std::unique_ptr<TKMExportDBConnTarget> MakeTarget()
    {
        const kmtest::ServerInfo& I = FDest->info();
        if (GetParam() == Backend::Firebird) {
            auto E = std::make_unique<TKMExportIB>();
            FConns.push_back(FDest->connect());
            FConns.back()->Open();
            E->SetDB(FConns.back().get());
            E->SetTargetDatabaseType(ddFB);
            return E;
        }
        auto E = std::make_unique<TKMExportADO>();
        if (GetParam() == Backend::SQLite || GetParam() == Backend::MariaDB) {
            // A connection handed in by the caller, through the data set layer's own drivers:
            // the SQLite ODBC driver is an ANSI driver (the driver manager narrows statement
            // texts to 8 bits), and the MariaDB ODBC driver appends a NUL to bound texts with
            // characters beyond the basic plane.
            std::unique_ptr<TKMConnection> C;
            if (GetParam() == Backend::SQLite) {
                C = std::make_unique<TKMConnection>();
                C->SetDBDrv(ddSQLite);
                C->SetDatabase(FSQLiteTarget);
            } else {
                C = FDest->connect();
            }
            C->Open();
            FConns.push_back(std::move(C));
            E->SetDB(FConns.back().get());
            E->SetTargetDatabaseType(FDest->drv());
            return E;
        }
        switch (GetParam()) {
        case Backend::PostgreSQL:
            E->SetConnectionString(QStringLiteral("Provider=MSDASQL;DSN=") + kmtest::GetServerInfo(kmtest::Server::OdbcPostgreSQL).database);
            E->SetUserName(I.user);
            E->SetPassword(I.password);
            break;
        case Backend::MariaDB:
            E->SetConnectionString(QStringLiteral("Provider=MSDASQL;DSN=") + kmtest::GetServerInfo(kmtest::Server::OdbcMariaDB).database);
            E->SetUserName(I.user);
            E->SetPassword(I.password);
            break;
        default:
            break;
        }
        return E;
    }

    QString Cli(const QString& SQL) const
    {
        if (GetParam() == Backend::SQLite)
            return kmtest::SqliteCli(FSQLiteTarget, SQL);
        QString Out = FDest->cli(SQL);
        if (GetParam() == Backend::MariaDB)
            Out.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));  // the client escapes backslashes
        return Out;
    }

    // Count, sums and counts of non-null values that every kind reads alike.
    QString Checksum(const QString& Table, const QString& Where = QString()) const
    {
        const QString Len = GetParam() == Backend::SQLite ? QStringLiteral("length") : QStringLiteral("char_length");
        auto C = [&](const char* N) { return Col(QString::fromLatin1(N)); };
        return Cli(QStringLiteral("SELECT count(*), count(distinct %1), sum(%1), count(%2), sum(%3(%2)), count(%4), "
                                  "count(%5), count(%6), count(%7), count(%8), sum(%9) FROM %10%11")
                       .arg(C("id"), C("txt"), Len, C("memo"), C("amount"), C("price"), C("flag"), C("d_date"))
                       .arg(C("big"), Ident(Table), Where));
    }

    static QString SourceChecksum(const QString& Where = QString())
    {
        return kmtest::SqliteCli(FSource->sqliteFile(),
                                 QStringLiteral("SELECT count(*), count(distinct id), sum(id), count(txt), "
                                                "sum(length(txt)), count(memo), count(amount), count(price), "
                                                "count(flag), count(d_date), sum(big) FROM SRC") + Where);
    }

    // One export run as a caller makes it: options, source, Connect, CreateTarget, ExportToDB.
    bool Run(const QString& Table, TExportMode Mode, Way W, TDataSet* Src, std::unique_ptr<TKMExportDBConnTarget>* Keep = nullptr,
             const std::function<void(TKMExportDBConnTarget&)>& Setup = {})
    {
        // Firebird DDL of test processes running at once takes turns.
        const std::unique_ptr<QLockFile> Lock = FDest->ddlLock();
        auto E = MakeTarget();
        // However the run ends, the target goes first (unless kept), then the run's connections.
        const auto CloseRun = qScopeGuard([&] {
            if (Keep && E)
                *Keep = std::move(E);
            E.reset();
            FConns.clear();
        });
        E->SetSrcDataset(Src);
        E->SetTargetTableName(Table);
        E->SetExportMode(Mode);
        E->SetSQLCommandExport(W != Way::Dataset);
        E->SetUseParameterizedQueries(W == Way::Params);
        if (Setup)
            Setup(*E);
        EXPECT_TRUE(E->Connect()) << E->ExportResult().ErrorMessage.toStdString();
        const bool Go = E->CreateTarget();
        if (Go) {
            E->ExportToDB();
            E->CloseTarget();
        }
        return Go;
    }

    static std::unique_ptr<kmdbtest::Target> FSource;
    std::unique_ptr<TKMConnection> FSourceConn;
    std::unique_ptr<kmdbtest::Target> FDest;
    std::vector<std::unique_ptr<TKMConnection>> FConns;
    kmtest::ScratchDir FScratch;
    QString FSQLiteTarget;
    QStringList FTables;
};
std::unique_ptr<kmdbtest::Target> DBTableExport::FSource;

// Each way of writing rows, in each mode that writes rows: the target holds exactly the source
// rows (appending a second time doubles them), with the Unicode text unchanged.
TEST_P(DBTableExport, EveryModeAndWayWritesEachRowOnce)
{
    const QString Expected = SourceChecksum();
    const QStringList Parts = Expected.split(u'|');
    QStringList Doubled = Parts;
    for (int I : {0, 2, 3, 4, 5, 6, 7, 8, 9, 10})
        Doubled[I] = QString::number(Parts[I].toLongLong() * 2);
    for (Way W : {Way::Params, Way::Generated, Way::Dataset}) {
        SCOPED_TRACE(WayName(W));
        auto Src = Source();
        const QString T = NewTable(QStringLiteral("kx"));
        ASSERT_TRUE(Run(T, emCreateInsert, W, Src.get()));
        EXPECT_EQ(Checksum(T).toStdString(), Expected.toStdString());
        EXPECT_EQ(Cli(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 8").arg(Col(QStringLiteral("txt")), Ident(T), Col(QStringLiteral("id")))).toStdString(),
                  QStringLiteral("Grüße € 😀 'q' \\ :p 8").toStdString());
        // Existing table: emptied, then dropped and created again, then appended to.
        ASSERT_TRUE(Run(T, emEmptyInsert, W, Src.get(), nullptr, [](TKMExportDBConnTarget& E) { E.SetPromptEmptyTarget(false); }));
        EXPECT_EQ(Checksum(T).toStdString(), Expected.toStdString());
        ASSERT_TRUE(Run(T, emReplaceInsert, W, Src.get(), nullptr, [](TKMExportDBConnTarget& E) { E.SetPromptDropTarget(false); }));
        EXPECT_EQ(Checksum(T).toStdString(), Expected.toStdString());
        std::unique_ptr<TKMExportDBConnTarget> E;
        ASSERT_TRUE(Run(T, emAppend, W, Src.get(), &E));
        EXPECT_EQ(Checksum(T).toStdString(), Doubled.join(u'|').toStdString());
        EXPECT_EQ(E->RowsExported(), SourceRows());
        EXPECT_EQ(int(E->RowsAffected()), SourceRows());
        // A table that exists stops a create.
        std::unique_ptr<TKMExportDBConnTarget> C;
        EXPECT_FALSE(Run(T, emCreateInsert, W, Src.get(), &C));
        EXPECT_TRUE(C->ExportResult().Fail);
        EXPECT_TRUE(C->ExportResult().ErrorMessage.contains(QStringLiteral("already exists")));
    }
}

// Batches of rows: the closing call of a part batch adds no row, in statement and data set mode.
TEST_P(DBTableExport, BatchModeWritesNoRowTwice)
{
    const QString Where = QStringLiteral(" WHERE id <= 23");
    for (Way W : {Way::Params, Way::Dataset}) {
        SCOPED_TRACE(WayName(W));
        auto Src = Source(QStringLiteral("SELECT * FROM SRC") + Where + QStringLiteral(" ORDER BY id"));
        const QString T = NewTable(QStringLiteral("kb"));
        std::unique_ptr<TKMExportDBConnTarget> E;
        ASSERT_TRUE(Run(T, emCreateInsert, W, Src.get(), &E, [](TKMExportDBConnTarget& X) {
            X.SetUseBatchMode(true);
            X.SetCommitInterval(10);
        }));
        EXPECT_EQ(Checksum(T).toStdString(), SourceChecksum(Where).toStdString());
        EXPECT_EQ(E->RowsExported(), 23);
        EXPECT_EQ(int(E->RowsAffected()), 23);
    }
}

struct FailCase {
    TErrorHandlingType Handling;
    int BadRow;      // takes the id of row 10
    int Rows;        // rows in the target afterwards
    bool Cancelled;  // the export ends with EExportCancelled
};

// One row of 100 breaks the primary key (commit interval 10), in the middle of a group of rows
// or as the first row after a commit: the rows before it stay as the error handling and the
// commit interval say, the rows after it arrive when the export goes on, and the bad-record log
// names the row.
TEST_P(DBTableExport, FailingRowInTheMiddle)
{
    const FailCase Cases[] = {
        {ehtCancel, 50, 40, true},      {ehtSkipFile, 50, 49, false}, {ehtIgnore, 50, 99, false},
        {ehtCancelCritical, 50, 99, false}, {ehtCancel, 41, 40, true},  {ehtSkipFile, 41, 40, false},
        {ehtIgnore, 41, 99, false},
    };
    for (const FailCase& Case : Cases) {
        for (Way W : {Way::Params, Way::Generated, Way::Dataset}) {
            SCOPED_TRACE(std::string(WayName(W)) + " handling " + std::to_string(int(Case.Handling)) + " bad row "
                         + std::to_string(Case.BadRow));
            const QString T = NewTable(QStringLiteral("kf"));
            const QString IntType = GetParam() == Backend::SQLite ? QStringLiteral("INTEGER") : QStringLiteral("BIGINT");
            if (GetParam() == Backend::SQLite) {
                ASSERT_TRUE(kmtest::RunProcess(QStringLiteral("sqlite3"), {FSQLiteTarget,
                    QStringLiteral("CREATE TABLE \"%1\" (\"id\" INTEGER NOT NULL PRIMARY KEY, \"txt\" VARCHAR(80))").arg(T)}).exitCode == 0);
            } else {
                FDest->exec(QStringLiteral("CREATE TABLE %1 (%2 %3 NOT NULL PRIMARY KEY, %4 VARCHAR(80))")
                                .arg(Ident(T), Col(QStringLiteral("id")), IntType, Col(QStringLiteral("txt"))));
            }
            auto Src = Source(QStringLiteral("SELECT CASE WHEN id = %1 THEN 10 ELSE id END AS id, txt FROM SRC "
                                             "WHERE id <= 100 ORDER BY SRC.id")
                                  .arg(Case.BadRow));
            const QString Log = FScratch.file(T + QStringLiteral(".log"));
            const QString Written = FScratch.file(T + QStringLiteral(".rec"));
            std::unique_ptr<TKMExportDBConnTarget> E;
            bool Cancelled = false;
            try {
                Run(T, emAppend, W, Src.get(), &E, [&](TKMExportDBConnTarget& X) {
                    X.SetCommitInterval(10);
                    X.SetErrorHandlingType(Case.Handling);
                    X.SetBadRecordLogFileName(Log);
                    X.SetBadRecordLogExpression(QStringLiteral("'row <ROW_NUM>'"));
                    X.SetRecordLogFileName(Written);
                    X.SetRecordLogExpression(QStringLiteral("<ROW_NUM> * 1000 + dataset_field_val(1, 'id')"));
                });
            } catch (const EExportCancelled&) {
                Cancelled = true;
            }
            EXPECT_EQ(Cancelled, Case.Cancelled);
            EXPECT_EQ(Cli(QStringLiteral("SELECT count(*), count(distinct %1) FROM %2").arg(Col(QStringLiteral("id")), Ident(T))).toStdString(),
                      QStringLiteral("%1|%1").arg(Case.Rows).toStdString());
            QFile F(Log);
            ASSERT_TRUE(F.open(QIODevice::ReadOnly));
            EXPECT_TRUE(QString::fromUtf8(F.readAll()).contains(QStringLiteral("row %1").arg(Case.BadRow)));
            // The record log names each written row once, with its own values, and not the bad one.
            QFile R(Written);
            ASSERT_TRUE(R.open(QIODevice::ReadOnly));
            const QStringList Lines = QString::fromUtf8(R.readAll()).split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
            const int Last = Case.Handling == ehtIgnore || Case.Handling == ehtCancelCritical ? 100 : Case.BadRow - 1;
            ASSERT_EQ(Lines.size(), Last - (Last > Case.BadRow ? 1 : 0));
            for (int Row = 1, I = 0; Row <= Last; ++Row) {
                if (Row == Case.BadRow)
                    continue;
                // Row number and the row's own id (the log is written once the row is).
                EXPECT_EQ(Lines[I++].section(u' ', -1).remove(QChar(0xFEFF)).toStdString(), std::to_string(Row * 1001));
            }
        }
    }
}

// Column names with a blank, double quotes, a reserved word and more characters than the kind
// allows: the target has them as written, the long one cut to the kind's longest name.
TEST_P(DBTableExport, AwkwardColumnNamesArriveQuoted)
{
    const QString Long = QStringLiteral("Long") + QString(76, u'x');
    int Max = 31; // SQLite takes the common limit of 31 characters for target names
    QString Columns;
    const QString T = NewTable(QStringLiteral("kn"));
    switch (GetParam()) {
    case Backend::PostgreSQL:
        Max = 63;
        Columns = QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_name = '%1' "
                                 "ORDER BY ordinal_position").arg(T);
        break;
    case Backend::MariaDB:
        Max = 64;
        Columns = QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_schema = database() "
                                 "AND table_name = '%1' ORDER BY ordinal_position").arg(T);
        break;
    case Backend::Firebird:
        Max = 31;
        Columns = QStringLiteral("SELECT trim(rdb$field_name) FROM rdb$relation_fields WHERE rdb$relation_name = '%1' "
                                 "ORDER BY rdb$field_position").arg(T);
        break;
    default:
        Columns = QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(T);
        break;
    }
    // A plain name takes the letter case the kind folds to (MySQL and MariaDB count as upper
    // case); the others keep theirs (quoted).
    const QString Folded = GetParam() == Backend::PostgreSQL ? Long.left(Max).toLower()
        : GetParam() == Backend::Firebird || GetParam() == Backend::MariaDB ? Long.left(Max).toUpper()
                                                                            : Long.left(Max);
    for (Way W : {Way::Params, Way::Generated}) {
        SCOPED_TRACE(WayName(W));
        auto Src = Source(QStringLiteral("SELECT id AS \"My Col\", txt AS \"Say \"\"Hi\"\"\", id AS \"Order\", "
                                         "txt AS \"%1\" FROM SRC WHERE id <= 5 ORDER BY id").arg(Long));
        ASSERT_TRUE(Run(T, emReplaceInsert, W, Src.get(), nullptr, [](TKMExportDBConnTarget& E) { E.SetPromptDropTarget(false); }));
        // The source reports the name with its quotes (the SQLite driver of Qt drops them).
        ASSERT_EQ(Src->Fields()[1].FieldName(), QStringLiteral("Say \"Hi\""));
        EXPECT_EQ(Cli(Columns).toStdString(),
                  (QStringList{QStringLiteral("My Col"), QStringLiteral("Say \"Hi\""), QStringLiteral("Order"), Folded})
                      .join(u'\n').toStdString());
        EXPECT_EQ(Cli(QStringLiteral("SELECT count(*) FROM %1").arg(Ident(T))), QStringLiteral("5"));
    }
}

// A target table whose name needs quotes, in every way of writing rows (the data set way
// finds the table by the quoted name the statements use).
TEST_P(DBTableExport, QuotedTableNameInEveryWay)
{
    const QString T = kmtest::UniqueName(QStringLiteral("kq")).toLower() + QStringLiteral(" Say \"Hi\"3");
    const QString Quoted = GetParam() == Backend::MariaDB ? u'`' + T + u'`' : QuoteSQLName(T, ddPGSQL);
    for (Way W : {Way::Params, Way::Generated, Way::Dataset}) {
        SCOPED_TRACE(WayName(W));
        auto Src = Source(QStringLiteral("SELECT * FROM SRC WHERE id <= 5 ORDER BY id"));
        std::unique_ptr<TKMExportDBConnTarget> E;
        ASSERT_TRUE(Run(T, emReplaceInsert, W, Src.get(), &E, [](TKMExportDBConnTarget& X) { X.SetPromptDropTarget(false); }));
        EXPECT_FALSE(E->ExportResult().Fail) << E->ExportResult().ErrorMessage.toStdString();
        EXPECT_EQ(Cli(QStringLiteral("SELECT count(*), sum(%1) FROM %2").arg(Col(QStringLiteral("id")), Quoted)),
                  QStringLiteral("5|15"));
    }
    // exec takes the Firebird DDL lock itself (the lock is not recursive: holding it here made
    // the drop wait for this very process).
    if (GetParam() != Backend::SQLite)
        FDest->exec(QStringLiteral("DROP TABLE %1").arg(Quoted));
}

INSTANTIATE_TEST_SUITE_P(Targets, DBTableExport,
                         ::testing::Values(Backend::PostgreSQL, Backend::MariaDB, Backend::Firebird, Backend::SQLite),
                         kmdbtest::ParamName);

// Attachments and transactions of this process on the Firebird test database, as the server
// lists them ("attachments|transactions").
QString OwnFirebirdUse(const kmdbtest::Target& Fb)
{
    const QString Pid = QString::number(QCoreApplication::applicationPid());
    return Fb.cli(QStringLiteral("SELECT (SELECT count(*) FROM MON$ATTACHMENTS WHERE MON$REMOTE_PID = %1), "
                                 "(SELECT count(*) FROM MON$TRANSACTIONS t JOIN MON$ATTACHMENTS a ON "
                                 "a.MON$ATTACHMENT_ID = t.MON$ATTACHMENT_ID WHERE a.MON$REMOTE_PID = %1) "
                                 "FROM RDB$DATABASE").arg(Pid)).simplified().replace(u' ', u'|');
}

struct ReleaseCase {
    const char* Name;
    TExportMode Mode;
    bool SQLCommands;
    TErrorHandlingType Handling;
    bool BadRow;      // the source repeats a key, so a row fails
    bool Export;      // ExportToDB runs after CreateTarget
    bool OwnConnection;  // the target connects itself (else the caller hands in a connection)
};

// Every way a Firebird export can end (success, a failing row with the export cancelled, a
// table that exists, a target freed without exporting) leaves no attachment and no transaction
// of the target behind, and a later replace of the same table neither waits nor fails.
TEST(DBTableExportFirebird, TargetsLeaveNothingOpen)
{
    KM_TARGET(Fb, Backend::Firebird);
    kmdbtest::Target Src(Backend::SQLite);
    KM_REQUIRE(Src.configured(), "sqlite3 is not installed");
    Src.exec(QStringList{QStringLiteral("CREATE TABLE S (id INTEGER, txt VARCHAR(20), at DATETIME)"),
                         QStringLiteral("INSERT INTO S WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c "
                                        "WHERE x < 30) SELECT CASE WHEN x = 20 THEN 3 ELSE x END, 'r' || x, "
                                        "datetime('2021-02-03 04:05:06', '+' || x || ' minutes') FROM c")});
    auto SrcConn = Src.connect();
    const QString Table = kmtest::UniqueName(QStringLiteral("KREL")).toUpper();
    const kmtest::ServerInfo& I = Fb.info();
    const std::unique_ptr<QLockFile> Lock = Fb.ddlLock();
    const QString Before = OwnFirebirdUse(Fb);
    const ReleaseCase Cases[] = {
        {"create and fill", emCreateInsert, true, ehtCancel, false, true, true},
        {"replace through the data set", emReplaceInsert, false, ehtCancel, false, true, true},
        {"failing row cancels", emReplaceInsert, true, ehtCancel, true, true, true},
        {"failing row cancels, data set", emReplaceInsert, false, ehtCancel, true, true, true},
        {"failing row skips the rest", emReplaceInsert, true, ehtSkipFile, true, true, true},
        {"table exists", emCreateInsert, true, ehtCancel, false, true, true},
        {"freed without exporting", emReplaceInsert, true, ehtCancel, false, false, true},
        {"caller's connection", emReplaceInsert, true, ehtCancel, false, true, false},
        {"caller's connection, failing row", emReplaceInsert, false, ehtCancel, true, true, false},
        {"replace after all of them", emReplaceInsert, true, ehtCancel, false, true, true},
    };
    for (const ReleaseCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TKMQuery Q;
        Q.SetConnection(SrcConn.get());
        Q.SetSQL(C.BadRow ? QStringLiteral("SELECT * FROM S ORDER BY rowid")
                          : QStringLiteral("SELECT * FROM S WHERE rowid <> 20 ORDER BY rowid"));
        Q.Open();
        std::unique_ptr<TKMConnection> CallerConn;
        bool WroteAll = false;
        {
            TKMExportIB E;
            if (C.OwnConnection) {
                E.ConnectionAttrs()->Initialize(dbtIB, ddFB, dntUnknown);
                E.ConnectionAttrs()->SetParamValue(cprServer, I.host + u'/' + QString::number(I.port));
                E.ConnectionAttrs()->SetParamValue(cprDatabase, I.database);
                E.ConnectionAttrs()->SetParamValue(cprUserName, I.user);
                E.SetUserName(I.user);
                E.SetPassword(I.password);
            } else {
                CallerConn = Fb.connect();
                CallerConn->Open();
                E.SetDB(CallerConn.get());
            }
            E.SetTargetDatabaseType(ddFB);
            E.SetSrcDataset(&Q);
            E.SetTargetTableName(Table);
            E.SetExportMode(C.Mode);
            E.SetPromptDropTarget(false);
            E.SetSQLCommandExport(C.SQLCommands);
            E.SetCommitInterval(7);
            E.SetErrorHandlingType(C.Handling);
            ASSERT_TRUE(E.Connect()) << E.ExportResult().ErrorMessage.toStdString();
            const bool Go = E.CreateTarget();
            // A key for the bad row to break.
            if (Go && C.Mode != emCreateInsert)
                Fb.cli(QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT UQ_%1 UNIQUE (ID)").arg(Table));
            EXPECT_EQ(Go, std::string(C.Name) != "table exists");
            WroteAll = Go && C.Export && !C.BadRow;
            if (Go && C.Export) {
                bool Cancelled = false;
                try {
                    E.ExportToDB();
                } catch (const EExportCancelled&) {
                    Cancelled = true;
                }
                EXPECT_EQ(Cancelled, C.BadRow && C.Handling == ehtCancel);
                E.CloseTarget();
            }
        }
        if (CallerConn) {
            // The caller's connection is still open and has no transaction of the target.
            EXPECT_TRUE(CallerConn->Connected());
            EXPECT_FALSE(CallerConn->InTransaction());
            CallerConn.reset();
        }
        EXPECT_EQ(OwnFirebirdUse(Fb).toStdString(), Before.toStdString());
        if (WroteAll) {
            EXPECT_EQ(Fb.cli(QStringLiteral("SELECT count(*) FROM %1").arg(Table)), QStringLiteral("29"));
        }
    }
    Fb.cli(QStringLiteral("DROP TABLE %1").arg(Table));
}

// The login never travels in the clear in the settings stream, and comes back when read.
TEST(DBTableExportSettings, LoginIsStreamedProtected)
{
    TKMExportADO E;
    E.SetConnectionString(QStringLiteral("Provider=MSDASQL;DSN=somewhere;UID=alice_user;PWD=s3cr3t-pass"));
    EXPECT_EQ(E.UserName(), QStringLiteral("alice_user"));
    EXPECT_EQ(E.Password(), QStringLiteral("s3cr3t-pass"));
    EXPECT_FALSE(E.ConnectionString().contains(QStringLiteral("s3cr3t")));
    E.SetTargetTableName(QStringLiteral("t1"));
    QBuffer B;
    B.open(QIODevice::ReadWrite);
    E.SaveToStream(B);
    const QByteArray Bytes = B.data();
    // Strings may be stored as UTF-8 or as UTF-16.
    auto Holds = [&](const QString& T) {
        const QByteArray Wide(reinterpret_cast<const char*>(T.utf16()), T.size() * 2);
        return Bytes.contains(T.toUtf8()) || Bytes.contains(Wide);
    };
    EXPECT_FALSE(Holds(QStringLiteral("s3cr3t-pass")));
    EXPECT_FALSE(Holds(QStringLiteral("alice_user")));
    EXPECT_TRUE(Holds(QStringLiteral("DSN=somewhere")));
    B.seek(0);
    TKMExportADO R;
    R.LoadFromStream(B);
    EXPECT_EQ(R.UserName(), QStringLiteral("alice_user"));
    EXPECT_EQ(R.Password(), QStringLiteral("s3cr3t-pass"));
    EXPECT_EQ(R.TargetTableName(), QStringLiteral("t1"));
}

// Placeholders become one parameter per source field or expression, reused where they repeat.
TEST(DBTableExportSettings, TemplateParametersAreSharedPerField)
{
    kmdbtest::Target S(Backend::SQLite);
    KM_REQUIRE(S.configured(), "sqlite3 is not installed");
    S.exec(QStringLiteral("CREATE TABLE P (a INTEGER, b TEXT)"));
    auto C = S.connect();
    TKMQuery Q;
    Q.SetConnection(C.get());
    Q.SetSQL(QStringLiteral("SELECT * FROM P"));
    Q.Open();
    TKMExport2DB E;
    E.SetSrcDataset(&Q);
    E.SetTargetDatabaseType(ddSQLite);
    E.CheckMappings();
    const QString SQL = E.BuildQueryParams(QStringLiteral("UPDATE t SET a = {{{a}}}, b = {{{b}}} WHERE a = {{{A}}}"));
    EXPECT_EQ(SQL, QStringLiteral("UPDATE t SET a = :A1, b = :A2 WHERE a = :A1"));
    ASSERT_EQ(E.SQLParams().size(), 2u);
    EXPECT_THROW(E.BuildQueryParams(QStringLiteral("x = {{{nope}}}")), Exception);
}

} // namespace

// The ODBC route of SQLite and MariaDB targets through a connection the target makes itself,
// from an ADO connection string naming the data source and from a connection description of
// the ADO engine holding that string; the kind of database is found from the connection. Every
// source row arrives once with its texts and NULLs, through multi-row statements with
// parameters (more rows than one statement carries, and a shorter last group) and through
// generated statements. (Characters beyond the basic plane are left out: the SQLite ODBC
// driver is an ANSI driver and the MariaDB one appends a NUL to such texts.)
TEST(DBTableExportOwnOdbc, SQLiteAndMariaDBConnectThemselves)
{
    kmdbtest::Target Source(Backend::SQLite);
    KM_REQUIRE(Source.configured(), "sqlite3 is not installed");
    const int N = 1234;
    Source.exec(QStringList{
        QStringLiteral("CREATE TABLE SRC (id INTEGER PRIMARY KEY, txt VARCHAR(40), amount DOUBLE, d_date DATE, big BIGINT)"),
        QStringLiteral("INSERT INTO SRC WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x < %1) "
                       "SELECT x, CASE WHEN x % 7 = 0 THEN NULL ELSE 'Grüße € ''q'' :p ' || x END, "
                       "CASE WHEN x % 5 = 0 THEN NULL ELSE x * 1.5 END, "
                       "CASE WHEN x % 5 = 0 THEN NULL ELSE date('2020-01-01', '+' || (x % 1000) || ' days') END, "
                       "9000000000000 + x FROM c")
            .arg(N)});
    const QString Expected = kmtest::SqliteCli(
        Source.sqliteFile(), QStringLiteral("SELECT count(*), count(distinct id), sum(id), count(txt), sum(length(txt)), "
                                            "count(amount), CAST(sum(amount) * 2 AS INTEGER), count(d_date), min(d_date), max(d_date), sum(big) FROM SRC"));

    struct TCase {
        const char* Name;
        Backend Check;             // how the target table is read back
        kmtest::Server Odbc;       // the data source
        bool Described;            // through a connection description (else a connection string)
        bool Login;                // the data source needs the user name and password
    };
    const TCase Cases[] = {
        {"SQLite, connection string", Backend::OdbcSQLite, kmtest::Server::OdbcSQLite, false, false},
        {"SQLite, description", Backend::OdbcSQLite, kmtest::Server::OdbcSQLite, true, false},
        {"MariaDB, connection string", Backend::MariaDB, kmtest::Server::OdbcMariaDB, false, true},
        {"MariaDB, description", Backend::MariaDB, kmtest::Server::OdbcMariaDB, true, true},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const kmtest::ServerInfo Dsn = kmtest::GetServerInfo(C.Odbc);
        KM_REQUIRE(Dsn.configured, std::string(kmtest::ServerName(C.Odbc)) + " not configured");
        kmdbtest::Target Check(C.Check);
        KM_REQUIRE(Check.configured(), std::string(kmdbtest::BackendName(C.Check)) + " not configured");
        const bool MariaDB = C.Check == Backend::MariaDB;
        const QString Q = MariaDB ? QStringLiteral("`") : QStringLiteral("\"");
        const QString Len = MariaDB ? QStringLiteral("char_length") : QStringLiteral("length");
        const QString Int = MariaDB ? QStringLiteral("SIGNED") : QStringLiteral("INTEGER");  // the clients print sums of doubles differently
        for (Way W : {Way::Params, Way::Generated}) {
            SCOPED_TRACE(WayName(W));
            const QString T = kmtest::UniqueName(QStringLiteral("oo")).toLower();
            const QString Table = Q + T + Q;
            const auto Drop = qScopeGuard([&] { Check.cli(QStringLiteral("DROP TABLE IF EXISTS ") + Table); });
            auto Conn = Source.connect();
            Conn->Open();
            TKMQuery Src;
            Src.SetConnection(Conn.get());
            Src.SetSQL(QStringLiteral("SELECT * FROM SRC ORDER BY id"));
            Src.Open();
            {
                TKMExportADO E;
                const QString Text = QStringLiteral("Provider=MSDASQL;DSN=") + Dsn.database;
                TConnectionAttrs Described;
                if (C.Described) {
                    Described.Initialize(dbtADO, ddUnknown, dntUnknown);
                    Described.SetParamValue(cprDatabase, Text);
                    E.SetConnectionAttrs(&Described);
                } else {
                    E.SetConnectionString(Text);
                }
                if (C.Login) {
                    const kmtest::ServerInfo Server = kmtest::GetServerInfo(kmtest::Server::MariaDB);
                    E.SetUserName(Server.user);
                    E.SetPassword(Server.password);
                }
                E.SetSrcDataset(&Src);
                E.SetTargetTableName(T);
                E.SetExportMode(emCreateInsert);
                E.SetCommitInterval(1000);
                E.SetSQLCommandExport(true);
                E.SetUseParameterizedQueries(W == Way::Params);
                ASSERT_TRUE(E.Connect()) << E.ExportResult().ErrorMessage.toStdString();
                EXPECT_NE(E.DB(), nullptr);
                EXPECT_EQ(E.TargetDatabaseType(), Check.drv());
                ASSERT_TRUE(E.CreateTarget()) << E.ExportResult().ErrorMessage.toStdString();
                E.ExportToDB();
                E.CloseTarget();
                EXPECT_FALSE(E.ExportResult().Fail) << E.ExportResult().ErrorMessage.toStdString();
                EXPECT_EQ(E.RowsExported(), N);
            }
            QString Got = Check.cli(QStringLiteral("SELECT count(*), count(distinct id), sum(id), count(txt), sum(%1(txt)), "
                                                   "count(amount), CAST(sum(amount) * 2 AS %2), count(d_date), min(d_date), "
                                                   "max(d_date), sum(big) FROM %3").arg(Len, Int, Table));
            EXPECT_EQ(Got.trimmed().toStdString(), Expected.trimmed().toStdString());
            EXPECT_EQ(Check.cli(QStringLiteral("SELECT txt FROM %1 WHERE id = 3").arg(Table)).trimmed(),
                      QStringLiteral("Grüße € 'q' :p 3"));
            EXPECT_EQ(Check.cli(QStringLiteral("SELECT count(*) FROM %1 WHERE txt IS NULL").arg(Table)).trimmed(),
                      QString::number(N / 7));
        }
    }
}
