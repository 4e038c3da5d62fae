// Text output in the platform's manner: MulDiv rounding, DrawText line breaking, measuring,
// alignment and clipping, and rotated text placed at its reference point, checked on the ink
// drawn into images.
#include "kmGdiLines.h"
#include "kmGdiRect.h"
#include "kmGdiText.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "kmTestSupport.h"

using namespace kmGdi;
using kmtest::InkBox;

namespace {

QImage WhiteImage(int W, int H)
{
    QImage Image(W, H, QImage::Format_RGB32);
    Image.fill(Qt::white);
    return Image;
}

QFont Arial()
{
    return CreateGdiFont(QStringLiteral("Arial"), -MulDiv(10, 96, 72));
}

TEST(GdiText, MulDivRoundsHalvesAwayFromZero)
{
    EXPECT_EQ(MulDiv(10, 96, 72), 13);
    EXPECT_EQ(MulDiv(3, 1, 2), 2);
    EXPECT_EQ(MulDiv(-3, 1, 2), -2);
    EXPECT_EQ(MulDiv(5, 1, 4), 1);
    EXPECT_EQ(MulDiv(7, 8, 0), -1);
    EXPECT_EQ(MulDiv(2000000000, 3, 4), 1500000000) << "no overflow in the product";
    EXPECT_EQ(Arial().pixelSize(), 13);
    EXPECT_FALSE(Arial().kerning());
    // A positive height is the whole cell.
    EXPECT_EQ(QFontMetrics(CreateGdiFont(QStringLiteral("Arial"), 30)).height(), 30);
}

TEST(GdiText, WordBreaksLinesAndMeasuring)
{
    const QFont Font = Arial();
    const QFontMetrics FM(Font);
    const int LH = FM.height();
    const int Two = FM.horizontalAdvance(QStringLiteral("aaa bbb"));
    struct TCase {
        const char* Text;
        int Width;
        quint32 Format;
        int Lines;
        int Widest;  // -1: the width of "aaa bbb"
    };
    const TCase Cases[] = {
        {"aaa bbb ccc", Two + 2, dtWordBreak, 2, -1},
        {"aaa bbb ccc", 1000, dtWordBreak, 1, FM.horizontalAdvance(QStringLiteral("aaa bbb ccc"))},
        {"aaa bbb ccc", 1000, 0, 1, FM.horizontalAdvance(QStringLiteral("aaa bbb ccc"))},
        {"aaa\r\nbbb\nccc\rddd", 1000, 0, 4, FM.horizontalAdvance(QStringLiteral("aaa"))},
        {"aaa\r\nbbb", 1000, dtSingleLine, 1, -2},
        {"", 1000, dtWordBreak, 1, 0},
        // A word wider than the rectangle keeps a line of its own.
        {"aaaaaaaaaaaaaaaa b", 20, dtWordBreak, 2, FM.horizontalAdvance(QStringLiteral("aaaaaaaaaaaaaaaa"))},
        // A blank at the end counts (measuring a text with a blank appended).
        {"aaa ", 1000, dtWordBreak, 1, FM.horizontalAdvance(QStringLiteral("aaa "))},
        {"a\tb", 1000, dtExpandTabs, 1, 8 * FM.averageCharWidth() + FM.horizontalAdvance(QStringLiteral("b"))},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Text);
        QRect R(5, 7, C.Width, 0);
        const int H = CalcTextRect(Font, QString::fromLatin1(C.Text), R, C.Format);
        EXPECT_EQ(H, C.Lines * LH);
        EXPECT_EQ(R.x(), 5);
        EXPECT_EQ(R.y(), 7);
        EXPECT_EQ(R.height(), C.Lines * LH);
        if (C.Widest == -1) {
            EXPECT_EQ(R.width(), Two);
        } else if (C.Widest >= 0) {
            EXPECT_EQ(R.width(), C.Widest);
        }
    }
    // Measuring through a canvas gives the same and draws nothing.
    QImage Image = WhiteImage(200, 50);
    QPainter P(&Image);
    P.setFont(Font);
    QRect R(0, 0, Two + 2, 0);
    EXPECT_EQ(kmGdi::DrawText(P, QStringLiteral("aaa bbb ccc"), R, dtWordBreak | dtCalcRect), 2 * LH);
    P.end();
    EXPECT_TRUE(InkBox(Image).isNull());
}

