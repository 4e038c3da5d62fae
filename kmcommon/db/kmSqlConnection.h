#pragma once
// TKMConnection: one database connection of the data set family, over one QSqlDatabase with
// a connection name of its own.
//
// The connection is described by the engine it stands in for (DbEngine: FireDAC-like,
// InterBase-components-like or ADO-like), the kind of database (DBDrv) and its parameters
// (Server, Port, Database, UserName, Password, Options). The Qt driver follows from them:
//   ddPGSQL -> QPSQL, ddMYSQL -> QMYSQL, ddSQLite -> QSQLITE, ddIB and ddFB -> QIBASE;
//   SQL Server, Sybase, Oracle, DB2, SQL Anywhere, Advantage, Informix, Access (and the other
//   server kinds without a Qt driver) -> QODBC with the ODBC driver named in OdbcDriver, else
//   the installed unixODBC driver found by name;
//   the ADO-like engine always goes through QODBC: Database is then a data source name or an
//   ODBC connection string.
// Options are the Qt driver's connect options ("key=value;..." as QSqlDatabase takes them).
//
// Open connects (asking OnLogin first when LoginPrompt is set) and raises EDatabaseError with
// the server's own message when that fails, leaving the connection closed. Close closes the
// data sets bound to the connection, rolls back an open transaction and disconnects.
// StartTransaction, Commit and Rollback control one explicit transaction; when a commit fails
// the transaction is rolled back (where the driver has lost hold of it, the connection is
// closed instead), so none is left half open. With the InterBase driver a statement run
// outside a transaction gets one of its own, because the driver's automatic commit does not
// report failures.
//
// Data sets fetch their rows on demand. Before any other statement or transaction command runs
// on the connection, every data set still fetching on it reads the rest of its rows first
// (FinishPendingFetches), because most drivers can serve only one open result per connection.
//
// The base class becomes the component base class (TKMComponent) once that is available; the
// published properties are already Q_PROPERTYs under their published names.
#include "kmDBTypes.h"
#include "kmTypes.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TDataSet;
class TKMQuery;

class TKMConnection : public QObject {
    Q_OBJECT
    Q_PROPERTY(kmTypesNS::TDbEngine DbEngine READ DbEngine WRITE SetDbEngine)
    Q_PROPERTY(kmTypesNS::TDBDrv DBDrv READ DBDrv WRITE SetDBDrv)
    Q_PROPERTY(QString Server READ Server WRITE SetServer)
    Q_PROPERTY(int Port READ Port WRITE SetPort)
    Q_PROPERTY(QString Database READ Database WRITE SetDatabase)
    Q_PROPERTY(QString UserName READ UserName WRITE SetUserName)
    Q_PROPERTY(QString Password READ Password WRITE SetPassword STORED false)
    Q_PROPERTY(QString Options READ Options WRITE SetOptions)
    Q_PROPERTY(QString OdbcDriver READ OdbcDriver WRITE SetOdbcDriver)
    Q_PROPERTY(bool LoginPrompt READ LoginPrompt WRITE SetLoginPrompt)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool Connected READ Connected WRITE SetConnected STORED false)

