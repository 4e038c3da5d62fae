// The main window's layout: the repository pane, the top-level and design tabs with the data set
// controls, the editors and the data page, the editor tool bar with its overflow popup, the
// status bar, and the sizing that follows the window and the splitter.
#include "Unit1.h"
#include "DialogControls.h"

#include "KMButton.h"
#include "KMCtrl_Combos.h"
#include "KMCtrl_Edit.h"
#include "KMCtrl_Splitter.h"
#include "KMDBGrid_Navigator.h"
#include "KMDBGrid_RecordView.h"
#include "TControlAlign.h"
#include "TStatusBar.h"
#include "Unit1_Images.h"
#include "kmCombobox.h"
#include "kmConnAttrGrid.h"
#include "kmDesignerHost.h"
#include "kmDialog.h"
#include "kmFormUtils.h"
#include "kmGdiText.h"
#include "kmGraphicUtils.h"
#include "kmImageList.h"
#include "kmMenu.h"
#include "kmSQLSynEdit.h"
#include "kmStringGrid.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QResizeEvent>
#include <QTabBar>
#include <QTabWidget>

namespace {

// A panel that docks its children to its edges (TControlAlign) whenever it is resized.
class TAlignPanel : public QFrame {
public:
    explicit TAlignPanel(QWidget* Parent, const char* Name) : QFrame(Parent)
    {
        setObjectName(QString::fromLatin1(Name));
    }

protected:
    // Docking works from the size the frame has just been given. A child panel that gets a new
    // size here receives its own resize event and docks its children in turn, so nested panels
    // follow from the outside in.
    void resizeEvent(QResizeEvent* Event) override
    {
        QFrame::resizeEvent(Event);
        RealignControls(this);
    }
    // Qt holds back the resize events of a hidden widget, and children may be added or aligned
    // after the last resize. Docking again on show covers both cases.
    void showEvent(QShowEvent* Event) override
    {
        QFrame::showEvent(Event);
        RealignControls(this);
    }
};

// Size is the thickness across the docking edge: the height for alTop and alBottom, the width for
// alLeft and alRight. For alClient and alNone it is ignored, because the free space or the
// container decides. With a null Parent the panel belongs to nobody until addTab or a similar call
// takes it over.
TAlignPanel* MakePanel(QWidget* Parent, const char* Name, TAlign Align, int Size = 0)
{
    auto* P = new TAlignPanel(Parent, Name);
    if (Align == alTop || Align == alBottom)
        P->resize(P->width(), Size);
    else if (Align == alLeft || Align == alRight)
        P->resize(Size, P->height());
    SetControlAlign(P, Align);
    return P;
}

// The buttons are 27 pixels square, so lefts of 3, 30 and 57 make them touch, and 87 after 57
// leaves a gap of 3. An Image of -1 stands for no picture. The click handler is left to the
// caller.
TkmSoftButton* MakeToolButton(QWidget* Parent, const char* Name, TCustomImageList* Images, int Image, int Left,
                              int Top = 3)
{
    auto* B = new TkmSoftButton(Parent);
    B->setObjectName(QString::fromLatin1(Name));
    B->SetImages(Images);
    B->SetImageIndex(Image);
    B->setGeometry(Left, Top, 27, 27);
    return B;
}

// Tag is kept as a dynamic property. The back and forward buttons carry 1000 and 2000, the same
// values CreateMenu gives NBack and NForward, so the two places have to change together.
TkmPopupButton* MakePopupButton(QWidget* Parent, const char* Name, TCustomImageList* Images, int Image, int Left,
                                int Tag)
{
    auto* B = new TkmPopupButton(Parent);
    B->setObjectName(QString::fromLatin1(Name));
    B->SetImages(Images);
    B->SetImageIndex(Image);
    B->SetSeparateDropDown(true);
    B->setGeometry(Left, 3, 27, 27);
    B->setProperty("Tag", Tag);
    return B;
}

// No layout manages these labels in the data set panel, so each is sized to its text here.
// FormResize measures them again, since a caption or font may have changed by then.
QLabel* MakeLabel(QWidget* Parent, const char* Name, const QString& Text, int Left, int Top)
{
    auto* L = new QLabel(Text, Parent);
    L->setObjectName(QString::fromLatin1(Name));
    L->move(Left, Top);
    L->adjustSize();
    return L;
}

// The width of 10 is only a start. FormResize stretches the line from the end of its caption to
// the right margin and keeps the Top given here.
QFrame* MakeBevel(QWidget* Parent, const char* Name, int Top)
{
    auto* B = new QFrame(Parent);
    B->setObjectName(QString::fromLatin1(Name));
    B->setFrameShape(QFrame::HLine);
    B->setFrameShadow(QFrame::Sunken);
    B->setGeometry(0, Top, 10, 2);
    return B;
}

// The three editors share the client area of one page, so each starts hidden and ShowDesignTab
// shows at most one of them. Two visible at once would compete for the same place.
TSQLEdit* MakeEditor(QWidget* Parent, const char* Name)
{
    auto* E = new TSQLEdit(Parent);
    E->setObjectName(QString::fromLatin1(Name));
    SetControlAlign(E, alClient);
    E->hide();
    return E;
}

} // namespace

