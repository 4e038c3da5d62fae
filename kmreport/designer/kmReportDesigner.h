#pragma once
// The design surface of the report designer: TkmReportDesignerBox shows one report template as
// a sheet with its margins, the visible bands in page order and every object drawn by the
// engine in design state, keeps the selection, scrolls, copies, cuts, pastes and deletes
// through the clipboard, and walks, moves and resizes the selection with the keyboard. It owns
// no report data: everything it shows is read from the report at each paint, and every change
// goes through the report's undoable setters and commands, one transaction per user action.
//
// All drawing happens on the one TkmReportPaintBox, which sits at 0, 0 of the viewport and
// never scrolls: the scroll positions become offsets of the coordinates at paint time.
//
// The selection holds guarded pointers: an object that is destroyed (by an undo, a redo, or
// anything outside the surface) drops out of it instead of leaving a stale pointer.
#include "KMReport.h"
#include "kmHint.h"
#include "kmTypes_Fields.h"

#include <QAbstractScrollArea>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

class QHelpEvent;
class QTimer;
class QPainter;
class TkmReportDesignerBox;

enum TDesignArea {
    darAll,
    darSelection,
    darMoving,
    darResizing,
    darColResizing,
    darBandResizing,
    darColMoving,
    darMouseSelection,
    darSizingAndLocatingComparingMarkers
};

enum TDesignerActionType { datAdding, datResizing, datColResizing, datMoving, datColMoving };

// The text id of the message shown when the clipboard names a class that is no report object.
constexpr qint32 DesignerPasteRefusedTextId = 46301;

class TkmReportPaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TkmReportPaintBox(TkmReportDesignerBox* ABox);

protected:
    void paintEvent(QPaintEvent* Event) override;
    bool event(QEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void leaveEvent(QEvent* Event) override;

private:
    friend class TkmReportDesignerBox;
    TkmReportDesignerBox* FBox;
};

