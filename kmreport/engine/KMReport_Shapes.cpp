/*
 * Prints check boxes and shapes, and gives barcode, chart and rich text objects their properties
 * or class identity without any drawing of their own. One DrawForeGround body per class serves
 * every object state: values come from the page record when reading or drawing and from the
 * properties otherwise, go out to the record when writing, and are painted last if the state calls
 * for it. Records carry no field names, so the writing and reading branches must keep the same
 * field order. Defaults and values taken from records bypass the undo steps that ordinary property
 * changes make.
 */
#include "KMReport_Shapes.h"
#include "kmMiscUtils.h"

#include "KMReport.h"
#include "KMReport_Draw.h"
#include "KMReport_Pictures.h"
#include "KMReport_Routines.h"
#include "KMReport_Setters.h"
#include "kmGdiPen.h"
#include "kmMiscUtils.h"
#include "kmReportCommands.h"
#include "kmRtlFloat.h"

#include <QIODevice>
#include <QPainter>
#include <algorithm>

using namespace kmReportSetters;
using namespace kmReportColor;
using namespace kmGdi;

namespace {

// Coordinates read from a page stream are outside input: they are kept within this range so
// that the drawing arithmetic cannot overflow.
constexpr qint64 CoordinateLimit = qint64(1) << 24;
constexpr qint64 PenWidthLimit = qint64(1) << 16;

// Takes qint64 so that a difference of two 32-bit values arrives unwrapped: 2147483647 - (-1)
// comes in as 2147483648 and leaves as 16777216, which fits an int.
int ClampCoordinate(qint64 Value)
{
    return int(std::clamp(Value, -CoordinateLimit, CoordinateLimit));
}

QIODevice& PageStream(const TKMPrintable* Object, bool Writing)
{
    return RecordStream(Object->OwnReport(), Writing);
}

bool ReadsRecord(TKMObjectState State)
{
    return State == osReading || State == osDrawing;
}

// osDrawing satisfies this test and ReadsRecord, so its record is read and then painted. osDesign
// and osLiteDrawing paint from the properties; osReading and osWriting paint nothing.
bool DrawsRecord(TKMObjectState State)
{
    return State == osDesign || State == osDrawing || State == osLiteDrawing;
}

// The engine major version recorded in the report's options (below 3 for templates of old
// engines, whose colours are palette indexes).
qint32 TemplateMajorVersion(const TKMPrintable* Object)
{
    const TKMReport* Report = Object->OwnReport();
    return Report ? Report->ReportOptions()->ReportEngineMajorVersion() : GetMajorVersion(ReportEngineVersion);
}

// The colour written for a colour text; Empty when it gives no colour.
qint32 StoredColor(const QString& Text, TKMComponent* Component, qint32 Empty)
{
    // The record has no separate marker for a missing colour. The caller's Empty takes its place,
    // white for backgrounds and black for shape lines, so on the stream the two cases look the
    // same.
    const TColor C = ColorTextToColor(Text, Component);
    return C == clNone ? Empty : C;
}

// --- Engine style codes of shapes --------------------------------------------------------------

TBrushStyle ShapeBrushStyle(qint32 Code)
{
    // The stored code is the index, so reordering the entries would change how existing records
    // and templates draw. Code 1 gives bsClear; -1 or 8 falls back to bsSolid instead of reaching
    // outside the table.
    static const TBrushStyle Styles[] = {bsSolid, bsClear, bsBDiagonal, bsFDiagonal,
                                         bsCross, bsDiagCross, bsHorizontal, bsVertical};
    return Code >= 0 && Code < 8 ? Styles[Code] : bsSolid;
}

TPenStyle ShapePenStyle(qint32 Code)
{
    static const TPenStyle Styles[] = {psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame};
    return Code >= 0 && Code < 7 ? Styles[Code] : psSolid;
}

TPenMode ShapePenMode(qint32 Code)
{
    // The bound 16 below is the length of this table and has to change with it; other codes mean
    // pmCopy.
    static const TPenMode Modes[] = {pmCopy,        pmBlack,       pmWhite,       pmNop,
                                     pmNot,         pmNotCopy,     pmMergePenNot, pmMaskPenNot,
                                     pmMergeNotPen, pmMaskNotPen,  pmMerge,       pmNotMerge,
                                     pmMask,        pmNotMask,     pmXor,         pmNotXor};
    return Code >= 0 && Code < 16 ? Modes[Code] : pmCopy;
}

// What a shape record holds besides its rectangle.
struct TShapeValues {
    qint32 PenStyle = 0;
    qint32 PenWidth = 1;
    qint32 PenMode = 0;
    qint32 BrushStyle = 0;
    qint32 Shape = 0;
    qint32 HyperLinkType = 0;
    QString HyperLink;
    QString BackgroundColor;
    QString LineColor;
};

// Fits the figure into OutRect with room for the pen, picks the colours and draws one figure by
// V.Shape. Component is only passed on for turning colour texts into colours.
void DrawShapeFigure(QPainter& Canvas, const QRect& OutRect, const TShapeValues& V, TKMComponent* Component)
{
    // The edges are summed in 64 bits, and R and B lie one past the last pixel, unlike
    // QRect::right() and bottom().
    const qint64 L = OutRect.left(), T = OutRect.top();
    const qint64 R = L + OutRect.width(), B = T + OutRect.height();
    const qint64 PW = std::clamp<qint64>(V.PenWidth, 0, PenWidthLimit);
    // Half the pen width is kept free at the start so that a thick line does not spill over the
    // edge. With left 10, width 100 and pen 4, X0 is 12 and W is 110 - 10 - 4 + 1 = 97. Pen 0 has
    // its own case because the + 1 would make W 101, whereas pens 0 and 1 should both give 100.
    const int X0 = ClampCoordinate(L + PW / 2), Y0 = ClampCoordinate(T + PW / 2);
    const int W = ClampCoordinate(PW == 0 ? R - L : R - L - PW + 1);
    const int H = ClampCoordinate(PW == 0 ? B - T : B - T - PW + 1);

    TGdiBrush Brush;
    Brush.Style = ShapeBrushStyle(V.BrushStyle);
    // A clear brush needs no colour. For the others a missing background is painted white, as a
    // missing line colour below becomes black.
    if (Brush.Style != bsClear) {
        const TColor C = ColorTextToColor(V.BackgroundColor, Component);
        Brush.Color = C == clNone ? QColor(Qt::white) : ToQColor(C);
    }
    TGdiPen Pen;
    const TColor LineColor = ColorTextToColor(V.LineColor, Component);
    Pen.Color = LineColor == clNone ? QColor(Qt::black) : ToQColor(LineColor);
    Pen.Width = qint32(PW);
    Pen.Style = ShapePenStyle(V.PenStyle);
    Pen.Mode = ShapePenMode(V.PenMode);

    // Keeps the pen, brush and mode selected here away from whatever is painted next. The cases of
    // the switch must end in break, since a return would skip the restore.
    Canvas.save();
    SelectGdiObjects(Canvas, Pen, Brush);
    // Lines and polygons take these inclusive points, while the rounded rectangle, ellipse and
    // rectangle take X0 + W and Y0 + H, one further. With X0 12 and W 97 that is 108 against 109.
    const int XR = X0 + W - 1, YB = Y0 + H - 1;  // the last column and row of the figure
    switch (V.Shape) {
    case skRoundRect: {
        // The rounding follows the smaller side: a figure of 97 by 41 gets corners of 10.
        const int Corner = std::min(W, H) / 4;
        GdiRoundRect(Canvas, Pen, X0, Y0, X0 + W, Y0 + H, Corner, Corner);
        break;
    }
    case skEllipse:
        GdiEllipse(Canvas, Pen, X0, Y0, X0 + W, Y0 + H);
        break;
    case skHorzLine:
        GdiLine(Canvas, Pen, QPoint(X0, Y0 + H / 2), QPoint(XR, Y0 + H / 2));
        break;
    case skVertLine:
        GdiLine(Canvas, Pen, QPoint(X0 + W / 2, Y0), QPoint(X0 + W / 2, YB));
        break;
    case skRisingDiagonal:
        GdiLine(Canvas, Pen, QPoint(X0, YB), QPoint(XR, Y0));
        break;
    case skFallingDiagonal:
        GdiLine(Canvas, Pen, QPoint(X0, Y0), QPoint(XR, YB));
        break;
    case skTriangleUp: {
        const QPoint P[] = {{X0 + W / 2, Y0}, {X0, YB}, {XR, YB}};
        GdiPolygon(Canvas, Pen, P, 3);
        break;
    }
    case skTriangleDown: {
        const QPoint P[] = {{X0 + W / 2, YB}, {X0, Y0}, {XR, Y0}};
        GdiPolygon(Canvas, Pen, P, 3);
        break;
    }
    case skTriangleRight: {
        const QPoint P[] = {{XR, Y0 + H / 2}, {X0, Y0}, {X0, YB}};
        GdiPolygon(Canvas, Pen, P, 3);
        break;
    }
    case skTriangleLeft: {
        const QPoint P[] = {{X0, Y0 + H / 2}, {XR, Y0}, {XR, YB}};
        GdiPolygon(Canvas, Pen, P, 3);
        break;
    }
    default:
        GdiRectangle(Canvas, Pen, X0, Y0, X0 + W, Y0 + H);
        break;
    }
    Canvas.restore();
}

} // namespace

