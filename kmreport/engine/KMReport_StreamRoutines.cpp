#include "KMReport_StreamRoutines.h"

#include "kmBinaryReader.h"
#include "kmRtlCodecs.h"
#include "kmStreamErrors.h"

#include <QIODevice>

namespace {

void WriteBytes(QIODevice& Stream, const QByteArray& Data)
{
    if (Stream.write(Data) != Data.size())
        throw EWriteError(QStringLiteral("Stream write error"));
}

void CheckRead(const TkmBinaryReader& R)
{
    if (R.Failed())
        throw EReadError(QStringLiteral("Stream read error"));
}

} // namespace

void WriteStreamString(QIODevice& Stream, const QString& S)
{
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
