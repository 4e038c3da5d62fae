// Repositories in the main window: switching to a repository by name or folder, the check of a
// missing folder or database file, and the refill of the repository grid with the shown
// repository's reports.
#include "Unit1.h"

#include "KMButton.h"
#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "KMTblUtils.h"
#include "Prompt.h"
#include "ReposDir.h"
#include "TStatusBar.h"
#include "kmCombobox.h"
#include "kmDBConnection.h"
#include "kmDialog.h"
#include "repview.h"
#include "KMCtrl_Edit.h"
#include "KMCtrl_Combos.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmMiscUtils.h"
#include "kmReportRepository.h"
#include "kmRtlFormat.h"
#include "kmSQLSynEdit.h"
#include "kmStringGrid.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>

#include <utility>

namespace {

// The busy cursor for the life of the object, also when an exception leaves.
class TRefreshCursor {
public:
    // Qt keeps override cursors on a stack, so each set needs exactly one restore.
    TRefreshCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TRefreshCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would run the destructor a second time and pop a cursor that another piece of code
    // had set.
    TRefreshCursor(const TRefreshCursor&) = delete;
    TRefreshCursor& operator=(const TRefreshCursor&) = delete;
};

// Folders are compared in the list in this form, so different spellings of one folder must come
// out alike. With /home/u as the current directory, "reports/../data/" becomes "/home/u/data". An
// empty Dir becomes the current directory, so callers test for empty themselves where that
// matters. Symbolic links are not resolved.
QString NormalFolder(const QString& Dir)
{
    return QDir::cleanPath(QDir(Dir).absolutePath());
}

} // namespace

// --- Choosing a repository ---------------------------------------------------------------------

void TForm1::SelectRepository(qint32 Index)
{
    if (!ReportRepositoryList || Index < 0 || Index >= ReportRepositoryList->Count())
        return;
    SetRepository(ReportRepositoryList->Items(Index)->Name());
}

// Switches by name. The shown repository is only refreshed, an unknown name or an entry deleted on
// the way leaves nothing selected, and anything else goes through ChangeRepository. The result is
// true in all of these cases, so it does not tell whether the name was found.
bool TForm1::SetRepository(const QString& Value)
{
    if (!ReportRepositoryList)
        return true;
    qint32 I = ReportRepositoryList->IndexOfName(Value);
    const qint32 C = ReportRepositoryList->ItemIndex();
    if (I >= 0 && I == C) {
        // The button is passed as sender so that the dataset is closed and the report is reloaded;
        // a null sender would only list again.
        RefreshBtnClick(RefreshBtn);
        return true;
    }
    // This may put a question to the user. After a delete answer the entry counts as unknown and
    // takes the branch below.
    if (I >= 0 && CheckRepositoryFolderOrFile(I) == crftDelete)
        I = -1;
    if (I < 0) {
        NExplore->setEnabled(false);
        ChangeRepository(Value, QString());
        return true;
    }
    // The history keeps the chosen repository beside the shown one, so that Back or Forward
    // reaches it in one step.
    const qint32 Shown = ReportRepositoryList->ItemIndex();
    // Moves the entry only when it is not already next to the shown one. With Shown 5, entry 2
    // moves to 4, while entry 4 stays. With Shown 2, entry 6 moves to 3. Shown is read again
    // instead of reusing C, because the answer to a missing folder is applied to the list in
    // between.
    if (Shown >= 0 && ((I < Shown && I < Shown - 1) || (I > Shown && Shown + 1 < I))) {
        const QString ShownName = ReportRepositoryList->Items(Shown)->Name();
        ReportRepositoryList->MoveItem(I, I < Shown ? Shown - 1 : Shown + 1);
        // The move shifts entries, so the shown repository is found again by name and made
        // current. ChangeRepository later reads this index as the one being left.
        ReportRepositoryList->SetItemIndex(ReportRepositoryList->IndexOfName(ShownName));
    }
    TkmReportRepository* R = ReportRepositoryList->Items(ReportRepositoryList->IndexOfName(Value));
    ChangeRepository(R->Name(), R->DBConnectionInfoName());
    TkmReportRepository* Now = SelectedRepository();
    NExplore->setEnabled(Now && Now->IsFolder());
    return true;
}

