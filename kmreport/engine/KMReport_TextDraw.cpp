// Text objects on the page: whether they lie on the paper, the space their text needs, the
// text part of their page records, and their text drawn horizontally or rotated.
#include "KMReport_TextDraw.h"

#include "KMReport.h"
#include "KMReport_Draw.h"
#include "KMReport_Routines.h"
#include "KMReport_TextObjects.h"
#include "kmGdiRect.h"
#include "kmGdiText.h"
#include "kmRtlFloat.h"
#include "kmStreamErrors.h"

#include <QIODevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

using namespace kmGdi;
using kmReportColor::clNone;
using kmReportColor::ColorToHtml;
using kmReportColor::ToQColor;

namespace {

// Marks text written to a page record before the final pass of a double pass report.
// DrawForeGround puts it before the text when writing and shows "..." for a text that starts with
// it when drawing before the final pass.
const QString DoublePassPrefix = QStringLiteral("NEED_CALC:");

// The values of one output of a text object; those of a record with an empty text.
struct TTextOutput {
    QString Text;
    qint32 FontSize = 10;
    // Bits: 1 bold, 2 italic, 4 strikeout, 8 underline.
    qint32 FontStyle = 0;
    qint32 FontCharset = 1;
    QString FontName;
    // Degrees; 0 takes the upright path in DrawForeGround, anything else the rotated one.
    qint32 Angle = 0;
    qint32 Indent = 0;
    // 0 left, 1 right, 2 centre. VertAlign counts alike: 0 top, 1 bottom, 2 middle.
    qint32 Align = 0;
    qint32 VertAlign = 0;
    bool WordWrap = false;
    // An empty text or clNone is painted in the window text colour.
    QString Color;
};

// The canvas font of a text object: the size in points at the screen's resolution.
// Sizes beyond the largest font size a font dialog offers are taken as that size.
QFont LabelFont(const QString& Name, qint32 Size, qint32 Style)
{
    constexpr qint32 MaxFontSize = 1638;
    Size = std::clamp(Size, -MaxFontSize, MaxFontSize);
    const TFontStyles S = LabelFontStyleToFontStyles(Style);
    // By GDI convention a negative height asks for the character height and not the cell height.
    // Size 10 at 96 pixels per inch gives 13.33, so a height of -13.
    return CreateGdiFont(Name, -MulDiv(Size, DeviceMetrics().ScreenPixelsPerInchY, 72), S.testFlag(fsBold), S.testFlag(fsItalic),
                         S.testFlag(fsUnderline), S.testFlag(fsStrikeOut));
}

} // namespace

// --- Placement of rotated text ---------------------------------------------------------------

