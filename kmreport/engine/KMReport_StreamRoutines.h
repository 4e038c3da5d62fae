#pragma once
// Numbers and strings in report streams (page records of a prepared report): 32-bit
// little-endian integers, single bytes and counted UTF-16 strings, read and written on a device.
#include <QString>
#include <QVarLengthArray>
#include <QtGlobal>

class QIODevice;
class TkmPageFileView;

// A 32-bit character count, then the characters as UTF-16 (little-endian).
void WriteStreamString(QIODevice& Stream, const QString& S);
// Length characters: 8-bit text in the single-byte code page for engines before version 3,
// otherwise UTF-16. A stream that ends early raises EReadError.
void ReadStreamString(QIODevice& Stream, qint32 MajorVersion, qint32 Length, QString& S);
// Numbers of page records: 32-bit little-endian integers, single bytes and 32-bit floats. A
// stream that ends early raises EReadError, a failed write EWriteError.
void WriteStreamInt32(QIODevice& Stream, qint32 Value);
qint32 ReadStreamInt32(QIODevice& Stream);
void WriteStreamByte(QIODevice& Stream, quint8 Value);
quint8 ReadStreamByte(QIODevice& Stream);
// A count and its characters: ReadStreamString with the count read first.
QString ReadStreamCountedString(QIODevice& Stream, qint32 MajorVersion);

// Reads the fields of a page record from where its stream stands: by pointer from the view of
// the finished page file when the stream is that view, otherwise field by field from the
// device. The device is moved to where reading ended when the reader goes. Errors raise as the
// functions above do.
class TkmRecordReader {
public:
    // View: the stream as the page file's view, or nullptr.
    TkmRecordReader(QIODevice& Stream, TkmPageFileView* View);
    ~TkmRecordReader();
    TkmRecordReader(const TkmRecordReader&) = delete;
    TkmRecordReader& operator=(const TkmRecordReader&) = delete;

    qint32 Int32();
    quint8 Byte();
    // Length characters, as ReadStreamString.
    QString String(qint32 MajorVersion, qint32 Length);
    QString CountedString(qint32 MajorVersion);
    // The device, standing where the reader stands, for a field that a device reader takes; the
    // reader goes on from where the device stands after it.
    QIODevice& Device();

private:
    // Whether fields are read from the view; after Device, from where the device stands.
    bool Direct();

    QIODevice& FStream;
    TkmPageFileView* FView;
    qint64 FPos = 0;
    bool FOnDevice = false;
};

// The same reads through a record reader, so that a record is read with the same calls from
// either.
inline qint32 ReadStreamInt32(TkmRecordReader& Reader) { return Reader.Int32(); }
inline quint8 ReadStreamByte(TkmRecordReader& Reader) { return Reader.Byte(); }
inline QString ReadStreamCountedString(TkmRecordReader& Reader, qint32 MajorVersion)
{
    return Reader.CountedString(MajorVersion);
}

// Collects the fields of a page record and writes them to the stream in one write: at Flush,
// before Device hands the stream out, and when the writer goes (unless an error is on its way
// out). The stream's position is where the first field will lie until then.
class TkmRecordWriter {
public:
    explicit TkmRecordWriter(QIODevice& Stream);
    ~TkmRecordWriter() noexcept(false);
    TkmRecordWriter(const TkmRecordWriter&) = delete;
    TkmRecordWriter& operator=(const TkmRecordWriter&) = delete;

    void Int32(qint32 Value);
    void Byte(quint8 Value);
    // A 32-bit count and the characters as UTF-16, as WriteStreamString.
    void String(const QString& S);
    // Writes what was collected; raises EWriteError when the stream takes less.
    void Flush();
    // The stream after Flush, for a field that a device writer writes.
    QIODevice& Device();

private:
    QIODevice& FStream;
    // A record's fields fit in place; a longer text goes to the heap.
    QVarLengthArray<char, 512> FBuffer;
    int FExceptions;
};

inline void WriteStreamInt32(TkmRecordWriter& Writer, qint32 Value) { Writer.Int32(Value); }
inline void WriteStreamByte(TkmRecordWriter& Writer, quint8 Value) { Writer.Byte(Value); }
inline void WriteStreamString(TkmRecordWriter& Writer, const QString& S) { Writer.String(S); }
