// The program settings: the start-up values, ReadReg and WriteReg, the window placement.
#include "Unit1.h"

#include "kmFormUtils.h"
#include "kmLang.h"
#include "kmReportRepository.h"
#include "kmRtlFloat.h"
#include "kmSettingsStore.h"
#include "kmStringGrid.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <utility>
#include <cmath>

TProgramSettings Settings;
qint32 StartCounter = 0;
qint32 DesignerOpenCount = 0;
QString EditLockPassword;

QString ProductName() { return QStringLiteral("Kestrimund"); }
QString ProgramVersion() { return QStringLiteral(KM_PROGRAM_VERSION); }
qint32 ProgramMajorVersion() { return ProgramVersion().section(QLatin1Char('.'), 0, 0).toInt(); }
QString WebSiteAddress() { return QStringLiteral(KM_WEB_SITE); }

namespace {

const QString SecPlacement = QStringLiteral("Placement");
const QString SecSettings = QStringLiteral("Settings");
const QString SecCodeEditor = QStringLiteral("CodeEditor");

constexpr qint32 MaxStartCounter = 10000;
// Set by LoadStartupValues for a start that is counted, until StoreStartCounter has stored it.
bool StartCounterToStore = false;
constexpr qint32 MinPaneWidth = 152;
constexpr qint32 MaxPaneWidth = 500;
constexpr qint32 DefaultPaneWidth = 290;

// Palette indexes the editor options offer: 16 text colours, 24 background colours, and -1 for
// the editor's own colour; styles are bit sets of four flags.
qint32 ForegroundIndex(qint32 V, qint32 Fallback) { return V == -1 || (V >= 0 && V <= 15) ? V : Fallback; }
qint32 BackgroundIndex(qint32 V, qint32 Fallback) { return V == -1 || (V >= 0 && V <= 23) ? V : Fallback; }
qint32 StyleBits(qint32 V, qint32 Fallback) { return V >= 0 && V <= 15 ? V : Fallback; }

// The character set preselected for a language: Cyrillic for Ukrainian, else the default one.
qint32 DefaultCharsetFor(qint32 Lang) { return Lang == 1 ? 15 : 1; }

} // namespace

bool SettingsFixes::NoMonitorHolds(const QRect& Rect)
{
    const QList<QScreen*> Screens = QGuiApplication::screens();
    QScreen* Primary = QGuiApplication::primaryScreen();
    QScreen* Holder = nullptr;
    qint64 Best = 0;
    for (QScreen* S : Screens) {
        const QRect I = S->geometry().intersected(Rect);
        const qint64 Area = qint64(I.width()) * I.height();
        if (!I.isEmpty() && Area > Best) {
            Best = Area;
            Holder = S;
        }
    }
    return Holder == nullptr || Holder != Primary;
}

QRect SettingsFixes::WindowRect(qint64 Left, qint64 Top, qint64 Right, qint64 Bottom)
{
    QScreen* Primary = QGuiApplication::primaryScreen();
    const QRect Work = Primary ? Primary->availableGeometry() : QRect(0, 0, 800, 600);
    // Coordinates beyond any desktop are not taken for a rectangle at all.
    constexpr qint64 Far = 1 << 20;
    auto Near = [](qint64 V) { return V >= -Far && V <= Far; };
    if (!Near(Left) || !Near(Top) || !Near(Right) || !Near(Bottom) || Right <= Left || Bottom <= Top)
        return Work;
    const QRect Stored(QPoint(int(Left), int(Top)), QPoint(int(Right - 1), int(Bottom - 1)));
    if (NoMonitorHolds(Stored))
        return Work;
    const int W = int(std::min<qint64>(Right - Left, Work.width()));
    const int H = int(std::min<qint64>(Bottom - Top, Work.height()));
    const int X = std::clamp(Stored.left(), Work.left(), Work.left() + Work.width() - W);
    const int Y = std::clamp(Stored.top(), Work.top(), Work.top() + Work.height() - H);
    return QRect(X, Y, W, H);
}

qint32 SettingsFixes::StartCount(qint32 Stored, qint32 MaxStart)
{
    return std::clamp(Stored, 0, MaxStart - 1) + 1;
}

