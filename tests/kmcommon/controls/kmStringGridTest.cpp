// The program's string grid: sorting in each comparison style against Python's sorted, row
// operations keeping objects and heights with their rows, the clipboard block exchange, the
// header press, the in-place editor with its pick list and buttons, expandable rows, and pixel
// probes of what it paints.
#include "kmStringGrid.h"

#include "kmRtlErrors.h"
#include "kmStreamErrors.h"
#include "kmTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPrinter>
#include <QScreen>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QScopeGuard>
#include <QTest>

#include <map>
#include <random>

namespace {

QColor Pixel(QWidget& W, const QPoint& P)
{
    return W.grab().toImage().pixelColor(P);
}

// A shown, focused grid of ACols x ARows with one fixed row and column and texts "c,r".
struct TShown {
    TShown(qint32 ACols = 4, qint32 ARows = 10, bool Ex = false)
    {
        Grid = Ex ? new TkmStringGridEx : new TkmStringGrid;
        Holder.reset(Grid);
        Grid->resize(320, 240);
        Grid->SetColCount(ACols);
        Grid->SetRowCount(ARows);
        for (qint32 R = 0; R < ARows; ++R)
            for (qint32 C = 0; C < ACols; ++C)
                Grid->SetCells(C, R, QStringLiteral("%1,%2").arg(C).arg(R));
        Grid->show();
        Grid->activateWindow();
        Grid->setFocus();
        QApplication::processEvents();
    }
    QPoint Center(qint32 C, qint32 R) const { return Grid->CellRect(C, R).center(); }
    TkmStringGrid* Grid;
    std::unique_ptr<TkmStringGrid> Holder;
};

QStringList Column(const TkmStringGrid& G, qint32 C)
{
    QStringList L;
    for (qint32 R = G.FixedRows(); R < G.RowCount(); ++R)
        L.append(G.Cells(C, R));
    return L;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Sorting

TEST(StringGridSort, EachStyleOrdersAsPythonSortedDoes)
{
    const bool HavePython = kmtest::RunPython(QStringLiteral("print(1)")).exitCode == 0;
    KM_REQUIRE(HavePython, "python3 is needed as the independent sorter");
    // The comparisons run under English rules; the next test gets the locale it had.
    const QLocale OldDefault;
    const auto RestoreLocale = qScopeGuard([&OldDefault] { QLocale::setDefault(OldDefault); });
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct TCase {
        TSortStyle Style;
        const char* Key;  // Python key of one cell text
    };
    const TCase Cases[] = {
        {ssAlphabetic, "lambda s: [ord(c) for c in s]"},
        {ssAlphaCase, "lambda s: [ord(c) for c in s]"},
        {ssAlphaNoCase, "lambda s: [ord(c.upper()) if 'a' <= c <= 'z' else ord(c) for c in s]"},
        {ssNumeric, "lambda s: float(s) if s else 0.0"},
        {ssBoolean, "lambda s: 1 if s.lower() == 'true' else 0"},
    };
    constexpr qint32 Rows = 100000;
    std::mt19937 Rng(7);
    auto Pick = [&Rng](int N) { return std::uniform_int_distribution<int>(0, N - 1)(Rng); };
    const char* Words[] = {"apple", "Apple", "banana", "b", "Zed", "zed", "_x", "", "true", "TRUE", "false"};
    for (const TCase& K : Cases) {
        TkmStringGrid G;
        G.SetColCount(3);
        G.SetRowCount(Rows + 1);
        G.OnGetColFormat = [&](QObject*, qint32 C, TSortStyle& S, QString&, QString&) {
            if (C == 1)
                S = K.Style;
        };
        std::vector<std::unique_ptr<QObject>> Objects;
        for (qint32 R = 1; R <= Rows; ++R) {
            QString T;
            if (K.Style == ssNumeric)
                T = Pick(20) == 0 ? QString() : QString::number((Pick(4000) - 2000) / 8.0);
            else
                T = QString::fromLatin1(Words[Pick(11)]) + (Pick(3) ? QString() : QString::number(Pick(50)));
            G.SetCells(1, R, T);
            G.SetCells(2, R, QString::number(R));  // the original position
            if (R % 1000 == 0) {
                Objects.push_back(std::make_unique<QObject>());
                G.SetObjects(2, R, Objects.back().get());
                G.SetRowHeights(R, 18 + R / 1000 % 5);
            }
        }
        // Ascending, then descending from the order the first sort left: both stable.
        for (const TSortDirection Dir : {sdAscending, sdDescending}) {
            QJsonArray Cells;
            for (qint32 R = 1; R <= Rows; ++R)
                Cells.append(QJsonArray{G.Cells(1, R), G.Cells(2, R)});
            G.SortBy(TkmGridSortItems{TkmGridSortItem(1, Dir)});
            const QString Script = QStringLiteral(
                "import sys, json\n"
                "cells = json.load(sys.stdin)\n"
                "key = %1\n"
                "rows = sorted(cells, key=lambda c: key(c[0]), reverse=%2)\n"
                "print('\\n'.join(c[1] for c in rows))\n")
                .arg(QString::fromLatin1(K.Key), Dir == sdDescending ? QStringLiteral("True") : QStringLiteral("False"));
            const kmtest::ProcessResult Py = kmtest::RunPython(Script, {}, QJsonDocument(Cells).toJson(QJsonDocument::Compact));
            ASSERT_EQ(Py.exitCode, 0) << Py.err.toStdString();
            const QStringList Expected = QString::fromUtf8(Py.out).trimmed().split(u'\n');
            ASSERT_EQ(Expected, Column(G, 2)) << int(K.Style) << " " << int(Dir);
            // Objects and heights stayed with their rows.
            for (qint32 R = 1; R <= Rows; ++R) {
                const qint32 Orig = G.Cells(2, R).toInt();
                if (Orig % 1000 == 0) {
                    EXPECT_EQ(G.Objects(2, R), Objects[size_t(Orig / 1000 - 1)].get());
                    EXPECT_EQ(G.RowHeights(R), 18 + Orig / 1000 % 5);
                }
            }
        }
    }
}

TEST(StringGridSort, KeysTextsAndDegenerateStylesEnd)
{
    TkmStringGrid G;
    G.SetColCount(3);
    G.SetRowCount(6);
    const char* Col1[] = {"1 kg", "5 kg", "3", "2 kg", "x"};
    for (int I = 0; I < 5; ++I) {
        G.SetCells(1, I + 1, QString::fromLatin1(Col1[I]));
        G.SetCells(2, I + 1, QString::number(I % 2));
    }
    TSortStyle Style = ssNumeric;
    G.OnGetColFormat = [&](QObject*, qint32 C, TSortStyle& S, QString&, QString& Suffix) {
        if (C == 1) {
            S = Style;
            Suffix = QStringLiteral(" kg");
        }
    };
    int AfterSorts = 0;
    G.AfterSort = [&](QObject*) { ++AfterSorts; };
    // With the suffix taken off every cell but "x" is a number; "x" counts as 0.
    G.SortBy(QStringLiteral("1"));
    EXPECT_EQ(Column(G, 1), QStringList({"x", "1 kg", "2 kg", "3", "5 kg"}));
    EXPECT_EQ(AfterSorts, 1);

    // Two keys: column 2 descending, then column 1 ascending.
    G.SortBy(QStringLiteral(" 2  desc ; 1"));
    ASSERT_EQ(G.SortItems().size(), 2);
    EXPECT_EQ(G.SortItems()[0].Col, 2);
    EXPECT_EQ(G.SortItems()[0].SortDirection, sdDescending);
    EXPECT_EQ(G.SortItems()[1].SortDirection, sdAscending);
    EXPECT_EQ(Column(G, 1), QStringList({"2 kg", "5 kg", "x", "1 kg", "3"}));

    // A column that is no number raises and leaves the keys alone.
    EXPECT_THROW(G.SortBy(QStringLiteral("a")), EConvertError);
    EXPECT_EQ(G.SortItems().size(), 2);

    // Styles without an order of their own still end and keep equal rows in place.
    for (TSortStyle S : {ssShortDateEU, ssShortDateUS, ssCustom, ssRaw, ssHTML, ssImages}) {
        Style = S;
        G.SortBy(QStringLiteral("1"));
    }
    EXPECT_EQ(Column(G, 1).size(), 5);

    G.SortBy(QString());
    EXPECT_TRUE(G.SortItems().isEmpty());

    // One data row: the keys are stored, nothing else.
    TkmStringGrid One;
    One.SetRowCount(2);
    int OneSorts = 0;
    One.AfterSort = [&](QObject*) { ++OneSorts; };
    One.SortBy(QStringLiteral("1"));
    EXPECT_EQ(One.SortItems().size(), 1);
    EXPECT_EQ(OneSorts, 0);
}

TEST(StringGridSort, HeaderClicksSortAndPressTracking)
{
    TShown S(3, 6);
    TkmStringGrid& G = *S.Grid;
    G.SetOptions(G.Options() | goFixedRowClick);
    G.SetAutoSort(true);
    const char* Texts[] = {"c", "a", "e", "b", "d"};
    for (int I = 0; I < 5; ++I)
        G.SetCells(1, I + 1, QString::fromLatin1(Texts[I]));
    QWidget* V = G.viewport();
    QTest::mouseClick(V, Qt::LeftButton, {}, S.Center(1, 0));
    EXPECT_EQ(Column(G, 1), QStringList({"a", "b", "c", "d", "e"}));
    QTest::mouseClick(V, Qt::LeftButton, {}, S.Center(1, 0));
    EXPECT_EQ(Column(G, 1), QStringList({"e", "d", "c", "b", "a"}));
    EXPECT_EQ(G.GetSortDirection(1), sdDescending);

    // Pressed, moved off and released elsewhere: no sort.
    QTest::mousePress(V, Qt::LeftButton, {}, S.Center(1, 0));
    QMouseEvent Move(QEvent::MouseMove, QPointF(S.Center(1, 3)), QPointF(V->mapToGlobal(S.Center(1, 3))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(V, &Move);
    QTest::mouseRelease(V, Qt::LeftButton, {}, S.Center(1, 3));
    EXPECT_EQ(G.GetSortDirection(1), sdDescending);

    // Without goFixedRowClick the header does not sort.
    G.SetOptions(G.Options() & ~goFixedRowClick);
    QTest::mouseClick(V, Qt::LeftButton, {}, S.Center(1, 0));
    EXPECT_EQ(G.GetSortDirection(1), sdDescending);
}

// ---------------------------------------------------------------------------------------------
// Rows and columns

TEST(StringGridRows, InsertDeleteClearKeepObjectsWithCells)
{
    TkmStringGrid G;
    G.SetColCount(2);
    G.SetRowCount(4);
    QObject A;
    G.SetCells(1, 2, QStringLiteral("two"));
    G.SetObjects(1, 2, &A);
    G.InsertRow(1);
    EXPECT_EQ(G.RowCount(), 5);
    EXPECT_EQ(G.Cells(1, 1), QString());
    EXPECT_EQ(G.Cells(1, 3), QStringLiteral("two"));
    EXPECT_EQ(G.Objects(1, 3), &A);
    G.DeleteRow(1);
    EXPECT_EQ(G.Objects(1, 2), &A);
    G.DeleteRow(0);  // header rows stay
    EXPECT_EQ(G.RowCount(), 4);

    // The only data row is emptied, not deleted.
    G.DeleteAllRows();
    EXPECT_EQ(G.RowCount(), 2);
    G.SetCells(1, 1, QStringLiteral("x"));
    G.DeleteRow(1);
    EXPECT_EQ(G.RowCount(), 2);
    EXPECT_TRUE(G.IsEmpty());

    // Clearing skips read-only cells and reports one change; a read-only grid clears nothing.
    G.SetRowCount(3);
    G.SetCells(0, 1, QStringLiteral("k"));
    G.SetCells(1, 1, QStringLiteral("v"));
    G.SetCells(1, 2, QStringLiteral("w"));
    G.OnGetEditReadOnly = [](QObject*, qint32, qint32 R, bool& RO) { RO = R == 2; };
    int Changes = 0;
    G.OnEditChange = [&](QObject*) { ++Changes; };
    G.ClearRect(0, 1, 1, 2);
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(G.Cells(1, 1), QString());
    EXPECT_EQ(G.Cells(1, 2), QStringLiteral("w"));
    G.SetCells(1, 1, QStringLiteral("v"));
    G.SetReadOnly(true);
    G.ClearRect(0, 1, 1, 2);
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(G.Cells(1, 1), QStringLiteral("v"));

    QStringList NV;
    G.SetCells(0, 2, QStringLiteral("n"));
    G.GetNameValueList(0, 1, NV);
    EXPECT_EQ(NV, QStringList({"n=w"}));
    G.GetNameValueList(0, 7, NV);
    EXPECT_TRUE(NV.isEmpty());
}

TEST(StringGridRows, PropertiesAndColumnFitting)
{
    TShown S(3, 5);
    TkmStringGrid& G = *S.Grid;
    EXPECT_TRUE(G.Flat());
    G.SetRowHeightsMultiplier(12);
    EXPECT_EQ(G.RowHeightsMultiplier(), 8);
    G.SetRowHeightsMultiplier(-3);
    EXPECT_EQ(G.RowHeightsMultiplier(), 0);
    G.SetRowHeightsMultiplier(1);
    EXPECT_EQ(G.DefaultRowHeight(), 2 * G.InitRowHeight());
    EXPECT_EQ(G.RowHeights(0), G.InitRowHeight());
    G.SetRowHeightsMultiplier(0);

    // Never narrower than MinColWidth, so the columns may stay wider than the client.
    G.SetMinColWidth(30);
    G.SetColCount(20);
    G.AdjustColumnWidths(-1);
    for (qint32 C = 1; C < 20; ++C)
        EXPECT_GE(G.ColWidths(C), 30);
    G.SetColCount(3);
    G.AdjustColumnWidths(-1);
    const int Used = G.ColWidths(0) + G.ColWidths(1) + G.ColWidths(2) + 2;
    EXPECT_LE(Used, G.viewport()->width());
    EXPECT_GE(Used, G.viewport()->width() - 2);

    // Fitting to the texts; nothing while AutoFit is on.
    G.SetCells(1, 2, QStringLiteral("a much longer text than the others"));
    G.AutoadjustColWidths(1);
    const int Wide = G.ColWidths(1);
    EXPECT_GE(Wide, QFontMetrics(G.font()).horizontalAdvance(G.Cells(1, 2)) + 6);
    G.SetAutoFit(true);
    EXPECT_EQ(G.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    const int Fitted = G.ColWidths(1);
    G.AutoadjustColWidths(1);
    EXPECT_EQ(G.ColWidths(1), Fitted);
}

// ---------------------------------------------------------------------------------------------
// Clipboard

TEST(StringGridClipboard, CopyTextShapes)
{
    TkmStringGrid G;
    G.SetColCount(3);
    G.SetRowCount(4);
    G.SetCells(1, 1, QStringLiteral("a"));
    G.SetCells(2, 1, QStringLiteral("b"));
    G.SetCells(1, 2, QStringLiteral("c"));
    G.SetCells(2, 2, QStringLiteral("d"));
    G.SetCells(1, 3, QStringLiteral("e"));
    struct TCase {
        qint32 C1, R1, C2, R2;
        bool Comma, NoBreaks;
        const char* Text;
    };
    const TCase Cases[] = {
        {1, 1, 2, 2, false, false, "a\tb\r\nc\td"},
        {1, 1, 1, 3, true, false, "a,\r\nc,\r\ne"},
        {1, 1, 1, 3, true, true, "a,c,e"},
        {1, 1, 2, 2, true, true, "a\tb\r\nc\td"},
    };
    for (const TCase& K : Cases)
        EXPECT_EQ(G.CopyRectText(K.C1, K.R1, K.C2, K.R2, K.Comma, K.NoBreaks), QString::fromLatin1(K.Text));
    G.OnGetEditProtected = [](QObject*, qint32 C, qint32 R, bool& P) { P = C == 2 && R == 1; };
    EXPECT_EQ(G.CopyRectText(1, 1, 2, 1, false, false), QStringLiteral("a\t"));
}

TEST(StringGridClipboard, PasteStaysInsideGridSelectionAndWritableCells)
{
    struct TCase {
        const char* Name;
        qint32 Col, Row, SelRight, SelBottom;  // selection from (Col, Row)
        const char* Text;
        const char* Expected;  // rows 1..4 of columns 1..3, "|" between rows
        qint32 PastedCols, PastedRows;
    };
    const TCase Cases[] = {
        {"three values from the last but one column", 2, 1, 2, 1, "x\ty\tz", ".xy|...|...|...", 2, 1},
        {"three lines into a two-row selection", 1, 1, 1, 2, "p\r\nq\r\nr", "p..|q..|...|...", 1, 2},
        {"three lines from the last but one row", 1, 3, 1, 3, "p\r\nq\r\nr", "...|...|p..|q..", 1, 2},
        {"control characters end a value", 1, 1, 1, 1, "ab\x01" "cd\tef", "abef.|...|...|...", 2, 1},
        {"trailing CR LF adds no line", 1, 1, 1, 1, "m\tn\r\n", "mn.|...|...|...", 2, 1},
        {"LF alone breaks lines too", 1, 1, 1, 1, "m\nn\r\no", "m..|n..|o..|...", 1, 3},
        {"spreadsheet quotes stay text", 1, 1, 1, 1, "\"q\"\t\"r s\"\r\n", "\"q\"\"r s\".|...|...|...", 2, 1},
    };
    for (const TCase& K : Cases) {
        TkmStringGrid G;
        G.SetColCount(4);
        G.SetRowCount(5);
        G.SetSelection({K.Col, K.Row, K.SelRight, K.SelBottom});
        qint32 PC = -5, PR = -5;
        G.PasteRect(QString::fromLatin1(K.Text), PC, PR);
        QStringList Rows;
        for (qint32 R = 1; R <= 4; ++R) {
            QString Line;
            for (qint32 C = 1; C <= 3; ++C)
                Line += G.Cells(C, R).isEmpty() ? QStringLiteral(".") : G.Cells(C, R);
            Rows.append(Line);
        }
        EXPECT_EQ(Rows.join(u'|'), QString::fromLatin1(K.Expected)) << K.Name;
        EXPECT_EQ(PC, K.PastedCols) << K.Name;
        EXPECT_EQ(PR, K.PastedRows) << K.Name;
    }
}

TEST(StringGridClipboard, BlockTravelsBetweenGridsAndSkipsReadOnlyCells)
{
    TShown A(4, 6), B(4, 6);
    A.Grid->SetSelection({1, 1, 3, 3});
    A.Grid->setFocus();
    QTest::keyClick(A.Grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), A.Grid->CopyRectText(1, 1, 3, 3, false, false));

    for (qint32 R = 0; R < 6; ++R)
        for (qint32 C = 0; C < 4; ++C)
            B.Grid->SetCells(C, R, QString());
    B.Grid->OnGetEditReadOnly = [](QObject*, qint32 C, qint32 R, bool& RO) { RO = C == 2 && R == 3; };
    int Changes = 0;
    B.Grid->OnEditChange = [&](QObject*) { ++Changes; };
    B.Grid->SetCol(1);
    B.Grid->SetRow(2);
    B.Grid->setFocus();
    QTest::keyClick(B.Grid, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Changes, 1);
    for (qint32 R = 0; R < 3; ++R)
        for (qint32 C = 0; C < 3; ++C) {
            const QString Want = (C == 1 && R == 1) ? QString() : A.Grid->Cells(1 + C, 1 + R);
            EXPECT_EQ(B.Grid->Cells(1 + C, 2 + R), Want) << C << "," << R;
        }
    // Rows past the grid's end are dropped, the grid does not grow.
    EXPECT_EQ(B.Grid->RowCount(), 6);
    // The pasted block is highlighted until the current cell moves.
    EXPECT_EQ(B.Grid->FirstPastedRow(), 2);
    EXPECT_EQ(B.Grid->PastedColCount(), 3);
    const QPoint InBlock = B.Center(3, 3) + QPoint(0, 4);
    EXPECT_EQ(Pixel(*B.Grid->viewport(), InBlock), QColor(255, 221, 255));
    QTest::keyClick(B.Grid, Qt::Key_Down);
    EXPECT_EQ(B.Grid->FirstPastedRow(), -1);
    EXPECT_NE(Pixel(*B.Grid->viewport(), InBlock), QColor(255, 221, 255));

    // A read-only grid ignores Ctrl+V and Ctrl+X.
    B.Grid->SetReadOnly(true);
    const QString Before = B.Grid->Cells(1, 2);
    QTest::keyClick(B.Grid, Qt::Key_X, Qt::ControlModifier);
    QTest::keyClick(B.Grid, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(B.Grid->Cells(1, 2), Before);
    EXPECT_EQ(Changes, 1);
}

TEST(StringGridClipboard, PrintsEveryRowOnPages)
{
    KM_REQUIRE_PROGRAM("pdftotext");
    kmtest::ScratchDir Dir;
    TkmStringGrid G;
    G.SetColCount(3);
    G.SetRowCount(120);
    for (qint32 R = 0; R < 120; ++R)
        for (qint32 C = 0; C < 3; ++C)
            G.SetCells(C, R, R == 0 ? QStringLiteral("Head%1").arg(C) : QStringLiteral("r%1c%2").arg(R).arg(C));
    QPrinter Printer(QPrinter::HighResolution);
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Printer.setOutputFileName(Dir.file(QStringLiteral("grid.pdf")));
    Printer.setPageSize(QPageSize(QPageSize::A4));
    G.PrintTo(Printer);
    const kmtest::ProcessResult Txt =
        kmtest::RunProcess(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), Dir.file(QStringLiteral("grid.pdf")), QStringLiteral("-")});
    ASSERT_EQ(Txt.exitCode, 0);
    const QString Text = QString::fromUtf8(Txt.out);
    EXPECT_TRUE(Text.contains(QLatin1String("Head0")));
    EXPECT_GT(Text.count(QChar(u'\f')), 1);  // more than one page
    for (qint32 R = 1; R < 120; ++R)
        EXPECT_EQ(Text.count(QStringLiteral("r%1c1 ").arg(R)) + Text.count(QStringLiteral("r%1c1\n").arg(R)), 1) << R;
}

// ---------------------------------------------------------------------------------------------
// Painting

TEST(StringGridPaint, FixedSelectionFocusNoteAndSortMarker)
{
    TShown S(4, 8);
    TkmStringGrid& G = *S.Grid;
    G.SetFixedColor(QColor(200, 210, 220));
    G.SetOptions(G.Options() | goRangeSelect);
    G.OnGetCellParams = [](QObject*, qint32 C, qint32 R, TCellParams& P) {
        if (C == 2 && R == 5)
            P.NoteStyle = cnsError;
    };
    G.SetSelection({1, 1, 2, 2});  // current cell (1, 1), selection to (2, 2)
    G.SortBy(QStringLiteral("3"));
    G.setFocus();
    QApplication::processEvents();
    const QImage Img = G.viewport()->grab().toImage();
    auto At = [&](QPoint P) { return Img.pixelColor(P); };
    // Fixed cell: the fixed colour away from text and lines.
    const QRect Fixed = G.CellRect(0, 3);
    EXPECT_EQ(At(Fixed.bottomRight() - QPoint(2, 2)), QColor(200, 210, 220));
    // A selected cell that is not the current one: highlight colour.
    const QRect Sel = G.CellRect(2, 2);
    EXPECT_EQ(At(Sel.bottomRight() - QPoint(2, 2)), G.palette().color(QPalette::Active, QPalette::Highlight));
    // The current cell is not highlighted and carries the dotted focus frame.
    const QRect Cur = G.CellRect(1, 1);
    EXPECT_EQ(At(Cur.bottomRight() - QPoint(4, 4)), G.Color());
    int Dark = 0;
    for (int X = Cur.left(); X < Cur.right(); ++X)
        Dark += At(QPoint(X, Cur.bottom())).lightness() < 128 ? 1 : 0;
    EXPECT_GT(Dark, Cur.width() / 4);
    EXPECT_LT(Dark, Cur.width());
    // The error note: a red triangle in the top-right corner.
    const QRect Noted = G.CellRect(2, 5);
    EXPECT_EQ(At(Noted.topRight() + QPoint(-2, 1)), QColor(Qt::red));
    EXPECT_NE(At(Noted.topLeft() + QPoint(2, Noted.height() - 2)), QColor(Qt::red));
    // The sort marker: red inside the triangle of the sorted column's header.
    const QRect Head = G.CellRect(3, 0);
    const int X = Head.right() + 1 - 12;
    EXPECT_EQ(At(QPoint(X + 3, Head.top() + 2 + 5)), QColor(Qt::red));
    EXPECT_NE(At(G.CellRect(2, 0).topRight() + QPoint(-12 + 3, 7)), QColor(Qt::red));
}

TEST(StringGridPaint, ProtectedTextAndPictureLifetime)
{
    TShown S(3, 4);
    TkmStringGrid& G = *S.Grid;
    G.SetCells(1, 1, QStringLiteral("ab"));
    G.SetCells(1, 2, QString());
    G.OnGetEditProtected = [](QObject*, qint32 C, qint32, bool& P) { P = C == 1; };
    int Pictures = 0;
    QString Drawn11, Drawn12;
    G.OnGetCellParams = [&](QObject*, qint32 C, qint32 R, TCellParams& P) {
        if (C == 1 && R == 1)
            Drawn11 = P.Text;
        if (C == 1 && R == 2)
            Drawn12 = P.Text;
        if (C == 2 && R == 1) {
            P.Bitmap = std::make_unique<QImage>(4, 4, QImage::Format_RGB32);
            ++Pictures;
        }
    };
    (void)G.grab();
    EXPECT_EQ(Drawn11, QStringLiteral("********"));
    EXPECT_TRUE(Drawn12.isEmpty());
    EXPECT_GE(Pictures, 1);
    EXPECT_EQ(G.CellParams().Bitmap, nullptr);
    QString Hint, Data;
    QRect R;
    G.SetColWidths(1, 3);
    EXPECT_FALSE(G.CellHintAt(G.CellRect(1, 1).center(), Hint, Data, R));
}

// ---------------------------------------------------------------------------------------------
// In-place editor

TEST(StringGridEditor, PickListButtonsAndKeys)
{
    TShown S(3, 5);
    TkmStringGrid& G = *S.Grid;
    G.SetOptions(G.Options() | goEditing);
    G.OnGetEditButtonStyle = [](QObject*, qint32 C, qint32, TInplaceButtonStyle& St) {
        St = C == 1 ? ibAuto : (C == 2 ? ibEllipsis : ibNone);
    };
    G.OnGetPicklist = [](QObject*, qint32, qint32, QStringList& L) {
        L = {QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")};
    };
    int Clicks = 0;
    G.OnEditButtonClick = [&](QObject*) { ++Clicks; };
    G.OnGetEditLimit = [](QObject*, qint32& Max) { Max = 5; };

    G.SetCol(1);
    G.SetRow(1);
    QTest::keyClick(&G, Qt::Key_F2);
    TkmGridEdit* E = G.GridEdit();
    ASSERT_NE(E, nullptr);
    EXPECT_EQ(E->EditStyle(), ibAuto);
    EXPECT_EQ(E->maxLength(), 5);
    // Alt+Down opens the list; Down picks the first item, Enter takes it.
    QTest::keyClick(E, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(E->ListVisible());
    EXPECT_EQ(E->PickList()->count(), 3);
    EXPECT_EQ(E->PickList()->height(), 3 * E->PickList()->ItemHeight() + 4);
    QTest::keyClick(E, Qt::Key_Down);
    QTest::keyClick(E, Qt::Key_Down);
    QTest::keyClick(E, Qt::Key_Return);
    EXPECT_FALSE(E->ListVisible());
    EXPECT_EQ(G.Cells(1, 1), QStringLiteral("beta"));
    // Incremental search: two quick letters, then one after more than four seconds.
    E->DropDown();
    EXPECT_TRUE(E->PickList()->SearchKey(u'g', 10000));
    EXPECT_TRUE(E->PickList()->SearchKey(u'a', 10100));
    EXPECT_EQ(E->PickList()->currentRow(), 2);
    E->PickList()->SearchKey(u'a', 15000);
    EXPECT_EQ(E->PickList()->SearchText(), QStringLiteral("a"));
    EXPECT_EQ(E->PickList()->currentRow(), 0);
    QTest::keyClick(E, Qt::Key_Escape);
    EXPECT_FALSE(E->ListVisible());
    EXPECT_EQ(G.Cells(1, 1), QStringLiteral("beta"));
    // Clicking the arrow opens the list.
    QTest::mouseClick(E, Qt::LeftButton, {}, E->ButtonRect(false).center());
    EXPECT_TRUE(E->ListVisible());
    E->CloseUp(false);

    // The ellipsis cell: a click on the button and Ctrl+Enter raise the event, and Ctrl+Enter
    // puts nothing into the text.
    QTest::keyClick(E, Qt::Key_Escape);
    G.SetCol(2);
    QTest::keyClick(&G, Qt::Key_F2);
    E = G.GridEdit();
    ASSERT_EQ(E->EditStyle(), ibEllipsis);
    QTest::mouseClick(E, Qt::LeftButton, {}, E->ButtonRect(false).center());
    EXPECT_EQ(Clicks, 1);
    const QString Before = E->text();
    QTest::keyClick(E, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(Clicks, 2);
    EXPECT_EQ(E->text(), Before);
    // Home with the whole text selected puts the caret first and stays in the cell.
    E->selectAll();
    QTest::keyClick(E, Qt::Key_Home);
    EXPECT_EQ(E->cursorPosition(), 0);
    EXPECT_EQ(G.Col(), 2);
    EXPECT_TRUE(G.EditorMode());
}

TEST(StringGridEditor, ReadOnlyAndProtectedCells)
{
    TShown S(3, 4);
    TkmStringGrid& G = *S.Grid;
    G.SetOptions(G.Options() | goEditing);
    G.OnGetEditReadOnly = [](QObject*, qint32, qint32 R, bool& RO) { RO = R == 2; };
    G.OnGetEditProtected = [](QObject*, qint32, qint32 R, bool& P) { P = R == 3; };
    bool Refuse = false;
    G.OnShowEditor = [&](QObject*, qint32, qint32, bool& CanShow) { CanShow = !Refuse; };
    G.SetCol(1);
    G.SetRow(2);
    QTest::keyClick(&G, Qt::Key_F2);
    ASSERT_TRUE(G.EditorMode());
    EXPECT_TRUE(G.GridEdit()->isReadOnly());
    QTest::keyClick(G.GridEdit(), Qt::Key_Down);
    QTest::keyClick(&G, Qt::Key_F2);
    EXPECT_FALSE(G.GridEdit()->isReadOnly());
    EXPECT_EQ(G.GridEdit()->echoMode(), QLineEdit::Password);
    QTest::keyClick(G.GridEdit(), Qt::Key_Escape);
    Refuse = true;
    QTest::keyClick(&G, Qt::Key_F2);
    EXPECT_FALSE(G.EditorMode());
}

// ---------------------------------------------------------------------------------------------
// Expandable rows

TEST(StringGridEx, GroupsExpandCollapseAndMoveLaterGroups)
{
    TShown S(3, 8, true);
    auto& G = static_cast<TkmStringGridEx&>(*S.Grid);
    TExpandableRows& Rows = G.ExpandableRows();
    Rows.SetRowExpandable(2, 3, false);
    Rows.SetRowExpandable(5, 2, false);
    Rows.SetRowExpandable(2, 9, true);  // already there: unchanged
    Rows.SetRowExpandable(6, 0, false);
    EXPECT_EQ(Rows.Count(), 3);
    std::vector<std::pair<qint32, qint32>> Events;
    G.OnExpandRow = [&](QObject*, qint32 R, qint32 N) { Events.push_back({R, N}); };
    G.OnCollapseRow = [&](QObject*, qint32 R, qint32 N) { Events.push_back({R, -N}); };

    Rows.ExpandRow(2);
    EXPECT_EQ(G.RowCount(), 11);
    EXPECT_EQ(Rows.GetItem(1).ARow, 8);
    EXPECT_EQ(G.Cells(1, 6), QStringLiteral("1,3"));
    EXPECT_EQ(G.Cells(1, 3), QString());
    Rows.CollapseRow(2);
    EXPECT_EQ(Rows.GetItem(1).ARow, 5);
    EXPECT_EQ(G.RowCount(), 8);
    EXPECT_EQ(G.Cells(1, 3), QStringLiteral("1,3"));
    Rows.ExpandRow(9);  // a group of no children
    EXPECT_EQ(Rows.RowStatus(9), ersNone);
    Rows.ExpandRow(6);
    EXPECT_EQ(Rows.RowStatus(6), ersCollapsed);
    EXPECT_EQ(Events, (std::vector<std::pair<qint32, qint32>>{{2, 3}, {2, -3}}));
    EXPECT_THROW(Rows.Remove(5), EListError);

    // The mouse: a left press on the box toggles, a right press does not.
    const QRect R = G.CellRect(1, 5);
    const QPoint Box(int(std::nearbyint((2.0 * R.left() + 21) / 2 - 4.5)) + 4,
                     int(std::nearbyint((R.top() + R.bottom() + 1) / 2.0 - 4.5)) + 4);
    QTest::mouseClick(G.viewport(), Qt::RightButton, {}, Box);
    EXPECT_EQ(Rows.RowStatus(5), ersCollapsed);
    QTest::mousePress(G.viewport(), Qt::LeftButton, {}, Box);
    QTest::mouseRelease(G.viewport(), Qt::LeftButton, {}, Box);
    EXPECT_EQ(Rows.RowStatus(5), ersExpanded);
    EXPECT_EQ(G.Row(), 5);
    // The box is drawn: black frame pixels at the box's edge.
    const QImage Img = G.viewport()->grab().toImage();
    EXPECT_EQ(Img.pixelColor(Box + QPoint(-4, 0)), QColor(Qt::black));

    // The first data column never opens the editor while there are groups.
    G.SetOptions(G.Options() | goEditing);
    G.SetCol(1);
    QTest::keyClick(&G, Qt::Key_F2);
    EXPECT_FALSE(G.EditorMode());
    G.SetCol(2);
    QTest::keyClick(&G, Qt::Key_F2);
    EXPECT_TRUE(G.EditorMode());

    // Collapsing children that are the last rows leaves the head row last.
    Rows.Clear();
    G.SetRowCount(4);
    Rows.SetRowExpandable(3, 2, false);
    Rows.ExpandRow(3);
    EXPECT_EQ(G.RowCount(), 6);
    Rows.CollapseRow(3);
    EXPECT_EQ(G.RowCount(), 4);
}

// Keyboard only: "+" opens the group of the current head row and "-" closes it, from the main
// keys and the numeric keypad, in any column, and neither starts the in-place editor there;
// elsewhere "+" is typed into the editor as before, and Ctrl + keypad minus still zooms.
TEST(StringGridEx, KeysOpenAndCloseGroups)
{
    TShown S(3, 6, true);
    auto& G = static_cast<TkmStringGridEx&>(*S.Grid);
    G.SetOptions(G.Options() | goEditing);
    G.SetExtraOptions(G.ExtraOptions() | egoIntelliChangeRowHeights);
    TExpandableRows& Rows = G.ExpandableRows();
    Rows.SetRowExpandable(2, 2, false);
    std::vector<std::pair<qint32, qint32>> Events;
    G.OnExpandRow = [&](QObject*, qint32 R, qint32 N) { Events.push_back({R, N}); };
    G.OnCollapseRow = [&](QObject*, qint32 R, qint32 N) { Events.push_back({R, -N}); };
    ASSERT_EQ(G.Row(), 1);
    QTest::keyClick(&G, Qt::Key_Down);
    QTest::keyClick(&G, Qt::Key_Right);  // the value column, where typing would edit
    ASSERT_EQ(G.Row(), 2);
    ASSERT_EQ(G.Col(), 2);

    struct TStep {
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
        TExpandableRowStatus After;
        qint32 RowCount;
    };
    const TStep Steps[] = {
        {Qt::Key_Plus, Qt::NoModifier, ersExpanded, 8},
        {Qt::Key_Plus, Qt::NoModifier, ersExpanded, 8},  // open already: nothing
        {Qt::Key_Minus, Qt::NoModifier, ersCollapsed, 6},
        {Qt::Key_Minus, Qt::NoModifier, ersCollapsed, 6},
        {Qt::Key_Plus, Qt::ShiftModifier, ersExpanded, 8},  // "+" typed with Shift
        {Qt::Key_Minus, Qt::KeypadModifier, ersCollapsed, 6},
        {Qt::Key_Plus, Qt::KeypadModifier, ersExpanded, 8},
    };
    for (const TStep& St : Steps) {
        QTest::keyClick(&G, St.Key, St.Mods);
        EXPECT_EQ(Rows.RowStatus(2), St.After) << St.Key << " " << St.Mods;
        EXPECT_EQ(G.RowCount(), St.RowCount);
        EXPECT_FALSE(G.EditorMode());
        EXPECT_EQ(G.Cells(2, 2), QStringLiteral("2,2"));
    }
    EXPECT_EQ(Events, (std::vector<std::pair<qint32, qint32>>{{2, 2}, {2, -2}, {2, 2}, {2, -2}, {2, 2}}));
    // The first data column of the head row as well.
    QTest::keyClick(&G, Qt::Key_Left);
    ASSERT_EQ(G.Col(), 1);
    QTest::keyClick(&G, Qt::Key_Minus);
    EXPECT_EQ(Rows.RowStatus(2), ersCollapsed);

    // Ctrl + keypad minus on a head row lowers the rows and leaves the group alone.
    G.ChangeRowHeightsMultiplier(true);
    ASSERT_EQ(G.RowHeightsMultiplier(), 1);
    QTest::keyClick(&G, Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(G.RowHeightsMultiplier(), 0);
    EXPECT_EQ(Rows.RowStatus(2), ersCollapsed);

    // On a row without a box "+" starts the editor with the typed text.
    QTest::keyClick(&G, Qt::Key_Down);
    QTest::keyClick(&G, Qt::Key_Right);
    ASSERT_EQ(G.Row(), 3);
    QTest::keyClick(&G, Qt::Key_Plus);
    ASSERT_TRUE(G.EditorMode());
    EXPECT_EQ(G.GridEdit()->text(), QStringLiteral("+"));
    QTest::keyClick(G.GridEdit(), Qt::Key_Escape);
    EXPECT_FALSE(G.EditorMode());
}

// Sorting moves each open group's child rows with their head row, in their own order, and the
// box with the head row; closed groups and plain rows sort alone. Both directions, several
// groups, whole rows and texts only.
TEST(StringGridEx, SortKeepsGroupsUnderTheirHeads)
{
    for (const bool TextsOnly : {false, true}) {
        for (const TSortDirection Dir : {sdAscending, sdDescending}) {
            TShown S(3, 2, true);
            auto& G = static_cast<TkmStringGridEx&>(*S.Grid);
            G.SetIgnoreObjectsOnSorting(TextsOnly);
            // Head rows "k <letter>" with child rows "k <letter> <n>" whose keys would sort
            // elsewhere; plain rows between them.
            const QStringList Keys = {"m", "c", "x", "a", "q", "f"};
            const QList<qint32> Children = {2, 0, 3, 1, 2, 0};  // 0: a plain row
            TExpandableRows& Rows = G.ExpandableRows();
            std::map<QString, QStringList> ChildTexts;
            for (qsizetype K = 0; K < Keys.size(); ++K) {
                const qint32 Head = K == 0 ? 1 : G.RowCount();
                G.SetRowCount(Head + 1 + Children[K]);
                G.SetCells(1, Head, Keys[K]);
                for (qint32 I = 1; I <= Children[K]; ++I) {
                    const QString T = QStringLiteral("%1 %2").arg(I % 2 ? "z" : "b", Keys[K]);
                    G.SetCells(1, Head + I, T);
                    ChildTexts[Keys[K]].append(T);
                }
                if (Children[K] > 0)
                    Rows.SetRowExpandable(Head, Children[K], true);
            }
            Rows.SetRowExpandable(G.RowCount(), 0, false);  // a head row beyond the rows
            const qint32 Total = G.RowCount();
            G.SortBy(TkmGridSortItems{TkmGridSortItem(1, Dir)});
            ASSERT_EQ(G.RowCount(), Total);

            QStringList Heads;
            for (qint32 R = 1; R < G.RowCount();) {
                const QString K = G.Cells(1, R);
                Heads.append(K);
                const QStringList Want = ChildTexts[K];
                EXPECT_EQ(Rows.RowStatus(R), Want.isEmpty() ? ersNone : ersExpanded) << K.toStdString();
                for (qsizetype I = 0; I < Want.size(); ++I)
                    EXPECT_EQ(G.Cells(1, R + 1 + qint32(I)), Want[I]) << K.toStdString();
                R += 1 + qint32(Want.size());
            }
            QStringList Sorted = Keys;
            std::sort(Sorted.begin(), Sorted.end());
            if (Dir == sdDescending)
                std::reverse(Sorted.begin(), Sorted.end());
            EXPECT_EQ(Heads, Sorted) << TextsOnly;
            EXPECT_EQ(Rows.GetItem(Rows.Count() - 1).ARow, Total);

            // Closing a group at its head row's new place removes the group's own child rows.
            const qint32 XRow = Dir == sdAscending ? G.RowCount() - 4 : 1;
            ASSERT_EQ(G.Cells(1, XRow), QStringLiteral("x"));
            Rows.CollapseRow(XRow);
            EXPECT_EQ(G.RowCount(), Total - 3);
            for (qint32 R = 1; R < G.RowCount(); ++R)
                EXPECT_FALSE(G.Cells(1, R).endsWith(QStringLiteral(" x"))) << R;
            EXPECT_EQ(Rows.RowStatus(XRow), ersCollapsed);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The grid in a real window on an X server; KM_SHOTS_DIR keeps the picture to look at.

KM_CHILD_TEST(XvfbStringGrid, Shown)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TkmStringGrid G;
    G.setGeometry(30, 30, 420, 220);
    G.SetColCount(4);
    G.SetRowCount(30);
    G.SetFixedColor(QColor(200, 210, 220));
    for (qint32 R = 0; R < 30; ++R)
        for (qint32 C = 0; C < 4; ++C)
            G.SetCells(C, R, R == 0 ? QStringLiteral("Column %1").arg(C) : QStringLiteral("cell %1,%2").arg(C).arg(R));
    G.OnGetCellParams = [](QObject*, qint32 C, qint32 R, TCellParams& P) {
        if (C == 3 && R == 4)
            P.NoteStyle = cnsWarning;
    };
    G.SortBy(QStringLiteral("2 desc"));
    G.SetSelection({1, 2, 2, 3});
    G.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&G));
    G.activateWindow();
    G.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&G));
    // Painted with the focus: what it drew reached the X server before the grab's request.
    QCoreApplication::processEvents();
    const QImage Img = G.screen()->grabWindow(G.winId()).toImage();
    const QString Dir = qEnvironmentVariable("KM_SHOTS_DIR");
    if (!Dir.isEmpty())
        Img.save(QDir(Dir).filePath(QStringLiteral("stringgrid.png")));
    const QPoint Origin = G.viewport()->mapTo(&G, QPoint(0, 0));
    const QRect Fixed = G.CellRect(0, 5).translated(Origin);
    EXPECT_EQ(Img.pixelColor(Fixed.bottomRight() - QPoint(2, 2)), QColor(200, 210, 220));
    const QRect Sel = G.CellRect(2, 3).translated(Origin);
    EXPECT_EQ(Img.pixelColor(Sel.bottomRight() - QPoint(2, 2)), G.palette().color(QPalette::Active, QPalette::Highlight));
    const QRect Noted = G.CellRect(3, 4).translated(Origin);
    EXPECT_EQ(Img.pixelColor(Noted.topRight() + QPoint(-2, 1)), QColor(255, 160, 120));
}

TEST(XvfbStringGrid, InRealWindow)
{
    KM_REQUIRE(kmtest::HaveProgram(QStringLiteral("xvfb-run")), "xvfb-run is not installed (package xvfb)");
    const kmtest::ProcessResult R = kmtest::RunSelfUnderXvfb("XvfbStringGrid", "Shown");
    ASSERT_TRUE(R.started);
    EXPECT_EQ(R.exitCode, 0) << R.out.toStdString();
    EXPECT_TRUE(R.out.contains("[  PASSED  ] 1 test")) << R.out.toStdString();
}
