// The report's data set in the main window: connecting the report's database through the
// registered list with the login prompt, opening the query on each server and comparing the rows
// with the server's own client, macros and system date tokens, the position of SQL errors, the
// table-name combo and the transactions a run of previews leaves behind.
#include <gtest/gtest.h>

#include "../dialogs/DialogTestSupport.h"
#include "AppIdentity.h"
#include "AppTestSupport.h"
#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "KMReport_Params.h"
#include "kmLang.h"
#include "kmRtlDateFormat.h"
#include "KMButton.h"
#include "Login.h"
#include <QRadioButton>
#include "Prompt.h"
#include "TStatusBar.h"
#include "Unit1.h"
#include "kmUserPath.h"
#include "kmCombobox.h"
#include "KMCtrl_Combos.h"
#include "KMCtrl_Edit.h"
#include "kmDBConnection.h"
#include "kmDBDataSource.h"
#include "kmDBFields.h"
#include "kmDBDataSet.h"
#include "kmDBParams.h"
#include "kmPreviewHost.h"
#include "kmRtlDateTime.h"
#include "kmSQLSynEdit.h"
#include "kmSqlConnection.h"
#include "kmTestSupport.h"
#include "KMReport_Options.h"
#include "kmReportRepository.h"
#include "kmHint.h"
#include "kmStringGrid.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QScopeGuard>
#include <QCoreApplication>
#include <QDate>
#include <QHelpEvent>
#include <QFileInfo>
#include <QFile>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <cstdio>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <cmath>
#include <optional>

namespace {

using kmtest::Server;

// One row of the table behind the parameterized tests: which server to reach, how a connection to
// it is described, and the same questions put in that server's own SQL dialect.
struct TBackend {
    const char* Label;
    Server Srv;  // unused for SQLite
    TDbEngine Engine;
    TDBDrv Drv;
    // The tests read the result by position, so each dialect must give the four columns in this
    // order. The rows are ordered by id, because they are compared one by one with the client's
    // rows.
    const char* Sql;      // two rows: id, a NULL, a decimal, a date
    const char* Today;    // the server's current date
    const char* DateMacro;  // the system date macro in a statement
};

// Other tests pick rows by number: 0 is PostgreSQL, 2 Firebird and 3 SQLite. Add new rows at the
// end, or those tests silently run against another server.
const TBackend Backends[] = {
    {"PostgreSQL", Server::PostgreSQL, dbtFireDAC, ddPGSQL,
     "select 1 as id, cast(null as integer) as n, cast(12.34 as numeric(10,2)) as d, date '2024-02-29' as dt\n"
     "union all select 2, 5, 0.5, date '2000-01-01' order by 1",
     "select current_date", "select <<SYSTEM_DATE>> as t"},
    {"MariaDB", Server::MariaDB, dbtFireDAC, ddMYSQL,
     "select 1 as id, cast(null as signed) as n, cast(12.34 as decimal(10,2)) as d, date '2024-02-29' as dt\n"
     "union all select 2, 5, 0.5, date '2000-01-01' order by 1",
     "select current_date", "select <<SYSTEM_DATE>> as t"},
    {"Firebird", Server::Firebird, dbtIB, ddFB,
     "select 1 as id, cast(null as integer) as n, cast(12.34 as numeric(10,2)) as d, date '2024-02-29' as dt "
     "from rdb$database\nunion all select 2, 5, 0.5, date '2000-01-01' from rdb$database order by 1",
     "select current_date from rdb$database", "select <<SYSTEM_DATE>> as t from rdb$database"},
    {"SQLite", Server::PostgreSQL, dbtFireDAC, ddSQLite,
     "select 1 as id, null as n, 12.34 as d, '2024-02-29' as dt\nunion all select 2, 5, 0.5, '2000-01-01' order by 1",
     "select date('now', 'localtime')", "select <<SYSTEM_DATE>> as t"},
};

// The label becomes the last part of the test name, as in Backends/ServerDataSet.X/Firebird.
// Googletest accepts only letters, digits and underscores there and needs each name to be unique.
std::string BackendName(const ::testing::TestParamInfo<TBackend>& I) { return I.param.Label; }

// The rows the server's own client gives for a statement: one list of texts per row, "" for
// NULL.
QList<QStringList> ClientRows(const TBackend& B, const kmtest::ServerInfo& I, const QString& Db, const QString& Sql)
{
    QString Program;
    QStringList Args;
    QByteArray Input;
    QList<QStringList> Rows;
    // Held for the whole function, not inside the switch, so the variable is still set when the
    // client is started further down. Only the PostgreSQL branch fills it.
    std::optional<kmtest::ScopedEnv> Password;
    switch (B.Drv) {
    case ddPGSQL:
        Password.emplace("PGPASSWORD", I.password);
        Program = QStringLiteral("psql");
        // Unaligned output without headings and with a tab between fields gives one plain line per
        // row, which the common parser below can split. -X keeps a user's psql start-up file from
        // changing that format.
        Args = {QStringLiteral("-X"), QStringLiteral("-A"), QStringLiteral("-t"), QStringLiteral("-F"), QStringLiteral("\t"),
                QStringLiteral("-h"), I.host, QStringLiteral("-p"), QString::number(I.port), QStringLiteral("-U"), I.user,
                QStringLiteral("-d"), I.database, QStringLiteral("-c"), Sql};
        break;
    case ddMYSQL:
        Program = QStringLiteral("mariadb");
        // --no-defaults has to be the first option for the client to accept it. -N and -B drop the
        // column names and put tabs between the fields, the same shape as psql's output.
        Args = {QStringLiteral("--no-defaults"), QStringLiteral("--protocol=tcp"), QStringLiteral("-h"), I.host,
                QStringLiteral("-P"), QString::number(I.port), QStringLiteral("-u"), I.user,
                QStringLiteral("--password=") + I.password, QStringLiteral("-D"), I.database, QStringLiteral("-N"),
                QStringLiteral("-B"), QStringLiteral("-e"), Sql};
        break;
    case ddFB:
        Program = QStringLiteral("isql-fb");
        // isql gets the statement through its standard input, unlike the other three clients,
        // which take it as an argument. That leaves room for the "set list on" line before it.
        Args = {QStringLiteral("-q"), QStringLiteral("-user"), I.user, QStringLiteral("-password"), I.password,
                QStringLiteral("%1/%2:%3").arg(I.host).arg(I.port).arg(I.database)};
        Input = (QStringLiteral("set list on;\n") + Sql + QStringLiteral(";\n")).toUtf8();
        break;
    default:
        Program = QStringLiteral("sqlite3");
        // The only branch that uses Db. The file is opened read-only, so a statement given here
        // cannot change the example database that other tests share.
        Args = {QStringLiteral("-readonly"), QStringLiteral("-separator"), QStringLiteral("\t"), Db, Sql};
        break;
    }
    const kmtest::ProcessResult R = kmtest::RunProcess(Program, Args, Input);
    // An EXPECT, because an ASSERT returns without a value and does not compile in a function with
    // a result. After a failure the function goes on, so callers check the number of rows
    // themselves.
    EXPECT_EQ(R.exitCode, 0) << Program.toStdString() << ": " << R.err.toStdString();
    const QString Out = QString::fromUtf8(R.out);
    if (B.Drv == ddFB) {
        // "set list on": "NAME   value" lines, a blank line between records.
        QStringList Row;
        // A blank line closes the record collected so far. Blank lines before the first record or
        // in a row add nothing, because an empty Row is not stored.
        for (const QString& L : Out.split(QLatin1Char('\n'))) {
            if (L.trimmed().isEmpty()) {
                if (!Row.isEmpty())
                    Rows << Row;
                Row.clear();
                continue;
            }
            // Cuts off the column name and keeps all the rest, so a value with blanks in it stays
            // whole. "D      12.34" gives "12.34", and "N      <null>" gives an empty text.
            const QString V = L.section(QRegularExpression(QStringLiteral("\\s+")), 1).trimmed();
            Row << (V == QLatin1String("<null>") ? QString() : V);
        }
        // The last record may end with the output and not with a blank line, so it is stored here.
        if (!Row.isEmpty())
            Rows << Row;
        return Rows;
    }
    // Skipping empty parts drops the piece after the final line break. A row whose only column is
    // NULL also prints as an empty line in psql and sqlite3 and would be dropped, so a statement
    // needs a column with text in each row.
    for (const QString& L : Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QStringList Row = L.split(QLatin1Char('\t'));
        // In batch mode the MariaDB client writes NULL as a word, while psql and sqlite3 write
        // nothing. Clearing it gives the callers one form for all servers.
        for (QString& V : Row)
            if (B.Drv == ddMYSQL && V == QLatin1String("NULL"))
                V.clear();
        Rows << Row;
    }
    return Rows;
}

// The date part of a field's value as yyyy-MM-dd, whether the field holds a date or a text.
QString IsoDate(const TField& F)
{
    // SQLite has no date type, so its dates can arrive as text. Those go to the last line, where
    // the first ten characters drop a time part: "2024-02-29 10:15:00" becomes "2024-02-29".
    if (F.DataType() == ftDate || F.DataType() == ftDateTime || F.DataType() == ftTimeStamp) {
        int Y = 0, M = 0, D = 0;
        DecodeDate(F.AsDateTime(), Y, M, D);
        return QDate(Y, M, D).toString(Qt::ISODate);
    }
    return F.AsString().left(10);
}

// Gives each test a main window of its own. A test calls Open first and Describe after it, since
// Describe writes into the report that the window has loaded by then.
class DataSetFixture : public ::testing::Test {
protected:
    void SetUp() override { apptest::EnterBuildProgramInEnglish(); }
    void TearDown() override
    {
        // Deleting a null pointer does nothing, so a test may delete the window itself as long as
        // it sets Form to nullptr.
        delete Form;
        // Objects given to deleteLater are normally freed by an event loop. Sending the events
        // here frees them now, before the next test builds its own window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetProgramFolder(QString());
    }
    TForm1* Open()
    {
        // The pointer is simply overwritten, so a test that opens a second window in one run must
        // delete the first one before.
        Form = new TForm1();
        Form->resize(1000, 700);
        Form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Form));
        // The start repository and its first report are chosen once the window runs; the tests
        // describe their own data set after that.
        EXPECT_TRUE(apptest::WaitForStart(Form));
        return Form;
    }
    // Describes the backend as the report's database, with the password unless NoPassword.
    void Describe(const TBackend& B, const kmtest::ServerInfo& S, const QString& Name, const QString& Sql,
                  bool NoPassword = false)
    {
        // Works on the global report and replaces its whole data source. For SQLite the server
        // information S is not read, so callers pass an empty one.
        TkmReportDataOptions* DO = MainReport->DataOptions();
        TConnectionAttrs A;
        A.Initialize(B.Engine, B.Drv, dntUnknown);
        A.SetParamValue(cprName, Name);
        if (B.Drv == ddSQLite) {
            A.SetParamValue(cprDatabase, apptest::ExampleDb());
        } else {
            // Without the password the attributes are incomplete, which is how the login tests
            // bring up the prompt.
            apptest::SetServerParams(A, S, !NoPassword);
        }
        DO->SetDataSourceType(rdstDB);
        DO->SetConnectionAttrs(&A);
        DO->SetDatasetType(rdstQuery);
        DO->SetDatasetText(Sql);
    }
    // A member of the fixture, so it outlives TearDown. The window writes its settings when it is
    // deleted, and the folder is still there at that time.
    apptest::TConfigDir Config;
    TForm1* Form = nullptr;
};

