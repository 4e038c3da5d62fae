/*
 * Runs one dialog in two roles: a wizard that lays out a new report from a data set, and one that
 * collects the settings of a new report repository. The steps are tab pages; Next checks the page
 * and moves through GoTo, Back returns. The database step fills ConnectionAttrs, the report R and
 * the data set DS, and the fields step works on text entries in FldList and DestFldList that later
 * steps take apart again. Finish copies all controls into R, builds the layout and stores it as a
 * repository row or a file. Editor, data set and expression services come through WizardHost,
 * which may be null.
 */
#include "AddWizard.h"

#include "DialogControls.h"
#include "KMButton.h"
#include "KMCtrl_Combos.h"
#include "KMDBGrid_RecordView.h"
#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "KMReport_DefaultLayout.h"
#include "KMReport_Options.h"
#include "KMReport_Params.h"
#include "KMReport_Routines.h"
#include "KMSQLParser.h"
#include "KMTblUtils.h"
#include "Open.h"
#include "Prompt.h"
#include "RepParams.h"
#include "TCustomListBox.h"
#include "kmDialogKeys.h"
#include "kmCalculator.h"
#include "kmCombobox.h"
#include "kmConnAttrGrid.h"
#include "kmConnectionHost.h"
#include "kmDBConnection.h"
#include "kmDBDataSet.h"
#include "kmDBDataSource.h"
#include "kmDBFields.h"
#include "kmDBGrids.h"
#include "kmDialog.h"
#include "kmFileUtils.h"
#include "kmFormUtils.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmPascalParser.h"
#include "kmPrinter.h"
#include "kmPrinterUtils.h"
#include "kmProgramSettings.h"
#include "kmSettingsStore.h"
#include "kmReportRepository.h"
#include "kmRtlFloat.h"
#include "kmRtlFormat.h"
#include "kmGraphicUtils.h"
#include "kmSQLSynEdit.h"
#include "kmTypes_Fields.h"
#include "kmWizardHost.h"

#include <algorithm>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFormLayout>
#include <QMimeData>
#include <QUrl>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QShowEvent>
#include <QSizeGrip>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

// Points to the wizard only while one of the entry routines at the end runs it. A QPointer also
// turns null by itself if the form is destroyed first.
QPointer<TAddWizardFrm> AddWizardFrm;
// Not owned here, and tested before use, so the wizard can be built without a host; steps that
// need it then do nothing or fail.
TWizardHost* WizardHost = nullptr;

namespace {

// Has to stay in lower case, because IsExpressionEntry lower-cases the entry before comparing it
// with this prefix.
const QLatin1String ExprPrefix("kst_expr");
// Joins a field's name and its type in a list entry. The first occurrence ends the name, so
// EntryName, the drawing of the lists and the building of the entries all depend on this exact
// text.
const QLatin1String NameSep(" : ");

QString Lang(qint32 Id, const char* Default) { return GetLangStrDef(Id, QString::fromUtf8(Default)); }
QString Colon(qint32 Id, const char* Default) { return Lang(Id, Default) + QLatin1Char(':'); }

QLabel* MakeLabel(QWidget* Parent, const char* Name, const QString& Text)
{
    auto* L = new QLabel(Text, Parent);
    L->setObjectName(QString::fromLatin1(Name));
    return L;
}

// Returns the pointer in its own type, so that a control can be created, named and stored in its
// member in one expression.
template <class T>
T* Named(T* W, const char* Name)
{
    W->setObjectName(QString::fromLatin1(Name));
    return W;
}

QToolButton* MakeDots(QWidget* Parent, const char* Name)
{
    auto* B = Named(new QToolButton(Parent), Name);
    B->setText(QStringLiteral("..."));
    return B;
}

TkmSoftButton* MakeMoveButton(QWidget* Parent, const char* Name, const QString& Caption, qint32 Image = -1)
{
    auto* B = Named(new TkmSoftButton(Parent), Name);
    B->SetCaption(Caption);
    // Without the shared image list the button stays without a picture but still works. A button
    // without a caption is made narrower, 26 pixels instead of 34.
    if (Image >= 0 && DialogControls::ControlImages) {
        B->SetImages(DialogControls::ControlImages);
        B->SetImageIndex(Image);
    }
    B->setFixedSize(Caption.isEmpty() ? 26 : 34, 26);
    return B;
}

// The Windows character sets in the order of the character set box.
constexpr qint32 CharsetCodes[19] = {0, 1, 2, 77, 128, 129, 130, 134, 136, 161, 162, 163, 177, 178, 186, 204, 222, 238, 255};

} // namespace

// ---------------------------------------------------------------------------------------------
// Entry texts

QString TAddWizardFrm::EntryName(const QString& Entry)
{
    // An entry like "CODE : type" gives "CODE". A text without the separator comes back whole, so
    // the function can be applied to a bare name too.
    const qsizetype P = Entry.indexOf(NameSep);
    return P < 0 ? Entry : Entry.left(P);
}

bool TAddWizardFrm::IsExpressionEntry(const QString& Entry)
{
    return Entry.toLower().startsWith(ExprPrefix);
}

QString TAddWizardFrm::ExpressionEntry(const QString& Expression)
{
    // A list entry is one line, so line breaks are escaped first. "A+B" becomes "kst_expr(A+B)"; a
    // text that already starts with the prefix is not wrapped a second time, so an edited
    // expression can pass through again.
    const QString OneLine = kmPascalParser::EscapeLineBreaks(Expression.trimmed());
    return IsExpressionEntry(OneLine) ? OneLine : QStringLiteral("kst_expr(") + OneLine + QLatin1Char(')');
}

QString TAddWizardFrm::EntryExpression(const QString& Entry)
{
    // The way back from ExpressionEntry, in reverse order: the line breaks are restored first,
    // then the expression is taken out of its wrapping for the editor.
    return CalcInlineExpression(kmPascalParser::UnescapeLineBreaks(Entry));
}

QString TAddWizardFrm::ProposedFolderName(const QString& Folder)
{
    QString F = TrimTrailingBackslash(Folder.trimmed());
    // QFileInfo gives an empty file name for a path that ends in a slash, so closing slashes go
    // first: "/data/reports//" proposes "reports". A lone "/" is kept by the size test and gives
    // an empty proposal.
    while (F.size() > 1 && F.endsWith(QLatin1Char('/')))
        F.chop(1);
    return QFileInfo(F).fileName();
}

QString TAddWizardFrm::ProposedDatabaseName(const QString& DBName, const QString& SQL, TDBDrv Drv,
                                            const QString& ReportField)
{
    // With database "Sales", a query on the quoted table "ORDERS" and report field BODY the
    // proposal is "Sales ORDERS.BODY". When no table name is found in the text it is "Sales BODY".
    // One pair of matching quotes of either kind is taken off the table name.
    QString Table = GetSQLTableName(SQL, QStringLiteral(";"), Drv);
    for (QChar Q : {QLatin1Char('"'), QLatin1Char('\'')})
        if (Table.size() >= 2 && Table.startsWith(Q) && Table.endsWith(Q))
            Table = Table.mid(1, Table.size() - 2);
    return DBName.trimmed() + QLatin1Char(' ') + (Table.isEmpty() ? ReportField : Table + QLatin1Char('.') + ReportField);
}

QString TAddWizardFrm::PaperEntry(const QString& Name, qint32 WidthTenthMM, qint32 HeightTenthMM)
{
    // Sizes come in tenths of a millimetre and are rounded to whole ones: 2159 by 2794 gives
    // "Letter  (216x279 mm)". The two blanks before the bracket belong to the format, because
    // PaperEntryName cuts there.
    return Name.left(PaperNameLength) + QStringLiteral("  (") + QString::number(qRound(WidthTenthMM / 10.0)) +
           QLatin1Char('x') + QString::number(qRound(HeightTenthMM / 10.0)) + QStringLiteral(" mm)");
}

QString TAddWizardFrm::PaperEntryName(const QString& Entry)
{
    // Takes the size off again. The paper box is editable, so a name typed by hand has no size
    // part and is returned unchanged.
    const qsizetype P = Entry.indexOf(QStringLiteral("  ("));
    return P < 0 ? Entry : Entry.left(P);
}

// ---------------------------------------------------------------------------------------------
// Creation

TAddWizardFrm::TAddWizardFrm(QWidget* AOwner) : QDialog(AOwner), FormatSettings(UserFormatSettings())
{
    setObjectName(QStringLiteral("AddWizardFrm"));
    FormCreate();
}

// Takes things down in a fixed order: the host lets go of the editor, then the grid and the report
// let go of the data set, then the data set is freed, and the report goes last. In another order
// one of them would still hold a pointer to something already destroyed. A maximized window's size
// is not stored, since it says nothing about the normal size.
TAddWizardFrm::~TAddWizardFrm()
{
    // The size the user gave the window is kept for its next opening (it opens centred on its
    // owner, so only the size is stored).
    if (FSizeRestored && !isMaximized()) {
        TkmSettingsStore Store;
        Store.WriteInteger(QStringLiteral("Placement"), QStringLiteral("AddWizardWidth"), width());
        Store.WriteInteger(QStringLiteral("Placement"), QStringLiteral("AddWizardHeight"), height());
    }
    if (WizardHost)
        WizardHost->AttachWizardEditor(nullptr, nullptr);
    // Both users of the data set are detached before it is freed below. R can still be null here,
    // the grid's source is always there once the form is built.
    GridSource->SetDataSet(nullptr);
    if (R)
        R->DataOptions()->SetDataset(nullptr);
    if (DS && WizardHost) {
        // Through the main window, which ends the transaction the data set reads in.
        WizardHost->FreeReportDataset(DS);
    } else if (DS) {
        // An exception that left a destructor would end the program, so whatever Close throws
        // stops here.
        try {
            DS->Close();
        } catch (...) {
            // Closing at the end ignores errors.
        }
        DS.reset();
    }
    delete R;
    delete ConnectionAttrs;
}

