// The main window keeps the user's work and shows the right values: a new report asks about the
// changed one before the wizard runs; a typed description changes the description cell of a
// table repository keyed by two fields (and its stored report), never a key cell; a missing
// database file renamed in the repository folder dialog keeps every repository on it. Each
// scenario runs offscreen through the commands a user reaches, and under Xvfb with a window
// manager through real keys and clicks.
#include <gtest/gtest.h>

#include "../dialogs/DialogTestSupport.h"
#include "AddWizard.h"
#include "AppTestSupport.h"
#include "KMButton.h"
#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "KMReport_Options.h"
#include "KMReport_Routines.h"
#include "Prompt.h"
#include "Rep.h"
#include "RepParams.h"
#include "TCustomListBox.h"
#include "TStatusBar.h"
#include "KMReport_Params.h"
#include "ReposDir.h"
#include "Unit1.h"
#include "kmDBConnection.h"
#include "kmHelp.h"
#include "kmHint.h"
#include "kmLang.h"
#include "kmReportRepository.h"
#include "kmSQLSynEdit.h"
#include "kmSynHighlighterSQL.h"
#include "KMCtrl_Combos.h"
#include "KMCtrl_Edit.h"
#include "KMDBGrid_RecordView.h"
#include "kmCombobox.h"
#include "kmSettingsStore.h"
#include "kmStringGrid.h"
#include "kmRtlFormat.h"
#include "kmTestSupport.h"
#include "kmUserPath.h"
#include "kmXdo.h"
#include "repview.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QCheckBox>
#include <QMap>
#include <QScopeGuard>
#include <QTextBrowser>
#include <QUrl>
#include <Qsci/qscilexer.h>

namespace {

QString S(const char* T) { return QString::fromUtf8(T); }

// A template whose description tells it apart, written by the engine.
void WriteTemplate(const QString& File, const QString& Description)
{
    TKMReport R(nullptr);
    R.ReportOptions()->SetDescription(Description);
    R.SaveToFile(File);
}

QString Sqlite(const QString& File, const QString& SQL)
{
    const kmtest::ProcessResult R = kmtest::RunProcess(QStringLiteral("sqlite3"), {File, SQL});
    EXPECT_EQ(R.exitCode, 0) << R.err.toStdString();
    return QString::fromUtf8(R.out).trimmed();
}

// Acts on the designer window once it shows in its modal run (it is a main window, no dialog).
// Walks the report wizard over the example database from its first step to its description
// step: a query and every field of it. False (the wizard closed) when it stops on the way.
bool WalkReportWizardToTheDescription(TAddWizardFrm* W, const QString& Alias)
{
    TConnectionAttrs A;
    A.Initialize(dbtFireDAC, ddSQLite, dntUnknown);
    A.SetParamValue(cprName, kmtest::UniqueName(Alias));
    A.SetParamValue(cprDatabase, apptest::ExampleDb());
    W->SelectDB(&A);
    W->Memo->SetText(S("select order_no, customer_name from order_line_details"));
    W->NextBtn->setFocus();
    if (!kmtest::Press(W, "NextBtn") || W->Steps->currentIndex() != TAddWizardFrm::pgFields) {
        ADD_FAILURE() << "the wizard stays on step " << W->Steps->currentIndex();
        W->reject();
        return false;
    }
    if (!kmtest::Press(W, "AllBtn")) {
        W->reject();
        return false;
    }
    for (int I = 0; I < 4; ++I)
        if (!kmtest::Press(W, "NextBtn")) {
            W->reject();
            return false;
        }
    return true;
}

void WhenDesignerShows(std::function<void(TRepFrm*)> Act)
{
    auto* Timer = new QTimer(qApp);
    Timer->setInterval(10);
    QObject::connect(Timer, &QTimer::timeout, [Timer, Act, Ticks = 0]() mutable {
        if (++Ticks > 3000) {
            ADD_FAILURE() << "the designer never showed";
            Timer->stop();
            Timer->deleteLater();
            return;
        }
        if (!RepFrm || !RepFrm->isVisible())
            return;
        Timer->stop();
        Timer->deleteLater();
        Act(RepFrm);
    });
    Timer->start();
}

class KeepingWork : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::EnterBuildProgramInEnglish();
        Settings.CanEdit = true;
        Settings.ShowExtension = true;
    }
    void TearDown() override
    {
        Close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetProgramFolder(QString());
    }
    // Input through the X server from here on (the child runs under Xvfb).
    void UseRealInput()
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        Wm = std::make_unique<xdo::TWindowManager>();
        ASSERT_TRUE(Wm->started());
        Real = true;
    }
    void Open(bool WaitForStart = true)
    {
        // Each scenario starts with no report remembered from the one before (the program
        // selects the report of the last exit again).
        {
            TkmSettingsStore Store;
            Store.WriteString(QStringLiteral("Settings"), QStringLiteral("LastReport"), QString());
            Store.Flush();
        }
        Form = new TForm1();
        Form1 = Form;
        Form->setGeometry(40, 40, 1100, 760);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
        if (WaitForStart) {
            ASSERT_TRUE(QTest::qWaitFor([this] { return Form->windowTitle() != ProductName(); }, 20000));
        }
        Settings.CanEdit = true;
        Settings.ShowExtension = true;
        if (Real) {
            Form->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(Form));
        }
    }
    void Close()
    {
        if (!Form)
            return;
        for (TSQLEdit* E : {Form->DescrMemo, Form->DSMemo, Form->ReportMemo})
            E->setModified(false);
        if (MainReport)
            MainReport->SetModified(false);
        Form->close();
        delete Form;
        Form = nullptr;
    }
    // A click into the control, then the text typed at its end.
    void TypeAtEnd(TSQLEdit* Memo, const QString& Text)
    {
        if (Real) {
            xdo::Click(xdo::ScreenRect(Memo).center());
            xdo::Key(S("ctrl+End"));
            xdo::Type(Text);
        } else {
            QTest::mouseClick(Memo->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
            Memo->setFocus();
            QTest::keyClick(Memo, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClicks(Memo, Text);
        }
        QCoreApplication::processEvents();
    }
    // A line edit emptied and typed into.
    void Retype(QLineEdit* Edit, const QString& Text)
    {
        if (Real) {
            xdo::Click(xdo::ScreenRect(Edit).center());
            xdo::Key(S("ctrl+a"));
            xdo::Key(S("BackSpace"));
            xdo::Type(Text);
        } else {
            apptest::Type(Edit, Text);
        }
    }
    // A button of a dialog clicked.
    void ClickButton(QWidget* Button)
    {
        if (Real)
            xdo::Click(xdo::ScreenRect(Button).center());
        else
            QTest::mouseClick(Button, Qt::LeftButton, {}, Button->rect().center());
    }
    // A key of the main window (XdoKeys: the same in xdotool's names).
    void WindowKey(const QKeySequence& Keys, const char* XdoKeys)
    {
        if (Real)
            xdo::Key(QString::fromLatin1(XdoKeys));
        else
            EXPECT_TRUE(kmtest::PressKey(Form, Keys));
    }
    // A command of the main window's tool bars.
    void Command(const char* Name)
    {
        if (Real) {
            auto* W = Form->findChild<QWidget*>(QString::fromLatin1(Name));
            ASSERT_TRUE(W && W->isVisible() && W->isEnabled()) << Name;
            xdo::Click(xdo::ScreenRect(W).center());
        } else {
            EXPECT_TRUE(kmtest::Press(Form, Name));
        }
    }

    // --- Scenarios --------------------------------------------------------------------------

    void NewReportAsksFirst(qint32 Answer);
    void DescriptionOfATwoKeyRow();
    void RenamedDatabaseFileKeepsItsRepositories();

    apptest::TConfigDir Config;
    kmtest::ScratchDir Scratch;
    TForm1* Form = nullptr;
    bool Real = false;
    std::unique_ptr<xdo::TWindowManager> Wm;
};

// Edits the description of the shown template, presses Ctrl+N and, when the save question
// lets it, finishes the report wizard on the example database. Answer: the save question's.
void KeepingWork::NewReportAsksFirst(qint32 Answer)
{
    const QString Dir = Scratch.path() + S("/reports");
    QDir().mkpath(Dir);
    const QString First = Dir + S("/first.dtt");
    const QString New = Dir + S("/new.dtt");
    WriteTemplate(First, S("First report"));
    const QByteArray Stored = apptest::FileBytes(First);
    Open();
    Form->SetDirectory(Dir);
    QCoreApplication::processEvents();
    ASSERT_EQ(Form->Grid->Row(), 1);
    Form->DesignTabs->setCurrentIndex(0);
    QCoreApplication::processEvents();
    TypeAtEnd(Form->DescrMemo, S(" edited"));
    ASSERT_EQ(MainReport->ReportOptions()->Description(), S("First report edited"));
    ASSERT_TRUE(MainReport->Modified());

    TPromptScript Prompts;
    Prompts.Answer(Answer);
    qsizetype AskedBeforeWizard = -1;
    bool WizardFinished = false;
    QString InDesigner;
    bool DesignerClosed = false;
    if (Answer != IDCANCEL) {
        apptest::WhenShown<TAddWizardFrm>([&](TAddWizardFrm* W) {
            AskedBeforeWizard = Prompts.Shown().size();
            if (!WalkReportWizardToTheDescription(W, S("keeping work examples")))
                return;
            apptest::WhenShown<QFileDialog>([&New](QFileDialog* D) {
                D->selectFile(New);
                static_cast<QDialog*>(D)->accept();
            });
            EXPECT_TRUE(kmtest::Press(W, "NextBtn"));
            WizardFinished = W->result() == QDialog::Accepted;
        });
        WhenDesignerShows([&](TRepFrm* F) {
            InDesigner = MainReport ? MainReport->TemplateFileName() : QString();
            F->close();
            DesignerClosed = true;
        });
    }
    WindowKey(QKeySequence(Qt::CTRL | Qt::Key_N), "ctrl+n");
    if (Answer != IDCANCEL) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return DesignerClosed; }, 60000));
    }
    // What the closing queued has run.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    // The save question comes first, and only once.
    ASSERT_EQ(Prompts.Shown().size(), 1);
    EXPECT_TRUE(Prompts.Shown()[0].Message.startsWith(GetLangStr(120))) << Prompts.Shown()[0].Message.toStdString();
    EXPECT_EQ(Prompts.Shown()[0].Buttons, MB_YESNOCANCEL);
    EXPECT_EQ(apptest::FileBytes(First), Stored) << "the template on disk stays as it was";
    if (Answer == IDCANCEL) {
        EXPECT_FALSE(QFileInfo::exists(New));
        EXPECT_TRUE(MainReport->Modified()) << "the edit is still there to be saved";
        EXPECT_EQ(Form->DescrMemo->Text(), S("First report edited"));
        EXPECT_EQ(MainReport->ReportOptions()->Description(), S("First report edited"));
        EXPECT_EQ(Form->Grid->Row(), 1);
        EXPECT_EQ(Form->Grid->Cells(2, 1), S("First report edited"));
        return;
    }
    EXPECT_EQ(AskedBeforeWizard, 1) << "the save question shows before the wizard";
    EXPECT_TRUE(WizardFinished);
    ASSERT_TRUE(QFileInfo(New).isFile());
    EXPECT_EQ(QFileInfo(InDesigner), QFileInfo(New)) << InDesigner.toStdString();
    EXPECT_FALSE(MainReport->Modified());
    TkmReportDescr D;
    ASSERT_TRUE(Form->RowDescr(Form->Grid->Row(), D));
    EXPECT_EQ(QFileInfo(D.FileName), QFileInfo(New));
    // The first report's row shows the description of its file: saved, or the edit dropped.
    const QString FirstDescription = Answer == IDYES ? S("First report edited") : S("First report");
    int FirstRow = -1;
    for (int Row = 1; Row < Form->Grid->RowCount(); ++Row)
        if (Form->Grid->Cells(1, Row).startsWith(S("first")))
            FirstRow = Row;
    ASSERT_GT(FirstRow, 0);
    EXPECT_EQ(Form->Grid->Cells(Form->Grid->ColCount() - 1, FirstRow), FirstDescription);
    EXPECT_EQ(Form->ReportDescrs[FirstRow - 1].Description, FirstDescription);
}

