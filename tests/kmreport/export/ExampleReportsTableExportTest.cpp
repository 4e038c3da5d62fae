// The example report templates, formatted on the example database and exported through
// ExportReport to text, XLS and HTML in both layouts, read back by tools nobody here wrote:
// xlrd and LibreOffice for the worksheet, tidy and xmllint for the documents. Group totals are
// compared with what sqlite3 sums by GROUP BY.
#include "../engine/ExampleReportsTestSupport.h"
#include "TableExportTestSupport.h"
#include "../../kmcommon/documents/PdfTestSupport.h"
#include "../../kmcommon/documents/XlsxTestSupport.h"
#include "kmReportExport.h"
#include "kmReportExportXls.h"

#include <QRegularExpression>

using namespace exampletest;
using namespace tableexporttest;

namespace {

QString S(const char* Text) { return QString::fromUtf8(Text); }

// SQL that prints an amount as the mask "#,##0.00" does.
QString Money(const QString& Expr)
{
    // Rounding to whole cents happens once, before the split, so both halves come from the same
    // integer: 1234.5 becomes 123450, which prints as '1,234' and '50'. Splitting the unrounded
    // amount could let the two parts disagree.
    const QString Cents = QStringLiteral("CAST(ROUND((%1) * 100) AS INTEGER)").arg(Expr);
    return QStringLiteral("printf('%,d', %1 / 100) || '.' || printf('%02d', %1 % 100)").arg(Cents);
}

// "Total <customer>" and the customer's total, per customer in order, then the grand total.
QStringList OrderTotals()
{
    // The group sums and the grand total share this filter; changing it for one query alone would
    // make the totals cover different lines.
    const QString Where = S(" FROM order_line_details WHERE order_date >= '2025-07-01' AND status <> 'cancelled'");
    QStringList Totals;
    // sqlite3 prints each row as "number|total", so the first section goes into the label and the
    // rest is the amount.
    for (const QString& G : ExampleSql(S("SELECT customer_no, ") + Money(S("SUM(amount)")) + Where +
                                       S(" GROUP BY customer_no ORDER BY customer_no"))
                                .split(u'\n'))
        Totals << S("Total ") + G.section(u'|', 0, 0) << G.section(u'|', 1);
    // The grand total is summed by a query of its own without GROUP BY, so it is rounded once
    // rather than added up from rounded group totals.
    return Totals << S("Grand total") << ExampleSql(S("SELECT ") + Money(S("SUM(amount)")) + Where);
}

// The totals as a worksheet holds them: those without a thousands separator are numbers.
QStringList AsSheetValues(const QStringList& Texts)
{
    // Anchored at both ends, so "980.50" matches, while "1,234.50" and labels such as "Total 17"
    // do not and pass through unchanged.
    static const QRegularExpression Plain(QStringLiteral("^-?\\d+(\\.\\d+)?$"));
    QStringList L;
    // Matching texts go through a double and 15 significant digits, turning "980.50" into "980.5".
    // The test formats numeric cells in the same way, which makes the two comparable as strings.
    for (const QString& T : Texts)
        L << (Plain.match(T).hasMatch() ? QString::number(T.toDouble(), 'g', 15) : T);
    return L;
}

// Where each of Texts is found in Haystack, in this order; the first missing one otherwise.
QString FirstOutOfOrder(const QString& Haystack, const QStringList& Texts)
{
    // An empty result means that all texts were found.
    qsizetype From = 0;
    for (const QString& T : Texts) {
        const qsizetype At = Haystack.indexOf(T, From);
        if (At < 0)
            return T;
        // The search resumes behind the match, so a text expected twice has to occur twice, and
        // one that stands only before its predecessor counts as missing.
        From = At + T.size();
    }
    return QString();
}

// The parameter is the index of an example report. Every test run gets its own scratch directory
// and its own report object.
class ExampleReportsTables : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { RegisterTestObjects(); }
    void TearDown() override
    {
        // The condition covers tests that end before a preview exists, for instance when
        // formatting fails.
        if (R.InPreview())
            R.UnloadPreview();
    }
    QString Export(TkmReportExportType Type, const QString& Name, const QString& Layout = QString())
    {
        const QString File = Scratch.file(Name);
        // The page bounds -1, -1 ask for the whole report. Layout is passed on for the HTML
        // exports and stays empty for the others.
        ExportReport(R, File, Type, false, 12, 8, S("Example"), S("Tests"), u'\t', S("\n"), S("UTF-8"), -1, -1, true,
                     true, nullptr, S("PNG"), Layout);
        return File;
    }
    // Declared before R and therefore destroyed after it, so the directory outlives the report
    // object.
    kmtest::ScratchDir Scratch;
    TKMReport R;
};

} // namespace

