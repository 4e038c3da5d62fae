#pragma once
// The drop outline of dragged tool windows and floating tool bars: a borderless, stay-on-top
// window in the highlight colour that shows where the dragged window would land. Mouse input
// passes through it to the windows beneath, so the drop target under the pointer is still found.
// Where the window system cannot blend windows (an X server without a compositor) the outline
// is drawn as a highlight-coloured frame only, so that what lies beneath stays readable.
#include <QRect>
#include <QWidget>

class TTransparentForm : public QWidget {
    Q_OBJECT
public:
    // A hidden outline; AOwner (may be null) keeps it alive as a window of its own.
    explicit TTransparentForm(QWidget* AOwner = nullptr);
    ~TTransparentForm() override;

    // Places the outline on a screen rectangle and shows it when it is hidden.
    void ShowAt(const QRect& ScreenRect);
    // Whether the window system blends this window with what lies beneath it.
    static bool OpacityAvailable();
    // The width of the frame drawn where the window cannot be blended.
    static constexpr int FrameWidth = 3;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    void UpdateMask();
    bool FFrameOnly = false;
};

// The drag object of a tool window being dragged for docking: it moves the one outline of the
// application over the rectangle where the window would dock. The docking itself (finding the
// target, dropping) is its caller's; this object only draws.
class TTransparentDragDockObject {
public:
    explicit TTransparentDragDockObject(QWidget* AControl);
    TTransparentDragDockObject(const TTransparentDragDockObject&) = delete;
    TTransparentDragDockObject& operator=(const TTransparentDragDockObject&) = delete;

    QWidget* Control() const { return FControl; }
    // The rectangle (screen pixels) where the control would dock.
    QRect DockRect() const { return FDockRect; }
    void SetDockRect(const QRect& Value) { FDockRect = Value; }
    // Shows the outline on the dock rectangle (called whenever the rectangle changes).
    void DrawDragDockImage();
    // Hides the outline (the drag ended or left every dock site).
    void EraseDragDockImage();
    // The outline is moved, never erased and drawn again on every mouse move.
    bool GetDragImageEraseWhenMoving() const { return false; }

    // The application's one outline, created by the first drag object; null before that.
    static TTransparentForm* Outline();

private:
    QWidget* FControl;
    QRect FDockRect;
};
