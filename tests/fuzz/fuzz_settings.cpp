// The settings file as the main window reads it: every number is range-checked before it is
// used and the window rectangle fits the primary monitor's work area, whatever the file holds.
// What was read writes a file that reads back to the same settings.
#include "kmFuzzSupport.h"

#include "Unit1.h"
#include "kmSettingsStore.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace {

// Returns only when the condition holds: otherwise kmfuzz::Fail prints the text and aborts, so the
// code after a Check may rely on what it tested.
void Check(bool Condition, const char* What)
{
    if (!Condition)
        kmfuzz::Fail(What);
}

// Both bounds belong to the range: with 0 and 4 the values 0 and 4 pass, while -1 and 5 fail.
bool Within(qint32 V, qint32 Low, qint32 High) { return V >= Low && V <= High; }

QByteArray FileBytes(const QString& File)
{
    QFile F(File);
    // A file that does not open ends the run. Returning an empty array instead would let two
    // unreadable files compare as equal at the end.
    if (!F.open(QIODevice::ReadOnly))
        kmfuzz::Fail("a written settings file could not be read");
    return F.readAll();
}

// The settings written into a file of their own: the file's bytes.
QByteArray Written(TProgramSettings& S, const QRect& Normal, const QString& File)
{
    {
        // The block ends the store's life before FileBytes opens the same file. Flush is checked
        // inside it, so that a failed write is reported as such and not as changed settings.
        TkmSettingsStore Store(File);
        WriteProgramSettings(Store, S, Normal);
        if (!Store.Flush())
            kmfuzz::Fail("a settings file could not be written");
    }
    return FileBytes(File);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    // This comes first because primaryScreen() below needs a running application object.
    kmfuzz::InitGui();
    kmfuzz::EnterEmptyFolder();
    // A file name of its own for every input: the settings class keeps what it read of a file.
    static quint64 Counter = 0;
    // The first input gets the base name s1 and with it s1-in.ini, s1-1.ini and s1-2.ini, the next
    // one s2. The path is absolute and lies in the scratch folder entered above.
    const QString Base = QDir::current().absoluteFilePath(QStringLiteral("s%1").arg(++Counter));
    const QString Input = Base + QStringLiteral("-in.ini");
    {
        // Leaving the block closes the file, so all its bytes are on disk before the store reads
        // them.
        QFile F(Input);
        if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate))
            kmfuzz::Fail("the scratch file could not be written");
        F.write(reinterpret_cast<const char*>(Data), qint64(Size));
    }
    const QRect Normal(0, 0, 800, 600);
    const QRect Work = QGuiApplication::primaryScreen()->availableGeometry();
    TProgramSettings S;
    {
        TkmSettingsStore Store(Input);
        ReadProgramSettings(Store, S, Normal);
    }
    // A QRect made from two points includes both corners, while MainRight and MainBottom lie one
    // past the window. Left 10 and right 810 give the columns 10 to 809, a width of 800. Without
    // the -1, a window flush with the work area's edge would fail the check.
    const QRect Placement(QPoint(S.MainLeft, S.MainTop), QPoint(S.MainRight - 1, S.MainBottom - 1));
    Check(!Placement.isEmpty() && Work.contains(Placement), "the window rectangle is outside the work area");
    Check(Within(S.DBHistoryCount, 4, 254) && Within(S.RepositoryCount, 4, 254), "a history count is out of range");
    Check(Within(S.LastADOFolderDriver, 0, 4) && Within(S.DefaultCharset, 0, 18), "a driver or character set is out of range");
    Check(Within(S.ReportGridSize, 1, 100), "the grid size is out of range");
    Check(Within(S.ExportHorzCellDiff, 0, 12) && Within(S.ExportVertCellDiff, 0, 12), "a cell tolerance is out of range");
    Check(Within(S.ExportPageStart, 1, 1000000) && Within(S.ExportPageEnd, 1, 1000000), "a page is out of range");
    Check(Within(S.LeftPaneWidth, 152, 500) && Within(S.DescriptionColWidth, 0, 10000), "a width is out of range");
    Check(Within(S.CodeEditFontSize, 4, 96), "the font size is out of range");
    Check(S.ExportTextSeparator.size() == 1, "the text separator is not one character");
    // Zero passes and the upper bound is exclusive: 2958465.5 is accepted, 2958466.0 is not.
    Check(std::isfinite(S.NewVersionNotifyPrevDate) && S.NewVersionNotifyPrevDate >= 0 &&
              S.NewVersionNotifyPrevDate < 2958466.0,
          "the date of the last update check is out of range");
    for (const qint32 C : {S.CodeEditDefaultFGColor, S.CodeEditErrLineFGColor, S.CodeEditStrFGColor,
                           S.CodeEditCommentFGColor, S.CodeEditNumFGColor, S.CodeEditIdentFGColor,
                           S.CodeEditKeyFGColor, S.CodeEditTblFGColor})
        Check(Within(C, -1, 15), "a text colour is out of range");
    // Background colours run up to 23 but text colours only to 15, hence two loops; -1 is allowed
    // in both.
    for (const qint32 C : {S.CodeEditDefaultBGColor, S.CodeEditErrLineBGColor, S.CodeEditStrBGColor,
                           S.CodeEditCommentBGColor, S.CodeEditNumBGColor, S.CodeEditIdentBGColor,
                           S.CodeEditKeyBGColor, S.CodeEditTblBGColor})
        Check(Within(C, -1, 23), "a background colour is out of range");
    for (const qint32 St : {S.CodeEditStrStyle, S.CodeEditNumStyle, S.CodeEditCommentStyle, S.CodeEditIdentStyle,
                            S.CodeEditKeyStyle, S.CodeEditTblStyle})
        Check(Within(St, 0, 15), "a style is out of range");

    // Written, read and written again: the same file.
    const QByteArray First = Written(S, Normal, Base + QStringLiteral("-1.ini"));
    // A fresh object, so that its values come from the first written file and not from S.
    TProgramSettings Again;
    {
        TkmSettingsStore Store(Base + QStringLiteral("-1.ini"));
        ReadProgramSettings(Store, Again, Normal);
    }
    const QByteArray Second = Written(Again, Normal, Base + QStringLiteral("-2.ini"));
    // The input itself is not compared, as reading may have corrected it. Both files come from the
    // same writer, so any differing byte means that a value did not survive being read back.
    Check(First == Second, "the settings changed on the way through their file");
    // The suffixes must match the three names used above, or the scratch folder grows with every
    // input of a long run.
    for (const char* Suffix : {"-in.ini", "-1.ini", "-2.ini"})
        QFile::remove(Base + QLatin1String(Suffix));
    return 0;
}
