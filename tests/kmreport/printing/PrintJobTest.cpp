// The print job of the printer object and raw jobs against the test CUPS queues: what is drawn
// reaches the queue as one document with the device mode's job options, an aborted job is
// cancelled whole, and raw bytes arrive unchanged; checked with ipptool, qpdf, pdftotext and the
// job files the server keeps.
#include "kmCupsLib.h"
#include "kmException.h"
#include "kmPrinter.h"
#include "kmPrinterUtils.h"
#include "kmSharedLibLoad.h"

#include "kmCupsJobs.h"
#include "kmTestSupport.h"

#include <QCoreApplication>
#include <QPainter>
#include <QTimer>
#include <QUuid>

#include <functional>

#include <gtest/gtest.h>

namespace {

#define KM_REQUIRE_QUEUE(var, envName)                                                       \
    const QString var = qEnvironmentVariable(envName);                                       \
    KM_REQUIRE(!var.isEmpty(), "no test printer queue (" envName " is not set)")

QString UniqueTitle(const char* Prefix)
{
    return QLatin1String(Prefix) + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

void SelectQueue(const QString& Queue)
{
    Printer().Refresh();
    Printer().SetPrinter(Queue, nullptr);
    ASSERT_EQ(Printer().PrinterName(), Queue);
}

// Draws "Page N" on each of Count pages of a job.
void DrawPages(int Count)
{
    for (int Page = 1; Page <= Count; ++Page) {
        QPainter* C = Printer().Canvas();
        ASSERT_NE(C, nullptr);
        C->setFont(QFont(QStringLiteral("DejaVu Sans"), 24));
        C->drawText(QPointF(200, 400), QStringLiteral("KmPage%1").arg(Page));
        if (Page < Count)
            Printer().NewPage();
    }
}

TEST(PrintJob, PagesReachTheQueueAsOneDocument)
{
    KM_REQUIRE_QUEUE(Queue, "KM_TEST_PRINTER");
    KM_REQUIRE_PROGRAM("qpdf");
    KM_REQUIRE_PROGRAM("pdftotext");
    KM_REQUIRE_PROGRAM("ipptool");
    SelectQueue(Queue);
    for (int Count : {1, 3}) {
        SCOPED_TRACE(Count);
        Printer().Title = UniqueTitle("kmjob");
        Printer().BeginDoc();
        EXPECT_TRUE(Printer().Printing());
        DrawPages(Count);
        Printer().EndDoc();
        EXPECT_FALSE(Printer().Printing());
        EXPECT_FALSE(Printer().Aborted());
        const int Job = Printer().JobId();
        ASSERT_GT(Job, 0);
        EXPECT_EQ(kmtest::WaitCupsJobEnd(Queue, Job), QStringLiteral("completed"));
        const QMap<QString, QString> A = kmtest::CupsJobAttributes(Queue, Job);
        EXPECT_EQ(A.value(QStringLiteral("job-name")), Printer().Title);
        EXPECT_EQ(A.value(QStringLiteral("copies")), QStringLiteral("1"));
        const QString File = kmtest::CupsJobFile(Job);
        EXPECT_EQ(kmtest::QpdfPageCount(File), Count);
        for (int Page = 1; Page <= Count; ++Page)
            EXPECT_TRUE(kmtest::PdfPageText(File, Page).contains(QStringLiteral("KmPage%1").arg(Page))) << Page;
    }
    Printer().Refresh();
}

// A job with an output file (the print dialog's print to file) writes its pages there and makes
// no job on the queue; a file that cannot be written raises with its name.
TEST(PrintJob, OutputFileTakesThePagesInsteadOfTheQueue)
{
    KM_REQUIRE_QUEUE(Queue, "KM_TEST_PRINTER");
    KM_REQUIRE_PROGRAM("qpdf");
    KM_REQUIRE_PROGRAM("pdftotext");
    SelectQueue(Queue);
    kmtest::ScratchDir Dir;
    const QString File = Dir.file(QStringLiteral("out.pdf"));
    Printer().Title = UniqueTitle("kmfile");
    Printer().OutputFile = File;
    Printer().BeginDoc();
    EXPECT_EQ(Printer().JobId(), 0);
    DrawPages(2);
    Printer().EndDoc();
    EXPECT_TRUE(Printer().OutputFile.isEmpty());
    EXPECT_EQ(kmtest::QpdfPageCount(File), 2);
    EXPECT_TRUE(kmtest::PdfPageText(File, 2).contains(QStringLiteral("KmPage2")));

    Printer().OutputFile = Dir.file(QStringLiteral("no/such/folder/out.pdf"));
    Printer().BeginDoc();
    DrawPages(1);
    try {
        Printer().EndDoc();
        ADD_FAILURE() << "no error for a file that cannot be written";
    } catch (const Exception& E) {
        EXPECT_TRUE(QString::fromUtf8(E.what()).startsWith(Dir.file(QStringLiteral("no/such/folder/out.pdf"))));
    }
    EXPECT_FALSE(Printer().Printing());
    Printer().Refresh();
}

// Copies, collation, bin and duplex go to the queue as job options; a queue without duplex gets
// no duplex option.
TEST(PrintJob, DeviceModeBecomesTheJobOptions)
{
    KM_REQUIRE_QUEUE(Trays, "KM_TEST_PRINTER_TRAYS");
    KM_REQUIRE_QUEUE(Pdf, "KM_TEST_PRINTER");
    KM_REQUIRE_PROGRAM("ipptool");
    struct TCase {
        bool TraysQueue;
        qint16 Copies;
        bool Collate;
        const char* Handling;
        const char* Sides;
    };
    for (const TCase& C : {TCase{true, 2, true, "separate-documents-collated-copies", "two-sided-long-edge"},
                           TCase{true, 3, false, "separate-documents-uncollated-copies", "two-sided-long-edge"},
                           TCase{false, 2, true, "separate-documents-collated-copies", ""}}) {
        const QString Queue = C.TraysQueue ? Trays : Pdf;
        SCOPED_TRACE(Queue.toStdString() + " copies " + std::to_string(C.Copies));
        SelectQueue(Queue);
        TPrinterChoices Bins;
        GetPrinterBinList(Bins, Printer().PrinterIndex());
        if (!Bins.isEmpty())
            SetPrinterBin(Bins.last().Id);
        QString Device;
        std::shared_ptr<TPrinterDeviceMode> Mode;
        Printer().GetPrinter(Device, Mode);
        ASSERT_TRUE(Mode);
        Mode->dmCopies = C.Copies;
        Mode->dmFields |= DM_COPIES;
        SetPrinterCollate(C.Collate);
        if (PrinterSupportsDuplex())
            SetPrinterDuplexMode(3);   // vertical: turned on the long edge
        Printer().Title = UniqueTitle("kmopt");
        Printer().BeginDoc();
        DrawPages(2);
        Printer().EndDoc();
        const int Job = Printer().JobId();
        kmtest::WaitCupsJobEnd(Queue, Job);
        const QMap<QString, QString> A = kmtest::CupsJobAttributes(Queue, Job);
        EXPECT_EQ(A.value(QStringLiteral("copies")), QString::number(C.Copies));
        EXPECT_EQ(A.value(QStringLiteral("multiple-document-handling")), QLatin1String(C.Handling));
        EXPECT_EQ(A.value(QStringLiteral("sides")), QLatin1String(C.Sides));
        if (!Bins.isEmpty()) {
            EXPECT_EQ(A.value(QStringLiteral("InputSlot")), Bins.last().Name);
        }
    }
    Printer().Refresh();
}

// Abort cancels the job: CUPS reports it cancelled, no document arrived, and the printer object
// is ready for the next job. New pages run the queued events (the abort procedure).
TEST(PrintJob, AbortCancelsTheWholeJob)
{
    KM_REQUIRE_QUEUE(Queue, "KM_TEST_PRINTER");
    KM_REQUIRE_PROGRAM("ipptool");
    SelectQueue(Queue);
    Printer().Title = UniqueTitle("kmabort");
    Printer().BeginDoc();
    bool Ran = false;
    QTimer::singleShot(0, [&Ran] { Ran = true; });
    DrawPages(3);
    EXPECT_TRUE(Ran);
    Printer().Abort();
    EXPECT_TRUE(Printer().Aborted());
    EXPECT_FALSE(Printer().Printing());
    EXPECT_EQ(Printer().Canvas(), nullptr);
    const int Job = Printer().JobId();
    EXPECT_EQ(kmtest::WaitCupsJobEnd(Queue, Job), QStringLiteral("canceled"));
    if (!kmtest::CupsJobFile(Job).isEmpty()) {
        EXPECT_FALSE(QFile::exists(kmtest::CupsJobFile(Job)));
    }
    EXPECT_THROW(Printer().NewPage(), Exception);
    EXPECT_THROW(Printer().EndDoc(), Exception);
    // The next job starts afresh.
    Printer().BeginDoc();
    EXPECT_FALSE(Printer().Aborted());
    EXPECT_THROW(Printer().BeginDoc(), Exception);
    Printer().Abort();
    Printer().Refresh();
}

// Raw bytes (a PostScript file with bytes of every value in a comment) arrive unchanged; a queue
// that does not exist raises with its name and CUPS's message and leaves no job behind.
TEST(RawJob, BytesArriveUnchanged)
{
    KM_REQUIRE_QUEUE(Queue, "KM_TEST_PRINTER");
    QByteArray Data("%!PS-Adobe-3.0\n%%Pages: 1\n% ");
    for (int B = 1; B < 256; ++B)
        if (B != '\n' && B != '\r')
            Data.append(char(B));
    Data.append("\n/Helvetica findfont 24 scalefont setfont 72 700 moveto (KmRaw) show showpage\n%%EOF\n");
    // Larger than one write, so that the document is written in several parts.
    Data.append(QByteArray(150 * 1024, ' '));
    Data.append("\n");
    const int Job = SendRawJob(Queue, UniqueTitle("kmraw"), Data);
    ASSERT_GT(Job, 0);
    kmtest::WaitCupsJobEnd(Queue, Job);
    EXPECT_EQ(kmtest::ReadAll(kmtest::CupsJobFile(Job)), Data);

    try {
        SendRawJob(QStringLiteral("KM_NO_SUCH_QUEUE"), QStringLiteral("x"), Data);
        ADD_FAILURE() << "no error for a missing queue";
    } catch (const Exception& E) {
        const QString Msg = QString::fromUtf8(E.what());
        EXPECT_TRUE(Msg.startsWith(QStringLiteral("KM_NO_SUCH_QUEUE: "))) << Msg.toStdString();
        EXPECT_GT(Msg.size(), QStringLiteral("KM_NO_SUCH_QUEUE: ").size());
    }
}

// The printing system's library is loaded when a job starts; one that cannot be loaded is named
// in the message with the queue, no job is left started, and printing works again once it can be
// loaded.
TEST(PrintJob, APrintingLibraryThatCannotBeLoadedIsNamed)
{
    KM_REQUIRE_QUEUE(Queue, "KM_TEST_PRINTER");
    SelectQueue(Queue);
    struct TRestore {
        ~TRestore() { CupsLib().SetNamesForTest({}); }
    } Restore;
    CupsLib().SetNamesForTest({QByteArrayLiteral("libkm-no-such-printing.so.9")});
    const std::function<void()> Starts[] = {
        [&Queue] { SendRawJob(Queue, UniqueTitle("kmnolib"), QByteArray("%!PS\n")); },
        [] { Printer().BeginDoc(); },
    };
    for (const auto& Start : Starts) {
        try {
            Start();
            ADD_FAILURE() << "a job started without the printing system's library";
        } catch (const Exception& E) {
            const QString Msg = QString::fromUtf8(E.what());
            EXPECT_TRUE(Msg.contains(QLatin1String("libkm-no-such-printing.so.9"))) << Msg.toStdString();
            // The queue, then the words every missing library gets.
            QString Expected;
            EXPECT_FALSE(LoadSharedLib(CupsLib(), QStringLiteral("CUPS"), Expected));
            EXPECT_EQ(Msg, Queue + QStringLiteral(": ") + Expected);
        }
        EXPECT_FALSE(Printer().Printing());
        EXPECT_EQ(Printer().Canvas(), nullptr);
    }
    CupsLib().SetNamesForTest({});
    const int Job = SendRawJob(Queue, UniqueTitle("kmlibback"), QByteArray("%!PS\nshowpage\n"));
    EXPECT_GT(Job, 0);
    kmtest::WaitCupsJobEnd(Queue, Job);
}

} // namespace
