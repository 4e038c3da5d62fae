// The designer window on a real X server, opened by the main window's designer tab on the
// example invoices, in English and in German: modal, with all menus, the five tool bars and the
// status bar, and no caption or hint without text. With KM_SHOT_DIR set, the child also saves
// pictures of the window (KM_SHOT_DARK: under a dark palette).
#include <gtest/gtest.h>

#include "DesignerFixture.h"
#include "KMReport.h"
#include "Rep.h"
#include "TStatusBar.h"
#include "Unit1.h"
#include "kmDesignerHost.h"
#include "kmDock.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmStringGrid.h"
#include "kmTestSupport.h"
#include "kmUserPath.h"

#include <QApplication>
#include <QDir>
#include <QTabBar>
#include <QTest>
#include <QTimer>

// The outer test starts this program again under a virtual X server, once for each language, and
// hands the child its language number and configuration folder through the environment. The child
// shows the main window, loads the texts and the template, and then switches the design tab, which
// does not return until the modal designer has closed. A timer set up beforehand therefore makes
// the checks from inside that call and ends it by pressing the exit command. What follows the
// switch checks what the closed designer leaves behind.
KM_CHILD_TEST(RepFrmXChild, ShowsOnInvoices)
{
    SetProgramFolder(QStringLiteral(KM_PROGRAM_DIR));
    LoadStartupValues(false);
    if (qEnvironmentVariableIsSet("KM_SHOT_DARK"))
        apptest::UseDarkPalette();
    LanguageIndex = qEnvironmentVariableIntValue("KM_SHOT_LANG");
    DesignerOpenCount = 1;
    auto* Form = new TForm1();
    Form->resize(1000, 700);
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->windowTitle() != ProductName(); }, 20000));
    const qint32 Lang = qEnvironmentVariableIntValue("KM_SHOT_LANG");
    qint32 Loaded = Lang;
    // The call gets its own copy of the number, and LanguageIndex is then set from Lang, so the
    // texts applied next follow the requested language whatever the call leaves in Loaded.
    LoadLanguagePack(false, Loaded);
    LanguageIndex = Lang;
    Form->ApplyLanguageTexts();
    ASSERT_TRUE(PickExampleTemplate(*Form, "invoices"));

    bool Seen = false;
    auto* Timer = new QTimer(qApp);
    Timer->setInterval(10);
    QObject::connect(Timer, &QTimer::timeout, [&Seen, Timer, Lang, Ticks = 0]() mutable {
        // At 10 ms a tick the limit comes after 20 seconds or more. Seen then stays false, so the
        // check after the tab switch fails too.
        if (++Ticks > 2000) {
            ADD_FAILURE() << "the designer never showed";
            Timer->stop();
            return;
        }
        // The null test comes first because the others use the pointer. A window that is not ready
        // yet just waits for the next tick.
        if (!RepFrm || !RepFrm->isVisible() || RepFrm->Loading || !QTest::qWaitForWindowExposed(RepFrm, 50))
            return;
        // Stopped before the checks so that they run once; a later tick would start them again.
        Timer->stop();
        Seen = true;
        TRepFrm* F = RepFrm;
        EXPECT_TRUE(QTest::qWaitFor([F] { return QApplication::activeModalWidget() == F; }, 5000));
        EXPECT_TRUE(F->isModal());
        EXPECT_EQ(QApplication::activeModalWidget(), F);
        EXPECT_TRUE(MainReport->UseUndoRedo());
        EXPECT_EQ(F->MainMenu->actions().size(), 4);
        for (TkmToolBar* B : {F->Panel1, F->Panel2, F->Panel3, F->Panel4, F->AlignPanel})
            EXPECT_TRUE(B->IsVisible()) << B->objectName().toStdString();
        EXPECT_TRUE(F->StatusBar->isVisible());
        for (const auto& [Name, Text] : F->EmptyTexts())
            ADD_FAILURE() << Name.toStdString() << " has no text";
        EXPECT_TRUE(F->windowTitle().endsWith(QStringLiteral("invoices.dtt"))) << F->windowTitle().toStdString();
        // The texts are the chosen language's.
        EXPECT_EQ(F->NFile->text(), Lang == 2 ? QStringLiteral("&Datei") : QStringLiteral("&File"));
        EXPECT_EQ(F->Panel4->Caption(), Lang == 2 ? QStringLiteral("Objektpalette") : QStringLiteral("Object Palette"));
        const QString Dir = qEnvironmentVariable("KM_SHOT_DIR");
        if (!Dir.isEmpty()) {
            const QString Suffix = qEnvironmentVariable("KM_SHOT_SUFFIX");
            F->grab().save(QDir(Dir).filePath(QStringLiteral("designer") + Suffix + QStringLiteral(".png")));
            F->TemplatePopupPopup();
            // popup() returns at once, where exec() would wait for a choice, so the callback can
            // go on to take the picture.
            F->TemplatePopup->popup(F->mapToGlobal(QPoint(300, 200)));
            EXPECT_TRUE(QTest::qWaitForWindowExposed(F->TemplatePopup));
            F->TemplatePopup->grab().save(QDir(Dir).filePath(QStringLiteral("designer-popup") + Suffix + QStringLiteral(".png")));
            F->TemplatePopup->close();
            if (QMenu* M = F->NEdit->menu()) {
                M->popup(F->mapToGlobal(QPoint(40, 20)));
                EXPECT_TRUE(QTest::qWaitForWindowExposed(M));
                M->grab().save(QDir(Dir).filePath(QStringLiteral("designer-edit") + Suffix + QStringLiteral(".png")));
                M->close();
            }
        }
        // Ends the modal designer; without it the tab switch below would not return.
        EXPECT_TRUE(kmtest::Press(F, "NExit"));
    });
    Timer->start();
    Form->DesignTabs->setCurrentIndex(3);
    EXPECT_TRUE(Seen);
    EXPECT_TRUE(RepFrm.isNull());
    EXPECT_FALSE(MainReport->UseUndoRedo());
    delete Timer;
    Form->close();
    delete Form;
    CloseAllHelp();
}

TEST(RepFrmX, OpensFromTheDesignerTabInEnglishAndGerman)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    for (const char* Lang : {"0", "2"}) {
        kmtest::ScratchDir Config;
        const QByteArray SavedConfig = qgetenv("XDG_CONFIG_HOME");
        const QByteArray SavedLang = qgetenv("KM_SHOT_LANG");
        qputenv("XDG_CONFIG_HOME", Config.path().toUtf8());
        qputenv("KM_SHOT_LANG", Lang);
        const kmtest::ProcessResult R = kmtest::RunSelfUnderXvfb("RepFrmXChild", "ShowsOnInvoices");
        qputenv("XDG_CONFIG_HOME", SavedConfig);
        // A null value means the variable was not set, so it is removed rather than left empty.
        // This happens before the assertion below, which would leave the test on failure.
        if (SavedLang.isNull())
            qunsetenv("KM_SHOT_LANG");
        else
            qputenv("KM_SHOT_LANG", SavedLang);
        ASSERT_TRUE(R.started);
        EXPECT_EQ(R.exitCode, 0) << Lang << "\n" << R.out.toStdString();
        // An exit code of 0 can also come from a run whose filter matched nothing, so the output
        // must show that one test really passed.
        EXPECT_TRUE(R.out.contains("[  PASSED  ] 1 test")) << R.out.toStdString();
    }
}