qint32 SettingsFixes::HistoryCount(qint32 V) { return std::clamp(V, 4, 254); }
qint32 SettingsFixes::FolderDriver(qint32 V) { return V >= 0 && V <= 4 ? V : 0; }
qint32 SettingsFixes::Charset(qint32 V, qint32 Lang)
{
    return V >= 0 && V <= 18 ? V : (Lang == 1 || Lang == 2 ? 15 : 1);
}
qint32 SettingsFixes::CellDiff(qint32 V) { return std::clamp(V, 0, 12); }
qint32 SettingsFixes::PaneWidth(qint32 V) { return std::clamp(V, MinPaneWidth, MaxPaneWidth); }
QString SettingsFixes::Separator(const QString& V) { return V.isEmpty() ? QStringLiteral("\t") : V.left(1); }

void LoadStartupValues(bool Unattended)
{
    StartedWithParameters = QGuiApplication::arguments().size() > 1;
    TkmSettingsStore Store;
    LanguageIndex = Store.ReadInteger(SecSettings, QStringLiteral("Language"), 0);
    if (LanguageIndex < 0 || LanguageIndex >= LanguageCount)
        LanguageIndex = 0;
    LoadLanguagePack(true, LanguageIndex);
    StartCounter = SettingsFixes::StartCount(Store.ReadInteger(SecSettings, QStringLiteral("Run3"), 0), MaxStartCounter);
    // An unattended run leaves the user's settings as they were. Any other start is stored by
    // StoreStartCounter once the window is on the screen: writing the settings file safely waits
    // for the disk, which can take tens of milliseconds that the first frame need not wait for.
    StartCounterToStore = !Unattended;
    // Counted up once a designer session: kept where counting can not overflow.
    DesignerOpenCount = std::clamp(Store.ReadInteger(SecSettings, QStringLiteral("Run2"), 0), 0, MaxStartCounter);
    EditLockPassword = Store.ReadString(SecSettings, QStringLiteral("Edit"), QString());
}

void StoreStartCounter()
{
    if (!std::exchange(StartCounterToStore, false))
        return;
    TkmSettingsStore Store;
    Store.WriteInteger(SecSettings, QStringLiteral("Run3"), StartCounter);
    Store.Flush();
}

