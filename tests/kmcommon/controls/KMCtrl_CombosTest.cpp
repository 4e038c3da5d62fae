// The owner-drawn combo boxes: item height from the font, the colour picker's list, value rules
// and swatches, and the font picker's faces and value rules.
#include "KMCtrl_Combos.h"

#include "kmTestSupport.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QTest>
#include <cstdio>

TEST(OwnerDrawnCombos, ItemHeightFollowsTheFont)
{
    TKMCombo C;
    EXPECT_EQ(C.Style(), csDropDownList);
    for (int Px : {4, 13, 30}) {
        QFont F(QStringLiteral("Tahoma"));
        F.setPixelSize(Px);
        C.setFont(F);
        EXPECT_EQ(C.ItemHeight(), qMax(9, QFontMetrics(F).height() + 1));
    }
    // The form draws the items.
    int Drawn = 0;
    C.OnDrawItem = [&](QObject*, QPainter&, qint32, const QRect&, TOwnerDrawState S) {
        if (S & odComboBoxEdit)
            ++Drawn;
    };
    C.AddItem(QStringLiteral("x"));
    C.resize(100, 22);
    (void)C.grab();
    EXPECT_GT(Drawn, 0);
}

TEST(OwnerDrawnCombos, ColourPickerListAndValues)
{
    TKMColorCombo C;
    EXPECT_EQ(C.count(), 24);
    EXPECT_EQ(C.ColorValue(), clBlack);
    int Changes = 0;
    C.OnChange = [&](QObject*) { ++Changes; };
    C.SetDefaultColor(0x123456);
    C.SetHasDefault(true);
    ASSERT_EQ(C.count(), 25);
    EXPECT_EQ(C.itemText(0), QStringLiteral("Default"));
    EXPECT_EQ(C.ItemIndex(), -1);  // the list comes back with nothing selected
    EXPECT_EQ(C.ColorValue(), 0x123456);
    struct TCase {
        TColor Value;
        qint32 Index;
        QString Text;
    };
    const TCase Cases[] = {
        {0xC0DCC0, 23, QStringLiteral("Pastel 7")},
        {0x0000FF, 10, QStringLiteral("Red")},
        {0x123456, 0, QStringLiteral("Default")},
        {0x010203, -1, QString()},  // not in the list: nothing selected, still a change
    };
    for (const TCase& T : Cases) {
        const int Before = Changes;
        C.SetColorValue(T.Value);
        EXPECT_EQ(C.ItemIndex(), T.Index);
        EXPECT_EQ(C.Text(), T.Text);
        EXPECT_EQ(C.ColorValue(), T.Value);
        EXPECT_EQ(Changes, Before + 1);
    }
    // Picking an item with the keyboard is a change to its colour.
    C.SetColorValue(0x0000FF);
    C.show();
    C.setFocus();
    const int Before = Changes;
    QTest::keyClick(&C, Qt::Key_Down);
    EXPECT_EQ(C.ColorValue(), 0x00FF00);
    EXPECT_EQ(Changes, Before + 1);
    // A new default colour follows into the value when "Default" is selected.
    C.SetColorValue(0x123456);
    C.SetDefaultColor(0x654321);
    EXPECT_EQ(C.ColorValue(), 0x654321);
    C.SetHasDefault(false);
    EXPECT_EQ(C.count(), 24);
    // A font change fills the list again: nothing selected.
    C.SetHasDefault(true);
    C.SetColorValue(0x0000FF);
    C.setFont(QFont(QStringLiteral("Tahoma"), 12));
    EXPECT_EQ(C.ItemIndex(), -1);
    EXPECT_EQ(C.ColorValue(), 0x654321);
    // Without a default entry the value stays.
    C.SetHasDefault(false);
    C.SetColorValue(0x0000FF);
    C.setFont(QFont(QStringLiteral("Tahoma"), 10));
    EXPECT_EQ(C.ColorValue(), 0x0000FF);

    // An editable picker reads a typed colour name or number.
    TKMColorCombo E;
    E.SetStyle(csDropDown);
    E.SetColorValue(0x010203);
    EXPECT_EQ(E.Text(), QStringLiteral("$00010203"));
    E.SetText(QStringLiteral("Navy"));
    EXPECT_EQ(E.ColorValue(), 0x800000);
    E.SetText(QStringLiteral("255"));
    EXPECT_EQ(E.ColorValue(), 255);
    E.SetText(QStringLiteral("no colour"));
    EXPECT_EQ(E.ColorValue(), 0x010203);
}

