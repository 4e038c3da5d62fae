#include "kmReportCellPos.h"

#include "KMReport_Types.h"
#include "kmException.h"
#include "kmMiscUtils.h"
#include "kmBinaryReader.h"
#include "kmStreamErrors.h"

#include <QHash>
#include <QIODevice>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

const QString InvalidStructure = QStringLiteral("KMR-00004: Invalid report structure.");
constexpr qint32 MaxRecordSize = 31;

// Encodes one stored record into Out, which it replaces (its capacity is kept for the next).
void EncodeRecord(QByteArray& Out, qint32 Left, qint32 Top, qint32 ZOrder, qint32 Width, qint32 Height,
                  quint16 ObjectType, qint32 PageNum, qint8 BandIndex, quint32 StreamPos, bool WithBandIndex)
{
    Out.resize(0);
    TkmBinaryWriter W(Out);
    W.Int32(Left);
    W.Int32(Top);
    W.Int32(ZOrder);
    W.Int32(Width);
    W.Int32(Height);
    W.UInt16(ObjectType);
    W.Int32(PageNum);
    if (WithBandIndex)
        W.Int8(BandIndex);
    W.UInt32(StreamPos);
}

void WriteRecord(QIODevice& Stream, const QByteArray& Record)
{
    if (Stream.write(Record) != Record.size())
        throw EWriteError(QStringLiteral("Stream write error"));
}

// The block's closing length field; a block longer than an Int32 can tell cannot be stored.
void WriteBlockLength(QIODevice& Stream, qint64 Count, qint64 Length)
{
    if (Length > std::numeric_limits<qint32>::max())
        throw EWriteError(QStringLiteral("Too many cell positions to store: %1").arg(Count));
    QByteArray Field;
    TkmBinaryWriter(Field).Int32(qint32(Length));
    WriteRecord(Stream, Field);
}

// Page arithmetic keeps 32-bit values, wrapping as the stored integers do; computed in 64 bits
// so that the values of a damaged file cannot overflow.
qint32 Wrap32(qint64 Value) { return static_cast<qint32>(static_cast<quint32>(static_cast<quint64>(Value))); }

TkmCellPos ValuesOf(const TkmReportCellPosition* P)
{
    return *P;
}

void SetValues(TkmReportCellPosition* P, const TkmCellPos& V)
{
    static_cast<TkmCellPos&>(*P) = V;
}

// Inserts Value into an ascending list without duplicates.
void InsertSorted(TIntArray& List, qint32 Value)
{
    const auto At = std::lower_bound(List.begin(), List.end(), Value);
    if (At == List.end() || *At != Value)
        List.insert(At, Value);
}

// An interval of page pixels: its first pixel and its end.
struct TSpan {
    qint32 Start;
    qint32 End;
};

} // namespace

// --- TkmReportCellPosition --------------------------------------------------------------------

TkmReportCellPosition::TkmReportCellPosition(TCollection* Collection) : TCollectionItem(Collection) {}

void TkmReportCellPosition::Assign(const TKMPersistent* Source)
{
    if (const auto* S = qobject_cast<const TkmReportCellPosition*>(Source))
        SetValues(this, ValuesOf(S));
}

void TkmReportCellPosition::SaveToStream(QIODevice& Stream) const
{
    const auto* List = qobject_cast<const TkmReportCellPositions*>(Collection());
    const bool WithBandIndex = !List || List->RecordsHaveBandIndex();
    QByteArray Record;
    EncodeRecord(Record, Left(), Top(), ZOrder(), Width(), Height(), ObjectType(), PageNum(), BandIndex(), StreamPos(),
                 WithBandIndex);
    WriteRecord(Stream, Record);
}

void TkmReportCellPosition::LoadFromStream(QIODevice& Stream)
{
    const auto* List = qobject_cast<const TkmReportCellPositions*>(Collection());
    const bool WithBandIndex = !List || List->RecordsHaveBandIndex();
    const qint64 Size = WithBandIndex ? 31 : 30;
    char Buf[MaxRecordSize];
    if (Stream.read(Buf, Size) != Size)
        throw EReadError(QStringLiteral("Stream read error"));
    SetValues(this, TkmCellPos::Decode(Buf, WithBandIndex));
}

