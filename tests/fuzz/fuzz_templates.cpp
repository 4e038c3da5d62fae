// Report templates in text and binary form, as a user receives them: loaded into a report;
// errors are expected, crashes, hangs, leaks and undefined behaviour are findings.
#include "kmFuzzSupport.h"

#include "KMReport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    kmfuzz::InitGui();
    kmfuzz::EnterEmptyFolder();
    InitReportEngine();
    QByteArray Bytes = kmfuzz::Bytes(Data, Size);
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::ReadOnly);
    try {
        TKMReport Report;
        Report.LoadFromStream(Buffer);
        // What was loaded is written again in both forms.
        for (const TkmReportFormat Format : {rfText, rfBinary}) {
            Report.ReportOptions()->SetFormat(Format);
            QBuffer Out;
            Out.open(QIODevice::WriteOnly);
            Report.SaveToStream(Out);
        }
    } catch (const std::exception&) {
    }
    return 0;
}
