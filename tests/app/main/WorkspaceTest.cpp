// The workspace file: a round trip of full lists with non-ASCII names, no password in the clear,
// a file cut off at every offset, a damaged file set aside at start-up, and a write that fails.
#include "AppTestSupport.h"
#include "Prompt.h"
#include "Unit1.h"
#include "kmCrypt.h"
#include "kmDBConnection.h"
#include "kmReportRepository.h"
#include "kmSettingsStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QtEndian>

#include <unistd.h>

using namespace apptest;

namespace {

const QString Password = QStringLiteral("Zq7-secret-Pässwort");

// 254 databases (with a password) and 254 folder repositories on folders with non-ASCII names.
void Fill(TDBConnectionInfoList& Databases, TkmReportRepositoryList& Repositories, const QString& Root, int Count)
{
    Databases.SetMaxCount(254);
    Repositories.SetMaxCount(254);
    Repositories.SetConnectionInfoList(&Databases);
    for (int I = 0; I < Count; ++I) {
        const QString Dir = Root + QStringLiteral("/Berichte-Ünïcødé-звіти-%1").arg(I);
        QDir().mkpath(Dir);
        Repositories.AddDirectory(Dir, QStringLiteral("Repository Ä %1").arg(I), QString(), false);
    }
    // AddDirectory registers a folder database for each repository; the further databases of the
    // list carry a password.
    while (Databases.Count() > Count - 4)
        Databases.Delete(Databases.Count() - 1);
    for (int I = Databases.Count(); I < Count; ++I)
        Databases.Add(QStringLiteral("Datenbank ß %1").arg(I), QStringLiteral("user%1").arg(I), Password,
                      QStringLiteral("Server=db%1;Database=ü").arg(I), ddPGSQL, dntConString, dbtFireDAC);
}

QStringList Names(const TDBConnectionInfoList& L)
{
    QStringList N;
    for (int I = 0; I < L.Count(); ++I)
        N << L.GetItem(I)->Name();
    return N;
}

QStringList Names(const TkmReportRepositoryList& L)
{
    QStringList N;
    for (int I = 0; I < L.Count(); ++I)
        N << L.Items(I)->Name() + QLatin1Char('|') + L.Items(I)->DBConnectionInfoName();
    return N;
}

} // namespace

// Written and read back: the same dialog folder, 254 databases and 254 repositories, names with
// non-ASCII letters; the file holds the password in no readable form.
TEST(Workspace, RoundTripKeepsFullListsAndNoClearPassword)
{
    QTemporaryDir Dir;
    TDBConnectionInfoList Databases;
    TkmReportRepositoryList Repositories;
    Fill(Databases, Repositories, Dir.path(), 254);
    ASSERT_EQ(Repositories.Count(), 254);
    ASSERT_EQ(Databases.Count(), 254);
    const QString File = Dir.filePath(QStringLiteral("kstmund.workspace"));
    const QString Folder = Dir.path() + QStringLiteral("/Ordner-ÄÖÜ-папка");
    ASSERT_TRUE(WriteWorkspace(File, Folder, Databases, Repositories));

    TDBConnectionInfoList ReadDatabases;
    TkmReportRepositoryList ReadRepositories;
    QString ReadFolder, Error;
    ASSERT_EQ(ReadWorkspace(File, false, 254, ReadDatabases, ReadRepositories, ReadFolder, Error),
              TWorkspaceReadResult::Read)
        << Error.toStdString();
    EXPECT_EQ(ReadFolder, Folder);
    EXPECT_EQ(Names(ReadDatabases), Names(Databases));
    EXPECT_EQ(Names(ReadRepositories), Names(Repositories));
    EXPECT_EQ(ReadDatabases.GetItem(253)->Password(), Password);

    const QByteArray Bytes = FileBytes(File);
    for (const QByteArray& Form : {Password.toUtf8(), Password.toLatin1(),
                                   QByteArray(reinterpret_cast<const char*>(Password.utf16()), Password.size() * 2)})
        EXPECT_EQ(Bytes.indexOf(Form), -1) << "the password stands in the file";
}