void TForm1::SetDirectory(const QString& Dir, const QString& RepositoryName, const QString& DbName)
{
    if (!ReportRepositoryList)
        return;
    const qint32 Shown = ReportRepositoryList->ItemIndex();
    // The test for an empty Dir is needed because NormalFolder would turn it into the current
    // directory, which could happen to be the shown folder.
    if (Shown >= 0 && !Dir.isEmpty() && ReportRepositoryList->IndexOfDirectory(NormalFolder(Dir)) == Shown) {
        // The folder is listed again; the report in hand (perhaps changed) stays.
        RefreshBtnClick(nullptr);
        return;
    }
    ChangeDir(Dir, RepositoryName, DbName);
    NExplore->setEnabled(true);
}

// Lists a folder while the report in hand stays open. A folder already shown is refilled directly,
// without RefreshRepository and its loading of a row's report.
void TForm1::ShowFolderKeepingReport(const QString& Dir)
{
    if (!ReportRepositoryList)
        return;
    const qint32 Shown = ReportRepositoryList->ItemIndex();
    if (Shown >= 0 && ReportRepositoryList->IndexOfDirectory(NormalFolder(Dir)) == Shown) {
        FillRepositoryGrid();
        ShowRepositoryStatus();
        return;
    }
    // Read in two places during the switch: LeaveRepository then closes just the dataset, and
    // RefreshRepository does not load the report of the selected row. The guard resets it also
    // when an exception leaves.
    FKeepReport = true;
    const auto Clear = qScopeGuard([this] { FKeepReport = false; });
    SetDirectory(Dir);
}

// Clears away everything that belongs to the repository being left. Callers run it before they
// change the list's ItemIndex. TableRepository decides only whether the table name box is emptied
// as well.
void TForm1::LeaveRepository(bool TableRepository)
{
    if (FKeepReport) {
        CloseDS();
        return;
    }
    // Has to come first, while the report and the editors still hold what might need saving.
    CheckReportToSave(false);
    CloseDS();
    ClosePreview();
    // Every change of repository starts from a fresh report; one that a preview still formats
    // from is only emptied (the preview stops at its next page).
    if (TPreviewFrm::Running() > 0) {
        FormatOk = false;
        MainReport->Clear();
        MainReport->SetModified(false);
    } else {
        // The member is null while the old report is destroyed, so code reached from the
        // destructor cannot use a half-destroyed object. The handlers belong to the report object
        // and must be installed again on the new one.
        TKMReport* Old = std::exchange(MainReport, nullptr);
        delete Old;
        MainReport = new TKMReport(nullptr);
        InstallReportHandlers(MainReport);
    }
    // RefreshRepository and ReadSelectedReportIfNone decide by these fields whether a report still
    // has to be read, so they must not go on describing the old one.
    FHasLoadedDescr = false;
    FLoadedDescr = TkmReportDescr();
    FLoadedKey.clear();
    FSelectedReportFile.clear();
    for (TSQLEdit* E : {DescrMemo, DSMemo, ReportMemo}) {
        E->SetText(QString());
        // Cleared after SetText, so that emptying the editor does not count as an edit by the
        // user.
        E->setModified(false);
    }
    {
        // Signals are blocked so that resetting the box does not run the slots meant for a choice
        // by the user. The same holds for Pages below.
        const QSignalBlocker Block(DSCombo);
        DSCombo->setCurrentIndex(-1);
    }
    ParamEdit->setText(QString());
    CheckMemoControlsStatus();
    if (TableRepository)
        CmbTableName->clear();
    {
        const QSignalBlocker Block(Pages);
        Pages->setCurrentIndex(0);
    }
}

