// The editors of the design tabs: edits reaching the report and the grid, the caret and modified
// panels, the error line, gutter bookmarks, the comment key, dropped and opened files (UTF-8 with
// and without a byte-order mark), printing on the test queue, the popup menu's texts, and find
// and replace in the editors and the repository grid.
#include <gtest/gtest.h>

#include "../dialogs/DialogTestSupport.h"
#include "AppTestSupport.h"
#include "EditorProp.h"
#include "KMReport_Routines.h"
#include "FindReplace.h"
#include "KMButton.h"
#include "KMReport.h"
#include "KMReport_Options.h"
#include "Prompt.h"
#include "TStatusBar.h"
#include "Unit1.h"
#include "kmUserPath.h"
#include "kmCupsJobs.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmPrinter.h"
#include "kmSQLSynEdit.h"
#include "kmSynHighlighterSQL.h"
#include "kmStringGrid.h"
#include "kmTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QTabBar>
#include <QTextBrowser>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <Qsci/qscilexer.h>

namespace {

class Editors : public ::testing::Test {
protected:
    void SetUp() override { apptest::EnterBuildProgramInEnglish(); }
    void TearDown() override
    {
        Prompts.reset();
        if (Form) {
            for (TSQLEdit* E : {Form->DescrMemo, Form->DSMemo, Form->ReportMemo})
                E->setModified(false);
            if (MainReport)
                MainReport->SetModified(false);
        }
        delete Form;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetProgramFolder(QString());
    }
    // The main window on a folder repository of copies of example templates under the given
    // names (in the grid's order), the first one selected.
    void Open(const QStringList& Names = {}, bool ShowExtension = true)
    {
        Form = new TForm1();
        Form1 = Form;
        Settings.ShowExtension = ShowExtension;
        Form->resize(1000, 700);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
        ASSERT_TRUE(QTest::qWaitFor([this] { return Form->windowTitle() != ProductName(); }, 10000));
        const QStringList Sources{QStringLiteral("customer-list.dtt"), QStringLiteral("invoices.dtt"),
                                  QStringLiteral("address-labels.dtt"), QStringLiteral("product-catalogue.dtt")};
        if (!Names.isEmpty()) {
            for (int I = 0; I < Names.size(); ++I)
                ASSERT_TRUE(QFile::copy(apptest::ExampleReport(Sources.at(I % Sources.size()).toLatin1().constData()),
                                        Repo.filePath(Names.at(I))));
            Form->SetDirectory(Repo.path());
        }
        Prompts = std::make_unique<TPromptScript>();
        QCoreApplication::processEvents();
    }
    // Shows design tab Index with Text in its editor, unmodified.
    TSQLEdit* Tab(int Index, const QString& Text = QString())
    {
        Form->DesignTabs->setCurrentIndex(Index);
        QCoreApplication::processEvents();
        TSQLEdit* M = Form->GetActiveMemo();
        if (!Text.isNull()) {
            M->SetText(Text);
            M->setModified(false);
        }
        return M;
    }
    QString Shown() const
    {
        QStringList L;
        for (const TPromptScript::TShown& S : Prompts->Shown())
            L << S.Message;
        return L.join(u'\n');
    }

    TForm1* Form = nullptr;
    apptest::TConfigDir FConfig;
    QTemporaryDir Repo;
    std::unique_ptr<TPromptScript> Prompts;
};

void Drop(QWidget* Target, const QStringList& Files)
{
    QMimeData Data;
    QList<QUrl> Urls;
    for (const QString& F : Files)
        Urls << QUrl::fromLocalFile(F);
    Data.setUrls(Urls);
    QDragEnterEvent Enter(QPoint(20, 20), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Target, &Enter);
    QDropEvent E(QPointF(20, 20), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Target, &E);
}

// Answers the next file dialog with File.
void AnswerFileDialog(const QString& File)
{
    apptest::WhenShown<QFileDialog>([File](QFileDialog* D) {
        D->selectFile(File);
        static_cast<QDialog*>(D)->accept();
    });
}

} // namespace

