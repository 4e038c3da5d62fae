#include "kmReportHeaders.h"

#include <QIODevice>

#include <cstring>

namespace {

qint64 BytesRemaining(QIODevice* Stream)
{
    if (Stream->isSequential())
        return Stream->bytesAvailable();
    return Stream->size() - Stream->pos();
}

// Whether the HeaderSize bytes at the current position hold Name at Offset, ASCII letters
// compared without regard to case. Peeking leaves the position where it was.
bool HeaderNames(QIODevice* Stream, int HeaderSize, int Offset, const char* Name)
{
    if (!Stream || !Stream->isReadable() || BytesRemaining(Stream) < HeaderSize)
        return false;
    const QByteArray header = Stream->peek(HeaderSize);
    const qsizetype length = qsizetype(std::strlen(Name));
    if (header.size() < Offset + length)
        return false;
    return header.mid(Offset, length).toLower() == QByteArray(Name).toLower();
}

} // namespace

bool IsBinaryReportStream(QIODevice* Stream)
{
    return HeaderNames(Stream, kmBinaryReportHeaderSize, kmBinaryReportClassNameOffset,
                       kmBinaryReportClassName);
}

bool IsStaticReportStream(QIODevice* Stream)
{
    return HeaderNames(Stream, kmStaticReportHeaderSize, kmStaticReportMarkOffset,
                       kmStaticReportMark);
}
