// Connecting described databases against the test servers and SQLite files: the silent attempt,
// the scripted login prompt, registration and reuse of the open connection, cancelling.
#include "kmDBConnect.h"
#include "kmDBConnection.h"
#include "kmSqlConnection.h"
#include "kmTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString WrongPassword = QStringLiteral("not-the-Pw-7731");

struct TServerCase {
    const char* Label;
    kmtest::Server Server;
    TDbEngine Engine;
    TDBDrv Drv;
};

std::string CaseName(const ::testing::TestParamInfo<TServerCase>& I) { return I.param.Label; }

// A description of the server as the open-database dialog would build it, with the user name
// but without the password.
std::unique_ptr<TConnectionAttrs> Describe(const TServerCase& C, const kmtest::ServerInfo& S, const QString& Name)
{
    auto A = std::make_unique<TConnectionAttrs>();
    A->Initialize(C.Engine, C.Drv, dntUnknown);
    A->SetParamValue(cprName, Name);
    if (C.Engine == dbtIB) {
        A->SetParamValue(cprServer, S.host + QLatin1Char('/') + QString::number(S.port));
    } else {
        A->SetParamValue(cprServer, S.host);
        A->SetParamValue(cprPort, QString::number(S.port));
    }
    A->SetParamValue(cprDatabase, S.database);
    A->SetParamValue(cprUserName, S.user);
    A->SetModified(false);
    return A;
}

// A login prompt that answers from a script of passwords and records what it was shown; past
// the end of the script it cancels.
struct TScriptedPrompt {
    QStringList Passwords;
    QStringList Shown;  // LastErrorMessage of each call
    QStringList UsersIn;
    TOnGetConnectionParamsEvent Event()
    {
        return [this](QObject*, QObject* DBObj, const QString&, TDbEngine, TDBDrv, TDbKind, const QString&,
                      const QString&, const QString& LastErrorMessage, bool, bool, QString& UserName,
                      QString& Password, bool& SaveDBPassword, bool& Cancelled) {
            EXPECT_NE(DBObj, nullptr);
            Shown << LastErrorMessage;
            UsersIn << UserName;
            if (Shown.size() > Passwords.size()) {
                Cancelled = true;
                return;
            }
            Password = Passwords.at(Shown.size() - 1);
            SaveDBPassword = false;
        };
    }
};

struct TCall {
    QObject* DBObj = nullptr;
    QString User, Password, DBName, Error;
    int Index = -1;
    bool Result = false;
    void Run(TConnectionAttrs* A, TDBConnectionInfoList* List, const TOnGetConnectionParamsEvent& Prompt,
             bool Move = true, bool CheckOnly = false, QObject* Owner = nullptr)
    {
        Result = ConnectDB(nullptr, DBObj, CheckOnly, Prompt, {}, {}, Owner, List, A, nullptr, Move, true, false,
                           User, Password, Index, DBName, Error);
    }
};

class ConnectServerTest : public ::testing::TestWithParam<TServerCase> {};