// Runs the same test body once for each backend. The server connection held here is separate from
// the one the window opens.
class ServerDataSet : public DataSetFixture, public ::testing::WithParamInterface<TBackend> {
protected:
    // The backend's server connected (none for SQLite: the example database is a file).
    void SetUp() override
    {
        // The base part comes first and also runs for SQLite, which then returns with Srv null and
        // S left empty.
        DataSetFixture::SetUp();
        if (GetParam().Drv == ddSQLite)
            return;
        Srv = std::make_unique<kmtest::ServerConnection>(GetParam().Srv);
        KM_REQUIRE(Srv->configured(), std::string(GetParam().Label) + " server not configured");
        // Checked apart from the missing configuration, so a server that is configured but refuses
        // the connection fails with its own error text.
        ASSERT_TRUE(Srv->isOpen()) << Srv->error().toStdString();
        S = Srv->info();
    }
    std::unique_ptr<kmtest::ServerConnection> Srv;
    kmtest::ServerInfo S;
};

// Opens the query through the window and reads the same statement with the server's client, then
// follows the connection through closing, disconnecting and opening again.
TEST_P(ServerDataSet, QueryOpensInTheDataPageWithTheClientsRows)
{
    Open();
    Form->DesignTabs->setCurrentIndex(1);
    Describe(GetParam(), S, kmtest::UniqueName(QStringLiteral("Rows")), QLatin1String(GetParam().Sql));
    TPromptScript Prompts;
    // The text after << is built only when the assertion fails. The check for an empty list is
    // needed there, since an opening can fail without any box shown.
    ASSERT_TRUE(Form->OpenDS()) << (Prompts.Shown().isEmpty() ? std::string() : Prompts.Shown().first().Message.toStdString());
    TDataSet* DS = Form->DS();
    ASSERT_NE(DS, nullptr);
    EXPECT_EQ(Form->DataSource->DataSet(), DS) << "the data page shows the data set";
    EXPECT_EQ(Form->MemoPages->currentWidget(), Form->TabData);
    EXPECT_TRUE(Form->StatusBar->Panel(1).Text.isEmpty()) << "the progress text is taken back";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy cursor is taken back";

    const QList<QStringList> Client = ClientRows(GetParam(), S, apptest::ExampleDb(), QLatin1String(GetParam().Sql));
    // Checked before the comparison, because the loop below runs over the client's rows: with none
    // of them it would compare nothing and pass.
    ASSERT_EQ(Client.size(), 2);
    DS->First();
    for (const QStringList& Row : Client) {
        ASSERT_FALSE(DS->Eof());
        ASSERT_EQ(Row.size(), 4);
        EXPECT_EQ(DS->Fields()[0].AsString(), Row[0]);
        // NULL is an empty text in the client's rows. The first row has it in this column and the
        // second has 5, so both outcomes are covered.
        EXPECT_EQ(DS->Fields()[1].IsNull(), Row[1].isEmpty());
        if (!Row[1].isEmpty()) {
            EXPECT_EQ(DS->Fields()[1].AsString(), Row[1]);
        }
        // Compared as numbers, because a server may print a decimal with its full scale: 0.5 and
        // 0.50 are the same value but different texts.
        EXPECT_DOUBLE_EQ(DS->Fields()[2].AsFloat(), Row[2].toDouble()) << Row[2].toStdString();
        EXPECT_EQ(IsoDate(DS->Fields()[3]), Row[3]);
        DS->Next();
    }
    // Fetched before CloseDS, since Form->DS() is null afterwards. It is kept only to be compared
    // by address with the connections in the list.
    QObject* Connection = DS->Connection();
    Form->CloseDS();
    EXPECT_EQ(Form->DS(), nullptr);
    EXPECT_EQ(Form->DataSource->DataSet(), nullptr);
    EXPECT_EQ(Form->MemoPages->currentWidget(), Form->TabText);
    EXPECT_TRUE(Prompts.Shown().isEmpty());

    // The connection stays open in its registered entry until it is disconnected.
    TDBConnectionInfoList* List = Form->DBConnectionInfoList;
    // Looks for the registered entry that owns this connection object. Index stays -1 when none
    // does, and the assertion after the loop stops the test before it is used.
    int Index = -1;
    for (int I = 0; I < List->Count(); ++I)
        if (List->GetItem(I)->ConnectionObjects()->Connection() == Connection)
            Index = I;
    ASSERT_GE(Index, 0);
    EXPECT_TRUE(List->IsDatabaseConnected(Index));
    // One index below the list and one past its end: both calls must be harmless and leave the
    // open connection as it is.
    List->DisconnectDatabase(-1);
    List->DisconnectDatabase(List->Count());
    EXPECT_TRUE(List->IsDatabaseConnected(Index));
    List->DisconnectDatabase(Index);
    EXPECT_FALSE(List->IsDatabaseConnected(Index));
    EXPECT_EQ(List->GetItem(Index)->ConnectionObjects()->Connection(), nullptr);
    // The next opening connects again.
    ASSERT_TRUE(Form->OpenDS());
    EXPECT_TRUE(List->IsDatabaseConnected(Index));
}

