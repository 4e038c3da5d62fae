// The expression builder window: creation, placement, the editor's commands, OK's syntax check.
// The lists and the insertion of their items are in ExprFrm_Lists.cpp.
#include "ExprFrm.h"

#include "DesignerFiles.h"

#include "KMButton.h"
#include "KMReport_Routines.h"
#include "KMStrUtils.h"
#include "Prompt.h"
#include "KMReport.h"
#include "kmPreviewHost.h"
#include "kmCalculator.h"
#include "kmControlImages.h"
#include "kmDesignerHost.h"
#include "kmDialog.h"
#include "kmException.h"
#include "kmFileUtils.h"
#include "kmFormUtils.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmRtlCodecs.h"
#include "kmSQLSynEdit.h"
#include "kmSettingsStore.h"
#include "kmSynEdit.h"
#include "kmSynHighlighterKMRScript.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScreen>
#include <QSplitter>
#include <QTabBar>
#include <QWindow>

// Set by EditExpression while its dialog runs and cleared again when that call ends.
QPointer<TExprFrm> ExprFrm;

namespace {

// Settings section shared by ReadPlacement and WritePlacement; both must use the same section and
// key names.
const QString SecPlacement = QStringLiteral("Placement");
// Set once the saved rectangle has been checked against the monitors in this run.
qint32 PlacementChecks = 0;

// The text without blanks and line breaks at its end.
QString TrimRightBlanks(const QString& S)
{
    // Counts back from the end, so "a + b \r\n" gives "a + b" and a text of blanks alone gives an
    // empty string.
    qsizetype N = S.size();
    while (N > 0 && (S[N - 1] == QLatin1Char(' ') || S[N - 1] == QLatin1Char('\r') || S[N - 1] == QLatin1Char('\n') ||
                     S[N - 1] == QLatin1Char('\t')))
        --N;
    return S.left(N);
}

QString TrimLeftBlanks(const QString& S)
{
    // Counts forward in the same way; N stops at the size, where mid returns an empty string.
    qsizetype N = 0;
    while (N < S.size() && (S[N] == QLatin1Char(' ') || S[N] == QLatin1Char('\r') || S[N] == QLatin1Char('\n') ||
                            S[N] == QLatin1Char('\t')))
        ++N;
    return S.mid(N);
}

TkmSoftButton* ToolButton(QWidget* Parent, const QString& Name, qint32 ImageIndex)
{
    auto* B = new TkmSoftButton(Parent);
    B->setObjectName(Name);
    B->setFixedSize(27, 27);
    B->SetFlat(true);
    // Without a preview host the button is still made, just without images.
    if (PreviewHost)
        B->SetImages(PreviewHost->ButtonImages());
    B->SetImageIndex(ImageIndex);
    return B;
}

} // namespace

QString TExprFrm::OnPrintTemplate()
{
    // Each line is a script comment, so the untouched template does nothing. FormActivate offers
    // this text for an empty expression and OKBtnClick compares with it, so both must take it from
    // here.
    return QStringLiteral("//Uncomment needed line(s) below and specify expression instead of '...'\r\n"
                          "  //LEFT := ...;\r\n"
                          "  //TOP := ...;\r\n"
                          "  //HEIGHT := ...;\r\n"
                          "  //WIDTH := ...;\r\n"
                          "  //VISIBLE := ...;\r\n");
}

// The closing comma lets EditExpression append further names directly.
QString TExprFrm::ReportIdentifiers() { return ReportFunctionNames + QStringLiteral("VARIABLES,"); }

TExprFrm::TExprFrm(QWidget* Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("ExprFrm"));
    FormCreate();
}

// Runs after OK and after Cancel alike, so the window's place is kept in both cases. The base
// class is still whole here, so its geometry can be read.
TExprFrm::~TExprFrm() { WritePlacement(); }