// A SQLite table repository keyed by k1 and k2: a description typed for the first row changes its
// description cell and, once saved, the stored report; the key cells and the stored keys stay.
void KeepingWork::DescriptionOfATwoKeyRow()
{
    const QString Db = Scratch.path() + S("/keys.sqlite");
    const QString T1 = Scratch.path() + S("/alpha.dtt");
    const QString T2 = Scratch.path() + S("/beta.dtt");
    WriteTemplate(T1, S("Alpha"));
    WriteTemplate(T2, S("Beta"));
    Sqlite(Db, QStringLiteral("create table reps (k1 integer not null, k2 varchar(20) not null, report blob, "
                              "primary key (k1, k2)); insert into reps values (1, 'north', readfile('%1')); "
                              "insert into reps values (2, 'south', readfile('%2'));")
                   .arg(T1, T2));
    ASSERT_EQ(Sqlite(Db, S("select count(*) from reps")), S("2"));
    Open();
    TDBConnectionInfo* E =
        Form->DBConnectionInfoList->Add(S("keys db"), QString(), QString(), QString(), ddSQLite, dntFile, dbtFireDAC);
    E->ConnectionAttrs()->SetParamValue(cprDatabase, Db);
    E->SetName(S("keys db"));
    TkmReportRepository* R = Form->ReportRepositoryList->Add(S("keyed reports"), S("keys db"), rdstQuery,
                                                             S("select * from reps order by k1, k2"), S("report"));
    R->SetKeyFieldNames(S("k1;k2"));
    TPromptScript Prompts;
    Form->SetRepository(S("keyed reports"));
    QCoreApplication::processEvents();
    ASSERT_EQ(Form->Grid->ColCount(), 4);
    ASSERT_EQ(Form->Grid->RowCount(), 3);
    ASSERT_EQ(Form->Grid->Cells(1, 1), S("1"));
    ASSERT_EQ(Form->Grid->Row(), 1);
    Form->DesignTabs->setCurrentIndex(0);
    QCoreApplication::processEvents();
    ASSERT_EQ(Form->DescrMemo->Text(), S("Alpha"));

    TypeAtEnd(Form->DescrMemo, S(" totals"));
    EXPECT_EQ(Form->Grid->Cells(1, 1), S("1"));
    EXPECT_EQ(Form->Grid->Cells(2, 1), S("north")) << "the second key's cell keeps its key";
    EXPECT_EQ(Form->Grid->Cells(3, 1), S("Alpha totals"));
    EXPECT_EQ(Form->Grid->Cells(2, 2), S("south"));
    EXPECT_EQ(Form->Grid->Cells(3, 2), S("Beta"));

    Command("SaveRepBtn");
    QCoreApplication::processEvents();
    for (const TPromptScript::TShown& Seen : Prompts.Shown())
        ADD_FAILURE() << Seen.Message.toStdString();
    EXPECT_FALSE(MainReport->Modified());
    EXPECT_EQ(Sqlite(Db, S("select k1 || '|' || k2 from reps order by k1")), S("1|north\n2|south"));
    const QString Saved = Scratch.path() + S("/saved.dtt");
    QFile F(Saved);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write(QByteArray::fromHex(Sqlite(Db, S("select hex(report) from reps where k1 = 1")).toLatin1()));
    F.close();
    TKMReport Back(nullptr);
    Back.LoadFromFile(Saved);
    EXPECT_EQ(Back.ReportOptions()->Description(), S("Alpha totals"));
    EXPECT_EQ(Form->Grid->Cells(2, 1), S("north"));
}

