// The program settings: the start-up values, ReadReg and WriteReg, the window placement.
#include "Unit1.h"

#include "kmLang.h"
#include "kmReportRepository.h"
#include "kmRtlFloat.h"
#include "kmSettingsStore.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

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

// The rectangle of the primary monitor's work area as left, top, right and bottom.
void PrimaryWorkArea(qint32& L, qint32& T, qint32& R, qint32& B)
{
    QScreen* Primary = QGuiApplication::primaryScreen();
    const QRect A = Primary ? Primary->availableGeometry() : QRect(0, 0, 800, 600);
    L = A.left();
    T = A.top();
    R = A.left() + A.width();
    B = A.top() + A.height();
}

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
    StartCounter = std::min(Store.ReadInteger(SecSettings, QStringLiteral("Run3"), 0) + 1, MaxStartCounter);
    StartCounter = std::max(StartCounter, 1);
    // An unattended run leaves the user's settings as they were.
    if (!Unattended) {
        Store.WriteInteger(SecSettings, QStringLiteral("Run3"), StartCounter);
        Store.Flush();
    }
    DesignerOpenCount = Store.ReadInteger(SecSettings, QStringLiteral("Run2"), 0);
    EditLockPassword = Store.ReadString(SecSettings, QStringLiteral("Edit"), QString());
}

