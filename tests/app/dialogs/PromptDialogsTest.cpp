// The small prompts driven as a user meets them: name entry and rename, the list editor, the
// login prompt (also against a real server), the password, file and option dialogs and the
// new-version notice. Message boxes are answered by a script, so no test waits for a person.
#include <gtest/gtest.h>

#include "../main/AppTestSupport.h"
#include "AppIdentity.h"
#include "GetFile.h"
#include "KMButton.h"
#include "kmUserPath.h"
#include "KMReport.h"
#include "Login.h"
#include "Options.h"
#include "Password.h"
#include "Prompt.h"
#include "TCustomComboBox.h"
#include "TCustomListBox.h"
#include "Update.h"
#include "enter.h"
#include "kmDBConnect.h"
#include "kmDBConnection.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmRtlFormat.h"
#include "kmSqlConnection.h"
#include "kmTestSupport.h"
#include "listf.h"
#include "DialogTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScopeGuard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpinBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <functional>
#include <optional>

using apptest::Type;
using apptest::WhenShown;

namespace {

// The build's English pack and help pages for the whole test.
class PromptDialogs : public apptest::TDialogTest {
protected:
    // Help windows are closed first and the base class cleans up next; only then are the three
    // global form pointers checked, since a form may be alive until that point. A pointer still
    // set means a dialog outlived its test and could be met by the next one.
    void TearDown() override
    {
        CloseAllHelp();
        // Every dialog of a test is gone when the test ends.
        TDialogTest::TearDown();
        EXPECT_TRUE(EnterFrm.isNull());
        EXPECT_TRUE(ListFrm.isNull());
        EXPECT_TRUE(LoginFrm.isNull());
    }
};

// Gives the loaded pack's text for a message number, so the expectations follow the pack and not a
// copy of its wording.
QString Text(qint32 Id) { return GetLangStr(Id); }

// A double click on a line as the mouse gives it: press and release, then the double click.
void DoubleClickItem(TCustomListBox* List, int Row)
{
    // visualItemRect answers in the viewport's coordinates, so the events go to the viewport and
    // not to the list itself. Row has to exist, as item() gives null for any other.
    const QPoint At = List->visualItemRect(List->item(Row)).center();
    QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, At);
    QTest::mouseDClick(List->viewport(), Qt::LeftButton, {}, At);
}

} // namespace

// --- Name entry --------------------------------------------------------------------------------

TEST_F(PromptDialogs, RenameRuleForAReportFile)
{
    // The two flags stand for two stages. OkEnabled is the rule applied while typing; Message is
    // the check against the caller's taken names, which happens only when OK is pressed. A name
    // passes with no extension or with .dtt in any case. Another extension, a path, the old name
    // in any case, .. or blanks keep OK disabled.
    struct Case {
        const char* Typed;
        bool OkEnabled;
        bool Message;  // the caller's message for a prohibited name
        bool Result;
    } Cases[] = {
        {"Invoices", true, false, true},
        {"Invoices.DTT", true, false, true},
        {"  Invoices  ", true, false, true},  // returned as typed
        {"Invoices.txt", false, false, false},
        {"sales.dtt", false, false, false},
        {"Sales.dtt", false, false, false},
        {"../Invoices.dtt", false, false, false},
        {"sub/Invoices.dtt", false, false, false},
        {"sub\\Invoices.dtt", false, false, false},
        {"..", false, false, false},
        {"   ", false, false, false},
        {"  report.DTT  ", true, true, false},
    };
    // The last case types report.DTT between blanks: it matches Report.dtt after trimming and
    // without regard to case, and the message shows the trimmed text.
    const QStringList Prohibited{QStringLiteral("Other.dtt"), QStringLiteral("Report.dtt")};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Typed);
        const QString Typed = QString::fromUtf8(C.Typed);
        TPromptScript Script;
        Script.Answer(IDOK);
        bool OkEnabled = false;
        bool StayedOpen = false;
        WhenShown<TEnterFrm>([&](TEnterFrm* D) {
            EXPECT_TRUE(D->Edit1->isReadOnly());
            EXPECT_EQ(D->Edit1->text(), QStringLiteral("Sales.dtt"));
            EXPECT_TRUE(D->Edit2->isVisible());
            Type(D->Edit2, Typed);
            OkEnabled = D->OKBtn->isEnabled();
            // A click on a disabled button does nothing, so names refused by the rule and names
            // refused by the list both leave the dialog open. It then has to be cancelled, or the
            // call below would not return.
            QTest::mouseClick(D->OKBtn, Qt::LeftButton);
            StayedOpen = D->isVisible();
            if (StayedOpen) {
                EXPECT_EQ(D->focusWidget(), D->Edit2);
                QTest::mouseClick(D->CancelBtn, Qt::LeftButton);
            }
        });
        // A marker value: a refused or cancelled dialog must not write to the caller's name.
        QString NewName = QStringLiteral("unchanged");
        const bool Result = InputNewNameEx(nullptr, QStringLiteral("Rename"), QStringLiteral("Old:"),
                                           QStringLiteral("New:"), &Prohibited, QStringLiteral("Taken: %s"), 0,
                                           QStringLiteral("Sales.dtt"), NewName);
        EXPECT_EQ(OkEnabled, C.OkEnabled);
        EXPECT_EQ(Result, C.Result);
        // Blanks around an accepted name are kept, so the caller gets the text exactly as typed.
        EXPECT_EQ(NewName, C.Result ? Typed : QStringLiteral("unchanged"));
        EXPECT_EQ(StayedOpen, !C.Result);
        if (C.Message) {
            ASSERT_EQ(Script.Shown().size(), 1);
            EXPECT_EQ(Script.Shown()[0].Message, QStringLiteral("Taken: report.DTT"));
            EXPECT_EQ(Script.Shown()[0].Icon, MB_ICONERROR);
        } else {
            EXPECT_TRUE(Script.Shown().isEmpty());
        }
    }

    // InputNewName gives the typed name, or an empty text when cancelled.
    WhenShown<TEnterFrm>([](TEnterFrm* D) {
        EXPECT_EQ(D->Edit2->text(), QStringLiteral("Sales2.dtt"));
        Type(D->Edit2, QStringLiteral("Invoices.dtt"));
        QTest::keyClick(D->Edit2, Qt::Key_Return);
    });
    EXPECT_EQ(InputNewName(nullptr, QStringLiteral("Old:"), QStringLiteral("New:"), QStringLiteral("Rename"),
                           QStringLiteral("Sales.dtt"), QStringLiteral("Sales2.dtt")),
              QStringLiteral("Invoices.dtt"));
    WhenShown<TEnterFrm>([](TEnterFrm* D) { QTest::keyClick(D->Edit2, Qt::Key_Escape); });
    EXPECT_EQ(InputNewName(nullptr, QStringLiteral("Old:"), QStringLiteral("New:"), QStringLiteral("Rename"),
                           QStringLiteral("Sales.dtt"), QStringLiteral("Sales2.dtt")),
              QString());
}

