// The main window on a real X server: started on the examples, as a user first sees it.
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "About.h"
#include "Options.h"
#include "listf.h"
#include "Splash.h"
#include "Unit1.h"
#include "FindReplace.h"
#include "kmMenu.h"
#include "kmSQLSynEdit.h"
#include "Prompt.h"
#include "kmSQLSynEdit.h"
#include "kmCombobox.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmPaintThreads.h"
#include "kmStringGrid.h"
#include "kmTestSupport.h"
#include "kmSettingsStore.h"
#include "kmXdo.h"
#include "repview.h"
#include "../dialogs/DialogTestSupport.h"
#include "KMReport.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QScreen>
#include <QThreadPool>

namespace {

// Waits for the deferred start-up to have selected a repository.
bool WaitForRepository(TForm1& Form)
{
    return QTest::qWaitFor([&] { return Form.windowTitle() != ProductName(); }, 20000);
}

void SaveShot(QWidget* W, const QString& Name)
{
    const QString Dir = qEnvironmentVariable("KM_SHOT_DIR");
    if (Dir.isEmpty() || !W)
        return;
    apptest::SaveShot(W, QDir(Dir).filePath(Name + QStringLiteral(".png")));
}

} // namespace

// The child run under Xvfb: the program's start on an empty workspace.
KM_CHILD_TEST(MainWindowXChild, Startup)
{
    SetProgramFolder(QStringLiteral(KM_PROGRAM_DIR));
    LoadStartupValues(false);
    // As the program starts: the first frame paints with one pool thread.
    const int PoolThreads = QThreadPool::globalInstance()->maxThreadCount();
    kmPaintThreads::LimitUntilFirstFrame();
    auto* Form = new TForm1(nullptr, TForm1::TWorkspaceLoad::AfterFirstFrame);
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
    ASSERT_TRUE(WaitForRepository(*Form)) << Form->windowTitle().toStdString();
    // Once the window has painted, the pool has its size back for the work that follows.
    EXPECT_EQ(QThreadPool::globalInstance()->maxThreadCount(), PoolThreads);
    EXPECT_TRUE(Form->windowTitle().startsWith(QStringLiteral("Kestrimund Examples - "))) << Form->windowTitle().toStdString();
    QStringList Files;
    for (int Row = 1; Row < Form->Grid->RowCount(); ++Row)
        Files << Form->Grid->Cells(1, Row);
    EXPECT_EQ(Files.size(), 5) << Files.join(u',').toStdString();
    QStringList Databases;
    for (int I = 0; I < Form->DSCombo->count(); ++I)
        Databases << Form->DSCombo->itemText(I);
    EXPECT_TRUE(Databases.filter(QStringLiteral("Kestrimund Examples")).size() >= 1) << Databases.join(u',').toStdString();
    SaveShot(Form, QStringLiteral("main"));
    {
        // The start is counted in the settings file once the window has painted, while it is
        // still open (its closing stores the settings again).
        QFile Stored(TkmSettingsStore().FileName());
        ASSERT_TRUE(Stored.open(QIODevice::ReadOnly));
        EXPECT_TRUE(Stored.readAll().contains("Run3=1")) << Stored.fileName().toStdString();
    }
    Form->close();
    delete Form;
    EXPECT_TRUE(QFileInfo::exists(QDir(SettingsFolder()).filePath(QStringLiteral("kstmund.workspace"))));
}

TEST(MainWindowX, StartsOnTheExamplesUnderXvfb)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    kmtest::ScratchDir Config;
    const QByteArray Saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", Config.path().toUtf8());
    const kmtest::ProcessResult R = kmtest::RunSelfUnderXvfb("MainWindowXChild", "Startup");
    qputenv("XDG_CONFIG_HOME", Saved);
    ASSERT_TRUE(R.started);
    EXPECT_EQ(R.exitCode, 0) << R.out.toStdString();
    EXPECT_TRUE(R.out.contains("[  PASSED  ] 1 test")) << R.out.toStdString();
}