// The macro is replaced by a date literal before the server sees the statement. How that literal
// must look depends on the database, and this test covers both places from which the window takes
// the database.
TEST_P(ServerDataSet, SystemDateMacroGivesTheServersDate)
{
    Open();
    const QString Name = kmtest::UniqueName(QStringLiteral("Today"));
    Describe(GetParam(), S, Name, QLatin1String(GetParam().DateMacro));
    TPromptScript Prompts;
    // From the repository side (design tab 0) the report's own database decides the literal.
    ASSERT_TRUE(Form->OpenDS());
    const QList<QStringList> Client = ClientRows(GetParam(), S, apptest::ExampleDb(), QLatin1String(GetParam().Today));
    ASSERT_EQ(Client.size(), 1);
    // Both sides are brought to yyyy-MM-dd, so it does not matter whether the macro came back as a
    // date, as a date with time or as text.
    EXPECT_EQ(IsoDate(Form->DS()->Fields()[0]), Client[0][0]);
    Form->CloseDS();
    // On the data set tab the database chosen in its combo decides it.
    Form->UpdateMRUDBList();
    // The entry is found by the connection's name, so the list has to be refilled just before.
    Form->DSCombo->setCurrentIndex(Form->DSCombo->findText(MainReport->DataOptions()->ConnectionAttrs()->Name()));
    Form->DesignTabs->setCurrentIndex(1);
    // Uses the same name as the first time, so the report and the entry chosen in the combo mean
    // the same database.
    Describe(GetParam(), S, Name, QLatin1String(GetParam().DateMacro));
    ASSERT_TRUE(Form->OpenDS());
    EXPECT_EQ(IsoDate(Form->DS()->Fields()[0]), Client[0][0]);
    // The parameter form of the token gives today's date as a date.
    TFieldType Type = ftUnknown;
    QString Value;
    // Asks for the token as a parameter and not as text inside a statement: the result is a type
    // with a value, and the value is written as DateToStr writes today's date.
    ASSERT_TRUE(Form->SQLParamValue(QStringLiteral("<<SYSTEM_DATE>>"), Type, Value));
    EXPECT_EQ(Type, ftDate);
    EXPECT_EQ(Value, DateToStr(Date()));
    EXPECT_TRUE(Prompts.Shown().isEmpty());
}

// Adding a row to the table is enough to have both tests above run for it.
INSTANTIATE_TEST_SUITE_P(Backends, ServerDataSet, ::testing::ValuesIn(Backends), BackendName);

// --- Login --------------------------------------------------------------------------------------

TEST_F(DataSetFixture, LoginPromptRetriesCancelsQuietlyAndRemembersTheUser)
{
    // The retry needs a server that checks passwords, which SQLite does not do, so this test is
    // not parameterized over the backends.
    KM_OPEN_SERVER(Srv, Server::PostgreSQL);
    const kmtest::ServerInfo S = Srv.info();
    const TBackend& Pg = Backends[0];
    Open();
    TPromptScript Prompts;

    // A wrong password brings the prompt back with the server's message; the right one opens.
    Describe(Pg, S, kmtest::UniqueName(QStringLiteral("Login")), QStringLiteral("select 1 as one"), true);
    QStringList Errors;
    int Shown = 0;
    // Declared before it is assigned, because the function refers to itself: it captures Answer by
    // reference to register itself for the second prompt.
    std::function<void(TLoginFrm*)> Answer;
    Answer = [&](TLoginFrm* D) {
        ++Shown;
        // Label5 holds the message of the failed attempt. An empty text is stored while it is
        // hidden, so Errors has one entry per prompt: empty for the first, the server's message
        // for the second.
        Errors << (D->Label5->isVisible() ? D->Label5->text() : QString());
        apptest::Type(D->Edit2, Shown == 1 ? QStringLiteral("not-the-Pw-7731") : S.password);
        // The next answer is registered before Return is pressed, since that key can bring up the
        // second prompt. Nothing is registered after the second one, which carries the right
        // password.
        if (Shown == 1)
            apptest::WhenShown<TLoginFrm>(Answer);
        QTest::keyClick(D->Edit2, Qt::Key_Return);
    };
    apptest::WhenShown<TLoginFrm>(Answer);
    ASSERT_TRUE(Form->OpenDS());
    // Also guards the next lines, which read Errors[0] and Errors[1].
    ASSERT_EQ(Shown, 2);
    EXPECT_TRUE(Errors[0].isEmpty());
    EXPECT_FALSE(Errors[1].isEmpty());
    // The message is shown on screen, so it must not repeat what was typed as the password.
    EXPECT_FALSE(Errors[1].contains(QLatin1String("not-the-Pw-7731")));
    EXPECT_NE(Form->DS(), nullptr);
    Form->CloseDS();

    // Cancel ends with no data set and no error box.
    Describe(Pg, S, kmtest::UniqueName(QStringLiteral("Cancel")), QStringLiteral("select 1 as one"), true);
    MainReport->DataOptions()->ConnectionAttrs()->SetParamValue(cprUserName, QStringLiteral("km_nobody"));
    apptest::WhenShown<TLoginFrm>([](TLoginFrm* D) { D->CancelBtn->click(); });
    EXPECT_FALSE(Form->OpenDS());
    EXPECT_EQ(Form->DS(), nullptr);
    // first() on an empty list would be invalid, but the text is only built when the expectation
    // fails, and then there is at least one box.
    EXPECT_TRUE(Prompts.Shown().isEmpty()) << Prompts.Shown().first().Message.toStdString();

    // The name typed before in this run is offered first at the next prompt.
    Form->AddDBUserName(S.database, QStringLiteral("someone-older"));
    // Added last, so this name is the newest for the database and must be offered before
    // "someone-older".
    Form->AddDBUserName(S.database, S.user);
    QString Offered;
    apptest::WhenShown<TLoginFrm>([&](TLoginFrm* D) {
        Offered = D->Edit1->text();
        D->CancelBtn->click();
    });
    QString User, Password;
    bool Save = false, Cancelled = false;
    // Calls the prompt directly, without a report or a query, so the test can look at the output
    // values after a cancel.
    Form->GetConnectionParams(nullptr, nullptr, QString(), dbtFireDAC, ddPGSQL, dntUnknown, S.host, S.database,
                              QString(), false, true, User, Password, Save, Cancelled);
    EXPECT_TRUE(Cancelled);
    EXPECT_EQ(Offered, S.user);
    EXPECT_EQ(User, QString()) << "a cancelled prompt changes nothing";
}

TEST_F(DataSetFixture, RememberedUserNamesNewestFirst)
{
    Open();
    // Adding the same pair twice must leave a single entry. A new name for the same database goes
    // to the front and the older one stays behind it.
    Form->AddDBUserName(QStringLiteral("Db"), QStringLiteral("ANNA"));
    Form->AddDBUserName(QStringLiteral("Db"), QStringLiteral("ANNA"));
    EXPECT_EQ(Form->DBUserNames(), QStringList{QStringLiteral("{Db}=ANNA")});
    Form->AddDBUserName(QStringLiteral("Db"), QStringLiteral("BORIS"));
    EXPECT_EQ(Form->DBUserNames(), (QStringList{QStringLiteral("{Db}=BORIS"), QStringLiteral("{Db}=ANNA")}));
    // The lookup ignores the case of the database name: "db" finds the entry stored under "Db". An
    // unknown database gives an empty text and no error.
    EXPECT_EQ(Form->FindDBUserName(QStringLiteral("db")), QStringLiteral("BORIS"));
    EXPECT_EQ(Form->FindDBUserName(QStringLiteral("other")), QString());
}

// --- Macros ------------------------------------------------------------------------------------------

