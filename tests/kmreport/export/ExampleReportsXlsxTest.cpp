// The example report templates, formatted on the example database and exported to XLSX, read
// back by openpyxl: the labels and data values stand in the cells in reading order (group
// totals as the sqlite3 tool sums them), the product pictures are in the drawing part, and
// LibreOffice opens the file.
#include "../engine/ExampleReportsTestSupport.h"
#include "../engine/ReportTestSupport.h"
#include "../../kmcommon/documents/XlsxTestSupport.h"
#include "ExampleReportsShows.h"
#include "KMReport.h"
#include "kmReportExport.h"
#include "kmReportExportXlsx.h"

#include <QJsonArray>

#include <ostream>

using namespace exampletest;

namespace {

using namespace exampleshows;

// The sheet's cell values row by row (cells of a row joined by blanks), the number of images
// and of merged ranges, as JSON.
QJsonObject ReadRows(const QString& File)
{
    static const char* Script = R"PY(
import json, sys, warnings
warnings.simplefilter("ignore")
import openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
rows = []
cells = []
for row in ws.iter_rows():
    vals = [str(c.value) for c in row if c.value is not None and str(c.value) != ""]
    if vals:
        rows.append(" ".join(vals))
        cells.extend(vals)
print(json.dumps({"name": ws.title, "sheets": len(wb.worksheets), "rows": rows, "cells": cells,
                  "images": len(ws._images), "merged": len(ws.merged_cells.ranges)}))
)PY";
    const kmtest::ProcessResult R = kmtest::RunPython(QString::fromUtf8(Script), {File});
    if (R.exitCode != 0)
        return QJsonObject{{QStringLiteral("error"), QString::fromUtf8(R.err)}};
    return QJsonDocument::fromJson(R.out).object();
}

struct TExampleXlsx {
    TExample Which;
    QStringList (*Shows)();
    // Whether the texts come in reading order row by row (labels printed in several columns
    // side by side do not).
    bool Ordered;
    const char* ImagesSql;
    // A page header text: the grid leaves page headers out unless SeparatePages is set.
    const char* PageHeader;
};

void PrintTo(const TExampleXlsx& C, std::ostream* Os) { *Os << ExampleFiles[C.Which]; }

const TExampleXlsx Cases[] = {
    {exCustomers, CustomerList, true, "SELECT 0", nullptr},
    {exOrderLines, OrderLines, true, "SELECT 0", nullptr},
    {exInvoices, Invoices, true, "SELECT 0", "Kestrimund Handel GmbH"},
    {exLabels, AddressLabels, false, "SELECT 0", nullptr},
    {exProducts, ProductCatalogue, true, "SELECT COUNT(picture) FROM products WHERE discontinued = 0", nullptr},
};

class ExampleReportsXlsx : public ::testing::TestWithParam<TExampleXlsx> {
protected:
    void SetUp() override { RegisterTestObjects(); }
    void TearDown() override
    {
        if (R.InPreview())
            R.UnloadPreview();
    }
    kmtest::ScratchDir Scratch;
    TKMReport R;
};

} // namespace

TEST_P(ExampleReportsXlsx, OpenpyxlReadsWhatTheReportPrints)
{
    KM_REQUIRE(xlsxtest::HaveOpenpyxl(), "openpyxl (python3-openpyxl) is not installed");
    KM_REQUIRE_PROGRAM("sqlite3");
    const TExampleXlsx& C = GetParam();
    FormatExample(R, C.Which);
    if (HasFatalFailure())
        return;
    const QString File = Scratch.file(QStringLiteral("example.xlsx"));
    TkmReportExportXlsx E(&R);
    E.FileName = File;
    ASSERT_TRUE(E.Execute());

    const QJsonObject J = ReadRows(File);
    ASSERT_FALSE(J.contains(QStringLiteral("error"))) << J.value(QStringLiteral("error")).toString().toStdString();
    EXPECT_EQ(J[QStringLiteral("name")].toString(), QStringLiteral("Sheet1"));
    EXPECT_EQ(J[QStringLiteral("sheets")].toInt(), 1);
    QStringList Rows;
    for (const QJsonValue& V : J[QStringLiteral("rows")].toArray())
        Rows << V.toString();
    const QString Text = Rows.join(u'\n');
    qsizetype From = 0;
    for (const QString& Shown : C.Shows()) {
        if (C.PageHeader && Shown == QLatin1String(C.PageHeader))
            continue;
        const qsizetype At = Text.indexOf(Shown, C.Ordered ? From : 0);
        ASSERT_GE(At, 0) << "missing or out of order: " << Shown.toStdString() << "\nafter: "
                         << Text.mid(From, 400).toStdString();
        if (C.Ordered)
            From = At + Shown.size();
    }
    const QStringList Media = xlsxtest::Members(File).filter(QStringLiteral("xl/media/"));
    EXPECT_EQ(QString::number(J[QStringLiteral("images")].toInt()), ExampleSql(QLatin1String(C.ImagesSql)));
    EXPECT_EQ(QString::number(Media.size()), ExampleSql(QLatin1String(C.ImagesSql)));
}