// The rename and clone dialogs show their whole title, labels and old name (German texts are
// long, database names longer). The title is measured as the window manager shows it (with the
// program's name that Qt adds, as the program sets it) in the window manager's font, beside room
// for its buttons; the dialog cannot ask the window manager for that font.
TEST_F(PromptDialogs, NameDialogSizesToItsTexts)
{
    // The width needed depends on the font that draws the title bar, which Qt does not know; it is
    // read from the window manager's configuration, and the test cannot run without it.
    const std::optional<QFont> WmFont = apptest::WindowManagerTitleFont();
    KM_REQUIRE(WmFont.has_value(), "openbox's configuration (rc.xml) is not installed");
    const QString DisplayName = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(ProductName());
    // The guard puts the application's name back on every way out of the test, so the later tests
    // see the name they started with.
    const auto Restore = qScopeGuard([&DisplayName] { QGuiApplication::setApplicationDisplayName(DisplayName); });
    const QString Title = QStringLiteral("Registrierte Datenbank unter einem neuen Namen duplizieren");
    // Qt shows a window title as the title, an em dash and the application's display name, so the
    // measured text is longer than the one the caller passes.
    const QString Shown = Title + QStringLiteral(" \u2014 ") + ProductName();
    const QString Old = QStringLiteral("Kestrimund Beispiele (SQLite) auf dem Abteilungsserver Buchhaltung Nord");
    // Set inside the script and checked at the end, so the test cannot pass without its
    // measurements having been made.
    bool Checked = false;
    WhenShown<TEnterFrm>([&](TEnterFrm* D) {
        Checked = true;
        const QFontMetrics TitleFont(*WmFont, D);
        // Openbox's title bar: the window icon, then iconify, maximize and close, each a button
        // about as wide as the bar is high, and the bar's padding.
        const int Buttons = 4 * (TitleFont.height() + 6) + 16;
        EXPECT_GE(D->width(), TitleFont.horizontalAdvance(Shown) + Buttons) << "the title is cut";
        // Both fields are measured against the old name, so a new name of about the same length is
        // readable too.
        for (const QLineEdit* E : {D->Edit1, D->Edit2})
            EXPECT_GE(E->width(), E->fontMetrics().horizontalAdvance(Old) + 8) << "a name is cut";
        // Growing wider must move the buttons along: Cancel stays inside the dialog, and OK does
        // not slide left of the field.
        EXPECT_LE(D->CancelBtn->geometry().right(), D->width());
        EXPECT_GE(D->OKBtn->x(), D->Edit2->x());
        EXPECT_LE(D->Edit2->geometry().right(), D->width());
        D->reject();
    });
    QString NewName;
    EXPECT_FALSE(InputNewNameEx(nullptr, Title, QStringLiteral("Alter Name:"), QStringLiteral("Neuer Name:"), nullptr,
                                QString(), 128, Old, NewName));
    EXPECT_TRUE(Checked);
}

TEST_F(PromptDialogs, OneFieldPromptAndItsGrowth)
{
    // The form is used directly, without the calling functions, so it starts with one field and
    // its designed size.
    TEnterFrm Frm;
    EXPECT_EQ(Frm.CancelBtn->text(), Text(1));
    EXPECT_EQ(Frm.size(), QSize(249, 98));
    Frm.show();
    EXPECT_FALSE(Frm.OKBtn->isEnabled());
    QTest::keyClicks(Frm.Edit1, QStringLiteral("x"));
    EXPECT_TRUE(Frm.OKBtn->isEnabled());
    Type(Frm.Edit1, QString());
    EXPECT_FALSE(Frm.OKBtn->isEnabled());
    // Switches the second field on in a form that is already showing. The height goes from 98 to
    // 141 and OK moves down to 108, both scaled by the screen's resolution: at 120 dpi the factor
    // is 1.25, giving 176 and 135.
    Frm.Prepare(true);
    const double Scale = Frm.logicalDpiY() / 96.0;
    EXPECT_EQ(Frm.height(), qRound(141 * Scale));
    EXPECT_EQ(Frm.OKBtn->y(), qRound(108 * Scale));
    EXPECT_TRUE(Frm.Edit2->isVisible());
    // Both fields are needed while the second shows.
    QTest::keyClicks(Frm.Edit1, QStringLiteral("x"));
    EXPECT_FALSE(Frm.OKBtn->isEnabled());
    QTest::keyClicks(Frm.Edit2, QStringLiteral("y"));
    EXPECT_TRUE(Frm.OKBtn->isEnabled());
}

// --- List editor -------------------------------------------------------------------------------

