// TkmStringGrid: clipboard exchange of cell blocks as tab-separated text, and printing.
#include "kmStringGrid.h"

#include "kmGdiText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QThread>

using namespace kmGdi;

// Both bounds are inclusive. Tabs and row separators go between items and not after the last one,
// so PasteRect does not read an extra row from the result. With ARow1 above ARow2 the text is
// empty.
QString TkmStringGrid::CopyRectText(qint32 ACol1, qint32 ARow1, qint32 ACol2, qint32 ARow2,
                                    bool CommaSeparated, bool NoLineBreaks)
{
    QString S;
    for (qint32 R = ARow1; R <= ARow2; ++R) {
        for (qint32 C = ACol1; C <= ACol2; ++C) {
            const QString T = Cells(C, R);
            // A protected cell contributes nothing, but its tab below is still added, so the
            // columns to its right keep their position when the block is pasted.
            if (!T.isEmpty() && !IsCellProtected(C, R))
                S += T;
            if (C != ACol2)
                S += u'\t';
        }
        if (R != ARow2) {
            // CommaSeparated matters for a one-column block alone. Values a, b, c give "a,b,c"
            // with NoLineBreaks, and "a,", "b,", "c" on separate lines without it. A wider block
            // ignores both flags.
            if (ACol1 != ACol2 || !CommaSeparated)
                S += QStringLiteral("\r\n");
            else if (NoLineBreaks)
                S += u',';
            else
                S += QStringLiteral(",\r\n");
        }
    }
    return S;
}

void TkmStringGrid::CopyRectToClipboard(qint32 ACol1, qint32 ARow1, qint32 ACol2, qint32 ARow2,
                                        bool CommaSeparated, bool NoLineBreaks)
{
    FlashEditorBuffer();
    QGuiApplication::clipboard()->setText(CopyRectText(ACol1, ARow1, ACol2, ARow2, CommaSeparated, NoLineBreaks));
}

void TkmStringGrid::CutRectToClipboard(qint32 ACol1, qint32 ARow1, qint32 ACol2, qint32 ARow2,
                                       bool CommaSeparated, bool NoLineBreaks)
{
    if (FReadOnly)
        return;
    // The copy has to come first, because CopyRectText reads the cells that ClearRect is about to
    // empty.
    CopyRectToClipboard(ACol1, ARow1, ACol2, ARow2, CommaSeparated, NoLineBreaks);
    ClearRect(ACol1, ARow1, ACol2, ARow2);
}

// Changed is set on a real write and otherwise left as it was, so a caller can pass one flag
// through many cells and learn whether at least one was altered.
void TkmStringGrid::PasteCell(qint32 ACol, qint32 ARow, const QString& Text, bool& Changed)
{
    // Leading control characters are skipped; the value ends at the next one.
    qsizetype B = 0;
    while (B < Text.size() && Text.at(B).unicode() < 32)
        ++B;
    qsizetype E = B;
    while (E < Text.size() && Text.at(E).unicode() >= 32)
        ++E;
    // If the text is empty or holds nothing but control characters, B equals E and Value is empty,
    // so pasting it blanks a writable cell.
    const QString Value = Text.mid(B, E - B);
    if (IsCellReadOnly(ACol, ARow) || Cells(ACol, ARow) == Value)
        return;
    SetCells(ACol, ARow, Value);
    Changed = true;
}

