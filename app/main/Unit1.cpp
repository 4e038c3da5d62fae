// The main window: creation (with the splash window and the busy cursor when it is slow), the
// deferred start-up and the orderly shutdown.
#include "Unit1.h"
#include "kmDialogKeys.h"
#include "ExpOptions.h"
#include "DialogControls.h"
#include "FieldValues.h"
#include "ReposDir.h"
#include "Prompt.h"

#include "KMButton.h"
#include "KMCtrl_Splitter.h"
#include "KMReport.h"
#include "Splash.h"
#include "Update.h"
#include "kmRtlDateTime.h"
#include "kmRtlFormat.h"
#include "TControlAlign.h"
#include "TStatusBar.h"
#include "Unit1_Images.h"
#include "kmADOUtils.h"
#include "kmAppInit.h"
#include "kmConnAttrGrid.h"
#include "kmDesignerHost.h"
#include "kmDBConnection.h"
#include "kmDbRegistryInfo.h"
#include "kmFormUtils.h"
#include "kmHelp.h"
#include "kmImageList.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmPaintThreads.h"
#include "kmStartHeap.h"
#include "kmReportRepository.h"
#include "kmStringGrid.h"
#include "kmWindowSurface.h"
#include "repview.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMetaObject>
#include <QTabBar>
#include <memory>
#include <optional>

QPointer<TForm1> Form1;
TKMReport* MainReport = nullptr;

bool AdoAvailable = false;

bool InterBaseAvailable()
{
    static const bool Available = [] {
        const QString Library = GetDBClientLibPath(ddIB);
        return !Library.isEmpty() && QFileInfo::exists(Library);
    }();
    return Available;
}

bool BdeAvailable = false;

