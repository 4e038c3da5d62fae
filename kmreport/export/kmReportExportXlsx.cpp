// The XLSX report exporter.
#include "kmReportExportXlsx.h"

#include "KMReport.h"
#include "KMReport_Options.h"
#include "KMReport_Pictures.h"
#include "KMReport_Printable.h"
#include "KMReport_Routines.h"
#include "KMReport_Shapes.h"
#include "KMReport_TextObjects.h"
#include "kmMiscUtils.h"
#include "kmRtlFloat.h"

using namespace kmReportColor;

namespace {

// The pen style that draws no line: FrameToXlsxBorderStyle gives no border for it, whatever the
// frame bits and pen width say.
constexpr qint32 ClearPen = 5;

TXlsxCellAlignment DefaultAlignment()
{
    return MakeXlsxCellAlignment(xhaLeft, xvaBottom, 0, false);
}

// The fill of an object's background: white and an empty colour give no fill.
bool BackgroundFill(const TKMPrintable* Obj, TXlsxFillStyle& Fill)
{
    // Fill is set on every path, so a caller can hand it to AddStyle even when the result is
    // false.
    Fill = TkmXlsxDocument::DefaultFillStyle();
    if (Obj->BackgroundColor().isEmpty())
        return false;
    const TColor C = HtmlToColor(Obj->BackgroundColor());
    Fill = MakeXlsxFillStyle(C);
    // For white, Fill holds the white style although the result is false, so callers must go by
    // the result and not by Fill.
    return C != clWhite && C != clNone;
}

} // namespace

// Pen style and width are turned into one line style, which the frame bits then switch on side by
// side. Frame 5 (1 + 4) with pen style 1 and width 2 gives a medium dashed line on the left and
// the top, and none on the right and the bottom.
TXlsxBorderStyle FrameToXlsxBorderStyle(const TKMPrintable* Obj)
{
    const quint16 Frame = Obj->Frame();
    const qint32 W = Obj->PenWidth();
    TXlsxCellBorderStyle Style = xcbsNone;
    if (Obj->PenStyle() != ClearPen && W > 0) {
        switch (Obj->PenStyle()) {
        case 1: Style = W == 1 ? xcbsDashed : xcbsMediumDashed; break;
        // Spreadsheet borders have no heavier dotted line, so the width plays no part here.
        case 2: Style = xcbsDotted; break;
        case 3: Style = W == 1 ? xcbsDashDot : xcbsMediumDashDot; break;
        case 4: Style = W == 1 ? xcbsDashDotDot : xcbsMediumDashDotDot; break;
        // Any other pen style is drawn solid: width 1 is thin, 2 medium, 3 and more thick.
        default: Style = W == 1 ? xcbsThin : (W == 2 ? xcbsMedium : xcbsThick); break;
        }
    }
    const TColor C = HtmlToColor(Obj->LineColor());
    return MakeXlsxBorderStyle((Frame & 1) ? Style : xcbsNone, (Frame & 2) ? Style : xcbsNone,
                               (Frame & 4) ? Style : xcbsNone, (Frame & 8) ? Style : xcbsNone, C, C, C, C);
}

TkmReportExportXlsx::TkmReportExportXlsx(TKMReport* AReport)
    : TkmReportExport(AReport), FDoc(std::make_unique<TkmXlsxDocument>())
{
    // The document is given the file name itself in BeginExport, so the base's stream is not used.
    UseBaseStream = false;
}

TkmReportExportXlsx::~TkmReportExportXlsx() = default;

