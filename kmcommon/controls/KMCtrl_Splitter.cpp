/*
 * Lets the user drag a thin bar to resize the sibling widget next to it. A left press finds that
 * sibling, works out the largest size it may take and, for the two line styles, puts a drag line
 * over the parent. Each accepted move stores a new size and offset, which are applied at once
 * under rsUpdate and otherwise on release. FControl is non-null only while a drag has a target, so
 * the move, release and apply steps test it first. Release applies the size and then ends the
 * drag; Escape ends it without applying anything.
 */
#include "KMCtrl_Splitter.h"

#include "kmGdiColor.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// The drag line: a bar of the splitter's size over the parent, solid or halftone.
class TSplitLine : public QWidget {
public:
    TSplitLine(QWidget* Parent, bool Pattern) : QWidget(Parent), FPattern(Pattern)
    {
        // The bar can lie under the pointer during a drag, so mouse events pass through it to what
        // is beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter P(this);
        // Dense4Pattern paints only part of the pixels, so the parent shows through the gaps.
        P.fillRect(rect(), QBrush(Qt::black, FPattern ? Qt::Dense4Pattern : Qt::SolidPattern));
    }

private:
    bool FPattern;
};

} // namespace

TkmSplitter::TkmSplitter(QWidget* AOwner) : QWidget(AOwner)
{
    resize(3, height());
    setCursor(Qt::SplitHCursor);
    SetControlAlign(this, alLeft);
}

TkmSplitter::~TkmSplitter()
{
    // The line is a child of the parent widget, not of the splitter, so it would outlive a
    // splitter destroyed in the middle of a drag.
    delete FLine;
    if (FActiveControl)
        FActiveControl->removeEventFilter(this);
}

void TkmSplitter::SetAlign(TAlign Value)
{
    SetControlAlign(this, Value);
    // A split cursor follows the orientation; any other cursor stays.
    const Qt::CursorShape C = cursor().shape();
    if (C == Qt::SplitHCursor || C == Qt::SplitVCursor)
        setCursor(Value == alTop || Value == alBottom ? Qt::SplitVCursor : Qt::SplitHCursor);
}

void TkmSplitter::SetBeveled(bool Value)
{
    FBeveled = Value;
    repaint();
}

void TkmSplitter::SetColor(TColor Value)
{
    if (FColor != Value) {
        FColor = Value;
        update();
    }
}

void TkmSplitter::SetTransparent(bool Value)
{
    if (FTransparent != Value) {
        FTransparent = Value;
        update();
    }
}

// True for an upright bar, which is dragged sideways and changes widths; every other alignment is
// handled by heights.
bool TkmSplitter::Vertical() const { return Align() == alLeft || Align() == alRight; }

bool TkmSplitter::DoCanResize(qint32& NewSize)
{
    bool Accept = true;
    // The handler gets the size by reference, so it can change it as well as refuse it. This runs
    // after the clamping, and its value is not clamped again.
    if (OnCanResize)
        OnCanResize(this, NewSize, Accept);
    return Accept;
}

bool TkmSplitter::CanResize(qint32& NewSize) { return DoCanResize(NewSize); }

// Probes the one pixel just outside the bar on its aligned side, level with its top or left
// corner, and returns the first visible, enabled sibling covering it. A left-aligned bar at x =
// 100 probes x = 99. The result is null without a parent, for other alignments or when nothing is
// there.
QWidget* TkmSplitter::FindControl() const
{
    QWidget* P = parentWidget();
    if (!P)
        return nullptr;
    QPoint Probe;
    const QRect G = geometry();
    switch (Align()) {
    case alTop: Probe = QPoint(G.left(), G.top() - 1); break;
    case alBottom: Probe = QPoint(G.left(), G.top() + G.height()); break;
    case alLeft: Probe = QPoint(G.left() - 1, G.top()); break;
    case alRight: Probe = QPoint(G.left() + G.width(), G.top()); break;
    default: return nullptr;
    }
    const bool TowardsStart = Align() == alTop || Align() == alLeft;
    for (QObject* O : P->children()) {
        auto* W = qobject_cast<QWidget*>(O);
        if (!W || W == this || W == FLine || W->isWindow() || W->isHidden() || !W->isEnabled())
            continue;
        QRect R = W->geometry();
        // A control of no width or height still counts on the splitter's side.
        if (R.width() == 0) {
            // An empty rectangle contains no point, so it is widened by one pixel towards the
            // probe: at x = 50 with width 0 it comes to cover x = 49, which a left-aligned bar at
            // 50 probes.
            if (TowardsStart)
                R.setLeft(R.left() - 1);
            else
                R.setRight(R.right() + 1);
        }
        if (R.height() == 0) {
            if (TowardsStart)
                R.setTop(R.top() - 1);
            else
                R.setBottom(R.bottom() + 1);
        }
        if (R.contains(Probe))
            return W;
    }
    return nullptr;
}