// Switches to a listed repository by name. A name not in the list gives index -1, which leaves
// nothing selected and an empty grid. Leaving comes first, then the new index, then the refresh,
// which lists whatever is selected by then.
void TForm1::ChangeRepository(const QString& RepositoryName, const QString& DbName)
{
    Q_UNUSED(DbName);
    LeaveRepository(true);
    const qint32 Old = ReportRepositoryList->ItemIndex();
    const qint32 New = ReportRepositoryList->IndexOfName(RepositoryName);
    // Without this test, choosing the same entry again would overwrite the remembered index with
    // the current one.
    if (New != Old)
        FPrevReportRepositoryItemIndex = Old;
    ReportRepositoryList->SetItemIndex(New);
    UpdateCaption();
    RefreshRepository();
    BackForwardStatus();
}

// Like ChangeRepository, but finds the entry by its folder and adds it when the list has none.
void TForm1::ChangeDir(const QString& DirName, const QString& RepositoryName, const QString& DbName)
{
    LeaveRepository(false);
    const qint32 Old = ReportRepositoryList->ItemIndex();
    qint32 New = -1;
    // Three empty arguments mean no repository at all, and New stays -1. If only DirName is empty,
    // the folder is the current directory, and the folder dialog is left where it is.
    if (!DirName.isEmpty() || !RepositoryName.isEmpty() || !DbName.isEmpty()) {
        const QString Folder = NormalFolder(DirName);
        New = ReportRepositoryList->IndexOfDirectory(Folder);
        if (New < 0)
            New = ReportRepositoryList->AddDirectory(Folder, RepositoryName, DbName, false);
        else if (CheckRepositoryFolderOrFile(New) == crftDelete)
            New = -1;
        if (!DirName.isEmpty() && DirDlg)
            DirDlg->SetDirectory(Folder);
    }
    if (New != Old)
        FPrevReportRepositoryItemIndex = Old;
    ReportRepositoryList->SetItemIndex(New);
    FRepositoryFolder = New >= 0 ? ReportRepositoryList->Items(New)->DirectoryName() : QString();
    UpdateCaption();
    RefreshRepository();
    BackForwardStatus();
}

// Returns crftNone when the index is out of range, nothing is missing, the case cannot be checked
// or nobody can be asked. Otherwise the user's answer is returned, already applied to the list, so
// after crftDelete a caller must not use its old index.
TChangeReportFolderOrFileType TForm1::CheckRepositoryFolderOrFile(qint32 ReposIndex)
{
    if (!ReportRepositoryList || ReposIndex < 0 || ReposIndex >= ReportRepositoryList->Count())
        return crftNone;
    TkmReportRepository* R = ReportRepositoryList->Items(ReposIndex);
    const qint32 DbIndex = DBConnectionInfoList ? DBConnectionInfoList->IndexOfName(R->DBConnectionInfoName()) : -1;
    TConnectionAttrs* Attrs = DbIndex >= 0 ? DBConnectionInfoList->GetItem(DbIndex)->ConnectionAttrs() : nullptr;
    bool IsFile = false;
    QString Path;
    if (R->IsFolder()) {
        Path = R->DirectoryName();
        // A plain file with the folder's name counts as missing too, since isDir is false for it.
        if (Path.isEmpty() || QFileInfo(Path).isDir())
            return crftNone;
    } else {
        const TDbEngine Engine = R->DbInterface();
        // Only a database kept in a file has a path to look for. Attrs is null when the connection
        // is not registered.
        if (Engine == dbtFileSystem || Engine == dbtUnknown || !Attrs || Attrs->DBKind() != dntFile)
            return crftNone;
        Path = Attrs->DBName();
        if (Path.isEmpty() || QFileInfo::exists(Path))
            return crftNone;
        IsFile = true;
    }
    if (!AskMissingRepositoryFolder)
        return crftNone;
    // The old name is kept apart because the answer may bring a new one, and the repositories
    // concerned are found by the name they still carry.
    const QString OldConnectionName = R->DBConnectionInfoName();
    QString ConnectionName = OldConnectionName;
    const TChangeReportFolderOrFileType Answer = AskMissingRepositoryFolder(R->Name(), IsFile, ConnectionName, Path);
    // The answer reaches every repository on the registered database, whose connection is
    // closed before the entry is re-pointed or deleted.
    ApplyRepositoryFolderAnswer(*ReportRepositoryList, ReposIndex, Answer, OldConnectionName, ConnectionName, Path);
    if (Answer != crftNone)
        UpdateMRUDBList();
    return Answer;
}

