// Escape, Enter and F1 in the dialogs of the program, opened from their commands as a user does,
// with real keys on an X server with a window manager.
#include <gtest/gtest.h>

#include "../main/AppTestSupport.h"
#include "DialogTestSupport.h"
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
#include <QTimer>

#include <functional>

namespace {

QString S(const char* Text) { return QString::fromUtf8(Text); }

// Runs Act on the next modal dialog that shows, from inside its own event loop.
void WhenModalShows(std::function<void(QDialog*)> Act)
{
    apptest::ExpectedDialogs.append(&QDialog::staticMetaObject);
    auto* Timer = new QTimer(qApp);
    Timer->setInterval(20);
    QObject::connect(Timer, &QTimer::timeout, [Timer, Act, Ticks = 0]() mutable {
        auto* D = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!D || !D->isVisible()) {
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
        QTest::qWait(300);
        Act(D);
    });
    Timer->start();
}

// The screen position of the first link of the help window's page.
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
            return B->viewport()->mapToGlobal(R.center());
        }
    return QPoint(-1, -1);
}

struct TDialogCase {
    const char* Command;  // the main window's command that opens the dialog
    const char* Focus;    // the control that has the focus when the keys are pressed ("" the first)
    int Escapes = 1;      // presses of Escape that close it (a control using Escape keeps the first)
};

class DialogKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::EnterBuildProgramInEnglish();
        Settings.CanEdit = true;
    }
    void TearDown() override
    {
        if (Form) {
            Form->close();
            delete Form;
        }
        CloseAllHelp();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetProgramFolder(QString());
    }
    void Open()
    {
        ASSERT_EQ(QGuiApplication::platformName(), S("xcb"));
        Wm = std::make_unique<xdo::TWindowManager>();
        ASSERT_TRUE(Wm->started());
        Form = new TForm1();
        Form1 = Form;
        Form->setGeometry(40, 40, 1100, 760);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
        ASSERT_TRUE(QTest::qWaitFor([this] { return Form->windowTitle() != ProductName(); }, 20000));
        Form->activateWindow();
        QTest::qWait(300);
    }
    // Puts the focus on the case's control with a click where it can be clicked.
    static void FocusControl(QDialog* D, const char* Name)
    {
        if (!*Name)
            return;
        auto* W = D->findChild<QWidget*>(QString::fromLatin1(Name));
        ASSERT_TRUE(W && W->isVisible()) << Name;
        W->setFocus(Qt::MouseFocusReason);
        QTest::qWait(100);
        EXPECT_TRUE(W->hasFocus() || W->isAncestorOf(QApplication::focusWidget())) << Name;
    }

    TForm1* Form = nullptr;
    apptest::TConfigDir Config;
    std::unique_ptr<xdo::TWindowManager> Wm;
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
    {"NNew", "Memo", 2},
};

} // namespace

// Escape closes each dialog without accepting it, from the control named.
KM_CHILD_TEST_F(DialogKeys, XEscapeClosesEveryDialog)
{
    Open();
    for (const TDialogCase& C : Cases) {
        SCOPED_TRACE(std::string(C.Command) + " / " + C.Focus);
        bool Closed = false;
        QString Name;
        WhenModalShows([&](QDialog* D) {
            Name = QString::fromLatin1(D->metaObject()->className());
            FocusControl(D, C.Focus);
            QPointer<QDialog> Guard(D);
            for (int Press = 1; Press < C.Escapes; ++Press) {
                xdo::Key(S("Escape"));
                EXPECT_TRUE(Guard && Guard->isVisible()) << "the control did not keep the first Escape";
            }
            xdo::Key(S("Escape"));
            Closed = QTest::qWaitFor([&] { return !Guard || !Guard->isVisible(); }, 3000);
            if (Guard && Closed) {
                EXPECT_EQ(Guard->result(), QDialog::Rejected) << Name.toStdString();
            }
            if (Guard && Guard->isVisible())
                Guard->reject();
        });
        Form->DesignTabs->setCurrentIndex(1);
        QCoreApplication::processEvents();
        KM_PRESS(Form, C.Command);
        EXPECT_TRUE(Closed) << "Escape left " << Name.toStdString() << " open";
    }
}