// --- TkmReportCellPositions -------------------------------------------------------------------

TkmReportCellPositions::TkmReportCellPositions(TCollectionItemClass ReportCellPositionClass, QObject* AOwner)
    : TCollection(ReportCellPositionClass, AOwner)
{
    SetReportEngineVersion(QString());
}

void TkmReportCellPositions::SetReportEngineVersion(const QString& Value)
{
    FReportEngineVersion = Value;
    FWithBandIndex = CompareVersions(Value, CellPositionBandIndexVersion) >= 0;
}

void TkmReportCellPositions::Assign(const TKMPersistent* Source)
{
    const auto* S = qobject_cast<const TkmReportCellPositions*>(Source);
    if (!S || S == this)
        return;
    WithinUpdate(this, [&] {
        Clear();
        for (int K = 0; K < S->Count(); ++K)
            Add()->Assign(S->Items(K));
    });
    FHorzCellDiff = S->FHorzCellDiff;
    FVertCellDiff = S->FVertCellDiff;
    FSeparatePages = S->FSeparatePages;
}

TkmReportCellPosition* TkmReportCellPositions::Add()
{
    return qobject_cast<TkmReportCellPosition*>(TCollection::Add());
}

TkmReportCellPosition* TkmReportCellPositions::Add(qint32 aLeft, qint32 aTop, qint32 aZOrder, qint32 aWidth,
                                                   qint32 aHeight, quint16 aObjectType, qint32 aPageNum,
                                                   qint8 aBandIndex, quint32 aStreamPos)
{
    TkmReportCellPosition* P = Add();
    P->SetLeft(aLeft);
    P->SetTop(aTop);
    P->SetZOrder(aZOrder);
    P->SetWidth(aWidth);
    P->SetHeight(aHeight);
    P->SetObjectType(aObjectType);
    P->SetPageNum(aPageNum);
    P->SetBandIndex(aBandIndex);
    P->SetStreamPos(aStreamPos);
    return P;
}

TkmReportCellPosition* TkmReportCellPositions::Insert(int Index)
{
    return qobject_cast<TkmReportCellPosition*>(TCollection::Insert(Index));
}

void TkmReportCellPositions::SaveToStream(QIODevice& Stream) const
{
    const qint64 Length = qint64(Count()) * RecordSize();
    if (Length > std::numeric_limits<qint32>::max())
        throw EWriteError(QStringLiteral("Too many cell positions to store: %1").arg(Count()));
    for (int K = 0; K < Count(); ++K)
        Items(K)->SaveToStream(Stream);
    WriteBlockLength(Stream, Count(), Length);
}

void TkmReportCellPositions::LoadFromStream(QIODevice& Stream)
{
    Clear();
    WithinUpdate(this, [&] {
        kmCellGrid::ReadBlock(Stream, RecordsHaveBandIndex(),
                              [&](qint64, const TkmCellPos& V) { SetValues(Add(), V); });
    });
}

QString TkmReportCellPositions::ObjectTypeClassName(quint16 ObjectType)
{
    if (ObjectType < 100)
        return QStringLiteral("TkmBand");
    switch (ObjectType) {
    case 101: case 201: return QStringLiteral("TkmLabel");
    case 104: case 204: return QStringLiteral("TkmImage");
    case 106: case 206: return QStringLiteral("TkmShape");
    case 107: case 207: return QStringLiteral("TkmCheckbox");
    default: return QString();
    }
}

TkmCellPosList TkmReportCellPositions::Values() const
{
    TkmCellPosList List;
    List.reserve(size_t(Count()));
    for (int K = 0; K < Count(); ++K)
        List.push_back(ValuesOf(Items(K)));
    return List;
}

void TkmReportCellPositions::SetValuesFrom(const TkmCellPosList& List)
{
    WithinUpdate(this, [&] {
        while (Count() > int(List.size()))
            Delete(Count() - 1);
        while (Count() < int(List.size()))
            Add();
        for (size_t K = 0; K < List.size(); ++K)
            SetValues(Items(int(K)), List[K]);
    });
}

