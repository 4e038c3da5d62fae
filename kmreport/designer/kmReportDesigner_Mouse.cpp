// The design surface with the mouse: the press (adding objects, the rubber band, selecting,
// starting a drag), moving and resizing with grid snapping, alignment markers and scrolling
// while dragging, and column resizing and column moving in column mode. Every drag becomes one
// undo step on release.
//
// The mouse stays with the paint box from press to release through Qt's implicit grab. The
// screen cursor cannot be confined on every platform, so the drag's coordinates are held in
// the confinement rectangle instead: the frame never leaves its band or the page either way.
#include "kmReportDesigner.h"
#include "kmReportDesigner_Transaction.h"

#include "KMReport_Pictures.h"
#include "KMReport_Shapes.h"
#include "KMReport_TextObjects.h"
#include "kmReportCommands.h"
#include "kmRtlFloat.h"
#include "kmRtlSettings.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QScrollBar>
#include <cmath>

namespace {

// The right and bottom edges are exclusive: LTRB(0, 0, 10, 5) is 10 wide and 5 high.
// QRect::right() would give 9 for it, so the code here takes its edges from RightOf and BottomOf,
// which give back the 10 and 5 that went in.
QRect LTRB(int L, int T, int R, int B) { return QRect(L, T, R - L, B - T); }
int RightOf(const QRect& R) { return R.x() + R.width(); }
int BottomOf(const QRect& R) { return R.y() + R.height(); }

// Half-open containment: L <= x < R and T <= y < B.
bool Holds(const QRect& R, int X, int Y)
{
    return X >= R.x() && X < RightOf(R) && Y >= R.y() && Y < BottomOf(R);
}

// Truncating division, as the grid snapping needs it (towards zero).
int Snap(int D, int S) { return (D / S) * S; }

// The position in this table is the add type, so the order must stay as it is. AddObjectAtPoint
// relies on entry 2 being TKMExpression.
const char* const AddClassNames[] = {"TKMLabel",    "TKMDBText",     "TKMExpression", "TKMImage",   "TKMDBImage",
                                     "TKMShape",    "TKMCheckbox",   "TKMDBCheckbox", "TKMBarCode", "TKMDBBarCode",
                                     "TKMChart",    "TKMDBChart",    "TKMRichText",   "TKMDBRichText",
                                     "TKMFileText", "TKMFileImage",  "TKMFileIcon"};

QString AddClassName(qint32 AddType)
{
    // The array size is cast to a signed type so that both comparisons are signed; a negative type
    // or one past the table falls through to the base class name.
    if (AddType >= 0 && AddType < qint32(std::size(AddClassNames)))
        return QLatin1String(AddClassNames[AddType]);
    return QStringLiteral("TKMPrintable");
}

// Millimetres in the general form with "." whatever the user's locale.
QString MM(double V) { return FloatToStr(V, TFormatSettings::Invariant()); }

// The objects that a column resize or move shifts and resizes.
bool IsColumnObject(TKMPrintable* P)
{
    // qobject_cast accepts derived classes too and gives null for a null pointer, so a null P
    // yields false.
    return qobject_cast<TKMLabel*>(P) || qobject_cast<TKMDBImage*>(P) || qobject_cast<TKMDBCheckbox*>(P)
           || qobject_cast<TKMDBRichText*>(P);
}

// The objects that TrackColMove accepts as the place to drop a column on. The set differs from the
// one in IsColumnObject, which decides what is shifted afterwards.
bool IsColumnTarget(TKMPrintable* P) { return qobject_cast<TKMLabel*>(P) || qobject_cast<TKMImage*>(P); }

// Ten bands pass: 2 to 7 and 9 to 12. The index arrays have eleven slots addressed by band - 2, so
// slot 6, that of band 8, stays at -1.
bool IsColumnBandIndex(qint32 Index) { return Index >= 2 && Index <= 12 && Index != 8; }

// Gives null for a component that is not printable, which is why the loops test the result before
// using it.
TKMPrintable* Printable(TKMComponent* Owner, int I) { return qobject_cast<TKMPrintable*>(Owner->Components(I)); }

} // namespace

// --- Geometry ----------------------------------------------------------------------------------

QRect TkmReportDesignerBox::PageOnSurface() const
{
    // Surface coordinates are page coordinates less the scroll offset, so a page scrolled by 30
    // pixels starts at -30.
    return QRect(-HOff(), -VOff(), FPageWidth, FPageHeight);
}

qint32 TkmReportDesignerBox::BandTopOnSurface(TKMBand* Band) const
{
    // Adds up the visible bands that come before the wanted one. A hidden band gets the place it
    // would have if shown, and a band that is not in the order gets the bottom of the last visible
    // one.
    qint32 Y = FReport->PageOptions()->TopMarginPix() - VOff();
    for (TKMBandIndex Index : ReportDesignOrder) {
        TKMBand* B = FReport->Bands(Index);
        if (B == Band)
            return Y;
        if (B->Visible())
            Y += B->HeightPix();
    }
    return Y;
}

QRect TkmReportDesignerBox::BandAreaOnSurface(TKMBand* Band, qint32 Top) const
{
    // Top comes from the caller, which keeps a running total while it walks the bands; this spares
    // adding up the heights again for each band. The width is what the two side margins leave of
    // the page.
    const TkmReportPageOptions* Page = FReport->PageOptions();
    return QRect(Page->LeftMarginPix() - HOff(), Top, FPageWidth - Page->RightMarginPix() - Page->LeftMarginPix(),
                 Band->HeightPix());
}

// An object's rectangle for hit tests: in a band clipped to the band's area; on the sheet
// clipped to the page's right and bottom edges as displayed.
QRect TkmReportDesignerBox::HitRect(TKMPrintable* Obj, const QRect& BandArea) const
{
    // A null rectangle as BandArea stands for an object that lies on the sheet and not in a band;
    // its position is then counted from the page corner and not from the band corner.
    if (BandArea.isNull()) {
        const int L = Obj->LeftPix() - HOff(), T = Obj->TopPix() - VOff();
        return LTRB(L, T, std::min(L + Obj->WidthPix(), FPageWidth - HOff()),
                    std::min(T + Obj->HeightPix(), FPageHeight - VOff()));
    }
    const int L = BandArea.x() + Obj->LeftPix(), T = BandArea.y() + Obj->TopPix();
    // An object wholly outside its band ends with a right edge at or before its left one, or a
    // bottom at or above its top. Holds is then false for every point, so such an object cannot be
    // hit.
    return LTRB(std::max(L, BandArea.x()), std::max(T, BandArea.y()),
                std::min(L + Obj->WidthPix(), RightOf(BandArea)), std::min(T + Obj->HeightPix(), BottomOf(BandArea)));
}

void TkmReportDesignerBox::Confine(const QRect& R)
{
    // This only stores the limits. MouseMove clamps to them, ScrollWhileDragging shifts them along
    // with the content, and the release switches them off.
    FConfineRect = R;
    FConfined = true;
}

void TkmReportDesignerBox::SetDragCursor(bool On)
{
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. Returning when
    // the state is unchanged keeps them in pairs, and MouseUp can pass false after any kind of
    // drag.
    if (On == FDragCursor)
        return;
    FDragCursor = On;
    if (On)
        QApplication::setOverrideCursor(Qt::DragMoveCursor);
    else
        QApplication::restoreOverrideCursor();
}

// --- Press -------------------------------------------------------------------------------------