TEST_F(DataSetFixture, EachDistinctMacroIsAskedOnce)
{
    Open();
    const TBackend& Lite = Backends[3];
    // Asked lists the names in the order of the questions, in the spelling of their first use in
    // the statement.
    struct TCase {
        const char* Sql;
        QStringList Asked;
        QString First;  // the first column's value
    };
    // Names that differ only in case are one macro: <<A1>>, <<B2>> and <<a1>> lead to two
    // questions, A1 and B2, and the answer for A1 also fills the third column. A macro inside an
    // SQL comment is not asked at all.
    const TCase Cases[] = {
        {"select <<Region>> as a, <<REGION>> as b", {QStringLiteral("Region")}, QStringLiteral("7")},
        {"select <<A1>> as a, <<B2>> as b, <<a1>> as c", {QStringLiteral("A1"), QStringLiteral("B2")}, QStringLiteral("7")},
        {"select 1 as a /* <<InComment>> */", {}, QStringLiteral("1")},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Sql);
        Describe(Lite, {}, QStringLiteral("Macros"), QLatin1String(C.Sql));
        QStringList Asked;
        // The handler keeps a reference to this round's Asked and stays set on the window after
        // the round. It has to be replaced before the next opening, as the next round and the code
        // after the loop do.
        Form->OnAskMacroValue = [&Asked](const QString& Name, QString& Value) {
            Asked << Name;
            Value = QStringLiteral("7");
            return true;
        };
        ASSERT_TRUE(Form->OpenDS());
        EXPECT_EQ(Asked, C.Asked);
        EXPECT_EQ(Form->DS()->Fields()[0].AsString(), C.First);
        // Starts at the second column, since the first has its own expected value. In the comment
        // case there is only one column and the loop does nothing.
        for (int I = 1; I < Form->DS()->FieldCount(); ++I)
            EXPECT_EQ(Form->DS()->Fields()[I].AsString(), QStringLiteral("7"));
        Form->CloseDS();
    }
    // A cancelled macro stays in the text: the database reports it, the run does not hang.
    Describe(Lite, {}, QStringLiteral("Macros"), QStringLiteral("select <<Cancelled>> as a"));
    // Returning false leaves <<Cancelled>> in the statement. SQLite cannot parse it, so the
    // opening fails with exactly one error box.
    Form->OnAskMacroValue = [](const QString&, QString&) { return false; };
    TPromptScript Prompts;
    EXPECT_FALSE(Form->OpenDS());
    ASSERT_EQ(Prompts.Shown().size(), 1);
    EXPECT_EQ(Prompts.Shown()[0].Icon, MB_ICONERROR);
}

// --- Query parameters -------------------------------------------------------------------------------

TEST_F(DataSetFixture, QueryParametersAreBoundAndAskedThroughThePrompt)
{
    Open();
    const TBackend& Lite = Backends[3];
    Describe(Lite, {}, QStringLiteral("Params"), QStringLiteral("select :id as a, :name as b"));
    TPromptScript Boxes;
    TkmParamList* Params = MainReport->DataOptions()->ParamList();
    // The report lists the statement's parameters; one has its value, the other is asked.
    ASSERT_EQ(Params->Count(), 2);
    // The lookup ignores case: the statement has :id, and "ID" finds it.
    TkmParam* Id = Params->Items(Params->IndexOf(QStringLiteral("ID")));
    Id->SetDataType(ftInteger);
    Id->SetValue(QStringLiteral("5"));
    // This switch decides the path: off, the stored value is used as it is; on, the handler below
    // is asked for a value.
    Id->SetValuePrompt(false);
    Params->Items(Params->IndexOf(QStringLiteral("NAME")))->SetValuePrompt(true);
    QStringList Asked;
    Form->OnAskQueryParamValue = [&Asked](QWidget*, TDbEngine, TDBDrv Drv, TkmSQLParam& P) {
        Asked << P.Name;
        EXPECT_EQ(Drv, ddSQLite);
        // A value that looks like SQL stays a value.
        P.Value = QStringLiteral("x' or '1'='1");
        return true;
    };
    ASSERT_TRUE(Form->OpenDS()) << Boxes.Shown().first().Message.toStdString();
    // Only the parameter marked for asking is listed, under the statement's own spelling and not
    // the upper case used for the lookup.
    EXPECT_EQ(Asked, QStringList{QStringLiteral("name")});
    EXPECT_EQ(Form->DS()->Fields()[0].AsString(), QStringLiteral("5"));
    EXPECT_EQ(Form->DS()->Fields()[1].AsString(), QStringLiteral("x' or '1'='1"));
    Form->CloseDS();
    // A cancelled prompt opens nothing and shows nothing.
    Form->OnAskQueryParamValue = [](QWidget*, TDbEngine, TDBDrv, TkmSQLParam&) { return false; };
    TPromptScript Prompts;
    EXPECT_FALSE(Form->OpenDS());
    EXPECT_FALSE(Form->DataSetActive());
    EXPECT_TRUE(Prompts.Shown().isEmpty());
}

// --- Query parameters from the command line ------------------------------------------------------------

// Run as a child with the command line of a case: opens a query with five parameters on the
// example database and prints what each was bound to, and which the prompt was asked for.
class CommandLineParamsChild : public DataSetFixture {
public:
    // Written as a plain class and not with TEST_F, so that the test is not one of the normal run
    // but is handed to RegisterChild below. It reports through its output, which the parent
    // process reads.
    void TestBody() override
    {
        // The window reads the same command line at start-up; its messages are answered here.
        TPromptScript Boxes;
        Open();
        // Set after the window has opened and before OpenDS, so the opening of the query counts as
        // part of a command line run.
        CmdLineRun = true;
        Describe(Backends[3], {}, QStringLiteral("CmdLine"),
                 QStringLiteral("select :a as a, :b as b, :id as id, :n as n, :m as m"));
        TkmParamList* Params = MainReport->DataOptions()->ParamList();
        // The report's own values, which the command line replaces.
        for (int I = 0; I < Params->Count(); ++I) {
            // No parameter is marked for asking, and only id has a value. In such a run a
            // parameter that is still empty is asked all the same, while id keeps its 1: in the
            // "lists" case a and b come from the command line, n and m are asked, and id is not.
            Params->Items(I)->SetValuePrompt(false);
            Params->Items(I)->SetValue(Params->Items(I)->Name() == QLatin1String("id") ? QStringLiteral("1") : QString());
        }
        QStringList Asked;
        Form->OnAskQueryParamValue = [&Asked](QWidget*, TDbEngine, TDBDrv, TkmSQLParam& P) {
            Asked << P.Name;
            // The type is set together with the value, so an asked parameter prints as a string
            // with the text "asked".
            P.Datatype = ftString;
            P.Value = QStringLiteral("asked");
            return true;
        };
        ASSERT_TRUE(Form->OpenDS()) << Boxes.Shown().last().Message.toStdString();
        // The bound parameters are members of the query class, so the general data set has to be
        // cast before they can be read.
        auto* Q = qobject_cast<TKMQuery*>(Form->DS());
        ASSERT_NE(Q, nullptr);
        for (const char* N : {"a", "b", "id", "n", "m"}) {
            const TParam& P = Q->ParamByName(QLatin1String(N));
            // One line per parameter: name, type, null or value, and the text. The parent searches
            // for these lines literally, so a change of the format has to be made in its table
            // too.
            printf("PARAM %s|%s|%s|%s\n", N, qPrintable(FieldTypeToStr(P.DataType())), P.IsNull() ? "null" : "value",
                   qPrintable(P.AsString()));
        }
        printf("ASKED %s\n", qPrintable(Asked.join(QLatin1Char(','))));
        // Output to a pipe is held in a buffer. Flushing hands the lines over at once, so they are
        // not lost if the process ends badly while the window is taken down.
        fflush(stdout);
    }
};
// The variable exists only so that the registration runs before main. The two names must stay the
// same as in ChildEnv and in the --gtest_filter argument below.
const bool ChildRegistered = kmtest::RegisterChild<DataSetFixture>(
    "DataSetChild", "CommandLine", __FILE__, __LINE__, []() -> DataSetFixture* { return new CommandLineParamsChild; });

