// TkmStringGrid: sorting, row operations, clearing and column width fitting.
#include "kmStringGrid.h"

#include "KMSortUtils.h"
#include "kmRtlFloat.h"
#include "kmStreamErrors.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <numeric>

namespace {

// The numeric styles read a cell after taking off the column's prefix and suffix (their first
// occurrence each).
QString StripAffixes(QString Text, TSortStyle Style, const QString& Prefix, const QString& Suffix)
{
    // Other styles compare the whole text, so affixes are taken off for the numeric ones only.
    // With prefix "$" and suffix " pc", "$12 pc" becomes "12"; a text without the affixes passes
    // unchanged.
    if (Style != ssNumeric && Style != ssFinancial)
        return Text;
    if (!Suffix.isEmpty()) {
        const qsizetype P = Text.indexOf(Suffix);
        if (P >= 0)
            Text.remove(P, Suffix.size());
    }
    if (!Prefix.isEmpty()) {
        const qsizetype P = Text.indexOf(Prefix);
        if (P >= 0)
            Text.remove(P, Prefix.size());
    }
    return Text;
}

// Restores the cursor and the window's drawing however a sort ends.
struct TSortGuard {
    // Borrowed, not owned; the widget must outlive the guard.
    QWidget* W;
    TSortGuard(QWidget* AW) : W(AW)
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        W->setUpdatesEnabled(false);
    }
    // Undoes the constructor's steps in reverse order. Override cursors form a stack in Qt, so
    // each guard must restore exactly once.
    ~TSortGuard()
    {
        W->setUpdatesEnabled(true);
        QApplication::restoreOverrideCursor();
    }
};

} // namespace

// Compares two cells of one column by that column's style, with the affixes taken off both sides
// alike.
int TkmStringGrid::CompareCells(qint32 ACol, qint32 ARow1, qint32 ARow2)
{
    TSortStyle Style = ssAlphabetic;
    QString Prefix, Suffix;
    GetColFormat(ACol, Style, Prefix, Suffix);
    return CompareSortCells(StripAffixes(Cells(ACol, ARow1), Style, Prefix, Suffix),
                            StripAffixes(Cells(ACol, ARow2), Style, Prefix, Suffix), Style);
}

// Repeats the last sort, for instance after cells have changed. SortBy receives a reference to
// FSortItems itself, so it must not alter that member before the rows are sorted.
void TkmStringGrid::Sort()
{
    if (!FSortItems.isEmpty())
        SortBy(FSortItems);
}

// Forgets the sort keys and repaints the header cells that showed them. The rows keep their
// present order.
void TkmStringGrid::Unsort()
{
    // The old keys are needed after the clear, to know which header cells to repaint.
    const TkmGridSortItems Old = FSortItems;
    FSortItems.clear();
    for (const TkmGridSortItem& I : Old)
        for (qint32 R = 0; R < FixedRows(); ++R)
            InvalidateCell(I.Col, R);
}

// Reads a key list such as "2 desc;0", which sorts by column 2 descending and then by column 0
// ascending. An empty list calls Unsort. All items are parsed before any row moves, so a bad
// column number throws with the grid unchanged.
void TkmStringGrid::SortBy(const QString& Columns)
{
    const QStringList Items = Columns.split(u';', Qt::SkipEmptyParts);
    if (Items.isEmpty()) {
        Unsort();
        return;
    }
    TkmGridSortItems Keys;
    for (const QString& Raw : Items) {
        const QString Item = Raw.trimmed();
        const qsizetype Blank = Item.indexOf(u' ');
        QString ColText = Item;
        QString Word;
        if (Blank >= 0) {
            ColText = Item.left(Blank).trimmed();
            Word = Item.mid(Blank + 1).trimmed().toLower();
        }
        qint32 C = 0;
        bool Ok = false;
        C = ColText.toInt(&Ok, 10);
        if (!Ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(ColText));
        // Any word that does not start with "desc", or none at all, means ascending.
        Keys.append({C, Word.startsWith(QLatin1String("desc")) ? sdDescending : sdAscending});
    }
    SortBy(Keys);
}