void TkmReportDesignerBox::MouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, qint32 X, qint32 Y,
                                     bool DoubleClick)
{
    if (!BoxFocused())
        setFocus(Qt::MouseFocusReason);
    if (!FReport || !FPaintBox->rect().contains(X, Y))
        return;
    // AddObjectAtPoint calls MouseDown again from inside a press, so the earlier value is kept and
    // put back instead of being cleared. The destructor of the local struct does this on every
    // return below.
    const auto SavedModifiers = FEventModifiers;
    FEventModifiers = Shift;
    struct Restore {
        std::optional<Qt::KeyboardModifiers>& Target;
        std::optional<Qt::KeyboardModifiers> Value;
        ~Restore() { Target = Value; }
    } RestoreModifiers{FEventModifiers, SavedModifiers};

    const bool Left = Button == Qt::LeftButton;
    const bool Ctrl = Shift.testFlag(Qt::ControlModifier);
    const bool Alt = Shift.testFlag(Qt::AltModifier);
    const bool ShiftKey = Shift.testFlag(Qt::ShiftModifier);

    // A sizing handle under the mouse: a resize or a column resize.
    if (FPaintBox->cursor().shape() != Qt::ArrowCursor) {
        // The cursor shape is the sign that the mouse is on a handle: MouseMove sets it together
        // with FResizeDirection. Other buttons are ignored here, so a right press on a handle
        // neither changes the selection nor opens the menu.
        if (!Left)
            return;
        // FX and FY hold the press position and the deltas the snapped travel from it. They must
        // be set before either start method, as StartColResize puts its own meaning into FY and
        // FDeltaX.
        FDeltaX = FDeltaY = FPrevDeltaY = 0;
        FX = X;
        FY = Y;
        if (ColumnResizeAllowed(Shift))
            StartColResize(X);
        else
            StartResize(X, Y);
        return;
    }

    // Rubber band.
    if (!FMouseSelecting && Ctrl) {
        // A press with Ctrl drops the selection at once and goes no further, so it starts no move
        // and opens no menu. What gets selected is decided on release by FinishMouseSelection.
        DeSelectAll();
        RedrawArea(darSelection);
        UpdateSelectRect();
        if (OnSelectObject)
            OnSelectObject(this, nullptr, false, false, false, false, false, false, false);
        Confine(PageOnSurface());
        FMouseSelecting = true;
        FMouseStart = QPoint(X, Y);
        FMouseRect = QRect(X, Y, 0, 0);
        return;
    }

    // Objects of the sheet, the topmost first.
    for (int i = FReport->ComponentCount() - 1; i >= 0; --i) {
        TKMPrintable* Obj = Printable(FReport, i);
        if (!Obj || !Holds(HitRect(Obj, QRect()), X, Y))
            continue;
        // In adding mode a left press on a sheet object puts the new object on the sheet as well.
        // The position is passed twice: with the scroll offset added as the place on the page, and
        // as it came for the second press.
        if (FAdding && Left) {
            AddObjectAtPoint(FReport, -1, X + HOff(), Y + VOff(), X, Y, Button, Shift, DoubleClick);
            return;
        }
        // The selection has to come before the drag, because StartMove draws the markers for the
        // selected object and the release moves whatever is selected.
        SelectReportObject(Obj, false);
        if (Left) {
            if (DoubleClick)
                FireDefaultAction(Obj, Obj->Name());
            else
                StartMove(Obj, X, Y);
        }
        // This can follow every kind of press, as PopupContextMenu itself returns for anything but
        // a single right press.
        PopupContextMenu(Button, DoubleClick, X, Y);
        return;
    }

    // Bands in page order, their objects first.
    qint32 Top = FReport->PageOptions()->TopMarginPix() - VOff();
    // Top grows by the height of each visible band that was not hit, so it is always the top edge
    // of the band being tested, as BandTopOnSurface would give it.
    for (TKMBandIndex Index : ReportDesignOrder) {
        TKMBand* Band = FReport->Bands(Index);
        if (!Band->Visible())
            continue;
        const QRect Area = BandAreaOnSurface(Band, Top);
        // While adding, the objects in a band are passed over, so a press on top of one of them
        // still creates the new object in that band.
        if (!FAdding) {
            for (int i = Band->ComponentCount() - 1; i >= 0; --i) {
                TKMPrintable* Obj = Printable(Band, i);
                if (!Obj || !Holds(HitRect(Obj, Area), X, Y))
                    continue;
                SelectReportObject(Obj, false);
                if (Left) {
                    // Alt alone on a single selected object drags the whole column if column mode
                    // is on. With Ctrl or Shift held as well, or with several objects selected, it
                    // is an ordinary move.
                    if (DoubleClick)
                        FireDefaultAction(Obj, Obj->Name());
                    else if (FReport->ReportOptions()->EnableColumns() && SelectedObjects().size() == 1 && Alt
                             && !Ctrl && !ShiftKey) {
                        StartColMove();
                    } else
                        StartMove(Obj, X, Y);
                }
                PopupContextMenu(Button, DoubleClick, X, Y);
                return;
            }
        }
        if (Holds(Area, X, Y)) {
            // A button other than the left one still selects the band in adding mode and leaves
            // that mode on. For a new object the point is turned into band coordinates by taking
            // off the corner of the band's area.
            if (!FAdding || !Left)
                SelectReportObject(Band, false);
            else
                AddObjectAtPoint(Band, Index, X - Area.x(), Y - Top, X, Y, Button, Shift, DoubleClick);
            PopupContextMenu(Button, DoubleClick, X, Y);
            return;
        }
        Top += Band->HeightPix();
    }

    // Margins and the empty page.
    if (!FAdding || !Left) {
        // The four flags tell SelectPage which margins were hit, and a corner sets two of them.
        // With a left margin of 40 and a scroll offset of 10, every X below 30 counts as the left
        // margin. In the empty part between the margins all four are false.
        const TkmReportPageOptions* Page = FReport->PageOptions();
        SelectPage(X < Page->LeftMarginPix() - HOff(), X > FPageWidth - Page->RightMarginPix() - HOff(),
                   Y < Page->TopMarginPix() - VOff(), Y > FPageHeight - Page->BottomMarginPix() - VOff());
        if (DoubleClick)
            FireDefaultAction(nullptr, QStringLiteral("Page"));
    } else
        AddObjectAtPoint(FReport, -1, X + HOff(), Y + VOff(), X, Y, Button, Shift, DoubleClick);
    PopupContextMenu(Button, DoubleClick, X, Y);
}

void TkmReportDesignerBox::FireDefaultAction(TKMPrintable* Obj, const QString& ObjName)
{
    if (OnDefaultAction)
        OnDefaultAction(this, Obj, ObjName);
}

void TkmReportDesignerBox::PopupContextMenu(Qt::MouseButton Button, bool DoubleClick, qint32 X, qint32 Y)
{
    // The signal is raised by hand and only under the custom menu policy. X and Y are handed on in
    // the coordinates of the surface.
    if (Button != Qt::RightButton || DoubleClick || contextMenuPolicy() != Qt::CustomContextMenu)
        return;
    emit customContextMenuRequested(QPoint(X, Y));
}

