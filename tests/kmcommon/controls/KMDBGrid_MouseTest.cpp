// The data grid driven by the mouse, the wheel and the keys on an SQLite table: title presses
// (pressed look, release over the title sorts, a drag of 4 pixels moves the column), the corner
// button, the wheel and middle-button panning, hints of cut-off values and titles, column widths
// from the values, the width keys and the row copy through the text exporter.
#include "KMDBGrid.h"
#include "Prompt.h"
#include "kmHint.h"

#include "kmDBTestHelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QScopeGuard>
#include <QStyle>
#include <QTest>
#include <QWheelEvent>

#include <functional>

using kmdbtest::Backend;

namespace {

// The grid with its corner button click counted, and its pan steps taken by the test (the pan
// timer's ticks only while Ticks is set).
class TTestGrid : public TKMDBGrid {
public:
    using TKMDBGrid::PanStep;
    // The override counts and does not call the base class, so a corner click in these tests has
    // no effect beyond this number.
    int CornerClicks = 0;
    // Off by default, so records move only by the test's own PanStep calls and the steps can be
    // checked exactly; a tick in between would shift the current id.
    bool Ticks = false;

protected:
    void CornerButtonClick() override { ++CornerClicks; }
    // While Ticks is false every timer event of the grid is dropped here, not just those of
    // panning. A test that relies on some other timer of the grid has to set Ticks first.
    void timerEvent(QTimerEvent* Event) override
    {
        if (Ticks)
            TKMDBGrid::timerEvent(Event);
    }
};

// Also the largest id, so "60" is the longest id text that the autosize test measures. The wheel
// and panning tests need enough rows below the visible ones to move on.
constexpr int RowTotal = 60;
const QString LongName = QStringLiteral("a rather long name that no narrow column can show whole");

// Gives each test its own table, connection, query and visible grid. Grid coordinates count the
// indicator column and the title row: column 0 is the indicator, row 0 the titles, so grid column
// 2 is Columns()[1], the name, and row 1 is the first record shown.
class GridMouse : public ::testing::Test {
protected:
    void SetUp() override
    {
        Target = std::make_unique<kmdbtest::Target>(Backend::SQLite);
        KM_REQUIRE(Target->configured(), "SQLite not configured");
        Conn = Target->connect();
        Conn->Open();
        Table = kmtest::UniqueName(QStringLiteral("km_gmouse")).toLower();
        Target->dropStale(Table);
        Target->exec(QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(80), "
                                    "amount NUMERIC(10,2), flag BOOLEAN)").arg(Table));
        // Generates ids 1 to RowTotal in the database. Row 3, for example, becomes 3, 'n3', 4.5
        // and a true flag, since 3 % 2 is 1: odd ids are true, even ones false. Later tests count
        // on these values.
        Target->exec(QStringLiteral("WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < %2) "
                                    "INSERT INTO %1 SELECT g, 'n' || g, g * 1.5, g % 2 FROM s")
                         .arg(Table).arg(RowTotal));
        // Id 2 lies in grid row 2 under the initial order, so cell (2, 2) is the one whose text
        // does not fit.
        Target->exec(QStringLiteral("UPDATE %1 SET name = '%2' WHERE id = 2").arg(Table, LongName));
        Query = std::make_unique<TKMQuery>();
        Query->SetConnection(Conn.get());
        Query->SetSQL(QStringLiteral("SELECT id, name, amount, flag FROM %1 ORDER BY id").arg(Table));
        Query->Open();
        Source = std::make_unique<TDataSource>();
        Source->SetDataSet(Query.get());
        Grid = std::make_unique<TTestGrid>();
        Grid->resize(520, 320);
        Grid->SetDataSource(Source.get());
        // Every column on screen, the long name cut off.
        Grid->Columns()[1]->SetWidth(120);
        Grid->show();
        // Mouse positions come from cell rectangles and some checks read grabbed pixels, so the
        // window must be on screen before a test body starts.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Grid.get()));
    }
    // Runs even when SetUp stopped early, hence the check of Target before the drop. The grid goes
    // first, then the source, the query and the connection, so that nothing outlives what it
    // points to and the test's connection is gone when the table is dropped.
    void TearDown() override
    {
        Grid.reset();
        Source.reset();
        Query.reset();
        Conn.reset();
        if (Target && Target->configured())
            Target->exec(QStringLiteral("DROP TABLE %1").arg(Table));
    }
    QWidget* View() { return Grid->viewport(); }
    // The point is in viewport coordinates, which is why mouse events in these tests go to View()
    // and not to the grid itself.
    QPoint Center(int ACol, int ARow) { return Grid->GetCellRect(ACol, ARow).center(); }
    // Reads the data set and not the grid, so it proves that the record really moved and not just
    // the highlight.
    int CurrentId() { return Query->FieldByName(QStringLiteral("id")).AsInteger(); }
    // Asks the grid for the same cell parameters that carry the drawing state, with row 0 for the
    // title, so the pressed look can be tested without comparing pixels.
    TGridDrawState TitleState(int ACol)
    {
        TDBGridCellParams P;
        Grid->GetCellParams(Grid->GetColumnAt(ACol), ACol, 0, P);
        return P.State;
    }
    // Delta is the angle in eighths of a degree, 120 for one notch of a common wheel; negative
    // rolls towards the user. The event is sent straight to the viewport, so it is handled before
    // this method returns.
    void Wheel(int Delta, Qt::KeyboardModifiers Mods = {})
    {
        const QPoint Pos = Center(2, 3);
        QWheelEvent E(Pos, View()->mapToGlobal(Pos), QPoint(), QPoint(0, Delta), Qt::NoButton, Mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(View(), &E);
    }
    // Asks for the hint directly, without the tooltip delay or a window. An empty result means no
    // hint; Data and Rect are filled only for callers that pass them.
    QString Hint(int ACol, int ARow, QString* Data = nullptr, QRect* Rect = nullptr)
    {
        QString T, D;
        QRect R;
        Grid->CellHint(Center(ACol, ARow), T, D, R);
        if (Data)
            *Data = D;
        if (Rect)
            *Rect = R;
        return T;
    }

    // Members are destroyed in reverse order, so the dependents below go before the objects they
    // use, even without the resets in TearDown.
    std::unique_ptr<kmdbtest::Target> Target;
    std::unique_ptr<TKMConnection> Conn;
    std::unique_ptr<TKMQuery> Query;
    std::unique_ptr<TDataSource> Source;
    std::unique_ptr<TTestGrid> Grid;
    QString Table;
};

} // namespace

