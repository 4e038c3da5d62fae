// Escape, Enter and F1 in the dialogs of the program, opened from their commands as a user does,
// with real keys on an X server with a window manager.
#include <gtest/gtest.h>

#include "../designer/DesignerFixture.h"
#include "../main/AppTestSupport.h"
#include "DialogTestSupport.h"
#include "ExprFrm.h"
#include "KMButton.h"
#include "RepProp.h"
#include "grid.h"
#include "AppIdentity.h"
#include "kmStringGrid.h"
#include "kmSynEdit.h"
#include "Prompt.h"
#include "Unit1.h"
#include "kmHelp.h"
#include "kmTestSupport.h"
#include "kmUserPath.h"
#include "kmXdo.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDialog>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTabBar>
#include <QScopeGuard>
#include <QTimer>

#include <cstring>
#include <functional>
#include <optional>

namespace {

QString S(const char* Text) { return QString::fromUtf8(Text); }

// Runs Act on the next modal dialog that shows (other than Under, the dialog it is opened
// from), from inside its own event loop, once the window manager has made it the active window.
QPointer<QTimer> WhenModalShows(std::function<void(QDialog*)> Act, QWidget* Under = nullptr)
{
    apptest::ExpectedDialogs.append(&QDialog::staticMetaObject);
    auto* Timer = new QTimer(qApp);
    Timer->setInterval(20);
    QObject::connect(Timer, &QTimer::timeout, [Timer, Act, Under, Ticks = 0]() mutable {
        auto* D = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!D || !D->isVisible() || D == Under) {
            if (++Ticks > 1000) {
                ADD_FAILURE() << "no dialog showed";
                apptest::ExpectedDialogs.removeOne(&QDialog::staticMetaObject);
                Timer->stop();
                Timer->deleteLater();
            }
            return;
        }
        Timer->stop();
        Timer->deleteLater();
        apptest::ExpectedDialogs.removeOne(&QDialog::staticMetaObject);
        EXPECT_TRUE(QTest::qWaitForWindowActive(D, 10000)) << D->metaObject()->className() << " never became active";
        Act(D);
    });
    Timer->start();
    return Timer;
}

// Stops the wait of WhenModalShows when the dialog was never opened (a step before failed).
struct TCancelWait {
    QPointer<QTimer> Timer;
    ~TCancelWait()
    {
        if (!Timer || !Timer->isActive())
            return;
        Timer->stop();
        Timer->deleteLater();
        apptest::ExpectedDialogs.removeOne(&QDialog::staticMetaObject);
    }
};

// The screen position of the first link that shows in the help window.
QPoint FirstLink(QTextBrowser* B)
{
    QTextDocument* Doc = B->document();
    for (QTextBlock Block = Doc->begin(); Block.isValid(); Block = Block.next())
        for (auto It = Block.begin(); !It.atEnd(); ++It) {
            const QTextFragment F = It.fragment();
            if (!F.charFormat().isAnchor() || F.charFormat().anchorHref().isEmpty())
                continue;
            QTextCursor C(Doc);
            C.setPosition(F.position() + 1);
            const QRect R = B->cursorRect(C);
            // The page may be scrolled to a section: only a link that shows can be clicked.
            if (B->viewport()->rect().contains(R.center()))
                return B->viewport()->mapToGlobal(R.center());
        }
    return QPoint(-1, -1);
}

struct TDialogCase {
    const char* Command;  // the main window's command that opens the dialog
    const char* Focus;    // the control that has the focus when the keys are pressed ("" the first)
    int Escapes = 1;      // presses of Escape that close it (a control using Escape keeps the first)
};

// The dialogs opened from the report designer and from the list of registered databases.
enum class TNested { PageSettings, ExpressionBuilder, DatabaseAttributes };

struct TNestedCase {
    TNested Dialog;
    const char* Name;
    int Escapes;        // from the first focused control
    const char* Topic;  // the help page F1 opens
};

const TNestedCase NestedCases[] = {
    // The margin that has the focus first holds the report's value: the first Escape closes.
    {TNested::PageSettings, "page settings", 1, "page-settings"},
    {TNested::ExpressionBuilder, "expression builder", 1, "expression-functions"},
    {TNested::DatabaseAttributes, "database attributes", 1, "service-functions"},
};

const char* const DatabaseName = "dialog keys Sales";