// Works out the complete new order first, then moves the rows in one go. Nothing in the grid
// changes until the order is known, so a failure while comparing leaves the rows as they were.
void TkmStringGrid::SortRows(const TkmGridSortItems& Items)
{
    const qint32 First = FixedRows();
    // With IgnoreObjectsOnSorting the texts alone move (objects and row heights stay where they
    // are) and each key column's style comes from the handler without prefix and suffix;
    // otherwise whole rows move and numeric keys are read without the column's affixes.
    const bool TextsOnly = FIgnoreObjectsOnSorting;
    std::vector<TSortKey> Keys;
    std::vector<std::pair<QString, QString>> Affixes;
    for (const TkmGridSortItem& I : Items) {
        TSortStyle S = ssAlphabetic;
        QString P, Sx;
        if (!TextsOnly)
            GetColFormat(I.Col, S, P, Sx);
        else if (OnGetColFormat && I.Col >= 0 && I.Col < ColCount())
            OnGetColFormat(this, I.Col, S, P, Sx);
        Keys.push_back({S, I.SortDirection == sdAscending});
        Affixes.emplace_back(TextsOnly ? QString() : P, TextsOnly ? QString() : Sx);
    }
    // Blocks of rows move as one, ordered by the keys of their first row.
    std::vector<qint32> Starts = SortBlockStarts();
    // No blocks were given, so every data row becomes a block of one.
    if (Starts.empty()) {
        Starts.resize(size_t(RowCount() - First));
        std::iota(Starts.begin(), Starts.end(), First);
    }
    QString Stripped;  // numeric keys are converted at once, so one buffer serves them all
    const auto Cell = [&](qint32 Block, qsizetype Key) -> QStringView {
        // A view saves copying each text for every comparison. It stays usable because no cell is
        // written until the order is finished.
        const QStringView Text = CellView(Items[Key].Col, Starts[size_t(Block)]);
        const TSortStyle S = Keys[size_t(Key)].Style;
        const auto& [Prefix, Suffix] = Affixes[size_t(Key)];
        if ((S != ssNumeric && S != ssFinancial) || (Prefix.isEmpty() && Suffix.isEmpty()))
            return Text;
        Stripped = StripAffixes(Text.toString(), S, Prefix, Suffix);
        return Stripped;
    };
    const std::vector<qint32> BlockOrder = SortOrder(qint32(Starts.size()), Keys, Cell);
    std::vector<qint32> Order;
    Order.reserve(size_t(RowCount() - First));
    for (qint32 B : BlockOrder) {
        // A block ends where the next one starts, the last one at RowCount. With Starts {1, 4, 5},
        // six rows and BlockOrder {2, 0, 1}, Order becomes {5, 1, 2, 3, 4}: the open group at 1 to
        // 3 stays together.
        const qint32 End = size_t(B) + 1 < Starts.size() ? Starts[size_t(B) + 1] : RowCount();
        for (qint32 R = Starts[size_t(B)]; R < End; ++R)
            Order.push_back(R);
    }
    bool Moved = false;
    // Order[I] is the old row that goes to First + I. If every row already stands in its place,
    // nothing is permuted and RowsSorted is not called.
    for (size_t I = 0; I < Order.size() && !Moved; ++I)
        Moved = Order[I] != First + qint32(I);
    if (!Moved)
        return;
    if (TextsOnly)
        PermuteRowTexts(First, Order);
    else
        PermuteRows(First, Order);
    // Has to follow the permutation: TkmStringGridEx uses it to move its group entries to the
    // heads' new rows.
    RowsSorted(Order);
}

