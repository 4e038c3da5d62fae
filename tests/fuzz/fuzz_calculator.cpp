// The calculator on any expression, in an empty working folder (file functions find nothing
// of the machine's relative to it).
#include "kmFuzzSupport.h"

#include "kmCalculator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    kmfuzz::InitGui();
    kmfuzz::EnterEmptyFolder();
    const QString Text = kmfuzz::Text(Data, Size);
    try {
        TKmCalculator Calc;
        bool Cancel = false;
        QChar Type;
        (void)Calc.Parse(Text, false, Cancel, Type);
        (void)Calc.Parse(Text, true, Cancel, Type);
    } catch (const std::exception&) {
    }
    return 0;
}
