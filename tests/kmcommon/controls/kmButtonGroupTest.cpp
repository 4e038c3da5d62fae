// The button group: button rectangles per layout, joined edges, the column limits, the pressed
// button under item changes, mouse clicks and the arrow keys.
#include "kmButtonGroup.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// One row of the layout table: Width and Height are the size of the group, ButtonW and ButtonH
// that of each button, and Expected holds the rectangles in button order.
struct TLayoutCase {
    const char* Label;
    TkmButtonGroupLayout Layout;
    int Items, Width, Height, ButtonW, ButtonH;
    QList<QRect> Expected;
};

// Geometry is relative to the group. Comparing whole lists checks the number of buttons along with
// their places.
QList<QRect> Rects(const TkmButtonGroup& G)
{
    QList<QRect> R;
    for (int I = 0; I < G.ButtonCount(); ++I)
        R << G.GetButtons(I)->geometry();
    return R;
}

QStringList ItemsOf(int N)
{
    QStringList L;
    for (int I = 0; I < N; ++I)
        L << QStringLiteral("B%1").arg(I);
    return L;
}

} // namespace

TEST(ButtonGroup, LayoutsPlaceTheButtons)
{
    // Rows and columns set against the right or bottom edge keep one pixel free. In the first case
    // three buttons take 3 * 75 = 225, so the row starts at 433 - 1 - 225 = 207, and y is (41 -
    // 27) / 2 = 7. The bottom column starts at 200 - 1 - 2 * 20 = 159. A centred row of two starts
    // at (200 - 100) / 2 = 50.
    const TLayoutCase Cases[] = {
        {"right row in 433", bglRight, 3, 433, 41, 75, 27, {{207, 7, 75, 27}, {282, 7, 75, 27}, {357, 7, 75, 27}}},
        {"left row", bglLeft, 3, 433, 41, 75, 27, {{0, 7, 75, 27}, {75, 7, 75, 27}, {150, 7, 75, 27}}},
        {"top column", bglTop, 2, 100, 200, 40, 20, {{30, 0, 40, 20}, {30, 20, 40, 20}}},
        {"bottom column", bglBottom, 2, 100, 200, 40, 20, {{30, 159, 40, 20}, {30, 179, 40, 20}}},
        {"centred row", bglCenterHorz, 2, 200, 40, 50, 20, {{50, 10, 50, 20}, {100, 10, 50, 20}}},
        {"centred row at the bottom", bglCenterBottomHorz, 2, 200, 40, 50, 20, {{50, 19, 50, 20}, {100, 19, 50, 20}}},
        {"centred column", bglCenterVert, 2, 100, 100, 40, 20, {{30, 30, 40, 20}, {30, 50, 40, 20}}},
        {"centred column left", bglCenterLeftVert, 2, 100, 100, 40, 20, {{1, 30, 40, 20}, {1, 50, 40, 20}}},
        {"centred column right", bglCenterRightVert, 2, 100, 100, 40, 20, {{59, 30, 40, 20}, {59, 50, 40, 20}}},
    };
    for (const TLayoutCase& C : Cases) {
        TkmButtonGroup G;
        // A new group is in column mode, where the button width comes from the group's width; it
        // is switched off so that the sizes set below count.
        G.SetUseColumns(false);
        G.SetButtonWidth(C.ButtonW);
        G.SetButtonHeight(C.ButtonH);
        G.SetLayout(C.Layout);
        G.resize(C.Width, C.Height);
        G.SetItems(ItemsOf(C.Items));
        EXPECT_EQ(Rects(G), C.Expected) << C.Label;
    }
}

TEST(ButtonGroup, CentredTopRowStandsBelowTheCaptionLine)
{
    TkmButtonGroup G;
    G.SetUseColumns(false);
    G.SetButtonWidth(50);
    G.SetButtonHeight(20);
    G.SetLayout(bglCenterTopHorz);
    G.resize(200, 60);
    G.SetItems(ItemsOf(2));
    // The offset is measured from the group's own font, so the test holds whatever font the
    // machine supplies.
    const int Top = QFontMetrics(G.font()).boundingRect(QStringLiteral("I")).height() + 1;
    EXPECT_EQ(G.GetButtons(0)->geometry(), QRect(50, Top, 50, 20));
}

TEST(ButtonGroup, ColumnModeSharesTheGroup)
{
    TkmButtonGroup G;
    G.resize(210, 100);
    G.SetColumns(2);
    G.SetItems(ItemsOf(3));
    // Two per column, each column (210 - 10) / 2 wide from x 8.
    EXPECT_EQ(G.GetButtons(0)->x(), 8);
    // A column is filled from top to bottom before the next one starts: three items in two columns
    // give two and one, so index 2 heads the second column at 8 + 100 = 108.
    EXPECT_EQ(G.GetButtons(2)->x(), 108);
    EXPECT_EQ(G.GetButtons(0)->width(), 100);
    EXPECT_EQ(G.GetButtons(1)->y(), G.GetButtons(0)->y() + G.GetButtons(0)->height());
    // The column count is held within 1 to 16: 0 becomes 1 and 20 becomes 16.
    G.SetColumns(0);
    EXPECT_EQ(G.Columns(), 1);
    G.SetColumns(20);
    EXPECT_EQ(G.Columns(), 16);
}

