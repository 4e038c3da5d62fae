/*
 * Implements dock strips along a window's edges, the tool bars dragged within and between them,
 * and the small window that carries a bar while it floats. Mouse input on a bar, its grip or a
 * separator reaches the bar's drag methods, which shift it inside its dock or move it into a float
 * window; that window then grabs the mouse and offers the bar to the owner's docks as its outline
 * moves. Docks work out their thickness from where their bars stand, so a bar must be parented,
 * placed and shown before its dock is told of it. The functions at the end save and restore the
 * placement of bars and forms by object name.
 */
#include "kmDock.h"

#include "kmDockingUtils.h"
#include "kmGraphicUtils.h"
#include "kmSettingsStore.h"

#include <QCloseEvent>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Visible as a form sees it: not hidden on purpose (a control of a window that is not shown yet
// counts as visible).
bool Shown(const QWidget* W)
{
    // Qt marks a new widget hidden until its window is shown, so isHidden() alone would drop bars
    // during start-up. The second attribute is set once show() or hide() has been called on the
    // widget itself.
    return !(W->isHidden() && W->testAttribute(Qt::WA_WState_ExplicitShowHide));
}

// The child controls of a container in child order.
QList<QWidget*> ChildControls(const QWidget* Parent)
{
    // The list is a copy, so callers may restack or move out the children while they walk it.
    // Windows are left out because a float window is a Qt child of the form yet takes no room in
    // its layout.
    QList<QWidget*> Kids;
    for (QObject* O : Parent->children())
        if (auto* W = qobject_cast<QWidget*>(O); W && !W->isWindow())
            Kids.append(W);
    return Kids;
}

bool IsEdge(TAlign A) { return A == alTop || A == alBottom || A == alLeft || A == alRight; }
bool IsAcross(TAlign A) { return A == alTop || A == alBottom; }

} // namespace

// ---------------------------------------------------------------------------------------------
// TkmDock

TkmDock::TkmDock(QWidget* AOwner)
    : QWidget(AOwner)
{
    // The thickness of one row of bars in pixels. AdjustBounds divides by it, so it must not be
    // zero.
    FRowSize = 29;
}

void TkmDock::Loaded() { AdjustBounds(); }

// Recomputes the dock's thickness from its visible bars in three steps: drop empty rows, grow for
// a bar that sticks out on the inner side, then cap the result. A dock without bars shrinks to 1
// pixel, which leaves a strip that TryDockAt can still hit.
void TkmDock::AdjustBounds()
{
    const TAlign A = Align();
    if (!IsEdge(A))
        return;
    const bool Horz = IsAcross(A);
    // Bottom and right docks count their rows from the far edge (the window's edge).
    const bool Far = A == alBottom || A == alRight;
    const QList<QWidget*> Kids = ChildControls(this);
    const int T = FRowSize;
    const int Thickness = Horz ? height() : width();
    int N = 1;
    int Rows = 0;
    // A dock of n rows is n * T + 1 thick, and the division drops the extra pixel: 59 / 29 gives 2
    // rows.
    const int RowsBefore = Thickness / T;
    if (!Kids.isEmpty()) {
        QList<QWidget*> Vis;
        for (QWidget* C : Kids)
            if (Shown(C))
                Vis.append(C);
        auto Lo = [Horz](const QWidget* C) { return Horz ? C->y() : C->x(); };
        auto Len = [Horz](const QWidget* C) { return Horz ? C->height() : C->width(); };
        auto MoveBack = [Horz, T](QWidget* C) {
            if (Horz)
                C->move(C->x(), C->y() - T);
            else
                C->move(C->x() - T, C->y());
        };
        Rows = RowsBefore;
        N = Rows * T + 1;
        // Empty rows go: the rows beyond close up.
        int D = Far ? Thickness : 0;
        const int Step = Far ? -T : T;
        int I = 0;
        while (I < Rows) {
            int Count = 0;
            for (const QWidget* C : Vis) {
                // A row is in use when a bar starts at its outer edge or spans it, so a bar two
                // rows thick holds both rows. The outer edge is the bar's top or left in a near
                // dock and its bottom or right in a far one.
                const bool AtEdge = Far ? Lo(C) + Len(C) == D : Lo(C) == D;
                if (AtEdge || (Lo(C) < D && D < Lo(C) + Len(C)))
                    ++Count;
            }
            if (Count == 0) {
                for (QWidget* C : Vis)
                    if (Far ? Lo(C) + Len(C) > D : Lo(C) > D)
                        MoveBack(C);
                N -= T;
                --Rows;
                // In a far dock the bars nearer the window's edge were the ones moved, since local
                // coordinates shrink with the dock. The rows still to be tested kept their places,
                // so D has to step on.
                if (Far)
                    D += Step;
            } else {
                ++I;
                D += Step;
            }
        }
        // Growth toward the first bar that lies past the dock's inner edge.
        for (QWidget* C : Vis) {
            if (A == alRight && C->x() < 0) {
                const int Shift = 1 - C->x();
                N += Shift;
                for (QWidget* O : Vis)
                    O->move(O->x() + Shift, O->y());
                break;
            }
            // Bottom dock 30 high with a bar at y = 1 and a new one at y = -28, both 29 high:
            // Shift is 29, N becomes 59, and the bars end at y = 30 and y = 1. All bars shift
            // together because the dock grows upward, which moves its local origin.
            if (A == alBottom && C->y() < 0) {
                const int Shift = 1 - C->y();
                N += Shift;
                for (QWidget* O : Vis)
                    O->move(O->x(), O->y() + Shift);
                break;
            }
            // Top dock with one row, N = 30, and a second 29 high bar put at y = 29: it ends at
            // 58, past 30, so N becomes 59.
            if (A == alTop && C->y() + C->height() > N) {
                N = C->y() + C->height() + 1;
                break;
            }
            if (A == alLeft && C->x() + C->width() > N) {
                N = C->x() + C->width() + 1;
                break;
            }
        }
        // Bars thinner than a row need this. A 26 high bar at y = 1 in a 27 high dock counts as 0
        // rows, so N starts at 1; its lower end at 27 keeps the dock at 27 instead of letting it
        // collapse.
        if (Far)
            for (const QWidget* C : Vis)
                N = std::max(N, Lo(C) + Len(C));
        // One row more at most, and never more rows than bars.
        N = std::min(N, (Rows + 1) * T + 1);
        // Kids also holds hidden bars, so they count toward this limit though they take no row.
        N = std::min(N, int(Kids.size()) * T + 1);
    }
    // The far edge of a bottom or right dock stays where it is.
    QRect R = geometry();
    switch (A) {
    case alTop: R.setHeight(N); break;
    case alLeft: R.setWidth(N); break;
    case alBottom: R.setTop(R.bottom() + 1 - N); break;
    default: R.setLeft(R.right() + 1 - N); break;
    }
    // The parent is laid out again on a real change alone, so that its other controls take up or
    // give back the space.
    if (R != geometry()) {
        setGeometry(R);
        if (parentWidget())
            RealignControls(parentWidget());
    }
    // Compares whole rows, not pixels: a change of thickness within the same row count does not
    // fire the event, nor does the collapse of a dock that has lost its last bar.
    if (!Kids.isEmpty() && (Horz ? height() : width()) / T != RowsBefore && OnSizeChanged)
        OnSizeChanged(this);
}

