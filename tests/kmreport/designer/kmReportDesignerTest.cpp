// The design surface driven alone: coordinates and scrolling, drawing probes, the selection
// with its events, the clipboard, deletion, the keyboard, and undo and redo around them.
#include "kmReportDesigner.h"

#include "KMReport_Pictures.h"
#include "KMReport_Shapes.h"
#include "KMReport_TextObjects.h"
#include "Prompt.h"
#include "kmComponentStreams.h"
#include "kmGdiColor.h"
#include "kmHint.h"
#include "kmPascalParser.h"
#include "kmTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QUrl>
#include <QFile>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "DesignSurfaceFixture.h"


// --- Coordinates and scrolling -----------------------------------------------------------------

TEST_F(DesignSurface, CoordinatesFollowTheEngineAtEveryScrollPosition)
{
    // The template is larger than the surface in both directions, which the two assertions on the
    // scroll bars' maximum confirm. Without a scroll range the later steps would prove nothing,
    // because a bar whose maximum is 0 stays where it is.
    Open(ExampleTemplate("invoices.dtt"));
    // A sheet-level object: placed from the sheet's corner, not from the margins.
    auto* Sheet = new TKMLabel(&Report);
    Sheet->SetLeftPix(10);
    Sheet->SetTopPix(5);
    Sheet->SetWidthPix(40);
    Sheet->SetHeightPix(12);
    ASSERT_GT(Box->verticalScrollBar()->maximum(), 0);
    ASSERT_GT(Box->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(Box->GetSelectedObjectScreenRect(Sheet), QRect(10, 5, 40, 12));
    CheckAllRects("at 0");

    // The paint box stays at (0, 0) while the bar moves, so scrolling does not shift a child
    // widget. The position has to go into the computed rectangles instead, and for that reason
    // they are checked again after each way of scrolling.
    Box->verticalScrollBar()->setValue(30);
    CheckAllRects("bar");
    EXPECT_EQ(Box->PaintBox()->pos(), QPoint(0, 0));

    // One notch is 120 units of delta and moves the bar by 48, which is six increments of 8
    // pixels. The angle is negative when the wheel turns towards the user, and that raises the
    // position.
    Box->verticalScrollBar()->setValue(0);
    QWheelEvent Down(QPointF(50, 50), Box->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Box->viewport(), &Down);
    EXPECT_EQ(Box->verticalScrollBar()->value(), 48);
    CheckAllRects("wheel");
    // Ten is less than one notch of 48, so the upward step would end at -38. The bar stops at 0.
    Box->verticalScrollBar()->setValue(10);
    QWheelEvent Up(QPointF(50, 50), Box->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Box->viewport(), &Up);
    EXPECT_EQ(Box->verticalScrollBar()->value(), 0);

    // Page Down moves the vertical bar by exactly one page step. With Ctrl the same key drives the
    // horizontal bar, while Home and End go to the two ends of the vertical one.
    QTest::keyClick(Box.get(), Qt::Key_PageDown);
    EXPECT_EQ(Box->verticalScrollBar()->value(), Box->verticalScrollBar()->pageStep());
    CheckAllRects("page down");
    QTest::keyClick(Box.get(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_GT(Box->horizontalScrollBar()->value(), 0);
    CheckAllRects("ctrl page down");
    QTest::keyClick(Box.get(), Qt::Key_Home);
    EXPECT_EQ(Box->verticalScrollBar()->value(), 0);
    QTest::keyClick(Box.get(), Qt::Key_End);
    EXPECT_EQ(Box->verticalScrollBar()->value(), Box->verticalScrollBar()->maximum());
}

// Touchpads and fine wheels send parts of a notch: they add up to whole notches, each of six
// increments, and what is left over waits for the next step.
TEST_F(DesignSurface, WheelStepsShorterThanANotchAddUp)
{
    Open(ExampleTemplate("invoices.dtt"));
    // The table below climbs to 144, so the range must be clearly longer. Otherwise a step clamped
    // at the end could pass for a correctly counted one.
    ASSERT_GT(Box->verticalScrollBar()->maximum(), 200);
    Box->verticalScrollBar()->setValue(0);
    struct Step {
        int Delta;
        int Position;
    };
    // Three steps of -40 make -120, one notch, giving 48. Then -240 is two notches, 48 + 96 = 144.
    // The next -90 is kept as a remainder. Adding 60 leaves -30 and adding 60 again leaves 30, so
    // nothing moves. The last 90 completes 120, one notch up, 144 - 48 = 96. The remainder is thus
    // signed and survives a change of direction.
    const Step Steps[] = {{-40, 0}, {-40, 0}, {-40, 48}, {-240, 144}, {-90, 144}, {60, 144}, {60, 144}, {90, 96}};
    for (const Step& S : Steps) {
        QWheelEvent E(QPointF(50, 50), Box->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, S.Delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Box->viewport(), &E);
        EXPECT_EQ(Box->verticalScrollBar()->value(), S.Position) << "after a step of " << S.Delta;
    }
}

// The paint box is as wide as the page while the page fits, and as wide as the viewport once it
// does not. At 600 the page decides; at 1000 in a window 800 wide the viewport does. The second
// half calls the static rectangle function with explicit scroll positions, so no bar has to be
// moved for it.
TEST_F(DesignSurface, PaintBoxSizeAndScrollCoefficient)
{
    Open(QString(), QSize(800, 500));
    Box->SetPageWidth(600);
    EXPECT_EQ(Box->PaintBox()->width(), 600);
    Box->SetPageWidth(1000);
    EXPECT_EQ(Box->PaintBox()->width(), Box->viewport()->width());

    // With two pixels per position ten positions move every rectangle up by twenty pixels.
    auto* L = new TKMLabel(Report.Bands(biData));
    L->SetLeftPix(10);
    L->SetTopPix(5);
    L->SetWidthPix(30);
    L->SetHeightPix(10);
    // The last three arguments are the horizontal position, the vertical position and the pixels
    // per position. Ten vertical positions at two pixels each give the shift of -20 checked below.
    const QRect At0 = TkmReportDesignerBox::GetObjectScreenRect(&Report, L, true, true, 0, 0, 2);
    const QRect At10 = TkmReportDesignerBox::GetObjectScreenRect(&Report, L, true, true, 0, 10, 2);
    EXPECT_EQ(At10, At0.translated(0, -20));
    // A hidden band's objects have no rectangle.
    Report.Bands(biData)->SetVisible(false);
    EXPECT_TRUE(TkmReportDesignerBox::GetObjectScreenRect(&Report, L, true, true, 0, 0, 1).isEmpty());
}

TEST_F(DesignSurface, ScrollInViewAndNotInView)
{
    // The small view puts DBText13 below the visible part. That is what gives both the selection
    // and ScrollInView something to scroll.
    Open(ExampleTemplate("invoices.dtt"), QSize(300, 200));
    auto* Last = Obj("DBText13");
    Box->SelectReportObject(Last, false);
    // Selecting an object below the view scrolls it in.
    EXPECT_FALSE(Box->SelectedObjectNotInView());
    EXPECT_GT(Box->verticalScrollBar()->value(), 0);
    // Moving the bar directly leaves the selection alone, so the selected object can be out of
    // view. ScrollInView then brings it back and returns true.
    Box->verticalScrollBar()->setValue(0);
    EXPECT_TRUE(Box->SelectedObjectNotInView());
    EXPECT_TRUE(Box->ScrollInView());
    EXPECT_FALSE(Box->SelectedObjectNotInView());
}

// --- Drawing -----------------------------------------------------------------------------------

TEST_F(DesignSurface, MarksFollowFocusAndPrimaryObject)
{
    Open(ExampleTemplate("invoices.dtt"), QSize(800, 600));
    auto* L4 = Obj("Label4");
    Box->SelectReportObject(L4, false);
    const QRect R = Box->GetSelectedObjectScreenRect(L4);
    const QColor Highlight = kmGdiColor::SystemColor(13);
    // Sample points one pixel inside the rectangle, at the four corners and at the middles of the
    // four sides. The + 1 is there because right() and bottom() of a QRect are the last pixels
    // inside it: left 10 and width 40 give right 49, and (10 + 49 + 1) / 2 = 30, which is left
    // plus half the width.
    const QList<QPoint> Eight = {R.topLeft() + QPoint(1, 1), R.bottomRight() - QPoint(1, 1),
                                 QPoint(R.right() - 1, R.top() + 1), QPoint(R.left() + 1, R.bottom() - 1),
                                 QPoint(R.left() + 1, (R.top() + R.bottom() + 1) / 2),
                                 QPoint(R.right() - 1, (R.top() + R.bottom() + 1) / 2),
                                 QPoint((R.left() + R.right() + 1) / 2, R.top() + 1),
                                 QPoint((R.left() + R.right() + 1) / 2, R.bottom() - 1)};
    // The colour of the marks depends on the focus, so the focus is asserted before each of the
    // first two grabs. Otherwise a window system that withholds it would look like a drawing
    // error.
    ASSERT_TRUE(Box->hasFocus());
    QImage Img = Grab();
    for (const QPoint& P : Eight)
        EXPECT_EQ(At(Img, P), Highlight) << P.x() << "," << P.y();

    // Without the focus the same squares are black.
    QWidget Other;
    Other.show();
    Other.activateWindow();
    Other.setFocus();
    QApplication::processEvents();
    ASSERT_FALSE(Box->hasFocus());
    Img = Grab();
    for (const QPoint& P : Eight)
        EXPECT_EQ(At(Img, P), QColor(Qt::black)) << P.x() << "," << P.y();
    // The focus goes back to the surface before the part with several objects. Black on the
    // primary object then cannot come from a missing focus, as it did in the step above.
    Box->activateWindow();
    Box->setFocus();
    QApplication::processEvents();

    // Three objects: corner squares only, the primary black, the others grey.
    auto* L5 = Obj("Label5");
    auto* E2 = Obj("Expression2");
    // Each additive selection makes the new object primary, so Expression2, added last, gets the
    // black squares. Label4, whose rectangle R was taken at the start, is now one of the others.
    Box->SelectReportObject(L5, true);
    Box->SelectReportObject(E2, true);
    Img = Grab();
    const QRect RE2 = Box->GetSelectedObjectScreenRect(E2);
    EXPECT_EQ(At(Img, RE2.topLeft() + QPoint(1, 1)), QColor(Qt::black));
    EXPECT_EQ(At(Img, R.topLeft() + QPoint(1, 1)), kmGdiColor::SystemColor(17));
    EXPECT_NE(At(Img, QPoint(R.left() + 1, (R.top() + R.bottom() + 1) / 2)), Highlight);
}

TEST_F(DesignSurface, GridDotsAndPageEndOutline)
{
    // Grid dots are aligned to the sheet's corner; a scroll of 2 moves the first column to 6.
    Open(QString(), QSize(400, 300));
    // All thirteen bands are hidden so that the pixels probed below show the bare sheet with its
    // grid, and later the outline alone.
    for (int b = 0; b < 13; ++b)
        Report.Bands(b)->SetVisible(false);
    Box->SetShowGrid(true);
    ASSERT_GT(Box->horizontalScrollBar()->maximum(), 0);
    const QColor Gray(0x80, 0x80, 0x80);
    struct Case {
        int Pos;
        int DotX, PlainX;
    };
    // Columns are 8 pixels apart. At position 0 the first is at x = 0 and x = 4 lies between two
    // of them. At position 2 it is at 8 - 2 = 6, and x = 8 is plain. At position 8 the first
    // column is at x = 8 and x = 0 stays white. The probes sit on y = 8, which is a dotted row
    // because the vertical position is not changed.
    for (const Case& C : {Case{0, 0, 4}, Case{2, 6, 8}, Case{8, 8, 0}}) {
        Box->horizontalScrollBar()->setValue(C.Pos);
        const QImage Img = Grab();
        EXPECT_EQ(At(Img, QPoint(C.DotX, 8)), Gray) << "position " << C.Pos;
        EXPECT_EQ(At(Img, QPoint(C.PlainX, 8)), QColor(Qt::white)) << "position " << C.Pos;
    }
    // Back at position 0, so that the margins in pixels can be used as screen coordinates, and
    // without dots, so that purple is counted against a plain sheet.
    Box->horizontalScrollBar()->setValue(0);
    Box->SetShowGrid(false);

    // No visible band: the outline is a full dotted purple rectangle inside the margins.
    const TkmReportPageOptions* Page = Report.PageOptions();
    const int X0 = Page->LeftMarginPix(), Y0 = Page->TopMarginPix();
    const QImage Img = Grab();
    const QColor Purple(0x80, 0x00, 0x80);
    // Each comparison adds 0 or 1, so these are numbers of purple pixels. Top and left are sampled
    // over 40 pixels each. A row ten pixels lower, starting five pixels right of the left edge,
    // has to contain none, which tells an outline from a filled area.
    int OnTop = 0, OnLeft = 0, Inside = 0;
    for (int x = X0; x < X0 + 40; ++x)
        OnTop += At(Img, QPoint(x, Y0)) == Purple;
    for (int y = Y0; y < Y0 + 40; ++y)
        OnLeft += At(Img, QPoint(X0, y)) == Purple;
    for (int x = X0 + 5; x < X0 + 40; ++x)
        Inside += At(Img, QPoint(x, Y0 + 10)) == Purple;
    EXPECT_GT(OnTop, 5);
    EXPECT_LT(OnTop, 40);  // dotted, not solid
    EXPECT_GT(OnLeft, 5);
    EXPECT_EQ(Inside, 0);
}

// The counter is set to 0 right before each repaint. repaint() paints before it returns, unlike
// update(), so the counter can be read on the next line. A strip of 2 by 2 pixels at the corner of
// Label6 has to draw one object, the whole surface more than twenty.
TEST_F(DesignSurface, RepaintOfAStripDrawsOnlyTheObjectsInIt)
{
    Open(ExampleTemplate("invoices.dtt"), QSize(800, 900));
    Grab();
    auto* L6 = Obj("Label6");
    const QRect R = Box->GetSelectedObjectScreenRect(L6);
    Box->DrawnObjectCount = 0;
    Box->PaintBox()->repaint(QRect(R.left(), R.top(), 2, 2));
    EXPECT_EQ(Box->DrawnObjectCount, 1);
    Box->DrawnObjectCount = 0;
    Box->PaintBox()->repaint();
    EXPECT_GT(Box->DrawnObjectCount, 20);
}

// Checks which rectangles RedrawArea marks for repainting, using the list the surface records.
// With the sizing lines cleared, the request for the comparing markers invalidates nothing at all.
TEST_F(DesignSurface, RedrawAreaRectangles)
{
    Open(ExampleTemplate("invoices.dtt"));
    Box->InvalidatedRects.clear();
    Box->ClearSizingLines();
    Box->RedrawArea(darSizingAndLocatingComparingMarkers);
    EXPECT_TRUE(Box->InvalidatedRects.isEmpty());
    // A narrow selection is inflated by 4 pixels for the marks.
    auto* L = new TKMLabel(Report.Bands(biPageHeader));
    L->SetLeftPix(100);
    L->SetTopPix(2);
    // Three pixels are too narrow for the marks, so the repainted area grows by 4 on the left and
    // 4 on the right, to 11 pixels. The height of 20 needs no extra room and stays as it is.
    L->SetWidthPix(3);
    L->SetHeightPix(20);
    Box->SelectReportObject(L, false);
    Box->InvalidatedRects.clear();
    Box->RedrawArea(darSelection);
    ASSERT_EQ(Box->InvalidatedRects.size(), 1);
    const QRect S = Box->GetSelectedObjectScreenRect(L);
    EXPECT_EQ(Box->InvalidatedRects[0], S.adjusted(-4, 0, 4, 0));
}

// --- Selection ---------------------------------------------------------------------------------

TEST_F(DesignSurface, SelectionTable)
{
    Open(ExampleTemplate("invoices.dtt"), QSize(800, 700));
    auto* L4 = Obj("Label4");
    auto* L5 = Obj("Label5");
    auto* D3 = Obj("DBText3");
    auto* Sheet = new TKMLabel(&Report);
    Sheet->SetWidthPix(20);
    Sheet->SetHeightPix(10);
    TKMBand* Group = Report.Bands(biGroupHeader);

    // What is expected after a step: the type, band and component index of the primary object,
    // then the names of the selected objects in list order and the events since the previous
    // check. An index of -1 means there is none.
    struct Expect {
        qint32 Type, Band, Comp;
        QStringList List, Events;
    };
    // Taking the log also empties it, so each row lists just the events of its own step. An event
    // that comes too often or too late shows up in that row or in the next one.
    const auto Check = [&](const char* Step, const Expect& E) {
        EXPECT_EQ(Box->SelectType(), E.Type) << Step;
        EXPECT_EQ(Box->BandIndex(), E.Band) << Step;
        EXPECT_EQ(Box->CompIndex(), E.Comp) << Step;
        EXPECT_EQ(Names(Box->SelectedObjects()), E.List) << Step;
        EXPECT_EQ(Log.Take(), E.Events) << Step;
    };
    // Clicks at the centre of the object's current screen rectangle. The centre must lie inside
    // the paint box, or the click would not land on the object. The modifiers are released
    // afterwards so that a Shift from one step does not leak into the next.
    const auto Click = [&](TKMPrintable* P, Qt::KeyboardModifiers M = Qt::NoModifier) {
        const QRect R = Box->GetSelectedObjectScreenRect(P);
        ASSERT_TRUE(Box->PaintBox()->rect().contains(R.center())) << P->Name().toStdString();
        QTest::mouseClick(Box->PaintBox(), Qt::LeftButton, M, R.center());
        ReleaseModifiers();
    };

    // A click is a press that starts a move and a release that ends it unchanged.
    Click(L4);
    Check("click", {4, biGroupHeader, L4->ComponentIndex(), {"Label4"}, {"before", "select:Label4", "moved:0"}});
    // The primary object is already what the click asks for, so the pair of selection events is
    // missing. The end of the unchanged move is still reported.
    Click(L4);
    Check("click primary again", {4, biGroupHeader, L4->ComponentIndex(), {"Label4"}, {"moved:0"}});
    Click(L5, Qt::ShiftModifier);
    Check("shift add", {4, biGroupHeader, L5->ComponentIndex(), {"Label4", "Label5"}, {"before", "select:Label5", "moved:0"}});
    // Shift on an object that is already selected takes it out. The event names Label5, the object
    // that remains primary, and not the one that was clicked.
    Click(L4, Qt::ShiftModifier);
    Check("shift remove", {4, biGroupHeader, L5->ComponentIndex(), {"Label5"}, {"before", "select:Label5", "moved:0"}});
    Click(L5, Qt::ShiftModifier);
    Check("shift on the only one keeps it", {4, biGroupHeader, L5->ComponentIndex(), {"Label5"},
                                             {"before", "select:Label5", "moved:0"}});
    Box->SelectReportObject(D3, false);
    Check("data text", {5, biData, D3->ComponentIndex(), {"DBText3"}, {"before", "select:DBText3"}});
    // An object owned by the report itself reports type 104, where a label on a band gives 4. It
    // has no band, so the band index is -1, while the component index counts within the report.
    Box->SelectReportObject(Sheet, false);
    Check("sheet object", {104, -1, Sheet->ComponentIndex(), {Sheet->Name()}, {"before", "select:" + Sheet->Name()}});

    // SelectAll with one sheet object: every band and object, band 0 first.
    Box->SelectAll();
    // The expected order is built from the report: each band followed by its own objects, then the
    // objects owned by the sheet. The primary is the first entry, band 0, so the primary object is
    // not necessarily the last one in the list.
    QStringList All;
    for (int b = 0; b < 13; ++b) {
        All << Report.Bands(b)->Name();
        for (int i = 0; i < Report.Bands(b)->ComponentCount(); ++i)
            All << Report.Bands(b)->Components(i)->Name();
    }
    for (int i = 0; i < Report.ComponentCount(); ++i)
        All << Report.Components(i)->Name();
    Check("select all", {0, 0, -1, All, {"before", "select:PageHeaderBand"}});
    // With several selected SelectAll only repaints.
    Box->SelectAll();
    Check("select all again", {0, 0, -1, All, {}});

    // A plain selection of an object that is already selected only makes it primary.
    Box->SelectReportObject(L4, false);
    EXPECT_EQ(Box->SelectedObjects().size(), All.size());
    EXPECT_EQ(Box->SelectedObject(), L4);
    // The selection has to be emptied first. With everything still selected, selecting Label4
    // would only make it primary, and the SelectAll below would merely repaint.
    Box->SelectReport();
    Box->SelectReportObject(L4, false);
    Log.Take();
    // With one object of a band selected, SelectAll takes that band and its objects only. The list
    // starts as band, first object, second object and so on; the move puts the band at the end,
    // where it is expected as the primary entry.
    QStringList GroupAll{Group->Name()};
    for (int i = 0; i < Group->ComponentCount(); ++i)
        GroupAll << Group->Components(i)->Name();
    GroupAll.move(0, GroupAll.size() - 1);  // the band becomes primary again
    Box->SelectAll();
    Check("select all of the band", {0, biGroupHeader, -1, GroupAll, {"before", "select:GroupHeaderBand"}});

    // The four flags appear in the event text in the order of the arguments, so setting the second
    // one alone is logged as 0100. The page, the data source and the report leave the list of
    // selected objects empty and differ only in their event.
    Box->SelectPage(false, true, false, false);
    Check("page margin", {-1, -1, -1, {}, {"before", "select:nil:page:0100"}});
    Box->SelectDataSource();
    Check("data source", {-1, -1, -1, {}, {"before", "select:nil:ds"}});
    // All bands are selected and the type is that of a band, yet the band index is -1, because no
    // single band stands for the selection. The event still names the first band. Selecting() must
    // be false again once the call is over.
    Box->SelectAllBands();
    QStringList Bands;
    for (int b = 0; b < 13; ++b)
        Bands << Report.Bands(b)->Name();
    Check("all bands", {0, -1, -1, Bands, {"before", "select:PageHeaderBand"}});
    EXPECT_FALSE(Box->Selecting());
    Box->SelectReport();
    Check("report", {-1, -1, -1, {}, {"before", "select:nil"}});

    // SelectAll with nothing selected.
    Box->SelectAll();
    EXPECT_EQ(Box->SelectedObjects().size(), All.size());
    EXPECT_EQ(Log.Take(), QStringList({"before", "select:PageHeaderBand"}));
}

// The numeric kind and the kind text are separate results and do not always change together. The
// table covers the object classes on a band, a label on the sheet and a band itself.
TEST_F(DesignSurface, ObjectKindsAndNames)
{
    Open(QString());
    TKMBand* Data = Report.Bands(biData);
    struct Case {
        TKMPrintable* Obj;
        qint32 Kind;
        QString StrType;
    };
    auto* Img = new TKMImage(Data);
    auto* DBImg = new TKMImage(Data);
    // The source type changes the number but not the text. This image gives kind 2, like a
    // TKMDBImage, and keeps the text Kind5 of the plain image beside it.
    DBImg->SetSourceType(1);
    const Case Cases[] = {
        {new TKMLabel(Data), 4, "Kind2"},        {new TKMDBText(Data), 5, "Kind3"},
        {new TKMExpression(Data), 6, "Kind4"},   {new TKMFileText(Data), 15, "Kind8"},
        {new TKMCheckbox(Data), 7, "Kind11"},    {new TKMDBCheckbox(Data), 8, "Kind12"},
        {new TKMShape(Data), 3, "Kind7"},        {Img, 1, "Kind5"},
        {DBImg, 2, "Kind5"},                     {new TKMDBImage(Data), 2, "Kind6"},
        {new TKMFileImage(Data), 16, "Kind9"},   {new TKMFileIcon(Data), 17, "Kind10"},
        {new TKMRichText(Data), 13, "RichText"}, {new TKMLabel(&Report), 104, "Kind0"},
        {Data, 0, "Kind1"},
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(TkmReportDesignerBox::ObjectKind(C.Obj), C.Kind) << C.Obj->metaObject()->className();
        EXPECT_EQ(Box->ObjectStrType(C.Obj), C.StrType) << C.Obj->metaObject()->className();
    }
    // The names below pick rows by their index: row 0 is the label on the data band and row 13 the
    // label on the sheet. A row inserted before them shifts both. An object on a band is named
    // with its band, its own name and its kind; the one on the sheet gets the kind text alone.
    auto* L = qobject_cast<TKMLabel*>(Cases[0].Obj);
    EXPECT_EQ(Box->GetObjectName(L), QStringLiteral("Band4->%1 : Kind2").arg(L->Name()));
    EXPECT_EQ(Box->GetObjectName(Data), QStringLiteral("Band4 : Kind1"));
    EXPECT_EQ(Box->GetObjectName(Cases[13].Obj), QStringLiteral("Kind0"));
}

// --- Clipboard and deletion --------------------------------------------------------------------

TEST_F(DesignSurface, CopyAndPasteTwoLabels)
{
    Open(ExampleTemplate("invoices.dtt"));
    auto* L4 = Obj("Label4");
    auto* L5 = Obj("Label5");
    // The rectangles are copied now because the pasted labels are compared with the places at the
    // time of copying.
    const QRect R4 = L4->ClientRect(), R5 = L5->ClientRect();
    TKMBand* Group = Report.Bands(biGroupHeader);
    TKMBand* Totals = Report.Bands(biGroupTotals);
    Box->SelectReportObject(L4, false);
    Box->SelectReportObject(L5, true);
    // Copying writes the text form of the selected objects one after the other, in selection
    // order, and remembers the band they came from. It changes neither the selection nor the
    // report.
    Box->CopySelection();
    const QString Text = QGuiApplication::clipboard()->text();
    EXPECT_EQ(Text, ComponentToDfmText(L4) + ComponentToDfmText(L5));
    EXPECT_EQ(Names(Box->SelectedObjects()), QStringList({"Label4", "Label5"}));
    EXPECT_EQ(Box->DeletedOwner(), Group);
    EXPECT_TRUE(Box->ClipboardHasObject());
    EXPECT_FALSE(Report.Modified());

    // Into the source band: fresh names, moved by (8, 8), both selected, the second primary.
    const int GroupCount = Group->ComponentCount();
    const int UndoSteps = Report.UndoRedoManager()->UndoList().size();
    Log.Take();
    Box->Paste();
    // Pasted objects are appended to the band, so the two new ones are at the old count and the
    // one after it. The assertion guards these two index accesses.
    ASSERT_EQ(Group->ComponentCount(), GroupCount + 2);
    auto* P1 = qobject_cast<TKMLabel*>(Group->Components(GroupCount));
    auto* P2 = qobject_cast<TKMLabel*>(Group->Components(GroupCount + 1));
    ASSERT_TRUE(P1 && P2);
    EXPECT_NE(P1->Name(), QStringLiteral("Label4"));
    EXPECT_NE(P2->Name(), QStringLiteral("Label5"));
    EXPECT_NE(P1->Name(), P2->Name());
    EXPECT_EQ(P1->ClientRect(), R4.translated(8, 8));
    EXPECT_EQ(P2->ClientRect(), R5.translated(8, 8));
    EXPECT_EQ(P1->Text(), qobject_cast<TKMLabel*>(L4)->Text());
    EXPECT_EQ(Box->SelectedObjects(), QList<TKMPrintable*>({P1, P2}));
    // Both labels are announced together: the tree is refreshed once and there is one selection
    // event, for the second label, which becomes primary. In the same way the undo list grows by
    // one step and not by two.
    EXPECT_EQ(Log.Take(), QStringList({"tree", "before", "select:" + P2->Name()}));
    EXPECT_EQ(Report.UndoRedoManager()->UndoList().size(), UndoSteps + 1);
    EXPECT_TRUE(Report.Modified());

    // Into another band: at the copied places.
    Box->SelectReportObject(Obj("Label13"), false);
    const int TotalsCount = Totals->ComponentCount();
    Box->Paste();
    ASSERT_EQ(Totals->ComponentCount(), TotalsCount + 2);
    auto* Q1 = qobject_cast<TKMLabel*>(Totals->Components(TotalsCount));
    EXPECT_EQ(Q1->ClientRect().topLeft(), R4.topLeft());
    EXPECT_EQ(Box->BandIndex(), biGroupTotals);

    // One undo step each way.
    const QString Q1Name = Q1->Name();
    Box->Undo();
    EXPECT_EQ(Totals->ComponentCount(), TotalsCount);
    EXPECT_TRUE(Box->SelectedObjects().isEmpty());
    Box->Redo();
    EXPECT_EQ(Totals->ComponentCount(), TotalsCount + 2);
    EXPECT_EQ(Totals->Components(TotalsCount)->Name(), Q1Name);

    // Saved and loaded again: the same objects.
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("pasted.dtt"));
    Report.SaveToFile(File);
    TKMReport Again;
    Again.LoadFromFile(File);
    EXPECT_TRUE(Again.LastLoadingErrros().isEmpty());
    // P1 and P2 can still be used here: the undo and redo above concerned only the second paste,
    // the one into the totals band.
    for (const QString& N : {P1->Name(), P2->Name(), Q1Name}) {
        auto* O = qobject_cast<TKMPrintable*>(Again.FindComponentByName(N));
        ASSERT_NE(O, nullptr) << N.toStdString();
        EXPECT_EQ(O->ClientRect(), qobject_cast<TKMPrintable*>(Report.FindComponentByName(N))->ClientRect());
    }
}

// The clipboard text is checked as a whole before anything is created. One unsuitable object is
// enough to refuse it, with an error prompt and without a trace in the report, the undo list, the
// selection or the event log.
TEST_F(DesignSurface, PasteRefusesWhatIsNoReportObject)
{
    Open(ExampleTemplate("invoices.dtt"));
    Box->SelectReportObject(Obj("Label4"), false);
    const QString BandText = ComponentToDfmText(Report.Bands(biData));
    const QString LabelText = ComponentToDfmText(Obj("Label4"));
    // A band, a good label followed by an unknown class, and an options object. The middle one
    // shows that the valid label in front is not pasted either.
    const QStringList Texts = {BandText, LabelText + QStringLiteral("object X1: TKMNoSuchThing\nend\n"),
                               QStringLiteral("object ReportOptions: TkmReportReportOptions\nend\n")};
    for (const QString& T : Texts) {
        const QString Before = Report.GetAsText();
        const int Steps = Report.UndoRedoManager()->UndoList().size();
        QGuiApplication::clipboard()->setText(T);
        // The answer has to be ready before Paste, because the prompt opens inside that call.
        TPromptScript Script;
        Script.Answer(IDOK);
        Log.Take();
        Box->Paste();
        ASSERT_EQ(Script.Shown().size(), 1);
        EXPECT_EQ(Script.Shown()[0].Icon, MB_ICONERROR);
        EXPECT_TRUE(Script.Shown()[0].Message.contains(QStringLiteral("report objects")));
        EXPECT_EQ(Report.GetAsText(), Before);
        EXPECT_EQ(Report.UndoRedoManager()->UndoList().size(), Steps);
        EXPECT_EQ(Names(Box->SelectedObjects()), QStringList({"Label4"}));
        EXPECT_TRUE(Log.Take().isEmpty());
    }
}

// Here both class names are acceptable, so the refusal of the previous test does not apply. The
// failure comes while the second object is read, when the first may already exist, and the
// exception reaches the caller. Everything created so far must be taken back and the transaction
// closed.
TEST_F(DesignSurface, PasteThatFailsPartWayLeavesNothing)
{
    Open(ExampleTemplate("invoices.dtt"));
    Box->SelectReportObject(Obj("Label4"), false);
    const QString Good = ComponentToDfmText(Obj("Label4"));
    const QString Broken = QStringLiteral("object Label99: TKMLabel\n  NoSuchProperty = 5\nend\n");
    QGuiApplication::clipboard()->setText(Good + Broken);
    const QString Before = Report.GetAsText();
    const int Steps = Report.UndoRedoManager()->UndoList().size();
    EXPECT_ANY_THROW(Box->Paste());
    EXPECT_EQ(Report.GetAsText(), Before);
    EXPECT_EQ(Report.UndoRedoManager()->UndoList().size(), Steps);
    EXPECT_FALSE(Report.UndoRedoManager()->InTransaction());
    // Unlike a refused paste, which keeps Label4 selected, a paste that fails part way ends with
    // an empty selection.
    EXPECT_TRUE(Box->SelectedObjects().isEmpty());
}

TEST_F(DesignSurface, DeleteAcrossOwnersIsOneStep)
{
    Open(ExampleTemplate("invoices.dtt"));
    Report.ReportOptions()->SetEnableColumns(true);
    // Switching the columns on is itself a change to the report. Clearing the undo list and the
    // modified flag afterwards makes the single step counted below the step of the cut.
    Report.UndoRedoManager()->Clear();
    Report.SetModified(false);
    TKMBand* Group = Report.Bands(biGroupHeader);
    TKMBand* Header = Report.Bands(biPageHeader);
    const int G = Group->ComponentCount(), H = Header->ComponentCount();
    // Label4 is on the group header and Label2 on the page header, so the cut has to remove
    // objects from two owners. It also has to leave both texts on the clipboard.
    Box->SelectReportObject(Obj("Label4"), false);
    Box->SelectReportObject(Obj("Label2"), true);
    Log.Take();
    Box->CutSelection();
    EXPECT_EQ(Group->ComponentCount(), G - 1);
    EXPECT_EQ(Header->ComponentCount(), H - 1);
    EXPECT_FALSE(Report.ReportOptions()->EnableColumns());  // an object of a column band went
    EXPECT_EQ(Report.UndoRedoManager()->UndoList().size(), 1);
    EXPECT_TRUE(Report.Modified());
    EXPECT_EQ(Log.Take(), QStringList({"tree", "before", "select:nil"}));
    EXPECT_EQ(SplitDfmObjects(QGuiApplication::clipboard()->text(), 0, false).size(), 2);
    // One undo restores both bands and the column mode, so the change of the mode has to be
    // recorded in the same step as the deletion.
    Box->Undo();
    EXPECT_EQ(Group->ComponentCount(), G);
    EXPECT_EQ(Header->ComponentCount(), H);
    EXPECT_TRUE(Report.ReportOptions()->EnableColumns());

    // One object: OnDeleteSelection and no selection event.
    Box->SelectReportObject(Obj("Label2"), false);
    Log.Take();
    Box->DeleteSelection();
    EXPECT_EQ(Log.Take(), QStringList({"delete"}));
    EXPECT_EQ(Box->SelectType(), -1);
    EXPECT_TRUE(Box->SelectedObjects().isEmpty());
}

// A selected band is not deleted and neither are the objects on it. With nothing selected the call
// has no effect either. In both cases no undo step may remain, as an empty step would make the
// report look changed.
TEST_F(DesignSurface, DeleteOfNothingDeletableLeavesTheReportUnmodified)
{
    Open(ExampleTemplate("invoices.dtt"));
    Report.SetModified(false);
    Box->SelectReportObject(Report.Bands(biData), false);
    Box->DeleteSelection();
    EXPECT_FALSE(Report.Modified());
    EXPECT_EQ(Report.Bands(biData)->ComponentCount() > 0, true);
    Box->SelectReport();
    Box->DeleteSelection();
    EXPECT_FALSE(Report.Modified());
    EXPECT_FALSE(Report.CanUndo());
}

// The test looks at the beginning of the text and not at a complete object: the third row has no
// end line and still counts. Leading white space and letter case do not matter.
TEST_F(DesignSurface, ClipboardHasObjectTable)
{
    Open(QString());
    struct Case {
        const char* Text;
        bool Expected;
    };
    // The class must start with the TKM prefix, so TLabel is refused. In the fifth row the class
    // name begins only after 44 characters, past the part that is examined. The sixth row lacks
    // the space after the keyword, and the last one starts with another keyword.
    const Case Cases[] = {
        {"object Label1: TKMLabel\n  Text = 'x'\nend", true},
        {"  OBJECT LABEL1: TKMLABEL\nend", true},
        {"\t\r\nobject L: tkmShape", true},
        {"object Label1: TLabel\nend", false},
        {"object AVeryLongObjectNameThatFillsTheHead: TKMLabel", false},
        {"objectLabel1: TKMLabel", false},
        {"", false},
        {"inherited Label1: TKMLabel", false},
    };
    for (const Case& C : Cases) {
        QGuiApplication::clipboard()->setText(QString::fromUtf8(C.Text));
        EXPECT_EQ(Box->ClipboardHasObject(), C.Expected) << C.Text;
    }
}

// --- Keyboard ----------------------------------------------------------------------------------

TEST_F(DesignSurface, KeyboardTable)
{
    Open(ExampleTemplate("invoices.dtt"), QSize(800, 700));
    Report.SetModified(false);
    auto* L6 = Obj<TKMLabel>("Label6");
    auto* L7 = Obj<TKMLabel>("Label7");
    auto* D3 = Obj<TKMLabel>("DBText3");
    auto* Aligned = Obj<TKMLabel>("Label2");
    TKMBand* Group = Report.Bands(biGroupHeader);
    TKMBand* Footer = Report.Bands(biPageFooter);
    auto* FooterLabel = new TKMLabel(Footer);
    FooterLabel->SetLeftPix(5);
    FooterLabel->SetWidthPix(40);
    // A height of 2 leaves room for one step of shrinking. The row for the shrink and the loop at
    // the end both start from it.
    FooterLabel->SetHeightPix(2);
    Report.UndoRedoManager()->Clear();

    // One keystroke on a given selection. Columns is the column mode before the key and
    // ColumnsAfter the mode expected after it. Event tells whether the key changes anything: if so
    // there is one "moved:1" event and one undo step, otherwise neither.
    struct Case {
        const char* Name;
        QList<TKMPrintable*> Sel;
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
        bool Columns;
        QList<QRect> After;  // one per selected item
        bool ColumnsAfter;
        bool Event;
    };
    const QRect R6 = L6->ClientRect(), R7 = L7->ClientRect(), RD3 = D3->ClientRect();
    const QRect RG = Group->ClientRect(), RF = FooterLabel->ClientRect();
    // The alignment is set before its rectangle is read, since aligning may move the label. The
    // undo list is cleared because setting up is not part of what is tested.
    Aligned->SetAlignToParent(true);
    Report.UndoRedoManager()->Clear();
    const QRect RA = Aligned->ClientRect();
    // Ctrl moves by 1 pixel, Ctrl with Shift by 8, and Shift alone moves the right or bottom edge
    // by 1. A band does not move sideways, and an aligned label moves only vertically. Moving an
    // object in the data band switches the column mode off, while moving one in the page footer
    // leaves it on.
    const Case Cases[] = {
        {"ctrl right two", {L6, L7}, Qt::Key_Right, Qt::ControlModifier, false,
         {R6.translated(1, 0), R7.translated(1, 0)}, false, true},
        {"ctrl shift down", {L6, L7}, Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier, false,
         {R6.translated(0, 8), R7.translated(0, 8)}, false, true},
        {"ctrl left", {L6}, Qt::Key_Left, Qt::ControlModifier, false, {R6.translated(-1, 0)}, false, true},
        {"ctrl up", {L6}, Qt::Key_Up, Qt::ControlModifier, false, {R6.translated(0, -1)}, false, true},
        {"shift down", {L6, L7}, Qt::Key_Down, Qt::ShiftModifier, false,
         {R6.adjusted(0, 0, 0, 1), R7.adjusted(0, 0, 0, 1)}, false, true},
        {"shift right", {L6}, Qt::Key_Right, Qt::ShiftModifier, false, {R6.adjusted(0, 0, 1, 0)}, false, true},
        {"shift left", {L6}, Qt::Key_Left, Qt::ShiftModifier, false, {R6.adjusted(0, 0, -1, 0)}, false, true},
        {"shift down band", {Group}, Qt::Key_Down, Qt::ShiftModifier, false, {RG.adjusted(0, 0, 0, 1)}, false, true},
        {"ctrl left band", {Group}, Qt::Key_Left, Qt::ControlModifier, false, {RG}, false, false},
        {"ctrl left aligned", {Aligned}, Qt::Key_Left, Qt::ControlModifier, false, {RA}, false, false},
        {"ctrl up aligned", {Aligned}, Qt::Key_Up, Qt::ControlModifier, false, {RA.translated(0, -1)}, false, true},
        {"column band, columns on", {D3}, Qt::Key_Right, Qt::ControlModifier, true, {RD3.translated(1, 0)}, false, true},
        {"page footer, columns on", {FooterLabel}, Qt::Key_Down, Qt::ControlModifier, true, {RF.translated(0, 1)},
         true, true},
        {"shrink stops at 1", {FooterLabel}, Qt::Key_Up, Qt::ShiftModifier, false, {RF.adjusted(0, 0, 0, -1)}, false,
         true},
    };
    for (const Case& C : Cases) {
        // The mode is set before the undo list is cleared, so that this change is not counted as a
        // step of the keystroke.
        Report.ReportOptions()->SetEnableColumns(C.Columns);
        Report.UndoRedoManager()->Clear();
        ReleaseModifiers();
        // The selection is emptied so that the additive calls below build exactly the one of this
        // row, with the last object as primary.
        Box->SelectReport();
        for (TKMPrintable* P : C.Sel)
            Box->SelectReportObject(P, true);
        QList<QRect> Before;
        for (TKMPrintable* P : C.Sel)
            Before << P->ClientRect();
        Log.Take();
        QTest::keyClick(Box.get(), C.Key, C.Mods);
        for (qsizetype i = 0; i < C.Sel.size(); ++i)
            EXPECT_EQ(C.Sel[i]->ClientRect(), C.After[i]) << C.Name << " item " << i;
        EXPECT_EQ(Report.ReportOptions()->EnableColumns(), C.ColumnsAfter) << C.Name;
        EXPECT_EQ(Log.Take(), C.Event ? QStringList({"moved:1"}) : QStringList()) << C.Name;
        // A key without effect must leave no undo step. There is then nothing to take back, so the
        // rest of the loop is skipped.
        if (!C.Event) {
            EXPECT_FALSE(Report.CanUndo()) << C.Name;
            continue;
        }
        // One keystroke, one step: a single Undo puts every object and the column mode back.
        EXPECT_EQ(Report.UndoRedoManager()->UndoList().size(), 1) << C.Name;
        // The undo is more than a check: the expected rectangles of all rows were computed from
        // the starting positions, so each row has to put its objects back for the next one.
        Box->Undo();
        for (qsizetype i = 0; i < C.Sel.size(); ++i)
            EXPECT_EQ(C.Sel[i]->ClientRect(), Before[i]) << C.Name << " undo item " << i;
        EXPECT_EQ(Report.ReportOptions()->EnableColumns(), C.Columns) << C.Name;
    }

    // Shrinking stops at 1 pixel.
    Report.ReportOptions()->SetEnableColumns(false);
    Box->SelectReportObject(FooterLabel, false);
    // The height goes from 2 to 1 at the first Up and stays there. The width goes from 40 to 36,
    // one pixel for each Left.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(Box.get(), Qt::Key_Up, Qt::ShiftModifier);
        QTest::keyClick(Box.get(), Qt::Key_Left, Qt::ShiftModifier);
    }
    EXPECT_EQ(FooterLabel->HeightPix(), 1);
    // From 36 pixels the first 35 keystrokes reach 1, and the other five must change nothing.
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(Box.get(), Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(FooterLabel->WidthPix(), 1);
}

// Without a modifier the arrows do not move the object but the selection. Right and Down go to the
// next object in the report's order, Left and Up to the previous one. So two steps forward and two
// back end at the starting object, and no undo step is made.
TEST_F(DesignSurface, ArrowsWalkInDesignOrder)
{
    Open(ExampleTemplate("invoices.dtt"));
    auto* L2 = Obj("Label2");
    Box->SelectReportObject(L2, false);
    QTest::keyClick(Box.get(), Qt::Key_Right);
    EXPECT_EQ(Box->SelectedObject(), Report.FindNextObject(L2));
    QTest::keyClick(Box.get(), Qt::Key_Down);
    TKMComponent* Third = Report.FindNextObject(Report.FindNextObject(L2));
    EXPECT_EQ(Box->SelectedObject(), Third);
    QTest::keyClick(Box.get(), Qt::Key_Left);
    QTest::keyClick(Box.get(), Qt::Key_Up);
    EXPECT_EQ(Box->SelectedObject(), L2);
    // Two selected: plain arrows do nothing.
    Box->SelectReportObject(Obj("Label3"), true);
    QTest::keyClick(Box.get(), Qt::Key_Right);
    EXPECT_EQ(Box->SelectedObjects().size(), 2);
    EXPECT_FALSE(Report.CanUndo());
}

TEST_F(DesignSurface, ArrowKeysStayWithTheSurface)
{
    Open(ExampleTemplate("invoices.dtt"));
    QWidget Window;
    // A second widget that accepts the focus. Without it the focus would have nowhere else to go,
    // and neither the check of the arrows nor the one of Tab would mean anything.
    auto* Before = new QWidget(&Window);
    Before->setFocusPolicy(Qt::StrongFocus);
    Box->setParent(&Window);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    Window.activateWindow();
    Box->setFocus();
    QApplication::processEvents();
    Box->SelectReportObject(Obj("Label2"), false);
    // Two steps forward and two back return to Label2. That the selection ends there, with the
    // focus unchanged, fits keys that were all handled by the surface.
    for (Qt::Key K : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Up})
        QTest::keyClick(Box.get(), K);
    EXPECT_TRUE(Box->hasFocus());
    EXPECT_EQ(Box->SelectedObject(), Obj("Label2"));
    // Tab still leaves the surface, so that the keyboard reaches the other panes.
    QTest::keyClick(Box.get(), Qt::Key_Tab);
    EXPECT_TRUE(Before->hasFocus());
    // Window is a local object and deletes its children when it goes out of scope. The surface is
    // held by the fixture's smart pointer, so it is detached first and not destroyed twice.
    Box->setParent(nullptr);
}

// --- Undo and redo -----------------------------------------------------------------------------

TEST_F(DesignSurface, RedoOfADeleteLeavesNoStaleSelection)
{
    Open(ExampleTemplate("invoices.dtt"));
    Box->SelectReportObject(Obj("Label4"), false);
    Box->DeleteSelection();
    EXPECT_EQ(Report.FindComponentByName(QStringLiteral("Label4")), nullptr);
    Box->Undo();
    // The undo creates the label anew, so it is looked up again by name instead of through an
    // earlier pointer.
    auto* Recreated = Obj("Label4");
    Box->SelectReportObject(Recreated, false);
    Box->SelectReportObject(Obj("Label5"), true);
    Log.Take();
    // The redo deletes Label4 while it is selected together with Label5. The selection is emptied
    // as a whole, Label5 included, and the change is announced with the usual pair of events.
    Box->Redo();
    EXPECT_EQ(Report.FindComponentByName(QStringLiteral("Label4")), nullptr);
    EXPECT_TRUE(Box->SelectedObjects().isEmpty());
    EXPECT_EQ(Box->SelectType(), -1);
    EXPECT_EQ(Log.Take(), QStringList({"before", "select:nil"}));
    // The next paint and keys work on the empty selection.
    Grab();
    QTest::keyClick(Box.get(), Qt::Key_Right, Qt::ControlModifier);
    Box->CopySelection();

    // A destroyed object drops out of the selection by itself.
    auto* L5 = Obj("Label5");
    Box->SelectReportObject(Obj("Label6"), false);
    Box->SelectReportObject(L5, true);
    // The object is deleted through the report and not through the surface. Only the deleted
    // object leaves the selection; Label6 stays in it.
    Report.DeleteObject(L5, L5->Owner());
    EXPECT_EQ(Names(Box->SelectedObjects()), QStringList({"Label6"}));
    Grab();
}

// Undoing a move changes the same object and does not replace it, so the pointer in the selection
// stays valid. Nothing is cleared and no selection event is sent, in contrast to the undo or redo
// of a deletion.
TEST_F(DesignSurface, UndoOfAPropertyChangeKeepsTheSelection)
{
    Open(ExampleTemplate("invoices.dtt"));
    auto* L4 = Obj("Label4");
    Box->SelectReportObject(L4, false);
    QTest::keyClick(Box.get(), Qt::Key_Right, Qt::ControlModifier);
    Log.Take();
    Box->Undo();
    EXPECT_EQ(Box->SelectedObject(), L4);
    EXPECT_TRUE(Log.Take().isEmpty());
}

// --- Tool tips, drops and actions --------------------------------------------------------------

TEST_F(DesignSurface, ObjectUnderTheMouseAndActions)
{
    Open(ExampleTemplate("invoices.dtt"), QSize(800, 600));
    auto* L4 = Obj("Label4");
    const QRect R = Box->GetSelectedObjectScreenRect(L4);
    QRect Hit;
    EXPECT_EQ(Box->ObjectAt(R.center(), Hit), L4);
    EXPECT_EQ(Hit, R);
    // Two pixels inside the lower right corner the band is free of objects, so the band itself is
    // found. At the centre of Label4 the label wins over the band beneath it, and its rectangle
    // comes back in Hit.
    const QPoint InBand = Box->GetSelectedObjectScreenRect(Report.Bands(biGroupHeader)).bottomRight() - QPoint(2, 2);
    EXPECT_EQ(Box->ObjectAt(InBand, Hit), Report.Bands(biGroupHeader));

    // The variable starts with a value other than the expected one, so datAdding afterwards proves
    // that InAction has written it. Escape ends the adding mode again.
    TDesignerActionType T = datMoving;
    EXPECT_FALSE(Box->InAction(T));
    Box->SetAdding(true);
    EXPECT_TRUE(Box->InAction(T));
    EXPECT_EQ(T, datAdding);
    QTest::keyClick(Box.get(), Qt::Key_Escape);
    EXPECT_FALSE(Box->Adding());
}

TEST_F(DesignSurface, ToolTipsNameTheObjectAndTheColumnHint)
{
    Open(ExampleTemplate("invoices.dtt"), QSize(800, 600));
    // Sends the event Qt sends when the mouse rests on a widget, and returns the visible caption.
    // The result is empty both when there is no hint window yet and when it is hidden.
    const auto Ask = [&](QPoint P) {
        QHelpEvent E(QEvent::ToolTip, P, Box->PaintBox()->mapToGlobal(P));
        QApplication::sendEvent(Box->PaintBox(), &E);
        return Box->HintWindow() && Box->HintWindow()->isVisible() ? Box->HintWindow()->Caption() : QString();
    };
    auto* L4 = Obj("Label4");
    const QRect R = Box->GetSelectedObjectScreenRect(L4);
    EXPECT_EQ(Ask(R.center()), QStringLiteral("Band3->Label4 : Kind2"));
    // The surface remembers the rectangle for which the tip holds, here that of the label. It is
    // the area the mouse may move in without hiding the tip.
    EXPECT_EQ(Box->HintCursorRect(), R);
    const QRect Band = Box->GetSelectedObjectScreenRect(Report.Bands(biGroupHeader));
    EXPECT_EQ(Ask(Band.bottomRight() - QPoint(2, 2)), QStringLiteral("Band3 : Kind1"));

    // Over the top margin: nothing without the column case, which still counts; with it the
    // texts alternate, entry 3 first.
    const QPoint Margin(100, Report.PageOptions()->TopMarginPix() / 2);
    Report.ReportOptions()->SetEnableColumns(false);
    // The surface counts requests over the margin even when it shows nothing. This first one would
    // have been the turn of Hint3, so the next three give Hint0, Hint3 and Hint0.
    EXPECT_EQ(Ask(Margin), QString());
    Report.ReportOptions()->SetEnableColumns(true);
    Box->SelectReportObject(Obj("DBText3"), false);
    EXPECT_EQ(Ask(Margin), QStringLiteral("Hint0"));
    EXPECT_EQ(Ask(Margin), QStringLiteral("Hint3"));
    EXPECT_EQ(Ask(Margin), QStringLiteral("Hint0"));
}

// An object's tool tip stays while the mouse moves inside the object's clipped rectangle and goes
// when it leaves that rectangle, when a drag starts and when it leaves the surface; the top-margin
// tool tip goes by itself after six seconds.
TEST_F(DesignSurface, ToolTipsHide)
{
    Open(ExampleTemplate("invoices.dtt"), QSize(800, 600));
    QWidget* Paint = Box->PaintBox();
    const auto Ask = [&](QPoint P) {
        QHelpEvent E(QEvent::ToolTip, P, Paint->mapToGlobal(P));
        QApplication::sendEvent(Paint, &E);
        return Box->HintWindow() && Box->HintWindow()->isVisible();
    };
    const auto Shown = [&] { return Box->HintWindow() && Box->HintWindow()->isVisible(); };
    // The buttons argument holds the buttons that are down during the move. With the left one set,
    // the same movement counts as a drag.
    const auto Move = [&](QPoint P, Qt::MouseButtons Buttons) {
        QMouseEvent E(QEvent::MouseMove, QPointF(P), Paint->mapToGlobal(QPointF(P)), Qt::NoButton, Buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(Paint, &E);
    };
    const QRect R = Box->GetSelectedObjectScreenRect(Obj("Label4"));
    ASSERT_GT(R.width(), 6);
    const QPoint Inside = R.center(), AlsoInside = R.topLeft() + QPoint(1, 1);
    // Three pixels to the right of the label at the same height, so only the horizontal distance
    // puts the point outside.
    const QPoint Outside(R.right() + 3, R.center().y());

    struct Case {
        const char* Label;
        std::function<void()> Act;
        bool Stays;
    };
    const Case Cases[] = {
        {"moving inside", [&] { Move(AlsoInside, Qt::NoButton); }, true},
        {"moving out of the rectangle", [&] { Move(Outside, Qt::NoButton); }, false},
        {"a drag", [&] { Move(AlsoInside, Qt::LeftButton); }, false},
        {"leaving the surface",
         [&] {
             QEvent E(QEvent::Leave);
             QApplication::sendEvent(Paint, &E);
         },
         false},
    };
    // Each row asks for the tip again, because the previous action may have hidden it. The
    // assertion keeps a tip that never appeared from passing as one that was hidden.
    for (const Case& C : Cases) {
        ASSERT_TRUE(Ask(Inside)) << C.Label;
        C.Act();
        EXPECT_EQ(Shown(), C.Stays) << C.Label;
    }
    Move(Outside, Qt::NoButton);

    // The top-margin tool tip.
    Report.ReportOptions()->SetEnableColumns(true);
    Box->SelectReportObject(Obj("DBText3"), false);
    const QPoint Margin(100, Report.PageOptions()->TopMarginPix() / 2);
    QElapsedTimer Clock;
    // The clock starts before the request, so the measured time can only be longer than the time
    // the tip was visible. The waiting macro keeps processing events, without which the timer that
    // hides the tip would never fire.
    Clock.start();
    ASSERT_TRUE(Ask(Margin));
    QTRY_VERIFY_WITH_TIMEOUT(!Shown(), 20000);
    // Not at once: only after the pause (timers may fire a little early).
    EXPECT_GE(Clock.elapsed(), 5000);
}

// The same drop is sent twice, before and after AcceptFiles is set. The first must not reach the
// handler. The second has to deliver the local paths in their order, together with the position of
// the drop.
TEST_F(DesignSurface, DroppedFilesReachTheEventOnlyWhenAccepted)
{
    Open(ExampleTemplate("invoices.dtt"));
    QStringList Got;
    QPoint At;
    Box->OnDropFiles = [&](QObject*, qint32 X, qint32 Y, QStringList& Files) {
        Got = Files;
        At = QPoint(X, Y);
    };
    // The drag events keep only a pointer to this object, so it has to outlive both of them.
    QMimeData Data;
    Data.setUrls({QUrl::fromLocalFile("/tmp/a.png"), QUrl::fromLocalFile("/tmp/b.png"),
                  QUrl::fromLocalFile("/tmp/c.png")});
    const auto Drop = [&] {
        // A drop comes after the drag has entered the widget, so the enter event is sent first, as
        // in a real drag.
        QDragEnterEvent Enter(QPoint(30, 40), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Box->viewport(), &Enter);
        QDropEvent E(QPointF(30, 40), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Box->viewport(), &E);
    };
    Drop();
    EXPECT_TRUE(Got.isEmpty());
    Box->SetAcceptFiles(true);
    Drop();
    EXPECT_EQ(Got, QStringList({"/tmp/a.png", "/tmp/b.png", "/tmp/c.png"}));
    EXPECT_EQ(At, QPoint(30, 40));
}

// --- The clipboard of a real X server ----------------------------------------------------------

KM_CHILD_TEST(DesignSurfaceX, ClipboardReadByXclip)
{
    // Set up by hand, without the fixture. The report is declared before the surface, so it is
    // destroyed after it and the surface's pointer to it stays valid to the end.
    TKMReport Report;
    Report.LoadFromFile(ExampleTemplate("invoices.dtt"));
    Report.Sizing(794, 1123);
    Report.LoadBuilder();
    TkmReportDesignerBox Box;
    Box.SetReport(&Report);
    Box.SetPageWidth(794);
    Box.SetPageHeight(1123);
    Box.resize(500, 400);
    Box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Box));
    auto* L4 = qobject_cast<TKMPrintable*>(Report.FindComponentByName(QStringLiteral("Label4")));
    auto* L5 = qobject_cast<TKMPrintable*>(Report.FindComponentByName(QStringLiteral("Label5")));
    Box.SelectReportObject(L4, false);
    Box.SelectReportObject(L5, true);
    Box.CopySelection();
    const QString Expected = ComponentToDfmText(L4) + ComponentToDfmText(L5);
    // xclip asks this process for the text: keep the event loop running while it does.
    QProcess Xclip;
    Xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    ASSERT_TRUE(Xclip.waitForStarted(5000));
    // Under X the text stays in the process that owns the clipboard and is handed over on request.
    // A blocking wait for the program would stop the event loop that answers it, and both sides
    // would wait until the time ran out.
    EXPECT_TRUE(QTest::qWaitFor([&Xclip] { return Xclip.state() == QProcess::NotRunning; }, 10000));
    ASSERT_EQ(Xclip.exitCode(), 0) << Xclip.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(Xclip.readAllStandardOutput()), Expected);
    EXPECT_TRUE(Box.ClipboardHasObject());
}

// Runs the test above in a second process of this program under a virtual X server, where another
// program can read the clipboard.
TEST(DesignSurfaceX, ClipboardUnderXvfb)
{
    KM_REQUIRE(kmtest::HaveProgram(QStringLiteral("xclip")), "xclip is not installed");
    const kmtest::ProcessResult R = kmtest::RunSelfUnderXvfb("DesignSurfaceX", "ClipboardReadByXclip");
    ASSERT_TRUE(R.started);
    EXPECT_EQ(R.exitCode, 0) << R.out.toStdString();
    // The exit code alone is not enough: a run whose filter matches no test can also end with 0.
    // The output has to say that one test passed.
    EXPECT_TRUE(R.out.contains("[  PASSED  ] 1 test")) << R.out.toStdString();
}
