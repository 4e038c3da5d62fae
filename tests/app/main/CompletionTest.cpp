// SQL completion in the SQL editor of design tab 1 against each server and the example SQLite
// database: the tables after FROM compared with the server's catalog, the tables of a schema,
// the columns of an aliased table with their types, the date macros and PostgreSQL's type names,
// and a chosen name that needs quoting.
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "Prompt.h"
#include "Unit1.h"
#include "kmCombobox.h"
#include "kmDBConnection.h"
#include "kmSQLSynEdit.h"
#include "kmTestSupport.h"
#include "kmUserPath.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

using kmtest::Server;

struct TBackend {
    const char* Label;
    Server Srv;
    TDbEngine Engine;
    TDBDrv Drv;
    const char* OpenQuote;  // how a quoted name starts on the server
};

const TBackend Backends[] = {
    {"PostgreSQL", Server::PostgreSQL, dbtFireDAC, ddPGSQL, "\""},
    {"MariaDB", Server::MariaDB, dbtFireDAC, ddMYSQL, "`"},
    {"Firebird", Server::Firebird, dbtIB, ddFB, "\""},
    {"SQLite", Server::PostgreSQL, dbtFireDAC, ddSQLite, "\""},
};

std::string BackendName(const ::testing::TestParamInfo<TBackend>& I) { return I.param.Label; }

// The names of a catalog query's first column.
QStringList Column(QSqlDatabase Db, const QString& Sql)
{
    QStringList L;
    QSqlQuery Q(Db);
    EXPECT_TRUE(Q.exec(Sql)) << Q.lastError().text().toStdString() << "\n" << Sql.toStdString();
    while (Q.next())
        L << Q.value(0).toString().trimmed();
    return L;
}

class Completion : public ::testing::TestWithParam<TBackend> {
protected:
    void SetUp() override { apptest::EnterBuildProgramInEnglish(); }
    void TearDown() override
    {
        for (const QString& S : Cleanup)
            if (Conn)
                Conn->exec(S);
        if (Form) {
            Form->DSMemo->setModified(false);
            if (MainReport)
                MainReport->SetModified(false);
        }
        delete Form;
        FreeCompletionTableCache();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetProgramFolder(QString());
    }
    // The main window with the backend registered and chosen on design tab 1.
    void Open(const kmtest::ServerInfo& S, const QString& SQLiteFile)
    {
        const TBackend& B = GetParam();
        Form = new TForm1();
        Form1 = Form;
        Form->resize(1000, 700);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
        ASSERT_TRUE(QTest::qWaitFor([this] { return Form->windowTitle() != ProductName(); }, 10000));
        Prompts = std::make_unique<TPromptScript>();
        Form->CompletionListVisible = false;
        Form->DesignTabs->setCurrentIndex(1);
        QCoreApplication::processEvents();
        TConnectionAttrs A;
        A.Initialize(B.Engine, B.Drv, dntUnknown);
        DBName = kmtest::UniqueName(QStringLiteral("Completion"));
        A.SetParamValue(cprName, DBName);
        if (B.Drv == ddSQLite) {
            A.SetParamValue(cprDatabase, SQLiteFile);
        } else {
            apptest::SetServerParams(A, S);
        }
        QString ConnStr;
        qint32 Index = -1;
        ASSERT_TRUE(Form->ConnectDatabase(S.user, S.password, &A, true, true, ConnStr, Index));
        Form->UpdateMRUDBList();
        const int At = Form->DSCombo->findText(DBName);
        ASSERT_GE(At, 0);
        Form->DSCombo->setCurrentIndex(At);
        FreeCompletionTableCache();
    }
    // The list at the end of Sql (or at Caret).
    QStringList Ask(const QString& Sql, int Caret = -1)
    {
        Form->DSMemo->SetText(Sql);
        Form->DSMemo->SetSelStart(Caret < 0 ? int(Sql.size()) : Caret);
        Form->SynCompletionProposalExecute(Form->DSMemo);
        return Form->CompletionInsert;
    }

