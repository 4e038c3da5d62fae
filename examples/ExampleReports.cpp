/*
 * Builds five example reports, each into a report object handed in by the caller. BuildExample
 * picks one by number: Common sets the page, the database connection and the query and hides all
 * bands, then the case shows the bands it needs and places objects on them through the small
 * helpers. Common has to run first, as it would hide bands set up earlier. Field names in the
 * layout are the column names or aliases of the same case's SELECT, so the two must be changed
 * together. Positions and sizes are in millimetres.
 */
#include "ExampleReports.h"

#include "KMReport.h"
#include "KMReport_Pictures.h"
#include "KMReport_TextObjects.h"
#include "kmDBConnection.h"
#include "kmDBDataSet.h"

#include <vector>

namespace examplereports {

namespace {

QString S(const char* Text) { return QString::fromUtf8(Text); }

// A4 is 210 mm wide: 210 - 2 * 14 = 182. It has to follow the margins set in Common, and the
// column widths of the tables below add up to it.
constexpr float PageWidthMM = 182;  // A4 less two margins of 14 mm

// Creates an object of type T on Owner and returns it for further settings; nothing here deletes
// it. What Value means depends on T: the words to print for a label, a field name for TKMDBText,
// an expression for TKMExpression.
template <class T = TKMLabel>
T* Text(TKMComponent* Owner, const QString& Value, float LeftMM, float TopMM, float WidthMM, float HeightMM,
        int Align = 0, bool Bold = false, int Size = 9)
{
    auto* L = new T(Owner);
    L->SetText(Value);
    L->SetLeftMM(LeftMM);
    L->SetTopMM(TopMM);
    L->SetWidthMM(WidthMM);
    L->SetHeightMM(HeightMM);
    L->SetAlign(Align);
    L->SetFontBold(Bold);
    L->SetFontSize(Size);
    return L;
}

// The default top and height end at 5 mm, inside the 5.5 mm data band that Columns sets. Name goes
// in as the object's text.
TKMDBText* Field(TKMComponent* Owner, const QString& Name, float LeftMM, float WidthMM, int Align = 0,
                 const QString& Mask = QString(), float TopMM = 0.5f, float HeightMM = 4.5f)
{
    auto* F = Text<TKMDBText>(Owner, Name, LeftMM, TopMM, WidthMM, HeightMM, Align);
    F->SetMask(Mask);
    return F;
}

// The second argument of dataset_sum is CalcType less one, with 0 staying 0: CalcType 2 on amount
// gives dataset_sum(1, 1, 'amount'), CalcType 0 gives dataset_sum(1, 0, 'amount'). The object gets
// the unchanged CalcType too, so both have to agree. Column is put between the quotes as it is.
TKMExpression* Sum(TKMComponent* Owner, const QString& Column, int CalcType, float LeftMM, float WidthMM)
{
    const QString Expression = S("dataset_sum(1, %1, '%2')").arg(CalcType == 0 ? 0 : CalcType - 1).arg(Column);
    auto* E = Text<TKMExpression>(Owner, Expression,
                                  LeftMM, 0.5f, WidthMM, 4.5f, 1, true);
    E->SetCalcType(CalcType);
    E->SetMask(S("#,##0.00"));
    return E;
}

// Common leaves only the page footer visible, so a case calls this for each further band it wants
// printed.
TKMBand* Band(TKMReport& R, int Index, float HeightMM, bool Visible = true)
{
    TKMBand* B = R.Bands(Index);
    B->SetVisible(Visible);
    B->SetHeightMM(HeightMM);
    return B;
}

// WidthMM is the step to the next column; the title and field are made 1 mm narrower, which keeps
// neighbours apart.
struct TColumn {
    QString Title, Field;
    float WidthMM;
    int Align;
    QString Mask;
};

// Column headers with a line below, and the data band's fields, side by side from the left.
void Columns(TKMReport& R, const std::vector<TColumn>& Cols, float LeftMM = 0)
{
    TKMBand* Header = Band(R, biColumnHeader, 7);
    TKMBand* Data = Band(R, biData, 5.5f);
    // X runs along the widths. For the customers' widths 17, 52, 46, 25, 20 and 22 the columns
    // start at 0, 17, 69, 115, 140 and 160, and X ends at 182, the page width. A wider column must
    // be paid for by another one.
    float X = LeftMM;
    for (const TColumn& C : Cols) {
        Text(Header, C.Title, X, 1, C.WidthMM - 1, 5, C.Align, true)->SetBottomBorderVisible(true);
        Field(Data, C.Field, X, C.WidthMM - 1, C.Align, C.Mask);
        X += C.WidthMM;
    }
}

// The settings shared by all examples. Bands are hidden but not emptied, so BuildExample expects a
// report with no objects on its bands yet.
void Common(TKMReport& R, const QString& Title, const QString& Description, const QString& SQL,
            bool CountPages = false)
{
    R.ReportOptions()->SetDocumentTitle(Title);
    R.ReportOptions()->SetDescription(Description);
    R.ReportOptions()->SetAuthor(S("Kestrimund examples"));
    TkmReportPageOptions* P = R.PageOptions();
    // The layouts are made for A4 (PageWidthMM); the paper is named so that the page settings
    // and the printer show and take it.
    P->SetPaperSizeName(S("A4"));
    P->SetLeftMarginMM(14);
    P->SetRightMarginMM(14);
    P->SetTopMarginMM(14);
    P->SetBottomMarginMM(14);
    TkmReportDataOptions* D = R.DataOptions();
    D->ConnectionAttrs()->Initialize(dbtFireDAC, ddSQLite, dntFile);
    // The database lies in the folder above the templates' folder, wherever that is installed.
    D->ConnectionAttrs()->SetParamValue(cprDatabase, S("<TEMPLATE_DIR>\\..\\kestrimund.sqlite"));
    // The system's SQLite library, and the reports only read.
    D->ConnectionAttrs()->DeleteParam(cprVendorLib);
    D->ConnectionAttrs()->SetParamValue(cprLockingMode, S("Normal"));
    D->ConnectionAttrs()->SetParamValue(cprOpenMode, S("ReadOnly"));
    D->SetDatasetType(rdstQuery);
    D->SetDatasetText(SQL);
    for (int K = 0; K < ReportBandCount; ++K)
        R.Bands(K)->SetVisible(false);
    // Comes after the loop, which would hide the footer again. The title takes 0 to 132 mm and the
    // page number 132 to 182, so their top borders meet in one line.
    TKMBand* Footer = Band(R, biPageFooter, 8);
    Text(Footer, Title, 0, 2, PageWidthMM - 50, 5, 0, false, 8)->SetTopBorderVisible(true);
    // The parts in <<< >>> are expressions inside plain text. Only the invoices ask for the page
    // count.
    Text<TKMExpression>(Footer,
                        CountPages ? S("Page <<<page_number>>> of <<<page_count>>>")
                                   : S("Page <<<page_number>>>"),
                        PageWidthMM - 50, 2, 50, 5, 1, false, 8)
        ->SetTopBorderVisible(true);
}

// Title and subtitle take 9 + 5 mm of the 16, which leaves 2 mm before the next band.
void TitleBand(TKMReport& R, const QString& Title, const QString& Subtitle)
{
    TKMBand* B = Band(R, biReportTitle, 16);
    Text(B, Title, 0, 0, PageWidthMM, 9, 0, true, 16);
    Text(B, Subtitle, 0, 9, PageWidthMM, 5, 0, false, 9);
}

} // namespace

// Which is one of the ex constants; with another value no case matches and the report stays as it
// was.
void BuildExample(TKMReport& R, int Which)
{
    switch (Which) {
    case exCustomers:
        // A customer whose company is NULL is listed by contact name. The town is NULL if either
        // postal code or city is, as || passes NULL on.
        Common(R, S("Customers"),
               S("All customers with their town, country, customer since and credit limit, by customer number."),
               S("SELECT customer_no, COALESCE(company, contact_name) AS name, postal_code || ' ' || city AS town,\n"
                              "       country, customer_since, credit_limit\n"
                              "FROM customers\nORDER BY customer_no"));
        TitleBand(R, S("Customers"), S("All customers with their town, customer since and credit limit in EUR"));
        Columns(R, {{S("No."), S("customer_no"), 17, 0, {}},
                    {S("Customer"), S("name"), 52, 0, {}},
                    {S("Town"), S("town"), 46, 0, {}},
                    {S("Country"), S("country"), 25, 0, {}},
                    {S("Since"), S("customer_since"), 20, 0, S("dd.mm.yyyy")},
                    {S("Credit limit"), S("credit_limit"), 22, 1, S("#,##0")}});
        break;
    case exOrderLines: {
        // Sorting by customer_no first keeps each customer's lines together for the grouping
        // below. The discount is stored as a fraction and multiplied here, so 0.05 arrives as 5
        // and the mask only adds a quoted percent sign.
        Common(R, S("Order lines by customer"),
               S("The order lines from July 2025 on by customer, with a total for each customer and a grand total."),
               S("SELECT customer_no, customer_name, country, order_no, order_date, sku, product_name,\n"
                              "       quantity, unit_price, discount * 100 AS discount_pct, amount\n"
                              "FROM order_line_details\nWHERE order_date >= '2025-07-01' AND status <> 'cancelled'\n"
                              "ORDER BY customer_no, order_no, line_no"));
        TitleBand(R, S("Order lines by customer"),
                  S("Orders from July 2025 on, not cancelled; amounts in EUR"));
        // Has to name the column the query sorts by first; otherwise a customer's lines could fall
        // into several groups.
        R.ReportOptions()->SetGroupingExpression1(S("dataset_field_val(1, 'customer_no')"));
        TKMBand* GH = Band(R, biGroupHeader, 7);
        Text<TKMExpression>(GH,
                            S("<<<dataset_field_val(1, 'customer_no')>>>  <<<dataset_field_val(1, 'customer_name')>>>, "
                                           "<<<dataset_field_val(1, 'country')>>>"),
                            0, 1.5f, PageWidthMM, 5, 0, true, 10);
        Columns(R, {{S("Order"), S("order_no"), 22, 0, {}},
                    {S("Date"), S("order_date"), 20, 0, S("dd.mm.yyyy")},
                    {S("SKU"), S("sku"), 18, 0, {}},
                    {S("Product"), S("product_name"), 56, 0, {}},
                    {S("Qty"), S("quantity"), 12, 1, S("0")},
                    {S("Price"), S("unit_price"), 18, 1, S("#,##0.00")},
                    {S("Disc."), S("discount_pct"), 12, 1, S("0\" %\"")},
                    {S("Amount"), S("amount"), 24, 1, S("#,##0.00")}});
        TKMBand* GT = Band(R, biGroupTotals, 8);
        Text<TKMExpression>(GT, S("Total <<<dataset_field_val(1, 'customer_no')>>>"), 60, 0.5f, 80, 4.5f, 1, true);
        // CalcType 2 is the sum for the group, 0 in the totals band the one for the whole report.
        // The object ends at 142 + 39 = 181 mm, where the Amount column ends too (158 + 23).
        Sum(GT, S("amount"), 2, PageWidthMM - 40, 39)->SetTopBorderVisible(true);
        TKMBand* T = Band(R, biTotals, 10);
        Text(T, S("Grand total"), 60, 2, 80, 5, 1, true, 10);
        // Moves the sum from the helper's 0.5 mm down to the top of its label.
        Sum(T, S("amount"), 0, PageWidthMM - 40, 39)->SetTopMM(2);
        break;
    }
    case exInvoices: {
        // One row per order line, with the address and the order's totals repeated on each row, so
        // that the group's header and totals can read them as plain fields. The joins are inner:
        // an order without a match in one of the joined tables gives no invoice.
        Common(R, S("Invoices"),
               S("An invoice for each order shipped in December 2025: address, order lines, net amount, VAT, "
                 "freight and total."),
               S("SELECT d.order_no, d.order_date, d.customer_no, a.address_block, o.payment_terms,\n"
                              "       d.line_no, d.sku, d.product_name, d.quantity, d.unit_price,\n"
                              "       d.discount * 100 AS discount_pct, d.amount,\n"
                              "       t.net_amount, t.tax_amount, t.freight, t.total_amount\n"
                              "FROM order_line_details d\nJOIN orders o ON o.order_id = d.order_id\n"
                              "JOIN order_totals t ON t.order_id = d.order_id\n"
                              "JOIN customer_addresses a ON a.customer_id = d.customer_id\n"
                              "WHERE d.status = 'shipped' AND d.order_date >= '2025-12-01'\n"
                              "ORDER BY d.order_no, d.line_no"),
               true);
        R.ReportOptions()->SetGroupingExpression1(S("dataset_field_val(1, 'order_no')"));
        TKMBand* PH = Band(R, biPageHeader, 12);
        PH->SetOnFirstPage(true);
        Text(PH, S("Kestrimund Handel GmbH"), 0, 0, 100, 7, 0, true, 14);
        Text(PH, S("Coffee, tea and goods for home and office"), 0, 7, 100, 4, 0, false, 8);
        TKMBand* GH = Band(R, biGroupHeader, 52);
        // With one group per order number, each invoice starts on a page of its own.
        GH->SetForceNewPage(true);
        // The address ends at 32 mm down and 90 mm across, clear of the payment line, which starts
        // at 92 mm, and of the column titles at 45 mm.
        auto* Address = Field(GH, S("address_block"), 0, 90, 0, {}, 4, 28);
        Address->SetWordWrap(true);
        Address->SetFontSize(10);
        Text(GH, S("INVOICE"), PageWidthMM - 70, 2, 70, 8, 1, true, 16);
        const float Right = PageWidthMM - 70;
        Text<TKMExpression>(GH, S("Invoice no. <<<dataset_field_val(1, 'order_no')>>>"), Right, 12, 70, 5, 1);
        Text<TKMExpression>(GH, S("Customer no. <<<dataset_field_val(1, 'customer_no')>>>"), Right, 17, 70, 5, 1);
        Text(GH, S("Date"), PageWidthMM - 70, 22, 40, 5, 1);
        Field(GH, S("order_date"), PageWidthMM - 30, 30, 1, S("dd.mm.yyyy"), 22, 5);
        Text<TKMExpression>(GH, S("Payment: <<<dataset_field_val(1, 'payment_terms')>>>"), PageWidthMM - 90, 27, 90,
                            5, 1);
        // The titles sit at the foot of the group header, 45 to 50 of its 52 mm, below the
        // address. Columns() would put them on the column header band, so the loop below repeats
        // its steps with GH instead.
        const float HeadTop = 45;
        const std::vector<TColumn> Cols = {{S("Pos."), S("line_no"), 12, 1, S("0")},
                                           {S("SKU"), S("sku"), 20, 0, {}},
                                           {S("Description"), S("product_name"), 70, 0, {}},
                                           {S("Qty"), S("quantity"), 14, 1, S("0")},
                                           {S("Unit price"), S("unit_price"), 22, 1, S("#,##0.00")},
                                           {S("Disc."), S("discount_pct"), 14, 1, S("0\" %\"")},
                                           {S("Amount"), S("amount"), 30, 1, S("#,##0.00")}};
        TKMBand* Data = Band(R, biData, 5.5f);
        float X = 0;
        for (const TColumn& C : Cols) {
            Text(GH, C.Title, X, HeadTop, C.WidthMM - 1, 5, C.Align, true)->SetBottomBorderVisible(true);
            Field(Data, C.Field, X, C.WidthMM - 1, C.Align, C.Mask);
            X += C.WidthMM;
        }
        TKMBand* GT = Band(R, biGroupTotals, 26);
        const QStringList Names{S("Net amount"), S("VAT"), S("Freight"),
                                S("Total EUR")};
        const QStringList Fields{S("net_amount"), S("tax_amount"), S("freight"),
                                 S("total_amount")};
        // Names and Fields pair up by index, and the last pair, the total, is bold. Its top is 2 +
        // 5.5 * 3 = 18.5 mm, ending at 23.5 of the band's 26. The amounts are read, not summed:
        // each row already holds the whole order's figure, and adding them up would count it once
        // per line.
        for (int K = 0; K < 4; ++K) {
            Text(GT, Names[K], PageWidthMM - 90, 2 + 5.5f * K, 55, 5, 1, K == 3);
            Field(GT, Fields[K], PageWidthMM - 31, 30, 1, S("#,##0.00"), 2 + 5.5f * K, 5)->SetFontBold(K == 3);
        }
        break;
    }
    case exLabels: {
        Common(R, S("Address labels"),
               S("Address labels of all customers, three across, written as the post of each country wants them."),
               S("SELECT customer_no, address_block\nFROM customer_addresses\nORDER BY country, customer_no"));
        // Two gaps of 4 mm leave (182 - 8) / 3 = 58 mm per label. The objects run from 3 to 55 mm,
        // so 3 mm stay free on both sides.
        R.PageOptions()->SetColumnCount(3);
        R.PageOptions()->SetColumnSpaceMM(4);
        TKMBand* Data = Band(R, biData, 36);
        auto* Block = Field(Data, S("address_block"), 3, 52, 0, {}, 4, 30);
        Block->SetWordWrap(true);
        Block->SetFontSize(9);
        // The small customer number ends at 4 mm, just where the address block begins.
        Field(Data, S("customer_no"), 3, 52, 1, {}, 0.5f, 3.5f)->SetFontSize(6);
        break;
    }
    case exProducts: {
        // Category comes first in the sort order, as the grouping below works on it.
        Common(R, S("Product catalogue"),
               S("The current products by category, with picture, description, price and stock."),
               S("SELECT sku, name, category, unit, unit_price, units_in_stock, description, picture\n"
                              "FROM products\nWHERE discontinued = 0\nORDER BY category, name"));
        TitleBand(R, S("Product catalogue"), S("Current products by category; prices in EUR"));
        R.ReportOptions()->SetGroupingExpression1(S("dataset_field_val(1, 'category')"));
        TKMBand* GH = Band(R, biGroupHeader, 9);
        Text<TKMExpression>(GH, S("<<<dataset_field_val(1, 'category')>>>"), 0, 2, PageWidthMM, 6, 0, true, 12)
            ->SetBottomBorderVisible(true);
        TKMBand* Data = Band(R, biData, 28);
        // Set up by hand, since Text() sets a text, font and alignment, while a picture takes its
        // field through SetSource. It ends at 26 of the band's 28 mm.
        auto* Picture = new TKMDBImage(Data);
        Picture->SetSource(S("picture"));
        Picture->SetLeftMM(0);
        Picture->SetTopMM(2);
        Picture->SetWidthMM(32);
        Picture->SetHeightMM(24);
        Picture->SetStretch(true);
        Field(Data, S("name"), 36, 100, 0, {}, 2, 5)->SetFontBold(true);
        Field(Data, S("sku"), 140, 42, 1, {}, 2, 5);
        // Three columns share the data band: the picture to 32 mm, name and description from 36 to
        // 136, and article number, unit, price and stock from 140 to 182. The description has 12
        // mm for its wrapped text, down to 20 mm.
        auto* Desc = Field(Data, S("description"), 36, 100, 0, {}, 8, 12);
        Desc->SetWordWrap(true);
        Desc->SetFontSize(8);
        Text<TKMExpression>(Data, S("per <<<dataset_field_val(1, 'unit')>>>"), 140, 8, 42, 5, 1);
        Field(Data, S("unit_price"), 140, 42, 1, S("#,##0.00 EUR"), 13, 5)->SetFontBold(true);
        Text<TKMExpression>(Data, S("In stock: <<<dataset_field_val(1, 'units_in_stock')>>>"), 140, 19, 42, 5, 1)
            ->SetFontSize(8);
        break;
    }
    }
}

} // namespace examplereports
