// The "Schema.ini" beside a text export, as the export finds it in the target's folder: any
// text, with one section replaced; the other lines stay and the new section is there once.
#include "kmFuzzSupport.h"

#include "kmDBDataSet.h"
#include "kmExport_Text.h"
#include "kmRtlCodecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QString Text = ReadTextFromBytes(kmfuzz::Bytes(Data, Size));
    const QString Out = ReplaceTextSchemaSection(Text, QStringLiteral("data.txt"),
                                                 {QStringLiteral("ColNameHeader=True"), QStringLiteral("Col1=A Char Width 1")});
    if (!Out.contains(QLatin1String("[data.txt]\r\nColNameHeader=True\r\nCol1=A Char Width 1\r\n")))
        std::abort();
    // Replacing again changes nothing.
    if (ReplaceTextSchemaSection(Out, QStringLiteral("DATA.TXT"),
                                 {QStringLiteral("ColNameHeader=True"), QStringLiteral("Col1=A Char Width 1")})
            .replace(QLatin1String("[DATA.TXT]"), QLatin1String("[data.txt]"))
        != Out)
        std::abort();
    return 0;
}