// --- TKMCheckbox -------------------------------------------------------------------------------

TKMCheckbox::TKMCheckbox(QObject* AOwner) : TKMCheckbox(AOwner, &staticMetaObject) {}

// Derived classes hand their meta object down through Class, because the virtual metaObject() does
// not yet answer for the derived type while a base constructor runs.
TKMCheckbox::TKMCheckbox(QObject* AOwner, const QMetaObject* Class) : TKMPrintable(AOwner, false, Class)
{
    SetCheckboxDefaults();
}

// Writes the fields directly, so neither construction nor a reset makes an undo step. It is apart
// from SetToDefaults so that the constructor can set this class's values without repeating the
// base defaults.
void TKMCheckbox::SetCheckboxDefaults()
{
    FCheckBoxType = cbtCheck;
    FChecked = true;
    FTransparent = false;
}

void TKMCheckbox::SetToDefaults()
{
    TKMPrintable::SetToDefaults();
    SetCheckboxDefaults();
}

void TKMCheckbox::Assign(const TKMPersistent* Source)
{
    TKMPrintable::Assign(Source);
    if (const auto* S = qobject_cast<const TKMCheckbox*>(Source)) {
        FCheckBoxType = S->FCheckBoxType;
        // Copies the stored field and not GetChecked(), which in a TKMDBCheckbox would evaluate
        // the source object's data.
        FChecked = S->FChecked;
        FTransparent = S->FTransparent;
    }
}