TEST_F(Editors, EditsReachTheReportAndTheStatusPanels)
{
    Open({QStringLiteral("alpha.dtt"), QStringLiteral("beta.dtt")});
    ASSERT_EQ(Form->Grid->Row(), 1);
    TSQLEdit* D = Tab(0);
    ASSERT_EQ(D, Form->DescrMemo);
    D->setFocus();
    D->SetText(QString());
    D->setModified(false);
    // Typing changes the report's description and the grid's description column at once.
    QTest::keyClicks(D, QStringLiteral("Monthly totals"));
    QCoreApplication::processEvents();
    EXPECT_EQ(MainReport->ReportOptions()->Description(), QStringLiteral("Monthly totals"));
    EXPECT_EQ(Form->Grid->Cells(2, 1), QStringLiteral("Monthly totals"));
    EXPECT_EQ(Form->StatusBar->Panel(3).Text, QStringLiteral("Modified"));
    EXPECT_TRUE(Form->UndoBtn->isEnabled());
    EXPECT_FALSE(Form->RedoBtn->isEnabled());
    EXPECT_FALSE(Form->CommentBtn->isEnabled()) << "commenting belongs to the data set tab";
    // Undo comes back in one step per typed group, and the buttons follow.
    KM_PRESS(Form, "UndoBtn");
    EXPECT_TRUE(Form->RedoBtn->isEnabled());
    KM_PRESS(Form, "RedoBtn");
    EXPECT_EQ(D->Text(), QStringLiteral("Monthly totals"));

    // The template text: the error line is marked until the caret moves; the caret panel shows
    // line and column right-aligned in four places each.
    QString Lines;
    for (int I = 1; I <= 20; ++I)
        Lines += QStringLiteral("line %1 with some text\n").arg(I);
    TSQLEdit* R = Tab(2, Lines);
    R->setFocus();
    Form->SetErrLine(7, R);
    EXPECT_EQ(Form->ErrLineOf(R), 7);
    EXPECT_NE(R->markersAtLine(6) & 2u, 0u);
    QCoreApplication::processEvents();
    EXPECT_EQ(Form->ErrLineOf(R), 7) << "the line stays while the caret stays";
    R->setCursorPosition(11, 4);
    EXPECT_TRUE(QTest::qWaitFor([this] { return Form->StatusBar->Panel(2).Text == QStringLiteral("  12:   5"); }, 3000))
        << Form->StatusBar->Panel(2).Text.toStdString();
    EXPECT_EQ(Form->ErrLineOf(R), 0);
    EXPECT_EQ(R->markersAtLine(6) & 2u, 0u);
    // An edit clears it as well.
    Form->SetErrLine(3, R);
    QTest::keyClick(R, Qt::Key_X);
    QCoreApplication::processEvents();
    EXPECT_EQ(Form->ErrLineOf(R), 0);
    EXPECT_TRUE(MainReport->Modified());
    EXPECT_TRUE(Form->SaveRepBtn->isEnabled());
}

TEST_F(Editors, GutterBookmarksAndTheCommentKey)
{
    Open();
    QString Lines;
    for (int I = 1; I <= 15; ++I)
        Lines += QStringLiteral("select %1\n").arg(I);
    TSQLEdit* S = Tab(1, Lines);
    ASSERT_EQ(S, Form->DSMemo);
    // A click in the gutter at X on a line.
    const auto ClickGutter = [S](int X, int Line) {
        const int Y = int(S->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL,
                                           S->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, Line))) + 4;
        QTest::mouseClick(S->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(X, Y));
    };
    // Eleven clicks on different lines: numbers 0 to 9, then number 0 moves to the eleventh.
    for (int Line = 0; Line < 11; ++Line)
        ClickGutter(3, Line);
    EXPECT_EQ(Form->BookmarkLine(S, 0), 10);
    for (int N = 1; N < 10; ++N)
        EXPECT_EQ(Form->BookmarkLine(S, N), N) << N;
    // A click on a mark clears that bookmark; a click further right, on the line numbers, sets
    // none.
    ClickGutter(3, 4);
    EXPECT_EQ(Form->BookmarkLine(S, 4), -1);
    ClickGutter(S->marginWidth(0) + 4, 12);
    for (int N = 0; N < 10; ++N)
        EXPECT_NE(Form->BookmarkLine(S, N), 12) << N;
    EXPECT_EQ(Form->BookmarkLine(S, 4), -1);
    // Loading a text clears them all.
    Form->LoadMemoText(S, QString(), QStringLiteral("select 1"));
    for (int N = 0; N < 10; ++N)
        EXPECT_EQ(Form->BookmarkLine(S, N), -1);

    // Ctrl+/ and the keypad's divide key comment on the data set tab only.
    S->setFocus();
    S->selectAll(true);
    QTest::keyClick(S, Qt::Key_Slash, Qt::ControlModifier);
    EXPECT_NE(S->Text().trimmed(), QStringLiteral("select 1"));
    EXPECT_TRUE(S->Text().contains(QStringLiteral("select 1"))) << S->Text().toStdString();
    S->selectAll(true);
    QTest::keyClick(S, Qt::Key_Slash, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(S->Text().trimmed(), QStringLiteral("select 1"));
    TSQLEdit* D = Tab(0, QStringLiteral("plain words"));
    D->setFocus();
    D->selectAll(true);
    QTest::keyClick(D, Qt::Key_Slash, Qt::ControlModifier);
    EXPECT_EQ(D->Text(), QStringLiteral("plain words"));
}