class DialogKeys : public MainWindowUnderWm {
protected:
    void Open()
    {
        OpenMainWindow(QRect(40, 40, 1100, 760));
        // Not the designer's first opening, which shows a help page of its own.
        DesignerOpenCount = 1;
    }
    // Puts the focus on the case's control with a click where it can be clicked.
    static void FocusControl(QDialog* D, const char* Name)
    {
        // Keys go to the window that has the X input focus: on a loaded machine the window
        // manager may give it to the dialog a while after the dialog shows.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == D; }, 10000))
            << D->metaObject()->className() << " did not become the active window";
        if (!*Name)
            return;
        auto* W = D->findChild<QWidget*>(QString::fromLatin1(Name));
        ASSERT_TRUE(W && W->isVisible()) << Name;
        W->setFocus(Qt::MouseFocusReason);
        EXPECT_TRUE(QTest::qWaitFor([&] { return W->hasFocus() || W->isAncestorOf(QApplication::focusWidget()); }, 2000))
            << Name;
    }

    // Escape from the control named closes the dialog without accepting it; a control that uses
    // Escape itself keeps the presses before the last.
    static void ExpectEscapeCloses(QDialog* D, const char* Focus, int Escapes)
    {
        const std::string Name = D->metaObject()->className();
        FocusControl(D, Focus);
        QPointer<QDialog> Guard(D);
        for (int Press = 1; Press < Escapes; ++Press) {
            xdo::Key(S("Escape"));
            EXPECT_TRUE(Guard && Guard->isVisible()) << "the control did not keep Escape " << Press << " in " << Name;
        }
        xdo::Key(S("Escape"));
        const bool Closed = QTest::qWaitFor([&] { return !Guard || !Guard->isVisible(); }, 5000);
        EXPECT_TRUE(Closed) << "Escape left " << Name << " open";
        if (Guard && Closed) {
            EXPECT_EQ(Guard->result(), QDialog::Rejected) << Name;
        }
        if (Guard && Guard->isVisible())
            Guard->reject();
    }

