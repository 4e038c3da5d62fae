// Exporting from the preview as a user does it: an export menu item opens the options dialog on
// its format, the options are set and OK pressed, and the file written is read back by tools of
// its own (pdfinfo, qpdf, pdftotext, openpyxl, Python's HTML parser and csv module, Pillow, the
// engine for prepared reports). Also the dialog's checks (passwords, page ranges), the recently
// used files, the file name following the format, failures, and the dialog embedded in a panel
// that hands an export request to a new preview run.
#include <gtest/gtest.h>

#include "ExpOptions.h"
#include "KMButton.h"
#include "Password.h"
#include "../dialogs/DialogTestSupport.h"
#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "KMReport_Options.h"
#include "KMReport_Printable.h"
#include "Prompt.h"
#include "TStatusBar.h"
#include "Unit1.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmReportExport.h"
#include "kmSettingsStore.h"
#include "kmStringGrid.h"
#include "kmTestSupport.h"
#include "kmUserPath.h"
#include "kmImageList.h"
#include "../main/AppTestSupport.h"
#include "../dialogs/DialogTestSupport.h"
#include "PreviewTestSupport.h"
#include "repview.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Example(const char* Name)
{
    return QDir::cleanPath(QStringLiteral(KM_PROGRAM_DIR) + QStringLiteral("/../examples/reports/") +
                           QLatin1String(Name));
}

// The order lines report's data set condition.
const char* const OrderLinesWhere = "WHERE order_date >= '2025-07-01' AND status <> 'cancelled'";

// Runs Act on the export options dialog once it shows (Act sets options and presses OK); a
// dialog still open afterwards is cancelled.
void WhenDialogShows(std::function<void(TExpOptionsFrm& D)> Act)
{
    apptest::WhenShown<TExpOptionsFrm>([Act](TExpOptionsFrm* D) {
        Act(*D);
        if (ExpOptionsFrm && ExpOptionsFrm->isVisible())
            ExpOptionsFrm->reject();
    });
}

// The JSON that a Python script prints, as an array.
QJsonArray PythonJson(const QString& Script, const QStringList& Args)
{
    const kmtest::ProcessResult R = kmtest::RunPython(Script, Args);
    EXPECT_EQ(R.exitCode, 0) << R.err.toStdString();
    return QJsonDocument::fromJson(R.out).array();
}

// The rows of cells of a file read by Python's csv module with the separator given.
QJsonArray CsvRows(const QString& File, const QString& Separator)
{
    return PythonJson(QStringLiteral("import csv, json, sys\n"
                                     "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                                     "    rows = list(csv.reader(f, delimiter=sys.argv[2]))\n"
                                     "print(json.dumps(rows))\n"),
                      {File, Separator});
}

// The rows of the first table of an HTML file, each a list of cell texts, read by html.parser.
QJsonArray HtmlTableRows(const QString& File)
{
    return PythonJson(QStringLiteral("import json, sys\n"
                                     "from html.parser import HTMLParser\n"
                                     "class P(HTMLParser):\n"
                                     "    def __init__(self):\n"
                                     "        super().__init__(); self.rows = []; self.cell = None\n"
                                     "    def handle_starttag(self, tag, attrs):\n"
                                     "        if tag == 'tr': self.rows.append([])\n"
                                     "        elif tag in ('td', 'th'): self.cell = ''\n"
                                     "    def handle_endtag(self, tag):\n"
                                     "        if tag in ('td', 'th') and self.rows:\n"
                                     "            self.rows[-1].append(' '.join(self.cell.split())); self.cell = None\n"
                                     "    def handle_data(self, data):\n"
                                     "        if self.cell is not None: self.cell += data\n"
                                     "p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read())\n"
                                     "print(json.dumps(p.rows))\n"),
                      {File});
}

// The cells of the rows without their empty cells.
QList<QStringList> Filled(const QJsonArray& Rows)
{
    QList<QStringList> Out;
    for (const QJsonValue& Row : Rows) {
        QStringList Cells;
        for (const QJsonValue& C : Row.toArray())
            if (!C.toString().trimmed().isEmpty())
                Cells << C.toString().trimmed();
        Out << Cells;
    }
    return Out;
}

const QStringList ColumnHeaders = {QStringLiteral("Order"), QStringLiteral("Date"),  QStringLiteral("SKU"),
                                   QStringLiteral("Product"), QStringLiteral("Qty"), QStringLiteral("Price"),
                                   QStringLiteral("Disc."),   QStringLiteral("Amount")};

QString Pdf(const char* Tool, const QString& File, QStringList Args = {})
{
    Args << File;
    if (QLatin1String(Tool) == QLatin1String("pdftotext"))
        Args << QStringLiteral("-");
    const kmtest::ProcessResult R = kmtest::RunProcess(QLatin1String(Tool), Args);
    EXPECT_EQ(R.exitCode, 0) << Tool << ": " << R.err.toStdString();
    return QString::fromUtf8(R.out);
}

