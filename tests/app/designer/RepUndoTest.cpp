// Undo and redo in the designer window: what the window refreshes from the data text of the
// command group that the report took back or repeated.
#include <gtest/gtest.h>

#include "KMReport_Options.h"
#include "DesignerFixture.h"
#include "kmPrinter.h"

#include <QTreeWidgetItem>

namespace {

using Undo = DesignerOnReport;

QStringList L(std::initializer_list<const char*> Items)
{
    QStringList R;
    for (const char* I : Items)
        R.append(QLatin1String(I));
    return R;
}

// A main window that notes when it applies the report's page options, and what printer the
// report then named.
class TRecordingHost : public TDesignerHost {
public:
    bool ApplyPageOptions() override
    {
        Log.append(QStringLiteral("apply ") + MainReport->ReportOptions()->PrinterName());
        return true;
    }
    void OnActivateApp() override {}
    void OnDeactivateApp() override {}
    void ShowLoadedTemplate(const QString&) override {}
    QRect HostFrame() const override { return {}; }
    void SaveReportFile() override {}
    void SaveReportFileAs() override {}
    bool CheckReportToSave(bool) override { return true; }
    void PreviewOverDesigner() override {}
    QStringList Log;
};

} // namespace

TEST_F(Undo, DataTextTable)
{
    Open();
    Select({"Label1"});
    const struct {
        const char* Data;
        QStringList Refresh;
    } Cases[] = {
        // An empty text changes nothing.
        {"", {}},
        {"|  |", {}},
        // Three moves, one of the selected object: its row once, one page size and one redraw.
        {"Type=ChangeIntegerProperty;ComponentName=Label2;PropertyName=TopPix|"
         "Type=ChangeIntegerProperty;ComponentName=Label1;PropertyName=TopPix|"
         "Type=ChangeIntegerProperty;ComponentName=Label3;PropertyName=TopPix",
         L({"row 133", "page size", "surface"})},
        // Another object's change reads no row but keeps its flags.
        {"Type=ChangeStringProperty;ComponentName=Label2;PropertyName=FontName",
         L({"page size", "surface", "text"})},
        // A creation or deletion reads no row, whatever its name says.
        {"Type=CreateDeleteObject;ComponentName=Label1;ClassName=;Parent=Report", L({"page size", "surface", "tree"})},
        // Unknown kinds and properties, data set and source types: nothing.
        {"Type=ChangeCheckboxTypeProperty;ComponentName=Label1;PropertyName=CheckboxType", {}},
        {"Type=ChangeDataSetTypeProperty;ComponentName=Label1;PropertyName=TopPix", {}},
        // Keys in any case; a frame side refreshes the layout controls.
        {"type=InvertBooleanProperty;componentname=Label2;propertyname=LeftBorderVisible",
         L({"page size", "surface", "layout"})},
        // The report's printer: page setup before the page size.
        {"Type=ChangeStringProperty;PropertyName=PrinterName", L({"page setup", "page size"})},
    };
    for (const auto& C : Cases) {
        Frm->ReportUndoRedo(&Report, QLatin1String(C.Data));
        EXPECT_EQ(Frm->LastUndoRefresh, C.Refresh) << C.Data;
    }
}

TEST_F(Undo, MovesOfThreeObjectsAreOneStepAndTheShownRowFollows)
{
    Open();
    Select({"Label1"});
    const QString Before = RowText(133);
    TUndoRedoManager* Mgr = Report.UndoRedoManager();
    Mgr->BeginTransaction();
    for (const char* N : {"Label2", "Label1", "Label3"})
        Obj(N)->SetTopPix(40);
    Mgr->ExecCommandGroup();
    Mgr->EndTransaction();
    Frm->InspModel->Cancelling(Row(133));
    ASSERT_NE(RowText(133), Before);
    Frm->ReportDesignerBox->InvalidatedRects.clear();
    Frm->UndoBtnClick();
    EXPECT_EQ(Frm->LastUndoRefresh, L({"row 133", "page size", "surface"}));
    EXPECT_EQ(RowText(133), Before);
    EXPECT_EQ(Obj("Label3")->TopPix(), 4);
    Frm->RedoBtnClick();
    EXPECT_EQ(Obj("Label2")->TopPix(), 40);
    EXPECT_EQ(Frm->LastUndoRefresh, L({"row 133", "page size", "surface"}));
}