// Pictures of the windows for looking at them (not a test of its own): run this program with
// KM_TEST_CHILD=MainWindowXChild.Shots under xvfb-run, with KM_SHOT_DIR naming the folder,
// KM_SHOT_LANG the language index and KM_SHOT_DARK set for a dark palette.
KM_CHILD_TEST(MainWindowXChild, Shots)
{
    SetProgramFolder(QStringLiteral(KM_PROGRAM_DIR));
    if (qEnvironmentVariableIsSet("KM_SHOT_DARK"))
        apptest::UseDarkPalette();
    LanguageIndex = qEnvironmentVariableIntValue("KM_SHOT_LANG");
    {
        TSplashFrm Splash;
        Splash.show();
        Splash.SetStatus(ssLoadingRepositories);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Splash));
        SaveShot(&Splash, QStringLiteral("splash"));
    }
    auto* Form = new TForm1();
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
    WaitForRepository(*Form);
    // Ukrainian cannot be chosen at start-up; its texts are put on the window to look at them.
    if (qEnvironmentVariableIntValue("KM_SHOT_LANG") == 1) {
        qint32 Ukrainian = 1;
        LoadLanguagePack(false, Ukrainian);
        LanguageIndex = 1;
        Form->ApplyLanguageTexts();
    }
    Form->DesignTabs->setCurrentIndex(1);
    SaveShot(Form, QStringLiteral("main"));
    // The data set tab with the example database chosen and a query open on the data page.
    if (Form->DSCombo->findText(QStringLiteral("Kestrimund Examples (SQLite)")) >= 0) {
        TPromptScript Boxes;
        Form->DSCombo->setCurrentIndex(Form->DSCombo->findText(QStringLiteral("Kestrimund Examples (SQLite)")));
        Form->DSComboChange();
        Form->DSMemo->SetText(QStringLiteral("select * from customers"));
        Form->DSChanged();
        Form->OpenDS();
        SaveShot(Form, QStringLiteral("dataset"));
        Form->CloseDS();
        // A table instead of a query: the table name's caption and its list.
        Form->RBtnTable->click();
        SaveShot(Form, QStringLiteral("dataset-table"));
        Form->RBtnQuery->click();
        // The completion list after FROM, and the editor's popup menu.
        Form->DSMemo->setFocus();
        Form->DSMemo->SetText(QStringLiteral("select * from "));
        Form->DSMemo->SetSelStart(14);
        Form->SynCompletionProposalExecute(Form->DSMemo);
        EXPECT_TRUE(QTest::qWaitFor([Form] { return Form->DSMemo->isListActive(); }, 5000));
        SaveShot(Form, QStringLiteral("completion"));
        Form->DSMemo->cancelList();
        for (const auto& B : Boxes.Shown())
            ADD_FAILURE() << B.Message.toStdString();
    }
    Form->MemoPopupPopup();
    Form->MemoPopup->popup(Form->mapToGlobal(QPoint(400, 300)));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Form->MemoPopup));
    SaveShot(Form->MemoPopup, QStringLiteral("editor-popup"));
    Form->MemoPopup->hide();
    Form->ReplaceBtnClick(Form->DSMemo);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Form->ReplaceDlg));
    SaveShot(Form->ReplaceDlg, QStringLiteral("replace"));
    Form->FindBtnClick(Form->DSMemo);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Form->FindDlg));
    SaveShot(Form->FindDlg, QStringLiteral("find"));
    Form->FindDlg->close();
    Form->resize(640, 480);
    QCoreApplication::processEvents();
    Form->MoreBtnClick();
    SaveShot(Form, QStringLiteral("narrow-popup"));
    Form->HidePopupPanel();
    {
        TAboutFrm About(Form);
        About.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&About));
        SaveShot(&About, QStringLiteral("about"));
    }
    {
        TOptionsFrm Options(Form);
        Options.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Options));
        SaveShot(&Options, QStringLiteral("options"));
    }
    {
        TListFrm List(Form);
        List.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&List));
        SaveShot(&List, QStringLiteral("list-editor"));
    }
    Form->NFile->menu()->popup(Form->mapToGlobal(QPoint(10, 20)));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Form->NFile->menu()));
    SaveShot(Form->NFile->menu(), QStringLiteral("menu-report"));
    Form->NFile->menu()->hide();
    Form->NService->menu()->popup(Form->mapToGlobal(QPoint(200, 20)));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Form->NService->menu()));
    SaveShot(Form->NService->menu(), QStringLiteral("menu-options"));
    Form->NService->menu()->hide();
    // The query typed above changed the report: its save question is answered No.
    TPromptScript Closing;
    Closing.Answer(IDNO);
    Form->close();
    delete Form;
}

namespace {

// The frame of a shown window once the window manager has drawn it (its title bar and borders
// around the client area).
QRect FrameOnceFramed(QWidget* W)
{
    EXPECT_TRUE(QTest::qWaitFor([W] { return W->frameGeometry() != W->geometry(); }, 10000))
        << W->objectName().toStdString() << " got no frame";
    // A frame moved into the work area after the window manager placed it: the test reads the
    // frame once it is there (or after a while, to show where it stayed).
    (void)QTest::qWaitFor([W] { return W->screen()->availableGeometry().contains(W->frameGeometry()); }, 5000);
    xdo::Sync();
    return W->frameGeometry();
}

QRect WorkArea(QWidget* W) { return W->screen()->availableGeometry(); }

} // namespace

