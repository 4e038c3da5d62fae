// The data grid's drawing: cells (titles with sort markers, the corner button, memo, byte,
// Boolean and picture cells, selection colours from the cell parameters), the grid's standard
// pictures, the text and picture output routines and the empty-grid logo.
#include "KMDBGrid.h"

#include "KMStrUtils.h"
#include "KMTblUtils.h"
#include "kmGraphicUtils.h"
#include "kmIconUtils.h"
#include "kmMiscUtils.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <exception>

namespace {

// Face of the data rows that have no record behind them; DrawCell uses it in place of the column's
// colour.
constexpr TColor clInactiveBorder = SystemColor(11);
// The colour left out of the standard pictures.
constexpr TColor TransparentMagenta = 0xFF00FF;
// The orange line over the title of the selected column.
constexpr TColor SelectedColumnMark = 0x0066C0FF;

// References to the public type tests defined further down, so both spellings run the same
// function and a change to a group reaches the drawing as well.
constexpr auto& IsMemoType = IsMemoFieldType;
constexpr auto& IsByteType = IsBytesFieldType;
constexpr auto& IsStringType = IsStringFieldType;

// A field's own alignment: numbers to the right.
TAlignment FieldAlignment(const TField* Field)
{
    // A null field counts as text and goes to the left.
    return Field && IsNumericFieldType(Field->DataType()) ? taRightJustify : taLeftJustify;
}

// Only the space character is removed, so the cut stops at a tab or line break: "ab\t " becomes
// "ab\t". A string of nothing but spaces becomes empty.
QString TrimRight(const QString& S)
{
    qsizetype N = S.size();
    while (N > 0 && S.at(N - 1) == QLatin1Char(' '))
        --N;
    return S.left(N);
}

// ---- the standard pictures, painted once

QImage NewPicture(int W, int H)
{
    // The format has no alpha channel, so magenta stands for transparency: whatever a painter
    // leaves untouched is left out when the picture is drawn with that colour masked.
    QImage Img(W, H, QImage::Format_RGB32);
    Img.fill(ToQColor(TransparentMagenta));
    return Img;
}

// A framed sign with a short word (large objects, memos, pictures and the like).
QImage SignPicture(const QString& Word, TColor Ink)
{
    QImage Img = NewPicture(30, 13);
    QPainter P(&Img);
    P.fillRect(QRect(0, 0, 30, 13), QColor(0xFF, 0xFF, 0xF0));
    P.setPen(ToQColor(Ink));
    // A one-pixel outline reaches one pixel past the rectangle's size, so 29 by 12 frames the full
    // 30 by 13 picture.
    P.drawRect(QRect(0, 0, 29, 12));
    QFont F(QStringLiteral("DejaVu Sans"));
    F.setPixelSize(8);
    F.setBold(true);
    F.setStyleStrategy(QFont::NoAntialias);
    P.setFont(F);
    P.drawText(QRect(1, 1, 28, 11), Qt::AlignCenter, Word);
    return Img;
}

QImage CheckBoxPicture(bool Checked)
{
    QImage Img = NewPicture(13, 13);
    QPainter P(&Img);
    P.fillRect(QRect(0, 0, 13, 13), Qt::white);
    P.setPen(QColor(0x80, 0x80, 0x80));
    P.drawRect(QRect(0, 0, 12, 12));
    if (Checked) {
        P.setPen(Qt::black);
        // A check mark two pixels thick.
        for (int I = 0; I < 2; ++I) {
            // The second pass repeats both strokes one pixel lower: (3,6)-(5,8)-(9,4), then
            // (3,7)-(5,9)-(9,5).
            P.drawLine(3, 6 + I, 5, 8 + I);
            P.drawLine(5, 8 + I, 9, 4 + I);
        }
    }
    return Img;
}

// Antialiasing is left at QPainter's default, off, so the edges of the shapes do not blend with
// the magenta ground and leave a coloured fringe after masking. A slot without a case of its own
// gets a small dot.
QImage IndicatorPicture(int Slot)
{
    QImage Img = NewPicture(10, 12);
    QPainter P(&Img);
    P.setPen(Qt::black);
    P.setBrush(Qt::black);
    switch (Slot) {
    case TKMDBGrid::gbArrow: {
        const QPoint Tri[3] = {{3, 2}, {7, 6}, {3, 10}};
        P.drawPolygon(Tri, 3);
        break;
    }
    case TKMDBGrid::gbEdit:
        P.drawLine(4, 1, 4, 10);
        P.drawLine(2, 1, 6, 1);
        P.drawLine(2, 10, 6, 10);
        break;
    case TKMDBGrid::gbInsert:
        P.drawLine(5, 2, 5, 10);
        P.drawLine(1, 6, 9, 6);
        P.drawLine(2, 3, 8, 9);
        P.drawLine(8, 3, 2, 9);
        break;
    case TKMDBGrid::gbMultiArrow: {
        const QPoint Tri[3] = {{5, 3}, {8, 6}, {5, 9}};
        P.drawPolygon(Tri, 3);
        P.drawEllipse(QRect(1, 5, 2, 2));
        break;
    }
    default:
        P.drawEllipse(QRect(3, 4, 3, 3));
        break;
    }
    return Img;
}

// The corner button: one record card, or rows of several records.
QImage CornerPicture(bool Single)
{
    QImage Img = NewPicture(9, 9);
    QPainter P(&Img);
    P.setPen(QColor(0x00, 0x00, 0x80));
    P.setBrush(Qt::white);
    P.drawRect(QRect(0, 0, 8, 8));
    if (Single) {
        P.drawLine(2, 2, 6, 2);
        P.drawLine(2, 4, 6, 4);
        P.drawLine(2, 6, 4, 6);
    } else {
        P.drawLine(0, 3, 8, 3);
        P.drawLine(0, 6, 8, 6);
        P.drawLine(3, 0, 3, 8);
    }
    return Img;
}

// Returns a painted picture for any slot, since unnamed ones go on to IndicatorPicture and its
// dot. GetGridBitmap depends on this: it takes a null image to mean "not painted yet".
QImage MakeGridPicture(int Slot)
{
    switch (Slot) {
    case TKMDBGrid::gbBlob: return SignPicture(QStringLiteral("BLOB"), 0x800000);
    case TKMDBGrid::gbMemo: return SignPicture(QStringLiteral("MEMO"), 0x008000);
    case TKMDBGrid::gbPic: return SignPicture(QStringLiteral("PIC"), 0x808000);
    case TKMDBGrid::gbOle: return SignPicture(QStringLiteral("OLE"), 0x800080);
    case TKMDBGrid::gbTrue: return CheckBoxPicture(true);
    case TKMDBGrid::gbFalse: return CheckBoxPicture(false);
    case TKMDBGrid::gbRtf: return SignPicture(QStringLiteral("RTF"), 0x000080);
    case TKMDBGrid::gbCornerSingle: return CornerPicture(true);
    case TKMDBGrid::gbCornerMulti: return CornerPicture(false);
    case TKMDBGrid::gbTemplate: return SignPicture(QStringLiteral("DTT"), 0x004080);
    case TKMDBGrid::gbPrepared: return SignPicture(QStringLiteral("STT"), 0x408000);
    default: return IndicatorPicture(Slot);
    }
}

// The raised look of a fixed cell of a 3D grid (Cell inclusive): a black line on its bottom and
// right, the shadow just inside, and with AllSides (a pressed title) the light on top and left.
void DrawRaisedCell(QPainter& P, const QRect& Cell, bool AllSides)
{
    const QColor Light = ToQColor(clBtnHighlight);
    const QColor Shadow = ToQColor(clBtnShadow);
    if (AllSides) {
        P.fillRect(QRect(Cell.left(), Cell.top(), Cell.width() - 1, 1), Light);
        P.fillRect(QRect(Cell.left(), Cell.top(), 1, Cell.height() - 1), Light);
    }
    // QRect's right() and bottom() are inclusive. In a cell 10 pixels high starting at 0 the
    // shadow lies in row 8 and the black line in row 9. Black is painted last so that it owns the
    // corners where the lines meet.
    P.fillRect(QRect(Cell.left(), Cell.bottom() - 1, Cell.width() - 1, 1), Shadow);
    P.fillRect(QRect(Cell.right() - 1, Cell.top(), 1, Cell.height() - 1), Shadow);
    P.fillRect(QRect(Cell.left(), Cell.bottom(), Cell.width(), 1), Qt::black);
    P.fillRect(QRect(Cell.right(), Cell.top(), 1, Cell.height()), Qt::black);
}

} // namespace

