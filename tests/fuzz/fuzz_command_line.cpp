// The command line of a run, parsing only: the arguments (the input's lines) read into options,
// the lists checked, and the query parameters and macros looked up as the data set asks for
// them. Nothing is opened, printed or shown.
#include "kmFuzzSupport.h"

#include "Unit1.h"

namespace {

void Check(bool Condition, const char* What)
{
    if (!Condition)
        kmfuzz::Fail(What);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    kmfuzz::InitGui();
    kmfuzz::EnterEmptyFolder();
    QStringList Args = kmfuzz::Text(Data, Size).split(u'\n');
    Args.prepend(QStringLiteral("kestrimund"));
    const TCommandLineOptions C = ParseCommandLine(Args);
    Check(IsUnattendedRun(Args) == (C.Print && C.CloseWhenDone), "an unattended run is told apart differently");
    Check(!C.Print || C.Preview, "printing without the preview");
    Check(C.PrinterCopies >= 0 && C.DuplexMode >= 0 && C.DuplexMode <= 3, "a printer value is out of range");
    Check(C.PathPieces.size() < Args.size(), "more path pieces than arguments");
    for (const bool ErrorBefore : {false, true}) {
        bool Error = ErrorBefore;
        QString Message;
        CheckCommandLineLists(C, Error, Message);
        Check(Error || Message.isEmpty(), "a message without an error");
        Check(!ErrorBefore || Error, "an error was taken back");
    }
    // Every name of the lists, and one that no list holds, as the data set asks for them.
    QStringList Names = C.Params.Names.split(QStringLiteral("%#%")) + C.Macros.Names.split(QStringLiteral("%#%"));
    Names << QStringLiteral("ID");
    for (const QString& Name : Names) {
        TFieldType Type = ftUnknown;
        QString Value;
        (void)CommandLineParamValue(Args, Name.trimmed(), Type, Value);
        (void)CommandLineMacroValue(Args, Name.trimmed(), Value);
    }
    return 0;
}
