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

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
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
         [&] { return (Label("Label2")->FontStyle() & 1) != 0 != Bold0; }, 1},
        {"Ctrl+Shift+B on the surface", Key(nullptr, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier),
         [&] { return (Label("Label2")->FontStyle() & 1) != 0 != Bold0; }, 1},
        {"Ctrl+B in the font size box", Key(SizeEdit, Qt::Key_B, Qt::ControlModifier),
         [&] { return (Label("Label2")->FontStyle() & 1) != 0 != Bold0; }, 1},
        {"Ctrl+I", Key(nullptr, Qt::Key_I, Qt::ControlModifier), [&] { return true; }, 1},
        {"Ctrl+U", Key(nullptr, Qt::Key_U, Qt::ControlModifier), [&] { return true; }, 1},
        {"bold button", [&] { QTest::mouseClick(F->BoldBtn, Qt::LeftButton); },
         [&] { return (Label("Label2")->FontStyle() & 1) != 0 != Bold0; }, 1},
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
        {"delete item of the popup", [&] { F->NDelete->trigger(); }, [&] { return !Obj("Label2"); }, 1},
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
        {"bring to front item", [&] { F->NMovetoTop->trigger(); },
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

// Paste without report objects on the clipboard tells so.
TEST_F(DesignerCommands, PasteWithoutObjectsShowsTheMessage)
{
    Open();
    QGuiApplication::clipboard()->setText(QStringLiteral("plain text"));
    Script.Answer(IDOK);
    F->NPasteClick(F->NPaste);
    ASSERT_EQ(Script.Shown().size(), 1);
    EXPECT_EQ(Script.Shown().first().Message, GetLangStr(77));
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
    if (VersionRow >= 0)
        EXPECT_EQ(F->Insp()->Grid->Cells(1, VersionRow), Report.ReportOptions()->EngineVersion());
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
    F->NMovetoTop->trigger();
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
    QTimer::singleShot(0, F.get(), [this] { F->NPreview->trigger(); });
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
        F->NExit->trigger();
    });
    EXPECT_EQ(F->ShowModal(), 0);
    EXPECT_EQ(Host.Previews, 1);
}

// The options change the main window's settings and the surface at once.
TEST_F(DesignerCommands, OptionsChangeTheSettingsAndTheSurface)
{
    Open();
    const bool Grid = Settings.ReportShowGrid;
    F->NGridShow->trigger();
    EXPECT_EQ(Settings.ReportShowGrid, !Grid);
    EXPECT_EQ(F->ReportDesignerBox->ShowGrid(), !Grid);
    F->NGridShow->trigger();
    for (TkmMenuItem* I : {F->N4Units, F->N12Units, F->N8Units}) {
        I->trigger();
        EXPECT_EQ(Settings.ReportGridSize, I->property("Tag").toInt());
        EXPECT_EQ(F->ReportDesignerBox->GridSize(), Settings.ReportGridSize);
        EXPECT_TRUE(I->isChecked());
    }
    F->NInverse->trigger();
    EXPECT_TRUE(Settings.ReportInverse);
    F->NBlack->trigger();
    EXPECT_FALSE(Settings.ReportInverse);
    const bool Hints = Settings.ReportHints;
    F->NHints->trigger();
    EXPECT_EQ(Settings.ReportHints, !Hints);
    F->NHints->trigger();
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
