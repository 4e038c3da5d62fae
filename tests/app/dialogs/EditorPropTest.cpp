// The editor options dialog: swatches and the default boxes change the working copy and the
// sample, Cancel leaves the settings file as it was and OK stores every value.
#include <gtest/gtest.h>

#include "../main/AppTestSupport.h"
#include "EditorProp.h"
#include "Params.h"
#include "RepParams.h"
#include "KMButton.h"
#include "KMReport_Routines.h"
#include "kmGdiColor.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmSQLSynEdit.h"
#include "kmSettingsStore.h"
#include "kmSynHighlighterSQL.h"
#include "DialogTestSupport.h"
#include "kmFontChooser.h"
#include "kmUserPath.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using apptest::WhenShown;

namespace {

// Drives the editor options dialog through its own widgets and checks the outcome in the dialog's
// working copy, in the highlighter of its sample and in the settings store. The dialog starts from
// a TEditorSettings that the test supplies, and the row selected in its attribute list decides
// which values the swatches and boxes change, so a row is selected before each such step. Only OK
// carries the working copy to the store and to the applied-settings callback. The last two tests
// go further, into the font chooser opened from the dialog and into the captions of two other
// dialogs.
class EditorPropDialog : public apptest::TDialogTest {
protected:
    void TearDown() override
    {
        // The callback a test installs captures its locals by reference. A failed ASSERT leaves
        // the test before its own reset, so the callback is dropped here too, before the base
        // class delivers deferred deletes.
        OnEditorSettingsApplied = nullptr;
        TDialogTest::TearDown();
    }
    // As a member it is constructed before SetUp and destroyed after TearDown, so it spans the
    // whole test.
    apptest::TConfigDir Config;
};

// A file that cannot be opened gives the same empty array as an empty one, so a caller comparing
// two reads must first make sure that one of them holds something.
QByteArray FileBytes(const QString& Name)
{
    QFile F(Name);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

QColor Palette(int Index) { return ToQColor(ColorIndexToColor(Index)); }

TEST_F(EditorPropDialog, SwatchesAndDefaultBoxes)
{
    TEditorSettings Start;
    TEditorPropFrm Frm(Start);
    // Right click on the red swatch (palette 9, Panel10) with "String" selected.
    Frm.AttrNameList->setCurrentRow(TEditorPropFrm::akString);
    // The right button sets the background of the selected row and the left one its foreground.
    QTest::mouseClick(Frm.Panels[9], Qt::RightButton);
    EXPECT_EQ(Frm.Values.StrBG, 9);
    EXPECT_EQ(Frm.Panels[9]->text(), QStringLiteral("BG"));
    EXPECT_EQ(Frm.Panels[12]->text(), QStringLiteral("FG"));  // the string's blue foreground
    EXPECT_FALSE(Frm.BGCheck->isChecked());
    EXPECT_EQ(Frm.SynSQL->paper(TSynSQLSyn::stString), Palette(9));
    // A left click on the same swatch makes it the foreground too: the background mark wins.
    QTest::mouseClick(Frm.Panels[9], Qt::LeftButton);
    EXPECT_EQ(Frm.Values.StrFG, 9);
    EXPECT_EQ(Frm.Panels[9]->text(), QStringLiteral("BG"));
    // The foreground moved from 12 to 9, so the mark has to leave the old swatch.
    EXPECT_EQ(Frm.Panels[12]->text(), QString());

    // Keywords: default foreground cleared gives navy, ticked again the font colour.
    Frm.AttrNameList->setCurrentRow(TEditorPropFrm::akKey);
    EXPECT_FALSE(Frm.FGCheck->isChecked());  // keywords start teal
    EXPECT_EQ(Frm.Panels[6]->text(), QStringLiteral("FG"));
    // The three clicks on this box take KeyFG from 6 to -1, then to 4, then back to -1: clearing
    // the box gives the fixed colour 4 and does not bring back the earlier 6.
    Frm.FGCheck->click();
    EXPECT_EQ(Frm.Values.KeyFG, -1);
    Frm.FGCheck->click();
    EXPECT_EQ(Frm.Values.KeyFG, 4);
    EXPECT_EQ(Frm.SynSQL->color(TSynSQLSyn::stKey), Palette(4));
    EXPECT_EQ(Frm.Panels[4]->text(), QStringLiteral("FG"));
    Frm.FGCheck->click();
    EXPECT_EQ(Frm.Values.KeyFG, -1);
    // -1 is no palette index; for the foreground the sample then shows black.
    EXPECT_EQ(Frm.SynSQL->color(TSynSQLSyn::stKey), QColor(Qt::black));

    // Comments: clearing the default background leaves it ticked and at -1.
    Frm.AttrNameList->setCurrentRow(TEditorPropFrm::akComment);
    Frm.BGCheck->click();
    EXPECT_TRUE(Frm.BGCheck->isChecked());
    EXPECT_EQ(Frm.Values.CommentBG, -1);
    // The error line: no style boxes; its background box switches between -1 and yellow.
    Frm.AttrNameList->setCurrentRow(TEditorPropFrm::akErrLine);
    EXPECT_FALSE(Frm.FontAttrGrp->isEnabled());
    // The same pattern for the background: ErrLineBG goes from its initial 9 to -1 and then to 11,
    // not back to 9.
    Frm.BGCheck->click();
    EXPECT_EQ(Frm.Values.ErrLineBG, -1);
    Frm.BGCheck->click();
    EXPECT_EQ(Frm.Values.ErrLineBG, 11);
    // Styles of the selected kind.
    Frm.AttrNameList->setCurrentRow(TEditorPropFrm::akNumber);
    Frm.ItalicCheck->click();
    Frm.UnderlineCheck->click();
    // Styles are bits of one integer. Two toggles end at 2 | 8 = 10, so numbers start with no
    // style.
    EXPECT_EQ(Frm.Values.NumStyle, 2 | 8);
    EXPECT_TRUE(Frm.SynSQL->font(TSynSQLSyn::stNumber).italic());
    // Entry 0 of the background combo: the default.
    Frm.ColorCombo->setCurrentIndex(0);
    // Setting the index in code does not emit the activated signal that a user's pick does, so the
    // handler is called directly.
    Frm.ColorComboChange();
    EXPECT_EQ(Frm.Values.DefaultBG, -1);
    EXPECT_EQ(Frm.ColorCombo->count(), 25);
}

TEST_F(EditorPropDialog, CancelWritesNothingAndOkStoresEveryValue)
{
    TEditorSettings Start;
    // Nothing below edits these three, and they differ from each other, so a lost or swapped value
    // shows up when the store is read.
    Start.TblFG = 13;
    Start.TblBG = 14;
    Start.TblStyle = 10;
    WriteEditorSettings(Start);
    const QByteArray Before = FileBytes(Config.SettingsFile());
    // Without this, two failed reads would compare equal and the Cancel check would pass on
    // nothing.
    ASSERT_FALSE(Before.isEmpty());
    {
        TEditorPropFrm Frm(Start);
        Frm.AttrNameList->setCurrentRow(TEditorPropFrm::akString);
        // A real edit has to be pending when Cancel is pressed; unchanged values written back
        // could leave the same bytes.
        QTest::mouseClick(Frm.Panels[9], Qt::RightButton);
        Frm.CancelBtn->click();
        EXPECT_EQ(Frm.result(), QDialog::Rejected);
    }
    EXPECT_EQ(FileBytes(Config.SettingsFile()), Before);

    TEditorSettings Applied;
    int Calls = 0;
    OnEditorSettingsApplied = [&](const TEditorSettings& V) {
        Applied = V;
        ++Calls;
    };
    TEditorSettings Stored;
    {
        TEditorPropFrm Frm(Start);
        Frm.AttrNameList->setCurrentRow(TEditorPropFrm::akString);
        QTest::mouseClick(Frm.Panels[9], Qt::RightButton);
        Frm.AttrNameList->setCurrentRow(TEditorPropFrm::akComment);
        QTest::mouseClick(Frm.Panels[2], Qt::LeftButton);
        Frm.SQLCompletionCheck->click();
        EXPECT_FALSE(Frm.TNamesCompletionCheck->isEnabled());
        Frm.OKBtn->click();
        EXPECT_EQ(Frm.result(), QDialog::Accepted);
        // The dialog ends with this block, so its values are copied out for the dialog opened at
        // the end of the test.
        Stored = Frm.Values;
    }
    OnEditorSettingsApplied = nullptr;
    // One OK must report exactly once; Applied means something only if the callback ran.
    ASSERT_EQ(Calls, 1);
    EXPECT_EQ(Applied.StrBG, 9);
    TkmSettingsStore Store;
    // The fallback -99 is none of the values expected below, so a missing key fails the check. -1
    // would not do as a fallback, since it is a real setting.
    auto Int = [&Store](const char* Name) { return Store.ReadInteger(QStringLiteral("CodeEditor"), QLatin1String(Name), -99); };
    EXPECT_EQ(Int("CodeEditStrBGColor"), 9);
    EXPECT_EQ(Int("CodeEditCommentFGColor"), 2);
    // The table-name values pass through unchanged.
    EXPECT_EQ(Int("CodeEditTblFGColor"), 13);
    EXPECT_EQ(Int("CodeEditTblBGColor"), 14);
    EXPECT_EQ(Int("CodeEditTblStyle"), 10);
    // This style and the error line's background were never touched here: OK writes the initial
    // values as well as the edited ones.
    EXPECT_EQ(Int("CodeEditKeyStyle"), 1);
    EXPECT_EQ(Int("CodeEditErrLineBGColor"), 9);
    // Each fallback is the opposite of the expected value, so a missing key fails. The table names
    // option is still stored as true although its box was disabled.
    EXPECT_FALSE(Store.ReadBool(QStringLiteral("Settings"), QStringLiteral("SQLCompletion"), true));
    EXPECT_TRUE(Store.ReadBool(QStringLiteral("Settings"), QStringLiteral("TableNamesCompletion"), false));

    // A new dialog on the stored values shows them again.
    TEditorPropFrm Again(Stored);
    Again.AttrNameList->setCurrentRow(TEditorPropFrm::akString);
    EXPECT_EQ(Again.Panels[9]->text(), QStringLiteral("BG"));
    EXPECT_FALSE(Again.BGCheck->isChecked());
    EXPECT_FALSE(Again.SQLCompletionCheck->isChecked());
    // The dependent box must be disabled on opening too, not just after a click on the main one.
    EXPECT_FALSE(Again.FNamesCompletionCheck->isEnabled());
}

TEST_F(EditorPropDialog, F1InTheSampleIsNoHelpKey)
{
    TEditorSettings Start;
    TEditorPropFrm Frm(Start);
    int HelpCalls = 0;
    // The hook holds a reference to a local and TearDown does not clear it. The checks before the
    // reset are EXPECTs, which do not return early; an ASSERT there could leave the hook dangling.
    OnApplicationHelp = [&HelpCalls](quint16, qintptr, bool& CallHelp) {
        ++HelpCalls;
        CallHelp = false;
        return true;
    };
    QTest::keyClick(Frm.Memo, Qt::Key_F1);
    EXPECT_EQ(HelpCalls, 0);
    QTest::keyClick(Frm.Memo, Qt::Key_F1, Qt::ControlModifier);
    // The count runs on from the plain F1, so 1 means that only Ctrl+F1 asked for help.
    EXPECT_EQ(HelpCalls, 1);
    OnApplicationHelp = nullptr;
    CloseAllHelp();
}

} // namespace

namespace {

// Every caption of the three dialogs fits its control in English and German (the longest of the
// packs' wordings); with KM_SHOT_DIR set the dialogs are also saved as pictures to look at.
// Font... opens the program's font chooser on the editor's font with only monospaced families and
// no effects; OK gives the editor the family and size picked, Cancel leaves it.
TEST_F(EditorPropDialog, FontButtonPicksAMonospacedFamily)
{
    TEditorSettings Start;
    Start.FontName = QStringLiteral("DejaVu Sans Mono");
    Start.FontSize = 10;
    TEditorPropFrm Frm(Start);
    Frm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frm));
    Frm.Pages->setCurrentIndex(0);
    const QString Mono = QStringLiteral("Liberation Mono");
    // Cancel goes first: its round expects the initial font and size, which the OK round replaces.
    // Both rounds therefore start on the same family.
    for (const bool Accept : {false, true}) {
        SCOPED_TRACE(Accept);
        // The chooser is matched as a plain QDialog, so during this round any dialog counts as
        // scripted.
        const apptest::TExpectDialog<QDialog> Expect;
        bool Seen = false;
        QStringList Families;
        QString Started;
        QTimer Poll;
        Poll.setInterval(10);
        // The timer has to run before the button is pressed, because it acts from within the
        // chooser's modal loop. The object name singles the chooser out, as the cast accepts any
        // dialog.
        QObject::connect(&Poll, &QTimer::timeout, [&] {
            auto* D = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!D || D->objectName() != QLatin1String("FontChooserDialog") || !D->isVisible())
                return;
            // Stopped before the dialog is handled, so that a later tick cannot act on it again.
            Poll.stop();
            Seen = true;
            auto* C = D->findChild<TkmFontChooser*>();
            for (int I = 0; I < C->FamilyList->count(); ++I)
                Families << C->FamilyList->item(I)->text();
            Started = C->FamilyList->currentItem() ? C->FamilyList->currentItem()->text() : QString();
            EXPECT_FALSE(C->EffectsBox->isVisible());
            const int Row = int(Families.indexOf(Mono));
            // A missing family only skips the selection here; the ASSERT after the press reports
            // it. An ASSERT inside this lambda would leave just the lambda, with the chooser still
            // open.
            if (Row >= 0)
                C->FamilyList->setCurrentRow(Row);
            apptest::Type(C->SizeEdit, QStringLiteral("12"));
            QTest::mouseClick(D->findChild<QDialogButtonBox*>()->button(Accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel),
                              Qt::LeftButton);
        });
        Poll.start();
        KM_PRESS(&Frm, "ChangeFontBtn");
        ASSERT_TRUE(Seen);
        EXPECT_EQ(Started, QStringLiteral("DejaVu Sans Mono"));
        for (const QString& F : Families)
            EXPECT_TRUE(QFontDatabase::isFixedPitch(F)) << F.toStdString();
        // Also rules out an empty list, on which the loop above would pass without checking
        // anything.
        ASSERT_TRUE(Families.contains(Mono));
        EXPECT_EQ(Frm.Values.FontName, Accept ? Mono : Start.FontName);
        EXPECT_EQ(Frm.Values.FontSize, Accept ? 12 : 10);
    }
    Frm.CancelBtn->click();
}

