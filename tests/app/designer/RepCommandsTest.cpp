// The designer window's commands on the example invoice template: every key, menu item and tool
// button runs its command once (one undo step where it changes the report), the edit commands'
// enabled states follow the focus (surface, tree, inspector grid), the format and frame commands
// are one undo step over all selected labels, a typed font size applies on Enter, saving goes
// through the main window, the object order keeps the moved objects' order, and the preview
// closes the window with OK when the main window shows it.
#include <gtest/gtest.h>

#include "../dialogs/DialogTestSupport.h"
#include "../main/AppTestSupport.h"
#include "Insp.h"
#include "InspRows.h"
#include "KMButton.h"
#include "KMCtrl_Combos.h"
#include "KMReport.h"
#include "KMReport_Options.h"
#include "KMReport_Printable.h"
#include "KMReport_TextObjects.h"
#include "Prompt.h"
#include "Rep.h"
#include "RepTree.h"
#include "kmDesignerHost.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmPreviewHost.h"
#include "kmMenu.h"
#include "kmProgramSettings.h"
#include "kmReportDesigner.h"
#include "kmReportPrinter.h"
#include "kmReportPrinting.h"
#include "kmStringGrid.h"
#include "kmTestSupport.h"
#include "kmUserPath.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>

namespace {

// The main window's side as the designer sees it: saving writes the report to its file.
class TFakeHost : public TDesignerHost {
public:
    bool ApplyPageOptions() override
    {
        UpdateDeviceMetrics();
        return true;
    }
    void OnActivateApp() override { ++Activations; }
    void OnDeactivateApp() override { ++Deactivations; }
    void ShowLoadedTemplate(const QString&) override {}
    QRect HostFrame() const override { return QRect(0, 0, 800, 600); }
    void SaveReportFile() override
    {
        ++Saves;
        MainReport->SaveToFile(MainReport->TemplateFileName());
        MainReport->SetModified(false);
    }
    void SaveReportFileAs() override { ++SavesAs; }
    bool CheckReportToSave(bool) override { return true; }
    void PreviewOverDesigner() override { ++Previews; }
    int Activations = 0, Deactivations = 0, Saves = 0, SavesAs = 0, Previews = 0;
};

class DesignerCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::EnterBuildProgramInEnglish();
        SetReportPrinter(nullptr);
        FSavedIntegrated = Settings.IntegratedPreview;
        FSavedHints = Settings.ReportHints;
        File = FDir.file(QStringLiteral("invoices.dtt"));
        QFile::copy(apptest::ExampleReport("invoices.dtt"), File);
        QFile(File).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        Report.LoadFromFile(File);
        MainReport = &Report;
        DesignerHost = &Host;
        DesignerOpenCount = 1;
        TRepFrm::ResetPlacementCheck();
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        F.reset();
        MainReport = nullptr;
        DesignerHost = nullptr;
        Settings.IntegratedPreview = FSavedIntegrated;
        Settings.ReportHints = FSavedHints;
        SetReportPrinter(nullptr);
        UpdateDeviceMetrics();
        SetProgramFolder(QString());
    }
    // The window shown, active, with the surface focused.
    void Open()
    {
        F = std::make_unique<TRepFrm>();
        F->show();
        F->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(F.get()));
        QCoreApplication::processEvents();
        FocusSurface();
    }
    void FocusSurface()
    {
        F->ReportDesignerBox->setFocus();
        QCoreApplication::processEvents();
    }
    TKMPrintable* Obj(const char* Name) const
    {
        return qobject_cast<TKMPrintable*>(Report.FindComponentByName(QString::fromLatin1(Name)));
    }
    TKMLabel* Label(const char* Name) const { return qobject_cast<TKMLabel*>(Obj(Name)); }
    void Select(std::initializer_list<const char*> Names)
    {
        F->ReportDesignerBox->DeSelectAll();
        bool Add = false;
        for (const char* N : Names) {
            F->ReportDesignerBox->SelectReportObject(Obj(N), Add);
            Add = true;
        }
        F->UpdateControlState();
    }
    qsizetype Steps() const { return Report.UndoRedoManager()->UndoList().size(); }
    // The names of a band's objects in drawing order.
    QStringList Order(const TKMComponent* Band) const
    {
        QStringList Out;
        for (int K = 0; K < Band->ComponentCount(); ++K)
            Out << Band->Components(K)->Name();
        return Out;
    }

    apptest::TConfigDir FConfig;
    kmtest::ScratchDir FDir;
    QString File;
    TKMReport Report;
    TFakeHost Host;
    TPromptScript Script;
    std::unique_ptr<TRepFrm> F;
    bool FSavedIntegrated = true;
    bool FSavedHints = true;
};

} // namespace

// The keys that the shortcut page gives for undo and redo in the designer take back and bring
// back a step in the designer window.
TEST_F(DesignerCommands, UndoAndRedoKeysOfTheHelpPageWork)
{
    QFile Page(QStringLiteral(KM_PROGRAM_DIR "/help/shortcut-keystrokes.htm"));
    ASSERT_TRUE(Page.open(QIODevice::ReadOnly));
    const QRegularExpressionMatch M =
        QRegularExpression(QStringLiteral("<tr><td>([^<]*)</td><td>Undo / redo in the designer</td></tr>"))
            .match(QString::fromUtf8(Page.readAll()));
    ASSERT_TRUE(M.hasMatch());
    const QStringList Keys = M.captured(1).split(QStringLiteral(" / "));
    ASSERT_EQ(Keys.size(), 2) << M.captured(1).toStdString();
    Open();
    Select({"Label6"});
    const bool Bold = Label("Label6")->FontBold();
    KM_PRESS_KEY(F.get(), QKeySequence(QStringLiteral("Ctrl+B")));
    const qsizetype After = Steps();
    ASSERT_EQ(Label("Label6")->FontBold(), !Bold);
    FocusSurface();
    KM_PRESS_KEY(F.get(), QKeySequence(Keys[0]));
    EXPECT_EQ(Label("Label6")->FontBold(), Bold) << Keys[0].toStdString();
    EXPECT_EQ(Steps(), After - 1);
    FocusSurface();
    KM_PRESS_KEY(F.get(), QKeySequence(Keys[1]));
    EXPECT_EQ(Label("Label6")->FontBold(), !Bold) << Keys[1].toStdString();
    EXPECT_EQ(Steps(), After);
    // The menu shows the same keys.
    EXPECT_EQ(F->NUndo->shortcut(), QKeySequence(Keys[0]));
    EXPECT_EQ(F->NRedo->shortcut(), QKeySequence(Keys[1]));
}

