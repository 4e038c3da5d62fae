// The inspector window's editing of its value column on real reports: which editor each row gets
// (button, read-only, length), which characters it takes, check glyphs flipping Yes/No values as
// one undoable edit, Esc putting the row back, the help topic of a row and the object list.
#include <gtest/gtest.h>

#include "ToolWindowsFixture.h"

#include "KMReport_Pictures.h"
#include "KMReport_Shapes.h"
#include "KMReport_TextObjects.h"
#include "KMCtrl_Combos.h"
#include "TCustomComboBox.h"
#include "kmAppUtils.h"
#include "kmRtlSettings.h"
#include "kmPropertyValues.h"
#include "kmFontChooser.h"
#include "kmLangPacks.h"
#include "kmStringGrid.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <climits>
#include <cstdio>
#include <functional>

namespace {

// Fills the report with one object of each kind that the tests need. The page header band is only
// made visible and gets no objects. The tests look the objects up by the names given here, so a
// changed name or size must be changed in the expectations too; EscPutsTheRowBack, for one, counts
// on the height of 20.
void AddObjects(TKMReport& R)
{
    TKMBand* Data = R.Bands(biData);
    Data->SetVisible(true);
    Data->SetHeightPix(100);
    R.Bands(biPageHeader)->SetVisible(true);
    int X = 0;
    // X is captured by reference, so each call moves on from the last one: Label1 lands at 40,
    // Label2 at 80 and so on up to DBText1 at 240. At a width of 30 that leaves gaps of 10 pixels,
    // and no object overlaps another.
    auto Put = [&X](TKMPrintable* O, const char* Name) {
        O->SetName(QLatin1String(Name));
        O->SetLeftPix(X += 40);
        O->SetWidthPix(30);
        O->SetHeightPix(20);
    };
    Put(new TKMLabel(Data), "Label1");
    Put(new TKMLabel(Data), "Label2");
    Put(new TKMShape(Data), "Shape1");
    Put(new TKMImage(Data), "Picture1");
    Put(new TKMFileIcon(Data), "FileIcon1");
    Put(new TKMDBText(Data), "DBText1");
}

// Helpers on top of the common tool window fixture. Rows are addressed by their code, which Row()
// turns into a grid row for the rows now listed. A test therefore has to select something first,
// and must ask Row() again after each change of selection instead of keeping an old index.
class InspectorWindow : public ToolWindows {
protected:
    // The fixed size keeps cell positions the same for the tests that click or grab pixels. The
    // events are processed at once so that layout and painting are done before anyone reads a cell
    // rectangle.
    void Show()
    {
        Insp->resize(260, 600);
        Insp->show();
        QApplication::processEvents();
    }
    void SelectBand(int Index)
    {
        Box->DeSelectAll();
        Box->SelectReportObject(Report.Bands(Index), false);
        SelectRows();
    }
    // The report is no printable object, so its rows are requested directly with ctReport and
    // index 0, where SelectBand leaves that to SelectRows.
    void SelectReportNode()
    {
        Box->DeSelectAll();
        Box->SelectReport();
        Model->AbsIndex = 0;
        Insp->SetGridRows(ctReport);
    }
    // Asks the grid's own callback, so no editor has to be open. S starts as ibNone, which means
    // that a handler that leaves it alone reads as a row without a button.
    TInplaceButtonStyle Style(int Code)
    {
        TInplaceButtonStyle S = ibNone;
        Insp->Grid->OnGetEditButtonStyle(Insp->Grid, 1, Row(Code), S);
        return S;
    }
    bool ReadOnly(int Code)
    {
        bool R = false;
        Insp->Grid->OnGetEditReadOnly(Insp->Grid, 1, Row(Code), R);
        return R;
    }
    // Unlike the style and read-only callbacks, this one is given no row, so the row has to be
    // made current before the call. That move stays in force afterwards. A result of 0 is also
    // what comes back when the handler sets nothing.
    int Limit(int Code)
    {
        Insp->Grid->SetRow(Row(Code));
        qint32 L = 0;
        Insp->Grid->OnGetEditLimit(Insp->Grid, L);
        return L;
    }
    // The value editor of a row, open and emptied.
    QLineEdit* Editor(int Code)
    {
        // The row and column must be set before ShowEditor, since the editor opens on the current
        // cell. Focus goes to the grid first so that an editor left from an earlier row does not
        // keep it.
        Insp->Grid->setFocus();
        Insp->Grid->SetRow(Row(Code));
        Insp->Grid->SetCol(1);
        Insp->Grid->ShowEditor();
        auto* E = Insp->Grid->InplaceEditor();
        // An ASSERT cannot stand here because it returns without a value, and this method has to
        // return one. A null editor is reported and passed on, so callers check the result before
        // typing.
        EXPECT_NE(E, nullptr);
        if (E)
            E->clear();
        return E;
    }
    // The point is in the coordinates of the grid's viewport, so clicks at it go to the viewport;
    // a click on the editor needs it mapped first.
    QPoint GlyphCentre(int Code)
    {
        return CheckGlyphRect(Insp->Grid->CellRect(1, Row(Code))).center();
    }
};

} // namespace

