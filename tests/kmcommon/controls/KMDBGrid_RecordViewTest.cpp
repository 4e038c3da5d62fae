// The data grid's single-record view on real data sets (SQLite and PostgreSQL): it follows the
// current record while the grid scrolls, the corner button switches it and the splitter sizes
// it, values typed in it reach the server, a refused value puts the field's value back, and the
// record is copied, pasted and cut through it.
#include "KMDBGrid.h"
#include "Prompt.h"

#include "kmDBTestHelpers.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QVBoxLayout>

using kmdbtest::Backend;

namespace {

class RecordView : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        Target = std::make_unique<kmdbtest::Target>(GetParam());
        KM_REQUIRE(Target->configured(), std::string(kmdbtest::BackendName(GetParam())) + " not configured (" +
                                             Target->envName().toStdString() + ")");
        Conn = Target->connect();
        Conn->Open();
        Table = kmtest::UniqueName(QStringLiteral("km_rview")).toLower();
        Target->dropStale(Table);
        Target->exec(QStringList{
            QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20), qty INTEGER, d DATE)")
                .arg(Table),
            QStringLiteral("INSERT INTO %1 VALUES (1, 'one', 10, '2020-01-01')").arg(Table),
            QStringLiteral("INSERT INTO %1 VALUES (2, 'two', 20, '2020-01-02')").arg(Table),
            QStringLiteral("INSERT INTO %1 VALUES (3, 'three', 30, NULL)").arg(Table)});
        Query = std::make_unique<TKMQuery>();
        Query->SetConnection(Conn.get());
        Query->SetSQL(QStringLiteral("SELECT id, name, qty, d FROM %1 ORDER BY id").arg(Table));
        Query->Open();
        Source = std::make_unique<TDataSource>();
        Source->SetDataSet(Query.get());
        // The form owns the grid (and then the panel that takes its place).
        Form = std::make_unique<QWidget>();
        auto* L = new QVBoxLayout(Form.get());
        L->setContentsMargins(0, 0, 0, 0);
        Grid = new TkmDBGridEx(Form.get());
        L->addWidget(Grid);
        Grid->SetDataSource(Source.get());
        Form->resize(760, 260);
        Form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        QApplication::setActiveWindow(Form.get());
        Grid->setFocus();
    }
    void TearDown() override
    {
        Form.reset();
        Source.reset();
        Query.reset();
        Conn.reset();
        if (Target && Target->configured())
            Target->exec(QStringLiteral("DROP TABLE %1").arg(Table));
    }
    TkmStringDBGrid& View() { return *Grid->SingleRecordViewGrid(); }
    QStringList Values()
    {
        QStringList R;
        for (int I = 1; I < View().RowCount(); ++I)
            R << View().Cells(1, I);
        return R;
    }
    void ClickCorner() { QTest::mouseClick(Grid->viewport(), Qt::LeftButton, {}, Grid->GetCellRect(0, 0).center()); }
    void ClickView(int ACol, int ARow)
    {
        QTest::mouseClick(View().viewport(), Qt::LeftButton, {}, View().CellRect(ACol, ARow).center());
    }
    // Types into the view as a user does: the first key opens the editor, the rest go to it.
    void Type(const QString& Text)
    {
        for (const QChar C : Text) {
            QWidget* W = &View();
            if (View().EditorOpen() && View().InplaceEditor()->isVisible())
                W = View().InplaceEditor();
            QTest::keyClick(W, C.toLatin1());
        }
    }
    QString Server(const QString& Column, int Id)
    {
        return Target->cli(QStringLiteral("SELECT %1 FROM %2 WHERE id = %3").arg(Column, Table).arg(Id)).trimmed();
    }

    std::unique_ptr<kmdbtest::Target> Target;
    std::unique_ptr<TKMConnection> Conn;
    std::unique_ptr<TKMQuery> Query;
    std::unique_ptr<TDataSource> Source;
    std::unique_ptr<QWidget> Form;
    TkmDBGridEx* Grid = nullptr;
    QString Table;
};

} // namespace

