// Printing from the preview to the test CUPS queues: quick print, the program's own print dialog
// with a table of page ranges, the platform's print dialog (scripted) with the printer-change
// prompt, a drawing error that cancels the job, and a file printed raw. The jobs are read back
// with ipptool, their documents with qpdf and pdftotext, raw jobs byte for byte.
#include <gtest/gtest.h>

#include "KMButton.h"
#include "KMReport.h"
#include "KMReport_Options.h"
#include "kmException.h"
#include "Preview_Print.h"
#include "GetFile.h"
#include "PrnPrompt.h"
#include "PrnSettings.h"
#include "TCustomComboBox.h"
#include "Prompt.h"
#include "TStatusBar.h"
#include "Unit1.h"
#include "kmCupsJobs.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmPrinter.h"
#include "kmPrinterUtils.h"
#include "kmReportExportPDF.h"
#include "kmRtlFormat.h"
#include "kmTestSupport.h"
#include "kmUserPath.h"
#include "../dialogs/DialogTestSupport.h"
#include "../main/AppTestSupport.h"
#include "PreviewTestSupport.h"
#include "prnf.h"
#include "repview.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScopeGuard>
#include <QRadioButton>
#include <QSpinBox>
#include <QRegularExpression>
#include <QTest>

#include <cups/cups.h>

namespace {

#define KM_REQUIRE_QUEUE(var, envName)                                                       \
    const QString var = qEnvironmentVariable(envName);                                       \
    KM_REQUIRE(!var.isEmpty(), "no test printer queue (" envName " is not set)")

// The invoice numbers on a page of a PDF.
QStringList InvoiceNumbers(const QString& Pdf, int Page)
{
    QStringList L;
    static const QRegularExpression No(QStringLiteral("Invoice no\\. (\\d+)"));
    for (auto It = No.globalMatch(kmtest::PdfPageText(Pdf, Page)); It.hasNext();)
        L << It.next().captured(1);
    return L;
}

class PreviewPrint : public apptest::TPreviewFixture {
protected:
    void SetUp() override
    {
        TPreviewFixture::SetUp();
        Settings.StretchPrinting = false;
        Printer().Refresh();
        FOldDialog = ExecPrintDialog;
    }
    void TearDown() override
    {
        ExecPrintDialog = FOldDialog;
        TPreviewFixture::TearDown();
        Printer().Refresh();
    }
    // The embedded preview of an example template, formatted.
    TPreviewFrm* Preview(const char* Name)
    {
        Open(Name);
        Form->RunPreview(retNone, QString());
        return PreviewFrm;
    }
    // The main window with an example template selected.
    void Open(const char* Name)
    {
        OpenWindow();
        Select(Name);
    }
    // The job a print command made on Queue after Before, ended: the one named Title, by default
    // the title of the printer's last document.
    int NewJob(const QString& Queue, int Before, const QString& Title = QString())
    {
        const int Job = kmtest::NewCupsJobNamed(Queue, Before, Title.isEmpty() ? Printer().Title : Title);
        if (Job > 0)
            kmtest::WaitCupsJobEnd(Queue, Job);
        return Job;
    }

    std::function<bool(QWidget*, QPrinter&, qint32, qint32)> FOldDialog;
};

#define KM_REQUIRE_PRINT_TOOLS()                                                             \
    KM_REQUIRE_PROGRAM("qpdf");                                                              \
    KM_REQUIRE_PROGRAM("pdftotext");                                                         \
    KM_REQUIRE_PROGRAM("ipptool")

} // namespace

// Quick print of the invoices: every page of the preview in one job, the first and the last
// invoice where the report's own PDF has them; the status bar and the current page come back.
TEST_F(PreviewPrint, QuickPrintPrintsEveryPage)
{
    KM_REQUIRE_QUEUE(Queue, "KM_TEST_PRINTER");
    KM_REQUIRE_PRINT_TOOLS();
    TPreviewFrm* P = Preview("invoices.dtt");
    ASSERT_NE(P, nullptr) << Messages().toStdString();
    const int Pages = MainReport->PageCount();
    ASSERT_GT(Pages, 1);
    EXPECT_TRUE(P->NPrintQuick->text().endsWith(QStringLiteral(" (") + Printer().PrinterName() + u')'));
    EXPECT_EQ(P->PrintBtn->toolTip(), P->NPrintQuick->text());
    MainReport->SetCurrentPage(2);
    const int Before = kmtest::LastCupsJobId(Queue);
    KM_PRESS(P, "PrintBtn");
    EXPECT_EQ(Messages(), QString());
    const int Job = NewJob(Queue, Before);
    ASSERT_GT(Job, 0);
    const QString Printed = kmtest::CupsJobFile(Job);
    EXPECT_EQ(kmtest::QpdfPageCount(Printed), Pages);
    EXPECT_EQ(kmtest::CupsJobAttributes(Queue, Job).value(QStringLiteral("job-name")), QStringLiteral("Invoices"));
    EXPECT_TRUE(P->StatusBar->isEnabled());
    EXPECT_EQ(P->ProgressValue, 0);
    EXPECT_EQ(MainReport->CurrentPage(), 2);
    EXPECT_FALSE(Printer().Printing());

    TKMReport R;
    R.LoadFromFile(apptest::ExampleReport("invoices.dtt"));
    ASSERT_TRUE(R.FormatPages(100, nullptr, nullptr, nullptr, nullptr));
    TkmReportExportPdf E(&R);
    E.FileName = FConfig.path() + QStringLiteral("/report.pdf");
    ASSERT_TRUE(E.Execute());
    R.UnloadPreview();
    for (int Page : {1, Pages}) {
        const QStringList Expected = InvoiceNumbers(E.FileName, Page);
        ASSERT_FALSE(Expected.isEmpty()) << Page;
        EXPECT_EQ(InvoiceNumbers(Printed, Page), Expected) << Page;
    }
}

