#include "KMReport_PageStream.h"

#include "KMReport.h"
#include "KMReport_Routines.h"
#include "KMReport_PageFileView.h"
#include "KMReport_Types.h"
#include "kmCrypt.h"
#include "kmException.h"
#include "kmMiscUtils.h"
#include "kmReportHeaders.h"
#include "kmRtlCodecs.h"
#include "kmBinaryReader.h"
#include "kmStreamErrors.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

const QString InvalidReportStructureMsg = QStringLiteral("KMR-00004: Invalid report structure.");

namespace {

// The fixed fields of the first header block: its end, the mark and the packed version; the
// older layout has only its end.
constexpr qint64 FixedPart1Size = kmStaticReportHeaderSize;
constexpr qint64 OldFixedPart1Size = 4;
constexpr qint64 CopyChunk = 1 << 20;

[[noreturn]] void Invalid()
{
    throw Exception(InvalidReportStructureMsg);
}

// The size of a page stream; streams that cannot seek or exceed the Int32 positions are no
// page streams.
qint64 StreamSize(QIODevice& Stream)
{
    if (!Stream.isOpen() || Stream.isSequential())
        Invalid();
    const qint64 Size = Stream.size();
    if (Size < 0 || Size > PageStreamMaxSize)
        Invalid();
    return Size;
}

// Reads little-endian fields between a start and a limit position; reading past the limit, a
// short read or a failed seek is a damaged stream.
class TBoundedReader {
public:
    TBoundedReader(QIODevice& Stream, qint64 Start, qint64 Limit) : FIn(Stream, Start, Limit)
    {
        Check();
    }

    qint64 Pos() const { return FIn.Pos(); }
    qint64 Left() const { return FIn.Left(); }
    void Seek(qint64 Position)
    {
        FIn.Seek(Position);
        Check();
    }
    void Read(char* Data, qint64 Count)
    {
        FIn.Read(Data, Count);
        Check();
    }
    QByteArray Bytes(qint64 Count) { return Checked(FIn.Bytes(Count)); }
    qint32 Int32() { return Checked(FIn.Int32()); }
    quint32 UInt32() { return Checked(FIn.UInt32()); }
    quint8 Byte() { return Checked(FIn.UInt8()); }
    float Single() { return Checked(FIn.Single()); }
    // A count of at most MaxChars characters and the characters: 8-bit text in the system
    // code page, or UTF-16.
    QString String(bool Ansi, qint32 MaxChars)
    {
        const qint32 Count = Int32();
        if (Count < 0 || Count > MaxChars)
            Invalid();
        return Chars(Ansi, Count);
    }
    QString Chars(bool Ansi, qint32 Count)
    {
        if (Ansi)
            return FromAnsiCodePage(Bytes(Count));
        return Checked(FIn.Utf16(Count));
    }

private:
    void Check() const
    {
        if (FIn.Failed())
            Invalid();
    }
    template <class T>
    T Checked(T Value) const
    {
        Check();
        return Value;
    }

