// Loading, editing and saving reports in the main window on real repositories: a folder of
// copies of the example templates beside a copy of the example database, the database's own
// table of reports, and a report whose query runs on PostgreSQL. Saved files are read back by
// the engine into a fresh report and by Python; rows by the database's own client; every
// question the window asks is answered by script.
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "KMReport_Options.h"
#include "KMReport_TextObjects.h"
#include "Prompt.h"
#include "FieldValues.h"
#include "KMButton.h"
#include "Unit1.h"
#include "kmUserPath.h"
#include "enter.h"
#include "kmDBConnection.h"
#include "kmDBTestHelpers.h"
#include "kmLang.h"
#include "kmReportExportPDF.h"
#include "kmReportRepository.h"
#include "kmSQLSynEdit.h"
#include "kmStringGrid.h"
#include "kmTestSupport.h"
#include "../../kmcommon/documents/PdfTestSupport.h"
#include "../dialogs/DialogTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTabBar>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <unistd.h>

using namespace apptest;

namespace {

QString S(const char* T) { return QString::fromUtf8(T); }

// A folder repository of copies of the example templates with the example database above it
// (the templates find it as <TEMPLATE_DIR>\..\kestrimund.sqlite).
class ReportSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnterBuildProgramInEnglish();
        Folder = Scratch.path() + S("/reports");
        QDir().mkpath(Folder);
        for (const char* Name : {"customer-list.dtt", "invoices.dtt"})
            ASSERT_TRUE(QFile::copy(ExampleReport(Name), Folder + u'/' + QLatin1String(Name)));
        ASSERT_TRUE(QFile::copy(ExampleDb(), Scratch.path() + S("/kestrimund.sqlite")));
        QFile::setPermissions(Scratch.path() + S("/kestrimund.sqlite"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        Settings.MakeBackup = true;
        Settings.CanEdit = true;
    }
    void TearDown() override
    {
        if (Form) {
            MainReport->SetModified(false);
            delete Form;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetProgramFolder(QString());
    }
    TForm1* Open()
    {
        Form = new TForm1();
        Form->resize(900, 600);
        Form->show();
        QCoreApplication::processEvents();
        Form->SetDirectory(Folder);
        QCoreApplication::processEvents();
        return Form;
    }
    qint32 RowOf(const char* Name) const
    {
        for (qint32 Row = 1; Row <= Form->ReportDescrs.size(); ++Row)
            if (QFileInfo(Form->ReportDescrs[Row - 1].FileName).fileName() == QLatin1String(Name))
                return Row;
        return -1;
    }
    void Select(const char* Name)
    {
        const qint32 Row = RowOf(Name);
        ASSERT_GT(Row, 0) << Name;
        Form->Grid->SetRow(Row);
        QCoreApplication::processEvents();
        Form->GridRowSelected(Row);
    }
    QString File(const char* Name) const { return Folder + u'/' + QLatin1String(Name); }
    // The window opened on the scratch database's table of reports (keyed by ID), registered as
    // a database of its own; returns the database file.
    QString OpenTableRepository()
    {
        Open();
        const QString Db = Scratch.path() + S("/kestrimund.sqlite");
        TConnectionAttrs Attrs;
        Attrs.Initialize(dbtFireDAC, ddSQLite, dntFile);
        Attrs.SetParamValue(cprName, S("Scratch reports"));
        Attrs.SetParamValue(cprDatabase, Db);
        Attrs.DeleteParam(cprVendorLib);
        Form->DBConnectionInfoList->Add(&Attrs)->SetName(S("Scratch reports"));
        TkmReportRepository* R = Form->ReportRepositoryList->Add(
            S("Scratch table"), S("Scratch reports"), rdstQuery, S("select * from reports order by ID"), S("ReportContent"));
        R->SetKeyFieldNames(S("ID"));
        Form->SelectRepository(Form->ReportRepositoryList->IndexOfName(S("Scratch table")));
        QCoreApplication::processEvents();
        return Db;
    }
    static bool Asked(const TPromptScript& Script, qint32 Text)
    {
        for (const TPromptScript::TShown& P : Script.Shown())
            if (P.Message.contains(GetLangStr(Text)))
                return true;
        return false;
    }

    TConfigDir Config;
    kmtest::ScratchDir Scratch;
    QString Folder;
    TForm1* Form = nullptr;
};

} // namespace

// Selecting the loaded row again keeps its changes; a refresh asks first (No keeps the report
// and the tabs), and another row asks whether to save.
TEST_F(ReportSave, SelectingAndRefreshingGuardTheChanges)
{
    TPromptScript Script;
    Open();
    Select("customer-list.dtt");
    EXPECT_EQ(QFileInfo(MainReport->TemplateFileName()).fileName(), S("customer-list.dtt"));
    Form->DesignTabs->setCurrentIndex(2);
    EXPECT_TRUE(Form->ReportMemo->Text().startsWith(S("object TKMReport")));
    MainReport->ReportOptions()->SetDescription(S("changed"));
    ASSERT_TRUE(MainReport->Modified());

    // The same row again: not read again, the tab shows the changed report.
    Select("customer-list.dtt");
    EXPECT_TRUE(Script.Shown().isEmpty());
    EXPECT_EQ(MainReport->ReportOptions()->Description(), S("changed"));
    const QString Text = Form->ReportMemo->Text();
    EXPECT_TRUE(Text.contains(S("Description = 'changed'")));

    Script.Answer(IDNO);
    KM_PRESS(Form, "RefreshBtn");
    ASSERT_EQ(Script.Shown().size(), 1);
    EXPECT_TRUE(Asked(Script, 132));
    EXPECT_EQ(Script.Shown()[0].Buttons, MB_YESNO);
    EXPECT_EQ(MainReport->ReportOptions()->Description(), S("changed"));
    EXPECT_EQ(Form->ReportMemo->Text(), Text);
    EXPECT_EQ(Form->DesignTabs->currentIndex(), 2);

    // Another row: the save question without Cancel; No drops the changes.
    Script.Answer(IDNO);
    Select("invoices.dtt");
    ASSERT_EQ(Script.Shown().size(), 2);
    EXPECT_TRUE(Asked(Script, 120));
    EXPECT_EQ(Script.Shown()[1].Buttons, MB_YESNO);
    EXPECT_EQ(QFileInfo(MainReport->TemplateFileName()).fileName(), S("invoices.dtt"));
    EXPECT_FALSE(MainReport->Modified());
    EXPECT_EQ(FileBytes(File("customer-list.dtt")), FileBytes(ExampleReport("customer-list.dtt")));

    // Closing with changes asks with Cancel, which keeps the window open.
    MainReport->SetModified(true);
    Script.Answer(IDCANCEL);
    EXPECT_FALSE(Form->close());
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Script.Shown().last().Buttons, MB_YESNOCANCEL);
}