// Builds the controls, sets their texts, connects them and then fills them. The order matters:
// signals are connected after the tabs are added, and the placement is read once the minimum size
// is set. The expression and its type are not known yet; EditExpression sets them after
// construction, so work that depends on them waits for FormActivate.
void TExprFrm::FormCreate()
{
    ExprType = etyReport;
    setMinimumSize(600, 460);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    auto* Outer = new QVBoxLayout(this);
    Outer->setContentsMargins(7, 7, 7, 7);

    PnlMain = new QWidget(this);
    PnlMain->setObjectName(QStringLiteral("PnlMain"));
    auto* MainLay = new QVBoxLayout(PnlMain);
    MainLay->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Vertical, PnlMain);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    MainLay->addWidget(Splitter1);

    PnlExpr = new QWidget(Splitter1);
    PnlExpr->setObjectName(QStringLiteral("PnlExpr"));
    PnlExpr->setMinimumHeight(120);
    auto* ExprLay = new QVBoxLayout(PnlExpr);
    ExprLay->setContentsMargins(0, 0, 0, 0);
    ExprLay->setSpacing(2);
    Bevel1 = new QWidget(PnlExpr);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFixedHeight(33);
    auto* ToolLay = new QHBoxLayout(Bevel1);
    ToolLay->setContentsMargins(0, 3, 0, 3);
    ToolLay->setSpacing(2);
    OpenBtn = ToolButton(Bevel1, QStringLiteral("OpenBtn"), ciOpen);
    SaveBtn = ToolButton(Bevel1, QStringLiteral("SaveBtn"), ciSave);
    UndoBtn = ToolButton(Bevel1, QStringLiteral("UndoBtn"), ciUndo);
    RedoBtn = ToolButton(Bevel1, QStringLiteral("RedoBtn"), ciRedo);
    ClearBtn = ToolButton(Bevel1, QStringLiteral("ClearBtn"), ciDelete);
    for (auto* B : {OpenBtn, SaveBtn, UndoBtn, RedoBtn, ClearBtn})
        ToolLay->addWidget(B);
    ToolLay->addStretch();
    SaveBtn->setEnabled(false);
    UndoBtn->setEnabled(false);
    RedoBtn->setEnabled(false);
    ExprLay->addWidget(Bevel1);

    Edit1 = new TkmSynEdit(PnlExpr);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // Takes away the line number and symbol margins, so an expression starts at the left edge.
    Edit1->setMarginWidth(0, 0);
    Edit1->setMarginWidth(1, 0);
    SynKMRSyn1 = new TSynKMRScriptSyn(this);
    SynKMRSyn1->setObjectName(QStringLiteral("SynKMRSyn1"));
    SynKMRSyn1->SetDetectPreprocessor(false);
    SynKMRSyn1->SetDefaultFilter(QStringLiteral("*.dtt"));
    // These fonts and colours are the look used when there is no code editor to copy from; the end
    // of this method replaces them otherwise.
    QFont Courier(QStringLiteral("Courier New"), 8);
    SynKMRSyn1->setDefaultFont(Courier);
    for (int St = 0; St < TSynGeneralSyn::StyleCount; ++St)
        SynKMRSyn1->setFont(Courier, St);
    SynKMRSyn1->setColor(QColor(0x00, 0x80, 0x00), TSynGeneralSyn::stComment);
    SynKMRSyn1->setColor(QColor(0x00, 0x00, 0xFF), TSynGeneralSyn::stNumber);
    QFont Bold = Courier;
    Bold.setBold(true);
    // Has to follow the loop over the styles, which would put the plain font back.
    SynKMRSyn1->setFont(Bold, TSynGeneralSyn::stNumber);
    SynKMRSyn1->setColor(QColor(0x80, 0x00, 0x00), TSynGeneralSyn::stString);
    Edit1->SetHighlighter(SynKMRSyn1);
    ExprLay->addWidget(Edit1, 1);
    // Ctrl+F1 is the editor's own help; F1 reaches the window (the window sees keys first).
    Edit1->installEventFilter(this);

    PnlItems = new QWidget(Splitter1);
    PnlItems->setObjectName(QStringLiteral("PnlItems"));
    auto* ItemsLay = new QVBoxLayout(PnlItems);
    ItemsLay->setContentsMargins(0, 0, 0, 0);
    ItemsLay->setSpacing(2);
    Bevel2 = new QWidget(PnlItems);
    Bevel2->setObjectName(QStringLiteral("Bevel2"));
    Bevel2->setFixedHeight(28);
    auto* OpLay = new QHBoxLayout(Bevel2);
    OpLay->setContentsMargins(0, 4, 0, 4);
    OpLay->setSpacing(1);
    const QStringList OpNames{
        QStringLiteral("BtnPlus"), QStringLiteral("BtnMinus"), QStringLiteral("BtnMultiply"), QStringLiteral("BtnDivide"),
        QStringLiteral("BtnPower"), QStringLiteral("BtnLBrace"), QStringLiteral("BtnRBrace"), QStringLiteral("BtnGT"),
        QStringLiteral("BtnLT"), QStringLiteral("BtnGE"), QStringLiteral("BtnLE"), QStringLiteral("BtnE"),
        QStringLiteral("BtnNE"), QStringLiteral("BtnAnd"), QStringLiteral("BtnOr"), QStringLiteral("BtnXor"),
        QStringLiteral("BtnNot"), QStringLiteral("BtnDiv"), QStringLiteral("BtnMod")};
    // Paired with OpNames by index, 19 entries each: the third name, BtnMultiply, gets "*". A new
    // operator needs an entry at the same position in both lists.
    const QStringList OpCaptions = QStringLiteral("+|-|*|/|^|(|)|>|<|>=|<=|=|<>|and|or|xor|not|div|mod")
                                       .split(QLatin1Char('|'));
    QFont OpFont(QStringLiteral("Courier New"), 9);
    OpFont.setBold(true);
    for (int I = 0; I < OpNames.size(); ++I) {
        auto* B = new TkmSoftButton(Bevel2);
        B->setObjectName(OpNames[I]);
        B->SetCaption(OpCaptions[I]);
        B->setFont(OpFont);
        B->SetFlat(true);
        // The word operators such as "and" get 32 pixels, the signs 25.
        B->setFixedSize(OpCaptions[I].at(0).isLetter() ? 32 : 25, 20);
        // The caption itself is what gets inserted, so it must stay a valid operator and not be
        // translated.
        B->OnClick = [this, B](QObject*) { InsertItem(B->Caption()); };
        OpLay->addWidget(B);
        OperatorButtons.append(B);
    }
    OpLay->addStretch();
    ItemsLay->addWidget(Bevel2);

    Pages = new QTabBar(PnlItems);
    Pages->setObjectName(QStringLiteral("Pages"));
    Pages->setExpanding(false);
    // The tab order is fixed: HelpBtnClick chooses its topic by index, with 0 for the functions
    // and 3 for the report variables, which FormActivate adds later. Adding the first tab already
    // changes the current index, which is why currentChanged is connected further down.
    Pages->addTab(GetLangStrDef(40634, QStringLiteral("Functions")));
    Pages->addTab(GetLangStrDef(40636, QStringLiteral("Dataset fields")));
    Pages->addTab(GetLangStrDef(40641, QStringLiteral("Query parameters")));
    ItemsLay->addWidget(Pages);
    auto* ListRow = new QHBoxLayout;
    ListRow->setSpacing(14);
    ItemList = new TExprItemList(PnlItems);
    ItemList->setObjectName(QStringLiteral("ItemList"));
    ItemList->setFont(QFont(QStringLiteral("Verdana"), 9));
    AddBtn = new TKMButton(PnlItems);
    AddBtn->setObjectName(QStringLiteral("AddBtn"));
    AddBtn->setFixedSize(81, 26);
    // A push button in a dialog becomes a default button by itself when focused; here the default
    // is moved by hand, with the focus of the list.
    AddBtn->setAutoDefault(false);
    ListRow->addWidget(ItemList, 4);
    auto* AddCol = new QVBoxLayout;
    AddCol->addWidget(AddBtn);
    AddCol->addStretch();
    ListRow->addLayout(AddCol, 1);
    ItemsLay->addLayout(ListRow, 1);
    Splitter1->addWidget(PnlExpr);
    Splitter1->addWidget(PnlItems);
    // The editor takes the extra height when the window grows, while the lower pane keeps its own.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setSizes({176, 283});
    Outer->addWidget(PnlMain, 1);

    auto* Buttons = new QHBoxLayout;
    Buttons->addStretch();
    OKBtn = new TKMButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setText(QStringLiteral("OK"));
    CancelBtn = new TKMButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    HelpBtn = new TKMButton(this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    for (auto* B : {OKBtn, CancelBtn, HelpBtn}) {
        B->setFixedSize(81, 26);
        B->setAutoDefault(false);
        Buttons->addWidget(B);
        Buttons->addSpacing(7);
    }
    Outer->addLayout(Buttons);

    // Texts of the language pack.
    setWindowTitle(GetLangStrDef(40632, QStringLiteral("Expression Builder")));
    CancelBtn->setText(GetLangStr(1));
    HelpBtn->setText(GetLangStr(2));
    AddBtn->setText(GetLangStrDef(13, QStringLiteral("&Add")));
    OpenBtn->setToolTip(StripAmpersand(GetLangStrDef(40630, QStringLiteral("&Load..."))));
    SaveBtn->setToolTip(StripAmpersand(GetLangStrDef(15, QStringLiteral("&Save..."))));
    ClearBtn->setToolTip(StripAmpersand(GetLangStrDef(12, QStringLiteral("&Clear"))));
    UndoBtn->setToolTip(GetLangStr(516));
    RedoBtn->setToolTip(GetLangStr(517));

    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
    connect(AddBtn, &QPushButton::clicked, this, [this] { InsertItem(QString()); });
    connect(ItemList, &QListWidget::itemDoubleClicked, this, [this] { InsertItem(QString()); });
    // currentChanged does not tell a mouse click from a change by key or by code. The click signal
    // comes first and leaves this mark, which is handed to PagesChange and then cleared.
    connect(Pages, &QTabBar::tabBarClicked, this, [this](int) { FTabClicked = true; });
    connect(Pages, &QTabBar::currentChanged, this, [this](int) {
        PagesChange(FTabClicked);
        FTabClicked = false;
    });
    OpenBtn->OnClick = [this](QObject*) { OpenBtnClick(); };
    SaveBtn->OnClick = [this](QObject*) { SaveBtnClick(); };
    UndoBtn->OnClick = [this](QObject*) {
        Edit1->undo();
        Edit1Change();
    };
    RedoBtn->OnClick = [this](QObject*) {
        Edit1->redo();
        Edit1Change();
    };
    ClearBtn->OnClick = [this](QObject*) { ClearBtnClick(); };
    connect(Edit1, &QsciScintilla::textChanged, this, [this] { Edit1Change(); });
    ItemList->OnKeyDown = [this](QKeyEvent* E) {
        if ((E->key() == Qt::Key_Return || E->key() == Qt::Key_Enter) && ItemList->count() > 0) {
            InsertItem(QString());
            E->accept();
        } else {
            E->ignore();
        }
    };
    // Add is the default button as long as the list has the focus, so the dialog shows what Enter
    // does there.
    ItemList->OnEnter = [this] {
        OKBtn->setDefault(false);
        AddBtn->setDefault(true);
    };
    ItemList->OnExit = [this] { AddBtn->setDefault(false); };

    // Needs the minimum size set above, because it widens a smaller stored rectangle to it.
    ReadPlacement();
    PagesChange(false);

    // The editor looks like the user's configured code editor of the main window.
    if (const TkmSynEdit* Src = DesignerHostParts.CodeEditor.data()) {
        Edit1->setFont(Src->font());
        Edit1->setPaper(Src->paper());
        Edit1->setColor(Src->color());
        // The editor may have no lexer; then its font and plain colours are taken over and the
        // highlighter keeps the look set above.
        if (QsciLexer* Sql = Src->lexer()) {
            SynKMRSyn1->setDefaultFont(Sql->defaultFont());
            SynKMRSyn1->setDefaultPaper(Sql->defaultPaper());
            for (int St = 0; St < TSynGeneralSyn::StyleCount; ++St)
                SynKMRSyn1->setFont(Sql->font(St), St);
            // Colour and paper are copied for these five styles; the other styles get the font
            // from the loop above and keep their own colours.
            for (int St : {int(TSynGeneralSyn::stComment), int(TSynGeneralSyn::stIdentifier), int(TSynGeneralSyn::stKey),
                           int(TSynGeneralSyn::stNumber), int(TSynGeneralSyn::stString)}) {
                SynKMRSyn1->setColor(Sql->color(St), St);
                SynKMRSyn1->setPaper(Sql->paper(St), St);
                SynKMRSyn1->setFont(Sql->font(St), St);
            }
        }
    }
    // Comes last, when all the controls exist.
    SkinFormControls(this);
}