// Builds the whole widget tree, parents before children, and connects the handlers that belong to
// the layout. The image lists come first because the buttons take their pictures from them.
// CreateMenu uses ControlImages and several of the buttons made here, so it has to run after this
// method.
void TForm1::CreateControls()
{
    // Set before any child exists, so that the labels and bars measured further down already use
    // this font.
    setFont(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -11));
    ControlImages = std::make_unique<TCustomImageList>(16, 16);
    BuildControlImages(*ControlImages);
    // These are borrowed pointers. The form keeps ownership through its unique_ptr, so they are
    // valid only while ControlImages holds this list.
    kmConnAttrGrid::ControlImages = ControlImages.get();
    DialogControls::ControlImages = ControlImages.get();
    // The dialogs index the same list through constants of their own. If the two sets of numbers
    // drift apart the build stops here, instead of a dialog showing the wrong picture.
    static_assert(DialogControls::ciCopy == ciCopy && DialogControls::ciDelete == ciDelete &&
                  DialogControls::ciAdd == ciAdd && DialogControls::ciUp == ciUp && DialogControls::ciDown == ciDown);
    TabImages = std::make_unique<TCustomImageList>(16, 16);
    BuildTabImages(*TabImages);
    ExportTypeImages = std::make_unique<TCustomImageList>(16, 16);
    BuildExportTypeImages(*ExportTypeImages);
    TCustomImageList* Img = ControlImages.get();

    // It has no alignment because QMainWindow itself sizes its central widget. Everything else in
    // the window docks inside it.
    auto* Client = MakePanel(this, "ClientPanel", alNone);
    setCentralWidget(Client);

    StatusBar = new TStatusBar(Client);
    StatusBar->SetPanelCount(5);
    // Starting widths. FormResize gives panel 1 a new width each time it runs, while the other
    // four are fitted to their texts below.
    const int PanelWidths[5] = {100, 150, 60, 100, 150};
    for (int I = 0; I < 5; ++I)
        StatusBar->SetPanelWidth(I, PanelWidths[I]);
    // The panels of short texts grow to their texts in the bar's font (any language, any scale);
    // the data set panel leaves room for its picture.
    StatusBar->SetPanelFitsText(0, PanelWidths[0], 2);
    StatusBar->SetPanelFitsText(2, PanelWidths[2], 2);
    StatusBar->SetPanelSample(2, QStringLiteral("9999:9999"));
    StatusBar->SetPanelFitsText(3, PanelWidths[3], 2);
    // The 6 pixels match StatusBarDrawPanel, which draws the picture 1 pixel in and starts the
    // text at the picture's width plus 5. A picture 16 pixels wide would reserve 22 and have its
    // text begin at 21. Change both places together.
    StatusBar->SetPanelFitsText(4, PanelWidths[4], DataSetStateBitmap(false).width() + 6);
    StatusBar->resize(StatusBar->width(), StatusBar->sizeHint().height());
    SetControlAlign(StatusBar, alBottom);
    StatusBar->OnDrawPanel = [this](TStatusBar* Bar, qint32 Index, QPainter& Canvas, const QRect& Rect) {
        StatusBarDrawPanel(Bar, Index, Canvas, Rect);
    };
    StatusBar->OnMouseDown = [this](QObject*, Qt::MouseButton Button, bool DoubleClick, const QPoint& Pos) {
        StatusBarMouseDown(Button, DoubleClick, Pos);
    };

    // Repository pane.
    Panel3 = MakePanel(Client, "Panel3", alLeft, 290);
    Panel4 = MakePanel(Panel3, "Panel4", alTop, 33);
    AddBtn = MakeToolButton(Panel4, "AddBtn", Img, ciNew, 3);
    SaveRepBtn = MakeToolButton(Panel4, "SaveRepBtn", Img, ciSave, 30);
    DelBtn = MakeToolButton(Panel4, "DelBtn", Img, ciDelete, 57);
    FindRepBtn = MakeToolButton(Panel4, "FindRepBtn", Img, ciFind, 87);
    DirBtn = MakeToolButton(Panel4, "DirBtn", Img, ciOpenFolder, 117);
    FoldersPopup = new TkmPopupMenu(this);
    FoldersPopup->setObjectName(QStringLiteral("FoldersPopup"));
    BackBtn = MakePopupButton(Panel4, "BackBtn", Img, ciBack, 144, 1000);
    // The drop-down part adds 12 pixels to the usual 27. BackBtn then ends at 144 + 39 = 183,
    // where ForwardBtn starts, and ForwardBtn ends at 222, which leaves 3 pixels before RefreshBtn
    // at 225.
    BackBtn->setFixedWidth(39);
    ForwardBtn = MakePopupButton(Panel4, "ForwardBtn", Img, ciForward, 183, 2000);
    ForwardBtn->setFixedWidth(39);
    // Both buttons drop down the same menu object, so its entries cannot belong to one direction
    // for good. The Tag values tell the two buttons apart.
    BackBtn->SetDropDownComponent(FoldersPopup);
    ForwardBtn->SetDropDownComponent(FoldersPopup);
    RefreshBtn = MakeToolButton(Panel4, "RefreshBtn", Img, ciRefresh, 225);
    Grid = new TkmStringGrid(Panel3);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->SetColCount(3);
    Grid->SetRowCount(2);
    Grid->SetFixedCols(0);
    Grid->SetFixedRows(1);
    Grid->SetDefaultRowHeight(18);
    Grid->SetOptions(Grid->Options() | goRowSelect);
    Grid->SetReadOnly(true);
    // Light yellow ($00DDFFFF, blue, green, red) with dark text on a light palette, the kind
    // column in grey; a dark palette keeps its own edit colours.
    Grid->SetColor(HasDarkPalette(Grid) ? Grid->palette().color(QPalette::Base) : QColor(255, 255, 221));
    // Returning early leaves Params as the grid filled it, so the title row and selected or fixed
    // cells keep their usual colours. The palette is asked again for each cell.
    Grid->OnGetCellParams = [G = Grid](QObject*, qint32 ACol, qint32 ARow, TCellParams& Params) {
        if (ARow == 0 || (Params.State & (gdSelected | gdFixed | gdRowSelected)) || HasDarkPalette(G))
            return;
        Params.BackColor = TColor(0x00DDFFFF);
        Params.Font.Color = ACol == 0 ? clGray : clBlack;
    };
    SetControlAlign(Grid, alClient);

    Splitter1 = new TkmSplitter(Client);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->resize(4, Splitter1->height());
    // This is the splitter's own limit. FormResize runs after each move and applies the stricter
    // one, the width the repository tool bar needs.
    Splitter1->SetMinSize(200);
    Splitter1->SetAlign(alLeft);
    Splitter1->OnMoved = [this](QObject*) { Splitter1Moved(); };

    // Right pane.
    Panel2 = MakePanel(Client, "Panel2", alClient);
    Pages = new QTabWidget(Panel2);
    Pages->setObjectName(QStringLiteral("Pages"));
    SetControlAlign(Pages, alClient);
    // The three sheets are made without a parent because addTab puts them into the tab widget,
    // which then owns and sizes them.
    DesignSheet = MakePanel(nullptr, "DesignSheet", alNone);
    PreviewSheet = MakePanel(nullptr, "PreviewSheet", alNone);
    ExportSheet = MakePanel(nullptr, "ExportSheet", alNone);
    Pages->addTab(DesignSheet, QStringLiteral("Design"));
    Pages->addTab(PreviewSheet, QIcon(QPixmap::fromImage(TabImages->GetImage(1))), QStringLiteral("Preview"));
    Pages->addTab(ExportSheet, QIcon(QPixmap::fromImage(TabImages->GetImage(2))), QStringLiteral("Export"));
    PreviewPanel = MakePanel(PreviewSheet, "PreviewPanel", alClient);
    ExportSheet->setProperty("HelpTopic", QStringLiteral("export"));
    pnlExportTop = MakePanel(ExportSheet, "pnlExportTop", alTop, 33);
    lblChooseExportFormat =
        MakeLabel(pnlExportTop, "lblChooseExportFormat", QStringLiteral("Choose export format and parameters:"), 8, 10);
    QFont Bold = lblChooseExportFormat->font();
    Bold.setBold(true);
    lblChooseExportFormat->setFont(Bold);
    // The heading on the left; while an export runs, its progress on the right.
    lblExportStatus = new QLabel(pnlExportTop);
    lblExportStatus->setObjectName(QStringLiteral("lblExportStatus"));
    lblExportStatus->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // QLabel would otherwise guess the format and could read a status text containing angle
    // brackets as markup.
    lblExportStatus->setTextFormat(Qt::PlainText);
    lblExportStatus->hide();
    ExportProgressBar = new QProgressBar(pnlExportTop);
    ExportProgressBar->setObjectName(QStringLiteral("ExportProgressBar"));
    ExportProgressBar->setFixedSize(160, 17);
    ExportProgressBar->setTextVisible(false);
    ExportProgressBar->hide();
    {
        // From here the layout places these widgets and the position given to MakeLabel no longer
        // counts. None of them has an alignment, so the panel's docking leaves them alone. Hidden
        // widgets take no room in the layout, so the heading stands alone until an export shows
        // its status and bar.
        auto* Row = new QHBoxLayout(pnlExportTop);
        Row->setContentsMargins(8, 0, 8, 0);
        Row->setSpacing(8);
        Row->addWidget(lblChooseExportFormat);
        Row->addStretch(1);
        Row->addWidget(lblExportStatus);
        Row->addWidget(ExportProgressBar);
    }
    // Connected after the tabs are added, because the first addTab already makes a tab current and
    // emits currentChanged, at a time when most controls do not exist yet.
    connect(Pages, &QTabWidget::currentChanged, this, [this] { Guarded([this] { PagesChange(); }); });

    DesignPages = MakePanel(DesignSheet, "DesignPages", alClient);
    // A bare tab bar without pages. The content below it is shared by the tabs, and ShowDesignTab
    // switches the parts on and off by the index. The order of the captions therefore fixes the
    // meaning of indexes 0 to 3.
    DesignTabs = new QTabBar(DesignPages);
    DesignTabs->setObjectName(QStringLiteral("DesignTabs"));
    DesignTabs->setDrawBase(true);
    DesignTabs->setExpanding(false);
    for (const char* Caption : {"Description", "Data set", "Report text", "Designer"})
        DesignTabs->addTab(QString::fromLatin1(Caption));
    // Docking at the top keeps the control's height, so the bar needs its natural height before it
    // is aligned.
    DesignTabs->resize(DesignTabs->width(), DesignTabs->sizeHint().height());
    SetControlAlign(DesignTabs, alTop);
    // It fills the same sheet as DesignPages, so it stays hidden for as long as the design pages
    // are in use.
    Label3 = new QLabel(DesignSheet);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setWordWrap(true);
    Label3->setAlignment(Qt::AlignCenter);
    Label3->setContentsMargins(16, 16, 16, 16);
    SetControlAlign(Label3, alClient);
    Label3->hide();
    connect(DesignTabs, &QTabBar::currentChanged, this, [this](int Index) {
        // A change to the index already recorded does nothing. Code that sets FDesignTabIndex
        // first can therefore move the tab bar without running the switch.
        if (Index == FDesignTabIndex)
            return;
        const int Old = FDesignTabIndex;
        FDesignTabIndex = Index;
        ShowDesignTab(Index);
        // Leaving a tab takes over what was typed there; a report text with errors keeps its tab.
        bool Stay = false;
        Guarded([&] { Stay = !DesignTabChange(Old, Index); });
        if (Stay) {
            FDesignTabIndex = Old;
            ShowDesignTab(Old);
        }
    });

    // Design tab 1: the report's database and data set.
    DSPanel = MakePanel(DesignPages, "DSPanel", alTop, 164);
    // The panel belongs to design tab 1 and the window starts on tab 0. Its height of 164 holds
    // the last row of buttons, which ends at 134 + 27 = 161.
    DSPanel->hide();
    DatabaseLabel = MakeLabel(DSPanel, "DatabaseLabel", QStringLiteral("Database"), 3, 4);
    DatabaseLabel->setFont(Bold);
    DBBevel = MakeBevel(DSPanel, "DBBevel", 11);
    Label2 = MakeLabel(DSPanel, "Label2", QStringLiteral("Connection:"), 8, 28);
    DSCombo = new TKMCombobox(DSPanel);
    DSCombo->setObjectName(QStringLiteral("DSCombo"));
    // The left edge and width are starting values that FormResize replaces. The top is final,
    // since the controls are only ever moved sideways. At the start the combo box ends at 90 + 300
    // = 390, exactly where its button begins.
    DSCombo->setGeometry(90, 24, 300, 22);
    DSComboBtn = MakeToolButton(DSPanel, "DSComboBtn", Img, ciDatabase, 390, 24);
    DSComboBtn->setFixedSize(24, DSCombo->height());
    DatasetLabel = MakeLabel(DSPanel, "DatasetLabel", QStringLiteral("Data set"), 3, 56);
    DatasetLabel->setFont(Bold);
    DSBevel = MakeBevel(DSPanel, "DSBevel", 63);
    Label4 = MakeLabel(DSPanel, "Label4", QStringLiteral("Kind:"), 8, 80);
    // Radio buttons with the same parent exclude each other in Qt, so no button group is needed.
    // They get no position here because their widths depend on the captions; FormResize lines them
    // up.
    RBtnQuery = new QRadioButton(QStringLiteral("Query"), DSPanel);
    RBtnQuery->setObjectName(QStringLiteral("RBtnQuery"));
    RBtnQuery->setChecked(true);
    RBtnTable = new QRadioButton(QStringLiteral("Table"), DSPanel);
    RBtnTable->setObjectName(QStringLiteral("RBtnTable"));
    RBtnXml = new QRadioButton(QStringLiteral("XML"), DSPanel);
    RBtnXml->setObjectName(QStringLiteral("RBtnXml"));
    RBtnXml->setEnabled(false);
    Label1 = MakeLabel(DSPanel, "Label1", QStringLiteral("Parameters:"), 8, 110);
    ParamEdit = new TKMEdit(DSPanel);
    ParamEdit->setObjectName(QStringLiteral("ParamEdit"));
    ParamEdit->setReadOnly(true);
    ParamEdit->SetButtonKind(bkNone);
    ParamEdit->setFont(kmGdi::CreateGdiFont(QStringLiteral("Courier New"), -13));
    ParamEdit->setGeometry(90, 106, 300, 22);
    ParamEditBtn = MakeToolButton(DSPanel, "ParamEditBtn", Img, -1, 390, 106);
    ParamEditBtn->SetCaption(QStringLiteral("..."));
    ParamEditBtn->setFixedSize(24, ParamEdit->height());
    // It stands in the same place as ParamEdit and its button together, hence 324 = 300 + 24. It
    // starts hidden because RBtnQuery is the kind checked at the start.
    CmbTableName = new TKMCombo(DSPanel);
    CmbTableName->setObjectName(QStringLiteral("CmbTableName"));
    CmbTableName->setGeometry(90, 106, 324, 22);
    CmbTableName->setMaxVisibleItems(16);
    CmbTableName->hide();
    OpenDSBtn = MakeToolButton(DSPanel, "OpenDSBtn", Img, ciDataSet, 8, 134);
    OpenDSBtn->SetGroupIndex(1);
    OpenDSBtn->SetAllowAllUp(true);
    OpenDSDBNBtn = MakeToolButton(DSPanel, "OpenDSDBNBtn", Img, ciEditDBNovix, 38, 134);
    // The data set buttons follow the report's database (CheckDbControlsStatus); the tool's
    // button also waits for a database that is not a folder of files.
    OpenDSDBNBtn->setEnabled(false);

    MemoPages = new QTabWidget(DesignPages);
    MemoPages->setObjectName(QStringLiteral("MemoPages"));
    // The pages are switched by code only. With its tab bar hidden and in document mode, the
    // widget looks like a plain area below the design tabs.
    MemoPages->tabBar()->hide();
    MemoPages->setDocumentMode(true);
    SetControlAlign(MemoPages, alClient);
    TabText = MakePanel(nullptr, "TabText", alNone);
    TabData = MakePanel(nullptr, "TabData", alNone);
    MemoPages->addTab(TabText, QStringLiteral("Text"));
    MemoPages->addTab(TabData, QStringLiteral("Data"));

    // The editor tool bar: all buttons but the first start disabled.
    DesignToolPanel = MakePanel(TabText, "DesignToolPanel", alTop, 33);
    // The buttons that fit the bar's width show; the others go behind the more button.
    DesignToolPanel->installEventFilter(this);
    // X is the left edge of the next free place. Next adds the gap, returns that edge and moves X
    // on by one button: 3, 30, 57, then Next(6) gives 90, and the last button lands at 297. The
    // buttons must be created in their order on the bar, because ArrangeEditorToolPanel relies on
    // that order too.
    int X = 3;
    auto Next = [&X](int Gap = 0) {
        const int L = X + Gap;
        X = L + 27;
        return L;
    };
    OpenTextBtn = MakeToolButton(DesignToolPanel, "OpenTextBtn", Img, ciOpen, Next());
    SaveTextBtn = MakeToolButton(DesignToolPanel, "SaveTextBtn", Img, ciSave, Next());
    PrintBtn = MakeToolButton(DesignToolPanel, "PrintBtn", Img, ciPrint, Next());
    CutBtn = MakeToolButton(DesignToolPanel, "CutBtn", Img, ciCut, Next(6));
    CopyBtn = MakeToolButton(DesignToolPanel, "CopyBtn", Img, ciCopy, Next());
    PasteBtn = MakeToolButton(DesignToolPanel, "PasteBtn", Img, ciPaste, Next());
    UndoBtn = MakeToolButton(DesignToolPanel, "UndoBtn", Img, ciUndo, Next(6));
    RedoBtn = MakeToolButton(DesignToolPanel, "RedoBtn", Img, ciRedo, Next());
    SearchBtn = MakeToolButton(DesignToolPanel, "SearchBtn", Img, ciFind, Next(6));
    ReplaceBtn = MakeToolButton(DesignToolPanel, "ReplaceBtn", Img, ciReplace, Next());
    CommentBtn = MakeToolButton(DesignToolPanel, "CommentBtn", Img, ciComment, Next(6));
    CommentBtn->SetAllowAllUp(true);
    CommentBtn->SetGroupIndex(2);
    // It has to be the last button created on the bar, as ArrangeEditorToolPanel counts from the
    // end of the child list. X is 324 here, and that method moves the button when it is needed.
    MoreBtn2 = MakeToolButton(DesignToolPanel, "MoreBtn2", Img, ciMore, X);
    MoreBtn2->setProperty("Tag", 1);
    MoreBtn2->SetFlat(true);
    MoreBtn2->setFixedSize(18, 27);
    MoreBtn2->hide();
    MoreBtn2->OnClick = [this](QObject*) { MoreBtnClick(); };
    // Only "Open" works without an editor's text; the editors keep the others' states.
    for (TkmSoftButton* B : {SaveTextBtn, PrintBtn, CutBtn, CopyBtn, PasteBtn, UndoBtn, RedoBtn, SearchBtn,
                             ReplaceBtn, CommentBtn})
        B->setEnabled(false);
    DescrMemo = MakeEditor(TabText, "DescrMemo");
    DSMemo = MakeEditor(TabText, "DSMemo");
    ReportMemo = MakeEditor(TabText, "ReportMemo");
    // F1 in an editor: the data set's SQL is the report's data source, the description is the
    // report's description, the template editor has the page of template work.
    DSMemo->setProperty("HelpContext", 20);
    DescrMemo->setProperty("HelpContext", 1);
    ReportMemo->setProperty("HelpTopic", QStringLiteral("working-with-report-template"));
    // Matches design tab 0, the first one added to the tab bar.
    DescrMemo->show();

    DbGridToolPanel = MakePanel(TabData, "DbGridToolPanel", alTop, 33);
    DBNavigator = new TkmDBNavigator(DbGridToolPanel);
    DBNavigator->setObjectName(QStringLiteral("DBNavigator"));
    DBNavigator->move(3, 3);
    FixBtn = MakeToolButton(DbGridToolPanel, "FixBtn", Img, ciFixColumns, 0);
    SingleRecViewBtn = MakeToolButton(DbGridToolPanel, "SingleRecViewBtn", Img, ciSingleRecord, 0);
    // The navigator determines its own width, so both buttons are created at 0 and placed once
    // that width can be read.
    FixBtn->move(DBNavigator->x() + DBNavigator->width() + 8, 3);
    SingleRecViewBtn->move(FixBtn->x() + 30, 3);
    SingleRecViewBtn->SetGroupIndex(3);
    SingleRecViewBtn->OnClick = [this](QObject*) { SingleRecViewBtnClick(); };
    FixBtn->OnClick = [this](QObject*) { Guarded([this] { FixBtnClick(); }); };
    auto* Ex = new TkmDBGridEx(TabData);
    // DBGrid is used as the plain grid elsewhere, but SingleRecViewBtnClick casts it back to
    // TkmDBGridEx without a check. The object made here must therefore stay of that class.
    DBGrid = Ex;
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    SetControlAlign(DBGrid, alClient);

    // The overflow popup of the editor tool bar.
    PopupPanel = new QFrame(this);
    PopupPanel->setObjectName(QStringLiteral("PopupPanel"));
    PopupPanel->setFrameShape(QFrame::StyledPanel);
    PopupPanel->setFrameShadow(QFrame::Raised);
    PopupPanel->setAutoFillBackground(true);
    PopupPanel->setFocusPolicy(Qt::StrongFocus);
    PopupPanel->resize(89, 33);
    PopupPanel->hide();

    OpenDlg = new TKMOpenDialog(this);
    SaveDlg = new TKMSaveDialog(this);
    // The designer's host borrows the dialogs and the report editor and reaches the data set
    // through these callbacks. They capture the form, so they must not be called once it is gone.
    DesignerHostParts.OpenDlg = OpenDlg;
    DesignerHostParts.SaveDlg = SaveDlg;
    DesignerHostParts.CodeEditor = ReportMemo;
    DesignerHostParts.OpenMainDataSet = [this] { OpenDS(); };
    DesignerHostParts.CloseMainDataSet = [this] { CloseDS(); };
    DesignerHostParts.CheckReportToSave = [this] { return CheckReportToSave(true); };
    SaveDlg->SetOverwritePrompt(true);
    DirDlg = new TKMDirDialog(this);

    // The alignments were set one by one while the tree was still growing. This pass docks the
    // finished tree from the top.
    RealignControls(Client);
}

