// F1 in every dialog and window of the program, each opened the way a user opens it (or, for
// the few that only the program's own flow opens, by the call that flow makes): the help window
// shows the dialog's own page and section, and every control of the dialog that carries a help
// context names a page that the help has.
#include <gtest/gtest.h>

#include "../designer/DesignerFixture.h"
#include "../preview/PreviewTestSupport.h"
#include "ConnAttrDiff.h"
#include "ConStrEdit.h"
#include "FieldValues.h"
#include "InspFontDialog.h"
#include "Insp.h"
#include "kmGdiBitmap.h"
#include "kmSQLSynEdit.h"
#include "Login.h"
#include "ODBCAdmin.h"
#include "Params.h"
#include "PropEdFrm.h"
#include "PrnPrompt.h"
#include "Preview_Print.h"
#include "kmReportDesigner.h"
#include "ReposDir.h"
#include "Update.h"
#include "kmHelp.h"
#include "kmPrinter.h"
#include "kmStringGrid.h"
#include "kmTestSupport.h"
#include "kmUserPath.h"
#include "listf.h"
#include "prnf.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QTabBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <functional>

namespace {

QString S(const char* Text) { return QString::fromUtf8(Text); }

// Where F1 is expected to land: the page and, when the dialog has a section of its own, the
// section.
struct TTopic {
    const char* Page;
    const char* Anchor = "";
};

// The page the help window shows now ("page" or "page#section"); empty when none shows.
QString ShownTopic()
{
    if (!HelpWindow() || !HelpWindow()->isVisible())
        return QString();
    const QUrl Source = HelpWindow()->Browser->source();
    QString Topic = QFileInfo(Source.toLocalFile()).completeBaseName();
    if (Source.hasFragment())
        Topic += u'#' + Source.fragment();
    return Topic;
}

QString Expected(const TTopic& T)
{
    return *T.Anchor ? S(T.Page) + u'#' + S(T.Anchor) : S(T.Page);
}

// Presses F1 on the control named (the window's focus control when none is named), as the
// keyboard does, and gives the topic the help window then shows.
QString PressF1(QWidget* Window, const char* Focus = "")
{
    CloseAllHelp();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(Window, 5000)) << Window->metaObject()->className();
    QWidget* Target = nullptr;
    if (*Focus) {
        Target = Window->findChild<QWidget*>(S(Focus));
        EXPECT_NE(Target, nullptr) << Focus;
        if (Target)
            Target->setFocus(Qt::TabFocusReason);
    }
    QCoreApplication::processEvents();
    QWidget* Key = QApplication::focusWidget();
    if (!Key || Key->window() != Window)
        Key = Target ? Target : Window;
    QTest::keyClick(Key, Qt::Key_F1);
    (void)QTest::qWaitFor([] { return HelpWindow() && HelpWindow()->isVisible(); }, 3000);
    return ShownTopic();
}

// Every control of the window that carries a help context names a page of the help.
void ExpectContextPages(QWidget* Window)
{
    for (QWidget* W : Window->findChildren<QWidget*>()) {
        const int Context = W->property("HelpContext").toInt();
        if (Context <= 0)
            continue;
        const QString Topic = HelpContextTopic(Context);
        EXPECT_FALSE(Topic.isEmpty()) << W->objectName().toStdString() << " has context " << Context
                                      << ", which names no page";
        EXPECT_TRUE(QFileInfo::exists(HelpFile() + u'/' + Topic + S(".htm"))) << Topic.toStdString();
    }
}

// Runs Act on the first visible window of the class named once it shows (from inside the
// modal run of a modal one); it closes the window afterwards.
QPointer<QTimer> WhenWindowShows(const char* Class, std::function<void(QWidget*)> Act)
{
    apptest::ExpectedDialogs.append(&QDialog::staticMetaObject);
    auto* Timer = new QTimer(qApp);
    Timer->setInterval(10);
    const QString Name = S(Class);
    QObject::connect(Timer, &QTimer::timeout, [Timer, Act, Name, Ticks = 0]() mutable {
        QWidget* Found = nullptr;
        for (QWidget* W : QApplication::topLevelWidgets())
            if (W->isVisible() && S(W->metaObject()->className()) == Name)
                Found = W;
        if (!Found) {
            if (++Ticks > 2000) {
                ADD_FAILURE() << Name.toStdString() << " never showed";
                apptest::ExpectedDialogs.removeOne(&QDialog::staticMetaObject);
                Timer->stop();
                Timer->deleteLater();
            }
            return;
        }
        Timer->stop();
        Timer->deleteLater();
        apptest::ExpectedDialogs.removeOne(&QDialog::staticMetaObject);
        QPointer<QWidget> Guard(Found);
        Act(Found);
        CloseAllHelp();
        if (Guard && Guard->isVisible()) {
            if (auto* D = qobject_cast<QDialog*>(Guard.data()))
                D->reject();
            else
                Guard->close();
        }
    });
    Timer->start();
    return Timer;
}

