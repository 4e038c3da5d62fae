// Table repositories on PostgreSQL, MariaDB, Firebird and SQLite: the five example templates
// added, listed, loaded, changed, saved and loaded again byte for byte; a duplicate and a
// deletion seen through the server's own client; a prepared report stored whole; two rows
// whose keys differ only in the sixth key field, and a key that matches several rows.
#include "ExampleReportsTestSupport.h"
#include "ReportTestSupport.h"
#include "kmDBTestHelpers.h"

#include "KMReport_DataOptions.h"
#include "KMReport_Options.h"
#include "kmCrypt.h"
#include "kmDBConnection.h"
#include "kmMiscUtils.h"
#include "kmReportRepository.h"
#include "kmTestSupport.h"

#include <QBuffer>
#include <QFile>

using kmdbtest::Backend;

namespace {

// A failed open is recorded as a test failure but does not end the test, since this function
// returns a value; the bytes returned are then empty and the comparison that uses them fails as
// well.
QByteArray FileBytes(const QString& File)
{
    QFile F(File);
    EXPECT_TRUE(F.open(QIODevice::ReadOnly)) << File.toStdString();
    return F.readAll();
}

// Writes the report into memory only. Comparing this result with file bytes or with StoredBytes
// proves that nothing was lost, because any property dropped while loading would change the
// written bytes.
QByteArray Saved(TKMReport& R)
{
    QBuffer B;
    B.open(QIODevice::WriteOnly);
    R.SaveToStream(B);
    return B.data();
}

// A prepared report of the address labels, made once per test program.
QString PreparedReportFile()
{
    // The folder is static like the path, so the file handed out by the first call is still there
    // for the runs on the other backends.
    static kmtest::ScratchDir Dir;
    static QString File;
    if (File.isEmpty()) {
        TKMReport R;
        exampletest::FormatExample(R, examplereports::exLabels);
        File = Dir.file(QStringLiteral("labels.stt"));
        R.SaveStaticReport(File);
        R.UnloadPreview();
    }
    return File;
}

// Each test runs once per backend, on a table of its own with one repository, Repo, that queries
// it. The tests write through Repo and check the result through T, the server's own client, so an
// error in the repository cannot hide itself.
class ReportRepositoryTable : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        RegisterTestObjects();
        SetProtectionKeyFolder(Keys.path());
        T = std::make_unique<kmdbtest::Target>(GetParam());
        KM_REQUIRE(T->configured(), std::string(kmdbtest::BackendName(GetParam())) + " not configured (" +
                                        T->envName().toStdString() + ")");
        Table = kmtest::UniqueName(QStringLiteral("km_repo"));
        QString Blob;
        // The column must hold raw bytes, and each server has its own type for that; on Firebird
        // sub_type 0 is the binary blob, not the text one. SQLite takes the default branch.
        switch (GetParam()) {
        case Backend::PostgreSQL: Blob = QStringLiteral("bytea"); break;
        case Backend::MariaDB: Blob = QStringLiteral("longblob"); break;
        case Backend::Firebird: Blob = QStringLiteral("blob sub_type 0"); break;
        default: Blob = QStringLiteral("blob"); break;
        }
        // All six key columns form the primary key, so rows may share five values and differ in k6
        // alone. The columns title and report may be null, which lets a test insert a row that
        // holds no report.
        T->exec(QStringLiteral("create table %1 (k1 integer not null, k2 varchar(20) not null, k3 varchar(20) not null, "
                               "k4 varchar(20) not null, k5 varchar(20) not null, k6 varchar(40) not null, "
                               "title varchar(60), report %2, primary key (k1, k2, k3, k4, k5, k6))")
                    .arg(Table, Blob));
        // Set only once the table exists, so that TearDown drops nothing when SetUp ended earlier.
        Created = true;