TEST_F(PromptDialogs, ListEditorPastesLinesWithAnyLineEnd)
{
    // Each case pastes one clipboard text into a list that already holds A=0. RefusedName is the
    // name as the message shows it, in capitals; the lines before the refused one stay in the list
    // and the ones after it are not added.
    struct Case {
        const char* Label;
        const char* Clipboard;
        bool Variables;
        QStringList Added;
        // Null means the paste runs to its end with one message, the count. A name means two
        // messages, the refusal first and then the count.
        const char* RefusedName;  // the name of text 179, or null
    } Cases[] = {
        {"LF", "b=1\nc = x + 1\n", true, {"b=1", "c = x + 1"}, nullptr},
        {"CR LF", "b=1\r\nc = x + 1\r\n", true, {"b=1", "c = x + 1"}, nullptr},
        {"CR", "b=1\rc = x + 1\r", true, {"b=1", "c = x + 1"}, nullptr},
        {"blank lines and blanks", "b=1\n\n   \r\n  c = x + 1  ", true, {"b=1", "c = x + 1"}, nullptr},
        {"taken name", "a=1\nb=2", true, {}, "A"},
        {"stop after valid", "b=1\nVariables.a=5\nd=1", true, {"b=1"}, "VARIABLES.A"},
        {"duplicate in the paste", "b=1\nB=2\r\nc=3", true, {"b=1"}, "B"},
        {"invalid name", "b=1\nx y=1", true, {"b=1"}, "X Y"},
        {"plain list", " x \r\n\r\ny", false, {"x", "y"}, nullptr},
        {"plain list, LF", " x \n\ny\n", false, {"x", "y"}, nullptr},
        {"leading line break", "\r\nx", false, {"", "x"}, nullptr},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Label);
        TListFrm Frm;
        Frm.IsVariables = C.Variables;
        // The variable A is there from the start. It makes a=1 a taken name, and Variables.a=5 as
        // well, because the prefix does not make it another variable.
        Frm.SetLines({QStringLiteral("A=0")});
        Frm.show();
        QApplication::clipboard()->setText(QString::fromUtf8(C.Clipboard));
        TPromptScript Script;
        // The second answer is needed only when a line is refused, as the count is reported after
        // the refusal too.
        Script.Answer(IDOK);
        Script.Answer(IDOK);
        QTest::mouseClick(Frm.AddFieldBtn, Qt::LeftButton);
        QStringList Expected{QStringLiteral("A=0")};
        Expected += C.Added;
        EXPECT_EQ(Frm.Lines(), Expected);
        // Counts the lines really added: 0 when the first line is refused, 1 when the second one
        // is.
        const QString Count = Format(Text(95), {int(C.Added.size())});
        if (C.RefusedName) {
            ASSERT_EQ(Script.Shown().size(), 2);
            EXPECT_EQ(Script.Shown()[0].Message, Format(Text(179), {QString::fromUtf8(C.RefusedName)}));
            EXPECT_EQ(Script.Shown()[0].Icon, MB_ICONERROR);
            EXPECT_EQ(Script.Shown()[0].HelpTopic, QStringLiteral("rvariables"));
            EXPECT_EQ(Script.Shown()[1].Message, Count);
        } else {
            ASSERT_EQ(Script.Shown().size(), 1);
            EXPECT_EQ(Script.Shown()[0].Message, Count);
            EXPECT_EQ(Script.Shown()[0].Icon, MB_ICONINFORMATION);
        }
        // A paste that added something selects the first line of the list; one that added nothing
        // leaves no line selected.
        EXPECT_EQ(Frm.ListBox1->currentRow(), C.Added.isEmpty() ? -1 : 0);
    }

    // A clipboard without text does nothing.
    TListFrm Frm;
    // This list is empty and not in variables mode, so a stray line or message would show at once.
    Frm.show();
    QApplication::clipboard()->clear();
    TPromptScript Script;
    QTest::mouseClick(Frm.AddFieldBtn, Qt::LeftButton);
    EXPECT_TRUE(Script.Shown().isEmpty());
    EXPECT_EQ(Frm.ListBox1->count(), 0);
}

