// The designer's structure tree over a report on a design surface: its nodes, pictures and the
// inspector's object list after UpdateTree, finding nodes, the check boxes that show and hide
// objects as undoable edits, the keys it forwards and where a dropped inspector docks.
#include <gtest/gtest.h>

#include "ToolWindowsFixture.h"

#include "KMReport_Shapes.h"
#include "KMReport_TextObjects.h"
#include "TCustomComboBox.h"
#include "kmLang.h"

#include <QImage>
#include <QSet>
#include <QKeyEvent>
#include <QTest>

namespace {

// One label in the data band and one shape lying on the page.
void AddLabelAndShape(TKMReport& R)
{
    // The parent passed to each constructor decides where the object turns up in the tree: the
    // label is built on the data band and is listed under that band's row, the shape is built on
    // the report itself and is listed under the page node.
    TKMBand* Data = R.Bands(biData);
    Data->SetVisible(true);
    Data->SetHeightPix(100);
    auto* L = new TKMLabel(Data);
    L->SetName(QStringLiteral("Label1"));
    L->SetWidthPix(60);
    L->SetHeightPix(20);
    auto* S = new TKMShape(&R);
    S->SetName(QStringLiteral("Shape1"));
    S->SetLeftPix(300);
    S->SetTopPix(300);
    S->SetWidthPix(40);
    S->SetHeightPix(40);
}

// Both sides of a picture comparison are brought to ARGB32, because QImage treats images of
// different formats as unequal even when they look the same.
QImage Picture(const QIcon& I) { return I.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32); }

} // namespace

TEST_F(ToolWindows, UpdateTreeBuildsNodesPicturesAndTheInspectorList)
{
    // The objects exist before the designer opens, so the tree is expected to list them without a
    // further call to UpdateTree.
    AddLabelAndShape(Report);
    Open();
    // Fixed nodes: report, data source, page, bands, thirteen bands in page order.
    ASSERT_EQ(Tree->AbsoluteCount(), 17 + 2);
    EXPECT_EQ(Tree->NodeAt(0)->text(0), QStringLiteral("Report"));
    EXPECT_EQ(Tree->NodeAt(1)->text(0), QStringLiteral("Data Source"));
    // These are the English texts, so the comparison depends on the English pack being the active
    // one.
    const QStringList BandsInOrder = {"Page Header", "Report Title", "Column Header", "Group Header",
                                      "Subgroup 1 Header", "Subgroup 2 Header", "Data", "Subgroup 2 Totals",
                                      "Subgroup 1 Totals", "Group Totals", "Page Totals", "Totals",
                                      "Page Footer"};
    QTreeWidgetItem* Bands = Tree->BandsNode();
    ASSERT_EQ(Bands->childCount(), 13);
    for (int Row = 0; Row < 13; ++Row) {
        EXPECT_EQ(Bands->child(Row)->text(0), BandsInOrder.at(Row));
        EXPECT_TRUE(Bands->child(Row)->font(0).bold());
        // A tree row is not used as a band type directly; BandOfTreeRow translates the page order
        // of the rows into the report's band type.
        EXPECT_EQ(Tree->GetObjectFromNode(Bands->child(Row)), Report.Bands(BandOfTreeRow(Row)));
    }
    // The page node holds the shape; the data band's row (row 6) the label.
    QTreeWidgetItem* Page = Tree->PageNode();
    // This has to stop the test on failure, since child(0) returns null for an empty node and the
    // next lines dereference it.
    ASSERT_EQ(Page->childCount(), 1);
    QTreeWidgetItem* Shape = Page->child(0);
    EXPECT_EQ(Shape->text(0), QStringLiteral("Shape1"));
    EXPECT_FALSE(Shape->font(0).bold());
    EXPECT_EQ(Picture(Shape->icon(0)), QImage(QStringLiteral(":/designer/node-10.png")).convertToFormat(QImage::Format_ARGB32));
    ASSERT_EQ(Bands->child(6)->childCount(), 1);
    QTreeWidgetItem* Label = Bands->child(6)->child(0);
    EXPECT_EQ(Label->text(0), QStringLiteral("Label1"));
    EXPECT_EQ(Picture(Label->icon(0)), QImage(QStringLiteral(":/designer/node-5.png")).convertToFormat(QImage::Format_ARGB32));
    // Two pictures that failed to load would both be null images and compare equal, so this also
    // keeps the two picture checks above from passing on empty icons.
    EXPECT_NE(Picture(Label->icon(0)), Picture(Shape->icon(0)));
    EXPECT_EQ(Tree->GetObjectFromNode(Label), Obj("Label1"));
    // The lookup is checked in both directions, from node to object for the label and from object
    // to node for the shape.
    EXPECT_EQ(Tree->GetNodeFromObject(Obj("Shape1")), Shape);
    // Shown objects and the visible data band have ticked boxes, hidden bands empty ones, the
    // fixed nodes none.
    EXPECT_EQ(TTreeFrm::StateIndex(Label), 2);
    // State 2 is a ticked box, 1 an empty box and 0 no box at all.
    EXPECT_EQ(TTreeFrm::StateIndex(Bands->child(6)), 2);
    EXPECT_EQ(TTreeFrm::StateIndex(Tree->NodeAt(tnReport)), 0);

    // The inspector's list: sixteen fixed entries and the two objects, with their codes.
    TCustomComboBox* C = Insp->ObjectCombo;
    // Sixteen is one less than the seventeen fixed nodes, because the node that groups the bands
    // has no entry in the list; the lookup of "Bands" below therefore gives -1.
    ASSERT_EQ(C->count(), 16 + 2);
    auto Code = [C](const char* Text) {
        const int I = C->IndexOf(QLatin1String(Text));
        return I < 0 ? -1 : C->ItemObject(I);
    };
    EXPECT_EQ(Code("Report"), 0);
    EXPECT_EQ(Code("Data Source"), 1);
    EXPECT_EQ(Code("Page"), 2);
    EXPECT_EQ(Code("Bands"), -1);
    // A band's code is 100 plus its tree row: Page Header in row 0 gives 100, Data in row 6 gives
    // 106 and Page Footer in row 12 gives 112.
    EXPECT_EQ(Code("Page Header"), 100);
    EXPECT_EQ(Code("Data"), 106);
    EXPECT_EQ(Code("Page Footer"), 112);
    EXPECT_EQ(Code("Shape1"), 11);
    EXPECT_EQ(Code("Label1"), 1006);

    // Without a report only the fixed nodes and their entries stay.
    Box->SetReport(nullptr);
    // One call rebuilds the tree and refreshes the inspector's list with it, so both counts drop
    // by the two objects.
    Tree->UpdateTree();
    EXPECT_EQ(Tree->AbsoluteCount(), 17);
    EXPECT_EQ(C->count(), 16);
}