        const kmtest::ServerInfo& S = T->info();
        TDBConnectionInfo* E = nullptr;
        // SQLite needs just the path of its file; the servers need host, port, database and user.
        switch (GetParam()) {
        case Backend::SQLite:
            E = Dbs.Add(QStringLiteral("Reports db"), QString(), QString(), QString(), ddSQLite, dntFile, dbtFireDAC);
            E->ConnectionAttrs()->SetParamValue(cprDatabase, T->sqliteFile());
            break;
        default: {
            // A backend other than PostgreSQL and MariaDB that reaches this branch gets the
            // Firebird driver, so a new one needs its own case here.
            const TDBDrv Drv = GetParam() == Backend::PostgreSQL ? ddPGSQL
                               : GetParam() == Backend::MariaDB  ? ddMYSQL
                                                                 : ddFB;
            E = Dbs.Add(QStringLiteral("Reports db"), S.user, S.password, QString(), Drv, dntUnknown, dbtFireDAC);
            E->ConnectionAttrs()->SetParamValue(cprServer, S.host);
            E->ConnectionAttrs()->SetParamValue(cprPort, QString::number(S.port));
            E->ConnectionAttrs()->SetParamValue(cprDatabase, S.database);
            E->ConnectionAttrs()->SetParamValue(cprUserName, S.user);
            E->SetPassword(S.password);
            break;
        }
        }
        // The repository refers to its connection by name, so the text given to List.Add below
        // must equal the name of the entry added above.
        List.SetConnectionInfoList(&Dbs);
        // The order by clause fixes the positions the tests rely on: a row added with k1 = 3 is
        // listed after the one with k1 = 2, and rows with equal k1 follow k6.
        Repo = List.Add(QStringLiteral("Stored reports"), QStringLiteral("Reports db"), rdstQuery,
                        QStringLiteral("select * from %1 order by k1, k6").arg(Table), QStringLiteral("report"));
        // The order of these fields is also the order of the values in KeyFieldValues, and Key()
        // builds its text in the same order.
        Repo->SetKeyFieldNames(QStringLiteral("k1;k2;k3;k4;k5;k6"));
    }
    void TearDown() override
    {
        // The repositories go before the table does, because a data set still open on a table can
        // make a server refuse or delay the drop.
        List.Clear();
        if (Created)
            T->exec(QStringLiteral("drop table %1").arg(Table));
        // SetUp pointed this setting at Keys, which ends with the fixture, so it must not stay in
        // force.
        SetProtectionKeyFolder(QString());
    }

    // The field lines of a new row; its key is (K1, examples, "a b", x, x, K6).
    static QStringList Fields(int K1, const QString& K6)
    {
        // Each line has the form field=value. The report field is missing here because AddReport
        // receives its content separately, and title repeats K6 so that a test can recognise the
        // row.
        return {QStringLiteral("k1=%1").arg(K1), QStringLiteral("k2=examples"), QStringLiteral("k3=a b"),
                QStringLiteral("k4=x"),           QStringLiteral("k5=x"),        QStringLiteral("k6=") + K6,
                QStringLiteral("title=") + K6};
    }
    // The third value contains a blank and is therefore quoted: Key(7, "sixth-a") gives
    // 7;examples;"a b";x;x;sixth-a, the same text the listing reports for that row.
    static QString Key(int K1, const QString& K6)
    {
        return KeyValuesToText({QString::number(K1), QStringLiteral("examples"), QStringLiteral("a b"),
                                QStringLiteral("x"), QStringLiteral("x"), K6});
    }

    // The report field of the row whose sixth key is K6, as the server's own client reads it.
    QByteArray StoredBytes(const QString& K6) const
    {
        // Looking for k6 alone is enough because the tests give each row a different one. The
        // value is put between quotes as it is, so it must not contain an apostrophe.
        const QString Where = QStringLiteral(" from %1 where k6 = '%2'").arg(Table, K6);
        QString Hex;
        switch (GetParam()) {
        case Backend::PostgreSQL: Hex = T->cli(QStringLiteral("select encode(report, 'hex')") + Where); break;
        case Backend::Firebird: {
            // The client shows octet strings in hexadecimal; a blob is read in pieces.
            const int Size = T->cli(QStringLiteral("select octet_length(report)") + Where).toInt();
            // substring counts from 1. A report of 40000 bytes is read from 1, 16001 and 32001,
            // the last piece holding 8000 bytes; with a size of 0 the loop does not run and the
            // result is empty.
            for (int From = 1; From <= Size; From += 16000)
                Hex += T->cli(QStringLiteral("select cast(substring(report from %1 for 16000) as varchar(16000) "
                                             "character set octets)")
                                  .arg(From) +
                              Where);
            break;
        }
        // MariaDB and SQLite share the hex function.
        default: Hex = T->cli(QStringLiteral("select hex(report)") + Where); break;
        }
        // fromHex skips characters that are no hexadecimal digits and accepts both letter cases,
        // so the differences between the clients' output do not matter.
        return QByteArray::fromHex(Hex.toLatin1());
    }
    int RowCount() const { return T->cli(QStringLiteral("select count(*) from %1").arg(Table)).toInt(); }

    // Members are destroyed in reverse order, so List goes before Dbs, whose entries it uses, and
    // T goes before the key folder.
    kmtest::ScratchDir Keys;
    std::unique_ptr<kmdbtest::Target> T;
    QString Table;
    bool Created = false;
    TDBConnectionInfoList Dbs;
    TkmReportRepositoryList List;
    // The item that List.Add returned in SetUp; it must not be used once TearDown has cleared the
    // list.
    TkmReportRepository* Repo = nullptr;
};