void TkmReportExportXlsx::BeginExport()
{
    TkmReportExport::BeginExport();
    FRowOpened = false;
    FPageInfos.clear();
    // The first band raises this to 0; rows opened before any band carry the tag -1 and style 0,
    // which ApplyBandStyles takes as having no band.
    FLastBandNumber = -1;
    FLastBandStyleIndex = 0;
    FDoc->FileName = FileName;
    FDoc->UseSharedStrings = true;
    FDoc->WriteHeader();
    // There is one sheet for all pages, so paper size, orientation and margins are set once, from
    // the report's own page options.
    const TkmReportPageOptions* PO = Report()->PageOptions();
    FDoc->AddSheet(QStringLiteral("Sheet1"), XlsxPaperSizeFromName(PO->PaperSizeName()), PO->Landscape(),
                   PixelsToInches(PO->LeftMarginPix()), PixelsToInches(PO->RightMarginPix()),
                   PixelsToInches(PO->TopMarginPix()), PixelsToInches(PO->BottomMarginPix()));
}

// The rows were handed over page by page in EndPage, so only the closing part of the document
// remains to be written.
void TkmReportExportXlsx::EndExport()
{
    FDoc->WriteFooter();
}

void TkmReportExportXlsx::BeginPage(qint32 PageNum)
{
    // The rows of the page before already went to the document in its EndPage. The new page's info
    // is appended before the base gets control, because OpenRow writes to FPageInfos.last().
    FPageTableRows.clear();
    FPageInfos.append(TPageInfo{});
    TkmReportExport::BeginPage(PageNum);
}

// The height in pixels is the distance from the current row's grid line to the next one: with
// positions 0, 20, 55 and FCurRow 1 it is 35. The last line has no successor and gives 0.
qint32 TkmReportExportXlsx::GridRowHeight() const
{
    if (FCurRow >= 0 && FCurRow + 1 < FRowPositions.size())
        return FRowPositions[FCurRow + 1] - FRowPositions[FCurRow];
    return 0;
}

void TkmReportExportXlsx::OpenRow()
{
    TkmReportExport::OpenRow();
    if (FCurRow == 0) {
        for (qsizetype I = 1; I < FColumnPositions.size(); ++I) {
            const qint32 W = qint32(Round(PixelsToXlsxColWidth(FColumnPositions[I] - FColumnPositions[I - 1])));
            if (W > 0)
                FDoc->AddColSetting(MakeXlsxColSetting(qint32(I), qint32(I), W, W, true));
        }
    }
    FPageTableRows.append(TXlsxTableRow{});
    // ApplyMergedBorders subtracts this row from sheet rows to find them in the page's table.
    if (FPageInfos.last().FirstRow == -1)
        FPageInfos.last().FirstRow = FCurRow;
    FRowOpened = true;
}

void TkmReportExportXlsx::CloseRow()
{
    if (FPageTableRows.isEmpty())
        return;
    // The row is filled up to the right edge of the grid, since band fills and frames are applied
    // cell by cell and would otherwise stop at the last object.
    while (FCurCol < FColCount - 1) {
        AddEmptyCell();
        ++FCurCol;
    }
    TXlsxTableRow& Row = FPageTableRows.last();
    // A height of 0 means none has been set yet; AddEmptyRow sets its own before it closes the
    // row.
    if (Row.Height == 0) {
        const qint32 H = GridRowHeight();
        if (H > 0) {
            Row.Height = H;
            Row.CustomHeight = true;
        }
    }
    FRowOpened = false;
}

// Adds a cell at FCurCol without moving on; the caller must advance FCurCol itself.
void TkmReportExportXlsx::AddEmptyCell()
{
    if (FPageTableRows.isEmpty())
        return;
    TXlsxTableCell C;
    C.Index = FCurCol;
    FPageTableRows.last().Cells.append(C);
}

void TkmReportExportXlsx::AddEmptyRow()
{
    // GridRowHeight goes by FCurRow, so the row has to be opened before its height is asked for.
    OpenRow();
    FPageTableRows.last().Height = GridRowHeight();
    FPageTableRows.last().CustomHeight = true;
    CloseRow();
}