QPoint RotatedTextOrigin(const QRect& R, qint32 Angle, qint32 Align, qint32 TextHeight)
{
    const qint32 A = Angle;
    const qint32 H = TextHeight, H2 = H / 2;
    const qint32 W2 = R.width() / 2;
    const qint32 L = R.x(), T = R.y(), Rt = RectRight(R), B = RectBottom(R);
    const qint32 CX = (L + Rt) / 2, CY = (T + B) / 2;

    // GDeg is the slope of the baseline against the horizontal, folded into 0..90 whatever the
    // quadrant, and FDeg is its complement. An angle of 120 gives GDeg 60 and FDeg 30.
    qint32 GDeg = 0, FDeg = 0;
    if (A <= 90) {
        GDeg = A;
        FDeg = 90 - A;
    } else if (A <= 180) {
        GDeg = 180 - A;
        FDeg = A - 90;
    } else if (A <= 270) {
        GDeg = A - 180;
        FDeg = 270 - A;
    } else {
        GDeg = 360 - A;
        FDeg = A - 270;
    }
    // Radians with 3.14 for pi, held in single precision.
    const double G = double(float(GDeg * 3.14 / 180));
    const double F = double(float(FDeg * 3.14 / 180));
    const double SinG = std::sin(G), CosG = std::cos(G), TanG = std::tan(G);
    const double SinF = std::sin(F), CosF = std::cos(F);
    // The angle divided by 45 and rounded up, so a border angle belongs to the lower octant: 1..45
    // is octant 1, 46..90 is 2 and 316..359 is 8.
    const qint32 Octant = A / 45 + (A % 45 != 0 ? 1 : 0);

    auto Rnd = [](double V) { return qint32(Round(V)); };
    // How far the baseline rises or falls over half the width. With W2 = 100 and 30 degrees this
    // is 58.
    const qint32 O = Rnd(TanG * W2);
    // At 180 degrees GDeg is 0 and so is the tangent; W2 is taken instead to avoid dividing by
    // zero.
    const qint32 D = GDeg == 0 ? W2 : Rnd(W2 / TanG);

    // Horizontal and vertical shifts that make up for the height of the turned text. The second
    // switch applies them with the sign each octant needs.
    qint32 Rr = 0, Tt = 0;
    if (Align == 2) {
        // Half the height, measured at right angles to the baseline. With H = 20 at 30 degrees the
        // shifts are 5 and 9, so the top centre of the text is put at (CX - 5, CY - 9) and its
        // middle falls on the centre.
        Rr = Rnd(H2 * SinG);
        Tt = Rnd(H2 * CosG);
    } else if (Align == 1) {
        // Octants half a turn apart share a case, because angles such as 30 and 210 fold to the
        // same GDeg.
        switch (Octant) {
        case 1: case 5:
            Rr = Rnd(H * SinG);
            // SinF and CosG stand for the same value, but each comes from its own rounded angle.
            // Merging the two forms could move the text by a pixel where the result lies near a
            // rounding boundary.
            Tt = Octant == 1 ? Rnd(H * SinF - H2 / CosG) : Rnd(H * CosG - H2 / CosG);
            break;
        case 2: case 6:
            Rr = Rnd(H2 / CosF);
            Tt = 0;
            break;
        case 3: case 7:
            Rr = Rnd(H * CosF - H2 / CosF);
            Tt = Rnd(H * SinF);
            break;
        default:
            Rr = 0;
            Tt = Rnd(H2 / CosG);
            break;
        }
    } else {
        // Left alignment mirrors right alignment: octants 1 and 5 here use the formulas that 4 and
        // 8 use there, and 2 and 6 those of 3 and 7.
        switch (Octant) {
        case 1: case 5:
            Rr = 0;
            Tt = Rnd(H2 / CosG);
            break;
        case 2: case 6:
            Rr = Rnd(H * SinG - H2 / CosF);
            Tt = Rnd(H * CosG);
            break;
        case 3: case 7:
            Rr = Rnd(H2 / CosF);
            Tt = 0;
            break;
        default:
            Rr = Rnd(H * CosF);
            Tt = Rnd(H * SinF - H2 / CosG);
            break;
        }
    }

    const bool Right = Align == 1, Centre = Align == 2;
    // In the flat octants 1, 4, 5 and 8 a left or right aligned text is tied to a side edge and O
    // moves it vertically. In the steep ones it is tied to the top or bottom edge and D moves it
    // horizontally.
    switch (Octant) {
    case 1:
        if (Centre) return {CX - Rr, CY - Tt};
        // For a left aligned text at 30 degrees with L = 0, W2 = 100, CY = 50 and H = 20, O is 58
        // and Tt is 12, so the output starts at (0, 96) and climbs to the right.
        return Right ? QPoint(Rt - Rr, CY - O - Tt) : QPoint(L, CY + O - Tt);
    case 2:
        if (Centre) return {CX - Rr, CY - Tt};
        return Right ? QPoint(CX + D - Rr, T) : QPoint(CX - D - Rr, B - Tt);
    case 3:
        if (Centre) return {CX - Rr, CY + Tt};
        return Right ? QPoint(CX - D - Rr, T + Tt) : QPoint(CX + D - Rr, B);
    case 4:
        if (Centre) return {CX - Rr, CY + Tt};
        return Right ? QPoint(L, CY - O + Tt) : QPoint(Rt - Rr, CY + O + Tt);
    case 5:
        if (Centre) return {CX + Rr, CY + Tt};
        return Right ? QPoint(L + Rr, CY + O + Tt) : QPoint(Rt, CY - O + Tt);
    case 6:
        if (Centre) return {CX + Rr, CY + Tt};
        return Right ? QPoint(CX - D + Rr, B) : QPoint(CX + D + Rr, T + Tt);
    case 7:
        if (Centre) return {CX + Rr, CY - Tt};
        return Right ? QPoint(CX + D + Rr, B - Tt) : QPoint(CX - D + Rr, T);
    default:
        if (Centre) return {CX + Rr, CY - Tt};
        return Right ? QPoint(Rt, CY + O - Tt) : QPoint(L + Rr, CY - O - Tt);
    }
}

