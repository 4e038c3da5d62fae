#pragma once
// The records of a bare BIFF worksheet stream, the spreadsheet file of the .xls kind that the
// report export and the data export write: BOF, the cell records (BLANK, NUMBER, RK, LABEL)
// and EOF, each a 2-byte id, a 2-byte data length and the data, little-endian. Row and column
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

// The largest data part of a record, and of a LABEL's text within it.
constexpr qint32 MaxRecordData = 2080;
constexpr qint32 MaxLabelBytes = MaxRecordData - 8;
constexpr qint32 MaxRows = 65536;
constexpr qint32 MaxCols = 256;
// The integers that an RK record holds (30-bit signed).
constexpr qint64 MinRKInt = -536870912;
constexpr qint64 MaxRKInt = 536870911;

// A whole record: id, length, data.
QByteArray Record(quint16 Type, const QByteArray& Data);
// BOF of a worksheet (version 0, type 0x0010, build 0, year 0) and EOF.
QByteArray BOF();
QByteArray EOFRecord();
// Row, column and XF index of a cell record.
QByteArray CellHeader(quint16 Row, quint16 Col, quint16 XF);
QByteArray Blank(quint16 Row, quint16 Col, quint16 XF);
QByteArray Number(quint16 Row, quint16 Col, quint16 XF, double Value);
// An integer in MinRKInt..MaxRKInt as an RK value (integer flag set).
QByteArray RK(quint16 Row, quint16 Col, quint16 XF, qint32 Value);
// Text in the ANSI code page, cut at a character boundary to MaxLabelBytes.
QByteArray Label(quint16 Row, quint16 Col, quint16 XF, const QString& Text);
// The bytes of Text in the ANSI code page, cut at a character boundary to at most Limit bytes.
QByteArray AnsiBytesWithin(const QString& Text, qint32 Limit);

// Where rows can be added to an existing bare worksheet stream: the offset of its EOF record
// and the first row after every cell it holds. Anything else (a compound-document workbook,
// a stream that does not start with a worksheet BOF, a record cut short, no EOF) is refused
// with Error set, so that an append never damages a file it does not understand.
struct TWorksheetEnd {
    qint64 EOFPos = -1;
    qint32 NextRow = 0;
};
// The device is read from its start, record header by record header; its position afterwards
// is unspecified.
bool FindWorksheetEnd(QIODevice& Stream, TWorksheetEnd& End, QString& Error);

} // namespace kmBiff