public:
    explicit TKMConnection(QObject* Owner = nullptr);
    ~TKMConnection() override;

    TDbEngine DbEngine() const { return FDbEngine; }
    void SetDbEngine(TDbEngine V) { FDbEngine = V; }
    TDBDrv DBDrv() const { return FDBDrv; }
    void SetDBDrv(TDBDrv V) { FDBDrv = V; }
    QString Server() const { return FServer; }
    void SetServer(const QString& V) { FServer = V; }
    int Port() const { return FPort; }
    void SetPort(int V) { FPort = V; }
    QString Database() const { return FDatabase; }
    void SetDatabase(const QString& V) { FDatabase = V; }
    QString UserName() const { return FUserName; }
    void SetUserName(const QString& V) { FUserName = V; }
    QString Password() const { return FPassword; }
    void SetPassword(const QString& V) { FPassword = V; }
    QString Options() const { return FOptions; }
    void SetOptions(const QString& V) { FOptions = V; }
    QString OdbcDriver() const { return FOdbcDriver; }
    void SetOdbcDriver(const QString& V) { FOdbcDriver = V; }
    bool LoginPrompt() const { return FLoginPrompt; }
    void SetLoginPrompt(bool V) { FLoginPrompt = V; }
    // A read-only connection is opened so that nothing written through it is kept: SQLite opens
    // the file read-only, PostgreSQL and MySQL/MariaDB sessions make their transactions
    // read-only, ODBC sets the read-only access mode; an InterBase/Firebird session keeps one
    // transaction that is only ever rolled back (a commit raises).
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool V) { FReadOnly = V; }

    bool Connected() const;
    void SetConnected(bool V) { V ? Open() : Close(); }
    void Open();
    void Close();

    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return FInTransaction; }
    // Counts transaction starts and ends; a statement prepared under one count is prepared
    // again under another where the driver ties prepared statements to their transaction.
    quint64 TransactionGeneration() const { return FTransactionGeneration; }

    // Runs one statement without parameters and returns the rows it changed (-1 when the
    // driver cannot tell). Statements with values go through a TKMQuery and its parameters.
    qint64 ExecSQL(const QString& SQL);
    // Runs Work (statements that are only meant to read) with the session unable to write
    // where the driver lets an open session switch: SQLite with "query_only" set, PostgreSQL in
    // a read-only transaction (a read-only savepoint inside a running transaction) that is
    // rolled back, MySQL/MariaDB in a read-only transaction outside a running one. The session
    // is as before afterwards, also when Work raises. Work must read what it needs before it
    // returns.
    void RunReadOnly(const std::function<void()>& Work);
    // The same session for a data set that reads its rows as they are needed: the session
    // cannot write from here until the data set has read its last row or closes (before anything
    // else runs on the connection, FinishPendingFetches reads its rows to the end).
    void BeginReadOnlyFor(TDataSet* DS);
    void EndReadOnlyFor(TDataSet* DS) noexcept;

    // The Qt driver this connection uses, and for QODBC the database name it hands to Qt (a
    // data source name, or a connection string without the login); both raise EDatabaseError
    // when the kind of database cannot be reached here (no Qt driver, no matching ODBC driver).
    QString QtDriverName() const;
    // With WithLogin (the ADO-like engine) the user name and password are written into the
    // string as its UID and PWD items.
    QString OdbcConnectionString(bool WithLogin = false) const;
    QString ConnectionName() const { return FConnectionName; }
    // The open QSqlDatabase (an invalid one while disconnected).
    QSqlDatabase SqlDatabase() const;

    // Reads the rest of the rows of every data set still fetching on this connection, except
    // Except; called before anything else runs on the connection.
    void FinishPendingFetches(TDataSet* Except = nullptr);

    // Asked before connecting when LoginPrompt is set: the user name and password come in as
    // known and go out as entered; Cancelled stops the connecting with EDBLoginCancelled.
    std::function<void(TKMConnection* Sender, QString& UserName, QString& Password, bool& Cancelled)> OnLogin;
    std::function<void(TKMConnection* Sender)> BeforeConnect;
    std::function<void(TKMConnection* Sender)> AfterConnect;
    std::function<void(TKMConnection* Sender)> BeforeDisconnect;
    std::function<void(TKMConnection* Sender)> AfterDisconnect;

    // Raises EDatabaseError with Context, then the server's text of Error (else the driver's).
    [[noreturn]] static void RaiseError(const QString& Context, const QSqlError& Error);
    // "Cannot execute the statement" in the words of the language pack in use: the context of
    // a statement that fails, here and in the data sets.
    static QString CannotExecuteStatement();
    // The message for a text that holds a second statement behind the first.
    static QString MoreThanOneStatement();

