// The help window is never closed to input by a modal window: not by the designer that opens
// it at its first showing (the help comes up before the designer becomes modal), and not by an
// outer modal window that is still open when a nested one, over which F1 was pressed, closes.
// Real clicks and keys on an X server with a window manager.
#include <gtest/gtest.h>

#include "../designer/DesignerFixture.h"
#include "../main/AppTestSupport.h"
#include "DialogTestSupport.h"
#include "KMButton.h"
#include "RepProp.h"
#include "Unit1.h"
#include "grid.h"
#include "kmHelp.h"
#include "kmStringGrid.h"
#include "kmTestSupport.h"
#include "kmUserPath.h"
#include "kmXdo.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDialog>
#include <QTabBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QScreen>
#include <QTimer>

#include <functional>

namespace {

QString S(const char* Text) { return QString::fromUtf8(Text); }

// Runs Act on the next modal dialog that shows (other than Under), from inside its modal run,
// once it is the active window.
void WhenModalShows(std::function<void(QDialog*)> Act, QWidget* Under = nullptr)
{
    apptest::ExpectedDialogs.append(&QDialog::staticMetaObject);
    auto* Timer = new QTimer(qApp);
    Timer->setInterval(20);
    QObject::connect(Timer, &QTimer::timeout, [Timer, Act, Under, Ticks = 0]() mutable {
        auto* D = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!D || !D->isVisible() || D == Under) {
            if (++Ticks > 1500) {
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
}

// The screen position of the first link that shows in the help window (the page may be scrolled
// to a section).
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
            if (B->viewport()->rect().contains(R.center()))
                return B->viewport()->mapToGlobal(R.center());
        }
    return QPoint(-1, -1);
}

// The help window shows the page named, is the window under its first link (nothing lies
// over it there), and a real click on that link follows it.
void ExpectHelpTakesAClick(const char* Page, const char* Where)
{
    SCOPED_TRACE(Where);
    ASSERT_TRUE(QTest::qWaitFor([] { return HelpWindow() && HelpWindow()->isVisible(); }, 10000)) << "no help shows";
    TkmHelpFrm* H = HelpWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(H));
    EXPECT_TRUE(H->Browser->source().fileName().startsWith(S(Page))) << H->Browser->source().toString().toStdString();
    const QUrl Before = H->Browser->source();
    const QPoint Link = FirstLink(H->Browser);
    ASSERT_NE(Link, QPoint(-1, -1)) << "the page has no link";
    // The window manager has finished stacking what changed once the X server finds the help
    // window at the link (a window left over it fails the click below).
    (void)QTest::qWaitFor(
        [&] {
            const QWidget* At = QApplication::widgetAt(Link);
            return At && At->window() == H;
        },
        5000);
    xdo::Click(Link);
    const bool Followed = QTest::qWaitFor([&] { return H->Browser->source() != Before; }, 5000);
    if (!Followed && qEnvironmentVariableIsSet("KM_HELP_SHOT"))
        QGuiApplication::primaryScreen()->grabWindow(0).save(qEnvironmentVariable("KM_HELP_SHOT"));
    EXPECT_TRUE(Followed)
        << "the click on a link was not taken at " << Link.x() << "," << Link.y() << "; the help at "
        << H->frameGeometry().x() << "," << H->frameGeometry().y() << " " << H->width() << "x" << H->height()
        << (H->isVisible() ? " visible" : " hidden") << ", owner "
        << (H->parentWidget() ? H->parentWidget()->metaObject()->className() : "none") << "; at the point: "
        << (QApplication::widgetAt(Link) ? QApplication::widgetAt(Link)->window()->metaObject()->className() : "none")
        << ", the modal window: "
        << (QApplication::activeModalWidget() ? QApplication::activeModalWidget()->metaObject()->className() : "none");
}


// Makes the dialog the active window as a user does, with a click on its frame where the help
// window does not cover it, so that keys go to the dialog and not to the help.
void ActivateByClick(QWidget* W)
{
    const QRect Frame = W->frameGeometry();
    const QRect Client = W->geometry();
    const QRect Help = HelpWindow() && HelpWindow()->isVisible() ? HelpWindow()->frameGeometry() : QRect();
    for (const QPoint P : {QPoint(Frame.left() + 40, Frame.top() + (Client.top() - Frame.top()) / 2),
                           QPoint(Frame.right() - 80, Frame.top() + (Client.top() - Frame.top()) / 2),
                           QPoint(Client.left() + 2, Client.bottom() - 2), QPoint(Client.left() + 2, Client.top() + 2)}) {
        if (Help.contains(P))
            continue;
        xdo::Click(P);
        if (QTest::qWaitFor([W] { return W->isActiveWindow() && QGuiApplication::focusWindow() == W->windowHandle(); }, 3000))
            return;
    }
    ADD_FAILURE() << W->metaObject()->className() << " could not be made the active window";
}

const char* const DatabaseName = "help over modal Sales";

class HelpOverModal : public MainWindowUnderWm {
protected:
    void Open()
    {
        OpenMainWindow(QRect(40, 40, 1000, 720));
    }
    // Opens the designer with a real click on its tab of the main window and runs Work in it;
    // the designer is closed after.
    void InDesigner(const std::function<void(TRepFrm*)>& Work)
    {
        ASSERT_TRUE(PickExampleTemplate(*Form, "invoices"));
        QTabBar* Tabs = Form->DesignTabs;
        bool Seen = false;
        WhenDesignerShown([&](TRepFrm* F) {
            Seen = true;
            Work(F);
            if (MainReport)
                MainReport->SetModified(false);
            EXPECT_TRUE(kmtest::Press(F, "NExit"));
        });
        xdo::Click(Tabs->mapToGlobal(Tabs->tabRect(3).center()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return Seen && (!RepFrm || !RepFrm->isVisible()); }, 120000))
            << "the designer did not open or close";
    }
};

} // namespace

