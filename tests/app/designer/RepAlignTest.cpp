// The designer window's align and size commands on an example template: the reference value
// whatever the selection order, the page's edges, bands left out (but for equal heights), one
// undo step for the whole command, and the refusal with fewer than two objects.
#include <gtest/gtest.h>

#include "../main/AppTestSupport.h"
#include "DesignerFixture.h"
#include "KMReport.h"
#include "KMReport_Options.h"
#include "KMReport_Printable.h"
#include "KMReport_Routines.h"
#include "Prompt.h"
#include "Rep.h"
#include "kmDesignerHost.h"
#include "kmPreviewHost.h"
#include "kmLang.h"
#include "KMButton.h"
#include "kmMenu.h"
#include "kmReportDesigner.h"
#include "kmReportPrinter.h"
#include "kmUserPath.h"

#include <QCoreApplication>
#include <QTest>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>

namespace {

// Runs the align and size commands in a real designer window over a loaded template and reads the
// results back in pixels. SetUp loads the report, builds the window over it and shows it. A test
// then typically sets positions with Place, picks objects in a chosen order with Select, presses a
// command by its item or button name and compares tops, lefts, widths or heights. Where Undo
// follows, the old values must return, so starting values are noted before the press.
class DesignerAlign : public DesignerWindowFixture {
protected:
    void SetUp() override
    {
        DesignerWindowFixture::SetUp();
        UpdateDeviceMetrics();
        Report.LoadFromFile(apptest::ExampleReport("invoices.dtt"));
        F = std::make_unique<TRepFrm>();
        F->UpdatePageSize();
        Report.LoadBuilder();
        // The tests count and take back undo steps, so they need a working history; a fatal
        // failure in SetUp keeps the test body from running.
        ASSERT_TRUE(Report.UseUndoRedo());
        // Shown, so that the align commands are pressed from its menu and tool bar.
        F->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(F.get()));
    }
    void TearDown() override
    {
        // The window must go before the base class tears down; left to the member's destructor, it
        // would outlive that call.
        F.reset();
        DesignerWindowFixture::TearDown();
    }
    // Returns null both for a missing name and for an object that is not printable. The check here
    // is non-fatal because a function returning a value cannot use ASSERT, so callers assert the
    // pointer themselves.
    TKMPrintable* Object(const char* Name)
    {
        auto* P = qobject_cast<TKMPrintable*>(Report.FindReportObject(QString::fromLatin1(Name)));
        EXPECT_NE(P, nullptr) << Name;
        return P;
    }
    // Selects the objects in this order (the first alone, the others added).
    void Select(const QList<TKMPrintable*>& Objects)
    {
        F->ReportDesignerBox->DeSelectAll();
        bool First = true;
        for (TKMPrintable* O : Objects) {
            F->ReportDesignerBox->SelectReportObject(O, !First);
            First = false;
        }
        // List equality includes the order, which matters because the first selected object can
        // influence the result, as the bottoms test shows.
        ASSERT_EQ(F->ReportDesignerBox->SelectedObjects(), Objects);
    }
    // Sets positions outside the undo history (as if the template held them).
    static void Place(TKMPrintable* O, qint32 Top, qint32 Height = -1)
    {
        O->OwnReport()->BeginUpdate();
        O->SetTopPix(Top);
        // The default of -1 leaves the height as it is, while 0 would be set like any other
        // height.
        if (Height >= 0)
            O->SetHeightPix(Height);
        O->OwnReport()->EndUpdate();
    }

    std::unique_ptr<TRepFrm> F;
};

