// The main window as a user meets it: its texts in the chosen language, its keys, the overflow
// popup of the editor tool bar, the status bar, the editing lock and the caption.
#include <gtest/gtest.h>

#include "EditorProp.h"
#include "../dialogs/DialogTestSupport.h"
#include "KMButton.h"
#include "Options.h"
#include "Password.h"
#include "kmCrypt.h"
#include "kmMiscUtils.h"
#include "kmSettingsStore.h"
#include "KMCtrl_Splitter.h"
#include "Prompt.h"
#include "RepWarn.h"
#include "repview.h"
#include "kmFormUtils.h"
#include "TControlAlign.h"
#include "TStatusBar.h"
#include "Unit1.h"
#include "kmCombobox.h"
#include "kmHelp.h"
#include "kmSQLSynEdit.h"
#include "kmStringGrid.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmReportRepository.h"
#include "kmTestSupport.h"
#include "AppTestSupport.h"
#include "kmUserPath.h"
#include "DialogControls.h"
#include "kmControlImages.h"
#include "kmImageList.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QSpinBox>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QStatusTipEvent>
#include <QFileInfo>

#include <functional>
#include <map>

namespace {

// A main window on a scratch settings folder, with the build's language packs and help pages.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        apptest::EnterBuildProgramInEnglish();
    }
    void TearDown() override
    {
        delete Form;
        CloseAllHelp();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qint32 English = 0;
        SetProgramFolder(QStringLiteral(KM_PROGRAM_DIR));
        LoadLanguagePack(false, English);
        LanguageIndex = 0;
        SetProgramFolder(QString());
    }
    TForm1* Open(const QSize& Size = QSize(900, 600))
    {
        Form = new TForm1();
        if (Size.isValid())
            Form->resize(Size);
        Form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Form));
        QCoreApplication::processEvents();
        return Form;
    }
    // Narrows the editor tool bar by widening the repository pane, so that buttons are hidden.
    void NarrowToolBar()
    {
        Form->resize(640, 480);
        Form->Panel3->resize(400, Form->Panel3->height());
        RealignControls(Form->centralWidget());
        QCoreApplication::processEvents();
    }
    // The hints that carry a shortcut, with the shortcut they end with: named as the menus of
    // the language in use name it.
    std::vector<std::pair<QWidget*, QString>> ShortcutHints() const
    {
        auto Key = [](QKeySequence K) { return QStringLiteral(" (") + K.toString(QKeySequence::NativeText) + u')'; };
        return {{Form->RefreshBtn, Key(QKeySequence(Qt::Key_F5))},
                {Form->AddBtn, Key(QKeySequence(Qt::CTRL | Qt::Key_N))},
                {Form->SaveRepBtn, Key(QKeySequence(Qt::CTRL | Qt::Key_S))},
                {Form->CommentBtn, Key(QKeySequence(Qt::CTRL | Qt::Key_Slash))}};
    }

    TForm1* Form = nullptr;
    // The settings folder of the test (XDG_CONFIG_HOME while the fixture lives).
    apptest::TConfigDir FConfig;
};

void SendMouse(QWidget* W, QEvent::Type Type, QPoint At, Qt::MouseButtons Buttons)
{
    QMouseEvent E(Type, QPointF(At), W->mapToGlobal(QPointF(At)),
                  Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Buttons, Qt::NoModifier);
    QApplication::sendEvent(W, &E);
}

} // namespace

TEST_F(MainWindow, PlacementAndPaneWidthSurviveARestart)
{
    // A window that fits the work area keeps its place and size; one that does not is fitted
    // into it at the next start (see the settings tests).
    Open(QSize(700, 480));
    const QRect Work = Form->screen()->availableGeometry();
    Form->move(Work.left() + 40, Work.top() + 30);
    QCoreApplication::processEvents();
    ASSERT_TRUE(Work.contains(Form->geometry())) << Form->width() << "x" << Form->height();
    const int Before = Form->Panel3->width();
    // The user drags the splitter 60 pixels to the right.
    SendMouse(Form->Splitter1, QEvent::MouseButtonPress, QPoint(1, 50), Qt::LeftButton);
    SendMouse(Form->Splitter1, QEvent::MouseMove, QPoint(61, 50), Qt::LeftButton);
    SendMouse(Form->Splitter1, QEvent::MouseButtonRelease, QPoint(61, 50), Qt::NoButton);
    ASSERT_EQ(Form->Panel3->width(), Before + 60);
    const QRect Geometry = Form->geometry();
    Form->close();
    delete Form;
    Form = nullptr;

    Open(QSize());
    EXPECT_EQ(Form->geometry(), Geometry);
    EXPECT_EQ(Form->Panel3->width(), Before + 60);
    EXPECT_EQ(Form->Splitter1->x(), Form->Panel3->width());
    EXPECT_GE(Form->minimumWidth(), 610);
    EXPECT_GE(Form->minimumHeight(), 300);
}