TEST_F(PromptDialogs, ListEditorLinesKeysAndButtons)
{
    // One form goes through all the steps below, each starting from the lines the step before
    // left, so their order cannot be changed freely.
    TListFrm Frm;
    Frm.IsVariables = true;
    Frm.SetLines({QStringLiteral("A=1")});
    Frm.show();
    EXPECT_EQ(Frm.windowTitle(), Text(20162));
    EXPECT_EQ(Frm.AddBtn->toolTip(), Text(20163));
    EXPECT_EQ(Frm.AddBtn->statusTip(), Text(20163) + QStringLiteral("  (Ins)"));

    // A new variable starts as the next free name; "total = sum" is stored as "TOTAL= sum".
    WhenShown<TEnterFrm>([](TEnterFrm* D) {
        // The form proposes VAR1= because the list holds only A. What is typed has its name put in
        // capitals and the blank before the equals sign removed, while the text after it stays as
        // it is.
        EXPECT_EQ(D->Edit1->text(), QStringLiteral("VAR1="));
        EXPECT_EQ(D->windowTitle(), Text(20168));
        Type(D->Edit1, QStringLiteral("total = sum"));
        QTest::mouseClick(D->OKBtn, Qt::LeftButton);
    });
    QTest::mouseClick(Frm.AddBtn, Qt::LeftButton);
    EXPECT_EQ(Frm.Lines(), QStringList({QStringLiteral("A=1"), QStringLiteral("TOTAL= sum")}));
    // The new line is added at the end and selected, so it can move up but not down.
    EXPECT_EQ(Frm.ListBox1->currentRow(), 1);
    EXPECT_TRUE(Frm.OKBtn->isEnabled());
    EXPECT_TRUE(Frm.UpBtn->isEnabled());
    EXPECT_FALSE(Frm.DownBtn->isEnabled());

    // Adding a=2 beside A=1 is refused and the entry stays open; changing A=1 itself to a=2 is
    // accepted, its own name does not count.
    {
        TPromptScript Script;
        Script.Answer(IDOK);
        bool StayedOpen = false;
        // The refused entry stays open for a correction, so the script has to reject it to let the
        // key press below return.
        WhenShown<TEnterFrm>([&](TEnterFrm* D) {
            Type(D->Edit1, QStringLiteral("a=2"));
            QTest::mouseClick(D->OKBtn, Qt::LeftButton);
            StayedOpen = D->isVisible();
            D->reject();
        });
        // Insert is handled by the list, so it gets the focus first.
        Frm.ListBox1->setFocus();
        QTest::keyClick(Frm.ListBox1, Qt::Key_Insert);
        EXPECT_TRUE(StayedOpen);
        ASSERT_EQ(Script.Shown().size(), 1);
        EXPECT_EQ(Script.Shown()[0].Message, Format(Text(179), {QStringLiteral("A")}));
        EXPECT_EQ(Script.Shown()[0].HelpTopic, QStringLiteral("rvariables"));
    }
    Frm.ListBox1->setCurrentRow(0);
    WhenShown<TEnterFrm>([](TEnterFrm* D) {
        // This flag tells the entry form that a line is being changed, which is why A may keep its
        // own name here while the same text was refused as a new line above.
        EXPECT_TRUE(D->UpdatingListItem);
        Type(D->Edit1, QStringLiteral("a=2"));
        QTest::mouseClick(D->OKBtn, Qt::LeftButton);
    });
    DoubleClickItem(Frm.ListBox1, 0);
    EXPECT_EQ(Frm.Lines(), QStringList({QStringLiteral("A=2"), QStringLiteral("TOTAL= sum")}));

    // Moving, Ctrl+Insert pasting, Delete deleting.
    QTest::mouseClick(Frm.DownBtn, Qt::LeftButton);
    EXPECT_EQ(Frm.Lines(), QStringList({QStringLiteral("TOTAL= sum"), QStringLiteral("A=2")}));
    // The selection moves with the line, so pressing the button again would go on moving the same
    // one.
    EXPECT_EQ(Frm.ListBox1->currentRow(), 1);
    QApplication::clipboard()->setText(QStringLiteral("n=1\n"));
    {
        TPromptScript Script;
        Script.Answer(IDOK);
        QTest::keyClick(Frm.ListBox1, Qt::Key_Insert, Qt::ControlModifier);
        ASSERT_EQ(Script.Shown().size(), 1);
        EXPECT_EQ(Script.Shown()[0].Message, Format(Text(95), {1}));
    }
    EXPECT_EQ(Frm.Lines().size(), 3);
    // Three keys for three lines: after each one another line has to be selected by itself, or the
    // next Delete would find nothing to remove.
    QTest::keyClick(Frm.ListBox1, Qt::Key_Delete);
    QTest::keyClick(Frm.ListBox1, Qt::Key_Delete);
    QTest::keyClick(Frm.ListBox1, Qt::Key_Delete);
    EXPECT_EQ(Frm.ListBox1->count(), 0);
    EXPECT_EQ(Frm.ListBox1->currentRow(), -1);
    EXPECT_FALSE(Frm.DelBtn->isEnabled());
    EXPECT_FALSE(Frm.UpBtn->isEnabled());
    EXPECT_FALSE(Frm.DownBtn->isEnabled());
    EXPECT_TRUE(Frm.OKBtn->isEnabled()) << "stays enabled once enabled";

    // Copy puts every line, each ended by CR LF, on the clipboard.
    Frm.SetLines({QStringLiteral("X=1"), QStringLiteral("Y=2")});
    QTest::mouseClick(Frm.CopyBtn, Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("X=1\r\nY=2\r\n"));
}

TEST_F(PromptDialogs, ListEditorWithoutToolBarIsAChoice)
{
    // With the tool bar off, the form serves to choose one of the given lines: it cannot be used
    // to change them, and a double click means OK.
    TListFrm Frm;
    const int Height = Frm.height();
    Frm.SetExpanded(false);
    // The form gives up the 33 pixels of the hidden tool bar instead of leaving a gap.
    EXPECT_EQ(Frm.height(), Height - 33);
    Frm.SetLines({QStringLiteral("Driver A"), QStringLiteral("Driver B")});
    Frm.show();
    EXPECT_FALSE(Frm.ToolPanel->isVisible());
    Frm.ListBox1->setCurrentRow(1);
    // There is text to paste, so Ctrl+Insert doing nothing is down to the mode and not to an empty
    // clipboard.
    QApplication::clipboard()->setText(QStringLiteral("x"));
    TPromptScript Script;
    for (auto [Key, Mods] : {std::pair{Qt::Key_Insert, Qt::NoModifier}, std::pair{Qt::Key_Insert, Qt::ControlModifier},
                             std::pair{Qt::Key_Delete, Qt::NoModifier}})
        QTest::keyClick(Frm.ListBox1, Key, Mods);
    EXPECT_EQ(Frm.ListBox1->count(), 2);
    EXPECT_TRUE(Script.Shown().isEmpty());
    // An entry form opened by Insert would be a top-level window, so none may be found among them.
    for (QWidget* W : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TEnterFrm*>(W), nullptr);
    DoubleClickItem(Frm.ListBox1, 1);
    EXPECT_EQ(Frm.result(), QDialog::Accepted);
    EXPECT_FALSE(Frm.isVisible());
    // The caller reads the choice from the current line after the form has closed.
    EXPECT_EQ(Frm.ListBox1->currentItem()->text(), QStringLiteral("Driver B"));
}