void TkmReportExportXlsx::AddMergedRange(qint32 Row1, qint32 Col1, qint32 Row2, qint32 Col2)
{
    const qint32 Index = FDoc->AddMergedCell(Row1, Col1, Row2, Col2);
    // A negative index means that there is no range to record. Otherwise the page's first and last
    // index mark its stretch in the document's list, which runs over all pages.
    if (Index < 0)
        return;
    TPageInfo& Info = FPageInfos.last();
    if (Info.FirstMergeCellsIndex == -1)
        Info.FirstMergeCellsIndex = Index;
    Info.LastMergeCellsIndex = Index;
}

// The result is a null image when there is nothing to show, and callers test for that before they
// add it.
QImage TkmReportExportXlsx::ObjectPicture(TKMPrintable* Obj) const
{
    QImage Bitmap;
    if (auto* Picture = qobject_cast<TKMImage*>(Obj)) {
        // A picture object without a picture (a null field, a missing file) has nothing to show.
        if (Picture->Bitmap()->Empty())
            return Bitmap;
        // An unstretched picture goes out as its original image; stretched ones, shapes and check
        // boxes are rendered by the object itself below.
        if (!Picture->Stretch())
            return Picture->Bitmap()->Image();
    }
    Obj->GetBitmap(false, &Bitmap);
    return Bitmap;
}