// A file cut off at every offset of its frame, and at every 7th offset of its list streams, loads
// without a crash; whatever does not read completely leaves the lists as they were, and a file cut
// right after its strings is still valid.
TEST(Workspace, FileCutAtEveryOffset)
{
    QTemporaryDir Dir;
    TDBConnectionInfoList Databases;
    TkmReportRepositoryList Repositories;
    Fill(Databases, Repositories, Dir.path(), 6);
    const QString File = Dir.filePath(QStringLiteral("full.workspace"));
    ASSERT_TRUE(WriteWorkspace(File, QStringLiteral("/srv/Ordner"), Databases, Repositories));
    const QByteArray Full = FileBytes(File);
    // The end of the frame: header length, header, count, folder length and folder.
    const qint32 HeaderLength = qFromLittleEndian<qint32>(Full.constData());
    const qint32 FolderLength = qFromLittleEndian<qint32>(Full.constData() + 8 + HeaderLength);
    const qsizetype FrameEnd = 12 + HeaderLength + FolderLength;

    const QString Cut = Dir.filePath(QStringLiteral("cut.workspace"));
    for (qsizetype Size = 0; Size < Full.size(); Size += Size < FrameEnd + 16 ? 1 : 7) {
        QFile F(Cut);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        F.write(Full.left(Size));
        F.close();
        // Lists that hold a database, and the empty lists of a start (read into directly).
        for (const bool Empty : {false, true}) {
            SCOPED_TRACE(testing::Message() << "size " << Size << (Empty ? ", empty lists" : ""));
            TDBConnectionInfoList D;
            TkmReportRepositoryList R;
            D.SetMaxCount(254);
            R.SetMaxCount(200);
            R.SetConnectionInfoList(&D);
            if (!Empty)
                D.Add(QStringLiteral("Before"), QString(), QString(), QString(), ddSQLite, dntFile, dbtFireDAC);
            QString Folder = QStringLiteral("unchanged"), Error;
            const TWorkspaceReadResult Result = ReadWorkspace(Cut, false, 254, D, R, Folder, Error);
            if (Size == FrameEnd) {
                EXPECT_EQ(Result, TWorkspaceReadResult::Read);
                EXPECT_EQ(Folder, QStringLiteral("/srv/Ordner"));
            } else {
                EXPECT_EQ(Result, TWorkspaceReadResult::Failed);
                EXPECT_FALSE(Error.isEmpty());
                EXPECT_EQ(Folder, QStringLiteral("unchanged"));
            }
            EXPECT_EQ(Names(D), Empty ? QStringList() : QStringList{QStringLiteral("Before")});
            EXPECT_EQ(R.Count(), 0);
            EXPECT_EQ(D.MaxCount(), 254);
            EXPECT_EQ(R.MaxCount(), 200);
            EXPECT_EQ(R.ConnectionInfoList(), &D);
        }
    }
}