class ExportFromPreview : public apptest::TPreviewFixture {
protected:
    void SetUp() override
    {
        TPreviewFixture::SetUp();
        Settings.ExportOpenFile = false;
        Settings.LastExportFolder = FConfig.path();
        ExportDocTitle.clear();
        ExportAuthor.clear();
        ExportPageRangeChosen = false;
        // The desktop never opens a file in a test: the files handed to it are collected.
        FOldOpenUrl = TPreviewFrm::OpenUrl;
        TPreviewFrm::OpenUrl = [this](const QUrl& Url) {
            Opened << Url;
            return true;
        };
    }
    void TearDown() override
    {
        CloseExportOptions();
        TPreviewFixture::TearDown();
        TPreviewFrm::OpenUrl = FOldOpenUrl;
    }
    void Open()
    {
        OpenWindow();
        QCoreApplication::processEvents();
        // The window has read the settings: the export settings of the test come now.
        Settings.ExportOpenFile = false;
        Settings.LastExportFolder = FConfig.path();
    }
    TPreviewFrm* RunPreview()
    {
        Form->RunPreview(retNone, QString());
        return PreviewFrm;
    }
    // The report of Records records on a page each: the customer list over generated rows,
    // its data band starting a new page for every record but the first.
    void MakePagePerRecordReport(int Records)
    {
        Select("customer-list.dtt");
        MainReport->DataOptions()->SetDatasetText(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "SELECT i AS customer_no, 'Customer ' || i AS name, '' AS town, 'DE' AS country, "
                           "'2020-01-01' AS customer_since, 100 AS credit_limit FROM n")
                .arg(Records));
        MainReport->Bands(biData)->SetForceNewPage(true);
    }
    // Chooses the export item from the context menu's export sub-menu, lets Act fill the
    // dialog and press OK.
    void Export(TkmMenuItem* Item, std::function<void(TExpOptionsFrm& D)> Act)
    {
        WhenDialogShows(std::move(Act));
        EXPECT_TRUE(kmtest::Press(PreviewFrm, Item->objectName()));
        QCoreApplication::processEvents();
    }
    QString Sql(const QString& Query) const { return kmtest::SqliteCli(QStringLiteral(KM_EXAMPLE_DB), Query); }
    QString File(const QString& Name) const { return FConfig.path() + u'/' + Name; }

    QList<QUrl> Opened;
    std::function<bool(const QUrl&)> FOldOpenUrl;
};

} // namespace