TEST_F(GridMouse, TitlePressShowsPressedAndReleaseOverItSorts)
{
    const QPoint Name = Center(2, 0);
    QTest::mousePress(View(), Qt::LeftButton, {}, Name);
    EXPECT_TRUE(Grid->Tracking());
    EXPECT_TRUE(Grid->CellPressed());
    EXPECT_EQ(Grid->PressedCell(), (TGridCoord{2, 0}));
    EXPECT_TRUE(TitleState(2) & gdPressed) << "the pressed title draws pressed";
    EXPECT_FALSE(TitleState(3) & gdPressed);
    // Off the title the press shows released; back on it, pressed again.
    QTest::mouseMove(View(), Center(2, 3));
    EXPECT_FALSE(Grid->CellPressed());
    EXPECT_FALSE(TitleState(2) & gdPressed);
    QTest::mouseMove(View(), Name);
    EXPECT_TRUE(Grid->CellPressed());
    QTest::mouseRelease(View(), Qt::LeftButton, {}, Name);
    EXPECT_FALSE(Grid->Tracking());
    EXPECT_FALSE(TitleState(2) & gdPressed);
    EXPECT_EQ(Grid->PressedCell(), (TGridCoord{2, 0})) << "the last pressed title is kept";
    // Sorted fields are named by their 1-based position in the SELECT list: name is the second
    // field, hence "2", and "2 desc" once the order is reversed.
    EXPECT_EQ(Grid->SortedFieldIndexes(), QStringLiteral("2"));

    // A release over another title sorts nothing.
    QTest::mousePress(View(), Qt::LeftButton, {}, Name);
    QTest::mouseRelease(View(), Qt::LeftButton, {}, Center(3, 0));
    EXPECT_FALSE(Grid->Tracking());
    EXPECT_EQ(Grid->SortedFieldIndexes(), QStringLiteral("2"));

    // A press moved by 3 pixels is still a press: the release sorts the other way.
    QTest::mousePress(View(), Qt::LeftButton, {}, Name);
    QTest::mouseMove(View(), Name + QPoint(3, 0));
    EXPECT_TRUE(Grid->Tracking());
    QTest::mouseRelease(View(), Qt::LeftButton, {}, Name + QPoint(3, 0));
    EXPECT_EQ(Grid->SortedFieldIndexes(), QStringLiteral("2 desc"));

    // Cancel mode (a disabled window, another window taking over) ends the press unsorted.
    struct TCancel {
        const char* What;
        std::function<void()> Cancel;
    };
    // Disabling is undone within the same step, because the next press needs an enabled grid. The
    // press must already be dropped by then: enabling again may not bring it back.
    const TCancel Cancels[] = {{"CancelMode", [&] { Grid->CancelMode(); }},
                               {"disabled", [&] { Grid->setEnabled(false); Grid->setEnabled(true); }}};
    for (const TCancel& C : Cancels) {
        QTest::mousePress(View(), Qt::LeftButton, {}, Name);
        ASSERT_TRUE(Grid->Tracking()) << C.What;
        C.Cancel();
        EXPECT_FALSE(Grid->Tracking()) << C.What;
        EXPECT_FALSE(TitleState(2) & gdPressed) << C.What;
        // The button still comes up after the cancel. This late release over the same title must
        // find no press to complete, or the order would flip back to ascending.
        QTest::mouseRelease(View(), Qt::LeftButton, {}, Name);
        EXPECT_EQ(Grid->SortedFieldIndexes(), QStringLiteral("2 desc")) << C.What;
    }
    // The expected first row comes from the database by a separate route, not from the grid. Names
    // compare as text, so 'n9' comes after 'n60' and the row is id 9.
    const QString First = Target->cli(QStringLiteral("SELECT id FROM %1 ORDER BY name DESC LIMIT 1").arg(Table)).trimmed();
    EXPECT_EQ(QString::number(CurrentId()), First) << "the data set is in the new order";
}