// A one-page report prints exactly one page, in both print modes.
TEST_F(PreviewPrint, OnePageReportPrintsOnePage)
{
    KM_REQUIRE_QUEUE(Queue, "KM_TEST_PRINTER");
    KM_REQUIRE_PRINT_TOOLS();
    Form = nullptr;
    TPreviewFrm* P = Preview("customer-list.dtt");
    ASSERT_NE(P, nullptr);
    // A range beyond the first page of a one-page report: only page 1 exists.
    for (bool Stretch : {false, true}) {
        SCOPED_TRACE(Stretch);
        const int Pages = MainReport->PageCount();
        ASSERT_GE(Pages, 1);
        const int Before = kmtest::LastCupsJobId(Queue);
        EXPECT_TRUE(P->PrintReport(Pages, Pages + 3, Stretch));
        const int Job = NewJob(Queue, Before);
        ASSERT_GT(Job, 0);
        EXPECT_EQ(kmtest::QpdfPageCount(kmtest::CupsJobFile(Job)), 1);
    }
}

// The program's own print dialog: a table of page ranges and copies with the message and focus
// each gets, or the pages, copies and collation of the job it prints.
TEST_F(PreviewPrint, OwnPrintDialogRanges)
{
    KM_REQUIRE_QUEUE(Queue, "KM_TEST_PRINTER");
    KM_REQUIRE_PRINT_TOOLS();
    TPreviewFrm* P = Preview("invoices.dtt");
    ASSERT_NE(P, nullptr);
    const int Count = MainReport->PageCount();
    ASSERT_GE(Count, 4);
    struct TCase {
        const char* From;
        const char* To;
        const char* Copies;
        bool Collate;
        int Message;      // the text shown, 0 when it prints
        const char* Focus;
        int Pages;        // pages printed
    };
    const QString Big = QString::number(Count + 989);
    const TCase Cases[] = {
        {"3", "2", "1", false, 40795, "Edit1", 0},
        {"0", "2", "1", false, 40794, "Edit1", 0},
        {"1", "", "1", false, 0, nullptr, 1},
        {"", "2", "1", false, 40793, "Edit1", 0},
        {"1", "BIG", "1", false, 40794, "Edit2", 0},
        {"2", "", "1", false, 0, nullptr, 1},
        {"2", "4", "0", false, 40794, "Edit3", 0},
        {"2", "4", "2", true, 0, nullptr, 3},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(std::string(C.From) + "/" + C.To + " x" + C.Copies);
        Prompts.reset();
        Prompts = std::make_unique<TPromptScript>();
        const int Before = kmtest::LastCupsJobId(Queue);
        QString Focus;
        apptest::WhenShown<TPrnFrm>([&](TPrnFrm* D) {
            EXPECT_EQ(D->Label4->text(), Printer().PrinterName());
            EXPECT_FALSE(D->Edit1->isEnabled());
            D->RBtn3->setChecked(true);
            EXPECT_TRUE(D->Edit1->isEnabled());
            D->Edit1->setText(QLatin1String(C.From));
            D->Edit2->setMaxLength(8);
            D->Edit2->setText(qstrcmp(C.To, "BIG") == 0 ? Big : QString::fromLatin1(C.To));
            D->Edit3->setText(QLatin1String(C.Copies));
            D->CollateCheck->setChecked(C.Collate);
            kmtest::Press(D, "OKBtn");
            if (D->isVisible()) {
                Focus = D->focusWidget() ? D->focusWidget()->objectName() : QString();
                D->reject();
            }
        });
        // The program's own print dialog is not offered in the menu: its command is called.
        P->PrintBtnClick(2);
        if (C.Message) {
            ASSERT_EQ(Prompts->Shown().size(), 1);
            EXPECT_EQ(Prompts->Shown()[0].Message, GetLangStr(C.Message));
            EXPECT_EQ(Prompts->Shown()[0].Icon, MB_ICONERROR);
            EXPECT_EQ(Focus, QLatin1String(C.Focus));
            EXPECT_EQ(kmtest::LastCupsJobId(Queue), Before);
            continue;
        }
        EXPECT_EQ(Messages(), QString());
        const int Job = NewJob(Queue, Before);
        ASSERT_GT(Job, 0);
        EXPECT_EQ(kmtest::QpdfPageCount(kmtest::CupsJobFile(Job)), C.Pages);
        const QMap<QString, QString> A = kmtest::CupsJobAttributes(Queue, Job);
        EXPECT_EQ(A.value(QStringLiteral("copies")), QLatin1String(C.Copies));
        if (QLatin1String(C.Copies) != QLatin1String("1")) {
            EXPECT_EQ(A.value(QStringLiteral("multiple-document-handling")),
                      C.Collate ? QStringLiteral("separate-documents-collated-copies")
                                : QStringLiteral("separate-documents-uncollated-copies"));
        }
        // The next case starts from one copy again.
        QString Device;
        std::shared_ptr<TPrinterDeviceMode> Mode;
        Printer().GetPrinter(Device, Mode);
        Mode->dmCopies = 1;
    }
}

