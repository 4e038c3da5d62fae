// The open database dialog: the rules that turn its controls into a connection description and
// the checks of that description (tables of cases), the connection-string proposals, new
// databases, the alias against the registered databases, and descriptions typed for the test
// servers that Test connects and Open hands back, read again through the servers' own clients.
#include <gtest/gtest.h>

#include "../main/AppTestSupport.h"
#include "AppIdentity.h"
#include "ConStrEdit.h"
#include "ConnAttrDiff.h"
#include "DialogTestSupport.h"
#include "KMButton.h"
#include "KMListBox.h"
#include "Login.h"
#include "enter.h"
#include "kmADOUtils.h"
#include "ODBCAdmin.h"
#include "Open.h"
#include "Prompt.h"
#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "Unit1.h"
#include "kmUserPath.h"
#include "kmButtonGroup.h"
#include "TStatusBar.h"
#include "kmCombobox.h"
#include "kmConnStrUtils.h"
#include "kmConnectionHost.h"
#include "kmDBConnect.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmODBCUtils.h"
#include "kmSqlConnection.h"
#include "kmStringGrid.h"
#include "kmTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QAbstractScrollArea>
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QSqlQuery>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <unistd.h>

namespace {

using kmtest::Server;

// Picks the interface by its button's text and then calls the click handler itself, so this also
// works on a dialog that is not shown. The fatal assertion returns from this helper and not from
// the calling test: with an unknown engine the test goes on with the interface it had.
void SelectInterface(TOpenFrm& F, const QString& Engine)
{
    const int I = int(F.GrpInterface->Items().indexOf(Engine));
    ASSERT_GE(I, 0) << Engine.toStdString();
    F.GrpInterface->SetItemIndex(I);
    F.ADOBtnClick(F.GrpInterface);
}

// The types on offer belong to the chosen interface, so callers run SelectInterface first. The
// name is not checked here; a type that is not in the list shows up later, when SetGridValue finds
// no row or an expectation on the description fails.
void SelectType(TOpenFrm& F, const QString& Type)
{
    F.LstDBType->SetItemIndex(F.LstDBType->IndexOf(Type));
}

// Writes a value into the grid row of a parameter, as typing would.
bool SetGridValue(TOpenFrm& F, TConnectionParameter P, const QString& Value)
{
    // Rows are found by their caption in column 0 and not by a fixed number, because the grid's
    // rows depend on the interface and type. Choose those with SelectInterface and SelectType
    // before writing a value.
    for (int R = 0; R < F.grdConParams->RowCount(); ++R)
        if (F.grdConParams->Cells(0, R) == ConnectionParameterToStr(P)) {
            F.grdConParams->SetCells(1, R, Value);
            // The edit handler is called by hand after the cell is set, so that the dialog treats
            // the new text as an entry made by the user;
            // RegisteredAliasLoadsAndDifferencesAreAsked relies on this to see the modified flag
            // raised.
            F.grdConParamsEditChange();
            return true;
        }
    // Nothing was written: the current grid has no such parameter. Callers check the result, since
    // a value silently left out would make the later checks pass or fail for another reason.
    return false;
}

// One handler serves the data source, file, folder and connection-string buttons and gets the
// pressed button as its argument. The button is checked before the call, so the handler finds the
// new choice already made.
void SelectKind(TOpenFrm& F, QRadioButton* B)
{
    B->setChecked(true);
    F.DSBtnClick(B);
}

// The start of the program's message for a missing file, followed by the name just as it was
// typed, with a server prefix kept: localhost:/no/such/x.fdb is reported in full and not as the
// bare path.
QString Text93(const QString& Name) { return QStringLiteral("File not found: ") + Name; }

// Gives each test its own settings, a script that records message boxes and a temporary folder.
// Tests that need the main window call OpenMain; the others build a TOpenFrm alone and leave Form
// null. Form is a plain pointer that TearDown deletes, so a test must not delete it itself.
class OpenDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected messages and captions in this fixture are English texts, so the language
        // has to be set before a form is built.
        apptest::EnterBuildProgramInEnglish();
        // The script lives for the whole test, so that message boxes are recorded in Shown() and
        // can be counted and compared. Without one, a message box counts as unscripted and fails
        // the test.
        Prompts = std::make_unique<TPromptScript>();
    }
    void TearDown() override
    {
        // The main window is deleted while the test's settings and temporary folder still exist,
        // as those are members that go after TearDown. Deleting a null Form is harmless. No event
        // loop runs at this point, so objects handed to deleteLater are destroyed by sending their
        // DeferredDelete events explicitly; otherwise they would live on into the next test.
        Prompts.reset();
        delete Form;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetProgramFolder(QString());
    }
    TForm1* OpenMain()
    {
        // The checks here are EXPECT and not ASSERT because the function returns a value, and
        // gtest's fatal assertions compile only in functions returning void. A start-up that does
        // not finish is therefore reported, but the window is still returned to the caller.
        Form = new TForm1();
        Form->resize(1000, 700);
        Form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Form));
        // The title is set by the deferred start-up once it has listed the repository.
        EXPECT_TRUE(QTest::qWaitFor([this] { return Form->windowTitle() != ProductName(); }, 10000));
        // Lets events that the start-up posted along with the title run now, so that they do not
        // arrive in the middle of the test.
        QCoreApplication::processEvents();
        return Form;
    }
    // The recorded messages in one line, for the output of a failed check: when a dialog refuses
    // to go on, its own message usually tells the reason.
    QString Messages() const
    {
        QString S;
        for (const TPromptScript::TShown& P : Prompts->Shown())
            S += P.Message + QStringLiteral(" | ");
        return S;
    }
    apptest::TConfigDir Config;
    std::unique_ptr<TPromptScript> Prompts;
    TForm1* Form = nullptr;
    QTemporaryDir Dir;
};

// --- The rules of the controls and the checks ---------------------------------------------------

struct TRuleCase {
    const char* Label;
    const char* Engine;      // interface button
    // Under ADO, names beginning with "constr" choose the connection string; just the exact
    // "constr" also picks a driver, while "constr-nodriver" leaves the driver open. Names other
    // than these, "file" and "folder" fall to the data source button. For the grid interfaces an
    // empty kind means that no type is chosen from the list.
    const char* Kind;        // "file", "folder", "dsn", "constr" (ADO) or a database type (grid)
    QList<std::pair<TConnectionParameter, QString>> Inputs;  // grid rows, or cprDatabase for the ADO box
    // Just the parameters listed here are compared, so a case names what its rule decides and an
    // empty list checks the message alone.
    QList<std::pair<TConnectionParameter, QString>> Expected;
    QString Message;         // empty: the check passes (with the name optional)
};

