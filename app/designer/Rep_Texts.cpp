// The designer window's language texts: menus, tool bar titles, hints, the popup menu and the
// window's caption. Every id named here is checked against the English pack when the program
// is built.
#include "Rep.h"

#include "KMButton.h"
#include "KMCtrl_Combos.h"
#include "KMStrUtils.h"
#include "kmDock.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmReportDesigner.h"

#include <QComboBox>

namespace {

// Puts the texts of the current language on the window from tables that pair a control with a text
// id. ApplyLanguageTexts fills the menus first, since the tool bar titles are read back from the
// menu items, then the hints and the caption, and ends with the popup menu. TemplatePopupPopup
// also fits that menu to the selection and the clipboard, so it depends on the design surface as
// well as the language. EmptyTexts goes over the finished window and returns what is still blank.
constexpr qint32 TextId(qint32 Id) { return Id; }

QString Text(qint32 Id) { return GetLangStr(Id); }

// The caption without its first "&".
QString WithoutAccelerator(QString S)
{
    // Just one ampersand goes: "&Lines" becomes "Lines", and a second one further on would stay.
    const qsizetype I = S.indexOf(u'&');
    if (I >= 0)
        S.remove(I, 1);
    return S;
}

// A hint shows its text as it stands: an accelerator of a shared caption text is dropped.
void SetHint(QWidget* W, const QString& Text)
{
    const QString Hint = StripAmpersand(Text);
    W->setToolTip(Hint);
    W->setStatusTip(Hint);
}

} // namespace

