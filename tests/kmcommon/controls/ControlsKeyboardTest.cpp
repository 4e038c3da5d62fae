// The controls driven by the keyboard alone (QTest key events, no mouse): Tab walks the cells of
// a grid that takes Tab and leaves one that does not, Ctrl+Tab leaves grids and code editors,
// the single-record view beside the data grid takes the focus and its values are edited there;
// and the data grid with its record view keeps its place in a layout at any window size.
#include "KMDBGrid.h"
#include "kmSQLSynEdit.h"
#include "kmStringGrid.h"

#include "kmDBTestHelpers.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// Keys as a user types them: to whatever holds the focus.
void Press(Qt::Key Key, Qt::KeyboardModifiers Mods = Qt::NoModifier)
{
    QWidget* F = QApplication::focusWidget();
    ASSERT_NE(F, nullptr) << "nothing holds the focus";
    QTest::keyClick(F, Key, Mods);
}

void TypeText(const QString& Text)
{
    for (const QChar C : Text) {
        QWidget* F = QApplication::focusWidget();
        ASSERT_NE(F, nullptr);
        QTest::keyClicks(F, QString(C));
    }
}

// A window with an edit before and after the control under test.
struct TFocusRow {
    QWidget Form;
    QLineEdit* Before = nullptr;
    QLineEdit* After = nullptr;
    explicit TFocusRow(const std::function<QWidget*(QWidget*)>& Make)
    {
        auto* L = new QVBoxLayout(&Form);
        Before = new QLineEdit(&Form);
        L->addWidget(Before);
        L->addWidget(Make(&Form));
        After = new QLineEdit(&Form);
        L->addWidget(After);
        Form.resize(420, 320);
        Form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Form));
        QApplication::setActiveWindow(&Form);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Form));
    }
};

bool Inside(const QWidget* W)
{
    const QWidget* F = QApplication::focusWidget();
    return F && (F == W || W->isAncestorOf(F));
}

} // namespace