void TkmStringGrid::SortBy(const TkmGridSortItems& ASortItems)
{
    // With fewer than two data rows there is nothing to reorder. The keys are still remembered for
    // a later Sort, but AfterSort is not called.
    if (RowCount() < FixedRows() + 2) {
        FSortItems = ASortItems;
        return;
    }
    {
        // The inner block ends the guard before the repaints and AfterSort below, so they run with
        // drawing enabled and the normal cursor.
        TSortGuard Guard(this);
        FlashEditorBuffer();
        // The current row is recognised after the sort by its texts, since its row number no
        // longer tells where it went. Among rows with equal texts the first one becomes current.
        const QStringList Current = Rows(Row());
        auto FindCurrent = [&] {
            for (qint32 R = FixedRows(); R < RowCount(); ++R)
                if (RowTextsEqual(R, Current)) {
                    if (R != Row())
                        MoveCurrent(Col(), R, true, true);
                    return;
                }
        };
        try {
            SortRows(ASortItems);
        } catch (...) {
            // The rows may have moved before the exception, so the current row is looked up here
            // as well.
            FindCurrent();
            throw;
        }
        FindCurrent();
    }
    // Stored only after a successful sort; if SortRows throws, the previous keys stay in force.
    FSortItems = ASortItems;
    for (const TkmGridSortItem& I : FSortItems)
        InvalidateCell(I.Col, 0);
    viewport()->update();
    if (AfterSort)
        AfterSort(this);
}

// Chooses who handles a header click: the base grid without goFixedRowClick, otherwise the
// OnFixedCellClick handler if there is one, and only without a handler the automatic sort.
void TkmStringGrid::FixedCellClick(qint32 ACol, qint32 ARow)
{
    if (!(Options() & goFixedRowClick)) {
        TStringGrid::FixedCellClick(ACol, ARow);
        return;
    }
    if (OnFixedCellClick) {
        OnFixedCellClick(this, ACol, ARow);
        return;
    }
    if (!FAutoSort || ARow >= FixedRows() || ACol < 0)
        return;
    const TSortDirection D = GetSortDirection(ACol);
    // An unsorted or descending column becomes ascending, an ascending one descending, so repeated
    // clicks alternate between the two.
    const TSortDirection New = D == sdAscending ? sdDescending : sdAscending;
    const bool WasKey = D != sdNone;
    const bool HadKeys = !FSortItems.isEmpty();
    TkmGridSortItems Keys = FSortItems;
    // With Shift the existing keys are kept: a new column is added as the least significant key,
    // and a column already in use flips its direction without losing its rank. A plain click makes
    // the column the only key.
    if ((QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) && !Keys.isEmpty()) {
        if (!WasKey) {
            Keys.append({ACol, sdAscending});
        } else {
            for (TkmGridSortItem& I : Keys)
                if (I.Col == ACol)
                    I.SortDirection = New;
        }
    } else {
        Keys = {TkmGridSortItem(ACol, New)};
    }
    SortBy(Keys);
    if (!WasKey && HadKeys)
        for (const TkmGridSortItem& I : FSortItems)
            InvalidateCell(I.Col, ARow);
}

// ---------------------------------------------------------------------------------------------
// Rows

void TkmStringGrid::SwapRows(qint32 ARow1, qint32 ARow2)
{
    FlashEditorBuffer();
    ExchangeRowCells(ARow1, ARow2);
    const qint32 H1 = RowHeights(ARow1);
    const qint32 H2 = RowHeights(ARow2);
    // Heights travel with the contents; equal heights need no exchange.
    if (H1 != H2) {
        SetRowHeights(ARow1, H2);
        SetRowHeights(ARow2, H1);
    }
}

// Adds a row at the end and swaps it upwards to ARow. With five rows and ARow = 2 the new row 5
// changes places with 4, 3 and 2 in turn, and the old rows 2 to 4 move down by one in their old
// order.
void TkmStringGrid::InsertRow(qint32 ARow)
{
    SetRowCount(RowCount() + 1);
    for (qint32 R = RowCount() - 1; R > ARow && R > 0; --R)
        SwapRows(R, R - 1);
}

