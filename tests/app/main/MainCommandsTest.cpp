// Every command of the main window in the states a user brings it into: a report of the
// examples loaded (and edited, and the edit undone), a preview open, the data page shown, an
// empty repository and then a table repository. Each state has a table of every command the
// window shows (menu entries and tool buttons) with the state it must have; the tables
// together must enable every visible command somewhere, unless the window's rules keep it
// disabled. The data page's navigator and the repository's find are pressed as a user would.
#include <gtest/gtest.h>

#include "AppIdentity.h"
#include "AppTestSupport.h"
#include "FindReplace.h"
#include "KMButton.h"
#include "KMDBGrid.h"
#include "KMDBGrid_Navigator.h"
#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "KMReport_Options.h"
#include "Prompt.h"
#include "Unit1.h"
#include "kmDBConnection.h"
#include "kmDBDataSet.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmSQLSynEdit.h"
#include "kmStringGrid.h"
#include "kmTestSupport.h"
#include "kmUserPath.h"
#include "repview.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <cstring>
#include <functional>
#include <map>
#include <set>

namespace {

QString S(const char* T) { return QString::fromUtf8(T); }

// One row of a state's table: a command and its state in each step of the state, one letter a
// step ('E' enabled, 'D' disabled, 'H' hidden); a single letter holds for every step.
struct TRow {
    const char* Name;
    const char* States;
};

// The commands whose state no step of any table changes.
const TRow Always[] = {
    {"NFile", "E"}, {"NRepository", "E"}, {"NView", "E"}, {"NTools", "E"}, {"NService", "E"}, {"NHelp", "E"},
    {"NNew", "E"}, {"NNewDBNovix", "E"}, {"NEmail", "H"}, {"NExit", "E"},
    {"NDir", "E"}, {"NRefresh", "E"}, {"NClearPsw", "E"}, {"NRepositoryHistory", "E"}, {"NDBHistory", "E"},
    {"NShowExt", "E"}, {"NAutosize", "E"}, {"NShowIcons", "E"}, {"NInnerPreview", "E"}, {"NFlatButtons", "E"},
    {"NFlatToolButtons", "E"}, {"NShadowObjects", "E"},
    {"NOptions", "E"}, {"NEditorProp", "E"}, {"NDisableEditing", "E"}, {"NPrinter", "E"}, {"NLanguage", "E"},
    {"NEnglish", "E"}, {"NGerman", "E"}, {"NUkrainian", "H"}, {"NPolish", "E"}, {"NFrench", "E"}, {"NSpanish", "E"},
    {"NHelpContents", "E"}, {"NTasks", "E"}, {"NFAQ", "E"}, {"NSoftwareUpdate", "H"}, {"NUpdate", "E"},
    {"NAbout", "E"},
    {"AddBtn", "E"}, {"DirBtn", "E"}, {"RefreshBtn", "E"}, {"MoreBtn2", "H"},
};

// The navigator's buttons by their place: first, prior, next, last, insert, delete, edit, post,
// cancel, refresh.
const char* const Nav[10] = {"Nav0", "Nav1", "Nav2", "Nav3", "Nav4", "Nav5", "Nav6", "Nav7", "Nav8", "Nav9"};

// A report of the example folder, on the data set tab, with a word of its SQL selected and text
// on the clipboard: as loaded, after a letter typed into the SQL, after that letter is undone.
const TRow ReportLoaded[] = {
    {"NEditDBNovix", "EDD"}, {"NSave", "DEE"}, {"NSaveAs", "E"}, {"NDelete", "E"}, {"NRename", "EDD"},
    {"NDuplicate", "D"}, {"NFindRep", "E"}, {"NFindRepNext", "E"}, {"NBack", "D"}, {"NForward", "E"},
    {"NExplore", "E"}, {"NPreview", "E"},
    {"SaveRepBtn", "DEE"}, {"DelBtn", "E"}, {"FindRepBtn", "E"}, {"BackBtn", "D"}, {"ForwardBtn", "E"},
    {"OpenTextBtn", "E"}, {"SaveTextBtn", "E"}, {"PrintBtn", "E"}, {"CutBtn", "EDD"}, {"CopyBtn", "EDD"},
    {"PasteBtn", "E"}, {"UndoBtn", "DED"}, {"RedoBtn", "DDE"}, {"SearchBtn", "E"}, {"ReplaceBtn", "E"},
    {"CommentBtn", "E"},
    {"DSComboBtn", "E"}, {"ParamEditBtn", "E"}, {"OpenDSBtn", "E"}, {"OpenDSDBNBtn", "E"},
    {"Nav0", "H"}, {"Nav1", "H"}, {"Nav2", "H"}, {"Nav3", "H"}, {"Nav4", "H"}, {"Nav5", "H"}, {"Nav6", "H"},
    {"Nav7", "H"}, {"Nav8", "H"}, {"Nav9", "H"}, {"FixBtn", "H"}, {"SingleRecViewBtn", "H"},
};

// The report previewed inside the main window: the design sheet with its tool bars is behind
// the preview tab.
const TRow PreviewOpen[] = {
    {"NEditDBNovix", "E"}, {"NSave", "D"}, {"NSaveAs", "E"}, {"NDelete", "E"}, {"NRename", "E"},
    {"NDuplicate", "D"}, {"NFindRep", "E"}, {"NFindRepNext", "E"}, {"NBack", "D"}, {"NForward", "E"},
    {"NExplore", "E"}, {"NPreview", "E"},
    {"SaveRepBtn", "D"}, {"DelBtn", "E"}, {"FindRepBtn", "E"}, {"BackBtn", "D"}, {"ForwardBtn", "E"},
    {"OpenTextBtn", "H"}, {"SaveTextBtn", "H"}, {"PrintBtn", "H"}, {"CutBtn", "H"}, {"CopyBtn", "H"},
    {"PasteBtn", "H"}, {"UndoBtn", "H"}, {"RedoBtn", "H"}, {"SearchBtn", "H"}, {"ReplaceBtn", "H"},
    {"CommentBtn", "H"}, {"DSComboBtn", "H"}, {"ParamEditBtn", "H"}, {"OpenDSBtn", "H"}, {"OpenDSDBNBtn", "H"},
    {"Nav0", "H"}, {"Nav1", "H"}, {"Nav2", "H"}, {"Nav3", "H"}, {"Nav4", "H"}, {"Nav5", "H"}, {"Nav6", "H"},
    {"Nav7", "H"}, {"Nav8", "H"}, {"Nav9", "H"}, {"FixBtn", "H"}, {"SingleRecViewBtn", "H"},
};

// The report's data set opened on the data page: on its first row, on its last row, while the
// row is edited.
const TRow DataPage[] = {
    {"NEditDBNovix", "E"}, {"NSave", "D"}, {"NSaveAs", "E"}, {"NDelete", "E"}, {"NRename", "E"},
    {"NDuplicate", "D"}, {"NFindRep", "E"}, {"NFindRepNext", "E"}, {"NBack", "D"}, {"NForward", "E"},
    {"NExplore", "E"}, {"NPreview", "E"},
    {"SaveRepBtn", "D"}, {"DelBtn", "E"}, {"FindRepBtn", "E"}, {"BackBtn", "D"}, {"ForwardBtn", "E"},
    {"OpenTextBtn", "H"}, {"SaveTextBtn", "H"}, {"PrintBtn", "H"}, {"CutBtn", "H"}, {"CopyBtn", "H"},
    {"PasteBtn", "H"}, {"UndoBtn", "H"}, {"RedoBtn", "H"}, {"SearchBtn", "H"}, {"ReplaceBtn", "H"},
    {"CommentBtn", "H"}, {"DSComboBtn", "E"}, {"ParamEditBtn", "E"}, {"OpenDSBtn", "E"}, {"OpenDSDBNBtn", "E"},
    {"Nav0", "DEE"}, {"Nav1", "DEE"}, {"Nav2", "EDD"}, {"Nav3", "EDD"}, {"Nav4", "E"}, {"Nav5", "E"},
    {"Nav6", "EED"}, {"Nav7", "DDE"}, {"Nav8", "DDE"}, {"Nav9", "E"}, {"FixBtn", "E"}, {"SingleRecViewBtn", "E"},
};

// An empty folder dropped on the grid becomes the shown repository; Back then shows the
// example database's table repository, whose first report has a description (so the
// description editor's text commands come on).
const TRow EmptyThenTable[] = {
    {"NEditDBNovix", "DE"}, {"NSave", "D"}, {"NSaveAs", "DE"}, {"NDelete", "DE"}, {"NRename", "D"},
    {"NDuplicate", "DE"}, {"NFindRep", "DE"}, {"NFindRepNext", "DE"}, {"NBack", "E"}, {"NForward", "DE"},
    {"NExplore", "ED"}, {"NPreview", "DE"},
    {"SaveRepBtn", "D"}, {"DelBtn", "DE"}, {"FindRepBtn", "DE"}, {"BackBtn", "E"}, {"ForwardBtn", "DE"},
    {"OpenTextBtn", "DE"}, {"SaveTextBtn", "DE"}, {"PrintBtn", "DE"}, {"CutBtn", "D"}, {"CopyBtn", "D"},
    {"PasteBtn", "D"}, {"UndoBtn", "D"}, {"RedoBtn", "D"}, {"SearchBtn", "DE"}, {"ReplaceBtn", "DE"},
    {"CommentBtn", "D"}, {"DSComboBtn", "H"}, {"ParamEditBtn", "H"}, {"OpenDSBtn", "H"}, {"OpenDSDBNBtn", "H"},
    {"Nav0", "H"}, {"Nav1", "H"}, {"Nav2", "H"}, {"Nav3", "H"}, {"Nav4", "H"}, {"Nav5", "H"}, {"Nav6", "H"},
    {"Nav7", "H"}, {"Nav8", "H"}, {"Nav9", "H"}, {"FixBtn", "H"}, {"SingleRecViewBtn", "H"},
};

// Visible commands that no state of the tables enables, each with the rule that keeps it so.
// (None: every command a user sees works in some state.)
const std::map<QString, const char*> KeptDisabled = {};

template <size_t N>
std::vector<TRow> Rows(const TRow (&Table)[N])
{
    std::vector<TRow> R(std::begin(Always), std::end(Always));
    R.insert(R.end(), std::begin(Table), std::end(Table));
    return R;
}

char StateAt(const TRow& Row, int Step)
{
    const size_t Len = strlen(Row.States);
    return Row.States[Len == 1 ? 0 : size_t(Step)];
}

// What the main window shows now: every entry of its menu bar and menus, and every tool button
// of the window itself (the hosted preview and export options have tests of their own).
std::map<QString, char> SeenCommands(TForm1* F)
{
    std::map<QString, char> R;
    auto StateOf = [](bool Visible, bool Enabled) { return !Visible ? 'H' : Enabled ? 'E' : 'D'; };
    std::function<void(QMenu*)> Walk = [&](QMenu* M) {
        for (QAction* A : M->actions()) {
            if (A->isSeparator())
                continue;
            EXPECT_FALSE(A->objectName().isEmpty()) << "a menu entry without a name: " << A->text().toStdString();
            R[A->objectName()] = StateOf(A->isVisible(), A->isEnabled());
            if (A->menu())
                Walk(A->menu());
        }
    };
    for (QAction* A : F->menuBar()->actions()) {
        R[A->objectName()] = StateOf(A->isVisible(), A->isEnabled());
        if (A->menu())
            Walk(A->menu());
    }
    for (TkmSoftButton* B : F->findChildren<TkmSoftButton*>()) {
        if (B->window() != F || F->PreviewPanel->isAncestorOf(B) || F->ExportSheet->isAncestorOf(B))
            continue;
        if (B->objectName().isEmpty()) {
            EXPECT_FALSE(B->isVisible()) << "a tool button without a name is shown";
            continue;
        }
        R[B->objectName()] = StateOf(B->isVisible(), B->isEnabled());
    }
    return R;
}

class MainCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::EnterBuildProgramInEnglish();
        Settings.CanEdit = true;
        QApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        if (Form) {
            if (MainReport)
                MainReport->SetModified(false);
            Form->ClosePreview();
            Form->CloseDS();
            delete Form;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetProgramFolder(QString());
    }
    // The window of a first start: the example folder shown with its first report loaded.
    void Open()
    {
        Form = new TForm1();
        Form->resize(1100, 700);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
        ASSERT_TRUE(QTest::qWaitFor([this] { return Form->windowTitle() != ProductName() && !Form->ReportDescrs.isEmpty(); },
                                    20000));
        ASSERT_EQ(Form->windowTitle(), S("Kestrimund Examples - ") + ProductName());
        QCoreApplication::processEvents();
    }
    // A click on a tab of the design sheet.
    void ChooseDesignTab(int Index)
    {
        QTest::mouseClick(Form->DesignTabs, Qt::LeftButton, {}, Form->DesignTabs->tabRect(Index).center());
        QCoreApplication::processEvents();
        ASSERT_EQ(Form->DesignTabs->currentIndex(), Index);
    }
    // A click on a row of the repository grid.
    void ChooseRow(int Row)
    {
        QTest::mouseClick(Form->Grid->viewport(), Qt::LeftButton, {}, Form->Grid->CellRect(1, Row).center());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Form->Grid->Row() == Row && QFileInfo(MainReport->TemplateFileName()).fileName() == Form->GetRepFileName(Row); },
            5000));
    }
    int RowOf(const QString& FileName) const
    {
        for (int Row = 1; Row < Form->Grid->RowCount(); ++Row)
            if (Form->Grid->Cells(1, Row).compare(FileName, Qt::CaseInsensitive) == 0)
                return Row;
        ADD_FAILURE() << FileName.toStdString() << " is not listed";
        return 1;
    }
    // Compares what the window shows with step Step of a state's table: every listed command in
    // its state, and no shown command missing from the table. A menu entry shown enabled is one
    // the user can reach (its menus open and enabled) unless Reach is false (opening a menu
    // closes an integrated preview).
    void Check(const std::vector<TRow>& Table, int Step, const char* What, bool Reach = true)
    {
        const std::map<QString, char> Seen = SeenCommands(Form);
        for (const auto& [Name, State] : Seen)
            Observed[Name] += QLatin1Char(State);
        std::set<QString> Listed;
        for (const TRow& Row : Table) {
            const QString Name = QLatin1String(Row.Name);
            Listed.insert(Name);
            const auto It = Seen.find(Name);
            if (It == Seen.end()) {
                ADD_FAILURE() << What << ": the window has no command " << Row.Name;
                continue;
            }
            EXPECT_EQ(It->second, StateAt(Row, Step)) << What << ": " << Row.Name;
            // A menu entry is reached through its menus; a button shown and enabled is pressable.
            if (Reach && It->second == 'E' && Form->findChild<QAction*>(Name)) {
                EXPECT_EQ(kmtest::WhyNotPressable(Form, Name), std::string()) << What << ": " << Row.Name;
            }
        }
        for (const auto& [Name, State] : Seen)
            if (State != 'H' && !Listed.count(Name))
                ADD_FAILURE() << What << ": the shown command " << Name.toStdString() << " is in no row of the table";
    }
    // The navigator's buttons as a row of 1 (enabled) and 0.
    QString NavStates() const
    {
        QString R;
        for (int I = nbFirst; I <= nbRefresh; ++I)
            R += Form->DBNavigator->Buttons(TkmNavigateBtn(I))->isEnabled() ? u'1' : u'0';
        return R;
    }
    // The report's data set: Sql on the SQLite database File, under the registered name Name.
    void UseDatabase(const QString& Name, const QString& File, const QString& Sql, bool ReadOnly)
    {
        TkmReportDataOptions* DO = MainReport->DataOptions();
        TConnectionAttrs A;
        A.Initialize(dbtFireDAC, ddSQLite, dntFile);
        A.SetParamValue(cprName, Name);
        A.SetParamValue(cprDatabase, File);
        A.DeleteParam(cprVendorLib);
        A.SetParamValue(cprOpenMode, ReadOnly ? S("ReadOnly") : S("ReadWrite"));
        DO->SetDataSourceType(rdstDB);
        DO->SetConnectionAttrs(&A);
        DO->SetDatasetType(rdstQuery);
        DO->SetDatasetText(Sql);
    }
    QString Messages() const
    {
        QString R;
        for (const TPromptScript::TShown& P : Prompts.Shown())
            R += P.Message + u'\n';
        return R;
    }

    // The window closed as the test's end closes it.
    void Close()
    {
        if (!Form)
            return;
        if (MainReport)
            MainReport->SetModified(false);
        Form->ClosePreview();
        Form->CloseDS();
        delete Form;
        Form = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The next state starts as a test does: nothing on the clipboard.
        QApplication::clipboard()->clear();
    }
    void ScenarioReportLoaded();
    void ScenarioPreviewOpen();
    void ScenarioDataPage();
    void ScenarioEmptyThenTable();

    apptest::TConfigDir Config;
    kmtest::ScratchDir Scratch;
    TPromptScript Prompts;
    TForm1* Form = nullptr;
    // Every state each command showed in the checks so far, one letter a check.
    std::map<QString, QString> Observed;
};

} // namespace