// Builds every page for both roles, sets the defaults and creates R. Pages are addressed elsewhere
// by tab index, so the addTab calls must run in the order of the page constants. Several signals
// are connected only after a control has got its first value, and the handler is then called once
// by hand.
void TAddWizardFrm::FormCreate()
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    setMinimumSize(600, 530);
    {
        TkmSettingsStore Store;
        // The lower limits hold for stored values as well: a stored width of 500 opens at 600.
        // Without stored values the window starts at 640 by 600.
        resize(std::max(600, Store.ReadInteger(QStringLiteral("Placement"), QStringLiteral("AddWizardWidth"), 640)),
               std::max(530, Store.ReadInteger(QStringLiteral("Placement"), QStringLiteral("AddWizardHeight"), 600)));
        FSizeRestored = true;
    }
    ConnectionAttrs = new TConnectionAttrs();
    // ConnectionHost is looked up at the time of the call, so a host set after the wizard was
    // built is used as well.
    ConnectionAttrs->OnTranslateConnectionAttrName = [](TConnectionParameter P, QString& N) {
        if (ConnectionHost)
            ConnectionHost->TranslateConnectionAttrName(P, N);
    };
    setWindowTitle(Lang(40951, "New Report Wizard"));

    auto* Main = new QVBoxLayout(this);
    Splitter = Named(new QSplitter(Qt::Vertical, this), "Splitter");
    Steps = Named(new QTabWidget(Splitter), "Steps");
    // The tabs only show where the user is: Back and Next move between the steps.
    Steps->tabBar()->setAttribute(Qt::WA_TransparentForMouseEvents);
    Steps->tabBar()->setFocusPolicy(Qt::NoFocus);
    Steps->setMinimumHeight(348);
    PnlGrid = Named(new QWidget(Splitter), "PnlGrid");
    auto* GridLay = new QVBoxLayout(PnlGrid);
    GridLay->setContentsMargins(0, 0, 0, 0);
    Grid = Named(new TkmDBGridEx(PnlGrid), "Grid");
    // The preview of the data set shows its titles and several rows of it, below the steps.
    constexpr int PreviewRows = 5;
    // Room for six row heights, the title row and five records, plus both frame edges, a
    // horizontal scroll bar and a little slack.
    Grid->setMinimumHeight(Grid->DefaultRowHeight() * (PreviewRows + 1) + 2 * Grid->frameWidth() +
                           Grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Grid) + 4);
    GridLay->addWidget(Grid);
    GridSource = new TDataSource(this);
    Grid->SetDataSource(GridSource);
    Grid->SetReadOnly(true);
    Grid->OnColEnter = [this](QObject*) { GridColEnter(); };
    Splitter->setChildrenCollapsible(false);
    Splitter->setStretchFactor(0, 3);
    Splitter->setStretchFactor(1, 1);
    Main->addWidget(Splitter, 1);
    auto* Buttons = new QHBoxLayout();
    BackBtn = Named(new TKMButton(this), "BackBtn");
    NextBtn = Named(new TKMButton(this), "NextBtn");
    CancelBtn = Named(new TKMButton(this), "CancelBtn");
    HelpBtn = Named(new TKMButton(this), "HelpBtn");
    BackBtn->setText(Lang(4, "< &Back"));
    CancelBtn->setText(Lang(1, "Cancel"));
    HelpBtn->setText(Lang(2, "&Help"));
    NextBtn->setDefault(true);
    {
        // The default button is drawn bold and carries "Next" or "Finish": wide enough for both.
        QFont Bold = NextBtn->font();
        Bold.setBold(true);
        const QFontMetrics M(Bold);
        qint32 W = NextBtn->minimumWidth();
        // The ampersands mark shortcut letters and are not drawn, so they are removed before
        // measuring. The wider of the two captions counts, which keeps the button from changing
        // its width at the last step.
        for (const QString& T : {Lang(3, "&Next >"), Lang(17, "&Finish")})
            W = std::max(W, M.horizontalAdvance(QString(T).remove(QLatin1Char('&'))) + 2 * M.averageCharWidth() + 8);
        NextBtn->setMinimumWidth(W);
        // The maximum is raised only where it would be below the new minimum.
        if (NextBtn->maximumWidth() < W)
            NextBtn->setMaximumWidth(W);
    }
    Buttons->addStretch();
    for (TKMButton* B : {BackBtn, NextBtn, CancelBtn, HelpBtn})
        Buttons->addWidget(B);
    Buttons->addStretch();
    Buttons->addWidget(new QSizeGrip(this), 0, Qt::AlignBottom | Qt::AlignRight);
    Main->addLayout(Buttons);
    connect(BackBtn, &QPushButton::clicked, this, [this] { BackBtnClick(); });
    // Errors of opening a data set or storing the report are shown; the step stays.
    connect(NextBtn, &QPushButton::clicked, this, [this] { Guarded([this] { NextBtnClick(); }); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });

    // --- Database --------------------------------------------------------------------------
    StepDatabase = Named(new QWidget(), "StepDatabase");
    auto* DbLay = new QVBoxLayout(StepDatabase);
    DbSelectPanel = Named(new QWidget(StepDatabase), "DbSelectPanel");
    auto* SelLay = new QGridLayout(DbSelectPanel);
    BtnFolder = Named(new QRadioButton(Lang(20081, "Folder with report files:"), DbSelectPanel), "BtnFolder");
    BtnDatabase = Named(new QRadioButton(Lang(20082, "Database with reports in BLOB fields:"), DbSelectPanel), "BtnDatabase");
    BtnFolder->setChecked(true);
    EdtFolder = Named(new QLineEdit(DbSelectPanel), "EdtFolder");
    // textEdited comes only from typing, not from setText. FTyped therefore records what the user
    // entered and not what the program filled in; Escape asks before throwing that away.
    connect(EdtFolder, &QLineEdit::textEdited, this, [this] { FTyped = true; });
    BtnEdtFolder = MakeDots(DbSelectPanel, "BtnEdtFolder");
    SelLay->addWidget(BtnFolder, 0, 0, 1, 2);
    SelLay->addWidget(EdtFolder, 1, 0);
    SelLay->addWidget(BtnEdtFolder, 1, 1);
    SelLay->addWidget(BtnDatabase, 2, 0, 1, 2);
    // Stays hidden for a new report; SetupRepositoryWizard shows it.
    DbSelectPanel->hide();
    DbLay->addWidget(DbSelectPanel);
    // The two choices exclude each other, so this one signal reports a change in either direction.
    connect(BtnFolder, &QRadioButton::toggled, this, [this] { BtnFolderClick(); });
    connect(BtnEdtFolder, &QToolButton::clicked, this, [this] { BtnEdtFolderClick(); });

    DSPanel = Named(new QWidget(StepDatabase), "DSPanel");
    auto* DsLay = new QGridLayout(DSPanel);
    DsLay->setContentsMargins(0, 0, 0, 0);
    Label1 = MakeLabel(DSPanel, "Label1", Lang(143, "Database:"));
    DSCombo = Named(new TKMCombobox(DSPanel), "DSCombo");
    DSCombo->SetReadOnly(true);
    DSCombo->setMaxVisibleItems(16);
    DSCombo->OnDrawItem = [this](QObject*, QPainter& Canvas, qint32 Index, const QRect& Rect, TOwnerDrawState State) {
        DrawDatabaseComboItem(DSCombo, Canvas, Index, Rect, State);
    };
    DSCombo->setToolTip(Lang(552, "Database"));
    DSComboBtn = MakeDots(DSPanel, "DSComboBtn");
    DSComboBtn->setToolTip(Lang(20010, "Open a database"));
    Label1->setBuddy(DSCombo);
    auto* Info = new QHBoxLayout();
    LblInterface = MakeLabel(DSPanel, "LblInterface", QString());
    LblDriver = MakeLabel(DSPanel, "LblDriver", QString());
    LblUserName = MakeLabel(DSPanel, "LblUserName", QString());
    for (QLabel* L : {LblInterface, LblDriver, LblUserName}) {
        L->setStyleSheet(QStringLiteral("color: gray"));
        Info->addWidget(L);
    }
    Info->addStretch();
    Label2 = MakeLabel(DSPanel, "Label2", Lang(551, "Data set:"));
    RBtnQuery = Named(new QRadioButton(Lang(556, "Query"), DSPanel), "RBtnQuery");
    RBtnTable = Named(new QRadioButton(Lang(557, "Table"), DSPanel), "RBtnTable");
    RBtnXml = Named(new QRadioButton(Lang(558, "XML"), DSPanel), "RBtnXml");
    RBtnQuery->setChecked(true);
    // Becomes available only when SelectDB gets a file system database.
    RBtnXml->setEnabled(false);
    auto* Kinds = new QHBoxLayout();
    Kinds->addWidget(Label2);
    for (QRadioButton* B : {RBtnQuery, RBtnTable, RBtnXml}) {
        Kinds->addWidget(B);
        // A change of choice sends two signals, one from the button switched off and one from the
        // button switched on. Only the second is acted on, so the page is arranged once.
        connect(B, &QRadioButton::toggled, this, [this](bool On) {
            if (On)
                RBtnQueryClick();
        });
    }
    Kinds->addStretch();
    OpenTextBtn = Named(new QToolButton(DSPanel), "OpenTextBtn");
    SaveTextBtn = Named(new QToolButton(DSPanel), "SaveTextBtn");
    OpenTextBtn->setText(QStringLiteral("O"));
    SaveTextBtn->setText(QStringLiteral("S"));
    OpenTextBtn->setToolTip(Lang(510, "Open a text file"));
    SaveTextBtn->setToolTip(Lang(511, "Save the text to a file"));
    Kinds->addWidget(OpenTextBtn);
    Kinds->addWidget(SaveTextBtn);
    Memo = Named(new TSQLEdit(DSPanel), "Memo");
    // The editor keeps Escape while its completion list or call tip shows (the next one
    // leaves); otherwise Escape leaves at once.
    SetEscapeTest(Memo, [Memo = Memo] { return Memo->isListActive() || Memo->isCallTipActive(); });
    // The text also changes when a file is loaded or the program sets it. The focus test counts
    // only changes made while the user is in the editor.
    connect(Memo, &QsciScintilla::textChanged, this, [this] {
        if (Memo->hasFocus())
            FTyped = true;
    });
    Memo->setToolTip(Lang(522, "Right-click for more commands"));
    Memo->setTabWidth(2);
    Memo->SetMaxUndo(64);
    Memo->setMarginLineNumbers(0, true);
    Memo->setMarginWidth(0, QStringLiteral("0000"));
    Memo->setCaretLineVisible(true);
    Memo->setCaretLineBackgroundColor(QColor(255, 255, 225));
    Memo->SetSQLCompletionText(QStringLiteral("SELECT"));
    Memo->setAcceptDrops(true);
    Memo->SetSQLCompletion(Settings.SQLCompletion);
    // Field and table names are completed only when completion as a whole is on, whatever their
    // own settings say.
    Memo->SetFNamesCompletion(Settings.SQLCompletion && Settings.FieldNamesCompletion);
    Memo->SetTNamesCompletion(Settings.SQLCompletion && Settings.TableNamesCompletion);
    Label10 = MakeLabel(DSPanel, "Label10", Lang(559, "Table name:"));
    CmbTableName = Named(new TKMCombo(DSPanel), "CmbTableName");
    CmbTableName->setEditable(true);
    Label10->setBuddy(CmbTableName);
    Label10->hide();
    CmbTableName->hide();
    DsLay->addWidget(Label1, 0, 0);
    auto* DbRow = new QHBoxLayout();
    DbRow->addWidget(DSCombo, 1);
    DbRow->addWidget(DSComboBtn);
    DsLay->addLayout(DbRow, 0, 1);
    DsLay->addLayout(Info, 1, 1);
    DsLay->addLayout(Kinds, 2, 0, 1, 2);
    DsLay->addWidget(Memo, 3, 0, 1, 2);
    DsLay->addWidget(Label10, 4, 0);
    DsLay->addWidget(CmbTableName, 4, 1);
    DsLay->setRowStretch(3, 1);
    DbLay->addWidget(DSPanel, 1);
    // activated is sent for a choice by the user only. Code that sets the index, such as FormShow,
    // has to call DSComboChange itself.
    connect(DSCombo, &QComboBox::activated, this, [this] { Guarded([this] { DSComboChange(); }); });
    connect(DSComboBtn, &QToolButton::clicked, this, [this] { Guarded([this] { DSComboBtnClick(); }); });
    connect(OpenTextBtn, &QToolButton::clicked, this, [this] { OpenTextBtnClick(); });
    connect(SaveTextBtn, &QToolButton::clicked, this, [this] { SaveTextBtnClick(); });
    Steps->addTab(StepDatabase, Lang(563, "Database"));

    // --- Fields ----------------------------------------------------------------------------
    StepFields = Named(new QWidget(), "StepFields");
    auto* FLay = new QGridLayout(StepFields);
    Label9 = MakeLabel(StepFields, "Label9", Lang(20086, "Field containing reports:"));
    CmbReportField = Named(new QComboBox(StepFields), "CmbReportField");
    Label9->hide();
    CmbReportField->hide();
    FLay->addWidget(Label9, 0, 0);
    FLay->addWidget(CmbReportField, 0, 2);
    Label3 = MakeLabel(StepFields, "Label3", Lang(20083, "Available fields:"));
    Label4 = MakeLabel(StepFields, "Label4", Lang(20084, "Fields of the report:"));
    Label4->setWordWrap(true);
    FldList = Named(new TCustomListBox(StepFields), "FldList");
    DestFldList = Named(new TCustomListBox(StepFields), "DestFldList");
    const qint32 ItemH = QFontMetrics(font()).height() + 2;
    for (TCustomListBox* L : {FldList, DestFldList}) {
        L->SetItemHeight(ItemH);
        // The list is captured by value along with the form, so that the one drawing routine knows
        // which of the two lists it paints.
        L->OnDrawItem = [this, L](QObject*, QPainter& Canvas, qint32 Index, const QRect& Rect, TOwnerDrawState State) {
            DrawListItem(L, Canvas, Index, Rect, State.testFlag(odSelected));
        };
    }
    FldList->OnClick = [this](QObject*) { FldListClick(); };
    DestFldList->OnClick = [this](QObject*) { DestFldListClick(); };
    connect(FldList, &QListWidget::itemDoubleClicked, this, [this] { FldListDblClick(); });
    connect(DestFldList, &QListWidget::itemDoubleClicked, this, [this] { DestFldListDblClick(); });
    // Keeps the buttons right when the selection moves without a click, for instance after an item
    // was taken out.
    connect(FldList, &QListWidget::currentRowChanged, this, [this] { UpdateFieldButtons(); });
    connect(DestFldList, &QListWidget::currentRowChanged, this, [this] { UpdateFieldButtons(); });
    RightBtn = MakeMoveButton(StepFields, "RightBtn", QStringLiteral(">"));
    LeftBtn = MakeMoveButton(StepFields, "LeftBtn", QStringLiteral("<"));
    AllBtn = MakeMoveButton(StepFields, "AllBtn", QStringLiteral(">>"));
    ClearBtn = MakeMoveButton(StepFields, "ClearBtn", QStringLiteral("<<"));
    UpBtn = MakeMoveButton(StepFields, "UpBtn", QString(), DialogControls::ciUp);
    DownBtn = MakeMoveButton(StepFields, "DownBtn", QString(), DialogControls::ciDown);
    AddExprBtn = MakeMoveButton(StepFields, "AddExprBtn", QStringLiteral("f+"));
    EditExprBtn = MakeMoveButton(StepFields, "EditExprBtn", QStringLiteral("f"));
    DelExprBtn = MakeMoveButton(StepFields, "DelExprBtn", QStringLiteral("f-"));
    auto* Move = new QVBoxLayout();
    Move->addStretch();
    for (TkmSoftButton* B : {RightBtn, LeftBtn, AllBtn, ClearBtn})
        Move->addWidget(B);
    Move->addStretch();
    auto* Order = new QHBoxLayout();
    for (TkmSoftButton* B : {UpBtn, DownBtn, AddExprBtn, EditExprBtn, DelExprBtn})
        Order->addWidget(B);
    Order->addStretch();
    FLay->addWidget(Label3, 1, 0);
    FLay->addWidget(Label4, 1, 2);
    FLay->addWidget(FldList, 2, 0, 2, 1);
    FLay->addLayout(Move, 2, 1);
    FLay->addWidget(DestFldList, 2, 2);
    FLay->addLayout(Order, 3, 2);
    FLay->setColumnStretch(0, 1);
    FLay->setColumnStretch(2, 1);
    RightBtn->OnClick = [this](QObject*) { RightBtnClick(); };
    LeftBtn->OnClick = [this](QObject*) { LeftBtnClick(); };
    AllBtn->OnClick = [this](QObject*) { AllBtnClick(); };
    ClearBtn->OnClick = [this](QObject*) { ClearBtnClick(); };
    UpBtn->OnClick = [this](QObject*) { UpBtnClick(); };
    DownBtn->OnClick = [this](QObject*) { DownBtnClick(); };
    // The number tells AddExprBtnClick what to do: 0 adds, 1 edits the selected expression, 2
    // deletes it.
    AddExprBtn->OnClick = [this](QObject*) { AddExprBtnClick(0); };
    EditExprBtn->OnClick = [this](QObject*) { AddExprBtnClick(1); };
    DelExprBtn->OnClick = [this](QObject*) { AddExprBtnClick(2); };
    connect(CmbReportField, &QComboBox::currentIndexChanged, this, [this] { CmbReportFieldChange(); });
    UpBtn->setToolTip(Lang(20166, "Move up"));
    DownBtn->setToolTip(Lang(20167, "Move down"));
    RightBtn->setToolTip(Lang(40955, "Add the selected field"));
    LeftBtn->setToolTip(Lang(40956, "Remove the selected field"));
    AllBtn->setToolTip(Lang(40957, "Add all fields"));
    ClearBtn->setToolTip(Lang(40958, "Remove all fields"));
    AddExprBtn->setToolTip(Lang(40959, "Add a computed field"));
    EditExprBtn->setToolTip(Lang(40960, "Edit the computed field"));
    DelExprBtn->setToolTip(Lang(40961, "Delete the computed field"));
    Steps->addTab(StepFields, Lang(40636, "Fields"));

    // --- Schema ----------------------------------------------------------------------------
    StepSchema = Named(new QWidget(), "StepSchema");
    auto* SLay = new QVBoxLayout(StepSchema);
    SchemeCombo = Named(new QComboBox(StepSchema), "SchemeCombo");
    const char* SchemeDefaults[6] = {"Table Look Modern", "Table Look Classic", "Elegant", "Shadowed", "Rounded", "Grayed"};
    // The position in this box is passed on as the scheme number, to the preview picture and to
    // BuildDefaultReport, so the order of the names matters.
    for (qint32 I = 0; I < 6; ++I)
        SchemeCombo->addItem(Lang(20363 + I, SchemeDefaults[I]));
    Image1 = Named(new QLabel(StepSchema), "Image1");
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setMinimumHeight(120);
    SLay->addWidget(SchemeCombo);
    SLay->addWidget(Image1, 1);
    connect(SchemeCombo, &QComboBox::currentIndexChanged, this, [this] { SchemeComboChange(); });
    Steps->addTab(StepSchema, Lang(20362, "Schema"));

    // --- Printer ---------------------------------------------------------------------------
    StepPrinter = Named(new QWidget(), "StepPrinter");
    auto* PLay = new QFormLayout(StepPrinter);
    PrnCombo = Named(new QComboBox(StepPrinter), "PrnCombo");
    SelectPrnCheck = Named(new QCheckBox(Lang(40640, "Select printer"), StepPrinter), "SelectPrnCheck");
    DuplexCombo = Named(new QComboBox(StepPrinter), "DuplexCombo");
    PaperSourceEdit = Named(new QComboBox(StepPrinter), "PaperSourceEdit");
    PaperSourceEdit->setEditable(true);
    PLay->addRow(Colon(40004, "Printer"), PrnCombo);
    PLay->addRow(QString(), SelectPrnCheck);
    PLay->addRow(Colon(40013, "Duplex"), DuplexCombo);
    PLay->addRow(Colon(40014, "Paper source"), PaperSourceEdit);
    connect(PrnCombo, &QComboBox::currentIndexChanged, this, [this] { PrnComboChange(); });
    Steps->addTab(StepPrinter, Lang(40004, "Printer"));

    // --- Page ------------------------------------------------------------------------------
    StepPage = Named(new QWidget(), "StepPage");
    auto* PgLay = new QGridLayout(StepPage);
    auto* MarginsBox = Named(new QGroupBox(Lang(40034, "Margins"), StepPage), "MarginsBox");
    auto* MLay = new QGridLayout(MarginsBox);
    // The order left, right, top, bottom fixes which edit is which: the index becomes the Tag of
    // the arrow buttons, and CheckNumbers reads Edit1 to Edit4 in the same order. The label ids
    // below do not run in that order, bottom has the lowest.
    QLineEdit** MarginEdits[4] = {&Edit1, &Edit2, &Edit3, &Edit4};
    const qint32 MarginLabels[4] = {40036, 40037, 40038, 40035};
    const char* MarginDefaults[4] = {"Left", "Right", "Top", "Bottom"};
    // Makes the arrow pair of a number with decimals. Tags 0 to 3 are the margins and 4 is the
    // column space, whose buttons carry the number 7 in their names like the edit they belong to;
    // Tag 0 gives "UpDown1Up".
    auto UpDownPair = [this](QWidget* Parent, qint32 Tag, QHBoxLayout* Lay) {
        UpDownUp[Tag] = Named(new QToolButton(Parent), "UpDownUp");
        UpDownDown[Tag] = Named(new QToolButton(Parent), "UpDownDown");
        UpDownUp[Tag]->setObjectName(QStringLiteral("UpDown%1Up").arg(Tag == 4 ? 7 : Tag + 1));
        UpDownDown[Tag]->setObjectName(QStringLiteral("UpDown%1Down").arg(Tag == 4 ? 7 : Tag + 1));
        UpDownUp[Tag]->setArrowType(Qt::UpArrow);
        UpDownDown[Tag]->setArrowType(Qt::DownArrow);
        UpDownUp[Tag]->setAutoRepeat(true);
        UpDownDown[Tag]->setAutoRepeat(true);
        Lay->addWidget(UpDownUp[Tag]);
        Lay->addWidget(UpDownDown[Tag]);
        connect(UpDownUp[Tag], &QToolButton::clicked, this, [this, Tag] { UpDownClick(Tag, true); });
        connect(UpDownDown[Tag], &QToolButton::clicked, this, [this, Tag] { UpDownClick(Tag, false); });
    };
    for (qint32 I = 0; I < 4; ++I) {
        *MarginEdits[I] = new QLineEdit(QStringLiteral("14"), MarginsBox);
        (*MarginEdits[I])->setObjectName(QStringLiteral("Edit%1").arg(I + 1));
        auto* Row = new QHBoxLayout();
        Row->addWidget(*MarginEdits[I]);
        UpDownPair(MarginsBox, I, Row);
        auto* Caption = new QLabel(Lang(MarginLabels[I], MarginDefaults[I]).trimmed(), MarginsBox);
        // A glyph drawn from a fallback font can be wider than the label's own metrics say
        // ("Верхнє"): room for one more character.
        Caption->setMinimumWidth(Caption->sizeHint().width() + Caption->fontMetrics().averageCharWidth());
        MLay->addWidget(Caption, I, 0);
        MLay->addLayout(Row, I, 1);
    }
    ClearMarginsCheck = Named(new QCheckBox(Lang(40031, "Clear Margins"), MarginsBox), "ClearMarginsCheck");
    ClearMarginsCheck->setChecked(true);
    MLay->addWidget(ClearMarginsCheck, 4, 0, 1, 2);
    auto* OrientBox = Named(new QGroupBox(Lang(40039, "Orientation"), StepPage), "OrientBox");
    auto* OLay = new QHBoxLayout(OrientBox);
    auto* OCol = new QVBoxLayout;
    PortraitBtn = Named(new QRadioButton(Lang(40084, "Portrait"), OrientBox), "Portrait");
    LandscapeBtn = Named(new QRadioButton(Lang(40085, "Landscape"), OrientBox), "Landscape");
    OCol->addWidget(PortraitBtn);
    OCol->addWidget(LandscapeBtn);
    OLay->addLayout(OCol);
    // The picture of the chosen orientation, beside the two choices.
    PortraitImage = Named(new QLabel(OrientBox), "PortraitImage");
    PortraitImage->setPixmap(QPixmap::fromImage(PagePicture(false)));
    LandscapeImage = Named(new QLabel(OrientBox), "LandscapeImage");
    LandscapeImage->setPixmap(QPixmap::fromImage(PagePicture(true)));
    OLay->addWidget(PortraitImage);
    OLay->addWidget(LandscapeImage);
    OLay->addStretch();
    connect(LandscapeBtn, &QRadioButton::toggled, this, [this] { OrientBoxClick(); });
    PortraitBtn->setChecked(true);
    // Landscape was never checked, so checking Portrait sends no signal from it. This call shows
    // the first picture and hides the other.
    OrientBoxClick();
    PaperSizeEdit = Named(new QComboBox(StepPage), "PaperSizeEdit");
    PaperSizeEdit->setEditable(true);
    auto ReadOnlyNumber = [](QWidget* Parent, const char* Name, const QString& Text) {
        auto* E = Named(new QLineEdit(Text, Parent), Name);
        E->setReadOnly(true);
        return E;
    };
    Edit6 = ReadOnlyNumber(StepPage, "Edit6", QStringLiteral("1"));
    Edit7 = ReadOnlyNumber(StepPage, "Edit7", QStringLiteral("0"));
    Edit5 = ReadOnlyNumber(StepPage, "Edit5", QStringLiteral("0"));
    auto IntUpDown = [this](QLineEdit* E, qint32 Min, qint32 Max, QToolButton*& Up, QToolButton*& Down, QHBoxLayout* Lay,
                            const char* UpName, const char* DownName) {
        Up = Named(new QToolButton(E->parentWidget()), UpName);
        Down = Named(new QToolButton(E->parentWidget()), DownName);
        Up->setArrowType(Qt::UpArrow);
        Down->setArrowType(Qt::DownArrow);
        Lay->addWidget(E);
        Lay->addWidget(Up);
        Lay->addWidget(Down);
        // An unreadable text counts as the lower limit, and the result is held within the range:
        // one column stepped down stays 1, and 100 stepped up stays 100. The lambda copies its
        // limits because it outlives this helper call.
        auto Step = [E, Min, Max](qint32 D) {
            bool Ok = false;
            const qint32 V = E->text().toInt(&Ok);
            E->setText(QString::number(qBound(Min, (Ok ? V : Min) + D, Max)));
        };
        connect(Up, &QToolButton::clicked, this, [Step] { Step(1); });
        connect(Down, &QToolButton::clicked, this, [Step] { Step(-1); });
    };
    auto* ColRow = new QHBoxLayout();
    IntUpDown(Edit6, 1, 100, UpDown6Up, UpDown6Down, ColRow, "UpDown6Up", "UpDown6Down");
    auto* SpaceRow = new QHBoxLayout();
    SpaceRow->addWidget(Edit7);
    // The column space may have decimals, so it uses the margin kind of arrows with Tag 4 and not
    // the whole-number kind.
    UpDownPair(StepPage, 4, SpaceRow);
    auto* RecRow = new QHBoxLayout();
    IntUpDown(Edit5, 0, 1000, UpDown5Up, UpDown5Down, RecRow, "UpDown5Up", "UpDown5Down");
    auto* Others = new QFormLayout();
    Others->addRow(Colon(40041, "Paper size"), PaperSizeEdit);
    Others->addRow(Colon(40032, "Columns"), ColRow);
    Others->addRow(Colon(40033, "Column space (mm)"), SpaceRow);
    Others->addRow(Named(new QLabel(Lang(40637, "Maximal record count per page:") + QLatin1Char('\n') +
                                        Lang(40638, "(0 means no limit)"),
                                    StepPage),
                         "Label17"),
                   RecRow);
    PgLay->addWidget(MarginsBox, 0, 0);
    PgLay->addWidget(OrientBox, 0, 1);
    PgLay->addLayout(Others, 1, 0, 1, 2);
    PgLay->setRowStretch(2, 1);
    Steps->addTab(StepPage, Lang(40402, "Page"));

    // --- Report properties -----------------------------------------------------------------
    StepProperties = Named(new QWidget(), "StepProperties");
    auto* PrLay = new QVBoxLayout(StepProperties);
    Pages = Named(new QTabWidget(StepProperties), "Pages");
    PrLay->addWidget(Pages);
    auto* Sheet1 = new QWidget();
    auto* S1 = new QFormLayout(Sheet1);
    CharsetCombo = Named(new QComboBox(Sheet1), "CharsetCombo");
    // The position in this box selects the number in CharsetCodes, so both lists must keep the
    // same order: "Cyrillic" at position 15 stands for CharsetCodes[15], which is 204.
    CharsetCombo->addItems({QStringLiteral("ANSI"), QStringLiteral("Default"), QStringLiteral("Symbol"),
                            QStringLiteral("Macintosh"), QStringLiteral("Shift-jis"), QStringLiteral("Hangeul"),
                            QStringLiteral("Johab"), QStringLiteral("GB2312"), QStringLiteral("ChineseBig5"),
                            QStringLiteral("Greek"), QStringLiteral("Turkish"), QStringLiteral("Vietnamese"),
                            QStringLiteral("Hebrew"), QStringLiteral("Arabic"), QStringLiteral("Baltic"),
                            QStringLiteral("Cyrillic"), QStringLiteral("Thai"), QStringLiteral("EastEurope"),
                            QStringLiteral("OEM")});
    AuthorEdit = Named(new QLineEdit(Sheet1), "AuthorEdit");
    FormatCombo = Named(new QComboBox(Sheet1), "FormatCombo");
    DocTitleEdit = Named(new QLineEdit(QStringLiteral("kmReport"), Sheet1), "DocTitleEdit");
    DescrMemo = Named(new QPlainTextEdit(Sheet1), "DescrMemo");
    TitleMemo = Named(new QPlainTextEdit(Sheet1), "TitleMemo");
    // Tab moves on to the next control here instead of putting a tab character into the text.
    DescrMemo->setTabChangesFocus(true);
    TitleMemo->setTabChangesFocus(true);
    S1->addRow(Named(new QLabel(Lang(20461, "Character set:"), Sheet1), "Label8"), CharsetCombo);
    S1->addRow(Colon(40010, "Author"), AuthorEdit);
    S1->addRow(Colon(40011, "Format"), FormatCombo);
    S1->addRow(Colon(40012, "Document title"), DocTitleEdit);
    S1->addRow(Colon(40001, "Description"), DescrMemo);
    S1->addRow(Colon(40405, "Report title"), TitleMemo);
    Pages->addTab(Sheet1, Lang(20361, "Report"));
    auto* Sheet2 = new QWidget();
    auto* S2 = new QFormLayout(Sheet2);
    QLineEdit** ExprEdits[3] = {&Expr1Edit, &Expr2Edit, &Expr3Edit};
    QToolButton** ExprBtns[3] = {&Expr1Btn, &Expr2Btn, &Expr3Btn};
    // The index doubles as the Tag of ExprBtnClick, and the object names and captions count from
    // 1.
    for (qint32 I = 0; I < 3; ++I) {
        *ExprEdits[I] = new QLineEdit(Sheet2);
        (*ExprEdits[I])->setObjectName(QStringLiteral("Expr%1Edit").arg(I + 1));
        *ExprBtns[I] = MakeDots(Sheet2, "ExprBtn");
        (*ExprBtns[I])->setObjectName(QStringLiteral("Expr%1Btn").arg(I + 1));
        (*ExprBtns[I])->setToolTip(Lang(40632, "Expression Builder"));
        connect(*ExprBtns[I], &QToolButton::clicked, this, [this, I] { ExprBtnClick(I); });
        auto* Row = new QHBoxLayout();
        Row->addWidget(*ExprEdits[I]);
        Row->addWidget(*ExprBtns[I]);
        S2->addRow(Lang(40002, "Grouping expression") + QStringLiteral(" %1:").arg(I + 1), Row);
    }
    GroupHeaderCheck = Named(new QCheckBox(Lang(20372, "Group headers"), Sheet2), "GroupHeaderCheck");
    GroupFooterCheck = Named(new QCheckBox(Lang(20373, "Group footers"), Sheet2), "GroupFooterCheck");
    S2->addRow(GroupHeaderCheck);
    S2->addRow(GroupFooterCheck);
    Pages->addTab(Sheet2, Lang(20371, "Groups"));
    auto* Sheet3 = new QWidget();
    auto* S3 = new QVBoxLayout(Sheet3);
    SummaryCheck = Named(new QCheckBox(Lang(20382, "Report totals"), Sheet3), "SummaryCheck");
    PageSummaryCheck = Named(new QCheckBox(Lang(20383, "Page totals"), Sheet3), "PageSummaryCheck");
    PageNumCheck = Named(new QCheckBox(Lang(20384, "Page numbers"), Sheet3), "PageNumCheck");
    RepFileCheck = Named(new QCheckBox(Lang(20385, "Template file name"), Sheet3), "RepFileCheck");
    for (QCheckBox* C : {SummaryCheck, PageSummaryCheck, PageNumCheck, RepFileCheck})
        S3->addWidget(C);
    S3->addStretch();
    Pages->addTab(Sheet3, Lang(20381, "Other"));
    Steps->addTab(StepProperties, Lang(40079, "Report Properties"));

    // --- Repository name -------------------------------------------------------------------
    StepReposName = Named(new QWidget(), "StepReposName");
    auto* RLay = new QVBoxLayout(StepReposName);
    LblName = MakeLabel(StepReposName, "LblName", Lang(20079, "Repository name:"));
    EdtName = Named(new QLineEdit(StepReposName), "EdtName");
    connect(EdtName, &QLineEdit::textEdited, this, [this] { FTyped = true; });
    LblName->setBuddy(EdtName);
    RLay->addWidget(LblName);
    RLay->addWidget(EdtName);
    RLay->addStretch();
    Steps->addTab(StepReposName, Lang(20080, "Repository Name"));
    // The repository name belongs to the other role, so the page is hidden until
    // SetupRepositoryWizard shows it.
    Steps->setTabVisible(pgReposName, false);

    // --- Defaults --------------------------------------------------------------------------
    UpdateStepButtons(1, 6);
    SkinFormControls(this);
    SchemeComboChange();
    // The stored value is held within the 19 entries, 0 to 18, so a damaged setting still selects
    // a character set.
    CharsetCombo->setCurrentIndex(qBound(0, Settings.DefaultCharset, 18));
    PageNumCheck->setChecked(Settings.ReportPageNumbering);
    RepFileCheck->setChecked(Settings.ReportIncludeTemplateFile);
    {
        QStringList Printers;
        if (WizardHost)
            WizardHost->PropertyValueList(4, Printers);
        // Filling the box would otherwise call PrnComboChange for the first entry and again for
        // the chosen one, asking a printer for its papers each time. The one call after this block
        // is enough.
        const QSignalBlocker Block(PrnCombo);
        PrnCombo->addItems(Printers);
        const QStringList& Installed = Printer().Printers();
        const qsizetype Current = Installed.isEmpty() ? -1 : Installed.indexOf(Printer().PrinterName());
        // If the current printer is not among the installed ones, the last entry is selected. An
        // empty box gives -1, no selection.
        PrnCombo->setCurrentIndex(Current < 0 ? PrnCombo->count() - 1 : qint32(Current));
    }
    PrnComboChange();
    {
        QStringList Formats;
        if (WizardHost)
            WizardHost->PropertyValueList(11, Formats);
        FormatCombo->addItems(Formats);
        FormatCombo->setCurrentIndex(0);
        QStringList Duplex;
        if (WizardHost)
            WizardHost->PropertyValueList(13, Duplex);
        DuplexCombo->addItems(Duplex);
        // Found by its text and not by position. When the word is missing nothing is selected, and
        // Finish treats that like no duplex setting.
        DuplexCombo->setCurrentIndex(DuplexCombo->findText(Lang(40428, "(none)")));
    }
    // Created without an owner; the destructor deletes it, and Finish may replace it by a fresh
    // one.
    R = new TKMReport(nullptr);
    // The key handling of the editor, the table box and the lists, once every control exists.
    for (QObject* O : std::initializer_list<QObject*>{Memo, Memo->viewport(), CmbTableName, FldList, DestFldList})
        O->installEventFilter(this);
    UpdateMRUDBList();
    UpdateFieldButtons();
    // Comes last, when the editor and the database box are complete. The destructor undoes it with
    // two null pointers.
    if (WizardHost)
        WizardHost->AttachWizardEditor(Memo, DSCombo);
}

