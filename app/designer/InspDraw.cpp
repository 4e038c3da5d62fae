// The inspector grid's own drawing: captions (bold main properties, disabled band rows that do
// not apply), value texts after their samples (colour swatches, check glyphs that light up under
// the mouse, line, brush and shape samples), the same samples in the drop-down list, and the
// items of the object list.
#include "Insp.h"

#include "InspRows.h"
#include "KMReport.h"
#include "KMReport_Printable.h"
#include "RepTree.h"
#include "TCustomComboBox.h"
#include "kmAppUtils.h"
#include "kmGdiColor.h"
#include "kmGdiText.h"
#include "kmGraphicUtils.h"
#include "kmLang.h"
#include "kmPropertyValues.h"
#include "kmReportDesigner.h"
#include "kmStringGrid.h"

#include <QCheckBox>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <initializer_list>

using namespace kmGdi;

namespace {

bool In(qint32 Code, std::initializer_list<qint32> Codes)
{
    return std::find(Codes.begin(), Codes.end(), Code) != Codes.end();
}

// A rectangle from left, top, right and bottom with the right and bottom edges excluded.
QRect Box(int L, int T, int R, int B) { return QRect(L, T, std::max(R - L, 0), std::max(B - T, 0)); }

// Colour text reaches the painting code as the user typed it, so text that makes HtmlToColor throw
// must not break a repaint. A throw and clNone both end in the fallback, and callers therefore
// need no check of their own.
QColor ParseHtmlColor(const QString& Text, const QColor& Fallback)
{
    try {
        const TColor C = HtmlToColor(Text);
        return C == clNone ? Fallback : ToQColor(C);
    } catch (...) {
        return Fallback;
    }
}

// Style 0 and numbers outside 1..5 become a solid line. Style 5 has no line, so its sample shows
// just the frame.
Qt::PenStyle QtPenStyle(qint32 Style)
{
    switch (Style) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    case 5: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

// Styles 0 and 1 both give a solid brush here. DrawBrushOrShapeSample tells them apart by colour,
// using white for 1 and the fill colour for 0.
Qt::BrushStyle QtBrushStyle(qint32 Style)
{
    switch (Style) {
    case 2: return Qt::BDiagPattern;
    case 3: return Qt::FDiagPattern;
    case 4: return Qt::CrossPattern;
    case 5: return Qt::DiagCrossPattern;
    case 6: return Qt::HorPattern;
    case 7: return Qt::VerPattern;
    default: return Qt::SolidPattern;
    }
}

} // namespace

bool IsBoldInspRow(qint32 Code) { return In(Code, {172, 181, 183, 202, 229, 301, 312}); }

// The distance is the right edge of the sample plus two pixels: 20 + 2 for swatches, check glyphs
// and shapes, 40 + 2 for line and brush samples. GridDrawCell holds the same numbers and row codes
// separately, so a change here has to be made there too.
qint32 InspSampleOffset(qint32 Code)
{
    if (In(Code, {101, 112, 163, 222, 225, 244, 1244}) || IsYesNoRow(Code) || Code == 229)
        return 22;
    if (In(Code, {117, 227, 223}))
        return 42;
    return 0;
}

QImage CheckGlyphPicture(bool Checked, bool Hot)
{
    const int Id = Checked ? (Hot ? 19 : 11) : (Hot ? 20 : 14);
    return QImage(QStringLiteral(":/designer/%1.png").arg(Id));
}

// Paints the swatch at the left of a value cell, 17 pixels wide with a three pixel margin above
// and below. In a cell 20 pixels high it is 14 high, which gives a corner radius of 7.
void DrawColorSwatch(QPainter& P, const QRect& Cell, const QString& Text, const QColor& Back)
{
    const QRect S = Box(Cell.left() + 3, Cell.top() + 3, Cell.left() + 20, Cell.bottom() + 1 - 3);
    const qreal R = S.height() / 2.0;
    // Rounded at the top-left corner only.
    QPainterPath Path;
    // The half pixel inset puts the outline on pixel centres, so a swatch covering columns 3 to 19
    // is outlined from 3.5 to 19.5 and stays inside S.
    const QRectF F = QRectF(S).adjusted(0.5, 0.5, -0.5, -0.5);
    Path.moveTo(F.left(), F.bottom());
    Path.lineTo(F.left(), F.top() + R);
    // The arc starts at the left side (180 degrees) and turns clockwise by 90 to the top, joining
    // the line before it to the line after it.
    Path.arcTo(QRectF(F.left(), F.top(), 2 * R, 2 * R), 180, -90);
    Path.lineTo(F.right(), F.top());
    Path.lineTo(F.right(), F.bottom());
    Path.closeSubpath();
    P.save();
    P.setRenderHint(QPainter::Antialiasing, false);
    // Only text starting with "#" is read as a colour. An expression, or a colour that cannot be
    // read, shows the cell's own background, so the swatch looks empty.
    P.setBrush(Text.startsWith(QLatin1Char('#')) ? ParseHtmlColor(Text, Back) : Back);
    P.setPen(ToQColor(clWindowText));
    P.drawPath(Path);
    P.restore();
}

void DrawLineStyleSample(QPainter& P, const QRect& Cell, qint32 Style)
{
    const QRect S = Box(Cell.left() + 3, Cell.top() + 3, Cell.left() + 40, Cell.bottom() + 1 - 3);
    P.save();
    P.setPen(ToQColor(clWindowText));
    P.setBrush(Qt::NoBrush);
    // A one pixel pen draws a rectangle one pixel wider and higher than its size, hence the -1 on
    // the right and bottom.
    P.drawRect(S.adjusted(0, 0, -1, -1));
    QPen Pen(ToQColor(clWindowText), 1, QtPenStyle(Style));
    // Qt's default square cap lengthens each dash at both ends, which would narrow the gaps of the
    // dotted and dashed styles at this small size.
    Pen.setCapStyle(Qt::FlatCap);
    P.setPen(Pen);
    // The line is two pixels thick around the middle: with top 3 and height 14, M is 10 and rows 9
    // and 10 are drawn. Two thin lines keep the dash pattern of a one pixel pen, and their ends
    // stay inside the frame.
    const int M = (S.top() + S.top() + S.height()) / 2;
    for (int Y : {M - 1, M})
        P.drawLine(S.left() + 1, Y, S.left() + S.width() - 2, Y);
    P.restore();
}

// The shape row's own sample is white; the shapes of its drop-down list (InList) show the
// shape's background colour.
void DrawBrushOrShapeSample(QPainter& P, const QRect& Cell, qint32 Code, const QString& Text, const QColor& Fill,
                            bool InList = false)
{
    const bool Shape = Code == 229;
    const QRect S = Box(Cell.left() + 3, Cell.top() + 3, Cell.left() + (Shape ? 20 : 40), Cell.bottom() + 1 - 3);
    P.save();
    P.setPen(ToQColor(clWindowText));
    const qint32 Style = Shape ? 0 : StrToBrushStyle(Text);
    const QColor C = Style == 1 || (Shape && !InList) ? QColor(Qt::white) : Fill;
    // A hatched brush paints its lines in the fill colour over the cell.
    P.setBrush(QBrush(Style >= 2 ? ToQColor(clWindowText) : C, QtBrushStyle(Style)));
    // A pattern brush paints just its hatch lines, here in the window text colour, so the sample's
    // colour has to be laid underneath first.
    if (Style >= 2)
        P.fillRect(S, C);
    // R and B lie one pixel past the last column and row of S. For a shape in a cell at 0,0 that
    // is 20 high, L is 3, R is 20, T is 3 and B is 17, so the centre lines are at 11 and 10.
    const int L = S.left(), T = S.top(), R = S.left() + S.width(), B = S.top() + S.height();
    const int Cx = (L + R) / 2, My = (T + B) / 2;
    auto Poly = [&P](std::initializer_list<QPoint> Pts) { P.drawPolygon(QPolygon(QList<QPoint>(Pts))); };
    // The brush row passes 0 and gets the plain rectangle of the default case, as does a shape
    // text whose number is not 1 to 10. The line shapes 3 to 6 use only the pen, so the fill does
    // not show in them.
    switch (Shape ? StrToShape(Text) : 0) {
    case 1: P.drawRoundedRect(S.adjusted(0, 0, -1, -1), S.height() / 4.0, S.height() / 4.0); break;
    case 2: P.drawEllipse(S.adjusted(0, 0, -1, -1)); break;
    case 3: P.drawLine(L, My, R, My); break;
    case 4: P.drawLine(Cx, T, Cx, B); break;
    case 5: P.drawLine(L, B, R, T); break;
    case 6: P.drawLine(L, T, R, B); break;
    case 7: Poly({{Cx, T}, {L, B}, {R - 1, B}}); break;
    case 8: Poly({{Cx, B}, {L, T}, {R - 1, T}}); break;
    case 9: Poly({{R - 1, My}, {L, T}, {L, B}}); break;
    case 10: Poly({{L, My}, {R - 1, T}, {R - 1, B}}); break;
    default: P.drawRect(S.adjusted(0, 0, -1, -1)); break;
    }
    P.restore();
}

// Looks the selected object up again at each call, so the samples follow the selection without a
// stored colour. White is the answer whenever there is no single object with a plain colour.
QColor TInspFrm::SampleFill() const
{
    if (!Designer || !Designer->Box() || !Designer->Report())
        return Qt::white;
    TkmReportDesignerBox* B = Designer->Box();
    TKMReport* R = Designer->Report();
    TKMComponent* Shape = nullptr;
    // With select type 103 the component index counts in the report itself, otherwise in the
    // selected band. An index that makes a lookup throw is treated as no selection, since this
    // runs while the grid is painting.
    try {
        if (B->SelectType() == 103)
            Shape = R->Components(B->CompIndex());
        else if (B->BandIndex() >= 0 && R->Bands(B->BandIndex()))
            Shape = R->Bands(B->BandIndex())->Components(B->CompIndex());
    } catch (...) {
        Shape = nullptr;
    }
    const auto* O = qobject_cast<TKMPrintable*>(Shape);
    // An expression has no fixed colour to show at design time.
    if (!O || O->BackgroundColor().startsWith(QLatin1Char('=')))
        return Qt::white;
    return ParseHtmlColor(O->BackgroundColor(), Qt::white);
}

void TInspFrm::GridGetCellParams(qint32 ACol, qint32 ARow, TCellParams& Params)
{
    if (ACol == 1) {
        if (OffsetCheck->isChecked())
            Params.TextOffset = 44;
        return;
    }
    // Matches the caption position in GridDrawCell, which is 2 for the margin plus 19.
    Params.TextOffset = 21;
    const QColor Face = ToQColor(clBtnFace);
    // Two leading spaces mark a caption that belongs under another one. Its background is the
    // button face lightened by 8 per channel and capped at 255: 240 becomes 248, 250 becomes 255.
    // The channels are packed with red in the lowest byte. Changing the indentation of captions
    // therefore changes their look as well.
    if (Grid->Cells(0, ARow).startsWith(QLatin1String("  "))) {
        auto L = [](int V) { return V < 255 - 8 ? V + 8 : 255; };
        Params.BackColor = TColor(L(Face.red()) | (L(Face.green()) << 8) | (L(Face.blue()) << 16));
    } else {
        Params.BackColor = clBtnFace;
        Params.State |= gdFixed;
    }
}

// Rows whose data text has no "/" carry no row code, and nothing is drawn for them here. The font
// is set to normal weight first, so a bold caption does not carry over into the value.
void TInspFrm::GridDrawCell(qint32 ACol, qint32 ARow, const QRect& Rect)
{
    QPainter* C = Grid->Canvas();
    const QString Data = InspRowDataText(Grid, ARow).trimmed();
    if (!C || !Data.contains(QLatin1Char('/')))
        return;
    QPainter& P = *C;
    const qint32 Code = InspRowCode(Data);
    const QString Text = Grid->Cells(ACol, ARow);
    QFont F = P.font();
    F.setBold(false);
    QRect TR = Box(Rect.left() + 2, Rect.top() + 2, Rect.right() + 1, Rect.bottom() + 1);
    if (ACol == 0) {
        TR.setLeft(TR.left() + 19);
        F.setBold(IsBoldInspRow(Code));
        P.setFont(F);
        // The disabled look is tested for the current row alone; other rows keep the normal
        // caption drawing.
        if (ARow == Grid->Row() && BandRowDisabled(Code, EditState())) {
            // Embossed grey, as the system draws disabled text.
            P.save();
            P.setPen(ToQColor(clBtnHighlight));
            // The light copy goes one pixel right and down and must be drawn first, so that the
            // grey text lies on top of it.
            QRect Shade = TR.translated(1, 1);
            DrawText(P, Text, Shade, dtSingleLine | dtNoPrefix);
            P.setPen(ToQColor(clGrayText));
            DrawText(P, Text, TR, dtSingleLine | dtNoPrefix);
            P.restore();
        } else {
            DrawText(P, Text, TR, dtSingleLine | dtNoPrefix);
        }
        return;
    }
    P.setFont(F);
    // The checked box gives each value the same offset of 44, in place of the row's own. A colour
    // value then starts at 2 + 44 = 46 pixels instead of 2 + 22 = 24, while its sample stays where
    // it was.
    int Offset = OffsetCheck->isChecked() ? 44 : 0;
    const QColor Back = Grid->palette().color(QPalette::Base);
    if (In(Code, {101, 112, 163, 222, 225, 244, 1244})) {
        // Without a value there is no swatch and the text is not moved. The check glyph and line
        // rows below do the same, but the brush and shape rows draw their sample even for empty
        // text.
        if (!Text.isEmpty()) {
            DrawColorSwatch(P, Rect, Text, Back);
            Offset = Offset ? Offset : 22;
        }
    } else if (IsYesNoRow(Code)) {
        if (!Text.isEmpty()) {
            // GridMouseMove repaints this same rectangle, so the lit state and the repainted area
            // have to come from the same function.
            const QRect G = CheckGlyphRect(Rect);
            P.drawImage(G.topLeft(), CheckGlyphPicture(IsYesText(Text), G.contains(FMouse)));
            Offset = Offset ? Offset : 22;
        }
    } else if (In(Code, {117, 227})) {
        if (!Text.isEmpty()) {
            DrawLineStyleSample(P, Rect, StrToPenStyle(Text));
            Offset = Offset ? Offset : 42;
        }
    } else if (In(Code, {223, 229})) {
        DrawBrushOrShapeSample(P, Rect, Code, Text, SampleFill());
        Offset = Offset ? Offset : (Code == 223 ? 42 : 22);
    }
    TR.setLeft(TR.left() + Offset);
    DrawText(P, Text, TR, dtSingleLine | dtNoPrefix);
}

// ARow is the grid row the list belongs to, and its row code decides which sample goes before the
// item text. The offsets are those of the grid cell, but the OffsetCheck box has no effect here.
void TInspFrm::GridDrawPickListItem(QPainter& P, const QString& ItemText, const QRect& Rect, qint32 ARow,
                                    quint32 State)
{
    const qint32 Code = RowCodeOf(ARow);
    const bool Selected = State & odSelected;
    QFont F = P.font();
    if (Code == 197)
        F.setFamily(QStringLiteral("Courier New"));
    P.setFont(F);
    P.fillRect(Rect, Selected ? ToQColor(clHighlight) : ToQColor(clWindow));
    P.setPen(Selected ? ToQColor(clHighlightText) : ToQColor(clWindowText));
    QRect TR = Box(Rect.left() + 1, Rect.top() + 1, Rect.right() + 1, Rect.bottom() + 1);
    if (In(Code, {117, 227})) {
        DrawLineStyleSample(P, Rect, StrToPenStyle(ItemText));
        TR.setLeft(TR.left() + 42);
    } else if (In(Code, {223, 229})) {
        DrawBrushOrShapeSample(P, Rect, Code, ItemText, SampleFill(), true);
        TR.setLeft(TR.left() + (Code == 223 ? 42 : 22));
    }
    P.setPen(Selected ? ToQColor(clHighlightText) : ToQColor(clWindowText));
    DrawText(P, ItemText, TR, dtSingleLine | dtNoPrefix | dtVCenter);
}

void TInspFrm::GridMouseMove(QPoint P)
{
    // The old position is kept so that both cells can be repainted: the glyph left behind goes
    // dark and the new one lights up. FMouse must hold the new point before the paint runs,
    // because GridDrawCell compares the glyph with it. The kind of row is not checked, so a value
    // cell without a glyph has that small area repainted too.
    const QPoint Old = FMouse;
    FMouse = P;
    // Only a glyph that the mouse entered or left is drawn again.
    const TGridCoord A = Grid->MouseCoord(Old.x(), Old.y()), B = Grid->MouseCoord(P.x(), P.y());
    for (const TGridCoord& C : {A, B})
        if (C.X == 1 && C.Y >= 0)
            Grid->viewport()->update(CheckGlyphRect(Grid->CellRect(C.X, C.Y)));
}

void TInspFrm::ObjectComboDrawItem(QPainter& P, qint32 Index, const QRect& Rect, quint32 State)
{
    const qint64 Code = ObjectCombo->ItemObject(Index);
    const bool Selected = State & odSelected;
    QString Prefix;
    // Codes from 1000 up are a tree row plus 1000, so 1003 is an object at tree row 3, and its
    // prefix is the name of the band that row belongs to. Codes 100 to 999 are the bands
    // themselves and get no prefix.
    if (Code == 11)
        Prefix = GetLangStr(40402);
    else if (Code >= 1000)
        Prefix = GetLangStr(BandNameTextId(BandOfTreeRow(int(Code - 1000))));
    QFont F = P.font();
    F.setBold(false);
    P.setFont(F);
    const QFontMetrics FM(F);
    const QString Arrow = QStringLiteral("->");
    int PW = 0;
    // The closed box leaves room for its own prefix only. In the open list the widest of the texts
    // 40401 to 40416 sets the width for all items, so the names line up in one column, including
    // those without a prefix.
    if (State & odComboBoxEdit) {
        PW = Prefix.isEmpty() ? 0 : FM.horizontalAdvance(Arrow) + FM.horizontalAdvance(Prefix);
    } else {
        for (qint32 Id = 40401; Id <= 40416; ++Id)
            PW = std::max(PW, FM.horizontalAdvance(Arrow) + FM.horizontalAdvance(GetLangStr(Id)));
    }
    QRect R = Rect;
    R.setLeft(R.left() + 2);
    P.fillRect(Rect, Selected ? ToQColor(clHighlight) : ToQColor(clWindow));
    const QColor Grey = Selected ? ToQColor(clHighlightText) : ToQColor(clGrayText);
    if (!Prefix.isEmpty()) {
        P.setPen(Grey);
        QRect A = R;
        DrawText(P, Prefix, A, dtSingleLine | dtVCenter | dtNoPrefix);
        // The arrow ends where the prefix column ends. With a widest text of 80 and an arrow of
        // 12, PW is 92, the arrow starts at 80 and the name at 94.
        QRect B = Box(R.left() + PW - FM.horizontalAdvance(Arrow), R.top(), R.right() + 1, R.bottom() + 1);
        DrawText(P, Arrow, B, dtSingleLine | dtVCenter | dtNoPrefix);
    }
    // The report's and the page's names are maroon; on a dark window face that shade is made
    // light enough to read.
    P.setPen(Selected      ? ToQColor(clHighlightText)
             : Code <= 2   ? kmGdiColor::ReadableTextColor(ToQColor(clMaroon), ToQColor(clWindow))
                           : ToQColor(clWindowText));
    F.setBold(Code < 10 || (Code >= 100 && Code <= 999));
    P.setFont(F);
    const QString Name = ObjectCombo->itemText(Index);
    QRect N = Box(R.left() + PW + (PW > 0 ? 2 : 0), R.top(), R.right() + 1, R.bottom() + 1);
    DrawText(P, Name, N, dtSingleLine | dtVCenter | dtNoPrefix);
    // Bands share one fixed kind text. For an object the list item gives only its name and code,
    // so the object is found through the tree by name; without the tree, the designer or its box,
    // the kind is left out.
    if (Code >= 100) {
        QString Kind;
        if (Code <= 999) {
            Kind = GetLangStr(40421);
        } else if (TreeFrm) {
            TKMPrintable* O = TreeFrm->GetObjectFromNode(TreeFrm->FindNodeByName(Name));
            if (O && Designer && Designer->Box())
                Kind = Designer->Box()->ObjectStrType(O);
        }
        if (!Kind.isEmpty()) {
            // The name has to be measured before bold is switched off, or the kind would run into
            // a bold band name.
            const int X = N.left() + QFontMetrics(F).horizontalAdvance(Name) + 8;
            F.setBold(false);
            P.setFont(F);
            P.setPen(Grey);
            QRect K = Box(X, R.top(), R.right() + 1, R.bottom() + 1);
            DrawText(P, Kind, K, dtSingleLine | dtVCenter | dtNoPrefix);
        }
    }
}
