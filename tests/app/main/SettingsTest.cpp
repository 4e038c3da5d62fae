// The program settings: the store's reading rules, the read fixes of the main window's values,
// values written at exit read back at the next start, and a store that cannot be written.
#include "AppTestSupport.h"
#include "Prompt.h"
#include "Unit1.h"
#include "kmLang.h"
#include "kmSettingsStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <cmath>
#include <limits>
#include <tuple>

using namespace apptest;

namespace {

// Section name shared by the store tests and by the Run3 check in
// HostileValuesAreBoundedBeforeUse.
const QString Sec = QStringLiteral("Settings");

// Writes raw texts into the store, as a hand-edited or older file holds them.
void Put(const QString& Section, const QString& Name, const QString& Value)
{
    // The store object lives for this one write, so a caller needs a live TConfigDir before
    // calling, and code that runs afterwards opens a store of its own.
    TkmSettingsStore Store;
    Store.WriteString(Section, Name, Value);
    // ASSERT_TRUE needs a void function and leaves just this helper when it fails: the failure is
    // recorded, but the calling test runs on.
    ASSERT_TRUE(Store.Flush());
}

} // namespace

// The one reader: whole numbers only, "1"/"0" Booleans with any other number true, texts as stored.
TEST(SettingsStore, ReadsIntegersBooleansAndTexts)
{
    struct TCase {
        // Null and empty differ here: QString() leaves the value out of the store, while
        // QStringLiteral("") is not null and is written as an empty text.
        QString Stored;   // null: missing
        // 42 is stored by no row, so reading 42 shows that the default was taken and not a parsed
        // number.
        qint32 Int;       // read with default 42
        // With a default of true, the row storing 0 is the one that can read false; the rest are
        // true either as a non-zero number or through the default.
        bool Bool;        // read with default true
    };
    // "1.5" reads as 42 and not as 1, so a text that is a whole number just in part is refused as
    // a whole; " 12 " reads as 12, so blanks around the number do not count.
    const QList<TCase> Cases = {
        {QString(), 42, true},          {QStringLiteral("7"), 7, true},   {QStringLiteral("0"), 0, false},
        {QStringLiteral("-3"), -3, true}, {QStringLiteral("x1"), 42, true}, {QStringLiteral("1.5"), 42, true},
        {QStringLiteral(""), 42, true},  {QStringLiteral(" 12 "), 12, true},
    };
    // Must exist before the first store is opened: the FileName check at the end of the test ties
    // the stores to this folder's settings file.
    TConfigDir Config;
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Stored.toStdString());
        TkmSettingsStore Store;
        // All rows use the same file and the same name V, so the value is removed first; otherwise
        // a row for a missing value would read what the row before it left.
        Store.DeleteValue(Sec, QStringLiteral("V"));
        if (!C.Stored.isNull())
            Store.WriteString(Sec, QStringLiteral("V"), C.Stored);
        Store.Flush();
        // A second store object does the reading, so the expectations are about what the flush
        // handed over and not about what the writing object still remembers.
        TkmSettingsStore Again;
        EXPECT_EQ(Again.ReadInteger(Sec, QStringLiteral("V"), 42), C.Int);
        EXPECT_EQ(Again.ReadBool(Sec, QStringLiteral("V"), true), C.Bool);
    }
    // Texts keep tabs, line ends, commas and non-ASCII letters.
    const QString Text = QStringLiteral("a,b;\tc\r\nd Ä ї");
    {
        // The writer goes out of scope before the reader below is opened, so the texts have to
        // come back from the file.
        TkmSettingsStore Store;
        Store.WriteString(Sec, QStringLiteral("T"), Text);
        Store.WriteBool(Sec, QStringLiteral("B"), false);
        ASSERT_TRUE(Store.Flush());
    }
    TkmSettingsStore Store;
    EXPECT_EQ(Store.ReadString(Sec, QStringLiteral("T"), QString()), Text);
    // Reading the Boolean as text pins its stored form: false is written as the digit 0, not as a
    // word.
    EXPECT_EQ(Store.ReadString(Sec, QStringLiteral("B"), QString()), QStringLiteral("0"));
    EXPECT_EQ(Store.FileName(), Config.SettingsFile());
}