namespace {

// The busy cursor for the life of the object, also when an exception leaves.
class TBusyCursor {
public:
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// The splash window of the main window's creation. A quick creation shows the main window at
// once: no window of the program is on the screen before it, so neither the splash nor the busy
// cursor would be seen. A creation that takes longer than SplashAfterMs shows the splash, with
// its status line and the busy cursor, from the next start-up step until the window exists.
class TStartupSplash {
public:
    static constexpr qint64 SplashAfterMs = 1000;
    explicit TStartupSplash(bool Allowed) : FAllowed(Allowed) { FSince.start(); }
    void Step(const QString& Text)
    {
        if (!FFrm && FAllowed && !Text.isEmpty() && FSince.elapsed() >= SplashAfterMs) {
            FBusy.emplace();
            FFrm = std::make_unique<TSplashFrm>();
            FFrm->show();
        }
        if (FFrm)
            FFrm->SetStatus(Text);
    }

private:
    bool FAllowed;
    QElapsedTimer FSince;
    // The cursor is taken back after the splash is gone.
    std::optional<TBusyCursor> FBusy;
    std::unique_ptr<TSplashFrm> FFrm;
};

// The splash of the window being created (null otherwise).
TStartupSplash* StartupSplash = nullptr;

} // namespace

TForm1::TForm1(QWidget* Parent, TWorkspaceLoad WorkspaceLoad) : QMainWindow(Parent), FWorkspacePending(WorkspaceLoad == TWorkspaceLoad::AfterFirstFrame)
{
    setObjectName(QStringLiteral("Form1"));
    setMinimumSize(610, 300);
    resize(744, 501 + 40);
    if (QApplication::windowIcon().isNull())
        QApplication::setWindowIcon(ProgramIcon());
    setWindowIcon(QApplication::windowIcon());
    // A slow creation shows the splash, unless the program runs unattended.
    TStartupSplash Splash(!IsUnattendedRun(QCoreApplication::arguments()));
    StartupSplash = &Splash;
    try {
        CreateControls();
        CreateDatasetControls();
        CreateMenu();
        CreateEditorControls();
        FormCreate();
    } catch (...) {
        StartupSplash = nullptr;
        throw;
    }
    StartupSplash = nullptr;
}

TForm1::~TForm1()
{
    disconnect(qApp, nullptr, this, nullptr);
    qApp->removeEventFilter(this);
    // The help stops calling this window, also when it goes without closing.
    OnApplicationHelp = nullptr;
    HidePopupPanel();
    FormDestroy();
    if (kmConnAttrGrid::ControlImages == ControlImages.get())
        kmConnAttrGrid::ControlImages = nullptr;
    if (DialogControls::ControlImages == ControlImages.get())
        DialogControls::ControlImages = nullptr;
}

void TForm1::StartupStep(const QString& Text)
{
    if (StartupSplash)
        StartupSplash->Step(Text);
    SetStatusText(Text);
}

void TForm1::FormCreate()
{
    MainForm = this;
    Form1 = this;
    PreviewHost = this;
    DesignerHost = this;
    ConnectionHost = this;
    WizardHost = this;
    // The notice's "Visit Site" opens the page in the user's language.
    UpdateNoticeOpenUrl = [this](const QString& Url) { URLGo(Url); };
    FormatOk = false;
    PreviewFormatting = false;

    // Language: the Ukrainian item is hidden; a stored Ukrainian choice comes back as English.
    NUkrainian->setVisible(false);
    if (LanguageIndex == 1) {
        LanguageIndex = 0;
        NEnglishClick(NEnglish);
    } else
        NEnglishClick(nullptr);

    StartupStep(SplashStepText(ssCheckingSystem));
    AdoAvailable = GetADOVersion() >= 2.1;

    StatusBar->SetPanelText(2, QStringLiteral("   1:   1"));

    StartupStep(SplashStepText(ssReadingSettings));
    ReadReg();
    RestoreWindowPlacement();
    Grid->SetColWidths(0, 32);
    SkinFormControls(this);

    StartupStep(SplashStepText(ssLoadingRepositories));
    if (FWorkspacePending)
        CreateWorkspaceLists();
    else
        LoadStartupWorkspace();
    MainReport = new TKMReport(nullptr);
    InstallReportHandlers(MainReport);
    // Duplicate, and a template file dropped on the grid, ask for the new row's field values in
    // the field values dialog (a dropped file is named there).
    AskRepositoryFieldValues = [this](TkmReportRepository* Repository, QStringList& Values) {
        return ::EditRepositoryFieldValues(this, FFieldValuesFile.isEmpty() ? fvmDuplicate : fvmImport, Values,
                                           FFieldValuesFile, Repository);
    };
    // The wizard's new row of a table repository asks in the same dialog.
    EditRepositoryFieldValues = [](QWidget* Owner, qint32 Mode, QStringList& Values, const QString& FileName,
                                   TkmReportRepository* Repository) {
        return ::EditRepositoryFieldValues(Owner, TFieldValuesMode(Mode), Values, FileName, Repository);
    };
    // A repository whose folder or database file is gone: the user chooses a new place, deleting
    // it, or nothing.
    AskMissingRepositoryFolder = [this](const QString& RepositoryName, bool IsFile, QString& ConnectionName,
                                        QString& Path) {
        return ChangeRepositoryFolderDialog(this, RepositoryName, IsFile, ConnectionName, Path, DBConnectionInfoList);
    };
    InstallReportCommands();
    InstallGridCommands();
    InstallDatasetCommands();

    // The grid lists the reports of the repository in use whenever it changes.
    connect(this, &TForm1::RepositoryFilesChanged, this, [this] { Guarded([this] { FillRepositoryGrid(); }); });
    // Escape, Enter and F1 act alike in every dialog.
    InstallDialogKeys();
    // The window sees every key first; focus changes close the tool bar popup.
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &TForm1::FocusChanged);
    OnApplicationHelp = [this](quint16 Command, qintptr Data, bool& CallHelp) { return AppHelp(Command, Data, CallHelp); };

    UpdateStatus();
    UpdateMRUDBList();
    UpdateEditingState();
    UpdateCaption();
    StartupStep(QString());
    QMetaObject::invokeMethod(this, &TForm1::ScheduleDeferredStartup, Qt::QueuedConnection);
}

