/*
 * Runs one window in several modes: the list of registered databases, the list of report
 * repositories, and a name and value grid for the attributes of one connection. ShowList and
 * ShowConnectionAttrsGrid create it and run it modally; the handlers and commands read InfoType to
 * know which data they face. List commands change the host's lists directly and then bring the
 * grid in line, and the number in column 0 ties a row to its entry. In edit mode ApplyGridToAttrs
 * copies the cells into the window's own ConnectionAttrs, which reach the caller's object only
 * after OK.
 */
#include "grid.h"

#include "AppIdentity.h"
#include "DialogControls.h"
#include "KMButton.h"
#include "Prompt.h"
#include "enter.h"
#include "kmConnAttrGrid.h"
#include "kmConnectionHost.h"
#include "kmDialog.h"
#include "kmFormUtils.h"
#include "kmGdiText.h"
#include "kmGraphicUtils.h"
#include "kmHelp.h"
#include "kmImageList.h"
#include "kmLang.h"
#include "kmRegisteredListsHost.h"
#include "kmReportRepository.h"
#include "kmRtlFormat.h"
#include "kmStringGrid.h"
#include "kmTypes.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QScrollBar>
#include <QPolygonF>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

constexpr int Margin = 8;
constexpr int PanelHeight = 58;
constexpr int FilePanelHeight = 25;
constexpr int ButtonBarHeight = 49;
constexpr int ToolButtonSize = 38;
constexpr int MaxNameLength = 128;
const QString CrLf = QStringLiteral("\r\n");

QString Text(int Id, const char* Default) { return GetLangStrDef(Id, QString::fromUtf8(Default)); }

// The columns of the two lists.
constexpr qint32 ColNumber = 0, ColMarker = 1;
// Both lists share columns 0 and 1; from column 2 on the same index means different things, so a
// RepCol or DbCol constant is valid only under its own InfoType. The column counts in PrepareList,
// 5 and 8, have to match the highest constants.
constexpr qint32 RepColKind = 2, RepColName = 3, RepColDatabase = 4;
constexpr qint32 DbColName = 2, DbColEngine = 3, DbColDriver = 4, DbColDatabase = 5, DbColUser = 6, DbColPassword = 7;

// The picture of a connected database: a green plug in a circle (transparent around it).
QImage ConnectedPicture()
{
    QImage I(14, 14, QImage::Format_ARGB32_Premultiplied);
    I.fill(Qt::transparent);
    QPainter P(&I);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(QPen(QColor(0, 110, 0), 1));
    P.setBrush(QColor(40, 180, 60));
    // The circle spans 1.5 to 12.5; with half the pen's width on each side it keeps a clear pixel
    // at every edge of the 14 pixel picture.
    P.drawEllipse(QRectF(1.5, 1.5, 11, 11));
    P.setPen(QPen(Qt::white, 1.5));
    P.drawLine(QPointF(5, 4), QPointF(5, 7));
    P.drawLine(QPointF(9, 4), QPointF(9, 7));
    P.drawLine(QPointF(4, 7.5), QPointF(10, 7.5));
    P.drawLine(QPointF(7, 7.5), QPointF(7, 10.5));
    return I;
}

// The glyphs of the buttons without a picture in the main window's list: rename (a text
// cursor after "ab"), import (an arrow into a sheet) and export (an arrow out of a sheet).
QImage RenameGlyph()
{
    QImage I(16, 16, QImage::Format_ARGB32_Premultiplied);
    I.fill(Qt::transparent);
    QPainter P(&I);
    QFont F = P.font();
    F.setPixelSize(10);
    F.setBold(true);
    P.setFont(F);
    P.setPen(QColor(0, 0, 128));
    P.drawText(QRect(0, 2, 11, 12), Qt::AlignCenter, QStringLiteral("ab"));
    P.setPen(Qt::black);
    P.drawLine(13, 2, 13, 13);
    P.drawLine(12, 2, 14, 2);
    P.drawLine(12, 13, 14, 13);
    return I;
}

// Edit (a pencil over a sheet's lines).
QImage EditGlyph()
{
    QImage I(16, 16, QImage::Format_ARGB32_Premultiplied);
    I.fill(Qt::transparent);
    QPainter P(&I);
    P.setPen(QColor(90, 90, 90));
    P.setBrush(Qt::white);
    P.drawRect(1, 1, 9, 13);
    P.setPen(QColor(0, 0, 128));
    // Three text lines, at heights 4, 7 and 10.
    for (int Y = 4; Y <= 10; Y += 3)
        P.drawLine(3, Y, 7, Y);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(QPen(QColor(60, 60, 60), 1));
    P.setBrush(QColor(230, 170, 40));
    P.drawPolygon(QPolygonF({QPointF(13.5, 2.5), QPointF(15.5, 4.5), QPointF(8.5, 11.5), QPointF(6.5, 9.5)}));
    P.setBrush(QColor(60, 60, 60));
    P.drawPolygon(QPolygonF({QPointF(6.5, 9.5), QPointF(8.5, 11.5), QPointF(5.5, 12.5)}));
    return I;
}

// Out swaps the sides as well as the colour. For export the sheet starts at x = 1 and the arrow
// runs from 5 to 14, out over its right edge; for import the sheet starts at 6 and the arrow runs
// from 1 to 10, ending inside it.
QImage SheetArrowGlyph(bool Out)
{
    QImage I(16, 16, QImage::Format_ARGB32_Premultiplied);
    I.fill(Qt::transparent);
    QPainter P(&I);
    P.setPen(QColor(90, 90, 90));
    P.setBrush(Qt::white);
    P.drawRect(Out ? 1 : 6, 1, 8, 13);
    P.setRenderHint(QPainter::Antialiasing);
    P.setPen(QPen(Out ? QColor(0, 128, 0) : QColor(0, 0, 170), 2));
    const qreal Y = 8;
    const qreal X1 = Out ? 5 : 1, X2 = Out ? 14 : 10;
    P.drawLine(QPointF(X1, Y), QPointF(X2, Y));
    P.drawLine(QPointF(X2 - 3, Y - 3), QPointF(X2, Y));
    P.drawLine(QPointF(X2 - 3, Y + 3), QPointF(X2, Y));
    return I;
}

TkmSoftButton* ToolButton(QWidget* Parent, const char* Name)
{
    auto* B = new TkmSoftButton(Parent);
    B->setObjectName(QLatin1String(Name));
    B->resize(ToolButtonSize, ToolButtonSize);
    B->SetFlat(true);
    return B;
}

// The parameters whose value the edit mode never lets the user change.
bool IsFixedParameter(TConnectionParameter P)
{
    // Three places rely on this answer and have to agree: OnShowEditor refuses the cell editor,
    // GridGetCellParams greys the value, and ApplyGridToAttrs skips the row when it copies cells
    // into the attributes.
    return P == cprUnknown || P == cprName || P == cprDbType || P == cprDbEngine || P == cprDbKind;
}

} // namespace

// The text is the same for whatever password is stored, so the mask does not show its length.
QString PasswordMask() { return QStringLiteral("**********"); }

// --- Creation and layout ---------------------------------------------------------------------