TEST_P(ExampleReportsTables, ToolsReadTheTextWorksheetAndDocuments)
{
    KM_REQUIRE_PROGRAM("sqlite3");
    KM_REQUIRE_PROGRAM("tidy");
    KM_REQUIRE_PROGRAM("xmllint");
    KM_REQUIRE_XLRD();
    const int Which = GetParam();
    FormatExample(R, Which);
    // A fatal assertion inside FormatExample leaves only that function, so the test has to stop
    // here itself.
    if (HasFatalFailure())
        return;

    // Text: the group totals in order.
    QFile TextFile(Export(RetText, S("example.txt")));
    ASSERT_TRUE(TextFile.open(QIODevice::ReadOnly));
    const QString Lines = QString::fromUtf8(TextFile.readAll());
    EXPECT_GT(Lines.count(u'\n'), 3);

    // Worksheet: xlrd reads every cell; numbers are numbers.
    const QString Xls = Export(retXls, S("example.xls"));
    QString Error;
    const QJsonArray Cells = XlrdCells(Xls, &Error);
    ASSERT_FALSE(Cells.isEmpty()) << Error.toStdString();
    QStringList Values;
    int Numbers = 0;
    for (const QJsonValue& V : Cells) {
        const QJsonObject C = V.toObject();
        if (C[S("kind")].toString() == QLatin1String("number")) {
            ++Numbers;
            // The same number format as in AsSheetValues; if one changes, the other must follow.
            Values << QString::number(C[S("value")].toDouble(), 'g', 15);
        } else {
            Values << C[S("value")].toString();
        }
    }
    // One cell per line, so an expected text cannot match across the border of two cells.
    const QString Sheet = Values.join(u'\n');

    // Documents: no errors, every picture there.
    for (const char* Layout : {"DIVISIONS", "TABLE"}) {
        SCOPED_TRACE(Layout);
        // Both layouts write to the same file name, so each document is checked completely before
        // the next pass overwrites it.
        const QString Html = Export(retHtml, S("example.html"), QLatin1String(Layout));
        const kmtest::ProcessResult Tidy = kmtest::RunProcess(S("tidy"), {S("-errors"), S("-quiet"), Html});
        // tidy exits with 1 for warnings and 2 for errors; warnings are accepted.
        EXPECT_LT(Tidy.exitCode, 2) << Tidy.err.toStdString();
        const kmtest::ProcessResult Lint = kmtest::RunProcess(S("xmllint"), {S("--html"), S("--noout"), Html});
        EXPECT_EQ(Lint.exitCode, 0) << Lint.err.toStdString();
        // Messages on stderr fail the test even when the exit code is 0.
        EXPECT_TRUE(Lint.err.isEmpty()) << Lint.err.toStdString();
        QFile F(Html);
        ASSERT_TRUE(F.open(QIODevice::ReadOnly));
        const QString Doc = QString::fromUtf8(F.readAll());
        static const QRegularExpression Img(S("<img src=\"([^\"]+)\""));
        for (auto M = Img.globalMatch(Doc); M.hasNext();) {
            const QString Src = M.next().captured(1);
            // Picture sources are relative to the document, which lies in the scratch directory.
            EXPECT_TRUE(QFile::exists(Scratch.file(Src))) << Src.toStdString();
        }
        if (Which == exProducts) {
            // COUNT(picture) skips NULL, so products without a picture are not expected to have an
            // image.
            EXPECT_EQ(QString::number(Doc.count(S("<img src=\"example_files/"))),
                      ExampleSql(S("SELECT COUNT(picture) FROM products WHERE discontinued = 0")));
        }
        // The order of the totals is checked in the TABLE layout only.
        if (Which == exOrderLines && QLatin1String(Layout) == QLatin1String("TABLE")) {
            EXPECT_EQ(FirstOutOfOrder(Doc, OrderTotals()), QString());
        }
    }

    if (Which == exOrderLines) {
        EXPECT_EQ(FirstOutOfOrder(Lines, OrderTotals()), QString());
        EXPECT_EQ(FirstOutOfOrder(Sheet, AsSheetValues(OrderTotals())), QString());
        // Quantities are numbers in the worksheet.
        EXPECT_GT(Numbers, 0);
    }
}

// What each reader sees in one export of every format: the PDF's text page by page
// (pdftotext), the worksheets' cells (openpyxl, xlrd) and the text file itself.
struct TRangeExport {
    QString Pdf, Xlsx, Xls, Text;
    qsizetype Pages = 0;
};