// Runs a table of rows through the three grid callbacks. Each entry makes its own selection first,
// because the same code can behave differently for another object: 203 has a drop-down for a
// picture but none for a file icon.
TEST_F(InspectorWindow, EditorOfEveryRowKind)
{
    AddObjects(Report);
    Open();
    struct TCase {
        std::function<void()> Select;
        const char* What;
        int Code;
        TInplaceButtonStyle Style;
        bool ReadOnly;
        int Limit;
    };
    // Returns a closure rather than selecting right away, so the selection happens when the case
    // runs. N is kept as a bare pointer, which is fine for the string literals used below but
    // would dangle for a temporary string.
    auto One = [this](const char* N) { return [this, N] { Select(Obj(N)); }; };
    // The second call passes true to add to the selection, where the first one passes false. Both
    // labels must stay selected, as the table expects the text row to lose its ellipsis button for
    // two objects while the colour row keeps it.
    auto Two = [this] {
        Box->DeSelectAll();
        Box->SelectReportObject(Obj("Label1"), false);
        Box->SelectReportObject(Obj("Label2"), true);
        SelectRows();
    };
    auto Band = [this](int I) { return [this, I] { SelectBand(I); }; };
    auto ReportNode = [this] { SelectReportNode(); };
    // Several entries come in pairs that differ in one thing. Row 52 is read-only for the data
    // band but a Yes/No choice for the page header; row 171 is the other way round. Row 301 has a
    // button for one label and none for two.
    const QList<TCase> Cases = {
        {One("Label1"), "label colour", 101, ibEllipsis, false, 0},
        {One("Label1"), "label text", 301, ibEllipsis, false, 0},
        {One("Label1"), "label font", 241, ibEllipsis, true, 0},
        {One("Label1"), "label visible", 141, ibAuto, false, 4},
        {One("Label1"), "label height", 131, ibNone, false, 6},
        {One("Label1"), "label left", 132, ibNone, false, 6},
        {One("Label1"), "label alignment", 191, ibAuto, false, 0},
        {One("Label1"), "label name", 102, ibNone, false, 0},
        {One("Label1"), "label text offset", 261, ibNone, false, 4},
        {Two, "two labels' text", 301, ibNone, false, 0},
        {Two, "two labels' colour", 101, ibEllipsis, false, 0},
        {One("Shape1"), "shape kind", 229, ibAuto, true, 0},
        {One("Shape1"), "shape brush group", 221, ibNone, true, 0},
        {One("Picture1"), "picture", 202, ibEllipsis, true, 0},
        {One("Picture1"), "picture stretch", 203, ibAuto, false, 4},
        {One("FileIcon1"), "file icon stretch", 203, ibNone, false, 4},
        {One("FileIcon1"), "file icon index", 204, ibNone, false, 4},
        {One("DBText1"), "data field", 181, ibAuto, false, 0},
        {Band(biData), "data band on first page", 52, ibNone, true, 4},
        {Band(biData), "data band stretching", 171, ibAuto, false, 4},
        {Band(biPageHeader), "page header on first page", 52, ibAuto, false, 4},
        {Band(biPageHeader), "page header on last page", 53, ibNone, true, 4},
        {Band(biPageHeader), "page header stretching", 171, ibNone, true, 4},
        {Band(biPageHeader), "page header new page", 51, ibAuto, false, 4},
        {ReportNode, "report variables", 0, ibEllipsis, true, 0},
        {ReportNode, "report printer", 4, ibAuto, true, 0},
        {ReportNode, "report description", 1, ibEllipsis, false, 0},
        {ReportNode, "report format", 11, ibAuto, true, 0},
    };
    for (const TCase& C : Cases) {
        C.Select();
        // Stops the test when the selection does not list the code. Otherwise a negative row would
        // go into the callbacks and the failures after it would say nothing about the real cause.
        ASSERT_GE(Row(C.Code), 0) << C.What;
        EXPECT_EQ(Style(C.Code), C.Style) << C.What;
        EXPECT_EQ(ReadOnly(C.Code), C.ReadOnly) << C.What;
        EXPECT_EQ(Limit(C.Code), C.Limit) << C.What;
    }
}

// Types the same mixed text into rows with different filters and compares what is left. With a
// point as separator, "-1x2.5" becomes "12.5" for the height, "-12.5" for the left position and
// "125" for the text offset.
TEST_F(InspectorWindow, TypedCharactersAreFilteredPerRow)
{
    AddObjects(Report);
    Open();
    Select(Obj("Label1"));
    Show();
    // Taken from the user's format settings, since the filter depends on them; a fixed point would
    // make the test fail where the decimal separator is a comma.
    const QString Sep = UserFormatSettings().DecimalSeparator;
    struct TCase {
        int Code;
        QString Typed;
        QString Kept;
    };
    const QList<TCase> Cases = {
        {131, "-1x2" + Sep + "5", "12" + Sep + "5"},  // height: digits and the separator
        {132, "-1x2" + Sep + "5", "-12" + Sep + "5"}, // left: a minus sign too
        {261, "-1x2" + Sep + "5", "125"},             // text offset: whole numbers
        {142, "a-1", "a-1"},                          // hyperlink: every character
    };
    for (const TCase& C : Cases) {
        QLineEdit* E = Editor(C.Code);
        ASSERT_NE(E, nullptr);
        // The characters are sent as single key presses, so each one passes the editor's filter.
        // Setting the text in one go would bypass what is being tested.
        QTest::keyClicks(E, C.Typed);
        EXPECT_EQ(E->text(), C.Kept) << C.Code;
        // Esc drops the typed text, so that moving on to the next row does not store a half-made
        // value in the label.
        QTest::keyClick(E, Qt::Key_Escape);
    }
}

// Checks both sides of an abandoned edit: the cell shows its former text, and the label still has
// the height of 20 from AddObjects instead of the typed 77.
TEST_F(InspectorWindow, EscPutsTheRowBack)
{
    AddObjects(Report);
    Open();
    Select(Obj("Label1"));
    Show();
    const QString Before = Insp->Grid->Cells(1, Row(131));
    QLineEdit* E = Editor(131);
    QTest::keyClicks(E, QStringLiteral("77"));
    QTest::keyClick(E, Qt::Key_Escape);
    EXPECT_EQ(Insp->Grid->Cells(1, Row(131)), Before);
    EXPECT_EQ(Obj("Label1")->HeightPix(), 20);
}

