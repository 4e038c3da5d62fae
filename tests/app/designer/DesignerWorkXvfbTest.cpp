// The designer as a user works in it on a real X server with a window manager (openbox), every
// press, drag and wheel turn sent through the server (xdotool): the inspector as it opens and
// under the wheel, the words of the report's option rows, a new label's caption.
#include <gtest/gtest.h>

#include "DesignerFixture.h"
#include "FindReplace.h"
#include "kmHint.h"
#include "Insp.h"
#include "InspRows.h"
#include "KMReport_Printable.h"
#include "KMReport_TextObjects.h"
#include "Prompt.h"
#include "PropEdFrm.h"
#include "KMReport_Options.h"
#include "RepTree.h"
#include "kmLang.h"
#include "kmReportDesigner.h"
#include "kmSQLSynEdit.h"
#include "KMButton.h"
#include "KMCtrl_Combos.h"
#include "Rep.h"
#include "kmStringGrid.h"
#include "kmTestSupport.h"
#include "kmUserPath.h"
#include "kmXdo.h"

#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QTabBar>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRegularExpression>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QTimer>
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

// A label in a face that is not installed (the examples use Arial) shows that name in the font
// box; a face chosen from the box's list is written to the template as its family name, without
// the foundry that Qt adds to a family several foundries provide.
KM_CHILD_TEST_F(DesignerAtWork, FontBoxShowsTheLabelsFontAndWritesFamilies)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    xdo::TWindowManager Wm;
    ASSERT_TRUE(Wm.started());
    kmtest::ScratchDir Dir;
    bool Seen = false;
    WhenDesignerShown([&](TRepFrm* F) {
        Seen = true;
        TCloseAtEnd Close{F};
        TPromptScript Prompts;
        F->setGeometry(0, 0, 1200, 800);
        ASSERT_TRUE(Settled(F));
        TkmReportDesignerBox* Box = F->ReportDesignerBox;
        auto* L6 = qobject_cast<TKMLabel*>(Obj("Label6"));
        ASSERT_NE(L6, nullptr);
        ASSERT_EQ(L6->FontName(), QStringLiteral("Arial"));
        const QRect R = Box->GetSelectedObjectScreenRect(L6);
        xdo::Click(Box->PaintBox()->mapToGlobal(R.center()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Box->SelectedObjects().size() == 1; }, 3000));
        EXPECT_EQ(F->FontCombo->currentText(), QStringLiteral("Arial"));
        if (!QFontDatabase::hasFamily(QStringLiteral("Arial"))) {
            EXPECT_TRUE(F->FontCombo->toolTip().contains(QFontInfo(QFont(QStringLiteral("Arial"))).family()))
                << F->FontCombo->toolTip().toStdString();
        }
        // The examples' faces are drawn with faces of the same metrics.
        EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Arial"))).family(), QStringLiteral("Liberation Sans"));
        EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Times New Roman"))).family(), QStringLiteral("Liberation Serif"));
        EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Courier New"))).family(), QStringLiteral("Liberation Mono"));

        // A family from the list, chosen by the pointer and typed letters, as a user does; a
        // family that several foundries provide when the system has one.
        QString Family = QStringLiteral("DejaVu Serif");
        for (const QString& Face : QFontDatabase::families())
            if (Face.startsWith(QLatin1String("C059 [")))
                Family = QStringLiteral("C059");
        xdo::Click(xdo::ScreenRect(F->FontCombo).center());
        QWidget* Popup = F->FontCombo->view()->window();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Popup->isVisible(); }, 3000));
        xdo::Type(Family);
        xdo::Key(QStringLiteral("Return"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Popup->isVisible(); }, 3000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return L6->FontName() != QStringLiteral("Arial"); }, 3000));
        EXPECT_EQ(L6->FontName(), Family);
        EXPECT_EQ(F->FontCombo->currentText(), Family);
        const QString Saved = Dir.file(QStringLiteral("fonts.dtt"));
        MainReport->SaveToFile(Saved);
        QFile In(Saved);
        ASSERT_TRUE(In.open(QIODevice::ReadOnly));
        const QString Text = QString::fromUtf8(In.readAll());
        EXPECT_TRUE(Text.contains(QStringLiteral("FontName = '%1'").arg(Family))) << Family.toStdString();
        EXPECT_FALSE(Text.contains(QRegularExpression(QStringLiteral("FontName = '[^']*\\[")))) << "a foundry tag";
    });
    Form->DesignTabs->setCurrentIndex(3);
    EXPECT_TRUE(Seen);
}

TEST(DesignerAtWorkX, FontBoxShowsTheLabelsFontAndWritesFamilies)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    KM_REQUIRE_PROGRAM("xdotool");
    KM_REQUIRE_PROGRAM("openbox");
    RunUnderXvfb("FontBoxShowsTheLabelsFontAndWritesFamilies");
}

