// The language of the main window: the language items of the Options menu load a language pack
// and apply its texts to every caption, hint and menu entry of the window.
#include "Unit1.h"
#include "DialogControls.h"
#include "ExpOptions.h"
#include "FindReplace.h"

#include "KMButton.h"
#include "KMCtrl_Combos.h"
#include "KMCtrl_Edit.h"
#include "KMDBGrid_Navigator.h"
#include "KMDBGrid_RecordView.h"
#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "KMStrUtils.h"
#include "Prompt.h"
#include "TStatusBar.h"
#include "kmCombobox.h"
#include "kmDialog.h"
#include "kmFormUtils.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmMiscUtils.h"
#include "kmRtlFormat.h"
#include "kmSQLSynEdit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>

namespace {

// The oldest language pack version this program accepts.
const QString MinLanguagePackVersion = QStringLiteral("6.5.0.1");

QString Text(qint32 Id, const QString& Default) { return GetLangStrDef(Id, Default); }

} // namespace

QString TForm1::ShortHint(const QString& Hint)
{
    return ShortHintPart(Hint);
}

QString TForm1::LongHint(const QString& Hint)
{
    return LongHintPart(Hint);
}

void TForm1::SetHint(QWidget* Control, const QString& Hint)
{
    SetControlHint(Control, Hint);
}

void TForm1::NEnglishClick(QObject* Sender)
{
    auto* Clicked = qobject_cast<TkmMenuItem*>(Sender);
    qint32 Index = Clicked ? Clicked->property("Tag").toInt() : LanguageIndex;
    auto MarkLanguage = [this] {
        TkmMenuItem* Marked = NEnglish;
        switch (LanguageIndex) {
        case 1:
            Marked = NUkrainian;
            break;
        case 2:
            Marked = NGerman;
            break;
        case 3:
            Marked = NPolish;
            break;
        case 4:
            Marked = NFrench;
            break;
        case 5:
            Marked = NSpanish;
            break;
        default:
            break;
        }
        Marked->setChecked(true);
    };
    if (Clicked || !LanguagePackLoaded()) {
        if (!LoadLanguagePack(!Clicked, Index)) {
            // The previous language stays, with its item marked and its texts.
            MarkLanguage();
            return;
        }
        LanguageIndex = Index;
    }
    MarkLanguage();
    // Qt's catalogues first: the key names of the hints come from them, as in the menus.
    ApplyQtLanguage();
    ApplyLanguageTexts();

    // The pack's version, unless the program runs from the command line.
    if (Clicked || QCoreApplication::arguments().size() <= 1) {
        const QString Version = GetLangStr(50000);
        if (Version.isEmpty())
            ShowPrompt(QStringLiteral("Language pack is obsolete.\r\nPlease download its newer version from ") +
                           ProductName() + QStringLiteral(" web page."),
                       MB_OK, MB_ICONWARNING);
        else if (CompareVersions(MinLanguagePackVersion, Version) > 0)
            ShowPrompt(Format(GetLangStr(50001), {LanguageFileName}) + u'\n' + GetLangStr(50002), MB_OK,
                       MB_ICONWARNING);
    }

    // The help pages lie in the folder "help" beside the program.
    const QString HelpFolder = QDir(ProgramFolder()).filePath(QStringLiteral("help"));
    if (!QFileInfo(HelpFolder).isDir() && (Clicked || (StartCounter == 1 && LanguageIndex == 0)))
        ShowPrompt(GetLangStr(28) + u'\n' + QDir::toNativeSeparators(HelpFolder), MB_OK, MB_ICONERROR);
    SetHelpFile(HelpFolder);
    // The other open windows (preview, designer, dialogs) take the new language too, and the
    // hint of the control under the mouse is shown again in it.
    AnnounceLanguageChange();
    ShowHintUnderMouse();
    update();
}

void TForm1::ShowHintUnderMouse()
{
    // A window that is not on the screen has no control under the mouse (the window's creation
    // sets its first language before it is shown, and asking where the mouse is waits for the
    // display).
    for (QWidget* W = isVisible() ? QApplication::widgetAt(QCursor::pos()) : nullptr; W; W = W->parentWidget()) {
        if (W->window() != this)
            break;
        if (!W->statusTip().isEmpty()) {
            AppOnHint(W->statusTip());
            return;
        }
    }
    // No control with a hint under the mouse: the hint in the language before goes.
    AppOnHint(QString());
}