class TkmReportDesignerBox : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TkmReportDesignerBox(QWidget* AOwner = nullptr);
    ~TkmReportDesignerBox() override;

    // Names (tool tips, the inspector's kind names).
    QString GetBandName(qint32 Index) const;
    QString ObjectStrType(TKMComponent* Component) const;
    QString GetObjectName(TKMComponent* Component) const;
    QString GetSelectedAsString() const;

    bool InAction(TDesignerActionType& ActionType) const;
    void Cancel();
    bool ScrollInView();
    bool SelectedObjectNotInView();
    // Empty the selection before an undo or redo that creates or deletes objects.
    void Undo();
    void Redo();
    bool CanUndo() const { return FReport && FReport->CanUndo(); }
    bool CanRedo() const { return FReport && FReport->CanRedo(); }

    // Drawing.
    void RedrawArea(TDesignArea Area);
    bool UpdateSizingLines(TKMPrintable* Obj, const QRect& R);
    void ClearSizingLines();

    // Selection.
    void SelectReportObject(TKMPrintable* Obj, bool AddToSelection);
    void SelectReport();
    void SelectDataSource();
    void SelectPage(bool LeftMargin, bool RightMargin, bool TopMargin, bool BottomMargin);
    void SelectAllBands();
    void SelectAll();
    void DeSelectAll();
    TKMPrintable* SelectedObject() const;
    bool IsObjectSelected(TKMPrintable* Obj) const;
    void AddObjectToSelection(TKMPrintable* Obj);
    void RemoveObjectFromSelection(TKMPrintable* Obj);
    void ClearAll();
    // The kind code of an object (1..17, 99; +100 on the sheet; 0 for a band).
    static qint32 ObjectKind(TKMPrintable* Obj);

    // Clipboard and deletion.
    bool ClipboardHasObject() const;
    void CopySelection() { TransferSelection(1); }
    void CutSelection() { TransferSelection(2); }
    void DeleteSelection() { TransferSelection(3); }
    void Paste();

    void UpdateSelectRect();
    void UpdateMoveRect();

    // The mouse, in surface coordinates (the paint box forwards its events unchanged). A press
    // adds an object of the palette's kind, starts a rubber band (Ctrl), selects and starts a
    // move, a resize on a handle, or a column move or resize (Alt, column mode); a release
    // turns the whole drag into one undo step.
    void MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, qint32 X, qint32 Y,
                   bool DoubleClick = false);
    void MouseMove(Qt::KeyboardModifiers Shift, qint32 X, qint32 Y);
    void MouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, qint32 X, qint32 Y);
    // True while F12 is held: drags then go by single pixels instead of the grid.
    bool F12Down() const { return FF12Down; }
    // The drop marker of a column move.
    QRect MoveRect() const { return FMoveRect; }
    QRect MouseRect() const { return FMouseRect; }
    bool MouseSelecting() const { return FMouseSelecting; }
    qint32 ResizeDirection() const { return FResizeDirection; }
    // The rectangle the drag's coordinates are held in (empty when none).
    QRect ConfineRect() const { return FConfined ? FConfineRect : QRect(); }

    // Restyles a table-like report in one of six schemes (0 Table Look Modern, 1 Table Look
    // Classic, 2 Elegant, 3 Shadowed, 4 Rounded, 5 Grayed); enlarged by 1.4 while Ctrl is held.
    // The whole restyle is one undo step.
    void RecreateReportBySchema(qint32 Schema);
    void RecreateReportBySchema(qint32 Schema, bool Enlarged);

    // Geometry: the client rectangle of a band or object (empty for a hidden band and its
    // objects).
    static QRect GetObjectScreenRect(TKMReport* Report, TKMPrintable* Obj, bool HorzBarVisible,
                                     bool VertBarVisible, qint32 HorzPos, qint32 VertPos, qint32 ScrollCoef);
    QRect GetSelectedObjectScreenRect(TKMPrintable* Obj) const;
    // The object or band under the mouse (for the tool tips) and its clipped rectangle.
    TKMPrintable* GetObjectAtCursor(QRect& Rect) const;
    TKMPrintable* ObjectAt(const QPoint& P, QRect& Rect) const;

    // Properties.
    bool AcceptFiles() const { return FAcceptFiles; }
    void SetAcceptFiles(bool Value);
    TKMReport* Report() const { return FReport; }
    void SetReport(TKMReport* Value) { FReport = Value; }
    // The selection in selection order, vanished objects left out.
    QList<TKMPrintable*> SelectedObjects() const;
    bool Selecting() const { return FSelecting; }
    qint32 SelectType() const { return FSelectType; }
    qint32 BandIndex() const { return FBandIndex; }
    qint32 CompIndex() const { return FCompIndex; }
    qint32 PageWidth() const { return FPageWidth; }
    void SetPageWidth(qint32 Value);
    qint32 PageHeight() const { return FPageHeight; }
    void SetPageHeight(qint32 Value);
    qint32 ScrollCoef() const { return FScrollCoef; }
    void SetScrollCoef(qint32 Value) { FScrollCoef = Value < 1 ? 1 : Value; }
    QStringList& SpecialHints() { return FSpecialHints; }
    QStringList& BandNames() { return FBandNames; }
    QStringList& ObjectTypeNames() { return FObjectTypeNames; }
    bool Adding() const { return FAdding; }
    void SetAdding(bool Value) { FAdding = Value; }
    qint32 AddType() const { return FAddType; }
    void SetAddType(qint32 Value) { FAddType = Value; }
    bool ShowGrid() const { return FShowGrid; }
    void SetShowGrid(bool Value);
    bool InvertSelectionPoints() const { return FInvertSelectionPoints; }
    void SetInvertSelectionPoints(bool Value);
    qint32 GridSize() const { return FGridSize; }
    void SetGridSize(qint32 Value);
    TKMComponent* DeletedOwner() const { return FDeletedOwner; }
    QRect SelectRect() const { return FSelectRect; }
    QRect LeftSizingLine() const { return FLeftSizingLine; }
    QRect RightSizingLine() const { return FRightSizingLine; }
    QRect TopSizingLine() const { return FTopSizingLine; }
    QRect BottomSizingLine() const { return FBottomSizingLine; }
    TkmReportPaintBox* PaintBox() const { return FPaintBox; }
    // The tool tip window while one was shown, and the area of the surface it describes.
    TkmHint* HintWindow() const { return FHintWindow; }
    // Takes the object tip off the screen.
    void HideHint();
    QRect HintCursorRect() const { return FHintCursorRect; }
    // How many objects the first pass of the paints drew since the count was last reset (the
    // cost of a repaint is the objects it drew).
    qint64 DrawnObjectCount = 0;
    // The rectangles that RedrawArea invalidated since the list was last cleared.
    QList<QRect> InvalidatedRects;

    // Events.
    std::function<void(QObject* Sender)> BeforeChangeSelection;
    std::function<void(QObject* Sender, TKMPrintable* Obj, bool AddToSelection, bool IsDataSource, bool IsPage,
                       bool LeftMargin, bool RightMargin, bool TopMargin, bool BottomMargin)>
        OnSelectObject;
    std::function<void(QObject* Sender, TKMPrintable* Obj, const QString& ObjName)> OnDefaultAction;
    std::function<void(QObject* Sender)> BeforeAddingObject;
    std::function<void(QObject* Sender)> AfterAddingObject;
    std::function<void(QObject* Sender)> OnNeedUpdateTree;
    std::function<void(QObject* Sender)> OnDeleteSelection;
    std::function<void(QObject* Sender, bool NeedUpdateSelection)> OnMoveResizeActionEnd;
    TDropFilesEvent OnDropFiles;

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    bool viewportEvent(QEvent* Event) override;

