// The design surface: life cycle, coordinates, scrolling, focus, drops, names and tool tips,
// undo and redo.
#include "kmReportDesigner.h"

#include "KMReport_Pictures.h"
#include "KMReport_Shapes.h"
#include "KMReport_TextObjects.h"
#include "kmComponentStreams.h"
#include "kmGdiColor.h"
#include "kmHint.h"
#include "kmReportCommands.h"
#include "Prompt.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QUrl>
#include <QTimer>
#include <QWheelEvent>
#include <cmath>

namespace {
// The scroll bars' step; one wheel notch scrolls six of them.
constexpr int ScrollIncrement = 8;

// True when a command group creates or deletes objects.
bool GroupCreatesOrDeletes(const std::shared_ptr<IkmUndoRedoCommandGroup>& Group)
{
    // A null group counts as one that neither creates nor deletes, so Undo and Redo then leave the
    // selection as it is.
    if (!Group)
        return false;
    for (const auto& C : Group->GetUndoRedoCommands())
        if (dynamic_cast<TCreateDeleteObjectCommand*>(C.get()))
            return true;
    return false;
}
} // namespace

// --- TkmReportPaintBox -------------------------------------------------------------------------

TkmReportPaintBox::TkmReportPaintBox(TkmReportDesignerBox* ABox) : QWidget(ABox->viewport()), FBox(ABox)
{
    setObjectName(QStringLiteral("PaintBox"));
    setAutoFillBackground(false);
    // Qt no longer clears the background before paintEvent, so PaintSurface has to fill every
    // pixel of the region it is given.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Move events must arrive without a pressed button too, otherwise HintMouseMoved could not
    // take the tip down when the pointer leaves the object.
    setMouseTracking(true);
    setGeometry(0, 0, 0, 0);
}

void TkmReportPaintBox::paintEvent(QPaintEvent* Event)
{
    // FBox is null once the designer's destructor has run, while this widget may still get events.
    if (!FBox)
        return;
    QPainter Canvas(this);
    FBox->PaintSurface(Canvas, Event->region());
}

bool TkmReportPaintBox::event(QEvent* Event)
{
    if (!FBox)
        return QWidget::event(Event);
    switch (Event->type()) {
    case QEvent::ToolTip:
        // Returning true without calling the base class keeps Qt from showing a tool tip of its
        // own.
        if (!FBox->FReport)
            return true;
        return FBox->ShowHint(static_cast<QHelpEvent*>(Event));
    // The tip belongs to the pointer over the surface: it goes when the pointer leaves or a
    // button is pressed (leaveEvent, mousePressEvent), or when another window (a dialog, a tool
    // window) becomes the active one.
    case QEvent::WindowDeactivate:
        FBox->HideHint();
        break;
    default:
        break;
    }
    return QWidget::event(Event);
}

void TkmReportPaintBox::mousePressEvent(QMouseEvent* Event)
{
    FBox->HideHint();
    QWidget::mousePressEvent(Event);
    const QPoint P = Event->position().toPoint();
    FBox->GuardMouse([&] { FBox->MouseDown(Event->button(), Event->modifiers(), P.x(), P.y(), false); });
    Event->accept();
}

// Qt sends this event in place of the second press of a double click, so MouseDown has already run
// once with false as its last argument, and now runs with true.
void TkmReportPaintBox::mouseDoubleClickEvent(QMouseEvent* Event)
{
    QWidget::mouseDoubleClickEvent(Event);
    const QPoint P = Event->position().toPoint();
    FBox->GuardMouse([&] { FBox->MouseDown(Event->button(), Event->modifiers(), P.x(), P.y(), true); });
    Event->accept();
}

void TkmReportPaintBox::mouseMoveEvent(QMouseEvent* Event)
{
    QWidget::mouseMoveEvent(Event);
    const QPoint P = Event->position().toPoint();
    FBox->GuardMouse([&] { FBox->MouseMove(Event->modifiers(), P.x(), P.y()); });
    // This runs after GuardMouse, which turns a standard exception into a message, so the tip is
    // checked even when the move itself failed.
    FBox->HintMouseMoved(P, Event->buttons());
    Event->accept();
}