TEST_F(PromptDialogs, ShowListEditorGivesBackTheLinesOnlyOnOk)
{
    QStringList Values{QStringLiteral("one"), QStringLiteral("two")};
    WhenShown<TListFrm>([](TListFrm* D) {
        EXPECT_EQ(D->windowTitle(), QStringLiteral("Values"));
        EXPECT_EQ(D->Label1->text(), QStringLiteral("&Items:"));
        // As a person meets it: the dialog active and its list focused, which chooses no line.
        D->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(D));
        D->ListBox1->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(D->ListBox1->hasFocus());
        EXPECT_EQ(D->ListBox1->currentRow(), -1);
        EXPECT_FALSE(D->OKBtn->isEnabled());
        D->ListBox1->setCurrentRow(0);
        // Deleting is a change, and it enables OK, which was disabled while the list stood as it
        // was given.
        KM_PRESS(D, "DelBtn");
        QTest::mouseClick(D->OKBtn, Qt::LeftButton);
    });
    EXPECT_TRUE(ShowListEditor(nullptr, QStringLiteral("Values"), QStringLiteral("&Items:"), true, Values));
    EXPECT_EQ(Values, QStringList({QStringLiteral("two")}));
    WhenShown<TListFrm>([](TListFrm* D) {
        D->ListBox1->setCurrentRow(0);
        KM_PRESS(D, "DelBtn");
        QTest::mouseClick(D->CancelBtn, Qt::LeftButton);
    });
    // The line is deleted in the dialog again, but after Cancel the caller's list still holds it,
    // so the dialog works on its own copy.
    EXPECT_FALSE(ShowListEditor(nullptr, QStringLiteral("Values"), QStringLiteral("&Items:"), true, Values));
    EXPECT_EQ(Values, QStringList({QStringLiteral("two")}));
}

// --- Login -------------------------------------------------------------------------------------

TEST_F(PromptDialogs, LoginErrorAreaAndFocus)
{
    // Error is the raw message of the last attempt and Shown what the user reads. A refused
    // password is recognised in the Oracle and in the PostgreSQL wording and replaced by text 148;
    // any other error appears in full after text 22 and an empty line.
    struct Case {
        const char* Label;
        QString Error;
        QString Shown;
    } Cases[] = {
        {"first prompt", QString(), QString()},
        {"Oracle login", QStringLiteral("ORA-01017: invalid username/password; logon denied"),
         Text(31) + u'\n' + Text(148)},
        {"password", QStringLiteral("FATAL: password authentication failed for user \"x\""), Text(31) + u'\n' + Text(148)},
        {"other", QStringLiteral("could not connect to server: Connection refused"),
         Text(31) + u'\n' + Text(22) + QStringLiteral("\n\ncould not connect to server: Connection refused")},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Label);
        TLoginFrm Frm;
        EXPECT_EQ(Frm.windowTitle(), Text(20001));
        EXPECT_EQ(Frm.Label2->text(), Text(20003) + u':');
        // Both values are set before show(), as the form arranges its error area and picks the
        // focus when it appears.
        Frm.LastError = C.Error;
        Frm.Edit1->setText(QStringLiteral("scott"));
        Frm.show();
        EXPECT_EQ(Frm.focusWidget(), Frm.Edit2) << "a known user name sends the cursor to the password";
        if (C.Error.isEmpty()) {
            EXPECT_FALSE(Frm.Label5Box->isVisible());
            EXPECT_EQ(Frm.height(), 193);
            EXPECT_EQ(Frm.Panel1->y(), 0);
        } else {
            EXPECT_TRUE(Frm.Label5->isVisible());
            EXPECT_EQ(Frm.Label5->text(), C.Shown);
            // The form makes room for the error: with an area 30 pixels high, the height is 193 +
            // 30 + 24 = 247 and the input panel starts at 46.
            EXPECT_EQ(Frm.height(), 193 + Frm.Label5Box->height() + 24);
            EXPECT_EQ(Frm.Panel1->y(), Frm.Label5Box->height() + 16);
            EXPECT_EQ(Frm.Label5Box->height(), Frm.Label5->height()) << "a short error needs no scrolling";
        }
    }

    // An error of any length keeps both buttons on the screen; the area scrolls instead.
    TLoginFrm Frm;
    // A blank after every 40 letters lets the text wrap, so its length turns into height: 125
    // words, far more than a screen holds.
    Frm.LastError = QString(5000, u'x').replace(QRegularExpression(QStringLiteral("(x{40})")), QStringLiteral("\\1 "));
    Frm.show();
    const QRect Screen = Frm.screen()->availableGeometry();
    // Both corners of each button are compared in screen coordinates, as the form's own size would
    // not tell whether it hangs over the edge.
    for (QWidget* B : {static_cast<QWidget*>(Frm.OKBtn), static_cast<QWidget*>(Frm.CancelBtn)}) {
        const QRect R(B->mapToGlobal(QPoint(0, 0)), B->size());
        EXPECT_TRUE(Screen.contains(R)) << R.y() << " in " << Screen.height();
    }
    // The area is lower than the text in it, so the rest is reached by scrolling.
    EXPECT_LT(Frm.Label5Box->height(), Frm.Label5->height());
}