// A folder string that starts with byte order marks (a file written by another program) gives
// the folder without them, so that the workspace written from it reads back to the same folder.
TEST(Workspace, FolderAfterByteOrderMarksReadsBackTheSame)
{
    QTemporaryDir Dir;
    auto Int32 = [](qint32 V) {
        char B[4];
        qToLittleEndian<qint32>(V, B);
        return QByteArray(B, 4);
    };
    for (const QByteArray& Marks : {QByteArray("\xEF\xBB\xBF"), QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF")}) {
        SCOPED_TRACE(Marks.size() / 3);
        const QByteArray Folder = Marks + "/srv/Berichte";
        const QString File = Dir.filePath(QStringLiteral("marks.workspace"));
        {
            QFile F(File);
            ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
            F.write(Int32(4) + "RPT5" + Int32(1) + Int32(qint32(Folder.size())) + Folder);
        }
        TDBConnectionInfoList Databases;
        TkmReportRepositoryList Repositories;
        Repositories.SetConnectionInfoList(&Databases);
        QString Read, Error;
        ASSERT_EQ(ReadWorkspace(File, false, 60, Databases, Repositories, Read, Error), TWorkspaceReadResult::Read);
        EXPECT_EQ(Read, QStringLiteral("/srv/Berichte"));
        const QString Again = Dir.filePath(QStringLiteral("again.workspace"));
        ASSERT_TRUE(WriteWorkspace(Again, Read, Databases, Repositories));
        QString ReadAgain;
        ASSERT_EQ(ReadWorkspace(Again, false, 60, Databases, Repositories, ReadAgain, Error),
                  TWorkspaceReadResult::Read);
        EXPECT_EQ(ReadAgain, Read);
    }
}

// Frames out of range: a header length of 1001 or a length beyond the file's end are refused
// without asking for memory; a string count of 0 reads; further strings are skipped.
TEST(Workspace, FrameFieldsOutOfRange)
{
    QTemporaryDir Dir;
    auto Frame = [](std::initializer_list<qint32> Ints, const QByteArray& Tail = QByteArray()) {
        QByteArray B;
        for (qint32 V : Ints) {
            char C[4];
            qToLittleEndian<qint32>(V, C);
            B.append(C, 4);
        }
        return B + Tail;
    };
    struct TCase {
        const char* What;
        QByteArray Bytes;
        TWorkspaceReadResult Result;
        QString Folder;
    };
    QByteArray Three = Frame({3}) + "RPT" + Frame({3, 1}) + "a" + Frame({1}) + "b" + Frame({1}) + "c";
    const QList<TCase> Cases = {
        {"header 1001", Frame({1001}), TWorkspaceReadResult::TooLarge, QStringLiteral("unchanged")},
        {"count 1001", Frame({3}) + "RPT" + Frame({1001}), TWorkspaceReadResult::TooLarge, QStringLiteral("unchanged")},
        {"count 0", Frame({3}) + "RPT" + Frame({0}), TWorkspaceReadResult::Read, QStringLiteral("unchanged")},
        {"three strings", Three, TWorkspaceReadResult::Read, QStringLiteral("a")},
        {"negative header", Frame({-1}), TWorkspaceReadResult::Failed, QStringLiteral("unchanged")},
        {"string of 2 GB", Frame({3}) + "RPT" + Frame({1, 0x7FFFFFF0}) + "abc", TWorkspaceReadResult::Failed,
         QStringLiteral("unchanged")},
        {"header beyond the end", Frame({900}) + "RPT", TWorkspaceReadResult::Failed, QStringLiteral("unchanged")},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        const QString File = Dir.filePath(QStringLiteral("case.workspace"));
        QFile F(File);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
        F.write(C.Bytes);
        F.close();
        TDBConnectionInfoList D;
        TkmReportRepositoryList R;
        QString Folder = QStringLiteral("unchanged"), Error;
        EXPECT_EQ(ReadWorkspace(File, false, 60, D, R, Folder, Error), C.Result) << Error.toStdString();
        EXPECT_EQ(Folder, C.Folder);
    }
}

// A damaged workspace found at start-up is set aside as ".bad" with one message and is never
// overwritten; the workspace written at exit is a new, readable one.
TEST(Workspace, DamagedFileIsSetAsideAtStartup)
{
    TConfigDir Config;
    QDir().mkpath(QFileInfo(Config.WorkspaceFile()).path());
    QByteArray Damaged("\x03\x00\x00\x00RPT\x01\x00\x00\x00\x10\x00\x00\x00/short", 21);
    {
        QFile F(Config.WorkspaceFile());
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Damaged);
    }
    {
        TPromptScript Script;
        TForm1 Window;
        ASSERT_EQ(Script.Shown().size(), 1);
        EXPECT_TRUE(Script.Shown()[0].Message.contains(QStringLiteral(".bad"))) << Script.Shown()[0].Message.toStdString();
        EXPECT_EQ(Script.Shown()[0].Icon, MB_ICONERROR);
        EXPECT_FALSE(QFileInfo::exists(Config.WorkspaceFile()));
    }
    EXPECT_EQ(FileBytes(Config.WorkspaceFile() + QStringLiteral(".bad")), Damaged);
    TDBConnectionInfoList D;
    TkmReportRepositoryList R;
    QString Folder, Error;
    EXPECT_EQ(ReadWorkspace(Config.WorkspaceFile(), false, 60, D, R, Folder, Error), TWorkspaceReadResult::Read)
        << Error.toStdString();
}