QRect TKMCheckbox::GetForegroundRect()
{
    return QRect(0, 0, 17, 17);
}

bool TKMCheckbox::GetChecked()
{
    return FChecked;
}

// The shared helpers cover strings, booleans and integers, so the pattern is written out for this
// enum. On the undo path the command comes back to this setter with the report locked and then
// takes the direct branch.
void TKMCheckbox::SetCheckBoxType(TCheckBoxType Value)
{
    if (Value == FCheckBoxType)
        return;
    if (TakesDirectPath(FOwnReport))
        FCheckBoxType = Value;
    else
        RunCommand(FOwnReport, std::make_shared<TChangeCheckboxTypePropertyCommand>(FOwnReport, this, qint32(Value)),
                   this);
    MarkModified(FOwnReport);
}

void TKMCheckbox::SetChecked(bool Value)
{
    SetBoolean(FOwnReport, this, FChecked, Value, QStringLiteral("Checked"));
}

void TKMCheckbox::SetTransparent(bool Value)
{
    SetBoolean(FOwnReport, this, FTransparent, Value, QStringLiteral("Transparent"));
}

void TKMCheckbox::DrawForeGround(QPainter* Canvas, QRect& OutRect)
{
    const TKMObjectState State = ObjectState();
    bool IsTransparent = false;
    bool IsChecked = false;
    QString ColorText;
    if (ReadsRecord(State)) {
        TkmRecordReader Stream = RecordReader(FOwnReport);
        IsTransparent = ReadStreamByte(Stream) != 0;
        IsChecked = ReadStreamByte(Stream) != 0;
        // The three reads must stay in the order of the writes below. Before major 3 the number is
        // a palette index plus 1: 16 means entry 15, and 0 means no colour.
        const qint32 Color = ReadStreamInt32(Stream);
        if (PageStreamMajorVersion(FOwnReport) < 3)
            ColorText = Color > 0 ? ColorToHtml(ColorIndexToColor(Color - 1)) : QString();
        else
            ColorText = ColorToHtml(Color);
        // Only osReading changes the object; osDrawing works on the local values, so painting a
        // page leaves the properties as they were. Of the arguments to TakeRecordValues only the
        // colour is new, the others hand back the current values.
        if (State == osReading) {
            FTransparent = IsTransparent;
            FChecked = IsChecked;
            TakeRecordValues(ClientRect(), Frame(), PenStyle(), PenWidth(), HyperLinkType(), HyperLink(), ColorText,
                             LineColor());
        }
    } else {
        IsTransparent = FTransparent;
        // The virtual call lets a bound box evaluate its data here. When writing, the outcome goes
        // into the record, so painting that record later needs no data.
        IsChecked = GetChecked();
        ColorText = BackgroundColor();
        QString Highlight = HighlightBackgroundColor();
        // Old templates may hold only palette numbers. A colour text wins when there is one;
        // otherwise BrushColor 16 gives entry 15 and 0 leaves the text empty.
        if (TemplateMajorVersion(this) < 3) {
            if (ColorText.isEmpty() && BrushColor() > 0)
                ColorText = ColorToHtml(ColorIndexToColor(BrushColor() - 1));
            if (Highlight.isEmpty() && HighlightBrushColor() > 0)
                Highlight = ColorToHtml(ColorIndexToColor(HighlightBrushColor() - 1));
        }
        // The highlight is settled before writing, so the record holds just the final colour. The
        // designer shows the normal background even where the highlight would apply.
        if (State != osDesign && IsHighlighted())
            ColorText = Highlight;
        if (State == osWriting) {
            TkmRecordWriter Stream(PageStream(this, true));
            WriteStreamByte(Stream, IsTransparent ? 1 : 0);
            WriteStreamByte(Stream, IsChecked ? 1 : 0);
            WriteStreamInt32(Stream, StoredColor(ColorText, this, clWhite));
        }
    }
    // Tested only after the record has been read or written, so that a call without a canvas still
    // moves the stream past this object's part.
    if (!DrawsRecord(State) || !Canvas)
        return;
    const int W = OutRect.width(), H = OutRect.height();
    // A 17 by 17 area gives 13.6, rounded to 14 and cut to 13. An area of 50 by 40 gives 32 and is
    // cut to 26. A very small or empty area ends at 0 and draws nothing.
    int Side = int(Round(0.8 * std::min(W, H)));
    if (Side > 13)
        Side = Side / 13 * 13;
    if (Side <= 0)
        return;
    const int L = OutRect.left(), T = OutRect.top();
    // Centres the box with integer division: left 10, width 17 and side 13 give 18 - 6 = 12, which
    // leaves 2 pixels on either side.
    const int Left = (2 * L + W) / 2 - Side / 2;
    const int Top = (2 * T + H) / 2 - Side / 2;
    DrawCheckMark(*Canvas, QRect(Left, Top, Side, Side), IsChecked, IsTransparent, ColorText, this);
}