// A label added with the palette and the pointer gets its caption typed into the text editor
// that opens: the label grows from its default width to show the caption whole, and ends at
// the band's right edge when the caption is longer than the band has room for.
KM_CHILD_TEST_F(DesignerAtWork, NewLabelGrowsToItsTypedCaption)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    xdo::TWindowManager Wm;
    ASSERT_TRUE(Wm.started());
    bool Seen = false;
    WhenDesignerShown([&](TRepFrm* F) {
        Seen = true;
        TCloseAtEnd Close{F};
        F->setGeometry(0, 0, 1250, 900);
        ASSERT_TRUE(Settled(F));
        TkmReportDesignerBox* Box = F->ReportDesignerBox;
        // An empty strip at the bottom of the data band to add the labels in.
        TKMBand* Band = MainReport->Bands(biData);
        ASSERT_NE(Band, nullptr);
        Band->SetHeightPix(Band->HeightPix() + 40);
        Box->update();
        // The surface has grown by the strip.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QRect R = Box->GetSelectedObjectScreenRect(Band);
                return !R.isEmpty() && Box->PaintBox()->rect().contains(R.bottomLeft() + QPoint(1, -1));
            },
            3000));
        const TkmReportPageOptions* PO = MainReport->PageOptions();
        const qint32 BandRight = PO->WidthPix() - PO->LeftMarginPix() - PO->RightMarginPix();
        struct TCase {
            const char* Caption;
            qint32 Left;   // from the band's left edge
        };
        for (const TCase& C : {TCase{"Tester B label", 20}, TCase{"A caption far longer than the room left in the band", BandRight - 150}}) {
            const QRect BandRect = Box->GetSelectedObjectScreenRect(Band);
            ASSERT_FALSE(BandRect.isEmpty());
            const QPoint At = Box->PaintBox()->mapToGlobal(BandRect.topLeft() + QPoint(C.Left, BandRect.height() - 20));
            xdo::Click(xdo::ScreenRect(F->LabelBtn).center());
            // The editor of the caption opens with the new label: type into it and press OK.
            apptest::TExpectDialog<TPropEdFrm> Expected;
            bool Typed = false;
            QTimer Watch;
            Watch.setInterval(50);
            QObject::connect(&Watch, &QTimer::timeout, [&] {
                auto* Dlg = qobject_cast<TPropEdFrm*>(QApplication::activeModalWidget());
                if (!Dlg || Typed || !Dlg->isVisible() || !Dlg->Memo1->hasFocus())
                    return;
                Typed = true;
                Watch.stop();
                xdo::Type(QLatin1String(C.Caption));
                xdo::Click(xdo::ScreenRect(Dlg->OKBtn).center());
            });
            Watch.start();
            xdo::Click(At);
            EXPECT_TRUE(QTest::qWaitFor([&] { return Typed && !qobject_cast<TPropEdFrm*>(QApplication::activeModalWidget()); }, 10000)) << C.Caption;
            Watch.stop();
            ASSERT_EQ(Box->SelectedObjects().size(), 1);
            auto* L = qobject_cast<TKMLabel*>(Box->SelectedObjects().first());
            ASSERT_NE(L, nullptr) << C.Caption;
            EXPECT_EQ(L->Owner(), static_cast<TKMComponent*>(Band));
            EXPECT_EQ(L->Text(), QLatin1String(C.Caption));
            const qint32 Want = std::min(std::max(60, L->FittingWidth(L->Text())), BandRight - L->LeftPix());
            EXPECT_GT(Want, 60) << C.Caption;
            EXPECT_EQ(L->WidthPix(), Want) << C.Caption;
            EXPECT_LE(L->LeftPix() + L->WidthPix(), BandRight) << C.Caption;
        }
    });
    Form->DesignTabs->setCurrentIndex(3);
    EXPECT_TRUE(Seen);
}

TEST(DesignerAtWorkX, NewLabelGrowsToItsTypedCaption)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    KM_REQUIRE_PROGRAM("xdotool");
    KM_REQUIRE_PROGRAM("openbox");
    RunUnderXvfb("NewLabelGrowsToItsTypedCaption");
}

// The object tip that the pointer resting on an object shows does not stay on the screen over a
// window opened from the keyboard.
KM_CHILD_TEST_F(DesignerAtWork, ObjectTipLeavesWithTheNextWindow)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    xdo::TWindowManager Wm;
    ASSERT_TRUE(Wm.started());
    bool Seen = false;
    WhenDesignerShown([&](TRepFrm* F) {
        Seen = true;
        TCloseAtEnd Close{F};
        TPromptScript Prompts;
        F->setGeometry(0, 0, 1200, 800);
        ASSERT_TRUE(Settled(F));
        if (!F->NHints->isChecked()) {
            KM_PRESS(F, "NHints");
        }
        TkmReportDesignerBox* Box = F->ReportDesignerBox;
        const QRect R = Box->GetSelectedObjectScreenRect(Obj("Label6"));
        const QPoint At = Box->PaintBox()->mapToGlobal(R.center());
        xdo::Click(At);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Box->hasFocus() && Box->SelectedObjects().size() == 1; }, 3000));
        auto TipShown = [Box] { return Box->HintWindow() && Box->HintWindow()->isVisible(); };
        xdo::Move(At + QPoint(2, 1));
        ASSERT_TRUE(QTest::qWaitFor(TipShown, 5000)) << "no tip over the label";
        // The find dialog, opened by its key, takes the tip's place.
        xdo::Key(QStringLiteral("ctrl+f"));
        TFindDlg* Find = Form->FindDlg;
        ASSERT_TRUE(QTest::qWaitFor([&] { return Find->isVisible() && Find->isActiveWindow(); }, 5000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !TipShown(); }, 3000)) << "the tip stays over the dialog";
        xdo::Key(QStringLiteral("Escape"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Find->isVisible(); }, 3000));
    });
    Form->DesignTabs->setCurrentIndex(3);
    EXPECT_TRUE(Seen);
}