// Run as an unprivileged user: a workspace in a folder that turned read-only cannot be replaced,
// the write reports it, and the old file stays byte for byte.
KM_CHILD_TEST(Workspace, ReadOnlyFolderChild)
{
    QTemporaryDir Dir;
    ASSERT_TRUE(Dir.isValid());
    TDBConnectionInfoList Databases;
    TkmReportRepositoryList Repositories;
    Fill(Databases, Repositories, Dir.path(), 5);
    const QString Folder = Dir.path() + QStringLiteral("/Settings");
    QDir().mkpath(Folder);
    const QString File = Folder + QStringLiteral("/kstmund.workspace");
    ASSERT_TRUE(WriteWorkspace(File, QStringLiteral("/old"), Databases, Repositories));
    const QByteArray Old = FileBytes(File);
    ASSERT_TRUE(QFile::setPermissions(Folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    Repositories.Delete(0);
    EXPECT_FALSE(WriteWorkspace(File, QStringLiteral("/new"), Databases, Repositories));
    EXPECT_EQ(FileBytes(File), Old);
    EXPECT_EQ(QDir(Folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kstmund.workspace")});
    QFile::setPermissions(Folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(Workspace, ReadOnlyFolderKeepsTheOldFile)
{
    // Root writes into any folder, so the check runs as the unprivileged user "nobody".
    KM_REQUIRE_PROGRAM("setpriv");
    QStringList Args;
    if (geteuid() == 0)
        Args << QStringLiteral("--reuid=65534") << QStringLiteral("--regid=65534") << QStringLiteral("--clear-groups");
    const auto [Name, Value] = kmtest::ChildEnv("Workspace", "ReadOnlyFolderChild");
    QProcessEnvironment E = QProcessEnvironment::systemEnvironment();
    E.insert(Name, Value);
    E.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
    E.insert(QStringLiteral("HOME"), QStringLiteral("/tmp"));
    E.insert(QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("/tmp"));
    E.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    QProcess P;
    P.setProcessEnvironment(E);
    P.setProcessChannelMode(QProcess::MergedChannels);
    Args << QCoreApplication::applicationFilePath() << QStringLiteral("--gtest_filter=") + Value;
    P.start(QStringLiteral("setpriv"), Args);
    ASSERT_TRUE(P.waitForFinished(120000));
    const QString Out = QString::fromLocal8Bit(P.readAll());
    EXPECT_EQ(P.exitCode(), 0) << Out.toStdString();
    EXPECT_TRUE(Out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << Out.toStdString();
}

// Registered databases are never lost by a start and an exit: a workspace with fewer, as many
// and more databases than "DB History Count" comes back whole after the program read it at
// start-up and wrote it at exit, with the repositories stored in its oldest and newest database.
TEST(Workspace, EveryDatabaseSurvivesAStartAndAnExit)
{
    struct TCase {
        int Databases;
        int HistoryCount;
    } Cases[] = {{59, 60}, {60, 60}, {61, 60}, {100, 60}, {4, 4}, {12, 10}, {80, 100}, {254, 4}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(QStringLiteral("%1 databases, history count %2").arg(C.Databases).arg(C.HistoryCount).toStdString());
        TConfigDir Config;
        {
            TkmSettingsStore Store;
            Store.WriteInteger(QStringLiteral("Settings"), QStringLiteral("DB History Count"), C.HistoryCount);
            ASSERT_TRUE(Store.Flush());
        }
        TDBConnectionInfoList Databases;
        TkmReportRepositoryList Repositories;
        Databases.SetMaxCount(254);
        Repositories.SetMaxCount(254);
        Repositories.SetConnectionInfoList(&Databases);
        for (int I = 0; I < C.Databases; ++I)
            Databases.Add(QStringLiteral("Datenbank %1").arg(I), QString(), QString(),
                          QStringLiteral("Server=db%1").arg(I), ddPGSQL, dntConString, dbtFireDAC);
        for (const int I : {0, C.Databases - 1})
            Repositories.Add(QStringLiteral("Reports in %1").arg(I), QStringLiteral("Datenbank %1").arg(I), rdstQuery,
                             QStringLiteral("select * from reports"), QStringLiteral("ReportContent"));
        ASSERT_EQ(Databases.Count(), C.Databases);
        QDir().mkpath(QFileInfo(Config.WorkspaceFile()).path());
        ASSERT_TRUE(WriteWorkspace(Config.WorkspaceFile(), Config.path(), Databases, Repositories));
        {
            TPromptScript Script;
            TForm1 Window;
            ASSERT_NE(Window.DBConnectionInfoList, nullptr);
            EXPECT_EQ(Names(*Window.DBConnectionInfoList), Names(Databases));
            EXPECT_TRUE(Script.Shown().isEmpty());
        }
        Settings = TProgramSettings();
        TDBConnectionInfoList Read;
        TkmReportRepositoryList ReadRepositories;
        QString Folder, Error;
        ASSERT_EQ(ReadWorkspace(Config.WorkspaceFile(), false, 254, Read, ReadRepositories, Folder, Error),
                  TWorkspaceReadResult::Read)
            << Error.toStdString();
        EXPECT_EQ(Names(Read), Names(Databases));
        EXPECT_EQ(Names(ReadRepositories), Names(Repositories));
    }
}

// The program reads its workspace once the window's first frame is on the screen. A window closed
// before that leaves the file and the stored repository in use as they were; one that goes on
// reads them and opens that repository.
TEST(Workspace, AWindowClosedBeforeItReadTheFileLeavesItAndTheRepositoryInUse)
{
    TConfigDir Config;
    TDBConnectionInfoList Databases;
    TkmReportRepositoryList Repositories;
    Fill(Databases, Repositories, Config.path(), 6);
    QDir().mkpath(QFileInfo(Config.WorkspaceFile()).path());
    ASSERT_TRUE(WriteWorkspace(Config.WorkspaceFile(), Config.path(), Databases, Repositories));
    const QString InUse = Repositories.Items(1)->Name();
    {
        TkmSettingsStore Store;
        Store.WriteString(QStringLiteral("Settings"), QStringLiteral("LastRepository"), InUse);
        ASSERT_TRUE(Store.Flush());
    }
    const QByteArray Written = FileBytes(Config.WorkspaceFile());
    {
        TPromptScript Script;
        TForm1 Window(nullptr, TForm1::TWorkspaceLoad::AfterFirstFrame);
        EXPECT_EQ(Window.ReportRepositoryList->Count(), 0);
        Window.close();
        EXPECT_TRUE(Script.Shown().isEmpty());
    }
    EXPECT_EQ(FileBytes(Config.WorkspaceFile()), Written);
    EXPECT_EQ(TkmSettingsStore().ReadString(QStringLiteral("Settings"), QStringLiteral("LastRepository"), QString()), InUse);

    // Read after the first frame, the lists are those a window that reads the file at once has.
    QStringList Read[2];
    for (const TForm1::TWorkspaceLoad Load : {TForm1::TWorkspaceLoad::AfterFirstFrame, TForm1::TWorkspaceLoad::AtOnce}) {
        TPromptScript Script;
        TForm1 Window(nullptr, Load);
        Window.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Window.windowTitle() != ProductName(); }, 20000));
        EXPECT_TRUE(Window.windowTitle().startsWith(InUse)) << Window.windowTitle().toStdString();
        Read[Load == TForm1::TWorkspaceLoad::AtOnce] =
            Names(*Window.ReportRepositoryList) + Names(*Window.DBConnectionInfoList);
        EXPECT_EQ(Names(*Window.DBConnectionInfoList), Names(Databases));
        EXPECT_TRUE(Script.Shown().isEmpty());
        Window.close();
    }
    EXPECT_EQ(Read[0], Read[1]);
    EXPECT_TRUE(Read[0].contains(InUse + QStringLiteral("|") + Repositories.Items(1)->DBConnectionInfoName()));
}

// A workspace written by another program or person may hold passwords in the clear: as the
// stored password ("PassKey") or as an item of a connection string. Read at start-up, each one is
// protected with the user's key, taken out of the connection string and never written back in
// the clear; where the key refuses to protect, the password is dropped and the user told which
// databases lost it.
TEST(Workspace, ClearPasswordsOfAReceivedWorkspaceAreProtectedOrDropped)
{
    const QString Clear = QStringLiteral("Rx9-klar-Pässwort");
    const QString Other = QStringLiteral("other-Secret-51");
    struct TCase {
        const char* Label;
        QString PassKey;
        QString ConnectionString;
        bool KeyRefused;
        QString Expected;
    };
    const QList<TCase> Cases = {
        {"stored password in the clear", Clear, QString(), false, Clear},
        {"Password item of the connection string", QString(),
         QStringLiteral("Server=db;Password=%1;Database=x").arg(Clear), false, Clear},
        {"PWD in braces", QString(), QStringLiteral("DSN=x;PWD={%1};UID=clerk").arg(Clear), false, Clear},
        {"both: the stored password wins", Clear, QStringLiteral("Server=db;Pwd=%1").arg(Other), false, Clear},
        {"a key that may not be used", Clear, QStringLiteral("Server=db;Password=%1").arg(Other), true, QString()},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Label);
        TConfigDir Config;
        if (C.KeyRefused) {
            // A key file that others may read is refused: nothing can be protected.
            QDir().mkpath(ProtectionKeyFolder());
            QFile Key(ProtectionKeyFileName());
            ASSERT_TRUE(Key.open(QIODevice::WriteOnly));
            Key.write(QByteArray(32, 'k'));
            Key.close();
            ASSERT_TRUE(Key.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        }
        TDBConnectionInfoList Databases;
        TkmReportRepositoryList Repositories;
        Repositories.SetConnectionInfoList(&Databases);
        TConnectionAttrs A;
        A.Initialize(dbtFireDAC, ddPGSQL, dntUnknown);
        A.SetParamValue(cprServer, QStringLiteral("db.example"));
        A.SetParamValue(cprDatabase, QStringLiteral("sales"));
        A.SetParamValue(cprUserName, QStringLiteral("clerk"));
        TDBConnectionInfo* E = Databases.Add(&A);
        E->SetName(QStringLiteral("Received"));
        // Held as they are, as the received file holds them.
        if (!C.PassKey.isEmpty())
            E->ConnectionAttrs()->AttrByParam(cprPassword)->SetStoredValue(C.PassKey);
        if (!C.ConnectionString.isEmpty()) {
            E->ConnectionAttrs()->SetParamValue(cprConnectionString, QStringLiteral("x"));
            E->ConnectionAttrs()->AttrByParam(cprConnectionString)->SetStoredValue(C.ConnectionString);
        }
        QDir().mkpath(QFileInfo(Config.WorkspaceFile()).path());
        ASSERT_TRUE(WriteWorkspace(Config.WorkspaceFile(), Config.path(), Databases, Repositories));
        ASSERT_GE(FileBytes(Config.WorkspaceFile()).indexOf(Clear.toUtf8()), 0) << "the received file holds it";
        {
            TPromptScript Script;
            TForm1 Window;
            const qint32 Index = Window.DBConnectionInfoList->IndexOfName(QStringLiteral("Received"));
            ASSERT_GE(Index, 0);
            const TDBConnectionInfo* Read = Window.DBConnectionInfoList->GetItem(Index);
            EXPECT_EQ(Read->Password(), C.Expected);
            EXPECT_FALSE(Read->PasswordUnreadable());
            EXPECT_FALSE(Read->ConnectionString().contains(Clear));
            EXPECT_FALSE(Read->ConnectionString().contains(Other));
            if (!C.ConnectionString.isEmpty()) {
                EXPECT_TRUE(Read->ConnectionString().contains(QStringLiteral("=")));
            }
            QString Shown;
            for (const TPromptScript::TShown& P : Script.Shown())
                Shown += P.Message;
            EXPECT_EQ(Shown.contains(QStringLiteral("Received")), C.KeyRefused) << Shown.toStdString();
            EXPECT_FALSE(Shown.contains(Clear));
        }
        Settings = TProgramSettings();
        // The file written at exit holds neither password in any readable form.
        const QByteArray Bytes = FileBytes(Config.WorkspaceFile());
        ASSERT_FALSE(Bytes.isEmpty());
        for (const QString& Secret : {Clear, Other})
            for (const QByteArray& Form : {Secret.toUtf8(), Secret.toLatin1(),
                                           QByteArray(reinterpret_cast<const char*>(Secret.utf16()), Secret.size() * 2)})
                EXPECT_EQ(Bytes.indexOf(Form), -1) << "a password stands in the file";
    }
}
