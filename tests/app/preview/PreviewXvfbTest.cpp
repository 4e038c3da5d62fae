// The preview on a real X server: as a window of its own it formats the invoices, takes keys and
// the wheel, closes with Esc and keeps its placement; embedded in the main window, the invoices
// are exported to PDF with the mouse from the Export drop-down.
#include <gtest/gtest.h>

#include "KMButton.h"
#include "KMReport.h"
#include "TStatusBar.h"
#include "Unit1.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmSettingsStore.h"
#include "kmTestSupport.h"
#include "kmUserPath.h"
#include "kmXdo.h"
#include "ExpOptions.h"
#include "kmMenu.h"
#include "FindReplace.h"
#include <QGroupBox>
#include "Prompt.h"
#include "TStatusBar.h"
#include "repview.h"
#include "Rep.h"
#include "kmSQLSynEdit.h"
#include "KMReport_DataOptions.h"
#include "KMReport_Options.h"
#include "KMReport_Routines.h"
#include "../dialogs/DialogTestSupport.h"
#include "../main/AppTestSupport.h"

#include <QApplication>
#include <QScreen>
#include <QWindow>
#include <QDir>
#include <QFileInfo>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QTabBar>
#include <QTabWidget>
#include <QMenu>
#include <QLineEdit>
#include <QComboBox>

KM_CHILD_TEST(PreviewXChild, SeparateWindow)
{
    SetProgramFolder(QStringLiteral(KM_PROGRAM_DIR));
    LoadStartupValues(false);
    auto* Form = new TForm1();
    Form1 = Form;
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
    const QString File = QDir::cleanPath(QStringLiteral(KM_PROGRAM_DIR) + QStringLiteral("/../examples/reports/invoices.dtt"));
    Form->SetDirectory(QFileInfo(File).absolutePath());
    ASSERT_TRUE(Form->SearchFile(QFileInfo(File).fileName()));
    EXPECT_FALSE(MainReport->Modified()) << "loaded";
    Settings.IntegratedPreview = false;

    bool Checked = false;
    // The separate preview is modal; the driver below acts on it once it has formatted.
    apptest::TExpectDialog<TPreviewFrm> Expected;
    QTimer Driver;
    Driver.setInterval(20);
    QObject::connect(&Driver, &QTimer::timeout, [&] {
        TPreviewFrm* P = PreviewFrm;
        if (Checked || !P || P->Formatting || !P->isVisible())
            return;
        Checked = true;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(P));
        EXPECT_TRUE(P->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(P->isModal());
        P->activateWindow();
        QTest::keyClick(P->ScrollBox, Qt::Key_Minus, Qt::ControlModifier);
        EXPECT_EQ(P->ZoomFactor, 75);
        QTest::keyClick(P->ScrollBox, Qt::Key_Equal, Qt::ControlModifier);
        EXPECT_EQ(P->ZoomFactor, 100);
        kmtest::Press(P, "NextBtn");
        EXPECT_EQ(P->CurPage, 2);
        EXPECT_EQ(P->StatusBar->Panel(2).Text,
                  QStringLiteral("Page 2 of %1").arg(MainReport->PageCount()));
        P->setGeometry(QRect(30, 40, 640, 480));
        QCoreApplication::processEvents();
        QTest::keyClick(P->ScrollBox, Qt::Key_Escape);
    });
    Driver.start();
    Form->RunPreview(retNone, QString());
    Driver.stop();
    EXPECT_TRUE(Checked);
    EXPECT_TRUE(PreviewFrm.isNull());
    EXPECT_FALSE(MainReport->InPreview());
    EXPECT_FALSE(MainReport->Modified()) << "previewed";
    TkmSettingsStore Store;
    EXPECT_TRUE(Store.ValueExists(QStringLiteral("Placement"), QStringLiteral("RPreviewLeft")));
    EXPECT_GE(Store.ReadInteger(QStringLiteral("Placement"), QStringLiteral("RPreviewRight"), 0) -
                  Store.ReadInteger(QStringLiteral("Placement"), QStringLiteral("RPreviewLeft"), 0),
              543);
    Form->close();
    delete Form;
    Form1 = nullptr;
    CloseAllHelp();
}

