#pragma once
// The open database dialog (TOpenFrm): the user picks the access interface, the kind of data
// source (ODBC data source, database file, folder of desktop tables, connection string, or a
// database type with its grid of connection attributes) and an alias, and gets one connection
// description (TConnectionAttrs) back. Every change of a control rebuilds that description
// (BuildConnectionAttrs) and checks it (CheckDataSource), which decides Test and Open.
#include "kmDBConnection.h"
#include "kmTypes.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <memory>

class QGroupBox;
class QLabel;
class QRadioButton;
class QSplitter;
class QTabBar;
class QVBoxLayout;
class TKMButton;
class TKMCombobox;
class TKMListBox;
class TStatusBar;
class TkmButtonGroup;
class TkmPopupButton;
class TkmPopupMenu;
class TkmSoftButton;
class TkmStringGrid;
class TkmMenuItem;

// The roles of the dialog's pages.
enum TOpenFrmPage : quint8 { ofpDatabase, ofpActionFile, ofpReportFile };

class TOpenFrm : public QDialog {
    Q_OBJECT
public:
    explicit TOpenFrm(QWidget* AOwner = nullptr);
    ~TOpenFrm() override;

    // The user changed the data source since the dialog last loaded a registered database.
    bool FDSModified = false;
    bool NeedOpenDS = true;
    bool NeedRegisterDB = true;
    // The description being edited; it mirrors the controls (BuildConnectionAttrs).
    std::unique_ptr<TConnectionAttrs> aConnectionAttrs;

    // Bottom row.
    TKMButton* CheckConnectBtn = nullptr;
    TKMButton* OKBtn = nullptr;
    TKMButton* CancelBtn = nullptr;
    TKMButton* HelpBtn = nullptr;
    TStatusBar* StatusBar1 = nullptr;
    // Pages and their panel.
    QTabBar* Pages = nullptr;
    QWidget* PnlTabs = nullptr;
    TkmButtonGroup* GrpInterface = nullptr;
    QLabel* LblInterface = nullptr;
    QGroupBox* GrpDS = nullptr;
    // FD, Interbase and file system: the type list and the attribute grid.
    QWidget* DSPages = nullptr;
    QSplitter* DbTypeSplitter = nullptr;
    QWidget* TabDBType = nullptr;
    QLabel* Label2 = nullptr;
    TKMListBox* LstDBType = nullptr;
    QWidget* TabConParams = nullptr;
    QLabel* Label5 = nullptr;
    TkmStringGrid* grdConParams = nullptr;
    QWidget* PnlConParams = nullptr;
    TkmSoftButton* CreateDbBtn = nullptr;
    // ADO: the four source kinds with their boxes and buttons, and the driver list.
    QWidget* PnlDbParams = nullptr;
    QRadioButton* DSBtn = nullptr;
    TKMCombobox* PathEdit = nullptr;
    TkmSoftButton* ODBCDSBtn = nullptr;
    TkmSoftButton* AliasMakeConStrBtn = nullptr;
    QRadioButton* FileBtn = nullptr;
    TKMCombobox* FileCombo = nullptr;
    TkmSoftButton* FileComboBtn = nullptr;
    TkmPopupButton* CreateFileDBBtn = nullptr;
    TkmSoftButton* FileMakeConStrBtn = nullptr;
    QRadioButton* FolderBtn = nullptr;
    TKMCombobox* FolderCombo = nullptr;
    TkmSoftButton* FolderComboBtn = nullptr;
    TkmSoftButton* FolderMakeConStrBtn = nullptr;
    QRadioButton* ConStringBtn = nullptr;
    TKMCombobox* ConStringCombo = nullptr;
    TkmSoftButton* ConStringComboBtn = nullptr;
    QLabel* Label1 = nullptr;
    TKMCombobox* DrvCombo = nullptr;
    TkmPopupMenu* FileDbPopup = nullptr;
    TkmMenuItem* NAccess = nullptr;
    TkmMenuItem* NUDL = nullptr;
    TkmMenuItem* NIB = nullptr;
    // The alias.
    QGroupBox* GrpDbAlias = nullptr;
    QLabel* Label4 = nullptr;
    TKMCombobox* CmbAlias = nullptr;
    QLabel* LblFile = nullptr;

    // Loads a description into the controls (the interface button, the name into its box).
    void ApplyConnectionAttrs(TDbKind SelectedDBKind, const TConnectionAttrs* ConnectionAttrs, const QString& DBName);
    // The role of the page shown.
    TOpenFrmPage ActivePage() const;
    // Removes the pages whose bit (1 database, 2 action file, 4 report file) is not in Mask.
    void KeepPages(quint8 Mask);
    void SetActivePage(TOpenFrmPage Page);