TEST_F(OpenDialog, ControlsGiveTheDescriptionAndItsCheck)
{
    // Empty files are enough, as the check looks at the name, the extension and whether the file
    // exists. The capitals in EMPLOYEE.FDB make sure that extensions are compared without regard
    // to case.
    const QString D = Dir.path();
    for (const char* Name : {"orders.dbf", "orders.csv", "EMPLOYEE.FDB", "old.gdb", "db.sqlite"}) {
        QFile F(D + QLatin1Char('/') + QLatin1String(Name));
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    }
    // Two rules need several cases. A table file becomes its folder plus a table name: orders.dbf
    // gives the table orders, while orders.csv keeps its extension. An InterBase path is looked up
    // on this machine just when it is local: server localhost with /no/such/x.fdb is reported
    // missing, server dbhost with the same path passes. A host inside the path (host:/data/x.fdb,
    // host/3050:/data/x.fdb, srv:C:\x.fdb) also makes it remote, but in C:\x.fdb the letter before
    // the colon is a drive, so that path is local.
    const QList<TRuleCase> Cases = {
        {"dBase table file under ADO", "ADO", "file", {{cprDatabase, D + QStringLiteral("/orders.dbf")}},
         {{cprDatabase, D}, {cprTableNames, QStringLiteral("orders")}, {cprDbKind, DbKindToStr(dntFolder)},
          {cprDbType, DBDrvToStr(ddDBASE)}, {cprSpecificFormat, QStringLiteral(".dbf")}},
         QString()},
        {"text table file under ADO", "ADO", "file", {{cprDatabase, D + QStringLiteral("/orders.csv")}},
         {{cprDatabase, D}, {cprTableNames, QStringLiteral("orders.csv")}, {cprDbType, DBDrvToStr(ddTXT)},
          {cprSpecificFormat, QStringLiteral(".csv")}},
         QString()},
        {"missing folder under ADO", "ADO", "folder", {{cprDatabase, D + QStringLiteral("/none")}},
         {{cprDbKind, DbKindToStr(dntFolder)}, {cprDbType, DBDrvToStr(ddDBASE)}, {cprSpecificFormat, QStringLiteral(".dbf")}},
         QStringLiteral("Folder not found: ") + D + QStringLiteral("/none")},
        {"empty connection string", "ADO", "constr", {}, {{cprDbKind, DbKindToStr(dntConString)}},
         QStringLiteral("A required value is missing.\nDatabase")},
        {"connection string without a driver", "ADO", "constr-nodriver", {{cprDatabase, QStringLiteral("DSN=x;")}},
         {{cprDatabase, QStringLiteral("DSN=x;")}}, QStringLiteral("A required value is missing.\nDatabaseType")},
        {"InterBase file in capitals", "Interbase", "", {{cprServer, QStringLiteral("localhost")}, {cprDatabase, D + QStringLiteral("/EMPLOYEE.FDB")}},
         {{cprDbType, DBDrvToStr(ddFB)}, {cprDbKind, DbKindToStr(dntFile)}, {cprDatabase, D + QStringLiteral("/EMPLOYEE.FDB")}},
         QString()},
        {"InterBase file", "Interbase", "", {{cprServer, QStringLiteral("localhost")}, {cprDatabase, D + QStringLiteral("/old.gdb")}},
         {{cprDbType, DBDrvToStr(ddIB)}}, QString()},
        {"missing file on localhost", "Interbase", "", {{cprServer, QStringLiteral("localhost")}, {cprDatabase, QStringLiteral("localhost:/no/such/x.fdb")}},
         {{cprDbType, DBDrvToStr(ddFB)}}, Text93(QStringLiteral("localhost:/no/such/x.fdb"))},
        {"missing local file, server localhost", "Interbase", "",
         {{cprServer, QStringLiteral("localhost")}, {cprDatabase, QStringLiteral("/no/such/x.fdb")}}, {},
         Text93(QStringLiteral("/no/such/x.fdb"))},
        {"file on a named server", "Interbase", "",
         {{cprServer, QStringLiteral("dbhost")}, {cprDatabase, QStringLiteral("/no/such/x.fdb")}}, {}, QString()},
        {"host:/path", "Interbase", "", {{cprServer, QStringLiteral("localhost")}, {cprDatabase, QStringLiteral("host:/data/x.fdb")}},
         {{cprDatabase, QStringLiteral("host:/data/x.fdb")}}, QString()},
        {"host/port:/path", "Interbase", "", {{cprServer, QStringLiteral("localhost")}, {cprDatabase, QStringLiteral("host/3050:/data/x.fdb")}}, {}, QString()},
        {"server:drive:path", "Interbase", "", {{cprServer, QStringLiteral("localhost")}, {cprDatabase, QStringLiteral("srv:C:\\x.fdb")}}, {}, QString()},
        {"drive:path alone is local", "Interbase", "", {{cprServer, QStringLiteral("localhost")}, {cprDatabase, QStringLiteral("C:\\x.fdb")}}, {},
         Text93(QStringLiteral("C:\\x.fdb"))},
        {"server ending in one colon", "FD", "PostgreSQL",
         {{cprServer, QStringLiteral("dbhost:")}, {cprDatabase, QStringLiteral("tcdb")}, {cprUserName, QStringLiteral("u")}},
         {{cprServer, QStringLiteral("dbhost:")}, {cprDbType, DBDrvToStr(ddPGSQL)}, {cprDbKind, DbKindToStr(dntAlias)}},
         QString()},
        {"SQLite file", "FD", "SQLite", {{cprDatabase, D + QStringLiteral("/db.sqlite")}},
         {{cprDbType, DBDrvToStr(ddSQLite)}, {cprDbKind, DbKindToStr(dntFile)}}, QString()},
        {"missing SQLite file", "FD", "SQLite", {{cprDatabase, D + QStringLiteral("/none.sqlite")}}, {},
         Text93(D + QStringLiteral("/none.sqlite"))},
    };
    for (const TRuleCase& C : Cases) {
        SCOPED_TRACE(C.Label);
        // A new dialog for each case, so that text, type or kind left by the case before cannot
        // decide the next one.
        TOpenFrm F;
        SelectInterface(F, QLatin1String(C.Engine));
        const QString Kind = QLatin1String(C.Kind);
        if (QLatin1String(C.Engine) == QLatin1String("ADO")) {
            QRadioButton* B = Kind == QLatin1String("file")      ? F.FileBtn
                              : Kind == QLatin1String("folder")  ? F.FolderBtn
                              : Kind.startsWith(QLatin1String("constr")) ? F.ConStringBtn
                                                                 : F.DSBtn;
            SelectKind(F, B);
            // With a driver chosen and the text empty, the missing value is the database; without
            // a driver it is the database type. The two connection-string cases differ in this
            // step and in their text.
            if (Kind == QLatin1String("constr"))
                F.DrvCombo->SetItemIndex(F.DrvCombo->IndexOf(DBDrvDisplayName(ddSQLite)));
            // Under ADO the input goes into the one combo box that belongs to the chosen kind. The
            // parameter named in the case is not used here; the value is set as text and the
            // change handler is called as after typing.
            TKMCombobox* Box = B == F.FileBtn ? F.FileCombo : B == F.FolderBtn ? F.FolderCombo : F.ConStringCombo;
            for (const auto& [P, V] : C.Inputs) {
                Box->SetText(V);
                F.PathEditChange(Box);
            }
        } else {
            if (!Kind.isEmpty())
                SelectType(F, Kind);
            for (const auto& [P, V] : C.Inputs)
                EXPECT_TRUE(SetGridValue(F, P, V)) << ConnectionParameterToStr(P).toStdString();
        }
        // Fills aConnectionAttrs from the controls. It has to run after the last input and before
        // the description is read, because the expectations below look at aConnectionAttrs and not
        // at the controls.
        F.BuildConnectionAttrs();
        for (const auto& [P, V] : C.Expected)
            EXPECT_EQ(F.aConnectionAttrs->GetParamValue(P), V) << ConnectionParameterToStr(P).toStdString();
        QString Message;
        QWidget* Focus = nullptr;
        // The first argument makes the name optional, as it is for Test; these cases set no alias.
        // On failure the call also hands back the message and the control that should get the
        // focus.
        const bool Ok = F.CheckDataSource(true, Message, Focus);
        EXPECT_EQ(Ok, C.Message.isEmpty()) << Message.toStdString();
        if (!C.Message.isEmpty()) {
            // The start is compared and not the whole text, so a case can give just the part that
            // identifies the problem.
            EXPECT_TRUE(Message.startsWith(C.Message)) << Message.toStdString();
            EXPECT_NE(Focus, nullptr);
        }
        // The buttons follow the check: Test is possible exactly when the check passes.
        F.UpdateActionButtons();
        EXPECT_EQ(F.CheckConnectBtn->isEnabled(), Ok);
    }
}

// The interface chosen by a click on its button in the shown dialog: the pages and controls of
// that interface show, the others step aside, and the status bar names the interface.
TEST_F(OpenDialog, ClickedInterfaceButtonShowsItsControls)
{
    TOpenFrm F;
    F.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&F));
    // ADO and FD come twice, the second time after another interface, so that controls hidden or
    // disabled by one choice are shown to come back. For Interbase the type list stays in sight
    // but disabled, as its row expects DSPages visible and the list not enabled.
    const struct {
        const char* Item;
        bool DbParams;     // the data source rows (ADO, BDE)
        bool TypeList;     // the database type list can be chosen from
        bool ConString;    // the connection-string kind is offered
    } Cases[] = {
        {"FD", false, true, false}, {"ADO", true, false, true}, {"Interbase", false, false, false},
        {"BDE", true, false, false}, {"ADO", true, false, true}, {"FD", false, true, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Item);
        const int I = int(F.GrpInterface->Items().indexOf(QLatin1String(C.Item)));
        // An interface that this dialog does not offer has no button, so its row is passed over
        // instead of failing.
        if (I < 0)
            continue;
        TkmSoftButton* B = F.GrpInterface->GetButtons(I);
        ASSERT_TRUE(B->isVisible() && B->isEnabled());
        QTest::mouseClick(B, Qt::LeftButton, Qt::NoModifier, B->rect().center());
        ASSERT_EQ(F.GrpInterface->ItemIndex(), I);
        // The two areas stand in for each other: the data source rows for ADO and BDE, the pages
        // with type list and grid for the rest. That is why the checks below look at the type list
        // or at the connection-string button, whichever belongs to the visible area.
        EXPECT_EQ(F.PnlDbParams->isVisible(), C.DbParams);
        EXPECT_EQ(F.DSPages->isVisible(), !C.DbParams);
        if (!C.DbParams) {
            EXPECT_EQ(F.LstDBType->isEnabled(), C.TypeList);
        } else {
            EXPECT_EQ(F.ConStringBtn->isEnabled(), C.ConString);
        }
        // The status bar shows the first line of the button's tooltip; section() with 0, 0 takes
        // the text before the first line break and the whole text where there is none.
        EXPECT_EQ(F.StatusBar1->Panel(0).Text, B->toolTip().section(QLatin1Char('\n'), 0, 0));
    }
}

// Compares the whole description as text, so that an extra, lost or reordered parameter is noticed
// as well, which the table of cases above would let pass. The file orders.dbf must give the folder
// as Database, .dbf as SpecificFormat and orders as TableNames.
TEST_F(OpenDialog, TheFullDescriptionOfATableFile)
{
    const QString D = Dir.path();
    QFile(D + QStringLiteral("/orders.dbf")).open(QIODevice::WriteOnly);
    TOpenFrm F;
    SelectInterface(F, QStringLiteral("ADO"));
    SelectKind(F, F.FileBtn);
    F.FileCombo->SetText(D + QStringLiteral("/orders.dbf"));
    F.CmbAlias->SetText(QStringLiteral("Orders"));
    F.BuildConnectionAttrs();
    // The description as name=value lines, each ended by a carriage return and line feed, the last
    // one included. The separator is the first argument, so the expected text below has to use the
    // same one.
    const QString List = F.aConnectionAttrs->GetAsList(QStringLiteral("="), false, false, false, false, false, false, false);
    EXPECT_EQ(List, QStringLiteral("Name=Orders\r\nDatabaseEngine=ADO\r\nDatabaseType=") + DBDrvToStr(ddDBASE) +
                        QStringLiteral("\r\nDatabase=") + D + QStringLiteral("\r\nDatabaseKind=") + DbKindToStr(dntFolder) +
                        QStringLiteral("\r\nSpecificFormat=.dbf\r\nTableNames=orders\r\n"))
        << List.toStdString();
}

TEST_F(OpenDialog, AliasBoxNameAndSqlFiles)
{
    TOpenFrm F;
    SelectInterface(F, QStringLiteral("ADO"));
    SelectKind(F, F.FileBtn);
    // A script is not a database to register, so the alias box and its label are disabled for it.
    // The capitals check that case does not matter, and script.sqlite afterwards checks that the
    // whole extension counts: it begins with .sql too, yet the alias box must come back.
    F.FileCombo->SetText(QStringLiteral("/tmp/script.SQL"));
    F.PathEditChange(F.FileCombo);
    EXPECT_FALSE(F.CmbAlias->isEnabled());
    EXPECT_FALSE(F.Label4->isEnabled());
    F.FileCombo->SetText(QStringLiteral("/tmp/script.sqlite"));
    F.PathEditChange(F.FileCombo);
    EXPECT_TRUE(F.CmbAlias->isEnabled());

    // An empty alias passes the check for Test and fails it for Open, naming the alias.
    const QString Db = Dir.path() + QStringLiteral("/a.sqlite");
    QFile(Db).open(QIODevice::WriteOnly);
    SelectInterface(F, QStringLiteral("FD"));
    SelectType(F, QStringLiteral("SQLite"));
    ASSERT_TRUE(SetGridValue(F, cprDatabase, Db));
    {
        // Empties the box without its change signals, so that no handler reacts to the empty alias
        // and alters the description that is about to be checked.
        const QSignalBlocker Block(F.CmbAlias);
        F.CmbAlias->SetText(QString());
    }
    F.BuildConnectionAttrs();
    QString Message;
    QWidget* Focus = nullptr;
    EXPECT_TRUE(F.CheckDataSource(true, Message, Focus)) << Message.toStdString();
    // The name parameter may be absent altogether, and AttrByParam is asked first so that Name()
    // is not read from a parameter that is not there. Absent and empty count the same here.
    EXPECT_EQ(F.aConnectionAttrs->AttrByParam(cprName) ? F.aConnectionAttrs->Name() : QString(), QString());
    EXPECT_FALSE(F.CheckDataSource(false, Message, Focus));
    EXPECT_TRUE(Message.startsWith(QStringLiteral("A required value is missing."))) << Message.toStdString();
    EXPECT_TRUE(Message.contains(QStringLiteral("Name"))) << Message.toStdString();
    // Open with that input shows the message and keeps the dialog open.
    F.OKBtnClick(F.OKBtn);
    // One message proves that the click got as far as the check and stopped there. QDialog sets
    // result() to Accepted, which is 1, when it is accepted, so 0 below means that Open did not go
    // through.
    ASSERT_EQ(Prompts->Shown().size(), 1);
    EXPECT_EQ(Prompts->Shown().first().Icon, MB_ICONERROR);
    EXPECT_EQ(F.result(), 0);
}

