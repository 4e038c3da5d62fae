/*
 * Converts integers, bytes and strings between memory and the little-endian form of report page
 * records, and turns short reads and writes into EReadError and EWriteError. The free functions
 * work on the device directly. TkmRecordReader calls them when it has no view; with one it takes
 * bytes by pointer at its own position, FPos. TkmRecordWriter gathers fields in FBuffer until a
 * flush. In both classes the device's own position can lag behind, so code that shares the stream
 * must reach it through Device().
 */
#include "KMReport_StreamRoutines.h"

#include "KMReport_PageFileView.h"

#include "kmBinaryReader.h"
#include "kmRtlCodecs.h"
#include "kmStreamErrors.h"

#include <QIODevice>
#include <QtEndian>

#include <exception>

namespace {

void WriteBytes(QIODevice& Stream, const QByteArray& Data)
{
    if (Stream.write(Data) != Data.size())
        throw EWriteError(QStringLiteral("Stream write error"));
}

// The binary reader notes a failure instead of raising it, so this must run before a value just
// read is used.
void CheckRead(const TkmBinaryReader& R)
{
    if (R.Failed())
        throw EReadError(QStringLiteral("Stream read error"));
}

} // namespace

void WriteStreamString(QIODevice& Stream, const QString& S)
{
    // Count and characters go out in a single write: "AB" becomes 8 bytes, the count 2 in four and
    // two for each character.
    QByteArray Data;
    Data.reserve(4 + S.size() * 2);
    TkmBinaryWriter W(Data);
    W.Int32(qint32(S.size()));
    W.Utf16(S);
    WriteBytes(Stream, Data);
}

void ReadStreamString(QIODevice& Stream, qint32 MajorVersion, qint32 Length, QString& S)
{
    if (Length < 0)
        throw EReadError(QStringLiteral("Invalid string length %1 in stream").arg(Length));
    // The count comes from the stream: it is checked against what the stream still holds
    // before anything is allocated for it.
    const qint64 Start = Stream.pos();
    // A sequential device has no usable size or position, so what it has available now is the
    // limit.
    const qint64 Left = Stream.isSequential() ? Stream.bytesAvailable() : Stream.size() - Start;
    TkmBinaryReader R(Stream, Start, Start + Left);
    if (MajorVersion < 3) {
        const QByteArray Data = R.Bytes(Length);
        CheckRead(R);
        S = FromAnsiCodePage(Data);
        return;
    }
    QString Text = R.Utf16(Length);
    CheckRead(R);
    // S is assigned only after the check, so a failed read leaves the caller's string as it was.
    S = std::move(Text);
}

void WriteStreamInt32(QIODevice& Stream, qint32 Value)
{
    char Data[4];
    qToLittleEndian<qint32>(Value, Data);
    if (Stream.write(Data, 4) != 4)
        throw EWriteError(QStringLiteral("Stream write error"));
}

qint32 ReadStreamInt32(QIODevice& Stream)
{
    TkmBinaryReader R(Stream);
    const qint32 Value = R.Int32();
    CheckRead(R);
    return Value;
}

void WriteStreamByte(QIODevice& Stream, quint8 Value)
{
    const char Data = char(Value);
    if (Stream.write(&Data, 1) != 1)
        throw EWriteError(QStringLiteral("Stream write error"));
}

quint8 ReadStreamByte(QIODevice& Stream)
{
    TkmBinaryReader R(Stream);
    const quint8 Value = R.UInt8();
    CheckRead(R);
    return Value;
}

QString ReadStreamCountedString(QIODevice& Stream, qint32 MajorVersion)
{
    const qint32 Length = ReadStreamInt32(Stream);
    QString S;
    ReadStreamString(Stream, MajorVersion, Length, S);
    return S;
}

// --- Record reader ----------------------------------------------------------------------------

TkmRecordReader::TkmRecordReader(QIODevice& Stream, TkmPageFileView* View)
    : FStream(Stream), FView(View), FPos(View ? View->pos() : 0)
{
}

