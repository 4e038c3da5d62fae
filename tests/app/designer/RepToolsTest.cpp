// The designer window's two tool windows around one selection: the inspector's header, caption
// and current row after a selection, the settings button, the picture row's editor, the data
// field row of a report on the PostgreSQL server; and docking the tool windows beside each other,
// floating them, the left dock panel that follows them, and their floating places across a
// restart.
#include <gtest/gtest.h>

#include "../dialogs/DialogTestSupport.h"
#include "../main/AppTestSupport.h"
#include "Insp.h"
#include "InspRows.h"
#include "KMButton.h"
#include "KMCtrl_Splitter.h"
#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "KMReport_Options.h"
#include "KMReport_Pictures.h"
#include "KMReport_Printable.h"
#include "KMReport_Shapes.h"
#include "KMReport_TextObjects.h"
#include "DesignerFixture.h"
#include "InspEdit.h"
#include "PropEdFrm.h"
#include "Prompt.h"
#include "Rep.h"
#include "RepProp.h"
#include "RepTree.h"
#include "TCustomComboBox.h"
#include "TStatusBar.h"
#include "ToolDock.h"
#include "Unit1.h"
#include "kmAppUtils.h"
#include "kmDBConnection.h"
#include "kmDesignerHost.h"
#include "kmDockingUtils.h"
#include "kmFormUtils.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmReportDesigner.h"
#include "kmReportPrinter.h"
#include "kmStringGrid.h"
#include "kmTestSupport.h"
#include "kmXdo.h"

#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QWindow>

namespace {

class DesignerTools : public DesignerWindowFixture {
protected:
    static void Show(TRepFrm& F)
    {
        F.resize(1200, 800);
        F.show();
        QCoreApplication::processEvents();
    }
    // The long part of the tree's hint: the caption of several objects.
    static QString SeveralText()
    {
        const QString T = GetLangStr(40446);
        const qsizetype Bar = T.indexOf(QLatin1Char('|'));
        return Bar < 0 ? T : T.mid(Bar + 1);
    }
};

using xdo::ScreenRect;

} // namespace

// One object: no caption, the object list shows its name, the header its framed picture; two: the
// caption counts them; all thirteen bands (the bands node): the bands node's name with 13; the
// report node: the report's entry. The status bar shows the same caption.
TEST_F(DesignerTools, SelectionCaptionPictureAndStatusFollowTheTree)
{
    Report.LoadFromFile(apptest::ExampleReport("invoices.dtt"));
    TRepFrm F;
    Show(F);
    TTreeFrm* T = F.Tree();
    TInspFrm* I = F.Insp();
    ASSERT_TRUE(T && I);
    auto* L3 = Obj("Label3");
    auto* L2 = Obj("Label2");
    ASSERT_TRUE(L3 && L2);

    F.ReportDesignerBox->SelectReportObject(L3, false);
    EXPECT_TRUE(I->CaptionLabel->isHidden());
    EXPECT_FALSE(I->ObjectCombo->isHidden());
    EXPECT_EQ(I->ObjectCombo->Text(), QStringLiteral("Label3"));
    EXPECT_EQ(F.StatusBar->Panel(0).Text, QString());
    EXPECT_FALSE(I->FormBtn->isEnabled());
    const QImage Pic = I->Image1->pixmap().toImage();
    ASSERT_EQ(Pic.size(), QSize(20, 20));
    // The frame around the node picture, the picture inside it.
    EXPECT_EQ(Pic.pixelColor(0, 0), F.palette().color(QPalette::WindowText));
    EXPECT_EQ(Pic.pixelColor(19, 19), F.palette().color(QPalette::WindowText));
    EXPECT_EQ(Pic.pixelColor(10, 1).alpha(), 0);
    const QImage Node = TreeNodePicture(5).pixmap(16, 16).toImage().convertToFormat(Pic.format());
    EXPECT_EQ(Pic.copy(2, 2, 16, 16), Node);

    F.ReportDesignerBox->SelectReportObject(L2, true);
    ASSERT_EQ(F.ReportDesignerBox->SelectedObjects().size(), 2);
    EXPECT_EQ(I->CaptionLabel->text(), SeveralText() + QStringLiteral(" (2)"));
    EXPECT_TRUE(I->ObjectCombo->isHidden());
    EXPECT_EQ(F.StatusBar->Panel(0).Text, I->CaptionLabel->text());
    EXPECT_TRUE(I->Image1->pixmap().isNull());

    T->Tree->setCurrentItem(T->BandsNode());
    ASSERT_EQ(F.ReportDesignerBox->SelectedObjects().size(), 13);
    EXPECT_EQ(T->Tree->currentItem(), T->BandsNode());
    EXPECT_EQ(I->CaptionLabel->text(), T->BandsNode()->text(0) + QStringLiteral(" (13)"));
    EXPECT_EQ(F.StatusBar->Panel(0).Text, I->CaptionLabel->text());
    // The band rows for all bands.
    EXPECT_GE(F.InspModel->GetRow(QStringLiteral("141")), 0);

    T->Tree->setCurrentItem(T->NodeAt(tnReport));
    EXPECT_TRUE(I->CaptionLabel->isHidden());
    EXPECT_EQ(I->ObjectCombo->Text(), T->NodeAt(tnReport)->text(0));
    EXPECT_TRUE(I->FormBtn->isEnabled());
    EXPECT_FALSE(I->Image1->pixmap().isNull());
    F.close();
}