TEST_F(Editors, TextFilesOpenSaveAndDrop)
{
    Open();
    QTemporaryDir Dir;
    const QString Text = QStringLiteral("select 'Grüße €' from t\nwhere a = 1");
    struct TCase {
        const char* Name;
        QByteArray Bytes;
    };
    const TCase Cases[] = {
        {"no-bom.sql", Text.toUtf8()},
        {"bom.sql", QByteArray("\xEF\xBB\xBF") + Text.toUtf8()},
    };
    TSQLEdit* S = Tab(1, QString());
    for (const TCase& C : Cases) {
        const QString File = Dir.filePath(QLatin1String(C.Name));
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(C.Bytes);
        F.close();
        // Opened through the open button's dialog.
        AnswerFileDialog(File);
        KM_PRESS(Form, "OpenTextBtn");
        EXPECT_EQ(S->Text(), Text) << C.Name;
        EXPECT_TRUE(S->isModified());
        // Saved back: UTF-8 without a mark.
        const QString Out = Dir.filePath(QStringLiteral("out-") + QLatin1String(C.Name));
        AnswerFileDialog(Out);
        EXPECT_EQ(Form->SaveTextFile(S, true), Out);
        EXPECT_EQ(apptest::FileBytes(Out), Text.toUtf8()) << C.Name;
    }
    // A blank editor opens no dialog.
    S->SetText(QStringLiteral("   \n "));
    EXPECT_EQ(Form->SaveTextFile(S, true), QString());
    EXPECT_FALSE(Form->SaveTextBtn->isEnabled());

    // Two files dropped on the SQL editor: the first is loaded; on the template tab nothing is.
    const QString First = Dir.filePath(QStringLiteral("no-bom.sql"));
    const QString Second = Dir.filePath(QStringLiteral("second.sql"));
    QFile F(Second);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("select 2");
    F.close();
    S->SetText(QStringLiteral("old"));
    Drop(S->viewport(), {First, Second});
    EXPECT_EQ(S->Text(), Text);
    TSQLEdit* R = Tab(2, QStringLiteral("template"));
    Drop(R->viewport(), {Second});
    EXPECT_EQ(R->Text(), QStringLiteral("template"));
    EXPECT_TRUE(Shown().isEmpty()) << Shown().toStdString();
}

TEST_F(Editors, PrintingTheSQLEditorOnTheQueue)
{
    const QString Queue = qEnvironmentVariable("KM_TEST_PRINTER");
    KM_REQUIRE(!Queue.isEmpty(), "no test printer queue (KM_TEST_PRINTER is not set)");
    Open();
    ASSERT_EQ(Printer().PrinterName(), Queue);
    TSQLEdit* S = Tab(1, QStringLiteral("select customer_name, city\nfrom customers\nwhere city = 'Lviv'"));
    S->setFocus();
    Form->CheckMemoControlsStatus();
    const int Before = kmtest::LastCupsJobId(Queue);
    KM_PRESS(Form, "PrintBtn");
    const int Job = kmtest::NewCupsJobNamed(Queue, Before, ProductName());
    ASSERT_GT(Job, Before) << Shown().toStdString();
    EXPECT_EQ(kmtest::WaitCupsJobEnd(Queue, Job), QStringLiteral("completed"));
    EXPECT_EQ(kmtest::CupsJobAttributes(Queue, Job).value(QStringLiteral("job-name")), ProductName());
    const QString Pdf = kmtest::CupsJobFile(Job);
    ASSERT_FALSE(Pdf.isEmpty());
    const QString Printed = kmtest::PdfPageText(Pdf, 1);
    for (const char* Part : {"select customer_name, city", "from customers", "where city = 'Lviv'"})
        EXPECT_TRUE(Printed.contains(QLatin1String(Part))) << Part << "\n" << Printed.toStdString();
    EXPECT_TRUE(Shown().isEmpty()) << Shown().toStdString();
}

