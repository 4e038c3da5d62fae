// The page stream container and prepared report files: the header's bytes, its round trip and
// its old layouts, pages written through the report's writer and walked by an independent
// Python reader, saving and reopening ".stt" files with every stored position moved, damaged
// files refused without touching the report, and the static password.
#include "KMReport.h"
#include "KMReport_PageStream.h"
#include "ReportTestSupport.h"
#include "kmCrypt.h"
#include "kmReportCellPos.h"
#include "kmMiscUtils.h"
#include "kmRtlCodecs.h"
#include "kmRtlDateTime.h"
#include "kmTestSupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QtEndian>

#include <cstring>
#include <vector>

namespace {

// --- Bytes -----------------------------------------------------------------------------------

void PutInt32(QIODevice& S, qint32 V)
{
    char D[4];
    qToLittleEndian<qint32>(V, D);
    ASSERT_EQ(S.write(D, 4), 4);
}

void PutByte(QIODevice& S, quint8 V)
{
    const char C = char(V);
    ASSERT_EQ(S.write(&C, 1), 1);
}

qint32 Int32At(const QByteArray& B, qint64 At)
{
    return qFromLittleEndian<qint32>(B.constData() + At);
}

float SingleAt(const QByteArray& B, qint64 At)
{
    float F;
    std::memcpy(&F, B.constData() + At, 4);
    return F;
}

QString StringAt(const QByteArray& B, qint64 At)
{
    const qint32 N = Int32At(B, At);
    QString S(N, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(B.constData() + At + 4, N, reinterpret_cast<char16_t*>(S.data()));
    return S;
}

QByteArray Utf16Bytes(const QString& S)
{
    QByteArray B(S.size() * 2, Qt::Uninitialized);
    qToLittleEndian<char16_t>(S.utf16(), S.size(), B.data());
    return B;
}

// Little-endian fields of a hand-built stream.
struct TBytes {
    QByteArray D;
    TBytes& I32(qint32 V)
    {
        char C[4];
        qToLittleEndian<qint32>(V, C);
        D.append(C, 4);
        return *this;
    }
    TBytes& U8(quint8 V)
    {
        D.append(char(V));
        return *this;
    }
    TBytes& F32(float V)
    {
        char C[4];
        std::memcpy(C, &V, 4);
        D.append(C, 4);
        return *this;
    }
    TBytes& Ansi(const QByteArray& S)
    {
        I32(qint32(S.size()));
        D.append(S);
        return *this;
    }
    TBytes& Wide(const QString& S)
    {
        I32(qint32(S.size()));
        D.append(Utf16Bytes(S));
        return *this;
    }
};

QByteArray ReadFile(const QString& Name)
{
    QFile F(Name);
    EXPECT_TRUE(F.open(QIODevice::ReadOnly)) << Name.toStdString();
    return F.readAll();
}

void WriteFile(const QString& Name, const QByteArray& Data)
{
    QFile F(Name);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(F.write(Data), Data.size());
}

// --- A report's state, to see that a refused load left it alone ----------------------------

struct TReportState {
    bool Static;
    bool Modified;
    qint32 PageCount;
    qint32 Components;
    qint32 BandObjects;
    QString Description;
    QString TemplateFileName;
    QString EngineVersion;
    QString OptionsEngineVersion;
    qint32 PpiX;
    QIODevice* External;
    QString Password;
    bool operator==(const TReportState&) const = default;
};

TReportState StateOf(TKMReport& R)
{
    return {R.Static(),
            R.Modified(),
            R.PageCount(),
            R.ComponentCount(),
            R.Bands(biData)->ComponentCount(),
            R.ReportOptions()->Description(),
            R.TemplateFileName(),
            R.EngineVersion(),
            R.ReportOptions()->EngineVersion(),
            R.PageOptions()->LoadedScreenPixelsPerInchX(),
            R.ExternalStream(),
            R.StaticPassword()};
}

// A report with objects and options of its own, not modified.
void MakeDesignedReport(TKMReport& R)
{
    RegisterTestObjects();
    AddObject(R.Bands(biData), QStringLiteral("a"));
    AddObject(&R, QStringLiteral("b"));
    R.ReportOptions()->SetDescription(QStringLiteral("before"));
    R.SetTemplateFileName(QStringLiteral("before.dtt"));
    R.SetModified(false);
}

// --- Pages written through the report's writer -----------------------------------------------

// One record as written: its page, kind, the position of its kind field, whether printed.
struct TWritten {
    qint32 Page;
    qint32 Kind;
    qint64 Pos;
    bool Printed;
    qint32 Left, Top, Right, Bottom;
    QString Link;
};

// The common part of a page record: rectangle, frame, pen, hyperlink, colours.
void WriteCommonPart(QIODevice& S, const TWritten& W)
{
    for (qint32 V : {W.Left, W.Right, W.Top, W.Bottom, 15, 0, 1, 0})
        PutInt32(S, V);
    WriteStreamString(S, W.Link);
    PutInt32(S, 0x1FFFFFFF);
    PutInt32(S, 0);
}

// The cell positions of the printed records, for a stream of that engine version.
std::unique_ptr<TkmReportCellPositions> CellPositionsOf(const std::vector<TWritten>& Records, const QString& Version)
{
    auto Cells = std::make_unique<TkmReportCellPositions>();
    Cells->SetReportEngineVersion(Version);
    qint32 Order = 0;
    for (const TWritten& W : Records)
        if (W.Printed)
            Cells->Add(W.Left, W.Top, Order++, W.Right - W.Left, W.Bottom - W.Top, quint16(W.Kind), W.Page,
                       qint8(W.Kind < 100 ? W.Kind : -1), quint32(W.Pos));
    return Cells;
}

// Pages of band records (kinds 0..12) and other objects (kind 100); every fifth record is
// hidden by its print script and leaves only its kind and a 0 byte.
std::vector<TWritten> WritePages(TkmPageStreamWriter& W, QIODevice& S, int Pages, int PerPage)
{
    std::vector<TWritten> Out;
    int N = 0;
    for (int P = 1; P <= Pages; ++P) {
        EXPECT_EQ(W.BeginPage(), P);
        for (int K = 0; K < PerPage; ++K, ++N) {
            TWritten R{P, K % 2 ? 100 : (K / 2) % 13, 0, N % 5 != 4, 10 + K, 20 * K, 200 + K, 20 * K + 18,
                       N % 3 ? QString() : QStringLiteral("http://x/%1").arg(N)};
            R.Pos = W.BeginRecord(R.Kind);
            PutByte(S, R.Printed ? 1 : 0);
            if (R.Printed)
                WriteCommonPart(S, R);
            Out.push_back(R);
        }
        if (P % 2)
            W.EndPage();
    }
    return Out;
}

std::vector<TWritten> FormatReport(TKMReport& R, int Pages, int PerPage)
{
    TkmPageStreamWriter& W = R.BeginPageStream();
    std::vector<TWritten> Records = WritePages(W, *R.Stream(), Pages, PerPage);
    const auto Cells = CellPositionsOf(Records, ReportEngineVersion);
    R.FinishPageStream([&](QIODevice& S) { Cells->SaveToStream(S); });
    return Records;
}

// The bytes of a prepared report file of formatted pages, saved in Dir.
QByteArray SavedPages(const kmtest::ScratchDir& Dir, int Pages, int PerPage)
{
    TKMReport R;
    FormatReport(R, Pages, PerPage);
    const QString Stt = Dir.file(QStringLiteral("pages.stt"));
    R.SaveStaticReport(Stt);
    return ReadFile(Stt);
}

// Reads a page's records back through the record reader, parsing the common part.
std::vector<TWritten> ReadPage(QIODevice& S, const TkmPageLocation& Page)
{
    std::vector<TWritten> Out;
    TkmPageRecordReader Reader(S, Page);
    qint32 Kind = 0;
    while (Reader.Next(Kind)) {
        TWritten W{Page.PageNum, Kind, Reader.KindPosition(), false, 0, 0, 0, 0, {}};
        char V = 0;
        if (S.read(&V, 1) != 1)
            throw Exception(InvalidReportStructureMsg);
        W.Printed = V == 1;
        if (W.Printed) {
            char D[32];
            if (Reader.BytesLeft() < 36 || S.read(D, 32) != 32)
                throw Exception(InvalidReportStructureMsg);
            W.Left = qFromLittleEndian<qint32>(D);
            W.Right = qFromLittleEndian<qint32>(D + 4);
            W.Top = qFromLittleEndian<qint32>(D + 8);
            W.Bottom = qFromLittleEndian<qint32>(D + 12);
            char C[4];
            if (S.read(C, 4) != 4)
                throw Exception(InvalidReportStructureMsg);
            ReadStreamString(S, 4, qFromLittleEndian<qint32>(C), W.Link);
            if (S.read(D, 8) != 8)
                throw Exception(InvalidReportStructureMsg);
        }
        Out.push_back(W);
    }
    return Out;
}

// --- The independent reader --------------------------------------------------------------------

// Walks a page stream file from the byte layout alone: the header's two lengths, every page by
// its length with its records (band and object records with their common part), the cell
// positions, the offset table. Prints what it found as JSON.
const char* WalkerScript = R"PY(
import json, struct, sys
data = open(sys.argv[1], 'rb').read()
i32 = lambda p: struct.unpack_from('<i', data, p)[0]
out = {}
a = i32(0)
mark = data[4:19].lower() == b'tkmreportstatic'
out['mark'] = mark
version = i32(19) if mark else 0
out['version'] = version
l2 = i32(a)
pos = a + l2
out['header_end'] = pos
t = i32(len(data) - 4)
table_start = len(data) - 4 - t
table = [i32(table_start + 4 * k) for k in range(t // 4)]
cells_len = i32(table_start - 4)
pages_end = table_start - 4 - cells_len
pages = []
kinds = {}
while pos < pages_end:
    length, number = i32(pos), i32(pos + 4)
    page = {'pos': pos, 'length': length, 'number': number, 'records': []}
    r, end = pos + 8, pos + 4 + length
    while r < end:
        kind = i32(r)
        visible = data[r + 4]
        kinds[r] = (kind, number)
        q = r + 5
        if visible == 1:
            q += 32
            n = i32(q)
            q += 4 + 2 * n + 8
        page['records'].append([r, kind, visible])
        r = q
    assert r == end, (r, end)
    pages.append(page)
    pos = end
out['pages'] = pages
out['table'] = table
out['pages_end'] = pages_end
size = 31 if version >= 4019 else 30
fmt = '<iiiiiHib' + 'I' if size == 31 else '<iiiiiHiI'
cells = []
for k in range(cells_len // size):
    rec = struct.unpack_from(fmt, data, pages_end + k * size)
    stream_pos, object_type, page_num = rec[-1], rec[5], rec[6]
    found = kinds.get(stream_pos)
    cells.append({'pos': stream_pos, 'ok': found == (object_type, page_num)})
out['cells'] = cells
print(json.dumps(out))
)PY";

QJsonObject Walk(const QString& FileName)
{
    const kmtest::ProcessResult Run = kmtest::RunPython(QString::fromUtf8(WalkerScript), {FileName});
    EXPECT_TRUE(Run.started);
    EXPECT_EQ(Run.exitCode, 0) << Run.err.toStdString();
    return QJsonDocument::fromJson(Run.out).object();
}

// Checks what the walker found against the records written and the index.
void ExpectWalkMatches(const QJsonObject& J, const std::vector<TWritten>& Written, qint64 Shift, int Pages)
{
    const QJsonArray P = J.value(QStringLiteral("pages")).toArray();
    const QJsonArray Table = J.value(QStringLiteral("table")).toArray();
    ASSERT_EQ(P.size(), Pages);
    ASSERT_EQ(Table.size(), Pages);
    size_t N = 0;
    for (int K = 0; K < Pages; ++K) {
        const QJsonObject Page = P[K].toObject();
        EXPECT_EQ(Page.value(QStringLiteral("number")).toInt(), K + 1);
        // The offset table agrees with the walk by lengths.
        EXPECT_EQ(Table[K].toInteger(), Page.value(QStringLiteral("pos")).toInteger());
        for (const QJsonValue& V : Page.value(QStringLiteral("records")).toArray()) {
            const QJsonArray Rec = V.toArray();
            ASSERT_LT(N, Written.size());
            EXPECT_EQ(Rec[0].toInteger(), Written[N].Pos + Shift);
            EXPECT_EQ(Rec[1].toInt(), Written[N].Kind);
            EXPECT_EQ(Rec[2].toInt(), Written[N].Printed ? 1 : 0);
            ++N;
        }
    }
    EXPECT_EQ(N, Written.size());
    const QJsonArray Cells = J.value(QStringLiteral("cells")).toArray();
    size_t Printed = 0;
    for (const TWritten& W : Written)
        Printed += W.Printed;
    EXPECT_EQ(size_t(Cells.size()), Printed);
    for (const QJsonValue& C : Cells)
        EXPECT_TRUE(C.toObject().value(QStringLiteral("ok")).toBool())
            << "cell position " << C.toObject().value(QStringLiteral("pos")).toInteger() << " points at no record";
}

QString ErrorOf(const std::function<void()>& Run)
{
    return RaisedMessage(Run);
}

} // namespace

// --- Header ------------------------------------------------------------------------------------

TEST(PageStreamHeader, BytesAtTheirOffsets)
{
    TKMReport R;
    R.ReportOptions()->SetDescription(QStringLiteral("Umsätze 2024"));
    R.PageOptions()->SetLandscape(true);
    R.PageOptions()->SetColumnCount(3);
    R.PageOptions()->SetLeftMarginMM(12.5f);
    R.ReportOptions()->SetPrinterCopies(3);
    R.ReportOptions()->SetDuplexMode(dpmVert);
    QBuffer B;
    B.open(QIODevice::ReadWrite);
    const double Before = Now();
    R.HeaderToStream(B);
    const QByteArray D = B.data();

    const qint32 A = Int32At(D, 0);
    EXPECT_EQ(D.mid(4, 15), QByteArray("TkmReportStatic"));
    EXPECT_EQ(Int32At(D, 19), 4020);
    EXPECT_NEAR(SingleAt(D, 23), Before, 0.01);  // days; single precision keeps about a minute
    const QString Program = StringAt(D, 27);
    EXPECT_EQ(Program, QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion());
    const qint64 PrinterAt = 27 + 4 + 2 * Program.size();
    const QString Printer = StringAt(D, PrinterAt);
    const qint64 UnitAt = PrinterAt + 4 + 2 * Printer.size();
    EXPECT_EQ(StringAt(D, UnitAt), QStringLiteral("pix"));
    EXPECT_EQ(A, UnitAt + 4 + 6);

    // The second header block from A: its length, the resolution, the description, three
    // flags, the counts.
    const qint32 L2 = Int32At(D, A);
    EXPECT_EQ(A + L2, D.size());
    EXPECT_EQ(B.pos(), D.size());
    EXPECT_EQ(Int32At(D, A + 4), R.PageOptions()->LoadedScreenPixelsPerInchX());
    EXPECT_EQ(Int32At(D, A + 8), R.PageOptions()->LoadedScreenPixelsPerInchY());
    EXPECT_EQ(StringAt(D, A + 12), QStringLiteral("Umsätze 2024"));
    const qint64 Flags = A + 12 + 4 + 2 * 12;
    EXPECT_EQ(D.mid(Flags, 3), QByteArray("\x00\x01\x01", 3));
    EXPECT_EQ(Int32At(D, Flags + 3), 0);
    EXPECT_EQ(Int32At(D, Flags + 7), 3);
    EXPECT_EQ(SingleAt(D, Flags + 11), 12.5f);
    // The tail: duplex, report version, three reserved " ", copies, reserved zeros, an empty
    // password.
    const QByteArray Tail = TBytes()
                                .I32(3)
                                .Wide(QStringLiteral("1.0.0.0"))
                                .Wide(QStringLiteral(" "))
                                .Wide(QStringLiteral(" "))
                                .Wide(QStringLiteral(" "))
                                .I32(3)
                                .I32(0)
                                .I32(0)
                                .U8(0)
                                .U8(0)
                                .U8(0)
                                .I32(0)
                                .D;
    EXPECT_EQ(D.right(Tail.size()).toHex(), Tail.toHex());
}

TEST(PageStreamHeader, RoundTripIntoAClearedStaticReport)
{
    TKMReport W;
    TkmReportReportOptions* RO = W.ReportOptions();
    TkmReportPageOptions* PO = W.PageOptions();
    RO->SetDescription(QStringLiteral("Quartal"));
    RO->SetSelectPrinter(true);
    RO->SetPrinterName(QStringLiteral("Laser 3"));
    RO->SetDocumentTitle(QStringLiteral("Umsatz"));
    RO->SetPrintIfBlank(true);
    RO->SetAuthor(QStringLiteral("Ana"));
    RO->SetChangedBy(QStringLiteral("Bo"));
    RO->SetPaperSourceName(QStringLiteral("Tray 2"));
    RO->SetDuplexMode(dpmHorz);
    RO->SetReportVersion(QStringLiteral("2.3.4.5"));
    RO->SetPrinterCopies(4);
    PO->SetLandscape(true);
    PO->SetClearMargins(false);
    PO->SetRecordsPerPage(25);
    PO->SetColumnCount(2);
    PO->SetLeftMarginMM(5);
    PO->SetRightMarginMM(6);
    PO->SetTopMarginMM(7);
    PO->SetBottomMarginMM(8);
    PO->SetColumnSpaceMM(3);
    PO->SetPaperSizeName(QStringLiteral("A5"));
    PO->SetLoadedScreenPixelsPerInch(120, 144);
    QBuffer B;
    B.open(QIODevice::ReadWrite);
    W.HeaderToStream(B);
    // A second header block longer than the fields known here is read up to its length.
    const qint32 A = Int32At(B.data(), 0);
    QByteArray D = B.data() + QByteArray("extra");
    qToLittleEndian<qint32>(Int32At(D, A) + 5, D.data() + A);
    D += QByteArray("PAGE");

    TKMReport R;
    MakeDesignedReport(R);
    QBuffer In(&D);
    In.open(QIODevice::ReadOnly);
    R.HeaderFromStream(In, false);
    EXPECT_EQ(In.pos(), D.size() - 4);
    EXPECT_TRUE(R.Static());
    EXPECT_EQ(R.ComponentCount(), 0);
    EXPECT_EQ(R.Bands(biData)->ComponentCount(), 0);
    EXPECT_EQ(R.EngineVersion(), QStringLiteral("4.0.2.0"));
    const TkmReportReportOptions* X = R.ReportOptions();
    const TkmReportPageOptions* Y = R.PageOptions();
    EXPECT_EQ(X->EngineVersion(), QStringLiteral("4.0.2.0"));
    EXPECT_EQ(X->Description(), QStringLiteral("Quartal"));
    EXPECT_TRUE(X->SelectPrinter());
    EXPECT_EQ(X->PrinterName(), QStringLiteral("Laser 3"));
    EXPECT_EQ(X->DocumentTitle(), QStringLiteral("Umsatz"));
    EXPECT_TRUE(X->PrintIfBlank());
    EXPECT_EQ(X->Author(), QStringLiteral("Ana"));
    EXPECT_EQ(X->ChangedBy(), QStringLiteral("Bo"));
    EXPECT_EQ(X->PaperSourceName(), QStringLiteral("Tray 2"));
    EXPECT_EQ(X->DuplexMode(), dpmHorz);
    EXPECT_EQ(X->ReportVersion(), QStringLiteral("2.3.4.5"));
    EXPECT_EQ(X->PrinterCopies(), 4);
    EXPECT_TRUE(Y->Landscape());
    EXPECT_FALSE(Y->ClearMargins());
    EXPECT_EQ(Y->RecordsPerPage(), 25);
    EXPECT_EQ(Y->ColumnCount(), 2);
    EXPECT_EQ(Y->LeftMarginMM(), 5);
    EXPECT_EQ(Y->RightMarginMM(), 6);
    EXPECT_EQ(Y->TopMarginMM(), 7);
    EXPECT_EQ(Y->BottomMarginMM(), 8);
    EXPECT_EQ(Y->ColumnSpaceMM(), 3);
    EXPECT_EQ(Y->PaperSizeName(), QStringLiteral("A5"));
    EXPECT_EQ(Y->LoadedScreenPixelsPerInchX(), 120);
    EXPECT_EQ(Y->LoadedScreenPixelsPerInchY(), 144);
    EXPECT_FALSE(R.HasStaticPassword());

    // With Skip the stream only moves to the first page, and the report stays.
    TKMReport S;
    In.seek(7);
    S.HeaderFromStream(In, true);
    EXPECT_EQ(In.pos(), D.size() - 4);
    EXPECT_FALSE(S.Static());
}

// Values beyond what a reader accepts are written at its limit, so every header written reads
// back; stored copies of 0 keep the default.
TEST(PageStreamHeader, WriterKeepsValuesInTheReadersRange)
{
    TkmStaticReportHeader H;
    H.PrinterCopies = 0;
    H.Description = QString(20000, u'x');
    H.RecordsPerPage = 20000;
    H.ColumnCount = -3;
    H.TopMarginMM = 1e9f;
    H.Printer = QString(6000, u'p');
    QBuffer B;
    B.open(QIODevice::ReadWrite);
    WriteStaticReportHeader(B, H);
    TKMReport R;
    R.HeaderFromStream(B, false);
    EXPECT_EQ(R.ReportOptions()->PrinterCopies(), 1);
    EXPECT_EQ(R.ReportOptions()->Description(), QString(10000, u'x'));
    EXPECT_EQ(R.PageOptions()->RecordsPerPage(), 10000);
    EXPECT_EQ(R.PageOptions()->ColumnCount(), 1);
    EXPECT_EQ(R.PageOptions()->TopMarginMM(), 10000.0f);
    EXPECT_LE(Int32At(B.data(), 0), 9999);
}

// Malformed headers are refused with the message, and the report keeps every bit of its state.
TEST(PageStreamHeader, MalformedHeadersAreRefusedAndTheReportStays)
{
    TkmStaticReportHeader Good;
    QBuffer GB;
    GB.open(QIODevice::ReadWrite);
    WriteStaticReportHeader(GB, Good);
    const QByteArray Base = GB.data();
    const qint32 A = Int32At(Base, 0);

    auto Patch32 = [&](qint64 At, qint32 V) {
        QByteArray D = Base;
        qToLittleEndian<qint32>(V, D.data() + At);
        return D;
    };
    // The writer keeps values in range; these headers are hand-patched past the limits.
    const qint64 DescAt = A + 12;
    const qint64 CountsAt = DescAt + 4 + 3;
    struct TCase {
        const char* Name;
        QByteArray Data;
    } Cases[] = {
        {"five bytes", Base.left(5)},
        {"fifteen bytes", Base.left(15)},
        {"version 999", Patch32(19, 999)},
        {"version 100000", Patch32(19, 100000)},
        {"end of part 1 at 10000", Patch32(0, 10000)},
        {"end of part 1 inside the fixed fields", Patch32(0, 30)},
        {"end of part 1 past the stream", Patch32(0, Base.size() + 1)},
        {"part 2 longer than the stream", Patch32(A, Base.size() - A + 1)},
        {"part 2 shorter than its length field", Patch32(A, 3)},
        {"7 pixels per inch", Patch32(A + 4, 7)},
        {"5001 pixels per inch", Patch32(A + 8, 5001)},
        {"description of 10001 characters", Patch32(DescAt, 10001)},
        {"negative description length", Patch32(DescAt, -1)},
        {"10001 records per page", Patch32(CountsAt, 10001)},
        {"10001 columns", Patch32(CountsAt + 4, 10001)},
        {"infinite margin", Patch32(CountsAt + 8, 0x7F800000)},
        {"password of 10001 characters", Patch32(Base.size() - 4, 10001)},
        {"header cut before the password", Base.left(Base.size() - 1)},
        {"program text longer than part 1", Patch32(27, 5000)},
        {"old layout with garbage", QByteArray(40, '\xFF')},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TKMReport R;
        MakeDesignedReport(R);
        const TReportState Before = StateOf(R);
        QByteArray D = C.Data;
        QBuffer In(&D);
        In.open(QIODevice::ReadOnly);
        EXPECT_EQ(ErrorOf([&] { R.HeaderFromStream(In, false); }), QStringLiteral("KMR-00004: Invalid report structure."));
        EXPECT_TRUE(StateOf(R) == Before);
        EXPECT_EQ(R.UpdateCount(), 0);
    }
}

// Headers of older files: no mark, the engine version in the second header block, and 8-bit
// strings in the oldest ones, whose static password is unscrambled byte by byte.
TEST(PageStreamHeader, OlderLayouts)
{
    struct TCase {
        const char* Name;
        bool Ansi;
        QByteArray Program;
        QString Version;
    } Cases[] = {
        {"8-bit, long program text", true, "KM Report 2.5", QStringLiteral("2.5.0.0")},
        {"8-bit, NUL found in the UTF-16 reading", true, "KM", QStringLiteral("2.5.0.0")},
        {"UTF-16 with the version fields", false, "KM Report 3", QStringLiteral("3.0.3.5")},
        {"UTF-16 before the version fields", false, "KM Report 3", QStringLiteral("3.0.2.0")},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto Str = [&](TBytes& B, const QString& S) -> TBytes& {
            return C.Ansi ? B.Ansi(ToAnsiCodePage(S)) : B.Wide(S);
        };
        TBytes P1;
        P1.F32(45000.5f);
        Str(P1, QString::fromLatin1(C.Program));
        Str(P1, QString());
        Str(P1, QStringLiteral("pix"));
        TBytes P2;
        P2.I32(96).I32(96);
        Str(P2, QStringLiteral("Alt"));
        P2.U8(0).U8(1).U8(1).I32(0).I32(1);
        for (float M : {10.f, 10.f, 10.f, 10.f, 0.f})
            P2.F32(M);
        Str(P2, QString());
        Str(P2, QStringLiteral("Old"));
        P2.U8(0);
        Str(P2, QString());
        Str(P2, QString());
        Str(P2, C.Version);
        Str(P2, QStringLiteral("A4"));
        Str(P2, QString());
        P2.I32(1);
        const bool VersionFields = CompareVersions(C.Version, QStringLiteral("3.0.3.5")) >= 0;
        if (VersionFields) {
            Str(P2, QStringLiteral("1.2.0.0"));
            for (int K = 0; K < 3; ++K)
                Str(P2, QStringLiteral(" "));
            P2.I32(2).I32(0).I32(0).U8(0).U8(0).U8(0);
        }
        if (C.Ansi)
            P2.Ansi(UnscrambleAnsiString(QByteArray("pw-alt")));
        else
            P2.Wide(ScrambleString(QStringLiteral("pw-alt")));
        TBytes All;
        All.I32(4 + P1.D.size());
        All.D += P1.D;
        All.I32(4 + P2.D.size());
        All.D += P2.D;
        QByteArray D = All.D;
        QBuffer In(&D);
        In.open(QIODevice::ReadOnly);
        TKMReport R;
        R.HeaderFromStream(In, false);
        EXPECT_TRUE(R.Static());
        EXPECT_EQ(In.pos(), D.size());
        EXPECT_EQ(R.EngineVersion(), QString());
        EXPECT_EQ(R.ReportOptions()->EngineVersion(), C.Version);
        EXPECT_EQ(R.ReportOptions()->Description(), QStringLiteral("Alt"));
        EXPECT_EQ(R.ReportOptions()->DocumentTitle(), QStringLiteral("Old"));
        EXPECT_EQ(R.PageOptions()->PaperSizeName(), QStringLiteral("A4"));
        EXPECT_EQ(R.ReportOptions()->DuplexMode(), dpmSimplex);
        EXPECT_EQ(R.ReportOptions()->ReportVersion(),
                  VersionFields ? QStringLiteral("1.2.0.0") : QStringLiteral("1.0.0.0"));
        // Copies are only taken from engines that stored them.
        EXPECT_EQ(R.ReportOptions()->PrinterCopies(), 1);
        EXPECT_EQ(R.StaticPassword(), QStringLiteral("pw-alt"));
        EXPECT_TRUE(R.CheckStaticPassword(QStringLiteral("pw-alt")));
        EXPECT_FALSE(R.CheckStaticPassword(QStringLiteral("pw-al")));
    }
}

// --- Static password ---------------------------------------------------------------------------

TEST(StaticPassword, StoredAsASaltedHashAndChecked)
{
    TKMReport W;
    W.SetStaticPassword(QStringLiteral("Geheim-42"));
    QBuffer B;
    B.open(QIODevice::ReadWrite);
    W.HeaderToStream(B);
    const QByteArray D = B.data();
    EXPECT_FALSE(D.contains(Utf16Bytes(QStringLiteral("Geheim-42"))));
    EXPECT_FALSE(D.contains(Utf16Bytes(ScrambleString(QStringLiteral("Geheim-42")))));
    EXPECT_TRUE(D.contains(Utf16Bytes(QStringLiteral("$argon2id$"))));

    TKMReport R;
    B.seek(0);
    R.HeaderFromStream(B, false);
    EXPECT_TRUE(R.HasStaticPassword());
    EXPECT_EQ(R.StaticPassword(), QString());
    EXPECT_TRUE(R.CheckStaticPassword(QStringLiteral("Geheim-42")));
    EXPECT_FALSE(R.CheckStaticPassword(QStringLiteral("geheim-42")));
    EXPECT_FALSE(R.CheckStaticPassword(QString()));

    // Written again, the hash stays as it is; a new password replaces it.
    QBuffer B2;
    B2.open(QIODevice::ReadWrite);
    R.HeaderToStream(B2);
    EXPECT_EQ(B2.data().right(200), D.right(200));
    R.SetStaticPassword(QStringLiteral("neu"));
    EXPECT_TRUE(R.CheckStaticPassword(QStringLiteral("neu")));
    EXPECT_FALSE(R.CheckStaticPassword(QStringLiteral("Geheim-42")));
    R.SetStaticPassword(QString());
    EXPECT_FALSE(R.HasStaticPassword());
    EXPECT_TRUE(R.CheckStaticPassword(QStringLiteral("anything")));
}

TEST(StaticPassword, ScrambledPasswordOfAnOlderFileStillOpensAndIsHashedWhenSaved)
{
    // Older versions of the program wrote the current layout with the password scrambled.
    TkmStaticReportHeader H;
    H.PasswordField = ScrambleString(QStringLiteral("alt-pw"));
    QBuffer B;
    B.open(QIODevice::ReadWrite);
    WriteStaticReportHeader(B, H);
    TKMReport R;
    R.HeaderFromStream(B, false);
    EXPECT_TRUE(R.CheckStaticPassword(QStringLiteral("alt-pw")));
    EXPECT_FALSE(R.CheckStaticPassword(QStringLiteral("alt")));

    QBuffer B2;
    B2.open(QIODevice::ReadWrite);
    R.HeaderToStream(B2);
    EXPECT_FALSE(B2.data().contains(Utf16Bytes(ScrambleString(QStringLiteral("alt-pw")))));
    TKMReport R2;
    B2.seek(0);
    R2.HeaderFromStream(B2, false);
    EXPECT_EQ(R2.StaticPassword(), QString());
    EXPECT_TRUE(R2.CheckStaticPassword(QStringLiteral("alt-pw")));
}

// --- Pages -------------------------------------------------------------------------------------

TEST(PageStream, PagesWalkedByTheirLengthsAgreeWithTheOffsetTable)
{
    TKMReport R;
    const std::vector<TWritten> Written = FormatReport(R, 5, 7);
    EXPECT_EQ(R.PageCount(), 5);
    EXPECT_FALSE(R.PageFileName().isEmpty());
    EXPECT_TRUE(R.PageFileName().contains(QLatin1String("RPT_")));
    // A finished page file is complete on disk.
    EXPECT_EQ(QFile(R.PageFileName()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);

    const QJsonObject J = Walk(R.PageFileName());
    EXPECT_TRUE(J.value(QStringLiteral("mark")).toBool());
    EXPECT_EQ(J.value(QStringLiteral("version")).toInt(), 4020);
    ExpectWalkMatches(J, Written, 0, 5);
    // The last Int32 is 4 x the page count, the one before the table the block's length.
    const QByteArray D = ReadFile(R.PageFileName());
    EXPECT_EQ(Int32At(D, D.size() - 4), 20);
    EXPECT_EQ(J.value(QStringLiteral("pages_end")).toInteger(), R.PageIndex().PagesEnd());

    // The report reads the same records back through its index and the record reader.
    std::vector<TWritten> Read;
    for (qint32 P = 1; P <= R.PageCount(); ++P) {
        const TkmPageLocation L = R.LocatePage(P);
        EXPECT_EQ(R.Stream()->pos(), L.RecordsStart);
        for (const TWritten& W : ReadPage(*R.Stream(), L))
            Read.push_back(W);
    }
    ASSERT_EQ(Read.size(), Written.size());
    for (size_t K = 0; K < Read.size(); ++K) {
        EXPECT_EQ(Read[K].Pos, Written[K].Pos);
        EXPECT_EQ(Read[K].Kind, Written[K].Kind);
        EXPECT_EQ(Read[K].Page, Written[K].Page);
        EXPECT_EQ(Read[K].Link, Written[K].Printed ? Written[K].Link : QString());
        EXPECT_EQ(Read[K].Bottom, Written[K].Printed ? Written[K].Bottom : 0);
    }
    EXPECT_EQ(ErrorOf([&] { R.LocatePage(6); }), InvalidReportStructureMsg);
    EXPECT_EQ(ErrorOf([&] { R.LocatePage(0); }), InvalidReportStructureMsg);

    const QString Name = R.PageFileName();
    R.FreePageFile();
    EXPECT_FALSE(QFile::exists(Name));
}

TEST(PageStream, PagesOfAStreamBeingWrittenAreFoundByWalking)
{
    TKMReport R;
    TkmPageStreamWriter& W = R.BeginPageStream();
    std::vector<TWritten> Written = WritePages(W, *R.Stream(), 3, 4);
    W.BeginPage();
    EXPECT_TRUE(R.PageStreamFormatting());
    const qint64 End = R.Stream()->size();
    const TkmPageLocation L = R.LocatePage(2);
    EXPECT_EQ(L.Start, Written[4].Pos - 8);
    const std::vector<TWritten> Read = ReadPage(*R.Stream(), L);
    ASSERT_EQ(Read.size(), 4u);
    EXPECT_EQ(Read[3].Pos, Written[7].Pos);
    // The page being written, whose length field still holds its placeholder.
    R.Stream()->seek(End);
    W.BeginRecord(100);
    PutByte(*R.Stream(), 0);
    const qint64 End4 = R.Stream()->pos();
    const std::vector<TWritten> Open = ReadPage(*R.Stream(), R.LocatePage(4));
    ASSERT_EQ(Open.size(), 1u);
    EXPECT_EQ(Open[0].Pos, End);
    EXPECT_EQ(ErrorOf([&] { R.LocatePage(5); }), InvalidReportStructureMsg);
    R.Stream()->seek(End4);
    // No offset table yet: a finished stream is needed for a prepared report.
    EXPECT_EQ(ErrorOf([&] { R.SaveStaticReport(kmtest::ScratchDir().file(QStringLiteral("x.stt"))); }),
              InvalidReportStructureMsg);
    R.FinishPageStream(nullptr);
    EXPECT_EQ(R.PageCount(), 4);
    EXPECT_EQ(ReadPage(*R.Stream(), R.LocatePage(4)).size(), 1u);
    EXPECT_FALSE(R.PageStreamFormatting());
    EXPECT_EQ(R.PageIndex().CellPositionsLength(), 0);
}

TEST(PageStream, RecordsRunningPastTheirPageAreRefused)
{
    TKMReport R;
    TkmPageStreamWriter& W = R.BeginPageStream();
    W.BeginPage();
    W.BeginRecord(4);
    PutByte(*R.Stream(), 0);
    PutByte(*R.Stream(), 0);  // a stray byte: the page ends inside the next kind field
    W.BeginPage();
    R.FinishPageStream(nullptr);
    TkmPageRecordReader Reader(*R.Stream(), R.LocatePage(1));
    qint32 Kind = 0;
    ASSERT_TRUE(Reader.Next(Kind));
    EXPECT_EQ(Kind, 4);
    R.Stream()->read(1);
    EXPECT_EQ(ErrorOf([&] { Reader.Next(Kind); }), InvalidReportStructureMsg);
    // A body read beyond the page's end is noticed at the next record.
    TkmPageRecordReader Over(*R.Stream(), R.LocatePage(1));
    ASSERT_TRUE(Over.Next(Kind));
    R.Stream()->read(20);
    EXPECT_EQ(Over.BytesLeft(), 0);
    EXPECT_EQ(ErrorOf([&] { Over.Next(Kind); }), InvalidReportStructureMsg);
}

// --- Prepared report files ---------------------------------------------------------------------

TEST(StaticReportFile, SavedWithEveryPositionMovedAndReopened)
{
    kmtest::ScratchDir Dir;
    TKMReport R;
    const std::vector<TWritten> Written = FormatReport(R, 4, 6);
    // A longer description after formatting makes the saved header longer than the page
    // file's: the offset table and the cell positions move with the pages.
    R.ReportOptions()->SetDescription(QString(57, u'd'));
    R.SetStaticPassword(QStringLiteral("s"));
    const qint64 Kept = 13;
    R.Stream()->seek(Kept);
    const QString Stt = Dir.file(QStringLiteral("report.stt"));
    R.SaveStaticReport(Stt);
    EXPECT_EQ(R.Stream()->pos(), Kept);
    const QJsonObject J = Walk(Stt);
    const qint64 Delta = J.value(QStringLiteral("header_end")).toInteger() - R.PageIndex().HeaderEnd();
    EXPECT_GT(Delta, 57 * 2);  // the description and the password hash
    ExpectWalkMatches(J, Written, Delta, 4);

    // Reading the file's header.
    TKMReport H;
    H.HeaderFromFile(Stt);
    EXPECT_TRUE(H.Static());
    EXPECT_FALSE(H.Modified());
    EXPECT_EQ(H.TemplateFileName(), Stt);
    EXPECT_EQ(H.ReportOptions()->Description(), QString(57, u'd'));
    // Its pages are still in its file: saved again from there.
    H.SaveStaticReport(Dir.file(QStringLiteral("from-header.stt")));
    EXPECT_EQ(ReadFile(Dir.file(QStringLiteral("from-header.stt"))).size(), ReadFile(Stt).size());

    // Reopening it as a prepared report: the pages read back from the file.
    TKMReport O;
    MakeDesignedReport(O);
    O.OpenStaticReport(Stt);
    EXPECT_TRUE(O.Static());
    EXPECT_FALSE(O.Modified());
    EXPECT_EQ(O.PageCount(), 4);
    EXPECT_EQ(O.CurrentPage(), 1);
    EXPECT_EQ(O.ComponentCount(), 0);
    EXPECT_EQ(O.TemplateFileName(), Stt);
    EXPECT_EQ(O.PageStream(), O.ExternalStream());
    EXPECT_TRUE(O.CheckStaticPassword(QStringLiteral("s")));
    EXPECT_FALSE(O.CheckStaticPassword(QStringLiteral("t")));
    size_t N = 0;
    for (qint32 P = 1; P <= 4; ++P)
        for (const TWritten& W : ReadPage(*O.PageStream(), O.LocatePage(P))) {
            ASSERT_LT(N, Written.size());
            EXPECT_EQ(W.Pos, Written[N].Pos + Delta);
            EXPECT_EQ(W.Kind, Written[N].Kind);
            EXPECT_EQ(W.Link, Written[N].Printed ? Written[N].Link : QString());
            ++N;
        }
    EXPECT_EQ(N, Written.size());
    // The cell-position reader finds the block before the offset table, and every position
    // names the record of its object in the saved file.
    TkmReportCellPositions Cells;
    Cells.SetReportEngineVersion(O.EngineVersion());
    O.PageStream()->seek(O.PageIndex().CellPositionsEnd());
    Cells.LoadFromStream(*O.PageStream());
    ASSERT_EQ(Cells.Count(), CellPositionsOf(Written, ReportEngineVersion)->Count());
    for (int K = 0; K < Cells.Count(); ++K) {
        O.PageStream()->seek(Cells.Items(K)->StreamPos());
        qint32 Kind = -1;
        O.PageStream()->read(reinterpret_cast<char*>(&Kind), 4);
        EXPECT_EQ(qFromLittleEndian(Kind), Cells.Items(K)->ObjectType());
    }

    // Saved again from the opened file, with a shorter header this time.
    O.ReportOptions()->SetDescription(QString());
    const QString Again = Dir.file(QStringLiteral("again.stt"));
    O.SaveStaticReport(Again);
    const QJsonObject J2 = Walk(Again);
    ExpectWalkMatches(J2, Written, J2.value(QStringLiteral("header_end")).toInteger() - R.PageIndex().HeaderEnd(), 4);
}

TEST(StaticReportFile, PagesOfAnOlderEngineKeepTheirVersionAndRecordSize)
{
    // A file of engine 4.0.1.5: cell-position records of 30 bytes, without the band index.
    kmtest::ScratchDir Dir;
    const QString Old = Dir.file(QStringLiteral("old.stt"));
    std::vector<TWritten> Written;
    {
        QFile F(Old);
        ASSERT_TRUE(F.open(QIODevice::ReadWrite | QIODevice::Truncate));
        TkmStaticReportHeader H;
        H.EngineVersion = QStringLiteral("4.0.1.5");
        WriteStaticReportHeader(F, H);
        TkmPageStreamWriter W(F);
        Written = WritePages(W, F, 3, 5);
        const auto Cells = CellPositionsOf(Written, H.EngineVersion);
        ASSERT_EQ(Cells->RecordSize(), 30);
        W.Finish([&](QIODevice& S) { Cells->SaveToStream(S); });
    }
    TKMReport R;
    R.OpenStaticReport(Old);
    EXPECT_EQ(R.EngineVersion(), QStringLiteral("4.0.1.5"));
    EXPECT_EQ(R.PageIndex().CellPositionsLength() % 30, 0);
    R.ReportOptions()->SetAuthor(QStringLiteral("A much longer author name"));
    const QString Saved = Dir.file(QStringLiteral("saved.stt"));
    R.SaveStaticReport(Saved);
    const QJsonObject J = Walk(Saved);
    EXPECT_EQ(J.value(QStringLiteral("version")).toInt(), 4015);
    const qint64 Delta = J.value(QStringLiteral("header_end")).toInteger() - R.PageIndex().HeaderEnd();
    EXPECT_GT(Delta, 0);
    ExpectWalkMatches(J, Written, Delta, 3);
}

TEST(StaticReportFile, StreamsOfEnginesBeforeVersion3AreCopiedAsTheyStand)
{
    // Old layout, 8-bit strings, engine 2.5: no cell-position block.
    TBytes P1;
    P1.F32(40000.f).Ansi("KM 2").Ansi("").Ansi("pix");
    TBytes P2;
    P2.I32(96).I32(96).Ansi("d").U8(0).U8(0).U8(1).I32(0).I32(1);
    for (int K = 0; K < 5; ++K)
        P2.F32(10);
    P2.Ansi("").Ansi("").U8(0).Ansi("").Ansi("").Ansi("2.5.0.0").Ansi("").Ansi("").I32(0).Ansi("");
    TBytes S;
    S.I32(4 + P1.D.size());
    S.D += P1.D;
    S.I32(4 + P2.D.size());
    S.D += P2.D;
    const qint32 Page1 = S.D.size();
    S.I32(4 + 5).I32(1).I32(4).U8(0);
    const qint32 Page2 = S.D.size();
    S.I32(4 + 10).I32(2).I32(8).U8(0).I32(100).U8(0);
    S.I32(Page1).I32(Page2).I32(8);
    kmtest::ScratchDir Dir;
    WriteFile(Dir.file(QStringLiteral("v2.stt")), S.D);

    TKMReport R;
    R.OpenStaticReport(Dir.file(QStringLiteral("v2.stt")));
    EXPECT_EQ(R.PageCount(), 2);
    EXPECT_FALSE(R.PageIndex().HasCellPositions());
    const std::vector<TWritten> P = ReadPage(*R.PageStream(), R.LocatePage(2));
    ASSERT_EQ(P.size(), 2u);
    EXPECT_EQ(P[1].Kind, 100);
    R.ReportOptions()->SetAuthor(QStringLiteral("changed"));
    R.SaveStaticReport(Dir.file(QStringLiteral("copy.stt")));
    EXPECT_EQ(ReadFile(Dir.file(QStringLiteral("copy.stt"))), S.D);
}

TEST(StaticReportFile, FailedSaveLeavesTheExistingFile)
{
    kmtest::ScratchDir Dir;
    const QString Stt = Dir.file(QStringLiteral("keep.stt"));
    WriteFile(Stt, "previous content");
    TKMReport R;
    EXPECT_EQ(ErrorOf([&] { R.SaveStaticReport(Stt); }), InvalidReportStructureMsg);  // nothing formatted
    TkmPageStreamWriter& W = R.BeginPageStream();
    W.BeginPage();
    EXPECT_EQ(ErrorOf([&] { R.SaveStaticReport(Stt); }), InvalidReportStructureMsg);  // not finished
    EXPECT_EQ(ReadFile(Stt), QByteArray("previous content"));
    R.FinishPageStream(nullptr);
    EXPECT_TRUE(ErrorOf([&] { R.SaveStaticReport(Dir.file(QStringLiteral("no/such/dir.stt"))); })
                    .startsWith(QLatin1String("Cannot create file")));
    R.SaveStaticReport(Stt);
    EXPECT_EQ(ReadFile(Stt).left(19).mid(4), QByteArray("TkmReportStatic"));
}

// Every strict prefix of a small prepared report is refused, the report untouched; reading the
// header alone succeeds exactly from the end of the header on.
TEST(StaticReportFile, CutFilesAreRefusedAtEveryLength)
{
    kmtest::ScratchDir Dir;
    const QByteArray Whole = SavedPages(Dir, 2, 3);
    const qint64 HeaderEnd = Int32At(Whole, 0) + Int32At(Whole, Int32At(Whole, 0));
    ASSERT_GT(Whole.size(), 300);

    TKMReport R;
    MakeDesignedReport(R);
    const TReportState Before = StateOf(R);
    const QString Cut = Dir.file(QStringLiteral("cut.stt"));
    // The message names the file.
    const QString Refusal = InvalidReportStructureMsg + QStringLiteral("\nFile: ") + Cut;
    for (qsizetype N = 0; N < Whole.size(); ++N) {
        SCOPED_TRACE(N);
        WriteFile(Cut, Whole.left(N));
        EXPECT_EQ(ErrorOf([&] { R.OpenStaticReport(Cut); }), Refusal);
        ASSERT_TRUE(StateOf(R) == Before);
        TKMReport H;
        const QString Header = ErrorOf([&] { H.HeaderFromFile(Cut); });
        EXPECT_EQ(Header, N < HeaderEnd ? Refusal : QString());
    }
    WriteFile(Cut, Whole);
    R.OpenStaticReport(Cut);
    EXPECT_EQ(R.PageCount(), 2);
}

// Damage at random places of a larger file: the file is refused with the message and the report
// kept, or (damage inside texts and coordinates) opened, and then every page's records read
// without leaving the file; the sanitizers watch every read.
TEST(StaticReportFile, RandomDamageIsRefusedOrReadWithinTheFile)
{
    kmtest::ScratchDir Dir;
    const QByteArray Whole = SavedPages(Dir, 12, 15);

    QRandomGenerator Random(20240611);
    const QString Bad = Dir.file(QStringLiteral("bad.stt"));
    int Refused = 0, Opened = 0;
    for (int Round = 0; Round < 400; ++Round) {
        SCOPED_TRACE(Round);
        QByteArray D = Whole;
        const int Changes = 1 + Random.bounded(4);
        for (int K = 0; K < Changes; ++K) {
            const qsizetype At = Random.bounded(qint64(D.size()));
            D[At] = char(Random.bounded(3) == 0 ? 0xFF : Random.bounded(256));
        }
        if (Random.bounded(4) == 0)
            D.truncate(Random.bounded(qint64(D.size())));
        WriteFile(Bad, D);
        TKMReport R;
        MakeDesignedReport(R);
        const TReportState Before = StateOf(R);
        const QString Error = ErrorOf([&] { R.OpenStaticReport(Bad); });
        if (!Error.isEmpty()) {
            EXPECT_EQ(Error, InvalidReportStructureMsg + QStringLiteral("\nFile: ") + Bad);
            ASSERT_TRUE(StateOf(R) == Before);
            ++Refused;
            continue;
        }
        ++Opened;
        // Damaged record bodies may fail to read (with an error of their own); no read leaves
        // the file or allocates from a damaged count.
        for (qint32 P = 1; P <= R.PageCount(); ++P)
            ErrorOf([&] { ReadPage(*R.PageStream(), R.LocatePage(P)); });
    }
    EXPECT_GT(Refused, 50);
    EXPECT_GT(Opened, 50);
}
