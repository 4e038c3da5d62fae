#pragma once
// Cell positions: where each band and object that formatting wrote lies on its page (its
// rectangle in page pixels, its page, its record kind, its band and the stream offset of its
// record). Formatting stores the list as one block after the page records; the preview's search
// and the table-like exporters read it back, keep the kinds and pages they want, sort it into
// reading order and lay it out as a grid of columns (shared by all pages) and rows (per page).
//
// Block layout, little-endian, one record per position in list order, then an Int32 holding
// the byte length of the records:
//   Left, Top, ZOrder, Width, Height (Int32), ObjectType (UInt16), PageNum (Int32),
//   BandIndex (Int8; only from engine 4.0.1.9 on), StreamPos (UInt32)
// that is 31 bytes a record from engine 4.0.1.9 on and 30 bytes before.
//
// The block is read back from prepared report files, which come from outside: its length is
// checked against the bytes that actually lie before it, and a damaged block raises
// "KMR-00004: Invalid report structure." instead of reading outside the stream.
#include "kmClasses.h"
#include "kmTypes.h"

#include <QString>
#include <QTemporaryFile>

#include <functional>
#include <vector>

class QIODevice;

// One cell position as a plain value (what a stored record holds and the grid cell assigned to
// it): the form the exporters and the grid work on, without an object per position.
class TkmCellPos {
public:
    qint32 Left() const { return FLeft; }
    void SetLeft(qint32 Value) { FLeft = Value; }
    qint32 Top() const { return FTop; }
    void SetTop(qint32 Value) { FTop = Value; }
    // Running number of the record in the order formatting wrote it, from 0.
    qint32 ZOrder() const { return FZOrder; }
    void SetZOrder(qint32 Value) { FZOrder = Value; }
    qint32 Width() const { return FWidth; }
    void SetWidth(qint32 Value) { FWidth = Value; }
    qint32 Height() const { return FHeight; }
    void SetHeight(qint32 Value) { FHeight = Value; }
    // The page record kind: a band's index (0..12) for a band, 100 for other objects, 101 text,
    // 104 picture, 106 shape, 107 check box in a band, 201..207 the same on the report itself.
    quint16 ObjectType() const { return FObjectType; }
    void SetObjectType(quint16 Value) { FObjectType = Value; }
    // From 1.
    qint32 PageNum() const { return FPageNum; }
    void SetPageNum(qint32 Value) { FPageNum = Value; }
    // The band the object lies in (a band: its own index); -1 for none.
    qint8 BandIndex() const { return FBandIndex; }
    void SetBandIndex(qint8 Value) { FBandIndex = Value; }
    // Offset in the page stream of the record's kind field.
    quint32 StreamPos() const { return FStreamPos; }
    void SetStreamPos(quint32 Value) { FStreamPos = Value; }
    // The grid cell that CalculateColumnAndRowPositions assigns; not stored.
    qint32 Col() const { return FCol; }
    void SetCol(qint32 Value) { FCol = Value; }
    qint32 Row() const { return FRow; }
    void SetRow(qint32 Value) { FRow = Value; }
    qint32 ColSpan() const { return FColSpan; }
    void SetColSpan(qint32 Value) { FColSpan = Value; }
    qint32 RowSpan() const { return FRowSpan; }
    void SetRowSpan(qint32 Value) { FRowSpan = Value; }

    // One stored record of Size bytes (31 with the band index, 30 without) at Data.
    static TkmCellPos Decode(const char* Data, bool WithBandIndex);

private:
    qint32 FLeft = 0;
    qint32 FTop = 0;
    qint32 FZOrder = -1;
    qint32 FWidth = 0;
    qint32 FHeight = 0;
    qint32 FPageNum = 0;
    quint32 FStreamPos = 0;
    qint32 FCol = -1;
    qint32 FRow = -1;
    qint32 FColSpan = 0;
    qint32 FRowSpan = 0;
    quint16 FObjectType = 0;
    qint8 FBandIndex = -1;
};
using TkmCellPosList = std::vector<TkmCellPos>;

