// The window of the registered databases and repositories over a real main window: deleting a
// database with the repositories that use it, renaming and cloning, the buttons of a connected
// database, the password never in the grid nor on the clipboard, the workspace export and
// import (round trip into a fresh settings folder, a failing export, a damaged file).
#include <gtest/gtest.h>

#include "../main/AppTestSupport.h"
#include "DialogTestSupport.h"
#include "KMButton.h"
#include "KMReport_Params.h"
#include "Prompt.h"
#include "Unit1.h"
#include "kmUserPath.h"
#include "enter.h"
#include "grid.h"
#include "kmCombobox.h"
#include "kmCrypt.h"
#include "kmDBConnection.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmReportRepository.h"
#include "kmStringGrid.h"
#include "kmTestSupport.h"
#include "kmUserPath.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace {

// Acts on the first grid window other than Except once it shows (the list window that opens it
// is a grid window too); a window that never shows fails the test.
void WhenAnotherGridShows(const TGridFrm* Except, std::function<void(TGridFrm*)> Act)
{
    // Held by a shared pointer because a copy of the lambda below must be able to end the
    // expectation early, after this function has returned; the optional lets reset() destroy it at
    // that moment.
    auto Expected = std::make_shared<std::optional<apptest::TExpectDialog<TGridFrm>>>();
    Expected->emplace();
    auto* Timer = new QTimer(qApp);
    Timer->setInterval(5);
    // Ticks lives in the mutable lambda and counts timer shots. At 5 ms a shot, 4000 of them give
    // the window about 20 seconds before the wait counts as failed.
    QObject::connect(Timer, &QTimer::timeout, [Timer, Except, Act, Expected, Ticks = 0]() mutable {
        if (++Ticks > 4000) {
            ADD_FAILURE() << "the grid window never showed";
            // The expectation, the timer and its lambda are released on this path too, so a window
            // that never shows leaves no timer running into the next test.
            Expected->reset();
            Timer->stop();
            Timer->deleteLater();
            return;
        }
        // A scan of the top-level windows instead of the active modal one: the window is told from
        // Except by its pointer, since both have the same class.
        for (QWidget* W : QApplication::topLevelWidgets()) {
            auto* D = qobject_cast<TGridFrm*>(W);
            if (!D || D == Except || !D->isVisible())
                continue;
            // The timer stops before Act runs. Act may process events itself, for example while it
            // types into the window, and a timer still running would then call it a second time.
            // deleteLater is used because the lambda being executed belongs to this timer's
            // connection.
            Expected->reset();
            Timer->stop();
            Timer->deleteLater();
            Act(D);
            return;
        }
    });
    Timer->start();
}

using kmtest::Server;

// Distinctive enough that finding it in a cell, a hint or the clipboard can not be a coincidence.
const QString Secret = QStringLiteral("gridfrm-Secret-42");

// Short form for the literals in tables of expected texts. Locals named S hide it in Messages, in
// the connected-database test and in the block that writes the received file, so it can not be
// called there.
QString S(const char* T) { return QString::fromUtf8(T); }

// Each test gets its own settings folder, prompt script and main window with empty lists. The
// tests fill the lists directly through AddDatabase and AddRepository, open the grid window with
// List, and queue answers before they press a button, because the prompts and dialogs run inside
// the press.
class GridFrm : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The language comes first: many checks compare English titles and messages.
        apptest::EnterBuildProgramInEnglish();
        // The settings folder and the prompt script exist before the main window is built, so its
        // start already works in the test folder and a prompt at the start already meets the
        // script.
        Config = std::make_unique<apptest::TConfigDir>();
        Prompts = std::make_unique<TPromptScript>();
        OpenMain();
    }
    void TearDown() override
    {
        // The grid window was built on Form, so it has to go while the main window still exists.
        // The prompt script outlives both, in case closing them asks something.
        Frm.reset();
        CloseMain();
        Prompts.reset();
        // Undoes the key folder that the round trip test sets by hand.
        SetProtectionKeyFolder(QString());
        // The second settings folder goes before the first, in reverse order of their making.
        FreshConfig.reset();
        Config.reset();
        // No event loop runs between tests, so objects given to deleteLater are destroyed here and
        // not in the middle of the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetProgramFolder(QString());
    }
    // Called by SetUp and again by the round trip test after CloseMain. A failing ASSERT in here
    // leaves this method, not the test that called it.
    void OpenMain()
    {
        Form = new TForm1();
        // Both pointers name the same window; the fixture owns it through Form, which CloseMain
        // deletes.
        Form1 = Form;
        Form->resize(1000, 700);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form));
        // The title differing from the bare product name is taken as the sign that the start has
        // run; it gets up to 10 seconds.
        ASSERT_TRUE(QTest::qWaitFor([this] { return Form->windowTitle() != ProductName(); }, 10000));
        // The lists start empty, whatever the first start registered.
        Form->ReportRepositoryList->SetItemIndex(-1);
        // No repository is current any more at this point, and the repositories go before the
        // databases they name. Deleting index 0 until the count is zero needs no care for shifting
        // indexes.
        while (Form->ReportRepositoryList->Count() > 0)
            Form->ReportRepositoryList->Delete(0);
        while (Form->DBConnectionInfoList->Count() > 0)
            Form->DBConnectionInfoList->Delete(0);
        // The lists were changed directly, so the database combo of the main window has to be
        // refilled to match them.
        Form->UpdateMRUDBList();
    }
    void CloseMain()
    {
        // Form becomes null afterwards, so the call in TearDown does no harm if a test has closed
        // the window already. The deferred deletions are flushed so that nothing of the old window
        // lives on when OpenMain builds the next one.
        delete Form;
        Form = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A registered PostgreSQL-style database that is never connected, with a stored password.
    TDBConnectionInfo* AddDatabase(const QString& Name, const QString& Password = QString())
    {
        TConnectionAttrs A;
        A.Initialize(dbtFireDAC, ddPGSQL, dntUnknown);
        A.SetParamValue(cprName, Name);
        A.SetParamValue(cprServer, QStringLiteral("db.example"));
        A.SetParamValue(cprDatabase, QStringLiteral("sales"));
        A.SetParamValue(cprUserName, QStringLiteral("clerk"));
        // An entry without a password gets no password parameter at all; the list test relies on
        // this to tell an empty password cell from a masked one.
        if (!Password.isEmpty())
            A.SetParamValue(cprPassword, Password);
        TDBConnectionInfo* E = Form->DBConnectionInfoList->Add(&A);
        // SelectName and the checks look entries up by this name, so it is set on the entry as
        // well as in its attributes.
        E->SetName(Name);
        return E;
    }
    // The repository refers to its database by name, which is why renaming a database can leave it
    // behind. The query, the field, the key names and the parameter are fixed values that the
    // clone test and Snapshot read back.
    TkmReportRepository* AddRepository(const QString& Name, const QString& DbName)
    {
        TkmReportRepository* R = Form->ReportRepositoryList->Add(Name, DbName, rdstQuery,
                                                                 QStringLiteral("select * from reports"),
                                                                 QStringLiteral("ReportContent"));
        R->SetKeyFieldNames(QStringLiteral("ID;Section"));
        TkmParam* P = R->QueryParamList()->Add();
        P->SetName(QStringLiteral("Year"));
        P->SetValue(QStringLiteral("2024"));
        return R;
    }
    // Opens the window without a modal loop, so the test goes on and drives it. The returned
    // reference is valid until Frm.reset() or the next call of List; tests that go on after either
    // take a new reference.
    TGridFrm& List(TGridFrmInfoType Mode)
    {
        // The new window is built before the assignment destroys the old one, so for a moment both
        // exist. Tests that need the old one gone first call Frm.reset() themselves.
        Frm = std::make_unique<TGridFrm>(Form, Form);
        Frm->PrepareList(Mode);
        Frm->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Frm.get()));
        return *Frm;
    }
    // Makes the row that names Name current (the name column of the list mode).
    qint32 SelectName(const QString& Name)
    {
        // The repository list has its name in column 3, the database list in column 2.
        const qint32 Col = Frm->InfoType == gfitRepositories ? 3 : 2;
        // Row 0 holds the titles, so the search starts at 1. The whole cell is compared, so
        // "gridfrm Reports" does not stop at "gridfrm Reports 2".
        for (qint32 R = 1; R < Frm->Grid->RowCount(); ++R)
            if (Frm->Grid->Cells(Col, R) == Name) {
                Frm->Grid->SetCol(1);
                Frm->Grid->SetRow(R);
                // Read back, because the tests that follow press buttons that act on the current
                // row; a row that did not change would send them to the wrong entry.
                EXPECT_EQ(Frm->Grid->Row(), R);
                return R;
            }
        // A missing name is recorded as a failure and the test goes on with the row that was
        // current before.
        ADD_FAILURE() << "no row for " << Name.toStdString();
        return -1;
    }
    QStringList RepositoryNames() const
    {
        QStringList L;
        for (int I = 0; I < Form->ReportRepositoryList->Count(); ++I)
            L << Form->ReportRepositoryList->Items(I)->Name();
        return L;
    }
    QStringList DatabaseNames() const
    {
        QStringList L;
        Form->DBConnectionInfoList->GetAliasList(L, false);
        return L;
    }
    // Everything of the lists that a workspace keeps, one line an entry.
    QStringList Snapshot() const
    {
        QStringList L;
        for (int I = 0; I < Form->DBConnectionInfoList->Count(); ++I) {
            const TDBConnectionInfo* E = Form->DBConnectionInfoList->GetItem(I);
            // The password is added as the entry returns it, so one that is lost or can no longer
            // be read after an import shows up as a difference between two snapshots.
            L << E->ConnectionAttrs()->GetAsList(QStringLiteral("="), false, false, false, true, true, true, true) +
                     QStringLiteral("|pw=") + E->Password();
        }
        for (int I = 0; I < Form->ReportRepositoryList->Count(); ++I) {
            const TkmReportRepository* R = Form->ReportRepositoryList->Items(I);
            QString Params;
            for (int P = 0; P < R->QueryParamList()->Count(); ++P)
                Params += R->QueryParamList()->Items(P)->Name() + u'=' + R->QueryParamList()->Items(P)->Value() + u';';
            // The repository of the first round trip entry gives "gridfrm R1|gridfrm Sales|select
            // * from reports|ReportContent|ID;Section|Year=2024;".
            L << R->Name() + u'|' + R->DBConnectionInfoName() + u'|' + R->DatasetText() + u'|' +
                     R->ReportFieldName() + u'|' + R->KeyFieldNames() + u'|' + Params;
        }
        return L;
    }
    // Answers the next file dialog with FileName.
    static void ChooseFile(const QString& FileName)
    {
        // This only arms the answer and returns; the dialog comes up later, inside the press of a
        // button. FileName is therefore captured by value.
        apptest::WhenShown<QFileDialog>([FileName](QFileDialog* D) {
            D->selectFile(FileName);
            // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
            // the file dialog's own version still runs.
            static_cast<QDialog*>(D)->accept();
        });
    }
    // Answers the next name dialog with NewName.
    static void EnterName(const QString& NewName)
    {
        // Armed before the button is pressed, like ChooseFile, and NewName is copied for the same
        // reason.
        apptest::WhenShown<TEnterFrm>([NewName](TEnterFrm* E) {
            apptest::Type(E->Edit2, NewName);
            EXPECT_TRUE(kmtest::Press(E, "OKBtn"));
        });
    }
    // Joins every prompt shown since SetUp, for searching and as the text of a failure. The script
    // is not cleared between steps, so the counts and indexes that the tests use on Shown() run
    // over the whole test.
    QString Messages() const
    {
        QString S;
        for (const TPromptScript::TShown& P : Prompts->Shown())
            S += P.Message + QStringLiteral(" | ");
        return S;
    }

    std::unique_ptr<apptest::TConfigDir> Config;
    // Used by the round trip test alone, as a second settings folder that lives beside Config
    // until TearDown.
    std::unique_ptr<apptest::TConfigDir> FreshConfig;
    std::unique_ptr<TPromptScript> Prompts;
    // Owned by the fixture and null between CloseMain and OpenMain.
    TForm1* Form = nullptr;
    // The grid window that List opened last; SelectName works on it.
    std::unique_ptr<TGridFrm> Frm;
};