// ---- field type groups

bool IsStringFieldType(TFieldType T)
{
    return T == ftString || T == ftFixedChar || T == ftWideString || T == ftFixedWideChar;
}

// These types are named "(MEMO)" in a cell until DrawCellContent is told to show their text.
bool IsMemoFieldType(TFieldType T)
{
    return T == ftMemo || T == ftOraClob || T == ftWideMemo;
}

bool IsBytesFieldType(TFieldType T)
{
    return T == ftBytes || T == ftVarBytes;
}

// ---- text and picture output

void DrawCellText(QPainter& Canvas, const QRect& Rect, int DX, int DY, const QString& Text, TAlignment Alignment,
                  bool WordWrap)
{
    // The clip and background mode set here must not leak into the next output, so every path runs
    // down to the restore at the end.
    Canvas.save();
    Canvas.setClipRect(Rect, Qt::IntersectClip);
    Canvas.setBackgroundMode(Qt::TransparentMode);
    if (!WordWrap && !Text.contains(QLatin1Char('\r')) && !Text.contains(QLatin1Char('\n'))) {
        // One line, placed by hand; very long texts are cut, which keeps the drawing fast.
        QString S = Text;
        // A text of 1001 characters or more becomes its first 998 plus three dots, so the string
        // measured and drawn has at most 1001.
        if (S.size() > 1000)
            S = S.left(998) + QStringLiteral("...");
        const QFontMetrics M(Canvas.font());
        const int W = M.horizontalAdvance(S);
        // Right and centred text may not start left of the margin. In a cell at 0, 100 wide, with
        // DX 2, a right-aligned text of 40 starts at 100 - 40 - 3 = 57; one of 150 would start at
        // -53 and is held at 2, so its beginning stays visible.
        int X = Rect.left() + DX;
        if (Alignment == taRightJustify)
            X = std::max(Rect.left() + Rect.width() - W - 3, Rect.left() + DX);
        else if (Alignment == taCenter)
            X = std::max(Rect.left() + Rect.width() / 2 - W / 2, Rect.left() + DX);
        // Drawing at a point places the baseline there, hence the ascent added to the top margin.
        Canvas.drawText(QPoint(X, Rect.top() + DY + M.ascent()), S);
    } else {
        // The margin lies on the left here, and the next step moves it to the right for
        // right-aligned text. With a cell at 0, width 100 and DX 2, the box runs from 2 to 98, or
        // from 1 to 97 when right-aligned.
        QRect T(Rect.left() + DX, Rect.top() + DY, Rect.width() - 1 - DX, Rect.height() - 1 - DY);
        if (Alignment == taRightJustify)
            T = QRect(Rect.left() + 1, Rect.top() + DY, Rect.width() - 2 - DX, Rect.height() - 1 - DY);
        int Flags = Qt::AlignTop | Qt::TextExpandTabs;
        Flags |= Alignment == taRightJustify ? Qt::AlignRight : Alignment == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
        if (WordWrap)
            Flags |= Qt::TextWordWrap;
        QString S = Text;
        // Pairs must be replaced before single carriage returns; the other way round each pair
        // would turn into two line breaks.
        S.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        S.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        Canvas.drawText(T, Flags, S);
    }
    Canvas.restore();
}