// Splits the text into lines and each line into tab-separated cells, writing from the top left of
// the selection. The two counts report the extent visited, including cells that PasteCell left
// alone because they were read-only or already equal. "a", tab, "b", line break, "c" gives 2
// columns and 2 rows.
void TkmStringGrid::PasteRect(const QString& s, qint32& PastedColCount, qint32& PastedRowCount)
{
    PastedColCount = 0;
    PastedRowCount = 0;
    qint32 Lines = 0;
    bool Changed = false;
    const TGridRect Sel = Selection();
    qint32 TargetRow = Sel.Top;
    FFirstPastedRow = Row();
    const bool MultiRow = Sel.Bottom > Sel.Top;
    const bool MultiCol = Sel.Right > Sel.Left;
    // Lines and cells after the first stop at the selection's end, or with a one-row or
    // one-column selection at the grid's end: the grid never grows.
    auto LineAllowed = [&] {
        // The first line is let through whatever the bounds say; the limits apply from the second
        // line on.
        if (Lines == 0)
            return true;
        return MultiRow ? TargetRow <= Sel.Bottom : TargetRow < RowCount();
    };
    auto PasteLine = [&](QString Line) {
        qint32 TargetCol = Sel.Left;
        qint32 CellsDone = 0;
        auto CellAllowed = [&] {
            if (CellsDone == 0)
                return true;
            // With columns 2 to 3 selected, a line of four cells fills 2 and 3, then stops as
            // TargetCol reaches 4. With column 2 alone selected, it runs on to the last grid
            // column.
            return MultiCol ? TargetCol <= Sel.Right : TargetCol < ColCount();
        };
        qsizetype Tab;
        while ((Tab = Line.indexOf(u'\t')) >= 0 && CellAllowed()) {
            PasteCell(TargetCol, TargetRow, Line.left(Tab), Changed);
            Line.remove(0, Tab + 1);
            ++CellsDone;
            PastedColCount = std::max(PastedColCount, CellsDone);
            ++TargetCol;
        }
        // What remains after the last tab is a cell too, even when empty, so a blank line pastes
        // one empty cell. If the loop stopped at the column limit instead, the rest of the line is
        // dropped here.
        if (CellAllowed()) {
            PasteCell(TargetCol, TargetRow, Line, Changed);
            ++CellsDone;
            PastedColCount = std::max(PastedColCount, CellsDone);
        }
    };
    QString Rest = s;
    while (LineAllowed()) {
        const qsizetype Cr = Rest.indexOf(u'\r');
        const qsizetype Lf = Rest.indexOf(u'\n');
        if (Cr < 0 && Lf < 0)
            break;
        // The earlier of the two characters ends the line. CR, LF and the pair CR LF each count as
        // one break, and the LF of a pair is removed below so that it does not produce an empty
        // line.
        const bool IsCr = Cr >= 0 && (Lf < 0 || Cr < Lf);
        const qsizetype Brk = IsCr ? Cr : Lf;
        const QString Line = Rest.left(Brk);
        Rest.remove(0, Brk + 1);
        if (IsCr && Rest.startsWith(u'\n'))
            Rest.remove(0, 1);
        PasteLine(Line);
        ++Lines;
        ++TargetRow;
    }
    // Text after the last break forms a final line. When the input ends with a break, Rest is
    // empty and no further row is touched.
    if (!Rest.isEmpty() && LineAllowed()) {
        PasteLine(Rest);
        ++Lines;
    }
    PastedRowCount = Lines;
    bool SortHit = false;
    for (const TkmGridSortItem& I : FSortItems)
        if (I.Col >= Col() && I.Col < Col() + PastedColCount)
            SortHit = true;
    // The pasted block is remembered when it covers more than one cell and no sort column was hit.
    // A sort can move the rows, after which a stored first row and row count would no longer
    // describe the pasted data.
    if (PastedColCount == 0 || (PastedColCount == 1 && PastedRowCount == 1) || SortHit) {
        FFirstPastedRow = -1;
        FPastedColCount = FPastedRowCount = -1;
    } else {
        FPastedColCount = PastedColCount;
        FPastedRowCount = PastedRowCount;
    }
    viewport()->update();
    if (SortHit)
        Sort();
    // EditChange runs once for the whole paste, after the sort, and not at all if no cell value
    // differed.
    if (Changed)
        EditChange();
}

void TkmStringGrid::PasteRectFromClipboard(qint32& PastedColCount, qint32& PastedRowCount)
{
    // On a read-only grid the two counts are left untouched, so callers must initialise them.
    if (FReadOnly)
        return;
    PastedColCount = 0;
    PastedRowCount = 0;
    const QMimeData* Data = QGuiApplication::clipboard()->mimeData();
    if (Data && Data->hasText())
        PasteRect(Data->text(), PastedColCount, PastedRowCount);
}

void TkmStringGrid::ClearPasteBlock()
{
    // Both markers are already negative when no block is remembered, and returning here spares a
    // repaint.
    if (FFirstPastedRow < 0 && FPastedColCount < 0)
        return;
    FPastedColCount = FPastedRowCount = FFirstPastedRow = -1;
    viewport()->update();
}

// With the editor open, the answer depends on its own text selection; otherwise the grid has a
// selected cell block to copy.
bool TkmStringGrid::CanCopy() const
{
    return EditorOpen() ? GridEdit()->hasSelectedText() : true;
}

bool TkmStringGrid::CanCut() const
{
    return EditorOpen() ? GridEdit()->hasSelectedText() && !GridEdit()->isReadOnly() : !FReadOnly;
}

bool TkmStringGrid::CanPaste() const
{
    // Reading the clipboard is retried twice (after 100 and 200 ms) when it is busy.
    QString Text;
    for (int Attempt = 0;; ++Attempt) {
        const QMimeData* Data = QGuiApplication::clipboard()->mimeData();
        if (Data) {
            Text = Data->text();
            break;
        }
        // The third failed attempt ends the loop with Text empty, so the result is false. By then
        // the calling thread has slept 300 ms in total.
        if (Attempt == 2)
            break;
        QThread::msleep(Attempt == 0 ? 100 : 200);
    }
    if (Text.isEmpty())
        return false;
    return EditorOpen() ? !GridEdit()->isReadOnly() : !FReadOnly;
}

