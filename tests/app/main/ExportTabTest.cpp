// The main window's export tab as a user meets it: the tab shows the export options under its
// heading, the Export button formats and writes the file without showing the preview, the
// format of the last export comes back (also after a restart), and a report whose data cannot
// be read writes nothing and keeps the tab. Also the menus that close an integrated preview and
// the window the login prompt stays in front of.
#include <gtest/gtest.h>

#include "../dialogs/DialogTestSupport.h"
#include "../preview/PreviewTestSupport.h"
#include "AppTestSupport.h"
#include "ExpOptions.h"
#include "KMButton.h"
#include "KMReport.h"
#include "Login.h"
#include "Prompt.h"
#include "Rep.h"
#include "Unit1.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmTestSupport.h"
#include "kmUserPath.h"
#include "kmXdo.h"
#include "repview.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QScrollArea>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

namespace {

using namespace apptest;

// Selects a tab of a tab widget by a click on it, as a user does; fails when the user could not
// (the window or the tab widget is not shown, the tab bar or the tab is disabled or hidden).
bool PressTab(QTabWidget* Tabs, int Index)
{
    QTabBar* Bar = Tabs ? Tabs->tabBar() : nullptr;
    std::string Why;
    if (!Tabs || !Tabs->window()->isVisible())
        Why = "the window is not shown";
    else if (!Tabs->isVisible() || !Bar->isVisible())
        Why = "the tabs are hidden";
    else if (!Bar->isEnabled() || !Tabs->isEnabled())
        Why = "the tabs are disabled";
    else if (Index < 0 || Index >= Bar->count() || !Bar->isTabVisible(Index) || !Bar->isTabEnabled(Index))
        Why = "the tab is hidden or disabled";
    if (!Why.empty()) {
        ADD_FAILURE() << "cannot choose tab " << Index << " of '" << Tabs->objectName().toStdString() << "': " << Why;
        return false;
    }
    QTest::mouseClick(Bar, Qt::LeftButton, Qt::NoModifier, Bar->tabRect(Index).center());
    QApplication::processEvents();
    return true;
}

// Counts the times a widget is shown.
class TShowCounter : public QObject {
public:
    explicit TShowCounter(QWidget* W) { W->installEventFilter(this); }
    int Count = 0;

protected:
    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (Event->type() == QEvent::Show)
            ++Count;
        return false;
    }
};