// The current row is found again by its code (Left from a label to a shape, where it stands on
// another row), else by its caption, else the first row.
TEST_F(DesignerTools, CurrentRowFollowsItsCodeThenRowZero)
{
    Report.LoadFromFile(apptest::ExampleReport("invoices.dtt"));
    auto* S = new TKMShape(Report.Bands(biData));
    S->SetName(QStringLiteral("Box1"));
    S->SetLeftPix(300);
    S->SetTopPix(2);
    S->SetWidthPix(30);
    S->SetHeightPix(10);
    TRepFrm F;
    Show(F);
    TInspFrm* I = F.Insp();
    auto* L3 = Obj("Label3");
    auto* L2 = Obj("Label2");
    ASSERT_TRUE(I && L3 && L2);
    F.ReportDesignerBox->SelectReportObject(L3, false);
    const qint32 LeftOfLabel = F.InspModel->GetRow(QStringLiteral("132"));
    ASSERT_GE(LeftOfLabel, 0);
    I->Grid->SetRow(LeftOfLabel);
    F.ReportDesignerBox->SelectReportObject(L2, false);
    EXPECT_EQ(InspRowCode(InspRowDataText(I->Grid, I->Grid->Row())), 132);
    EXPECT_EQ(I->Grid->Col(), 1);
    F.ReportDesignerBox->SelectReportObject(S, false);
    const qint32 LeftOfShape = F.InspModel->GetRow(QStringLiteral("132"));
    ASSERT_GE(LeftOfShape, 0);
    EXPECT_NE(LeftOfShape, LeftOfLabel);
    EXPECT_EQ(I->Grid->Row(), LeftOfShape);
    // The text row of a label has no match on the shape: row 0.
    F.ReportDesignerBox->SelectReportObject(L2, false);
    I->Grid->SetRow(F.InspModel->GetRow(QStringLiteral("301")));
    F.ReportDesignerBox->SelectReportObject(S, false);
    EXPECT_EQ(I->Grid->Row(), 0);
    // Moving the cursor over the new rows applied nothing.
    EXPECT_FALSE(Report.CanUndo());
    F.close();
}

// The settings button opens the report properties on the report node and the page properties on
// the data source and page nodes; OK writes the page change as one undo step, Cancel nothing.
TEST_F(DesignerTools, SettingsButtonOpensReportOrPageProperties)
{
    Report.LoadFromFile(apptest::ExampleReport("invoices.dtt"));
    TRepFrm F;
    Show(F);
    TTreeFrm* T = F.Tree();
    TInspFrm* I = F.Insp();
    ASSERT_TRUE(T && I);
    T->Tree->setCurrentItem(T->NodeAt(tnReport));
    bool ReportPanel = false;
    apptest::WhenShown<TRepPropFrm>([&](TRepPropFrm* D) {
        ReportPanel = D->ReportPanel->isVisible() && !D->PagePanel->isVisible();
        D->reject();
    });
    I->FormBtn->click();
    EXPECT_TRUE(ReportPanel);
    EXPECT_FALSE(Report.CanUndo());

    T->Tree->setCurrentItem(T->NodeAt(tnDataSource));
    EXPECT_TRUE(I->FormBtn->isEnabled());
    const qint32 Columns = Report.PageOptions()->ColumnCount();
    bool PagePanel = false;
    apptest::WhenShown<TRepPropFrm>([&](TRepPropFrm* D) {
        PagePanel = D->PagePanel->isVisible() && !D->ReportPanel->isVisible();
        D->Edit6->setValue(Columns + 1);
        D->OKBtn->click();
    });
    I->FormBtn->click();
    EXPECT_TRUE(PagePanel);
    EXPECT_EQ(Report.PageOptions()->ColumnCount(), Columns + 1);
    EXPECT_EQ(Report.UndoRedoManager()->UndoList().size(), 1);
    Report.Undo();
    EXPECT_EQ(Report.PageOptions()->ColumnCount(), Columns);
    F.close();
}

// The docking of the two tool windows: dropped on a side of the docked tree the inspector docks
// on that side; dropped beside nothing it floats where the outline was, the panel keeps the
// tree; the last docked window leaving closes the panel and its splitter; the panel never opens
// wider than a quarter of the window.
TEST_F(DesignerTools, DockingBesideFloatingAndThePanel)
{
    Report.LoadFromFile(apptest::ExampleReport("invoices.dtt"));
    TRepFrm F;
    Show(F);
    TTreeFrm* T = F.Tree();
    TInspFrm* I = F.Insp();
    QDockWidget* TD = F.ToolDock(T);
    QDockWidget* ID = F.ToolDock(I);
    ASSERT_TRUE(T && I && TD && ID);
    ASSERT_TRUE(TD->titleBarWidget() && ID->titleBarWidget());
    auto* Title = static_cast<TToolDockTitle*>(ID->titleBarWidget());
    EXPECT_EQ(F.DockedToolCount(), 2);
    const qint32 Quarter = F.ClientArea->width() / 4;

    // The title dragged onto the right fifth of the tree: the outline is the tree's right half.
    const QRect TreeRect = ScreenRect(T);
    const QPoint OnRight = TreeRect.topLeft() + QPoint(TreeRect.width() - 5, TreeRect.height() / 2);
    const QPoint Start = ScreenRect(Title).center();
    Title->BeginDrag(Start);
    Title->DragTo(Start + QPoint(0, 30));
    Title->DragTo(OnRight);
    ASSERT_TRUE(Title->Dragging());
    EXPECT_EQ(Title->CurrentTarget().Kind, TToolDropTarget::tkBeside);
    EXPECT_EQ(Title->CurrentTarget().Target, T);
    EXPECT_EQ(Title->CurrentTarget().Outline, DropSideRect(TreeRect, dsRight));
    ASSERT_NE(TTransparentDragDockObject::Outline(), nullptr);
    EXPECT_TRUE(TTransparentDragDockObject::Outline()->isVisible());
    EXPECT_EQ(TTransparentDragDockObject::Outline()->geometry(), DropSideRect(TreeRect, dsRight));
    Title->EndDrag(OnRight);
    QCoreApplication::processEvents();
    EXPECT_FALSE(TTransparentDragDockObject::Outline()->isVisible());
    EXPECT_FALSE(ID->isFloating());
    EXPECT_EQ(F.DockedToolCount(), 2);
    EXPECT_GT(I->mapTo(F.LeftDockPanel, QPoint()).x(), T->mapTo(F.LeftDockPanel, QPoint()).x());
    EXPECT_EQ(I->mapTo(F.LeftDockPanel, QPoint()).y(), T->mapTo(F.LeftDockPanel, QPoint()).y());

    // On the top fifth of the tree: above it.
    F.DockBeside(T, I, dsTop);
    QCoreApplication::processEvents();
    EXPECT_LT(I->mapTo(F.LeftDockPanel, QPoint()).y(), T->mapTo(F.LeftDockPanel, QPoint()).y());
    // Dropped on itself nothing happens; the tree takes only the inspector.
    EXPECT_FALSE(T->DockClient(T, QPoint(5, 5)));

    // Dragged out over the surface: it floats where the outline was and the tree keeps the panel.
    const QPoint Out = ScreenRect(F.ReportDesignerBox).center();
    Title->BeginDrag(ScreenRect(Title).center());
    Title->DragTo(Out);
    ASSERT_EQ(Title->CurrentTarget().Kind, TToolDropTarget::tkFloat);
    const QRect FloatRect = Title->CurrentTarget().Outline;
    Title->EndDrag(Out);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ID->isFloating());
    EXPECT_TRUE(ID->isVisible());
    EXPECT_EQ(ID->geometry(), FloatRect);
    EXPECT_EQ(I->UndockedPlace(), FloatRect);
    EXPECT_EQ(F.DockedToolCount(), 1);
    EXPECT_GT(F.LeftDockPanel->width(), 0);
    EXPECT_TRUE(F.VSplitter->isVisible());

    // Dropped onto the floating inspector, the tree stays where it is.
    EXPECT_EQ(F.FindDropTarget(TD, ScreenRect(I).center(), QRect()).Kind, TToolDropTarget::tkNone);
    EXPECT_FALSE(I->DockClient(T, QPoint(10, 10)));

    // The tree, the last docked window, closed: the panel and its splitter close.
    T->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(F.DockedToolCount(), 0);
    EXPECT_EQ(F.LeftDockPanel->width(), 0);
    EXPECT_FALSE(F.VSplitter->isVisible());
    EXPECT_TRUE(I->isVisible());

    // The floating inspector dropped on the closed panel's strip docks there; the panel opens at
    // most a quarter wide, however wide the floating window was.
    ID->resize(F.ClientArea->width() / 2, ID->height());
    I->SetUndockedPlace(QRect(ID->pos(), ID->size()));
    const QPoint Strip = F.ClientArea->mapToGlobal(F.LeftDockPanel->geometry().topLeft()) + QPoint(3, 100);
    const TToolDropTarget Panel = F.FindDropTarget(ID, Strip, QRect());
    ASSERT_EQ(Panel.Kind, TToolDropTarget::tkPanel);
    EXPECT_EQ(Panel.Outline.width(), Quarter);
    F.DropToolWindow(ID, Panel);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ID->isFloating());
    EXPECT_EQ(F.DockedToolCount(), 1);
    EXPECT_EQ(F.LeftDockPanel->width(), Quarter);
    EXPECT_TRUE(F.VSplitter->isVisible());
    F.close();
}