void TkmReportCellPositions::Filter(const TStringArray& AllowedClasses, qint32 PageStart, qint32 PageEnd)
{
    TkmCellPosList List = Values();
    const size_t Before = List.size();
    kmCellGrid::Filter(List, AllowedClasses, PageStart, PageEnd);
    if (List.size() != Before)
        SetValuesFrom(List);
}

void TkmReportCellPositions::Sort()
{
    TkmCellPosList List = Values();
    kmCellGrid::Sort(List, FSeparatePages);
    SetValuesFrom(List);
}

void TkmReportCellPositions::CalculateColumnAndRowPositions(bool SuppressBlankRows, bool SuppressBlankCols,
                                                            bool CollapseBlankCols, bool CollapseBlankRows,
                                                            bool AdjustCellBounds, TIntArray& ColPositions,
                                                            TIntArray& RowPositions)
{
    Q_UNUSED(CollapseBlankCols);
    TkmCellPosList List = Values();
    kmCellGrid::CalculateColumnAndRowPositions(List, FHorzCellDiff, FVertCellDiff, FSmartOverlap, SuppressBlankRows,
                                               SuppressBlankCols, CollapseBlankRows, AdjustCellBounds, ColPositions,
                                               RowPositions);
    SetValuesFrom(List);
}

// --- TkmCellPos and the list operations -------------------------------------------------------

TkmCellPos TkmCellPos::Decode(const char* Data, bool WithBandIndex)
{
    TkmBinaryReader R(Data, WithBandIndex ? 31 : 30);
    TkmCellPos V;
    V.FLeft = R.Int32();
    V.FTop = R.Int32();
    V.FZOrder = R.Int32();
    V.FWidth = R.Int32();
    V.FHeight = R.Int32();
    V.FObjectType = R.UInt16();
    V.FPageNum = R.Int32();
    if (WithBandIndex)
        V.FBandIndex = R.Int8();
    V.FStreamPos = R.UInt32();
    return V;
}

