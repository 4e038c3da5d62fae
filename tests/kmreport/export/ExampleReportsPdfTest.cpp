// The example report templates, formatted on the example database and written as PDF files,
// read back by independent tools: qpdf finds no problem, pdftotext shows the labels and the
// data in reading order (group totals as the sqlite3 tool sums them), pdfinfo the page count,
// title, author and page size, pdffonts the fonts of the texts, pdfimages one image per
// printed picture.
#include "../engine/ExampleReportsTestSupport.h"
#include "../engine/ReportTestSupport.h"
#include "KMReport.h"
#include "kmReportExportPDF.h"
#include "../../kmcommon/documents/PdfTestSupport.h"

#include <QRegularExpression>

#include <ostream>
#include <vector>

using namespace exampletest;

namespace {

QString S(const char* Text) { return QString::fromUtf8(Text); }

// SQL that prints an amount as the mask "#,##0.00" does.
QString Money(const QString& Expr)
{
    const QString Cents = QStringLiteral("CAST(ROUND((%1) * 100) AS INTEGER)").arg(Expr);
    return QStringLiteral("printf('%,d', %1 / 100) || '.' || printf('%02d', %1 % 100)").arg(Cents);
}

// The rows of a query, each split into its values; empty values left out.
QStringList Values(const QString& SQL)
{
    QStringList Result;
    for (const QString& Row : ExampleSql(SQL).split(u'\n', Qt::SkipEmptyParts))
        Result << Row.split(u'|', Qt::SkipEmptyParts);
    return Result;
}

QStringList CustomerList()
{
    return QStringList{S("Customers"), S("All customers with their town, customer since and credit limit in EUR"),
                       S("No."), S("Customer"), S("Town"), S("Country"), S("Since"), S("Credit limit")} +
           Values(S("SELECT customer_no, COALESCE(company, contact_name), postal_code || ' ' || city, country, "
                    "strftime('%d.%m.%Y', customer_since), "
                    "CASE WHEN credit_limit IS NULL THEN '' ELSE printf('%,d', credit_limit) END "
                    "FROM customers ORDER BY customer_no"));
}

// The first two customers' groups and the last one, line by line with the group's total as
// sqlite3 sums it by GROUP BY, and the grand total.
QStringList OrderLines()
{
    const QString Where = S(" FROM order_line_details WHERE order_date >= '2025-07-01' AND status <> 'cancelled'");
    QStringList Shows{S("Order lines by customer"), S("Orders from July 2025 on, not cancelled; amounts in EUR"),
                      S("Order"), S("Date"), S("SKU"), S("Product"), S("Qty"), S("Price"), S("Disc."), S("Amount")};
    const QStringList Groups = ExampleSql(S("SELECT customer_no, customer_name || ', ' || country, ") +
                                          Money(S("SUM(amount)")) + Where +
                                          S(" GROUP BY customer_no ORDER BY customer_no"))
                                   .split(u'\n');
    for (const QString& G : {Groups.at(0), Groups.at(1), Groups.last()}) {
        const QStringList Group = G.split(u'|');
        Shows << Group[0] << Group[1]
              << Values(S("SELECT order_no, strftime('%d.%m.%Y', order_date), sku, product_name, ") +
                        Money(S("amount")) + Where +
                        S(" AND customer_no = '%1' ORDER BY order_no, line_no").arg(Group[0]))
              << S("Total ") + Group[0] << Group[2];
    }
    return Shows << S("Grand total") << ExampleSql(S("SELECT ") + Money(S("SUM(amount)")) + Where);
}

// The first invoice and the last: header, lines and totals.
QStringList Invoices()
{
    const QString Orders = S(" FROM orders o JOIN order_totals t ON t.order_id = o.order_id "
                             "JOIN customers c ON c.customer_id = o.customer_id "
                             "WHERE o.status = 'shipped' AND o.order_date >= '2025-12-01'");
    const QStringList Numbers = ExampleSql(S("SELECT o.order_no") + Orders + S(" ORDER BY o.order_no")).split(u'\n');
    QStringList Shows;
    for (const QString& No : {Numbers.first(), Numbers.last()}) {
        const QString One = Orders + S(" AND o.order_no = '%1'").arg(No);
        const QStringList Head =
            Values(S("SELECT c.customer_no, strftime('%d.%m.%Y', o.order_date), o.payment_terms") + One);
        Shows << S("Kestrimund Handel GmbH") << S("INVOICE") << S("Invoice no. ") + No
              << S("Customer no. ") + Head.value(0) << S("Date") << Head.value(1) << S("Payment: ") + Head.value(2)
              << S("Pos.") << S("SKU") << S("Description") << S("Qty") << S("Unit price") << S("Disc.") << S("Amount")
              << Values(S("SELECT line_no, sku, product_name, ") + Money(S("amount")) +
                        S(" FROM order_line_details WHERE order_no = '%1' ORDER BY line_no").arg(No))
              << Values(S("SELECT 'Net amount', ") + Money(S("t.net_amount")) + S(", 'VAT', ") +
                        Money(S("t.tax_amount")) + S(", 'Freight', ") + Money(S("t.freight")) + S(", 'Total EUR', ") +
                        Money(S("t.total_amount")) + One);
    }
    return Shows;
}

// Every label: the customer number above the address lines, down each column. The tool prints
// each line of an address block on a line of its own.
QStringList AddressLabels()
{
    QStringList Shows;
    for (const QString& Line :
         ExampleSql(S("SELECT customer_no, address_block FROM customer_addresses ORDER BY country, customer_no"))
             .split(u'\n', Qt::SkipEmptyParts))
        Shows << Line.split(u'|');
    return Shows;
}

// Per category its products, each with name, number, unit, price and stock.
QStringList ProductCatalogue()
{
    return QStringList{S("Product catalogue"), S("Current products by category; prices in EUR")} +
           Values(S("SELECT CASE WHEN category = LAG(category) OVER (ORDER BY category, name) THEN '' "
                    "ELSE category END, name, sku, 'per ' || unit, ") +
                  Money(S("unit_price")) +
                  S(" || ' EUR', 'In stock: ' || units_in_stock FROM products WHERE discontinued = 0 "
                    "ORDER BY category, name"));
}

struct TExamplePdf {
    TExample Which;
    // What the text shows, in reading order.
    QStringList (*Shows)();
    // The fonts of the texts, as the PDF names them.
    std::vector<const char*> Fonts;
    // The page footer counts the pages ("Page 1 of 3") instead of only numbering them.
    bool CountsPages;
    // How many images the file holds.
    const char* ImagesSql;
};

void PrintTo(const TExamplePdf& C, std::ostream* Os) { *Os << ExampleFiles[C.Which]; }

const TExamplePdf Cases[] = {
    {exCustomers, CustomerList, {"LiberationSans", "LiberationSans-Bold"}, false, "SELECT 0"},
    {exOrderLines, OrderLines, {"LiberationSans", "LiberationSans-Bold"}, false, "SELECT 0"},
    {exInvoices, Invoices, {"LiberationSans", "LiberationSans-Bold"}, true, "SELECT 0"},
    {exLabels, AddressLabels, {"LiberationSans"}, false, "SELECT 0"},
    // Every text fits the standard fonts' code page: no embedded fonts.
    {exProducts, ProductCatalogue, {"Helvetica", "Helvetica-Bold"}, false,
     "SELECT COUNT(picture) FROM products WHERE discontinued = 0"},
};

class ExampleReportsPdf : public ::testing::TestWithParam<TExamplePdf> {
protected:
    void SetUp() override { RegisterTestObjects(); }
    void TearDown() override
    {
        if (R.InPreview())
            R.UnloadPreview();
    }
    // The text of the file laid out by lines; a page of several columns read column by column.
    QString LaidOutText(const QString& Pdf)
    {
        const QStringList Layout{S("-layout"), S("-enc"), S("UTF-8")};
        TkmReportPageOptions* P = R.PageOptions();
        const int Columns = P->ColumnCount();
        if (Columns <= 1)
            return pdftest::Tool(S("pdftotext"), Layout + QStringList{Pdf, S("-")});
        const double PtPerMM = 72 / 25.4;
        const double Space = P->ColumnSpaceMM() * PtPerMM;
        const double Width = (PixelsToPointsRounded(P->PageW()) - (P->LeftMarginMM() + P->RightMarginMM()) * PtPerMM -
                              (Columns - 1) * Space) / Columns;
        QList<QStringList> PagesByColumn;
        for (int K = 0; K < Columns; ++K) {
            const int X = int(P->LeftMarginMM() * PtPerMM + K * (Width + Space));
            const QStringList Crop{S("-x"), QString::number(X), S("-y"), S("0"),
                                   S("-W"), QString::number(int(Width) + 1), S("-H"), S("10000")};
            PagesByColumn << pdftest::Tool(S("pdftotext"), Layout + Crop + QStringList{Pdf, S("-")}).split(u'\f');
        }
        QString Text;
        for (qsizetype Page = 0; Page < PagesByColumn[0].size(); ++Page)
            for (const QStringList& Column : PagesByColumn)
                Text += Column.value(Page) + u'\n';
        return Text;
    }
    kmtest::ScratchDir Scratch;
    TKMReport R;
};

} // namespace