TEST_F(ToolWindows, TreeOfAnExampleTemplateAndFindingNodesByName)
{
    Open("invoices.dtt");
    // Every object of every band and of the page has its node, under its band's row.
    int Objects = 0;
    for (int Row = 0; Row < tnBandRows; ++Row) {
        TKMBand* B = Report.Bands(BandOfTreeRow(Row));
        QTreeWidgetItem* N = Tree->BandsNode()->child(Row);
        // Equal counts rule out surplus nodes as well as absent ones, and make every child(I)
        // below valid.
        ASSERT_EQ(N->childCount(), B->ComponentCount()) << Row;
        for (int I = 0; I < B->ComponentCount(); ++I) {
            // The cast gives null for anything that is not printable, so the loop relies on a band
            // holding only printable components.
            auto* O = qobject_cast<TKMPrintable*>(B->Components(I));
            EXPECT_EQ(N->child(I)->text(0), O->Name());
            EXPECT_EQ(Tree->GetObjectFromNode(N->child(I)), O);
            EXPECT_EQ(TTreeFrm::StateIndex(N->child(I)), O->Visible() ? 2 : 1);
            ++Objects;
        }
    }
    // Guards against a template that loaded empty, for which the loops above would pass without
    // checking anything.
    ASSERT_GT(Objects, 3);
    // Objects counts only what lies in bands, so the objects lying on the page are added through
    // the page node's children.
    EXPECT_EQ(Insp->ObjectCombo->count(), 16 + Objects + Tree->PageNode()->childCount());
    const QString Name = Tree->BandsNode()->child(6)->child(0)->text(0);
    EXPECT_EQ(Tree->FindNodeByName(Name), Tree->BandsNode()->child(6)->child(0));
    // The name is searched in a changed case and must not be found, since the lookup is
    // case-sensitive. "Label1" would be searched as "LABEL1", and a name already in capitals in
    // small letters, so that the text really differs.
    EXPECT_EQ(Tree->FindNodeByName(Name.toUpper() == Name ? Name.toLower() : Name.toUpper()), nullptr);
}