TEST_F(Undo, UndoingADeletionRebuildsTheTreeAndLeavesNoDeletedObjectSelected)
{
    Open();
    Select({"Label2", "Label3"});
    Frm->ReportDesignerBox->DeleteSelection();
    ASSERT_EQ(Obj("Label2"), nullptr);
    ASSERT_EQ(Steps(), 1);
    Frm->UndoBtnClick();
    EXPECT_EQ(Frm->LastUndoRefresh, L({"page size", "surface", "tree"}));
    ASSERT_NE(Obj("Label2"), nullptr);
    EXPECT_NE(Frm->Tree()->GetNodeFromObject(Obj("Label2")), nullptr);
    // Redo deletes them again: nothing deleted stays selected or in the tree.
    Select({"Label2", "Label1"});
    Frm->RedoBtnClick();
    EXPECT_EQ(Obj("Label2"), nullptr);
    for (TKMPrintable* O : Frm->ReportDesignerBox->SelectedObjects())
        EXPECT_NE(O, nullptr);
    EXPECT_EQ(Frm->Tree()->FindNodeByName(QStringLiteral("Label2")), nullptr);
    EXPECT_NE(Frm->Tree()->FindNodeByName(QStringLiteral("Label1")), nullptr);
}

TEST_F(Undo, UndoingARenameKeepsTheObjectSelectedUnderItsOldName)
{
    Open();
    Select({"Label1"});
    TKMPrintable* O = Obj("Label1");
    Frm->InspModel->ApplyRowValue(Row(102), QStringLiteral("Renamed"));
    ASSERT_EQ(O->Name(), QStringLiteral("Renamed"));
    ASSERT_EQ(Steps(), 1);
    Frm->UndoBtnClick();
    EXPECT_EQ(O->Name(), QStringLiteral("Label1"));
    EXPECT_TRUE(Frm->ReportDesignerBox->IsObjectSelected(O));
    EXPECT_EQ(Frm->ReportDesignerBox->SelectedObjects().size(), 1);
    QTreeWidgetItem* Node = Frm->Tree()->Tree->currentItem();
    ASSERT_NE(Node, nullptr);
    EXPECT_EQ(Frm->Tree()->GetObjectFromNode(Node), O);
    EXPECT_TRUE(Node->isSelected());
    EXPECT_EQ(Frm->Tree()->FindNodeByName(QStringLiteral("Renamed")), nullptr);
    EXPECT_EQ(RowText(102), QStringLiteral("Label1"));
}

TEST_F(Undo, PrinterNameUndoneAndRedoneAppliesThePageOptionsBeforeThePageSize)
{
    const QString Queue = qEnvironmentVariable("KM_TEST_PRINTER");
    if (Queue.isEmpty())
        GTEST_SKIP() << "no CUPS test queue configured";
    TRecordingHost Host;
    DesignerHost = &Host;
    Open();
    Frm->ReportDesignerBox->SelectReport();
    Report.ReportOptions()->SetPrinterName(Queue);
    ASSERT_EQ(Steps(), 1);
    Frm->UndoBtnClick();
    // The report node is shown: its printer row is read again.
    EXPECT_EQ(Frm->LastUndoRefresh, L({"row 4", "page setup", "page size"}));
    EXPECT_EQ(Host.Log, QStringList{QStringLiteral("apply ")});
    Frm->RedoBtnClick();
    EXPECT_EQ(Host.Log.value(1), QStringLiteral("apply ") + Queue);
    EXPECT_EQ(Frm->LastUndoRefresh, L({"row 4", "page setup", "page size"}));
    Frm.reset();
    DesignerHost = nullptr;
}