// --- Refreshing ---------------------------------------------------------------------------------

void TForm1::RefreshBtnClick()
{
    RefreshBtnClick(RefreshBtn);
}

// Sender counts only as null or not null. With a sender and KeepPreview false, the dataset is
// closed and the selected report is read again; otherwise the list is refreshed and a loaded
// report stays as it is.
void TForm1::RefreshBtnClick(QObject* Sender, bool KeepPreview)
{
    if (!KeepPreview)
        ClosePreview();
    // RefreshRepository sets the flag again itself, so it is cleared here on every way out, after
    // that call has ended.
    const auto Clear = qScopeGuard([this] { ReloadingReport = false; });
    if (Sender && !KeepPreview) {
        CloseDS();
        ReloadingReport = true;
    }
    RefreshRepository();
}

// A negative FReportCount blanks the panel. A time of zero or less leaves out the part in
// brackets.
void TForm1::ShowRepositoryStatus(qint64 ElapsedMs)
{
    FLastStatusMs = ElapsedMs;
    if (FReportCount < 0) {
        StatusBar->SetPanelText(0, QString());
        return;
    }
    QString Text = Format(GetLangStrDef(46121, QStringLiteral("Reports: %d")), {FReportCount});
    if (ElapsedMs > 0)
        Text += QStringLiteral(" (") + MsToTimeStr(quint32(ElapsedMs)) + u')';
    StatusBar->SetPanelText(0, Text);
}

// Moves the row without loading its report: the handler is taken off for the move, and
// FQuietRowChange marks the change for other code. Inside FillRepositoryGrid the handler is
// already off, so an empty one is put back and it stays off.
void TForm1::SelectRowQuietly(qint32 ARow)
{
    FQuietRowChange = true;
    auto SelectCell = std::exchange(Grid->OnSelectCell, nullptr);
    Grid->SetRow(ARow);
    Grid->OnSelectCell = std::move(SelectCell);
    FQuietRowChange = false;
}