TEST(PreviewX, SeparateWindowUnderXvfb)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    kmtest::ScratchDir Config;
    const QByteArray Saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", Config.path().toUtf8());
    const kmtest::ProcessResult R = kmtest::RunSelfUnderXvfb("PreviewXChild", "SeparateWindow");
    qputenv("XDG_CONFIG_HOME", Saved);
    ASSERT_TRUE(R.started);
    EXPECT_EQ(R.exitCode, 0) << R.out.toStdString();
    EXPECT_TRUE(R.out.contains("[  PASSED  ] 1 test")) << R.out.toStdString();
}

namespace {

// The main window with the invoices selected, on the X server.
TForm1* OpenMainWindowWithInvoices()
{
    SetProgramFolder(QStringLiteral(KM_PROGRAM_DIR));
    LoadStartupValues(false);
    auto* Form = new TForm1();
    Form1 = Form;
    Form->setGeometry(30, 30, 1100, 800);
    Form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Form));
    // The start has run, its help of a first start is closed, and the keys typed on the X server
    // go to the main window.
    EXPECT_TRUE(apptest::WaitForStart(Form));
    CloseAllHelp();
    Form->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(Form));
    const QString File = QDir::cleanPath(QStringLiteral(KM_PROGRAM_DIR) + QStringLiteral("/../examples/reports/invoices.dtt"));
    Form->SetDirectory(QFileInfo(File).absolutePath());
    EXPECT_TRUE(Form->SearchFile(QFileInfo(File).fileName()));
    Settings.ShowReportWarnings = false;
    Settings.ExportOpenFile = false;
    return Form;
}

QPoint Centre(const QWidget* W) { return W->mapToGlobal(W->rect().center()); }

} // namespace

KM_CHILD_TEST(PreviewXChild, ExportPdfWithTheMouse)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    xdo::TWindowManager Wm;
    ASSERT_TRUE(Wm.started());
    kmtest::ScratchDir Out;
    TForm1* Form = OpenMainWindowWithInvoices();
    Settings.IntegratedPreview = true;
    Settings.LastExportFolder = Out.path();
    TPromptScript Prompts;

    // The Preview tab, clicked.
    QTabBar* Tabs = Form->Pages->tabBar();
    xdo::Click(Tabs->mapToGlobal(Tabs->tabRect(1).center()));
    ASSERT_TRUE(QTest::qWaitFor([] { return PreviewFrm && !PreviewFrm->Formatting && PreviewFrm->SaveBtn->isEnabled(); },
                                60000));
    TPreviewFrm* P = PreviewFrm;
    EXPECT_EQ(P->geometry(), Form->PreviewPanel->contentsRect());

    // The Export drop-down, then PDF from its menu; the dialog accepted with its OK button.
    const QString Target = Out.path() + QStringLiteral("/invoices.pdf");
    bool Accepted = false;
    apptest::WhenShown<TExpOptionsFrm>([&](TExpOptionsFrm* D) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(D));
        EXPECT_EQ(D->ExportType, retPdf);
        D->FileEdit->setEditText(Target);
        xdo::Click(Centre(D->OKBtn));
        Accepted = true;
    });
    xdo::Click(Centre(P->SaveBtn));
    ASSERT_TRUE(QTest::qWaitFor([P] { return QApplication::activePopupWidget() == P->FileTypePopup; }, 5000));
    QAction* Pdf = nullptr;
    for (QAction* A : P->FileTypePopup->actions())
        if (A->objectName() == QStringLiteral("NPDF"))
            Pdf = A;
    ASSERT_NE(Pdf, nullptr);
    xdo::Click(P->FileTypePopup->mapToGlobal(P->FileTypePopup->actionGeometry(Pdf).center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(Target) && Prompts.Shown().size() == 1; }, 30000));
    EXPECT_TRUE(Accepted);
    const kmtest::ProcessResult Text = kmtest::RunProcess(QStringLiteral("pdftotext"), {Target, QStringLiteral("-")});
    EXPECT_TRUE(Text.out.contains("411.69")) << Text.out.left(400).toStdString();

    // Ctrl+F on the preview's page opens the main window's find dialog for it; the total typed
    // there and Enter mark it on the page.
    xdo::Click(Centre(P->ScrollBox->viewport()));
    xdo::Key(QStringLiteral("ctrl+f"));
    ASSERT_TRUE(QTest::qWaitFor([Form] { return Form->FindDlg->isVisible(); }, 5000));
    EXPECT_FALSE(Form->FindDlg->DirectionGrp->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([Form] { return Form->FindDlg->FindEdit->hasFocus(); }, 5000));
    xdo::Type(QStringLiteral("411.69"));
    xdo::Key(QStringLiteral("Return"));
    EXPECT_TRUE(QTest::qWaitFor([P] { return !P->FoundRect().isEmpty(); }, 5000));
    Form->FindDlg->close();
    Form->ClosePreview();
    Form->close();
    delete Form;
    Form1 = nullptr;
    CloseAllHelp();
}

