// Printer routines against real CUPS queues that test.sh sets up (KM_TEST_PRINTER: a PDF queue
// without bins or duplex; KM_TEST_PRINTER_TRAYS: a queue with bins and duplex), checked against
// what lpoptions and the queue's PPD say; and against no print server at all.
#include "kmPrinterUtils.h"

#include "kmException.h"
#include "kmCupsJobs.h"
#include "kmTestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPrinter>
#include <QRegularExpression>

#include <cups/cups.h>

#include <algorithm>
#include <functional>
#include <map>

// Readable failure output for texts and lists of texts.
static void PrintTo(const QString& S, std::ostream* Os) { *Os << '"' << S.toStdString() << '"'; }

namespace {

// The queue named by an environment variable; the test skips without it (fails in CI).
#define KM_REQUIRE_QUEUE(var, envName)                                                       \
    const QString var = qEnvironmentVariable(envName);                                       \
    KM_REQUIRE(!var.isEmpty(), "no test printer queue (" envName " is not set)")

// Points libcups and the printer object at another print server for the life of the object.
class TPrintServerScope {
public:
    // Whether the variable was set is remembered apart from its value, because qgetenv returns an
    // empty array both for an unset and for an empty variable. The destructor needs the difference
    // to restore the environment exactly.
    explicit TPrintServerScope(const QByteArray& Server)
        : FHad(qEnvironmentVariableIsSet("CUPS_SERVER")), FOld(qgetenv("CUPS_SERVER"))
    {
        qputenv("CUPS_SERVER", Server);
        // Runs after the environment has changed, here and in the destructor: both libcups and the
        // printer list would otherwise keep answering for the previous server.
        Reset();
    }
    ~TPrintServerScope()
    {
        if (FHad)
            qputenv("CUPS_SERVER", FOld);
        else
            qunsetenv("CUPS_SERVER");
        Reset();
    }

private:
    static void Reset()
    {
        cupsSetServer(nullptr);   // libcups reads CUPS_SERVER again
        Printer().Refresh();
    }
    bool FHad;
    QByteArray FOld;
};

// One option of a queue as `lpoptions -l` lists it: its choices (custom sizes left out) and the
// default choice.
struct TQueueOption {
    // Kept in the order lpoptions prints them, since the tests compare them as lists, order
    // included.
    QStringList Choices;
    QString Default;
};

// Parses lines of the form "PageSize/Media Size: *Letter A4 Custom.WIDTHxHEIGHT". That one gives
// the key "PageSize", the choices Letter and A4, and the default Letter. Lines without ": " are
// passed over.
std::map<QString, TQueueOption> LpOptions(const QString& Queue)
{
    const kmtest::ProcessResult R = kmtest::RunProcess(QStringLiteral("lpoptions"), {"-p", Queue, "-l"});
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. After a failure the map holds whatever could be read.
    EXPECT_EQ(R.exitCode, 0) << R.err.toStdString();
    std::map<QString, TQueueOption> Options;
    for (const QString& Line : QString::fromUtf8(R.out).split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype Colon = Line.indexOf(QStringLiteral(": "));
        if (Colon < 0)
            continue;
        TQueueOption& Option = Options[Line.left(Colon).section(u'/', 0, 0)];
        for (QString Choice : Line.mid(Colon + 2).split(u' ', Qt::SkipEmptyParts)) {
            // The star goes before the test for "Custom.", so a custom size that is the default is
            // still left out of the choices, though it is recorded as the default.
            if (Choice.startsWith(u'*'))
                Option.Default = Choice = Choice.mid(1);
            if (!Choice.startsWith(QStringLiteral("Custom.")))
                Option.Choices << Choice;
        }
    }
    return Options;
}

QStringList Names(const TPrinterChoices& List)
{
    QStringList Result;
    for (const auto& C : List)
        Result << C.Name;
    return Result;
}

// Gives -1 for a queue that is not listed. The list routines take -1 as the default printer, so a
// missing queue would not raise there; ASSERT_GE on the index catches it first.
qint32 QueueIndex(const QString& Queue)
{
    return qint32(Printer().Printers().indexOf(Queue));
}

// The message of what Action raises, or "(nothing raised)".
QString Raised(const std::function<void()>& Action)
{
    // Catches the program's own Exception; anything else leaves the function and fails the test.
    // The text returned when nothing was raised differs from the expected messages, so a
    // comparison fails and shows why.
    try {
        Action();
    } catch (const Exception& E) {
        return E.Message();
    }
    return QStringLiteral("(nothing raised)");
}

// Hands out the printer object's own device mode, not a copy: changes made through the pointer
// take effect on the printer. A test that wants a snapshot to compare with later must copy the
// object it points to.
std::shared_ptr<TPrinterDeviceMode> DeviceMode()
{
    QString Device;
    std::shared_ptr<TPrinterDeviceMode> Mode;
    Printer().GetPrinter(Device, Mode);
    return Mode;
}

// Searches the papers of the currently selected printer, so the queue must be selected first. An
// unknown name records a failure and gives 0, an id that no listed paper has.
quint16 PaperId(const QString& Name)
{
    quint16 Id = 0;
    EXPECT_TRUE(FindPrinterPaper(Name, Id)) << Name.toStdString();
    return Id;
}

quint16 BinId(const QString& Name)
{
    quint16 Id = 0;
    EXPECT_TRUE(FindPrinterBin(Name, Id)) << Name.toStdString();
    return Id;
}

// Checks each list and default against an independent source: lpoptions for bins, papers and
// duplex, the IPP attributes for copies and collation, and lpstat for the default printer.
TEST(PrinterUtils, ListsAndDefaultsAreThoseOfTheQueue)
{
    KM_REQUIRE_QUEUE(PdfQueue, "KM_TEST_PRINTER");
    KM_REQUIRE_QUEUE(TraysQueue, "KM_TEST_PRINTER_TRAYS");
    Printer().Refresh();
    for (const QString& Queue : {PdfQueue, TraysQueue}) {
        SCOPED_TRACE(Queue.toStdString());
        const qint32 Index = QueueIndex(Queue);
        ASSERT_GE(Index, 0);
        auto Options = LpOptions(Queue);

        // Starts with a foreign entry to show that the routine replaces the list's contents
        // instead of appending to them.
        TPrinterChoices Bins{{QStringLiteral("left from another printer"), 1}};
        GetPrinterBinList(Bins, Index);
        EXPECT_EQ(Printer().PrinterIndex(), Index) << "the list routines select the printer";
        // For a queue without bins, operator[] adds an empty option, so the expected list is empty
        // and the default further down is an empty string.
        EXPECT_EQ(Names(Bins), Options["InputSlot"].Choices);
        TPrinterChoices Papers;
        GetPrinterPaperList(Papers, Index);
        EXPECT_EQ(Names(Papers), Options["PageSize"].Choices);
        ASSERT_FALSE(Papers.isEmpty());

        QSet<quint16> Ids;
        for (const auto& C : Bins + Papers)
            Ids.insert(C.Id);
        // The set drops duplicates, so the sizes agree only if no id occurs twice, be it among the
        // bins, among the papers or between the two.
        EXPECT_EQ(Ids.size(), Bins.size() + Papers.size()) << "ids are unique";
        // Zero is kept free because GetCurrentBinId and GetCurrentPaperId return it when there is
        // nothing to name.
        EXPECT_FALSE(Ids.contains(0));

        TPaperSizes Sizes;
        GetPrinterPaperSizes(Sizes, Index);
        TPaperInfos Infos;
        GetPrinterPaperInfos(Infos, Index);
        ASSERT_EQ(Sizes.size(), Papers.size());
        ASSERT_EQ(Infos.size(), Papers.size());
        // The three paper lists run in parallel: the same position must mean the same paper in
        // each of them.
        for (qsizetype I = 0; I < Papers.size(); ++I) {
            EXPECT_EQ(PaperNameToString(Infos[I].papername), Papers[I].Name);
            EXPECT_EQ(Infos[I].paperID, Papers[I].Id);
            EXPECT_EQ(Infos[I].papersize, Sizes[I]);
        }

        EXPECT_EQ(GetCurrentBinName(), Options["InputSlot"].Default);
        EXPECT_EQ(GetCurrentPaperName(), Options["PageSize"].Default);
        EXPECT_EQ(GetCurrentBinId() != 0, !Bins.isEmpty());
        // A queue without the option has no choices, and a single choice leaves nothing to switch,
        // so duplex needs at least two.
        const bool TwoSided = Options["Duplex"].Choices.size() > 1;
        EXPECT_EQ(PrinterSupportsDuplex(), TwoSided);
        // A queue that cannot print on both sides also reports simplex; dpmNone is the answer when
        // there is no printer, as the test without a server shows.
        EXPECT_EQ(GetPrinterDuplexMode(), dpmSimplex);

        // Copies and collation as the queue announces them to IPP clients.
        const QMap<QString, QString> Ipp = kmtest::CupsPrinterAttributes(Queue);
        const QString Copies = Ipp.value(QStringLiteral("copies-supported"));
        ASSERT_FALSE(Copies.isEmpty()) << "ipptool did not read the queue";
        // The attribute is a range such as "1-100", of which the last part, 100, is the limit. A
        // lone number has no dash and is taken whole. Larger limits are capped at 9999.
        EXPECT_EQ(PrinterMaxCopies(), std::min(9999, Copies.section(u'-', -1).toInt())) << Copies.toStdString();
        EXPECT_EQ(PrinterSupportsCollate(),
                  Ipp.value(QStringLiteral("multiple-document-handling-supported"))
                      .split(u',')
                      .contains(QStringLiteral("separate-documents-collated-copies")));
    }

    // -1 is the default printer; an index outside the list raises.
    TPrinterChoices Papers;
    GetPrinterPaperList(Papers, -1);
    const kmtest::ProcessResult Lpstat = kmtest::RunProcess(QStringLiteral("lpstat"), {"-d"});
    EXPECT_EQ(QStringLiteral("system default destination: ") + Printer().PrinterName(),
              QString::fromUtf8(Lpstat.out).trimmed());
    // The count is the first index past the end of the list, the smallest one that must raise.
    const qint32 Count = qint32(Printer().Printers().size());
    EXPECT_EQ(Raised([&] { GetPrinterPaperList(Papers, Count); }),
              QStringLiteral("There is no printer number %1").arg(Count));
}

// The sizes against the queue's PPD as the print server hands it out, read by Python. Standard
// papers have their exact sizes, from which a PPD's whole points may stray by up to 3 points
// (about 1 mm).
TEST(PrinterUtils, PaperSizesAgreeWithThePPD)
{
    KM_REQUIRE_QUEUE(PdfQueue, "KM_TEST_PRINTER");
    KM_REQUIRE_QUEUE(TraysQueue, "KM_TEST_PRINTER_TRAYS");
    const QString Server = qEnvironmentVariable("CUPS_SERVER");
    KM_REQUIRE(Server.contains(u':'), "CUPS_SERVER is not host:port: the queue's PPD cannot be fetched");
    // Converts points to tenths of a millimetre, the unit of papersize: 72 points are an inch, or
    // 254 tenths. Letter's 612 x 792 points become 2159 x 2794. The pattern skips the translated
    // name that may follow a slash, so the key is the bare paper name.
    const QString Script = QString::fromUtf8(R"py(
import re, sys, urllib.request
ppd = urllib.request.urlopen("http://%s/printers/%s.ppd" % (sys.argv[1], sys.argv[2]), timeout=30).read().decode("latin-1")
for m in re.finditer(r'^\*PaperDimension\s+([^/:\s]+)[^:]*:\s*"([\d.]+)\s+([\d.]+)"', ppd, re.M):
    print(m.group(1), round(float(m.group(2)) * 254 / 72), round(float(m.group(3)) * 254 / 72))
)py");
    Printer().Refresh();
    for (const QString& Queue : {PdfQueue, TraysQueue}) {
        SCOPED_TRACE(Queue.toStdString());
        const kmtest::ProcessResult R = kmtest::RunPython(Script, {Server, Queue});
        ASSERT_EQ(R.exitCode, 0) << R.err.toStdString();
        std::map<QString, QPoint> Ppd;
        for (const QString& Line : QString::fromUtf8(R.out).split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList F = Line.split(u' ');
            Ppd[F[0]] = QPoint(F[1].toInt(), F[2].toInt());
        }
        TPaperInfos Infos;
        GetPrinterPaperInfos(Infos, QueueIndex(Queue));
        ASSERT_EQ(size_t(Infos.size()), Ppd.size());
        for (const TPaperInfo& Info : Infos) {
            const QString Name = PaperNameToString(Info.papername);
            // Checked before the lookup below, as operator[] would add an unknown paper with a
            // size of 0 x 0. Together with the equal counts it shows that neither side has a paper
            // the other lacks.
            ASSERT_TRUE(Ppd.count(Name)) << Name.toStdString();
            const QPoint Diff = Info.papersize - Ppd[Name];
            // Three points are 10.6 tenths of a millimetre, rounded up to 11. A4 given as 595 x
            // 842 points comes out as 2099 x 2970, one tenth off the exact width.
            EXPECT_LE(std::max(std::abs(Diff.x()), std::abs(Diff.y())), 11) << Name.toStdString();
        }
        // Exact sizes for well-known papers, without the tolerance above. Those a queue does not
        // offer are skipped.
        const std::map<QString, QPoint> Known{{"A4", {2100, 2970}}, {"Letter", {2159, 2794}},
                                              {"Legal", {2159, 3556}}, {"EnvDL", {1100, 2200}},
                                              {"A5", {1480, 2100}}, {"SuperB", {3302, 4826}}};
        for (const TPaperInfo& Info : Infos) {
            const auto It = Known.find(PaperNameToString(Info.papername));
            if (It != Known.end()) {
                EXPECT_EQ(Info.papersize, It->second) << It->first.toStdString();
            }
        }
    }
}

TEST(PrinterUtils, WithoutPrintersListsAreEmptyAndNothingRaises)
{
    TPrintServerScope NoServer("127.0.0.1:1");
    EXPECT_TRUE(Printer().Printers().isEmpty());
    EXPECT_EQ(Printer().PrinterIndex(), -1);
    Printer().SetPrinterIndex(-1);
    EXPECT_EQ(Printer().PrinterName(), QString());

    // Every list starts with an entry, so an early return that forgot to clear it would be
    // noticed. Index 0 is outside the empty printer list as well, yet here it must give an empty
    // list and not raise.
    TPrinterChoices Bins{{QStringLiteral("stale"), 3}}, Papers{{QStringLiteral("stale"), 9}};
    TPaperSizes Sizes{QPoint(1, 2)};
    TPaperInfos Infos(1);
    GetPrinterBinList(Bins, -1);
    GetPrinterPaperList(Papers, 0);
    GetPrinterPaperSizes(Sizes, -1);
    GetPrinterPaperInfos(Infos, -1);
    EXPECT_TRUE(Bins.isEmpty());
    EXPECT_TRUE(Papers.isEmpty());
    EXPECT_TRUE(Sizes.isEmpty());
    EXPECT_TRUE(Infos.isEmpty());

    EXPECT_EQ(GetCurrentBinId(), 0);
    EXPECT_EQ(GetCurrentPaperId(), 0);
    EXPECT_EQ(GetCurrentBinName(), QString());
    EXPECT_EQ(GetCurrentPaperName(), QString());
    EXPECT_EQ(GetPrinterDuplexMode(), dpmNone);
    EXPECT_FALSE(PrinterSupportsDuplex());
    EXPECT_EQ(PrinterMaxCopies(), 1);
    EXPECT_FALSE(PrinterSupportsCollate());
    // An arbitrary value that must survive both failed searches: the id is written only on
    // success.
    quint16 Id = 77;
    EXPECT_FALSE(FindPrinterBin(QStringLiteral("Auto"), Id));
    EXPECT_FALSE(FindPrinterPaper(QStringLiteral("A4"), Id));
    EXPECT_EQ(Id, 77);
    ResetPrinterDeviceMode();
    EXPECT_TRUE(Printer().PageSizePixels().isEmpty());

    // Reading without a printer gives neutral values, but changing a setting has nowhere to store
    // it and must raise. The name tells which setter failed.
    const std::pair<const char*, std::function<void()>> Setters[] = {
        {"bin", [] { SetPrinterBin(1); }},
        {"paper", [] { SetPrinterPaperSize(9); }},
        {"collate", [] { SetPrinterCollate(true); }},
        {"duplex", [] { SetPrinterDuplexMode(dpmVert); }},
    };
    for (const auto& [Name, Setter] : Setters)
        EXPECT_EQ(Raised(Setter), "Could not initialize printer settings.") << Name;
}

// Selects the queue with bins and duplex before each test, because the routines for the current
// bin, paper and duplex mode take no printer index. The list is refreshed first, so that the index
// belongs to the list in use.
class TraysQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FQueue = qEnvironmentVariable("KM_TEST_PRINTER_TRAYS");
        KM_REQUIRE(!FQueue.isEmpty(), "no test printer queue (KM_TEST_PRINTER_TRAYS is not set)");
        Printer().Refresh();
        FIndex = QueueIndex(FQueue);
        ASSERT_GE(FIndex, 0);
        Printer().SetPrinterIndex(FIndex);
    }
    QString FQueue;
    qint32 FIndex = -1;
};