// An open editor takes the command for its own text. The selected cell block is used when no
// editor is open; cut and paste follow the same rule.
void TkmStringGrid::CopyToClipboard()
{
    if (EditorOpen()) {
        GridEdit()->copy();
        return;
    }
    const TGridRect S = Selection();
    CopyRectToClipboard(S.Left, S.Top, S.Right, S.Bottom, false, false);
}

void TkmStringGrid::CutToClipboard()
{
    if (EditorOpen()) {
        GridEdit()->cut();
        return;
    }
    if (FReadOnly)
        return;
    const TGridRect S = Selection();
    CutRectToClipboard(S.Left, S.Top, S.Right, S.Bottom, false, false);
}

void TkmStringGrid::PasteFromClipboard()
{
    if (EditorOpen()) {
        GridEdit()->paste();
        return;
    }
    if (FReadOnly)
        return;
    const QMimeData* Data = QGuiApplication::clipboard()->mimeData();
    if (Data && Data->hasText() && !Data->text().isEmpty()) {
        qint32 C = 0, R = 0;
        PasteRectFromClipboard(C, R);
    }
}

// ---------------------------------------------------------------------------------------------
// Printing: a plain table, one band per row, in screen pixels with an 8-pixel left margin.

void TkmStringGrid::Print()
{
    QPrinter Printer(QPrinterInfo::defaultPrinter());
    PrintTo(Printer);
}

// Lays the table out in 96 dpi units and lets the painter's scale enlarge it to the printer's
// resolution, so row heights and column widths can be used as they are.
void TkmStringGrid::PrintTo(QPrinter& Printer)
{
    FlashEditorBuffer();
    const int ScreenDpi = 96;
    const int Band = DefaultRowHeight();
    const QRect PageRect = Printer.pageLayout().paintRectPixels(Printer.resolution());
    const int PageH = PageRect.height() * ScreenDpi / std::max(1, Printer.resolution());
    // At least two bands are kept per page and both divisors are held at 1 or more, so odd printer
    // or row sizes cannot cause a division by zero.
    const int BandsPerPage = std::max(2, PageH / std::max(1, Band));
    // The extra 1 is the blank band above the header. With 25 rows and 10 bands per page, (25 + 1
    // + 9) / 10 gives 3 pages: rows 1 to 8 under the header, then 9 to 18, then 19 to 24.
    const int Pages = (RowCount() + 1 + BandsPerPage - 1) / BandsPerPage;
    QPainter P;
    if (!P.begin(&Printer))
        return;
    const double Scale = double(Printer.resolution()) / ScreenDpi;
    auto DrawCellBox = [&](int X, int Y, int W, const QString& Text) {
        P.setPen(Qt::black);
        P.setBrush(Qt::NoBrush);
        // Boxes advance by their size less one pixel, both across and down, so neighbours share a
        // border line instead of drawing a double one.
        P.drawRect(QRect(X, Y, W - 1, Band - 1));
        QRect TR(X + 2, Y, W - 4, Band);
        DrawText(P, Text, TR, dtSingleLine | dtVCenter | dtNoPrefix);
    };
    for (int Page = 0; Page < Pages; ++Page) {
        P.resetTransform();
        P.scale(Scale, Scale);
        QFont F = CanvasFont();
        // A pixel size is scaled by the transform alone. A point size would also be converted with
        // the printer's resolution and come out too large.
        F.setPixelSize(QFontMetrics(CanvasFont()).height() > 0 ? QFontInfo(CanvasFont()).pixelSize() : 11);
        P.setFont(F);
        int Y = 0;
        qint32 FirstRow = Page * BandsPerPage - 1;
        if (Page == 0) {
            F.setBold(true);
            P.setFont(F);
            int X = 8;
            for (qint32 C = 0; C < ColCount(); ++C) {
                DrawCellBox(X, Band, ColWidths(C), Cells(C, 0));
                X += ColWidths(C) - 1;
            }
            F.setBold(false);
            P.setFont(F);
            // Row 0 has just been drawn as the header, so the data starts at row 1. Later pages do
            // not repeat the header.
            FirstRow = 1;
            Y = 2 * Band - 1;
        }
        for (qint32 R = FirstRow; R < (Page + 1) * BandsPerPage - 1 && R < RowCount(); ++R) {
            int X = 8;
            for (qint32 C = 0; C < ColCount(); ++C) {
                DrawCellBox(X, Y, ColWidths(C), Cells(C, R));
                X += ColWidths(C) - 1;
            }
            Y += Band - 1;
        }
        if (Page + 1 < Pages && !Printer.newPage())
            break;
    }
    P.end();
}
