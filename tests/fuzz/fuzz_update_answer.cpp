// The answer of the update check: a page the web site (or anyone between) sends, evaluated as
// the version history page against the version in use.
#include "kmFuzzSupport.h"

#include "Unit1.h"
#include "kmMiscUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    kmfuzz::InitGui();
    // The page is read as UTF-8, as the program reads the answer.
    const QString Page = QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size));
    const QString Url = QStringLiteral("https://www.kestrimund.example/history.html");
    // A long answer is measured against one version only, so that it stays well within the time
    // an input may take.
    const QStringList Versions = Size > 16384 ? QStringList{QStringLiteral("6.5.0.35")}
                                              : QStringList{QStringLiteral("6.5.0.35"), QStringLiteral("0"), QString()};
    for (const QString& InUse : Versions) {
        const THistoryPageAnswer A = EvaluateHistoryPage(Url, Page, InUse);
        switch (A.Kind) {
        case THistoryPageAnswer::None:
            if (!A.Paragraph.isEmpty() || !A.Version.isEmpty() || !A.Changes.isEmpty())
                kmfuzz::Fail("no answer, but texts");
            break;
        case THistoryPageAnswer::Current:
            if (A.Paragraph.isEmpty() || CompareVersions(A.Paragraph.section(u'(', 0, 0).trimmed(), InUse) > 0)
                kmfuzz::Fail("a newer version taken for the current one");
            break;
        case THistoryPageAnswer::Newer:
            if (A.Version.isEmpty() || A.Changes.isEmpty() || !A.Changes.endsWith(u'\n') ||
                CompareVersions(A.Version, InUse) <= 0)
                kmfuzz::Fail("a newer version without its version or changes");
            break;
        }
    }
    // An address that names no history page gives nothing.
    if (Size <= 16384 && EvaluateHistoryPage(QStringLiteral("https://www.kestrimund.example/index.html"), Page, QString()).Kind !=
        THistoryPageAnswer::None)
        kmfuzz::Fail("a page that is no history page was evaluated");
    return 0;
}