void TExprFrm::ReadPlacement()
{
    TkmSettingsStore Store;
    const QRect D(0, 0, 609, 498);  // the design rectangle: 593 x 459 client pixels and the frame
    QRect R;
    R.setLeft(Store.ReadInteger(SecPlacement, QStringLiteral("ExprLeft"), D.left()));
    R.setTop(Store.ReadInteger(SecPlacement, QStringLiteral("ExprTop"), D.top()));
    // The stored right and bottom edges lie one past the last pixel, while QRect counts the last
    // pixel itself. A stored left of 0 and right of 609 gives setRight(608) and so a width of 609.
    // WritePlacement stores left plus width to match; both sides must change together.
    R.setRight(Store.ReadInteger(SecPlacement, QStringLiteral("ExprRight"), D.left() + D.width()) - 1);
    R.setBottom(Store.ReadInteger(SecPlacement, QStringLiteral("ExprBottom"), D.top() + D.height()) - 1);
    const bool Maximized = Store.ReadBool(SecPlacement, QStringLiteral("ExprMaximized"), false);
    // ReadInteger hides a missing value behind its default, so whether a place was ever stored is
    // asked separately.
    const bool Saved = Store.ValueExists(SecPlacement, QStringLiteral("ExprLeft"));
    if (PlacementChecks == 0) {
        ++PlacementChecks;
        // Returns the first screen that the rectangle touches, not the one that holds most of it,
        // and null when it lies outside all of them.
        auto MonitorOf = [](const QRect& Rect) -> QScreen* {
            for (QScreen* S : QGuiApplication::screens())
                if (S->geometry().intersects(Rect))
                    return S;
            return nullptr;
        };
        // The builder belongs on the monitor of the host window: if its rectangle lies on another
        // one, it gets the whole available area of the host's monitor. Without a host monitor, the
        // primary screen steps in for a rectangle that is on no screen, such as one saved on a
        // monitor since unplugged.
        QScreen* Main = PreviewHost ? MonitorOf(PreviewHost->HostFrame()) : nullptr;
        QScreen* Mine = MonitorOf(R);
        if (Main && Mine != Main)
            R = Main->availableGeometry();
        else if (!Main && !Mine && QGuiApplication::primaryScreen())
            R = QGuiApplication::primaryScreen()->availableGeometry();
    }
    // Follows the monitor check, so a rectangle taken from a small screen is widened too; the left
    // and top edges stay.
    if (R.width() < minimumWidth())
        R.setWidth(minimumWidth());
    if (R.height() < minimumHeight())
        R.setHeight(minimumHeight());
    // With no stored place only the size is applied and the position is left to the window system.
    if (Saved || PlacementChecks > 1)
        setGeometry(R);
    else
        resize(R.size());
    // Kept for showEvent: the normal rectangle is set first and the window maximized afterwards,
    // so that restoring it returns to that rectangle.
    FMaximized = Maximized;
}

