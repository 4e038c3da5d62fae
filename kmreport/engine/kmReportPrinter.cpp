/*
 * Keeps one shared, atomically swapped printer pointer; while it is null, lookups return a static
 * fallback.
 */
#include "kmReportPrinter.h"

#include <atomic>

TReportPrinter::~TReportPrinter() = default;

namespace {
std::atomic<TReportPrinter*> InstalledPrinter{nullptr};
}

TReportPrinter& ReportPrinter()
{
    static TReportPrinter NoPrinters;
    TReportPrinter* P = InstalledPrinter.load();
    return P ? *P : NoPrinters;
}

void SetReportPrinter(TReportPrinter* Printer)
{
    // References handed out earlier still point to the previous printer.
    InstalledPrinter.store(Printer);
}