TEST_F(OpenDialog, ConnectionStringProposalsQuoteTheirValues)
{
    TOpenFrm F;
    SelectInterface(F, QStringLiteral("ADO"));
    // A folder name with a semicolon and an equals sign, both of which have a meaning in
    // connection strings. Pasted in unquoted, it would end the value after /a and start a new item
    // named b.
    const QString P = Dir.path() + QStringLiteral("/a;b=c");
    ASSERT_TRUE(QDir().mkpath(P));
    SelectKind(F, F.FolderBtn);
    F.FolderCombo->SetText(P);
    // No ADO here: the folder driver list is empty and the dBase proposals apply.
    EXPECT_EQ(F.DrvCombo->count(), 0);
    // Two proposals are expected, one for the ODBC driver, which names the folder DefaultDir, and
    // one for the OLE DB provider, which names it Data Source. Each is parsed again and the value
    // compared, so the test does not depend on the style of quoting.
    QStringList L = F.MakeConnectionStrings();
    ASSERT_EQ(L.size(), 2);
    for (const QString& S : L) {
        const QList<kmConnStr::TItem> Items = kmConnStr::Items(S);
        const kmConnStr::TItem* Item = kmConnStr::FindItem(Items, S.startsWith(QLatin1String("Driver"))
                                                                      ? QStringLiteral("DefaultDir")
                                                                      : QStringLiteral("Data Source"));
        ASSERT_NE(Item, nullptr) << S.toStdString();
        EXPECT_EQ(Item->Value, P) << S.toStdString();
    }
    // A plain folder keeps the specified strings as they stand.
    const QString Plain = Dir.path();
    // The counterpart of the odd folder: a path without special characters goes in without quotes,
    // and here the strings are compared letter by letter.
    F.FolderCombo->SetText(Plain);
    L = F.MakeConnectionStrings();
    EXPECT_EQ(L, (QStringList{
                     QStringLiteral("Driver={Microsoft Access dBASE Driver (*.dbf, *.ndx, *.mdx)};DriverID=277;DefaultDir=") +
                         Plain + QStringLiteral(";"),
                     QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + Plain +
                         QStringLiteral(";Extended Properties=dBase IV;")}));
    // A data source name.
    SelectKind(F, F.DSBtn);
    // The box is made editable so that a name can be set which is not in its list; the test then
    // does not depend on the data sources registered on this machine.
    F.PathEdit->setEditable(true);
    F.PathEdit->SetText(QStringLiteral("TC_SQLITE"));
    L = F.MakeConnectionStrings();
    EXPECT_EQ(L, (QStringList{QStringLiteral("DSN=TC_SQLITE;"), QStringLiteral("TC_SQLITE"),
                              QStringLiteral("Extended Properties=\"DSN=TC_SQLITE;\""),
                              QStringLiteral("Provider=MSDASQL.1;Data Source=TC_SQLITE;")}));
    F.PathEdit->SetText(QStringLiteral("odd;name"));
    L = F.MakeConnectionStrings();
    const QList<kmConnStr::TItem> Items = kmConnStr::Items(L.first());
    ASSERT_FALSE(Items.isEmpty());
    EXPECT_EQ(Items.first().Value, QStringLiteral("odd;name"));
    // Quoting by the ODBC rule: the value is put in braces and a closing brace inside it is
    // doubled. So x}y; becomes {x}}y;}, and the check below reads it back to x}y; to show that
    // writer and parser agree.
    EXPECT_EQ(QuoteConnectionStringValue(QStringLiteral("x}y;")), QStringLiteral("{x}}y;}"));
    EXPECT_EQ(kmConnStr::Items(QStringLiteral("K=") + QuoteConnectionStringValue(QStringLiteral("x}y;"))).first().Value,
              QStringLiteral("x}y;"));
    // The make button switches to the connection-string kind with the first proposal.
    F.AliasMakeConStrBtnClick();
    // The box now holds the four proposals for the data source name odd;name, and its text is the
    // first of them, L.first(), made before the button handler changed the kind.
    EXPECT_TRUE(F.ConStringBtn->isChecked());
    EXPECT_EQ(F.ConStringCombo->count(), 4);
    EXPECT_EQ(F.ConStringCombo->Text(), L.first());
}

TEST_F(OpenDialog, ConnectionStringEditorKeepsOddValues)
{
    TConStrEditFrm E;
    // The semicolon in /tmp/a;b.db lies within braces and must not split the value. In the grid
    // row 0 is the header, so Driver is in row 1 and Database in row 2, shown without its braces.
    // When the string is put together again the value has to be quoted anew, or parsing it below
    // would yield /tmp/a.
    E.SetConnectionString(QStringLiteral("Driver={SQLite3};Database={/tmp/a;b.db};Timeout=5"));
    EXPECT_EQ(E.Grid->Cells(0, 2), QStringLiteral("Database"));
    EXPECT_EQ(E.Grid->Cells(1, 2), QStringLiteral("/tmp/a;b.db"));
    const QString S = E.ConnectionString();
    EXPECT_EQ(kmConnStr::FindItem(kmConnStr::Items(S), QStringLiteral("Database"))->Value, QStringLiteral("/tmp/a;b.db"));
    EXPECT_EQ(kmConnStr::FindItem(kmConnStr::Items(S), QStringLiteral("Timeout"))->Value, QStringLiteral("5"));
}

// --- New databases -----------------------------------------------------------------------------

TEST_F(OpenDialog, NewSQLiteDatabaseReplacesSafely)
{
    KM_REQUIRE_PROGRAM("sqlite3");
    const QString Folder = Dir.path() + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkpath(Folder));
    const QString Db = Folder + QStringLiteral("/old.sqlite");
    // The old database holds a table, so an untouched or half replaced file can be told from a new
    // one: the new one must list no table at all.
    kmtest::RunProcess(QStringLiteral("sqlite3"), {Db}, "CREATE TABLE t (x); INSERT INTO t VALUES (1);");
    TOpenFrm F;
    SelectInterface(F, QStringLiteral("FD"));
    SelectType(F, QStringLiteral("SQLite"));
    EXPECT_TRUE(F.CreateDbBtn->isEnabled());
    // A creation that cannot finish (a folder nobody may write into) leaves the old file.
    apptest::TWriteLock Lock(Folder);
    // The bytes are taken before the attempt and compared afterwards, so that any change to the
    // old file is found, even one that sqlite3 would still open.
    const QByteArray Old = apptest::FileBytes(Db);
    // Where the folder cannot be locked against writing, this half of the test is left out,
    // because the creation would then succeed and prove nothing about a failed one.
    if (Lock.Lock()) {
        EXPECT_FALSE(F.CreateDatabaseFile(Db, ddSQLite, QString()));
        ASSERT_EQ(Prompts->Shown().size(), 1);
        EXPECT_TRUE(Prompts->Shown().first().Message.startsWith(QStringLiteral("The file ") + Db +
                                                                QStringLiteral(" could not be written.")))
            << Messages().toStdString();
        EXPECT_EQ(apptest::FileBytes(Db), Old);
        // The second creation writes into the same folder, so the lock has to be lifted first.
        Lock.Unlock();
    }
    // Confirmed over the old database: a new, empty one that sqlite3 opens, named in the grid.
    EXPECT_TRUE(F.CreateDatabaseFile(Db, ddSQLite, QString())) << Messages().toStdString();
    // A separate program reads the result. The first line, ok, is the answer of the integrity
    // check; the 0 after it is the number of entries in sqlite_master, so the table t of the old
    // file is gone.
    const kmtest::ProcessResult R = kmtest::RunProcess(QStringLiteral("sqlite3"), {Db, QStringLiteral("PRAGMA integrity_check; SELECT count(*) FROM sqlite_master;")});
    EXPECT_EQ(R.exitCode, 0);
    EXPECT_EQ(QString::fromUtf8(R.out).trimmed(), QStringLiteral("ok\n0"));
    F.BuildConnectionAttrs();
    EXPECT_EQ(F.aConnectionAttrs->DBName(), Db);
}

TEST_F(OpenDialog, FirebirdDatabaseOnTheServerAndAccessRefused)
{
    KM_REQUIRE_PROGRAM("isql-fb");
    const kmtest::ServerInfo S = kmtest::GetServerInfo(Server::Firebird);
    KM_REQUIRE(S.configured, "the Firebird test server is not configured");
    OpenMain();
    TOpenFrm F;
    SelectInterface(F, QStringLiteral("Interbase"));
    // The server process writes the file, so the path is one on the server: the folder of its
    // configured test database, where it already has files. The unique name keeps test runs that
    // share the server apart.
    const QString Path = QFileInfo(S.database).path() + QLatin1Char('/') + kmtest::UniqueName(QStringLiteral("km_open")) +
                         QStringLiteral(".fdb");
    // The form host/port:path, for example dbhost/3050:/data/x.fdb. The same text goes to the
    // dialog, to isql-fb and into the final comparison, so the grid must take it over unchanged.
    const QString Name = S.host + QLatin1Char('/') + QString::number(S.port) + QLatin1Char(':') + Path;
    // The login prompt of the creation gets the server's account.
    apptest::WhenShown<TLoginFrm>([&S](TLoginFrm* L) {
        L->Edit1->setText(S.user);
        L->Edit2->setText(S.password);
        L->OKBtn->click();
    });
    EXPECT_TRUE(F.CreateDatabaseFile(Name, ddFB, QString())) << Messages().toStdString();
    // The server's own client opens the new database, which shows that it is a real one:
    // RDB$DATABASE is a system table with a single row. The same script then drops the database,
    // so that nothing stays on the server.
    const kmtest::ProcessResult R =
        kmtest::RunProcess(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"), S.user,
                                                       QStringLiteral("-password"), S.password, Name},
                           "SELECT COUNT(*) FROM RDB$DATABASE;\nDROP DATABASE;\n");
    EXPECT_EQ(R.exitCode, 0) << R.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(R.out).contains(QStringLiteral("1"))) << R.out.toStdString();
    // The name went into the grid's database row.
    F.BuildConnectionAttrs();
    EXPECT_EQ(F.aConnectionAttrs->DBName(), Name);
    // Access files are not made here: the type's create button is disabled and says why.
    SelectInterface(F, QStringLiteral("FD"));
    SelectType(F, QStringLiteral("Microsoft Access"));
    // This dialog is never shown, so isVisible() would be false for its controls. isVisibleTo asks
    // whether the panel would be seen if the dialog were.
    EXPECT_TRUE(F.PnlConParams->isVisibleTo(&F));
    EXPECT_FALSE(F.CreateDbBtn->isEnabled());
    EXPECT_TRUE(F.CreateDbBtn->toolTip().contains(QStringLiteral("cannot be created")));
    EXPECT_FALSE(F.NAccess->isEnabled());
}