void MainCommands::ScenarioReportLoaded()
{
    Open();
    const std::vector<TRow> Table = Rows(ReportLoaded);
    ChooseRow(RowOf(S("customer-list.dtt")));
    ChooseDesignTab(1);
    QApplication::clipboard()->setText(S("order by"));
    // A word of the SQL selected with the mouse's double click.
    TSQLEdit* Sql = Form->DSMemo;
    ASSERT_TRUE(Sql->isVisible());
    ASSERT_TRUE(Sql->Text().contains(S("customer_no")));
    const int Line = 0;
    const int Index = Sql->text(Line).indexOf(S("customer_no"));
    ASSERT_GE(Index, 0);
    Sql->setSelection(Line, Index, Line, Index + 11);
    QCoreApplication::processEvents();
    ASSERT_TRUE(Sql->hasSelectedText());
    Check(Table, 0, "loaded");

    // A letter typed at the end of the SQL makes the report modified.
    Sql->setFocus();
    QTest::keyClick(Sql, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(Sql, Qt::Key_Space);
    QCoreApplication::processEvents();
    ASSERT_TRUE(MainReport->Modified());
    Check(Table, 1, "edited");

    KM_PRESS(Form, "UndoBtn");
    Check(Table, 2, "undone");
    EXPECT_TRUE(Prompts.Shown().isEmpty()) << Messages().toStdString();
}

void MainCommands::ScenarioPreviewOpen()
{
    Open();
    ChooseRow(RowOf(S("customer-list.dtt")));
    // A first start previews inside the window; the entry switches that.
    if (!Settings.IntegratedPreview) {
        KM_PRESS(Form, "NInnerPreview");
    }
    ASSERT_TRUE(Settings.IntegratedPreview);
    KM_PRESS(Form, "NPreview");
    ASSERT_TRUE(QTest::qWaitFor([] { return PreviewFrm && !PreviewFrm->isHidden(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Form->PreviewFormatting; }, 20000));
    ASSERT_EQ(Form->Pages->currentIndex(), 1);
    ASSERT_TRUE(Form->PreviewPanel->isAncestorOf(PreviewFrm));
    Check(Rows(PreviewOpen), 0, "preview", false);
    EXPECT_TRUE(Prompts.Shown().isEmpty()) << Messages().toStdString();
}

void MainCommands::ScenarioDataPage()
{
    Open();
    const std::vector<TRow> Table = Rows(DataPage);
    ChooseRow(RowOf(S("customer-list.dtt")));
    ChooseDesignTab(1);
    KM_PRESS(Form, "OpenDSBtn");
    ASSERT_EQ(Form->MemoPages->currentWidget(), Form->TabData) << Messages().toStdString();
    ASSERT_TRUE(Form->DBNavigator->isVisible());
    Check(Table, 0, "first row");
    KM_PRESS(Form, Nav[nbLast]);
    Check(Table, 1, "last row");
    KM_PRESS(Form, Nav[nbEdit]);
    ASSERT_EQ(Form->DS()->State(), dsEdit);
    Check(Table, 2, "editing");
    KM_PRESS(Form, Nav[nbCancel]);
    EXPECT_EQ(Form->DS()->State(), dsBrowse);
    EXPECT_TRUE(Prompts.Shown().isEmpty()) << Messages().toStdString();
}

void MainCommands::ScenarioEmptyThenTable()
{
    Open();
    const std::vector<TRow> Table = Rows(EmptyThenTable);
    const QString Empty = Scratch.path() + S("/empty");
    ASSERT_TRUE(QDir().mkpath(Empty));
    // The user drops the folder on the grid.
    Form->Grid->DropFiles(Form->Grid->CellRect(1, 1).center(), {Empty});
    ASSERT_EQ(Form->ReportRepositoryList->IndexOfDirectory(Empty), Form->CurrentRepositoryIndex());
    ASSERT_TRUE(Form->ReportDescrs.isEmpty());
    Check(Table, 0, "empty folder");

    // Back: the repository before it in the history, the example database's reports.
    KM_PRESS(Form, "BackBtn");
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Form->ReportDescrs.isEmpty(); }, 10000));
    ASSERT_EQ(Form->windowTitle(), S("Kestrimund Examples - Reports Stored in Database - ") + ProductName());
    Check(Table, 1, "table repository");
    EXPECT_TRUE(Prompts.Shown().isEmpty()) << Messages().toStdString();
}