TEST_F(MainWindow, LanguageFromTheMenuChangesCaptionsAndHints)
{
    Open();
    EXPECT_TRUE(Form->NEnglish->isChecked());
    EXPECT_FALSE(Form->NUkrainian->isVisible()) << "Ukrainian cannot be chosen from the menu";
    EXPECT_EQ(Form->NFile->text(), QStringLiteral("&Report"));

    TPromptScript Script;
    KM_PRESS(Form, "NGerman");
    EXPECT_TRUE(Form->NGerman->isChecked());
    EXPECT_EQ(LanguageIndex, 2);
    EXPECT_TRUE(Script.Shown().isEmpty()) << Script.Shown().first().Message.toStdString();
    // Captions, tabs, menu entries and hints from the German pack.
    EXPECT_EQ(Form->NFile->text(), QStringLiteral("&Bericht"));
    EXPECT_EQ(Form->NLanguage->text(), QStringLiteral("&Sprache"));
    EXPECT_EQ(Form->Pages->tabText(0), QStringLiteral("Entwurf"));
    EXPECT_EQ(Form->DesignTabs->tabText(2), QStringLiteral("Berichtstext"));
    EXPECT_EQ(Form->Label1->text(), QStringLiteral("Parameter:"));
    EXPECT_EQ(Form->DSCombo->toolTip(), QStringLiteral("Datenbank des Berichts"));
    EXPECT_EQ(Form->RefreshBtn->toolTip(), QStringLiteral("Aktualisieren (F5)"));
    EXPECT_EQ(Form->StatusBar->Panel(4).Text, QStringLiteral("Datenmenge geschlossen"));
    EXPECT_EQ(Form->NFindRep->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    EXPECT_EQ(Form->NFindRepNext->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F3));

    // Every language keeps the shortcuts at the end of the hints, and every caption is a text
    // of its pack (none is left in English where the pack has its own).
    for (TkmMenuItem* Item : {Form->NPolish, Form->NFrench, Form->NSpanish, Form->NEnglish, Form->NGerman}) {
        KM_PRESS(Form, Item->objectName());
        for (const auto& [Control, Shortcut] : ShortcutHints())
            EXPECT_TRUE(Control->toolTip().endsWith(Shortcut))
                << Control->objectName().toStdString() << " in " << LanguageFileName.toStdString() << ": "
                << Control->toolTip().toStdString();
        EXPECT_EQ(Form->NAbout->text(), GetLangStr(319));
        EXPECT_EQ(Form->DatabaseLabel->text(), GetLangStr(4001));
        EXPECT_FALSE(Form->NExit->text().isEmpty());
    }
}

// Every text a window shows: captions, tab texts, hints and status tips of its controls and
// menu entries, the grid's titles and the status bar's panels, in the order of the window's
// children (two windows built alike list them alike).
QStringList ShownTexts(TForm1* Form)
{
    QStringList Texts;
    auto Add = [&Texts](const QObject* O, const char* What, const QString& Text) {
        Texts << QString::fromLatin1(O->metaObject()->className()) + u'.' + O->objectName() + u'.' +
                     QLatin1String(What) + QStringLiteral(" = ") + Text;
    };
    for (const QWidget* W : Form->findChildren<QWidget*>()) {
        // The hint panel shows whatever the mouse passed last; the editors show the report.
        if (qobject_cast<const QAbstractScrollArea*>(W) && !qobject_cast<const TkmStringGrid*>(W))
            continue;
        Add(W, "tip", W->toolTip());
        Add(W, "status", W->statusTip());
        if (auto* L = qobject_cast<const QLabel*>(W))
            Add(W, "text", L->text());
        if (auto* B = qobject_cast<const QAbstractButton*>(W))
            Add(W, "text", B->text());
        if (auto* T = qobject_cast<const QTabBar*>(W))
            for (int I = 0; I < T->count(); ++I)
                Add(W, "tab", T->tabText(I));
    }
    for (const QAction* A : Form->findChildren<QAction*>()) {
        Add(A, "text", A->text());
        Add(A, "tip", A->toolTip());
        Add(A, "status", A->statusTip());
    }
    for (int Col = 0; Col < Form->Grid->ColCount(); ++Col)
        Add(Form->Grid, "title", Form->Grid->Cells(Col, 0));
    for (int Panel : {0, 4})
        Add(Form->StatusBar, "panel", Form->StatusBar->Panel(Panel).Text);
    return Texts;
}

// A language chosen from the menu reaches every text of the window, as a window started in that
// language shows them, and English again brings every English text back; the repository grid's
// hint follows on the status bar while the mouse is on the grid, and the report count keeps the
// time of its listing.
TEST_F(MainWindow, LanguageFromTheMenuReachesEveryTextAndBack)
{
    auto Start = [](qint32 Language) {
        qint32 Index = Language;
        EXPECT_TRUE(LoadLanguagePack(false, Index));
        LanguageIndex = Index;
        auto* W = new TForm1();
        W->resize(1000, 700);
        W->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(W));
        EXPECT_TRUE(QTest::qWaitFor([W] { return W->windowTitle() != ProductName(); }, 10000));
        QCoreApplication::processEvents();
        return W;
    };
    // The texts of a window started in each language.
    std::map<std::string, QStringList> Started;
    for (const auto& [Item, Index] : {std::pair<const char*, qint32>{"NGerman", 2}, {"NPolish", 3}, {"NFrench", 4},
                                      {"NSpanish", 5}, {"NEnglish", 0}}) {
        TForm1* W = Start(Index);
        W->ShowRepositoryStatus(1200);
        Started[Item] = ShownTexts(W);
        delete W;
    }
    Form = Start(0);
    ASSERT_FALSE(Form->Grid->statusTip().isEmpty());
    Form->ShowRepositoryStatus(1200);
    const QString Count = Form->StatusBar->Panel(0).Text;
    ASSERT_TRUE(Count.endsWith(QStringLiteral(" (0:00:01)"))) << Count.toStdString();
    for (const char* Item : {"NGerman", "NEnglish", "NPolish", "NFrench", "NSpanish", "NEnglish"}) {
        SCOPED_TRACE(Item);
        // The mouse rests on the report grid as the language is chosen.
        QStatusTipEvent Tip(Form->Grid->statusTip());
        QCoreApplication::sendEvent(Form, &Tip);
        KM_PRESS(Form, Item);
        QStatusTipEvent Again(Form->Grid->statusTip());
        QCoreApplication::sendEvent(Form, &Again);
        EXPECT_EQ(Form->StatusBar->Panel(1).Text, GetLangStr(522));
        EXPECT_TRUE(Form->StatusBar->Panel(0).Text.endsWith(QStringLiteral(" (0:00:01)")))
            << Form->StatusBar->Panel(0).Text.toStdString();
        const QStringList Now = ShownTexts(Form);
        const QStringList& Expected = Started[Item];
        ASSERT_EQ(Now.size(), Expected.size());
        for (qsizetype I = 0; I < Now.size(); ++I)
            EXPECT_EQ(Now[I], Expected[I]);
    }
    EXPECT_EQ(Form->StatusBar->Panel(0).Text, Count);
}