// Through the shared save dialog, as a user goes: an existing SQLite database replaced after
// the overwrite question, and a UDL file that leaves the file box as it was.
TEST_F(OpenDialog, CreateThroughTheSaveDialog)
{
    KM_REQUIRE_PROGRAM("sqlite3");
    OpenMain();
    const QString Db = Dir.path() + QStringLiteral("/old.sqlite");
    kmtest::RunProcess(QStringLiteral("sqlite3"), {Db}, "CREATE TABLE t (x); INSERT INTO t VALUES (1);");
    TOpenFrm F;
    SelectInterface(F, QStringLiteral("FD"));
    SelectType(F, QStringLiteral("SQLite"));
    bool Asked = false;
    // Both answers are prepared before the windows open, as pressing the button returns after the
    // save dialog has closed. The inner one is set up before accept(), since accept() itself puts
    // the overwrite question and waits for the answer.
    apptest::WhenShown<QFileDialog>([&](QFileDialog* D) {
        EXPECT_EQ(D->acceptMode(), QFileDialog::AcceptSave);
        apptest::WhenShown<QMessageBox>([&Asked](QMessageBox* M) {
            Asked = true;
            M->button(QMessageBox::Yes)->click();
        });
        D->selectFile(Db);
        // QFileDialog declares accept() protected, while in QDialog it is public. The call through
        // the base is virtual, so the file dialog's own version still runs, with its overwrite
        // question.
        static_cast<QDialog*>(D)->accept();
    });
    F.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&F));
    KM_PRESS(&F, "CreateDbBtn");
    EXPECT_TRUE(Asked);
    kmtest::ProcessResult R =
        kmtest::RunProcess(QStringLiteral("sqlite3"), {Db, QStringLiteral("SELECT count(*) FROM sqlite_master;")});
    // Zero entries show that the table of the old database is gone, so the file was replaced and
    // not just opened.
    EXPECT_EQ(QString::fromUtf8(R.out).trimmed(), QStringLiteral("0")) << R.err.toStdString();
    F.BuildConnectionAttrs();
    EXPECT_EQ(F.aConnectionAttrs->DBName(), Db);
    // The folder used in the save dialog is remembered in the main window for the next file
    // dialog.
    EXPECT_EQ(Form->OpenDlgInitialDir, Dir.path());

    // A UDL file: the connection string is asked first, then the file; the file box stays.
    SelectInterface(F, QStringLiteral("ADO"));
    SelectKind(F, F.FileBtn);
    // A text that has nothing to do with the new UDL file: if the creation wrote its result into
    // the file box, the last check of this test would see it.
    F.FileCombo->SetText(QStringLiteral("/keep/this.txt"));
    const QString Udl = Dir.path() + QStringLiteral("/link.udl");
    const QString ConStr = QStringLiteral("Provider=MSDASQL.1;Data Source=TC_SQLITE;");
    // Two windows follow each other here, so both handlers are set up before the menu entry is
    // chosen: first the prompt for the connection string, then the save dialog.
    apptest::WhenShown<TEnterFrm>([&ConStr](TEnterFrm* E) {
        E->Edit1->setText(ConStr);
        E->OKBtn->click();
    });
    apptest::WhenShown<QFileDialog>([&Udl](QFileDialog* D) {
        D->selectFile(Udl);
        static_cast<QDialog*>(D)->accept();
    });
    KM_PRESS(&F, "CreateFileDBBtn");
    ASSERT_TRUE(kmtest::ChooseFromOpenMenu(QStringLiteral("NUDL")));
    // The file is read back through the program's own UDL reader, so the test compares the
    // connection string and not the file's encoding or header lines.
    EXPECT_EQ(ReadUDLText(apptest::FileBytes(Udl)), ConStr);
    EXPECT_EQ(F.FileCombo->Text(), QStringLiteral("/keep/this.txt"));
}

// The Interbase entry of the create button's menu asks for a database file to make; without
// the InterBase client library the entry is shown disabled.
TEST_F(OpenDialog, CreateMenuOffersAFirebirdFile)
{
    OpenMain();
    TOpenFrm F;
    SelectInterface(F, QStringLiteral("ADO"));
    SelectKind(F, F.FileBtn);
    F.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&F));
    KM_PRESS(&F, "CreateFileDBBtn");
    // What the entry does depends on the client library of this machine, so each branch checks one
    // of the two behaviours and the test says something on both kinds of machine.
    if (!InterBaseAvailable()) {
        QMenu* Menu = kmtest::OpenPopupMenu();
        ASSERT_NE(Menu, nullptr);
        QAction* Item = nullptr;
        for (QAction* A : Menu->actions())
            if (A->objectName() == QLatin1String("NIB"))
                Item = A;
        // The entry must be there and visible but disabled. The popup menu is then closed by hand,
        // since no entry is chosen that would close it.
        ASSERT_NE(Item, nullptr);
        EXPECT_TRUE(Item->isVisible());
        EXPECT_FALSE(Item->isEnabled());
        Menu->hide();
        return;
    }
    QString Suffix;
    apptest::WhenShown<QFileDialog>([&Suffix](QFileDialog* D) {
        EXPECT_EQ(D->acceptMode(), QFileDialog::AcceptSave);
        Suffix = D->defaultSuffix();
        // Cancelling the save dialog makes no file, and the last check shows that the program
        // accepts this without a message. The default suffix is noted before, while the dialog
        // still exists.
        static_cast<QDialog*>(D)->reject();
    });
    ASSERT_TRUE(kmtest::ChooseFromOpenMenu(QStringLiteral("NIB")));
    EXPECT_EQ(Suffix, QStringLiteral("gdb"));
    EXPECT_TRUE(Prompts->Shown().isEmpty()) << Messages().toStdString();
}

// Each "=>" button makes connection strings of what its row holds and switches to the
// connection-string kind with the first one.
TEST_F(OpenDialog, MakeConnectionStringButtons)
{
    TOpenFrm F;
    SelectInterface(F, QStringLiteral("ADO"));
    F.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&F));
    const QString File = Dir.path() + QStringLiteral("/sales.fdb");
    QFile(File).open(QIODevice::WriteOnly);
    struct TCase {
        const char* Button;
        QRadioButton* Kind;
        TKMCombobox* Box;
        QString Value;
    } Cases[] = {
        // Each makes strings of its own row; the combo box then shows the first (or the main
        // proposal of a file).
        {"AliasMakeConStrBtn", F.DSBtn, F.PathEdit, QStringLiteral("TC_SQLITE")},
        {"FileMakeConStrBtn", F.FileBtn, F.FileCombo, File},
        {"FolderMakeConStrBtn", F.FolderBtn, F.FolderCombo, Dir.path()},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Button);
        // A radio button reacts to clicks on its indicator and its text, not on the empty space
        // right of them. Six pixels from the left edge hits the indicator however wide the button
        // is laid out.
        QTest::mouseClick(C.Kind, Qt::LeftButton, {}, QPoint(6, C.Kind->height() / 2));
        ASSERT_TRUE(C.Kind->isChecked());
        C.Box->setEditable(true);
        C.Box->SetText(C.Value);
        F.PathEditChange(C.Box);
        QString Main;
        // The expected strings are made before the button is pressed. The press switches to the
        // connection-string kind, after which the same call would no longer work from the row
        // under test.
        const QStringList Expected = F.MakeConnectionStrings(&Main);
        ASSERT_FALSE(Main.isEmpty() && Expected.isEmpty());
        KM_PRESS(&F, C.Button);
        EXPECT_TRUE(F.ConStringBtn->isChecked());
        // A file may give no list but just a main proposal; then the box shows that one and its
        // list stays empty, which the count below confirms.
        EXPECT_EQ(F.ConStringCombo->Text(), Expected.isEmpty() ? Main : Expected.first());
        EXPECT_EQ(F.ConStringCombo->count(), Expected.size());
    }
    EXPECT_TRUE(Prompts->Shown().isEmpty()) << Messages().toStdString();
}

// --- Entry, alias, Open and Test ------------------------------------------------------------

struct TServerCase {
    const char* Label;
    Server Srv;
    const char* Engine;
    // The database type to choose in the list; empty for an interface that has no type to choose,
    // as with Interbase.
    const char* Type;
    const char* Table;  // a table whose row count stays put while other tests run
};

// A count of rows through a description returned by the dialog.
qint64 CountThrough(TConnectionAttrs& A, const QString& Table, QString& Error)
{
    // Owner is handed to ConnectDB as the owner of what it creates. It is declared before the
    // query, so the query is destroyed first and does not outlive the connection it uses.
    QObject Owner;
    QObject* DBObj = nullptr;
    QString User, Password, DBName;
    int Index = -1;
    const bool Ok = ConnectDB(nullptr, DBObj, false, {}, {}, {}, &Owner, nullptr, &A, nullptr, false, true, false, User,
                              Password, Index, DBName, Error);
    auto* C = qobject_cast<TKMConnection*>(DBObj);
    // Returns -1 for a failed connection or query, which no count can be, so the caller's check
    // for more than zero fails and prints Error.
    if (!Ok || !C)
        return -1;
    QSqlQuery Q(C->SqlDatabase());
    if (!Q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + Table) || !Q.next()) {
        Error = Q.lastError().text();
        return -1;
    }
    return Q.value(0).toLongLong();
}

