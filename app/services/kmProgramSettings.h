#pragma once
// The program settings in memory, which every window reads and the main window loads and
// stores; here so that the preview and the dialogs need not include the main window's unit.
#include "kmReportExport.h"
#include "kmTypes.h"

#include <QRect>
#include <QString>

// Program settings held in memory between ReadReg and WriteReg; every window works on these.
// Names follow the stored value names.
struct TProgramSettings {
    // Section "Placement": the main window's normal rectangle (right and bottom are coordinates).
    qint32 MainLeft = 0;
    qint32 MainTop = 0;
    qint32 MainRight = 0;
    qint32 MainBottom = 0;
    bool MainMaximized = false;

    // Section "Settings".
    QString LastRepository = QStringLiteral("Kestrimund Examples");
    // The report selected at exit in that repository: its file name, or the key values of its
    // row in a table repository.
    QString LastReport;
    QString LastAddWizardDBName;
    TDbEngine LastAddWizardDBEngine = dbtADO;
    bool StretchPrinting = false;
    bool ShowExtension = true;
    bool ShowIcons = true;
    bool FullDescription = false;
    bool ShowReportWarnings = true;
    bool MakeBackup = true;
    bool CloseDatasetAfterFormatting = false;
    bool NewVersionNotify = true;
    QString NewVersionNotifyPrevVersion;
    double NewVersionNotifyPrevDate = 0;
    bool FlatButtons = false;
    bool FlatToolButtons = false;
    bool ShadowObjects = true;
    bool SQLCompletion = true;
    bool FieldNamesCompletion = true;
    bool TableNamesCompletion = true;
    QString LastDbEngine = QStringLiteral("ADO");
    QString LastDbKind = QStringLiteral("FILE");
    qint32 LastADOFolderDriver = 0;
    qint32 DBHistoryCount = 60;
    qint32 RepositoryCount = 40;
    qint32 DefaultCharset = 1;
    qint32 ReportGridSize = 8;
    bool RepToolbarStandard = true;
    bool RepToolbarFormat = true;
    bool RepToolbarLines = true;
    bool RepToolbarPalette = true;
    bool RepToolbarInsp = true;
    bool RepToolbarTree = true;
    bool ReportHints = true;
    bool ReportShowGrid = false;
    bool ReportBandLabels = false;
    bool ReportInverse = false;
    bool ReportIncludeTemplateFile = false;
    bool ReportPageNumbering = true;
    bool CanEdit = true;
    bool IntegratedPreview = true;
    TkmReportExportType LastExportType = retStt;
    QString LastExportFolder;
    bool ExportOpenFile = true;
    bool ExportGrayScale = false;
    bool ExportSeparateFiles = false;
    bool ExportSeparatePages = false;
    qint32 ExportHorzCellDiff = 2;
    qint32 ExportVertCellDiff = 2;
    QString ExportTextSeparator = QStringLiteral("\t");
    QString ExportLineSeparator = QStringLiteral("\r\n");
    QString ExportEncoding = QStringLiteral("UTF-8");
    qint32 ExportPageStart = 1;
    qint32 ExportPageEnd = 1;
    QString ExportTargetImageFormat = QStringLiteral("PNG");
    QString ExportLayout = QStringLiteral("DIVISIONS");
    bool ExportSuppressBlankRows = false;
    bool ExportSuppressBlankCols = false;
    qint32 LeftPaneWidth = 290;
    qint32 DescriptionColWidth = 116;
    // "Language", "Run2", "Run3" and "Edit" are read by the start-up code (StartupValues).

    // Section "CodeEditor": palette indexes (-1 the editor's default) and style bit sets.
    qint32 CodeEditDefaultFGColor = -1;
    qint32 CodeEditDefaultBGColor = -1;
    qint32 CodeEditErrLineFGColor = 15;
    qint32 CodeEditErrLineBGColor = 9;
    qint32 CodeEditStrFGColor = 12;
    qint32 CodeEditStrBGColor = -1;
    qint32 CodeEditCommentFGColor = 9;
    qint32 CodeEditCommentBGColor = -1;
    qint32 CodeEditNumFGColor = 12;
    qint32 CodeEditNumBGColor = -1;
    qint32 CodeEditIdentFGColor = -1;
    qint32 CodeEditIdentBGColor = -1;
    qint32 CodeEditKeyFGColor = 6;
    qint32 CodeEditKeyBGColor = -1;
    qint32 CodeEditTblFGColor = 3;
    qint32 CodeEditTblBGColor = -1;
    qint32 CodeEditStrStyle = 0;
    qint32 CodeEditNumStyle = 0;
    qint32 CodeEditCommentStyle = 2;
    qint32 CodeEditIdentStyle = 0;
    qint32 CodeEditKeyStyle = 1;
    qint32 CodeEditTblStyle = 1;
    QString CodeEditFontName = QStringLiteral("Courier New");
    qint32 CodeEditFontSize = 10;
};

// The settings in memory (filled by TForm1::ReadReg, written by TForm1::WriteReg).
extern TProgramSettings Settings;

// The corrections that reading applies to stored settings.
namespace SettingsFixes {
qint32 HistoryCount(qint32 V);            // "DB History Count", "Repository Count": 4..254
qint32 FolderDriver(qint32 V);            // "LastADOFolderDriver": 0..4, else 0
qint32 Charset(qint32 V, qint32 Lang);    // "Default Charset": 0..18, else by language
qint32 CellDiff(qint32 V);                // export cell tolerances: 0..12
qint32 PaneWidth(qint32 V);               // "LeftPaneWidth": 152..500
QString Separator(const QString& V);      // "ExportTextSeparator": the first character, else TAB
// True when no monitor holds the rectangle or the one that holds most of it is not the
// primary monitor.
bool NoMonitorHolds(const QRect& Rect);
// The main window's stored rectangle (left, top, right, bottom, as read) made one that fits the
// primary monitor's work area: an empty or reversed one, or one that no monitor holds or that
// lies on another monitor, becomes the whole work area; a larger one is cut to its size and
// moved into it. The arithmetic is done in 64 bits, so that any stored value is safe.
QRect WindowRect(qint64 Left, qint64 Top, qint64 Right, qint64 Bottom);
// The start counter "Run3" read as Stored: the count of this start, 1..MaxStart.
qint32 StartCount(qint32 Stored, qint32 MaxStart);
} // namespace SettingsFixes