// Ukrainian texts edited in the report-text tab survive leaving the tab and saving: the engine
// reads them back, and a PDF of the saved report shows the label.
// A report read from a file without a repository entry (as the command line reads it) has no
// place to be saved to: Save says so instead of failing silently, and writes nothing.
TEST_F(ReportSave, AReportWithoutAnEntryIsNotSavedSilently)
{
    TPromptScript Script;
    Open();
    // Listing a folder loads its first report: with no repository shown no entry is loaded.
    Form->ChangeDir(QString(), QString(), QString());
    const QByteArray Stored = FileBytes(File("customer-list.dtt"));
    MainReport->LoadFromFile(File("customer-list.dtt"));
    MainReport->ReportOptions()->SetDescription(S("changed"));
    Script.Answer(IDOK);
    EXPECT_FALSE(Form->SaveReport(QString(), false));
    EXPECT_TRUE(Asked(Script, 177));
    EXPECT_EQ(FileBytes(File("customer-list.dtt")), Stored);
}

TEST_F(ReportSave, CyrillicTextsSurviveTheTemplateTab)
{
    KM_REQUIRE_PDF_TOOLS();
    const QString Name = S("Олексій Коваленко");
    const QString Description = S("Клієнти ТОВ «Дніпро-Офіс»");
    {
        TKMReport R;
        R.LoadFromFile(File("customer-list.dtt"));
        // The description comes from the template tab below.
        R.ReportOptions()->SetDescription(QString());
        auto* L = new TKMLabel(R.Bands(biReportTitle));
        L->SetText(Name);
        L->SetLeftMM(120);
        L->SetTopMM(0);
        L->SetWidthMM(60);
        L->SetHeightMM(5);
        R.SaveToFile(File("customer-list.dtt"));
    }
    TPromptScript Script;
    Open();
    Select("customer-list.dtt");
    Form->DesignTabs->setCurrentIndex(2);
    QString Text = Form->ReportMemo->Text();
    Text.replace(QRegularExpression(S("DocumentTitle = '[^']*'")),
                 S("DocumentTitle = 'Customers'\r\n    Description = '") + Description + u'\'');
    Form->ReportMemo->SetText(Text);
    Form->ReportMemo->setModified(true);
    Form->DesignTabs->setCurrentIndex(0);
    EXPECT_TRUE(Script.Shown().isEmpty()) << Script.Shown().value(0).Message.toStdString();
    EXPECT_EQ(Form->DescrMemo->Text(), Description);
    ASSERT_TRUE(Form->SaveReport(QString(), true));

    TKMReport Back;
    Back.LoadFromFile(File("customer-list.dtt"));
    EXPECT_TRUE(Back.LastLoadingErrros().isEmpty());
    EXPECT_EQ(Back.ReportOptions()->Description(), Description);
    bool Found = false;
    for (QObject* O : Back.Bands(biReportTitle)->children())
        if (auto* L = qobject_cast<TKMLabel*>(O))
            Found = Found || L->Text() == Name;
    EXPECT_TRUE(Found);
    // The grid shows the new description.
    EXPECT_EQ(Form->Grid->Cells(Form->Grid->ColCount() - 1, Form->Grid->Row()), Description);

    QString Error;
    ASSERT_TRUE(Back.DataOptions()->OpenDataset(Error)) << Error.toStdString();
    Back.LoadPreview(96 / 25.4f, 96 / 25.4f, QString(), nullptr);
    ASSERT_TRUE(Back.FormatPages(100, nullptr, nullptr, nullptr, nullptr));
    const QString Pdf = Scratch.file(S("cyrillic.pdf"));
    TkmReportExportPdf E(&Back);
    E.FileName = Pdf;
    ASSERT_TRUE(E.Execute());
    Back.UnloadPreview();
    EXPECT_TRUE(pdftest::PdfText(Pdf).contains(Name));
}

