#pragma once
// Backends for the data set tests: the servers test.sh starts, an SQLite file in a scratch
// folder and ODBC data sources, each reachable through a TKMConnection and through the
// server's own command-line client for checking what was written.
#include "kmSqlConnection.h"
#include "kmTestSupport.h"

#include <QLockFile>
#include <QString>
#include <memory>

namespace kmdbtest {

enum class Backend { PostgreSQL, MariaDB, Firebird, SQLite, OdbcSQLite, OdbcPostgreSQL };

const char* BackendName(Backend B);
std::string ParamName(const ::testing::TestParamInfo<Backend>& I);

// One backend for one test: whether it is available, a connection to it (not yet open), and
// the server's own client.
class Target {
public:
    explicit Target(Backend B);
    Backend backend() const { return FBackend; }
    bool configured() const { return FConfigured; }
    QString envName() const { return FEnvName; }
    TDBDrv drv() const;
    // A new connection object with this backend's parameters.
    std::unique_ptr<TKMConnection> connect(QObject* Owner = nullptr) const;
    // Runs SQL through the server's own command-line client and returns its output, one row a
    // line, values separated by "|". Fails the test when the client reports an error.
    QString cli(const QString& SQL) const;
    // Statements run one after the other on a connection of their own (fixture set-up).
    void exec(const QString& SQL) const { exec(QStringList{SQL}); }
    void exec(const QStringList& SQL) const;
    // Firebird refuses DDL that meets concurrent DDL in its system tables ("update conflicts"):
    // test processes that change tables there take turns through this lock (held while the
    // returned object lives; null for the other backends).
    std::unique_ptr<QLockFile> ddlLock() const;
    // Drops a table left behind by an earlier run whose process id was the same; no error
    // when there is none.
    void dropStale(const QString& Table) const;
    const kmtest::ServerInfo& info() const { return FInfo; }
    QString sqliteFile() const { return FSQLiteFile; }

private:
    Backend FBackend;
    bool FConfigured = false;
    QString FEnvName;
    kmtest::ServerInfo FInfo;
    std::shared_ptr<kmtest::ScratchDir> FScratch;
    QString FSQLiteFile;
};

} // namespace kmdbtest

// Declares `var` for a backend, skipping the test when it is not configured (failing in CI).
#define KM_TARGET(var, backend)                                                                   \
    kmdbtest::Target var(backend);                                                                \
    KM_REQUIRE(var.configured(), std::string(kmdbtest::BackendName(backend)) + " not configured (" + \
                                     var.envName().toStdString() + ")")