// In every pack, no menu of the window (the menu bar, its menus and sub-menus, the context
// menus) gives one access letter to two of its entries, hidden ones included.
TEST_F(MainWindow, EveryMenuHasDistinctAccessLettersInEveryPack)
{
    Open(QSize(1000, 700));
    ASSERT_TRUE(QTest::qWaitFor([this] { return Form->windowTitle() != ProductName(); }, 10000));
    const struct {
        const char* Item; // the language's menu item; none for the pack the menu does not offer
        qint32 Index;
    } Languages[] = {{"NGerman", 2}, {"NPolish", 3}, {"NFrench", 4}, {"NSpanish", 5}, {nullptr, 1}, {"NEnglish", 0}};
    for (const auto& L : Languages) {
        if (L.Item) {
            KM_PRESS(Form, L.Item);
        } else {
            qint32 Index = L.Index;
            ASSERT_TRUE(LoadLanguagePack(false, Index));
            LanguageIndex = Index;
            Form->NEnglishClick(nullptr);
        }
        const std::string Where = LanguageFileName.toStdString();
        // The menu bar, every menu reached from it, and the context menus with their sub-menus.
        QList<QWidget*> Menus{Form->menuBar()};
        std::function<void(QWidget*)> Reach = [&](QWidget* Menu) {
            for (QAction* A : Menu->actions())
                if (A->menu() && !Menus.contains(A->menu())) {
                    Menus << A->menu();
                    Reach(A->menu());
                }
        };
        Reach(Form->menuBar());
        for (QMenu* M : Form->findChildren<QMenu*>())
            if (!Menus.contains(M)) {
                Menus << M;
                Reach(M);
            }
        int Checked = 0;
        for (QWidget* M : Menus) {
            std::map<int, QString> Letters;
            for (QAction* A : M->actions()) {
                if (A->isSeparator() || A->text().isEmpty())
                    continue;
                const QKeySequence Key = QKeySequence::mnemonic(A->text());
                if (Key.isEmpty())
                    continue;
                const int Letter = QChar::toLower(char32_t(Key[0].key() & ~Qt::KeyboardModifierMask));
                const auto [It, New] = Letters.emplace(Letter, A->text());
                EXPECT_TRUE(New) << Where << ", " << M->objectName().toStdString() << " "
                                 << (qobject_cast<QMenu*>(M) ? qobject_cast<QMenu*>(M)->title().toStdString() : "")
                                 << ": \"" << It->second.toStdString() << "\" and \"" << A->text().toStdString() << '"';
                ++Checked;
            }
        }
        EXPECT_GT(Checked, 40) << Where;
    }
}

// The first frame shows the window as it stays once the workspace is read: the design tabs,
// never the note about the editing lock that belongs to a window where editing is off.
TEST_F(MainWindow, FirstFrameShowsTheDesignTabsNotTheEditingNote)
{
    struct TPaints : QObject {
        int Count = 0;
        bool eventFilter(QObject*, QEvent* E) override
        {
            Count += E->type() == QEvent::Paint;
            return false;
        }
    };
    for (const bool CanEdit : {true, false}) {
        SCOPED_TRACE(CanEdit);
        Settings.CanEdit = CanEdit;
        apptest::TConfigDir Config;
        {
            TkmSettingsStore Store;
            Store.WriteBool(QStringLiteral("Settings"), QStringLiteral("Can Edit"), CanEdit);
            ASSERT_TRUE(Store.Flush());
        }
        Form = new TForm1(nullptr, TForm1::TWorkspaceLoad::AfterFirstFrame);
        EXPECT_EQ(Form->Label3->isVisibleTo(Form), !CanEdit);
        EXPECT_EQ(Form->DesignPages->isVisibleTo(Form), CanEdit);
        TPaints NotePaints;
        Form->Label3->installEventFilter(&NotePaints);
        Form->resize(900, 600);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
        ASSERT_TRUE(QTest::qWaitFor([this] { return Form->windowTitle() != ProductName(); }, 20000));
        QCoreApplication::processEvents();
        if (CanEdit)
            EXPECT_EQ(NotePaints.Count, 0);
        else
            EXPECT_GT(NotePaints.Count, 0);
        EXPECT_EQ(Form->Label3->isVisible(), !CanEdit);
        Form->Label3->removeEventFilter(&NotePaints);
        delete Form;
        Form = nullptr;
    }
    Settings.CanEdit = true;
}

TEST_F(MainWindow, MissingPackLeavesEnglishMarked)
{
    // A program folder that holds only the English pack.
    kmtest::ScratchDir Folder;
    ASSERT_TRUE(QFile::copy(QStringLiteral(KM_PROGRAM_DIR "/english.lng"), Folder.file(QStringLiteral("english.lng"))));
    ASSERT_TRUE(QDir().mkpath(Folder.file(QStringLiteral("help"))));
    SetProgramFolder(Folder.path());
    Open();
    const QString Caption = Form->NFile->text();
    TPromptScript Script;
    Script.Answer(IDOK);
    KM_PRESS(Form, "NGerman");
    ASSERT_EQ(Script.Shown().size(), 1);
    EXPECT_TRUE(Script.Shown()[0].Message.contains(QStringLiteral("german.lng"))) << Script.Shown()[0].Message.toStdString();
    EXPECT_TRUE(Form->NEnglish->isChecked());
    EXPECT_FALSE(Form->NGerman->isChecked());
    EXPECT_EQ(LanguageIndex, 0);
    EXPECT_EQ(Form->NFile->text(), Caption);
}

