#pragma once
// The main window: the program's hub. It keeps the settings, the registered databases and the
// report repositories for the life of the process, holds the one report the user works on and
// runs reports from the repository grid, the menus and the command line.
//
// The class is split by role over several files: Unit1.cpp holds the window itself (layout,
// menus, tool bar, status bar, start-up and shutdown), Unit1_Settings.cpp the program settings,
// Unit1_Workspace.cpp the workspace file and the example repositories, Unit1_Params.cpp the
// command line and the report run it starts.
#include <QCoreApplication>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "AppIdentity.h"
#include "FindReplace.h"
#include "kmDBDataSet.h"
#include "kmTypes.h"
#include "kmTypes_Fields.h"
#include "KMReport_Types.h"
#include "kmReportExport.h"
#include "kmReportExportBase.h"
#include "kmReportRepository.h"
#include "kmConnectionHost.h"
#include "kmDesignerHost.h"
#include "kmWizardHost.h"
#include "kmWindowSurface.h"
#include "kmPreviewHost.h"
#include "kmProgramSettings.h"
#include "kmRegisteredListsHost.h"

class TCellParams;
class TConnectionAttrs;
class TDBConnectionInfoList;
class TDataSource;
class TkmParamList;
class TkmReportDataOptions;
class TkmReportRepositoryList;
class TKMReport;
class QFrame;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QTimer;
class TPreviewFrm;
class QPainter;
class QRadioButton;
class QTabBar;
class QTabWidget;
class TCustomImageList;
class TKMCombo;
class TKMCombobox;
class TKMDBGrid;
class TKMDirDialog;
class TKMEdit;
class TKMOpenDialog;
class TKMSaveDialog;
class TSQLEdit;
class TStatusBar;
class TkmDBNavigator;
class TkmMainMenu;
class TkmMenuItem;
class TkmPopupButton;
class TkmPopupMenu;
class TkmSettingsStore;
class TkmSoftButton;
class TkmSplitter;
class TkmStringGrid;
class TkmSynEdit;
class TFindDlg;
class TSynSQLSyn;
class TSynGeneralSyn;
class QsciLexer;
class QMimeData;
struct TEditorSettings;


// Shows the message of an exception that reached the window (text 149 for an empty one).
void AppException(const QString& Message);


// The outcome of reading a workspace file: read (to its end, or to the end of its strings), a
// header or string count beyond its limit (nothing taken), or a damaged or unreadable file.
enum class TWorkspaceReadResult { Read, TooLarge, Failed };
// Reads a workspace file into the lists and the dialogs' folder. The lists are read into new
// ones and replace the given ones only when the whole file was read; the folder changes only
// then too. Error receives the reason of a failure.
// DroppedPasswords, when given, receives the names of the databases whose password the file held
// in the clear and that could not be protected for this user (they are read without one).
TWorkspaceReadResult ReadWorkspace(const QString& FileName, bool IsOld, qint32 DBHistoryCount,
                                   TDBConnectionInfoList& Databases, TkmReportRepositoryList& Repositories,
                                   QString& DialogFolder, QString& Error, QStringList* DroppedPasswords = nullptr);
// Replaces the lists by lists read from a workspace (the repositories then refer to Databases).
void TakeOverWorkspaceLists(const TDBConnectionInfoList& NewDatabases, const TkmReportRepositoryList& NewRepositories,
                            TDBConnectionInfoList& Databases, TkmReportRepositoryList& Repositories);
// The note that names the databases whose clear password was not taken over.
QString DroppedPasswordsNote(const QStringList& Names);
// Writes a workspace file through a temporary file in its folder that replaces the old file only
// when it was written completely; false (and the old file as it was) otherwise, with the reason
// in Error when given.
bool WriteWorkspace(const QString& FileName, const QString& DialogFolder, TDBConnectionInfoList& Databases,
                    TkmReportRepositoryList& Repositories, QString* Error = nullptr);


// Identity values of the build: ProductName, ProgramVersion, ProgramMajorVersion and
// WebSiteAddress (AppIdentity.h).
// The examples folder (the folder of the example templates): "examples/reports" beside the
// program's folder, in the build tree and in the installed tree ("share/kestrimund/examples"
// beside it); empty when none exists.
QString ExamplesFolder();
// The example SQLite database beside the example templates (the examples folder's parent).
QString ExampleDatabaseFile();
// The settings folder of the program's major version.
QString SettingsFolder();

// The start-up values read before the main window exists: settings folder, start counter
// (increased; unless Unattended, StoreStartCounter writes it back), designer counter, language
// with its pack, editing-lock password. Unattended: the run writes nothing to the settings before
// it has succeeded.
void LoadStartupValues(bool Unattended);
// Stores the start counter of a counted start, once: the main window calls it after its first
// frame (and the settings saved when the window closes hold it as well).
void StoreStartCounter();
// The settings of the main window's file read from Store into S: every number range-checked and
// the placement rectangle fitted to the primary monitor's work area (Normal, the window's normal
// rectangle, gives the placement's defaults); and S written into Store in the form read.
void ReadProgramSettings(TkmSettingsStore& Store, TProgramSettings& S, const QRect& Normal);
void WriteProgramSettings(TkmSettingsStore& Store, TProgramSettings& S, const QRect& Normal);
// True when the arguments ask for an unattended run ("/print" together with "/closewhendone").
bool IsUnattendedRun(const QStringList& Arguments);

// The lists of a command line's "/sqlparam...", "/sqlmacro..." or "/var..." options: names,
// values and types, items separated by "%#%".
struct TCommandLineLists {
    QString Names, Values, Types;
    bool HaveNames = false, HaveValues = false, HaveTypes = false;
    // Takes an argument of Prefix + "names=", "values=" or (WithTypes) "types=" (Lower is the
    // argument in lower case); true when it was one of them.
    bool Take(const QString& Arg, const QString& Lower, const QString& Prefix, bool WithTypes);
    // The item of Name: the lists walked in step; the last name takes the whole rest of the
    // values and types.
    bool Find(const QString& Name, QString& Value, QString& Type) const;
};
// A command line as read, before anything is opened or shown: the words of the report's path,
// the modes and printer values, the lists, and whether an argument was no known option.
struct TCommandLineOptions {
    QStringList PathPieces;
    bool Preview = false;  // "/p", "/preview" or "/print"
    bool DataSet = false;  // "/ds"
    bool Template = false; // "/t", "/template"
    bool Print = false;
    bool CloseWhenDone = false;
    bool ReadOnly = false;
    bool Stretch = false;
    qint32 DuplexMode = 0;  // the first value named: 1 simplex, 2 horizontal, 3 vertical
    QString StaticPassword; // the first one given
    QString PrinterName, PaperSize, PaperSource; // the last one given
    bool PrinterNameGiven = false, PaperSizeGiven = false, PaperSourceGiven = false;
    bool CopiesGiven = false;
    qint32 PrinterCopies = 0; // 0 unless a number above 0 is given
    TCommandLineLists Params, Macros, Vars;
    bool UnknownOption = false;
    QStringList Unknown; // the options that are not in the table, as typed
};
TCommandLineOptions ParseCommandLine(const QStringList& Args);
// Checks that the lists of a command line agree: query macro names and values; unless Error
// was set before, query parameter names, values and known types, and in preview mode variable
// names and values with valid new names. A disagreement sets Error and Message (which starts as
// the text of invalid parameters).
void CheckCommandLineLists(const TCommandLineOptions& C, bool& Error, QString& Message);
// The value of a query parameter, and the text of a query macro, that the arguments Args give;
// false when they give none.
bool CommandLineParamValue(const QStringList& Args, const QString& Name, TFieldType& DataType, QString& Value);
bool CommandLineMacroValue(const QStringList& Args, const QString& Name, QString& Value);
// A line on stderr (the messages of an unattended run).
void WriteToStderr(const QString& Text);
// One option of the command line: its name in lower case beginning with "/", and whether a value
// follows the name (the name then ends with "=" or "_"). Every option the command line accepts
// is in this table; any other is refused.
struct TCommandLineOption {
    const char* Name;
    bool Prefix;
};
const QList<TCommandLineOption>& CommandLineOptions();
// A language text with its "%s" replaced by Arg (Default when the pack has no such text).
QString LangText(qint32 Id, const QString& Default, const QString& Arg);
// The value of a query parameter, and the text of a query macro, from the command line of a
// command-line run (CmdLineRun); false when the command line gives none.
bool ApplySQLParamValues(const QString& Name, TFieldType& DataType, QString& Value);
bool ApplySQLMacroValues(const QString& Name, QString& Value);