// --- TKMDBCheckbox -----------------------------------------------------------------------------

TKMDBCheckbox::TKMDBCheckbox(QObject* AOwner) : TKMCheckbox(AOwner, &staticMetaObject)
{
    TKMDBCheckbox::SetToDefaults();
}

void TKMDBCheckbox::SetToDefaults()
{
    // Has to come first, because the base defaults set the stored state to true and the call below
    // turns it off again.
    TKMCheckbox::SetToDefaults();
    // Field-bound boxes are not ticked by themselves.
    StoreChecked(false);
    FSource.clear();
    FConditionTrue = QStringLiteral("TRUE");
    FConditionFalse = QStringLiteral("FALSE");
}

void TKMDBCheckbox::Assign(const TKMPersistent* Source)
{
    TKMCheckbox::Assign(Source);
    if (const auto* S = qobject_cast<const TKMDBCheckbox*>(Source)) {
        FSource = S->FSource;
        FConditionTrue = S->FConditionTrue;
        FConditionFalse = S->FConditionFalse;
    }
}

QRect TKMDBCheckbox::GetForegroundRect()
{
    return GetChecked() || GetUnChecked() ? QRect(0, 0, 17, 17) : QRect();
}

// Works in two ways. With a Source, Condition is plain text to compare with the field; without
// one, Condition is itself an expression to evaluate. The checks on the report, its stream and its
// data come first, since both ways depend on them.
bool TKMDBCheckbox::MatchesCondition(const QString& Condition)
{
    if (!FOwnReport || !FOwnReport->Stream() || !FOwnReport->DataOptions()->IsDatasetActive())
        return false;
    TkmReportDataOptions* Data = FOwnReport->DataOptions();
    if (!FSource.isEmpty()) {
        if (Data->DatasetFieldUnknown(FSource))
            return false;
        // An empty Condition matches a field whose text is empty, whereas without a Source an
        // empty Condition is never met.
        return Data->DatasetFieldStringVal(FSource).compare(Condition, Qt::CaseInsensitive) == 0;
    }
    return !Condition.isEmpty() && FOwnReport->ParseCondition(Condition, this) > 0;
}

