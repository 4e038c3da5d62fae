/*
 * Lets the user describe a database connection, or choose an action or report file, and returns
 * the choice to the caller. ShowOpenDatabaseDialog sets up the form, loads the caller's
 * description into the controls and runs it. While it is open the controls are the master copy:
 * nearly every change ends in UpdateActionButtons, which rebuilds aConnectionAttrs from them and
 * checks the result to enable Open and Test. FDSModified tells whether picking a registered alias
 * may still replace the description, and signal blockers keep program-made changes from passing as
 * the user's.
 */
#include "Open.h"

#include "ConStrEdit.h"
#include "ConnAttrDiff.h"
#include "KMButton.h"
#include "KMListBox.h"
#include "ODBCAdmin.h"
#include "Prompt.h"
#include "TStatusBar.h"
#include "kmConnectionHost.h"
#include "kmProgramSettings.h"
#include "kmADOUtils.h"
#include "kmButtonGroup.h"
#include "kmCombobox.h"
#include "kmConnAttrGrid.h"
#include "kmConnStrUtils.h"
#include "kmDbRegistryInfo.h"
#include "kmDialog.h"
#include "kmFDUtils.h"
#include "kmFileUtils.h"
#include "kmFormUtils.h"
#include "kmGdiText.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmODBCUtils.h"
#include "kmRtlFormat.h"
#include "kmStringGrid.h"
#include "KMTblUtils.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QFontMetrics>
#include <algorithm>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

// Points to the dialog while ShowOpenDatabaseDialog runs; a small guard object there resets it on
// the way out.
QPointer<TOpenFrm> OpenFrm;

namespace {

// The design size is also the smallest size of the dialog. FormCreate starts from it and enlarges
// it where the screen has room.
constexpr int DesignWidth = 458, DesignHeight = 463, Margin = 8;
const QString CrLf = QStringLiteral("\n");

// The twelve database types of the type list, in their order.
const TDBDrv DbTypes[] = {ddAdvantageDB, ddDB2, ddFB, ddINFORMIX, ddIB, ddACCESS,
                          ddMYSQL, ddORA, ddPGSQL, ddSQLAnywhere, ddMSSQL, ddSQLite};
// The names run parallel to DbTypes: the same index gives the driver and its caption. Both tables
// and the count of 12 in the two lookups below have to change together. The captions are list
// entries as well as lookup keys, so rewording one here is enough as long as no other place
// searches for it; "Interbase" is searched for by ADOBtnClick.
const char* const DbTypeNames[] = {"Advantage Database Server", "DB2", "Firebird", "Informix", "Interbase",
                                   "Microsoft Access", "MySQL", "Oracle", "PostgreSQL", "SQL Anywhere",
                                   "SQL Server", "SQLite"};

// A text outside the table is passed to the general name conversion instead of being refused.
TDBDrv DbTypeOfItem(const QString& Text)
{
    for (int I = 0; I < 12; ++I)
        if (Text == QLatin1String(DbTypeNames[I]))
            return DbTypes[I];
    return StrToDBDrv(Text);
}

// The reverse lookup of DbTypeOfItem. A driver without an entry in the type list, such as ddDBASE,
// gives an empty text, for which CmbAliasChange then looks in the list.
QString TypeItemOfDrv(TDBDrv Drv)
{
    for (int I = 0; I < 12; ++I)
        if (DbTypes[I] == Drv)
            return QLatin1String(DbTypeNames[I]);
    return QString();
}

TkmSoftButton* MakeSmallButton(QWidget* Parent, const char* Name, const QString& Caption)
{
    auto* B = new TkmSoftButton(Parent);
    B->setObjectName(QLatin1String(Name));
    B->SetCaption(Caption);
    B->setFixedSize(23, 21);
    // The button can be reached with Tab but does not take the focus on a click, so a click leaves
    // the focus in the box beside it until the handler moves it.
    B->setFocusPolicy(Qt::TabFocus);
    return B;
}

TKMCombobox* MakeBox(QWidget* Parent, const char* Name, bool Editable)
{
    auto* C = new TKMCombobox(Parent);
    C->setObjectName(QLatin1String(Name));
    C->setEditable(Editable);
    // Text typed into an editable box is not added to its list on Enter; the lists are filled by
    // the program.
    C->setInsertPolicy(QComboBox::NoInsert);
    C->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    C->setMinimumContentsLength(8);
    // The preferred width follows a minimum of eight characters instead of the longest entry.
    // Without this a long path or connection string in a list would push the dialog wider.
    C->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return C;
}

// The caption part of a filter text ("caption|mask").
QString FilterCaption(int Id, const QString& Default)
{
    // "Data link files|*.udl" gives "Data link files", so a menu item can share the language text
    // of a file filter.
    return GetLangStrDef(Id, Default).section(QLatin1Char('|'), 0, 0);
}

// The empty text is ruled out before the file system is asked, so an empty box counts neither as a
// folder nor as a file.
bool IsFolder(const QString& Path) { return !Path.isEmpty() && QFileInfo(Path).isDir(); }
bool IsFile(const QString& Path) { return !Path.isEmpty() && QFileInfo(Path).isFile(); }

// These are the fallbacks for GetLangStrDef, under the same numbers as the language texts. Each is
// one caption and one mask list joined by a bar, the form BuildFilter strings together. A number
// without an entry gives an empty text.
QString DefaultFilterText(int Id)
{
    switch (Id) {
    case 204: return QStringLiteral("All files|*");
    case 207: return QStringLiteral("Text files|*.txt;*.csv");
    case 208: return QStringLiteral("Database files|*.mdb;*.accdb;*.gdb;*.fdb;*.ib;*.sqlite;*.sqlite3;*.db;*.dbf;*.xls;*.udl;*.txt;*.csv;*.htm;*.html");
    case 209: return QStringLiteral("InterBase databases|*.gdb;*.ib;*.fdb");
    case 210: return QStringLiteral("Access databases|*.mdb;*.accdb");
    case 224: return QStringLiteral("HTML pages|*.html;*.htm");
    case 230: return QStringLiteral("dBase tables|*.dbf");
    case 231: return QStringLiteral("Excel 97 workbooks|*.xls");
    case 234: return QStringLiteral("Client libraries|*.so;*.so.*");
    case 242: return QStringLiteral("Data link files|*.udl");
    case 243: return QStringLiteral("Report templates (*.dtt)|*.dtt");
    case 244: return QStringLiteral("Prepared reports|*.stt");
    case 255: return QStringLiteral("Firebird databases|*.fdb");
    case 256: return QStringLiteral("SQLite libraries|*.so;*.so.*");
    default: return QString();
    }
}

// The host part of a remote InterBase/Firebird database name ("host:path", "host/port:path"),
// empty when the name is a local path.
QString RemoteHostOf(const QString& Name)
{
    const qsizetype Colon = Name.indexOf(QLatin1Char(':'));
    // This covers both no colon (-1) and a colon at the very start (0). For "srv/3050:/data/a.fdb"
    // the colon is at 8, the part before it is "srv/3050", and cutting at the slash leaves "srv".
    // For "C:/data/a.fdb" the part is "C", which is too short to be a host.
    if (Colon < 1)
        return QString();
    const QString Host = Name.left(Colon).section(QLatin1Char('/'), 0, 0);
    // One letter before the colon is a drive, not a host.
    if (Host.size() < 2 || Host.contains(QLatin1Char('\\')))
        return QString();
    return Host;
}

} // namespace

// An engine without a name here gives an empty text, so a caller that appends the result should
// ask for ADO, Interbase or BDE.
QString EngineNotInstalledText(TDbEngine Engine)
{
    QString Name;
    switch (Engine) {
    case dbtADO: Name = QStringLiteral("ADO"); break;
    case dbtIB: Name = QStringLiteral("Interbase"); break;
    case dbtBDE: Name = QStringLiteral("BDE"); break;
    default: return QString();
    }
    return Format(GetLangStrDef(127, QStringLiteral("%s is not installed.")), {Name});
}

QString QuoteConnectionStringValue(const QString& Value)
{
    // Quoting is needed when the value holds a separator or a quote, starts with a brace, or has
    // outer blanks that would be lost. A plain name such as Sales is returned unchanged.
    const bool Needs = Value.contains(QLatin1Char(';')) || Value.contains(QLatin1Char('=')) ||
                       Value.contains(QLatin1Char('"')) || Value.contains(QLatin1Char('\'')) ||
                       Value.startsWith(QLatin1Char('{')) || Value != Value.trimmed();
    if (!Needs)
        return Value;
    // Braces keep every character but "}", which is doubled.
    QString V = Value;
    // The value a;b}c becomes {a;b}}c}. The doubling has to come before the outer braces are
    // added, or the closing one would be doubled too.
    V.replace(QStringLiteral("}"), QStringLiteral("}}"));
    return QLatin1Char('{') + V + QLatin1Char('}');
}

// --- The form ------------------------------------------------------------------------------