TEST_F(EditorPropDialog, CaptionsFitInEnglishAndGerman)
{
    // The dialogs are built inside the loop, after the pack is loaded, so each language gets fresh
    // ones.
    for (const qint32 Lang : {0, 2}) {
        qint32 Index = Lang;
        ASSERT_TRUE(LoadLanguagePack(true, Index));
        LanguageIndex = Lang;
        TEditorSettings Start;
        TEditorPropFrm Editor(Start);
        TParamFrm Prompt;
        Prompt.Label3->setText(QStringLiteral("Which customer?"));
        TRepParamFrm Params;
        Params.SQLText = QStringLiteral("select * from orders where status = :st and customer_id = :cid");
        const std::pair<QDialog*, const char*> Dialogs[] = {{&Editor, "EditorProp"}, {&Prompt, "Params"},
                                                            {&Params, "RepParams"}};
        for (const auto& Item : Dialogs) {
            QDialog* D = Item.first;
            D->show();
            // Lets the pending show and layout events run, so that the widths measured below are
            // the laid-out ones.
            QApplication::processEvents();
            if (Item.first == &Editor)
                Editor.Pages->setCurrentIndex(0);
            // A label is cut off when its size hint is wider than the label itself. Wrapped labels
            // are left out because they can grow in height instead.
            for (auto* L : D->findChildren<QLabel*>())
                if (L->isVisibleTo(D) && !L->wordWrap() && !L->text().isEmpty()) {
                    EXPECT_LE(L->sizeHint().width(), L->width()) << Item.second << " " << L->objectName().toStdString()
                                                                 << " " << L->text().toStdString();
                }
            // Check boxes get two pixels of tolerance: a hint of 102 passes in a width of 100, 103
            // fails.
            for (auto* C : D->findChildren<QCheckBox*>())
                EXPECT_LE(C->sizeHint().width(), C->width() + 2) << Item.second << " " << C->objectName().toStdString()
                                                                 << " " << C->text().toStdString();
            const QString Dir = qEnvironmentVariable("KM_SHOT_DIR");
            // The second dialog in the second language, for example, is saved as Params-2.png.
            if (!Dir.isEmpty())
                D->grab().save(QStringLiteral("%1/%2-%3.png").arg(Dir, QLatin1String(Item.second)).arg(Lang));
            D->hide();
        }
    }
    // The loaded pack and LanguageIndex are global and outlast the test, so English is put back.
    qint32 English = 0;
    ASSERT_TRUE(LoadLanguagePack(true, English));
    LanguageIndex = 0;
}

} // namespace
