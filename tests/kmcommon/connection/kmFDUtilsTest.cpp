/*
 * Creates SQLite, Access and Firebird databases in scratch folders and checks what is on disk
 * afterwards. A creation is judged by its return value or exception and then by a second witness:
 * the raw bytes of the file, the folder listing, or an outside client such as sqlite3 or isql-fb.
 * Files that stand in the way are first filled with known text, so a refusal that kept them can be
 * told from one that damaged them. The Firebird part also drives the login prompt through a
 * callback that counts its own calls.
 */
#include "kmFDUtils.h"
#include "kmTestSupport.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Gives an empty array when the file cannot be opened, so a missing file looks like an empty one.
// The comparisons below use non-empty content, which makes a vanished file fail them too.
QByteArray ReadAll(const QString& Path)
{
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray();
}

// Has to return void because ASSERT_TRUE leaves the function with a plain return. A failed open
// therefore ends this helper but not the test that called it.
void WriteAll(const QString& Path, const QByteArray& Bytes)
{
    QFile F(Path);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    F.write(Bytes);
}

} // namespace

TEST(CreateDatabases, SQLiteFilesAreCreatedAndNeverReplacedUnasked)
{
    KM_REQUIRE_PROGRAM("sqlite3");
    kmtest::ScratchDir Dir;
    const QString Path = Dir.file(QStringLiteral("new.sqlite"));
    ASSERT_TRUE(CreateSQLiteDatabase(Path, QString()));
    EXPECT_TRUE(IsSQLiteFile(Path));
    EXPECT_EQ(kmtest::SqliteCli(Path, QStringLiteral("PRAGMA encoding")), QStringLiteral("UTF-8"));
    EXPECT_EQ(kmtest::SqliteCli(Path, QStringLiteral("SELECT count(*) FROM sqlite_master")), QStringLiteral("0"));

    // An existing file without the replace flag: false, and the file keeps every byte.
    const QString Other = Dir.file(QStringLiteral("keep.db"));
    const QByteArray Content("not a database, but mine\n");
    WriteAll(Other, Content);
    EXPECT_FALSE(CreateSQLiteDatabase(Other, QString()));
    EXPECT_EQ(ReadAll(Other), Content);
    // A separate copy, so Other still names the same file in the later steps whatever the call
    // does with its argument.
    QString Access = Other;
    EXPECT_FALSE(CreateMSAccessDatabase(Access, QString(), false, false));
    EXPECT_EQ(ReadAll(Other), Content);

    // With the flag the new database takes the file's place, and nothing else is left behind.
    EXPECT_TRUE(CreateSQLiteDatabase(Other, QString(), true));
    EXPECT_TRUE(IsSQLiteFile(Other));
    EXPECT_EQ(kmtest::SqliteCli(Other, QStringLiteral("SELECT count(*) FROM sqlite_master")), QStringLiteral("0"));
    // The two files are new.sqlite and keep.db. Hidden files are counted as well, so a temporary
    // dot file left by the replacement would make it three.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // A creation that fails leaves the old file as it was.
    const QString Locked = Dir.file(QStringLiteral("sub"));
    QDir().mkdir(Locked);
    // The path is a folder, so creation fails even though the replace flag is set.
    EXPECT_FALSE(CreateSQLiteDatabase(Locked, QString(), true));
    EXPECT_TRUE(QFileInfo(Locked).isDir());
}

TEST(CreateDatabases, AccessFilesNameWhatIsMissing)
{
    kmtest::ScratchDir Dir;
    QString Path = Dir.file(QStringLiteral("new.accdb"));
    try {
        CreateMSAccessDatabase(Path, QString(), false, false);
        // Reached when nothing was thrown. FAIL() also returns from the test, so the file check at
        // the end runs after the expected exception.
        FAIL() << "no error";
    } catch (const EDatabaseCreateError& E) {
        EXPECT_TRUE(E.Message().contains(QLatin1String("mdbtools"))) << E.Message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(Path));
}

TEST(CreateDatabases, SQLiteFilesAreRecognisedByTheirContent)
{
    kmtest::ScratchDir Dir;
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        bool IsSQLite;
    };
    // Rows with bytes show that content outranks the extension: p.db is refused and b.dat
    // accepted. With no bytes the extension decides, so a.db passes and a.dat does not. The
    // explicit lengths are needed because the data holds zero bytes, at which a plain C string
    // would end; u16.x is 2 + 6 * 2 = 14 bytes.
    const TCase Cases[] = {
        {"a.db", QByteArray(), true},
        {"a.dat", QByteArray(), false},
        {"a.sqlite3", QByteArray(), true},
        {"p.db", QByteArray("\x03\x00\x20\x08 paradox table", 18), false},
        {"b.dat", QByteArray("SQLite format 3\0", 16), true},
        {"bom.x", QByteArray("\xEF\xBB\xBFSQLite", 9), true},
        {"u16.x", QByteArray("\xFF\xFES\0Q\0L\0i\0t\0e\0", 14), true},
    };
    for (const TCase& C : Cases) {
        const QString P = Dir.file(QLatin1String(C.Name));
        WriteAll(P, C.Bytes);
        EXPECT_EQ(IsSQLiteFile(P), C.IsSQLite) << C.Name;
    }
    // The extension alone is not enough: an empty a.db counts as SQLite, a .db path without a file
    // does not.
    EXPECT_FALSE(IsSQLiteFile(Dir.file(QStringLiteral("missing.db"))));
    EXPECT_FALSE(IsSQLiteFile(Dir.path()));
}

