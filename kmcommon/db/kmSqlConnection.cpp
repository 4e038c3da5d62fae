#include "kmSqlConnection.h"

#include "kmADOUtils.h"
#include "kmClientLibs.h"
#include "kmConnStrUtils.h"
#include "kmFbClient.h"
#include "kmODBCUtils.h"
#include "kmDBDataSet.h"
#include "kmLang.h"
#include "kmRtlFormat.h"
#include "kmSharedLibLoad.h"
#include "KMStrUtils.h"

#include <libpq-fe.h>
#include <mysql.h>

#include <QAtomicInt>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlQuery>
#include <algorithm>
#include <dlfcn.h>

EDatabaseError::EDatabaseError(const QString& Message, const QString& ServerMessage,
                               const QString& NativeError)
    : Exception(Message), FServerMessage(ServerMessage), FNativeError(NativeError)
{
}

EDBLoginCancelled::EDBLoginCancelled() : EDatabaseError(GetLangStrDef(60850, QStringLiteral("Login cancelled"))) {}

namespace {

QAtomicInt ConnectionCounter;

// Messages raised in more than one place, in the words of the language pack in use.
QString ReadOnlyFailed(const QString& Target)
{
    return Format(GetLangStrDef(60863, QStringLiteral("Cannot make the connection to %s read-only")), {Target});
}

QString CannotStartTransaction() { return GetLangStrDef(60865, QStringLiteral("Cannot start a transaction")); }

QString NoTransaction() { return GetLangStrDef(60867, QStringLiteral("No transaction is active on this connection")); }

QString ChangesRolledBack() { return GetLangStrDef(60871, QStringLiteral("its changes were rolled back")); }

const QString QODBC = QStringLiteral("QODBC");

// Words reserved in most SQL dialects; such a name is quoted even when it looks plain.
bool IsReservedWord(const QString& W)
{
    static const QStringList Words = {
        QStringLiteral("all"), QStringLiteral("and"), QStringLiteral("as"), QStringLiteral("by"),
        QStringLiteral("case"), QStringLiteral("check"), QStringLiteral("column"),
        QStringLiteral("constraint"), QStringLiteral("create"), QStringLiteral("cross"),
        QStringLiteral("default"), QStringLiteral("delete"), QStringLiteral("desc"),
        QStringLiteral("distinct"), QStringLiteral("drop"), QStringLiteral("else"),
        QStringLiteral("end"), QStringLiteral("from"), QStringLiteral("full"),
        QStringLiteral("grant"), QStringLiteral("group"), QStringLiteral("having"),
        QStringLiteral("in"), QStringLiteral("index"), QStringLiteral("inner"),
        QStringLiteral("insert"), QStringLiteral("into"), QStringLiteral("is"),
        QStringLiteral("join"), QStringLiteral("key"), QStringLiteral("left"),
        QStringLiteral("like"), QStringLiteral("limit"), QStringLiteral("not"),
        QStringLiteral("null"), QStringLiteral("on"), QStringLiteral("or"),
        QStringLiteral("order"), QStringLiteral("outer"), QStringLiteral("primary"),
        QStringLiteral("references"), QStringLiteral("right"), QStringLiteral("select"),
        QStringLiteral("set"), QStringLiteral("table"), QStringLiteral("then"),
        QStringLiteral("to"), QStringLiteral("union"), QStringLiteral("unique"),
        QStringLiteral("update"), QStringLiteral("user"), QStringLiteral("using"),
        QStringLiteral("values"), QStringLiteral("view"), QStringLiteral("when"),
        QStringLiteral("where"), QStringLiteral("with")};
    return Words.contains(W, Qt::CaseInsensitive);
}

struct TQuoteChars {
    QChar Open;
    QChar Close;
};

TQuoteChars QuoteCharsOf(TDBDrv Drv)
{
    switch (DBDrvQuoteStyle(Drv, false)) {
    case qsBackQuotes: return {u'`', u'`'};
    case qsBrackets: return {u'[', u']'};
    default: return {u'"', u'"'};
    }
}

// Seconds a connection attempt to a server waits for its answer.
constexpr int ServerConnectTimeout = 30;

// mysql_options() and the number of its MYSQL_OPT_LOCAL_INFILE option, the same in the
// MariaDB and MySQL client libraries; taken from the library the Qt driver loaded, so that the
// program does not link a client library of its own.
using TMySqlOptions = int (*)(void* Handle, int Option, const void* Arg);
constexpr int MySqlOptLocalInfile = 8;

TMySqlOptions MySqlOptionsFunction()
{
    for (const char* Lib : {"libmariadb.so.3", "libmysqlclient.so.21", "libmysqlclient.so.18"}) {
        if (void* H = ::dlopen(Lib, RTLD_NOW | RTLD_NOLOAD)) {
            auto* F = reinterpret_cast<TMySqlOptions>(::dlsym(H, "mysql_options"));
            ::dlclose(H);
            if (F)
                return F;
        }
    }
    return nullptr;
}

} // namespace