// The list operations of TkmReportCellPositions on plain values; the collection runs them on
// its items, the exporters on their own lists.
namespace kmCellGrid {
// Whether a record kind belongs to one of AllowedClasses (see TkmReportCellPositions::Filter).
class TKindFilter {
public:
    explicit TKindFilter(const TStringArray& AllowedClasses);
    bool Allowed(quint16 ObjectType);

private:
    TStringArray FAllowedClasses;
    std::vector<qint8> FKnown;  // by kind: -1 not yet decided, else 0 or 1
};
bool InPageRange(qint32 PageNum, qint32 PageStart, qint32 PageEnd);
void Filter(TkmCellPosList& List, const TStringArray& AllowedClasses, qint32 PageStart, qint32 PageEnd);
void Sort(TkmCellPosList& List, bool SeparatePages);
void CalculateColumnAndRowPositions(TkmCellPosList& List, qint32 HorzCellDiff, qint32 VertCellDiff,
                                    bool SmartOverlap, bool SuppressBlankRows, bool SuppressBlankCols,
                                    bool CollapseBlankRows, bool AdjustCellBounds, TIntArray& ColPositions,
                                    TIntArray& RowPositions);
// The records of the block that ends right before Stream's position (the Int32 there is its
// length), in stored order, read in chunks and handed to Visit with their index; the checks and
// errors of TkmReportCellPositions::LoadFromStream. The number of records.
qint64 ReadBlock(QIODevice& Stream, bool WithBandIndex, const std::function<void(qint64, const TkmCellPos&)>& Visit);
} // namespace kmCellGrid

// A cell position as a list item: the values of TkmCellPos as the properties of an item of a
// TkmReportCellPositions collection.
class TkmReportCellPosition : public TCollectionItem, public TkmCellPos {
    Q_OBJECT
    Q_PROPERTY(qint32 Left READ Left WRITE SetLeft)
    KM_DEFAULT(Left, 0)
    Q_PROPERTY(qint32 Top READ Top WRITE SetTop)
    KM_DEFAULT(Top, 0)
    Q_PROPERTY(qint32 ZOrder READ ZOrder WRITE SetZOrder)
    KM_DEFAULT(ZOrder, -1)
    Q_PROPERTY(qint32 Width READ Width WRITE SetWidth)
    KM_DEFAULT(Width, 0)
    Q_PROPERTY(qint32 Height READ Height WRITE SetHeight)
    KM_DEFAULT(Height, 0)
    Q_PROPERTY(quint16 ObjectType READ ObjectType WRITE SetObjectType)
    KM_DEFAULT(ObjectType, 0)
    Q_PROPERTY(qint32 PageNum READ PageNum WRITE SetPageNum)
    KM_DEFAULT(PageNum, 0)
    Q_PROPERTY(qint8 BandIndex READ BandIndex WRITE SetBandIndex)
    KM_DEFAULT(BandIndex, -1)
    Q_PROPERTY(quint32 StreamPos READ StreamPos WRITE SetStreamPos)
    KM_DEFAULT(StreamPos, 0)
    Q_PROPERTY(qint32 Col READ Col WRITE SetCol)
    KM_DEFAULT(Col, -1)
    Q_PROPERTY(qint32 Row READ Row WRITE SetRow)
    KM_DEFAULT(Row, -1)
    Q_PROPERTY(qint32 ColSpan READ ColSpan WRITE SetColSpan)
    KM_DEFAULT(ColSpan, 0)
    Q_PROPERTY(qint32 RowSpan READ RowSpan WRITE SetRowSpan)
    KM_DEFAULT(RowSpan, 0)
public:
    // Every property at its default.
    explicit TkmReportCellPosition(TCollection* Collection = nullptr);

    // From another cell position every property; any other source changes nothing.
    void Assign(const TKMPersistent* Source) override;

    // One record at the stream's position, with or without the band index as the collection's
    // ReportEngineVersion says (without a collection: with it). A stream that ends inside the
    // record raises EReadError.
    void SaveToStream(QIODevice& Stream) const;
    void LoadFromStream(QIODevice& Stream);
};

class TkmReportCellPositions : public TCollection {
    Q_OBJECT
public:
    // An empty list of ReportCellPositionClass items with HorzCellDiff and VertCellDiff 4,
    // SmartOverlap and SeparatePages true and no engine version. AOwner, when given, frees it.
    explicit TkmReportCellPositions(TCollectionItemClass ReportCellPositionClass = ClassOf<TkmReportCellPosition>(),
                                    QObject* AOwner = nullptr);

    // From another cell-position list: copies of its positions, its HorzCellDiff, VertCellDiff
    // and SeparatePages; SmartOverlap and ReportEngineVersion stay. Other sources: nothing.
    void Assign(const TKMPersistent* Source) override;

    TkmReportCellPosition* Items(int Index) const { return ItemsAs<TkmReportCellPosition>(Index); }
    TkmReportCellPosition* GetItem(int Index) const { return Items(Index); }
    // A position with default values at the end, or with these values (the grid values keep
    // their defaults); Insert puts a default one at Index.
    TkmReportCellPosition* Add();
    TkmReportCellPosition* Add(qint32 aLeft, qint32 aTop, qint32 aZOrder, qint32 aWidth, qint32 aHeight,
                               quint16 aObjectType, qint32 aPageNum, qint8 aBandIndex, quint32 aStreamPos);
    TkmReportCellPosition* Insert(int Index);