// Index counts the design tabs from 0. On tab 3 the tool bar and all three editors are hidden. The
// tab handler also calls this with the old index to bring back the controls of a tab that may not
// be left.
void TForm1::ShowDesignTab(int Index)
{
    // Only the editor of the current design tab shows; design tab 1 also shows its data set panel.
    // The editors' tool bar shows on the three text tabs; it is shown before the tab is laid out,
    // or the editor would take its place and lie over it (the designer hides the bar while it
    // runs, and the report text comes back when it closes).
    DesignToolPanel->setVisible(Index != 3);
    DSPanel->setVisible(Index == 1);
    DescrMemo->setVisible(Index == 0);
    DSMemo->setVisible(Index == 1);
    ReportMemo->setVisible(Index == 2);
    // The outer panel goes first: the data set panel takes or gives back its 164 pixels and
    // MemoPages gets the rest. Only then can the page inside it be docked, and FormResize measures
    // the result.
    RealignControls(DesignPages);
    RealignControls(TabText);
    FormResize();
}

void TForm1::SingleRecViewBtnClick()
{
    // CreateControls made DBGrid as a TkmDBGridEx, which is what this cast depends on.
    auto* Ex = static_cast<TkmDBGridEx*>(DBGrid);
    Ex->SetSingleRecordView(SingleRecViewBtn->Down());
    // The button is alone in its group, and a group normally keeps one button down. Allowing all
    // up while it is down lets the next click release it and return to the grid.
    SingleRecViewBtn->SetAllowAllUp(SingleRecViewBtn->Down());
}