TEST_F(GridMouse, TitleDragOfFourPixelsMovesTheColumn)
{
    Grid->SetSelfSizingAndMoving(true);
    const QPoint Id = Center(1, 0);
    QTest::mousePress(View(), Qt::LeftButton, {}, Id);
    QTest::mouseMove(View(), Id + QPoint(4, 0));
    EXPECT_FALSE(Grid->Tracking()) << "the press became a column move";
    EXPECT_EQ(Grid->GridState(), gsColMoving);
    // Both numbers are grid columns with the indicator as 0, so the id column is 1. After 4 pixels
    // the target is still the column itself; it becomes 3 once the mouse is over the amount title.
    EXPECT_EQ(Grid->MoveIndex(), 1);
    EXPECT_EQ(Grid->MovePos(), 1);
    QTest::mouseMove(View(), Center(3, 0));
    EXPECT_EQ(Grid->MovePos(), 3);
    // The moving line lies on the right edge of the target column, drawn by inverting the pixels.
    const QRect Target3 = Grid->GetCellRect(3, 0);
    const QImage WithLine = View()->grab().toImage();
    // QRect::right() is left + width - 1, so the border pixel just past the cell has to be
    // computed from the width.
    const int X = Target3.left() + Target3.width();
    int Inverted = 0;
    // The comparison picture is taken in the middle of the drag with the grid's own line drawing
    // switched off for one grab. It must be switched on again, since the release below still has
    // to finish the move.
    const QImage Plain = [&] {
        Grid->SetSelfSizingAndMoving(false);
        QImage I = View()->grab().toImage();
        Grid->SetSelfSizingAndMoving(true);
        return I;
    }();
    for (int Y = 0; Y < View()->height(); Y += 2)
        Inverted += WithLine.pixel(X, Y) != Plain.pixel(X, Y);
    // The loop samples every second line, so a quarter of the samples must differ. With a height
    // of 320 that is more than 40 out of 160, which leaves room for the gaps of a dotted line.
    EXPECT_GT(Inverted, View()->height() / 8) << "the dotted moving line is drawn";
    QTest::mouseRelease(View(), Qt::LeftButton, {}, Center(3, 0));
    EXPECT_EQ(Grid->MoveIndex(), -1);
    // Dropping id on the third column shifts name and amount one place to the left: name, amount,
    // id, flag.
    EXPECT_EQ(Grid->Columns()[2]->FieldName(), QStringLiteral("id"));
    EXPECT_EQ(Grid->Columns()[0]->FieldName(), QStringLiteral("name"));
    EXPECT_TRUE(Grid->SortedFieldIndexes().isEmpty()) << "a drag does not sort";
}

