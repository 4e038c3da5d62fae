// Strings and numbers of report streams: little-endian counts, UTF-16 or 8-bit text.
#include "KMReport_Routines.h"

#include "kmRtlCodecs.h"
#include "kmStreamErrors.h"

#include <QIODevice>
#include <QtEndian>

// --- Strings in report streams -------------------------------------------------------------

void WriteStreamString(QIODevice& Stream, const QString& S)
{
    // The layout is a four-byte count of UTF-16 units, then two bytes per unit without a
    // terminator: "AB" takes 8 bytes. ReadStreamCountedString reads this back only with a
    // MajorVersion of 3 or more.
    QByteArray Data(4 + S.size() * 2, Qt::Uninitialized);
    qToLittleEndian<qint32>(qint32(S.size()), Data.data());
    qToLittleEndian<char16_t>(S.utf16(), S.size(), Data.data() + 4);
    if (Stream.write(Data) != Data.size())
        throw EWriteError(QStringLiteral("Stream write error"));
}

// Length counts characters of one byte before version 3 and UTF-16 units from then on. S keeps its
// old content when an error is raised.
void ReadStreamString(QIODevice& Stream, qint32 MajorVersion, qint32 Length, QString& S)
{
    if (Length < 0)
        throw EReadError(QStringLiteral("Invalid string length %1 in stream").arg(Length));
    // Widened before doubling, since a Length of 1500000000 needs 3000000000 bytes, more than a
    // qint32 holds.
    const qint64 Bytes = MajorVersion < 3 ? qint64(Length) : qint64(Length) * 2;
    // The count comes from the stream: it is checked against what the stream still holds
    // before anything is allocated for it.
    const qint64 Left = Stream.isSequential() ? Stream.bytesAvailable() : Stream.size() - Stream.pos();
    // A sequential device has no usable size or position, so there only the bytes already
    // available count.
    if (Bytes > Left)
        throw EReadError(QStringLiteral("Stream read error"));
    const QByteArray Data = Stream.read(Bytes);
    if (Data.size() != Bytes)
        throw EReadError(QStringLiteral("Stream read error"));
    if (MajorVersion < 3) {
        S = FromAnsiCodePage(Data);
        return;
    }
    S.resize(Length);
    qFromLittleEndian<char16_t>(Data.constData(), Length, reinterpret_cast<char16_t*>(S.data()));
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
    char Data[4];
    // A failed read (-1) and a short one both differ from 4, so a partly filled buffer is never
    // converted.
    if (Stream.read(Data, 4) != 4)
        throw EReadError(QStringLiteral("Stream read error"));
    return qFromLittleEndian<qint32>(Data);
}

void WriteStreamByte(QIODevice& Stream, quint8 Value)
{
    const char Data = char(Value);
    if (Stream.write(&Data, 1) != 1)
        throw EWriteError(QStringLiteral("Stream write error"));
}

quint8 ReadStreamByte(QIODevice& Stream)
{
    char Data = 0;
    // At the end of the stream this raises an error, so a returned 0 is a byte that was really
    // read.
    if (Stream.read(&Data, 1) != 1)
        throw EReadError(QStringLiteral("Stream read error"));
    return quint8(Data);
}

// On success the stream stands right behind the text, ready for the next field.
QString ReadStreamCountedString(QIODevice& Stream, qint32 MajorVersion)
{
    const qint32 Length = ReadStreamInt32(Stream);
    QString S;
    ReadStreamString(Stream, MajorVersion, Length, S);
    return S;
}