// One dialog of the walk: how the user opens it, the window that shows, the control that has
// the focus when F1 is pressed, and the page F1 opens.
struct TStep {
    const char* How;
    std::function<void()> Open;
    const char* Window;
    const char* Focus;
    TTopic Topic;
};

class HelpWalk : public apptest::TPreviewFixture {
protected:
    void SetUp() override
    {
        TPreviewFixture::SetUp();
        Settings.CanEdit = true;
        DesignerOpenCount = 1;
        TRepFrm::ResetPlacementCheck();
        OpenWindow();
        ASSERT_TRUE(QTest::qWaitFor([this] { return Form->windowTitle() != ProductName(); }, 20000));
        ASSERT_TRUE(PickExampleTemplate(*Form, "invoices"));
    }
    void TearDown() override
    {
        ExecPrintDialog = SavedPrintDialog;
        TPreviewFixture::TearDown();
    }

    // Opens the window of each step, presses F1 in it and checks the page shown.
    static void Walk(const std::vector<TStep>& Steps)
    {
        for (const TStep& Step : Steps) {
            SCOPED_TRACE(Step.How);
            QString Shown;
            bool Seen = false;
            const QPointer<QTimer> Wait = WhenWindowShows(Step.Window, [&](QWidget* W) {
                Seen = true;
                ExpectContextPages(W);
                Shown = PressF1(W, Step.Focus);
            });
            Step.Open();
            EXPECT_TRUE(QTest::qWaitFor([&] { return Seen; }, 20000)) << Step.Window << " did not open";
            if (Wait && Wait->isActive()) {
                Wait->stop();
                Wait->deleteLater();
                apptest::ExpectedDialogs.removeOne(&QDialog::staticMetaObject);
            }
            EXPECT_EQ(Shown, Expected(Step.Topic)) << "F1 in " << Step.Window;
            CloseAllHelp();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Opens the designer from its tab of the main window and runs Work in it.
    void InDesigner(const std::function<void(TRepFrm*)>& Work)
    {
        bool Seen = false;
        WhenDesignerShown([&](TRepFrm* F) {
            Seen = true;
            Work(F);
            if (MainReport)
                MainReport->SetModified(false);
            EXPECT_TRUE(kmtest::Press(F, "NExit"));
        });
        Form->DesignTabs->setCurrentIndex(3);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Seen && (!RepFrm || !RepFrm->isVisible()); }, 60000))
            << "the designer did not open or close";
    }

    const std::function<bool(QWidget*, QPrinter&, qint32, qint32)> SavedPrintDialog = ExecPrintDialog;
};

} // namespace