// A report text with an error keeps its tab, shows the error, marks the line and changes
// nothing in the report.
TEST_F(ReportSave, ATemplateTextWithAnErrorKeepsItsTab)
{
    TPromptScript Script;
    Open();
    Select("invoices.dtt");
    Form->DesignTabs->setCurrentIndex(2);
    const QString Before = MainReport->AsText();
    QStringList Lines = Form->ReportMemo->Text().split(S("\r\n"));
    Lines[3] = S("    DocumentTitle = 'unterminated");
    Form->ReportMemo->SetText(Lines.join(S("\r\n")));
    Form->ReportMemo->setModified(true);
    Form->DesignTabs->setCurrentIndex(1);
    ASSERT_EQ(Script.Shown().size(), 1);
    EXPECT_EQ(Script.Shown()[0].Icon, MB_ICONERROR);
    EXPECT_EQ(Form->DesignTabs->currentIndex(), 2);
    int Line = -1, Index = -1;
    Form->ReportMemo->getCursorPosition(&Line, &Index);
    EXPECT_EQ(Line, 3) << Script.Shown()[0].Message.toStdString();
    EXPECT_EQ(MainReport->AsText(), Before);
    // Saving stops at the same error and writes nothing.
    const QByteArray Stored = FileBytes(File("invoices.dtt"));
    EXPECT_FALSE(Form->SaveReport(QString(), true));
    EXPECT_EQ(FileBytes(File("invoices.dtt")), Stored);
}