// Called after the bar's parent has changed, so a removed bar no longer counts in AdjustBounds.
// The dock has its new size by the time the handler runs.
void TkmDock::NotifyBarAddedRemoved(bool Adding, TkmToolBar* Bar)
{
    AdjustBounds();
    if (OnAddRemoveBar)
        OnAddRemoveBar(this, Adding, Bar);
}

// ---------------------------------------------------------------------------------------------
// TkmToolBar

TkmToolBar::TkmToolBar(QWidget* AOwner, TkmDock* ADock)
    : QWidget(ADock ? static_cast<QWidget*>(ADock) : AOwner)
    , FOwner(AOwner)
{
    setContentsMargins(1, 1, 1, 1);
    resize(width(), 26);
    FDragBox = new TkmDragBox(this);
    SetControlAlign(FDragBox, alLeft);
    FCanFloat = true;
    FOrientation = doBoth;
}

// A floating bar is a child of its window's client area. It leaves that parent first, since
// deleting the window would otherwise delete the bar a second time, and the back pointer is
// cleared so that the window's destructor does not write into the bar.
TkmToolBar::~TkmToolBar()
{
    FDestroying = true;
    delete FDragBox;
    FDragBox = nullptr;
    if (TkmFloatWindow* W = FWindow) {
        setParent(nullptr);
        W->ToolBar = nullptr;
        W->hide();
        delete W;
    }
}

void TkmToolBar::SetCaption(const QString& Value)
{
    FCaption = Value;
    if (FWindow)
        FWindow->setWindowTitle(Value);
}

TkmDock* TkmToolBar::Dock() const { return qobject_cast<TkmDock*>(parentWidget()); }

bool TkmToolBar::IsHorizontal() const
{
    const QWidget* P = parentWidget();
    return P && IsAcross(ControlAlign(P));
}

bool TkmToolBar::IsVertical() const
{
    const QWidget* P = parentWidget();
    const TAlign A = P ? ControlAlign(P) : alNone;
    return A == alLeft || A == alRight;
}

// While floating, the window decides, as the bar inside it stays shown even when the window is
// closed. A docked bar counts as visible before its form is shown.
bool TkmToolBar::IsVisible() const
{
    if (FIsFloat && FWindow)
        return FWindow->isVisible();
    return Shown(this);
}

void TkmToolBar::SetIsVisible(bool Value)
{
    if (FIsFloat && FWindow)
        FWindow->setVisible(Value);
    else
        setVisible(Value);
}

void TkmToolBar::Loaded() { AdjustBounds(); }

// Fits the bar's length to its shown controls plus 4 pixels and leaves the thickness alone. A 7
// pixel grip and three 23 pixel buttons give 7 + 69 + 4 = 80. A parent without alignment counts as
// horizontal.
void TkmToolBar::AdjustBounds()
{
    ArrangeControls();
    const TAlign PA = parentWidget() ? ControlAlign(parentWidget()) : alNone;
    const bool AlongX = PA == alNone || IsAcross(PA);
    int Sum = 0;
    for (const QWidget* C : ChildControls(this))
        if (Shown(C))
            Sum += AlongX ? C->width() : C->height();
    if (AlongX)
        resize(Sum + 4, height());
    else
        resize(width(), Sum + 4);
}