// One row per format and options, exported from the preview of the order lines report through
// the menu item and the dialog, and read back by an independent reader.
TEST_F(ExportFromPreview, FormatsAndOptionsReadBackByTheirReaders)
{
    KM_REQUIRE_PROGRAM("pdfinfo");
    KM_REQUIRE_PROGRAM("pdftotext");
    KM_REQUIRE_PROGRAM("qpdf");
    Open();
    Select("order-lines-by-customer.dtt");
    TPreviewFrm* P = RunPreview();
    ASSERT_NE(P, nullptr) << Messages().toStdString();
    const int Pages = MainReport->PageCount();
    ASSERT_GE(Pages, 4);
    const QStringList Customers =
        Sql(QStringLiteral("SELECT customer_name FROM order_line_details %1 GROUP BY customer_no ORDER BY customer_no "
                           "LIMIT 3")
                .arg(QLatin1String(OrderLinesWhere)))
            .split(u'\n');
    ASSERT_EQ(Customers.size(), 3);
    const double GrandTotal =
        Sql(QStringLiteral("SELECT round(SUM(amount), 2) FROM order_line_details %1").arg(QLatin1String(OrderLinesWhere)))
            .toDouble();
    ASSERT_GT(GrandTotal, 0);

    // The height of one page picture, from the engine's own export of one page.
    const QString OnePage = File(QStringLiteral("one.png"));
    ExportPagesToImage(*MainReport, OnePage, retPng, false, false, false, 2, 2, {});
    const int PageH = QImage(OnePage).height();
    ASSERT_GT(PageH, 100);

    struct TCase {
        const char* Name;
        TkmMenuItem* TPreviewFrm::*Item;
        std::function<void(TExpOptionsFrm&)> Set;
        std::function<void(const QString& FileName)> Check;
    };
    auto Separator = [](QRadioButton* TExpOptionsFrm::*Button, const char* Other = "") {
        return [Button, Other](TExpOptionsFrm& D) {
            (D.*Button)->setChecked(true);
            D.SepEdit->setText(QLatin1String(Other));
        };
    };
    auto CsvCheck = [](const QString& Sep) {
        return [Sep](const QString& F) {
            const QList<QStringList> Rows = Filled(CsvRows(F, Sep));
            EXPECT_TRUE(Rows.contains(ColumnHeaders)) << "no header row of 8 columns split at '" << Sep.toStdString()
                                                      << "'";
        };
    };
    const std::vector<TCase> Cases = {
        {"pdf", &TPreviewFrm::NPDF,
         [](TExpOptionsFrm& D) {
             D.AuthorEdit->setText(QStringLiteral("Ann Author"));
             D.DocTitleEdit->setText(QStringLiteral("Lines of July"));
         },
         [&](const QString& F) {
             const QString Info = Pdf("pdfinfo", F);
             EXPECT_TRUE(Info.contains(QRegularExpression(QStringLiteral("Title:\\s+Lines of July")))) << Info.toStdString();
             EXPECT_TRUE(Info.contains(QRegularExpression(QStringLiteral("Author:\\s+Ann Author")))) << Info.toStdString();
             EXPECT_EQ(Pdf("qpdf", F, {QStringLiteral("--show-npages")}).trimmed().toInt(), Pages);
             const QString Text = Pdf("pdftotext", F);
             for (const QString& C : Customers)
                 EXPECT_TRUE(Text.contains(C)) << C.toStdString();
         }},
        {"xlsx", &TPreviewFrm::NXLSX, [](TExpOptionsFrm&) {},
         [&](const QString& F) {
             // The exporter writes the report's texts as they are printed: the total is the
             // formatted text of the cell right of "Grand total".
             const QJsonArray Totals = PythonJson(
                 QStringLiteral("import json, sys, warnings, openpyxl\n"
                                "warnings.simplefilter('ignore')\n"
                                "out = []\n"
                                "for ws in openpyxl.load_workbook(sys.argv[1]).worksheets:\n"
                                "    for row in ws.iter_rows(values_only=True):\n"
                                "        if 'Grand total' in row:\n"
                                "            out += [v for v in row[row.index('Grand total') + 1:] if v is not None]\n"
                                "print(json.dumps(out))\n"),
                 {F});
             ASSERT_EQ(Totals.size(), 1) << QJsonDocument(Totals).toJson().toStdString();
             const QJsonValue V = Totals[0];
             const double Total = V.isDouble() ? V.toDouble() : V.toString().remove(u',').toDouble();
             EXPECT_NEAR(Total, GrandTotal, 0.005) << QJsonDocument(Totals).toJson().toStdString();
         }},
        {"html divisions", &TPreviewFrm::NHTML, [](TExpOptionsFrm& D) { D.rbLayoutDivs->setChecked(true); },
         [&](const QString& F) {
             const QString Html = QString::fromUtf8(apptest::FileBytes(F));
             EXPECT_TRUE(Html.contains(QStringLiteral("<div"), Qt::CaseInsensitive));
             EXPECT_TRUE(Html.contains(Customers.first().toHtmlEscaped())) << Customers.first().toStdString();
             EXPECT_EQ(Settings.ExportLayout, QStringLiteral("DIVISIONS"));
         }},
        {"html table", &TPreviewFrm::NHTML, [](TExpOptionsFrm& D) { D.rbLayoutTable->setChecked(true); },
         [&](const QString& F) {
             const QList<QStringList> Rows = Filled(HtmlTableRows(F));
             EXPECT_TRUE(Rows.contains(ColumnHeaders)) << Rows.size() << " rows";
             bool Total = false;
             for (const QStringList& R : Rows)
                 Total = Total || (R.size() == 2 && R[0] == QStringLiteral("Grand total"));
             EXPECT_TRUE(Total);
             EXPECT_EQ(Settings.ExportLayout, QStringLiteral("TABLE"));
         }},
        {"text tab", &TPreviewFrm::NText, Separator(&TExpOptionsFrm::SepBtn1), CsvCheck(QStringLiteral("\t"))},
        {"text blank", &TPreviewFrm::NText, Separator(&TExpOptionsFrm::SepBtn2), CsvCheck(QStringLiteral(" "))},
        {"text comma", &TPreviewFrm::NText, Separator(&TExpOptionsFrm::SepBtn3), CsvCheck(QStringLiteral(","))},
        {"text semicolon", &TPreviewFrm::NText, Separator(&TExpOptionsFrm::SepBtn4), CsvCheck(QStringLiteral(";"))},
        {"text other", &TPreviewFrm::NText, Separator(&TExpOptionsFrm::SepBtn5, "|"), CsvCheck(QStringLiteral("|"))},
        {"text other blank", &TPreviewFrm::NText, Separator(&TExpOptionsFrm::SepBtn5, " "),
         CsvCheck(QStringLiteral("\t"))},
        {"png pages 2 to 3 grey", &TPreviewFrm::NPNG,
         [](TExpOptionsFrm& D) {
             D.chkGrayScale->setChecked(true);
             D.chkSeparatePages->setChecked(true);
             D.RBtn3->setChecked(true);
             D.Edit3->setText(QStringLiteral("2"));
             D.Edit4->setText(QStringLiteral("3"));
         },
         [&](const QString& F) {
             const QJsonArray Info = PythonJson(
                 QStringLiteral("import json, sys\nfrom PIL import Image\n"
                                "im = Image.open(sys.argv[1]); fmt = im.format; im = im.convert('RGB')\n"
                                "w, h = im.size\n"
                                "pts = [(x * w // 23, y * h // 41) for x in range(23) for y in range(41)]\n"
                                "colour = sum(1 for p in pts if len(set(im.getpixel(p))) > 1)\n"
                                "ink = sum(1 for p in pts if im.getpixel(p) != (255, 255, 255))\n"
                                "print(json.dumps([fmt, w, h, colour, ink]))\n"),
                 {F});
             ASSERT_EQ(Info.size(), 5);
             EXPECT_EQ(Info[0].toString(), QStringLiteral("PNG"));
             EXPECT_EQ(Info[2].toInt(), 2 * PageH + 1);
             EXPECT_EQ(Info[3].toInt(), 0) << "sampled pixels that are not grey";
             EXPECT_GT(Info[4].toInt(), 0) << "no ink sampled";
         }},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        NewPrompts();
        QString Target;
        Export(P->*C.Item, [&](TExpOptionsFrm& D) {
            // Only the format of the item is offered.
            int Shown = 0;
            for (int I = 0; I < D.pgcFileType->count(); ++I)
                Shown += D.pgcFileType->isTabVisible(I) ? 1 : 0;
            EXPECT_EQ(Shown, 1);
            EXPECT_TRUE(D.pgcFileType->isTabVisible(TExpOptionsFrm::PageIndexOfType(D.ExportType)));
            C.Set(D);
            Target = File(QStringLiteral("out_%1.%2")
                              .arg(QString::fromLatin1(C.Name).replace(u' ', u'_'),
                                   ExportFormatFileExt(D.ExportType, false)));
            D.FileEdit->setEditText(Target);
            kmtest::Press(&D, "OKBtn");
        });
        ASSERT_TRUE(QFileInfo::exists(Target)) << Target.toStdString() << "\n" << Messages().toStdString();
        ASSERT_EQ(Prompts->Shown().size(), 1) << Messages().toStdString();
        EXPECT_EQ(Prompts->Shown().first().Icon, MB_ICONINFORMATION);
        EXPECT_EQ(Prompts->Shown().first().Message, QStringLiteral("The report was exported to the file %1.").arg(Target));
        EXPECT_EQ(P->StatusBar->Panel(0).Text, QString());
        C.Check(Target);
    }
    EXPECT_TRUE(Opened.isEmpty());
    EXPECT_EQ(Settings.LastExportType, retPng);
    EXPECT_EQ(Settings.ExportTextSeparator, QStringLiteral("\t"));  // the blank "other" entry

    // With "open the file" the desktop is handed the file.
    NewPrompts();
    const QString Pdf2 = File(QStringLiteral("opened.pdf"));
    Export(P->NPDF, [&](TExpOptionsFrm& D) {
        D.chkOpenFile->setChecked(true);
        D.FileEdit->setEditText(Pdf2);
        kmtest::Press(&D, "OKBtn");
    });
    ASSERT_EQ(Opened.size(), 1);
    EXPECT_EQ(Opened.first(), QUrl::fromLocalFile(Pdf2));
    EXPECT_TRUE(Settings.ExportOpenFile);
    Settings.ExportOpenFile = false;
}