// The read fixes of the main window's values, one row each.
TEST(Settings, ReadFixes)
{
    TConfigDir Config;
    // One stored text, the language it is read under and the text form of the field afterwards.
    // Several rows may store the same value and look at different fields, as the two rows for
    // LeftPaneWidth 900 do.
    struct TFix {
        const char* Section;
        const char* Name;
        QString Stored;                         // null: missing
        qint32 Language;
        // Called after ReadReg, so it fetches the field as it is then; a plain value in the table
        // would be fixed while the table is built, before anything is read.
        std::function<QString()> Read;
        QString Expected;
    };
    // Both the parameter and the capture are references, so the inner lambda reads the field of
    // the global Settings itself. The field must be a qint32: another type would be converted to a
    // temporary that is gone by the time of the call. ShowIcons is therefore read by a lambda
    // written out in its rows.
    auto I = [](const qint32& V) { return [&V] { return QString::number(V); }; };
    // The same for QString fields; the inner lambda returns a copy of the current text.
    auto S = [](const QString& V) { return [&V] { return V; }; };
    TProgramSettings& P = Settings;
    // The fixes are of different kinds. A number out of range moves to the nearer limit (DB
    // History Count 2 gives 4, 300 gives 254), a text that is no number takes the default
    // (Repository Count abc gives 40), and a choice out of range falls back (LastADOFolderDriver 7
    // gives 0, not a limit). The colour range depends on the field: 16 is refused for
    // CodeEditStrFGColor, yet 23 is kept for CodeEditErrLineBGColor.
    const QList<TFix> Cases = {
        {"Settings", "DB History Count", QStringLiteral("2"), 0, I(P.DBHistoryCount), QStringLiteral("4")},
        {"Settings", "DB History Count", QStringLiteral("300"), 0, I(P.DBHistoryCount), QStringLiteral("254")},
        {"Settings", "Repository Count", QStringLiteral("-5"), 0, I(P.RepositoryCount), QStringLiteral("4")},
        {"Settings", "Repository Count", QStringLiteral("abc"), 0, I(P.RepositoryCount), QStringLiteral("40")},
        {"Settings", "LastADOFolderDriver", QStringLiteral("7"), 0, I(P.LastADOFolderDriver), QStringLiteral("0")},
        {"Settings", "LastADOFolderDriver", QStringLiteral("3"), 0, I(P.LastADOFolderDriver), QStringLiteral("3")},
        {"Settings", "Default Charset", QStringLiteral("25"), 2, I(P.DefaultCharset), QStringLiteral("15")},
        {"Settings", "Default Charset", QStringLiteral("25"), 4, I(P.DefaultCharset), QStringLiteral("1")},
        {"Settings", "Default Charset", QString(), 2, I(P.DefaultCharset), QStringLiteral("1")},
        {"Settings", "Default Charset", QString(), 1, I(P.DefaultCharset), QStringLiteral("15")},
        {"Settings", "ExportTextSeparator", QStringLiteral(";x"), 0, S(P.ExportTextSeparator), QStringLiteral(";")},
        {"Settings", "ExportTextSeparator", QStringLiteral(""), 0, S(P.ExportTextSeparator), QStringLiteral("\t")},
        {"Settings", "ExportHorzCellDiff", QStringLiteral("13"), 0, I(P.ExportHorzCellDiff), QStringLiteral("12")},
        {"Settings", "ExportVertCellDiff", QStringLiteral("-1"), 0, I(P.ExportVertCellDiff), QStringLiteral("0")},
        {"Settings", "ExportPageStart", QStringLiteral("0"), 0, I(P.ExportPageStart), QStringLiteral("1")},
        {"Settings", "LeftPaneWidth", QStringLiteral("40"), 0, I(P.LeftPaneWidth), QStringLiteral("152")},
        {"Settings", "LeftPaneWidth", QStringLiteral("900"), 0, I(P.LeftPaneWidth), QStringLiteral("500")},
        // The description column follows the clamped pane width.
        {"Settings", "LeftPaneWidth", QStringLiteral("900"), 0, I(P.DescriptionColWidth), QStringLiteral("200")},
        {"Settings", "Show icons", QStringLiteral("5"), 0, [&] { return QString::number(P.ShowIcons); }, QStringLiteral("1")},
        {"Settings", "Show icons", QStringLiteral("0"), 0, [&] { return QString::number(P.ShowIcons); }, QStringLiteral("0")},
        // Colours: -1 and palette indexes are kept, anything else takes the value's fallback.
        {"CodeEditor", "CodeEditDefaultBGColor", QStringLiteral("14"), 0, I(P.CodeEditDefaultBGColor), QStringLiteral("14")},
        {"CodeEditor", "CodeEditDefaultFGColor", QStringLiteral("-1"), 0, I(P.CodeEditDefaultFGColor), QStringLiteral("-1")},
        {"CodeEditor", "CodeEditStrFGColor", QStringLiteral("-7"), 0, I(P.CodeEditStrFGColor), QStringLiteral("12")},
        {"CodeEditor", "CodeEditStrFGColor", QStringLiteral("16"), 0, I(P.CodeEditStrFGColor), QStringLiteral("12")},
        {"CodeEditor", "CodeEditStrFGColor", QStringLiteral("0"), 0, I(P.CodeEditStrFGColor), QStringLiteral("0")},
        {"CodeEditor", "CodeEditErrLineBGColor", QStringLiteral("23"), 0, I(P.CodeEditErrLineBGColor), QStringLiteral("23")},
        {"CodeEditor", "CodeEditErrLineBGColor", QStringLiteral("-20"), 0, I(P.CodeEditErrLineBGColor), QStringLiteral("9")},
        {"CodeEditor", "CodeEditKeyBGColor", QStringLiteral("24"), 0, I(P.CodeEditKeyBGColor), QStringLiteral("-1")},
        {"CodeEditor", "CodeEditCommentStyle", QStringLiteral("-2"), 0, I(P.CodeEditCommentStyle), QStringLiteral("2")},
        {"CodeEditor", "CodeEditKeyStyle", QStringLiteral("16"), 0, I(P.CodeEditKeyStyle), QStringLiteral("1")},
        {"CodeEditor", "CodeEditKeyStyle", QStringLiteral("15"), 0, I(P.CodeEditKeyStyle), QStringLiteral("15")},
    };
    // One window serves all rows, so ReadReg also has to replace whatever the row before it left
    // in Settings.
    TForm1 Window;
    // LanguageIndex is a global that the rows change; it is put back after the loop so that later
    // tests see the language they expect.
    const qint32 OldLanguage = LanguageIndex;
    for (const TFix& C : Cases) {
        SCOPED_TRACE(std::string(C.Name) + " = " + C.Stored.toStdString());
        {
            // Just this row's own name is cleared. Values that earlier rows stored under other
            // names stay in the file, so a new row whose result depends on a second setting cannot
            // count on that one being missing.
            TkmSettingsStore Store;
            Store.DeleteValue(QLatin1String(C.Section), QLatin1String(C.Name));
            if (!C.Stored.isNull())
                Store.WriteString(QLatin1String(C.Section), QLatin1String(C.Name), C.Stored);
            ASSERT_TRUE(Store.Flush());
        }
        // Set before ReadReg because the charset fix depends on it: the stored 25 becomes 15 under
        // language 2 and 1 under language 4.
        LanguageIndex = C.Language;
        Window.ReadReg();
        EXPECT_EQ(C.Read(), C.Expected);
    }
    LanguageIndex = OldLanguage;
}

