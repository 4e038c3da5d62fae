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
#include "TCustomComboBox.h"
#include "TStatusBar.h"
#include "ToolDock.h"
#include "kmDesignerHost.h"
#include "kmFormUtils.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmPreviewHost.h"
#include "kmReportDesigner.h"
#include "kmReportPrinter.h"
#include "kmStringGrid.h"

#include <QScopeGuard>
#include <QPointer>
#include <QApplication>
#include <QDockWidget>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QPixmap>
#include <QPushButton>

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
    // The title bar drags the window with the outline; Qt's own dragging stays off.
    D->setFeatures(QDockWidget::DockWidgetFloatable);
    D->setAllowedAreas(Qt::LeftDockWidgetArea);
    D->setTitleBarWidget(new TToolDockTitle(D));
    D->setWidget(Window);
    D->setWindowTitle(Window->windowTitle());
    // Floating, the frame is a window of its own: it keeps the designer's font and palette
    // rather than the application's.
    D->setAttribute(Qt::WA_WindowPropagation);
    QObject::connect(Window, &QWidget::windowTitleChanged, D, &QWidget::setWindowTitle);
    return D;
}

// The header picture of a tree node: its image at (2, 2) in a 20 x 20 picture with a frame.
QPixmap HeaderPicture(const QIcon& Icon, const QColor& Frame)
{
    QPixmap Pm(20, 20);
    Pm.fill(Qt::transparent);
    QPainter P(&Pm);
    if (!Icon.isNull())
        P.drawPixmap(2, 2, Icon.pixmap(16, 16));
    P.setPen(Frame);
    const QPoint Pts[] = {{0, 0}, {19, 0}, {19, 19}, {0, 19}, {0, 0}};
    P.drawPolyline(Pts, 5);
    return Pm;
}

// The floating place of a tool window.
void SetUndocked(QWidget* W, const QRect& R)
{
    if (auto* T = qobject_cast<TDesignerToolWindow*>(W))
        T->SetUndockedPlace(R);
}

