/*
 * Makes new, empty database files and recognises SQLite files by their first bytes. A local
 * creation runs in three steps that share one TCreateTarget: PlanTarget picks the path to work on,
 * the database is made there, and Commit renames it over the old file when there was one.
 * InterBase and Firebird databases are made by a CREATE DATABASE statement sent through the client
 * library, if wanted in a loop that asks for user and password; SQLite ones through a short-lived
 * Qt connection. Failures are raised as EDatabaseCreateError, while false means that the target
 * was taken or the prompt cancelled.
 */
#include "kmFDUtils.h"
#include "kmFbClient.h"

#include "kmFileUtils.h"
#include "kmLang.h"
#include "kmRtlCodecs.h"
#include "kmRtlFormat.h"
#include "kmSharedLibLoad.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QUuid>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Where a new database is made before it takes the target's name: a fresh file name in the
// target's folder (so that the rename stays within one file system), or the target itself
// when nothing is there. False when the target exists and is not to be replaced.
struct TCreateTarget {
    QString Final;
    // The path the database is really created at; it differs from Final only while Replacing is
    // true.
    QString Work;
    // Set only when an old file stands at Final. Commit and Discard do nothing while it is false.
    bool Replacing = false;
};

// WorkMustNotExist chooses how the working name is made: true gives just an unused name
// (/data/a.fdb becomes /data/.a.fdb.<32 hex digits>.tmp), false creates an empty temporary file
// there at once, which SQLite accepts as a new database.
bool PlanTarget(const QString& FileName, bool Replace, bool WorkMustNotExist, TCreateTarget& T)
{
    T.Final = FileName;
    T.Work = FileName;
    const QFileInfo Info(FileName);
    // exists() follows links and is false for a dangling one; the second test makes such a link
    // count as a taken name.
    if (!Info.exists() && !Info.isSymLink())
        return true;
    // A folder is refused even with Replace.
    if (!Replace || Info.isDir())
        return false;
    T.Replacing = true;
    if (WorkMustNotExist) {
        // The server creating the file refuses an existing one: a name that is not taken.
        T.Work = Info.absoluteDir().filePath(QStringLiteral(".%1.%2.tmp")
                                                 .arg(Info.fileName(), QUuid::createUuid().toString(QUuid::Id128)));
        return true;
    }
    QTemporaryFile Tmp(Info.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(Info.fileName())));
    // Without this the file would be deleted when Tmp goes out of scope, before the database is
    // made in it.
    Tmp.setAutoRemove(false);
    if (!Tmp.open())
        throw EDatabaseCreateError(Format(GetLangStrDef(60933, QStringLiteral("Cannot create a file in the folder of %s: %s")),
                                          {FileName, Tmp.errorString()}));
    T.Work = Tmp.fileName();
    return true;
}

// Puts the new database in place of the old file (one atomic rename).
void Commit(const TCreateTarget& T)
{
    // The database was made under its own name, or on another host, so there is nothing to rename.
    if (!T.Replacing)
        return;
    if (std::rename(QFile::encodeName(T.Work).constData(), QFile::encodeName(T.Final).constData()) != 0) {
        // errno is read before the file is removed, as that call may change it.
        const QString Why = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(T.Work);
        throw EDatabaseCreateError(Format(GetLangStrDef(60934, QStringLiteral("Cannot replace %s by the new database: %s")),
                                          {T.Final, Why}));
    }
}

// Without Replacing, Work is the target itself and stays; a caller that wants it gone must remove
// it, as CreateSQLiteDatabase does.
void Discard(const TCreateTarget& T)
{
    if (T.Replacing)
        QFile::remove(T.Work);
}

// Quotes inside the text are doubled, so O'Neil becomes 'O''Neil' and cannot end the literal
// early.
QString SqlString(const QString& S) { return u'\'' + QString(S).replace(u'\'', QLatin1String("''")) + u'\''; }