// A rectangle that no monitor holds comes back as the primary monitor's work area.
TEST(Settings, PlacementOffEveryMonitorGoesToThePrimaryMonitor)
{
    TConfigDir Config;
    // The stored right and bottom lie one past the last pixel: 30000 to 30800 is a width of 800,
    // and 30000 to 30600 a height of 600.
    Put(QStringLiteral("Placement"), QStringLiteral("MainLeft"), QStringLiteral("30000"));
    Put(QStringLiteral("Placement"), QStringLiteral("MainTop"), QStringLiteral("30000"));
    Put(QStringLiteral("Placement"), QStringLiteral("MainRight"), QStringLiteral("30800"));
    Put(QStringLiteral("Placement"), QStringLiteral("MainBottom"), QStringLiteral("30600"));
    TForm1 Window;
    Window.ReadReg();
    const QRect Work = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect built from two points takes the second as the last pixel inside, hence the 1 taken
    // off: left 0 and right 800 give the corner 799 and a width of 800.
    EXPECT_EQ(QRect(QPoint(Settings.MainLeft, Settings.MainTop), QPoint(Settings.MainRight - 1, Settings.MainBottom - 1)),
              Work);
}

// The window's placement over several starts and exits: a maximized window keeps the restore
// rectangle the user left, even one reaching into the screen's edges where a frame guessed before
// the window is framed would not fit; a normal window placed well inside stays where it was.
TEST(Settings, PlacementSurvivesEveryStart)
{
    const QRect Work = QGuiApplication::primaryScreen()->availableGeometry();
    struct TCase {
        const char* Name;
        QRect Stored;
        bool Maximized;
    };
    // The rectangles are derived from the work area, so they suit a screen of another size. The
    // first leaves 2 pixels free at the left and right and 3 at the top and bottom; the last
    // leaves 60 and 80.
    const TCase Cases[] = {
        {"maximized, near the edges", QRect(Work.left() + 2, Work.top() + 3, Work.width() - 4, Work.height() - 6), true},
        {"maximized, at the corner", QRect(Work.topLeft(), Work.size()), true},
        {"normal, inside", QRect(Work.left() + 60, Work.top() + 80, Work.width() - 120, Work.height() - 160), false},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A new folder for each case, so no placement written by the case before it is found.
        TConfigDir Config;
        Put(QStringLiteral("Placement"), QStringLiteral("MainLeft"), QString::number(C.Stored.left()));
        Put(QStringLiteral("Placement"), QStringLiteral("MainTop"), QString::number(C.Stored.top()));
        // Left plus width and not QRect::right(), which is one less and would store a window one
        // pixel too narrow.
        Put(QStringLiteral("Placement"), QStringLiteral("MainRight"), QString::number(C.Stored.left() + C.Stored.width()));
        Put(QStringLiteral("Placement"), QStringLiteral("MainBottom"), QString::number(C.Stored.top() + C.Stored.height()));
        Put(QStringLiteral("Placement"), QStringLiteral("MainMaximized"), C.Maximized ? QStringLiteral("1") : QStringLiteral("0"));
        // Each start reads what the exit before it wrote. A shift of a few pixels per run, such as
        // a frame counted on one side alone, would show up and grow over the rounds.
        for (int Start = 1; Start <= 3; ++Start) {
            SCOPED_TRACE(Start);
            {
                // Started, shown and closed as the user does; the window writes its settings as it goes.
                auto* Window = new TForm1();
                // ReadReg is not called here: building and showing the window has to bring the
                // stored placement in without help.
                Window->show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(Window));
                EXPECT_EQ(Window->isMaximized(), C.Maximized);
                Window->close();
                delete Window;
            }
            // Opened after the window is deleted, so it sees what closing and destruction have
            // written.
            TkmSettingsStore Store;
            // The default of -1 makes a missing edge show up as a wrong rectangle; the further 1
            // taken from right and bottom turns the stored edges into QRect's inclusive corner.
            const QRect Read(QPoint(Store.ReadInteger(QStringLiteral("Placement"), QStringLiteral("MainLeft"), -1),
                                    Store.ReadInteger(QStringLiteral("Placement"), QStringLiteral("MainTop"), -1)),
                             QPoint(Store.ReadInteger(QStringLiteral("Placement"), QStringLiteral("MainRight"), -1) - 1,
                                    Store.ReadInteger(QStringLiteral("Placement"), QStringLiteral("MainBottom"), -1) - 1));
            EXPECT_EQ(Read, C.Stored);
            // The default is the opposite of the expected state, so a value that was not written
            // fails the check instead of passing by chance.
            EXPECT_EQ(Store.ReadBool(QStringLiteral("Placement"), QStringLiteral("MainMaximized"), !C.Maximized), C.Maximized);
        }
    }
    // Settings is global and still holds the last case's placement; the tests that follow get the
    // defaults.
    Settings = TProgramSettings();
}