// Turns Layout into a top margin: 1 centres, 2 puts the text at the bottom, any other value keeps
// it at the top. The height of one line is used, so the placing fits single-line text. In a cell
// 20 high with a 14-pixel font, DY is 3 for 1 and 6 for 2; the lower bounds keep the first line's
// top inside a cell that is too low.
void DrawCellTextLayout(QPainter& Canvas, const QRect& Rect, const QString& Text, TAlignment Alignment, int Layout,
                        bool WordWrap)
{
    const int DX = 2;
    const int TH = QFontMetrics(Canvas.font()).height();
    int DY = 2;
    if (Layout == 1)
        DY = std::max(1, (Rect.height() - TH) / 2);
    else if (Layout == 2)
        DY = std::max(2, Rect.height() - TH);
    DrawCellText(Canvas, Rect, DX, DY, Text, Alignment, WordWrap);
}

// Gives the size at which a picture fits the cell; a picture that already fits keeps its size and
// is not enlarged. For 200 by 100 in a cell of 50 by 40, fitting the height gives a width of 200 *
// 38 / 100 = 76, which exceeds 48, so the width is fitted instead: 48 by 24. Products are formed
// in 64 bits so large pictures do not overflow.
QSize FieldGraphicSize(const QRect& Rect, QSize Picture)
{
    int W = Picture.width();
    int H = Picture.height();
    if (W <= 0 || H <= 0)
        return {0, 0};
    if (Rect.width() < W || Rect.height() < H) {
        // Scaled down with its proportions, a pixel of margin on each side.
        W = int(qint64(Picture.width()) * (Rect.height() - 2) / Picture.height());
        if (W < Rect.width() - 2) {
            H = Rect.height() - 2;
        } else {
            W = Rect.width() - 2;
            H = int(qint64(Picture.height()) * (Rect.width() - 2) / Picture.width());
        }
    }
    // A cell under two pixels high or wide gives negative sizes, cut to 0 here. A very flat
    // picture can also round down to 0, and DrawFieldGraphic then draws nothing.
    return {std::max(0, W), std::max(0, H)};
}

void DrawFieldGraphic(QPainter& Canvas, const QRect& Rect, const QImage& Graphic, const TColumn* Column,
                      const TField* Field, bool IsStandardImage)
{
    if (Graphic.isNull())
        return;
    const QSize S = FieldGraphicSize(Rect, Graphic.size());
    const int W = S.width();
    const int H = S.height();
    if (W <= 0 || H <= 0)
        return;
    // These edges lie one past the last pixel, unlike QRect::right() and bottom(), so the centring
    // and the one-pixel margin below come out from the plain width and height.
    const int Right = Rect.left() + Rect.width();
    const int Bottom = Rect.top() + Rect.height();
    // Centred is the starting value, kept for standard pictures whatever the alignment and for
    // others when the alignment is centred.
    int X = (Right + Rect.left()) / 2 - W / 2;
    if (!IsStandardImage) {
        const TAlignment A = Column ? Column->Alignment() : FieldAlignment(Field);
        if (A == taRightJustify)
            X = Right - W - 1;
        else if (A == taLeftJustify)
            X = Rect.left() + 1;
    }
    const int Y = (Bottom + Rect.top()) / 2 - H / 2;
    const QRect Target(X, Y, W, H);
    Canvas.save();
    if (IsStandardImage) {
        // Kept at its pixel size, cut to the target, magenta left out over the brush colour.
        Canvas.setClipRect(Target, Qt::IntersectClip);
        // The ground comes from the painter's current brush, so the caller has to set the brush to
        // the cell's colour first, as DrawCellContent does.
        Canvas.fillRect(Target, Canvas.brush().color());
        DrawBitmapTransparent(Canvas, X, Y, Graphic, TransparentMagenta);
    } else {
        Canvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
        Canvas.drawImage(Target, Graphic);
    }
    Canvas.restore();
}

// Icons reach the common path through an image, so they get the same scaling and alignment as a
// decoded picture. An icon without a size draws nothing.
void DrawFieldGraphic(QPainter& Canvas, const QRect& Rect, const QIcon& Icon, const TColumn* Column,
                      const TField* Field)
{
    // Drawn at its own size first, then scaled like any picture.
    const QPoint S = GetIconSize(Icon);
    if (S.x() <= 0 || S.y() <= 0)
        return;
    QImage Natural(S.x(), S.y(), QImage::Format_ARGB32_Premultiplied);
    Natural.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the image is read, as Qt requires painting on
        // an image to be finished first.
        QPainter P(&Natural);
        Icon.paint(&P, QRect(0, 0, S.x(), S.y()));
    }
    DrawFieldGraphic(Canvas, Rect, Natural, Column, Field, false);
}

// ---- the grid's pictures

const QImage* TKMDBGrid::GetGridBitmap(int Slot)
{
    if (Slot < 0 || Slot >= gbCount)
        return nullptr;
    // Each picture is painted at its first request and kept in FGridBitmaps; later calls return
    // the stored image. Callers that dereference the pointer without a test must pass a slot
    // within range.
    QImage& Img = FGridBitmaps[size_t(Slot)];
    if (Img.isNull())
        Img = MakeGridPicture(Slot);
    return &Img;
}