// --- TKMLabel on the page --------------------------------------------------------------------

bool TKMLabel::IsOnPaper()
{
    if (WidthPix() < 1 || HeightPix() < 1 || !Visible())
        return false;
    // Without a report there is no page to measure against, so the label counts as lying on the
    // paper.
    if (!FOwnReport)
        return true;
    const TkmReportPageOptions* P = FOwnReport->PageOptions();
    // Used as a factor: 1 takes the margins out of the allowed area, 0 leaves them in.
    const qint32 C = P->ClearMargins() ? 1 : 0;
    qint32 AL, AT, AR, AB;
    // On a band the horizontal range is counted from the left margin. With a page width of 800 and
    // side margins of 40 it is -40..760, or 0..720 when margins are cleared. Vertically a page
    // height in either direction is accepted.
    if (qobject_cast<TKMBand*>(Owner())) {
        const qint32 A = P->HeightPix() - (P->TopMarginPix() + P->BottomMarginPix()) * C;
        AL = P->LeftMarginPix() * (C - 1);
        AT = -A;
        AR = P->WidthPix() - P->LeftMarginPix() - P->RightMarginPix() * C;
        AB = A;
    } else {
        AL = P->LeftMarginPix() * C;
        AT = P->TopMarginPix() * C;
        AR = P->WidthPix() - P->RightMarginPix() * C;
        AB = P->HeightPix() - P->BottomMarginPix() * C;
    }
    const qint32 L = LeftPix(), T = TopPix(), R = L + WidthPix(), B = T + HeightPix();
    // The left and top limits belong to the area, the right and bottom limits do not.
    auto Inside = [&](qint32 X, qint32 Y) { return X >= AL && X < AR && Y >= AT && Y < AB; };
    // One corner inside is enough.
    if (Inside(L, T) || Inside(L, B) || Inside(R, T) || Inside(R, B))
        return true;
    // An OnPrint text that names LEFT or WIDTH passes wherever the corners lie. The search is
    // case-sensitive, so other spellings do not count.
    if (OnPrint().contains(QLatin1String("LEFT")) || OnPrint().contains(QLatin1String("WIDTH")))
        return true;
    // Stretching keeps the top and adds height below, so the bottom edge is not tested: a label
    // above the area may still grow into it.
    if (FWordWrap && FAutoStretch && !FAutoSize && R > AL && L < AR && T < AB)
        return true;
    // A left aligned or centred label can grow to the right, so its present right edge does not
    // rule it out.
    if (FAutoSize && FAlign != 1 && L < AR && T < AB)
        return true;
    // A right aligned or centred label can grow to the left, so here the left edge is the one left
    // out of account.
    if (FAutoSize && FAlign >= 1 && R > AL && T < AB)
        return true;
    return false;
}

QRect TKMLabel::GetForegroundRect()
{
    return TKMPrintable::GetForegroundRect();
}

QRect TKMDBText::GetForegroundRect()
{
    // Booleans of old reports are drawn as a check box of 13 x 13 pixels.
    if (FOwnReport && FOwnReport->DrawBool() && WidthPix() >= 13 && HeightPix() > 12) {
        // Just the flag is wanted here and the returned text is dropped. FieldText needs a report,
        // which the condition above ensures.
        bool DrawnBoolean = false;
        FieldText(DrawnBoolean);
        if (DrawnBoolean)
            return QRect(0, 0, 13, 13);
    }
    return TKMLabel::GetForegroundRect();
}

