// Folder repositories over a copy of the example templates: listing with descriptions, loading,
// changing, saving and loading again byte for byte, adding, deleting into the trash, reading
// only the options, and a save that cannot complete leaving the old file whole.
#include "ExampleReportsTestSupport.h"
#include "ReportTestSupport.h"

#include "KMReport_DataOptions.h"
#include "KMReport_Options.h"
#include "kmCrypt.h"
#include "kmDBConnection.h"
#include "kmReportRepository.h"
#include "kmTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

// A report object with a property of a type that templates cannot hold.
class TKMUnwritableObject : public TKMPrintable {
    Q_OBJECT
    Q_PROPERTY(QRect Area READ Area WRITE SetArea)
public:
    // Hands the base this class's own meta object, because while the base constructor runs the
    // virtual metaObject() still answers for TKMPrintable, where Area is unknown.
    explicit TKMUnwritableObject(QObject* AOwner = nullptr) : TKMPrintable(AOwner, false, &staticMetaObject) {}
    QRect Area() const { return FArea; }
    void SetArea(const QRect& Value) { FArea = Value; }

private:
    QRect FArea{1, 2, 3, 4};
};

namespace {

// Opened without the Text flag, so line ends arrive unconverted and files can be compared byte for
// byte. A file that cannot be opened fails the test but does not end it: the caller goes on with
// an empty array.
QByteArray ReadAll(const QString& File)
{
    QFile F(File);
    EXPECT_TRUE(F.open(QIODevice::ReadOnly)) << File.toStdString();
    return F.readAll();
}

// Returns void because ASSERT_TRUE needs it. A failed assertion leaves this helper only, and the
// calling test goes on. Truncating keeps the tail of a longer old file from surviving behind
// shorter new data.
void WriteBytes(const QString& File, const QByteArray& Data)
{
    QFile F(File);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    F.write(Data);
}

// The bytes the report would have as a file, kept in memory so that comparing them with a file on
// disk writes nothing into the listed folder.
QByteArray Saved(TKMReport& R)
{
    QBuffer B;
    B.open(QIODevice::WriteOnly);
    R.SaveToStream(B);
    return B.data();
}

// Sets an environment variable for the lifetime of the object and puts the former state back on
// destruction, also when an ASSERT leaves the test early. The environment belongs to the whole
// process, so a value left behind would reach the tests that run later.
class ScopedEnv {
public:
    ScopedEnv(const char* Name, const QString& Value) : FName(Name)
    {
        // FOld stays without a value when the variable was not set at all. That differs from a
        // variable set to an empty text, which the destructor writes back instead of removing.
        if (qEnvironmentVariableIsSet(Name))
            FOld = qEnvironmentVariable(Name);
        qputenv(Name, Value.toUtf8());
    }
    ~ScopedEnv()
    {
        if (FOld)
            qputenv(FName, FOld->toUtf8());
        else
            qunsetenv(FName);
    }

private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* FName;
    std::optional<QString> FOld;
};

// Gives each test its own scratch folder with fresh copies of the example templates, and a
// repository that reaches them through a file system connection. Tests may therefore change,
// delete or break files without touching the sources or each other.
class ReportRepositoryFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterTestObjects();
        // This setting is made through a free function and not on a member of the fixture, so it
        // would outlast the test if TearDown did not set it again.
        SetProtectionKeyFolder(Scratch.path());
        Folder = Scratch.file(QStringLiteral("reports"));
        QDir().mkpath(Folder);
        // QFile::copy does not replace an existing file and returns false on failure. A fatal
        // failure here ends SetUp, and GoogleTest then skips the test body, so no test runs on an
        // incomplete folder.
        for (int K = 0; K < examplereports::ExampleCount; ++K)
            ASSERT_TRUE(QFile::copy(exampletest::SourceFile(K),
                                    Folder + u'/' + QLatin1String(examplereports::ExampleFiles[K])));
        // The entry carries the folder as its database parameter. Its name, "Examples folder", is
        // repeated in List.Add below and has to be the same text there.
        TDBConnectionInfo* Entry =
            Dbs.Add(QStringLiteral("Examples folder"), QString(), QString(), QString(), ddUnknown, dntFolder, dbtFileSystem);
        Entry->ConnectionAttrs()->SetParamValue(cprDatabase, Folder);
        List.SetConnectionInfoList(&Dbs);
        Repo = List.Add(QStringLiteral("Examples"), QStringLiteral("Examples folder"), rdstQuery, QString(), QString());
    }
    void TearDown() override { SetProtectionKeyFolder(QString()); }

    // Members are destroyed in reverse order: List goes before Dbs, whose address it was given,
    // and the scratch folder goes last.
    kmtest::ScratchDir Scratch;
    QString Folder;
    TDBConnectionInfoList Dbs;
    TkmReportRepositoryList List;
    TkmReportRepository* Repo = nullptr;
};