// Chooses the picture of a cell. A null result tells DrawCellContent to write text instead.
// IsStandardImage decides how the picture is drawn: true for the grid's own signs, masked and
// unscaled, false for field or lent pictures, which are scaled and aligned.
QImage TKMDBGrid::CheckFieldGraphic(TDBGridCellParams& CellParams, const TField* AField, bool& IsStandardImage)
{
    IsStandardImage = false;
    // A bitmap put into the parameters by GetCellParams wins over the image index and the field's
    // content.
    if (!CellParams.Bitmap.isNull())
        return CellParams.Bitmap;
    int Slot = -1;
    switch (CellParams.FImageIndex) {
    case -2:
        if (!AField || AField->DataType() != ftGraphic)
            return {};
        // A picture field: decoded like any large object, whatever DrawGraphic says.
        {
            QImage G;
            try {
                const QByteArray Bytes = AField->AsBytes();
                // QBuffer wants a non-const array, but it is opened for reading only, so the bytes
                // stay unchanged. Bytes must outlive the buffer, which points at it.
                QBuffer B(const_cast<QByteArray*>(&Bytes));
                B.open(QIODevice::ReadOnly);
                qint32 Offset = 0;
                if (const auto Kind = GetGraphicClassOfStream(B, Offset))
                    G = DecodeFieldPicture(Bytes, *Kind, Offset);
            } catch (const std::exception&) {
                G = QImage();
            }
            if (!G.isNull())
                return G;
        }
        // Reached when the field could not be read, its signature was not recognised or decoding
        // failed: the large-object sign stands in for the picture.
        Slot = gbBlob;
        break;
    case 0:
        if (FAutoDetectBlobs)
            return FillBlobFieldGraphic(CellParams, AField, IsStandardImage);
        Slot = gbBlob;
        break;
    case 1: Slot = gbMemo; break;
    case 2: Slot = gbPic; break;
    case 3: Slot = gbOle; break;
    case 6: Slot = gbTrue; break;
    case 7: Slot = gbFalse; break;
    case 8: Slot = gbRtf; break;
    default: return {};
    }
    IsStandardImage = true;
    return *GetGridBitmap(Slot);
}

// Looks into a large object to pick its picture. The value is read only when pictures are switched
// on or the rows are zoomed; otherwise the kind stays unknown and the plain sign is returned,
// without fetching the data for each cell.
QImage TKMDBGrid::FillBlobFieldGraphic(TDBGridCellParams& CellParams, const TField* AField, bool& IsStandardImage)
{
    IsStandardImage = false;
    TStreamContentKind Kind = sckUnknown;
    if ((FDrawGraphic || FRowHeightsMultiplier > 0) && AField && IsBlobFieldType(AField->DataType())) {
        QByteArray Bytes;
        try {
            Bytes = AField->AsBytes();
        } catch (const std::exception&) {
            // No value to read: the cell falls back to its text.
            return {};
        }
        QBuffer B(&Bytes);
        B.open(QIODevice::ReadOnly);
        Kind = DetectStreamContent(&B);
        // Content recognised as one of the kinds from sckRTF to sckStaticReport has a sign of its
        // own, so no decoding is tried; anything else is tested for a picture.
        if (Kind < sckRTF || Kind > sckStaticReport) {
            qint32 Offset = 0;
            const auto GraphicKind = GetGraphicClassOfStream(B, Offset);
            QImage G;
            if (GraphicKind && Bytes.size() > 1)
                G = DecodeFieldPicture(Bytes, *GraphicKind, Offset);
            if (!G.isNull()) {
                // Leaves in the shared cell parameters the index that CheckFieldGraphic uses for
                // real pictures, in place of the one for large objects.
                CellParams.FImageIndex = -2;
                return G;
            }
        }
    }
    // From here the result is a sign. Bytes that are neither a known document nor a picture that
    // decodes end in the default case.
    IsStandardImage = true;
    switch (Kind) {
    case sckRTF: return *GetGridBitmap(gbRtf);
    case sckTextReport:
    case sckBinaryReport: return *GetGridBitmap(gbTemplate);
    case sckStaticReport: return *GetGridBitmap(gbPrepared);
    default: return *GetGridBitmap(gbBlob);
    }
}

// Decodes the picture that starts at Offset within the field's bytes. Every failure comes back as
// a null image and nothing is reported, so callers test isNull() and fall back to a sign.
QImage DecodeFieldPicture(const QByteArray& Data, TGraphicFileKind Kind, qint32 Offset)
{
    // Only the decoders of the kinds recognised by signature are ever asked.
    const char* Format = nullptr;
    switch (Kind) {
    case gfkBitmap: Format = "bmp"; break;
    case gfkPng: Format = "png"; break;
    case gfkJpeg: Format = "jpeg"; break;
    case gfkGif: Format = "gif"; break;
    case gfkIcon: Format = "ico"; break;
    // Metafiles are recognised by signature but have no decoder here, so their cells show the
    // sign.
    case gfkMetafile: return {};
    }
    // Also covers empty data: with size 0 and offset 0 the second test already holds.
    if (Offset < 0 || Offset >= Data.size())
        return {};
    // Copied from Offset onward so the reader finds the picture's header at position 0, past any
    // wrapper in front of it.
    QByteArray Bytes = Data.mid(Offset);
    QBuffer Buf(&Bytes);
    Buf.open(QIODevice::ReadOnly);
    QImageReader Reader(&Buf, Format);
    Reader.setDecideFormatFromContent(false);
    // The limit is in megabytes, and setAllocationLimit is a static function of QImageReader, so
    // it applies to every reader in the process and not just to this one.
    Reader.setAllocationLimit(TKMDBGrid::PictureAllocationLimitMB);
    // The size from the header is checked before any pixel memory is taken.
    const QSize S = Reader.size();
    // Counts four bytes per pixel, in 64 bits: 5000 by 4000 pixels need 80,000,000 bytes, about 76
    // MB. When the header yields no valid size the test is skipped, and the reader's allocation
    // limit still applies.
    if (S.isValid() &&
        qint64(S.width()) * S.height() * 4 > qint64(TKMDBGrid::PictureAllocationLimitMB) * 1024 * 1024)
        return {};
    QImage Img;
    if (!Reader.read(&Img))
        return {};
    return Img;
}

