// The component streamer's conversions: binary to text and back must give the same text again
// (a text form that reads back differently loses data), and text to binary must not crash.
#include "kmFuzzSupport.h"

#include "kmStreamText.h"

#include "KMReport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    kmfuzz::InitGui();
    InitReportEngine();
    const QByteArray Binary = kmfuzz::Bytes(Data, Size);
    QString Text;
    try {
        Text = ObjectBinaryToText(Binary);
    } catch (const std::exception&) {
        Text.clear();
    }
    if (!Text.isEmpty()) {
        QByteArray Again;
        try {
            Again = ObjectTextToBinary(Text);
        } catch (const std::exception&) {
            kmfuzz::Fail("the text written for a binary stream does not read back");
        }
        QString Text2;
        try {
            Text2 = ObjectBinaryToText(Again);
        } catch (const std::exception&) {
            kmfuzz::Fail("the binary form of a written text does not convert");
        }
        if (Text2 != Text)
            kmfuzz::Fail("binary -> text -> binary -> text changed the text");
    }
    try {
        (void)ObjectTextToBinary(kmfuzz::Text(Data, Size));
    } catch (const std::exception&) {
    }
    return 0;
}
