#pragma once
// What the designer's two tool windows (the structure tree and the object inspector) need from
// the designer window, as one small set of hooks that the designer window fills when it creates
// them, and the pieces both windows share: their window base (topmost alone, the dock panel
// following them when docked, their floating place), the drop zone of a docking drop and the
// forwarding of the designer's keyboard shortcuts. Unset hooks do nothing, so that either window can live on
// its own (over a design surface and a report) until the designer window docks it.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>

class QCloseEvent;
class QKeyEvent;
class QMoveEvent;
class QShowEvent;
class TKMPrintable;
class QTreeWidgetItem;

// A designer command that a tool window may run: whether it is enabled now, and running it.
struct TDesignerCommand {
    std::function<bool()> Enabled;
    std::function<void()> Run;
    // Runs the command when it is set and enabled; true when it ran.
    bool Execute() const;
};

struct TDesignerToolHooks {
    // Ctrl+A, Ctrl+O, Ctrl+P, Ctrl+S (exactly with Ctrl).
    TDesignerCommand SelectAll;
    TDesignerCommand LoadTemplate;
    TDesignerCommand Preview;
    TDesignerCommand Save;
    // F11: the designer's inspector command.
    std::function<void()> Properties;
    // Delete in the tree.
    TDesignerCommand Delete;
    // The settings button: the report settings (true) or the page settings (false).
    std::function<void(bool ReportSettings)> ReportSettings;
    // The enabled state of the designer's commands after a focus change.
    std::function<void()> UpdateControlState;
    // A tree node was selected: the designer selects the matching thing on its surface and
    // refreshes the inspector (its TreeChange).
    std::function<void(QTreeWidgetItem* Node)> TreeChange;
    // The selection on the surface changed outside the tree: the designer rebuilds the inspector
    // rows and header (its UpdateSelection).
    std::function<void()> UpdateSelection;
    // A tool window was shown or closed while docked: the designer opens or closes its left dock
    // panel (ShowDockPanel).
    std::function<void(QWidget* Window, bool MakeVisible)> ShowDockPanel;
    // Dropping the other tool window onto this one docks it beside this window, on a side.
    std::function<void(QWidget* Target, QWidget* Dropped, int Side)> DockBeside;
    // A dialog of a tool window is coming (the tool windows stop being topmost) and is over: the
    // main window's OnDeactivateApp and OnActivateApp.
    std::function<void()> DeactivateApp;
    std::function<void()> ActivateApp;
    // The tool window was activated or took the focus: the palette returns to the arrow, the
    // surface leaves its adding mode, the commands follow the focus.
    std::function<void()> Activated;
    // The kind name of an object for the inspector's object list.
    std::function<QString(TKMPrintable* Obj)> ObjectKindName;
};

// The base of both tool windows: a tool window that stays on top while it stands alone; docked,
// showing and closing it opens and closes the designer's left dock panel.
class TDesignerToolWindow : public QWidget {
    Q_OBJECT
public:
    explicit TDesignerToolWindow(QWidget* Parent = nullptr);

    TDesignerToolHooks Hooks;
    bool FloatOnCloseDock = false;
    int UndockedLeft() const { return FUndocked.left(); }
    int UndockedTop() const { return FUndocked.top(); }
    // The window's floating place (screen pixels): where it was at the last press on its title
    // while it floated, or where it was dropped to float; invalid before either.
    QRect UndockedPlace() const { return FUndocked; }
    void SetUndockedPlace(const QRect& R) { FUndocked = R; }
    // A window dropped at a client point: only the other tool window (the inspector on the tree,
    // the tree on the inspector) is taken, docked beside this window in its host panel on the
    // side of the drop zone, and only while this window is docked. True when it was taken.
    bool DockClient(QWidget* Dropped, QPoint ClientPos);
    // Whether a dropped window would be taken beside this one (the rule of DockClient).
    bool TakesBeside(const QWidget* Dropped) const;

protected:
    void showEvent(QShowEvent* Event) override;
    // Closing hides the window; it is kept for the next opening.
    void closeEvent(QCloseEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;

private:
    QRect FUndocked;
};

// The sides of a drop zone.
enum TDropSide : int { dsNone, dsLeft, dsTop, dsRight, dsBottom, dsClient };

// The side of a point dropped on a client area of Size: the left, top, right and bottom fifths
// (tested in this order), the middle fills; each zone includes its left and top edges.
TDropSide DropZone(QPoint P, QSize Size);

// Puts a floating frame of a tool window into the topmost band (showing it again when that hid
// it) and raises it, so that it stands in front of the designer window.
void KeepFloatingInFront(QWidget* Frame);

// Whether a tool window is docked: it has a parent and, inside a dock frame, the frame does not
// float.
bool IsDockedToolWindow(const QWidget* Window);

// The key press last forwarded by a window, so that a press that goes on from a child to the
// window is forwarded once.
struct TKeySeen {
    const QKeyEvent* Event = nullptr;
    int Key = 0;
    int Modifiers = 0;
    bool Same(const QKeyEvent* E) const;
    void Set(const QKeyEvent* E);
};

// Runs the designer command of a key pressed in a tool window: Ctrl+A/O/P/S only with exactly
// Ctrl held, F11 with any modifiers. A key that means something in text (TextKey) pressed in a
// text control (Target) stays with the control. The key is never consumed; true when a command
// ran.
bool ForwardDesignerShortcut(const TDesignerToolHooks& Hooks, const QKeyEvent* Event, const QObject* Target = nullptr);

// A control that edits text: a line edit (an editable combo box's or a grid cell's editor too),
// a text edit or a spin box.
bool IsTextControl(const QObject* Target);
// A key that has a meaning in text: Ctrl+A, C, V, X, Z, Y (also with Shift), Delete, Backspace,
// Insert, the arrows, Home and End (Alt not held).
bool IsTextKey(const QKeyEvent* Event);