// Clicks beside the glyph, on it, and on the editor that covers it, counting undo steps each time.
// A click handled by both the grid and the editor would flip the value twice and leave it
// unchanged, which is why value and step count are checked together.
TEST_F(InspectorWindow, CheckGlyphFlipsOnceAndFollowsTheBandRules)
{
    AddObjects(Report);
    Open();
    Select(Obj("Label1"));
    Show();
    ASSERT_EQ(Insp->Grid->Cells(1, Row(141)), YesNoText(true));
    const qsizetype Before = Steps();
    QWidget* V = Insp->Grid->viewport();
    // Two pixels left of the glyph: nothing.
    const QRect G = CheckGlyphRect(Insp->Grid->CellRect(1, Row(141)));
    QTest::mouseClick(V, Qt::LeftButton, {}, QPoint(G.left() - 2, G.center().y()));
    EXPECT_TRUE(Obj("Label1")->Visible());
    EXPECT_EQ(Steps(), Before);
    // On the glyph: flipped and applied once.
    QTest::mouseClick(V, Qt::LeftButton, {}, GlyphCentre(141));
    EXPECT_FALSE(Obj("Label1")->Visible());
    EXPECT_EQ(Insp->Grid->Cells(1, Row(141)), YesNoText(false));
    EXPECT_EQ(Steps(), Before + 1);
    // Puts the label back to visible, so the click through the editor further down starts from the
    // same state as this one.
    Report.Undo();
    EXPECT_TRUE(Obj("Label1")->Visible());

    // The current row's in-place editor lies over its glyph: a real click there reaches the
    // editor, and flips the value once as well.
    Select(Obj("Label1"));
    Insp->Grid->SetRow(Row(141));
    Insp->Grid->ShowEditor();
    QWidget* E = Insp->Grid->InplaceEditor();
    ASSERT_TRUE(E && E->isVisible());
    // The same spot on the screen, expressed in the editor's own coordinates. The check after it
    // matters because QTest delivers the click straight to the widget it is given, even for a
    // point that a user could not hit there.
    const QPoint OnEditor = E->mapFrom(V, GlyphCentre(141));
    ASSERT_TRUE(E->rect().contains(OnEditor));
    // Counted afresh, since the undo above has changed the list of steps.
    const qsizetype BeforeEditor = Steps();
    QTest::mouseClick(E, Qt::LeftButton, {}, OnEditor);
    EXPECT_FALSE(Obj("Label1")->Visible());
    EXPECT_EQ(Steps(), BeforeEditor + 1);
    Report.Undo();
    EXPECT_TRUE(Obj("Label1")->Visible());

    // Row 52 of the data band is read-only there and does not flip; of the page header it does.
    SelectBand(biData);
    // The present value is read instead of assumed, so the test does not depend on the default of
    // a new band. The same goes for the page header below, where the value must turn into its
    // opposite.
    const bool DataFirst = Report.Bands(biData)->OnFirstPage();
    QTest::mouseClick(V, Qt::LeftButton, {}, GlyphCentre(52));
    EXPECT_EQ(Report.Bands(biData)->OnFirstPage(), DataFirst);
    SelectBand(biPageHeader);
    const bool HeaderFirst = Report.Bands(biPageHeader)->OnFirstPage();
    QTest::mouseClick(V, Qt::LeftButton, {}, GlyphCentre(52));
    EXPECT_EQ(Report.Bands(biPageHeader)->OnFirstPage(), !HeaderFirst);
}

// A click on a row's name in column 0 must choose that row but leave the cursor in column 1, where
// the editor belongs.
TEST_F(InspectorWindow, OnlyTheValueColumnTakesTheCursor)
{
    AddObjects(Report);
    Open();
    Select(Obj("Label1"));
    Show();
    const QRect Caption = Insp->Grid->CellRect(0, Row(133));
    QTest::mouseClick(Insp->Grid->viewport(), Qt::LeftButton, {}, Caption.center());
    EXPECT_EQ(Insp->Grid->Col(), 1);
    EXPECT_EQ(Insp->Grid->Row(), Row(133));
}

TEST_F(InspectorWindow, HelpTopicsOfRowsAndTheObjectList)
{
    AddObjects(Report);
    Open();
    Select(Obj("Shape1"));
    Insp->Grid->SetRow(Row(224));
    // The row's data text carries more than the topic. The help topic is the part before the bar,
    // so "property-pen|+4/224" gives "property-pen".
    EXPECT_EQ(InspRowDataText(Insp->Grid, Insp->Grid->Row()), QStringLiteral("property-pen|+4/224"));
    EXPECT_EQ(Insp->CurrentHelpTopic(), QStringLiteral("property-pen"));
    Insp->Grid->SetRow(Row(132));
    EXPECT_EQ(Insp->CurrentHelpTopic(), QStringLiteral("property-left"));

    // The header: the node picture left of the object list.
    Show();
    Insp->SetHeaderPicture(10);
    EXPECT_EQ(Insp->Image1->geometry().width(), 20);
    EXPECT_GE(Insp->ObjectCombo->x(), Insp->Image1->geometry().right());
    ASSERT_FALSE(Insp->Image1->pixmap().isNull());
    // Both pictures are brought to one format first, because QImage counts images of different
    // formats as different even if they look the same.
    EXPECT_EQ(Insp->Image1->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
              QImage(QStringLiteral(":/designer/node-10.png")).convertToFormat(QImage::Format_ARGB32));

    // Choosing a name in the object list selects its node, which selects the object.
    TCustomComboBox* C = Insp->ObjectCombo;
    const int I = C->IndexOf(QStringLiteral("Label2"));
    ASSERT_GE(I, 0);
    // Setting the index from code does not count as a choice by the user, so the test emits
    // activated itself afterwards. The index is set first so that the list already stands on the
    // name when the handlers run.
    C->SetItemIndex(I);
    emit C->activated(I);
    EXPECT_EQ(Tree->Tree->currentItem(), Tree->FindNodeByName(QStringLiteral("Label2")));
    EXPECT_EQ(Box->SelectedObjects(), QList<TKMPrintable*>{Obj("Label2")});
}

namespace {

// The leftmost pixel of a cell row band that is much darker than the cell's background.
int FirstDarkX(const QImage& Img, const QRect& Cell)
{
    // The background is sampled near the top right corner, away from text that starts at the left.
    // A pixel counts as dark when its grey value is more than 80 below it: on white (255) that
    // means under 175. Columns form the outer loop, so the first hit is the leftmost, and the
    // margins at top and bottom keep grid lines out.
    const QColor Back = Img.pixelColor(Cell.right() - 2, Cell.top() + 2);
    for (int X = Cell.left(); X < Cell.right(); ++X)
        for (int Y = Cell.top() + 3; Y < Cell.bottom() - 2; ++Y)
            if (qGray(Img.pixel(X, Y)) + 80 < qGray(Back.rgb()))
                return X;
    // Reports that nothing dark was found. Callers subtract the cell's left edge, which makes the
    // result negative and fails their lower bound, so an empty cell cannot pass as correctly
    // placed text.
    return -1;
}

} // namespace