TEST(GdiText, AlignmentAndClipping)
{
    const QFont Font = Arial();
    const QFontMetrics FM(Font);
    struct TCase {
        quint32 Format;
        const char* Name;
    };
    const QRect Box(20, 10, 160, 40);
    const QString Text = QStringLiteral("HHHH");
    const int W = FM.horizontalAdvance(Text);
    for (const TCase& C : {TCase{dtLeft | dtSingleLine, "left"}, TCase{dtRight | dtSingleLine | dtBottom, "right bottom"},
                           TCase{dtCenter | dtSingleLine | dtVCenter, "centre"}}) {
        SCOPED_TRACE(C.Name);
        QImage Image = WhiteImage(200, 60);
        QPainter P(&Image);
        P.setFont(Font);
        P.setPen(Qt::black);
        QRect R = Box;
        kmGdi::DrawText(P, Text, R, C.Format);
        P.end();
        const QRect Ink = InkBox(Image);
        ASSERT_FALSE(Ink.isNull());
        // "H" has small side bearings: the ink lies within two pixels of the text's advance.
        int ExpectedLeft = Box.x();
        if (C.Format & dtRight)
            ExpectedLeft = RectRight(Box) - W;
        else if (C.Format & dtCenter)
            ExpectedLeft = Box.x() + (Box.width() - W) / 2;
        EXPECT_NEAR(Ink.x(), ExpectedLeft, 2);
        EXPECT_NEAR(RectRight(Ink), ExpectedLeft + W, 2);
        int LineTop = Box.y();
        if (C.Format & dtBottom)
            LineTop = RectBottom(Box) - FM.height();
        else if (C.Format & dtVCenter)
            LineTop = Box.y() + (Box.height() - FM.height()) / 2;
        // The ink of "H" stands on the baseline and reaches up to the cap height.
        EXPECT_NEAR(RectBottom(Ink), LineTop + FM.ascent(), 1);
        EXPECT_NEAR(Ink.y(), LineTop + FM.ascent() - FM.capHeight(), 2);
    }

    // Text wider than its rectangle is cut at the rectangle's edges, unless told not to be.
    QImage Image = WhiteImage(200, 60);
    QPainter P(&Image);
    P.setFont(Font);
    P.setPen(Qt::black);
    QRect R(10, 10, 20, 12);
    kmGdi::DrawText(P, QStringLiteral("HHHHHHHHHHHH"), R, dtLeft | dtSingleLine);
    P.end();
    const QRect Ink = InkBox(Image);
    EXPECT_GE(Ink.x(), 10);
    EXPECT_LE(RectRight(Ink), 30);
    EXPECT_LE(RectBottom(Ink), 22);
}

TEST(GdiText, WrappedLinesEachAligned)
{
    const QFont Font = Arial();
    const QFontMetrics FM(Font);
    const QString Text = QStringLiteral("HH HHHHHH");
    const int Wide = FM.horizontalAdvance(QStringLiteral("HHHHHH"));
    QImage Image = WhiteImage(200, 60);
    QPainter P(&Image);
    P.setFont(Font);
    P.setPen(Qt::black);
    QRect R(10, 5, Wide + 4, 50);
    kmGdi::DrawText(P, Text, R, dtRight | dtWordBreak);
    P.end();
    // Two lines, each ending at the right edge.
    const int LH = FM.height();
    for (int Line = 0; Line < 2; ++Line) {
        const QImage Strip = Image.copy(0, 5 + Line * LH, 200, LH);
        const QRect Ink = InkBox(Strip);
        ASSERT_FALSE(Ink.isNull()) << Line;
        EXPECT_NEAR(RectRight(Ink), 10 + Wide + 4, 2) << Line;
    }
    EXPECT_TRUE(InkBox(Image.copy(0, 5 + 2 * LH, 200, 60 - 5 - 2 * LH)).isNull());
}

