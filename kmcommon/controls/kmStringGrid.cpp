// TkmStringGrid: construction, properties, cell parameters and drawing, hints, the grid side
// of editing, dropped files.
#include "kmStringGrid.h"

#include "kmGdiColor.h"
#include "kmGdiLines.h"
#include "kmGdiText.h"
#include "kmHint.h"

#include <QApplication>
#include <QColor>
#include <QDropEvent>
#include <QHelpEvent>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

#include <cmath>

using namespace kmGdi;

namespace {

// A TColor holds blue in the high byte and red in the low one: 0x0066C0FF is red 255, green 192,
// blue 102.
constexpr TColor PasteBackColor = 0xFFDDFF;
constexpr TColor CurrentMarkColor = 0x0066C0FF;
constexpr TColor DataHeaderLineColor = 0xC0C0C0;
constexpr TColor NoteWarningColor = 0x0078A0FF;

QColor Q(TColor C)
{
    return ToQColor(C);
}

// Halves round to even, as the platform's Round does.
int RoundEven(double V)
{
    // In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    return int(std::nearbyint(V));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and properties

TkmStringGrid::TkmStringGrid(QWidget* Parent)
    : TStringGrid(Parent)
{
    SetDrawingStyle(gdsGradient);
    SetDefaultRowHeight(18);
    // DrawCell shows a pressed header only where goFixedColClick or goFixedRowClick is set, so a
    // grid that wants that look has to switch them on again.
    SetOptions(Options() & ~(goFixedColClick | goFixedRowClick | goFixedHotTrack));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setLineWidth(1);
    FCellParams.Font = TCellFont(font(), clWindowText);
    // Just records the one-line height for later use; the default row height stays 18 until
    // SetRowHeightsMultiplier changes it.
    UpdateInitRowHeight();
}

TkmStringGrid::~TkmStringGrid()
{
    FDestroying = true;
}

// The switch acts in two places: the shadow of the outer frame, and DrawCell, which draws the
// edges of fixed cells while FFlat is false.
void TkmStringGrid::SetFlat(bool Value)
{
    if (Value == FFlat)
        return;
    FFlat = Value;
    setFrameShadow(FFlat ? QFrame::Sunken : QFrame::Raised);
    viewport()->update();
}

void TkmStringGrid::SetAcceptFiles(bool Value)
{
    if (Value == FAcceptFiles)
        return;
    FAcceptFiles = Value;
    setAcceptDrops(Value);
    // The cells lie in the viewport, a widget of its own, so it needs the switch as well as the
    // frame around it.
    viewport()->setAcceptDrops(Value);
}

void TkmStringGrid::SetReadOnly(bool Value)
{
    if (Value == FReadOnly)
        return;
    FReadOnly = Value;
    // Switching on locks an open editor at once. Switching off leaves its state alone here;
    // GetEditLimit then asks IsCellReadOnly about the current cell, so a cell that its handler
    // calls read-only stays locked.
    if (EditorOpen())
        GridEdit()->setReadOnly(Value || GridEdit()->isReadOnly());
    if (EditorOpen() && !Value)
        GetEditLimit();
}

void TkmStringGrid::SetAutoFit(bool Value)
{
    if (Value == FAutoFit)
        return;
    FAutoFit = Value;
    if (Value) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Fits the columns now; while FAutoFit is set, resizeEvent and ColWidthsChanged repeat
        // this.
        AdjustColumnWidths(-1);
    }
}

void TkmStringGrid::SetSortMarkerColor(TColor Value)
{
    if (Value == FSortMarkerColor)
        return;
    FSortMarkerColor = Value;
    for (qint32 R = 0; R < FixedRows(); ++R)
        InvalidateRow(R);
}

void TkmStringGrid::SetExtraOptions(TExtraGridOptions Value)
{
    if (Value == FExtraOptions)
        return;
    FExtraOptions = Value;
    viewport()->update();
}

void TkmStringGrid::UpdateInitRowHeight()
{
    const QFontMetrics FM(font());
    // Font height plus 3 pixels, plus the grid line if horizontal lines are on: a 15-pixel font
    // with a 1-pixel line gives 19.
    FInitRowHeight = FM.height() + 3;
    if (Options() & goHorzLine)
        FInitRowHeight += GridLineWidth();
}

void TkmStringGrid::SetRowHeightsMultiplier(qint32 Value)
{
    // The clamp lets ChangeRowHeightsMultiplier step past either end without harm: 8 + 1 becomes 8
    // again and the method returns early.
    Value = std::clamp(Value, 0, 8);
    if (Value == FRowHeightsMultiplier)
        return;
    if (FInitRowHeight == 0)
        UpdateInitRowHeight();
    setUpdatesEnabled(false);
    // The destructor of this local object turns updates on again on leaving the method, so the new
    // heights and the scrolling appear in one repaint.
    struct TResume {
        QWidget* W;
        ~TResume() { W->setUpdatesEnabled(true); W->update(); }
    } Resume{this};
    FRowHeightsMultiplier = Value;
    // With a base of 19 and a multiplier of 2, data rows become 57 pixels high. The header rows
    // are set afterwards and get a single 19.
    SetDefaultRowHeight((FRowHeightsMultiplier + 1) * FInitRowHeight);
    for (qint32 R = 0; R < FixedRows(); ++R)
        SetRowHeights(R, FInitRowHeight);
    const int ClientH = viewport()->height();
    // Scrolls when the rows down to the current one no longer fit below the header. With 400
    // pixels, one header row of 19 and rows of 57, row 10 would need 19 + 570. The remaining 381
    // pixels hold 6 rows, so the top row becomes 10 - 6 + 1 = 5 and row 10 is the last full one.
    if (ClientH < FixedRows() * FInitRowHeight + (Row() - FixedRows() + 1) * DefaultRowHeight() &&
        TopRow() != Row())
        SetTopRow(Row() - (ClientH - FixedRows() * FInitRowHeight) / DefaultRowHeight() + 1);
    ScrollIntoView(Col(), Row());
}

void TkmStringGrid::ChangeRowHeightsMultiplier(bool Increase)
{
    SetRowHeightsMultiplier(FRowHeightsMultiplier + (Increase ? 1 : -1));
}

qint32 TkmStringGrid::SelCount() const
{
    // Counts rows just when both range and whole-row selection are on: rows 3 to 5 give 5 - 3 + 1
    // = 3. In other modes the answer is 1.
    if ((Options() & goRangeSelect) && (Options() & goRowSelect))
        return Selection().Bottom - Selection().Top + 1;
    return 1;
}

void TkmStringGrid::resizeEvent(QResizeEvent* Event)
{
    TStringGrid::resizeEvent(Event);
    if (FAutoFit)
        AdjustColumnWidths(-1);
}

void TkmStringGrid::ColWidthsChanged()
{
    TStringGrid::ColWidthsChanged();
    // No fit starts while FAdjustDepth is above zero, so width changes made during that time do
    // not set off another one. OnColumnSizeChanged is called either way.
    if (FAutoFit && FAdjustDepth == 0)
        AdjustColumnWidths(-1);
    if (OnColumnSizeChanged)
        OnColumnSizeChanged(this);
}

void TkmStringGrid::changeEvent(QEvent* Event)
{
    TStringGrid::changeEvent(Event);
    if (Event->type() == QEvent::EnabledChange) {
        if (GridEdit()) {
            QPalette Pal = GridEdit()->palette();
            // The editor gets its own text colour here to match the cells, which GetCellParams
            // turns grey in a disabled grid.
            Pal.setColor(QPalette::Text, isEnabled() ? palette().color(QPalette::Text) : Q(clGrayText));
            GridEdit()->setPalette(Pal);
            GridEdit()->update();
        }
        viewport()->update();
    }
}

// ---------------------------------------------------------------------------------------------
// Cell parameters and drawing

void TkmStringGrid::GetColFormat(qint32 ACol, TSortStyle& AStyle, QString& aPrefix, QString& aSuffix)
{
    // Without a handler the caller's values stay as they are, so callers must initialise them.
    if (OnGetColFormat)
        OnGetColFormat(this, ACol, AStyle, aPrefix, aSuffix);
}

bool TkmStringGrid::IsCellProtected(qint32 ACol, qint32 ARow)
{
    bool Protected = false;
    if (OnGetEditProtected)
        OnGetEditProtected(this, ACol, ARow, Protected);
    return Protected;
}

bool TkmStringGrid::IsCellReadOnly(qint32 ACol, qint32 ARow)
{
    // The switch for the whole grid comes first; the handler is not asked and cannot override it.
    if (FReadOnly)
        return true;
    bool RO = false;
    if (OnGetEditReadOnly)
        OnGetEditReadOnly(this, ACol, ARow, RO);
    return RO;
}

// Fills the shared FCellParams in layers: values from the cell state, then the paste mark, then
// OnGetCellParams, which has the last word. State and rectangle go back to the caller because the
// handler can change them. CellHintAt and GetEditLimit write to the same record, so its contents
// hold for the current cell only until the next use.
void TkmStringGrid::GetCellParams(qint32 ACol, qint32 ARow, TGridDrawState& AState, QRect& ARect)
{
    TCellParams& P = FCellParams;
    P.NoteStyle = cnsNone;
    P.Rect = ARect;
    P.State = AState;
    P.Font = TCellFont(font(), isEnabled() ? clWindowText : clGrayText);
    if (AState & gdFixed) {
        P.BackColor = QColorToColor(FixedColor());
        // In the top row the pressed flag is decided here, whatever the caller passed: set for
        // FPressedCell while FCellPressed is on, cleared for the others.
        if (FixedRows() > 0 && ARow == 0) {
            if (FCellPressed && FPressedCell == TGridCoord{ACol, ARow})
                P.State |= gdPressed;
            else
                P.State &= ~gdPressed;
        }
    } else if (!isEnabled() || !(AState & gdSelected)) {
        P.BackColor = QColorToColor(Color());
    } else if ((AState & gdFocused) && !(Options() & (goDrawFocusSelected | goRowSelect))) {
        // The focused cell keeps the plain background unless goDrawFocusSelected or goRowSelect is
        // set. DrawCell makes the same test before painting a highlight, so the two conditions
        // must change together.
        P.BackColor = QColorToColor(Color());
    } else {
        P.BackColor = clHighlight;
        P.Font.Color = clHighlightText;
    }
    P.Text = Cells(ACol, ARow);
    // The mask has eight stars whatever the length of the text, so the length stays hidden too. It
    // is set before the handler runs, which therefore finds the mask in P.Text. An empty cell
    // stays empty.
    if (!P.Text.isEmpty() && IsCellProtected(ACol, ARow))
        P.Text = QStringLiteral("********");
    P.TextOffset = 2;
    P.Layout = tlTop;
    P.FCellStyle = cstRegular;
    // A negative FFirstPastedRow means there is no mark. Columns are counted from the current one:
    // with Col() 2 and three pasted columns, 2 to 4 are marked.
    if (FFirstPastedRow >= 0 && ACol >= Col() && ACol < Col() + FPastedColCount &&
        ARow >= FFirstPastedRow && ARow < FFirstPastedRow + FPastedRowCount) {
        P.BackColor = PasteBackColor;
        P.Font.Color = clBlue;
        P.FCellStyle = cstPastedFromClipboard;
    }
    if (OnGetCellParams)
        OnGetCellParams(this, ACol, ARow, P);
    // Without a canvas just the record is filled. While painting, DrawCell relies on the font set
    // here when it measures the text.
    if (FCanvas) {
        FCanvas->setBrush(Q(P.BackColor));
        FCanvas->setFont(P.Font);
        FCanvas->setPen(Q(P.Font.Color));
    }
    AState = P.State;
    ARect = P.Rect;
}

TSortDirection TkmStringGrid::GetSortDirection(qint32 ACol) const
{
    for (const TkmGridSortItem& I : FSortItems)
        if (I.Col == ACol)
            return I.SortDirection;
    return sdNone;
}

void TkmStringGrid::DrawSortMarker(QPainter& P, int X, int Y, TSortDirection Direction, bool Pressed)
{
    if (Pressed) {
        ++X;
        ++Y;
    }
    P.save();
    P.setPen(Q(FSortMarkerColor));
    P.setBrush(Q(FSortMarkerColor));
    QPolygon T;
    // The triangle spans X - 1 to X + 7 and Y + 2 to Y + 6, with its tip up for ascending and down
    // for any other direction.
    if (Direction == sdAscending)
        T << QPoint(X + 3, Y + 2) << QPoint(X - 1, Y + 6) << QPoint(X + 7, Y + 6);
    else
        T << QPoint(X + 3, Y + 6) << QPoint(X - 1, Y + 2) << QPoint(X + 7, Y + 2);
    P.drawPolygon(T);
    P.restore();
}

// The text colour of a cell on its background. Colours chosen for light faces (blue titles,
// maroon names, a light row stripe) can meet a dark palette's text or background, and a
// palette's own selection colours can be too close to each other: a text that does not stand
// out from its background by a contrast of 4.5 keeps its hue and is made just dark or light
// enough. The faint grey of a disabled grid is changed only where it would vanish.
namespace {
QColor CellTextColor(const QColor& Text, const QColor& Background, bool Enabled)
{
    // Without a valid background there is nothing to compare with. A contrast of 3.2 is left alone
    // in a disabled grid, while in an enabled one the text goes on to ReadableTextColor.
    if (!Background.isValid() || (!Enabled && kmGdiColor::ContrastRatio(Text, Background) >= 3.0))
        return Text;
    return kmGdiColor::ReadableTextColor(Text, Background);
}
} // namespace

void TkmStringGrid::DrawCellBitmap(QPainter& P, const QImage& Bitmap, const QRect& Target, bool Pressed)
{
    const int w = Bitmap.width(), h = Bitmap.height();
    if (w <= 0 || h <= 0)
        return;
    const int W = Target.width(), H = Target.height();
    int w2 = w, h2 = h;
    // Pictures are shrunk but not enlarged, keeping their proportions and a margin of 2 pixels in
    // all. The height is fitted first: 32 x 32 in a 20 x 18 target becomes 16 x 16. If that is too
    // wide, the width decides: 64 x 16 would stay 64 wide, so it becomes 18 wide and 16 * 18 / 64
    // = 4.5, rounded to 4, high.
    if (W < w || H < h) {
        w2 = RoundEven(double(w) * (H - 2) / h);
        if (w2 < W - 2) {
            h2 = H - 2;
        } else {
            h2 = RoundEven(double(h) * (W - 2) / w);
            w2 = W - 2;
        }
    }
    // Centres the picture: a target at 10 with width 20 and a picture 16 wide give 20 - 8 = 12.
    int L = RoundEven((Target.left() + Target.left() + W) / 2.0 - w2 / 2.0);
    int T = RoundEven((Target.top() + Target.top() + H) / 2.0 - h2 / 2.0);
    if (Pressed) {
        ++L;
        ++T;
    }
    P.drawImage(QRect(L, T, w2, h2), Bitmap);
}

// Paints one cell in layers, each over the one before: background, edges, current marks, sort
// marker, picture, text, note marker. GetCellParams has to run before them, since it supplies
// colours, font and text and may change the state and the rectangle.
void TkmStringGrid::DrawCell(qint32 ACol, qint32 ARow, QRect ARect, TGridDrawState AState)
{
    if (!FCanvas)
        return;
    QPainter& P = *FCanvas;
    const bool IsData = ARow >= FixedRows() && ACol >= FixedCols();
    // Text wraps just in data cells with room for it: a row taller than the default, or a
    // multiplier of at least 1.
    const bool MultiLine = IsData && (ARect.height() > DefaultRowHeight() || FRowHeightsMultiplier >= 1);
    // Saved now because GetCellParams can clear the flag, and the test below needs to know how the
    // cell came in.
    const bool WasPressed = AState & gdPressed;
    GetCellParams(ACol, ARow, AState, ARect);
    const bool InFixedCol = ACol >= 0 && ACol < FixedCols();
    const bool InFixedRow = ARow >= 0 && ARow < FixedRows();
    const bool DrawPressed = (AState & gdPressed) &&
                             (((Options() & goFixedColClick) && InFixedCol) ||
                              ((Options() & goFixedRowClick) && InFixedRow));
    // A press that is not to be shown loses its flag, and the rectangle gains one pixel at the
    // left and top: a cell starting at 50 then starts at 49.
    if (!DrawPressed && (WasPressed || (AState & gdPressed))) {
        AState &= ~gdPressed;
        ARect.adjust(-1, -1, 0, 0);
    }
    // A cell outside the fixed area can still carry gdFixed, for example when OnGetCellParams sets
    // it; it is then painted with the header colour.
    const bool DataAsHeader = (AState & gdFixed) && IsData;
    // Background.
    QColor Back;
    if (isEnabled() && (AState & gdSelected) &&
        (!(AState & gdFocused) || (Options() & (goDrawFocusSelected | goRowSelect)))) {
        DrawCellHighlight(P, ARect, AState);
        Back = palette().color(QPalette::Active, QPalette::Highlight);
    } else {
        // Fixed cells use FixedColor() here, whatever BackColor a handler has set. Back is kept
        // because CellTextColor later measures the text against it.
        Back = (AState & gdFixed) ? FixedColor() : Q(FCellParams.BackColor);
        DrawCellBackground(P, ARect, Back, AState);
    }
    // Edges.
    const QPen OldPen = P.pen();
    if ((AState & gdFixed) && !FFlat) {
        QRect E = ARect;
        if (DrawPressed)
            E.adjust(0, -1, 0, 0);
        P.setPen(palette().color(QPalette::Light));
        if (DrawPressed) {
            P.drawLine(E.left(), E.top(), E.right(), E.top());
            P.drawLine(E.left(), E.top(), E.left(), E.bottom());
        }
        P.setPen(palette().color(QPalette::Mid));
        P.drawLine(E.left(), E.bottom(), E.right(), E.bottom());
        P.drawLine(E.right(), E.top(), E.right(), E.bottom());
        P.setPen(Q(clBlack));
        // These two lines run one pixel outside ARect, below it and to its right.
        P.drawLine(ARect.left() - 1, ARect.bottom() + 1, ARect.right() + 1, ARect.bottom() + 1);
        P.drawLine(ARect.right() + 1, ARect.bottom() + 1, ARect.right() + 1, ARect.top() - 1);
    } else if (DataAsHeader) {
        P.setPen(Q(DrawingStyle() == gdsClassic ? clBlack : DataHeaderLineColor));
        // The end point is left out: the first line stops short of the corner, and the second
        // draws the corner and ends at ARect.top().
        LineExcludingEnd(P, {ARect.left(), ARect.bottom()}, {ARect.right(), ARect.bottom()});
        LineExcludingEnd(P, {ARect.right(), ARect.bottom()}, {ARect.right(), ARect.top() - 1});
    }
    P.setPen(OldPen);
    // Marks of the current column and row in the header cells.
    if ((AState & gdFixed) && isEnabled()) {
        P.setPen(Q(CurrentMarkColor));
        // A bar two pixels thick along the top of the current column's header. Without the flat
        // look it stops one pixel earlier and spares the edge line at the right: from 10 to 59 it
        // covers 10 to 58.
        if (ACol == Col() && (FExtraOptions & egoFixedColShowSelected)) {
            const int Pd = DrawPressed ? 1 : 0;
            const int R = FFlat ? 0 : 1;
            for (int Y : {ARect.top() - Pd + 1, ARect.top() - Pd})
                LineExcludingEnd(P, {ARect.left(), Y}, {ARect.right() + 1 - R, Y});
        } else if (ARow == Row() && (FExtraOptions & egoFixedRowShowSelected)) {
            // Reached when the column test failed, so a cell that meets both conditions gets just
            // the bar along its top.
            for (int X : {ARect.left(), ARect.left() + 1})
                LineExcludingEnd(P, {X, ARect.top()}, {X, ARect.bottom() + 1});
        }
        P.setPen(OldPen);
    }
    // Sort marker.
    bool MarkerDrawn = false;
    // DrawCell sets aside 14 pixels for the marker, so a header no wider than that shows none.
    if (isEnabled() && DefaultDrawing() && ARect.width() > 14 && ARow < FixedRows()) {
        const TSortDirection D = GetSortDirection(ACol);
        if (D != sdNone) {
            // With a right edge at 99, X is 88 and the triangle covers 87 to 95.
            const int X = UseRightToLeftAlignment() ? ARect.left() + 4 : ARect.right() + 1 - 12;
            DrawSortMarker(P, X, ARect.top() + 2, D, DrawPressed);
            MarkerDrawn = true;
        }
    }
    // Picture: drawn while enabled, freed in every case.
    if (FCellParams.Bitmap) {
        if (isEnabled()) {
            // A negative TextOffset gives the picture the whole cell. Otherwise it gets the strip
            // before the text: offset 18 in a cell starting at 0 means pixels 0 to 17.
            const QRect Target = FCellParams.TextOffset < 0
                                     ? ARect
                                     : QRect(QPoint(ARect.left(), ARect.top()),
                                             QPoint(ARect.left() + FCellParams.TextOffset - 1, ARect.bottom()));
            DrawCellBitmap(P, *FCellParams.Bitmap, Target, DrawPressed);
        }
        // GetCellParams does not clear the picture, so one left here would turn up in the next
        // cell whose handler sets none.
        FCellParams.Bitmap.reset();
    }
    // Text.
    if (!FCellParams.Text.isEmpty() || OnDrawCell) {
        // In rows below the header a handler replaces the text drawing and is called for empty
        // cells too; header rows are still drawn here.
        if (OnDrawCell && ARow >= FixedRows()) {
            OnDrawCell(this, ACol, ARow, ARect, AState);
        } else {
            TSortStyle Style = ssAlphabetic;
            QString Prefix, Suffix;
            // Of the three results Style alone is used here: it moves numbers in data cells to the
            // right. With a right edge at 99 and a text 40 wide, X is 100 - 40 - 3 = 57. A text
            // too long for the cell starts at the left offset instead.
            GetColFormat(ACol, Style, Prefix, Suffix);
            QString Text = FCellParams.Text;
            const QFontMetrics FM(P.font());
            const int Offset = std::max(FCellParams.TextOffset, 0);
            int X = ARect.left() + Offset;
            if (IsData && (Style == ssNumeric || Style == ssFinancial))
                X = std::max(ARect.left() + Offset, ARect.right() + 1 - FM.horizontalAdvance(Text) - 3);
            int Y = ARect.top() + 1;
            if (DrawPressed) {
                ++X;
                Y = ARect.top() + 2;
            }
            int Right = ARect.right() + 1;
            // Keeps the text clear of the sort marker, on the side where the marker was drawn.
            if (MarkerDrawn) {
                if (UseRightToLeftAlignment())
                    X += 14;
                else
                    Right -= 14;
            }
            QRect TR(QPoint(X + 1, Y), QPoint(Right - 1, ARect.bottom()));
            quint32 Format = dtLeft | dtNoPrefix;
            // Centred layout forces a single line even in a tall row. Line breaks then become
            // spaces, but only in texts shorter than 1024 characters.
            if (!MultiLine || FCellParams.Layout == tlCenter) {
                Format |= dtSingleLine | dtVCenter;
                if (Text.size() < 1024) {
                    Text.replace(u'\r', u' ');
                    Text.replace(u'\n', u' ');
                }
            } else {
                Format |= dtWordBreak;
            }
            P.save();
            P.setBrush(Qt::NoBrush);
            P.setPen(CellTextColor(Q(FCellParams.Font.Color), Back, isEnabled()));
            DrawText(P, Text, TR, Format);
            P.restore();
        }
    }
    // Note marker.
    if (FCellParams.NoteStyle != cnsNone) {
        // A default row height of 18 gives 18 / 3 + 1 = 7, a triangle with sides of 7 pixels in
        // the top right corner. CellHintAt computes the same size to find the marker under the
        // pointer, so both must change together.
        const int S = DefaultRowHeight() / 3 + 1;
        const TColor NC = FCellParams.NoteStyle == cnsNeutral ? clGreen
                          : FCellParams.NoteStyle == cnsWarning ? NoteWarningColor : clRed;
        P.save();
        P.setPen(Q(NC));
        P.setBrush(Q(NC));
        const int R = ARect.right() + 1;
        P.drawPolygon(QPolygon() << QPoint(R - S - 1, ARect.top()) << QPoint(R - 1, ARect.top())
                                 << QPoint(R - 1, ARect.top() + S));
        P.restore();
    }
}

void TkmStringGrid::Paint()
{
    // The cells are painted first so that the sizing or moving line lies on top of them.
    TStringGrid::Paint();
    if (FSelfSizingAndMoving && FCanvas) {
        if (FGridState == gsColSizing || FGridState == gsRowSizing)
            DrawSizingLine(*FCanvas);
        else if (FGridState == gsColMoving && FMoveIndex >= 0)
            DrawMoveLine(*FCanvas);
    }
}

void TkmStringGrid::DrawSizingLine(QPainter& P)
{
    P.save();
    QPen Pen(Qt::black, 1, Qt::DotLine);
    P.setPen(Pen);
    if (FGridState == gsRowSizing)
        P.drawLine(0, FSizingPos, viewport()->width(), FSizingPos);
    else
        P.drawLine(FSizingPos, 0, FSizingPos, viewport()->height());
    P.restore();
}

void TkmStringGrid::DrawMoveLine(QPainter& P)
{
    P.save();
    QPen Pen(Qt::black, 5, Qt::DotLine);
    P.setPen(Pen);
    // An empty rectangle, as for a target column out of view, draws no line.
    const QRect R = CellRect(FMovePos, TopRow());
    if (!R.isEmpty()) {
        // The line shows where the column will land: moving column 2 to 5 marks the far edge of 5,
        // moving 5 to 2 the near edge of 2. Right-to-left layout swaps the edges.
        const bool Right = FMoveIndex < FMovePos;
        int X = Right != UseRightToLeftAlignment() ? R.right() + 1 : R.left();
        P.drawLine(X, 0, X, viewport()->height());
    }
    P.restore();
}

// ---------------------------------------------------------------------------------------------
// Hints

bool TkmStringGrid::CellHintAt(const QPoint& Pos, QString& HintText, QString& HintData, QRect& HintRect)
{
    // Works out the hint for a point in the viewport. A cell with a note has a hint at its marker
    // alone; other cells ask OnGetCellHint and fall back to their own text when it is cut off.
    // False means there is nothing to show.
    HintText.clear();
    HintData.clear();
    const TGridCoord C = MouseCoord(Pos.x(), Pos.y());
    // Header rows give no hint, but fixed columns beside data rows do.
    if (C.X < 0 || C.Y < FixedRows())
        return false;
    // Leaving here keeps the real text, read just below, out of the hint of a masked cell.
    if (IsCellProtected(C.X, C.Y))
        return false;
    const QString Text = Cells(C.X, C.Y);
    const QRect R = CellRect(C.X, C.Y);
    QFont HintFont = font();
    bool HasNote = false;
    TCellNoteStyle Note = cnsNone;
    if (OnGetCellParams) {
        FCellParams.NoteStyle = cnsNone;
        FCellParams.Text = Text;
        OnGetCellParams(this, C.X, C.Y, FCellParams);
        FCellParams.Bitmap.reset();  // a picture set while hinting is not drawn
        if (!Text.isEmpty())
            HintFont = FCellParams.Font;
        Note = FCellParams.NoteStyle;
        HasNote = Note != cnsNone;
    }
    const int S = DefaultRowHeight() / 3 + 1;
    bool IsNote = false;
    if (HasNote) {
        // The sensitive area is about twice the marker's size and so easier to hit: with a right
        // edge at 99 and S 7, it starts at x 87 and reaches 13 pixels below the top. Elsewhere in
        // a noted cell no hint appears, even if the text is cut off.
        if (Pos.x() >= R.right() + 1 - 2 * S + 1 && Pos.y() <= R.top() + 2 * S - 1) {
            if (OnGetCellHint)
                OnGetCellHint(this, C.X, C.Y, true, Note, HintText);
            IsNote = !HintText.isEmpty();
        }
    } else {
        if (OnGetCellHint)
            OnGetCellHint(this, C.X, C.Y, false, cnsNone, HintText);
        if (HintText.isEmpty() && !Text.isEmpty()) {
            const QFontMetrics FM(HintFont);
            const int W = FM.horizontalAdvance(Text);
            // In a two-column grid the first column shows both cells as soon as either is cut off,
            // such as "Size : 10 MB". The separator goes along in HintData. With an empty value
            // there is no hint.
            if (C.X == 0 && ColCount() == 2) {
                const QString Value = Cells(1, C.Y);
                if (!Value.isEmpty() && (ColWidths(0) < W || ColWidths(1) < FM.horizontalAdvance(Value))) {
                    QString Trimmed = Value;
                    while (!Trimmed.isEmpty() && Trimmed.back().isSpace())
                        Trimmed.chop(1);
                    HintText = Text + QStringLiteral(" : ") + Trimmed;
                    HintData = QStringLiteral(" : ");
                }
            } else if (RowHeights(C.Y) <= DefaultRowHeight() && ColWidths(C.X) < W) {
                // Rows above the default height are left out, since DrawCell wraps their text.
                HintText = Text;
            }
        }
    }
    if (HintText.isEmpty())
        return false;
    if (IsNote) {
        HintRect = R.adjusted(1, 1, -1, -1);
        // Places the hint below the marker: with a right edge at 99 and S 7, at x 80 and 21 pixels
        // under the cell's top.
        HintRect.moveTopLeft(QPoint(R.right() + 1 - 2 * S + 1 - S, R.top() + 3 * S));
        HintData = QStringLiteral("CellNoteStyle:") + CellNoteStyleToStr(Note);
    } else {
        HintRect = QRect(QPoint(R.left() + 2, R.top() + 1), QPoint(viewport()->width() - 1, R.bottom() - 1));
    }
    return true;
}

bool TkmStringGrid::viewportEvent(QEvent* Event)
{
    if (Event->type() == QEvent::ToolTip && FCellHints) {
        auto* He = static_cast<QHelpEvent*>(Event);
        QString Text, Data;
        QRect R;
        if (CellHintAt(He->pos(), Text, Data, R)) {
            auto* Hint = new TkmHint(this);
            // The hint frees itself on closing, so nothing here keeps a pointer to it.
            Hint->setAttribute(Qt::WA_DeleteOnClose);
            const QPoint TopLeft = viewport()->mapToGlobal(R.topLeft());
            // The size comes from the text; of the rectangle from CellHintAt just the top left
            // corner is used.
            QRect HR = Hint->CalcHintRect(screen() ? screen()->geometry().width() : 800, Text, Data);
            HR.moveTopLeft(TopLeft);
            Hint->ActivateHintData(HR, Text, Data);
            // Hint is also the timer's context object, so the call is dropped if the hint is gone
            // before the 4 seconds are over.
            QTimer::singleShot(4000, Hint, &QWidget::close);
            return true;
        }
    }
    return TStringGrid::viewportEvent(Event);
}

// ---------------------------------------------------------------------------------------------
// The grid side of editing

TInplaceEdit* TkmStringGrid::CreateEditor()
{
    // GridEdit casts the editor to TkmGridEdit without a check, so an override must return that
    // class or one derived from it.
    return new TkmGridEdit(this);
}

TkmGridEdit* TkmStringGrid::GridEdit() const
{
    return static_cast<TkmGridEdit*>(InplaceEditor());
}

bool TkmStringGrid::EditorOpen() const
{
    return EditorMode() && GridEdit();
}

bool TkmStringGrid::CanEditShow()
{
    // The handler is asked only after the base class agrees, so it can refuse an editor but not
    // force one.
    bool Result = TStringGrid::CanEditShow();
    // A refusal also leaves the editor mode off (ShowEditor switches it off).
    if (Result && OnShowEditor)
        OnShowEditor(this, Col(), Row(), Result);
    return Result;
}

void TkmStringGrid::UpdateEditorProtection(qint32 ACol, qint32 ARow)
{
    if (!GridEdit())
        return;
    GridEdit()->setEchoMode(IsCellProtected(ACol, ARow) ? QLineEdit::Password : QLineEdit::Normal);
}

qint32 TkmStringGrid::GetEditLimit()
{
    // Besides returning the limit, this prepares the editor for the current cell: font, read-only
    // state and password echo. SetReadOnly calls it for those effects alone. The limit stays 0 in
    // a read-only grid or without a handler.
    qint32 Limit = 0;
    TkmGridEdit* E = GridEdit();
    if (E) {
        if (OnGetCellParams) {
            // The shared record may still hold another cell's font, so it is reset before the
            // handler sees it.
            FCellParams.Font = TCellFont(font(), clWindowText);
            OnGetCellParams(this, Col(), Row(), FCellParams);
            FCellParams.Bitmap.reset();
            E->setFont(FCellParams.Font);
        }
        E->setReadOnly(IsCellReadOnly(Col(), Row()));
        UpdateEditorProtection(Col(), Row());
    }
    if (!FReadOnly && OnGetEditLimit)
        OnGetEditLimit(this, Limit);
    return Limit;
}

void TkmStringGrid::EditChange()
{
    if (OnEditChange)
        OnEditChange(this);
}

void TkmStringGrid::EditButtonClick()
{
    if (OnEditButtonClick)
        OnEditButtonClick(this);
}

void TkmStringGrid::GetPickList(qint32 ACol, qint32 ARow, QStringList& PickList)
{
    if (OnGetPicklist)
        OnGetPicklist(this, ACol, ARow, PickList);
}

TInplaceButtonStyle TkmStringGrid::GetEditButtonStyle(qint32 ACol, qint32 ARow)
{
    TInplaceButtonStyle Style = ibNone;
    if (OnGetEditButtonStyle)
        OnGetEditButtonStyle(this, ACol, ARow, Style);
    return Style;
}

void TkmStringGrid::DoSelectionChange()
{
    if (OnSelectionChange)
        OnSelectionChange(this);
}

void TkmStringGrid::FlashEditorBuffer()
{
    // An unmodified editor writes nothing back, so merely opening a cell does not set its text
    // again.
    if (EditorMode() && GridEdit() && GridEdit()->isModified())
        SetEditText(Col(), Row(), GridEdit()->text());
}

void TkmStringGrid::focusOutEvent(QFocusEvent* Event)
{
    // Stores the edited text before the base class reacts to the loss of focus, whatever that does
    // to the editor.
    FlashEditorBuffer();
    TStringGrid::focusOutEvent(Event);
}

// ---------------------------------------------------------------------------------------------
// Dropped files

void TkmStringGrid::dragEnterEvent(QDragEnterEvent* Event)
{
    // Any URL is accepted at this point; dropEvent sorts out the ones that are not local files.
    if (FAcceptFiles && Event->mimeData()->hasUrls())
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TkmStringGrid::dropEvent(QDropEvent* Event)
{
    QStringList Files;
    // URLs that are not local files are skipped, so the handler can receive a shorter list than
    // was dropped, even an empty one.
    for (const QUrl& U : Event->mimeData()->urls())
        if (U.isLocalFile())
            Files.append(U.toLocalFile());
    // The event's position is relative to the frame; the handler gets viewport coordinates, the
    // kind CellHintAt passes to MouseCoord.
    DropFiles(viewport()->mapFrom(this, Event->position().toPoint()), Files);
    Event->acceptProposedAction();
}

void TkmStringGrid::DropFiles(const QPoint& Pos, const QStringList& Files)
{
    // dropEvent does not test FAcceptFiles itself, so the check is made here.
    if (FAcceptFiles && OnDropFiles)
        OnDropFiles(this, Pos.x(), Pos.y(), Files);
}