// Turns the bar and its controls to suit the parent's edge, keeping their order. It reads the
// current parent, so it has to run after setParent. Children beyond the first MaxControls are
// neither sorted, turned nor restacked.
void TkmToolBar::ArrangeControls()
{
    QList<QWidget*> Table = ChildControls(this);
    Table = Table.mid(0, MaxControls);
    const TAlign PA = parentWidget() ? ControlAlign(parentWidget()) : alNone;
    const bool ToHorz = PA == alNone || IsAcross(PA);
    const bool ToVert = PA == alLeft || PA == alRight;
    const auto N = Table.size();
    for (qsizetype Pass = 0; Pass < N; ++Pass)
        for (qsizetype I = 0; I + 1 < N; ++I) {
            QWidget* A = Table[I];
            QWidget* B = Table[I + 1];
            // In a vertical bar y gives the order only for controls already stacked from top or
            // bottom. Those still aligned left or right share a row, so they keep their child
            // order until they are turned. Equal positions are not swapped, which keeps the sort
            // stable.
            const bool Swap = ToHorz ? B->x() < A->x()
                                     : IsAcross(ControlAlign(A)) && IsAcross(ControlAlign(B)) && B->y() < A->y();
            if (Swap)
                std::swap(Table[I], Table[I + 1]);
        }
    if (!ToHorz && !ToVert)
        return;
    // Each change below could trigger a layout of a half-turned bar, so alignment is held until
    // the end. The early return above comes before this call and so leaves the pair balanced.
    DisableAlign(this);
    // A control aligned to one pair of edges and then to the other turns: its width and height
    // swap, as the platform's alignment does.
    auto Realign = [](QWidget* C, TAlign To) {
        const TAlign From = ControlAlign(C);
        const bool FromAcross = IsAcross(From);
        const bool FromAlong = From == alLeft || From == alRight;
        if ((FromAcross && (To == alLeft || To == alRight)) || (FromAlong && IsAcross(To)))
            C->resize(C->height(), C->width());
        SetControlAlign(C, To);
    };
    if (ToHorz) {
        if (width() < height())
            resize(height(), width());
        // In a dock this gives the grip its new alignment before the loop, which then passes over
        // it as already turned.
        BarResize();
        for (QWidget* C : Table) {
            const TAlign CA = ControlAlign(C);
            if (CA == alLeft || CA == alRight)
                continue;
            if (CA == alBottom) {
                Realign(C, alRight);
            } else {
                // The offset along the old axis becomes the offset along the new one: a button at
                // y = 40 goes to x = 40, so the sequence survives the turn. Controls held at the
                // far end stay there, bottom becoming right.
                C->move(C->y(), C->y());
                Realign(C, alLeft);
            }
        }
    } else {
        if (height() < width())
            resize(height(), width());
        BarResize();
        for (QWidget* C : Table) {
            const TAlign CA = ControlAlign(C);
            if (IsAcross(CA))
                continue;
            if (CA == alRight) {
                Realign(C, alBottom);
            } else {
                C->move(C->x(), C->x());
                Realign(C, alTop);
            }
        }
    }
    // The alignment stacks controls of one edge in child order: that order becomes the table's.
    for (QWidget* C : Table)
        C->raise();
    EnableAlign(this);
}

// Puts the bar at the dock's inner edge, overlapping it by 1 pixel, so that the dock's
// AdjustBounds finds it sticking out and adds a row. At the bottom, a 29 high bar gets y = -28.
void TkmToolBar::AddToDock(TkmDock* ADock)
{
    switch (ADock->Align()) {
    case alTop: DockTo(ADock, 0, ADock->height() - 1); break;
    case alBottom: DockTo(ADock, 0, 1 - height()); break;
    case alLeft: DockTo(ADock, ADock->width() - 1, 0); break;
    case alRight: DockTo(ADock, 1 - width(), 0); break;
    default: DockTo(ADock, 0, 0);
    }
}

// Cuts the links between bar and window in both directions, so that the window's later destruction
// leaves the bar alone.
void TkmToolBar::ReleaseFloatWindow()
{
    TkmFloatWindow* W = FWindow;
    if (!W)
        return;
    FWindow = nullptr;
    W->ToolBar = nullptr;
    W->FDown = false;
    if (W->FTransparentForm)
        W->FTransparentForm->hide();
    if (QWidget::mouseGrabber() == W)
        W->releaseMouse();
    W->hide();
    // Deleted later because docking can start inside this window's own mouse handler, through
    // DragMove and TryDockAt. Until DockTo gives the bar its new parent, the bar is still inside
    // this window and would go with it.
    W->deleteLater();
}

void TkmToolBar::DockTo(TkmDock* ADock, qint32 X, qint32 Y)
{
    hide();
    ReleaseFloatWindow();
    // Read before setParent, since Dock() looks at the current parent. It is null for a bar that
    // was floating, so no dock is told of a removal.
    TkmDock* Old = Dock();
    setParent(ADock);
    if (Old && Old != ADock)
        Old->NotifyBarAddedRemoved(false, this);
    FIsFloat = false;
    FDragBox->show();
    ArrangeControls();
    move(X, Y);
    show();
    // Comes last: the dock sizes itself from the bar's final position and counts the bar only once
    // it is shown.
    ADock->NotifyBarAddedRemoved(true, this);
}