    TForm1* Form = nullptr;
    apptest::TConfigDir FConfig;
    std::unique_ptr<TPromptScript> Prompts;
    std::unique_ptr<kmtest::ServerConnection> Conn;
    QStringList Cleanup;
    QString DBName;
};

TEST_P(Completion, TablesColumnsMacrosAndQuotedNames)
{
    const TBackend& B = GetParam();
    QTemporaryDir Dir;
    QString SQLiteFile;
    QSqlDatabase Db;
    std::unique_ptr<QLockFile> FbLock;
    if (B.Drv == ddSQLite) {
        SQLiteFile = Dir.filePath(QStringLiteral("example.db"));
        ASSERT_TRUE(QFile::copy(apptest::ExampleDb(), SQLiteFile));
        QFile::setPermissions(SQLiteFile, QFile::ReadOwner | QFile::WriteOwner);
        Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("completion-sqlite"));
        Db.setDatabaseName(SQLiteFile);
        ASSERT_TRUE(Db.open());
    } else {
        Conn = std::make_unique<kmtest::ServerConnection>(B.Srv);
        KM_REQUIRE(Conn->configured(), std::string(B.Label) + " server not configured");
        ASSERT_TRUE(Conn->isOpen()) << Conn->error().toStdString();
        Db = Conn->db();
        if (B.Drv == ddFB)
            FbLock = kmtest::LockFirebirdDdl();
    }
    const kmtest::ServerInfo S = Conn ? Conn->info() : kmtest::ServerInfo();
    const bool Upper = B.Drv == ddFB;
    const auto Cased = [Upper](const QString& N) { return Upper ? N.toUpper() : N; };
    const QString Orders = Cased(kmtest::UniqueName(QStringLiteral("km_orders")));
    const QString Spaced = QStringLiteral("Order Lines ") + kmtest::UniqueName(QStringLiteral("x")).mid(2);
    const QString Schema = kmtest::UniqueName(QStringLiteral("km_schema"));
    const auto Exec = [&](const QString& Sql) {
        QSqlQuery Q(Db);
        EXPECT_TRUE(Q.exec(Sql)) << Q.lastError().text().toStdString() << "\n" << Sql.toStdString();
    };
    const QString Q0 = QLatin1String(B.OpenQuote);
    const QString Q1 = B.Drv == ddMYSQL ? QStringLiteral("`") : QStringLiteral("\"");
    Exec(QStringLiteral("create table %1 (id integer, name varchar(30), amount numeric(10,2))").arg(Orders));
    Cleanup << QStringLiteral("drop table %1").arg(Orders);
    Exec(QStringLiteral("create table %1%2%3 (line_no integer)").arg(Q0, Spaced, Q1));
    Cleanup << QStringLiteral("drop table %1%2%3").arg(Q0, Spaced, Q1);
    if (B.Drv == ddPGSQL) {
        Exec(QStringLiteral("create schema %1").arg(Schema));
        Exec(QStringLiteral("create table %1.first_t (a integer)").arg(Schema));
        Exec(QStringLiteral("create table %1.second_t (b integer)").arg(Schema));
        Cleanup << QStringLiteral("drop schema %1 cascade").arg(Schema);
    }
    if (FbLock)
        FbLock.reset();
    Open(S, SQLiteFile);
    if (HasFatalFailure())
        return;

    // The server's own list before and after the request: what stays in both must be offered,
    // and nothing may be offered that neither lists (other tests change the shared servers).
    QString CatalogSql;
    switch (B.Drv) {
    case ddPGSQL:
        CatalogSql = QStringLiteral(
            "select case when n.nspname = current_user then c.relname else n.nspname || '.' || c.relname end "
            "from pg_class c join pg_namespace n on n.oid = c.relnamespace where c.relkind in ('r', 'v', 'f') "
            "and n.nspname not like 'pg_toast%' and n.nspname not in ('information_schema', 'pg_catalog')");
        break;
    case ddMYSQL:
        CatalogSql = QStringLiteral("select table_name from information_schema.tables where table_schema = database()");
        break;
    case ddFB:
        CatalogSql = QStringLiteral("select rdb$relation_name from rdb$relations where coalesce(rdb$system_flag, 0) <> 1");
        break;
    default:
        CatalogSql = QStringLiteral("select name from sqlite_master where type in ('table', 'view') and name not like 'sqlite_%'");
        break;
    }
    const QStringList Before = Column(Db, CatalogSql);
    const QStringList Tables = Ask(QStringLiteral("select *\nfrom "));
    const QStringList After = Column(Db, CatalogSql);
    ASSERT_FALSE(Tables.isEmpty()) << Prompts->Shown().size();
    EXPECT_EQ(Form->CompletionTag, 1);
    for (const QString& N : Before)
        if (After.contains(N)) {
            EXPECT_TRUE(Tables.contains(N)) << N.toStdString();
        }
    for (const QString& N : Tables)
        EXPECT_TRUE(Before.contains(N) || After.contains(N)) << N.toStdString();
    const QString OrdersEntry = B.Drv == ddPGSQL ? QStringLiteral("public.") + Orders : Orders;
    EXPECT_TRUE(Tables.contains(OrdersEntry)) << OrdersEntry.toStdString();
    EXPECT_EQ(Form->CompletionCacheReads(), 1);
    // JOIN too, from the cache.
    EXPECT_EQ(Ask(QStringLiteral("select * from a join ")), Tables);
    EXPECT_EQ(Form->CompletionCacheReads(), 1);
    EXPECT_TRUE(QApplication::overrideCursor() == nullptr) << "the busy cursor is taken back";

    // Choosing the table with a blank inserts it quoted for the server, and the statement runs.
    const qsizetype SpacedAt = Tables.indexOf(B.Drv == ddPGSQL ? QStringLiteral("public.") + Spaced : Spaced);
    ASSERT_GE(SpacedAt, 0);
    Form->ChooseCompletion(Form->DSMemo, qint32(SpacedAt));
    const QString Chosen = Form->DSMemo->Text().mid(QStringLiteral("select * from a join ").size());
    EXPECT_TRUE(Chosen.contains(Q0 + Spaced + Q1)) << Chosen.toStdString();
    {
        QSqlQuery Q(Db);
        EXPECT_TRUE(Q.exec(QStringLiteral("select count(*) from ") + Chosen)) << Chosen.toStdString();
    }

    // The columns of an aliased table, in their order, with their types.
    const QStringList Cols = Ask(QStringLiteral("select o.\nfrom %1 o").arg(Orders), 9);
    EXPECT_EQ(Cols, QStringList({Cased(QStringLiteral("id")), Cased(QStringLiteral("name")), Cased(QStringLiteral("amount"))}));
    EXPECT_EQ(Form->CompletionTag, 2);
    ASSERT_EQ(Form->CompletionDisplay.size(), 3);
    // The SQL type with its size; SQLite reports no SQL type, so the field type names it.
    EXPECT_TRUE(Form->CompletionDisplay.at(1).contains(
        B.Drv == ddSQLite ? QStringLiteral("String(30)") : QStringLiteral("VARCHAR(30)"), Qt::CaseInsensitive))
        << Form->CompletionDisplay.at(1).toStdString();
    EXPECT_FALSE(Form->CompletionDisplay.at(0).contains(u'(')) << "an integer shows its type alone";
    // The table named directly, and an alias unknown to the statement.
    EXPECT_EQ(Ask(QStringLiteral("select %1.").arg(Orders)), Cols);
    EXPECT_TRUE(Ask(QStringLiteral("select zz.\nfrom %1 o").arg(Orders), 10).isEmpty());
    // No list after a blank and a full stop, in a comment, or after another word.
    EXPECT_TRUE(Ask(QStringLiteral("select o .")).isEmpty());
    EXPECT_TRUE(Ask(QStringLiteral("-- select * from ")).isEmpty());
    EXPECT_TRUE(Ask(QStringLiteral("select * where ")).isEmpty());

    // The date macros after a colon; type names after two colons only on PostgreSQL.
    EXPECT_EQ(Ask(QStringLiteral("select * from t where d = :")),
              QStringList({QStringLiteral("<<SYSTEM_DATE>>"), QStringLiteral("<<SYSTEM_DATETIME>>"),
                           QStringLiteral("<<SYSTEM_TIME>>"), QStringLiteral("<<SYSTEM_YEAR>>"),
                           QStringLiteral("<<SYSTEM_MONTH>>"), QStringLiteral("<<SYSTEM_DAY>>")}));
    const QStringList Types = Ask(QStringLiteral("select a::"));
    if (B.Drv == ddPGSQL) {
        ASSERT_FALSE(Types.isEmpty());
        EXPECT_TRUE(Types.contains(QStringLiteral("INTEGER"), Qt::CaseInsensitive));
        for (const QString& T : Types)
            EXPECT_FALSE(T.toUpper().contains(QStringLiteral("SERIAL"))) << T.toStdString();
        // The second schema: its tables by their bare names after "schema.".
        EXPECT_EQ(Ask(Schema + u'.'), QStringList({QStringLiteral("first_t"), QStringLiteral("second_t")}));
        EXPECT_TRUE(Tables.contains(Schema + QStringLiteral(".first_t")));
    } else {
        EXPECT_TRUE(Types.isEmpty());
    }
    // As the user asks for it: Ctrl+Space in the editor shows the tables; a full stop typed after
    // a table's name shows its columns by itself, and Enter takes the chosen one into the text.
    Form->CompletionListVisible = true;
    Form->DSMemo->SetText(QStringLiteral("select * from "));
    Form->DSMemo->SetSelStart(14);
    Form->DSMemo->setFocus();
    Form->CompletionInsert.clear();
    ASSERT_TRUE(kmtest::PressKey(Form, QKeySequence(Qt::CTRL | Qt::Key_Space)));
    EXPECT_TRUE(Form->CompletionInsert.contains(OrdersEntry));
    EXPECT_TRUE(Form->DSMemo->isListActive());
    Form->DSMemo->cancelList();
    Form->DSMemo->SetText(QStringLiteral("select "));
    Form->DSMemo->SetSelStart(7);
    Form->CompletionInsert.clear();
    QTest::keyClicks(Form->DSMemo, Orders + u'.');
    EXPECT_TRUE(QTest::qWaitFor([this] { return Form->DSMemo->isListActive(); }, 10000));
    EXPECT_EQ(Form->CompletionInsert, Cols);
    QTest::keyClick(Form->DSMemo, Qt::Key_Return);
    EXPECT_FALSE(Form->DSMemo->isListActive());
    EXPECT_EQ(Form->DSMemo->Text(), QStringLiteral("select %1.%2").arg(Orders, Cols.first()));
    Form->CompletionListVisible = false;

    // On another design tab the editor gets no list.
    Form->DesignTabs->setCurrentIndex(0);
    QCoreApplication::processEvents();
    Form->DSMemo->SetText(QStringLiteral("select * from "));
    Form->SynCompletionProposalExecute(Form->DSMemo);
    EXPECT_TRUE(Form->CompletionInsert.isEmpty());
    // With the caret on no screen (the window moved past the edge of the screens) the list is not
    // shown, where the editor's component would have no screen to place it by.
    Form->DesignTabs->setCurrentIndex(1);
    Form->CompletionListVisible = true;
    const QRect Screens = QGuiApplication::primaryScreen()->virtualGeometry();
    Form->move(Screens.right() + 400, Screens.bottom() + 400);
    QCoreApplication::processEvents();
    EXPECT_FALSE(Ask(QStringLiteral("select * from ")).isEmpty());
    EXPECT_FALSE(Form->DSMemo->isListActive());
    Form->CompletionListVisible = false;
    EXPECT_TRUE(Prompts->Shown().isEmpty()) << Prompts->Shown().first().Message.toStdString();
    if (B.Drv == ddFB)
        FbLock = kmtest::LockFirebirdDdl();
}

INSTANTIATE_TEST_SUITE_P(Backends, Completion, ::testing::ValuesIn(Backends), BackendName);

} // namespace
