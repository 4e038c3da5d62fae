// The preview window as a user meets it: the example templates formatted page by page, paging and
// zoom by buttons, menu items, keys and the wheel, hyperlinks, find marks, the non-printable
// area borders, the report information, the placement of a separate window, and stopping or
// closing a long PostgreSQL run while it formats.
#include <gtest/gtest.h>

#include "KMButton.h"
#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "KMReport_Options.h"
#include "KMReport_Printable.h"
#include "Prompt.h"
#include "RepWarn.h"
#include "TCustomListBox.h"
#include "TStatusBar.h"
#include "Unit1.h"
#include "kmDBConnection.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmReportExportPDF.h"
#include "kmSettingsStore.h"
#include "kmTestSupport.h"
#include "kmUserPath.h"
#include "FindReplace.h"
#include <QGroupBox>
#include "../dialogs/DialogTestSupport.h"
#include "../main/AppTestSupport.h"
#include "PreviewTestSupport.h"
#include "repview.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

namespace {

QString Example(const char* Name)
{
    return QDir::cleanPath(QStringLiteral(KM_PROGRAM_DIR) + QStringLiteral("/../examples/reports/") +
                           QLatin1String(Name));
}

// Receives the URLs the desktop opener is handed for the scheme it is registered for.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Urls;
public slots:
    void Handle(const QUrl& Url) { Urls << Url; }
};

// A main window on a scratch settings folder with the build's language packs; its report is one of
// the example templates.
class Preview : public apptest::TPreviewFixture {
protected:
    TForm1* Open()
    {
        OpenWindow();
        QCoreApplication::processEvents();
        return Form;
    }
    // The embedded preview of the selected report, formatted.
    TPreviewFrm* RunPreview()
    {
        Settings.IntegratedPreview = true;
        Form->RunPreview(retNone, QString());
        return PreviewFrm;
    }
    static QString Panel(TPreviewFrm* P, int I) { return P->StatusBar->Panel(I).Text; }
};

// The customer list's query limited to its first Rows customers, the name column given by Name.
void LimitCustomers(int Rows, const QString& Name = QString())
{
    TkmReportDataOptions* D = MainReport->DataOptions();
    QString Sql = D->DatasetText();
    Sql.replace(QStringLiteral("ORDER BY customer_no"),
                QStringLiteral("WHERE customer_no IN (SELECT customer_no FROM customers ORDER BY customer_no LIMIT %1) "
                               "ORDER BY customer_no")
                    .arg(Rows));
    if (!Name.isEmpty())
        Sql.replace(QStringLiteral("COALESCE(company, contact_name) AS name"), Name + QStringLiteral(" AS name"));
    D->SetDatasetText(Sql);
}

// The page count of a template formatted on its own and exported to PDF, read by qpdf.
int QpdfPages(const QString& Template, const QString& Folder)
{
    TKMReport R;
    R.LoadFromFile(Template);
    EXPECT_TRUE(R.FormatPages(100, nullptr, nullptr, nullptr, nullptr));
    TkmReportExportPdf E(&R);
    E.FileName = Folder + QStringLiteral("/report.pdf");
    EXPECT_TRUE(E.Execute());
    R.UnloadPreview();
    const kmtest::ProcessResult P =
        kmtest::RunProcess(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), E.FileName});
    bool Ok = false;
    const int N = QString::fromUtf8(P.out).trimmed().toInt(&Ok);
    return Ok ? N : -1;
}

void SendMouse(QWidget* W, QEvent::Type Type, QPoint At)
{
    QMouseEvent E(Type, QPointF(At), W->mapToGlobal(QPointF(At)), Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  Type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(W, &E);
}

void Click(QWidget* W, QPoint At)
{
    SendMouse(W, QEvent::MouseButtonPress, At);
    SendMouse(W, QEvent::MouseButtonRelease, At);
}

void Wheel(QWidget* W, int Delta, Qt::KeyboardModifiers Mods)
{
    const QPointF At(W->width() / 2.0, W->height() / 2.0);
    QWheelEvent E(At, W->mapToGlobal(At), QPoint(), QPoint(0, Delta), Qt::NoButton, Mods, Qt::NoScrollPhase, false);
    QApplication::sendEvent(W, &E);
}

TkmMenuItem* CheckedZoomItem(TPreviewFrm* P)
{
    for (TkmMenuItem* I : {P->N125, P->N100, P->N75, P->N50, P->N25, P->N10})
        if (I->isChecked())
            return I;
    return nullptr;
}

} // namespace

// invoices.dtt: the page panel shows page 1 of the count that qpdf reads from the same report
// exported to PDF; the window's texts come from the pack; the information box lists the
// report's options.
TEST_F(Preview, FormatsTheInvoicesAndCountsThePagesAsThePdf)
{
    KM_REQUIRE_PROGRAM("qpdf");
    Open();
    Select("invoices.dtt");
    TPreviewFrm* P = RunPreview();
    ASSERT_NE(P, nullptr) << Messages().toStdString();
    EXPECT_FALSE(P->Formatting);
    EXPECT_EQ(Form->Pages->currentIndex(), 1);
    EXPECT_EQ(P->parentWidget(), Form->PreviewPanel);
    const int Expected = QpdfPages(Example("invoices.dtt"), FConfig.path());
    ASSERT_GT(Expected, 1);
    EXPECT_EQ(MainReport->PageCount(), Expected);
    EXPECT_EQ(Panel(P, 2), QStringLiteral("Page 1 of %1").arg(Expected));
    EXPECT_EQ(Panel(P, 0), QStringLiteral("Ready"));
    EXPECT_TRUE(Panel(P, 1).contains(QLatin1Char(':'))) << Panel(P, 1).toStdString();
    EXPECT_EQ(Panel(P, 3), QStringLiteral("Warnings: %1").arg(ReportWarnings.size()));
    EXPECT_FALSE(P->FirstBtn->isEnabled());
    EXPECT_TRUE(P->NextBtn->isEnabled());
    EXPECT_TRUE(P->LastBtn->isEnabled());
    EXPECT_FALSE(P->Image1Data()->Picture.isNull());
    EXPECT_EQ(P->FirstBtn->toolTip(), QStringLiteral("First page"));
    EXPECT_EQ(P->CopyBtn->toolTip(), QStringLiteral("Copy page  (Ctrl+C)"));
    EXPECT_EQ(P->NHelp->text(), QStringLiteral("Help"));
    EXPECT_TRUE(P->windowTitle().endsWith(QStringLiteral("Report preview"))) << P->windowTitle().toStdString();

    // The information box.
    TKMReport* R = MainReport;
    R->ReportOptions()->SetAuthor(QStringLiteral("Ann Author"));
    R->ReportOptions()->SetChangedBy(QStringLiteral("Carl Changer"));
    TPromptScript Script;
    Script.Answer(IDOK);
    KM_PRESS(P, "InfoBtn");
    ASSERT_EQ(Script.Shown().size(), 1);
    const QString Info = Script.Shown().first().Message;
    EXPECT_EQ(Script.Shown().first().Icon, 0);
    for (const QString& Part :
         {QStringLiteral("Report information:\n\n"), QStringLiteral("Description: ") + R->ReportOptions()->Description(),
          QStringLiteral("Version: ") + R->ReportOptions()->ReportVersion(), QStringLiteral("Author: Ann Author"),
          QStringLiteral("Changed by: Carl Changer"),
          QStringLiteral("Engine version: ") + R->ReportOptions()->EngineVersion()})
        EXPECT_TRUE(Info.contains(Part)) << Info.toStdString() << " / " << Part.toStdString();

    // Leaving the preview tab closes the preview and ends the report's preview.
    Form->Pages->setCurrentIndex(0);
    EXPECT_TRUE(PreviewFrm.isNull());
    EXPECT_FALSE(MainReport->InPreview());
}

// A one-page report leaves Next and Last disabled.
TEST_F(Preview, AOnePageReportHasNoNextPage)
{
    Open();
    Select("customer-list.dtt");
    LimitCustomers(2);
    TPreviewFrm* P = RunPreview();
    ASSERT_NE(P, nullptr) << Messages().toStdString();
    EXPECT_EQ(MainReport->PageCount(), 1);
    EXPECT_EQ(Panel(P, 2), QStringLiteral("Page 1 of 1"));
    for (TkmSoftButton* B : {P->FirstBtn, P->PrevBtn, P->NextBtn, P->LastBtn})
        EXPECT_FALSE(B->isEnabled()) << B->objectName().toStdString();
}

