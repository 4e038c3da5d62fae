#pragma once
// Dockable tool bars. A TkmDock is a panel along an edge of its window that holds tool bars in
// rows of RowSize pixels and grows and shrinks by whole rows. A TkmToolBar is a bar of buttons
// with a grip (TkmDragBox) at its start: dragging the grip moves the bar along its row and, by
// whole rows, across the dock; dragged more than 20 pixels past the start of its row, or off a
// dock that cannot take another row, the bar tears off into a floating tool window
// (TkmFloatWindow). Dragging that window over a dock that accepts the bar's orientation docks
// the bar again; the place where the window would land is shown by an outline window.
// TkmSeparator is a gap or an etched line between buttons.
//
// The four placement routines keep each bar's dock, row, position, floating state and
// visibility, and a tool window's bounds and visibility, in the program's settings.
#include "TControlAlign.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class TkmSettingsStore;
class TTransparentForm;
class TkmDock;
class TkmToolBar;
class TkmFloatWindow;

// Where a bar may dock: any dock, only left and right docks, only top and bottom docks.
enum TDockOrientation : quint8 { doBoth, doVert, doHorz };

class TkmDock : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qint32 RowSize READ RowSize WRITE SetRowSize)
public:
    explicit TkmDock(QWidget* AOwner = nullptr);

    TAlign Align() const { return ControlAlign(this); }
    void SetAlign(TAlign Value) { SetControlAlign(this, Value); }
    qint32 RowSize() const { return FRowSize; }
    void SetRowSize(qint32 Value) { FRowSize = qMax(1, Value); }

    // Ends the building of a window: the dock fits its bars.
    void Loaded();
    // Removes empty rows, grows by at most one row toward a bar past its edge and fires
    // OnSizeChanged when the number of rows changed. Only for docks aligned to an edge.
    void AdjustBounds();
    // A bar entered (Adding) or left the dock.
    void NotifyBarAddedRemoved(bool Adding, TkmToolBar* Bar);

    std::function<void(QObject* Sender, bool Adding, TkmToolBar* Bar)> OnAddRemoveBar;
    std::function<void(QObject* Sender)> OnSizeChanged;

private:
    qint32 FRowSize = 29;
};

class TkmToolBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool CanFloat READ CanFloat WRITE SetCanFloat)
public:
    // AOwner is the window that owns the bar (its docks are looked up there); the bar starts
    // as a child of ADock when one is given, else of AOwner.
    explicit TkmToolBar(QWidget* AOwner, TkmDock* ADock = nullptr);
    ~TkmToolBar() override;

    QWidget* Owner() const { return FOwner; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    bool CanFloat() const { return FCanFloat; }
    void SetCanFloat(bool Value) { FCanFloat = Value; }
    TDockOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TDockOrientation Value) { FOrientation = Value; }
    bool IsFloat() const { return FIsFloat; }
    TkmFloatWindow* FloatWindow() const { return FWindow; }
    QWidget* DragBox() const { return FDragBox; }
    // The dock that holds the bar, or null while it floats.
    TkmDock* Dock() const;
    // Horizontal in a top or bottom dock, vertical in a left or right one, else unplaced.
    bool IsHorizontal() const;
    bool IsVertical() const;

    // The float window's visibility while the bar floats, else the bar's own.
    bool IsVisible() const;
    void SetIsVisible(bool Value);

    // Ends the building of a window: the bar fits its buttons.
    void Loaded();
    // Lines the buttons up along the bar's axis and fits the bar's length to them.
    void AdjustBounds();
    // Lines the buttons up along the axis of the bar's place, keeping their order.
    void ArrangeControls();
    // Puts the bar in a new outer row of a dock.
    void AddToDock(TkmDock* ADock);
    // Puts the bar in a dock at a place in the dock's client pixels (from floating, too).
    void DockTo(TkmDock* ADock, qint32 X, qint32 Y);
    // Moves the bar to a place in its dock; false when the place is refused. May tear the bar
    // off into its float window.
    bool MoveInDock(qint32 X, qint32 Y);
    // Makes the bar float with its window at a screen position.
    void FloatAt(qint32 X, qint32 Y);
    // Floats the bar under the mouse pointer; the float window takes over the drag.
    void FloatAtCursor();
    // Docks a floating bar into the dock of Owner under P (Owner's client pixels).
    bool TryDockAt(QWidget* AOwner, QPoint P);

    // The mouse handling of the bar, shared with its grip (points in the bar's client pixels).
    void BarMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, qint32 X, qint32 Y);
    void BarMouseMove(Qt::KeyboardModifiers Shift, qint32 X, qint32 Y);
    void BarMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, qint32 X, qint32 Y);

    // The form's own events of the bar.
    std::function<void(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, qint32 X, qint32 Y)>
        OnMouseDown;
    std::function<void(QObject* Sender)> OnCloseFloatWindow;

    // The most children a bar holds, its grip included.
    static constexpr int MaxControls = 101;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    friend class TkmFloatWindow;
    friend class TkmSeparator;
    void BarResize();
    // A press on the bar: the form's OnMouseDown when it has one, else the drag handling.
    void DoMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, qint32 X, qint32 Y);
    // Lets go of the float window after the bar docked; it is freed once its event ends.
    void ReleaseFloatWindow();
    QPointer<QWidget> FOwner;
    QWidget* FDragBox = nullptr;
    QPointer<TkmFloatWindow> FWindow;
    QString FCaption;
    bool FIsFloat = false;
    bool FDown = false;
    bool FDestroying = false;
    qint32 FLastX = 0;
    qint32 FLastY = 0;
    // The screen position of the pointer at the last mouse event the bar handled.
    QPoint FCursor;
    TDockOrientation FOrientation = doBoth;
    bool FCanFloat = true;
};