    // F1 opens the help of the dialog (on the page Topic when one is named) in front of it, and
    // the help takes a click on a link while the dialog is still showing.
    static void ExpectHelpInFront(QDialog* D, const char* Focus, const char* Topic = "")
    {
        const std::string Name = D->metaObject()->className();
        FocusControl(D, Focus);
        CloseAllHelp();
        ASSERT_TRUE(QTest::qWaitFor([] { return !HelpWindow() || !HelpWindow()->isVisible(); }, 3000));
        ASSERT_TRUE(QTest::qWaitForWindowActive(D, 5000)) << Name;
        xdo::Key(S("F1"));
        const bool Shown = QTest::qWaitFor([] { return HelpWindow() && HelpWindow()->isVisible(); }, 5000);
        EXPECT_TRUE(Shown) << "F1 opened no help in " << Name;
        if (Shown) {
            TkmHelpFrm* H = HelpWindow();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(H));
            EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == H; }, 5000))
                << "the help is not in front of " << Name;
            const QRect Area = H->screen()->availableGeometry();
            EXPECT_TRUE(Area.contains(H->frameGeometry())) << Name;
            const QUrl Before = H->Browser->source();
            if (*Topic) {
                EXPECT_TRUE(Before.toString().contains(QLatin1String(Topic)))
                    << Name << " opened " << Before.toString().toStdString();
            }
            const QPoint Link = FirstLink(H->Browser);
            EXPECT_NE(Link, QPoint(-1, -1)) << Before.toString().toStdString();
            if (Link != QPoint(-1, -1)) {
                xdo::Click(Link);
                EXPECT_TRUE(QTest::qWaitFor([&] { return H->Browser->source() != Before; }, 5000))
                    << "a link click was not taken in the help of " << Name << " at " << Link.x() << ","
                    << Link.y() << "; help " << H->frameGeometry().x() << "," << H->frameGeometry().y()
                    << " dialog " << D->frameGeometry().x() << "," << D->frameGeometry().y() << " "
                    << D->frameGeometry().width() << "x" << D->frameGeometry().height() << " at the point: "
                    << (QApplication::widgetAt(Link) ? QApplication::widgetAt(Link)->window()->metaObject()->className() : "none");
                EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == H; }, 3000))
                    << "the help is not in front of " << Name;
            }
            CloseAllHelp();
        }
        if (D->isVisible())
            D->reject();
    }

    // Enter from the control named: in a multi-line editor it adds a line there and the dialog
    // stays open; anywhere else it presses the default button, which accepts the dialog.
    static void ExpectEnter(QDialog* D, const char* Focus, bool InEditor)
    {
        const std::string Name = D->metaObject()->className();
        FocusControl(D, Focus);
        QPointer<QDialog> Guard(D);
        TkmSynEdit* Editor = nullptr;
        for (QWidget* W = QApplication::focusWidget(); W && !Editor && W != D; W = W->parentWidget())
            Editor = qobject_cast<TkmSynEdit*>(W);
        const qsizetype Lines = Editor ? Editor->Text().count(QLatin1Char('\n')) : -1;
        if (InEditor) {
            ASSERT_NE(Editor, nullptr) << "no editor has the focus in " << Name;
        } else {
            ASSERT_EQ(Editor, nullptr) << "an editor has the focus in " << Name;
        }
        xdo::Key(S("Return"));
        if (InEditor) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return Editor->Text().count(QLatin1Char('\n')) == Lines + 1; }, 5000))
                << "Enter added no line in " << Name;
            EXPECT_TRUE(Guard && Guard->isVisible()) << "Enter in the editor closed " << Name;
        } else {
            const bool Closed = QTest::qWaitFor([&] { return !Guard || !Guard->isVisible(); }, 5000);
            EXPECT_TRUE(Closed) << "Enter left " << Name << " open";
            if (Guard && Closed) {
                EXPECT_EQ(Guard->result(), QDialog::Accepted) << Name;
            }
        }
        if (Guard && Guard->isVisible())
            Guard->reject();
    }

    // A registered database that is never connected.
    void RegisterDatabase()
    {
        TConnectionAttrs A;
        A.Initialize(dbtFireDAC, ddPGSQL, dntUnknown);
        A.SetParamValue(cprName, S(DatabaseName));
        A.SetParamValue(cprServer, S("db.example"));
        A.SetParamValue(cprDatabase, S("sales"));
        A.SetParamValue(cprUserName, S("clerk"));
        Form->DBConnectionInfoList->Add(&A)->SetName(S(DatabaseName));
    }

    // Opens the attributes of the registered database from the list of registered databases
    // (its Attributes button, clicked) and runs Check on them.
    void OnDatabaseAttributes(const std::function<void(QDialog*)>& Check)
    {
        bool Checked = false;
        const TCancelWait Wait{WhenModalShows([&](QDialog* D) {
            auto* List = qobject_cast<TGridFrm*>(D);
            ASSERT_NE(List, nullptr) << D->metaObject()->className();
            TkmStringGrid* Grid = List->Grid;
            qint32 Row = -1;
            for (qint32 R = 1; R < Grid->RowCount(); ++R)
                for (qint32 C = 0; C < Grid->ColCount(); ++C)
                    if (Grid->Cells(C, R) == S(DatabaseName))
                        Row = R;
            ASSERT_GT(Row, 0) << "the database is not in the list";
            xdo::Click(Grid->viewport()->mapToGlobal(Grid->CellRect(1, Row).center()));
            ASSERT_TRUE(QTest::qWaitFor([&] { return Grid->Row() == Row && List->InfoBtn->isEnabled(); }, 5000));
            const TCancelWait AttrsWait{WhenModalShows(
                [&](QDialog* Attrs) {
                    Checked = true;
                    Check(Attrs);
                },
                List)};
            xdo::Click(xdo::ScreenRect(List->InfoBtn).center());
            EXPECT_TRUE(QTest::qWaitFor([&] { return Checked && QApplication::activeModalWidget() == List; }, 30000))
                << "the attributes did not open or close";
            List->reject();
        })};
        KM_PRESS(Form, "NDBHistory");
        EXPECT_TRUE(Checked);
    }

    // Opens the designer from the main window's designer tab (a click on it) and runs Work in it;
    // the designer is closed after.
    void InDesigner(const std::function<void(TRepFrm*)>& Work)
    {
        ASSERT_TRUE(PickExampleTemplate(*Form, "invoices"));
        QTabBar* Tabs = Form->DesignTabs;
        bool Seen = false;
        WhenDesignerShown([&](TRepFrm* F) {
            Seen = true;
            F->setGeometry(0, 0, 1200, 800);
            if (DesignerSettled(F))
                Work(F);
            else
                ADD_FAILURE() << "the designer window never settled";
            if (MainReport)
                MainReport->SetModified(false);
            EXPECT_TRUE(kmtest::Press(F, "NExit"));
        });
        xdo::Click(Tabs->mapToGlobal(Tabs->tabRect(3).center()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return Seen && (!RepFrm || !RepFrm->isVisible()); }, 120000))
            << "the designer did not open or close";
    }

    // Opens the dialog of the designer and runs Check on it: page settings from the designer's
    // menu; the expression builder from the command of an expression object clicked on the
    // surface.
    static void OnDesignerDialog(TRepFrm* F, TNested Which, const std::function<void(QDialog*)>& Check)
    {
        bool Checked = false;
        const TCancelWait Wait{WhenModalShows([&](QDialog* D) {
            Checked = true;
            if (Which == TNested::PageSettings) {
                EXPECT_NE(qobject_cast<TRepPropFrm*>(D), nullptr) << D->metaObject()->className();
            } else {
                EXPECT_NE(qobject_cast<TExprFrm*>(D), nullptr) << D->metaObject()->className();
            }
            Check(D);
        })};
        if (Which == TNested::PageSettings) {
            KM_PRESS(F, "NPageSettings");
        } else {
            TkmReportDesignerBox* Box = F->ReportDesignerBox;
            auto* Expr = qobject_cast<TKMPrintable*>(MainReport->FindComponentByName(S("Expression2")));
            ASSERT_NE(Expr, nullptr);
            const QRect R = Box->GetSelectedObjectScreenRect(Expr);
            xdo::Click(Box->PaintBox()->mapToGlobal(R.center()));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return Box->SelectedObjects().size() == 1 && Box->SelectedObjects().first() == Expr; }, 5000));
            // Its command in the menu of a right click on it.
            xdo::Do({S("click"), S("3")});
            ASSERT_TRUE(QTest::qWaitFor([] { return kmtest::OpenPopupMenu() != nullptr; }, 5000)) << "no menu opened";
            ASSERT_TRUE(kmtest::ChooseFromOpenMenu(S("NProperty")));
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return Checked; }, 30000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !qobject_cast<QDialog*>(QApplication::activeModalWidget()); }, 5000));
    }
};