// The repository's find after an empty repository: the commands come back with the reports.
TEST_F(MainCommands, FindingAReportAfterAnEmptyRepository)
{
    Open();
    const QString Empty = Scratch.path() + S("/empty");
    ASSERT_TRUE(QDir().mkpath(Empty));
    Form->Grid->DropFiles(Form->Grid->CellRect(1, 1).center(), {Empty});
    ASSERT_TRUE(Form->ReportDescrs.isEmpty());
    EXPECT_NE(kmtest::WhyNotPressable(Form, S("NFindRep")), std::string()) << "nothing to find";
    KM_PRESS(Form, "BackBtn");
    KM_PRESS(Form, "BackBtn");
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Form->ReportDescrs.isEmpty(); }, 10000));
    ASSERT_EQ(Form->windowTitle(), S("Kestrimund Examples - ") + ProductName());
    ChooseRow(1);

    // The rows that show "customer" (file name or description), in the grid's order.
    QList<int> Expected;
    for (int Row = 2; Row < Form->Grid->RowCount(); ++Row)
        for (int Col = 1; Col < Form->Grid->ColCount(); ++Col)
            if (Form->Grid->Cells(Col, Row).contains(S("customer"), Qt::CaseInsensitive)) {
                Expected << Row;
                break;
            }
    ASSERT_GE(Expected.size(), 2);

    KM_PRESS(Form, "NFindRep");
    TFindDlg* Dlg = Form->FindDlg;
    ASSERT_TRUE(Dlg->isVisible());
    auto* Text = Dlg->findChild<QLineEdit*>(S("FindEdit"));
    ASSERT_NE(Text, nullptr);
    Text->selectAll();
    QTest::keyClicks(Text, S("customer"));
    KM_PRESS(Dlg, "FindNextBtn");
    EXPECT_EQ(Form->Grid->Row(), Expected[0]);
    KM_PRESS(Dlg, "CancelBtn");
    EXPECT_FALSE(Dlg->isVisible());
    KM_PRESS(Form, "NFindRepNext");
    EXPECT_EQ(Form->Grid->Row(), Expected[1]);

    // The same from the keyboard in the grid: F3 goes on, Ctrl+F opens the dialog.
    ChooseRow(1);
    Form->Grid->setFocus();
    KM_PRESS_KEY(Form, QKeySequence(Qt::Key_F3));
    EXPECT_EQ(Form->Grid->Row(), Expected[0]);
    KM_PRESS_KEY(Form, QKeySequence(Qt::CTRL | Qt::Key_F));
    EXPECT_TRUE(Dlg->isVisible());
    KM_PRESS(Dlg, "CancelBtn");
    KM_PRESS(Form, "FindRepBtn");
    EXPECT_TRUE(Dlg->isVisible());
    KM_PRESS(Dlg, "CancelBtn");
    EXPECT_TRUE(Prompts.Shown().isEmpty()) << Messages().toStdString();
}