// Counts with the server's own command-line client, which shares no code with the program. A
// mistake in the program's description or driver use therefore cannot hide by being made on both
// sides.
qint64 CountByClient(Server Srv, const kmtest::ServerInfo& I, const QString& Table)
{
    const QString Sql = QStringLiteral("SELECT COUNT(*) FROM ") + Table;
    kmtest::ProcessResult R;
    switch (Srv) {
    case Server::PostgreSQL: {
        // psql takes no password on its command line, so it is passed in the environment. The
        // braces around this case limit it to the one run.
        const kmtest::ScopedEnv Password("PGPASSWORD", I.password);
        // -X skips the user's start-up file, -A and -t drop alignment, headings and the row count,
        // so the bare number is left as output.
        R = kmtest::RunProcess(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-A"), QStringLiteral("-t"),
                                                        QStringLiteral("-h"), I.host, QStringLiteral("-p"),
                                                        QString::number(I.port), QStringLiteral("-U"), I.user,
                                                        QStringLiteral("-d"), I.database, QStringLiteral("-c"), Sql});
        break;
    }
    case Server::MariaDB:
        // --no-defaults has to be the first option, or the client does not accept it. TCP is
        // demanded because for the host localhost the client would otherwise use the local socket
        // and ignore the port.
        R = kmtest::RunProcess(QStringLiteral("mariadb"),
                               {QStringLiteral("--no-defaults"), QStringLiteral("--protocol=tcp"), QStringLiteral("-h"),
                                I.host, QStringLiteral("-P"), QString::number(I.port), QStringLiteral("-u"), I.user,
                                QStringLiteral("--password=") + I.password, QStringLiteral("-D"), I.database,
                                QStringLiteral("-N"), QStringLiteral("-B"), QStringLiteral("-e"), Sql});
        break;
    default:
        // isql-fb reads its statements from standard input. With list mode on it prints a column
        // name and its value on one line instead of a heading with a ruled table.
        R = kmtest::RunProcess(QStringLiteral("isql-fb"),
                               {QStringLiteral("-q"), QStringLiteral("-user"), I.user, QStringLiteral("-password"),
                                I.password, QStringLiteral("%1/%2:%3").arg(I.host).arg(I.port).arg(I.database)},
                               (QStringLiteral("set list on;\n") + Sql + QStringLiteral(";\n")).toUtf8());
        break;
    }
    EXPECT_EQ(R.exitCode, 0) << R.err.toStdString();
    // The number is the last word of the output: a list line such as COUNT 52 gives 52, and a bare
    // 52 from the other clients gives the same. The trimming matters, because after a final line
    // break the last section would be empty and read as 0.
    const QString Out = QString::fromUtf8(R.out).trimmed();
    return Out.section(QRegularExpression(QStringLiteral("\\s+")), -1).toLongLong();
}

TEST_F(OpenDialog, ServersTestLoginAndOpen)
{
    const TServerCase Cases[] = {
        {"PostgreSQL", Server::PostgreSQL, "FD", "PostgreSQL", "pg_catalog.pg_am"},
        {"MariaDB", Server::MariaDB, "FD", "MySQL", "information_schema.CHARACTER_SETS"},
        {"Firebird", Server::Firebird, "Interbase", "", "RDB$CHARACTER_SETS"},
    };
    OpenMain();
    for (const TServerCase& C : Cases) {
        SCOPED_TRACE(C.Label);
        const kmtest::ServerInfo S = kmtest::GetServerInfo(C.Srv);
        KM_REQUIRE(S.configured, std::string(C.Label) + " test server is not configured");
        // The name is new for each server and run, so a description found under it later can only
        // have been registered by this dialog.
        const QString Alias = kmtest::UniqueName(QStringLiteral("km_open_"));
        // Fills the controls in the order the dialog needs: interface, then type, then the rows
        // these two bring. The assertions inside leave the lambda and not the test.
        auto Describe = [&](TOpenFrm& F, const QString& Password) {
            SelectInterface(F, QLatin1String(C.Engine));
            if (*C.Type)
                SelectType(F, QLatin1String(C.Type));
            if (QLatin1String(C.Engine) == QLatin1String("Interbase")) {
                // The Interbase row for the server takes host and port together, as in
                // dbhost/3050; the other interfaces have a row for the port.
                ASSERT_TRUE(SetGridValue(F, cprServer, S.host + QLatin1Char('/') + QString::number(S.port)));
            } else {
                ASSERT_TRUE(SetGridValue(F, cprServer, S.host));
                ASSERT_TRUE(SetGridValue(F, cprPort, QString::number(S.port)));
            }
            ASSERT_TRUE(SetGridValue(F, cprDatabase, S.database));
            ASSERT_TRUE(SetGridValue(F, cprUserName, S.user));
            ASSERT_TRUE(SetGridValue(F, cprPassword, Password));
            F.CmbAlias->SetText(Alias);
            F.CmbAlias->SetModified(true);
            F.UpdateActionButtons();
        };
        bool Shown = false;
        QString LoginError;
        apptest::WhenShown<TOpenFrm>([&](TOpenFrm* F) {
            Shown = true;
            EXPECT_EQ(OpenFrm.data(), F);
            // A wrong password: the login prompt comes with the server's answer; cancelled.
            Describe(*F, QStringLiteral("wrong-password"));
            ASSERT_TRUE(F->CheckConnectBtn->isEnabled());
            // The handlers are nested in the order of the windows. The first prompt gets another
            // wrong password, and the handler for the second is set before OK is pressed there,
            // since the second prompt follows from that click. The second is cancelled, which ends
            // the attempt.
            apptest::WhenShown<TLoginFrm>([&LoginError, &S](TLoginFrm* L) {
                // The second prompt tells why the first password failed.
                apptest::WhenShown<TLoginFrm>([&LoginError](TLoginFrm* L2) {
                    LoginError = L2->LastError;
                    EXPECT_TRUE(L2->Label5->isVisible());
                    L2->CancelBtn->click();
                });
                L->Edit1->setText(S.user);
                L->Edit2->setText(QStringLiteral("still-wrong"));
                L->OKBtn->click();
            });
            Prompts->Answer(IDOK);
            F->CheckConnectBtn->click();
            EXPECT_FALSE(LoginError.isEmpty());
            // The right password: Test reports the working connection and the dialog stays.
            const qsizetype Before = Prompts->Shown().size();
            ASSERT_TRUE(SetGridValue(*F, cprPassword, S.password));
            F->CheckConnectBtn->click();
            ASSERT_GT(Prompts->Shown().size(), Before) << Messages().toStdString();
            EXPECT_EQ(Prompts->Shown().last().Message, QStringLiteral("The connection works.")) << Messages().toStdString();
            EXPECT_EQ(Prompts->Shown().last().Icon, MB_ICONINFORMATION);
            EXPECT_TRUE(F->isVisible());
            ASSERT_TRUE(F->OKBtn->isEnabled());
            // Open closes the dialog and so lets the press of the main window's button below
            // return. Had an assertion left this handler earlier, the dialog would still be open
            // at that point.
            F->OKBtn->click();
        });
        // The data set tab's database button.
        Form->DesignTabs->setCurrentIndex(1);
        KM_PRESS(Form, "DSComboBtn");
        // The checks in the handler count for nothing if the dialog did not come up, so that is
        // asserted once the press has returned.
        ASSERT_TRUE(Shown);
        EXPECT_EQ(OpenFrm.data(), nullptr);
        // Open registered the description; a table read through it has the client's row count.
        const int Index = Form->DBConnectionInfoList->IndexOfName(Alias);
        ASSERT_GE(Index, 0) << Messages().toStdString();
        // Works on a copy of the registered description, so whatever connecting fills in does not
        // change the entry in the main window's list.
        TConnectionAttrs A;
        A.Assign(Form->DBConnectionInfoList->GetItem(Index)->ConnectionAttrs());
        QString Error;
        const qint64 Count = CountThrough(A, QLatin1String(C.Table), Error);
        EXPECT_GT(Count, 0) << Error.toStdString();
        // The table is a system catalogue whose rows do not depend on the work of other tests, so
        // the two counts may be taken one after the other and still agree. The check above for
        // more than zero rules out two equal failures.
        EXPECT_EQ(Count, CountByClient(C.Srv, S, QLatin1String(C.Table)));
        EXPECT_EQ(Settings.LastDbEngine, QLatin1String(C.Engine));
        EXPECT_EQ(Form->DSCombo->currentText(), Alias);
    }
}

TEST_F(OpenDialog, PrivateSQLiteDataSourceUnderADO)
{
    KM_REQUIRE_PROGRAM("sqlite3");
    const kmtest::ServerInfo S = kmtest::GetServerInfo(Server::OdbcSQLite);
    KM_REQUIRE(S.configured && IsDSN(S.database), "the SQLite ODBC data source is not configured");
    const QString File = GetDSNDatabasePath(S.database);
    KM_REQUIRE(!File.isEmpty(), "the SQLite ODBC data source names no file");
    OpenMain();
    // The data source's file is used by other runs too, so the table gets a unique name and is
    // dropped at the end.
    const QString Table = kmtest::UniqueName(QStringLiteral("km_open_t"));
    // The file is shared with other test runs: the client waits for their locks.
    const QStringList Wait{QStringLiteral("-cmd"), QStringLiteral(".timeout 20000")};
    const QString Create = QStringLiteral("CREATE TABLE ") + Table + QStringLiteral(" (x); INSERT INTO ") + Table +
                           QStringLiteral(" VALUES (1), (2), (3);");
    const kmtest::ProcessResult Made = kmtest::RunProcess(QStringLiteral("sqlite3"), Wait + QStringList{File, Create});
    ASSERT_EQ(Made.exitCode, 0) << Made.err.toStdString();
    const QStringList Tables{Table};
    const QString Alias = kmtest::UniqueName(QStringLiteral("km_open_dsn_"));
    apptest::WhenShown<TOpenFrm>([&](TOpenFrm* F) {
        SelectInterface(*F, QStringLiteral("ADO"));
        SelectKind(*F, F->DSBtn);
        // The data source is chosen from the list and not typed, which also shows that the dialog
        // lists it.
        const int I = F->PathEdit->IndexOf(S.database);
        ASSERT_GE(I, 0);
        F->PathEdit->SetItemIndex(I);
        F->PathEditChange(F->PathEdit);
        // The driver follows the data source.
        EXPECT_EQ(F->DrvCombo->currentText(), DBDrvDisplayName(ddSQLite));
        F->CmbAlias->SetText(Alias);
        F->CmbAlias->SetModified(true);
        F->UpdateActionButtons();
        ASSERT_TRUE(F->OKBtn->isEnabled()) << Messages().toStdString();
        F->OKBtn->click();
    });
    Form->DesignTabs->setCurrentIndex(1);
    KM_PRESS(Form, "DSComboBtn");
    const int Index = Form->DBConnectionInfoList->IndexOfName(Alias);
    ASSERT_GE(Index, 0) << Messages().toStdString();
    TConnectionAttrs A;
    A.Assign(Form->DBConnectionInfoList->GetItem(Index)->ConnectionAttrs());
    // A data source name counts as an alias, even though the data behind this one is a plain file.
    EXPECT_EQ(A.DBKind(), dntAlias);
    QString Error;
    const qint64 Count = CountThrough(A, Tables.first(), Error);
    const kmtest::ProcessResult R =
        kmtest::RunProcess(QStringLiteral("sqlite3"), Wait + QStringList{File, QStringLiteral("SELECT COUNT(*) FROM ") + Tables.first()});
    EXPECT_EQ(Count, QString::fromUtf8(R.out).trimmed().toLongLong()) << Error.toStdString();
    // The comparison with sqlite3 shows that both read the same table; the fixed 3 shows that it
    // holds the rows inserted above and not an older or empty state.
    EXPECT_EQ(Count, 3);
    kmtest::RunProcess(QStringLiteral("sqlite3"), Wait + QStringList{File, QStringLiteral("DROP TABLE ") + Table});
}