// Takes each example through add, list, load, change, save and load again, comparing bytes after
// each write, then covers a duplicate, a refused key and operations on a deleted row.
TEST_P(ReportRepositoryTable, TheExamplesRoundTripByteForByte)
{
    ASSERT_FALSE(Repo->IsFolder());
    // This call is needed even though the table is empty: AddReport raises KMR-11005 on a
    // repository that has not been listed yet.
    EXPECT_TRUE(Repo->GetReportList().isEmpty());
    QString Error;
    // K becomes k1 and the file name becomes k6, so Reports[K] in the listing below is example K.
    for (int K = 0; K < examplereports::ExampleCount; ++K)
        ASSERT_TRUE(Repo->AddReport(Fields(K, QLatin1String(examplereports::ExampleFiles[K])),
                                    exampletest::SourceFile(K), QString(), nullptr, Error))
            << Error.toStdString();
    EXPECT_EQ(RowCount(), 5);
    for (int K = 0; K < examplereports::ExampleCount; ++K)
        EXPECT_EQ(StoredBytes(QLatin1String(examplereports::ExampleFiles[K])), FileBytes(exampletest::SourceFile(K)))
            << examplereports::ExampleFiles[K];

    const TkmReportDescrs Reports = Repo->GetReportList();
    ASSERT_EQ(Reports.size(), 5);
    EXPECT_EQ(Repo->ReportCount(), 5);
    EXPECT_EQ(Reports[0].KeyFieldValues, QStringLiteral("0;examples;\"a b\";x;x;customer-list.dtt"));
    for (int K = 0; K < examplereports::ExampleCount; ++K) {
        const TkmReportDescr& D = Reports[K];
        SCOPED_TRACE(examplereports::ExampleFiles[K]);
        // A report in a table is identified by its key values, not by a file.
        EXPECT_TRUE(D.FileName.isEmpty());
        EXPECT_FALSE(D.IsStatic);
        TKMReport FromFile;
        // Stays unchanged through the loop as the reference for what the file holds.
        FromFile.LoadFromFile(exampletest::SourceFile(K));
        EXPECT_EQ(D.Description, FromFile.ReportOptions()->Description().trimmed());

        TKMReport R;
        ASSERT_TRUE(Repo->LoadReport(D, &R));
        EXPECT_EQ(Saved(R), FileBytes(exampletest::SourceFile(K)));
        R.ReportOptions()->SetDescription(D.Description + QStringLiteral(" (changed)"));
        ASSERT_TRUE(Repo->SaveReport(D, QString(), &R));
        // Taken from the changed report in memory, since the source file no longer matches the row
        // after the save.
        const QByteArray Expected = Saved(R);
        EXPECT_EQ(StoredBytes(QLatin1String(examplereports::ExampleFiles[K])), Expected);
        TKMReport Again;
        ASSERT_TRUE(Repo->LoadReport(D, &Again));
        EXPECT_EQ(Saved(Again), Expected);
        TkmReportReportOptions RO;
        TkmReportDataOptions DO;
        // Reads the two option sets without loading a whole report. Only the description was
        // changed, so the data set text must still equal that of the file.
        Repo->GetReportOptions(D, &RO, &DO);
        EXPECT_TRUE(RO.Description().endsWith(QStringLiteral("(changed)")));
        EXPECT_EQ(DO.DatasetText(), FromFile.DataOptions()->DatasetText());
    }
    // Listing twice gives the same list.
    const TkmReportDescrs Twice = Repo->GetReportList();
    ASSERT_EQ(Twice.size(), 5);
    EXPECT_EQ(Twice[4].KeyFieldValues, Repo->GetReportList()[4].KeyFieldValues);
    EXPECT_TRUE(Twice[4].Description.endsWith(QStringLiteral("(changed)")));

    // A duplicate under a new key, seen by the server's client; the same key again is refused.
    TKMReport Invoice;
    // Reports[2] is the invoices example. Its row already carries the changed description, so the
    // copy is compared with the stored row and not with the file.
    ASSERT_TRUE(Repo->LoadReport(Reports[2], &Invoice));
    ASSERT_TRUE(Repo->AddReport(Fields(100, QStringLiteral("copy")), QString(), QString(), &Invoice, Error))
        << Error.toStdString();
    EXPECT_EQ(RowCount(), 6);
    EXPECT_EQ(StoredBytes(QStringLiteral("copy")), StoredBytes(QStringLiteral("invoices.dtt")));
    EXPECT_EQ(T->cli(QStringLiteral("select title from %1 where k1 = 100").arg(Table)), QStringLiteral("copy"));
    // Cleared so that the text checked below can only come from the refused call, which reports a
    // used key through its result and Error, not by raising.
    Error.clear();
    EXPECT_FALSE(Repo->AddReport(Fields(100, QStringLiteral("copy")), QString(), QString(), &Invoice, Error));
    EXPECT_EQ(Error, QStringLiteral("KMR-11003: A record with such key field values already exists."));
    EXPECT_EQ(RowCount(), 6);
    EXPECT_EQ(Repo->GetReportList().size(), 6);

    // The key values alone are enough to name a row.
    TkmReportDescr Copy;
    Copy.KeyFieldValues = Key(100, QStringLiteral("copy"));
    ASSERT_TRUE(Repo->DeleteReport(Copy));
    EXPECT_EQ(RowCount(), 5);
    // A key that matches no row gives false or a null stream without raising, unlike a key that
    // matches several, which raises KMR-11004.
    EXPECT_FALSE(Repo->DeleteReport(Copy));
    TKMReport Nothing;
    EXPECT_FALSE(Repo->LoadReport(Copy, &Nothing));
    EXPECT_FALSE(Repo->SaveReport(Copy, QString(), &Invoice));
    EXPECT_EQ(Repo->GetReportStream(Copy), nullptr);
    EXPECT_EQ(RowCount(), 5);
}