TEST(PreviewX, ExportPdfWithTheMouseUnderXvfb)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    KM_REQUIRE_PROGRAM("openbox");
    KM_REQUIRE_PROGRAM("xdotool");
    KM_REQUIRE_PROGRAM("pdftotext");
    kmtest::ScratchDir Config;
    const QByteArray Saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", Config.path().toUtf8());
    const kmtest::ProcessResult R = kmtest::RunSelfUnderXvfb("PreviewXChild", "ExportPdfWithTheMouse");
    qputenv("XDG_CONFIG_HOME", Saved);
    ASSERT_TRUE(R.started);
    EXPECT_EQ(R.exitCode, 0) << R.out.toStdString();
    EXPECT_TRUE(R.out.contains("[  PASSED  ] 1 test")) << R.out.toStdString();
}

// The preview in a window of its own, with real clicks under a window manager: its elapsed time
// shows whole in its panel; its "Open in the report designer" button ends the preview and opens
// the designer on the report; once the designer closes the report's text shows on its tab. The
// View menu's "Integrated Preview" mark follows the setting each time the menu opens.
KM_CHILD_TEST(PreviewXChild, DesignerFromItsOwnWindow)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    xdo::TWindowManager Wm;
    ASSERT_TRUE(Wm.started());
    TForm1* Form = OpenMainWindowWithInvoices();
    TPromptScript Prompts;
    const QString Shots = qEnvironmentVariable("KM_SHOT_DIR");

    // The mark, with the setting changed behind the menu's back and by the menu itself.
    QMenu* View = Form->NView->menu();
    ASSERT_NE(View, nullptr);
    for (const bool Integrated : {false, true, true, false}) {
        Settings.IntegratedPreview = Integrated;
        xdo::Key(QStringLiteral("alt+v"));
        ASSERT_TRUE(QTest::qWaitFor([View] { return View->isVisible(); }, 5000));
        EXPECT_EQ(Form->NInnerPreview->isChecked(), Integrated);
        xdo::Click(View->mapToGlobal(View->actionGeometry(Form->NInnerPreview).center()));
        ASSERT_TRUE(QTest::qWaitFor([View] { return !View->isVisible(); }, 5000));
        EXPECT_EQ(Settings.IntegratedPreview, !Integrated);
        xdo::Key(QStringLiteral("alt+v"));
        ASSERT_TRUE(QTest::qWaitFor([View] { return View->isVisible(); }, 5000));
        EXPECT_EQ(Form->NInnerPreview->isChecked(), !Integrated);
        xdo::Key(QStringLiteral("Escape"));
        ASSERT_TRUE(QTest::qWaitFor([View] { return !View->isVisible(); }, 5000));
    }

    Settings.IntegratedPreview = false;
    const QString Template = MainReport->TemplateFileName();
    bool Clicked = false, InDesigner = false, PreviewGoneInDesigner = false;
    QString DesignerReport;
    apptest::TExpectDialog<TPreviewFrm> Expected;
    QTimer Driver;
    Driver.setInterval(20);
    QObject::connect(&Driver, &QTimer::timeout, [&] {
        TPreviewFrm* P = PreviewFrm;
        if (Clicked || !P || P->Formatting || !P->isVisible())
            return;
        Clicked = true;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(P));
        // The elapsed time fits its panel (frame and indent included).
        EXPECT_TRUE(QTest::qWaitFor([P] { return P->StatusBar->Panel(1).Text.contains(QLatin1Char(':')); }, 5000));
        const QString Time = P->StatusBar->Panel(1).Text;
        EXPECT_TRUE(Time.contains(QLatin1Char(':'))) << Time.toStdString();
        EXPECT_LE(P->StatusBar->fontMetrics().horizontalAdvance(Time) + 4, P->StatusBar->PanelRect(1).width() - 2)
            << Time.toStdString();
        if (!Shots.isEmpty())
            P->grab().save(QDir(Shots).filePath(QStringLiteral("preview-own-window.png")));
        ASSERT_TRUE(P->RepBuilderBtn->isEnabled());
        xdo::Click(Centre(P->RepBuilderBtn));
    });
    Driver.start();
    auto* Watch = new QTimer(qApp);
    Watch->setInterval(20);
    QObject::connect(Watch, &QTimer::timeout, [&] {
        if (!RepFrm || !RepFrm->isVisible())
            return;
        Watch->stop();
        InDesigner = true;
        PreviewGoneInDesigner = PreviewFrm.isNull();
        DesignerReport = MainReport ? MainReport->TemplateFileName() : QString();
        RepFrm->close();
    });
    Watch->start();
    xdo::Click(Centre(Form));
    xdo::Key(QStringLiteral("ctrl+p"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return InDesigner && !RepFrm; }, 60000));
    Driver.stop();
    Watch->stop();
    delete Watch;
    EXPECT_TRUE(Clicked);
    EXPECT_TRUE(InDesigner) << "the designer did not open";
    EXPECT_TRUE(PreviewGoneInDesigner);
    EXPECT_EQ(DesignerReport, Template);
    EXPECT_TRUE(QTest::qWaitFor([&] { return PreviewFrm.isNull() && Form->ReportMemo->isVisible(); }, 5000));
    EXPECT_TRUE(PreviewFrm.isNull());
    EXPECT_EQ(Form->Pages->currentIndex(), 0);
    EXPECT_EQ(Form->DesignTabs->currentIndex(), 2);
    EXPECT_TRUE(Form->ReportMemo->isVisible());
    EXPECT_TRUE(Form->ReportMemo->Text().contains(QStringLiteral("object TKMReport"))) << "the report text tab is blank";
    EXPECT_TRUE(Prompts.Shown().isEmpty());
    Form->close();
    delete Form;
    Form1 = nullptr;
    CloseAllHelp();
}

