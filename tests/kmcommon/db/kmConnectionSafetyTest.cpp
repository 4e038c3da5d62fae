// Descriptions that come with a report from someone else: they never load a library, never make
// the client send a local file, never write through a read-only connection and never hand a
// registered password to a server other than the registered one. The hostile servers are small
// Python stand-ins on 127.0.0.1 that stop by themselves.
#include "kmDBConnect.h"
#include "kmDBConnection.h"
#include "kmDBDataSet.h"
#include "kmException.h"
#include "kmSqlConnection.h"
#include "kmTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <memory>

namespace {

// One of the fake servers of tests/fixtures/fakeservers, started on a free loopback port.
class TFakeServer {
public:
    TFakeServer(const QString& Script, const QString& LogFile)
    {
        FProcess.start(QStringLiteral("/usr/bin/python3"),
                       {kmtest::FixturePath(QStringLiteral("fakeservers/") + Script), LogFile, QStringLiteral("60")});
        if (FProcess.waitForStarted(30000) && FProcess.waitForReadyRead(30000))
            FPort = FProcess.readLine().trimmed().toInt();
    }
    ~TFakeServer()
    {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
    int Port() const { return FPort; }

private:
    QProcess FProcess;
    int FPort = 0;
};

QByteArray ReadAll(const QString& File)
{
    QFile F(File);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// Sets KM_MARKER_FILE for the marker library for the life of the object.
class TMarker {
public:
    explicit TMarker(const kmtest::ScratchDir& Dir) : FPath(Dir.file(QStringLiteral("marker")))
    {
        qputenv("KM_MARKER_FILE", FPath.toLocal8Bit());
    }
    ~TMarker() { qunsetenv("KM_MARKER_FILE"); }
    bool Written() const { return QFile::exists(FPath); }
    void Clear() const { QFile::remove(FPath); }

private:
    QString FPath;
};

struct TCall {
    QObject* DBObj = nullptr;
    QString User, Password, DBName, Error;
    int Index = -1;
    bool Result = false;
    void Run(TConnectionAttrs* A, TDBConnectionInfoList* List)
    {
        Result = ConnectDB(nullptr, DBObj, false, {}, {}, {}, nullptr, List, A, nullptr, true, true, false, User,
                           Password, Index, DBName, Error);
    }
};

} // namespace

TEST(ConnectionSafety, OdbcDescriptionsLoadOnlyRegisteredDrivers)
{
    kmtest::ScratchDir Dir;
    TMarker Marker(Dir);
    const QString Lib = QStringLiteral(KM_MARKER_LIB);

    // The marker library does write its marker when something loads it (a copy, so that the
    // library itself is first loaded, if ever, by the code under test).
    const QString Control = Dir.file(QStringLiteral("control.so"));
    ASSERT_TRUE(QFile::copy(Lib, Control));
    void* H = ::dlopen(Control.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(H, nullptr) << ::dlerror();
    ::dlclose(H);
    ASSERT_TRUE(Marker.Written());
    Marker.Clear();

    const QString Db = Dir.file(QStringLiteral("data.db"));
    {
        QSqlDatabase S = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("odbc_safety_setup"));
        S.setDatabaseName(Db);
        ASSERT_TRUE(S.open());
        QSqlQuery(S).exec(QStringLiteral("create table t(a int)"));
        S.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("odbc_safety_setup"));
    const QString FileDsn = Dir.file(QStringLiteral("planted.dsn"));
    {
        QFile F(FileDsn);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(("[ODBC]\nDRIVER=" + Lib + "\n").toLocal8Bit());
    }
    const bool HaveSQLite3 = InstalledOdbcDrivers().contains(QStringLiteral("SQLite3"));

    struct TCase {
        QString ConnectionString;
        bool NeedsSQLite3;
    };
    const TCase Cases[] = {
        {QStringLiteral("DRIVER=%1;Database=x").arg(Lib), false},
        {QStringLiteral("Driver={%1};Database=x").arg(Lib), false},
        {QStringLiteral("UID=u;  driver = %1 ;PWD=p").arg(Lib), false},
        {QStringLiteral("DRIVER={No Such Driver};Database=x"), false},
        {QStringLiteral("DRIVER={SQLite3};Database=%1;LoadExt=%2").arg(Db, Lib), true},
        {QStringLiteral("DRIVER={SQLite3};Database=%1; loadext ={%2}").arg(Db, Lib), true},
        {QStringLiteral("DRIVER={SQLite3};Database=%1;FILEDSN=%2").arg(Db, FileDsn), true},
        {QStringLiteral("FILEDSN=%1").arg(FileDsn), false},
        // A data source name that Qt's driver itself turns into "FILEDSN=<name>".
        {FileDsn, false},
        {QStringLiteral("DSN=%1").arg(FileDsn), false},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.ConnectionString.toStdString());
        if (C.NeedsSQLite3 && !HaveSQLite3)
            continue;
        // Straight on a connection object.
        TKMConnection Conn;
        Conn.SetDbEngine(dbtADO);
        Conn.SetDatabase(C.ConnectionString);
        try {
            Conn.Open();
            ADD_FAILURE() << "opened";
        } catch (const EDatabaseError& E) {
            EXPECT_FALSE(E.Message().isEmpty());
        }
        EXPECT_FALSE(Conn.Connected());
        EXPECT_FALSE(Marker.Written());

        // As a report's description of an ODBC data source.
        TConnectionAttrs A;
        A.Initialize(dbtFireDAC, ddUnknown, dntUnknown);
        A.SetParamValue(cprName, QStringLiteral("Planted"));
        A.SetParamValue(cprDriverID, QStringLiteral("ODBC"));
        A.SetParamValue(cprDataSource, C.ConnectionString);
        TCall Call;
        Call.Run(&A, nullptr);
        EXPECT_FALSE(Call.Result);
        EXPECT_FALSE(Call.Error.isEmpty());
        EXPECT_EQ(Call.DBObj, nullptr);
        EXPECT_FALSE(Marker.Written());
    }