// Letter case is ignored, but otherwise the whole name must match: a prefix, a trailing blank, or
// a paper's name asked of the bins finds nothing and leaves the id as it was.
TEST_F(TraysQueueTest, FindsBinsAndPapersWhateverTheLetterCase)
{
    const struct {
        bool Bin;
        const char* Asked;
        const char* Found;   // null: not found
    } Cases[] = {
        {true, "tray2", "Tray2"},
        {true, "MANUAL", "Manual"},
        {true, "highcapacityfeederontheleftside", "HighCapacityFeederOnTheLeftSide"},
        {true, "Tray", nullptr},
        {true, "Tray2 ", nullptr},
        {true, "A4", nullptr},
        {false, "a4", "A4"},
        {false, "LETTER", "Letter"},
        {false, "envdl", "EnvDL"},
        {false, "A5", nullptr},
        {false, "Tray2", nullptr},
    };
    TPrinterChoices Bins, Papers;
    GetPrinterBinList(Bins, FIndex);
    GetPrinterPaperList(Papers, FIndex);
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.Asked);
        quint16 Id = 4242;
        const bool Found = c.Bin ? FindPrinterBin(QString::fromLatin1(c.Asked), Id)
                                 : FindPrinterPaper(QString::fromLatin1(c.Asked), Id);
        EXPECT_EQ(Found, c.Found != nullptr);
        if (!c.Found) {
            EXPECT_EQ(Id, 4242);
            continue;
        }
        const TPrinterChoices& List = c.Bin ? Bins : Papers;
        const auto It = std::find_if(List.begin(), List.end(), [&](const TPrinterChoice& Choice) {
            return Choice.Name == QLatin1String(c.Found);
        });
        ASSERT_NE(It, List.end());
        EXPECT_EQ(Id, It->Id);
    }
}