TEST_F(ToolWindows, CheckBoxShowsAHiddenObjectAsOneUndoStep)
{
    AddLabelAndShape(Report);
    Obj("Label1")->SetVisible(false);
    Open();
    // Another object is selected first, so that the later check of the selection proves that
    // clicking the box moved it to the label.
    Select(Obj("Shape1"));
    // The box's rectangle comes from the laid out view, so the window must have a size, be shown
    // with its branches open and have its events processed before it is asked for.
    Tree->resize(300, 500);
    Tree->show();
    Tree->Tree->expandAll();
    QApplication::processEvents();
    QTreeWidgetItem* Label = Tree->GetNodeFromObject(Obj("Label1"));
    ASSERT_EQ(TTreeFrm::StateIndex(Label), 1);
    const QRect Box1 = Tree->Tree->StateImageRect(Label);
    ASSERT_FALSE(Box1.isEmpty());
    // Undo steps are compared with this starting value, so steps recorded during the setup do not
    // matter.
    const qsizetype Before = Steps();

    // A click two pixels left of the box does not change the visibility.
    QTest::mouseClick(Tree->Tree->viewport(), Qt::LeftButton, {}, QPoint(Box1.left() - 2, Box1.center().y()));
    EXPECT_FALSE(Obj("Label1")->Visible());
    EXPECT_EQ(Steps(), Before);

    QTest::mouseClick(Tree->Tree->viewport(), Qt::LeftButton, {}, Box1.center());
    EXPECT_TRUE(Obj("Label1")->Visible());
    EXPECT_EQ(Box->SelectedObjects(), QList<TKMPrintable*>{Obj("Label1")});
    EXPECT_EQ(Steps(), Before + 1);
    // The node is looked up again instead of reusing the earlier pointer, which would dangle if
    // the edit had rebuilt the tree.
    Label = Tree->GetNodeFromObject(Obj("Label1"));
    EXPECT_EQ(TTreeFrm::StateIndex(Label), 2);
    // Clicking again hides it; undo brings back the shown state.
    QTest::mouseClick(Tree->Tree->viewport(), Qt::LeftButton, {}, Tree->Tree->StateImageRect(Label).center());
    EXPECT_FALSE(Obj("Label1")->Visible());
    EXPECT_EQ(Steps(), Before + 2);
    // A single undo is enough because each click on the box recorded exactly one step.
    Report.Undo();
    EXPECT_TRUE(Obj("Label1")->Visible());

    // A band's box hides the band.
    QTreeWidgetItem* DataRow = Tree->BandsNode()->child(6);
    QTest::mouseClick(Tree->Tree->viewport(), Qt::LeftButton, {}, Tree->Tree->StateImageRect(DataRow).center());
    EXPECT_FALSE(Report.Bands(biData)->Visible());
}

TEST_F(ToolWindows, NodeClicksSelectObjectsAndShiftAdds)
{
    AddLabelAndShape(Report);
    Open();
    Tree->resize(300, 500);
    Tree->show();
    Tree->Tree->expandAll();
    QApplication::processEvents();
    auto Click = [this](const char* Name, Qt::KeyboardModifiers M) {
        QTreeWidgetItem* N = Tree->FindNodeByName(QLatin1String(Name));
        const QRect R = Tree->Tree->visualItemRect(N);
        // The click lands near the right end of the row, away from the check box, so it selects
        // the object and does not toggle its visibility.
        QTest::mouseClick(Tree->Tree->viewport(), Qt::LeftButton, M, QPoint(R.right() - 4, R.center().y()));
    };
    Click("Label1", {});
    EXPECT_EQ(Box->SelectedObjects(), QList<TKMPrintable*>{Obj("Label1")});
    // The click reaches the inspector too, whose grid now shows the properties of the selected
    // object.
    EXPECT_EQ(Insp->Grid->Cells(1, Row(102)), QStringLiteral("Label1"));
    Click("Shape1", Qt::ShiftModifier);
    EXPECT_EQ(Box->SelectedObjects().size(), 2);
    // Selecting a node quietly runs nothing.
    Box->DeSelectAll();
    Tree->SelectNodeQuietly(Tree->FindNodeByName(QStringLiteral("Label1")));
    EXPECT_TRUE(Box->SelectedObjects().isEmpty());
}