TGridFrm::TGridFrm(QWidget* AOwner, TRegisteredListsHost* Host) : QDialog(AOwner), FHost(Host)
{
    setObjectName(QStringLiteral("GridFrm"));
    // Every mode has its help on F1, also the attribute windows that show no help button.
    setProperty("HelpTopic", QStringLiteral("service-functions|#registered"));
    setFont(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -11));
    // The window's own set of attributes. The two attribute modes edit or show this copy; the list
    // modes read the entries of the host's lists instead.
    ConnectionAttrs = std::make_unique<TConnectionAttrs>();
    // The translator keeps a plain pointer to the connection host, so that host has to outlive the
    // window.
    if (TConnectionHost* C = Connections())
        ConnectionAttrs->OnTranslateConnectionAttrName = [C](TConnectionParameter P, QString& Name) {
            C->TranslateConnectionAttrName(P, Name);
        };

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    CopyBtn = ToolButton(Panel1, "CopyBtn");
    DelBtn = ToolButton(Panel1, "DelBtn");
    RenameBtn = ToolButton(Panel1, "RenameBtn");
    CloneBtn = ToolButton(Panel1, "CloneBtn");
    InfoBtn = ToolButton(Panel1, "InfoBtn");
    EditBtn = ToolButton(Panel1, "EditBtn");
    HelpBtn = ToolButton(Panel1, "HelpBtn");
    using namespace DialogControls;
    // Indexes into the shared ControlImages. RenameBtn and EditBtn are missing here because their
    // glyphs are drawn in this file.
    const std::pair<TkmSoftButton*, int> Pictures[] = {
        {CopyBtn, 1}, {DelBtn, 3}, {CloneBtn, 40}, {InfoBtn, 15}, {HelpBtn, 14}};
    for (const auto& [Button, Index] : Pictures) {
        Button->SetImages(ControlImages);
        Button->SetImageIndex(Index);
    }
    RenameBtn->SetGlyph(RenameGlyph());
    EditBtn->SetGlyph(EditGlyph());
    CloneBtn->setProperty("Tag", 1);
    EditBtn->setProperty("Tag", 1);
    // These stay disabled until EnableEntryButtons finds an entry behind the current row.
    RenameBtn->setEnabled(false);
    CloneBtn->setEnabled(false);
    ClearPswBtn = new TKMButton(Panel1);
    ClearPswBtn->setObjectName(QStringLiteral("ClearPswBtn"));
    ClearPswBtn->resize(143, 26);
    CheckConnectBtn = new TKMButton(Panel1);
    CheckConnectBtn->setObjectName(QStringLiteral("CheckConnectBtn"));
    CheckConnectBtn->resize(81, 26);
    // Everything on the panel that depends on the mode starts hidden; CopyBtn alone is left out,
    // as it serves every mode. PrepareList and ShowConnectionAttrsGrid show what their mode needs.
    for (QWidget* W : std::initializer_list<QWidget*>{DelBtn, RenameBtn, CloneBtn, InfoBtn, EditBtn, HelpBtn,
                                                      ClearPswBtn, CheckConnectBtn})
        W->hide();
    Label2 = new QLabel(Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    Label2->setTextFormat(Qt::PlainText);
    Label2->hide();
    FilePanel = new QWidget(Panel1);
    FilePanel->setObjectName(QStringLiteral("FilePanel"));
    Label1 = new QLabel(FilePanel);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(FilePanel);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setReadOnly(true);
    Edit1->setBackgroundRole(QPalette::Button);
    Label1->setBuddy(Edit1);
    BtnWorkspaceImport = ToolButton(FilePanel, "BtnWorkspaceImport");
    BtnWorkspaceImport->SetGlyph(SheetArrowGlyph(false));
    BtnWorkspaceExport = ToolButton(FilePanel, "BtnWorkspaceExport");
    BtnWorkspaceExport->SetGlyph(SheetArrowGlyph(true));
    FilePanel->hide();

    Grid = new TkmStringGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    // Two columns, name and value, suit the attribute modes as they are; PrepareList replaces the
    // columns for the lists.
    Grid->SetColCount(2);
    Grid->SetRowCount(2);
    Grid->SetFixedCols(0);
    Grid->SetFixedRows(1);
    Grid->SetDefaultRowHeight(18);
    Grid->SetColWidths(0, 178);
    Grid->SetColWidths(1, 248);
    Grid->SetDrawingStyle(gdsGradient);
    Grid->SetFlat(true);
    Grid->SetCellHints(true);
    // Read-only is the starting state, which ShowConnectionAttrsGrid lifts for an editable set
    // alone.
    Grid->SetReadOnly(true);
    Grid->SetAutoSort(false);
    Grid->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect |
                     goDrawFocusSelected | goColSizing | goEditing | goFixedRowClick);
    // The grid has the focus, so Delete and F1 reach it before the dialog; eventFilter catches
    // them there.
    Grid->installEventFilter(this);

    pnlButtons = new QWidget(this);
    pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
    OKBtn = new TKMButton(pnlButtons);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    // ApplyGridToAttrs enables OK once the attributes are both changed and valid.
    OKBtn->setEnabled(false);
    OKBtn->SetModalResult(QDialog::Accepted);
    CancelBtn = new TKMButton(pnlButtons);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(QDialog::Rejected);
    for (TKMButton* B : {OKBtn, CancelBtn})
        B->resize(81, 26);
    pnlButtons->hide();

    // Texts.
    setWindowTitle(Text(20019, "Database Attributes"));
    OKBtn->setText(Text(529, "Apply"));
    CancelBtn->setText(Text(1, "Cancel"));
    Label1->setText(Text(46702, "File:"));
    ClearPswBtn->setText(Text(20013, "Clear Passwords"));
    CheckConnectBtn->setText(Text(46704, "Test"));
    SetControlHint(CopyBtn, Text(40466, "Copy"));
    SetControlHint(DelBtn, Text(533, "Delete the entry"));
    SetControlHint(InfoBtn, Text(532, "Show the database attributes"));
    SetControlHint(EditBtn, Text(46703, "Edit the database attributes"));
    SetControlHint(HelpBtn, Text(2, "&Help").remove(QLatin1Char('&')));
    SetControlHint(CheckConnectBtn, Text(524, "Test the connection"));
    SetControlHint(BtnWorkspaceImport, Text(568, "Import a workspace file"));
    SetControlHint(BtnWorkspaceExport, Text(46705, "Export the workspace to a file"));

    // Commands.
    CopyBtn->OnClick = [this](QObject*) { Guarded([this] { CopyBtnClick(); }); };
    DelBtn->OnClick = [this](QObject*) { Guarded([this] { DelBtnClick(); }); };
    RenameBtn->OnClick = [this](QObject*) { Guarded([this] { RenameBtnClick(false); }); };
    CloneBtn->OnClick = [this](QObject*) { Guarded([this] { RenameBtnClick(true); }); };
    InfoBtn->OnClick = [this](QObject*) { Guarded([this] { InfoBtnClick(false); }); };
    EditBtn->OnClick = [this](QObject*) { Guarded([this] { InfoBtnClick(true); }); };
    HelpBtn->OnClick = [this](QObject*) { HelpBtnClick(); };
    BtnWorkspaceImport->OnClick = [this](QObject*) { Guarded([this] { BtnWorkspaceImportClick(); }); };
    BtnWorkspaceExport->OnClick = [this](QObject*) { Guarded([this] { BtnWorkspaceExportClick(); }); };
    connect(ClearPswBtn, &QPushButton::clicked, this, [this] { Guarded([this] { ClearPswBtnClick(); }); });
    connect(CheckConnectBtn, &QPushButton::clicked, this, [this] { Guarded([this] { CheckConnectBtnClick(); }); });
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // The grid's events.
    Grid->OnGetCellParams = [this](QObject*, qint32 C, qint32 R, TCellParams& P) { GridGetCellParams(C, R, P); };
    Grid->OnSelectCell = [this](QObject*, qint32 C, qint32 R, bool& CanSelect) { GridSelectCell(C, R, CanSelect); };
    // The connected marker says what it means.
    Grid->OnGetCellHint = [this](QObject*, qint32 C, qint32 R, bool IsNote, TCellNoteStyle, QString& Hint) {
        if (IsNote || InfoType != gfitDatabases || C != ColMarker)
            return;
        const qint32 Index = EntryIndexOfRow(R);
        TDBConnectionInfoList* Dbs = Databases();
        if (Dbs && Index >= 0 && Index < Dbs->Count() && Dbs->IsDatabaseConnected(Index))
            Hint = ConnectedHint();
    };
    // Without the numeric style the numbers would sort as text, with 10 before 2.
    Grid->OnGetColFormat = [this](QObject*, qint32 ACol, TSortStyle& Style, QString&, QString&) {
        if (IsListMode() && ACol == ColNumber)
            Style = ssNumeric;
    };
    Grid->OnDblClick = [this](QObject*) {
        if (InfoType != gfitDatabases)
            return;
        // An enabled RenameBtn serves as the sign that the current row holds a registered
        // database: EnableEntryButtons enables it for a connected one too. The title row and
        // column 0 do not react.
        const qint32 R = Grid->Row();
        if (R >= 1 && Grid->Col() >= 1 && RenameBtn->isEnabled() && !Grid->Cells(DbColName, R).isEmpty())
            Guarded([this] { InfoBtnClick(false); });
    };
    // This event and the next two all lead to ApplyGridToAttrs, so the attributes and the OK
    // button keep up with the cells whichever way a value changes.
    Grid->OnSelectionChange = [this](QObject*) {
        if (InfoType == gfitDatabaseEdit)
            ApplyGridToAttrs();
    };
    Grid->OnEditChange = [this](QObject*) {
        if (InfoType == gfitDatabaseEdit)
            ApplyGridToAttrs();
    };
    Grid->OnSetEditText = [this](QObject*, qint32, qint32, const QString&) {
        if (InfoType == gfitDatabaseEdit)
            ApplyGridToAttrs();
    };
    Grid->OnEditButtonClick = [this](QObject*) { Guarded([this] { GridEditButtonClick(); }); };
    // InfoType is read when an event arrives, not now: the mode is set only after the constructor
    // has run. The handlers below pass their work to the shared attribute grid routines in these
    // three modes.
    auto AttrMode = [this] {
        return InfoType == gfitDatabaseView || InfoType == gfitDatabaseEdit || InfoType == gfitDatabaseCompare;
    };
    Grid->OnGetEditButtonStyle = [this, AttrMode](QObject* S, qint32 C, qint32 R, TInplaceButtonStyle& St) {
        if (AttrMode())
            ConnAttrGridEditButtonStyle(S, C, R, St, *ConnectionAttrs);
    };
    Grid->OnGetEditLimit = [this, AttrMode](QObject* S, qint32& L) {
        if (AttrMode())
            ConnAttrGridEditLimit(S, L, *ConnectionAttrs);
    };
    Grid->OnGetEditReadOnly = [this, AttrMode](QObject* S, qint32 C, qint32 R, bool& RO) {
        if (AttrMode())
            ConnAttrGridEditReadOnly(S, C, R, RO, *ConnectionAttrs);
    };
    Grid->OnGetPicklist = [this, AttrMode](QObject* S, qint32 C, qint32 R, QStringList& L) {
        if (AttrMode())
            ConnAttrGridPickList(S, C, R, L, *ConnectionAttrs);
    };
    // In the database list the password column is protected as well, although its cells hold no
    // more than the mask.
    Grid->OnGetEditProtected = [this, AttrMode](QObject* S, qint32 C, qint32 R, bool& P) {
        if (AttrMode())
            ConnAttrGridEditProtected(S, C, R, P, *ConnectionAttrs);
        else if (InfoType == gfitDatabases && C == DbColPassword)
            P = true;
    };
    // The handler can only withdraw the permission; for the other rows the grid's own decision in
    // CanShow stands.
    Grid->OnShowEditor = [this](QObject*, qint32, qint32 ARow, bool& CanShow) {
        if (InfoType == gfitDatabaseEdit || InfoType == gfitDatabaseView)
            if (IsFixedParameter(StrToConnectionParameter(Grid->Cells(0, ARow))))
                CanShow = false;
    };

    setMinimumSize(420, 180);
    resize(478, 317);
    SkinFormControls(this);
}