// Works in a fixed order: bring the sheet down to the object's row, let a band replace the current
// band style, open the row with that style, then place the cell. Objects must therefore come in
// row order, with a band ahead of the objects that lie on it.
void TkmReportExportXlsx::WriteObject(TKMPrintable* Obj, bool OutsideBand, QRect&, const TkmCellPos& Position)
{
    if (!Obj)
        return;
    // An object outside every band becomes a picture at the current row, without a cell.
    if (OutsideBand) {
        const QImage Bitmap = ObjectPicture(Obj);
        // FCurRow is still negative before the first row is opened, hence the lower limit of 0.
        if (!Bitmap.isNull())
            FDoc->AddImage(Bitmap, Position.Col(), qMax(FCurRow, 0), 0, 0);
        return;
    }
    // Rows without objects are still written, to keep the vertical distances. With FCurRow 3 and
    // an object in row 7, row 3 is closed and rows 4 to 6 are added empty; row 7 is opened further
    // down. The empty rows take the style of the previous band, so this must come before a new
    // band changes it.
    if (FCurRow < Position.Row()) {
        if (FRowOpened)
            CloseRow();
        while (FCurRow < Position.Row() - 1) {
            AddEmptyRow();
            FPageTableRows.last().StyleIndex = FLastBandStyleIndex;
            FPageTableRows.last().Tag = FLastBandNumber;
        }
    }
    if (qobject_cast<TKMBand*>(Obj)) {
        TXlsxFillStyle Fill;
        const bool UseFill = BackgroundFill(Obj, Fill);
        FLastBandStyleIndex = FDoc->AddStyle(false, UseFill, Obj->Frame() != 0, false, TkmXlsxDocument::DefaultFontStyle(),
                                             Fill, FrameToXlsxBorderStyle(Obj), TkmXlsxDocument::DefaultNumberStyle(),
                                             DefaultAlignment());
        // Each band gets a number of its own even if its style equals the last one's, so that
        // ApplyBandStyles can tell where one band ends and the next begins.
        ++FLastBandNumber;
    }
    // Only a newly opened row takes the current band's style and number; a row that is already
    // open keeps those it has.
    if (FCurRow < Position.Row()) {
        OpenRow();
        FPageTableRows.last().StyleIndex = FLastBandStyleIndex;
        FPageTableRows.last().Tag = FLastBandNumber;
    }
    if (qobject_cast<TKMBand*>(Obj))
        return;
    // The table is emptied for each page while FCurRow runs on, so the row may count as reached
    // although the page has no row yet.
    if (FPageTableRows.isEmpty())
        OpenRow();

    qint32 C = Position.Col();
    auto* Image = qobject_cast<TKMImage*>(Obj);
    auto* Shape = qobject_cast<TKMShape*>(Obj);
    auto* Check = qobject_cast<TKMCheckbox*>(Obj);
    const bool AsPicture = Image || Shape || (Check && CheckboxesAsImages);
    qint32 ColSpan = Position.ColSpan();
    qint32 RowSpan = Position.RowSpan();
    // FCurCol is the next free column. With cells written up to column 3 it is 4: a label meant
    // for column 2 moves to 4, while a picture stays anchored at 2.
    if (FCurCol > C) {
        // The column is taken by an earlier object of the row: a picture is still anchored at
        // its own column, but no cell is made, so that the row's cells keep their columns. A
        // value goes into the next free cell of the row, as in the XLS export, on its own.
        if (AsPicture) {
            const QImage Bitmap = ObjectPicture(Obj);
            if (!Bitmap.isNull())
                FDoc->AddImage(Bitmap, C, FCurRow, 0, 0);
            return;
        }
        C = FCurCol;
        ColSpan = 1;
        RowSpan = 1;
    }
    // Skipped columns get empty cells so that a cell's place in the list equals its column, which
    // ApplyMergedBorders relies on.
    while (FCurCol < C) {
        AddEmptyCell();
        ++FCurCol;
    }
    const qint32 CS = qMax(ColSpan, 1);
    const qint32 RS = qMax(RowSpan, 1);
    const qint32 L = C + CS - 1;

    TXlsxTableCell Cell;
    Cell.Index = C;
    Cell.URL = Obj->HyperLink();
    Cell.ColSpan = ColSpan;
    Cell.RowSpan = RowSpan;
    TXlsxFillStyle Fill;
    const bool UseFill = BackgroundFill(Obj, Fill);
    const bool UseBorder = Obj->Frame() != 0;
    if (AsPicture || Check) {
        // A shape's own background and frame are not given to its cell, which can still take those
        // of the band.
        if (!Shape)
            Cell.StyleIndex = FDoc->AddStyle(false, UseFill, UseBorder, false, TkmXlsxDocument::DefaultFontStyle(), Fill,
                                             FrameToXlsxBorderStyle(Obj), TkmXlsxDocument::DefaultNumberStyle(),
                                             DefaultAlignment());
        if (AsPicture) {
            const QImage Bitmap = ObjectPicture(Obj);
            if (!Bitmap.isNull())
                FDoc->AddImage(Bitmap, C, FCurRow, 0, 0);
        } else {
            Cell.Data = Check->GetChecked() ? QStringLiteral("1") : QStringLiteral("0");
            Cell.DataType = xdtBoolean;
        }
    } else if (auto* Label = qobject_cast<TKMLabel*>(Obj)) {
        const TFontStyles Styles = LabelFontStyleToFontStyles(Label->FontStyle());
        // An empty foreground colour is the automatic colour (clNone), never white text.
        const TColor Fore = Label->ForegroundColor().isEmpty() ? clNone : HtmlToColor(Label->ForegroundColor());
        const TXlsxFontStyle Font =
            MakeXlsxFontStyle(Label->FontName(), Label->FontSize(), Styles.testFlag(fsBold), Styles.testFlag(fsItalic),
                              Styles.testFlag(fsUnderline), Styles.testFlag(fsStrikeOut), Fore);
        // Values other than 1 and 2 fall back to left here and to top below.
        const TXlsxHorzAlignment Horz = Label->Align() == 1 ? xhaRight : (Label->Align() == 2 ? xhaCenter : xhaLeft);
        const TXlsxVertAlignment Vert =
            Label->VertAlign() == 1 ? xvaBottom : (Label->VertAlign() == 2 ? xvaCenter : xvaTop);
        Cell.StyleIndex = FDoc->AddStyle(true, UseFill, UseBorder, false, Font, Fill, FrameToXlsxBorderStyle(Obj),
                                         TkmXlsxDocument::DefaultNumberStyle(),
                                         MakeXlsxCellAlignment(Horz, Vert, Label->TextAngle(), Label->WordWrap()));
        Cell.Data = Label->Text();
        Cell.DataType = xdtText;
    } else {
        return;
    }
    FPageTableRows.last().Cells.append(Cell);
    ++FCurCol;
    // The other columns of a span get cells too, because the right side of a merged frame is put
    // on the last of them.
    while (FCurCol <= L) {
        AddEmptyCell();
        ++FCurCol;
    }
    FCurCol = L + 1;
    // Both corners are inclusive and count in sheet rows: 3 columns by 2 rows from row 10, column
    // 2 give rows 10 to 11 and columns 2 to 4. The cells of the lower rows come into being when
    // those rows are written.
    if (CS > 1 || RS > 1)
        AddMergedRange(FCurRow, C, FCurRow + RS - 1, C + CS - 1);
}