// Every value of the settings survives a write and a read: each is set apart from its default,
// and the file written again after reading it back is the same to the byte.
TEST(Settings, EveryValueSurvivesAWriteAndARead)
{
    TConfigDir Config;
    {
        // The window is built before the values are assigned, so nothing its construction does to
        // the global Settings can overwrite them.
        TForm1 Window;
        TProgramSettings& S = Settings;
    // Each text names its own field, so two fields that got mixed up on reading would change the
    // second file; the ü shows whether non-ASCII letters survive. A setting added to the program
    // needs a line in this list, as a default that comes back as the default proves nothing.
    S.LastRepository = QStringLiteral("LastRepository \u00fc");
    S.LastAddWizardDBName = QStringLiteral("LastAddWizardDBName \u00fc");
    S.StretchPrinting = true;
    S.ShowExtension = false;
    S.ShowIcons = false;
    S.FullDescription = true;
    S.ShowReportWarnings = false;
    S.MakeBackup = false;
    S.CloseDatasetAfterFormatting = true;
    S.NewVersionNotify = false;
    S.NewVersionNotifyPrevVersion = QStringLiteral("NewVersionNotifyPrevVersion \u00fc");
    S.FlatButtons = true;
    S.FlatToolButtons = true;
    // Negated instead of set to a constant, so it differs from its current value whichever that
    // is.
    S.ShadowObjects = !S.ShadowObjects;
    S.SQLCompletion = false;
    S.FieldNamesCompletion = false;
    S.TableNamesCompletion = false;
    S.LastDbEngine = QStringLiteral("LastDbEngine \u00fc");
    S.LastDbKind = QStringLiteral("LastDbKind \u00fc");
    // The numbers from here on have to lie within what the read fixes accept, or the second file
    // would differ for a good reason: 3 is kept here while 7 would become 0, and the 77 below lies
    // between 4 and 254.
    S.LastADOFolderDriver = 3;
    S.DBHistoryCount = 77;
    S.RepositoryCount = 55;
    S.DefaultCharset = 7;
    S.ReportGridSize = 5;
    S.RepToolbarStandard = false;
    S.RepToolbarFormat = false;
    S.RepToolbarLines = false;
    S.RepToolbarPalette = false;
    S.RepToolbarInsp = false;
    S.RepToolbarTree = false;
    S.ReportHints = false;
    S.ReportShowGrid = true;
    S.ReportBandLabels = true;
    S.ReportInverse = true;
    S.ReportIncludeTemplateFile = true;
    S.ReportPageNumbering = false;
    S.CanEdit = false;
    S.IntegratedPreview = false;
    S.LastExportFolder = QStringLiteral("LastExportFolder \u00fc");
    S.ExportOpenFile = false;
    S.ExportGrayScale = true;
    S.ExportSeparateFiles = true;
    S.ExportSeparatePages = true;
    S.ExportHorzCellDiff = 5;
    S.ExportVertCellDiff = 7;
    S.ExportLineSeparator = QStringLiteral("ExportLineSeparator \u00fc");
    S.ExportEncoding = QStringLiteral("ExportEncoding \u00fc");
    S.ExportPageStart = 3;
    S.ExportPageEnd = 9;
    S.ExportTargetImageFormat = QStringLiteral("ExportTargetImageFormat \u00fc");
    S.ExportLayout = QStringLiteral("ExportLayout \u00fc");
    S.ExportSuppressBlankRows = true;
    S.ExportSuppressBlankCols = true;
    // Between the pane limits of 152 and 500, so reading leaves it as it is; the description
    // column below is fixed against the pane width and has to suit this value.
    S.LeftPaneWidth = 333;
    S.DescriptionColWidth = 121;
    // The colours stay within 0 to 15 and neighbouring fields differ, so a foreground swapped with
    // its background would be noticed.
    S.CodeEditDefaultFGColor = 1;
    S.CodeEditDefaultBGColor = 2;
    S.CodeEditErrLineFGColor = 3;
    S.CodeEditErrLineBGColor = 4;
    S.CodeEditStrFGColor = 5;
    S.CodeEditStrBGColor = 6;
    S.CodeEditCommentFGColor = 7;
    S.CodeEditCommentBGColor = 8;
    S.CodeEditNumFGColor = 9;
    S.CodeEditNumBGColor = 10;
    S.CodeEditIdentFGColor = 11;
    S.CodeEditIdentBGColor = 12;
    S.CodeEditKeyFGColor = 13;
    S.CodeEditKeyBGColor = 14;
    S.CodeEditTblFGColor = 0;
    S.CodeEditTblBGColor = 1;
    S.CodeEditStrStyle = 1;
    S.CodeEditNumStyle = 2;
    S.CodeEditCommentStyle = 3;
    S.CodeEditIdentStyle = 4;
    S.CodeEditKeyStyle = 5;
    S.CodeEditTblStyle = 6;

    S.LastAddWizardDBEngine = dbtFireDAC;
    S.LastExportType = retPdf;
    // A quarter is exact in binary, so the date can come back without a rounding difference in the
    // text.
    S.NewVersionNotifyPrevDate = 45123.25;
    S.ExportTextSeparator = QStringLiteral(";");
    S.CodeEditFontName = QStringLiteral("DejaVu Sans Mono");
    S.CodeEditFontSize = 13;
        // Brings the window in line with the new values before WriteReg runs, so the window's
        // state and Settings agree when the file is written.
        Window.ApplySettingsToWindow();
        Window.WriteReg();
    }
    const QByteArray Written = FileBytes(Config.SettingsFile());
    // Two empty results would compare equal at the end, so the first file must have content for
    // the comparison to mean anything.
    ASSERT_FALSE(Written.isEmpty());
    // Back to the defaults, so the values checked below can come from the file alone and not from
    // what is left in memory.
    Settings = TProgramSettings();
    {
        TForm1 Window;
        Window.ReadReg();
        // Direct checks on values of different kinds (enumerations, a date, a width tied to
        // another width, a style) beside the comparison of the two files.
        EXPECT_EQ(Settings.LastAddWizardDBEngine, dbtFireDAC);
        EXPECT_EQ(Settings.LastExportType, retPdf);
        EXPECT_DOUBLE_EQ(Settings.NewVersionNotifyPrevDate, 45123.25);
        EXPECT_EQ(Settings.DescriptionColWidth, 121);
        EXPECT_EQ(Settings.CodeEditTblStyle, 6);
        Window.WriteReg();
    }
    Settings = TProgramSettings();
    // Taken after the second WriteReg: a value that was read wrongly, or changed by a read fix,
    // makes the two files differ.
    EXPECT_EQ(FileBytes(Config.SettingsFile()), Written);
}