// Grabs the grid's viewport and probes single pixels. The image and CellRect share the same
// origin, so cell rectangles can be used directly as image positions. After each change that
// affects drawing, a new grab is needed.
TEST_F(InspectorWindow, CellDrawingSwatchesGlyphsSamplesAndTheDataOffset)
{
    AddObjects(Report);
    Open();
    Obj("Label1")->SetBackgroundColor(QStringLiteral("#FF0000"));
    Obj("Label2")->SetVisible(false);
    Select(Obj("Label1"));
    Show();
    // The current row (holding the editor) is away from the probed rows.
    Insp->Grid->SetRow(Row(131));
    QImage Img = Insp->Grid->viewport()->grab().toImage();
    // The swatch box of the colour row is red inside.
    const QRect Colour = Insp->Grid->CellRect(1, Row(101));
    EXPECT_EQ(Img.pixelColor(Colour.left() + 10, Colour.center().y()), QColor(Qt::red));
    // The glyph of a Yes row is the checked picture.
    const QRect G = CheckGlyphRect(Insp->Grid->CellRect(1, Row(141)));
    // Converted to a format without transparency, as is the piece cut from the grab, so that the
    // comparison looks at the visible colours alone.
    const QImage Checked = CheckGlyphPicture(true, false).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(Img.copy(G).convertToFormat(QImage::Format_RGB32), Checked);
    // The value text of a plain row starts at the cell's left; with the offset check at 44.
    const QRect Name = Insp->Grid->CellRect(1, Row(102));
    // Measured from the cell's edge. The allowed range is six pixels wide, 2 to 8 here and 44 to
    // 50 with the offset on, because the first dark pixel depends on the shape of the first
    // letter.
    const int Plain = FirstDarkX(Img, Name) - Name.left();
    EXPECT_GE(Plain, 2);
    EXPECT_LE(Plain, 8);
    Insp->OffsetCheck->setChecked(true);
    Img = Insp->Grid->viewport()->grab().toImage();
    const int Shifted = FirstDarkX(Img, Name) - Name.left();
    EXPECT_GE(Shifted, 44);
    EXPECT_LE(Shifted, 50);
    // Switched off again so the glyph and pen checks below see the usual drawing.
    Insp->OffsetCheck->setChecked(false);

    // A hidden label's glyph is the unchecked picture.
    Select(Obj("Label2"));
    Img = Insp->Grid->viewport()->grab().toImage();
    const QRect G2 = CheckGlyphRect(Insp->Grid->CellRect(1, Row(141)));
    EXPECT_EQ(Img.copy(G2).convertToFormat(QImage::Format_RGB32),
              CheckGlyphPicture(false, false).convertToFormat(QImage::Format_RGB32));

    // A dashed pen: the sample line has gaps; a solid one has none.
    auto* S = Obj<TKMShape>("Shape1");
    // Row 227 sits in the pen group and is listed while that group is expanded, so the flag is set
    // before Select builds the rows. The assertion in the loop catches a row that is missing all
    // the same.
    Model->PenExpanded = true;
    for (const auto& [Style, Gaps] : {std::pair{0, false}, std::pair{1, true}}) {
        S->SetPenStyle(Style);
        Select(S);
        ASSERT_GE(Row(227), 0);
        Img = Insp->Grid->viewport()->grab().toImage();
        const QRect Cell = Insp->Grid->CellRect(1, Row(227));
        // The middle of the cell after taking 3 pixels off at top and bottom. QRect's bottom() is
        // the last row inside, hence the +1: a cell from 100 with a height of 20 has bottom 119,
        // and (103 + 117) / 2 gives 110.
        const int Y = (Cell.top() + 3 + Cell.bottom() + 1 - 3) / 2;
        // Counts light pixels over a stretch of 30 on the line's height. A solid line must give 0,
        // while a dashed one must give at least one; the exact number is left open since it
        // depends on the dash pattern.
        int Light = 0;
        for (int X = Cell.left() + 6; X < Cell.left() + 36; ++X)
            Light += qGray(Img.pixel(X, Y)) > 128 ? 1 : 0;
        EXPECT_EQ(Light > 0, Gaps) << Style << " light pixels " << Light;
    }
}

// The shape row's own sample is white; the shapes of its drop-down list are filled with the
// shape's background colour, and with white while that colour is an expression.
TEST_F(InspectorWindow, ShapeListItemsShowTheShapesBackgroundColour)
{
    AddObjects(Report);
    Open();
    auto* S = Obj<TKMShape>("Shape1");
    // Fixes the shape kind whose list entry is looked up below through ShapeToStr(0).
    S->SetShape(0);
    Show();
    struct Case {
        const char* Background;
        QColor Fill;
    };
    // The second background would come out red if it were evaluated. White is expected, which
    // shows that the list does not work out expressions for its samples.
    for (const Case& C : {Case{"#00C000", QColor(0x00, 0xC0, 0x00)}, Case{"=iif(1 > 0, '#FF0000', '#0000FF')", Qt::white}}) {
        S->SetBackgroundColor(QString::fromLatin1(C.Background));
        Select(S);
        ASSERT_GE(Row(229), 0);
        // The cell's sample: white whatever the colour.
        Insp->Grid->SetRow(Row(131));
        const QImage Cells = Insp->Grid->viewport()->grab().toImage();
        const QRect Cell = Insp->Grid->CellRect(1, Row(229));
        EXPECT_EQ(Cells.pixelColor(Cell.left() + 10, Cell.center().y()), QColor(Qt::white)) << C.Background;

        Insp->Grid->setFocus();
        Insp->Grid->SetRow(Row(229));
        TkmGridEdit* E = Insp->Grid->GridEdit();
        ASSERT_TRUE(E && E->isVisible());
        E->DropDown();
        ASSERT_TRUE(E->ListVisible());
        TPickListBox* L = E->PickList();
        QListWidgetItem* Rect = nullptr;
        // Searches by the displayed text instead of a fixed position, so the test holds if the
        // list is reordered.
        for (int K = 0; K < L->count(); ++K)
            if (L->item(K)->text() == ShapeToStr(0))
                Rect = L->item(K);
        ASSERT_TRUE(Rect);
        // The list has to be grabbed while it is still open. The rectangle of the item is relative
        // to the list's viewport, the same widget that is grabbed, so it fits the image without
        // mapping.
        const QImage Items = L->viewport()->grab().toImage();
        const QRect R = L->visualItemRect(Rect);
        ASSERT_FALSE(R.isEmpty());
        EXPECT_EQ(Items.pixelColor(R.left() + 10, R.center().y()), C.Fill) << C.Background;
        // Closes the list before the next pass changes the background and selects the shape again.
        E->CloseUp(false);
    }
}

// --- Ellipsis dialogs -------------------------------------------------------------------------

#include "../dialogs/DialogTestSupport.h"
#include "ExprFrm.h"
#include "KMButton.h"
#include "KMReport_Options.h"
#include "kmSynEdit.h"
#include "listf.h"

#include <QColorDialog>
#include "InspFontDialog.h"
#include "kmGdiColor.h"

using apptest::WhenShown;