// ---- properties of the drawing

namespace {

// Stores the value and tells whether it differed, so a setter called with the current value causes
// no repaint.
template <class T>
bool Change(T& Field, const T& Value)
{
    if (Field == Value)
        return false;
    Field = Value;
    return true;
}

} // namespace

void TKMDBGrid::SetFlat(bool Value)
{
    if (Change(FFlat, Value))
        InvalidateGrid();
}

void TKMDBGrid::SetShowLogo(bool Value)
{
    // Change has to be the left operand: with the order reversed, an active link would
    // short-circuit the test and the new value would not be stored. The logo shows only while the
    // link is inactive, so only then is a repaint needed.
    if (Change(FShowLogo, Value) && !DataLink()->Active())
        InvalidateGrid();
}

void TKMDBGrid::SetLogoText(const QString& Value)
{
    if (Change(FLogoText, Value) && !DataLink()->Active())
        InvalidateGrid();
}

void TKMDBGrid::SetDrawGraphic(bool Value)
{
    // The reverse of the logo setters: this option affects data cells, so a repaint is needed only
    // while the link is active.
    if (Change(FDrawGraphic, Value) && DataLink()->Active())
        InvalidateGrid();
}

void TKMDBGrid::SetAutoDetectBlobs(bool Value)
{
    if (Change(FAutoDetectBlobs, Value) && DataLink()->Active())
        InvalidateGrid();
}

void TKMDBGrid::SetExtraOptions(TExtraGridOptions Value)
{
    if (Change(FExtraOptions, Value))
        InvalidateGrid();
}

// ---- cells

// What one cell's drawing works on; nothing survives the cell.
struct TKMDBGrid::TCellDraw {
    // Index into Columns(); negative in the indicator columns.
    qint32 DataCol = -1;
    // Row among the records shown; negative in the title rows.
    qint32 DataRow = -1;
    QRect Rect;
    TGridDrawState State = 0;
    // Null while the link is inactive and in cells that belong to no column, the corner button
    // among them.
    TColumn* Column = nullptr;
    TField* Field = nullptr;
    QString Text;
    bool CornerCell = false;
    // Set for data cells only; title cells keep false.
    bool Selected = false;
    bool SpecialHighlight = false;
    bool Pressed = false;
    int SortDirection = 0; // 0 none, 1 descending, 2 ascending
    // The cell's colour after GetCellParams has had its say; not used as the ground of a fixed or
    // highlighted cell.
    QColor Brush;
    QFont Font;
    TColor FontColor = clWindowText;
};

bool TKMDBGrid::HighlightCell(qint32, qint32, TGridDrawState State)
{
    // CurrentRowSelected asks about the active record, so DrawCell has to make this row's record
    // active before it calls here.
    const bool MultiSelected = (Options() & dgMultiSelect) && DataLink()->Active() && SelectedRows().CurrentRowSelected();
    const bool Highlight = (State & gdSelected) || (State & gdRowSelected) || MultiSelected;
    // The focused cell is left without the highlight unless whole rows or several rows can be
    // selected. A cell that is selected but not focused is highlighted in either case.
    return Highlight && (!(State & gdFocused) || (Options() & (dgRowSelect | dgMultiSelect)));
}

void TKMDBGrid::DrawColumnCell(const QRect& Rect, int DataCol, TColumn* Column, TGridDrawState State)
{
    // The cell itself is drawn by DrawCell; this is the owner's hook.
    if (OnDrawColumnCell)
        OnDrawColumnCell(this, Rect, DataCol, Column, State);
}