// Two table repositories on one registered SQLite file that was moved: the folder dialog, at the
// start, points the database at the new file under a new name. Both repositories follow it, into
// the workspace written at exit and through the next start.
void KeepingWork::RenamedDatabaseFileKeepsItsRepositories()
{
    const QString Old = Scratch.path() + S("/old.sqlite");
    const QString Moved = Scratch.path() + S("/moved.sqlite");
    Sqlite(Old, S("create table reps (id integer primary key, report blob);"));
    {
        TDBConnectionInfoList Databases;
        TkmReportRepositoryList Repositories;
        Repositories.SetConnectionInfoList(&Databases);
        Databases.Add(S("Shared file"), QString(), QString(), QString(), ddSQLite, dntFile, dbtFireDAC)
            ->ConnectionAttrs()
            ->SetParamValue(cprDatabase, Old);
        for (const char* Name : {"Monthly", "Yearly"})
            Repositories.Add(QString::fromLatin1(Name), S("Shared file"), rdstQuery, S("select * from reps"), S("report"))
                ->SetKeyFieldNames(S("id"));
        QDir().mkpath(QFileInfo(Config.WorkspaceFile()).path());
        ASSERT_TRUE(WriteWorkspace(Config.WorkspaceFile(), Config.path(), Databases, Repositories));
    }
    ASSERT_TRUE(QFile::rename(Old, Moved));

    // The start shows the last repository, whose file is gone: the user renames and re-points.
    int Asked = 0;
    apptest::WhenShown<TReposDirFrm>([&](TReposDirFrm* D) {
        ++Asked;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(D));
        EXPECT_EQ(D->PathEdit->text(), Old);
        EXPECT_EQ(D->AliasEdit->text(), S("Shared file"));
        if (Real) {
            D->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(D));
        }
        Retype(D->AliasEdit, S("Moved file"));
        Retype(D->PathEdit, Moved);
        ClickButton(D->OkBtn);
    });
    Open(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Asked > 0 && Form->windowTitle() != ProductName(); }, 30000));
    EXPECT_EQ(Asked, 1);
    auto Check = [&](const char* When) {
        SCOPED_TRACE(When);
        QStringList Repos;
        for (int I = 0; I < Form->ReportRepositoryList->Count(); ++I)
            Repos << Form->ReportRepositoryList->Items(I)->Name() + u'@' +
                         Form->ReportRepositoryList->Items(I)->DBConnectionInfoName();
        Repos.sort();
        EXPECT_EQ(Repos, (QStringList{S("Monthly@Moved file"), S("Yearly@Moved file")}));
        EXPECT_EQ(Form->DBConnectionInfoList->IndexOfName(S("Shared file")), -1);
        const int Db = Form->DBConnectionInfoList->IndexOfName(S("Moved file"));
        ASSERT_GE(Db, 0);
        EXPECT_EQ(Form->DBConnectionInfoList->GetItem(Db)->DBName(), Moved);
    };
    Check("after the answer");
    Close();

    TDBConnectionInfoList Read;
    TkmReportRepositoryList ReadRepositories;
    QString Folder, Error;
    ASSERT_EQ(ReadWorkspace(Config.WorkspaceFile(), false, 254, Read, ReadRepositories, Folder, Error),
              TWorkspaceReadResult::Read)
        << Error.toStdString();
    QStringList Listed;
    for (int I = 0; I < ReadRepositories.Count(); ++I)
        Listed << ReadRepositories.Items(I)->Name() + u'@' + ReadRepositories.Items(I)->DBConnectionInfoName();
    Listed.sort();
    EXPECT_EQ(Listed, (QStringList{S("Monthly@Moved file"), S("Yearly@Moved file")}));

    // The next start asks nothing and keeps both.
    Open();
    Check("after a restart");
    EXPECT_EQ(Asked, 1);
}

} // namespace

// --- Offscreen, through the commands a user reaches ----------------------------------------------

TEST_F(KeepingWork, NewReportAsksAboutTheChangedReportFirst)
{
    for (const qint32 Answer : {IDCANCEL, IDNO}) {
        SCOPED_TRACE(Answer);
        NewReportAsksFirst(Answer);
        Close();
    }
}

TEST_F(KeepingWork, TypedDescriptionOfATwoKeyRowLeavesTheKeys)
{
    KM_REQUIRE_PROGRAM("sqlite3");
    DescriptionOfATwoKeyRow();
}

TEST_F(KeepingWork, RenamedDatabaseFileKeepsEveryRepositoryOnIt)
{
    KM_REQUIRE_PROGRAM("sqlite3");
    RenamedDatabaseFileKeepsItsRepositories();
}

// The database combo's hint, as the pointer rests on it: the registered database's connection,
// one "name: value" line each, never its password; a name that is not registered keeps the plain
// hint.
TEST_F(KeepingWork, DatabaseComboHintListsTheConnectionWithoutItsPassword)
{
    Open();
    const QString Name = kmtest::UniqueName(S("hinted db"));
    TDBConnectionInfo* E =
        Form->DBConnectionInfoList->Add(Name, S("report_user"), S("Sesame-4711"), QString(), ddPGSQL, dntUnknown, dbtFireDAC);
    E->ConnectionAttrs()->SetParamValue(cprServer, S("db.example.test"));
    E->ConnectionAttrs()->SetParamValue(cprDatabase, S("sales_archive"));
    E->ConnectionAttrs()->SetParamValue(cprUserName, S("report_user"));
    E->SetPassword(S("Sesame-4711"));
    E->SetName(Name);
    Form->UpdateMRUDBList();
    const QString Expected = E->ConnectionAttrs()->GetAsList(S(": "), true, false, false, false, false, true, false).trimmed();
    ASSERT_FALSE(Expected.isEmpty());

    struct TCase {
        QString Text;
        bool Hint;
    } Cases[] = {{Name, true}, {S("no such database"), false}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Text.toStdString());
        Form->DesignTabs->setCurrentIndex(1);
        QCoreApplication::processEvents();
        {
            // Only the text counts: nothing is connected for the hint.
            const QSignalBlocker Block(Form->DSCombo);
            const int Item = Form->DSCombo->findText(C.Text);
            Form->DSCombo->setCurrentIndex(Item);
            if (Item < 0)
                Form->DSCombo->setEditText(C.Text);
        }
        const QPoint At = Form->DSCombo->rect().center();
        QHelpEvent Hover(QEvent::ToolTip, At, Form->DSCombo->mapToGlobal(At));
        QApplication::sendEvent(Form->DSCombo, &Hover);
        QCoreApplication::processEvents();
        auto* W = qobject_cast<TkmHintWindow*>(Form->DSComboHintWindow());
        if (!C.Hint) {
            EXPECT_EQ(W, nullptr);
            continue;
        }
        ASSERT_NE(W, nullptr);
        const QString Shown = W->Caption();
        EXPECT_EQ(Shown, Expected);
        EXPECT_TRUE(Shown.contains(S("db.example.test"))) << Shown.toStdString();
        EXPECT_TRUE(Shown.contains(S("sales_archive"))) << Shown.toStdString();
        EXPECT_TRUE(Shown.contains(S(": report_user"))) << Shown.toStdString();
        EXPECT_FALSE(Shown.contains(S("Sesame"))) << Shown.toStdString();
        for (const QString& Line : Shown.split(QRegularExpression(S("\\r\\n|\\n"))))
            EXPECT_TRUE(Line.contains(S(": "))) << Line.toStdString();
        // Leaving the combo takes the hint away.
        QEvent Leave(QEvent::Leave);
        QApplication::sendEvent(Form->DSCombo, &Leave);
        EXPECT_EQ(Form->DSComboHintWindow(), nullptr);
    }
}