// Turns the finished report wizard into the repository wizard. It must run before the form is
// first shown, because FormShow and the steps decide by WizardType.
void TAddWizardFrm::SetupRepositoryWizard()
{
    WizardType = awtRepository;
    setWindowTitle(Lang(20080, "New Report Repository"));
    for (TkmSoftButton* B : {AddExprBtn, EditExprBtn, DelExprBtn})
        B->hide();
    Label4->setText(Lang(20085, "Key fields:") + QLatin1Char('\n') + Lang(20087, "(they find a report's row)"));
    DbSelectPanel->show();
    Label9->show();
    CmbReportField->show();
    // All report pages go, the fields page among them; BtnFolderClick brings that one back when
    // the database choice is made, since key fields are picked there.
    for (qint32 P = pgFields; P <= pgProperties; ++P)
        Steps->setTabVisible(P, false);
    Steps->setTabVisible(pgReposName, true);
}

void TAddWizardFrm::UpdateMRUDBList()
{
    // The selection is kept by name, as positions may shift when the list is read anew. A name
    // that is gone leaves nothing selected. Signals are held back because this is no choice by the
    // user.
    const QString Current = DSCombo->currentText();
    const QSignalBlocker Block(DSCombo);
    DSCombo->clear();
    if (ConnectionHost && ConnectionHost->RegisteredDatabases()) {
        QStringList Names;
        ConnectionHost->RegisteredDatabases()->GetAliasList(Names, true);
        DSCombo->addItems(Names);
    }
    DSCombo->setCurrentIndex(DSCombo->findText(Current));
}