// Every stored value once: its section, key, member and default. Reading takes each value into
// its member, put right by its fix where it has one (a fix gets the value and its default);
// writing stores each member under its key, in the format its reader takes.
namespace {

using TFix = qint32 (*)(qint32 Value, qint32 Default);

class TSettingsReader {
public:
    explicit TSettingsReader(TkmSettingsStore& Store) : FStore(Store) {}
    void Bool(const QString& Sec, const char* Key, bool& Member, bool Def)
    {
        Member = FStore.ReadBool(Sec, QLatin1String(Key), Def);
    }
    void Int(const QString& Sec, const char* Key, qint32& Member, qint32 Def, TFix Fix = nullptr)
    {
        const qint32 V = FStore.ReadInteger(Sec, QLatin1String(Key), Def);
        Member = Fix ? Fix(V, Def) : V;
    }
    void Str(const QString& Sec, const char* Key, QString& Member, const QString& Def,
             QString (*Fix)(const QString&) = nullptr)
    {
        const QString V = FStore.ReadString(Sec, QLatin1String(Key), Def);
        Member = Fix ? Fix(V) : V;
    }
    // A value stored as text and held converted.
    template <class T>
    void Text(const QString& Sec, const char* Key, T& Member, const QString& Def, T (*FromText)(const QString&),
              QString (*)(T))
    {
        Member = FromText(FStore.ReadString(Sec, QLatin1String(Key), Def));
    }

private:
    TkmSettingsStore& FStore;
};

class TSettingsWriter {
public:
    explicit TSettingsWriter(TkmSettingsStore& Store) : FStore(Store) {}
    void Bool(const QString& Sec, const char* Key, bool& Member, bool) { FStore.WriteBool(Sec, QLatin1String(Key), Member); }
    void Int(const QString& Sec, const char* Key, qint32& Member, qint32, TFix = nullptr)
    {
        FStore.WriteInteger(Sec, QLatin1String(Key), Member);
    }
    void Str(const QString& Sec, const char* Key, QString& Member, const QString&,
             QString (*Fix)(const QString&) = nullptr)
    {
        FStore.WriteString(Sec, QLatin1String(Key), Fix ? Fix(Member) : Member);
    }
    template <class T>
    void Text(const QString& Sec, const char* Key, T& Member, const QString&, T (*)(const QString&),
              QString (*ToText)(T))
    {
        FStore.WriteString(Sec, QLatin1String(Key), ToText(Member));
    }

private:
    TkmSettingsStore& FStore;
};

TDbEngine DbEngineFromText(const QString& S) { return StrToDbEngine(S); }
QString DbEngineText(TDbEngine E) { return DbEngineToStr(E); }
TkmReportExportType ExportTypeFromText(const QString& S) { return ExportFormatFromName(S); }
QString ExportTypeText(TkmReportExportType T) { return ExportFormatName(T); }
// A date that is not a number, or none of the calendar (before 1899-12-30 or after 9999-12-31),
// counts as never.
double DateFromText(const QString& S)
{
    const double D = StrToFloatDef(S, 0);
    return std::isfinite(D) && D >= 0 && D < 2958466.0 ? D : 0;
}
QString DateText(double D) { return FloatToStr(D); }

qint32 HistoryFix(qint32 V, qint32) { return SettingsFixes::HistoryCount(V); }
qint32 FolderDriverFix(qint32 V, qint32) { return SettingsFixes::FolderDriver(V); }
qint32 CharsetFix(qint32 V, qint32) { return SettingsFixes::Charset(V, LanguageIndex); }
qint32 CellDiffFix(qint32 V, qint32) { return SettingsFixes::CellDiff(V); }
qint32 PaneWidthFix(qint32 V, qint32) { return SettingsFixes::PaneWidth(V); }
qint32 PageFix(qint32 V, qint32) { return std::clamp(V, 1, 1000000); }
// A value outside its range takes its default.
template <qint32 Low, qint32 High>
qint32 RangeFix(qint32 V, qint32 Def)
{
    return V >= Low && V <= High ? V : Def;
}
// Window coordinates: any screen lies well within a million pixels of the origin.
constexpr qint32 FarCoordinate = 1 << 20;
qint32 CoordinateFix(qint32 V, qint32 Def) { return RangeFix<-FarCoordinate, FarCoordinate>(V, Def); }
qint32 ForegroundFix(qint32 V, qint32 Def) { return ForegroundIndex(V, Def); }
qint32 BackgroundFix(qint32 V, qint32 Def) { return BackgroundIndex(V, Def); }
qint32 StyleFix(qint32 V, qint32 Def) { return StyleBits(V, Def); }

// The window's normal rectangle is the default of the placement.
template <class TIo>
void ExchangeSettings(TIo& Io, TProgramSettings& S, const QRect& Normal)
{
    const QString& P = SecPlacement;
    Io.Int(P, "MainLeft", S.MainLeft, Normal.left(), CoordinateFix);
    Io.Int(P, "MainTop", S.MainTop, Normal.top(), CoordinateFix);
    Io.Int(P, "MainRight", S.MainRight, Normal.left() + Normal.width(), CoordinateFix);
    Io.Int(P, "MainBottom", S.MainBottom, Normal.top() + Normal.height(), CoordinateFix);
    Io.Bool(P, "MainMaximized", S.MainMaximized, false);

    const QString& G = SecSettings;
    const TProgramSettings D;
    Io.Str(G, "LastRepository", S.LastRepository, D.LastRepository);
    Io.Str(G, "LastReport", S.LastReport, D.LastReport);
    Io.Str(G, "LastAddWizardDBName", S.LastAddWizardDBName, QString());
    Io.Text(G, "LastAddWizardDBEngine", S.LastAddWizardDBEngine, QStringLiteral("ADO"), DbEngineFromText, DbEngineText);
    Io.Bool(G, "Stretch printing", S.StretchPrinting, false);
    Io.Bool(G, "Show extension", S.ShowExtension, true);
    Io.Bool(G, "Show icons", S.ShowIcons, true);
    Io.Bool(G, "Full description", S.FullDescription, false);
    Io.Bool(G, "Show report warnings", S.ShowReportWarnings, true);
    Io.Bool(G, "Make backup", S.MakeBackup, true);
    Io.Bool(G, "Close dataset after formatting", S.CloseDatasetAfterFormatting, false);
    Io.Bool(G, "NewVersionNotify", S.NewVersionNotify, true);
    Io.Str(G, "NewVersionNotifyPrevVersion", S.NewVersionNotifyPrevVersion, QString());
    Io.Text(G, "NewVersionNotifyPrevDate", S.NewVersionNotifyPrevDate, QStringLiteral("0"), DateFromText, DateText);
    Io.Bool(G, "Flat buttons", S.FlatButtons, false);
    Io.Bool(G, "Flat tool buttons", S.FlatToolButtons, false);
    QScreen* Screen = QGuiApplication::primaryScreen();
    Io.Bool(G, "Shadow objects", S.ShadowObjects, Screen ? Screen->depth() > 8 : true);
    Io.Bool(G, "SQLCompletion", S.SQLCompletion, true);
    Io.Bool(G, "FieldNamesCompletion", S.FieldNamesCompletion, true);
    Io.Bool(G, "TableNamesCompletion", S.TableNamesCompletion, true);
    Io.Str(G, "LastDbEngine", S.LastDbEngine, QStringLiteral("ADO"));
    Io.Str(G, "LastDbKind", S.LastDbKind, QStringLiteral("FILE"));
    Io.Int(G, "LastADOFolderDriver", S.LastADOFolderDriver, 0, FolderDriverFix);
    Io.Int(G, "DB History Count", S.DBHistoryCount, 60, HistoryFix);
    Io.Int(G, "Repository Count", S.RepositoryCount, 40, HistoryFix);
    Io.Int(G, "Default Charset", S.DefaultCharset, DefaultCharsetFor(LanguageIndex), CharsetFix);
    Io.Int(G, "Report Grid Size", S.ReportGridSize, 8, RangeFix<1, 100>);
    Io.Bool(G, "RepToolbarStandard", S.RepToolbarStandard, true);
    Io.Bool(G, "RepToolbarFormat", S.RepToolbarFormat, true);
    Io.Bool(G, "RepToolbarLines", S.RepToolbarLines, true);
    Io.Bool(G, "RepToolbarPalette", S.RepToolbarPalette, true);
    Io.Bool(G, "RepToolbarInsp", S.RepToolbarInsp, true);
    Io.Bool(G, "RepToolbarTree", S.RepToolbarTree, true);
    Io.Bool(G, "Report Hints", S.ReportHints, true);
    Io.Bool(G, "Report Show Grid", S.ReportShowGrid, false);
    Io.Bool(G, "Report Band Labels", S.ReportBandLabels, false);
    Io.Bool(G, "Report Inverse", S.ReportInverse, false);
    Io.Bool(G, "Report Include Template File", S.ReportIncludeTemplateFile, false);
    Io.Bool(G, "Report Page Numbering", S.ReportPageNumbering, true);
    Io.Bool(G, "Can Edit", S.CanEdit, true);
    Io.Bool(G, "Integrated Preview", S.IntegratedPreview, true);
    Io.Text(G, "LastExportType", S.LastExportType, QStringLiteral("STT"), ExportTypeFromText, ExportTypeText);
    Io.Str(G, "LastExportFolder", S.LastExportFolder, QString());
    Io.Bool(G, "ExportOpenFile", S.ExportOpenFile, true);
    Io.Bool(G, "ExportGrayScale", S.ExportGrayScale, false);
    Io.Bool(G, "ExportSeparateFiles", S.ExportSeparateFiles, false);
    Io.Bool(G, "ExportSeparatePages", S.ExportSeparatePages, false);
    Io.Int(G, "ExportHorzCellDiff", S.ExportHorzCellDiff, 2, CellDiffFix);
    Io.Int(G, "ExportVertCellDiff", S.ExportVertCellDiff, 2, CellDiffFix);
    Io.Str(G, "ExportTextSeparator", S.ExportTextSeparator, QStringLiteral("\t"), SettingsFixes::Separator);
    Io.Str(G, "ExportLineSeparator", S.ExportLineSeparator, QStringLiteral("\r\n"));
    Io.Str(G, "ExportEncoding", S.ExportEncoding, QStringLiteral("UTF-8"));
    Io.Int(G, "ExportPageStart", S.ExportPageStart, 1, PageFix);
    Io.Int(G, "ExportPageEnd", S.ExportPageEnd, 1, PageFix);
    Io.Str(G, "ExportTargetImageFormat", S.ExportTargetImageFormat, QStringLiteral("PNG"));
    Io.Str(G, "ExportLayout", S.ExportLayout, QStringLiteral("DIVISIONS"));
    Io.Bool(G, "ExportSuppressBlankRows", S.ExportSuppressBlankRows, false);
    Io.Bool(G, "ExportSuppressBlankCols", S.ExportSuppressBlankCols, false);
    Io.Int(G, "LeftPaneWidth", S.LeftPaneWidth, DefaultPaneWidth, PaneWidthFix);
    // Read after the pane's width, whose part it is by default.
    Io.Int(G, "DescriptionColWidth", S.DescriptionColWidth, S.LeftPaneWidth * 2 / 5, RangeFix<0, 10000>);

    const QString& E = SecCodeEditor;
    Io.Int(E, "CodeEditDefaultFGColor", S.CodeEditDefaultFGColor, -1, ForegroundFix);
    Io.Int(E, "CodeEditDefaultBGColor", S.CodeEditDefaultBGColor, -1, BackgroundFix);
    Io.Int(E, "CodeEditErrLineFGColor", S.CodeEditErrLineFGColor, 15, ForegroundFix);
    Io.Int(E, "CodeEditErrLineBGColor", S.CodeEditErrLineBGColor, 9, BackgroundFix);
    Io.Int(E, "CodeEditStrFGColor", S.CodeEditStrFGColor, 12, ForegroundFix);
    Io.Int(E, "CodeEditStrBGColor", S.CodeEditStrBGColor, -1, BackgroundFix);
    Io.Int(E, "CodeEditCommentFGColor", S.CodeEditCommentFGColor, 9, ForegroundFix);
    Io.Int(E, "CodeEditCommentBGColor", S.CodeEditCommentBGColor, -1, BackgroundFix);
    Io.Int(E, "CodeEditNumFGColor", S.CodeEditNumFGColor, 12, ForegroundFix);
    Io.Int(E, "CodeEditNumBGColor", S.CodeEditNumBGColor, -1, BackgroundFix);
    Io.Int(E, "CodeEditIdentFGColor", S.CodeEditIdentFGColor, -1, ForegroundFix);
    Io.Int(E, "CodeEditIdentBGColor", S.CodeEditIdentBGColor, -1, BackgroundFix);
    Io.Int(E, "CodeEditKeyFGColor", S.CodeEditKeyFGColor, 6, ForegroundFix);
    Io.Int(E, "CodeEditKeyBGColor", S.CodeEditKeyBGColor, -1, BackgroundFix);
    Io.Int(E, "CodeEditTblFGColor", S.CodeEditTblFGColor, 3, ForegroundFix);
    Io.Int(E, "CodeEditTblBGColor", S.CodeEditTblBGColor, -1, BackgroundFix);
    Io.Int(E, "CodeEditStrStyle", S.CodeEditStrStyle, 0, StyleFix);
    Io.Int(E, "CodeEditNumStyle", S.CodeEditNumStyle, 0, StyleFix);
    Io.Int(E, "CodeEditCommentStyle", S.CodeEditCommentStyle, 2, StyleFix);
    Io.Int(E, "CodeEditIdentStyle", S.CodeEditIdentStyle, 0, StyleFix);
    Io.Int(E, "CodeEditKeyStyle", S.CodeEditKeyStyle, 1, StyleFix);
    Io.Int(E, "CodeEditTblStyle", S.CodeEditTblStyle, 1, StyleFix);
    Io.Str(E, "CodeEditFontName", S.CodeEditFontName, QStringLiteral("Courier New"));
    Io.Int(E, "CodeEditFontSize", S.CodeEditFontSize, 10, RangeFix<4, 96>);
}

} // namespace