namespace kmCellGrid {

TKindFilter::TKindFilter(const TStringArray& AllowedClasses) : FAllowedClasses(AllowedClasses) {}

bool TKindFilter::Allowed(quint16 ObjectType)
{
    if (FKnown.size() <= ObjectType)
        FKnown.resize(size_t(ObjectType) + 1, -1);
    qint8& Known = FKnown[ObjectType];
    if (Known < 0) {
        const QString ClassName = TkmReportCellPositions::ObjectTypeClassName(ObjectType);
        Known = std::any_of(FAllowedClasses.begin(), FAllowedClasses.end(), [&](const QString& Name) {
            return Name.compare(ClassName, Qt::CaseInsensitive) == 0;
        }) ? 1 : 0;
    }
    return Known == 1;
}

bool InPageRange(qint32 PageNum, qint32 PageStart, qint32 PageEnd)
{
    return (PageStart == -1 && PageEnd == -1) || (PageNum >= PageStart && PageNum <= PageEnd);
}

void Filter(TkmCellPosList& List, const TStringArray& AllowedClasses, qint32 PageStart, qint32 PageEnd)
{
    TKindFilter Kinds(AllowedClasses);
    List.erase(std::remove_if(List.begin(), List.end(),
                              [&](const TkmCellPos& P) {
                                  return !Kinds.Allowed(P.ObjectType()) || !InPageRange(P.PageNum(), PageStart, PageEnd);
                              }),
               List.end());
}

void Sort(TkmCellPosList& List, bool SeparatePages)
{
    if (!SeparatePages)
        List.erase(std::remove_if(List.begin(), List.end(),
                                  [](const TkmCellPos& V) {
                                      return V.BandIndex() == biPageHeader || V.BandIndex() == biPageFooter ||
                                             (V.BandIndex() == biColumnHeader && V.PageNum() > 1);
                                  }),
                   List.end());
    // A position goes before the first one already placed that lies on a later page, lower on
    // the page or further right, or at the same place when it is a band of a lower kind than
    // that one. That is a stable sort by page, top, left and then the kind of bands (objects
    // rank behind every band and among themselves keep their order).
    auto BandRank = [](const TkmCellPos& V) { return V.ObjectType() < 100 ? qint32(V.ObjectType()) : qint32(100); };
    std::stable_sort(List.begin(), List.end(), [&](const TkmCellPos& A, const TkmCellPos& B) {
        if (A.PageNum() != B.PageNum())
            return A.PageNum() < B.PageNum();
        if (A.Top() != B.Top())
            return A.Top() < B.Top();
        if (A.Left() != B.Left())
            return A.Left() < B.Left();
        return BandRank(A) < BandRank(B);
    });
}

void CalculateColumnAndRowPositions(TkmCellPosList& List, qint32 HorzCellDiff, qint32 VertCellDiff,
                                    bool SmartOverlap, bool SuppressBlankRows, bool SuppressBlankCols,
                                    bool CollapseBlankRows, bool AdjustCellBounds, TIntArray& ColPositions,
                                    TIntArray& RowPositions)
{
    ColPositions.clear();
    RowPositions.clear();
    if (List.empty())
        return;
    const int Count = int(List.size());
    const qint32 S = SmartOverlap ? 1 : 0;

    // Adds the interval of a position (horizontal: Left and Width, else Top and Height) to
    // Spans. With AdjustCellBounds a position whose start lies within Tolerance of an interval's
    // start is moved onto it, and one that then starts there and ends within Tolerance of the
    // interval's end is sized to it.
    auto AddInterval = [&](std::vector<TSpan>& Spans, TkmCellPos* P, bool Horizontal, qint32 Tolerance) {
        qint32 C = Horizontal ? P->Left() : P->Top();
        const qint32 Size = Horizontal ? P->Width() : P->Height();
        qint32 D = Wrap32(qint64(C) + Size - S);
        for (const TSpan& I : Spans) {
            if (AdjustCellBounds && std::abs(qint64(I.Start) - C) <= Tolerance) {
                Horizontal ? P->SetLeft(I.Start) : P->SetTop(I.Start);
                C = I.Start;
                D = Wrap32(qint64(C) + Size - S);
            }
            if (C != I.Start)
                continue;
            if (AdjustCellBounds && std::abs(qint64(I.End) - D) <= Tolerance) {
                const qint32 NewSize = Wrap32(qint64(I.End) + S - C);
                Horizontal ? P->SetWidth(NewSize) : P->SetHeight(NewSize);
                D = I.End;
            }
            if (D == I.End)
                return;
        }
        Spans.push_back({C, D});
    };

    std::vector<TSpan> ColIntervals;
    std::vector<TSpan> RowIntervals;
    TIntArray RowValues;
    TIntArray RowPages;
    qint32 CurrentPage = 1;
    int FirstOfPage = -1;
    int LastOfPage = -1;

    // The row boundaries of the current page, appended to those of all pages.
    auto FlushRows = [&] {
        const size_t N = RowIntervals.size();
        if (N == 0)
            return;
        bool Overlap = false;
        for (size_t I = 0; I + 1 < N; ++I)
            if (RowIntervals[I + 1].Start != RowIntervals[I].Start && RowIntervals[I + 1].Start < RowIntervals[I].End)
                Overlap = true;
        TIntArray PageBounds;
        qint64 Shift = 0;
        // The lowest end of the rows so far: only the space below every earlier row is blank.
        // A row that ends early (a text beside a taller picture or inside a taller band) must
        // not let the rows after it move up into the rows that still go on beside it.
        qint64 CoveredEnd = std::numeric_limits<qint64>::min();
        // Each row start that moves, with its shift; the positions are moved once, from their
        // own Top, after the page's rows are known, so that a moved Top that equals a later
        // row's start is not moved a second time.
        QHash<qint32, qint64> Moves;
        for (size_t I = 0; I < N; ++I) {
            const TSpan& Span = RowIntervals[I];
            InsertSorted(PageBounds, Wrap32(Span.Start - Shift));
            if (Shift != 0 && !Moves.contains(Span.Start))
                Moves.insert(Span.Start, Shift);
            CoveredEnd = std::max<qint64>(CoveredEnd, Span.End);
            if (SuppressBlankRows)
                continue;
            const bool Last = I + 1 == N;
            if (Overlap || Last || qint64(RowIntervals[I + 1].Start) - Span.End > VertCellDiff) {
                InsertSorted(PageBounds, Wrap32(Span.End - Shift));
                if (!Overlap && !Last && CollapseBlankRows && RowIntervals[I + 1].Start > CoveredEnd)
                    Shift += qint64(RowIntervals[I + 1].Start) - CoveredEnd;
            }
        }
        if (!Moves.isEmpty() && FirstOfPage >= 0)
            for (int K = FirstOfPage; K <= LastOfPage && K < Count; ++K) {
                TkmCellPos& P = List[size_t(K)];
                if (const auto It = Moves.constFind(P.Top()); It != Moves.constEnd())
                    P.SetTop(Wrap32(P.Top() - It.value()));
            }
        for (const qint32 Value : PageBounds) {
            RowValues << Value;
            RowPages << CurrentPage;
        }
        RowIntervals.clear();
    };

    for (int K = 0; K < Count; ++K) {
        TkmCellPos* P = &List[size_t(K)];
        if (P->ObjectType() >= 200)
            continue;
        AddInterval(ColIntervals, P, true, HorzCellDiff);
        if (P->PageNum() > CurrentPage) {
            FlushRows();
            CurrentPage = P->PageNum();
            FirstOfPage = K;
        } else if (FirstOfPage < 0) {
            FirstOfPage = K;
        }
        LastOfPage = K;
        AddInterval(RowIntervals, P, false, VertCellDiff);
    }
    for (const TSpan& Span : ColIntervals) {
        InsertSorted(ColPositions, Span.Start);
        if (!SuppressBlankCols)
            InsertSorted(ColPositions, Span.End);
    }
    FlushRows();
    RowPositions = RowValues;

    // Each page's boundaries form one ascending run of RowValues; pages come in ascending
    // order, as the current page only grows.
    struct TPageRun {
        qint32 Page;
        int From;
        int To;  // one past the last
    };
    std::vector<TPageRun> Runs;
    for (int K = 0; K < RowPages.size(); ++K) {
        if (Runs.empty() || Runs.back().Page != RowPages[K])
            Runs.push_back({RowPages[K], K, K});
        Runs.back().To = K + 1;
    }

    // Read through const references: indexing a shared list must not detach it under the
    // iterators.
    const TIntArray& Cols = ColPositions;
    const TIntArray& Bounds = RowValues;
    for (int K = 0; K < Count; ++K) {
        TkmCellPos* P = &List[size_t(K)];
        // Column: the last boundary at or left of Left.
        const auto ColAfter = std::upper_bound(Cols.cbegin(), Cols.cend(), P->Left());
        if (ColAfter != Cols.cbegin()) {
            const int C = int(ColAfter - Cols.cbegin()) - 1;
            const qint32 RightEdge = Wrap32(qint64(Cols[C]) + P->Width() - 1);
            const int RightIndex =
                int(std::lower_bound(Cols.cbegin(), Cols.cend(), RightEdge) - Cols.cbegin());
            P->SetCol(C);
            // An object covers at least its own column, also when it has no width.
            P->SetColSpan(std::max(1, RightIndex - C));
        }
        // Row: the last boundary of the position's page at or above Top.
        const auto Run = std::lower_bound(Runs.cbegin(), Runs.cend(), P->PageNum(),
                                          [](const TPageRun& R, qint32 Page) { return R.Page < Page; });
        if (Run == Runs.cend() || Run->Page != P->PageNum())
            continue;
        const auto From = Bounds.cbegin() + Run->From;
        const auto To = Bounds.cbegin() + Run->To;
        const auto RowAfter = std::upper_bound(From, To, P->Top());
        if (RowAfter == From)
            continue;
        const int R = int(RowAfter - Bounds.cbegin()) - 1;
        // The rows up to the first boundary of the page at or below the bottom edge (the page's
        // end when there is none), and at least the object's own row: a bottom edge that is no
        // boundary must not give an empty or negative span, which exporters would merge wrongly.
        const qint32 Bottom = Wrap32(qint64(Bounds[R]) + P->Height() - 1);
        const int BottomIndex = int(std::lower_bound(From, To, Bottom) - Bounds.cbegin());
        P->SetRow(R);
        P->SetRowSpan(std::max(1, BottomIndex - R));
    }
}

qint64 ReadBlock(QIODevice& Stream, bool WithBandIndex, const std::function<void(qint64, const TkmCellPos&)>& Visit)
{
    if (Stream.isSequential())
        throw Exception(InvalidStructure);
    const qint64 End = Stream.pos();
    TkmBinaryReader R(Stream, End - 4, End);
    const qint64 LengthPos = End - 4;
    const qint64 Length = R.Int32();
    if (R.Failed())
        throw Exception(InvalidStructure);
    // The records must lie between the start of the stream and the length field.
    if (Length < 0 || Length > LengthPos || !Stream.seek(LengthPos - Length))
        throw Exception(InvalidStructure);
    const qint64 Size = WithBandIndex ? 31 : 30;
    const qint64 Records = Length / Size;
    // Whole records in chunks of about 64 KiB.
    const qint64 PerChunk = std::max<qint64>(1, 65536 / Size);
    QByteArray Chunk;
    for (qint64 K = 0; K < Records;) {
        const qint64 N = std::min(PerChunk, Records - K);
        Chunk.resize(N * Size);
        if (Stream.read(Chunk.data(), Chunk.size()) != Chunk.size())
            throw EReadError(QStringLiteral("Stream read error"));
        for (qint64 I = 0; I < N; ++I, ++K)
            Visit(K, TkmCellPos::Decode(Chunk.constData() + I * Size, WithBandIndex));
    }
    return Records;
}

} // namespace kmCellGrid