// One answer for the outline and the drop: the inspector's title dragged to each point of a table
// on the docked tree shows the side of the drop zone there, and releasing it there docks it on
// that side (the bottom fifth, its last pixel row included, stacks it below the tree; the middle
// makes tabs). Dragged out so far that the floating frame would leave the screen, the outline
// stays inside the work area and the window lands exactly on it.
TEST_F(DesignerTools, EveryDropGoesWhereItsOutlineShows)
{
    Report.LoadFromFile(apptest::ExampleReport("invoices.dtt"));
    TRepFrm F;
    Show(F);
    TTreeFrm* T = F.Tree();
    TInspFrm* I = F.Insp();
    QDockWidget* TD = F.ToolDock(T);
    QDockWidget* ID = F.ToolDock(I);
    ASSERT_TRUE(T && I && TD && ID);
    auto* Title = static_cast<TToolDockTitle*>(ID->titleBarWidget());
    enum TLands { Above, Below, LeftOf, RightOf, Tabs };
    struct TCase {
        const char* Name;
        double X, Y; // fractions of the tree's client size; 1.0 is the last pixel
        int Side;
        TLands Lands;
    };
    const TCase Cases[] = {
        {"top fifth", 0.5, 0.05, dsTop, Above},
        {"bottom fifth", 0.5, 0.85, dsBottom, Below},
        {"last pixel row", 0.5, 1.0, dsBottom, Below},
        {"just inside the bottom fifth", 0.5, 0.81, dsBottom, Below},
        {"middle", 0.5, 0.5, dsClient, Tabs},
        {"left fifth", 0.05, 0.5, dsLeft, LeftOf},
        {"right fifth", 0.95, 0.5, dsRight, RightOf},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Each drop starts from the stacked layout: the tree above the inspector.
        F.DockBeside(T, I, dsBottom);
        QCoreApplication::processEvents();
        ASSERT_FALSE(ID->isFloating());
        const QRect TreeRect = ScreenRect(T);
        const QPoint At = TreeRect.topLeft() + QPoint(qMin(TreeRect.width() - 1, int(C.X * TreeRect.width())),
                                                       qMin(TreeRect.height() - 1, int(C.Y * TreeRect.height())));
        const QPoint Start = ScreenRect(Title).center();
        Title->BeginDrag(Start);
        Title->DragTo(Start + QPoint(0, -30));
        Title->DragTo(At);
        const TToolDropTarget Shown = Title->CurrentTarget();
        EXPECT_EQ(Shown.Kind, TToolDropTarget::tkBeside);
        EXPECT_EQ(Shown.Side, C.Side);
        EXPECT_EQ(Shown.Outline, DropSideRect(TreeRect, C.Side));
        EXPECT_EQ(TTransparentDragDockObject::Outline()->geometry(), Shown.Outline);
        Title->EndDrag(At);
        QCoreApplication::processEvents();
        EXPECT_FALSE(TTransparentDragDockObject::Outline()->isVisible());
        EXPECT_FALSE(ID->isFloating());
        const QPoint PT = T->mapTo(F.LeftDockPanel, QPoint()), PI = I->mapTo(F.LeftDockPanel, QPoint());
        const bool Tabbed = F.LeftDockPanel->tabifiedDockWidgets(TD).contains(ID);
        EXPECT_EQ(Tabbed, C.Lands == Tabs);
        switch (C.Lands) {
        case Above: EXPECT_LT(PI.y(), PT.y()); EXPECT_EQ(PI.x(), PT.x()); break;
        case Below: EXPECT_GT(PI.y(), PT.y()); EXPECT_EQ(PI.x(), PT.x()); break;
        case LeftOf: EXPECT_LT(PI.x(), PT.x()); EXPECT_EQ(PI.y(), PT.y()); break;
        case RightOf: EXPECT_GT(PI.x(), PT.x()); EXPECT_EQ(PI.y(), PT.y()); break;
        case Tabs: EXPECT_TRUE(I->isVisible()); break;
        }
    }

    // Out over the surface, so far down that the frame would hang below the screen.
    F.DockBeside(T, I, dsBottom);
    QCoreApplication::processEvents();
    const QRect Work = WorkAreaHolding(ScreenRect(F.ReportDesignerBox));
    const QPoint Start = ScreenRect(Title).center();
    const QPoint Low(ScreenRect(F.ReportDesignerBox).center().x(), Work.bottom() - 2);
    Title->BeginDrag(Start);
    Title->DragTo(Start + QPoint(30, 0));
    Title->DragTo(Low);
    const TToolDropTarget Float = Title->CurrentTarget();
    ASSERT_EQ(Float.Kind, TToolDropTarget::tkFloat);
    EXPECT_TRUE(Work.contains(Float.Outline)) << Float.Outline.y() << "+" << Float.Outline.height();
    EXPECT_EQ(TTransparentDragDockObject::Outline()->geometry(), Float.Outline);
    Title->EndDrag(Low);
    QCoreApplication::processEvents();
    ASSERT_TRUE(ID->isFloating());
    EXPECT_EQ(ID->frameGeometry(), Float.Outline);
    EXPECT_EQ(I->UndockedPlace(), Float.Outline);
    F.close();
}