    TkmBinaryReader FIn;
};

// A string in a page stream: its count and its UTF-16 code units.
void PutString(TkmBinaryWriter& W, const QString& S)
{
    W.Int32(qint32(S.size()));
    W.Utf16(S);
}

void WriteAll(QIODevice& Stream, const char* Data, qint64 Count)
{
    if (Stream.write(Data, Count) != Count)
        throw EWriteError(QStringLiteral("Stream write error"));
}

void WriteInt32(QIODevice& Stream, qint32 Value)
{
    WriteStreamInt32(Stream, Value);
}

qint32 ReadInt32At(QIODevice& Stream, qint64 Position, qint64 Limit)
{
    TBoundedReader R(Stream, Position, Limit);
    return R.Int32();
}

// Header strings are cut to what a reader accepts, so that every header written reads back.
QString Bounded(const QString& S, qint32 MaxChars)
{
    return S.size() > MaxChars ? S.left(MaxChars) : S;
}

float BoundedMargin(float Value)
{
    if (!std::isfinite(Value))
        return 0;
    return std::clamp(Value, -StaticHeaderMaxMarginMM, StaticHeaderMaxMarginMM);
}

bool MarginInRange(float Value)
{
    return std::isfinite(Value) && std::fabs(Value) <= StaticHeaderMaxMarginMM;
}

// The first 23 bytes: whether the mark is there, the end of the first header block and (with
// the mark) the engine version text. Checks the packed version and the end of that block.
struct TPart1Start {
    bool HasMark = false;
    qint32 Part1End = 0;
    QString EngineVersion;
};

TPart1Start ReadPart1Start(QIODevice& Stream, qint64 Size)
{
    if (Size < FixedPart1Size)
        Invalid();
    TBoundedReader R(Stream, 0, Size);
    TPart1Start P;
    P.HasMark = IsStaticReportStream(&Stream);
    char Head[FixedPart1Size];
    R.Read(Head, FixedPart1Size);
    TkmBinaryReader Fields(Head, FixedPart1Size);
    P.Part1End = Fields.Int32();
    if (P.HasMark) {
        Fields.Seek(19);
        const qint32 Packed = Fields.Int32();
        if (Packed < StaticHeaderMinPackedVersion || Packed > StaticHeaderMaxPackedVersion)
            Invalid();
        qint32 Major, Minor, Release, Build;
        UnpackEngineVersion(Packed, Major, Minor, Release, Build);
        P.EngineVersion = VersionPartsText(Major, Minor, Release, Build);
    }
    // The first header block holds at least its fixed fields, the time and three string counts.
    const qint64 MinEnd = (P.HasMark ? FixedPart1Size : OldFixedPart1Size) + 4 + 3 * 4;
    if (P.Part1End > StaticHeaderMaxPart1End || P.Part1End < MinEnd || P.Part1End > Size)
        Invalid();
    return P;
}

qint32 ReadPart2Length(QIODevice& Stream, qint32 Part1End, qint64 Size)
{
    const qint32 Length = ReadInt32At(Stream, Part1End, Size);
    if (Length < 4 || Length > Size - Part1End)
        Invalid();
    return Length;
}

// The page that starts at Start, checked: room for its length and number before Limit, a
// length that covers the number and ends before Limit, and the expected page number.
TkmPageLocation ReadPageAt(QIODevice& Stream, qint64 Start, qint64 Limit, qint32 PageNum)
{
    TBoundedReader R(Stream, Start, Limit);
    const qint32 Length = R.Int32();
    const qint32 Number = R.Int32();
    if (Length < 4 || qint64(Length) > Limit - Start - 4 || Number != PageNum)
        Invalid();
    TkmPageLocation Page;
    Page.PageNum = PageNum;
    Page.Start = Start;
    Page.RecordsStart = Start + 8;
    Page.RecordsEnd = Start + 4 + Length;
    return Page;
}

} // namespace

// --- Header ----------------------------------------------------------------------------------

