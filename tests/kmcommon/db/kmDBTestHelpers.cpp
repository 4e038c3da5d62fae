/*
 * Turns a backend into something a test can use: where the database is, a connection through the
 * code under test, and the database's own command-line client as an independent witness. The
 * constructor settles the location once, and the other methods branch on the backend and read
 * those stored fields. Statements for setup go through exec(), which opens and closes a connection
 * of its own, while cli() starts a client process and brings its output into one common shape. For
 * the ODBC backends the connection goes through a data source name, but the client goes straight
 * to the file or server behind it.
 */
#include "kmDBTestHelpers.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QDir>
#include <QLockFile>

namespace kmdbtest {

namespace {

kmtest::Server ServerOf(Backend B)
{
    switch (B) {
    case Backend::PostgreSQL: return kmtest::Server::PostgreSQL;
    case Backend::MariaDB: return kmtest::Server::MariaDB;
    case Backend::Firebird: return kmtest::Server::Firebird;
    case Backend::OdbcSQLite: return kmtest::Server::OdbcSQLite;
    case Backend::OdbcPostgreSQL: return kmtest::Server::OdbcPostgreSQL;
    // SQLite has no server entry. The constructor returns before it calls this for SQLite, so the
    // value below only completes the function.
    case Backend::SQLite: break;
    }
    return kmtest::Server::PostgreSQL;
}

// The database file of an ODBC data source in the private odbc.ini.
QString DsnDatabase(const QString& Dsn)
{
    // With ODBCINI unset or the file unreadable the result is empty, and the constructor then
    // treats the OdbcSQLite target as not configured.
    QFile F(qEnvironmentVariable("ODBCINI"));
    if (!F.open(QIODevice::ReadOnly))
        return {};
    QString Section;
    for (const QString& Raw : QString::fromUtf8(F.readAll()).split(u'\n')) {
        const QString L = Raw.trimmed();
        if (L.startsWith(u'[')) {
            Section = L.mid(1, L.size() - 2);
            continue;
        }
        // Eq > 0 skips lines without "=" or without a key. The section must match the data source
        // name exactly, while the key may be in any case.
        const qsizetype Eq = L.indexOf(u'=');
        if (Section == Dsn && Eq > 0 && L.left(Eq).trimmed().compare(QLatin1String("Database"), Qt::CaseInsensitive) == 0)
            return L.mid(Eq + 1).trimmed();
    }
    return {};
}

// Ok is true only if the program started, ended normally and returned 0. The output is returned
// even when it failed, with the error text in Err.
QString Run(const QString& Program, const QStringList& Args, const QByteArray& Input,
            const QProcessEnvironment& Env, bool& Ok, QString& Err)
{
    QProcess P;
    P.setProcessEnvironment(Env);
    P.start(Program, Args);
    Ok = P.waitForStarted(10000);
    if (!Ok) {
        Err = Program + QStringLiteral(" did not start");
        return {};
    }
    P.write(Input);
    // The client sees the end of its input and can finish; one that reads statements from there
    // would otherwise wait until the timeout.
    P.closeWriteChannel();
    // A client that hangs is killed after two minutes. The second wait collects the ended process,
    // whose exit status is then no longer normal, so Ok becomes false.
    if (!P.waitForFinished(120000)) {
        P.kill();
        P.waitForFinished();
    }
    Err = QString::fromUtf8(P.readAllStandardError());
    Ok = P.exitStatus() == QProcess::NormalExit && P.exitCode() == 0;
    return QString::fromUtf8(P.readAllStandardOutput());
}

} // namespace

const char* BackendName(Backend B)
{
    switch (B) {
    case Backend::PostgreSQL: return "PostgreSQL";
    case Backend::MariaDB: return "MariaDB";
    case Backend::Firebird: return "Firebird";
    case Backend::SQLite: return "SQLite";
    case Backend::OdbcSQLite: return "OdbcSQLite";
    case Backend::OdbcPostgreSQL: return "OdbcPostgreSQL";
    }
    return "?";
}

// GoogleTest builds test names from these, so they must be unique and hold only letters, digits
// and underscores.
std::string ParamName(const ::testing::TestParamInfo<Backend>& I) { return BackendName(I.param); }

Target::Target(Backend B) : FBackend(B)
{
    if (B == Backend::SQLite) {
        FScratch = std::make_shared<kmtest::ScratchDir>();
        FSQLiteFile = FScratch->file(QStringLiteral("data.sqlite"));
        // The sqlite3 program is a condition here because cli() reads the file with it.
        FConfigured = kmtest::HaveProgram(QStringLiteral("sqlite3"));
        FEnvName = QStringLiteral("sqlite3 on PATH");
        return;
    }
    FInfo = kmtest::GetServerInfo(ServerOf(B));
    FEnvName = FInfo.envName;
    FConfigured = FInfo.configured;
    // Both are needed: connect() takes the data source name from FInfo.database, cli() the path of
    // the file behind it.
    if (B == Backend::OdbcSQLite) {
        FSQLiteFile = DsnDatabase(FInfo.database);
        FConfigured = FConfigured && !FSQLiteFile.isEmpty();
    }
    if (B == Backend::OdbcPostgreSQL) {
        // The data source points at the PostgreSQL test server; psql checks through it.
        const kmtest::ServerInfo Pg = kmtest::GetServerInfo(kmtest::Server::PostgreSQL);
        FConfigured = FConfigured && Pg.configured;
        // Saved before FInfo.database is overwritten below with the PostgreSQL database name,
        // which psql needs.
        const QString Dsn = FInfo.database;
        FInfo.host = Pg.host;
        FInfo.port = Pg.port;
        FInfo.user = Pg.user;
        FInfo.password = Pg.password;
        FInfo.database = Pg.database;
        FSQLiteFile = Dsn;  // kept here: the data source name
    }
}

// An ODBC backend reports the database behind the data source, since that decides the SQL dialect.
TDBDrv Target::drv() const
{
    switch (FBackend) {
    case Backend::PostgreSQL:
    case Backend::OdbcPostgreSQL: return ddPGSQL;
    case Backend::MariaDB: return ddMYSQL;
    case Backend::Firebird: return ddFB;
    case Backend::SQLite:
    case Backend::OdbcSQLite: return ddSQLite;
    }
    return ddUnknown;
}

// The connection is returned set up but not open; the caller opens it.
std::unique_ptr<TKMConnection> Target::connect(QObject* Owner) const
{
    auto C = std::make_unique<TKMConnection>(Owner);
    C->SetDBDrv(drv());
    switch (FBackend) {
    case Backend::SQLite:
        C->SetDbEngine(dbtFireDAC);
        C->SetDatabase(FSQLiteFile);
        break;
    case Backend::OdbcSQLite:
        C->SetDbEngine(dbtADO);
        C->SetDatabase(FInfo.database);
        break;
    case Backend::OdbcPostgreSQL:
        C->SetDbEngine(dbtADO);
        // For this backend the field holds the data source name, not a file.
        C->SetDatabase(FSQLiteFile);
        break;
    default:
        C->SetDbEngine(FBackend == Backend::Firebird ? dbtIB : dbtFireDAC);
        C->SetServer(FInfo.host);
        C->SetPort(FInfo.port);
        C->SetDatabase(FInfo.database);
        C->SetUserName(FInfo.user);
        C->SetPassword(FInfo.password);
        break;
    }
    return C;
}

// Rows come back separated by line breaks and columns by "|", whichever client ran, so tests can
// compare with one expected text. A failure is recorded as a test failure, not thrown, and the
// output so far is still returned.
QString Target::cli(const QString& SQL) const
{
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    QString Program;
    QStringList Args;
    QByteArray Input;
    switch (FBackend) {
    case Backend::PostgreSQL:
    case Backend::OdbcPostgreSQL:
        Env.insert(QStringLiteral("PGPASSWORD"), FInfo.password);
        Program = QStringLiteral("psql");
        // -X here, like --no-defaults for mariadb, keeps a user's own settings file from changing
        // the output; -At leaves bare rows without headings or padding.
        Args = {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                QStringLiteral("-At"), QStringLiteral("-F"), QStringLiteral("|"), QStringLiteral("-h"), FInfo.host,
                QStringLiteral("-p"), QString::number(FInfo.port), QStringLiteral("-U"), FInfo.user,
                QStringLiteral("-d"), FInfo.database, QStringLiteral("-c"), SQL};
        break;
    case Backend::MariaDB:
        Env.insert(QStringLiteral("MYSQL_PWD"), FInfo.password);
        Program = QStringLiteral("mariadb");
        Args = {QStringLiteral("--no-defaults"), QStringLiteral("--protocol=tcp"), QStringLiteral("-h"), FInfo.host,
                QStringLiteral("-P"), QString::number(FInfo.port), QStringLiteral("-u"), FInfo.user,
                QStringLiteral("-D"), FInfo.database, QStringLiteral("-N"), QStringLiteral("-B"),
                QStringLiteral("--default-character-set=utf8mb4"), QStringLiteral("-e"), SQL};
        break;
    case Backend::Firebird:
        Program = QStringLiteral("isql-fb");
        Args = {QStringLiteral("-q"), QStringLiteral("-ch"), QStringLiteral("UTF8"), QStringLiteral("-user"), FInfo.user,
                QStringLiteral("-password"), FInfo.password,
                QStringLiteral("%1/%2:%3").arg(FInfo.host).arg(FInfo.port).arg(FInfo.database)};
        // The statement goes in through standard input and gets its semicolon here, so callers
        // pass it without one.
        Input = ("SET LIST ON;\n" + SQL + ";\n").toUtf8();
        break;
    case Backend::SQLite:
    case Backend::OdbcSQLite:
        Program = QStringLiteral("sqlite3");
        // The ODBC data source's file is shared by the test processes running at once.
        Args = {QStringLiteral("-bail"), QStringLiteral("-cmd"), QStringLiteral(".timeout 10000"), QStringLiteral("-separator"), QStringLiteral("|"), FSQLiteFile, SQL};
        break;
    }
    bool Ok = false;
    QString Err;
    QString Out = Run(Program, Args, Input, Env, Ok, Err);
    // For Firebird the exit code is not relied on alone: the message in the error output counts as
    // a failure too.
    if (!Ok || (FBackend == Backend::Firebird && Err.contains(QLatin1String("Statement failed"))))
        ADD_FAILURE() << Program.toStdString() << " failed on: " << SQL.toStdString() << "\n" << Err.toStdString();
    if (FBackend == Backend::MariaDB)
        Out.replace(u'\t', u'|');
    if (FBackend == Backend::Firebird) {
        // List mode: "NAME   value" lines, records separated by blank lines.
        QStringList Rows;
        QStringList Cur;
        // Drops the column name and keeps the rest: "ID 1" and "MONEY 0.29" become "1|0.29". A
        // line with a name alone does not match and gives an empty column, so the later columns
        // keep their places.
        static const QRegularExpression Line(QStringLiteral("^\\S+\\s+(.*)$"));
        for (const QString& L : Out.split(u'\n')) {
            if (L.trimmed().isEmpty()) {
                // Several blank lines in a row must not produce empty rows.
                if (!Cur.isEmpty())
                    Rows << Cur.join(u'|');
                Cur.clear();
                continue;
            }
            const QRegularExpressionMatch M = Line.match(L);
            Cur << (M.hasMatch() ? M.captured(1).trimmed() : QString());
        }
        if (!Cur.isEmpty())
            Rows << Cur.join(u'|');
        Out = Rows.join(u'\n');
    }
    return Out.trimmed();
}

// The name goes into the statement as given, so a name that needs quotes must be passed already
// quoted.
void Target::dropStale(const QString& Table) const
{
    try {
        exec(QStringLiteral("DROP TABLE %1").arg(Table));
    } catch (const EDatabaseError&) {
        // There was none.
    }
}

std::unique_ptr<QLockFile> Target::ddlLock() const
{
    if (FBackend == Backend::Firebird)
        return kmtest::LockFirebirdDdl();
    return nullptr;
}

void Target::exec(const QStringList& SQL) const
{
    // Declared before the connection and so destroyed after it: the lock is held until the
    // connection is gone, also when a statement throws. For databases other than Firebird it is
    // null and nothing is locked.
    const std::unique_ptr<QLockFile> Lock = ddlLock();
    std::unique_ptr<TKMConnection> C = connect();
    C->Open();
    // The statements run in order on one connection; one that throws ends the loop, and those
    // after it do not run.
    for (const QString& S : SQL)
        C->ExecSQL(S);
    C->Close();
}

} // namespace kmdbtest