// The values of all cells of the first sheet of a workbook, read by openpyxl.
QStringList XlsxValues(const QString& File)
{
    const kmtest::ProcessResult R = kmtest::RunPython(QStringLiteral("import json, sys, openpyxl\n"
                                                                     "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                                                     "print(json.dumps([str(c.value) for row in ws.iter_rows()\n"
                                                                     "                  for c in row if c.value is not None]))\n"),
                                                      {File});
    EXPECT_EQ(R.exitCode, 0) << R.err.toStdString();
    QStringList Values;
    for (const QJsonValue& V : QJsonDocument::fromJson(R.out).array())
        Values << V.toString();
    return Values;
}

class ExportTab : public TPreviewFixture {
protected:
    void Open()
    {
        OpenWindow();
        QCoreApplication::processEvents();
        // The window has read the settings: the export settings of the test come now.
        Settings.ExportOpenFile = false;
        Settings.LastExportFolder = FConfig.path();
    }
    // The customer list copied beside a copy of the example database, with its query changed
    // when Query is given.
    QString Report(const QString& Query = QString())
    {
        QFile::copy(ExampleDb(), FWork.filePath(QStringLiteral("kestrimund.sqlite")));
        QDir().mkpath(FWork.filePath(QStringLiteral("reports")));
        QString Text = QString::fromUtf8(FileBytes(ExampleReport("customer-list.dtt")));
        if (!Query.isEmpty()) {
            const QString From = QStringLiteral("'#10'FROM customers'#10'");
            EXPECT_TRUE(Text.contains(From));
            Text.replace(From, QStringLiteral("'#10'FROM ") + Query + QStringLiteral("'#10'"));
        }
        const QString File = FWork.filePath(QStringLiteral("reports/customers.dtt"));
        QFile F(File);
        EXPECT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        F.write(Text.toUtf8());
        return File;
    }
    void Load(const QString& File)
    {
        Form->SetDirectory(QFileInfo(File).absolutePath());
        ASSERT_TRUE(Form->SearchFile(QFileInfo(File).fileName()));
    }
    // Opens the export tab; the embedded options then show.
    TExpOptionsFrm* OpenTab()
    {
        if (!PressTab(Form->Pages, 2))
            return nullptr;
        return ExpOptionsFrm;
    }
    // Chooses a format's page and types the file name, then presses Export.
    void ExportAs(TExpOptionsFrm* D, TkmReportExportType Type, const QString& Target)
    {
        ASSERT_TRUE(PressTab(D->pgcFileType, TExpOptionsFrm::PageIndexOfType(Type)));
        EXPECT_EQ(D->ExportType, Type);
        QLineEdit* Edit = D->FileEdit->lineEdit();
        Edit->setFocus();
        Edit->selectAll();
        QTest::keyClick(Edit, Qt::Key_Delete);
        QTest::keyClicks(Edit, Target);
        ASSERT_EQ(D->FileEdit->currentText(), Target);
        ASSERT_TRUE(kmtest::Press(D, "OKBtn"));
    }
    QString Target(const char* Name) const { return FConfig.path() + u'/' + QLatin1String(Name); }

    QTemporaryDir FWork;
};

} // namespace

// The tab shows every format under its heading starting on the last export's format; Export
// writes the workbook without the preview tab ever showing, keeps the tab and the options, and
// the next opening of the tab (also in a new run, from the settings file) starts on XLSX.
TEST_F(ExportTab, ExportsWithoutThePreviewAndRemembersTheFormat)
{
    Open();
    Load(Report());
    Settings.LastExportType = retPdf;
    TShowCounter PreviewShown(Form->PreviewSheet);
    TExpOptionsFrm* D = OpenTab();
    ASSERT_NE(D, nullptr);
    EXPECT_EQ(Form->Pages->currentIndex(), 2);
    EXPECT_TRUE(D->isVisible());
    EXPECT_TRUE(Form->ExportSheet->isAncestorOf(D));
    // Under the heading, filling the rest of the tab.
    auto* Scroll = Form->ExportSheet->findChild<QScrollArea*>(QStringLiteral("ExpOptionsScroll"));
    ASSERT_NE(Scroll, nullptr);
    EXPECT_EQ(Scroll->y(), Form->pnlExportTop->geometry().bottom() + 1);
    EXPECT_EQ(Scroll->height(), Form->ExportSheet->height() - Form->pnlExportTop->height());
    EXPECT_EQ(Scroll->width(), Form->ExportSheet->width());
    EXPECT_EQ(Form->lblChooseExportFormat->text(), QStringLiteral("Choose export format and parameters:"));
    EXPECT_TRUE(Form->lblChooseExportFormat->font().bold());
    EXPECT_EQ(D->pgcFileType->currentWidget(), D->tsPDF);
    for (int I = 0; I < 10; ++I)
        EXPECT_TRUE(D->pgcFileType->isTabVisible(I)) << I;
    EXPECT_EQ(D->OKBtn->text(), GetLangStr(565));
    EXPECT_FALSE(D->CancelBtn->isVisible());

    // Esc on the options leaves them in place (there is nothing to cancel).
    D->FileEdit->setFocus();
    KM_PRESS_KEY(Form, QKeySequence(Qt::Key_Escape));
    EXPECT_TRUE(D->isVisible());

    const QString File = Target("customers.xlsx");
    ExportAs(D, retXlsx, File);
    ASSERT_TRUE(QFileInfo::exists(File)) << Messages().toStdString();
    const QStringList Values = XlsxValues(File);
    const QString FirstName = kmtest::SqliteCli(
        ExampleDb(), QStringLiteral("SELECT COALESCE(company, contact_name) FROM customers ORDER BY customer_no LIMIT 1")).trimmed();
    const QString Count = kmtest::SqliteCli(ExampleDb(), QStringLiteral("SELECT count(*) FROM customers")).trimmed();
    ASSERT_FALSE(FirstName.isEmpty());
    EXPECT_TRUE(Values.contains(FirstName)) << Values.join(u'|').toStdString();
    EXPECT_GE(Values.size(), Count.toInt()) << Values.join(u'|').toStdString();
    // One information box names the file; no preview was shown or kept.
    ASSERT_EQ(Prompts->Shown().size(), 1) << Messages().toStdString();
    EXPECT_EQ(Prompts->Shown().first().Icon, MB_ICONINFORMATION);
    EXPECT_TRUE(Prompts->Shown().first().Message.contains(File)) << Messages().toStdString();
    EXPECT_EQ(PreviewShown.Count, 0);
    EXPECT_EQ(PreviewFrm, nullptr);
    EXPECT_FALSE(MainReport->InPreview());
    EXPECT_EQ(Form->Pages->currentIndex(), 2);
    ASSERT_EQ(ExpOptionsFrm, D);
    EXPECT_TRUE(D->isEnabled());
    EXPECT_TRUE(Form->Pages->tabBar()->isEnabled());
    EXPECT_FALSE(Form->ExportProgressBar->isVisible());
    EXPECT_EQ(Settings.LastExportType, retXlsx);

    // Leaving the tab frees the options; coming back starts on XLSX with the file in the list.
    ASSERT_TRUE(PressTab(Form->Pages, 0));
    EXPECT_TRUE(ExpOptionsFrm.isNull());
    D = OpenTab();
    ASSERT_NE(D, nullptr);
    EXPECT_EQ(D->pgcFileType->currentWidget(), D->tsXLSX);
    EXPECT_EQ(D->FileEdit->findText(File), 0);

    // A new run reads the format from the settings file.
    Form->close();
    delete Form;
    Form = nullptr;
    Form1 = nullptr;
    EXPECT_TRUE(FileBytes(FConfig.SettingsFile()).contains("LastExportType=XLSX"))
        << FileBytes(FConfig.SettingsFile()).toStdString();
    Settings.LastExportType = retStt;
    Open();
    EXPECT_EQ(Settings.LastExportType, retXlsx);
    Load(Report());
    D = OpenTab();
    ASSERT_NE(D, nullptr);
    EXPECT_EQ(D->pgcFileType->currentWidget(), D->tsXLSX);
    EXPECT_EQ(D->FileEdit->findText(File), 0);
}

// A report whose data set cannot open: Export shows why, writes no file, keeps the tab and the
// options, and the last export's format stays.
TEST_F(ExportTab, AReportWhoseDataCannotOpenWritesNothing)
{
    Open();
    Load(Report(QStringLiteral("no_such_table")));
    Settings.LastExportType = retPdf;
    TShowCounter PreviewShown(Form->PreviewSheet);
    TExpOptionsFrm* D = OpenTab();
    ASSERT_NE(D, nullptr);
    const QString File = Target("never.xlsx");
    ExportAs(D, retXlsx, File);
    EXPECT_FALSE(QFileInfo::exists(File));
    ASSERT_GE(Prompts->Shown().size(), 1);
    EXPECT_EQ(Prompts->Shown().last().Icon, MB_ICONERROR) << Messages().toStdString();
    EXPECT_TRUE(Messages().contains(QStringLiteral("no_such_table"))) << Messages().toStdString();
    EXPECT_EQ(Form->Pages->currentIndex(), 2);
    EXPECT_EQ(ExpOptionsFrm, D);
    EXPECT_TRUE(D->isVisible());
    EXPECT_TRUE(D->isEnabled());
    EXPECT_TRUE(Form->Pages->tabBar()->isEnabled());
    EXPECT_EQ(PreviewShown.Count, 0);
    EXPECT_EQ(PreviewFrm, nullptr);
    EXPECT_EQ(Settings.LastExportType, retPdf);
}

// An export that fails leaves the recent files and the last export folder as they were: a
// report whose database is missing (its message says once that the data set could not be
// opened and names the file the report looked for, not the name the template stores) and a
// target folder that does not exist. A successful export then adds its file and moves the
// folder.
TEST_F(ExportTab, AFailedExportIsNoRecentFileAndKeepsTheLastFolder)
{
    Open();
    const QString Good = Report();
    kmtest::ScratchDir Lonely;
    ASSERT_TRUE(QDir().mkpath(Lonely.file(QStringLiteral("reports"))));
    const QString NoDatabase = Lonely.file(QStringLiteral("reports/customers.dtt"));
    ASSERT_TRUE(QFile::copy(Good, NoDatabase));
    const QString Missing = QDir::toNativeSeparators(Lonely.file(QStringLiteral("kestrimund.sqlite")));
    const QString Folder = Settings.LastExportFolder;
    kmtest::ScratchDir Elsewhere;
    struct TCase {
        const char* What;
        QString Report;
        QString Target;
        QString Message;  // part of the error
    };
    const TCase Cases[] = {
        {"the report's database is missing", NoDatabase, Elsewhere.file(QStringLiteral("never.pdf")),
         QStringLiteral("The data set could not be opened.\n\nThe database file ") + Missing +
             QStringLiteral(" does not exist.")},
        {"the target folder does not exist", Good, Elsewhere.file(QStringLiteral("gone/never.pdf")), QStringLiteral("gone")},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        Load(C.Report);
        TExpOptionsFrm* D = OpenTab();
        ASSERT_NE(D, nullptr);
        NewPrompts();
        ExportAs(D, retPdf, C.Target);
        EXPECT_FALSE(QFileInfo::exists(C.Target));
        ASSERT_GE(Prompts->Shown().size(), 1);
        EXPECT_EQ(Prompts->Shown().last().Icon, MB_ICONERROR) << Messages().toStdString();
        EXPECT_TRUE(Messages().contains(C.Message)) << Messages().toStdString();
        EXPECT_LE(Messages().count(QStringLiteral("could not be opened")), 1) << Messages().toStdString();
        EXPECT_FALSE(Messages().contains(QStringLiteral("<TEMPLATE_DIR>"))) << Messages().toStdString();
        EXPECT_EQ(Settings.LastExportFolder, Folder);
        ASSERT_TRUE(PressTab(Form->Pages, 0));
        D = OpenTab();
        ASSERT_NE(D, nullptr);
        EXPECT_EQ(D->FileEdit->findText(C.Target), -1);
        ASSERT_TRUE(PressTab(Form->Pages, 0));
    }
    // Written: the file is the first recent one, and its folder the next export's.
    NewPrompts();
    Load(Good);
    TExpOptionsFrm* D = OpenTab();
    ASSERT_NE(D, nullptr);
    const QString Written = Elsewhere.file(QStringLiteral("written.pdf"));
    ExportAs(D, retPdf, Written);
    ASSERT_TRUE(QFileInfo::exists(Written)) << Messages().toStdString();
    EXPECT_EQ(Settings.LastExportFolder, Elsewhere.path());
    ASSERT_TRUE(PressTab(Form->Pages, 0));
    D = OpenTab();
    ASSERT_NE(D, nullptr);
    EXPECT_EQ(D->FileEdit->findText(Written), 0);
}

// F1 on the export tab opens the page on exporting.
TEST_F(ExportTab, F1OpensTheExportHelpPage)
{
    Open();
    Load(Report());
    TExpOptionsFrm* D = OpenTab();
    ASSERT_NE(D, nullptr);
    D->FileEdit->setFocus();
    KM_PRESS_KEY(Form, QKeySequence(Qt::Key_F1));
    ASSERT_NE(HelpWindow(), nullptr);
    const QString Source = HelpWindow()->Browser->source().toString();
    EXPECT_TRUE(Source.endsWith(QStringLiteral("/help/export.htm"))) << Source.toStdString();
    EXPECT_TRUE(HelpWindow()->Browser->toPlainText().contains(QStringLiteral("Export tab")));
}

// A language chosen from the menu while the Export tab is open reaches its options at once, not
// only when the tab is opened again.
TEST_F(ExportTab, LanguageChosenWhileOpenReachesTheOptions)
{
    Open();
    Load(Report());
    TExpOptionsFrm* D = OpenTab();
    ASSERT_NE(D, nullptr);
    const QString English = D->chkOpenFile->text();
    KM_PRESS(Form, "NGerman");
    ASSERT_EQ(LanguageIndex, 2);
    ASSERT_EQ(ExpOptionsFrm, D);
    EXPECT_NE(D->chkOpenFile->text(), English);
    EXPECT_EQ(D->chkOpenFile->text(), GetLangStr(40777));
    EXPECT_EQ(D->chkPasswordProtection->text(), GetLangStr(20016));
    EXPECT_EQ(D->lbl1->text(), GetLangStr(40172) + u':');
    EXPECT_EQ(D->OKBtn->text(), GetLangStr(565));
    EXPECT_FALSE(D->CancelBtn->isVisible());
}

// Opening the Report, View or Tools menu closes an integrated preview and shows the design tab;
// the Options menu keeps it open until one of its commands is chosen.
TEST_F(ExportTab, OpeningAMenuClosesTheIntegratedPreview)
{
    Open();
    Load(Report());
    {
        KM_PRESS(Form, "NPreview");
        ASSERT_NE(PreviewFrm, nullptr) << Messages().toStdString();
        QMenuBar* Bar = Form->menuBar();
        QTest::mouseClick(Bar, Qt::LeftButton, Qt::NoModifier, Bar->actionGeometry(Form->NService).center());
        QApplication::processEvents();
        EXPECT_NE(PreviewFrm, nullptr);
        EXPECT_EQ(Form->Pages->currentIndex(), 1);
        if (!Form->NService->menu()->isVisible())
            Form->NService->menu()->popup(Bar->mapToGlobal(Bar->actionGeometry(Form->NService).bottomLeft()));
        ASSERT_TRUE(kmtest::ChooseFromOpenMenu(QStringLiteral("NDisableEditing")));
        EXPECT_TRUE(QTest::qWaitFor([] { return PreviewFrm.isNull(); }, 5000));
        EXPECT_EQ(Form->Pages->currentIndex(), 0);
        EXPECT_FALSE(MainReport->InPreview());
        KM_PRESS(Form, "NDisableEditing");
        EXPECT_TRUE(Settings.CanEdit);
    }
    for (TkmMenuItem* Menu : {Form->NFile, Form->NView, Form->NTools}) {
        SCOPED_TRACE(Menu->objectName().toStdString());
        KM_PRESS(Form, "NPreview");
        ASSERT_NE(PreviewFrm, nullptr) << Messages().toStdString();
        ASSERT_EQ(Form->Pages->currentIndex(), 1);
        QMenuBar* Bar = Form->menuBar();
        QTest::mouseClick(Bar, Qt::LeftButton, Qt::NoModifier, Bar->actionGeometry(Menu).center());
        QApplication::processEvents();
        EXPECT_TRUE(QTest::qWaitFor([] { return PreviewFrm.isNull(); }, 5000));
        EXPECT_EQ(Form->Pages->currentIndex(), 0);
        EXPECT_FALSE(MainReport->InPreview());
        Menu->menu()->hide();
        QApplication::processEvents();
    }
}

// The login prompt stays in front of the window that shows: a preview window of its own, else
// the designer window, else the main window (also while the preview is embedded in it).
TEST_F(ExportTab, LoginPromptParent)
{
    Open();
    Load(Report());
    QWidget* Parent = nullptr;
    auto AskLogin = [this, &Parent] {
        Parent = nullptr;
        WhenShown<TLoginFrm>([&Parent](TLoginFrm* L) {
            Parent = L->parentWidget();
            EXPECT_TRUE(L->isModal());
            L->reject();
        });
        QString User, Password;
        bool Save = false, Cancelled = false;
        Form->GetConnectionParams(nullptr, nullptr, QStringLiteral("Test database"), TDbEngine{}, TDBDrv{}, TDbKind{},
                                  QString(), QStringLiteral("test"), QString(), false, true, User, Password, Save,
                                  Cancelled);
        EXPECT_TRUE(Cancelled);
    };

    // The main window.
    AskLogin();
    EXPECT_EQ(Parent, Form);

    // An embedded preview is part of the main window.
    KM_PRESS(Form, "NPreview");
    ASSERT_NE(PreviewFrm, nullptr);
    AskLogin();
    EXPECT_EQ(Parent, Form);
    Form->ClosePreview();

    // A preview window of its own.
    Settings.IntegratedPreview = false;
    QWidget* Preview = nullptr;
    WhenShown<TPreviewFrm>([&](TPreviewFrm* P) {
        Preview = P;
        AskLogin();
        P->close();
    });
    KM_PRESS(Form, "NPreview");
    ASSERT_NE(Preview, nullptr);
    EXPECT_EQ(Parent, Preview);

    // The designer window.
    QWidget* Designer = nullptr;
    QTimer Driver;
    Driver.setInterval(5);
    QObject::connect(&Driver, &QTimer::timeout, [&] {
        if (Designer || !RepFrm || !RepFrm->isVisible())
            return;
        Designer = RepFrm;
        AskLogin();
        RepFrm->close();
    });
    Driver.start();
    Form->DesignTabs->setCurrentIndex(3);
    QApplication::processEvents();
    Driver.stop();
    ASSERT_NE(Designer, nullptr);
    EXPECT_EQ(Parent, Designer);
    EXPECT_TRUE(LoginDesignerWindow.isNull() || !LoginDesignerWindow->isVisible());

    // Both gone: the main window again.
    AskLogin();
    EXPECT_EQ(Parent, Form);
}

// The child run under Xvfb with openbox: the export tab opened and used with real clicks and
// keys. KM_EXPORTTAB_LANG gives the language index, KM_EXPORTTAB_DARK a dark palette; with
// KM_SHOT_DIR set, pictures of the tab go there.
KM_CHILD_TEST(ExportTabXChild, ExportWithRealInput)
{
    xdo::TWindowManager Wm;
    ASSERT_TRUE(Wm.started());
    SetProgramFolder(QStringLiteral(KM_PROGRAM_DIR));
    const bool Dark = qEnvironmentVariableIsSet("KM_EXPORTTAB_DARK");
    if (Dark)
        apptest::UseDarkPalette();
    LoadStartupValues(false);
    qint32 Lang = qEnvironmentVariableIntValue("KM_EXPORTTAB_LANG");
    ASSERT_TRUE(LoadLanguagePack(false, Lang));
    LanguageIndex = Lang;
    const QString Variant = (LanguageIndex == 2 ? QStringLiteral("de") : QStringLiteral("en")) +
                            (Dark ? QStringLiteral("-dark") : QString());
    const QString ShotDir = qEnvironmentVariable("KM_SHOT_DIR");
    auto Shot = [&](QWidget* W, const QString& Name) {
        QCoreApplication::processEvents();
        if (!ShotDir.isEmpty() && W)
            W->grab().save(QDir(ShotDir).filePath(QStringLiteral("exporttab-%1-%2.png").arg(Variant, Name)));
    };
    TPromptScript Boxes;
    auto* Form = new TForm1();
    Form1 = Form;
    Form->resize(900, 620);
    Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
    const QString Report = QDir::cleanPath(QStringLiteral(KM_PROGRAM_DIR) + QStringLiteral("/../examples/reports/customer-list.dtt"));
    Form->SetDirectory(QFileInfo(Report).absolutePath());
    ASSERT_TRUE(Form->SearchFile(QFileInfo(Report).fileName()));
    Settings.ExportOpenFile = false;
    Settings.LastExportType = retPdf;
    kmtest::ScratchDir Out;
    const QString File = Out.path() + QStringLiteral("/customers.xlsx");

    // The tab, clicked.
    QTabBar* Bar = Form->Pages->tabBar();
    xdo::Click(Bar->mapToGlobal(Bar->tabRect(2).center()));
    ASSERT_TRUE(QTest::qWaitFor([] { return ExpOptionsFrm && ExpOptionsFrm->isVisible(); }, 10000));
    EXPECT_EQ(Form->Pages->currentIndex(), 2);
    TExpOptionsFrm* D = ExpOptionsFrm;
    Shot(Form, QStringLiteral("tab"));
    // Every text of the heading and the options is whole on the screen.
    EXPECT_GE(Form->lblChooseExportFormat->width(), Form->lblChooseExportFormat->sizeHint().width());
    for (QWidget* W : {static_cast<QWidget*>(D->lbl1), static_cast<QWidget*>(D->chkOpenFile)})
        EXPECT_GE(W->width(), W->sizeHint().width()) << W->objectName().toStdString();
    EXPECT_LT(D->OKBtn->fontMetrics().horizontalAdvance(D->OKBtn->text()), D->OKBtn->width() - 8);

    // XLSX, the file name typed, Export clicked.
    QTabBar* Formats = D->pgcFileType->tabBar();
    xdo::Click(Formats->mapToGlobal(Formats->tabRect(TExpOptionsFrm::PageIndexOfType(retXlsx)).center()));
    ASSERT_TRUE(QTest::qWaitFor([D] { return D->ExportType == retXlsx; }, 5000));
    Shot(Form, QStringLiteral("xlsx"));
    xdo::Click(D->FileEdit->lineEdit()->mapToGlobal(D->FileEdit->lineEdit()->rect().center()));
    xdo::Key(QStringLiteral("ctrl+a"));
    xdo::Key(QStringLiteral("BackSpace"));
    xdo::Type(File);
    ASSERT_TRUE(QTest::qWaitFor([D, File] { return D->FileEdit->currentText() == File; }, 5000))
        << D->FileEdit->currentText().toStdString();
    // The progress at the top of the tab, caught while the run goes on.
    bool SawProgress = false;
    QTimer Watch;
    Watch.setInterval(1);
    QObject::connect(&Watch, &QTimer::timeout, [&] {
        if (!SawProgress && Form->ExportRunning() && Form->ExportProgressBar->isVisible() &&
            Form->lblExportStatus->text().contains(GetLangStr(40783))) {
            SawProgress = true;
            EXPECT_GE(Form->lblExportStatus->width(), Form->lblExportStatus->sizeHint().width());
            Shot(Form->pnlExportTop, QStringLiteral("progress"));
            EXPECT_GE(Form->lblExportStatus->width(), Form->lblExportStatus->sizeHint().width())
                << Form->lblExportStatus->text().toStdString();
        }
    });
    Watch.start();
    xdo::Click(D->OKBtn->mapToGlobal(D->OKBtn->rect().center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(File) && !Form->ExportRunning(); }, 60000));
    Watch.stop();
    EXPECT_TRUE(SawProgress);
    EXPECT_EQ(Form->Pages->currentIndex(), 2);
    EXPECT_EQ(PreviewFrm, nullptr);
    EXPECT_EQ(Settings.LastExportType, retXlsx);
    EXPECT_TRUE(D->isEnabled());
    EXPECT_FALSE(Form->ExportProgressBar->isVisible());
    Shot(Form, QStringLiteral("done"));
    ASSERT_EQ(Boxes.Shown().size(), 1);
    EXPECT_EQ(Boxes.Shown().first().Icon, MB_ICONINFORMATION);
    EXPECT_FALSE(XlsxValues(File).isEmpty());
    Form->close();
    delete Form;
    Form1 = nullptr;
    CloseAllHelp();
}

TEST(ExportTabX, ExportWithRealClicksUnderXvfb)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    KM_REQUIRE_PROGRAM("openbox");
    KM_REQUIRE_PROGRAM("xdotool");
    struct TCase {
        int Lang;
        bool Dark;
    };
    for (const TCase& C : {TCase{0, false}, TCase{2, false}, TCase{0, true}}) {
        SCOPED_TRACE(C.Lang * 10 + int(C.Dark));
        kmtest::ScratchDir Config;
        const QByteArray Saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", Config.path().toUtf8());
        qputenv("KM_EXPORTTAB_LANG", QByteArray::number(C.Lang));
        if (C.Dark)
            qputenv("KM_EXPORTTAB_DARK", "1");
        const kmtest::ProcessResult R = kmtest::RunSelfUnderXvfb("ExportTabXChild", "ExportWithRealInput");
        qunsetenv("KM_EXPORTTAB_DARK");
        qunsetenv("KM_EXPORTTAB_LANG");
        qputenv("XDG_CONFIG_HOME", Saved);
        ASSERT_TRUE(R.started);
        EXPECT_EQ(R.exitCode, 0) << R.out.toStdString();
        EXPECT_TRUE(R.out.contains("[  PASSED  ] 1 test")) << R.out.toStdString();
    }
}
