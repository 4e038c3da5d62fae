// A repository whose folder or database file is gone, answered in the main window where the user
// meets it (the repository shown at the start, or one reached with Back): the answer reaches the
// registered databases and repositories, and the workspace the window writes at exit.
#include "AppTestSupport.h"
#include "../dialogs/DialogTestSupport.h"
#include "KMButton.h"
#include "KMReport.h"
#include "Prompt.h"
#include "ReposDir.h"
#include "Unit1.h"
#include "kmDBConnection.h"
#include "kmDBFields.h"
#include "kmDBTestHelpers.h"
#include "kmReportRepository.h"
#include "kmUserPath.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

using namespace apptest;

namespace {

QString S(const char* T) { return QString::fromUtf8(T); }

// Each entry reads "name=database", for example "Kept=" followed by the folder's path, and keeps
// the list's order. Comparing the result with an expected list therefore checks names, paths,
// count and order in one step.
QStringList Names(const TDBConnectionInfoList& L)
{
    QStringList N;
    for (int I = 0; I < L.Count(); ++I)
        N << L.GetItem(I)->Name() + u'=' + L.GetItem(I)->DBName();
    return N;
}

// The part after @ is the name of the database the repository is registered on. When a database is
// renamed, "Monthly@Reports" has to turn into "Monthly@Monthly folder", so this text shows whether
// the repository followed.
QStringList Names(const TkmReportRepositoryList& L)
{
    QStringList N;
    for (int I = 0; I < L.Count(); ++I)
        N << L.Items(I)->Name() + u'@' + L.Items(I)->DBConnectionInfoName();
    return N;
}

// Names without paths, for cases where the list's content and order matter and the folder is
// checked separately through DirectoryName.
QStringList Aliases(const TDBConnectionInfoList& L)
{
    QStringList N;
    for (int I = 0; I < L.Count(); ++I)
        N << L.GetItem(I)->Name();
    return N;
}

// The main window started on a workspace, shown, its start done; the repository it shows first
// is the last of the list.
class TStartedWindow {
public:
    // Showing the window does not finish its start; the rest runs from the event loop. Call
    // Started() and check its result before relying on Shown() or pressing buttons.
    TStartedWindow()
    {
        Form.resize(900, 600);
        Form.show();
    }
    // The body runs before the Form member is destroyed, so the report already counts as
    // unmodified when the window goes away. MainReport may be null here.
    ~TStartedWindow()
    {
        if (MainReport)
            MainReport->SetModified(false);
    }
    // Runs the event loop until a repository is current, for at most 10 seconds. False means the
    // time ran out, so callers assert on it.
    bool Started()
    {
        return QTest::qWaitFor([this] { return Form.CurrentRepositoryIndex() >= 0; }, 10000);
    }
    // An index below zero means no repository is current and gives an empty string. The delete
    // case of the Back test expects exactly that.
    QString Shown() const
    {
        const qint32 I = Form.CurrentRepositoryIndex();
        return I < 0 ? QString() : Form.ReportRepositoryList->Items(I)->Name();
    }
    TForm1 Form;
};

} // namespace

