// The data grid on real data sets (SQLite and PostgreSQL): lazy reading of a million rows,
// sorting by a title click against the server's ORDER BY, editing read back by the server's own
// client, block copy and paste between two data sets, column layouts kept across a reopening
// and in files (damaged files refused), the navigator's buttons, and the editor's lists of lookup
// values and pick lists.
#include "KMDBGrid.h"
#include "KMDBGrid_InplaceEdit.h"
#include "KMDBGrid_Navigator.h"

#include "kmDBLookupFields.h"
#include "kmDBTestHelpers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

using kmdbtest::Backend;

namespace {

// Must stay below 1000003, the modulus in FillBig: ids g and g + 1000003 would get the same code,
// and the sort test needs unique codes to have one right order.
constexpr int BigRows = 1000000;

// id 1..N; code = id * 7919 mod 1000003 (unique, in another order than id); name; amount.
QStringList FillBig(Backend B, const QString& T, int N)
{
    // The product reaches 7919 * 1000000, beyond a 32-bit integer, so PostgreSQL needs the bigint
    // cast; SQLite computes in 64 bits anyway. Id 127 gives 1005713 % 1000003 = 5710, which sorts
    // before the 7919 of id 1. T may still be the "$T" mark, which Create replaces later.
    if (B == Backend::PostgreSQL)
        return {QStringLiteral("INSERT INTO %1 SELECT g, (g::bigint * 7919) % 1000003, 'n' || g, (g % 1000) / 4.0 "
                               "FROM generate_series(1, %2) g").arg(T).arg(N)};
    // The recursive part stops at g = N, since a row is added only while g < N. Amounts are
    // quarters from 0 to 249.75, which fit NUMERIC(10,2) without rounding.
    return {QStringLiteral("WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 FROM s WHERE g < %2) "
                           "INSERT INTO %1 SELECT g, (g * 7919) % 1000003, 'n' || g, (g % 1000) / 4.0 FROM s")
                .arg(T).arg(N)};
}

// Runs a test once per backend on tables of its own. The helpers Shown, CellCenter and ClickTitle
// work on the grid made by the last Show, so a test with two grids must finish reading the first
// before showing the second.
class GridOverTable : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        Target = std::make_unique<kmdbtest::Target>(GetParam());
        // Checked before connecting, so a machine without this backend does not get as far as a
        // connection attempt. TearDown copes with the null members this leaves, and Tables is
        // still empty then.
        KM_REQUIRE(Target->configured(), std::string(kmdbtest::BackendName(GetParam())) + " not configured (" +
                                             Target->envName().toStdString() + ")");
        Conn = Target->connect();
        Conn->Open();
    }
    void TearDown() override
    {
        // Users go before what they use: grid and navigator point to the data source, that to a
        // query, and the queries to the connection. The tables are dropped last, through Target
        // and not Conn, when the test's own connection can no longer hold them.
        Grid.reset();
        Nav.reset();
        Source.reset();
        Queries.clear();
        Conn.reset();
        for (const QString& T : Tables)
            Target->exec(QStringLiteral("DROP TABLE %1").arg(T));
    }
    QString Create(const QString& Columns, const QStringList& Fill = {})
    {
        // PostgreSQL folds unquoted names to lower case. With a lower-case name the quoted and the
        // unquoted spelling mean the same table.
        const QString T = kmtest::UniqueName(QStringLiteral("km_grid")).toLower();
        Target->dropStale(T);
        Target->exec(QStringList{QStringLiteral("CREATE TABLE %1 (%2)").arg(T, Columns)});
        // Recorded only once CREATE TABLE has run, so that TearDown does not try to drop a table
        // whose creation threw.
        Tables << T;
        // The caller cannot know the generated name when it writes its INSERTs, so it puts $T in
        // them and the name is filled in here.
        QStringList F = Fill;
        for (QString& S : F)
            S.replace(QLatin1String("$T"), T);
        if (!F.isEmpty())
            Target->exec(F);
        return T;
    }
    // The query is returned closed, so that a test can still add handlers or lookup fields before
    // opening it. The vector holds pointers, so references returned earlier stay valid when it
    // grows, and the queries live until TearDown.
    TKMQuery& Query(const QString& SQL, int RowsetSize = 50)
    {
        Queries.push_back(std::make_unique<TKMQuery>());
        TKMQuery& Q = *Queries.back();
        Q.SetConnection(Conn.get());
        Q.SetRowsetSize(RowsetSize);
        Q.SetSQL(SQL);
        return Q;
    }
    // Replaces both the data source and the grid, so a reference from an earlier Show is dead
    // afterwards. The data set must outlive the grid.
    TKMDBGrid& Show(TDataSet& DS, int W = 500, int H = 300)
    {
        Source = std::make_unique<TDataSource>();
        Source->SetDataSet(&DS);
        Grid = std::make_unique<TKMDBGrid>();
        Grid->resize(W, H);
        Grid->SetDataSource(Source.get());
        Grid->show();
        // Until the window is exposed, its size and with it the number of rows read are not
        // settled. EXPECT is used because ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Grid.get()));
        return *Grid;
    }
    // The values of one field in the rows the grid shows, top to bottom.
    QStringList Shown(const QString& Field)
    {
        // Points the link at one buffered row after another and reads the field there, so the data
        // set's current record stays where it is. Only the rows in the link's buffer are covered.
        // The field must exist, as the result of FindField is used unchecked.
        QStringList R;
        TDataLink& L = *Grid->DataLink();
        TField* F = L.DataSet()->FindField(Field);
        for (int I = 0; I < L.RecordCount(); ++I) {
            L.SetActiveRecord(I);
            R << F->AsString();
        }
        // No row has the index -1, so this takes the link off the last row read; otherwise later
        // field reads could still see that row.
        L.SetActiveRecord(-1);
        return R;
    }
    // Takes grid coordinates: column 0 is the indicator and row 0 the titles, so the first field
    // of the first shown record is (1, 1).
    QPoint CellCenter(int ACol, int ARow) { return Grid->GetCellRect(ACol, ARow).center(); }
    void ClickTitle(int DataCol, Qt::KeyboardModifiers Mods = {})
    {
        // Data columns count from 0 and grid columns include the indicator, hence the + 1: data
        // column 1 is clicked at grid column 2. The click goes to the viewport, where a scroll
        // area gets its mouse events.
        QTest::mouseClick(Grid->viewport(), Qt::LeftButton, Mods, CellCenter(DataCol + 1, 0));
    }

    // Members are destroyed from the last to the first, so this order repeats the one in TearDown:
    // the grid before its source, the queries before the connection. Keep it when adding a member.
    std::unique_ptr<kmdbtest::Target> Target;
    std::unique_ptr<TKMConnection> Conn;
    std::vector<std::unique_ptr<TKMQuery>> Queries;
    std::unique_ptr<TDataSource> Source;
    std::unique_ptr<TKMDBGrid> Grid;
    std::unique_ptr<TkmDBNavigator> Nav;
    QStringList Tables;
};

} // namespace

