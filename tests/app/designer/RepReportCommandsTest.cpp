// The designer window's report commands and its handlers of the surface's events: find and find
// next over an example template (design order, no wrap-around, the not-found message), the
// report and page properties as one undo step with the printer applied after it, recreating an
// empty report from a real query on the PostgreSQL server, clearing the report, the default
// action, the inspector following an added object, a pending inspector value applied before the
// selection changes, the tree after a deletion, and the wheel routing.
#include <gtest/gtest.h>

#include "../dialogs/DialogTestSupport.h"
#include "../main/AppTestSupport.h"
#include "DesignerTools.h"
#include "Insp.h"
#include "InspRows.h"
#include "KMButton.h"
#include "KMCtrl_Combos.h"
#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "KMReport_Options.h"
#include "KMReport_Printable.h"
#include "KMReport_Shapes.h"
#include "KMReport_Routines.h"
#include "KMReport_TextObjects.h"
#include "PropEdFrm.h"
#include "Prompt.h"
#include "Rep.h"
#include "RepProp.h"
#include "RepTree.h"
#include "kmDBConnection.h"
#include "TStatusBar.h"
#include "kmDesignerHost.h"
#include "kmPreviewHost.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmPrinter.h"
#include "kmReportDesigner.h"
#include "kmReportPrinter.h"
#include "kmReportPrinting.h"
#include "kmStringGrid.h"
#include "kmTestSupport.h"
#include "kmUserPath.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QWheelEvent>

#include <memory>

namespace {

// The main window's side as the designer sees it: the find dialog's text and options, and the
// report's page options at the moment the printer was applied.
class TFakeHost : public TDesignerHost {
public:
    bool ApplyPageOptions() override
    {
        ++Applied;
        PaperAtApply = MainReport->PageOptions()->PaperSizeName();
        LandscapeAtApply = MainReport->PageOptions()->Landscape();
        UpdateDeviceMetrics();
        return true;
    }
    void OnActivateApp() override { ++Activated; }
    void OnDeactivateApp() override { ++Deactivated; }
    void ShowLoadedTemplate(const QString&) override {}
    QRect HostFrame() const override { return QRect(0, 0, 1200, 900); }
    void ShowFindDialog() override { ++FindShown; }
    QString FindDialogText(bool& Down, bool& MatchCase, bool& WholeWord) const override
    {
        Down = FindDown;
        MatchCase = false;
        WholeWord = false;
        return Find;
    }
    void SaveReportFile() override {}
    void SaveReportFileAs() override {}
    bool CheckReportToSave(bool) override { return true; }
    void PreviewOverDesigner() override {}
    int Applied = 0, Activated = 0, Deactivated = 0, FindShown = 0;
    QString PaperAtApply;
    bool LandscapeAtApply = false;
    QString Find;
    bool FindDown = true;
};

class DesignerReportCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::EnterBuildProgramInEnglish();
        MainReport = &Report;
        DesignerHost = &Host;
        DesignerOpenCount = 1;
        SetReportPrinter(nullptr);
        UpdateDeviceMetrics();
    }
    void TearDown() override
    {
        F.reset();
        DesignerHost = nullptr;
        DesignerHostParts.OpenMainDataSet = nullptr;
        MainReport = nullptr;
        SetReportPrinter(nullptr);
        UpdateDeviceMetrics();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetProgramFolder(QString());
    }
    // The window over an example template (or the report as the test made it), in design mode.
    void Open(const char* Example)
    {
        if (Example)
            Report.LoadFromFile(apptest::ExampleReport(Example));
        F = std::make_unique<TRepFrm>();
        F->UpdatePageSize();
        F->Tree()->UpdateTree();
        F->ReportDesignerBox->SelectReport();
        Report.LoadBuilder();
        // Shown, so that its commands can be pressed as a user does.
        F->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(F.get()));
    }
    TKMPrintable* Object(const char* Name)
    {
        auto* P = qobject_cast<TKMPrintable*>(Report.FindReportObject(QString::fromLatin1(Name)));
        EXPECT_NE(P, nullptr) << Name;
        return P;
    }
    QString Selected() const
    {
        const QList<TKMPrintable*> S = F->ReportDesignerBox->SelectedObjects();
        return S.size() == 1 ? S.first()->Name() : QStringLiteral("(%1 selected)").arg(S.size());
    }
    qint32 CurrentCode() const
    {
        TInspFrm* I = F->Insp();
        return InspRowCode(InspRowDataText(I->Grid, I->Grid->Row()));
    }

    TKMReport Report;
    TFakeHost Host;
    TPromptScript Script;
    std::unique_ptr<TRepFrm> F;
};

