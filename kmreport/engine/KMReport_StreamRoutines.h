#pragma once
// Numbers and strings in report streams (page records of a prepared report): 32-bit
// little-endian integers, single bytes and counted UTF-16 strings, read and written on a device.
#include <QString>
#include <QtGlobal>

class QIODevice;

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