TEST_F(Editors, PopupMenuTextsAndCommands)
{
    Open();
    TSQLEdit* S = Tab(1, QStringLiteral("select a from b"));
    S->setFocus();
    // The texts come from the pack each time the menu opens.
    for (const int Lang : {2, 0}) {
        qint32 Index = Lang;
        LoadLanguagePack(false, Index);
        LanguageIndex = Lang;
        Form->CheckMemoControlsStatus();
        Form->MemoPopupPopup();
        EXPECT_EQ(Form->NCut->text(), GetLangStr(720));
        EXPECT_EQ(Form->NFindInMemo->text(), GetLangStr(729));
        EXPECT_FALSE(GetLangStr(720).isEmpty());
    }
    EXPECT_EQ(Form->NCut->text(), QStringLiteral("Cu&t"));
    // With nothing selected the popup offers no Copy; the tool button's handler copies all (the
    // button itself is enabled only with a selection).
    QApplication::clipboard()->setText(QStringLiteral("before"));
    S->setCursorPosition(0, 3);
    ASSERT_TRUE(kmtest::OpenContextMenu(S->viewport()));
    EXPECT_EQ(kmtest::OpenPopupMenu(), Form->MemoPopup);
    EXPECT_FALSE(Form->NCopy->isEnabled());
    EXPECT_TRUE(Form->NFindInMemo->isVisible());
    EXPECT_TRUE(Form->NFindInMemo->isEnabled());
    Form->MemoPopup->hide();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_FALSE(Form->CopyBtn->isEnabled());
    Form->CopyBtnClick();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("select a from b"));
}

// Each item of the editors' popup menu, chosen from the menu a right click opens, in the state
// that enables it: what it does to the editor, the clipboard or the window.
TEST_F(Editors, EveryPopupMenuItemFromARightClick)
{
    Open();
    const QString Sql = QStringLiteral("select a from b");
    struct TCase {
        const char* Item;
        int SelFrom, SelTo;    // the selection before (equal: the caret)
        const char* Typed;     // typed at the caret before, or null
        const char* Clip;      // the clipboard before
        QString Text;          // the editor's text after
        const char* ClipAfter;
        const char* Selected;  // the selected text after, or null for not checked
    } Cases[] = {
        {"NCancel", 15, 15, "x", "", Sql, "", nullptr},
        {"NCut", 7, 8, nullptr, "", QStringLiteral("select  from b"), "a", ""},
        {"NCopy", 9, 13, nullptr, "", Sql, "from", "from"},
        {"NPaste", 0, 0, nullptr, "zz ", QStringLiteral("zz select a from b"), "zz ", ""},
        {"NSelectAll", 3, 3, nullptr, "", Sql, "", "select a from b"},
        {"NFindInMemoNext", 0, 0, nullptr, "", Sql, "", "from"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Item);
        TSQLEdit* S = Tab(1, Sql);
        S->setFocus();
        QApplication::clipboard()->setText(QString::fromLatin1(C.Clip));
        Form->FLastFindText = QStringLiteral("from");
        S->SetSelStart(C.SelFrom);
        S->SetSelEnd(C.SelTo);
        if (C.Typed)
            QTest::keyClicks(S, QString::fromLatin1(C.Typed));
        // The right click in the middle of the selection (at the caret when there is none), where
        // it leaves the selection as it is.
        const long Middle = long(S->SelStart() + S->SelEnd()) / 2;
        const QPoint At(int(S->SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, Middle)),
                        int(S->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, Middle)) + 4);
        ASSERT_TRUE(kmtest::OpenContextMenu(S->viewport(), At));
        ASSERT_TRUE(kmtest::ChooseFromOpenMenu(QString::fromLatin1(C.Item)));
        EXPECT_EQ(S->Text(), C.Text);
        EXPECT_EQ(QApplication::clipboard()->text(), QString::fromLatin1(C.ClipAfter));
        if (C.Selected) {
            EXPECT_EQ(S->SelText(), QString::fromLatin1(C.Selected));
        }
    }
    TSQLEdit* S = Tab(1, Sql);
    S->setFocus();
    // Find and Replace open their dialogs.
    ASSERT_TRUE(kmtest::OpenContextMenu(S->viewport()));
    ASSERT_TRUE(kmtest::ChooseFromOpenMenu(QStringLiteral("NFindInMemo")));
    EXPECT_TRUE(Form->FindDlg && Form->FindDlg->isVisible());
    if (Form->FindDlg)
        Form->FindDlg->close();
    ASSERT_TRUE(kmtest::OpenContextMenu(S->viewport()));
    ASSERT_TRUE(kmtest::ChooseFromOpenMenu(QStringLiteral("NReplaceInMemo")));
    EXPECT_TRUE(Form->ReplaceDlg && Form->ReplaceDlg->isVisible());
    if (Form->ReplaceDlg)
        Form->ReplaceDlg->close();
    // The editor options.
    bool Options = false;
    apptest::WhenShown<TEditorPropFrm>([&](TEditorPropFrm* D) {
        Options = true;
        D->reject();
    });
    ASSERT_TRUE(kmtest::OpenContextMenu(S->viewport()));
    ASSERT_TRUE(kmtest::ChooseFromOpenMenu(QStringLiteral("NEditorProp1")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Options; }, 10000));
    // The keyboard shortcuts: the help window on their page.
    ASSERT_TRUE(kmtest::OpenContextMenu(S->viewport()));
    ASSERT_TRUE(kmtest::ChooseFromOpenMenu(QStringLiteral("NHotKeys")));
    TkmHelpFrm* Help = nullptr;
    for (QWidget* W : QApplication::topLevelWidgets())
        if (auto* H = qobject_cast<TkmHelpFrm*>(W); H && H->isVisible())
            Help = H;
    ASSERT_NE(Help, nullptr);
    EXPECT_TRUE(Help->Browser->source().toString().contains(QStringLiteral("shortcut-keystrokes")))
        << Help->Browser->source().toString().toStdString();
    CloseAllHelp();
    EXPECT_TRUE(Shown().isEmpty()) << Shown().toStdString();
}