// Creates the database; empty on success, else the client's message.
QString FbCreate(const QString& Database, const QString& User, const QString& Password, bool Firebird)
{
    QString Why;
    if (!LoadSharedLib(FbClientLib(), Firebird ? QStringLiteral("Firebird") : QStringLiteral("InterBase"), Why))
        throw EDatabaseCreateError(Why);
    const TFbClientApi& C = FbClientApi();
    // Only the three entry points used here are required, so an incomplete table that would fail
    // Complete() can still create a database.
    if (!C.ExecuteImmediate || !C.Detach || !C.Interpret)
        throw EDatabaseCreateError(FbClientMissingMessage());
    QString SQL = QStringLiteral("CREATE DATABASE ") + SqlString(Database);
    if (!User.isEmpty())
        SQL += QStringLiteral(" USER ") + SqlString(User);
    if (!Password.isEmpty())
        SQL += QStringLiteral(" PASSWORD ") + SqlString(Password);
    if (Firebird)
        SQL += QStringLiteral(" DEFAULT CHARACTER SET UTF8");
    const QByteArray Text = SQL.toUtf8();
    ISC_STATUS_ARRAY Status = {0};
    isc_db_handle Db = 0;
    isc_tr_handle Tr = 0;
    // Both handles start at zero, and a successful CREATE DATABASE fills Db. Length 0 means that
    // the text is zero-terminated; 3 is the SQL dialect.
    if (C.ExecuteImmediate(Status, &Db, &Tr, 0, Text.constData(), 3, nullptr) == 0) {
        ISC_STATUS_ARRAY DetachStatus = {0};
        // The new database comes back attached, so it is detached before the caller renames the
        // file. A separate status vector is used, and its outcome does not change the result.
        C.Detach(DetachStatus, &Db);
        return {};
    }
    // An empty result means success to the callers, so a failure without any text needs a message
    // of its own.
    const QString Message = FbStatusText(Status);
    return Message.isEmpty() ? GetLangStrDef(60935, QStringLiteral("The database cannot be created")) : Message;
}

// "host[/port]:path" gives the host part and the path; a plain path (or a drive letter) no host.
void SplitServer(const QString& Name, QString& Host, QString& Path)
{
    Host.clear();
    Path = Name;
    const qsizetype Colon = Name.indexOf(u':');
    // "localhost:/data/a.fdb" splits at index 9; in "C:\a.fdb" the colon is at index 1, so the
    // whole name stays a path.
    if (Colon > 1) {
        Host = Name.left(Colon);
        Path = Name.mid(Colon + 1);
    }
}

bool IsLocalHost(const QString& Host)
{
    // The port is cut off first: "localhost/3051" is compared as "localhost".
    const QString H = Host.section(u'/', 0, 0).toLower();
    return H.isEmpty() || H == u"localhost" || H == u"127.0.0.1" || H == u"::1";
}

} // namespace

bool CreateMSAccessDatabase(QString& FileName, const QString& Password, bool Compact, bool ResetPassword, bool Replace)
{
    Q_UNUSED(Password);
    Q_UNUSED(Compact);
    Q_UNUSED(ResetPassword);
    if (QFileInfo::exists(FileName) && !Replace)
        return false;
    throw EDatabaseCreateError(Format(GetLangStrDef(60936, QStringLiteral("Access databases cannot be created here: no "
                                                                          "installed tool writes Access files (mdbtools "
                                                                          "only reads them); %s was not created")),
                                      {FileName}));
}