bool DisableMySqlLocalInfile(const QVariant& Handle)
{
    const QByteArray Type = Handle.isValid() ? QByteArray(Handle.typeName()) : QByteArray();
    if (!Type.endsWith('*') || !(Type.startsWith("MYSQL") || Type.contains("st_mysql")))
        return false;
    void* Mysql = *static_cast<void* const*>(Handle.data());
    const TMySqlOptions Options = MySqlOptionsFunction();
    if (!Mysql || !Options)
        return false;
    const unsigned int Off = 0;
    return Options(Mysql, MySqlOptLocalInfile, &Off) == 0;
}

bool DisableMySqlMultiStatements(const QVariant& Handle)
{
    const QByteArray Type = Handle.isValid() ? QByteArray(Handle.typeName()) : QByteArray();
    if (!Type.endsWith('*') || !(Type.startsWith("MYSQL") || Type.contains("st_mysql")))
        return false;
    auto* Mysql = *static_cast<MYSQL* const*>(Handle.data());
    return Mysql && mysql_set_server_option(Mysql, MYSQL_OPTION_MULTI_STATEMENTS_OFF) == 0;
}

namespace {

PGconn* PgHandleOf(const QSqlDatabase& Db)
{
    if (!Db.isValid() || !Db.driver())
        return nullptr;
    // Qt's PostgreSQL driver names its handle by the library's struct.
    const QVariant H = Db.driver()->handle();
    const char* Type = H.typeName();
    if (qstrcmp(Type, "PGconn*") == 0 || qstrcmp(Type, "pg_conn*") == 0)
        return *static_cast<PGconn* const*>(H.data());
    return nullptr;
}

} // namespace

QString QtPgPreparedText(const QString& SQL)
{
    // Qt turns every ":name" (not behind another ":") and then every "?" outside its idea of
    // quotes ("'", '"', "`") into "$1", "$2", ... before it prepares a text, whatever the
    // server makes of the text around them.
    const auto NameChar = [](QChar C) {
        const char16_t U = C.unicode();
        return (U >= 'a' && U <= 'z') || (U >= 'A' && U <= 'Z') || (U >= '0' && U <= '9') || U == '_';
    };
    QString R;
    R.reserve(SQL.size() + 8);
    QChar Closing;
    int Count = 0;
    for (qsizetype I = 0; I < SQL.size(); ++I) {
        const QChar C = SQL[I];
        if (!Closing.isNull()) {
            if (C == Closing)
                Closing = QChar();
            R += C;
        } else if (C == u'?') {
            R += QLatin1Char('$') + QString::number(++Count);
        } else if (C == u':' && (I == 0 || SQL[I - 1] != u':') && I + 1 < SQL.size() && NameChar(SQL[I + 1])) {
            while (I + 1 < SQL.size() && NameChar(SQL[I + 1]))
                ++I;
            R += QLatin1Char('$') + QString::number(++Count);
        } else {
            if (C == u'\'' || C == u'"' || C == u'`')
                Closing = C;
            R += C;
        }
    }
    return R;
}

void TKMConnection::CheckOneStatement(const QString& SQL)
{
    if (QtDriverName() != QLatin1String("QPSQL"))
        return;
    PGconn* Conn = PgHandleOf(SqlDatabase());
    if (!Conn)
        throw EDatabaseError(CannotExecuteStatement());
    // A server that reads a backslash in a plain string as an escape reads such a text other
    // than the check did: refused.
    const char* Conforming = PQparameterStatus(Conn, "standard_conforming_strings");
    if (SQL.contains(QLatin1Char('\\')) && !(Conforming && qstrcmp(Conforming, "on") == 0))
        throw EDatabaseError(CannotExecuteStatement() + QStringLiteral(": ") +
                             GetLangStrDef(61203, QStringLiteral("the server reads a backslash in a string as an escape "
                                                                 "(standard_conforming_strings is off), and the text "
                                                                 "holds one")));
    // The unnamed statement: it is replaced by the next one and never run here.
    PGresult* R = PQprepare(Conn, "", SQL.toUtf8().constData(), 0, nullptr);
    const bool Ok = R && PQresultStatus(R) == PGRES_COMMAND_OK;
    QString Server;
    if (!Ok) {
        const char* M = R ? PQresultErrorMessage(R) : PQerrorMessage(Conn);
        Server = QString::fromUtf8(M ? M : "").trimmed();
    }
    PQclear(R);
    if (!Ok)
        throw EDatabaseError(Server.isEmpty() ? CannotExecuteStatement()
                                              : CannotExecuteStatement() + QStringLiteral(": ") + Server,
                             Server, QString());
}

// --- quoting and driver mapping ---------------------------------------------------------------

QString QuoteSQLName(const QString& Name, TDBDrv Drv)
{
    const TQuoteChars Q = QuoteCharsOf(Drv);
    QString Inner = Name;
    Inner.replace(Q.Close, QString(2, Q.Close));
    return Q.Open + Inner + Q.Close;
}