void ReadProgramSettings(TkmSettingsStore& Store, TProgramSettings& S, const QRect& Normal)
{
    TSettingsReader Reader(Store);
    ExchangeSettings(Reader, S, Normal);
    // A rectangle that no monitor holds, or that lies on a secondary one, goes to the primary
    // monitor's work area; a larger one is cut to it.
    const QRect Placement = SettingsFixes::WindowRect(S.MainLeft, S.MainTop, S.MainRight, S.MainBottom);
    S.MainLeft = Placement.left();
    S.MainTop = Placement.top();
    S.MainRight = Placement.left() + Placement.width();
    S.MainBottom = Placement.top() + Placement.height();
}

void WriteProgramSettings(TkmSettingsStore& Store, TProgramSettings& S, const QRect& Normal)
{
    TSettingsWriter Writer(Store);
    ExchangeSettings(Writer, S, Normal);
}

void TForm1::ReadReg()
{
    TkmSettingsStore Store;
    ReadProgramSettings(Store, Settings, DefaultPlacement());
    ApplySettingsToWindow();
}

void TForm1::WriteReg()
{
    // An unattended run leaves the user's settings as they were.
    if (FUnattended)
        return;
    TakeSettingsFromWindow();
    // The repository in use, empty when none is selected. A window closed before its start chose
    // one keeps the stored choice for the next start.
    const qint32 Index = CurrentRepositoryIndex();
    if (Index >= 0 || FDeferredStartupDone) {
        Settings.LastRepository.clear();
        Settings.LastReport.clear();
    }
    if (Index >= 0) {
        Settings.LastRepository = ReportRepositoryList->Items(Index)->Name();
        const qint32 Row = Grid->Row();
        if (Row >= 1 && Row <= ReportDescrs.size()) {
            const TkmReportDescr& D = ReportDescrs[Row - 1];
            Settings.LastReport = D.FileName.isEmpty() ? D.KeyFieldValues : QFileInfo(D.FileName).fileName();
        }
    }
    // The normal rectangle, also while the window is maximized.
    const QRect N = normalGeometry();
    Settings.MainLeft = N.left();
    Settings.MainTop = N.top();
    Settings.MainRight = N.left() + N.width();
    Settings.MainBottom = N.top() + N.height();
    Settings.MainMaximized = isMaximized();

    TkmSettingsStore Store;
    Store.WriteInteger(SecSettings, QStringLiteral("Run2"), DesignerOpenCount);
    Store.WriteInteger(SecSettings, QStringLiteral("Language"), LanguageIndex);
    WriteProgramSettings(Store, Settings, N);
    Store.WriteInteger(SecSettings, QStringLiteral("Run3"), StartCounter);
    Store.WriteString(SecSettings, QStringLiteral("Edit"), EditLockPassword);
    // A settings file that cannot be written leaves the program going on.
    Store.Flush();
}