TEST_F(DesignerReportCommands, FindGoesInDesignOrderWithoutWrappingAround)
{
    Open("invoices.dtt");
    // A text object on the sheet itself, ahead of every band in design order.
    auto* Sheet = new TKMLabel(&Report);
    Sheet->SetName(QStringLiteral("SheetTotal"));
    Sheet->SetText(QStringLiteral("Page total"));
    F->Tree()->UpdateTree();
    F->ReportDesignerBox->SelectReport();

    // The find dialog is the main window's; F3 reads its text and options.
    EXPECT_TRUE(kmtest::Press(F.get(), "NFind"));
    EXPECT_EQ(Host.FindShown, 1);
    Host.Find = QStringLiteral("Total");

    const struct {
        bool Down;
        const char* Expected;   // null: not found, the selection stays
    } Steps[] = {
        // Forward from the report: the sheet's label, then the group totals band's two text
        // objects ("Total EUR" and the field "total_amount"), then nothing; no wrap-around.
        {true, "SheetTotal"},
        {true, "Label16"},
        {true, "DBText13"},
        {true, nullptr},
        {true, nullptr},
        // Backward from the band's last object: its earlier one, then the sheet-level object.
        {false, "Label16"},
        {false, "SheetTotal"},
        {false, nullptr},
    };
    QString Last = QStringLiteral("(0 selected)");
    qsizetype Prompts = 0;
    for (const auto& S : Steps) {
        Host.FindDown = S.Down;
        if (!S.Expected)
            Script.Answer(IDOK);
        EXPECT_TRUE(kmtest::Press(F.get(), "NFindNext"));
        if (S.Expected) {
            Last = QString::fromLatin1(S.Expected);
        } else {
            ++Prompts;
            ASSERT_EQ(Script.Shown().size(), Prompts);
            EXPECT_EQ(Script.Shown().last().Message, GetLangStr(108).replace(QStringLiteral("%s"), Host.Find));
            EXPECT_EQ(Script.Shown().last().Icon, MB_ICONINFORMATION);
        }
        EXPECT_EQ(Selected(), Last) << (S.Down ? "down to " : "up to ") << (S.Expected ? S.Expected : "nothing");
        // The tree follows the surface: the next search starts from its node.
        EXPECT_EQ(F->Tree()->Tree->currentItem() ? F->Tree()->Tree->currentItem()->text(0) : QString(),
                  Last.startsWith(u'(') ? F->Tree()->NodeAt(tnReport)->text(0) : Last);
    }
    EXPECT_EQ(Script.Shown().size(), Prompts);

    // Match case and whole word go to the engine's search as given.
    F->ReportDesignerBox->SelectReport();
    EXPECT_TRUE(F->FindText(QStringLiteral("total eur"), true, false, true));
    EXPECT_EQ(Selected(), QStringLiteral("Label16"));
    F->ReportDesignerBox->SelectReport();
    Script.Answer(IDOK);
    EXPECT_FALSE(F->FindText(QStringLiteral("total eur"), true, true, false));
    // An empty text does nothing.
    EXPECT_FALSE(F->FindText(QString(), true, false, false));
    EXPECT_EQ(Script.Shown().size(), Prompts + 1);
}