// Turns a mouse position, relative to the splitter, into the sibling's clamped size and the bar's
// offset. Needs FControl set. Example for alLeft: width 100, pressed at x = 1, now at 51, gives
// Split 50 and Size 150; with FMaxSize 120, NewSize is 120 and Split drops by 30 to 20. For
// alRight the size grows as Split falls, so the correction has the opposite sign.
void TkmSplitter::CalcSplitSize(int X, int Y, qint32& NewSize, qint32& Split) const
{
    Split = Vertical() ? X - FDownPos.x() : Y - FDownPos.y();
    qint32 Size = 0;
    switch (Align()) {
    case alTop: Size = FControl->height() + Split; break;
    case alBottom: Size = FControl->height() - Split; break;
    case alLeft: Size = FControl->width() + Split; break;
    case alRight: Size = FControl->width() - Split; break;
    default: break;
    }
    NewSize = Size;
    if (NewSize < FMinSize)
        NewSize = FMinSize;
    else if (NewSize > FMaxSize)
        NewSize = FMaxSize;
    if (Size != NewSize) {
        // The line stays at the clamped edge.
        if (Align() == alBottom || Align() == alRight)
            Split += Size - NewSize;
        else
            Split += NewSize - Size;
    }
}

QRect TkmSplitter::LineRect() const
{
    if (!FLineVisible)
        return {};
    // In the parent's coordinates, since the line is the parent's child.
    return Vertical() ? QRect(x() + FSplit, y(), width(), height()) : QRect(x(), y() + FSplit, width(), height());
}

void TkmSplitter::DrawLine()
{
    // Each call flips between shown and hidden, so calls must come in pairs around a change of
    // FSplit. The flag flips first because LineRect returns an empty rectangle while it is false.
    FLineVisible = !FLineVisible;
    if (!FLine)
        return;
    if (FLineVisible) {
        FLine->setGeometry(LineRect());
        FLine->raise();
        FLine->show();
    } else {
        FLine->hide();
    }
}

void TkmSplitter::mousePressEvent(QMouseEvent* Event)
{
    QWidget::mousePressEvent(Event);
    if (Event->button() != Qt::LeftButton)
        return;
    FControl = FindControl();
    FDownPos = Event->position().toPoint();
    if (!FControl)
        return;
    QWidget* P = parentWidget();
    const bool V = Vertical();
    // The limit leaves FMinSize free after all siblings aligned along the same axis, this splitter
    // included. Parent 400 wide, FMinSize 30, target 100, splitter 3, another aligned sibling 50:
    // 400 - 30 - 100 - 3 - 50 is 217, and adding the target's own 100 back gives 317.
    FMaxSize = (V ? P->contentsRect().width() : P->contentsRect().height()) - FMinSize;
    for (QObject* O : P->children()) {
        auto* W = qobject_cast<QWidget*>(O);
        if (!W || W->isWindow() || W == FLine)
            continue;
        const TAlign A = ControlAlign(W);
        if (V && (A == alLeft || A == alRight))
            FMaxSize -= W->width();
        else if (!V && (A == alTop || A == alBottom))
            FMaxSize -= W->height();
    }
    FMaxSize += V ? FControl->width() : FControl->height();
    // Seeds the size and offset so that a release without a move has values to use. The offset is
    // 0 unless the current size is outside the limits: a left-aligned target of 10 with a minimum
    // of 30 starts at size 30, offset 20.
    CalcSplitSize(FDownPos.x(), FDownPos.y(), FNewSize, FSplit);
    if (FResizeStyle == rsLine || FResizeStyle == rsPattern)
        FLine = new TSplitLine(P, FResizeStyle == rsPattern);
    // The focused control lends us its keys: Escape cancels the drag.
    FActiveControl = QApplication::focusWidget();
    if (FActiveControl)
        FActiveControl->installEventFilter(this);
    if (FResizeStyle == rsLine || FResizeStyle == rsPattern)
        DrawLine();
}

void TkmSplitter::mouseMoveEvent(QMouseEvent* Event)
{
    QWidget::mouseMoveEvent(Event);
    if (!(Event->buttons() & Qt::LeftButton) || !FControl)
        return;
    qint32 NewSize = 0, Split = 0;
    const QPoint Pt = Event->position().toPoint();
    CalcSplitSize(Pt.x(), Pt.y(), NewSize, Split);
    // A refused size leaves the last accepted size and offset in force, and the release applies
    // those.
    if (!CanResize(NewSize))
        return;
    const bool Lines = FResizeStyle == rsLine || FResizeStyle == rsPattern;
    // Hides the line at its old place; the second call below shows it at the new offset.
    if (Lines)
        DrawLine();
    FNewSize = NewSize;
    FSplit = Split;
    if (FResizeStyle == rsUpdate)
        UpdateControlSize();
    if (Lines)
        DrawLine();
}