// The navigator of the data page on a scratch copy of the example database: it moves through
// the order lines with the grid's current row following, inserts and posts a row that the
// database holds at once, asks before deleting, and its buttons follow the data set.
TEST_F(MainCommands, TheNavigatorMovesAndEditsTheDataSet)
{
    const QString Db = Scratch.file(S("examples.sqlite"));
    ASSERT_TRUE(QFile::copy(apptest::ExampleDb(), Db));
    QFile(Db).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QString Count = S("SELECT count(*) FROM order_lines WHERE order_id = 1 AND line_no = 99");
    Open();
    ChooseRow(RowOf(S("customer-list.dtt")));
    ChooseDesignTab(1);
    UseDatabase(kmtest::UniqueName(S("Scratch examples")), Db,
                S("select order_id, line_no, product_id, quantity, unit_price from order_lines "
                  "where order_id <= 3 order by order_id, line_no"),
                false);
    KM_PRESS(Form, "OpenDSBtn");
    ASSERT_EQ(Form->MemoPages->currentWidget(), Form->TabData) << Messages().toStdString();
    TDataSet* DS = Form->DS();
    ASSERT_NE(DS, nullptr);
    const int RowCount = DS->RecordCount();
    ASSERT_GE(RowCount, 3);
    const int FirstRow = Form->DBGrid->Row();
    // first prior next last insert delete edit post cancel refresh
    EXPECT_EQ(NavStates(), S("0011111001"));

    KM_PRESS(Form, Nav[nbNext]);
    EXPECT_EQ(DS->RecNo(), 2);
    EXPECT_EQ(Form->DBGrid->Row(), FirstRow + 1) << "the grid's current row follows";
    EXPECT_EQ(NavStates(), S("1111111001"));
    KM_PRESS(Form, Nav[nbLast]);
    EXPECT_EQ(DS->RecNo(), RowCount);
    EXPECT_EQ(Form->DBGrid->Row(), FirstRow + RowCount - 1);
    EXPECT_EQ(NavStates(), S("1100111001"));
    KM_PRESS(Form, Nav[nbPrior]);
    EXPECT_EQ(DS->RecNo(), RowCount - 1);
    EXPECT_EQ(Form->DBGrid->Row(), FirstRow + RowCount - 2);
    KM_PRESS(Form, Nav[nbFirst]);
    EXPECT_EQ(DS->RecNo(), 1);
    EXPECT_EQ(Form->DBGrid->Row(), FirstRow);

    // A new row: posted, it is in the database while the data set stays open.
    KM_PRESS(Form, Nav[nbInsert]);
    ASSERT_EQ(DS->State(), dsInsert);
    EXPECT_EQ(NavStates().mid(4, 1), S("1")) << "insert";
    EXPECT_EQ(NavStates().mid(6, 4), S("0111")) << "edit, post, cancel, refresh";
    DS->FieldByName(S("order_id")).SetAsInteger(1);
    DS->FieldByName(S("line_no")).SetAsInteger(99);
    DS->FieldByName(S("product_id")).SetAsInteger(1);
    DS->FieldByName(S("quantity")).SetAsInteger(7);
    DS->FieldByName(S("unit_price")).SetAsFloat(2.5);
    KM_PRESS(Form, Nav[nbPost]);
    ASSERT_EQ(DS->State(), dsBrowse) << Messages().toStdString();
    EXPECT_EQ(kmtest::SqliteCli(Db, S("SELECT quantity || '/' || unit_price FROM order_lines "
                                      "WHERE order_id = 1 AND line_no = 99")).trimmed(),
              S("7/2.5"));
    EXPECT_EQ(DS->FieldByName(S("line_no")).AsInteger(), 99);
    EXPECT_EQ(NavStates().mid(4), S("111001"));

    // Delete asks first: Cancel keeps the row, OK deletes it.
    Prompts.Answer(IDCANCEL);
    KM_PRESS(Form, Nav[nbDelete]);
    ASSERT_EQ(Prompts.Shown().size(), 1);
    EXPECT_EQ(Prompts.Shown()[0].Message, GetLangStr(591));
    EXPECT_EQ(Prompts.Shown()[0].Buttons, MB_OKCANCEL);
    EXPECT_EQ(kmtest::SqliteCli(Db, Count).trimmed(), S("1"));
    Prompts.Answer(IDOK);
    KM_PRESS(Form, Nav[nbDelete]);
    EXPECT_EQ(kmtest::SqliteCli(Db, Count).trimmed(), S("0"));
    EXPECT_EQ(DS->RecordCount(), RowCount);

    // Refresh reads the rows again.
    KM_PRESS(Form, Nav[nbRefresh]);
    ASSERT_TRUE(DS->Active());
    EXPECT_EQ(DS->RecordCount(), RowCount);

    // Closed from its button, the data set leaves every navigator button disabled.
    KM_PRESS(Form, "OpenDSBtn");
    EXPECT_EQ(Form->DS(), nullptr);
    EXPECT_EQ(NavStates(), S("0000000000"));
    EXPECT_EQ(Prompts.Shown().size(), 2) << Messages().toStdString();
}