// --- TkmCellPositionSpool ---------------------------------------------------------------------

TkmCellPositionSpool::TkmCellPositionSpool(const QString& aEngineVersion)
    : FWithBandIndex(CompareVersions(aEngineVersion, CellPositionBandIndexVersion) >= 0)
{
}

void TkmCellPositionSpool::Add(qint32 aLeft, qint32 aTop, qint32 aZOrder, qint32 aWidth, qint32 aHeight,
                               quint16 aObjectType, qint32 aPageNum, qint8 aBandIndex, quint32 aStreamPos)
{
    if (!FFile.isOpen() && !FFile.open())
        throw EWriteError(QStringLiteral("Cannot create a temporary file: %1").arg(FFile.errorString()));
    EncodeRecord(FRecord, aLeft, aTop, aZOrder, aWidth, aHeight, aObjectType, aPageNum, aBandIndex, aStreamPos,
                 FWithBandIndex);
    FPending.append(FRecord);
    ++FCount;
    if (FPending.size() >= 64 * 1024)
        Flush();
}

void TkmCellPositionSpool::Flush()
{
    if (FPending.isEmpty())
        return;
    WriteRecord(FFile, FPending);
    FPending.resize(0);
}

void TkmCellPositionSpool::SaveToStream(QIODevice& Stream)
{
    const qint64 Length = FCount * (FWithBandIndex ? 31 : 30);
    if (Length > std::numeric_limits<qint32>::max())
        throw EWriteError(QStringLiteral("Too many cell positions to store: %1").arg(FCount));
    if (FFile.isOpen() && FFile.size() == 0) {
        // Every record is still in memory.
        if (Stream.write(FPending) != FPending.size())
            throw EWriteError(QStringLiteral("Stream write error"));
    } else if (FFile.isOpen()) {
        Flush();
        if (!FFile.flush() || !FFile.seek(0))
            throw EWriteError(QStringLiteral("Stream write error"));
        // One buffer for the whole copy.
        std::vector<char> Chunk(size_t(std::min<qint64>(Length, 256 * 1024)));
        for (qint64 Left = Length; Left > 0;) {
            const qint64 Read = FFile.read(Chunk.data(), std::min<qint64>(Left, qint64(Chunk.size())));
            if (Read <= 0)
                throw EReadError(QStringLiteral("Stream read error"));
            if (Stream.write(Chunk.data(), Read) != Read)
                throw EWriteError(QStringLiteral("Stream write error"));
            Left -= Read;
        }
        FFile.seek(FFile.size());
    }
    WriteBlockLength(Stream, FCount, Length);
}