// Each key, menu item and button on one selected label: the change it makes and the number of
// undo steps it adds (a command run twice would add two, or toggle a style back).
TEST_F(DesignerCommands, EveryCommandRunsOnceFromKeysMenusAndButtons)
{
    Open();
    struct TCase {
        const char* What;
        std::function<void()> Run;
        std::function<bool()> Done;
        qsizetype AddedSteps;
    };
    auto Key = [](QWidget* W, Qt::Key K, Qt::KeyboardModifiers M = Qt::NoModifier) {
        return [W, K, M] {
            QWidget* Target = W ? W : QApplication::focusWidget();
            ASSERT_NE(Target, nullptr);
            QTest::keyClick(Target, K, M);
        };
    };
    QLineEdit* SizeEdit = F->FSizeCombo->lineEdit();
    bool Bold0 = false;
    const std::vector<TCase> Cases = {
        {"Ctrl+B on the surface", Key(nullptr, Qt::Key_B, Qt::ControlModifier),
         [&] { return ((Label("Label2")->FontStyle() & 1) != 0) != Bold0; }, 1},
        {"Ctrl+Shift+B on the surface", Key(nullptr, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier),
         [&] { return ((Label("Label2")->FontStyle() & 1) != 0) != Bold0; }, 1},
        {"Ctrl+B in the font size box", Key(SizeEdit, Qt::Key_B, Qt::ControlModifier),
         [&] { return ((Label("Label2")->FontStyle() & 1) != 0) != Bold0; }, 1},
        {"Ctrl+I", Key(nullptr, Qt::Key_I, Qt::ControlModifier), [&] { return true; }, 1},
        {"Ctrl+U", Key(nullptr, Qt::Key_U, Qt::ControlModifier), [&] { return true; }, 1},
        {"bold button", [&] { QTest::mouseClick(F->BoldBtn, Qt::LeftButton); },
         [&] { return ((Label("Label2")->FontStyle() & 1) != 0) != Bold0; }, 1},
        {"centre button", [&] { QTest::mouseClick(F->CenterBtn, Qt::LeftButton); },
         [&] { return Label("Label2")->Align() == 2; }, 1},
        {"Delete on the surface", Key(nullptr, Qt::Key_Delete), [&] { return !Obj("Label2"); }, 1},
        {"Shift+Delete cuts", Key(nullptr, Qt::Key_Delete, Qt::ShiftModifier),
         [&] { return !Obj("Label2") && F->ReportDesignerBox->ClipboardHasObject(); }, 1},
        {"Ctrl+Del (menu shortcut)", Key(nullptr, Qt::Key_Delete, Qt::ControlModifier),
         [&] { return !Obj("Label2"); }, 1},
        {"Ctrl+X", Key(nullptr, Qt::Key_X, Qt::ControlModifier),
         [&] { return !Obj("Label2") && F->ReportDesignerBox->ClipboardHasObject(); }, 1},
        {"Ctrl+C", Key(nullptr, Qt::Key_C, Qt::ControlModifier),
         [&] { return Obj("Label2") && F->ReportDesignerBox->ClipboardHasObject(); }, 0},
        {"cut button", [&] { QTest::mouseClick(F->CutBtn, Qt::LeftButton); }, [&] { return !Obj("Label2"); }, 1},
        {"delete item of the popup", [&] { EXPECT_TRUE(kmtest::Press(F.get(), "NDelete")); }, [&] { return !Obj("Label2"); }, 1},
        {"Delete in the docked tree",
         [&] {
             QTreeWidget* T = F->Tree()->Tree;
             T->setFocus();
             QCoreApplication::processEvents();
             QTest::keyClick(T, Qt::Key_Delete);
         },
         [&] { return !Obj("Label2"); }, 1},
        {"send to back button", [&] { QTest::mouseClick(F->BackBtn, Qt::LeftButton); },
         [&] { return Obj("Label2")->ComponentIndex() == 0; }, -1},
        {"bring to front item", [&] { EXPECT_TRUE(kmtest::Press(F.get(), "NMovetoTop")); },
         [&] { return Obj("Label2")->ComponentIndex() == Obj("Label2")->Owner()->ComponentCount() - 1; }, -2},
        {"Ctrl+A", Key(nullptr, Qt::Key_A, Qt::ControlModifier),
         [&] { return F->ReportDesignerBox->SelectedObjects().size() > 1; }, 0},
    };
    for (const TCase& C : Cases) {
        while (Report.CanUndo())
            Report.Undo();
        Report.UndoRedoManager()->Clear();
        FocusSurface();
        Select({"Label2"});
        ASSERT_TRUE(F->DelBtn->isEnabled()) << C.What;
        Bold0 = (Label("Label2")->FontStyle() & 1) != 0;
        // The style buttons show the selection's style (as the format controls keep them).
        F->BoldBtn->SetDown(Bold0);
        F->ItalicBtn->SetDown((Label("Label2")->FontStyle() & 2) != 0);
        F->UnderlineBtn->SetDown((Label("Label2")->FontStyle() & 8) != 0);
        // An order command adds a step only when the object moves (-1 back, -2 front).
        const int Index = Obj("Label2")->ComponentIndex(), Last = Obj("Label2")->Owner()->ComponentCount() - 1;
        const qsizetype Expected = C.AddedSteps == -1 ? (Index != 0) : C.AddedSteps == -2 ? (Index != Last) : C.AddedSteps;
        const qsizetype Before = Steps();
        C.Run();
        QCoreApplication::processEvents();
        EXPECT_TRUE(C.Done()) << C.What;
        EXPECT_EQ(Steps() - Before, Expected) << C.What;
    }

    // Ctrl+Z takes back one step, Ctrl+Shift+Z does it again.
    Report.UndoRedoManager()->Clear();
    FocusSurface();
    Select({"Label3"});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    ASSERT_EQ(Obj("Label3"), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(Obj("Label3"), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Obj("Label3"), nullptr);
}

// Adding mode: F1 opens the help of the kind being added, Escape ends adding; the arrow button
// ends it too.
TEST_F(DesignerCommands, AddingModeKeysAndPalette)
{
    Open();
    struct {
        TkmSoftButton* Button;
        const char* Topic;
    } const Kinds[] = {{F->LabelBtn, "report-object-label"},     {F->DBTextBtn, "report-object-database-text"},
                       {F->ShapeBtn, "report-object-shape"},     {F->FileIconBtn, "report-object-file-icon"},
                       {F->DBCheckBtn, "report-object-database-checkbox"}};
    for (const auto& K : Kinds) {
        QTest::mouseClick(K.Button, Qt::LeftButton);
        EXPECT_TRUE(F->ReportDesignerBox->Adding());
        EXPECT_EQ(F->ReportDesignerBox->AddType(), K.Button->property("Tag").toInt());
        FocusSurface();
        QTest::keyClick(F->ReportDesignerBox, Qt::Key_F1);
        ASSERT_NE(HelpWindow(), nullptr);
        const QString Source = HelpWindow()->Browser->source().toString();
        EXPECT_TRUE(Source.endsWith(QStringLiteral("/help/") + QLatin1String(K.Topic) + QStringLiteral(".htm")))
            << Source.toStdString();
        CloseAllHelp();
        QTest::keyClick(F->ReportDesignerBox, Qt::Key_Escape);
        EXPECT_FALSE(F->ReportDesignerBox->Adding());
        EXPECT_TRUE(F->UnselectBtn->Down());
    }
    // Topics of the kinds by number, and none beyond them.
    EXPECT_EQ(TRepFrm::AddingHelpTopic(8), QStringLiteral("report-object-barcode"));
    EXPECT_EQ(TRepFrm::AddingHelpTopic(16), QStringLiteral("report-object-file-icon"));
    EXPECT_TRUE(TRepFrm::AddingHelpTopic(17).isEmpty());
    EXPECT_TRUE(TRepFrm::AddingHelpTopic(-1).isEmpty());
    // Every kind's topic has its page, also for kinds that only a template can hold.
    for (qint32 Kind = 0; Kind <= 16; ++Kind)
        EXPECT_TRUE(QFileInfo::exists(kmtest::SourceDir() + QStringLiteral("/help/") + TRepFrm::AddingHelpTopic(Kind) + QStringLiteral(".htm")))
            << Kind;
}

// The edit commands' states while the surface, the tree or the inspector grid has the focus;
// Ctrl+X cuts the grid's text while the grid has the focus and the objects otherwise.
TEST_F(DesignerCommands, EditStatesFollowTheFocusAndCtrlXCutsTheGridText)
{
    Open();
    Select({"Label2", "Label3"});
    TInspFrm* I = F->Insp();
    ASSERT_NE(I, nullptr);
    struct {
        const char* Where;
        QWidget* Focus;
        bool Objects;   // the object commands are enabled
        bool MenuCut;   // the main menu's cut is enabled
    } const Cases[] = {
        {"surface", F->ReportDesignerBox, true, true},
        {"tree", F->Tree()->Tree, true, true},
        {"inspector grid", I->Grid, false, true},
    };
    // The grid's current row is one whose value the two labels share (a mixed value shows
    // nothing to cut).
    for (qint32 R = 0; R < I->Grid->RowCount(); ++R)
        if (!I->Grid->Cells(1, R).isEmpty()) {
            I->Grid->SetRow(R);
            break;
        }
    for (const auto& C : Cases) {
        QApplication::setActiveWindow(C.Focus->window());
        C.Focus->setFocus();
        QCoreApplication::processEvents();
        if (C.Focus == I->Grid && I->Grid->EditorOpen())
            I->Grid->GridEdit()->selectAll();
        F->UpdateControlState();
        for (TkmSoftButton* B : {F->CutBtn, F->CopyBtn, F->DelBtn, F->FrontBtn, F->BackBtn})
            EXPECT_EQ(B->isEnabled(), C.Objects) << C.Where << " " << B->objectName().toStdString();
        for (TkmMenuItem* M : {F->NCut, F->NCopy, F->NDelete, F->NDelete1, F->NMovetoTop, F->NMoveToBottom})
            EXPECT_EQ(M->isEnabled(), C.Objects) << C.Where << " " << M->objectName().toStdString();
        EXPECT_EQ(F->NCut1->isEnabled(), C.MenuCut) << C.Where;
        EXPECT_FALSE(F->PasteBtn->isEnabled()) << C.Where;
    }
    // A band selected: no object command.
    FocusSurface();
    F->ReportDesignerBox->SelectReportObject(Report.Bands(biData), false);
    F->UpdateControlState();
    EXPECT_FALSE(F->CutBtn->isEnabled());

    // Ctrl+X in the grid: the current cell's text goes to the clipboard, the objects stay.
    Select({"Label2"});
    const qint32 TextRow = F->InspModel->GetRow(QStringLiteral("301"));
    ASSERT_GE(TextRow, 0);
    QApplication::setActiveWindow(I->Grid->window());
    I->Grid->setFocus();
    I->Grid->SetRow(TextRow);
    I->Grid->SetCol(1);
    QCoreApplication::processEvents();
    if (I->Grid->EditorOpen())
        I->Grid->GridEdit()->selectAll();
    F->UpdateControlState();
    ASSERT_TRUE(F->NCut1->isEnabled());
    QTest::keyClick(I->Grid, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Kestrimund Handel GmbH"));
    EXPECT_NE(Obj("Label2"), nullptr);
    EXPECT_FALSE(F->ReportDesignerBox->ClipboardHasObject());
    // Delete in the grid deletes no object (the delete command is disabled there).
    QTest::keyClick(I->Grid, Qt::Key_Delete);
    EXPECT_NE(Obj("Label2"), nullptr);

    // The same key on the surface cuts the object.
    FocusSurface();
    Select({"Label2"});
    QTest::keyClick(F->ReportDesignerBox, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(Obj("Label2"), nullptr);
    EXPECT_TRUE(F->ReportDesignerBox->ClipboardHasObject());
    FocusSurface();
    F->UpdateControlState();
    EXPECT_TRUE(F->PasteBtn->isEnabled());
    const qsizetype BeforePaste = Steps();
    QTest::keyClick(F->ReportDesignerBox, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Steps(), BeforePaste + 1);
}

// Paste without report objects on the clipboard tells so: the paste button, still on after a
// copy, once another program has put text on the clipboard; the menu item's handler likewise.
TEST_F(DesignerCommands, PasteWithoutObjectsShowsTheMessage)
{
    Open();
    FocusSurface();
    Select({"Label2"});
    KM_PRESS(F.get(), "CopyBtn");
    ASSERT_TRUE(F->ReportDesignerBox->ClipboardHasObject());
    const QString Before = Report.GetAsText();
    QGuiApplication::clipboard()->setText(QStringLiteral("plain text"));
    Script.Answer(IDOK);
    KM_PRESS(F.get(), "PasteBtn");
    ASSERT_EQ(Script.Shown().size(), 1);
    EXPECT_EQ(Script.Shown().first().Message, GetLangStr(77));
    EXPECT_FALSE(F->PasteBtn->isEnabled());
    EXPECT_EQ(Report.GetAsText(), Before) << "nothing was pasted";

    Script.Answer(IDOK);
    F->NPasteClick(F->NPaste);
    ASSERT_EQ(Script.Shown().size(), 2);
    EXPECT_EQ(Script.Shown().last().Message, GetLangStr(77));
    EXPECT_FALSE(F->PasteBtn->isEnabled());
}

// The format and frame commands on two labels are one undo step each, a typed size applies on
// Enter, an invalid one shows the common size again, and the saved template holds the values.
TEST_F(DesignerCommands, FormatCommandsOnTwoLabelsAreOneStepEachAndAreSaved)
{
    Open();
    Select({"Label2", "Label3"});
    auto Both = [this](auto Get) { return Get(Label("Label2")) && Get(Label("Label3")); };
    const QString Font = QStringLiteral("DejaVu Serif");
    struct TCase {
        const char* What;
        std::function<void()> Run;
        std::function<bool()> Done;
    };
    const std::vector<TCase> Cases = {
        {"bold", [&] { QTest::mouseClick(F->BoldBtn, Qt::LeftButton); },
         [&] { return Both([](TKMLabel* L) { return (L->FontStyle() & 1) != 0; }); }},
        {"italic", [&] { QTest::mouseClick(F->ItalicBtn, Qt::LeftButton); },
         [&] { return Both([](TKMLabel* L) { return (L->FontStyle() & 2) != 0; }); }},
        {"underline", [&] { QTest::mouseClick(F->UnderlineBtn, Qt::LeftButton); },
         [&] { return Both([](TKMLabel* L) { return (L->FontStyle() & 8) != 0; }); }},
        {"right alignment", [&] { QTest::mouseClick(F->RightBtn, Qt::LeftButton); },
         [&] { return Both([](TKMLabel* L) { return L->Align() == 1; }); }},
        {"bottom alignment", [&] { QTest::mouseClick(F->BottomBtn, Qt::LeftButton); },
         [&] { return Both([](TKMLabel* L) { return L->VertAlign() == 1; }); }},
        {"font name",
         [&] {
             const int Index = F->FontCombo->findText(Font);
             ASSERT_GE(Index, 0);
             F->FontCombo->setCurrentIndex(Index);
             emit F->FontCombo->activated(Index);
         },
         [&] { return Both([&](TKMLabel* L) { return L->FontName() == Font; }); }},
        {"size from the list",
         [&] {
             F->FSizeCombo->setCurrentIndex(F->FSizeCombo->findText(QStringLiteral("16")));
             emit F->FSizeCombo->activated(F->FSizeCombo->currentIndex());
         },
         [&] { return Both([](TKMLabel* L) { return L->FontSize() == 16; }); }},
        {"typed size 13 and Enter",
         [&] {
             QLineEdit* E = F->FSizeCombo->lineEdit();
             E->setFocus();
             E->selectAll();
             QTest::keyClicks(E, QStringLiteral("1x3"));
             QTest::keyClick(E, Qt::Key_Return);
         },
         [&] { return Both([](TKMLabel* L) { return L->FontSize() == 13; }); }},
        {"all frames", [&] { QTest::mouseClick(F->FrameBtn, Qt::LeftButton); },
         [&] {
             return Both([](TKMLabel* L) {
                 return L->LeftBorderVisible() && L->RightBorderVisible() && L->TopBorderVisible() &&
                        L->BottomBorderVisible();
             });
         }},
    };
    for (const TCase& C : Cases) {
        const qsizetype Before = Steps();
        C.Run();
        QCoreApplication::processEvents();
        EXPECT_TRUE(C.Done()) << C.What;
        EXPECT_EQ(Steps(), Before + 1) << C.What;
    }
    // A size out of range changes nothing and the box shows the common size again.
    {
        const qsizetype Before = Steps();
        QLineEdit* E = F->FSizeCombo->lineEdit();
        E->setFocus();
        E->selectAll();
        QTest::keyClicks(E, QStringLiteral("5000"));
        QTest::keyClick(E, Qt::Key_Return);
        EXPECT_EQ(Steps(), Before);
        EXPECT_EQ(F->FSizeCombo->currentText(), QStringLiteral("13"));
        EXPECT_EQ(Label("Label2")->FontSize(), 13);
    }
    // One undo takes all eight borders back; Redo puts them again.
    Report.Undo();
    EXPECT_FALSE(Label("Label2")->LeftBorderVisible() && Label("Label3")->BottomBorderVisible());
    Report.Redo();

    // Saving through the main window (Ctrl+S): the file holds the values.
    FocusSurface();
    ASSERT_TRUE(F->NSave1->isEnabled());
    QTest::keyClick(F->ReportDesignerBox, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(Host.Saves, 1);
    EXPECT_GE(Host.Activations, 1);
    TKMReport Saved;
    Saved.LoadFromFile(File);
    for (const char* N : {"Label2", "Label3"}) {
        auto* L = qobject_cast<TKMLabel*>(Saved.FindComponentByName(QString::fromLatin1(N)));
        ASSERT_NE(L, nullptr);
        EXPECT_TRUE(L->FontStyle() == (L->FontStyle() | 1 | 2 | 8)) << N;
        EXPECT_EQ(L->FontSize(), 13) << N;
        EXPECT_EQ(L->FontName(), Font) << N;
        EXPECT_EQ(L->Align(), 1) << N;
        EXPECT_TRUE(L->LeftBorderVisible() && L->BottomBorderVisible()) << N;
    }
    // Saving stamps the engine version into the report's version row.
    F->ReportDesignerBox->SelectReport();
    const qint32 VersionRow = F->InspModel->GetRow(QStringLiteral("3"));
    if (VersionRow >= 0) {
        EXPECT_EQ(F->Insp()->Grid->Cells(1, VersionRow), Report.ReportOptions()->EngineVersion());
    }
}

// Send to Back of three objects keeps their order among themselves, as one undo step that
// restores the old order; the tree's object stays selected.
TEST_F(DesignerCommands, SendToBackKeepsTheOrderOfTheMovedObjectsInOneStep)
{
    Open();
    TKMComponent* Band = Obj("Label6")->Owner();
    const QStringList Before = Order(Band);
    // Chosen in another order than their drawing order.
    Select({"Label12", "Label8", "Label10"});
    F->Tree()->Tree->setCurrentItem(F->Tree()->GetNodeFromObject(Obj("Label8")));
    F->ReportDesignerBox->SelectReportObject(Obj("Label12"), true);
    F->ReportDesignerBox->SelectReportObject(Obj("Label10"), true);
    ASSERT_EQ(F->ReportDesignerBox->SelectedObjects().size(), 3);
    FocusSurface();
    F->UpdateControlState();
    const qsizetype Steps0 = Steps();
    QTest::mouseClick(F->BackBtn, Qt::LeftButton);
    const QStringList After = Order(Band);
    EXPECT_EQ(After.mid(0, 3), (QStringList{"Label8", "Label10", "Label12"}));
    QStringList Rest = Before;
    Rest.removeAll(QStringLiteral("Label8"));
    Rest.removeAll(QStringLiteral("Label10"));
    Rest.removeAll(QStringLiteral("Label12"));
    EXPECT_EQ(After.mid(3), Rest);
    EXPECT_EQ(Steps(), Steps0 + 1);
    // The tree's object is the one selected afterwards.
    EXPECT_EQ(F->ReportDesignerBox->SelectedObjects(), QList<TKMPrintable*>{Obj("Label8")});
    Report.Undo();
    EXPECT_EQ(Order(Band), Before);

    // Bring to Front: the same objects go last, in their order.
    Select({"Label10", "Label6"});
    FocusSurface();
    F->UpdateControlState();
    EXPECT_TRUE(kmtest::Press(F.get(), "NMovetoTop"));
    EXPECT_EQ(Order(Band).mid(Order(Band).size() - 2), (QStringList{"Label6", "Label10"}));
    EXPECT_EQ(Steps(), Steps0 + 1);
}

// Preview: with the integrated preview the window closes with OK; otherwise the main window
// previews over it and the window stays.
TEST_F(DesignerCommands, PreviewClosesWithOkForTheIntegratedPreview)
{
    Settings.IntegratedPreview = true;
    F = std::make_unique<TRepFrm>();
    F->LabelBtn->Click();
    F->ReportDesignerBox->SetAdding(true);
    QTimer::singleShot(0, F.get(), [this] { EXPECT_TRUE(kmtest::Press(F.get(), "NPreview")); });
    EXPECT_EQ(F->ShowModal(), 1);
    EXPECT_FALSE(F->isVisible());
    EXPECT_FALSE(F->ReportDesignerBox->Adding());
    EXPECT_EQ(Host.Previews, 0);

    Settings.IntegratedPreview = false;
    F = std::make_unique<TRepFrm>();
    QTimer::singleShot(0, F.get(), [this] {
        QTest::mouseClick(F->ViewBtn, Qt::LeftButton);
        EXPECT_EQ(Host.Previews, 1);
        EXPECT_TRUE(F->isVisible());
        EXPECT_TRUE(kmtest::Press(F.get(), "NExit"));
    });
    EXPECT_EQ(F->ShowModal(), 0);
    EXPECT_EQ(Host.Previews, 1);
}

// The options change the main window's settings and the surface at once.
TEST_F(DesignerCommands, OptionsChangeTheSettingsAndTheSurface)
{
    Open();
    const bool Grid = Settings.ReportShowGrid;
    EXPECT_TRUE(kmtest::Press(F.get(), "NGridShow"));
    EXPECT_EQ(Settings.ReportShowGrid, !Grid);
    EXPECT_EQ(F->ReportDesignerBox->ShowGrid(), !Grid);
    EXPECT_TRUE(kmtest::Press(F.get(), "NGridShow"));
    for (TkmMenuItem* I : {F->N4Units, F->N12Units, F->N8Units}) {
        EXPECT_TRUE(kmtest::Press(F.get(), I->objectName()));
        EXPECT_EQ(Settings.ReportGridSize, I->property("Tag").toInt());
        EXPECT_EQ(F->ReportDesignerBox->GridSize(), Settings.ReportGridSize);
        EXPECT_TRUE(I->isChecked());
    }
    EXPECT_TRUE(kmtest::Press(F.get(), "NInverse"));
    EXPECT_TRUE(Settings.ReportInverse);
    EXPECT_TRUE(kmtest::Press(F.get(), "NBlack"));
    EXPECT_FALSE(Settings.ReportInverse);
    const bool Hints = Settings.ReportHints;
    EXPECT_TRUE(kmtest::Press(F.get(), "NHints"));
    EXPECT_EQ(Settings.ReportHints, !Hints);
    EXPECT_TRUE(kmtest::Press(F.get(), "NHints"));
    EXPECT_EQ(Settings.ReportHints, Hints);
    // F11 shows and hides the inspector.
    ASSERT_TRUE(F->Insp()->isVisible());
    QTest::keyClick(F->ReportDesignerBox, Qt::Key_F11);
    EXPECT_FALSE(F->Insp()->isVisible());
    EXPECT_FALSE(F->NProperties->isChecked());
    QTest::keyClick(F->ReportDesignerBox, Qt::Key_F11);
    EXPECT_TRUE(F->Insp()->isVisible());
}

// The popup's main-property item: shown for one label with its text, hidden for two.
TEST_F(DesignerCommands, PopupMainPropertyItemFollowsTheSelection)
{
    Open();
    Select({"Label2"});
    F->TemplatePopupPopup();
    EXPECT_TRUE(F->NProperty->isVisible());
    EXPECT_EQ(F->NProperty->text(), GetLangStr(40521));
    EXPECT_TRUE(F->NFont->isVisible());
    Select({"Label2", "Label3"});
    F->TemplatePopupPopup();
    EXPECT_FALSE(F->NProperty->isVisible());
    EXPECT_FALSE(F->NFont->isVisible());
}

// A right click on a label of the surface opens the window's popup menu on it: on a label not
// selected it selects that label alone and offers its main property; on one of two selected
// labels it keeps both, offers no main property, and Delete chosen there removes both as one step.
TEST_F(DesignerCommands, RightClickOnALabelOpensItsPopupMenu)
{
    Open();
    TkmReportDesignerBox* Box = F->ReportDesignerBox;
    const QRect R = Box->GetSelectedObjectScreenRect(Obj("Label3"));
    ASSERT_TRUE(Box->viewport()->rect().contains(R.center())) << "Label3 is out of view";

    Select({"Label2"});
    ASSERT_TRUE(kmtest::OpenContextMenu(Box->PaintBox(), R.center()));
    EXPECT_EQ(kmtest::OpenPopupMenu(), F->TemplatePopup);
    EXPECT_EQ(Box->SelectedObjects(), QList<TKMPrintable*>{Obj("Label3")});
    EXPECT_TRUE(F->NProperty->isVisible());
    EXPECT_EQ(F->NProperty->text(), GetLangStr(40521));
    EXPECT_TRUE(F->NFont->isVisible());
    F->TemplatePopup->hide();

    Select({"Label2", "Label3"});
    ASSERT_TRUE(kmtest::OpenContextMenu(Box->PaintBox(), R.center()));
    EXPECT_EQ(kmtest::OpenPopupMenu(), F->TemplatePopup);
    EXPECT_EQ(Box->SelectedObjects().size(), 2);
    EXPECT_FALSE(F->NProperty->isVisible());
    EXPECT_FALSE(F->NFont->isVisible());
    const qsizetype Before = Steps();
    ASSERT_TRUE(kmtest::ChooseFromOpenMenu(QStringLiteral("NDelete")));
    EXPECT_EQ(Obj("Label2"), nullptr);
    EXPECT_EQ(Obj("Label3"), nullptr);
    EXPECT_EQ(Steps(), Before + 1);
    EXPECT_EQ(kmtest::OpenPopupMenu(), nullptr);
}

// --- The inspector's cell editor and the command states ------------------------------------------

#include "ExprFrm.h"
#include "KMReport_Pictures.h"
#include "kmAppUtils.h"
#include "KMReport_Shapes.h"
#include "TCustomComboBox.h"
#include "kmDock.h"
#include "kmSynEdit.h"

#include <QDropEvent>
#include <QMimeData>
#include <QSet>

namespace {

// The first object of a class in the report (bands in index order, then the sheet).
template <class T>
T* FirstOf(TKMReport& R)
{
    for (qint32 B = 0; B <= 12; ++B)
        if (TKMBand* Band = R.Bands(TKMBandIndex(B)))
            for (int I = 0; I < Band->ComponentCount(); ++I)
                if (auto* O = qobject_cast<T*>(Band->Components(I)))
                    return O;
    return nullptr;
}

// The inspector's row of a code, made the current row as a user does by a click on it: the
// editor opens on it with the keyboard.
QLineEdit* EditRow(TRepFrm* F, qint32 Code)
{
    TInspFrm* I = F->Insp();
    const qint32 Row = F->InspModel->GetRow(QString::number(Code));
    if (Row < 0)
        return nullptr;
    I->Grid->setFocus();
    I->Grid->SetRow(Row);
    I->Grid->SetCol(1);
    QCoreApplication::processEvents();
    QLineEdit* E = I->Grid->InplaceEditor();
    if (E && !E->hasFocus())
        E->setFocus();
    return E && E->isVisible() ? E : nullptr;
}

// Types Text over the editor's whole value (a user's typing after the editor selected it).
void TypeOver(QLineEdit* E, const QString& Text)
{
    E->selectAll();
    QTest::keyClicks(E, Text);
}

QString RowValue(TRepFrm* F, qint32 Code)
{
    const qint32 Row = F->InspModel->GetRow(QString::number(Code));
    return Row < 0 ? QString() : F->Insp()->Grid->Cells(1, Row);
}

} // namespace

// An open cell editor follows its row when the value changes from elsewhere (the expression
// builder's OK, Undo, another selection), and Enter then applies only what was typed in it since:
// before, the editor kept the old text and Enter wrote it back over the change.
TEST_F(DesignerCommands, CellEditorFollowsItsRowAndEnterAppliesOnlyWhatWasTyped)
{
    Open();
    auto* Ex = FirstOf<TKMExpression>(Report);
    ASSERT_NE(Ex, nullptr);

    // The builder's OK.
    Select({qPrintable(Ex->Name())});
    QLineEdit* E = EditRow(F.get(), 312);
    ASSERT_NE(E, nullptr);
    TypeOver(E, QStringLiteral("1 + 1"));
    apptest::WhenShown<TExprFrm>([](TExprFrm* D) {
        D->Edit1->SetText(QStringLiteral("2 + 3"));
        D->OKBtn->click();
    });
    // Ctrl+Enter opens the row's dialog from the keyboard.
    QTest::keyClick(E, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(Ex->Text(), QStringLiteral("2 + 3"));
    EXPECT_EQ(E->text(), QStringLiteral("2 + 3"));
    qsizetype Before = Steps();
    QTest::keyClick(E, Qt::Key_Return);
    EXPECT_EQ(Ex->Text(), QStringLiteral("2 + 3"));
    EXPECT_EQ(Steps(), Before);

    // Undo from the tool bar while a text is typed in the editor.
    Select({"Label2"});
    const QString Old = Label("Label2")->Text();
    E = EditRow(F.get(), 301);
    ASSERT_NE(E, nullptr);
    TypeOver(E, QStringLiteral("First"));
    QTest::keyClick(E, Qt::Key_Return);
    ASSERT_EQ(Label("Label2")->Text(), QStringLiteral("First"));
    E = F->Insp()->Grid->InplaceEditor();
    TypeOver(E, QStringLiteral("Typed"));
    KM_PRESS(F.get(), "UndoBtn");
    EXPECT_EQ(Label("Label2")->Text(), Old);
    EXPECT_EQ(RowValue(F.get(), 301), Old);
    EXPECT_EQ(E->text(), Old);
    Before = Steps();
    QTest::keyClick(E, Qt::Key_Return);
    EXPECT_EQ(Label("Label2")->Text(), Old);
    EXPECT_EQ(Steps(), Before);
    // Redo shows the redone value in the editor too.
    KM_PRESS(F.get(), "RedoBtn");
    EXPECT_EQ(E->text(), QStringLiteral("First"));

    // Another selection: the editor shows the new object's value; nothing typed is applied to it.
    Select({"Label2"});
    E = EditRow(F.get(), 134);
    ASSERT_NE(E, nullptr);
    TypeOver(E, QStringLiteral("77"));
    const qint32 W2 = Obj("Label2")->WidthPix(), W3 = Obj("Label3")->WidthPix();
    Select({"Label3"});
    F->UpdateSelection();
    E = F->Insp()->Grid->InplaceEditor();
    ASSERT_TRUE(E && E->isVisible());
    EXPECT_EQ(E->text(), RowValue(F.get(), 134));
    EXPECT_FALSE(E->text().contains(QStringLiteral("77")));
    Before = Steps();
    QTest::keyClick(E, Qt::Key_Return);
    EXPECT_EQ(Obj("Label3")->WidthPix(), W3);
    EXPECT_EQ(Obj("Label2")->WidthPix(), W2);
    EXPECT_EQ(Steps(), Before);
}

// Undo of a report property while the report node is shown: the row shows the undone value also
// when the user has moved on to another row (before, only printables had their rows re-read).
TEST_F(DesignerCommands, UndoOfAReportPropertyShowsInItsRow)
{
    Report.ReportOptions()->SetAuthor(QStringLiteral("Ann"));
    Open();
    F->ReportDesignerBox->SelectReport();
    ASSERT_EQ(F->InspModel->AbsIndex, 0);
    QLineEdit* E = EditRow(F.get(), 10);
    ASSERT_NE(E, nullptr);
    TypeOver(E, QStringLiteral("Bob"));
    QTest::keyClick(E, Qt::Key_Return);
    ASSERT_EQ(Report.ReportOptions()->Author(), QStringLiteral("Bob"));
    ASSERT_NE(EditRow(F.get(), 12), nullptr);
    KM_PRESS(F.get(), "UndoBtn");
    EXPECT_EQ(Report.ReportOptions()->Author(), QStringLiteral("Ann"));
    EXPECT_EQ(RowValue(F.get(), 10), QStringLiteral("Ann"));
    KM_PRESS(F.get(), "RedoBtn");
    EXPECT_EQ(RowValue(F.get(), 10), QStringLiteral("Bob"));
}

// Transparent and Checked typed as Yes into the inspector: stored true on a check box, a picture
// and two pictures at once, as the saved template says.
TEST_F(DesignerCommands, TransparentAndCheckedYesAreStored)
{
    TKMBand* Band = Report.Bands(biData);
    auto* Check = new TKMCheckbox(Band);
    Check->SetName(QStringLiteral("Check1"));
    Check->SetChecked(false);
    for (const char* N : {"Image1", "Image2", "Image3"}) {
        auto* Img = new TKMImage(Band);
        Img->SetName(QLatin1String(N));
        Img->SetTransparent(false);
    }
    Open();
    auto TypeYes = [this](std::initializer_list<const char*> Objects, qint32 Code) {
        Select(Objects);
        F->UpdateSelection();
        QLineEdit* E = EditRow(F.get(), Code);
        ASSERT_NE(E, nullptr) << Code;
        TypeOver(E, YesNoText(true));
        QTest::keyClick(E, Qt::Key_Return);
        EXPECT_EQ(RowValue(F.get(), Code), YesNoText(true)) << Code;
    };
    ASSERT_NO_FATAL_FAILURE(TypeYes({"Check1"}, 183));
    ASSERT_NO_FATAL_FAILURE(TypeYes({"Check1"}, 182));
    ASSERT_NO_FATAL_FAILURE(TypeYes({"Image1"}, 182));
    ASSERT_NO_FATAL_FAILURE(TypeYes({"Image2", "Image3"}, 182));
    FocusSurface();
    EXPECT_TRUE(F->windowTitle().endsWith(QStringLiteral(" *"))) << F->windowTitle().toStdString();
    KM_PRESS(F.get(), "SaveBtn");
    ASSERT_EQ(Host.Saves, 1);
    // The caption follows the saved state.
    EXPECT_FALSE(F->windowTitle().endsWith(QStringLiteral(" *"))) << F->windowTitle().toStdString();
    EXPECT_FALSE(F->SaveBtn->isEnabled());
    QFile In(File);
    ASSERT_TRUE(In.open(QIODevice::ReadOnly));
    const QString Text = QString::fromUtf8(In.readAll());
    EXPECT_EQ(Text.count(QStringLiteral("Transparent = True")), 4) << Text.toStdString();
    TKMReport Back;
    Back.LoadFromFile(File);
    auto* C = qobject_cast<TKMCheckbox*>(Back.FindComponentByName(QStringLiteral("Check1")));
    ASSERT_NE(C, nullptr);
    EXPECT_TRUE(C->GetChecked());
    EXPECT_TRUE(C->Transparent());
    for (const char* N : {"Image1", "Image2", "Image3"}) {
        auto* Img = qobject_cast<TKMImage*>(Back.FindComponentByName(QLatin1String(N)));
        ASSERT_NE(Img, nullptr) << N;
        EXPECT_TRUE(Img->Transparent()) << N;
    }
}

namespace {

// The object names the structure tree lists (sheet and bands) and the inspector's object list.
QSet<QString> TreeObjectNames(TRepFrm* F)
{
    QSet<QString> Names;
    TTreeFrm* T = F->Tree();
    for (int I = 0; I < T->PageNode()->childCount(); ++I)
        Names.insert(T->PageNode()->child(I)->text(0));
    for (int B = 0; B < T->BandsNode()->childCount(); ++B)
        for (int I = 0; I < T->BandsNode()->child(B)->childCount(); ++I)
            Names.insert(T->BandsNode()->child(B)->child(I)->text(0));
    return Names;
}

QSet<QString> ReportObjectNames(TKMReport& R)
{
    QSet<QString> Names;
    for (qint32 B = 0; B <= 12; ++B)
        if (TKMBand* Band = R.Bands(TKMBandIndex(B)))
            for (int I = 0; I < Band->ComponentCount(); ++I)
                Names.insert(Band->Components(I)->Name());
    for (int I = 0; I < R.ComponentCount(); ++I)
        if (!qobject_cast<TKMBand*>(R.Components(I)))
            Names.insert(R.Components(I)->Name());
    return Names;
}

} // namespace

// A template dropped on the window: the tree and the inspector's object list show the new
// report's objects and no other.
TEST_F(DesignerCommands, DroppedTemplateRebuildsTheTreeAndTheObjectList)
{
    Open();
    const QString Other = FDir.file(QStringLiteral("customers.dtt"));
    ASSERT_TRUE(QFile::copy(apptest::ExampleReport("customer-list.dtt"), Other));
    ASSERT_EQ(TreeObjectNames(F.get()), ReportObjectNames(Report));
    QMimeData Data;
    Data.setUrls({QUrl::fromLocalFile(Other)});
    QDragEnterEvent Enter(QPoint(200, 200), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(F.get(), &Enter);
    ASSERT_TRUE(Enter.isAccepted());
    QDropEvent Drop(QPointF(200, 200), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(F.get(), &Drop);
    // The template is read once the drop has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Report.TemplateFileName().endsWith(QStringLiteral("customers.dtt")); },
                                5000));
    const QSet<QString> Want = ReportObjectNames(Report);
    EXPECT_EQ(TreeObjectNames(F.get()), Want);
    QSet<QString> Listed;
    TCustomComboBox* Combo = F->Insp()->ObjectCombo;
    for (int I = 0; I < Combo->count(); ++I)
        Listed.insert(Combo->itemText(I));
    for (const QString& N : Want)
        EXPECT_TRUE(Listed.contains(N)) << N.toStdString();
    EXPECT_FALSE(Listed.contains(QStringLiteral("DBText13")));
}

namespace {

// Every visible leaf item of a menu and its submenus.
void MenuItems(QMenu* M, QList<QAction*>& Out)
{
    for (QAction* A : M->actions()) {
        if (A->isSeparator() || !A->isVisible())
            continue;
        if (A->menu())
            MenuItems(A->menu(), Out);
        else
            Out << A;
    }
}

} // namespace

// The states of every visible command of the window (main menu, popup menu, tool bars) with
// nothing selected, with a label selected, and with a label selected after changes, an undo and a
// copy. A command that no state enables is a fault unless the window disables it by design.
TEST_F(DesignerCommands, EveryVisibleCommandHasItsStateInEachSelection)
{
    Open();
    // Expected: nothing selected, one label, one label after changes (modified, undo, redo,
    // clipboard).
    struct TState {
        bool None, One, Changed;
    };
    const TState All{true, true, true}, Edit{false, true, true}, Later{false, false, true};
    QHash<QString, TState> Want;
    for (const char* N : {"NReportSettings", "NPageSettings", "NPreview", "NExit", "NClearAll", "NModern", "NClassic",
                          "NElegant", "NShadowed", "NRounded", "NGrayed", "NSelectAll", "NFind", "NFindNext",
                          "NStandard", "NFormat", "NLines", "NPalette", "NAlignment", "NTree", "NInsp", "NGridShow",
                          "N4Units", "N8Units", "N12Units", "NBandLabels", "NHints", "NBlack", "NInverse",
                          "NHelpTopic", "NTops", "NBottoms", "NLefts", "NRights", "NHeights", "NWidths",
                          "NProperties", "NFont", "NProperty", "ViewBtn", "RecreateBtn", "FindBtn", "TBtn", "BBtn",
                          "LBtn", "RBtn", "HBtn", "WBtn", "UnselectBtn", "LabelBtn", "DBTextBtn", "FileTextBtn",
                          "ExpressionBtn", "ImageBtn", "DBImageBtn", "FileImageBtn", "FileIconBtn", "ShapeBtn",
                          "CheckBtn", "DBCheckBtn"})
        Want.insert(QLatin1String(N), All);
    for (const char* N : {"NCut1", "NCopy1", "NDelete1", "NCut", "NCopy", "NDelete", "NMovetoTop", "NMoveToBottom",
                          "CutBtn", "CopyBtn", "DelBtn", "FrontBtn", "BackBtn", "FontCombo", "FSizeCombo", "FColorBtn",
                          "BoldBtn", "ItalicBtn", "UnderlineBtn", "LeftBtn", "CenterBtn", "RightBtn", "TopBtn",
                          "VCenterBtn", "BottomBtn", "LFrameBtn", "RFrameBtn", "TFrameBtn", "BFrameBtn", "FrameBtn",
                          "NoFrameBtn", "LColorBtn", "ColorBtn", "LStyleBtn"})
        Want.insert(QLatin1String(N), Edit);
    for (const char* N : {"NSave1", "NSave", "SaveBtn", "NUndo", "UndoBtn", "NRedo", "RedoBtn", "NPaste1", "NPaste",
                          "PasteBtn"})
        Want.insert(QLatin1String(N), Later);
    // Disabled by design: the creating options are not part of the program.
    const QSet<QString> AlwaysOff{QStringLiteral("NCreating")};

    auto Commands = [this] {
        QList<QObject*> Out;
        QList<QAction*> Items;
        for (QAction* Top : F->MainMenu->actions())
            if (Top->menu())
                MenuItems(Top->menu(), Items);
        F->TemplatePopupPopup();
        MenuItems(F->TemplatePopup, Items);
        for (QAction* A : Items)
            Out << A;
        for (TkmToolBar* Bar : {F->Panel1, F->Panel2, F->Panel3, F->Panel4, F->AlignPanel})
            for (QWidget* W : Bar->findChildren<QWidget*>())
                if ((qobject_cast<TkmSoftButton*>(W) || qobject_cast<QComboBox*>(W)) && W->isVisible() &&
                    !W->objectName().isEmpty())
                    Out << W;
        return Out;
    };
    auto Enabled = [](QObject* O) {
        if (auto* A = qobject_cast<QAction*>(O))
            return A->isEnabled();
        return static_cast<QWidget*>(O)->isEnabled();
    };
    // Per command and state: 1 enabled, 0 disabled, -1 not shown in that state.
    QHash<QString, QList<int>> Seen;
    // Each state is reached as a user reaches it, and the commands are read as the window left
    // them: the window as it opened, a click on the label, then keys.
    for (int State = 0; State < 3; ++State) {
        if (State == 1) {
            TkmReportDesignerBox* Box = F->ReportDesignerBox;
            const QRect R = Box->GetSelectedObjectScreenRect(Obj("Label2"));
            ASSERT_TRUE(Box->viewport()->rect().contains(R.center())) << "Label2 is out of view";
            QTest::mouseClick(Box->PaintBox(), Qt::LeftButton, {}, R.center());
            ASSERT_EQ(Box->SelectedObjects().size(), 1);
            ASSERT_EQ(Box->SelectedObjects().first(), Obj("Label2"));
        } else if (State == 2) {
            FocusSurface();
            KM_PRESS_KEY(F.get(), QKeySequence(Qt::CTRL | Qt::Key_B));
            KM_PRESS_KEY(F.get(), QKeySequence(Qt::CTRL | Qt::Key_B));
            KM_PRESS_KEY(F.get(), QKeySequence(Qt::CTRL | Qt::Key_Z));
            KM_PRESS_KEY(F.get(), QKeySequence(Qt::CTRL | Qt::Key_C));
            ASSERT_TRUE(Report.CanUndo());
            ASSERT_TRUE(Report.CanRedo());
        }
        QCoreApplication::processEvents();
        for (QObject* O : Commands()) {
            QList<int>& S = Seen[O->objectName()];
            if (S.isEmpty())
                S = {-1, -1, -1};
            S[State] = Enabled(O) ? 1 : 0;
        }
    }
    for (auto It = Seen.cbegin(); It != Seen.cend(); ++It) {
        const QString& Name = It.key();
        const QList<int>& S = It.value();
        if (AlwaysOff.contains(Name)) {
            EXPECT_FALSE(S.contains(1)) << Name.toStdString();
            continue;
        }
        EXPECT_TRUE(S.contains(1)) << Name.toStdString() << " is disabled in every state it is shown in";
        const auto W = Want.constFind(Name);
        if (W == Want.cend()) {
            ADD_FAILURE() << Name.toStdString() << " has no expected state";
            continue;
        }
        const bool Expected[3] = {W->None, W->One, W->Changed};
        for (int State = 0; State < 3; ++State)
            if (S[State] >= 0) {
                EXPECT_EQ(S[State] == 1, Expected[State]) << Name.toStdString() << " in state " << State;
            }
    }
}