// A post the database refuses (a read-only database) is shown as an error and leaves the row
// being inserted, to be corrected or cancelled.
TEST_F(MainCommands, ARefusedPostIsShownAndTheRowStaysInserted)
{
    const QString Db = Scratch.file(S("examples.sqlite"));
    ASSERT_TRUE(QFile::copy(apptest::ExampleDb(), Db));
    QFile(Db).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    Open();
    ChooseRow(RowOf(S("customer-list.dtt")));
    ChooseDesignTab(1);
    UseDatabase(kmtest::UniqueName(S("Read-only examples")), Db,
                S("select order_id, line_no, product_id, quantity, unit_price from order_lines order by 1, 2"), true);
    KM_PRESS(Form, "OpenDSBtn");
    TDataSet* DS = Form->DS();
    ASSERT_NE(DS, nullptr) << Messages().toStdString();
    KM_PRESS(Form, Nav[nbInsert]);
    DS->FieldByName(S("order_id")).SetAsInteger(1);
    DS->FieldByName(S("line_no")).SetAsInteger(98);
    DS->FieldByName(S("product_id")).SetAsInteger(1);
    DS->FieldByName(S("quantity")).SetAsInteger(1);
    DS->FieldByName(S("unit_price")).SetAsFloat(1);
    KM_PRESS(Form, Nav[nbPost]);
    ASSERT_EQ(Prompts.Shown().size(), 1);
    EXPECT_EQ(Prompts.Shown()[0].Icon, MB_ICONERROR);
    EXPECT_EQ(DS->State(), dsInsert);
    EXPECT_EQ(NavStates().mid(7, 2), S("11")) << "post and cancel stay";
    KM_PRESS(Form, Nav[nbCancel]);
    EXPECT_EQ(DS->State(), dsBrowse);
    EXPECT_EQ(kmtest::SqliteCli(Db, S("SELECT count(*) FROM order_lines WHERE line_no = 98")).trimmed(), S("0"));
}