void TkmReportPaintBox::leaveEvent(QEvent* Event)
{
    FBox->HideHint();
    QWidget::leaveEvent(Event);
}

void TkmReportPaintBox::mouseReleaseEvent(QMouseEvent* Event)
{
    QWidget::mouseReleaseEvent(Event);
    const QPoint P = Event->position().toPoint();
    FBox->GuardMouse([&] { FBox->MouseUp(Event->button(), Event->modifiers(), P.x(), P.y()); });
    Event->accept();
}

// A change that fails has been taken back by the undo manager; the user is told, and no
// exception leaves Qt's event handling.
void TkmReportDesignerBox::GuardMouse(const std::function<void()>& Handler)
{
    try {
        Handler();
    } catch (const std::exception& E) {
        // The action is ended before the message opens, so that the mouse grab, the drag cursor
        // and the action flags are gone while the user reads it.
        Cancel();
        ShowPrompt(QString::fromUtf8(E.what()), MB_OK, MB_ICONERROR);
    }
}

// --- TkmReportDesignerBox: life cycle ----------------------------------------------------------

TkmReportDesignerBox::TkmReportDesignerBox(QWidget* AOwner) : QAbstractScrollArea(AOwner)
{
    setObjectName(QStringLiteral("ReportDesignerBox"));
    setFrameShape(QFrame::Box);
    setFocusPolicy(Qt::StrongFocus);
    // The area around the sheet shows the button face colour.
    QPalette P = viewport()->palette();
    P.setColor(QPalette::Window, kmGdiColor::SystemColor(15));
    viewport()->setPalette(P);
    viewport()->setAutoFillBackground(true);
    for (QScrollBar* Bar : {horizontalScrollBar(), verticalScrollBar()}) {
        Bar->setSingleStep(ScrollIncrement);
        Bar->setTracking(true);
        // With an empty range nothing can scroll until SetPageWidth or SetPageHeight gives the
        // sheet a size.
        Bar->setRange(0, 0);
    }
    FMoveIndexes.fill(-1);
    FResizeIndexes.fill(-1);
    // The paint box is a child of the viewport, so Qt deletes it along with the viewport and the
    // destructor has no delete for it.
    FPaintBox = new TkmReportPaintBox(this);
}

TkmReportDesignerBox::~TkmReportDesignerBox()
{
    SetDragCursor(false);
    if (QWidget::mouseGrabber() == FPaintBox || QWidget::mouseGrabber() == this)
        releaseMouse();
    // The paint box outlives this part of the object while the widgets are taken down: the
    // events it still gets (leave, deactivation) no longer reach the surface.
    if (FPaintBox)
        FPaintBox->FBox = nullptr;
}

// --- Scroll state ------------------------------------------------------------------------------

qint32 TkmReportDesignerBox::HorzPos() const { return horizontalScrollBar()->value(); }
// Both positions count scroll steps, not pixels; multiply by FScrollCoef to get the pixels
// scrolled away.
qint32 TkmReportDesignerBox::VertPos() const { return verticalScrollBar()->value(); }
// A bar counts as visible when it has somewhere to scroll: that is when the scroll area shows it.
bool TkmReportDesignerBox::HorzBarVisible() const { return horizontalScrollBar()->maximum() > 0; }
bool TkmReportDesignerBox::VertBarVisible() const { return verticalScrollBar()->maximum() > 0; }

// The box, its viewport and the paint box count as one for the focus, since any of the three may
// hold it.
bool TkmReportDesignerBox::BoxFocused() const
{
    return hasFocus() || FPaintBox->hasFocus() || viewport()->hasFocus();
}

bool TkmReportDesignerBox::ShiftDown() const
{
    // The modifiers stored for the event being handled win over the live keyboard, whose state may
    // have changed since the event was sent.
    const Qt::KeyboardModifiers M = FEventModifiers ? *FEventModifiers : QGuiApplication::keyboardModifiers();
    return M.testFlag(Qt::ShiftModifier);
}