// The child run under Xvfb with openbox: the main window of a first start, then after a restart
// with a stored rectangle at the screen's top edge, and the separate preview of a first start,
// each with its whole frame (title bar included) on the screen's work area.
KM_CHILD_TEST(MainWindowXChild, WindowsOnTheWorkArea)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    xdo::TWindowManager Wm;
    ASSERT_TRUE(Wm.started());
    SetProgramFolder(QStringLiteral(KM_PROGRAM_DIR));
    LoadStartupValues(false);
    {
        auto* Form = new TForm1();
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
        const QRect Frame = FrameOnceFramed(Form);
        const QRect Work = WorkArea(Form);
        EXPECT_TRUE(Work.contains(Frame)) << "first start: frame " << Frame.x() << "," << Frame.y() << " "
                                          << Frame.width() << "x" << Frame.height();
        // Centred, and large enough for both panes and the data set controls.
        // (the frame's size is known only once shown: centred within the margin of its estimate)
        EXPECT_LE(std::abs(Frame.center().x() - Work.center().x()), 24);
        EXPECT_LE(std::abs(Frame.center().y() - Work.center().y()), 24);
        EXPECT_GE(Form->width(), 744);
        Form->close();
        delete Form;
    }
    {
        // A rectangle stored at the screen's top-left corner (as the window's client area).
        TkmSettingsStore Store;
        Store.WriteInteger(QStringLiteral("Placement"), QStringLiteral("MainLeft"), 0);
        Store.WriteInteger(QStringLiteral("Placement"), QStringLiteral("MainTop"), 0);
        Store.WriteInteger(QStringLiteral("Placement"), QStringLiteral("MainRight"), 900);
        Store.WriteInteger(QStringLiteral("Placement"), QStringLiteral("MainBottom"), 600);
        Store.Flush();
    }
    auto* Form = new TForm1();
    Form1 = Form;
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
    const QRect Frame = FrameOnceFramed(Form);
    EXPECT_TRUE(WorkArea(Form).contains(Frame)) << "stored at the top: frame " << Frame.x() << "," << Frame.y();

    // The separate preview of the first run.
    const QString File = QDir::cleanPath(QStringLiteral(KM_PROGRAM_DIR) + QStringLiteral("/../examples/reports/customer-list.dtt"));
    Form->SetDirectory(QFileInfo(File).absolutePath());
    ASSERT_TRUE(Form->SearchFile(QFileInfo(File).fileName()));
    Settings.IntegratedPreview = false;
    Settings.ShowReportWarnings = false;
    bool Checked = false;
    // The separate preview is modal; the driver below acts on it once it has formatted.
    apptest::TExpectDialog<TPreviewFrm> Expected;
    QTimer Driver;
    Driver.setInterval(50);
    QObject::connect(&Driver, &QTimer::timeout, [&] {
        TPreviewFrm* P = PreviewFrm;
        if (Checked || !P || P->Formatting || !P->isVisible() || P->frameGeometry() == P->geometry())
            return;
        Checked = true;
        const QRect PreviewFrame = FrameOnceFramed(P);
        EXPECT_TRUE(WorkArea(P).contains(PreviewFrame))
            << "preview: frame " << PreviewFrame.x() << "," << PreviewFrame.y() << " " << PreviewFrame.width() << "x"
            << PreviewFrame.height();
        P->close();
    });
    Driver.start();
    Form->RunPreview(retNone, QString());
    Driver.stop();
    EXPECT_TRUE(Checked);
    Form->close();
    delete Form;
    Form1 = nullptr;
    CloseAllHelp();
}

TEST(MainWindowX, WindowsOpenWithTheirFramesOnTheWorkArea)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    KM_REQUIRE_PROGRAM("openbox");
    kmtest::ScratchDir Config;
    const QByteArray Saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", Config.path().toUtf8());
    const kmtest::ProcessResult R = kmtest::RunSelfUnderXvfb("MainWindowXChild", "WindowsOnTheWorkArea");
    qputenv("XDG_CONFIG_HOME", Saved);
    ASSERT_TRUE(R.started);
    EXPECT_EQ(R.exitCode, 0) << R.out.toStdString();
    EXPECT_TRUE(R.out.contains("[  PASSED  ] 1 test")) << R.out.toStdString();
}