// The program's own print dialog follows what the printer can do: the copies only where it makes
// copies, no more than it makes, collation only where it collates and there is more than one
// page; another printer given to the open dialog changes them again.
TEST_F(PreviewPrint, OwnPrintDialogFollowsThePrintersCopiesAndCollation)
{
    struct TCase {
        qint32 MaxCopies;
        bool Collates;
        qint32 Pages;
        bool Copies;     // the copies can be set
        bool Collate;    // collation can be chosen
    };
    const TCase Cases[] = {
        {9999, true, 12, true, true},   {9999, true, 1, true, false}, {9999, false, 12, true, false},
        {1, true, 12, false, false},    {5, true, 2, true, true},     {0, false, 3, false, false},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.MaxCopies << (C.Collates ? " collates, " : ", ") << C.Pages << " pages");
        TPrnFrm Dlg(nullptr, C.Pages, false);
        Dlg.SetPrinter(QStringLiteral("Office"), C.MaxCopies, C.Collates);
        Dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dlg));
        EXPECT_EQ(Dlg.Label4->text(), QStringLiteral("Office"));
        for (QWidget* W : {static_cast<QWidget*>(Dlg.Edit3), static_cast<QWidget*>(Dlg.UpDown1),
                           static_cast<QWidget*>(Dlg.Label5)})
            EXPECT_EQ(W->isEnabled(), C.Copies) << W->objectName().toStdString();
        EXPECT_EQ(Dlg.UpDown1->maximum(), std::max(1, C.MaxCopies));
        EXPECT_EQ(kmtest::WhyNotPressable(&Dlg, QStringLiteral("CollateCheck")).empty(), C.Collate);
        if (C.Collate) {
            KM_PRESS(&Dlg, "CollateCheck");
            EXPECT_TRUE(Dlg.CollateCheck->isChecked());
        }
    }

    // One dialog, the printer changed while it is open.
    NewPrompts();
    TPrnFrm Dlg(nullptr, 12, false);
    Dlg.SetPrinter(QStringLiteral("Office"), 9999, true);
    Dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dlg));
    Dlg.Edit3->selectAll();
    QTest::keyClicks(Dlg.Edit3, QStringLiteral("20"));
    ASSERT_EQ(Dlg.Edit3->text(), QStringLiteral("20"));
    KM_PRESS(&Dlg, "CollateCheck");
    // The up-down counts on from the typed number.
    QTest::keyClick(Dlg.UpDown1, Qt::Key_Up);
    EXPECT_EQ(Dlg.Edit3->text(), QStringLiteral("21"));
    QTest::keyClick(Dlg.UpDown1, Qt::Key_Down);
    ASSERT_EQ(Dlg.Edit3->text(), QStringLiteral("20"));
    // A printer that makes at most five copies and does not collate.
    Dlg.SetPrinter(QStringLiteral("Basement"), 5, false);
    EXPECT_EQ(Dlg.Label4->text(), QStringLiteral("Basement"));
    EXPECT_EQ(Dlg.Edit3->text(), QStringLiteral("5"));
    EXPECT_EQ(Dlg.UpDown1->maximum(), 5);
    QTest::keyClick(Dlg.UpDown1, Qt::Key_Down);
    EXPECT_EQ(Dlg.Edit3->text(), QStringLiteral("4"));
    QTest::keyClick(Dlg.UpDown1, Qt::Key_Up);
    QTest::keyClick(Dlg.UpDown1, Qt::Key_Up);
    EXPECT_EQ(Dlg.Edit3->text(), QStringLiteral("5"));
    EXPECT_FALSE(Dlg.CollateCheck->isEnabled());
    EXPECT_TRUE(kmtest::WhyNotPressable(&Dlg, QStringLiteral("CollateCheck")).find("disabled") != std::string::npos);
    // More copies than it makes are refused, with the focus on the copies.
    Dlg.Edit3->selectAll();
    QTest::keyClicks(Dlg.Edit3, QStringLiteral("9"));
    KM_PRESS(&Dlg, "OKBtn");
    EXPECT_TRUE(Dlg.isVisible());
    ASSERT_EQ(Prompts->Shown().size(), 1);
    EXPECT_EQ(Prompts->Shown()[0].Message, GetLangStr(40794));
    EXPECT_EQ(Dlg.focusWidget(), Dlg.Edit3);
    // Back to a printer that makes copies and collates: collation is offered again.
    Dlg.SetPrinter(QStringLiteral("Office"), 9999, true);
    EXPECT_EQ(Dlg.Edit3->text(), QStringLiteral("9"));
    EXPECT_TRUE(Dlg.CollateCheck->isEnabled());
    // A printer without copies: the number is not asked for, and OK closes.
    Dlg.SetPrinter(QStringLiteral("Label printer"), 1, true);
    EXPECT_FALSE(Dlg.Edit3->isEnabled());
    EXPECT_FALSE(Dlg.CollateCheck->isEnabled());
    KM_PRESS(&Dlg, "OKBtn");
    EXPECT_FALSE(Dlg.isVisible());
    EXPECT_EQ(Dlg.result(), QDialog::Accepted);
    EXPECT_EQ(Prompts->Shown().size(), 1);
}