// The frame of a merged object sits at first on its top left cell alone. It is spread here over
// the outline of the range, each cell getting just the sides that lie on the edge.
void TkmReportExportXlsx::ApplyMergedBorders()
{
    const TPageInfo& Info = FPageInfos.last();
    if (Info.FirstMergeCellsIndex < 0)
        return;
    const TXlsxMergedCells& Ranges = FDoc->SheetMergedCells();
    for (qint32 M = Info.FirstMergeCellsIndex; M <= Info.LastMergeCellsIndex && M < Ranges.size(); ++M) {
        const TXlsxMergedRange R = Ranges[M];
        // Sheet rows become indexes into the page's table: with FirstRow 40, sheet row 42 is entry
        // 2.
        const qint32 R1 = R.Row1 - Info.FirstRow;
        const qint32 R2 = R.Row2 - Info.FirstRow;
        if (R1 < 0 || R1 >= FPageTableRows.size())
            continue;
        const TXlsxTableCells& FirstCells = FPageTableRows[R1].Cells;
        if (R.Col1 < 0 || R.Col1 >= FirstCells.size())
            continue;
        // Taken as a copy before the loop, which changes the style of this very cell first.
        const TXlsxBorderStyle T = FDoc->GetBorderStyle(FirstCells[R.Col1].StyleIndex);
        // A range that reaches past the page's last row or a row's last cell is cut off there.
        for (qint32 Row = R1; Row <= R2 && Row < FPageTableRows.size(); ++Row) {
            TXlsxTableCells& Cells = FPageTableRows[Row].Cells;
            for (qint32 Col = R.Col1; Col <= R.Col2 && Col < Cells.size(); ++Col) {
                // Starting from no border clears the inner sides, so no line runs through the
                // merged area. A range of one column or one row passes both tests of that
                // direction and keeps both sides.
                TXlsxBorderStyle N = TkmXlsxDocument::DefaultBorderStyle();
                if (Col == R.Col1) {
                    N.LeftStyle = T.LeftStyle;
                    N.LeftColor = T.LeftColor;
                }
                if (Col == R.Col2) {
                    N.RightStyle = T.RightStyle;
                    N.RightColor = T.RightColor;
                }
                if (Row == R1) {
                    N.TopStyle = T.TopStyle;
                    N.TopColor = T.TopColor;
                }
                if (Row == R2) {
                    N.BottomStyle = T.BottomStyle;
                    N.BottomColor = T.BottomColor;
                }
                Cells[Col].StyleIndex = FDoc->ChangeBorderStyle(Cells[Col].StyleIndex, N);
            }
        }
    }
}

void TkmReportExportXlsx::EndPage()
{
    // The base goes first, so that whatever it still does to the rows is in the table before the
    // styles are worked out. Merged outlines must precede the band styles: the band's frame fills
    // only sides left without a line, and ApplyBandStyles also hands the rows to the document,
    // after which changes to the table have no effect.
    TkmReportExport::EndPage();
    FPageInfos.last().LastRow = FCurRow;
    ApplyMergedBorders();
    ApplyBandStyles();
}