TEST_P(ExampleReportsTables, PageRangesWithABoundBelowOneExportEveryPage)
{
    KM_REQUIRE_PROGRAM("pdftotext");
    KM_REQUIRE_XLRD();
    KM_REQUIRE(xlsxtest::HaveOpenpyxl(), "openpyxl (python3-openpyxl) is not installed");
    FormatExample(R, GetParam());
    if (HasFatalFailure())
        return;
    const qint32 N = R.PageCount();
    ASSERT_GE(N, 1);
    // Each call overwrites the four files of the previous one, so everything to be compared is
    // read into strings before it returns.
    const auto ExportRange = [&](qint32 First, qint32 Last) {
        TRangeExport E;
        const auto Run = [&](TkmReportExportType Type, const QString& Name) {
            const QString File = Scratch.file(Name);
            ExportReport(R, File, Type, false, 12, 8, QString(), QString(), u'\t', S("\n"), S("UTF-8"), First, Last,
                         true, true, nullptr, S("PNG"), QString());
            return File;
        };
        E.Pdf = pdftest::PdfText(Run(retPdf, S("range.pdf")));
        // pdftotext ends each page with a form feed; skipping empty parts drops the piece after
        // the last one.
        E.Pages = E.Pdf.split(u'\f', Qt::SkipEmptyParts).size();
        // Coordinates are kept beside the values, so a cell that merely moved also shows as a
        // difference.
        E.Xlsx = QString::fromUtf8(
            kmtest::RunPython(S("import json, sys, warnings\nwarnings.simplefilter('ignore')\nimport openpyxl\n"
                                "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                "print(json.dumps([[c.coordinate, str(c.value)] for r in ws.iter_rows() for c in r "
                                "if c.value is not None]))"),
                              {Run(retXlsx, S("range.xlsx"))})
                .out);
        E.Xls = QString::fromUtf8(QJsonDocument(XlrdCells(Run(retXls, S("range.xls")))).toJson());
        QFile T(Run(RetText, S("range.txt")));
        E.Text = T.open(QIODevice::ReadOnly) ? QString::fromUtf8(T.readAll()) : QString();
        return E;
    };
    const TRangeExport All = ExportRange(-1, -1);
    // These checks keep the comparisons below from passing on empty output, since two failed reads
    // would also be equal.
    EXPECT_EQ(All.Pages, N);
    EXPECT_GT(All.Xlsx.size(), 10);
    EXPECT_GT(All.Xls.count(S("\"row\"")), 3);
    EXPECT_GT(All.Text.count(u'\n'), 3);
    // In {0, 4} the upper bound must be ignored as well: a report of six pages still has to give
    // six, not four. {1, N} is the full range spelled out.
    const struct {
        qint32 First, Last;
    } Ranges[] = {{0, 0}, {1, 0}, {0, 4}, {1, N}};
    for (const auto& Range : Ranges) {
        SCOPED_TRACE(testing::Message() << Range.First << ".." << Range.Last);
        const TRangeExport E = ExportRange(Range.First, Range.Last);
        EXPECT_EQ(E.Pages, N);
        EXPECT_EQ(E.Pdf, All.Pdf);
        EXPECT_EQ(E.Xlsx, All.Xlsx);
        EXPECT_EQ(E.Xls, All.Xls);
        EXPECT_EQ(E.Text, All.Text);
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleReportsTables,
                         ::testing::Values(int(exCustomers), int(exOrderLines), int(exInvoices), int(exLabels),
                                           int(exProducts)));

TEST(ExampleReportsTablesLibreOffice, OpensTheOrderLinesWorksheet)
{
    KM_REQUIRE_PROGRAM("soffice");
    KM_REQUIRE_PROGRAM("sqlite3");
    // This test does not use the fixture, so it registers the objects and unloads the preview
    // itself.
    RegisterTestObjects();
    TKMReport R;
    FormatExample(R, exOrderLines);
    if (::testing::Test::HasFatalFailure())
        return;
    kmtest::ScratchDir Scratch;
    const QString Xls = Scratch.file(S("orders.xls"));
    ExportReport(R, Xls, retXls, false, 12, 8, QString(), QString(), u'\t', S("\r\n"), QString(), -1, -1, true, true,
                 nullptr, QString(), QString());
    R.UnloadPreview();
    // The filter options are character codes: 44 is the comma as separator, 34 the double quote,
    // and 76 selects UTF-8, as the reading below expects.
    const QString Csv = SofficeConvert(Xls, S("csv:Text - txt - csv (StarCalc):44,34,76"), Scratch.path());
    ASSERT_FALSE(Csv.isEmpty());
    QFile F(Csv);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QString Text = QString::fromUtf8(F.readAll());
    // The totals, quoted where they hold a thousands comma.
    QStringList Expected;
    // "1,234.50" is expected with quotes around it because the comma also separates fields, while
    // "980.50" is a number cell and is expected as 980.5.
    for (const QString& T : AsSheetValues(OrderTotals()))
        Expected << (T.contains(u',') ? u'"' + T + u'"' : T);
    EXPECT_EQ(FirstOutOfOrder(Text, Expected), QString()) << Text.left(2000).toStdString();
}