// A floating inspector comes back floating at its place after the window was closed and opened
// again (the stored layout and the window's own values); its "Form" values are the floating
// place.
TEST_F(DesignerTools, FloatingPlaceSurvivesARestart)
{
    Report.LoadFromFile(apptest::ExampleReport("invoices.dtt"));
    QRect Place;
    {
        TRepFrm F;
        Show(F);
        QDockWidget* ID = F.ToolDock(F.Insp());
        TToolDropTarget Float;
        Float.Kind = TToolDropTarget::tkFloat;
        Float.Outline = QRect(F.geometry().topLeft() + QPoint(400, 150), QSize(240, 380));
        F.DropToolWindow(ID, Float);
        QCoreApplication::processEvents();
        ASSERT_TRUE(ID->isFloating());
        Place = ID->frameGeometry();
        F.close();
    }
    QSettings S(FConfig.SettingsFile(), QSettings::IniFormat);
    EXPECT_EQ(S.value(QStringLiteral("Form/InspFrm/X")).toInt(), Place.x());
    EXPECT_EQ(S.value(QStringLiteral("Form/InspFrm/Y")).toInt(), Place.y());
    EXPECT_EQ(S.value(QStringLiteral("Form/InspFrm/Width")).toInt(), Place.width());
    {
        TRepFrm F;
        Show(F);
        QDockWidget* ID = F.ToolDock(F.Insp());
        EXPECT_TRUE(ID->isFloating());
        EXPECT_TRUE(F.Insp()->isVisible());
        EXPECT_EQ(F.Insp()->UndockedPlace().topLeft(), Place.topLeft());
        EXPECT_EQ(F.DockedToolCount(), 1);
        F.close();
    }
}

// Floating tool windows stored on a monitor that is no longer there come back on the designer's
// monitor: the tree at its top-left corner, the inspector a third of its height lower, each a
// quarter of its width and a third of its height.
TEST_F(DesignerTools, FloatingWindowsOnAGoneMonitorComeBackOnTheDesignersMonitor)
{
    Report.LoadFromFile(apptest::ExampleReport("invoices.dtt"));
    {
        TRepFrm F;
        Show(F);
        TToolDropTarget Float;
        Float.Kind = TToolDropTarget::tkFloat;
        Float.Outline = QRect(F.geometry().topLeft() + QPoint(400, 150), QSize(240, 380));
        F.DropToolWindow(F.ToolDock(F.Insp()), Float);
        Float.Outline = QRect(F.geometry().topLeft() + QPoint(700, 150), QSize(240, 300));
        F.DropToolWindow(F.ToolDock(F.Tree()), Float);
        QCoreApplication::processEvents();
        ASSERT_TRUE(F.ToolDock(F.Insp())->isFloating());
        ASSERT_TRUE(F.ToolDock(F.Tree())->isFloating());
        F.close();
    }
    {
        // Both were on a second monitor right of this one, which has since been removed.
        QSettings S = Stored();
        for (const char* Form : {"Form/InspFrm/", "Form/TreeFrm/"}) {
            S.setValue(QLatin1String(Form) + QStringLiteral("X"), 20000);
            S.setValue(QLatin1String(Form) + QStringLiteral("Y"), 300);
        }
        S.sync();
    }
    const QRect M = QGuiApplication::primaryScreen()->geometry();
    const QRect TreePlace(M.left(), M.top(), M.width() / 4, M.height() / 3);
    const QRect InspPlace(M.left(), M.top() + M.height() / 3, M.width() / 4, M.height() / 3);
    {
        TRepFrm F;
        Show(F);
        QDockWidget* ID = F.ToolDock(F.Insp());
        QDockWidget* TD = F.ToolDock(F.Tree());
        ASSERT_TRUE(ID->isFloating());
        ASSERT_TRUE(TD->isFloating());
        EXPECT_EQ(ID->geometry(), InspPlace);
        EXPECT_EQ(TD->geometry(), TreePlace);
        EXPECT_EQ(F.Insp()->UndockedPlace(), InspPlace);
        F.close();
    }
    // Stored on the designer's own monitor, a floating window stays where it was.
    {
        QSettings S = Stored();
        EXPECT_EQ(S.value(QStringLiteral("Form/InspFrm/Y")).toInt(), InspPlace.y());
        S.setValue(QStringLiteral("Form/InspFrm/X"), 300);
        S.setValue(QStringLiteral("Form/InspFrm/Y"), 200);
        S.sync();
    }
    {
        TRepFrm F;
        Show(F);
        EXPECT_EQ(F.Insp()->UndockedPlace().topLeft(), QPoint(300, 200));
        F.close();
    }
}

// The inspector's hidden "Data offset" check box follows the stored setting and is stored again.
TEST_F(DesignerTools, DataOffsetSettingReachesTheInspectorAndBack)
{
    for (const bool Stored : {true, false}) {
        {
            QSettings S = this->Stored();
            S.setValue(QStringLiteral("Settings/Data Offset"), Stored ? 1 : 0);
            S.sync();
        }
        TRepFrm F;
        Show(F);
        EXPECT_EQ(F.Insp()->OffsetCheck->isChecked(), Stored);
        F.Insp()->OffsetCheck->setChecked(!Stored);
        F.close();
        EXPECT_EQ(this->Stored().value(QStringLiteral("Settings/Data Offset")).toBool(), !Stored);
    }
}