TEST_P(ReportRepositoryTable, APreparedReportIsStoredWhole)
{
    const QString Stt = PreparedReportFile();
    const QByteArray File = FileBytes(Stt);
    ASSERT_TRUE(Repo->GetReportList().isEmpty());
    QString Error;
    ASSERT_TRUE(Repo->AddReport(Fields(1, QStringLiteral("labels")), Stt, QString(), nullptr, Error))
        << Error.toStdString();
    EXPECT_EQ(StoredBytes(QStringLiteral("labels")), File);

    // A damaged prepared report file is not stored.
    kmtest::ScratchDir Dir;
    const QString Cut = Dir.file(QStringLiteral("cut.stt"));
    {
        // The inner block closes the file, which writes out its buffer, before AddReport opens it.
        QFile F(Cut);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(File.left(File.size() - 7));
    }
    // Unlike a used key, a damaged file raises, and the row count shows that no row was left
    // behind.
    EXPECT_FALSE(RaisedMessage([&] { Repo->AddReport(Fields(2, QStringLiteral("cut")), Cut, QString(), nullptr, Error); })
                     .isEmpty());
    EXPECT_EQ(RowCount(), 1);

    const TkmReportDescrs Reports = Repo->GetReportList();
    ASSERT_EQ(Reports.size(), 1);
    EXPECT_TRUE(Reports[0].IsStatic);
    TKMReport Original;
    Original.OpenStaticReport(Stt);
    EXPECT_EQ(Reports[0].Description, Original.ReportOptions()->Description().trimmed());
    std::unique_ptr<QIODevice> S = Repo->GetReportStream(Reports[0]);
    ASSERT_NE(S, nullptr);
    EXPECT_EQ(S->readAll(), File);

    // Loaded from the row, the report reads every page from the stored bytes.
    TKMReport R;
    ASSERT_TRUE(Repo->LoadReport(Reports[0], &R));
    EXPECT_TRUE(R.Static());
    EXPECT_EQ(R.PageIndex().PageCount(), Original.PageCount());
    // Saved back into its row it stays a prepared report with all its pages.
    ASSERT_TRUE(Repo->SaveReport(Reports[0], QString(), &R));
    QBuffer Back;
    // The data must be set before the buffer is opened, because QBuffer ignores setData while it
    // is open.
    Back.setData(StoredBytes(QStringLiteral("labels")));
    Back.open(QIODevice::ReadOnly);
    EXPECT_EQ(DetectStreamContent(&Back), sckStaticReport);
    TKMReport Reloaded;
    ASSERT_TRUE(Repo->LoadReport(Reports[0], &Reloaded));
    EXPECT_EQ(Reloaded.PageIndex().PageCount(), Original.PageCount());
}