const TDialogCase Cases[] = {
    {"NDBHistory", ""},
    {"NDBHistory", "Grid"},
    {"NRepositoryHistory", "Grid"},
    {"DSComboBtn", ""},
    {"DSComboBtn", "GrpInterface"},
    {"NOptions", ""},
    {"NEditorProp", ""},
    {"NAbout", ""},
    {"NNew", "DSCombo"},
    // The SQL editor keeps Escape only while its completion list shows.
    {"NNew", "Memo"},
};

} // namespace

// Escape closes each dialog without accepting it, from the control named.
KM_CHILD_TEST_F(DialogKeys, XEscapeClosesEveryDialog)
{
    Open();
    for (const TDialogCase& C : Cases) {
        SCOPED_TRACE(std::string(C.Command) + " / " + C.Focus);
        bool Checked = false;
        WhenModalShows([&](QDialog* D) {
            Checked = true;
            ExpectEscapeCloses(D, C.Focus, C.Escapes);
        });
        Form->DesignTabs->setCurrentIndex(1);
        QCoreApplication::processEvents();
        KM_PRESS(Form, C.Command);
        EXPECT_TRUE(Checked);
    }
}

// F1 opens the help of each dialog in front of it, and the help takes a click on a link while
// the dialog is still showing.
KM_CHILD_TEST_F(DialogKeys, XF1OpensTheHelpInFront)
{
    Open();
    for (const TDialogCase& C : Cases) {
        SCOPED_TRACE(std::string(C.Command) + " / " + C.Focus);
        bool Checked = false;
        WhenModalShows([&](QDialog* D) {
            Checked = true;
            ExpectHelpInFront(D, C.Focus);
        });
        Form->DesignTabs->setCurrentIndex(1);
        QCoreApplication::processEvents();
        KM_PRESS(Form, C.Command);
        EXPECT_TRUE(Checked);
    }
}

// Page settings and the expression builder, opened in the designer, and the attributes of a
// registered database, opened from their list: Escape from the first focused control closes
// each, F1 opens its help page in front of it.
KM_CHILD_TEST_F(DialogKeys, XNestedDialogsAnswerEscapeAndF1)
{
    Open();
    RegisterDatabase();
    for (const TNestedCase& C : NestedCases) {
        SCOPED_TRACE(C.Name);
        const auto Escape = [&C](QDialog* D) { ExpectEscapeCloses(D, "", C.Escapes); };
        const auto Help = [&C](QDialog* D) { ExpectHelpInFront(D, "", C.Topic); };
        if (C.Dialog == TNested::DatabaseAttributes) {
            OnDatabaseAttributes(Escape);
            OnDatabaseAttributes(Help);
        } else {
            InDesigner([&](TRepFrm* F) {
                OnDesignerDialog(F, C.Dialog, Escape);
                OnDesignerDialog(F, C.Dialog, Help);
            });
        }
    }
}