    // Handlers, public so that the entry routine and tests reach them.
    void ADOBtnClick(QObject* Sender);
    void DSBtnClick(QObject* Sender);
    void LstDBTypeChange();
    void PathEditChange(QObject* Sender);
    void DrvComboChange();
    void CmbAliasChange(QObject* Sender);
    void OKBtnClick(QObject* Sender);
    void HelpBtnClick();
    void PagesChange();
    void grdConParamsEditChange();
    void ODBCDSBtnClick();
    void FileComboBtnClick();
    void FolderComboBtnClick();
    void ConStringComboBtnClick();
    void AliasMakeConStrBtnClick();
    void grdConParamsEditButtonClick();
    void CreateDbBtnClick();
    void NAccessClick(int Tag);

    TDbEngine GetSelectedInterface() const;
    void BuildConnectionAttrs();
    // Checks the description as last built; on failure Message and Focus tell what to show.
    bool CheckDataSource(bool NameOptional, QString& Message, QWidget*& Focus);
    void UpdateActionButtons();
    void FillAttrGrid(TDBDrv Driver, bool Reinit);
    void FillDataSourceList();
    void FillDriverList();
    // The proposals of the make-connection-string buttons for the selected source kind.
    QStringList MakeConnectionStrings(QString* MainProposal = nullptr) const;
    // Creates a database file of the driver under FileName (replacing a file only after the
    // save dialog's confirmation, and only once the new one is complete) and puts its name into
    // the dialog; shows the failure.
    bool CreateDatabaseFile(const QString& FileName, TDBDrv Driver, const QString& ClientLib);

    // Shows the description only: nothing can be changed and OK stays disabled.
    bool ReadOnlyMode = false;

    // What is wrong with the description, shown beside the control it concerns once the user
    // has left that control or pressed Open or Test; hidden while nothing is wrong.
    QLabel* LblProblem = nullptr;
    // Where the message of a problem with Field goes: beside it, where it covers no other control.
    QRect ProblemPlace(QWidget* Field) const;
    // Checks the description and shows or hides LblProblem.
    void ShowProblem();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    void FormCreate();
    void FormShow();
    void FormResize();
    void PlaceDriverRow();
    void FitGridColumns();
    void FitTypeList();
    void SelectDriverFromSource();
    void FillConStringList();
    void FillRecentFiles();
    void FillRecentFolders();
    void UpdateAliasEnabled();
    void UpdateMakeConStrButtons();
    void ProposeAlias(const QString& Name);
    QRadioButton* SelectedKindButton() const;
    TKMCombobox* FileBox() const { return FileCombo; }
    QString GridValue(TConnectionParameter P) const;
    void FileChosen(const QString& FileName);
    QString BuildFilter(std::initializer_list<int> Texts) const;

    // The watch of focus changes behind LblProblem; ended before the dialog's controls go.
    QMetaObject::Connection FFocusWatch;
    int FMinWidth = 0;
    int FMinHeight = 0;
    QList<TOpenFrmPage> FPageRoles;
    QVBoxLayout* FKindLayout = nullptr;
    QWidget* FDriverRow = nullptr;
    QList<QWidget*> FKindRows;
    bool FShown = false;
    bool FInBuild = false;
    bool FPaintBuilt = false;
};

// The dialog while it is shown (null otherwise).
extern QPointer<TOpenFrm> OpenFrm;

// Shows the dialog for a description and hands the edited description back on OK (the
// caller's object is assigned, not replaced). OpenKind: in, the page to open (0 database, 1
// action file, 2 report file); out, the page closed on. Name: in, the name shown in the box of
// SelectedDBKind; out, the chosen file or database name. Interfaces are the offered interface
// buttons in order. ReadOnly shows the description only.
bool ShowOpenDatabaseDialog(QWidget* Owner, TDbKind SelectedDBKind, bool NeedOpenDS, bool FixedInterface,
                            bool NeedRegisterDB, quint8 TabMask, const QList<TDbEngine>& Interfaces, quint8& OpenKind,
                            QString& Name, TConnectionAttrs& ConnectionAttrs, bool ReadOnly);

// The text of an interface that is not installed here (empty for FD and the file system).
QString EngineNotInstalledText(TDbEngine Engine);

// One value of a "key=value;" connection string, enclosed when it holds ";", "=", braces,
// quotes or blanks at its ends, so that the connection-string reader gives it back unchanged.
QString QuoteConnectionStringValue(const QString& Value);