// Commands in sequence, each with the page, zoom, checked zoom item and enabled states after it.
TEST_F(Preview, CommandSequencesGiveTheirPagesAndZoom)
{
    Open();
    Select("order-lines-by-customer.dtt");
    TPreviewFrm* P = RunPreview();
    ASSERT_NE(P, nullptr) << Messages().toStdString();
    const int N = MainReport->PageCount();
    ASSERT_GE(N, 4);
    QWidget* View = P->ScrollBox->viewport();
    struct TStep {
        const char* What;
        std::function<void()> Do;
        int Page;
        int Zoom;
        TkmMenuItem* Checked;
        bool PrevEnabled, NextEnabled, ZoomInEnabled, ZoomOutEnabled;
    };
    const QList<TStep> Steps = {
        {"next", [&] { kmtest::Press(P, "NextBtn"); }, 2, 100, P->N100, true, true, true, true},
        {"next item", [&] { kmtest::Press(P, "NNextPage"); }, 3, 100, P->N100, true, true, true, true},
        {"previous", [&] { kmtest::Press(P, "PrevBtn"); }, 2, 100, P->N100, true, true, true, true},
        {"last", [&] { kmtest::Press(P, "LastBtn"); }, N, 100, P->N100, true, false, true, true},
        {"first", [&] { kmtest::Press(P, "FirstBtn"); }, 1, 100, P->N100, false, true, true, true},
        {"zoom 50 item", [&] { kmtest::Press(P, "N50"); }, 1, 50, P->N50, false, true, true, true},
        {"zoom in", [&] { kmtest::Press(P, "NZoomIn"); }, 1, 75, P->N75, false, true, true, true},
        {"ctrl+plus", [&] { QTest::keyClick(P->ScrollBox, Qt::Key_Equal, Qt::ControlModifier); }, 1, 100, P->N100,
         false, true, true, true},
        {"ctrl+plus to 125", [&] { QTest::keyClick(P->ScrollBox, Qt::Key_Plus, Qt::ControlModifier); }, 1, 125,
         P->N125, false, true, false, true},
        {"ctrl+shift+plus does nothing", [&] {
             QTest::keyClick(P->ScrollBox, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
         }, 1, 125, P->N125, false, true, false, true},
        {"100 item", [&] { kmtest::Press(P, "N100"); }, 1, 100, P->N100, false, true, true, true},
        {"ctrl+wheel down from 100", [&] { Wheel(View, -120, Qt::ControlModifier); }, 1, 95, nullptr, false, true,
         true, true},
        {"zoom in from 95", [&] { kmtest::Press(P, "NZoomIn"); }, 1, 25, P->N25, false, true, true, true},
        {"ctrl+minus", [&] { QTest::keyClick(P->ScrollBox, Qt::Key_Minus, Qt::ControlModifier); }, 1, 10, P->N10,
         false, true, true, false},
        {"ctrl+wheel down from 10", [&] { Wheel(View, -120, Qt::ControlModifier); }, 1, 5, nullptr, false, true,
         true, false},
        {"ctrl+wheel down to 4", [&] { Wheel(View, -120, Qt::ControlModifier); }, 1, 4, nullptr, false, true, true,
         false},
        {"ctrl+minus below 10 does nothing", [&] {
             QTest::keyClick(P->ScrollBox, Qt::Key_Minus, Qt::ControlModifier);
         }, 1, 4, nullptr, false, true, true, false},
        {"ctrl+wheel down stays at 4", [&] { Wheel(View, -120, Qt::ControlModifier); }, 1, 4, nullptr, false, true,
         true, false},
        // The mapping itself: below 10 the item is disabled, so no user reaches it from 4.
        {"zoom out from 4 (mapping)", [&] { P->ZoomOut(); }, 1, 100, P->N100, false, true, true, true},
        {"ctrl+wheel up stays at 100", [&] { Wheel(View, 120, Qt::ControlModifier); }, 1, 100, P->N100, false, true,
         true, true},
        {"ctrl+wheel down to 95 and up", [&] {
             Wheel(View, -120, Qt::ControlModifier);
             Wheel(View, 120, Qt::ControlModifier);
         }, 1, 100, P->N100, false, true, true, true},
        {"next at 50", [&] {
             kmtest::Press(P, "N50");
             kmtest::Press(P, "NextBtn");
         }, 2, 50, P->N50, true, true, true, true},
    };
    for (const TStep& S : Steps) {
        SCOPED_TRACE(S.What);
        S.Do();
        EXPECT_EQ(P->CurPage, S.Page);
        EXPECT_EQ(P->ZoomFactor, S.Zoom);
        EXPECT_EQ(CheckedZoomItem(P), S.Checked);
        EXPECT_EQ(P->PrevBtn->isEnabled(), S.PrevEnabled);
        EXPECT_EQ(P->FirstBtn->isEnabled(), S.PrevEnabled);
        EXPECT_EQ(P->NextBtn->isEnabled(), S.NextEnabled);
        EXPECT_EQ(P->LastBtn->isEnabled(), S.NextEnabled);
        EXPECT_EQ(P->NZoomIn->isEnabled(), S.ZoomInEnabled);
        EXPECT_EQ(P->NZoomOut->isEnabled(), S.ZoomOutEnabled);
        EXPECT_EQ(P->SizeBtn->Caption(), QStringLiteral("%1%").arg(S.Zoom));
        EXPECT_EQ(P->Image1->isVisible(), S.Zoom == 100);
        EXPECT_EQ(Panel(P, 2), QStringLiteral("Page %1 of %2").arg(S.Page).arg(N));
        if (S.Zoom != 100) {
            ASSERT_NE(P->Image2, nullptr);
            EXPECT_TRUE(P->Image2->isVisible());
            EXPECT_EQ(P->Image2Data()->Picture.width(), qRound(S.Zoom * P->Image1Data()->Picture.width() / 100.0));
        }
    }

    // The plain wheel scrolls by six steps; Page Down by 28, End and Home to the ends.
    P->Zoom(100);
    QScrollBar* V = P->ScrollBox->verticalScrollBar();
    ASSERT_GT(V->maximum(), 0);
    V->setValue(0);
    Wheel(View, -120, Qt::NoModifier);
    EXPECT_EQ(V->value(), std::min(V->maximum(), 6 * V->singleStep()));
    EXPECT_EQ(P->ZoomFactor, 100);
    V->setValue(0);
    QTest::keyClick(P->ScrollBox, Qt::Key_PageDown);
    EXPECT_EQ(V->value(), std::min(V->maximum(), 28 * V->singleStep()));
    QTest::keyClick(P->ScrollBox, Qt::Key_End);
    EXPECT_EQ(V->value(), V->maximum());
    QTest::keyClick(P->ScrollBox, Qt::Key_Home);
    EXPECT_EQ(V->value(), 0);

    // Ctrl+C copies the page at 100 %; Shift+Ctrl+C the zoomed picture.
    QTest::keyClick(P->ScrollBox, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), P->Image1Data()->Picture.size());
}