// "Make backup": the second save leaves the first saved version in the ~dtt file, a copy made
// before the report is replaced.
TEST_F(ReportSave, TheBackupHoldsThePreviousVersion)
{
    TPromptScript Script;
    Open();
    Select("customer-list.dtt");
    MainReport->ReportOptions()->SetDescription(S("first"));
    ASSERT_TRUE(Form->SaveReport(QString(), false));
    const QByteArray First = FileBytes(File("customer-list.dtt"));
    EXPECT_EQ(FileBytes(File("customer-list.~dtt")), FileBytes(ExampleReport("customer-list.dtt")));
    MainReport->ReportOptions()->SetDescription(S("second"));
    // Saved from the report-text tab: the caret and the top line stay where they were.
    Form->DesignTabs->setCurrentIndex(2);
    Form->ReportMemo->setCursorPosition(12, 3);
    Form->ReportMemo->setFirstVisibleLine(5);
    ASSERT_TRUE(Form->SaveReport(QString(), true));
    int Line = -1, Index = -1;
    Form->ReportMemo->getCursorPosition(&Line, &Index);
    EXPECT_EQ(Line, 12);
    EXPECT_EQ(Index, 3);
    EXPECT_EQ(Form->ReportMemo->firstVisibleLine(), 5);
    EXPECT_EQ(FileBytes(File("customer-list.~dtt")), First);
    EXPECT_TRUE(Script.Shown().isEmpty());
    // Python reads the texts of both files.
    const kmtest::ProcessResult P = kmtest::RunPython(
        S("import sys,re\n"
          "for f in sys.argv[1:]:\n"
          "    t = open(f,'rb').read().decode('utf-8-sig', 'replace')\n"
          "    m = re.search(r\"Description = '([^']*)'\", t)\n"
          "    print(m.group(1) if m else '-')\n"),
        {File("customer-list.dtt"), File("customer-list.~dtt")});
    EXPECT_EQ(QString::fromUtf8(P.out).split(u'\n', Qt::SkipEmptyParts), (QStringList{S("second"), S("first")}))
        << P.err.toStdString();
}