void WriteStaticReportHeader(QIODevice& Stream, const TkmStaticReportHeader& H)
{
    const qint64 Start = Stream.pos();

    QByteArray P1Bytes;
    TkmBinaryWriter P1(P1Bytes);
    P1.Int32(0);
    P1.Raw(kmStaticReportMark, qsizetype(std::strlen(kmStaticReportMark)));
    P1.Int32(PackEngineVersion(H.EngineVersion.isEmpty() ? ReportEngineVersion : H.EngineVersion));
    P1.Single(H.WriteTime);
    // A reader takes an end of the first header block up to 9999: the program text and the
    // printer name are cut to lengths that always fit.
    PutString(P1, Bounded(H.Program, StaticHeaderMaxProgram));
    PutString(P1, Bounded(H.Printer, StaticHeaderMaxPrinter));
    PutString(P1, Bounded(H.Unit, 3));
    const qint64 Part1End = Start + P1Bytes.size();
    if (Start < 0 || Part1End > StaticHeaderMaxPart1End)
        throw EWriteError(QStringLiteral("A page stream header starts at the beginning of its stream"));
    P1.PatchInt32(0, qint32(Part1End));

    QByteArray P2Bytes;
    TkmBinaryWriter P2(P2Bytes);
    P2.Int32(0);
    P2.Int32(H.PixelsPerInchX);
    P2.Int32(H.PixelsPerInchY);
    PutString(P2, Bounded(H.Description, StaticHeaderMaxText));
    P2.UInt8(H.SelectPrinter ? 1 : 0);
    P2.UInt8(H.Landscape ? 1 : 0);
    P2.UInt8(H.ClearMargins ? 1 : 0);
    P2.Int32(std::clamp(H.RecordsPerPage, 0, StaticHeaderMaxCount));
    P2.Int32(std::clamp(H.ColumnCount, 0, StaticHeaderMaxCount));
    P2.Single(BoundedMargin(H.LeftMarginMM));
    P2.Single(BoundedMargin(H.RightMarginMM));
    P2.Single(BoundedMargin(H.TopMarginMM));
    P2.Single(BoundedMargin(H.BottomMarginMM));
    P2.Single(BoundedMargin(H.ColumnSpaceMM));
    PutString(P2, Bounded(H.PrinterName, StaticHeaderMaxString));
    PutString(P2, Bounded(H.DocumentTitle, StaticHeaderMaxString));
    P2.UInt8(H.PrintIfBlank ? 1 : 0);
    PutString(P2, Bounded(H.Author, StaticHeaderMaxString));
    PutString(P2, Bounded(H.ChangedBy, StaticHeaderMaxString));
    PutString(P2, Bounded(H.PaperSizeName, StaticHeaderMaxString));
    PutString(P2, Bounded(H.PaperSourceName, StaticHeaderMaxString));
    P2.Int32(H.DuplexMode);
    PutString(P2, Bounded(H.ReportVersion, StaticHeaderMaxString));
    for (int K = 0; K < 3; ++K)
        PutString(P2, QStringLiteral(" "));
    P2.Int32(H.PrinterCopies);
    P2.Int32(0);
    P2.Int32(0);
    for (int K = 0; K < 3; ++K)
        P2.UInt8(0);
    PutString(P2, Bounded(H.PasswordField, StaticHeaderMaxText));
    P2.PatchInt32(0, qint32(P2Bytes.size()));
    if (Part1End + P2Bytes.size() > PageStreamMaxSize)
        throw EWriteError(QStringLiteral("Stream write error"));

    WriteAll(Stream, P1Bytes.constData(), P1Bytes.size());
    WriteAll(Stream, P2Bytes.constData(), P2Bytes.size());
}