// Checks the columns with two entries, then sorting by the number column, first with ten real
// entries and then with cells written by hand, and at last the empty list.
TEST_F(GridFrm, ListsNewestFirstWithTheirColumns)
{
    AddDatabase(QStringLiteral("gridfrm Old"));
    AddDatabase(QStringLiteral("gridfrm New"), Secret);
    TGridFrm& F = List(gfitDatabases);
    EXPECT_EQ(F.windowTitle(), QStringLiteral("Registered Databases"));
    EXPECT_EQ(F.minimumSize(), QSize(420, 180));
    // The title row and two entries.
    ASSERT_EQ(F.Grid->RowCount(), 3);
    // Numbers follow the order of adding while the rows run backwards: "gridfrm New" was added
    // second, so it has number 2 and stands in row 1.
    EXPECT_EQ(F.Grid->Cells(0, 1), QStringLiteral("2"));
    EXPECT_EQ(F.Grid->Cells(2, 1), QStringLiteral("gridfrm New"));
    EXPECT_EQ(F.Grid->Cells(5, 1), QStringLiteral("sales"));
    EXPECT_EQ(F.Grid->Cells(6, 1), QStringLiteral("clerk"));
    // Row 1 has a password and shows the mask; row 2, "gridfrm Old", was added without one and its
    // cell stays empty.
    EXPECT_EQ(F.Grid->Cells(7, 1), PasswordMask());
    EXPECT_EQ(F.Grid->Cells(7, 2), QString());
    EXPECT_TRUE(F.Edit1->text().endsWith(QStringLiteral("kstmund.workspace")));
    // A click on the "#" title sorts by number (10 after 9), a second one the other way; each
    // row keeps its entry.
    for (int I = 3; I <= 10; ++I)
        AddDatabase(QStringLiteral("gridfrm %1").arg(I));
    // The eight new entries went into the list directly, so the open window has to reread it. Ten
    // entries are the smallest number at which text order (1, 10, 2) and number order (1, 2, 10)
    // differ.
    F.UpdateDBInfo();
    // Joins the cells of a column from top to bottom without the title, so that a whole order is
    // compared as one text.
    auto Column = [&F](qint32 Col) {
        QStringList L;
        for (int R = 1; R < F.Grid->RowCount(); ++R)
            L << F.Grid->Cells(Col, R);
        return L.join(u',');
    };
    auto ClickNumberTitle = [&F] {
        // Scrolled back to the first column, since the rectangle of a title out of view may be
        // empty and the click would hit nothing. The click goes to the viewport, the widget that
        // receives mouse input in a scroll area.
        F.Grid->SetLeftCol(0);
        const QRect Title = F.Grid->CellRect(0, 0);
        ASSERT_FALSE(Title.isEmpty());
        QTest::mouseClick(F.Grid->viewport(), Qt::LeftButton, {}, Title.center());
    };
    ClickNumberTitle();
    const QString Ascending = Column(0);
    ClickNumberTitle();
    const QString Descending = Column(0);
    const QString Up = QStringLiteral("1,2,3,4,5,6,7,8,9,10");
    const QString Down = QStringLiteral("10,9,8,7,6,5,4,3,2,1");
    // The list starts newest first, so the first click may give either direction.
    EXPECT_TRUE((Ascending == Up && Descending == Down) || (Ascending == Down && Descending == Up))
        << Ascending.toStdString() << " / " << Descending.toStdString();
    for (int R = 1; R < F.Grid->RowCount(); ++R) {
        // The number in column 0 is the list index plus one: a row showing 10 must carry the name
        // of GetItem(9). This catches a sort that moves the numbers but not the rest of the row.
        const int Index = F.Grid->Cells(0, R).toInt() - 1;
        EXPECT_EQ(F.Grid->Cells(2, R), Form->DBConnectionInfoList->GetItem(Index)->Name());
    }
    // Numbers of different lengths, as the cells hold them: never in the order of their text.
    struct TSortCase {
        QStringList Cells;
        QString Up;
    } SortCases[] = {
        {{S("2"), S("10"), S("1")}, S("1,2,10")},
        {{S("9"), S("100"), S("11"), S("10"), S("1")}, S("1,9,10,11,100")},
        {{S("21"), S("3"), S("200"), S("1000"), S("4")}, S("3,4,21,200,1000")},
    };
    for (const TSortCase& C : SortCases) {
        SCOPED_TRACE(C.Cells.join(u',').toStdString());
        // One row more than cells, for the title. These rows exist in the grid alone, the
        // registered list is not touched.
        F.Grid->SetRowCount(qint32(C.Cells.size()) + 1);
        for (int R = 1; R <= C.Cells.size(); ++R) {
            F.Grid->SetCells(0, R, C.Cells[R - 1]);
            // A companion text that repeats the number, so that the check at the end of the case
            // can see whether the rows moved as a whole.
            F.Grid->SetCells(2, R, QStringLiteral("entry ") + C.Cells[R - 1]);
        }
        // The same order backwards: "1,2,10" becomes "10,2,1".
        QStringList Reversed = C.Up.split(u',');
        std::reverse(Reversed.begin(), Reversed.end());
        ClickNumberTitle();
        const QString First = Column(0);
        // Either direction is accepted, because it depends on the clicks made before this case.
        // What counts is that the order is numeric and that the next click turns it round.
        EXPECT_TRUE(First == C.Up || First == Reversed.join(u',')) << First.toStdString();
        ClickNumberTitle();
        const QString Second = Column(0);
        EXPECT_NE(First, Second);
        EXPECT_TRUE(Second == C.Up || Second == Reversed.join(u',')) << Second.toStdString();
        for (int R = 1; R <= C.Cells.size(); ++R)
            EXPECT_EQ(F.Grid->Cells(2, R), QStringLiteral("entry ") + F.Grid->Cells(0, R));
    }
    // Throws away the hand-written rows and shows the registered databases again.
    F.UpdateDBInfo();
    // An empty list: one empty row, no entry command.
    Frm.reset();
    while (Form->DBConnectionInfoList->Count() > 0)
        Form->DBConnectionInfoList->Delete(0);
    // F refers to the window destroyed above, so the new one needs its own reference.
    TGridFrm& E = List(gfitDatabases);
    // The title and one blank row: the same count a single entry gives. The disabled buttons below
    // are what tells the empty list apart.
    EXPECT_EQ(E.Grid->RowCount(), 2);
    for (TkmSoftButton* B : {E.DelBtn, E.RenameBtn, E.CloneBtn, E.InfoBtn, E.EditBtn})
        EXPECT_FALSE(B->isEnabled()) << B->objectName().toStdString();
}