TEST_F(DesignerReportCommands, PagePropertiesAreOneUndoStepAndThePrinterSeesTheNewValues)
{
    Open("customer-list.dtt");
    // Showing the window applied the page options once.
    Host.Applied = 0;
    ASSERT_FALSE(Report.PageOptions()->Landscape());
    const QString Paper = Report.PageOptions()->PaperSizeName();
    ASSERT_NE(Paper, QStringLiteral("A5"));
    const qint32 PortraitW = F->PageW, PortraitH = F->PageH;
    ASSERT_LT(PortraitW, PortraitH);
    qsizetype Changes = 0;
    auto Old = Report.OnChange;
    // The command's own change event: once, with no sender.
    Report.OnChange = [&Changes, Old](QObject* S) {
        if (!S)
            ++Changes;
        if (Old)
            Old(S);
    };

    // Nothing changed: no undo step, no change event, the printer left alone.
    apptest::WhenShown<TRepPropFrm>([](TRepPropFrm* D) { D->OKBtn->click(); });
    KM_PRESS(F.get(), "NPageSettings");
    EXPECT_FALSE(Report.CanUndo());
    EXPECT_EQ(Changes, 0);
    EXPECT_EQ(Host.Applied, 0);

    // Landscape on a new paper: the page panel only, with its caption.
    bool PanelsRight = false;
    QString Caption;
    apptest::WhenShown<TRepPropFrm>([&](TRepPropFrm* D) {
        PanelsRight = D->PagePanel->isVisible() && !D->ReportPanel->isVisible();
        Caption = D->windowTitle();
        D->LandscapeBtn->setChecked(true);
        apptest::Type(D->PaperSizeEdit, QStringLiteral("A5"));
        D->OKBtn->click();
    });
    const qsizetype Steps = Report.UndoRedoManager()->UndoList().size();
    KM_PRESS(F.get(), "NPageSettings");
    EXPECT_TRUE(PanelsRight);
    EXPECT_EQ(Caption, GetLangStr(40080));
    EXPECT_EQ(Report.UndoRedoManager()->UndoList().size(), Steps + 1);
    EXPECT_EQ(Changes, 1);
    EXPECT_TRUE(Report.PageOptions()->Landscape());
    // The printer was applied once the step had run: the main window saw the new paper.
    EXPECT_EQ(Host.Applied, 1);
    EXPECT_EQ(Host.PaperAtApply, QStringLiteral("A5"));
    EXPECT_TRUE(Host.LandscapeAtApply);
    EXPECT_EQ(Host.Activated, Host.Deactivated);
    // The page turned on the surface.
    EXPECT_EQ(F->PageW, PortraitH);
    EXPECT_EQ(F->PageH, PortraitW);
    EXPECT_EQ(F->ReportDesignerBox->PageWidth(), PortraitH);

    Report.Undo();
    F->UpdatePageSize();
    EXPECT_FALSE(Report.PageOptions()->Landscape());
    EXPECT_EQ(Report.PageOptions()->PaperSizeName(), Paper);
    EXPECT_EQ(F->PageW, PortraitW);

    // Report properties: the report panel with its caption; a cancel changes nothing.
    apptest::WhenShown<TRepPropFrm>([&](TRepPropFrm* D) {
        PanelsRight = !D->PagePanel->isVisible() && D->ReportPanel->isVisible();
        Caption = D->windowTitle();
        apptest::Type(D->AuthorEdit, QStringLiteral("Someone"));
        D->reject();
    });
    EXPECT_TRUE(kmtest::Press(F.get(), "NReportSettings"));
    EXPECT_TRUE(PanelsRight);
    EXPECT_EQ(Caption, GetLangStr(40079));
    EXPECT_NE(Report.ReportOptions()->Author(), QStringLiteral("Someone"));
    Report.OnChange = Old;
}

TEST_F(DesignerReportCommands, OrientationFollowsOnTheCupsQueueAndUndoTurnsItBack)
{
    const QString Queue = qEnvironmentVariable("KM_TEST_PRINTER");
    KM_REQUIRE(!Queue.isEmpty(), "no CUPS test queue configured (KM_TEST_PRINTER)");
    InstallReportPrinting();
    TPrinter& P = Printer();
    P.Refresh();
    const qsizetype Index = P.Printers().indexOf(Queue);
    ASSERT_GE(Index, 0) << Queue.toStdString();
    P.SetPrinterIndex(qint32(Index));
    Open("customer-list.dtt");
    ASSERT_LT(P.PageSizePixels().width(), P.PageSizePixels().height());

    apptest::WhenShown<TRepPropFrm>([](TRepPropFrm* D) {
        D->LandscapeBtn->setChecked(true);
        D->OKBtn->click();
    });
    EXPECT_TRUE(kmtest::Press(F.get(), "NPageSettings"));
    EXPECT_EQ(Report.UndoRedoManager()->UndoList().size(), 1);
    EXPECT_GT(P.PageSizePixels().width(), P.PageSizePixels().height());
    EXPECT_GT(F->PageW, F->PageH);

    Report.Undo();
    F->UpdatePageSize();
    EXPECT_LT(P.PageSizePixels().width(), P.PageSizePixels().height());
    EXPECT_LT(F->PageW, F->PageH);
    P.Refresh();
}