// Enter presses the default button of a dialog, which accepts it, except in a multi-line editor,
// where it adds a line and the dialog stays open.
KM_CHILD_TEST_F(DialogKeys, XEnterPressesTheDefaultButtonOutsideEditors)
{
    Open();
    struct TEnterCase {
        const char* Command;
        const char* Focus;
        bool InEditor;
    };
    for (const TEnterCase& C : {TEnterCase{"NOptions", "", false}, TEnterCase{"NNew", "Memo", true}}) {
        SCOPED_TRACE(std::string(C.Command) + " / " + C.Focus);
        bool Checked = false;
        WhenModalShows([&](QDialog* D) {
            Checked = true;
            ExpectEnter(D, C.Focus, C.InEditor);
        });
        Form->DesignTabs->setCurrentIndex(1);
        QCoreApplication::processEvents();
        KM_PRESS(Form, C.Command);
        EXPECT_TRUE(Checked);
    }
    InDesigner([](TRepFrm* F) {
        {
            SCOPED_TRACE("page settings");
            OnDesignerDialog(F, TNested::PageSettings, [](QDialog* D) { ExpectEnter(D, "", false); });
        }
        {
            SCOPED_TRACE("expression builder");
            OnDesignerDialog(F, TNested::ExpressionBuilder, [](QDialog* D) { ExpectEnter(D, "Edit1", true); });
        }
    });
}

// The report wizard asks before Escape throws away what was typed; No keeps it open.
KM_CHILD_TEST_F(DialogKeys, XWizardAsksBeforeEscapeLosesInput)
{
    Open();
    TPromptScript Prompts;
    bool Asked = false, Kept = false, Closed = false;
    WhenModalShows([&](QDialog* D) {
        QPointer<QDialog> Guard(D);
        auto* Memo = D->findChild<QWidget*>(S("Memo"));
        ASSERT_TRUE(Memo && Memo->isVisible());
        xdo::Click(xdo::ScreenRect(Memo).center());
        xdo::Type(S(" select 1"));
        // An open completion list takes Escape first; then the first Escape in the editor asks.
        if (auto* Editor = qobject_cast<TkmSynEdit*>(Memo); Editor && Editor->isListActive()) {
            xdo::Key(S("Escape"));
            EXPECT_FALSE(Editor->isListActive());
            EXPECT_TRUE(Prompts.Shown().isEmpty());
        }
        Prompts.Answer(IDNO);
        xdo::Key(S("Escape"));
        Asked = Prompts.Shown().size() == 1 &&
                Prompts.Shown().last().Message == S("Cancel the wizard? What you have entered is lost.");
        Kept = Guard && Guard->isVisible();
        // From another control the first Escape asks; Yes cancels.
        auto* Combo = D->findChild<QWidget*>(S("DSCombo"));
        ASSERT_TRUE(Combo);
        Combo->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([Combo] { return Combo->hasFocus(); }, 3000));
        Prompts.Answer(IDYES);
        xdo::Key(S("Escape"));
        Closed = QTest::qWaitFor([&] { return !Guard || !Guard->isVisible(); }, 3000);
        EXPECT_EQ(Prompts.Shown().size(), 2);
        if (Guard && Guard->isVisible())
            Guard->reject();
    });
    KM_PRESS(Form, "NNew");
    EXPECT_TRUE(Asked);
    EXPECT_TRUE(Kept);
    EXPECT_TRUE(Closed);
}