TkmRecordReader::~TkmRecordReader()
{
    // After Device() the stream already stands where reading ended and FPos is out of date;
    // seeking then would move it back.
    if (FView && !FOnDevice)
        FView->seek(FPos);
}

QIODevice& TkmRecordReader::Device()
{
    if (FView && !FOnDevice) {
        FView->seek(FPos);
        FOnDevice = true;
    }
    return FStream;
}

bool TkmRecordReader::Direct()
{
    if (!FView)
        return false;
    // A device reader may have moved the stream since Device(), so its position replaces FPos
    // before the next direct read.
    if (FOnDevice) {
        FPos = FView->pos();
        FOnDevice = false;
    }
    return true;
}

qint32 TkmRecordReader::Int32()
{
    if (!Direct())
        return ReadStreamInt32(FStream);
    const qint32 V = qFromLittleEndian<qint32>(FView->Span(FPos, 4));
    FPos += 4;
    return V;
}

quint8 TkmRecordReader::Byte()
{
    if (!Direct())
        return ReadStreamByte(FStream);
    const quint8 V = quint8(*FView->Span(FPos, 1));
    FPos += 1;
    return V;
}

QString TkmRecordReader::String(qint32 MajorVersion, qint32 Length)
{
    if (!Direct()) {
        QString S;
        ReadStreamString(FStream, MajorVersion, Length, S);
        return S;
    }
    if (Length < 0)
        throw EReadError(QStringLiteral("Invalid string length %1 in stream").arg(Length));
    if (MajorVersion < 3) {
        const char* P = FView->Span(FPos, Length);
        FPos += Length;
        return FromAnsiCodePage(QByteArray(P, Length));
    }
    // Widened before doubling: a Length of 1500000000 needs 3000000000 bytes, which a qint32
    // cannot hold.
    const qint64 Bytes = qint64(Length) * 2;
    TkmBinaryReader R(FView->Span(FPos, Bytes), Bytes);
    QString Text = R.Utf16(Length);
    CheckRead(R);
    FPos += Bytes;
    return Text;
}

QString TkmRecordReader::CountedString(qint32 MajorVersion)
{
    const qint32 Length = Int32();
    return String(MajorVersion, Length);
}

// --- Record writer ----------------------------------------------------------------------------

TkmRecordWriter::TkmRecordWriter(QIODevice& Stream) : FStream(Stream), FExceptions(std::uncaught_exceptions()) {}

TkmRecordWriter::~TkmRecordWriter() noexcept(false)
{
    // A higher count than at construction means this writer is being unwound by an exception, and
    // a second one thrown from Flush would end the program.
    if (std::uncaught_exceptions() == FExceptions)
        Flush();
}

void TkmRecordWriter::Int32(qint32 Value)
{
    char Data[4];
    qToLittleEndian<qint32>(Value, Data);
    FBuffer.append(Data, 4);
}

void TkmRecordWriter::Byte(quint8 Value)
{
    FBuffer.append(char(Value));
}

void TkmRecordWriter::String(const QString& S)
{
    Int32(qint32(S.size()));
    // Taken after the count is appended: in an empty buffer "AB" starts at 4 and the buffer grows
    // to 8.
    const qsizetype Start = FBuffer.size();
    FBuffer.resize(Start + S.size() * 2);
    qToLittleEndian<char16_t>(S.utf16(), S.size(), FBuffer.data() + Start);
}

void TkmRecordWriter::Flush()
{
    if (FBuffer.isEmpty())
        return;
    const qsizetype Size = FBuffer.size();
    const bool Ok = FStream.write(FBuffer.constData(), Size) == Size;
    // Emptied before the error is raised, so that a later Flush or the destructor does not write
    // the same bytes again.
    FBuffer.resize(0);
    if (!Ok)
        throw EWriteError(QStringLiteral("Stream write error"));
}

QIODevice& TkmRecordWriter::Device()
{
    Flush();
    return FStream;
}