// Measures S with the normal font and returns the bounds the label needs, or a null rectangle when
// it neither sizes nor stretches itself. Auto-size wins when both are set. NeedApply stores left,
// width and height; the top is left as it is, so callers should not take the result's y for the
// new top.
QRect TKMLabel::AdjustBounds(QPainter* Canvas, const QString& S, bool NeedApply)
{
    Q_UNUSED(Canvas);
    if (!FAutoSize && !FAutoStretch)
        return QRect();
    // The added blank leaves some room after the text, and gives an empty value something to
    // measure.
    const QString Text = S + QLatin1Char(' ');
    const qint32 F = Frame(), PW = PenWidth();
    // Frame bits: 1 left, 2 right, 4 top, 8 bottom. An edge that is drawn takes the pen width from
    // the text area.
    const qint32 PL = F & 1 ? PW : 0, PR = F & 2 ? PW : 0, PT = F & 4 ? PW : 0, PB = F & 8 ? PW : 0;
    const qint32 TI = FTextIndent;
    const QFont Font = LabelFont(FFontName, FFontSize, FFontStyle);
    const quint32 Flags = dtCalcRect | dtExpandTabs | dtNoPrefix | (FWordWrap ? quint32(dtWordBreak) : 0u);

    QRect R;
    if (FAutoSize) {
        R = ClientRect();
        // Takes off frame and indent before measuring; the same amounts are added back afterwards,
        // so both calls must change together. The vertical indent is 2 smaller, as in
        // DrawForeGround: indent 2 with a frame of width 1 takes 3 at the sides and 1 above and
        // below.
        InsetRect(R, PL + TI, PT + TI - 2, PR + TI, PB + TI - 2);
        CalcTextRect(Font, Text, R, Flags);
        InsetRect(R, -(PL + TI), -(PT + TI - 2), -(PR + TI), -(PB + TI - 2));
        // The aligned edge stays in place while the width changes. A label at left 100 and width
        // 50 that needs 80 moves to 70 when right aligned, to 85 when centred, and stays at 100
        // otherwise.
        const qint32 NewWidth = R.width();
        if (FAlign == 1)
            R.moveLeft(LeftPix() + WidthPix() - NewWidth);
        else if (FAlign == 2)
            R.moveLeft(LeftPix() + WidthPix() / 2 - NewWidth / 2);
        else
            R.moveLeft(LeftPix());
    } else {
        // The width is fixed and the height starts at 0 for the measurement to fill in.
        R = QRect(0, 0, WidthPix() - PL - PR - 2 * TI, 0);
        CalcTextRect(Font, Text, R, Flags);
        // Stretching does not shrink: the present height is the minimum.
        const qint32 Height = std::max(R.height() + PT + PB + 2 * (TI - 2), HeightPix());
        R = QRect(LeftPix(), TopPix(), WidthPix(), Height);
    }
    if (NeedApply) {
        // The width has to be stored before SetAlignToParent runs, because that method works out
        // the new left from WidthPix.
        SetLeftPix(R.x());
        SetWidthPix(R.width());
        SetHeightPix(R.height());
        if (AlignToParent())
            SetAlignToParent(true);
    }
    return R;
}

// The width S needs on one line, with frame and indents. Word wrap is left out on purpose of the
// flags, whatever FWordWrap says.
qint32 TKMLabel::FittingWidth(const QString& S) const
{
    const qint32 F = Frame(), PW = PenWidth();
    const qint32 PL = F & 1 ? PW : 0, PR = F & 2 ? PW : 0;
    QRect R(0, 0, 0, 0);
    CalcTextRect(LabelFont(FFontName, FFontSize, FFontStyle), S + QLatin1Char(' '), R,
                 dtCalcRect | dtExpandTabs | dtNoPrefix);
    return R.width() + PL + PR + 2 * FTextIndent;
}

// The bottom the label would reach with its current value, or -1 when it does not stretch. Nothing
// is stored, as AdjustBounds is called without applying.
qint32 TKMLabel::StretchedBottom(QPainter* Canvas)
{
    if (!FAutoStretch)
        return -1;
    QString Value = GetValue();
    qsizetype N = Value.size();
    // Line breaks count as characters up to the blank, so empty lines at the end add no height.
    while (N > 0 && Value[N - 1] <= u' ')
        --N;
    Value.truncate(N);
    return TopPix() + AdjustBounds(Canvas, Value, false).height();
}