TEST_F(TraysQueueTest, SettingsStayWithThePrinterUntilReset)
{
    // A copy by value, since the setters below change the live device mode.
    const TPrinterDeviceMode Defaults = *DeviceMode();
    SetPrinterBin(BinId("Manual"));
    SetPrinterPaperSize(PaperId("A4"));
    SetPrinterCollate(true);
    EXPECT_EQ(GetCurrentBinName(), "Manual");
    EXPECT_EQ(GetCurrentPaperName(), "A4");
    EXPECT_EQ(GetCurrentPaperId(), PaperId("A4"));
    EXPECT_EQ(DeviceMode()->dmCollate, 1);
    EXPECT_TRUE(DeviceMode()->dmFields & DM_COLLATE);
    // 210 mm / 25.4 * 300 is 2480.3 and 297 mm / 25.4 * 300 is 3507.9, each rounded to whole
    // pixels.
    EXPECT_EQ(Printer().PageSizePixels(), QSize(2480, 3508)) << "A4 at 300 dpi";

    // The list routines select the printer again and keep its settings ...
    TPrinterChoices Bins;
    GetPrinterBinList(Bins, FIndex);
    EXPECT_EQ(GetCurrentBinName(), "Manual");
    // ... another printer starts from its defaults, and so does this one when it comes back.
    if (Printer().Printers().size() > 1) {
        GetPrinterBinList(Bins, FIndex == 0 ? 1 : 0);
        GetPrinterBinList(Bins, FIndex);
        EXPECT_EQ(*DeviceMode(), Defaults);
        // Coming back has already restored the defaults, so a setting is changed again to give the
        // reset below something to undo.
        SetPrinterBin(BinId("Auto"));
    }
    ResetPrinterDeviceMode();
    EXPECT_EQ(*DeviceMode(), Defaults);
    EXPECT_EQ(GetCurrentBinName(), "Tray2");
    EXPECT_EQ(GetCurrentPaperName(), "Letter");
}