TEST_F(GridMouse, OwnSizingLineFollowsTheBorderDrag)
{
    Grid->SetSelfSizingAndMoving(true);
    const QRect R = Grid->GetCellRect(2, 0);
    // The first pixel past the cell, where a press has to start sizing instead of a title click.
    const int Border = R.left() + R.width();
    const int Before = Grid->Columns()[1]->Width();
    QTest::mousePress(View(), Qt::LeftButton, {}, QPoint(Border, R.center().y()));
    ASSERT_EQ(Grid->GridState(), gsColSizing);
    EXPECT_EQ(Grid->SizingPos(), Border);
    QTest::mouseMove(View(), QPoint(Border + 20, R.center().y()));
    EXPECT_EQ(Grid->SizingPos(), Border + 20);
    const QImage Img = View()->grab().toImage();
    int Dark = 0;
    // Starts below the title and stops short of the bottom edge, so that title text and frame are
    // not counted as dark pixels of the line.
    for (int Y = R.bottom() + 5; Y < View()->height() - 5; ++Y)
        Dark += qGray(Img.pixel(Border + 20, Y)) < 128;
    EXPECT_GT(Dark, 10) << "the dotted line inverts the white cells below the title";
    QTest::mouseRelease(View(), Qt::LeftButton, {}, QPoint(Border + 20, R.center().y()));
    // The width grows by exactly the distance dragged: from the 120 given in SetUp to 140.
    EXPECT_EQ(Grid->Columns()[1]->Width(), Before + 20);
    EXPECT_EQ(Grid->GridState(), gsNormal);
}

TEST_F(GridMouse, CornerButtonClickAndHint)
{
    const QPoint Corner = Center(0, 0);
    QTest::mouseClick(View(), Qt::LeftButton, {}, Corner);
    EXPECT_EQ(Grid->CornerClicks, 0) << "no corner button";
    EXPECT_TRUE(Grid->SortedFieldIndexes().isEmpty());

    Grid->SetEnableCornerButton(true);
    Grid->SetCornerButtonStyle(TCornerButtonStyle::cbsSingleRecordView);
    Grid->SetCornerButtonHint(QStringLiteral("One record"));
    QTest::mousePress(View(), Qt::LeftButton, {}, Corner);
    EXPECT_TRUE(Grid->Tracking());
    TDBGridCellParams P;
    // The corner belongs to no column, so its state is asked for with a null column at cell (0,
    // 0).
    Grid->GetCellParams(nullptr, 0, 0, P);
    EXPECT_TRUE(P.State & gdPressed);
    // The corner does not turn into a column move.
    QTest::mouseMove(View(), Corner + QPoint(0, 1));
    QTest::mouseRelease(View(), Qt::LeftButton, {}, Corner);
    EXPECT_EQ(Grid->CornerClicks, 1);
    EXPECT_TRUE(Grid->SortedFieldIndexes().isEmpty());
    // Neither data hints nor column hints are switched on in this test; the corner's hint does not
    // depend on them.
    EXPECT_EQ(Hint(0, 0), QStringLiteral("One record"));
    // Released outside: no click.
    QTest::mousePress(View(), Qt::LeftButton, {}, Corner);
    QTest::mouseRelease(View(), Qt::LeftButton, {}, Center(0, 3));
    EXPECT_EQ(Grid->CornerClicks, 1);
}

TEST_F(GridMouse, WheelMovesTheCurrentRecordAndShiftZooms)
{
    Grid->setFocus();
    const int Shown = Grid->DataLink()->RecordCount();
    ASSERT_GT(Shown, 5);
    ASSERT_EQ(CurrentId(), 1);
    int Changes = 0;
    Source->OnDataChange = [&](QObject*, TField*) { ++Changes; };
    // From the top row, the first notch jumps to the last row shown; the next moves one record.
    struct TStep {
        int Delta;
        Qt::KeyboardModifiers Mods;
        int Id;
    };
    // With 10 rows shown the ids run 10, 11, 21, 12, 11, 1. Ctrl moves ten records. After 21 the
    // view holds 12 to 21 with the last row current, so the first notch up jumps to the top row,
    // 12, and the next one scrolls to 11.
    const TStep Steps[] = {{-120, {}, Shown}, {-120, {}, Shown + 1}, {-120, Qt::ControlModifier, Shown + 11},
                           {120, {}, Shown + 11 - (Shown - 1)}, {120, {}, Shown + 11 - Shown},
                           {120, Qt::ControlModifier, 1}};
    for (const TStep& S : Steps) {
        Wheel(S.Delta, S.Mods);
        EXPECT_EQ(CurrentId(), S.Id) << S.Delta << " " << int(S.Mods);
    }
    // Up on the first record moves nothing, but the data source hears of it all the same.
    Changes = 0;
    Wheel(120);
    EXPECT_EQ(CurrentId(), 1);
    EXPECT_EQ(Changes, 1);
    Wheel(-120, Qt::ShiftModifier);
    EXPECT_EQ(Grid->RowHeightsMultiplier(), 1) << "rolling towards the user zooms in";
    Wheel(120, Qt::ShiftModifier);
    EXPECT_EQ(Grid->RowHeightsMultiplier(), 0);
}