void TExprFrm::WritePlacement()
{
    TkmSettingsStore Store;
    // A maximized window's geometry is the screen area; storing it would lose the size to restore
    // to.
    const QRect R = isMaximized() ? normalGeometry() : geometry();
    // An invalid rectangle leaves the values stored earlier as they are; the maximized state is
    // written in either case.
    if (R.isValid()) {
        Store.WriteInteger(SecPlacement, QStringLiteral("ExprLeft"), R.left());
        Store.WriteInteger(SecPlacement, QStringLiteral("ExprTop"), R.top());
        Store.WriteInteger(SecPlacement, QStringLiteral("ExprRight"), R.left() + R.width());
        Store.WriteInteger(SecPlacement, QStringLiteral("ExprBottom"), R.top() + R.height());
    }
    Store.WriteBool(SecPlacement, QStringLiteral("ExprMaximized"), isMaximized());
    Store.Flush();
}

void TExprFrm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    if (FMaximized) {
        // Cleared before the state changes, so that showing the window again later does not
        // maximize it once more.
        FMaximized = false;
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    FormActivate();
}

void TExprFrm::changeEvent(QEvent* Event)
{
    QDialog::changeEvent(Event);
    // The window also comes back here after another window or a message box was active, so
    // FormActivate runs repeatedly in one session.
    if (Event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
        FormActivate();
}

void TExprFrm::FormActivate()
{
    // Selects the whole text at each activation, so typing right away replaces it.
    Edit1->selectAll();
    // The missing fourth tab marks the first activation, so the tab and the template are added
    // once. This cannot happen in FormCreate, where ExprType and the text are not yet set. An
    // expression that already has text is not touched by the template.
    if (Pages->count() < 4) {
        Pages->addTab(GetLangStrDef(40642, QStringLiteral("Report Variables")));
        if (ExprType == etyReportOnPrint && Edit1->Text().trimmed().isEmpty())
            Edit1->SetText(OnPrintTemplate());
    }
    Edit1->setModified(false);
    Edit1Change();
}

void TExprFrm::Edit1Change()
{
    UndoBtn->setEnabled(Edit1->isUndoAvailable());
    RedoBtn->setEnabled(Edit1->isRedoAvailable());
    // Blanks and line breaks alone do not count as text, so OK cannot be pressed for an empty
    // expression.
    const bool HasText = !Edit1->Text().trimmed().isEmpty();
    SaveBtn->setEnabled(HasText);
    OKBtn->setEnabled(HasText);
}

void TExprFrm::keyPressEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_F1) {
        HelpBtnClick();
        Event->accept();
        return;
    }
    // The list's own handler inserts the item on Enter. The key is stopped here so that the dialog
    // does not press its default button as well.
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && ItemList->hasFocus()) {
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}

