#pragma once
// The records of a BIFF8 workbook stream of one worksheet, the spreadsheet file of the .xls
// kind that the report export and the data export write: the workbook globals (BOF, CODEPAGE
// naming UTF-16, one BOUNDSHEET, EOF), then the worksheet (BOF, DIMENSIONS, the cell records
// BLANK, NUMBER, RK and LABEL, EOF), each record a 2-byte id, a 2-byte data length and the
// data, little-endian. A LABEL holds its text as one byte per character when every character
// is below U+0100 and as UTF-16 otherwise, so that every character survives.
//
// Files written before held the worksheet records only (a BOF of version 0 and LABEL texts in
// the ANSI code page); rows appended to such a file keep its form. Row and column
// numbers are 16-bit in the file: a sheet holds rows 0..65535 and, for the programs that read
// these files, columns 0..255; the writers check their positions against these limits.
#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace kmBiff {

constexpr quint16 RecBOF = 0x0809;
constexpr quint16 RecEOF = 0x000A;
constexpr quint16 RecBlank = 0x0201;
constexpr quint16 RecNumber = 0x0203;
constexpr quint16 RecLabel = 0x0204;
constexpr quint16 RecRK = 0x027E;
constexpr quint16 RecCodePage = 0x0042;
constexpr quint16 RecBoundSheet = 0x0085;
constexpr quint16 RecDimensions = 0x0200;
// The BIFF8 version and the stream types of a BOF record.
constexpr quint16 Biff8Version = 0x0600;
constexpr quint16 StreamWorkbookGlobals = 0x0005;
constexpr quint16 StreamWorksheet = 0x0010;
// The code page that the CODEPAGE record names: UTF-16.
constexpr quint16 CodePageUtf16 = 1200;

// The largest data part of a record, and of a LABEL's text bytes within it (after the cell
// header, the character count and the flags byte; without the flags byte in the ANSI form).
constexpr qint32 MaxRecordData = 2080;
constexpr qint32 MaxLabelBytes = MaxRecordData - 9;
constexpr qint32 MaxAnsiLabelBytes = MaxRecordData - 8;
constexpr qint32 MaxRows = 65536;
constexpr qint32 MaxCols = 256;
// The integers that an RK record holds (30-bit signed).
constexpr qint64 MinRKInt = -536870912;
constexpr qint64 MaxRKInt = 536870911;

// A whole record: id, length, data.
QByteArray Record(quint16 Type, const QByteArray& Data);
// A BIFF8 BOF of the given stream type, and EOF.
QByteArray BOF(quint16 StreamType = StreamWorksheet);
QByteArray EOFRecord();
// Everything a new file holds before its first cell: the workbook globals, whose BOUNDSHEET
// points at the worksheet BOF that follows them, then that BOF and an empty DIMENSIONS (which
// some readers need before they take the first row).
QByteArray WorkbookStart();
// Row, column and XF index of a cell record.
QByteArray CellHeader(quint16 Row, quint16 Col, quint16 XF);
QByteArray Blank(quint16 Row, quint16 Col, quint16 XF);
QByteArray Number(quint16 Row, quint16 Col, quint16 XF, double Value);
// An integer in MinRKInt..MaxRKInt as an RK value (integer flag set).
QByteArray RK(quint16 Row, quint16 Col, quint16 XF, qint32 Value);
// Text as one byte per character when every character is below U+0100, else as UTF-16 (a lone
// surrogate becomes U+FFFD); cut at a character boundary to MaxLabelBytes.
QByteArray Label(quint16 Row, quint16 Col, quint16 XF, const QString& Text);
// The LABEL of the earlier worksheet-only files: text in the ANSI code page, cut at a
// character boundary to MaxAnsiLabelBytes.
QByteArray AnsiLabel(quint16 Row, quint16 Col, quint16 XF, const QString& Text);
// The bytes of Text in the ANSI code page, cut at a character boundary to at most Limit bytes.
QByteArray AnsiBytesWithin(const QString& Text, qint32 Limit);

// Where rows can be added to an existing file of either form: the offset of its worksheet's
// EOF record and the first row after every cell it holds. Anything else (a compound-document
// workbook, a stream that starts with no BOF, globals not followed by one worksheet, a record
// cut short, no EOF) is refused
// with Error set, so that an append never damages a file it does not understand.
struct TWorksheetEnd {
    qint64 EOFPos = -1;
    qint32 NextRow = 0;
    // The file is a BIFF8 workbook (LABEL texts as Label writes them); false for a file of the
    // earlier worksheet-only form, whose labels AnsiLabel writes.
    bool Biff8 = false;
};
// The device is read from its start, record header by record header; its position afterwards
// is unspecified.
bool FindWorksheetEnd(QIODevice& Stream, TWorksheetEnd& End, QString& Error);

} // namespace kmBiff