TEST(PreviewX, DesignerFromItsOwnWindowUnderXvfb)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    KM_REQUIRE_PROGRAM("openbox");
    KM_REQUIRE_PROGRAM("xdotool");
    kmtest::ScratchDir Config;
    const QByteArray Saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", Config.path().toUtf8());
    const kmtest::ProcessResult R = kmtest::RunSelfUnderXvfb("PreviewXChild", "DesignerFromItsOwnWindow");
    qputenv("XDG_CONFIG_HOME", Saved);
    ASSERT_TRUE(R.started);
    EXPECT_EQ(R.exitCode, 0) << R.out.toStdString();
    EXPECT_TRUE(R.out.contains("[  PASSED  ] 1 test")) << R.out.toStdString();
}

// A prepared report cut short, opened with Ctrl+P in a preview window of its own: the error box
// is the preview's own (in front of the preview, which stays on top), Escape closes it, and the
// preview closes; no window is left saying "Formatting...".
KM_CHILD_TEST(PreviewXChild, DamagedPreparedReport)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    xdo::TWindowManager Wm;
    ASSERT_TRUE(Wm.started());
    kmtest::ScratchDir Dir;
    QByteArray Whole;
    {
        // A real prepared report of the invoices.
        TKMReport R;
        R.LoadFromFile(QDir::cleanPath(QStringLiteral(KM_PROGRAM_DIR) + QStringLiteral("/../examples/reports/invoices.dtt")));
        QString Error;
        ASSERT_TRUE(R.DataOptions()->OpenDataset(Error)) << Error.toStdString();
        R.LoadPreview(float(DeviceMetrics().ScreenPixelsPerInchX) / 25.4f, float(DeviceMetrics().ScreenPixelsPerInchY) / 25.4f,
                      QString(), nullptr);
        ASSERT_TRUE(R.FormatPages(100, nullptr, nullptr, nullptr, nullptr));
        R.SaveStaticReport(Dir.file(QStringLiteral("whole.stt")));
        R.UnloadPreview();
        QFile F(Dir.file(QStringLiteral("whole.stt")));
        ASSERT_TRUE(F.open(QIODevice::ReadOnly));
        Whole = F.readAll();
    }
    ASSERT_GT(Whole.size(), 2000);
    const qsizetype Cut = std::min<qsizetype>(150 * 1024, Whole.size() * 2 / 3);
    {
        QFile F(Dir.file(QStringLiteral("cut.stt")));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Whole.left(Cut));
    }
    QFile::remove(Dir.file(QStringLiteral("whole.stt")));

    SetProgramFolder(QStringLiteral(KM_PROGRAM_DIR));
    LoadStartupValues(false);
    auto* Form = new TForm1();
    Form1 = Form;
    Form->setGeometry(30, 30, 1100, 800);
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
    Settings.ShowReportWarnings = false;
    // Opening the folder reads the prepared report's header, as choosing it in the list does
    // (once the window's own start has run).
    ASSERT_TRUE(apptest::WaitForStart(Form));
    Form->SetDirectory(Dir.path());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return MainReport->Static() && MainReport->TemplateFileName() == Dir.file(QStringLiteral("cut.stt")); },
        10000));
    ASSERT_TRUE(MainReport->Static());
    ASSERT_EQ(MainReport->TemplateFileName(), Dir.file(QStringLiteral("cut.stt")));
    Settings.IntegratedPreview = false;

    bool BoxSeen = false, OwnedByPreview = false, PreviewShowing = false, ClosedByEscape = false;
    QString Message;
    apptest::TExpectDialog<TPreviewFrm> ExpectedPreview;
    // The error box shows over the preview; Escape, typed on the X server, closes it.
    TPromptScript Prompts;
    Prompts.Handle([&](TPromptFrm& Box) {
        BoxSeen = true;
        Box.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Box));
        // What the window manager did with the box has reached the program.
        xdo::Sync();
        TPreviewFrm* P = PreviewFrm;
        OwnedByPreview = P && Box.parentWidget() == P && Box.windowHandle()->transientParent() == P->windowHandle();
        PreviewShowing = P && P->isVisible();
        if (!qEnvironmentVariable("KM_SHOT_DIR").isEmpty())
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                QDir(qEnvironmentVariable("KM_SHOT_DIR")).filePath(QStringLiteral("damaged-stt-box.png")));
        Box.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Box));
        xdo::Key(QStringLiteral("Escape"));
        ClosedByEscape = QTest::qWaitFor([&Box] { return !Box.isVisible(); }, 5000);
    });
    // The question about saving when the window closes at the end.
    Prompts.Answer(IDNO);
    // Ctrl+P runs the preview in its own window; the box is worked inside its run.
    EXPECT_TRUE(kmtest::PressKey(Form, QKeySequence(Qt::CTRL | Qt::Key_P)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return BoxSeen && PreviewFrm.isNull(); }, 60000));
    ASSERT_GE(Prompts.Shown().size(), 1);
    Message = Prompts.Shown().first().Message;
    EXPECT_TRUE(Message.contains(Dir.file(QStringLiteral("cut.stt")))) << Message.toStdString();
    EXPECT_TRUE(ClosedByEscape);
    EXPECT_TRUE(BoxSeen) << "no error box";
    EXPECT_TRUE(OwnedByPreview) << "the error box is not the preview's";
    EXPECT_TRUE(PreviewShowing) << "the preview was not showing behind its box";
    // The preview closes, and no window says it formats.
    const auto SaysItFormats = [] {
        for (QWidget* W : QApplication::topLevelWidgets())
            if (W->isVisible())
                for (TStatusBar* Bar : W->findChildren<TStatusBar*>())
                    for (int I = 0; I < Bar->PanelCount(); ++I)
                        if (Bar->Panel(I).Text == QStringLiteral("Formatting..."))
                            return true;
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return !SaysItFormats() && !MainReport->InPreview(); }, 5000));
    for (QWidget* W : QApplication::topLevelWidgets())
        if (W->isVisible())
            for (TStatusBar* Bar : W->findChildren<TStatusBar*>())
                for (int I = 0; I < Bar->PanelCount(); ++I)
                    EXPECT_NE(Bar->Panel(I).Text, QStringLiteral("Formatting...")) << W->objectName().toStdString();
    EXPECT_FALSE(MainReport->InPreview());
    Form->close();
    delete Form;
    Form1 = nullptr;
    CloseAllHelp();
}

