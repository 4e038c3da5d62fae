// The font chooser: its families each once and sorted, its styles in the language pack's words,
// the font it starts on, what typing in its fields picks, and the font it gives back.
#include "kmFontChooser.h"

#include "KMCtrl_Combos.h"
#include "kmLang.h"
#include "kmLangPacks.h"
#include "kmRtlFormat.h"
#include "kmTestSupport.h"

#include <QCheckBox>
#include <QCollator>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>

namespace {

QStringList Items(const QListWidget* L)
{
    QStringList R;
    for (int I = 0; I < L->count(); ++I)
        R << L->item(I)->text();
    return R;
}

bool Installed(const QString& Family)
{
    for (const TInstalledFontFamily& F : InstalledFontFamilies())
        if (F.Name == Family)
            return true;
    return false;
}

} // namespace

// Every installed family is listed once, without a foundry, in alphabetical order; the monospaced
// list holds only fixed-pitch families.
TEST(FontChooser, ListsEachFamilyOnceInOrder)
{
    TkmFontChooser C;
    const QStringList Names = Items(C.FamilyList);
    ASSERT_FALSE(Names.isEmpty());
    EXPECT_EQ(QSet<QString>(Names.begin(), Names.end()).size(), Names.size()) << Names.join(u',').toStdString();
    QStringList Want;
    for (const TInstalledFontFamily& F : InstalledFontFamilies())
        Want << F.Name;
    QCollator Order;
    Order.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(Want.begin(), Want.end(), [&Order](const QString& A, const QString& B) { return Order.compare(A, B) < 0; });
    EXPECT_EQ(Names, Want);
    for (const QString& N : Names)
        EXPECT_FALSE(N.contains(u'[')) << N.toStdString();
    // A family that several foundries provide is still one entry.
    QSet<QString> Foundries;
    for (const QString& Face : QFontDatabase::families())
        if (Face.contains(u'['))
            Foundries.insert(TKMFontCombo::FamilyName(Face));
    for (const QString& F : Foundries)
        EXPECT_LE(Names.count(F), 1) << F.toStdString();

    TkmFontChooser Mono(nullptr, true);
    const QStringList Fixed = Items(Mono.FamilyList);
    EXPECT_FALSE(Fixed.isEmpty());
    EXPECT_LT(Fixed.size(), Names.size());
    for (const QString& N : Fixed)
        EXPECT_TRUE(Names.contains(N)) << N.toStdString();
    if (Installed(QStringLiteral("Liberation Serif")))
        EXPECT_FALSE(Fixed.contains(QStringLiteral("Liberation Serif")));
}

// The styles are the program's words of the language chosen, not the font files' own: regular,
// italic, bold and bold italic always, and the family's other weights (DejaVu Sans has an extra
// light one), lightest first.
TEST(FontChooser, StylesAreNamedInTheLanguageChosen)
{
    const QString Family = QStringLiteral("DejaVu Sans");
    if (!Installed(Family))
        GTEST_SKIP() << "DejaVu Sans is not installed";
    kmtest::ForEachLanguagePack([&](qint32 Index) {
        TkmFontChooser C;
        C.SetCurrentFont(QFont(Family, 10));
        ASSERT_EQ(C.FamilyList->currentItem()->text(), Family);
        const QStringList Want{GetLangStr(61515), GetLangStr(61510), GetLangStr(61511), GetLangStr(61512),
                               GetLangStr(61513)};
        EXPECT_EQ(Items(C.StyleList), Want) << Items(C.StyleList).join(u',').toStdString();
        if (Index == 2) {
            EXPECT_EQ(Items(C.StyleList), (QStringList{QStringLiteral("Extraleicht"), QStringLiteral("Standard"),
                                                       QStringLiteral("Kursiv"), QStringLiteral("Fett"),
                                                       QStringLiteral("Fett Kursiv")}));
            EXPECT_EQ(C.FamilyLabel->text(), QStringLiteral("&Schriftart:"));
        }
        if (Index != 0)
            for (const QString& English : {QStringLiteral("Regular"), QStringLiteral("Bold"), QStringLiteral("Oblique"),
                                           QStringLiteral("Book"), QStringLiteral("ExtraLight")})
                EXPECT_FALSE(Items(C.StyleList).contains(English)) << English.toStdString();
        // The other weights, italic ones by the pack's pattern.
        EXPECT_EQ(TkmFontChooser::StyleName(300, true), Format(GetLangStr(61521), {GetLangStr(61516)}));
        EXPECT_EQ(TkmFontChooser::StyleName(900, false), GetLangStr(61520));
    });
}

