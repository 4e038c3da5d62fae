/*
 * Edits the colours, font and completion switches of the code editor, with a read-only SQL sample
 * that follows the colour and font changes at once. The window works on its own copy, Values: the
 * colour and style handlers write the entry of the kind selected in the list, then
 * ApplyColorsToSample repaints the sample from that copy. Colours are palette indexes, with -1 for
 * the default. The completion switches stay in their boxes until OK, which copies them, stores the
 * whole set, tells the listener and closes. Cancel drops the copy.
 */
#include "EditorProp.h"

#include "KMButton.h"
#include "KMReport_Routines.h"
#include "kmAppUtils.h"
#include "kmFontChooser.h"
#include "kmFormUtils.h"
#include "kmGdiColor.h"
#include "kmGdiText.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmSQLSynEdit.h"
#include "kmSettingsStore.h"
#include "kmSynHighlighterSQL.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTabWidget>

// May be empty, so OKBtnClick tests it before the call. It runs after the settings are stored and
// while the window is still open.
std::function<void(const TEditorSettings& Values)> OnEditorSettingsApplied;

namespace {

constexpr int FormWidth = 465, FormHeight = 453;
// Line 4 of the sample shows the error line.
constexpr int ErrorLine = 3;

// Takes a real palette index only; the callers deal with -1 before they get here.
QColor PaletteColor(qint32 Index) { return ToQColor(ColorIndexToColor(Index)); }

// Sets all three attributes either way, so a style of 0 also clears a bold or italic that the
// passed font brings along.
void ApplyStyle(QFont& Font, qint32 Style)
{
    const TFontStyles S = LabelFontStyleToFontStyles(Style);
    Font.setBold(S.testFlag(fsBold));
    Font.setItalic(S.testFlag(fsItalic));
    Font.setUnderline(S.testFlag(fsUnderline));
}

// The colours a kind starts from when its default foreground is cleared.
constexpr qint32 StartingForeground[] = {4, 6, 4, 2, 1, 9};

} // namespace

// Colours, styles and the font go to one section, the completion switches to another. The key
// names are the storage format: after renaming one, a value stored under the old name is no longer
// found. The table colours and style are written too, although no control of this window changes
// them.
void WriteEditorSettings(const TEditorSettings& V)
{
    TkmSettingsStore Store;
    const QString Sec = QStringLiteral("CodeEditor");
    const std::pair<const char*, qint32> Ints[] = {
        {"CodeEditDefaultFGColor", V.DefaultFG}, {"CodeEditDefaultBGColor", V.DefaultBG},
        {"CodeEditErrLineFGColor", V.ErrLineFG}, {"CodeEditErrLineBGColor", V.ErrLineBG},
        {"CodeEditStrFGColor", V.StrFG},         {"CodeEditStrBGColor", V.StrBG},
        {"CodeEditCommentFGColor", V.CommentFG}, {"CodeEditCommentBGColor", V.CommentBG},
        {"CodeEditNumFGColor", V.NumFG},         {"CodeEditNumBGColor", V.NumBG},
        {"CodeEditIdentFGColor", V.IdentFG},     {"CodeEditIdentBGColor", V.IdentBG},
        {"CodeEditKeyFGColor", V.KeyFG},         {"CodeEditKeyBGColor", V.KeyBG},
        {"CodeEditTblFGColor", V.TblFG},         {"CodeEditTblBGColor", V.TblBG},
        {"CodeEditStrStyle", V.StrStyle},        {"CodeEditNumStyle", V.NumStyle},
        {"CodeEditCommentStyle", V.CommentStyle}, {"CodeEditIdentStyle", V.IdentStyle},
        {"CodeEditKeyStyle", V.KeyStyle},        {"CodeEditTblStyle", V.TblStyle},
    };
    for (const auto& Item : Ints)
        Store.WriteInteger(Sec, QLatin1String(Item.first), Item.second);
    Store.WriteString(Sec, QStringLiteral("CodeEditFontName"), V.FontName);
    Store.WriteInteger(Sec, QStringLiteral("CodeEditFontSize"), V.FontSize);
    const QString Settings = QStringLiteral("Settings");
    Store.WriteBool(Settings, QStringLiteral("SQLCompletion"), V.SQLCompletion);
    Store.WriteBool(Settings, QStringLiteral("TableNamesCompletion"), V.TableNamesCompletion);
    Store.WriteBool(Settings, QStringLiteral("FieldNamesCompletion"), V.FieldNamesCompletion);
    Store.Flush();
}

