// The markup scanner over HTML and XML, plain and in detail.
#include "kmFuzzSupport.h"

#include "kmHTMLParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    QByteArray Bytes = kmfuzz::Bytes(Data, Size);
    for (const bool Details : {false, true}) {
        try {
            QBuffer Buffer(&Bytes);
            Buffer.open(QIODevice::ReadOnly);
            // A small buffer makes tokens cross buffer ends.
            TkmHTMLParser Parser(&Buffer, Details, 64);
            for (int K = 0; K < 1000000 && Parser.Token() != 0; ++K) {
                (void)Parser.TokenString();
                Parser.NextToken();
            }
        } catch (const std::exception&) {
        }
    }
    return 0;
}