// The inspector cannot be made narrower than 136 or lower than 160 pixels, floating or docked.
TEST_F(DesignerTools, InspectorMinimumSize)
{
    TRepFrm F;
    Show(F);
    QDockWidget* ID = F.ToolDock(F.Insp());
    ASSERT_FALSE(ID->isFloating());
    // Docked: the panel's layout never gives it less.
    F.LeftDockPanel->resizeDocks({ID}, {20}, Qt::Vertical);
    F.LeftDockPanel->resizeDocks({ID}, {20}, Qt::Horizontal);
    QCoreApplication::processEvents();
    EXPECT_GE(ID->height(), 160);
    EXPECT_GE(ID->width(), 136);
    TToolDropTarget Float;
    Float.Kind = TToolDropTarget::tkFloat;
    Float.Outline = QRect(F.geometry().topLeft() + QPoint(400, 150), QSize(60, 60));
    F.DropToolWindow(ID, Float);
    QCoreApplication::processEvents();
    ASSERT_TRUE(ID->isFloating());
    EXPECT_EQ(ID->size(), QSize(136, 160));
    ID->resize(100, 90);
    EXPECT_EQ(ID->size(), QSize(136, 160));
    ID->resize(300, 400);
    EXPECT_EQ(ID->size(), QSize(300, 400));
    F.close();
}

// The picture row's ellipsis opens the picture editor on a copy of the object's picture; OK puts
// the edited picture into the object and its size into the row, Cancel changes nothing.
TEST_F(DesignerTools, PictureRowOpensThePictureEditor)
{
    Report.LoadFromFile(apptest::ExampleReport("invoices.dtt"));
    auto* P = new TKMImage(Report.Bands(biData));
    P->SetName(QStringLiteral("Pic1"));
    P->SetLeftPix(300);
    P->SetTopPix(2);
    P->SetWidthPix(30);
    P->SetHeightPix(10);
    QImage Red(12, 8, QImage::Format_RGB32);
    Red.fill(Qt::red);
    P->AssignPicture(Red);
    TRepFrm F;
    Show(F);
    TInspFrm* I = F.Insp();
    F.ReportDesignerBox->SelectReportObject(P, false);
    const qint32 Row = F.InspModel->GetRow(QStringLiteral("202"));
    ASSERT_GE(Row, 0);
    I->Grid->SetRow(Row);
    EXPECT_EQ(I->Grid->Cells(1, Row), QStringLiteral("(12 x 8)"));

    QSize Shown;
    QString Caption;
    apptest::WhenShown<TPropEdFrm>([&](TPropEdFrm* D) {
        Shown = D->Picture().Image().size();
        Caption = D->windowTitle();
        D->reject();
    });
    I->GridEllipsisClick(true);
    EXPECT_EQ(Shown, QSize(12, 8));
    EXPECT_EQ(Caption, GetLangStr(40425));
    EXPECT_EQ(P->Bitmap()->Image().size(), QSize(12, 8));

    const QString File = FDir.path() + QStringLiteral("/blue.png");
    QImage Blue(30, 20, QImage::Format_RGB32);
    Blue.fill(Qt::blue);
    ASSERT_TRUE(Blue.save(File));
    apptest::WhenShown<TPropEdFrm>([&](TPropEdFrm* D) {
        TBitmap B;
        B.SetImage(QImage(File));
        D->SetPictureMode(D->windowTitle(), B);
        D->OKBtn->click();
    });
    I->GridEllipsisClick(true);
    EXPECT_EQ(P->Bitmap()->Image().size(), QSize(30, 20));
    EXPECT_EQ(P->Bitmap()->Image().pixelColor(5, 5), QColor(Qt::blue));
    EXPECT_EQ(I->Grid->Cells(1, Row), QStringLiteral("(30 x 20)"));
    // Saved and read back.
    const QString Saved = FDir.path() + QStringLiteral("/pic.dtt");
    Report.SaveToFile(Saved);
    TKMReport Back;
    Back.LoadFromFile(Saved);
    auto* B = qobject_cast<TKMImage*>(Back.FindComponentByName(QStringLiteral("Pic1")));
    ASSERT_NE(B, nullptr);
    EXPECT_EQ(B->Bitmap()->Image().size(), QSize(30, 20));
    F.close();
}