// The rows depend on their order: dpmNone keeps the stored value, so it expects the vertical mode
// left by the row before it.
TEST_F(TraysQueueTest, DuplexModesMapToTheDeviceModeAndBack)
{
    ASSERT_TRUE(PrinterSupportsDuplex());
    const struct {
        TDuplexMode Mode;
        qint16 Stored;
        TDuplexMode Read;
    } Cases[] = {
        {dpmHorz, DMDUP_HORIZONTAL, dpmHorz},
        {dpmVert, DMDUP_VERTICAL, dpmVert},
        {dpmNone, DMDUP_VERTICAL, dpmVert},   // leaves the value, sets the flag
        {dpmSimplex, DMDUP_SIMPLEX, dpmSimplex},
    };
    for (const auto& c : Cases) {
        SCOPED_TRACE(int(c.Mode));
        // Cleared before each call, so the flag found afterwards must have been set by the setter.
        DeviceMode()->dmFields &= ~DM_DUPLEX;
        SetPrinterDuplexMode(c.Mode);
        EXPECT_EQ(DeviceMode()->dmDuplex, c.Stored);
        EXPECT_TRUE(DeviceMode()->dmFields & DM_DUPLEX);
        EXPECT_EQ(GetPrinterDuplexMode(), c.Read);
    }
    // Pins the numbers themselves, as the table above would still pass with the two constants
    // swapped.
    EXPECT_EQ(DMDUP_HORIZONTAL, 3);
    EXPECT_EQ(DMDUP_VERTICAL, 2);
}