bool TKMDBCheckbox::GetChecked()
{
    return MatchesCondition(FConditionTrue);
}

// Not the opposite of GetChecked: for a field text "maybe" and the default conditions both are
// false, and no box is drawn. If both are true the box appears ticked, as the mark follows
// GetChecked alone.
bool TKMDBCheckbox::GetUnChecked()
{
    return MatchesCondition(FConditionFalse);
}

void TKMDBCheckbox::Draw(QPainter* Canvas, QRect& OutRect, bool& AVisible)
{
    if (ObjectState() == osDesign || GetChecked() || GetUnChecked()) {
        TKMCheckbox::Draw(Canvas, OutRect, AVisible);
        return;
    }
    if (ObjectState() == osWriting) {
        // The kind the formatter has just written becomes that of a plain printable.
        QIODevice& Stream = PageStream(this, true);
        // The kind occupies the four bytes just before the current position, so this must run
        // before anything else of the record is written. At position 120 the bytes 116 to 119 are
        // replaced, and the stream then returns to 120 so that the rest follows on.
        const qint64 Pos = Stream.pos();
        if (Pos < 4 || !Stream.seek(Pos - 4))
            throw EWriteError(QStringLiteral("Stream write error"));
        WriteStreamInt32(Stream, 100);
        if (!Stream.seek(Pos))
            throw EWriteError(QStringLiteral("Stream write error"));
    }
    // DrawForeGround is left out here, so no check box bytes enter the record. That agrees with
    // kind 100, whose readers expect none.
    Prepare(OutRect, AVisible);
    ExchangeVisibilityByte(this, AVisible);
    if (AVisible)
        DrawFrameAndBackground(Canvas, OutRect, this);
}

void TKMDBCheckbox::SetSource(const QString& Value)
{
    SetString(FOwnReport, this, FSource, Value, QStringLiteral("Source"));
}

void TKMDBCheckbox::SetConditionTrue(const QString& Value)
{
    SetString(FOwnReport, this, FConditionTrue, Value, QStringLiteral("ConditionTrue"));
}

void TKMDBCheckbox::SetConditionFalse(const QString& Value)
{
    SetString(FOwnReport, this, FConditionFalse, Value, QStringLiteral("ConditionFalse"));
}

// --- TKMShape ----------------------------------------------------------------------------------

TKMShape::TKMShape(QObject* AOwner) : TKMPrintable(AOwner, false, &staticMetaObject)
{
    SetShapeDefaults();
}

void TKMShape::SetShapeDefaults()
{
    // These defaults go through setters, which would otherwise record undo steps and mark the
    // report modified.
    const TReportQuietChange Quiet(FOwnReport);
    // Must come before the background: on the direct path this setter also derives the background
    // from palette entry 15, and the next line then replaces it with white.
    SetBrushColor(15);
    SetBackgroundColor(QStringLiteral("#FFFFFF"));
    FShape = 0;
}

void TKMShape::SetToDefaults()
{
    TKMPrintable::SetToDefaults();
    SetShapeDefaults();
}

void TKMShape::Assign(const TKMPersistent* Source)
{
    TKMPrintable::Assign(Source);
    if (const auto* S = qobject_cast<const TKMShape*>(Source))
        FShape = S->FShape;
}

// On the undo path the outer call finds Direct false and only passes the command on. The command
// calls this setter again with the report locked, and that inner call sets both the palette number
// and the background.
void TKMShape::SetBrushColor(qint32 Value)
{
    if (Value == BrushColor())
        return;
    const bool Direct = TakesDirectPath(FOwnReport);
    // The undo path hands over the command, which comes back here with the report locked.
    TKMPrintable::SetBrushColor(Value);
    if (Direct)
        TKMPrintable::SetBackgroundColor(ColorToHtml(ColorIndexToColor(Value)));
}