// Every command a user sees in the preview (tool buttons, context menu items with their
// sub-menus) and whether the user can press it: while the report formats, once a report of many
// pages has formatted (on its first and on its second page), and for an empty report (no records:
// one page with the titles). A command that no state offers fails the test.
TEST_F(Preview, CommandStatesWhileFormattingAfterAndForAnEmptyReport)
{
    Open();
    struct TRow {
        const char* Name;
        bool Formatting, Formatted, Page2, Empty;
    };
    // Paging follows the page; export and find wait for the formatted pages; print is offered
    // while formatting (and ignored then); the rest is always there.
    const TRow Rows[] = {
        {"FirstBtn", false, false, true, false},          {"PrevBtn", false, false, true, false},
        {"NextBtn", true, true, true, false},             {"LastBtn", true, true, true, false},
        {"SaveBtn", false, true, true, true},            {"CopyBtn", true, true, true, true},
        {"PrintBtn", true, true, true, true},             {"SizeBtn", true, true, true, true},
        {"EdgeBtn", true, true, true, true},              {"InfoBtn", true, true, true, true},
        {"FindBtn", false, true, true, true},            {"RepBuilderBtn", true, true, true, true},
        {"HelpBtn", true, true, true, true},              {"NFirstPage", false, false, true, false},
        {"NPrevPage", false, false, true, false},         {"NNextPage", true, true, true, false},
        {"NLastPage", true, true, true, false},           {"NExport", false, true, true, true},
        {"NSTT", false, true, true, true},               {"NPDF", false, true, true, true},
        {"NXLSX", false, true, true, true},              {"NHTML", false, true, true, true},
        {"NXLS", false, true, true, true},               {"NText", false, true, true, true},
        {"NBMP", false, true, true, true},               {"NPNG", false, true, true, true},
        {"NJPG", false, true, true, true},               {"NGIF", false, true, true, true},
        {"NCopy", true, true, true, true},                {"NPopupPrint", true, true, true, true},
        {"NPrintQuick", true, true, true, true},          {"NPrint", true, true, true, true},
        {"NPrintFromFile", true, true, true, true},       {"NCheckPrnSettings", true, true, true, true},
        {"NZoom", true, true, true, true},                {"N125", true, true, true, true},
        {"N100", true, true, true, true},                 {"N75", true, true, true, true},
        {"N50", true, true, true, true},                  {"N25", true, true, true, true},
        {"N10", true, true, true, true},                  {"NZoomIn", true, true, true, true},
        {"NZoomOut", true, true, true, true},             {"NNonprintableArea", true, true, true, true},
        {"NInfo", true, true, true, true},                {"NFind", false, true, true, true},
        {"NEdit", true, true, true, true},                {"NHelp", true, true, true, true},
    };
    using TStates = QMap<QString, std::string>;
    auto Snapshot = [&](TPreviewFrm* P) {
        TStates S;
        for (const TRow& R : Rows)
            S[QLatin1String(R.Name)] = kmtest::WhyNotPressable(P, QLatin1String(R.Name));
        return S;
    };

    // While formatting: taken once a few pages exist.
    Select("order-lines-by-customer.dtt");
    TStates Formatting;
    QTimer Probe;
    Probe.setInterval(0);
    QObject::connect(&Probe, &QTimer::timeout, [&] {
        TPreviewFrm* P = PreviewFrm;
        if (!Formatting.isEmpty() || !P || !P->Formatting || MainReport->PageCount() < 3)
            return;
        Formatting = Snapshot(P);
    });
    Probe.start();
    TPreviewFrm* P = RunPreview();
    Probe.stop();
    ASSERT_FALSE(Formatting.isEmpty()) << "the report formatted without a chance to look";
    ASSERT_NE(P, nullptr) << Messages().toStdString();
    ASSERT_GE(MainReport->PageCount(), 3);
    const TStates Formatted = Snapshot(P);
    KM_PRESS(P, "NextBtn");
    const TStates Page2 = Snapshot(P);

    // An empty report: the customer list without customers.
    Form->ClosePreview();
    Select("customer-list.dtt");
    LimitCustomers(0);
    P = RunPreview();
    ASSERT_NE(P, nullptr) << Messages().toStdString();
    ASSERT_EQ(MainReport->PageCount(), 1);
    const TStates Empty = Snapshot(P);

    for (const TRow& R : Rows) {
        SCOPED_TRACE(R.Name);
        const QString N = QLatin1String(R.Name);
        EXPECT_EQ(Formatting[N].empty(), R.Formatting) << "formatting: " << Formatting[N];
        EXPECT_EQ(Formatted[N].empty(), R.Formatted) << "formatted: " << Formatted[N];
        EXPECT_EQ(Page2[N].empty(), R.Page2) << "page 2: " << Page2[N];
        EXPECT_EQ(Empty[N].empty(), R.Empty) << "empty: " << Empty[N];
        EXPECT_TRUE(R.Formatting || R.Formatted || R.Page2 || R.Empty) << "offered in no state";
    }
    // The commands a user never sees are not offered anywhere.
    for (const char* Hidden : {"NPrintOld", "NEMF"})
        EXPECT_NE(kmtest::WhyNotPressable(P, QLatin1String(Hidden)).find("hidden"), std::string::npos) << Hidden;
    // Every visible command of the window is in the table.
    QStringList Listed;
    for (const TRow& R : Rows)
        Listed << QLatin1String(R.Name);
    for (QAction* A : P->findChildren<QAction*>()) {
        auto* I = qobject_cast<TkmMenuItem*>(A);
        if (I && I->isVisible() && !I->objectName().isEmpty()) {
            EXPECT_TRUE(Listed.contains(I->objectName())) << I->objectName().toStdString();
        }
    }
    for (QWidget* W : P->ToolPanel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (W->isVisible()) {
            EXPECT_TRUE(Listed.contains(W->objectName())) << W->objectName().toStdString();
        }
}

// The embedded preview fills the preview tab from its first showing (opened from the Tools menu),
// and the page panel of its status bar names the page while and after formatting; so does the
// panel of a preview in a window of its own.
TEST_F(Preview, EmbeddedPreviewFillsItsTabAndThePagePanelShowsThePage)
{
    Open();
    Select("order-lines-by-customer.dtt");
    // The page panel's text and whether it shows: it fits the panel, and the panel as drawn holds
    // ink of the text's colour.
    auto PagePanel = [](TPreviewFrm* P) {
        TStatusBar* Bar = P->StatusBar;
        const QString T = Bar->Panel(2).Text;
        const QRect R = Bar->PanelRect(2);
        const QImage Drawn = Bar->grab(R).toImage();
        const QColor Ink = Bar->palette().color(QPalette::WindowText);
        int Dark = 0;
        for (int Y = 0; Y < Drawn.height(); ++Y)
            for (int X = 0; X < Drawn.width(); ++X) {
                const QColor C = Drawn.pixelColor(X, Y);
                Dark += std::abs(C.lightness() - Ink.lightness()) < 60 ? 1 : 0;
            }
        const bool Shows = R.width() > Bar->fontMetrics().horizontalAdvance(T) && Dark > 10;
        return std::pair{T, Shows};
    };
    QRect During, PanelDuring;
    std::pair<QString, bool> PanelTextDuring;
    QTimer Probe;
    Probe.setInterval(0);
    QObject::connect(&Probe, &QTimer::timeout, [&] {
        TPreviewFrm* P = PreviewFrm;
        if (During.isValid() || !P || !P->Formatting || MainReport->PageCount() < 2)
            return;
        During = P->geometry();
        PanelDuring = Form->PreviewPanel->contentsRect();
        PanelTextDuring = PagePanel(P);
    });
    Probe.start();
    // Tools > Preview: the menu opened from the menu bar, the item clicked.
    QMenu* Tools = Form->NTools->menu();
    ASSERT_NE(Tools, nullptr);
    Tools->popup(Form->mapToGlobal(QPoint(100, 20)));
    ASSERT_TRUE(kmtest::ChooseFromOpenMenu(QStringLiteral("NPreview")));
    Probe.stop();
    TPreviewFrm* P = PreviewFrm;
    ASSERT_NE(P, nullptr) << Messages().toStdString();
    ASSERT_TRUE(During.isValid()) << "the report formatted without a chance to look";
    EXPECT_EQ(During, PanelDuring);
    EXPECT_TRUE(PanelTextDuring.first.startsWith(QStringLiteral("Page 1 of "))) << PanelTextDuring.first.toStdString();
    EXPECT_TRUE(PanelTextDuring.second) << PanelTextDuring.first.toStdString();
    EXPECT_EQ(P->geometry(), Form->PreviewPanel->contentsRect());
    EXPECT_GT(P->width(), 500);
    EXPECT_GT(P->height(), 500);
    // What the tab shows is the preview, from edge to edge.
    const QImage Tab = Form->PreviewPanel->grab().toImage();
    const QImage Own = P->grab().toImage();
    ASSERT_EQ(Tab.size(), Own.size());
    for (const QPoint& At : {QPoint(3, 3), QPoint(Tab.width() - 4, 3), QPoint(3, Tab.height() - 4),
                             QPoint(Tab.width() - 4, Tab.height() - 4), QPoint(Tab.width() / 2, Tab.height() / 2)})
        EXPECT_EQ(Tab.pixel(At), Own.pixel(At)) << At.x() << "," << At.y();
    const auto After = PagePanel(P);
    EXPECT_EQ(After.first, QStringLiteral("Page 1 of %1").arg(MainReport->PageCount()));
    EXPECT_TRUE(After.second);
    EXPECT_NEAR(P->StatusBar->PanelRect(2).width(), P->StatusBar->width() / 4, 4);
    Form->ClosePreview();

    // A window of its own.
    Settings.IntegratedPreview = false;
    std::pair<QString, bool> Separate[2];
    bool SeenFormatting = false, SeenDone = false;
    apptest::TExpectDialog<TPreviewFrm> Expected;
    QTimer Watch;
    Watch.setInterval(0);
    QObject::connect(&Watch, &QTimer::timeout, [&] {
        TPreviewFrm* S = PreviewFrm;
        if (!S || !S->isVisible())
            return;
        if (S->Formatting && !SeenFormatting && MainReport->PageCount() >= 2) {
            SeenFormatting = true;
            Separate[0] = PagePanel(S);
        } else if (!S->Formatting && !SeenDone) {
            SeenDone = true;
            Separate[1] = PagePanel(S);
            S->close();
        }
    });
    Watch.start();
    Form->RunPreview(retNone, QString());
    Watch.stop();
    Settings.IntegratedPreview = true;
    ASSERT_TRUE(SeenFormatting);
    ASSERT_TRUE(SeenDone);
    EXPECT_TRUE(Separate[0].first.startsWith(QStringLiteral("Page 1 of "))) << Separate[0].first.toStdString();
    EXPECT_TRUE(Separate[0].second);
    EXPECT_TRUE(Separate[1].first.startsWith(QStringLiteral("Page 1 of "))) << Separate[1].first.toStdString();
    EXPECT_TRUE(Separate[1].second);
}

// Last while the report still formats shows page count - 2 and leaves the engine's current page.
TEST_F(Preview, LastWhileFormattingStaysBehindTheEngine)
{
    Open();
    Select("order-lines-by-customer.dtt");
    int Shown = -1, CountThen = -1, EngineBefore = -1, EngineAfter = -1;
    bool Done = false;
    QTimer Probe;
    Probe.setInterval(0);
    QObject::connect(&Probe, &QTimer::timeout, [&] {
        TPreviewFrm* P = PreviewFrm;
        if (Done || !P || !P->Formatting || MainReport->PageCount() < 4)
            return;
        Done = true;
        CountThen = MainReport->PageCount();
        EngineBefore = MainReport->CurrentPage();
        kmtest::Press(P, "LastBtn");
        Shown = P->CurPage;
        EngineAfter = MainReport->CurrentPage();
    });
    Probe.start();
    TPreviewFrm* P = RunPreview();
    Probe.stop();
    ASSERT_TRUE(Done) << "the report formatted without a chance to page";
    EXPECT_EQ(Shown, CountThen - 2);
    EXPECT_EQ(EngineAfter, EngineBefore);
    ASSERT_NE(P, nullptr) << Messages().toStdString();
    // The page the user went to stays shown once formatting ends.
    EXPECT_EQ(P->CurPage, Shown);
    EXPECT_EQ(Panel(P, 2), QStringLiteral("Page %1 of %2").arg(Shown).arg(MainReport->PageCount()));
}

// A label linked to a test URL: the hand cursor and the inverted frame at 100 %, the URL handed
// to the desktop opener on a click; nothing at 125 %. Find marks matches in reading order.
TEST_F(Preview, HyperlinksAndFindMarks)
{
    Open();
    Select("customer-list.dtt");
    auto* Title = qobject_cast<TKMPrintable*>(MainReport->FindComponentByName(QStringLiteral("Label2")));
    ASSERT_NE(Title, nullptr);
    Title->SetHyperLink(QStringLiteral("https://kestrimund.test/customers?x=1"));
    TUrlCatcher Catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &Catcher, "Handle");
    TPreviewFrm* P = RunPreview();
    ASSERT_NE(P, nullptr) << Messages().toStdString();
    // The title's place on the page, found by its text.
    MainReport->SetCurrentPage(1);
    const QRect Found = MainReport->PreviewFindTextStatic(QRect(), QStringLiteral("Customers"), true, true, true);
    ASSERT_GT(Found.width(), 4);
    const QPoint Inside = Found.center();
    const QImage Clean = P->Image1Data()->Picture.copy();
    {
        std::unique_ptr<TKMPrintable> O = MainReport->PreviewObjectAtPos(Inside, false);
        ASSERT_TRUE(O) << Inside.x() << "," << Inside.y();
        EXPECT_EQ(O->HyperLink().toStdString(), "https://kestrimund.test/customers?x=1");
    }
    SendMouse(P->Image1, QEvent::MouseMove, Inside);
    EXPECT_EQ(P->Image1->cursor().shape(), Qt::PointingHandCursor);
    const QRect R = P->MouseRect();
    ASSERT_TRUE(R.contains(Inside));
    // The frame: two inverted pixels inside the edge, the inside left as it was.
    const QPoint FramePixel(R.left() + 1, R.center().y());
    EXPECT_NE(P->Image1Data()->Picture.pixel(FramePixel), Clean.pixel(FramePixel)) << "the frame is drawn";
    EXPECT_EQ(P->Image1Data()->Picture.pixel(R.left() + 2, R.center().y()), Clean.pixel(R.left() + 2, R.center().y()));
    // Leaving the object removes the frame.
    SendMouse(P->Image1, QEvent::MouseMove, QPoint(2, P->Image1->height() - 3));
    EXPECT_EQ(P->Image1->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(P->Image1Data()->Picture, Clean);

    Click(P->Image1, Inside);
    ASSERT_EQ(Catcher.Urls.size(), 1);
    EXPECT_EQ(Catcher.Urls.first(), QUrl(QStringLiteral("https://kestrimund.test/customers?x=1")));
    // At 125 % a click opens nothing.
    P->Zoom(125);
    Click(P->Image2, Inside);
    EXPECT_EQ(Catcher.Urls.size(), 1);
    P->Zoom(100);
    // A text that is no URL shows a message instead.
    {
        TPromptScript Script;
        Script.Answer(IDOK);
        TPreviewFrm::OpenHyperLink(QStringLiteral("not a url"));
        ASSERT_EQ(Script.Shown().size(), 1);
        EXPECT_TRUE(Script.Shown().first().Message.contains(QStringLiteral("not a url")));
    }
    EXPECT_EQ(Catcher.Urls.size(), 1);
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));

    // Find: the column titles "Customer" and "Customers" hold "Customer" twice on the page
    // header part, the data rows more; the marks follow reading order, then none, then the top.
    QList<QRect> Marks;
    for (int I = 0; I < 3; ++I) {
        P->NFindNextClick(QStringLiteral("Customer"), true, false, false);
        Marks << P->FoundRect();
    }
    ASSERT_FALSE(Marks[0].isEmpty());
    ASSERT_FALSE(Marks[1].isEmpty());
    const QRgb Marked = P->Image1Data()->Picture.pixel(Marks[1].center());
    for (int I = 1; I < Marks.size(); ++I)
        if (!Marks[I].isEmpty()) {
            EXPECT_TRUE(Marks[I].top() > Marks[I - 1].top() ||
                        (Marks[I].top() == Marks[I - 1].top() && Marks[I].left() > Marks[I - 1].left()));
        }
    Q_UNUSED(Marked);
    // Searching on to the end leaves no mark; the next search starts at the top again.
    QRect Last = P->FoundRect();
    int Guard = 0;
    while (!Last.isEmpty() && ++Guard < 500) {
        P->NFindNextClick(QStringLiteral("Customer"), true, false, false);
        Last = P->FoundRect();
    }
    EXPECT_TRUE(P->FoundRect().isEmpty());
    P->NFindNextClick(QStringLiteral("Customer"), true, false, false);
    EXPECT_EQ(P->FoundRect(), Marks[0]);
}