void TForm1::resizeEvent(QResizeEvent* Event)
{
    QMainWindow::resizeEvent(Event);
    FormResize();
}

// Runs after a window resize, a splitter move and a change of design tab. It works from the
// outside in: the repository pane's least width, the common left edge of the data set controls,
// the room the right pane needs, the window's least width, and only then the controls. Later steps
// read widths that earlier ones may have changed, so the order matters.
void TForm1::FormResize()
{
    // Nothing can be measured before CreateControls has made the controls.
    if (!StatusBar)
        return;
    // The left indent of the captions, 8 pixels, also serves as the gap and the right margin
    // below.
    const int Margin = Label2->x();
    // The repository pane keeps room for its tool bar.
    const int MinPane = RefreshBtn->x() + RefreshBtn->width() + 2 * AddBtn->x();
    // With the positions from CreateControls the minimum is 225 + 27 + 2 * 3 = 258. The
    // realignment is needed at once, since the right pane's width is read further down.
    if (Panel3->width() < MinPane) {
        Panel3->resize(MinPane, Panel3->height());
        RealignControls(centralWidget());
    }
    // The data set controls start right of the longest caption of their column (captions of
    // other languages are longer) and end with their buttons inside the tab. Label1 shows the
    // parameters' caption or the table name's: the column fits both, so that the controls stay
    // where they are when the kind of data set changes.
    int Left = 90;
    for (QLabel* L : {Label2, Label4, Label1}) {
        L->adjustSize();
        // The column only moves right of 90 when a caption needs it. A caption at 8 that is 100
        // wide pushes it to 8 + 100 + 8 = 116. Left starts from 90 on each run, so shorter
        // captions bring it back.
        Left = qMax(Left, L->x() + L->width() + Margin);
    }
    for (const bool Table : {false, true}) {
        // TextShowMnemonic measures the caption as it is drawn, without the ampersand that marks
        // the access key.
        const int Width = Label1->fontMetrics().size(Qt::TextShowMnemonic, DataSetKindCaption(Table)).width();
        Left = qMax(Left, Label1->x() + Width + Margin);
    }
    for (QWidget* W : std::initializer_list<QWidget*>{DSCombo, ParamEdit, CmbTableName})
        W->move(Left, W->y());
    // The right pane keeps room for the captions, a combo box of some characters and its button:
    // the repository pane gives way down to its tool bar, and the window gets no narrower.
    const int MinCombo = DSCombo->fontMetrics().horizontalAdvance(QLatin1Char('W')) * 8;
    const int RightNeed = Left + MinCombo + DSComboBtn->width() + Margin;
    // Whatever the window spends besides the two panes, such as the splitter and the frames.
    // Taking width from one pane for the other leaves this sum as it is, so it still holds after
    // the step below.
    const int Others = width() - DesignPages->width() - Panel3->width();
    if (DesignPages->width() < RightNeed && Panel3->width() > MinPane) {
        // The pane gives up just what is missing, down to its minimum. With 250 of 300 pixels
        // available and a pane of 290 it would go to 240, so it stops at 258.
        Panel3->resize(qMax(MinPane, Panel3->width() - (RightNeed - DesignPages->width())), Panel3->height());
        RealignControls(centralWidget());
    }
    const int MinWindow = qMax(610, MinPane + Others + RightNeed);
    // Raising the minimum above the present width makes Qt widen the window, which leads back into
    // this method through resizeEvent. The test avoids setting a value that has not changed.
    if (minimumWidth() != MinWindow)
        setMinimumWidth(MinWindow);
    StatusBar->SetPanelWidth(1, qMax(0, width() - DesignPages->width()));
    ArrangeEditorToolPanel();
    // With a page 600 wide and Left at 90, the combo box gets 600 - 90 - 24 - 8 = 478. The table
    // list below takes 478 + 24 = 502, covering the place of the edit and its button.
    const int ComboWidth = qMax(MinCombo, MemoPages->width() - Left - DSComboBtn->width() - Margin);
    DSCombo->resize(ComboWidth, DSCombo->height());
    ParamEdit->resize(ComboWidth, ParamEdit->height());
    CmbTableName->resize(ComboWidth + DSComboBtn->width(), CmbTableName->height());
    DSComboBtn->move(DSCombo->x() + DSCombo->width(), DSCombo->y());
    ParamEditBtn->move(ParamEdit->x() + ParamEdit->width(), ParamEdit->y());
    auto PlaceRadio = [](QRadioButton* B, int X, int Top) {
        B->adjustSize();
        B->move(X, Top);
        return X + B->width() + 12;
    };
    // The innermost call runs first, and each returns the left edge for the next button. If Query
    // starts at 90 and is 50 wide, Table goes to 90 + 50 + 12 = 152, and XML follows in the same
    // way.
    PlaceRadio(RBtnXml, PlaceRadio(RBtnTable, PlaceRadio(RBtnQuery, Left, 78), 78), 78);
    DatabaseLabel->adjustSize();
    DatasetLabel->adjustSize();
    const int BevelRight = DSPanel->width() - Margin;
    // A caption at 3 that is 60 wide puts the line's start at 3 + 60 + 8 = 71. In a panel of 600
    // it ends at 592, so it is 521 long. The lower bound of 0 covers a panel narrower than the
    // caption.
    DBBevel->setGeometry(DatabaseLabel->x() + DatabaseLabel->width() + Margin, DBBevel->y(),
                         qMax(0, BevelRight - (DatabaseLabel->x() + DatabaseLabel->width() + Margin)), 2);
    DSBevel->setGeometry(DatasetLabel->x() + DatasetLabel->width() + Margin, DSBevel->y(),
                         qMax(0, BevelRight - (DatasetLabel->x() + DatasetLabel->width() + Margin)), 2);
    // Comes last because the repository pane may have changed its width above.
    FitGridColumns();
}