// The invoices as a user exports them once they have formatted: the Export drop-down, PDF from
// the menu it opens, OK in the options dialog; and the context menu's Export > XLSX. Both files
// are read by their own readers, which find the invoice total. The drop-down shows each format
// with its picture.
TEST_F(ExportFromPreview, InvoicesFromTheDropDownAndTheContextMenu)
{
    KM_REQUIRE_PROGRAM("pdftotext");
    Open();
    Select("invoices.dtt");
    TPreviewFrm* P = RunPreview();
    ASSERT_NE(P, nullptr) << Messages().toStdString();
    ASSERT_FALSE(P->Formatting);
    ASSERT_GT(MainReport->PageCount(), 1);
    const QString Total = QStringLiteral("411.69");

    const QString PdfFile = File(QStringLiteral("invoices.pdf"));
    TkmReportExportType Offered = retNone;
    WhenDialogShows([&](TExpOptionsFrm& D) {
        Offered = D.ExportType;
        D.FileEdit->setEditText(PdfFile);
        kmtest::Press(&D, "OKBtn");
    });
    ASSERT_TRUE(kmtest::PressDropDown(P, QStringLiteral("SaveBtn")));
    QMenu* Menu = kmtest::OpenPopupMenu();
    ASSERT_NE(Menu, nullptr);
    EXPECT_EQ(Menu, P->FileTypePopup);
    // The format pictures: each item shows the picture of its export type code minus 1, and the
    // pictures differ from format to format.
    EXPECT_EQ(P->FileTypePopup->Look.Images, Form->ExportImages());
    ASSERT_NE(Form->ExportImages(), nullptr);
    EXPECT_EQ(Form->ExportImages()->Count(), 11);
    const QImage Shown = Menu->grab().toImage();
    QList<QImage> Cells;
    for (QAction* A : Menu->actions()) {
        auto* I = qobject_cast<TkmMenuItem*>(A);
        if (!I || !I->isVisible())
            continue;
        EXPECT_EQ(I->ImageIndex(), qint32(TPreviewFrm::ExportTypeOfTag(I->property("Tag").toInt())) - 1)
            << I->objectName().toStdString();
        const QRect R = Menu->actionGeometry(I);
        Cells << Shown.copy(QRect(R.x() + 1, R.y() + (R.height() - 16) / 2, 16, 16));
    }
    ASSERT_EQ(Cells.size(), 10);
    for (int I = 0; I < Cells.size(); ++I)
        for (int J = I + 1; J < Cells.size(); ++J)
            EXPECT_NE(Cells[I], Cells[J]) << I << " " << J;
    ASSERT_TRUE(kmtest::ChooseFromOpenMenu(QStringLiteral("NPDF")));
    EXPECT_EQ(Offered, retPdf);
    ASSERT_TRUE(QFileInfo::exists(PdfFile)) << Messages().toStdString();
    EXPECT_TRUE(Pdf("pdftotext", PdfFile).contains(Total));
    EXPECT_EQ(Prompts->Shown().size(), 1) << Messages().toStdString();

    NewPrompts();
    const QString Workbook = File(QStringLiteral("invoices.xlsx"));
    WhenDialogShows([&](TExpOptionsFrm& D) {
        Offered = D.ExportType;
        D.FileEdit->setEditText(Workbook);
        kmtest::Press(&D, "OKBtn");
    });
    KM_PRESS(P, "NXLSX");
    EXPECT_EQ(Offered, retXlsx);
    ASSERT_TRUE(QFileInfo::exists(Workbook)) << Messages().toStdString();
    const kmtest::ProcessResult R = kmtest::RunPython(
        QStringLiteral("import sys, warnings, openpyxl\n"
                       "warnings.simplefilter('ignore')\n"
                       "hits = 0\n"
                       "for ws in openpyxl.load_workbook(sys.argv[1]).worksheets:\n"
                       "    for row in ws.iter_rows(values_only=True):\n"
                       "        for v in row:\n"
                       "            if isinstance(v, (int, float)) and abs(v - 411.69) < 0.005: hits += 1\n"
                       "            elif isinstance(v, str) and '411.69' in v: hits += 1\n"
                       "print(hits)\n"),
        {Workbook});
    EXPECT_EQ(R.exitCode, 0) << R.err.toStdString();
    EXPECT_GE(QString::fromUtf8(R.out).trimmed().toInt(), 1) << R.out.toStdString();
}