// One routine decides what a link on a page may do; each link of the table is opened as a click
// opens it: web pages and mail open at once, a document only after Yes to a question naming the
// whole target, everything else is refused with the message and nothing reaches the desktop.
TEST_F(Preview, HyperLinksOpenAskOrAreRefused)
{
    ASSERT_TRUE(QDir().mkpath(FConfig.path() + QStringLiteral("/links/folder")));
    // The messages name the real path, links resolved.
    const QString Dir = QFileInfo(FConfig.path() + QStringLiteral("/links")).canonicalFilePath();
    auto Write = [&](const QString& Name, const QByteArray& Bytes, bool Executable = false) {
        QFile F(Dir + u'/' + Name);
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Bytes);
        F.close();
        if (Executable)
            F.setPermissions(F.permissions() | QFileDevice::ExeOwner);
        return QFileInfo(F.fileName()).canonicalFilePath();
    };
    const QString Doc = Write(QStringLiteral("doc.pdf"), "%PDF-1.4\n%%EOF\n");
    const QString Spaced = Write(QStringLiteral("my notes.txt"), "Notes\n");
    Write(QStringLiteral("script.sh"), "echo hi\n");
    Write(QStringLiteral("runme"), "plain words\n", true);
    Write(QStringLiteral("app.desktop"), "[Desktop Entry]\nType=Application\nExec=/bin/true\n");
    Write(QStringLiteral("payload.txt"), "#!/bin/sh\nrm -rf \"$HOME/x\"\n");
    Write(QStringLiteral("tool.py"), "print(1)\n");
    ASSERT_TRUE(QFile::link(QStringLiteral("/bin/sh"), Dir + QStringLiteral("/report.pdf")));

    QList<QUrl> Opened;
    const auto OldOpen = TPreviewFrm::OpenUrl;
    TPreviewFrm::OpenUrl = [&Opened](const QUrl& U) {
        Opened << U;
        return true;
    };
    using V = TPreviewFrm::THyperLinkVerdict;
    struct TCase {
        QString Link;
        V Verdict;
        QString Opens;   // the URL handed to the desktop (empty: nothing)
        qint32 Answer;   // the answer to the question (AskFirst)
        QString Target;  // the target the message names
    };
    const QString Refused = QStringLiteral("This link cannot be opened:\n");
    const QList<TCase> Cases = {
        {QStringLiteral("https://example.org/a?b=1"), V::Open, QStringLiteral("https://example.org/a?b=1"), 0, {}},
        {QStringLiteral("http://example.org"), V::Open, QStringLiteral("http://example.org"), 0, {}},
        {QStringLiteral(" www.example.org/x "), V::Open, QStringLiteral("http://www.example.org/x"), 0, {}},
        {QStringLiteral("mailto:ann@example.org?subject=Hi"), V::Open, QStringLiteral("mailto:ann@example.org?subject=Hi"),
         0, {}},
        {QStringLiteral("file://") + Doc, V::AskFirst, QUrl::fromLocalFile(Doc).toString(), IDYES, Doc},
        {Doc, V::AskFirst, {}, IDNO, Doc},
        {QUrl::fromLocalFile(Spaced).toString(), V::AskFirst, QUrl::fromLocalFile(Spaced).toString(), IDYES, Spaced},
        {QUrl::fromLocalFile(Spaced).toString(QUrl::FullyEncoded), V::AskFirst, QUrl::fromLocalFile(Spaced).toString(),
         IDYES, Spaced},
        {QStringLiteral("file:///etc/passwd"), V::AskFirst, {}, IDNO, QStringLiteral("/etc/passwd")},
        {QStringLiteral("javascript:alert(document.cookie)"), V::Refuse, {}, 0,
         QStringLiteral("javascript:alert(document.cookie)")},
        {QStringLiteral("/bin/sh"), V::Refuse, {}, 0, QFileInfo(QStringLiteral("/bin/sh")).canonicalFilePath()},
        {QStringLiteral("file:///bin/sh"), V::Refuse, {}, 0, QFileInfo(QStringLiteral("/bin/sh")).canonicalFilePath()},
        {QStringLiteral("smb://server/share/x.desktop"), V::Refuse, {}, 0, QStringLiteral("smb://server/share/x.desktop")},
        {QStringLiteral("ssh://root@server"), V::Refuse, {}, 0, QStringLiteral("ssh://root@server")},
        {QStringLiteral("ms-settings:"), V::Refuse, {}, 0, QStringLiteral("ms-settings:")},
        {QStringLiteral("x-exec:/bin/sh"), V::Refuse, {}, 0, QStringLiteral("x-exec:/bin/sh")},
        {QStringLiteral("file://otherhost/share/doc.pdf"), V::Refuse, {}, 0, QStringLiteral("file://otherhost/share/doc.pdf")},
        {QUrl::fromLocalFile(Dir + QStringLiteral("/script.sh")).toString(), V::Refuse, {}, 0, Dir + QStringLiteral("/script.sh")},
        {Dir + QStringLiteral("/runme"), V::Refuse, {}, 0, Dir + QStringLiteral("/runme")},
        {Dir + QStringLiteral("/app.desktop"), V::Refuse, {}, 0, Dir + QStringLiteral("/app.desktop")},
        {Dir + QStringLiteral("/payload.txt"), V::Refuse, {}, 0, Dir + QStringLiteral("/payload.txt")},
        {Dir + QStringLiteral("/tool.py"), V::Refuse, {}, 0, Dir + QStringLiteral("/tool.py")},
        {Dir + QStringLiteral("/report.pdf"), V::Refuse, {}, 0, QFileInfo(QStringLiteral("/bin/sh")).canonicalFilePath()},
        {Dir + QStringLiteral("/folder"), V::Refuse, {}, 0, Dir + QStringLiteral("/folder")},
        {Dir + QStringLiteral("/missing.pdf"), V::Refuse, {}, 0, Dir + QStringLiteral("/missing.pdf")},
        {QStringLiteral("not a url"), V::Refuse, {}, 0, QStringLiteral("not a url")},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Link.toStdString());
        Opened.clear();
        TPromptScript Script;
        if (C.Answer)
            Script.Answer(C.Answer);
        else
            Script.Answer(IDOK);
        EXPECT_EQ(TPreviewFrm::JudgeHyperLink(C.Link).Verdict, C.Verdict);
        TPreviewFrm::OpenHyperLink(C.Link);
        if (C.Opens.isEmpty()) {
            EXPECT_TRUE(Opened.isEmpty()) << Opened.value(0).toString().toStdString();
        } else {
            ASSERT_EQ(Opened.size(), 1);
            EXPECT_EQ(Opened.first().toString(), C.Opens);
        }
        switch (C.Verdict) {
        case V::Open:
            EXPECT_TRUE(Script.Shown().isEmpty());
            break;
        case V::AskFirst:
            ASSERT_EQ(Script.Shown().size(), 1);
            EXPECT_EQ(Script.Shown().first().Buttons, MB_YESNO);
            EXPECT_EQ(Script.Shown().first().Icon, MB_ICONQUESTION);
            EXPECT_EQ(Script.Shown().first().Message,
                      QStringLiteral("The link leads to this file. Open it?\n") + C.Target);
            break;
        case V::Refuse:
            ASSERT_EQ(Script.Shown().size(), 1);
            EXPECT_EQ(Script.Shown().first().Icon, MB_ICONWARNING);
            EXPECT_EQ(Script.Shown().first().Message, Refused + C.Target);
            break;
        }
    }
    TPreviewFrm::OpenUrl = OldOpen;
}