void ReadStaticReportHeader(QIODevice& Stream, TkmStaticReportHeader& Header)
{
    TkmStaticReportHeader H;
    const qint64 Size = StreamSize(Stream);
    const TPart1Start P = ReadPart1Start(Stream, Size);
    H.HasMark = P.HasMark;
    H.EngineVersion = P.EngineVersion;
    H.Part1End = P.Part1End;

    TBoundedReader P1(Stream, P.HasMark ? FixedPart1Size : OldFixedPart1Size, P.Part1End);
    H.WriteTime = P1.Single();
    // The first string tells the width of all header strings: 8-bit text read as UTF-16 runs
    // into the bytes after it, whose small counts hold NUL characters. When the text cannot be
    // UTF-16 because its code units would not fit in the first header block, it is 8-bit as well.
    const qint32 ProgramLength = P1.Int32();
    if (ProgramLength < 0 || ProgramLength > StaticHeaderMaxString)
        Invalid();
    bool Ansi = true;
    if (qint64(ProgramLength) * 2 <= P1.Left()) {
        const qint64 At = P1.Pos();
        const QString Wide = P1.Chars(false, ProgramLength);
        Ansi = Wide.contains(QChar(0));
        if (Ansi)
            P1.Seek(At);
        else
            H.Program = Wide;
    }
    if (Ansi)
        H.Program = P1.Chars(true, ProgramLength);
    H.AnsiStrings = Ansi;
    H.Printer = P1.String(Ansi, StaticHeaderMaxString);
    H.Unit = P1.String(Ansi, StaticHeaderMaxString);

    H.Part2Length = ReadPart2Length(Stream, P.Part1End, Size);
    TBoundedReader R(Stream, qint64(P.Part1End) + 4, H.End());
    H.PixelsPerInchX = R.Int32();
    H.PixelsPerInchY = R.Int32();
    for (const qint32 Ppi : {H.PixelsPerInchX, H.PixelsPerInchY})
        if (Ppi < StaticHeaderMinPixelsPerInch || Ppi > StaticHeaderMaxPixelsPerInch)
            Invalid();
    H.Description = R.String(Ansi, StaticHeaderMaxText);
    H.SelectPrinter = R.Byte() != 0;
    H.Landscape = R.Byte() != 0;
    H.ClearMargins = R.Byte() != 0;
    H.RecordsPerPage = R.Int32();
    H.ColumnCount = R.Int32();
    for (const qint32 Count : {H.RecordsPerPage, H.ColumnCount})
        if (Count < 0 || Count > StaticHeaderMaxCount)
            Invalid();
    for (float* Margin : {&H.LeftMarginMM, &H.RightMarginMM, &H.TopMarginMM, &H.BottomMarginMM, &H.ColumnSpaceMM}) {
        *Margin = R.Single();
        if (!MarginInRange(*Margin))
            Invalid();
    }
    H.PrinterName = R.String(Ansi, StaticHeaderMaxString);
    H.DocumentTitle = R.String(Ansi, StaticHeaderMaxString);
    H.PrintIfBlank = R.Byte() != 0;
    H.Author = R.String(Ansi, StaticHeaderMaxString);
    H.ChangedBy = R.String(Ansi, StaticHeaderMaxString);
    if (!H.HasMark)
        H.EngineVersion = R.String(Ansi, StaticHeaderMaxString);
    H.PaperSizeName = R.String(Ansi, StaticHeaderMaxString);
    H.PaperSourceName = R.String(Ansi, StaticHeaderMaxString);
    H.DuplexMode = R.Int32();
    H.HasVersionFields = H.HasMark || CompareVersions(H.EngineVersion, StaticHeaderVersionFieldsVersion) >= 0;
    if (H.HasVersionFields) {
        H.ReportVersion = R.String(Ansi, StaticHeaderMaxString);
        for (int K = 0; K < 3; ++K)
            R.String(Ansi, StaticHeaderMaxString);
        H.PrinterCopies = R.Int32();
        R.Int32();
        R.Int32();
        for (int K = 0; K < 3; ++K)
            R.Byte();
    }
    // The password field: a password hash, or in files of older versions the password in the
    // program's reversible scramble.
    const qint32 PasswordLength = R.Int32();
    if (PasswordLength < 0 || PasswordLength > StaticHeaderMaxText)
        Invalid();
    if (Ansi) {
        const QByteArray Scrambled = R.Bytes(PasswordLength);
        H.PlainPassword = FromAnsiCodePage(UnscrambleAnsiString(Scrambled));
    } else {
        const QString Field = R.Chars(false, PasswordLength);
        if (IsPasswordHash(Field))
            H.PasswordField = Field;
        else
            H.PlainPassword = UnscrambleString(Field);
    }
    // The second header block may hold more than this reader knows: the pages start at its end.
    if (!Stream.seek(H.End()))
        Invalid();
    Header = std::move(H);
}

qint64 SkipStaticReportHeader(QIODevice& Stream)
{
    const qint64 Size = StreamSize(Stream);
    const TPart1Start P = ReadPart1Start(Stream, Size);
    const qint64 End = qint64(P.Part1End) + ReadPart2Length(Stream, P.Part1End, Size);
    if (!Stream.seek(End))
        Invalid();
    return End;
}

// --- Versions --------------------------------------------------------------------------------

bool PageStreamHasCellPositions(const QString& EngineVersion)
{
    if (EngineVersion.trimmed().isEmpty())
        return false;
    return CompareVersions(EngineVersion, StaticCellPositionsVersion) >= 0;
}