// Fetches one row at a time, so FetchedRecordCount tells exactly how many rows the grid asked for;
// with the usual 50 per fetch a few needless reads would go unnoticed.
TEST_P(GridOverTable, MillionRowsReadLazilyAndSortLikeOrderBy)
{
    const QString T = Create(QStringLiteral("id INTEGER NOT NULL PRIMARY KEY, code INTEGER NOT NULL, "
                                            "name VARCHAR(20), amount NUMERIC(10,2)"),
                             FillBig(GetParam(), QStringLiteral("$T"), BigRows));
    // One row per fetch: whatever the grid reads, it asked for.
    TKMQuery& Q = Query(QStringLiteral("SELECT id, code, name, amount FROM %1 ORDER BY id").arg(T), 1);
    Q.Open();
    TKMDBGrid& G = Show(Q);
    // The number of records that fit the window. It depends on fonts and style, so the checks
    // below are written in terms of it, and a floor of 5 keeps them from passing on a nearly empty
    // view.
    const int Rows = G.DataLink()->BufferCount();
    ASSERT_GT(Rows, 5);
    EXPECT_EQ(G.DataLink()->RecordCount(), Rows);
    EXPECT_EQ(Q.FetchedRecordCount(), Rows) << "the first screen reads only the rows it shows";
    EXPECT_FALSE(G.grab().isNull());
    EXPECT_EQ(Q.FetchedRecordCount(), Rows) << "painting reads nothing more";
    EXPECT_EQ(Shown(QStringLiteral("id")).first(), QStringLiteral("1"));

    // To the end and back.
    QTest::keyClick(&G, Qt::Key_End, Qt::ControlModifier);
    // The jump to the end sets Eof and fills the view backwards from the last record, so a full
    // screen is shown and not one row.
    EXPECT_TRUE(Q.Eof());
    QStringList Ids = Shown(QStringLiteral("id"));
    EXPECT_EQ(Ids.last(), QString::number(BigRows));
    EXPECT_EQ(Ids.size(), Rows);
    // Row counts grid rows and TitleOffset is the first data row: with an offset of 1 and 10 rows,
    // the bottom one is row 10.
    EXPECT_EQ(G.Row(), G.TitleOffset() + Rows - 1) << "the current record is the bottom row";
    QTest::keyClick(&G, Qt::Key_Up);
    EXPECT_EQ(Q.FieldByName(QStringLiteral("id")).AsInteger(), BigRows - 1);
    QTest::keyClick(&G, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_TRUE(Q.Bof());
    EXPECT_EQ(Shown(QStringLiteral("id")).first(), QStringLiteral("1"));
    EXPECT_EQ(G.Row(), G.TitleOffset());

    // Title clicks: ascending, descending, ascending again, as ORDER BY gives them.
    struct TStep {
        const char* Indexes;
        const char* OrderBy;
    };
    // SortedFieldIndexes holds positions in the select list counted from 1, so the title of data
    // column 1, code, gives "2". The third step shows that a plain click goes on alternating and
    // does not end in an unsorted state.
    const TStep Steps[] = {{"2", "code"}, {"2 desc", "code DESC"}, {"2", "code"}};
    for (const TStep& S : Steps) {
        ClickTitle(1);
        // Sorting puts a new ORDER BY into the SQL, so the query has to be open again before its
        // rows can be compared.
        ASSERT_TRUE(Q.Active());
        EXPECT_EQ(G.SortedFieldIndexes(), QLatin1String(S.Indexes));
        // The server's own client sorts the same table and prints one id per line. Code is unique,
        // so there are no ties that the two could break differently.
        const QString Expected = Target->cli(QStringLiteral("SELECT id FROM %1 ORDER BY %2 LIMIT %3")
                                                 .arg(T, QLatin1String(S.OrderBy)).arg(Rows)).trimmed();
        EXPECT_EQ(Shown(QStringLiteral("id")).join(QLatin1Char('\n')), Expected) << S.OrderBy;
        EXPECT_LE(Q.FetchedRecordCount(), Rows) << "a sort reads only the first screen again";
    }
    // Shift+click adds a key.
    ClickTitle(2, Qt::ShiftModifier);
    // The steps ended on "2", and the added key goes behind it. A Shift+click on a column that is
    // already a key then turns its direction and keeps its place, hence "2 desc,3" below.
    EXPECT_EQ(G.SortedFieldIndexes(), QStringLiteral("2,3"));
    ClickTitle(1, Qt::ShiftModifier);
    EXPECT_EQ(G.SortedFieldIndexes(), QStringLiteral("2 desc,3"));
    // The grid writes its clause in lower case and the test's SQL has it in upper case. The search
    // is case-sensitive, so the two checks tell the new clause from the old one.
    EXPECT_TRUE(Q.SQL().contains(QLatin1String("order by 2 desc,3"))) << Q.SQL().toStdString();
    EXPECT_FALSE(Q.SQL().contains(QLatin1String("ORDER BY id"))) << "the old ORDER BY is replaced";
}

TEST_P(GridOverTable, EditsPostThroughTheGridAndCancelRestores)
{
    // PostgreSQL does not take 1 or 0 for a BOOLEAN column in an INSERT, hence the literal chosen
    // per backend. Record 1 starts with the flag set, so the toggle further down must clear it.
    const QString T = Create(QStringLiteral("id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20), amount NUMERIC(10,2), "
                                            "d DATE, flag BOOLEAN, note TEXT"),
                             {QStringLiteral("INSERT INTO $T VALUES (1, 'one', 1.50, '2020-01-01', %1, 'n1')")
                                  .arg(GetParam() == Backend::PostgreSQL ? "true" : "1"),
                              QStringLiteral("INSERT INTO $T VALUES (2, 'two', 2.50, '2020-01-02', %1, 'n2')")
                                  .arg(GetParam() == Backend::PostgreSQL ? "false" : "0")});
    TKMQuery& Q = Query(QStringLiteral("SELECT id, name, amount, d, flag, note FROM %1 ORDER BY id").arg(T));
    Q.Open();
    TKMDBGrid& G = Show(Q, 700, 300);
    G.SetShowMemo(true);
    G.setFocus();
    // DataCol counts from 0 among the grid's columns; Column is the same field's name for the
    // query on the server.
    struct TEdit {
        int DataCol;
        const char* Typed;
        const char* Column;
        const char* Expected;
    };
    // Column 4, the Boolean, is missing here because it is toggled with the space bar and not
    // typed into; it has its own step below.
    const TEdit Edits[] = {{1, "uno", "name", "uno"},
                           {2, "12.25", "amount", "12.25"},
                           {3, "2024-05-06", "d", "2024-05-06"},
                           {5, "a longer note", "note", "a longer note"}};
    for (const TEdit& E : Edits) {
        QTest::mouseClick(G.viewport(), Qt::LeftButton, {}, CellCenter(E.DataCol + 1, 1));
        QTest::keyClick(&G, Qt::Key_F2);
        ASSERT_TRUE(G.InplaceEditor() && G.InplaceEditor()->isVisible()) << E.Column;
        // Without this the typed text could join the old value instead of replacing it.
        G.InplaceEditor()->selectAll();
        QTest::keyClicks(G.InplaceEditor(), QLatin1String(E.Typed));
        QTest::keyClick(G.InplaceEditor(), Qt::Key_Return);
        // Return only moves the text into the field. The record stays in edit state, and nothing
        // is on the server until the cursor leaves the record.
        EXPECT_EQ(Q.State(), dsEdit) << E.Column;
        QTest::keyClick(&G, Qt::Key_Down);  // leaving the record posts it
        EXPECT_EQ(Q.State(), dsBrowse);
        // Read by the server's own client and not through Q, so a value that never left the grid's
        // buffers would not pass.
        QString Got = Target->cli(QStringLiteral("SELECT %1 FROM %2 WHERE id = 1").arg(QLatin1String(E.Column), T)).trimmed();
        EXPECT_EQ(Got, QLatin1String(E.Expected)) << E.Column;
        // Back to record 1, where the next edit is made and checked.
        QTest::keyClick(&G, Qt::Key_Up);
    }
    // The date from the drop-down calendar: F4 opens it on the field's date, Right moves to the
    // next day and a click on it stores it.
    QTest::mouseClick(G.viewport(), Qt::LeftButton, {}, CellCenter(4, 1));
    QTest::keyClick(&G, Qt::Key_F4);
    ASSERT_TRUE(G.Calendar() && G.Calendar()->isVisible());
    // The 6 May typed in the loop above, so this also shows that the calendar starts from the
    // field's present value.
    EXPECT_EQ(G.Calendar()->selectedDate(), QDate(2024, 5, 6));
    // The days of a QCalendarWidget are drawn by an item view inside it, and that child is what
    // handles the arrow keys.
    QAbstractItemView* Days = G.Calendar()->findChild<QAbstractItemView*>();
    ASSERT_TRUE(Days);
    QTest::keyClick(Days, Qt::Key_Right);
    EXPECT_EQ(G.Calendar()->selectedDate(), QDate(2024, 5, 7));
    // A click on the selected day picks it.
    emit G.Calendar()->clicked(G.Calendar()->selectedDate());
    EXPECT_FALSE(G.Calendar()->isVisible());
    EXPECT_EQ(Q.State(), dsEdit);
    QTest::keyClick(&G, Qt::Key_Down);
    EXPECT_EQ(Target->cli(QStringLiteral("SELECT d FROM %1 WHERE id = 1").arg(T)).trimmed(), QStringLiteral("2024-05-07"));
    QTest::keyClick(&G, Qt::Key_Up);

    // Space toggles the Boolean cell.
    QTest::mouseClick(G.viewport(), Qt::LeftButton, {}, CellCenter(5, 1));
    QTest::keyClick(&G, Qt::Key_Space);
    EXPECT_EQ(Q.State(), dsEdit);
    QTest::keyClick(&G, Qt::Key_Down);
    // The command line clients print a false value differently: PostgreSQL's gives f, SQLite's
    // gives 0.
    const QString Flag = Target->cli(QStringLiteral("SELECT flag FROM %1 WHERE id = 1").arg(T)).trimmed();
    EXPECT_TRUE(Flag == QLatin1String("f") || Flag == QLatin1String("0")) << Flag.toStdString();

    // Esc cancels: the record is as it was, here and on the server.
    QTest::mouseClick(G.viewport(), Qt::LeftButton, {}, CellCenter(2, 2));
    QTest::keyClick(&G, Qt::Key_F2);
    G.InplaceEditor()->selectAll();
    QTest::keyClicks(G.InplaceEditor(), QStringLiteral("changed"));
    QTest::keyClick(G.InplaceEditor(), Qt::Key_Return);
    // Makes sure the new text reached the field; otherwise the cancel below would have nothing to
    // undo and would prove nothing.
    EXPECT_EQ(Q.FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("changed"));
    QTest::keyClick(&G, Qt::Key_Escape);
    EXPECT_EQ(Q.State(), dsBrowse);
    EXPECT_EQ(Q.FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("two"));
    // Leaving a record posts what is pending, so the server is asked only after this move: a
    // change that Esc had not dropped would show up there.
    QTest::keyClick(&G, Qt::Key_Up);
    EXPECT_EQ(Target->cli(QStringLiteral("SELECT name FROM %1 WHERE id = 2").arg(T)).trimmed(), QStringLiteral("two"));
}

TEST_P(GridOverTable, BlockCopyPastesIntoAnotherDataSetAndAsksPastTheEnd)
{
    const QString A = Create(QStringLiteral("id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20), amount NUMERIC(10,2)"),
                             {QStringLiteral("INSERT INTO $T VALUES (1, 'a1', 1.25)"),
                              QStringLiteral("INSERT INTO $T VALUES (2, 'a2', 2.75)"),
                              QStringLiteral("INSERT INTO $T VALUES (3, 'a3', 3.75)")});
    const QString B = Create(QStringLiteral("id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20), amount NUMERIC(10,2)"),
                             {QStringLiteral("INSERT INTO $T VALUES (1, 'b1', 0)"),
                              QStringLiteral("INSERT INTO $T VALUES (2, 'b2', 0)")});
    TKMQuery& QA = Query(QStringLiteral("SELECT id, name, amount FROM %1 ORDER BY id").arg(A));
    QA.Open();
    TKMDBGrid& G = Show(QA);
    // Copy of the name/amount block of all three records.
    G.CopyRectToClipboard(2, 1, 3, 3, false, false);
    // The arguments are left, top, right and bottom in grid coordinates. Cells are parted by tabs
    // and lines end in CR LF, the last one too, except that a copy of a single row has no line
    // end.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("a1\t1.25\r\na2\t2.75\r\na3\t3.75\r\n"));
    // Shapes of the other copies.
    G.CopyRectToClipboard(1, 1, 3, 1, false, false);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("1\ta1\t1.25"));
    G.CopyRectToClipboard(2, 1, 2, 3, true, false);
    // The first flag puts a comma after a line, except the last; with the second flag as well the
    // line breaks go, which leaves a list that fits on one line.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("a1,\r\na2,\r\na3\r\n"));
    G.CopyRectToClipboard(2, 1, 2, 3, true, true);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("a1,a2,a3"));
    int Count = 0, Numeric = 0;
    double Min, Max, Sum, Avg;
    G.GetRectProps(2, 1, 3, 3, Count, Numeric, Min, Max, Sum, Avg);
    // Count takes in 2 columns by 3 rows. Only the amounts are numeric, and 1.25 + 2.75 + 3.75 =
    // 7.75.
    EXPECT_EQ(Count, 6);
    EXPECT_EQ(Numeric, 3);
    EXPECT_DOUBLE_EQ(Sum, 7.75);
    EXPECT_DOUBLE_EQ(Min, 1.25);
    EXPECT_DOUBLE_EQ(Max, 3.75);
    G.CopyRectToClipboard(2, 1, 3, 3, false, false);
    // Kept in a string because the loop shows another grid, which destroys G, and puts the text
    // back on the clipboard for each case.
    const QString Block = QApplication::clipboard()->text();

    struct TCase {
        bool Answer;
        const char* Expected;
        int Asked;
    };
    // Into B, which has two records: the third line runs past its end.
    const TCase Cases[] = {{false, "1|a1|1.25\n2|a2|2.75", 0}, {true, "1|a1|1.25\n2|a2|2.75\n3|a3|3.75", 1}};
    for (const TCase& K : Cases) {
        // Brings B back to two records, b1 and b2 with zero amounts, so that a case does not
        // depend on what the one before it pasted or inserted.
        Target->exec(QStringList{QStringLiteral("DELETE FROM %1 WHERE id > 2").arg(B),
                                 QStringLiteral("UPDATE %1 SET name = 'b' || id, amount = 0").arg(B)});
        TKMQuery& QB = Query(QStringLiteral("SELECT id, name, amount FROM %1 ORDER BY id").arg(B));
        QB.Open();
        TKMDBGrid& GB = Show(QB);
        int Asked = 0;
        GB.OnPastePassEof = [&](QObject*, bool& Continue) {
            ++Asked;
            EXPECT_EQ(GB.PastedCells(), (TGridRect{2, 1, 3, 2})) << "the rows pasted so far are marked";
            Continue = K.Answer;
            // The new record gets its key from the handler's owner.
        };
        // The block holds only name and amount, while the new record also needs its key. One
        // record at most is added, so the fixed 3 cannot clash.
        QB.OnNewRecord = [](TDataSet* DS) { DS->FieldByName(QStringLiteral("id")).SetAsInteger(3); };
        // The paste starts at the selected column and the current record. Index 1 is name, so the
        // block's two columns land in name and amount.
        GB.SetSelectedIndex(1);
        QApplication::clipboard()->setText(Block);
        int Cols = 0, RowsPasted = 0;
        GB.PasteFromClipboard(Cols, RowsPasted);
        EXPECT_EQ(Asked, 1);
        EXPECT_EQ(Cols, 2);
        if (K.Answer) {
            EXPECT_EQ(RowsPasted, 3);
        }
        // Both clients part the columns with a vertical bar here, so one expected text serves both
        // backends.
        const QString Server = Target->cli(QStringLiteral("SELECT id, name, amount FROM %1 ORDER BY id").arg(B)).trimmed();
        EXPECT_EQ(Server, QLatin1String(K.Expected)) << K.Answer;
        // The last pasted record is posted too and not left in edit state.
        EXPECT_EQ(QB.State(), dsBrowse);
        EXPECT_EQ(QB.RecNo(), 1) << "the view returns to where the paste started";
        (void)K.Asked;
    }
}