// Find as a user reaches it: Ctrl+F, the Find button and the context menu's Find each close the
// replace dialog and open the main window's find dialog with its direction fixed; a customer's
// name typed there and Enter marks it on the page (the frame inverted), and F3 moves the mark to
// the next customer of that name.
TEST_F(Preview, FindFromTheKeyTheButtonAndTheMenuMarksAndF3MovesOn)
{
    Open();
    Select("customer-list.dtt");
    // Two customers of the first page carry the name typed below.
    const QString Name = QStringLiteral("Hotel Stadtgarten");
    EXPECT_EQ(kmtest::SqliteCli(QStringLiteral(KM_EXAMPLE_DB),
                                QStringLiteral("SELECT COUNT(*) FROM (SELECT company FROM customers ORDER BY customer_no "
                                               "LIMIT 36) WHERE company LIKE 'Hotel Stadtgarten %'"))
                  .trimmed(),
              QStringLiteral("2"));
    TPreviewFrm* P = RunPreview();
    ASSERT_NE(P, nullptr) << Messages().toStdString();
    TFindDlg* Dlg = Form->FindDlg;
    const QImage Clean = P->Image1Data()->Picture.copy();
    // The inverted frame of the mark: inside the found rectangle the page differs from its clean
    // picture, everywhere else it is unchanged.
    auto Marked = [&](const QRect& R) {
        const QImage& Now = P->Image1Data()->Picture;
        int Inside = 0, Outside = 0;
        for (int Y = 0; Y < Now.height(); Y += 2)
            for (int X = 0; X < Now.width(); X += 2) {
                const bool Diff = Now.pixel(X, Y) != Clean.pixel(X, Y);
                (R.contains(X, Y) ? Inside : Outside) += Diff ? 1 : 0;
            }
        return Inside > 0 && Outside == 0;
    };
    const std::function<bool()> Ways[] = {
        [&] { return kmtest::PressKey(P, QKeySequence(Qt::CTRL | Qt::Key_F)); },
        [&] { return kmtest::Press(P, "FindBtn"); },
        [&] { return kmtest::Press(P, "NFind"); },
    };
    int Way = 0;
    for (const auto& OpenDialog : Ways) {
        SCOPED_TRACE(Way++);
        // A click on the page takes the mark away; the next search starts at the top again.
        QTest::mouseClick(P->Image1, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
        ASSERT_EQ(P->Image1Data()->Picture, Clean);
        Dlg->close();
        Form->ReplaceDlg->Execute();
        ASSERT_TRUE(Form->ReplaceDlg->isVisible());
        ASSERT_TRUE(OpenDialog());
        ASSERT_TRUE(Dlg->isVisible());
        EXPECT_FALSE(Form->ReplaceDlg->isVisible());
        EXPECT_FALSE(Dlg->DirectionGrp->isEnabled());
        Dlg->FindEdit->clear();
        QTest::keyClicks(Dlg->FindEdit, Name);
        ASSERT_TRUE(kmtest::PressKey(Dlg, QKeySequence(Qt::Key_Return)));
        const QRect First = P->FoundRect();
        ASSERT_FALSE(First.isEmpty());
        EXPECT_TRUE(Marked(First));
        // F3 in the preview: the second customer of that name.
        ASSERT_TRUE(kmtest::PressKey(P, QKeySequence(Qt::Key_F3)));
        const QRect Second = P->FoundRect();
        ASSERT_FALSE(Second.isEmpty());
        EXPECT_GT(Second.top(), First.top());
        EXPECT_TRUE(Marked(Second));
        // Past the last one no mark remains.
        ASSERT_TRUE(kmtest::PressKey(P, QKeySequence(Qt::Key_F3)));
        EXPECT_TRUE(P->FoundRect().isEmpty());
        EXPECT_EQ(P->Image1Data()->Picture, Clean);
    }
    // Leaving the preview, the designer's and the editors' find gets its direction back.
    Dlg->close();
    Form->ClosePreview();
    Form->ShowFindDialog();
    EXPECT_TRUE(Dlg->DirectionGrp->isEnabled());
    Dlg->close();
}

// F3 before anything was searched opens the find dialog.
TEST_F(Preview, F3WithNothingSearchedOpensTheFindDialog)
{
    Open();
    Select("customer-list.dtt");
    TPreviewFrm* P = RunPreview();
    ASSERT_NE(P, nullptr) << Messages().toStdString();
    Form->FindDlg->FindEdit->clear();
    ASSERT_TRUE(kmtest::PressKey(P, QKeySequence(Qt::Key_F3)));
    EXPECT_TRUE(Form->FindDlg->isVisible());
    EXPECT_FALSE(Form->FindDlg->DirectionGrp->isEnabled());
    Form->FindDlg->close();
}

// A page with exactly three matches: marked in reading order (pixel probes on the page picture),
// then no mark remains, then the first again; the zoomed picture gets the mark too.
TEST_F(Preview, FindMarksThreeMatchesInOrder)
{
    Open();
    Select("customer-list.dtt");
    LimitCustomers(3, QStringLiteral("'Zebra ' || customer_no"));
    TPreviewFrm* P = RunPreview();
    ASSERT_NE(P, nullptr) << Messages().toStdString();
    const QImage Clean = P->Image1Data()->Picture.copy();
    // The text typed in the find dialog the preview's Ctrl+F opens; Enter there finds the first
    // match, F3 in the preview each next one.
    TFindDlg* Dlg = Form->FindDlg;
    ASSERT_TRUE(kmtest::PressKey(P, QKeySequence(Qt::CTRL | Qt::Key_F)));
    ASSERT_TRUE(Dlg->isVisible());
    Dlg->FindEdit->clear();
    QTest::keyClicks(Dlg->FindEdit, QStringLiteral("Zebra"));
    ASSERT_TRUE(kmtest::PressKey(Dlg, QKeySequence(Qt::Key_Return)));
    const auto FindNext = [P] { return kmtest::PressKey(P, QKeySequence(Qt::Key_F3)); };
    QList<QRect> Marks;
    for (int I = 0; I < 3; ++I) {
        if (I > 0)
            ASSERT_TRUE(FindNext());
        ASSERT_FALSE(P->FoundRect().isEmpty()) << I;
        Marks << P->FoundRect();
        // Only the current match is marked: inverted inside, the previous one restored.
        const QPoint C = Marks.last().topLeft() + QPoint(1, 1);
        EXPECT_NE(P->Image1Data()->Picture.pixel(C), Clean.pixel(C));
        if (I > 0) {
            const QPoint Prev = Marks[I - 1].topLeft() + QPoint(1, 1);
            EXPECT_EQ(P->Image1Data()->Picture.pixel(Prev), Clean.pixel(Prev));
            EXPECT_GT(Marks[I].top(), Marks[I - 1].top());
        }
    }
    ASSERT_TRUE(FindNext());
    EXPECT_TRUE(P->FoundRect().isEmpty());
    EXPECT_EQ(P->Image1Data()->Picture, Clean) << "no mark remains";
    ASSERT_TRUE(FindNext());
    EXPECT_EQ(P->FoundRect(), Marks[0]);

    // Zoomed: the mark is scaled onto the small picture.
    P->Zoom(50);
    const QImage Small = P->Image2Data()->Picture.copy();
    ASSERT_TRUE(FindNext());
    ASSERT_FALSE(P->FoundRect().isEmpty());
    const QRect F = P->FoundRect();
    const QPoint S(1 + (F.left() + 2) * (Small.width() - 4) / P->Image1Data()->Picture.width(),
                   1 + (F.top() + F.height() / 2) * (Small.height() - 4) / P->Image1Data()->Picture.height());
    EXPECT_NE(P->Image2Data()->Picture.pixel(S), Small.pixel(S));
    Dlg->close();
}

// The non-printable borders are an XOR line: a toggle draws it, a second toggle takes it away,
// and a page change draws it again while it is on.
TEST_F(Preview, NonPrintableAreaBordersToggleAndFollowThePage)
{
    Open();
    Select("order-lines-by-customer.dtt");
    TPreviewFrm* P = RunPreview();
    ASSERT_NE(P, nullptr) << Messages().toStdString();
    const qint32 x = MainReport->PageOptions()->osx(), y = MainReport->PageOptions()->osy();
    // The pixels of the line's top edge that differ from Base.
    auto Changed = [&](const QImage& Base) {
        int N = 0;
        const QImage& Now = P->Image1Data()->Picture;
        for (int X = x; X < x + 40; ++X)
            N += Now.pixel(X, y) != Base.pixel(X, y) ? 1 : 0;
        return N;
    };
    const QImage Clean = P->Image1Data()->Picture.copy();
    KM_PRESS(P, "EdgeBtn");
    EXPECT_TRUE(P->ShowEdge);
    EXPECT_GT(Changed(Clean), 10) << "the dash-dot line is drawn";
    KM_PRESS(P, "EdgeBtn");
    EXPECT_FALSE(P->ShowEdge);
    EXPECT_EQ(P->Image1Data()->Picture, Clean) << "drawn twice, the line is gone";
    KM_PRESS(P, "EdgeBtn");
    KM_PRESS(P, "NextBtn");
    const QImage Page2 = P->Image1Data()->Picture.copy();
    KM_PRESS(P, "NNonprintableArea");
    EXPECT_GT(Changed(Page2), 10) << "the line was drawn again on the new page";

    EXPECT_FALSE(P->ShowEdge);
}

// The warnings dialog lists one line per distinct text, in the order of the warnings.
TEST_F(Preview, WarningsDialogLines)
{
    Open();
    struct TCase {
        TWarningDescr W;
        QString Line;
    };
    const QList<TCase> Cases = {
        {{0, QStringLiteral("Label1"), {}, {}, 0}, QStringLiteral("Warning about Label1")},
        {{1, {}, {}, {}, 0}, QStringLiteral("The report has group bands, but the grouping expression is empty.")},
        {{2, {}, {}, {}, 0}, QStringLiteral("A grouping expression is set, but no group band uses it.")},
        {{10, QStringLiteral("DBText1"), {}, {}, 0}, QStringLiteral("DBText1: the data set has no such field.")},
        {{11, QStringLiteral("Image1"), {}, {}, 0},
         QStringLiteral("Image1: the image has neither a picture nor a source.")},
        {{12, QStringLiteral("Expr1"), {}, {}, 0}, QStringLiteral("Expr1: the expression is empty.")},
        {{13, QStringLiteral("Label3"), {}, {}, 0}, QStringLiteral("Label3: the label has no text.")},
        {{14, QStringLiteral("File1"), {}, {}, 0}, QStringLiteral("File1: no file name is given.")},
        {{15, QStringLiteral("File2"), {}, {}, 0}, QStringLiteral("File2: the file does not exist.")},
        {{16, QStringLiteral("Expr2"), QStringLiteral("Expression"), QStringLiteral("OLDSUM"), 3},
         QStringLiteral("Expr2.Expression: the function OLDSUM is obsolete.")},
        {{17, QStringLiteral("Expr3"), {}, QStringLiteral("NOSUCH"), 0},
         QStringLiteral("Expr3: the function NOSUCH is not known.")},
        {{17, {}, QStringLiteral("Filter"), QStringLiteral("NOSUCH"), 0},
         QStringLiteral("Filter: the function NOSUCH is not known.")},
        {{16, {}, {}, QStringLiteral("OLDAVG"), 0}, QStringLiteral("the function OLDAVG is obsolete.")},
        {{99, QStringLiteral("X"), {}, {}, 0}, QString()},
        // The same line twice is listed once.
        {{10, QStringLiteral("DBText1"), {}, {}, 0}, QString()},
        {{10, QStringLiteral("DBText9"), {}, {}, 0}, QStringLiteral("DBText9: the data set has no such field.")},
    };
    ReportWarnings.clear();
    QStringList Expected;
    for (const TCase& C : Cases) {
        ReportWarnings << C.W;
        if (!C.Line.isEmpty())
            Expected << C.Line;
    }
    Settings.ShowReportWarnings = true;
    {
        TRepWarnFrm Dlg(Form);
        QStringList Lines;
        for (int I = 0; I < Dlg.ListBox1->count(); ++I)
            Lines << Dlg.ListBox1->item(I)->text();
        EXPECT_EQ(Lines, Expected);
        EXPECT_TRUE(Dlg.CheckBox1->isChecked());
        EXPECT_EQ(Dlg.windowTitle(), QStringLiteral("Report warnings"));
        EXPECT_EQ(Dlg.IgnoreBtn->text(), QStringLiteral("&Ignore"));
        EXPECT_EQ(Dlg.Button1->text(), QStringLiteral("&Cancel Preview"));
    }
    // Only unknown kinds: an empty list.
    ReportWarnings = {{99, {}, {}, {}, 0}, {3, QStringLiteral("A"), {}, {}, 0}};
    {
        TRepWarnFrm Dlg(Form);
        EXPECT_EQ(Dlg.ListBox1->count(), 0);
    }
    // View mode: no Ignore; the remaining button closes.
    ReportWarnings = {{13, QStringLiteral("Label3"), {}, {}, 0}};
    {
        TRepWarnFrm Dlg(Form);
        Dlg.SetViewMode();
        Dlg.show();
        EXPECT_FALSE(Dlg.IgnoreBtn->isVisible());
        EXPECT_EQ(Dlg.Button1->text(), QStringLiteral("&Close"));
        KM_PRESS(&Dlg, "Button1");
        EXPECT_FALSE(Dlg.isVisible());
    }
}

// A template cut short (right after its last object's "end", so that only the report's own
// "end" is missing) opens with its load error, shown once and naming the file; previewed with
// Ctrl+P it shows as far as it was read, and the preview counts the load error among its
// warnings: the status panel's count and the warnings dialog, opened by a double click on that
// panel, both hold it.
TEST_F(Preview, TheLoadErrorOfADamagedTemplateIsAmongThePreviewsWarnings)
{
    kmtest::ScratchDir Dir;
    ASSERT_TRUE(QDir().mkpath(Dir.file(QStringLiteral("reports"))));
    ASSERT_TRUE(QFile::copy(apptest::ExampleDb(), Dir.file(QStringLiteral("kestrimund.sqlite"))));
    const QByteArray Whole = apptest::FileBytes(apptest::ExampleReport("invoices.dtt"));
    ASSERT_TRUE(Whole.endsWith("\r\nend\r\n"));
    const QString Cut = Dir.file(QStringLiteral("reports/cut.dtt"));
    {
        QFile F(Cut);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Whole.left(Whole.size() - 5));
    }
    Open();
    Settings.ShowReportWarnings = false;
    // Opening the folder reads its only report.
    Form->SetDirectory(Dir.file(QStringLiteral("reports")));
    ASSERT_EQ(MainReport->TemplateFileName(), Cut);
    ASSERT_EQ(Prompts->Shown().size(), 1) << Messages().toStdString();
    EXPECT_TRUE(Messages().contains(QStringLiteral("The report template is incomplete"))) << Messages().toStdString();
    EXPECT_TRUE(Messages().contains(QDir::toNativeSeparators(Cut))) << Messages().toStdString();

    KM_PRESS_KEY(Form, QKeySequence(Qt::CTRL | Qt::Key_P));
    TPreviewFrm* P = PreviewFrm;
    ASSERT_NE(P, nullptr) << Messages().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([P] { return !P->Formatting; }, 60000));
    EXPECT_GE(MainReport->PageCount(), 1);
    qsizetype LoadErrors = 0;
    for (const TWarningDescr& W : ReportWarnings)
        if (TRepWarnFrm::WarningLine(W).startsWith(QStringLiteral("The report template is incomplete")))
            ++LoadErrors;
    EXPECT_EQ(LoadErrors, 1);
    ASSERT_GE(ReportWarnings.size(), 1);
    EXPECT_EQ(Panel(P, 3), QStringLiteral("Warnings: %1").arg(ReportWarnings.size()));

    QStringList Lines;
    apptest::WhenShown<TRepWarnFrm>([&](TRepWarnFrm* Dlg) {
        for (int I = 0; I < Dlg->ListBox1->count(); ++I)
            Lines << Dlg->ListBox1->item(I)->text();
        kmtest::Press(Dlg, "Button1");
    });
    const QRect Warnings = P->StatusBar->PanelRect(3);
    QTest::mouseDClick(P->StatusBar, Qt::LeftButton, Qt::NoModifier, Warnings.center());
    ASSERT_FALSE(Lines.isEmpty());
    EXPECT_TRUE(Lines.first().startsWith(QStringLiteral("The report template is incomplete"))) << Lines.first().toStdString();
    EXPECT_TRUE(Lines.first().contains(QDir::toNativeSeparators(Cut))) << Lines.first().toStdString();
}