TGridFrm::~TGridFrm() = default;

// Null when there is no connection host, which is why most callers test the result before use.
TDBConnectionInfoList* TGridFrm::Databases() const
{
    TConnectionHost* C = Connections();
    return C ? C->RegisteredDatabases() : nullptr;
}

TkmReportRepositoryList* TGridFrm::Repositories() const
{
    return FHost ? FHost->RegisteredRepositories() : nullptr;
}

// With a host its connections are used. The attribute windows are created without one and fall
// back on the program-wide ConnectionHost, which may be null.
TConnectionHost* TGridFrm::Connections() const
{
    return FHost ? &FHost->Connections() : ConnectionHost;
}

void TGridFrm::resizeEvent(QResizeEvent* Event)
{
    QDialog::resizeEvent(Event);
    Arrange();
}

// Places everything by the window's size and by which controls are hidden. It has to run again
// after a button, the file panel or the button bar is shown or hidden, since the layout does not
// follow by itself.
void TGridFrm::Arrange()
{
    const int W = width();
    // 58 pixels, or 58 + 25 = 83 with the file panel.
    const int PanelH = PanelHeight + (FFilePanelShown ? FilePanelHeight : 0);
    Panel1->setGeometry(0, 0, W, PanelH);
    // The visible tool buttons side by side from the left.
    int X = Margin;
    // The buttons sit at (58 - 38) / 2 = 10 from the top. The first is at x = 8 and each visible
    // one after it 40 further on: 48, 88 and so on; a hidden button leaves no gap.
    const int Y = (PanelHeight - ToolButtonSize) / 2;
    for (QWidget* B : std::initializer_list<QWidget*>{CopyBtn, DelBtn, RenameBtn, CloneBtn, InfoBtn, EditBtn,
                                                      HelpBtn}) {
        if (B->isHidden())
            continue;
        B->move(X, Y);
        X += ToolButtonSize + 2;
    }
    ClearPswBtn->move(X + Margin, (PanelHeight - ClearPswBtn->height()) / 2);
    CheckConnectBtn->move(W - Margin - CheckConnectBtn->width(), (PanelHeight - CheckConnectBtn->height()) / 2);
    Label2->setGeometry(Margin, Margin, W - 2 * Margin, PanelH - 2 * Margin);
    FilePanel->setGeometry(0, PanelH - FilePanelHeight, W, FilePanelHeight);
    const int EditH = FilePanelHeight - 4;
    Label1->adjustSize();
    Label1->move(Margin, (FilePanelHeight - Label1->height()) / 2);
    BtnWorkspaceImport->resize(EditH, EditH);
    BtnWorkspaceExport->resize(EditH, EditH);
    BtnWorkspaceExport->move(W - Margin - EditH, 2);
    BtnWorkspaceImport->move(BtnWorkspaceExport->x() - EditH, 2);
    const int EditLeft = Label1->x() + Label1->width() + 4;
    // The box fills what is left between its label and the import button; the minimum of 20 keeps
    // the width positive when a long label leaves no room.
    Edit1->setGeometry(EditLeft, 2, std::max(20, BtnWorkspaceImport->x() - 2 - EditLeft), EditH);
    // isHidden is asked rather than isVisible: before the window itself is shown, isVisible would
    // be false for a bar that is going to appear.
    const int Bottom = pnlButtons->isHidden() ? 0 : ButtonBarHeight;
    Grid->setGeometry(0, PanelH, W, height() - PanelH - Bottom);
    pnlButtons->setGeometry(0, height() - Bottom, W, Bottom);
    // The same distance serves twice: (49 - 26) / 2 = 11 above the buttons and 11 to each side of
    // the centre, so OK and Cancel stand 22 apart.
    const int BY = (ButtonBarHeight - OKBtn->height()) / 2;
    const int Centre = W / 2;
    OKBtn->move(Centre - BY - OKBtn->width(), BY);
    CancelBtn->move(Centre + BY, BY);
}

void TGridFrm::FitToTexts()
{
    // Buttons as wide as their captions; the window as wide as its title, its tool bar, its
    // button bar and the grid's columns need, within most of the screen's width.
    for (TKMButton* B : {OKBtn, CancelBtn, ClearPswBtn, CheckConnectBtn})
        B->resize(std::max(B->width(), B->fontMetrics().horizontalAdvance(B->text()) + 24), B->height());
    // The present width is the lower limit, so the window can grow here but not shrink.
    int Need = std::max(width(), TitleFitWidth(this));
    int ColumnsWidth = 0;
    for (qint32 C = 0; C < Grid->ColCount(); ++C)
        ColumnsWidth += Grid->ColWidths(C) + 1;
    // Counts one pixel of grid line for each column, both frame edges and a vertical scroll bar,
    // whether or not the bar is showing.
    Need = std::max(Need, ColumnsWidth + 2 * Grid->frameWidth() + Grid->verticalScrollBar()->sizeHint().width() + 4);
    // Adds up the tool bar in the way Arrange lays it out; a change of spacing there has to be
    // made here too.
    int ToolBar = Margin;
    for (QWidget* B : std::initializer_list<QWidget*>{CopyBtn, DelBtn, RenameBtn, CloneBtn, InfoBtn, EditBtn,
                                                      HelpBtn})
        if (!B->isHidden())
            ToolBar += ToolButtonSize + 2;
    for (QWidget* B : std::initializer_list<QWidget*>{ClearPswBtn, CheckConnectBtn})
        if (!B->isHidden())
            ToolBar += Margin + B->width();
    Need = std::max(Need, ToolBar + Margin);
    // With both buttons 81 wide this asks for 2 * 81 + 4 * 49 = 358 pixels.
    if (!pnlButtons->isHidden())
        Need = std::max(Need, 2 * std::max(OKBtn->width(), CancelBtn->width()) + 4 * ButtonBarHeight);
    Need = WithinScreenWidth(this, Need);
    if (Need <= width())
        return;
    // The window has already been centred at its old width, so it is centred again after growing.
    resize(Need, height());
    Arrange();
    CenterOnParentForm(this);
}