TEST(PreviewX, DamagedPreparedReportUnderXvfb)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    KM_REQUIRE_PROGRAM("openbox");
    KM_REQUIRE_PROGRAM("xdotool");
    kmtest::ScratchDir Config;
    const QByteArray Saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", Config.path().toUtf8());
    const kmtest::ProcessResult R = kmtest::RunSelfUnderXvfb("PreviewXChild", "DamagedPreparedReport");
    qputenv("XDG_CONFIG_HOME", Saved);
    ASSERT_TRUE(R.started);
    EXPECT_EQ(R.exitCode, 0) << R.out.toStdString();
    EXPECT_TRUE(R.out.contains("[  PASSED  ] 1 test")) << R.out.toStdString();
}

// Pictures of the preview for looking at it (not a test of its own): run this program with
// KM_TEST_CHILD=PreviewXChild.Shots under xvfb-run, with KM_SHOT_DIR naming the folder and
// KM_SHOT_LANG the language index. The invoices embedded in the main window (with the export
// drop-down open) and in a window of their own.
KM_CHILD_TEST(PreviewXChild, Shots)
{
    const QString Dir = qEnvironmentVariable("KM_SHOT_DIR");
    TForm1* Form = OpenMainWindowWithInvoices();
    qint32 Lang = qEnvironmentVariableIntValue("KM_SHOT_LANG");
    LoadLanguagePack(false, Lang);
    Form->ApplyLanguageTexts();
    auto Save = [&Dir](QWidget* W, const QString& Name) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(W->window()));
        QCoreApplication::processEvents();
        if (!Dir.isEmpty())
            W->grab().save(QDir(Dir).filePath(Name + QStringLiteral(".png")));
    };
    Settings.IntegratedPreview = true;
    Form->NPreviewClick();
    ASSERT_TRUE(PreviewFrm);
    Save(Form, QStringLiteral("preview-embedded"));
    kmtest::PressDropDown(PreviewFrm, QStringLiteral("SaveBtn"));
    Save(PreviewFrm->FileTypePopup, QStringLiteral("preview-export-menu"));
    PreviewFrm->FileTypePopup->close();
    PreviewFrm->PopupMenu->popup(PreviewFrm->mapToGlobal(QPoint(200, 200)));
    Save(PreviewFrm->PopupMenu, QStringLiteral("preview-context-menu"));
    PreviewFrm->PopupMenu->close();
    Form->ClosePreview();

    Settings.IntegratedPreview = false;
    apptest::TExpectDialog<TPreviewFrm> Expected;
    QTimer Shooter;
    Shooter.setInterval(50);
    bool Shot = false;
    QObject::connect(&Shooter, &QTimer::timeout, [&] {
        TPreviewFrm* P = PreviewFrm;
        if (Shot || !P || P->Formatting || !P->isVisible())
            return;
        Shot = true;
        P->resize(900, 700);
        Save(P, QStringLiteral("preview-window"));
        P->close();
    });
    Shooter.start();
    Form->RunPreview(retNone, QString());
    Shooter.stop();
    Form->close();
    delete Form;
    Form1 = nullptr;
    CloseAllHelp();
}