TEST_P(ReportRepositoryTable, KeysThatDifferOnlyInTheSixthFieldReachOnlyTheirRow)
{
    const QString Source = exampletest::SourceFile(examplereports::exCustomers);
    const QByteArray Original = FileBytes(Source);
    QString Error;
    // The repository is listed before anything else is done with it.
    EXPECT_TRUE(RaisedMessage([&] { Repo->AddReport(Fields(7, QStringLiteral("sixth-a")), Source, QString(), nullptr, Error); })
                    .startsWith(QStringLiteral("KMR-11005")));
    ASSERT_TRUE(Repo->GetReportList().isEmpty());
    ASSERT_TRUE(Repo->AddReport(Fields(7, QStringLiteral("sixth-a")), Source, QString(), nullptr, Error));
    ASSERT_TRUE(Repo->AddReport(Fields(7, QStringLiteral("sixth-b")), Source, QString(), nullptr, Error));
    // Rows that are no report are not listed.
    T->exec(QStringLiteral("insert into %1 (k1, k2, k3, k4, k5, k6, title) values (8, 'e', 'e', 'e', 'e', 'empty', 'none')")
                .arg(Table));
    const TkmReportDescrs Reports = Repo->GetReportList();
    // The table has three rows, but the one whose report is null is left out.
    ASSERT_EQ(Reports.size(), 2);
    EXPECT_EQ(Reports[0].KeyFieldValues, Key(7, QStringLiteral("sixth-a")));
    EXPECT_EQ(Reports[1].KeyFieldValues, Key(7, QStringLiteral("sixth-b")));

    TKMReport R;
    ASSERT_TRUE(Repo->LoadReport(Reports[1], &R));
    R.ReportOptions()->SetDescription(QStringLiteral("only b"));
    ASSERT_TRUE(Repo->SaveReport(Reports[1], QString(), &R));
    // The two keys share their first five values, so a save that ignored the sixth field would
    // have changed this row too.
    EXPECT_EQ(StoredBytes(QStringLiteral("sixth-a")), Original);
    EXPECT_EQ(StoredBytes(QStringLiteral("sixth-b")), Saved(R));

    // A repository whose one key field holds the same value in both rows: a save or delete
    // through it is an error and changes nothing.
    TkmReportRepository* Loose = List.Add(QStringLiteral("Loose keys"), QStringLiteral("Reports db"), rdstTable,
                                          Table, QStringLiteral("report"));
    Loose->SetKeyFieldNames(QStringLiteral("k2"));
    const TkmReportDescrs Same = Loose->GetReportList();
    ASSERT_EQ(Same.size(), 2);
    EXPECT_EQ(Same[0].KeyFieldValues, QStringLiteral("examples"));
    // A report different from both rows, so that a write to either would show in the stored bytes.
    TKMReport Other;
    Other.LoadFromFile(exampletest::SourceFile(examplereports::exInvoices));
    EXPECT_TRUE(RaisedMessage([&] { Loose->SaveReport(Same[0], QString(), &Other); }).startsWith(QStringLiteral("KMR-11004")));
    EXPECT_TRUE(RaisedMessage([&] { Loose->DeleteReport(Same[0]); }).startsWith(QStringLiteral("KMR-11004")));
    EXPECT_EQ(StoredBytes(QStringLiteral("sixth-a")), Original);
    EXPECT_EQ(StoredBytes(QStringLiteral("sixth-b")), Saved(R));
    EXPECT_EQ(RowCount(), 3);

    // Deleting by the whole key takes only that row.
    ASSERT_TRUE(Repo->DeleteReport(Reports[0]));
    // The rest of the table is the proof: the row without a report and sixth-b, in the order of
    // k6.
    EXPECT_EQ(T->cli(QStringLiteral("select k6 from %1 order by k6").arg(Table)), QStringLiteral("empty\nsixth-b"));
}