TEST_P(RecordView, FollowsTheRecordAndSwitchesWithTheCornerButton)
{
    int Changes = 0;
    Grid->OnRecordViewChange = [&](QObject*) { ++Changes; };
    EXPECT_TRUE(Grid->EnableCornerButton());
    EXPECT_EQ(Grid->CornerButtonStyle(), TCornerButtonStyle::cbsSingleRecordView);
    Grid->SetSelectedIndex(1);
    ClickCorner();
    ASSERT_TRUE(Grid->SingleRecordView());
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(Grid->CornerButtonStyle(), TCornerButtonStyle::cbsMultiRecordView);
    ASSERT_TRUE(Grid->GridContainer() && Grid->SingleRecordViewGrid());
    EXPECT_EQ(Grid->parentWidget(), Grid->GridContainer());
    EXPECT_EQ(Grid->GridContainer()->parentWidget(), Form.get()) << "the panel takes the grid's place";
    EXPECT_TRUE(View().isVisible());
    EXPECT_TRUE(Grid->Splitter()->isVisible());
    EXPECT_EQ(View().RowCount(), 5);
    EXPECT_EQ(View().Rows(0), (QStringList{QStringLiteral("Field"), QStringLiteral("Value")}));
    EXPECT_EQ(View().Cells(0, 2), QStringLiteral("name"));
    EXPECT_EQ(Grid->FieldNames(), (QStringList{"id", "name", "qty", "d"}));
    EXPECT_EQ(Values().mid(0, 3), (QStringList{"1", "one", "10"}));
    EXPECT_EQ(View().Row(), 2) << "the value of the grid's selected column is selected";
    EXPECT_EQ(View().Col(), 1);
    // The view sits right of the grid, inside the panel.
    EXPECT_GT(View().x(), Grid->x() + Grid->width() - 1);
    EXPECT_EQ(View().x() + View().width(), Grid->GridContainer()->width());

    // The grid scrolls; the view follows.
    Grid->setFocus();
    struct TStep {
        Qt::Key Key;
        const char* Id;
        const char* Name;
        int ViewRow;
    };
    const TStep Steps[] = {{Qt::Key_Down, "2", "two", 2}, {Qt::Key_Down, "3", "three", 2},
                           {Qt::Key_Up, "2", "two", 2}, {Qt::Key_Right, "2", "two", 3},
                           {Qt::Key_Left, "2", "two", 2}};
    for (const TStep& S : Steps) {
        QTest::keyClick(Grid, S.Key);
        EXPECT_EQ(View().Cells(1, 1), QLatin1String(S.Id)) << S.Key;
        EXPECT_EQ(View().Cells(1, 2), QLatin1String(S.Name)) << S.Key;
        EXPECT_EQ(View().Row(), S.ViewRow) << "the view's row follows the grid's column";
    }
    // A click on a field name in the view selects its value and the grid's column follows.
    ClickView(0, 3);
    EXPECT_EQ(View().Row(), 3);
    EXPECT_EQ(View().Col(), 1);
    EXPECT_EQ(Grid->SelectedField()->FieldName(), QStringLiteral("qty"));

    // The splitter: dragged 40 pixels to the left, the view grows by 40 and keeps that width
    // while the record changes.
    const int Before = View().width();
    TkmSplitter* S = Grid->Splitter();
    const QPoint Mid(S->width() / 2, S->height() / 2);
    QTest::mousePress(S, Qt::LeftButton, {}, Mid);
    QMouseEvent Move(QEvent::MouseMove, QPointF(Mid - QPoint(40, 0)), S->mapToGlobal(QPointF(Mid - QPoint(40, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(S, &Move);
    QTest::mouseRelease(S, Qt::LeftButton, {}, Mid - QPoint(40, 0));
    EXPECT_EQ(View().width(), Before + 40);
    EXPECT_EQ(Grid->StringGridWidth(), Before + 40);
    EXPECT_EQ(S->x() + S->width(), View().x()) << "the splitter stays at the view's left edge";
    EXPECT_EQ(Grid->x() + Grid->width(), S->x()) << "the grid gives up the room";
    Grid->setFocus();
    QTest::keyClick(Grid, Qt::Key_Down);
    EXPECT_EQ(View().width(), Before + 40);

    // Off again: the grid fills the panel and its column is the view's row.
    ClickView(1, 2);
    ClickCorner();
    EXPECT_FALSE(Grid->SingleRecordView());
    EXPECT_EQ(Changes, 2);
    EXPECT_EQ(Grid->CornerButtonStyle(), TCornerButtonStyle::cbsSingleRecordView);
    EXPECT_FALSE(View().isVisible());
    EXPECT_FALSE(S->isVisible());
    EXPECT_TRUE(Grid->FieldNames().isEmpty());
    EXPECT_EQ(Grid->width(), Grid->GridContainer()->width());
    EXPECT_EQ(Grid->SelectedField()->FieldName(), QStringLiteral("name"));

    // Reopened while the view is off: the computed width again.
    Query->Close();
    Query->Open();
    Grid->SetSingleRecordView(true);
    EXPECT_EQ(Grid->StringGridWidth(), 0);
    EXPECT_NE(View().width(), Before + 40);

    // Switched on with a closed data set: nothing shows until it opens.
    Grid->SetSingleRecordView(false);
    Query->Close();
    Grid->SetSingleRecordView(true);
    EXPECT_TRUE(Grid->SingleRecordView());
    EXPECT_FALSE(View().isVisible());
    Query->Open();
    EXPECT_TRUE(View().isVisible());
    EXPECT_EQ(Values().mid(0, 2), (QStringList{"1", "one"}));
    Query->Close();
    EXPECT_FALSE(View().isVisible()) << "closing hides the view";
    EXPECT_TRUE(Grid->SingleRecordView());
}

TEST_P(RecordView, TypedValuesReachTheServerAndRefusedOnesRestoreTheCell)
{
    TPromptScript Prompts;
    Grid->SetSingleRecordView(true);
    ASSERT_TRUE(View().isVisible());
    // Typing starts editing at the first key; another row takes the text into the field.
    ClickView(1, 2);
    ASSERT_TRUE(View().hasFocus());
    Type(QStringLiteral("uno"));
    ASSERT_TRUE(View().EditorOpen());
    EXPECT_EQ(Query->State(), dsEdit) << "the first key puts the data set in edit mode";
    QTest::keyClick(View().InplaceEditor(), Qt::Key_Down);
    EXPECT_EQ(View().Row(), 3);
    EXPECT_EQ(Query->FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("uno"));
    // A post while the view has the focus takes the value being typed.
    Type(QStringLiteral("77"));
    Query->Post();
    EXPECT_EQ(Server(QStringLiteral("name"), 1), QStringLiteral("uno"));
    EXPECT_EQ(Server(QStringLiteral("qty"), 1), QStringLiteral("77"));
    EXPECT_EQ(Values().mid(1, 2), (QStringList{"uno", "77"}));

    // A number field refuses letters: the cell shows the field's value again and the error is
    // reported.
    Type(QStringLiteral("abc"));
    EXPECT_EQ(Query->State(), dsEdit);
    QTest::keyClick(View().InplaceEditor(), Qt::Key_Up);
    ASSERT_EQ(Prompts.Shown().size(), 1);
    EXPECT_EQ(View().Cells(1, 3), QStringLiteral("77"));
    EXPECT_EQ(Query->FieldByName(QStringLiteral("qty")).AsInteger(), 77);
    // Leaving the view with a refused value fails: the view stays on.
    View().SetCells(1, 3, QStringLiteral("xyz"));
    View().SetSelection({1, 3, 1, 3});
    EXPECT_ANY_THROW(Grid->SetSingleRecordView(false));
    EXPECT_TRUE(Grid->SingleRecordView());
    EXPECT_EQ(View().Cells(1, 3), QStringLiteral("77"));

    // Escape in the view cancels the edit; the view shows the stored values.
    View().setFocus();
    ClickView(1, 2);
    Type(QStringLiteral("dropped"));
    QTest::keyClick(View().InplaceEditor(), Qt::Key_Escape);
    QTest::keyClick(&View(), Qt::Key_Escape);
    EXPECT_EQ(Query->State(), dsBrowse);
    EXPECT_EQ(View().Cells(1, 2), QStringLiteral("uno"));
    EXPECT_EQ(Server(QStringLiteral("name"), 1), QStringLiteral("uno"));

    // Leaving the grid for another control stores the value; the field has it before the post.
    ClickView(1, 2);
    Type(QStringLiteral("focus"));
    Grid->setFocus();
    auto* Other = new QLineEdit(Form.get());
    Other->show();
    Other->setFocus();
    EXPECT_EQ(Query->FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("focus"));
    Query->Post();
    EXPECT_EQ(Server(QStringLiteral("name"), 1), QStringLiteral("focus"));

    // A value typed in the grid shows in the view at once and is not overwritten by the view's
    // old text when the grid loses the focus.
    Grid->setFocus();
    Grid->SetSelectedIndex(1);
    QTest::keyClick(Grid, Qt::Key_F2);
    ASSERT_TRUE(Grid->InplaceEditor() && Grid->InplaceEditor()->isVisible());
    Grid->InplaceEditor()->selectAll();
    QTest::keyClicks(Grid->InplaceEditor(), QStringLiteral("gridtext"));
    QTest::keyClick(Grid->InplaceEditor(), Qt::Key_Return);
    EXPECT_EQ(View().Cells(1, 2), QStringLiteral("gridtext"));
    Other->setFocus();
    EXPECT_EQ(Query->FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("gridtext"));
    Query->Post();
    EXPECT_EQ(Server(QStringLiteral("name"), 1), QStringLiteral("gridtext"));
}

TEST_P(RecordView, CopyPasteAndCutOfTheRecord)
{
    TPromptScript Prompts;
    Grid->SetSingleRecordView(true);
    Grid->CopyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("Field\tValue\r\nid\t1\r\nname\tone\r\nqty\t10\r\nd\t2020-01-01"));
    Grid->SetFieldNameColumnCaption(QStringLiteral("Column"));
    EXPECT_EQ(View().Cells(0, 0), QStringLiteral("Column"));

    // Two lines pasted at the name row write two fields and leave the others alone.
    View().setFocus();
    View().SetSelection({1, 2, 1, 2});
    QApplication::clipboard()->setText(QStringLiteral("pasted\r\n55"));
    int Cols = 0, Rows = 0;
    Grid->PasteFromClipboard(Cols, Rows);
    EXPECT_EQ(Rows, 2);
    EXPECT_EQ(Query->State(), dsEdit);
    EXPECT_EQ(Query->FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("pasted"));
    EXPECT_EQ(Query->FieldByName(QStringLiteral("qty")).AsInteger(), 55);
    Query->Post();
    EXPECT_EQ(Target->cli(QStringLiteral("SELECT id, name, qty FROM %1 WHERE id = 1").arg(Table)).trimmed(),
              QStringLiteral("1|pasted|55"));

    // Three lines whose second one the number field refuses: rows 2 to 4 show their old texts,
    // the refused row is current, the error goes on; the name written before it stays.
    View().SetSelection({1, 2, 1, 2});
    QApplication::clipboard()->setText(QStringLiteral("again\r\nnot a number\r\n2021-02-03"));
    EXPECT_ANY_THROW(Grid->PasteFromClipboard(Cols, Rows));
    EXPECT_EQ(Values().mid(1, 3), (QStringList{"pasted", "55", "2020-01-01"}));
    EXPECT_EQ(View().Row(), 3);
    EXPECT_EQ(Query->FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("again"));
    Query->Cancel();
    EXPECT_EQ(Values().at(1), QStringLiteral("pasted"));

    // A cut of the name empties the field; the data set goes into edit mode.
    View().SetSelection({1, 2, 1, 2});
    View().CutRectToClipboard(1, 2, 1, 2, false, false);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("pasted"));
    EXPECT_EQ(Query->State(), dsEdit);
    EXPECT_EQ(Query->FieldByName(QStringLiteral("name")).AsString(), QString());
    Query->Post();
    EXPECT_EQ(Server(QStringLiteral("coalesce(name, 'null')"), 1).isEmpty() ||
                  Server(QStringLiteral("coalesce(name, 'null')"), 1) == QLatin1String("null"),
              true);

    // Ctrl+C in the view copies the selected value.
    View().SetSelection({1, 3, 1, 3});
    QTest::keyClick(&View(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("55"));
    EXPECT_TRUE(Prompts.Shown().isEmpty());
}

TEST_P(RecordView, MovedColumnsKeepTheirFieldNamesAndInsertAddsARecord)
{
    TPromptScript Prompts;
    Grid->SetSingleRecordView(true);
    // name (data column 1) moved one place to the right: the rows swap with their names.
    Grid->MoveColumn(2, 3);
    EXPECT_EQ(Grid->FieldNames(), (QStringList{"id", "qty", "name", "d"}));
    EXPECT_EQ(View().Cells(0, 2), QStringLiteral("qty"));
    EXPECT_EQ(View().Cells(1, 3), QStringLiteral("one"));
    // Moved across two places, the rows keep the grid's order.
    Grid->MoveColumn(1, 3);
    EXPECT_EQ(Grid->FieldNames(), (QStringList{"qty", "name", "id", "d"}));
    EXPECT_EQ(View().Cells(1, 2), QStringLiteral("one"));
    // Editing a moved row writes the field its name shows.
    View().setFocus();
    ClickView(1, 2);
    Type(QStringLiteral("moved"));
    QTest::keyClick(View().InplaceEditor(), Qt::Key_Down);
    EXPECT_EQ(Query->FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("moved"));
    Query->Post();
    EXPECT_EQ(Server(QStringLiteral("name"), 1), QStringLiteral("moved"));

    // Insert in the view adds a record; the view shows its empty values.
    View().setFocus();
    QTest::keyClick(&View(), Qt::Key_Insert);
    EXPECT_EQ(Query->State(), dsInsert);
    EXPECT_EQ(View().Cells(1, 2), QString());
    Query->Cancel();
    EXPECT_EQ(View().Cells(1, 2), QStringLiteral("moved"));
    EXPECT_TRUE(Prompts.Shown().isEmpty());

    // A picture of the window for looking at (KM_GRAB_DIR set by hand).
    const QByteArray Dir = qgetenv("KM_GRAB_DIR");
    const QImage Shot = Form->grab().toImage();
    if (!Dir.isEmpty())
        Shot.save(QDir(QString::fromLocal8Bit(Dir)).filePath(QStringLiteral("record_view.png")));
    // The selected value cell is highlighted while the view has the focus.
    View().setFocus();
    ClickView(1, 4);
    ASSERT_FALSE(View().EditorMode());
    const QRect Cell = View().CellRect(1, 4);
    const QPoint Probe = View().viewport()->mapTo(Form.get(), QPoint(Cell.right() - 3, Cell.center().y()));
    const QImage Now = Form->grab().toImage();
    EXPECT_EQ(Now.pixelColor(Probe), View().palette().color(QPalette::Highlight));
}

TEST_P(RecordView, PickListsEllipsisButtonsAndTheDateDropDown)
{
    TPromptScript Prompts;
    Grid->Columns()[1]->PickList() = QStringList{QStringLiteral("alpha"), QStringLiteral("beta")};
    Grid->Columns()[2]->SetButtonStyle(cbsEllipsis);
    Grid->Columns()[3]->SetButtonStyle(cbsEllipsis);
    Grid->SetSingleRecordView(true);
    // Button styles and lists come from the grid's columns: rows id, name, qty, d.
    struct TCase {
        int Row;
        TInplaceButtonStyle Style;
    };
    const TCase Cases[] = {{1, ibNone}, {2, ibAuto}, {3, ibEllipsis}, {4, ibPseudoAuto}};
    for (const TCase& C : Cases)
        EXPECT_EQ(View().GetEditButtonStyle(1, C.Row), C.Style) << C.Row;
    QStringList List;
    View().GetPickList(1, 2, List);
    EXPECT_EQ(List, (QStringList{QStringLiteral("alpha"), QStringLiteral("beta")}));

    // The ellipsis of a number: the grid's event fires; a handler that changes nothing leaves
    // the text being typed.
    int Clicks = 0;
    Grid->OnEditButtonClick = [&](QObject*) { ++Clicks; };
    View().setFocus();
    ClickView(1, 3);
    Type(QStringLiteral("5"));
    ASSERT_TRUE(View().EditorOpen());
    View().EditButtonClick();
    EXPECT_EQ(Clicks, 1);
    EXPECT_EQ(View().Cells(1, 3), QStringLiteral("5"));
    QTest::keyClick(View().InplaceEditor(), Qt::Key_Down);
    EXPECT_EQ(Query->FieldByName(QStringLiteral("qty")).AsInteger(), 5);

    // The date button opens the grid's calendar in the view on the field's date; a picked day
    // goes into the field and the view.
    ASSERT_EQ(View().Row(), 4);
    View().EditButtonClick();
    ASSERT_TRUE(Grid->Calendar() && Grid->Calendar()->isVisible());
    EXPECT_EQ(Grid->Calendar()->parentWidget(), &View());
    EXPECT_EQ(Grid->Calendar()->selectedDate(), QDate(2020, 1, 1));
    Grid->Calendar()->setSelectedDate(QDate(2020, 1, 9));
    emit Grid->Calendar()->clicked(QDate(2020, 1, 9));
    EXPECT_FALSE(Grid->Calendar()->isVisible());
    EXPECT_EQ(Query->FieldByName(QStringLiteral("d")).AsDate(), QDate(2020, 1, 9));
    EXPECT_EQ(View().Cells(1, 4), Query->FieldByName(QStringLiteral("d")).AsString());
    Query->Post();
    EXPECT_EQ(Server(QStringLiteral("qty"), 1), QStringLiteral("5"));
    EXPECT_TRUE(Server(QStringLiteral("d"), 1).startsWith(QLatin1String("2020-01-09")));

    // A column marked read-only takes nothing: a cut leaves its value.
    Grid->Columns()[0]->SetReadOnly(true);
    View().CutRectToClipboard(1, 1, 1, 1, false, false);
    EXPECT_EQ(View().Cells(1, 1), QStringLiteral("1"));
    EXPECT_EQ(Query->State(), dsBrowse);
    EXPECT_TRUE(Prompts.Shown().isEmpty());
}

TEST_P(RecordView, BinaryFieldsTakeNoTextAndNamesHintTheirTypes)
{
    TPromptScript Prompts;
    const QString T = kmtest::UniqueName(QStringLiteral("km_rvblob")).toLower();
    Target->dropStale(T);
    const bool Pg = GetParam() == Backend::PostgreSQL;
    Target->exec(QStringList{
        QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20), data %2)")
            .arg(T, QLatin1String(Pg ? "BYTEA" : "BLOB")),
        QStringLiteral("INSERT INTO %1 VALUES (1, 'one', %2)").arg(T, QLatin1String(Pg ? "'\\x0102'::bytea" : "X'0102'"))});
    struct TDrop {
        kmdbtest::Target* Target;
        QString Table;
        ~TDrop() { Target->exec(QStringLiteral("DROP TABLE %1").arg(Table)); }
    } Drop{Target.get(), T};
    Query->Close();
    Query->SetSQL(QStringLiteral("SELECT id, name, data FROM %1").arg(T));
    Query->Open();
    Grid->SetSingleRecordView(true);
    ASSERT_EQ(View().RowCount(), 4);
    const QString BlobText = View().Cells(1, 3);
    EXPECT_EQ(BlobText, QStringLiteral("(BLOB)"));

    // A cut of the binary row leaves it; a paste over name and data writes only the name.
    View().CutRectToClipboard(1, 3, 1, 3, false, false);
    EXPECT_EQ(View().Cells(1, 3), BlobText);
    EXPECT_EQ(Query->FieldByName(QStringLiteral("data")).AsBytes(), QByteArray("\x01\x02", 2));
    View().SetSelection({1, 2, 1, 2});
    QApplication::clipboard()->setText(QStringLiteral("named\r\ntext"));
    int Cols = 0, Rows = 0;
    Grid->PasteFromClipboard(Cols, Rows);
    EXPECT_EQ(View().Cells(1, 3), BlobText);
    EXPECT_EQ(Query->FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("named"));
    Query->Post();
    EXPECT_EQ(Target->cli(QStringLiteral("SELECT name, length(data) FROM %1").arg(T)).trimmed(), QStringLiteral("named|2"));

    // Field names hint their field's type and size; custom titles hint themselves.
    QString Data;
    EXPECT_EQ(View().FieldNameHint(1, Data), QStringLiteral("id : Integer"));
    EXPECT_EQ(Data, QStringLiteral(" : "));
    EXPECT_TRUE(View().FieldNameHint(2, Data).endsWith(QLatin1String("(20)"))) << View().FieldNameHint(2, Data).toStdString();
    Grid->Columns()[1]->Title().SetCaption(QStringLiteral("The name"));
    EXPECT_EQ(View().FieldNameHint(1, Data), QStringLiteral("id"));
    EXPECT_TRUE(Data.isEmpty());

    // A picture in the large object shows as a picture in its value cell.
    QImage Red(16, 16, QImage::Format_RGB32);
    Red.fill(Qt::red);
    QByteArray Png;
    QBuffer Out(&Png);
    Out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(Red.save(&Out, "PNG"));
    const QString Hex = QString::fromLatin1(Png.toHex());
    Target->exec(QStringLiteral("UPDATE %1 SET data = %2").arg(T, Pg ? QStringLiteral("'\\x%1'::bytea").arg(Hex)
                                                                    : QStringLiteral("X'%1'").arg(Hex)));
    Query->Close();
    Query->Open();
    Grid->setFocus();
    const QRect Cell = View().CellRect(1, 3);
    ASSERT_FALSE(Cell.isEmpty());
    const QImage Shot = View().viewport()->grab().toImage();
    // Scaled into the cell's height, at the left as the column's alignment says.
    const QPoint InPicture(Cell.left() + 5, Cell.center().y());
    if (!qEnvironmentVariableIsEmpty("KM_GRAB_DIR"))
        Shot.save(QDir(qEnvironmentVariable("KM_GRAB_DIR")).filePath(QStringLiteral("record_view_picture.png")));
    EXPECT_EQ(Shot.pixelColor(InPicture), QColor(Qt::red));
    EXPECT_NE(Shot.pixelColor(View().CellRect(1, 2).center()), QColor(Qt::red));
    EXPECT_TRUE(Prompts.Shown().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Backends, RecordView, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         kmdbtest::ParamName);