qint32 CellPositionRecordSize(const QString& EngineVersion)
{
    return CompareVersions(EngineVersion, CellPositionBandIndexVersion) >= 0 ? 31 : 30;
}

// --- Page index ------------------------------------------------------------------------------

void TkmPageStreamIndex::Load(QIODevice& Stream, qint64 HeaderEnd, const QString& EngineVersion)
{
    *this = TkmPageStreamIndex();
    const qint64 Size = StreamSize(Stream);
    if (HeaderEnd < 0 || HeaderEnd > Size - 4)
        Invalid();
    const qint32 TableSize = ReadInt32At(Stream, Size - 4, Size);
    if (TableSize < 0 || TableSize % 4 != 0 || qint64(TableSize) > Size - 4 - HeaderEnd)
        Invalid();
    const qint64 TableStart = Size - 4 - TableSize;
    const qint64 Count = TableSize / 4;
    // Every page takes at least its length and number: a table that promises more pages than
    // the bytes before it can hold is damaged, and nothing is read for it.
    if (Count * 8 > TableStart - HeaderEnd)
        Invalid();

    qint64 PagesEnd = TableStart;
    qint32 CellLength = 0;
    const bool HasCells = PageStreamHasCellPositions(EngineVersion);
    if (HasCells) {
        if (TableStart - 4 < HeaderEnd)
            Invalid();
        CellLength = ReadInt32At(Stream, TableStart - 4, TableStart);
        if (CellLength < 0 || qint64(CellLength) > TableStart - 4 - HeaderEnd)
            Invalid();
        PagesEnd = TableStart - 4 - CellLength;
    }

    QByteArray Table;
    {
        TBoundedReader R(Stream, TableStart, Size - 4);
        Table = R.Bytes(TableSize);
    }
    QList<TkmPageLocation> Pages;
    Pages.reserve(Count);
    qint64 Position = HeaderEnd;
    TkmBinaryReader Entries(Table);
    for (qint64 K = 0; K < Count; ++K) {
        const qint32 Entry = Entries.Int32();
        if (Entry != Position)
            Invalid();
        const TkmPageLocation Page = ReadPageAt(Stream, Position, PagesEnd, qint32(K + 1));
        Pages.append(Page);
        Position = Page.RecordsEnd;
    }
    if (Position != PagesEnd)
        Invalid();

    FPages = std::move(Pages);
    FHeaderEnd = HeaderEnd;
    FPagesEnd = PagesEnd;
    FTableStart = TableStart;
    FCellPositionsLength = CellLength;
    FHasCellPositions = HasCells;
}

const TkmPageLocation& TkmPageStreamIndex::Page(qint32 PageNum) const
{
    if (PageNum < 1 || PageNum > FPages.size())
        Invalid();
    return FPages[PageNum - 1];
}

TkmPageLocation LocatePage(QIODevice& Stream, qint32 PageNum)
{
    const qint64 HeaderEnd = SkipStaticReportHeader(Stream);
    const qint64 Size = StreamSize(Stream);
    if (Size - 4 < HeaderEnd)
        Invalid();
    const qint32 TableSize = ReadInt32At(Stream, Size - 4, Size);
    if (TableSize < 0 || TableSize % 4 != 0 || qint64(TableSize) > Size - 4 - HeaderEnd)
        Invalid();
    const qint64 TableStart = Size - 4 - TableSize;
    if (PageNum < 1 || PageNum > TableSize / 4)
        Invalid();
    const qint32 Entry = ReadInt32At(Stream, TableStart + 4 * qint64(PageNum - 1), Size - 4);
    if (Entry < HeaderEnd)
        Invalid();
    const TkmPageLocation Page = ReadPageAt(Stream, Entry, TableStart, PageNum);
    if (!Stream.seek(Page.RecordsStart))
        Invalid();
    return Page;
}

TkmPageLocation WalkToPage(QIODevice& Stream, qint32 PageNum)
{
    if (PageNum < 1)
        Invalid();
    qint64 Position = SkipStaticReportHeader(Stream);
    const qint64 Size = StreamSize(Stream);
    for (qint32 K = 1;; ++K) {
        const TkmPageLocation Page = ReadPageAt(Stream, Position, Size, K);
        if (K == PageNum) {
            if (!Stream.seek(Page.RecordsStart))
                Invalid();
            return Page;
        }
        Position = Page.RecordsEnd;
    }
}