// Tries to put the bar at X, Y in its dock and returns true when the move was carried out or the
// bar floats. False means it was blocked; BarMouseMove then keeps its reference point, so the
// distance adds up until the bar can jump past the obstacle.
bool TkmToolBar::MoveInDock(qint32 X, qint32 Y)
{
    if (FIsFloat)
        return true;
    TkmDock* D = Dock();
    if (!D || !IsEdge(D->Align()))
        return false;
    const bool Horz = IsHorizontal();
    bool Float = false;
    int K = 1;
    // Each round clamps the bar to the dock and pushes it off its neighbours, which may undo each
    // other, hence the repeats. Room 500, length 100: 450 becomes 400 in round 1 and round 2 finds
    // nothing to do. With a neighbour at 350 to 420, the bar swings between 400 and 420 until
    // round 4.
    for (;; ++K) {
        bool Changed = false;
        int& Pos = Horz ? X : Y;
        const int Len = Horz ? width() : height();
        const int Room = Horz ? D->width() : D->height();
        // Tested before the clamp, which would hide how far out the bar is. In later rounds Pos
        // may come from a neighbour's push, so being shoved more than 20 pixels past the start
        // floats the bar as well.
        if (Pos < -20)
            Float = true;
        if (Pos < 0) {
            Pos = 0;
            Changed = true;
        }
        if (Pos + Len > Room) {
            Pos = Room - Len;
            Changed = true;
        }
        if (!Float)
            for (const QWidget* C : ChildControls(D)) {
                if (C == this || !Shown(C))
                    continue;
                // Along the bar's axis (A) and across it (B).
                const int CA = Horz ? C->x() : C->y();
                const int CLen = Horz ? C->width() : C->height();
                const int CB = Horz ? C->y() : C->x();
                const int CB2 = Horz ? C->height() : C->width();
                const int B = Horz ? Y : X;
                const int BLen = Horz ? height() : width();
                // Bars whose extents across the dock do not overlap stand in different rows and
                // cannot block each other.
                if (!((B >= CB && B < CB + CB2) || (CB >= B && CB < B + BLen)))
                    continue;
                if (CA <= Pos && Pos < CA + CLen) {
                    Pos = CA + CLen;
                    Changed = true;
                }
                if (Pos < CA && CA < Pos + Len) {
                    Pos = CA - Len;
                    Changed = true;
                }
            }
        if (!Changed || Float || K >= 4)
            break;
    }
    if (!FCanFloat)
        Float = false;
    if (Float) {
        FloatAtCursor();
        return true;
    }
    // K counts the rounds, so one corrected round followed by a quiet one is still accepted, while
    // more corrections mean there is no room here.
    if (K >= 3)
        return false;
    // Remembers the dock's thickness if the bar would stick out across it, else 0, which no dock
    // has since AdjustBounds leaves at least 1 pixel.
    const int Outside = Horz ? ((Y < 0 || Y + height() > D->height()) ? D->height() : 0)
                             : ((X < 0 || X + width() > D->width()) ? D->width() : 0);
    move(X >= 0 || FCanFloat ? X : x(), Y >= 0 || FCanFloat ? Y : y());
    D->AdjustBounds();
    // An unchanged thickness means the dock made no new row for the bar. The lone 29 high bar of a
    // 30 high top dock, dragged to y = 29, leaves its row empty, is moved back to y = 0, and the
    // dock is 30 again, so the bar floats.
    if (FCanFloat && (Horz ? D->height() == Outside : D->width() == Outside))
        FloatAtCursor();
    return true;
}

// Moves an existing float window, or builds one and moves the bar into it. A new window is not
// shown here: DragUp shows it when a drag ends, and LoadToolBarPlacement does so through
// SetIsVisible.
void TkmToolBar::FloatAt(qint32 X, qint32 Y)
{
    FIsFloat = true;
    if (FWindow) {
        FWindow->move(X, Y);
        return;
    }
    TkmDock* Old = Dock();
    hide();
    FDragBox->hide();
    auto* W = new TkmFloatWindow(FOwner ? FOwner->window() : nullptr);
    W->move(X - 3, Y - 3);
    W->setWindowTitle(FCaption);
    setParent(W->ClientArea());
    ArrangeControls();
    // The old dock's handler runs while FIsFloat is already true but FWindow is still null.
    if (Old)
        Old->NotifyBarAddedRemoved(false, this);
    // The hidden grip is taken off the client width. The size is read after ArrangeControls, which
    // may have turned the bar.
    W->SetClientSize(width() - FDragBox->width(), height());
    W->ToolBar = this;
    FWindow = W;
    move(0, 0);
    show();
}

void TkmToolBar::FloatAtCursor()
{
    const QPoint P = FDown ? FCursor : QCursor::pos();
    FIsFloat = true;
    FloatAt(P.x(), P.y());
    // Hands the running drag to the window, which grabs the mouse, so the user need not press
    // again.
    if (FWindow)
        FWindow->Capture(P);
}