TEST_F(MainWindow, CommandsAndShortcutsOfTheMenu)
{
    Open();
    struct Case {
        TkmMenuItem* Item;
        QKeySequence Keys;
    } Cases[] = {{Form->NNew, QKeySequence(Qt::CTRL | Qt::Key_N)},
                 {Form->NSave, QKeySequence(Qt::CTRL | Qt::Key_S)},
                 {Form->NPreview, QKeySequence(Qt::CTRL | Qt::Key_P)},
                 {Form->NRefresh, QKeySequence(Qt::Key_F5)},
                 {Form->NFindRep, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)},
                 {Form->NFindRepNext, QKeySequence(Qt::CTRL | Qt::Key_F3)}};
    for (const Case& C : Cases)
        EXPECT_EQ(C.Item->shortcut(), C.Keys) << C.Item->objectName().toStdString();
    // The entries' states in each state of the window: MainCommandsTest.
}

TEST_F(MainWindow, KeysOfTheWindow)
{
    Open();
    // F1 in the grid opens the contents, in the description editor the page of the report's
    // description.
    Form->Grid->setFocus();
    QTest::keyClick(Form->Grid, Qt::Key_F1);
    ASSERT_NE(HelpWindow(), nullptr);
    EXPECT_TRUE(HelpWindow()->Browser->source().toString().endsWith(QStringLiteral("/help/index.htm")))
        << HelpWindow()->Browser->source().toString().toStdString();
    Form->activateWindow();
    Form->DescrMemo->setFocus();
    QTest::keyClick(Form->DescrMemo, Qt::Key_F1);
    EXPECT_TRUE(HelpWindow()->Browser->source().toString().endsWith(QStringLiteral("property-report-description.htm")));

    // Esc while a format runs stops it and leaves the tool bar popup open; otherwise it closes
    // the popup.
    NarrowToolBar();
    ASSERT_TRUE(Form->MoreBtn2->isVisible());
    KM_PRESS(Form, "MoreBtn2");
    ASSERT_TRUE(Form->PopupPanel->isVisible());
    Form->PreviewFormatting = true;
    Form->FormatOk = true;
    QTest::keyClick(Form->PopupPanel, Qt::Key_Escape);
    EXPECT_FALSE(Form->FormatOk);
    EXPECT_TRUE(Form->PopupPanel->isVisible());
    Form->PreviewFormatting = false;
    QTest::keyClick(Form->PopupPanel, Qt::Key_Escape);
    EXPECT_FALSE(Form->PopupPanel->isVisible());
}