TEST_F(OpenDialog, RegisteredAliasLoadsAndDifferencesAreAsked)
{
    OpenMain();
    const QString Db = apptest::ExampleDb();
    const QString Alias = kmtest::UniqueName(QStringLiteral("km_reg_"));
    {
        // Registers a connection without the dialog. The server pghost need not exist, as this
        // test compares descriptions and does not read data through them.
        TConnectionAttrs A;
        A.Initialize(dbtFireDAC, ddPGSQL, dntUnknown);
        A.SetParamValue(cprName, Alias);
        A.SetParamValue(cprServer, QStringLiteral("pghost"));
        A.SetParamValue(cprDatabase, QStringLiteral("tcdb"));
        A.SetParamValue(cprUserName, QStringLiteral("tc"));
        A.SetParamValue(cprDbKind, DbKindToStr(dntAlias));
        Form->SelectDB(&A);
    }
    ASSERT_GE(Form->DBConnectionInfoList->IndexOfName(Alias), 0);
    bool DiffShown = false;
    QStringList DiffRows;
    apptest::WhenShown<TOpenFrm>([&](TOpenFrm* F) {
        // Choosing the registered alias loads its settings and clears the modified flag.
        const int Item = F->CmbAlias->IndexOf(Alias);
        ASSERT_GE(Item, 0);
        // Setting the item and calling the handler stands for a choice by the user; the handler
        // loads the stored settings into interface, type and grid.
        F->CmbAlias->SetItemIndex(Item);
        F->CmbAliasChange(F->CmbAlias);
        EXPECT_FALSE(F->FDSModified);
        EXPECT_EQ(F->GetSelectedInterface(), dbtFireDAC);
        EXPECT_EQ(F->LstDBType->ItemText(F->LstDBType->ItemIndex()), QStringLiteral("PostgreSQL"));
        F->BuildConnectionAttrs();
        EXPECT_EQ(F->aConnectionAttrs->GetParamValue(cprServer), QStringLiteral("pghost"));
        // Another server under the same alias: the difference window lists the server; No keeps
        // the dialog open with the focus in the alias box.
        ASSERT_TRUE(SetGridValue(*F, cprServer, QStringLiteral("otherhost")));
        EXPECT_TRUE(F->FDSModified);
        // The window opens inside the click on Open and is modal, so its answer is prepared before
        // the click.
        apptest::WhenShown<TConnAttrDiffFrm>([&](TConnAttrDiffFrm* D) {
            DiffShown = true;
            // Row 0 holds the headings. A line is written as parameter=new/registered, so the
            // change made above reads Server=otherhost/pghost; the order of the columns is checked
            // with it.
            for (int R = 1; R < D->Grid->RowCount(); ++R)
                DiffRows << D->Grid->Cells(0, R) + QLatin1Char('=') + D->Grid->Cells(1, R) + QLatin1Char('/') +
                                D->Grid->Cells(2, R);
            EXPECT_TRUE(D->Label2->text().contains(Alias));
            D->CancelBtn->click();
        });
        ASSERT_TRUE(F->OKBtn->isEnabled()) << Messages().toStdString();
        F->OKBtn->click();
        EXPECT_TRUE(DiffShown);
        EXPECT_TRUE(F->isVisible());
        // The focus may be reported for the combo box or for the line edit inside it, so either
        // counts as the alias box.
        EXPECT_TRUE(F->focusWidget() == F->CmbAlias || F->focusWidget() == F->CmbAlias->lineEdit());
        // Ends the dialog's modal loop; without it the press of the button below would not return.
        // Cancelling also leaves the registered server as it was, which the last check confirms
        // with pghost.
        F->reject();
    });
    Form->DesignTabs->setCurrentIndex(1);
    KM_PRESS(Form, "DSComboBtn");
    EXPECT_TRUE(DiffRows.contains(QStringLiteral("Server=otherhost/pghost"))) << DiffRows.join(u',').toStdString();
    const int Index = Form->DBConnectionInfoList->IndexOfName(Alias);
    EXPECT_EQ(Form->DBConnectionInfoList->GetItem(Index)->ConnectionAttrs()->GetParamValue(cprServer),
              QStringLiteral("pghost"));
    (void)Db;
}

// The dialog reopened from the data set tab shows the report's connection; the message of a
// missing or wrong value stands beside its field and covers no other control of the dialog
// (every shown input, button, list and caption stays whole in sight).
TEST_F(OpenDialog, ProblemsShowBesideTheirFieldsOnTheReportsConnection)
{
    OpenMain();
    ASSERT_TRUE(MainReport);
    // The example report's database, shown in the combo.
    const QString ReportDb = Form->DSCombo->currentText();
    ASSERT_FALSE(ReportDb.isEmpty());
    struct TProblem {
        const char* Label;
        const char* Engine;
        const char* Type; // a database type of the grid; empty: ADO with a connection string
        // For ADO the list also decides the kind: a value is put into the folder box, an empty
        // list stands for a connection string left empty. For the grid interfaces each pair is one
        // row.
        QList<std::pair<TConnectionParameter, QString>> Inputs;
    };
    const QList<TProblem> Problems = {
        {"SQLite without a file", "FD", "SQLite", {{cprDatabase, QString()}}},
        {"missing SQLite file", "FD", "SQLite", {{cprDatabase, QStringLiteral("/no/such/file.sqlite")}}},
        {"Firebird file missing", "Interbase", "", {{cprServer, QStringLiteral("localhost")}, {cprDatabase, QStringLiteral("/no/such/x.fdb")}}},
        {"missing folder", "ADO", "", {{cprDatabase, QStringLiteral("/no/such/folder")}}},
        {"empty connection string", "ADO", "", {}},
    };
    QStringList Shown;
    apptest::WhenShown<TOpenFrm>([&](TOpenFrm* F) {
        // The report's database, as the report uses it now.
        EXPECT_EQ(F->CmbAlias->Text(), ReportDb);
        EXPECT_EQ(F->GetSelectedInterface(), dbtFireDAC);
        EXPECT_EQ(F->LstDBType->ItemText(F->LstDBType->ItemIndex()), QStringLiteral("SQLite"));
        for (const TProblem& P : Problems) {
            SCOPED_TRACE(P.Label);
            SelectInterface(*F, QLatin1String(P.Engine));
            if (QLatin1String(P.Engine) == QLatin1String("ADO") && !P.Inputs.isEmpty()) {
                SelectKind(*F, F->FolderBtn);
                F->FolderCombo->SetText(P.Inputs.first().second);
                F->PathEditChange(F->FolderCombo);
            } else if (QLatin1String(P.Engine) == QLatin1String("ADO")) {
                SelectKind(*F, F->ConStringBtn);
                F->ConStringCombo->SetText(QString());
                F->PathEditChange(F->ConStringCombo);
            } else {
                if (*P.Type)
                    SelectType(*F, QLatin1String(P.Type));
                for (const auto& [Param, V] : P.Inputs)
                    EXPECT_TRUE(SetGridValue(*F, Param, V));
            }
            // Layout changes from switching the interface are carried out first, so that the
            // message is placed by the final positions. The second round after ShowProblem lets
            // the message itself take its size before it is measured.
            QCoreApplication::processEvents();
            F->ShowProblem();
            QCoreApplication::processEvents();
            ASSERT_TRUE(F->LblProblem->isVisible());
            // Positions are translated into the dialog's coordinates, because the widgets have
            // different parents and their own x and y could not be compared.
            const QRect Message(F->LblProblem->mapTo(F, QPoint(0, 0)), F->LblProblem->size());
            Shown << F->LblProblem->text();
            EXPECT_TRUE(F->rect().contains(Message));
            // For a wrapped text, heightForWidth gives the height it needs at the present width. A
            // lower label would cut off the last lines.
            EXPECT_GE(F->LblProblem->height(), F->LblProblem->heightForWidth(F->LblProblem->width()));
            for (QWidget* W : F->findChildren<QWidget*>()) {
                // Hidden widgets cannot be covered, and children that are windows of their own,
                // such as popups, have coordinates that do not belong to this dialog.
                if (W == F->LblProblem || !W->isVisible() || W->window() != F)
                    continue;
                // Containers are left out on purpose: the message lies within some of them, so
                // they would always overlap. Empty labels show nothing that could be covered. The
                // soft buttons are asked for by class name in addition to QAbstractButton.
                const bool Control = qobject_cast<QAbstractButton*>(W) || W->inherits("TkmSoftButton") ||
                                     qobject_cast<QComboBox*>(W) || qobject_cast<QAbstractScrollArea*>(W) ||
                                     qobject_cast<QTabBar*>(W) ||
                                     (qobject_cast<QLabel*>(W) && !static_cast<QLabel*>(W)->text().isEmpty());
                if (!Control)
                    continue;
                // Inputs of the field in question may be its own parts.
                const QRect R(W->mapTo(F, QPoint(0, 0)), W->size());
                EXPECT_FALSE(R.intersects(Message))
                    << W->metaObject()->className() << " " << W->objectName().toStdString() << " \""
                    << (qobject_cast<QLabel*>(W) ? static_cast<QLabel*>(W)->text().toStdString() : "") << "\" under \""
                    << F->LblProblem->text().toStdString() << "\"";
            }
            // Saves a picture of each problem when the variable names a folder; the checks do not
            // depend on it. The number is the count of problems so far, so the first is
            // open-problem-1.png.
            if (const char* Dir = getenv("KM_SHOT_DIR"))
                F->grab().save(QDir(QString::fromLocal8Bit(Dir)).filePath(QStringLiteral("open-problem-%1.png").arg(Shown.size())));
        }
        F->reject();
    });
    Form->DesignTabs->setCurrentIndex(1);
    KM_PRESS(Form, "DSComboBtn");
    // An assertion inside the handler leaves just the handler. Comparing the counts shows that the
    // loop came to its end and that each problem had its message.
    EXPECT_EQ(Shown.size(), Problems.size());
}