private:
    friend class TkmReportPaintBox;

    void PaintSurface(QPainter& Canvas, const QRegion& Clip);
    void DrawObject(QPainter& Canvas, const QRegion& Clip, qint32 X, qint32 Y, TKMPrintable* Obj,
                    bool SelectionPass);
    void DrawSelectionFrame(QPainter& Canvas, TKMPrintable* Obj, const QRect& R);
    void DrawSizingLines(QPainter& Canvas, const QRect& R);
    static bool SizingLineExists(const QRect& R);
    void Invalidate(const QRect& R);
    // An object went from Old to New on the surface: both are repainted, with room for the
    // selection marks and for a drag outline's pen.
    void RedrawObjectChange(const QRect& Old, const QRect& New);
    // The surface after an undo or redo: anything may have changed place or size.
    void RedrawAfterUndoRedo();
    // The selection rectangle with the resize displacement applied to the dragged edges.
    QRect ResizedSelectRect() const;

    void LeaveObjectSelection();
    void UpdatePaintBoxBounds();
    void UpdateAfterScroll();
    void UpdateScrollRanges();
    qint32 HorzPos() const;
    qint32 VertPos() const;
    bool HorzBarVisible() const;
    bool VertBarVisible() const;
    bool BoxFocused() const;
    // Shift at the time of a selection call: the modifiers of the input event being handled,
    // else the keyboard state.
    bool ShiftDown() const;

    void TransferSelection(qint32 Action);
    void NudgeSelection(qint32 Key, bool Ctrl, bool Shift);
    void GuardMouse(const std::function<void()>& Handler);

    // Mouse internals.
    qint32 HOff() const { return HorzPos() * FScrollCoef; }
    qint32 VOff() const { return VertPos() * FScrollCoef; }
    qint32 DragStep() const { return FF12Down ? 1 : FGridSize; }
    QRect PageOnSurface() const;
    QRect BandAreaOnSurface(TKMBand* Band, qint32 Top) const;
    qint32 BandTopOnSurface(TKMBand* Band) const;
    QRect HitRect(TKMPrintable* Obj, const QRect& BandArea) const;
    void AddObjectAtPoint(TKMComponent* Parent, qint32 BandIndex, qint32 LeftPix, qint32 TopPix, qint32 X,
                          qint32 Y, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, bool DoubleClick);
    void FireDefaultAction(TKMPrintable* Obj, const QString& ObjName);
    void PopupContextMenu(Qt::MouseButton Button, bool DoubleClick, qint32 X, qint32 Y);
    bool RectMeetsMouseRect(const QRect& Rect, bool IsBand, TKMBand* Band, qint32 Taken, TKMBand*& Fallback) const;
    void TakeIntoMouseSelection(TKMPrintable* Obj, qint32& Taken);
    void FinishMouseSelection();
    void Confine(const QRect& R);
    void StartMove(TKMPrintable* Obj, qint32 X, qint32 Y);
    void StartResize(qint32 X, qint32 Y);
    void ShowMoveMarkers();
    void ScrollWhileDragging(qint32& X, qint32& Y);
    void ApplyDeltaToSelection(bool IsMove, bool& NeedReselect, bool& NeedUpdateSelection);
    void ResizeSelectedObject();
    bool ColumnResizeAllowed(Qt::KeyboardModifiers Shift) const;
    void StartColResize(qint32 X);
    void StartColMove();
    void TrackColMove(qint32 X);
    void FinishColResize();
    void FinishColMove();
    // The first object of a column band with that horizontal extent (-1 for none).
    qint32 ColumnIndexIn(qint32 BandIndex, qint32 Left, qint32 Width) const;
    void SetDragCursor(bool On);
    bool ShowHint(QHelpEvent* Event);
    // The tool tip goes when the mouse leaves its rectangle or the surface, or starts a drag.
    void HintMouseMoved(QPoint P, Qt::MouseButtons Buttons);
    void PurgeSelection() const;
    // Band position of the visible bands in page order: the band's top relative to Y0.
    static bool IsColumnBand(qint32 Index) { return (Index >= 2 && Index <= 7) || (Index >= 9 && Index <= 12); }

    TkmReportPaintBox* FPaintBox;
    TKMReport* FReport = nullptr;
    bool FAcceptFiles = false;
    qint32 FPageWidth = 0;
    qint32 FPageHeight = 0;
    bool FResizing = false;
    bool FColResizing = false;
    bool FMoving = false;
    // A keystroke moved or resized the selection: the paint shows the sizing lines of the
    // move or resize, and the selection as it now is (not a drag's outline).
    bool FNudging = false;
    bool FColMoving = false;
    bool FSelecting = false;
    bool FMouseSelecting = false;
    bool FAdding = false;
    qint32 FScrollCoef = 1;
    QStringList FSpecialHints;
    QStringList FBandNames;
    QStringList FObjectTypeNames;
    qint32 FX = -1, FY = -1, FPrevX = -1, FPrevY = -1;
    qint32 FDeltaX = 0, FDeltaY = 0, FPrevDeltaY = 0;
    qint32 FResizeDirection = 0;
    QRect FSelectRect;
    QRect FMoveRect;
    QRect FMouseRect;
    QPoint FMouseStart;
    QRect FLeftSizingLine, FRightSizingLine, FTopSizingLine, FBottomSizingLine;
    qint32 FSelectType = -1;
    qint32 FAddType = -1;
    qint32 FBandIndex = -1;
    qint32 FCompIndex = -1;
    std::array<qint32, 11> FMoveIndexes{};
    std::array<qint32, 11> FResizeIndexes{};
    bool FShowGrid = false;
    bool FInvertSelectionPoints = false;
    qint32 FGridSize = 8;
    qint32 FSpecialHintCount = 0;
    // Wheel movement short of a whole notch, kept for the next step.
    qint32 FWheelRest = 0;
    QPointer<TKMComponent> FDeletedOwner;
    mutable QList<QPointer<TKMPrintable>> FSelectedObjects;
    std::optional<Qt::KeyboardModifiers> FEventModifiers;
    QPointer<TkmHint> FHintWindow;
    QRect FHintCursorRect;
    QTimer* FHintTimer = nullptr;  // hides the top-margin tool tip
    bool FF12Down = false;
    bool FConfined = false;
    QRect FConfineRect;
    // A column resize's press in page coordinates: the edge moves by the mouse's travel.
    qint32 FColPressPageX = 0;
    bool FDragCursor = false;
};