TEST_F(ReportRepositoryFolder, ListsLoadsChangesSavesAndReloadsByteForByte)
{
    ASSERT_TRUE(Repo->IsFolder());
    const TkmReportDescrs Reports = Repo->GetReportList();
    ASSERT_EQ(Reports.size(), 5);
    EXPECT_EQ(Repo->ReportCount(), 5);
    QStringList Files;
    for (const TkmReportDescr& D : Reports) {
        Files << QFileInfo(D.FileName).fileName();
        EXPECT_FALSE(D.IsStatic);
        EXPECT_TRUE(D.KeyFieldValues.isEmpty());
        EXPECT_EQ(D.Author, QStringLiteral("Kestrimund examples"));
        EXPECT_NE(D.Description, QStringLiteral("???"));
    }
    EXPECT_EQ(Files.join(u' '), QStringLiteral("address-labels.dtt customer-list.dtt invoices.dtt "
                                                "order-lines-by-customer.dtt product-catalogue.dtt"));

    for (const TkmReportDescr& D : Reports) {
        SCOPED_TRACE(D.FileName.toStdString());
        const QByteArray Original = ReadAll(D.FileName);
        TKMReport R;
        ASSERT_TRUE(Repo->LoadReport(D, &R));
        // The listing trims its texts while a loaded report keeps the spaces around them, so the
        // report's side is trimmed before comparing.
        EXPECT_EQ(R.ReportOptions()->Description().trimmed(), D.Description);
        EXPECT_EQ(Saved(R), Original) << "the examples are exactly what the engine saves";
        R.ReportOptions()->SetDescription(D.Description + QStringLiteral(" (changed)"));
        // A letter outside ASCII checks that the text encoding survives saving, loading and
        // listing.
        R.ReportOptions()->SetChangedBy(QStringLiteral("Ünal"));
        ASSERT_TRUE(Repo->SaveReport(D, QString(), &R));
        const QByteArray Changed = ReadAll(D.FileName);
        // Without this check a save that wrote nothing would pass unnoticed, since the reload
        // below would still equal the unchanged file.
        EXPECT_NE(Changed, Original);
        TKMReport Again;
        ASSERT_TRUE(Repo->LoadReport(D, &Again));
        EXPECT_EQ(Saved(Again), Changed);
    }
    const TkmReportDescrs After = Repo->GetReportList();
    ASSERT_EQ(After.size(), 5);
    EXPECT_TRUE(After[0].Description.endsWith(QStringLiteral("(changed)")));
    EXPECT_EQ(After[0].Modifier, QStringLiteral("Ünal"));
}