// The "..." button of a row's editor, clicked: the colour row opens the colour dialog on the
// object's colour; OK there stores the chosen one as one step, Cancel changes nothing.
TEST_F(InspectorWindow, EllipsisButtonOfTheColourRowOpensTheColourDialog)
{
    AddObjects(Report);
    Open();
    Obj("Label1")->SetBackgroundColor(QStringLiteral("#FF0000"));
    Select(Obj("Label1"));
    Show();
    // The test sends mouse events to the editor's button, so the window must really be on the
    // screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Insp.get()));
    // Cancel comes first on purpose: it leaves the label red, so both passes can expect the dialog
    // to start on red. After OK the colour would be #123456.
    for (const bool Accept : {false, true}) {
        SCOPED_TRACE(Accept ? "OK" : "Cancel");
        Insp->Grid->setFocus();
        Insp->Grid->SetRow(Row(101));
        Insp->Grid->SetCol(1);
        Insp->Grid->ShowEditor();
        TkmGridEdit* E = Insp->Grid->GridEdit();
        ASSERT_NE(E, nullptr);
        ASSERT_TRUE(E->isVisible());
        ASSERT_EQ(E->EditStyle(), ibEllipsis);
        const qsizetype Before = Steps();
        QColor Started;
        bool Shown = false;
        // Must be set up before the click, because the dialog runs inside the click handler and
        // nothing after the click is reached until it closes. This also keeps the captured locals
        // alive while the callback uses them.
        WhenShown<QColorDialog>([&](QColorDialog* D) {
            Shown = true;
            Started = D->currentColor();
            D->setCurrentColor(QColor(0x12, 0x34, 0x56));
            Accept ? D->accept() : D->reject();
        });
        const QPoint At = E->ButtonRect(false).center();
        QTest::mousePress(E, Qt::LeftButton, Qt::NoModifier, At);
        QTest::mouseRelease(E, Qt::LeftButton, Qt::NoModifier, At);
        ASSERT_TRUE(Shown) << "the button opened no colour dialog";
        EXPECT_EQ(Started, QColor(Qt::red));
        EXPECT_EQ(Obj("Label1")->BackgroundColor(), Accept ? QStringLiteral("#123456") : QStringLiteral("#FF0000"));
        EXPECT_EQ(Steps(), Before + (Accept ? 1 : 0));
        if (Accept) {
            EXPECT_EQ(Insp->Grid->Cells(1, Row(101)), QStringLiteral("#123456"));
        }
    }
}

// Calls the ellipsis handler directly for the current row, without the button, and follows the two
// ways it can go: a plain colour opens the colour dialog, a text starting with "=" opens the
// expression builder.
TEST_F(InspectorWindow, ColourRowsOpenTheColourDialogOrTheBuilder)
{
    AddObjects(Report);
    Open();
    Obj("Label1")->SetBackgroundColor(QStringLiteral("#FF0000"));
    Select(Obj("Label1"));
    Show();
    Insp->Grid->SetRow(Row(101));
    QColor Started;
    WhenShown<QColorDialog>([&Started](QColorDialog* D) {
        Started = D->currentColor();
        D->setCurrentColor(QColor(0x12, 0x34, 0x56));
        D->accept();
    });
    Insp->GridEllipsisClick();
    EXPECT_EQ(Started, QColor(Qt::red));
    EXPECT_EQ(Obj("Label1")->BackgroundColor(), QStringLiteral("#123456"));
    EXPECT_EQ(Insp->Grid->Cells(1, Row(101)), QStringLiteral("#123456"));
    // Cancel changes nothing.
    const qsizetype Before = Steps();
    WhenShown<QColorDialog>([](QColorDialog* D) {
        D->setCurrentColor(Qt::green);
        D->reject();
    });
    Insp->GridEllipsisClick();
    EXPECT_EQ(Obj("Label1")->BackgroundColor(), QStringLiteral("#123456"));
    EXPECT_EQ(Steps(), Before);

    // A colour given by an expression opens the builder on it.
    Obj("Label1")->SetBackgroundColor(QStringLiteral("=iif(1 > 0, '#00FF00', '#0000FF')"));
    // Selected again because the colour was changed on the object behind the inspector's back; the
    // row has to show the expression before its button is used.
    Select(Obj("Label1"));
    Insp->Grid->SetRow(Row(101));
    QString Shown;
    WhenShown<TExprFrm>([&Shown](TExprFrm* F) {
        // The text is read before it is replaced, since it is the proof that the builder opened on
        // the stored expression.
        Shown = F->Edit1->Text();
        F->Edit1->SetText(QStringLiteral("=iif(2 > 1, '#00FF00', '#0000FF')"));
        F->OKBtn->click();
    });
    Insp->GridEllipsisClick();
    EXPECT_EQ(Shown, QStringLiteral("=iif(1 > 0, '#00FF00', '#0000FF')"));
    EXPECT_EQ(Obj("Label1")->BackgroundColor(), QStringLiteral("=iif(2 > 1, '#00FF00', '#0000FF')"));
}

// Shows that the builder gets the script from the object and that Cancel discards an edit already
// made in it.
TEST_F(InspectorWindow, OnPrintRowEditsTheObjectsScript)
{
    AddObjects(Report);
    Open();
    Obj("Label1")->SetOnPrint(QStringLiteral("begin\r\n  x := 1;\r\nend"));
    Select(Obj("Label1"));
    Show();
    Insp->Grid->SetRow(Row(161));
    // The cell is deliberately given a wrong text. If the builder took its text from the grid,
    // Shown would be "something else" instead of the label's script with its line breaks.
    Insp->Grid->SetCells(1, Row(161), QStringLiteral("something else"));
    QString Shown, Title;
    WhenShown<TExprFrm>([&](TExprFrm* F) {
        Shown = F->Edit1->Text();
        Title = F->windowTitle();
        F->Edit1->SetText(QStringLiteral("begin\r\n  x := 2;\r\nend"));
        F->CancelBtn->click();
    });
    const qsizetype Before = Steps();
    Insp->GridEllipsisClick();
    EXPECT_EQ(Shown, QStringLiteral("begin\r\n  x := 1;\r\nend"));
    EXPECT_TRUE(Title.contains(GetLangStr(40073))) << Title.toStdString();
    // Cancel leaves the script and the undo list alone.
    EXPECT_EQ(Obj("Label1")->OnPrint(), QStringLiteral("begin\r\n  x := 1;\r\nend"));
    EXPECT_EQ(Steps(), Before);
}