// The test queue, as the print command opens the dialog for it: its copies and collation are
// those the queue announces; a one-page report offers no collation.
TEST_F(PreviewPrint, OwnPrintDialogTakesTheQueuesAbilities)
{
    KM_REQUIRE_QUEUE(Queue, "KM_TEST_PRINTER");
    KM_REQUIRE_PROGRAM("ipptool");
    const QMap<QString, QString> Ipp = kmtest::CupsPrinterAttributes(Queue);
    const QString Copies = Ipp.value(QStringLiteral("copies-supported"));
    ASSERT_FALSE(Copies.isEmpty());
    const int Max = std::min(9999, Copies.section(u'-', -1).toInt());
    const bool Collates = Ipp.value(QStringLiteral("multiple-document-handling-supported"))
                              .split(u',')
                              .contains(QStringLiteral("separate-documents-collated-copies"));
    for (const char* Name : {"invoices.dtt", "customer-list.dtt"}) {
        SCOPED_TRACE(Name);
        if (!Form) {
            Open(Name);
        } else {
            Form->ClosePreview();
            Select(Name);
        }
        Form->RunPreview(retNone, QString());
        TPreviewFrm* P = PreviewFrm;
        ASSERT_NE(P, nullptr);
        const bool Pages = MainReport->PageCount() > 1;
        bool Seen = false;
        apptest::WhenShown<TPrnFrm>([&](TPrnFrm* D) {
            Seen = true;
            EXPECT_EQ(D->Label4->text(), Printer().PrinterName());
            EXPECT_EQ(D->Edit3->isEnabled(), Max > 1);
            EXPECT_EQ(D->UpDown1->maximum(), Max);
            EXPECT_EQ(D->CollateCheck->isEnabled(), Max > 1 && Collates && Pages);
            kmtest::Press(D, "CancelBtn");
        });
        const int Before = kmtest::LastCupsJobId(Queue);
        P->PrintBtnClick(2);
        EXPECT_TRUE(Seen);
        EXPECT_EQ(kmtest::LastCupsJobId(Queue), Before);
    }
}

// The platform's print dialog, scripted: the same printer prints the chosen range without a
// prompt; another printer that lacks the report's paper and duplex lists both under text 157;
// cancelling the prompt restores the printer, copies and orientation and prints nothing;
// accepting re-formats the preview and prints on the new printer.
TEST_F(PreviewPrint, SystemPrintDialogAndPrinterChange)
{
    KM_REQUIRE_QUEUE(Pdf, "KM_TEST_PRINTER");
    KM_REQUIRE_QUEUE(Trays, "KM_TEST_PRINTER_TRAYS");
    KM_REQUIRE_PRINT_TOOLS();
    TPreviewFrm* P = Preview("invoices.dtt");
    ASSERT_NE(P, nullptr);
    ASSERT_EQ(Printer().PrinterName(), Pdf);
    const int Count = MainReport->PageCount();
    ASSERT_GE(Count, 3);

    // Same printer, range 2 to 3.
    ExecPrintDialog = [](QWidget*, QPrinter& Out, qint32 From, qint32 To) {
        EXPECT_EQ(From, 1);
        EXPECT_GE(To, 3);
        Out.setPrintRange(QPrinter::PageRange);
        Out.setFromTo(2, 3);
        return true;
    };
    int Before = kmtest::LastCupsJobId(Pdf);
    bool Prompted = false;
    KM_PRESS(P, "NPrint");
    EXPECT_FALSE(P->PrinterChanged());
    int Job = NewJob(Pdf, Before);
    ASSERT_GT(Job, 0);
    EXPECT_EQ(kmtest::QpdfPageCount(kmtest::CupsJobFile(Job)), 2);

    // Another printer; the report asks for a paper, a bin and duplex the PDF queue lacks.
    Printer().SetPrinter(Trays, nullptr);
    MainReport->PageOptions()->SetPaperSizeName(QStringLiteral("KmNoSuchPaper"));
    MainReport->ReportOptions()->SetDuplexMode(dpmVert);
    QString Device;
    std::shared_ptr<TPrinterDeviceMode> Mode;
    Printer().GetPrinter(Device, Mode);
    Mode->dmCopies = 3;
    Mode->dmFields |= DM_COPIES;
    const TPrinterDeviceMode Saved = *Mode;
    ExecPrintDialog = [&Pdf](QWidget*, QPrinter& Out, qint32, qint32) {
        Out.setPrinterName(Pdf);
        Out.setPageOrientation(QPageLayout::Landscape);   // another page geometry too
        Out.setCopyCount(1);
        return true;
    };
    QString Note;
    for (bool Accept : {false, true}) {
        SCOPED_TRACE(Accept);
        Prompted = false;
        apptest::WhenShown<TPrnPromptFrm>([&](TPrnPromptFrm* D) {
            Prompted = true;
            EXPECT_TRUE(D->ChkApplySettings->isVisibleTo(D));
            EXPECT_TRUE(D->ChkApplySettings->isChecked());
            Note = D->Label2->text();
            Accept ? D->accept() : D->reject();
        });
        Before = kmtest::LastCupsJobId(Pdf);
        const int TraysBefore = kmtest::LastCupsJobId(Trays);
        KM_PRESS(P, "NPrint");
        EXPECT_TRUE(Prompted);
        EXPECT_TRUE(P->PrinterChanged());
        const QStringList Lines = Note.split(QStringLiteral("\r\n"));
        ASSERT_EQ(Lines.size(), 3) << Note.toStdString();
        EXPECT_EQ(Lines[0], GetLangStr(157));
        EXPECT_EQ(Lines[1], QStringLiteral("  ") + GetLangStr(40798).replace(QStringLiteral("%s"), QStringLiteral("KmNoSuchPaper")) + u'.');
        EXPECT_EQ(Lines[2], QStringLiteral("  ") + GetLangStr(40013) + QStringLiteral(": ") + GetLangStr(40797) + u'.');
        if (!Accept) {
            EXPECT_EQ(Printer().PrinterName(), Trays);
            Printer().GetPrinter(Device, Mode);
            EXPECT_EQ(Mode->dmCopies, Saved.dmCopies);
            EXPECT_EQ(Mode->dmOrientation, Saved.dmOrientation);
            EXPECT_EQ(kmtest::LastCupsJobId(Pdf), Before);
            EXPECT_EQ(kmtest::LastCupsJobId(Trays), TraysBefore);
            EXPECT_TRUE(MainReport->InPreview());
            continue;
        }
        EXPECT_EQ(Printer().PrinterName(), Pdf);
        EXPECT_TRUE(P->NPrintQuick->text().endsWith(QStringLiteral(" (") + Pdf + u')'));
        ASSERT_TRUE(MainReport->InPreview());
        Job = NewJob(Pdf, Before);
        ASSERT_GT(Job, 0);
        const QString File = kmtest::CupsJobFile(Job);
        EXPECT_EQ(kmtest::QpdfPageCount(File), MainReport->PageCount());
        // The PDF queue has no duplex: the job asks for none.
        EXPECT_EQ(kmtest::CupsJobAttributes(Pdf, Job).value(QStringLiteral("sides")), QString());
    }
}