TEST(ButtonGroup, EdgesJoinIntoOneBar)
{
    TkmButtonGroup G;
    G.SetUseColumns(false);
    G.SetItems(ItemsOf(4));
    QList<TkmControlEdgeType> E;
    for (int I = 0; I < 4; ++I)
        E << G.GetButtons(I)->EdgeType();
    // Only the outer ends of the bar are rounded; the buttons between them are plain rectangles.
    EXPECT_EQ(E, (QList<TkmControlEdgeType>{efRoundRectLeft, efRect, efRect, efRoundRectRight}));
    // A new layout alone deals the edges out again, without new items: the rounded ends move from
    // left and right to top and bottom.
    G.SetLayout(bglCenterVert);
    EXPECT_EQ(G.GetButtons(0)->EdgeType(), efRoundRectTop);
    EXPECT_EQ(G.GetButtons(3)->EdgeType(), efRoundRectBottom);
    // The ellipse is not split into ends and middle: button 1, a plain rectangle until now, gets
    // it whole.
    G.SetButtonEdgeType(efEllipse);
    EXPECT_EQ(G.GetButtons(1)->EdgeType(), efEllipse);
    G.SetButtonEdgeType(efRoundRect);
    // A single button is both ends of the bar, so it keeps the full rounded shape.
    G.SetItems(ItemsOf(1));
    EXPECT_EQ(G.GetButtons(0)->EdgeType(), efRoundRect);
}

TEST(ButtonGroup, SelectionFollowsItemsClicksAndKeys)
{
    TkmButtonGroup G;
    G.SetUseColumns(false);
    G.SetButtonWidth(40);
    G.SetButtonHeight(20);
    G.SetSelectedIsBold(true);
    G.resize(200, 40);
    int Clicks = 0;
    G.OnClick = [&Clicks](QObject*) { ++Clicks; };
    G.SetItems(ItemsOf(3));
    G.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&G));
    // Filling the group selects nothing; -1 stands for no selection.
    EXPECT_EQ(G.ItemIndex(), -1);
    // An index past the end is cut to the last button, here 7 to 2. Setting it from code does not
    // call OnClick, so Clicks stays 0.
    G.SetItemIndex(7);
    EXPECT_EQ(G.ItemIndex(), 2);
    EXPECT_TRUE(G.GetButtons(2)->Down());
    EXPECT_TRUE(G.GetButtons(2)->font().bold());
    EXPECT_EQ(Clicks, 0);

    // A mouse click presses another button, releases the old one and tells the owner.
    QTest::mouseClick(G.GetButtons(0), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(G.ItemIndex(), 0);
    EXPECT_TRUE(G.GetButtons(0)->Down());
    EXPECT_FALSE(G.GetButtons(2)->Down());
    EXPECT_FALSE(G.GetButtons(2)->font().bold());
    EXPECT_EQ(Clicks, 1);
    // A click on the pressed button keeps it pressed and changes nothing.
    QTest::mouseClick(G.GetButtons(0), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(G.GetButtons(0)->Down());
    EXPECT_EQ(Clicks, 1);

    // Left on the first button leaves the selection; Right and Down move it on.
    G.setFocus();
    QTest::keyClick(&G, Qt::Key_Left);
    EXPECT_EQ(G.ItemIndex(), 0);
    EXPECT_EQ(Clicks, 1);
    QTest::keyClick(&G, Qt::Key_Right);
    EXPECT_EQ(G.ItemIndex(), 1);
    QTest::keyClick(&G, Qt::Key_Down);
    EXPECT_EQ(G.ItemIndex(), 2);
    QTest::keyClick(&G, Qt::Key_Right);
    EXPECT_EQ(G.ItemIndex(), 2);
    // One mouse click and two key moves make 3. The last Right found no further button: the
    // selection does not wrap round, and OnClick is not called.
    EXPECT_EQ(Clicks, 3);
    EXPECT_TRUE(G.GetButtons(2)->ShowFocus());

    // Deleting the selected last item selects the new last one.
    G.DeleteItem(2);
    // Index 2 no longer exists after the deletion, so the selection has to move to 1 and that
    // button has to go down.
    EXPECT_EQ(G.ButtonCount(), 2);
    EXPECT_EQ(G.ItemIndex(), 1);
    EXPECT_TRUE(G.GetButtons(1)->Down());
    // Clearing leaves no selection; disabling the group disables its buttons.
    G.setEnabled(false);
    EXPECT_FALSE(G.GetButtons(0)->isEnabled());
    G.ClearItems();
    EXPECT_EQ(G.ItemIndex(), -1);
    EXPECT_EQ(G.ButtonCount(), 0);
}