void TRepFrm::ApplyLanguageTexts()
{
    // The loop uses each pointer without a check, so the menu items must exist before this runs;
    // the same holds for the bars and buttons in the tables below.
    const std::pair<TkmMenuItem*, qint32> Menus[] = {
        {NFile, TextId(40801)},        {NLoad1, TextId(40802)},      {NSave1, TextId(40803)},
        {NSaveAs, TextId(40877)},      {NReportSettings, TextId(40804)}, {NPageSettings, TextId(40805)},
        {NPreview, TextId(40806)},     {NExit, TextId(40807)},       {NEdit, TextId(40811)},
        {NUndo, TextId(11)},           {NRedo, TextId(517)},         {NCut1, TextId(40813)},
        {NCopy1, TextId(40814)},       {NPaste1, TextId(40815)},     {NDelete1, TextId(40816)},
        {NClearAll, TextId(40817)},    {NSelectAll, TextId(726)},    {NRecreateReport, TextId(40818)},
        {NModern, TextId(40819)},      {NClassic, TextId(40820)},    {NElegant, TextId(40821)},
        {NOptions, TextId(40831)},     {NToolBars, TextId(40832)},   {NStandard, TextId(40833)},
        {NFormat, TextId(40834)},      {NLines, TextId(40835)},      {NPalette, TextId(40846)},
        {NTree, TextId(40836)},        {NInsp, TextId(40837)},       {NAlignment, TextId(40838)},
        {NGrid, TextId(40841)},        {NGridShow, TextId(40842)},   {N4Units, TextId(40843)},
        {N8Units, TextId(40844)},      {N12Units, TextId(40845)},    {NBandLabels, TextId(40851)},
        {NHints, TextId(40852)},       {NCreating, TextId(40853)},   {NSelection, TextId(40861)},
        {NBlack, TextId(40862)},       {NInverse, TextId(40863)},    {NFind, TextId(40864)},
        {NFindNext, TextId(40865)},    {NHelp, TextId(40871)},       {NHelpTopic, TextId(40872)},
        {NShadowed, TextId(40874)},    {NRounded, TextId(40875)},    {NGrayed, TextId(40876)}};
    for (const auto& [Item, Id] : Menus)
        Item->setText(Text(Id));

    // The titles come from the menu items' captions, so this has to follow the loop above; run
    // earlier, it would copy the texts from before the language was applied.
    const std::pair<TkmToolBar*, TkmMenuItem*> Titles[] = {
        {Panel1, NStandard}, {Panel2, NFormat}, {Panel3, NLines}, {Panel4, NPalette}, {AlignPanel, NAlignment}};
    for (const auto& [Bar, Item] : Titles)
        Bar->SetCaption(WithoutAccelerator(Item->text()));

    // The window's own hint: no short part, the long part for the status line.
    setStatusTip(Text(TextId(40452)));
    setWhatsThis(QStringLiteral("|") + Text(TextId(40452)));

    // Id 517 also captions the NRedo menu item, which is the kind of shared text SetHint strips.
    // Undo has separate ids: 516 here, 11 in the menu.
    const std::pair<QWidget*, qint32> Hints[] = {
        {FontCombo, TextId(40453)},   {FSizeCombo, TextId(40454)},  {ViewBtn, TextId(40461)},
        {RecreateBtn, TextId(40462)}, {SaveBtn, TextId(40463)},     {LoadBtn, TextId(40464)},
        {CutBtn, TextId(40465)},      {CopyBtn, TextId(40466)},     {PasteBtn, TextId(40467)},
        {DelBtn, TextId(40468)},      {UndoBtn, TextId(516)},       {RedoBtn, TextId(517)},
        {FrontBtn, TextId(40469)},    {BackBtn, TextId(40470)},     {UnselectBtn, TextId(40471)},
        {FColorBtn, TextId(40478)},   {BoldBtn, TextId(40479)},     {ItalicBtn, TextId(40480)},
        {UnderlineBtn, TextId(40481)}, {RightBtn, TextId(40482)},   {CenterBtn, TextId(40483)},
        {LeftBtn, TextId(40484)},     {BottomBtn, TextId(40485)},   {VCenterBtn, TextId(40486)},
        {TopBtn, TextId(40487)},      {LColorBtn, TextId(40488)},   {ColorBtn, TextId(40489)},
        {LFrameBtn, TextId(40490)},   {RFrameBtn, TextId(40491)},   {TFrameBtn, TextId(40492)},
        {BFrameBtn, TextId(40493)},   {FrameBtn, TextId(40494)},    {NoFrameBtn, TextId(40495)},
        {LStyleBtn, TextId(40496)},   {TBtn, TextId(40551)},        {BBtn, TextId(40552)},
        {LBtn, TextId(40553)},        {RBtn, TextId(40554)},        {HBtn, TextId(40555)},
        {WBtn, TextId(40556)}};
    for (const auto& [W, Id] : Hints)
        SetHint(W, Text(Id));
    // The shortcut is a fixed part of the hint, the same in each language, and must be edited by
    // hand if the key changes.
    SetHint(FindBtn, Text(TextId(40497)) + QStringLiteral("  (CTRL+F)"));

    // The palette: "Add:" and the kind's name on a line of its own. The accelerator of the
    // button text 13 is no part of a hint.
    const QString Add = Text(TextId(13)) + QStringLiteral(":\r\n");
    const std::pair<TkmSoftButton*, qint32> Kinds[] = {
        {LabelBtn, TextId(40424)},    {DBTextBtn, TextId(40423)},   {ExpressionBtn, TextId(40422)},
        {ImageBtn, TextId(40425)},    {DBImageBtn, TextId(40426)},  {ShapeBtn, TextId(40427)},
        {CheckBtn, TextId(40429)},    {DBCheckBtn, TextId(40430)},  {FileTextBtn, TextId(40437)},
        {FileImageBtn, TextId(40438)}, {FileIconBtn, TextId(40439)}};
    for (const auto& [B, Id] : Kinds)
        SetHint(B, Add + Text(Id));

    setWindowTitle(Text(TextId(40451)));
    UpdateCaption();
    // Gives the popup menu its texts before it is first opened. The call reads the selection and
    // the clipboard state, so the design surface must exist by now.
    TemplatePopupPopup();
}