// Before a preview the warnings ask: unchecking "Always show warnings" and pressing Ignore goes
// on with the preview and turns the setting off in the settings file; Cancel Preview shows none.
TEST_F(Preview, WarningsBeforeThePreviewIgnoreAndCancel)
{
    Open();
    Select("customer-list.dtt");
    // A label without text makes a warning.
    auto* Label = qobject_cast<TKMPrintable*>(MainReport->FindComponentByName(QStringLiteral("Label3")));
    ASSERT_NE(Label, nullptr);
    Label->setProperty("Text", QString());
    Settings.ShowReportWarnings = true;

    // Cancel Preview: no preview, back on the design tab.
    bool Asked = false;
    apptest::WhenShown<TRepWarnFrm>([&](TRepWarnFrm* Dlg) {
        Asked = true;
        kmtest::Press(Dlg, "Button1");
    });
    Form->RunPreview(retNone, QString());
    EXPECT_TRUE(Asked);
    EXPECT_TRUE(PreviewFrm.isNull());
    EXPECT_EQ(Form->Pages->currentIndex(), 0);
    EXPECT_FALSE(MainReport->InPreview());

    // Ignore with the box unchecked.
    Asked = false;
    apptest::WhenShown<TRepWarnFrm>([&](TRepWarnFrm* Dlg) {
        Asked = true;
        Dlg->CheckBox1->setChecked(false);
        kmtest::Press(Dlg, "IgnoreBtn");
    });
    TPreviewFrm* P = RunPreview();
    EXPECT_TRUE(Asked);
    ASSERT_NE(P, nullptr) << Messages().toStdString();
    EXPECT_GE(MainReport->PageCount(), 1);
    EXPECT_FALSE(Settings.ShowReportWarnings);
    EXPECT_EQ(Panel(P, 3), QStringLiteral("Warnings: %1").arg(ReportWarnings.size()));
    Form->ClosePreview();
    // The emptied label changed the report: its save question is answered No.
    TPromptScript Closing;
    Closing.Answer(IDNO);
    Form->close();
    delete Form;
    Form = nullptr;
    Form1 = nullptr;
    TkmSettingsStore Store;
    EXPECT_FALSE(Store.ReadBool(QStringLiteral("Settings"), QStringLiteral("Show report warnings"), true));
}