// Reads the list, fills and sorts the grid, then brings ReportDescrs into the grid's order. An
// error is held back until the end, so the message appears over a grid that already matches the
// lists.
void TForm1::FillRepositoryGrid()
{
    TkmReportRepository* Repository = SelectedRepository();
    // Listing moves the grid's row without the user choosing a report: nothing is loaded then.
    auto SelectCell = std::exchange(Grid->OnSelectCell, nullptr);
    const auto Restore = qScopeGuard([this, &SelectCell] { Grid->OnSelectCell = std::move(SelectCell); });
    TkmReportDescrs Reports;
    QString Error;
    if (Repository && !Repository->IsFolder() && DBConnectionInfoList) {
        // The listing query is stored in the repository (a workspace may be someone
        // else's): one that is not a query is refused before anything is connected.
        const int DbIndex = DBConnectionInfoList->IndexOfName(Repository->DBConnectionInfoName());
        const TDBDrv Drv = DbIndex >= 0 ? DBConnectionInfoList->GetItem(DbIndex)->DBDriver() : ddUnknown;
        const TkmDatasetType Type = Repository->DatasetType();
        // A dataset of unknown type is treated as a query when its text looks like one that
        // returns rows. Other types are not checked here.
        if (Type == rdstQuery || (Type == rdstUnknown && SQLReturnsRows(Repository->DatasetText(), Drv)))
            Error = NotAQueryText(Repository->DatasetText(), Drv);
    }
    if (Repository && Error.isEmpty()) {
        // A failed listing leaves Reports empty, so the grid is emptied and does not keep the rows
        // of the previous repository.
        try {
            Reports = Repository->GetReportList();
        } catch (const std::exception& E) {
            Error = QString::fromUtf8(E.what());
        }
    }
    // The rows' descriptor objects of the previous listing go with it.
    FGridRowObjects = std::make_unique<QObject>();
    const bool Folder = !Repository || Repository->IsFolder();
    Grid->SetColCount(GetGridColCount(Repository));
    // The header and one data row are the minimum: 0 reports give 2 rows, 5 give 6. Row 1 is
    // blanked below, object included, because with no reports nothing else would overwrite it.
    Grid->SetRowCount(qMax(2, int(Reports.size()) + 1));
    SetGridTitles();
    for (int Col = 0; Col < Grid->ColCount(); ++Col)
        Grid->SetCells(Col, 1, QString());
    Grid->SetObjects(0, 1, nullptr);
    // Column 0 holds the kind, the last one the description, and those between the key values or
    // the file name. With 4 columns, keys go to 1 and 2; a third key value is dropped, and a
    // missing second one leaves its cell blank.
    const int DescrCol = Grid->ColCount() - 1;
    for (int I = 0; I < Reports.size(); ++I) {
        const TkmReportDescr& D = Reports[I];
        const int Row = I + 1;
        int Col = 1;
        if (!D.KeyFieldValues.isEmpty()) {
            for (const QString& V : KeyTextToValues(D.KeyFieldValues))
                if (Col < DescrCol)
                    Grid->SetCells(Col++, Row, V);
        } else {
            const QFileInfo File(D.FileName);
            // completeBaseName cuts only the last suffix, so "sales.v2.abc" shows as "sales.v2".
            Grid->SetCells(Col++, Row, Settings.ShowExtension ? File.fileName() : File.completeBaseName());
        }
        for (; Col < DescrCol; ++Col)
            Grid->SetCells(Col, Row, QString());
        Grid->SetCells(DescrCol, Row, D.Description);
        Grid->SetCells(0, Row, D.IsStatic ? QStringLiteral("stt") : QStringLiteral("dtt"));
        auto* Obj = new QObject(FGridRowObjects.get());
        // The position in Reports travels with the row through the sort, and TakeRowOrderFromGrid
        // reads it back.
        Obj->setProperty("Descr", I);
        Grid->SetObjects(0, Row, Obj);
    }
    ReportDescrs = Reports;
    FReportCount = qint32(Reports.size());
    Q_UNUSED(Folder);
    // A sort order already set in the grid is applied to the new rows. Otherwise a first one is
    // set and the first data row is selected.
    if (!Grid->SortItems().isEmpty())
        Grid->Sort();
    else {
        Grid->SortBy(QStringLiteral("0"));
        SelectRowQuietly(1);
    }
    // Needed after each sort, because other methods take the descriptor of a row as
    // ReportDescrs[Row - 1]. The file list below is built afterwards and so gets the same order.
    TakeRowOrderFromGrid();
    FRepositoryFiles.clear();
    if (Repository && Repository->IsFolder()) {
        FRepositoryFolder = Repository->DirectoryName();
        for (const TkmReportDescr& D : std::as_const(ReportDescrs))
            FRepositoryFiles << D.FileName;
    }
    RefreshGrid();
    if (!Error.isEmpty())
        ShowPrompt(Error, MB_OK, MB_ICONERROR);
}