// The dialogs of the main window and of the preview, and those that the program opens in the
// middle of its work (a login, a parameter's value, a missing folder, a new version): F1 opens
// the page of each.
TEST_F(HelpWalk, F1InEveryDialogOpensItsOwnPage)
{
    TForm1* F = Form;
    std::vector<TStep> Steps = {
        {"Report > Rename...", [F] { EXPECT_TRUE(kmtest::Press(F, "NRename")); }, "TEnterFrm", "", {"service-functions", "names"}},
        {"Report > Find...", [F] { EXPECT_TRUE(kmtest::Press(F, "NFindRep")); }, "TFindDlg", "", {"report-repositories", "find"}},
        {"Ctrl+F in the SQL editor",
         [F] {
             F->DesignTabs->setCurrentIndex(1);
             F->DSMemo->setFocus();
             QTest::keyClick(F->DSMemo, Qt::Key_F, Qt::ControlModifier);
         },
         "TFindDlg", "", {"working-with-report-template", "find"}},
        {"Ctrl+H in the SQL editor",
         [F] {
             F->DesignTabs->setCurrentIndex(1);
             F->DSMemo->setFocus();
             QTest::keyClick(F->DSMemo, Qt::Key_H, Qt::ControlModifier);
         },
         "TFindDlg", "", {"working-with-report-template", "find"}},
        {"the parameters button of the data set tab",
         [F] {
             F->DesignTabs->setCurrentIndex(1);
             EXPECT_TRUE(kmtest::Press(F, "ParamEditBtn"));
         },
         "TRepParamFrm", "", {"report-data-sources", "query-parameters"}},
        {"a query parameter asked for while the data set opens",
         [] {
             TkmSQLParam P;
             P.Name = S("CUST_ID");
             P.PromptText = S("Customer");
             AskQueryParamValue(Form1, dbtFireDAC, ddPGSQL, P);
         },
         "TParamFrm", "", {"report-data-sources", "query-parameters"}},
        {"the possible values of a parameter",
         [] {
             QStringList Values{S("1"), S("2")};
             ShowListEditor(Form1, S("Possible Values"), S("Values:"), false, Values);
         },
         "TListFrm", "", {"report-data-sources", "query-parameters"}},
        {"a database asks for its login",
         [] {
             QString User = S("clerk"), Password;
             bool Save = false;
             ShowLoginDialog(S("Sales"), S("Sales"), S("password authentication failed"), true, User, Password, Save);
         },
         "TLoginFrm", "", {"report-data-sources", "login"}},
        {"the repository's folder is missing",
         [] {
             QString Alias = S("Sales"), Path = S("/nonexistent/reports");
             ChangeRepositoryFolderDialog(Form1, S("Sales"), false, Alias, Path);
         },
         "TReposDirFrm", "", {"report-repositories", "missing"}},
        {"a report added to a database repository",
         [] {
             TfrmFields D(Form1);
             D.exec();
         },
         "TfrmFields", "", {"report-repositories", "field-values"}},
        {"a registered alias with other settings",
         [] {
             TConnAttrDiffFrm D(Form1);
             D.exec();
         },
         "TConnAttrDiffFrm", "", {"report-data-sources", "registered-changes"}},
        {"the connection-string editor",
         [] {
             QString Text = S("Driver=SQLite3;Database=/tmp/x.db");
             EditConnectionString(Form1, Text);
         },
         "TConStrEditFrm", "", {"report-data-sources", "connection-string"}},
        {"the ODBC data sources", [] { ShowODBCAdministrator(Form1); }, "TODBCAdminFrm", "", {"report-data-sources", "odbc"}},
        {"a new version is available",
         [] { ShowUpdateNotice(Form1, QString(), S("Version 9 is available."), S("https://example.invalid/")); },
         "TUpdateFrm", "", {"options", "updates"}},
        {"the printer changed in the print dialog",
         [] {
             TPrnPromptFrm D(Form1);
             D.exec();
         },
         "TPrnPromptFrm", "", {"printing", "printer-changed"}},
        {"the print window with pages, copies and collation",
         [] {
             TPrnFrm D(Form1, 3, false);
             D.exec();
         },
         "TPrnFrm", "", {"printing", "print-dialog"}},
    };
    Walk(Steps);

    // F1 in the main window's editors: the SQL is the report's data source, the description the
    // report's description, the template the page of template work.
    struct TEditorCase {
        int Tab;
        TSQLEdit* Editor;
        TTopic Topic;
    };
    for (const TEditorCase& C : {TEditorCase{1, F->DSMemo, {"property-data-source"}},
                                 TEditorCase{0, F->DescrMemo, {"property-report-description"}},
                                 TEditorCase{2, F->ReportMemo, {"working-with-report-template"}}}) {
        SCOPED_TRACE(C.Editor->objectName().toStdString());
        F->DesignTabs->setCurrentIndex(C.Tab);
        QCoreApplication::processEvents();
        ASSERT_TRUE(C.Editor->isVisible());
        C.Editor->setFocus();
        EXPECT_EQ(PressF1(F), Expected(C.Topic));
    }
}