TEST_F(DesignerReportCommands, SchemeOnAnEmptyReportLaysOutTheColumnsOfARealQuery)
{
    KM_OPEN_SERVER(Server, kmtest::Server::PostgreSQL);
    const kmtest::ServerInfo& S = Server.info();
    const QString Table = kmtest::UniqueName(QStringLiteral("cmds68b_layout"));
    ASSERT_EQ(Server.exec(QStringLiteral("create table %1 (customer_no integer, city varchar(30))").arg(Table)),
              QString());
    struct TDrop {
        kmtest::ServerConnection& C;
        QString T;
        ~TDrop() { C.exec(QStringLiteral("drop table ") + T); }
    } Drop{Server, Table};
    ASSERT_EQ(Server.exec(QStringLiteral("insert into %1 values (1, 'Graz')").arg(Table)), QString());

    TConnectionAttrs Attrs;
    Attrs.Initialize(dbtFireDAC, ddPGSQL, dntUnknown);
    apptest::SetServerParams(Attrs, S);
    Report.DataOptions()->SetConnectionAttrs(&Attrs);
    Report.DataOptions()->SetDatasetText(QStringLiteral("select customer_no, city from ") + Table);
    ASSERT_TRUE(Report.IsEmpty());
    // The data set opens as the main window opens it.
    QString OpenError;
    DesignerHostParts.OpenMainDataSet = [&OpenError] { MainReport->DataOptions()->OpenDataset(OpenError); };
    Open(nullptr);

    Script.Answer(IDYES);
    EXPECT_TRUE(kmtest::Press(F.get(), "NElegant"));
    EXPECT_TRUE(OpenError.isEmpty()) << OpenError.toStdString();
    ASSERT_EQ(Script.Shown().size(), 1);
    EXPECT_EQ(Script.Shown()[0].Message, GetLangStr(163) + QStringLiteral("\r\n") + GetLangStr(46));
    EXPECT_EQ(Script.Shown()[0].Buttons, MB_YESNO);
    // One data object a column, named by the query's fields, and their headers.
    QStringList Fields, Headers;
    TKMBand* Data = Report.Bands(biData);
    for (int I = 0; I < Data->ComponentCount(); ++I)
        if (auto* T = qobject_cast<TKMDBText*>(Data->Components(I)))
            Fields << T->Text().toLower();
    TKMBand* Head = Report.Bands(biColumnHeader);
    for (int I = 0; I < Head->ComponentCount(); ++I)
        if (auto* L = qobject_cast<TKMLabel*>(Head->Components(I)))
            Headers << L->Text().toLower();
    EXPECT_EQ(Fields, (QStringList{QStringLiteral("customer_no"), QStringLiteral("city")}));
    EXPECT_EQ(Headers.size(), 2);
    EXPECT_FALSE(Report.IsEmpty());
    // The report keeps its data source.
    EXPECT_EQ(Report.DataOptions()->DatasetText(), QStringLiteral("select customer_no, city from ") + Table);

    // No on the question changes nothing; Clear All empties the report again.
    const QString Layout = Report.GetAsText();
    Script.Answer(IDNO);
    EXPECT_TRUE(kmtest::Press(F.get(), "NClassic"));
    EXPECT_EQ(Report.GetAsText(), Layout);
    Script.Answer(IDYES);
    EXPECT_TRUE(kmtest::Press(F.get(), "NClearAll"));
    EXPECT_EQ(Script.Shown().last().Message,
              GetLangStr(172) + QStringLiteral("\r\n\r\n(") + GetLangStr(163) + QStringLiteral(")"));
    EXPECT_EQ(Report.Bands(biData)->ComponentCount(), 0);
    EXPECT_TRUE(F->ReportDesignerBox->SelectedObjects().isEmpty());
    EXPECT_EQ(F->Tree()->Tree->currentItem(), F->Tree()->NodeAt(tnReport));
}

TEST_F(DesignerReportCommands, DefaultActionOpensTheMainRowsEditorOrThePageSettings)
{
    Open("invoices.dtt");
    TKMPrintable* Label = Object("Label16");
    ASSERT_TRUE(Label);
    F->ReportDesignerBox->SelectReportObject(Label, false);
    bool TextEditor = false;
    apptest::WhenShown<TPropEdFrm>([&TextEditor](TPropEdFrm* D) {
        TextEditor = true;
        D->reject();
    });
    F->ReportDesignerBox->OnDefaultAction(F->ReportDesignerBox, Label, Label->Name());
    EXPECT_TRUE(TextEditor);
    EXPECT_EQ(CurrentCode(), 301);

    // An object without a main editor: nothing.
    auto* Shape = new TKMShape(Report.Bands(biData));
    Shape->SetName(QStringLiteral("Shape1"));
    F->Tree()->UpdateTree();
    F->ReportDesignerBox->SelectReportObject(Shape, false);
    F->ReportDesignerBox->OnDefaultAction(F->ReportDesignerBox, Shape, Shape->Name());
    QCoreApplication::processEvents();

    // The page outside the bands: the page settings.
    bool PageDialog = false;
    apptest::WhenShown<TRepPropFrm>([&PageDialog](TRepPropFrm* D) {
        PageDialog = D->PagePanel->isVisible();
        D->reject();
    });
    F->ReportDesignerBox->SelectPage(false, false, false, false);
    F->ReportDesignerBox->OnDefaultAction(F->ReportDesignerBox, nullptr, QStringLiteral("Page"));
    EXPECT_TRUE(PageDialog);
    EXPECT_TRUE(Script.Shown().isEmpty());
}