TEST_F(OpenDialog, ReadOnlyStartsAndPagesAndKeys)
{
    OpenMain();
    const QString Db = apptest::ExampleDb();
    TConnectionAttrs A;
    A.Initialize(dbtFireDAC, ddSQLite, dntUnknown);
    A.SetParamValue(cprDatabase, Db);
    A.SetParamValue(cprName, QStringLiteral("Examples copy"));
    // The description as text, to show afterwards that a read-only dialog gives it back unchanged.
    const QString Before = A.AsString();
    quint8 Kind = 0;
    QString Name;
    // The buttons are updated once more on purpose: that step normally enables Open for a valid
    // description, as here, and must not do so in a read-only dialog.
    apptest::WhenShown<TOpenFrm>([](TOpenFrm* F) {
        EXPECT_FALSE(F->OKBtn->isEnabled());
        EXPECT_FALSE(F->CheckConnectBtn->isVisible());
        EXPECT_FALSE(F->grdConParams->isEnabled());
        F->UpdateActionButtons();
        EXPECT_FALSE(F->OKBtn->isEnabled());
        QTest::keyClick(F, Qt::Key_Escape);
    });
    EXPECT_FALSE(ShowOpenDatabaseDialog(Form, dntFile, false, false, true, 1,
                                        {dbtADO, dbtFireDAC, dbtIB, dbtFileSystem}, Kind, Name, A, true));
    EXPECT_EQ(A.AsString(), Before);

    // A stored interface that names no offered interface: the first button is pressed.
    Settings.LastDbEngine = QStringLiteral("NoSuchEngine");
    TConnectionAttrs Empty;
    apptest::WhenShown<TOpenFrm>([](TOpenFrm* F) {
        // Position 0 is ADO because the caller lists dbtADO first. Its button can be chosen
        // although the tooltip tells that ADO is not installed.
        EXPECT_EQ(F->GrpInterface->ItemIndex(), 0);
        EXPECT_EQ(F->GetSelectedInterface(), dbtADO);
        EXPECT_TRUE(F->GrpInterface->GetButtons(0)->toolTip().contains(QStringLiteral("not installed")));
        F->reject();
    });
    ShowOpenDatabaseDialog(Form, dntFile, false, false, true, 1, {dbtADO, dbtFireDAC, dbtIB, dbtFileSystem}, Kind, Name,
                           Empty, false);
    // "BDE" is read as ADO.
    Settings.LastDbEngine = QStringLiteral("BDE");
    TConnectionAttrs Empty2;
    apptest::WhenShown<TOpenFrm>([](TOpenFrm* F) { F->reject(); });
    ShowOpenDatabaseDialog(Form, dntFile, false, false, true, 1, {dbtADO, dbtFireDAC, dbtIB, dbtFileSystem}, Kind, Name,
                           Empty2, false);
    // The dialog was cancelled, yet the interface it started with is in the description, which is
    // how the translation of the stored BDE can be seen here.
    EXPECT_EQ(Empty2.GetParamValue(cprDbEngine), QStringLiteral("ADO"));

    // A report file page: only an existing file opens; Enter in the file box opens it.
    const QString Report = apptest::ExampleReport("customer-list.dtt");
    // Kind works both ways: 2 going in opens the dialog on the report file page, and after Open
    // the same 2 comes back together with the file name.
    Kind = 2;
    apptest::WhenShown<TOpenFrm>([&](TOpenFrm* F) {
        EXPECT_EQ(F->ActivePage(), ofpReportFile);
        EXPECT_FALSE(F->GrpDS->isVisible());
        EXPECT_TRUE(F->LblFile->isVisible());
        EXPECT_FALSE(F->CheckConnectBtn->isVisible());
        EXPECT_EQ(F->Pages->count(), 1);
        EXPECT_FALSE(F->OKBtn->isEnabled());
        // Any text in the box enables Open; whether the file exists is checked on the click. So
        // the first click gives a message and leaves the dialog open, and the Enter key after the
        // right name is what closes it.
        apptest::Type(F->FileCombo->lineEdit(), QStringLiteral("/no/such.dtt"));
        ASSERT_TRUE(F->OKBtn->isEnabled());
        F->OKBtn->click();
        EXPECT_TRUE(F->isVisible());
        apptest::Type(F->FileCombo->lineEdit(), Report);
        QTest::keyClick(F->FileCombo->lineEdit(), Qt::Key_Return);
    });
    TConnectionAttrs Files;
    EXPECT_TRUE(ShowOpenDatabaseDialog(Form, dntFile, false, false, false, 4, {dbtADO}, Kind, Name, Files, false));
    EXPECT_EQ(Kind, 2);
    EXPECT_EQ(Name, Report);
    ASSERT_FALSE(Prompts->Shown().isEmpty());
    EXPECT_EQ(Prompts->Shown().first().Message, QStringLiteral("File not found: /no/such.dtt"));
}

// The window starts enlarged on a large screen, cannot be made smaller than designed, and the
// splitter between the type list and the grid keeps both at least 40 pixels high.
TEST_F(OpenDialog, WindowAndSplitterSizes)
{
    TOpenFrm F;
    EXPECT_EQ(F.minimumSize(), QSize(458, 463));
    EXPECT_GE(F.width(), 458);
    EXPECT_GE(F.height(), 463);
    SelectInterface(F, QStringLiteral("FD"));
    SelectType(F, QStringLiteral("PostgreSQL"));
    F.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&F));
    // The sum of both parts is the space there is to share. Giving all of it to one side asks the
    // splitter to squeeze the other to nothing, and the minimum height has to stop it at 40
    // pixels, once in each direction.
    const int Total = F.DbTypeSplitter->sizes().value(0) + F.DbTypeSplitter->sizes().value(1);
    F.DbTypeSplitter->setSizes({0, Total});
    EXPECT_GE(F.TabDBType->height(), 40);
    F.DbTypeSplitter->setSizes({Total, 0});
    EXPECT_GE(F.TabConParams->height(), 40);
    // Qt limits resize() to the minimum size, so asking for 200 by 200 must leave at least 458 by
    // 463.
    F.resize(200, 200);
    QCoreApplication::processEvents();
    EXPECT_GE(F.width(), 458);
    EXPECT_GE(F.height(), 463);
}

TEST_F(OpenDialog, HelpPagesOfEveryTab)
{
    // First the pages themselves: each address must lead to a file on this machine and the topic
    // must be found in it. Otherwise F1 below could open a window that shows nothing useful.
    for (const char* Topic : {"report-data-sources", "action-file", "report-file"}) {
        const QUrl Url = ResolveHelpAddress(HelpPageAddress(QLatin1String(Topic)));
        EXPECT_TRUE(Url.isLocalFile()) << Topic;
        EXPECT_TRUE(MissingHelpTopic(Url).isEmpty()) << Topic;
    }
    TOpenFrm F;
    F.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&F));
    // In the order of the dialog's tabs, as the loop uses the page number as the index.
    const char* Topics[] = {"report-data-sources", "action-file", "report-file"};
    for (int Page = 0; Page < 3; ++Page) {
        F.Pages->setCurrentIndex(Page);
        QTest::keyClick(&F, Qt::Key_F1);
        QTextBrowser* B = nullptr;
        // The help window is not a child of the dialog, so it is looked for among the top-level
        // windows as the visible one that holds a text browser.
        for (QWidget* W : QApplication::topLevelWidgets())
            if (auto* T = W->findChild<QTextBrowser*>(); T && W->isVisible())
                B = T;
        ASSERT_NE(B, nullptr);
        EXPECT_TRUE(B->source().toString().contains(QLatin1String(Topics[Page]))) << B->source().toString().toStdString();
    }
    // The help window is independent of the dialog and would stay open after it, where a later
    // search for a visible text browser could find it.
    CloseAllHelp();
}

TEST_F(OpenDialog, ODBCDataSourceAddedAppearsInTheList)
{
    KM_REQUIRE(IsODBCAvailable(), "ODBC is not available");
    const QString Driver = FindODBCDriver(QStringLiteral("SQLite3"));
    KM_REQUIRE(!Driver.isEmpty(), "the SQLite ODBC driver is not installed");
    // A private odbc.ini of this test.
    const QString Ini = Dir.path() + QStringLiteral("/odbc.ini");
    QFile(Ini).open(QIODevice::WriteOnly);
    // The driver manager takes the user's data sources from the file that ODBCINI names. With the
    // variable set to a file in the temporary folder, adding a data source leaves the user's own
    // list alone. The old value is kept to be put back.
    const QByteArray OldIni = qgetenv("ODBCINI");
    qputenv("ODBCINI", Ini.toLocal8Bit());
    const QString Name = QStringLiteral("KM_OPEN_TEST");
    TOpenFrm F;
    SelectInterface(F, QStringLiteral("ADO"));
    apptest::WhenShown<TODBCAdminFrm>([&](TODBCAdminFrm* A) {
        A->NameEdit->setText(Name);
        A->DriverCombo->SetItemIndex(A->DriverCombo->IndexOf(Driver));
        A->AttrsEdit->setPlainText(QStringLiteral("Database=") + apptest::ExampleDb());
        EXPECT_TRUE(A->AddDataSource()) << LastODBCInstallerError().toStdString();
        A->CloseBtn->click();
    });
    F.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&F));
    KM_PRESS(&F, "ODBCDSBtn");
    // odbcinst lists the data sources with their names in brackets. It is started by this process
    // and inherits ODBCINI, so it reads the same private file.
    const kmtest::ProcessResult R = kmtest::RunProcess(QStringLiteral("odbcinst"), {QStringLiteral("-q"), QStringLiteral("-s")});
    EXPECT_TRUE(QString::fromUtf8(R.out).contains(QStringLiteral("[") + Name + QStringLiteral("]"))) << R.out.toStdString();
    EXPECT_GE(F.PathEdit->IndexOf(Name), 0);
    ConfigODBCDataSource(Name, ODBCRemoveDSN, Driver, nullptr, true);
    // A variable that was not set comes back as a null array, which is different from an empty
    // value. It is removed again in that case and not left behind as an empty setting.
    if (OldIni.isNull())
        qunsetenv("ODBCINI");
    else
        qputenv("ODBCINI", OldIni);
}