// Sorts each cell into one of three paths: indicator cells go to the base grid, titles and cells
// without data take default parameters, and data cells read their record first. The last two pass
// through GetCellParams, whose answers are copied back into D before DrawCellContent paints.
void TKMDBGrid::DrawCell(qint32 ACol, qint32 ARow, QRect ARect, TGridDrawState AState)
{
    QPainter& P = *Canvas();
    TCellDraw D;
    D.Rect = ARect;
    D.State = AState;
    D.CornerCell = isEnabled() && FEnableCornerButton && FCornerButtonStyle != TCornerButtonStyle::cbsNone &&
                   IndicatorOffset() > 0 && ACol == 0 && ARow == 0;
    const bool ColLinesAndRowLines = (Options() & dgColLines) && (Options() & dgRowLines);

    // The indicator column as the base grid draws it, with the raised edge of a 3D grid.
    if ((AState & gdFixed) && !D.CornerCell && ACol < IndicatorOffset()) {
        // This path returns before the painter's state is saved, as the one for hidden columns
        // does, so neither owes a restore.
        TDBGrid::DrawCell(ACol, ARow, ARect, AState);
        if (ColLinesAndRowLines && !(AState & gdPressed) && !FFlat)
            DrawRaisedCell(P, ARect, false);
        return;
    }

    // With both offsets at 1, grid cell (3, 0) becomes column 2, row -1, which marks it as a
    // title; the corner cell (0, 0) becomes -1, -1.
    D.DataRow = ARow - TitleOffset();
    D.DataCol = ACol - IndicatorOffset();
    if (DataLink()->Active() && D.DataCol >= 0 && D.DataCol < Columns().Count()) {
        D.Column = Columns()[D.DataCol];
        D.Field = D.Column->Field();
        if (!D.Column->Visible())
            return;
    }
    P.save();
    // One parameter object is reused from cell to cell, so a value not assigned before
    // GetCellParams is the one the previous cell left behind.
    TDBGridCellParams& C = FCellParams;
    if (D.DataRow < 0 || !DataLink()->Active()) {
        C.Font = D.DataRow < 0 ? TitleFont() : font();
        C.FontColor = clWindowText;
        C.SetBackColor(clBtnFace);
        C.State = D.State;
        C.Text.clear();
        C.Alignment = taLeftJustify;
        GetCellParams(D.Column, ACol, ARow, C);
        D.State = C.State;
        D.Text = C.Text;
        D.Brush = ToQColor(C.BackColor);
        D.Font = C.Font;
        D.FontColor = C.FontColor;
        DrawCellContent(D);
    } else if (D.Field) {
        // The grid can show more rows than there are records; those rows have colours and
        // parameters but no content.
        const bool HasRecord = D.DataRow < DataLink()->RecordCount();
        QString Error;
        if (HasRecord) {
            // Field reads now refer to this row's record. The link must stay there through
            // GetCellParams and DrawCellContent, which may read the field again, and is set to -1
            // afterwards.
            DataLink()->SetActiveRecord(D.DataRow);
            try {
                // A null field is still shown when its string form is not empty.
                if (!D.Field->IsNull() || !D.Field->AsString().isEmpty()) {
                    // Large objects are named, not read as text: their cells show pictures.
                    const TFieldType T = D.Field->DataType();
                    // Dates, times and numbers in the user's format settings.
                    D.Text = IsMemoType(T)         ? QStringLiteral("(MEMO)")
                             : IsBlobFieldType(T) ? QStringLiteral("(BLOB)")
                                                  : D.Field->DisplayText();
                    if (FTrimTrailingSpaces && IsStringType(D.Field->DataType()))
                        D.Text = TrimRight(D.Text);
                }
            } catch (const std::exception& E) {
                // A failed read leaves the cell empty and goes on to GetCellParams as
                // CellErrorMsg, so one bad value does not stop the grid from drawing.
                D.Text.clear();
                Error = QString::fromUtf8(E.what());
            }
        }
        D.Font = D.Column->Font();
        D.FontColor = D.Column->FontColor();
        if (D.State & gdFixed) {
            // Frozen columns: the fixed colour, and the title font unless the column has its own.
            D.Brush = FixedColor();
            // A column counts as having no font of its own when its font equals the grid's and its
            // colour is the default one. Only the font is exchanged here; the font colour stays
            // the column's.
            if (D.Column->Font() == font() && D.Column->FontColor() == clWindowText) {
                D.Font = TitleFont();
            }
        }
        // Without default drawing the highlight is left to the owner, and frozen columns keep the
        // fixed colour even in a selected row.
        D.Selected = isEnabled() && DefaultDrawing() && !(D.State & gdFixed) && HighlightCell(ACol, ARow, D.State);
        if (D.Selected) {
            D.Brush = ToQColor(clHighlight);
            D.FontColor = clHighlightText;
        } else if (!(D.State & gdFixed)) {
            D.Brush = ToQColor(HasRecord ? D.Column->Color() : clInactiveBorder);
        }
        if (!isEnabled())
            D.FontColor = clGrayText;
        C.Font = D.Font;
        C.FontColor = D.FontColor;
        TColor Back = QColorToColor(D.Brush);
        // No colour, and 0 (black), are replaced by the grid's own colour before GetCellParams
        // sees the value. GetCellParams can still set black itself.
        if (Back == clNone || Back == 0)
            Back = QColorToColor(Color());
        C.SetBackColor(Back);
        C.CellErrorMsg = Error;
        C.State = D.State;
        C.Text = D.Text;
        C.DataType = D.Field->DataType();
        C.Alignment = FieldAlignment(D.Field);
        C.SpecialHighlight = false;
        GetCellParams(D.Column, ACol, ARow, C);
        D.SpecialHighlight = C.SpecialHighlight;
        D.State = C.State;
        D.Text = C.Text;
        D.Brush = ToQColor(C.BackColor);
        D.Font = C.Font;
        D.FontColor = C.FontColor;
        // A row without a record has already been through GetCellParams, so it can be coloured,
        // but it gets no text, picture or owner's hook.
        if (HasRecord)
            DrawCellContent(D);
        else
            P.fillRect(ARect, D.Brush);
        DataLink()->SetActiveRecord(-1);
    }
    P.restore();
}

