// The designer window: its caption, the page size from the real printer or A4, loading a
// template (missing, partly broken, truncated), its stored placement, and opening it from the
// main window's designer tab (modal, design mode while open, the queued close after a printer
// that cannot be used).
#include <gtest/gtest.h>

#include "../dialogs/DialogTestSupport.h"
#include "../main/AppTestSupport.h"
#include "DesignerFixture.h"
#include "GetFile.h"
#include "KMButton.h"
#include "KMCtrl_Splitter.h"
#include "KMReport.h"
#include "KMStrUtils.h"
#include "KMReport_Options.h"
#include "KMReport_Routines.h"
#include "Prompt.h"
#include "Insp.h"
#include "InspRows.h"
#include "KMReport_Printable.h"
#include "KMReport_TextObjects.h"
#include "Rep.h"
#include "RepTree.h"
#include "TStatusBar.h"
#include "Unit1.h"
#include "kmDesignerHost.h"
#include "kmDock.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmPrinter.h"
#include "kmReportDesigner.h"
#include "kmReportPrinter.h"
#include "kmReportPrinting.h"
#include "kmStringGrid.h"
#include "kmTestSupport.h"
#include "kmUserPath.h"
#include "kmCupsJobs.h"
#include "kmAccessLetters.h"
#include "kmLangPacks.h"
#include "repview.h"

#include <QApplication>
#include <QLabel>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QScopeGuard>
#include <QtEndian>

#include <cmath>