// A separate preview writes its placement when it is destroyed and opens there again; an embedded
// one writes nothing; a stored rectangle on no screen opens on the main window's screen.
TEST_F(Preview, PlacementOfASeparateWindow)
{
    Open();
    Select("customer-list.dtt");
    TkmSettingsStore Store;
    const QString Sec = QStringLiteral("Placement");
    RunPreview();
    Form->ClosePreview();
    TkmSettingsStore After;
    EXPECT_FALSE(After.ValueExists(Sec, QStringLiteral("RPreviewLeft"))) << "an embedded preview writes nothing";

    // A separate window, closed as soon as it has formatted.
    Settings.IntegratedPreview = false;
    QRect Placed;
    // The separate preview is modal; the closer below acts on it once it has formatted.
    apptest::TExpectDialog<TPreviewFrm> Expected;
    QTimer Closer;
    Closer.setInterval(10);
    QObject::connect(&Closer, &QTimer::timeout, [&] {
        TPreviewFrm* P = PreviewFrm;
        if (!P || P->Formatting || !P->isVisible())
            return;
        EXPECT_GE(P->minimumWidth(), 543);
        EXPECT_GE(P->minimumHeight(), 385);
        EXPECT_TRUE(P->windowFlags() & Qt::WindowStaysOnTopHint);
        P->setGeometry(QRect(40, 50, 600, 420));
        Placed = P->geometry();
        P->close();
    });
    Closer.start();
    Form->RunPreview(retNone, QString());
    Closer.stop();
    ASSERT_TRUE(Placed.isValid());
    EXPECT_TRUE(PreviewFrm.isNull());
    EXPECT_FALSE(MainReport->InPreview());
    {
        TkmSettingsStore S;
        EXPECT_EQ(S.ReadInteger(Sec, QStringLiteral("RPreviewLeft"), -1), Placed.left());
        EXPECT_EQ(S.ReadInteger(Sec, QStringLiteral("RPreviewTop"), -1), Placed.top());
        EXPECT_EQ(S.ReadInteger(Sec, QStringLiteral("RPreviewRight"), -1), Placed.left() + Placed.width());
        EXPECT_EQ(S.ReadInteger(Sec, QStringLiteral("RPreviewBottom"), -1), Placed.top() + Placed.height());
        EXPECT_FALSE(S.ReadBool(Sec, QStringLiteral("RPreviewMaximized"), true));
    }
    // It opens there again.
    {
        TPreviewFrm P(Form, false);
        EXPECT_EQ(P.geometry(), Placed);
        Form->FormatOk = false;
        P.close();
        QCoreApplication::processEvents();
    }
    // A rectangle on no screen: the main window's screen.
    {
        TkmSettingsStore S;
        S.WriteInteger(Sec, QStringLiteral("RPreviewLeft"), 40000);
        S.WriteInteger(Sec, QStringLiteral("RPreviewTop"), 40000);
        S.WriteInteger(Sec, QStringLiteral("RPreviewRight"), 40600);
        S.WriteInteger(Sec, QStringLiteral("RPreviewBottom"), 40400);
        ASSERT_TRUE(S.Flush());
    }
    TPreviewFrm::PlacementChecked = false;
    {
        TPreviewFrm P(Form, false);
        QScreen* Screen = Form->screen();
        ASSERT_NE(Screen, nullptr);
        EXPECT_TRUE(Screen->availableGeometry().intersects(P.geometry())) << P.geometry().x();
        P.close();
        QCoreApplication::processEvents();
    }
    Settings.IntegratedPreview = true;
}

