#pragma once
// Shared helpers of the test programs: the source tree, scratch folders, child processes
// (independent checking tools, Python readers) and fresh connections to the database servers
// that test.sh starts.
#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
// Whether the C library has a locale of that name.
bool HaveLocale(const char* name);
// This test program run again with a gtest filter under a locale (LC_ALL and LANG set, LANGUAGE
// removed); standard output and error merged into out.
ProcessResult RunSelfInLocale(const QString& gtestFilter, const QString& locale);

// The bounding box of the pixels of an image that are not white, as x, y, width, height; an
// empty rectangle when every pixel is white.
QRect InkBox(const QImage& image);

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