// Values put in place by the program block before the main window exists.
// StartCounter ("Run3") and DesignerOpenCount ("Run2"): kmDesignerHost.h.
extern QString EditLockPassword; // "Edit", scrambled

// The command-line values, the report and its warnings: kmPreviewHost.h.

// Availability of the database interfaces (ADO, InterBase): kmConnectionHost.h.
extern bool BdeAvailable;


class TForm1 : public QMainWindow,
               public TPreviewHost,
               public TConnectionHost,
               public TDesignerHost,
               public TRegisteredListsHost,
               public TWizardHost {
    Q_OBJECT
public:
    // When the workspace file is read: at once, while the window is built, or once its first
    // frame is on the screen (the program's start: nothing of the workspace shows in that
    // frame, and the repository in use is chosen after it anyway).
    enum class TWorkspaceLoad { AtOnce, AfterFirstFrame };
    explicit TForm1(QWidget* Parent = nullptr, TWorkspaceLoad WorkspaceLoad = TWorkspaceLoad::AtOnce);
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
    // The rectangle of a window not placed yet: its default position and size.
    QRect DefaultPlacement() const;

    // Workspace.
    bool LoadWorkspaceFile(const QString& FileName, bool IsOld, bool FromDbHistory);
    // LoadWorkspaceFile without the error box: the reason of a failure goes to Error.
    TWorkspaceReadResult ReadWorkspaceFileInto(const QString& FileName, bool IsOld, QString& Error);
    // The workspace file of the settings folder, as named at start-up.
    QString WorkspaceFileName() const { return FWorkspaceFileName; }
    // True when the file was written completely; a failure keeps the previous file (the reason
    // in Error when given).
    bool SaveWorkspace(const QString& FileName, QString* Error = nullptr);
    // Deletes every repository whose registered database is gone.
    void DropRepositoriesWithoutDatabase();
    void LoadStartupWorkspace();
    // The empty lists of databases and repositories, made once; the workspace file fills them.
    void CreateWorkspaceLists();
    // Reads the workspace file left for after the first frame, and shows what it brings.
    void LoadPendingWorkspace();
    // Writes the workspace of the settings folder at shutdown (unless a failed load forbids it,
    // or the file was never read: its name is known only once it is).
    void SaveStartupWorkspace();
    void CheckMDBExampleRepository();
    void RegisterExampleFolder(const QString& Folder);
    // Selects the start repository: the examples on a first start, else "LastRepository" or the
    // last one of the list.
    void InitRepositories();
    // Shows the repository at Index of the list (SetRepository with its name).
    void SelectRepository(qint32 Index);

    // Command line.
    void ProcessParams();
    // The command line Args (the program's name first).
    void ProcessParams(const QStringList& Args);
    // The repository on a folder: refreshes it when it is the shown one, else shows it
    // (registering a new folder repository when no repository uses the folder).
    void SetDirectory(const QString& Dir, const QString& RepositoryName = QString(),
                      const QString& DbName = QString());
    // Selects the grid row of that file name (folder part ignored, letter case ignored) and
    // loads its report; false when no row lists it.
    bool SearchFile(const QString& FileName);
    // Opens the report's data set; false when it cannot be opened (the reason was shown).
    bool OpenDS();
    void CloseDS();

    // The repository in use (-1 none), its folder and report files, and the selected report.
    qint32 CurrentRepositoryIndex() const;
    QString RepositoryFolder() const { return FRepositoryFolder; }
    const QStringList& RepositoryFiles() const { return FRepositoryFiles; }
    QString SelectedReportFile() const { return FSelectedReportFile; }
    // Loads the selected report file into MainReport; false (and the reason shown) on failure.
    bool LoadSelectedReport();
    // The data set of a database report (null while closed).
    TDataSet* DS() const { return FDS.get(); }
    // Preview, print and export of MainReport: opens the data set, shows the preview (embedded
    // in the preview tab or as a window of its own) and lets it format; a command-line "/print"
    // prints after formatting.
    void RunPreview(TkmReportExportType ExpType, const QString& ExpFileName);
    // Closes and frees an embedded preview (one that is formatting is freed once its run ends).
    void ClosePreview();
    // The window that owns the report's warnings and obsolete-functions dialogs: a preview window
    // of its own, else the designer window while it exists, else the main window.
    QWidget* DialogOwnerWindow();
    // Keeps the warnings and asks whether to go on with the preview; false: cancel it.
    bool CheckReportWarnings(const TWarningDescrs& WarningDescrs);
    void ReportBeforePreview(const TWarningDescrs& WarningDescrs, bool& NeedAbort);
    // The main window's handlers on a report it creates.
    void InstallReportHandlers(TKMReport* Report);
    // Chooses the printer named by the command line or the report; false, with the reason
    // shown, when that printer is not installed.
    bool SelectPrinter();
    // SelectPrinter and the paper size of the command line, then the engine's device metrics.
    bool ApplyPageOptions() override;
    // SelectPrinter, copies, paper source and duplex mode; false, with the reason shown, when the
    // printer cannot be used.
    bool ApplyPrinterOptions() override;
    // The end of a command-line print: an unattended run that printed nothing fails.
    void CommandLinePrintDone(bool Printed) override;
    // "/closewhendone": the main window closes (an unattended run ends).
    void CloseWhenDone() override;
    // Closes the preview and opens the designer tab.
    void WMShowTemplate();
    // The services the preview uses.
    bool& FormatOkFlag() override { return FormatOk; }
    void SetPreviewFormatting(bool Value) override { PreviewFormatting = Value; }
    TCustomImageList* ButtonImages() const override { return ControlImages.get(); }
    QRect HostFrame() const override { return frameGeometry(); }
    QString ReportFile() const override { return FSelectedReportFile; }
    bool CloseDatasetAfterFormatting() const override;
    bool StretchPrinting() const override;
    void SetStretchPrinting(bool Value) override;
    bool ShowReportWarnings() const override;
    void SetShowReportWarnings(bool Value) override;
    void CloseDataSet() override { CloseDS(); }
    void ShowTemplate() override { WMShowTemplate(); }
    TCustomImageList* ExportImages() const override { return ExportTypeImages.get(); }
    void ShowPreviewFindDialog() override;
    void FileWrittenToFolder(const QString& Folder) override;
    void RunExportPreview(TkmReportExportType ExpType, const QString& FileName) override
    {
        RunPreview(ExpType, FileName);
    }
    // A page of the export run was written: the export tab's progress follows it.
    void ExportPageWritten(qint32 Done, qint32 Total) override;
    // True while the export tab's run formats and exports.
    bool ExportRunning() const { return FExportRunning; }
    void NPreviewClick();
    void NInnerPreviewClick();
    // "Printer setup...": the page set-up dialog over the current printer queue.
    void NPrinterClick();
    // Freezes the grid's columns up to the selected one, or unfreezes them all when that would
    // leave too little room to scroll (Grid: the main window's data grid unless given).
    void FixBtnClick(TKMDBGrid* Grid = nullptr);

    // The passwords of prepared reports accepted during this run (memory only). Find compares
    // exactly; Add appends a password that is not there yet. FileName takes no part.
    bool FindStaticPassword(const QString& FileName, const QString& Password) const;
    void AddStaticPassword(const QString& FileName, const QString& Password);
    // True when the report needs no password or one accepted in this run opens it.
    bool StaticPasswordAccepted(const TKMReport* Report) const;
    const QStringList& StaticPasswordList() const { return FStaticPasswordList; }
    // The main report's handlers: the version check before a template is read, and the command
    // states after a change.
    void ReportBeforeLoad(const QString& AVersion, bool& NeedAbort);
    void ReportChange();

signals:
    // The repository in use or its report files changed (the repository grid shows them anew).
    void RepositoryFilesChanged();

public:
    // The exit status of the program: 1 after an unattended run failed.
    qint32 ExitStatus() const { return FExitStatus; }
    // True while the program runs unattended ("/print" with "/closewhendone").
    bool Unattended() const { return FUnattended; }

private:
    // An error of a command-line run: a message box, or in an unattended run a line on stderr and
    // exit status 1.
    void ShowRunError(const QString& Text, const QString& HelpTopic);
    // Ends an unattended run once the current event is done (nothing else happens otherwise).
    void EndUnattendedRun();

    // The export tab's run: formats in a preview that never shows and writes the file; the tab's
    // progress shows meanwhile and the tabs stay where they are (Esc stops the formatting).
    void RunExport(TPreviewFrm* Frm);
    void BeginExportRun();
    void EndExportRun();
    void UpdateExportRunProgress();
    void SetExportRunStatus(const QString& Text);
    bool FExportRunning = false;
    bool FExportRunPreviewEnabled = false;
    QTimer* FExportRunTimer = nullptr;

    QStringList FStaticPasswordList;
    // The printer chosen in place of one that is not installed, for the rest of the preview run.
    QString FMissingPrinter;
    QString FChosenPrinter;
    QString FRepositoryFolder;
    QStringList FRepositoryFiles;
    QString FSelectedReportFile;
    std::unique_ptr<TDataSet> FDS;
    qint32 FExitStatus = 0;
    bool FCommandLinePrinted = false;
    // The report shown was read with errors (a damaged file): an unattended run neither prints
    // nor exports it.
    bool FReportLoadFailed = false;
    // The message of the last report that could not be read: a prepared report that could not
    // be read tells it again when it is run, since it has no pages to show.
    QString FReportLoadError;
    bool FCloseWhenDoneRequested = false;
    bool FUnattended = IsUnattendedRun(QCoreApplication::arguments());
    // Set when the workspace could not be read at start-up: the file is set aside before the
    // new one is written.
    bool FWorkspaceLoadFailed = false;
    // The workspace file waits for the first frame (see TWorkspaceLoad).
    bool FWorkspacePending = false;
    QString FWorkspaceFileName;

    // =========================================================================================
    // Loading, designing and saving reports (Unit1_Reports.cpp, Unit1_Save.cpp).
    // =========================================================================================
public:
    // The repository in use (null when none is selected).
    TkmReportRepository* SelectedRepository() const;
    // The descriptor of a grid row; false for a row that lists no report.
    bool RowDescr(qint32 ARow, TkmReportDescr& D) const;
    // Loads the row's report into MainReport (unless it is loaded already) and shows one design
    // tab of it.
    void UpdateReportData(qint32 ARow, qint32 TabIndex, bool PageChange);
    // Takes the option components of an edited template text into MainReport; false (and the
    // first error line in ErrLine, -1 when none is known) when the text does not load.
    bool LoadReportFromTemplateText(const QString& Text, qint32& ErrCol, qint32& ErrLine);
    QString GetRepFileName(qint32 ARow) const;
    QString GetFullRepFileName(qint32 ARow) const;
    // A grid row was chosen: the save question, then the row's report.
    void GridRowSelected(qint32 ARow);
    // Design tab 3: the designer window, modal over this one (its OK asks for a preview).
    void OpenDesigner();
    void DesignerClosed();
    // The designer's services.
    void OnActivateApp() override {}
    void OnDeactivateApp() override {}
    void ShowLoadedTemplate(const QString& FileName) override;
    void ShowFindDialog() override;
    QString FindDialogText(bool& Down, bool& MatchCase, bool& WholeWord) const override;
    // The design tabs: leaving the report text takes it over (false keeps the tab).
    bool DesignTabChange(qint32 OldIndex, qint32 NewIndex);
    // Reloads the repository's list and the current report (asking before unsaved changes go).
    void RefreshBtnClick();
    // Sender: the command that asks (null: only the list is read again, the report stays;
    // KeepPreview: the prepared-report export of the preview, which stays open).
    void RefreshBtnClick(QObject* Sender, bool KeepPreview = false);
    // The report commands of the menu and tool bars.
    void InstallReportCommands();
    // Points the parameter prompts at their dialogs and wires the commands of the database and
    // editor options items.
    void InstallDatasetCommands();
    void NEditorPropClick();

    void SaveRepBtnClick();
    // Takes over the report text, offers the query test when the connection changed, writes
    // the report; false when nothing was written because of an error or a No.
    bool SaveReport(const QString& FileName, bool HoldCaret);
    // The backup of the old file, then the repository's SaveReport; false when nothing was
    // written.
    bool SaveReportEx(TKMReport* R, const QString& FileName);
    void NSaveAsClick();
    void NRenameClick();
    void NDuplicateClick();
    // Asks whether to save a modified report; false means: stay.
    // The grid row of the loaded report shows its description as stored (its edits dropped).
    void ShowStoredDescription();
    bool CheckReportToSave(bool CanCancel) override;
    // The designer's save, save-as and preview commands.
    void SaveReportFile() override { SaveRepBtnClick(); }
    void SaveReportFileAs() override { NSaveAsClick(); }
    void PreviewOverDesigner() override;

    // Set by a refresh: the current entry is read again even when it is loaded.
    bool ReloadingReport = false;
    // Set while a report named by its file (SearchFile) has just been read: showing its row
    // reads nothing again, so a fault of the file is told once.
    bool FReportJustRead = false;
    // True while LoadReportFromTemplateText loads.
    bool TemplateTextLoading = false;
    // The keys held while a command runs (Shift and Ctrl together skip the query test).
    std::function<Qt::KeyboardModifiers()> QueryKeyboardModifiers;
    // The field values of a new row of a table repository ("name=value" lines); false when the
    // user cancels. Set by the repository field values dialog; without it Duplicate does nothing.
    std::function<bool(TkmReportRepository* Repository, QStringList& Values)> AskRepositoryFieldValues;
    // The reports listed in the grid, row 1 onwards.
    TkmReportDescrs ReportDescrs;
    // The prepared-report information of the design sheet.
    QWidget* StaticInfoPanel = nullptr;
    QLabel *Label6 = nullptr, *Label7 = nullptr, *Label14 = nullptr, *Label15 = nullptr, *Label16 = nullptr,
           *Label17 = nullptr, *Label18 = nullptr, *Label19 = nullptr, *Label20 = nullptr, *Label21 = nullptr,
           *Label22 = nullptr, *Label23 = nullptr;

private:
    void CreateStaticInfoPanel();
    // Shows the data set tab with the query and the error line of a failed query test.
    void ShowDatasetError(qint32 ErrCol, qint32 ErrLine);
    void ShowTemplateError(qint32 ErrCol, qint32 ErrLine);
    // The description text of the loaded report, and the key of a loaded table row.
    QString FDescriptionText;
    QString FLoadedKey;
    // Set while the grid moves to a row whose report is loaded already.
    bool FQuietRowChange = false;
    // The entry the report was loaded from: saving writes there even when the grid has already
    // moved on to the next row.
    TkmReportDescr FLoadedDescr;
    bool FHasLoadedDescr = false;
    // The repository that holds that entry (by name: the list may change meanwhile).
    QString FLoadedRepositoryName;
    TkmReportRepository* LoadedRepository() const;
    // The grid row of the loaded entry (-1 when it is not listed).
    qint32 LoadedRow() const;

    // =========================================================================================
    // The window (Unit1.cpp and the files of the window's parts).
    // =========================================================================================
public:
    void FormCreate();
    // The application's help handler (OnApplicationHelp): steps out of the topmost band before a
    // page opens, or tells that the help is missing; a request by help context (Data 1 to 999)
    // opens the context's topic in the tips window, and tells when its page is missing. The
    // platform's help is never called.
    bool AppHelp(quint16 Command, qintptr Data, bool& CallHelp);
    void FormShow();
    void FormCloseQuery(bool& CanClose);
    void FormClose();
    void FormDestroy();
    // The start-up steps that run once the message loop is going: the command line, or the
    // start repository.
    void WMDeferredStartup();
    // Runs WMDeferredStartup once the shown window has painted its first frame (or at once when
    // the window is not shown): what the first picture does not need comes after it.
    void ScheduleDeferredStartup();
    void RunDeferredStartupOnce();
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
    bool FFirstPainted = false;
    kmWindowSurface::TFirstFrameSurface FFirstFrameSurface;
    bool FDeferredStartupWaits = false;
    bool FDeferredStartupDone = false;

    // =========================================================================================
    // The window's visible parts: layout and status bar (Unit1_Layout.cpp), menu
    // (Unit1_Menu.cpp), language (Unit1_Lang.cpp), keys, tool bar popup, hints, editing lock and
    // small commands (Unit1_Commands.cpp), pictures (Unit1_Images.cpp).
    // =========================================================================================
public:
    // Repository pane.
    QWidget* Panel3 = nullptr;
    QWidget* Panel4 = nullptr;
    TkmSoftButton* AddBtn = nullptr;
    TkmSoftButton* SaveRepBtn = nullptr;
    TkmSoftButton* DelBtn = nullptr;
    TkmSoftButton* FindRepBtn = nullptr;
    TkmSoftButton* DirBtn = nullptr;
    TkmPopupButton* BackBtn = nullptr;
    TkmPopupButton* ForwardBtn = nullptr;
    TkmSoftButton* RefreshBtn = nullptr;
    TkmPopupMenu* FoldersPopup = nullptr;
    TkmStringGrid* Grid = nullptr;
    TkmSplitter* Splitter1 = nullptr;
    // Right pane: the top-level tabs and the design tabs.
    QWidget* Panel2 = nullptr;
    QTabWidget* Pages = nullptr;
    QWidget* DesignSheet = nullptr;
    QWidget* PreviewSheet = nullptr;
    QWidget* ExportSheet = nullptr;
    QWidget* PreviewPanel = nullptr;
    QWidget* pnlExportTop = nullptr;
    QLabel* lblChooseExportFormat = nullptr;
    // The progress of the export tab's run (hidden otherwise).
    QLabel* lblExportStatus = nullptr;
    QProgressBar* ExportProgressBar = nullptr;
    QWidget* DesignPages = nullptr;
    QTabBar* DesignTabs = nullptr;
    QLabel* Label3 = nullptr;
    // Design tab 1: the data set controls.
    QWidget* DSPanel = nullptr;
    QLabel* DatabaseLabel = nullptr;
    QFrame* DBBevel = nullptr;
    QLabel* Label2 = nullptr;
    TKMCombobox* DSCombo = nullptr;
    TkmSoftButton* DSComboBtn = nullptr;
    QLabel* DatasetLabel = nullptr;
    QFrame* DSBevel = nullptr;
    QLabel* Label4 = nullptr;
    QRadioButton* RBtnQuery = nullptr;
    QRadioButton* RBtnTable = nullptr;
    QRadioButton* RBtnXml = nullptr;
    QLabel* Label1 = nullptr;
    TKMEdit* ParamEdit = nullptr;
    TkmSoftButton* ParamEditBtn = nullptr;
    TKMCombo* CmbTableName = nullptr;
    TkmSoftButton* OpenDSBtn = nullptr;
    TkmSoftButton* OpenDSDBNBtn = nullptr;
    // The editors and the data page.
    QTabWidget* MemoPages = nullptr;
    QWidget* TabText = nullptr;
    QWidget* TabData = nullptr;
    QWidget* DesignToolPanel = nullptr;
    TkmSoftButton* OpenTextBtn = nullptr;
    TkmSoftButton* SaveTextBtn = nullptr;
    TkmSoftButton* PrintBtn = nullptr;
    TkmSoftButton* CutBtn = nullptr;
    TkmSoftButton* CopyBtn = nullptr;
    TkmSoftButton* PasteBtn = nullptr;
    TkmSoftButton* UndoBtn = nullptr;
    TkmSoftButton* RedoBtn = nullptr;
    TkmSoftButton* SearchBtn = nullptr;
    TkmSoftButton* ReplaceBtn = nullptr;
    TkmSoftButton* CommentBtn = nullptr;
    TkmSoftButton* MoreBtn2 = nullptr;
    TSQLEdit* DescrMemo = nullptr;
    TSQLEdit* DSMemo = nullptr;
    TSQLEdit* ReportMemo = nullptr;
    QWidget* DbGridToolPanel = nullptr;
    TkmDBNavigator* DBNavigator = nullptr;
    TkmSoftButton* FixBtn = nullptr;
    TkmSoftButton* SingleRecViewBtn = nullptr;
    TKMDBGrid* DBGrid = nullptr;
    // The overflow popup of the editor tool bar.
    QFrame* PopupPanel = nullptr;
    TStatusBar* StatusBar = nullptr;
    // Shared dialogs and pictures.
    TKMOpenDialog* OpenDlg = nullptr;
    TKMSaveDialog* SaveDlg = nullptr;
    TKMDirDialog* DirDlg = nullptr;
    std::unique_ptr<TCustomImageList> ControlImages;
    std::unique_ptr<TCustomImageList> TabImages;
    std::unique_ptr<TCustomImageList> ExportTypeImages;

    // The main menu.
    TkmMainMenu* Menu = nullptr;
    TkmMenuItem *NFile = nullptr, *NNew = nullptr, *NNewDBNovix = nullptr, *NEditDBNovix = nullptr,
                *NSave = nullptr, *NSaveAs = nullptr, *NDelete = nullptr, *NRename = nullptr,
                *NDuplicate = nullptr, *NEmail = nullptr, *NFindRep = nullptr, *NFindRepNext = nullptr,
                *NExit = nullptr;
    TkmMenuItem *NRepository = nullptr, *NDir = nullptr, *NBack = nullptr, *NForward = nullptr,
                *NRefresh = nullptr, *NExplore = nullptr, *NClearPsw = nullptr, *NRepositoryHistory = nullptr,
                *NDBHistory = nullptr;
    TkmMenuItem *NView = nullptr, *NShowExt = nullptr, *NAutosize = nullptr, *NShowIcons = nullptr,
                *NInnerPreview = nullptr, *NFlatButtons = nullptr, *NFlatToolButtons = nullptr,
                *NShadowObjects = nullptr;
    TkmMenuItem *NTools = nullptr, *NPreview = nullptr;
    TkmMenuItem *NService = nullptr, *NOptions = nullptr, *NEditorProp = nullptr, *NDisableEditing = nullptr,
                *NPrinter = nullptr, *NLanguage = nullptr, *NEnglish = nullptr, *NGerman = nullptr,
                *NUkrainian = nullptr, *NPolish = nullptr, *NFrench = nullptr, *NSpanish = nullptr;
    TkmMenuItem *NHelp = nullptr, *NHelpContents = nullptr, *NTasks = nullptr, *NFAQ = nullptr,
                *NSoftwareUpdate = nullptr, *NUpdate = nullptr, *NAbout = nullptr;

    // Set while a preview formats; Esc clears it to stop the run.
    bool FormatOk = false;
    // True while a preview window formats (the preview sets and clears it).
    bool PreviewFormatting = false;

    // Caption: the current repository's name and the product name.
    void UpdateCaption();
    // Fills DSCombo with the registered databases, newest first, keeping the chosen one.
    void UpdateMRUDBList();
    // Applies the language pack's texts (Sender: the clicked language item, or null at start-up).
    void NEnglishClick(QObject* Sender);
    // Editing is allowed: "Can Edit" on and not read-only.
    bool EditingAllowed() const;
    void ShowEditingDisabledMessage();
    // Why the report shown cannot be designed: the read-only run, a prepared report, or
    // editing switched off in the Options menu.
    QString EditingNoteText(bool Static) const;
    bool SelectedIsPrepared() const;
    void HidePopupPanel();
    void MoreBtnClick();
    void ArrangeEditorToolPanel();
    void FormResize();
    void Splitter1Moved();
    // Help topic of the program (the help folder's start page for an empty topic).
    void NHelpContentsClick();
    void NTasksClick();
    void NFAQClick();
    void NExploreClick();
    void NExitClick();
    void AboutBtnClick();
    void NDisableEditingClick();
    void UpdateEditingState();
    // The environment options dialog over the settings in memory.
    void NOptionsClick();
    // The view and look options.
    void ToggleViewOption(TkmMenuItem* Item);
    void StatusBarDrawPanel(TStatusBar* Bar, qint32 Index, QPainter& Canvas, const QRect& Rect);
    void StatusBarMouseDown(Qt::MouseButton Button, bool DoubleClick, const QPoint& Pos);
    // The application hint handler: the long part of a hint goes to status panel 1.
    void AppOnHint(const QString& Hint);
    void PagesChange();
    // The export tab: the export options embedded under its heading, all formats, starting on
    // the format of the last export.
    void ShowExportTab();
    // The parts of a hint "short|long" (the whole hint when it has no "|").
    void ShowDesignTab(int Index);
    void SingleRecViewBtnClick();
    // Whether the report's data set is open.
    bool DataSetActive() const;
    // The title row of the repository grid.
    void SetGridTitles();
    // Lists the reports of the current repository in the grid and shows their number in status
    // panel 0; the report in MainReport stays as it is (RefreshRepository also reloads).
    void FillRepositoryGrid();
    void FitGridColumns() { RefreshGrid(); }

    // =========================================================================================
    // Repositories in the main window (Unit1_Repos.cpp) and the repository grid
    // (Unit1_Grid.cpp).
    // =========================================================================================
    // Shows the repository of that name (letter case ignored): the shown one is refreshed; a
    // repository two or more places away in the history moves next to the shown one first.
    // Always true.
    bool SetRepository(const QString& Value);
    // Leaves the shown report and repository and shows the folder's repository (registering
    // one when no repository uses the folder; all three empty: none).
    void ChangeDir(const QString& DirName, const QString& RepositoryName, const QString& DbName);
    // Leaves the shown report and repository and shows the repository of that name (none when
    // there is no such repository). DbName is not used.
    void ChangeRepository(const QString& RepositoryName, const QString& DbName);
    // A repository whose folder, or whose registered database file, is gone: asks the user
    // through AskMissingRepositoryFolder and carries out the answer (crftNone without asking
    // when nothing is missing or nobody is there to ask).
    TChangeReportFolderOrFileType CheckRepositoryFolderOrFile(qint32 ReposIndex);
    // Lists the shown repository anew keeping the selected report and the top row, reloads the
    // selected report while ReloadingReport is set, and sets the report commands' states.
    // Always true.
    bool RefreshRepository();
    // The grid's column widths and the row heights of the descriptions.
    void RefreshGrid();
    // Status panel 0: the number of reports, and with a positive elapsed time that time.
    void ShowRepositoryStatus(qint64 ElapsedMs = 0);
    // The number of grid columns for a repository (null: none shown).
    static qint32 GetGridColCount(const TkmReportRepository* Repository);
    void GridGetCellParams(qint32 ACol, qint32 ARow, TCellParams& Params);
    void GridClick();
    void GridDblClick();
    // The Delete key deletes the selected report; true when the key was used.
    bool GridKeyDown(QKeyEvent* Event);
    // A right click at a viewport point: the row under it is selected and the "Report" menu's
    // items show as a context menu (Popup false: the menu is only filled, for tests).
    void GridMouseUp(Qt::MouseButton Button, const QPoint& Pos, bool Popup = true);
    // Files dropped on the grid: one folder opens its repository; files are copied into a
    // folder repository or added as rows to a table repository.
    void GridDropFiles(const QStringList& Files);
    void DelBtnClick();
    // The states and hints of Back and Forward.
    void BackForwardStatus();
    // Back (Tag 1000), Forward (Tag 2000) or a history item (Tag: the repository's index).
    void UpBtnClick(qint32 Tag);
    // Fills FoldersPopup with the repositories before (Back) or after the shown one.
    void FillFoldersPopup(bool Back);
    // The context menu of the grid while it shows (null otherwise).
    TkmPopupMenu* GridContextMenu() const { return FGridMenu; }
    // The missing-folder dialog: the repository's name, whether a database file is missing,
    // and the registered database's name and the folder or file to edit. Empty: nobody asks.
    std::function<TChangeReportFolderOrFileType(const QString& RepositoryName, bool IsFile,
                                                QString& ConnectionName, QString& Path)>
        AskMissingRepositoryFolder;
    // The template file whose row values AskRepositoryFieldValues asks for (a file dropped on the
    // grid; empty for Duplicate).
    QString FFieldValuesFile;
    // Brings the application to the front (a drop on the grid); empty: the window raises and
    // activates itself.
    std::function<void()> BringToFront;
    // The milliseconds of the last RefreshRepository.
    qint64 LastRefreshMs() const { return FLastRefreshMs; }
    // The texts of status panels 0 and 4 in the current language.
    void UpdateStatusTexts();
    void ApplyLanguageTexts();
    // Qt's own texts (file dialogs, context menus) in the program's language.
    void ApplyQtLanguage();
    // Status panel 1 shows the hint of the control under the mouse in the language in use.
    void ShowHintUnderMouse();
    // The hint of a database combo naming the registered database DatabaseName: its connection
    // attributes, one "name: value" line each (client names; no blank value, no password, no
    // driver id, read-only flag or technical attribute; the application name among the
    // optional ones). The name under which the loaded report's own connection is shown gives
    // that connection, with no password in its connection string either. Empty for any other
    // name.
    QString DSComboHint(const QString& DatabaseName) const;
    // The hint window of the database combos while it shows (null otherwise).
    QWidget* DSComboHintWindow() const;
    // The window-wide keys (Target: the control the key is for); true when the key was used.
    bool FormKeyDown(QKeyEvent* Event, QWidget* Target);
    // The hook of the overflow popup: a click outside it closes it (and goes no further).
    bool PopupPanelAppMessage(QObject* Watched, QEvent* Event);
    void FocusChanged(QWidget* Old, QWidget* Now);
    void NFileClick();
    // The view options' check marks and the look from the settings.
    void ApplyViewOptions();
    // Shows the repository grid again after a view option changed.
    void RefreshRepositoryView();
    // Runs a command; an exception it raises is shown as an error box (AppException).
    template <class F>
    void Guarded(F&& Fn)
    {
        try {
            Fn();
        } catch (const std::exception& E) {
            AppException(QString::fromUtf8(E.what()));
        }
    }
    static QString ShortHint(const QString& Hint);
    static QString LongHint(const QString& Hint);
    // The status texts while the program starts, shown in the splash window and status panel 1.
    void StartupStep(const QString& Text);

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    bool event(QEvent* Event) override;

private:
    void CreateControls();
    void CreateMenu();
    void SetHint(QWidget* Control, const QString& Hint);
    // Controls moved into the overflow popup are shifted left by this much.
    qint32 PopupDelta = 0;
    QObject* FPopupHook = nullptr;
    // The number of reports in the grid (-1 before a repository was listed).
    qint32 FReportCount = -1;
    // The index shown before the last change of repository.
    qint32 FPrevReportRepositoryItemIndex = -1;
    qint64 FLastRefreshMs = 0;
    qint64 FLastStatusMs = 0;
    // Owns the grid rows' descriptor objects; replaced at every refill.
    std::unique_ptr<QObject> FGridRowObjects;
    TkmPopupMenu* FGridMenu = nullptr;
    QPointer<QWidget> FDSComboHint;
    // Shows the connection hint of a database combo at a screen point; false when the combo
    // names no registered database.
    bool ShowDSComboHint(TKMCombobox* Combo, const QPoint& At);
    // Set while a change of repository keeps MainReport as it is (a report just saved into
    // or loaded from that folder).
    bool FKeepReport = false;
    // Set while the folder of a report about to be read opens: the folder's first report is not
    // read, the named one is read next.
    bool FOpeningNamedReport = false;
    // Shows the folder of File as the repository without reading the report it would select
    // first: the caller reads File next (SearchFile), or, when File is not there, the folder's
    // report after its message (ReadSelectedReportIfNone); another report's faults are not its.
    void OpenFolderOfNamedReport(const QString& File);
    // When the report about to be read (one a command line names, or the wizard's new one) is
    // not in its folder's list, the window reads the report the folder selected, as opening the
    // folder does (a run that ends at once reads nothing more).
    void ReadSelectedReportIfNone();
public:
    // Shows the folder's repository (listing it anew when it is the shown one) and keeps the
    // report in MainReport: a report saved there or loaded from there.
    void ShowFolderKeepingReport(const QString& Dir);
private:
    // Wires the grid's events, Delete, Back, Forward and Refresh.
    void InstallGridCommands();
    // ReportDescrs in the grid's row order after a sort.
    void TakeRowOrderFromGrid();
    // Selects a row without loading its report.
    void SelectRowQuietly(qint32 ARow);
    // Leaves the shown report before a change of repository.
    void LeaveRepository(bool TableRepository);
    void SetReportCommandsForEmptyRepository();
    qint32 FDesignTabIndex = 0;

    // =========================================================================================
    // Connecting databases (Unit1_Connect.cpp), the report's data set and the database
    // selection of design tab 1 (Unit1_Dataset.cpp).
    // =========================================================================================
public:
    // Connects a described database through the registered list with the window's prompts and
    // the connecting text in status panel 1 (Connect). AddToList registers the database or
    // makes its entry the newest. DBIndex: the entry when known (else negative), out the entry
    // used. False without an error when the login was cancelled; a failure with a message
    // raises it (std::runtime_error).
    bool ConnectDatabase(const QString& UserName, const QString& Password, TConnectionAttrs* ConnectionAttrs,
                         bool Connect, bool AddToList, QString& ADOConnectionString, qint32& DBIndex);
    // Connects a described database that stays unregistered, with the same prompts and text,
    // using Password (may be empty). The open connection is the caller's; null when the login
    // was cancelled; a failure raises its message as ConnectDatabase does.
    std::unique_ptr<TKMConnection> ConnectUnregistered(const QString& Password, TConnectionAttrs* ConnectionAttrs);
    // The login prompt of the connection layer.
    // In an unattended run, in place of a dialog the connection needs: its message on the error
    // output and exit status 1.
    void UnattendedCannotAsk(const QString& Target, const QString& LastError);
    void GetConnectionParams(QObject* Sender, QObject* DBObj, const QString& DBDescr, TDbEngine DBE, TDBDrv Drv,
                             TDbKind Dnt, const QString& DBServer, const QString& DBName,
                             const QString& LastErrorMessage, bool NeedRelog, bool AllowSaveDBPassword,
                             QString& UserName, QString& Password, bool& SaveDBPassword, bool& Cancelled) override;
    // The ODBC driver of an ADO-route connection to a folder of files.
    void GetUserADODriver(QObject* Sender, qint32 DriverListIndex, QString& SelectedDriver, bool& IsJetDriver,
                          bool& Cancelled);
    // A connection string of an ADO-route connection.
    void GetUserADOConnectionString(QObject* Sender, const QString& LastErrorMessage, QString& ConnectionString,
                                    bool& Cancelled) override;
    // The caption of a connection attribute in the current language (empty for most hidden ones).
    void TranslateConnectionAttrName(TConnectionParameter Param, QString& AName) const override;
    // The user names typed into the login prompt during this run, newest first.
    QString FindDBUserName(const QString& DBName) const;
    void AddDBUserName(const QString& DBName, const QString& UserName);
    const QStringList& DBUserNames() const { return FDBUserNames; }
    // "Clear Passwords": the stored passwords of all registered databases.
    void NClearPswClick();
    // Tests a description with a connection of its own (closed again); the reason of a failure
    // is shown.
    bool CheckConnect(TConnectionAttrs* ConnectionAttrs) override;
    // The rest of what the database dialogs take from the main window.
    TDBConnectionInfoList* RegisteredDatabases() const override { return DBConnectionInfoList; }
    TKMOpenDialog* SharedOpenDialog() const override { return OpenDlg; }
    TKMSaveDialog* SharedSaveDialog() const override { return SaveDlg; }
    QString& OpenDialogFolder() override { return OpenDlgInitialDir; }
    QString& SaveDialogFolder() override { return SaveDlgInitialDir; }

    // The report's data set. PrepareReportDataset builds it on the registered connection without
    // opening it (the previous one is freed first).
    bool PrepareReportDataset(TkmReportDataOptions* DataOptions, std::unique_ptr<TDataSet>& DataSet) override;
    void FreeReportDataset(std::unique_ptr<TDataSet>& DataSet) override { FreeDataSet(DataSet); }
    // Opens the report's data source once to test it; on an SQL error shows it and gives its
    // position (ErrLine 0 when the message names none).
    bool ExecuteReportQuery(TkmReportDataOptions* DataOptions, qint32& ErrCol, qint32& ErrLine);
    // The value of a query parameter (the command line, else the system date tokens) and of a
    // macro (the command line, the system tokens of the chosen database, else the user).
    bool SQLParamValue(const QString& Name, TFieldType& DataType, QString& Value) const;
    bool SQLMacroValue(const QString& Name, QString& Value);
    // Asked for each query parameter while the data set is filled.
    void CheckSQLParam(QObject* Sender, QObject* AddDataComponent, TDbEngine DBE, TkmSQLParam& SQLParam,
                       bool& Cancelled);
    // The query parameter prompt and the report parameters editor, pointed at the dialogs by
    // the program; a test scripts them. Each returns true when the user confirmed.
    std::function<bool(QWidget* Owner, TDbEngine DBE, TDBDrv Drv, TkmSQLParam& SQLParam)> OnAskQueryParamValue;
    std::function<bool(QWidget* Owner, TkmParamList& Params, const QString& SQL)> OnEditReportParams;
    // The macro prompt (the name entry dialog unless a test scripts it): true with Value on OK.
    std::function<bool(const QString& Name, QString& Value)> OnAskMacroValue;
    // Design tab 1.
    void OpenDSBtnClick();
    void RBtnQueryClick(QObject* Sender);
    // The caption left of the parameters (a query) or of the table name (a table).
    QString DataSetKindCaption(bool Table) const;
    void DSChanged();
    void CheckDbControlsStatus();
    void UpdateParams();
    void ParamEditBtnClick();
    void CmbTableNameDropDown(TKMCombo* Sender);
    // Database selection.
    void SelectDB(TConnectionAttrs* ConnectionAttrs);
    // Describes a database in the open database dialog and makes it the report's connection.
    void DSComboBtnClick();
    // The position in DSCombo of the registered database that the description names (every
    // attribute but name and password alike); -1 when none does. Nothing is registered.
    qint32 CheckAddAndSelectMruDb(TConnectionAttrs* ConnectionAttrs);
    // Shows the loaded report's connection in DSCombo and the labels under it: the registered
    // database that describes it, else the connection itself under ReportConnectionName.
    void ShowReportConnection();
    // The data set editor's highlighting follows the source of the report shown: XML for a folder
    // of files, SQL for every database.
    void ApplyDatasetHighlighter();
    // Chooses the report's table in the table name box, listed there also before the database's
    // tables are read.
    void ShowTableName(const QString& Table);
    // The name under which DSCombo shows a report's connection that no registered database
    // describes: its own name, or a free name made from it when it has none or a registered
    // database has it.
    QString ReportConnectionName(const TConnectionAttrs* ConnectionAttrs) const;
    // Whether the combo text names the loaded report's own (unregistered) connection.
    bool IsReportOwnConnection(const QString& ComboText) const;
    void UpdateDbInfoLabels(const TConnectionAttrs* ConnectionAttrs, QLabel* LabelInterface, QLabel* LabelDriver,
                            QLabel* LabelUserName) override;
    void DBChanged();
    void GetTableListByDBIndex(qint32 DBIndex, QStringList& TableList, QString& ErrorMsg);
    // The tables of the loaded report's own connection, read through a connection of its own
    // that is closed afterwards (nothing is registered or kept). False when nothing was read
    // (no report, or the login was cancelled).
    bool GetTableListOfReportConnection(QStringList& TableList, QString& ErrorMsg);
    void DSComboChange();
    // Marks the SQL editor's line of an error (the caret goes to ErrLine, ErrCol).
    void ShowSQLError(qint32 ErrLine, qint32 ErrCol);
    QLabel* LblInterface = nullptr;
    QLabel* LblDriver = nullptr;
    QLabel* LblUserName = nullptr;
    TDataSource* DataSource = nullptr;
    // How often the table combo read a catalog (the combo keeps the list until the database
    // changes).
    qint32 TableListReads() const { return FTableListReads; }
    // Creates the controls this part adds to design tab 1 and connects the signals.
    void CreateDatasetControls();

private:
    // ConnectDatabase through List (null: nothing is registered); DBObj receives the connection.
    bool ConnectThrough(TCollection* List, QObject*& DBObj, const QString& UserName, const QString& Password,
                        TConnectionAttrs* ConnectionAttrs, bool Connect, bool AddToList,
                        QString& ADOConnectionString, qint32& DBIndex);
    // Points a report's database file that is named relative to the template at the file it
    // names there; raises when no such file exists (a name never makes a new database).
    void ResolveReportDatabaseFile(TConnectionAttrs& Attrs) const;
    // Commits the transaction the data set ran in and frees the data set.
    void FreeDataSet(std::unique_ptr<TDataSet>& DataSet);
    bool ReportDesignTabIsData() const;
    QStringList FDBUserNames;
    // The connection whose transaction the report's data set runs in (committed when it closes).
    QPointer<QObject> FDSTransConnection;
    qint32 FTableListReads = 0;
    bool FTableListLoaded = false;
    // The name under which DSCombo shows the loaded report's own connection; empty while the
    // combo names a registered database.
    QString FReportConnectionName;

    // =========================================================================================
    // The window of the registered databases and repositories (Unit1_RegisteredLists.cpp).
    // =========================================================================================
public:
    // "Registered Repositories..." and "Registered Databases...".
    void NRepositoryHistoryClick();
    void NDBHistoryClick();
    // What the window takes from the main window.
    TConnectionHost& Connections() override { return *this; }
    TkmReportRepositoryList* RegisteredRepositories() const override { return ReportRepositoryList; }
    QString SelectedDatabaseName() const override;
    bool PreviewExists() const override;
    bool CheckEditingAllowed() override;
    void DeleteRepository(qint32 Index) override;
    void RegisteredDatabasesChanged() override { UpdateMRUDBList(); }
    void RepositoryRenamed(qint32 Index, const QString& OldName) override;
    bool ExportWorkspace(const QString& FileName, QString& Error) override;
    bool ImportWorkspace(const QString& FileName) override;
    void ClearPasswords() override { NClearPswClick(); }

    // =========================================================================================
    // The update check (Unit1_Update.cpp) and the sibling database tool (Unit1_DBNovix.cpp).
    // =========================================================================================
public:
    // The last result of an update check that found a newer version.
    struct TSoftwareUpdateData {
        QString HistoryUrl;  // the page read
        QString Version;     // the newest version
        QString VersionDate; // the version paragraph of the page (version and date)
        QString Changes;     // the list of changes, one line each
    };
    const TSoftwareUpdateData& SoftwareUpdateData() const { return FSoftwareUpdateData; }
    // Starts one background check: the version history page is requested asynchronously and
    // its answer is evaluated on this thread (UpdateCheckFileReceived). A check still running
    // when the window closes is aborted and reports nothing.
    void StartUpdateCheck();
    // The evaluation of a downloaded history page: the new-version notice when the page names
    // a newer version with a list of changes, else its version paragraph in status panel 0.
    void UpdateCheckFileReceived(const QString& Url, const QString& FileContent, bool Success);
    // The notice for the last result; remembers the version and the day it was shown.
    void ShowAppUpdateInfo();
    // Opens an address of the web site in the user's language (LanguageSiteAddress).
    void URLGo(const QString& URL);
    // Help menu "Check for Update..." and the hidden "Software Update".
    void NUpdateClick();
    void NSoftwareUpdateClick();
    // The number of update checks still waiting for their answer.
    qint32 UpdateChecksRunning() const { return qint32(FUpdateChecks.size()); }
    // The address the check reads (empty: the site's history page in the current language) and
    // the version the page is compared with (the program's own unless set otherwise).
    QString UpdateHistoryUrl;
    QString UpdateCompareVersion = ProgramVersion();

    // The sibling database tool: its program file from the settings (section "Locations",
    // value "Database Novix Pro"), else as the user types it (used for this start only); empty
    // when the user cancels.
    QString FindDBNovixPath();
    // Starts the tool at Path with these arguments (nothing happens for an empty path).
    void RunDBNovix(const QString& Path, const QStringList& Params);
    void NNewDBNovixClick();
    void NEditDBNovixClick();
    // Starts the tool on the report's connection with its query or table.
    void OpenDSDBNBtnClick();
    // Deletes the SQL file handed to the tool at its last start.
    void DeleteTempSQLFile();
    // The SQL file handed to the tool at its last start (empty: none).
    QString TempSQLFile() const { return FTempSQLFileName; }

private:
    void UpdateCheckReplyFinished(QObject* Fetch, bool Success, const QString& Url, const QByteArray& Content);
    void AbortUpdateChecks();
    // The fetches of the history page still running (kmHttpGet.h).
    QList<QObject*> FUpdateChecks;
    TSoftwareUpdateData FSoftwareUpdateData;
    QString FTempSQLFileName;

    // =========================================================================================
    // The editors of the design tabs (Unit1_Editors.cpp), SQL completion (Unit1_Completion.cpp)
    // and find and replace (Unit1_Find.cpp).
    // =========================================================================================
public:
    // The editor of the current design tab (null on the designer tab).
    TSQLEdit* GetActiveMemo() const;
    // The tool buttons' states for the current editor, then CheckSelection.
    void CheckMemoControlsStatus();
    // Cut, copy and paste.
    void CheckSelection();
    // Marks ALine (from 1; 0 none) as the error line of Memo.
    void SetErrLine(qint32 ALine, TSQLEdit* Memo);
    qint32 ErrLineOf(const TSQLEdit* Memo) const;
    // Fills an editor from a file (FileName not empty) or a text.
    void LoadMemoText(TkmSynEdit* AcceptMemo, const QString& FileName, const QString& DSText);
    // Asks for a text file to open; empty when cancelled.
    QString OpenTextFile(bool IsSQL);
    // Asks for a file name and saves the editor's text; empty for a blank editor or a cancel.
    QString SaveTextFile(TSQLEdit* Memo, bool IsSQL);
    // A text file's content: UTF-8 with or without a byte-order mark (UTF-16 with one).
    static QString ReadTextFile(const QString& FileName);
    // An edit reached the report (Sender null after undo and redo).
    void MemoChange(QObject* Sender);
    // MemoChange for Memo once the current event is done, when the editor is still modified.
    void ScheduleMemoChange(TSQLEdit* Memo);
    void MemoStatusChange(QObject* Sender, quint16 Changes);
    // Keys in an editor; true when the key was used.
    bool MemoKeyDown(TSQLEdit* Memo, QKeyEvent* Event);
    void MemoDropFiles(TSQLEdit* Memo, const QStringList& Files);
    // A click in the gutter at X pixels from its left edge on Line (from 0).
    void MemoGutterClick(TSQLEdit* Memo, Qt::MouseButton Button, qint32 X, qint32 Line);
    // The line (from 0) of bookmark N of an editor, -1 when it is not set.
    qint32 BookmarkLine(TSQLEdit* Memo, qint32 N) const;
    void MemoPopupPopup();
    // The popup's commands by their tags (501 undo, 502 cut, 503 copy, 504 paste, -506 select all).
    void NCancelClick(qint32 Tag);
    void CopyBtnClick();
    void UndoBtnClick();
    void RedoBtnClick();
    void CommentBtnClick();
    // Prints the current editor on the current printer, without a dialog.
    void PrintBtnClick();
    void OpenTextBtnClick();
    void SaveTextBtnClick();
    // The editors' font and colours from the settings.
    void ApplyEditorSettings();
    // The popup menu of the editors and its entries.
    TkmPopupMenu* MemoPopup = nullptr;
    TkmMenuItem *NCancel = nullptr, *NCut = nullptr, *NCopy = nullptr, *NPaste = nullptr, *NSelectAll = nullptr,
                *NFindInMemo = nullptr, *NReplaceInMemo = nullptr, *NFindInMemoNext = nullptr,
                *NEditorProp1 = nullptr, *NHotKeys = nullptr;
    TSynSQLSyn* SynSQL = nullptr;
    TSynGeneralSyn* SynDFM = nullptr;
    // The highlighter of the SQL editor while the report's database is a folder of files.
    QsciLexer* SynXML = nullptr;
    // The report wizard's SQL editor while the wizard shows (null otherwise): the popup menu and
    // the completion act on it then.
    std::function<TSQLEdit*()> WizardSQLEditor;
    // The database combo of the wizard while it shows (with WizardSQLEditor).
    std::function<TKMCombobox*()> WizardDSCombo;
    // What the report and repository wizard takes from the main window (Unit1_Wizard.cpp).
    void WizardTableList(const QString& DBName, QStringList& Tables, QString& ErrorMsg) override;
    void LoadEditorFile(TSQLEdit* Memo, const QString& FileName) override;
    QString AskSQLFileToOpen() override;
    void SaveEditorText(TSQLEdit* Memo) override;
    void AttachWizardEditor(TSQLEdit* Memo, TKMCombobox* DSCombo) override;
    void ShowStatusText(const QString& Text) override;
    TkmReportRepositoryList* ReportRepositories() const override { return ReportRepositoryList; }
    void PropertyValueList(qint32 Code, QStringList& List) override;
    bool EditWizardExpression(QString& Expr, bool ForFields, TkmReportDataSourceType DataSourceType, TDataSet* DS,
                              QWidget* Owner) override;
    // "New...": the report wizard, then the new report shown; "Open Report Repository...": the
    // repository wizard, then the new repository shown.
    void AddBtnClick();
    void DirBtnClick();
    // Selects the row of a table repository whose key cells hold these values ("name=value"
    // pairs as KeyValuesToText writes them; the last such row) and loads its report.
    void SelectRowByKeyValues(const QString& KeyValues);

    // SQL completion: a request at the caret of Memo (Ctrl+Space, or a typed trigger character).
    void SynCompletionProposalExecute(TSQLEdit* Memo);
    // The list of the last request: display texts, insert texts and what it holds (0 nothing
    // special, 1 table names, 2 column names).
    QStringList CompletionDisplay;
    QStringList CompletionInsert;
    qint32 CompletionTag = 0;
    // The text to insert for the entry Index of the open list (quoted for its database).
    QString SynCompletionProposalCodeCompletion(qint32 Index);
    void SynCompletionProposalClose();
    // Puts entry Index of the list in place of the name typed before the caret.
    void ChooseCompletion(TSQLEdit* Memo, qint32 Index);
    // Set when the list ought to show (the last request had entries).
    bool CompletionShown() const { return FCompletionShown; }
    // Whether the current list shows on screen (tests may turn that off).
    bool CompletionListVisible = true;
    // How often the table cache was filled from a catalog.
    qint32 CompletionCacheReads() const { return FCompletionCacheReads; }

    // Find and replace.
    TFindDlg* FindDlg = nullptr;
    TFindDlg* ReplaceDlg = nullptr;
    bool FSearchInGrid = false;
    QString FLastFindText;
    QString FLastReplaceText;
    void FindRepBtnClick(QObject* Sender);
    void FindBtnClick(QObject* Sender);
    void EFindNextClick(QObject* Sender);
    void FindDlgFind(TFindDlg* Sender);
    void ReplaceBtnClick(QObject* Sender);
    void ReplaceDlgReplace(bool All);
    // The report designer window while it shows: its own find next (null otherwise). They are
    // set while the designer tab runs the designer window (OpenDesigner).
    std::function<bool()> DesignerShowing;
    std::function<void(const QString& Text, const TFindOptions& Options)> DesignerFindNext;
    // Searches FLastFindText from the caret of the current editor, or in the grid.
    void SearchNext();
    // Replaces every occurrence of Find in the editor in one undo step; the number replaced.
    static qint32 ReplaceAllInEditor(TkmSynEdit* Memo, const QString& Find, const QString& Replace,
                                     const TFindOptions& Options);

private:
    void CreateEditorControls();
    void ShowNotFound(const QString& Text);
    TSQLEdit* PopupTarget() const;
    void FillTableCompletion(TSQLEdit* Memo);
    QPointer<TSQLEdit> FPopupMemo;
    qint32 FDSMemoErrLine = 0;
    qint32 FReportMemoErrLine = 0;
    bool FCompletionShown = false;
    qint32 FCompletionCacheReads = 0;
    QPointer<TSQLEdit> FCompletionMemo;
    // The database of the last completion request.
    qint32 FCompletionDBIndex = -1;
    TFindOptions FLastFindOptions;
};

