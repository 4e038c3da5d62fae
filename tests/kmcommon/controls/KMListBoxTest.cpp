// The owner-drawn list box: the filter with its items kept aside, direct search with the
// completing editor, Ctrl+C, the hover item, the full-text hint, the change event and drawing
// with per-item parameters.
#include "KMListBox.h"

#include "kmTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

namespace {

void Fill(TKMListBox& L, const QStringList& Items)
{
    for (const QString& S : Items) {
        TDBObjectAttrs A;
        A.ObjectID = S + QStringLiteral("#id");
        L.AddItem(S, QVariant::fromValue(A));
    }
}

} // namespace

TEST(ListBox, FilterKeepsTheItemsAside)
{
    TKMListBox L;
    Fill(L, {QStringLiteral("Apple"), QStringLiteral("avocado"), QStringLiteral("Banana")});
    L.SetItemIndex(0);
    L.SetFilter(QStringLiteral("A*"));
    EXPECT_EQ(L.ItemTexts(), QStringList{QStringLiteral("Apple")});
    EXPECT_EQ(L.ItemIndex(), 0);
    // Each kept item has its own copy of its attributes.
    EXPECT_EQ(L.ItemObject(0).value<TDBObjectAttrs>().ObjectID, QStringLiteral("Apple#id"));
    L.SetFilter(QString());
    EXPECT_EQ(L.ItemTexts(), (QStringList{QStringLiteral("Apple"), QStringLiteral("avocado"), QStringLiteral("Banana")}));
    EXPECT_EQ(L.ItemIndex(), 0);
    EXPECT_EQ(L.ItemObject(2).value<TDBObjectAttrs>().ObjectID, QStringLiteral("Banana#id"));
    EXPECT_TRUE(L.AllItems().isEmpty());
    // A second mask filters what the first left; clearing gives back the list before it.
    L.SetFilter(QStringLiteral("A*"));
    L.SetFilter(QStringLiteral("B*"));
    EXPECT_EQ(L.Count(), 0);
    L.SetFilter(QString());
    EXPECT_EQ(L.ItemTexts(), QStringList{QStringLiteral("Apple")});
    // Clear empties items, the kept items and the mask.
    L.SetFilter(QStringLiteral("x*"));
    L.Clear();
    EXPECT_EQ(L.Filter(), QString());
    EXPECT_TRUE(L.AllItems().isEmpty());
    // The list's items drop their attributes on request.
    Fill(L, {QStringLiteral("q")});
    FreeDBObjectAttrsInList(&L);
    EXPECT_FALSE(L.ItemObject(0).isValid());
}

