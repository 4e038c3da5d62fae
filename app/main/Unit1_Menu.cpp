// The main menu: its entries with their pictures, shortcuts and commands. The report and
// repository entries start disabled; loading a report or a repository enables them.
#include "Unit1.h"

#include "KMButton.h"
#include "Unit1_Images.h"
#include "kmImageList.h"
#include "kmMenu.h"

#include <QActionGroup>
#include <QKeySequence>

namespace {

// The defaults give an entry without picture (-1) and without shortcut (an empty key sequence), so
// the plain entries below need only a name and a caption.
TkmMenuItem* Item(TkmMenuItem* Parent, const char* Name, const char* Caption, int Image = -1,
                  const QKeySequence& Shortcut = QKeySequence())
{
    return NewMenuItem(Parent, Name, Caption, Image, Shortcut);
}

void Separator(TkmMenuItem* Parent) { AddMenuSeparator(Parent); }

} // namespace

// Builds the entries first, then connects them, and last sets which are enabled at the start. It
// must run after CreateControls, whose image list it shares and whose tool buttons it connects and
// disables. The order of the connections matters as well, because Qt calls the slots of one signal
// in the order they were connected.
void TForm1::CreateMenu()
{
    Menu = new TkmMainMenu(this);
    Menu->setObjectName(QStringLiteral("Menu"));
    // The menu borrows the list that the form owns. The same pointer goes to the sub-menus further
    // down, once their entries have been created.
    Menu->Look.Images = ControlImages.get();
    setMenuBar(Menu);
    // Entries of the bar itself come from the menu bar, while all others hang below a parent entry
    // through Item. The object name is set by hand here because CreateMenuItem only takes the
    // caption.
    auto Top = [this](const char* Name, const char* Caption) {
        TkmMenuItem* I = Menu->CreateMenuItem(QString::fromLatin1(Caption));
        I->setObjectName(QString::fromLatin1(Name));
        return I;
    };

    NFile = Top("NFile", "&Report");
    NNew = Item(NFile, "NNew", "&New...", ciNew, QKeySequence(Qt::CTRL | Qt::Key_N));
    NNew->setProperty("Tag", 110);
    NNewDBNovix = Item(NFile, "NNewDBNovix", "New in DBNovix...", ciNewDBNovix);
    NEditDBNovix = Item(NFile, "NEditDBNovix", "Edit in DBNovix...", ciEditDBNovix);
    NSave = Item(NFile, "NSave", "&Save", ciSave, QKeySequence(Qt::CTRL | Qt::Key_S));
    NSave->setProperty("Tag", 103);
    NSaveAs = Item(NFile, "NSaveAs", "Save &as...");
    NDelete = Item(NFile, "NDelete", "&Delete", ciDelete);
    NDelete->setProperty("Tag", 505);
    Separator(NFile);
    NRename = Item(NFile, "NRename", "&Rename...");
    NDuplicate = Item(NFile, "NDuplicate", "D&uplicate...", ciDuplicate);
    NEmail = Item(NFile, "NEmail", "&Email");
    NEmail->setProperty("Tag", 109);
    NEmail->setVisible(false);
    Separator(NFile);
    NFindRep = Item(NFile, "NFindRep", "&Find...", ciFind, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    NFindRepNext = Item(NFile, "NFindRepNext", "Search A&gain", -1, QKeySequence(Qt::CTRL | Qt::Key_F3));
    Separator(NFile);
    NExit = Item(NFile, "NExit", "E&xit");

    NRepository = Top("NRepository", "Re&pository");
    NDir = Item(NRepository, "NDir", "&Open Report Repository...", ciOpenFolder);
    NBack = Item(NRepository, "NBack", "&Back", ciBack);
    // The Tags 1000 and 2000 are the ones BackBtn and ForwardBtn carry on the repository tool bar.
    NBack->setProperty("Tag", 1000);
    NForward = Item(NRepository, "NForward", "&Forward", ciForward);
    NForward->setProperty("Tag", 2000);
    NRefresh = Item(NRepository, "NRefresh", "&Refresh", ciRefresh, QKeySequence(Qt::Key_F5));
    Separator(NRepository);
    NExplore = Item(NRepository, "NExplore", "&Explore");
    Separator(NRepository);
    NClearPsw = Item(NRepository, "NClearPsw", "&Clear Passwords");
    Separator(NRepository);
    NRepositoryHistory = Item(NRepository, "NRepositoryHistory", "Registered &Repositories...", ciRegisteredRepositories);
    NDBHistory = Item(NRepository, "NDBHistory", "Registered &Databases...", ciRegisteredDatabases);

    NView = Top("NView", "&View");
    NShowExt = Item(NView, "NShowExt", "Show file &extensions");
    NAutosize = Item(NView, "NAutosize", "Show &full description in grid");
    NShowIcons = Item(NView, "NShowIcons", "Show I&cons");
    Separator(NView);
    NInnerPreview = Item(NView, "NInnerPreview", "&Integrated Preview");
    Separator(NView);
    NFlatButtons = Item(NView, "NFlatButtons", "Flat &Buttons");
    NFlatToolButtons = Item(NView, "NFlatToolButtons", "Flat &Tool Buttons");
    NShadowObjects = Item(NView, "NShadowObjects", "&Shadow Objects");
    // Qt flips the mark of a checkable entry before it emits triggered, so a handler already sees
    // the new state.
    for (TkmMenuItem* I : {NShowExt, NAutosize, NShowIcons, NInnerPreview, NFlatButtons, NFlatToolButtons, NShadowObjects})
        I->setCheckable(true);

    NTools = Top("NTools", "&Tools");
    NPreview = Item(NTools, "NPreview", "&Preview", ciPreview, QKeySequence(Qt::CTRL | Qt::Key_P));

    NService = Top("NService", "&Options");
    NOptions = Item(NService, "NOptions", "&Environment Options...", ciOptions);
    NEditorProp = Item(NService, "NEditorProp", "E&ditor Options...", ciEditorOptions);
    Separator(NService);
    NDisableEditing = Item(NService, "NDisableEditing", "Disable &Report Editing");
    NDisableEditing->setCheckable(true);
    Separator(NService);
    NPrinter = Item(NService, "NPrinter", "&Printer setup...");
    Separator(NService);
    NLanguage = Item(NService, "NLanguage", "&Language");
    NEnglish = Item(NLanguage, "NEnglish", "English");
    NGerman = Item(NLanguage, "NGerman", "German");
    NUkrainian = Item(NLanguage, "NUkrainian", "Ukrainian");
    NPolish = Item(NLanguage, "NPolish", "Polish");
    NFrench = Item(NLanguage, "NFrench", "French");
    NSpanish = Item(NLanguage, "NSpanish", "Spanish");
    // The Tag identifies the language and does not follow the order in the menu: German comes
    // second but has 2, Ukrainian comes third but has 1. Entries can be moved in the menu as long
    // as each keeps its number.
    const std::pair<TkmMenuItem*, int> Languages[] = {{NEnglish, 0}, {NGerman, 2}, {NUkrainian, 1},
                                                      {NPolish, 3},  {NFrench, 4}, {NSpanish, 5}};
    // An action group is exclusive by default, so checking one language clears the mark of the one
    // before.
    auto* LanguageGroup = new QActionGroup(this);
    for (const auto& [I, Tag] : Languages) {
        I->setProperty("Tag", Tag);
        I->SetRadioItem(true);
        I->setCheckable(true);
        LanguageGroup->addAction(I);
        connect(I, &QAction::triggered, this, [this, I = I] { Guarded([&] { NEnglishClick(I); }); });
    }

    NHelp = Top("NHelp", "&Help");
    NHelpContents = Item(NHelp, "NHelpContents", "&Contents", ciHelp);
    NTasks = Item(NHelp, "NTasks", "&Typical Tasks Solutions");
    NFAQ = Item(NHelp, "NFAQ", "&FAQ");
    Separator(NHelp);
    NSoftwareUpdate = Item(NHelp, "NSoftwareUpdate", "Software &Update");
    NSoftwareUpdate->SetDefault(true);
    NSoftwareUpdate->setVisible(false);
    NUpdate = Item(NHelp, "NUpdate", "Chec&k for Update...");
    Separator(NHelp);
    NAbout = Item(NHelp, "NAbout", "&About...", ciAbout);

    // The sub-menus draw their pictures from the same list.
    for (TkmMenuItem* I : {NFile, NRepository, NView, NTools, NService, NHelp, NLanguage})
        if (auto* Sub = qobject_cast<TkmPopupMenu*>(I->menu()))
            Sub->Look.Images = ControlImages.get();
    // Opening the Report, View or Tools menu closes an integrated preview. The Options menu
    // closes it only for its commands: a language chosen there keeps the preview, which takes
    // the new language itself. These connections come before those of the commands, so the
    // preview is closed before a command runs.
    for (TkmMenuItem* I : {NFile, NView, NTools})
        if (QMenu* Sub = I->menu())
            connect(Sub, &QMenu::aboutToShow, this, [this] { NFileClick(); });
    for (TkmMenuItem* I : {NOptions, NEditorProp, NDisableEditing, NPrinter})
        connect(I, &QAction::triggered, this, [this] { NFileClick(); });
    // The View menu's marks show the settings as they are each time it opens (a preview run or
    // another window may have changed them meanwhile).
    if (QMenu* Sub = NView->menu())
        connect(Sub, &QMenu::aboutToShow, this, [this] { NInnerPreview->setChecked(Settings.IntegratedPreview); });

    // Commands of this window.
    auto On = [this](QAction* A, void (TForm1::*Method)()) {
        // Binds an entry to a method of the form that takes no arguments. The method pointer is
        // copied into the connection, and the call goes through Guarded like the other commands of
        // this window. Handlers that need to know their entry are connected separately.
        connect(A, &QAction::triggered, this, [this, Method] { Guarded([&] { (this->*Method)(); }); });
    };
    On(NExit, &TForm1::NExitClick);
    On(NExplore, &TForm1::NExploreClick);
    On(NHelpContents, &TForm1::NHelpContentsClick);
    On(NTasks, &TForm1::NTasksClick);
    On(NFAQ, &TForm1::NFAQClick);
    On(NAbout, &TForm1::AboutBtnClick);
    On(NUpdate, &TForm1::NUpdateClick);
    On(NSoftwareUpdate, &TForm1::NSoftwareUpdateClick);
    On(NNewDBNovix, &TForm1::NNewDBNovixClick);
    On(NNew, &TForm1::AddBtnClick);
    On(NDir, &TForm1::DirBtnClick);
    // The tool bar buttons use an OnClick callback instead of a Qt signal, so they cannot go
    // through On. They run the same methods as NNew and NDir, which keeps button and menu entry
    // alike.
    AddBtn->OnClick = [this](QObject*) { Guarded([this] { AddBtnClick(); }); };
    DirBtn->OnClick = [this](QObject*) { Guarded([this] { DirBtnClick(); }); };
    On(NEditDBNovix, &TForm1::NEditDBNovixClick);
    On(NDisableEditing, &TForm1::NDisableEditingClick);
    On(NOptions, &TForm1::NOptionsClick);
    On(NPreview, &TForm1::NPreviewClick);
    On(NInnerPreview, &TForm1::NInnerPreviewClick);
    On(NPrinter, &TForm1::NPrinterClick);
    On(NRepositoryHistory, &TForm1::NRepositoryHistoryClick);
    On(NDBHistory, &TForm1::NDBHistoryClick);
    // One method serves all six switches and gets the entry as its argument. NInnerPreview is
    // checkable too, but it has a method of its own and must stay out of this list, or one click
    // would be handled twice.
    for (TkmMenuItem* I : {NShowExt, NAutosize, NShowIcons, NFlatButtons, NFlatToolButtons, NShadowObjects})
        connect(I, &QAction::triggered, this, [this, I] { Guarded([&] { ToggleViewOption(I); }); });

    // The report commands wait for a report of the shown repository; Back and Forward for a
    // neighbour in the history. "Software Update" (hidden) waits for an update check's result.
    for (TkmMenuItem* I : {NEditDBNovix, NSave, NSaveAs, NDelete, NRename, NDuplicate, NEmail, NFindRep,
                           NFindRepNext, NBack, NForward, NPreview, NSoftwareUpdate})
        I->setEnabled(false);
    // These buttons stand for the same commands as NSave, NDelete and NFindRep, so they start in
    // the same state. Code that enables an entry has to think of its button as well, since nothing
    // here links the two.
    for (TkmSoftButton* B : {SaveRepBtn, DelBtn, FindRepBtn})
        B->setEnabled(false);
    BackBtn->setEnabled(false);
    ForwardBtn->setEnabled(false);

    // The shortcuts work wherever the focus is in the window.
    for (TkmMenuItem* I : {NNew, NSave, NFindRep, NFindRepNext, NRefresh, NPreview})
        addAction(I);
}