TEST_F(ToolWindows, ShortcutsAreForwardedOnlyWithExactlyCtrl)
{
    Open();
    QStringList Ran;
    bool SaveEnabled = true;
    // Builds a command that only records its name. The flag is passed as a pointer and read when
    // the command is queried, so changing SaveEnabled later takes effect without setting the hooks
    // again. Name is kept as a pointer too and must outlive the command, as the literals here do.
    auto Cmd = [&Ran](const char* Name, const bool* Enabled = nullptr) {
        TDesignerCommand C;
        C.Run = [&Ran, Name] { Ran << QLatin1String(Name); };
        // Without a flag Enabled stays unset, and such a command counts as enabled.
        if (Enabled)
            C.Enabled = [Enabled] { return *Enabled; };
        return C;
    };
    // Both windows get the same recording commands, so one table of cases serves for either.
    for (TDesignerToolHooks* H : {&Tree->Hooks, &Insp->Hooks}) {
        H->SelectAll = Cmd("all");
        H->LoadTemplate = Cmd("load");
        H->Preview = Cmd("preview");
        H->Save = Cmd("save", &SaveEnabled);
        H->Delete = Cmd("delete");
        H->Properties = [&Ran] { Ran << QStringLiteral("inspector"); };
    }
    struct TCase {
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
        bool SaveOn;
        QStringList Expected;
    };
    // The exact match applies to the Ctrl shortcuts: Ctrl+Shift+S and Alt+S run nothing. F11 is
    // looser and opens the inspector with Shift held as well. A disabled save swallows nothing
    // into the list, so its expected result is empty.
    const QList<TCase> Cases = {
        {Qt::Key_A, Qt::ControlModifier, true, {"all"}},
        {Qt::Key_O, Qt::ControlModifier, true, {"load"}},
        {Qt::Key_P, Qt::ControlModifier, true, {"preview"}},
        {Qt::Key_S, Qt::ControlModifier, true, {"save"}},
        {Qt::Key_S, Qt::ControlModifier, false, {}},
        {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, true, {}},
        {Qt::Key_S, Qt::AltModifier, true, {}},
        {Qt::Key_F11, Qt::NoModifier, true, {"inspector"}},
        {Qt::Key_F11, Qt::ShiftModifier, true, {"inspector"}},
    };
    for (QWidget* Target : {static_cast<QWidget*>(Tree->Tree), static_cast<QWidget*>(Insp.get())}) {
        for (const TCase& C : Cases) {
            Ran.clear();
            SaveEnabled = C.SaveOn;
            QTest::keyClick(Target, C.Key, C.Mods);
            // The whole list is compared, so a key that ran its command twice would fail as well.
            EXPECT_EQ(Ran, C.Expected) << Target->objectName().toStdString() << " key " << C.Key << " mods "
                                       << int(C.Mods);
        }
    }
    // Delete in the tree runs the delete command while a node is selected.
    Ran.clear();
    Tree->Tree->setCurrentItem(nullptr);
    QTest::keyClick(Tree->Tree, Qt::Key_Delete);
    EXPECT_TRUE(Ran.isEmpty());
    // A node selected quietly is enough for the key, and the page node shows that the tree runs
    // the command without needing an object's node.
    Tree->SelectNodeQuietly(Tree->PageNode());
    QTest::keyClick(Tree->Tree, Qt::Key_Delete);
    EXPECT_EQ(Ran, QStringList{"delete"});
}