// The help topic of a help context of the report's properties (empty: none).
QString HelpContextTopic(qint32 Context);

// An address of the web site with the language folder of Lang ("ua" Ukrainian, "de" German,
// none for the others) inserted before its page name (".htm" and ".html" pages); an address
// that holds the folder already keeps it, and a bare address gets its closing "/".
QString LanguageSiteAddress(const QString& URL, qint32 Lang);
// The address of the version history page of the web site in the language Lang.
QString HistoryPageAddress(qint32 Lang);
// Whether the deferred start-up starts an update check: the setting "NewVersionNotify" on, the
// start counter above 10 and a multiple of 4, and Today later than the last check's day.
bool UpdateCheckDue(qint32 Counter, bool Notify, double PrevDate, double Today);
// What a downloaded version history page says, measured against the version in use: nothing
// (no history page, or one without its version paragraph), that version is current (the
// paragraph is the status bar's text), or a newer version with its list of changes.
struct THistoryPageAnswer {
    enum TKind { None, Current, Newer };
    TKind Kind = None;
    QString Paragraph; // the version paragraph, trimmed (version and date)
    QString Version;   // the version the paragraph names
    QString Changes;   // the list of changes, one line each, every line ended by a line break
};
THistoryPageAnswer EvaluateHistoryPage(const QString& Url, const QString& Content, const QString& VersionInUse);
// The arguments that start the sibling database tool on a connection: interface, database,
// naming kind, driver and user (never the password: the tool asks for it), the server options
// for a FireDAC connection when the tool's major version is above 8, then the SQL file of a
// query (SQLFile not empty) or the table name. Each option is one argument, so that a value
// with blanks stays whole.
QStringList DBNovixArguments(const TConnectionAttrs& D, qint32 ToolMajorVersion, const QString& SQLFile,
                             bool IsQuery, const QString& TableName);


// The commands that open and close the report's data set use these (Unit1_Dataset.cpp).
// The position of an SQL error in a server message: the line (0 when the message names none)
// and, where the message names one, the column (ErrCol is then changed).
void SQLErrorPosition(const QString& Message, qint32& ErrLine, qint32& ErrCol);
// The message that refuses SQL as a data set because it is not a query that only reads (it
// names the statement's kind); empty when SQL is such a query.
QString NotAQueryText(const QString& SQL, TDBDrv Drv);

extern QPointer<TForm1> Form1;

// The table names of SQL completion, shared by all editors for the program run: freed when the
// database or the report changes, refilled on next use once marked stale.
void FreeCompletionTableCache();
void MarkCompletionTableCacheStale();