TEST_P(ReportRepositoryTable, OperationsBeforeTheListingAndWithoutAListFailClearly)
{
    TkmReportDescr D;
    D.KeyFieldValues = Key(1, QStringLiteral("x"));
    TKMReport R;
    // No such row exists, yet the call raises instead of returning false, because the repository
    // has not been listed.
    EXPECT_TRUE(RaisedMessage([&] { Repo->LoadReport(D, &R); }).startsWith(QStringLiteral("KMR-11005")));
    EXPECT_EQ(Repo->GetDatasetFieldDefs(), nullptr);

    TkmReportRepository Alone;
    Alone.SetDBConnectionInfoName(QStringLiteral("Reports db"));
    // The connection name is set, but without a connection list it cannot be looked up.
    // ReportCount answers 0 in the same state instead of raising.
    EXPECT_EQ(RaisedMessage([&] { Alone.GetReportList(); }),
              QStringLiteral("KMR-11002: Repository database list not assigned."));
    EXPECT_EQ(Alone.ReportCount(), 0);

    // Setting an unknown name raises nothing; the name is looked up when the reports are listed.
    // After the right name is set again the same repository works.
    Repo->SetDBConnectionInfoName(QStringLiteral("No such db"));
    EXPECT_FALSE(RaisedMessage([&] { Repo->GetReportList(); }).isEmpty());
    Repo->SetDBConnectionInfoName(QStringLiteral("Reports db"));
    Repo->GetReportList();
    ASSERT_NE(Repo->GetDatasetFieldDefs(), nullptr);
    EXPECT_GE(Repo->GetDatasetFieldDefs()->IndexOf(QStringLiteral("report")), 0);
    // Leaving the repository closes its data set and frees its own connection.
    List.SetItemIndex(0);
    // Repo is item 0, so the call before made it the current one, and this call is what leaves it.
    List.SetItemIndex(-1);
    EXPECT_EQ(Dbs.GetItem(0)->ConnectionObjects()->Connection(), nullptr);
    // A repository that was left must be listed again before use, just like a new one.
    EXPECT_TRUE(RaisedMessage([&] { Repo->LoadReport(D, &R); }).startsWith(QStringLiteral("KMR-11005")));
}

// A further backend also needs its blob type and driver in SetUp and a way to read bytes in
// StoredBytes.
INSTANTIATE_TEST_SUITE_P(Backends, ReportRepositoryTable,
                         ::testing::Values(Backend::PostgreSQL, Backend::MariaDB, Backend::Firebird, Backend::SQLite),
                         kmdbtest::ParamName);

} // namespace