TEST_F(DesignerAlign, TopsTakeTheTopmostObjectInAnySelectionOrderAndUndoAsOneStep)
{
    TKMPrintable* A = Object("Label6");
    TKMPrintable* B = Object("Label7");
    TKMPrintable* C = Object("Label8");
    ASSERT_TRUE(A && B && C);
    // The topmost object is B at 10 in the first case and A at 0 in the second, so the expected
    // top does not depend on one particular label.
    const struct {
        std::array<qint32, 3> Tops;
        qint32 Expected;
    } Cases[] = {{{40, 10, 25}, 10}, {{0, 30, 20}, 0}};
    for (const auto& Case : Cases) {
        std::array<TKMPrintable*, 3> Order{A, B, C};
        // next_permutation reaches all six orders only when it starts from the sorted one. The
        // sort is by pointer, so which label comes first at the start may vary, but the set of
        // orders does not.
        std::sort(Order.begin(), Order.end());
        do {
            Place(A, Case.Tops[0]);
            Place(B, Case.Tops[1]);
            Place(C, Case.Tops[2]);
            Select({Order[0], Order[1], Order[2]});
            // Counted after the placing and selecting, so the difference checked below comes from
            // the press alone.
            const qsizetype Steps = Report.UndoRedoManager()->UndoList().size();
            EXPECT_TRUE(kmtest::Press(F.get(), "NTops"));
            for (TKMPrintable* O : {A, B, C})
                EXPECT_EQ(O->TopPix(), Case.Expected) << Case.Tops[0] << "," << Case.Tops[1] << "," << Case.Tops[2]
                                                      << " first " << Order[0]->Name().toStdString();
            // One undo step for the three objects, and one Undo puts every top back.
            EXPECT_EQ(Report.UndoRedoManager()->UndoList().size(), Steps + 1);
            Report.Undo();
            EXPECT_EQ(A->TopPix(), Case.Tops[0]);
            EXPECT_EQ(B->TopPix(), Case.Tops[1]);
            EXPECT_EQ(C->TopPix(), Case.Tops[2]);
        } while (std::next_permutation(Order.begin(), Order.end()));
    }
    EXPECT_TRUE(Script.Shown().isEmpty());
}

TEST_F(DesignerAlign, LeftsTakeTheLeftmostObjectAndTheToolButtonRunsTheSameCommand)
{
    TKMPrintable* A = Object("Label9");
    TKMPrintable* B = Object("Label10");
    ASSERT_TRUE(A && B);
    const qint32 Left = std::min(A->LeftPix(), B->LeftPix());
    // Puts the rightmost label first, so aligning to the first selected object would fail the
    // test. The two lefts must differ: for equal ones both max and min return A.
    Select({std::max(A, B, [](auto* X, auto* Y) { return X->LeftPix() < Y->LeftPix(); }),
            std::min(A, B, [](auto* X, auto* Y) { return X->LeftPix() < Y->LeftPix(); })});
    EXPECT_TRUE(kmtest::Press(F.get(), "LBtn"));
    EXPECT_EQ(A->LeftPix(), Left);
    EXPECT_EQ(B->LeftPix(), Left);
}

TEST_F(DesignerAlign, BottomsStopAtThePageEdge)
{
    const qint32 PageH = Report.PageOptions()->PageH();
    // Keeps the two expected bottoms, 50 and PageH, well apart.
    ASSERT_GT(PageH, 600);
    TKMPrintable* A = Object("Label6");
    TKMPrintable* B = Object("Label7");
    ASSERT_TRUE(A && B);
    // Bottoms at 50 and beyond the page: the first selected decides whether the far one counts.
    const struct {
        // With A first, its bottom of 30 + 20 = 50 is used for both. With B first, its bottom
        // would be PageH + 80 + 20 = PageH + 100, and the result is held at PageH.
        bool FarFirst;
        qint32 Bottom;
    } Cases[] = {{false, 50}, {true, PageH}};
    for (const auto& Case : Cases) {
        Place(A, 30, 20);
        Place(B, PageH + 80, 20);
        Select(Case.FarFirst ? QList<TKMPrintable*>{B, A} : QList<TKMPrintable*>{A, B});
        EXPECT_TRUE(kmtest::Press(F.get(), "NBottoms"));
        EXPECT_EQ(A->TopPix() + A->HeightPix(), Case.Bottom) << Case.FarFirst;
        EXPECT_EQ(B->TopPix() + B->HeightPix(), Case.Bottom) << Case.FarFirst;
        Report.Undo();
        EXPECT_EQ(A->TopPix(), 30);
        EXPECT_EQ(B->TopPix(), PageH + 80);
    }
}