void TForm1::ReadReg()
{
    TkmSettingsStore Store;
    TProgramSettings& S = Settings;

    // The window's normal rectangle is the default; a rectangle that no monitor holds, or that
    // lies on a secondary one, goes to the primary monitor's work area.
    const QRect N = normalGeometry();
    S.MainLeft = Store.ReadInteger(SecPlacement, QStringLiteral("MainLeft"), N.left());
    S.MainTop = Store.ReadInteger(SecPlacement, QStringLiteral("MainTop"), N.top());
    S.MainRight = Store.ReadInteger(SecPlacement, QStringLiteral("MainRight"), N.left() + N.width());
    S.MainBottom = Store.ReadInteger(SecPlacement, QStringLiteral("MainBottom"), N.top() + N.height());
    S.MainMaximized = Store.ReadBool(SecPlacement, QStringLiteral("MainMaximized"), false);
    if (SettingsFixes::NoMonitorHolds(QRect(QPoint(S.MainLeft, S.MainTop), QPoint(S.MainRight - 1, S.MainBottom - 1))))
        PrimaryWorkArea(S.MainLeft, S.MainTop, S.MainRight, S.MainBottom);

    auto Str = [&](const char* Name, const QString& Def) {
        return Store.ReadString(SecSettings, QLatin1String(Name), Def);
    };
    auto Bool = [&](const char* Name, bool Def) { return Store.ReadBool(SecSettings, QLatin1String(Name), Def); };
    auto Int = [&](const char* Name, qint32 Def) { return Store.ReadInteger(SecSettings, QLatin1String(Name), Def); };

    const TProgramSettings D;
    S.LastRepository = Str("LastRepository", D.LastRepository);
    S.LastAddWizardDBName = Str("LastAddWizardDBName", QString());
    S.LastAddWizardDBEngine = StrToDbEngine(Str("LastAddWizardDBEngine", QStringLiteral("ADO")));
    S.StretchPrinting = Bool("Stretch printing", false);
    S.ShowExtension = Bool("Show extension", true);
    S.ShowIcons = Bool("Show icons", true);
    S.FullDescription = Bool("Full description", false);
    S.ShowReportWarnings = Bool("Show report warnings", true);
    S.MakeBackup = Bool("Make backup", true);
    S.CloseDatasetAfterFormatting = Bool("Close dataset after formatting", false);
    S.NewVersionNotify = Bool("NewVersionNotify", true);
    S.NewVersionNotifyPrevVersion = Str("NewVersionNotifyPrevVersion", QString());
    // A date that is not a number counts as never.
    S.NewVersionNotifyPrevDate = StrToFloatDef(Str("NewVersionNotifyPrevDate", QStringLiteral("0")), 0);
    S.FlatButtons = Bool("Flat buttons", false);
    S.FlatToolButtons = Bool("Flat tool buttons", false);
    QScreen* Screen = QGuiApplication::primaryScreen();
    S.ShadowObjects = Bool("Shadow objects", Screen ? Screen->depth() > 8 : true);
    S.SQLCompletion = Bool("SQLCompletion", true);
    S.FieldNamesCompletion = Bool("FieldNamesCompletion", true);
    S.TableNamesCompletion = Bool("TableNamesCompletion", true);
    S.LastDbEngine = Str("LastDbEngine", QStringLiteral("ADO"));
    S.LastDbKind = Str("LastDbKind", QStringLiteral("FILE"));
    S.LastADOFolderDriver = SettingsFixes::FolderDriver(Int("LastADOFolderDriver", 0));
    S.DBHistoryCount = SettingsFixes::HistoryCount(Int("DB History Count", 60));
    S.RepositoryCount = SettingsFixes::HistoryCount(Int("Repository Count", 40));
    S.DefaultCharset = SettingsFixes::Charset(Int("Default Charset", DefaultCharsetFor(LanguageIndex)), LanguageIndex);
    S.ReportGridSize = Int("Report Grid Size", 8);
    S.RepToolbarStandard = Bool("RepToolbarStandard", true);
    S.RepToolbarFormat = Bool("RepToolbarFormat", true);
    S.RepToolbarLines = Bool("RepToolbarLines", true);
    S.RepToolbarPalette = Bool("RepToolbarPalette", true);
    S.RepToolbarInsp = Bool("RepToolbarInsp", true);
    S.RepToolbarTree = Bool("RepToolbarTree", true);
    S.ReportHints = Bool("Report Hints", true);
    S.ReportShowGrid = Bool("Report Show Grid", false);
    S.ReportBandLabels = Bool("Report Band Labels", false);
    S.ReportInverse = Bool("Report Inverse", false);
    S.ReportIncludeTemplateFile = Bool("Report Include Template File", false);
    S.ReportPageNumbering = Bool("Report Page Numbering", true);
    S.CanEdit = Bool("Can Edit", true);
    S.IntegratedPreview = Bool("Integrated Preview", true);
    S.LastExportType = ExportFormatFromName(Str("LastExportType", QStringLiteral("STT")));
    S.LastExportFolder = Str("LastExportFolder", QString());
    S.ExportOpenFile = Bool("ExportOpenFile", true);
    S.ExportGrayScale = Bool("ExportGrayScale", false);
    S.ExportSeparateFiles = Bool("ExportSeparateFiles", false);
    S.ExportSeparatePages = Bool("ExportSeparatePages", false);
    S.ExportHorzCellDiff = SettingsFixes::CellDiff(Int("ExportHorzCellDiff", 2));
    S.ExportVertCellDiff = SettingsFixes::CellDiff(Int("ExportVertCellDiff", 2));
    S.ExportTextSeparator = SettingsFixes::Separator(Str("ExportTextSeparator", QStringLiteral("\t")));
    S.ExportLineSeparator = Str("ExportLineSeparator", QStringLiteral("\r\n"));
    S.ExportEncoding = Str("ExportEncoding", QStringLiteral("UTF-8"));
    S.ExportPageStart = std::max(Int("ExportPageStart", 1), 1);
    S.ExportPageEnd = std::max(Int("ExportPageEnd", 1), 1);
    S.ExportTargetImageFormat = Str("ExportTargetImageFormat", QStringLiteral("PNG"));
    S.ExportLayout = Str("ExportLayout", QStringLiteral("DIVISIONS"));
    S.ExportSuppressBlankRows = Bool("ExportSuppressBlankRows", false);
    S.ExportSuppressBlankCols = Bool("ExportSuppressBlankCols", false);
    S.LeftPaneWidth = SettingsFixes::PaneWidth(Int("LeftPaneWidth", DefaultPaneWidth));
    S.DescriptionColWidth = Int("DescriptionColWidth", S.LeftPaneWidth * 2 / 5);

    auto Fg = [&](const char* Name, qint32 Def) {
        return ForegroundIndex(Store.ReadInteger(SecCodeEditor, QLatin1String(Name), Def), Def);
    };
    auto Bg = [&](const char* Name, qint32 Def) {
        return BackgroundIndex(Store.ReadInteger(SecCodeEditor, QLatin1String(Name), Def), Def);
    };
    auto Style = [&](const char* Name, qint32 Def) {
        return StyleBits(Store.ReadInteger(SecCodeEditor, QLatin1String(Name), Def), Def);
    };
    S.CodeEditDefaultFGColor = Fg("CodeEditDefaultFGColor", -1);
    S.CodeEditDefaultBGColor = Bg("CodeEditDefaultBGColor", -1);
    S.CodeEditErrLineFGColor = Fg("CodeEditErrLineFGColor", 15);
    S.CodeEditErrLineBGColor = Bg("CodeEditErrLineBGColor", 9);
    S.CodeEditStrFGColor = Fg("CodeEditStrFGColor", 12);
    S.CodeEditStrBGColor = Bg("CodeEditStrBGColor", -1);
    S.CodeEditCommentFGColor = Fg("CodeEditCommentFGColor", 9);
    S.CodeEditCommentBGColor = Bg("CodeEditCommentBGColor", -1);
    S.CodeEditNumFGColor = Fg("CodeEditNumFGColor", 12);
    S.CodeEditNumBGColor = Bg("CodeEditNumBGColor", -1);
    S.CodeEditIdentFGColor = Fg("CodeEditIdentFGColor", -1);
    S.CodeEditIdentBGColor = Bg("CodeEditIdentBGColor", -1);
    S.CodeEditKeyFGColor = Fg("CodeEditKeyFGColor", 6);
    S.CodeEditKeyBGColor = Bg("CodeEditKeyBGColor", -1);
    S.CodeEditTblFGColor = Fg("CodeEditTblFGColor", 3);
    S.CodeEditTblBGColor = Bg("CodeEditTblBGColor", -1);
    S.CodeEditStrStyle = Style("CodeEditStrStyle", 0);
    S.CodeEditNumStyle = Style("CodeEditNumStyle", 0);
    S.CodeEditCommentStyle = Style("CodeEditCommentStyle", 2);
    S.CodeEditIdentStyle = Style("CodeEditIdentStyle", 0);
    S.CodeEditKeyStyle = Style("CodeEditKeyStyle", 1);
    S.CodeEditTblStyle = Style("CodeEditTblStyle", 1);
    S.CodeEditFontName = Store.ReadString(SecCodeEditor, QStringLiteral("CodeEditFontName"), QStringLiteral("Courier New"));
    S.CodeEditFontSize = Store.ReadInteger(SecCodeEditor, QStringLiteral("CodeEditFontSize"), 10);

    ApplySettingsToWindow();
}

