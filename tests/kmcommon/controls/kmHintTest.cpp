// The hint windows' sizes and pictures: cell notes with their symbols, title hints, and the
// aligned name-value lists.
#include "kmHint.h"

#include "kmGraphicUtils.h"
#include "kmTestSupport.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

int TextHeightOf(TkmHintWindow& Hint)
{
    return QFontMetrics(Hint.font()).ascent() + QFontMetrics(Hint.font()).descent();
}

// Whether a pixel is drawn mostly in Ink over Background: the anti-aliased stems of the
// program's face (Tahoma at 8 points) seldom give a pixel of the pen's exact colour.
bool IsMostlyInk(const QColor& P, const QColor& Ink, const QColor& Background)
{
    auto D = [&](const QColor& C) {
        const int R = P.red() - C.red(), G = P.green() - C.green(), B = P.blue() - C.blue();
        return R * R + G * G + B * B;
    };
    return D(Ink) < D(Background);
}

} // namespace

TEST(Hints, CellNotes)
{
    TkmHint Hint;
    const QString Text = QStringLiteral("Value out of range");
    const QRect Plain = Hint.CalcHintRect(300, Text, QString());
    QRect R = Hint.CalcHintRect(300, Text, QStringLiteral("CellNoteStyle: warning"));
    EXPECT_EQ(Hint.CellNoteStyle(), cnsWarning);
    EXPECT_EQ(R.width(), Plain.width() + 16);
    Hint.ActivateHintData(QRect(QPoint(0, 0), R.size()), Text, QStringLiteral("CellNoteStyle: warning"));
    QImage Img = Hint.grab().toImage();
    int Orange = 0;
    for (int Y = 0; Y < Img.height(); ++Y)
        for (int X = 0; X < 16; ++X)
            if (IsMostlyInk(Img.pixelColor(X, Y), ToQColor(TColor(7905535)), ToQColor(clInfoBk)))
                ++Orange;
    EXPECT_GT(Orange, 3);
    R = Hint.CalcHintRect(300, Text, QStringLiteral("CellNoteStyle:"));
    EXPECT_EQ(R.width(), Plain.width());
    EXPECT_EQ(Hint.CellNoteStyle(), cnsNone);
    // The error cross: red pixels around the column's centre.
    R = Hint.CalcHintRect(300, Text, QStringLiteral("CellNoteStyle:Error"));
    Hint.ActivateHintData(QRect(QPoint(0, 0), R.size()), Text, QStringLiteral("CellNoteStyle:Error"));
    Img = Hint.grab().toImage();
    const int Cx = 16 / 2 - 1, Cy = Img.height() / 2;
    EXPECT_EQ(Img.pixelColor(Cx, Cy), QColor(Qt::red));
    EXPECT_EQ(Img.pixelColor(Cx + 3, Cy + 3), QColor(Qt::red));
    EXPECT_EQ(Img.pixelColor(Cx - 3, Cy + 3), QColor(Qt::red));
    Hint.hide();
}

TEST(Hints, TitleHints)
{
    TkmHint Hint;
    const QString Text = QStringLiteral("Customer: the buyer of the order");
    const QRect Plain = Hint.CalcHintRect(400, Text, QString());
    const QRect Titled = Hint.CalcHintRect(400, Text, QStringLiteral(": "));
    EXPECT_FALSE(Hint.Increased());
    EXPECT_GT(Titled.width(), Plain.width());
    // A separator missing from the text, or only at its start, gives the plain hint.
    EXPECT_EQ(Hint.CalcHintRect(400, Text, QStringLiteral("#")), Plain);
    EXPECT_EQ(Hint.CalcHintRect(400, QStringLiteral(": x"), QStringLiteral(": ")),
              Hint.CalcHintRect(400, QStringLiteral(": x"), QString()));
    // Three lines or more: the title gets a line of its own.
    const QString Long = QStringLiteral("Title: one two three four five six seven eight nine ten eleven twelve");
    const QRect Narrow = Hint.CalcHintRect(60, Long, QString());
    const QRect Own = Hint.CalcHintRect(60, Long, QStringLiteral(": "));
    EXPECT_TRUE(Hint.Increased());
    EXPECT_EQ(Own.height(), Narrow.height() + TextHeightOf(Hint) + 2);
    EXPECT_EQ(Own.width(), Narrow.width() + 4);
}

TEST(Hints, PropertyLists)
{
    TkmHintPropertyList Hint;
    const QString Text = QStringLiteral("Sales database\nPostgreSQL 15\nServer: db.example\nUser: report\nPort: 5432");
    const QString Data = QStringLiteral("<ListItemSeparator>: </ListItemSeparator><ListTitle>Connection</ListTitle>"
                                        "<ListStartLine>3</ListStartLine><SeparateList>true</SeparateList>");
    const QRect R = Hint.CalcHintRect(600, Text, Data);
    const int TH = TextHeightOf(Hint);
    EXPECT_EQ(R.height(), (5 + 1) * TH + 3 + 3 + 4);
    EXPECT_TRUE(Hint.SeparateList());
    EXPECT_GT(Hint.MaxNameWidth(), 2);
    Hint.ActivateHintData(QRect(QPoint(0, 0), R.size()), Text, Data);
    const QImage Img = Hint.grab().toImage();
    // The values start in one column: ink right of MaxNameWidth on each list line.
    for (int Line = 0; Line < 3; ++Line) {
        const int Y0 = 2 + 2 * TH + 3 + TH + 3 + Line * TH;
        bool Ink = false;
        for (int Y = Y0; Y < Y0 + TH; ++Y)
            for (int X = Hint.MaxNameWidth(); X < Hint.MaxNameWidth() + 6; ++X)
                Ink = Ink || Img.pixelColor(X, Y).lightness() < 120;
        EXPECT_TRUE(Ink) << Line;
    }
    Hint.hide();
    // Start line below 1 counts as 1; an "=" separator works as well; plain text without
    // elements gives the plain hint.
    TkmHintPropertyList Other;
    Other.CalcHintRect(600, QStringLiteral("a=1\nb=2"), QStringLiteral("<ListItemSeparator>=</ListItemSeparator><ListStartLine>-2</ListStartLine>"));
    EXPECT_EQ(Other.ListStartLine(), 1);
    TkmHintPropertyList Plain;
    EXPECT_EQ(Plain.CalcHintRect(600, QStringLiteral("a: 1"), QStringLiteral(": ")),
              Plain.CalcHintRect(600, QStringLiteral("a: 1"), QString()));
    // Never wider than the screen.
    const QRect Huge = Plain.CalcHintRect(300, QStringLiteral("n: ") + QStringLiteral("value ").repeated(400),
                                          QStringLiteral("<ListItemSeparator>: </ListItemSeparator>"));
    EXPECT_EQ(Huge.width(), QGuiApplication::primaryScreen()->geometry().width() - 4);
}