// Changes underline, strikeout and size in one visit to the dialog and expects one undo step for
// all three. The single Undo must then restore every one of them, including the size from 14 back
// to 9.
TEST_F(InspectorWindow, FontDialogIsOneUndoStep)
{
    AddObjects(Report);
    Open();
    auto* L = Obj<TKMLabel>("Label1");
    // Bold and size are set beforehand so that the values expected after the undo do not depend on
    // the defaults of a new label.
    L->SetFontBold(false);
    L->SetFontSize(9);
    Select(L);
    Show();
    Insp->Grid->SetRow(Row(241));
    const qsizetype Before = Steps();
    WhenShown<TInspFontDialog>([](TInspFontDialog* D) {
        QFont F = D->CurrentFont();
        F.setUnderline(true);
        F.setStrikeOut(true);
        F.setPointSize(14);
        D->SetCurrentFont(F);
        D->accept();
    });
    Insp->GridEllipsisClick();
    EXPECT_TRUE(L->FontUnderline());
    EXPECT_TRUE(L->FontStrikeOut());
    EXPECT_EQ(L->FontSize(), 14);
    EXPECT_EQ(Steps(), Before + 1);
    Report.Undo();
    EXPECT_FALSE(L->FontUnderline());
    EXPECT_FALSE(L->FontStrikeOut());
    EXPECT_EQ(L->FontSize(), 9);
    // Cancel: nothing.
    WhenShown<TInspFontDialog>([](TInspFontDialog* D) { D->reject(); });
    Insp->GridEllipsisClick();
    EXPECT_FALSE(L->FontUnderline());
    // Before was counted ahead of the accepted dialog. The undo has brought the count back to it,
    // and the cancelled dialog must not add to it.
    EXPECT_EQ(Steps(), Before);
}

// The font dialog starts from the object's text colour and character set and writes both back
// (the highlight font has no character set); a colour given by an expression or not at all
// starts from the window-text colour, and stays as it is unless the user chooses a colour in the
// dialog. The rows below the font row show the new values.
TEST_F(InspectorWindow, FontDialogTakesTheColourAndTheCharacterSet)
{
    AddObjects(Report);
    Open();
    auto* L = Obj<TKMLabel>("Label1");
    // Both groups are opened because the checks at the end read rows inside them: 243 and 244 for
    // the font, 1244 for the highlight font.
    Model->FontExpanded = true;
    Model->HiFontExpanded = true;
    struct Case {
        qint32 Code;
        const char* Stored;
        QColor Start;
        QColor Chosen;
    };
    const QColor WindowText = ToQColor(clWindowText);
    // Code 241 is the label's font and 251 its highlight font. The stored texts cover a plain
    // colour, an expression and an empty text, with and without a new colour chosen in the dialog.
    const Case Cases[] = {
        {241, "#336699", QColor(0x33, 0x66, 0x99), QColor(0xA0, 0x10, 0x20)},
        {241, "=iif(1 > 0, '#FF0000', '#0000FF')", WindowText, QColor(0x10, 0x80, 0x40)},
        {241, "", WindowText, QColor(0x20, 0x20, 0xC0)},
        {251, "#00FF00", QColor(0x00, 0xFF, 0x00), QColor(0x12, 0x34, 0x56)},
        // No colour chosen (an invalid Chosen): the stored text is kept.
        {241, "=iif(1 > 0, '#FF0000', '#0000FF')", WindowText, QColor()},
        {241, "", WindowText, QColor()},
        {251, "=iif(2 > 1, '#00FF00', '#000000')", WindowText, QColor()},
    };
    for (const Case& C : Cases) {
        const bool Hi = C.Code == 251;
        if (Hi)
            L->SetHighlightForegroundColor(QString::fromLatin1(C.Stored));
        else
            L->SetForegroundColor(QString::fromLatin1(C.Stored));
        // Set again in every pass, because accepting the dialog for the normal font changes it to
        // 161.
        L->SetFontCharset(204);
        Select(L);
        Show();
        ASSERT_GE(Row(C.Code), 0);
        Insp->Grid->SetRow(Row(C.Code));
        QColor Started;
        // The starting values are chosen so that a dialog that never appears fails the checks: -1
        // is not 204, an invalid colour matches no expected start, and true is wrong for the
        // highlight font.
        qint32 StartCharset = -1;
        bool CharsetShown = true;
        WhenShown<TInspFontDialog>([&](TInspFontDialog* D) {
            Started = D->Color();
            StartCharset = D->Charset();
            CharsetShown = D->CharsetCombo->isVisible();
            if (C.Chosen.isValid())
                D->SetColor(C.Chosen);
            // Chosen for the highlight font too, although its list is hidden there. The label must
            // keep 204 in that case, so a dialog that wrote the hidden choice back would be
            // noticed.
            D->CharsetCombo->setCurrentText(QStringLiteral("Greek"));
            D->accept();
        });
        Insp->GridEllipsisClick();
        EXPECT_EQ(Started, C.Start) << C.Stored;
        EXPECT_EQ(CharsetShown, !Hi) << C.Stored;
        // QColor's name() gives lower-case digits, so both sides are compared in upper case: the
        // chosen A0, 10, 20 is expected as "#A01020". Without a choice the stored text itself is
        // expected, expression or empty.
        const QString Want = C.Chosen.isValid() ? C.Chosen.name().toUpper() : QString::fromLatin1(C.Stored).toUpper();
        if (Hi) {
            EXPECT_EQ(L->HighlightForegroundColor().toUpper(), Want);
            EXPECT_EQ(L->FontCharset(), 204);
            EXPECT_EQ(Insp->Grid->Cells(1, Row(1244)).toUpper(), Want);
        } else {
            EXPECT_EQ(StartCharset, 204) << C.Stored;
            EXPECT_EQ(L->ForegroundColor().toUpper(), Want) << C.Stored;
            EXPECT_EQ(L->FontCharset(), 161) << C.Stored;
            EXPECT_EQ(Insp->Grid->Cells(1, Row(244)).toUpper(), Want) << C.Stored;
            EXPECT_EQ(Insp->Grid->Cells(1, Row(243)), QStringLiteral("Greek")) << C.Stored;
        }
    }
}

