#pragma once
// Shared helpers of the test programs: the source tree, scratch folders, child processes
// (independent checking tools, Python readers) and fresh connections to the database servers
// that test.sh starts.
#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QLockFile>
#include <QMap>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace kmtest {

QString SourceDir();                        // root of the source tree
QString FixturePath(const QString& relative);  // tests/fixtures/<relative>

// A fresh folder for one test, removed with the object.
// Runs with the current folder set to Folder and puts the old one back.
class TCurrentFolder {
public:
    explicit TCurrentFolder(const QString& Folder) : FOld(QDir::currentPath()) { QDir::setCurrent(Folder); }
    ~TCurrentFolder() { QDir::setCurrent(FOld); }
    TCurrentFolder(const TCurrentFolder&) = delete;
    TCurrentFolder& operator=(const TCurrentFolder&) = delete;

private:
    QString FOld;
};

class ScratchDir {
public:
    ScratchDir();
    QString path() const { return FDir.path(); }
    QString file(const QString& name) const { return FDir.filePath(name); }
private:
    QTemporaryDir FDir;
};

struct ProcessResult {
    bool started = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};
ProcessResult RunProcess(const QString& program, const QStringList& args,
                         const QByteArray& input = {}, int timeoutMs = 120000);
// Debian's interpreter, which sees Debian's Python packages.
ProcessResult RunPython(const QString& script, const QStringList& args = {},
                        const QByteArray& input = {});
bool HaveProgram(const QString& program);
// Runs SQL through the sqlite3 tool on a database file, read-only, and fails the test when the
// tool fails: one row a line, values separated by "|", the whole output trimmed.
QString SqliteCli(const QString& db, const QString& sql);
// What Pillow reads from an image file: its format, width and height, then the RGB colour at
// each of the points ("BMP 13 7 (255, 0, 0) (0, 0, 255)"); the error output when it fails.
std::string DescribeImageWithPillow(const QString& file, const QList<QPoint>& points);
// The bounding box of the pixels of an image that are not white, as x, y, width, height; an
// empty rectangle when every pixel is white.
QRect InkBox(const QImage& image);

// Whether the C library has a locale (the process keeps its own).
bool HaveLocale(const char* name);
// This test program run again as a child under a locale (LC_ALL and LANG), with a test filter
// and further environment variables; standard error is merged into out.
ProcessResult RunSelfUnderLocale(const char* locale, const QString& filter,
                                  const QList<std::pair<QString, QString>>& env = {});
// This test program run again under xvfb-run on the xcb platform (screen "WxHxDepth"), as the
// child entry point Suite.Name (KM_CHILD_TEST); standard error is merged into out. The leak
// check is off there: the X client libraries keep caches to the end of the process.
ProcessResult RunSelfUnderXvfb(const char* suite, const char* name, const char* screen = "1280x1024x24");

// Sets an environment variable of this process (a password that a client program started by the
// test reads, PGPASSWORD, MYSQL_PWD, ISC_PASSWORD) for the life of the object, and gives back the
// value it had before, or unsets it when it had none. Later tests in the same process, which
// connect with a wrong or no password on purpose, never find it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value);
    ScopedEnv(const char* name, const QString& value) : ScopedEnv(name, value.toUtf8()) {}
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
private:
    QByteArray FName;
    bool FWasSet = false;
    QByteArray FOld;
};

// The environment variables through which database clients take a password.
inline constexpr const char* PasswordEnvNames[] = {"PGPASSWORD", "MYSQL_PWD", "ISC_PASSWORD"};

// Fails a test that ends with one of PasswordEnvNames set differently from its start (naming
// the variable, never its value), and gives the variable back its value of the start, so that
// the tests after it run as they would alone. The main program of every test program installs it.
class PasswordEnvListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo& info) override;
    void OnTestEnd(const ::testing::TestInfo& info) override;
private:
    struct Value {
        bool set = false;
        QByteArray text;
    };
    Value FStart[std::size(PasswordEnvNames)];
};

// Names what a test changed in the process between its start and its end and did not put back:
// the current folder, environment variables (by name only: a value may be a password), the
// visible top-level windows, the application font and palette, the default locale, and what
// the test program adds through Extra (the language of the program's texts, ...). In one
// process the next test would find it. Run with KM_TEST_LEFT_BEHIND=fail each such change fails
// the test; with "report" it is only printed; otherwise nothing is checked (ctest runs one test
// a process, where nothing carries over).
class LeftBehindListener : public ::testing::EmptyTestEventListener {
public:
    // A named piece of process state, read as text at a test's start and end.
    struct Probe {
        const char* what;
        std::function<QString()> read;
    };
    explicit LeftBehindListener(std::vector<Probe> extra = {});
    void OnTestStart(const ::testing::TestInfo& info) override;
    void OnTestEnd(const ::testing::TestInfo& info) override;
    // What changed between two readings (empty when nothing did); public for its own test.
    static QStringList Changes(const QMap<QString, QString>& before, const QMap<QString, QString>& after);
private:
    QMap<QString, QString> Read() const;
    std::vector<Probe> FProbes;
    QMap<QString, QString> FStart;
    enum class Mode { Off, Report, Fail } FMode = Mode::Off;
};

// The servers that test.sh starts on loopback, each named by an environment variable
// holding a URL (psql://user:pw@host:port/db, mysql://..., ibase://user:pw@host:port/abs/path.fdb)
// or an ODBC data source name (odbc:///DSN).
enum class Server { PostgreSQL, MariaDB, Firebird, OdbcSQLite, OdbcPostgreSQL, OdbcMariaDB };