TEST(ListBox, DirectSearchCompletesAndSelects)
{
    TKMListBox L;
    L.SetDirectSearch(true);
    Fill(L, {QStringLiteral("Beta"), QStringLiteral("Gamma")});
    int Clicks = 0;
    L.OnClick = [&](QObject*) { ++Clicks; };
    L.resize(200, 150);
    L.show();
    L.setFocus();
    QApplication::processEvents();
    // Keys that never open the editor.
    for (auto [Key, Mods, Text] : {std::tuple{Qt::Key_Space, Qt::NoModifier, " "},
                                   std::tuple{Qt::Key_Return, Qt::NoModifier, "\r"},
                                   std::tuple{Qt::Key_Backspace, Qt::NoModifier, "\b"},
                                   std::tuple{Qt::Key_G, Qt::ControlModifier, "\x07"}}) {
        QKeyEvent E(QEvent::KeyPress, Key, Mods, QString::fromLatin1(Text));
        QApplication::sendEvent(&L, &E);
        EXPECT_FALSE(L.EditorVisible());
    }
    QTest::keyClick(&L, Qt::Key_B, Qt::NoModifier);
    ASSERT_TRUE(L.EditorVisible());
    ASSERT_NE(L.Editor(), nullptr);
    EXPECT_EQ(L.Editor()->text(), QStringLiteral("beta"));
    EXPECT_EQ(L.Editor()->selectedText(), QStringLiteral("eta"));
    QTest::keyClick(L.Editor(), Qt::Key_Return);
    EXPECT_EQ(L.ItemIndex(), 0);
    EXPECT_EQ(Clicks, 1);
    QApplication::processEvents();
    EXPECT_FALSE(L.EditorVisible());
    EXPECT_EQ(L.Editor(), nullptr);
    // Escape closes the editor without selecting.
    QTest::keyClick(&L, Qt::Key_G);
    ASSERT_TRUE(L.EditorVisible());
    QTest::keyClick(L.Editor(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(L.EditorVisible());
    EXPECT_EQ(L.ItemIndex(), 0);
}

TEST(ListBox, CopyHoverHintAndChange)
{
    struct TCase {
        bool Multi;
        QList<int> Selected;
        QString Want;
    };
    const TCase Cases[] = {
        {true, {0, 2}, QStringLiteral("one\r\nthree\r\n")},
        {true, {1}, QStringLiteral("two")},
        {false, {1}, QStringLiteral("two")},
    };
    for (const TCase& C : Cases) {
        TKMListBox L;
        Fill(L, {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
        L.SetMultiSelect(C.Multi);
        for (int I : C.Selected) {
            if (C.Multi)
                L.SetSelected(I, true);
            else
                L.SetItemIndex(I);
        }
        QApplication::clipboard()->clear();
        QTest::keyClick(&L, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QApplication::clipboard()->text(), C.Want);
    }

    // The hover item moves with Alt+Down and is drawn on its own colour; with nothing
    // selected it is what Ctrl+C copies.
    TKMListBox L;
    Fill(L, {QStringLiteral("one"), QStringLiteral("two")});
    L.SetShowAlterItem(true);
    L.resize(200, 100);
    QTest::keyClick(&L, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(L.AlterIndex(), 0);
    QTest::keyClick(&L, Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(&L, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(L.AlterIndex(), 1);
    const QImage Img = L.viewport()->grab().toImage();
    const QRect R1 = L.ItemRect(1);
    EXPECT_EQ(Img.pixelColor(R1.right() - 3, R1.center().y()), QColor(0xD6, 0xEA, 0xFE));
    EXPECT_NE(Img.pixelColor(R1.right() - 3, L.ItemRect(0).center().y()), QColor(0xD6, 0xEA, 0xFE));
    QApplication::clipboard()->clear();
    QTest::keyClick(&L, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("two"));

    // OnChange only for a real change of the index.
    int Changes = 0;
    L.OnChange = [&](QObject*) { ++Changes; };
    L.SetItemIndex(1);
    L.SetItemIndex(1);
    EXPECT_EQ(Changes, 1);
    QTest::keyClick(&L, Qt::Key_Up);
    EXPECT_EQ(L.ItemIndex(), 0);
    EXPECT_EQ(Changes, 2);

    // The whole text of an item wider than the list, only then.
    L.AddItem(QStringLiteral("a very long item text that does not fit into the list at all"));
    const QPoint Long = L.ItemRect(2).center();
    QRect HintRect;
    EXPECT_EQ(L.FullTextHint(Long, &HintRect), L.ItemText(2));
    EXPECT_EQ(HintRect.left(), 0);
    EXPECT_EQ(L.FullTextHint(L.ItemRect(0).center()), QString());
}

TEST(ListBox, ItemParametersDrawTheItem)
{
    TKMListBox L;
    Fill(L, {QStringLiteral("one"), QStringLiteral("two")});
    L.resize(200, 100);
    QImage Pic(8, 8, QImage::Format_RGB32);
    Pic.fill(QColor(0, 0, 255));
    L.OnGetItemParams = [&](QObject*, qint32 Index, TOwnerDrawState, QFont&, QImage& Bmp, qint32& Offset,
                            QString& Text, TColor& BkColor) {
        if (Index == 1) {
            BkColor = 0x0000FF;  // red
            Bmp = Pic;
            Offset = 40;
            Text = QStringLiteral("changed");
        }
    };
    L.show();
    QApplication::processEvents();
    const QImage Img = L.viewport()->grab().toImage();
    const QRect R = L.ItemRect(1);
    EXPECT_EQ(Img.pixelColor(R.right() - 2, R.center().y()), QColor(255, 0, 0));
    // The picture is centred in the offset: (left + 40) / 2 - 4.
    EXPECT_EQ(Img.pixelColor(R.left() + 20, R.center().y()), QColor(0, 0, 255));
    // Nothing but background between the picture and the text at the offset.
    for (int X = R.left() + 26; X < R.left() + 39; ++X)
        EXPECT_EQ(Img.pixelColor(X, R.center().y()), QColor(255, 0, 0)) << X;
}