// --- Records of a page -----------------------------------------------------------------------

TkmPageRecordReader::TkmPageRecordReader(QIODevice& Stream, const TkmPageLocation& Page)
    : FStream(Stream), FView(dynamic_cast<TkmPageFileView*>(&Stream)), FPage(Page)
{
    if (Page.RecordsStart > Page.RecordsEnd || !FStream.seek(Page.RecordsStart))
        Invalid();
}

bool TkmPageRecordReader::Next(qint32& Kind)
{
    const qint64 Position = FStream.pos();
    if (Position > FPage.RecordsEnd || Position < FPage.RecordsStart)
        Invalid();
    if (Position == FPage.RecordsEnd)
        return false;
    if (FView) {
        // The finished page file: the kind by pointer (a file cut short raises its read error).
        if (FPage.RecordsEnd - Position < 4)
            Invalid();
        Kind = qFromLittleEndian<qint32>(FView->Span(Position, 4));
        FStream.seek(Position + 4);
    } else {
        TBoundedReader R(FStream, Position, FPage.RecordsEnd);
        Kind = R.Int32();
    }
    FKindPosition = Position;
    return true;
}

qint64 TkmPageRecordReader::BytesLeft() const
{
    return std::max<qint64>(0, FPage.RecordsEnd - FStream.pos());
}

// --- Writing pages ---------------------------------------------------------------------------

TkmPageStreamWriter::TkmPageStreamWriter(QIODevice& Stream) : FStream(Stream) {}

qint64 TkmPageStreamWriter::EndPosition() const
{
    const qint64 End = FStream.size();
    if (End > PageStreamMaxSize)
        throw EWriteError(QStringLiteral("The page stream exceeds 2 GB"));
    return End;
}

qint32 TkmPageStreamWriter::BeginPage()
{
    if (FFinished)
        throw EWriteError(QStringLiteral("Stream write error"));
    EndPage();
    const qint64 Start = EndPosition();
    // Each seek of a file flushes it and asks the system; EndPage has left it at the end.
    if (FStream.pos() != Start && !FStream.seek(Start))
        throw EWriteError(QStringLiteral("Stream write error"));
    const qint32 PageNum = qint32(FPageStarts.size()) + 1;
    FPageStarts.append(qint32(Start));
    WriteInt32(FStream, qint32(Start));
    WriteInt32(FStream, PageNum);
    FLengthSetFor = -1;
    FPageOpen = true;
    return PageNum;
}

void TkmPageStreamWriter::EndPage()
{
    if (!FPageOpen)
        return;
    const qint64 End = EndPosition();
    const qint64 Start = FPageStarts.last();
    // A page ended again with nothing written since (a page break, then the next page begun)
    // keeps the length it has.
    if (End == FLengthSetFor && FStream.pos() == End)
        return;
    if (!FStream.seek(Start))
        throw EWriteError(QStringLiteral("Stream write error"));
    WriteInt32(FStream, qint32(End - Start - 4));
    if (!FStream.seek(End))
        throw EWriteError(QStringLiteral("Stream write error"));
    FLengthSetFor = End;
}

qint64 TkmPageStreamWriter::BeginRecord(qint32 Kind)
{
    // Records follow each other at the stream's position, which the writers keep at the end;
    // asking a file for its size would flush it for every record.
    const qint64 Position = FStream.pos();
    if (Position < 0 || Position > PageStreamMaxSize - 4)
        throw EWriteError(QStringLiteral("The page stream exceeds 2 GB"));
    WriteInt32(FStream, Kind);
    return Position;
}

