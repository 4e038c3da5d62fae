// The three buttons: glyph cells, property rules, groups of soft buttons driven by the mouse,
// the popup button's menu, the push button's modal result, and the faces they paint in each
// state (grabbed and probed).
#include "KMButton.h"

#include "kmTestSupport.h"

#include <QApplication>

#include <QDialog>
#include <QMenu>
#include <QTest>

namespace {

QImage Glyph(int W, int H)
{
    QImage G(W, H, QImage::Format_RGB32);
    G.fill(Qt::magenta);
    return G;
}

// A shown parent with two soft buttons of group 1.
struct TGroup {
    TGroup()
    {
        Parent.resize(100, 40);
        A = new TkmSoftButton(&Parent);
        B = new TkmSoftButton(&Parent);
        A->setGeometry(0, 0, 25, 25);
        B->setGeometry(30, 0, 25, 25);
        A->SetGroupIndex(1);
        B->SetGroupIndex(1);
        Parent.show();
    }
    QWidget Parent;
    TkmSoftButton* A;
    TkmSoftButton* B;
};

} // namespace

TEST(SoftButton, GlyphCellsAndPropertyRules)
{
    TkmSoftButton Button;
    const std::pair<int, int> Cases[] = {{64, 4}, {80, 5}, {96, 1}, {16, 1}};
    for (const auto& [Width, Cells] : Cases) {
        Button.SetNumGlyphs(3);
        Button.SetGlyph(Glyph(Width, 16));
        EXPECT_EQ(Button.NumGlyphs(), Cells) << Width;
    }
    Button.SetNumGlyphs(3);
    Button.SetGlyph(Glyph(70, 16));
    EXPECT_EQ(Button.NumGlyphs(), 3);
    Button.SetNumGlyphs(0);
    EXPECT_EQ(Button.NumGlyphs(), 1);
    Button.SetNumGlyphs(9);
    EXPECT_EQ(Button.NumGlyphs(), 5);
    Button.SetMargin(-5);
    EXPECT_EQ(Button.Margin(), -1);
    Button.SetDown(true);
    EXPECT_FALSE(Button.Down());  // no group
    EXPECT_EQ(Button.size(), QSize(25, 25));
    EXPECT_EQ(Button.Color(), TColor(14079702));
    EXPECT_EQ(ButtonDropDownWidth(31), 13);
    EXPECT_EQ(ButtonDropDownWidth(32), 14);
}