TOpenFrm::TOpenFrm(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("OpenFrm"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFont(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -11));
    setSizeGripEnabled(true);

    auto* Main = new QVBoxLayout(this);
    Main->setContentsMargins(0, 0, 0, 0);
    Main->setSpacing(0);

    Pages = new QTabBar(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    Pages->setDrawBase(true);
    Pages->addTab(QStringLiteral("Database"));
    Pages->addTab(QStringLiteral("Action File"));
    Pages->addTab(QStringLiteral("Report File"));
    FPageRoles = {ofpDatabase, ofpActionFile, ofpReportFile};
    Main->addWidget(Pages);

    PnlTabs = new QWidget(this);
    PnlTabs->setObjectName(QStringLiteral("PnlTabs"));
    auto* TabsLayout = new QVBoxLayout(PnlTabs);
    TabsLayout->setContentsMargins(Margin, Margin, Margin, Margin);
    Main->addWidget(PnlTabs, 1);

    // The interface row.
    GrpInterface = new TkmButtonGroup(PnlTabs);
    GrpInterface->setObjectName(QStringLiteral("GrpInterface"));
    GrpInterface->setFixedHeight(41);
    GrpInterface->SetUseColumns(false);
    GrpInterface->SetLayout(bglRight);
    GrpInterface->SetSelectedIsBold(true);
    GrpInterface->SetButtonWidth(75);
    GrpInterface->SetButtonHeight(27);
    GrpInterface->SetItems({QStringLiteral("ADO"), QStringLiteral("FD"), QStringLiteral("Interbase"),
                            QStringLiteral("BDE")});
    // This first set of buttons lets FormCreate work with a selected interface.
    // ShowOpenDatabaseDialog replaces it with the interfaces its caller offers.
    GrpInterface->SetItemIndex(0);
    LblInterface = new QLabel(QStringLiteral("Interface:"), GrpInterface);
    LblInterface->setObjectName(QStringLiteral("LblInterface"));
    QFont Bold = font();
    Bold.setBold(true);
    LblInterface->setFont(Bold);
    LblInterface->move(Margin, 12);
    GrpInterface->OnClick = [this](QObject* S) { ADOBtnClick(S); };
    TabsLayout->addWidget(GrpInterface);

    GrpDS = new QGroupBox(QStringLiteral("Data Source"), PnlTabs);
    GrpDS->setObjectName(QStringLiteral("GrpDS"));
    GrpDS->setFont(Bold);
    auto* DSLayout = new QVBoxLayout(GrpDS);
    DSLayout->setContentsMargins(Margin, Margin, Margin, Margin);
    TabsLayout->addWidget(GrpDS, 1);

    // FD, Interbase and the file system: the type list above the attribute grid.
    DSPages = new QWidget(GrpDS);
    DSPages->setObjectName(QStringLiteral("DSPages"));
    DSPages->setFont(font());
    auto* DSPagesLayout = new QVBoxLayout(DSPages);
    DSPagesLayout->setContentsMargins(0, 0, 0, 0);
    DbTypeSplitter = new QSplitter(Qt::Vertical, DSPages);
    DbTypeSplitter->setObjectName(QStringLiteral("DbTypeSplitter"));
    DbTypeSplitter->setChildrenCollapsible(false);
    DSPagesLayout->addWidget(DbTypeSplitter);
    TabDBType = new QWidget(DbTypeSplitter);
    TabDBType->setObjectName(QStringLiteral("TabDBType"));
    TabDBType->setMinimumHeight(40);
    auto* TypeLayout = new QVBoxLayout(TabDBType);
    TypeLayout->setContentsMargins(0, 0, 0, 0);
    Label2 = new QLabel(QStringLiteral("Select database type:"), TabDBType);
    Label2->setObjectName(QStringLiteral("Label2"));
    TypeLayout->addWidget(Label2);
    LstDBType = new TKMListBox(TabDBType);
    LstDBType->setObjectName(QStringLiteral("LstDBType"));
    LstDBType->SetItemHeight(13);
    LstDBType->setFlow(QListView::TopToBottom);
    LstDBType->setWrapping(true);
    LstDBType->setResizeMode(QListView::Adjust);
    for (const char* N : DbTypeNames)
        LstDBType->AddItem(QLatin1String(N));
    LstDBType->OnChange = [this](QObject*) { LstDBTypeChange(); };
    // The filter lets eventFilter refit the two columns of the list when its size changes.
    LstDBType->installEventFilter(this);
    TypeLayout->addWidget(LstDBType);
    Label2->setBuddy(LstDBType);
    TabConParams = new QWidget(DbTypeSplitter);
    TabConParams->setObjectName(QStringLiteral("TabConParams"));
    TabConParams->setMinimumHeight(40);
    auto* ParamsLayout = new QGridLayout(TabConParams);
    ParamsLayout->setContentsMargins(0, 0, 0, 0);
    Label5 = new QLabel(QStringLiteral("Specify connection parameters:"), TabConParams);
    Label5->setObjectName(QStringLiteral("Label5"));
    ParamsLayout->addWidget(Label5, 0, 0, 1, 2);
    grdConParams = new TkmStringGrid(TabConParams);
    grdConParams->setObjectName(QStringLiteral("grdConParams"));
    grdConParams->SetColCount(2);
    grdConParams->SetRowCount(1);
    grdConParams->SetFixedRows(0);
    grdConParams->SetFixedCols(0);
    grdConParams->SetDefaultRowHeight(18);
    grdConParams->SetColWidths(0, 209);
    grdConParams->SetColWidths(1, 164);
    grdConParams->SetDrawingStyle(gdsGradient);
    grdConParams->SetFlat(true);
    grdConParams->SetCellHints(true);
    grdConParams->SetAutoSort(false);
    grdConParams->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    grdConParams->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect | goEditing);
    Label5->setBuddy(grdConParams);
    grdConParams->installEventFilter(this);
    // The viewport is watched as well as the grid, because painting happens on the viewport: its
    // paint event is what marks the description as stale for a new pass.
    grdConParams->viewport()->installEventFilter(this);
    ParamsLayout->addWidget(grdConParams, 1, 0);
    PnlConParams = new QWidget(TabConParams);
    PnlConParams->setObjectName(QStringLiteral("PnlConParams"));
    auto* PnlLayout = new QVBoxLayout(PnlConParams);
    PnlLayout->setContentsMargins(2, 0, 0, 0);
    CreateDbBtn = new TkmSoftButton(PnlConParams);
    CreateDbBtn->setObjectName(QStringLiteral("CreateDbBtn"));
    CreateDbBtn->setFixedSize(27, 27);
    CreateDbBtn->SetCaption(QStringLiteral("+"));
    CreateDbBtn->setEnabled(false);
    PnlLayout->addWidget(CreateDbBtn);
    PnlLayout->addStretch(1);
    ParamsLayout->addWidget(PnlConParams, 1, 1);
    DbTypeSplitter->addWidget(TabDBType);
    DbTypeSplitter->addWidget(TabConParams);
    DSLayout->addWidget(DSPages);

    // The grid's events: each query first rebuilds the description from the controls.
    TConnectionAttrs& A = *(aConnectionAttrs = std::make_unique<TConnectionAttrs>());
    // A paint pass draws every cell from one rebuild of the description: the controls do not
    // change while the grid paints.
    grdConParams->OnGetCellParams = [this, &A](QObject* S, qint32 C, qint32 R, TCellParams& P) {
        // The flag is cleared by eventFilter at the start of a paint event and by
        // UpdateActionButtons after a change. A grid of 15 rows and 2 columns thus needs one
        // rebuild for a full paint instead of 30.
        if (!FPaintBuilt) {
            BuildConnectionAttrs();
            FPaintBuilt = true;
        }
        ConnAttrGridCellParams(S, C, R, P, A);
    };
    grdConParams->OnGetEditButtonStyle = [this, &A](QObject* S, qint32 C, qint32 R, TInplaceButtonStyle& St) {
        BuildConnectionAttrs();
        ConnAttrGridEditButtonStyle(S, C, R, St, A);
    };
    grdConParams->OnGetEditLimit = [this, &A](QObject* S, qint32& L) {
        // Questions asked by the cell editor do not belong to a paint pass, so this handler and
        // its neighbours rebuild the description without looking at FPaintBuilt.
        BuildConnectionAttrs();
        ConnAttrGridEditLimit(S, L, A);
    };
    grdConParams->OnGetEditProtected = [this, &A](QObject* S, qint32 C, qint32 R, bool& P) {
        BuildConnectionAttrs();
        ConnAttrGridEditProtected(S, C, R, P, A);
    };
    grdConParams->OnGetEditReadOnly = [this, &A](QObject* S, qint32 C, qint32 R, bool& RO) {
        BuildConnectionAttrs();
        ConnAttrGridEditReadOnly(S, C, R, RO, A);
    };
    grdConParams->OnGetPicklist = [this, &A](QObject* S, qint32 C, qint32 R, QStringList& L) {
        BuildConnectionAttrs();
        ConnAttrGridPickList(S, C, R, L, A);
    };
    grdConParams->OnEditButtonClick = [this](QObject*) { Guarded([this] { grdConParamsEditButtonClick(); }); };
    grdConParams->OnEditChange = [this](QObject*) { grdConParamsEditChange(); };
    grdConParams->OnSelectCell = [this](QObject*, qint32, qint32, bool&) { UpdateActionButtons(); };
    grdConParams->OnSelectionChange = [this](QObject*) { UpdateActionButtons(); };
    grdConParams->OnSetEditText = [this](QObject*, qint32, qint32, const QString&) { UpdateActionButtons(); };
    grdConParams->OnShowEditor = [this](QObject*, qint32, qint32 ARow, bool& CanShow) {
        // The type row shows a display name that BuildConnectionAttrs does not read back. Editing
        // it would have no effect, so its editor is not opened; the type is chosen in the list
        // above.
        if (grdConParams->Cells(0, ARow) == ConnectionParameterToStr(cprDbType))
            CanShow = false;
    };

    // ADO: the source kinds, each a row of a radio button over its box and buttons.
    PnlDbParams = new QWidget(GrpDS);
    PnlDbParams->setObjectName(QStringLiteral("PnlDbParams"));
    PnlDbParams->setFont(font());
    FKindLayout = new QVBoxLayout(PnlDbParams);
    FKindLayout->setContentsMargins(0, 0, 0, 0);
    FKindLayout->setSpacing(2);
    // Builds one source kind and appends its row to FKindRows. The order of the four calls
    // matters: row 1 is the file row that PagesChange moves, and PlaceDriverRow finds the row by
    // the position of the radio button. Btn refers to the member being filled; the click handler
    // copies the pointer, so it must be assigned before the connect below.
    auto MakeRow = [this](QRadioButton*& Btn, const char* BtnName, const QString& Caption, QWidget* Box,
                          std::initializer_list<QWidget*> Buttons) {
        Btn = new QRadioButton(Caption, PnlDbParams);
        Btn->setObjectName(QLatin1String(BtnName));
        auto* Row = new QWidget(PnlDbParams);
        auto* L = new QHBoxLayout(Row);
        L->setContentsMargins(16, 0, 0, 6);
        L->setSpacing(1);
        Box->setParent(Row);
        L->addWidget(Box, 1);
        for (QWidget* B : Buttons) {
            B->setParent(Row);
            L->addWidget(B);
        }
        FKindLayout->addWidget(Btn);
        FKindLayout->addWidget(Row);
        FKindRows << Row;
        connect(Btn, &QRadioButton::clicked, this, [this, Btn] { Guarded([this, Btn] { DSBtnClick(Btn); }); });
    };
    PathEdit = MakeBox(PnlDbParams, "PathEdit", false);
    PathEdit->setMaxVisibleItems(12);
    PathEdit->OnDrawItem = [this](QObject*, QPainter& Canvas, qint32 Index, const QRect& Rect, TOwnerDrawState St) {
        DrawDSNComboItem(PathEdit, Canvas, Index, Rect, St);
    };
    PathEdit->SetStyle(csOwnerDrawFixed);
    ODBCDSBtn = MakeSmallButton(PnlDbParams, "ODBCDSBtn", QStringLiteral("..."));
    AliasMakeConStrBtn = MakeSmallButton(PnlDbParams, "AliasMakeConStrBtn", QStringLiteral("=>"));
    MakeRow(DSBtn, "DSBtn", QStringLiteral("ODBC data source"), PathEdit, {ODBCDSBtn, AliasMakeConStrBtn});
    FileCombo = MakeBox(PnlDbParams, "FileCombo", true);
    FileComboBtn = MakeSmallButton(PnlDbParams, "FileComboBtn", QStringLiteral("..."));
    CreateFileDBBtn = new TkmPopupButton(PnlDbParams);
    CreateFileDBBtn->setObjectName(QStringLiteral("CreateFileDBBtn"));
    CreateFileDBBtn->SetCaption(QStringLiteral("+"));
    CreateFileDBBtn->setFixedSize(33, 21);
    FileMakeConStrBtn = MakeSmallButton(PnlDbParams, "FileMakeConStrBtn", QStringLiteral("=>"));
    MakeRow(FileBtn, "FileBtn", QStringLiteral("Database file"), FileCombo,
            {FileComboBtn, CreateFileDBBtn, FileMakeConStrBtn});
    FolderCombo = MakeBox(PnlDbParams, "FolderCombo", true);
    FolderComboBtn = MakeSmallButton(PnlDbParams, "FolderComboBtn", QStringLiteral("..."));
    FolderMakeConStrBtn = MakeSmallButton(PnlDbParams, "FolderMakeConStrBtn", QStringLiteral("=>"));
    MakeRow(FolderBtn, "FolderBtn", QStringLiteral("Folder"), FolderCombo, {FolderComboBtn, FolderMakeConStrBtn});
    ConStringCombo = MakeBox(PnlDbParams, "ConStringCombo", true);
    ConStringComboBtn = MakeSmallButton(PnlDbParams, "ConStringComboBtn", QStringLiteral("..."));
    MakeRow(ConStringBtn, "ConStringBtn", QStringLiteral("Connection string"), ConStringCombo, {ConStringComboBtn});
    // The driver row belongs to no single kind and is left out of FKindRows; PlaceDriverRow moves
    // it under the kind in use.
    FDriverRow = new QWidget(PnlDbParams);
    FDriverRow->setObjectName(QStringLiteral("DriverRow"));
    auto* DrvLayout = new QHBoxLayout(FDriverRow);
    DrvLayout->setContentsMargins(16, 0, 0, 6);
    Label1 = new QLabel(QStringLiteral("Driver:"), FDriverRow);
    Label1->setObjectName(QStringLiteral("Label1"));
    DrvCombo = MakeBox(FDriverRow, "DrvCombo", false);
    DrvCombo->setMaxVisibleItems(16);
    Label1->setBuddy(DrvCombo);
    DrvLayout->addWidget(Label1);
    DrvLayout->addWidget(DrvCombo, 1);
    FKindLayout->addWidget(FDriverRow);
    FKindLayout->addStretch(1);
    // Checking a radio button from code raises no clicked signal, so DSBtnClick does not run while
    // the rest of the form is still missing.
    DSBtn->setChecked(true);
    DSLayout->addWidget(PnlDbParams);

    FileDbPopup = new TkmPopupMenu(this);
    FileDbPopup->setObjectName(QStringLiteral("FileDbPopup"));
    NAccess = FileDbPopup->CreateMenuItem(QStringLiteral("Access"));
    NUDL = FileDbPopup->CreateMenuItem(QStringLiteral("UDL"));
    NIB = FileDbPopup->CreateMenuItem(QStringLiteral("Interbase"));
    NAccess->setObjectName(QStringLiteral("NAccess"));
    NUDL->setObjectName(QStringLiteral("NUDL"));
    NIB->setObjectName(QStringLiteral("NIB"));
    for (TkmMenuItem* Item : {NAccess, NUDL, NIB})
        FileDbPopup->addAction(Item);
    CreateFileDBBtn->SetDropDownComponent(FileDbPopup);
    CreateFileDBBtn->OnClick = [this](QObject*) { CreateFileDBBtn->Popup(); };
    // The number tells NAccessClick what to create: 0 an Access file, 1 a data link file, 2 an
    // InterBase file.
    connect(NAccess, &QAction::triggered, this, [this] { Guarded([this] { NAccessClick(0); }); });
    connect(NUDL, &QAction::triggered, this, [this] { Guarded([this] { NAccessClick(1); }); });
    connect(NIB, &QAction::triggered, this, [this] { Guarded([this] { NAccessClick(2); }); });

    // The alias.
    GrpDbAlias = new QGroupBox(PnlTabs);
    GrpDbAlias->setObjectName(QStringLiteral("GrpDbAlias"));
    auto* AliasLayout = new QHBoxLayout(GrpDbAlias);
    AliasLayout->setContentsMargins(Margin, Margin, Margin, Margin);
    Label4 = new QLabel(QStringLiteral("Database alias:"), GrpDbAlias);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setFont(Bold);
    CmbAlias = MakeBox(GrpDbAlias, "CmbAlias", true);
    CmbAlias->OnDrawItem = [this](QObject*, QPainter& Canvas, qint32 Index, const QRect& Rect, TOwnerDrawState St) {
        DrawDatabaseComboItem(CmbAlias, Canvas, Index, Rect, St);
    };
    CmbAlias->SetOwnerDraw(true);
    Label4->setBuddy(CmbAlias);
    AliasLayout->addWidget(Label4);
    AliasLayout->addWidget(CmbAlias, 1);
    TabsLayout->addWidget(GrpDbAlias);
    LblFile = new QLabel(QStringLiteral("Action file:"), PnlTabs);
    LblFile->setObjectName(QStringLiteral("LblFile"));
    LblFile->hide();
    TabsLayout->addWidget(LblFile);
    TabsLayout->addStretch(0);

    // The bottom row and the status bar.
    auto* Bottom = new QHBoxLayout;
    Bottom->setContentsMargins(Margin, Margin, 2 * Margin, Margin);
    auto MakeButton = [this](const char* Name, const QString& Caption) {
        auto* B = new TKMButton(this);
        B->setObjectName(QLatin1String(Name));
        B->setText(Caption);
        B->setFixedSize(81, 26);
        return B;
    };
    CheckConnectBtn = MakeButton("CheckConnectBtn", QStringLiteral("Test"));
    CheckConnectBtn->setEnabled(false);
    OKBtn = MakeButton("OKBtn", QStringLiteral("Open"));
    OKBtn->setDefault(true);
    OKBtn->setAutoDefault(true);
    // Open and Test start disabled and are switched by UpdateActionButtons once the description
    // has been checked.
    OKBtn->setEnabled(false);
    CancelBtn = MakeButton("CancelBtn", QStringLiteral("Cancel"));
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(QDialog::Rejected);
    HelpBtn = MakeButton("HelpBtn", QStringLiteral("&Help"));
    Bottom->addWidget(CheckConnectBtn);
    Bottom->addStretch(1);
    Bottom->addWidget(OKBtn);
    Bottom->addWidget(CancelBtn);
    Bottom->addWidget(HelpBtn);
    Main->addLayout(Bottom);
    StatusBar1 = new TStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->SetPanelCount(1);
    Main->addWidget(StatusBar1);

    connect(CheckConnectBtn, &QPushButton::clicked, this, [this] { Guarded([this] { OKBtnClick(CheckConnectBtn); }); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { Guarded([this] { OKBtnClick(OKBtn); }); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
    connect(Pages, &QTabBar::currentChanged, this, [this] { Guarded([this] { PagesChange(); }); });
    for (TKMCombobox* Box : {PathEdit, FileCombo, FolderCombo, ConStringCombo}) {
        Box->OnChange = [this](QObject* S) { Guarded([this, S] { PathEditChange(S); }); };
        Box->installEventFilter(this);
        // In an editable box the keyboard focus and the keys go to the inner line edit, so that
        // needs the filter too. A box without an editor has no line edit, hence the test.
        if (Box->lineEdit())
            Box->lineEdit()->installEventFilter(this);
    }
    DrvCombo->OnChange = [this](QObject*) { DrvComboChange(); };
    CmbAlias->OnChange = [this](QObject* S) { Guarded([this, S] { CmbAliasChange(S); }); };
    ODBCDSBtn->OnClick = [this](QObject*) { Guarded([this] { ODBCDSBtnClick(); }); };
    FileComboBtn->OnClick = [this](QObject*) { Guarded([this] { FileComboBtnClick(); }); };
    FolderComboBtn->OnClick = [this](QObject*) { Guarded([this] { FolderComboBtnClick(); }); };
    ConStringComboBtn->OnClick = [this](QObject*) { Guarded([this] { ConStringComboBtnClick(); }); };
    for (TkmSoftButton* B : {AliasMakeConStrBtn, FileMakeConStrBtn, FolderMakeConStrBtn})
        B->OnClick = [this](QObject*) { Guarded([this] { AliasMakeConStrBtnClick(); }); };
    CreateDbBtn->OnClick = [this](QObject*) { Guarded([this] { CreateDbBtnClick(); }); };

    FormCreate();
    // The label is made after FormCreate has run, so UpdateActionButtons and ShowProblem test the
    // pointer before they use it.
    LblProblem = new QLabel(this);
    LblProblem->setObjectName(QStringLiteral("LblProblem"));
    LblProblem->setWordWrap(true);
    LblProblem->setAutoFillBackground(true);
    LblProblem->setFrameShape(QFrame::Box);
    {
        QPalette P = LblProblem->palette();
        P.setColor(QPalette::WindowText, QColor(176, 0, 0));
        P.setColor(QPalette::Window, QColor(255, 240, 240));
        LblProblem->setPalette(P);
    }
    LblProblem->hide();
    // Leaving a control of the dialog tells what is wrong with the description.
    FFocusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* Old, QWidget* Now) {
        // The message is for a move between two controls of this dialog, or out of a control to
        // nothing. It is skipped when the focus came from elsewhere or went to another window,
        // such as a message box or a picker, where a new label would just get in the way.
        if (!isVisible() || !Old || Old->window() != this || (Now && Now->window() != this))
            return;
        // A move between a control and something inside it, such as a combo box and its line edit,
        // does not count as leaving the field.
        if (Old == Now || (Now && (Now->isAncestorOf(Old) || Old->isAncestorOf(Now))))
            return;
        // Someone on the way to Cancel or Help is not told about unfinished input.
        if (Now == CancelBtn || Now == HelpBtn)
            return;
        ShowProblem();
    });
}

TOpenFrm::~TOpenFrm()
{
    // Destroying the child widgets can move the focus. The connection is cut first, because the
    // handler uses members of this class that are gone by the time the base class would drop the
    // connection itself.
    disconnect(FFocusWatch);
    // The controls outlive this part of the dialog while they are destroyed: they stop
    // reporting to it first.
    QList<QObject*> Watched{grdConParams, grdConParams->viewport(), LstDBType};
    for (TKMCombobox* Box : {PathEdit, FileCombo, FolderCombo, ConStringCombo}) {
        Watched << Box;
        if (Box->lineEdit())
            Watched << Box->lineEdit();
    }
    for (QObject* O : std::as_const(Watched))
        O->removeEventFilter(this);
}

void TOpenFrm::FitGridColumns()
{
    // The name column fits its texts (up to 60 % of the grid); the value column takes the rest.
    const int Room = grdConParams->viewport()->width();
    // Before the first layout the viewport may have no width, and column widths worked out from it
    // would be useless. The resize event brings the method back later.
    if (Room <= 0)
        return;
    grdConParams->SetAutoFit(false);
    grdConParams->AutoadjustColWidths(0);
    // In a viewport 400 wide the name column may take up to 240. If its texts need 150, the
    // columns become 150 and 248; the 2 pixels left over keep the row from being wider than the
    // view. The value column does not go below 40.
    const int W0 = std::min(grdConParams->ColWidths(0), Room * 6 / 10);
    grdConParams->SetColWidths(0, W0);
    grdConParams->SetColWidths(1, std::max(40, Room - W0 - 2));
}

void TOpenFrm::FitTypeList()
{
    // Two columns of types, top to bottom.
    const int W = std::max(60, LstDBType->viewport()->width() / 2 - 1);
    // The list flows from top to bottom and wraps, so the cell width decides the number of
    // columns. A viewport 400 wide gives cells of 199, of which two fit side by side. With an item
    // height of 13 the cells are 16 high.
    LstDBType->setGridSize(QSize(W, LstDBType->ItemHeight() + 3));
}

bool TOpenFrm::eventFilter(QObject* Watched, QEvent* Event)
{
    // Each paint pass of the grid starts from a fresh description.
    if (grdConParams && Watched == grdConParams->viewport() && Event->type() == QEvent::Paint)
        FPaintBuilt = false;
    // The sizes are refitted during the event, and the event still goes on to the widget through
    // the base class call.
    if (Event->type() == QEvent::Resize) {
        if (grdConParams && Watched == grdConParams)
            FitGridColumns();
        else if (LstDBType && Watched == LstDBType)
            FitTypeList();
    }
    // Entering a box selects its kind; Enter in the file and folder boxes opens.
    if (!FileCombo || !FolderCombo || !ConStringCombo || !PathEdit)
        return QDialog::eventFilter(Watched, Event);
    // A combo box and its line edit are treated alike. The kind is changed just on the database
    // page, because the file box also serves the two file pages, where no source kind is chosen. A
    // disabled kind is left alone.
    if (Event->type() == QEvent::FocusIn) {
        for (auto [Box, Btn] : {std::pair{PathEdit, DSBtn}, std::pair{FileCombo, FileBtn},
                                std::pair{FolderCombo, FolderBtn}, std::pair{ConStringCombo, ConStringBtn}})
            if ((Watched == Box || Watched == Box->lineEdit()) && ActivePage() == ofpDatabase && Btn->isEnabled() &&
                !Btn->isChecked()) {
                Btn->setChecked(true);
                QRadioButton* B = Btn;
                // setChecked raises no clicked signal, so DSBtnClick has to be called. It refills
                // lists and may move the focus itself, which is why it waits until the current
                // focus event is finished.
                QTimer::singleShot(0, this, [this, B] { Guarded([this, B] { DSBtnClick(B); }); });
            }
    } else if (Event->type() == QEvent::KeyPress) {
        auto* K = static_cast<QKeyEvent*>(Event);
        const bool InFileBox = Watched == FileCombo || Watched == FileCombo->lineEdit() || Watched == FolderCombo ||
                               Watched == FolderCombo->lineEdit();
        if (InFileBox && (K->key() == Qt::Key_Return || K->key() == Qt::Key_Enter)) {
            if (OKBtn->isEnabled())
                Guarded([this] { OKBtnClick(OKBtn); });
            // The key is consumed even when Open is disabled. Passed on, it could reach the
            // dialog's default button, or run Open a second time after the call above.
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TOpenFrm::FormCreate()
{
    FMinWidth = DesignWidth;
    FMinHeight = DesignHeight;
    setMinimumSize(FMinWidth, FMinHeight);
    // Larger screens give the dialog more room from the start.
    int W = DesignWidth, H = DesignHeight;
    if (QScreen* S = QGuiApplication::primaryScreen()) {
        const QSize Area = S->availableGeometry().size();
        // A third of the spare height and a quarter of the spare width are added, the latter being
        // at least 100. On a usable area of 1920 by 1040 the height grows from 463 by 192 to 655
        // and the width from 458 by 365 to 823. The limits below keep the result within the
        // screen.
        if (Area.height() - H > 100)
            H += (Area.height() - H) / 3;
        if (Area.width() - W > 100)
            W += std::max(100, (Area.width() - W) / 4);
        W = std::min(W, Area.width());
        H = std::min(H, Area.height());
    }
    resize(W, H);
    FDSModified = false;
    // Both are defaults; ShowOpenDatabaseDialog overwrites them from its parameters after the form
    // is built.
    NeedOpenDS = true;
    NeedRegisterDB = true;
    if (ConnectionHost)
        aConnectionAttrs->OnTranslateConnectionAttrName = [](TConnectionParameter P, QString& N) {
            // The host is tested again because this function runs whenever a name is translated,
            // which can be long after it was installed.
            if (ConnectionHost)
                ConnectionHost->TranslateConnectionAttrName(P, N);
        };

    setWindowTitle(GetLangStrDef(20812, QStringLiteral("Open Database")));
    // The caption given in the constructor serves as the fallback when the language has no text
    // under the number. The lines below follow the same pattern.
    CancelBtn->setText(GetLangStrDef(1, CancelBtn->text()));
    HelpBtn->setText(GetLangStrDef(2, HelpBtn->text()));
    OKBtn->setText(GetLangStrDef(18, OKBtn->text()));
    CheckConnectBtn->setText(GetLangStrDef(20820, CheckConnectBtn->text()));
    CheckConnectBtn->setToolTip(GetLangStrDef(524, QStringLiteral("Test the connection")));
    LblInterface->setText(GetLangStrDef(20813, LblInterface->text()));
    LblInterface->adjustSize();
    Label4->setText(GetLangStrDef(20814, Label4->text()));
    Label5->setText(GetLangStrDef(20815, Label5->text()));
    Label1->setText(GetLangStrDef(20603, Label1->text()));
    Label2->setText(GetLangStrDef(20816, Label2->text()));
    GrpDS->setTitle(GetLangStrDef(563, GrpDS->title()));
    DSBtn->setText(GetLangStrDef(20018, DSBtn->text()));
    FileBtn->setText(GetLangStrDef(20078, FileBtn->text()));
    FolderBtn->setText(GetLangStrDef(20075, FolderBtn->text()));
    ConStringBtn->setText(GetLangStrDef(20817, ConStringBtn->text()));
    FolderBtn->setToolTip(GetLangStrDef(20074, QString()));
    ODBCDSBtn->setToolTip(GetLangStrDef(20818, QStringLiteral("ODBC data sources")));
    for (TkmSoftButton* B : {AliasMakeConStrBtn, FileMakeConStrBtn, FolderMakeConStrBtn})
        B->setToolTip(GetLangStrDef(20811, QStringLiteral("Make a connection string")));
    for (TkmSoftButton* B : {FileComboBtn, FolderComboBtn})
        B->setToolTip(GetLangStrDef(20, QStringLiteral("Browse")));
    ConStringComboBtn->setToolTip(GetLangStrDef(20014, QStringLiteral("Edit the connection string")));
    CreateFileDBBtn->setToolTip(GetLangStrDef(20819, QStringLiteral("Create a new database")));
    CreateDbBtn->setToolTip(CreateFileDBBtn->toolTip());
    Pages->setTabText(0, GetLangStrDef(20901, Pages->tabText(0)));
    Pages->setTabText(1, GetLangStrDef(20902, Pages->tabText(1)));
    Pages->setTabText(2, GetLangStrDef(20903, Pages->tabText(2)));
    NAccess->setText(FilterCaption(210, QStringLiteral("Access")));
    NUDL->setText(FilterCaption(242, QStringLiteral("UDL")));
    NIB->setText(FilterCaption(209, QStringLiteral("Interbase")));
    // Access files cannot be made here: the item says why.
    NAccess->setEnabled(false);
    NAccess->setToolTip(GetLangStrDef(20821, QStringLiteral("Access databases cannot be created on this system.")));
    FileDbPopup->setToolTipsVisible(true);

    ODBCDSBtn->setEnabled(IsODBCAvailable());
    {
        // Filling the list and emptying the text would otherwise look like the user picking an
        // alias, and CmbAliasChange could load a description before the form is ready. The block
        // ends with the inner scope.
        const QSignalBlocker Block(CmbAlias);
        CmbAlias->clear();
        if (ConnectionHost && ConnectionHost->RegisteredDatabases()) {
            QStringList Names;
            ConnectionHost->RegisteredDatabases()->GetAliasList(Names, true);
            CmbAlias->addItems(Names);
        }
        CmbAlias->SetText(QString());
    }
    NIB->setEnabled(InterBaseAvailable());
    const TDbEngine E = GetSelectedInterface();
    if (E == dbtADO || E == dbtBDE)
        FillDataSourceList();
    SkinFormControls(this);
    // As long as no database is registered, the data source with this name is preselected if the
    // list has it. The position is looked up again instead of assumed, since the list is sorted.
    if (ConnectionHost && ConnectionHost->RegisteredDatabases() && ConnectionHost->RegisteredDatabases()->Count() == 0 &&
        PathEdit->IndexOf(QStringLiteral("kstmund")) >= 0)
        PathEdit->SetItemIndex(PathEdit->IndexOf(QStringLiteral("kstmund")));
    FillConStringList();
}

void TOpenFrm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // Centring happens on the first show; a dialog that is hidden and shown again stays where the
    // user put it.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TOpenFrm::FormShow()
{
    CenterOnParentForm(this);
}

void TOpenFrm::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    FormResize();
}

void TOpenFrm::FormResize()
{
    // The single panel of the status bar follows the width of the dialog, so the text for the
    // chosen interface has the whole bar.
    StatusBar1->SetPanelWidth(0, width());
    // The interface buttons stand right of their label.
    LblInterface->move(Margin, (GrpInterface->height() - LblInterface->height()) / 2);
}

void TOpenFrm::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_Escape) {
        // While the list of the data source box is open, Escape does not cancel the dialog. In
        // both cases the key is used up here and the base class does not see it.
        if (!PathEdit->view()->isVisible())
            reject();
        return;
    }
    if (Event->key() == Qt::Key_F1) {
        HelpBtnClick();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TOpenFrm::HelpBtnClick()
{
    switch (ActivePage()) {
    case ofpActionFile: ShowHelpTopic(QStringLiteral("action-file")); break;
    case ofpReportFile: ShowHelpTopic(QStringLiteral("report-file")); break;
    default: ShowHelpTopic(QStringLiteral("report-data-sources")); break;
    }
}

TOpenFrmPage TOpenFrm::ActivePage() const
{
    const int I = Pages->currentIndex();
    // With no tab left the index is -1, and the database page is assumed.
    return I >= 0 && I < FPageRoles.size() ? FPageRoles.at(I) : ofpDatabase;
}

// Bit N of Mask stands for the page whose enum value is N. The loop runs backwards because
// removing a tab shifts the ones after it. Signals are blocked, so PagesChange does not run for
// the removals; the caller has to follow up with SetActivePage to bring the controls in line.
void TOpenFrm::KeepPages(quint8 Mask)
{
    const QSignalBlocker Block(Pages);
    for (int I = int(FPageRoles.size()) - 1; I >= 0; --I)
        if (!(Mask & (1u << FPageRoles.at(I)))) {
            Pages->removeTab(I);
            FPageRoles.removeAt(I);
        }
    if (!FPageRoles.contains(ofpDatabase))
        CheckConnectBtn->hide();
}

// Changing the tab raises currentChanged, which leads to PagesChange. When the wanted tab is
// already current there is no signal, so the method is called directly. A page that was removed
// has index -1; then the current page stays and is just refreshed.
void TOpenFrm::SetActivePage(TOpenFrmPage Page)
{
    const int I = int(FPageRoles.indexOf(Page));
    if (I >= 0 && I != Pages->currentIndex())
        Pages->setCurrentIndex(I);
    else
        PagesChange();
}

void TOpenFrm::PagesChange()
{
    const bool Db = ActivePage() == ofpDatabase;
    GrpInterface->setVisible(Db);
    GrpDS->setVisible(Db);
    GrpDbAlias->setVisible(Db && NeedRegisterDB);
    LblFile->setVisible(!Db);
    // Row 1 holds the file box and its buttons. There is one such row for the three pages, so the
    // typed path survives a change of page; the row is moved between the source kinds and the file
    // pages.
    QWidget* FileRow = FKindRows.at(1);
    auto* TabsLayout = static_cast<QVBoxLayout*>(PnlTabs->layout());
    if (Db) {
        // The parent shows where the row is now. Testing it makes repeated calls harmless, as the
        // row is not taken out and put back when it is already in place.
        if (FileRow->parentWidget() != PnlDbParams) {
            TabsLayout->removeWidget(FileRow);
            FileRow->setParent(PnlDbParams);
            FKindLayout->insertWidget(FKindLayout->indexOf(FileBtn) + 1, FileRow);
            // Qt hides a widget when its parent changes, so it has to be shown again explicitly.
            FileRow->show();
        }
    } else {
        LblFile->setText(GetLangStrDef(ActivePage() == ofpActionFile ? 20902 : 20903,
                                       ActivePage() == ofpActionFile ? QStringLiteral("Action File")
                                                                     : QStringLiteral("Report File")));
        if (FileRow->parentWidget() != PnlTabs) {
            FKindLayout->removeWidget(FileRow);
            FileRow->setParent(PnlTabs);
            TabsLayout->insertWidget(TabsLayout->indexOf(LblFile) + 1, FileRow);
            FileRow->show();
        }
    }
    // Creating a database and making a connection string have no meaning for action and report
    // files, so these two buttons leave the row there.
    CreateFileDBBtn->setVisible(Db);
    FileMakeConStrBtn->setVisible(Db);
    FillRecentFiles();
    UpdateActionButtons();
}

// --- The interface and the source kind --------------------------------------------------------

TDbEngine TOpenFrm::GetSelectedInterface() const
{
    const int I = GrpInterface->ItemIndex();
    // No pressed button, or an index beyond the list, gives dbtUnknown. The engine is found from
    // the caption, so the captions must be the names that DbEngineToStr produces.
    if (I < 0 || I >= GrpInterface->Items().size())
        return dbtUnknown;
    return StrToDbEngine(GrpInterface->Items().at(I));
}

QRadioButton* TOpenFrm::SelectedKindButton() const
{
    for (QRadioButton* B : {DSBtn, FileBtn, FolderBtn, ConStringBtn})
        if (B->isChecked())
            return B;
    // The data source kind is the fallback, so callers get a button in every case.
    return DSBtn;
}

// Brings the dialog in line with the chosen interface. Sender tells why it runs: the button group
// for a choice of the user, CmbAlias when an alias was picked, null when the program sets the form
// up. FDSModified is left true, so callers that load a description have to reset it afterwards.
void TOpenFrm::ADOBtnClick(QObject* Sender)
{
    // A choice made with the arrow keys keeps the focus on the buttons, so that the next arrow
    // moves the choice again (a click moves on to the data source as before).
    const bool ByKeys = Sender == GrpInterface && GrpInterface->hasFocus() &&
                        !(QApplication::mouseButtons() & Qt::LeftButton);
    // These buttons go off first and come back through the update calls below, once the new state
    // has been examined.
    OKBtn->setEnabled(false);
    for (TkmSoftButton* B : {AliasMakeConStrBtn, FileMakeConStrBtn, FolderMakeConStrBtn})
        B->setEnabled(false);
    const int Sel = GrpInterface->ItemIndex();
    // The tool tip may have a second line saying that the engine is not installed. The status bar
    // shows just the first line, for example "InterBase and Firebird".
    StatusBar1->SetPanelText(0, Sel >= 0 ? GrpInterface->GetButtons(Sel)->toolTip().section(QLatin1Char('\n'), 0, 0)
                                         : QString());
    // A proposed alias belongs to the old interface and is dropped when the user switches. A name
    // the user typed is kept, and so is one that is being loaded, where Sender is CmbAlias or
    // null.
    if (Sender && Sender != CmbAlias && !CmbAlias->Modified()) {
        {
            const QSignalBlocker Block(CmbAlias);
            CmbAlias->SetText(QString());
        }
        // Setting the text from code must not count as typing, or ProposeAlias would stop making
        // proposals.
        CmbAlias->SetModified(false);
        PathEditChange(nullptr);
    }
    const TDbEngine E = GetSelectedInterface();
    if (E == dbtADO || E == dbtBDE)
        FillDataSourceList();
    switch (E) {
    case dbtFireDAC:
    case dbtIB: {
        DSPages->show();
        PnlDbParams->hide();
        TabDBType->show();
        PnlConParams->show();
        LstDBType->setEnabled(E == dbtFireDAC);
        // This interface has one fixed type. It is selected with signals blocked, because
        // LstDBTypeChange is called directly below and should run once.
        if (E == dbtIB) {
            const QSignalBlocker Block(LstDBType);
            LstDBType->SetItemIndex(LstDBType->IndexOf(QStringLiteral("Interbase")));
        }
        LstDBTypeChange();
        break;
    }
    case dbtFileSystem:
        DSPages->show();
        PnlDbParams->hide();
        TabDBType->hide();
        PnlConParams->hide();
        TabConParams->show();
        // A file system source has no type to choose, so the type list is hidden and the grid is
        // built without a driver.
        FillAttrGrid(ddUnknown, true);
        if (grdConParams->isVisible())
            grdConParams->setFocus();
        break;
    default: {
        PnlDbParams->show();
        DSPages->hide();
        // This branch serves ADO, BDE and an unknown interface. Connection strings are off for
        // BDE, so a selected connection string kind gives way to the data source kind before
        // DSBtnClick reads the choice.
        const bool Ado = E != dbtBDE;
        for (QWidget* W : std::initializer_list<QWidget*>{DSBtn, PathEdit, FolderBtn, FolderCombo, FolderComboBtn})
            W->setEnabled(true);
        for (QWidget* W : std::initializer_list<QWidget*>{ConStringBtn, ConStringCombo, ConStringComboBtn})
            W->setEnabled(Ado);
        if (!Ado && ConStringBtn->isChecked())
            DSBtn->setChecked(true);
        DSBtnClick(nullptr);
        break;
    }
    }
    UpdateAliasEnabled();
    FDSModified = true;
    FormResize();
    UpdateActionButtons();
    // The steps above may have moved the focus into a box; it is brought back for the next arrow
    // key.
    if (ByKeys)
        GrpInterface->setFocus();
}

void TOpenFrm::PlaceDriverRow()
{
    // The driver row follows the box of the selected kind, except for files, where it stays.
    QRadioButton* Sel = SelectedKindButton();
    if (Sel == FileBtn)
        return;
    // The list repeats the order in which the constructor made the rows, so the position of the
    // button is also the position of its row.
    const int Index = int(QList<QRadioButton*>{DSBtn, FileBtn, FolderBtn, ConStringBtn}.indexOf(Sel));
    QWidget* Row = FKindRows.at(Index);
    // The row is removed before the target position is looked up. If it stood above the target,
    // taking it out afterwards would shift the position by one.
    FKindLayout->removeWidget(FDriverRow);
    FKindLayout->insertWidget(FKindLayout->indexOf(Row) + 1, FDriverRow);
    setTabOrder(Row, DrvCombo);
}

// Switches to a source kind. The handler of a radio button passes that button; ADOBtnClick passes
// null to refresh the kind already selected.
void TOpenFrm::DSBtnClick(QObject* Sender)
{
    if (auto* B = qobject_cast<QRadioButton*>(Sender))
        B->setChecked(true);
    QRadioButton* Sel = SelectedKindButton();
    for (QRadioButton* B : {DSBtn, FileBtn, FolderBtn, ConStringBtn}) {
        QFont F = B->font();
        F.setBold(B == Sel);
        B->setFont(F);
    }
    PlaceDriverRow();
    TKMCombobox* Box = Sel == DSBtn ? PathEdit : Sel == FileBtn ? FileCombo : Sel == FolderBtn ? FolderCombo : ConStringCombo;
    // The focus moves to the box of the kind unless it is there already, in the box or in its line
    // edit. Moving it again would send a new focus event through eventFilter. Before the dialog is
    // shown the focus is left alone.
    if (isVisible() && Box->isEnabled() && Box->isVisible() && !Box->hasFocus() &&
        !(Box->lineEdit() && Box->lineEdit()->hasFocus()))
        Box->setFocus();
    if (Sel == FileBtn)
        FillRecentFiles();
    else if (Sel == FolderBtn)
        FillRecentFolders();
    else if (Sel == ConStringBtn && ConStringCombo->count() == 0)
        FillConStringList();
    // For a file the driver follows from the file extension, so the driver list is not refilled.
    // The other kinds need a new list first and then PathEditChange, which picks the matching
    // entry from it.
    if (Sel == FileBtn) {
        UpdateActionButtons();
    } else {
        FillDriverList();
        PathEditChange(Sender);
    }
    ProposeAlias(aConnectionAttrs->Name());
    UpdateMakeConStrButtons();
}

// Suggests a name as long as the user has not typed one. An empty Name is replaced by a unique one
// from the registered databases, based on the database type. The text is set with signals blocked
// and marked as unmodified, so the next proposal can replace it; CmbAliasChange is then called
// once by hand.
void TOpenFrm::ProposeAlias(const QString& Name)
{
    QString Proposal = Name;
    if (Proposal.trimmed().isEmpty() && ConnectionHost && ConnectionHost->RegisteredDatabases())
        Proposal = ConnectionHost->RegisteredDatabases()->GetUniqueDescr(
            StrToDBDrv(aConnectionAttrs->GetParamValue(cprDbType)), QString());
    if (CmbAlias->Text() != Proposal && !CmbAlias->Modified()) {
        {
            const QSignalBlocker Block(CmbAlias);
            CmbAlias->SetText(Proposal);
        }
        CmbAlias->SetModified(false);
        CmbAliasChange(nullptr);
    }
}

void TOpenFrm::LstDBTypeChange()
{
    const TDbEngine E = GetSelectedInterface();
    const int Sel = LstDBType->ItemIndex();
    // For Interbase the driver is fixed, whatever the list shows. Without a selected entry it is
    // unknown, and the parameter grid is hidden because there is nothing to ask for.
    const TDBDrv Drv = E == dbtIB ? ddIB : Sel >= 0 ? DbTypeOfItem(LstDBType->ItemText(Sel)) : ddUnknown;
    if (Drv == ddBdeStd || Drv == ddUnknown) {
        TabConParams->hide();
    } else {
        TabConParams->show();
        const bool CanCreate = Drv == ddIB || Drv == ddSQLite;
        // The panel with the create button is shown for Access too, although the button is
        // disabled there, so that its tool tip can give the reason.
        PnlConParams->setVisible(Drv == ddACCESS || CanCreate);
        CreateDbBtn->setEnabled(CanCreate);
        // Access files cannot be made here: the button says why.
        CreateDbBtn->setToolTip(Drv == ddACCESS
                                    ? GetLangStrDef(20821, QStringLiteral("Access databases cannot be created on this system."))
                                    : GetLangStrDef(20819, QStringLiteral("Create a new database")));
        FillAttrGrid(Drv, true);
        FormResize();
        if (grdConParams->isVisible())
            grdConParams->setFocus();
    }
    if (Sel >= 0)
        LstDBType->scrollToItem(LstDBType->item(Sel));
    UpdateActionButtons();
}

void TOpenFrm::FillAttrGrid(TDBDrv Driver, bool Reinit)
{
    // With Reinit the grid's values are handed to the attribute set before it is initialized for
    // the new driver, so that what was typed has a chance to carry over. Without it the set is
    // shown as it stands, which CmbAliasChange relies on after assigning a registered description.
    if (Reinit) {
        QStringList Values;
        if (!grdConParams->IsEmpty())
            grdConParams->GetNameValueList(0, 1, Values);
        aConnectionAttrs->FillValuesFromList(Values, false, false);
        aConnectionAttrs->Initialize(GetSelectedInterface(), Driver, dntUnknown);
    }
    grdConParams->DeleteAllRows();
    QStringList List;
    aConnectionAttrs->ExportToList(List, true);
    QList<std::pair<QString, QString>> Rows;
    QString Name;
    for (const QString& Line : std::as_const(List)) {
        const QString Key = Line.section(QLatin1Char('='), 0, 0);
        // The value is everything after the first equals sign, so "Params=a=b" keeps "a=b".
        QString Value = Line.section(QLatin1Char('='), 1);
        const TConnectionParameter P = StrToConnectionParameter(Key);
        // The name has its own box below the grid. It is kept out of the rows and offered to
        // ProposeAlias at the end.
        if (P == cprName) {
            Name = Value;
            continue;
        }
        // The row shows the readable name of the type. BuildConnectionAttrs skips this row for
        // that reason and takes the driver from the type list.
        if (P == cprDbType)
            Value = DBDrvDisplayName(StrToDBDrv(Value));
        Rows.append({Key, Value});
    }
    // The grid keeps one row even when there is nothing to list.
    grdConParams->SetRowCount(std::max<int>(1, int(Rows.size())));
    for (int I = 0; I < Rows.size(); ++I) {
        grdConParams->SetCells(0, I, Rows.at(I).first);
        grdConParams->SetCells(1, I, Rows.at(I).second);
    }
    FitGridColumns();
    ProposeAlias(Name);
}

void TOpenFrm::FillDataSourceList()
{
    const QString Old = PathEdit->Text();
    // Whether the old text was an entry is noted before the list is emptied, since afterwards it
    // can no longer be told. An entry that is still present is selected again; after it was
    // removed, the lookup gives -1 and nothing is selected.
    const bool WasItem = PathEdit->IndexOf(Old) >= 0;
    const QSignalBlocker Block(PathEdit);
    PathEdit->clear();
    QStringList Names;
    if (GetSelectedInterface() == dbtADO && IsODBCAvailable())
        GetDSNList(Names);
    Names.sort(Qt::CaseInsensitive);
    for (const QString& N : std::as_const(Names)) {
        // The word stored with the entry is its item data; the visible text is the name of the
        // data source.
        PathEdit->addItem(N, QStringLiteral("ODBC"));
    }
    PathEdit->SetItemIndex(-1);
    if (!Old.isEmpty()) {
        if (WasItem)
            PathEdit->SetItemIndex(PathEdit->IndexOf(Old));
        else if (PathEdit->isEditable())
            PathEdit->SetText(Old);
    }
}

void TOpenFrm::FillDriverList()
{
    const QSignalBlocker Block(DrvCombo);
    DrvCombo->clear();
    const TDbEngine E = GetSelectedInterface();
    auto Add = [this](TDBDrv D, const QString& Text = QString()) {
        // The driver is stored with the entry as a number, and BuildConnectionAttrs reads it back
        // from there. The folder entries below are added without one and are told apart by
        // position.
        DrvCombo->AddItem(Text.isEmpty() ? DBDrvDisplayName(D) : Text, qint64(D));
    };
    if (FolderBtn->isChecked()) {
        if (E != dbtBDE && AdoAvailable) {
            // The order is a contract: 0 is dBase, 1 text, 2 Paradox, 3 and 4 the two Lotus
            // formats. BuildConnectionAttrs, OKBtnClick and MakeConnectionStrings turn the
            // position into a driver, a file mask and a connection string, and the last choice is
            // saved as a position too.
            for (const char* T : {"dBase (*.dbf)", "Text (*.txt, *.csv)", "Paradox (*.db)", "Lotus (*.wj2)", "Lotus (*.wk1)"})
                DrvCombo->addItem(QLatin1String(T));
            if (E == dbtADO)
                DrvCombo->SetItemIndex(Settings.LastADOFolderDriver);
        }
    } else {
        switch (E) {
        case dbtFireDAC:
            for (TDBDrv D : {ddACCESS, ddIB, ddFB, ddPGSQL, ddORA, ddMSSQL, ddMYSQL, ddINFORMIX, ddDB2, ddSQLite,
                             ddSQLAnywhere, ddAdvantageDB})
                Add(D);
            break;
        case dbtIB:
            Add(ddIB);
            Add(ddFB);
            break;
        case dbtBDE:
            // This has to be the first BDE entry, because SelectDriverFromSource selects it by
            // index 0.
            Add(ddBdeStd, QStringLiteral("STANDARD (dBase, Paradox, ASCII)"));
            for (TDBDrv D : {ddDBASE, ddTXT, ddPDOX})
                Add(D);
            break;
        default:
            for (TDBDrv D : {ddDBASE, ddTXT, ddPDOX, ddLotus})
                Add(D);
            break;
        }
        if (E == dbtADO || E == dbtBDE) {
            for (TDBDrv D : {ddACCESS, ddExcel, ddHTML, ddIB, ddFB, ddORA, ddDB2, ddMSSQL, ddSYBASE, ddMYSQL, ddPGSQL,
                             ddIngres, ddSQLBase, ddPervasive, ddINFORMIX, ddVFoxPro, ddSQLAnywhere, ddTeradata,
                             ddSQLite})
                Add(D);
            Add(ddUnknown, GetLangStrDef(20033, QStringLiteral("Other")));
        }
    }
    // An empty list offers nothing to choose, so it does not hold up the dialog.
    DrvCombo->setEnabled(DrvCombo->count() > 0);
    UpdateActionButtons();
}

void TOpenFrm::SelectDriverFromSource()
{
    const TDbEngine E = GetSelectedInterface();
    // The other interfaces take the type from the list or the grid, so there is no driver box to
    // follow the source.
    if (E != dbtADO && E != dbtBDE)
        return;
    const QSignalBlocker Block(DrvCombo);
    if (DSBtn->isChecked() && !PathEdit->Text().trimmed().isEmpty()) {
        const QString Name = PathEdit->Text().trimmed();
        // For ODBC the driver is looked up from the data source name. With BDE the text itself is
        // read as a driver name.
        const TDBDrv Drv = E == dbtBDE ? BDEDriverNameToDBDrv(Name) : DriverNameToDBDrv(GetDSNDriver(Name));
        if (E == dbtBDE && Drv == ddBdeStd)
            DrvCombo->SetItemIndex(0);
        else
            DrvCombo->SetItemIndex(DrvCombo->IndexOf(DBDrvDisplayName(Drv)));
    } else if (ConStringBtn->isChecked() && !ConStringCombo->Text().trimmed().isEmpty()) {
        // The driver is worked out from the connection string. If the list has no entry for it,
        // the index becomes -1 and Open stays off until the user chooses a driver.
        DrvCombo->SetItemIndex(
            DrvCombo->IndexOf(DBDrvDisplayName(GetADOConnectionDBDrv(nullptr, ConStringCombo->Text().trimmed()))));
    }
    UpdateActionButtons();
}

void TOpenFrm::FillConStringList()
{
    const QSignalBlocker Block(ConStringCombo);
    const QString Old = ConStringCombo->Text();
    ConStringCombo->clear();
    if (ConnectionHost && ConnectionHost->RegisteredDatabases()) {
        TDBConnectionInfoList* L = ConnectionHost->RegisteredDatabases();
        // Running backwards puts the databases registered last at the top. The index stored with
        // each entry is its place in the registered list.
        for (int I = L->Count() - 1; I >= 0; --I) {
            const TDBConnectionInfo* Info = L->GetItem(I);
            if (Info->DBInterface() != dbtADO)
                continue;
            const QString Raw = Info->ConnectionAttrs()->AttrByParam(cprDatabase)
                                    ? Info->ConnectionAttrs()->AttrByParam(cprDatabase)->Value()
                                    : QString();
            // A database value may carry the connection string behind the mark "<CONSTR>", in any
            // letter case. The mark is 8 characters long, so mid(8) gives the string itself.
            // Otherwise the name counts if the database is of the connection string kind.
            if (Raw.toUpper().startsWith(QLatin1String("<CONSTR>")))
                ConStringCombo->AddItem(Raw.mid(8), I);
            else if (Info->DBKind() == dntConString)
                ConStringCombo->AddItem(Info->DBName(), I);
        }
    }
    ConStringCombo->SetText(Old);
}

void TOpenFrm::FillRecentFiles()
{
    const QSignalBlocker Block(FileCombo);
    // The typed text is saved first, because emptying the list may take it along, and put back at
    // the end. On the action and report pages the list stays empty, since the registered files are
    // databases.
    const QString Old = FileCombo->Text();
    FileCombo->clear();
    if (ActivePage() == ofpDatabase && ConnectionHost && ConnectionHost->RegisteredDatabases()) {
        QStringList L;
        ConnectionHost->RegisteredDatabases()->GetFileList(GetSelectedInterface(), L);
        FileCombo->addItems(L);
    }
    FileCombo->SetText(Old);
}

void TOpenFrm::FillRecentFolders()
{
    const QSignalBlocker Block(FolderCombo);
    const QString Old = FolderCombo->Text();
    FolderCombo->clear();
    if (ConnectionHost && ConnectionHost->RegisteredDatabases()) {
        QStringList L;
        ConnectionHost->RegisteredDatabases()->GetFolderList(L);
        FolderCombo->addItems(L);
    }
    FolderCombo->SetText(Old);
}

// Runs for changes in the four source boxes and is also called directly where the code has set a
// text with signals blocked. The driver is selected before the buttons are updated, because their
// state depends on it.
void TOpenFrm::PathEditChange(QObject*)
{
    UpdateAliasEnabled();
    if (ActivePage() == ofpDatabase) {
        UpdateMakeConStrButtons();
        SelectDriverFromSource();
    }
    UpdateActionButtons();
    FDSModified = true;
}

void TOpenFrm::DrvComboChange()
{
    UpdateActionButtons();
    // From here on the description counts as the user's, and picking a registered alias no longer
    // overwrites it.
    FDSModified = true;
}

void TOpenFrm::grdConParamsEditChange()
{
    FDSModified = true;
    UpdateActionButtons();
}

void TOpenFrm::UpdateAliasEnabled()
{
    // An .sql file takes no alias. isVisibleTo asks whether the panel would show once the dialog
    // does, so the answer is also right during the set-up before the first show.
    const bool Sql = PnlDbParams->isVisibleTo(this) && FileBtn->isChecked() &&
                     FileCombo->Text().trimmed().toLower().endsWith(QLatin1String(".sql"));
    CmbAlias->setEnabled(!Sql);
    Label4->setEnabled(!Sql);
}

void TOpenFrm::UpdateMakeConStrButtons()
{
    // A connection string can be made for ADO, from the selected kind and from something real: an
    // existing file, an existing folder or a data source that is named.
    const bool Ado = GetSelectedInterface() == dbtADO;
    FileMakeConStrBtn->setEnabled(Ado && FileBtn->isChecked() && IsFile(FileCombo->Text().trimmed()));
    FolderMakeConStrBtn->setEnabled(Ado && FolderBtn->isChecked() && IsFolder(FolderCombo->Text().trimmed()));
    AliasMakeConStrBtn->setEnabled(Ado && DSBtn->isChecked() && !PathEdit->Text().trimmed().isEmpty());
}

// --- The description ---------------------------------------------------------------------------

QString TOpenFrm::GridValue(TConnectionParameter P) const
{
    const QString Name = ConnectionParameterToStr(P);
    // The rows depend on the driver, so a value is found by its parameter name and not by a fixed
    // row. A parameter without a row gives an empty text.
    for (int R = 0; R < grdConParams->RowCount(); ++R)
        if (grdConParams->Cells(0, R).compare(Name, Qt::CaseInsensitive) == 0)
            return grdConParams->Cells(1, R).trimmed();
    return QString();
}

// Rebuilds aConnectionAttrs from the controls. The interface decides the source: the type list and
// the grid for FD, Interbase and the file system, otherwise the selected kind with its box and the
// driver list. The set is initialized before values are written, so whatever the controls do not
// show is not carried over from the build before. References and pointers to single attributes
// should therefore not be kept across a call.
void TOpenFrm::BuildConnectionAttrs()
{
    // The grid asks while this runs (the values are read from it): no nested rebuilds.
    if (FInBuild)
        return;
    FInBuild = true;
    // The flag is reset by a destructor, so an exception on the way out cannot leave it set and
    // block later rebuilds.
    struct TReset {
        bool& Flag;
        ~TReset() { Flag = false; }
    } Reset{FInBuild};
    TConnectionAttrs& A = *aConnectionAttrs;
    const TDbEngine E = GetSelectedInterface();
    TDBDrv Drv = ddUnknown;
    TDbKind Kind = dntUnknown;
    QString Database, Format, Table;
    if (E == dbtFireDAC || E == dbtIB || E == dbtFileSystem) {
        if (E == dbtFireDAC)
            Drv = LstDBType->ItemIndex() >= 0 ? DbTypeOfItem(LstDBType->ItemText(LstDBType->ItemIndex())) : ddUnknown;
        else if (E == dbtIB)
            Drv = ddIB;
        A.Initialize(E, Drv, dntUnknown);
        if (!grdConParams->IsEmpty()) {
            for (int R = 0; R < grdConParams->RowCount(); ++R) {
                const TConnectionParameter P = StrToConnectionParameter(grdConParams->Cells(0, R));
                // The type row shows the display name; the type itself comes from the list.
                if (P == cprUnknown || P == cprDbType)
                    continue;
                A.SetParamValue(P, grdConParams->Cells(1, R).trimmed());
            }
            if (E == dbtIB) {
                // The file extension tells Firebird from InterBase: "/data/a.fdb" gives ddFB and
                // "/data/a.gdb" gives ddIB. The database value is read before the type is changed
                // and written again after it.
                const QString Db = A.GetParamValue(cprDatabase);
                A.SetParamValue(cprDbType, QFileInfo(Db).suffix().toLower() == QLatin1String("fdb")
                                               ? DBDrvToStr(ddFB)
                                               : DBDrvToStr(ddIB));
                A.SetParamValue(cprDatabase, Db);
            }
            Drv = A.DBDriver();
            // These types name a database file. For the rest an existing folder makes the kind a
            // folder, and anything else, including a database name on a server, counts as an
            // alias.
            if (Drv == ddACCESS || Drv == ddIB || Drv == ddFB || Drv == ddSQLite)
                Kind = dntFile;
            else
                Kind = IsFolder(A.DBName()) ? dntFolder : dntAlias;
        }
        Database = A.DBName();
    } else {
        if (FolderBtn->isChecked())
            Kind = dntFolder;
        else if (DSBtn->isChecked())
            Kind = dntAlias;
        else if (ConStringBtn->isChecked())
            Kind = dntConString;
        else
            Kind = dntFile;
        if (Kind == dntFile) {
            const QString Path = FileCombo->Text();
            // The extension is kept in lower case with its dot, so "Sales.DBF" gives ".dbf". A
            // name without an extension gives an empty text instead of a lone dot.
            const QString Ext = QFileInfo(Path).suffix().isEmpty() ? QString()
                                                                    : QLatin1Char('.') + QFileInfo(Path).suffix().toLower();
            static const QStringList TableExts = {QStringLiteral(".txt"), QStringLiteral(".csv"), QStringLiteral(".asc"),
                                                  QStringLiteral(".tab"), QStringLiteral(".dbf"), QStringLiteral(".db"),
                                                  QStringLiteral(".wj2"), QStringLiteral(".wk1"), QStringLiteral(".xml")};
            // A single table file is described as its folder plus a table. "/data/sales.dbf"
            // becomes the database "/data" with the table "sales" and the format ".dbf";
            // "/data/list.csv" keeps the full name "list.csv" as its table.
            if (TableExts.contains(Ext)) {
                const QFileInfo F(Path);
                Database = QDir::toNativeSeparators(F.path());
                Table = F.fileName();
                Kind = dntFolder;
                if (E == dbtBDE) {
                    Drv = ddBdeStd;
                } else {
                    Drv = Ext == QLatin1String(".xml")   ? ddXML
                          : Ext == QLatin1String(".dbf") ? ddDBASE
                          : Ext == QLatin1String(".db")  ? ddPDOX
                          : (Ext == QLatin1String(".wj2") || Ext == QLatin1String(".wk1")) ? ddLotus
                                                                                             : ddTXT;
                    // For these two formats the table name goes without its extension; the others
                    // keep it.
                    if (Ext == QLatin1String(".dbf") || Ext == QLatin1String(".db"))
                        Table = F.completeBaseName();
                }
            } else {
                Database = Path;
                // A data link file says nothing about the driver by its extension, so the driver
                // is read from the connection string inside. This means the file is opened on a
                // rebuild, not just when the user confirms.
                if (Ext == QLatin1String(".udl")) {
                    QString DriverName, U, P;
                    GetFileConnectionString(Path, nullptr, DriverName, U, P);
                    Drv = StrToDBDrv(DriverName);
                } else {
                    Drv = FileExtToDBDrv(Ext);
                }
            }
            Format = Ext;
        } else if (Kind == dntFolder) {
            Database = FolderCombo->Text();
            Drv = ddBdeStd;
            if (E != dbtBDE) {
                static const struct {
                    TDBDrv Drv;
                    const char* Ext;
                } Folder[] = {{ddDBASE, ".dbf"}, {ddTXT, ".txt"}, {ddPDOX, ".db"}, {ddLotus, ".wj2"}, {ddLotus, ".wk1"}};
                // Positions 1 to 4 are used as they are; anything else, including no selection,
                // falls back to 0, dBase. Position 4 gives ddLotus with ".wk1". The table must
                // match the folder entries of FillDriverList.
                const int I = DrvCombo->ItemIndex() >= 1 && DrvCombo->ItemIndex() <= 4 ? DrvCombo->ItemIndex() : 0;
                Drv = Folder[I].Drv;
                Format = QLatin1String(Folder[I].Ext);
            }
        } else {
            Database = Kind == dntConString ? ConStringCombo->Text() : PathEdit->Text();
            // The entries of the driver list carry their driver as a number here, because the list
            // for these kinds is filled through Add in FillDriverList.
            Drv = DrvCombo->ItemIndex() >= 0 ? TDBDrv(DrvCombo->ItemObject(DrvCombo->ItemIndex())) : ddUnknown;
        }
        A.Initialize(E, Drv, dntUnknown);
    }
    // The name, type and kind are written last, after both branches have settled them. Database,
    // format and table are written when there is a value, so an empty box leaves what Initialize
    // and the grid have put there.
    A.SetParamValue(cprName, CmbAlias->Text().trimmed());
    A.SetParamValue(cprDbType, DBDrvToStr(Drv));
    A.SetParamValue(cprDbKind, DbKindToStr(Kind));
    if (!Database.isEmpty())
        A.SetParamValue(cprDatabase, Database);
    if (!Format.isEmpty())
        A.SetParamValue(cprSpecificFormat, Format);
    if (!Table.isEmpty())
        A.SetParamValue(cprTableNames, Table);
}

// Tells whether the description built last can be used. On failure Message holds the text to show
// and Focus the control to correct. It does not rebuild the set, so BuildConnectionAttrs has to
// run first, and any value changed for the check is put back before it returns. The file system is
// consulted, but no connection is made.
bool TOpenFrm::CheckDataSource(bool NameOptional, QString& Message, QWidget*& Focus)
{
    TConnectionAttrs& A = *aConnectionAttrs;
    Focus = nullptr;
    const TDbEngine E = GetSelectedInterface();
    const bool GridKind = E == dbtFireDAC || E == dbtIB || E == dbtFileSystem;
    // A server written with one trailing colon is checked without it; the value stays.
    const QString Server = A.GetParamValue(cprServer);
    // The first colon must also be the last character: "srv:" is checked as "srv", while
    // "srv:3050" is checked as written.
    const bool StripColon = Server.indexOf(QLatin1Char(':')) >= 0 &&
                            Server.indexOf(QLatin1Char(':')) == Server.size() - 1;
    TConnectionAttr* ServerAttr = A.AttrByParam(cprServer);
    const QString HeldServer = ServerAttr ? ServerAttr->StoredValue() : QString();
    // The stored value is replaced directly and restored from HeldServer, so the set ends up with
    // exactly what it held.
    if (StripColon && ServerAttr)
        ServerAttr->SetStoredValue(Server.chopped(1));
    // Without a type there are no parameters to check, so this comes before the general check and
    // points to the list.
    if ((E == dbtFireDAC || E == dbtIB) && A.DBDriver() == ddUnknown) {
        Message = GetLangStrDef(46880, QStringLiteral("Choose the type of the database."));
        Focus = LstDBType;
        return false;
    }
    const bool TempName = NameOptional && A.Name().isEmpty();
    // With an optional name, a placeholder stands in while the set is checked, so a missing alias
    // is not reported. Live updates and Test use this; Open does not.
    if (TempName)
        A.SetParamValue(cprName, QStringLiteral("_"));
    TConnectionAttrsCheckResultInd R;
    // An exception must not leave the placeholder or the shortened server name behind, so both are
    // undone before it is passed on.
    try {
        R = A.Check();
    } catch (...) {
        if (TempName)
            A.SetParamValue(cprName, QString());
        if (ServerAttr)
            ServerAttr->SetStoredValue(HeldServer);
        throw;
    }
    // The set is left as it was built: the name empty again.
    if (TempName)
        A.SetParamValue(cprName, QString());
    if (ServerAttr)
        ServerAttr->SetStoredValue(HeldServer);
    if (R.Result != chrOk) {
        Message = R.Result == chrMissingValue ? GetLangStrDef(42, QStringLiteral("A required value is missing."))
                                              : GetLangStrDef(98, QStringLiteral("A value is not valid."));
        QString AttrName = R.AttrName;
        // If the check gives no attribute name, the name of the parameter is used, so the message
        // can still say which value is meant.
        if (AttrName.isEmpty() && R.Parameter != cprUnknown)
            AttrName = ConnectionParameterToStr(R.Parameter);
        if (!AttrName.isEmpty())
            Message += CrLf + AttrName;
        // In the grid forms the grid holds all the values, so it is the place to go. The driver
        // list is named just for a type problem on the ADO panel.
        if (GridKind) {
            Focus = grdConParams;
        } else if (R.Parameter == cprDbType) {
            Focus = DrvCombo;
        } else {
            // The other attributes of the ADO panel come from the box of the selected kind.
            QRadioButton* Sel = SelectedKindButton();
            Focus = Sel == DSBtn ? static_cast<QWidget*>(PathEdit) : Sel == FileBtn ? FileCombo
                    : Sel == FolderBtn ? FolderCombo : ConStringCombo;
        }
        return false;
    }
    const QString Db = A.DBName();
    switch (A.DBKind()) {
    case dntFile:
        // A missing local file is an error unless the name points to another machine. This
        // exception exists for InterBase and Firebird, whose names can contain a server.
        if (!IsFile(Db)) {
            const TDBDrv Drv = A.DBDriver();
            bool Remote = false;
            if (Drv == ddIB || Drv == ddFB) {
                const QString S = A.GetParamValue(cprServer).trimmed();
                // The port is cut off the server, so "srv/3050" and "srv:3050" both compare as
                // "srv". The name localhost, in any letter case, means this machine, where the
                // file can be looked for.
                const QString ServerHost = S.section(QLatin1Char('/'), 0, 0).section(QLatin1Char(':'), 0, 0);
                if (!S.isEmpty() && ServerHost.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
                    Remote = true;
                // server:drive:path
                if (Db.indexOf(QLatin1Char(':')) >= 1 && Db.count(QLatin1Char(':')) == 2)
                    Remote = true;
                // host:/path and host/port:/path name a file on that server.
                const QString Host = RemoteHostOf(Db);
                // "srv:/data/a.fdb" gives the host "srv" and passes without a file test;
                // "localhost:/data/a.fdb" is not remote by this rule.
                if (!Host.isEmpty() && Host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
                    Remote = true;
            }
            if (!Remote) {
                Message = Format(GetLangStrDef(93, QStringLiteral("File not found: %s")), {Db});
                Focus = GridKind ? static_cast<QWidget*>(grdConParams) : FileCombo;
                return false;
            }
        }
        break;
    case dntFolder:
        if (!IsFolder(Db)) {
            Message = Format(GetLangStrDef(106, QStringLiteral("Folder not found: %s")), {Db});
            Focus = GridKind ? static_cast<QWidget*>(grdConParams) : FolderCombo;
            return false;
        }
        break;
    case dntAlias:
        // An empty database is accepted for FD, where the server may have a default one.
        // UpdateActionButtons still keeps Test off in that case.
        if (Db.isEmpty() && E != dbtFireDAC) {
            Message = GetLangStrDef(42, QStringLiteral("A required value is missing."));
            Focus = E == dbtIB ? static_cast<QWidget*>(grdConParams) : PathEdit;
            return false;
        }
        break;
    case dntConString:
        if (Db.isEmpty()) {
            Message = GetLangStrDef(41, QStringLiteral("The connection string is empty."));
            Focus = ConStringCombo;
            return false;
        }
        break;
    default:
        break;
    }
    return true;
}

// The common end of a change: it rebuilds the description, checks it and sets Open and Test. It is
// called on keystrokes and selections, so it shows no messages.
void TOpenFrm::UpdateActionButtons()
{
    // Every change of a control comes here: the cells are drawn from a new description.
    FPaintBuilt = false;
    BuildConnectionAttrs();
    QWidget* Focused = QApplication::focusWidget();
    const bool FileFocused = Focused && (Focused == FileCombo || Focused == FileCombo->lineEdit());
    const bool DrvCanFocus = DrvCombo->isVisible() && DrvCombo->isEnabled();
    // A driver is needed just where the list can be used. For a file it comes from the extension,
    // and while the file box has the focus the user is about to switch to that kind.
    const bool DriverOk = !DrvCanFocus || DrvCombo->ItemIndex() >= 0 || FileFocused || FileBtn->isChecked();
    QString Message;
    QWidget* Focus = nullptr;
    const bool Db = ActivePage() == ofpDatabase;
    const bool Ok = Db && DriverOk && CheckDataSource(true, Message, Focus);
    // Test connects to a database: one must be named (a server's default one is no test).
    const bool Named = !aConnectionAttrs->DBName().trimmed().isEmpty();
    CheckConnectBtn->setEnabled(Ok && Named);
    // The problem label goes away as soon as the description is right. It is put up elsewhere, in
    // ShowProblem, so a half-typed value does not raise it.
    if (Ok && LblProblem)
        LblProblem->hide();
    if (!DriverOk)
        OKBtn->setEnabled(false);
    else if (!Db)
        OKBtn->setEnabled(!FileCombo->Text().trimmed().isEmpty());
    else
        OKBtn->setEnabled(Ok);
    // This comes last, so a read-only dialog stays without Open and Test whatever the checks above
    // found.
    if (ReadOnlyMode) {
        CheckConnectBtn->setEnabled(false);
        OKBtn->setEnabled(false);
    }
}

// --- Loading a description, the alias, Open and Test -------------------------------------------

void TOpenFrm::ApplyConnectionAttrs(TDbKind SelectedDBKind, const TConnectionAttrs* ConnectionAttrs,
                                    const QString& DBName)
{
    // Puts a description into the set and selects the matching interface button and source kind.
    // The grid and the driver list are not filled here; the caller runs ADOBtnClick afterwards.
    aConnectionAttrs->Assign(ConnectionAttrs);
    const QString Engine = DbEngineToStr(aConnectionAttrs->DBInterface());
    const int Index = int(GrpInterface->Items().indexOf(Engine));
    // An interface that is not offered leaves the current button pressed.
    if (Index >= 0)
        GrpInterface->SetItemIndex(Index);
    if (DBName.isEmpty())
        return;
    switch (SelectedDBKind) {
    case dntFolder:
        FolderCombo->SetText(DBName);
        FolderBtn->setChecked(true);
        break;
    case dntAlias:
        // This box is a fixed list, so the name is selected by position. A data source that no
        // longer exists gives -1, and the box shows none.
        PathEdit->SetItemIndex(PathEdit->IndexOf(DBName));
        DSBtn->setChecked(true);
        break;
    case dntConString:
        ConStringCombo->SetText(DBName);
        // The text is filled in for any interface, but the kind is switched for ADO alone, since
        // the other interfaces cannot use it.
        if (GetSelectedInterface() == dbtADO)
            ConStringBtn->setChecked(true);
        break;
    default:
        FileCombo->SetText(DBName);
        FileBtn->setChecked(true);
        break;
    }
}

// Loads a registered database when its alias is picked. Once the user has changed the description,
// or when the text is no registered alias, the name is just taken as the new alias and the rest of
// the form is left alone.
void TOpenFrm::CmbAliasChange(QObject* Sender)
{
    TDBConnectionInfoList* L = ConnectionHost ? ConnectionHost->RegisteredDatabases() : nullptr;
    const QString Alias = CmbAlias->Text();
    if (FDSModified || CmbAlias->IndexOf(Alias) < 0 || !L) {
        UpdateActionButtons();
        // Typing a new name also counts as a change. A name that happens to match a registered
        // alias a few letters later then does not replace what is on the form.
        FDSModified = true;
        return;
    }
    const int Index = L->IndexOfName(Alias);
    if (Index >= 0) {
        const TDBConnectionInfo* Info = L->GetItem(Index);
        // A copy is needed because ADOBtnClick below ends in rebuilds that start the set afresh
        // from controls still showing the old values. The copy is assigned again afterwards, so
        // the registered values win. The temporary mark is not taken over.
        TConnectionAttrs Copy;
        Copy.Assign(Info->ConnectionAttrs());
        Copy.DeleteParam(cprTemporary);
        // The description is loaded as it is registered; the grid and boxes follow it.
        ApplyConnectionAttrs(Info->DBKind(), Info->ConnectionAttrs(), Info->DBName());
        ADOBtnClick(Sender);
        const TDbEngine E = GetSelectedInterface();
        if (E == dbtFireDAC || E == dbtIB) {
            {
                // Selecting the type must not run LstDBTypeChange, which would build the grid from
                // the previous values.
                const QSignalBlocker Block(LstDBType);
                LstDBType->SetItemIndex(LstDBType->IndexOf(TypeItemOfDrv(Info->DBDriver())));
            }
            aConnectionAttrs->Assign(&Copy);
            // False keeps the values just assigned; the grid is filled from them without being
            // read first.
            FillAttrGrid(Info->DBDriver(), false);
        } else {
            aConnectionAttrs->Assign(&Copy);
        }
        {
            const QSignalBlocker Block(CmbAlias);
            // The switch of the interface may have changed the alias text, so the picked one is
            // put back.
            CmbAlias->SetText(Alias);
        }
    }
    // The form now equals the registered description, so another alias may be picked and loaded.
    // It must come after ADOBtnClick, which sets the flag.
    FDSModified = false;
    UpdateActionButtons();
}

// Serves both Open and Test and tells them apart by Sender. The checks run in the same order for
// both, each one returning to the form when it fails; then Test connects and stays open, while
// Open closes the dialog with the description left in aConnectionAttrs.
void TOpenFrm::OKBtnClick(QObject* Sender)
{
    const bool Test = Sender == CheckConnectBtn;
    // The file pages have no description to check; an existing file is enough.
    if (ActivePage() != ofpDatabase) {
        const QString Name = FileCombo->Text().trimmed();
        if (IsFile(Name)) {
            accept();
            return;
        }
        ShowPrompt(Format(GetLangStrDef(93, QStringLiteral("File not found: %s")), {Name}), MB_OK, MB_ICONERROR);
        FileCombo->setFocus();
        return;
    }
    BuildConnectionAttrs();
    QString Message;
    QWidget* Focus = nullptr;
    // Test gets along without an alias, so the name is optional for it. For Open it is part of the
    // check.
    if (!CheckDataSource(Test, Message, Focus)) {
        ShowProblem();
        ShowPrompt(Message, MB_OK, MB_ICONERROR);
        if (Focus && Focus->isEnabled() && Focus->isVisible())
            Focus->setFocus();
        return;
    }
    const TDbEngine E = GetSelectedInterface();
    if ((E == dbtADO || E == dbtBDE) && FolderBtn->isChecked()) {
        QString Masks;
        if (E == dbtBDE) {
            Masks = QStringLiteral("*.dbf;*.db;*.txt;*.csv");
        } else {
            // The positions are those of the folder entries in FillDriverList. No selection falls
            // to dBase, as in BuildConnectionAttrs.
            switch (DrvCombo->ItemIndex()) {
            case 1: Masks = QStringLiteral("*.txt;*.csv"); break;
            case 2: Masks = QStringLiteral("*.db"); break;
            case 3: Masks = QStringLiteral("*.wj2"); break;
            case 4: Masks = QStringLiteral("*.wk1"); break;
            default: Masks = QStringLiteral("*.dbf"); break;
            }
        }
        QStringList Found;
        const QString Folder = FolderCombo->Text().trimmed();
        SearchFiles(Folder, Folder, Masks, true, false, false, false, true, false, fskFiles, Found);
        // A folder without matching files is a question, not an error, as tables may be added
        // later. It is not asked when the data source is not going to be opened.
        if (Found.isEmpty() && NeedOpenDS) {
            QString List = Masks;
            // For the message "*.txt;*.csv" is turned into ".txt, .csv".
            List.remove(QLatin1Char('*')).replace(QStringLiteral(";"), QStringLiteral(", "));
            if (ShowPrompt(Format(GetLangStrDef(62, QStringLiteral("The folder holds no %s files.")), {List}) + CrLf +
                               GetLangStrDef(46, QStringLiteral("Continue?")),
                           MB_YESNO, MB_ICONWARNING) != IDYES) {
                FolderCombo->setFocus();
                return;
            }
        }
        // The position is remembered for the next folder list, where FillDriverList selects it. No
        // selection (-1) is not stored.
        if (DrvCombo->ItemIndex() >= 0)
            Settings.LastADOFolderDriver = DrvCombo->ItemIndex();
    }
    TDBConnectionInfoList* L = ConnectionHost ? ConnectionHost->RegisteredDatabases() : nullptr;
    // An alias that is already registered is compared with the description on the form. If they
    // differ, the user is shown how; refusing leads back to the alias box, so that another name
    // can be given. With the alias box hidden there is no such choice and the step is skipped.
    if (GrpDbAlias->isVisible() && L && L->AliasExists(aConnectionAttrs->Name())) {
        const TDBConnectionInfo* Info = L->GetItem(L->IndexOfName(aConnectionAttrs->Name()));
        TConnectionAttrDiffs Diffs;
        aConnectionAttrs->GetDifferences(Info->ConnectionAttrs(), false, false, false, false, false, Diffs);
        if (!Diffs.isEmpty() && !ShowConnectionAttrDifferences(this, aConnectionAttrs->Name(), Diffs)) {
            CmbAlias->setFocus();
            return;
        }
    }
    if (Test) {
        // The test works on a copy, so whatever the host enters into it while connecting does not
        // reach the description on the form.
        TConnectionAttrs Copy;
        Copy.Assign(aConnectionAttrs.get());
        if (ConnectionHost && ConnectionHost->CheckConnect(&Copy))
            ShowPrompt(GetLangStrDef(140, QStringLiteral("The connection works.")), MB_OK, MB_ICONINFORMATION);
        return;
    }
    accept();
}

// --- Pickers -----------------------------------------------------------------------------------

QString TOpenFrm::BuildFilter(std::initializer_list<int> Texts) const
{
    // BuildFilter({207}) gives "Text files|*.txt;*.csv|All files|*" with the default texts. The
    // entry for all files closes the list in every case, so an empty list of numbers is allowed.
    QString F;
    for (int Id : Texts)
        F += GetLangStrDef(Id, DefaultFilterText(Id)) + QLatin1Char('|');
    return F + GetLangStrDef(204, DefaultFilterText(204));
}

void TOpenFrm::FileChosen(const QString& FileName)
{
    if (!ConnectionHost)
        return;
    // The host returns its folders by reference, so this assignment changes them. Both dialogs
    // then start in the folder of the file chosen last.
    ConnectionHost->OpenDialogFolder() = QFileInfo(FileName).path();
    ConnectionHost->SaveDialogFolder() = ConnectionHost->OpenDialogFolder();
    if (ConnectionHost->SharedOpenDialog())
        ConnectionHost->SharedOpenDialog()->SetInitialDir(ConnectionHost->OpenDialogFolder());
    if (ConnectionHost->SharedSaveDialog())
        ConnectionHost->SharedSaveDialog()->SetInitialDir(ConnectionHost->SaveDialogFolder());
}

void TOpenFrm::ODBCDSBtnClick()
{
    const QString Old = PathEdit->Text();
    ShowODBCAdministrator(this);
    FillDataSourceList();
    // The refill keeps the old selection if it is still in the list. This second attempt covers a
    // box that came out empty although the old name is there.
    if (PathEdit->Text().isEmpty() && PathEdit->IndexOf(Old) >= 0)
        PathEdit->SetItemIndex(PathEdit->IndexOf(Old));
    UpdateActionButtons();
    UpdateMakeConStrButtons();
}

void TOpenFrm::FileComboBtnClick()
{
    // The file dialog belongs to the host and is shared, so nothing can be browsed without one.
    if (!ConnectionHost || !ConnectionHost->SharedOpenDialog())
        return;
    FileCombo->setFocus();
    TKMOpenDialog* Dlg = ConnectionHost->SharedOpenDialog();
    switch (ActivePage()) {
    case ofpActionFile:
        Dlg->SetTitle(GetLangStrDef(250, QStringLiteral("Open Action File")));
        Dlg->SetFilter(BuildFilter({207}));
        break;
    case ofpReportFile:
        Dlg->SetTitle(GetLangStrDef(40077, QStringLiteral("Open Report File")));
        Dlg->SetFilter(BuildFilter({243, 244}));
        break;
    default:
        Dlg->SetTitle(GetLangStrDef(211, QStringLiteral("Open Database File")));
        if (GetSelectedInterface() == dbtIB) {
            Dlg->SetFilter(BuildFilter({209, 255}));
            // Filter positions count from the order of the numbers passed to BuildFilter in the
            // line above, so a change there has to be matched here.
            Dlg->SetFilterIndex(1);
        } else {
            Dlg->SetFilter(BuildFilter({208, 210, 209, 255, 231, 242, 230, 207, 224}));
            Dlg->SetFilterIndex(2);
        }
        break;
    }
    // The shared dialog keeps settings from its last use elsewhere; the name and the folder are
    // set anew before it is run.
    Dlg->SetFileName(QString());
    Dlg->SetInitialDir(ConnectionHost->OpenDialogFolder());
    if (!Dlg->Execute())
        return;
    FileChosen(Dlg->FileName());
    FileCombo->SetText(Dlg->FileName());
    if (FileCombo->lineEdit())
        FileCombo->lineEdit()->selectAll();
    // This updates the alias, the driver, the buttons and the changed mark together, even if
    // setting the text raised no change by itself.
    PathEditChange(nullptr);
}

void TOpenFrm::FolderComboBtnClick()
{
    FolderCombo->setFocus();
    TKMDirDialog Dlg(this);
    Dlg.SetTitle(GetLangStrDef(20075, QStringLiteral("Folder")));
    const QString Current = FolderCombo->Text().trimmed();
    // A valid folder in the box is the starting point, otherwise the folder used last.
    Dlg.SetDirectory(IsFolder(Current) ? Current : ConnectionHost ? ConnectionHost->OpenDialogFolder() : QString());
    if (!Dlg.Execute())
        return;
    // The path is written with the separators of the platform, as BuildConnectionAttrs does for
    // table files.
    FolderCombo->SetText(QDir::toNativeSeparators(Dlg.Directory()));
    if (FolderCombo->lineEdit())
        FolderCombo->lineEdit()->selectAll();
    UpdateActionButtons();
    UpdateMakeConStrButtons();
}

void TOpenFrm::ConStringComboBtnClick()
{
    ConStringCombo->setFocus();
    const QString Text = ConStringCombo->Text();
    {
        const QSignalBlocker Block(ConStringCombo);
        ConStringCombo->clear();
    }
    // The editor works on its own string. If it leaves the string unchanged, the old text returns
    // to the box, which was emptied above.
    QString Result = Text;
    EditConnectionString(this, Result);
    ConStringCombo->SetText(Result);
    if (ConStringCombo->lineEdit())
        ConStringCombo->lineEdit()->selectAll();
    PathEditChange(ConStringComboBtn);
}

// Lists the connection strings that could describe the selected source, best used as a choice for
// the user. MainProposal is set for files alone, and may be null if the caller does not want it.
// An empty data source name or a missing file or folder gives an empty list.
QStringList TOpenFrm::MakeConnectionStrings(QString* MainProposal) const
{
    QStringList L;
    const QString Q = QStringLiteral("\"");
    if (DSBtn->isChecked()) {
        const QString D = PathEdit->Text();
        if (!D.isEmpty()) {
            const QString V = QuoteConnectionStringValue(D);
            L << QStringLiteral("DSN=") + V + QLatin1Char(';') << D
              << QStringLiteral("Extended Properties=") + Q + QStringLiteral("DSN=") + D + QLatin1Char(';') + Q
              << QStringLiteral("Provider=MSDASQL.1;Data Source=") + V + QLatin1Char(';');
        }
    } else if (FileBtn->isChecked()) {
        const QString F = FileCombo->Text().trimmed();
        if (IsFile(F)) {
            QString DriverName, U, P;
            QStringList Alternatives;
            const QString Main = GetFileConnectionString(F, &Alternatives, DriverName, U, P);
            L << Alternatives;
            if (MainProposal)
                *MainProposal = Main;
        }
    } else if (FolderBtn->isChecked()) {
        const QString P = FolderCombo->Text().trimmed();
        if (IsFolder(P)) {
            const QString V = QuoteConnectionStringValue(P);
            // The same positions as in FillDriverList choose the driver text here; no selection
            // gives the dBase strings.
            switch (DrvCombo->ItemIndex()) {
            case 1:
                L << QStringLiteral("Driver={Microsoft Text Driver (*.txt; *.csv)};DefaultDir=") + V +
                         QStringLiteral(";Extensions=asc,csv,tab,txt;")
                  << QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + V +
                         QStringLiteral(";Extended Properties=text;")
                  << QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + V +
                         QStringLiteral(";Extended Properties=") + Q + QStringLiteral("text;HDR=Yes;FMT=Delimited") + Q +
                         QLatin1Char(';');
                break;
            case 2:
                L << QStringLiteral("Driver={Microsoft Paradox Driver (*.db )};DriverID=26;DefaultDir=") + V +
                         QLatin1Char(';')
                  << QStringLiteral("Driver={Microsoft Paradox Driver (*.db )};DriverID=538;FIL=Paradox 5.x;DefaultDir=") +
                         V + QStringLiteral(";Dbq=") + V + QLatin1Char(';')
                  << QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + V +
                         QStringLiteral(";Extended Properties=Paradox 5.x;");
                break;
            case 3:
            case 4: {
                // The folder sits inside a quoted value here: its quotes are doubled.
                QString Inner = P;
                // A folder /a"b is written as /a""b inside the quoted part.
                Inner.replace(Q, Q + Q);
                L << QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Extended Properties=") + Q +
                         (DrvCombo->ItemIndex() == 3 ? QStringLiteral("Lotus WJ2") : QStringLiteral("Lotus WK1")) +
                         QStringLiteral(";DATABASE=") + Inner + Q + QLatin1Char(';');
                break;
            }
            default:
                L << QStringLiteral("Driver={Microsoft Access dBASE Driver (*.dbf, *.ndx, *.mdx)};DriverID=277;DefaultDir=") +
                         V + QLatin1Char(';')
                  << QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + V +
                         QStringLiteral(";Extended Properties=dBase IV;");
                // No OLE DB providers are installed here, so the FoxPro proposal never applies.
                break;
            }
        }
    }
    return L;
}

void TOpenFrm::AliasMakeConStrBtnClick()
{
    {
        const QSignalBlocker Block(ConStringCombo);
        ConStringCombo->clear();
    }
    QString Main;
    const QStringList L = MakeConnectionStrings(&Main);
    // The main proposal is what remains in the box when there are no alternatives. Otherwise the
    // first entry of the list replaces it just below, while the user can open the list to pick
    // another.
    if (!Main.isEmpty())
        ConStringCombo->SetText(Main);
    if (!L.isEmpty()) {
        const QSignalBlocker Block(ConStringCombo);
        ConStringCombo->addItems(L);
        ConStringCombo->SetItemIndex(0);
    }
    ConStringBtn->setChecked(true);
    // This completes the switch to the connection string kind. Since the box has entries now,
    // DSBtnClick does not refill it with the registered strings, and it selects the driver that
    // fits the new text.
    DSBtnClick(ConStringBtn);
}

void TOpenFrm::grdConParamsEditButtonClick()
{
    // The parameter type is read from the set further down, so the set has to match the form
    // first.
    BuildConnectionAttrs();
    const int Row = grdConParams->Row();
    const TConnectionParameter P = StrToConnectionParameter(grdConParams->Cells(0, Row));
    const QString Value = grdConParams->Cells(1, Row).trimmed();
    // For the file system interface the database is a folder, so it gets the folder dialog, which
    // needs no host. The other parameters get a file dialog.
    if (GetSelectedInterface() == dbtFileSystem && P == cprDatabase) {
        TKMDirDialog Dlg(this);
        Dlg.SetTitle(GetLangStrDef(20075, QStringLiteral("Folder")));
        Dlg.SetDirectory(IsFolder(Value) ? Value : ConnectionHost ? ConnectionHost->OpenDialogFolder() : QString());
        if (!Dlg.Execute())
            return;
        grdConParams->SetCells(1, Row, QDir::toNativeSeparators(Dlg.Directory()));
        grdConParamsEditChange();
        return;
    }
    if (!ConnectionHost || !ConnectionHost->SharedOpenDialog())
        return;
    TKMOpenDialog* Dlg = ConnectionHost->SharedOpenDialog();
    const QString TypeValue = aConnectionAttrs->GetParamValue(cprDbType);
    const TDBDrv Drv = StrToDBDrv(TypeValue);
    if (P == cprVendorLib) {
        Dlg->SetTitle(Format(GetLangStrDef(235, QStringLiteral("%s client library")), {TypeValue}));
        Dlg->SetFilter(BuildFilter({234}));
    } else {
        Dlg->SetTitle(GetLangStrDef(211, QStringLiteral("Open Database File")));
        if (Drv == ddACCESS)
            Dlg->SetFilter(BuildFilter({210}));
        else if (Drv == ddIB)
            Dlg->SetFilter(GetSelectedInterface() == dbtIB ? BuildFilter({209, 255}) : BuildFilter({209}));
        else if (Drv == ddFB)
            Dlg->SetFilter(BuildFilter({255}));
        else
            Dlg->SetFilter(BuildFilter({}));
    }
    // An existing file opens the dialog in its folder. Other text is just offered as the name, and
    // the folder stays as the dialog has it.
    if (IsFile(Value)) {
        Dlg->SetFileName(QFileInfo(Value).fileName());
        Dlg->SetInitialDir(QFileInfo(Value).path());
    } else {
        Dlg->SetFileName(Value);
    }
    if (!Dlg->Execute())
        return;
    FileChosen(Dlg->FileName());
    grdConParams->SetCells(1, Row, Dlg->FileName());
    // Setting a cell from code is followed by the same steps as typing in it: the changed mark and
    // the update of the buttons.
    grdConParamsEditChange();
}

void TOpenFrm::CreateDbBtnClick()
{
    // The save dialog is the host's, so there is no way to ask for a file name without one.
    if (!ConnectionHost || !ConnectionHost->SharedSaveDialog())
        return;
    BuildConnectionAttrs();
    const TDBDrv Drv = StrToDBDrv(aConnectionAttrs->GetParamValue(cprDbType));
    TKMSaveDialog* Dlg = ConnectionHost->SharedSaveDialog();
    if (Drv == ddACCESS) {
        Dlg->SetFilter(GetLangStrDef(210, DefaultFilterText(210)));
        Dlg->SetDefaultExt(QStringLiteral("mdb"));
    } else if (Drv == ddIB) {
        Dlg->SetFilter(GetLangStrDef(209, DefaultFilterText(209)));
        Dlg->SetDefaultExt(QStringLiteral("gdb"));
    } else {
        Dlg->SetFilter(GetLangStrDef(204, DefaultFilterText(204)));
        // The shared dialog may still have the extension of its last use; for types without a
        // fixed one it is cleared.
        Dlg->SetDefaultExt(QString());
    }
    Dlg->SetTitle(QString());
    Dlg->SetFileName(QString());
    Dlg->SetInitialDir(ConnectionHost->SaveDialogFolder());
    // The save dialog asks before a file is replaced; that answer is the only confirmation.
    Dlg->SetOverwritePrompt(true);
    if (!Dlg->Execute())
        return;
    FileChosen(Dlg->FileName());
    // The program's own SQLite serves every SQLite database: no client library is asked for.
    CreateDatabaseFile(Dlg->FileName(), Drv, GridValue(cprVendorLib));
}

void TOpenFrm::NAccessClick(int Tag)
{
    if (!ConnectionHost || !ConnectionHost->SharedSaveDialog())
        return;
    FileCombo->setFocus();
    QString ConnectionString;
    // The connection string for a data link file is asked for before the file name. Cancelling
    // here ends the command with nothing written.
    if (Tag == 1) {
        bool Cancelled = false;
        ConnectionHost->GetUserADOConnectionString(sender(), QString(), ConnectionString, Cancelled);
        if (Cancelled)
            return;
    }
    TKMSaveDialog* Dlg = ConnectionHost->SharedSaveDialog();
    TDBDrv Drv = ddACCESS;
    if (Tag == 1) {
        Dlg->SetFilter(GetLangStrDef(242, DefaultFilterText(242)));
        Dlg->SetDefaultExt(QStringLiteral("udl"));
    } else if (Tag == 2) {
        Dlg->SetFilter(GetLangStrDef(209, DefaultFilterText(209)));
        Dlg->SetDefaultExt(QStringLiteral("gdb"));
        // Drv starts as ddACCESS and is changed for the InterBase item; for a data link file it is
        // not used, as that path returns before a database is created.
        Drv = ddIB;
    } else {
        Dlg->SetFilter(GetLangStrDef(210, DefaultFilterText(210)));
        Dlg->SetDefaultExt(QStringLiteral("mdb"));
    }
    Dlg->SetFileName(QString());
    Dlg->SetInitialDir(ConnectionHost->SaveDialogFolder());
    Dlg->SetOverwritePrompt(true);
    if (!Dlg->Execute())
        return;
    FileChosen(Dlg->FileName());
    if (Tag == 1) {
        // A failed write is reported here, and the dialog stays open. The new file is not entered
        // into the file box on this path.
        try {
            SaveUDLFile(Dlg->FileName(), ConnectionString);
        } catch (const std::exception& E) {
            ShowPrompt(Format(GetLangStrDef(176, QStringLiteral("The file %s could not be written.")), {Dlg->FileName()}) +
                           CrLf + QString::fromUtf8(E.what()),
                       MB_OK, MB_ICONERROR);
        }
        return;
    }
    CreateDatabaseFile(Dlg->FileName(), Drv, QString());
}

// Creates an empty database and enters its name on the form. A failure, whether reported as false
// or as an exception, ends in one message and false, with the form unchanged. A driver without a
// case of its own counts as a failure.
bool TOpenFrm::CreateDatabaseFile(const QString& FileName, TDBDrv Driver, const QString& ClientLib)
{
    QString Name = FileName;
    bool Ok = false;
    QString Reason;
    try {
        // An existing file is replaced only once the new database is complete.
        switch (Driver) {
        case ddACCESS:
            Ok = CreateMSAccessDatabase(Name, QString(), false, false, true);
            break;
        case ddIB:
        case ddFB:
            Ok = CreateIBDatabase(
                Name,
                [](QObject* Sender, QObject* Obj, const QString& DBDescr, TDbEngine E, TDBDrv Drv, TDbKind Dnt,
                   const QString& DBServer, const QString& DBName, const QString& LastError, bool NeedRelog,
                   bool AllowSave, QString& U, QString& P, bool& Save, bool& Cancelled) {
                    // The login is asked for through the host. Without one the creation is
                    // cancelled, as there is nobody to supply a user name and password.
                    if (!ConnectionHost) {
                        Cancelled = true;
                        return;
                    }
                    ConnectionHost->GetConnectionParams(Sender, Obj, DBDescr, E, Drv, Dnt, DBServer, DBName, LastError,
                                               NeedRelog, AllowSave, U, P, Save, Cancelled);
                },
                true);
            break;
        case ddSQLite:
            Ok = CreateSQLiteDatabase(Name, ClientLib, true);
            break;
        default:
            break;
        }
    } catch (const std::exception& E) {
        Ok = false;
        // The text of the exception is kept and added below the general message as the reason.
        Reason = QString::fromUtf8(E.what());
    }
    if (!Ok) {
        QString Text = Format(GetLangStrDef(176, QStringLiteral("The file %s could not be written.")), {Name});
        if (!Reason.isEmpty())
            Text += CrLf + Reason;
        ShowPrompt(Text, MB_OK, MB_ICONERROR);
        return false;
    }
    // The name goes to the file box on the ADO panel, or to the database row of the grid in the
    // other forms. isVisibleTo tells which of the two is in use.
    if (PnlDbParams->isVisibleTo(this)) {
        FileCombo->SetText(Name);
        PathEditChange(FileCombo);
    } else if (!grdConParams->IsEmpty()) {
        const QString DbName = ConnectionParameterToStr(cprDatabase);
        for (int R = 1; R < grdConParams->RowCount(); ++R)
            if (grdConParams->Cells(0, R).compare(DbName, Qt::CaseInsensitive) == 0) {
                grdConParams->SetCells(1, R, Name);
                break;
            }
        grdConParamsEditChange();
    }
    return true;
}

// --- The entry routine -------------------------------------------------------------------------

bool ShowOpenDatabaseDialog(QWidget* Owner, TDbKind SelectedDBKind, bool NeedOpenDS, bool FixedInterface,
                            bool NeedRegisterDB, quint8 TabMask, const QList<TDbEngine>& Interfaces, quint8& OpenKind,
                            QString& Name, TConnectionAttrs& ConnectionAttrs, bool ReadOnly)
{
    const TDbEngine Own = ConnectionAttrs.DBInterface();
    // A description without an interface starts with the one used last. BDE is replaced by ADO,
    // and an unknown name leaves the value empty, so that the first offered button is chosen
    // further down.
    if (Own == dbtUnknown) {
        TDbEngine E = StrToDbEngine(Settings.LastDbEngine);
        if (E == dbtBDE)
            E = dbtADO;
        ConnectionAttrs.SetParamValue(cprDbEngine, E == dbtUnknown ? QString() : DbEngineToStr(E));
    }
    auto Frm = std::make_unique<TOpenFrm>(Owner);
    OpenFrm = Frm.get();
    struct TClear {
        // Clear is declared after Frm and so is destroyed before it: the global pointer is null
        // before the form starts to go, on every return and also when an exception leaves the
        // function.
        ~TClear() { OpenFrm = nullptr; }
    } Clear;

    // The interface buttons with their hints.
    QStringList Items;
    for (TDbEngine E : Interfaces)
        Items << DbEngineToStr(E);
    {
        // Exchanging the buttons is not a choice of the user, so the signals are held back until
        // the new set is complete.
        const QSignalBlocker Block(Frm->GrpInterface);
        Frm->GrpInterface->ClearItems();
        Frm->GrpInterface->SetItems(Items);
    }
    for (int I = 0; I < Interfaces.size(); ++I) {
        const TDbEngine E = Interfaces.at(I);
        // The ADO texts are the starting values and also serve an engine that has no case below.
        int Id = 20801;
        QString Default = QStringLiteral("ActiveX Data Objects (through ODBC)");
        switch (E) {
        case dbtFireDAC: Id = 20802; Default = QStringLiteral("Direct connection to a database server"); break;
        case dbtIB: Id = 20803; Default = QStringLiteral("InterBase and Firebird"); break;
        case dbtBDE: Id = 20804; Default = QStringLiteral("Borland Database Engine"); break;
        case dbtFileSystem: Id = 20805; Default = QStringLiteral("Files in a folder"); break;
        default: break;
        }
        QString Hint = GetLangStrDef(Id, Default);
        // The second line of the hint says that the engine is not available. The button stays
        // usable; ADOBtnClick shows the first line in the status bar.
        if ((E == dbtADO && !AdoAvailable) || E == dbtBDE || (E == dbtIB && !InterBaseAvailable()))
            Hint += QLatin1Char('\n') + EngineNotInstalledText(E);
        Frm->GrpInterface->GetButtons(I)->setToolTip(Hint);
    }
    // Each button is wide enough for the longest caption in bold (the pressed one is bold), and
    // the group keeps room for its label and all buttons: the dialog grows rather than cutting
    // the captions.
    {
        QFont Bold = Frm->GrpInterface->font();
        Bold.setBold(true);
        const QFontMetrics Metrics(Bold);
        int Width = 75;
        // If the longest caption measures 80 and an average character 6, the buttons become 80 +
        // 12 + 8 = 100 wide. With four of them the group asks for 400 plus the room for its label.
        // Captions that need less than 75 keep that width.
        for (const QString& Caption : Frm->GrpInterface->Items())
            Width = std::max(Width, Metrics.horizontalAdvance(Caption) + 2 * Metrics.averageCharWidth() + 8);
        Frm->GrpInterface->SetButtonWidth(Width);
        Frm->GrpInterface->setMinimumWidth(2 * Frm->LblInterface->x() + Frm->LblInterface->sizeHint().width() +
                                           Width * int(Interfaces.size()) + 8);
    }

    Frm->NeedOpenDS = NeedOpenDS && !ReadOnly;
    if (!Frm->NeedOpenDS || ReadOnly)
        Frm->OKBtn->setText(QStringLiteral("OK"));
    Frm->NeedRegisterDB = NeedRegisterDB;
    Frm->GrpDbAlias->setVisible(NeedRegisterDB);
    if (FixedInterface) {
        Frm->ODBCDSBtn->hide();
        Frm->GrpInterface->setEnabled(false);
    }
    // The pages are reduced before one is chosen, because SetActivePage has to see the tabs that
    // remain. If the wanted page was removed, the current one stays.
    Frm->KeepPages(TabMask);
    if (OpenKind == 1 || OpenKind == 2)
        Frm->SetActivePage(OpenKind == 1 ? ofpActionFile : ofpReportFile);
    else
        Frm->SetActivePage(ofpDatabase);
    {
        // The caller's alias is entered before the description is applied, with no reaction, since
        // the controls still show the defaults.
        const QSignalBlocker Block(Frm->CmbAlias);
        Frm->CmbAlias->SetText(ConnectionAttrs.Name());
    }
    Frm->ApplyConnectionAttrs(SelectedDBKind, &ConnectionAttrs, Name);
    // A stored interface that names no offered button: the first one is used.
    if (Frm->GrpInterface->ItemIndex() < 0 && Frm->GrpInterface->ButtonCount() > 0)
        Frm->GrpInterface->SetItemIndex(0);
    Frm->ADOBtnClick(nullptr);
    // ADOBtnClick has marked the form as changed, which would make CmbAliasChange ignore a
    // registered alias. With the mark cleared, the alias of the caller loads its registered
    // description. Both marks are cleared again after it, so the dialog starts as unchanged.
    Frm->FDSModified = false;
    if (Frm->CmbAlias->isEnabled())
        Frm->CmbAliasChange(nullptr);
    Frm->FDSModified = false;
    Frm->CmbAlias->SetModified(false);
    if (ReadOnly) {
        // Everything inside the pages is disabled; the pages themselves can still be switched.
        for (QWidget* W : Frm->PnlTabs->findChildren<QWidget*>())
            W->setEnabled(false);
        // The controls are disabled one by one, so the tabs, which lie outside PnlTabs, still
        // work. ReadOnlyMode makes UpdateActionButtons keep Open off when a change of page calls
        // it.
        Frm->CheckConnectBtn->hide();
        Frm->ReadOnlyMode = true;
        Frm->OKBtn->setEnabled(false);
    }
    // The caller's name and page are written after this point, so they keep their values when the
    // dialog is cancelled.
    if (Frm->exec() != QDialog::Accepted || ReadOnly)
        return false;
    ConnectionAttrs.Assign(Frm->aConnectionAttrs.get());
    OpenKind = quint8(Frm->ActivePage());
    // For an action or report file Name is the path of the file. For a database it is the database
    // value, and the interface and kind are remembered for the next time.
    if (Frm->ActivePage() != ofpDatabase) {
        Name = Frm->FileCombo->Text().trimmed();
    } else {
        Name = ConnectionAttrs.DBName();
        Settings.LastDbEngine = DbEngineToStr(ConnectionAttrs.DBInterface());
        Settings.LastDbKind = DbKindToStr(ConnectionAttrs.DBKind());
    }
    return true;
}

// Shows what is wrong next to the control concerned, without a message box. The alias is treated
// as optional here, as it is for the buttons. The label is hidden when the description is right,
// when no visible control can be named, and on pages or in a mode where nothing is checked.
void TOpenFrm::ShowProblem()
{
    if (!LblProblem)
        return;
    QString Message;
    QWidget* Focus = nullptr;
    if (ReadOnlyMode || ActivePage() != ofpDatabase) {
        LblProblem->hide();
        return;
    }
    BuildConnectionAttrs();
    if (CheckDataSource(true, Message, Focus) || !Focus || !Focus->isVisible()) {
        LblProblem->hide();
        return;
    }
    LblProblem->setText(Message);
    // The place depends on the text, because the height comes from wrapping it, so the text is set
    // first.
    const QRect Place = ProblemPlace(Focus);
    LblProblem->setFixedSize(Place.size());
    LblProblem->move(Place.topLeft());
    LblProblem->raise();
    LblProblem->show();
}

// Finds a rectangle for the message that covers no other control. It tries places near the field
// in order of preference, then scans the dialog for the nearest free spot, then the start of the
// button row, and accepts an overlap just as a last resort. The result is in coordinates of the
// dialog, like the rectangles it is compared with.
QRect TOpenFrm::ProblemPlace(QWidget* Field) const
{
    // The controls the message must leave visible: every shown input, button, list and caption
    // of the dialog (containers such as pages and group boxes hold them and may be covered).
    QList<QRect> Controls;
    for (QWidget* W : findChildren<QWidget*>()) {
        // Parts inside the field are left out, because the field is added as a whole below.
        // Widgets of other windows, such as the list of a combo box, are no obstacle.
        if (W == LblProblem || W == Field || Field->isAncestorOf(W) || !W->isVisibleTo(this) || W->window() != this)
            continue;
        const bool Control = qobject_cast<QAbstractButton*>(W) || qobject_cast<QComboBox*>(W) ||
                             qobject_cast<QLineEdit*>(W) || qobject_cast<QAbstractScrollArea*>(W) ||
                             qobject_cast<QLabel*>(W) || qobject_cast<QAbstractSpinBox*>(W) ||
                             qobject_cast<QTabBar*>(W) || W->inherits("TkmSoftButton");
        // A line edit inside a combo box is the combo's.
        if (!Control || (qobject_cast<QLineEdit*>(W) && qobject_cast<QComboBox*>(W->parentWidget())))
            continue;
        // An empty caption shows nothing to cover.
        if (auto* L = qobject_cast<QLabel*>(W); L && L->text().isEmpty() && L->pixmap().isNull())
            continue;
        // Nested widgets have positions relative to their own parents; mapping them to the dialog
        // makes them comparable.
        Controls << QRect(W->mapTo(this, QPoint(0, 0)), W->size());
    }
    const QRect Inside = rect().adjusted(4, 4, -4, -4);
    const QRect F(Field->mapTo(this, QPoint(0, 0)), Field->size());
    // The field itself stays in sight, for the user to mend its value.
    Controls << F;
    // The height of the message's lines, word-wrapped at a width, with the label's frame.
    const auto Sized = [this](int X, int Y, int Width) {
        // The width has a lower limit of 60, so a field close to the right edge cannot produce an
        // empty or negative rectangle. The frame is taken off before wrapping and added to the
        // height again.
        const int W = std::max(Width, 60);
        const int Frame = 2 * LblProblem->frameWidth() + 2 * LblProblem->margin() + 4;
        const QRect Text = QFontMetrics(LblProblem->font())
                               .boundingRect(QRect(0, 0, W - Frame, 100000), Qt::TextWordWrap, LblProblem->text());
        return QRect(X, Y, W, Text.height() + Frame);
    };
    const auto Free = [&](const QRect& R) {
        if (!Inside.contains(R))
            return false;
        for (const QRect& C : std::as_const(Controls))
            if (C.intersects(R))
                return false;
        return true;
    };
    const int Wide = std::max(160, width() / 3);
    // Beside the field, then below it, then above it; below and above, as wide as the field or
    // narrower, moved along the field to where nothing lies.
    const int RightX = F.right() + 8;
    QList<QRect> Candidates;
    // Beside the field at least 120 pixels must be left. In a dialog 823 wide the inner right edge
    // is 818; a field ending at 600 puts the message at 608 with a width of 211. The candidate may
    // still be refused by Free.
    if (Inside.right() - RightX >= 120)
        Candidates << Sized(RightX, F.top(), std::min(Inside.right() - RightX + 1, 2 * Wide));
    for (const bool Below : {true, false})
        for (const int Width : {std::max(F.width(), Wide), Wide, 160}) {
            const int W = std::min(Width, Inside.right() - F.left() + 1);
            // The message slides along the field in steps of 8. A message 160 wide on a field 300
            // wide gets 18 positions, with offsets from 0 to 136. One that is as wide as the field
            // or wider gets just the first.
            for (int X = F.left(); X + W - 1 <= std::max(F.right(), F.left() + W - 1); X += 8) {
                QRect R = Sized(X, F.bottom() + 3, W);
                if (!Below)
                    R.moveBottom(F.top() - 3);
                Candidates << R;
            }
        }
    // The first free candidate wins, so the order in which they were added is the order of
    // preference.
    for (const QRect& R : std::as_const(Candidates))
        if (Free(R))
            return R;
    // The controls fill the rows around the field: the free place of the dialog nearest to it.
    {
        QRect Best;
        qint64 BestDistance = -1;
        for (const int Width : {Wide, 160}) {
            const QRect Probe = Sized(0, 0, Width);
            for (int Y = Inside.top(); Y + Probe.height() - 1 <= Inside.bottom(); Y += 4)
                for (int X = Inside.left(); X + Probe.width() - 1 <= Inside.right(); X += 8) {
                    const QRect R(QPoint(X, Y), Probe.size());
                    // The gap is measured per axis and is 0 where the two overlap in that
                    // direction. A message ending 30 pixels left of the field and 40 above it has
                    // the distance 30 * 30 + 40 * 40 = 2500. Squares are enough for comparing.
                    const int Dx = std::max({0, F.left() - R.right(), R.left() - F.right()});
                    const int Dy = std::max({0, F.top() - R.bottom(), R.top() - F.bottom()});
                    const qint64 Distance = qint64(Dx) * Dx + qint64(Dy) * Dy;
                    // The cheap comparison comes before Free, which goes through the controls. Of
                    // equally near places the one found first stays, meaning the upper one, then
                    // the left one.
                    if ((BestDistance < 0 || Distance < BestDistance) && Free(R)) {
                        Best = R;
                        BestDistance = Distance;
                    }
                }
            // The narrow width is tried when the wide one found no place at all, even if the
            // narrow one would be nearer.
            if (BestDistance >= 0)
                return Best;
        }
    }
    // No free place at all: the free space at the start of the button row.
    int ButtonsLeft = Inside.right();
    for (QWidget* B : {static_cast<QWidget*>(CheckConnectBtn), static_cast<QWidget*>(OKBtn),
                       static_cast<QWidget*>(CancelBtn), static_cast<QWidget*>(HelpBtn)})
        if (B && B->isVisibleTo(this))
            ButtonsLeft = std::min(ButtonsLeft, B->mapTo(this, QPoint(0, 0)).x());
    const int RowTop = OKBtn ? OKBtn->mapTo(this, QPoint(0, 0)).y() : Inside.bottom() - 40;
    QRect Row = Sized(Inside.left(), RowTop, ButtonsLeft - 8 - Inside.left());
    // The message is aligned to the bottom of the button row, or grows beyond it if its text is
    // taller, but does not pass the inner edge of the dialog.
    Row.moveBottom(std::min(Inside.bottom(), std::max(Row.bottom(), RowTop + (OKBtn ? OKBtn->height() : 25))));
    if (Free(Row))
        return Row;
    // Nothing was free, so the second candidate is used although it may cover a control. The loops
    // above add at least one position for each side and width, so the list is not empty here.
    return Candidates.value(std::min<qsizetype>(1, Candidates.size() - 1));
}