// The order matters here: controls first, then their translated texts, then the values, and the
// signal connections last. The captions given at creation are the default texts for the
// translation, and filling in the values must not run the handlers before everything they touch
// exists.
TEditorPropFrm::TEditorPropFrm(const TEditorSettings& AValues, QWidget* AOwner) : QDialog(AOwner), Values(AValues)
{
    setObjectName(QStringLiteral("EditorPropFrm"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -11));

    Pages = new QTabWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));
    Pages->setGeometry(8, 8, 449, 400);
    Page1 = new QWidget;
    Page1->setObjectName(QStringLiteral("Page1"));
    Page2 = new QWidget;
    Page2->setObjectName(QStringLiteral("Page2"));
    Pages->addTab(Page1, QStringLiteral("Colors"));
    Pages->addTab(Page2, QStringLiteral("Completion"));

    Label1 = new QLabel(QStringLiteral("Background:"), Page1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 12, 80, 15);
    ColorCombo = new QComboBox(Page1);
    ColorCombo->setObjectName(QStringLiteral("ColorCombo"));
    ColorCombo->setGeometry(90, 8, 180, 21);
    Label1->setBuddy(ColorCombo);
    ChangeFontBtn = new TKMButton(Page1);
    ChangeFontBtn->setObjectName(QStringLiteral("ChangeFontBtn"));
    ChangeFontBtn->setText(QStringLiteral("Font..."));
    ChangeFontBtn->setGeometry(300, 6, 130, 25);
    AttrNameList = new QListWidget(Page1);
    AttrNameList->setObjectName(QStringLiteral("AttrNameList"));
    AttrNameList->setGeometry(8, 40, 140, 150);
    // Sixteen swatches in four rows of four, where the index is also the palette colour. Index 5
    // is named Panel6 and stands in column 1, row 1, at x 191, y 71.
    for (int I = 0; I < 16; ++I) {
        auto* P = new QLabel(Page1);
        P->setObjectName(QStringLiteral("Panel%1").arg(I + 1));
        P->setGeometry(160 + (I % 4) * 31, 40 + (I / 4) * 31, 29, 29);
        P->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        P->setAlignment(Qt::AlignCenter);
        // A label paints its Window colour only with this set; without it the swatch would show no
        // colour.
        P->setAutoFillBackground(true);
        QPalette Pal = P->palette();
        const QColor C = PaletteColor(I);
        Pal.setColor(QPalette::Window, C);
        // White marks on the dark swatches, black on the light ones.
        Pal.setColor(QPalette::WindowText, C.lightness() < 128 ? Qt::white : Qt::black);
        P->setPalette(Pal);
        // QLabel has no click signal, so the dialog's eventFilter picks up the presses.
        P->installEventFilter(this);
        Panels[I] = P;
    }
    FontAttrGrp = new QGroupBox(QStringLiteral("Text attributes"), Page1);
    FontAttrGrp->setObjectName(QStringLiteral("FontAttrGrp"));
    FontAttrGrp->setGeometry(296, 40, 134, 86);
    BoldCheck = new QCheckBox(QStringLiteral("Bold"), FontAttrGrp);
    BoldCheck->setObjectName(QStringLiteral("BoldCheck"));
    BoldCheck->setGeometry(10, 18, 118, 17);
    ItalicCheck = new QCheckBox(QStringLiteral("Italic"), FontAttrGrp);
    ItalicCheck->setObjectName(QStringLiteral("ItalicCheck"));
    ItalicCheck->setGeometry(10, 40, 118, 17);
    UnderlineCheck = new QCheckBox(QStringLiteral("Underline"), FontAttrGrp);
    UnderlineCheck->setObjectName(QStringLiteral("UnderlineCheck"));
    UnderlineCheck->setGeometry(10, 62, 118, 17);
    FGCheck = new QCheckBox(QStringLiteral("Default foreground"), Page1);
    FGCheck->setObjectName(QStringLiteral("FGCheck"));
    FGCheck->setGeometry(296, 140, 140, 17);
    FGCheck->setChecked(true);
    BGCheck = new QCheckBox(QStringLiteral("Default background"), Page1);
    BGCheck->setObjectName(QStringLiteral("BGCheck"));
    BGCheck->setGeometry(296, 162, 140, 17);
    BGCheck->setChecked(true);

    Memo = new TSQLEdit(Page1);
    Memo->setObjectName(QStringLiteral("Memo"));
    Memo->setGeometry(8, 200, 425, 160);
    // The sample editor is the parent, so the highlighter is deleted with it.
    SynSQL = new TSynSQLSyn(Memo);
    SynSQL->setObjectName(QStringLiteral("SynSQL"));
    Memo->SetHighlighter(SynSQL);
    // The text has an example of each kind in the list. Its fourth line must remain the error
    // line, because ErrorLine addresses it by the zero-based index 3.
    Memo->setText(QStringLiteral("/* this is a comment */\nSELECT field1 FROM table1\nWHERE field2 = 'Yes'\n"
                                 "  AND field3 >    /* error line */\n  AND field4 <> 456"));
    Memo->setReadOnly(true);
    Memo->SetSQLCompletion(false);
    Memo->installEventFilter(this);
    // The sample shows what each key does: F1 is one of them.
    Memo->setProperty("kmKeepsF1", true);
    // The marker is defined once; ApplyColorsToSample reuses its number on each repaint.
    FErrLineMarker = Memo->markerDefine(QsciScintilla::Background);

    SQLCompletionCheck = new QCheckBox(QStringLiteral("SQL completion"), Page2);
    SQLCompletionCheck->setObjectName(QStringLiteral("SQLCompletionCheck"));
    SQLCompletionCheck->setGeometry(12, 14, 400, 17);
    TNamesCompletionCheck = new QCheckBox(QStringLiteral("Table names"), Page2);
    TNamesCompletionCheck->setObjectName(QStringLiteral("TNamesCompletionCheck"));
    TNamesCompletionCheck->setGeometry(32, 40, 380, 17);
    FNamesCompletionCheck = new QCheckBox(QStringLiteral("Field names"), Page2);
    FNamesCompletionCheck->setObjectName(QStringLiteral("FNamesCompletionCheck"));
    FNamesCompletionCheck->setGeometry(32, 64, 380, 17);

    OKBtn = new TKMButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setText(QStringLiteral("OK"));
    OKBtn->setDefault(true);
    OKBtn->setGeometry(222, 418, 75, 25);
    CancelBtn = new TKMButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setText(QStringLiteral("Cancel"));
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(QDialog::Rejected);
    CancelBtn->setGeometry(302, 418, 75, 25);
    HelpBtn = new TKMButton(this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    HelpBtn->setText(QStringLiteral("Help"));
    HelpBtn->setGeometry(382, 418, 75, 25);
    setFixedSize(FormWidth, FormHeight);

    // FormCreate: texts.
    setWindowTitle(GetLangStrDef(20100, QStringLiteral("Editor Options")));
    CancelBtn->setText(GetLangStrDef(1, CancelBtn->text()));
    HelpBtn->setText(GetLangStrDef(2, HelpBtn->text()));
    Pages->setTabText(0, GetLangStrDef(20111, Pages->tabText(0)));
    Pages->setTabText(1, GetLangStrDef(20112, Pages->tabText(1)));
    SQLCompletionCheck->setText(GetLangStrDef(20141, SQLCompletionCheck->text()));
    const QString Keys = GetLangStrDef(20144, QStringLiteral("(Ctrl+Space)"));
    TNamesCompletionCheck->setText(GetLangStrDef(20142, TNamesCompletionCheck->text()) + u' ' + Keys);
    FNamesCompletionCheck->setText(GetLangStrDef(20143, FNamesCompletionCheck->text()) + u' ' + Keys);
    ChangeFontBtn->setText(GetLangStrDef(20101, ChangeFontBtn->text()));
    FontAttrGrp->setTitle(GetLangStrDef(20102, FontAttrGrp->title()));
    BoldCheck->setText(GetLangStrDef(40479, BoldCheck->text()));
    ItalicCheck->setText(GetLangStrDef(40480, ItalicCheck->text()));
    UnderlineCheck->setText(GetLangStrDef(40481, UnderlineCheck->text()));
    FGCheck->setText(GetLangStrDef(20103, FGCheck->text()));
    BGCheck->setText(GetLangStrDef(20104, BGCheck->text()));
    Label1->setText(GetLangStrDef(20105, Label1->text()));
    // The row number in the list serves as the kind, so these entries, the ak constants and
    // StartingForeground must keep one common order.
    const std::pair<qint32, const char*> Kinds[] = {{20121, "Comment"}, {20122, "Identifier"}, {20123, "Keyword"},
                                                    {20124, "Number"},  {20125, "String"},     {20126, "Error line"}};
    for (const auto& Kind : Kinds)
        AttrNameList->addItem(GetLangStrDef(Kind.first, QString::fromLatin1(Kind.second)));

    // The completion switches and the working copy.
    SQLCompletionCheck->setChecked(Values.SQLCompletion);
    TNamesCompletionCheck->setChecked(Values.TableNamesCompletion);
    FNamesCompletionCheck->setChecked(Values.FieldNamesCompletion);
    // Called by hand because the connections are not made yet; it greys the two dependent boxes if
    // completion is off.
    SQLCompletionCheckClick();
    // The sample takes the editors' font.
    QFont EditorFont(Values.FontName);
    EditorFont.setPointSize(Values.FontSize);
    Memo->setFont(EditorFont);
    SynSQL->setDefaultFont(EditorFont);

    ColorCombo->addItem(GetLangStrDef(9, QStringLiteral("(Default)")));
    for (int I = 0; I < 24; ++I) {
        QPixmap Swatch(12, 12);
        Swatch.fill(PaletteColor(I));
        ColorCombo->addItem(QIcon(Swatch), ColorComboItemName(I + 1));
    }
    // An index outside the palette is pulled into range: -1 selects item 0, 23 selects item 24,
    // and a stored 30 also ends at item 24. The ColorComboChange call that follows writes the
    // bounded value back, so 30 becomes 23 in the working copy.
    ColorCombo->setCurrentIndex(qBound(-1, Values.DefaultBG, 23) + 1);
    ColorComboChange();
    // A row must be current before the next call, because AttrNameListClick returns at once
    // without one.
    AttrNameList->setCurrentRow(0);
    AttrNameListClick();
    SkinFormControls(this);

    // activated and clicked report user actions only, so setting these controls from code does not
    // run their handlers. currentRowChanged also reports changes made by code, which is why the
    // first row is selected before this point.
    connect(ColorCombo, &QComboBox::activated, this, [this] { ColorComboChange(); });
    connect(AttrNameList, &QListWidget::currentRowChanged, this, [this] { AttrNameListClick(); });
    connect(FGCheck, &QCheckBox::clicked, this, [this] { FGCheckClick(); });
    connect(BGCheck, &QCheckBox::clicked, this, [this] { BGCheckClick(); });
    for (QCheckBox* C : {BoldCheck, ItalicCheck, UnderlineCheck})
        connect(C, &QCheckBox::clicked, this, [this] { BoldCheckClick(); });
    connect(SQLCompletionCheck, &QCheckBox::clicked, this, [this] { SQLCompletionCheckClick(); });
    connect(ChangeFontBtn, &QPushButton::clicked, this, [this] { ChangeFontBtnClick(); });
    connect(HelpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
    connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TEditorPropFrm::~TEditorPropFrm() = default;

// Returns a reference into the working copy, so callers both read and assign through it. Every
// number without a case of its own, even -1 for no selection, lands on the error line, so handlers
// check the row first.
qint32& TEditorPropFrm::Fg(int Kind)
{
    switch (Kind) {
    case akComment: return Values.CommentFG;
    case akIdent: return Values.IdentFG;
    case akKey: return Values.KeyFG;
    case akNumber: return Values.NumFG;
    case akString: return Values.StrFG;
    default: return Values.ErrLineFG;
    }
}

qint32& TEditorPropFrm::Bg(int Kind)
{
    switch (Kind) {
    case akComment: return Values.CommentBG;
    case akIdent: return Values.IdentBG;
    case akKey: return Values.KeyBG;
    case akNumber: return Values.NumBG;
    case akString: return Values.StrBG;
    default: return Values.ErrLineBG;
    }
}

// Gives a pointer because the error line has no style: null means that the kind has none, and
// callers that pass the list row must test for it.
qint32* TEditorPropFrm::Style(int Kind)
{
    switch (Kind) {
    case akComment: return &Values.CommentStyle;
    case akIdent: return &Values.IdentStyle;
    case akKey: return &Values.KeyStyle;
    case akNumber: return &Values.NumStyle;
    case akString: return &Values.StrStyle;
    default: return nullptr;
    }
}

// Repaints the whole sample from Values and the sample's current font, without reading the colour
// controls. A handler must therefore store its change before it calls this.
void TEditorPropFrm::ApplyColorsToSample()
{
    const QColor FontColor = Values.DefaultFG >= 0 ? PaletteColor(Values.DefaultFG) : QColor(Qt::black);
    const QColor Paper = Values.DefaultBG >= 0 ? PaletteColor(Values.DefaultBG) : QColor(Qt::white);
    SynSQL->setDefaultColor(FontColor);
    SynSQL->setDefaultPaper(Paper);
    // Every style gets the default colours and font first. The loop after it then overrides the
    // five kinds that can be set, so the reverse order would wipe out their settings.
    for (int Style = 0; Style < TSynSQLSyn::StyleCount; ++Style) {
        SynSQL->setColor(FontColor, Style);
        SynSQL->setPaper(Paper, Style);
        SynSQL->setFont(Memo->font(), Style);
    }
    const std::pair<int, int> Kinds[] = {{akString, TSynSQLSyn::stString}, {akComment, TSynSQLSyn::stComment},
                                         {akNumber, TSynSQLSyn::stNumber}, {akIdent, TSynSQLSyn::stIdentifier},
                                         {akKey, TSynSQLSyn::stKey}};
    for (const auto& Kind : Kinds) {
        // A kind at -1 takes the general text colour, and likewise the general background below,
        // so it follows a change of the default.
        SynSQL->setColor(Fg(Kind.first) >= 0 ? PaletteColor(Fg(Kind.first)) : FontColor, Kind.second);
        SynSQL->setPaper(Bg(Kind.first) >= 0 ? PaletteColor(Bg(Kind.first)) : Paper, Kind.second);
        QFont F = Memo->font();
        // The pointer needs no test here, because the table above leaves out the error line, the
        // one kind without a style.
        ApplyStyle(F, *Style(Kind.first));
        SynSQL->setFont(F, Kind.second);
    }
    Memo->setPaper(Paper);
    Memo->setColor(FontColor);
    // The error line in its own colours.
    Memo->markerDeleteAll(FErrLineMarker);
    Memo->setMarkerBackgroundColor(Values.ErrLineBG >= 0 ? PaletteColor(Values.ErrLineBG) : Paper, FErrLineMarker);
    // The old marker was deleted above, so the line carries one marker however often the sample is
    // repainted.
    Memo->markerAdd(ErrorLine, FErrLineMarker);
    Memo->recolor();
    Memo->update();
}

void TEditorPropFrm::ColorComboChange()
{
    // The default entry stands first, so item 0 gives -1 and item 5 gives colour 4.
    Values.DefaultBG = ColorCombo->currentIndex() - 1;
    ApplyColorsToSample();
}

// Shows the selected kind's style in the boxes. Bit 1 is bold, 2 italic and 8 underline, so 9
// ticks bold and underline. For the error line the group is disabled and its boxes are cleared.
// Signals are blocked so that showing a style sends none.
void TEditorPropFrm::UpdateStyleChecks()
{
    const int Kind = AttrNameList->currentRow();
    const qint32* S = Style(Kind);
    for (QCheckBox* C : {BoldCheck, ItalicCheck, UnderlineCheck})
        C->blockSignals(true);
    FontAttrGrp->setEnabled(S != nullptr);
    BoldCheck->setChecked(S && (*S & 1));
    ItalicCheck->setChecked(S && (*S & 2));
    UnderlineCheck->setChecked(S && (*S & 8));
    for (QCheckBox* C : {BoldCheck, ItalicCheck, UnderlineCheck})
        C->blockSignals(false);
}

// Shows one colour of the selected kind: -1 ticks the default box, 0 to 15 labels the matching
// swatch. A higher index does neither, since it has no swatch.
void TEditorPropFrm::MarkSwatch(qint32 Value, bool Background)
{
    QCheckBox* Check = Background ? BGCheck : FGCheck;
    Check->blockSignals(true);
    Check->setChecked(Value == -1);
    Check->blockSignals(false);
    if (Value >= 0 && Value < 16)
        Panels[Value]->setText(Background ? QStringLiteral("BG") : QStringLiteral("FG"));
}

void TEditorPropFrm::AttrNameListClick()
{
    const int Kind = AttrNameList->currentRow();
    if (Kind < 0)
        return;
    UpdateStyleChecks();
    // The marks of the kind shown before must go first, as MarkSwatch only adds text.
    for (QLabel* P : Panels)
        P->clear();
    MarkSwatch(Fg(Kind), false);
    // Done after the foreground, so if both colours are the same the swatch reads BG.
    MarkSwatch(Bg(Kind), true);
}

// N counts from 1 as in the panel names, while colours count from 0: a left click on Panel5 stores
// foreground 4. Any other button sets the background. The marks are then refreshed before the
// sample is repainted.
void TEditorPropFrm::PanelMouseDown(int N, Qt::MouseButton Button)
{
    const int Kind = AttrNameList->currentRow();
    if (Kind < 0 || N < 1 || N > 16)
        return;
    (Button == Qt::LeftButton ? Fg(Kind) : Bg(Kind)) = N - 1;
    AttrNameListClick();
    ApplyColorsToSample();
}

void TEditorPropFrm::FGCheckClick()
{
    const int Kind = AttrNameList->currentRow();
    if (Kind < 0)
        return;
    // Unticking needs a real colour to start from, and the table gives one per kind: 4 for a
    // comment, 9 for the error line.
    Fg(Kind) = FGCheck->isChecked() ? -1 : StartingForeground[Kind];
    AttrNameListClick();
    ApplyColorsToSample();
}

void TEditorPropFrm::BGCheckClick()
{
    const int Kind = AttrNameList->currentRow();
    if (Kind < 0)
        return;
    if (Kind == akErrLine)
        Bg(Kind) = BGCheck->isChecked() ? -1 : 11;
    else
        Bg(Kind) = -1;  // a token background is chosen with a right click on a swatch
    // For a token kind the value is -1 either way, so this ticks the box again after the user
    // clears it.
    AttrNameListClick();
    ApplyColorsToSample();
}

// Rebuilds the style from the three boxes alone: bold with underline gives 1 + 8 = 9, and any
// other bit in the old value is dropped. Without a selected row, or on the error line, Style gives
// null and nothing changes.
void TEditorPropFrm::BoldCheckClick()
{
    qint32* S = Style(AttrNameList->currentRow());
    if (!S)
        return;
    *S = (BoldCheck->isChecked() ? 1 : 0) | (ItalicCheck->isChecked() ? 2 : 0) | (UnderlineCheck->isChecked() ? 8 : 0);
    UpdateStyleChecks();
    ApplyColorsToSample();
}

// The dependent boxes are only disabled. Their ticks stay, are saved by OK as they are, and show
// again when completion is switched back on.
void TEditorPropFrm::SQLCompletionCheckClick()
{
    TNamesCompletionCheck->setEnabled(SQLCompletionCheck->isChecked());
    FNamesCompletionCheck->setEnabled(SQLCompletionCheck->isChecked());
}

void TEditorPropFrm::ChangeFontBtnClick()
{
    bool Ok = false;
    const QFont Chosen = TkmFontChooser::ChooseFont(&Ok, Memo->font(), this, GetLangStr(40241), true, false);
    if (!Ok)
        return;
    QFont F = Chosen;
    // QFontInfo reports a point size even for a font set in pixels, where QFont itself returns -1.
    // The size is kept from 8 to 16, so a choice of 24 becomes 16.
    F.setPointSize(qBound(8, QFontInfo(Chosen).pointSize(), 16));
    // Must come before ApplyColorsToSample, which derives the font of each style from the sample's
    // font.
    Memo->setFont(F);
    Values.FontName = F.family();
    Values.FontSize = F.pointSize();
    SynSQL->setDefaultFont(F);
    ApplyColorsToSample();
}

void TEditorPropFrm::HelpBtnClick()
{
    ShowHelpTopic(QStringLiteral("options|#editopt"));
}

// The switches enter the working copy only here. Storing comes before the listener is told, so the
// listener and the store get the same values.
void TEditorPropFrm::OKBtnClick()
{
    Values.SQLCompletion = SQLCompletionCheck->isChecked();
    Values.TableNamesCompletion = TNamesCompletionCheck->isChecked();
    Values.FieldNamesCompletion = FNamesCompletionCheck->isChecked();
    WriteEditorSettings(Values);
    if (OnEditorSettingsApplied)
        OnEditorSettingsApplied(Values);
    accept();
}

bool TEditorPropFrm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::MouseButtonPress) {
        for (int I = 0; I < 16; ++I)
            if (Watched == Panels[I]) {
                PanelMouseDown(I + 1, static_cast<QMouseEvent*>(Event)->button());
                // The press ends here, whichever button it was, and the label does not see it.
                return true;
            }
    }
    // For one key press Qt may send ShortcutOverride before KeyPress. Accepting the first makes
    // the key arrive as ordinary input instead of triggering a shortcut. The help is opened on
    // KeyPress only, so that it does not open twice.
    if (Watched == Memo && (Event->type() == QEvent::KeyPress || Event->type() == QEvent::ShortcutOverride)) {
        auto* Key = static_cast<QKeyEvent*>(Event);
        if (Key->key() == Qt::Key_F1) {
            // In the sample F1 is an ordinary key; Ctrl+F1 opens the help.
            if (Event->type() == QEvent::KeyPress && (Key->modifiers() & Qt::ControlModifier))
                HelpBtnClick();
            Event->accept();
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}