// Run as an unprivileged user in a folder that turned read-only: the save fails with an error
// box, nothing is written and the report stays modified; with and without the backup.
KM_CHILD_TEST_F(ReportSave, ReadOnlyFolderChild)
{
    for (const bool Backup : {true, false}) {
        SCOPED_TRACE(Backup ? "backup" : "no backup");
        Settings.MakeBackup = Backup;
        TPromptScript Script;
        Open();
        Select("invoices.dtt");
        const QByteArray Stored = FileBytes(File("invoices.dtt"));
        ASSERT_TRUE(QFile::setPermissions(Folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        MainReport->ReportOptions()->SetDescription(S("not written"));
        EXPECT_FALSE(Form->SaveReport(QString(), false));
        QFile::setPermissions(Folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        ASSERT_EQ(Script.Shown().size(), 1);
        EXPECT_EQ(Script.Shown()[0].Icon, MB_ICONERROR);
        EXPECT_EQ(FileBytes(File("invoices.dtt")), Stored);
        EXPECT_TRUE(MainReport->Modified());
        EXPECT_EQ(QDir(Folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
        MainReport->SetModified(false);
        delete Form;
        Form = nullptr;
    }
}

TEST(ReportSaveReadOnly, AFailedWriteKeepsTheFile)
{
    KM_REQUIRE_PROGRAM("setpriv");
    QStringList Args;
    if (geteuid() == 0)
        Args << S("--reuid=65534") << S("--regid=65534") << S("--clear-groups");
    const auto [Name, Value] = kmtest::ChildEnv("ReportSave", "ReadOnlyFolderChild");
    QProcessEnvironment E = QProcessEnvironment::systemEnvironment();
    E.insert(Name, Value);
    E.insert(S("TMPDIR"), S("/tmp"));
    E.insert(S("HOME"), S("/tmp"));
    E.insert(S("XDG_CONFIG_HOME"), S("/tmp"));
    E.insert(S("XDG_RUNTIME_DIR"), S("/tmp"));
    E.insert(S("ASAN_OPTIONS"), S("detect_leaks=0"));
    QProcess P;
    P.setProcessEnvironment(E);
    P.setProcessChannelMode(QProcess::MergedChannels);
    Args << QCoreApplication::applicationFilePath() << S("--gtest_filter=") + Value;
    P.start(S("setpriv"), Args);
    ASSERT_TRUE(P.waitForFinished(120000));
    const QString Out = QString::fromLocal8Bit(P.readAll());
    EXPECT_EQ(P.exitCode(), 0) << Out.toStdString();
    EXPECT_TRUE(Out.contains(S("[  PASSED  ] 1 test"))) << Out.toStdString();
}

// A report moved to PostgreSQL whose query fails on line 3: saving offers the query test, shows
// the data set tab at line 3 and writes nothing; Shift and Ctrl held skip the test.
TEST_F(ReportSave, ChangedConnectionOffersTheQueryTest)
{
    KM_TARGET(T, kmdbtest::Backend::PostgreSQL);
    TPromptScript Script;
    Open();
    Select("customer-list.dtt");
    const QByteArray Stored = FileBytes(File("customer-list.dtt"));
    const kmtest::ServerInfo& Info = T.info();
    TConnectionAttrs* A = MainReport->DataOptions()->ConnectionAttrs();
    A->Initialize(dbtFireDAC, ddPGSQL, dntUnknown);
    apptest::SetServerParams(*A, Info);
    MainReport->DataOptions()->SetDatasetText(S("select 1 as a\nfrom pg_class\nwhere no_such_column = 1"));
    MainReport->SetModified(true);

    Script.Answer(IDYES);  // test the query
    Script.Answer(IDOK);   // the error
    EXPECT_FALSE(Form->SaveReport(QString(), true));
    ASSERT_EQ(Script.Shown().size(), 2);
    EXPECT_TRUE(Asked(Script, 20421));
    EXPECT_EQ(Script.Shown()[1].Icon, MB_ICONERROR);
    EXPECT_EQ(Form->DesignTabs->currentIndex(), 1);
    int Line = -1, Index = -1;
    Form->DSMemo->getCursorPosition(&Line, &Index);
    EXPECT_EQ(Line, 2) << Script.Shown()[1].Message.toStdString();
    EXPECT_EQ(FileBytes(File("customer-list.dtt")), Stored);

    // No to the offer: nothing is written either.
    Script.Answer(IDNO);
    EXPECT_FALSE(Form->SaveReport(QString(), true));
    EXPECT_EQ(FileBytes(File("customer-list.dtt")), Stored);

    // Shift and Ctrl: written at once, without a question.
    const qsizetype Asked = Script.Shown().size();
    Form->QueryKeyboardModifiers = [] { return Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::ControlModifier); };
    EXPECT_TRUE(Form->SaveReport(QString(), true));
    EXPECT_EQ(Script.Shown().size(), Asked);
    TKMReport Back;
    Back.LoadFromFile(File("customer-list.dtt"));
    EXPECT_EQ(Back.DataOptions()->ConnectionAttrs()->DBDriver(), ddPGSQL);
    EXPECT_EQ(Back.DataOptions()->DatasetText(), MainReport->DataOptions()->DatasetText());
}

// The database's table of reports: the save question's Yes writes the row, which sqlite3 reads.
TEST_F(ReportSave, YesWritesTheRowOfATableRepository)
{
    KM_REQUIRE_PROGRAM("sqlite3");
    TPromptScript Script;
    const QString Db = OpenTableRepository();
    ASSERT_GE(Form->ReportDescrs.size(), 2);
    Form->Grid->SetRow(1);
    Form->GridRowSelected(1);
    const QString Key = Form->ReportDescrs[0].KeyFieldValues;
    MainReport->ReportOptions()->SetDescription(S("stored in the row"));
    Script.Answer(IDYES);
    Form->Grid->SetRow(2);
    Form->GridRowSelected(2);
    ASSERT_EQ(Script.Shown().size(), 1);
    EXPECT_TRUE(Asked(Script, 120));
    EXPECT_NE(Form->ReportDescrs[1].KeyFieldValues, Key);
    const QString Stored =
        kmtest::SqliteCli(Db, S("select cast(ReportContent as text) from reports where ID = %1").arg(Key));
    EXPECT_TRUE(Stored.contains(S("Description = 'stored in the row'"))) << Stored.left(400).toStdString();
    // The row the grid moved to is untouched, and now loaded.
    const QString Other = kmtest::SqliteCli(
        Db, S("select count(*) from reports where cast(ReportContent as text) like '%stored in the row%'"));
    EXPECT_EQ(Other, S("1"));
    EXPECT_FALSE(MainReport->Modified());
}

// Rename: the new name keeps the extension in lower case; an existing target is replaced only
// after Yes; a failure names both files.
TEST_F(ReportSave, RenameAsksBeforeReplacingAndReportsFailures)
{
    TPromptScript Script;
    Open();
    Select("invoices.dtt");
    const QByteArray Invoices = FileBytes(File("invoices.dtt"));
    // The name entry dialog is answered by its OK with the text typed.
    auto Type = [](const QString& Text) {
        apptest::WhenShown<TEnterFrm>([Text](TEnterFrm* D) {
            D->Edit2->setText(Text);
            EXPECT_TRUE(kmtest::Press(D, "OKBtn"));
        });
    };
    Script.Answer(IDNO);
    Type(S("customer-list"));
    KM_PRESS(Form, "NRename");
    ASSERT_EQ(Script.Shown().size(), 1);
    EXPECT_TRUE(Script.Shown()[0].Message.contains(S("customer-list.dtt")));
    EXPECT_EQ(FileBytes(File("invoices.dtt")), Invoices);

    Script.Answer(IDYES);
    Type(S("customer-list"));
    KM_PRESS(Form, "NRename");
    EXPECT_FALSE(QFileInfo::exists(File("invoices.dtt")));
    EXPECT_EQ(FileBytes(File("customer-list.dtt")), Invoices);
    EXPECT_EQ(QFileInfo(MainReport->TemplateFileName()).fileName(), S("customer-list.dtt"));

    Type(S("Renamed"));
    KM_PRESS(Form, "NRename");
    EXPECT_EQ(FileBytes(File("Renamed.dtt")), Invoices);
    EXPECT_EQ(QDir(Folder).entryList(QDir::Files), QStringList{S("Renamed.dtt")});
}

// A prepared report shows its information instead of the design tabs, in the window's language;
// a locked program shows the editing-disabled message on the data set and report-text tabs.
TEST_F(ReportSave, PreparedReportInformationAndLockedEditing)
{
    {
        TKMReport R;
        R.LoadFromFile(File("customer-list.dtt"));
        R.ReportOptions()->SetDescription(S("Prepared\r\ncustomers"));
        QString Error;
        ASSERT_TRUE(R.DataOptions()->OpenDataset(Error)) << Error.toStdString();
        R.LoadPreview(96 / 25.4f, 96 / 25.4f, QString(), nullptr);
        ASSERT_TRUE(R.FormatPages(100, nullptr, nullptr, nullptr, nullptr));
        R.SaveStaticReport(File("prepared.stt"));
        R.UnloadPreview();
    }
    TPromptScript Script;
    Open();
    for (const bool German : {false, true}) {
        SCOPED_TRACE(German ? "German" : "English");
        if (German) {
            KM_PRESS(Form, "NGerman");
        }
        Select("customer-list.dtt");
        Select("prepared.stt");
        EXPECT_TRUE(Script.Shown().isEmpty()) << Script.Shown().value(0).Message.toStdString();
        EXPECT_TRUE(MainReport->Static());
        EXPECT_FALSE(Form->DesignPages->isVisible());
        EXPECT_TRUE(Form->Label3->isVisible());
        EXPECT_EQ(Form->Label3->text(), GetLangStr(554));
        ASSERT_TRUE(Form->StaticInfoPanel && Form->StaticInfoPanel->isVisible());
        EXPECT_EQ(Form->Label16->text(), S("Prepared customers"));
        EXPECT_EQ(Form->Label18->text(), S("Kestrimund examples"));
        EXPECT_EQ(Form->Label15->text(), GetLangStr(40001) + u':');
        EXPECT_FALSE(Form->Label23->isVisible());
        EXPECT_NE(Form->Label22->palette().color(QPalette::WindowText), QColor(Qt::red));
        const QString Dir = qEnvironmentVariable("KM_SHOT_DIR");
        if (!Dir.isEmpty())
            Form->grab().save(Dir + (German ? S("/prepared-de.png") : S("/prepared-en.png")));
    }
    // A language chosen while the prepared report is shown keeps the note about it.
    KM_PRESS(Form, "NEnglish");
    EXPECT_EQ(Form->Label3->text().toStdString(), GetLangStr(554).toStdString());
    KM_PRESS(Form, "NEnglish");

    // Editing locked: the report-text tab only shows the message.
    Select("invoices.dtt");
    Settings.CanEdit = false;
    Form->UpdateReportData(Form->Grid->Row(), 2, true);
    ASSERT_EQ(Script.Shown().size(), 1);
    EXPECT_TRUE(Script.Shown()[0].Message.contains(GetLangStr(37)));
    EXPECT_EQ(Script.Shown()[0].Icon, MB_ICONWARNING);
    Script.Answer(IDOK);
    Form->SaveRepBtnClick();
    EXPECT_EQ(Script.Shown().size(), 2);
    EXPECT_TRUE(Script.Shown()[1].Message.contains(GetLangStr(37)));
    Settings.CanEdit = true;
}

// Duplicate in a table repository: a row with a key that exists is refused with the reason and
// the values are asked again; the new row holds the report, as sqlite3 reads it.
TEST_F(ReportSave, DuplicateAddsARowAndAsksAgainOnAKeyThatExists)
{
    KM_REQUIRE_PROGRAM("sqlite3");
    TPromptScript Script;
    const QString Db = OpenTableRepository();
    const qsizetype Rows = Form->ReportDescrs.size();
    ASSERT_GE(Rows, 1);
    Form->Grid->SetRow(1);
    Form->GridRowSelected(1);
    MainReport->ReportOptions()->SetDescription(S("the copy"));
    QList<QStringList> Answers{{S("ID=1"), S("Name=taken")}, {S("ID=900"), S("Name=Copy of the first")}};
    int Asked = 0;
    Form->AskRepositoryFieldValues = [&](TkmReportRepository*, QStringList& Values) {
        if (Asked >= Answers.size())
            return false;
        Values = Answers[Asked++];
        return true;
    };
    Script.Answer(IDOK);
    Form->NDuplicateClick();
    EXPECT_EQ(Asked, 2);
    ASSERT_EQ(Script.Shown().size(), 1);
    EXPECT_EQ(Script.Shown()[0].Icon, MB_ICONERROR);
    EXPECT_EQ(Form->ReportDescrs.size(), Rows + 1);
    const QString Stored = kmtest::SqliteCli(Db, S("select Name, cast(ReportContent as text) from reports where ID = 900"));
    EXPECT_TRUE(Stored.startsWith(S("Copy of the first|")));
    EXPECT_TRUE(Stored.contains(S("Description = 'the copy'"))) << Stored.left(300).toStdString();
}

// The window's own Duplicate asks in the field values dialog: the values typed there make the
// new row, as sqlite3 reads it.
TEST_F(ReportSave, DuplicateAsksInTheFieldValuesDialog)
{
    KM_REQUIRE_PROGRAM("sqlite3");
    const QString Db = OpenTableRepository();
    ASSERT_GE(Form->ReportDescrs.size(), 1);
    Form->Grid->SetRow(1);
    Form->GridRowSelected(1);
    bool Shown = false;
    apptest::WhenShown<TfrmFields>([&](TfrmFields* D) {
        Shown = true;
        EXPECT_EQ(D->windowTitle(), GetLangStr(30002));
        EXPECT_FALSE(D->edtFile->isVisible());
        ASSERT_EQ(D->Grid->Cells(0, 1), S("ID"));
        ASSERT_EQ(D->Grid->Cells(0, 2), S("Name"));
        D->Grid->SetCells(1, 1, S("902"));
        D->Grid->SetCells(1, 2, S("Duplicated in the dialog"));
        QTest::mouseClick(D->OKBtn, Qt::LeftButton);
    });
    KM_PRESS(Form, "NDuplicate");
    EXPECT_TRUE(Shown);
    EXPECT_EQ(kmtest::SqliteCli(Db, S("select Name from reports where ID = 902")), S("Duplicated in the dialog"));
}