// The data field row of a data text on a report over a table of the PostgreSQL server: a
// drop-down whose list asks before the data set opens; No leaves the list empty, Yes opens the data
// set and lists the table's columns (as the server's own client names them, upper-cased); the
// picked name reaches the object and the saved template.
TEST_F(DesignerTools, DataFieldRowOnPostgres)
{
    KM_OPEN_SERVER(Srv, kmtest::Server::PostgreSQL);
    const kmtest::ServerInfo Info = Srv.info();
    const QString Table = kmtest::UniqueName(QStringLiteral("wx_fields"));
    ASSERT_EQ(Srv.exec(QStringLiteral("create table %1 (order_no integer, Customer_Name varchar(40), due date)").arg(Table)),
              QString());
    struct TDrop {
        kmtest::ServerConnection& S;
        QString T;
        ~TDrop() { S.exec(QStringLiteral("drop table if exists ") + T); }
    } Drop{Srv, Table};
    ASSERT_EQ(Srv.exec(QStringLiteral("insert into %1 values (7, 'Ada', '2026-12-01')").arg(Table)), QString());
    TkmReportDataOptions* DO = Report.DataOptions();
    TConnectionAttrs A;
    A.Initialize(dbtFireDAC, ddPGSQL, dntUnknown);
    A.SetParamValue(cprName, kmtest::UniqueName(QStringLiteral("wx_conn")));
    apptest::SetServerParams(A, Info);
    DO->SetDataSourceType(rdstDB);
    DO->SetConnectionAttrs(&A);
    DO->SetDatasetType(rdstQuery);
    const QString Sql = QStringLiteral("select * from ") + Table;
    DO->SetDatasetText(Sql);
    auto* T = new TKMDBText(Report.Bands(biData));
    T->SetName(QStringLiteral("Field1"));
    T->SetLeftPix(10);
    T->SetTopPix(2);
    T->SetWidthPix(60);
    T->SetHeightPix(16);
    const auto SavedOpen = DesignerHostParts.OpenMainDataSet;
    int Opened = 0;
    // The report's own way of opening its data set from the connection attributes.
    DesignerHostParts.OpenMainDataSet = [DO, &Opened] {
        ++Opened;
        QString Error;
        EXPECT_TRUE(DO->OpenDataset(Error)) << Error.toStdString();
    };

    // The columns as psql names them.
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("PGPASSWORD"), Info.password);
    QProcess Psql;
    Psql.setProcessEnvironment(Env);
    Psql.start(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-A"), QStringLiteral("-F"), QStringLiteral(","),
                                        QStringLiteral("-h"), Info.host, QStringLiteral("-p"), QString::number(Info.port),
                                        QStringLiteral("-U"), Info.user, QStringLiteral("-d"), Info.database,
                                        QStringLiteral("-c"), Sql + QStringLiteral(" limit 0")});
    ASSERT_TRUE(Psql.waitForFinished(30000));
    ASSERT_EQ(Psql.exitCode(), 0) << Psql.readAllStandardError().toStdString();
    QStringList Columns;
    for (const QString& C : QString::fromUtf8(Psql.readAllStandardOutput()).split(u'\n').first().split(u','))
        Columns << C.toUpper();
    ASSERT_EQ(Columns, (QStringList{QStringLiteral("ORDER_NO"), QStringLiteral("CUSTOMER_NAME"), QStringLiteral("DUE")}));

    {
        TRepFrm F;
        Show(F);
        TInspFrm* I = F.Insp();
        F.ReportDesignerBox->SelectReportObject(T, false);
        const qint32 Row = F.InspModel->GetRow(QStringLiteral("181"));
        ASSERT_GE(Row, 0);
        TInplaceButtonStyle Style = ibNone;
        I->Grid->OnGetEditButtonStyle(I->Grid, 1, Row, Style);
        EXPECT_EQ(Style, ibAuto);
        // Asked before the list drops down; No leaves the list closed and the data set closed.
        I->Grid->setFocus();
        I->Grid->SetRow(Row);
        TkmGridEdit* E = I->Grid->GridEdit();
        ASSERT_TRUE(E && E->isVisible());
        Script.Answer(IDNO);
        EXPECT_TRUE(I->DropDownFieldList());
        ASSERT_EQ(Script.Shown().size(), 1);
        EXPECT_EQ(Script.Shown().first().Message, GetLangStr(175));
        EXPECT_FALSE(E->ListVisible());
        EXPECT_EQ(Opened, 0);
        // Yes: the data set opens and the list drops down with the table's columns.
        Script.Answer(IDYES);
        EXPECT_TRUE(I->DropDownFieldList());
        ASSERT_EQ(Script.Shown().size(), 2);
        EXPECT_EQ(Opened, 1);
        ASSERT_TRUE(DO->Dataset() && DO->Dataset()->Active());
        EXPECT_TRUE(E->ListVisible());
        QStringList List;
        for (int K = 0; K < E->PickList()->count(); ++K)
            List << E->PickList()->item(K)->text();
        EXPECT_EQ(List, Columns);
        E->CloseUp(false);
        // Open now: asked no more.
        QStringList Again;
        I->Grid->OnGetPicklist(I->Grid, 1, Row, Again);
        EXPECT_EQ(Script.Shown().size(), 2);
        EXPECT_EQ(Again, Columns);
        ASSERT_EQ(List.size(), 3);
        I->Grid->SetRow(Row);
        I->Grid->SetCells(1, Row, List[1]);
        I->Grid->OnSetEditText(I->Grid, 1, Row, List[1]);
        EXPECT_EQ(T->Text(), QStringLiteral("CUSTOMER_NAME"));
        EXPECT_EQ(Report.UndoRedoManager()->UndoList().size(), 1);
        F.close();
    }
    DO->DeactivateDataset();
    DesignerHostParts.OpenMainDataSet = SavedOpen;
    const QString Saved = FDir.path() + QStringLiteral("/field.dtt");
    Report.SaveToFile(Saved);
    TKMReport Back;
    Back.LoadFromFile(Saved);
    auto* B = qobject_cast<TKMDBText*>(Back.FindComponentByName(QStringLiteral("Field1")));
    ASSERT_NE(B, nullptr);
    EXPECT_EQ(B->Text(), QStringLiteral("CUSTOMER_NAME"));
}


// Real mouse input on an X server with a window manager. The inspector's title dragged onto the right fifth of
// the docked tree docks it beside the tree; the panel stays within a quarter of the window; dragged
// out it floats; the tree closed by its close box leaves the panel and the splitter closed.
KM_CHILD_TEST_F(DesignerTools, XDocking)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    xdo::TWindowManager Wm;
    ASSERT_TRUE(Wm.started());
    {
        Report.LoadFromFile(apptest::ExampleReport("invoices.dtt"));
        TRepFrm F;
        F.setGeometry(40, 40, 1400, 900);
        F.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&F));
        ASSERT_TRUE(DesignerSettled(&F));
        TTreeFrm* T = F.Tree();
        TInspFrm* I = F.Insp();
        ASSERT_TRUE(T && I);
        // Docking by the title.
        QDockWidget* ID = F.ToolDock(I);
        QDockWidget* TD = F.ToolDock(T);
        const QRect TreeRect = ScreenRect(T);
        xdo::Drag(ScreenRect(ID->titleBarWidget()).center(),
              TreeRect.topLeft() + QPoint(TreeRect.width() - 4, TreeRect.height() / 2));
        EXPECT_TRUE(QTest::qWaitFor([&] { return I->mapTo(F.LeftDockPanel, QPoint()).x() > T->mapTo(F.LeftDockPanel, QPoint()).x(); }, 5000));
        EXPECT_FALSE(ID->isFloating());
        EXPECT_EQ(I->mapTo(F.LeftDockPanel, QPoint()).y(), T->mapTo(F.LeftDockPanel, QPoint()).y());
        EXPECT_TRUE(TTransparentDragDockObject::Outline() && !TTransparentDragDockObject::Outline()->isVisible());

        // Dragged out over the surface: floating where it was let go, the tree keeps the panel.
        const QPoint Out = ScreenRect(F.ReportDesignerBox).center();
        const QPoint From = ScreenRect(ID->titleBarWidget()).center();
        const QPoint Grab = From - ID->mapToGlobal(QPoint(0, 0));
        xdo::Drag(From, Out);
        EXPECT_TRUE(QTest::qWaitFor([&] { return ID->isFloating() && ID->isVisible(); }, 5000));
        // Let go there, moved up only as far as its whole frame needs to stay on the screen.
        const QRect Work = WorkAreaHolding(ScreenRect(F.ReportDesignerBox));
        const QRect Expected = FitClientToWorkArea(QRect(Out - Grab, ID->size()), QMargins(), Work);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return (ID->frameGeometry().topLeft() - Expected.topLeft()).manhattanLength() <= 4; }, 5000));
        EXPECT_LE((ID->frameGeometry().topLeft() - Expected.topLeft()).manhattanLength(), 4);
        EXPECT_TRUE(Work.contains(ID->frameGeometry()));
        EXPECT_GT(F.LeftDockPanel->width(), 0);

        // The tree's close box: the last docked window gone, the panel and its splitter close.
        auto* TreeTitle = static_cast<TToolDockTitle*>(TD->titleBarWidget());
        xdo::Click(TreeTitle->mapToGlobal(TreeTitle->CloseBoxRect().center()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !T->isVisible(); }, 5000));
        EXPECT_EQ(F.LeftDockPanel->width(), 0);
        EXPECT_FALSE(F.VSplitter->isVisible());
        EXPECT_FALSE(F.NTree->isChecked());
        EXPECT_TRUE(I->isVisible());
        F.close();
    }
}