// Prepared report with a password: it reopens only with it; exported again from its own preview
// without touching the box it keeps the password; unchecking removes it; two different entries
// are refused and write nothing.
TEST_F(ExportFromPreview, PreparedReportPasswordIsKeptReplacedOrRemoved)
{
    Open();
    // The report lies in a folder repository of its own, where the prepared reports go too.
    const QString Folder = File(QStringLiteral("reports"));
    ASSERT_TRUE(QDir().mkpath(Folder));
    ASSERT_TRUE(QFile::copy(Example("customer-list.dtt"), Folder + QStringLiteral("/customer-list.dtt")));
    // The template names its database beside its folder.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KM_EXAMPLE_DB), File(QStringLiteral("kestrimund.sqlite"))));
    Form->SetDirectory(Folder);
    ASSERT_TRUE(Form->SearchFile(QStringLiteral("customer-list.dtt")));
    auto GridFiles = [this] {
        QStringList Files;
        for (int Row = 1; Row < Form->Grid->RowCount(); ++Row)
            Files << Form->Grid->Cells(1, Row);
        return Files;
    };
    TPreviewFrm* P = RunPreview();
    ASSERT_NE(P, nullptr) << Messages().toStdString();
    auto ExportStt = [&](const QString& Target, std::function<void(TExpOptionsFrm&)> Set) {
        NewPrompts();
        Export(P->NSTT, [&](TExpOptionsFrm& D) {
            EXPECT_EQ(D.pgcFileType->currentWidget(), D.tsSTT);
            Set(D);
            D.FileEdit->setEditText(Target);
            kmtest::Press(&D, "OKBtn");
        });
    };
    auto Reopened = [](const QString& F) {
        TKMReport R;
        R.OpenStaticReport(F);
        return std::tuple{R.Static(), R.HasStaticPassword(), R.CheckStaticPassword(QStringLiteral("abc")),
                          R.CheckStaticPassword(QStringLiteral("abd")), R.CheckStaticPassword(QString())};
    };

    // Different entries: refused with text 79, the focus in the password edit, no file.
    const QString Refused = File(QStringLiteral("refused.stt"));
    bool FocusInPassword = false;
    ExportStt(Refused, [&](TExpOptionsFrm& D) {
        D.chkPasswordProtection->setChecked(true);
        D.Edit5->setText(QStringLiteral("abc"));
        D.Edit6->setText(QStringLiteral("abd"));
        kmtest::Press(&D, "OKBtn");
        FocusInPassword = D.focusWidget() == D.Edit5;
        EXPECT_TRUE(D.isVisible());
    });
    EXPECT_TRUE(FocusInPassword);
    EXPECT_FALSE(QFileInfo::exists(Refused));
    ASSERT_GE(Prompts->Shown().size(), 1);
    EXPECT_EQ(Prompts->Shown().first().Message, QStringLiteral("The two passwords do not match."));
    EXPECT_FALSE(MainReport->HasStaticPassword());

    const QString First = Folder + QStringLiteral("/first.stt");
    ExportStt(First, [](TExpOptionsFrm& D) {
        D.chkPasswordProtection->setChecked(true);
        D.Edit5->setText(QStringLiteral("abc"));
        D.Edit6->setText(QStringLiteral("abc"));
    });
    ASSERT_TRUE(QFileInfo::exists(First)) << Messages().toStdString();
    EXPECT_EQ(Reopened(First), std::tuple(true, true, true, false, false));
    // The new file shows in the repository's grid.
    EXPECT_TRUE(GridFiles().contains(QStringLiteral("first.stt"))) << GridFiles().join(u',').toStdString();

    // Read back (only its hash is known now), previewed after its password and exported again
    // untouched.
    Form->ClosePreview();
    MainReport->OpenStaticReport(First);
    ASSERT_TRUE(MainReport->Static());
    ASSERT_TRUE(MainReport->StaticPassword().isEmpty());
    apptest::WhenShown<TPassFrm>([](TPassFrm* D) {
        D->Edit1->setText(QStringLiteral("abc"));
        kmtest::Press(D, "NextBtn");
    });
    P = RunPreview();
    ASSERT_NE(P, nullptr) << Messages().toStdString();
    const QString Second = File(QStringLiteral("second.stt"));
    ExportStt(Second, [](TExpOptionsFrm& D) {
        EXPECT_TRUE(D.chkPasswordProtection->isChecked());
        EXPECT_TRUE(D.Edit5->isEnabled());
    });
    ASSERT_TRUE(QFileInfo::exists(Second)) << Messages().toStdString();
    EXPECT_EQ(Reopened(Second), std::tuple(true, true, true, false, false));

    // Unchecking the box removes the password.
    const QString Third = File(QStringLiteral("third.stt"));
    ExportStt(Third, [](TExpOptionsFrm& D) { D.chkPasswordProtection->setChecked(false); });
    ASSERT_TRUE(QFileInfo::exists(Third)) << Messages().toStdString();
    EXPECT_EQ(Reopened(Third), std::tuple(true, false, true, true, true));
}

// Page ranges of a picture export on a 150-page report: each input gives its message and focus,
// or the pages asked for (the picture's height counts them).
TEST_F(ExportFromPreview, ImagePageRangesOfA150PageReport)
{
    Open();
    MakePagePerRecordReport(150);
    TPreviewFrm* P = RunPreview();
    ASSERT_NE(P, nullptr) << Messages().toStdString();
    ASSERT_EQ(MainReport->PageCount(), 150);
    const QString One = File(QStringLiteral("one.bmp"));
    ExportPagesToImage(*MainReport, One, retBmp, false, false, false, 1, 1, {});
    const int PageH = QImage(One).height();
    ASSERT_GT(PageH, 0);

    struct TCase {
        const char* From;
        const char* To;
        const char* Message;  // empty: exported
        const char* Focus;
        int ExpectedPages;
    };
    const TCase Cases[] = {
        {"5", "3", "The last page to export comes before the first.", "Edit3", 0},
        {"0", "2", "The pages to export must lie within the report's pages.", "Edit3", 0},
        {"151", "", "The pages to export must lie within the report's pages.", "Edit3", 0},
        {"149", "151", "The pages to export must lie within the report's pages.", "Edit4", 0},
        {"", "3", "Enter the first page to export.", "Edit3", 0},
        {"7", "", "", "", 1},
        {"148", "150", "", "", 3},
    };
    int N = 0;
    for (const TCase& C : Cases) {
        SCOPED_TRACE(std::string(C.From) + "-" + C.To);
        NewPrompts();
        const QString Target = File(QStringLiteral("range%1.bmp").arg(++N));
        QString Focus;
        Export(P->NBMP, [&](TExpOptionsFrm& D) {
            EXPECT_EQ(D.Edit3->maxLength(), 3);
            EXPECT_EQ(D.Edit4->maxLength(), 3);
            EXPECT_EQ(D.Edit4->text(), QStringLiteral("150"));
            D.RBtn3->setChecked(true);
            D.Edit3->setText(QLatin1String(C.From));
            D.Edit4->setText(QLatin1String(C.To));
            D.FileEdit->setEditText(Target);
            kmtest::Press(&D, "OKBtn");
            if (ExpOptionsFrm && D.isVisible() && D.focusWidget())
                Focus = D.focusWidget()->objectName();
        });
        if (*C.Message) {
            ASSERT_GE(Prompts->Shown().size(), 1);
            EXPECT_EQ(Prompts->Shown().first().Message, QLatin1String(C.Message));
            EXPECT_EQ(Prompts->Shown().first().Icon, MB_ICONERROR);
            EXPECT_EQ(Focus, QLatin1String(C.Focus));
            EXPECT_FALSE(QFileInfo::exists(Target));
        } else {
            ASSERT_TRUE(QFileInfo::exists(Target)) << Messages().toStdString();
            EXPECT_EQ(QImage(Target).height(), C.ExpectedPages * PageH);
        }
    }

    // "Current page" exports the page the preview shows: the same picture as the engine draws
    // of that page.
    for (int I = 0; I < 4; ++I)
        KM_PRESS(P, "NextBtn");
    ASSERT_EQ(P->CurPage, 5);
    NewPrompts();
    const QString Current = File(QStringLiteral("current.bmp"));
    Export(P->NBMP, [&](TExpOptionsFrm& D) {
        D.RBtn2->setChecked(true);
        D.FileEdit->setEditText(Current);
        kmtest::Press(&D, "OKBtn");
    });
    ASSERT_TRUE(QFileInfo::exists(Current)) << Messages().toStdString();
    const QString Fifth = File(QStringLiteral("fifth.bmp"));
    const QString Sixth = File(QStringLiteral("sixth.bmp"));
    ExportPagesToImage(*MainReport, Fifth, retBmp, false, false, false, 5, 5, {});
    ExportPagesToImage(*MainReport, Sixth, retBmp, false, false, false, 6, 6, {});
    ASSERT_NE(QImage(Fifth), QImage(Sixth));
    EXPECT_EQ(QImage(Current), QImage(Fifth));
}