private:
    friend class TDataSet;
    friend class TKMQuery;
    // A transaction around one statement where the driver would hide a failing commit.
    bool BeginStatementTransaction();
    QString DiscardFailedCommit();
    void EndStatementTransaction(bool Began, bool Ok);
    void AttachDataSet(TDataSet* DS);
    void DetachDataSet(TDataSet* DS);
    void AddPendingFetch(TDataSet* DS);
    void RemovePendingFetch(TDataSet* DS);
    QString DescribeTarget() const;
    // Settings every session gets right after it opens (no local files for MySQL, read-only
    // transactions where asked); raises when one cannot be applied.
    void RestartHeldTransaction();
    void SecureSession(const QString& Driver);
    // The statements that make the session unable to write and those that put it back as it
    // was; false where the driver or the session's state allows no such switch.
    bool ReadOnlyStatements(QStringList& Begin, QStringList& End);
    QVariant ExecReadOnlyStatement(const QString& SQL);
    // Has the server parse SQL, exactly as it will be sent, as one prepared statement without
    // running it: PostgreSQL's driver sends a text in the protocol that runs every statement
    // in it, the parse refuses a second one. Raises EDatabaseError with the server's message.
    void CheckOneStatement(const QString& SQL);

    TDbEngine FDbEngine = dbtFireDAC;
    TDBDrv FDBDrv = ddUnknown;
    QString FServer;
    int FPort = 0;
    QString FDatabase;
    QString FUserName;
    QString FPassword;
    QString FOptions;
    QString FOdbcDriver;
    bool FLoginPrompt = false;
    bool FReadOnly = false;
    bool FInTransaction = false;
    // A read-only InterBase/Firebird session runs every statement in one transaction of its
    // own that is rolled back, never committed (Qt's driver cannot start read-only ones).
    bool FHeldTransaction = false;
    quint64 FTransactionGeneration = 0;
    QString FConnectionName;
    bool FOpen = false;
    std::vector<TDataSet*> FDataSets;
    std::vector<TDataSet*> FPendingFetches;
    // The data set whose statement holds the session read-only, and how that ends.
    TDataSet* FReadOnlyOwner = nullptr;
    QStringList FReadOnlyEnd;
};

// Encloses a name in the quote characters of the database kind, doubling the quote character
// inside it, so that the server reads it as exactly this one name whatever it contains.
QString QuoteSQLName(const QString& Name, TDBDrv Drv);
// A table reference as a user or a catalog gives it ("orders", "public.orders",
// "\"My Table\""): parts are separated by dots outside quotes; a part that is already quoted
// stays as it is, a plain identifier (letters, digits, "_") stays as written so that the
// server applies its usual case rules, and any other part is quoted with QuoteSQLName.
QString QuoteTableRef(const QString& Name, TDBDrv Drv);
// The parts of a table reference, split at the dots outside quotes, each as written.
QStringList SplitTableRef(const QString& Name, TDBDrv Drv);
// The Qt driver for a kind of database under an engine; empty when the kind goes through ODBC
// with a driver of its own (see OdbcDriverWords) or cannot be reached at all.
QString DBDrvToQtDriver(TDBDrv Drv, TDbEngine Engine);
// The words that name unixODBC drivers for a kind reached through ODBC, in order of preference;
// empty when the kind has no ODBC route.
QStringList OdbcDriverWords(TDBDrv Drv);
// The installed unixODBC drivers (as odbcinst.ini names them), and the first one whose name
// contains one of the words (case-insensitive), tried in the order of the words.
QStringList InstalledOdbcDrivers();
QString FindInstalledOdbcDriver(const QStringList& Words);
// Encloses an ODBC connection-string value in braces when it holds characters that would
// otherwise end or change the attribute.
QString OdbcValue(const QString& V);
// Raises EDatabaseError when an ODBC connection string names a driver that is not registered
// by name with the driver manager (a library path, for one) or carries an option that makes a
// driver load a library or read or write a file (LoadExt, FILEDSN, SAVEFILE, PLUGIN_DIR).
void CheckOdbcConnectionString(const QString& ConnectionString);
// Raises EDatabaseError when Qt's ODBC driver would read a database name as a file data source
// ("FILEDSN=" + the name: a name that holds ".dsn").
void RefuseQtFileDsn(const QString& DatabaseName);
// Switches off the sending of local files ("LOAD DATA LOCAL INFILE") on the handle of an open
// QMYSQL connection (QSqlDriver::handle()); false when that cannot be done.
bool DisableMySqlLocalInfile(const QVariant& Handle);
// Has the server of an open QMYSQL connection refuse a second statement in one text; false
// when that cannot be done.
bool DisableMySqlMultiStatements(const QVariant& Handle);
// The text Qt's PostgreSQL driver prepares for SQL: every ":name" and "?" outside its idea of
// quotes becomes "$1", "$2", ...
QString QtPgPreparedText(const QString& SQL);