// Replace matters only for a local path, where the old file can be seen and renamed over; on
// another host the path goes to the server as given.
bool CreateIBDatabase(const QString& FileName, const TOnGetConnectionParamsEvent& OnGetConnectionParams, bool Replace)
{
    QString Host, Path;
    SplitServer(FileName, Host, Path);
    const bool Local = IsLocalHost(Host);
    TCreateTarget T;
    if (Local) {
        if (!PlanTarget(Path, Replace, true, T))
            return false;
    } else {
        // Replacing stays false, so the later Commit and Discard leave the local disk alone.
        T.Final = T.Work = Path;
    }
    // The host part is kept for a local server too, so "localhost:/data/a.fdb" is still created
    // through that server, under the working name.
    const QString Database = Host.isEmpty() ? T.Work : Host + u':' + T.Work;
    // Taken from Path and not from T.Work, whose name may end in ".tmp".
    const bool Firebird = QFileInfo(Path).suffix().toLower() == u"fdb";
    const TDBDrv Drv = Firebird ? ddFB : ddIB;

    QString Error;
    if (!OnGetConnectionParams) {
        Error = FbCreate(Database, QString(), QString(), Firebird);
        if (!Error.isEmpty()) {
            Discard(T);
            throw EDatabaseCreateError(Error);
        }
    } else {
        QString LastError, User, Password;
        bool Save = false;
        bool Cancelled = false;
        // Each failure's message goes into the next prompt through LastError, which is empty the
        // first time. The variables live outside the loop, so what was entered is still there on
        // the next round.
        for (;;) {
            OnGetConnectionParams(nullptr, nullptr, QString(), dbtFireDAC, Drv, dntFile, QString(), FileName, LastError,
                                  false, false, User, Password, Save, Cancelled);
            if (Cancelled)
                return false;
            LastError = FbCreate(Database, User, Password, Firebird);
            if (LastError.isEmpty())
                break;
        }
    }
    Commit(T);
    return true;
}

bool CreateSQLiteDatabase(const QString& FileName, const QString& VendorLib, bool Replace)
{
    Q_UNUSED(VendorLib);
    TCreateTarget T;
    if (!PlanTarget(FileName, Replace, false, T))
        return false;
    static int Counter = 0;
    // Qt's connection names are shared by the whole program, and adding a name twice replaces the
    // first connection; the counter gives each call its own.
    const QString Name = QStringLiteral("kmcreate_sqlite_%1").arg(++Counter);
    QString Error;
    {
        // The inner block ends the life of Db and Q before removeDatabase, which expects that no
        // object still uses the connection.
        QSqlDatabase Db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name);
        Db.setDatabaseName(T.Work);
        if (!Db.open())
            Error = Db.lastError().text();
        else {
            // Writing the header makes the file a database that every SQLite reader opens.
            QSqlQuery Q(Db);
            // The encoding must be set before the first table, as it is fixed from then on.
            // Creating and dropping the probe table forces a write and leaves no table behind.
            if (!Q.exec(QStringLiteral("PRAGMA encoding = 'UTF-8'")) || !Q.exec(QStringLiteral("PRAGMA user_version = 0")) ||
                !Q.exec(QStringLiteral("CREATE TABLE km_create_probe (id INTEGER)")) ||
                !Q.exec(QStringLiteral("DROP TABLE km_create_probe")))
                Error = Q.lastError().text();
            Q.finish();
            Db.close();
        }
    }
    QSqlDatabase::removeDatabase(Name);
    if (!Error.isEmpty()) {
        // Discard would keep a file made under the target's own name, so that one is removed
        // directly; PlanTarget found nothing there before.
        if (T.Replacing)
            Discard(T);
        else
            QFile::remove(T.Work);
        throw EDatabaseCreateError(Format(GetLangStrDef(60937, QStringLiteral("Cannot create the SQLite database %s: %s")),
                                          {FileName, Error}));
    }
    Commit(T);
    return true;
}

bool IsSQLiteFile(const QString& FileName)
{
    if (!QFileInfo(FileName).isFile())
        return false;
    QFile F(FileName);
    if (F.open(QIODevice::ReadOnly)) {
        QByteArray Head = F.read(200);
        // Short files are filled up with zero bytes, so detection gets 200 bytes each time: a
        // 16-byte file gets 184 of them.
        Head.append(QByteArray(200 - Head.size(), '\0'));
        const TEncoding* E = nullptr;
        const int Mark = TEncoding::GetBufferEncoding(Head, E);
        const QString Text = E->GetString(Head.mid(Mark));
        if (Text.toLower().startsWith(QLatin1String("sqlite")))
            return true;
    }
    // Reached also when the file cannot be opened or starts differently. An empty file is a valid
    // new SQLite database but has no header, so only its extension can tell.
    const QString Ext = QFileInfo(FileName).suffix().toLower();
    return GetFileSizeByName(FileName) == 0 && (Ext == u"db" || Ext == u"sqlite3" || Ext == u"sqlite");
}