namespace {

class DesignerWindow : public DesignerWindowFixture {
protected:
    // Shows a window and lets it finish its show.
    static void Show(TRepFrm& F)
    {
        F.show();
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(DesignerWindow, CaptionTakesTheFileNameAndTheModifiedMark)
{
    struct TCase {
        const char* Before;
        const char* File;
        bool Modified;
        const char* After;
    };
    const TCase Cases[] = {
        {"Designer", "", false, "Designer"},
        {"Designer", "", true, "Designer"},
        {"Designer", "/r/a.dtt", false, "Designer - /r/a.dtt"},
        {"Designer", "/r/a.dtt", true, "Designer - /r/a.dtt *"},
        // A caption that holds a separator, an old name and the mark keeps its first part only.
        {"Designer - /r/old.dtt *", "/r/new.dtt", false, "Designer - /r/new.dtt"},
        {"Designer - x - y", "/r/new.dtt", true, "Designer - /r/new.dtt *"},
    };
    TRepFrm F;
    for (const TCase& C : Cases) {
        Report.SetTemplateFileName(QString::fromUtf8(C.File));
        Report.SetModified(C.Modified);
        F.setWindowTitle(QString::fromUtf8(C.Before));
        F.UpdateCaption();
        EXPECT_EQ(F.windowTitle().toStdString(), C.After) << C.Before << " / " << C.File;
    }
}

TEST_F(DesignerWindow, PageSizeWithoutPrinterIsRoundedA4InBothOrientations)
{
    UpdateDeviceMetrics();
    const TKMDeviceMetrics& M = DeviceMetrics();
    ASSERT_EQ(M.ScreenPixelsPerInchX, 96);
    TRepFrm F;
    // 96 / 25.4 pixels a millimetre: 210 mm is 793.7, 297 mm is 1122.5 (rounded to even would
    // be 1122, but the float value lies above the half).
    const struct {
        bool Landscape;
        qint32 W, H;
    } Cases[] = {{false, 794, 1123}, {true, 1123, 794}};
    for (const auto& C : Cases) {
        Report.PageOptions()->SetLandscape(C.Landscape);
        F.UpdatePageSize();
        EXPECT_EQ(F.PageW, C.W) << C.Landscape;
        EXPECT_EQ(F.PageH, C.H) << C.Landscape;
        EXPECT_EQ(F.ReportDesignerBox->PageWidth(), C.W);
        EXPECT_EQ(F.ReportDesignerBox->PageHeight(), C.H);
    }
}

TEST_F(DesignerWindow, PageSizeFromTheCupsPdfQueueFollowsTheOrientation)
{
    const QString Queue = qEnvironmentVariable("KM_TEST_PRINTER");
    if (Queue.isEmpty())
        GTEST_SKIP() << "no CUPS test queue configured";
    InstallReportPrinting();
    TPrinter& P = Printer();
    P.Refresh();
    const qsizetype Index = P.Printers().indexOf(Queue);
    ASSERT_GE(Index, 0) << Queue.toStdString();
    P.SetPrinterIndex(qint32(Index));
    TRepFrm F;
    for (bool Landscape : {false, true}) {
        Report.PageOptions()->SetLandscape(Landscape);
        F.UpdatePageSize();
        // The queue's own page, turned, in screen pixels of 96 dpi.
        const QSize Page = P.PageSizePixels();
        const qint32 Res = P.Resolution();
        ASSERT_GT(Res, 0);
        EXPECT_EQ(Page.width() > Page.height(), Landscape);
        EXPECT_EQ(F.PageW, qint32(std::lround(double(Page.width()) * 96 / Res))) << Landscape;
        EXPECT_EQ(F.PageH, qint32(std::lround(double(Page.height()) * 96 / Res))) << Landscape;
        EXPECT_EQ(F.PageW > F.PageH, Landscape);
    }
    P.Refresh();
}

TEST_F(DesignerWindow, LoadTemplateMissingBrokenAndTruncatedFiles)
{
    TRepFrm F;
    const QString Before = Report.GetAsText();

    // A missing file: text 28 with the quoted name, nothing loaded.
    const QString Missing = FDir.file(QStringLiteral("no-such.dtt"));
    F.LoadTemplate(Missing);
    ASSERT_EQ(Script.Shown().size(), 1);
    EXPECT_EQ(Script.Shown()[0].Message, GetLangStr(28) + QStringLiteral("\r\n\"") + Missing + QStringLiteral("\""));
    EXPECT_EQ(Script.Shown()[0].Icon, MB_ICONERROR);
    EXPECT_EQ(Report.GetAsText(), Before);

    // Two objects of unknown classes: the rest loads, the errors are shown shortened.
    const QString Broken = kmtest::FixturePath(QStringLiteral("templates/two-broken-objects.dtt"));
    Report.SetModified(true);
    F.LoadTemplate(Broken);
    ASSERT_EQ(Script.Shown().size(), 2);
    EXPECT_EQ(Report.LastLoadingErrros().size(), 2);
    const QString Shown = Script.Shown()[1].Message;
    const QString Head = GetLangStr(36) + QStringLiteral("\r\n") + GetLangStr(22) + QStringLiteral("\r\n\r\n");
    ASSERT_TRUE(Shown.startsWith(Head)) << Shown.toStdString();
    const QString Errors = Shown.mid(Head.size());
    EXPECT_EQ(Errors.size(), 200);
    EXPECT_TRUE(Errors.endsWith(QStringLiteral("..."))) << Errors.toStdString();
    EXPECT_TRUE(Errors.startsWith(Report.LastLoadingErrros()[0] + QStringLiteral("\r\n"))) << Errors.toStdString();
    EXPECT_TRUE(Report.FindComponentByName(QStringLiteral("KeptLabel1")));
    EXPECT_TRUE(Report.FindComponentByName(QStringLiteral("KeptLabel2")));
    EXPECT_FALSE(Report.Modified());
    EXPECT_EQ(QFileInfo(Report.TemplateFileName()), QFileInfo(Broken));

    // A binary template cut short raises and leaves the report as it was, still modified.
    TKMReport Source;
    Source.LoadFromFile(apptest::ExampleReport("invoices.dtt"));
    Source.ReportOptions()->SetFormat(rfBinary);
    const QString Binary = FDir.file(QStringLiteral("cut.dtt"));
    Source.SaveToFile(Binary);
    QFile Cut(Binary);
    ASSERT_TRUE(Cut.open(QIODevice::ReadWrite));
    ASSERT_GT(Cut.size(), 400);
    ASSERT_TRUE(Cut.resize(Cut.size() / 2));
    Cut.close();
    Report.SetModified(true);
    const QString Kept = Report.GetAsText();
    const QString KeptName = Report.TemplateFileName();
    EXPECT_ANY_THROW(F.LoadTemplate(Binary));
    EXPECT_EQ(Report.GetAsText(), Kept);
    EXPECT_TRUE(Report.Modified());
    EXPECT_EQ(Report.TemplateFileName(), KeptName);
    EXPECT_FALSE(F.Loading);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(DesignerWindow, FirstOpeningLayoutThenTheStoredPlacement)
{
    const QRect Screen = QGuiApplication::primaryScreen()->geometry();
    QRect Moved;
    {
        TRepFrm F;
        Show(F);
        EXPECT_EQ(F.geometry().topLeft(), QPoint(80, 60));
        EXPECT_EQ(F.size(), QSize(Screen.width() / 6 * 5, Screen.height() / 6 * 5));
        // The tree and the inspector are docked in the left dock panel, a quarter of the
        // screen wide, with its splitter.
        EXPECT_EQ(F.LeftDockPanel->width(), Screen.width() / 4 + 4);
        EXPECT_TRUE(F.VSplitter->isVisible());
        EXPECT_TRUE(Report.UseUndoRedo());
        // They share the panel's height evenly, and the inspector's two columns fill its grid.
        QCoreApplication::processEvents();
        ASSERT_TRUE(F.Tree() && F.Insp());
        const int TreeH = F.Tree()->parentWidget()->height(), InspH = F.Insp()->parentWidget()->height();
        EXPECT_LE(std::abs(TreeH - InspH), 8) << TreeH << " " << InspH;
        TkmStringGridEx* G = F.Insp()->Grid;
        EXPECT_GE(G->ColWidths(0), 48);
        EXPECT_NEAR(G->ColWidths(0) + G->ColWidths(1), G->viewport()->width(), 4);
        // The user moves and resizes the window and tears the format bar off.
        F.setGeometry(120, 90, 700, 500);
        Moved = F.geometry();
        F.Panel2->FloatAt(300, 300);
        F.Panel2->SetIsVisible(true);
        ASSERT_TRUE(F.Panel2->IsFloat());
        F.close();
        EXPECT_FALSE(Report.UseUndoRedo());
        EXPECT_FALSE(F.Panel2->IsVisible());
    }
    {
        QSettings S = Stored();
        EXPECT_EQ(S.value(QStringLiteral("Placement/RBuilderLeft")).toInt(), Moved.left());
        EXPECT_EQ(S.value(QStringLiteral("Placement/RBuilderRight")).toInt(), Moved.left() + Moved.width());
        // The left dock's bytes: the layout, then the panel's width as 32 bits little-endian.
        const QByteArray Dock = QByteArray::fromHex(S.value(QStringLiteral("Placement/ReportLeftDock")).toByteArray());
        EXPECT_EQ(S.value(QStringLiteral("Placement/ReportLeftDockSize")).toInt(), Dock.size());
        ASSERT_GT(Dock.size(), 4);
        EXPECT_EQ(qFromLittleEndian<qint32>(Dock.constData() + Dock.size() - 4), Screen.width() / 4 + 4);
        EXPECT_TRUE(S.value(QStringLiteral("ToolBar/Panel2/Floatable")).toBool());
        EXPECT_TRUE(S.value(QStringLiteral("ToolBar/Panel2/Visible")).toBool());
    }
    {
        TRepFrm F;
        Show(F);
        EXPECT_EQ(F.geometry(), Moved);
        EXPECT_TRUE(F.Panel2->IsFloat());
        EXPECT_TRUE(F.Panel2->IsVisible());
        EXPECT_TRUE(F.NFormat->isChecked());
        // Closed maximised, it opens maximised and restores to the normal rectangle.
        F.showMaximized();
        QCoreApplication::processEvents();
        F.close();
    }
    EXPECT_TRUE(Stored().value(QStringLiteral("Placement/RBuilderMaximized")).toBool());
    {
        TRepFrm F;
        Show(F);
        EXPECT_TRUE(F.isMaximized());
        F.showNormal();
        QCoreApplication::processEvents();
        EXPECT_EQ(F.geometry(), Moved);
        F.close();
    }
}

TEST_F(DesignerWindow, RectangleOffEveryMonitorMovesOnlyAtTheFirstOpeningOfARun)
{
    {
        TRepFrm F;
        Show(F);
        F.close();
    }
    auto StoreFarAway = [this] {
        QSettings S = Stored();
        S.setValue(QStringLiteral("Placement/RBuilderLeft"), 9000);
        S.setValue(QStringLiteral("Placement/RBuilderTop"), 9000);
        S.setValue(QStringLiteral("Placement/RBuilderRight"), 9640);
        S.setValue(QStringLiteral("Placement/RBuilderBottom"), 9480);
        S.sync();
    };
    StoreFarAway();
    TRepFrm::ResetPlacementCheck();
    {
        TRepFrm F;
        Show(F);
        // The window fills the work area (the platform may keep its frame inside it).
        const QRect Area = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_EQ(F.size(), Area.size());
        EXPECT_LE((F.frameGeometry().topLeft() - Area.topLeft()).manhattanLength(), 4);
        EXPECT_FALSE(F.isMaximized());
        F.close();
    }
    StoreFarAway();
    {
        // Later in the same run the stored rectangle is used as it stands.
        TRepFrm F;
        Show(F);
        EXPECT_EQ(F.geometry(), QRect(9000, 9000, 640, 480));
        F.close();
    }
}

TEST_F(DesignerWindow, LeftDockLayoutBytesCarryTheWidthAndRefuseGarbage)
{
    TRepFrm F;
    QByteArray Bytes = F.LeftDockLayout();
    // A stored width of 50 with no tool window docked stays 50.
    qToLittleEndian<qint32>(50, Bytes.data() + Bytes.size() - 4);
    qint32 W = 0;
    EXPECT_TRUE(F.RestoreLeftDockLayout(Bytes, W));
    EXPECT_EQ(W, 50);
    EXPECT_FALSE(F.RestoreLeftDockLayout(QByteArray("xyz"), W));
    EXPECT_FALSE(F.RestoreLeftDockLayout(QByteArray(64, '\x7f'), W));
}

TEST_F(DesignerWindow, TextsOfTheWindowAreNeverEmpty)
{
    for (qint32 Lang : {0, 2}) {
        qint32 L = Lang;
        LoadLanguagePack(false, L);
        LanguageIndex = Lang;
        TRepFrm F;
        Show(F);
        const auto Empty = F.EmptyTexts();
        for (const auto& [Name, Text] : Empty)
            ADD_FAILURE() << "language " << Lang << ": " << Name.toStdString() << " has no text";
        // The floating bar's title is its menu item's text without the accelerator.
        EXPECT_EQ(F.Panel1->Caption(), StripAmpersand(GetLangStr(40833)));
        // "Add:" (without the accelerator of the button text) and the kind on a line of its own.
        EXPECT_EQ(F.LabelBtn->toolTip(), StripAmpersand(GetLangStr(13)) + QStringLiteral(":\r\n") + GetLangStr(40424));
        EXPECT_EQ(F.windowTitle(), GetLangStr(40451));
        F.close();
    }
    qint32 English = 0;
    LoadLanguagePack(false, English);
    LanguageIndex = 0;
}

TEST_F(DesignerWindow, MinimumSizeStatusPanelsAndGridSettings)
{
    Settings.ReportGridSize = 5;
    TRepFrm F;
    EXPECT_TRUE(F.N8Units->isChecked());
    EXPECT_EQ(F.ReportDesignerBox->GridSize(), 5);
    Settings.ReportGridSize = 8;
    Show(F);
    F.resize(300, 200);
    QCoreApplication::processEvents();
    EXPECT_GE(F.width(), 549);
    EXPECT_GE(F.height(), 360);
    F.resize(900, 600);
    QCoreApplication::processEvents();
    // The palette stands top to bottom in the right dock, one 27-pixel button under the other.
    qint32 Bottom = 0;
    for (TkmSoftButton* B : {F.UnselectBtn, F.LabelBtn, F.DBTextBtn, F.FileTextBtn, F.ExpressionBtn, F.ImageBtn,
                             F.DBImageBtn, F.FileImageBtn, F.FileIconBtn, F.ShapeBtn, F.CheckBtn, F.DBCheckBtn}) {
        EXPECT_EQ(B->height(), 27) << B->objectName().toStdString();
        EXPECT_GE(B->y(), Bottom) << B->objectName().toStdString();
        Bottom = B->y() + B->height();
    }
    EXPECT_LE(Bottom, F.Panel4->height());
    ASSERT_EQ(F.StatusBar->PanelCount(), 6);
    EXPECT_EQ(F.StatusBar->Panel(0).Width, F.width() / 3);
    EXPECT_EQ(F.StatusBar->Panel(1).Width, 90);
    F.close();
}

TEST_F(DesignerFromMainWindow, DesignTabOpensTheWindowModallyInDesignMode)
{
    bool Seen = false;
    WhenDesignerShown([&](TRepFrm* F) {
        Seen = true;
        EXPECT_TRUE(F->isModal());
        EXPECT_TRUE(MainReport->UseUndoRedo());
        EXPECT_TRUE(F->windowTitle().endsWith(QStringLiteral("invoices.dtt"))) << F->windowTitle().toStdString();
        EXPECT_EQ(F->MainMenu->actions().size(), 4);
        for (TkmToolBar* B : {F->Panel1, F->Panel2, F->Panel3, F->Panel4, F->AlignPanel})
            EXPECT_TRUE(B->IsVisible()) << B->objectName().toStdString();
        EXPECT_TRUE(F->StatusBar->isVisible());
        EXPECT_TRUE(F->EmptyTexts().isEmpty());
        EXPECT_TRUE(kmtest::Press(F, "NExit"));
    });
    Form->DesignTabs->setCurrentIndex(3);
    EXPECT_TRUE(Seen);
    EXPECT_TRUE(RepFrm.isNull());
    EXPECT_FALSE(MainReport->UseUndoRedo());
    // Back on the report text, and no preview was asked for.
    EXPECT_EQ(Form->DesignTabs->currentIndex(), 2);
    EXPECT_EQ(Form->Pages->currentIndex(), 0);
}

TEST_F(DesignerFromMainWindow, PrinterThatIsNotInstalledClosesTheWindowWithoutOk)
{
    // The chooser lists the installed printers; with none at all the program says so instead.
    KM_REQUIRE(!qEnvironmentVariable("CUPS_SERVER").isEmpty(), "CUPS_SERVER names the test print server");
    MainReport->ReportOptions()->SetSelectPrinter(true);
    MainReport->ReportOptions()->SetPrinterName(QStringLiteral("No Such Printer 65"));
    // The printer chooser names the missing printer; Cancel there cancels the opening.
    QString Asked;
    apptest::WhenShown<TFileFrm>([&Asked](TFileFrm* D) {
        Asked = D->Label1->text();
        QTest::mouseClick(D->CancelBtn, Qt::LeftButton);
    });
    Form->DesignTabs->setCurrentIndex(3);
    // The window closed itself through its queued close; the main window got no OK.
    EXPECT_TRUE(RepFrm.isNull());
    EXPECT_TRUE(Asked.contains(QStringLiteral("No Such Printer 65"))) << Asked.toStdString();
    EXPECT_FALSE(MainReport->UseUndoRedo());
    EXPECT_EQ(Form->Pages->currentIndex(), 0);
}

// With the integrated preview, Preview closes the designer with OK and the main window previews
// the report; printing that preview to the PDF queue gives the customers' names.
TEST_F(DesignerFromMainWindow, IntegratedPreviewClosesTheDesignerAndTheMainWindowPreviewsAndPrints)
{
    const QString Queue = qEnvironmentVariable("KM_TEST_PRINTER");
    KM_REQUIRE(!Queue.isEmpty() && !qEnvironmentVariable("CUPS_SERVER").isEmpty(),
               "KM_TEST_PRINTER and CUPS_SERVER name the test CUPS queue");
    ASSERT_TRUE(PickExampleTemplate(*Form, "customer-list"));
    const QString Title = kmtest::UniqueName(QStringLiteral("designer preview"));
    MainReport->ReportOptions()->SetDocumentTitle(Title);
    MainReport->ReportOptions()->SetPrinterName(Queue);
    MainReport->ReportOptions()->SetSelectPrinter(true);
    const bool Integrated = Settings.IntegratedPreview;
    Settings.IntegratedPreview = true;
    const auto Restore = qScopeGuard([Integrated] { Settings.IntegratedPreview = Integrated; });
    bool Seen = false;
    WhenDesignerShown([&](TRepFrm* F) {
        Seen = true;
        EXPECT_TRUE(kmtest::Press(F, "NPreview"));
    });
    Form->DesignTabs->setCurrentIndex(3);
    EXPECT_TRUE(Seen);
    EXPECT_TRUE(RepFrm.isNull());
    ASSERT_TRUE(QTest::qWaitFor([] { return PreviewFrm && MainReport->InPreview() && MainReport->PageCount() > 0; }, 30000));
    const int Before = kmtest::LastCupsJobId(Queue);
    ASSERT_TRUE(PreviewFrm->PrintReport(1, 1, false));
    const int Job = kmtest::NewCupsJobNamed(Queue, Before, Title);
    ASSERT_GT(Job, 0);
    EXPECT_EQ(kmtest::WaitCupsJobEnd(Queue, Job), QStringLiteral("completed"));
    const QString Text = kmtest::PdfPageText(kmtest::CupsJobFile(Job), 1).simplified();
    const QString First = QString::fromUtf8(kmtest::RunProcess(QStringLiteral("sqlite3"),
                                                               {apptest::ExampleDb(),
                                                                QStringLiteral("select COALESCE(company, contact_name) "
                                                                               "from customers order by customer_no limit 1")})
                                                .out)
                              .trimmed();
    ASSERT_FALSE(First.isEmpty());
    EXPECT_TRUE(Text.contains(First)) << Text.left(300).toStdString();
}

TEST_F(DesignerWindow, FirstShowingOpensItsHelpTopicAndEveryTwentyFifthStartExpandsTheGroups)
{
    // The help layer tells before a page opens.
    int Opened = 0;
    const auto SavedHook = OnApplicationHelp;
    OnApplicationHelp = [&Opened](quint16 Command, qintptr, bool&) {
        Opened += Command == HH_DISPLAY_TOPIC;
        return false;
    };
    DesignerOpenCount = 0;
    for (int Showing = 1; Showing <= 2; ++Showing) {
        TRepFrm F;
        Show(F);
        EXPECT_EQ(DesignerOpenCount, Showing);
        F.close();
    }
    CloseAllHelp();
    OnApplicationHelp = SavedHook;
    EXPECT_EQ(Opened, 1);

    const qint32 SavedStart = StartCounter;
    for (const auto& [Start, Expanded] : {std::pair{50, true}, std::pair{51, false}}) {
        StartCounter = Start;
        TRepFrm F;
        for (bool Flag : {F.MarginsExpanded, F.FrameExpanded, F.FontExpanded, F.HiFontExpanded, F.BrushExpanded,
                          F.PenExpanded})
            EXPECT_EQ(Flag, Expanded) << Start;
    }
    StartCounter = SavedStart;
}

// The tool windows of the designer: the tree above the inspector in the left dock panel, both
// over the window's surface and rows, one selection for the three, and the window's commands
// reachable from both.
TEST_F(DesignerWindow, TreeAboveInspectorDockedAndWiredToTheSurface)
{
    Report.LoadFromFile(apptest::ExampleReport("invoices.dtt"));
    TRepFrm F;
    Show(F);
    TTreeFrm* T = F.Tree();
    TInspFrm* I = F.Insp();
    ASSERT_TRUE(T && I && F.InspModel);
    EXPECT_TRUE(T->isVisible());
    EXPECT_TRUE(I->isVisible());
    EXPECT_TRUE(F.LeftDockPanel->isAncestorOf(T));
    EXPECT_TRUE(F.LeftDockPanel->isAncestorOf(I));
    EXPECT_LT(T->mapTo(F.LeftDockPanel, QPoint()).y(), I->mapTo(F.LeftDockPanel, QPoint()).y());
    EXPECT_EQ(T->Box.data(), F.ReportDesignerBox);
    EXPECT_EQ(T->Insp.data(), I);
    EXPECT_EQ(I->TreeFrm.data(), T);
    EXPECT_EQ(I->Designer, F.InspModel);
    EXPECT_EQ(T->Designer, F.InspModel);
    EXPECT_EQ(I->Hooks.ObjectKindName(Report.Bands(biData)), F.sBand);

    // The surface selects an object: the tree's current node follows, the inspector shows the
    // object's rows.
    auto* L = qobject_cast<TKMPrintable*>(Report.FindComponentByName(QStringLiteral("Label3")));
    ASSERT_NE(L, nullptr);
    F.ReportDesignerBox->SelectReportObject(L, false);
    EXPECT_EQ(T->Tree->currentItem(), T->GetNodeFromObject(L));
    EXPECT_EQ(F.InspModel->AbsIndex, 3);
    const qint32 NameRow = F.InspModel->GetRow(QStringLiteral("102"));
    ASSERT_GE(NameRow, 0);
    EXPECT_EQ(I->Grid->Cells(1, NameRow), QStringLiteral("Label3"));
    // The same current row stays when the selection moves on.
    I->Grid->SetRow(NameRow);
    auto* L2 = qobject_cast<TKMPrintable*>(Report.FindComponentByName(QStringLiteral("Label2")));
    F.ReportDesignerBox->SelectReportObject(L2, false);
    EXPECT_EQ(I->Grid->Row(), NameRow);
    EXPECT_EQ(I->Grid->Cells(1, NameRow), QStringLiteral("Label2"));

    // A tree node selects its object on the surface and the rows follow; the report node
    // selects the report.
    T->Tree->setCurrentItem(T->GetNodeFromObject(L));
    EXPECT_EQ(F.ReportDesignerBox->SelectedObjects(), QList<TKMPrintable*>{L});
    EXPECT_EQ(I->Grid->Cells(1, F.InspModel->GetRow(QStringLiteral("102"))), QStringLiteral("Label3"));
    T->Tree->setCurrentItem(T->NodeAt(tnReport));
    EXPECT_TRUE(F.ReportDesignerBox->SelectedObjects().isEmpty());
    EXPECT_EQ(F.InspModel->AbsIndex, 0);

    // The window's commands from both windows: Select All selects every object.
    F.ReportDesignerBox->setFocus();
    for (const TDesignerToolHooks* H : {&T->Hooks, &I->Hooks}) {
        F.ReportDesignerBox->DeSelectAll();
        EXPECT_TRUE(H->SelectAll.Enabled && H->Save.Enabled && H->Preview.Enabled && H->LoadTemplate.Enabled);
        EXPECT_TRUE(H->TreeChange && H->UpdateSelection && H->UpdateControlState && H->Properties);
    }
    // Switched off, the inspector's dock closes; the tree keeps the panel open.
    ASSERT_TRUE(F.NInsp->isChecked());
    KM_PRESS(&F, "NInsp");
    EXPECT_FALSE(F.NInsp->isChecked());
    EXPECT_FALSE(I->isVisible());
    EXPECT_TRUE(T->isVisible());
    EXPECT_GE(F.LeftDockPanel->width(), F.VSplitter->MinSize());
    // Switched on again, it shows beside the tree once more.
    KM_PRESS(&F, "NInsp");
    EXPECT_TRUE(F.NInsp->isChecked());
    EXPECT_TRUE(I->isVisible());
    EXPECT_TRUE(T->isVisible());
    F.close();
}

// An edit typed into the inspector changes the object as one undo step, renames reach the tree,
// and undo puts the object back.
TEST_F(DesignerWindow, InspectorEditOfTheSelectedObjectIsOneUndoStep)
{
    Report.LoadFromFile(apptest::ExampleReport("invoices.dtt"));
    TRepFrm F;
    Show(F);
    TTreeFrm* T = F.Tree();
    TInspFrm* I = F.Insp();
    ASSERT_TRUE(T && I);
    auto* L = qobject_cast<TKMLabel*>(Report.FindComponentByName(QStringLiteral("Label3")));
    ASSERT_NE(L, nullptr);
    F.ReportDesignerBox->SelectReportObject(L, false);
    const qsizetype Before = Report.UndoRedoManager()->UndoList().size();
    const qint32 NameRow = F.InspModel->GetRow(QStringLiteral("102"));
    ASSERT_GE(NameRow, 0);
    I->Grid->SetCells(1, NameRow, QStringLiteral("Slogan"));
    F.InspModel->ApplyGridValues(NameRow);
    EXPECT_EQ(L->Name(), QStringLiteral("Slogan"));
    EXPECT_EQ(Report.UndoRedoManager()->UndoList().size(), Before + 1);
    // The tree was built anew with the new name and still shows the object as the current node.
    EXPECT_NE(T->FindNodeByName(QStringLiteral("Slogan")), nullptr);
    EXPECT_EQ(T->FindNodeByName(QStringLiteral("Label3")), nullptr);
    EXPECT_TRUE(Report.Modified());
    EXPECT_TRUE(F.windowTitle().endsWith(QStringLiteral(" *"))) << F.windowTitle().toStdString();

    // Hiding it through the tree's check box is one more step and the node shows it hidden.
    QTreeWidgetItem* Node = T->FindNodeByName(QStringLiteral("Slogan"));
    ASSERT_NE(Node, nullptr);
    const int Shown = TTreeFrm::StateIndex(Node);
    T->StateImageClick(Node);
    EXPECT_EQ(Report.UndoRedoManager()->UndoList().size(), Before + 2);
    EXPECT_NE(TTreeFrm::StateIndex(T->FindNodeByName(QStringLiteral("Slogan"))), Shown);

    Report.Undo();
    Report.Undo();
    auto* Back = qobject_cast<TKMLabel*>(Report.FindComponentByName(QStringLiteral("Label3")));
    EXPECT_NE(Back, nullptr);
    F.close();
}

// Opened from the design tab, the designer shows the tree and the inspector over the main
// report: an object selected on the surface shows its rows.
TEST_F(DesignerFromMainWindow, DesignTabShowsTheTreeAndTheInspectorOnTheSelection)
{
    bool Seen = false;
    WhenDesignerShown([&](TRepFrm* F) {
        Seen = true;
        ASSERT_TRUE(F->Tree() && F->Insp());
        EXPECT_TRUE(F->Tree()->isVisible());
        EXPECT_TRUE(F->Insp()->isVisible());
        EXPECT_GT(F->Tree()->AbsoluteCount(), tnFirstBand + tnBandRows);
        auto* L = qobject_cast<TKMPrintable*>(MainReport->FindComponentByName(QStringLiteral("Label3")));
        EXPECT_NE(L, nullptr);
        if (L) {
            F->ReportDesignerBox->SelectReportObject(L, false);
            EXPECT_EQ(F->Tree()->Tree->currentItem(), F->Tree()->GetNodeFromObject(L));
            const qint32 NameRow = F->InspModel->GetRow(QStringLiteral("102"));
            EXPECT_GE(NameRow, 0);
            if (NameRow >= 0) {
                EXPECT_EQ(F->Insp()->Grid->Cells(1, NameRow), QStringLiteral("Label3"));
            }
        }
        EXPECT_TRUE(kmtest::Press(F, "NExit"));
    });
    Form->DesignTabs->setCurrentIndex(3);
    EXPECT_TRUE(Seen);
    EXPECT_TRUE(RepFrm.isNull());
}

// In every pack, no menu of the designer (its menu bar, every menu reached from it, its own
// pop-up menus) nor of the preview in a window of its own (its context menu with the export,
// print and zoom menus, and the drop-downs of its buttons) gives one access letter to two of its
// entries. Both windows are opened after a language is chosen, as the user opens them.
TEST_F(DesignerOnReport, EveryMenuOfTheDesignerAndThePreviewHasDistinctAccessLettersInEveryPack)
{
    kmtest::ForEachLanguagePack([&](qint32 Index) {
        LanguageIndex = Index;
        const std::string Where = LanguageFileName.toStdString();
        Open();
        // The designer takes its texts as it shows.
        Frm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Frm.get()));
        const kmtest::TAccessLetters Designer = kmtest::CheckAccessLetters({Frm->menuBar(), Frm.get()});
        for (const QString& R : Designer.Repeated)
            ADD_FAILURE() << Where << ", designer: " << R.toStdString();
        EXPECT_GT(Designer.Checked, 40) << Where;
        Frm.reset();
        TPreviewFrm Preview(nullptr, false);
        const kmtest::TAccessLetters Shown = kmtest::CheckAccessLetters(
            {Preview.PopupMenu, Preview.FileTypePopup, Preview.SizePopup, Preview.PrintPopup, &Preview});
        for (const QString& R : Shown.Repeated)
            ADD_FAILURE() << Where << ", preview: " << R.toStdString();
        // Its menus show every command of its buttons (none with a letter today).
        EXPECT_GT(Shown.Entries, 15) << Where;
    });
    LanguageIndex = 0;
}