    // A driver registered by name still connects.
    if (HaveSQLite3) {
        TKMConnection Conn;
        Conn.SetDbEngine(dbtADO);
        Conn.SetDatabase(QStringLiteral("DRIVER={SQLite3};Database=%1").arg(Db));
        ASSERT_NO_THROW(Conn.Open());
        EXPECT_TRUE(Conn.Connected());
        Conn.Close();
    }
    EXPECT_FALSE(Marker.Written());
}

TEST(ConnectionSafety, MySqlServerAskingForALocalFileGetsNothing)
{
    KM_REQUIRE(QSqlDatabase::isDriverAvailable(QStringLiteral("QMYSQL")), "the Qt MySQL driver is not installed");
    kmtest::ScratchDir Dir;
    const QString Secret = Dir.file(QStringLiteral("id_rsa"));
    const QByteArray SecretText = "PRIVATE-KEY-MATERIAL-5583";
    {
        QFile F(Secret);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(SecretText);
    }
    const QString Log = Dir.file(QStringLiteral("received.log"));
    TFakeServer Server(QStringLiteral("fake_mysql_local_infile.py"), Log);
    ASSERT_GT(Server.Port(), 0);
    const QString Load = QStringLiteral("LOAD DATA LOCAL INFILE '%1' INTO TABLE t").arg(Secret);

    // The fault is real: a plain Qt connection sends the file when the server asks.
    {
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("infile_control"));
        Db.setHostName(QStringLiteral("127.0.0.1"));
        Db.setPort(Server.Port());
        Db.setDatabaseName(QStringLiteral("d"));
        Db.setUserName(QStringLiteral("u"));
        Db.setPassword(QStringLiteral("p"));
        ASSERT_TRUE(Db.open()) << Db.lastError().text().toStdString();
        QSqlQuery(Db).exec(Load);
        Db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("infile_control"));
    EXPECT_TRUE(ReadAll(Log).contains(SecretText)) << "the stand-in server did not receive the file";
    QFile::remove(Log);