TEST(DesignerToolsX, DockingUnderWindowManager)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    KM_REQUIRE_PROGRAM("openbox");
    KM_REQUIRE_PROGRAM("xdotool");
    const kmtest::ProcessResult R = kmtest::RunSelfUnderXvfb("DesignerTools", "XDocking", "1600x1000x24");
    ASSERT_TRUE(R.started);
    EXPECT_EQ(R.exitCode, 0) << R.out.toStdString();
    EXPECT_TRUE(R.out.contains("[  PASSED  ] 1 test")) << R.out.toStdString();
}

// Real mouse input under a window manager while another window holds the keyboard focus: a click
// two pixels left of a check glyph in the inspector changes nothing; a click on the glyph flips
// the Visible row once, as one undo step; the other window receives no key from it.
KM_CHILD_TEST_F(DesignerTools, XGlyphWhileAnotherWindowHasTheFocus)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    xdo::TWindowManager Wm;
    ASSERT_TRUE(Wm.started());
    Report.LoadFromFile(apptest::ExampleReport("invoices.dtt"));
    TRepFrm F;
    F.setGeometry(40, 40, 1200, 850);
    F.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&F));
    ASSERT_TRUE(DesignerSettled(&F));
    TInspFrm* I = F.Insp();
    ASSERT_NE(I, nullptr);
    auto* L = Obj("Label3");
    ASSERT_NE(L, nullptr);
    F.ReportDesignerBox->SelectReportObject(L, false);
    F.UpdateSelection();
    const qint32 Row = F.InspModel->GetRow(QStringLiteral("141"));
    ASSERT_GE(Row, 0);
    ASSERT_EQ(I->Grid->Cells(1, Row), YesNoText(true));
    // The cursor on another row, the Visible row in view.
    I->Grid->SetRow(Row == 0 ? 1 : 0);
    I->Grid->SetTopRow(qMax(0, Row - 2));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return I->Grid->viewport()->rect().contains(I->Grid->CellRect(1, Row).center()); }, 3000));

    // Another window, away from the designer, takes the keyboard focus.
    QWidget Other;
    Other.setWindowTitle(QStringLiteral("Other"));
    auto* Edit = new QLineEdit(&Other);
    int Returns = 0;
    QObject::connect(Edit, &QLineEdit::returnPressed, [&Returns] { ++Returns; });
    Other.setGeometry(F.geometry().right() - 300, F.geometry().bottom() - 200, 250, 80);
    auto FocusOther = [&] {
        Other.show();
        Other.raise();
        Other.activateWindow();
        Edit->setFocus();
        return QTest::qWaitFor([&] { return QApplication::activeWindow() == &Other && Edit->hasFocus(); }, 5000);
    };
    ASSERT_TRUE(FocusOther());

    const auto GlyphOnScreen = [&] {
        return CheckGlyphRect(I->Grid->CellRect(1, F.InspModel->GetRow(QStringLiteral("141"))))
            .translated(I->Grid->viewport()->mapToGlobal(QPoint(0, 0)));
    };
    const qsizetype Before = Report.UndoRedoManager()->UndoList().size();
    QRect G = GlyphOnScreen();
    ASSERT_FALSE(G.isEmpty());
    xdo::Click(QPoint(G.left() - 2, G.center().y()));
    EXPECT_TRUE(L->Visible());
    EXPECT_EQ(Report.UndoRedoManager()->UndoList().size(), Before);

    ASSERT_TRUE(FocusOther());
    G = GlyphOnScreen();
    xdo::Click(G.center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !L->Visible(); }, 5000));
    // Whatever else the click brought is in too: it flipped the row once.
    xdo::Sync();
    EXPECT_FALSE(L->Visible());
    EXPECT_EQ(I->Grid->Cells(1, F.InspModel->GetRow(QStringLiteral("141"))), YesNoText(false));
    EXPECT_EQ(Report.UndoRedoManager()->UndoList().size(), Before + 1);
    EXPECT_EQ(Edit->text(), QString());
    EXPECT_EQ(Returns, 0);
    Other.hide();
    F.close();
}

TEST(DesignerToolsX, CheckGlyphClickedWhileAnotherWindowHasTheFocus)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    KM_REQUIRE_PROGRAM("openbox");
    KM_REQUIRE_PROGRAM("xdotool");
    const kmtest::ProcessResult R =
        kmtest::RunSelfUnderXvfb("DesignerTools", "XGlyphWhileAnotherWindowHasTheFocus", "1600x1000x24");
    ASSERT_TRUE(R.started);
    EXPECT_EQ(R.exitCode, 0) << R.out.toStdString();
    EXPECT_TRUE(R.out.contains("[  PASSED  ] 1 test")) << R.out.toStdString();
}

