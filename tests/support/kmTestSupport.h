#pragma once
// Shared helpers of the test programs: the source tree, scratch folders, child processes
// (independent checking tools, Python readers) and fresh connections to the database servers
// that test.sh starts.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>

namespace kmtest {

QString SourceDir();                        // root of the source tree
QString FixturePath(const QString& relative);  // tests/fixtures/<relative>

// A fresh folder for one test, removed with the object.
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
// In CI (CI or KM_REQUIRE_SERVERS set) a server that is not configured is a failure.
bool ServersRequired();
// A unique identifier for tables and other objects that tests create on shared servers.
QString UniqueName(const QString& prefix);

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

} // namespace kmtest

// Skips the test when a locale is not installed (fails instead in CI).
#define KM_REQUIRE_LOCALE(name)                                                            \
    if (!kmtest::HaveLocale(name)) {                                                       \
        if (qEnvironmentVariableIsSet("CI"))                                               \
            FAIL() << "locale " << (name) << " is not installed (scripts/install-deps.sh generates it)"; \
        GTEST_SKIP() << "locale " << (name) << " is not installed";                        \
    }

// Opens a fresh connection to a server into `var`, skipping the test when the server is not
// configured (failing instead in CI) and failing when it does not connect.
#define KM_OPEN_SERVER(var, kind)                                                          \
    kmtest::ServerConnection var(kind);                                                    \
    if (!var.configured()) {                                                               \
        if (kmtest::ServersRequired())                                                     \
            FAIL() << kmtest::ServerName(kind) << " server not configured ("               \
                   << var.info().envName.toStdString() << " is not set)";                  \
        else                                                                               \
            GTEST_SKIP() << kmtest::ServerName(kind) << " server not configured";          \
    }                                                                                      \
    ASSERT_TRUE(var.isOpen()) << var.error().toStdString()
