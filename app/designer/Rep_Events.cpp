// The designer window's handlers of its design surface's events (they keep the palette, the
// structure tree and the inspector in step with what happens on the surface), the connection of
// the report, find, help and align commands to their menu items and buttons, and the window's
// own input routing: the mouse wheel and the object hints.
#include "Rep.h"

#include "Insp.h"
#include "InspRows.h"
#include "KMButton.h"
#include "KMCtrl_Combos.h"
#include "KMReport.h"
#include "KMReport_Options.h"
#include "KMReport_Printable.h"
#include "KMReport_TextObjects.h"
#include "Prompt.h"
#include "RepTree.h"
#include "TStatusBar.h"
#include "DesignerTools.h"
#include "kmMenu.h"
#include "kmPreviewHost.h"
#include "kmReportDesigner.h"
#include "kmStringGrid.h"
#include "kmUndoRedo.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QWheelEvent>

#include <exception>

namespace {

// The inspector row of an added object's main property by the palette's kind; 0 for none (the
// grid's row 1 then).
qint32 MainRowOfAddType(qint32 AddType)
{
    switch (AddType) {
    case 0: return 301;
    case 1: case 4: case 7: return 181;
    case 2: return 312;
    case 3: return 202;
    case 5: return 229;
    case 6: return 183;
    case 14: case 15: return 172;
    default: return 0;
    }
}

bool Within(const QWidget* Outer, const QWidget* W)
{
    return Outer && W && (Outer == W || Outer->isAncestorOf(W));
}

} // namespace

void TRepFrm::ConnectSurfaceEvents()
{
    // The menus and buttons are connected in ConnectCommands; here the surface's events.
    // The surface's events.
    TkmReportDesignerBox* B = ReportDesignerBox;
    B->BeforeChangeSelection = [this](QObject* S) { ReportDesignerBoxBeforeChangeSelection(S); };
    B->OnDefaultAction = [this](QObject* S, TKMPrintable* Obj, const QString& Name) {
        ReportDesignerBoxDefaultAction(S, Obj, Name);
    };
    B->BeforeAddingObject = [this](QObject* S) { ReportDesignerBoxBeforeAddingObject(S); };
    B->AfterAddingObject = [this](QObject* S) { ReportDesignerBoxAfterAddingObject(S); };
    B->OnNeedUpdateTree = [this](QObject* S) { ReportDesignerBoxNeedUpdateTree(S); };
    B->OnDeleteSelection = [this](QObject* S) { ReportDesignerBoxDeleteSelection(S); };
    B->OnMoveResizeActionEnd = [this](QObject* S, bool Update) { ReportDesignerBoxMoveResizeActionEnd(S, Update); };
    B->OnSelectObject = [this](QObject* S, TKMPrintable* Obj, bool Add, bool IsDataSource, bool IsPage, bool L, bool R,
                               bool T, bool Bm) {
        ReportDesignerBoxSelectObject(S, Obj, Add, IsDataSource, IsPage, L, R, T, Bm);
    };
    // Presses, releases, wheel turns and tool tips of the window's controls pass the window's
    // event filter first (installed in ConnectCommands).
    NHintsClick(nullptr);
}

void TRepFrm::ReportDesignerBoxBeforeChangeSelection(QObject*)
{
    TInspFrm* I = Insp();
    if (!I || !InspModel)
        return;
    if (!I->Grid->isEnabled()) {
        I->Grid->setEnabled(true);
        return;
    }
    if (Loading || ReportDesignerBox->SelectedObjects().isEmpty())
        return;
    // A value typed into the grid and not yet applied reaches the objects selected so far; a
    // row that shows what the objects hold is left alone (applying it would change nothing).
    const qint32 Row = I->Grid->Row();
    if (Row < 0 || Row >= I->Grid->RowCount())
        return;
    if (I->Grid->EditorOpen())
        I->Grid->FlashEditorBuffer();
    if (I->Grid->Cells(1, Row) == InspModel->GetPropString(Row))
        return;
    try {
        InspModel->ApplyGridValues(Row);
    } catch (const std::exception& E) {
        // The row was put back; the selection changes all the same.
        ShowPrompt(QString::fromUtf8(E.what()), MB_OK, MB_ICONERROR);
    }
}

void TRepFrm::ReportDesignerBoxDefaultAction(QObject*, TKMPrintable* Obj, const QString&)
{
    const QList<TKMPrintable*> Sel = ReportDesignerBox->SelectedObjects();
    const qint32 Kind = ReportDesignerBox->SelectType();
    const qint32 Code = Sel.size() != 1                ? 0
                        : (Kind == 1 || Kind == 101) ? 202
                        : (Kind == 4 || Kind == 104) ? 301
                        : (Kind == 6 || Kind == 106) ? 312
                                                     : 0;
    if (Code != 0) {
        TInspFrm* I = Insp();
        const qint32 Row = InspModel ? InspModel->GetRow(QString::number(Code)) : -1;
        if (I && Row >= 0) {
            I->Grid->SetRow(Row);
            I->GridEllipsisClick(true);
        }
    } else if (!Obj) {
        NReportSettingsClick(NPageSettings);
    }
}