TEST_F(ReportRepositoryFolder, ListsTemplatesAndPreparedReportsInNameOrder)
{
    // Starts at 1 to keep example 0, customer-list.dtt, which the next line renames. The results
    // of removing and renaming are not checked here; a failure would show in the list of names
    // below.
    for (int K = 1; K < examplereports::ExampleCount; ++K)
        QFile::remove(Folder + u'/' + QLatin1String(examplereports::ExampleFiles[K]));
    QFile::rename(Folder + QStringLiteral("/customer-list.dtt"), Folder + QStringLiteral("/A.dtt"));
    TKMReport Prepared;
    exampletest::FormatExample(Prepared, examplereports::exLabels);
    Prepared.SaveStaticReport(Folder + QStringLiteral("/b.stt"));
    Prepared.UnloadPreview();
    WriteBytes(Folder + QStringLiteral("/c.txt"), "not listed");
    WriteBytes(Folder + QStringLiteral("/Broken.dtt"), "object TKMReport\r\n  object Nonsense");
    WriteBytes(Folder + QStringLiteral("/.hidden.dtt"), ReadAll(Folder + QStringLiteral("/A.dtt")));

    const TkmReportDescrs Reports = Repo->GetReportList();
    QStringList Names;
    for (const TkmReportDescr& D : Reports)
        Names << QFileInfo(D.FileName).fileName() + (D.IsStatic ? QStringLiteral("(static)") : QString());
    // The order ignores case: by character codes "Broken.dtt" would come before "b.stt", but here
    // "b." precedes "br". The .txt file and the hidden template are left out, while the broken
    // template stays in the list.
    EXPECT_EQ(Names.join(u' '), QStringLiteral("A.dtt b.stt(static) Broken.dtt"));
    ASSERT_EQ(Reports.size(), 3);
    EXPECT_EQ(Reports[1].Description, Prepared.ReportOptions()->Description().trimmed());
    EXPECT_EQ(Reports[2].Description, QStringLiteral("???"));
    EXPECT_EQ(Reports[2].Author, QStringLiteral("???"));
    EXPECT_EQ(Reports[2].Modifier, QStringLiteral("???"));

    // A prepared report loads by its header and keeps its file.
    TKMReport R;
    ASSERT_TRUE(Repo->LoadReport(Reports[1], &R));
    EXPECT_TRUE(R.Static());
    EXPECT_EQ(R.TemplateFileName(), Reports[1].FileName);
    // Only the options: of the prepared report's header and of a template.
    TkmReportReportOptions RO;
    TkmReportDataOptions DO;
    Repo->GetReportOptions(Reports[1], &RO, &DO);
    EXPECT_EQ(RO.Description(), Prepared.ReportOptions()->Description());
    // RO and DO still hold what the prepared report gave, so this second call also shows that the
    // old values are replaced.
    Repo->GetReportOptions(Reports[0], &RO, &DO);
    TKMReport Customers;
    Customers.LoadFromFile(Reports[0].FileName);
    EXPECT_EQ(RO.Description(), Customers.ReportOptions()->Description());
    EXPECT_EQ(DO.DatasetText(), Customers.DataOptions()->DatasetText());
    std::unique_ptr<QIODevice> S = Repo->GetReportStream(Reports[1]);
    ASSERT_NE(S, nullptr);
    EXPECT_EQ(S->readAll(), ReadAll(Reports[1].FileName));

    // A missing file loads nothing and leaves the report alone.
    TkmReportDescr Gone = Reports[0];
    Gone.FileName = Folder + QStringLiteral("/gone.dtt");
    // A file that is gone gives false, and a null stream below, without raising an error. A folder
    // that is gone does raise one, as the last test shows.
    EXPECT_FALSE(Repo->LoadReport(Gone, &Customers));
    EXPECT_FALSE(Customers.Static());
    EXPECT_EQ(Repo->GetReportStream(Gone), nullptr);
}