// Gives each row the fill and frame of its band where its cells have none of their own, then
// passes it on. A band's top line goes on its first row and its bottom line on its last, found by
// comparing tags: with tags 0, 0, 1 the first row gets the top, the second the bottom and the
// third both.
void TkmReportExportXlsx::ApplyBandStyles()
{
    const TXlsxFillStyle NoFill = TkmXlsxDocument::DefaultFillStyle();
    const TXlsxBorderStyle NoBorder = TkmXlsxDocument::DefaultBorderStyle();
    qint32 Prev = -1;
    for (qsizetype I = 0; I < FPageTableRows.size(); ++I) {
        TXlsxTableRow& Row = FPageTableRows[I];
        // The page's last row has no successor and gets -1, which closes its band.
        const qint32 Next = I + 1 < FPageTableRows.size() ? FPageTableRows[I + 1].Tag : -1;
        const qint32 B = Row.StyleIndex;
        if (B > 0) {
            const TXlsxFillStyle BandFill = FDoc->GetFillStyle(B);
            if (!TkmXlsxDocument::SameFillStyle(BandFill, NoFill))
                for (TXlsxTableCell& Cell : Row.Cells)
                    if (TkmXlsxDocument::SameFillStyle(FDoc->GetFillStyle(Cell.StyleIndex), NoFill))
                        Cell.StyleIndex = FDoc->ChangeFillStyle(Cell.StyleIndex, BandFill);
            const TXlsxBorderStyle Band = FDoc->GetBorderStyle(B);
            if (!TkmXlsxDocument::SameBorderStyle(Band, NoBorder)) {
                for (qsizetype J = 0; J < Row.Cells.size(); ++J) {
                    TXlsxTableCell& Cell = Row.Cells[J];
                    const TXlsxBorderStyle C = FDoc->GetBorderStyle(Cell.StyleIndex);
                    TXlsxBorderStyle N = C;
                    if (J == 0 && Band.LeftStyle != xcbsNone && C.LeftStyle == xcbsNone) {
                        N.LeftStyle = Band.LeftStyle;
                        N.LeftColor = Band.LeftColor;
                    }
                    // The last cell is at the grid's right edge because CloseRow filled the row
                    // up.
                    if (J == Row.Cells.size() - 1 && Band.RightStyle != xcbsNone && C.RightStyle == xcbsNone) {
                        N.RightStyle = Band.RightStyle;
                        N.RightColor = Band.RightColor;
                    }
                    if (Row.Tag != Prev && Band.TopStyle != xcbsNone && C.TopStyle == xcbsNone) {
                        N.TopStyle = Band.TopStyle;
                        N.TopColor = Band.TopColor;
                    }
                    if (Row.Tag != Next && Band.BottomStyle != xcbsNone && C.BottomStyle == xcbsNone) {
                        N.BottomStyle = Band.BottomStyle;
                        N.BottomColor = Band.BottomColor;
                    }
                    if (!TkmXlsxDocument::SameBorderStyle(N, C))
                        Cell.StyleIndex = FDoc->ChangeBorderStyle(Cell.StyleIndex, N);
                }
            }
        }
        // Pixels become points at 96 pixels per inch (72 / 96 = 0.75): a row of 20 pixels is 15
        // points high.
        FDoc->AddRow(qint32(Round(Row.Height * 0.75)), Row.CustomHeight);
        // Each cell lands in its own grid column: skipped columns take empty cells.
        qint32 NextCol = 0;
        for (const TXlsxTableCell& Cell : Row.Cells) {
            while (NextCol < Cell.Index) {
                FDoc->AddColData(QString(), xdtNone, 0, 0, QString());
                ++NextCol;
            }
            FDoc->AddColData(Cell.Data, Cell.DataType, Cell.StyleIndex, Cell.Height, Cell.URL);
            NextCol = Cell.Index + 1;
        }
        Prev = Row.Tag;
    }
}
