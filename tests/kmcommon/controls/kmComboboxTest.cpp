// The info combo box: read-only input filter, its colours, the new text and the information
// text in the edit part, ActualText and the Modified flag.
#include "kmCombobox.h"

#include "kmGdiColor.h"
#include "kmTestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

namespace {

// How many pixels of the edit part are near this pure colour (text is smoothed): its strong
// components high, the others low.
int CountColour(QWidget& W, const QColor& C)
{
    const QImage Img = W.grab().toImage();
    const auto Near = [](int Got, int Want) { return Want ? Got > 150 : Got < 110; };
    int N = 0;
    for (int Y = 0; Y < Img.height(); ++Y)
        for (int X = 0; X < Img.width() - 20; ++X) {
            const QColor P = Img.pixelColor(X, Y);
            if (Near(P.red(), C.red()) && Near(P.green(), C.green()) && Near(P.blue(), C.blue()))
                ++N;
        }
    return N;
}

} // namespace

TEST(InfoCombo, ReadOnlySwallowsTypingButNotNavigation)
{
    TKMCombobox C;
    C.SetStyle(csDropDownList);
    C.SetItems({QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")});
    C.SetItemIndex(0);
    int Changes = 0;
    C.OnChange = [&](QObject*) { ++Changes; };
    C.SetReadOnly(true);
    C.show();
    QTest::keyClick(&C, Qt::Key_G);  // a letter would jump to "gamma"
    EXPECT_EQ(C.ItemIndex(), 0);
    QTest::keyClick(&C, Qt::Key_Down);
    EXPECT_EQ(C.ItemIndex(), 1);
    EXPECT_EQ(Changes, 1);
    EXPECT_TRUE(C.Modified());
    // Ctrl+C passes, other keys with Ctrl do not; the right button is swallowed.
    QKeyEvent CtrlC(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
    QKeyEvent CtrlV(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    QKeyEvent Up(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QMouseEvent Right(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QMouseEvent Left(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QObject& Filter = C;  // the filter that the combo puts on itself, its edit and its list
    EXPECT_TRUE(Filter.eventFilter(&C, &CtrlV));
    EXPECT_TRUE(Filter.eventFilter(&C, &Up));
    EXPECT_TRUE(Filter.eventFilter(&C, &Right));
    EXPECT_FALSE(Filter.eventFilter(&C, &CtrlC));
    EXPECT_FALSE(Filter.eventFilter(&C, &Left));
    C.SetReadOnly(false);
    EXPECT_FALSE(Filter.eventFilter(&C, &CtrlV));
    QTest::keyClick(&C, Qt::Key_G);
    EXPECT_EQ(C.ItemIndex(), 2);
}

TEST(InfoCombo, ReadOnlyColours)
{
    struct TCase {
        TColor ReadOnlyColor;
        TColor WhileReadOnly;
    };
    for (const TCase T : {TCase{kmGdiColor::clNone, clWindow}, TCase{0x00FFFF, 0x00FFFF}}) {
        TKMCombobox C;
        C.SetReadOnlyColor(T.ReadOnlyColor);
        C.SetReadOnly(true);
        EXPECT_EQ(C.Color(), T.WhileReadOnly);
        C.SetReadOnly(false);
        EXPECT_EQ(C.Color(), clWindow);
    }
}

TEST(InfoCombo, NewTextInfoTextAndActualText)
{
    TKMCombobox C;
    C.SetStyle(csDropDownList);
    C.resize(160, 24);
    C.SetItems({QStringLiteral("one"), QStringLiteral("two")});
    C.SetInfoText(QStringLiteral("choose a data source"));
    const QColor Red(255, 0, 0);
    // An empty combo shows the information text in red.
    EXPECT_GT(CountColour(C, Red), 10);
    // A new text wins and is what ActualText gives.
    C.SetNewText(QStringLiteral("three"));
    EXPECT_EQ(CountColour(C, Red), 0);
    EXPECT_EQ(C.ActualText(), QStringLiteral("three"));
    EXPECT_GT(kmtest::InkBox(C.grab().toImage().copy(0, 0, 100, 24)).width(), 10);
    // The value joins the items and is picked: the new text goes.
    C.AddItem(QStringLiteral("three"));
    C.show();
    C.setFocus();
    QTest::keyClick(&C, Qt::Key_End);
    EXPECT_EQ(C.Text(), QStringLiteral("three"));
    EXPECT_EQ(C.NewText(), QString());
    EXPECT_TRUE(C.Modified());
    // An item selected wins over the information text.
    C.SetInfoTextColor(0x00FF00);
    EXPECT_EQ(CountColour(C, QColor(0, 255, 0)), 0);
    C.SetItemIndex(-1);
    C.clearFocus();
    C.hide();
    EXPECT_GT(CountColour(C, QColor(0, 255, 0)), 10);

    // An editable combo with empty text: ActualText is that empty text.
    TKMCombobox E;
    E.SetStyle(csDropDown);
    E.SetNewText(QStringLiteral("x"));
    EXPECT_EQ(E.ActualText(), QString());
}