TEST(ToolWindowDocking, DropZonesAreFifths)
{
    const QSize S(200, 100);
    struct TCase {
        QPoint P;
        TDropSide Side;
    };
    // For 200 by 100 a fifth is 40 wide and 20 high: left is x below 40, right x from 160, top y
    // below 20, bottom y from 80. The sides win in the corners, so (0, 0) and (39, 99) are left.
    // Coordinates run from 0, so x = 200 or y = 100 is already outside and gives none.
    const QList<TCase> Cases = {
        {{0, 0}, dsLeft},    {{39, 99}, dsLeft},   {{40, 0}, dsTop},     {{159, 19}, dsTop},
        {{160, 0}, dsRight}, {{199, 99}, dsRight}, {{40, 80}, dsBottom}, {{159, 99}, dsBottom},
        {{40, 20}, dsClient}, {{159, 79}, dsClient}, {{100, 50}, dsClient}, {{200, 50}, dsNone},
        {{100, 100}, dsNone},
    };
    for (const TCase& C : Cases)
        EXPECT_EQ(DropZone(C.P, S), C.Side) << C.P.x() << "," << C.P.y();
}

TEST_F(ToolWindows, OnlyTheOtherToolWindowDocksBesideADockedOne)
{
    Open();
    QList<std::pair<QWidget*, int>> Docked;
    // Records the dropped window and the side instead of docking anything, so the windows keep
    // their parents throughout the test.
    auto Dock = [&Docked](QWidget*, QWidget* Dropped, int Side) { Docked.append({Dropped, Side}); };
    Tree->Hooks.DockBeside = Dock;
    Insp->Hooks.DockBeside = Dock;
    QWidget Other;
    // Floating windows take nothing.
    EXPECT_FALSE(Tree->DockClient(Insp.get(), QPoint(5, 5)));
    QWidget Panel;
    // Having a parent widget is what makes the windows count as docked from here on.
    Tree->setParent(&Panel);
    Insp->setParent(&Panel);
    Tree->resize(200, 200);
    Insp->resize(200, 300);
    EXPECT_FALSE(Tree->DockClient(&Other, QPoint(190, 100)));
    // In a window 200 wide the right fifth starts at x = 160, so 190 docks right. The inspector
    // below is 300 high, its top fifth ends at y = 60, so y = 10 docks on top.
    EXPECT_TRUE(Tree->DockClient(Insp.get(), QPoint(190, 100)));
    EXPECT_TRUE(Insp->DockClient(Tree.get(), QPoint(100, 10)));
    // A window dropped on itself is refused, just like the unrelated widget above.
    EXPECT_FALSE(Insp->DockClient(Insp.get(), QPoint(100, 10)));
    ASSERT_EQ(Docked.size(), 2);
    EXPECT_EQ(Docked[0], std::make_pair(static_cast<QWidget*>(Insp.get()), int(dsRight)));
    EXPECT_EQ(Docked[1], std::make_pair(static_cast<QWidget*>(Tree.get()), int(dsTop)));
    // Panel would delete its children when it goes out of scope, but the fixture owns both
    // windows, so they are detached first.
    Tree->setParent(nullptr);
    Insp->setParent(nullptr);
}

// The texts of both tool windows are in every pack, and the band names of the tree differ from
// each other in each of them.
TEST_F(ToolWindows, TextsInEveryPack)
{
    Open();
    for (qint32 Pack = 0; Pack < 6; ++Pack) {
        // The call gets a copy, so the loop counter stays as it is whatever happens to the
        // argument.
        qint32 Index = Pack;
        ASSERT_TRUE(LoadLanguagePack(false, Index)) << Pack;
        for (qint32 Id : {40020, 40401, 40402, 40403, 40421, 40441, 40442, 40443, 40444, 40445, 40446})
            EXPECT_FALSE(GetLangStr(Id).isEmpty()) << Pack << " " << Id;
        // The windows take over the texts of the newly loaded pack only through these calls, so
        // they come before the names and titles are read.
        Tree->SetTexts();
        Insp->SetTexts();
        // A set keeps equal texts once, so two bands sharing a name would make it smaller than the
        // number of rows.
        QSet<QString> Names;
        for (int Row = 0; Row < tnBandRows; ++Row)
            Names.insert(Tree->BandsNode()->child(Row)->text(0));
        EXPECT_EQ(Names.size(), tnBandRows) << Pack;
        EXPECT_EQ(Tree->windowTitle(), GetLangStr(40445));
        EXPECT_EQ(Insp->windowTitle(), GetLangStr(40441));
    }
    // The loaded pack stays active after the test, and other tests compare English texts, so
    // English is restored at the end.
    apptest::EnterBuildProgramInEnglish();
}