TEST_P(ConnectServerTest, WrongThenRightPasswordRegistersAndIsReused)
{
    KM_OPEN_SERVER(Srv, GetParam().Server);
    const kmtest::ServerInfo S = Srv.info();
    QObject Owner;
    TDBConnectionInfoList List;
    auto A = Describe(GetParam(), S, kmtest::UniqueName(QStringLiteral("Conn")));

    TScriptedPrompt Prompt{{WrongPassword, S.password}, {}, {}};
    TCall First;
    First.Run(A.get(), &List, Prompt.Event(), true, false, &Owner);
    ASSERT_TRUE(First.Result) << First.Error.toStdString();
    ASSERT_EQ(Prompt.Shown.size(), 2);
    EXPECT_TRUE(Prompt.Shown[0].isEmpty());
    EXPECT_FALSE(Prompt.Shown[1].isEmpty());
    EXPECT_FALSE(Prompt.Shown[1].contains(WrongPassword));
    EXPECT_EQ(Prompt.UsersIn[0], S.user);

    auto* Conn = qobject_cast<TKMConnection*>(First.DBObj);
    ASSERT_NE(Conn, nullptr);
    EXPECT_TRUE(Conn->Connected());

    ASSERT_EQ(First.Index, List.Count() - 1);
    TDBConnectionInfo* E = List.GetItem(First.Index);
    EXPECT_EQ(E->Name(), A->Name());
    EXPECT_EQ(E->ConnectionObjects()->Connection(), Conn);
    EXPECT_EQ(E->DBInterface(), GetParam().Engine);
    EXPECT_EQ(E->User_Name(), S.user);
    EXPECT_EQ(E->TempPassword(), S.password);
    EXPECT_TRUE(E->Password().isEmpty()) << "stored without the prompt allowing it";
    EXPECT_GT(E->Created(), 0);
    EXPECT_GE(E->LastAccessed(), E->Created());
    EXPECT_EQ(A->GetParamValue(cprDbType), DBDrvToStr(GetParam().Drv));

    // A second call with a fresh copy of the description finds the entry and its connection.
    const double Created = E->Created();
    TConnectionAttrs Again;
    Again.Assign(A.get());
    TScriptedPrompt None{{}, {}, {}};
    TCall Second;
    Second.Run(&Again, &List, None.Event());
    EXPECT_TRUE(Second.Result) << Second.Error.toStdString();
    EXPECT_EQ(Second.DBObj, Conn);
    EXPECT_TRUE(None.Shown.isEmpty());
    EXPECT_EQ(List.GetItem(Second.Index)->Created(), Created);
    EXPECT_EQ(List.Count(), 1);

    // A CheckOnly test of a fresh description neither keeps nor leaves anything open.
    const QStringList NamesBefore = QSqlDatabase::connectionNames();
    TDBConnectionInfoList Other;
    TScriptedPrompt Right{{S.password}, {}, {}};
    TCall Check;
    Check.Run(Describe(GetParam(), S, QStringLiteral("Check")).get(), &Other, Right.Event(), true, true);
    EXPECT_TRUE(Check.Result) << Check.Error.toStdString();
    EXPECT_EQ(Check.DBObj, nullptr);
    EXPECT_EQ(QSqlDatabase::connectionNames(), NamesBefore);
    ASSERT_EQ(Other.Count(), 1);
    EXPECT_EQ(Other.GetItem(0)->ConnectionObjects()->Connection(), nullptr);

    // A bound application name is sent only on Oracle: elsewhere nothing is executed.
    QString AppError;
    EXPECT_TRUE(SetOracleApplicationModule(Conn, QStringLiteral("x'); drop table t; --"), AppError));
    EXPECT_TRUE(AppError.isEmpty());
}

TEST_P(ConnectServerTest, CancelledPromptLeavesNothing)
{
    KM_OPEN_SERVER(Srv, GetParam().Server);
    const kmtest::ServerInfo S = Srv.info();
    TDBConnectionInfoList List;
    auto A = Describe(GetParam(), S, QStringLiteral("Cancelled"));
    const QStringList NamesBefore = QSqlDatabase::connectionNames();
    QObject Owner;

    // First round a wrong password, then the user gives up.
    TScriptedPrompt Prompt{{WrongPassword}, {}, {}};
    TCall Call;
    Call.Run(A.get(), &List, Prompt.Event(), true, false, &Owner);
    EXPECT_FALSE(Call.Result);
    EXPECT_TRUE(Call.Error.isEmpty()) << Call.Error.toStdString();
    EXPECT_EQ(Call.DBObj, nullptr);
    EXPECT_EQ(Prompt.Shown.size(), 2);
    EXPECT_EQ(List.Count(), 0);
    EXPECT_TRUE(Owner.children().isEmpty());
    EXPECT_EQ(QSqlDatabase::connectionNames(), NamesBefore);

    // Without a prompt the failed silent attempt is the error, without the password in it.
    TCall Silent;
    Silent.Password = WrongPassword;
    Silent.Run(A.get(), &List, {}, true, false, &Owner);
    EXPECT_FALSE(Silent.Result);
    EXPECT_FALSE(Silent.Error.isEmpty());
    EXPECT_FALSE(Silent.Error.contains(WrongPassword));
    EXPECT_EQ(Silent.DBObj, nullptr);
    EXPECT_TRUE(Owner.children().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Servers, ConnectServerTest,
                         ::testing::Values(TServerCase{"PostgreSQL", kmtest::Server::PostgreSQL, dbtFireDAC, ddPGSQL},
                                           TServerCase{"MariaDB", kmtest::Server::MariaDB, dbtFireDAC, ddMYSQL},
                                           TServerCase{"Firebird", kmtest::Server::Firebird, dbtFireDAC, ddFB},
                                           TServerCase{"FirebirdIBX", kmtest::Server::Firebird, dbtIB, ddFB}),
                         CaseName);

// An SQLite file made by the sqlite3 tool.
QString MakeSQLiteFile(const kmtest::ScratchDir& Dir, const QString& Name)
{
    const QString Path = Dir.file(Name);
    const auto R = kmtest::RunProcess(QStringLiteral("sqlite3"), {Path, QStringLiteral("create table t(a int);")});
    EXPECT_EQ(R.exitCode, 0);
    return Path;
}

TEST(ConnectSQLiteTest, ConnectsWithoutPromptAndSettlesTheDriver)
{
    kmtest::ScratchDir Dir;
    struct {
        TDBDrv Drv;
        const char* File;
    } Cases[] = {{ddSQLite, "a.sqlite"}, {ddUnknown, "b.db"}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.File);
        const QString Path = MakeSQLiteFile(Dir, QString::fromLatin1(C.File));
        TConnectionAttrs A;
        A.Initialize(dbtFireDAC, C.Drv, dntFile);
        A.DeleteParam(cprDriverID);
        A.SetParamValue(cprDatabase, Path);
        TDBConnectionInfoList List;
        TScriptedPrompt Prompt{{}, {}, {}};
        TCall Call;
        Call.Run(&A, &List, Prompt.Event());
        EXPECT_TRUE(Call.Result) << Call.Error.toStdString();
        EXPECT_TRUE(Prompt.Shown.isEmpty());
        EXPECT_EQ(A.GetParamValue(cprDriverID), QStringLiteral("SQLite"));
        auto* Conn = qobject_cast<TKMConnection*>(Call.DBObj);
        ASSERT_NE(Conn, nullptr);
        EXPECT_EQ(Conn->DBDrv(), ddSQLite);
        EXPECT_EQ(Conn->ExecSQL(QStringLiteral("insert into t values (1)")), 1);
        ASSERT_EQ(List.Count(), 1);
        EXPECT_EQ(List.GetItem(0)->ConnectionObjects()->Connection(), Conn);
        delete Conn;
    }
}