// Each listed template shows its own texts, whatever the file before it held: texts, none, a
// binary template, a broken file; each as the file read alone gives them.
TEST_F(ReportRepositoryFolder, EachTemplateListsItsOwnTexts)
{
    for (int K = 0; K < examplereports::ExampleCount; ++K)
        QFile::remove(Folder + u'/' + QLatin1String(examplereports::ExampleFiles[K]));
    // One template to be written, with the texts it stores. The rows alternate between filled and
    // empty so that a leftover shows: if the listing kept values from a.dtt, b.dtt would appear
    // with author "Ann" instead of none.
    struct TFile {
        const char* Name;
        const char* Description;
        const char* Author;
        const char* ChangedBy;
        TkmReportFormat Format;
    } Files[] = {
        {"a.dtt", "  Sales by region ", "Ann", "Bob", rfText},
        {"b.dtt", "", "", "", rfText},
        {"c.dtt", "Binary one", "Cid", "", rfBinary},
        {"d.dtt", "", "", "", rfBinary},
        {"f.dtt", "After the broken one", "", "Dee", rfText},
        {"g.dtt", "", "", "", rfText},
    };
    for (const TFile& F : Files) {
        TKMReport R;
        R.ReportOptions()->SetFormat(F.Format);
        R.ReportOptions()->SetDescription(QString::fromUtf8(F.Description));
        R.ReportOptions()->SetAuthor(QString::fromUtf8(F.Author));
        R.ReportOptions()->SetChangedBy(QString::fromUtf8(F.ChangedBy));
        R.SaveToFile(Folder + u'/' + QLatin1String(F.Name));
    }
    // The text opens two objects and closes neither. By name the file falls between d.dtt and
    // f.dtt, so f.dtt is the one listed right after a failed read.
    WriteBytes(Folder + QStringLiteral("/e.dtt"), "object TKMReport\r\n  object Nonsense");
    const TkmReportDescrs Reports = Repo->GetReportList();
    ASSERT_EQ(Reports.size(), 7);
    for (const TkmReportDescr& D : Reports) {
        SCOPED_TRACE(D.FileName.toStdString());
        EXPECT_FALSE(D.IsStatic);
        if (D.FileName.endsWith(QStringLiteral("/e.dtt"))) {
            EXPECT_EQ(D.Description, QStringLiteral("???"));
            continue;
        }
        // A new report for each file serves as the reference, since it cannot carry anything over
        // from the file before.
        TKMReport Alone;
        Alone.LoadFromFile(D.FileName);
        EXPECT_EQ(D.Description, Alone.ReportOptions()->Description().trimmed());
        EXPECT_EQ(D.Author, Alone.ReportOptions()->Author().trimmed());
        EXPECT_EQ(D.Modifier, Alone.ReportOptions()->ChangedBy().trimmed());
    }
    EXPECT_EQ(Reports[0].Description, QStringLiteral("Sales by region"));
    EXPECT_EQ(Reports[0].Modifier, QStringLiteral("Bob"));
    EXPECT_EQ(Reports[1].Author, QString());
    EXPECT_EQ(Reports[2].Description, QStringLiteral("Binary one"));
    EXPECT_EQ(Reports[3].Description, QString());
    // The broken e.dtt takes index 4, so f.dtt is at 5 and g.dtt at 6.
    EXPECT_EQ(Reports[5].Description, QStringLiteral("After the broken one"));
    EXPECT_EQ(Reports[6].Modifier, QString());

    // Listed again after a file changed (to a text of the same length) and another went: the
    // changed file shows its new text.
    {
        TKMReport R;
        // Loading the file first keeps its other texts, which is why the author is still "Ann"
        // below. Only the case of one word changes, so the length of the text gives no hint that
        // the file is different.
        R.LoadFromFile(Folder + QStringLiteral("/a.dtt"));
        R.ReportOptions()->SetDescription(QStringLiteral("  Sales by REGION "));
        R.SaveToFile(Folder + QStringLiteral("/a.dtt"));
    }
    QFile::remove(Folder + QStringLiteral("/g.dtt"));
    const TkmReportDescrs Again = Repo->GetReportList();
    ASSERT_EQ(Again.size(), 6);
    EXPECT_EQ(Again[0].Description, QStringLiteral("Sales by REGION"));
    EXPECT_EQ(Again[0].Author, QStringLiteral("Ann"));
    for (int K = 1; K < 6; ++K) {
        EXPECT_EQ(Again[K].FileName, Reports[K].FileName);
        EXPECT_EQ(Again[K].Description, Reports[K].Description);
    }
}