// Sets the texts again on each call, so it can run after a language change as well as for a new
// selection.
void TRepFrm::TemplatePopupPopup()
{
    const std::tuple<TkmMenuItem*, qint32, qint32> Items[] = {
        {NCut, TextId(40501), TextId(40502)},          {NCopy, TextId(40503), TextId(40504)},
        {NPaste, TextId(40505), TextId(40506)},        {NDelete, TextId(40507), TextId(40508)},
        {NFont, TextId(40509), TextId(40510)},         {NMovetoTop, TextId(40511), TextId(40512)},
        {NMoveToBottom, TextId(40513), TextId(40514)}, {NLoad, TextId(40515), TextId(40516)},
        {NSave, TextId(40517), TextId(40518)}};
    for (const auto& [Item, Caption, Hint] : Items) {
        Item->setText(Text(Caption));
        Item->setStatusTip(Text(Hint));
    }
    NAlign->setText(Text(TextId(40526)));
    const std::pair<TkmMenuItem*, qint32> Align[] = {{NTops, TextId(40527)},    {NBottoms, TextId(40528)},
                                                     {NLefts, TextId(40529)},   {NRights, TextId(40530)},
                                                     {NHeights, TextId(40531)}, {NWidths, TextId(40532)}};
    for (const auto& [Item, Id] : Align)
        Item->setText(Text(Id));
    NProperties->setText(Text(TextId(40525)));
    // The selection's main property: a picture, a label's text or an expression.
    const qint32 T = ReportDesignerBox->SelectType();
    // Each kind answers to two selection codes 100 apart, so 1 and 101 lead to the same caption
    // and hint.
    if (T == 1 || T == 101) {
        NProperty->setText(Text(TextId(40519)));
        NProperty->setStatusTip(Text(TextId(40520)));
    } else if (T == 4 || T == 104) {
        NProperty->setText(Text(TextId(40521)));
        NProperty->setStatusTip(Text(TextId(40522)));
    } else if (T == 6 || T == 106) {
        NProperty->setText(Text(TextId(40523)));
        NProperty->setStatusTip(Text(TextId(40524)));
    }
    // With another kind selected, NProperty keeps its former text, or none, and is hidden instead.
    // A kind added to the chain above must be added to this condition too, or its item stays
    // invisible.
    const bool One = ReportDesignerBox->SelectedObjects().size() == 1;
    NProperty->setVisible(One && (T == 1 || T == 4 || T == 6 || T == 101 || T == 104 || T == 106));
    // OnlyTextObjects is the value UpdateSelection last took from the inspector's model, so it is
    // as current as that call.
    NFont->setVisible(One && OnlyTextObjects);
    // Pasting depends on the clipboard alone, not on what is selected.
    NPaste->setEnabled(ReportDesignerBox->ClipboardHasObject());
}

// Returns pairs of object name and blank text; an empty list means that nothing looked at here
// lacks a text. Texts made of spaces count as blank.
QList<QPair<QString, QString>> TRepFrm::EmptyTexts() const
{
    QList<QPair<QString, QString>> Out;
    for (QAction* A : findChildren<QAction*>()) {
        // NProperty is left out because it rightly has no text until a selection with a main
        // property gives it one.
        if (A->isSeparator() || A->objectName().isEmpty() || A->objectName() == QLatin1String("NProperty"))
            continue;
        if (A->text().trimmed().isEmpty())
            Out.append({A->objectName(), A->text()});
    }
    // This pass also catches menu entries without an object name, which the first loop skips. A
    // named blank action that is a child of the window and sits in one of these menus is listed
    // twice.
    for (TkmMenuItem* I : {NFile, NEdit, NOptions, NHelp, NToolBars, NGrid, NSelection, NRecreateReport, NAlign})
        if (QMenu* M = I->menu())
            for (QAction* A : M->actions())
                if (!A->isSeparator() && A->text().trimmed().isEmpty())
                    Out.append({A->objectName(), A->text()});
    for (QWidget* W : findChildren<QWidget*>()) {
        // Other widgets may go without a tool tip; soft buttons and the two font combos are
        // expected to have one.
        if (!qobject_cast<TkmSoftButton*>(W) && W != FontCombo && W != FSizeCombo)
            continue;
        if (W->toolTip().trimmed().isEmpty())
            Out.append({W->objectName(), W->toolTip()});
    }
    for (TkmToolBar* B : {Panel1, Panel2, Panel3, Panel4, AlignPanel})
        if (B->Caption().trimmed().isEmpty())
            Out.append({B->objectName(), B->Caption()});
    if (windowTitle().trimmed().isEmpty())
        Out.append({objectName(), windowTitle()});
    return Out;
}