// A queue added on the print server while the program runs (after it read its printers) and
// chosen in the system print dialog gets the job; the queue in use before gets none. The queue
// is added through the server's administration socket and removed again at the end.
TEST_F(PreviewPrint, AQueueAddedWhileTheProgramRunsGetsTheJobChosenForIt)
{
    KM_REQUIRE_QUEUE(Pdf, "KM_TEST_PRINTER");
    KM_REQUIRE_QUEUE(Admin, "KM_TEST_CUPS_ADMIN");
    KM_REQUIRE_PRINT_TOOLS();
    KM_REQUIRE_PROGRAM("lpadmin");
    const QString Ppd = QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd");
    KM_REQUIRE(QFileInfo::exists(Ppd), "no CUPS-PDF driver");
    TPreviewFrm* P = Preview("invoices.dtt");
    ASSERT_NE(P, nullptr);
    ASSERT_EQ(Printer().PrinterName(), Pdf);
    const QString Added = QStringLiteral("KM_TEST_ADDED_%1").arg(QCoreApplication::applicationPid());
    ASSERT_FALSE(Printer().Printers().contains(Added));
    auto Lpadmin = [&Admin](const QStringList& Args) {
        return kmtest::RunProcess(QStringLiteral("lpadmin"), QStringList{QStringLiteral("-h"), Admin} + Args);
    };
    const kmtest::ProcessResult Add = Lpadmin({QStringLiteral("-p"), Added, QStringLiteral("-E"), QStringLiteral("-v"),
                                               QStringLiteral("cups-pdf:/"), QStringLiteral("-P"), Ppd});
    ASSERT_EQ(Add.exitCode, 0) << Add.err.toStdString();
    const auto Remove = qScopeGuard([&] { Lpadmin({QStringLiteral("-x"), Added}); });

    bool Listed = false;
    ExecPrintDialog = [&](QWidget*, QPrinter& Out, qint32, qint32) {
        // The platform's dialog lists the new queue; the user picks it.
        Listed = QPrinterInfo::availablePrinterNames().contains(Added);
        Out.setPrinterName(Added);
        return true;
    };
    apptest::WhenShown<TPrnPromptFrm>([](TPrnPromptFrm* D) { D->accept(); });
    const int PdfBefore = kmtest::LastCupsJobId(Pdf);
    KM_PRESS(P, "NPrint");
    EXPECT_TRUE(Listed);
    EXPECT_EQ(Printer().PrinterName(), Added);
    // The new queue lists the job among its completed ones (it has no other).
    kmtest::ProcessResult Done;
    const QString JobLine = Added + u'-';
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            Done = kmtest::RunProcess(QStringLiteral("lpstat"),
                                      {QStringLiteral("-W"), QStringLiteral("completed"), QStringLiteral("-o"), Added});
            return QString::fromLocal8Bit(Done.out).startsWith(JobLine);
        },
        60000))
        << Done.out.toStdString() << Done.err.toStdString();
    // The queue in use before got no job of this report (others' tests print there too).
    EXPECT_EQ(kmtest::NewCupsJobNamed(Pdf, PdfBefore, Printer().Title, 3), 0);
}