struct ServerInfo {
    QString envName;
    bool configured = false;
    QString qtDriver;    // QPSQL, QMYSQL, QIBASE, QODBC
    QString host;
    int port = 0;
    QString database;    // database name, Firebird file path, or ODBC data source name
    QString user;
    QString password;
};
ServerInfo GetServerInfo(Server s);
const char* ServerName(Server s);
// Whether something a test needs and does not find (a tool, a server, a locale, a Python
// module) fails the test: in CI (CI or KM_REQUIRE_SERVERS set) it does; elsewhere the test is
// skipped with the reason. KM_REQUIRE below is the one place that acts on it.
bool ServersRequired();
// A unique identifier for tables and other objects that tests create on shared servers.
QString UniqueName(const QString& prefix);
// Concurrent DDL on one Firebird database conflicts at commit, which the driver does not
// report; the tests that change Firebird's schema take turns through this lock file, one per
// Firebird server named by KM_TEST_FB_URL (test runs against different servers do not wait on
// each other). Taken when returned; released with the object.
std::unique_ptr<QLockFile> LockFirebirdDdl();

// A fresh connection of its own to one server, closed and removed with the object.
class ServerConnection {
public:
    explicit ServerConnection(Server s);
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;
    const ServerInfo& info() const { return FInfo; }
    bool configured() const { return FInfo.configured; }
    bool isOpen() const;
    QString error() const { return FError; }
    QSqlDatabase db() const;
    QString connectionName() const { return FName; }
    // Runs one statement; returns an empty text or the driver's error.
    QString exec(const QString& sql);
private:
    ServerInfo FInfo;
    QString FName;
    QString FError;
};

// Child-process entry points: a test body that runs only in a child that a test starts of this
// program (RunSelfUnderLocale with ChildEnv). It is registered as a test only in a process whose
// environment variable KM_TEST_CHILD names it, so the test list never holds it.
const char* const ChildEnvName = "KM_TEST_CHILD";
bool IsChild(const char* suite, const char* name);
// The environment entry that makes a child run the entry point Suite.Name.
std::pair<QString, QString> ChildEnv(const char* suite, const char* name);
template <class Fixture, class Factory>
bool RegisterChild(const char* suite, const char* name, const char* file, int line, Factory factory)
{
    if (IsChild(suite, name))
        ::testing::RegisterTest(suite, name, nullptr, nullptr, file, line, factory);
    return true;
}

} // namespace kmtest

// Stops the test when something it needs is missing: fails in CI, skipped elsewhere, naming the
// reason either way. Usable in a test body and in a fixture's SetUp.
#define KM_REQUIRE(condition, reason)                                                      \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            const std::string km_reason_ = (reason);                                       \
            if (kmtest::ServersRequired())                                                 \
                FAIL() << km_reason_ << " (required in CI)";                               \
            GTEST_SKIP() << km_reason_;                                                    \
        }                                                                                  \
    } while (0)

// A program on the PATH (sqlite3, pdfinfo, pg_dump, fpc, ...).
#define KM_REQUIRE_PROGRAM(program)                                                        \
    KM_REQUIRE(kmtest::HaveProgram(QStringLiteral(program)),                               \
               std::string(program) + " is not installed (scripts/install-deps.sh installs it)")

// A child-process entry point (see RegisterChild), with or without a fixture:
//   KM_CHILD_TEST(Suite, Name) { ... }   KM_CHILD_TEST_F(Fixture, Name) { ... }
#define KM_CHILD_TEST_F(Fixture, Name)                                                     \
    class Fixture##_##Name##_Child : public Fixture {                                      \
    public:                                                                                \
        void TestBody() override;                                                          \
    };                                                                                     \
    [[maybe_unused]] static const bool Fixture##_##Name##_ChildRegistered =                \
        kmtest::RegisterChild<Fixture>(#Fixture, #Name, __FILE__, __LINE__,                \
                                       []() -> Fixture* { return new Fixture##_##Name##_Child; }); \
    void Fixture##_##Name##_Child::TestBody()
#define KM_CHILD_TEST(Suite, Name)                                                         \
    class Suite##_##Name##_Child : public ::testing::Test {                                \
    public:                                                                                \
        void TestBody() override;                                                          \
    };                                                                                     \
    [[maybe_unused]] static const bool Suite##_##Name##_ChildRegistered =                  \
        kmtest::RegisterChild<::testing::Test>(#Suite, #Name, __FILE__, __LINE__,          \
                                               []() -> ::testing::Test* { return new Suite##_##Name##_Child; }); \
    void Suite##_##Name##_Child::TestBody()

// Skips the test when a locale is not installed (fails instead in CI).
#define KM_REQUIRE_LOCALE(name)                                                            \
    KM_REQUIRE(kmtest::HaveLocale(name),                                                   \
               std::string("locale ") + (name) + " is not installed (scripts/install-deps.sh generates it)")

// Opens a fresh connection to a server into `var`, skipping the test when the server is not
// configured (failing instead in CI) and failing when it does not connect.
#define KM_OPEN_SERVER(var, kind)                                                          \
    kmtest::ServerConnection var(kind);                                                    \
    KM_REQUIRE(var.configured(), std::string(kmtest::ServerName(kind)) + " server not configured (" + \
                                     var.info().envName.toStdString() + " is not set)");  \
    ASSERT_TRUE(var.isOpen()) << var.error().toStdString()