// Every interface button shows its whole caption in bold right of the label, in each language,
// as the dialog opens for the data set's database (the entry routine sizes the buttons for the
// interfaces it offers; the dialog's font is pixel-sized, so no font resolution changes it).
TEST_F(OpenDialog, InterfaceButtonsShowTheirCaptionsInEachLanguage)
{
    // The language is global to the program. The guard puts English back even when an assertion
    // leaves the test in the middle of the loop, since later tests compare English texts.
    const auto Restore = qScopeGuard([] {
        qint32 English = 0;
        LoadLanguagePack(false, English);
        LanguageIndex = 0;
    });
    const QList<TDbEngine> Interfaces{dbtADO, dbtFireDAC, dbtIB, dbtFileSystem};
    for (qint32 Lang = 0; Lang < 6; ++Lang) {
        SCOPED_TRACE(testing::Message() << "language " << Lang);
        // LoadLanguagePack takes its index by reference, so it gets a copy and cannot disturb the
        // loop counter.
        qint32 Index = Lang;
        ASSERT_TRUE(LoadLanguagePack(false, Index));
        LanguageIndex = Lang;
        int Checked = 0;
        apptest::WhenShown<TOpenFrm>([&](TOpenFrm* F) {
            const QList<QString> Items = F->GrpInterface->Items();
            EXPECT_EQ(Items.size(), Interfaces.size());
            for (int I = 0; I < Items.size(); ++I) {
                ++Checked;
                TkmSoftButton* B = F->GrpInterface->GetButtons(I);
                // The chosen button shows its caption in bold, which is wider, so each caption is
                // measured in bold whether its button is chosen or not. Four pixels are added as a
                // margin.
                QFont Bold = B->font();
                Bold.setBold(true);
                EXPECT_LE(QFontMetrics(Bold).horizontalAdvance(Items[I]) + 4, B->width()) << Items[I].toStdString();
                EXPECT_LE(QFontMetrics(Bold).height(), B->height()) << Items[I].toStdString();
                // The remaining checks keep the buttons in place: none may begin left of the
                // label's right edge or reach beyond the right or lower edge of the group that
                // holds them, where it would be cut off.
                EXPECT_GE(B->x(), F->LblInterface->geometry().right()) << Items[I].toStdString();
                EXPECT_LE(B->geometry().right(), F->GrpInterface->width()) << Items[I].toStdString();
                EXPECT_LE(B->geometry().bottom(), F->GrpInterface->height()) << Items[I].toStdString();
            }
            F->reject();
        });
        TConnectionAttrs Attrs;
        quint8 OpenKind = 0;
        QString Name;
        EXPECT_FALSE(ShowOpenDatabaseDialog(nullptr, dntUnknown, false, false, true, 1, Interfaces, OpenKind, Name,
                                            Attrs, false));
        // Counts the captions looked at, so a dialog that did not open or offered fewer buttons
        // cannot pass unnoticed.
        EXPECT_EQ(Checked, Interfaces.size());
    }
}

} // namespace

// Pictures of the dialog for looking at it (not a test of its own): run this program with
// KM_TEST_CHILD=OpenDialogXChild.Shots under xvfb-run, with KM_SHOT_DIR naming the folder and
// KM_SHOT_LANG the language index.
KM_CHILD_TEST(OpenDialogXChild, Shots)
{
    // This runs without the fixture, so the program folder, the message services and the language
    // are set up here.
    SetProgramFolder(QStringLiteral(KM_PROGRAM_DIR));
    InstallPromptServices();
    qint32 Lang = qEnvironmentVariableIntValue("KM_SHOT_LANG");
    LoadLanguagePack(false, Lang);
    LanguageIndex = Lang;
    const QString Dir = qEnvironmentVariable("KM_SHOT_DIR");
    TOpenFrm F;
    F.resize(640, 560);
    F.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&F));
    for (const char* E : {"ADO", "FD", "Interbase"}) {
        SelectInterface(F, QLatin1String(E));
        if (QLatin1String(E) == QLatin1String("FD"))
            SelectType(F, QStringLiteral("PostgreSQL"));
        // The name holds interface and language index, for example open-FD-0.png, so pictures of
        // several languages can share a folder.
        apptest::SaveShot(&F, QDir(Dir).filePath(QStringLiteral("open-%1-%2.png").arg(QLatin1String(E)).arg(Lang)));
    }
    // Lifts the lower limit so that it cannot stand in the way of the exact size. A window is
    // resized by the window system at its own pace, hence the wait before the picture is taken.
    F.setMinimumSize(0, 0);
    F.resize(458, 463);
    EXPECT_TRUE(QTest::qWaitFor([&F] { return F.size() == QSize(458, 463); }, 5000));
    apptest::SaveShot(&F, QDir(Dir).filePath(QStringLiteral("open-small-%1.png").arg(Lang)));
}

// --- What Test does and what the dialog tells -----------------------------------------------------

// Test needs a type and a database; it reads an SQLite file, so that a text file fails with the
// driver's message; a missing file is named beside its field once the user leaves the field;
// the interface buttons show their whole captions.
TEST_F(OpenDialog, TestReadsTheDatabaseAndTellsWhatIsWrong)
{
    const QString Text = Dir.path() + QStringLiteral("/notes.sqlite");
    {
        QFile F(Text);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        // Forty lines of 33 bytes make 1320 bytes, well beyond the 100 bytes of an SQLite header,
        // so the file is refused for what it contains and not for being too short.
        F.write(QByteArray("These are notes, not a database.\n").repeated(40));
    }
    const QString Missing = Dir.path() + QStringLiteral("/none.sqlite");
    OpenMain();
    bool Shown = false;
    apptest::WhenShown<TOpenFrm>([&](TOpenFrm* F) {
        Shown = true;
        // Keyboard focus is given to widgets of the active window, and the arrow keys and the
        // focus change further down depend on it.
        QApplication::setActiveWindow(F);
        // The interface buttons: each caption fits its button, the buttons right of the label.
        const QList<QString> Items = F->GrpInterface->Items();
        for (int I = 0; I < Items.size(); ++I) {
            TkmSoftButton* B = F->GrpInterface->GetButtons(I);
            QFont Bold = B->font();
            Bold.setBold(true);
            EXPECT_LE(QFontMetrics(Bold).horizontalAdvance(Items[I]), B->width()) << Items[I].toStdString();
            EXPECT_GE(B->x(), F->LblInterface->geometry().right()) << Items[I].toStdString();
        }
        // The arrow keys move the choice from button to button.
        F->GrpInterface->SetItemIndex(0);
        F->GrpInterface->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(F->GrpInterface->hasFocus());
        for (int I = 1; I < Items.size(); ++I) {
            // The key goes to whichever widget has the focus at that moment, as the choice and the
            // focus may move on together.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
            EXPECT_EQ(F->GrpInterface->ItemIndex(), I) << "Right, " << I;
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        // The last Right reached button size - 1, so one step Left must stand on size - 2.
        EXPECT_EQ(F->GrpInterface->ItemIndex(), Items.size() - 2);
        // No type chosen: Test cannot be pressed.
        SelectInterface(*F, QStringLiteral("FD"));
        // No entry chosen. The change handler is called by hand afterwards so that the dialog
        // takes notice, and the buttons are then updated before they are looked at.
        F->LstDBType->SetItemIndex(-1);
        F->LstDBTypeChange();
        F->UpdateActionButtons();
        EXPECT_FALSE(F->CheckConnectBtn->isEnabled()) << "Test without a database type";
        // A type without a database: still not.
        SelectType(*F, QStringLiteral("SQLite"));
        F->LstDBTypeChange();
        F->UpdateActionButtons();
        EXPECT_FALSE(F->CheckConnectBtn->isEnabled()) << "Test without a database";
        // A text file: Test fails with the driver's message.
        ASSERT_TRUE(SetGridValue(*F, cprDatabase, Text));
        F->UpdateActionButtons();
        ASSERT_TRUE(F->CheckConnectBtn->isEnabled());
        Prompts->Answer(IDOK);
        const qsizetype Before = Prompts->Shown().size();
        EXPECT_TRUE(kmtest::Press(F, "CheckConnectBtn"));
        ASSERT_GT(Prompts->Shown().size(), Before);
        const TPromptScript::TShown Said = Prompts->Shown().last();
        EXPECT_NE(Said.Message, QStringLiteral("The connection works."));
        // The wording comes from the SQLite driver, so just the telling part is looked for,
        // without regard to case.
        EXPECT_TRUE(Said.Message.contains(QStringLiteral("not a database"), Qt::CaseInsensitive)) << Said.Message.toStdString();
        EXPECT_EQ(Said.Icon, MB_ICONERROR);
        // A missing file: named beside the grid as soon as the focus leaves it.
        ASSERT_TRUE(SetGridValue(*F, cprDatabase, Missing));
        F->UpdateActionButtons();
        EXPECT_FALSE(F->OKBtn->isEnabled());
        // The message is tied to leaving the field. The grid therefore gets the focus first and
        // loses it to the alias box, with events processed after each step so that the focus
        // changes arrive.
        F->grdConParams->setFocus();
        QApplication::processEvents();
        F->CmbAlias->setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(F->LblProblem->isVisible()) << "nothing tells why Open is disabled";
        EXPECT_EQ(F->LblProblem->text(), Text93(Missing));
        const QRect Field = QRect(F->grdConParams->mapTo(F, QPoint(0, 0)), F->grdConParams->size());
        // Compares the top of the message with the bottom of the grid in the dialog's coordinates;
        // up to 8 pixels apart in either direction count as directly below.
        EXPECT_LE(std::abs(F->LblProblem->y() - Field.bottom()), 8) << "the message stands below its field";
        // A right value: the message goes.
        ASSERT_TRUE(SetGridValue(*F, cprDatabase, apptest::ExampleDb()));
        F->UpdateActionButtons();
        EXPECT_FALSE(F->LblProblem->isVisible());
        F->reject();
    });
    Form->DesignTabs->setCurrentIndex(1);
    KM_PRESS(Form, "DSComboBtn");
    // The checks above sit in a handler that runs when the dialog shows, so this tells a passed
    // test from one in which they did not run.
    EXPECT_TRUE(Shown);
}