// Removes a data row by moving it to the end and cutting the count. Fixed rows and rows out of
// range are ignored.
void TkmStringGrid::DeleteRow(qint32 ARow)
{
    if (ARow < FixedRows() || ARow >= RowCount())
        return;
    const qint32 OldTop = TopRow();
    // The only data row left is emptied instead of removed, so that the grid keeps one non-fixed
    // row.
    if (ARow == FixedRows() && RowCount() == FixedRows() + 1) {
        for (qint32 C = 0; C < ColCount(); ++C) {
            SetCells(C, ARow, QString());
            SetObjects(C, ARow, nullptr);
        }
    } else {
        MoveRow(ARow, RowCount() - 1);
        SetRowCount(RowCount() - 1);
    }
    if (TopRow() == OldTop) {
        // Selecting the current cell again reports a selection change, because after the deletion
        // other contents may stand under the same row number.
        if (SelectCell(Col(), Row()))
            viewport()->update();
    } else {
        // Removing the row scrolled the grid; this puts the earlier top row back.
        SetTopRow(OldTop);
    }
}

void TkmStringGrid::DeleteAllRows()
{
    SetRowCount(FixedRows() + 1);
    for (qint32 C = 0; C < ColCount(); ++C)
        SetCells(C, FixedRows(), QString());
}

// Empties the texts in an inclusive block, clipped to the grid at all four sides. Read-only cells
// are skipped, and EditChange is called once for the whole block, and only if some text really
// went.
void TkmStringGrid::ClearRect(qint32 ACol1, qint32 ARow1, qint32 ACol2, qint32 ARow2)
{
    if (FDestroying)
        return;
    bool Changed = false;
    for (qint32 R = std::max(ARow1, 0); R <= ARow2 && R < RowCount(); ++R)
        for (qint32 C = std::max(ACol1, 0); C <= ACol2 && C < ColCount(); ++C) {
            if (IsCellReadOnly(C, R) || Cells(C, R).isEmpty())
                continue;
            SetCells(C, R, QString());
            Changed = true;
        }
    if (Changed)
        EditChange();
}

void TkmStringGrid::ClearRows(qint32 RowIndex, qint32 RCount)
{
    // ClearRect takes inclusive bounds, hence the - 1: RowIndex 3 with RCount 2 clears rows 3 and
    // 4.
    if (RowCount() > 0 && ColCount() > 0 && RCount > 0)
        ClearRect(0, RowIndex, ColCount() - 1, RowIndex + RCount - 1);
}

bool TkmStringGrid::IsEmpty() const
{
    for (qint32 R = FixedRows(); R < RowCount(); ++R)
        for (qint32 C = FixedCols(); C < ColCount(); ++C) {
            // Characters up to code 32, such as spaces, tabs and line breaks, count as blank.
            // Fixed rows and columns are not looked at.
            for (QChar Ch : CellView(C, R))
                if (Ch.unicode() > 32)
                    return false;
        }
    return true;
}

// Builds "name=value" lines from two columns of the data rows and leaves out rows with an empty
// name. A column out of range gives an empty list.
void TkmStringGrid::GetNameValueList(qint32 NameColIndex, qint32 ValueColIndex, QStringList& List) const
{
    List.clear();
    if (NameColIndex < 0 || NameColIndex >= ColCount() || ValueColIndex < 0 || ValueColIndex >= ColCount())
        return;
    for (qint32 R = FixedRows(); R < RowCount(); ++R) {
        const QString Name = Cells(NameColIndex, R);
        if (!Name.isEmpty())
            List.append(Name + u'=' + Cells(ValueColIndex, R));
    }
}

// ---------------------------------------------------------------------------------------------
// Column widths

void TkmStringGrid::AutoSizeCols()
{
    const QFontMetrics FM(CanvasFont());
    for (qint32 C = 0; C < ColCount(); ++C) {
        // The floor of 10 and the 5 pixels added below make 15 the smallest width. All rows count
        // here, the fixed ones too, and all are measured in the one canvas font.
        int W = 10;
        for (qint32 R = 0; R < RowCount(); ++R)
            W = std::max(W, FM.horizontalAdvance(Cells(C, R)));
        SetColWidths(C, 5 + W);
    }
}