    // The program's connections never send it: a statement run directly or as a data set.
    for (const bool AsDataSet : {false, true}) {
        TKMConnection Conn;
        Conn.SetDBDrv(ddMYSQL);
        Conn.SetServer(QStringLiteral("127.0.0.1"));
        Conn.SetPort(Server.Port());
        Conn.SetDatabase(QStringLiteral("d"));
        Conn.SetUserName(QStringLiteral("u"));
        Conn.SetPassword(QStringLiteral("p"));
        ASSERT_NO_THROW(Conn.Open());
        try {
            if (AsDataSet) {
                TKMQuery Q;
                Q.SetConnection(&Conn);
                Q.SetSQL(Load);
                Q.Open();
            } else
                Conn.ExecSQL(Load);
        } catch (const Exception&) {
            // Refusing the request may end the statement with an error; either way is fine.
        }
        const QByteArray Got = ReadAll(Log);
        // A statement run as it stands reaches the server, which asks for the file; a data
        // set may prepare its statement first, which the stand-in does not answer.
        if (!AsDataSet) {
            EXPECT_TRUE(Got.contains("ASKED"));
        }
        EXPECT_FALSE(Got.contains(SecretText)) << AsDataSet;
    }
}

TEST(ConnectionSafety, RegisteredPasswordGoesOnlyToItsOwnServer)
{
    KM_REQUIRE(QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")), "the Qt PostgreSQL driver is not installed");
    kmtest::ScratchDir Dir;
    const QString Log = Dir.file(QStringLiteral("passwords.log"));
    TFakeServer Server(QStringLiteral("fake_pg_cleartext.py"), Log);
    ASSERT_GT(Server.Port(), 0);
    const QString Port = QString::number(Server.Port());

    // A registered "Sales" entry, and a report's description of the same name that names the
    // stand-in server (127.0.0.1, its port, database "sales", user "reporter").
    struct TCase {
        const char* Label;
        QString Server, Port, Database, User;
        bool Sent;
    };
    const TCase Cases[] = {
        {"another server", QStringLiteral("db.internal.example"), Port, QStringLiteral("sales"),
         QStringLiteral("reporter"), false},
        {"another port", QStringLiteral("127.0.0.1"), QStringLiteral("5999"), QStringLiteral("sales"),
         QStringLiteral("reporter"), false},
        {"another database", QStringLiteral("127.0.0.1"), Port, QStringLiteral("hr"), QStringLiteral("reporter"),
         false},
        {"another user", QStringLiteral("127.0.0.1"), Port, QStringLiteral("sales"), QStringLiteral("admin"), false},
        {"the registered database", QStringLiteral("127.0.0.1"), Port, QStringLiteral("sales"),
         QStringLiteral("reporter"), true},
    };
    int N = 0;
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Label);
        const QString Secret = QStringLiteral("Registered-Secret-%1").arg(++N);
        TDBConnectionInfoList List;
        TDBConnectionInfo* E = List.Add(QStringLiteral("Sales"), C.User, Secret, QString(), ddPGSQL, dntUnknown,
                                        dbtFireDAC);
        E->ConnectionAttrs()->SetParamValue(cprServer, C.Server);
        E->ConnectionAttrs()->SetParamValue(cprPort, C.Port);
        E->ConnectionAttrs()->SetParamValue(cprDatabase, C.Database);

        for (const bool Modified : {false, true}) {
            TConnectionAttrs A;
            A.Initialize(dbtFireDAC, ddPGSQL, dntUnknown);
            A.SetParamValue(cprName, QStringLiteral("Sales"));
            A.SetParamValue(cprServer, QStringLiteral("127.0.0.1"));
            A.SetParamValue(cprPort, Port);
            A.SetParamValue(cprDatabase, QStringLiteral("sales"));
            A.SetParamValue(cprUserName, QStringLiteral("reporter"));
            A.SetModified(Modified);
            TCall Call;
            Call.Run(&A, &List);
            EXPECT_FALSE(Call.Result);
            EXPECT_EQ(ReadAll(Log).contains(Secret.toUtf8()), C.Sent) << Modified;
            QFile::remove(Log);
        }
        // The registered entry still describes its own database.
        ASSERT_EQ(List.Count(), 1);
        EXPECT_EQ(List.GetItem(0)->ConnectionAttrs()->GetParamValue(cprServer), C.Server);
        EXPECT_EQ(List.GetItem(0)->ConnectionAttrs()->GetParamValue(cprDatabase), C.Database);
        EXPECT_EQ(List.GetItem(0)->Password(), Secret);
    }
}