// One press adds one object: created at the press position (in millimetres, no snapping) as
// one undo step, then hit again by the same press, so that it is selected and follows the mouse.
void TkmReportDesignerBox::AddObjectAtPoint(TKMComponent* Parent, qint32 BandIndex, qint32 LeftPix, qint32 TopPix,
                                            qint32 X, qint32 Y, Qt::MouseButton Button,
                                            Qt::KeyboardModifiers Shift, bool DoubleClick)
{
    if (BeforeAddingObject)
        BeforeAddingObject(this);
    // Must be off before MouseDown is called again at the end, or that press would add another
    // object, and so on without end.
    FAdding = false;
    const QString ClassName = AddClassName(FAddType);
    QFont F(QStringLiteral("Arial"));
    F.setPointSize(8);
    // The new object is 60 pixels wide and as high as a line of this font plus 3 pixels, both
    // turned into millimetres.
    const qint32 TextHeight = QFontMetrics(F, FPaintBox).height();
    const TkmReportPageOptions* Page = FReport->PageOptions();
    // The object is created from a text: a header line with the class, one line for each property
    // and a closing line. The sizes go through MM, as a decimal comma from the user's locale would
    // change the text.
    QStringList Lines{QStringLiteral("object ") + ClassName,
                      QStringLiteral("LeftMM = ") + MM(Page->PixelsToMMHorz(LeftPix)),
                      QStringLiteral("TopMM = ") + MM(Page->PixelsToMMVert(TopPix)),
                      QStringLiteral("WidthMM = ") + MM(Page->PixelsToMMHorz(60)),
                      QStringLiteral("HeightMM = ") + MM(Page->PixelsToMMVert(TextHeight + 3))};
    if (FAddType == 2 && Parent != FReport) {
        // A new expression gets a CalcType that depends on its band: 2 in band 5, 1 in band 6, 3
        // in band 11 and 4 in band 12. In other bands the line is left out. On the sheet BandIndex
        // is -1 and this block is not entered.
        const char* Calc = BandIndex == 5 ? "2" : BandIndex == 6 ? "1" : BandIndex == 11 ? "3" : BandIndex == 12 ? "4" : nullptr;
        if (Calc)
            Lines << QStringLiteral("CalcType = ") + QLatin1String(Calc);
    }
    Lines << QStringLiteral("end");
    {
        // Creating the object and switching column mode off share this transaction, so a single
        // undo takes both back.
        TDesignTransaction Transaction(FReport);
        FReport->UndoRedoManager()->ExecCommand(std::make_shared<TCreateDeleteObjectCommand>(
            FReport, nullptr, Lines.join(QStringLiteral("\r\n")), Parent, false, false, true, QString(), ClassName));
        if (Parent != FReport && IsColumnBand(BandIndex))
            FReport->ReportOptions()->SetEnableColumns(false);
        Transaction.Run();
    }
    FReport->SetModified(true);
    if (OnNeedUpdateTree)
        OnNeedUpdateTree(this);
    SelectReport();
    // With FAdding off this press takes the normal way through hit testing. The callback after it
    // therefore runs when the new object has already been through that press.
    MouseDown(Button, Shift, X, Y, DoubleClick);
    if (AfterAddingObject)
        AfterAddingObject(this);
}

// --- Rubber band -------------------------------------------------------------------------------

bool TkmReportDesignerBox::RectMeetsMouseRect(const QRect& Rect, bool IsBand, TKMBand* Band, qint32 Taken,
                                              TKMBand*& Fallback) const
{
    // A band that wholly surrounds the rubber band does not count as met, or drawing a frame
    // around a few objects would also select the band beneath them. Example: a frame from (50, 60)
    // to (70, 70) inside a band from (40, 50) to (540, 130) only makes that band the fallback.
    if (IsBand && Rect.x() <= FMouseRect.x() && Rect.y() <= FMouseRect.y()
        && RightOf(Rect) >= RightOf(FMouseRect) && BottomOf(Rect) >= BottomOf(FMouseRect)) {
        // Bands are offered after their own objects, so Taken is above 0 here if an object was
        // caught, and the band is then not remembered.
        if (Taken == 0)
            Fallback = Band;
        return false;
    }
    // The overlap must be at least one pixel each way, so touching edges do not count. A Ctrl
    // click without travel leaves a rectangle of size 0 that meets nothing, and the band around it
    // is selected through the fallback.
    const int L = std::max(Rect.x(), FMouseRect.x()), T = std::max(Rect.y(), FMouseRect.y());
    const int R = std::min(RightOf(Rect), RightOf(FMouseRect)), B = std::min(BottomOf(Rect), BottomOf(FMouseRect));
    return L < R && T < B;
}

void TkmReportDesignerBox::TakeIntoMouseSelection(TKMPrintable* Obj, qint32& Taken)
{
    // Only the first catch clears what was selected before. Later ones find Taken above 0 and are
    // added to it.
    if (Taken == 0 && !FSelectedObjects.isEmpty()) {
        DeSelectAll();
        RedrawArea(darSelection);
        UpdateSelectRect();
    }
    AddObjectToSelection(Obj);
    ++Taken;
}

void TkmReportDesignerBox::FinishMouseSelection()
{
    FMouseSelecting = false;
    FConfined = false;
    // The extra pixel on each side takes in the frame line drawn around the rectangle.
    Invalidate(FMouseRect.adjusted(-1, -1, 1, 1));
    qint32 Taken = 0;
    TKMBand* Fallback = nullptr;
    TKMPrintable* Last = nullptr;
    const auto Consider = [&](TKMPrintable* Obj, const QRect& R, bool IsBand) {
        if (RectMeetsMouseRect(R, IsBand, IsBand ? static_cast<TKMBand*>(Obj) : nullptr, Taken, Fallback)) {
            TakeIntoMouseSelection(Obj, Taken);
            Last = Obj;
        }
    };
    // Sheet objects come first, then band by band the objects and after them the band itself.
    // RectMeetsMouseRect depends on this order for its fallback.
    for (int i = FReport->ComponentCount() - 1; i >= 0; --i)
        if (TKMPrintable* Obj = Printable(FReport, i))
            Consider(Obj, HitRect(Obj, QRect()), false);
    qint32 Top = FReport->PageOptions()->TopMarginPix() - VOff();
    for (TKMBandIndex Index : ReportDesignOrder) {
        TKMBand* Band = FReport->Bands(Index);
        if (!Band->Visible())
            continue;
        const QRect Area = BandAreaOnSurface(Band, Top);
        for (int i = Band->ComponentCount() - 1; i >= 0; --i)
            if (TKMPrintable* Obj = Printable(Band, i))
                Consider(Obj, HitRect(Obj, Area), false);
        Consider(Band, Area, true);
        Top += Band->HeightPix();
    }
    // Reached with nothing caught, when the frame lies inside one band and touches none of its
    // objects.
    if (Taken == 0 && Fallback) {
        TakeIntoMouseSelection(Fallback, Taken);
        Last = Fallback;
    }
    // Last is the object caught latest and is passed on with the selection already complete. With
    // nothing caught, the report itself is selected.
    if (Taken > 0)
        SelectReportObject(Last, true);
    else
        SelectReport();
}

// --- Starting a drag ---------------------------------------------------------------------------

void TkmReportDesignerBox::StartMove(TKMPrintable* Obj, qint32 X, qint32 Y)
{
    // An object on the sheet may be dragged over the whole page, one in a band only within that
    // band. The limits apply to the mouse position, which MouseMove clamps before it works out the
    // travel.
    if (Obj->Owner() == FReport)
        Confine(PageOnSurface());
    else if (auto* Band = qobject_cast<TKMBand*>(Obj->Owner())) {
        const qint32 Top = BandTopOnSurface(Band);
        Confine(QRect(FReport->PageOptions()->LeftMarginPix() - HOff(), Top, FReport->BandWidth(Band->BandIndex()),
                      Band->HeightPix()));
    }
    FMoving = true;
    // FX and FY stay the base for the travel, shifted only by scrolling, while FPrevX and FPrevY
    // follow each mouse event and serve the scrolling alone.
    FDeltaX = FDeltaY = FPrevDeltaY = 0;
    FX = X;
    FY = Y;
    FPrevX = X;
    FPrevY = Y;
    RedrawArea(darSelection);
    ShowMoveMarkers();
}