TEST_F(GridMouse, MiddleButtonPansRowsAndColumns)
{
    Grid->setFocus();
    const QPoint Origin(250, 150);
    QTest::mousePress(View(), Qt::MiddleButton, {}, Origin);
    QTest::mouseRelease(View(), Qt::MiddleButton, {}, Origin);
    // Panning outlasts the release of the middle button; it goes on until a key or another press
    // ends it.
    ASSERT_TRUE(Grid->Panning());
    EXPECT_EQ(Grid->PanOrigin(), Origin);
    EXPECT_EQ(Grid->PanCursorId(), 401);
    // The origin mark: a dark dot in the middle of a light circle.
    EXPECT_LT(qGray(View()->grab().toImage().pixel(Origin + QPoint(16, 16))), 110);

    struct TStep {
        QPoint Offset;
        int Moved;
        int Cursor;
    };
    // 40 pixels down: 40 * 2 div 75 + 1 = 2 records a tick; 40 up: 40 * 2 div 100 + 1 = 1.
    const TStep Steps[] = {{{0, 40}, 2, 402}, {{0, 40}, 2, 402}, {{0, -40}, -1, 405}, {{0, 5}, 0, 401},
                           {{100, 0}, 0, 401}};
    for (const TStep& S : Steps) {
        // Read anew for each step because the moves add up: from id 1 the steps lead to 3, 5, 4, 4
        // and 4. The offset of 5 pixels is too small to pan, and a purely sideways one moves no
        // record and keeps the cursor of the resting state.
        const int Before = CurrentId();
        QTest::mouseMove(View(), Origin + S.Offset);
        Grid->PanStep();
        EXPECT_EQ(CurrentId() - Before, S.Moved) << S.Offset.x() << "," << S.Offset.y();
        EXPECT_EQ(Grid->PanCursorId(), S.Cursor);
    }
    // The timer moves too.
    QTest::mouseMove(View(), Origin + QPoint(0, 100));
    const int Before = CurrentId();
    Grid->Ticks = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return CurrentId() - Before >= 3 * 2; }, 10000)) << "the ticks move on";
    // Stops the records before the next checks, which compare the current id and column again.
    Grid->Ticks = false;
    EXPECT_GE(CurrentId() - Before, 3 * 2);
    // A key ends panning.
    QTest::keyClick(Grid.get(), Qt::Key_Shift);
    EXPECT_FALSE(Grid->Panning());
    EXPECT_GT(qGray(View()->grab().toImage().pixel(Origin + QPoint(16, 16))), 110) << "the mark is gone";

    // Horizontal panning moves columns only; none does nothing.
    Grid->SetIntelliPan(ipHorz);
    QTest::mousePress(View(), Qt::MiddleButton, {}, Origin);
    ASSERT_TRUE(Grid->Panning());
    const int Id = CurrentId();
    const int Col = Grid->Col();
    // The offset points down as well as right, so an unchanged id proves that the vertical part is
    // ignored and not merely zero.
    QTest::mouseMove(View(), Origin + QPoint(40, 40));
    Grid->PanStep();
    EXPECT_EQ(Grid->Col(), Col + 1);
    EXPECT_EQ(CurrentId(), Id);
    EXPECT_EQ(Grid->PanCursorId(), 404);
    QTest::mousePress(View(), Qt::LeftButton, {}, Origin);
    QTest::mouseRelease(View(), Qt::LeftButton, {}, Origin);
    EXPECT_FALSE(Grid->Panning()) << "a press ends panning";
    Grid->SetIntelliPan(ipNone);
    QTest::mousePress(View(), Qt::MiddleButton, {}, Origin);
    EXPECT_FALSE(Grid->Panning());
}