// Values written at exit are those read at the next start; a settings file that cannot be
// written leaves the program going on.
TEST(Settings, WrittenAtExitReadAtNextStart)
{
    TConfigDir Config;
    {
        TForm1 Window;
        // Assigned after the window exists, and written by an explicit WriteReg instead of by
        // closing the window.
        Settings.CodeEditFontSize = 13;
        Settings.CodeEditFontName = QStringLiteral("DejaVu Sans Mono");
        Settings.ExportTextSeparator = QStringLiteral(";");
        Settings.LastExportFolder = QStringLiteral("/srv/Archiv Übersicht");
        Settings.IntegratedPreview = false;
        Settings.CodeEditKeyFGColor = 3;
        Window.WriteReg();
    }
    // Without this the checks below would pass on the values still in memory, even if nothing had
    // been written.
    Settings = TProgramSettings();
    {
        TForm1 Window;
        Window.ReadReg();
        EXPECT_EQ(Settings.CodeEditFontSize, 13);
        EXPECT_EQ(Settings.CodeEditFontName, QStringLiteral("DejaVu Sans Mono"));
        EXPECT_EQ(Settings.ExportTextSeparator, QStringLiteral(";"));
        EXPECT_EQ(Settings.LastExportFolder, QStringLiteral("/srv/Archiv Übersicht"));
        EXPECT_FALSE(Settings.IntegratedPreview);
        EXPECT_EQ(Settings.CodeEditKeyFGColor, 3);
    }
    Settings = TProgramSettings();

    // The settings file's place taken by a folder: writing fails quietly.
    TConfigDir Broken;
    // mkpath creates a folder at the very path of the settings file, so the file cannot be opened
    // for writing there, whatever rights the user running the test has.
    QDir().mkpath(Broken.SettingsFile());
    TForm1 Other;
    // Passes by returning: an exception leaving WriteReg would fail the test here.
    Other.WriteReg();
    TkmSettingsStore Store;
    // The store reports the failure through its return value, and the folder must still be there
    // afterwards, not replaced by a file.
    EXPECT_FALSE(Store.Flush());
    EXPECT_TRUE(QFileInfo(Broken.SettingsFile()).isDir());
}