// Puts ReportDescrs into the order of the rows. If A, B, C were sorted to C, A, B, the objects
// read 2, 0, 1, the list becomes C, A, B, and the objects are renumbered 0, 1, 2.
void TForm1::TakeRowOrderFromGrid()
{
    // The grid moves the rows' objects with their texts: the descriptors follow them.
    TkmReportDescrs Ordered;
    Ordered.reserve(ReportDescrs.size());
    for (qint32 Row = 1; Row < Grid->RowCount(); ++Row) {
        QObject* Obj = Grid->Objects(0, Row);
        if (!Obj)
            continue;
        const int Index = Obj->property("Descr").toInt();
        if (Index >= 0 && Index < ReportDescrs.size())
            Ordered << ReportDescrs[Index];
    }
    // If a row has lost its object or carries a bad index, the list and the numbers stay as they
    // were, so that no report drops out.
    if (Ordered.size() != ReportDescrs.size())
        return;
    ReportDescrs = Ordered;
    // The numbers must point into the reordered list, or the next call would shuffle it wrongly.
    for (qint32 Row = 1; Row < Grid->RowCount(); ++Row)
        if (QObject* Obj = Grid->Objects(0, Row))
            Obj->setProperty("Descr", Row - 1);
}

// Lists the repository again and tries to return to the same report and scroll position. Whether a
// report is then read depends on the flags its callers set. The result is always true.
bool TForm1::RefreshRepository()
{
    QElapsedTimer Clock;
    Clock.start();
    const TRefreshCursor Busy;
    const qint32 TopRow = Grid->TopRow();
    TkmReportDescr Remembered;
    // Taken before the refill, which replaces both the rows and the descriptors.
    const bool HadRow = RowDescr(Grid->Row(), Remembered);
    const bool WasReloading = ReloadingReport;

    FillRepositoryGrid();
    TkmReportRepository* Repository = SelectedRepository();
    bool Found = false;
    if (Repository && HadRow) {
        for (qint32 Row = 1; Row <= ReportDescrs.size() && !Found; ++Row) {
            const TkmReportDescr& D = ReportDescrs[Row - 1];
            // The file name is compared without regard to case, the key values exactly. Both must
            // match, as a report is described by one or the other.
            if (D.FileName.compare(Remembered.FileName, Qt::CaseInsensitive) == 0 &&
                D.KeyFieldValues == Remembered.KeyFieldValues) {
                SelectRowQuietly(Row);
                Found = true;
            }
        }
        // Set after the row, because selecting a row can scroll the grid.
        if (Found && TopRow < Grid->RowCount())
            Grid->SetTopRow(TopRow);
    }
    FLastRefreshMs = Clock.elapsed();
    // At least 1 ms is passed, since ShowRepositoryStatus leaves out a time of 0.
    ShowRepositoryStatus(qMax<qint64>(1, FLastRefreshMs));

    // No reports: everything is emptied. Reloading with the row found: that report is read again
    // on the current tab. Otherwise the selected row is read on the first tab, unless a report is
    // kept, a named one is about to follow, or the row was found and a report is already loaded.
    // That last exception preserves unsaved edits during a plain refresh.
    if (!Repository || ReportDescrs.isEmpty()) {
        SetReportCommandsForEmptyRepository();
    } else if (Found && WasReloading) {
        ReloadingReport = true;
        UpdateReportData(Grid->Row(), DesignTabs->currentIndex(), false);
    } else if (!FKeepReport && !FOpeningNamedReport && (!Found || !FHasLoadedDescr)) {
        UpdateReportData(Grid->Row(), 0, false);
    }
    Grid->SetAcceptFiles(Repository != nullptr);
    Grid->setToolTip(QString());
    Grid->setStatusTip(Repository ? LongHint(QStringLiteral("|") + GetLangStrDef(522, QString())) : QString());
    const bool HaveReports = Repository && !ReportDescrs.isEmpty();
    // The loop only disables; with reports listed, the items keep the state they already have.
    for (TkmMenuItem* I : {NDelete, NRename, NDuplicate, NPreview, NEmail, NSaveAs, NSave})
        if (!HaveReports)
            I->setEnabled(false);
    return true;
}