TEST_F(GridFrm, DeletingADatabaseDeletesTheRepositoriesThatUseIt)
{
    AddDatabase(QStringLiteral("gridfrm Sales"));
    AddDatabase(QStringLiteral("gridfrm Other"));
    // The list becomes R1, Keep, R2, R3 at indexes 0 to 3. Keep stands between the ones to delete,
    // so a loop that skips an entry after a deletion, or removes a neighbour, would show.
    AddRepository(QStringLiteral("gridfrm R1"), QStringLiteral("gridfrm Sales"));
    AddRepository(QStringLiteral("gridfrm Keep"), QStringLiteral("gridfrm Other"));
    AddRepository(QStringLiteral("gridfrm R2"), QStringLiteral("gridfrm Sales"));
    AddRepository(QStringLiteral("gridfrm R3"), QStringLiteral("gridfrm Sales"));
    // The main window shows one of them.
    Form->ReportRepositoryList->SetItemIndex(2);
    TGridFrm& F = List(gfitDatabases);
    SelectName(QStringLiteral("gridfrm Sales"));
    ASSERT_TRUE(F.DelBtn->isEnabled());

    // No deletes nothing.
    Prompts->Answer(IDNO);
    // The answer is queued before the press, since the question is asked and answered within it.
    KM_PRESS(&F, "DelBtn");
    ASSERT_EQ(Prompts->Shown().size(), 1);
    EXPECT_TRUE(Prompts->Shown()[0].Message.contains(QStringLiteral("gridfrm Sales")));
    EXPECT_TRUE(Prompts->Shown()[0].Message.contains(QStringLiteral("Continue?")));
    EXPECT_EQ(RepositoryNames().size(), 4);
    EXPECT_EQ(DatabaseNames().size(), 2);
    // After No the shown repository must still be R2 at index 2: it may be left only once the
    // deletion is confirmed.
    EXPECT_EQ(Form->ReportRepositoryList->ItemIndex(), 2);

    // Yes deletes the three repositories (leaving the shown one first), then the database.
    Prompts->Answer(IDYES);
    KM_PRESS(&F, "DelBtn");
    // One Yes covers the database and R1, R2 and R3; Keep, which uses the other database,
    // survives.
    EXPECT_EQ(RepositoryNames(), QStringList{QStringLiteral("gridfrm Keep")});
    EXPECT_EQ(DatabaseNames(), QStringList{QStringLiteral("gridfrm Other")});
    // The shown repository was R2 and is deleted, so none is current, instead of the index now
    // pointing at some neighbour.
    EXPECT_EQ(Form->ReportRepositoryList->ItemIndex(), -1);
    EXPECT_EQ(F.Grid->RowCount(), 2);
    EXPECT_EQ(F.Grid->Cells(2, 1), QStringLiteral("gridfrm Other"));
    // The combo of the main window must have dropped the database too.
    EXPECT_EQ(Form->DSCombo->findText(QStringLiteral("gridfrm Sales")), -1);
}

TEST_F(GridFrm, DeletingARepositoryKeepsTheShownOne)
{
    AddDatabase(QStringLiteral("gridfrm Db"));
    for (const char* N : {"gridfrm A", "gridfrm B", "gridfrm C"})
        AddRepository(QString::fromLatin1(N), QStringLiteral("gridfrm Db"));
    // Shows "gridfrm C", the last of the three, so that deleting an earlier one shifts its index.
    Form->ReportRepositoryList->SetItemIndex(2);
    TGridFrm& F = List(gfitRepositories);
    EXPECT_EQ(F.windowTitle(), QStringLiteral("Registered Repositories"));
    EXPECT_TRUE(F.InfoBtn->isHidden());
    SelectName(QStringLiteral("gridfrm A"));
    // The Delete key asks as the button does.
    Prompts->Answer(IDYES);
    QTest::keyClick(F.Grid, Qt::Key_Delete);
    ASSERT_EQ(Prompts->Shown().size(), 1);
    EXPECT_EQ(Prompts->Shown()[0].Message, QStringLiteral("Delete gridfrm A?"));
    EXPECT_EQ(RepositoryNames(), (QStringList{QStringLiteral("gridfrm B"), QStringLiteral("gridfrm C")}));
    // Deleting A at index 0 moves C from index 2 to 1. The current index has to follow the entry,
    // not stay at its old number.
    ASSERT_EQ(Form->ReportRepositoryList->ItemIndex(), 1);
    EXPECT_EQ(Form->ReportRepositoryList->Items(1)->Name(), QStringLiteral("gridfrm C"));
}

