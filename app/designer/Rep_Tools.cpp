// The designer window's two tool windows: the structure tree above the object inspector in the
// left dock panel, their hooks into the window, and the one selection that the surface, the tree
// and the inspector share.
#include "Rep.h"

#include "DesignerTools.h"
#include "Insp.h"
#include "InspRows.h"
#include "KMButton.h"
#include "KMCtrl_Splitter.h"
#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "KMReport_Options.h"
#include "KMReport_Printable.h"
#include "RepTree.h"
#include "TStatusBar.h"
#include "kmDesignerHost.h"
#include "kmMenu.h"
#include "kmPreviewHost.h"
#include "kmReportDesigner.h"
#include "kmReportPrinter.h"
#include "kmStringGrid.h"

#include <QApplication>
#include <QDockWidget>

namespace {

// A designer command over an action of the window: enabled with the action, run by triggering it.
TDesignerCommand ActionCommand(QAction* A)
{
    if (!A)
        return {};
    return {[A] { return A->isEnabled(); }, [A] { A->trigger(); }};
}

// The same over a tool bar button.
TDesignerCommand ButtonCommand(TkmSoftButton* B)
{
    if (!B)
        return {};
    return {[B] { return B->isEnabled(); }, [B] { B->Click(); }};
}

QDockWidget* MakeToolDock(QMainWindow* Panel, QWidget* Window, const char* Name)
{
    auto* D = new QDockWidget(Panel);
    D->setObjectName(QLatin1String(Name));
    // The tool windows close through their menu items; the dock only moves and floats.
    D->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    D->setWidget(Window);
    D->setWindowTitle(Window->windowTitle());
    QObject::connect(Window, &QWidget::windowTitleChanged, D, &QWidget::setWindowTitle);
    return D;
}

} // namespace

TTreeFrm* TRepFrm::Tree() const
{
    return qobject_cast<TTreeFrm*>(TreeFrm.data());
}

TInspFrm* TRepFrm::Insp() const
{
    return qobject_cast<TInspFrm*>(InspFrm.data());
}

TDesignerToolHooks TRepFrm::ToolHooks()
{
    TDesignerToolHooks H;
    H.SelectAll = ActionCommand(NSelectAll);
    H.LoadTemplate = ButtonCommand(LoadBtn);
    H.Preview = ButtonCommand(ViewBtn);
    H.Save = ButtonCommand(SaveBtn);
    H.Delete = ActionCommand(NDelete1);
    H.Properties = [this] {
        if (NProperties)
            NProperties->trigger();
    };
    H.UpdateControlState = [this] { UpdateControlState(); };
    H.TreeChange = [this](QTreeWidgetItem* Node) { TreeChange(Node); };
    H.UpdateSelection = [this] { UpdateSelection(); };
    H.ShowDockPanel = [this](QWidget* W, bool V) { ShowDockPanel(W, V); };
    H.DeactivateApp = [] {
        if (DesignerHost)
            DesignerHost->OnDeactivateApp();
    };
    H.ActivateApp = [] {
        if (DesignerHost)
            DesignerHost->OnActivateApp();
    };
    H.ObjectKindName = [this](TKMPrintable* Obj) {
        return Obj && ReportDesignerBox ? ReportDesignerBox->ObjectStrType(Obj) : QString();
    };
    return H;
}

void TRepFrm::CreateToolForms()
{
    auto* T = new TTreeFrm();
    auto* I = new TInspFrm();
    TreeFrm = T;
    InspFrm = I;
    InspModel = new TInspRowModel(ReportDesignerBox, I);
    TInspRowModel& M = *InspModel;
    M.sNone = sNone;
    M.MarginsExpanded = MarginsExpanded;
    M.FrameExpanded = FrameExpanded;
    M.FontExpanded = FontExpanded;
    M.HiFontExpanded = HiFontExpanded;
    M.BrushExpanded = BrushExpanded;
    M.PenExpanded = PenExpanded;
    T->Box = ReportDesignerBox;
    T->Insp = I;
    T->Designer = InspModel;
    I->Designer = InspModel;
    I->TreeFrm = T;
    T->Hooks = ToolHooks();
    I->Hooks = ToolHooks();

    M.Hooks.UpdateTree = [this] {
        if (TTreeFrm* Tr = Tree())
            Tr->UpdateTree();
    };
    M.Hooks.SetTreeStateImage = [this](TKMPrintable* O, qint32 State) {
        if (TTreeFrm* Tr = Tree())
            TTreeFrm::SetStateIndex(Tr->GetNodeFromObject(O), State);
    };
    // The window has no layout or text format controls that follow the selection yet.
    M.Hooks.UpdateLayout = [] {};
    M.Hooks.UpdateTextControls = [] {};
    M.Hooks.UpdateColState = [this] { UpdateColState(); };
    M.Hooks.RepaintStatusBar = [this] {
        if (StatusBar)
            StatusBar->update();
    };
    M.Hooks.PageOptionsChanged = [this] {
        if (DesignerHost)
            DesignerHost->ApplyPageOptions();
        else
            UpdateDeviceMetrics();
        UpdatePageSize();
    };
    M.Hooks.MoveToRow = [this](qint32 Row) {
        if (TInspFrm* In = Insp(); In && Row >= 0 && Row < In->Grid->RowCount())
            In->Grid->SetRow(Row);
    };

    // The tree above the inspector in the left dock panel.
    FTreeDock = MakeToolDock(LeftDockPanel, T, "TreeDock");
    FInspDock = MakeToolDock(LeftDockPanel, I, "InspDock");
    LeftDockPanel->addDockWidget(Qt::LeftDockWidgetArea, FTreeDock);
    LeftDockPanel->splitDockWidget(FTreeDock, FInspDock, Qt::Vertical);

    // The surface's events reach the window's handlers (ConnectCommands).
    T->UpdateTree();
}