void TRepFrm::ReportDesignerBoxBeforeAddingObject(QObject*)
{
    UnselectBtn->SetDown(true);
}

void TRepFrm::ReportDesignerBoxAfterAddingObject(QObject*)
{
    TInspFrm* I = Insp();
    if (!I || !InspModel)
        return;
    const qint32 AddType = ReportDesignerBox->AddType();
    const qint32 Code = MainRowOfAddType(AddType);
    const qint32 Row = Code ? InspModel->GetRow(QString::number(Code)) : 1;
    if (Row >= 0 && Row < I->Grid->RowCount())
        I->Grid->SetRow(Row);
    if (I->isVisible())
        I->Grid->setFocus();
    if (!Code || Row < 0 || (AddType != 0 && AddType != 2 && AddType != 3))
        return;
    const QList<TKMPrintable*> Sel = ReportDesignerBox->SelectedObjects();
    QPointer<TKMLabel> New = AddType == 0 && Sel.size() == 1 ? qobject_cast<TKMLabel*>(Sel.first()) : nullptr;
    const QString Text0 = New ? New->Text() : QString();
    const qint32 Width0 = New ? New->WidthPix() : 0;
    I->GridEllipsisClick(false);
    if (New && !New->AutoSize() && New->Text() != Text0 && New->WidthPix() == Width0)
        FitNewLabelToText(New);
}

void TRepFrm::FitNewLabelToText(TKMLabel* L)
{
    // The caption typed into a new label shows whole: the label keeps at least its default
    // width, grows to the caption and ends at the right edge of its band (of the page for an
    // object on the page).
    const TkmReportPageOptions* PO = MainReport->PageOptions();
    const bool InBand = qobject_cast<TKMBand*>(L->Owner()) != nullptr;
    const qint32 Right = InBand ? PO->WidthPix() - PO->LeftMarginPix() - PO->RightMarginPix() : PO->WidthPix();
    const qint32 Width = std::min(std::max(L->WidthPix(), L->FittingWidth(L->Text())), Right - L->LeftPix());
    if (Width <= L->WidthPix())
        return;
    MainReport->UndoRedoManager()->RunAsOneStep([L, Width](const auto& Execute) {
        L->SetWidthPix(Width);
        Execute();
    });
    ReportDesignerBox->RedrawArea(darSelection);
    ReportDesignerBox->UpdateSelectRect();
    ReportDesignerBox->RedrawArea(darSelection);
    if (InspModel)
        if (const qint32 Row = InspModel->GetRow(QStringLiteral("134")); Row >= 0)
            InspModel->Cancelling(Row);
}

void TRepFrm::ReportDesignerBoxNeedUpdateTree(QObject*)
{
    if (TTreeFrm* T = Tree())
        T->UpdateTree();
    UpdateSelection();
}

void TRepFrm::ReportDesignerBoxDeleteSelection(QObject*)
{
    TTreeFrm* T = Tree();
    if (!T)
        return;
    // The node that the tree selects once the deleted object's node is gone is selected again
    // after the tree is rebuilt, which selects its object on the surface.
    QString Next;
    struct TReselect {
        TTreeFrm* T;
        QString& Next;
        ~TReselect()
        {
            if (!Next.isEmpty())
                if (QTreeWidgetItem* N = T->FindNodeByName(Next)) {
                    T->SelectNodeQuietly(N);
                    if (T->Hooks.TreeChange)
                        T->Hooks.TreeChange(N);
                }
        }
    } Reselect{T, Next};
    if (QTreeWidgetItem* Node = T->Tree->currentItem()) {
        {
            const QSignalBlocker Quiet(T->Tree);
            delete Node;
        }
        if (QTreeWidgetItem* N = T->Tree->currentItem())
            Next = N->text(0);
    }
    T->UpdateTree();
}

void TRepFrm::ReportDesignerBoxMouseDown()
{
    if (PopupPanel)
        PopupPanel->hide();
    EndInspectorEdit();
}

void TRepFrm::ReportDesignerBoxMouseUp()
{
    if (PopupPanel)
        PopupPanel->hide();
}

void TRepFrm::ReportDesignerBoxMoveResizeActionEnd(QObject*, bool NeedUpdateSelection)
{
    if (TInspFrm* I = Insp(); I && InspModel) {
        InspModel->Cancelling(I->Grid->Row());
        for (qint32 Code : {131, 132, 133, 134})
            InspModel->Cancelling(InspModel->GetRow(QString::number(Code)));
    }
    if (NeedUpdateSelection) {
        UnselectBtnClick();
        UpdateSelection();
    }
    // The object's new place in the status bar.
    if (StatusBar)
        StatusBar->update();
}

