// The report engine's printer, installed by the printing library, against the CUPS queues that
// test.sh sets up: the report's printer settings reach the current printer, and the engine sees
// the queues the printer object sees.
#include "KMReport.h"
#include "kmPrinterUtils.h"
#include "kmReportPrinting.h"

#include "kmTestSupport.h"

#include <gtest/gtest.h>

#include <cups/cups.h>

namespace {

// The engine's printer is the printer object: the same printers, the same current name.
TEST(KMReportPrinter, InstalledPrintingAnswersForThePrinterObject)
{
    InstallReportPrinting();
    Printer().Refresh();
    const bool Have = !Printer().Printers().isEmpty();
    EXPECT_EQ(ReportPrinter().HasPrinters(), Have);
    EXPECT_EQ(ReportPrinter().PrinterName(), Have ? Printer().PrinterName() : QString());
    if (Have) {
        EXPECT_EQ(ReportPrinter().PageSizePixels(), Printer().PageSizePixels());
        EXPECT_EQ(ReportPrinter().Resolution(), Printer().Resolution());
        // Turning the current settings changes them once, and then leaves them.
        QString Device;
        std::shared_ptr<TPrinterDeviceMode> Mode;
        Printer().GetPrinter(Device, Mode);
        ASSERT_TRUE(Mode);
        const bool Landscape = Mode->dmOrientation != DMORIENT_LANDSCAPE;
        EXPECT_TRUE(ReportPrinter().SetLandscape(Landscape));
        EXPECT_EQ(Mode->dmOrientation, Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT);
        EXPECT_TRUE(Mode->dmFields & DM_ORIENTATION);
        EXPECT_FALSE(ReportPrinter().SetLandscape(Landscape));
        Printer().Refresh();
    }
}

// The report's printer settings reach the current printer (a test queue with bins, papers and
// duplex).
TEST(KMReportPrinter, SettingsReachTheCurrentPrinter)
{
    const QString Queue = qEnvironmentVariable("KM_TEST_PRINTER_TRAYS");
    KM_REQUIRE(!Queue.isEmpty(), "no test printer queue (KM_TEST_PRINTER_TRAYS is not set)");
    InstallReportPrinting();
    Printer().Refresh();
    const qint32 Index = qint32(Printer().Printers().indexOf(Queue));
    ASSERT_GE(Index, 0);
    TPrinterChoices Bins, Papers;
    GetPrinterBinList(Bins, Index);   // selects the queue with its defaults
    GetPrinterPaperList(Papers, Index);
    ASSERT_GE(Bins.size(), 2);
    ASSERT_GE(Papers.size(), 2);
    const QString DefaultPaper = GetCurrentPaperName();

    TKMReport Report;
    // The options' bin, whatever the letter case of its name.
    Report.ReportOptions()->SetPaperSourceName(Bins.last().Name.toLower());
    Report.ApplyPrinterSettings(0, QString());
    EXPECT_EQ(GetCurrentBinName(), Bins.last().Name);
    // The bin asked for comes first; names the printer does not have change nothing.
    Report.ApplyPrinterSettings(0, Bins.first().Name);
    EXPECT_EQ(GetCurrentBinName(), Bins.first().Name);
    Report.ReportOptions()->SetPaperSourceName(QStringLiteral("no such bin"));
    Report.ApplyPrinterSettings(0, QStringLiteral("none either"));
    EXPECT_EQ(GetCurrentBinName(), Bins.first().Name);
    if (PrinterSupportsDuplex()) {
        Report.ReportOptions()->SetDuplexMode(dpmVert);
        Report.ApplyPrinterSettings(0, QString());
        EXPECT_EQ(GetPrinterDuplexMode(), qint32(dpmVert));
        Report.ApplyPrinterSettings(qint32(dpmHorz), QString());
        EXPECT_EQ(GetPrinterDuplexMode(), qint32(dpmHorz));
    }

    QString OtherPaper;
    for (const TPrinterChoice& P : Papers)
        if (P.Name != DefaultPaper && OtherPaper.isEmpty())
            OtherPaper = P.Name;
    Report.PageOptions()->SetPaperSizeName(OtherPaper.toLower());
    Report.ApplyPageSettings(QStringLiteral("no such paper"));
    EXPECT_EQ(GetCurrentPaperName(), OtherPaper);
    Report.ResetPrinterSettings();
    EXPECT_EQ(GetCurrentPaperName(), DefaultPaper);
    Printer().Refresh();
}

// Without a printer the settings change nothing and raise nothing.
TEST(KMReportPrinter, NothingHappensWithoutPrinters)
{
    const bool Had = qEnvironmentVariableIsSet("CUPS_SERVER");
    const QByteArray Old = qgetenv("CUPS_SERVER");
    qputenv("CUPS_SERVER", "127.0.0.1:1");
    cupsSetServer(nullptr);
    InstallReportPrinting();
    Printer().Refresh();
    EXPECT_FALSE(ReportPrinter().HasPrinters());
    TKMReport Report;
    Report.ReportOptions()->SetDuplexMode(dpmVert);
    Report.ReportOptions()->SetPaperSourceName(QStringLiteral("Tray2"));
    EXPECT_NO_THROW({
        Report.ApplyPrinterSettings(0, QStringLiteral("Tray2"));
        Report.ApplyPageSettings(QStringLiteral("A4"));
        Report.ResetPrinterSettings();
    });
    if (Had)
        qputenv("CUPS_SERVER", Old);
    else
        qunsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
    Printer().Refresh();
}

} // namespace