// The chooser starts on the font's family (letter case and a foundry ignored), the nearest style
// and its size; it gives back what is picked, a typed size also when the list has no such entry.
TEST(FontChooser, StartsOnTheFontAndGivesBackThePick)
{
    const QString Serif = QStringLiteral("Liberation Serif");
    const QString Mono = QStringLiteral("Liberation Mono");
    if (!Installed(Serif) || !Installed(Mono))
        GTEST_SKIP() << "the Liberation fonts are not installed";
    struct TCase {
        const char* Family;
        bool Bold, Italic;
        int Size;
        const char* Style;
    };
    const TCase Cases[] = {
        {"liberation serif", true, true, 14, "Bold Italic"},
        {"Liberation Serif [UKWN]", false, false, 9, "Regular"},
        {"Liberation Serif", false, true, 13, "Italic"},
        {"Liberation Serif", true, false, 72, "Bold"},
    };
    TkmFontChooser C;
    for (const TCase& K : Cases) {
        SCOPED_TRACE(K.Family);
        QFont F(QLatin1String(K.Family), K.Size);
        F.setBold(K.Bold);
        F.setItalic(K.Italic);
        F.setUnderline(K.Size == 9);
        C.SetCurrentFont(F);
        ASSERT_NE(C.FamilyList->currentItem(), nullptr);
        EXPECT_EQ(C.FamilyList->currentItem()->text(), Serif);
        EXPECT_EQ(C.FamilyEdit->text(), Serif);
        EXPECT_EQ(C.StyleEdit->text(), QLatin1String(K.Style));
        EXPECT_EQ(C.StyleList->currentItem()->text(), QLatin1String(K.Style));
        EXPECT_EQ(C.SizeEdit->text(), QString::number(K.Size));
        EXPECT_EQ(C.SizeList->currentItem() ? C.SizeList->currentItem()->text() : QString(),
                  K.Size == 13 ? QString() : QString::number(K.Size));
        EXPECT_EQ(C.UnderlineCheck->isChecked(), K.Size == 9);
        const QFont Back = C.CurrentFont();
        EXPECT_EQ(Back.family(), Serif);
        EXPECT_EQ(Back.bold(), K.Bold);
        EXPECT_EQ(Back.italic(), K.Italic);
        EXPECT_EQ(Back.pointSize(), K.Size);
        EXPECT_EQ(Back.underline(), K.Size == 9);
        EXPECT_EQ(C.Sample->font().family(), Serif);
    }

    // Typed letters pick the first family they begin; the style stays bold.
    QTest::keyClick(C.FamilyEdit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(C.FamilyEdit, QStringLiteral("liberation m"));
    EXPECT_EQ(C.FamilyEdit->text(), QStringLiteral("liberation m"));
    EXPECT_EQ(C.FamilyList->currentItem()->text(), Mono);
    EXPECT_EQ(C.CurrentFont().family(), Mono);
    EXPECT_TRUE(C.CurrentFont().bold());
    // Down in the family field moves to the next family.
    const int Row = C.FamilyList->currentRow();
    QTest::keyClick(C.FamilyEdit, Qt::Key_Down);
    EXPECT_EQ(C.FamilyList->currentRow(), Row + 1);
    EXPECT_EQ(C.FamilyEdit->text(), C.FamilyList->currentItem()->text());
    // A size typed; letters do not go in.
    C.SizeEdit->clear();
    QTest::keyClicks(C.SizeEdit, QStringLiteral("1x5"));
    EXPECT_EQ(C.SizeEdit->text(), QStringLiteral("15"));
    EXPECT_EQ(C.CurrentFont().pointSize(), 15);
    EXPECT_EQ(C.Sample->font().pointSize(), 15);
    QTest::keyClick(C.StrikeOutCheck, Qt::Key_Space);
    EXPECT_TRUE(C.CurrentFont().strikeOut());
}

// Run as a dialog: OK gives the pick, Cancel the font it started from.
TEST(FontChooser, DialogGivesThePickOnOk)
{
    const QString Mono = QStringLiteral("Liberation Mono");
    if (!Installed(Mono))
        GTEST_SKIP() << "Liberation Mono is not installed";
    for (const bool Accept : {true, false}) {
        QTimer::singleShot(0, [Accept, Mono] {
            for (QWidget* W : QApplication::topLevelWidgets())
                if (auto* D = qobject_cast<QDialog*>(W); D && D->objectName() == QLatin1String("FontChooserDialog")) {
                    auto* C = D->findChild<TkmFontChooser*>();
                    EXPECT_FALSE(C->EffectsBox->isVisibleTo(D));
                    C->FamilyList->setCurrentRow(int(Items(C->FamilyList).indexOf(Mono)));
                    C->SizeEdit->setText(QStringLiteral("11"));
                    auto* B = D->findChild<QDialogButtonBox*>();
                    QTest::mouseClick(B->button(Accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel), Qt::LeftButton);
                }
        });
        bool Ok = !Accept;
        const QFont Start(QStringLiteral("DejaVu Sans Mono"), 10);
        const QFont Got = TkmFontChooser::ChooseFont(&Ok, Start, nullptr, QStringLiteral("Font"), true, false);
        EXPECT_EQ(Ok, Accept);
        EXPECT_EQ(Got.family(), Accept ? Mono : Start.family());
        EXPECT_EQ(Got.pointSize(), Accept ? 11 : 10);
    }
}