TEST_F(MainWindow, OverflowPopupOfTheEditorToolBar)
{
    Open(QSize(640, 480));
    NarrowToolBar();
    const QList<TkmSoftButton*> Buttons = {Form->OpenTextBtn, Form->SaveTextBtn, Form->PrintBtn, Form->CutBtn,
                                           Form->CopyBtn,     Form->PasteBtn,    Form->UndoBtn,  Form->RedoBtn,
                                           Form->SearchBtn,   Form->ReplaceBtn,  Form->CommentBtn};
    // Only the first buttons fit; the more button stands 3 pixels right of the last one.
    QList<TkmSoftButton*> Hidden;
    TkmSoftButton* LastVisible = nullptr;
    for (TkmSoftButton* B : Buttons)
        if (B->isVisible())
            LastVisible = B;
        else
            Hidden.append(B);
    ASSERT_FALSE(Hidden.isEmpty()) << "the window is narrow enough to hide buttons";
    ASSERT_NE(LastVisible, nullptr);
    ASSERT_TRUE(Form->MoreBtn2->isVisible());
    EXPECT_EQ(Form->MoreBtn2->x(), LastVisible->x() + LastVisible->width() + 3);

    // The popup lists the hidden buttons in their order, the first 3 pixels from its left edge.
    QTest::mouseClick(Form->MoreBtn2, Qt::LeftButton, {}, QPoint(9, 13));
    ASSERT_TRUE(Form->PopupPanel->isVisible());
    QList<QWidget*> InPopup = Form->PopupPanel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(InPopup.size(), Hidden.size());
    for (int I = 0; I < Hidden.size(); ++I)
        EXPECT_EQ(InPopup[I], Hidden[I]) << I;
    EXPECT_EQ(Hidden[0]->x(), 3);
    const QPoint Below = Form->MoreBtn2->mapTo(Form, QPoint(0, Form->MoreBtn2->height()));
    EXPECT_EQ(Form->PopupPanel->y(), Below.y()) << "far from the screen's bottom the popup opens below";

    // A click inside runs the button; a click outside only closes the popup.
    int Runs = 0;
    Hidden[0]->setEnabled(true);
    Hidden[0]->OnClick = [&Runs](QObject*) { ++Runs; };
    QTest::mouseClick(Hidden[0], Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(Runs, 1);
    EXPECT_TRUE(Form->PopupPanel->isVisible());
    int GridClicks = 0;
    Form->AddBtn->setEnabled(true);
    Form->AddBtn->OnClick = [&GridClicks](QObject*) { ++GridClicks; };
    QTest::mouseClick(Form->AddBtn, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(Form->PopupPanel->isVisible());
    EXPECT_EQ(GridClicks, 0) << "the closing click does not reach its target";
    // The buttons are back on the tool bar, in their order, at their places.
    for (TkmSoftButton* B : Buttons)
        EXPECT_EQ(B->parentWidget(), Form->DesignToolPanel) << B->objectName().toStdString();
    EXPECT_EQ(Form->DesignToolPanel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).last(), Form->MoreBtn2);
    EXPECT_TRUE(Form->MoreBtn2->isVisible());

    // Near the screen's bottom edge the popup opens above the button.
    const QRect Screen = Form->screen()->geometry();
    const int ButtonBottom = Form->MoreBtn2->mapToGlobal(QPoint(0, Form->MoreBtn2->height())).y();
    Form->move(Form->x(), Form->y() + (Screen.bottom() - ButtonBottom) - 10);
    QCoreApplication::processEvents();
    ASSERT_GT(Form->MoreBtn2->mapToGlobal(QPoint(0, Form->MoreBtn2->height())).y() + Form->PopupPanel->height(),
              Screen.bottom());
    KM_PRESS(Form, "MoreBtn2");
    ASSERT_TRUE(Form->PopupPanel->isVisible());
    const QPoint Top = Form->MoreBtn2->mapTo(Form, QPoint(0, 0));
    EXPECT_EQ(Form->PopupPanel->y(), Top.y() - Form->PopupPanel->height());
    EXPECT_LE(Form->PopupPanel->geometry().bottom(), Top.y());
    // A second click on the more button closes it.
    KM_PRESS(Form, "MoreBtn2");
    EXPECT_FALSE(Form->PopupPanel->isVisible());
}

TEST_F(MainWindow, EditingLockStatusBarAndCaption)
{
    Open();
    // The examples repository of a first start, then none.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Form->windowTitle() != ProductName(); }, 10000));
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Kestrimund Examples - ") + ProductName());
    Form->ReportRepositoryList->SetItemIndex(-1);
    Form->UpdateCaption();
    EXPECT_EQ(Form->windowTitle(), ProductName()) << "no repository is current";
    EXPECT_EQ(Form->StatusBar->Panel(2).Text, QStringLiteral("   1:   1"));
    EXPECT_EQ(Form->StatusBar->Panel(4).Text, GetLangStr(166));

    // Locking hides the design tabs and shows the notice; unlocking brings them back.
    ASSERT_TRUE(Form->DesignPages->isVisible());
    TPromptScript LockQuestion;
    LockQuestion.Answer(IDNO);
    KM_PRESS(Form, "NDisableEditing");
    ASSERT_EQ(LockQuestion.Shown().size(), 1);
    EXPECT_EQ(LockQuestion.Shown()[0].Message, GetLangStr(167) + QStringLiteral("\n\n") + GetLangStr(168));
    EXPECT_EQ(LockQuestion.Shown()[0].Buttons, MB_YESNO);
    EXPECT_TRUE(Form->NDisableEditing->isChecked());
    EXPECT_FALSE(Settings.CanEdit);
    EXPECT_FALSE(Form->EditingAllowed());
    EXPECT_FALSE(Form->DesignPages->isVisible());
    EXPECT_TRUE(Form->Label3->isVisible());
    EXPECT_EQ(Form->Label3->text(), GetLangStr(553));
    TPromptScript Script;
    Script.Answer(IDOK);
    Form->ShowEditingDisabledMessage();
    ASSERT_EQ(Script.Shown().size(), 1);
    EXPECT_EQ(Script.Shown()[0].Message, GetLangStr(37) + QStringLiteral("\n\n") + GetLangStr(553));
    EXPECT_EQ(Script.Shown()[0].Icon, MB_ICONWARNING);
    KM_PRESS(Form, "NDisableEditing");
    EXPECT_TRUE(Settings.CanEdit);
    EXPECT_TRUE(Form->DesignPages->isVisible());
    EXPECT_FALSE(Form->Label3->isVisible());

    // Read-only: the command is disabled and does nothing.
    CmdReadOnly = true;
    Form->UpdateEditingState();
    EXPECT_FALSE(Form->NDisableEditing->isEnabled());
    EXPECT_EQ(Form->Label3->text(), GetLangStr(571));
    EXPECT_FALSE(Form->DesignPages->isVisible());
    Form->NDisableEditingClick();
    EXPECT_TRUE(Settings.CanEdit);
    CmdReadOnly = false;
    Form->UpdateEditingState();

    // The long part of a hint goes to status panel 1 when the mouse enters the control.
    QEnterEvent Enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(Form->RefreshBtn, &Enter);
    EXPECT_EQ(Form->StatusBar->Panel(1).Text, Form->RefreshBtn->toolTip());
    QCoreApplication::sendEvent(Form->DSMemo, &Enter);
    EXPECT_EQ(Form->StatusBar->Panel(1).Text, GetLangStr(522)) << "an editor's hint has only a long part";
}

// The editor options reached from the Service menu: OK stores the values and the window keeps
// them in its settings, so that its own writing of the settings does not bring back the old ones.
TEST_F(MainWindow, EditorOptionsFromTheMenuReachTheSettings)
{
    Open();
    ASSERT_TRUE(Form->NEditorProp->isEnabled());
    Settings.CodeEditStrBGColor = -1;
    Settings.SQLCompletion = true;
    apptest::WhenShown<TEditorPropFrm>([](TEditorPropFrm* D) {
        D->AttrNameList->setCurrentRow(TEditorPropFrm::akString);
        QTest::mouseClick(D->Panels[9], Qt::RightButton);
        D->SQLCompletionCheck->click();
        D->OKBtn->click();
    });
    KM_PRESS(Form, "NEditorProp");
    EXPECT_EQ(Settings.CodeEditStrBGColor, 9);
    EXPECT_FALSE(Settings.SQLCompletion);
    Form->WriteReg();
    TkmSettingsStore Store;
    EXPECT_EQ(Store.ReadInteger(QStringLiteral("CodeEditor"), QStringLiteral("CodeEditStrBGColor"), -99), 9);
    EXPECT_FALSE(Store.ReadBool(QStringLiteral("Settings"), QStringLiteral("SQLCompletion"), true));
    // The dialog opens on the values the window holds.
    apptest::WhenShown<TEditorPropFrm>([](TEditorPropFrm* D) {
        EXPECT_FALSE(D->SQLCompletionCheck->isChecked());
        D->CancelBtn->click();
    });
    KM_PRESS(Form, "NEditorProp");
}

TEST_F(MainWindow, EnvironmentOptionsWriteTheirSettings)
{
    Open();
    ASSERT_TRUE(Form->NOptions->isEnabled());
    Settings.MakeBackup = true;
    Settings.CloseDatasetAfterFormatting = false;
    Settings.NewVersionNotify = true;
    Settings.DBHistoryCount = 60;
    Settings.RepositoryCount = 40;
    // Cancel changes nothing.
    apptest::WhenShown<TOptionsFrm>([](TOptionsFrm* D) {
        D->Edit1->setValue(9);
        QTest::mouseClick(D->CancelBtn, Qt::LeftButton);
    });
    KM_PRESS(Form, "NOptions");
    EXPECT_EQ(Settings.DBHistoryCount, 60);
    // Each value typed beside its label reaches the setting the label names.
    apptest::WhenShown<TOptionsFrm>([](TOptionsFrm* D) {
        EXPECT_TRUE(D->BackupCheck->isChecked());
        EXPECT_FALSE(D->CloseDSCheck->isChecked());
        EXPECT_TRUE(D->VersionCheck->isChecked());
        EXPECT_EQ(D->Edit1->value(), 60);
        EXPECT_EQ(D->Edit2->value(), 40);
        ASSERT_EQ(D->Label8->text(), GetLangStr(20076));
        ASSERT_EQ(D->Label1->text(), GetLangStr(20077));
        auto* History = qobject_cast<QSpinBox*>(D->Label8->buddy());
        auto* Repositories = qobject_cast<QSpinBox*>(D->Label1->buddy());
        ASSERT_TRUE(History && Repositories);
        apptest::Type(History->findChild<QLineEdit*>(), QStringLiteral("17"));
        apptest::Type(Repositories->findChild<QLineEdit*>(), QStringLiteral("23"));
        D->BackupCheck->click();
        D->CloseDSCheck->click();
        D->VersionCheck->click();
        QTest::mouseClick(D->OKBtn, Qt::LeftButton);
    });
    KM_PRESS(Form, "NOptions");
    EXPECT_EQ(Settings.DBHistoryCount, 17);
    EXPECT_EQ(Settings.RepositoryCount, 23);
    EXPECT_FALSE(Settings.MakeBackup);
    EXPECT_TRUE(Settings.CloseDatasetAfterFormatting);
    EXPECT_FALSE(Settings.NewVersionNotify);
    Form->WriteReg();
    TkmSettingsStore Store;
    const QString Sec = QStringLiteral("Settings");
    EXPECT_EQ(Store.ReadInteger(Sec, QStringLiteral("DB History Count"), 0), 17);
    EXPECT_EQ(Store.ReadInteger(Sec, QStringLiteral("Repository Count"), 0), 23);
    EXPECT_FALSE(Store.ReadBool(Sec, QStringLiteral("Make backup"), true));
    EXPECT_TRUE(Store.ReadBool(Sec, QStringLiteral("Close dataset after formatting"), false));
    EXPECT_FALSE(Store.ReadBool(Sec, QStringLiteral("NewVersionNotify"), true));
}

TEST_F(MainWindow, EditingLockWithAPassword)
{
    Open();
    EditLockPassword.clear();
    Settings.CanEdit = true;
    Form->UpdateEditingState();
    const QString Sec = QStringLiteral("Settings");

    // Locking asks whether to protect the lock; Yes takes a new password typed twice, of which
    // only a hash is stored, at once.
    TPromptScript Script;
    Script.Answer(IDYES);
    apptest::WhenShown<TPassFrm>([](TPassFrm* D) {
        EXPECT_TRUE(D->Edit2->isVisible());
        D->Edit1->setText(QStringLiteral("Lock-9"));
        D->Edit2->setText(QStringLiteral("Lock-9"));
        QTest::mouseClick(D->NextBtn, Qt::LeftButton);
    });
    KM_PRESS(Form, "NDisableEditing");
    EXPECT_FALSE(Settings.CanEdit);
    ASSERT_TRUE(IsPasswordHash(EditLockPassword)) << EditLockPassword.toStdString();
    EXPECT_FALSE(EditLockPassword.contains(QStringLiteral("Lock-9")));
    EXPECT_EQ(TkmSettingsStore().ReadString(Sec, QStringLiteral("Edit"), QString()), EditLockPassword);

    // Unlocking asks for it: letter case counts, a wrong one keeps the lock.
    Script.Answer(IDOK);
    apptest::WhenShown<TPassFrm>([](TPassFrm* D) {
        EXPECT_EQ(D->Label3->text(), GetLangStr(167) + u' ' + GetLangStr(170));
        EXPECT_TRUE(D->Label3->isVisible());
        EXPECT_FALSE(D->Edit2->isVisible());
        D->Edit1->setText(QStringLiteral("lock-9"));
        QTest::mouseClick(D->NextBtn, Qt::LeftButton);
        EXPECT_TRUE(D->isVisible());
        QTest::mouseClick(D->CancelBtn, Qt::LeftButton);
    });
    KM_PRESS(Form, "NDisableEditing");
    EXPECT_FALSE(Settings.CanEdit);
    EXPECT_TRUE(Form->NDisableEditing->isChecked());
    EXPECT_EQ(Script.Shown().last().Message, GetLangStr(171));
    apptest::WhenShown<TPassFrm>([](TPassFrm* D) {
        D->Edit1->setText(QStringLiteral("Lock-9"));
        QTest::mouseClick(D->NextBtn, Qt::LeftButton);
    });
    KM_PRESS(Form, "NDisableEditing");
    EXPECT_TRUE(Settings.CanEdit);
    EXPECT_FALSE(Form->NDisableEditing->isChecked());

    // A lock password kept in the older scrambled form still unlocks.
    EditLockPassword = ScrambleString(QStringLiteral("old-pw"));
    Settings.CanEdit = false;
    Form->UpdateEditingState();
    apptest::WhenShown<TPassFrm>([](TPassFrm* D) {
        D->Edit1->setText(QStringLiteral("old-pw"));
        QTest::mouseClick(D->NextBtn, Qt::LeftButton);
    });
    KM_PRESS(Form, "NDisableEditing");
    EXPECT_TRUE(Settings.CanEdit);
    EditLockPassword.clear();
}

// Each control shows its whole text in every language and with the font twice as large (a
// screen at scale 2): the status panels, the data set controls of a narrowed window and the
// buttons of the warnings dialog.
TEST_F(MainWindow, TextsFitTheirControlsInEveryLanguageAndAtScaleTwo)
{
    const QFont Normal = QApplication::font();
    const struct Case {
        const char* Item; // the language's menu item; none for the pack the menu does not offer
        qint32 Index;
    } Languages[] = {{"NEnglish", 0}, {"NGerman", 2}, {"NPolish", 3}, {"NFrench", 4}, {"NSpanish", 5}, {nullptr, 1}};
    for (const int Scale : {1, 2}) {
        QFont Font = Normal;
        Font.setPixelSize(QFontInfo(Normal).pixelSize() * Scale);
        QApplication::setFont(Font);
        Open(QSize(900, 600));
        ASSERT_TRUE(QTest::qWaitFor([this] { return Form->windowTitle() != ProductName(); }, 10000));
        for (const Case& L : Languages) {
            if (L.Item) {
                KM_PRESS(Form, L.Item);
            } else {
                qint32 Index = L.Index;
                ASSERT_TRUE(LoadLanguagePack(false, Index));
                LanguageIndex = Index;
                Form->NEnglishClick(nullptr);
            }
            const std::string Where = LanguageFileName.toStdString() + " at scale " + std::to_string(Scale);
            QCoreApplication::processEvents();

            // Status panels: the report count with the listing time, the caret, "Modified" and
            // the data set state, each whole in its panel.
            Form->ShowRepositoryStatus(1500);
            const QFontMetrics Bar(Form->StatusBar->font());
            const auto Fits = [&](qint32 Panel, const QString& Text, int Extra) {
                EXPECT_GE(Form->StatusBar->PanelRect(Panel).width(), Bar.horizontalAdvance(Text) + Extra)
                    << "panel " << Panel << " \"" << Text.toStdString() << "\" " << Where;
            };
            EXPECT_TRUE(Form->StatusBar->Panel(0).Text.endsWith(u')')) << Where;
            Fits(0, Form->StatusBar->Panel(0).Text, 0);
            Fits(2, QStringLiteral("9999:9999"), 0);
            Fits(3, GetLangStr(46520), 0);
            Fits(4, GetLangStr(166), 16);

            // The window narrowed as far as it goes, with a wide repository pane: the captions
            // and the database and "..." buttons of the data set tab stay whole inside the tab.
            Form->Panel3->resize(Form->width() / 2, Form->Panel3->height());
            Form->resize(200, 600);
            QCoreApplication::processEvents();
            Form->resize(Form->minimumWidth(), 600);
            QCoreApplication::processEvents();
            const int TabWidth = Form->MemoPages->width();
            for (QWidget* Button : {static_cast<QWidget*>(Form->DSComboBtn), static_cast<QWidget*>(Form->ParamEditBtn)})
                EXPECT_LE(Button->geometry().right(), TabWidth) << Button->objectName().toStdString() << " " << Where;
            for (QLabel* Caption : {Form->Label2, Form->Label4, Form->Label1}) {
                EXPECT_GE(Caption->width(), QFontMetrics(Caption->font()).horizontalAdvance(Caption->text())) << Where;
                EXPECT_LT(Caption->geometry().right(), Form->DSCombo->x()) << Caption->text().toStdString() << " " << Where;
            }
            EXPECT_GE(Form->DSCombo->width(), QFontMetrics(Form->DSCombo->font()).horizontalAdvance(QStringLiteral("WWWWWW")))
                << Where;
            Form->resize(900, 600);
            QCoreApplication::processEvents();

            // The warnings dialog: each button holds its caption also in bold, the look of the
            // default button.
            TRepWarnFrm Warnings(Form);
            Warnings.Button1->setDefault(true);
            Warnings.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&Warnings));
            for (TKMButton* B : {Warnings.Button1, Warnings.IgnoreBtn, Warnings.HelpBtn}) {
                QFont Bold = B->font();
                Bold.setBold(true);
                const QString Caption = B->text().remove(u'&');
                EXPECT_GE(B->width(), QFontMetrics(Bold).horizontalAdvance(Caption) + 8)
                    << Caption.toStdString() << " " << Where;
            }
            Warnings.close();
        }
        delete Form;
        Form = nullptr;
        QApplication::setFont(Normal);
    }
}