TEST(SoftButton, GroupMembersReleaseEachOther)
{
    TGroup G;
    int Clicks = 0;
    G.A->OnClick = [&](QObject*) { ++Clicks; };
    QTest::mouseClick(G.A, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(G.A->Down());
    EXPECT_EQ(Clicks, 1);
    QTest::mouseClick(G.B, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(G.B->Down());
    EXPECT_FALSE(G.A->Down());
    // Without AllowAllUp a down member stays down when clicked again.
    QTest::mouseClick(G.B, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(G.B->Down());
    G.B->SetDown(false);
    EXPECT_TRUE(G.B->Down());
    // With AllowAllUp (told to the whole group) it comes up.
    G.A->SetAllowAllUp(true);
    EXPECT_TRUE(G.B->AllowAllUp());
    QTest::mouseClick(G.B, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(G.B->Down());
}

TEST(SoftButton, ReleaseOutsideGivesNoClick)
{
    TGroup G;
    G.A->SetDown(true);
    int Clicks = 0;
    G.A->OnClick = [&](QObject*) { ++Clicks; };
    QTest::mousePress(G.A, Qt::LeftButton, {}, QPoint(5, 5));
    QMouseEvent Move(QEvent::MouseMove, QPointF(60, 5), G.A->mapToGlobal(QPointF(60, 5)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(G.A, &Move);
    QTest::mouseRelease(G.A, Qt::LeftButton, {}, QPoint(60, 5));
    EXPECT_EQ(Clicks, 0);
    EXPECT_TRUE(G.A->Down());
    EXPECT_EQ(G.A->State(), bsExclusive);
}

TEST(PopupButton, MenuAfterClickOrFromTheArrowPart)
{
    QWidget Parent;
    Parent.resize(120, 60);
    auto* Button = new TkmPopupButton(&Parent);
    Button->setGeometry(10, 10, 60, 25);
    QMenu Menu;
    Menu.addAction(QStringLiteral("One"));
    Button->SetDropDownComponent(&Menu);
    Parent.show();
    QStringList Events;
    Button->OnClick = [&](QObject*) { Events << QStringLiteral("click"); };
    Button->OnPopup = [&](QObject*, bool&) { Events << QStringLiteral("popup"); };
    QTest::mouseClick(Button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(Events, QStringList({"click", "popup"}));
    EXPECT_TRUE(Menu.isVisible());
    Menu.hide();

    Events.clear();
    Button->SetSeparateDropDown(true);
    QTest::mouseClick(Button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(Events, QStringList({"click"}));
    Events.clear();
    QTest::mouseClick(Button, Qt::LeftButton, {}, QPoint(55, 5));
    EXPECT_EQ(Events, QStringList({"popup"}));
    EXPECT_TRUE(Menu.isVisible());
    Menu.hide();
    // A press on the arrow released elsewhere does nothing; a handler may suppress the menu.
    Events.clear();
    QTest::mousePress(Button, Qt::LeftButton, {}, QPoint(55, 5));
    QTest::mouseRelease(Button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(Events.isEmpty());
    Button->OnPopup = [&](QObject*, bool& Handled) { Handled = true; };
    QTest::mouseClick(Button, Qt::LeftButton, {}, QPoint(55, 5));
    EXPECT_FALSE(Menu.isVisible());
}

TEST(PushButton, ModalResultClosesItsDialog)
{
    QDialog Dialog;
    auto* Button = new TKMButton(&Dialog);
    Button->SetModalResult(6);
    Dialog.show();
    Button->click();
    EXPECT_EQ(Dialog.result(), 6);
    EXPECT_FALSE(Dialog.isVisible());
    EXPECT_EQ(Button->FocusedTextColor(), 255);
}

TEST(PushButton, FacesInEachState)
{
    QWidget Parent;
    Parent.resize(200, 60);
    auto* Button = new TKMButton(&Parent);
    Button->setGeometry(10, 10, 92, 26);
    Button->setText(QStringLiteral("&Open"));
    Parent.show();
    const QColor Face = ToQColor(clBtnFace);
    auto Probe = [&]() { return Button->grab().toImage(); };
    QImage Normal = Probe();
    EXPECT_EQ(Normal.pixelColor(0, 13), ToQColor(cl3DDkShadow));  // frame
    EXPECT_EQ(Normal.pixelColor(1, 13), ToQColor(clBtnHighlight));
    // Bold caption when default: more ink than the plain caption.
    auto Ink = [](const QImage& Img) {
        int N = 0;
        for (int Y = 3; Y < Img.height() - 3; ++Y)
            for (int X = 3; X < Img.width() - 3; ++X)
                if (Img.pixelColor(X, Y).lightness() < 80)
                    ++N;
        return N;
    };
    const int Plain = Ink(Normal);
    EXPECT_GT(Plain, 20);
    Button->setDefault(true);
    EXPECT_GT(Ink(Probe()), Plain);
    Button->setDefault(false);
    // Down: the pressed frame; disabled: a grey embossed caption.
    Button->setDown(true);
    QImage Down = Probe();
    EXPECT_NE(Down.pixelColor(0, 13), Normal.pixelColor(0, 13));
    Button->setDown(false);
    Button->setEnabled(false);
    QImage Off = Probe();
    EXPECT_EQ(Off.pixelColor(0, 13), ToQColor(clBtnShadow));
    EXPECT_EQ(Ink(Off), 0);
    (void)Face;
}

TEST(SoftButton, FacesInEachState)
{
    QWidget Parent;
    Parent.resize(60, 40);
    auto* Button = new TkmSoftButton(&Parent);
    Button->setGeometry(5, 5, 25, 25);
    // Four 8 x 8 cells: normal red, disabled grey, hot yellow, pressed blue; magenta is left out.
    QImage G(32, 8, QImage::Format_RGB32);
    G.fill(Qt::magenta);
    const QColor Cells[] = {Qt::red, Qt::gray, Qt::yellow, Qt::blue};
    for (int K = 0; K < 4; ++K)
        for (int Y = 2; Y < 6; ++Y)
            for (int X = 2; X < 6; ++X)
                G.setPixelColor(8 * K + X, Y, Cells[K]);
    Button->SetGlyph(G);
    ASSERT_EQ(Button->NumGlyphs(), 4);
    Parent.show();
    auto Centre = [&] {
        const QImage Img = Button->grab().toImage();
        // A pressed glyph of a button of 20 pixels or more moves one pixel down and right.
        return std::make_pair(Img.pixelColor(12, 12), Img.pixelColor(13, 13));
    };
    EXPECT_EQ(Centre().first, QColor(Qt::red));
    QEvent Enter(QEvent::Enter);
    QApplication::sendEvent(Button, &Enter);
    EXPECT_TRUE(Button->Hot());
    EXPECT_EQ(Centre().first, QColor(Qt::yellow));
    QEvent Leave(QEvent::Leave);
    QApplication::sendEvent(Button, &Leave);
    Button->SetGroupIndex(3);
    Button->SetDown(true);
    EXPECT_EQ(Centre().second, QColor(Qt::blue));
    Button->SetAllowAllUp(true);
    Button->SetDown(false);
    Button->setEnabled(false);
    EXPECT_EQ(Centre().first, QColor(Qt::gray));
    // The frame of the raised face and the light grey colour of a soft button.
    Button->setEnabled(true);
    const QImage Img = Button->grab().toImage();
    EXPECT_EQ(Img.pixelColor(0, 12), ToQColor(cl3DDkShadow));
    EXPECT_EQ(Img.pixelColor(1, 12), ToQColor(clBtnHighlight));
}