// A name that its column cuts off, as the grid draws it (past the row's picture, bold rows in
// bold), shows whole as the cell's hint; a name with room shows none.
TEST_F(InspectorWindow, NamesCutOffByTheirColumnShowWholeAsHints)
{
    AddObjects(Report);
    Open();
    Select(Obj<TKMLabel>("Label1"));
    Show();
    // Makes room for the wider of the two name columns, which is half as wide again as the text
    // plus 40 pixels.
    Insp->resize(700, 600);
    QApplication::processEvents();
    TkmStringGrid* G = Insp->Grid;
    // The widths as the test sets them (not shared out by the window's width).
    G->SetAutoFit(false);
    const qint32 R = Row(191);
    ASSERT_GE(R, 0);
    const QString Name = G->Cells(0, R);
    ASSERT_FALSE(Name.isEmpty());
    // The width of the bare text in the grid's normal font. If it were 100, the two cases would
    // use columns of 106 and 190 pixels.
    const int Advance = QFontMetrics(G->font()).horizontalAdvance(Name);
    struct TCase {
        int Width;
        bool Hint;
    };
    // Wider than the text alone but narrower than the text past the picture; and wide enough.
    for (const TCase& C : {TCase{Advance + 6, true}, TCase{Advance * 3 / 2 + 40, false}}) {
        SCOPED_TRACE(C.Width);
        G->SetColWidths(0, C.Width);
        QApplication::processEvents();
        const QRect Cell = G->CellRect(0, R);
        ASSERT_FALSE(Cell.isEmpty());
        QString Text, Data;
        QRect Where;
        // A hint counts only if it begins with the row's name, so a hint about something else in
        // the cell is treated the same as none.
        const bool Shown = G->CellHintAt(Cell.center(), Text, Data, Where);
        EXPECT_EQ(Shown && Text.startsWith(Name), C.Hint) << Text.toStdString();
    }
}

// The font dialog starts on the family the label is drawn with, also when no installed family
// has the label's name; kept, the label keeps its name; another family chosen replaces it.
TEST_F(InspectorWindow, FontDialogStartsOnTheDrawnFamily)
{
    AddObjects(Report);
    Open();
    auto* L = Obj<TKMLabel>("Label1");
    L->SetFontName(QStringLiteral("No Such Family Xq"));
    Select(L);
    Show();
    Insp->Grid->SetRow(Row(241));
    // QFontInfo tells which installed family stands in for the unknown name. Both this and the
    // dialog's family go through FamilyName, so they are compared in the same form.
    const QString Drawn = TKMFontCombo::FamilyName(QFontInfo(QFont(L->FontName())).family());
    QString Started;
    WhenShown<TInspFontDialog>([&](TInspFontDialog* D) {
        Started = TKMFontCombo::FamilyName(D->CurrentFont().family());
        D->accept();
    });
    Insp->GridEllipsisClick();
    EXPECT_EQ(Started, Drawn);
    EXPECT_EQ(L->FontName(), QStringLiteral("No Such Family Xq"));
    // Another family: the label takes its name.
    QString Other;
    // Takes the first installed family that differs from the drawn one. Private families are
    // passed over, as they belong to the system and are not meant to be offered to users. With no
    // other family installed, the assertion below stops the test.
    for (const QString& Family : QFontDatabase::families())
        if (TKMFontCombo::FamilyName(Family).compare(Drawn, Qt::CaseInsensitive) != 0 && !QFontDatabase::isPrivateFamily(Family)) {
            Other = Family;
            break;
        }
    ASSERT_FALSE(Other.isEmpty());
    WhenShown<TInspFontDialog>([&](TInspFontDialog* D) {
        QFont F = D->CurrentFont();
        F.setFamily(Other);
        D->SetCurrentFont(F);
        D->accept();
    });
    Insp->GridEllipsisClick();
    EXPECT_EQ(L->FontName(), TKMFontCombo::FamilyName(Other));
}

// In every language the font dialog of a label starts on the label's family, style and size, names
// the styles in the language's words and shows its captions whole. With KM_SHOT_DIR set, it is
// saved there in each language.
TEST_F(InspectorWindow, FontDialogInEveryLanguage)
{
    AddObjects(Report);
    Open();
    auto* L = Obj<TKMLabel>("Label1");
    const QString Serif = QStringLiteral("Liberation Serif");
    // QFontInfo reports the family really used, so a different name means the font is missing and
    // would be replaced. The test is then skipped, since the family expected in the dialog could
    // not appear.
    if (QFontInfo(QFont(Serif)).family() != Serif)
        GTEST_SKIP() << "Liberation Serif is not installed";
    L->SetFontName(Serif);
    L->SetFontBold(true);
    L->SetFontItalic(true);
    L->SetFontSize(11);
    L->SetForegroundColor(QStringLiteral("#2040A0"));
    kmtest::ForEachLanguagePack([&](qint32 Index) {
        Select(L);
        Show();
        Insp->Grid->SetRow(Row(241));
        const qsizetype Before = Steps();
        // The checks on the dialog are inside the callback. Without this flag a dialog that did
        // not open would skip them all and the test would still pass.
        bool Seen = false;
        WhenShown<TInspFontDialog>([&](TInspFontDialog* D) {
            Seen = true;
            QApplication::processEvents();
            TkmFontChooser* C = D->FontBox;
            ASSERT_NE(C->FamilyList->currentItem(), nullptr);
            EXPECT_EQ(C->FamilyList->currentItem()->text(), Serif);
            // The expected style name is looked up in the language now loaded. The check for index
            // 2 adds a literal German text, which also catches a lookup that returns the same
            // wrong string on both sides.
            EXPECT_EQ(C->StyleEdit->text(), GetLangStr(61513));
            EXPECT_EQ(C->SizeEdit->text(), QStringLiteral("11"));
            EXPECT_EQ(C->Sample->palette().color(QPalette::WindowText), QColor(0x20, 0x40, 0xA0));
            if (Index == 2)
                EXPECT_EQ(C->StyleEdit->text(), QStringLiteral("Fett Kursiv"));
            QStringList Styles;
            for (int I = 0; I < C->StyleList->count(); ++I)
                Styles << C->StyleList->item(I)->text();
            EXPECT_TRUE(Styles.contains(GetLangStr(61510))) << Styles.join(u',').toStdString();
            // A label narrower than its size hint would cut its caption, which happens most easily
            // in languages with long words.
            for (QLabel* Caption : {C->FamilyLabel, C->StyleLabel, C->SizeLabel, D->ColorLabel, D->CharsetLabel})
                EXPECT_GE(Caption->width(), Caption->sizeHint().width()) << Caption->text().toStdString();
            for (QWidget* Box : {static_cast<QWidget*>(C->StrikeOutCheck), static_cast<QWidget*>(C->UnderlineCheck)})
                EXPECT_GE(Box->width(), Box->sizeHint().width());
            EXPECT_GE(C->EffectsBox->width(), C->EffectsBox->sizeHint().width());
            if (const QString Dir = qEnvironmentVariable("KM_SHOT_DIR"); !Dir.isEmpty())
                D->grab().save(QDir(Dir).filePath(QStringLiteral("font-dialog-%1.png").arg(Index)));
            // Leaves the label as it is, so each language starts from the same font and the step
            // count stays the same.
            D->reject();
        });
        Insp->GridEllipsisClick();
        EXPECT_TRUE(Seen);
        EXPECT_EQ(Steps(), Before);
    });
}