TEST(GdiText, RotatedTextAroundItsReferencePoint)
{
    const QFont Font = Arial();
    const QFontMetrics FM(Font);
    const QString Text = QStringLiteral("HHHHHH");
    const int W = FM.horizontalAdvance(Text);
    struct TCase {
        int Escapement;
        quint32 Align;
        QRect Cell;  // where the text's cell lies around the point (100, 100)
    };
    const int H = FM.height();
    const TCase Cases[] = {
        {900, taLeft, RectLTRB(100, 100 - W, 100 + H, 100)},
        {900, taRight, RectLTRB(100, 100, 100 + H, 100 + W)},
        {1800, taCenter, RectLTRB(100 - W / 2, 100 - H, 100 + W / 2, 100)},
        {2700, taLeft, RectLTRB(100 - H, 100, 100, 100 + W)},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Escapement);
        QImage Image = WhiteImage(200, 200);
        QPainter P(&Image);
        P.setFont(Font);
        P.setPen(Qt::black);
        TextOutRotated(P, 100, 100, Text, C.Escapement, C.Align);
        P.end();
        const QRect Ink = InkBox(Image);
        ASSERT_FALSE(Ink.isNull());
        // The ink lies inside the cell, and spans its long side up to the side bearings.
        EXPECT_TRUE(C.Cell.adjusted(-1, -1, 1, 1).contains(Ink)) << Ink.x() << "," << Ink.y() << " "
                                                                   << Ink.width() << "x" << Ink.height();
        EXPECT_GE(std::max(Ink.width(), Ink.height()), W - 4);
    }
    // Clipping to a rectangle keeps the ink inside it.
    QImage Image = WhiteImage(200, 200);
    QPainter P(&Image);
    P.setFont(Font);
    P.setPen(Qt::black);
    const QRect Clip(90, 80, 30, 20);
    TextOutRotated(P, 100, 100, Text, 900, taLeft, &Clip);
    P.end();
    EXPECT_TRUE(Clip.contains(InkBox(Image)));
}

TEST(GdiLines, DashPatternsAndExcludedEnds)
{
    QImage Image = WhiteImage(60, 10);
    QPainter P(&Image);
    StyledLine(P, {0, 1}, {40, 1}, Qt::black, 2);
    StyledLine(P, {0, 3}, {40, 3}, Qt::black, 1);
    StyledLine(P, {0, 5}, {10, 5}, Qt::black, 0);
    StyledLine(P, {0, 7}, {10, 7}, Qt::black, 5);
    StyledLine(P, {50, 8}, {50, 0}, Qt::black, 0);
    P.end();
    auto Row = [&](int Y, int N) {
        QString S;
        for (int X = 0; X < N; ++X)
            S += QColor(Image.pixel(X, Y)) == QColor(Qt::black) ? u'#' : u'.';
        return S;
    };
    EXPECT_EQ(Row(1, 14), QStringLiteral("###...###...##"));
    EXPECT_EQ(Row(3, 26), QStringLiteral("##################......##"));
    EXPECT_EQ(Row(5, 12), QStringLiteral("##########.."));
    EXPECT_EQ(Row(7, 12), QStringLiteral("............"));
    EXPECT_EQ(QColor(Image.pixel(50, 8)), QColor(Qt::black));
    EXPECT_EQ(QColor(Image.pixel(50, 1)), QColor(Qt::black));
    EXPECT_EQ(QColor(Image.pixel(50, 0)), QColor(Qt::white)) << "the end point is left out";
}

} // namespace