// P is in AOwner's coordinates, and only docks that are direct children of AOwner are considered.
// The first dock under the point decides: if the bar's orientation does not suit it, the search
// ends with false.
bool TkmToolBar::TryDockAt(QWidget* AOwner, QPoint P)
{
    if (!AOwner)
        return false;
    for (QWidget* C : ChildControls(AOwner)) {
        auto* D = qobject_cast<TkmDock*>(C);
        // Both ends are inclusive, so a dock collapsed to 1 pixel can be hit across 2.
        if (!D || !(D->x() <= P.x() && P.x() <= D->x() + D->width() && D->y() <= P.y() &&
                    P.y() <= D->y() + D->height()))
            continue;
        const TAlign A = D->Align();
        if ((FOrientation == doHorz && (A == alLeft || A == alRight)) ||
            (FOrientation == doVert && IsAcross(A)))
            return false;
        QPoint Pos;
        if (IsAcross(A)) {
            Pos = QPoint(P.x() - D->x(), D->height() - 1);
            // The far end is clamped first and the start second, so a bar longer than the dock
            // begins at 0.
            if (Pos.x() + width() > D->width())
                Pos.setX(D->width() - width());
            if (Pos.x() < 0)
                Pos.setX(0);
            if (A == alBottom)
                Pos.setY(1 - height());
        } else {
            Pos = QPoint(D->width() - 1, P.y() - D->y());
            if (Pos.y() + height() > D->height())
                Pos.setY(D->height() - height());
            if (Pos.y() < 0)
                Pos.setY(0);
            if (A == alRight)
                Pos.setX(1 - width());
        }
        const QPoint Cursor = AOwner->mapToGlobal(P);
        DockTo(D, Pos.x(), Pos.y());
        // The same mouse drag goes on in the dock.
        grabMouse();
        // Taken after DockTo, because the bar's own coordinates depend on its new place.
        const QPoint Local = mapFromGlobal(Cursor);
        BarMouseDown(Qt::LeftButton, Qt::NoModifier, Local.x(), Local.y());
        FCursor = QCursor::pos();
        FLastX = Cursor.x();
        FLastY = Cursor.y();
        return true;
    }
    return false;
}

void TkmToolBar::BarMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, qint32 X, qint32 Y)
{
    FCursor = mapToGlobal(QPoint(X, Y));
    FLastX = FCursor.x();
    FLastY = FCursor.y();
    FDown = true;
}

// Turns pointer movement into steps for MoveInDock, by pixels along the dock and by whole rows
// across it. The first move that arrives after the bar has begun to float just ends the bar's own
// drag state.
void TkmToolBar::BarMouseMove(Qt::KeyboardModifiers, qint32 X, qint32 Y)
{
    if (FIsFloat) {
        unsetCursor();
        FDown = false;
        return;
    }
    if (!FDown)
        return;
    const QPoint P = mapToGlobal(QPoint(X, Y));
    FCursor = P;
    const TkmDock* D = Dock();
    const int T = D ? D->RowSize() : 1;
    const int SY = IsHorizontal() ? T : 1;
    const int SX = IsVertical() ? T : 1;
    // Division truncating toward zero: the bar moves by whole rows across the dock.
    const int DX = SX * ((P.x() - FLastX) / SX);
    const int DY = SY * ((P.y() - FLastY) / SY);
    if (DX == 0 && DY == 0)
        return;
    if (MoveInDock(x() + DX, y() + DY)) {
        if (DX != 0)
            FLastX = P.x();
        if (DY != 0)
            FLastY = P.y();
    }
}

void TkmToolBar::BarMouseUp(Qt::MouseButton, Qt::KeyboardModifiers, qint32, qint32)
{
    FDown = false;
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
}

// A handler in OnMouseDown replaces the start of the drag. The grip calls BarMouseDown directly,
// so dragging by the grip works with or without a handler.
void TkmToolBar::DoMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, qint32 X, qint32 Y)
{
    if (OnMouseDown)
        OnMouseDown(this, Button, Shift, X, Y);
    else
        BarMouseDown(Button, Shift, X, Y);
}

void TkmToolBar::paintEvent(QPaintEvent*)
{
    QPainter P(this);
    P.fillRect(rect(), ToQColor(clBtnFace));
    if (FIsFloat)
        return;
    const int R = width() - 1;
    const int B = height() - 1;
    P.setPen(ToQColor(clBtnHighlight));
    P.drawLine(0, 0, R, 0);
    P.drawLine(0, 0, 0, B);
    P.setPen(ToQColor(clBtnShadow));
    P.drawLine(0, B, R, B);
    P.drawLine(R, 0, R, B);
}

// Puts the grip back at the bar's start, on the edge that suits the orientation. It can run while
// FDragBox is not set or the bar is being destroyed, hence the guard.
void TkmToolBar::BarResize()
{
    if (FDestroying || !FDragBox)
        return;
    FDragBox->setGeometry(0, 0, 7, 7);
    SetControlAlign(FDragBox, IsHorizontal() ? alLeft : alTop);
}

void TkmToolBar::resizeEvent(QResizeEvent*)
{
    // Before the layout, so that the grip takes part in it with its new alignment.
    BarResize();
    RealignControls(this);
}