TEST_F(PromptDialogs, LoginAgainstTheServerUntilThePasswordIsRight)
{
    // The first prompt types a wrong password and the second the right one, so the server has to
    // ask for a password: one that lets this user in without it would end the test with a single
    // prompt.
    KM_OPEN_SERVER(Srv, kmtest::Server::PostgreSQL);
    const kmtest::ServerInfo S = Srv.info();
    TConnectionAttrs A;
    A.Initialize(dbtFireDAC, ddPGSQL, dntUnknown);
    // A unique name keeps this connection apart from those of other tests.
    A.SetParamValue(cprName, kmtest::UniqueName(QStringLiteral("Login")));
    apptest::SetServerParams(A, S, false);
    A.SetModified(false);

    QStringList ErrorsShown;
    int Prompts = 0;
    // The callback the main window gives the connection layer, on the login prompt.
    TOnGetConnectionParamsEvent Prompt = [&](QObject*, QObject*, const QString& DBDescr, TDbEngine, TDBDrv, TDbKind,
                                             const QString&, const QString& DBName, const QString& LastError, bool,
                                             bool AllowSave, QString& UserName, QString& Password,
                                             bool& SavePassword, bool& Cancelled) {
        ++Prompts;
        // The number of the prompt decides what is typed. Any prompt after the first gives the
        // right password, so the login ends as soon as the server accepts it.
        const QString Typed = Prompts == 1 ? QStringLiteral("not-the-Pw-7731") : S.password;
        WhenShown<TLoginFrm>([&ErrorsShown, Typed](TLoginFrm* D) {
            // Taken before anything is typed: an error area that is hidden is recorded as an empty
            // text.
            ErrorsShown << (D->Label5->isVisible() ? D->Label5->text() : QString());
            Type(D->Edit2, Typed);
            QTest::keyClick(D->Edit2, Qt::Key_Return);
        });
        // The texts the form returns go straight into the connection layer's references. Only
        // Cancelled needs turning round, as the form answers true for OK.
        Cancelled = !ShowLoginDialog(DBDescr, DBName, LastError, AllowSave, UserName, Password, SavePassword);
    };
    QObject* DBObj = nullptr;
    QObject Owner;
    QString User, Password, DBName, Error;
    int Index = -1;
    // ConnectDB calls the prompt, tries to log in and calls it again with the server's message
    // when that fails. It returns when the login succeeds, so the results below belong to the
    // second password.
    const bool Ok = ConnectDB(nullptr, DBObj, false, Prompt, {}, {}, &Owner, nullptr, &A, nullptr, false, true, false,
                              User, Password, Index, DBName, Error);
    ASSERT_TRUE(Ok) << Error.toStdString();
    ASSERT_EQ(Prompts, 2);
    EXPECT_EQ(ErrorsShown[0], QString()) << "the first prompt shows no error";
    // The server's message names the password: text 148 stands under text 31.
    EXPECT_EQ(ErrorsShown[1], Text(31) + u'\n' + Text(148));
    // The connection comes back as a plain QObject; the cast shows which class was made for this
    // engine, and gives null for any other.
    auto* Conn = qobject_cast<TKMConnection*>(DBObj);
    ASSERT_NE(Conn, nullptr);
    EXPECT_TRUE(Conn->Connected());
    EXPECT_EQ(User, S.user);
}

// --- Password ----------------------------------------------------------------------------------

TEST_F(PromptDialogs, PasswordOfAPreparedReportReadFromItsFile)
{
    kmtest::ScratchDir Dir;
    // One report object writes the header in a block of its own, which closes the file before a
    // second one reads it. The second therefore knows nothing but what the file holds.
    const QString File = Dir.path() + QStringLiteral("/protected.stt");
    {
        TKMReport W;
        W.SetStaticPassword(QStringLiteral("Geheim-42"));
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        W.HeaderToStream(F);
    }
    TKMReport R;
    R.HeaderFromFile(File);
    ASSERT_TRUE(R.HasStaticPassword());
    ASSERT_TRUE(R.StaticPassword().isEmpty()) << "only the hash is known";

    // The typed text has to match exactly: another case or a blank in front is refused, and so is
    // an empty entry.
    struct Case {
        const char* Typed;
        bool Opens;
    } Cases[] = {{"Geheim-42", true}, {"geheim-42", false}, {"wrong", false}, {"", false}, {" Geheim-42", false}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Typed);
        TPassFrm Frm;
        // The form leaves the decision to this check, since the report cannot supply a password to
        // compare with. It refers to R, which outlives each form.
        Frm.FCheck = [&R](const QString& Typed) { return R.CheckStaticPassword(Typed); };
        Frm.show();
        // Moves the focus off the field, so the later check shows that a refusal brings it back.
        Frm.NextBtn->setFocus();
        Frm.Edit1->setText(QString::fromUtf8(C.Typed));
        TPromptScript Script;
        Script.Answer(IDOK);
        QTest::mouseClick(Frm.NextBtn, Qt::LeftButton);
        EXPECT_EQ(Frm.result() == QDialog::Accepted, C.Opens);
        EXPECT_EQ(Frm.isVisible(), !C.Opens);
        if (!C.Opens) {
            ASSERT_EQ(Script.Shown().size(), 1);
            EXPECT_EQ(Script.Shown()[0].Message, Text(171));
            EXPECT_EQ(Script.Shown()[0].Icon, MB_ICONERROR);
            EXPECT_EQ(Frm.focusWidget(), Frm.Edit1);
        }
    }

    // Without a check, the text compare: an empty expected password takes an empty entry.
    TPassFrm Plain;
    Plain.show();
    QTest::mouseClick(Plain.NextBtn, Qt::LeftButton);
    EXPECT_EQ(Plain.result(), QDialog::Accepted);
}