void TKMShape::SetBackgroundColor(const QString& Value)
{
    QString Text = NormalizeColorText(Value);
    if (Text.isEmpty())
        Text = QStringLiteral("#000000");
    TKMPrintable::SetBackgroundColor(Text);
}

void TKMShape::SetShape(qint32 Value)
{
    SetInteger(FOwnReport, this, FShape, Value, QStringLiteral("Shape"));
}

void TKMShape::Draw(QPainter* Canvas, QRect& OutRect, bool& AVisible)
{
    Prepare(OutRect, AVisible);
    // The byte is exchanged for invisible objects too, so their record ends right after it and
    // nothing further is read or written.
    ExchangeVisibilityByte(this, AVisible);
    if (AVisible)
        DrawForeGround(Canvas, OutRect);
}

void TKMShape::DrawForeGround(QPainter* Canvas, QRect& OutRect)
{
    const TKMObjectState State = ObjectState();
    TShapeValues V;
    if (ReadsRecord(State)) {
        TkmRecordReader Stream = RecordReader(FOwnReport);
        const qint32 Major = PageStreamMajorVersion(FOwnReport);
        // The order is left, right, top, bottom. Each value has its own statement because C++ does
        // not fix the order in which function arguments are evaluated, and the stream depends on
        // it.
        const qint64 L = StreamToScreenX(FOwnReport, ReadStreamInt32(Stream));
        const qint64 R = StreamToScreenX(FOwnReport, ReadStreamInt32(Stream));
        const qint64 T = StreamToScreenY(FOwnReport, ReadStreamInt32(Stream));
        const qint64 B = StreamToScreenY(FOwnReport, ReadStreamInt32(Stream));
        V.PenStyle = ReadStreamInt32(Stream);
        // Old records keep the two palette indexes in the middle. They have to be consumed at
        // exactly these places, or each later field would be read from the wrong bytes.
        const qint32 PenColorIndex = Major < 3 ? ReadStreamInt32(Stream) : 0;
        V.PenWidth = ReadStreamInt32(Stream);
        V.PenMode = ReadStreamInt32(Stream);
        V.BrushStyle = ReadStreamInt32(Stream);
        const qint32 BrushColorIndex = Major < 3 ? ReadStreamInt32(Stream) : 0;
        V.Shape = ReadStreamInt32(Stream);
        V.HyperLinkType = ReadStreamInt32(Stream);
        V.HyperLink = ReadStreamCountedString(Stream, Major);
        if (Major < 3) {
            V.BackgroundColor = ColorToHtml(ColorIndexToColor(BrushColorIndex));
            V.LineColor = ColorToHtml(ColorIndexToColor(PenColorIndex));
        } else {
            V.BackgroundColor = ColorToHtml(ReadStreamInt32(Stream));
            V.LineColor = ColorToHtml(ReadStreamInt32(Stream));
        }
        const int Left = ClampCoordinate(L), Top = ClampCoordinate(T);
        // OutRect is a reference, so the caller receives the recorded rectangle in place of the
        // one it passed. Subtracting the clamped Left keeps the recorded right edge when only the
        // left one was cut.
        OutRect = QRect(Left, Top, ClampCoordinate(R - Left), ClampCoordinate(B - Top));
        if (State == osReading) {
            TakeRecordValues(OutRect, Frame(), V.PenStyle, V.PenWidth, V.HyperLinkType, V.HyperLink,
                             V.BackgroundColor, V.LineColor);
            // TakeRecordValues has no arguments for pen mode and brush style, so they go through
            // their setters, held quiet to leave no trace in the report. FShape is written
            // directly and needs no such care.
            const TReportQuietChange Quiet(FOwnReport);
            SetPenMode(V.PenMode);
            SetBrushStyle(V.BrushStyle);
            FShape = V.Shape;
        }
    } else {
        V.PenStyle = PenStyle();
        V.PenWidth = PenWidth();
        V.PenMode = PenMode();
        V.BrushStyle = BrushStyle();
        V.Shape = FShape;
        V.HyperLinkType = HyperLinkType();
        V.HyperLink = HyperLink();
        V.BackgroundColor = BackgroundColor();
        V.LineColor = LineColor();
        if (TemplateMajorVersion(this) < 3) {
            if (V.BackgroundColor.isEmpty())
                V.BackgroundColor = ColorToHtml(ColorIndexToColor(BrushColor() - 1));
            if (V.LineColor.isEmpty())
                V.LineColor = ColorToHtml(ColorIndexToColor(PenColor()));
        }
        if (State == osWriting) {
            TkmRecordWriter Stream(PageStream(this, true));
            WriteStreamInt32(Stream, OutRect.left());
            // Computed because QRect::right() is one less. Left 10 and width 100 store 110, and
            // the reader gets 110 - 10 = 100 back if the screen scale is the same.
            WriteStreamInt32(Stream, OutRect.left() + OutRect.width());
            WriteStreamInt32(Stream, OutRect.top());
            WriteStreamInt32(Stream, OutRect.top() + OutRect.height());
            WriteStreamInt32(Stream, V.PenStyle);
            WriteStreamInt32(Stream, V.PenWidth);
            WriteStreamInt32(Stream, V.PenMode);
            WriteStreamInt32(Stream, V.BrushStyle);
            WriteStreamInt32(Stream, V.Shape);
            WriteStreamInt32(Stream, V.HyperLinkType);
            WriteStreamString(Stream, V.HyperLink);
            WriteStreamInt32(Stream, StoredColor(V.BackgroundColor, this, clWhite));
            WriteStreamInt32(Stream, StoredColor(V.LineColor, this, clBlack));
        }
    }
    if (!DrawsRecord(State) || !Canvas)
        return;
    // Drawn before the figure, so the figure lies on top where they overlap.
    if (State == osDesign)
        DrawSelectionFrame(*Canvas, OutRect, clBlack, true);
    DrawShapeFigure(*Canvas, OutRect, V, this);
}