// A language chosen from the menu reaches the hint in the status bar, and the key names of the
// hints read as in the menus; an open preview takes the language announced to the windows
// (buttons, context and print menus).
TEST_F(MainWindow, LanguageReachesTheOpenPreviewAndTheStatusHint)
{
    Open(QSize(1000, 700));
    ASSERT_TRUE(QTest::qWaitFor([this] { return Form->windowTitle() != ProductName(); }, 10000));
    for (const char* Item : {"NGerman", "NEnglish", "NFrench"}) {
        // The editors' hint in the status bar, in the language before.
        QStatusTipEvent Tip(Form->DSMemo->statusTip());
        QCoreApplication::sendEvent(Form, &Tip);
        const QString HintBefore = Form->StatusBar->Panel(1).Text;
        ASSERT_FALSE(HintBefore.isEmpty());

        KM_PRESS(Form, Item);
        const std::string Where = LanguageFileName.toStdString();
        EXPECT_NE(Form->StatusBar->Panel(1).Text, HintBefore) << Where;
        EXPECT_EQ(Form->DSMemo->statusTip(), GetLangStr(522)) << Where;
        // One name per key: the hints name Ctrl+N and Ctrl+S as the menus of this language do.
        const auto MenuName = [](const QKeySequence& K) { return K.toString(QKeySequence::NativeText); };
        EXPECT_TRUE(Form->AddBtn->toolTip().endsWith(u'(' + MenuName(Form->NNew->shortcut()) + u')'))
            << Form->AddBtn->toolTip().toStdString();
        EXPECT_TRUE(Form->SaveRepBtn->toolTip().endsWith(u'(' + MenuName(Form->NSave->shortcut()) + u')'))
            << Form->SaveRepBtn->toolTip().toStdString();
    }
    KM_PRESS(Form, "NEnglish");

    const QString File = QDir::cleanPath(QStringLiteral(KM_PROGRAM_DIR) + QStringLiteral("/../examples/reports/invoices.dtt"));
    Form->SetDirectory(QFileInfo(File).absolutePath());
    ASSERT_TRUE(Form->SearchFile(QFileInfo(File).fileName()));
    Settings.IntegratedPreview = true;
    Settings.ShowReportWarnings = false;
    KM_PRESS(Form, "NPreview");
    ASSERT_TRUE(QTest::qWaitFor([] { return PreviewFrm && !PreviewFrm->Formatting && PreviewFrm->SaveBtn->isEnabled(); },
                                60000));
    TPreviewFrm* P = PreviewFrm;
    for (const qint32 Language : {2, 0}) {
        qint32 Index = Language;
        ASSERT_TRUE(LoadLanguagePack(false, Index));
        LanguageIndex = Index;
        AnnounceLanguageChange();
        const std::string Where = LanguageFileName.toStdString();
        EXPECT_EQ(P->NFirstPage->text(), GetLangStr(40732)) << Where;
        EXPECT_EQ(P->NLastPage->text(), GetLangStr(40735)) << Where;
        EXPECT_EQ(P->NextBtn->toolTip(), GetLangStr(40734)) << Where;
        EXPECT_EQ(P->NPrintFromFile->text(), GetLangStr(40773)) << Where;
        EXPECT_EQ(P->NCheckPrnSettings->text(), GetLangStr(40772)) << Where;
        EXPECT_TRUE(P->CopyBtn->toolTip().endsWith(u'(' + KeyText(QKeySequence(Qt::CTRL | Qt::Key_C)) + u')'))
            << P->CopyBtn->toolTip().toStdString();
    }
    Form->ClosePreview();
}