// The settings reach what is printed: a PDF written through a Qt printer has the chosen paper.
TEST_F(TraysQueueTest, PrintedPagesHaveThePaperOfTheSettings)
{
    KM_REQUIRE_PROGRAM("pdfinfo");
    SetPrinterPaperSize(PaperId("Legal"));
    kmtest::ScratchDir Dir;
    const QString File = Dir.file(QStringLiteral("page.pdf"));
    {
        // The block ends the painter first and then the printer, so the PDF is complete before
        // pdfinfo reads it. The settings are applied before painting begins, in time for the first
        // page.
        QPrinter Output(QPrinter::HighResolution);
        Output.setOutputFormat(QPrinter::PdfFormat);
        Output.setOutputFileName(File);
        Printer().ApplyTo(Output);
        EXPECT_EQ(Output.outputFormat(), QPrinter::PdfFormat) << "a PDF printer keeps writing its file";
        QPainter Painter(&Output);
        Painter.drawText(100, 100, QStringLiteral("Legal"));
    }
    const kmtest::ProcessResult R = kmtest::RunProcess(QStringLiteral("pdfinfo"), {File});
    ASSERT_EQ(R.exitCode, 0) << R.err.toStdString();
    // Legal is 8.5 x 14 inches, at 72 points to the inch.
    EXPECT_TRUE(R.out.contains("612 x 1008 pts")) << R.out.toStdString();
}