QRect TForm1::DefaultPlacement() const
{
    // A window placed before (by a caller or an earlier run) keeps its rectangle.
    if (testAttribute(Qt::WA_Moved))
        return normalGeometry();
    // The window's default position: centred on the primary screen's work area, large enough for
    // both panes, the designed size growing with the font.
    QScreen* Primary = QGuiApplication::primaryScreen();
    const QRect Work = Primary ? Primary->availableGeometry() : QRect(0, 0, 800, 600);
    const qreal Grow = std::max<qreal>(1.0, fontMetrics().height() / 14.0);
    const QSize Designed(qRound(744 * Grow), qRound(541 * Grow));
    const QSize Size = Designed.expandedTo(Work.size() * 3 / 4);
    return CentredClientRect(Size, ExpectedFrameMargins(), Work);
}

void TForm1::RestoreWindowPlacement()
{
    const QRect Fit = SettingsFixes::WindowRect(Settings.MainLeft, Settings.MainTop, Settings.MainRight,
                                                Settings.MainBottom);
    const QRect R(Fit.topLeft(), QSize(std::max(Fit.width(), minimumWidth()), std::max(Fit.height(), minimumHeight())));
    if (Settings.MainMaximized) {
        // The restore rectangle of a maximized window is the one the user left, taken as stored:
        // fitting it to a frame guessed before the window is framed would move and shrink it by
        // the guess at every start.
        setGeometry(R);
        setWindowState(windowState() | Qt::WindowMaximized);
        return;
    }
    // The frame, not only the client area, lies in the work area.
    PlaceOnWorkArea(this, R);
}