void TkmToolBar::mousePressEvent(QMouseEvent* Event)
{
    const QPoint P = Event->position().toPoint();
    DoMouseDown(Event->button(), Event->modifiers(), P.x(), P.y());
}

void TkmToolBar::mouseMoveEvent(QMouseEvent* Event)
{
    const QPoint P = Event->position().toPoint();
    BarMouseMove(Event->modifiers(), P.x(), P.y());
}

void TkmToolBar::mouseReleaseEvent(QMouseEvent* Event)
{
    const QPoint P = Event->position().toPoint();
    BarMouseUp(Event->button(), Event->modifiers(), P.x(), P.y());
}

// ---------------------------------------------------------------------------------------------
// TkmDragBox

TkmDragBox::TkmDragBox(TkmToolBar* AOwner)
    : QWidget(AOwner)
{
    setObjectName(QStringLiteral("DragBox"));
    resize(7, 7);
    setCursor(Qt::SizeAllCursor);
}

TkmToolBar* TkmDragBox::Bar() const { return qobject_cast<TkmToolBar*>(parentWidget()); }

void TkmDragBox::paintEvent(QPaintEvent*)
{
    const TkmToolBar* B = Bar();
    if (!B)
        return;
    QPainter P(this);
    P.setPen(ToQColor(clGrayText));
    // Draws the grip's lines across the bar's length; a 7 pixel box gets them at 2 and 4. In a
    // float window neither case applies and nothing is drawn.
    if (B->IsHorizontal()) {
        for (int Y = 2; Y <= height() - 2; Y += 2)
            P.drawLine(1, Y, width() - 3, Y);
    } else if (B->IsVertical()) {
        for (int X = 2; X <= width() - 2; X += 2)
            P.drawLine(X, 1, X, height() - 3);
    }
}

void TkmDragBox::mousePressEvent(QMouseEvent* Event)
{
    if (TkmToolBar* B = Bar()) {
        const QPoint P = mapTo(B, Event->position().toPoint());
        B->BarMouseDown(Event->button(), Event->modifiers(), P.x(), P.y());
    }
}

void TkmDragBox::mouseMoveEvent(QMouseEvent* Event)
{
    if (TkmToolBar* B = Bar()) {
        const QPoint P = mapTo(B, Event->position().toPoint());
        B->BarMouseMove(Event->modifiers(), P.x(), P.y());
    }
}

void TkmDragBox::mouseReleaseEvent(QMouseEvent* Event)
{
    if (TkmToolBar* B = Bar()) {
        const QPoint P = mapTo(B, Event->position().toPoint());
        B->BarMouseUp(Event->button(), Event->modifiers(), P.x(), P.y());
    }
}

// ---------------------------------------------------------------------------------------------
// TkmSeparator

TkmSeparator::TkmSeparator(QWidget* AOwner)
    : QWidget(AOwner)
{
    resize(8, 8);
    SetControlAlign(this, alLeft);
    if (AOwner && AOwner->parentWidget())
        SetControlAlign(this, (ControlAlign(AOwner->parentWidget()) == alLeft ||
                               ControlAlign(AOwner->parentWidget()) == alRight)
                                  ? alTop
                                  : alLeft);
}

// Follows a move of the separator into another bar. When the bar itself changes docks, Qt sends
// the separator no ParentChange, and the bar's ArrangeControls turns it instead.
bool TkmSeparator::event(QEvent* Event)
{
    const bool Result = QWidget::event(Event);
    if (Event->type() == QEvent::ParentChange) {
        const QWidget* Bar = parentWidget();
        if (Bar && Bar->parentWidget()) {
            const TAlign A = ControlAlign(Bar->parentWidget());
            SetControlAlign(this, A == alLeft || A == alRight ? alTop : alLeft);
        }
    }
    return Result;
}

void TkmSeparator::SetBlank(bool Value)
{
    if (FBlank == Value)
        return;
    FBlank = Value;
    update();
}

void TkmSeparator::paintEvent(QPaintEvent*)
{
    if (FBlank)
        return;
    QPainter P(this);
    const TAlign A = Align();
    if (IsAcross(A)) {
        // A dark line beside a light one gives an engraved groove; at a thickness of 8 they lie at
        // 3 and 4.
        const int M = height() / 2;
        P.setPen(ToQColor(clBtnShadow));
        P.drawLine(0, M - 1, width(), M - 1);
        P.setPen(ToQColor(clBtnHighlight));
        P.drawLine(0, M, width(), M);
    } else if (A == alLeft || A == alRight) {
        const int M = width() / 2;
        P.setPen(ToQColor(clBtnShadow));
        P.drawLine(M - 1, 0, M - 1, height());
        P.setPen(ToQColor(clBtnHighlight));
        P.drawLine(M, 0, M, height());
    }
}

void TkmSeparator::mousePressEvent(QMouseEvent* Event)
{
    const QPoint Pos = Event->position().toPoint();
    if (OnMouseDown)
        OnMouseDown(this, Event->button(), Event->modifiers(), Pos.x(), Pos.y());
    // The bar is told in addition to the separator's own handler. Later moves and the release are
    // not handled here, so Qt passes them up to the bar, which carries on the drag.
    if (auto* B = qobject_cast<TkmToolBar*>(parentWidget())) {
        const QPoint P = mapTo(B, Pos);
        B->DoMouseDown(Event->button(), Event->modifiers(), P.x(), P.y());
    }
}