TEST_F(DesignerReportCommands, APendingInspectorValueReachesTheObjectsBeforeTheSelectionMoves)
{
    Open("invoices.dtt");
    TKMPrintable* A = Object("Label6");
    TKMPrintable* B = Object("Label7");
    ASSERT_TRUE(A && B);
    F->ReportDesignerBox->SelectReportObject(A, false);
    TInspFrm* I = F->Insp();
    const qint32 Row = F->InspModel->GetRow(QStringLiteral("301"));
    ASSERT_GE(Row, 0);
    I->Grid->SetRow(Row);
    I->Grid->SetCells(1, Row, QStringLiteral("Pos. no."));
    const qsizetype Steps = Report.UndoRedoManager()->UndoList().size();
    F->ReportDesignerBox->SelectReportObject(B, false);
    EXPECT_EQ(qobject_cast<TKMLabel*>(A)->Text(), QStringLiteral("Pos. no."));
    EXPECT_EQ(Report.UndoRedoManager()->UndoList().size(), Steps + 1);
    EXPECT_EQ(F->ReportDesignerBox->SelectedObjects(), QList<TKMPrintable*>{B});
    // A row that shows what the objects hold applies nothing.
    F->ReportDesignerBox->SelectReportObject(A, false);
    EXPECT_EQ(Report.UndoRedoManager()->UndoList().size(), Steps + 1);
}

TEST_F(DesignerReportCommands, DeletingAnObjectKeepsTheTreeOnItsNeighbour)
{
    Open("invoices.dtt");
    TKMPrintable* B = Object("Label7");
    ASSERT_TRUE(B);
    F->ReportDesignerBox->SelectReportObject(B, false);
    ASSERT_EQ(F->Tree()->Tree->currentItem()->text(0), QStringLiteral("Label7"));
    F->ReportDesignerBox->DeleteSelection();
    EXPECT_EQ(Report.FindReportObject(QStringLiteral("Label7")), nullptr);
    EXPECT_EQ(F->Tree()->FindNodeByName(QStringLiteral("Label7")), nullptr);
    QTreeWidgetItem* Current = F->Tree()->Tree->currentItem();
    ASSERT_NE(Current, nullptr);
    EXPECT_NE(F->Tree()->GetObjectFromNode(Current), nullptr) << Current->text(0).toStdString();
    // The surface selected the object of the node the tree kept.
    EXPECT_EQ(Selected(), Current->text(0));
}

TEST_F(DesignerReportCommands, WheelScrollsTheSurfaceUnlessAFontBoxIsWorkedWith)
{
    Open("invoices.dtt");
    F->resize(700, 500);
    F->show();
    F->activateWindow();
    QCoreApplication::processEvents();
    QScrollBar* Bar = F->ReportDesignerBox->verticalScrollBar();
    ASSERT_GT(Bar->maximum(), 0);
    auto Turn = [](QWidget* Over) {
        const QPoint Local = Over->rect().center();
        QWheelEvent E(QPointF(Local), QPointF(Over->mapToGlobal(Local)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(Over, &E);
    };
    // The font name box has the focus (a label selected enables it): the wheel changes nothing
    // on the surface.
    F->ReportDesignerBox->SelectReportObject(qobject_cast<TKMPrintable*>(Report.FindComponentByName(QStringLiteral("Label2"))), false);
    F->UpdateSelection();
    ASSERT_TRUE(F->FontCombo->isEnabled());
    F->FontCombo->setFocus();
    QCoreApplication::processEvents();
    Bar->setValue(0);
    Turn(F->StatusBar ? static_cast<QWidget*>(F->StatusBar) : F->ClientArea);
    EXPECT_EQ(Bar->value(), 0);
    Turn(F->ReportDesignerBox->viewport());
    EXPECT_EQ(Bar->value(), 0);
    // Anywhere else: over the status bar the surface scrolls.
    F->ReportDesignerBox->setFocus();
    QCoreApplication::processEvents();
    Turn(F->StatusBar ? static_cast<QWidget*>(F->StatusBar) : F->ClientArea);
    EXPECT_GT(Bar->value(), 0);
    F->close();
}

} // namespace