// Paints in layers, each over the last: ground, raised edge, selected-column line, corner picture,
// then the data or the title. It may rely on the active record being set for data cells.
void TKMDBGrid::DrawCellContent(TCellDraw& D)
{
    QPainter& P = *Canvas();
    const bool Fixed = D.State & gdFixed;
    // Takes one pixel off each side for the cell's frame; the raised look below widens the
    // rectangle by the same pixel to reach the cell's real edge.
    if (Fixed && (Options() & dgColLines) && (Options() & dgRowLines))
        D.Rect.adjust(1, 1, -1, -1);
    QRect R = D.Rect;

    D.Pressed = (D.State & gdPressed) && Fixed && (Options() & dgTitles) && (Options() & dgTitleClick) &&
                D.DataRow < TitleOffset();
    if (D.Pressed)
        CanClickTitle(D.DataCol + IndicatorOffset(), D.DataRow + TitleOffset(), D.Pressed);
    // The state flag is brought into line with Pressed, so DrawCellBackground and the owner's hook
    // do not see a pressed state that was refused here.
    if (D.Pressed)
        D.State |= gdPressed;
    else
        D.State &= ~TGridDrawState(gdPressed);

    // Background, and the colour the text lies on.
    QColor Under;
    // SpecialHighlight lets a selected cell keep the colour from its parameters: it takes the
    // plain fill below.
    if (D.Selected && !Fixed && !D.SpecialHighlight) {
        DrawCellHighlight(P, R, D.State);
        Under = palette().color(QPalette::Active, QPalette::Highlight);
    } else if (!Fixed) {
        P.fillRect(R, D.Brush);
        Under = D.Brush;
    } else {
        Under = D.Column ? ToQColor(D.Column->Title().Color()) : FixedColor();
        DrawCellBackground(P, R, Under, D.State);
    }

    // The raised look of a 3D grid's fixed cells.
    if (Fixed && !FFlat)
        DrawRaisedCell(P, R.adjusted(-1, -1, 1, 1), D.Pressed);

    // The title of the selected column gets an orange line on top.
    if (Fixed && isEnabled() && D.DataCol >= 0 && D.DataCol == SelectedIndex() &&
        (FExtraOptions & egoFixedRowShowSelected)) {
        // With R starting at 10 and 50 wide, the line covers 9 to 60 in a flat grid and 9 to 59 in
        // a 3D one, where the last column belongs to the black edge.
        const int RightEnd = R.left() + R.width() + (FFlat ? 1 : 0);
        P.fillRect(QRect(R.left() - 1, R.top() - 1, RightEnd - R.left() + 1, 2), ToQColor(SelectedColumnMark));
    }

    if (D.CornerCell) {
        const QImage* Pic = GetGridBitmap(FCornerButtonStyle == TCornerButtonStyle::cbsSingleRecordView
                                              ? gbCornerSingle
                                              : gbCornerMulti);
        const int Shift = D.Pressed ? 1 : 0;
        // The sum is twice the middle of the cell, halved again. A pressed button moves its
        // picture one pixel right and down, the same step the titles take.
        const int X = (R.left() + R.left() + R.width()) / 2 - Pic->width() / 2 + Shift;
        const int Y = (R.top() + R.top() + R.height()) / 2 - Pic->height() / 2 + Shift + 1;
        DrawBitmapTransparent(P, X, Y, *Pic, TransparentMagenta);
    }

    if (D.DataRow >= 0) {
        bool IsStandardImage = false;
        QImage G;
        if (DefaultDrawing() && D.Field)
            G = CheckFieldGraphic(FCellParams, D.Field, IsStandardImage);
        // Must come before DrawFieldGraphic, which fills the ground of a standard picture with
        // this brush.
        P.setBrush(D.Brush);
        if (G.isNull()) {
            P.setFont(D.Font);
            // Column and title colours chosen for a light face, and a palette's selection
            // colours, are made readable on what lies under the text; a disabled grid keeps its
            // faint grey.
            const QColor Ink = ToQColor(D.FontColor);
            P.setPen(Under.alpha() == 255 && isEnabled() ? ReadableTextColor(Ink, Under) : Ink);
            const TFieldType T = D.Field ? D.Field->DataType() : ftUnknown;
            const bool Zoomed = FRowHeightsMultiplier > 0;
            // Replaces the "(MEMO)" put into Text by DrawCell with the real content, read from the
            // field at this point. Zoomed rows show it in any case, with word wrap.
            if (D.Field && IsMemoType(T) && (Zoomed || FShowMemo)) {
                try {
                    DrawCellTextLayout(P, R, D.Field->AsString(), FCellParams.Alignment, 0, Zoomed);
                } catch (const std::exception&) {
                    // An unreadable memo stays empty.
                }
            } else {
                // Bytes are written as hexadecimal text in place of the display text; an error
                // while reading leaves the cell empty.
                if (D.Field && IsByteType(T) && (Zoomed || FShowBytes) && !D.Field->IsNull()) {
                    try {
                        D.Text = BytesToHexStr(D.Field->AsBytes());
                    } catch (const std::exception&) {
                        D.Text.clear();
                    }
                }
                if (!D.Text.isEmpty())
                    DrawCellTextLayout(P, R, D.Text, FCellParams.Alignment, 0, Zoomed && !D.Field->IsNull());
            }
        } else {
            DrawFieldGraphic(P, R, G, D.Column, D.Field, IsStandardImage);
        }
        // A lent picture serves one cell only.
        FCellParams.Bitmap = QImage();
        // Called after the default drawing, so the owner paints over it, with the state as
        // corrected above.
        DrawColumnCell(R, D.DataCol, D.Column, D.State);
    } else {
        DrawTitleContent(D, R);
    }
}