// A 200,000-row report on the PostgreSQL server: the first page shows while the report formats,
// Esc stops the run before the next page without an error box, and closing the window while it
// formats ends cleanly with the page file gone.
class PreviewServer : public Preview {
protected:
    void Describe(const kmtest::ServerInfo& S)
    {
        Select("customer-list.dtt");
        TConnectionAttrs Attrs;
        Attrs.Initialize(dbtFireDAC, ddPGSQL, dntUnknown);
        apptest::SetServerParams(Attrs, S);
        TkmReportDataOptions* D = MainReport->DataOptions();
        D->SetConnectionAttrs(&Attrs);
        D->SetDatasetText(QStringLiteral(
            "select g as customer_no, 'Customer ' || g as name, 'Town ' || (g % 97) as town, 'Country' as country, "
            "date '2020-01-01' + (g % 365) as customer_since, g * 1.5 as credit_limit "
            "from generate_series(1, 200000) g order by g"));
        QString Error;
        ASSERT_TRUE(D->OpenDataset(Error)) << Error.toStdString();
    }
    // An embedded preview made by hand on the open data set (the main window's data set
    // opening asks its own questions); Act runs once after page Page has been formatted.
    void Run(int Page, const std::function<void(TPreviewFrm*)>& Act)
    {
        Form->Pages->blockSignals(true);
        Form->Pages->setCurrentIndex(1);
        Form->Pages->blockSignals(false);
        auto* P = new TPreviewFrm(Form->PreviewPanel, true);
        PreviewFrm = P;
        P->resize(Form->PreviewPanel->size());
        P->show();
        bool Acted = false;
        QTimer Probe;
        Probe.setInterval(0);
        QObject::connect(&Probe, &QTimer::timeout, [&] {
            if (Acted || !PreviewFrm || MainReport->PageCount() < Page)
                return;
            Acted = true;
            FirstShownWhileFormatting = MainReport->PageShown() && PreviewFrm->Formatting;
            PageFile = MainReport->PageFileName();
            PagesAtAct = MainReport->PageCount();
            Act(PreviewFrm);
        });
        Probe.start();
        const QPointer<TPreviewFrm> Guard(P);
        P->FormatReport();
        Probe.stop();
        EXPECT_TRUE(Acted);
    }
    bool FirstShownWhileFormatting = false;
    QString PageFile;
    int PagesAtAct = 0;
};

TEST_F(PreviewServer, EscStopsAndClosingWhileFormattingEndsCleanly)
{
    KM_OPEN_SERVER(Server, kmtest::Server::PostgreSQL);
    Open();
    Describe(Server.info());
    TPromptScript Script;

    // Esc after the second page: the run stops before the next page, no error box.
    Run(2, [](TPreviewFrm* P) { QTest::keyClick(P->ScrollBox, Qt::Key_Escape); });
    EXPECT_TRUE(FirstShownWhileFormatting) << "the first page shows before formatting ends";
    EXPECT_TRUE(Script.Shown().isEmpty());
    EXPECT_FALSE(Form->FormatOk);
    EXPECT_LE(MainReport->PageCount(), PagesAtAct + 1);
    EXPECT_LT(MainReport->PageCount(), 1000);
    EXPECT_FALSE(MainReport->InPreview());
    EXPECT_FALSE(PageFile.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(PageFile)) << PageFile.toStdString();
    Form->ClosePreview();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Closing the preview (leaving its tab) while it formats: the window is freed after the
    // run, the page file is gone.
    QString Error;
    ASSERT_TRUE(MainReport->DataOptions()->OpenDataset(Error)) << Error.toStdString();
    QPointer<TPreviewFrm> Watched;
    Run(3, [&](TPreviewFrm* P) {
        Watched = P;
        Form->Pages->setCurrentIndex(0);
    });
    EXPECT_TRUE(PreviewFrm.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Watched.isNull()) << "the window is freed once formatting has returned";
    EXPECT_TRUE(Script.Shown().isEmpty());
    EXPECT_FALSE(MainReport->InPreview());
    EXPECT_FALSE(QFileInfo::exists(PageFile)) << PageFile.toStdString();
}

#include "PreviewTest.moc"

// A language chosen from the main window's menu while a report is previewed in its tab: the
// preview stays open on the page the user went to, its buttons, menu and page panel in the new
// language.
TEST_F(Preview, LanguageChosenFromTheMenuKeepsTheEmbeddedPreview)
{
    Open();
    Select("invoices.dtt");
    TPreviewFrm* P = RunPreview();
    ASSERT_NE(P, nullptr) << Messages().toStdString();
    ASSERT_GE(MainReport->PageCount(), 3);
    const QPointer<TPreviewFrm> Alive(P);
    KM_PRESS(P, "NextBtn");
    KM_PRESS(P, "NextBtn");
    ASSERT_EQ(P->CurPage, 3);
    ASSERT_EQ(Form->Pages->currentIndex(), 1);
    const QString Count = QString::number(MainReport->PageCount());

    KM_PRESS(Form, "NGerman");
    ASSERT_EQ(LanguageIndex, 2);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    ASSERT_FALSE(Alive.isNull()) << "the preview was closed";
    EXPECT_EQ(PreviewFrm, P);
    EXPECT_EQ(Form->Pages->currentIndex(), 1);
    EXPECT_TRUE(P->isVisible());
    EXPECT_TRUE(MainReport->InPreview());
    EXPECT_EQ(P->CurPage, 3);
    EXPECT_EQ(P->NextBtn->toolTip(), QStringLiteral("Nächste Seite"));
    EXPECT_EQ(P->NNextPage->text(), QStringLiteral("Nächste Seite"));
    EXPECT_EQ(Form->Pages->tabText(1), GetLangStr(562));
    EXPECT_EQ(Panel(P, 2), QStringLiteral("Seite 3 von ") + Count);
    EXPECT_EQ(Panel(P, 0), QStringLiteral("Bereit"));
    // The preview still pages on.
    KM_PRESS(P, "NextBtn");
    EXPECT_EQ(P->CurPage, 4);
    KM_PRESS(Form, "NEnglish");
}