TEST_F(GridFrm, RenameAndCloneGiveIndependentEntries)
{
    // Kept as a pointer so that the same entry can be read again after it was cloned and renamed.
    TDBConnectionInfo* Source = AddDatabase(QStringLiteral("gridfrm Src"), Secret);
    AddDatabase(QStringLiteral("gridfrm Other"));
    AddRepository(QStringLiteral("gridfrm Reports"), QStringLiteral("gridfrm Src"));
    {
        TGridFrm& F = List(gfitDatabases);
        SelectName(QStringLiteral("gridfrm Src"));
        // A name the list has already is refused, and the dialog stays until Cancel.
        apptest::WhenShown<TEnterFrm>([this](TEnterFrm* E) {
            // Differs from the registered "gridfrm Other" in letter case alone, so the refusal
            // shows that names are compared without regard to case.
            apptest::Type(E->Edit2, QStringLiteral("GRIDFRM other"));
            // Queued before OK is pressed, because the refusal is a message that appears while the
            // name dialog is still open.
            Prompts->Answer(IDOK);
            EXPECT_TRUE(kmtest::Press(E, "OKBtn"));
            EXPECT_TRUE(E->isVisible());
            // The refused dialog would otherwise stay open and the press of the clone button would
            // not return.
            E->reject();
        });
        KM_PRESS(&F, "CloneBtn");
        EXPECT_EQ(DatabaseNames().size(), 2);
        EXPECT_TRUE(Messages().contains(QStringLiteral("GRIDFRM other"))) << Messages().toStdString();

        EnterName(QStringLiteral("gridfrm Copy"));
        KM_PRESS(&F, "CloneBtn");
        // The clone is added at the end, so it is entry 2.
        ASSERT_EQ(DatabaseNames(), (QStringList{QStringLiteral("gridfrm Src"), QStringLiteral("gridfrm Other"),
                                                QStringLiteral("gridfrm Copy")}));
        TDBConnectionInfo* Copy = Form->DBConnectionInfoList->GetItem(2);
        EXPECT_EQ(Copy->Password(), Secret);
        // Changes the copy and then reads the source: if the two shared their attributes, the
        // source would now say "archive" as well.
        Copy->ConnectionAttrs()->SetParamValue(cprDatabase, QStringLiteral("archive"));
        EXPECT_EQ(Source->DBName(), QStringLiteral("sales"));
        EXPECT_GE(Form->DSCombo->findText(QStringLiteral("gridfrm Copy")), 0);

        // Rename: the repositories keep naming the old database.
        SelectName(QStringLiteral("gridfrm Src"));
        EnterName(QStringLiteral("gridfrm Renamed"));
        KM_PRESS(&F, "RenameBtn");
        EXPECT_EQ(Source->Name(), QStringLiteral("gridfrm Renamed"));
        EXPECT_EQ(Form->ReportRepositoryList->Items(0)->DBConnectionInfoName(), QStringLiteral("gridfrm Src"));
    }
    // Repositories: the clone keeps its own parameters when the source goes.
    Form->ReportRepositoryList->SetItemIndex(0);
    // Replaces the database window; the earlier reference F ended with its block.
    TGridFrm& F = List(gfitRepositories);
    SelectName(QStringLiteral("gridfrm Reports"));
    EnterName(QStringLiteral("gridfrm Reports 2"));
    KM_PRESS(&F, "CloneBtn");
    ASSERT_EQ(RepositoryNames().size(), 2);
    // Both the source and its clone are in the list now; the comparison of whole names picks the
    // source.
    SelectName(QStringLiteral("gridfrm Reports"));
    EnterName(QStringLiteral("gridfrm Main"));
    KM_PRESS(&F, "RenameBtn");
    // The renamed repository is the one shown, at index 0, so the title of the main window has to
    // change with it.
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("gridfrm Main - ") + ProductName());
    SelectName(QStringLiteral("gridfrm Main"));
    Prompts->Answer(IDYES);
    KM_PRESS(&F, "DelBtn");
    ASSERT_EQ(RepositoryNames(), QStringList{QStringLiteral("gridfrm Reports 2")});
    const TkmReportRepository* Clone = Form->ReportRepositoryList->Items(0);
    // The clone still names "gridfrm Src" although no registered database has that name after the
    // rename above.
    EXPECT_EQ(Clone->DBConnectionInfoName(), QStringLiteral("gridfrm Src"));
    EXPECT_EQ(Clone->DatasetText(), QStringLiteral("select * from reports"));
    EXPECT_EQ(Clone->KeyFieldNames(), QStringLiteral("ID;Section"));
    ASSERT_EQ(Clone->QueryParamList()->Count(), 1);
    EXPECT_EQ(Clone->QueryParamList()->Items(0)->Name(), QStringLiteral("Year"));
    EXPECT_EQ(Clone->QueryParamList()->Items(0)->Value(), QStringLiteral("2024"));
}

TEST_F(GridFrm, ConnectedAndChosenDatabasesCannotBeChanged)
{
    // This test needs a real PostgreSQL server, because a connected database is one of the states
    // it looks at; Conn supplies the access data.
    KM_OPEN_SERVER(Conn, Server::PostgreSQL);
    const kmtest::ServerInfo& S = Conn.info();
    TConnectionAttrs A;
    A.Initialize(dbtFireDAC, ddPGSQL, dntUnknown);
    const QString Name = kmtest::UniqueName(QStringLiteral("gridfrm_pg"));
    A.SetParamValue(cprName, Name);
    A.SetParamValue(cprServer, S.host);
    A.SetParamValue(cprPort, QString::number(S.port));
    A.SetParamValue(cprDatabase, S.database);
    A.SetParamValue(cprUserName, S.user);
    A.SetParamValue(cprPassword, S.password);
    QString ConnStr;
    qint32 Index = -1;
    // Index is filled by the call: it starts at -1 and afterwards names the entry of the connected
    // database, which is used for the checks and for disconnecting at the end.
    ASSERT_TRUE(Form->ConnectDatabase(S.user, S.password, &A, true, true, ConnStr, Index)) << Messages().toStdString();
    ASSERT_TRUE(Form->DBConnectionInfoList->IsDatabaseConnected(Index));
    AddDatabase(QStringLiteral("gridfrm Chosen"));
    AddDatabase(QStringLiteral("gridfrm Free"));
    // The two entries were added directly to the list. Without refilling the combo, findText would
    // return -1 and the next line would choose nothing.
    Form->UpdateMRUDBList();
    Form->DSCombo->setCurrentIndex(Form->DSCombo->findText(QStringLiteral("gridfrm Chosen")));

    TGridFrm& F = List(gfitDatabases);
    // Three states: connected, chosen in the main window without being connected, and neither.
    // Changeable stands for deleting, cloning and editing together; information and renaming stay
    // possible in all three.
    struct TCase {
        QString Name;
        bool Changeable;
    } Cases[] = {{Name, false}, {QStringLiteral("gridfrm Chosen"), false}, {QStringLiteral("gridfrm Free"), true}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name.toStdString());
        SelectName(C.Name);
        EXPECT_TRUE(F.InfoBtn->isEnabled());
        EXPECT_TRUE(F.RenameBtn->isEnabled());
        EXPECT_EQ(F.DelBtn->isEnabled(), C.Changeable);
        EXPECT_EQ(F.CloneBtn->isEnabled(), C.Changeable);
        EXPECT_EQ(F.EditBtn->isEnabled(), C.Changeable);
    }
    // Neither the button nor the Delete key deletes the connected one.
    SelectName(Name);
    // No answer is queued: the key must not even lead to a question, so the list of shown prompts
    // stays empty.
    QTest::keyClick(F.Grid, Qt::Key_Delete);
    EXPECT_TRUE(Prompts->Shown().isEmpty());
    EXPECT_GE(Form->DBConnectionInfoList->IndexOfName(Name), 0);
    // The connected marker tells what it means when the mouse rests on it; the others say nothing.
    for (int Row = 1; Row < F.Grid->RowCount(); ++Row) {
        // New for each row, so a hint left over from the connected row can not pass for one of the
        // next row.
        QString Hint, Data;
        QRect Rect;
        const bool Connected = F.Grid->Cells(2, Row) == Name;
        // The call must report a hint exactly for the row of the connected database; column 1
        // holds the marker.
        EXPECT_EQ(F.Grid->CellHintAt(F.Grid->CellRect(1, Row).center(), Hint, Data, Rect), Connected) << Row;
        EXPECT_EQ(Hint, Connected ? GetLangStr(61400) : QString()) << Row;
    }
    // A workspace is not imported over a connected database, in either list; the button says why.
    EXPECT_TRUE(F.DbActiveConnect());
    EXPECT_FALSE(F.BtnWorkspaceImport->isEnabled());
    EXPECT_EQ(F.BtnWorkspaceImport->toolTip(), GetLangStr(61402));
    // F is not valid from here on. The further checks go through the result of List or through
    // Frm.
    Frm.reset();
    EXPECT_FALSE(List(gfitRepositories).BtnWorkspaceImport->isEnabled());
    EXPECT_EQ(Frm->BtnWorkspaceImport->toolTip(), GetLangStr(61402));
    Frm.reset();
    // Disconnected while no list is open; the window opened next has to find the import button
    // enabled and its usual tooltip back.
    Form->DBConnectionInfoList->DisconnectDatabase(Index);
    EXPECT_TRUE(List(gfitDatabases).BtnWorkspaceImport->isEnabled());
    EXPECT_EQ(Frm->BtnWorkspaceImport->toolTip(), GetLangStr(568));
    Frm.reset();
}