void TkmReportDesignerBox::ShowMoveMarkers()
{
    RedrawArea(darMoving);
    TKMPrintable* Primary = SelectedObject();
    if (!Primary)
        return;
    // The object keeps its real position until release, so the markers are computed for its
    // rectangle shifted by the current travel.
    if (UpdateSizingLines(Primary, GetSelectedObjectScreenRect(Primary).translated(FDeltaX, FDeltaY)))
        RedrawArea(darSizingAndLocatingComparingMarkers);
}

void TkmReportDesignerBox::StartResize(qint32 X, qint32 Y)
{
    FResizing = true;
    FPrevX = X;
    FPrevY = Y;
    // The limits depend on what is resized: the whole page for a type above 100, the band's area
    // for 1 to 99, and for type 0, a band, the space its bottom edge may use. Where no case
    // applies the selection rectangle stays the limit.
    QRect R = FSelectType > 100 ? PageOnSurface() : FSelectRect;
    if (FSelectType == 0 && FBandIndex >= 0) {
        const TkmReportPageOptions* Page = FReport->PageOptions();
        // A band may grow until the visible bands below it reach the bottom margin. With a page
        // height of 1000, a margin of 40, no scrolling and bands of 30 and 50 below, the limit is
        // 880.
        qint32 Bottom = FPageHeight - Page->BottomMarginPix() - VOff();
        bool After = false;
        for (TKMBandIndex Index : ReportDesignOrder) {
            TKMBand* B = FReport->Bands(Index);
            if (After && B->Visible())
                Bottom -= B->HeightPix();
            // Set after the height was taken off, so the resized band itself is not counted among
            // those below it.
            if (Index == FBandIndex)
                After = true;
        }
        R = LTRB(R.x(), R.y(), RightOf(R), Bottom);
    } else if (FSelectType >= 1 && FSelectType < 100 && FBandIndex >= 0) {
        TKMBand* Band = FReport->Bands(FBandIndex);
        R = QRect(FReport->PageOptions()->LeftMarginPix() - HOff(), BandTopOnSurface(Band),
                  FReport->BandWidth(FBandIndex), Band->HeightPix());
    }
    Confine(R);
    RedrawArea(darMoving);
}

// --- Moving the mouse --------------------------------------------------------------------------

void TkmReportDesignerBox::MouseMove(Qt::KeyboardModifiers, qint32 X, qint32 Y)
{
    if (!FReport)
        return;
    // The far edges are exclusive: a rectangle at 50 with a width of 100 allows X from 50 to 149.
    // The std::max covers an empty rectangle, because std::clamp is undefined if its upper bound
    // is below the lower one.
    if (FConfined) {
        X = std::clamp(X, FConfineRect.x(), std::max(FConfineRect.x(), RightOf(FConfineRect) - 1));
        Y = std::clamp(Y, FConfineRect.y(), std::max(FConfineRect.y(), BottomOf(FConfineRect) - 1));
    }
    const qint32 S = DragStep();
    const bool Dragging = FResizing || FColResizing || FMoving || FColMoving;
    if (FMouseSelecting) {
        // The area is redrawn once with the old rectangle, to remove the frame, and once with the
        // new one. The drags below do the same, so the state must change between the two calls.
        RedrawArea(darMouseSelection);
        // Taking the smaller and larger of start and current position keeps the size from going
        // negative when the mouse moves up or left of the press.
        FMouseRect = LTRB(std::min(FMouseStart.x(), X), std::min(FMouseStart.y(), Y), std::max(FMouseStart.x(), X),
                          std::max(FMouseStart.y(), Y));
        RedrawArea(darMouseSelection);
    } else if (FAdding || (!Dragging && !FSelecting)) {
        // Nothing to show.
    } else {
        UpdateSelectRect();
        if (FColResizing) {
            // In a column resize FY holds the previous X of the mouse and FX the current one. The
            // press position is therefore kept apart, in FColPressPageX.
            RedrawArea(darColResizing);
            FY = FX;
            FX = X;
            RedrawArea(darColResizing);
        }
        if (!FResizing && !FSelecting) {
            FPaintBox->unsetCursor();
        } else if (!FResizing && !FMoving && !FColMoving) {
            // The sizing cursor stays as it is during a column resize. A selection of several
            // objects has no handles to look for.
            const bool Skip = (FColResizing && FPaintBox->cursor().shape() != Qt::ArrowCursor)
                              || SelectedObjects().size() > 1;
            if (!Skip) {
                // The handles reach 2 pixels outside the selection rectangle and 6 inside. With a
                // right edge at 100 and a middle at 50, the right handle covers X from 94 to 101
                // and Y from 48 to 51.
                const int L = FSelectRect.x(), T = FSelectRect.y(), R = RightOf(FSelectRect), B = BottomOf(FSelectRect);
                const int MX = (L + R) / 2, MY = (T + B) / 2;
                struct Zone {
                    QRect Area;
                    qint32 Direction;
                    Qt::CursorShape Cursor;
                };
                // The directions run clockwise from the top right corner: 1 top right, 2 right, 3
                // bottom right, 4 bottom, 5 bottom left, 6 left, 7 top left, 8 top. On a small
                // object the zones overlap and the first match wins. The bottom zone has to stay
                // first, as it is the only one tested for a band.
                const Zone Zones[] = {
                    {LTRB(MX - 2, B - 6, MX + 2, B + 2), 4, Qt::SizeVerCursor},
                    {LTRB(MX - 2, T - 2, MX + 2, T + 6), 8, Qt::SizeVerCursor},
                    {LTRB(R - 6, MY - 2, R + 2, MY + 2), 2, Qt::SizeHorCursor},
                    {LTRB(L - 2, MY - 2, L + 6, MY + 2), 6, Qt::SizeHorCursor},
                    {LTRB(R - 6, T - 2, R + 2, T + 6), 1, Qt::SizeBDiagCursor},
                    {LTRB(R - 6, B - 6, R + 2, B + 2), 3, Qt::SizeFDiagCursor},
                    {LTRB(L - 2, T - 2, L + 6, T + 6), 7, Qt::SizeFDiagCursor},
                    {LTRB(L - 2, B - 6, L + 6, B + 2), 5, Qt::SizeBDiagCursor},
                };
                const int Count = FSelectType == 0 ? 1 : 8;
                bool Found = false;
                for (int i = 0; i < Count && !Found; ++i)
                    if (Holds(Zones[i].Area, X, Y)) {
                        // The next press reads both values: the cursor shape tells it that there
                        // is a handle here, and the direction which edges to move.
                        FPaintBox->setCursor(Zones[i].Cursor);
                        FResizeDirection = Zones[i].Direction;
                        Found = true;
                    }
                if (!Found)
                    FPaintBox->unsetCursor();
            }
        } else if (FColMoving && !FResizing && !FMoving) {
            TrackColMove(X);
        } else if (FMoving) {
            // The travel is snapped, not the position: at a step of 8 a travel of 13 gives 8, and
            // an object that lay off the grid keeps its offset from it.
            const qint32 DX = Snap(X - FX, S), DY = Snap(Y - FY, S);
            if (DX != FDeltaX || DY != FDeltaY) {
                // Markers and outline are redrawn at the old place before the deltas change;
                // afterwards the old place could no longer be worked out from them.
                RedrawArea(darSizingAndLocatingComparingMarkers);
                ClearSizingLines();
                RedrawArea(darMoving);
                FPrevDeltaY = FDeltaY;
                FDeltaX = DX;
                FDeltaY = DY;
                RedrawArea(darMoving);
                if (TKMPrintable* Primary = SelectedObject())
                    if (UpdateSizingLines(Primary, GetSelectedObjectScreenRect(Primary).translated(DX, DY)))
                        RedrawArea(darSizingAndLocatingComparingMarkers);
            }
        } else if (FResizing && FSelectType == 0) {
            // Only the bottom edge of a band can be dragged, so the horizontal travel is ignored.
            const qint32 DY = Snap(Y - FY, S);
            if (DY != FDeltaY) {
                RedrawArea(darBandResizing);
                FPrevDeltaY = FDeltaY;
                FDeltaY = DY;
                RedrawArea(darBandResizing);
            }
        } else if (FResizing) {
            const qint32 D = FResizeDirection;
            // The top and bottom handles leave the width alone, the side handles the height. The
            // unused delta keeps the 0 it was given at the press.
            const qint32 DX = (D != 4 && D != 8) ? Snap(X - FX, S) : FDeltaX;
            const qint32 DY = (D != 2 && D != 6) ? Snap(Y - FY, S) : FDeltaY;
            if (DX != FDeltaX || DY != FDeltaY) {
                RedrawArea(darSizingAndLocatingComparingMarkers);
                ClearSizingLines();
                RedrawArea(darResizing);
                FPrevDeltaY = FDeltaY;
                FDeltaX = DX;
                FDeltaY = DY;
                RedrawArea(darResizing);
                if (TKMPrintable* Primary = SelectedObject()) {
                    const QRect O = GetSelectedObjectScreenRect(Primary);
                    int L = O.x(), T = O.y(), R = RightOf(O), B = BottomOf(O);
                    // Directions 2 and 6 also reach the else branch, but their DY is 0. The same
                    // holds for direction 4 in the test for the left edge below, where DX is 0.
                    if (D == 1 || D == 7 || D == 8)
                        T += DY;
                    else
                        B += DY;
                    if (D >= 4 && D <= 7)
                        L += DX;
                    else
                        R += DX;
                    // An edge dragged past the opposite one swaps left and right or top and
                    // bottom, so the edges are put in order before the rectangle is built.
                    if (UpdateSizingLines(Primary, LTRB(std::min(L, R), std::min(T, B), std::max(L, R), std::max(T, B))))
                        RedrawArea(darSizingAndLocatingComparingMarkers);
                }
            }
        }
    }
    // X and Y go in by reference and come back shifted if the view scrolled. The call also records
    // the position that the next event is compared with.
    ScrollWhileDragging(X, Y);
}