QString HelpContextTopic(qint32 Context)
{
    switch (Context) {
    case 1: return QStringLiteral("property-report-description");
    case 2: return QStringLiteral("property-grouping-expression");
    case 3: return QStringLiteral("property-engine-version");
    case 4: return QStringLiteral("property-printer");
    case 5: return QStringLiteral("property-select-printer");
    case 8: return QStringLiteral("property-filter");
    case 9: return QStringLiteral("property-sort-order");
    case 10: return QStringLiteral("property-report-author");
    case 11: return QStringLiteral("property-report-format");
    case 12: return QStringLiteral("property-document-title");
    case 13: return QStringLiteral("property-duplex-mode");
    case 14: return QStringLiteral("property-paper-source");
    case 15: return QStringLiteral("property-report-changed-by");
    case 20: return QStringLiteral("property-data-source");
    case 21: return QStringLiteral("property-report-version");
    case 31: return QStringLiteral("property-clear-margins");
    case 32: return QStringLiteral("property-columns");
    case 33: return QStringLiteral("property-column-space");
    case 34: return QStringLiteral("property-margins");
    case 39: return QStringLiteral("property-orientation");
    case 40: return QStringLiteral("property-records-per-page");
    case 41: return QStringLiteral("property-paper-size");
    default: return QString();
    }
}

bool TForm1::AppHelp(quint16 Command, qintptr Data, bool& CallHelp)
{
    Q_UNUSED(Command);
    // The help is there when its folder has the overview page.
    const bool HaveHelp = QFileInfo(QDir(HelpFile()).filePath(QStringLiteral("overview.htm"))).isFile();
    auto NotFound = [this](const QString& File) {
        if (isVisible())
            ShowPrompt(Format(GetLangStrDef(93, QStringLiteral("File not found: %s")), {QDir::toNativeSeparators(File)}),
                       MB_OK, MB_ICONERROR);
    };
    if (HaveHelp)
        OnDeactivateApp();
    else
        NotFound(HelpFile());
    CallHelp = false;
    // A context request is dealt with when the help is missing (reported above) or the context
    // names a page; a context without one is left to the caller.
    if (!HaveHelp)
        return true;
    if (Data < 1 || Data > 999)
        return false;
    const QString Topic = HelpContextTopic(qint32(Data));
    if (Topic.isEmpty())
        return false;
    const QString Page = QDir(HelpFile()).filePath(Topic + QStringLiteral(".htm"));
    if (!QFileInfo(Page).isFile()) {
        NotFound(Page);
        return true;
    }
    ShowHelpTopic(Topic + QStringLiteral("|>Tips"));
    return true;
}

void TForm1::FormShow()
{
    FormResize();
}

void TForm1::ScheduleDeferredStartup()
{
    // The expose of a window that is already on the screen is handled first, so that its frame
    // comes before the work below.
    if (isVisible() && !FFirstPainted)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (!isVisible() || FFirstPainted) {
        // A frame painted just now is on the screen: the calls its paint left queued run before
        // the work below, as they would had the frame come after this.
        if (FFirstPainted)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        RunDeferredStartupOnce();
        return;
    }
    // The help of a first start, the repository in use with its list of reports and the update
    // check wait for the first frame (the paint event below starts them); a window that is shown
    // but not painted (as one started minimised) starts them after a while all the same.
    FDeferredStartupWaits = true;
    QTimer::singleShot(2000, this, &TForm1::RunDeferredStartupOnce);
}

void TForm1::RunDeferredStartupOnce()
{
    kmPaintThreads::RestoreAfterFirstFrame();
    kmStartHeap::ReleaseStartHeapBlocks();
    // A window closed before its first frame has nothing left to start.
    if (FDeferredStartupDone || FFormClosed)
        return;
    FDeferredStartupDone = true;
    FDeferredStartupWaits = false;
    StoreStartCounter();
    WMDeferredStartup();
}

void TForm1::WMDeferredStartup()
{
    LoadPendingWorkspace();
    const bool HasArguments = QCoreApplication::arguments().size() > 1;
    if (StartCounter == 1 && !HasArguments)
        Guarded([] { ShowHelpTopic(QStringLiteral("overview")); });
    if (HasArguments) {
        ProcessParams();
        return;
    }
    {
        const TBusyCursor Busy;
        Guarded([this] { InitRepositories(); });
        UpdateMRUDBList();
        UpdateEditingState();
    }
    if (UpdateCheckDue(StartCounter, Settings.NewVersionNotify, Settings.NewVersionNotifyPrevDate, Date()))
        StartUpdateCheck();
}