TEST(KeyboardOnly, TabWalksTheCellsOfAGridThatTakesTabAndLeavesOneThatDoesNot)
{
    for (const bool Tabs : {true, false}) {
        SCOPED_TRACE(Tabs ? "goTabs" : "no goTabs");
        TkmStringGrid* Grid = nullptr;
        TFocusRow Row([&](QWidget* P) {
            Grid = new TkmStringGrid(P);
            Grid->SetColCount(3);
            Grid->SetRowCount(3);
            Grid->SetOptions(Tabs ? Grid->Options() | goTabs | goEditing : Grid->Options() & ~goTabs);
            return Grid;
        });
        Row.Before->setFocus();
        Press(Qt::Key_Tab);
        ASSERT_TRUE(Grid->hasFocus()) << "Tab leads into the grid";
        EXPECT_EQ(Grid->Col(), 1);
        EXPECT_EQ(Grid->Row(), 1);
        Press(Qt::Key_Tab);
        if (!Tabs) {
            EXPECT_TRUE(Row.After->hasFocus()) << "without the option Tab leaves the grid";
            Press(Qt::Key_Tab, Qt::ShiftModifier);
            EXPECT_TRUE(Grid->hasFocus()) << "Shift+Tab comes back";
            continue;
        }
        EXPECT_TRUE(Grid->hasFocus());
        EXPECT_EQ(Grid->Col(), 2);
        // Past the last column to the first data cell of the next row, and back.
        Press(Qt::Key_Tab);
        EXPECT_EQ(std::make_pair(Grid->Col(), Grid->Row()), std::make_pair(1, 2));
        Press(Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(std::make_pair(Grid->Col(), Grid->Row()), std::make_pair(2, 1));
        EXPECT_TRUE(Grid->hasFocus());
        // Tab also moves on from an open editor, which takes the typed text with it.
        Press(Qt::Key_F2);
        ASSERT_TRUE(Grid->EditorMode());
        ASSERT_TRUE(Grid->InplaceEditor()->hasFocus());
        TypeText(QStringLiteral("typed"));
        Press(Qt::Key_Tab);
        EXPECT_EQ(Grid->Cells(2, 1), QStringLiteral("typed"));
        EXPECT_EQ(std::make_pair(Grid->Col(), Grid->Row()), std::make_pair(1, 2));
        EXPECT_TRUE(Inside(Grid));
        // Ctrl+Tab and Ctrl+Shift+Tab leave the grid, from the editor as from the grid.
        Press(Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_TRUE(Row.After->hasFocus());
        Press(Qt::Key_Tab, Qt::ShiftModifier);
        ASSERT_TRUE(Inside(Grid));
        Press(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(Row.Before->hasFocus());
    }
}

TEST(KeyboardOnly, CodeEditorsIndentWithTabAndLetCtrlTabLeave)
{
    TSQLEdit* Editor = nullptr;
    TFocusRow Row([&](QWidget* P) {
        Editor = new TSQLEdit(P);
        Editor->SetSQLCompletion(false);
        return Editor;
    });
    Editor->SetText(QStringLiteral("select 1"));
    Row.Before->setFocus();
    Press(Qt::Key_Tab);
    ASSERT_TRUE(Editor->hasFocus()) << "Tab leads into the editor";
    Editor->SetSelStart(0);
    Press(Qt::Key_Tab);
    EXPECT_TRUE(Editor->hasFocus()) << "Tab stays in the editor";
    EXPECT_EQ(Editor->Text(), QStringLiteral("  select 1")) << "and indents";
    Press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(Row.After->hasFocus()) << "Ctrl+Tab leaves forwards";
    EXPECT_EQ(Editor->Text(), QStringLiteral("  select 1"));
    Press(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_TRUE(Editor->hasFocus());
    Press(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(Row.Before->hasFocus()) << "Ctrl+Shift+Tab leaves backwards";
    EXPECT_EQ(Editor->Text(), QStringLiteral("  select 1"));
}

namespace {

// The data grid with its single-record view on an SQLite table.
class GridWithRecordView : public ::testing::Test {
protected:
    void SetUp() override
    {
        Target = std::make_unique<kmdbtest::Target>(kmdbtest::Backend::SQLite);
        ASSERT_TRUE(Target->configured());
        Target->exec(QStringList{
            QStringLiteral("CREATE TABLE parts (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20), qty INTEGER)"),
            QStringLiteral("INSERT INTO parts VALUES (1, 'bolt', 10)"),
            QStringLiteral("INSERT INTO parts VALUES (2, 'nut', 20)")});
        Conn = Target->connect();
        Conn->Open();
        Query = std::make_unique<TKMQuery>();
        Query->SetConnection(Conn.get());
        Query->SetSQL(QStringLiteral("SELECT id, name, qty FROM parts ORDER BY id"));
        Query->Open();
        Source = std::make_unique<TDataSource>();
        Source->SetDataSet(Query.get());
    }
    void TearDown() override
    {
        Form.reset();
        Source.reset();
        Query.reset();
        Conn.reset();
    }
    TkmDBGridEx* MakeGrid(QWidget* Parent)
    {
        Grid = new TkmDBGridEx(Parent);
        Grid->SetDataSource(Source.get());
        return Grid;
    }

    std::unique_ptr<kmdbtest::Target> Target;
    std::unique_ptr<TKMConnection> Conn;
    std::unique_ptr<TKMQuery> Query;
    std::unique_ptr<TDataSource> Source;
    std::unique_ptr<QWidget> Form;
    TkmDBGridEx* Grid = nullptr;
};

} // namespace

TEST_F(GridWithRecordView, TheRecordViewIsReachedAndEditedByKeyboard)
{
    TFocusRow Row([&](QWidget* P) { return MakeGrid(P); });
    ASSERT_TRUE(Grid->Options() & dgTabs);
    Row.Before->setFocus();
    Press(Qt::Key_Tab);
    ASSERT_TRUE(Grid->hasFocus());
    // The data grid takes Tab for its cells: id -> name -> qty.
    const int First = Grid->SelectedIndex();
    Press(Qt::Key_Tab);
    EXPECT_EQ(Grid->SelectedIndex(), First + 1);
    EXPECT_TRUE(Grid->hasFocus());
    Press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(Grid->SelectedIndex(), First);

    Grid->SetSingleRecordView(true);
    TkmStringDBGrid* View = Grid->SingleRecordViewGrid();
    ASSERT_TRUE(View && View->isVisible());
    // Back in the grid, Ctrl+Tab goes on into the view and Ctrl+Shift+Tab back.
    Grid->setFocus();
    Press(Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_TRUE(View->hasFocus()) << "Ctrl+Tab leads from the grid into the record view";
    Press(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(Grid->hasFocus());
    Press(Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_TRUE(View->hasFocus());
    // Tab walks the value cells of the view; the name row of "name" is row 2.
    View->SetRow(1);
    Press(Qt::Key_Tab);
    EXPECT_EQ(View->Row(), 2);
    EXPECT_EQ(View->Col(), 1);
    EXPECT_TRUE(View->hasFocus());
    EXPECT_EQ(View->Cells(1, 2), QStringLiteral("bolt"));
    // Typing edits the value; moving to another row writes it to the field.
    Press(Qt::Key_F2);
    ASSERT_TRUE(View->EditorMode());
    Press(Qt::Key_A, Qt::ControlModifier);
    TypeText(QStringLiteral("washer"));
    Press(Qt::Key_Down);
    EXPECT_EQ(View->Row(), 3);
    EXPECT_EQ(Query->FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("washer"));
    Query->Post();
    EXPECT_EQ(kmtest::SqliteCli(Target->sqliteFile(), QStringLiteral("SELECT name FROM parts WHERE id = 1")),
              QStringLiteral("washer"));
    // Ctrl+Tab leaves the view for the next control of the window.
    Press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(Row.After->hasFocus());
}

TEST_F(GridWithRecordView, GridAndRecordViewStayVisibleBesideAnExpandingEditorAtAnySize)
{
    Form = std::make_unique<QWidget>();
    auto* L = new QHBoxLayout(Form.get());
    L->addWidget(MakeGrid(Form.get()));
    auto* Text = new QTextEdit(Form.get());
    L->addWidget(Text);
    Form->resize(800, 600);
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    Grid->SetSingleRecordView(true);
    TkmStringDBGrid* View = Grid->SingleRecordViewGrid();
    ASSERT_TRUE(View);
    QWidget* Panel = Grid->GridContainer();
    ASSERT_TRUE(Panel);
    for (const QSize Size : {QSize(800, 600), QSize(400, 300), QSize(800, 600)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(Size.width()).arg(Size.height()).toStdString());
        Form->resize(Size);
        QApplication::processEvents();
        for (QWidget* W : std::initializer_list<QWidget*>{Panel, Grid, View, Text}) {
            SCOPED_TRACE(W->metaObject()->className());
            EXPECT_TRUE(W->isVisible());
            // Each part keeps a usable share of the window: at least a fifth of its height, and
            // room for a column or more.
            EXPECT_GE(W->height(), Size.height() / 5);
            EXPECT_GE(W->width(), 40);
            // and lies inside the window.
            const QRect InForm(W->mapTo(Form.get(), QPoint(0, 0)), W->size());
            EXPECT_TRUE(Form->rect().contains(InForm));
        }
        // The view stands right of the grid, without overlapping it.
        EXPECT_LE(Grid->mapTo(Panel, QPoint(Grid->width(), 0)).x(), View->mapTo(Panel, QPoint(0, 0)).x());
    }
    // The view keeps the width it had at the large size once the window is large again.
    Form->resize(800, 600);
    QApplication::processEvents();
    const int Wide = View->width();
    Form->resize(400, 300);
    QApplication::processEvents();
    Form->resize(800, 600);
    QApplication::processEvents();
    EXPECT_EQ(View->width(), Wide);
}
