#pragma once
// The window of the registered databases and of the report repositories (TGridFrm): a string
// grid under a tool bar that lists, deletes, renames, clones, views and edits the entries,
// exports and imports the workspace, and test-connects an edited database. The same window
// shows one registered database's attributes, read-only or for editing.
#include "kmDBConnection.h"

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class TCellParams;
class TConnectionHost;
class TDBConnectionInfo;
class TKMButton;
class TRegisteredListsHost;
class TkmReportRepositoryList;
class TkmSoftButton;
class TkmStringGrid;

enum TGridFrmInfoType {
    gfitDatabases,
    gfitRepositories,
    gfitRepositoryView,
    gfitRepositoryEdit,
    gfitDatabaseView,
    gfitDatabaseEdit,
    gfitDatabaseCompare,
    gfitNone
};

class TGridFrm : public QDialog {
    Q_OBJECT
public:
    // Host: the main window's lists and services; null for the attribute modes, which then use
    // the connection services of ConnectionHost.
    explicit TGridFrm(QWidget* AOwner, TRegisteredListsHost* Host = nullptr);
    ~TGridFrm() override;

    QWidget* Panel1;
    TkmSoftButton* CopyBtn;
    TkmSoftButton* DelBtn;
    TkmSoftButton* RenameBtn;
    TkmSoftButton* CloneBtn;
    TkmSoftButton* InfoBtn;
    TkmSoftButton* EditBtn;
    TkmSoftButton* HelpBtn;
    TKMButton* ClearPswBtn;
    TKMButton* CheckConnectBtn;
    QLabel* Label2;
    QWidget* FilePanel;
    QLabel* Label1;
    QLineEdit* Edit1;
    TkmSoftButton* BtnWorkspaceImport;
    TkmSoftButton* BtnWorkspaceExport;
    TkmStringGrid* Grid;
    QWidget* pnlButtons;
    TKMButton* OKBtn;
    TKMButton* CancelBtn;

    TGridFrmInfoType InfoType = gfitNone;
    // The attributes the attribute modes show and edit (a copy; owned by the window).
    std::unique_ptr<TConnectionAttrs> ConnectionAttrs;

    // Makes the window the list of registered databases or of repositories and fills it.
    void PrepareList(TGridFrmInfoType Mode);
    // Fills the grid of the current list mode from the main window's list, newest first.
    void UpdateDBInfo();
    // True once the list met a connected registered database.
    bool DbActiveConnect() const { return FDbActiveConnect; }

    // The commands of the tool bar. Rename and clone share a handler, as do info and edit.
    void DelBtnClick();
    void RenameBtnClick(bool Clone);
    void InfoBtnClick(bool Edit);
    void CopyBtnClick();
    void HelpBtnClick();
    void CheckConnectBtnClick();
    void ClearPswBtnClick();
    void BtnWorkspaceExportClick();
    void BtnWorkspaceImportClick();
    // The current cell moved to ACol, ARow: the entry buttons follow the row's entry.
    void GridSelectCell(qint32 ACol, qint32 ARow, bool& CanSelect);
    // Edit mode: takes the grid's values into ConnectionAttrs and enables OK for a valid change.
    void ApplyGridToAttrs();
    void GridEditButtonClick();
    // Shows the attributes of a registered database in a window of their own; true when they
    // were edited and applied.
    bool ShowEntryAttrs(TDBConnectionInfo* Entry, bool Editable);

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // Places the panels, buttons and grid for the window's size and the visible parts.
    void Arrange();
    // Widens the attributes window to its title, buttons and grid texts.
    void FitToTexts();
    TDBConnectionInfoList* Databases() const;
    TkmReportRepositoryList* Repositories() const;
    TConnectionHost* Connections() const;
    bool IsListMode() const { return InfoType == gfitDatabases || InfoType == gfitRepositories; }
    // The list index of a row from its "#" cell (-1 when it holds none).
    qint32 EntryIndexOfRow(qint32 ARow) const;
    void EnableEntryButtons(qint32 ARow);
    void UpdateImportState();
    // The hint of the connected marker of the databases list.
    static QString ConnectedHint();
    void SelectRowAfterChange(qint32 ARow);
    void GridGetCellParams(qint32 ACol, qint32 ARow, TCellParams& Params);
    TRegisteredListsHost* FHost;
    bool FDbActiveConnect = false;
    bool FFilePanelShown = false;
    // Set while ApplyGridToAttrs runs: taking the editor's text into its cell reports the change
    // back to it, which must not start it again.
    bool FApplyingGrid = false;
};

// The lists, shown modally. The result is the "#" cell of the current row when the window
// closes with OK (the list modes have no OK button, so it is empty in practice).
QString ShowRegisteredRepositories(QWidget* AOwner, TRegisteredListsHost& Host);
QString ShowRegisteredDatabases(QWidget* AOwner, TRegisteredListsHost& Host);
// The attributes of one database ("name<tab>value" lines in AttrsText), read-only or for
// editing; with Editable, true when the user applied a change, which is then assigned into
// ConnectionAttrs.
bool ShowConnectionAttrsGrid(QWidget* Owner, const QString& AttrsText, bool Editable,
                             TConnectionAttrs* ConnectionAttrs);
// The text the databases list shows in place of a stored password.
QString PasswordMask();