TEST(MissingRepository, AnswerReachesTheWorkspaceWrittenAtExit)
{
    struct Case {
        const char* Label;
        bool Delete;
        QStringList Databases, Repositories;  // after the exit; "%1" is the scratch folder
    } Cases[] = {
        {"change", false, {S("Kept=%1/kept"), S("Moved here=%1/new place")},
         {S("Kept reports@Kept"), S("Gone reports@Moved here")}},
        {"delete", true, {S("Kept=%1/kept")}, {S("Kept reports@Kept")}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Label);
        TConfigDir Config;
        kmtest::ScratchDir Dir;
        // "new place" exists from the beginning, so the changed path typed into the dialog names a
        // real folder. "gone" is created too and removed only after the workspace is written.
        for (const char* Sub : {"kept", "gone", "new place"})
            QDir().mkpath(Dir.path() + u'/' + QLatin1String(Sub));
        {
            // These lists live only in this block. The window started later gets its databases and
            // repositories from the written workspace file, not from these objects.
            TDBConnectionInfoList Databases;
            TkmReportRepositoryList Repositories;
            Repositories.SetConnectionInfoList(&Databases);
            // The order matters: "Gone" is added last because the window starts on the last
            // repository. The folder is the lower-case name, so database "Gone" points at the
            // scratch folder's "gone".
            for (const char* Name : {"Kept", "Gone"}) {
                const QString Db = QLatin1String(Name);
                Databases.Add(Db, QString(), QString(), QString(), ddUnknown, dntFolder, dbtFileSystem)
                    ->ConnectionAttrs()
                    ->SetParamValue(cprDatabase, Dir.path() + u'/' + Db.toLower());
                Repositories.Add(Db + S(" reports"), Db, rdstQuery, QString(), QString());
            }
            // Writing a file does not create the folders above it, so the workspace's folder is
            // made first.
            QDir().mkpath(QFileInfo(Config.WorkspaceFile()).path());
            ASSERT_TRUE(WriteWorkspace(Config.WorkspaceFile(), Config.path(), Databases, Repositories));
        }
        QDir(Dir.path() + S("/gone")).removeRecursively();
        {
            // Declared before the window and so destroyed after it: message boxes raised while the
            // window is being destroyed still meet the script.
            TPromptScript Script;
            TForm1 Window;
            TkmReportRepositoryList& List = *Window.ReportRepositoryList;
            const int Index = List.IndexOfName(S("Gone reports"));
            ASSERT_GE(Index, 0);
            // Deleting a repository brings up a confirmation, so its Yes is queued before the
            // dialog can appear. The change case queues nothing.
            if (C.Delete)
                Script.Answer(IDYES);
            int Asked = 0;
            // Has to be registered before the event loop runs below, since that is where the
            // dialog opens. The counter tells a question that never came from one that came twice.
            WhenShown<TReposDirFrm>([&](TReposDirFrm* D) {
                ++Asked;
                EXPECT_EQ(D->PathEdit->text(), Dir.path() + S("/gone"));
                if (C.Delete) {
                    // A radio button reacts only on its indicator and label, and the widget can be
                    // wider than both. Clicking 6 pixels from the left at half height hits the
                    // indicator, where the default centre could miss.
                    QTest::mouseClick(D->RBtnDeleteRepos, Qt::LeftButton, {}, QPoint(6, D->RBtnDeleteRepos->height() / 2));
                } else {
                    Type(D->AliasEdit, S("Moved here"));
                    Type(D->PathEdit, Dir.path() + S("/new place"));
                }
                QTest::mouseClick(D->OkBtn, Qt::LeftButton);
            });
            // The start shows the last repository of the list, whose folder is gone: the window
            // asks as soon as its events run.
            ASSERT_EQ(Index, List.Count() - 1);
            EXPECT_TRUE(QTest::qWaitFor([&] { return Asked > 0; }, 10000));
            // Gives a second question the chance to appear before the count is compared with 1.
            QCoreApplication::processEvents();
            EXPECT_EQ(Asked, 1);
        }
        // The window was destroyed at the end of the block above, so the workspace on disk is now
        // its exit version. The global settings are reset so that values left by the window do not
        // carry over into the reading or the next case.
        Settings = TProgramSettings();
        TDBConnectionInfoList Read;
        TkmReportRepositoryList ReadRepositories;
        QString Folder, Error;
        ASSERT_EQ(ReadWorkspace(Config.WorkspaceFile(), false, 254, Read, ReadRepositories, Folder, Error),
                  TWorkspaceReadResult::Read)
            << Error.toStdString();
        QStringList Expected;
        // The scratch folder differs for each case, so the placeholder is filled in only here:
        // "Moved here=%1/new place" becomes the entry with this case's real path.
        for (const QString& D : C.Databases)
            Expected << D.arg(Dir.path());
        EXPECT_EQ(Names(Read), Expected);
        EXPECT_EQ(Names(ReadRepositories), C.Repositories);
    }
}