// ---------------------------------------------------------------------------------------------
// TkmFloatWindow

TkmFloatWindow::TkmFloatWindow(QWidget* AOwner)
    : QWidget(AOwner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FloatWindow"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);
    QPalette Pal = palette();
    Pal.setColor(QPalette::Window, ToQColor(clBtnFace));
    setPalette(Pal);
    QFont F(QStringLiteral("MS Sans Serif"));
    F.setPixelSize(11);
    setFont(F);
    FClient = new QWidget(this);
    FClient->setObjectName(QStringLiteral("ClientArea"));
    SetClientSize(213, 61);
    // The outline of the drag: a window of its own that no one owns; this window frees it.
    FTransparentForm = new TTransparentForm(nullptr);
}

// Clearing the bar's pointer matters when the window dies first, with its owner: the bar is then
// deleted as a child afterwards, and its destructor must not reach for this window again.
TkmFloatWindow::~TkmFloatWindow()
{
    if (FTransparentForm) {
        FTransparentForm->hide();
        delete FTransparentForm;
        FTransparentForm = nullptr;
    }
    if (ToolBar)
        ToolBar->FWindow = nullptr;
}

// Sizes the window around its client area. With the bar placed at 0, 0 inside FClient, W and H are
// the visible part of the bar.
void TkmFloatWindow::SetClientSize(qint32 W, qint32 H)
{
    FClient->setGeometry(Border, Border + TitleHeight, W, H);
    resize(W + 2 * Border, H + 2 * Border + TitleHeight);
}

QRect TkmFloatWindow::TitleRect() const { return QRect(Border, Border, width() - 2 * Border, TitleHeight); }

QRect TkmFloatWindow::CloseBoxRect() const
{
    const int S = TitleHeight - 2;
    return QRect(width() - Border - 1 - S, Border + 1, S, S);
}

void TkmFloatWindow::paintEvent(QPaintEvent*)
{
    QPainter P(this);
    const QRect Title = TitleRect();
    const QColor Back = ToQColor(clBtnShadow);
    P.fillRect(Title, Back);
    P.setPen(ToQColor(clBtnShadow));
    P.drawRect(rect().adjusted(0, 0, -1, -1));
    const QColor Fore = kmGdiColor::ReadableTextColor(ToQColor(clBtnHighlight), Back);
    P.setPen(Fore);
    const QRect Close = CloseBoxRect();
    // The text loses 3 pixels on the left and the close box plus 4 on the right, which is the 7
    // taken off the width for eliding.
    P.drawText(Title.adjusted(3, 0, -Close.width() - 4, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               fontMetrics().elidedText(windowTitle(), Qt::ElideRight, Title.width() - Close.width() - 7));
    const QRect X = Close.adjusted(2, 2, -3, -3);
    P.drawLine(X.topLeft(), X.bottomRight());
    P.drawLine(X.topRight(), X.bottomLeft());
}

void TkmFloatWindow::showEvent(QShowEvent*)
{
    // Above the other windows, without taking the focus.
    raise();
}

// Closing hides the window without deleting it, so the bar keeps its FWindow and
// SetIsVisible(true) brings it back.
void TkmFloatWindow::closeEvent(QCloseEvent* Event)
{
    if (ToolBar && ToolBar->OnCloseFloatWindow)
        ToolBar->OnCloseFloatWindow(ToolBar);
    Event->accept();
}

void TkmFloatWindow::Capture(QPoint Cursor)
{
    grabMouse();
    DragDown(Cursor);
}

// From here to DragUp only the outline in FRect moves; the window itself stays where it was.
void TkmFloatWindow::DragDown(QPoint Cursor)
{
    FOldPos = Cursor;
    FRect = QRect(pos(), frameGeometry().size());
    FTransparentForm->ShowAt(FRect);
    FDown = true;
}

void TkmFloatWindow::DragMove(QPoint Cursor)
{
    if (!FDown)
        return;
    FRect.translate(Cursor - FOldPos);
    FOldPos = Cursor;
    if (ToolBar) {
        QWidget* Owner = ToolBar->Owner();
        // The point tested is 3 pixels right of the outline's top left corner, not the pointer.
        // After docking, the return is needed because ReleaseFloatWindow has hidden the outline
        // and ShowAt below would bring it back.
        if (Owner && ToolBar->TryDockAt(Owner, Owner->mapFromGlobal(FRect.topLeft() + QPoint(3, 0))))
            return; // docked: this window is on its way out
    }
    FTransparentForm->ShowAt(FRect);
}

void TkmFloatWindow::DragUp()
{
    FTransparentForm->hide();
    FDown = false;
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    // The window jumps to the outline's place. show() is needed for a bar just torn off a dock,
    // whose window has not been shown yet.
    move(FRect.topLeft());
    show();
    update();
}

void TkmFloatWindow::mousePressEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton)
        return;
    const QPoint P = Event->position().toPoint();
    // Tested before the title because the close box lies inside it and would otherwise start a
    // drag.
    if (CloseBoxRect().contains(P)) {
        close();
        return;
    }
    if (TitleRect().contains(P) || !FClient->geometry().contains(P))
        Capture(Event->globalPosition().toPoint());
}