// Dragging one object past the edge of the view scrolls the view by the mouse's further travel;
// the press position, the confinement and the mouse move with the content.
void TkmReportDesignerBox::ScrollWhileDragging(qint32& X, qint32& Y)
{
    QScrollBar* H = horizontalScrollBar();
    QScrollBar* V = verticalScrollBar();
    const qint32 HStart = H->value(), VStart = V->value();
    const QList<TKMPrintable*> Sel = SelectedObjects();
    // Only a single object scrolls the view. MouseUp sets FPrevX to -1, which means there is no
    // earlier position to measure the travel from.
    if (Sel.size() == 1 && (FMoving || FResizing) && (X != FPrevX || Y != FPrevY) && FPrevX >= 0) {
        TKMPrintable* Obj = Sel.first();
        QRect R(Obj->LeftPix(), Obj->TopPix(), Obj->WidthPix(), Obj->HeightPix());
        // The rectangle is built in page coordinates: an object in a band is shifted by the left
        // margin and the band's top, and a band takes its own rectangle. The scroll offset taken
        // off afterwards brings it to the surface.
        if (auto* Band = qobject_cast<TKMBand*>(Obj->Owner()))
            R.translate(FReport->PageOptions()->LeftMarginPix(), FReport->BandRect(Band->BandIndex()).y());
        else if (auto* Self = qobject_cast<TKMBand*>(Obj))
            R = FReport->BandRect(Self->BandIndex());
        R.translate(-HStart, -VStart);
        const QSize Client = viewport()->size();
        // The bars change silently here, and UpdateAfterScroll below does the follow-up work once
        // for both axes, after the blockers have gone out of scope.
        const QSignalBlocker BlockH(H), BlockV(V);
        // In a move it is the object's edge that counts, not the mouse. FX - R.x() is how far from
        // the left edge the object was gripped: gripped 20 pixels in and with the mouse at 15, the
        // edge would be at -5. If the mouse was at 18 before, the bar goes back by 3.
        if (((FResizing && X < 0) || (FMoving && X - (FX - R.x()) < 0)) && HStart > 0 && X < FPrevX)
            H->setValue(std::max(HStart - (FPrevX - X), 0));
        else if (((FResizing && X > Client.width()) || (FMoving && X + (RightOf(R) - FX) > Client.width()))
                 && HStart < H->maximum() && FPrevX < X)
            H->setValue(std::min(HStart + (X - FPrevX), H->maximum()));
        if (((FResizing && Y < 0) || (FMoving && Y - (FY - R.y()) < 0)) && VStart > 0 && Y < FPrevY)
            V->setValue(std::max(VStart - (FPrevY - Y), 0));
        else if (((FResizing && Y > Client.height()) || (FMoving && Y + (BottomOf(R) - FY) > Client.height()))
                 && VStart < V->maximum() && FPrevY < Y)
            V->setValue(std::min(VStart + (Y - FPrevY), V->maximum()));
    }
    // The shift of the content on the surface, opposite in sign to that of the bar: a bar going
    // from 40 to 37 moves the content 3 pixels to the right.
    const qint32 SX = HStart - H->value(), SY = VStart - V->value();
    if (SX != 0 || SY != 0) {
        UpdateAfterScroll();
        // The page rectangle is worked out anew from the changed scroll offset, while other limits
        // are shifted by the same amount as the content.
        if (Sel.size() == 1 && Sel.first()->Owner() == FReport)
            Confine(PageOnSurface());
        else
            FConfineRect.translate(SX, SY);
        // Press position and mouse shift by the same amount, so X - FX, the travel, is not changed
        // by the scrolling. The screen cursor is set to match, or the next event would report a
        // jump.
        FX += SX;
        FY += SY;
        X += SX;
        Y += SY;
        QCursor::setPos(FPaintBox->mapToGlobal(QPoint(X, Y)));
    }
    FPrevX = X;
    FPrevY = Y;
}

// --- Release -----------------------------------------------------------------------------------