// Hostile settings files: every number is range-checked before the program computes with it.
// Rectangles of any size or order, and coordinates at the ends of the 32-bit range, give a window
// inside the primary monitor's work area (the program is started with each file and shown);
// counters at the ends of the range neither overflow nor go negative; sizes, pages and dates out
// of range take their defaults or limits.
TEST(Settings, HostileValuesAreBoundedBeforeUse)
{
    // The ends of the 32-bit range as texts. Their difference is 4294967295, so a width computed
    // from the two in 32 bits would overflow.
    const QString Max = QStringLiteral("2147483647");
    const QString Min = QStringLiteral("-2147483648");
    struct TCase {
        const char* Label;
        // Texts and not numbers, so that rows can hold what no integer can, such as nan. Names a
        // row leaves out stay missing: the row with right at the lowest value stores neither top
        // nor bottom.
        QList<std::tuple<const char*, const char*, QString>> Values;  // section, name, text
    };
    const QList<TCase> Cases = {
        {"huge rectangle", {{"Placement", "MainLeft", QStringLiteral("0")}, {"Placement", "MainTop", QStringLiteral("0")},
                            {"Placement", "MainRight", Max}, {"Placement", "MainBottom", Max}}},
        {"right at the lowest value", {{"Placement", "MainLeft", QStringLiteral("10")}, {"Placement", "MainRight", Min}}},
        {"both ends", {{"Placement", "MainLeft", Min}, {"Placement", "MainTop", Min},
                       {"Placement", "MainRight", Max}, {"Placement", "MainBottom", Max}}},
        {"larger than the screen", {{"Placement", "MainLeft", QStringLiteral("100")}, {"Placement", "MainTop", QStringLiteral("50")},
                                    {"Placement", "MainRight", QStringLiteral("900000")},
                                    {"Placement", "MainBottom", QStringLiteral("900000")}}},
        {"reversed", {{"Placement", "MainLeft", QStringLiteral("600")}, {"Placement", "MainTop", QStringLiteral("400")},
                      {"Placement", "MainRight", QStringLiteral("100")}, {"Placement", "MainBottom", QStringLiteral("50")}}},
        {"counters at the top", {{"Settings", "Run3", Max}, {"Settings", "Run2", Max}}},
        {"counters at the bottom", {{"Settings", "Run3", Min}, {"Settings", "Run2", Min}}},
        {"sizes and pages", {{"Settings", "Report Grid Size", Max}, {"CodeEditor", "CodeEditFontSize", Max},
                             {"Settings", "DescriptionColWidth", Min}, {"Settings", "ExportPageEnd", Max},
                             {"Settings", "ExportPageStart", Min}}},
        {"dates", {{"Settings", "NewVersionNotifyPrevDate", QStringLiteral("1e308")}}},
        {"dates", {{"Settings", "NewVersionNotifyPrevDate", QStringLiteral("nan")}}},
        {"dates", {{"Settings", "NewVersionNotifyPrevDate", QStringLiteral("-inf")}}},
    };
    EnterBuildProgramInEnglish();
    const QRect Work = QGuiApplication::primaryScreen()->availableGeometry();
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Label);
        TConfigDir Config;
        // Takes the program's messages during the case; the last check of the loop expects none,
        // so the values have to be bounded without asking the user.
        TPromptScript Script;
        for (const auto& [Section, Name, Text] : C.Values)
            Put(QLatin1String(Section), QLatin1String(Name), Text);
        // Settings is global, so each case starts from the defaults and not from the values
        // bounded in the case before.
        Settings = TProgramSettings();
        // The order of a program start: the stored values are loaded first, then the counter is
        // raised and stored, and the window is built further down.
        LoadStartupValues(false);
        StoreStartCounter();
        // The lower limit is 1 because this start itself counts, even when Run3 is missing or at
        // the bottom of the range; DesignerOpenCount may stay at 0.
        EXPECT_GE(StartCounter, 1);
        EXPECT_LE(StartCounter, 10000);
        EXPECT_GE(DesignerOpenCount, 0);
        EXPECT_LE(DesignerOpenCount, 10000);
        {
            TkmSettingsStore Store;
            // The default 0 lies outside the counter's range of 1 to 10000, so a counter that was
            // not stored cannot pass.
            EXPECT_EQ(Store.ReadInteger(Sec, QStringLiteral("Run3"), 0), StartCounter);
        }
        TForm1 Window;
        // Looks at the bounded values in Settings, not at the window's geometry; the size of the
        // window itself is checked below.
        const QRect Stored(QPoint(Settings.MainLeft, Settings.MainTop),
                           QPoint(Settings.MainRight - 1, Settings.MainBottom - 1));
        EXPECT_TRUE(Work.contains(Stored)) << Stored.x() << "," << Stored.y() << " " << Stored.width() << "x"
                                           << Stored.height();
        EXPECT_FALSE(Stored.isEmpty());
        // The window may be larger than the work area just as far as its own minimum size demands,
        // which matters on a small test screen.
        EXPECT_LE(Window.width(), std::max(Work.width(), Window.minimumWidth()));
        EXPECT_LE(Window.height(), std::max(Work.height(), Window.minimumHeight()));
        // These limits are checked for all cases, so a file that is bad in one place must not
        // disturb the other settings either.
        EXPECT_GE(Settings.ReportGridSize, 1);
        EXPECT_LE(Settings.ReportGridSize, 100);
        EXPECT_GE(Settings.CodeEditFontSize, 4);
        EXPECT_LE(Settings.CodeEditFontSize, 96);
        EXPECT_GE(Settings.DescriptionColWidth, 0);
        EXPECT_LE(Settings.DescriptionColWidth, 10000);
        EXPECT_GE(Settings.ExportPageStart, 1);
        EXPECT_LE(Settings.ExportPageEnd, 1000000);
        // Each date row needs another part of these checks: nan and -inf are not finite, while
        // 1e308 is finite and is caught by the upper limit.
        EXPECT_TRUE(std::isfinite(Settings.NewVersionNotifyPrevDate));
        EXPECT_GE(Settings.NewVersionNotifyPrevDate, 0);
        EXPECT_LT(Settings.NewVersionNotifyPrevDate, 2958466.0);
        EXPECT_TRUE(Script.Shown().isEmpty());
    }
    Settings = TProgramSettings();
    // The counters and the program folder are globals outside Settings, so they are reset one by
    // one for the tests that follow.
    StartCounter = 0;
    DesignerOpenCount = 0;
    SetProgramFolder(QString());
}