void TkmSplitter::mouseReleaseEvent(QMouseEvent* Event)
{
    QWidget::mouseReleaseEvent(Event);
    // The button is not checked, so releasing any button ends the drag.
    if (!FControl)
        return;
    if (FLineVisible)
        DrawLine();
    // Must come before EndSizing, which clears the FControl it resizes.
    UpdateControlSize();
    EndSizing();
}

void TkmSplitter::UpdateControlSize()
{
    // FOldSize holds the size applied last, so under rsUpdate the release does nothing more when
    // the final move has already applied it.
    if (FNewSize == FOldSize || !FControl)
        return;
    QWidget* P = parentWidget();
    switch (Align()) {
    case alTop: FControl->resize(FControl->width(), FNewSize); break;
    case alBottom:
        DisableAlign(P);
        // The far edge stays put while the near one moves: y = 300, height 100 and a new size of
        // 150 give y = 250, with the bottom still at 400.
        FControl->setGeometry(FControl->x(), FControl->y() + FControl->height() - FNewSize, FControl->width(), FNewSize);
        EnableAlign(P);
        break;
    case alLeft: FControl->resize(FNewSize, FControl->height()); break;
    case alRight:
        DisableAlign(P);
        FControl->setGeometry(FControl->x() + FControl->width() - FNewSize, FControl->y(), FNewSize, FControl->height());
        EnableAlign(P);
        break;
    default: break;
    }
    RealignControls(P);
    P->repaint();
    if (OnMoved)
        OnMoved(this);
    FOldSize = FNewSize;
}

void TkmSplitter::ReleaseLine()
{
    delete FLine;
    FLine = nullptr;
}

void TkmSplitter::EndSizing()
{
    if (FControl) {
        if (FLineVisible)
            DrawLine();
        // From here on moves are ignored, even with the button still held.
        FControl = nullptr;
        ReleaseLine();
        if (FActiveControl) {
            FActiveControl->removeEventFilter(this);
            FActiveControl = nullptr;
        }
    }
    // Also runs after Escape, and again after a release that has already reported a resize, so a
    // handler must accept calls without a new size.
    if (OnMoved)
        OnMoved(this);
}

bool TkmSplitter::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == FActiveControl && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
        EndSizing();
        // Consumes the key, so the focused control does not act on this Escape as well. Sizes
        // already applied under rsUpdate stay.
        return true;
    }
    return QWidget::eventFilter(Watched, Event);
}

void TkmSplitter::paintEvent(QPaintEvent*)
{
    QPainter Canvas(this);
    QRect R = rect();
    const QColor Face = kmGdiColor::ToQColor(ColorToRGB(FColor));
    if (!FTransparent)
        Canvas.fillRect(R, Face);
    const bool V = Vertical();
    if (FBeveled) {
        // The frame reaches two pixels past both ends of the bar, so even after the shifts by 1
        // and back by 2 its short sides fall outside the widget and only the long edges show.
        R = V ? R.adjusted(1, -2, -1, 2) : R.adjusted(-2, 1, 2, -1);
        R.translate(1, 1);
        Canvas.setPen(kmGdiColor::ToQColor(ColorToRGB(clBtnHighlight)));
        Canvas.drawRect(R.adjusted(0, 0, -1, -1));
        R.translate(-2, -2);
        Canvas.setPen(kmGdiColor::ToQColor(ColorToRGB(clBtnShadow)));
        Canvas.drawRect(R.adjusted(0, 0, -1, -1));
    }
    const int CW = width(), CH = height();
    // Each grip dot is 3 pixels across, starting one before the centre: on a bar 3 wide it fills
    // columns 0 to 2, and a thinner bar has no room for it.
    if ((V ? CW : CH) > 2) {
        const TColor Base = ColorToRGB(FColor);
        const auto Px = [&](int X, int Y, TColor C) {
            Canvas.setPen(kmGdiColor::ToQColor(C));
            Canvas.drawPoint(X, Y);
        };
        // Six dots, 4 pixels apart, start at offsets from +8 down to -12 from the centre along the
        // bar.
        for (int I = 1; I <= 6; ++I) {
            const int X = V ? CW / 2 - 1 : CW / 2 - 4 * I + 12;
            const int Y = V ? CH / 2 - 4 * I + 12 : CH / 2 - 1;
            Px(X, Y, DarkenColor(Base, 40));
            Px(X + 1, Y, DarkenColor(Base, 80));
            Px(X, Y + 1, DarkenColor(Base, 60));
            Px(X + 1, Y + 1, DarkenColor(Base, 110));
            Px(X + 2, Y + 1, 0xFFFFFF);
            Px(X + 1, Y + 2, 0xFFFFFF);
            Px(X + 2, Y + 2, 0xFFFFFF);
        }
    }
    // Qt allows one active painter per widget, so this one ends before a handler may open its own.
    Canvas.end();
    if (OnPaint)
        OnPaint(this);
}