void TkmReportDesignerBox::MouseUp(Qt::MouseButton, Qt::KeyboardModifiers, qint32, qint32)
{
    // Cleared before the check for a report, so the next drag cannot measure scrolling from the
    // position of this one.
    FPrevX = FPrevY = -1;
    if (!FReport)
        return;
    if (FMouseSelecting) {
        FinishMouseSelection();
        return;
    }
    if (FMoving || FResizing || FColMoving || FColResizing) {
        const qint32 S = DragStep();
        // The confinement ends before the change is applied, but the deltas are needed until the
        // very end and are cleared in the last line.
        FConfined = false;
        if (FMoving || FResizing) {
            RedrawArea(darSizingAndLocatingComparingMarkers);
            ClearSizingLines();
        }
        unsetCursor();
        FPaintBox->unsetCursor();
        SetDragCursor(false);
        // The value goes to the OnMoveResizeActionEnd handler. A move starts from false and gets
        // true only from ApplyDeltaToSelection, so a click without travel reports that nothing
        // changed.
        bool NeedUpdateSelection = true;
        if (FMoving) {
            FMoving = false;
            NeedUpdateSelection = false;
            RedrawArea(darMoving);
            bool NeedReselect = false;
            // The deltas are whole multiples of the step, so this asks only whether there was any
            // snapped travel. A plain click changes no object and leaves no undo step.
            if (FDeltaX / S != 0 || FDeltaY / S != 0)
                ApplyDeltaToSelection(true, NeedReselect, NeedUpdateSelection);
            RedrawArea(darSelection);
            // A label aligned to its parent need not end up where the mouse left it, so the
            // selection rectangle is computed again from its real position.
            if (NeedReselect) {
                UpdateSelectRect();
                RedrawArea(darSelection);
            }
        } else if (FResizing) {
            // The outline goes wherever the object ends up.
            RedrawArea(darResizing);
            FResizing = false;
            if (FDeltaX / S == 0 && FDeltaY / S == 0)
                RedrawArea(darSelection);
            else if (FSelectType == 0) {
                RedrawArea(darMoving);
                if (TKMBand* Band = FReport->Bands(FBandIndex)) {
                    // The travel is turned into whole millimetres, with 96 pixels per inch as the
                    // fallback scale. At that scale 38 pixels are 10.05 mm and add 10, while 1
                    // pixel is 0.26 mm and leaves the height as it was.
                    float PerMM = FReport->PageOptions()->ScreenPixInMMy();
                    if (PerMM <= 0)
                        PerMM = 96.0f / 25.4f;
                    const double N = std::nearbyint(double(FDeltaY) / PerMM);  // halves to even
                    TDesignTransaction Transaction(FReport);
                    Band->SetHeightMM(float(Band->HeightMM() + N));
                    Transaction.Run();
                }
                RedrawArea(darAll);
            } else
                ResizeSelectedObject();
        } else if (FColResizing)
            FinishColResize();
        else
            FinishColMove();
        // The handler runs after the changes are in place and while FDeltaX and FDeltaY still hold
        // the travel.
        if (OnMoveResizeActionEnd)
            OnMoveResizeActionEnd(this, NeedUpdateSelection);
    }
    FDeltaX = FDeltaY = 0;
}

// Every moved object and the column mode switch are one undo step. Column mode goes off for
// the bands that take part in columns (as adding, the keyboard and the column code count them).
void TkmReportDesignerBox::ApplyDeltaToSelection(bool IsMove, bool& NeedReselect, bool& NeedUpdateSelection)
{
    // NeedReselect is reset here but NeedUpdateSelection is only ever raised, so the caller has to
    // give it a starting value.
    NeedReselect = false;
    TDesignTransaction Transaction(FReport);
    bool ColumnsOff = false;
    for (TKMPrintable* Obj : SelectedObjects()) {
        const bool IsBand = qobject_cast<TKMBand*>(Obj) != nullptr;
        // A resize calls this with IsMove false, only for the column mode switch; the new geometry
        // is then set by ResizeSelectedObject. Selected bands are never shifted, as their place
        // follows from the heights above them.
        if (IsMove) {
            if (!IsBand) {
                Obj->SetLeftPix(Obj->LeftPix() + FDeltaX);
                Obj->SetTopPix(Obj->TopPix() + FDeltaY);
                if (auto* Label = qobject_cast<TKMLabel*>(Obj); Label && Label->AlignToParent())
                    NeedReselect = true;
            }
            NeedUpdateSelection = true;
        }
        // One object in a column band is enough, and the flag keeps the option from being set
        // again for each further object.
        auto* Band = qobject_cast<TKMBand*>(Obj->Owner());
        if (!IsBand && Band && IsColumnBand(Band->BandIndex()) && !ColumnsOff) {
            FReport->ReportOptions()->SetEnableColumns(false);
            ColumnsOff = true;
        }
    }
    Transaction.Run();
}

// The new size and place of the one resized object. An edge dragged past the opposite edge
// flips the object; a size never drops below 1 pixel, or the object could no longer be drawn
// or clicked.
void TkmReportDesignerBox::ResizeSelectedObject()
{
    TKMPrintable* Obj = SelectedObject();
    if (!Obj)
        return;
    // Where the object was: it stayed drawn there all through the drag.
    const QRect Old = GetSelectedObjectScreenRect(Obj);
    TDesignTransaction Transaction(FReport);
    bool NeedReselect = false, NeedUpdateSelection = false;
    ApplyDeltaToSelection(false, NeedReselect, NeedUpdateSelection);
    // The old geometry is read once before anything is set, since every formula below needs the
    // values from before the drag.
    const qint32 W = Obj->WidthPix(), H = Obj->HeightPix(), L = Obj->LeftPix(), T = Obj->TopPix();
    const qint32 DX = FDeltaX, DY = FDeltaY, D = FResizeDirection;
    auto* Label = qobject_cast<TKMLabel*>(Obj);
    const bool AutoSize = Label && Label->AutoSize();
    // The alignment counts only for a label that sizes itself; other objects are treated as
    // alignment 0.
    const qint32 Align = AutoSize ? Label->Align() : 0;
    const bool WidthGrows = !(D >= 5 && D <= 8);   // the right edge moves
    const bool HeightGrows = D >= 2 && D <= 5;    // the bottom edge moves
    // A negative sum means the edge went past the opposite one, and its absolute value is the size
    // of the flipped object: a width of 50 with a travel of -70 gives 20, and with -50 it gives 1
    // instead of 0.
    const qint32 NW = std::max(1, std::abs(WidthGrows ? W + DX : W - DX));
    const qint32 NH = std::max(1, std::abs(HeightGrows ? H + DY : H - DY));
    qint32 NL = L, NT = T;
    // Flipped with alignment 0, the object ends where its left edge was. Under alignment 1 the
    // left edge takes the whole travel and under other values half of it, because a label that
    // sizes itself keeps its width and can only be shifted.
    if (WidthGrows) {
        if (Align == 0) {
            if (W + DX < 0)
                NL = L - NW;
        } else if (Align == 1)
            NL = W + DX > 0 ? L + DX : L - W;
        else
            NL = W + DX > 0 ? L + DX / 2 : L - W / 2 - NW / 2;
    } else {
        // With the left edge at 100, a width of 50 and a travel of 70, the edge passes the right
        // one at 150. The object then starts at 150 with a width of 20. Without a flip the left
        // edge simply follows the travel.
        if (Align == 0)
            NL = W - DX < 0 ? L + W : L + DX;
        else if (Align == 1) {
            if (W - DX < 0)
                NL = L + NW;
        } else
            NL = L + DX / 2;
    }
    // The vertical case has no alignment: when the bottom edge passes the top, the object ends at
    // its old top, and when the top edge passes the bottom, it starts at its old bottom.
    if (HeightGrows) {
        if (H + DY < 0)
            NT = T - NH;
    } else
        NT = H - DY < 0 ? T + H : T + DY;
    Obj->SetLeftPix(NL);
    Obj->SetTopPix(NT);
    // A label that sizes itself takes only the new position; its width and height are left to the
    // label.
    if (!AutoSize) {
        Obj->SetWidthPix(NW);
        Obj->SetHeightPix(NH);
    }
    Transaction.Run();
    UpdateSelectRect();
    // Both places need drawing: the old one to remove the object and the new one to show it.
    RedrawObjectChange(Old, GetSelectedObjectScreenRect(Obj));
    RedrawArea(darSelection);
}

// --- Columns -----------------------------------------------------------------------------------

bool TkmReportDesignerBox::ColumnResizeAllowed(Qt::KeyboardModifiers Shift) const
{
    // Only the left and right handles of an object in a column band qualify, with column mode on
    // and Alt as the only one of the three keys. Otherwise the press starts an ordinary resize.
    return FSelectType >= 1 && FSelectType <= 99 && IsColumnBandIndex(FBandIndex)
           && (FResizeDirection == 2 || FResizeDirection == 6) && FReport->ReportOptions()->EnableColumns()
           && Shift.testFlag(Qt::AltModifier) && !Shift.testFlag(Qt::ControlModifier)
           && !Shift.testFlag(Qt::ShiftModifier);
}