QStringList SplitTableRef(const QString& Name, TDBDrv Drv)
{
    const TQuoteChars Q = QuoteCharsOf(Drv);
    QStringList Parts;
    QString Cur;
    bool InQuote = false;
    for (qsizetype i = 0; i < Name.size(); ++i) {
        const QChar C = Name[i];
        if (!InQuote && C == Q.Open && Cur.isEmpty())
            InQuote = true;
        else if (InQuote && C == Q.Close) {
            if (i + 1 < Name.size() && Name[i + 1] == Q.Close) {
                Cur += C;
                ++i;
            } else
                InQuote = false;
        } else if (!InQuote && C == u'.') {
            Parts << Cur;
            Cur.clear();
            continue;
        }
        Cur += C;
    }
    Parts << Cur;
    return Parts;
}

QString QuoteTableRef(const QString& Name, TDBDrv Drv)
{
    static const QRegularExpression Plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QStringList Out;
    for (const QString& P : SplitTableRef(Name, Drv)) {
        if (IsQuotedIdentifier(P, DBDrvQuoteStyle(Drv, false)) || (Plain.match(P).hasMatch() && !IsReservedWord(P)))
            Out << P;
        else
            Out << QuoteSQLName(P, Drv);
    }
    return Out.join(u'.');
}

QString DBDrvToQtDriver(TDBDrv Drv, TDbEngine Engine)
{
    if (Engine == dbtADO)
        return QODBC;
    switch (Drv) {
    case ddPGSQL: return QStringLiteral("QPSQL");
    case ddMYSQL: return QStringLiteral("QMYSQL");
    case ddSQLite: return QStringLiteral("QSQLITE");
    case ddIB:
    case ddFB: return QStringLiteral("QIBASE");
    default: return {};
    }
}

QStringList OdbcDriverWords(TDBDrv Drv)
{
    switch (Drv) {
    case ddMSSQL:
    case ddMSSQLCE:
        return {QStringLiteral("ODBC Driver 18 for SQL Server"), QStringLiteral("ODBC Driver 17 for SQL Server"),
                QStringLiteral("SQL Server"), QStringLiteral("FreeTDS")};
    case ddSYBASE: return {QStringLiteral("Adaptive Server"), QStringLiteral("Sybase"), QStringLiteral("FreeTDS")};
    case ddORA: return {QStringLiteral("Oracle")};
    case ddDB2: return {QStringLiteral("DB2")};
    case ddSQLAnywhere: return {QStringLiteral("SQL Anywhere")};
    case ddAdvantageDB: return {QStringLiteral("Advantage")};
    case ddINFORMIX: return {QStringLiteral("Informix")};
    case ddACCESS: return {QStringLiteral("Microsoft Access"), QStringLiteral("MDBTools")};
    case ddIngres: return {QStringLiteral("Ingres")};
    case ddTeradata: return {QStringLiteral("Teradata")};
    case ddPervasive: return {QStringLiteral("Pervasive")};
    case ddSQLBase: return {QStringLiteral("SQLBase")};
    default: return {};
    }
}

QStringList InstalledOdbcDrivers()
{
    QStringList R;
    GetODBCDriverList(R);
    return R;
}

QString FindInstalledOdbcDriver(const QStringList& Words)
{
    const QStringList Installed = InstalledOdbcDrivers();
    for (const QString& W : Words)
        for (const QString& D : Installed)
            if (D.contains(W, Qt::CaseInsensitive))
                return D;
    return {};
}

QString OdbcValue(const QString& V)
{
    static const QRegularExpression Special(QStringLiteral("[;{}=]|^\\s|\\s$"));
    if (!Special.match(V).hasMatch())
        return V;
    QString Inner = V;
    Inner.replace(u'}', QLatin1String("}}"));
    return u'{' + Inner + u'}';
}

void CheckOdbcConnectionString(const QString& ConnectionString)
{
    // A description may come with a report received from someone else: the driver manager
    // loads whatever library a DRIVER item names by path, and some drivers load extensions or
    // read and write files named in the string. Only drivers registered by name are used.
    static const QStringList LoadingKeys = {QStringLiteral("LoadExt"), QStringLiteral("FILEDSN"),
                                            QStringLiteral("SAVEFILE"), QStringLiteral("PLUGIN_DIR"),
                                            QStringLiteral("PLUGIN-DIR")};
    QStringList Installed;
    bool HaveInstalled = false;
    for (const kmConnStr::TItem& Item : kmConnStr::Items(ConnectionString)) {
        if (LoadingKeys.contains(Item.Key, Qt::CaseInsensitive))
            throw EDatabaseError(Format(GetLangStrDef(60851, QStringLiteral("The ODBC option \"%s\" is not accepted in a "
                                                                            "connection description: it makes the driver "
                                                                            "load or write a file")),
                                        {Item.Key}));
        if (Item.Key.compare(QLatin1String("DRIVER"), Qt::CaseInsensitive) != 0)
            continue;
        if (!HaveInstalled) {
            Installed = InstalledOdbcDrivers();
            HaveInstalled = true;
        }
        if (!Installed.contains(Item.Value.trimmed(), Qt::CaseInsensitive))
            throw EDatabaseError(Format(GetLangStrDef(60852, QStringLiteral("The ODBC driver \"%s\" is not registered with "
                                                                            "the ODBC driver manager; only drivers registered "
                                                                            "by name (odbcinst.ini) are used")),
                                        {Item.Value}));
    }
}