TEST_F(GridFrm, TheGridNeverHoldsThePassword)
{
    AddDatabase(QStringLiteral("gridfrm Secret"), Secret);
    TGridFrm& F = List(gfitDatabases);
    // Starts at row 0 and takes in every column, the titles included, so the check does not depend
    // on where the password column stands.
    for (int R = 0; R < F.Grid->RowCount(); ++R)
        for (int C = 0; C < F.Grid->ColCount(); ++C)
            EXPECT_FALSE(F.Grid->Cells(C, R).contains(Secret)) << C << "," << R;
    // Emptied first, so the text found afterwards must come from this press.
    QApplication::clipboard()->clear();
    KM_PRESS(&F, "CopyBtn");
    QString Text = QApplication::clipboard()->text();
    EXPECT_TRUE(Text.contains(QStringLiteral("gridfrm Secret")));
    EXPECT_TRUE(Text.contains(QStringLiteral("clerk")));
    EXPECT_FALSE(Text.contains(Secret));
    // The copied text begins with the title row, whose first title is "#", followed by a tab.
    EXPECT_TRUE(Text.startsWith(QStringLiteral("#\t")));
    // Ctrl+C over a selection of the password cell, and sorting by it.
    SelectName(QStringLiteral("gridfrm Secret"));
    // Columns 2 to 7 of row 1, so the selection runs from the name to the password cell.
    F.Grid->SetSelection(TGridRect{2, 1, 7, 1});
    QTest::keyClick(F.Grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_FALSE(QApplication::clipboard()->text().contains(Secret));
    // There is a single entry, so it is still in row 1 after the sort and the rectangle of cell
    // (7, 1) belongs to it.
    F.Grid->SortBy(QStringLiteral("7"));
    QString Hint, Data;
    QRect HintRect;
    const QRect Cell = F.Grid->CellRect(7, 1);
    // Whether there is a hint does not matter here, so the result is not looked at; its text must
    // not show the password.
    F.Grid->CellHintAt(Cell.center(), Hint, Data, HintRect);
    EXPECT_FALSE(Hint.contains(Secret));
    // The attributes window shows no password either.
    const QString Attrs =
        Form->DBConnectionInfoList->GetItem(0)->ConnectionAttrs()->GetAsList(QStringLiteral("\t"), false, true, false,
                                                                            false, true, false, false);
    // The text is taken straight from the attributes, with no window opened.
    EXPECT_FALSE(Attrs.contains(Secret));
}

TEST_F(GridFrm, ExportThenImportIntoAFreshSettingsFolderGivesTheSameLists)
{
    AddDatabase(QStringLiteral("gridfrm Sales"), Secret);
    AddDatabase(QStringLiteral("gridfrm Stock"));
    AddRepository(QStringLiteral("gridfrm R1"), QStringLiteral("gridfrm Sales"));
    AddRepository(QStringLiteral("gridfrm R2"), QStringLiteral("gridfrm Stock"));
    // Taken while the first main window still holds the lists; it is compared with what the second
    // one has after the import.
    const QStringList Before = Snapshot();
    kmtest::ScratchDir Dir;
    const QString File = Dir.path() + QStringLiteral("/gridfrm.workspace");
    {
        TGridFrm& F = List(gfitDatabases);
        // The order is file dialog first, then the message that needs OK; both are prepared before
        // the press because it returns after they are done.
        ChooseFile(File);
        Prompts->Answer(IDOK);
        KM_PRESS(&F, "BtnWorkspaceExport");
        // The export says where it wrote the file.
        ASSERT_EQ(Prompts->Shown().size(), 1) << Messages().toStdString();
        EXPECT_EQ(Prompts->Shown()[0].Icon, MB_ICONINFORMATION);
        EXPECT_TRUE(Prompts->Shown()[0].Message.contains(QDir::toNativeSeparators(File))) << Messages().toStdString();
        ASSERT_TRUE(QFileInfo(File).size() > 0);
        // Written through a temporary file: nothing else is left in the folder.
        EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("gridfrm.workspace")});
    }
    // The grid window goes before the main window it was built on. With both closed, the lists
    // exist in the exported file and no longer in memory.
    Frm.reset();
    CloseMain();
    // A fresh settings folder of the same user: the key that protects the passwords stays.
    const QString KeyFolder = ProtectionKeyFolder();
    // The key folder was read before this switch and is set again right after it, before OpenMain,
    // so that the passwords in the exported file can be read under the new settings.
    FreshConfig = std::make_unique<apptest::TConfigDir>();
    SetProtectionKeyFolder(KeyFolder);
    OpenMain();
    // Makes sure that the new start does not use the folder of the exported file as its own, which
    // would make the import prove little.
    ASSERT_NE(QFileInfo(Form->WorkspaceFileName()).path(), QFileInfo(File).path());
    // With the lists empty, whatever Snapshot finds at the end came out of the file.
    ASSERT_TRUE(DatabaseNames().isEmpty());
    TGridFrm& F = List(gfitRepositories);
    ASSERT_TRUE(F.BtnWorkspaceImport->isEnabled());
    ChooseFile(File);
    // Asked first; then told what came in. No repository is chosen, so nothing connects.
    Prompts->Answer(IDYES);
    Prompts->Answer(IDOK);
    KM_PRESS(&F, "BtnWorkspaceImport");
    EXPECT_FALSE(Messages().contains(QStringLiteral("could not be read"))) << Messages().toStdString();
    // Three prompts since the start of the test: the message of the export at 0, the question of
    // the import at 1 and its report at 2.
    ASSERT_EQ(Prompts->Shown().size(), 3) << Messages().toStdString();
    EXPECT_EQ(Prompts->Shown()[1].Buttons, MB_YESNO);
    EXPECT_TRUE(Prompts->Shown()[2].Message.contains(QStringLiteral("registered databases: 2, repositories: 2")))
        << Messages().toStdString();
    EXPECT_EQ(Form->CurrentRepositoryIndex(), -1);
    // Compares names, connection attributes, passwords, queries, key fields and parameters of both
    // lists, and their order.
    EXPECT_EQ(Snapshot(), Before);
    // The title row and the two imported repositories: the open window must have reread the list
    // by itself.
    EXPECT_EQ(F.Grid->RowCount(), 3);
    EXPECT_GE(Form->DSCombo->findText(QStringLiteral("gridfrm Stock")), 0);
}