// A page that cannot be drawn cancels the job instead of ending it: CUPS reports it cancelled,
// the error reaches the user and the preview is restored. The pages are read from the report's
// page file while they print; overwritten after page 2 with bytes that are no page records, page
// 3 cannot be read.
TEST_F(PreviewPrint, ADrawingErrorCancelsTheJob)
{
    KM_REQUIRE_QUEUE(Queue, "KM_TEST_PRINTER");
    KM_REQUIRE_PROGRAM("ipptool");
    TPreviewFrm* P = Preview("invoices.dtt");
    ASSERT_NE(P, nullptr) << Messages().toStdString();
    ASSERT_GE(MainReport->PageCount(), 5);
    const QString PageFile = MainReport->PageFileName();
    ASSERT_FALSE(PageFile.isEmpty());
    QTimer Cut;
    Cut.setInterval(0);
    QObject::connect(&Cut, &QTimer::timeout, [&] {
        if (Printer().Printing() && MainReport->CurrentPage() == 2) {
            QFile F(PageFile);
            if (F.open(QIODevice::ReadWrite))
                F.write(QByteArray(F.size(), '\xff'));
        }
    });
    const int Before = kmtest::LastCupsJobId(Queue);
    Cut.start();
    EXPECT_FALSE(P->PrintReport(1, MainReport->PageCount(), false));
    Cut.stop();
    ASSERT_EQ(Prompts->Shown().size(), 1) << Messages().toStdString();
    EXPECT_EQ(Prompts->Shown()[0].Icon, MB_ICONERROR);
    const int Job = kmtest::LastCupsJobId(Queue);
    ASSERT_GT(Job, Before);
    EXPECT_EQ(kmtest::WaitCupsJobEnd(Queue, Job), QStringLiteral("canceled"));
    EXPECT_FALSE(Printer().Printing());
    EXPECT_TRUE(P->StatusBar->isEnabled());
    EXPECT_EQ(P->StatusBar->Panel(0).Text, QString());
}

// Esc while a long job prints: text 40785, the job is cancelled before its next page, the
// printer object is not left printing and the preview prints again afterwards.
TEST_F(PreviewPrint, EscStopsALongPrint)
{
    KM_REQUIRE_QUEUE(Queue, "KM_TEST_PRINTER");
    KM_REQUIRE_PROGRAM("ipptool");
    TPreviewFrm* P = Preview("invoices.dtt");
    ASSERT_NE(P, nullptr);
    const int Count = MainReport->PageCount();
    ASSERT_GE(Count, 3);
    QString Status;
    int Ticks = 0;
    QTimer Esc;
    Esc.setInterval(0);
    QObject::connect(&Esc, &QTimer::timeout, [&] {
        if (++Ticks == 2) {
            QKeyEvent Key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(P, &Key);
            Status = P->StatusBar->Panel(0).Text;
        }
    });
    const int Before = kmtest::LastCupsJobId(Queue);
    Esc.start();
    EXPECT_FALSE(P->PrintReport(1, Count, false));
    Esc.stop();
    EXPECT_EQ(Status, GetLangStr(40785));
    const int Job = kmtest::LastCupsJobId(Queue);
    ASSERT_GT(Job, Before);
    EXPECT_EQ(kmtest::WaitCupsJobEnd(Queue, Job), QStringLiteral("canceled"));
    EXPECT_FALSE(Printer().Printing());
    EXPECT_TRUE(MainReport->InPreview());
    EXPECT_TRUE(P->StatusBar->isEnabled());
    EXPECT_TRUE(P->PrintReport(1, 1, false));
}

// A file printed raw reaches the queue byte for byte; a missing file shows text 28 with the
// quoted name and makes no job.
TEST_F(PreviewPrint, RawFilePrinting)
{
    KM_REQUIRE_QUEUE(Queue, "KM_TEST_PRINTER");
    KM_REQUIRE_PRINT_TOOLS();
    Printer().SetPrinter(Queue, nullptr);
    const QString File = FConfig.path() + QStringLiteral("/page.ps");
    QByteArray Data("%!PS-Adobe-3.0\n/Helvetica findfont 20 scalefont setfont 72 700 moveto (KmRawPrint) show showpage\n");
    for (int B = 128; B < 256; ++B)
        Data.append(char(B));
    Data.append("\n%%EOF\n");
    QFile Out(File);
    ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
    Out.write(Data);
    Out.close();
    int Before = kmtest::LastCupsJobId(Queue);
    EXPECT_TRUE(PrintFileRaw(File, Printer().PrinterIndex()));
    EXPECT_EQ(Messages(), QString());
    const int Job = NewJob(Queue, Before, QCoreApplication::applicationName() + QStringLiteral(": ") + File);
    ASSERT_GT(Job, 0);
    EXPECT_EQ(kmtest::ReadAll(kmtest::CupsJobFile(Job)), Data);

    Before = kmtest::LastCupsJobId(Queue);
    const QString Missing = FConfig.path() + QStringLiteral("/no such file.ps");
    EXPECT_FALSE(PrintFileRaw(Missing, Printer().PrinterIndex()));
    ASSERT_EQ(Prompts->Shown().size(), 1);
    EXPECT_EQ(Prompts->Shown()[0].Message, GetLangStr(28) + QStringLiteral("\r\n\"") + Missing + u'"');
    EXPECT_EQ(Prompts->Shown()[0].Icon, MB_ICONERROR);
    EXPECT_EQ(kmtest::LastCupsJobId(Queue), Before);
}

