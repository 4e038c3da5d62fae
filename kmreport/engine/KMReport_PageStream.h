#pragma once
// The page stream: the container that formatting writes, that page drawing, the preview's search
// and the exporters read, and that a prepared report file (".stt") stores as it stands.
//
// Layout, all numbers little-endian (Int32 signed, Single IEEE 32-bit, Byte unsigned; a String
// is an Int32 count N and N UTF-16 code units, or N bytes of 8-bit text in old headers):
//
//   first header block
//                   Int32 position of the block's end; "TkmReportStatic" (15 bytes, 8-bit);
//                   Int32 packed engine version (major*1000 + minor*100 + release*10 + build);
//                   Single writing time; String program and version; String printer; "pix".
//                   The older layout has neither the mark nor the packed version.
//   second header block
//                   Int32 length of the block (this field included), then the page and report
//                   settings of the formatted report (TkmStaticReportHeader below).
//   pages           per page: Int32 number of bytes that follow up to the end of the page,
//                   Int32 page number (1, 2, ...), the page's records (Int32 kind + body).
//   cell positions  the records of the printed objects, then the Int32 byte length of those
//                   records (streams of engines from 3.0.3.0 on).
//   page offsets    per page: Int32 position of its length field; then Int32 4 x page count.
//
// Every position stored in the stream is absolute, so the header starts at position 0.
//
// Page streams come from outside when they are prepared report files or repository fields:
// every count, length, offset and page number read here is checked against the stream's size
// and the limits below before it is used, nothing is allocated from an unchecked length, and a
// damaged stream raises "KMR-00004: Invalid report structure." (Exception).
#include "KMReport_Settings.h"

#include <QList>
#include <QString>
#include <functional>

class QIODevice;
class TkmPageFileView;

// The message of a malformed or damaged page stream.
extern const QString InvalidReportStructureMsg;

// Limits of the header fields when they are read.
inline constexpr qint32 StaticHeaderMaxPart1End = 9999;
inline constexpr qint32 StaticHeaderMinPackedVersion = 1000;
inline constexpr qint32 StaticHeaderMaxPackedVersion = 99999;
inline constexpr qint32 StaticHeaderMinPixelsPerInch = 10;
inline constexpr qint32 StaticHeaderMaxPixelsPerInch = 5000;
// Description and static password, in characters.
inline constexpr qint32 StaticHeaderMaxText = 10000;
// Records per page and column count.
inline constexpr qint32 StaticHeaderMaxCount = 10000;
// Margins and column space, in millimetres either way from 0.
inline constexpr float StaticHeaderMaxMarginMM = 10000.0f;
// The program text and the printer name of the first header block as written, in characters
// (the first header block then always ends before 9999).
inline constexpr qint32 StaticHeaderMaxProgram = 256;
inline constexpr qint32 StaticHeaderMaxPrinter = 4000;
// Any other header string, in characters.
inline constexpr qint32 StaticHeaderMaxString = 1000000;
// Positions are stored as Int32: a page stream ends before 2 GiB.
inline constexpr qint64 PageStreamMaxSize = 0x7FFFFFFF;

// The unit of the coordinates (the mark of the header is kmStaticReportMark, kmReportHeaders.h).
inline const QString StaticHeaderUnit = QStringLiteral("pix");

// Engine versions that change the container.
// From this version on, prepared reports carry the report version, reserved fields and
// the printer copies in the second header block.
inline const QString StaticHeaderVersionFieldsVersion = QStringLiteral("3.0.3.5");
// From this version on, the printer copies are stored (0 before).
inline const QString StaticHeaderPrinterCopiesVersion = QStringLiteral("4.0.1.4");

// The two header blocks as stored. Reading fills a fresh object (nothing of a report changes
// while a header is read); writing takes every field from it. The report's settings of the
// second header block are the shared settings value.
struct TkmStaticReportHeader : TkmReportSettings {
    // The first header block. Written with the mark; read: whether the mark was there.
    bool HasMark = true;
    // The engine version of the stream: the packed number of the first header block unpacked
    // (mark), or the text of the second header block (older layout). Written packed into the
    // first header block (mark layout).
    QString EngineVersion;
    float WriteTime = 0;
    QString Program;
    QString Printer;
    QString Unit = StaticHeaderUnit;
    // Read: the header's strings were 8-bit text (older layout of old engines).
    bool AnsiStrings = false;