// Serves all states of the object. Reading fills the fields from the page record and drawing takes
// the output from it; the other states build the output from the properties, and writing stores it
// as a record. Design, drawing and lite drawing then paint. OutRect is changed in place while
// painting.
void TKMLabel::DrawForeGround(QPainter* Canvas, QRect& OutRect)
{
    TKMReport* Report = FOwnReport;
    const TKMObjectState State = ObjectState();
    TTextOutput O;

    if (State == osReading || State == osDrawing) {
        // The order and width of these reads must match the writes in the osWriting branch below.
        TkmRecordReader S = RecordReader(Report);
        const qint32 Major = PageStreamMajorVersion(Report);
        O.Text = ReadStreamCountedString(S, Major);
        // A record with an empty text ends after it, so reading on would run into the next data.
        // The defaults of TTextOutput then stand.
        if (!O.Text.isEmpty()) {
            // Before major version 3 a palette index follows the text; later records end with the
            // colour value itself. The index must be read even though it is used last.
            const qint32 OldColor = Major < 3 ? ReadStreamInt32(S) : 0;
            O.FontSize = ReadStreamInt32(S);
            O.FontStyle = ReadStreamInt32(S);
            O.FontCharset = ReadStreamInt32(S);
            O.FontName = ReadStreamCountedString(S, Major);
            O.Angle = ReadStreamInt32(S);
            O.Indent = ReadStreamInt32(S);
            O.Align = ReadStreamInt32(S);
            O.VertAlign = ReadStreamInt32(S);
            O.WordWrap = ReadStreamByte(S) != 0;
            O.Color = ColorToHtml(Major < 3 ? ColorIndexToColor(OldColor) : ReadStreamInt32(S));
        }
        if (State == osReading) {
            StoreBounds(OutRect);
            // The fields are set directly, not through the setters, so loading a page runs no
            // commands from here.
            FText = O.Text;
            FFontSize = O.FontSize;
            FFontStyle = O.FontStyle;
            FFontBold = O.FontStyle & 1;
            FFontItalic = O.FontStyle & 2;
            FFontStrikeOut = O.FontStyle & 4;
            FFontUnderline = O.FontStyle & 8;
            FFontName = O.FontName;
            FFontCharset = O.FontCharset;
            FTextAngle = O.Angle;
            FTextIndent = O.Indent;
            FAlign = O.Align;
            FVertAlign = O.VertAlign;
            FWordWrap = O.WordWrap;
            FForegroundColor = O.Color;
            return;
        }
        if (Report->DoublePass() && !Report->FinalPass() && O.Text.startsWith(DoublePassPrefix))
            O.Text = QStringLiteral("...");
    } else {
        // The designer shows the text as typed, the other states the value it yields.
        O.Text = State == osDesign ? FText : GetValue();
        QString Color = FForegroundColor, HighlightColor = FHighlightForegroundColor;
        // Older reports may carry just the palette index; a colour text that is present takes
        // precedence.
        if (Report && Report->ReportOptions()->ReportEngineMajorVersion() < 3) {
            if (Color.isEmpty())
                Color = ColorToHtml(ColorIndexToColor(FFontColor));
            if (HighlightColor.isEmpty())
                HighlightColor = ColorToHtml(ColorIndexToColor(FHighlightFontColor));
        }
        // Highlighting replaces colour, size, style and font name. Charset, angle, indent and
        // alignment are shared by both looks.
        if (IsHighlighted()) {
            O.Color = HighlightColor;
            O.FontSize = FHighlightFontSize;
            O.FontStyle = FHighlightFontStyle;
            O.FontName = FHighlightFontName;
        } else {
            O.Color = Color;
            O.FontSize = FFontSize;
            O.FontStyle = FFontStyle;
            O.FontName = FFontName;
        }
        O.FontCharset = FFontCharset;
        // The remainder keeps the sign of the angle, hence the correction: -90 becomes 270 and 450
        // becomes 90.
        O.Angle = FTextAngle % 360;
        if (O.Angle < 0)
            O.Angle += 360;
        O.Indent = FTextIndent;
        O.Align = FAlign;
        O.VertAlign = FVertAlign;
        O.WordWrap = FWordWrap;

        if (State == osWriting) {
            QIODevice& Stream = RecordStream(Report, true);
            QString Written = O.Text;
            // The anchor must be taken before anything is written, so that it marks the start of
            // this text in the stream.
            if (Report->DoublePass() && !Report->FinalPass() && Report->IsDoublePassComponent(this)) {
                Report->AddDoublePassAnchor(Stream.pos(), this);
                Written = DoublePassPrefix + O.Text;
            }
            TkmRecordWriter S(Stream);
            WriteStreamString(S, Written);
            // Tests the written text, not the value: with the prefix even an empty value gets a
            // full record, font and placement included.
            if (Written.isEmpty())
                return;
            WriteStreamInt32(S, O.FontSize);
            WriteStreamInt32(S, O.FontStyle);
            WriteStreamInt32(S, O.FontCharset);
            WriteStreamString(S, O.FontName);
            WriteStreamInt32(S, O.Angle);
            WriteStreamInt32(S, O.Indent);
            WriteStreamInt32(S, O.Align);
            WriteStreamInt32(S, O.VertAlign);
            WriteStreamByte(S, O.WordWrap ? 1 : 0);
            const TColor C = ColorTextToColor(O.Color, this);
            WriteStreamInt32(S, C == clNone ? clWindowText : C);
            return;
        }
    }

    if (State != osDesign && State != osDrawing && State != osLiteDrawing)
        return;
    if (O.Text.isEmpty() || !Canvas)
        return;
    // Values of a page record may be damaged: the angle is taken modulo a full turn and the
    // indent kept to what a page holds (the size is bounded by LabelFont).
    O.Angle %= 360;
    O.Indent = ClampCoord(O.Indent);

    // Paired with the restore at the end; a return added in between would leave the painter's
    // state changed.
    Canvas->save();
    Canvas->setBackgroundMode(Qt::TransparentMode);
    const QFont Font = LabelFont(O.FontName, O.FontSize, O.FontStyle);
    TColor C = O.Color.trimmed().isEmpty() ? clWindowText : ColorTextToColor(O.Color, this);
    if (C == clNone)
        C = clWindowText;
    Canvas->setFont(Font);
    Canvas->setPen(ToQColor(C));

    if (O.Angle == 0) {
        // The same insets as in AdjustBounds, so a label sized there has room for its text here.
        InsetRect(OutRect, O.Indent, O.Indent - 2, O.Indent, O.Indent - 2);
        quint32 Flags = dtNoPrefix | dtExpandTabs;
        if (O.Align == 1)
            Flags |= dtRight;
        else if (O.Align == 2)
            Flags |= dtCenter;
        // GDI honours bottom and middle alignment for single lines only, so wrapped text is
        // measured and its rectangle moved by hand.
        if (O.WordWrap) {
            Flags |= dtWordBreak;
            QRect Measure(OutRect.x(), OutRect.y(), OutRect.width(), 0);
            const qint32 H = CalcTextRect(Font, O.Text, Measure, Flags);
            // Text that is too tall keeps the top edge, so its beginning stays visible.
            if (H < OutRect.height()) {
                // In a rectangle from 10 to 110, text 40 high starts at 70 for bottom and at 40
                // for middle alignment.
                if (O.VertAlign == 1)
                    OutRect.setTop(RectBottom(OutRect) - H);
                else if (O.VertAlign == 2)
                    OutRect.setTop((OutRect.y() + RectBottom(OutRect)) / 2 - H / 2);
            }
        } else {
            Flags |= dtSingleLine;
            if (O.VertAlign == 1)
                Flags |= dtBottom;
            else if (O.VertAlign == 2)
                Flags |= dtVCenter;
        }
        kmGdi::DrawText(*Canvas, O.Text, OutRect, Flags);
    } else {
        InsetRect(OutRect, O.Indent - 1, O.Indent, O.Indent - 1, O.Indent);
        const quint32 Align = O.Align == 1 ? kmGdi::taRight : O.Align == 2 ? kmGdi::taCenter : kmGdi::taLeft;
        // Rotated text is placed by the height of one line; WordWrap and VertAlign play no part in
        // this branch.
        const qint32 H = QFontMetrics(Font).height();
        const QPoint P = RotatedTextOrigin(OutRect, O.Angle, O.Align, H);
        // The angle is passed in tenths of a degree, so 45 becomes 450.
        TextOutRotated(*Canvas, P.x(), P.y(), O.Text, O.Angle * 10, Align, &OutRect);
    }
    Canvas->restore();
}