// The grip at the start of a bar: its mouse actions are the bar's.
class TkmDragBox : public QWidget {
    Q_OBJECT
public:
    explicit TkmDragBox(TkmToolBar* AOwner);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    TkmToolBar* Bar() const;
};

// A gap between buttons, drawn as an etched line unless Blank.
class TkmSeparator : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Blank READ Blank WRITE SetBlank)
public:
    explicit TkmSeparator(QWidget* AOwner = nullptr);

    TAlign Align() const { return ControlAlign(this); }
    void SetAlign(TAlign Value) { SetControlAlign(this, Value); }
    bool Blank() const { return FBlank; }
    void SetBlank(bool Value);

    std::function<void(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, qint32 X, qint32 Y)>
        OnMouseDown;

protected:
    // Put on a bar, the separator stands across the bar's axis.
    bool event(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;

private:
    bool FBlank = false;
};

// The small stay-on-top tool window of a floating bar. Its title strip (caption and close box)
// is drawn by the window itself: dragging the strip moves an outline, and the window follows
// when the button is released, unless the outline passed over a dock that took the bar.
class TkmFloatWindow : public QWidget {
    Q_OBJECT
public:
    explicit TkmFloatWindow(QWidget* AOwner);
    ~TkmFloatWindow() override;

    TkmToolBar* ToolBar = nullptr;
    // The area that holds the bar, below the title strip.
    QWidget* ClientArea() const { return FClient; }
    void SetClientSize(qint32 W, qint32 H);
    QRect CloseBoxRect() const;
    QRect TitleRect() const;
    TTransparentForm* TransparentForm() const { return FTransparentForm; }
    bool Dragging() const { return FDown; }
    // Takes the mouse and starts an outline drag at the pointer position Cursor (screen).
    void Capture(QPoint Cursor);

    static constexpr int TitleHeight = 13;
    static constexpr int Border = 1;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    friend class TkmToolBar;
    void DragDown(QPoint Cursor);
    void DragMove(QPoint Cursor);
    void DragUp();
    QWidget* FClient = nullptr;
    TTransparentForm* FTransparentForm = nullptr;
    QRect FRect;
    bool FDown = false;
    QPoint FOldPos;
};

// Placement of bars and tool windows in the settings: the values of each bar under "ToolBar",
// of each tool window under "Form", by name.
void SaveToolBarPlacement(TkmToolBar* Bar, TkmSettingsStore& Ini);
void LoadToolBarPlacement(TkmToolBar* Bar, TkmSettingsStore& Ini);
void SaveFormPlacement(QWidget* Form, TkmSettingsStore& Ini);
void LoadFormPlacement(QWidget* Form, TkmSettingsStore& Ini, bool& Visible);