// The window reads the command line at start-up, so each case needs a process of its own: this
// test program, started again with the switches of the case.
TEST(CommandLineParams, ListsBracketsAndNullsFromOneTable)
{
    struct TCase {
        const char* What;
        QStringList Args;
        QStringList Params;  // "name|type|null or value|text" lines
        // Names joined by commas in the order of the statement: a, b, id, n, m.
        QString Asked;
    };
    // Taken from the function the child prints with, so both sides use the same type names.
    const QString Str = FieldTypeToStr(ftString), Int = FieldTypeToStr(ftInteger);
    // Entries of a list are separated by %#%. A blank after the separator belongs to a value ("
    // two words") but is ignored in a type (" string"). The bracket form may start with / or - and
    // ignores case. "int" is not a known type name, so that entry is dropped and b is asked. Only
    // NULL in capitals gives a null; "null" is an ordinary text.
    const QList<TCase> Cases = {
        {"lists",
         {QStringLiteral("/sqlparamnames=a%#%b"), QStringLiteral("/sqlparamvalues=7%#% two words"),
          QStringLiteral("/sqlparamtypes=integer%#% string")},
         {QStringLiteral("a|%1|value|7").arg(Int), QStringLiteral("b|%1|value| two words").arg(Str)},
         QStringLiteral("n,m")},
        {"brackets",
         {QStringLiteral("/queryparam_id=[integer][5]"), QStringLiteral("-QUERYPARAM_A=[string][x]"),
          QStringLiteral("/queryparam_b=[int][5]")},
         {QStringLiteral("id|%1|value|5").arg(Int), QStringLiteral("a|%1|value|x").arg(Str),
          QStringLiteral("b|%1|value|asked").arg(Str)},
         QStringLiteral("b,n,m")},
        {"NULL and null",
         {QStringLiteral("/sqlparamnames=n%#%m"), QStringLiteral("/sqlparamvalues=NULL%#%null"),
          QStringLiteral("/sqlparamtypes=string%#%string")},
         {QStringLiteral("n|%1|null|").arg(Str), QStringLiteral("m|%1|value|null").arg(Str)},
         QStringLiteral("a,b")},
        {"a list entry wins over brackets",
         {QStringLiteral("/sqlparamnames=id"), QStringLiteral("/sqlparamvalues=9"),
          QStringLiteral("/sqlparamtypes=integer"), QStringLiteral("/queryparam_id=[integer][5]")},
         {QStringLiteral("id|%1|value|9").arg(Int)},
         QStringLiteral("a,b,n,m")},
    };
    const auto [EnvName, EnvValue] = kmtest::ChildEnv("DataSetChild", "CommandLine");
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        QProcess Child;
        // Starts from the full environment and adds one variable, so the child finds its libraries
        // and display as the parent did.
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert(EnvName, EnvValue);
        Child.setProcessEnvironment(Env);
        Child.start(QCoreApplication::applicationFilePath(),
                    QStringList{QStringLiteral("--gtest_filter=DataSetChild.CommandLine")} + C.Args);
        // After a minute the child is killed and waited for, so that no running process is left
        // when the QProcess object goes away.
        if (!Child.waitForFinished(60000)) {
            Child.kill();
            Child.waitForFinished();
            FAIL() << "the child did not end";
        }
        const QString Out = QString::fromUtf8(Child.readAllStandardOutput());
        // The child is a googletest run itself, so a failed assertion in it gives a non-zero exit
        // code. Its whole output is shown then, as the searches below would explain nothing.
        ASSERT_EQ(Child.exitCode(), 0) << Out.toStdString() << Child.readAllStandardError().toStdString();
        // The line break is part of the search, so a value has to end where expected: "7" does not
        // match a line that ends in "77".
        for (const QString& P : C.Params)
            EXPECT_TRUE(Out.contains(QStringLiteral("PARAM ") + P + QLatin1Char('\n'))) << P.toStdString() << "\n"
                                                                                    << Out.toStdString();
        EXPECT_TRUE(Out.contains(QStringLiteral("ASKED ") + C.Asked + QLatin1Char('\n'))) << Out.toStdString();
    }
}

// --- Error positions --------------------------------------------------------------------------------

TEST(SQLErrorPositionTest, LineAndColumnOfServerMessages)
{
    struct TCase {
        const char* Message;
        qint32 Line, Col;
    };
    const TCase Cases[] = {
        {"Dynamic SQL Error\nSQL error code = -104\nToken unknown - line 3, column 7\nfromm", 3, 7},
        {"Dynamic SQL Error\nToken unknown - line 3, char 7\nfromm", 3, 7},
        {"Dynamic SQL Error\nToken unknown - line 3", 0, 1},
        {"Line number: 12", 12, -5},
        {"ERROR:  syntax error at or near \"fromm\"\nLINE 3: fromm t\n        ^", 3, 1},
        {"ERROR:  syntax error at or near \"x\"\nLINE 2: select a, x\n                  ^", 2, 11},
        {"no position here", 0, -5},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Message);
        // Start values no message contains. A column still at -5 afterwards shows that the
        // function left it alone, while the line is set to 0 when no position is found.
        qint32 Line = -9, Col = -5;
        SQLErrorPosition(QString::fromUtf8(C.Message), Line, Col);
        EXPECT_EQ(Line, C.Line);
        EXPECT_EQ(Col, C.Col);
    }
}

// A fixture of its own, so that these tests run only on the servers listed below and not on the
// whole table.
class QueryTest : public DataSetFixture, public ::testing::WithParamInterface<TBackend> {};

TEST_P(QueryTest, SyntaxErrorOnLineThreeMarksTheEditorLine)
{
    KM_OPEN_SERVER(Srv, GetParam().Srv);
    const kmtest::ServerInfo S = Srv.info();
    Open();
    const QString Sql = QStringLiteral("select 1 as a,\n  2 as b\n  fromm xyz");
    Describe(GetParam(), S, kmtest::UniqueName(QStringLiteral("Err")), Sql);
    // The editor gets the same text as the report, since the mark and the caret can only be placed
    // on a line that exists there.
    Form->DSMemo->SetText(Sql);
    TPromptScript Prompts;
    qint32 Line = 0, Col = 0;
    // Takes the column before the line, while ShowSQLError and SQLErrorPosition take the line
    // first. All are integers, so the compiler does not notice a swap.
    EXPECT_FALSE(Form->ExecuteReportQuery(MainReport->DataOptions(), Col, Line));
    ASSERT_EQ(Prompts.Shown().size(), 1);
    const QString Message = Prompts.Shown()[0].Message;
    EXPECT_EQ(Line, 3) << Message.toStdString();
    EXPECT_EQ(Col, 3) << Message.toStdString();
    Form->ShowSQLError(Line, Col);
    // The test did not choose a tab, so it is ShowSQLError that brings the data set tab to the
    // front.
    EXPECT_EQ(Form->DesignTabs->currentIndex(), 1);
    EXPECT_TRUE(Form->DSMemo->markersAtLine(2) & (1 << 1));
    EXPECT_EQ(Form->DSMemo->CaretXY().Line, 3);
    EXPECT_EQ(Form->StatusBar->Panel(1).Text, QString());
}

// Only servers whose messages carry a position in one of the forms tested above are listed.
INSTANTIATE_TEST_SUITE_P(Servers, QueryTest, ::testing::Values(Backends[0], Backends[2]), BackendName);

// --- Table names -----------------------------------------------------------------------------------

class TableNames : public DataSetFixture, public ::testing::WithParamInterface<TBackend> {};