// The preview and the commands of its print menu; printing needs a printer queue of the test
// servers.
TEST_F(HelpWalk, F1InThePreviewAndItsPrintDialogs)
{
    KM_PRESS(Form, "NPreview");
    ASSERT_TRUE(QTest::qWaitFor([] { return PreviewFrm && !PreviewFrm->Formatting; }, 60000));
    TPreviewFrm* P = PreviewFrm;
    P->setFocus();
    EXPECT_EQ(PressF1(P->window()), S("report-builder#preview"));

    std::vector<TStep> Steps = {
        {"Find in the preview", [P] { EXPECT_TRUE(kmtest::Press(P, "FindBtn")); }, "TFindDlg", "", {"report-builder", "preview-find"}},
        {"Print > Printer settings", [P] { EXPECT_TRUE(kmtest::Press(P, "NCheckPrnSettings")); }, "TPrnSettingsFrm", "",
         {"printing", "printer-settings"}},
        {"Print > Print a file...", [P] { EXPECT_TRUE(kmtest::Press(P, "NPrintFromFile")); }, "TFileFrm", "", {"printing", "file-prompt"}},
    };
    if (!Printer().Printers().isEmpty()) {
        Steps.push_back({"Print > Print...", [P] { EXPECT_TRUE(kmtest::Press(P, "NPrint")); }, "QPrintDialog", "",
                         {"printing", "choose-printer"}});
        Steps.push_back({"Options > Printer setup...", [this] { EXPECT_TRUE(kmtest::Press(Form, "NPrinter")); },
                         "QPageSetupDialog", "", {"printing", "page-setup"}});
    } else {
        ADD_FAILURE() << "no printer is installed: the print dialogs were not walked";
    }
    Walk(Steps);
}

// In the designer: page settings open their own page, a field of them (and of the report
// information) the page of its property, as the inspector's row of that property does; the font
// and text editors of the inspector open the page of their property.
TEST_F(HelpWalk, F1InTheDesignersDialogsAndRows)
{
    InDesigner([](TRepFrm* F) {
        std::vector<TStep> Steps = {
            {"File > Page Properties...", [F] { EXPECT_TRUE(kmtest::Press(F, "NPageSettings")); }, "TRepPropFrm", "",
             {"page-settings"}},
            {"File > Page Properties..., on the column count", [F] { EXPECT_TRUE(kmtest::Press(F, "NPageSettings")); },
             "TRepPropFrm", "Edit6", {"property-columns"}},
            {"File > Page Properties..., on the paper size", [F] { EXPECT_TRUE(kmtest::Press(F, "NPageSettings")); },
             "TRepPropFrm", "PaperSizeEdit", {"property-paper-size"}},
            {"File > Report Properties..., on the author", [F] { EXPECT_TRUE(kmtest::Press(F, "NReportSettings")); },
             "TRepPropFrm", "AuthorEdit", {"property-report-author"}},
            {"File > Report Properties..., on the copies", [F] { EXPECT_TRUE(kmtest::Press(F, "NReportSettings")); },
             "TRepPropFrm", "Edit8", {"report-settings"}},
            {"the font of a text object",
             [F] {
                 TInspFontDialog D(F);
                 D.exec();
             },
             "TInspFontDialog", "", {"property-font"}},
            {"a long text of a label",
             [F] {
                 TPropEdFrm D(F);
                 D.SetTextMode(S("Text"), S("Invoice"));
                 D.exec();
             },
             "TPropEdFrm", "", {"property-text"}},
            {"the picture of an image",
             [F] {
                 TPropEdFrm D(F);
                 const TBitmap Empty;
                 D.SetPictureMode(S("Picture"), Empty);
                 D.exec();
             },
             "TPropEdFrm", "", {"property-picture"}},
        };
        Walk(Steps);

        // The inspector's row of the report's author.
        F->ReportDesignerBox->SelectReport();
        F->UpdateSelection();
        TInspFrm* I = F->Insp();
        ASSERT_NE(I, nullptr);
        const qint32 Row = F->InspModel->GetRow(S("10"));
        ASSERT_GE(Row, 0) << "the report has no author row";
        I->Grid->SetRow(Row);
        I->Grid->setFocus();
        EXPECT_EQ(PressF1(I->window()), S("property-report-author"));
    });
}