qint32 TkmReportDesignerBox::ColumnIndexIn(qint32 BandIndex, qint32 Left, qint32 Width) const
{
    // What makes objects of different bands one column is the same left edge and the same width,
    // exact to the pixel. The first match counts, and -1 means that the band has no part in this
    // column.
    TKMBand* Band = FReport->Bands(BandIndex);
    for (int i = 0; i < Band->ComponentCount(); ++i)
        if (TKMPrintable* P = Printable(Band, i); P && P->LeftPix() == Left && P->WidthPix() == Width)
            return i;
    return -1;
}

void TkmReportDesignerBox::StartColResize(qint32 X)
{
    FColResizing = true;
    FY = X;
    // Kept in page coordinates, so that scrolling between press and release does not falsify the
    // travel in FinishColResize.
    FColPressPageX = X + HOff();
    // The rectangle of the column bands.
    static constexpr TKMBandIndex Positions[] = {2, 3, 9, 10, 4, 12, 11, 5, 6, 7};
    QRect R;
    for (TKMBandIndex Index : Positions)
        if (FReport->Bands(Index)->Visible()) {
            const QRect B = FReport->BandRect(Index);
            // The first visible band gives the left, top and right edge; each further one only
            // moves the bottom down.
            R = R.isNull() ? B : LTRB(R.x(), R.y(), RightOf(R), BottomOf(B));
        }
    R.translate(-HOff(), -VOff());
    TKMBand* Band = FReport->Bands(FBandIndex);
    // FDeltaX is here the fixed distance from the mouse to the edge being dragged. The right edge
    // may go from the column's own left edge to the right end of the bands.
    if (FResizeDirection == 2) {
        FDeltaX = RightOf(FSelectRect) - X;
        R = LTRB(FSelectRect.x(), R.y(), RightOf(R), BottomOf(R));
    } else {
        FDeltaX = FSelectRect.x() - X;
        int Left = R.x();
        // The left edge may go back to the left edge of the component before this one and forward
        // to the column's own right edge. For the first component the limit is the left end of the
        // band.
        if (FCompIndex > 0)
            if (TKMPrintable* Prev = Printable(Band, FCompIndex - 1))
                Left += Prev->LeftPix();
        R = LTRB(Left, R.y(), RightOf(FSelectRect), BottomOf(R));
    }
    // The limits above are for the edge, but it is the mouse that is confined. With the edge at
    // 200 and the press at 197, FDeltaX is 3, and a limit of 150 for the edge means 147 for the
    // mouse.
    Confine(R.translated(-FDeltaX, 0));
    RedrawArea(darMoving);
}

// The edge moves by the mouse's travel since the press: a release where the press was changes
// nothing. Every column band's objects move or widen with it, as one undo step.
void TkmReportDesignerBox::FinishColResize()
{
    FColResizing = false;
    RedrawArea(darColResizing);
    TKMBand* OwnBand = FReport->Bands(FBandIndex);
    TKMPrintable* S = OwnBand ? Printable(OwnBand, FCompIndex) : nullptr;
    if (!S)
        return;
    // Place and width from before the change, as they also identify the column in the other bands.
    const qint32 L0 = S->LeftPix(), W0 = S->WidthPix();
    const qint32 Edge = FResizeDirection == 2 ? L0 + W0 : L0;
    // FX is the last position tracked by MouseMove, already confined. The grid step is not applied
    // to column edges.
    const qint32 D = FX + HOff() - FColPressPageX;
    if (D == 0)
        return;
    // The column has to be found in all bands before anything is changed, since the search
    // compares the old place and width.
    FResizeIndexes.fill(-1);
    for (qint32 b = 2; b <= 12; ++b)
        if (IsColumnBandIndex(b))
            FResizeIndexes[b - 2] = b == FBandIndex ? FCompIndex : ColumnIndexIn(b, L0, W0);
    {
        TDesignTransaction Transaction(FReport);
        for (qint32 b = 2; b <= 12; ++b) {
            if (!IsColumnBandIndex(b))
                continue;
            TKMBand* Band = FReport->Bands(b);
            const int N = Band->ComponentCount();
            // Right edge: the column widens and everything whose right edge lies at or beyond Edge
            // - 1 shifts along. With the column at 100, a width of 80 and D = 20, it becomes 100
            // wide and a neighbour at 179 moves to 199, keeping the one pixel that neighbours
            // share.
            if (FResizeDirection == 2) {
                for (int i = 0; i < N; ++i) {
                    TKMPrintable* P = Printable(Band, i);
                    if (!P || !IsColumnObject(P))
                        continue;
                    if (i == FResizeIndexes[b - 2])
                        P->SetWidthPix(P->WidthPix() + D);
                    else if (P->LeftPix() + P->WidthPix() >= Edge - 1)
                        P->SetLeftPix(P->LeftPix() + D + (W0 == 0 ? 1 : 0));
                }
            } else {
                // Left edge: the column's right edge stays, because its width drops by what its
                // left edge gains. The neighbour on the left, which overlaps by one pixel and so
                // ends at Edge + 1, takes up the difference; columns further away do not move.
                for (int i = N - 1; i >= 0; --i) {
                    TKMPrintable* P = Printable(Band, i);
                    if (!P || !IsColumnObject(P))
                        continue;
                    if (i == FResizeIndexes[b - 2]) {
                        P->SetWidthPix(P->WidthPix() - D);
                        P->SetLeftPix(Edge + D);
                    } else if (P->LeftPix() + P->WidthPix() == Edge + 1)
                        P->SetWidthPix(P->WidthPix() + D);
                }
            }
        }
        Transaction.Run();
    }
    RedrawArea(darAll);
}

void TkmReportDesignerBox::StartColMove()
{
    FColMoving = true;
    SetDragCursor(true);
    TKMPrintable* S = Printable(FReport->Bands(FBandIndex), FCompIndex);
    // Slot b - 2 holds the component of band b that belongs to the dragged column, or -1. The
    // whole column moves, not just the object under the mouse.
    FMoveIndexes.fill(-1);
    for (qint32 b = 2; b <= 12; ++b)
        if (IsColumnBandIndex(b) && S)
            FMoveIndexes[b - 2] = ColumnIndexIn(b, S->LeftPix(), S->WidthPix());
    // The band of the press always takes part, with the selected component itself if the search
    // gave nothing.
    if (IsColumnBandIndex(FBandIndex) && FMoveIndexes[FBandIndex - 2] < 0)
        FMoveIndexes[FBandIndex - 2] = FCompIndex;
    // During a column move FResizeIndexes holds the target column. Starting it equal to the source
    // means that a release without travel is seen as no change.
    FResizeIndexes = FMoveIndexes;
    UpdateMoveRect();
    RedrawArea(darColMoving);
}