void TForm1::Splitter1Moved()
{
    HidePopupPanel();
    // The setting takes the width as dragged, before FormResize may widen the pane for its tool
    // bar.
    Settings.LeftPaneWidth = Panel3->width();
    FormResize();
}

// Shows the buttons that fit the bar and offers the more button if one does not. The buttons keep
// their positions from CreateControls, so the same test brings them back when the bar grows again.
void TForm1::ArrangeEditorToolPanel()
{
    if (!DesignToolPanel)
        return;
    const int Margin = 3;
    int Right = 0;
    bool Hidden = false;
    // Qt lists children in the order they were created, so the last two are CommentBtn and
    // MoreBtn2. Creating another control after them, or raising one, changes that order and with
    // it the reserve below.
    const QList<QWidget*> Controls = DesignToolPanel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    const int ClientWidth = DesignToolPanel->contentsRect().width();
    for (int I = 0; I < Controls.size(); ++I) {
        QWidget* C = Controls[I];
        if (C->objectName().startsWith(QStringLiteral("MoreBtn")))
            continue;
        // Room for one more button, except for the last two controls of the bar.
        const int Extra = I < Controls.size() - 2 ? C->width() - 1 : 0;
        // CutBtn at 90 needs 90 + 27 + 26 = 143 to be less than the bar's width, so it shows from
        // 144 on. If it is the last to fit, the more button goes to 120 and ends at 138.
        // CommentBtn needs no reserve, since nothing is left to overflow once it fits.
        const bool Fits = C->x() + C->width() + Extra < ClientWidth;
        C->setVisible(Fits);
        if (Fits)
            Right = qMax(Right, C->x() + C->width() + Margin);
        else
            Hidden = true;
    }
    MoreBtn2->setVisible(Hidden);
    if (Hidden)
        MoreBtn2->move(Right, MoreBtn2->y());
}