void TAddWizardFrm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // A window can be shown more than once, for instance after being minimised. The starting
    // values are set only the first time, so they cannot overwrite what was entered.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TAddWizardFrm::FormShow()
{
    const qint32 Last = DSCombo->findText(Settings.LastAddWizardDBName);
    if (!Settings.LastAddWizardDBName.isEmpty() && Last >= 0) {
        DSCombo->setCurrentIndex(Last);
        // Called by hand, since setting the index does not send activated. Without it the name
        // would be shown while ConnectionAttrs stayed empty.
        DSComboChange();
    }
    if (WizardType == awtRepository)
        BtnFolderClick();
    RBtnQueryClick();
}

// ---------------------------------------------------------------------------------------------
// Database step

bool TAddWizardFrm::IsFileSystemDB() const
{
    return ConnectionAttrs->DBInterface() == dbtFileSystem;
}

// Makes a database the current one for the wizard. An unknown database is registered first, then
// the box is refilled so that it contains the name, then the attributes are taken over and the
// kinds of data set are adjusted. The table names kept in Attrs are dropped from it.
void TAddWizardFrm::SelectDB(TConnectionAttrs* Attrs)
{
    const QString Name = Attrs->Name();
    Attrs->DeleteParam(cprTableNames);
    TDBConnectionInfoList* List = ConnectionHost ? ConnectionHost->RegisteredDatabases() : nullptr;
    if (List && List->IndexOfName(Name) < 0) {
        // A new database goes just before the newest entry, as in the main window.
        const int Count = List->Count();
        // With three entries the new one goes to index 2, just before the last; an empty list
        // takes it at 0.
        List->Insert(Count > 0 ? Count - 1 : 0, Attrs);
    }
    UpdateMRUDBList();
    ConnectionAttrs->Assign(Attrs);
    {
        const QSignalBlocker Block(DSCombo);
        const qint32 Item = DSCombo->findText(Name);
        if (Item >= 0)
            DSCombo->setCurrentIndex(Item);
        else
            DSCombo->setEditText(Name);
    }
    DSCombo->setToolTip(Name);
    if (WizardHost)
        WizardHost->UpdateDbInfoLabels(ConnectionAttrs, LblInterface, LblDriver, LblUserName);
    CmbTableName->clear();
    // The table names belonged to the former database; with the box empty and the flag off, the
    // next press on the box fetches them again.
    FTableListLoaded = false;
    const bool FileSystem = IsFileSystemDB();
    const bool Enabled = WizardType == awtReport || BtnDatabase->isChecked();
    RBtnQuery->setEnabled(Enabled && !FileSystem);
    RBtnTable->setEnabled(Enabled && !FileSystem);
    RBtnXml->setEnabled(Enabled && FileSystem);
    // Changing the choice sends the toggled signal, which lets RBtnQueryClick show the matching
    // controls. XML goes with a file system database only, so it is also left again when another
    // kind of database is chosen.
    if (FileSystem)
        RBtnXml->setChecked(true);
    else if (RBtnXml->isChecked())
        RBtnQuery->setChecked(true);
}