TEST_F(PromptDialogs, NewPasswordTypedTwice)
{
    // The check box decides whether a password is wanted at all. Shown but not ticked, even two
    // different entries are accepted. Ticked, they must be equal (text 79) and not empty (text
    // 171). Without the box only equality counts, so two empty fields pass.
    struct Case {
        const char* Label;
        bool BoxShown, Ticked;
        const char *First, *Second;
        qint32 Message;  // 0: accepted
    } Cases[] = {
        {"equal", false, false, "abc", "abc", 0},
        {"different", false, false, "abc", "abd", 79},
        {"empty accepted without box", false, false, "", "", 0},
        {"box ticked, different", true, true, "abc", "abd", 79},
        {"box ticked, empty", true, true, "", "", 171},
        {"box not ticked: no password wanted", true, false, "abc", "abd", 0},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Label);
        TPassFrm Frm;
        Frm.ShowNewPasswordFields();
        // The visibility is set before the form is shown, because it is part of the rule and not
        // only of the look.
        Frm.CheckBox1->setVisible(C.BoxShown);
        Frm.show();
        if (C.Ticked) {
            // A real click runs the box's handler, which enables the fields and moves the focus to
            // the first.
            Frm.CheckBox1->click();
            EXPECT_TRUE(Frm.Edit1->isEnabled());
            EXPECT_EQ(Frm.focusWidget(), Frm.Edit1);
        }
        // setText works on a disabled field too, so the case with the box left clear can also fill
        // in two different texts.
        Frm.Edit1->setText(QString::fromUtf8(C.First));
        Frm.Edit2->setText(QString::fromUtf8(C.Second));
        TPromptScript Script;
        Script.Answer(IDOK);
        QTest::mouseClick(Frm.NextBtn, Qt::LeftButton);
        if (C.Message == 0) {
            EXPECT_EQ(Frm.result(), QDialog::Accepted);
            EXPECT_TRUE(Script.Shown().isEmpty());
        } else {
            EXPECT_TRUE(Frm.isVisible());
            ASSERT_EQ(Script.Shown().size(), 1);
            EXPECT_EQ(Script.Shown()[0].Message, Text(C.Message));
        }
    }
}

TEST_F(PromptDialogs, PasswordHelpFollowsItsUse)
{
    // Tag tells the form what it is being used for, and F1 opens the matching page: 1 leads to the
    // exporting help, 0 to the service functions.
    for (auto [Tag, Page] : {std::pair{1, "exporting-report"}, std::pair{0, "service-functions"}}) {
        TPassFrm Frm;
        Frm.Tag = Tag;
        Frm.show();
        Frm.Edit1->setFocus();
        QTest::keyClick(Frm.Edit1, Qt::Key_F1);
        ASSERT_NE(HelpWindow(), nullptr);
        const QString Source = HelpWindow()->Browser->source().toString();
        EXPECT_TRUE(Source.endsWith(QStringLiteral("/help/") + QLatin1String(Page) + QStringLiteral(".htm")))
            << Source.toStdString();
        // The address alone would also match a page that failed to load, so the page has to
        // contain some text.
        EXPECT_FALSE(HelpWindow()->Browser->toPlainText().trimmed().isEmpty());
        // Closed in each round, so the second page is looked for in a window of its own.
        CloseAllHelp();
    }
}

// --- File choice, options, notice --------------------------------------------------------------

TEST_F(PromptDialogs, FileChoice)
{
    kmtest::ScratchDir Dir;
    // An empty file is enough, as the form asks only whether the file exists. The block closes it
    // before the form looks.
    const QString Existing = Dir.path() + QStringLiteral("/tool");
    {
        QFile F(Existing);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    }
    TFileFrm Frm;
    EXPECT_EQ(Frm.windowTitle(), Text(20451));
    Frm.show();
    EXPECT_FALSE(Frm.OkBtn->isEnabled());
    QTest::keyClicks(Frm.FileEdit->lineEdit(), QStringLiteral("   "));
    EXPECT_FALSE(Frm.OkBtn->isEnabled()) << "a name of blanks";
    const QString Missing = Dir.path() + QStringLiteral("/missing");
    Frm.FileEdit->setEditText(Missing);
    // OK is enabled by any name that is more than blanks; whether the file exists is checked when
    // OK is pressed.
    EXPECT_TRUE(Frm.OkBtn->isEnabled());
    {
        TPromptScript Script;
        Script.Answer(IDOK);
        QTest::mouseClick(Frm.OkBtn, Qt::LeftButton);
        ASSERT_EQ(Script.Shown().size(), 1);
        EXPECT_EQ(Script.Shown()[0].Message, Format(Text(93), {Missing}));
        EXPECT_EQ(Script.Shown()[0].Icon, MB_ICONERROR);
        EXPECT_TRUE(Frm.isVisible());
    }
    Frm.FileEdit->setEditText(Existing);
    QTest::mouseClick(Frm.OkBtn, Qt::LeftButton);
    EXPECT_EQ(Frm.result(), QDialog::Accepted);

    // The list style closes with any entry, no file needed.
    TFileFrm List;
    const int Width = List.FileEdit->width();
    // In this style the field takes over the place of the hidden browse button, so it grows by
    // exactly that button's width.
    List.SetListStyle({QStringLiteral("Printer A"), QStringLiteral("Printer B")});
    List.show();
    EXPECT_FALSE(List.BrowseBtn->isVisible());
    EXPECT_EQ(List.FileEdit->width(), Width + List.BrowseBtn->width());
    List.FileEdit->setCurrentIndex(1);
    TPromptScript Script;
    QTest::mouseClick(List.OkBtn, Qt::LeftButton);
    // Printer B is no file, yet the form closes without a message, so the check for an existing
    // file is skipped in this style.
    EXPECT_EQ(List.result(), QDialog::Accepted);
    EXPECT_EQ(List.FileEdit->currentText(), QStringLiteral("Printer B"));
    EXPECT_TRUE(Script.Shown().isEmpty());
}

TEST_F(PromptDialogs, OptionsLabelsNameTheirBoxes)
{
    // The form is read before it is shown, so these are the values it is built with.
    TOptionsFrm Frm;
    EXPECT_EQ(Frm.CloseDSCheck->text(), Text(20031));
    EXPECT_EQ(Frm.Edit1->value(), 60);
    EXPECT_EQ(Frm.Edit1->minimum(), 8);
    EXPECT_EQ(Frm.Edit1->maximum(), 100);
    // The upper box is the database history, the lower the repositories: each label names the
    // box beside it.
    EXPECT_EQ(Frm.Label8->buddy(), Frm.Edit1);
    EXPECT_EQ(Frm.Label1->buddy(), Frm.Edit2);
    EXPECT_LT(Frm.Edit1->y(), Frm.Edit2->y());
    // Without regard to case; the shortened repositor matches both the singular and the plural.
    EXPECT_TRUE(Frm.Label8->text().contains(QStringLiteral("database"), Qt::CaseInsensitive));
    EXPECT_TRUE(Frm.Label1->text().contains(QStringLiteral("repositor"), Qt::CaseInsensitive));
    Frm.show();
    // A spin box pulls a value outside its range to the nearest end: 150 becomes 100 and 2 becomes
    // 8.
    Frm.Edit1->setValue(150);
    EXPECT_EQ(Frm.Edit1->value(), 100);
    Frm.Edit2->setValue(2);
    EXPECT_EQ(Frm.Edit2->value(), 8);
}

