#pragma once
// The compressed sheet parts of the XLSX writer. A sheet's rows are deflated while they are
// made (on a worker thread, in blocks), into a file of raw deflate data; the markup before and
// after the rows is known only when the sheet closes and is deflated then, as segments of
// their own. The segments are byte-aligned (each ends with a flush) so that head, rows and tail
// laid end to end form one deflate stream, and their checksums combine into the part's CRC.
// The archive takes the part as it is, without compressing it again.
#include "kmSerialWorker.h"

#include <QByteArray>
#include <QString>

#include <zlib.h>

struct zip;
struct zip_source;

// A part whose data is deflated already: Head, the first RowsSize bytes of RowsFile, Tail.
struct TXlsxDeflatedPart {
    QString Name;   // path in the package
    QByteArray Head;
    QString RowsFile;
    qint64 RowsSize = 0;
    QByteArray Tail;
    quint32 Crc = 0;    // of the uncompressed part
    quint64 Size = 0;   // uncompressed bytes
    // Read state of the archive's source.
    int Fd = -1;
    quint64 Pos = 0;
};

// Adds a piece of PieceSize bytes with the checksum PieceCrc to the checksum Crc and size Size
// of the data before it.
void XlsxCombineCrc(quint32& Crc, quint64& Size, quint32 PieceCrc, quint64 PieceSize);

// Text deflated as one byte-aligned segment; Last ends the stream. Adds the text to Crc and
// Size.
QByteArray XlsxDeflateSegment(const QByteArray& Text, int Level, bool Last, quint32& Crc, quint64& Size);

// A libzip source that hands the part's deflated data over as it is (its size and CRC told in
// advance, so the archive neither compresses nor reads it twice). The part must outlive the
// archive's close.
zip_source* XlsxDeflatedPartSource(zip* Archive, TXlsxDeflatedPart& Part);

// The rows of one sheet, deflated into a file as they are written. Write gathers the text in
// blocks; full blocks are compressed on a worker thread while the next one fills. Errors of
// the file raise EFCreateError at the next Write or at Finish.
class TXlsxDeflateStream {
public:
    TXlsxDeflateStream(const QString& FileName, int Level);
    ~TXlsxDeflateStream();
    TXlsxDeflateStream(const TXlsxDeflateStream&) = delete;
    TXlsxDeflateStream& operator=(const TXlsxDeflateStream&) = delete;

    void Write(const char* Data, qsizetype Size)
    {
        FFill.append(Data, Size);
        if (FFill.size() >= BlockSize)
            HandOver(false);
    }
    void Write(const QByteArray& Text) { Write(Text.constData(), Text.size()); }
    // Compresses what is left, ends the rows with a flush (the stream stays open for the tail)
    // and closes the file.
    void Finish();

    const QString& FileName() const { return FFileName; }
    quint32 Crc() const { return FCrc; }
    quint64 Size() const { return FSize; }
    qint64 CompressedSize() const { return FCompressed; }

    static constexpr qsizetype BlockSize = 1 << 20;

private:
    void HandOver(bool Last);
    // Deflates Data (or, with Flush, ends the rows) and writes the output; false on an error.
    bool Compress(const QByteArray& Data, int Flush);
    void RaiseError();

    QString FFileName;
    int FFd = -1;
    z_stream FZ{};
    bool FZOpen = false;
    QByteArray FFill;      // filled by the writer
    QByteArray FPending;   // handed to the worker
    QByteArray FOut;
    quint32 FCrc = 0;
    quint64 FSize = 0;
    qint64 FCompressed = 0;
    bool FFailed = false;  // read by the writer only after the worker's job has ended
    QString FError;
    TkmSerialWorker FWorker;   // last: ends before the buffers go
};
