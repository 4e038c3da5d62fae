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

// The values of one position, moved around while the list is sorted.
struct TCellValues {
    qint32 Left, Top, ZOrder, Width, Height;
    quint16 ObjectType;
    qint32 PageNum;
    qint8 BandIndex;
    quint32 StreamPos;
    qint32 Col, Row, ColSpan, RowSpan;
};

TCellValues ValuesOf(const TkmReportCellPosition* P)
{
    return {P->Left(),     P->Top(),      P->ZOrder(),    P->Width(),     P->Height(),
            P->ObjectType(), P->PageNum(), P->BandIndex(), P->StreamPos(), P->Col(),
            P->Row(),      P->ColSpan(),  P->RowSpan()};
}

void SetValues(TkmReportCellPosition* P, const TCellValues& V)
{
    P->SetLeft(V.Left);
    P->SetTop(V.Top);
    P->SetZOrder(V.ZOrder);
    P->SetWidth(V.Width);
    P->SetHeight(V.Height);
    P->SetObjectType(V.ObjectType);
    P->SetPageNum(V.PageNum);
    P->SetBandIndex(V.BandIndex);
    P->SetStreamPos(V.StreamPos);
    P->SetCol(V.Col);
    P->SetRow(V.Row);
    P->SetColSpan(V.ColSpan);
    P->SetRowSpan(V.RowSpan);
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
    EncodeRecord(Record, FLeft, FTop, FZOrder, FWidth, FHeight, FObjectType, FPageNum, FBandIndex, FStreamPos,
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
    TkmBinaryReader R(Buf, Size);
    FLeft = R.Int32();
    FTop = R.Int32();
    FZOrder = R.Int32();
    FWidth = R.Int32();
    FHeight = R.Int32();
    FObjectType = R.UInt16();
    FPageNum = R.Int32();
    if (WithBandIndex)
        FBandIndex = R.Int8();
    FStreamPos = R.UInt32();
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
    const qint64 Records = Length / RecordSize();
    WithinUpdate(this, [&] {
        for (qint64 K = 0; K < Records; ++K)
            Add()->LoadFromStream(Stream);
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

void TkmReportCellPositions::Filter(const TStringArray& AllowedClasses, qint32 PageStart, qint32 PageEnd)
{
    const bool AllPages = PageStart == -1 && PageEnd == -1;
    // Whether a kind is allowed, decided once per kind.
    QHash<quint16, bool> AllowedKinds;
    auto Keep = [&](const TkmReportCellPosition* P) {
        auto It = AllowedKinds.constFind(P->ObjectType());
        if (It == AllowedKinds.constEnd()) {
            const QString ClassName = ObjectTypeClassName(P->ObjectType());
            It = AllowedKinds.insert(P->ObjectType(), std::any_of(AllowedClasses.begin(), AllowedClasses.end(),
                                                                  [&](const QString& Name) {
                                                                      return Name.compare(ClassName, Qt::CaseInsensitive) == 0;
                                                                  }));
        }
        return It.value() && (AllPages || (P->PageNum() >= PageStart && P->PageNum() <= PageEnd));
    };
    int First = 0;
    while (First < Count() && Keep(Items(First)))
        ++First;
    if (First == Count())
        return;   // everything stays: nothing to copy
    TkmReportCellPositions Kept(ItemClass());
    Kept.FHorzCellDiff = FHorzCellDiff;
    Kept.FVertCellDiff = FVertCellDiff;
    Kept.FSeparatePages = FSeparatePages;
    Kept.FSmartOverlap = FSmartOverlap;
    for (int K = 0; K < Count(); ++K) {
        const TkmReportCellPosition* P = Items(K);
        if (Keep(P))
            Kept.Add()->Assign(P);
    }
    Assign(&Kept);
}

void TkmReportCellPositions::Sort()
{
    std::vector<TCellValues> Values;
    Values.reserve(size_t(Count()));
    for (int K = 0; K < Count(); ++K) {
        const TCellValues V = ValuesOf(Items(K));
        if (!FSeparatePages &&
            (V.BandIndex == biPageHeader || V.BandIndex == biPageFooter ||
             (V.BandIndex == biColumnHeader && V.PageNum > 1)))
            continue;
        Values.push_back(V);
    }
    // A position goes before the first one already placed that lies on a later page, lower on
    // the page or further right, or at the same place when it is a band of a lower kind than
    // that one. That is a stable sort by page, top, left and then the kind of bands (objects
    // rank behind every band and among themselves keep their order).
    auto BandRank = [](const TCellValues& V) { return V.ObjectType < 100 ? qint32(V.ObjectType) : qint32(100); };
    std::stable_sort(Values.begin(), Values.end(), [&](const TCellValues& A, const TCellValues& B) {
        if (A.PageNum != B.PageNum)
            return A.PageNum < B.PageNum;
        if (A.Top != B.Top)
            return A.Top < B.Top;
        if (A.Left != B.Left)
            return A.Left < B.Left;
        return BandRank(A) < BandRank(B);
    });
    WithinUpdate(this, [&] {
        while (Count() > int(Values.size()))
            Delete(Count() - 1);
        for (size_t K = 0; K < Values.size(); ++K)
            SetValues(Items(int(K)), Values[K]);
    });
}

void TkmReportCellPositions::CalculateColumnAndRowPositions(bool SuppressBlankRows, bool SuppressBlankCols,
                                                            bool CollapseBlankCols, bool CollapseBlankRows,
                                                            bool AdjustCellBounds, TIntArray& ColPositions,
                                                            TIntArray& RowPositions)
{
    Q_UNUSED(CollapseBlankCols);
    ColPositions.clear();
    RowPositions.clear();
    if (Count() == 0)
        return;
    const qint32 S = FSmartOverlap ? 1 : 0;

    // Adds the interval of a position (horizontal: Left and Width, else Top and Height) to
    // List. With AdjustCellBounds a position whose start lies within Tolerance of an interval's
    // start is moved onto it, and one that then starts there and ends within Tolerance of the
    // interval's end is sized to it.
    auto AddInterval = [&](std::vector<TSpan>& List, TkmReportCellPosition* P, bool Horizontal, qint32 Tolerance) {
        qint32 C = Horizontal ? P->Left() : P->Top();
        const qint32 Size = Horizontal ? P->Width() : P->Height();
        qint32 D = Wrap32(qint64(C) + Size - S);
        for (const TSpan& I : List) {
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
        List.push_back({C, D});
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
        for (size_t I = 0; I < N; ++I) {
            const TSpan& Span = RowIntervals[I];
            InsertSorted(PageBounds, Wrap32(Span.Start - Shift));
            if (Shift != 0 && FirstOfPage >= 0)
                for (int K = FirstOfPage; K <= LastOfPage && K < Count(); ++K)
                    if (Items(K)->Top() == Span.Start)
                        Items(K)->SetTop(Wrap32(Span.Start - Shift));
            if (SuppressBlankRows)
                continue;
            const bool Last = I + 1 == N;
            if (Overlap || Last || qint64(RowIntervals[I + 1].Start) - Span.End > FVertCellDiff) {
                InsertSorted(PageBounds, Wrap32(Span.End - Shift));
                if (!Overlap && !Last && CollapseBlankRows && RowIntervals[I + 1].Start > Span.End)
                    Shift += qint64(RowIntervals[I + 1].Start) - Span.End;
            }
        }
        for (const qint32 Value : PageBounds) {
            RowValues << Value;
            RowPages << CurrentPage;
        }
        RowIntervals.clear();
    };

    for (int K = 0; K < Count(); ++K) {
        TkmReportCellPosition* P = Items(K);
        if (P->ObjectType() >= 200)
            continue;
        AddInterval(ColIntervals, P, true, FHorzCellDiff);
        if (P->PageNum() > CurrentPage) {
            FlushRows();
            CurrentPage = P->PageNum();
            FirstOfPage = K;
        } else if (FirstOfPage < 0) {
            FirstOfPage = K;
        }
        LastOfPage = K;
        AddInterval(RowIntervals, P, false, FVertCellDiff);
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
    for (int K = 0; K < Count(); ++K) {
        TkmReportCellPosition* P = Items(K);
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
    WriteRecord(FFile, FRecord);
    ++FCount;
}

void TkmCellPositionSpool::SaveToStream(QIODevice& Stream)
{
    const qint64 Length = FCount * (FWithBandIndex ? 31 : 30);
    if (Length > std::numeric_limits<qint32>::max())
        throw EWriteError(QStringLiteral("Too many cell positions to store: %1").arg(FCount));
    if (FFile.isOpen()) {
        if (!FFile.flush() || !FFile.seek(0))
            throw EWriteError(QStringLiteral("Stream write error"));
        QByteArray Chunk;
        for (qint64 Left = Length; Left > 0;) {
            Chunk = FFile.read(std::min<qint64>(Left, 1 << 20));
            if (Chunk.isEmpty())
                throw EReadError(QStringLiteral("Stream read error"));
            if (Stream.write(Chunk) != Chunk.size())
                throw EWriteError(QStringLiteral("Stream write error"));
            Left -= Chunk.size();
        }
        FFile.seek(FFile.size());
    }
    WriteBlockLength(Stream, FCount, Length);
}