void TkmReportDesignerBox::TrackColMove(qint32 X)
{
    const TkmReportPageOptions* Page = FReport->PageOptions();
    const qint32 BandLeft = Page->LeftMarginPix() - HOff();
    // Left of the bands the mouse counts as being on their left edge.
    X = std::max(X, BandLeft);
    static constexpr TKMBandIndex Positions[] = {2, 3, 9, 10, 4, 12, 11, 5, 6, 7};
    std::array<qint32, 11> Result{};
    qint32 MaxRight = 0;
    // Finds in each band the topmost target below AtX; the height of the mouse plays no part. It
    // also collects the rightmost edge, which is complete whenever nothing was hit, since the
    // inner loop then never breaks off early.
    const auto Scan = [&](qint32 AtX) {
        Result.fill(-1);
        bool Any = false;
        qint32 Top = Page->TopMarginPix() - VOff();
        for (TKMBandIndex Index : Positions) {
            TKMBand* Band = FReport->Bands(Index);
            const QRect Area = BandAreaOnSurface(Band, Top);
            for (int i = Band->ComponentCount() - 1; i >= 0; --i) {
                TKMPrintable* P = Printable(Band, i);
                if (!P || !IsColumnTarget(P))
                    continue;
                const QRect R = HitRect(P, Area);
                MaxRight = std::max(MaxRight, RightOf(R));
                if (R.height() > 0 && AtX >= R.x() && AtX < RightOf(R)) {
                    Result[Index - 2] = i;
                    Any = true;
                    break;
                }
            }
            // Hidden bands are searched too but take up no height on the surface.
            if (Band->Visible())
                Top += Band->HeightPix();
        }
        return Any;
    };
    // Right of all columns, or in a gap, the last column becomes the target. The edge is
    // exclusive, hence the - 1.
    if (!Scan(X))
        Scan(MaxRight - 1);
    // While the mouse stays over the same column there is nothing to draw or scroll.
    if (Result == FResizeIndexes)
        return;
    RedrawArea(darColMoving);
    FResizeIndexes = Result;
    const qint32 OldLeft = FMoveRect.x();
    UpdateMoveRect();
    // A marker outside the surface scrolls the view by one unit for each change of target.
    QScrollBar* H = horizontalScrollBar();
    if (FMoveRect.x() > FPaintBox->width())
        H->setValue(std::min(H->value() + 1, H->maximum()));
    else if (FMoveRect.x() < 0)
        H->setValue(std::max(H->value() - 1, 0));
    else if (FMoveRect.x() != OldLeft)
        RedrawArea(darColMoving);
}

void TkmReportDesignerBox::UpdateMoveRect()
{
    // FColMoving must be set before this is called, or the marker is emptied instead of placed.
    if (!FColMoving || !FReport) {
        FMoveRect = QRect();
        return;
    }
    const TkmReportPageOptions* Page = FReport->PageOptions();
    // The marker starts below the page header and report title, if visible, and is as long as the
    // visible column bands together are high.
    qint32 Top = Page->TopMarginPix();
    for (TKMBandIndex Index : {biPageHeader, biReportTitle})
        if (FReport->Bands(Index)->Visible())
            Top += FReport->Bands(Index)->HeightPix();
    qint32 Bottom = Top;
    for (qint32 b = 2; b <= 12; ++b)
        if (IsColumnBandIndex(b) && FReport->Bands(b)->Visible())
            Bottom += FReport->Bands(b)->HeightPix();
    // The marker keeps its horizontal place in page coordinates when no band has a target.
    qint32 Left = FMoveRect.isNull() ? Page->LeftMarginPix() : FMoveRect.x() + HOff();
    TKMPrintable* Dragged = Printable(FReport->Bands(FBandIndex), FCompIndex);
    for (qint32 b = 2; b <= 12; ++b) {
        if (!IsColumnBandIndex(b) || FResizeIndexes[b - 2] < 0)
            continue;
        TKMPrintable* Target = Printable(FReport->Bands(b), FResizeIndexes[b - 2]);
        if (!Target)
            continue;
        const qint32 T = Target->LeftPix();
        // The marker shows where the column will go: behind the target when dragging to the right,
        // before it when dragging to the left. With a margin of 40 and a target at 200 with a
        // width of 80 that is 320 or 240. The first band that has a target decides.
        Left = Page->LeftMarginPix() + T + (Dragged && Dragged->LeftPix() < T ? Target->WidthPix() : 0);
        break;
    }
    FMoveRect = LTRB(Left, Top, Left + 4, Bottom).translated(-HOff(), -VOff());
}

// The dragged column takes the target's place and the columns between make room. The new
// positions and the new drawing order are one undo step.
void TkmReportDesignerBox::FinishColMove()
{
    FColMoving = false;
    // Dropped on itself: only the marker has to go, and no undo step is made.
    if (FResizeIndexes == FMoveIndexes) {
        RedrawArea(darAll);
        return;
    }
    // Takes the object from the first band that has one, so target and source may come from
    // different bands. Their places and widths then stand for the column in every band.
    const auto First = [this](const std::array<qint32, 11>& Indexes) -> TKMPrintable* {
        for (qint32 b = 2; b <= 12; ++b)
            if (IsColumnBandIndex(b) && Indexes[b - 2] >= 0)
                return Printable(FReport->Bands(b), Indexes[b - 2]);
        return nullptr;
    };
    TKMPrintable* Target = First(FResizeIndexes);
    TKMPrintable* Source = First(FMoveIndexes);
    if (!Target || !Source) {
        RedrawArea(darAll);
        return;
    }
    // Read before the loop, which changes the positions of these very objects.
    const qint32 TL = Target->LeftPix(), TW = Target->WidthPix(), SL = Source->LeftPix(), SW = Source->WidthPix();
    const bool Right = SL < TL;
    struct Reorder {
        TKMPrintable* Obj;
        qint32 NewIndex;
    };
    QList<Reorder> Orders;
    {
        TDesignTransaction Transaction(FReport);
        for (qint32 b = 2; b <= 12; ++b) {
            if (!IsColumnBandIndex(b))
                continue;
            TKMBand* Band = FReport->Bands(b);
            const qint32 SourceIndex = FMoveIndexes[b - 2];
            qint32 Count = 0;
            for (int i = 0; i < Band->ComponentCount(); ++i) {
                TKMPrintable* P = Printable(Band, i);
                if (!P || i == SourceIndex || !IsColumnObject(P))
                    continue;
                const qint32 L = P->LeftPix();
                // Neighbours share one pixel, hence the + 1. Columns at 0, 100 and 180 with widths
                // 101, 81 and 61: moving the first onto the third puts the second at 0, the third
                // at 80 and the first at 180 + 61 - 101 = 140.
                if (Right && SL < L && L <= TL) {
                    P->SetLeftPix(L - SW + 1);
                    ++Count;
                } else if (!Right && TL <= L && L <= SL) {
                    P->SetLeftPix(L + SW - 1);
                    ++Count;
                }
            }
            if (SourceIndex >= 0) {
                TKMPrintable* P = Printable(Band, SourceIndex);
                P->SetLeftPix(Right ? TL + TW - SW : TL);
                // The drawing order follows the positions: the index moves by as many places as
                // there were objects passed. FCompIndex follows along in the band of the press, so
                // that the object can be found again below.
                const qint32 NewIndex = Right ? SourceIndex + Count : SourceIndex - Count;
                if (Count > 0)
                    Orders.append({P, NewIndex});
                if (b == FBandIndex)
                    FCompIndex = NewIndex;
            }
        }
        // The positions first: reordering rebuilds the band's objects from their texts.
        const qint32 Moved = FReport->UndoRedoManager()->ExecCommandGroup();
        // There is at most one entry for each band, so reordering one band does not touch the
        // objects of the entries still to come.
        for (const Reorder& O : Orders)
            FReport->SetObjectZOrder(O.Obj, O.NewIndex);
        // If Run returns 0 although the group above reported changes, the change notification is
        // raised here.
        if (Transaction.Run() == 0 && Moved > 0 && FReport->OnChange)
            FReport->OnChange(nullptr);
    }
    // The selection is emptied and then looked up again by band and index, because the pointers
    // held from before the reordering may no longer be the band's objects.
    DeSelectAll();
    if (OnNeedUpdateTree)
        OnNeedUpdateTree(this);
    TKMBand* Band = FReport->Bands(FBandIndex);
    if (TKMPrintable* P = Band ? Printable(Band, FCompIndex) : nullptr)
        SelectReportObject(P, false);
    RedrawArea(darAll);
}