TEST_F(GridMouse, HintsShowCutOffValuesAndFieldsOfTitles)
{
    EXPECT_TRUE(Hint(2, 2).isEmpty()) << "no hints unless asked for";
    Grid->SetDataHints(true);
    QRect R;
    EXPECT_EQ(Hint(2, 2, nullptr, &R), LongName) << "a cut-off value shows whole";
    // The rectangle is the cell grown by one pixel on each side; the hint window below takes its
    // top left corner from it.
    EXPECT_EQ(R, Grid->GetCellRect(2, 2).adjusted(-1, -1, 1, 1));
    EXPECT_TRUE(Hint(2, 1).isEmpty()) << "a value that fits shows none";
    EXPECT_TRUE(Hint(2, 0).isEmpty()) << "titles need ColumnHints";
    // Wide enough for the long value: no hint.
    Grid->Columns()[1]->SetWidth(QFontMetrics(Grid->Columns()[1]->Font()).horizontalAdvance(LongName) + 2);
    EXPECT_TRUE(Hint(2, 2).isEmpty());
    Grid->Columns()[1]->SetWidth(60);

    Grid->SetColumnHints(true);
    const TField& Name = Query->FieldByName(QStringLiteral("name"));
    // Type name and size are taken from the field, so the expected text follows whatever the
    // driver reports for a VARCHAR(80) column.
    const QString Expected = QStringLiteral("name : ") + FieldTypeToStr(Name.DataType()) +
                             QStringLiteral("(%1)").arg(Name.Size());
    QString Data;
    EXPECT_EQ(Hint(2, 0, &Data), Expected);
    EXPECT_EQ(Data, QStringLiteral(" : ")) << "the part before the separator is bold";
    Grid->Columns()[0]->Title().SetCaption(QStringLiteral("Number"));
    // Only the caption of id was changed, yet the hint of name changes as well: both now start
    // with their own caption in brackets, followed by the field name.
    EXPECT_EQ(Hint(2, 0), QStringLiteral("[name] ") + Expected);
    EXPECT_TRUE(Hint(1, 0).startsWith(QStringLiteral("[Number] id : ")));

    // The hint event shows the program's hint window over the cell.
    const QPoint At = Center(2, 2);
    // The tooltip event is sent by hand, so the test does not wait for the wake-up delay.
    QHelpEvent E(QEvent::ToolTip, At, View()->mapToGlobal(At));
    QApplication::sendEvent(View(), &E);
    auto* Win = Grid->findChild<TkmHint*>(QStringLiteral("GridHint"));
    ASSERT_NE(Win, nullptr);
    EXPECT_TRUE(Win->isVisible());
    EXPECT_EQ(Win->Caption(), LongName);
    EXPECT_EQ(Win->geometry().topLeft(), View()->mapToGlobal(Grid->GetCellRect(2, 2).topLeft() - QPoint(1, 1)));
    QTest::mouseMove(View(), Center(3, 5));
    EXPECT_FALSE(Win->isVisible()) << "leaving the cell hides it";

    // Over the grid hints come quickly; the other widgets keep the platform's pause.
    QEnterEvent Enter(QPointF(5, 5), QPointF(5, 5), View()->mapToGlobal(QPointF(5, 5)));
    // The enter event goes to the grid, while the shorter delay of 25 milliseconds is then read
    // from the viewport's style. The application's style must keep its longer one.
    QApplication::sendEvent(Grid.get(), &Enter);
    EXPECT_EQ(View()->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, View()), 25);
    EXPECT_GT(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 25);
}

