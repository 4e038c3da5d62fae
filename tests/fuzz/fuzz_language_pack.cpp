// The language pack reader: any bytes give texts or a refusal, never more than the file holds.
#include "kmFuzzSupport.h"

#include "kmLangPack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const QByteArray Bytes = kmfuzz::Bytes(Data, Size);
    QString Error;
    if (const auto Texts = ParseLanguagePack(Bytes, Error)) {
        for (auto It = Texts->cbegin(); It != Texts->cend(); ++It) {
            if (It.key() < 0 || It.key() > 65535 || It.value().size() > MaxLangStrLength)
                abort();
            // What the build writes back reads the same.
            QString Again;
            const QByteArray Line = "1=" + EscapeLangText(It.value()).toUtf8();
            const auto One = ParseLanguagePack(Line, Again);
            if (!One || One->value(1) != QString(It.value()).remove(QLatin1Char('\r')))
                abort();
        }
    }
    return 0;
}