// The window's pictures are drawn when first shown: a dialog or the export page that takes them
// before the window ever painted gets each one whole, the same as the window's buttons show.
TEST_F(MainWindow, PicturesAreThereBeforeTheWindowPainted)
{
    Form = new TForm1();
    auto Inked = [](const QImage& Img) {
        int N = 0;
        for (int Y = 0; Y < Img.height(); ++Y)
            for (int X = 0; X < Img.width(); ++X)
                N += qAlpha(Img.pixel(X, Y)) > 0;
        return N;
    };
    ASSERT_EQ(DialogControls::ControlImages, Form->ButtonImages());
    ASSERT_EQ(Form->ButtonImages()->Count(), ciControlImageCount);
    for (int I : {DialogControls::ciCopy, DialogControls::ciDelete, DialogControls::ciAdd, DialogControls::ciUp,
                  DialogControls::ciDown, int(ciReplace), int(ciHelp), int(ciEditDBNovix)}) {
        const QImage Img = DialogControls::ControlImages->GetImage(I);
        EXPECT_EQ(Img.size(), QSize(16, 16)) << I;
        EXPECT_GT(Inked(Img), 10) << I;
    }
    const TCustomImageList* Export = Form->ExportImages();
    ASSERT_EQ(Export->Count(), 11);
    for (int I = 0; I < Export->Count(); ++I) {
        EXPECT_GT(Inked(Export->GetImage(I)), 10) << I;
        for (int J = 0; J < I; ++J)
            EXPECT_NE(Export->GetImage(I), Export->GetImage(J)) << I << " " << J;
    }
    // The replace button paints the list's picture, taken before the window showed.
    const QImage Replace = Form->ButtonImages()->GetImage(ciReplace);
    Form->resize(900, 600);
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
    QCoreApplication::processEvents();
    EXPECT_EQ(Form->ButtonImages()->GetImage(ciReplace), Replace);
    EXPECT_TRUE(Form->ReplaceBtn->isVisible());
}