TEST_F(GridFrm, AFailingExportNamesTheFileAndAHalfReadImportChangesNothing)
{
    AddDatabase(QStringLiteral("gridfrm Sales"), Secret);
    AddRepository(QStringLiteral("gridfrm R1"), QStringLiteral("gridfrm Sales"));
    AddRepository(QStringLiteral("gridfrm R2"), QStringLiteral("gridfrm Sales"));
    kmtest::ScratchDir Dir;
    TGridFrm& F = List(gfitDatabases);

    // The chosen file can not be written (a folder took its name once the dialog closed): the
    // error names the file.
    const QString Bad = Dir.path() + QStringLiteral("/gridfrm.workspace");
    apptest::WhenShown<QFileDialog>([Bad](QFileDialog* D) {
        D->selectFile(Bad);
        static_cast<QDialog*>(D)->accept();
        // The folder is made after the dialog was accepted, since a file dialog enters an existing
        // folder instead of returning it. It still comes before the export writes, because this
        // handler finishes before the dialog's call returns.
        QDir().mkpath(Bad);
    });
    Prompts->Answer(IDOK);
    KM_PRESS(&F, "BtnWorkspaceExport");
    ASSERT_EQ(Prompts->Shown().size(), 1) << Messages().toStdString();
    EXPECT_EQ(Prompts->Shown()[0].Icon, MB_ICONERROR);
    EXPECT_TRUE(Prompts->Shown()[0].Message.contains(QDir::toNativeSeparators(Bad))) << Messages().toStdString();
    // The failed export must not have replaced the folder with a file.
    EXPECT_TRUE(QFileInfo(Bad).isDir());

    // A good export, then the lists change, then the file is cut inside its repositories.
    const QString Good = Dir.path() + QStringLiteral("/good.workspace");
    ChooseFile(Good);
    Prompts->Answer(IDOK);
    KM_PRESS(&F, "BtnWorkspaceExport");
    ASSERT_EQ(Prompts->Shown().size(), 2) << Messages().toStdString();
    QByteArray Bytes = apptest::FileBytes(Good);
    // Makes sure that cutting 24 bytes leaves a real beginning of a workspace and not an empty or
    // tiny file.
    ASSERT_GT(Bytes.size(), 64);
    const QString Cut = Dir.path() + QStringLiteral("/cut.workspace");
    {
        // The block closes the file, so its bytes are on disk before the import opens it.
        QFile C(Cut);
        ASSERT_TRUE(C.open(QIODevice::WriteOnly));
        C.write(Bytes.left(Bytes.size() - 24));
    }
    // Now the lists differ from the file in both directions: it holds one database and two
    // repositories, the lists hold two databases and one repository. An import that took over just
    // the readable part would change the snapshot.
    AddDatabase(QStringLiteral("gridfrm New"));
    Form->ReportRepositoryList->Delete(0);
    F.UpdateDBInfo();
    const QStringList Before = Snapshot();
    ChooseFile(Cut);
    Prompts->Answer(IDYES);
    Prompts->Answer(IDOK);
    KM_PRESS(&F, "BtnWorkspaceImport");
    // Two export messages, the question of the import and its error, which is number 3.
    ASSERT_EQ(Prompts->Shown().size(), 4) << Messages().toStdString();
    EXPECT_TRUE(Prompts->Shown()[3].Message.contains(QDir::toNativeSeparators(Cut))) << Messages().toStdString();
    EXPECT_EQ(Snapshot(), Before);
    // The title row and the two databases the list had before the import.
    EXPECT_EQ(F.Grid->RowCount(), 3);
}

TEST_F(GridFrm, EditingADatabaseKeepsItsPassword)
{
    TDBConnectionInfo* Pg = AddDatabase(QStringLiteral("gridfrm Pg"), Secret);
    // An InterBase-engine database file: the extension ".fdb", in any letter case, makes it a
    // Firebird database, every other one an InterBase database.
    QTemporaryDir Files;
    // Makes an empty file and returns its full path, so that the paths typed in the cases name
    // existing files.
    auto File = [&Files](const char* Name) {
        const QString F = Files.filePath(QString::fromLatin1(Name));
        QFile(F).open(QIODevice::WriteOnly);
        return F;
    };
    TConnectionAttrs IbAttrs;
    IbAttrs.Initialize(dbtIB, ddIB, dntFile);
    IbAttrs.SetParamValue(cprName, QStringLiteral("gridfrm Ib"));
    // The entry starts with an InterBase file, so the first case with ".fdb" has to change its
    // type.
    IbAttrs.SetParamValue(cprDatabase, File("first.gdb"));
    IbAttrs.SetParamValue(cprServer, QStringLiteral("localhost"));
    IbAttrs.SetParamValue(cprUserName, QStringLiteral("SYSDBA"));
    TDBConnectionInfo* Ib = Form->DBConnectionInfoList->Add(&IbAttrs);
    Ib->SetName(QStringLiteral("gridfrm Ib"));
    // The cases run in order on the same entries. From the first ".fdb" to "sales.fdb.bak" every
    // Ib case turns the type round, so a type that is not worked out again would be seen; "sales",
    // with no extension, then has to stay InterBase. "sales.fdb.bak" shows that only the last
    // extension counts.
    struct TCase {
        TDBConnectionInfo* Entry;
        QString Database;
        TDBDrv Type; // the database type afterwards (ddUnknown: not looked at)
    } Cases[] = {
        {Pg, QStringLiteral("archive"), ddUnknown},
        {Ib, File("sales.fdb"), ddFB},
        {Ib, File("old.gdb"), ddIB},
        {Ib, File("SALES.FDB"), ddFB},
        {Ib, File("sales.ib"), ddIB},
        {Ib, File("mixed.Fdb"), ddFB},
        {Ib, File("sales.fdb.bak"), ddIB},
        {Ib, File("sales"), ddIB},
    };
    TGridFrm& F = List(gfitDatabases);
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Database.toStdString());
        SelectName(C.Entry->Name());
        ASSERT_TRUE(F.EditBtn->isEnabled());
        // Filled by the handler through references. They stay valid because the press of the edit
        // button returns after the edit window has closed.
        QString Shown;
        int DatabaseRow = -1;
        WhenAnotherGridShows(&F, [&](TGridFrm* D) {
            EXPECT_EQ(D->InfoType, gfitDatabaseEdit);
            // Nothing has been changed yet; OK becomes available once the new text is in the cell.
            EXPECT_FALSE(D->OKBtn->isEnabled());
            for (int R = 0; R < D->Grid->RowCount(); ++R) {
                // In the edit window column 0 holds the names and column 1 the values. All of them
                // are collected to look for the password afterwards, and the database row is found
                // by its label instead of a fixed number.
                Shown += D->Grid->Cells(0, R) + u'=' + D->Grid->Cells(1, R) + u';';
                if (D->Grid->Cells(0, R) == ConnectionParameterToStr(cprDatabase))
                    DatabaseRow = R;
            }
            // Typed as the keyboard does: F2, the text over the old one, Return.
            ASSERT_GT(DatabaseRow, -1);
            D->Grid->setFocus();
            D->Grid->SetCol(1);
            D->Grid->SetRow(DatabaseRow);
            QTest::keyClick(D->Grid, Qt::Key_F2);
            // The cell editor is asked for after F2 has opened it.
            TkmGridEdit* Edit = D->Grid->GridEdit();
            ASSERT_NE(Edit, nullptr);
            Edit->selectAll();
            QTest::keyClicks(Edit, C.Database);
            QTest::keyClick(Edit, Qt::Key_Return);
            EXPECT_TRUE(D->OKBtn->isEnabled());
            D->OKBtn->click();
            // If OK did not close the window, it is closed here, so that the press returns and the
            // checks below report the failure.
            if (D->isVisible())
                D->reject();
        });
        KM_PRESS(&F, "EditBtn");
        // The row number doubles as the sign that the handler ran and found the database row.
        EXPECT_FALSE(DatabaseRow < 0) << "the edit window never showed";
        EXPECT_FALSE(Shown.contains(Secret));
        EXPECT_EQ(C.Entry->DBName(), C.Database);
        if (C.Type != ddUnknown) {
            EXPECT_EQ(C.Entry->DBDriver(), C.Type);
            // The type is held twice, as the driver of the entry and as a parameter of its
            // attributes. Both have to agree after the edit.
            EXPECT_EQ(StrToDBDrv(C.Entry->ConnectionAttrs()->GetParamValue(cprDbType)), C.Type);
            // Just the driver changes between Firebird and InterBase; the interface stays the same
            // for both.
            EXPECT_EQ(C.Entry->DBInterface(), dbtIB);
        }
    }
    // Neither changing the database name nor opening the edit window may lose or alter the stored
    // password.
    EXPECT_EQ(Pg->Password(), Secret);
    EXPECT_EQ(Pg->Name(), QStringLiteral("gridfrm Pg"));
}