// In every language every row name of the inspector, at the window's usual width, is either
// drawn whole (its ink as wide as with a column wide enough for it) or has a hint that shows it
// whole.
TEST_F(InspectorWindow, EveryRowNameShowsWholeOrAsAHint)
{
    AddObjects(Report);
    Open();
    // All groups are expanded so that the names of their inner rows are checked as well.
    Model->MarginsExpanded = Model->FrameExpanded = Model->FontExpanded = Model->HiFontExpanded = true;
    Model->BrushExpanded = Model->PenExpanded = true;
    TkmStringGrid* G = Insp->Grid;
    // The columns' pixels that the row's name puts there: the cell drawn with its name and
    // without it, compared.
    auto InkWidth = [G](qint32 R) {
        const QRect Cell = G->CellRect(0, R);
        const QString Name = G->Cells(0, R);
        // Just the cell is grabbed, so the loops below count from its corner. Comparing with the
        // blanked cell removes the picture and background, which are the same in both. The name
        // must be put back afterwards, because the hint and the later checks read it from the
        // cell.
        const QImage With = G->viewport()->grab(Cell).toImage();
        G->SetCells(0, R, QString());
        const QImage Without = G->viewport()->grab(Cell).toImage();
        G->SetCells(0, R, Name);
        // Start values that any differing pixel replaces. If none differs, Right stays at -1 and
        // the width is 0; otherwise both ends count, so ink from 20 to 59 is 40 wide.
        int Left = INT_MAX, Right = -1;
        for (int Y = 0; Y < With.height(); ++Y)
            for (int X = 0; X < With.width(); ++X)
                if (With.pixel(X, Y) != Without.pixel(X, Y)) {
                    Left = std::min(Left, X);
                    Right = std::max(Right, X);
                }
        return Right < 0 ? 0 : Right - Left + 1;
    };
    const std::function<void()> Selections[] = {
        [this] { SelectReportNode(); },
        [this] {
            Box->DeSelectAll();
            Model->AbsIndex = 2;
            Insp->SetGridRows(ctPage);
        },
        [this] { SelectBand(biData); },
        [this] { Select(Obj("Label1")); },
        [this] { Select(Obj("Shape1")); },
        [this] { Select(Obj("Picture1")); },
        [this] { Select(Obj("DBText1")); },
    };
    kmtest::ForEachLanguagePack([&](qint32 Index) {
        int Checked = 0, Hinted = 0;
        for (const auto& SelectThem : Selections) {
            SelectThem();
            Show();
            G->SetAutoFit(true);
            QApplication::processEvents();
            // Read while the automatic fit is on, as this is the width a user sees. The fit is
            // then turned off for each row, or it would override the widths set by the test.
            const int Usual = G->ColWidths(0);
            for (qint32 R = 0; R < G->RowCount(); ++R) {
                const QString Name = G->Cells(0, R);
                if (Name.isEmpty())
                    continue;
                SCOPED_TRACE(Name.toStdString());
                // Scrolls the row to the top so that it has a cell rectangle to grab and to ask
                // for a hint.
                G->SetTopRow(R);
                QApplication::processEvents();
                G->SetAutoFit(false);
                G->SetColWidths(0, Usual);
                QApplication::processEvents();
                const int Shown = InkWidth(R);
                QString Text, Data;
                QRect Where;
                const bool Hint = G->CellHintAt(G->CellRect(0, R).center(), Text, Data, Where);
                // Wide enough for the full name, to get the ink width that the one at the usual
                // width is compared with. The usual width and the automatic fit are restored right
                // after it, before the next row is measured.
                G->SetColWidths(0, 600);
                QApplication::processEvents();
                const int Whole = InkWidth(R);
                G->SetColWidths(0, Usual);
                G->SetAutoFit(true);
                // Without ink the two widths would be 0 and 0, and the comparison below would pass
                // without having measured anything.
                ASSERT_GT(Whole, 0);
                ++Checked;
                if (Hint) {
                    ++Hinted;
                    EXPECT_TRUE(Text.startsWith(Name)) << Text.toStdString();
                } else {
                    EXPECT_EQ(Shown, Whole) << "cut off without a hint in language " << Index << " at width " << Usual;
                }
            }
        }
        // Guards against a run that finds hardly any rows and so has nothing to complain about.
        EXPECT_GT(Checked, 50);
        if (Index == 2)
            std::printf("german: %d names, %d with hints\n", Checked, Hinted);
    });
}

// Opens the list editor from the report's variables row twice: OK replaces the whole list, and
// Cancel keeps it.
TEST_F(InspectorWindow, VariablesRowEditsTheReportVariablesInTheListEditor)
{
    Report.ReportOptions()->SetVariables({QStringLiteral("TOTAL=0")});
    Open();
    Box->SelectReport();
    Model->AbsIndex = 0;
    Insp->SetGridRows(ctReport);
    Show();
    Insp->Grid->SetRow(Row(0));
    QStringList Shown;
    WhenShown<TListFrm>([&Shown](TListFrm* F) {
        // The lines are read before they are replaced, to see what the editor was opened with.
        Shown = F->Lines();
        F->SetLines({QStringLiteral("TOTAL=0"), QStringLiteral("COUNT=1")});
        F->OKBtn->click();
    });
    Insp->GridEllipsisClick();
    EXPECT_EQ(Shown, QStringList{QStringLiteral("TOTAL=0")});
    EXPECT_EQ(Report.ReportOptions()->Variables(), (QStringList{QStringLiteral("TOTAL=0"), QStringLiteral("COUNT=1")}));
    WhenShown<TListFrm>([](TListFrm* F) {
        // The list is emptied before Cancel, so any write-back would show: the report must still
        // have the two variables from the first visit.
        F->SetLines({});
        F->CancelBtn->click();
    });
    Insp->GridEllipsisClick();
    EXPECT_EQ(Report.ReportOptions()->Variables().size(), 2);
}