// The recent files: two exports of one file leave one entry, first in the combo box; 41 stored
// entries are written back as 40; the file name follows the format when the page changes.
TEST_F(ExportFromPreview, RecentFilesAndTheFileNameFollowingTheFormat)
{
    Open();
    Select("customer-list.dtt");
    TPreviewFrm* P = RunPreview();
    ASSERT_NE(P, nullptr) << Messages().toStdString();
    {
        TkmSettingsStore Store;
        for (int I = 0; I < 41; ++I)
            Store.WriteString(QLatin1String(RecentExportFilesSection), QStringLiteral("%1").arg(I, 2, 10, QLatin1Char('0')),
                              QStringLiteral("PDF;/old/file%1.pdf").arg(I));
        ASSERT_TRUE(Store.Flush());
    }
    const QString Target = File(QStringLiteral("twice.pdf"));
    QStringList Items;
    for (int Run = 0; Run < 2; ++Run) {
        NewPrompts();
        Export(P->NPDF, [&](TExpOptionsFrm& D) {
            Items.clear();
            for (int I = 0; I < D.FileEdit->count(); ++I)
                Items << D.FileEdit->itemText(I);
            D.FileEdit->setEditText(Target);
            kmtest::Press(&D, "OKBtn");
        });
        ASSERT_TRUE(QFileInfo::exists(Target)) << Messages().toStdString();
    }
    // The second dialog listed the first export first, then the 39 older entries it had kept.
    ASSERT_EQ(Items.size(), 40);
    EXPECT_EQ(Items.first(), Target);
    EXPECT_EQ(Items[1], QStringLiteral("/old/file0.pdf"));
    const TkmSettingsStore Store;
    const QStringList Names = Store.ReadSection(QLatin1String(RecentExportFilesSection));
    EXPECT_EQ(Names.size(), 40);
    EXPECT_EQ(Store.ReadString(QLatin1String(RecentExportFilesSection), QStringLiteral("00"), QString()),
              QStringLiteral("PDF;") + Target);
    EXPECT_EQ(Store.ReadString(QLatin1String(RecentExportFilesSection), QStringLiteral("01"), QString()),
              QStringLiteral("PDF;/old/file0.pdf"));
    int Twice = 0;
    for (const QString& N : Names)
        Twice += Store.ReadString(QLatin1String(RecentExportFilesSection), N, QString()).endsWith(Target) ? 1 : 0;
    EXPECT_EQ(Twice, 1);

    // Embedded with every format: the extension follows the page; ".htm" stays for HTML.
    QWidget Host;
    Host.resize(700, 500);
    QString Name;
    ShowExportOptions(&Host, retPdf, true, nullptr, Name, &Host);
    TExpOptionsFrm* D = ExpOptionsFrm;
    ASSERT_NE(D, nullptr);
    Host.show();
    QCoreApplication::processEvents();
    D->FileEdit->setEditText(QStringLiteral("/tmp/x.pdf"));
    D->pgcFileType->setCurrentWidget(D->tsHTML);
    EXPECT_EQ(D->ExportType, retHtml);
    EXPECT_EQ(D->FileEdit->currentText(), QStringLiteral("/tmp/x.html"));
    D->FileEdit->setEditText(QStringLiteral("/tmp/x.htm"));
    D->pgcFileType->setCurrentWidget(D->tsPDF);
    D->pgcFileType->setCurrentWidget(D->tsHTML);
    EXPECT_EQ(D->FileEdit->currentText(), QStringLiteral("/tmp/x.html"));
    D->FileEdit->setEditText(QStringLiteral("/tmp/x.htm"));
    D->pgcFileType->setCurrentWidget(D->tsXLS);
    D->pgcFileType->setCurrentWidget(D->tsHTML);
    EXPECT_EQ(D->FileEdit->currentText(), QStringLiteral("/tmp/x.html"));
    D->FileEdit->setEditText(QStringLiteral("/tmp/y.htm"));
    D->pgcFileType->setCurrentWidget(D->tsBMP);
    EXPECT_EQ(D->FileEdit->currentText(), QStringLiteral("/tmp/y.bmp"));
    CloseExportOptions();
}