// --- Find and replace ------------------------------------------------------------------------------

TEST_F(Editors, FindInTheRepositoryGrid)
{
    Open({QStringLiteral("alpha.dtt"), QStringLiteral("Beta report.dtt"), QStringLiteral("gamma alphabet.dtt"),
          QStringLiteral("delta.dtt")},
         false);
    ASSERT_EQ(Form->Grid->RowCount(), 5);
    // The rows by the names they show.
    const auto RowOf = [this](const char* Name) {
        for (int Row = 1; Row < Form->Grid->RowCount(); ++Row)
            if (Form->Grid->Cells(1, Row) == QLatin1String(Name))
                return Row;
        ADD_FAILURE() << Name << " is not listed";
        return 1;
    };
    struct TCase {
        const char* Text;
        const char* From;
        bool Down, MatchCase, WholeWord;
        const char* Expected;  // null: not found
    };
    const TCase Cases[] = {
        {"alphabet", "alpha", true, false, false, "gamma alphabet"},
        {"ALPHABET", "alpha", true, false, false, "gamma alphabet"},   // without regard to case
        {"ALPHABET", "alpha", true, true, false, nullptr},              // match case
        {"alpha", "gamma alphabet", false, false, false, "alpha"},      // upwards
        {"alpha", "alpha", true, false, false, "gamma alphabet"},       // the current row is not found again
        {"gamma alpha", "alpha", true, false, true, nullptr},           // "alphabet" is no whole word
        {"beta", "alpha", true, false, true, "Beta report"},            // whole word in "Beta report"
        {"report", "gamma alphabet", false, true, true, "Beta report"}, // whole word, match case, upwards
        {"dtt", "alpha", true, false, false, nullptr},                  // the kind column never matches
    };
    for (const TCase& C : Cases) {
        Form->Grid->SetRow(RowOf(C.From));
        QCoreApplication::processEvents();
        const qsizetype Messages = Prompts->Shown().size();
        KM_PRESS(Form, "FindRepBtn");
        ASSERT_TRUE(Form->FindDlg->isVisible());
        Form->FindDlg->SetFindText(QLatin1String(C.Text));
        TFindOptions O;
        O.Down = C.Down;
        O.MatchCase = C.MatchCase;
        O.WholeWord = C.WholeWord;
        Form->FindDlg->SetOptions(O);
        KM_PRESS(Form->FindDlg, "FindNextBtn");
        const std::string What = std::string(C.Text) + " from " + C.From;
        if (!C.Expected) {
            EXPECT_EQ(Form->Grid->Row(), RowOf(C.From)) << What;
            ASSERT_EQ(Prompts->Shown().size(), Messages + 1) << What;
            EXPECT_EQ(Prompts->Shown().last().Message, QStringLiteral("\"%1\" was not found.").arg(QLatin1String(C.Text)));
        } else {
            EXPECT_EQ(Form->Grid->Row(), RowOf(C.Expected)) << What;
            EXPECT_EQ(Prompts->Shown().size(), Messages) << What;
        }
    }
    // Upwards from the first row finds nothing.
    Form->Grid->SetRow(1);
    TFindOptions Up;
    Up.Down = false;
    Form->FindDlg->SetOptions(Up);
    Form->FindDlg->SetFindText(QStringLiteral("a"));
    const qsizetype Messages = Prompts->Shown().size();
    KM_PRESS(Form->FindDlg, "FindNextBtn");
    EXPECT_EQ(Prompts->Shown().size(), Messages + 1);
    // Search Again goes on from the found row with the last text.
    Form->FindDlg->SetOptions(TFindOptions{});
    KM_PRESS(Form->FindDlg, "FindNextBtn");
    EXPECT_EQ(Form->Grid->Row(), 2);
    KM_PRESS(Form, "NFindRepNext");
    EXPECT_EQ(Form->Grid->Row(), 3);
}