// Must run after each change of the page or viewport size. Narrowing a range can pull the bar's
// value down, and that reaches UpdateAfterScroll through scrollContentsBy.
void TkmReportDesignerBox::UpdateScrollRanges()
{
    const QSize Client = viewport()->size();
    const auto Range = [this](qint32 Page, int Visible) {
        const qint32 Extra = Page - Visible;
        // Rounds up so that the last pixels can be reached: with a page of 1003, 800 visible and a
        // coefficient of 10, the extra 203 pixels give 21 steps, where 20 would leave 3 pixels
        // hidden. A page that fits gives 0, which makes the bar count as not visible.
        return Extra > 0 ? (Extra + FScrollCoef - 1) / FScrollCoef : 0;
    };
    horizontalScrollBar()->setRange(0, Range(FPageWidth, Client.width()));
    // The page step stays at least 1, even when the viewport is narrower than one scroll step.
    horizontalScrollBar()->setPageStep(std::max(1, Client.width() / FScrollCoef));
    verticalScrollBar()->setRange(0, Range(FPageHeight, Client.height()));
    verticalScrollBar()->setPageStep(std::max(1, Client.height() / FScrollCoef));
}

// The paint box stays at the viewport's origin and is never larger than the viewport. Scrolling
// does not move it; the scroll offset goes into the coordinates of what is drawn and hit.
void TkmReportDesignerBox::UpdatePaintBoxBounds()
{
    const QSize Client = viewport()->size();
    FPaintBox->setGeometry(0, 0, std::min(FPageWidth, Client.width()), std::min(FPageHeight, Client.height()));
}

// The stored rectangles are in viewport pixels, so every scroll makes them stale; they are worked
// out again before the redraw that follows.
void TkmReportDesignerBox::UpdateAfterScroll()
{
    UpdatePaintBoxBounds();
    if (FColMoving)
        UpdateMoveRect();
    if (FSelecting)
        UpdateSelectRect();
    RedrawArea(darAll);
}

void TkmReportDesignerBox::resizeEvent(QResizeEvent* Event)
{
    QAbstractScrollArea::resizeEvent(Event);
    UpdateScrollRanges();
    UpdatePaintBoxBounds();
}

// The distances are ignored because the surface is redrawn as a whole instead of being shifted.
void TkmReportDesignerBox::scrollContentsBy(int, int)
{
    UpdateAfterScroll();
}

void TkmReportDesignerBox::wheelEvent(QWheelEvent* Event)
{
    // Touchpads and fine wheels send parts of a notch: they add up until a whole notch is
    // reached, and what is left over waits for the next step.
    FWheelRest += Event->angleDelta().y();
    // Two turns of 80 show the sum: the first gives 0 notches and leaves 80, the second makes 160,
    // which is 1 notch with 40 left. Division cuts toward zero, so a turn of -80 also waits
    // instead of scrolling at once.
    const int Notches = FWheelRest / 120;
    FWheelRest -= Notches * 120;
    // Accepted before the early return, so that a partial notch is not passed on to the parent
    // widget.
    Event->accept();
    if (Notches == 0)
        return;
    QScrollBar* Bar = verticalScrollBar();
    const int Pos = Bar->value();
    const int Step = 6 * ScrollIncrement * std::abs(Notches);
    // Negative notches scroll down and positive ones up. The step is in bar units, 48 for each
    // notch, and the result is held within the bar's range.
    const int NewPos = Notches < 0 ? std::min(Bar->maximum(), Pos + Step) : std::max(0, Pos - Step);
    if (NewPos != Pos)
        Bar->setValue(NewPos);  // scrollContentsBy runs UpdateAfterScroll
}

void TkmReportDesignerBox::focusInEvent(QFocusEvent*)
{
    if (FSelecting)
        RedrawArea(darSelection);
}

void TkmReportDesignerBox::focusOutEvent(QFocusEvent*)
{
    if (FSelecting)
        RedrawArea(darSelection);
}

bool TkmReportDesignerBox::viewportEvent(QEvent* Event)
{
    return QAbstractScrollArea::viewportEvent(Event);
}

// --- Properties --------------------------------------------------------------------------------

