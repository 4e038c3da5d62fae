// Connections on every backend: opening and closing, the server's own message on a wrong
// password, a syntax error or a missing table (and the connection still usable afterwards),
// transactions as the server's client sees them, and rows of a result that is still being
// fetched when another statement runs on the same connection.
#include "kmClientLibs.h"
#include "kmDBDataSet.h"
#include "kmDBTestHelpers.h"
#include "kmFbClient.h"
#include "kmSharedLibLoad.h"

using kmdbtest::Backend;

namespace {

class ConnectionOn : public ::testing::TestWithParam<Backend> {};

bool IsServer(Backend B) { return B == Backend::PostgreSQL || B == Backend::MariaDB || B == Backend::Firebird; }

// Words of each server's own message for the failures provoked below.
struct TExpected {
    QString WrongPassword;
    QString SyntaxError;
    QString MissingTable;
};

TExpected ExpectedOf(Backend B)
{
    switch (B) {
    case Backend::PostgreSQL:
    case Backend::OdbcPostgreSQL:
        return {QStringLiteral("password authentication failed"), QStringLiteral("syntax error"), QStringLiteral("does not exist")};
    case Backend::MariaDB:
        return {QStringLiteral("Access denied"), QStringLiteral("SQL syntax"), QStringLiteral("doesn't exist")};
    case Backend::Firebird:
        return {QStringLiteral("password"), QStringLiteral("Token unknown"), QStringLiteral("Table unknown")};
    case Backend::SQLite:
    case Backend::OdbcSQLite:
        return {QString(), QStringLiteral("syntax error"), QStringLiteral("no such table")};
    }
    return {};
}

TEST_P(ConnectionOn, OpensRunsAndCloses)
{
    KM_TARGET(T, GetParam());
    auto C = T.connect();
    EXPECT_FALSE(C->Connected());
    C->Open();
    EXPECT_TRUE(C->Connected());
    TKMQuery Q;
    Q.SetConnection(C.get());
    Q.SetSQL(T.drv() == ddFB ? QStringLiteral("SELECT 40 + 2 AS answer FROM rdb$database") : QStringLiteral("SELECT 40 + 2 AS answer"));
    Q.Open();
    EXPECT_EQ(Q.FieldByName(QStringLiteral("answer")).AsInteger(), 42);
    EXPECT_EQ(Q.DbEngine(), C->DbEngine());
    // Closing the connection closes its data sets.
    C->Close();
    EXPECT_FALSE(C->Connected());
    EXPECT_FALSE(Q.Active());
    // Opening a data set connects again.
    Q.Open();
    EXPECT_TRUE(C->Connected());
    EXPECT_EQ(Q.FieldByName(QStringLiteral("answer")).AsInteger(), 42);
}

TEST_P(ConnectionOn, ErrorsCarryTheServersMessageAndLeaveTheConnectionUsable)
{
    KM_TARGET(T, GetParam());
    const TExpected E = ExpectedOf(GetParam());
    if (IsServer(GetParam())) {
        auto Bad = T.connect();
        Bad->SetPassword(T.info().password + QStringLiteral("-wrong"));
        try {
            Bad->Open();
            ADD_FAILURE() << "a wrong password was accepted";
        } catch (const EDatabaseError& X) {
            EXPECT_TRUE(X.Message().contains(E.WrongPassword, Qt::CaseInsensitive)) << X.Message().toStdString();
            EXPECT_FALSE(X.Message().contains(T.info().password + QStringLiteral("-wrong"))) << "the password is never shown";
            EXPECT_TRUE(X.Message().startsWith(QStringLiteral("Cannot connect to"))) << X.Message().toStdString();
        }
        EXPECT_FALSE(Bad->Connected());
        // The same object connects once the password is right.
        Bad->SetPassword(T.info().password);
        Bad->Open();
        EXPECT_TRUE(Bad->Connected());
    }
    auto C = T.connect();
    C->Open();
    TKMQuery Q;
    Q.SetConnection(C.get());
    const struct {
        QString SQL;
        QString Expected;
    } Cases[] = {
        {QStringLiteral("SELEKT * FROM nowhere"), E.SyntaxError},
        {QStringLiteral("SELECT * FROM km_no_such_table"), E.MissingTable},
    };
    for (const auto& Case : Cases) {
        Q.SetSQL(Case.SQL);
        try {
            Q.Open();
            ADD_FAILURE() << Case.SQL.toStdString() << " opened";
        } catch (const EDatabaseError& X) {
            EXPECT_TRUE(X.Message().contains(Case.Expected, Qt::CaseInsensitive)) << X.Message().toStdString();
            EXPECT_FALSE(X.ServerMessage().isEmpty());
        }
        EXPECT_FALSE(Q.Active());
        EXPECT_TRUE(C->Connected());
    }
    TKMTable Missing;
    Missing.SetConnection(C.get());
    Missing.SetTableName(QStringLiteral("km_no_such_table"));
    EXPECT_THROW(Missing.Open(), EDatabaseError);
    Q.SetSQL(T.drv() == ddFB ? QStringLiteral("SELECT 1 AS one FROM rdb$database") : QStringLiteral("SELECT 1 AS one"));
    Q.Open();
    EXPECT_EQ(Q.Fields()[0].AsInteger(), 1);
}

TEST_P(ConnectionOn, TransactionsCommitAndRollBackAsTheServerSees)
{
    KM_TARGET(T, GetParam());
    const QString Table = kmtest::UniqueName(QStringLiteral("km_tx")).toLower();
    T.dropStale(Table);
    T.exec(QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(20))").arg(Table));
    {
        auto C = T.connect();
        C->Open();
        TKMQuery Q;
        Q.SetConnection(C.get());
        Q.SetSQL(QStringLiteral("INSERT INTO %1 (id, v) VALUES (:id, :v)").arg(Table));
        C->StartTransaction();
        EXPECT_TRUE(C->InTransaction());
        EXPECT_THROW(C->StartTransaction(), EDatabaseError);
        Q.ParamByName(QStringLiteral("id")).SetAsInteger(1);
        Q.ParamByName(QStringLiteral("v")).SetAsString(QStringLiteral("kept"));
        Q.ExecSQL();
        EXPECT_EQ(Q.RowsAffected(), 1);
        C->Commit();
        EXPECT_FALSE(C->InTransaction());
        C->StartTransaction();
        Q.ParamByName(QStringLiteral("id")).SetAsInteger(2);
        Q.ParamByName(QStringLiteral("v")).SetAsString(QStringLiteral("dropped"));
        Q.ExecSQL();
        C->Rollback();
        EXPECT_THROW(C->Commit(), EDatabaseError);
        // An edit inside a transaction that is then rolled back leaves nothing behind.
        TKMQuery E;
        E.SetConnection(C.get());
        E.SetSQL(QStringLiteral("SELECT id, v FROM %1").arg(Table));
        E.Open();
        C->StartTransaction();
        E.Edit();
        E.FieldByName(QStringLiteral("v")).SetAsString(QStringLiteral("changed"));
        E.Post();
        C->Rollback();
        // Work left open when the connection closes is not kept.
        C->StartTransaction();
        Q.ParamByName(QStringLiteral("id")).SetAsInteger(3);
        Q.ParamByName(QStringLiteral("v")).SetAsString(QStringLiteral("uncommitted"));
        Q.ExecSQL();
        C->Close();
        EXPECT_FALSE(C->InTransaction());
    }
    EXPECT_EQ(T.cli(QStringLiteral("SELECT id, v FROM %1 ORDER BY id").arg(Table)), QStringLiteral("1|kept"));
    T.exec(QStringLiteral("DROP TABLE %1").arg(Table));
}

TEST_P(ConnectionOn, RowsStillBeingFetchedAreNotLostToAnotherStatement)
{
    KM_TARGET(T, GetParam());
    const QString Table = kmtest::UniqueName(QStringLiteral("km_pend")).toLower();
    T.dropStale(Table);
    T.exec(QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY)").arg(Table));
    {
        auto C = T.connect();
        C->Open();
        TKMQuery Ins;
        Ins.SetConnection(C.get());
        Ins.SetSQL(QStringLiteral("INSERT INTO %1 (id) VALUES (:id)").arg(Table));
        Ins.Prepare();
        C->StartTransaction();
        for (int i = 1; i <= 500; ++i) {
            Ins.ParamByName(QStringLiteral("id")).SetAsInteger(i);
            Ins.ExecSQL();
        }
        C->Commit();
        // The prepared statement serves outside a transaction as well.
        for (int i = 501; i <= 503; ++i) {
            Ins.ParamByName(QStringLiteral("id")).SetAsInteger(i);
            Ins.ExecSQL();
        }
        C->ExecSQL(QStringLiteral("DELETE FROM %1 WHERE id > 500").arg(Table));
        TKMQuery Q;
        Q.SetConnection(C.get());
        Q.SetRowsetSize(10);
        Q.SetSQL(QStringLiteral("SELECT id FROM %1 ORDER BY id").arg(Table));
        Q.Open();
        ASSERT_FALSE(Q.IsFetchedAll());
        // Another data set and a statement run on the connection while Q has rows to come.
        TKMQuery Other;
        Other.SetConnection(C.get());
        Other.SetSQL(QStringLiteral("SELECT COUNT(*) FROM %1").arg(Table));
        Other.Open();
        EXPECT_EQ(Other.Fields()[0].AsInteger(), 500);
        C->ExecSQL(QStringLiteral("UPDATE %1 SET id = id WHERE id = 1").arg(Table));
        EXPECT_TRUE(Q.IsFetchedAll());
        EXPECT_EQ(Q.RecordCount(), 500);
        Q.Last();
        EXPECT_EQ(Q.Fields()[0].AsInteger(), 500);
    }
    T.exec(QStringLiteral("DROP TABLE %1").arg(Table));
}

INSTANTIATE_TEST_SUITE_P(Backends, ConnectionOn,
                         ::testing::Values(Backend::PostgreSQL, Backend::MariaDB, Backend::Firebird, Backend::SQLite,
                                           Backend::OdbcSQLite, Backend::OdbcPostgreSQL),
                         kmdbtest::ParamName);

// Firebird does the work of DDL at commit: a unique index over duplicate values fails only
// then. The failed statement's transaction must end with it, or its locks would keep every
// later change of the table waiting (and the connection could not be closed).
TEST(Connection, FirebirdDDLFailingAtCommitLeavesNothingOpen)
{
    KM_TARGET(T, Backend::Firebird);
    const QString Table = kmtest::UniqueName(QStringLiteral("KDDL")).toUpper();
    T.dropStale(Table);
    const std::unique_ptr<QLockFile> Lock = T.ddlLock();
    auto C = T.connect();
    C->Open();
    EXPECT_EQ(C->ExecSQL(QStringLiteral("CREATE TABLE %1 (A INTEGER)").arg(Table)), -1);
    EXPECT_EQ(C->ExecSQL(QStringLiteral("INSERT INTO %1 VALUES (1)").arg(Table)), 1);
    EXPECT_EQ(C->ExecSQL(QStringLiteral("INSERT INTO %1 SELECT A FROM %1").arg(Table)), 1);
    EXPECT_EQ(C->ExecSQL(QStringLiteral("UPDATE %1 SET A = 1").arg(Table)), 2);
    try {
        C->ExecSQL(QStringLiteral("CREATE UNIQUE INDEX UX_%1 ON %1 (A)").arg(Table));
        ADD_FAILURE() << "the index over duplicates was created";
    } catch (const EDatabaseError& E) {
        EXPECT_TRUE(E.Message().contains(QStringLiteral("duplicate"))) << E.Message().toStdString();
    }
    // The connection goes on, and a client of its own changes the table at once.
    EXPECT_TRUE(C->Connected());
    EXPECT_EQ(C->ExecSQL(QStringLiteral("DELETE FROM %1").arg(Table)), 2);
    const kmtest::ProcessResult R = kmtest::RunProcess(
        QStringLiteral("isql-fb"),
        {QStringLiteral("-user"), T.info().user, QStringLiteral("-password"), T.info().password,
         QStringLiteral("%1/%2:%3").arg(T.info().host).arg(T.info().port).arg(T.info().database)},
        QStringLiteral("SET TRANSACTION NO WAIT; DROP TABLE %1; COMMIT;").arg(Table).toUtf8(), 60000);
    EXPECT_EQ(R.exitCode, 0) << R.err.toStdString();
    C->Close();
}

// The same inside a transaction the program began: the failed commit rolls the transaction
// back (Qt's driver would forget it, open, with its locks), and the connection goes on.
TEST(Connection, FirebirdFailedCommitOfATransactionEndsIt)
{
    KM_TARGET(T, Backend::Firebird);
    const QString Table = kmtest::UniqueName(QStringLiteral("KDDLT")).toUpper();
    T.dropStale(Table);
    const std::unique_ptr<QLockFile> Lock = T.ddlLock();
    auto C = T.connect();
    C->Open();
    C->ExecSQL(QStringLiteral("CREATE TABLE %1 (A INTEGER)").arg(Table));
    C->ExecSQL(QStringLiteral("INSERT INTO %1 VALUES (1)").arg(Table));
    C->ExecSQL(QStringLiteral("INSERT INTO %1 VALUES (1)").arg(Table));
    C->StartTransaction();
    C->ExecSQL(QStringLiteral("INSERT INTO %1 VALUES (2)").arg(Table));
    C->ExecSQL(QStringLiteral("CREATE UNIQUE INDEX UX_%1 ON %1 (A)").arg(Table));
    try {
        C->Commit();
        ADD_FAILURE() << "the index over duplicates was committed";
    } catch (const EDatabaseError& E) {
        EXPECT_TRUE(E.Message().contains(QStringLiteral("rolled back"))) << E.Message().toStdString();
    }
    EXPECT_FALSE(C->InTransaction());
    ASSERT_TRUE(C->Connected());
    // The connection goes on without the failed transaction's row, and a client of its own drops
    // the table at once: no lock of that transaction is left.
    TKMQuery Q;
    Q.SetConnection(C.get());
    Q.SetSQL(QStringLiteral("SELECT COUNT(*) FROM %1").arg(Table));
    ASSERT_NO_THROW(Q.Open());
    EXPECT_EQ(Q.Fields()[0].AsInteger(), 2);
    Q.Close();
    const kmtest::ProcessResult R = kmtest::RunProcess(
        QStringLiteral("isql-fb"),
        {QStringLiteral("-user"), T.info().user, QStringLiteral("-password"), T.info().password,
         QStringLiteral("%1/%2:%3").arg(T.info().host).arg(T.info().port).arg(T.info().database)},
        QStringLiteral("SET TRANSACTION NO WAIT; DROP TABLE %1; COMMIT;").arg(Table).toUtf8(), 60000);
    EXPECT_EQ(R.exitCode, 0) << R.err.toStdString();
    C->Close();
}

TEST(Connection, UnreachableServerFailsWithAClearMessage)
{
    // Nothing listens on port 1 of the loopback address.
    const int Port = 1;
    TKMConnection C;
    C.SetDBDrv(ddPGSQL);
    C.SetServer(QStringLiteral("127.0.0.1"));
    C.SetPort(Port);
    C.SetDatabase(QStringLiteral("nodb"));
    C.SetUserName(QStringLiteral("nobody"));
    C.SetPassword(QStringLiteral("secret-pw"));
    try {
        C.Open();
        ADD_FAILURE() << "connected to a closed port";
    } catch (const EDatabaseError& X) {
        EXPECT_TRUE(X.Message().contains(QString::number(Port))) << X.Message().toStdString();
        EXPECT_TRUE(X.Message().contains(QLatin1String("refused"), Qt::CaseInsensitive)) << X.Message().toStdString();
        EXPECT_FALSE(X.Message().contains(QLatin1String("secret-pw")));
    }
    EXPECT_FALSE(C.Connected());
}

// The PostgreSQL, MariaDB and Firebird client libraries are loaded when a connection first needs
// them; one that cannot be loaded is named at connect in the words every missing library gets
// (LoadSharedLib), and a connection works again once it can be loaded.
TEST(Connection, AClientLibraryThatCannotBeLoadedIsNamedAtConnect)
{
    const struct {
        Backend B;
        TDBDrv Drv;
        TkmSharedLib& Lib;
        const char* Product;
    } Cases[] = {
        {Backend::PostgreSQL, ddPGSQL, PgClientLib(), "PostgreSQL"},
        {Backend::MariaDB, ddMYSQL, MySqlClientLib(), "MySQL"},
        {Backend::Firebird, ddFB, FbClientLib(), "Firebird"},
        {Backend::Firebird, ddIB, FbClientLib(), "InterBase"},
    };
    for (const auto& Case : Cases) {
        struct TRestore {
            TkmSharedLib& Lib;
            ~TRestore() { Lib.SetNamesForTest({}); }
        } Restore{Case.Lib};
        Case.Lib.SetNamesForTest({QByteArrayLiteral("libkm-no-such-client.so.9")});
        TKMConnection C;
        C.SetDBDrv(Case.Drv);
        C.SetServer(QStringLiteral("127.0.0.1"));
        C.SetDatabase(QStringLiteral("nodb"));
        try {
            C.Open();
            ADD_FAILURE() << "connected without the client library of " << Case.Product;
        } catch (const EDatabaseError& X) {
            QString Expected;
            EXPECT_FALSE(LoadSharedLib(Case.Lib, QLatin1String(Case.Product), Expected));
            EXPECT_EQ(X.Message(), Expected);
            EXPECT_TRUE(X.Message().contains(QLatin1String(Case.Product))) << X.Message().toStdString();
            EXPECT_TRUE(X.Message().contains(QLatin1String("libkm-no-such-client.so.9"))) << X.Message().toStdString();
        }
        EXPECT_FALSE(C.Connected());
        Case.Lib.SetNamesForTest({});
        if (Case.Drv == ddIB)
            continue;
        kmdbtest::Target T(Case.B);
        if (!T.configured())
            continue;
        auto Again = T.connect();
        Again->Open();
        EXPECT_TRUE(Again->Connected()) << Case.Product;
    }
}

TEST(Connection, KindsWithoutADriverNameWhatIsMissing)
{
    TKMConnection C;
    const struct {
        TDBDrv Drv;
        QString Expected;
    } Cases[] = {
        {ddORA, QStringLiteral("No ODBC driver for Oracle is installed")},
        {ddDB2, QStringLiteral("No ODBC driver for DB2 is installed")},
        {ddExcel, QStringLiteral("cannot be opened")},
    };
    for (const auto& Case : Cases) {
        C.SetDBDrv(Case.Drv);
        C.SetDatabase(QStringLiteral("x"));
        try {
            C.Open();
            ADD_FAILURE() << "opened " << Case.Expected.toStdString();
        } catch (const EDatabaseError& X) {
            EXPECT_TRUE(X.Message().contains(Case.Expected)) << X.Message().toStdString();
        }
        EXPECT_FALSE(C.Connected());
    }
    // A driver named by the caller is used as it stands.
    C.SetDBDrv(ddMSSQL);
    C.SetOdbcDriver(QStringLiteral("My {Odd} Driver"));
    C.SetServer(QStringLiteral("db;host"));
    EXPECT_EQ(C.QtDriverName(), QStringLiteral("QODBC"));
    EXPECT_EQ(C.OdbcConnectionString(), QStringLiteral("DRIVER={My {Odd}} Driver};SERVER={db;host};DATABASE=x"));
    // An installed driver is found by the words of its kind.
    if (!InstalledOdbcDrivers().isEmpty()) {
        const QString First = InstalledOdbcDrivers().first();
        EXPECT_EQ(FindInstalledOdbcDriver({QStringLiteral("no such words"), First.toLower()}), First);
    }
}

TEST(Connection, LoginPromptSuppliesOrCancelsTheLogin)
{
    KM_TARGET(T, Backend::PostgreSQL);
    auto C = T.connect();
    C->SetPassword(QString());
    C->SetLoginPrompt(true);
    int Asked = 0;
    C->OnLogin = [&](TKMConnection* Sender, QString& User, QString& Password, bool& Cancelled) {
        ++Asked;
        EXPECT_EQ(Sender, C.get());
        EXPECT_EQ(User, T.info().user);
        Password = T.info().password;
        Cancelled = false;
    };
    C->Open();
    EXPECT_EQ(Asked, 1);
    EXPECT_TRUE(C->Connected());
    C->Close();
    C->OnLogin = [](TKMConnection*, QString&, QString&, bool& Cancelled) { Cancelled = true; };
    EXPECT_THROW(C->Open(), EDBLoginCancelled);
    EXPECT_FALSE(C->Connected());
}

} // namespace