    // The second header block.
    qint32 PixelsPerInchX = 96;
    qint32 PixelsPerInchY = 96;
    // Then, in the order stored: Description, SelectPrinter, Landscape, ClearMargins,
    // RecordsPerPage, ColumnCount, the four margins, ColumnSpaceMM, PrinterName, DocumentTitle,
    // PrintIfBlank, Author, ChangedBy, PaperSizeName, PaperSourceName and DuplexMode (the
    // settings value), followed by:
    // Read: the fields from ReportVersion to the reserved bytes were present.
    bool HasVersionFields = true;
    QString ReportVersion;
    qint32 PrinterCopies = 0;
    // The static password field. Written as it stands (a password hash, or empty). Read: the
    // field itself when it holds a password hash, else empty and PlainPassword holds the
    // password of an older file, whose field is a reversible scramble.
    QString PasswordField;
    QString PlainPassword;

    // Read: where the blocks lie; End() is where the first page starts.
    qint32 Part1End = 0;
    qint32 Part2Length = 0;
    qint64 End() const { return qint64(Part1End) + Part2Length; }
};

// Writes both header blocks at the stream's position (the start of the stream: its first field
// is an absolute position) and leaves the stream at the end of the second header block. Always
// the current layout with the mark; the packed version is Header.EngineVersion (this engine's when empty). Texts
// longer than a reader accepts are cut to that length, counts and margins kept in its range.
void WriteStaticReportHeader(QIODevice& Stream, const TkmStaticReportHeader& Header);
// Reads both header blocks from position 0 into Header and leaves the stream at the end of the
// second header block (the first page). Raises InvalidReportStructureMsg for a stream of fewer
// than 23 bytes, a packed version outside 1000..99999, an end of the first header block above
// 9999, a block that runs past its end or the stream's, or a value outside its limit.
void ReadStaticReportHeader(QIODevice& Stream, TkmStaticReportHeader& Header);
// Moves the stream past the header (to the first page) without reading its fields and returns
// that position. Raises as ReadStaticReportHeader does for the blocks' positions and lengths.
qint64 SkipStaticReportHeader(QIODevice& Stream);

// Whether a page stream of that engine version carries a cell-position block, and the size
// of one of its cell-position records (31 bytes from 4.0.1.9 on, 30 before, the rule of
// TkmReportCellPositions). A stream whose version text is empty has no block.
bool PageStreamHasCellPositions(const QString& EngineVersion);
qint32 CellPositionRecordSize(const QString& EngineVersion);

// Where one page lies: Start is the position of its length field, its records run from
// RecordsStart (after the page number) to RecordsEnd.
struct TkmPageLocation {
    qint32 PageNum = 0;
    qint64 Start = 0;
    qint64 RecordsStart = 0;
    qint64 RecordsEnd = 0;
};

// The page index of a finished page stream: the offset table read and every page checked.
class TkmPageStreamIndex {
public:
    // Reads and checks the tail of a finished stream whose pages start at HeaderEnd: the table
    // size, the table, each page's length and number (pages follow each other from HeaderEnd,
    // numbered from 1, each table entry the position of its page), the cell-position block
    // (present when the engine version says so) ending where the table begins. Raises
    // InvalidReportStructureMsg for anything that does not hold. The stream's position is
    // undefined afterwards.
    void Load(QIODevice& Stream, qint64 HeaderEnd, const QString& EngineVersion);

    qint32 PageCount() const { return qint32(FPages.size()); }
    // Page PageNum (1..PageCount); raises InvalidReportStructureMsg for any other number.
    const TkmPageLocation& Page(qint32 PageNum) const;
    // The position after the last page: the start of the cell-position block.
    qint64 PagesEnd() const { return FPagesEnd; }
    bool HasCellPositions() const { return FHasCellPositions; }
    // The cell-position records run from CellPositionsStart to the length field that ends the
    // block; CellPositionsEnd (the start of the offset table) is where a cell-position reader
    // expects the stream.
    qint64 CellPositionsStart() const { return FPagesEnd; }
    qint32 CellPositionsLength() const { return FCellPositionsLength; }
    qint64 CellPositionsEnd() const { return FTableStart; }
    qint64 TableStart() const { return FTableStart; }
    qint64 HeaderEnd() const { return FHeaderEnd; }

private:
    QList<TkmPageLocation> FPages;
    qint64 FHeaderEnd = 0;
    qint64 FPagesEnd = 0;
    qint64 FTableStart = 0;
    qint32 FCellPositionsLength = 0;
    bool FHasCellPositions = false;
};