// Connecting never creates a database: a description (or a registered entry) that names an
// SQLite file that is not there fails with a message naming the file, asks for no login, and
// leaves no file behind; an in-memory database still opens.
TEST(ConnectSQLiteTest, AMissingFileIsNeitherCreatedNorAskedAbout)
{
    kmtest::ScratchDir Dir;
    struct {
        const char* File;  // below the scratch folder
        TDBDrv Drv;
        bool Registered;
    } Cases[] = {{"missing.sqlite", ddSQLite, false},
                 {"missing.sqlite", ddSQLite, true},
                 {"no-folder/received.db", ddSQLite, true},
                 {"named x\\report.sqlite", ddSQLite, false}};
    for (const auto& C : Cases) {
        const QString Path = Dir.file(QString::fromLatin1(C.File));
        SCOPED_TRACE(Path.toStdString() + (C.Registered ? " (registered)" : ""));
        TDBConnectionInfoList List;
        TConnectionAttrs Own;
        TConnectionAttrs* A = &Own;
        if (C.Registered) {
            TDBConnectionInfo* E = List.Add(QStringLiteral("Received"), {}, {}, {}, C.Drv, dntFile, dbtFireDAC);
            A = E->ConnectionAttrs();
        } else
            A->Initialize(dbtFireDAC, C.Drv, dntFile);
        A->SetParamValue(cprDatabase, Path);
        TScriptedPrompt Prompt{{QStringLiteral("any")}, {}, {}};
        TCall Call;
        Call.Run(A, &List, Prompt.Event(), true, false);
        EXPECT_FALSE(Call.Result);
        EXPECT_TRUE(Call.Error.contains(QDir::toNativeSeparators(Path))) << Call.Error.toStdString();
        EXPECT_TRUE(Prompt.Shown.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(Path));
        EXPECT_EQ(Call.DBObj, nullptr);
        // The test connection of the attributes window says the same.
        TCall Check;
        Check.Run(A, nullptr, {}, false, true);
        EXPECT_FALSE(Check.Result);
        EXPECT_FALSE(QFileInfo::exists(Path));
    }
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    TConnectionAttrs Memory;
    Memory.Initialize(dbtFireDAC, ddSQLite, dntFile);
    Memory.SetParamValue(cprDatabase, QStringLiteral(":memory:"));
    TCall InMemory;
    InMemory.Run(&Memory, nullptr, {});
    EXPECT_TRUE(InMemory.Result) << InMemory.Error.toStdString();
    delete InMemory.DBObj;
}

