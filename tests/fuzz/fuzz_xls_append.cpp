// An existing .xls file that an export appends to: any bytes. Either the file is refused, or
// the end record found lies inside the file, is an end record, and the next row is one a sheet
// can have; the reader never reads past the end.
#include "kmFuzzSupport.h"

#include "kmBiff.h"

#include <QtEndian>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    QByteArray Bytes = kmfuzz::Bytes(Data, Size);
    QBuffer Stream(&Bytes);
    Stream.open(QIODevice::ReadOnly);
    kmBiff::TWorksheetEnd End;
    QString Error;
    if (!kmBiff::FindWorksheetEnd(Stream, End, Error)) {
        if (Error.isEmpty())
            std::abort();
        return 0;
    }
    if (End.EOFPos < 4 || End.EOFPos + 4 > Bytes.size())
        std::abort();
    if (qFromLittleEndian<quint16>(Bytes.constData() + End.EOFPos) != kmBiff::RecEOF)
        std::abort();
    if (End.NextRow < 0 || End.NextRow > kmBiff::MaxRows)
        std::abort();
    return 0;
}