void TkmPageStreamWriter::Finish(const std::function<void(QIODevice&)>& WriteCellPositions)
{
    if (FFinished)
        return;
    EndPage();
    FPageOpen = false;
    const qint64 PagesEnd = EndPosition();
    if (!FStream.seek(PagesEnd))
        throw EWriteError(QStringLiteral("Stream write error"));
    if (WriteCellPositions)
        WriteCellPositions(FStream);
    else
        WriteInt32(FStream, 0);
    // The block must end with its own length, right where the offset table begins.
    const qint64 BlockEnd = EndPosition();
    if (BlockEnd < PagesEnd + 4 || ReadInt32At(FStream, BlockEnd - 4, BlockEnd) != BlockEnd - 4 - PagesEnd)
        throw EWriteError(QStringLiteral("The cell-position block does not end with its length"));
    if (!FStream.seek(BlockEnd))
        throw EWriteError(QStringLiteral("Stream write error"));
    QByteArray TableBytes;
    TkmBinaryWriter Table(TableBytes);
    for (const qint32 Start : FPageStarts)
        Table.Int32(Start);
    Table.Int32(qint32(FPageStarts.size() * 4));
    if (BlockEnd + TableBytes.size() > PageStreamMaxSize)
        throw EWriteError(QStringLiteral("The page stream exceeds 2 GB"));
    WriteAll(FStream, TableBytes.constData(), TableBytes.size());
    FFinished = true;
}

// --- Copying a finished stream ---------------------------------------------------------------

void CopyPageStream(QIODevice& Source, const TkmPageStreamIndex& Index, const QString& EngineVersion,
                    QIODevice& Target, qint64 Delta)
{
    auto Copy = [&](qint64 From, qint64 To) {
        TBoundedReader R(Source, From, To);
        while (R.Left() > 0) {
            const QByteArray Chunk = R.Bytes(std::min(R.Left(), CopyChunk));
            WriteAll(Target, Chunk.constData(), Chunk.size());
        }
    };
    if (Index.PageCount() > 0 &&
        (Index.Page(1).Start + Delta < 0 || Index.TableStart() + Delta + 4 + 4 * qint64(Index.PageCount()) >
                                                PageStreamMaxSize))
        Invalid();

    Copy(Index.HeaderEnd(), Index.PagesEnd());
    if (Index.HasCellPositions()) {
        // Each record keeps the stream position of its object's record in its last four
        // bytes; a length that is no multiple of the record size leaves a tail that is copied
        // as it stands.
        const qint32 RecordSize = CellPositionRecordSize(EngineVersion);
        const qint64 Records = Index.CellPositionsLength() / RecordSize;
        constexpr qint64 RecordsPerChunk = 4096;
        TBoundedReader R(Source, Index.CellPositionsStart(), Index.CellPositionsStart() + Index.CellPositionsLength());
        for (qint64 Done = 0; Done < Records;) {
            const qint64 Now = std::min(RecordsPerChunk, Records - Done);
            QByteArray Chunk = R.Bytes(Now * RecordSize);
            TkmBinaryReader Positions(Chunk);
            TkmBinaryWriter Patched(Chunk);
            for (qint64 K = 0; K < Now; ++K) {
                const qint64 Field = K * RecordSize + RecordSize - 4;
                Positions.Seek(Field);
                // Positions are unsigned 32-bit values: the sum wraps as they do.
                Patched.PatchInt32(Field, qint32(quint32(qint64(Positions.UInt32()) + Delta)));
            }
            WriteAll(Target, Chunk.constData(), Chunk.size());
            Done += Now;
        }
        Copy(R.Pos(), Index.TableStart());
    }
    QByteArray TableBytes;
    TkmBinaryWriter Table(TableBytes);
    for (qint32 K = 1; K <= Index.PageCount(); ++K)
        Table.Int32(qint32(Index.Page(K).Start + Delta));
    Table.Int32(Index.PageCount() * 4);
    WriteAll(Target, TableBytes.constData(), TableBytes.size());
}

TkmPageStreamPositionGuard::TkmPageStreamPositionGuard(QIODevice* Stream)
    : FStream(Stream), FPos(Stream ? Stream->pos() : 0)
{
}

TkmPageStreamPositionGuard::~TkmPageStreamPositionGuard()
{
    if (FStream && FormattingActive)
        FStream->seek(FPos);
}
