/*
 * Draws a dock's title strip by hand and turns mouse input on it into a close request or a drag. A
 * press records the starting point and frame, moves past the drag threshold show an outline of the
 * current drop target, and the release passes that target to a callback. Nothing here moves the
 * dock itself: finding targets, dropping and closing are left to callbacks, each tested before
 * use. Release and Esc both end in the same cleanup, which clears the shared drag state.
 */
#include "ToolDock.h"

#include "DesignerTools.h"
#include "kmDockingUtils.h"

#include <QApplication>
#include <QDockWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

QRect DropSideRect(const QRect& R, int Side)
{
    // The right and bottom halves take the odd pixel, so opposite halves meet without a gap: a
    // width of 101 gives 50 on the left and 51 on the right.
    const int W2 = R.width() / 2, H2 = R.height() / 2;
    switch (Side) {
    case dsLeft: return QRect(R.left(), R.top(), W2, R.height());
    case dsTop: return QRect(R.left(), R.top(), R.width(), H2);
    case dsRight: return QRect(R.left() + W2, R.top(), R.width() - W2, R.height());
    case dsBottom: return QRect(R.left(), R.top() + H2, R.width(), R.height() - H2);
    default: return R;
    }
}

TToolDockTitle::TToolDockTitle(QDockWidget* Dock) : QWidget(Dock), FDock(Dock)
{
    setObjectName(QStringLiteral("DockTitle"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    // Esc reaches the title while it drags.
    setFocusPolicy(Qt::ClickFocus);
    connect(Dock, &QWidget::windowTitleChanged, this, [this] { update(); });
}

TToolDockTitle::~TToolDockTitle() = default;

QSize TToolDockTitle::sizeHint() const
{
    return QSize(80, qMax(18, fontMetrics().height() + 4));
}

QSize TToolDockTitle::minimumSizeHint() const
{
    return sizeHint();
}

QRect TToolDockTitle::CloseBoxRect() const
{
    // A title 80 wide and 18 high gets a 14 pixel box at x 63, y 2.
    const int S = height() - 4;
    return QRect(width() - S - 3, 2, S, S);
}

void TToolDockTitle::paintEvent(QPaintEvent*)
{
    QPainter P(this);
    const bool Active = FDock->isFloating() ? FDock->isActiveWindow() : FDock->widget() && FDock->widget()->hasFocus();
    P.fillRect(rect(), palette().color(Active ? QPalette::Highlight : QPalette::Button));
    P.setPen(palette().color(Active ? QPalette::HighlightedText : QPalette::ButtonText));
    QFont F = font();
    F.setBold(true);
    P.setFont(F);
    const QRect Box = CloseBoxRect();
    P.drawText(QRect(4, 0, Box.left() - 6, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               fontMetrics().elidedText(FDock->windowTitle(), Qt::ElideRight, Box.left() - 6));
    // The close box: a cross.
    const QRect C = Box.adjusted(3, 3, -3, -3);
    P.drawLine(C.topLeft(), C.bottomRight());
    P.drawLine(C.topRight(), C.bottomLeft());
}

QRect TToolDockTitle::FrameRect() const
{
    // Both branches yield global coordinates, because the drag offsets are global too.
    if (FDock->isFloating())
        return FDock->frameGeometry();
    return QRect(FDock->mapToGlobal(QPoint(0, 0)), FDock->size());
}

void TToolDockTitle::BeginDrag(QPoint Global)
{
    FPressed = true;
    FDragging = false;
    FPressGlobal = Global;
    FStartRect = FrameRect();
    FTarget = {};
    if (Pressed)
        Pressed(FDock);
}

void TToolDockTitle::DragTo(QPoint Global)
{
    if (!FPressed)
        return;
    if (!FDragging) {
        // Until the pointer has travelled the platform's drag distance, the press still counts as
        // a click and no outline appears.
        if ((Global - FPressGlobal).manhattanLength() < QApplication::startDragDistance())
            return;
        FDragging = true;
        FDrag = std::make_unique<TTransparentDragDockObject>(FDock);
        setFocus(Qt::MouseFocusReason);
        // An existing mouse grab is left alone; FGrabbed records that this title took its own, so
        // that CancelDrag releases no other.
        if (isVisible() && !QWidget::mouseGrabber()) {
            grabMouse();
            FGrabbed = true;
        }
    }
    // The offset is taken from the press, not from the last move, so errors can't add up: pressed
    // at (100, 50) and now at (130, 70), the starting frame shifts by (30, 20).
    const QRect Float = FStartRect.translated(Global - FPressGlobal);
    FTarget = FindTarget ? FindTarget(FDock, Global, Float) : TToolDropTarget{TToolDropTarget::tkFloat, nullptr, {}, 0, Float};
    if (FTarget.Kind == TToolDropTarget::tkNone) {
        FDrag->EraseDragDockImage();
        return;
    }
    FDrag->SetDockRect(FTarget.Outline);
    FDrag->DrawDragDockImage();
}

void TToolDockTitle::EndDrag(QPoint Global)
{
    if (!FPressed)
        return;
    const bool Was = FDragging;
    // Recomputes the target for the release point, which may differ from the last move.
    if (Was)
        DragTo(Global);
    // Copied first because CancelDrag resets FTarget; the outline and mouse grab are gone before
    // Drop runs.
    const TToolDropTarget T = FTarget;
    CancelDrag();
    if (Was && T.Kind != TToolDropTarget::tkNone && Drop)
        Drop(FDock, T);
}

void TToolDockTitle::CancelDrag()
{
    if (FDrag)
        FDrag->EraseDragDockImage();
    FDrag.reset();
    if (FGrabbed && QWidget::mouseGrabber() == this)
        releaseMouse();
    FGrabbed = false;
    FPressed = false;
    FDragging = false;
    FTarget = {};
}

void TToolDockTitle::mousePressEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(Event);
        return;
    }
    if (CloseBoxRect().contains(Event->position().toPoint())) {
        if (CloseClicked)
            CloseClicked(FDock);
        return;
    }
    BeginDrag(Event->globalPosition().toPoint());
}

void TToolDockTitle::mouseMoveEvent(QMouseEvent* Event)
{
    if (Event->buttons() & Qt::LeftButton)
        DragTo(Event->globalPosition().toPoint());
}

void TToolDockTitle::mouseReleaseEvent(QMouseEvent* Event)
{
    if (Event->button() == Qt::LeftButton)
        EndDrag(Event->globalPosition().toPoint());
}

void TToolDockTitle::mouseDoubleClickEvent(QMouseEvent* Event)
{
    Event->accept();
}

void TToolDockTitle::keyPressEvent(QKeyEvent* Event)
{
    // Clearing FPressed makes the moves and the release that still follow do nothing.
    if (Event->key() == Qt::Key_Escape && FPressed) {
        CancelDrag();
        return;
    }
    QWidget::keyPressEvent(Event);
}