void TRepFrm::ReportDesignerBoxSelectObject(QObject*, TKMPrintable* Obj, bool, bool IsDataSource, bool IsPage,
                                            bool LeftMargin, bool RightMargin, bool TopMargin, bool BottomMargin)
{
    UnselectBtnClick();
    SelectionChanged(Obj, IsDataSource, IsPage);
    if (!IsPage || !(LeftMargin || RightMargin || TopMargin || BottomMargin))
        return;
    TInspFrm* I = Insp();
    if (!I || !InspModel)
        return;
    // A click on a margin opens the margins group on the row of that margin.
    if (!InspModel->MarginsExpanded) {
        const qint32 Header = InspModel->GetRow(QStringLiteral("34"));
        if (Header >= 0)
            I->Grid->ExpandableRows().ExpandRow(Header);
        MarginsExpanded = InspModel->MarginsExpanded;
    }
    const qint32 Code = TopMargin ? 38 : BottomMargin ? 35 : RightMargin ? 37 : 36;
    const qint32 Row = InspModel->GetRow(QString::number(Code));
    if (Row >= 0)
        I->Grid->SetRow(Row);
    if (I->isVisible()) {
        I->activateWindow();
        I->Grid->setFocus();
    }
}

QWidget* TRepFrm::WheelTarget() const
{
    // The control being worked with: the application's focus, else this window's own focus
    // widget (while another window is active).
    const QWidget* Focus = QApplication::focusWidget();
    if (!Focus)
        Focus = focusWidget();
    TInspFrm* I = Insp();
    if (I && Within(I->Grid, Focus))
        return nullptr;
    if (TTreeFrm* T = Tree(); T && Within(T->Tree, Focus))
        return T->Tree;
    if (Within(FontCombo, Focus) || Within(FSizeCombo, Focus) ||
        (I && Within(I->ObjectCombo, Focus)))
        return nullptr;
    return ReportDesignerBox;
}

bool TRepFrm::RouteWheel(QWheelEvent* Event)
{
    QWidget* Target = WheelTarget();
    if (!Target || !Target->isVisible())
        return false;
    if (!Within(Target, QApplication::focusWidget()))
        Target->setFocus(Qt::OtherFocusReason);
    QWidget* To = Target;
    if (auto* Area = qobject_cast<QAbstractScrollArea*>(Target))
        To = Area->viewport();
    const QPointF Local = To->mapFromGlobal(Event->globalPosition());
    QWheelEvent Copy(Local, Event->globalPosition(), Event->pixelDelta(), Event->angleDelta(), Event->buttons(),
                     Event->modifiers(), Event->phase(), Event->inverted(), Event->source());
    QCoreApplication::sendEvent(To, &Copy);
    return true;
}

bool TRepFrm::FilterSurfaceEvent(QObject* Watched, QEvent* Event)
{
    const QEvent::Type Type = Event->type();
    if (Type != QEvent::Wheel && Type != QEvent::ToolTip && Type != QEvent::MouseButtonPress &&
        Type != QEvent::MouseButtonRelease)
        return false;
    auto* W = qobject_cast<QWidget*>(Watched);
    if (!W || W->window() != this)
        return false;
    switch (Type) {
    case QEvent::Wheel: {
        // A list of a tool window under the pointer is being worked with: it scrolls itself, and
        // a turn that it leaves (at an end of the list) scrolls nothing else.
        const QWidget* Under = QApplication::widgetAt(static_cast<QWheelEvent*>(Event)->globalPosition().toPoint());
        const QWidget* ToolList = nullptr;
        if (TInspFrm* I = Insp(); I && Within(I->Grid, Under))
            ToolList = I->Grid;
        else if (TTreeFrm* T = Tree(); T && Within(T->Tree, Under))
            ToolList = T->Tree;
        if (ToolList)
            return !Within(ToolList, W);
        // The copy sent on arrives here again, at the target: it passes.
        QWidget* Target = WheelTarget();
        if (Within(Target, W))
            break;
        if (RouteWheel(static_cast<QWheelEvent*>(Event)))
            return true;
        // While a font box or the inspector is worked with, the surface stays where it is.
        if (!Target && Within(ReportDesignerBox, W))
            return true;
        break;
    }
    case QEvent::ToolTip:
        if (!ShowHint)
            return true;
        break;
    case QEvent::MouseButtonPress:
        if (W == ReportDesignerBox->PaintBox())
            ReportDesignerBoxMouseDown();
        break;
    case QEvent::MouseButtonRelease:
        if (W == ReportDesignerBox->PaintBox())
            ReportDesignerBoxMouseUp();
        break;
    default:
        break;
    }
    return false;
}