void TKMDBGrid::DrawTitleContent(TCellDraw& D, QRect TR)
{
    QPainter& P = *Canvas();
    // Works out the sort direction afresh at every drawing from the dataset's own settings, so the
    // marker needs no state of its own in the grid.
    if (D.Field && FAutoSort) {
        if (const auto* Table = qobject_cast<const TKMTable*>(DataLink()->DataSet())) {
            // A table sorts ascending by its index field names.
            if (TextInDelimitedList(D.Field->FieldName(), Table->IndexFieldNames(), QLatin1Char(';')))
                D.SortDirection = 2;
        } else {
            // Other datasets are asked through FindSortField, which also reports whether the field
            // is sorted downwards.
            int Position = 0, Length = 0;
            bool Descending = false;
            if (FindSortField(D.Field->FieldName(), Position, Length, Descending))
                D.SortDirection = Descending ? 1 : 2;
        }
    }
    if (D.SortDirection != 0) {
        const bool RTL = UseRightToLeftAlignment();
        // The marker takes its place first and the caption gets the rest. With TR at 0 and 100
        // wide, the marker is placed at 88 and the caption's last pixel becomes 87; right to left,
        // the marker is at 4 and the caption begins at 16.
        DrawSortMarker(D, RTL ? TR.left() + 4 : TR.left() + TR.width() - 12, 2);
        if (RTL)
            TR.setLeft(TR.left() + 16);
        else
            TR.setRight(TR.right() - 12);
    }
    // Tested after the marker, so a sorted column without a caption still shows its direction.
    if (!D.Column || D.Column->Title().Caption().isEmpty())
        return;
    const TColumnTitle& T = D.Column->Title();
    P.setFont(T.Font());
    P.setPen(ToQColor(T.FontColor()));
    P.setBrush(ToQColor(T.Color()));
    if (D.Pressed)
        TR.translate(1, 1);
    if (FInitRowHeight < RowHeights(0)) {
        // A zoomed title row shows the whole caption.
        DrawCellTextLayout(P, TR, T.Caption(), T.Alignment(), 0, true);
    } else {
        // The title font has to be on the painter by now, since the caption is fitted to the width
        // with that painter. The 2 taken off matches the left margin of DrawCellTextLayout.
        const QString S = FitTextToWidth(T.Caption(), P, TR.width() - 2);
        DrawCellTextLayout(P, TR, S, T.Alignment(), 1, false);
    }
}

// Draws a triangle 9 pixels wide and 5 high, pointing up for ascending. For X 88 and Y 2 the tip
// is at (91, 4) and the base runs from 87 to 95 in row 8; descending swaps the two rows. The
// caller must have set a direction, as anything but 2 points down.
void TKMDBGrid::DrawSortMarker(const TCellDraw& D, int X, int Y)
{
    QPainter& P = *Canvas();
    if (D.Pressed) {
        ++X;
        ++Y;
    }
    P.save();
    P.setRenderHint(QPainter::Antialiasing, false);
    P.setPen(ToQColor(FSortMarkerColor));
    P.setBrush(ToQColor(FSortMarkerColor));
    if (D.SortDirection == 2) {
        const QPoint Up[3] = {{X + 3, Y + 2}, {X - 1, Y + 6}, {X + 7, Y + 6}};
        P.drawPolygon(Up, 3);
    } else {
        const QPoint Down[3] = {{X + 3, Y + 6}, {X - 1, Y + 2}, {X + 7, Y + 2}};
        P.drawPolygon(Down, 3);
    }
    P.restore();
}

// ---- the grid without data

void TKMDBGrid::Paint()
{
    // Without an active link the base grid does not paint at all, so titles and indicator are
    // absent and the whole viewport belongs to the logo.
    if (DataLink()->Active()) {
        TDBGrid::Paint();
        return;
    }
    PaintLogo();
}

QString TKMDBGrid::LogoNotice()
{
    return QStringLiteral("Database reporting for everyone");
}

void TKMDBGrid::PaintLogo()
{
    QPainter& P = *Canvas();
    const QRect Client = viewport()->rect();
    // The ground is filled even when the logo is switched off; otherwise the last drawn data would
    // stay visible.
    P.fillRect(Client, Color());
    if (!FShowLogo)
        return;
    P.save();
    P.setBackgroundMode(Qt::TransparentMode);
    P.setBrush(Qt::NoBrush);
    P.setPen(ToQColor(clGrayText));
    const QFont Base = font();
    // A QFont holds its size either in points or in pixels, and Qt reports -1 for the other, so
    // the one in use is scaled. A 9-point font times 1.2 gives 10.8, rounded to 11.
    const auto Scaled = [&](double Factor, bool Bold) {
        QFont F = Base;
        if (Base.pointSizeF() > 0)
            F.setPointSizeF(std::round(Base.pointSizeF() * Factor));
        else
            F.setPixelSize(int(std::round(Base.pixelSize() * Factor)));
        F.setBold(Bold);
        return F;
    };
    // A text set by the owner replaces the title, notice and icon altogether and is centred in the
    // viewport.
    if (!FLogoText.isEmpty()) {
        P.setFont(Scaled(1.2, true));
        P.drawText(Client, Qt::AlignCenter | Qt::TextSingleLine, FLogoText);
    } else {
        const QString Title = QGuiApplication::applicationDisplayName();
        const QFont TitleFont = Scaled(2.0, true);
        const QFontMetrics TM(TitleFont);
        const QFontMetrics NM(Base);
        const int TitleH = TM.height();
        // The box is as wide as the longer of the two lines, so both are centred on a common axis
        // without either being cut. Its three title heights leave room for the notice below the
        // title.
        QRect R(20, 10, std::max(TM.horizontalAdvance(Title), NM.horizontalAdvance(LogoNotice())), 3 * TitleH);
        P.setFont(TitleFont);
        P.drawText(R, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, Title);
        // setTop moves only the upper edge and keeps the bottom. With a title 30 pixels high the
        // box shrinks from 10-99 to 42-99.
        R.setTop(R.top() + TitleH + 2);
        P.setFont(Base);
        P.drawText(R, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, LogoNotice());
        const QIcon Icon = QGuiApplication::windowIcon();
        if (!Icon.isNull()) {
            // The icon hangs on the same axis as the lines: half of its 32 pixels go to the left,
            // and its top lies two text lines below the top of the notice.
            const int Middle = R.left() + R.width() / 2;
            Icon.paint(&P, QRect(Middle - 16, R.top() + 2 * NM.height(), 32, 32));
        }
    }
    P.restore();
}