bool TExprFrm::eventFilter(QObject* Watched, QEvent* Event)
{
    // One press of F1 reaches the editor as ShortcutOverride and as KeyPress. Both are kept from
    // it, but help opens on KeyPress alone, so it opens once.
    if (Watched == Edit1 && (Event->type() == QEvent::KeyPress || Event->type() == QEvent::ShortcutOverride)) {
        auto* K = static_cast<QKeyEvent*>(Event);
        if (K->key() == Qt::Key_F1) {
            if (Event->type() == QEvent::KeyPress) {
                // Ctrl+F1 opens the help of the word at the caret: the language's function list.
                HelpBtnClick();
            }
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

void TExprFrm::HelpBtnClick()
{
    const int I = Pages->currentIndex();
    // Tabs 1 and 2, the fields and the query parameters, share the general topic.
    ShowHelpTopic(I == 0   ? QStringLiteral("expression-functions")
                  : I == 3 ? QStringLiteral("property-on-print")
                           : QStringLiteral("report-expressions"));
}

void TExprFrm::ClearBtnClick()
{
    Edit1->selectAll();
    Edit1->SetSelText(QString());
    Edit1Change();
}

void TExprFrm::OKBtnClick()
{
    const QString S = Edit1->Text();
    // An untouched template means that no expression was wanted: the text is emptied and accepted
    // without the syntax check, so EditExpression returns an empty expression. Both sides are
    // trimmed, so blank lines around the template make no difference.
    if (ExprType == etyReportOnPrint && S.trimmed() == OnPrintTemplate().trimmed()) {
        Edit1->SetText(QString());
        Edit1->setModified(false);
        accept();
        return;
    }
    QString ErrMsg;
    qint32 ErrPos = 0, ErrLen = 0;
    // AppExprIdentifiers holds the names accepted as known; EditExpression must have filled it
    // before the dialog runs.
    if (CheckExpressionSyntax(S, ctKmReport, AppExprIdentifiers, false, ErrMsg, ErrPos, ErrLen)) {
        accept();
        return;
    }
    ShowPrompt(ErrMsg, MB_OK, MB_ICONERROR);
    // The dialog stays open with the faulty part selected: position 4 and length 3 select from 4
    // to 7. The focus goes back to the editor so that it can be corrected at once.
    Edit1->SetSelStart(ErrPos);
    Edit1->SetSelEnd(ErrPos + ErrLen);
    Edit1->setFocus();
}

void TExprFrm::OpenBtnClick()
{
    const QString FileName = ChooseTextFileToOpen();
    if (FileName.isEmpty())
        return;
    try {
        // The file is read before the editor is touched, so a failed read leaves the expression as
        // it was. On success the text replaces all of it.
        const QString Text = ReadTextFromFile(FileName);
        Edit1->selectAll();
        Edit1->SetSelText(Text);
        Edit1Change();
    } catch (const Exception& E) {
        ShowFileError(68, E.Message());
    }
}

void TExprFrm::SaveBtnClick()
{
    const QString FileName = ChooseTextFileToSave();
    if (FileName.isEmpty())
        return;
    // Lines separated by CR LF, UTF-8 with its byte-order mark.
    QString Text = Edit1->Text();
    // All line ends become LF first and CR LF second. Replacing LF directly would turn an existing
    // CR LF into CR CR LF; this way "a\r\nb\rc" ends as "a\r\nb\r\nc".
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    Text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    try {
        WriteTextToFile(FileName, TEncoding::UTF8(), Text);
    } catch (const Exception& E) {
        ShowFileError(40671, E.Message());
    }
}

// Runs the builder modally on Expr. Expr is written only after OK, so a cancelled dialog returns
// false and leaves it unchanged. An empty Caption keeps the window's own title.
bool EditExpression(QString& Expr, TExpressionType ExprType, const QString& Caption, bool TrimLeading,
                    TkmReportDataSourceType DataSourceType, TDataSet* DS, bool ReadOnly, QWidget* Owner)
{
    std::unique_ptr<TExprFrm> Frm(new TExprFrm(Owner));
    ExprFrm = Frm.get();
    // Declared after Frm and therefore destroyed before it: the global pointer is already null
    // when the window goes, also when an exception leaves this function.
    struct TClear {
        ~TClear() { ExprFrm = nullptr; }
    } Clear;
    if (!Caption.isEmpty())
        Frm->setWindowTitle(Caption);
    Frm->ExprType = ExprType;
    Frm->Edit1->SetText(Expr);
    Frm->Edit1->setReadOnly(ReadOnly);
    if (ReadOnly) {
        // In read-only mode the editor takes the colour of a button face, and the controls that
        // would change the text are hidden.
        Frm->Edit1->setPaper(QApplication::palette().color(QPalette::Button));
        for (QWidget* W : {static_cast<QWidget*>(Frm->UndoBtn), static_cast<QWidget*>(Frm->RedoBtn),
                           static_cast<QWidget*>(Frm->ClearBtn), Frm->PnlItems})
            W->hide();
        // Handle 1 is the one between the two panes; Qt keeps handle 0 hidden. With the lower pane
        // gone there is nothing left to drag.
        Frm->Splitter1->handle(1)->hide();
    }
    Frm->AppExprIdentifiers = TExprFrm::ReportIdentifiers();
    // Two lists are kept: KeyWords for the highlighter, which also needs operators and calculator
    // functions, and AppExprIdentifiers for the syntax check. The parts are joined without a
    // separator, so each must end with a comma.
    QString KeyWords = kmCalcOperatorList + kmCalcFunctionsWithoutParams + kmCalcFunctionsWithParams +
                       Frm->AppExprIdentifiers;
    if (ExprType == etyReportOnPrint) {
        const QString Props = QStringLiteral("LEFT,TOP,HEIGHT,WIDTH,VISIBLE,");
        // The template assigns to these properties, so they have to be known to the highlighter
        // and to the syntax check.
        KeyWords += Props;
        Frm->AppExprIdentifiers += Props;
    }
    // The syntax check reads "VARIABLES.TOTAL" as the names VARIABLES and TOTAL: the report's
    // variable names are known names too, so that a variable picked from the list passes.
    if (MainReport)
        for (const QString& Line : MainReport->Variables()) {
            // The name is what stands before the first "=": "Total=5" gives "Total", and a line
            // without "=" is taken whole. Empty names are skipped so that no empty entry gets into
            // the list.
            const QString Name = Line.section(QLatin1Char('='), 0, 0).trimmed();
            if (!Name.isEmpty())
                Frm->AppExprIdentifiers += Name + QLatin1Char(',');
        }
    Frm->SynKMRSyn1->SetCaseSensitive(false);
    // The variable names added above are not in KeyWords, so they pass the check without being
    // shown as key words.
    Frm->SynKMRSyn1->SetKeyWordsCommaText(KeyWords);
    Frm->DS = DS;
    Frm->DataSourceType = DataSourceType;
    // FormCreate filled the page before the data set, its type and the expression type were known,
    // so it is filled again now.
    Frm->PagesChange(false);
    Frm->OKBtn->setEnabled(!Frm->Edit1->Text().trimmed().isEmpty());
    if (Frm->exec() != QDialog::Accepted)
        return false;
    // Blanks at the end are removed in every case, those at the start only when the caller asks
    // for it.
    QString S = TrimRightBlanks(Frm->Edit1->Text());
    if (TrimLeading)
        S = TrimLeftBlanks(S);
    Expr = S;
    return true;
}