QRect Undocked(const QWidget* W)
{
    const auto* T = qobject_cast<const TDesignerToolWindow*>(W);
    return T ? T->UndockedPlace() : QRect();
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
    H.DockBeside = [this](QWidget* Target, QWidget* Dropped, int Side) { DockBeside(Target, Dropped, Side); };
    // The settings button: the report settings on the report node, the page settings otherwise.
    H.ReportSettings = [this](bool ReportNode) { NReportSettingsClick(ReportNode ? NReportSettings : NPageSettings); };
    H.Activated = [this] {
        // The palette returns to the arrow and the surface stops adding.
        if (UnselectBtn)
            UnselectBtnClick();
        UpdateControlState();
    };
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
    // The format controls follow every applied value.
    M.Hooks.UpdateLayout = [this] { UpdateLayout(); };
    M.Hooks.UpdateTextControls = [this] { UpdateTextControls(); };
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
    // The inspector is never made smaller than its header, a few rows and its buttons.
    FInspDock->setMinimumSize(136, 160);
    LeftDockPanel->addDockWidget(Qt::LeftDockWidgetArea, FTreeDock);
    LeftDockPanel->splitDockWidget(FTreeDock, FInspDock, Qt::Vertical);
    for (QDockWidget* D : {FTreeDock, FInspDock}) {
        auto* Title = static_cast<TToolDockTitle*>(D->titleBarWidget());
        Title->FindTarget = [this](QDockWidget* Dk, QPoint G, const QRect& F) { return FindDropTarget(Dk, G, F); };
        Title->Drop = [this](QDockWidget* Dk, const TToolDropTarget& Target) { DropToolWindow(Dk, Target); };
        Title->Pressed = [](QDockWidget* Dk) {
            if (Dk->isFloating())
                SetUndocked(Dk->widget(), Dk->frameGeometry());
        };
        Title->CloseClicked = [this](QDockWidget* Dk) {
            // The menu items follow, so that the window stays closed when the designer is resized.
            if (Dk == FTreeDock) {
                NTree->setChecked(false);
            } else {
                NInsp->setChecked(false);
                NProperties->setChecked(false);
            }
            if (Dk->widget())
                Dk->widget()->close();
        };
    }

    // The surface's events reach the window's handlers (ConnectSurfaceEvents).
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
    // Refilling the inspector's rows must not take the keyboard from the control the user
    // selected with (the surface, the tree or the object list): a Delete typed next goes there.
    const QPointer<QWidget> Focus = QApplication::focusWidget();
    const auto KeepFocus = qScopeGuard([&Focus] {
        if (Focus && Focus->isVisible() && QApplication::focusWidget() != Focus)
            Focus->setFocus(Qt::OtherFocusReason);
    });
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
    const qint32 SelType = ReportDesignerBox->SelectType();
    // All thirteen bands are the bands node's selection.
    const bool AllBands = Kind >= 3 && SelType == 0 && Objects.size() == tnBandRows;
    QTreeWidgetItem* Node = AllBands ? T->BandsNode() : Kind >= 3 ? T->GetNodeFromObject(Objects.first()) : T->NodeAt(Kind);
    if (Node)
        T->SelectNodeQuietly(Node);

    // The current row is found again by its code, else by its caption.
    TkmStringGridEx* G = I->Grid;
    const qint32 OldRow = G->Row();
    const QString OldCode = InspRowCodeText(InspRowDataText(G, OldRow));
    const QString OldCaption = OldRow >= 0 && OldRow < G->RowCount() ? G->Cells(0, OldRow) : QString();
    // Moving the cursor over the new rows applies nothing.
    auto SetEditText = G->OnSetEditText;
    G->OnSetEditText = nullptr;
    struct TReattach {
        TkmStringGridEx* G;
        decltype(SetEditText)& E;
        ~TReattach() { G->OnSetEditText = E; }
    } Reattach{G, SetEditText};

    AbsIndex = Kind >= 3 ? T->AbsoluteIndex(Node) : Kind;
    const QList<TkmSoftButton*> FrameBtns = {FrameBtn, NoFrameBtn, LFrameBtn, RFrameBtn, TFrameBtn, BFrameBtn};
    auto Enable = [](QWidget* W, bool On) {
        if (W)
            W->setEnabled(On);
    };
    if (Kind >= 3) {
        Enable(I->FormBtn, false);
        Enable(ColorBtn, true);
        Enable(LStyleBtn, true);
        Enable(LColorBtn, true);
        const qsizetype N = Objects.size();
        const bool BandRow = Node && Node->parent() == T->BandsNode();
        const qint32 Type = Node == T->BandsNode() ? (N < 10 ? 0 : ctSeveral)
                            : BandRow            ? (N < 2 ? 0 : ctSeveral)
                            : N < 2              ? SelType
                                                 : ctSeveral;
        I->SetGridRows(Type);
        for (TkmSoftButton* B : FrameBtns)
            Enable(B, SelType != 3 && SelType != 103);
        qint32 Row = OldCode.isEmpty() ? -1 : InspModel->GetRow(OldCode);
        if (Row < 0 && !OldCaption.isEmpty())
            for (qint32 R = 0; R < G->RowCount() && Row < 0; ++R)
                if (G->Cells(0, R) == OldCaption)
                    Row = R;
        if (G->RowCount() > 0)
            G->SetRow(qMax(0, Row));
        G->AdjustColumnWidths(-1);
    } else {
        I->SetGridRows(ctReport + Kind);
        Enable(I->FormBtn, true);
        for (QWidget* W : {static_cast<QWidget*>(LStyleBtn), static_cast<QWidget*>(LColorBtn),
                           static_cast<QWidget*>(ColorBtn)})
            Enable(W, false);
        for (TkmSoftButton* B : FrameBtns)
            Enable(B, false);
    }
    if (G->RowCount() > 0)
        G->SetCol(1);
    OnlyTextObjects = InspModel->OnlyTextObjects;
    OnlyBandObjects = InspModel->OnlyBandObjects;
    OnlyShapeObjects = InspModel->OnlyShapeObjects;
    // The format tool bars show the new selection's values (a style button then toggles from
    // what the selection has).
    UpdateFormatControls();

    // The selection caption: the bands node's name for all bands, else the tree's hint text.
    QString Caption;
    if (Objects.size() >= 2) {
        QString Base;
        if (SelType == 0 && Objects.size() == tnBandRows && T->Tree->currentItem()) {
            Base = T->Tree->currentItem()->text(0);
        } else {
            Base = GetLangStr(40446);
            const qsizetype Bar = Base.indexOf(QLatin1Char('|'));
            if (Bar >= 0)
                Base = Base.mid(Bar + 1);
        }
        Caption = Base + QStringLiteral(" (") + QString::number(Objects.size()) + QLatin1Char(')');
    }
    I->SetSelectionCaption(Caption);
    QTreeWidgetItem* Cur = T->Tree->currentItem();
    const bool OneThing = Objects.size() == 1 || (Objects.isEmpty() && Cur && T->AbsoluteIndex(Cur) <= tnPage);
    if (OneThing && Cur) {
        I->ObjectCombo->SetItemIndex(I->ObjectCombo->IndexOf(Cur->text(0)));
        I->Image1->setPixmap(HeaderPicture(Cur->icon(0), palette().color(QPalette::WindowText)));
    } else {
        I->ObjectCombo->SetItemIndex(-1);
        I->Image1->setPixmap(QPixmap());
    }
    if (StatusBar && StatusBar->PanelCount() > 0) {
        StatusBar->SetPanelText(0, Caption);
        StatusBar->update();
    }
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

QDockWidget* TRepFrm::ToolDock(const QWidget* Window) const
{
    if (!Window)
        return nullptr;
    return Window == TreeFrm.data() ? FTreeDock : Window == InspFrm.data() ? FInspDock : nullptr;
}

qint32 TRepFrm::DockedToolCount() const
{
    qint32 N = 0;
    for (QDockWidget* D : {FTreeDock, FInspDock})
        if (D && !D->isHidden() && !D->isFloating() && D->widget() && !D->widget()->isHidden())
            ++N;
    return N;
}

qint32 TRepFrm::DockPanelWidth() const
{
    qint32 W = VSplitter->MinSize();
    for (QWidget* Window : {TreeFrm.data(), InspFrm.data()})
        if (Window) {
            const QRect P = Undocked(Window);
            W = qMax(W, P.isValid() ? P.width() : Window->width());
        }
    // Never wider than a quarter of the window's client area.
    return qMin(W, qMax(0, ClientArea->width() / 4));
}

void TRepFrm::UpdateDockPanel()
{
    const bool Any = DockedToolCount() > 0;
    // An open panel keeps the width the user gave it; opening, it takes at most a quarter.
    if (!Any)
        SetLeftDockWidth(0);
    else if (LeftDockPanel->width() < VSplitter->MinSize())
        SetLeftDockWidth(DockPanelWidth());
    VSplitter->setVisible(Any);
    LeftDockPanel->setVisible(true);
    Realign();
}

void TRepFrm::ShowDockPanel(QWidget* Window, bool MakeVisible)
{
    QDockWidget* D = ToolDock(Window);
    if (!D)
        return;
    D->setVisible(MakeVisible);
    // While the window closes or is minimised its panel keeps the width it is stored with.
    if (FClosed || !isVisible() || isMinimized())
        return;
    UpdateDockPanel();
}

void TRepFrm::DockBeside(QWidget* Target, QWidget* Dropped, int Side)
{
    QDockWidget* TD = ToolDock(Target);
    QDockWidget* DD = ToolDock(Dropped);
    if (!TD || !DD || TD == DD || TD->isFloating() || TD->isHidden())
        return;
    // The part of the target window's client area that the drop outline showed: the dropped
    // window's frame takes it.
    const QRect Outline = DropSideRect(QRect(QPoint(0, 0), Target->size()), Side);
    const QSize TargetFrame = TD->size();
    if (DD->isFloating())
        DD->setFloating(false);
    if (Side == dsClient) {
        LeftDockPanel->tabifyDockWidget(TD, DD);
    } else if (Side == dsNone) {
        LeftDockPanel->addDockWidget(Qt::LeftDockWidgetArea, DD);
    } else {
        const Qt::Orientation O = Side == dsLeft || Side == dsRight ? Qt::Horizontal : Qt::Vertical;
        QDockWidget* First = Side == dsLeft || Side == dsTop ? DD : TD;
        QDockWidget* Second = First == DD ? TD : DD;
        LeftDockPanel->removeDockWidget(DD);
        LeftDockPanel->removeDockWidget(TD);
        LeftDockPanel->addDockWidget(Qt::LeftDockWidgetArea, First, O);
        LeftDockPanel->splitDockWidget(First, Second, O);
        // A new split shares the room by the windows' size hints; one above or below the other
        // gets the height of its outline instead (side by side, the panel's width is the
        // designer's and stays).
        // The layout places the new split when it is next laid out: the size is given then.
        // Both sizes are given, so that a later sharing out of the room keeps their proportion.
        const int Size = O == Qt::Vertical ? Outline.height() : Outline.width();
        const int Rest = std::max(1, (O == Qt::Vertical ? TargetFrame.height() : TargetFrame.width()) - Size);
        const auto Apply = [this, TD, DD, Size, Rest, O] {
            if (LeftDockPanel && !DD->isFloating() && !TD->isFloating())
                LeftDockPanel->resizeDocks({TD, DD}, {Rest, Size}, O);
        };
        if (O == Qt::Vertical) {
            Apply();
            QTimer::singleShot(0, this, Apply);
        }
    }
    TD->show();
    DD->show();
    if (Dropped->isHidden())
        Dropped->show();
    DD->raise();
    UpdateDockPanel();
}

TToolDropTarget TRepFrm::FindDropTarget(QDockWidget* Frame, QPoint Global, const QRect& FloatRect) const
{
    // The outline and the drop are both this answer: the drop does what the outline shows.
    TToolDropTarget T;
    for (QDockWidget* D : {FTreeDock, FInspDock}) {
        if (!D || D == Frame || D->isHidden() || !D->widget() || D->widget()->isHidden())
            continue;
        QWidget* W = D->widget();
        const QRect R(W->mapToGlobal(QPoint(0, 0)), W->size());
        if (!R.contains(Global))
            continue;
        // Only a docked window takes the other one beside itself; a floating one takes nothing.
        const auto* Tool = qobject_cast<const TDesignerToolWindow*>(W);
        if (D->isFloating() || !Tool || !Tool->TakesBeside(Frame->widget()))
            return T;
        T.Kind = TToolDropTarget::tkBeside;
        T.Target = W;
        T.ClientPos = Global - R.topLeft();
        T.Side = DropZone(T.ClientPos, R.size());
        T.Outline = DropSideRect(R, T.Side);
        return T;
    }
    // Over itself while docked: it stays.
    if (!Frame->isFloating() && QRect(Frame->mapToGlobal(QPoint(0, 0)), Frame->size()).contains(Global))
        return T;
    // The left dock panel; while it is closed a strip along the client area's left edge.
    const QRect Panel = LeftDockPanel->geometry();
    const QPoint Origin = ClientArea->mapToGlobal(Panel.topLeft());
    const qint32 H = Panel.height() > 0 ? Panel.height() : ClientArea->height();
    if (QRect(Origin, QSize(qMax(Panel.width(), 24), H)).contains(Global)) {
        T.Kind = TToolDropTarget::tkPanel;
        T.Outline = QRect(Origin, QSize(DockPanelWidth(), H));
        return T;
    }
    // Floating, the window's whole frame stays inside the work area it is dragged to. A floating
    // tool window draws its own title bar: the window manager adds no frame around it.
    T.Kind = TToolDropTarget::tkFloat;
    T.Outline = FitClientToWorkArea(FloatRect, QMargins(), WorkAreaHolding(FloatRect));
    return T;
}

void TRepFrm::DropToolWindow(QDockWidget* Frame, const TToolDropTarget& Target)
{
    QWidget* Window = Frame ? Frame->widget() : nullptr;
    if (!Window)
        return;
    switch (Target.Kind) {
    case TToolDropTarget::tkBeside:
        if (auto* T = qobject_cast<TDesignerToolWindow*>(Target.Target); T && T->TakesBeside(Window))
            DockBeside(T, Window, Target.Side);
        break;
    case TToolDropTarget::tkPanel:
        if (Frame->isFloating())
            Frame->setFloating(false);
        LeftDockPanel->addDockWidget(Qt::LeftDockWidgetArea, Frame);
        Frame->show();
        UpdateDockPanel();
        break;
    case TToolDropTarget::tkFloat: {
        Frame->setFloating(true);
        PlaceOnWorkArea(Frame, Target.Outline);
        Frame->show();
        // A floating tool window stays above the designer.
        KeepFloatingInFront(Frame);
        SetUndocked(Window, Frame->geometry());
        UpdateDockPanel();
        break;
    }
    case TToolDropTarget::tkNone: break;
    }
}

QRect TRepFrm::ToolFormPlace(const QWidget* Window) const
{
    QDockWidget* D = ToolDock(Window);
    if (D && D->isFloating())
        return D->frameGeometry();
    const QRect P = Undocked(Window);
    return P.isValid() ? P : QRect(Window->pos(), Window->size());
}

void TRepFrm::ParkToolForms(bool Park)
{
    // The tool windows' places as read from the settings are their floating places; docking
    // them (the stored layout or the first opening) keeps those.
    const QWidget* W[2] = {TreeFrm.data(), InspFrm.data()};
    for (int I = 0; I < 2; ++I) {
        if (!W[I])
            continue;
        if (Park)
            FParked[I] = QRect(W[I]->pos(), W[I]->size());
        else if (FParked[I].isValid())
            SetUndocked(const_cast<QWidget*>(W[I]), FParked[I]);
    }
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