// Choosing a folder of files as the report's database in the database combo: the SQL editor
// shows XML and, when it holds nothing, the default XML description; an SQL database brings the
// SQL highlighting back and keeps the text.
TEST_F(KeepingWork, FolderDatabaseGetsTheXmlDescriptionAndHighlighting)
{
    const QString Dir = Scratch.path() + S("/reports");
    QDir().mkpath(Dir);
    WriteTemplate(Dir + S("/one.dtt"), S("One"));
    Open();
    Form->SetDirectory(Dir);
    QCoreApplication::processEvents();
    const QString Files = kmtest::UniqueName(S("folder of files"));
    const QString Sql = kmtest::UniqueName(S("example sqlite"));
    Form->DBConnectionInfoList->Add(Files, QString(), QString(), QString(), ddUnknown, dntFolder, dbtFileSystem)
        ->ConnectionAttrs()
        ->SetParamValue(cprDatabase, Scratch.path());
    Form->DBConnectionInfoList->Add(Sql, QString(), QString(), QString(), ddSQLite, dntFile, dbtFireDAC)
        ->ConnectionAttrs()
        ->SetParamValue(cprDatabase, apptest::ExampleDb());
    Form->UpdateMRUDBList();
    Form->DesignTabs->setCurrentIndex(1);
    QCoreApplication::processEvents();
    TPromptScript Prompts;
    // The user opens the combo's list and clicks the entry.
    auto Choose = [this](const QString& Name) {
        const int Item = Form->DSCombo->findText(Name);
        if (Item < 0)
            return false;
        Form->DSCombo->showPopup();
        QAbstractItemView* View = Form->DSCombo->view();
        const QModelIndex Index = View->model()->index(Item, 0);
        View->scrollTo(Index);
        QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, View->visualRect(Index).center());
        QCoreApplication::processEvents();
        return Form->DSCombo->currentText() == Name;
    };
    Form->DSMemo->SetText(QString());
    ASSERT_TRUE(Choose(Files));
    EXPECT_EQ(Form->DSMemo->Highlighter(), Form->SynXML);
    EXPECT_EQ(Form->DSMemo->Text(), DefaultDatasetText(rdstFileSystem));
    EXPECT_TRUE(Form->RBtnXml->isChecked());
    EXPECT_EQ(MainReport->DataOptions()->DatasetText(), DefaultDatasetText(rdstFileSystem));

    ASSERT_TRUE(Choose(Sql));
    EXPECT_EQ(Form->DSMemo->Highlighter(), static_cast<QsciLexer*>(Form->SynSQL));
    EXPECT_TRUE(Form->RBtnQuery->isChecked());
    // A text the user wrote stays when the folder is chosen again.
    Form->DSMemo->SetText(S("<Dataset><Source>FILES_AND_FOLDERS</Source></Dataset>"));
    ASSERT_TRUE(Choose(Files));
    EXPECT_EQ(Form->DSMemo->Highlighter(), Form->SynXML);
    EXPECT_EQ(Form->DSMemo->Text(), S("<Dataset><Source>FILES_AND_FOLDERS</Source></Dataset>"));
    for (const TPromptScript::TShown& Seen : Prompts.Shown())
        ADD_FAILURE() << Seen.Message.toStdString();
}

// The data set editor's colours follow the source of the report shown, whichever way it comes:
// a folder report's XML in XML colours, an SQL report's query in SQL colours, also after a folder
// database was chosen for another report (the probe reads the keyword's and the tag's pixels);
// the query's parameters can be edited for every SQL report, none for a folder's.
TEST_F(KeepingWork, DataSetHighlightingFollowsTheReportShown)
{
    const QString Dir = Scratch.path() + S("/reports");
    QDir().mkpath(Dir);
    const QString FolderName = kmtest::UniqueName(S("report folder"));
    const QString SqlName = kmtest::UniqueName(S("report sqlite"));
    TConnectionAttrs Folder;
    Folder.Initialize(dbtFileSystem, ddUnknown, dntFolder);
    Folder.SetParamValue(cprName, FolderName);
    Folder.SetParamValue(cprDatabase, Scratch.path());
    TConnectionAttrs Sql;
    Sql.Initialize(dbtFireDAC, ddSQLite, dntFile);
    Sql.SetParamValue(cprName, SqlName);
    Sql.SetParamValue(cprDatabase, apptest::ExampleDb());
    auto Write = [&](const QString& Name, const TConnectionAttrs& A, TkmDatasetType Type, const QString& Text) {
        TKMReport R(nullptr);
        R.ReportOptions()->SetDescription(Name);
        R.DataOptions()->SetConnectionAttrs(&A);
        R.DataOptions()->SetDatasetType(Type);
        R.DataOptions()->SetDatasetText(Text);
        R.SaveToFile(Dir + u'/' + Name + S(".dtt"));
    };
    const QString Query = S("SELECT name FROM products");
    Write(S("a-files"), Folder, rdstXmlDescription, DefaultDatasetText(rdstFileSystem));
    Write(S("b-query"), Sql, rdstQuery, Query);
    Write(S("c-query"), Sql, rdstQuery, Query);
    Open();
    Form->SetDirectory(Dir);
    QCoreApplication::processEvents();
    Form->DBConnectionInfoList->Add(FolderName, QString(), QString(), QString(), ddUnknown, dntFolder, dbtFileSystem)
        ->ConnectionAttrs()
        ->SetParamValue(cprDatabase, Scratch.path());
    Form->UpdateMRUDBList();
    Form->DesignTabs->setCurrentIndex(1);
    QCoreApplication::processEvents();
    TPromptScript Prompts;

    // Pixels of the SQL keyword colour and of the XML tag colour in the editor as drawn.
    const QColor Keyword = Form->SynSQL->color(TSynSQLSyn::stKey);
    const QColor Tag = Form->SynXML->color(1);
    ASSERT_NE(Keyword, Tag);
    auto Count = [this](const QColor& C) {
        const QImage Img = Form->DSMemo->viewport()->grab().toImage();
        int N = 0;
        for (int Y = 0; Y < std::min(Img.height(), 60); ++Y)
            for (int X = 0; X < Img.width(); ++X)
                N += Img.pixelColor(X, Y).rgb() == C.rgb();
        return N;
    };
    auto Choose = [this](int Row) {
        QTest::mouseClick(Form->Grid->viewport(), Qt::LeftButton, {}, Form->Grid->CellRect(1, Row).center());
        QCoreApplication::processEvents();
    };
    auto RowOf = [this](const QString& Name) {
        for (int Row = 1; Row < Form->Grid->RowCount(); ++Row)
            if (Form->Grid->Cells(1, Row).startsWith(Name))
                return Row;
        return -1;
    };
    auto ExpectSql = [&](const char* Step) {
        SCOPED_TRACE(Step);
        EXPECT_EQ(Form->DSMemo->Text(), Query);
        EXPECT_EQ(Form->DSMemo->Highlighter(), static_cast<QsciLexer*>(Form->SynSQL));
        EXPECT_GT(Count(Keyword), 0);
        EXPECT_EQ(Count(Tag), 0);
        // A query takes parameters, whatever the report before it was.
        EXPECT_TRUE(Form->RBtnQuery->isChecked() && Form->RBtnQuery->isEnabled());
        EXPECT_TRUE(Form->ParamEdit->isVisible() && Form->ParamEdit->isEnabled());
        EXPECT_TRUE(Form->ParamEditBtn->isEnabled());
    };
    auto ExpectXml = [&](const char* Step) {
        SCOPED_TRACE(Step);
        EXPECT_TRUE(Form->DSMemo->Text().startsWith(u'<')) << Form->DSMemo->Text().toStdString();
        EXPECT_EQ(Form->DSMemo->Highlighter(), Form->SynXML);
        EXPECT_GT(Count(Tag), 0);
        EXPECT_EQ(Count(Keyword), 0);
        EXPECT_TRUE(Form->RBtnXml->isChecked());
        EXPECT_FALSE(Form->ParamEditBtn->isEnabled());
    };
    ASSERT_GT(RowOf(S("a-files")), 0);
    Choose(RowOf(S("b-query")));
    ExpectSql("an SQL report first");
    Choose(RowOf(S("a-files")));
    ExpectXml("a folder report selected");
    Choose(RowOf(S("b-query")));
    ExpectSql("an SQL report selected after it");

    // The folder database chosen for the SQL report in the combo, then the change dropped.
    const int Item = Form->DSCombo->findText(FolderName);
    ASSERT_GE(Item, 0);
    Form->DSCombo->showPopup();
    QAbstractItemView* View = Form->DSCombo->view();
    const QModelIndex Index = View->model()->index(Item, 0);
    View->scrollTo(Index);
    QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, View->visualRect(Index).center());
    QCoreApplication::processEvents();
    ASSERT_EQ(Form->DSCombo->currentText(), FolderName);
    EXPECT_EQ(Form->DSMemo->Highlighter(), Form->SynXML);
    Prompts.Answer(IDNO);
    Choose(RowOf(S("c-query")));
    ExpectSql("another SQL report after a folder database was chosen");
    Choose(RowOf(S("a-files")));
    ExpectXml("the folder report again");
}