TEST_F(Editors, FindAndReplaceInTheEditor)
{
    Open();
    TSQLEdit* S = Tab(1, QStringLiteral("select a, A, ab from t where a = 1"));
    S->setFocus();
    // F3 with nothing searched yet opens the find dialog; a selection over two lines is not
    // taken as its text.
    Form->FLastFindText.clear();
    QTest::keyClick(S, Qt::Key_F3);
    EXPECT_TRUE(Form->FindDlg->isVisible());
    // Whole word and match case: the lower-case "a" standing alone.
    S->setCursorPosition(0, 0);
    Form->FindDlg->SetFindText(QStringLiteral("a"));
    TFindOptions O;
    O.WholeWord = true;
    O.MatchCase = true;
    Form->FindDlg->SetOptions(O);
    KM_PRESS(Form->FindDlg, "FindNextBtn");
    EXPECT_EQ(S->SelStart(), 7);
    Form->FindDlg->close();
    // F3 in the editor goes on with the last search.
    S->setFocus();
    KM_PRESS_KEY(Form, QKeySequence(Qt::Key_F3));
    EXPECT_EQ(S->SelStart(), 29);
    KM_PRESS_KEY(Form, QKeySequence(Qt::Key_F3));
    ASSERT_EQ(Prompts->Shown().size(), 1);
    EXPECT_EQ(S->SelStart(), 29) << "the selection stays";
    // Upwards from there, without whole word: "ab" first.
    KM_PRESS(Form, "SearchBtn");
    O = TFindOptions{};
    O.Down = false;
    Form->FindDlg->SetOptions(O);
    KM_PRESS(Form->FindDlg, "FindNextBtn");
    EXPECT_EQ(S->SelStart(), 13);

    // Replace with the find text selected: replaced, and the next occurrence selected.
    S->SetText(QStringLiteral("one two one two"));
    S->SetSelStart(0);
    S->SetSelEnd(3);
    // Ctrl+R in the editor.
    S->setFocus();
    KM_PRESS_KEY(Form, QKeySequence(Qt::CTRL | Qt::Key_R));
    ASSERT_TRUE(Form->ReplaceDlg->isVisible());
    EXPECT_FALSE(Form->FindDlg->isVisible());
    EXPECT_EQ(Form->ReplaceDlg->FindText(), QStringLiteral("one"));
    Form->ReplaceDlg->SetReplaceText(QStringLiteral("1"));
    Form->ReplaceDlg->SetOptions(TFindOptions{});
    KM_PRESS(Form->ReplaceDlg, "ReplaceBtn");
    EXPECT_EQ(S->Text(), QStringLiteral("1 two one two"));
    EXPECT_EQ(S->SelText(), QStringLiteral("one"));
    EXPECT_EQ(S->SelStart(), 6);
}