// Lists the folder of File without reading the report of whichever row is selected. Choosing the
// named report is left to a later step.
void TForm1::OpenFolderOfNamedReport(const QString& File)
{
    FOpeningNamedReport = true;
    const auto Clear = qScopeGuard([this] { FOpeningNamedReport = false; });
    SetDirectory(QFileInfo(File).absolutePath());
}

// Reads the current row's report when a named one was not found and nothing else is loaded. Does
// nothing in unattended mode or with an empty list.
void TForm1::ReadSelectedReportIfNone()
{
    // A named report that was found but could not be read has had its message, and stays
    // selected: it is not read twice.
    if (!FUnattended && FSelectedReportFile.isEmpty() && !FHasLoadedDescr && !ReportDescrs.isEmpty())
        Guarded([this] { UpdateReportData(Grid->Row(), 0, false); });
}

// Empties the report in place, where LeaveRepository may replace the object, and switches off what
// needs a report.
void TForm1::SetReportCommandsForEmptyRepository()
{
    MainReport->Clear();
    MainReport->SetModified(false);
    FHasLoadedDescr = false;
    FLoadedDescr = TkmReportDescr();
    FLoadedKey.clear();
    FSelectedReportFile.clear();
    for (TSQLEdit* E : {DescrMemo, DSMemo, ReportMemo}) {
        E->SetText(QString());
        E->setModified(false);
    }
    if (DesignTabs->currentIndex() != 0) {
        {
            // With signals blocked the tab's own slots do not run, so the index and the visible
            // page are set by hand below.
            const QSignalBlocker Block(DesignTabs);
            DesignTabs->setCurrentIndex(0);
        }
        FDesignTabIndex = 0;
        ShowDesignTab(0);
    }
    Pages->setEnabled(false);
    for (QWidget* W : std::initializer_list<QWidget*>{OpenDSBtn, OpenDSDBNBtn, SaveRepBtn, DelBtn, FindRepBtn})
        W->setEnabled(false);
    for (TkmMenuItem* I : {NDelete, NRename, NFindRep, NFindRepNext, NDuplicate, NPreview, NEmail, NSaveAs, NSave,
                           NEditDBNovix})
        I->setEnabled(false);
}

// Selects and reads the first report with this file name; the folder is ignored and case does not
// matter. False can mean not found or not readable, and in the second case the row stays selected.
bool TForm1::SearchFile(const QString& FileName)
{
    const QString Name = QFileInfo(FileName).fileName();
    for (qint32 Row = 1; Row <= ReportDescrs.size(); ++Row) {
        const TkmReportDescr& D = ReportDescrs[Row - 1];
        if (D.FileName.isEmpty() || QFileInfo(D.FileName).fileName().compare(Name, Qt::CaseInsensitive) != 0)
            continue;
        // Quiet, so that the row change does not load the report before the explicit load below.
        SelectRowQuietly(Row);
        if (!SelectedRepository())
            return false;
        // The file is read again, so the report is the one on disk; its row then shows as a
        // selected row does, from what was just read (a fault of the file is told once).
        FSelectedReportFile = D.FileName;
        // Copied before the load because D refers into ReportDescrs and would dangle if that list
        // were refilled.
        const bool IsStatic = D.IsStatic;
        const bool Loaded = LoadSelectedReport();
        // A template that could not be read is not shown as the row's report; a prepared
        // report's row shows its information either way.
        if (!MainReport || (!Loaded && !IsStatic))
            return false;
        {
            FReportJustRead = true;
            const auto Done = qScopeGuard([this] { FReportJustRead = false; });
            UpdateReportData(Row, DesignTabs->currentIndex(), false);
        }
        // Just read from disk: showing it in the editors changes nothing to save.
        MainReport->SetModified(false);
        // Called after the modified flag is cleared, so that both updates see an unchanged report.
        ReportChange();
        UpdateEditingState();
        return Loaded;
    }
    return false;
}
