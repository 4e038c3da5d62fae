#pragma once
// The five example report templates on the example database, built in code: the committed
// files in examples/reports are what BuildExample saves (the build target write_example_reports
// writes them again), and the tests check that they still are.
class TKMReport;

namespace examplereports {

enum TExample { exCustomers, exOrderLines, exInvoices, exLabels, exProducts };
inline const char* const ExampleFiles[] = {"customer-list.dtt", "order-lines-by-customer.dtt", "invoices.dtt",
                                           "address-labels.dtt", "product-catalogue.dtt"};
constexpr int ExampleCount = 5;

// Builds example Which (a TExample) into a new report.
void BuildExample(TKMReport& R, int Which);

} // namespace examplereports