void TkmFloatWindow::mouseMoveEvent(QMouseEvent* Event)
{
    DragMove(Event->globalPosition().toPoint());
}

void TkmFloatWindow::mouseReleaseEvent(QMouseEvent*)
{
    if (FDown)
        DragUp();
}

// ---------------------------------------------------------------------------------------------
// Placement

namespace {
// A bar's and a window's own key under "ToolBar" and "Form" (the INI file shows them as the
// section "ToolBar" with values named "Panel1\X").
QString BarSection(const QWidget* Bar) { return QStringLiteral("ToolBar/") + Bar->objectName(); }
QString FormSection(const QWidget* Form) { return QStringLiteral("Form/") + Form->objectName(); }
} // namespace

// Stores the bar's state under its object name, so bars that share a name would overwrite each
// other. "Floatable" holds whether the bar floats now; X and Y are then the window's position,
// otherwise the place inside the dock.
void SaveToolBarPlacement(TkmToolBar* Bar, TkmSettingsStore& Ini)
{
    const QString S = BarSection(Bar);
    Ini.WriteBool(S, QStringLiteral("Floatable"), Bar->IsFloat());
    Ini.WriteBool(S, QStringLiteral("Visible"), Bar->IsVisible());
    const QPoint At = Bar->IsFloat() && Bar->FloatWindow() ? Bar->FloatWindow()->pos() : Bar->pos();
    Ini.WriteInteger(S, QStringLiteral("X"), At.x());
    Ini.WriteInteger(S, QStringLiteral("Y"), At.y());
    Ini.WriteInteger(S, QStringLiteral("Width"), Bar->width());
    Ini.WriteInteger(S, QStringLiteral("Height"), Bar->height());
    if (TkmDock* D = Bar->Dock())
        Ini.WriteString(S, QStringLiteral("Dock"), D->objectName());
}

// Restores a bar, taking its present values for whatever the settings lack. It is hidden first so
// that the steps in between do not show.
void LoadToolBarPlacement(TkmToolBar* Bar, TkmSettingsStore& Ini)
{
    const QString S = BarSection(Bar);
    Bar->SetIsVisible(false);
    const int X = Ini.ReadInteger(S, QStringLiteral("X"), Bar->x());
    const int Y = Ini.ReadInteger(S, QStringLiteral("Y"), Bar->y());
    const int W = Ini.ReadInteger(S, QStringLiteral("Width"), Bar->width());
    const int H = Ini.ReadInteger(S, QStringLiteral("Height"), Bar->height());
    Bar->resize(W, H);
    if (Ini.ReadBool(S, QStringLiteral("Floatable"), false)) {
        Bar->FloatAt(X, Y);
        // The window stands where it was saved (FloatAt puts it a little up and left of the
        // point, which is meant for the mouse pointer).
        if (TkmFloatWindow* Win = Bar->FloatWindow())
            Win->move(X, Y);
    } else {
        Bar->move(X, Y);
        const QString Current = Bar->parentWidget() ? Bar->parentWidget()->objectName() : QString();
        const QString Name = Ini.ReadString(S, QStringLiteral("Dock"), Current);
        // The settings are outside input: a name that is not a dock of the window is ignored.
        QWidget* Owner = Bar->Owner();
        TkmDock* D = nullptr;
        if (Owner && !Name.isEmpty()) {
            // findChildren also descends into child windows of the form, hence the comparison of
            // windows.
            for (TkmDock* Candidate : Owner->findChildren<TkmDock*>(Name))
                if (Candidate->window() == Owner->window()) {
                    D = Candidate;
                    break;
                }
        }
        if (D && D != Bar->parentWidget())
            Bar->DockTo(D, X, Y);
        Bar->AdjustBounds();
    }
    // Has to be last, since DockTo shows the bar whatever was saved.
    Bar->SetIsVisible(Ini.ReadBool(S, QStringLiteral("Visible"), true));
}

void SaveFormPlacement(QWidget* Form, TkmSettingsStore& Ini)
{
    const QString S = FormSection(Form);
    Ini.WriteBool(S, QStringLiteral("Visible"), Form->isVisible());
    Ini.WriteInteger(S, QStringLiteral("X"), Form->x());
    Ini.WriteInteger(S, QStringLiteral("Y"), Form->y());
    Ini.WriteInteger(S, QStringLiteral("Width"), Form->width());
    Ini.WriteInteger(S, QStringLiteral("Height"), Form->height());
}

// Leaves the form hidden and hands the saved state back in Visible, so showing it is up to the
// caller. For a window, x() and y() include the frame as move() expects, while width() and
// height() leave it out as resize() does, so saved values fit back unchanged.
void LoadFormPlacement(QWidget* Form, TkmSettingsStore& Ini, bool& Visible)
{
    const QString S = FormSection(Form);
    Form->hide();
    Form->move(Ini.ReadInteger(S, QStringLiteral("X"), Form->x()), Ini.ReadInteger(S, QStringLiteral("Y"), Form->y()));
    Form->resize(Ini.ReadInteger(S, QStringLiteral("Width"), Form->width()),
                 Ini.ReadInteger(S, QStringLiteral("Height"), Form->height()));
    Visible = Ini.ReadBool(S, QStringLiteral("Visible"), true);
}