// The print dialogs take every caption from the loaded pack: in each language the captions are
// the pack's texts, and the packs other than English translate them. With KM_SHOT_DIR set the
// dialogs are saved there as pictures to look at.
TEST_F(PreviewPrint, DialogTextsComeFromEveryPack)
{
    const QString Shots = qEnvironmentVariable("KM_SHOT_DIR");
    QMap<QString, QString> English;
    for (qint32 Lang = 0; Lang < 6; ++Lang) {
        SCOPED_TRACE(Lang);
        qint32 Index = Lang;
        ASSERT_TRUE(LoadLanguagePack(false, Index));
        TPrnFrm Own(nullptr, 12, true);
        TPrnPromptFrm Prompt(nullptr);
        Prompt.ChkApplySettings->show();
        Prompt.SetNote(QStringLiteral("  ") + Format(GetLangStr(40798), {QStringLiteral("A3")}) + u'.');
        const QMap<QString, QString> Texts = {
            {QStringLiteral("PrnFrm"), Own.windowTitle()},       {QStringLiteral("RBtn3"), Own.RBtn3->text()},
            {QStringLiteral("Label5"), Own.Label5->text()},      {QStringLiteral("ModeOwn"), Own.ModeOwn->text()},
            {QStringLiteral("Label2"), Own.Label2->text()},      {QStringLiteral("Prompt"), Prompt.windowTitle()},
            {QStringLiteral("Label1"), Prompt.Label1->text()},   {QStringLiteral("Chk"), Prompt.ChkApplySettings->text()},
            {QStringLiteral("Note"), Prompt.Label2->text()}};
        // Stretch printing set: the stretched mode is chosen and explained.
        EXPECT_TRUE(Own.ModeStretch->isChecked());
        EXPECT_EQ(Own.Label2->text(), GetLangStr(40791));
        EXPECT_EQ(Own.Edit1->maxLength(), 2);
        EXPECT_EQ(Own.Edit2->text(), QStringLiteral("12"));
        EXPECT_EQ(Own.windowTitle(), GetLangStr(40751));
        EXPECT_EQ(Prompt.Label1->text(), GetLangStr(58));
        EXPECT_TRUE(Prompt.Label2->text().startsWith(GetLangStr(157) + QStringLiteral("\r\n")));
        for (auto It = Texts.begin(); It != Texts.end(); ++It) {
            EXPECT_FALSE(It.value().isEmpty()) << It.key().toStdString();
            if (Lang == 0)
                English[It.key()] = It.value();
            else
                EXPECT_NE(It.value(), English.value(It.key())) << It.key().toStdString();
        }
        if (!Shots.isEmpty()) {
            for (QWidget* W : std::initializer_list<QWidget*>{&Own, &Prompt}) {
                W->show();
                QCoreApplication::processEvents();
                W->grab().save(QStringLiteral("%1/%2-%3.png").arg(Shots, W->objectName()).arg(Lang));
            }
        }
    }
    qint32 Index = 0;
    LoadLanguagePack(false, Index);
}

// The printer settings view on the queue with bins and duplex: the printer, the paper with its
// size in printer pixels, the orientation, the bin and the duplex mode the printer object holds;
// the PDF queue shows duplex as not supported.
TEST_F(PreviewPrint, PrinterSettingsView)
{
    KM_REQUIRE_QUEUE(Pdf, "KM_TEST_PRINTER");
    KM_REQUIRE_QUEUE(Trays, "KM_TEST_PRINTER_TRAYS");
    TPreviewFrm* P = Preview("customer-list.dtt");
    ASSERT_NE(P, nullptr);
    for (const QString& Queue : {Trays, Pdf}) {
        SCOPED_TRACE(Queue.toStdString());
        Printer().SetPrinter(Queue, nullptr);
        TPrinterChoices Bins;
        GetPrinterBinList(Bins, Printer().PrinterIndex());
        if (!Bins.isEmpty())
            SetPrinterBin(Bins.last().Id);
        if (PrinterSupportsDuplex())
            SetPrinterDuplexMode(2);
        QString Device;
        std::shared_ptr<TPrinterDeviceMode> Mode;
        Printer().GetPrinter(Device, Mode);
        Mode->dmOrientation = DMORIENT_LANDSCAPE;
        Mode->dmFields |= DM_ORIENTATION;
        const QSize Pixels = Printer().PageSizePixels();
        QStringList Values;
        apptest::WhenShown<TPrnSettingsFrm>([&Values](TPrnSettingsFrm* D) {
            for (int I = 0; I < 10; ++I)
                Values << D->Labels[I]->text();
            kmtest::Press(D, "OKBtn");
        });
        KM_PRESS(P, "NCheckPrnSettings");
        ASSERT_EQ(Values.size(), 10);
        EXPECT_EQ(Values[0], GetLangStr(40004) + u':');
        EXPECT_EQ(Values[1], Queue);
        EXPECT_EQ(Values[3], GetCurrentPaperName() + QStringLiteral(" (%1 x %2 pixels)").arg(Pixels.width()).arg(Pixels.height()));
        EXPECT_GT(Pixels.width(), Pixels.height());
        EXPECT_EQ(Values[5], GetLangStr(40085));
        EXPECT_EQ(Values[7], Bins.isEmpty() ? QString() : Bins.last().Name);
        EXPECT_EQ(Values[9], Queue == Trays ? QStringLiteral("Horizontal") : GetLangStr(40797));
    }
}