TEST_P(GridOverTable, ColumnLayoutSurvivesReopeningAndFiles)
{
    const QString T = Create(QStringLiteral("id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20), amount NUMERIC(10,2), d DATE"),
                             {QStringLiteral("INSERT INTO $T VALUES (1, 'x', 1, '2020-01-01')"),
                              QStringLiteral("INSERT INTO $T VALUES (2, 'y', 2, '2020-01-02')"),
                              QStringLiteral("INSERT INTO $T VALUES (3, 'z', 3, '2020-01-03')")});
    TKMQuery& Q = Query(QStringLiteral("SELECT id, name, amount, d FROM %1 ORDER BY id").arg(T));
    Q.Open();
    TKMDBGrid& G = Show(Q);
    // Puts field, width, visibility and caption of the columns into one text, in their order, so a
    // single comparison notices a change in any of them.
    auto Layout2 = [](TKMDBGrid& Of) {
        QStringList R;
        for (int I = 0; I < Of.Columns().Count(); ++I) {
            const TColumn* C = Of.Columns()[I];
            R << QStringLiteral("%1:%2:%3:%4").arg(C->FieldName()).arg(C->Width()).arg(C->Visible()).arg(C->Title().Caption());
        }
        return R.join(QLatin1Char(' '));
    };
    // Follows the fixture's current grid: G at first, and G2 once the second Show has replaced it.
    auto Layout = [&] { return Layout2(*Grid); };
    G.Columns().Move(3, 0);  // d first
    // The move turned id, name, amount, d into d, id, name, amount. So id gets width 111, name the
    // caption, and amount is made 77 wide and hidden.
    G.Columns()[1]->SetWidth(111);
    G.Columns()[2]->Title().SetCaption(QStringLiteral("Name"));
    G.Columns()[3]->SetWidth(77);
    G.HideColumn(3);
    G.SetSelectedIndex(2);
    Q.Next();
    const QString Before = Layout();
    EXPECT_TRUE(Before.startsWith(QLatin1String("d:"))) << Before.toStdString();

    // Closed and reopened: the same layout.
    Q.Close();
    Q.Open();
    EXPECT_EQ(Layout(), Before);

    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("layout.col"));
    // Not part of the layout text, like the selected index set above, so both are checked on their
    // own after loading.
    G.SetFixedColumns(1);
    G.SaveColumns(File);
    // A new grid on the reopened data set starts with default columns; the file brings the
    // layout back.
    Q.Close();
    Q.Open();
    TKMDBGrid& G2 = Show(Q);
    // If the new grid already had this layout, the comparison after LoadColumns would pass even if
    // nothing had been loaded.
    EXPECT_NE(Layout2(G2), Before);
    G2.LoadColumns(File);
    EXPECT_EQ(Layout(), Before);
    EXPECT_EQ(G2.FixedColumns(), 1);
    EXPECT_EQ(G2.SelectedIndex(), 2);

    // Damaged copies: cut at every byte, and random bytes, are refused and change nothing.
    QFile In(File);
    ASSERT_TRUE(In.open(QIODevice::ReadOnly));
    const QByteArray Good = In.readAll();
    In.close();
    const QString Bad = Dir.filePath(QStringLiteral("bad.col"));
    // True only when LoadColumns throws EColumnLayoutError and the layout is still the one loaded
    // before. A file taken without complaint, or one that could not be written, gives false;
    // another kind of exception ends the test.
    auto Refused = [&](const QByteArray& Data) {
        QFile Out(Bad);
        if (!Out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        Out.write(Data);
        Out.close();
        try {
            G2.LoadColumns(Bad);
        } catch (const EColumnLayoutError&) {
            return Layout() == Before;
        }
        return false;
    };
    // Starts with the empty file and stops one byte short of the whole, since the complete file is
    // valid and would rightly load.
    for (qsizetype N = 0; N < Good.size(); ++N)
        ASSERT_TRUE(Refused(Good.left(N))) << "cut at " << N;
    QRandomGenerator Rng(34);
    for (int I = 0; I < 200; ++I) {
        QByteArray R(int(Rng.bounded(1, 400)), Qt::Uninitialized);
        for (char& C : R)
            C = char(Rng.bounded(256));
        // Every second sample starts with real bytes, so that the checks behind the start of the
        // file are reached as well and not only the first one.
        if (I % 2 == 0)
            R = Good.left(8) + R;  // a believable head
        ASSERT_TRUE(Refused(R)) << "random " << I;
    }
    // A file saved for another table keeps only the columns of fields that exist.
    TKMQuery& Other = Query(QStringLiteral("SELECT id, amount FROM %1").arg(T));
    Other.Open();
    // Same grid and same source, only the data set changes, so G2 stays valid here.
    Source->SetDataSet(&Other);
    G2.LoadColumns(File);
    QStringList Names;
    for (int I = 0; I < G2.Columns().Count(); ++I)
        Names << G2.Columns()[I]->FieldName();
    // The file's order is d, id, name, amount; d and name have no field here and drop out. Amount
    // is listed although it was saved as hidden, because Columns holds hidden columns too.
    EXPECT_EQ(Names, (QStringList{QStringLiteral("id"), QStringLiteral("amount")}));
}