void TkmReportDesignerBox::SetPageWidth(qint32 Value)
{
    if (Value == FPageWidth)
        return;
    FPageWidth = Value;
    UpdateScrollRanges();
    // The range is set first, then the sheet goes back to its left edge.
    horizontalScrollBar()->setValue(0);
    UpdatePaintBoxBounds();
    // The update is asked for here because setValue(0) sends no scroll notice when the bar already
    // stands at 0.
    if (isVisible())
        FPaintBox->update();
}

void TkmReportDesignerBox::SetPageHeight(qint32 Value)
{
    if (Value == FPageHeight)
        return;
    FPageHeight = Value;
    UpdateScrollRanges();
    verticalScrollBar()->setValue(0);
    UpdatePaintBoxBounds();
    if (isVisible())
        FPaintBox->update();
}

void TkmReportDesignerBox::SetShowGrid(bool Value)
{
    if (Value == FShowGrid)
        return;
    FShowGrid = Value;
    RedrawArea(darAll);
}

void TkmReportDesignerBox::SetGridSize(qint32 Value)
{
    // A size below 1 is refused and the old grid stays.
    if (Value == FGridSize || Value < 1)
        return;
    FGridSize = Value;
    RedrawArea(darAll);
}

void TkmReportDesignerBox::SetInvertSelectionPoints(bool Value)
{
    if (Value == FInvertSelectionPoints)
        return;
    FInvertSelectionPoints = Value;
    if (FSelecting)
        RedrawArea(darSelection);
}

void TkmReportDesignerBox::SetAcceptFiles(bool Value)
{
    if (Value == FAcceptFiles)
        return;
    FAcceptFiles = Value;
    setAcceptDrops(Value);
    // The viewport covers the inside of the box and is what lies under the pointer, so it has to
    // accept drops as well as the box itself.
    viewport()->setAcceptDrops(Value);
}

// --- Dropping files ----------------------------------------------------------------------------