// F1 opens the help of each dialog in front of it, and the help takes a click on a link while
// the dialog is still showing.
KM_CHILD_TEST_F(DialogKeys, XF1OpensTheHelpInFront)
{
    Open();
    for (const TDialogCase& C : Cases) {
        SCOPED_TRACE(std::string(C.Command) + " / " + C.Focus);
        WhenModalShows([&](QDialog* D) {
            const QString Name = QString::fromLatin1(D->metaObject()->className());
            FocusControl(D, C.Focus);
            CloseAllHelp();
            QTest::qWait(100);
            xdo::Key(S("F1"));
            const bool Shown = QTest::qWaitFor([] { return HelpWindow() && HelpWindow()->isVisible(); }, 3000);
            EXPECT_TRUE(Shown) << "F1 opened no help in " << Name.toStdString();
            if (Shown) {
                TkmHelpFrm* H = HelpWindow();
                EXPECT_TRUE(QTest::qWaitForWindowExposed(H));
                EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == H; }, 3000))
                    << "the help is not in front of " << Name.toStdString();
                const QRect Area = H->screen()->availableGeometry();
                EXPECT_TRUE(Area.contains(H->frameGeometry())) << Name.toStdString();
                const QUrl Before = H->Browser->source();
                const QPoint Link = FirstLink(H->Browser);
                EXPECT_NE(Link, QPoint(-1, -1)) << Before.toString().toStdString();
                if (Link != QPoint(-1, -1)) {
                    xdo::Click(Link);
                    EXPECT_TRUE(QTest::qWaitFor([&] { return H->Browser->source() != Before; }, 3000))
                        << "a link click was not taken in the help of " << Name.toStdString() << " at "
                        << Link.x() << "," << Link.y() << "; help " << H->frameGeometry().x() << ","
                        << H->frameGeometry().y() << " dialog " << D->frameGeometry().x() << ","
                        << D->frameGeometry().y() << " " << D->frameGeometry().width() << "x"
                        << D->frameGeometry().height() << " at the point: "
                        << (QApplication::widgetAt(Link) ? QApplication::widgetAt(Link)->window()->metaObject()->className() : "none");
                    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == H; }, 2000))
                        << "the help is not in front of " << Name.toStdString();
                }
                CloseAllHelp();
            }
            if (D->isVisible())
                D->reject();
        });
        Form->DesignTabs->setCurrentIndex(1);
        QCoreApplication::processEvents();
        KM_PRESS(Form, C.Command);
    }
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
        // The editor keeps the first Escape; the second asks.
        Prompts.Answer(IDNO);
        xdo::Key(S("Escape"));
        xdo::Key(S("Escape"));
        Asked = Prompts.Shown().size() == 1 &&
                Prompts.Shown().last().Message == S("Cancel the wizard? What you have entered is lost.");
        Kept = Guard && Guard->isVisible();
        // From another control the first Escape asks; Yes cancels.
        auto* Combo = D->findChild<QWidget*>(S("DSCombo"));
        ASSERT_TRUE(Combo);
        Combo->setFocus(Qt::MouseFocusReason);
        QTest::qWait(100);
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

TEST(DialogKeysX, UnderXvfbWithRealInput)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    KM_REQUIRE_PROGRAM("openbox");
    KM_REQUIRE_PROGRAM("xdotool");
    for (const char* Name : {"XEscapeClosesEveryDialog", "XF1OpensTheHelpInFront", "XWizardAsksBeforeEscapeLosesInput"}) {
        SCOPED_TRACE(Name);
        const kmtest::ProcessResult R = kmtest::RunSelfUnderXvfb("DialogKeys", Name, "1600x1000x24");
        ASSERT_TRUE(R.started);
        EXPECT_EQ(R.exitCode, 0) << R.out.toStdString();
        EXPECT_TRUE(R.out.contains("[  PASSED  ] 1 test")) << R.out.toStdString();
    }
}