// The rename dialog of the registered databases and of the registered repositories, opened with
// a click on its button, shows its whole title in the window manager's title bar in every
// language the menu offers: the title the window manager has (with the program's name that Qt
// adds), in the window manager's title font, with the frame's icon and buttons, fits the frame.
KM_CHILD_TEST_F(DialogKeys, XRenameDialogShowsItsWholeTitle)
{
    const std::optional<QFont> WmFont = apptest::WindowManagerTitleFont();
    ASSERT_TRUE(WmFont.has_value()) << "openbox's configuration (rc.xml) is not installed";
    // As the program names itself at its start.
    QGuiApplication::setApplicationDisplayName(ProductName());
    Open();
    RegisterDatabase();
    for (const char* Language : {"NSpanish", "NGerman", "NPolish", "NFrench", "NEnglish"})
    for (const char* Command : {"NDBHistory", "NRepositoryHistory"}) {
        SCOPED_TRACE(Language);
        SCOPED_TRACE(Command);
        KM_PRESS(Form, Language);
        bool Checked = false;
        const TCancelWait Wait{WhenModalShows([&](QDialog* D) {
            // The list closes on every way out, so that the command returns.
            const auto Close = qScopeGuard([D] { D->reject(); });
            auto* List = qobject_cast<TGridFrm*>(D);
            ASSERT_NE(List, nullptr) << D->metaObject()->className();
            TkmStringGrid* Grid = List->Grid;
            const QString Entry = QString::fromLatin1(std::strcmp(Command, "NDBHistory") == 0 ? DatabaseName : "Kestrimund Examples");
            qint32 Row = -1, Col = -1;
            for (qint32 R = 1; R < Grid->RowCount(); ++R)
                for (qint32 C = 0; C < Grid->ColCount(); ++C)
                    if (Grid->Cells(C, R) == Entry) {
                        Row = R;
                        Col = C;
                    }
            ASSERT_GT(Row, 0) << Entry.toStdString() << " is not in the list";
            // A click on the entry's name, once the window manager has put the list in place.
            for (QRect Was; Was != D->frameGeometry();) {
                Was = D->frameGeometry();
                QTest::qWait(250);
            }
            xdo::Click(Grid->viewport()->mapToGlobal(Grid->CellRect(Col, Row).center()));
            ASSERT_TRUE(QTest::qWaitFor([&] { return Grid->Row() == Row && List->RenameBtn->isEnabled(); }, 5000))
                << "row " << Grid->Row() << " of " << Row;
            const TCancelWait RenameWait{WhenModalShows(
                [&](QDialog* E) {
                    Checked = true;
                    // The dialog's width is the program's own choice, made as it shows; the frame
                    // openbox draws around it adds a border of one pixel on each side.
                    ASSERT_TRUE(QTest::qWaitForWindowExposed(E, 10000));
                    xdo::Sync();
                    const kmtest::ProcessResult Name =
                        kmtest::RunProcess(S("xdotool"), {S("getwindowname"), QString::number(E->winId())});
                    const QString Title = QString::fromUtf8(Name.out).trimmed();
                    EXPECT_TRUE(Title.startsWith(E->windowTitle())) << Title.toStdString();
                    const QFontMetrics Font(*WmFont, E);
                    // Openbox's title bar: the window icon, iconify, maximize and close, each
                    // about as wide as the bar is high, and the bar's padding.
                    const int Needed = Font.horizontalAdvance(Title) + 4 * (Font.height() + 6) + 16;
                    const int FrameWidth = E->width() + 2;
                    EXPECT_GE(FrameWidth, Needed)
                        << "the title \"" << Title.toStdString() << "\" is cut in a frame " << FrameWidth
                        << " wide";
                    E->reject();
                },
                List)};
            xdo::Click(xdo::ScreenRect(List->RenameBtn).center());
            EXPECT_TRUE(QTest::qWaitFor([&] { return Checked && QApplication::activeModalWidget() == List; }, 30000))
                << "the rename dialog did not open or close";
        })};
        KM_PRESS(Form, Command);
        EXPECT_TRUE(Checked);
    }
    QGuiApplication::setApplicationDisplayName(QString());
}

TEST(DialogKeysX, UnderXvfbWithRealInput)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    KM_REQUIRE_PROGRAM("openbox");
    KM_REQUIRE_PROGRAM("xdotool");
    for (const char* Name : {"XEscapeClosesEveryDialog", "XF1OpensTheHelpInFront", "XNestedDialogsAnswerEscapeAndF1",
                             "XEnterPressesTheDefaultButtonOutsideEditors", "XWizardAsksBeforeEscapeLosesInput",
                             "XRenameDialogShowsItsWholeTitle"}) {
        SCOPED_TRACE(Name);
        const kmtest::ProcessResult R = kmtest::RunSelfUnderXvfb("DialogKeys", Name, "1600x1000x24");
        ASSERT_TRUE(R.started);
        EXPECT_EQ(R.exitCode, 0) << R.out.toStdString();
        EXPECT_TRUE(R.out.contains("[  PASSED  ] 1 test")) << R.out.toStdString();
    }
}