namespace {

struct TReadOnlyCase {
    const char* Label;
    kmtest::Server Server;  // ignored for SQLite
    TDBDrv Drv;
    bool SQLite;
    // Whether the write itself fails; a Firebird session instead rolls back all it did and
    // refuses to commit.
    bool Refuses;
};

std::string ReadOnlyCaseName(const ::testing::TestParamInfo<TReadOnlyCase>& I) { return I.param.Label; }

class ReadOnlyConnectionTest : public ::testing::TestWithParam<TReadOnlyCase> {};

} // namespace

// A description marked "OpenMode" "ReadOnly" gives a connection through which nothing can be
// written; the same description without the mark writes (so the check can fail).
TEST_P(ReadOnlyConnectionTest, NothingIsWrittenThroughIt)
{
    const TReadOnlyCase& P = GetParam();
    kmtest::ScratchDir Dir;
    std::unique_ptr<kmtest::ServerConnection> Srv;
    const QString Table = P.SQLite ? QStringLiteral("t") : kmtest::UniqueName(QStringLiteral("ro"));
    TConnectionAttrs A;
    A.Initialize(dbtFireDAC, P.Drv, dntUnknown);
    A.SetParamValue(cprName, QStringLiteral("ReadOnlyCase"));
    QString Password;
    QString Planted;
    if (P.SQLite) {
        const QString Db = Dir.file(QStringLiteral("data.db"));
        const auto R = kmtest::RunProcess(QStringLiteral("sqlite3"),
                                          {Db, QStringLiteral("create table t(a int); insert into t values (1);")});
        ASSERT_EQ(R.exitCode, 0);
        A.SetParamValue(cprDatabase, Db);
        Planted = Dir.file(QStringLiteral("planted.db"));
    } else {
        Srv = std::make_unique<kmtest::ServerConnection>(P.Server);
        KM_REQUIRE(Srv->configured(), std::string(kmtest::ServerName(P.Server)) + " server not configured");
        ASSERT_TRUE(Srv->isOpen()) << Srv->error().toStdString();
        ASSERT_EQ(Srv->exec(QStringLiteral("create table %1 (a int)").arg(Table)), QString());
        ASSERT_EQ(Srv->exec(QStringLiteral("insert into %1 values (1)").arg(Table)), QString());
        const kmtest::ServerInfo& S = Srv->info();
        A.SetParamValue(cprServer, S.host);
        A.SetParamValue(cprPort, QString::number(S.port));
        A.SetParamValue(cprDatabase, S.database);
        A.SetParamValue(cprUserName, S.user);
        Password = S.password;
    }
    const auto Count = [&]() -> QString {
        if (P.SQLite)
            return kmtest::SqliteCli(A.GetParamValue(cprDatabase), QStringLiteral("select count(*) from t"));
        QSqlQuery Q(Srv->db());
        return Q.exec(QStringLiteral("select count(*) from %1").arg(Table)) && Q.next() ? Q.value(0).toString()
                                                                                          : QStringLiteral("?");
    };

    for (const bool ReadOnly : {true, false}) {
        SCOPED_TRACE(ReadOnly ? "read-only" : "read-write");
        A.SetParamValue(cprOpenMode, ReadOnly ? QStringLiteral("ReadOnly") : QStringLiteral("ReadWrite"));
        TCall Call;
        Call.Password = Password;
        Call.Run(&A, nullptr);
        ASSERT_TRUE(Call.Result) << Call.Error.toStdString();
        std::unique_ptr<TKMConnection> Conn(qobject_cast<TKMConnection*>(Call.DBObj));
        ASSERT_NE(Conn, nullptr);
        EXPECT_EQ(Conn->ReadOnly(), ReadOnly);

        // Reading works either way.
        TKMQuery Q;
        Q.SetConnection(Conn.get());
        Q.SetSQL(QStringLiteral("select count(*) from %1").arg(Table));
        ASSERT_NO_THROW(Q.Open());
        Q.Close();

        const QString Writes[] = {QStringLiteral("insert into %1 values (2)").arg(Table),
                                  QStringLiteral("delete from %1").arg(Table)};
        if (ReadOnly && P.Refuses) {
            for (const QString& W : Writes) {
                EXPECT_THROW(Conn->ExecSQL(W), EDatabaseError) << W.toStdString();
            }
        }
        if (ReadOnly && !P.Refuses) {
            for (const QString& W : Writes) {
                EXPECT_NO_THROW(Conn->ExecSQL(W)) << W.toStdString();
            }
            Conn->StartTransaction();
            Conn->ExecSQL(Writes[0]);
            EXPECT_THROW(Conn->Commit(), EDatabaseError);
            EXPECT_FALSE(Conn->InTransaction());
            Conn->Close();
        }
        if (P.SQLite && ReadOnly) {
            // A new database file cannot be made through it either.
            try {
                Conn->ExecSQL(QStringLiteral("attach database '%1' as x").arg(Planted));
                Conn->ExecSQL(QStringLiteral("create table x.t(a int)"));
                ADD_FAILURE() << "a table was created in an attached file";
            } catch (const EDatabaseError&) {
            }
            EXPECT_FALSE(QFile::exists(Planted) && QFileInfo(Planted).size() > 0);
        }
        EXPECT_EQ(Count(), QStringLiteral("1"));
        if (!ReadOnly) {
            EXPECT_NO_THROW(Conn->ExecSQL(Writes[0]));
            Conn->Close();
            EXPECT_EQ(Count(), QStringLiteral("2"));
        }
        Conn->Close();
    }
    if (Srv)
        Srv->exec(QStringLiteral("drop table %1").arg(Table));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReadOnlyConnectionTest,
                         ::testing::Values(TReadOnlyCase{"SQLite", kmtest::Server::PostgreSQL, ddSQLite, true, true},
                                           TReadOnlyCase{"PostgreSQL", kmtest::Server::PostgreSQL, ddPGSQL, false, true},
                                           TReadOnlyCase{"MariaDB", kmtest::Server::MariaDB, ddMYSQL, false, true},
                                           TReadOnlyCase{"Firebird", kmtest::Server::Firebird, ddFB, false, false}),
                         ReadOnlyCaseName);