// A received workspace: the import asks before it replaces both lists (No changes nothing),
// says how many entries came in, protects the password the file held in the clear (also inside a
// connection string), and connects nothing: no repository is shown, no database file is made.
// The imported password still opens the database; an imported SQLite entry whose file is missing
// fails with the file's name and leaves no file behind.
TEST_F(GridFrm, ImportAsksFirstProtectsClearPasswordsAndConnectsNothing)
{
    AddDatabase(QStringLiteral("gridfrm Mine"), Secret);
    AddRepository(QStringLiteral("gridfrm Mine R"), QStringLiteral("gridfrm Mine"));
    const QStringList Mine = Snapshot();
    kmtest::ScratchDir Dir;
    // A path that is never created; its absence is checked after the import and again after the
    // attempt to connect.
    const QString Missing = Dir.path() + QStringLiteral("/received.sqlite");
    const kmtest::ServerInfo Pg = kmtest::GetServerInfo(Server::PostgreSQL);
    // With a configured server its real password is used, so that the last step can log in with
    // the imported entry. Without one a fixed text serves all the steps before that.
    const QString Clear = Pg.configured ? Pg.password : QStringLiteral("Clear-Text-Pw-77");
    const QString File = Dir.path() + QStringLiteral("/received.workspace");
    {
        // The received file, as another program may write it: the password in the clear.
        TDBConnectionInfoList Databases;
        TkmReportRepositoryList Repositories;
        // These two lists belong to this block alone and have nothing to do with those of the main
        // window. The repositories are declared second, so they are destroyed before the databases
        // they point to.
        Repositories.SetConnectionInfoList(&Databases);
        TConnectionAttrs A;
        A.Initialize(dbtFireDAC, ddPGSQL, dntUnknown);
        A.SetParamValue(cprServer, Pg.configured ? Pg.host : QStringLiteral("db.example"));
        A.SetParamValue(cprPort, QString::number(Pg.configured ? Pg.port : 5432));
        A.SetParamValue(cprDatabase, Pg.configured ? Pg.database : QStringLiteral("sales"));
        A.SetParamValue(cprUserName, Pg.configured ? Pg.user : QStringLiteral("clerk"));
        TDBConnectionInfo* E = Databases.Add(&A);
        E->SetName(QStringLiteral("gridfrm Received Pg"));
        // SetStoredValue puts the text in as it is, where the password would otherwise be
        // protected; the search in the written file below confirms that it stands there in the
        // clear.
        E->ConnectionAttrs()->AttrByParam(cprPassword)->SetStoredValue(Clear);
        TConnectionAttrs L;
        L.Initialize(dbtFireDAC, ddSQLite, dntFile);
        L.SetParamValue(cprDatabase, Missing);
        L.SetParamValue(cprConnectionString, QStringLiteral("x"));
        // The password is hidden inside a connection string here: "Data Source=a;Password="
        // followed by the clear text. The entry gets no password parameter of its own.
        L.AttrByParam(cprConnectionString)->SetStoredValue(QStringLiteral("Data Source=a;Password=%1").arg(Clear));
        TDBConnectionInfo* S = Databases.Add(&L);
        S->SetName(QStringLiteral("gridfrm Received Lite"));
        Repositories.Add(QStringLiteral("gridfrm Received R"), QStringLiteral("gridfrm Received Lite"), rdstQuery,
                         QStringLiteral("select * from reports"), QStringLiteral("ReportContent"));
        ASSERT_TRUE(WriteWorkspace(File, Dir.path(), Databases, Repositories));
        // The later checks look for the absence of this text, and they would prove nothing if the
        // file had never held it.
        ASSERT_GE(apptest::FileBytes(File).indexOf(Clear.toUtf8()), 0);
    }
    TGridFrm& F = List(gfitDatabases);

    // No: nothing changes.
    ChooseFile(File);
    Prompts->Answer(IDNO);
    // One answer is enough: after No there must be no report, so a single prompt is expected.
    KM_PRESS(&F, "BtnWorkspaceImport");
    ASSERT_EQ(Prompts->Shown().size(), 1) << Messages().toStdString();
    EXPECT_EQ(Prompts->Shown()[0].Buttons, MB_YESNO);
    EXPECT_TRUE(Prompts->Shown()[0].Message.contains(QDir::toNativeSeparators(File))) << Messages().toStdString();
    EXPECT_EQ(Snapshot(), Mine);

    // Yes: the lists are replaced and the count is told.
    ChooseFile(File);
    Prompts->Answer(IDYES);
    Prompts->Answer(IDOK);
    KM_PRESS(&F, "BtnWorkspaceImport");
    // The refused question, the accepted question and the report, which is number 2.
    ASSERT_EQ(Prompts->Shown().size(), 3) << Messages().toStdString();
    const QString Told = Prompts->Shown()[2].Message;
    // The counts stand as values, so that one reads right too.
    EXPECT_TRUE(Told.contains(QStringLiteral("registered databases: 2,"))) << Told.toStdString();
    EXPECT_TRUE(Told.contains(QStringLiteral("repositories: 1 "))) << Told.toStdString();
    EXPECT_EQ(DatabaseNames(), (QStringList{S("gridfrm Received Pg"), S("gridfrm Received Lite")}));
    EXPECT_EQ(RepositoryNames(), QStringList{S("gridfrm Received R")});
    EXPECT_EQ(Form->CurrentRepositoryIndex(), -1);
    for (int I = 0; I < Form->DBConnectionInfoList->Count(); ++I)
        EXPECT_FALSE(Form->DBConnectionInfoList->IsDatabaseConnected(I)) << I;
    EXPECT_FALSE(QFileInfo::exists(Missing));
    // Fetched after the import, since the entries that were in the list before it have been
    // replaced.
    TDBConnectionInfo* Received = Form->DBConnectionInfoList->GetItem(0);
    TDBConnectionInfo* Lite = Form->DBConnectionInfoList->GetItem(1);
    EXPECT_EQ(Received->Password(), Clear);
    // This password stood only inside the connection string, so the import must have taken it out
    // of there; the next check sees that the string no longer shows it.
    EXPECT_EQ(Lite->Password(), Clear);
    EXPECT_FALSE(Lite->ConnectionString().contains(Clear)) << Lite->ConnectionString().toStdString();
    for (int R = 0; R < F.Grid->RowCount(); ++R)
        for (int C = 0; C < F.Grid->ColCount(); ++C)
            EXPECT_FALSE(F.Grid->Cells(C, R).contains(Clear)) << C << "," << R;

    // The user's workspace holds the password in no readable form.
    Frm.reset();
    // Writes the lists to the workspace of the user, the file whose bytes are searched next.
    Form->SaveStartupWorkspace();
    const QByteArray Written = apptest::FileBytes(Form->WorkspaceFileName());
    ASSERT_FALSE(Written.isEmpty());
    // Searched in two encodings: as UTF-8 here and as UTF-16 below, where each code unit takes two
    // bytes, so a text of 16 characters is looked for as 32 bytes.
    EXPECT_EQ(Written.indexOf(Clear.toUtf8()), -1);
    EXPECT_EQ(Written.indexOf(QByteArray(reinterpret_cast<const char*>(Clear.utf16()), Clear.size() * 2)), -1);

    // Connecting the SQLite entry names the missing file and makes none.
    Prompts->Answer(IDOK);
    // SQLite by default creates a database file that does not exist. The connection therefore has
    // to fail with a message, and the file must still be missing afterwards.
    EXPECT_FALSE(Form->CheckConnect(Lite->ConnectionAttrs()));
    ASSERT_EQ(Prompts->Shown().size(), 4) << Messages().toStdString();
    EXPECT_TRUE(Prompts->Shown()[3].Message.contains(QDir::toNativeSeparators(Missing))) << Messages().toStdString();
    EXPECT_FALSE(QFileInfo::exists(Missing));

    // The protected password opens the server it came for.
    KM_REQUIRE(Pg.configured, "PostgreSQL server not configured (" + Pg.envName.toStdString() + " is not set)");
    EXPECT_TRUE(Form->CheckConnect(Received->ConnectionAttrs())) << Messages().toStdString();
    // Still four prompts, the last being that of the missing SQLite file: this connection raised
    // none.
    EXPECT_EQ(Prompts->Shown().size(), 4) << Messages().toStdString();
}