void TForm1::StatusBarDrawPanel(TStatusBar* Bar, qint32 Index, QPainter& Canvas, const QRect& Rect)
{
    // The panel is painted entirely here, so the background is cleared first; otherwise an old
    // text would show through the new one.
    Canvas.fillRect(Rect, Bar->palette().color(QPalette::Window));
    Canvas.setPen(Bar->palette().color(QPalette::WindowText));
    const int Offset = logicalDpiY() < 100 ? 1 : 0;
    const QString Text = Bar->Panel(Index).Text;
    if (Index < 4) {
        Canvas.drawText(Rect.adjusted(1, Offset, 0, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, Text);
        return;
    }
    QImage Bmp = DataSetStateBitmap(DataSetActive());
    // The loop below treats each pixel as a 32-bit QRgb and clears its alpha, so the image must
    // have this format whatever it was before.
    Bmp = Bmp.convertToFormat(QImage::Format_ARGB32);
    // Fuchsia is transparent.
    for (int Y = 0; Y < Bmp.height(); ++Y) {
        // The mask ignores the alpha byte, so only the colour is compared. A pixel set to 0 is
        // fully transparent and lets the panel's background show.
        auto* Line = reinterpret_cast<QRgb*>(Bmp.scanLine(Y));
        for (int X = 0; X < Bmp.width(); ++X)
            if ((Line[X] & 0xFFFFFF) == 0xFF00FF)
                Line[X] = 0;
    }
    // Centres the picture in the panel. For a top of 2, a bottom of 19 and a height of 16 the
    // upper edge is 21 / 2 - 8 = 2 in whole numbers.
    Canvas.drawImage(Rect.left() + 1, (Rect.top() + Rect.bottom()) / 2 - Bmp.height() / 2, Bmp);
    if (!Text.isEmpty())
        Canvas.drawText(Rect.adjusted(Bmp.width() + 5, Offset, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, Text);
}