TEST_F(MainCommands, AReportOfTheExamplesLoaded)
{
    ScenarioReportLoaded();
}

TEST_F(MainCommands, APreviewOpenInTheWindow)
{
    ScenarioPreviewOpen();
}

TEST_F(MainCommands, TheDataPageShown)
{
    ScenarioDataPage();
}

TEST_F(MainCommands, AnEmptyRepositoryThenATableRepository)
{
    ScenarioEmptyThenTable();
}

// Every command the window shows works in some state a user brings it into: the states of the
// tests above, one after the other, each on a window of its own, and what the window showed in
// each step of them.
TEST_F(MainCommands, EveryShownCommandWorksInSomeState)
{
    const std::function<void()> Scenarios[] = {[this] { ScenarioReportLoaded(); }, [this] { ScenarioPreviewOpen(); },
                                               [this] { ScenarioDataPage(); }, [this] { ScenarioEmptyThenTable(); }};
    for (const std::function<void()>& Scenario : Scenarios) {
        Scenario();
        ASSERT_FALSE(HasFatalFailure());
        Close();
    }
    for (const auto& [Name, States] : Observed) {
        const bool Shown = States.contains(u'E') || States.contains(u'D');
        if (Shown && !States.contains(u'E') && !KeptDisabled.count(Name))
            ADD_FAILURE() << Name.toStdString() << " is shown but disabled in every state (" << States.toStdString() << ")";
    }
}
