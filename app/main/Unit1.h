#pragma once
// The main window: the program's hub. It keeps the settings, the registered databases and the
// report repositories for the life of the process, holds the one report the user works on and
// runs reports from the repository grid, the menus and the command line.
//
// The class is split by role over several files: Unit1.cpp holds the window itself (layout,
// menus, tool bar, status bar, start-up and shutdown), Unit1_Settings.cpp the program settings,
// Unit1_Workspace.cpp the workspace file and the example repositories, Unit1_Params.cpp the
// command line and the report run it starts.
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include "kmTypes.h"
#include "kmReportExport.h"

class TDBConnectionInfoList;
class TkmReportRepositoryList;
class TKMReport;
class TDataSet;

// ---------------------------------------------------------------------------------------------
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

// Identity values of the build.
QString ProductName();         // "Kestrimund"
QString ProgramVersion();      // four dot-separated numbers
qint32 ProgramMajorVersion();
QString WebSiteAddress();
// The examples folder (the folder of the example templates): "examples/reports" beside the
// program's folder, in the build tree and in the installed tree ("share/kestrimund/examples"
// beside it); empty when none exists.
QString ExamplesFolder();
// The example SQLite database beside the example templates (the examples folder's parent).
QString ExampleDatabaseFile();
// The settings folder of the program's major version.
QString SettingsFolder();

// The start-up values read before the main window exists: settings folder, start counter
// (increased and, unless Unattended, written back at once), designer counter, language with
// its pack, editing-lock password. Unattended: the run writes nothing to the settings before it
// has succeeded.
void LoadStartupValues(bool Unattended);
// True when the arguments ask for an unattended run ("/print" together with "/closewhendone").
bool IsUnattendedRun(const QStringList& Arguments);

// Values put in place by the program block before the main window exists.
extern qint32 StartCounter;      // "Run3": program starts including this one
extern qint32 DesignerOpenCount; // "Run2"
extern QString EditLockPassword; // "Edit", scrambled

// The command-line values (initialised by the main window's creation, filled by ProcessParams).
extern bool CmdLineRun;
extern bool CmdPrint;
extern bool CmdCloseWhenDone;
extern bool CmdStretch;
extern bool CmdReadOnly;
extern qint32 CmdDuplexMode;
extern QString CmdPrinterName;
extern QString CmdPaperSize;
extern QString CmdPaperSource;
extern qint32 CmdPrinterCopies;
extern QString CmdStaticPassword;

// Availability of the database interfaces, set while the main window is created.
extern bool AdoAvailable;
extern bool InterBaseAvailable;
extern bool BdeAvailable;

// The one report the main window edits.
extern TKMReport* MainReport;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* Parent = nullptr);
    ~TForm1() override;

    // =========================================================================================
    // Settings, workspace, command line and the report run (Unit1_Settings.cpp,
    // Unit1_Workspace.cpp, Unit1_Params.cpp).
    // =========================================================================================

    // The registered databases and the report repositories (created by LoadStartupWorkspace).
    TDBConnectionInfoList* DBConnectionInfoList = nullptr;
    TkmReportRepositoryList* ReportRepositoryList = nullptr;
    // The initial folder of the shared open and save dialogs.
    QString OpenDlgInitialDir;
    QString SaveDlgInitialDir;

    // Settings: read once while the window is created, written once while it is destroyed.
    void ReadReg();
    void WriteReg();
    void RestoreWindowPlacement();
    // The editor colours and styles from the settings, applied to the window's editors.
    void ApplyEditorColors();

    // Workspace.
    bool LoadWorkspaceFile(const QString& FileName, bool IsOld, bool FromDbHistory);
    // True when the file was written completely; a failure keeps the previous file.
    bool SaveWorkspace(const QString& FileName);
    bool RepositoryWithoutDatabase(qint32& ReposIndex) const;
    void LoadStartupWorkspace();
    // Writes the workspace of the settings folder at shutdown (unless a failed load forbids it).
    void SaveStartupWorkspace();
    void CheckMDBExampleRepository();
    void InitRepositories();

    // Command line.
    void ProcessParams();
    // The repository on a folder (empty repository and database names: a folder repository).
    void SetDirectory(const QString& Dir, const QString& RepositoryName = QString(),
                      const QString& DbName = QString());
    // Selects the report of that file name in the current repository; false when it is absent.
    bool SearchFile(const QString& FileName);
    // Opens the report's data set; false when it cannot be opened (the reason was shown).
    bool OpenDS();
    void CloseDS();

    // The repository in use (-1 none) and the file of the selected report.
    qint32 CurrentRepositoryIndex() const;
    QString SelectedReportFile() const { return FSelectedReportFile; }

    // The exit status of the program: 1 after an unattended run failed.
    qint32 ExitStatus() const { return FExitStatus; }
    // True while the program runs unattended ("/print" with "/closewhendone").
    bool Unattended() const { return FUnattended; }

private:
    QString FSelectedReportFile;
    qint32 FExitStatus = 0;
    bool FUnattended = false;
    // Set when the workspace could not be read at start-up: the file is set aside before the
    // new one is written.
    bool FWorkspaceLoadFailed = false;
    QString FWorkspaceFileName;

    // =========================================================================================
    // The window (Unit1.cpp and the files of the window's parts).
    // =========================================================================================
public:
    void FormCreate();
    void FormShow();
    void FormCloseQuery(bool& CanClose);
    void FormClose();
    void FormDestroy();
    // The start-up steps that run once the message loop is going: the command line, or the
    // start repository.
    void WMDeferredStartup();
    void UpdateStatus();
    // Called at the end of ReadReg: applies the settings in memory to the window's controls
    // (menu check marks, pane and column widths, editor fonts, colours and completion flags).
    void ApplySettingsToWindow();
    // Called at the start of WriteReg: takes back what the window holds of the settings (pane
    // width, description column width, editor font).
    void TakeSettingsFromWindow();
    // Shows a progress text in status panel 1 (empty: the panel's normal text).
    void SetStatusText(const QString& Text);

protected:
    void closeEvent(QCloseEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    bool FFormClosed = false;
};

extern QPointer<TForm1> Form1;