// Counts how often the window reads the table list, then compares the list's length with a count
// made by the server's own client.
TEST_P(TableNames, CatalogIsReadOncePerDatabase)
{
    std::unique_ptr<kmtest::ServerConnection> Srv;
    kmtest::ServerInfo S;
    QString CatalogSql;
    // Each statement leaves out the system's own tables and counts views as well, so its number
    // can be compared with the length of the combo's list.
    switch (GetParam().Drv) {
    case ddPGSQL:
        CatalogSql = QStringLiteral("select count(*) from information_schema.tables where table_schema not in "
                                    "('pg_catalog', 'information_schema')");
        break;
    case ddFB:
        // The flag can be NULL for user tables, and a plain comparison with 0 would not count
        // those.
        CatalogSql = QStringLiteral("select count(*) from rdb$relations where coalesce(rdb$system_flag, 0) = 0");
        break;
    default:
        CatalogSql = QStringLiteral("select count(*) from sqlite_master where type in ('table', 'view') and name not "
                                    "like 'sqlite_%'");
        break;
    }
    if (GetParam().Drv != ddSQLite) {
        Srv = std::make_unique<kmtest::ServerConnection>(GetParam().Srv);
        KM_REQUIRE(Srv->configured(), "server not configured");
        S = Srv->info();
    }
    Open();
    const QString Name = kmtest::UniqueName(QStringLiteral("Tables"));
    // The statement is only there to complete the description. No data set is opened in this test,
    // so it is not run.
    Describe(GetParam(), S, Name, QStringLiteral("select 1"));
    TConnectionAttrs Copy;
    // SelectDB gets a separate copy, so its argument is not the report's own attributes object,
    // which a selection may change.
    Copy.Assign(MainReport->DataOptions()->ConnectionAttrs());
    Form->DesignTabs->setCurrentIndex(1);
    Form->SelectDB(&Copy);
    ASSERT_EQ(Form->DSCombo->currentText(), Name);
    // The information labels and their hints.
    EXPECT_EQ(Form->LblInterface->text(), QLatin1Char('[') + DbEngineToStr(GetParam().Engine) + QLatin1Char(']'));
    EXPECT_TRUE(Form->LblInterface->toolTip().startsWith(GetLangStr(21132)));
    EXPECT_TRUE(Form->LblDriver->toolTip().startsWith(GetLangStr(4004) + QStringLiteral(": ")));
    EXPECT_EQ(Form->LblUserName->toolTip(), GetLangStr(146) + QLatin1Char(' ') + Copy.User_Name());

    TPromptScript Prompts;
    KM_PRESS(Form, "RBtnTable");
    // The handler is called directly, without opening the list on screen, because only the number
    // of reads matters here.
    Form->CmbTableNameDropDown(Form->CmbTableName);
    EXPECT_EQ(Form->TableListReads(), 1);
    Form->CmbTableNameDropDown(Form->CmbTableName);
    EXPECT_EQ(Form->TableListReads(), 1) << "a second drop-down reads nothing";
    // Tells the window that the database may be another one, which makes the list it has kept
    // invalid.
    Form->DBChanged();
    Form->CmbTableNameDropDown(Form->CmbTableName);
    EXPECT_EQ(Form->TableListReads(), 2);
    // The list holds every table the server's own client counts. Other test programs create and
    // drop tables on the shared servers meanwhile, even between two counts that agree: the list
    // is read again until it matches a count that stayed the same around it, and a list that is
    // wrong every time fails.
    auto CatalogCount = [&] {
        const QList<QStringList> Count = ClientRows(GetParam(), S, apptest::ExampleDb(), CatalogSql);
        // -1 stands for a client that gave no usable answer. It cannot equal the length of a list,
        // so such a round does not count as a match.
        return Count.size() == 1 && !Count[0].isEmpty() ? Count[0][0].toInt() : -1;
    };
    // Two different start values, so the loop runs at least once.
    int Before = -1, After = -2;
    // Goes on while the two counts differ or the list differs from the second one, for ten rounds
    // at most. With 12 before, 13 after and 13 in the list it tries again, as the list may have
    // been read on either side of the change.
    for (int Try = 0; Try < 10 && (Before != After || Form->CmbTableName->count() != After); ++Try) {
        Before = CatalogCount();
        // Needed in each round: without it the drop-down would show the kept list and read
        // nothing.
        Form->DBChanged();
        Form->CmbTableNameDropDown(Form->CmbTableName);
        After = CatalogCount();
    }
    ASSERT_EQ(Before, After) << "the catalog kept changing";
    EXPECT_EQ(Form->CmbTableName->count(), After) << Form->CmbTableName->itemText(0).toStdString();
    EXPECT_TRUE(Prompts.Shown().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Catalogs, TableNames, ::testing::Values(Backends[0], Backends[2], Backends[3]), BackendName);

// The caption left of the parameters or the table name shows whole in every language, its box
// starts right of it, and the box stays in place when the kind of data set changes; a language
// chosen while a table is shown keeps the table name's caption.
TEST_F(DataSetFixture, TheDataSetKindCaptionIsWholeInEveryLanguage)
{
    Open();
    Describe(Backends[3], {}, kmtest::UniqueName(QStringLiteral("Captions")), QStringLiteral("select 1"));
    TConnectionAttrs Copy;
    Copy.Assign(MainReport->DataOptions()->ConnectionAttrs());
    Form->DesignTabs->setCurrentIndex(1);
    Form->SelectDB(&Copy);
    // The language is global and would stay set for later tests. A destructor restores English
    // also when an assertion leaves the test early, and it runs before TearDown, while the window
    // still exists.
    struct TEnglishAgain {
        TForm1* F;
        ~TEnglishAgain()
        {
            qint32 English = 0;
            LoadLanguagePack(false, English);
            LanguageIndex = 0;
            F->ApplyLanguageTexts();
        }
    } EnglishAgain{Form};
    TPromptScript Prompts;
    for (qint32 Index = 0; Index < LanguageCount; ++Index) {
        // LoadLanguagePack takes the index by reference and may change it. The copy keeps the loop
        // counter out of its reach, and LanguageIndex gets the value the call left.
        qint32 I = Index;
        ASSERT_TRUE(LoadLanguagePack(false, I));
        LanguageIndex = I;
        Form->ApplyLanguageTexts();
        // Starts at -1 for each language, as the box may stand elsewhere when the captions have
        // other lengths. Within one language the second kind must find it where the first left it.
        int BoxLeft = -1;
        for (const bool Table : {true, false}) {
            KM_PRESS(Form, Table ? "RBtnTable" : "RBtnQuery");
            // Lets the layout settle, since the sizes and positions are read right after.
            QCoreApplication::processEvents();
            QWidget* Box = Table ? static_cast<QWidget*>(Form->CmbTableName) : static_cast<QWidget*>(Form->ParamEdit);
            // The colon is added to the parameter caption only; the table caption is used as the
            // language file has it.
            EXPECT_EQ(Form->Label1->text(), Table ? GetLangStr(559) : GetLangStr(40641) + QLatin1Char(':')) << Index;
            // A label narrower than its size hint would cut its text off.
            EXPECT_GE(Form->Label1->width(), Form->Label1->sizeHint().width()) << Index << " " << Table;
            EXPECT_LT(Form->Label1->geometry().right(), Box->x()) << Index << " " << Table;
            if (BoxLeft >= 0)
                EXPECT_EQ(Box->x(), BoxLeft) << Index;
            BoxLeft = Box->x();
        }
        // The next language comes while a table is shown.
        KM_PRESS(Form, "RBtnTable");
    }
    // The loop ended with a table shown, so this applies the texts once more in that state, and
    // the table's caption must survive it.
    Form->ApplyLanguageTexts();
    EXPECT_EQ(Form->Label1->text(), GetLangStr(559));
    EXPECT_GE(Form->Label1->width(), Form->Label1->sizeHint().width());
    EXPECT_TRUE(Prompts.Shown().isEmpty());
}

// --- The report's own connection ---------------------------------------------------------------

// A template names its database by a connection of its own. Selected in the repository grid, it
// shows in the data set tab's database combo: the registered database with the same attributes,
// whatever the template calls it; else the template's connection under its own name, or under a
// free name when a registered database has that name. Nothing of it is registered, no box shows,
// the hint lists the connection without its password, the report keeps its connection when the
// data set kind is chosen again and previews through it; the password is in no file the program
// writes.
TEST_F(DataSetFixture, ReportsOwnConnectionShowsInTheDatabaseCombo)
{
    const QString Password = QStringLiteral("Sesame-4711");
    kmtest::ScratchDir Scratch;
    const QString Dir = Scratch.path() + QStringLiteral("/reports");
    ASSERT_TRUE(QDir().mkpath(Dir));
    const QString Db = Scratch.file(QStringLiteral("shop.sqlite"));
    const QString OtherDb = Scratch.file(QStringLiteral("other.sqlite"));
    // Two copies of the same example: alike in content, so each can be previewed, but different
    // files, so they count as different databases.
    ASSERT_TRUE(QFile::copy(apptest::ExampleDb(), Db));
    ASSERT_TRUE(QFile::copy(apptest::ExampleDb(), OtherDb));
    const QString Mine = QStringLiteral("My shop");
    TConnectionAttrs Registered;
    Registered.Initialize(dbtFireDAC, ddSQLite, dntFile);
    Registered.SetParamValue(cprName, Mine);
    Registered.SetParamValue(cprDatabase, Db);

    struct TCase {
        QString File;
        QString Connection;  // the name the template gives its connection
        QString Database;
        bool Login;          // a user name and password in the template
        QString Shown;       // the combo's text
        bool Listed;         // a registered database is chosen
    } Cases[] = {
        {QStringLiteral("registered.dtt"), QStringLiteral("Shop as the author calls it"), Db, false, Mine, true},
        {QStringLiteral("received.dtt"), QStringLiteral("Received shop"), OtherDb, false, QStringLiteral("Received shop"), false},
        {QStringLiteral("same name.dtt"), Mine, OtherDb, false, Mine + QStringLiteral("001"), false},
        {QStringLiteral("with login.dtt"), QStringLiteral("Shop with login"), OtherDb, true, QStringLiteral("Shop with login"), false},
    };
    for (const TCase& C : Cases) {
        TKMReport R(nullptr);
        R.LoadFromFile(apptest::ExampleReport("customer-list.dtt"));
        TConnectionAttrs A;
        // Starting from the registered attributes leaves name, file and login as the only
        // differences, so only these can decide what the combo shows.
        A.Assign(&Registered);
        A.SetParamValue(cprName, C.Connection);
        A.SetParamValue(cprDatabase, C.Database);
        if (C.Login) {
            // SQLite has no logins, so the user name and password do not affect the connection.
            // They are there to be looked for later in the hint and the written files.
            A.SetParamValue(cprUserName, QStringLiteral("report_user"));
            A.SetParamValue(cprPassword, Password);
        }
        R.DataOptions()->SetConnectionAttrs(&A);
        R.SaveToFile(Dir + QLatin1Char('/') + C.File);
    }

    Open();
    TPromptScript Prompts;
    Form->DBConnectionInfoList->Add(&Registered)->SetName(Mine);
    Form->UpdateMRUDBList();
    Form->SetDirectory(Dir);
    QCoreApplication::processEvents();
    QTest::mouseClick(Form->DesignTabs, Qt::LeftButton, {}, Form->DesignTabs->tabRect(1).center());
    ASSERT_EQ(Form->DesignTabs->currentIndex(), 1);
    // Taken after the folder has been shown, so that choosing the templates below is what the
    // later comparison checks.
    QStringList NamesBefore;
    Form->DBConnectionInfoList->GetAliasList(NamesBefore, false);

    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.File.toStdString());
        qint32 Row = -1;
        // The row is looked up by its file name, because the grid sorts the reports in its own
        // order. RowDescr gives false for rows without a report.
        for (qint32 I = 1; I < Form->Grid->RowCount(); ++I) {
            TkmReportDescr D;
            if (Form->RowDescr(I, D) && QFileInfo(D.FileName).fileName() == C.File)
                Row = I;
        }
        ASSERT_GT(Row, 0);
        QTest::mouseClick(Form->Grid->viewport(), Qt::LeftButton, {}, Form->Grid->CellRect(1, Row).center());
        // The template is loaded some time after the click. Without the wait the checks below
        // could still see the previous report.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(MainReport->TemplateFileName()).fileName() == C.File; }, 10000));
        // Showing the connection in the combo must not count as an edit of the report.
        EXPECT_FALSE(MainReport->Modified());
        EXPECT_EQ(Form->DSCombo->currentText(), C.Shown);
        // An index below 0 together with a text means that the combo shows a name that is not one
        // of its entries.
        EXPECT_EQ(Form->DSCombo->currentIndex() >= 0, C.Listed);
        EXPECT_EQ(Form->LblInterface->text(), QLatin1Char('[') + DbEngineToStr(dbtFireDAC) + QLatin1Char(']'));
        EXPECT_EQ(Form->LblUserName->text(), C.Login ? QStringLiteral("[report_user]") : QString());

        const QPoint At = Form->DSCombo->rect().center();
        // The tooltip event is sent directly, which does not depend on the mouse resting over the
        // combo for some time.
        QHelpEvent Hover(QEvent::ToolTip, At, Form->DSCombo->mapToGlobal(At));
        QApplication::sendEvent(Form->DSCombo, &Hover);
        auto* Hint = qobject_cast<TkmHintWindow*>(Form->DSComboHintWindow());
        ASSERT_NE(Hint, nullptr);
        const QString Shown = Hint->Caption();
        EXPECT_TRUE(Shown.contains(QStringLiteral(": ") + C.Shown)) << Shown.toStdString();
        EXPECT_TRUE(Shown.contains(C.Database)) << Shown.toStdString();
        EXPECT_FALSE(Shown.contains(Password)) << Shown.toStdString();
        // Ends the hover before the next case, so its hint is made for its own template.
        QEvent Leave(QEvent::Leave);
        QApplication::sendEvent(Form->DSCombo, &Leave);
    }
    // Loading registered nothing and changed no registered database.
    QStringList NamesAfter;
    Form->DBConnectionInfoList->GetAliasList(NamesAfter, false);
    EXPECT_EQ(NamesAfter, NamesBefore);
    // The third template had this name with another file, so the registered entry must still point
    // to its own one.
    const int MineIndex = Form->DBConnectionInfoList->IndexOfName(Mine);
    ASSERT_GE(MineIndex, 0);
    EXPECT_EQ(Form->DBConnectionInfoList->GetItem(MineIndex)->DBName(), Db);

    // The last template: choosing the data set kind keeps its connection, and it previews.
    KM_PRESS(Form, "RBtnQuery");
    EXPECT_EQ(MainReport->DataOptions()->ConnectionAttrs()->DBName(), OtherDb);
    EXPECT_EQ(MainReport->DataOptions()->ConnectionAttrs()->Name(), Cases[3].Connection);
    EXPECT_EQ(Form->DSCombo->currentText(), Cases[3].Shown);
    KM_PRESS(Form, "NPreview");
    // The preview may go on after the press returns, so the test waits for the first page.
    EXPECT_TRUE(QTest::qWaitFor([] { return MainReport->PageCount() > 0; }, 30000));
    for (const TPromptScript::TShown& P : Prompts.Shown())
        ADD_FAILURE() << "box: " << P.Message.toStdString();
    Form->ClosePreview();

    // The settings and the workspace written at exit hold no password of the template, neither
    // in the clear nor protected: a new start finds none.
    delete Form;
    // Keeps TearDown from deleting the window twice, and lets Open create the second one below.
    Form = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QString& File : {Config.SettingsFile(), Config.WorkspaceFile()}) {
        const QByteArray Bytes = apptest::FileBytes(File);
        // Without this, a missing or empty file would pass the search for the password.
        EXPECT_FALSE(Bytes.isEmpty()) << File.toStdString();
        // The same password as two bytes per character, since a text may be stored that way and
        // the search for its UTF-8 form would miss it.
        const QByteArray Utf16(reinterpret_cast<const char*>(Password.utf16()), Password.size() * 2);
        EXPECT_FALSE(Bytes.contains(Password.toUtf8()) || Bytes.contains(Utf16)) << File.toStdString();
    }
    // A second window reads the files just written. Reading the passwords through the program also
    // finds one that was stored in a protected form.
    Open();
    for (int I = 0; I < Form->DBConnectionInfoList->Count(); ++I)
        EXPECT_TRUE(Form->DBConnectionInfoList->GetItem(I)->Password().isEmpty())
            << Form->DBConnectionInfoList->GetItem(I)->Name().toStdString();
}

