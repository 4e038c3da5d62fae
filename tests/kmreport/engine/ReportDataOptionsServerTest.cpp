// The data options connect a described database and open the report's data set: a SQLite file
// and the PostgreSQL test server, a query with the report's parameters and a table; a wrong
// password gives false and the server's message, and nothing raises.
#include "ReportTestSupport.h"

#include "kmCrypt.h"
#include "kmDBConnection.h"
#include "kmDBDataSet.h"
#include "kmDBFields.h"
#include "kmSqlConnection.h"
#include "kmTestSupport.h"

#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

// Drives the data options against real databases: the first two tests fill a TConnectionAttrs,
// pass it to SetConnectionAttrs(), set the dataset text and call OpenDataset(). Rows() flattens
// the opened data set to one string, so content and order are compared together. The last test
// goes the other way, handing in a data set the caller made and checking who frees it, then lets a
// folder description choose the source type. The scratch folder serves each test both for its
// files and as the protection key folder.
class ReportDataOptionsServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterTestObjects();
        // The folder is set through a free function, not on a report, so it would outlast the test
        // if TearDown() did not clear it.
        SetProtectionKeyFolder(Scratch.path());
    }
    // gtest runs this before the fixture is destroyed, so the setting is cleared while Scratch
    // still exists.
    void TearDown() override { SetProtectionKeyFolder(QString()); }

    // The "id:name" pairs of the data set from its first record on.
    static QString Rows(TDataSet* DS)
    {
        QStringList Rows;
        // First() makes the result independent of where the cursor stood; the loop leaves the data
        // set at its end.
        for (DS->First(); !DS->Eof(); DS->Next())
            Rows << DS->FieldByName(QStringLiteral("id")).AsString() + u':' +
                        DS->FieldByName(QStringLiteral("name")).AsString();
        return Rows.join(u' ');
    }

    kmtest::ScratchDir Scratch;
};

TEST_F(ReportDataOptionsServerTest, OpensAQueryAndATableOfASQLiteFile)
{
    const QString File = Scratch.file(QStringLiteral("report.sqlite"));
    {
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("report_fixture"));
        Db.setDatabaseName(File);
        ASSERT_TRUE(Db.open());
        QSqlQuery Q(Db);
        ASSERT_TRUE(Q.exec(QStringLiteral("create table items (id integer primary key, name varchar(20))")));
        ASSERT_TRUE(Q.exec(QStringLiteral("insert into items values (1, 'one'), (2, 'two'), (3, 'Grüße')")));
        Q.finish();
        Db.close();
    }
    // Must follow the block above: Qt reports a connection as still in use while a QSqlDatabase or
    // QSqlQuery on it is alive.
    QSqlDatabase::removeDatabase(QStringLiteral("report_fixture"));

    TKMReport Report;
    TkmReportDataOptions* D = Report.DataOptions();
    TConnectionAttrs Attrs;
    Attrs.Initialize(dbtFireDAC, ddSQLite, dntFile);
    Attrs.SetParamValue(cprDatabase, File);
    D->SetConnectionAttrs(&Attrs);
    EXPECT_EQ(D->DataSourceType(), rdstDB);
    EXPECT_EQ(D->Description(), QStringLiteral("(rdstDB)"));
    D->SetDatasetText(QStringLiteral("select id, name from items where id >= :MINID order by id"));
    // Setting the text has already created the entry for :MINID, so a value can be given before
    // anything is opened.
    ASSERT_EQ(D->ParamList()->Count(), 1);
    // With 2 as the lower bound, the row with id 1 drops out and rows 2 and 3 remain.
    D->ParamList()->Items(0)->SetValue(QStringLiteral("2"));
    D->ParamList()->Items(0)->SetValuePrompt(false);

    QString Error;
    ASSERT_TRUE(D->OpenDataset(Error)) << Error.toStdString();
    EXPECT_TRUE(Error.isEmpty());
    ASSERT_NE(D->Dataset(), nullptr);
    EXPECT_EQ(Rows(D->Dataset()), QStringLiteral("2:two 3:Grüße"));
    EXPECT_TRUE(D->DatabaseSQLBased());
    // Opening again reopens the same data set.
    QPointer<TDataSet> First = D->Dataset();
    ASSERT_TRUE(D->OpenDataset(Error));
    EXPECT_EQ(D->Dataset(), First.data());

    // A table by its name, on the connection already made.
    D->SetDataset(nullptr);
    // QPointer becomes null when its object is destroyed. No event loop runs in between, so the
    // data set must be deleted at once, not later.
    EXPECT_TRUE(First.isNull()) << "a data set made by the options is theirs to free";
    // The type decides how the text is read: from here on "items" is a table name, and all three
    // rows come back because no parameter applies.
    D->SetDatasetType(rdstTable);
    D->SetDatasetText(QStringLiteral("items"));
    ASSERT_TRUE(D->OpenDataset(Error)) << Error.toStdString();
    EXPECT_EQ(D->Dataset()->RecordCount(), 3);

    // A statement that fails to open is reported, not raised.
    D->SetDataset(nullptr);
    D->SetDatasetText(QStringLiteral("no_such_table"));
    EXPECT_FALSE(D->OpenDataset(Error));
    EXPECT_FALSE(Error.isEmpty());
    // The failed open must not leave a half-made data set behind.
    EXPECT_EQ(D->Dataset(), nullptr);
}

