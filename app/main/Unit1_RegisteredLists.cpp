// The main window's side of the window of the registered databases and repositories: its two
// menu commands and the services the window calls when it changes the lists.
#include "Unit1.h"

#include "Prompt.h"
#include "grid.h"
#include "kmCombobox.h"
#include "kmDBConnection.h"
#include "kmReportRepository.h"
#include "repview.h"

void TForm1::NRepositoryHistoryClick()
{
    if (ReportRepositoryList)
        ShowRegisteredRepositories(this, *this);
}

void TForm1::NDBHistoryClick()
{
    if (DBConnectionInfoList)
        ShowRegisteredDatabases(this, *this);
}

QString TForm1::SelectedDatabaseName() const
{
    return DSCombo ? DSCombo->currentText() : QString();
}

bool TForm1::PreviewExists() const
{
    return !PreviewFrm.isNull();
}

bool TForm1::CheckEditingAllowed()
{
    if (EditingAllowed())
        return true;
    ShowEditingDisabledMessage();
    return false;
}

void TForm1::DeleteRepository(qint32 Index)
{
    if (!ReportRepositoryList || Index < 0 || Index >= ReportRepositoryList->Count())
        return;
    const qint32 Current = ReportRepositoryList->ItemIndex();
    if (Index == Current) {
        // The shown repository is left first: its report may be saved, its data set closes and
        // the grid is emptied.
        CheckReportToSave(false);
        CloseDS();
        ReportRepositoryList->SetItemIndex(-1);
        FRepositoryFolder.clear();
        FRepositoryFiles.clear();
        FSelectedReportFile.clear();
        emit RepositoryFilesChanged();
    }
    ReportRepositoryList->Delete(Index);
    // The shown repository keeps its place when one before it goes.
    if (Current > Index)
        ReportRepositoryList->SetItemIndex(Current - 1);
    UpdateCaption();
}

void TForm1::RepositoryRenamed(qint32 Index, const QString& OldName)
{
    if (!ReportRepositoryList || Index < 0 || Index >= ReportRepositoryList->Count())
        return;
    if (FLoadedRepositoryName.compare(OldName, Qt::CaseInsensitive) == 0)
        FLoadedRepositoryName = ReportRepositoryList->Items(Index)->Name();
    if (Index == ReportRepositoryList->ItemIndex())
        UpdateCaption();
}

bool TForm1::ExportWorkspace(const QString& FileName, QString& Error)
{
    Error.clear();
    return SaveWorkspace(FileName, &Error);
}