TEST(OwnerDrawnCombos, ColourSwatchIsDrawn)
{
    TKMColorCombo C;
    C.resize(150, 22);
    C.SetColorValue(0x0000FF);  // red
    const QImage Img = C.grab().toImage();
    int Red = 0;
    for (int Y = 0; Y < Img.height(); ++Y)
        for (int X = 0; X < 40; ++X)
            if (Img.pixelColor(X, Y) == QColor(255, 0, 0))
                ++Red;
    EXPECT_GT(Red, 40);
}

TEST(OwnerDrawnCombos, FontPicker)
{
    TKMFontCombo C;
    ASSERT_GT(C.count(), 0);
    QStringList Names = C.Items();
    QStringList Sorted = Names;
    std::sort(Sorted.begin(), Sorted.end(), [](const QString& A, const QString& B) {
        return QString::localeAwareCompare(A, B) < 0;
    });
    EXPECT_EQ(Names, Sorted);
    for (int I = 0; I < C.count(); ++I) {
        const QList<QFontDatabase::WritingSystem> WS = QFontDatabase::writingSystems(C.itemText(I));
        EXPECT_TRUE(WS.contains(QFontDatabase::Latin) || WS.contains(QFontDatabase::Symbol));
    }
    const int Dejavu = C.IndexOf(QStringLiteral("DejaVu Sans"));
    ASSERT_GE(Dejavu, 0);
    EXPECT_EQ(C.ItemObject(Dejavu), TKMFontCombo::TRUETYPE_FONTTYPE);
    int Changes = 0;
    C.OnChange = [&](QObject*) { ++Changes; };
    C.SetFontName(QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(C.FontName(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(C.FontType(), TKMFontCombo::TRUETYPE_FONTTYPE);
    EXPECT_EQ(Changes, 0);
    EXPECT_TRUE(C.toolTip().isEmpty());
}

// The list holds family names without the foundry Qt adds to a family that several foundries
// provide; a name that no installed face has is shown as it is, with the face that draws it as
// the hint, and leaves the list when another name is shown.
TEST(OwnerDrawnCombos, FontPickerShowsFamiliesAndNamesThatAreNotInstalled)
{
    struct TCase {
        const char* Face;
        const char* Family;
    };
    for (const TCase& T : {TCase{"C059 [UKWN]", "C059"}, TCase{"Nimbus Sans [URW ]", "Nimbus Sans"},
                           TCase{"DejaVu Sans", "DejaVu Sans"}, TCase{"Font [1] Pro", "Font [1] Pro"}})
        EXPECT_EQ(TKMFontCombo::FamilyName(QLatin1String(T.Face)), QLatin1String(T.Family)) << T.Face;
    bool Tagged = false;
    for (const QString& F : QFontDatabase::families())
        Tagged = Tagged || F.contains(QLatin1Char('['));
    TKMFontCombo C;
    const int Count = C.count();
    for (const QString& Name : C.Items())
        EXPECT_FALSE(Name.contains(QLatin1Char('['))) << Name.toStdString();
    if (Tagged)
        std::printf("the font list had foundry tags to strip\n");

    int Changes = 0;
    C.OnChange = [&](QObject*) { ++Changes; };
    const QString Missing = QStringLiteral("No Such Face 123");
    C.SetFontName(Missing);
    EXPECT_EQ(C.FontName(), Missing);
    EXPECT_EQ(C.currentText(), Missing);
    EXPECT_TRUE(C.FontType() & TKMFontCombo::SUBSTITUTED_FONTTYPE);
    const QString Drawn = QFontInfo(QFont(Missing)).family();
    EXPECT_TRUE(C.toolTip().contains(Missing) && C.toolTip().contains(Drawn)) << C.toolTip().toStdString();
    EXPECT_EQ(C.count(), Count + 1);
    EXPECT_EQ(Changes, 0);
    // A tagged name from an older template shows as its family.
    C.SetFontName(QStringLiteral("DejaVu Sans [Foundry]"));
    EXPECT_EQ(C.FontName(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(C.count(), Count);
    EXPECT_EQ(C.IndexOf(Missing), -1);
    EXPECT_TRUE(C.toolTip().isEmpty());
    EXPECT_EQ(Changes, 0);
}