void TkmReportDesignerBox::dragEnterEvent(QDragEnterEvent* Event)
{
    if (FAcceptFiles && Event->mimeData()->hasUrls())
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TkmReportDesignerBox::dragMoveEvent(QDragMoveEvent* Event)
{
    if (FAcceptFiles && Event->mimeData()->hasUrls())
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TkmReportDesignerBox::dropEvent(QDropEvent* Event)
{
    // The drop completes either way; only local files reach the event, in the order given.
    Event->acceptProposedAction();
    if (!FAcceptFiles || !OnDropFiles)
        return;
    QStringList Files;
    for (const QUrl& U : Event->mimeData()->urls())
        if (U.isLocalFile())
            Files.append(U.toLocalFile());
    // A drop that holds only remote addresses does not call the handler, which can therefore count
    // on at least one file.
    if (Files.isEmpty())
        return;
    // Drag events reach the box through its viewport, whose origin the paint box shares.
    const QPoint P = Event->position().toPoint();
    OnDropFiles(this, P.x(), P.y(), Files);
}

// --- Coordinates -------------------------------------------------------------------------------

QRect TkmReportDesignerBox::GetObjectScreenRect(TKMReport* Report, TKMPrintable* Obj, bool HorzBarVisible,
                                                bool VertBarVisible, qint32 HorzPos, qint32 VertPos,
                                                qint32 ScrollCoef)
{
    if (!Report || !Obj)
        return {};
    // The offset is in pixels: position 5 with a coefficient of 10 moves the contents by -50.
    const qint32 OffsetX = -HorzPos * ScrollCoef, OffsetY = -VertPos * ScrollCoef;
    // Objects owned by the report itself are placed from the sheet's corner, without the margins;
    // bands and their objects start inside the margins.
    if (Obj->Owner() == Report)
        return QRect(OffsetX + Obj->LeftPix(), OffsetY + Obj->TopPix(), Obj->WidthPix(), Obj->HeightPix());
    const TkmReportPageOptions* Page = Report->PageOptions();
    const qint32 X0 = Page->LeftMarginPix() + (HorzBarVisible ? OffsetX : 0);
    qint32 Y0 = Page->TopMarginPix() + (VertBarVisible ? OffsetY : 0);
    auto* Band = qobject_cast<TKMBand*>(Obj);
    TKMBand* Target = Band ? Band : qobject_cast<TKMBand*>(Obj->Owner());
    // An object that is neither a band nor owned by one has no place on the surface and gives an
    // empty rectangle.
    if (!Target)
        return {};
    // The top of a band is the top margin plus the heights of the visible bands before it. With a
    // margin of 40, bands of 30 and 50 ahead and no scrolling, the target starts at 120, and an
    // object 5 pixels down in it at 125.
    for (TKMBandIndex Index : ReportDesignOrder) {
        TKMBand* B = Report->Bands(Index);
        if (!B->Visible())
            continue;
        if (B == Target) {
            if (Band)
                return QRect(X0, Y0, Report->BandWidth(Index), B->HeightPix());
            return QRect(X0 + Obj->LeftPix(), Y0 + Obj->TopPix(), Obj->WidthPix(), Obj->HeightPix());
        }
        Y0 += B->HeightPix();
    }
    // Reached when the target band is hidden, so neither it nor its objects get a rectangle.
    return {};
}

QRect TkmReportDesignerBox::GetSelectedObjectScreenRect(TKMPrintable* Obj) const
{
    return GetObjectScreenRect(FReport, Obj, HorzBarVisible(), VertBarVisible(), HorzPos(), VertPos(), FScrollCoef);
}

void TkmReportDesignerBox::UpdateSelectRect()
{
    QRect R;
    for (TKMPrintable* Obj : SelectedObjects()) {
        const QRect O = GetSelectedObjectScreenRect(Obj);
        // Objects without a rectangle, such as those in hidden bands, are passed over; otherwise
        // their empty rectangle at 0,0 could distort the union.
        if (!O.isEmpty())
            R = R.isNull() ? O : R.united(O);
    }
    FSelectRect = R;
}

// True as soon as one selected object lies wholly outside the viewport; one that is partly visible
// or just touches an edge counts as in view. The empty rectangle of an object in a hidden band
// passes all four tests and so never asks for scrolling.
bool TkmReportDesignerBox::SelectedObjectNotInView()
{
    const QSize Client = viewport()->size();
    for (TKMPrintable* Obj : SelectedObjects()) {
        const QRect R = GetSelectedObjectScreenRect(Obj);
        // The far edges are computed as start plus size because QRect::right() and bottom() give
        // one pixel less.
        const int L = R.x(), T = R.y(), Rt = R.x() + R.width(), B = R.y() + R.height();
        if (L > Client.width() || Rt < 0 || T > Client.height() || B < 0)
            return true;
    }
    return false;
}

// Works from FSelectRect, so UpdateSelectRect must have run for the current scroll position.
// Returns true when a scroll was tried, even if the bar was already at its limit.
bool TkmReportDesignerBox::ScrollInView()
{
    const QSize Client = viewport()->size();
    const auto Round = [](double V) { return qint32(std::nearbyint(V)); };  // halves to even
    const int L = FSelectRect.x(), T = FSelectRect.y();
    const int Rt = L + FSelectRect.width(), B = T + FSelectRect.height();
    bool Scrolled = false;
    // Blocked signals keep the two bars from each starting a redraw; UpdateAfterScroll runs once
    // at the end instead.
    const QSignalBlocker BlockH(horizontalScrollBar()), BlockV(verticalScrollBar());
    QScrollBar* H = horizontalScrollBar();
    if (L > Client.width()) {
        // With 800 visible, a selection from 850 to 950, a coefficient of 10 and the bar at 3,
        // this gives 15 + 3 + 1 = 19. The 16 extra steps move the selection to 690 to 790, fully
        // inside.
        H->setValue(std::min(H->maximum(), Round(double(Rt - Client.width()) / FScrollCoef) + H->value() + 1));
        Scrolled = true;
    } else if (L < 0) {
        // The additional step makes up for the rounding: a left edge at -45 with a coefficient of
        // 10 rounds from -4.5 to -4, so a bar at 20 goes to 15 and the edge ends at 5.
        H->setValue(std::max(0, Round(double(L) / FScrollCoef) + H->value() - 1));
        Scrolled = true;
    }
    QScrollBar* V = verticalScrollBar();
    if (T > Client.height()) {
        V->setValue(std::min(V->maximum(), Round(double(B - Client.height()) / FScrollCoef) + V->value() + 1));
        Scrolled = true;
    } else if (T < 0) {
        V->setValue(std::max(0, Round(double(T) / FScrollCoef) + V->value() - 1));
        Scrolled = true;
    }
    if (Scrolled)
        UpdateAfterScroll();
    return Scrolled;
}

// --- Actions -----------------------------------------------------------------------------------

bool TkmReportDesignerBox::InAction(TDesignerActionType& ActionType) const
{
    // The first flag that is set decides, in this order. Without an action ActionType keeps the
    // caller's value, so check the result before using it.
    if (FAdding)
        ActionType = datAdding;
    else if (FResizing)
        ActionType = datResizing;
    else if (FColResizing)
        ActionType = datColResizing;
    else if (FMoving)
        ActionType = datMoving;
    else if (FColMoving)
        ActionType = datColMoving;
    else
        return false;
    return true;
}

void TkmReportDesignerBox::Cancel()
{
    if (FAdding) {
        FAdding = false;
        return;
    }
    // Nothing happens when no action is under way, so GuardMouse can call this after any failed
    // handler.
    if (!(FResizing || FColResizing || FMoving || FColMoving))
        return;
    if (QWidget::mouseGrabber() == FPaintBox)
        FPaintBox->releaseMouse();
    unsetCursor();
    FPaintBox->unsetCursor();
    SetDragCursor(false);
    FConfined = false;
    // The flags and offsets are cleared before the redraw, so that the surface is drawn without
    // the abandoned drag.
    FResizing = FColResizing = FMoving = FColMoving = false;
    FDeltaX = FDeltaY = 0;
    RedrawArea(darAll);
}

void TkmReportDesignerBox::Undo()
{
    if (!FReport || !FReport->CanUndo())
        return;
    // The check comes before the undo because undoing a creation removes the object, which may be
    // selected at that moment.
    if (GroupCreatesOrDeletes(FReport->UndoRedoManager()->UndoList().last()))
        SelectReport();
    FReport->Undo();
    PurgeSelection();
    RedrawAfterUndoRedo();
}

void TkmReportDesignerBox::Redo()
{
    // Like Undo: a redone creation or deletion must not leave destroyed objects selected.
    if (!FReport || !FReport->CanRedo())
        return;
    if (GroupCreatesOrDeletes(FReport->UndoRedoManager()->RedoList().last()))
        SelectReport();
    FReport->Redo();
    PurgeSelection();
    RedrawAfterUndoRedo();
}

QString TkmReportDesignerBox::GetSelectedAsString() const
{
    const QList<TKMPrintable*> Sel = SelectedObjects();
    // An empty selection stands for the whole report. Several selected objects are written one
    // after another in selection order, with nothing added between them.
    if (Sel.isEmpty())
        return FReport ? ComponentToDfmText(FReport) : QString();
    QString S;
    for (TKMPrintable* Obj : Sel)
        S += ComponentToDfmText(Obj);
    return S;
}

// --- Names and tool tips -----------------------------------------------------------------------

QString TkmReportDesignerBox::GetBandName(qint32 Index) const
{
    // An index without an entry, such as the -1 that GetObjectName passes for an object outside a
    // band, gives an empty name.
    return FBandNames.value(Index);
}

QString TkmReportDesignerBox::ObjectStrType(TKMComponent* Component) const
{
    if (qobject_cast<TKMBand*>(Component))
        return FObjectTypeNames.value(1);
    if (FReport && Component->Owner() == FReport)
        return FObjectTypeNames.value(0);
    const QString Class = QString::fromLatin1(Component->metaObject()->className());
    // Each name must begin right after the three-letter prefix.
    static const std::pair<const char*, int> Names[] = {
        {"Checkbox", 11}, {"DBCheckbox", 12}, {"Label", 2}, {"FileText", 8}, {"DBText", 3}, {"Expression", 4},
        {"Image", 5},     {"FileImage", 9},   {"FileIcon", 10}, {"DBImage", 6}, {"Shape", 7}};
    // TKMDBText, for example, leaves DBText, which selects type name 3. The whole rest is
    // compared, so DBCheckbox is not taken for Checkbox.
    const QString Rest = Class.mid(3);
    for (const auto& [Name, Index] : Names)
        if (Rest.compare(QLatin1String(Name), Qt::CaseInsensitive) == 0)
            return FObjectTypeNames.value(Index);
    // A class missing from the table shows its own name without the prefix.
    return Rest;
}

QString TkmReportDesignerBox::GetObjectName(TKMComponent* Component) const
{
    if (!FReport || !Component)
        return {};
    if (auto* Band = qobject_cast<TKMBand*>(Component))
        return GetBandName(Band->BandIndex()) + QStringLiteral(" : ") + FObjectTypeNames.value(1);
    if (Component->Owner() == FReport)
        return FObjectTypeNames.value(0);
    auto* Owner = qobject_cast<TKMBand*>(Component->Owner());
    return GetBandName(Owner ? Owner->BandIndex() : -1) + QStringLiteral("->") + Component->Name()
           + QStringLiteral(" : ") + ObjectStrType(Component);
}

// Finds the object under a point in paint box pixels. Objects owned by the report come first, then
// in each visible band its objects, and last the band itself. Rect is set only on a hit.
TKMPrintable* TkmReportDesignerBox::ObjectAt(const QPoint& P, QRect& Rect) const
{
    if (!FReport)
        return nullptr;
    const int PW = FPaintBox->width(), PH = FPaintBox->height();
    const auto Hit = [&](const QRect& R) {
        return R.contains(P) && P.x() < PW && P.y() <= PH;
    };
    const qint32 SX = HorzPos() * FScrollCoef, SY = VertPos() * FScrollCoef;
    // Searching from the last component back lets the later one win where two overlap.
    for (int i = FReport->ComponentCount() - 1; i >= 0; --i) {
        auto* Obj = qobject_cast<TKMPrintable*>(FReport->Components(i));
        if (!Obj)
            continue;
        QRect R(Obj->LeftPix() - SX, Obj->TopPix() - SY, Obj->WidthPix(), Obj->HeightPix());
        // Cut to the paint box, so that the rectangle handed back covers only what can be seen.
        R.setRight(std::min(R.right(), PW - 1));
        R.setBottom(std::min(R.bottom(), PH - 1));
        if (Hit(R)) {
            Rect = R;
            return Obj;
        }
    }
    const TkmReportPageOptions* Page = FReport->PageOptions();
    // The offset is taken off without asking whether a bar is visible; a bar with nothing to
    // scroll stands at 0.
    const qint32 X0 = Page->LeftMarginPix() - SX;
    qint32 Y0 = Page->TopMarginPix() - SY;
    const qint32 W = FPageWidth - Page->RightMarginPix() - Page->LeftMarginPix();
    for (TKMBandIndex Index : ReportDesignOrder) {
        TKMBand* B = FReport->Bands(Index);
        if (!B->Visible())
            continue;
        const QRect BandR(X0, Y0, W, B->HeightPix());
        for (int i = B->ComponentCount() - 1; i >= 0; --i) {
            auto* Obj = qobject_cast<TKMPrintable*>(B->Components(i));
            if (!Obj)
                continue;
            // Only the part inside the band can be hit: in a band 50 high, an object that starts
            // at 40 and is 30 high answers on its upper 10 pixels.
            const QRect R = QRect(X0 + Obj->LeftPix(), Y0 + Obj->TopPix(), Obj->WidthPix(), Obj->HeightPix())
                                .intersected(BandR);
            if (!R.isEmpty() && Hit(R)) {
                Rect = R;
                return Obj;
            }
        }
        if (!BandR.isEmpty() && Hit(BandR)) {
            Rect = BandR;
            return B;
        }
        // Must add up the same visible bands in the same order as GetObjectScreenRect, or hits and
        // drawn rectangles would drift apart.
        Y0 += B->HeightPix();
    }
    return nullptr;
}

TKMPrintable* TkmReportDesignerBox::GetObjectAtCursor(QRect& Rect) const
{
    if (FResizing || FColResizing || FMoving || FColMoving)
        return nullptr;
    // No object is reported while the paint box shows a cursor other than the arrow; ShowHint
    // keeps the same rule.
    if (FPaintBox->cursor().shape() != Qt::ArrowCursor)
        return nullptr;
    return ObjectAt(FPaintBox->mapFromGlobal(QCursor::pos()), Rect);
}

// Looks for an object under the pointer first, then for the top margin of an unscrolled sheet.
// Returns true in every case, so the event counts as handled even when no tip appears.
bool TkmReportDesignerBox::ShowHint(QHelpEvent* Event)
{
    QString Text;
    QRect CursorRect;
    QPoint At = Event->globalPos() + QPoint(0, 20);
    TKMPrintable* Obj = nullptr;
    if (!(FResizing || FColResizing || FMoving || FColMoving)
        && FPaintBox->cursor().shape() == Qt::ArrowCursor)
        Obj = ObjectAt(Event->pos(), CursorRect);
    QString Data;
    if (Obj) {
        Text = GetObjectName(Obj);
        Data = QStringLiteral(" : ");
    } else if (VertPos() == 0 && FReport && Event->pos().y() > 0
               && Event->pos().y() < FReport->PageOptions()->TopMarginPix()) {
        // The whole strip of the top margin becomes the tip's area, so the tip stays while the
        // pointer moves along it.
        CursorRect = QRect(0, 0, FPaintBox->width(), FReport->PageOptions()->TopMarginPix());
        At = viewport()->mapToGlobal(QPoint(5, 5));
        const bool ColumnCase = FBandIndex > 1 && FSelectType > 0 && FReport->ReportOptions()->EnableColumns();
        // The two texts take turns: an odd count shows entry 0, an even one entry 3.
        if (ColumnCase)
            Text = FSpecialHints.value(FSpecialHintCount % 2 == 1 ? 0 : 3);
        // Counts each tip request over the margin, also those that end up without a text.
        ++FSpecialHintCount;
    }
    // HintMouseMoved compares the pointer with this rectangle, so it is emptied when there is
    // nothing to show.
    FHintCursorRect = Text.isEmpty() ? QRect() : CursorRect;
    if (Text.isEmpty()) {
        HideHint();
        return true;
    }
    if (!FHintWindow) {
        // Made on first use and then kept for later tips; as a child of the box it is deleted with
        // it.
        FHintWindow = new TkmHint(this);
        FHintWindow->setObjectName(QStringLiteral("DesignerHint"));
    }
    const QScreen* S = screen();
    QRect HR = FHintWindow->CalcHintRect(S ? S->geometry().width() : 800, Text, Data);
    // Only the size of the calculated rectangle is kept; its position comes from At.
    HR.moveTopLeft(At);
    FHintWindow->ActivateHintData(HR, Text, Data);
    // The top-margin tool tip goes by itself after six seconds; an object's stays while the
    // mouse rests on the object.
    if (!FHintTimer) {
        FHintTimer = new QTimer(this);
        FHintTimer->setSingleShot(true);
        FHintTimer->setInterval(6000);
        connect(FHintTimer, &QTimer::timeout, this, [this] { HideHint(); });
    }
    // A timer still running from a margin tip must be stopped here, or it would take the object's
    // tip away early. For a margin tip, start() begins the six seconds anew.
    if (Obj)
        FHintTimer->stop();
    else
        FHintTimer->start();
    return true;
}

void TkmReportDesignerBox::HintMouseMoved(QPoint P, Qt::MouseButtons Buttons)
{
    if (!FHintWindow || FHintWindow->isHidden())
        return;
    // P and the stored rectangle are both in paint box pixels. A held button ends the tip even
    // inside the rectangle, so none stays up during a drag.
    if (Buttons != Qt::NoButton || !FHintCursorRect.contains(P))
        HideHint();
}

// Works at any time, also before the first tip, when neither the timer nor the window exists.
// Stopping the timer keeps an old timeout from hiding a later tip.
void TkmReportDesignerBox::HideHint()
{
    if (FHintTimer)
        FHintTimer->stop();
    if (FHintWindow)
        FHintWindow->hide();
}
