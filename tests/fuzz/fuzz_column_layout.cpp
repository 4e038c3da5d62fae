// The data grid's column layout file, as a user hands one over: any bytes are either refused
// with EColumnLayoutError or read into a layout that writes back to the same bytes.
#include "kmFuzzSupport.h"

#include "KMDBGrid.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QByteArray In = kmfuzz::Bytes(Data, Size);
    TColumnLayout L;
    try {
        L = ReadColumnLayout(In);
    } catch (const EColumnLayoutError&) {
        return 0;
    }
    QByteArray Out;
    QBuffer B(&Out);
    B.open(QIODevice::WriteOnly);
    WriteColumnLayout(B, L);
    // The text of a read layout is kept exactly, so it writes back byte for byte.
    if (Out != In)
        std::abort();
    return 0;
}