TEST(CreateDatabases, FirebirdFilesAreCreatedOnTheServerAndOpenedByIsqlFb)
{
    const kmtest::ServerInfo S = kmtest::GetServerInfo(kmtest::Server::Firebird);
    KM_REQUIRE(S.configured, "Firebird server not configured");
    KM_REQUIRE_PROGRAM("isql-fb");
    kmtest::ScratchDir Dir;
    // The server process writes the file: it needs to get into the folder.
    ::chmod(QFile::encodeName(Dir.path()).constData(), 0777);
    const QString Server = S.host + u'/' + QString::number(S.port);
    const QString Path = Dir.file(QStringLiteral("new.fdb"));
    QStringList Seen;
    int Calls = 0;
    // Records the error text handed to each prompt and answers with the login. The counter is
    // raised while the password is chosen, before the cancel test reads it: call 1 gives the wrong
    // password, calls 2 and 3 the right one, and call 4 cancels, so that repeated refusals cannot
    // loop forever.
    const TOnGetConnectionParamsEvent Prompt = [&](QObject*, QObject*, const QString&, TDbEngine, TDBDrv Drv, TDbKind,
                                                   const QString&, const QString&, const QString& LastError, bool, bool,
                                                   QString& User, QString& Password, bool&, bool& Cancelled) {
        EXPECT_EQ(Drv, ddFB);
        Seen << LastError;
        User = S.user;
        // The first attempt uses a wrong password; the server's refusal reaches the next prompt.
        Password = ++Calls == 1 ? QStringLiteral("wrong") : S.password;
        Cancelled = Calls > 3;
    };
    ASSERT_TRUE(CreateIBDatabase(Server + u':' + Path, Prompt));
    ASSERT_EQ(Seen.size(), 2);
    EXPECT_TRUE(Seen[0].isEmpty());
    EXPECT_FALSE(Seen[1].isEmpty());
    const auto Isql = [&](const QString& File) {
        return kmtest::RunProcess(QStringLiteral("isql-fb"),
                                  {QStringLiteral("-q"), QStringLiteral("-user"), S.user, QStringLiteral("-password"),
                                   S.password, Server + u':' + File},
                                  "SELECT MON$DATABASE_NAME FROM MON$DATABASE;\n");
    };
    auto R = Isql(Path);
    EXPECT_EQ(R.exitCode, 0) << R.err.constData();
    EXPECT_TRUE(R.out.contains(QFile::encodeName(Path))) << R.out.constData();

    // Over an existing file: refused without the flag (the file keeps its bytes), replaced with it.
    const QString Existing = Dir.file(QStringLiteral("old.fdb"));
    const QByteArray Content("precious\n");
    WriteAll(Existing, Content);
    // Skips the wrong-password step: the next prompt counts as call 2. That leaves calls 2 and 3
    // for the two creations below before the callback would cancel.
    Calls = 1;
    EXPECT_FALSE(CreateIBDatabase(Server + u':' + Existing, Prompt));
    EXPECT_EQ(ReadAll(Existing), Content);
    EXPECT_TRUE(CreateIBDatabase(Server + u':' + Existing, Prompt, true));
    R = Isql(Existing);
    EXPECT_EQ(R.exitCode, 0) << R.err.constData();

    // A cancelled prompt creates nothing and keeps the old file.
    WriteAll(Existing + QStringLiteral("2"), Content);
    const TOnGetConnectionParamsEvent Cancel = [](QObject*, QObject*, const QString&, TDbEngine, TDBDrv, TDbKind,
                                                  const QString&, const QString&, const QString&, bool, bool, QString&,
                                                  QString&, bool&, bool& Cancelled) { Cancelled = true; };
    // The replace flag is set here, so the old file survives because of the cancelled prompt and
    // not because replacing was forbidden.
    EXPECT_FALSE(CreateIBDatabase(Server + u':' + Existing + QStringLiteral("2"), Cancel, true));
    EXPECT_EQ(ReadAll(Existing + QStringLiteral("2")), Content);
}