void TGridFrm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    Arrange();
    // The attribute grid's columns are fitted first, because FitToTexts derives the window's width
    // from them. The lists have had their columns adjusted in UpdateDBInfo.
    if (InfoType == gfitDatabaseView || InfoType == gfitDatabaseEdit) {
        Grid->AutoadjustColWidths(0);
        Grid->AutoadjustColWidths(-1);
        FitToTexts();
    }
    // Column 0 of a list holds the numbers; the current cell starts in column 1. The numbers
    // stay in view when both columns fit (moving the current cell may have scrolled them away).
    if (Grid->ColCount() > 1 && Grid->Col() == 0)
        Grid->SetCol(1);
    if (Grid->ColCount() > 1 && Grid->ColWidths(0) + Grid->ColWidths(1) + 2 < Grid->viewport()->width())
        Grid->SetLeftCol(0);
    // The focus goes to the grid so that the arrow keys and Delete work at once.
    Grid->setFocus();
}

void TGridFrm::keyPressEvent(QKeyEvent* Event)
{
    // Esc closes with Cancel in every mode, also in the lists, where the bar with the Cancel
    // button stays hidden.
    if (Event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    if (Event->key() == Qt::Key_F1 && Event->modifiers() == Qt::NoModifier) {
        HelpBtnClick();
        return;
    }
    QDialog::keyPressEvent(Event);
}

bool TGridFrm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == Grid && Event->type() == QEvent::KeyPress) {
        auto* K = static_cast<QKeyEvent*>(Event);
        // Delete removes an entry only when no cell is being edited and DelBtn is shown and
        // enabled. In the attribute modes DelBtn is hidden, so the key goes on to the grid and
        // keeps its normal meaning.
        if (K->key() == Qt::Key_Delete && K->modifiers() == Qt::NoModifier && !Grid->EditorMode() &&
            !DelBtn->isHidden() && DelBtn->isEnabled()) {
            Guarded([this] { DelBtnClick(); });
            return true;
        }
        if (K->key() == Qt::Key_F1 && K->modifiers() == Qt::NoModifier) {
            HelpBtnClick();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

// --- The lists -----------------------------------------------------------------------------------

void TGridFrm::PrepareList(TGridFrmInfoType Mode)
{
    // Turns the freshly built window into one of the two lists: buttons, columns, titles and hints
    // first, then the mode, then the rows. It expects Mode to be one of the list modes; whatever
    // is not the repositories is laid out as databases.
    const bool Repos = Mode == gfitRepositories;
    setWindowTitle(Repos ? Text(20020, "Registered Repositories") : Text(20012, "Registered Databases"));
    for (QWidget* B : std::initializer_list<QWidget*>{DelBtn, HelpBtn, RenameBtn, CloneBtn})
        B->show();
    InfoBtn->setVisible(!Repos);
    EditBtn->setVisible(!Repos);
    ClearPswBtn->setVisible(!Repos);
    if (Repos) {
        Grid->SetColCount(5);
        // The array needs one width for each column set just above.
        const int Widths[] = {26, 30, 180, 80, 60};
        for (int C = 0; C < 5; ++C)
            Grid->SetColWidths(C, Widths[C]);
        Grid->SetCells(RepColKind, 0, Text(547, "Kind"));
        Grid->SetCells(RepColName, 0, Text(4020, "Repository"));
        Grid->SetCells(RepColDatabase, 0, Text(4003, "Name"));
    } else {
        Grid->SetColCount(8);
        const int Widths[] = {26, 30, 180, 80, 60, 100, 60, 60};
        for (int C = 0; C < 8; ++C)
            Grid->SetColWidths(C, Widths[C]);
        Grid->SetCells(DbColName, 0, Text(4003, "Name"));
        Grid->SetCells(DbColEngine, 0, Text(4005, "Interface"));
        Grid->SetCells(DbColDriver, 0, Text(4004, "Database Type"));
        Grid->SetCells(DbColDatabase, 0, Text(4001, "Database"));
        Grid->SetCells(DbColUser, 0, Text(4002, "User Name"));
        Grid->SetCells(DbColPassword, 0, Text(4008, "Password"));
    }
    Grid->SetCells(ColNumber, 0, QStringLiteral("#"));
    Grid->SetCells(ColMarker, 0, Text(46700, "Connected"));
    Grid->SetCellHints(true);
    FFilePanelShown = true;
    FilePanel->show();
    // The path is shown with the platform's separators; the import and export commands turn them
    // back before they take the path apart.
    Edit1->setText(QDir::toNativeSeparators(
        QDir(GetSettingsFolder(ProgramMajorVersion())).filePath(QStringLiteral("kstmund.workspace"))));
    SetControlHint(RenameBtn, Repos ? Text(534, "Rename the repository") : Text(530, "Rename the database"));
    SetControlHint(CloneBtn, Repos ? Text(536, "Clone the repository") : Text(535, "Clone the database"));
    // UpdateDBInfo and EnableEntryButtons choose their list by InfoType, so the mode has to be set
    // before both calls.
    InfoType = Mode;
    UpdateDBInfo();
    EnableEntryButtons(Grid->Row());
    Arrange();
}

// Fills the grid anew from the list of the current mode and works out again whether a database is
// connected. It neither moves the current row nor judges the entry buttons, so callers follow it
// with SelectRowAfterChange or EnableEntryButtons.
void TGridFrm::UpdateDBInfo()
{
    TDBConnectionInfoList* Dbs = Databases();
    TkmReportRepositoryList* Repos = Repositories();
    const bool IsRepos = InfoType == gfitRepositories;
    // A list that is not there counts as empty.
    const qint32 Count = IsRepos ? (Repos ? Repos->Count() : 0) : (Dbs ? Dbs->Count() : 0);
    // A connected database: its entry is not replaced by an import.
    FDbActiveConnect = false;
    // The databases are scanned in the repository mode too, since an import from either window
    // replaces both lists.
    if (Dbs)
        for (qint32 I = 0; I < Dbs->Count(); ++I)
            if (Dbs->IsDatabaseConnected(I))
                FDbActiveConnect = true;
    if (Count == 0) {
        DelBtn->setEnabled(false);
        Grid->DeleteAllRows();
    } else {
        // One more than the entries, for the title row.
        Grid->SetRowCount(Count + 1);
        // Newest first: entry i goes to row Count - i.
        for (qint32 I = Count - 1; I >= 0; --I) {
            // With three entries, entry 2 goes to row 1 and shows the number 3, while entry 0 goes
            // to row 3 and shows 1.
            const qint32 R = Count - I;
            // The row may still hold another entry's cells from the last filling, so it is emptied
            // first.
            for (qint32 C = 0; C < Grid->ColCount(); ++C)
                Grid->SetCells(C, R, QString());
            Grid->SetCells(ColNumber, R, QString::number(I + 1));
            if (IsRepos) {
                const TkmReportRepository* Rep = Repos->Items(I);
                Grid->SetCells(RepColKind, R, Rep->IsFolder() ? Text(544, "Folder") : Text(4001, "Database"));
                Grid->SetCells(RepColName, R, Rep->Name());
                Grid->SetCells(RepColDatabase, R, Rep->DBConnectionInfoName());
                continue;
            }
            const TDBConnectionInfo* E = Dbs->GetItem(I);
            Grid->SetCells(DbColName, R, E->Name());
            Grid->SetCells(DbColEngine, R, DbEngineToStr(E->DBInterface()));
            QString Driver = E->DBDriverString();
            // These two interfaces may leave the driver text empty; the display name of the driver
            // then fills the cell. For the others an empty text stays empty.
            if (Driver.isEmpty() && (E->DBInterface() == dbtFireDAC || E->DBInterface() == dbtIB))
                Driver = DBDrvDisplayName(E->DBDriver());
            Grid->SetCells(DbColDriver, R, Driver);
            Grid->SetCells(DbColDatabase, R, E->DBName());
            Grid->SetCells(DbColUser, R, E->User_Name());
            // The cell holds only the mask: no copy, hint or sort of the grid can give the
            // password away. The stored (protected) form tells whether there is one.
            const TConnectionAttr* Pw = E->ConnectionAttrs()->AttrByParam(cprPassword);
            Grid->SetCells(DbColPassword, R, Pw && !Pw->StoredValue().isEmpty() ? PasswordMask() : QString());
        }
    }
    // Sorting can put the rows in another order than the entries. From here on a row's position
    // says nothing about its entry; only the number in column 0 does.
    Grid->SetAutoSort(true);
    Grid->Sort();
    Grid->AutoadjustColWidths(-1);
    UpdateImportState();
}

QString TGridFrm::ConnectedHint()
{
    return Text(61400, "Connected: the program holds an open connection to this database, for a data set or a "
                       "list of its tables. While it is connected it cannot be deleted, copied or edited here, and "
                       "no workspace can be imported.");
}

void TGridFrm::UpdateImportState()
{
    // Reading a workspace replaces the registered databases; one that is connected (in either
    // list) would lose its connection under the main window's data set.
    const bool Preview = FHost && FHost->PreviewExists();
    BtnWorkspaceImport->setEnabled(!Preview && !FDbActiveConnect);
    // A disabled import tells why in its hint.
    if (Preview)
        SetControlHint(BtnWorkspaceImport,
                       Text(61401, "Import a workspace file: not while a preview is open; close the preview first"));
    else if (FDbActiveConnect)
        SetControlHint(BtnWorkspaceImport, Text(61402, "Import a workspace file: not while a listed database is "
                                                       "connected (marked in the first column)"));
    else
        SetControlHint(BtnWorkspaceImport, Text(568, "Import a workspace file"));
}

// Reads the entry's index from the number in column 0, so it holds for any sort order: a cell with
// "3" gives 2. The title row, a row out of range and a cell without a number give -1, which
// callers have to test.
qint32 TGridFrm::EntryIndexOfRow(qint32 ARow) const
{
    if (ARow < 1 || ARow >= Grid->RowCount())
        return -1;
    bool Ok = false;
    const qint32 N = Grid->Cells(ColNumber, ARow).toInt(&Ok);
    return Ok ? N - 1 : -1;
}

// Enables the commands on one entry for ARow, which need not be the grid's current row yet. The
// entry is looked up by the name in its cell; when it is not found, the five buttons go off
// together. In the attribute modes it does nothing.
void TGridFrm::EnableEntryButtons(qint32 ARow)
{
    if (!IsListMode())
        return;
    qint32 Index = -1;
    if (ARow >= 1 && ARow < Grid->RowCount()) {
        if (InfoType == gfitRepositories) {
            if (Repositories())
                Index = Repositories()->IndexOfName(Grid->Cells(RepColName, ARow));
        } else if (Databases()) {
            Index = Databases()->IndexOfName(Grid->Cells(DbColName, ARow));
        }
    }
    // InfoBtn and EditBtn are hidden in the repository list, so switching them along with the rest
    // has no visible effect there.
    TkmSoftButton* EntryButtons[] = {DelBtn, InfoBtn, RenameBtn, CloneBtn, EditBtn};
    if (Index < 0 || Grid->Cells(ColNumber, ARow).isEmpty()) {
        for (TkmSoftButton* B : EntryButtons)
            B->setEnabled(false);
        return;
    }
    if (InfoType == gfitRepositories) {
        for (TkmSoftButton* B : EntryButtons)
            B->setEnabled(true);
        return;
    }
    const TDBConnectionInfo* E = Databases()->GetItem(Index);
    // Viewing and renaming do not depend on Free.
    InfoBtn->setEnabled(true);
    RenameBtn->setEnabled(true);
    // A database with a connection, or the one the main window has chosen, stays as it is.
    const bool Free = !E->ConnectionObjects()->Connection() &&
                      (!FHost || E->Name().compare(FHost->SelectedDatabaseName(), Qt::CaseInsensitive) != 0);
    DelBtn->setEnabled(Free);
    CloneBtn->setEnabled(Free);
    EditBtn->setEnabled(Free);
}

// Runs while the grid is still asking whether it may move, so Grid->Row() is the old row here.
// Work that needs the finished move is put off with a timer of zero length, which fires when
// control is back in the event loop.
void TGridFrm::GridSelectCell(qint32 ACol, qint32 ARow, bool& CanSelect)
{
    if (InfoType == gfitDatabaseEdit)
        QTimer::singleShot(0, this, [this] { ApplyGridToAttrs(); });
    if (!IsListMode() || Grid->IsEmpty())
        return;
    if (ACol == ColNumber) {
        // The numbers are not a place of their own: the row's first entry cell takes the click.
        CanSelect = false;
        // The refused click is turned into a move to column 1 of the same row. The row and column
        // counts are tested again, as the grid may have been refilled before the timer fires.
        QTimer::singleShot(0, this, [this, ARow] {
            if (ARow < Grid->RowCount() && Grid->ColCount() > 1) {
                Grid->SetCol(1);
                Grid->SetRow(ARow);
            }
        });
    }
    // The new row is passed on, since the grid's own current row has not changed yet.
    EnableEntryButtons(ARow);
}

// Chooses colours, font and picture for one cell. General rules come first, then those of the
// mode, with a return as soon as a case is settled; the order matters, because a later rule
// overrides an earlier one, as the grey of an unusable interface does to the window text colour.
void TGridFrm::GridGetCellParams(qint32 ACol, qint32 ARow, TCellParams& Params)
{
    const bool Selected = Params.State & gdSelected;
    if (!(Params.State & gdFixed) && !Selected) {
        Params.BackColor = clWindow;
        Params.Font.Color = clWindowText;
    }
    // The attribute grids have no fixed row, so their row 0 is an ordinary one.
    const bool TitleRow = Grid->FixedRows() > 0 && ARow == 0;
    bool Bold = TitleRow;
    if (TitleRow)
        Params.Font.Color = clBlue;
    else if ((ACol == 0 && Grid->Cells(0, 0) != QStringLiteral("#") && !IsListMode()) ||
             (InfoType == gfitRepositories && ACol == RepColName) || (InfoType == gfitDatabases && ACol == DbColName))
        Bold = true;
    Params.Font.setBold(Bold);
    if (TitleRow)
        return;
    // Striped rows: light yellow on a light face; on a dark one the palette's own alternate
    // row colour, as a light stripe would stand out of the dark grid.
    if (Grid->ColCount() > 2 && ARow % 2 == 0 && !Selected && !(Params.State & gdFixed)) {
        Params.BackColor = HasDarkPalette(Grid) ? QColorToColor(Grid->palette().color(QPalette::AlternateBase)) : clInfoBk;
    }

    if (InfoType == gfitRepositories && ACol == RepColKind && !Grid->Cells(ColNumber, ARow).isEmpty()) {
        const qint32 Index = EntryIndexOfRow(ARow);
        TkmReportRepositoryList* Repos = Repositories();
        if (Repos && Index >= 0 && Index < Repos->Count() && DialogControls::ControlImages) {
            const QImage Glyph = DialogControls::ControlImages->GetImage(Repos->Items(Index)->IsFolder() ? 38 : 23);
            if (!Glyph.isNull()) {
                Params.Bitmap = std::make_unique<QImage>(Glyph);
                // The text starts 4 pixels after the picture: at 20 for one 16 pixels wide.
                Params.TextOffset = Glyph.width() + 4;
            }
        }
        return;
    }
    if (InfoType == gfitDatabaseView || InfoType == gfitDatabaseEdit || InfoType == gfitDatabaseCompare) {
        ConnAttrGridCellParams(Grid, ACol, ARow, Params, *ConnectionAttrs);
        const QString Name = Grid->Cells(0, ARow);
        // Applies to both columns: the name and the value of these parameters are bold.
        for (TConnectionParameter P : {cprDbType, cprDbEngine, cprName, cprDbKind})
            if (Name == ConnectionParameterToStr(P))
                Params.Font.setBold(true);
        if (InfoType == gfitDatabaseEdit && ACol == 1 && IsFixedParameter(StrToConnectionParameter(Name)))
            Params.Font.Color = clGrayText;
        return;
    }
    if (!IsListMode())
        return;
    if (ACol == ColNumber) {
        // The number column is not a fixed column of the grid; it is only painted like one.
        Params.State |= gdFixed;
        Params.BackColor = QColorToColor(Grid->FixedColor());
    }
    const qint32 Index = EntryIndexOfRow(ARow);
    if (Index < 0)
        return;
    TDBConnectionInfoList* Dbs = Databases();
    if (!Dbs)
        return;
    // The index of the database that decides the colour. In the database list it is the row's own
    // entry; for a repository it is the database it names, and a name that is not registered ends
    // the method here.
    qint32 DbIndex = -1;
    if (InfoType == gfitDatabases)
        DbIndex = Index;
    else if (Repositories() && Index < Repositories()->Count())
        DbIndex = Dbs->IndexOfName(Repositories()->Items(Index)->DBConnectionInfoName());
    if (DbIndex < 0 || DbIndex >= Dbs->Count())
        return;
    const TDbEngine E = Dbs->GetItem(DbIndex)->DBInterface();
    // ADO and InterBase depend on what this machine offers, while FireDAC and the file system
    // count as available without a test. Entries of an unavailable interface appear grey unless
    // selected.
    const bool Available = (E == dbtADO && AdoAvailable) || (E == dbtIB && InterBaseAvailable()) || E == dbtFireDAC ||
                           E == dbtFileSystem;
    if (!Available && !Selected)
        Params.Font.Color = clGrayText;
    if (InfoType == gfitDatabases && ACol == ColMarker && Dbs->IsDatabaseConnected(DbIndex)) {
        // Painting also notes a connection that was opened after the last UpdateDBInfo.
        FDbActiveConnect = true;
        Params.Bitmap = std::make_unique<QImage>(ConnectedPicture());
        Params.TextOffset = -1;
    }
}

void TGridFrm::SelectRowAfterChange(qint32 ARow)
{
    // Keeps the row within the entries. If the last of five is deleted, ARow is 5 and RowCount is
    // 5 with the title row, so row 4 is taken; for an empty grid the result is 1.
    const qint32 R = std::max<qint32>(1, std::min(ARow, Grid->RowCount() - 1));
    if (Grid->ColCount() > 1)
        Grid->SetCol(1);
    Grid->SetRow(R);
    // Called even if the row number stays the same, since another entry may now stand in that row.
    EnableEntryButtons(Grid->Row());
}

// --- Commands ------------------------------------------------------------------------------------

void TGridFrm::DelBtnClick()
{
    if (!IsListMode() || !DelBtn->isEnabled() || !FHost)
        return;
    const qint32 Row = Grid->Row();
    const qint32 Index = EntryIndexOfRow(Row);
    if (Index < 0)
        return;
    // The host may refuse editing, and it is asked before the user has to answer a question.
    if (!FHost->CheckEditingAllowed())
        return;
    TkmReportRepositoryList* Repos = Repositories();
    if (InfoType == gfitRepositories) {
        const QString Name = Grid->Cells(RepColName, Row);
        const qint32 RepIndex = Repos->IndexOfName(Name);
        if (RepIndex < 0)
            return;
        if (ShowPrompt(Format(Text(135, "Delete %s?"), {Name}), MB_YESNO, MB_ICONWARNING) != IDYES)
            return;
        FHost->DeleteRepository(RepIndex);
    } else {
        TDBConnectionInfoList* Dbs = Databases();
        if (Index >= Dbs->Count())
            return;
        const QString Name = Dbs->GetItem(Index)->Name();
        // The repositories that name this database go with it, so the question says so beforehand.
        const bool Used = Repos && Repos->IndexOfDbName(Name) >= 0;
        const QString Question =
            Used ? Format(Text(111, "The database %s is used by report repositories; they will be deleted with it."),
                          {Name}) +
                       CrLf + Text(46, "Continue?")
                 : Format(Text(135, "Delete %s?"), {Name});
        if (ShowPrompt(Question, MB_YESNO, MB_ICONWARNING) != IDYES)
            return;
        // The repositories go first, so that none is left naming a deleted database. Every
        // deletion shifts the indexes, so the next one is searched afresh until none is found; the
        // loop relies on DeleteRepository taking the entry out of this list.
        if (Repos)
            for (qint32 I = Repos->IndexOfDbName(Name); I >= 0; I = Repos->IndexOfDbName(Name))
                FHost->DeleteRepository(I);
        Dbs->Delete(Index);
        FHost->RegisteredDatabasesChanged();
    }
    UpdateDBInfo();
    SelectRowAfterChange(Row);
}

// Renames the current entry or, with Clone, adds a copy under a new name. Both ask for the name in
// the same dialog and work on both lists. A rename changes the one cell and returns; a clone adds
// an entry, so the grid is filled again.
void TGridFrm::RenameBtnClick(bool Clone)
{
    if (!IsListMode() || !FHost)
        return;
    TkmSoftButton* Sender = Clone ? CloneBtn : RenameBtn;
    if (!Sender->isEnabled())
        return;
    const qint32 Row = Grid->Row();
    const bool IsRepos = InfoType == gfitRepositories;
    const QString OldName = Grid->Cells(IsRepos ? RepColName : DbColName, Row);
    TkmReportRepositoryList* Repos = Repositories();
    TDBConnectionInfoList* Dbs = Databases();
    const qint32 Index = IsRepos ? Repos->IndexOfName(OldName) : Dbs->IndexOfName(OldName);
    if (Index < 0)
        return;
    if (!FHost->CheckEditingAllowed())
        return;
    // The names already in the list are the ones the dialog refuses, for a clone as for a rename.
    QStringList Names;
    if (IsRepos) {
        QList<qint32> Indexes;
        Repos->GetNames(Names, Indexes, false);
    } else {
        Dbs->GetAliasList(Names, false);
    }
    QString NewName;
    // The dialog takes its title from the hint of the button pressed, so it names the right action
    // and the right list.
    if (!InputNewNameEx(this, ShortHintPart(Sender->property("Hint").toString()), Text(20023, "Old name:"),
                        Text(20024, "New name:"), &Names, Text(46701, "The list already has an entry named %s."),
                        MaxNameLength, OldName, NewName))
        return;
    // The dialog hands the name back as typed, with any outer blanks.
    NewName = NewName.trimmed();
    if (NewName.isEmpty())
        return;
    if (IsRepos) {
        TkmReportRepository* Source = Repos->Items(Index);
        if (!Clone) {
            // The old name goes to the host along with the index, as the entry itself no longer
            // holds it.
            Source->SetName(NewName);
            Grid->SetCells(RepColName, Row, NewName);
            FHost->RepositoryRenamed(Index, OldName);
            return;
        }
        // Room for one more, so that adding drops no other repository.
        Repos->SetMaxCount(std::max(Repos->MaxCount(), Repos->Count() + 1));
        TkmReportRepository* Copy = Repos->Add(NewName, Source->DBConnectionInfoName(), Source->DatasetType(),
                                               Source->DatasetText(), Source->ReportFieldName());
        // Add takes only the main fields; the key fields and the query parameters have to be
        // copied separately.
        Copy->SetKeyFieldNames(Source->KeyFieldNames());
        Copy->QueryParamList()->Assign(Source->QueryParamList());
    } else {
        TDBConnectionInfo* Source = Dbs->GetItem(Index);
        if (!Clone) {
            Source->SetName(NewName);
            Grid->SetCells(DbColName, Row, NewName);
            FHost->RegisteredDatabasesChanged();
            return;
        }
        // A full list makes room for one more: with a limit of 10 and 10 entries the limit becomes
        // 11, while a limit of 20 stays.
        Dbs->SetMaxCount(std::max(Dbs->MaxCount(), Dbs->Count() + 1));
        TDBConnectionInfo* Copy = Dbs->Add();
        Copy->Assign(Source);
        // The name is set after Assign, so that the new name is the one that remains.
        Copy->SetName(NewName);
        FHost->RegisteredDatabasesChanged();
    }
    UpdateDBInfo();
    SelectRowAfterChange(1);
}

// Opens the attributes of the current database in a second window, to view or to edit. Only an
// accepted edit returns true from ShowEntryAttrs; the host is then told and the list is filled
// again, with the same row selected.
void TGridFrm::InfoBtnClick(bool Edit)
{
    if (InfoType != gfitDatabases)
        return;
    TkmSoftButton* Sender = Edit ? EditBtn : InfoBtn;
    if (!Sender->isEnabled())
        return;
    const qint32 Row = Grid->Row();
    const qint32 Index = EntryIndexOfRow(Row);
    TDBConnectionInfoList* Dbs = Databases();
    if (!Dbs || Index < 0 || Index >= Dbs->Count())
        return;
    // Viewing asks for no permission.
    if (Edit && FHost && !FHost->CheckEditingAllowed())
        return;
    if (ShowEntryAttrs(Dbs->GetItem(Index), Edit)) {
        if (FHost)
            FHost->RegisteredDatabasesChanged();
        Grid->DeleteAllRows();
        UpdateDBInfo();
        SelectRowAfterChange(Row);
    }
}

bool TGridFrm::ShowEntryAttrs(TDBConnectionInfo* Entry, bool Editable)
{
    // Ctrl counts only for viewing, and only if it is held down at the moment the window opens.
    const bool Ctrl = !Editable && (QGuiApplication::keyboardModifiers() & Qt::ControlModifier);
    // The tab between name and value is the separator at which ShowConnectionAttrsGrid splits the
    // lines.
    const QString AttrsText = Entry->ConnectionAttrs()->GetAsList(QStringLiteral("\t"), false, Editable, false, Ctrl,
                                                                  true, Ctrl, false);
    // The entry's own attributes are handed over, so an accepted edit is written straight into the
    // registered entry.
    return ShowConnectionAttrsGrid(this, AttrsText, Editable, Entry->ConnectionAttrs());
}

// Copies the grid's values into ConnectionAttrs and decides whether OK is enabled. It runs after
// nearly every event of the edit grid and does nothing in the other modes.
void TGridFrm::ApplyGridToAttrs()
{
    // Writing a cell below may raise the grid events that lead here; the flag makes such a nested
    // call return at once, and the rollback clears it on every way out.
    if (InfoType != gfitDatabaseEdit || FApplyingGrid)
        return;
    const QScopedValueRollback Applying(FApplyingGrid, true);
    Grid->FlashEditorBuffer();
    const QString DatabaseName = ConnectionParameterToStr(cprDatabase);
    const QString TypeName = ConnectionParameterToStr(cprDbType);
    // With this interface the file's extension decides the database type, but only while the
    // database row is current: "SALES.FDB" gives Firebird; "sales.gdb" or a name without an
    // extension gives Interbase.
    if (ConnectionAttrs->DBInterface() == dbtIB && Grid->Cells(0, Grid->Row()) == DatabaseName) {
        const QString Ext = QFileInfo(Grid->Cells(1, Grid->Row()).trimmed()).suffix().toLower();
        const QString Type = Ext == QLatin1String("fdb") ? QStringLiteral("Firebird") : QStringLiteral("Interbase");
        for (qint32 R = 0; R < Grid->RowCount(); ++R)
            if (Grid->Cells(0, R) == TypeName)
                Grid->SetCells(1, R, Type);
        // The type is set directly because the loop below skips the fixed parameters, the type
        // among them.
        ConnectionAttrs->SetParamValue(cprDbType, Type);
    }
    for (qint32 R = 0; R < Grid->RowCount(); ++R) {
        const QString Name = Grid->Cells(0, R);
        if (Name.isEmpty())
            continue;
        // A row whose name belongs to no attribute is passed over.
        if (TConnectionAttr* A = ConnectionAttrs->AttrByName(Name))
            if (!IsFixedParameter(A->Parameter()))
                A->SetValue(Grid->Cells(1, R).trimmed());
    }
    // ShowConnectionAttrsGrid clears the modified mark before the window opens, so OK needs both a
    // change by the user and a set that passes Check.
    OKBtn->setEnabled(ConnectionAttrs->Modified() && ConnectionAttrs->Check().Result == chrOk);
}

// Lets the user choose the current row's value with a dialog: a folder when the database is a
// file-system repository, else a file. Cancelling leaves the cell as it was; a choice is written
// to the cell and carried on by ApplyGridToAttrs.
void TGridFrm::GridEditButtonClick()
{
    if (InfoType != gfitDatabaseEdit)
        return;
    const qint32 Row = Grid->Row();
    TConnectionAttr* A = ConnectionAttrs->AttrByName(Grid->Cells(0, Row));
    if (!A || Grid->Cells(0, Row).isEmpty())
        return;
    const QString Value = Grid->Cells(1, Row).trimmed();
    TConnectionHost* Host = Connections();
    if (A->Parameter() == cprDatabase && ConnectionAttrs->DBInterface() == dbtFileSystem) {
        TKMDirDialog Dlg(this);
        Dlg.SetTitle(Text(20074, "Choose the folder of the report repository"));
        if (QFileInfo(Value).isDir())
            Dlg.SetDirectory(Value);
        if (!Dlg.Execute())
            return;
        Grid->SetCells(1, Row, QDir::toNativeSeparators(Dlg.Directory()));
        ApplyGridToAttrs();
        return;
    }
    if (!Host || !Host->SharedOpenDialog())
        return;
    // The dialog is shared with other uses, so title, filter and file name are set afresh each
    // time.
    TKMOpenDialog* Dlg = Host->SharedOpenDialog();
    const QString AllFiles = Text(204, "All files|*");
    if (A->Parameter() == cprVendorLib) {
        Dlg->SetTitle(QString());
        Dlg->SetFilter(AllFiles);
    } else {
        Dlg->SetTitle(Text(211, "Open Database File"));
        QString Filter;
        // The filter is made of caption and pattern pairs joined by "|", the fitting ones first
        // and all files last. A Firebird database gets "Firebird databases|*.fdb|All files|*"; a
        // driver not named here gets all files alone.
        const TDBDrv Drv = ConnectionAttrs->DBDriver();
        if (Drv == ddACCESS)
            Filter = Text(210, "Access databases|*.mdb;*.accdb") + QLatin1Char('|');
        else if (Drv == ddIB) {
            Filter = Text(209, "InterBase databases|*.gdb;*.ib;*.fdb") + QLatin1Char('|');
            if (ConnectionAttrs->DBInterface() == dbtIB)
                Filter += Text(255, "Firebird databases|*.fdb") + QLatin1Char('|');
        } else if (Drv == ddFB)
            Filter = Text(255, "Firebird databases|*.fdb") + QLatin1Char('|');
        Dlg->SetFilter(Filter + AllFiles);
    }
    Dlg->SetFileName(Value);
    // A value that is not an existing file does not change the dialog's starting folder.
    if (QFileInfo(Value).isFile())
        Dlg->SetInitialDir(QFileInfo(Value).path());
    if (!Dlg->Execute())
        return;
    // Both functions return the stored folder itself, so the assignments make the next open and
    // the next save start from here.
    Host->OpenDialogFolder() = QFileInfo(Dlg->FileName()).path();
    Host->SaveDialogFolder() = Host->OpenDialogFolder();
    Grid->SetCells(1, Row, Dlg->FileName());
    ApplyGridToAttrs();
}

void TGridFrm::CopyBtnClick()
{
    // Takes the whole grid, from the first cell to the last, whatever is selected; in the database
    // list the password column yields the mask.
    Grid->CopyRectToClipboard(0, 0, Grid->ColCount() - 1, Grid->RowCount() - 1, false, false);
}

void TGridFrm::HelpBtnClick() { ShowHelpTopic(property("HelpTopic").toString()); }

void TGridFrm::CheckConnectBtnClick()
{
    TConnectionHost* Host = Connections();
    if (!Host)
        return;
    // The test has to use the values now on the screen, so they are copied into the attributes
    // first; outside the edit mode this call does nothing.
    ApplyGridToAttrs();
    // Only success gets a message here.
    if (Host->CheckConnect(ConnectionAttrs.get()))
        ShowPrompt(Text(140, "The connection works."), MB_OK, MB_ICONINFORMATION);
}

void TGridFrm::ClearPswBtnClick()
{
    if (!FHost)
        return;
    FHost->ClearPasswords();
    // The list is filled again so that the masks follow the stored passwords.
    UpdateDBInfo();
    EnableEntryButtons(Grid->Row());
}

void TGridFrm::BtnWorkspaceExportClick()
{
    TConnectionHost* Host = Connections();
    if (!FHost || !Host || !Host->SharedSaveDialog())
        return;
    TKMSaveDialog* Dlg = Host->SharedSaveDialog();
    // The proposed folder and file name come from the path shown in the file panel.
    const QFileInfo Current(QDir::fromNativeSeparators(Edit1->text()));
    Dlg->SetTitle(QString());
    Dlg->SetFilter(Text(204, "All files|*"));
    Dlg->SetInitialDir(Current.path());
    Dlg->SetFileName(Current.fileName());
    Dlg->SetDefaultExt(QStringLiteral("workspace"));
    // The shared dialog asks before replacing a file for this use only.
    const bool OldPrompt = Dlg->OverwritePrompt();
    Dlg->SetOverwritePrompt(true);
    const bool Chosen = Dlg->Execute();
    // The shared dialog's settings are put back before the answer is looked at, so that cancelling
    // restores them as well.
    Dlg->SetOverwritePrompt(OldPrompt);
    Dlg->SetDefaultExt(QString());
    if (!Chosen)
        return;
    const QString FileName = Dlg->FileName();
    Host->OpenDialogFolder() = QFileInfo(FileName).path();
    Host->SaveDialogFolder() = Host->OpenDialogFolder();
    QString Error;
    if (!FHost->ExportWorkspace(FileName, Error)) {
        // The reason, when the host gives one, follows the message after an empty line.
        QString Message = Format(Text(46706, "The workspace could not be written to %s."),
                                 {QDir::toNativeSeparators(FileName)});
        if (!Error.isEmpty())
            Message += QStringLiteral("\n\n") + Error;
        ShowPrompt(Message, MB_OK, MB_ICONERROR);
        return;
    }
    ShowPrompt(Format(Text(46743, "The workspace was written to %s."), {QDir::toNativeSeparators(FileName)}), MB_OK,
               MB_ICONINFORMATION);
}

void TGridFrm::BtnWorkspaceImportClick()
{
    TConnectionHost* Host = Connections();
    // The button's state carries the rules of UpdateImportState, so a disabled import also stops
    // here.
    if (!FHost || !Host || !Host->SharedOpenDialog() || !BtnWorkspaceImport->isEnabled())
        return;
    if (!FHost->CheckEditingAllowed())
        return;
    TKMOpenDialog* Dlg = Host->SharedOpenDialog();
    const QFileInfo Current(QDir::fromNativeSeparators(Edit1->text()));
    Dlg->SetTitle(QString());
    Dlg->SetFilter(Text(204, "All files|*"));
    Dlg->SetFileName(QString());
    // The file of the panel is proposed only if it exists; if its folder is missing, the dialog
    // keeps its own starting folder.
    if (QFileInfo(Current.path()).isDir()) {
        Dlg->SetInitialDir(Current.path());
        if (Current.exists())
            Dlg->SetFileName(Current.fileName());
    }
    if (!Dlg->Execute())
        return;
    const QString FileName = Dlg->FileName();
    Host->OpenDialogFolder() = QFileInfo(FileName).path();
    Host->SaveDialogFolder() = Host->OpenDialogFolder();
    // Both lists are replaced: only after the user said so.
    if (ShowPrompt(Format(Text(46741, "The registered databases and repositories will be replaced by those of %s. "
                                      "Continue?"),
                          {QDir::toNativeSeparators(FileName)}),
                   MB_YESNO, MB_ICONWARNING) != IDYES)
        return;
    // On failure the grid is left as it is, and no message is given here.
    if (!FHost->ImportWorkspace(FileName))
        return;
    // The rows still show the old entries at this point, and their numbers may not fit the new
    // list.
    UpdateDBInfo();
    SelectRowAfterChange(1);
}

// --- Entry routines ------------------------------------------------------------------------------

namespace {

QString ShowList(QWidget* AOwner, TRegisteredListsHost& Host, TGridFrmInfoType Mode)
{
    // Owned here, so that the window goes on every way out.
    auto Frm = std::make_unique<TGridFrm>(AOwner, &Host);
    // The fixed rectangle stands in when the window has no screen, so that there is still a width
    // to limit to.
    const QRect Screen = Frm->screen() ? Frm->screen()->availableGeometry() : QRect(0, 0, 1600, 1000);
    // Gives the lists more room than the attribute grid: 478 + 200 = 678 pixels wide, if the
    // screen allows, and 317 + 100 = 417 high.
    Frm->resize(std::min(Frm->width() + 200, Screen.width()), Frm->height() + 100);
    Frm->PrepareList(Mode);
    CenterOnParentForm(Frm.get());
    if (Frm->exec() == QDialog::Accepted)
        return Frm->Grid->Cells(0, Frm->Grid->Row());
    return QString();
}

} // namespace

QString ShowRegisteredRepositories(QWidget* AOwner, TRegisteredListsHost& Host)
{
    return ShowList(AOwner, Host, gfitRepositories);
}

QString ShowRegisteredDatabases(QWidget* AOwner, TRegisteredListsHost& Host)
{
    return ShowList(AOwner, Host, gfitDatabases);
}

// Shows AttrsText as a grid of names and values and, if Editable, lets the user change the values.
// Returns true only after OK on an editable set, with ConnectionAttrs updated; a view gives false
// however it is closed, and after Cancel the caller's object is unchanged.
bool ShowConnectionAttrsGrid(QWidget* Owner, const QString& AttrsText, bool Editable,
                             TConnectionAttrs* ConnectionAttrs)
{
    // No host is passed, so the window works with the program-wide ConnectionHost.
    auto Frm = std::make_unique<TGridFrm>(Owner);
    Frm->setWindowTitle(Text(20019, "Database Attributes"));
    TkmStringGrid* G = Frm->Grid;
    G->SetFixedRows(0);
    G->SetRowCount(16);
    // One row a "name<tab>value" line.
    QString Normalised = AttrsText;
    Normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList Lines = Normalised.split(QLatin1Char('\n'));
    // The grid is made large enough for the lines before they are written; splitting gives at
    // least one line even for an empty text.
    G->SetRowCount(std::max<qint32>(16, qint32(Lines.size())));
    qint32 R = 0;
    for (const QString& Line : Lines) {
        // Only the first tab separates, so a value may hold further tabs. A line without one
        // becomes a name with an empty value.
        const qsizetype Tab = Line.indexOf(QLatin1Char('\t'));
        G->SetCells(0, R, Tab < 0 ? Line : Line.left(Tab));
        G->SetCells(1, R, Tab < 0 ? QString() : Line.mid(Tab + 1));
        ++R;
    }
    // Trailing empty rows go; one row stays.
    qint32 Last = G->RowCount() - 1;
    // Only rows empty in both columns are dropped, and only from the end; an empty row between
    // others stays.
    while (Last > 0 && G->Cells(0, Last).isEmpty() && G->Cells(1, Last).isEmpty())
        --Last;
    G->SetRowCount(Last + 1);
    // The names become a fixed column, which leaves the values as the part that can be edited.
    G->SetFixedCols(G->RowCount() > 0 && G->ColCount() > 1 ? 1 : 0);
    if (Editable) {
        Frm->InfoType = gfitDatabaseEdit;
        Frm->pnlButtons->show();
        Frm->CheckConnectBtn->show();
        G->SetReadOnly(false);
    } else {
        Frm->InfoType = gfitDatabaseView;
    }
    // The window works on a copy, so that edits can be dropped on Cancel.
    Frm->ConnectionAttrs->Assign(ConnectionAttrs);
    // Filling the copy must not count as a change by the user, or OK could be enabled without one.
    Frm->ConnectionAttrs->SetModified(false);
    CenterOnParentForm(Frm.get());
    if (Frm->exec() != QDialog::Accepted || !Editable)
        return false;
    ConnectionAttrs->Assign(Frm->ConnectionAttrs.get());
    return true;
}