// The table box of a template whose connection is its own (not registered) lists the tables of
// that connection, read through the template's own login: no box asks, nothing is registered
// and no registered database keeps its password. A table chosen from the list is the report's
// data set, still read through the template's connection.
class OwnConnectionTables : public DataSetFixture, public ::testing::WithParamInterface<TBackend> {};

TEST_P(OwnConnectionTables, TableBoxListsTheTablesOfTheTemplatesConnection)
{
    const TBackend& B = GetParam();
    kmtest::ScratchDir Scratch;
    const QString Dir = Scratch.path() + QStringLiteral("/reports");
    ASSERT_TRUE(QDir().mkpath(Dir));
    std::unique_ptr<kmtest::ServerConnection> Srv;
    kmtest::ServerInfo S;
    // A table of the example database, used for SQLite. For a server it is replaced by a new table
    // with a unique name.
    QString Table = QStringLiteral("customers");
    const QString Db = Scratch.file(QStringLiteral("received.sqlite"));
    if (B.Drv == ddSQLite) {
        ASSERT_TRUE(QFile::copy(apptest::ExampleDb(), Db));
    } else {
        Srv = std::make_unique<kmtest::ServerConnection>(B.Srv);
        KM_REQUIRE(Srv->configured(), std::string(B.Label) + " server not configured");
        ASSERT_TRUE(Srv->isOpen()) << Srv->error().toStdString();
        S = Srv->info();
        // PostgreSQL folds unquoted names to lower case, so the name is lowered here to match what
        // the catalog will list.
        Table = kmtest::UniqueName(QStringLiteral("own_tables")).toLower();
        ASSERT_EQ(Srv->exec(QStringLiteral("create table %1 (id integer)").arg(Table)), QString());
    }
    // Removes the table at every way out of the test, also after a failed assertion. It is
    // declared after Srv and so runs before that connection is closed. Table is captured by
    // reference, so the drop later uses the name with its schema, which is just as valid.
    const auto Drop = qScopeGuard([&] {
        if (Srv)
            Srv->exec(QStringLiteral("drop table if exists %1").arg(Table));
    });
    const QString Name = kmtest::UniqueName(QStringLiteral("Received"));
    {
        // In a block of its own, so this report is gone before the window opens and loads the
        // template from the file.
        TKMReport R(nullptr);
        R.LoadFromFile(apptest::ExampleReport("customer-list.dtt"));
        TConnectionAttrs A;
        A.Initialize(B.Engine, B.Drv, B.Drv == ddSQLite ? dntFile : dntUnknown);
        A.SetParamValue(cprName, Name);
        if (B.Drv == ddSQLite)
            A.SetParamValue(cprDatabase, Db);
        else
            apptest::SetServerParams(A, S);
        R.DataOptions()->SetConnectionAttrs(&A);
        R.SaveToFile(Dir + QStringLiteral("/received.dtt"));
    }

    Open();
    TPromptScript Prompts;
    Form->SetDirectory(Dir);
    QCoreApplication::processEvents();
    // No click is needed here: the folder holds a single template, and the window loads it by
    // itself.
    ASSERT_TRUE(QTest::qWaitFor([] { return QFileInfo(MainReport->TemplateFileName()).fileName() == QStringLiteral("received.dtt"); },
                                10000));
    QTest::mouseClick(Form->DesignTabs, Qt::LeftButton, {}, Form->DesignTabs->tabRect(1).center());
    ASSERT_EQ(Form->DesignTabs->currentIndex(), 1);
    ASSERT_EQ(Form->DSCombo->currentText(), Name);
    // Shows that the connection is the template's own and matches no registered database, which
    // the rest of the test depends on.
    ASSERT_LT(Form->DSCombo->currentIndex(), 0);
    QStringList NamesBefore;
    Form->DBConnectionInfoList->GetAliasList(NamesBefore, false);

    KM_PRESS(Form, "RBtnTable");
    KM_PRESS(Form, "CmbTableName");
    // A server's tables are listed with their schema.
    if (Srv)
        Table = QStringLiteral("public.") + Table;
    QStringList Listed;
    for (int I = 0; I < Form->CmbTableName->count(); ++I)
        Listed << Form->CmbTableName->itemText(I);
    EXPECT_TRUE(Listed.contains(Table)) << Listed.join(u',').toStdString();
    // Opening the list once reads the catalog once, even though the connection had to be made
    // first.
    EXPECT_EQ(Form->TableListReads(), 1);
    for (const TPromptScript::TShown& P : Prompts.Shown())
        ADD_FAILURE() << "box: " << P.Message.toStdString();

    // The table chosen from the open list becomes the data set of the report's own connection.
    const int Row = Form->CmbTableName->findText(Table);
    ASSERT_GE(Row, 0);
    QAbstractItemView* View = Form->CmbTableName->view();
    // The key press below goes to the list itself, so the list has to be on screen before.
    ASSERT_TRUE(QTest::qWaitFor([View] { return View->isVisible(); }, 5000));
    View->setCurrentIndex(View->model()->index(Row, 0));
    QTest::keyClick(View, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(MainReport->DataOptions()->DatasetType(), rdstTable);
    // The report gets the name as it is listed, for PostgreSQL with its schema.
    EXPECT_EQ(MainReport->DataOptions()->DatasetText(), Table);
    EXPECT_EQ(MainReport->DataOptions()->ConnectionAttrs()->Name(), Name);
    EXPECT_EQ(Form->DSCombo->currentText(), Name);

    // A second drop-down reads nothing again.
    KM_PRESS(Form, "CmbTableName");
    // The press has opened the list again, so it is closed before the test goes on.
    Form->CmbTableName->hidePopup();
    EXPECT_EQ(Form->TableListReads(), 1);

    // Nothing was registered, and no registered database keeps a password.
    QStringList NamesAfter;
    Form->DBConnectionInfoList->GetAliasList(NamesAfter, false);
    EXPECT_EQ(NamesAfter, NamesBefore);
    for (int I = 0; I < Form->DBConnectionInfoList->Count(); ++I)
        EXPECT_TRUE(Form->DBConnectionInfoList->GetItem(I)->Password().isEmpty())
            << Form->DBConnectionInfoList->GetItem(I)->Name().toStdString();
}

// The test puts "public." before the name of a server's table. That is PostgreSQL's default
// schema, so another server would need its own rule there.
INSTANTIATE_TEST_SUITE_P(Catalogs, OwnConnectionTables, ::testing::Values(Backends[0], Backends[3]), BackendName);

// --- Transactions -----------------------------------------------------------------------------------

TEST_F(DataSetFixture, FiftyPreviewsOnFirebirdLeaveAtMostOneTransaction)
{
    KM_OPEN_SERVER(Srv, Server::Firebird);
    const kmtest::ServerInfo S = Srv.info();
    Open();
    Describe(Backends[2], S, kmtest::UniqueName(QStringLiteral("Trans")),
             QStringLiteral("select rdb$relation_name from rdb$relations"));
    for (int I = 0; I < 50; ++I) {
        // The connection stays open between the rounds, so a transaction that was not ended would
        // still be there at the end, up to fifty of them.
        ASSERT_TRUE(Form->OpenDS()) << I;
        // Moves only one row on, so the data set is closed long before its last row, as when a
        // preview is stopped early.
        Form->DS()->Next();
        Form->CloseDS();
    }
    QSqlQuery Q(Srv.db());
    // Counts the transactions of all connections made by this process. The connection that asks
    // belongs to the same process and has a transaction of its own for this query, so it is left
    // out.
    ASSERT_TRUE(Q.exec(QStringLiteral("select count(*) from mon$transactions t join mon$attachments a on "
                                      "a.mon$attachment_id = t.mon$attachment_id where a.mon$remote_pid = %1 "
                                      "and a.mon$attachment_id <> current_connection")
                           .arg(QCoreApplication::applicationPid())));
    ASSERT_TRUE(Q.next());
    // One is allowed, since the connection that stays open may keep a single transaction for its
    // next use.
    EXPECT_LE(Q.value(0).toInt(), 1);
}

} // namespace