// Page PageNum of a finished stream, found through its offset table (its entry at
// end - 4 - T + 4 * (PageNum - 1)); the page is checked against the stream as the index does.
TkmPageLocation LocatePage(QIODevice& Stream, qint32 PageNum);
// Page PageNum of a stream that is still being written (no offset table yet): the header is
// skipped and PageNum - 1 pages are passed by their lengths. Every length is checked against
// the stream's size.
TkmPageLocation WalkToPage(QIODevice& Stream, qint32 PageNum);

// Reads the records of one page in turn. The reader positions the stream at the page's first
// record; Next reads a record's kind and leaves the stream at its body, which the caller reads
// (the object of that kind, in its reading or drawing state); the following Next goes on from
// wherever the body ended.
class TkmPageRecordReader {
public:
    TkmPageRecordReader(QIODevice& Stream, const TkmPageLocation& Page);
    // False at the end of the page. Raises InvalidReportStructureMsg when the last body ran
    // past the end of the page or the page ends inside a kind field.
    bool Next(qint32& Kind);
    // The position of the kind field of the record that Next returned.
    qint64 KindPosition() const { return FKindPosition; }
    // Bytes from the stream's position to the end of the page (never negative).
    qint64 BytesLeft() const;
    const TkmPageLocation& Page() const { return FPage; }

private:
    QIODevice& FStream;
    TkmPageFileView* FView;  // the stream as the finished page file's view, or nullptr
    TkmPageLocation FPage;
    qint64 FKindPosition = -1;
};

// Remembers the page stream's position while formatting still writes at its end, and puts it
// back on every way out, so that reading pages during a run does not move the writer.
class TkmPageStreamPositionGuard {
public:
    explicit TkmPageStreamPositionGuard(QIODevice* Stream);
    ~TkmPageStreamPositionGuard();
    TkmPageStreamPositionGuard(const TkmPageStreamPositionGuard&) = delete;
    TkmPageStreamPositionGuard& operator=(const TkmPageStreamPositionGuard&) = delete;

private:
    QIODevice* FStream;
    qint64 FPos;
};

// Writes the pages of a page stream after its header. The records themselves are written by
// the objects into the same stream between BeginRecord and the next record.
//
//   BeginPage(); BeginRecord(kind); <body> ... BeginPage() ... Finish(cell positions)
class TkmPageStreamWriter {
public:
    // The stream stands at the end of the header; writing goes on from there.
    explicit TkmPageStreamWriter(QIODevice& Stream);

    // Ends the current page (its length field is set) and starts the next one at the end of
    // the stream: its position is kept for the offset table, then a length placeholder and
    // the page number (1 for the first page) are written. Returns that page number.
    qint32 BeginPage();
    // Sets the current page's length field (bytes from after it to the end of the stream) and
    // returns to the end; nothing when no page is open. Further records can still follow:
    // a later EndPage or BeginPage sets the length again.
    void EndPage();
    // Writes a record's kind at the stream's position (the end of the stream: whoever moves
    // the stream between records returns it there) and returns the position of that field.
    qint64 BeginRecord(qint32 Kind);
    // Ends the last page, writes the cell-position block through WriteCellPositions (the
    // records and their Int32 byte length; without a writer an empty block, Int32 0), then the
    // offset table and its byte size. Raises when the stream would reach 2 GiB, whose positions
    // no Int32 can hold.
    void Finish(const std::function<void(QIODevice&)>& WriteCellPositions);

    qint32 PageCount() const { return qint32(FPageStarts.size()); }
    const QList<qint32>& PageStarts() const { return FPageStarts; }
    bool Finished() const { return FFinished; }

private:
    // The stream's end position, checked to fit an Int32 position.
    qint64 EndPosition() const;

    QIODevice& FStream;
    QList<qint32> FPageStarts;
    qint64 FLengthSetFor = -1;   // the stream's end when the open page's length was last set
    bool FPageOpen = false;
    bool FFinished = false;
};

// Copies a finished page stream from the first page on (Index.HeaderEnd() to its end) to
// Target's position, for pages that will lie Delta bytes further on (a header of another size
// in front of them): every entry of the offset table and the stream position held by every
// record of the cell-position block (records of CellPositionRecordSize(EngineVersion) bytes,
// the position in their last four) are moved by Delta; everything else is copied as it
// stands. Index describes Source. Raises InvalidReportStructureMsg when a page would leave the
// range of Int32 positions, and the stream errors of a failed read or write.
void CopyPageStream(QIODevice& Source, const TkmPageStreamIndex& Index, const QString& EngineVersion,
                    QIODevice& Target, qint64 Delta);