TEST(ConnectSQLiteTest, MovingTheEntryKeepsTheCallersDescription)
{
    kmtest::ScratchDir Dir;
    TDBConnectionInfoList List;
    for (const char* Name : {"first.sqlite", "second.sqlite"}) {
        const QString Path = MakeSQLiteFile(Dir, QString::fromLatin1(Name));
        TDBConnectionInfo* E = List.Add(QString::fromLatin1(Name), {}, {}, {}, ddSQLite, dntFile, dbtFireDAC);
        E->ConnectionAttrs()->SetParamValue(cprDatabase, Path);
    }
    // Open the first entry where it stands, then ask for it to become the most recent one,
    // passing the entry's own attribute set as the description.
    TCall Open;
    Open.Run(List.GetItem(0)->ConnectionAttrs(), &List, {}, false);
    ASSERT_TRUE(Open.Result) << Open.Error.toStdString();
    EXPECT_EQ(Open.Index, 0);

    TConnectionAttrs* Held = List.GetItem(0)->ConnectionAttrs();
    TCall Move;
    Move.Run(Held, &List, {}, true);
    ASSERT_TRUE(Move.Result) << Move.Error.toStdString();
    EXPECT_EQ(Move.Index, 1);
    EXPECT_EQ(Move.DBObj, Open.DBObj);
    EXPECT_EQ(Held->Name(), QStringLiteral("first.sqlite"));  // still alive
    EXPECT_EQ(List.GetItem(1)->Name(), QStringLiteral("first.sqlite"));
    EXPECT_EQ(List.GetItem(0)->Name(), QStringLiteral("second.sqlite"));
    delete Open.DBObj;
}

TEST(ConnectDBTest, UnavailableRoutesFailWithAText)
{
    struct {
        TDbEngine Engine;
        QString Database;
        const char* Expected;
    } Cases[] = {// A provider without an ODBC equivalent (SQL Server providers reach FreeTDS).
                 {dbtADO, QStringLiteral("Provider=Foo.Bar"), "Foo.Bar"},
                 {dbtFileSystem, QStringLiteral("/no/such/folder/here"), "Folder does not exist."}};
    for (const auto& C : Cases) {
        TConnectionAttrs A;
        A.Initialize(C.Engine, ddUnknown, dntFolder);
        A.SetParamValue(cprDatabase, C.Database);
        TCall Call;
        Call.Run(&A, nullptr, {});
        EXPECT_FALSE(Call.Result);
        EXPECT_TRUE(Call.Error.contains(QString::fromLatin1(C.Expected))) << Call.Error.toStdString();
        EXPECT_EQ(Call.DBObj, nullptr);
    }
    TConnectionAttrs Folder;
    Folder.Initialize(dbtFileSystem, ddUnknown, dntFolder);
    Folder.SetParamValue(cprDatabase, QDir::tempPath());
    TCall Exists;
    Exists.Run(&Folder, nullptr, {});
    EXPECT_TRUE(Exists.Result);
}

} // namespace

// A file that is no SQLite database fails to connect with the driver's message, for the test of
// a description and for a real connection, and no connection is left open for it.
TEST(ConnectSQLiteTest, AFileThatIsNoDatabaseFailsToConnect)
{
    kmtest::ScratchDir Dir;
    const QString Path = Dir.file(QStringLiteral("notes.sqlite"));
    {
        QFile F(Path);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(QByteArray("These are notes, not a database.\n").repeated(40));
    }
    for (const bool Registered : {false, true}) {
        SCOPED_TRACE(Registered ? "registered" : "own description");
        TDBConnectionInfoList List;
        TConnectionAttrs Own;
        TConnectionAttrs* A = &Own;
        if (Registered) {
            TDBConnectionInfo* E = List.Add(QStringLiteral("Notes"), {}, {}, {}, ddSQLite, dntFile, dbtFireDAC);
            A = E->ConnectionAttrs();
        } else
            A->Initialize(dbtFireDAC, ddSQLite, dntFile);
        A->SetParamValue(cprDatabase, Path);
        for (const bool CheckOnly : {true, false}) {
            SCOPED_TRACE(CheckOnly ? "test" : "connect");
            TCall Call;
            Call.Run(A, &List, {}, true, CheckOnly);
            EXPECT_FALSE(Call.Result);
            EXPECT_TRUE(Call.Error.contains(QStringLiteral("not a database"), Qt::CaseInsensitive)) << Call.Error.toStdString();
            EXPECT_EQ(Call.DBObj, nullptr);
            for (int I = 0; I < List.Count(); ++I)
                EXPECT_FALSE(List.IsDatabaseConnected(I)) << "shown as connected";
        }
        for (int I = 0; I < List.Count(); ++I)
            List.DisconnectDatabase(I);
    }
}