void TForm1::ApplyLanguageTexts()
{
    SetGridTitles();
    // The repository grid's hint, while it has one (a repository is shown).
    if (!Grid->statusTip().isEmpty())
        Grid->setStatusTip(LongHint(QStringLiteral("|") + Text(522, QStringLiteral("Right-click for more commands"))));
    // The status panels hold the longest of their texts in this language.
    StatusBar->SetPanelSample(3, Text(46520, QStringLiteral("Modified")));
    {
        const QString Open = Text(165, QStringLiteral("Data set open"));
        const QString Closed = Text(166, QStringLiteral("Data set closed"));
        StatusBar->SetPanelSample(4, StatusBar->fontMetrics().horizontalAdvance(Open) >
                                             StatusBar->fontMetrics().horizontalAdvance(Closed)
                                         ? Open
                                         : Closed);
    }

    DatabaseLabel->setText(Text(4001, DatabaseLabel->text()));
    DatasetLabel->setText(Text(543, DatasetLabel->text()));
    Label1->setText(DataSetKindCaption(RBtnTable->isChecked()));
    Label2->setText(Text(143, Label2->text()));
    Label3->setText(EditingNoteText(SelectedIsPrepared()));
    Label4->setText(Text(555, Label4->text()));
    lblChooseExportFormat->setText(Text(20713, lblChooseExportFormat->text()));
    lblChooseExportFormat->adjustSize();
    RBtnQuery->setText(Text(556, RBtnQuery->text()));
    RBtnTable->setText(Text(557, RBtnTable->text()));
    RBtnXml->setText(Text(558, RBtnXml->text()));
    MemoPages->setTabText(0, Text(566, MemoPages->tabText(0)));
    MemoPages->setTabText(1, Text(567, MemoPages->tabText(1)));
    Pages->setTabText(0, Text(561, Pages->tabText(0)));
    Pages->setTabText(1, Text(562, Pages->tabText(1)));
    Pages->setTabText(2, Text(565, Pages->tabText(2)));
    const qint32 DesignTabTexts[4] = {40001, 563, 564, 40451};
    for (int I = 0; I < 4; ++I)
        DesignTabs->setTabText(I, Text(DesignTabTexts[I], DesignTabs->tabText(I)));
    DirDlg->SetTitle(Text(20074, QStringLiteral("Choose the folder of the report repository")));

    auto* Ex = static_cast<TkmDBGridEx*>(DBGrid);
    Ex->SetLogoText(Text(40954, Ex->LogoText()));
    Ex->SetFieldNameColumnCaption(Text(30005, QStringLiteral("Field")));
    Ex->SetFieldValueColumnCaption(Text(30006, QStringLiteral("Value")));
    QStringList NavHints;
    for (qint32 Id = 581; Id <= 590; ++Id)
        NavHints << GetLangStr(Id);
    DBNavigator->SetHints(NavHints);

    SetHint(DSCombo, Text(552, QStringLiteral("Database of the report")));
    SetHint(ParamEdit, Text(40641, QStringLiteral("Parameters")));
    SetHint(DSComboBtn, Text(20010, QStringLiteral("Open a database")));
    SetHint(ParamEditBtn, Text(531, QStringLiteral("Edit the query parameters")));
    SetHint(FixBtn, Text(538, QStringLiteral("Fix the columns")));
    SetHint(SingleRecViewBtn, Text(539, QStringLiteral("Single record view")));
    SetHint(FindRepBtn, Text(537, QStringLiteral("Find a report")));
    SetHint(OpenDSBtn, Text(506, QStringLiteral("Open or close the data set")));
    SetHint(OpenDSDBNBtn, Text(507, QStringLiteral("Open the data set in DBNovix")));
    BackForwardStatus();
    SetHint(DirBtn, Text(501, QStringLiteral("Open a report repository")));
    // The shortcut stays in the hint in every language, named as the menus name it.
    SetHint(RefreshBtn, WithKeyText(Text(311, QStringLiteral("Refresh")), QKeySequence(Qt::Key_F5)));
    SetHint(AddBtn, WithKeyText(Text(502, QStringLiteral("New report")), QKeySequence(Qt::CTRL | Qt::Key_N)));
    SetHint(DelBtn, Text(503, QStringLiteral("Delete the report")));
    SetHint(SaveRepBtn, WithKeyText(Text(504, QStringLiteral("Save the report")), QKeySequence(Qt::CTRL | Qt::Key_S)));
    SetHint(MoreBtn2, Text(521, QStringLiteral("More buttons")));
    for (TSQLEdit* E : {DSMemo, ReportMemo, DescrMemo})
        SetHint(E, u'|' + Text(522, QStringLiteral("Right-click for more commands")));
    SetHint(OpenTextBtn, Text(510, QStringLiteral("Open a text file")));
    SetHint(SaveTextBtn, Text(511, QStringLiteral("Save the text to a file")));
    SetHint(PrintBtn, Text(512, QStringLiteral("Print the text")));
    SetHint(CutBtn, Text(513, QStringLiteral("Cut")));
    SetHint(CopyBtn, Text(514, QStringLiteral("Copy")));
    SetHint(PasteBtn, Text(515, QStringLiteral("Paste")));
    SetHint(UndoBtn, Text(516, QStringLiteral("Undo")));
    SetHint(RedoBtn, Text(517, QStringLiteral("Redo")));
    SetHint(SearchBtn, Text(518, QStringLiteral("Find")));
    SetHint(ReplaceBtn, Text(519, QStringLiteral("Replace")));
    SetHint(CommentBtn, WithKeyText(Text(520, QStringLiteral("Comment or uncomment the lines")),
                                    QKeySequence(Qt::CTRL | Qt::Key_Slash)));

    const std::pair<TkmMenuItem*, qint32> MenuTexts[] = {
        {NFile, 301},        {NNew, 302},          {NNewDBNovix, 321},       {NEditDBNovix, 322},
        {NSave, 304},        {NSaveAs, 305},       {NDelete, 306},           {NRename, 303},
        {NDuplicate, 345},   {NEmail, 327},        {NFindRep, 349},          {NFindRepNext, 731},
        {NExit, 313},        {NRepository, 348},   {NDir, 310},              {NBack, 307},
        {NForward, 308},     {NRefresh, 311},      {NExplore, 312},          {NClearPsw, 323},
        {NRepositoryHistory, 344}, {NDBHistory, 336}, {NService, 335},       {NView, 314},
        {NShowExt, 315},     {NAutosize, 316},     {NShowIcons, 343},        {NInnerPreview, 324},
        {NFlatButtons, 332}, {NFlatToolButtons, 333}, {NShadowObjects, 334}, {NTools, 339},
        {NPreview, 340},     {NOptions, 331},      {NAbout, 319},            {NEditorProp, 328},
        {NHelp, 338},        {NDisableEditing, 325}, {NHelpContents, 317},   {NPrinter, 320},
        {NTasks, 329},       {NLanguage, 20320},   {NFAQ, 330},              {NSoftwareUpdate, 346},
        {NUpdate, 326},      {NEnglish, 20310},    {NUkrainian, 20316},      {NGerman, 20311},
        {NPolish, 20317},    {NFrench, 20315},     {NSpanish, 20313}};
    for (const auto& [Item, Id] : MenuTexts)
        Item->setText(Text(Id, Item->text()));
    NFindRep->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    NFindRepNext->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F3));

    // The find and replace dialogs, also while they are open.
    for (TFindDlg* Dlg : {FindDlg, ReplaceDlg})
        if (Dlg)
            Dlg->ApplyLanguageTexts();
    // The export options on the Export tab as well.
    if (ExpOptionsFrm)
        ExpOptionsFrm->ApplyLanguageTexts();

    // The hints of the database's information labels name their kinds in the new language.
    if (MainReport && LblInterface && !LblInterface->text().isEmpty())
        UpdateDbInfoLabels(MainReport->DataOptions()->ConnectionAttrs(), LblInterface, LblDriver, LblUserName);

    UpdateStatusTexts();
    FormResize();
}