void RefuseQtFileDsn(const QString& DatabaseName)
{
    // Qt's ODBC driver puts "FILEDSN=" in front of any name that holds ".dsn", so that the
    // driver manager reads that file for the driver to load: refused like a FILEDSN item.
    if (DatabaseName.contains(QLatin1String(".dsn"), Qt::CaseInsensitive))
        throw EDatabaseError(Format(GetLangStrDef(60851, QStringLiteral("The ODBC option \"%s\" is not accepted in a "
                                                                        "connection description: it makes the driver "
                                                                        "load or write a file")),
                                    {QStringLiteral("FILEDSN")}));
}

// --- TKMConnection ----------------------------------------------------------------------------

TKMConnection::TKMConnection(QObject* Owner)
    : QObject(Owner),
      FConnectionName(QStringLiteral("kmconn_%1").arg(ConnectionCounter.fetchAndAddRelaxed(1) + 1))
{
}

TKMConnection::~TKMConnection()
{
    try {
        Close();
    } catch (...) {
        // A failing disconnect cannot be reported from a destructor; the handle is gone anyway.
    }
    for (TDataSet* DS : std::vector<TDataSet*>(FDataSets))
        DS->ConnectionDestroyed();
}

bool TKMConnection::Connected() const { return FOpen; }

QSqlDatabase TKMConnection::SqlDatabase() const
{
    return FOpen ? QSqlDatabase::database(FConnectionName, false) : QSqlDatabase();
}

QString TKMConnection::QtDriverName() const
{
    const QString D = DBDrvToQtDriver(FDBDrv, FDbEngine);
    if (!D.isEmpty())
        return D;
    if (!OdbcDriverWords(FDBDrv).isEmpty())
        return QODBC;
    const QString Kind = DBDrvDisplayName(FDBDrv).isEmpty() ? DBDrvToStr(FDBDrv) : DBDrvDisplayName(FDBDrv);
    throw EDatabaseError(Format(GetLangStrDef(60853, QStringLiteral("Databases of the kind \"%s\" cannot be opened through "
                                                                    "a database connection")),
                                {Kind.isEmpty() ? GetLangStrDef(60854, QStringLiteral("unknown")) : Kind}));
}