// Without any printer the print commands show text 78 and print nothing.
TEST_F(PreviewPrint, NoPrinterInstalled)
{
    TPreviewFrm* P = Preview("customer-list.dtt");
    ASSERT_NE(P, nullptr);
    const QByteArray Old = qgetenv("CUPS_SERVER");
    qputenv("CUPS_SERVER", "127.0.0.1:9");   // nothing listens there
    cupsSetServer(nullptr);
    Printer().Refresh();
    for (int Tag : {0, 1, 2, 3}) {
        Prompts.reset();
        Prompts = std::make_unique<TPromptScript>();
        // Each print command as the user reaches it; the program's own dialog is not offered in
        // the menu, so its command is called.
        const char* Command[] = {"PrintBtn", "NPrint", nullptr, "NPrintFromFile"};
        if (Command[Tag]) {
            KM_PRESS(P, Command[Tag]);
        } else {
            P->PrintBtnClick(Tag);
        }
        ASSERT_EQ(Prompts->Shown().size(), 1) << Tag;
        EXPECT_EQ(Prompts->Shown()[0].Message, GetLangStr(78));
        EXPECT_EQ(Prompts->Shown()[0].Icon, MB_ICONERROR);
    }
    qputenv("CUPS_SERVER", Old);
    cupsSetServer(nullptr);
    Printer().Refresh();
}

// The print-a-file command: the file prompt with text 40774, its file printed raw on the printer
// that was current.
TEST_F(PreviewPrint, PrintAFileCommand)
{
    KM_REQUIRE_QUEUE(Queue, "KM_TEST_PRINTER");
    TPreviewFrm* P = Preview("customer-list.dtt");
    ASSERT_NE(P, nullptr);
    Printer().SetPrinter(Queue, nullptr);
    const QString File = FConfig.path() + QStringLiteral("/cmd.ps");
    const QByteArray Data("%!PS-Adobe-3.0\n/Helvetica findfont 20 scalefont setfont 72 700 moveto (KmCmd) show showpage\n");
    QFile Out(File);
    ASSERT_TRUE(Out.open(QIODevice::WriteOnly));
    Out.write(Data);
    Out.close();
    QString Label;
    apptest::WhenShown<TFileFrm>([&](TFileFrm* D) {
        Label = D->Label1->text();
        D->FileEdit->setEditText(File);
        kmtest::Press(D, "OkBtn");
    });
    const int Before = kmtest::LastCupsJobId(Queue);
    KM_PRESS(P, "NPrintFromFile");
    EXPECT_EQ(Label, GetLangStr(40774));
    EXPECT_EQ(Messages(), QString());
    const int Job = NewJob(Queue, Before, QCoreApplication::applicationName() + QStringLiteral(": ") + File);
    ASSERT_GT(Job, 0);
    EXPECT_EQ(kmtest::ReadAll(kmtest::CupsJobFile(Job)), Data);
}

// Print to file in the platform's print dialog: the chosen pages go to the file, no job reaches
// the queue, and the next print goes to the queue again.
TEST_F(PreviewPrint, SystemPrintDialogPrintToFile)
{
    KM_REQUIRE_QUEUE(Queue, "KM_TEST_PRINTER");
    KM_REQUIRE_PROGRAM("qpdf");
    TPreviewFrm* P = Preview("invoices.dtt");
    ASSERT_NE(P, nullptr);
    ASSERT_GE(MainReport->PageCount(), 3);
    const QString File = FConfig.path() + QStringLiteral("/printed.pdf");
    ExecPrintDialog = [&File](QWidget*, QPrinter& Out, qint32, qint32) {
        Out.setOutputFormat(QPrinter::PdfFormat);
        Out.setOutputFileName(File);
        Out.setPrintRange(QPrinter::PageRange);
        Out.setFromTo(1, 3);
        return true;
    };
    const int Before = kmtest::LastCupsJobId(Queue);
    KM_PRESS(P, "NPrint");
    EXPECT_EQ(Messages(), QString());
    EXPECT_EQ(kmtest::QpdfPageCount(File), 3);
    EXPECT_EQ(kmtest::LastCupsJobId(Queue), Before);
    EXPECT_EQ(Printer().PrinterName(), Queue);
    EXPECT_TRUE(P->PrintReport(1, 1, false));
    EXPECT_GT(NewJob(Queue, Before), Before);
}