// Takes the registered database with the name in the box. An empty or unregistered name changes
// nothing, and ConnectionAttrs keeps its former database.
void TAddWizardFrm::DSComboChange()
{
    const QString Name = DSCombo->currentText().trimmed();
    if (Name.isEmpty() || !ConnectionHost || !ConnectionHost->RegisteredDatabases())
        return;
    TDBConnectionInfoList* List = ConnectionHost->RegisteredDatabases();
    const int Index = List->IndexOfName(Name);
    if (Index < 0)
        return;
    TDBConnectionInfo* Info = List->GetItem(Index);
    if (IsADOXmlWithoutConnectionString(*Info)) {
        ShowPrompt(Lang(45, "This database has no connection string."), MB_OK, MB_ICONERROR);
        // The refused database must not stay on display as if it were chosen.
        DSCombo->setCurrentIndex(-1);
        return;
    }
    SelectDB(Info->ConnectionAttrs());
}

void TAddWizardFrm::DSComboBtnClick()
{
    DSCombo->setFocus();
    TConnectionAttrs Attrs;
    // The dialog gets the wizard's translator, so that it names the connection attributes in the
    // same way.
    Attrs.OnTranslateConnectionAttrName = ConnectionAttrs->OnTranslateConnectionAttrName;
    quint8 OpenKind = 0;
    QString Name;
    if (ShowOpenDatabaseDialog(this, StrToDbKind(Settings.LastDbKind), false, false, true, 1,
                               {dbtADO, dbtFireDAC, dbtIB, dbtFileSystem}, OpenKind, Name, Attrs, false))
        SelectDB(&Attrs);
}

// Arranges the page for the chosen kind of data set. Query and XML share the text editor, a table
// has the name box instead, and XML has no preview grid.
void TAddWizardFrm::RBtnQueryClick()
{
    const bool Table = RBtnTable->isChecked();
    Memo->setVisible(!Table);
    OpenTextBtn->setVisible(!Table);
    SaveTextBtn->setVisible(!Table);
    Label10->setVisible(Table);
    CmbTableName->setVisible(Table);
    PnlGrid->setVisible(!RBtnXml->isChecked());
    if (isVisible()) {
        if (Table && CmbTableName->isEnabled())
            CmbTableName->setFocus();
        else if (!Table && Memo->isEnabled())
            Memo->setFocus();
    }
}

// Loads the table names when the box is first pressed, because asking a database can take long. A
// box with entries or a finished loading is left alone; after an error the flag stays off, so the
// next press tries again.
void TAddWizardFrm::CmbTableNameDropDown()
{
    if (CmbTableName->count() > 0 || FTableListLoaded || !WizardHost)
        return;
    QStringList Tables;
    QString ErrorMsg;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        WizardHost->WizardTableList(DSCombo->currentText().trimmed(), Tables, ErrorMsg);
        // The wait cursor ends before a possible error message, so the message is shown with the
        // normal one.
        QApplication::restoreOverrideCursor();
    }
    FTableListLoaded = ErrorMsg.isEmpty();
    // Adding items to an empty box selects the first of them, which would replace what the user
    // had typed. The text is therefore saved and put back.
    const QString Current = CmbTableName->currentText();
    CmbTableName->addItems(Tables);
    CmbTableName->setCurrentText(Current);
    if (!ErrorMsg.isEmpty())
        ShowPrompt(ErrorMsg, MB_OK, MB_ICONERROR);
}

void TAddWizardFrm::MemoDropFiles(const QStringList& Files)
{
    // Only the first of several dropped files is loaded; the editor holds one text.
    if (!Files.isEmpty() && WizardHost)
        WizardHost->LoadEditorFile(Memo, Files.first());
}

void TAddWizardFrm::OpenTextBtnClick()
{
    if (!WizardHost)
        return;
    const QString Name = WizardHost->AskSQLFileToOpen();
    if (!Name.isEmpty())
        WizardHost->LoadEditorFile(Memo, Name);
}

void TAddWizardFrm::SaveTextBtnClick()
{
    if (WizardHost)
        WizardHost->SaveEditorText(Memo);
}

void TAddWizardFrm::BtnFolderClick()
{
    const bool Folder = BtnFolder->isChecked();
    // In the repository role key fields are needed only for a database, so the folder choice skips
    // that page.
    Steps->setTabVisible(pgFields, WizardType == awtReport || !Folder);
    EdtFolder->setEnabled(Folder);
    BtnEdtFolder->setEnabled(Folder);
    for (QWidget* W : std::initializer_list<QWidget*>{DSCombo, DSComboBtn, Memo, OpenTextBtn, SaveTextBtn, RBtnQuery,
                                                       RBtnTable, RBtnXml, Label1, Label2, Label10, CmbTableName})
        W->setEnabled(!Folder);
    // The loop above has just enabled all three kinds of data set. This narrows them to those that
    // fit the database; with no database chosen query and table stay available.
    if (!Folder) {
        const bool FileSystem = !DSCombo->currentText().trimmed().isEmpty() && IsFileSystemDB();
        RBtnXml->setEnabled(FileSystem);
        RBtnQuery->setEnabled(!FileSystem);
        RBtnTable->setEnabled(!FileSystem);
    }
    if (isVisible())
        (Folder ? static_cast<QWidget*>(EdtFolder) : DSCombo)->setFocus();
}

void TAddWizardFrm::BtnEdtFolderClick()
{
    TKMDirDialog Dlg(this);
    if (WizardHost && WizardHost->ReportRepositories()) {
        TkmReportRepositoryList* L = WizardHost->ReportRepositories();
        if (L->ItemIndex() >= 0 && L->GetItem(L->ItemIndex())->IsFolder())
            Dlg.SetDirectory(L->GetItem(L->ItemIndex())->DirectoryName());
    }
    // Comes after the folder of the selected repository, so a folder already typed takes
    // precedence as the starting point.
    if (!EdtFolder->text().trimmed().isEmpty())
        Dlg.SetDirectory(EdtFolder->text().trimmed());
    if (Dlg.Execute())
        EdtFolder->setText(Dlg.Directory());
}

void TAddWizardFrm::SchemeComboChange()
{
    // The look's picture: a small table drawn in the scheme's colours.
    QPixmap Pic(240, 110);
    Pic.fill(Qt::white);
    QPainter P(&Pic);
    static const QColor Heads[6] = {QColor(0, 0, 128), QColor(192, 192, 192), QColor(255, 255, 255),
                                    QColor(128, 128, 128), QColor(200, 220, 255), QColor(220, 220, 220)};
    // No selection, index -1, is drawn like the first scheme.
    const qint32 S = qBound(0, SchemeCombo->currentIndex(), 5);
    P.setPen(Qt::black);
    P.setBrush(Heads[S]);
    if (S == 4)
        P.drawRoundedRect(10, 10, 220, 20, 6, 6);
    else
        P.drawRect(10, 10, 220, 20);
    // The shadow is a grey area moved four pixels right and down from the table. The white area on
    // top leaves only its right and lower edge visible.
    if (S == 3) {
        P.fillRect(14, 34, 220, 70, QColor(160, 160, 160));
        P.fillRect(10, 30, 220, 70, Qt::white);
    }
    P.setBrush(Qt::NoBrush);
    for (qint32 Row = 0; Row < 5; ++Row) {
        // Of the five rows, 1 and 3 get the grey band. The band is filled before the frame is
        // drawn, or it would cover the lines.
        if (S == 5 && Row % 2)
            P.fillRect(10, 30 + Row * 14, 220, 14, QColor(235, 235, 235));
        if (S != 2)
            P.drawRect(10, 30 + Row * 14, 220, 14);
        else
            P.drawLine(10, 44 + Row * 14, 230, 44 + Row * 14);
    }
    // Painting has to end before the pixmap is copied into the label, while no painter is active
    // on it.
    P.end();
    Image1->setPixmap(Pic);
}

void TAddWizardFrm::OrientBoxClick()
{
    const bool Landscape = LandscapeBtn->isChecked();
    LandscapeImage->setVisible(Landscape);
    PortraitImage->setVisible(!Landscape);
}

void TAddWizardFrm::PrnComboChange()
{
    PaperSourceEdit->clear();
    PaperSizeEdit->clear();
    const QStringList& Installed = Printer().Printers();
    if (Installed.isEmpty()) {
        // No printer answers: the standard papers (sizes in tenths of a millimetre) are offered,
        // so that the report still gets a paper of its own.
        static const struct {
            const char* Name;
            qint32 Width, Height;
        } Standard[] = {{"A4", 2100, 2970},   {"Letter", 2159, 2794}, {"Legal", 2159, 3556},
                        {"A3", 2970, 4200},   {"A5", 1480, 2100},     {"B5", 1820, 2570},
                        {"Executive", 1842, 2667}};
        for (const auto& P : Standard)
            PaperSizeEdit->addItem(PaperEntry(QString::fromLatin1(P.Name), P.Width, P.Height));
        // The box selects its first item when it is filled. Clearing that leaves the paper name
        // empty until the user picks one.
        PaperSizeEdit->setCurrentIndex(-1);
        return;
    }
    // A text that names no installed printer gives -1, and the queries below are made with that
    // index.
    const qint32 Index = qint32(Installed.indexOf(PrnCombo->currentText()));
    // A failing printer query is shown and ends here. Whatever entries were added before it
    // remain, and the wizard goes on.
    try {
        TPrinterChoices Bins;
        GetPrinterBinList(Bins, Index);
        for (const TPrinterChoice& B : Bins)
            PaperSourceEdit->addItem(B.Name);
        TPaperInfos Papers;
        GetPrinterPaperInfos(Papers, Index);
        for (const TPaperInfo& P : Papers)
            PaperSizeEdit->addItem(PaperEntry(PaperNameToString(P.papername), P.papersize.x(), P.papersize.y()));
    } catch (const std::exception& E) {
        ShowPrompt(QString::fromUtf8(E.what()), MB_OK, MB_ICONERROR);
    }
    PaperSourceEdit->setCurrentIndex(-1);
    PaperSizeEdit->setCurrentIndex(-1);
}

// Steps one decimal number by a tenth. Margins move between -3000 and 3000, the column space, Tag
// 4, between 0 and 300. The limit is tested before the step, so a column space of 0 cannot go
// down, and a text that is no number starts from 0.
void TAddWizardFrm::UpDownClick(qint32 Tag, bool Up)
{
    QLineEdit* Edits[5] = {Edit1, Edit2, Edit3, Edit4, Edit7};
    QLineEdit* E = Edits[qBound(0, Tag, 4)];
    const double Min = Tag == 4 ? 0 : -3000, Max = Tag == 4 ? 300 : 3000;
    double V = 0;
    if (!TryStrToFloat(E->text(), V, FormatSettings))
        V = 0;
    if (Up && V < Max)
        V += 0.1;
    else if (!Up && V > Min)
        V -= 0.1;
    // Written with the settings Finish reads them with.
    E->setText(Format(QStringLiteral("%f"), {V}, FormatSettings));
}

bool TAddWizardFrm::EditExpressionText(QString& Expr, bool ForFields)
{
    // A handler set on the form replaces the host's editor completely. With neither the result is
    // false, which the callers take as cancelled and leave their text alone.
    if (OnEditExpression)
        return OnEditExpression(Expr, ForFields);
    return WizardHost && WizardHost->EditWizardExpression(Expr, ForFields, R->DataOptions()->DataSourceType(), DS.get(), this);
}

void TAddWizardFrm::ExprBtnClick(qint32 Tag)
{
    QLineEdit* Edits[3] = {Expr1Edit, Expr2Edit, Expr3Edit};
    QLineEdit* E = Edits[qBound(0, Tag, 2)];
    E->setFocus();
    // The editor works on a copy, and the field is written only when the edit was confirmed.
    QString Text = E->text();
    if (EditExpressionText(Text, false))
        E->setText(Text);
}

// ---------------------------------------------------------------------------------------------
// Buttons and steps

void TAddWizardFrm::UpdateStepButtons(qint32 Step, qint32 LastStep)
{
    // Step counts from 1 along the path the user takes and is not the tab index: the name page is
    // step 2 of 2 for a folder and step 3 of 3 for a database.
    BackBtn->setEnabled(Step != 1);
    if (Step != LastStep) {
        NextBtn->setText(Lang(3, "&Next >"));
    } else {
        NextBtn->setText(Lang(17, "&Finish"));
        // A name is proposed only while the field is empty, so going back and forth does not
        // replace one the user has entered.
        if (WizardType == awtRepository && EdtName->text().isEmpty()) {
            if (BtnFolder->isChecked()) {
                EdtName->setText(ProposedFolderName(EdtFolder->text()));
            } else {
                // A table name is put into a small query, so that ProposedDatabaseName finds the
                // table in both cases with the same parser.
                const QString SQL = RBtnTable->isChecked() ? QStringLiteral("select * from ") + DSName : Memo->Text();
                EdtName->setText(ProposedDatabaseName(DSCombo->currentText(), SQL, ConnectionAttrs->DBDriver(),
                                                      CmbReportField->currentText()));
            }
        }
    }
}