TEST_F(Editors, ReplaceAllMakesOnePassAndOneUndoStep)
{
    Open();
    struct TCase {
        const char* Name;
        const char* Text;
        int Caret;
        const char* Find;
        const char* Replace;
        bool Down;
        bool WholeWord;
        const char* Expected;
    };
    const TCase Cases[] = {
        {"replacement holds the text, down", "a-a-a", 0, "a", "aa", true, false, "aa-aa-aa"},
        {"replacement holds the text, up", "a-a-a", 5, "a", "aa", false, false, "aa-aa-aa"},
        {"empty find text", "abc abc", 0, "", "x", true, false, "abc abc"},
        {"occurrence before the caret, down", "cat cat cat", 4, "cat", "dog", true, false, "cat dog dog"},
        {"occurrence after the caret, up", "cat cat cat", 7, "cat", "dog", false, false, "dog dog cat"},
        {"whole words only", "cat concat cat", 0, "cat", "x", true, true, "x concat x"},
        {"without regard to case", "Cat CAT cat", 0, "cat", "x", true, false, "x x x"},
        {"replacement empties it", "xyxyx", 0, "x", "", true, false, "yy"},
        {"multibyte text", "ä€ä€ä", 0, "€", "ä€", true, false, "ää€ää€ä"},
    };
    TSQLEdit* S = Tab(1, QString());
    S->setFocus();
    for (const TCase& C : Cases) {
        S->SetText(QString::fromUtf8(C.Text));
        S->setModified(false);
        S->SetSelStart(C.Caret);
        const qsizetype Messages = Prompts->Shown().size();
        S->setFocus();
        KM_PRESS_KEY(Form, QKeySequence(Qt::CTRL | Qt::Key_H));
        Form->ReplaceDlg->SetFindText(QString::fromUtf8(C.Find));
        Form->ReplaceDlg->SetReplaceText(QString::fromUtf8(C.Replace));
        TFindOptions O;
        O.Down = C.Down;
        O.WholeWord = C.WholeWord;
        Form->ReplaceDlg->SetOptions(O);
        // The dialog's button is off for an empty text; the handler does nothing either.
        if (QByteArray(C.Find).isEmpty()) {
            EXPECT_FALSE(Form->ReplaceDlg->ReplaceAllBtn->isEnabled());
            Form->ReplaceDlgReplace(true);
        } else {
            KM_PRESS(Form->ReplaceDlg, "ReplaceAllBtn");
        }
        EXPECT_EQ(S->Text(), QString::fromUtf8(C.Expected)) << C.Name;
        EXPECT_EQ(Prompts->Shown().size(), Messages) << C.Name;
        if (QString::fromUtf8(C.Text) != QString::fromUtf8(C.Expected)) {
            S->undo();
            EXPECT_EQ(S->Text(), QString::fromUtf8(C.Text)) << C.Name << ": one undo step";
        }
    }
}

TEST_F(Editors, EditorOptionsReachTheEditorsOnOK)
{
    Open();
    ASSERT_TRUE(OnEditorSettingsApplied);
    // What the options dialog hands over on OK: new background, key words, error line, font.
    TEditorSettings V;
    V.DefaultBG = 14;
    V.KeyFG = 4;
    V.ErrLineBG = 12;
    V.FontName = QStringLiteral("DejaVu Sans Mono");
    V.FontSize = 12;
    V.SQLCompletion = false;
    OnEditorSettingsApplied(V);
    const QColor Paper = ToQColor(ColorIndexToColor(14));
    for (TSQLEdit* E : {Form->DescrMemo, Form->DSMemo, Form->ReportMemo}) {
        // An editor with a highlighter shows the highlighter's default style.
        QsciLexer* L = E->Highlighter();
        EXPECT_EQ(L ? L->paper(0) : E->paper(), Paper) << E->objectName().toStdString();
        EXPECT_EQ((L ? L->font(0) : E->font()).family(), QStringLiteral("DejaVu Sans Mono"));
        EXPECT_EQ((L ? L->font(0) : E->font()).pointSize(), 12);
    }
    EXPECT_EQ(Form->SynSQL->color(TSynSQLSyn::stKey), ToQColor(ColorIndexToColor(4)));
    EXPECT_EQ(Form->SynSQL->paper(TSynSQLSyn::stKey), Paper);
    EXPECT_FALSE(Form->DSMemo->SQLCompletion());
    EXPECT_EQ(Settings.CodeEditDefaultBGColor, 14);
}
