#pragma once
// What the example reports show, as the sqlite3 tool reads it from the example database: the
// texts of each report in reading order, shared by the exporters' tests.
#include "../engine/ExampleReportsTestSupport.h"

#include <QString>
#include <QStringList>

namespace exampleshows {

using exampletest::ExampleSql;

inline QString S(const char* Text) { return QString::fromUtf8(Text); }

// SQL that prints an amount as the mask "#,##0.00" does.
inline QString Money(const QString& Expr)
{
    const QString Cents = QStringLiteral("CAST(ROUND((%1) * 100) AS INTEGER)").arg(Expr);
    return QStringLiteral("printf('%,d', %1 / 100) || '.' || printf('%02d', %1 % 100)").arg(Cents);
}

// The rows of a query, each split into its values; empty values left out.
inline QStringList Values(const QString& SQL)
{
    QStringList Result;
    for (const QString& Row : ExampleSql(SQL).split(u'\n', Qt::SkipEmptyParts))
        Result << Row.split(u'|', Qt::SkipEmptyParts);
    return Result;
}

inline QStringList CustomerList()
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
inline QStringList OrderLines()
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
inline QStringList Invoices()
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
inline QStringList AddressLabels()
{
    QStringList Shows;
    for (const QString& Line :
         ExampleSql(S("SELECT customer_no, address_block FROM customer_addresses ORDER BY country, customer_no"))
             .split(u'\n', Qt::SkipEmptyParts))
        Shows << Line.split(u'|');
    return Shows;
}

// Per category its products, each with name, number, unit, price and stock.
inline QStringList ProductCatalogue()
{
    return QStringList{S("Product catalogue"), S("Current products by category; prices in EUR")} +
           Values(S("SELECT CASE WHEN category = LAG(category) OVER (ORDER BY category, name) THEN '' "
                    "ELSE category END, name, sku, 'per ' || unit, ") +
                  Money(S("unit_price")) +
                  S(" || ' EUR', 'In stock: ' || units_in_stock FROM products WHERE discontinued = 0 "
                    "ORDER BY category, name"));
}

} // namespace exampleshows