TEST_F(PromptDialogs, UpdateNoticeGrowsAndClosesAsSpecified)
{
    QString Opened;
    // Replaces the opening of the address, so no browser starts and the address can be compared.
    // The function refers to a local text, which is why it is taken out again at the end of the
    // test.
    UpdateNoticeOpenUrl = [&](const QString& Url) { Opened = Url; };
    WhenShown<TUpdateFrm>([](TUpdateFrm* D) {
        EXPECT_EQ(D->height(), 223) << "a short text keeps the designed height";
        EXPECT_EQ(D->windowTitle(), Text(2601));
        // The site button opens the address and leaves the notice up, so Escape has to close it.
        // The call still returns true, while the second notice, closed without pressing the
        // button, returns false.
        QTest::mouseClick(D->BtnSite, Qt::LeftButton);
        EXPECT_TRUE(D->isVisible());
        QTest::keyClick(D, Qt::Key_Escape);
    });
    EXPECT_TRUE(ShowUpdateNotice(nullptr, QString(), QStringLiteral("Version 9 is out."),
                                 QStringLiteral("https://www.kestrimund.example/")));
    EXPECT_EQ(Opened, QStringLiteral("https://www.kestrimund.example/"));

    // About sixty lines of text, more than the designed height of 223 can show, so the window has
    // to grow.
    QString Long;
    for (int I = 0; I < 60; ++I)
        Long += QStringLiteral("A line of the notice that tells what the new version brings. ");
    WhenShown<TUpdateFrm>([](TUpdateFrm* D) {
        EXPECT_GT(D->height(), 223);
        EXPECT_EQ(D->windowTitle(), QStringLiteral("Custom"));
        // The text's area grows with the window; a text of this length needs no scrolling.
        EXPECT_LE(D->TextArea->geometry().bottom(), D->height());
        // The area keeps the same margin below as above: starting at 16 in a window 500 high, it
        // is 500 - 32 = 468 high.
        EXPECT_EQ(D->TextArea->height(), D->height() - 2 * D->TextArea->y());
        EXPECT_EQ(D->Label1->height(), D->TextArea->height());
        // A maximum of 0 means the scroll bar has nowhere to go, so the whole text is visible.
        EXPECT_EQ(D->TextArea->verticalScrollBar()->maximum(), 0);
        D->close();  // the window frame
    });
    // The title given by the caller is used as it is; the empty one in the first call fell back to
    // text 2601.
    EXPECT_FALSE(ShowUpdateNotice(nullptr, QStringLiteral("Custom"), Long, QString()));
    UpdateNoticeOpenUrl = nullptr;
}

// --- On a real X server ------------------------------------------------------------------------

KM_CHILD_TEST(PromptDialogsXChild, Dialogs)
{
    // This test runs without the fixture, in a process of its own, so it sets the program folder
    // and loads the language pack itself before any form needs a text.
    SetProgramFolder(QStringLiteral(KM_PROGRAM_DIR));
    qint32 English = 0;
    ASSERT_TRUE(LoadLanguagePack(false, English));
    // The rename prompt as a user types into it.
    WhenShown<TEnterFrm>([](TEnterFrm* D) {
        // A first key goes to the field as it is; Type then replaces the whole text, so the x must
        // not turn up in the result.
        QTest::keyClicks(D->Edit2, QStringLiteral("x"));
        Type(D->Edit2, QStringLiteral("Invoices.txt"));
        EXPECT_FALSE(D->OKBtn->isEnabled());
        Type(D->Edit2, QStringLiteral("Invoices"));
        QTest::keyClick(D->Edit2, Qt::Key_Return);
    });
    EXPECT_EQ(InputNewName(nullptr, QStringLiteral("Old:"), QStringLiteral("New:"), QStringLiteral("Rename"),
                           QStringLiteral("Sales.dtt"), QString()),
              QStringLiteral("Invoices"));
    // A very long login error keeps the buttons on the screen of a real window manager-less X.
    TLoginFrm Frm;
    // Here the 5000 letters hold no blank, so there is no place between words to break the line.
    Frm.LastError = QString(5000, u'y');
    Frm.show();
    // On a real X server a window appears some time after show(), so its position is read only
    // once it is on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Frm));
    const QRect Screen = Frm.screen()->availableGeometry();
    const QRect R(Frm.CancelBtn->mapToGlobal(QPoint(0, 0)), Frm.CancelBtn->size());
    EXPECT_TRUE(Screen.contains(R)) << R.y();
    Frm.close();
    SetProgramFolder(QString());
}

// Starts this same test program again under a virtual X server with only the child test selected,
// so the dialogs meet a real display whatever platform the main run uses.
TEST(PromptDialogsX, UnderXvfb)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    const kmtest::ProcessResult R = kmtest::RunSelfUnderXvfb("PromptDialogsXChild", "Dialogs");
    ASSERT_TRUE(R.started);
    EXPECT_EQ(R.exitCode, 0) << R.out.toStdString();
    // An exit code of 0 also comes from a run in which no test matched or the test was skipped;
    // the line that counts one passed test shows that the child really ran.
    EXPECT_TRUE(R.out.contains("[  PASSED  ] 1 test")) << R.out.toStdString();
}
