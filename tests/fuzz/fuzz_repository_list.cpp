// The report repository list as stored in the workspace file, and key value texts.
#include "kmFuzzSupport.h"

#include "kmReportRepository.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    kmfuzz::InitGui();
    kmfuzz::EnterEmptyFolder();
    QByteArray Bytes = kmfuzz::Bytes(Data, Size);
    try {
        TkmReportRepositoryList List;
        QBuffer Buffer(&Bytes);
        Buffer.open(QIODevice::ReadOnly);
        List.LoadFromStream(Buffer);
        // What was read writes back and reads again as the same list.
        QBuffer Out;
        Out.open(QIODevice::WriteOnly);
        List.SaveToStream(Out);
        TkmReportRepositoryList Again;
        Out.close();
        Out.open(QIODevice::ReadOnly);
        Again.LoadFromStream(Out);
        if (Again.Count() != List.Count())
            __builtin_trap();
    } catch (const std::exception&) {
    }
    const QString Text = kmfuzz::Text(Data, Size);
    const QStringList Values = KeyTextToValues(Text);
    if (!Values.isEmpty() && KeyTextToValues(KeyValuesToText(Values)) != Values)
        __builtin_trap();
    return 0;
}