TEST_F(DesignerAlign, EqualWidthsLeavesASelectedBandAloneEqualHeightsTakesIt)
{
    TKMPrintable* Band = Report.Bands(biGroupTotals);
    TKMPrintable* A = Object("Label16");
    TKMPrintable* B = Object("DBText13");
    ASSERT_TRUE(A && B && Band);
    // Taken before any command, as the band must still have this size after the widths command and
    // get this height back after the last Undo.
    const qint32 BandW = Band->WidthPix(), BandH = Band->HeightPix();
    const qint32 Wide = std::max(A->WidthPix(), B->WidthPix());
    // With equal widths the checks below would pass even if the command did nothing.
    ASSERT_NE(A->WidthPix(), B->WidthPix());
    // The band comes first here, so the test also shows that a leading band does not supply the
    // width; Wide is taken from the two labels only.
    Select({Band, A, B});
    EXPECT_TRUE(kmtest::Press(F.get(), "NWidths"));
    EXPECT_EQ(A->WidthPix(), Wide);
    EXPECT_EQ(B->WidthPix(), Wide);
    EXPECT_EQ(Band->WidthPix(), BandW);
    EXPECT_EQ(Band->HeightPix(), BandH);
    Report.Undo();

    // Equal heights: the band is the tallest and the labels grow to it.
    const qint32 Tall = std::max({BandH, A->HeightPix(), B->HeightPix()});
    Select({A, Band, B});
    EXPECT_TRUE(kmtest::Press(F.get(), "HBtn"));
    EXPECT_EQ(A->HeightPix(), Tall);
    EXPECT_EQ(B->HeightPix(), Tall);
    EXPECT_EQ(Band->HeightPix(), Tall);
    // Read after the press this time: one Undo must shorten the list by exactly one and also
    // restore the band's height.
    const qsizetype Steps = Report.UndoRedoManager()->UndoList().size();
    Report.Undo();
    EXPECT_EQ(Report.UndoRedoManager()->UndoList().size(), Steps - 1);
    EXPECT_EQ(Band->HeightPix(), BandH);
}

TEST_F(DesignerAlign, FewerThanTwoObjectsAreRefusedWithTheMessage)
{
    TKMPrintable* A = Object("Label6");
    ASSERT_TRUE(A);
    const qint32 Top = A->TopPix();
    Select({A});
    // The answer is queued before the press because the message comes up while the command runs.
    Script.Answer(IDOK);
    EXPECT_TRUE(kmtest::Press(F.get(), "NTops"));
    // Fatal, since the next lines index the first entry.
    ASSERT_EQ(Script.Shown().size(), 1);
    EXPECT_EQ(Script.Shown()[0].Message, GetLangStr(113));
    EXPECT_EQ(Script.Shown()[0].Icon, MB_ICONWARNING);
    EXPECT_EQ(A->TopPix(), Top);
    // Without this, a missing language text could let two empty strings compare as equal above.
    EXPECT_FALSE(GetLangStr(113).isEmpty());
}

} // namespace

// Each align item of the menu, pressed from the menu with two labels of different places and
// sizes selected, makes its measure the same for both; Undo takes it back.
TEST_F(DesignerAlign, EachAlignItemOfTheMenuMakesItsMeasureEqual)
{
    TKMPrintable* A = Object("Label6");
    TKMPrintable* B = Object("Label7");
    ASSERT_TRUE(A && B);
    // The measures of A and B start at 20 and 50 for tops, 36 and 74 for bottoms, 30 and 140 for
    // lefts, 110 and 260 for rights, 16 and 24 for heights, 80 and 120 for widths. As every pair
    // differs, an item that does nothing is caught.
    const struct {
        const char* Item;
        std::function<qint32(const TKMPrintable*)> Measure;
    } Cases[] = {
        {"NTops", [](const TKMPrintable* O) { return O->TopPix(); }},
        {"NBottoms", [](const TKMPrintable* O) { return O->TopPix() + O->HeightPix(); }},
        {"NLefts", [](const TKMPrintable* O) { return O->LeftPix(); }},
        {"NRights", [](const TKMPrintable* O) { return O->LeftPix() + O->WidthPix(); }},
        {"NHeights", [](const TKMPrintable* O) { return O->HeightPix(); }},
        {"NWidths", [](const TKMPrintable* O) { return O->WidthPix(); }},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Item);
        Report.BeginUpdate();
        // Set anew on each pass, so that no item depends on what the previous one left behind.
        A->SetTopPix(20);
        A->SetHeightPix(16);
        A->SetLeftPix(30);
        A->SetWidthPix(80);
        B->SetTopPix(50);
        B->SetHeightPix(24);
        B->SetLeftPix(140);
        B->SetWidthPix(120);
        Report.EndUpdate();
        ASSERT_NE(Case.Measure(A), Case.Measure(B));
        const qint32 Before = Case.Measure(A);
        Select({A, B});
        EXPECT_TRUE(kmtest::Press(F.get(), Case.Item));
        // Checks only that the two agree; which object supplies the value is covered by the tests
        // above.
        EXPECT_EQ(Case.Measure(A), Case.Measure(B));
        Report.Undo();
        EXPECT_EQ(Case.Measure(A), Before);
    }
    EXPECT_TRUE(Script.Shown().isEmpty());
}