// --- Barcodes, charts, rich text ---------------------------------------------------------------

TKMBarcode::TKMBarcode(QObject* AOwner) : TKMBarcode(AOwner, &staticMetaObject) {}

TKMBarcode::TKMBarcode(QObject* AOwner, const QMetaObject* Class) : TKMPrintable(AOwner, false, Class) {}

void TKMBarcode::SetShowText(bool Value)
{
    if (Value == FShowText)
        return;
    FShowText = Value;
    MarkModified(FOwnReport);
}

// Unlike the other barcode setters, this one uses the shared helper, so a change of text can be
// undone.
void TKMBarcode::SetText(const QString& Value)
{
    SetString(FOwnReport, this, FText, Value, QStringLiteral("Text"));
}

void TKMBarcode::SetBarType(qint32 Value)
{
    if (Value == FBarType)
        return;
    FBarType = Value;
    MarkModified(FOwnReport);
}

void TKMBarcode::SetAngle(qint32 Value)
{
    if (Value == FAngle)
        return;
    FAngle = Value;
    MarkModified(FOwnReport);
}

TKMDBBarcode::TKMDBBarcode(QObject* AOwner) : TKMBarcode(AOwner, &staticMetaObject) {}

// Charts and rich text add only their own class identity to TKMPrintable, which is why these
// constructors do nothing but pass a meta object down.
TKMChart::TKMChart(QObject* AOwner) : TKMChart(AOwner, &staticMetaObject) {}
TKMChart::TKMChart(QObject* AOwner, const QMetaObject* Class) : TKMPrintable(AOwner, false, Class) {}
TKMDBChart::TKMDBChart(QObject* AOwner) : TKMChart(AOwner, &staticMetaObject) {}

TKMRichText::TKMRichText(QObject* AOwner) : TKMRichText(AOwner, &staticMetaObject) {}
TKMRichText::TKMRichText(QObject* AOwner, const QMetaObject* Class) : TKMPrintable(AOwner, false, Class) {}
TKMDBRichText::TKMDBRichText(QObject* AOwner) : TKMRichText(AOwner, &staticMetaObject) {}

void RegisterGraphicObjectClasses()
{
    // A graphic class added to this unit has to join this list to be registered by this call.
    RegisterClasses<TKMCheckbox, TKMDBCheckbox, TKMShape, TKMImage, TKMDBImage, TKMFileImage, TKMFileIcon, TKMBarcode,
                    TKMDBBarcode, TKMChart, TKMDBChart, TKMRichText, TKMDBRichText>();
}