// Letter and AnsiA are the same sheet: choosing one after the other leaves the page as it was,
// so the paper's size is written explicitly beside its id.
TEST(PrinterUtils, SameSizedPaperIsGivenItsSizeExplicitly)
{
    KM_REQUIRE_QUEUE(PdfQueue, "KM_TEST_PRINTER");
    Printer().Refresh();
    Printer().SetPrinterIndex(QueueIndex(PdfQueue));
    const quint32 Explicit = DM_PAPERWIDTH | DM_PAPERLENGTH;

    SetPrinterPaperSize(PaperId("A4"));
    const TPrinterDeviceMode OnA4 = *DeviceMode();
    SetPrinterPaperSize(PaperId("A4"));
    EXPECT_EQ(*DeviceMode(), OnA4) << "the same id again changes nothing";
    // A4 needs no explicit size: its id alone changes the page.
    EXPECT_EQ(OnA4.dmFields & Explicit, 0u);

    SetPrinterPaperSize(PaperId("Letter"));
    const QSize LetterPixels = Printer().PageSizePixels();
    SetPrinterPaperSize(PaperId("AnsiA"));
    EXPECT_EQ(GetCurrentPaperName(), "AnsiA");
    // AnsiA follows Letter with the same dimensions, so both size flags must be set, with 8.5 x 11
    // inches stored as 2159 x 2794 tenths of a millimetre.
    EXPECT_EQ(DeviceMode()->dmFields & Explicit, Explicit);
    EXPECT_EQ(DeviceMode()->dmPaperWidth, 2159);
    EXPECT_EQ(DeviceMode()->dmPaperLength, 2794);
    EXPECT_EQ(Printer().PageSizePixels(), LetterPixels);

    // The explicit size of one paper does not hold on to the next.
    SetPrinterPaperSize(PaperId("A5"));
    EXPECT_EQ(GetCurrentPaperName(), "A5");
    EXPECT_EQ(DeviceMode()->dmFields & Explicit, 0u);
    EXPECT_EQ(Printer().PageSizePixels(), QSize(1748, 2480)) << "A5 at 300 dpi";
}

// The name is a fixed array of 64 characters. With 63 there is room for a terminating null; with
// 64 there is none, so reading must stop at the array's end. Longer texts are cut, and an embedded
// null ends the name.
TEST(PrinterUtils, PaperNamesHoldSixtyFourCharacters)
{
    const QString Long = QString(70, u'x');
    const struct {
        QString Value;
        QString Read;
        bool Terminated;
    } Cases[] = {
        {QString(), QString(), true},
        {QStringLiteral("A4"), QStringLiteral("A4"), true},
        {Long.left(63), Long.left(63), true},
        {Long.left(64), Long.left(64), false},
        {Long, Long.left(64), false},
        {QStringLiteral("Left\0Right"), QStringLiteral("Left"), true},
        {QStringLiteral("Größe"), QStringLiteral("Größe"), true},
    };
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.Value.toStdString());
        TPaperName Name;
        // Filled with a visible character first, so a null in the last place must come from
        // SetPaperName. For a short name such as "A4" this shows that the rest is overwritten
        // right up to the end.
        Name.fill(u'?');
        SetPaperName(Name, c.Value);
        EXPECT_EQ(PaperNameToString(Name), c.Read);
        EXPECT_EQ(Name.back() == u'\0', c.Terminated);
    }
}

} // namespace