TEST_F(ReportDataOptionsServerTest, OpensOnPostgreSQLAndReportsAWrongPassword)
{
    KM_OPEN_SERVER(Server, kmtest::Server::PostgreSQL);
    const kmtest::ServerInfo& S = Server.info();
    // A name of its own keeps the table apart from others on the shared server.
    const QString Table = kmtest::UniqueName(QStringLiteral("km_rdo"));
    // exec() is compared with an empty string, so a failure prints the server's message.
    ASSERT_EQ(Server.exec(QStringLiteral("create table %1 (id integer primary key, name varchar(20))").arg(Table)),
              QString());
    ASSERT_EQ(Server.exec(QStringLiteral("insert into %1 values (1, 'one'), (2, 'two')").arg(Table)), QString());

    // Takes the password as an argument, so the good and the bad login differ in nothing else.
    auto Describe = [&](TkmReportDataOptions* D, const QString& Password) {
        TConnectionAttrs Attrs;
        Attrs.Initialize(dbtFireDAC, ddPGSQL, dntUnknown);
        Attrs.SetParamValue(cprServer, S.host);
        Attrs.SetParamValue(cprPort, QString::number(S.port));
        Attrs.SetParamValue(cprDatabase, S.database);
        Attrs.SetParamValue(cprUserName, S.user);
        Attrs.SetParamValue(cprPassword, Password);
        D->SetConnectionAttrs(&Attrs);
        D->SetDatasetText(QStringLiteral("select id, name from %1 order by id").arg(Table));
    };
    {
        TKMReport Report;
        Describe(Report.DataOptions(), S.password);
        QString Error;
        ASSERT_TRUE(Report.DataOptions()->OpenDataset(Error)) << Error.toStdString();
        EXPECT_EQ(Rows(Report.DataOptions()->Dataset()), QStringLiteral("1:one 2:two"));
        auto* Connection = qobject_cast<TKMConnection*>(Report.DataOptions()->DBObj());
        ASSERT_NE(Connection, nullptr);
        EXPECT_TRUE(Connection->Connected());
        // The stored form of the options never holds the password in the clear.
        const QString Text = ComponentToDfmText(Report.DataOptions());
        // The user name is looked for first: it proves the connection is in the stored text at
        // all, without which the missing password would prove nothing.
        EXPECT_TRUE(Text.contains(S.user)) << Text.toStdString();
        EXPECT_FALSE(Text.contains(S.password)) << Text.toStdString();
    }
    {
        TKMReport Report;
        const QString Wrong = QStringLiteral("wrong-Pw-4711");
        Describe(Report.DataOptions(), Wrong);
        QString Error;
        // Starts as true so that the check below passes only when OpenDataset() really returned
        // false; an exception would leave it unchanged.
        bool Opened = true;
        EXPECT_NO_THROW(Opened = Report.DataOptions()->OpenDataset(Error));
        EXPECT_FALSE(Opened);
        EXPECT_FALSE(Error.isEmpty());
        EXPECT_FALSE(Error.contains(Wrong)) << "the password must not show in the message";
        EXPECT_EQ(Report.DataOptions()->Dataset(), nullptr);
        // After a refused login, neither a data set nor a connection object is kept.
        EXPECT_EQ(Report.DataOptions()->DBObj(), nullptr);
    }
    Server.exec(QStringLiteral("drop table %1").arg(Table));
}

TEST_F(ReportDataOptionsServerTest, ADataSetOfTheCallerStaysTheCallers)
{
    QPointer<TKMQuery> Query = new TKMQuery;
    {
        TKMReport Report;
        Report.DataOptions()->SetDataset(Query);
        EXPECT_EQ(Report.DataOptions()->Dataset(), Query.data());
        EXPECT_FALSE(Report.DataOptions()->DatabaseSQLBased());  // no SQL database described
        // Resetting lets go of the caller's data set without deleting it.
        Report.DataOptions()->SetToDefaults();
        EXPECT_EQ(Report.DataOptions()->Dataset(), nullptr);
        EXPECT_FALSE(Query.isNull());
        // Handed over again so that the report's destructor, at the end of the block, is put to
        // the same test.
        Report.DataOptions()->SetDataset(Query);
    }
    EXPECT_FALSE(Query.isNull());
    delete Query.data();

    // A file-system description makes the source a file listing, without an undo step.
    TKMReport Report;
    // With the builder loaded, a change of text can be undone, as ReportDataOptionsTest shows, so
    // CanUndo() being false below says something about this change.
    Report.LoadBuilder();
    TConnectionAttrs Folder;
    Folder.Initialize(dbtFileSystem, ddUnknown, dntFolder);
    Folder.SetParamValue(cprDatabase, Scratch.path());
    Report.SetModified(false);
    Report.DataOptions()->SetConnectionAttrs(&Folder);
    // No SetDataSourceType() call was made; the type follows from the description.
    EXPECT_EQ(Report.DataOptions()->DataSourceType(), rdstFileSystem);
    EXPECT_EQ(Report.DataOptions()->ConnectionAttrs()->DBName(), Scratch.path());
    EXPECT_TRUE(Report.Modified());
    EXPECT_FALSE(Report.CanUndo());
    EXPECT_EQ(Report.DataOptions()->Description(), QStringLiteral("(rdstFileSystem)"));
}

} // namespace