// Back reaches a repository whose folder is gone: the window asks, and the answer renames the
// registered database (every repository on it follows) and points it at the new folder, deletes
// the repository and its database, or changes nothing.
TEST(MissingRepository, ReachedWithBackAnswerChangesTheLists)
{
    enum TPick { Change, Delete, CancelIt };
    struct Case {
        const char* Label;
        const char* Gone;  // the folder that is missing
        int Backs;         // presses of Back from the start repository to the missing one
        TPick Pick;
        QStringList Databases, Repositories;  // the window's lists after the answer
        QString Shown;                        // the repository shown after it
        const char* Said;                     // the start of the one message shown, or null
    } Cases[] = {
        {"change", "Reports", 2, Change, {S("Monthly folder"), S("Sales"), S("Archive")},
         {S("Monthly@Monthly folder"), S("Quarterly@Monthly folder"), S("Sales reports@Sales"),
          S("Archive reports@Archive")},
         S("Quarterly"), nullptr},
        {"delete", "Sales", 1, Delete, {S("Reports"), S("Archive")},
         {S("Monthly@Reports"), S("Quarterly@Reports"), S("Archive reports@Archive")}, QString(),
         "Delete the repository \"Sales reports\""},
        {"cancel", "Reports", 2, CancelIt, {S("Reports"), S("Sales"), S("Archive")},
         {S("Monthly@Reports"), S("Quarterly@Reports"), S("Sales reports@Sales"), S("Archive reports@Archive")},
         S("Quarterly"), "KMR-00002: Folder does not exist"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Label);
        TConfigDir Config;
        kmtest::ScratchDir Dir;
        const QString NewPlace = Dir.path() + S("/new place");
        {
            TDBConnectionInfoList Databases;
            TkmReportRepositoryList Repositories;
            Repositories.SetConnectionInfoList(&Databases);
            for (const char* Name : {"Reports", "Sales", "Archive", "new place"})
                QDir().mkpath(Dir.path() + u'/' + QLatin1String(Name));
            for (const char* Name : {"Reports", "Sales", "Archive"})
                Databases.Add(S(Name), QString(), QString(), QString(), ddUnknown, dntFolder, dbtFileSystem)
                    ->ConnectionAttrs()
                    ->SetParamValue(cprDatabase, Dir.path() + u'/' + QLatin1String(Name));
            // Monthly and Quarterly share the database Reports. The question is met on Quarterly,
            // so a change that also shows on Monthly proves the database itself was altered, not
            // just the repository on screen.
            for (const auto& [Repository, Db] : {std::pair{"Monthly", "Reports"}, {"Quarterly", "Reports"},
                                                 {"Sales reports", "Sales"}, {"Archive reports", "Archive"}})
                Repositories.Add(S(Repository), S(Db), rdstQuery, QString(), QString());
            QDir().mkpath(QFileInfo(Config.WorkspaceFile()).path());
            ASSERT_TRUE(WriteWorkspace(Config.WorkspaceFile(), Config.path(), Databases, Repositories));
        }
        ASSERT_TRUE(QDir(Dir.path() + u'/' + QLatin1String(C.Gone)).removeRecursively());
        {
            TPromptScript Script;
            if (C.Pick == Delete)
                Script.Answer(IDYES);
            TStartedWindow W;
            ASSERT_TRUE(W.Started());
            ASSERT_EQ(W.Shown(), S("Archive reports"));
            // Presses every Back but the last. With Backs at 2 the loop runs once, from Archive
            // reports to Sales reports, and the press further down reaches Quarterly. With Backs
            // at 1 it does not run, and that press reaches Sales reports.
            for (int I = 1; I < C.Backs; ++I)
                KM_PRESS(&W.Form, "BackBtn");
            int Asked = 0;
            WhenShown<TReposDirFrm>([&](TReposDirFrm* D) {
                ++Asked;
                EXPECT_FALSE(D->IsFile);
                EXPECT_EQ(D->PathEdit->text(), Dir.path() + u'/' + QLatin1String(C.Gone));
                switch (C.Pick) {
                case Change:
                    Type(D->AliasEdit, S("Monthly folder"));
                    Type(D->PathEdit, NewPlace);
                    // Accepts with Return in the path field instead of the OK button, so this case
                    // covers the keyboard way as well.
                    QTest::keyClick(D->PathEdit, Qt::Key_Return);
                    break;
                case Delete:
                    QTest::mouseClick(D->RBtnDeleteRepos, Qt::LeftButton, {}, QPoint(6, D->RBtnDeleteRepos->height() / 2));
                    QTest::mouseClick(D->OkBtn, Qt::LeftButton);
                    break;
                case CancelIt:
                    // A new alias is typed before cancelling, so the unchanged lists expected
                    // afterwards show that the typed text was dropped.
                    Type(D->AliasEdit, S("Elsewhere"));
                    QTest::mouseClick(D->CancelBtn, Qt::LeftButton);
                    break;
                }
            });
            KM_PRESS(&W.Form, "BackBtn");
            // There is no waiting here: the question must have been asked and answered by the time
            // the button press returns.
            EXPECT_EQ(Asked, 1);
            EXPECT_EQ(Aliases(*W.Form.DBConnectionInfoList), C.Databases);
            EXPECT_EQ(Names(*W.Form.ReportRepositoryList), C.Repositories);
            EXPECT_EQ(W.Shown(), C.Shown);
            // Both repositories on the renamed database must report the new folder, while Sales
            // reports keeps its own.
            if (C.Pick == Change) {
                TkmReportRepositoryList& L = *W.Form.ReportRepositoryList;
                EXPECT_EQ(L.Items(L.IndexOfName(S("Monthly")))->DirectoryName(), NewPlace);
                EXPECT_EQ(L.Items(L.IndexOfName(S("Quarterly")))->DirectoryName(), NewPlace);
                EXPECT_EQ(L.Items(L.IndexOfName(S("Sales reports")))->DirectoryName(), Dir.path() + S("/Sales"));
            }
            // Delete asks before it deletes; nothing leaves the missing folder listed, which says so.
            if (C.Said) {
                ASSERT_EQ(Script.Shown().size(), 1);
                EXPECT_TRUE(Script.Shown().first().Message.startsWith(QString::fromUtf8(C.Said)))
                    << Script.Shown().first().Message.toStdString();
            } else {
                // Calling first() on the list is fine here because GoogleTest evaluates the
                // streamed text only when the expectation fails, which means the list has an
                // entry.
                EXPECT_TRUE(Script.Shown().isEmpty()) << Script.Shown().first().Message.toStdString();
            }
        }
        Settings = TProgramSettings();
    }
}

