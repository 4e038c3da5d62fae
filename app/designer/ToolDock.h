#pragma once
// The frame of a designer tool window (the structure tree, the object inspector) in the left dock
// panel: a title bar that drags the window for docking. While the title is dragged only the
// semi-transparent outline moves, over the place where the window would land: beside the other
// docked tool window (on the side of the drop zone under the pointer), in the empty left dock
// panel, or floating where the outline is. The window moves when the button is released; Esc
// cancels the drag. The designer window decides the targets and does the docking.
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>

class QDockWidget;
class TTransparentDragDockObject;

// Where a dragged tool window lands.
struct TToolDropTarget {
    enum TKind { tkNone, tkFloat, tkPanel, tkBeside };
    TKind Kind = tkNone;
    // tkBeside: the docked tool window under the pointer, the pointer in its client pixels and
    // the side of its drop zone (TDropSide) that the dropped window takes.
    QWidget* Target = nullptr;
    QPoint ClientPos;
    int Side = 0;
    // The outline in screen pixels: exactly where the window goes (tkFloat: the floating
    // window's new frame, inside the work area).
    QRect Outline;
};

// The rectangle of a side of R: the half on the left, top, right or bottom, or all of R for the
// client side and a drop without a side.
QRect DropSideRect(const QRect& R, int Side);

class TToolDockTitle : public QWidget {
    Q_OBJECT
public:
    explicit TToolDockTitle(QDockWidget* Dock);
    ~TToolDockTitle() override;

    // The target of the dock at a screen point, the dragged frame being FloatRect there.
    std::function<TToolDropTarget(QDockWidget* Dock, QPoint Global, const QRect& FloatRect)> FindTarget;
    // The button was released over a target.
    std::function<void(QDockWidget* Dock, const TToolDropTarget& Target)> Drop;
    // A left press on the title: the window's place at that moment (screen pixels).
    std::function<void(QDockWidget* Dock)> Pressed;
    // The close box of the title.
    std::function<void(QDockWidget* Dock)> CloseClicked;

    // The drag in steps (the mouse handlers run them; tests may too): a press at a screen point,
    // moves, and the release that drops. Cancel hides the outline and drops nothing.
    void BeginDrag(QPoint Global);
    void DragTo(QPoint Global);
    void EndDrag(QPoint Global);
    void CancelDrag();
    bool Dragging() const { return FDragging; }
    // The target the outline shows now.
    const TToolDropTarget& CurrentTarget() const { return FTarget; }
    // The close box in title coordinates.
    QRect CloseBoxRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    // A double click does not toggle the frame's floating: only a drop moves the window.
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;

private:
    QRect FrameRect() const;
    QDockWidget* FDock;
    bool FPressed = false;
    bool FDragging = false;
    QPoint FPressGlobal;
    QRect FStartRect;
    TToolDropTarget FTarget;
    // The drag holds the pointer, so that its release reaches the title whatever window appears
    // beneath it meanwhile (the outline, a window the window manager maps).
    bool FGrabbed = false;
    std::unique_ptr<TTransparentDragDockObject> FDrag;
};