// The data set tab shows what the report shown holds: a table report's table name and data page,
// then a query report's SQL in the editor (not the table's empty data page), chosen with clicks
// in the grid as a user does; and the table report again.
TEST_F(KeepingWork, DataSetTabShowsTheQueryAfterATableReport)
{
    const QString Dir = Scratch.path() + S("/reports");
    QDir().mkpath(Dir);
    TConnectionAttrs Sql;
    Sql.Initialize(dbtFireDAC, ddSQLite, dntFile);
    Sql.SetParamValue(cprName, kmtest::UniqueName(S("table and query")));
    Sql.SetParamValue(cprDatabase, apptest::ExampleDb());
    const QString Query = S("SELECT name FROM products");
    auto Write = [&](const QString& Name, TkmDatasetType Type, const QString& Text) {
        TKMReport R(nullptr);
        R.ReportOptions()->SetDescription(Name);
        R.DataOptions()->SetConnectionAttrs(&Sql);
        R.DataOptions()->SetDatasetType(Type);
        R.DataOptions()->SetDatasetText(Text);
        R.SaveToFile(Dir + u'/' + Name + S(".dtt"));
    };
    Write(S("a-table"), rdstTable, S("products"));
    Write(S("b-query"), rdstQuery, Query);
    Open();
    Form->SetDirectory(Dir);
    QCoreApplication::processEvents();
    QTabBar* Tabs = Form->DesignTabs;
    QTest::mouseClick(Tabs, Qt::LeftButton, {}, Tabs->tabRect(1).center());
    QCoreApplication::processEvents();
    ASSERT_EQ(Form->DesignTabs->currentIndex(), 1);
    TPromptScript Prompts;
    auto Choose = [this](const char* Name) {
        for (int Row = 1; Row < Form->Grid->RowCount(); ++Row)
            if (Form->Grid->Cells(1, Row).startsWith(QLatin1String(Name))) {
                QTest::mouseClick(Form->Grid->viewport(), Qt::LeftButton, {}, Form->Grid->CellRect(1, Row).center());
                QCoreApplication::processEvents();
                return true;
            }
        return false;
    };
    for (int Round = 0; Round < 2; ++Round) {
        SCOPED_TRACE(Round);
        ASSERT_TRUE(Choose("a-table"));
        EXPECT_TRUE(Form->RBtnTable->isChecked());
        EXPECT_EQ(Form->CmbTableName->currentText(), S("products"));
        EXPECT_FALSE(Form->DSMemo->isVisible());
        ASSERT_TRUE(Choose("b-query"));
        EXPECT_TRUE(Form->RBtnQuery->isChecked());
        EXPECT_EQ(Form->MemoPages->currentWidget(), Form->TabText);
        EXPECT_TRUE(Form->DSMemo->isVisible());
        EXPECT_EQ(Form->DSMemo->Text(), Query);
    }
    for (const TPromptScript::TShown& Seen : Prompts.Shown())
        ADD_FAILURE() << Seen.Message.toStdString();
}

// The report wizard on a table of the example database: its preview grid shows several rows
// of the table; the new report's data set tab shows the table's layout with the table's name,
// and the description typed on two lines keeps its line break in the template and the editor.
TEST_F(KeepingWork, WizardTableReportShowsItsTableAndItsTwoLineDescription)
{
    const QString Dir = Scratch.path() + S("/reports");
    QDir().mkpath(Dir);
    WriteTemplate(Dir + S("/first.dtt"), S("First report"));
    const QString New = Dir + S("/products.dtt");
    Open();
    Form->SetDirectory(Dir);
    QCoreApplication::processEvents();
    TPromptScript Prompts;
    bool Finished = false;
    int PreviewRows = 0;
    apptest::WhenShown<TAddWizardFrm>([&](TAddWizardFrm* W) {
        TConnectionAttrs A;
        A.Initialize(dbtFireDAC, ddSQLite, dntUnknown);
        A.SetParamValue(cprName, kmtest::UniqueName(S("wizard table examples")));
        A.SetParamValue(cprDatabase, apptest::ExampleDb());
        W->SelectDB(&A);
        QTest::mouseClick(W->RBtnTable, Qt::LeftButton, {}, QPoint(4, W->RBtnTable->height() / 2));
        if (!W->RBtnTable->isChecked() || !W->CmbTableName->isVisible()) {
            ADD_FAILURE() << "Table is not chosen";
            W->reject();
            return;
        }
        W->CmbTableName->setFocus();
        QTest::keyClicks(W->CmbTableName, S("products"));
        W->NextBtn->setFocus();
        KM_PRESS(W, "NextBtn");
        if (W->Steps->currentIndex() != TAddWizardFrm::pgFields) {
            ADD_FAILURE() << "the wizard stays on step " << W->Steps->currentIndex();
            W->reject();
            return;
        }
        QCoreApplication::processEvents();
        PreviewRows = W->Grid->VisibleRowCount();
        // The data set is open: the main window's status line no longer says it is opening.
        EXPECT_NE(Form->StatusBar->Panel(1).Text, GetLangStr(920));
        KM_PRESS(W, "AllBtn");
        for (int I = 0; I < 4; ++I)
            KM_PRESS(W, "NextBtn");
        // Two lines typed into the description.
        W->DescrMemo->setFocus();
        W->DescrMemo->clear();
        QTest::keyClicks(W->DescrMemo, S("Products of the shop"));
        QTest::keyClick(W->DescrMemo, Qt::Key_Return);
        QTest::keyClicks(W->DescrMemo, S("with prices"));
        apptest::WhenShown<QFileDialog>([&New](QFileDialog* D) {
            D->selectFile(New);
            static_cast<QDialog*>(D)->accept();
        });
        W->NextBtn->setFocus();
        KM_PRESS(W, "NextBtn");
        Finished = W->result() == QDialog::Accepted;
    });
    bool DesignerClosed = false;
    WhenDesignerShows([&](TRepFrm* F) {
        F->close();
        DesignerClosed = true;
    });
    EXPECT_TRUE(kmtest::PressKey(Form, QKeySequence(Qt::CTRL | Qt::Key_N)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return DesignerClosed; }, 60000));
    ASSERT_TRUE(Finished);
    EXPECT_GE(PreviewRows, 4) << "rows of the table in the wizard's preview";

    // The template as stored.
    TKMReport Stored(nullptr);
    Stored.LoadFromFile(New);
    EXPECT_EQ(Stored.DataOptions()->DatasetType(), rdstTable);
    EXPECT_EQ(Stored.DataOptions()->DatasetText(), S("products"));
    EXPECT_EQ(Stored.ReportOptions()->Description().split(QRegularExpression(S("\r?\n"))),
              (QStringList{S("Products of the shop"), S("with prices")}));

    // The user clicks the data set tab, then the description tab.
    QTabBar* Tabs = Form->DesignTabs;
    QTest::mouseClick(Tabs, Qt::LeftButton, {}, Tabs->tabRect(1).center());
    QCoreApplication::processEvents();
    ASSERT_EQ(Form->DesignTabs->currentIndex(), 1);
    EXPECT_TRUE(Form->RBtnTable->isChecked());
    EXPECT_TRUE(Form->CmbTableName->isVisible());
    EXPECT_EQ(Form->CmbTableName->currentText(), S("products"));
    EXPECT_EQ(Form->Label1->text(), GetLangStr(559));
    EXPECT_TRUE(Form->Label1->isVisible());
    EXPECT_FALSE(Form->ParamEdit->isVisible());
    EXPECT_FALSE(Form->MemoPages->isTabVisible(Form->MemoPages->indexOf(Form->TabText)));
    QTest::mouseClick(Tabs, Qt::LeftButton, {}, Tabs->tabRect(0).center());
    QCoreApplication::processEvents();
    ASSERT_EQ(Form->DesignTabs->currentIndex(), 0);
    EXPECT_EQ(Form->DescrMemo->Text().split(QRegularExpression(S("\r?\n"))),
              (QStringList{S("Products of the shop"), S("with prices")}));
    EXPECT_FALSE(MainReport->Modified());
    for (const TPromptScript::TShown& Seen : Prompts.Shown())
        ADD_FAILURE() << Seen.Message.toStdString();
}