void TAddWizardFrm::GoTo(qint32 Page, qint32 Step, qint32 LastStep)
{
    Steps->setCurrentIndex(Page);
    UpdateStepButtons(Step, LastStep);
    // The fields page may have left the button disabled. A caller that moves to that page has to
    // set it again afterwards from CanGoNext.
    NextBtn->setEnabled(true);
}

// Goes one page back along the path of the role. Fields already chosen stay in their lists,
// because nothing is cleared here.
void TAddWizardFrm::BackBtnClick()
{
    switch (Steps->currentIndex()) {
    case pgFields:
        GoTo(pgDatabase, 1, WizardType == awtRepository ? 3 : 6);
        break;
    case pgSchema:
    case pgPrinter:
    case pgPage:
    case pgProperties: {
        // Tab indexes count from 0 and steps from 1, so the index of the current page is also the
        // step number of the one before it: from the printer page, index 3, it goes to page 2 as
        // step 3.
        const qint32 P = Steps->currentIndex();
        GoTo(P - 1, P, 6);
        break;
    }
    case pgReposName:
        if (BtnFolder->isChecked())
            GoTo(pgDatabase, 1, 2);
        else {
            GoTo(pgFields, 2, 3);
            NextBtn->setEnabled(CanGoNext());
        }
        break;
    default:
        break;
    }
}

void TAddWizardFrm::ShowError(const QString& Text, QWidget* Focus)
{
    // The message comes first and the focus after it, so that the cursor stands in the field to
    // correct once the message is closed.
    ShowPrompt(Text, MB_OK, MB_ICONERROR);
    if (Focus)
        Focus->setFocus();
}

// Checks the current page and moves on. Work happens at the database page, the last page of each
// role and the repository's fields page; the others just go forward. A check that fails shows its
// message and leaves the page as it is.
void TAddWizardFrm::NextBtnClick()
{
    // Keyboard accelerators typed in the SQL editor never move the wizard on.
    if (Memo->hasFocus())
        return;
    switch (Steps->currentIndex()) {
    case pgDatabase:
        if (WizardType == awtRepository && BtnFolder->isChecked()) {
            const QString Folder = EdtFolder->text().trimmed();
            // The folder must exist now; the wizard does not create it.
            if (!Folder.isEmpty() && QFileInfo(Folder).isDir())
                GoTo(pgReposName, 2, 2);
            else
                ShowError(Format(Lang(106, "Folder not found: %s"), {Folder}), EdtFolder);
            return;
        }
        DatabaseStepNext();
        return;
    case pgFields:
        if (WizardType == awtRepository)
            FieldsStepRepositoryNext();
        else
            GoTo(pgSchema, 3, 6);
        // No check is needed for a report here, because UpdateFieldButtons keeps the button
        // disabled while no field is chosen.
        return;
    case pgSchema:
        GoTo(pgPrinter, 4, 6);
        return;
    case pgPrinter:
        GoTo(pgPage, 5, 6);
        return;
    case pgPage:
        GoTo(pgProperties, 6, 6);
        // The description is proposed only when there is none, so a second visit to the page does
        // not overwrite the user's text.
        if (DescrMemo->toPlainText().trimmed().isEmpty()) {
            QString Kind = QStringLiteral("Query");
            if (IsFileSystemDB())
                Kind = QStringLiteral("File system");
            else if (DS && QString::fromLatin1(DS->metaObject()->className()).toLower().contains(QLatin1String("table")))
                Kind = QStringLiteral("Table");
            else if (R->DataOptions()->DatasetType() == rdstTable)
                Kind = QStringLiteral("Table");
            DescrMemo->setPlainText(Kind + QStringLiteral(" based report for\r\n") + DSCombo->currentText());
        }
        return;
    case pgProperties:
        Finish();
        return;
    case pgReposName:
        ReposNameNext();
        return;
    default:
        return;
    }
}

// Takes over the database and the data set text, opens the data set and fills the fields page.
// False means that the page stays, after a message where this routine has one to give. An
// exception from opening leaves through the guards to the Guarded call of the button.
bool TAddWizardFrm::DatabaseStepNext()
{
    const bool FileSystem = IsFileSystemDB();
    if (FileSystem && DSCombo->currentText().trimmed().isEmpty())
        DSCombo->setEditText(QStringLiteral("<TEMPLATE_DIR>"));
    if (WizardType == awtRepository && FileSystem) {
        // A table repository needs a data set with a report field: a folder of files has none.
        ShowError(Lang(40962, "A database repository needs a database; choose the folder option for report files."),
                  DSCombo);
        return false;
    }
    TkmReportDataOptions* DO = R->DataOptions();
    const QString CurrentText = RBtnTable->isChecked() ? CmbTableName->currentText().trimmed() : Memo->Text().trimmed();
    // Compares the new choice with what R and DSName still hold from the previous pass, so it must
    // be worked out before they are overwritten below. Going back and on again without a change
    // gives false, and the chosen fields survive.
    const bool Rebuild = ConnectionAttrs->Name() != DSCombo->currentText().trimmed() || DSName != CurrentText ||
                         (DO->DatasetType() == rdstXmlDescription && !RBtnXml->isChecked()) ||
                         (DO->DatasetType() == rdstTable && !RBtnTable->isChecked()) ||
                         (DO->DatasetType() == rdstQuery && !RBtnQuery->isChecked());
    if (RBtnTable->isChecked())
        DO->SetDatasetType(rdstTable);
    else
        DO->SetDatasetType(RBtnXml->isChecked() ? rdstXmlDescription : rdstQuery);
    DSName = CurrentText;
    if (ConnectionAttrs->Name().isEmpty() || DSName.isEmpty()) {
        if (DO->DatasetType() == rdstTable && !ConnectionAttrs->Name().isEmpty())
            ShowError(Lang(74, "Enter a table name."), CmbTableName);
        else
            ShowError(Lang(91, "Choose a database and enter its data set."), nullptr);
        return false;
    }
    // Connection and text are set before the parameters, which UpdateParams takes from this query.
    DO->SetConnectionAttrs(ConnectionAttrs);
    DO->SetDatasetText(DSName);
    if (DO->DatasetType() != rdstQuery) {
        DO->ParamList()->Clear();
    } else {
        DO->UpdateParams();
        // The user is asked for values only when the query has parameters. Cancelling that dialog
        // does not stop the step: the parameter list is emptied and the data set is prepared
        // without it.
        if (DO->ParamList()->Count() > 0) {
            TkmParamList Params(nullptr);
            if (EditReportParams(this, &Params, DSName))
                DO->SetParamList(&Params);
            else
                DO->ParamList()->Clear();
        }
    }
    if (!FileSystem) {
        DO->ConnectionAttrs()->SetModified(false);
        if (!WizardHost)
            return false;
        // The grid and the report let go of the old data set before the host prepares DS, which
        // may put another one in its place.
        GridSource->SetDataSet(nullptr);
        DO->SetDataset(nullptr);
        if (!WizardHost->PrepareReportDataset(DO, DS))
            return false;
    }
    {
        if (WizardHost)
            WizardHost->ShowStatusText(Lang(920, "Opening the data set..."));
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Set up right after the wait cursor, so that cursor and status text are restored on every
        // way out, also when Open throws.
        struct TRestore {
            ~TRestore()
            {
                QApplication::restoreOverrideCursor();
                if (WizardHost)
                    WizardHost->ShowStatusText(QString());
            }
        } Restore;
        if (!FileSystem && DS) {
            GridSource->SetDataSet(DS.get());
            DS->Open();
        }
        // Fields chosen from another data set may not exist in the new one, so the report's list
        // starts empty after a change.
        if (Rebuild)
            DestFldList->ClearItems();
        QStringList Names;
        if (!FileSystem && DS) {
            for (qint32 I = 0; I < DS->FieldCount(); ++I)
                Names << DS->Fields()[I].FieldName();
        } else {
            GetDataSourceFieldNames(Names, dstFolderAndFile);
        }
        FldList->ClearItems();
        // The names are offered again as the field holding the reports, with nothing selected.
        // CanGoNext demands a choice, so the user has to make one.
        if (WizardType == awtRepository) {
            CmbReportField->clear();
            CmbReportField->addItems(Names);
            CmbReportField->setCurrentIndex(-1);
        }
        for (const QString& N : Names) {
            TFieldType Type = ftUnknown;
            qint32 Size = 0;
            if (!FileSystem && DS) {
                // The type comes from the field definitions. A field without a definition is
                // listed as ftUnknown with size 0 instead of being left out.
                const int Def = IndexOfFieldDef(DS.get(), N);
                if (Def >= 0) {
                    Type = DS->FieldDefs()[Def].DataType();
                    Size = DS->FieldDefs()[Def].Size();
                }
            } else {
                Type = GetDataSourceFieldType(N, dstFolderAndFile);
                Size = GetDataSourceFieldSize(N, dstFolderAndFile);
            }
            // Text fields get their length behind the type, as in "NAME : type(20)". The name part
            // is what later steps cut out again, so it has to come first.
            QString Entry = N + NameSep + FieldTypeToStr(Type);
            if (Type == ftString || Type == ftFixedChar || Type == ftWideString)
                Entry += QLatin1Char('(') + QString::number(Size) + QLatin1Char(')');
            FldList->AddItem(Entry);
        }
    }
    GoTo(pgFields, 2, WizardType == awtRepository ? 3 : 6);
    // Must follow GoTo: only with the fields page current does it set the Next button, which GoTo
    // has just enabled, according to the chosen fields.
    UpdateFieldButtons();
    AllBtn->setEnabled(FldList->Count() > 0);
    return true;
}

bool TAddWizardFrm::FieldsStepRepositoryNext()
{
    const QString Field = CmbReportField->currentText();
    bool Holds = false;
    if (DS) {
        const int Def = IndexOfFieldDef(DS.get(), Field);
        if (Def >= 0) {
            // Blob and memo kinds can take a whole report template. A plain string field is
            // accepted from 250 characters on: size 249 is refused, 250 passes.
            const TFieldType T = DS->FieldDefs()[Def].DataType();
            Holds = T == ftBlob || T == ftMemo || T == ftOraClob || T == ftWideMemo ||
                    (T == ftString && DS->FieldDefs()[Def].Size() >= 250);
        }
    }
    if (!Holds) {
        ShowError(Lang(80, "This field cannot hold reports."), CmbReportField);
        return false;
    }
    // A key field finds the row and the report field holds its content, so one field cannot be
    // both. Names are compared without regard to case, and the offending entry is selected for the
    // user.
    for (qint32 I = 0; I < DestFldList->Count(); ++I) {
        if (EntryName(DestFldList->ItemText(I)).compare(Field, Qt::CaseInsensitive) == 0) {
            ShowPrompt(Lang(92, "The report field cannot be a key field."), MB_OK, MB_ICONERROR);
            DestFldList->setFocus();
            DestFldList->SetItemIndex(I);
            DestFldListClick();
            return false;
        }
    }
    GoTo(pgReposName, 3, 3);
    return true;
}

bool TAddWizardFrm::ReposNameNext()
{
    const QString Name = EdtName->text().trimmed();
    if (Name.isEmpty()) {
        ShowError(Lang(99, "Enter a name."), EdtName);
        return false;
    }
    // Names must be unique among the repositories. Without a host or a list there is nothing to
    // compare with, and the name is accepted.
    if (WizardHost && WizardHost->ReportRepositories() && WizardHost->ReportRepositories()->IndexOfName(Name) >= 0) {
        ShowError(Format(Lang(63, "A repository named %s exists already."), {Name}), EdtName);
        return false;
    }
    accept();
    return true;
}

void TAddWizardFrm::CancelBtnClick()
{
    // Esc in the SQL editor does not close the wizard.
    if (Memo->hasFocus())
        return;
    reject();
}

void TAddWizardFrm::HelpBtnClick()
{
    ShowHelpTopic(WizardType == awtRepository ? QStringLiteral("report-repositories") : QStringLiteral("creating-reports"));
}

void TAddWizardFrm::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_Escape) {
        // Escape reaches the window from a control that does not use it (the SQL editor keeps
        // a press only while its completion list shows). What the user entered is not thrown
        // away without asking.
        const bool Entered = Steps->currentIndex() > 0 || FTyped;
        if (Entered && ShowPrompt(Lang(46881, "Cancel the wizard? What you have entered is lost."), MB_YESNO,
                                  MB_ICONQUESTION) != IDYES)
            return;
        reject();
        return;
    }
    // Enter in the SQL editor makes a new line and must not reach the dialog, where it would press
    // the default button.
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && Memo->hasFocus())
        return;
    QDialog::keyPressEvent(Event);
}