void TForm1::FormCloseQuery(bool& CanClose)
{
    CanClose = true;
    HidePopupPanel();
    if (PreviewFormatting)
        FormatOk = false;
    if (TPreviewFrm::Running() > 0) {
        // A preview still formats or prints from the report and its data set: it stops at its
        // next page, and the window closes once it has.
        FormatOk = false;
        CanClose = false;
        QTimer::singleShot(50, this, [this] { close(); });
        return;
    }
    // A modified report is saved, dropped or keeps the window open.
    if (!FUnattended && !CheckReportToSave(true)) {
        CanClose = false;
        return;
    }
    if (CanClose) {
        ClosePreview();
        // The export tab's options write their recent files as they go.
        CloseExportOptions();
        OnApplicationHelp = nullptr;
        CloseAllHelp();
    }
}

void TForm1::FormClose()
{
    if (FFormClosed)
        return;
    FFormClosed = true;
    // A check still waiting for its page reports nothing once the window closes.
    AbortUpdateChecks();
    CloseDS();
    SaveStartupWorkspace();
}

void TForm1::FormDestroy()
{
    FormClose();
    CloseExportOptions();
    DeleteTempSQLFile();
    delete MainReport;
    MainReport = nullptr;
    WriteReg();
    delete ReportRepositoryList;
    ReportRepositoryList = nullptr;
    if (DBConnectionInfoList)
        for (int I = 0; I < DBConnectionInfoList->Count(); ++I)
            DBConnectionInfoList->DisconnectDatabase(I);
    delete DBConnectionInfoList;
    DBConnectionInfoList = nullptr;
    if (MainForm == this)
        MainForm = nullptr;
    if (PreviewHost == this)
        PreviewHost = nullptr;
    if (DesignerHost == this)
        DesignerHost = nullptr;
    DesignerHostParts.OpenMainDataSet = nullptr;
    if (WizardHost == this)
        WizardHost = nullptr;
    DesignerHostParts.CloseMainDataSet = nullptr;
    DesignerHostParts.CheckReportToSave = nullptr;
    if (ConnectionHost == this)
        ConnectionHost = nullptr;
    UpdateNoticeOpenUrl = nullptr;
}

void TForm1::closeEvent(QCloseEvent* Event)
{
    bool CanClose = true;
    FormCloseQuery(CanClose);
    if (!CanClose) {
        Event->ignore();
        return;
    }
    FormClose();
    Event->accept();
}

void TForm1::showEvent(QShowEvent* Event)
{
    QMainWindow::showEvent(Event);
    FormShow();
    // The buffer of the first frame gets its pages on a thread of its own while the window shows
    // its controls and waits to be mapped, rather than page by page in the frame's first fill.
    if (!FFirstPainted)
        FFirstFrameSurface.Prepare(windowHandle(), backingStore(), size());
}

void TForm1::ApplyQtLanguage()
{
    // Qt's own dialogs and context menus follow the language pack in use.
    ApplyQtTranslations(LanguageFileName);
}

void TForm1::RefreshRepositoryView()
{
    Guarded([this] { RefreshRepository(); });
}

void TForm1::FileWrittenToFolder(const QString& Folder)
{
    if (!ReportRepositoryList)
        return;
    const int Index = ReportRepositoryList->IndexOfDirectory(Folder);
    // The new file joins the list; the report and its preview stay as they are.
    if (Index >= 0 && Index == CurrentRepositoryIndex())
        Guarded([this] {
            FillRepositoryGrid();
            ShowRepositoryStatus();
        });
}

void TForm1::ApplySettingsToWindow()
{
    Panel3->resize(Settings.LeftPaneWidth, Panel3->height());
    RealignControls(centralWidget());
    ApplyViewOptions();
    UpdateEditingState();
    if (SynSQL)
        ApplyEditorSettings();
}

void TForm1::TakeSettingsFromWindow()
{
    Settings.LeftPaneWidth = Panel3->width();
}