// An export that fails (a read-only folder) shows texts 27 and 22 with the exporter's message
// in one box; no success box follows, nothing is opened, the file there stays as it was.
TEST_F(ExportFromPreview, AFailedExportShowsTheCombinedMessageOnly)
{
    Open();
    Select("customer-list.dtt");
    TPreviewFrm* P = RunPreview();
    ASSERT_NE(P, nullptr) << Messages().toStdString();
    const QString Folder = File(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(Folder));
    const QString Target = Folder + QStringLiteral("/report.pdf");
    {
        QFile F(Target);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("old contents");
    }
    // A folder nobody may write into, taken back at the end of the test.
    apptest::TWriteLock Lock(Folder);
    if (!Lock.Lock())
        GTEST_SKIP() << "the folder cannot be made read-only here";
    Export(P->NPDF, [&](TExpOptionsFrm& D) {
        D.chkOpenFile->setChecked(true);
        D.FileEdit->setEditText(Target);
        kmtest::Press(&D, "OKBtn");
    });
    ASSERT_EQ(Prompts->Shown().size(), 1) << Messages().toStdString();
    const TPromptScript::TShown& S = Prompts->Shown().first();
    EXPECT_EQ(S.Icon, MB_ICONERROR);
    EXPECT_TRUE(S.Message.startsWith(QStringLiteral("The report could not be exported.\r\nThe server answered:\r\n\r\n")))
        << S.Message.toStdString();
    EXPECT_GT(S.Message.size(), 70);
    EXPECT_TRUE(Opened.isEmpty());
    EXPECT_EQ(apptest::FileBytes(Target), QByteArray("old contents"));
    EXPECT_EQ(P->StatusBar->Panel(0).Text, QString());
}

// Embedded in a panel (as the main window's export tab holds it): all formats, "Export" and no
// Cancel or Help. A range asked for beyond the pages of the new run gives text 40794 and no
// file; "all pages" exports every page of the new run.
TEST_F(ExportFromPreview, EmbeddedDialogExportsThroughANewPreviewRun)
{
    Open();
    MakePagePerRecordReport(12);
    TPreviewFrm* P = RunPreview();
    ASSERT_NE(P, nullptr) << Messages().toStdString();
    ASSERT_EQ(MainReport->PageCount(), 12);
    const QString One = File(QStringLiteral("one.bmp"));
    ExportPagesToImage(*MainReport, One, retBmp, false, false, false, 1, 1, {});
    const int PageH = QImage(One).height();

    QWidget Host;
    Host.resize(700, 500);
    QString Name;
    EXPECT_FALSE(ShowExportOptions(&Host, retBmp, true, nullptr, Name, &Host));
    Host.show();
    QCoreApplication::processEvents();
    TExpOptionsFrm* D = ExpOptionsFrm;
    ASSERT_NE(D, nullptr);
    EXPECT_TRUE(D->isVisible());
    EXPECT_TRUE(D->isAncestorOf(D->OKBtn));
    EXPECT_TRUE(Host.isAncestorOf(D));
    EXPECT_EQ(D->OKBtn->text(), QStringLiteral("Export"));
    EXPECT_FALSE(D->CancelBtn->isVisible());
    EXPECT_FALSE(D->HelpBtn->isVisible());
    EXPECT_EQ(D->OKBtn->x(), D->chkOpenFile->x());
    for (int I = 0; I < 10; ++I)
        EXPECT_TRUE(D->pgcFileType->isTabVisible(I)) << I;
    EXPECT_EQ(D->pgcFileType->currentWidget(), D->tsBMP);

    // The report now formats to 3 pages; the dialog still knows 12.
    MakePagePerRecordReport(3);
    const QString Beyond = File(QStringLiteral("beyond.bmp"));
    D->RBtn3->setChecked(true);
    D->Edit3->setText(QStringLiteral("1"));
    D->Edit4->setText(QStringLiteral("10"));
    D->FileEdit->setEditText(Beyond);
    EXPECT_TRUE(kmtest::Press(&Host, "OKBtn"));
    // The run formatted in a preview that never showed and is gone again.
    EXPECT_EQ(PreviewFrm, nullptr);
    EXPECT_FALSE(QFileInfo::exists(Beyond));
    ASSERT_EQ(Prompts->Shown().size(), 1) << Messages().toStdString();
    EXPECT_EQ(Prompts->Shown().first().Message, QStringLiteral("The pages to export must lie within the report's pages."));

    NewPrompts();
    const QString All = File(QStringLiteral("all.bmp"));
    D->RBtn1->setChecked(true);
    D->FileEdit->setEditText(All);
    EXPECT_TRUE(kmtest::Press(&Host, "OKBtn"));
    ASSERT_TRUE(QFileInfo::exists(All)) << Messages().toStdString();
    EXPECT_EQ(QImage(All).height(), 3 * PageH);
    // "All pages" was stored in the exporters' all-pages form and became the new page count.
    EXPECT_EQ(Settings.ExportPageEnd, 3);
    // The main window's progress followed the three pages.
    EXPECT_EQ(Form->ExportProgressBar->maximum(), 3);
    EXPECT_EQ(Form->ExportProgressBar->value(), 3);

    // A following run without the dialog (a command-line export) exports every page, not the range
    // the dialog stored last.
    D->RBtn3->setChecked(true);
    D->Edit3->setText(QStringLiteral("2"));
    D->Edit4->setText(QStringLiteral("2"));
    const QString Two = File(QStringLiteral("two.bmp"));
    D->FileEdit->setEditText(Two);
    EXPECT_TRUE(kmtest::Press(&Host, "OKBtn"));
    EXPECT_EQ(QImage(Two).height(), PageH);
    EXPECT_EQ(Settings.ExportPageStart, 2);
    NewPrompts();
    const QString CmdPdf = File(QStringLiteral("cmd.pdf"));
    Form->RunPreview(retPdf, CmdPdf);
    ASSERT_TRUE(QFileInfo::exists(CmdPdf)) << Messages().toStdString();
    if (kmtest::HaveProgram(QStringLiteral("qpdf"))) {
        EXPECT_EQ(Pdf("qpdf", CmdPdf, {QStringLiteral("--show-npages")}).trimmed().toInt(), 3);
    }
    CloseExportOptions();
    EXPECT_TRUE(ExpOptionsFrm.isNull());
}