    // Tolerances in pixels within which column and row edges are taken as one.
    qint32 HorzCellDiff() const { return FHorzCellDiff; }
    void SetHorzCellDiff(qint32 Value) { FHorzCellDiff = Value; }
    qint32 VertCellDiff() const { return FVertCellDiff; }
    void SetVertCellDiff(qint32 Value) { FVertCellDiff = Value; }
    // True: an interval ends on its last pixel (start + size - 1); false: one pixel after it.
    bool SmartOverlap() const { return FSmartOverlap; }
    void SetSmartOverlap(bool Value) { FSmartOverlap = Value; }
    // False: Sort drops the page headers and footers and the column headers after page 1.
    bool SeparatePages() const { return FSeparatePages; }
    void SetSeparatePages(bool Value) { FSeparatePages = Value; }
    // The engine version of the page stream; decides whether records carry the band index.
    QString ReportEngineVersion() const { return FReportEngineVersion; }
    void SetReportEngineVersion(const QString& Value);
    // 31 or 30: the record size that ReportEngineVersion gives.
    qint32 RecordSize() const { return FWithBandIndex ? 31 : 30; }
    bool RecordsHaveBandIndex() const { return FWithBandIndex; }

    // Every record in order, then the Int32 byte length of the records.
    void SaveToStream(QIODevice& Stream) const;
    // Replaces the list by the block that ends right before the stream's position (the Int32
    // there is the block's length); the stream is left after the last record read. A length
    // that is not a multiple of the record size loads the whole records it holds. A length that
    // is negative or reaches before the start of the stream, a position before the fourth byte
    // or a stream that cannot seek raise "KMR-00004: Invalid report structure.".
    void LoadFromStream(QIODevice& Stream);

    // Keeps, in order, the positions of an allowed class (TkmLabel, TkmImage, TkmShape,
    // TkmCheckbox, TkmBand, letter case ignored; kinds without a class match an empty entry)
    // and, unless both bounds are -1, of a page from PageStart to PageEnd.
    void Filter(const TStringArray& AllowedClasses, qint32 PageStart, qint32 PageEnd);
    // Reading order: by page, then top, then left; at one place a band goes before objects
    // and before bands of a higher kind; otherwise the order stays. Without SeparatePages the
    // page header and footer bands' positions and the column header's after page 1 are dropped.
    void Sort();
    // Lays the positions out as columns shared by all pages and rows per page, setting each
    // position's Col, Row, ColSpan and RowSpan; ColPositions and RowPositions receive the
    // column and row boundaries in pixels. CollapseBlankCols has no effect.
    void CalculateColumnAndRowPositions(bool SuppressBlankRows, bool SuppressBlankCols, bool CollapseBlankCols,
                                        bool CollapseBlankRows, bool AdjustCellBounds, TIntArray& ColPositions,
                                        TIntArray& RowPositions);

    // The class name a record kind stands for; empty for kinds without one.
    static QString ObjectTypeClassName(quint16 ObjectType);

    // The positions as plain values, in order; SetValuesFrom makes the list hold List's.
    TkmCellPosList Values() const;
    void SetValuesFrom(const TkmCellPosList& List);

private:
    qint32 FHorzCellDiff = 4;
    qint32 FVertCellDiff = 4;
    bool FSmartOverlap = true;
    bool FSeparatePages = true;
    QString FReportEngineVersion;
    bool FWithBandIndex = false;
};

// The cell positions of a formatting run, collected while the pages are written and stored at
// the end as the same block as TkmReportCellPositions::SaveToStream writes. The positions only
// grow with the output and are never read back during the run, so they are kept as their
// stored records in a temporary file rather than as list items in memory.
class TkmCellPositionSpool {
public:
    // Records with or without the band index as aEngineVersion says.
    explicit TkmCellPositionSpool(const QString& aEngineVersion);

    // Appends one position; raises EWriteError when the temporary file cannot be written (here
    // or, for the last positions added, in SaveToStream).
    void Add(qint32 aLeft, qint32 aTop, qint32 aZOrder, qint32 aWidth, qint32 aHeight, quint16 aObjectType,
             qint32 aPageNum, qint8 aBandIndex, quint32 aStreamPos);
    qint64 Count() const { return FCount; }

    // Every record in order, then the Int32 byte length of the records.
    void SaveToStream(QIODevice& Stream);

private:
    // Writes the records gathered in FPending to the file.
    void Flush();

    QTemporaryFile FFile;
    QByteArray FRecord;   // the record being written, kept for its capacity
    QByteArray FPending;  // records not yet in the file: written in blocks, not one by one
    bool FWithBandIndex = false;
    qint64 FCount = 0;
};