// Spreads the viewport's width over the columns from AFrozenCols on, by the same number of pixels
// each. A negative AFrozenCols stands for the fixed columns.
void TkmStringGrid::AdjustColumnWidths(qint32 AFrozenCols)
{
    if (AFrozenCols < 0)
        AFrozenCols = FixedCols();
    const qint32 N = ColCount() - AFrozenCols;
    if (N <= 0)
        return;
    ++FAdjustDepth;
    struct TDepth {
        qint32& D;
        // A destructor lowers the depth, so the count is right on every early return and on an
        // exception.
        ~TDepth() { --D; }
    } Depth{FAdjustDepth};
    const bool HasVLine = Options() & goVertLine;
    // With AutoFit a pass that changes widths is followed by one for what is still left to
    // share, until a pass changes nothing.
    for (int Pass = 0; Pass < 4; ++Pass) {
        int Total = 0;
        for (qint32 C = AFrozenCols; C < ColCount(); ++C)
            Total += ColWidths(C) + (HasVLine ? 1 : 0);
        int Avail = viewport()->width();
        for (qint32 C = 0; C < AFrozenCols; ++C)
            Avail -= ColWidths(C);
        if (HasVLine)
            Avail -= AFrozenCols;
        if (Total == Avail)
            return;
        bool Changed = false;
        if (Total < Avail) {
            // Rounds down, so the columns never grow past the viewport. With 20 pixels to share
            // among 3 columns each gets 6, and the last 2 pixels stay unused, as the next pass
            // finds Grow = 0.
            const int Grow = (Avail - Total) / N;
            if (Grow == 0)
                return;
            for (qint32 C = AFrozenCols; C < ColCount(); ++C) {
                SetColWidths(C, ColWidths(C) + Grow);
                Changed = true;
            }
        } else {
            // Rounds up, so the columns really fit: 20 pixels too many over 3 columns takes 7 from
            // each.
            const int D = (Total - Avail) / N + ((Total - Avail) % N ? 1 : 0);
            for (qint32 C = AFrozenCols; C < ColCount(); ++C) {
                // A column stops at FMinColWidth and may give up less than its share; with
                // FAutoFit the next pass takes the rest from the others.
                const int W = std::max(FMinColWidth, ColWidths(C) - D);
                if (W != ColWidths(C)) {
                    SetColWidths(C, W);
                    Changed = true;
                }
            }
        }
        // Without FAutoFit one pass is all. With it, the passes also end once all columns stand at
        // their minimum and nothing can change.
        if (!Changed || !FAutoFit)
            return;
    }
}

// Fits one column, or all non-fixed ones for a negative ACol, to the widest text. With FAutoFit it
// does nothing, since the widths are then shared out by AdjustColumnWidths and fitting would work
// against that.
void TkmStringGrid::AutoadjustColWidths(qint32 ACol)
{
    if (FAutoFit)
        return;
    qint32 From = ACol, To = ACol;
    if (ACol < 0) {
        From = FixedCols();
        To = ColCount() - 1;
    }
    const int ScreenW = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry().width() : 1024;
    auto Measure = [this](qint32 C, qint32 R) {
        TGridDrawState State = (R < FixedRows() || C < FixedCols()) ? TGridDrawState(gdFixed) : TGridDrawState(0);
        QRect Rect;
        // Asks for the cell as it would be drawn, so its own font and text offset count. In a grid
        // with row groups the offset of 21 adds 19 pixels in the box column.
        GetCellParams(C, R, State, Rect);
        FCellParams.Bitmap.reset();  // a picture set while measuring is not drawn
        // A text placed after a picture needs the picture's room as well.
        return QFontMetrics(FCellParams.Font).horizontalAdvance(FCellParams.Text) +
               std::max(0, FCellParams.TextOffset - 2);
    };
    for (qint32 C = std::max(From, 0); C <= To && C < ColCount(); ++C) {
        int W = 0;
        // A sorted column gets 12 pixels more for its header. Only row 0 is measured among the
        // fixed rows.
        if (FixedRows() > 0)
            W = Measure(C, 0) + (GetSortDirection(C) != sdNone ? 12 : 0);
        for (qint32 R = FixedRows(); R < RowCount(); ++R)
            W = std::max(W, Measure(C, R));
        // Adds 6 pixels of margin and keeps the column narrower than the screen, however long a
        // text is. A sorted header 80 pixels wide over shorter cells gives 80 + 12 + 6 = 98.
        SetColWidths(C, std::min(W + 6, ScreenW - 10));
    }
}