// A template from someone else, previewed and nothing more, is not changed: going to another
// report asks nothing, and the template on disk stays as it came. Its connection is its own
// (registered nowhere here), on each design tab the preview may start from.
TEST_F(KeepingWork, PreviewingAReceivedTemplateLeavesItUnchanged)
{
    const QString Dir = Scratch.path() + S("/received");
    QDir().mkpath(Dir);
    WriteTemplate(Dir + S("/a-first.dtt"), S("First"));
    // A query, and a table named as the data set.
    const QString Files[] = {Dir + S("/b-received.dtt"), Dir + S("/c-received-table.dtt")};
    QByteArray Stored[2];
    for (int K = 0; K < 2; ++K) {
        TKMReport R(nullptr);
        R.ReportOptions()->SetDescription(S("Received"));
        TConnectionAttrs A;
        A.Initialize(dbtFireDAC, ddSQLite, dntFile);
        A.SetParamValue(cprName, kmtest::UniqueName(S("their shop")));
        A.SetParamValue(cprDatabase, apptest::ExampleDb());
        R.DataOptions()->SetConnectionAttrs(&A);
        R.DataOptions()->SetDatasetType(K == 0 ? rdstQuery : rdstTable);
        R.DataOptions()->SetDatasetText(K == 0 ? S("select name, unit_price from products order by name") : S("products"));
        R.SaveToFile(Files[K]);
        Stored[K] = apptest::FileBytes(Files[K]);
    }
    Settings.IntegratedPreview = true;
    Settings.ShowReportWarnings = false;
    Open();
    Form->SetDirectory(Dir);
    QCoreApplication::processEvents();
    for (int K = 0; K < 2; ++K)
    for (const int Tab : {0, 1, 2}) {
        SCOPED_TRACE(Tab);
        SCOPED_TRACE(K == 0 ? "query" : "table");
        const QString& File = Files[K];
        TPromptScript Prompts;
        int Row = -1;
        for (int R = 1; R < Form->Grid->RowCount(); ++R)
            if (QFileInfo(Form->Grid->Cells(1, R)).completeBaseName() == QFileInfo(File).completeBaseName())
                Row = R;
        ASSERT_GT(Row, 0);
        QTest::mouseClick(Form->Grid->viewport(), Qt::LeftButton, {}, Form->Grid->CellRect(1, Row).center());
        QCoreApplication::processEvents();
        ASSERT_EQ(QFileInfo(MainReport->TemplateFileName()), QFileInfo(File));
        QTabBar* Tabs = Form->DesignTabs;
        QTest::mouseClick(Tabs, Qt::LeftButton, {}, Tabs->tabRect(Tab).center());
        QCoreApplication::processEvents();
        ASSERT_FALSE(MainReport->Modified());
        KM_PRESS(Form, "NPreview");
        ASSERT_TRUE(QTest::qWaitFor([] { return PreviewFrm && !PreviewFrm->Formatting; }, 60000));
        // Back to the design sheet, as the user clicks its tab.
        QTabBar* Main = Form->Pages->tabBar();
        QTest::mouseClick(Main, Qt::LeftButton, {}, Main->tabRect(0).center());
        QCoreApplication::processEvents();
        EXPECT_FALSE(MainReport->Modified());
        EXPECT_FALSE(Form->SaveRepBtn->isEnabled());
        // Another report: nothing to ask.
        QTest::mouseClick(Form->Grid->viewport(), Qt::LeftButton, {}, Form->Grid->CellRect(1, Row == 1 ? 2 : 1).center());
        QCoreApplication::processEvents();
        for (const TPromptScript::TShown& Seen : Prompts.Shown())
            ADD_FAILURE() << Seen.Message.toStdString();
        EXPECT_EQ(apptest::FileBytes(File), Stored[K]);
    }
}

// A prepared report of the example customer list, written whole to File.
static void WritePreparedReport(const QString& File)
{
    TKMReport R(nullptr);
    R.LoadFromFile(apptest::ExampleReport("customer-list.dtt"));
    QString Error;
    ASSERT_TRUE(R.DataOptions()->OpenDataset(Error)) << Error.toStdString();
    R.LoadPreview(float(DeviceMetrics().ScreenPixelsPerInchX) / 25.4f, float(DeviceMetrics().ScreenPixelsPerInchY) / 25.4f,
                  QString(), nullptr);
    ASSERT_TRUE(R.FormatPages(100, nullptr, nullptr, nullptr, nullptr));
    R.SaveStaticReport(File);
    R.UnloadPreview();
}

// Prepared reports from someone else, whole and damaged (cut short after a valid header, or no
// report at all), opened as a user does: named on the command line, and chosen in the grid and
// previewed in the preview tab and in a window of its own. A damaged one tells its fault once
// each time it is read or run; none is ever marked changed, so choosing another report and
// closing the window ask nothing, and every file stays as it came.
TEST_F(KeepingWork, AReceivedPreparedReportIsNeverMarkedChanged)
{
    const QString Dir = Scratch.path() + S("/prepared");
    QDir().mkpath(Dir);
    WriteTemplate(Dir + S("/a-first.dtt"), S("First"));
    const QString Whole = Dir + S("/whole.stt");
    ASSERT_NO_FATAL_FAILURE(WritePreparedReport(Whole));
    const QString Cut = Dir + S("/cut.stt");
    {
        QFile Out(Cut);
        ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
        Out.write(apptest::FileBytes(Whole).left(QFileInfo(Whole).size() * 2 / 3));
    }
    const QString Garbage = Dir + S("/garbage.stt");
    {
        QFile Out(Garbage);
        ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
        Out.write("no prepared report at all");
    }
    QMap<QString, QByteArray> Stored;
    for (const QString& F : {Whole, Cut, Garbage})
        Stored[F] = apptest::FileBytes(F);
    Settings.ShowReportWarnings = false;

    auto RowOf = [this](const QString& File) {
        for (int R = 1; R < Form->Grid->RowCount(); ++R)
            if (QFileInfo(Form->Grid->Cells(1, R)).fileName() == QFileInfo(File).fileName())
                return R;
        return -1;
    };
    auto ClickRow = [this, &RowOf](const QString& File) {
        const int Row = RowOf(File);
        ASSERT_GT(Row, 0) << File.toStdString();
        QTest::mouseClick(Form->Grid->viewport(), Qt::LeftButton, {}, Form->Grid->CellRect(1, Row).center());
        QCoreApplication::processEvents();
    };
    auto Messages = [](const TPromptScript& Prompts) {
        QStringList M;
        for (const TPromptScript::TShown& Seen : Prompts.Shown())
            M << Seen.Message;
        return M;
    };
    auto Unchanged = [&] {
        EXPECT_FALSE(MainReport->Modified());
        EXPECT_FALSE(Form->SaveRepBtn->isEnabled());
        EXPECT_FALSE(Form->NSave->isEnabled());
        // Where the design pages would be, the note says why they are not: a prepared report,
        // not the editing switch of the Options menu, which is off.
        ASSERT_TRUE(Settings.CanEdit);
        EXPECT_FALSE(Form->DesignPages->isVisibleTo(Form));
        EXPECT_EQ(Form->Label3->text().toStdString(), GetLangStr(554).toStdString());
    };

    struct TCase {
        const char* What;
        QString File;
        bool Damaged;
    };
    const QList<TCase> Cases = {
        {"whole", Whole, false},
        {"cut after its header", Cut, true},
        {"no report", Garbage, true},
    };
    for (const bool Integrated : {true, false})
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        SCOPED_TRACE(Integrated ? "preview tab" : "preview window");
        Settings.IntegratedPreview = Integrated;
        Open();
        const qsizetype Fault = C.Damaged ? 1 : 0;
        {
            // Named on the command line: read once, its fault told once; a whole one runs in the
            // preview.
            TPromptScript Prompts;
            if (!Integrated && !C.Damaged) {
                QTimer::singleShot(0, Form, [] {
                    auto* Closer = new QTimer(qApp);
                    QObject::connect(Closer, &QTimer::timeout, Closer, [Closer] {
                        if (PreviewFrm && PreviewFrm->isVisible() && !PreviewFrm->Formatting) {
                            PreviewFrm->close();
                            Closer->deleteLater();
                        }
                    });
                    Closer->start(20);
                });
            }
            Form->ProcessParams({apptest::ProgramFile(), C.File});
            QCoreApplication::processEvents();
            ASSERT_TRUE(QTest::qWaitFor([] { return !PreviewFrm || !PreviewFrm->Formatting; }, 60000));
            EXPECT_EQ(QFileInfo(Form->SelectedReportFile()).fileName(), QFileInfo(C.File).fileName());
            EXPECT_EQ(Messages(Prompts).size(), Fault) << Messages(Prompts).join(S(" | ")).toStdString();
            Unchanged();
        }
        {
            // Another report, then the prepared one chosen and previewed, then another again.
            TPromptScript Prompts;
            QTabBar* Main = Form->Pages->tabBar();
            QTest::mouseClick(Main, Qt::LeftButton, {}, Main->tabRect(0).center());
            QCoreApplication::processEvents();
            ASSERT_NO_FATAL_FAILURE(ClickRow(Dir + S("/a-first.dtt")));
            EXPECT_TRUE(Messages(Prompts).isEmpty()) << Messages(Prompts).join(S(" | ")).toStdString();
            ASSERT_NO_FATAL_FAILURE(ClickRow(C.File));
            const qsizetype OnReading = C.File == Garbage ? 1 : 0;
            EXPECT_EQ(Messages(Prompts).size(), OnReading) << Messages(Prompts).join(S(" | ")).toStdString();
            Unchanged();
            bool Closed = false;
            if (!Integrated) {
                auto* Closer = new QTimer(qApp);
                QObject::connect(Closer, &QTimer::timeout, Closer, [Closer, &Closed] {
                    if (PreviewFrm && PreviewFrm->isVisible() && !PreviewFrm->Formatting) {
                        PreviewFrm->close();
                        Closed = true;
                        Closer->deleteLater();
                    }
                });
                Closer->start(20);
                QObject::connect(Form, &QObject::destroyed, Closer, &QObject::deleteLater);
            }
            if (Form->NPreview->isEnabled()) {
                KM_PRESS(Form, "NPreview");
                ASSERT_TRUE(QTest::qWaitFor([] { return !PreviewFrm || !PreviewFrm->Formatting; }, 60000));
            }
            // A run of the damaged file tells its fault (again: it is read for the pages).
            EXPECT_EQ(Messages(Prompts).size(), OnReading + Fault) << Messages(Prompts).join(S(" | ")).toStdString();
            QTest::mouseClick(Main, Qt::LeftButton, {}, Main->tabRect(0).center());
            QCoreApplication::processEvents();
            Unchanged();
            const qsizetype Before = Messages(Prompts).size();
            ASSERT_NO_FATAL_FAILURE(ClickRow(Dir + S("/a-first.dtt")));
            EXPECT_EQ(Messages(Prompts).size(), Before) << Messages(Prompts).join(S(" | ")).toStdString();
            EXPECT_EQ(QFileInfo(MainReport->TemplateFileName()).fileName(), S("a-first.dtt"));
        }
        {
            // Named again, then the window closed: nothing to ask.
            TPromptScript Prompts;
            if (C.Damaged) {
                Form->ProcessParams({apptest::ProgramFile(), C.File});
                QCoreApplication::processEvents();
                EXPECT_EQ(Messages(Prompts).size(), 1) << Messages(Prompts).join(S(" | ")).toStdString();
            }
            const qsizetype Before = Messages(Prompts).size();
            EXPECT_TRUE(Form->close());
            EXPECT_EQ(Messages(Prompts).size(), Before) << Messages(Prompts).join(S(" | ")).toStdString();
            delete Form;
            Form = nullptr;
        }
        for (const QString& F : {Whole, Cut, Garbage})
            EXPECT_EQ(apptest::FileBytes(F), Stored[F]) << F.toStdString();
    }
}