// The dialog's texts come from the pack: German captions, and the help topic "export".
TEST_F(ExportFromPreview, DialogTextsFromTheGermanPackAndHelp)
{
    qint32 German = 2;
    ASSERT_TRUE(LoadLanguagePack(false, German));
    QWidget Host;
    QString Name;
    ShowExportOptions(&Host, retPng, true, nullptr, Name, &Host);
    TExpOptionsFrm* D = ExpOptionsFrm;
    ASSERT_NE(D, nullptr);
    EXPECT_EQ(D->windowTitle(), QStringLiteral("Exportoptionen"));
    EXPECT_EQ(D->chkGrayScale->text(), QStringLiteral("&Graustufen"));
    EXPECT_EQ(D->RBtn1->text(), QStringLiteral("A&lle Seiten"));
    EXPECT_EQ(D->OKBtn->text(), QStringLiteral("Export"));
    EXPECT_EQ(D->lbl1->text(), QStringLiteral("&Dateiname:"));
    CloseExportOptions();
    qint32 English = 0;
    LoadLanguagePack(false, English);

    // Help opens the page on exporting.
    TExpOptionsFrm Modal(nullptr);
    Modal.show();
    KM_PRESS(&Modal, "HelpBtn");
    ASSERT_NE(HelpWindow(), nullptr);
    const QString Source = HelpWindow()->Browser->source().toString();
    EXPECT_TRUE(Source.endsWith(QStringLiteral("/help/export.htm"))) << Source.toStdString();
    EXPECT_FALSE(HelpWindow()->Browser->toPlainText().trimmed().isEmpty());
}

// Pictures of the dialog for looking at it (not a test of its own): run this program with
// KM_TEST_CHILD=ExportXChild.Shots under xvfb-run, with KM_SHOT_DIR naming the folder and
// KM_SHOT_LANG the language index. The dialog shows its pages as over the preview (with Cancel
// and Help) and embedded with all formats.
KM_CHILD_TEST(ExportXChild, Shots)
{
    SetProgramFolder(QStringLiteral(KM_PROGRAM_DIR));
    qint32 Lang = qEnvironmentVariableIntValue("KM_SHOT_LANG");
    LoadLanguagePack(false, Lang);
    const QString Dir = qEnvironmentVariable("KM_SHOT_DIR");
    auto Save = [&Dir](QWidget* W, const QString& Name) {
        QCoreApplication::processEvents();
        if (!Dir.isEmpty())
            W->grab().save(QDir(Dir).filePath(Name + QStringLiteral(".png")));
    };
    for (TkmReportExportType T : {retStt, retPdf, retHtml, RetText, retPng}) {
        TExpOptionsFrm D(nullptr);
        D.ExportType = T;
        D.pgcFileType->setCurrentIndex(TExpOptionsFrm::PageIndexOfType(T));
        D.MoveControls(D.pgcFileType->currentWidget());
        D.CheckControls();
        D.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&D));
        Save(&D, QStringLiteral("export-") + ExportFormatName(T).toLower());
    }
    QWidget Host;
    Host.resize(560, 420);
    QString Name;
    ShowExportOptions(&Host, retXlsx, true, nullptr, Name, &Host);
    Host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Host));
    Save(&Host, QStringLiteral("export-embedded"));
    CloseExportOptions();
}

// The browse button: the toolkit's save dialog starts in the folder of the file name with its
// bare name, titled and filtered for the format; the name chosen (with the format's extension
// added) goes into the file box.
TEST_F(ExportFromPreview, BrowseButtonChoosesTheFileInItsFolder)
{
    const QString Folder = File(QStringLiteral("browse"));
    ASSERT_TRUE(QDir().mkpath(Folder));
    QWidget Host;
    QString Name;
    ShowExportOptions(&Host, retPdf, true, nullptr, Name, &Host);
    Host.show();
    TExpOptionsFrm* D = ExpOptionsFrm;
    ASSERT_NE(D, nullptr);
    D->FileEdit->setEditText(Folder + QStringLiteral("/start.pdf"));
    EXPECT_EQ(D->BrowseBtn->height(), D->FileEdit->height());
    QString Title, Dir, Selected;
    QStringList Filters;
    apptest::WhenShown<QFileDialog>([&](QFileDialog* FD) {
        Title = FD->windowTitle();
        Dir = FD->directory().absolutePath();
        Filters = FD->nameFilters();
        Selected = FD->selectedFiles().value(0);
        FD->selectFile(Folder + QStringLiteral("/chosen"));
        QMetaObject::invokeMethod(FD, "accept", Qt::DirectConnection);
    });
    KM_PRESS(&Host, "BrowseBtn");
    EXPECT_EQ(Title, QStringLiteral("Export the Report As"));
    EXPECT_EQ(Dir, Folder);
    EXPECT_EQ(Selected, Folder + QStringLiteral("/start.pdf"));
    EXPECT_EQ(Filters.value(0), QStringLiteral("PDF documents (*.pdf)"));
    EXPECT_EQ(D->FileEdit->currentText(), Folder + QStringLiteral("/chosen.pdf"));
    EXPECT_TRUE(D->OKBtn->isEnabled());
    D->FileEdit->setEditText(QStringLiteral("  "));
    EXPECT_FALSE(D->OKBtn->isEnabled());
    CloseExportOptions();
}