namespace {

// The client windows in the window manager's stacking order, bottom first.
QList<WId> StackingOrder()
{
    const kmtest::ProcessResult R =
        kmtest::RunProcess(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    QList<WId> Ids;
    const QString Out = QString::fromLatin1(R.out);
    // "_NET_CLIENT_LIST_STACKING(WINDOW): window id # 0x200020, 0x200024"
    const qsizetype Eq = Out.indexOf(QLatin1Char('#'));
    if (Eq < 0)
        return Ids;
    for (const QString& Part : Out.mid(Eq + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        Ids.append(WId(Part.trimmed().toULongLong(nullptr, 16)));
    return Ids;
}

// A window is placed by the window manager after it is mapped, on a busy machine much later: a
// point is taken from it only once it is shown and has kept its place for a while.
bool Settled(QWidget* W)
{
    QRect Last;
    int Same = 0;
    return QTest::qWaitFor(
        [&] {
            const QRect R(W->mapToGlobal(QPoint(0, 0)), W->size());
            Same = R == Last ? Same + 1 : 0;
            Last = R;
            return W->isVisible() && Same >= 4;
        },
        20000);
}

} // namespace

// Real mouse input under a window manager: the program's first drag of a tool window ends on
// its release (no outline left, no grab held); the inspector dropped low on the screen floats
// with its whole frame on the screen; closed and opened again the designer brings it back in
// front of itself at its place and size; dropped on the bottom fifth of the docked tree it docks
// stacked below it.
KM_CHILD_TEST_F(DesignerTools, FloatReopenAndDockStacked)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    xdo::TWindowManager Wm;
    ASSERT_TRUE(Wm.started());
    Report.LoadFromFile(apptest::ExampleReport("invoices.dtt"));
    const QRect Work = QGuiApplication::primaryScreen()->availableGeometry();
    QRect Stored;
    {
        TRepFrm F;
        Show(F);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&F, 20000));
        ASSERT_TRUE(Settled(&F));
        QDockWidget* ID = F.ToolDock(F.Insp());
        auto* Title = static_cast<TToolDockTitle*>(ID->titleBarWidget());
        ASSERT_TRUE(Settled(Title));
        ASSERT_FALSE(ID->isFloating());
        const QPoint From = ScreenRect(Title).topLeft() + QPoint(30, Title->height() / 2);
        const QPoint To(ScreenRect(F.ReportDesignerBox).center().x(), Work.bottom() - 5);
        xdo::Drag(From, To);
        EXPECT_TRUE(QTest::qWaitFor([&] { return ID->isFloating() && ID->isVisible(); }, 20000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Title->Dragging() && !QWidget::mouseGrabber(); }, 20000));
        EXPECT_FALSE(TTransparentDragDockObject::Outline()->isVisible());
        ASSERT_TRUE(Settled(ID));
        EXPECT_TRUE(Work.contains(ID->frameGeometry()))
            << ID->frameGeometry().y() << "+" << ID->frameGeometry().height() << " in " << Work.bottom();
        // A size of the user's own.
        ID->resize(404, 430);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ID->size() == QSize(404, 430); }, 20000));
        ASSERT_TRUE(Settled(ID));
        Stored = ID->frameGeometry();
        F.close();
    }
    {
        TRepFrm F;
        Show(F);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&F, 20000));
        ASSERT_TRUE(Settled(&F));
        QDockWidget* ID = F.ToolDock(F.Insp());
        ASSERT_TRUE(QTest::qWaitFor([&] { return ID->isFloating() && ID->isVisible(); }, 20000));
        ASSERT_TRUE(Settled(ID));
        const QRect G = ID->frameGeometry();
        EXPECT_LE(qAbs(G.x() - Stored.x()), 3) << G.x() << " " << Stored.x();
        EXPECT_LE(qAbs(G.y() - Stored.y()), 3) << G.y() << " " << Stored.y();
        EXPECT_LE(qAbs(G.width() - Stored.width()), 3) << G.width();
        EXPECT_LE(qAbs(G.height() - Stored.height()), 3) << G.height();
        EXPECT_TRUE(Work.contains(G));
        // In front of the designer in the window manager's stacking order (the native windows
        // as they are now: making a window topmost may have made it anew).
        QList<WId> Order;
        const auto Native = [](QWidget* W) { return W->windowHandle() ? W->windowHandle()->winId() : WId(0); };
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                Order = StackingOrder();
                return Order.contains(Native(&F)) && Order.indexOf(Native(ID)) > Order.indexOf(Native(&F));
            },
            20000))
            << Order.indexOf(Native(&F)) << " " << Order.indexOf(Native(ID));

        // Dropped on the bottom fifth of the tree, which now fills the panel alone.
        TTreeFrm* T = F.Tree();
        const QRect TreeRect = ScreenRect(T);
        auto* Title = static_cast<TToolDockTitle*>(ID->titleBarWidget());
        const QPoint From = ScreenRect(Title).topLeft() + QPoint(30, Title->height() / 2);
        const QPoint To(TreeRect.center().x(), TreeRect.top() + TreeRect.height() * 9 / 10);
        xdo::Drag(From, To);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !ID->isFloating() && ID->isVisible(); }, 20000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Title->Dragging() && !QWidget::mouseGrabber(); }, 20000));
        EXPECT_FALSE(TTransparentDragDockObject::Outline()->isVisible());
        EXPECT_FALSE(F.LeftDockPanel->tabifiedDockWidgets(F.ToolDock(T)).contains(ID));
        const QPoint PT = T->mapTo(F.LeftDockPanel, QPoint()), PI = F.Insp()->mapTo(F.LeftDockPanel, QPoint());
        EXPECT_GT(PI.y(), PT.y());
        EXPECT_EQ(PI.x(), PT.x());
        F.close();
    }
}

TEST(DesignerToolsX, FloatReopenAndDockStackedUnderWindowManager)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    KM_REQUIRE_PROGRAM("openbox");
    KM_REQUIRE_PROGRAM("xdotool");
    KM_REQUIRE_PROGRAM("xprop");
    const kmtest::ProcessResult R = kmtest::RunSelfUnderXvfb("DesignerTools", "FloatReopenAndDockStacked");
    ASSERT_TRUE(R.started);
    EXPECT_EQ(R.exitCode, 0) << R.out.toStdString();
    EXPECT_TRUE(R.out.contains("[  PASSED  ] 1 test")) << R.out.toStdString();
}