// A help request by context through the application's help handler: the contexts of the report's
// properties open their topics (in the tips window); every other context opens nothing; a missing
// page, or missing help, is told with its file name instead.
TEST_F(KeepingWork, HelpContextsOpenTheirPropertyTopics)
{
    Open();
    ASSERT_TRUE(OnApplicationHelp);
    const QMap<int, QString> Topics = {
        {1, S("property-report-description")}, {2, S("property-grouping-expression")},
        {3, S("property-engine-version")},     {4, S("property-printer")},
        {5, S("property-select-printer")},     {8, S("property-filter")},
        {9, S("property-sort-order")},         {10, S("property-report-author")},
        {11, S("property-report-format")},     {12, S("property-document-title")},
        {13, S("property-duplex-mode")},       {14, S("property-paper-source")},
        {15, S("property-report-changed-by")}, {20, S("property-data-source")},
        {21, S("property-report-version")},    {31, S("property-clear-margins")},
        {32, S("property-columns")},           {33, S("property-column-space")},
        {34, S("property-margins")},           {39, S("property-orientation")},
        {40, S("property-records-per-page")},  {41, S("property-paper-size")},
    };
    auto CloseHelp = [] {
        if (HelpWindow())
            HelpWindow()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    auto Request = [](int Context) {
        bool CallHelp = true;
        OnApplicationHelp(15, Context, CallHelp);
        EXPECT_FALSE(CallHelp) << "the platform's help is never called";
    };
    TPromptScript Prompts;
    QList<int> Contexts;
    for (int C = 0; C <= 45; ++C)
        Contexts << C;
    Contexts << 999 << 1000 << -1;
    for (const int Context : Contexts) {
        SCOPED_TRACE(Context);
        CloseHelp();
        Request(Context);
        const bool Opened = HelpWindow() && HelpWindow()->isVisible();
        if (!Topics.contains(Context)) {
            EXPECT_FALSE(Opened);
            continue;
        }
        ASSERT_TRUE(Opened);
        const QUrl Source = HelpWindow()->Browser->source();
        EXPECT_TRUE(Source.isLocalFile()) << Source.toString().toStdString();
        EXPECT_EQ(QFileInfo(Source.toLocalFile()).fileName(), Topics[Context] + S(".htm"));
    }
    CloseHelp();
    EXPECT_TRUE(Prompts.Shown().isEmpty());

    // A help folder without the printer's page, and no help folder at all.
    const QString Copy = Scratch.path() + S("/help");
    QDir().mkpath(Copy);
    for (const QFileInfo& F : QDir(HelpFile()).entryInfoList(QDir::Files))
        if (F.fileName() != S("property-printer.htm")) {
            ASSERT_TRUE(QFile::copy(F.absoluteFilePath(), Copy + u'/' + F.fileName()));
        }
    const auto Restore = qScopeGuard([] { SetHelpFile(QString()); });
    SetHelpFile(Copy);
    Prompts.Answer(IDOK);
    Request(4);
    EXPECT_TRUE(!HelpWindow() || !HelpWindow()->isVisible());
    ASSERT_EQ(Prompts.Shown().size(), 1);
    EXPECT_EQ(Prompts.Shown()[0].Message, Format(GetLangStr(93), {Copy + S("/property-printer.htm")}));
    EXPECT_EQ(Prompts.Shown()[0].Icon, MB_ICONERROR);
    Request(1);
    ASSERT_TRUE(HelpWindow() && HelpWindow()->isVisible());
    EXPECT_EQ(QFileInfo(HelpWindow()->Browser->source().toLocalFile()).fileName(), S("property-report-description.htm"));
    CloseHelp();
    SetHelpFile(Scratch.path() + S("/no help here"));
    Prompts.Answer(IDOK);
    Request(1);
    ASSERT_EQ(Prompts.Shown().size(), 2);
    EXPECT_EQ(Prompts.Shown()[1].Message, Format(GetLangStr(93), {Scratch.path() + S("/no help here")}));
    EXPECT_TRUE(!HelpWindow() || !HelpWindow()->isVisible());
}

// The repository wizard on a query with a parameter: the new table repository keeps the parameter
// as the wizard asked it.
TEST_F(KeepingWork, RepositoryWizardHandsItsQueryParametersToTheNewRepository)
{
    Open();
    const QString Name = kmtest::UniqueName(S("reports from"));
    bool Finished = false;
    TPromptScript Prompts;
    qsizetype PromptsInWizard = -1;
    apptest::WhenShown<TAddWizardFrm>([&](TAddWizardFrm* W) {
        W->BtnDatabase->setChecked(true);
        TConnectionAttrs A;
        A.Initialize(dbtFireDAC, ddSQLite, dntUnknown);
        A.SetParamValue(cprName, kmtest::UniqueName(S("repository examples")));
        A.SetParamValue(cprDatabase, apptest::ExampleDb());
        W->SelectDB(&A);
        W->Memo->SetText(S("SELECT * FROM reports WHERE ID >= :first_id"));
        W->NextBtn->setFocus();
        // The parameters editor opens with the statement's parameter.
        apptest::WhenShown<TRepParamFrm>([](TRepParamFrm* P) {
            EXPECT_EQ(P->ListBox1->Count(), 1);
            for (qint32 I = 0; I < P->TypeCombo->count(); ++I)
                if (P->TypeCombo->itemText(I).contains(S("String"), Qt::CaseInsensitive)) {
                    P->TypeCombo->setCurrentIndex(I);
                    break;
                }
            P->ValueCombo->setCurrentText(S("1"));
            // A fixed value: the repository opens its query without asking.
            P->PromptCheck->setChecked(false);
            EXPECT_TRUE(kmtest::Press(P, "OkBtn"));
        });
        EXPECT_TRUE(kmtest::Press(W, "NextBtn"));
        if (W->Steps->currentIndex() != TAddWizardFrm::pgFields) {
            ADD_FAILURE() << "the wizard stays on step " << W->Steps->currentIndex();
            W->reject();
            return;
        }
        for (qint32 I = 0; I < W->FldList->Count(); ++I)
            if (W->FldList->ItemText(I).startsWith(S("ID : ")))
                W->FldList->SetItemIndex(I);
        EXPECT_TRUE(kmtest::Press(W, "RightBtn"));
        W->CmbReportField->setCurrentText(S("ReportContent"));
        W->NextBtn->setFocus();
        EXPECT_TRUE(kmtest::Press(W, "NextBtn"));
        if (W->Steps->currentIndex() != TAddWizardFrm::pgReposName) {
            ADD_FAILURE() << "the wizard stays on step " << W->Steps->currentIndex();
            W->reject();
            return;
        }
        W->EdtName->setText(Name);
        EXPECT_TRUE(kmtest::Press(W, "NextBtn"));
        Finished = W->result() == QDialog::Accepted;
        PromptsInWizard = Prompts.Shown().size();
    });
    // The parameter's value, asked when the wizard opens the query.
    Form->OnAskQueryParamValue = [](QWidget*, TDbEngine, TDBDrv, TkmSQLParam& P) {
        P.Datatype = ftInteger;
        P.IsNull = false;
        P.Value = S("1");
        return true;
    };
    EXPECT_TRUE(kmtest::Press(Form, "NDir"));
    EXPECT_EQ(PromptsInWizard, 0);
    for (const TPromptScript::TShown& Seen : Prompts.Shown())
        ADD_FAILURE() << Seen.Message.toStdString();
    ASSERT_TRUE(Finished);
    const int Index = Form->ReportRepositoryList->IndexOfName(Name);
    ASSERT_GE(Index, 0);
    TkmReportRepository* R = Form->ReportRepositoryList->Items(Index);
    ASSERT_NE(R->QueryParamList(), nullptr);
    ASSERT_EQ(R->QueryParamList()->Count(), 1);
    EXPECT_EQ(R->QueryParamList()->Items(0)->Name().toLower(), S("first_id"));
    EXPECT_EQ(R->QueryParamList()->Items(0)->Value(), S("1"));
    EXPECT_EQ(R->QueryParamList()->Items(0)->DataType(), ftString);
    EXPECT_FALSE(R->QueryParamList()->Items(0)->ValuePrompt());
    EXPECT_EQ(Form->CurrentRepositoryIndex(), Index);
}

// New in a table repository keyed by two fields: the wizard adds a row, and the grid selects that
// row by its key values and loads its report.
TEST_F(KeepingWork, NewReportInATableRepositorySelectsItsRow)
{
    KM_REQUIRE_PROGRAM("sqlite3");
    const QString Db = Scratch.path() + S("/new-rows.sqlite");
    const QString T1 = Scratch.path() + S("/alpha.dtt");
    WriteTemplate(T1, S("Alpha"));
    Sqlite(Db, QStringLiteral("create table reps (k1 integer not null, k2 varchar(20) not null, report blob, "
                              "primary key (k1, k2)); insert into reps values (1, 'north', readfile('%1')); "
                              "insert into reps values (5, 'west', readfile('%1'));")
                   .arg(T1));
    Open();
    TDBConnectionInfo* E =
        Form->DBConnectionInfoList->Add(S("rows db"), QString(), QString(), QString(), ddSQLite, dntFile, dbtFireDAC);
    E->ConnectionAttrs()->SetParamValue(cprDatabase, Db);
    E->SetName(S("rows db"));
    Form->ReportRepositoryList
        ->Add(S("rows"), S("rows db"), rdstQuery, S("select * from reps order by k1, k2"), S("report"))
        ->SetKeyFieldNames(S("k1;k2"));
    TPromptScript Prompts;
    Form->SetRepository(S("rows"));
    QCoreApplication::processEvents();
    ASSERT_EQ(Form->Grid->RowCount(), 3);
    ASSERT_EQ(Form->Grid->Row(), 1);
    // The new row's key, as the field values dialog would give it.
    Form->EditRepositoryFieldValues = [](QWidget*, qint32, QStringList& Values, const QString&, TkmReportRepository*) {
        Values = {S("k1=3"), S("k2=east")};
        return true;
    };
    bool Finished = false;
    apptest::WhenShown<TAddWizardFrm>([&](TAddWizardFrm* W) {
        if (!WalkReportWizardToTheDescription(W, S("new row examples")))
            return;
        W->DescrMemo->setPlainText(S("Eastern orders"));
        EXPECT_TRUE(kmtest::Press(W, "NextBtn"));
        Finished = W->result() == QDialog::Accepted;
    });
    EXPECT_TRUE(kmtest::PressKey(Form, QKeySequence(Qt::CTRL | Qt::Key_N)));
    ASSERT_TRUE(Finished);
    EXPECT_EQ(Sqlite(Db, S("select k1 || '|' || k2 from reps order by k1")), S("1|north\n3|east\n5|west"));
    ASSERT_EQ(Form->Grid->RowCount(), 4);
    const int Row = Form->Grid->Row();
    EXPECT_EQ(Form->Grid->Cells(1, Row), S("3"));
    EXPECT_EQ(Form->Grid->Cells(2, Row), S("east"));
    TkmReportDescr D;
    ASSERT_TRUE(Form->RowDescr(Row, D));
    EXPECT_EQ(KeyTextToValues(D.KeyFieldValues), (QStringList{S("3"), S("east")}));
    EXPECT_EQ(MainReport->ReportOptions()->Description(), S("Eastern orders"));
    for (const TPromptScript::TShown& Seen : Prompts.Shown())
        ADD_FAILURE() << Seen.Message.toStdString();
}

// --- Under Xvfb with a window manager, real keys and clicks --------------------------------------

KM_CHILD_TEST_F(KeepingWork, XScenarios)
{
    UseRealInput();
    {
        SCOPED_TRACE("new report, Cancel");
        NewReportAsksFirst(IDCANCEL);
        Close();
    }
    {
        SCOPED_TRACE("new report, No");
        NewReportAsksFirst(IDNO);
        Close();
    }
    {
        SCOPED_TRACE("description of a two-key row");
        DescriptionOfATwoKeyRow();
        Close();
    }
}

KM_CHILD_TEST_F(KeepingWork, XRenamedDatabaseFile)
{
    UseRealInput();
    RenamedDatabaseFileKeepsItsRepositories();
}

TEST(KeepingWorkX, UnderXvfbWithRealInput)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    KM_REQUIRE_PROGRAM("openbox");
    KM_REQUIRE_PROGRAM("xdotool");
    KM_REQUIRE_PROGRAM("sqlite3");
    for (const char* Name : {"XScenarios", "XRenamedDatabaseFile"}) {
        SCOPED_TRACE(Name);
        const kmtest::ProcessResult R = kmtest::RunSelfUnderXvfb("KeepingWork", Name, "1600x1000x24");
        ASSERT_TRUE(R.started);
        EXPECT_EQ(R.exitCode, 0) << R.out.toStdString();
        EXPECT_TRUE(R.out.contains("[  PASSED  ] 1 test")) << R.out.toStdString();
    }
}