// The attributes window of a registered database shows its whole title, its button captions and
// every name and value of its grid, in each language, within nine tenths of the screen's width.
TEST_F(GridFrm, AttributesWindowSizesToItsTexts)
{
    // A long title and, below, a long server name, so that a window of a fixed size would cut
    // them.
    TDBConnectionInfo* Db = AddDatabase(QStringLiteral("gridfrm Verkaufsdaten der Abteilung Nord"));
    Db->ConnectionAttrs()->SetParamValue(cprServer, QStringLiteral("datenbankserver-buchhaltung-lagerverwaltung-und-versand.abteilung-nord.example"));
    // Goes back to language 0 even when an ASSERT leaves the test early; otherwise the tests that
    // follow would meet texts in another language.
    const auto RestoreLanguage = qScopeGuard([] {
        qint32 English = 0;
        LoadLanguagePack(false, English);
        LanguageIndex = 0;
    });
    TGridFrm& F = List(gfitDatabases);
    SelectName(Db->Name());
    {
        for (qint32 Lang = 0; Lang < 6; ++Lang) {
            SCOPED_TRACE(testing::Message() << "language " << Lang);
            // A copy goes to the loader, so that the loop counter can not be altered by the call.
            qint32 Index = Lang;
            ASSERT_TRUE(LoadLanguagePack(false, Index));
            LanguageIndex = Lang;
            {
                // The size checks run inside the timer's handler. If the window never came up they
                // would be skipped in silence, so the flag is checked after the press.
                bool Checked = false;
                // The list is a window of the same class: the attributes window is the modal one.
                apptest::TExpectDialog<TGridFrm> Expect;
                QTimer Poll;
                Poll.setInterval(10);
                QObject::connect(&Poll, &QTimer::timeout, [&Poll, &Checked, &F] {
                    // The list F stays open behind it, so the active modal window is looked for
                    // and F is ruled out by its pointer.
                    auto* D = qobject_cast<TGridFrm*>(QApplication::activeModalWidget());
                    if (!D || D == &F || !D->isVisible())
                        return;
                    // Stopped before the checks, so that they run once for each language.
                    Poll.stop();
                    Checked = true;
                    const int ScreenW = D->screen()->availableGeometry().width();
                    // On a screen with 1920 usable pixels the limit is 1728, and one more pixel is
                    // allowed for rounding.
                    EXPECT_LE(D->width(), ScreenW * 9 / 10 + 1);
                    // The font Qt keeps for its own title bars stands in for that of the window
                    // frame, which a widget can not measure. The text in this font plus 60 pixels
                    // has to fit.
                    const QFontMetrics TitleFont(QApplication::font("QMdiSubWindowTitleBar"));
                    EXPECT_GE(D->width(), TitleFont.horizontalAdvance(D->windowTitle()) + 60)
                        << "the title is cut: " << D->windowTitle().toStdString();
                    for (const TKMButton* B : {D->OKBtn, D->CancelBtn, D->ClearPswBtn, D->CheckConnectBtn}) {
                        // Asks whether the button is shown within D; buttons that this kind of
                        // window hides are not measured.
                        if (!B->isVisibleTo(D))
                            continue;
                        EXPECT_GE(B->width(), B->fontMetrics().horizontalAdvance(B->text()) + 8) << B->text().toStdString();
                        // The button's rectangle in the coordinates of the window, whatever panels
                        // lie between them; it has to lie entirely inside.
                        const QRect R(B->mapTo(D, QPoint(0, 0)), B->size());
                        EXPECT_TRUE(D->rect().contains(R)) << B->text().toStdString() << " lies outside the window";
                    }
                    // Every name and value in full, both columns in view side by side.
                    const QFontMetrics Cells(D->Grid->font());
                    int Columns = 0;
                    for (qint32 C = 0; C < 2; ++C) {
                        int Widest = 0;
                        for (qint32 R = 0; R < D->Grid->RowCount(); ++R)
                            Widest = std::max(Widest, Cells.horizontalAdvance(D->Grid->Cells(C, R)));
                        // This and the sum checked below belong together: wide columns alone could
                        // hold every text and still push the second column out of view.
                        EXPECT_GE(D->Grid->ColWidths(C), Widest) << "column " << C;
                        Columns += D->Grid->ColWidths(C);
                    }
                    EXPECT_LE(Columns, D->Grid->viewport()->width()) << "a column is out of view";
                    // Ends the modal window, which lets the press of the information button below
                    // return.
                    D->reject();
                });
                Poll.start();
                EXPECT_TRUE(kmtest::Press(&F, "InfoBtn"));
                EXPECT_TRUE(Checked);
            }
        }
    }
}

TEST_F(GridFrm, HelpAndTheMenuCommands)
{
    AddDatabase(QStringLiteral("gridfrm Db"));
    AddRepository(QStringLiteral("gridfrm R"), QStringLiteral("gridfrm Db"));
    TGridFrm& F = List(gfitDatabases);
    F.Grid->setFocus();
    QTest::keyClick(F.Grid, Qt::Key_F1);
    ASSERT_NE(HelpWindow(), nullptr);
    const QString Source = HelpWindow()->Browser->source().toString();
    EXPECT_TRUE(Source.contains(QStringLiteral("/help/service-functions.htm"))) << Source.toStdString();
    // The help window is closed before the grid window that called it and before the menu part
    // begins.
    CloseAllHelp();
    // The handlers below wait for a window of this same class, so the list opened by hand has to
    // be gone or they could take it for the one from the menu.
    Frm.reset();

    // The menu opens each list modally.
    for (auto [Item, Title] : {std::pair{Form->NDBHistory, "Registered Databases"},
                               std::pair{Form->NRepositoryHistory, "Registered Repositories"}}) {
        ASSERT_TRUE(Item->isEnabled());
        QString Shown;
        qint32 Rows = 0;
        // The captured locals stay valid because the menu command returns after reject() has
        // closed the list.
        apptest::WhenShown<TGridFrm>([&](TGridFrm* D) {
            Shown = D->windowTitle();
            Rows = D->Grid->RowCount();
            D->reject();
        });
        EXPECT_TRUE(kmtest::Press(Form, Item->objectName()));
        EXPECT_EQ(Shown, QString::fromLatin1(Title));
        // The title and one entry, in either list: one database and one repository were
        // registered.
        EXPECT_EQ(Rows, 2);
    }
}

} // namespace