// The placement fix alone, in 64 bits: any four stored values give a non-empty rectangle in the
// primary monitor's work area; one that fits stays where it was.
TEST(Settings, WindowRectFitsTheWorkArea)
{
    const QRect Work = QGuiApplication::primaryScreen()->availableGeometry();
    // Held in 64 bits, so the sums here and the edges handed to WindowRect do not wrap at the ends
    // of the 32-bit range.
    const qint64 Lo = std::numeric_limits<qint32>::min(), Hi = std::numeric_limits<qint32>::max();
    // Nine values for each of four edges make 6561 rectangles, among them reversed ones, ones of
    // no width (left equal to right) and ones reaching over the whole 32-bit range.
    const qint64 Values[] = {Lo, Lo + 1, -1, 0, 1, 200, Work.width(), Hi - 1, Hi};
    for (qint64 L : Values)
        for (qint64 T : Values)
            for (qint64 R : Values)
                for (qint64 B : Values) {
                    const QRect Fit = SettingsFixes::WindowRect(L, T, R, B);
                    // ASSERT stops at the first bad combination and prints its four values; EXPECT
                    // could fill the log with thousands of lines.
                    ASSERT_TRUE(Work.contains(Fit) && !Fit.isEmpty()) << L << " " << T << " " << R << " " << B;
                }
    // Half the work area's size, 10 pixels in from its corner. With a work area 1920 wide starting
    // at 0, left is 10 and the right edge passed on is 970, so nothing needs to move.
    const QRect Inside(Work.left() + 10, Work.top() + 10, Work.width() / 2, Work.height() / 2);
    EXPECT_EQ(SettingsFixes::WindowRect(Inside.left(), Inside.top(), Inside.left() + Inside.width(),
                                        Inside.top() + Inside.height()),
              Inside);
    // Larger than the work area: cut to its size and moved into it.
    EXPECT_EQ(SettingsFixes::WindowRect(Work.left() + 5, Work.top() + 5, Work.left() + 5 + 3 * Work.width(),
                                        Work.top() + 5 + 3 * Work.height()),
              Work);
    // StartCount adds the current start and keeps the result between 1 and the limit: the largest
    // value gives 10000 instead of wrapping to a negative number, the smallest gives 1, and 41
    // gives 42.
    EXPECT_EQ(SettingsFixes::StartCount(std::numeric_limits<qint32>::max(), 10000), 10000);
    EXPECT_EQ(SettingsFixes::StartCount(std::numeric_limits<qint32>::min(), 10000), 1);
    EXPECT_EQ(SettingsFixes::StartCount(41, 10000), 42);
}