void TRepFrm::SelectionChanged(TKMPrintable* Obj, bool IsDataSource, bool IsPage)
{
    if (InspModel)
        InspModel->AbsIndex = Obj ? 3 : IsDataSource ? 1 : IsPage ? 2 : 0;
    UpdateSelection();
}

void TRepFrm::UpdateSelection()
{
    TTreeFrm* T = Tree();
    TInspFrm* I = Insp();
    if (!InspModel || !T || !I) {
        UpdateControlState();
        return;
    }
    const QList<TKMPrintable*> Objects = InspModel->SelectedObjects();
    if (InspModel->AbsIndex >= 3 && Objects.isEmpty())
        InspModel->AbsIndex = 0;
    const qint32 Kind = InspModel->AbsIndex;
    QTreeWidgetItem* Node = Kind >= 3 ? T->GetNodeFromObject(Objects.first()) : T->NodeAt(Kind);
    if (Node)
        T->SelectNodeQuietly(Node);
    AbsIndex = Kind >= 3 ? T->AbsoluteIndex(Node) : Kind;
    const qint32 Type = Kind == 0   ? ctReport
                        : Kind == 1 ? ctDataSource
                        : Kind == 2 ? ctPage
                        : Objects.size() < 2 ? ReportDesignerBox->SelectType()
                                              : ctSeveral;
    const qint32 Row = I->Grid->Row();
    I->SetGridRows(Type);
    if (I->Grid->RowCount() > 0)
        I->Grid->SetRow(qBound(0, Row, I->Grid->RowCount() - 1));
    OnlyTextObjects = InspModel->OnlyTextObjects;
    OnlyBandObjects = InspModel->OnlyBandObjects;
    OnlyShapeObjects = InspModel->OnlyShapeObjects;
    UpdateControlState();
}

void TRepFrm::TreeChange(QTreeWidgetItem* Node)
{
    TTreeFrm* T = Tree();
    if (!T || !Node)
        return;
    if (TKMPrintable* O = T->GetObjectFromNode(Node)) {
        ReportDesignerBox->SelectReportObject(O, QApplication::keyboardModifiers() & Qt::ShiftModifier);
        return;
    }
    const int Index = T->AbsoluteIndex(Node);
    if (Node == T->PageNode())
        ReportDesignerBox->SelectPage(false, false, false, false);
    else if (Node == T->BandsNode())
        ReportDesignerBox->SelectAllBands();
    else if (Index == tnDataSource)
        ReportDesignerBox->SelectDataSource();
    else if (Index == tnReport)
        ReportDesignerBox->SelectReport();
}

void TRepFrm::ShowDockPanel(QWidget* Window, bool MakeVisible)
{
    QDockWidget* D = Window == TreeFrm.data() ? FTreeDock : Window == InspFrm.data() ? FInspDock : nullptr;
    if (!D)
        return;
    D->setVisible(MakeVisible);
    // While the window closes or is minimised its panel keeps the width it is stored with.
    if (FClosed || !isVisible() || isMinimized())
        return;
    const bool Any = (TreeFrm && TreeFrm->isVisible()) || (InspFrm && InspFrm->isVisible());
    if (Any && LeftDockPanel->width() < VSplitter->MinSize())
        SetLeftDockWidth(VSplitter->MinSize());
    else if (!Any)
        SetLeftDockWidth(0);
    VSplitter->setVisible(Any);
    LeftDockPanel->setVisible(true);
    Realign();
}

QTreeWidgetItem* TRepFrm::GetNodeFromObject(TKMComponent* Component) const
{
    TTreeFrm* T = Tree();
    if (!Component || !T || !MainReport)
        return nullptr;
    const QObject* C = Component;
    if (C == MainReport->DataOptions())
        return T->NodeAt(tnDataSource);
    if (C == MainReport->PageOptions())
        return T->NodeAt(tnPage);
    if (C == MainReport || C == MainReport->ReportOptions())
        return T->NodeAt(tnReport);
    return T->GetNodeFromObject(qobject_cast<TKMPrintable*>(Component));
}

TKMComponent* TRepFrm::GetObjectFromNode(QTreeWidgetItem* Node) const
{
    TTreeFrm* T = Tree();
    if (!Node || !T)
        return nullptr;
    const int Index = T->AbsoluteIndex(Node);
    if (Index == tnReport || Index == tnDataSource || Node == T->PageNode())
        return MainReport;
    return T->GetObjectFromNode(Node);
}
