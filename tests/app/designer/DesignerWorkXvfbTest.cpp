// The designer as a user works in it on a real X server with a window manager (openbox), every
// press, drag and wheel turn sent through the server (xdotool): the inspector as it opens and
// under the wheel, the words of the report's option rows, a new label's caption.
#include <gtest/gtest.h>

#include "DesignerFixture.h"
#include "Insp.h"
#include "InspRows.h"
#include "KMReport_Printable.h"
#include "KMReport_TextObjects.h"
#include "Prompt.h"
#include "RepTree.h"
#include "kmLang.h"
#include "kmReportDesigner.h"
#include "kmStringGrid.h"
#include "kmTestSupport.h"
#include "kmUserPath.h"
#include "kmXdo.h"

#include <QApplication>
#include <QScrollBar>
#include <QTreeWidget>

namespace {

using DesignerAtWork = DesignerFromMainWindow;

void RunUnderXvfb(const char* Name)
{
    const kmtest::ProcessResult R = kmtest::RunSelfUnderXvfb("DesignerAtWork", Name, "1280x1024x24");
    ASSERT_TRUE(R.started);
    EXPECT_EQ(R.exitCode, 0) << R.out.toStdString();
    EXPECT_TRUE(R.out.contains("[  PASSED  ] 1 test")) << R.out.toStdString();
}

// Closes the designer window (unmodified) when a test's steps end, also after a failed
// assertion, so that its modal run ends.
struct TCloseAtEnd {
    TRepFrm* F;
    ~TCloseAtEnd()
    {
        if (MainReport)
            MainReport->SetModified(false);
        EXPECT_TRUE(kmtest::Press(F, "NExit"));
    }
};

// Waits until the window manager has placed and framed the window and it stays where it is, so
// that the pointer lands where the test reads the controls.
::testing::AssertionResult Settled(TRepFrm* F)
{
    QPoint Last(-1, -1);
    int Same = 0;
    if (QTest::qWaitFor(
            [&] {
                const QPoint P = F->ReportDesignerBox->mapToGlobal(QPoint(0, 0));
                Same = P == Last ? Same + 1 : 0;
                Last = P;
                return Same >= 30 && F->isActiveWindow();
            },
            10000))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the designer window never settled";
}

TKMPrintable* Obj(const char* Name)
{
    return qobject_cast<TKMPrintable*>(MainReport->FindComponentByName(QLatin1String(Name)));
}

// One turn of the wheel (button 4 up, 5 down) with the pointer at P.
void Wheel(QPoint P, bool Down, int Notches = 1)
{
    xdo::Move(P);
    for (int I = 0; I < Notches; ++I)
        xdo::Do({QStringLiteral("click"), Down ? QStringLiteral("5") : QStringLiteral("4")});
}

} // namespace

// The inspector opens with its first row in view; the wheel over its grid scrolls the grid, not
// the design surface, whichever control has the focus.
KM_CHILD_TEST_F(DesignerAtWork, InspectorOpensAtItsFirstRowAndTakesTheWheel)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    xdo::TWindowManager Wm;
    ASSERT_TRUE(Wm.started());
    bool Seen = false;
    WhenDesignerShown([&](TRepFrm* F) {
        Seen = true;
        TCloseAtEnd Close{F};
        TPromptScript Prompts;
        TkmStringGridEx* Grid = F->Insp()->Grid;
        // As it opens: the first row of the inspector is the top one.
        EXPECT_TRUE(QTest::qWaitFor([&] { return Grid->isVisible(); }, 5000));
        EXPECT_EQ(Grid->TopRow(), 0) << "row " << Grid->Row() << " of " << Grid->RowCount() << ", viewport "
                                     << Grid->viewport()->height() << ", visible rows " << Grid->VisibleRowCount();
        F->setGeometry(0, 0, 1200, 700);
        ASSERT_TRUE(Settled(F));
        EXPECT_EQ(Grid->TopRow(), 0);

        // A label selected on the surface by a click: its rows are more than the grid shows.
        TkmReportDesignerBox* Box = F->ReportDesignerBox;
        const QRect R = Box->GetSelectedObjectScreenRect(Obj("Label6"));
        xdo::Click(Box->PaintBox()->mapToGlobal(R.center()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Box->SelectedObjects().size() == 1; }, 3000));
        ASSERT_TRUE(Box->hasFocus());
        ASSERT_GT(Grid->RowCount(), Grid->VisibleRowCount()) << "the grid shows every row";
        EXPECT_EQ(Grid->TopRow(), 0);

        // The wheel over the grid while the surface has the focus: the grid's current row moves
        // down a row a notch, and the grid scrolls once it passes the grid's last row in view.
        const int SurfaceY = Box->verticalScrollBar()->value();
        const qint32 Row0 = Grid->Row();
        const int Notches = Grid->VisibleRowCount() + 1;
        const QPoint OverGrid = Grid->viewport()->mapToGlobal(Grid->viewport()->rect().center());
        Wheel(OverGrid, true, Notches);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Grid->Row() == Row0 + Notches; }, 3000)) << Grid->Row() - Row0;
        EXPECT_GT(Grid->TopRow(), 0) << "the grid did not scroll";
        EXPECT_EQ(Box->verticalScrollBar()->value(), SurfaceY) << "the surface scrolled";
        // Back up to the first row and beyond: the grid stays at its first row, the surface does
        // not take the turns over.
        Wheel(OverGrid, false, Notches + Row0 + 2);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Grid->Row() == 0 && Grid->TopRow() == 0; }, 3000));
        EXPECT_EQ(Box->verticalScrollBar()->value(), SurfaceY) << "the surface scrolled";

        // Back on the surface, the wheel over it scrolls the surface.
        xdo::Click(Box->PaintBox()->mapToGlobal(R.center()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Box->hasFocus(); }, 3000));
        ASSERT_GT(Box->verticalScrollBar()->maximum(), 0);
        const qint32 Top = Grid->TopRow(), Row = Grid->Row();
        Wheel(Box->viewport()->mapToGlobal(Box->viewport()->rect().center()), true);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Box->verticalScrollBar()->value() > SurfaceY; }, 3000));
        EXPECT_EQ(Grid->TopRow(), Top);
        EXPECT_EQ(Grid->Row(), Row);
    });
    Form->DesignTabs->setCurrentIndex(3);
    EXPECT_TRUE(Seen);
}

TEST(DesignerAtWorkX, InspectorOpensAtItsFirstRowAndTakesTheWheel)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    KM_REQUIRE_PROGRAM("xdotool");
    KM_REQUIRE_PROGRAM("openbox");
    RunUnderXvfb("InspectorOpensAtItsFirstRowAndTakesTheWheel");
}