// Driver links belong to their slots alone: freeing the object that asked for one leaves the
// link in place, and the links left at the end are freed once when the program ends.
TEST(ConnectionSafety, DriverLinksHaveOneOwner)
{
    for (const char* Id : {"MySQL", "ODBC"}) {
        TConnectionAttrs A;
        A.Initialize(dbtFireDAC, QString::fromLatin1(Id) == QLatin1String("MySQL") ? ddMYSQL : ddUnknown, dntUnknown);
        A.SetParamValue(cprDriverID, QString::fromLatin1(Id));
        TFDDriverLink* Link = FDDriverLinkOf(QString::fromLatin1(Id));
        if (!Link) {
            auto Owner = std::make_unique<QObject>();
            CreateFDDriverLink(Owner.get(), &A, Link);
            ASSERT_NE(Link, nullptr) << Id;
            EXPECT_EQ(Link->parent(), nullptr);
        }
        EXPECT_EQ(FDDriverLinkOf(QString::fromLatin1(Id)), Link) << Id;
        // Asking again gives no second link.
        TFDDriverLink* Again = nullptr;
        CreateFDDriverLink(nullptr, &A, Again);
        EXPECT_EQ(Again, nullptr);
    }
    // Freeing one link empties its slot only.
    TFDDriverLink* MySql = FDDriverLinkOf(QStringLiteral("MySQL"));
    FreeFDDriverLinks(MySql);
    EXPECT_EQ(FDDriverLinkOf(QStringLiteral("MySQL")), nullptr);
    EXPECT_NE(FDDriverLinkOf(QStringLiteral("ODBC")), nullptr);
    // A new one is made for the next description; it and the ODBC link stay until the end.
    TConnectionAttrs A;
    A.Initialize(dbtFireDAC, ddMYSQL, dntUnknown);
    TFDDriverLink* Link = nullptr;
    CreateFDDriverLink(nullptr, &A, Link);
    EXPECT_NE(Link, nullptr);
}