// A fresh profile: the designer's first showing opens its help page by itself; the help is in
// front of the modal designer and takes a click. Then F1 in page settings, page settings closed
// with Escape: the help, still open, takes a click while the designer is still modal.
KM_CHILD_TEST_F(HelpOverModal, XDesignersFirstShowingAndNestedPageSettings)
{
    DesignerOpenCount = 0;
    Open();
    InDesigner([](TRepFrm* F) {
        ExpectHelpTakesAClick("working-with-report-template", "the designer's first showing");
        bool Checked = false;
        WhenModalShows([&](QDialog* D) {
            Checked = true;
            EXPECT_NE(qobject_cast<TRepPropFrm*>(D), nullptr) << D->metaObject()->className();
            CloseAllHelp();
            // F1 goes to page settings once it has the keyboard again.
            EXPECT_TRUE(QTest::qWaitFor(
                [D] { return (!HelpWindow() || !HelpWindow()->isVisible()) && QApplication::activeWindow() == D; },
                5000));
            xdo::Key(S("F1"));
            ASSERT_TRUE(QTest::qWaitFor([] { return HelpWindow() && HelpWindow()->isVisible(); }, 5000));
            EXPECT_TRUE(HelpWindow()->Browser->source().fileName().startsWith(S("page-settings")));
            // Back to page settings, then Escape closes it (the margin that has the focus takes
            // the first press to restore its value).
            QPointer<QDialog> Guard(D);
            ActivateByClick(D);
            for (int Press = 0; Press < 3 && Guard && Guard->isVisible(); ++Press) {
                xdo::Key(S("Escape"));
                (void)QTest::qWaitFor([&] { return !Guard || !Guard->isVisible(); }, 1000);
            }
            EXPECT_TRUE(!Guard || !Guard->isVisible()) << "Escape left page settings open";
        });
        EXPECT_TRUE(kmtest::Press(F, "NPageSettings"));
        EXPECT_TRUE(Checked);
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == RepFrm; }, 5000));
        ExpectHelpTakesAClick("page-settings", "after page settings closed in the designer");
    });
    // With the designer closed the help is a window of its own and still takes a click.
    ExpectHelpTakesAClick("", "after the designer closed");
}

// The attributes of a registered database over the list of registered databases: F1 there,
// the attributes closed with Escape, the help takes a click while the list is still modal.
KM_CHILD_TEST_F(HelpOverModal, XNestedRegisteredDatabaseAttributes)
{
    DesignerOpenCount = 1;
    Open();
    TConnectionAttrs A;
    A.Initialize(dbtFireDAC, ddPGSQL, dntUnknown);
    A.SetParamValue(cprName, S(DatabaseName));
    A.SetParamValue(cprServer, S("db.example"));
    A.SetParamValue(cprDatabase, S("sales"));
    Form->DBConnectionInfoList->Add(&A)->SetName(S(DatabaseName));
    CloseAllHelp();
    bool Checked = false;
    WhenModalShows([&](QDialog* D) {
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
        WhenModalShows(
            [&](QDialog* Attrs) {
                xdo::Key(S("F1"));
                ASSERT_TRUE(QTest::qWaitFor([] { return HelpWindow() && HelpWindow()->isVisible(); }, 5000));
                QPointer<QDialog> Guard(Attrs);
                ActivateByClick(Attrs);
                for (int Press = 0; Press < 3 && Guard && Guard->isVisible(); ++Press) {
                    xdo::Key(S("Escape"));
                    (void)QTest::qWaitFor([&] { return !Guard || !Guard->isVisible(); }, 1000);
                }
                EXPECT_TRUE(!Guard || !Guard->isVisible()) << "Escape left the attributes open";
            },
            List);
        xdo::Click(xdo::ScreenRect(List->InfoBtn).center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == List; }, 30000));
        Checked = true;
        ExpectHelpTakesAClick("service-functions", "after the attributes closed over the list");
        List->reject();
    });
    KM_PRESS(Form, "NDBHistory");
    EXPECT_TRUE(Checked);
}

TEST(HelpOverModalX, UnderXvfbWithRealInput)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    KM_REQUIRE_PROGRAM("openbox");
    KM_REQUIRE_PROGRAM("xdotool");
    for (const char* Name : {"XDesignersFirstShowingAndNestedPageSettings", "XNestedRegisteredDatabaseAttributes"}) {
        SCOPED_TRACE(Name);
        const kmtest::ProcessResult R = kmtest::RunSelfUnderXvfb("HelpOverModal", Name, "1600x1000x24");
        ASSERT_TRUE(R.started);
        EXPECT_EQ(R.exitCode, 0) << R.out.toStdString();
        EXPECT_TRUE(R.out.contains("[  PASSED  ] 1 test")) << R.out.toStdString();
    }
}