TEST_P(GridOverTable, NavigatorButtonsFollowTheDataSet)
{
    const QString T = Create(QStringLiteral("id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20)"),
                             {QStringLiteral("INSERT INTO $T VALUES (1, 'a')"), QStringLiteral("INSERT INTO $T VALUES (2, 'b')")});
    TKMQuery& Q = Query(QStringLiteral("SELECT id, name FROM %1 ORDER BY id").arg(T));
    Q.Open();
    Source = std::make_unique<TDataSource>();
    Source->SetDataSet(&Q);
    Nav = std::make_unique<TkmDBNavigator>();
    Nav->SetDataSource(Source.get());
    // The click on delete below has to take effect at once, with no question that would wait for
    // an answer.
    Nav->SetConfirmDelete(false);
    Nav->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Nav.get()));
    // One character per button in enum order, 1 for enabled, so an expected text covers the whole
    // bar. The loop needs the enum to stay contiguous from nbFirst to nbRefresh.
    auto States = [this] {
        QString S;
        for (int I = nbFirst; I <= nbRefresh; ++I)
            S += Nav->Buttons(TkmNavigateBtn(I))->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return S;
    };
    auto Click = [this](TkmNavigateBtn B) {
        QTest::mouseClick(Nav->Buttons(B), Qt::LeftButton, {}, Nav->Buttons(B)->rect().center());
    };
    // first prior next last insert delete edit post cancel refresh
    EXPECT_EQ(States(), QStringLiteral("0011111001"));
    Click(nbNext);
    EXPECT_EQ(Q.RecNo(), 2);
    // Record 2 is the last one, yet next and last stay enabled: the buttons go by Eof, which is
    // set only by trying to move past the end, as the next click does.
    EXPECT_EQ(States(), QStringLiteral("1111111001"));
    Click(nbNext);  // the end
    EXPECT_EQ(States(), QStringLiteral("1100111001"));
    Click(nbEdit);
    EXPECT_EQ(Q.State(), dsEdit);
    // The six buttons from insert on. While editing, edit itself is off and post and cancel are
    // on.
    EXPECT_EQ(States().mid(4), QStringLiteral("110111"));
    Q.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("B"));
    Click(nbPost);
    EXPECT_EQ(Target->cli(QStringLiteral("SELECT name FROM %1 WHERE id = 2").arg(T)).trimmed(), QStringLiteral("B"));
    Click(nbFirst);
    Click(nbDelete);
    EXPECT_EQ(Target->cli(QStringLiteral("SELECT count(*) FROM %1").arg(T)).trimmed(), QStringLiteral("1"));
    Q.SetReadOnly(true);
    Click(nbRefresh);
    // One record is left, but next and last are enabled because the data set stands at its
    // beginning and has not yet met the end.
    EXPECT_EQ(States(), QStringLiteral("0011000001")) << "read-only: moving and refresh only";
    Q.Close();
    EXPECT_EQ(States(), QStringLiteral("0000000000"));
}

