// A repository whose folder is gone, answered in the main window: the answer reaches the
// registered databases and repositories the window writes into its workspace at exit.
#include "AppTestSupport.h"
#include "../dialogs/DialogTestSupport.h"
#include "KMButton.h"
#include "Prompt.h"
#include "ReposDir.h"
#include "Unit1.h"
#include "kmDBConnection.h"
#include "kmReportRepository.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

using namespace apptest;

namespace {

QString S(const char* T) { return QString::fromUtf8(T); }

QStringList Names(const TDBConnectionInfoList& L)
{
    QStringList N;
    for (int I = 0; I < L.Count(); ++I)
        N << L.GetItem(I)->Name() + u'=' + L.GetItem(I)->DBName();
    return N;
}

QStringList Names(const TkmReportRepositoryList& L)
{
    QStringList N;
    for (int I = 0; I < L.Count(); ++I)
        N << L.Items(I)->Name() + u'@' + L.Items(I)->DBConnectionInfoName();
    return N;
}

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
        for (const char* Sub : {"kept", "gone", "new place"})
            QDir().mkpath(Dir.path() + u'/' + QLatin1String(Sub));
        {
            TDBConnectionInfoList Databases;
            TkmReportRepositoryList Repositories;
            Repositories.SetConnectionInfoList(&Databases);
            for (const char* Name : {"Kept", "Gone"}) {
                const QString Db = QLatin1String(Name);
                Databases.Add(Db, QString(), QString(), QString(), ddUnknown, dntFolder, dbtFileSystem)
                    ->ConnectionAttrs()
                    ->SetParamValue(cprDatabase, Dir.path() + u'/' + Db.toLower());
                Repositories.Add(Db + S(" reports"), Db, rdstQuery, QString(), QString());
            }
            QDir().mkpath(QFileInfo(Config.WorkspaceFile()).path());
            ASSERT_TRUE(WriteWorkspace(Config.WorkspaceFile(), Config.path(), Databases, Repositories));
        }
        QDir(Dir.path() + S("/gone")).removeRecursively();
        {
            TPromptScript Script;
            TForm1 Window;
            TkmReportRepositoryList& List = *Window.ReportRepositoryList;
            const int Index = List.IndexOfName(S("Gone reports"));
            ASSERT_GE(Index, 0);
            // The start lists the start repository, whose folder is gone: the window asks at once
            // (else the question is asked here).
            if (C.Delete)
                Script.Answer(IDYES);
            int Asked = 0;
            WhenShown<TReposDirFrm>([&](TReposDirFrm* D) {
                ++Asked;
                EXPECT_EQ(D->PathEdit->text(), Dir.path() + S("/gone"));
                if (C.Delete) {
                    QTest::mouseClick(D->RBtnDeleteRepos, Qt::LeftButton, {}, QPoint(6, D->RBtnDeleteRepos->height() / 2));
                } else {
                    Type(D->AliasEdit, S("Moved here"));
                    Type(D->PathEdit, Dir.path() + S("/new place"));
                }
                QTest::mouseClick(D->OkBtn, Qt::LeftButton);
            });
            for (int I = 0; I < 5; ++I)
                QCoreApplication::processEvents();
            if (!Asked) {
                EXPECT_EQ(ResolveMissingRepository(&Window, List, Index), C.Delete ? crftDelete : crftChange);
            }
            EXPECT_EQ(Asked, 1);
        }
        Settings = TProgramSettings();
        TDBConnectionInfoList Read;
        TkmReportRepositoryList ReadRepositories;
        QString Folder, Error;
        ASSERT_EQ(ReadWorkspace(Config.WorkspaceFile(), false, 254, Read, ReadRepositories, Folder, Error),
                  TWorkspaceReadResult::Read)
            << Error.toStdString();
        QStringList Expected;
        for (const QString& D : C.Databases)
            Expected << D.arg(Dir.path());
        EXPECT_EQ(Names(Read), Expected);
        EXPECT_EQ(Names(ReadRepositories), C.Repositories);
    }
}