TEST_F(ReportRepositoryFolder, AddsCopiesIntoTheFolderAndDeletesIntoTheTrash)
{
    // On Linux desktops the user's trash lies in the folder Trash under XDG_DATA_HOME. Pointing
    // the variable into the scratch folder keeps the real trash untouched and makes the place of
    // the deleted file known.
    ScopedEnv DataHome("XDG_DATA_HOME", Scratch.file(QStringLiteral("data")));
    QDir().mkpath(Scratch.file(QStringLiteral("data")));
    const QString Outside = Scratch.file(QStringLiteral("elsewhere"));
    QDir().mkpath(Outside);
    const QString Source = Folder + QStringLiteral("/invoices.dtt");
    QString Error;
    // The file name part of a destination in another folder is all that counts.
    ASSERT_TRUE(Repo->AddReport({}, Source, Outside + QStringLiteral("/copy.dtt"), nullptr, Error));
    EXPECT_EQ(ReadAll(Folder + QStringLiteral("/copy.dtt")), ReadAll(Source));
    EXPECT_FALSE(QFileInfo::exists(Outside + QStringLiteral("/copy.dtt")));
    // The name has to be cut at the backslash too, which is an ordinary file name character on
    // Linux; the copy must arrive as win.dtt.
    ASSERT_TRUE(Repo->AddReport({}, Source, QStringLiteral("C:\\Reports\\win.dtt"), nullptr, Error));
    EXPECT_TRUE(QFileInfo::exists(Folder + QStringLiteral("/win.dtt")));
    // No name at all, or a name that climbs out of the folder, copies nothing.
    EXPECT_FALSE(Repo->AddReport({}, Source, Outside + QStringLiteral("/.."), nullptr, Error));
    EXPECT_FALSE(Repo->AddReport({}, Source, QStringLiteral("sub/"), nullptr, Error));
    EXPECT_FALSE(Repo->AddReport({}, Scratch.file(QStringLiteral("missing.dtt")), QString(), nullptr, Error));
    // An existing file is overwritten.
    WriteBytes(Folder + QStringLiteral("/copy.dtt"), "old");
    // QFile::copy alone would refuse a target that exists, so this passes only if the old file is
    // replaced.
    ASSERT_TRUE(Repo->AddReport({}, Source, QStringLiteral("copy.dtt"), nullptr, Error));
    EXPECT_EQ(ReadAll(Folder + QStringLiteral("/copy.dtt")), ReadAll(Source));
    // Five examples plus copy.dtt and win.dtt; writing copy.dtt a second time adds no entry.
    EXPECT_EQ(Repo->GetReportList().size(), 7);

    TkmReportDescr D;
    D.FileName = Folder + QStringLiteral("/copy.dtt");
    ASSERT_TRUE(Repo->DeleteReport(D));
    EXPECT_FALSE(QFileInfo::exists(D.FileName));
    // The file keeps its plain name in the trash because this test's data folder is new and holds
    // no earlier copy.dtt.
    EXPECT_EQ(ReadAll(Scratch.file(QStringLiteral("data/Trash/files/copy.dtt"))), ReadAll(Source));
    EXPECT_EQ(Repo->GetReportList().size(), 6);
}

TEST_F(ReportRepositoryFolder, ASaveThatCannotCompleteKeepsTheOldFile)
{
    const TkmReportDescrs Reports = Repo->GetReportList();
    const TkmReportDescr D = Reports[0];
    const QByteArray Original = ReadAll(D.FileName);
    TKMReport R;
    ASSERT_TRUE(Repo->LoadReport(D, &R));
    R.ReportOptions()->SetDescription(QStringLiteral("never written"));
    // An object that cannot be written makes the save fail part of the way through.
    auto* Obstacle = new TKMUnwritableObject(&R);
    // The error reaches the caller instead of turning into a false result, so code that calls
    // SaveReport must be ready for both.
    EXPECT_FALSE(RaisedMessage([&] { Repo->SaveReport(D, QString(), &R); }).isEmpty());
    EXPECT_EQ(ReadAll(D.FileName), Original);
    // Hidden files are counted as well, so a temporary file with a leading dot would also be
    // noticed.
    EXPECT_EQ(QDir(Folder).entryList(QDir::Files | QDir::Hidden).size(), 5) << "no partial file is left behind";
    // Without it the whole report is written.
    delete Obstacle;
    // Saving the same report object again shows that the failed attempt left it usable, with the
    // changed description still in place.
    ASSERT_TRUE(Repo->SaveReport(D, QString(), &R));
    EXPECT_TRUE(ReadAll(D.FileName).contains("never written"));
}

TEST_F(ReportRepositoryFolder, AMissingFolderIsReported)
{
    // The entry is changed after the repository was created from it, and the error must name the
    // new path, so the folder has to be looked up when the list is requested.
    Dbs.GetItem(0)->ConnectionAttrs()->SetParamValue(cprDatabase, Scratch.file(QStringLiteral("gone")));
    EXPECT_EQ(RaisedMessage([&] { Repo->GetReportList(); }),
              QStringLiteral("KMR-00002: Folder does not exist:\r\n") + Scratch.file(QStringLiteral("gone")));
    TkmReportDescr D;
    // The descriptor has a key value but no file name. Saving it to a folder repository raises an
    // error with a code of its own, not the one for the absent folder.
    D.KeyFieldValues = QStringLiteral("1");
    TKMReport R;
    EXPECT_TRUE(RaisedMessage([&] { Repo->SaveReport(D, QString(), &R); }).startsWith(QStringLiteral("KMR-11006")));
}

} // namespace

#include "ReportRepositoryFolderTest.moc"