// The product list through the export dispatch, with the options it gives the exporter (blank
// rows collapsed, cell bounds adjusted): every category heading and every value the report
// prints stands in a cell of its own, as often as it is printed and in reading order. Headings
// used to vanish or change places when the rows of a page were moved up.
TEST(ExampleReportsXlsxDispatch, ProductListKeepsEveryHeadingAndValueOnceAndInOrder)
{
    KM_REQUIRE(xlsxtest::HaveOpenpyxl(), "openpyxl (python3-openpyxl) is not installed");
    KM_REQUIRE_PROGRAM("sqlite3");
    RegisterTestObjects();
    TKMReport R;
    FormatExample(R, exProducts);
    if (::testing::Test::HasFatalFailure())
        return;
    kmtest::ScratchDir Scratch;
    const QString File = Scratch.file(QStringLiteral("products.xlsx"));
    ExportReport(R, File, retXlsx, false, 12, 8, QString(), QString(), u'\t', S("\r\n"), S("UTF-8"), -1, -1, false,
                 false, nullptr, QString(), QString());
    if (R.InPreview())
        R.UnloadPreview();
    const QJsonObject J = ReadRows(File);
    ASSERT_FALSE(J.contains(QStringLiteral("error"))) << J.value(QStringLiteral("error")).toString().toStdString();
    QStringList Cells;
    for (const QJsonValue& V : J[QStringLiteral("cells")].toArray())
        Cells << V.toString();
    QStringList Shows = ProductCatalogue();
    Shows.removeAll(QString());
    const QStringList Categories =
        ExampleSql(S("SELECT DISTINCT category FROM products WHERE discontinued = 0 ORDER BY category"))
            .split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(Categories.size(), 2);
    for (const QString& Category : Categories)
        EXPECT_EQ(Cells.count(Category), 1) << Category.toStdString();
    qsizetype From = 0;
    for (const QString& Shown : Shows) {
        EXPECT_EQ(Cells.count(Shown), Shows.count(Shown)) << "cells holding: " << Shown.toStdString();
        const qsizetype At = Cells.indexOf(Shown, From);
        ASSERT_GE(At, 0) << "missing or out of order: " << Shown.toStdString() << "\nafter: "
                         << Cells.mid(From, 12).join(S(" | ")).toStdString();
        From = At + 1;
    }
}

// Each group's total stands in the row of its "Total" label, as the sqlite3 tool sums the
// group.
TEST(ExampleReportsXlsxTotals, GroupTotalsShareTheirRow)
{
    KM_REQUIRE(xlsxtest::HaveOpenpyxl(), "openpyxl (python3-openpyxl) is not installed");
    KM_REQUIRE_PROGRAM("sqlite3");
    RegisterTestObjects();
    TKMReport R;
    FormatExample(R, exOrderLines);
    if (::testing::Test::HasFatalFailure())
        return;
    kmtest::ScratchDir Scratch;
    TkmReportExportXlsx E(&R);
    E.FileName = Scratch.file(QStringLiteral("orders.xlsx"));
    ASSERT_TRUE(E.Execute());
    const QJsonObject J = ReadRows(E.FileName);
    ASSERT_FALSE(J.contains(QStringLiteral("error")));
    QStringList Rows;
    for (const QJsonValue& V : J[QStringLiteral("rows")].toArray())
        Rows << V.toString();
    const QString Where = S(" FROM order_line_details WHERE order_date >= '2025-07-01' AND status <> 'cancelled'");
    const QStringList Groups =
        ExampleSql(S("SELECT customer_no, ") + Money(S("SUM(amount)")) + Where + S(" GROUP BY customer_no ORDER BY customer_no"))
            .split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(Groups.isEmpty());
    for (const QString& G : Groups) {
        const QStringList Parts = G.split(u'|');
        const QStringList Found = Rows.filter(S("Total ") + Parts[0]);
        ASSERT_EQ(Found.size(), 1) << Parts[0].toStdString();
        EXPECT_TRUE(Found[0].contains(Parts[1])) << Found[0].toStdString() << " / " << Parts[1].toStdString();
    }
    if (R.InPreview())
        R.UnloadPreview();
}

TEST_P(ExampleReportsXlsx, LibreOfficeConvertsIt)
{
    KM_REQUIRE_PROGRAM("soffice");
    const TExampleXlsx& C = GetParam();
    FormatExample(R, C.Which);
    if (HasFatalFailure())
        return;
    const QString File = Scratch.file(QStringLiteral("example.xlsx"));
    TkmReportExportXlsx E(&R);
    E.FileName = File;
    ASSERT_TRUE(E.Execute());
    const QString Csv = xlsxtest::ConvertWithLibreOffice(File, Scratch.file(QStringLiteral("out")), QStringLiteral("csv"));
    ASSERT_FALSE(Csv.isEmpty());
    QFile F(Csv);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QString Text = QString::fromUtf8(F.readAll());
    const QStringList Shows = C.Shows();
    const QString First = C.PageHeader && Shows.first() == QLatin1String(C.PageHeader) ? Shows.value(1) : Shows.first();
    EXPECT_TRUE(Text.contains(First)) << Text.left(400).toStdString();
}

INSTANTIATE_TEST_SUITE_P(, ExampleReportsXlsx, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<TExampleXlsx>& I) {
                             return QString::fromLatin1(ExampleFiles[I.param.Which])
                                 .chopped(4)
                                 .replace(u'-', u'_')
                                 .toStdString();
                         });