TEST_P(ExampleReportsPdf, ToolsReadWhatTheReportPrints)
{
    KM_REQUIRE_PDF_TOOLS();
    KM_REQUIRE_PROGRAM("sqlite3");
    const TExamplePdf& C = GetParam();
    FormatExample(R, C.Which);
    if (HasFatalFailure())
        return;
    const int Pages = R.PageCount();
    const QString Pdf = Scratch.file(S("example.pdf"));
    TkmReportExportPdf E(&R);
    E.FileName = Pdf;
    E.DocTitle = S("Example report");
    E.Author = S("Kestrimund tests");
    E.CreationDate = 45000.5;
    ASSERT_TRUE(E.Execute());
    EXPECT_EQ(pdftest::QpdfProblems(Pdf), QString());

    const QString Text = LaidOutText(Pdf);
    qsizetype From = 0;
    for (const QString& Shown : C.Shows()) {
        const qsizetype At = Text.indexOf(Shown, From);
        ASSERT_GE(At, 0) << "missing or out of order: " << Shown.toStdString() << "\nafter: "
                         << Text.mid(From, 400).toStdString();
        From = At + Shown.size();
    }
    for (const int Page : {1, Pages}) {
        const QString Of = C.CountsPages ? S(" of %1").arg(Pages) : QString();
        const QRegularExpression Footer(S("\\bPage %1%2$").arg(Page).arg(Of), QRegularExpression::MultilineOption);
        EXPECT_TRUE(Text.contains(Footer)) << Footer.pattern().toStdString();
    }

    const QString Info = pdftest::Tool(S("pdfinfo"), {Pdf});
    EXPECT_TRUE(Info.contains(QRegularExpression(S("Pages:\\s+%1\\n").arg(Pages)))) << Info.toStdString();
    EXPECT_TRUE(Info.contains(QRegularExpression(S("Title:\\s+Example report\\n")))) << Info.toStdString();
    EXPECT_TRUE(Info.contains(QRegularExpression(S("Author:\\s+Kestrimund tests\\n")))) << Info.toStdString();
    const QString Size = S("Page size:\\s+%1 x %2 pts")
                             .arg(PixelsToPointsRounded(R.PageOptions()->PageW()))
                             .arg(PixelsToPointsRounded(R.PageOptions()->PageH()));
    EXPECT_TRUE(Info.contains(QRegularExpression(Size))) << Info.toStdString();

    const QString Fonts = pdftest::Tool(S("pdffonts"), {Pdf});
    for (const char* Font : C.Fonts)  // "Helvetica " or "ABCDEF+LiberationSans "
        EXPECT_TRUE(Fonts.contains(QRegularExpression(S("^(\\w{6}\\+)?%1 ").arg(QLatin1String(Font)),
                                                      QRegularExpression::MultilineOption)))
            << Font << "\n" << Fonts.toStdString();

    const QString Images = pdftest::Tool(S("pdfimages"), {S("-list"), Pdf});
    const int ImageLines = int(Images.split(u'\n', Qt::SkipEmptyParts).size()) - 2;  // less the two heading lines
    EXPECT_EQ(QString::number(ImageLines), ExampleSql(QLatin1String(C.ImagesSql))) << Images.toStdString();
}

INSTANTIATE_TEST_SUITE_P(, ExampleReportsPdf, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<TExamplePdf>& I) {
                             // "customer-list.dtt" runs as customer_list.
                             return QString::fromLatin1(ExampleFiles[I.param.Which])
                                 .chopped(4)
                                 .replace(u'-', u'_')
                                 .toStdString();
                         });