TEST_F(GridMouse, AutosizeFitsTheLongestValueAndDoubleClicksOnBorders)
{
    Grid->SetColumnHints(false);
    // Moves to id 5, away from the first record, so that the later checks notice if measuring the
    // values leaves the data set on another row.
    Query->MoveBy(4);
    const int Id = CurrentId();
    // The width is the larger of the longest value in the cell font and the caption in the title
    // font, plus 6 pixels. DataCol indexes Columns() and so does not count the indicator.
    const auto Expected = [&](int DataCol, const QString& Longest) {
        const TColumn* C = Grid->Columns()[DataCol];
        return std::max(QFontMetrics(C->Font()).horizontalAdvance(Longest),
                        QFontMetrics(C->Title().Font()).horizontalAdvance(C->Title().Caption())) + 6;
    };
    // Refused by the event: nothing changes.
    bool Allow = false;
    // A marker that is never dereferenced. The event passes null when all columns are to be sized,
    // so starting from null could not show whether the event came at all.
    TColumn* Asked = reinterpret_cast<TColumn*>(1);
    Grid->OnAutosizeColumn = [&](QObject*, TColumn* C, bool& Enable) {
        Asked = C;
        Enable = Allow;
    };
    const int NameWidth = Grid->Columns()[1]->Width();
    Grid->AutosizeColumns(nullptr);
    EXPECT_EQ(Asked, nullptr);
    EXPECT_EQ(Grid->Columns()[1]->Width(), NameWidth);
    Allow = true;

    // A double-click on the right border of the name title sizes that column only.
    Grid->SetExtraOptions(Grid->ExtraOptions() | egoColAutosizing);
    const QRect Title = Grid->GetCellRect(2, 0);
    const int IdWidth = Grid->Columns()[0]->Width();
    // The click lies 2 pixels inside the right border, so the column meant is the one under the
    // mouse.
    QTest::mouseDClick(View(), Qt::LeftButton, {}, QPoint(Title.left() + Title.width() - 2, Title.center().y()));
    EXPECT_EQ(Asked, Grid->Columns()[1]);
    EXPECT_EQ(Grid->Columns()[1]->Width(), Expected(1, LongName));
    EXPECT_EQ(Grid->Columns()[0]->Width(), IdWidth);
    EXPECT_EQ(CurrentId(), Id) << "the view is kept";

    // Ctrl+double-click on a left border sizes every column.
    const QRect Amount = Grid->GetCellRect(3, 0);
    QTest::mouseDClick(View(), Qt::LeftButton, Qt::ControlModifier, QPoint(Amount.left() + 2, Amount.center().y()));
    EXPECT_EQ(Asked, nullptr);
    EXPECT_EQ(Grid->Columns()[0]->Width(), Expected(0, QString::number(RowTotal)));
    // The widest amount as a second reading of the same rows shows it.
    TKMQuery Check;
    Check.SetConnection(Conn.get());
    Check.SetSQL(Query->SQL());
    Check.Open();
    QString Widest;
    const QFontMetrics M(Grid->Columns()[2]->Font());
    // Measures in pixels and not in characters, since the string with the most characters need not
    // be the widest. An empty Widest has width 0, so the first value with text replaces it.
    for (; !Check.Eof(); Check.Next()) {
        const QString S = Check.FieldByName(QStringLiteral("amount")).AsString();
        if (M.horizontalAdvance(S) > M.horizontalAdvance(Widest))
            Widest = S;
    }
    EXPECT_EQ(Grid->Columns()[2]->Width(), Expected(2, Widest)) << Widest.toStdString();
    EXPECT_EQ(Grid->Columns()[1]->Width(), Expected(1, LongName));
    EXPECT_EQ(CurrentId(), Id);
}