QString TKMConnection::OdbcConnectionString(bool WithLogin) const
{
    // QODBC takes a text with "DRIVER=" or "SERVER=" as a whole connection string and puts
    // "DSN=" in front of anything else; it appends UID and PWD itself (see Open).
    const bool Direct = FDbEngine == dbtADO || OdbcDriverWords(FDBDrv).isEmpty();
    if (Direct) {
        static const QRegularExpression Whole(QStringLiteral("(DRIVER|SERVER)\\s*="), QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression DsnPrefix(QStringLiteral("^\\s*DSN\\s*="), QRegularExpression::CaseInsensitiveOption);
        if (!IsODBCAvailable())
            throw EDatabaseError(ODBCNotAvailableMessage());
        // An ADO connection string names an OLE DB provider: its ODBC equivalent is used.
        QString Target = FDatabase;
        if (FDbEngine == dbtADO && Target.contains(u'=')) {
            try {
                Target = ADOToODBCConnectionString(Target);
            } catch (const EADOError& E) {
                throw EDatabaseError(E.Message());
            }
        }
        if (WithLogin && (!FUserName.isEmpty() || !FPassword.isEmpty())) {
            if (!Target.contains(u'='))
                Target = QStringLiteral("DSN=") + OdbcValue(Target) + u';';
            Target = SetConnectionStringLogin(Target, FUserName, FPassword, !FUserName.isEmpty(), !FPassword.isEmpty());
        }
        // The MariaDB driver refuses a string that ends with an empty item.
        while (Target.endsWith(u';'))
            Target.chop(1);
        CheckOdbcConnectionString(Target);
        if (!Whole.match(Target).hasMatch())
            Target.remove(DsnPrefix);
        RefuseQtFileDsn(Target);
        return Target;
    }
    QString Driver = FOdbcDriver;
    if (Driver.isEmpty()) {
        const QStringList Words = OdbcDriverWords(FDBDrv);
        Driver = FindInstalledOdbcDriver(Words);
        if (Driver.isEmpty())
            throw EDatabaseError(Format(GetLangStrDef(60855, QStringLiteral("No ODBC driver for %s is installed (looked for a "
                                                                            "driver named like: %s)")),
                                        {DBDrvDisplayName(FDBDrv), Words.join(QLatin1String(", "))}));
    }
    QString S = QStringLiteral("DRIVER={%1}").arg(QString(Driver).replace(u'}', QLatin1String("}}")));
    if (!FServer.isEmpty())
        S += QStringLiteral(";SERVER=") + OdbcValue(FServer);
    if (FPort > 0)
        S += QStringLiteral(";PORT=%1").arg(FPort);
    if (!FDatabase.isEmpty())
        S += (FDBDrv == ddACCESS ? QStringLiteral(";DBQ=") : QStringLiteral(";DATABASE=")) + OdbcValue(FDatabase);
    RefuseQtFileDsn(S);
    return S;
}

QString TKMConnection::DescribeTarget() const
{
    QString Kind = DBDrvDisplayName(FDBDrv);
    if (FDbEngine == dbtADO || Kind.isEmpty())
        Kind = QStringLiteral("ODBC");
    QString T;
    if (FDatabase.contains(u'=') && (FDbEngine == dbtADO || QtDriverName() == QODBC))
        T = Format(GetLangStrDef(60856, QStringLiteral("%s connection string")), {Kind});  // may hold a password: not shown
    else
        T = Format(GetLangStrDef(60857, QStringLiteral("%s database \"%s\"")), {Kind, FDatabase});
    if (!FServer.isEmpty())
        T = FPort > 0 ? Format(GetLangStrDef(60859, QStringLiteral("%s on %s:%d")), {T, FServer, FPort})
                      : Format(GetLangStrDef(60858, QStringLiteral("%s on %s")), {T, FServer});
    return T;
}

QString TKMConnection::MoreThanOneStatement()
{
    return GetLangStrDef(61200, QStringLiteral("The text holds more than one statement; only one statement is run at a "
                                               "time, so it was not run"));
}

QString TKMConnection::CannotExecuteStatement()
{
    return GetLangStrDef(60874, QStringLiteral("Cannot execute the statement"));
}

void TKMConnection::RaiseError(const QString& Context, const QSqlError& Error)
{
    QString Server = Error.databaseText().trimmed();
    // SQLite names a second statement in a text "not an error": Qt's driver refuses to run it
    // with the code of a misuse (21) and a text of its own that a translation may change.
    if (Server.compare(QLatin1String("not an error"), Qt::CaseInsensitive) == 0 &&
        Error.nativeErrorCode() == QLatin1String("21"))
        Server = MoreThanOneStatement();
    if (Server.isEmpty())
        Server = Error.driverText().trimmed();
    QString Message = Context;
    if (!Server.isEmpty())
        Message = Context.isEmpty() ? Server : Context + QStringLiteral(": ") + Server;
    throw EDatabaseError(Message, Server, Error.nativeErrorCode());
}

void TKMConnection::Open()
{
    if (FOpen)
        return;
    if (BeforeConnect)
        BeforeConnect(this);
    if (FLoginPrompt && OnLogin) {
        QString User = FUserName;
        QString Pw = FPassword;
        bool Cancelled = false;
        OnLogin(this, User, Pw, Cancelled);
        if (Cancelled)
            throw EDBLoginCancelled();
        FUserName = User;
        FPassword = Pw;
    }
    const QString Driver = QtDriverName();
    // The client library is loaded here, before Qt's driver would: a missing one is named in
    // the message instead of the driver's "not loaded".
    if (Driver == QLatin1String("QPSQL"))
        RequireSharedLib<EDatabaseError>(PgClientLib(), QStringLiteral("PostgreSQL"));
    else if (Driver == QLatin1String("QMYSQL"))
        RequireSharedLib<EDatabaseError>(MySqlClientLib(), QStringLiteral("MySQL"));
    else if (Driver == QLatin1String("QIBASE"))
        RequireSharedLib<EDatabaseError>(FbClientLib(), FDBDrv == ddIB ? QStringLiteral("InterBase")
                                                                        : QStringLiteral("Firebird"));
    if (!QSqlDatabase::isDriverAvailable(Driver))
        throw EDatabaseError(Format(GetLangStrDef(60860, QStringLiteral("The database driver %s is not installed")), {Driver}));
    QSqlError Failure;
    {
        QSqlDatabase Db = QSqlDatabase::addDatabase(Driver, FConnectionName);
        if (Driver == QODBC && FDbEngine == dbtADO) {
            // The login is part of the connection string, where it cannot be read as more items.
            Db.setDatabaseName(OdbcConnectionString(true));
        } else if (Driver == QODBC) {
            Db.setDatabaseName(OdbcConnectionString());
            // QODBC appends these as UID= and PWD= without quoting them.
            Db.setUserName(FUserName.isEmpty() ? QString() : OdbcValue(FUserName));
            Db.setPassword(FPassword.isEmpty() ? QString() : OdbcValue(FPassword));
        } else {
            if (!FServer.isEmpty())
                Db.setHostName(FServer);
            if (FPort > 0)
                Db.setPort(FPort);
            Db.setDatabaseName(FDatabase);
            Db.setUserName(FUserName);
            Db.setPassword(FPassword);
        }
        QString Options = FOptions;
        // MySQL counts changed rows unless told to count matched ones; writing a record back
        // checks that its statement matched exactly one.
        if (Driver == QLatin1String("QMYSQL") && !Options.contains(QLatin1String("CLIENT_FOUND_ROWS"), Qt::CaseInsensitive))
            Options = Options.isEmpty() ? QStringLiteral("CLIENT_FOUND_ROWS") : Options + QStringLiteral(";CLIENT_FOUND_ROWS");
        // A server that does not answer ends the attempt after a while rather than never (an
        // unattended run waits for nobody); a timeout of the description's own stands.
        if (Driver == QLatin1String("QPSQL") && !Options.contains(QLatin1String("connect_timeout"), Qt::CaseInsensitive))
            Options = Options.isEmpty() ? QStringLiteral("connect_timeout=%1").arg(ServerConnectTimeout)
                                        : Options + QStringLiteral(";connect_timeout=%1").arg(ServerConnectTimeout);
        if (Driver == QLatin1String("QMYSQL") && !Options.contains(QLatin1String("CONNECT_TIMEOUT"), Qt::CaseInsensitive))
            Options += QStringLiteral(";MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(ServerConnectTimeout);
        if (FReadOnly && Driver == QLatin1String("QSQLITE"))
            Options = Options.isEmpty() ? QStringLiteral("QSQLITE_OPEN_READONLY") : Options + QStringLiteral(";QSQLITE_OPEN_READONLY");
        if (FReadOnly && Driver == QODBC)
            Options = Options.isEmpty() ? QStringLiteral("SQL_ATTR_ACCESS_MODE=SQL_MODE_READ_ONLY")
                                        : Options + QStringLiteral(";SQL_ATTR_ACCESS_MODE=SQL_MODE_READ_ONLY");
        Db.setConnectOptions(Options);
        if (!Db.open())
            Failure = Db.lastError();
    }
    if (Failure.isValid()) {
        QSqlDatabase::removeDatabase(FConnectionName);
        RaiseError(Format(GetLangStrDef(60861, QStringLiteral("Cannot connect to %s")), {DescribeTarget()}), Failure);
    }
    try {
        SecureSession(Driver);
    } catch (...) {
        QSqlDatabase::database(FConnectionName, false).close();
        QSqlDatabase::removeDatabase(FConnectionName);
        throw;
    }
    FOpen = true;
    FInTransaction = false;
    if (AfterConnect)
        AfterConnect(this);
}

void TKMConnection::SecureSession(const QString& Driver)
{
    QSqlDatabase Db = QSqlDatabase::database(FConnectionName, false);
    if (Driver == QLatin1String("QMYSQL")) {
        // The client library answers a server's request for a local file ("LOAD DATA LOCAL
        // INFILE") by sending it; a statement from a template, or a hostile server, could read
        // any file of the user that way. Qt has no option for it, so it is switched off on the
        // client handle before any statement of ours runs.
        if (!DisableMySqlLocalInfile(Db.driver()->handle()))
            throw EDatabaseError(Format(GetLangStrDef(60862, QStringLiteral("Cannot connect to %s: the MySQL client library "
                                                                            "does not let local file transfers be switched off")),
                                        {DescribeTarget()}));
        // Qt's driver asks for several statements in one text; the server is told to take one
        // only, so that a statement can never carry a second one behind a ";".
        if (!DisableMySqlMultiStatements(Db.driver()->handle()))
            throw EDatabaseError(Format(GetLangStrDef(61201, QStringLiteral("Cannot connect to %s: the server does not let "
                                                                            "several statements in one text be switched off")),
                                        {DescribeTarget()}));
    }
    if (!FReadOnly)
        return;
    if (Driver == QLatin1String("QIBASE")) {
        if (!Db.transaction())
            RaiseError(ReadOnlyFailed(DescribeTarget()), Db.lastError());
        FHeldTransaction = true;
        return;
    }
    QString SQL;
    if (Driver == QLatin1String("QPSQL"))
        SQL = QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY");
    else if (Driver == QLatin1String("QMYSQL"))
        SQL = QStringLiteral("SET SESSION TRANSACTION READ ONLY");
    if (SQL.isEmpty())
        return;
    QSqlQuery Q(Db);
    if (!Q.exec(SQL)) {
        const QSqlError E = Q.lastError();
        RaiseError(ReadOnlyFailed(DescribeTarget()), E);
    }
}

void TKMConnection::Close()
{
    if (!FOpen)
        return;
    if (BeforeDisconnect)
        BeforeDisconnect(this);
    FPendingFetches.clear();
    for (TDataSet* DS : std::vector<TDataSet*>(FDataSets))
        DS->ConnectionClosing();
    {
        QSqlDatabase Db = QSqlDatabase::database(FConnectionName, false);
        // Work that was never committed is not kept.
        if (FInTransaction || FHeldTransaction)
            Db.rollback();
        Db.close();
    }
    QSqlDatabase::removeDatabase(FConnectionName);
    FOpen = false;
    FInTransaction = false;
    FHeldTransaction = false;
    if (AfterDisconnect)
        AfterDisconnect(this);
}

void TKMConnection::StartTransaction()
{
    if (!FOpen)
        Open();
    if (FInTransaction)
        throw EDatabaseError(GetLangStrDef(60864, QStringLiteral("A transaction is already active on this connection")));
    FinishPendingFetches();
    QSqlDatabase Db = SqlDatabase();
    ++FTransactionGeneration;
    if (FHeldTransaction) {
        // The held transaction serves: what runs in it is rolled back all the same.
        FInTransaction = true;
        return;
    }
    if (!Db.transaction())
        RaiseError(CannotStartTransaction(), Db.lastError());
    FInTransaction = true;
}

void TKMConnection::RestartHeldTransaction()
{
    QSqlDatabase Db = SqlDatabase();
    Db.rollback();
    if (!Db.transaction()) {
        const QSqlError E = Db.lastError();
        Close();
        RaiseError(GetLangStrDef(60866, QStringLiteral("Cannot start a transaction; the connection was closed")), E);
    }
}

void TKMConnection::Commit()
{
    if (!FInTransaction)
        throw EDatabaseError(NoTransaction());
    FinishPendingFetches();
    ++FTransactionGeneration;
    if (FHeldTransaction) {
        FInTransaction = false;
        RestartHeldTransaction();
        throw EDatabaseError(Format(GetLangStrDef(60868, QStringLiteral("Cannot commit the transaction: the connection is "
                                                                        "read-only; %s")),
                                    {ChangesRolledBack()}));
    }
    QSqlDatabase Db = SqlDatabase();
    if (!Db.commit()) {
        const QSqlError E = Db.lastError();
        FInTransaction = false;
        RaiseError(Format(GetLangStrDef(60869, QStringLiteral("Cannot commit the transaction; %s")), {DiscardFailedCommit()}), E);
    }
    FInTransaction = false;
}

void TKMConnection::Rollback()
{
    if (!FInTransaction)
        throw EDatabaseError(NoTransaction());
    FinishPendingFetches();
    FInTransaction = false;
    ++FTransactionGeneration;
    if (FHeldTransaction) {
        RestartHeldTransaction();
        return;
    }
    QSqlDatabase Db = SqlDatabase();
    if (!Db.rollback())
        RaiseError(GetLangStrDef(60870, QStringLiteral("Cannot roll back the transaction")), Db.lastError());
}

bool TKMConnection::BeginStatementTransaction()
{
    // Qt's InterBase driver commits a statement run outside a transaction by itself and does
    // not report a commit that fails (as DDL under concurrent changes can); such a statement
    // runs in a transaction of its own whose commit is checked.
    if (FInTransaction || FHeldTransaction || QtDriverName() != QLatin1String("QIBASE"))
        return false;
    ++FTransactionGeneration;
    QSqlDatabase Db = SqlDatabase();
    if (!Db.transaction())
        RaiseError(CannotStartTransaction(), Db.lastError());
    return true;
}

void TKMConnection::EndStatementTransaction(bool Began, bool Ok)
{
    if (!Began)
        return;
    ++FTransactionGeneration;
    QSqlDatabase Db = SqlDatabase();
    if (!Ok) {
        Db.rollback();
        return;
    }
    if (!Db.commit()) {
        const QSqlError E = Db.lastError();
        RaiseError(Format(GetLangStrDef(60873, QStringLiteral("Cannot commit the statement; %s")), {DiscardFailedCommit()}), E);
    }
}

QString TKMConnection::DiscardFailedCommit()
{
    // A transaction whose commit failed is rolled back. Qt's InterBase driver lets go of such a
    // transaction without ending it; the client library still holds it, and it is rolled back
    // there. Should that fail as well, the connection, whose locks stay with that transaction, is
    // closed so that it is not used further.
    const bool Firebird = QtDriverName() == QLatin1String("QIBASE");
    if ((Firebird && FbRollbackFailedCommit()) || SqlDatabase().rollback())
        return ChangesRolledBack();
    Close();
    return GetLangStrDef(60872, QStringLiteral("its changes are not kept and the connection was closed"));
}

qint64 TKMConnection::ExecSQL(const QString& SQL)
{
    if (!FOpen)
        Open();
    FinishPendingFetches();
    if (!FInTransaction && !FHeldTransaction && QtDriverName() == QLatin1String("QIBASE")) {
        // Outside a transaction the statement gets one of its own through the client library:
        // Qt's driver would let go of a transaction whose commit failed (as DDL meeting
        // concurrent DDL does) without ending it, and its locks would then block every later
        // DDL on the database until the process ends.
        const TFbExecResult R = FbExecInOwnTransaction(SqlDatabase().driver()->handle(), SQL);
        if (!R.Ok)
            throw EDatabaseError(CannotExecuteStatement() + QStringLiteral(": ") + R.Error, R.Error);
        return R.Rows;
    }
    const bool Own = BeginStatementTransaction();
    qint64 Rows = -1;
    {
        QSqlQuery Q(SqlDatabase());
        if (!Q.exec(SQL)) {
            const QSqlError E = Q.lastError();
            Q.clear();
            EndStatementTransaction(Own, false);
            RaiseError(CannotExecuteStatement(), E);
        }
        Rows = Q.numRowsAffected();
    }
    EndStatementTransaction(Own, true);
    return Rows;
}

QVariant TKMConnection::ExecReadOnlyStatement(const QString& SQL)
{
    QSqlQuery Q(SqlDatabase());
    if (!Q.exec(SQL)) {
        const QSqlError E = Q.lastError();
        RaiseError(GetLangStrDef(60875, QStringLiteral("Cannot run the statement read-only")), E);
    }
    return Q.next() ? Q.value(0) : QVariant();
}

bool TKMConnection::ReadOnlyStatements(QStringList& Begin, QStringList& End)
{
    const QString Driver = QtDriverName();
    if (FReadOnly || !(Driver == QLatin1String("QSQLITE") || Driver == QLatin1String("QPSQL")
                       || (Driver == QLatin1String("QMYSQL") && !FInTransaction)))
        return false;
    if (Driver == QLatin1String("QSQLITE")) {
        const bool Was = ExecReadOnlyStatement(QStringLiteral("PRAGMA query_only")).toInt() != 0;
        Begin << QStringLiteral("PRAGMA query_only = 1");
        End << QStringLiteral("PRAGMA query_only = %1").arg(Was ? 1 : 0);
    } else if (FInTransaction) {
        // A savepoint ends what the statements did to the transaction, its read-only setting
        // with it.
        Begin << QStringLiteral("SAVEPOINT km_read_only") << QStringLiteral("SET LOCAL transaction_read_only = on");
        End << QStringLiteral("ROLLBACK TO SAVEPOINT km_read_only") << QStringLiteral("RELEASE SAVEPOINT km_read_only");
    } else {
        Begin << QStringLiteral("START TRANSACTION READ ONLY");
        End << QStringLiteral("ROLLBACK");
    }
    return true;
}

void TKMConnection::RunReadOnly(const std::function<void()>& Work)
{
    if (!FOpen)
        Open();
    FinishPendingFetches();
    QStringList Begin, End;
    if (!ReadOnlyStatements(Begin, End)) {
        Work();
        return;
    }
    for (const QString& SQL : Begin)
        ExecReadOnlyStatement(SQL);
    try {
        Work();
    } catch (...) {
        FinishPendingFetches();
        for (const QString& SQL : End)
            QSqlQuery(SqlDatabase()).exec(SQL);
        throw;
    }
    FinishPendingFetches();
    for (const QString& SQL : End)
        ExecReadOnlyStatement(SQL);
}

void TKMConnection::BeginReadOnlyFor(TDataSet* DS)
{
    if (!FOpen)
        Open();
    // Whatever still reads on the connection ends first (its own read-only session with it).
    FinishPendingFetches();
    QStringList Begin, End;
    if (!ReadOnlyStatements(Begin, End))
        return;
    for (const QString& SQL : Begin)
        ExecReadOnlyStatement(SQL);
    FReadOnlyOwner = DS;
    FReadOnlyEnd = End;
}

void TKMConnection::EndReadOnlyFor(TDataSet* DS) noexcept
{
    if (!DS || FReadOnlyOwner != DS)
        return;
    FReadOnlyOwner = nullptr;
    const QStringList End = std::exchange(FReadOnlyEnd, QStringList());
    if (!FOpen)
        return;
    for (const QString& SQL : End) {
        try {
            QSqlQuery(SqlDatabase()).exec(SQL);
        } catch (...) {
        }
    }
}

void TKMConnection::FinishPendingFetches(TDataSet* Except)
{
    for (TDataSet* DS : std::vector<TDataSet*>(FPendingFetches))
        if (DS != Except)
            DS->FetchAll();
}

void TKMConnection::AttachDataSet(TDataSet* DS)
{
    if (std::find(FDataSets.begin(), FDataSets.end(), DS) == FDataSets.end())
        FDataSets.push_back(DS);
}

void TKMConnection::DetachDataSet(TDataSet* DS)
{
    std::erase(FDataSets, DS);
    RemovePendingFetch(DS);
    EndReadOnlyFor(DS);
}

void TKMConnection::AddPendingFetch(TDataSet* DS)
{
    if (std::find(FPendingFetches.begin(), FPendingFetches.end(), DS) == FPendingFetches.end())
        FPendingFetches.push_back(DS);
}

void TKMConnection::RemovePendingFetch(TDataSet* DS) { std::erase(FPendingFetches, DS); }