void TForm1::WriteReg()
{
    // An unattended run leaves the user's settings as they were.
    if (FUnattended)
        return;
    TakeSettingsFromWindow();
    // The repository in use, empty when none is selected.
    Settings.LastRepository.clear();
    if (const qint32 Index = CurrentRepositoryIndex(); Index >= 0)
        Settings.LastRepository = ReportRepositoryList->Items(Index)->Name();
    TkmSettingsStore Store;
    const TProgramSettings& S = Settings;
    auto Str = [&](const char* Name, const QString& V) { Store.WriteString(SecSettings, QLatin1String(Name), V); };
    auto Bool = [&](const char* Name, bool V) { Store.WriteBool(SecSettings, QLatin1String(Name), V); };
    auto Int = [&](const char* Name, qint32 V) { Store.WriteInteger(SecSettings, QLatin1String(Name), V); };

    Int("Run2", DesignerOpenCount);
    Int("Language", LanguageIndex);

    Str("LastRepository", S.LastRepository);
    Str("LastAddWizardDBName", S.LastAddWizardDBName);
    Str("LastAddWizardDBEngine", DbEngineToStr(S.LastAddWizardDBEngine));
    Bool("Stretch printing", S.StretchPrinting);
    Bool("Show extension", S.ShowExtension);
    Bool("Show icons", S.ShowIcons);
    Bool("Full description", S.FullDescription);
    Bool("Show report warnings", S.ShowReportWarnings);
    Bool("Make backup", S.MakeBackup);
    Bool("Close dataset after formatting", S.CloseDatasetAfterFormatting);
    Bool("NewVersionNotify", S.NewVersionNotify);
    Str("NewVersionNotifyPrevVersion", S.NewVersionNotifyPrevVersion);
    Str("NewVersionNotifyPrevDate", FloatToStr(S.NewVersionNotifyPrevDate));
    Bool("Flat buttons", S.FlatButtons);
    Bool("Flat tool buttons", S.FlatToolButtons);
    Bool("Shadow objects", S.ShadowObjects);
    Bool("SQLCompletion", S.SQLCompletion);
    Bool("FieldNamesCompletion", S.FieldNamesCompletion);
    Bool("TableNamesCompletion", S.TableNamesCompletion);
    Str("LastDbEngine", S.LastDbEngine);
    Str("LastDbKind", S.LastDbKind);
    Int("LastADOFolderDriver", S.LastADOFolderDriver);
    Int("DB History Count", S.DBHistoryCount);
    Int("Repository Count", S.RepositoryCount);
    Int("Default Charset", S.DefaultCharset);
    Int("Report Grid Size", S.ReportGridSize);
    Bool("RepToolbarStandard", S.RepToolbarStandard);
    Bool("RepToolbarFormat", S.RepToolbarFormat);
    Bool("RepToolbarLines", S.RepToolbarLines);
    Bool("RepToolbarPalette", S.RepToolbarPalette);
    Bool("RepToolbarInsp", S.RepToolbarInsp);
    Bool("RepToolbarTree", S.RepToolbarTree);
    Bool("Report Hints", S.ReportHints);
    Bool("Report Show Grid", S.ReportShowGrid);
    Bool("Report Band Labels", S.ReportBandLabels);
    Bool("Report Inverse", S.ReportInverse);
    Bool("Report Include Template File", S.ReportIncludeTemplateFile);
    Bool("Report Page Numbering", S.ReportPageNumbering);
    Bool("Can Edit", S.CanEdit);
    Bool("Integrated Preview", S.IntegratedPreview);
    Str("LastExportType", ExportFormatName(S.LastExportType));
    Str("LastExportFolder", S.LastExportFolder);
    Bool("ExportOpenFile", S.ExportOpenFile);
    Bool("ExportGrayScale", S.ExportGrayScale);
    Bool("ExportSeparateFiles", S.ExportSeparateFiles);
    Bool("ExportSeparatePages", S.ExportSeparatePages);
    Int("ExportHorzCellDiff", S.ExportHorzCellDiff);
    Int("ExportVertCellDiff", S.ExportVertCellDiff);
    Str("ExportTextSeparator", SettingsFixes::Separator(S.ExportTextSeparator));
    Str("ExportLineSeparator", S.ExportLineSeparator);
    Str("ExportEncoding", S.ExportEncoding);
    Int("ExportPageStart", S.ExportPageStart);
    Int("ExportPageEnd", S.ExportPageEnd);
    Str("ExportTargetImageFormat", S.ExportTargetImageFormat);
    Str("ExportLayout", S.ExportLayout);
    Bool("ExportSuppressBlankRows", S.ExportSuppressBlankRows);
    Bool("ExportSuppressBlankCols", S.ExportSuppressBlankCols);
    Int("LeftPaneWidth", S.LeftPaneWidth);
    Int("DescriptionColWidth", S.DescriptionColWidth);
    Int("Run3", StartCounter);
    Str("Edit", EditLockPassword);

    // The normal rectangle, also while the window is maximized.
    const QRect N = normalGeometry();
    Settings.MainLeft = N.left();
    Settings.MainTop = N.top();
    Settings.MainRight = N.left() + N.width();
    Settings.MainBottom = N.top() + N.height();
    Settings.MainMaximized = isMaximized();
    Store.WriteInteger(SecPlacement, QStringLiteral("MainLeft"), S.MainLeft);
    Store.WriteInteger(SecPlacement, QStringLiteral("MainTop"), S.MainTop);
    Store.WriteInteger(SecPlacement, QStringLiteral("MainRight"), S.MainRight);
    Store.WriteInteger(SecPlacement, QStringLiteral("MainBottom"), S.MainBottom);
    Store.WriteBool(SecPlacement, QStringLiteral("MainMaximized"), S.MainMaximized);

    auto Ed = [&](const char* Name, qint32 V) { Store.WriteInteger(SecCodeEditor, QLatin1String(Name), V); };
    Ed("CodeEditDefaultFGColor", S.CodeEditDefaultFGColor);
    Ed("CodeEditDefaultBGColor", S.CodeEditDefaultBGColor);
    Ed("CodeEditErrLineFGColor", S.CodeEditErrLineFGColor);
    Ed("CodeEditErrLineBGColor", S.CodeEditErrLineBGColor);
    Ed("CodeEditStrFGColor", S.CodeEditStrFGColor);
    Ed("CodeEditStrBGColor", S.CodeEditStrBGColor);
    Ed("CodeEditCommentFGColor", S.CodeEditCommentFGColor);
    Ed("CodeEditCommentBGColor", S.CodeEditCommentBGColor);
    Ed("CodeEditNumFGColor", S.CodeEditNumFGColor);
    Ed("CodeEditNumBGColor", S.CodeEditNumBGColor);
    Ed("CodeEditIdentFGColor", S.CodeEditIdentFGColor);
    Ed("CodeEditIdentBGColor", S.CodeEditIdentBGColor);
    Ed("CodeEditKeyFGColor", S.CodeEditKeyFGColor);
    Ed("CodeEditKeyBGColor", S.CodeEditKeyBGColor);
    Ed("CodeEditTblFGColor", S.CodeEditTblFGColor);
    Ed("CodeEditTblBGColor", S.CodeEditTblBGColor);
    Ed("CodeEditStrStyle", S.CodeEditStrStyle);
    Ed("CodeEditNumStyle", S.CodeEditNumStyle);
    Ed("CodeEditCommentStyle", S.CodeEditCommentStyle);
    Ed("CodeEditIdentStyle", S.CodeEditIdentStyle);
    Ed("CodeEditKeyStyle", S.CodeEditKeyStyle);
    Ed("CodeEditTblStyle", S.CodeEditTblStyle);
    Store.WriteString(SecCodeEditor, QStringLiteral("CodeEditFontName"), S.CodeEditFontName);
    Ed("CodeEditFontSize", S.CodeEditFontSize);
    // A settings file that cannot be written leaves the program going on.
    Store.Flush();
}

void TForm1::RestoreWindowPlacement()
{
    const QRect R(QPoint(Settings.MainLeft, Settings.MainTop),
                  QSize(std::max(Settings.MainRight - Settings.MainLeft, minimumWidth()),
                        std::max(Settings.MainBottom - Settings.MainTop, minimumHeight())));
    setGeometry(R);
    if (Settings.MainMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}