// A table repository on an SQLite file that moved, reached with Back: the dialog asks for a file
// and the answer points the registered database at the new file, where the reports are found
// again.
TEST(MissingRepository, AMovedDatabaseFileIsFoundAgain)
{
    KM_TARGET(T, kmdbtest::Backend::SQLite);
    // The table has two columns, id and report, which is the field count expected at the end of
    // the test.
    T.exec({S("create table reports (id integer primary key, report blob)"), S("insert into reports (id) values (5)")});
    TConfigDir Config;
    kmtest::ScratchDir Dir;
    // The workspace registers this path, while the table is in the file T.sqliteFile() names. The
    // dialog's answer has to replace the one with the other.
    const QString WasHere = Dir.file(S("was-here.sqlite"));
    {
        TDBConnectionInfoList Databases;
        TkmReportRepositoryList Repositories;
        Repositories.SetConnectionInfoList(&Databases);
        Databases.Add(S("Stored"), QString(), QString(), QString(), ddSQLite, dntFile, dbtFireDAC)
            ->ConnectionAttrs()
            ->SetParamValue(cprDatabase, WasHere);
        Repositories.Add(S("Table reports"), S("Stored"), rdstQuery, S("select * from reports"), S("report"))
            ->SetKeyFieldNames(S("id"));
        QDir().mkpath(Dir.path() + S("/kept"));
        // Added after the SQLite entry so that Kept reports is last and the window starts on a
        // folder that exists. One Back then reaches Table reports.
        Databases.Add(S("Kept"), QString(), QString(), QString(), ddUnknown, dntFolder, dbtFileSystem)
            ->ConnectionAttrs()
            ->SetParamValue(cprDatabase, Dir.path() + S("/kept"));
        Repositories.Add(S("Kept reports"), S("Kept"), rdstQuery, QString(), QString());
        QDir().mkpath(QFileInfo(Config.WorkspaceFile()).path());
        ASSERT_TRUE(WriteWorkspace(Config.WorkspaceFile(), Config.path(), Databases, Repositories));
    }
    {
        TPromptScript Script;
        TStartedWindow W;
        ASSERT_TRUE(W.Started());
        ASSERT_EQ(W.Shown(), S("Kept reports"));
        int Asked = 0;
        WhenShown<TReposDirFrm>([&](TReposDirFrm* D) {
            ++Asked;
            EXPECT_TRUE(D->IsFile);
            EXPECT_EQ(D->PathEdit->text(), WasHere);
            // Only the path is replaced. The alias stays as it was, so the database can still be
            // looked up as "Stored" below.
            Type(D->PathEdit, T.sqliteFile());
            QTest::mouseClick(D->OkBtn, Qt::LeftButton);
        });
        KM_PRESS(&W.Form, "BackBtn");
        EXPECT_EQ(Asked, 1);
        ASSERT_EQ(W.Shown(), S("Table reports"));
        TDBConnectionInfoList& Dbs = *W.Form.DBConnectionInfoList;
        EXPECT_EQ(Dbs.GetItem(Dbs.IndexOfName(S("Stored")))->DBName(), T.sqliteFile());
        // The repository's table is read from the moved file.
        TkmReportRepository* R = W.Form.ReportRepositoryList->Items(W.Form.CurrentRepositoryIndex());
        // Asserted first because the next line dereferences it. Field definitions with both
        // columns mean the table was read at the new path, not merely that the path was stored.
        ASSERT_NE(R->GetDatasetFieldDefs(), nullptr);
        EXPECT_EQ(R->GetDatasetFieldDefs()->Count(), 2);
        EXPECT_TRUE(Script.Shown().isEmpty()) << Script.Shown().first().Message.toStdString();
        W.Form.CloseDS();
    }
    Settings = TProgramSettings();
}