// Handles keys and drops for five watched objects before the controls see them. Returning true
// uses the event up; where a branch does not, the event goes on to the control as usual.
bool TAddWizardFrm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == Memo && Event->type() == QEvent::KeyPress) {
        auto* K = static_cast<QKeyEvent*>(Event);
        // Only with a selection; otherwise the key goes on to the editor unchanged.
        if ((K->modifiers() & Qt::ControlModifier) && K->key() == Qt::Key_Slash && Memo->hasSelectedText()) {
            Memo->CommentOrUncommentSelection();
            return true;
        }
        if ((K->modifiers() & Qt::ControlModifier) && K->key() == Qt::Key_F1) {
            HelpBtnClick();
            return true;
        }
        // Escape closes the editor's completion list or call tip; otherwise the editor does
        // not pass it on to this window itself (the dialog keys bring it here, once).
        if (K->key() == Qt::Key_Escape)
            return !(Memo->isListActive() || Memo->isCallTipActive());
    }
    // Drops arrive at the viewport, the inner area of the editor, and not at the editor object
    // itself. Using the event up keeps the editor from inserting the file's address as text.
    if (Watched == Memo->viewport() && Event->type() == QEvent::Drop) {
        auto* D = static_cast<QDropEvent*>(Event);
        if (D->mimeData() && D->mimeData()->hasUrls()) {
            QStringList Files;
            for (const QUrl& U : D->mimeData()->urls())
                if (U.isLocalFile())
                    Files << U.toLocalFile();
            MemoDropFiles(Files);
            D->acceptProposedAction();
            return true;
        }
    }
    // The press comes before the list opens, so the table names are there in time. The event is
    // not used up, and the box opens as usual.
    if (Watched == CmbTableName && Event->type() == QEvent::MouseButtonPress)
        Guarded([this] { CmbTableNameDropDown(); });
    if (Watched == FldList && Event->type() == QEvent::KeyPress) {
        auto* K = static_cast<QKeyEvent*>(Event);
        // Enter adds the selected field, like a double click. Passed on, it would press Next
        // instead.
        if (K->key() == Qt::Key_Return || K->key() == Qt::Key_Enter) {
            FldListDblClick();
            return true;
        }
    }
    // Moving through a list by keyboard makes no click, so the release of the key brings buttons
    // and grid in line.
    if ((Watched == FldList || Watched == DestFldList) && Event->type() == QEvent::KeyRelease)
        (Watched == FldList ? FldListClick() : DestFldListClick());
    return QDialog::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------------------------------------
// Fields step

bool TAddWizardFrm::CanGoNext() const
{
    // A report needs at least one column. A repository needs at least one key field and also the
    // field that holds the reports.
    return DestFldList->Count() > 0 && (WizardType != awtRepository || CmbReportField->currentIndex() >= 0);
}

// Works out the state of the buttons from the lists alone, so it can be called after any change.
// Expressions have their own delete button: the arrow to the left is disabled for them and the
// clear button counts only ordinary fields.
void TAddWizardFrm::UpdateFieldButtons()
{
    const qint32 Dest = DestFldList->ItemIndex();
    const bool DestExpr = Dest >= 0 && IsExpressionEntry(DestFldList->ItemText(Dest));
    RightBtn->setEnabled(FldList->ItemIndex() >= 0);
    LeftBtn->setEnabled(Dest >= 0 && !DestExpr);
    UpBtn->setEnabled(Dest > 0);
    DownBtn->setEnabled(Dest >= 0 && Dest < DestFldList->Count() - 1);
    EditExprBtn->setEnabled(DestExpr);
    DelExprBtn->setEnabled(DestExpr);
    bool AnyField = false;
    for (qint32 I = 0; I < DestFldList->Count() && !AnyField; ++I)
        AnyField = !IsExpressionEntry(DestFldList->ItemText(I));
    ClearBtn->setEnabled(AnyField);
    AllBtn->setEnabled(FldList->Count() > 0);
    // On the other pages the state of Next is not a matter of the field lists, so it is left alone
    // there.
    if (Steps->currentIndex() == pgFields)
        NextBtn->setEnabled(CanGoNext());
}

// Moves the preview to the column of a list entry. It does nothing while the grid is hidden or the
// data set is closed. The column is set only when it differs, and since the list has the focus,
// the grid's own signal does not come back through GridColEnter.
void TAddWizardFrm::SyncGridToEntry(const QString& Entry)
{
    if (!Entry.contains(NameSep) || !PnlGrid->isVisible() || !DS || !DS->Active())
        return;
    const QString Name = EntryName(Entry);
    if (IndexOfFieldDef(DS.get(), Name) < 0)
        return;
    TField* F = DS->FindField(Name);
    if (F && Grid->SelectedField() != F)
        Grid->SetSelectedField(F);
}

void TAddWizardFrm::FldListClick()
{
    UpdateFieldButtons();
    if (FldList->ItemIndex() >= 0)
        SyncGridToEntry(FldList->ItemText(FldList->ItemIndex()));
}

void TAddWizardFrm::FldListDblClick()
{
    // The button's state already says whether there is something to add, so the double click obeys
    // the same rule as the button.
    if (RightBtn->isEnabled())
        RightBtnClick();
}

void TAddWizardFrm::DestFldListClick()
{
    UpdateFieldButtons();
    const qint32 I = DestFldList->ItemIndex();
    if (I >= 0 && !IsExpressionEntry(DestFldList->ItemText(I)))
        SyncGridToEntry(DestFldList->ItemText(I));
}

void TAddWizardFrm::DestFldListDblClick()
{
    if (EditExprBtn->isEnabled())
        AddExprBtnClick(1);
}

void TAddWizardFrm::RightBtnClick()
{
    const qint32 I = FldList->ItemIndex();
    if (I < 0)
        return;
    const QString Entry = FldList->ItemText(I);
    // A field can stand in the report only once. The source list keeps its entries, so this is
    // where a second attempt is noticed.
    if (DestFldList->IndexOf(Entry) >= 0) {
        QApplication::beep();
        return;
    }
    DestFldList->AddItem(Entry);
    UpdateFieldButtons();
    qint32 Next = -1;
    // Selects the nearest field not yet taken, first below, then above. With A, B, C in the list
    // and C already chosen, adding B finds nothing below and selects A. If all are taken the
    // selection is removed and the button goes off.
    for (qint32 J = I + 1; J < FldList->Count() && Next < 0; ++J)
        if (DestFldList->IndexOf(FldList->ItemText(J)) < 0)
            Next = J;
    for (qint32 J = I - 1; J >= 0 && Next < 0; --J)
        if (DestFldList->IndexOf(FldList->ItemText(J)) < 0)
            Next = J;
    FldList->SetItemIndex(Next);
    if (Next < 0)
        FldList->clearSelection();
    RightBtn->setEnabled(Next >= 0);
}

void TAddWizardFrm::LeftBtnClick()
{
    const qint32 I = DestFldList->ItemIndex();
    if (I < 0)
        return;
    // takeItem only removes the item from the list and hands it to the caller, so it must be
    // deleted here.
    delete DestFldList->takeItem(I);
    UpdateFieldButtons();
}

void TAddWizardFrm::AllBtnClick()
{
    // Fields already chosen are passed over, so they keep their place and the missing ones follow
    // in the order of the data set.
    for (qint32 I = 0; I < FldList->Count(); ++I)
        if (DestFldList->IndexOf(FldList->ItemText(I)) < 0)
            DestFldList->AddItem(FldList->ItemText(I));
    FldList->SetItemIndex(-1);
    FldList->clearSelection();
    UpdateFieldButtons();
}

void TAddWizardFrm::ClearBtnClick()
{
    // Runs from the end, because taking an item out moves the later ones up. Expressions stay,
    // since the source list could not bring them back.
    for (qint32 I = DestFldList->Count() - 1; I >= 0; --I)
        if (!IsExpressionEntry(DestFldList->ItemText(I)))
            delete DestFldList->takeItem(I);
    UpdateFieldButtons();
}

void TAddWizardFrm::UpBtnClick()
{
    const qint32 I = DestFldList->ItemIndex();
    if (I <= 0)
        return;
    // The same item is taken out and put back, so nothing has to be deleted. Taking it out changes
    // the selection, so the new place is selected again.
    QListWidgetItem* Item = DestFldList->takeItem(I);
    DestFldList->insertItem(I - 1, Item);
    DestFldList->SetItemIndex(I - 1);
    UpdateFieldButtons();
}

void TAddWizardFrm::DownBtnClick()
{
    const qint32 I = DestFldList->ItemIndex();
    // Covers both no selection and the last entry; what remains always has a neighbour below to
    // change places with.
    if (I < 0 || I >= DestFldList->Count() - 1)
        return;
    QListWidgetItem* Item = DestFldList->takeItem(I);
    DestFldList->insertItem(I + 1, Item);
    DestFldList->SetItemIndex(I + 1);
    UpdateFieldButtons();
}

void TAddWizardFrm::AddExprBtnClick(qint32 Tag)
{
    const qint32 I = DestFldList->ItemIndex();
    if (Tag == 2) {
        if (I >= 0)
            delete DestFldList->takeItem(I);
        UpdateFieldButtons();
        return;
    }
    QString Expr;
    if (Tag == 1) {
        if (I < 0)
            return;
        Expr = EntryExpression(DestFldList->ItemText(I));
    }
    if (!EditExpressionText(Expr, true))
        return;
    const QString Entry = ExpressionEntry(Expr);
    if (Tag == 1) {
        // The text is replaced in place, so an edited expression keeps its position among the
        // columns.
        DestFldList->item(I)->setText(Entry);
        UpdateFieldButtons();
    } else {
        // A new expression goes to the end and is selected, ready to be moved with the arrow
        // buttons.
        DestFldList->SetItemIndex(DestFldList->AddItem(Entry));
        UpdateFieldButtons();
        DestFldListClick();
    }
}

void TAddWizardFrm::CmbReportFieldChange()
{
    if (Steps->currentIndex() == pgFields)
        NextBtn->setEnabled(CanGoNext());
}

void TAddWizardFrm::GridColEnter()
{
    // Acts only when the user moves in the grid. When a click in a list moved the column, the grid
    // has no focus, and the lists are not changed in return.
    if (Steps->currentIndex() != pgFields || !Grid->hasFocus() || !Grid->SelectedField())
        return;
    const QString Name = Grid->SelectedField()->FieldName();
    for (qint32 I = 0; I < FldList->Count(); ++I)
        if (EntryName(FldList->ItemText(I)).compare(Name, Qt::CaseInsensitive) == 0) {
            FldList->SetItemIndex(I);
            break;
        }
    for (qint32 I = 0; I < DestFldList->Count(); ++I) {
        const QString E = DestFldList->ItemText(I);
        if (!IsExpressionEntry(E) && EntryName(E).compare(Name, Qt::CaseInsensitive) == 0) {
            DestFldList->SetItemIndex(I);
            break;
        }
    }
    UpdateFieldButtons();
}

// Draws the name bold and the type beside it in the normal font, the types in one column when
// there is room. The widest name is measured over the whole list for every entry drawn, so the
// cost grows with the square of the list length.
void TAddWizardFrm::DrawListItem(TCustomListBox* List, QPainter& Canvas, qint32 Index, const QRect& Rect, bool Selected)
{
    QFont Bold = List->font();
    Bold.setBold(true);
    const QFontMetrics BoldMetrics(Bold);
    qint32 Widest = 0;
    for (qint32 I = 0; I < List->Count(); ++I) {
        const QString E = List->ItemText(I);
        if (!E.startsWith(ExprPrefix))
            Widest = qMax(Widest, BoldMetrics.horizontalAdvance(EntryName(E)));
    }
    const QPalette& Pal = List->palette();
    Canvas.fillRect(Rect, Selected ? Pal.highlight() : Pal.base());
    const QString Text = List->ItemText(Index);
    const bool Expr = IsExpressionEntry(Text);
    // The selection colour goes before the others, so an expression's dark blue is seen only while
    // it is not selected.
    Canvas.setPen(Selected ? Pal.highlightedText().color() : Expr ? QColor(0, 0, 128) : Pal.text().color());
    const QRect TextRect = Rect.adjusted(2, 0, -2, 0);
    const int Flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    Canvas.setFont(Bold);
    if (Expr) {
        Canvas.drawText(TextRect, Flags, Text);
        return;
    }
    const QString Name = EntryName(Text);
    Canvas.drawText(TextRect, Flags, Name);
    const qsizetype P = Text.indexOf(NameSep);
    if (P < 0)
        return;
    Canvas.setFont(List->font());
    // Twenty pixels are kept free at the right. In a list 200 wide with a widest name of 120 the
    // types all start at 120; at a width of 130 they would not fit, and each follows its own name.
    const qint32 X = List->width() - 20 >= Widest ? Widest : BoldMetrics.horizontalAdvance(Name);
    Canvas.drawText(TextRect.adjusted(X, 0, 0, 0), Flags, Text.mid(P));
}