TEST_P(GridOverTable, SelectionsHiddenAndFrozenColumnsAndInsert)
{
    QStringList Fill;
    // Record n has id n and name rn, so in an unscrolled view the grid row equals the id, which
    // the coordinates below rely on.
    for (int I = 1; I <= 8; ++I)
        Fill << QStringLiteral("INSERT INTO $T VALUES (%1, 'r%1', %1, 'x')").arg(I);
    const QString T = Create(QStringLiteral("id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20), amount INTEGER, memo VARCHAR(5)"), Fill);
    TKMQuery& Q = Query(QStringLiteral("SELECT id, name, amount, memo FROM %1 ORDER BY id").arg(T));
    Q.Open();
    TKMDBGrid& G = Show(Q, 500, 320);
    std::vector<TGridRect> Told;
    G.OnCellSelectionChanged = [&](QObject*, TGridRect R) { Told.push_back(R); };

    // A drag from (3,5) to (1,2) and back leaves the single cell (3,5).
    QTest::mouseClick(G.viewport(), Qt::LeftButton, {}, CellCenter(3, 5));
    EXPECT_EQ(Q.FieldByName(QStringLiteral("id")).AsInteger(), 5);
    EXPECT_EQ(G.CellSelection(), (TGridRect{3, 5, 3, 5}));
    // The clicked cell (3, 5) stays as the anchor and only the opposite corner moves. The corners
    // are put in order, so going up and left still gives left, top, right, bottom.
    G.ExtendCellSelection(1, 2);
    EXPECT_EQ(G.CellSelection(), (TGridRect{1, 2, 3, 5}));
    G.ExtendCellSelection(0, 0);
    EXPECT_EQ(G.CellSelection(), (TGridRect{1, 1, 3, 5})) << "the rectangle stays within the data cells";
    G.ExtendCellSelection(3, 5);
    EXPECT_EQ(G.CellSelection(), (TGridRect{3, 5, 3, 5}));
    ASSERT_FALSE(Told.empty());
    EXPECT_EQ(Told.back(), (TGridRect{3, 5, 3, 5}));
    // Ctrl+C copies the rectangle; the current record does not move.
    G.ExtendCellSelection(2, 6);
    QTest::keyClick(&G, Qt::Key_C, Qt::ControlModifier);
    // From the anchor (3, 5) to (2, 6) gives columns 2 to 3 and rows 5 to 6, that is name and
    // amount of records 5 and 6.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("r5\t5\r\nr6\t6\r\n"));
    EXPECT_EQ(Q.FieldByName(QStringLiteral("id")).AsInteger(), 5);
    // Ctrl+V writes the clipboard text into the selected field only.
    QApplication::clipboard()->setText(QStringLiteral("77"));
    QTest::keyClick(&G, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Q.State(), dsEdit);
    EXPECT_EQ(Q.FieldByName(QStringLiteral("amount")).AsInteger(), 77);
    // Drops the 77; otherwise the next move to another record would post it.
    Q.Cancel();

    // Frozen columns: 5 of 4 gives 2, a negative value 0.
    G.SetFixedColumns(5);
    EXPECT_EQ(G.FixedColumns(), 2);
    // Counts the indicator column too, so it is one more than FixedColumns.
    EXPECT_EQ(G.FixedCols(), 3);
    G.SetFixedColumns(-1);
    EXPECT_EQ(G.FixedColumns(), 0);
    // Hidden columns: never the last visible one; the names come back in column order, then
    // the fields without a column.
    G.Columns().Delete(3);
    // With memo's column deleted, id and amount can be hidden; hiding name as well is refused,
    // since it is the last one visible. Showing the hidden columns then also creates a column for
    // memo again, at the end.
    G.HideColumn(0);
    G.HideColumn(2);
    G.HideColumn(1);
    EXPECT_EQ(G.GetVisibleColCount(), 1) << "the last visible column stays";
    QStringList Hidden;
    G.GetHiddenColumns(Hidden);
    EXPECT_EQ(Hidden, (QStringList{QStringLiteral("id"), QStringLiteral("amount"), QStringLiteral("memo")}));
    G.ShowHiddenColumns();
    EXPECT_EQ(G.GetVisibleColCount(), 4);
    EXPECT_EQ(G.Columns()[3]->FieldName(), QStringLiteral("memo"));

    // Insert shows a new row at the current record; Down on it unchanged cancels it.
    G.setFocus();
    const int Before = G.DataLink()->RecordCount();
    QTest::keyClick(&G, Qt::Key_Insert);
    EXPECT_EQ(Q.State(), dsInsert);
    // The new row adds one to the view unless the view is already full: 8 records with room for 10
    // give 9, with room for 8 they stay 8.
    EXPECT_EQ(G.DataLink()->RecordCount(), std::min(Before + 1, G.DataLink()->BufferCount()));
    // A null QString equals an empty one, so this finds the row whose name has not been filled in.
    EXPECT_TRUE(Shown(QStringLiteral("name")).contains(QString())) << "the empty new record is shown";
    QTest::keyClick(&G, Qt::Key_Down);
    EXPECT_EQ(Q.State(), dsBrowse);
    // Compares only the first four names, 11 characters with the commas, because how many rows
    // follow depends on the window.
    EXPECT_EQ(Shown(QStringLiteral("name")).join(QLatin1Char(',')).left(11), QStringLiteral("r1,r2,r3,r4"));

    // Ctrl+A with multi-select marks every record and leaves the last one current.
    G.SetOptions(G.Options() | dgMultiSelect);
    QTest::keyClick(&G, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(G.SelectedRows().Count(), 8);
    EXPECT_EQ(Q.FieldByName(QStringLiteral("id")).AsInteger(), 8);

    // Zoom: Ctrl+keypad plus and Shift+wheel towards the user make rows taller, keypad minus
    // and the other way back; fewer records are read for the taller rows.
    const int Rows0 = G.DataLink()->BufferCount();
    // The keypad modifier is part of the shortcut being tested, which is for the keypad's plus and
    // not the one on the main keys.
    QTest::keyClick(&G, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(G.RowHeightsMultiplier(), 1);
    // The multiplier counts added heights: 0 is the plain row height and 1 gives twice that.
    EXPECT_EQ(G.DefaultRowHeight(), 2 * G.InitRowHeight());
    EXPECT_LT(G.DataLink()->BufferCount(), Rows0);
    const QPointF At(CellCenter(2, 1));
    // One wheel notch is 120 units, and a negative value turns towards the user. Shift makes this
    // a zoom step.
    QWheelEvent Wheel(At, G.viewport()->mapToGlobal(At), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(G.viewport(), &Wheel);
    EXPECT_EQ(G.RowHeightsMultiplier(), 2);
    // Two steps would undo the zoom; the other seven show that the multiplier stops at 0.
    for (int I = 0; I < 9; ++I)
        QTest::keyClick(&G, Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(G.RowHeightsMultiplier(), 0);
    EXPECT_EQ(G.DataLink()->BufferCount(), Rows0);
    EXPECT_EQ(G.SelectedRows().Count(), 8) << "zooming keeps the selected records";
}

// A lookup field shows the looked-up name; its editor drops down the names of the lookup data
// set, and the one chosen (by the keyboard or a click) posts its key, as the server's client
// reads back. A column with a pick list drops it down and posts the item chosen; Esc closes a
// list without a change.
TEST_P(GridOverTable, LookupListPostsTheKeyAndPickListTheItem)
{
    const QString Cities = Create(QStringLiteral("code INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20)"),
                                  {QStringLiteral("INSERT INTO $T VALUES (1, 'Berlin')"),
                                   QStringLiteral("INSERT INTO $T VALUES (2, 'Kyiv')"),
                                   QStringLiteral("INSERT INTO $T VALUES (3, 'Zurich')")});
    const QString People = Create(QStringLiteral("id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20), city INTEGER, "
                                                 "kind VARCHAR(10)"),
                                  {QStringLiteral("INSERT INTO $T VALUES (1, 'Ann', 1, 'a')"),
                                   QStringLiteral("INSERT INTO $T VALUES (2, 'Bob', NULL, 'b')")});
    // Descending names give Zurich, Kyiv, Berlin, the reverse of both the key order and the
    // alphabet, so the list can have this order only by following the data set.
    TKMQuery& Lookup = Query(QStringLiteral("SELECT code, name FROM %1 ORDER BY name DESC").arg(Cities));
    Lookup.Open();
    TKMQuery& Q = Query(QStringLiteral("SELECT id, name, city, kind FROM %1 ORDER BY id").arg(People));
    // Added while Q is still closed. The value of city is looked up in code of the lookup data
    // set, and name of the record found there becomes the field's value.
    TField& CityName = AddLookupField(Q, QStringLiteral("city_name"), QStringLiteral("city"), &Lookup,
                                      QStringLiteral("code"), QStringLiteral("name"));
    EXPECT_TRUE(LookupFieldInfo(CityName));
    EXPECT_FALSE(LookupFieldInfo(*Lookup.FindField(QStringLiteral("name"))));
    EXPECT_TRUE(CityName.ReadOnly());
    // The name differs from the existing field only in case, so this shows that duplicates are
    // found without regard to case.
    EXPECT_THROW(AddLookupField(Q, QStringLiteral("CITY_NAME"), QStringLiteral("city"), &Lookup, QStringLiteral("code"),
                                QStringLiteral("name")),
                 EDatabaseError);
    Q.Open();
    EXPECT_EQ(Q.FieldByName(QStringLiteral("city_name")).AsString(), QStringLiteral("Berlin"));
    TKMDBGrid& G = Show(Q, 700, 300);
    // The grid made columns for the four fields of the query only, so this is the fifth: data
    // column 4, clicked at grid column 5 below. Kind is data column 3 and gets the pick list.
    G.Columns().Add()->SetFieldName(QStringLiteral("city_name"));
    G.Columns()[3]->PickList() = QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    ASSERT_EQ(G.Columns().Count(), 5);
    // Bob's city is NULL, which matches no key and shows as an empty text.
    EXPECT_EQ(Shown(QStringLiteral("city_name")), (QStringList{QStringLiteral("Berlin"), QString()}));
    G.setFocus();
    // Asks the grid anew on each use, since the editor exists only after a cell has been edited;
    // the result is null without one, hence the asserts before it is used.
    auto Editor = [&]() { return qobject_cast<TkmDBGridInplaceEdit*>(G.InplaceEditor()); };
    auto Items = [](const QListWidget* L) {
        QStringList R;
        for (int I = 0; I < L->count(); ++I)
            R << L->item(I)->text();
        return R;
    };

    // Row 1 by the keyboard: F4 opens the names in the lookup data set's order, on Berlin.
    QTest::mouseClick(G.viewport(), Qt::LeftButton, {}, CellCenter(5, 1));
    QTest::keyClick(&G, Qt::Key_F2);
    ASSERT_TRUE(Editor() && Editor()->isVisible());
    EXPECT_TRUE(Editor()->UseDataList());
    // A city can only be chosen from the list, because a typed name would have no key to store.
    EXPECT_TRUE(Editor()->isReadOnly());
    EXPECT_EQ(Editor()->text(), QStringLiteral("Berlin"));
    QTest::keyClick(Editor(), Qt::Key_F4);
    QListWidget* List = Editor()->DataList();
    ASSERT_TRUE(List && List->isVisible());
    EXPECT_EQ(Items(List), (QStringList{QStringLiteral("Zurich"), QStringLiteral("Kyiv"), QStringLiteral("Berlin")}));
    ASSERT_TRUE(List->currentItem());
    EXPECT_EQ(List->currentItem()->text(), QStringLiteral("Berlin"));
    // Esc leaves the record as it was.
    QTest::keyClick(List, Qt::Key_Escape);
    EXPECT_FALSE(List->isVisible());
    // Opening and closing the list must not start an edit; the record enters edit state only when
    // an item is taken.
    EXPECT_EQ(Q.State(), dsBrowse);
    QTest::keyClick(Editor(), Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(List->isVisible());
    // Berlin is the third item, so one step up is Kyiv, whose key 2 is what goes into city.
    QTest::keyClick(List, Qt::Key_Up);
    QTest::keyClick(List, Qt::Key_Return);
    EXPECT_FALSE(List->isVisible());
    EXPECT_EQ(Q.State(), dsEdit);
    EXPECT_EQ(Q.FieldByName(QStringLiteral("city")).AsInteger(), 2);
    EXPECT_EQ(Editor()->text(), QStringLiteral("Kyiv"));
    QTest::keyClick(&G, Qt::Key_Down);  // leaving the record posts it
    EXPECT_EQ(Q.State(), dsBrowse);
    EXPECT_EQ(Target->cli(QStringLiteral("SELECT city FROM %1 WHERE id = 1").arg(People)).trimmed(), QStringLiteral("2"));

    // Row 2, without a city, by the mouse: the button opens the list with nothing chosen, a
    // click on Zurich takes it.
    QTest::mouseClick(G.viewport(), Qt::LeftButton, {}, CellCenter(5, 2));
    QTest::keyClick(&G, Qt::Key_F2);
    ASSERT_TRUE(Editor() && Editor()->isVisible());
    EXPECT_TRUE(Editor()->text().isEmpty());
    QTest::mouseClick(Editor(), Qt::LeftButton, {}, Editor()->ButtonRect().center());
    ASSERT_TRUE(List->isVisible());
    // No key matches a NULL city, so nothing is preselected, unlike in row 1.
    EXPECT_EQ(List->currentItem(), nullptr);
    const QListWidgetItem* Zurich = List->item(0);
    // visualItemRect gives viewport coordinates, so the click goes to the list's viewport and not
    // to the list itself.
    QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, List->visualItemRect(Zurich).center());
    EXPECT_FALSE(List->isVisible());
    EXPECT_EQ(Q.FieldByName(QStringLiteral("city_name")).AsString(), QStringLiteral("Zurich"));
    QTest::keyClick(&G, Qt::Key_Up);
    EXPECT_EQ(Target->cli(QStringLiteral("SELECT city FROM %1 WHERE id = 2").arg(People)).trimmed(), QStringLiteral("3"));
    EXPECT_EQ(Shown(QStringLiteral("city_name")), (QStringList{QStringLiteral("Kyiv"), QStringLiteral("Zurich")}));

    // The pick list of the kind column: opened on the cell's text, the item below it is taken.
    QTest::mouseClick(G.viewport(), Qt::LeftButton, {}, CellCenter(4, 1));
    QTest::keyClick(&G, Qt::Key_F2);
    ASSERT_TRUE(Editor() && Editor()->isVisible());
    // A pick list comes from the column and not from a lookup, so there is no key behind it: the
    // editor has a list but still accepts typed text.
    EXPECT_FALSE(Editor()->UseDataList());
    EXPECT_TRUE(Editor()->HasList());
    EXPECT_FALSE(Editor()->isReadOnly());
    QTest::keyClick(Editor(), Qt::Key_F4);
    QListWidget* Pick = Editor()->PickList();
    ASSERT_TRUE(Pick && Pick->isVisible());
    ASSERT_TRUE(Pick->currentItem());
    EXPECT_EQ(Pick->currentItem()->text(), QStringLiteral("a"));
    QTest::keyClick(Pick, Qt::Key_Down);
    QTest::keyClick(Pick, Qt::Key_Return);
    EXPECT_EQ(Q.FieldByName(QStringLiteral("kind")).AsString(), QStringLiteral("b"));
    QTest::keyClick(&G, Qt::Key_Down);
    EXPECT_EQ(Target->cli(QStringLiteral("SELECT kind FROM %1 WHERE id = 1").arg(People)).trimmed(), QStringLiteral("b"));

    // A plain cell has no list.
    QTest::mouseClick(G.viewport(), Qt::LeftButton, {}, CellCenter(2, 1));
    QTest::keyClick(&G, Qt::Key_F2);
    ASSERT_TRUE(Editor() && Editor()->isVisible());
    EXPECT_FALSE(Editor()->HasList());
    // Without a list there is no button, so no part of the cell is taken from the text.
    EXPECT_TRUE(Editor()->ButtonRect().isEmpty());
    QTest::keyClick(Editor(), Qt::Key_Escape);
}

// Runs the tests above once for each backend. FillBig and the Boolean literals treat whatever is
// not PostgreSQL as SQLite, so a third backend needs its own branches there.
INSTANTIATE_TEST_SUITE_P(Backends, GridOverTable, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         kmdbtest::ParamName);

TEST(KMDBGrid, SortFieldsQuotedWithQuotesDoubledAndListsParsed)
{
    // Without a data set the kind is unknown: double quotes.
    TKMDBGrid G;
    // A plain name stays bare and one with a space is quoted. A quote inside is doubled, so a" b
    // becomes "a"" b", while a name already in quotes is left alone and not quoted twice.
    EXPECT_EQ(G.QuoteSortField(QStringLiteral("Name")), QStringLiteral("Name"));
    EXPECT_EQ(G.QuoteSortField(QStringLiteral("Order Date")), QStringLiteral("\"Order Date\""));
    EXPECT_EQ(G.QuoteSortField(QStringLiteral("a\" b")), QStringLiteral("\"a\"\" b\""));
    EXPECT_EQ(G.QuoteSortField(QStringLiteral("\"x y\"")), QStringLiteral("\"x y\""));
    const TkmDbGridSortItems Items = G.ParseSortItems(QStringLiteral("3 desc, \"a b\" ,5"));
    // Items are split at commas and trimmed. A number becomes an Index; other text becomes a Name
    // that keeps its quotes, so the space in "a b" does not cut it. Without desc the direction is
    // ascending.
    ASSERT_EQ(Items.size(), 3);
    EXPECT_EQ(Items[0].Index, 3);
    EXPECT_EQ(Items[0].SortDirection, sdDescending);
    EXPECT_EQ(Items[1].Name, QStringLiteral("\"a b\""));
    EXPECT_EQ(Items[1].SortDirection, sdAscending);
    EXPECT_EQ(Items[2].Index, 5);
}