TEST_F(GridMouse, ShiftArrowsChangeTheSelectedColumnsWidth)
{
    Grid->setFocus();
    Grid->SetSelectedIndex(1);
    TColumn* C = Grid->Columns()[1];
    C->SetWidth(5);
    struct TStep {
        Qt::Key Key;
        int Width;
    };
    // From 5 the width goes 6, 5, 4, 3, 2 and stays at 2: one pixel a key, with 2 as the lower
    // limit.
    const TStep Steps[] = {{Qt::Key_Right, 6}, {Qt::Key_Left, 5}, {Qt::Key_Left, 4}, {Qt::Key_Left, 3},
                           {Qt::Key_Left, 2}, {Qt::Key_Left, 2}};
    for (const TStep& S : Steps) {
        QTest::keyClick(Grid.get(), S.Key, Qt::ShiftModifier);
        EXPECT_EQ(C->Width(), S.Width);
    }
    EXPECT_EQ(Grid->ColWidths(2), 2) << "the grid column follows";
    // Widening stops at the client width - 2.
    C->SetWidth(View()->width() - 3);
    QTest::keyClick(Grid.get(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(Grid.get(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(C->Width(), View()->width() - 2);
    // With row selection the keys leave widths alone.
    Grid->SetOptions(Grid->Options() | dgRowSelect);
    QTest::keyClick(Grid.get(), Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(C->Width(), View()->width() - 2);
}

TEST_F(GridMouse, CtrlCWithRowSelectCopiesRowsThroughTheTextExporter)
{
    Grid->setFocus();
    Grid->SetOptions(Grid->Options() | dgRowSelect);
    Query->MoveBy(2);
    ASSERT_EQ(CurrentId(), 3);
    QApplication::clipboard()->clear();
    QTest::keyClick(Grid.get(), Qt::Key_C, Qt::ControlModifier);
    // Fields are separated by tabs and the row ends with CR LF, even when it is the only one. The
    // amount is 3 * 1.5, and the boolean is written as a word.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("3\tn3\t4.5\tTrue\r\n"));
    EXPECT_EQ(CurrentId(), 3);

    // Marked rows, each on its own line; a hidden column is left out.
    Grid->SetOptions(Grid->Options() | dgMultiSelect);
    Grid->SelectedRows().SetCurrentRowSelected(true);
    Query->MoveBy(2);
    Grid->SelectedRows().SetCurrentRowSelected(true);
    Grid->Columns()[2]->SetVisible(false);
    QTest::keyClick(Grid.get(), Qt::Key_C, Qt::ControlModifier);
    const QString Text = QApplication::clipboard()->text();
    // The text ends with a line break, which would otherwise add an empty third entry.
    const QStringList Lines = Text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(Lines.size(), 2) << Text.toStdString();
    EXPECT_TRUE(Lines[0].startsWith(QStringLiteral("3\tn3\t"))) << Lines[0].toStdString();
    EXPECT_TRUE(Lines[1].startsWith(QStringLiteral("5\tn5\t"))) << Lines[1].toStdString();
    // Two tabs mean three fields: id, name and flag, without the hidden amount.
    EXPECT_EQ(Lines[1].count(QLatin1Char('\t')), 2);
    EXPECT_EQ(CurrentId(), 5);
}

TEST_F(GridMouse, CheckBoxClickTogglesOnlyTheCurrentBooleanCell)
{
    Grid->setFocus();
    const int FlagCol = 4;
    ASSERT_EQ(Grid->GetColumnAt(FlagCol)->FieldName(), QStringLiteral("flag"));
    // The centre is computed from left and width because QRect::center() works with right = left +
    // width - 1. For left 10 and width 20 this gives 20, center() gives 19.
    const auto Box = [&](int ARow) {
        const QRect R = Grid->GetCellRect(FlagCol, ARow);
        return QPoint((R.left() + R.left() + R.width()) / 2, (R.top() + R.top() + R.height()) / 2);
    };
    // The reference is kept through the whole test; it reads the value of the current record,
    // including one changed in an open edit.
    const TField& Flag = Query->FieldByName(QStringLiteral("flag"));
    ASSERT_TRUE(Flag.AsBoolean()) << "id 1 is odd";
    // A click on the box of another cell only makes it current.
    QTest::mouseClick(View(), Qt::LeftButton, {}, Box(1));
    EXPECT_EQ(Grid->Col(), FlagCol);
    EXPECT_EQ(Query->State(), dsBrowse);
    EXPECT_TRUE(Flag.AsBoolean());
    // On the current cell it toggles; outside the box it does not.
    QTest::mouseClick(View(), Qt::LeftButton, {}, Box(1));
    EXPECT_FALSE(Flag.AsBoolean());
    EXPECT_EQ(Query->State(), dsEdit);
    const QRect Cell = Grid->GetCellRect(FlagCol, 1);
    // One pixel from the left edge is in the current cell but beside the box, so the value has to
    // stay false.
    QTest::mouseClick(View(), Qt::LeftButton, {}, QPoint(Cell.left() + 1, Cell.center().y()));
    EXPECT_FALSE(Flag.AsBoolean());
    QTest::mouseClick(View(), Qt::LeftButton, {}, Box(1));
    EXPECT_TRUE(Flag.AsBoolean());
    // The second toggle leaves the data set in edit mode. The edit is given up here and not
    // posted.
    Query->Cancel();
}

TEST_F(GridMouse, FailedSortByTitleClickIsShownAndTheGridLivesOn)
{
    TPromptScript Script;
    // The answer must be in place before the click, since the message comes up while the click is
    // being handled.
    Script.Answer(1);
    // The query cannot run again once its table is gone (every row read first, so that no
    // statement holds the table).
    Query->Last();
    Query->First();
    Target->exec(QStringLiteral("ALTER TABLE %1 RENAME TO %1_gone").arg(Table));
    // Gives the table its old name back when the test ends, also when an ASSERT returns early;
    // otherwise the DROP in TearDown would not find it.
    const auto Back = qScopeGuard([&] { Target->exec(QStringLiteral("ALTER TABLE %1_gone RENAME TO %1").arg(Table)); });
    QTest::mouseClick(View(), Qt::LeftButton, {}, Center(2, 0));
    ASSERT_EQ(Script.Shown().size(), 1);
    EXPECT_EQ(Script.Shown()[0].Icon, 16) << "shown as an error";
    EXPECT_FALSE(Grid->Tracking());
    EXPECT_FALSE(Query->Active());
    // The grid must still be able to paint itself with its data set closed by the failed sort.
    EXPECT_FALSE(Grid->grab().isNull());
}