TEST(DesignerAtWorkX, ObjectTipLeavesWithTheNextWindow)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    KM_REQUIRE_PROGRAM("xdotool");
    KM_REQUIRE_PROGRAM("openbox");
    RunUnderXvfb("ObjectTipLeavesWithTheNextWindow");
}

// The designer opened from the main window's designer tab by a click and closed from its own
// File menu by keys: the main window is back on the report text, and its tool bar is there, in
// its place above the editor and drawn on the screen, without another tab chosen first.
KM_CHILD_TEST_F(DesignerAtWork, ReportTextToolBarIsBackWhenTheDesignerCloses)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    xdo::TWindowManager Wm;
    ASSERT_TRUE(Wm.started());
    QTabBar* Tabs = Form->DesignTabs;
    const auto TabCentre = [Tabs](int I) { return Tabs->mapToGlobal(Tabs->tabRect(I).center()); };
    // The report text first, as the user works in it.
    xdo::Click(TabCentre(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->DesignToolPanel->isVisible() && Form->ReportMemo->isVisible(); }, 5000));
    const QRect BarBefore = Form->DesignToolPanel->geometry();
    ASSERT_GT(BarBefore.height(), 0);
    bool Seen = false, Closed = false;
    WhenDesignerShown([&](TRepFrm* F) {
        Seen = true;
        if (!QTest::qWaitFor([&] { return F->isActiveWindow(); }, 5000))
            ADD_FAILURE() << "the designer never became active";
        if (MainReport)
            MainReport->SetModified(false);
        // File > Close from the keyboard.
        xdo::Key(QStringLiteral("alt+f"));
        if (!QTest::qWaitFor([&] { return F->NExit->isVisible() || (QApplication::activePopupWidget() != nullptr); }, 3000))
            ADD_FAILURE() << "the designer's file menu did not open";
        for (int I = 0; I < 50 && QApplication::activePopupWidget(); ++I) {
            auto* Menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (Menu && Menu->activeAction() == F->NExit) {
                xdo::Key(QStringLiteral("Return"));
                break;
            }
            xdo::Key(QStringLiteral("Up"));
        }
        Closed = QTest::qWaitFor([&] { return !F->isVisible(); }, 5000);
    });
    xdo::Click(TabCentre(3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Seen && (!RepFrm || !RepFrm->isVisible()); }, 30000));
    ASSERT_TRUE(Closed) << "the designer did not close from its menu";
    EXPECT_TRUE(QTest::qWaitFor([&] { return Form->isActiveWindow(); }, 5000));

    EXPECT_EQ(Tabs->currentIndex(), 2);
    EXPECT_TRUE(Form->ReportMemo->isVisible());
    QWidget* Bar = Form->DesignToolPanel;
    ASSERT_TRUE(Bar->isVisible()) << "the report text's tool bar is hidden";
    EXPECT_EQ(Bar->geometry(), BarBefore);
    EXPECT_FALSE(Bar->visibleRegion().isEmpty());
    EXPECT_LE(Bar->mapTo(Form, QPoint(0, Bar->height())).y(), Form->ReportMemo->mapTo(Form, QPoint(0, 0)).y());
    ASSERT_TRUE(Form->OpenTextBtn->isVisible());
    // What the screen shows where the first button is: the button as it draws itself.
    const QRect Btn(Form->OpenTextBtn->mapToGlobal(QPoint(0, 0)), Form->OpenTextBtn->size());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage Shown = QGuiApplication::primaryScreen()->grabWindow(0, Btn.x(), Btn.y(), Btn.width(), Btn.height()).toImage();
            const QImage Own = Form->OpenTextBtn->grab().toImage().convertToFormat(Shown.format());
            if (Shown.size() != Own.size())
                return false;
            int Differ = 0;
            for (int Y = 0; Y < Shown.height(); ++Y)
                for (int X = 0; X < Shown.width(); ++X)
                    Differ += Shown.pixel(X, Y) != Own.pixel(X, Y) ? 1 : 0;
            return Differ * 20 < Shown.width() * Shown.height();
        },
        5000))
        << "the screen does not show the tool bar's first button";
}

TEST(DesignerAtWorkX, ReportTextToolBarIsBackWhenTheDesignerCloses)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    KM_REQUIRE_PROGRAM("xdotool");
    KM_REQUIRE_PROGRAM("openbox");
    RunUnderXvfb("ReportTextToolBarIsBackWhenTheDesignerCloses");
}