// ---------------------------------------------------------------------------------------------
// Finish

bool TAddWizardFrm::CheckNumbers(double& Left, double& Right, double& Top, double& Bottom, double& ColSpace)
{
    struct TNum {
        QLineEdit* Edit;
        double* Value;
        qint32 Label;
        const char* Default;
    };
    // Ties each edit to the caller's variable and to the label used in the message. The order is
    // that in which mistakes are reported.
    const TNum Nums[5] = {{Edit1, &Left, 40036, "Left"},
                          {Edit2, &Right, 40037, "Right"},
                          {Edit3, &Top, 40038, "Top"},
                          {Edit4, &Bottom, 40035, "Bottom"},
                          {Edit7, &ColSpace, 40033, "Column space"}};
    for (const TNum& N : Nums) {
        if (!TryStrToFloat(N.Edit->text(), *N.Value, FormatSettings)) {
            // Finish is pressed on the last page, so the wizard first goes back to the page with
            // the wrong number; the step buttons then count 5 of 6 again. Only the first mistake
            // is reported.
            Steps->setCurrentIndex(pgPage);
            UpdateStepButtons(5, 6);
            ShowError(Format(Lang(40963, "%s: '%s' is not a number."), {Lang(N.Label, N.Default).trimmed(), N.Edit->text()}),
                      N.Edit);
            return false;
        }
    }
    return true;
}

// Turns the controls into a report and stores it. It can run more than once: if the user cancels
// the saving, the wizard stays open and the next Finish builds the report again from the current
// controls. The numbers are checked before anything is changed.
void TAddWizardFrm::Finish()
{
    double Left = 0, Right = 0, Top = 0, Bottom = 0, ColSpace = 0;
    if (!CheckNumbers(Left, Right, Top, Bottom, ColSpace))
        return;
    // 1. The defaults of the next run.
    Settings.DefaultCharset = qBound(0, CharsetCombo->currentIndex(), 18);
    Settings.ReportPageNumbering = PageNumCheck->isChecked();
    Settings.ReportIncludeTemplateFile = RepFileCheck->isChecked();
    // 2. The columns of the layout.
    QStringList Fields;
    for (qint32 I = 0; I < DestFldList->Count(); ++I) {
        const QString E = DestFldList->ItemText(I);
        // An expression goes to the layout whole, a field by its name only, without the type shown
        // in the list.
        Fields << (IsExpressionEntry(E) ? E : EntryName(E));
    }
    // An earlier Finish of this run laid the report out: the layout is built anew on a report
    // without objects, with the data options of the old one.
    if (FLayoutBuilt) {
        auto* Fresh = new TKMReport(nullptr);
        Fresh->DataOptions()->Assign(R->DataOptions());
        // The old report lets go of the data set before it is deleted. The data set itself belongs
        // to the wizard and goes on to the new report.
        R->DataOptions()->SetDataset(nullptr);
        delete R;
        R = Fresh;
    }
    // 3. The query parameters survive the copying of the options.
    TkmParamList Params(nullptr);
    // A copy of its own, put back after the options are set and before the layout is built.
    Params.Assign(R->DataOptions()->ParamList());
    R->DataOptions()->SetDataset(DS.get());
    // 4. Report options.
    TkmReportReportOptions* RO = R->ReportOptions();
    // Turns the position in the box into the character set number. The position was limited to 0
    // to 18 above, so it stays within the table.
    RO->SetFontCharset(CharsetCodes[Settings.DefaultCharset]);
    RO->SetAuthor(AuthorEdit->text());
    RO->SetDescription(DescrMemo->toPlainText());
    RO->SetGroupingExpression1(Expr1Edit->text());
    RO->SetGroupingExpression2(Expr2Edit->text());
    RO->SetGroupingExpression3(Expr3Edit->text());
    RO->SetDocumentTitle(DocTitleEdit->text());
    RO->SetFormat(FormatCombo->currentIndex() == 1 ? rfBinary : rfText);
    RO->SetPrinterName(PrnCombo->currentText());
    RO->SetSelectPrinter(SelectPrnCheck->isChecked());
    RO->SetPaperSourceName(PaperSourceEdit->currentText());
    const qint32 Duplex = DuplexCombo->currentIndex();
    // Goes by position, so the box must list the modes in the order none, simplex, horizontal,
    // vertical. No selection, -1, counts as none.
    RO->SetDuplexMode(Duplex == 1 ? dpmSimplex : Duplex == 2 ? dpmHorz : Duplex == 3 ? dpmVert : dpmNone);
    // 5. Page options.
    TkmReportPageOptions* PO = R->PageOptions();
    PO->SetLandscape(LandscapeBtn->isChecked());
    // The box shows name and size together; the report stores the bare name.
    PO->SetPaperSizeName(PaperEntryName(PaperSizeEdit->currentText()));
    PO->SetClearMargins(ClearMarginsCheck->isChecked());
    // A text that is no number is read as 0. For the records per page that means no limit, while
    // the columns are raised to at least 1.
    PO->SetRecordsPerPage(qMax(0, Edit5->text().toInt()));
    PO->SetColumnCount(qMax(1, Edit6->text().toInt()));
    PO->SetColumnSpaceMM(float(ColSpace));
    PO->SetLeftMarginMM(float(Left));
    PO->SetRightMarginMM(float(Right));
    PO->SetTopMarginMM(float(Top));
    PO->SetBottomMarginMM(float(Bottom));
    // 6.
    R->DataOptions()->SetParamList(&Params);
    // 7. The layout.
    const QString Title = TitleMemo->toPlainText();
    BuildDefaultReport(&Fields, Title, SchemeCombo->currentIndex(), !Title.isEmpty(), Settings.ReportIncludeTemplateFile,
                       SummaryCheck->isChecked(), GroupHeaderCheck->isChecked(), GroupFooterCheck->isChecked(),
                       PageSummaryCheck->isChecked(), Settings.ReportPageNumbering, R);
    // Set before the report is stored, so a Finish after a cancelled or failed save starts from a
    // report without objects.
    FLayoutBuilt = true;

    TkmReportRepositoryList* Repos = WizardHost ? WizardHost->ReportRepositories() : nullptr;
    TkmReportRepository* Repo = Repos && Repos->ItemIndex() >= 0 ? Repos->GetItem(Repos->ItemIndex()) : nullptr;
    if (Repo && !Repo->IsFolder()) {
        // 8. A new row of the table repository, asked again after a refused row.
        QStringList Values;
        for (;;) {
            // Cancelling the key values returns to the open wizard and keeps the report. Values
            // stands outside the loop, so after a refused row the dialog gets what was entered
            // before.
            if (!WizardHost->EditRepositoryFieldValues ||
                !WizardHost->EditRepositoryFieldValues(this, 2, Values, QString(), Repo))
                return;
            QString ErrorMsg;
            if (Repo->AddReport(Values, QString(), QString(), R, ErrorMsg)) {
                // A report ends up either as a row or as a file. The result that does not apply is
                // cleared, so the caller can tell the two apart.
                RepositoryKeyFieldValues = KeyValuesToText(Values);
                FileName.clear();
                accept();
                return;
            }
            ShowPrompt(ErrorMsg, MB_OK, MB_ICONERROR);
        }
    }
    // 9. A template file.
    TKMSaveDialog* Dlg = ConnectionHost ? ConnectionHost->SharedSaveDialog() : nullptr;
    std::unique_ptr<TKMSaveDialog> Own;
    // The main window's dialog is used if there is one, otherwise one of the wizard's own that
    // lives until this routine ends.
    if (!Dlg) {
        Own = std::make_unique<TKMSaveDialog>(this);
        Dlg = Own.get();
    }
    Dlg->SetTitle(Lang(40076, "Save Report As"));
    Dlg->SetFilter(Lang(243, "Report templates (*.dtt)|*.dtt") + QLatin1Char('|') + Lang(204, "All files|*"));
    Dlg->SetFilterIndex(1);
    Dlg->SetDefaultExt(QStringLiteral("dtt"));
    // The shared dialog may still hold the name from an earlier use.
    Dlg->SetFileName(QString());
    if (Repo && Repo->IsFolder() && QFileInfo(Repo->DirectoryName()).isDir())
        Dlg->SetInitialDir(Repo->DirectoryName());
    // Remembered before the dialog is shown, so the database is proposed next time even when the
    // saving is cancelled.
    Settings.LastAddWizardDBName = DSCombo->currentText();
    Settings.LastAddWizardDBEngine = R->DataOptions()->ConnectionAttrs()->DBInterface();
    if (!Dlg->Execute())
        return;
    // If writing fails with an exception, accept is not reached and the wizard stays open with its
    // contents.
    R->SaveToFile(Dlg->FileName());
    FileName = Dlg->FileName();
    RepositoryKeyFieldValues.clear();
    accept();
}

// ---------------------------------------------------------------------------------------------
// Entry routines

bool ShowNewReportWizard(QWidget* Owner, QString& FileName, qint32& Reserved, QString& RepositoryKeyFieldValues)
{
    Q_UNUSED(Reserved);
    // The results are written only after an accepted dialog; on cancel the caller's variables keep
    // their values. The guard below is declared after the form and so runs before it, which clears
    // the global pointer before the form is destroyed.
    auto Frm = std::make_unique<TAddWizardFrm>(Owner);
    AddWizardFrm = Frm.get();
    struct TClear {
        ~TClear() { AddWizardFrm = nullptr; }
    } Clear;
    if (Frm->exec() != QDialog::Accepted)
        return false;
    FileName = Frm->FileName;
    RepositoryKeyFieldValues = Frm->RepositoryKeyFieldValues;
    return true;
}

bool ShowNewRepositoryWizard(QWidget* Owner, QString& Name, TDbEngine& DbInterface, QString& DirectoryName,
                             QString& DBConnectionInfoName, TkmParamList*& QueryParamList, qint32& DatasetType,
                             QString& DatasetText, QString& ReportFieldName, QString& KeyFieldNames)
{
    auto Frm = std::make_unique<TAddWizardFrm>(Owner);
    AddWizardFrm = Frm.get();
    struct TClear {
        ~TClear() { AddWizardFrm = nullptr; }
    } Clear;
    // Has to stand between creating the form and exec, since the first showing already depends on
    // the role.
    Frm->SetupRepositoryWizard();
    if (Frm->exec() != QDialog::Accepted)
        return false;
    Name = Frm->EdtName->text().trimmed();
    // Set to null first, so that a folder or a query without parameters leaves no old pointer with
    // the caller.
    QueryParamList = nullptr;
    if (Frm->BtnFolder->isChecked()) {
        DbInterface = dbtFileSystem;
        DirectoryName = Frm->EdtFolder->text().trimmed();
        // A folder repository has no data set of its own, so the type is fixed at 2, the number
        // also used for XML, and the texts that describe a database are emptied.
        DatasetType = 2;
        DBConnectionInfoName.clear();
        DatasetText.clear();
        ReportFieldName.clear();
        KeyFieldNames.clear();
        return true;
    }
    DBConnectionInfoName = Frm->DSCombo->currentText();
    DbInterface = Frm->ConnectionAttrs->DBInterface();
    if (ConnectionHost && ConnectionHost->RegisteredDatabases()) {
        // The registered entry goes before the wizard's own attributes where the name is known.
        const int I = ConnectionHost->RegisteredDatabases()->IndexOfName(DBConnectionInfoName);
        if (I >= 0)
            DbInterface = ConnectionHost->RegisteredDatabases()->GetItem(I)->DBInterface();
    }
    DirectoryName.clear();
    // The numbers are 0 for a query, 1 for a table and 2 for XML.
    DatasetType = Frm->RBtnXml->isChecked() ? 2 : Frm->RBtnTable->isChecked() ? 1 : 0;
    DatasetText = Frm->DatasetName();
    // The values given for the query's parameters go with the repository.
    const TkmParamList* Params = Frm->Report() ? Frm->Report()->DataOptions()->ParamList() : nullptr;
    if (Params && Params->Count() > 0) {
        // The wizard's list goes away with its report when this routine ends, so the caller gets a
        // copy and has to delete it. The unique_ptr holds it only until Assign has succeeded.
        auto Copy = std::make_unique<TkmParamList>(nullptr);
        Copy->Assign(Params);
        QueryParamList = Copy.release();
    }
    ReportFieldName = Frm->CmbReportField->currentText();
    // Joined with the quoting the repository reads its key field names with.
    QStringList Keys;
    // The list entries carry the field type, which is cut off here. Their order in the list is
    // kept as the order of the key fields.
    for (qint32 I = 0; I < Frm->DestFldList->Count(); ++I)
        Keys << TAddWizardFrm::EntryName(Frm->DestFldList->ItemText(I));
    KeyFieldNames = KeyValuesToText(Keys);
    return true;
}
