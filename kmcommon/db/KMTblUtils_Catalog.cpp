// Catalog queries: the tables and views of a connection, the databases of a server, the column
// definitions of a table and the sort fields of a data set. Catalog statements take their
// values as bound parameters; names that reach SQL text are quoted for the kind.
#include "KMTblUtils.h"

#include "KMSQLParser.h"
#include "KMStrUtils.h"
#include "kmUtils_DDL.h"
#include "kmUtils_PGSQL.h"
#include "kmADOUtils.h"
#include "kmADOUtils_Tables.h"
#include "kmODBC.h"
#include "kmODBCUtils.h"
#include "kmSqlConnection.h"
#include "kmFileUtils.h"
#include "kmDBConnect.h"
#include "kmUtils_FB.h"
#include "kmUtils_MSSQL.h"
#include "kmUtils_MySQL.h"
#include "kmUtils_Ora.h"
#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <memory>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// A catalog query on Connection that reads its rows forward only.
std::unique_ptr<TKMQuery> MakeCatalogQuery(TKMConnection* Connection, TDbEngine DBE)
{
    auto Q = std::make_unique<TKMQuery>();
    Q->SetConnection(Connection);
    Q->SetDbEngine(DBE);
    Q->SetReadOnly(true);
    return Q;
}

} // namespace

// Each dialect must return the columns OWNER_NAME and TABLE_NAME, and all but Firebird/InterBase
// also TABLE_TYPE, because GetDBObjectList reads them by these names. Query serves only to probe
// the server for Oracle and SQL Server. It may be null, in which case the probes are skipped and
// the first choice of views stands for Oracle, the sysobjects form for SQL Server.
QString GetObjectListSQL(TDBDrv Drv, bool SystemTables, bool OwnObjectsUnqualified, const QString& SortBy,
                         TKMQuery* Query)
{
    // Only the exact text "NAME" sorts by name; any other value puts the object type first.
    const bool ByName = SortBy == u"NAME";
    QString S;
    switch (Drv) {
    case ddIB:
    case ddFB:
        S = QStringLiteral("SELECT\r\n  RDB$OWNER_NAME AS OWNER_NAME,\r\n  RDB$RELATION_NAME AS TABLE_NAME,\r\n"
                           "  RDB$SYSTEM_FLAG,\r\n  0 AS STATUS,\r\n  RDB$VIEW_BLR\r\nFROM RDB$RELATIONS\r\n"
                           "WHERE RDB$OWNER_NAME LIKE ('%') AND RDB$RELATION_NAME LIKE ('%')\r\n");
        // The IS NULL half is needed because NULL <> 1 is not true in SQL, so relations without a
        // flag would otherwise drop out of the list.
        if (!SystemTables)
            S += QStringLiteral("  AND (RDB$SYSTEM_FLAG <> 1 OR RDB$SYSTEM_FLAG IS NULL)\r\n");
        S += ByName ? QStringLiteral("ORDER BY RDB$RELATION_NAME") : QStringLiteral("ORDER BY RDB$SYSTEM_FLAG, RDB$RELATION_NAME");
        break;
    case ddPGSQL:
        S = QStringLiteral("SELECT\r\n  nsp.nspname AS OWNER_NAME,\r\n  relname as TABLE_NAME,\r\n  relkind as TABLE_TYPE,\r\n"
                           "  0 AS STATUS,\r\n  null AS CREATED\r\nFROM pg_class c\r\n"
                           "join pg_namespace nsp on nsp.oid = c.relnamespace\r\nWHERE relkind in ('r', 'v', 'f')\r\n"
                           "and nsp.nspname not like 'pg_toast%'\r\n");
        if (!SystemTables)
            S += QStringLiteral("AND nsp.nspname not in ('information_schema', 'pg_catalog')\r\n");
        // The numbers are column positions: 1 owner, 2 name, 3 type. Reordering the SELECT list
        // would silently change the sort order.
        S += ByName ? QStringLiteral("ORDER BY 1, 2") : QStringLiteral("ORDER BY 3, 1, 2");
        break;
    case ddORA: {
        const QString Sys = SystemTables ? QString() : QStringLiteral(" AND OWNER != 'SYS'\r\n");
        // The DECODE text joins buffer pool, partitioned flag and index-organized type, with "x"
        // for a NULL. A table without a buffer pool, not partitioned and not index-organized gives
        // "xNOx" and counts as external; one in the DEFAULT pool gives "DEFAULTNOx" and is an
        // ordinary table.
        S = QStringLiteral("(SELECT\r\n  OWNER AS OWNER_NAME,\r\n  TABLE_NAME,\r\n"
                           "  DECODE(nvl(buffer_pool, 'x') || UPPER(partitioned) || nvl(iot_type, 'x'), 'xNOx', "
                           "'EXTERNAL TABLE', 'TABLE') AS TABLE_TYPE,\r\n  STATUS,\r\n  NULL AS CREATED\r\n"
                           "FROM SYS.DBA_ALL_TABLES\r\nWHERE OWNER LIKE ('%') AND TABLE_NAME LIKE ('%')<USER_CONDITION>\r\n") +
            Sys +
            QStringLiteral("UNION\r\nSELECT\r\n  OWNER,\r\n  OBJECT_NAME,\r\n  'VIEW',\r\n  STATUS,\r\n  CREATED\r\n"
                           "FROM SYS.DBA_OBJECTS\r\nWHERE OBJECT_TYPE IN ('VIEW')\r\n"
                           "  AND OWNER LIKE ('%') AND OBJECT_NAME LIKE ('%')<USER_CONDITION>\r\n") +
            Sys + QStringLiteral(")\r\n");
        if (OwnObjectsUnqualified) {
            // The user's own objects come from the USER_ views with a single blank as owner.
            // GetDBObjectList trims that to an empty owner and therefore adds no prefix. This part
            // carries no <USER_CONDITION> marker, so the replacement below affects only the DBA_
            // halves.
            S = QStringLiteral("(SELECT\r\n  ' ' AS OWNER_NAME,\r\n  TABLE_NAME,\r\n"
                               "  DECODE(nvl(buffer_pool, 'x') || UPPER(partitioned) || nvl(iot_type, 'x'), 'xNOx', "
                               "'EXTERNAL TABLE', 'TABLE') AS TABLE_TYPE,\r\n  STATUS,\r\n  NULL AS CREATED\r\n"
                               "FROM SYS.USER_ALL_TABLES \r\nWHERE TABLE_NAME LIKE ('%')\r\nUNION\r\nSELECT\r\n  ' ',\r\n"
                               "  OBJECT_NAME,\r\n  'VIEW',\r\n  STATUS,\r\n  CREATED\r\nFROM SYS.USER_OBJECTS \r\n"
                               "WHERE OBJECT_TYPE IN ('VIEW')\r\n  AND OBJECT_NAME LIKE ('%')\r\n)\r\nUNION\r\n") +
                S;
            // Removes the user's own objects from both DBA_ halves, since the USER_ part already
            // lists them; otherwise they would appear twice, once without and once with their
            // owner. The marker stands directly after a closing bracket, so the inserted AND needs
            // no leading blank.
            S.replace(QStringLiteral("<USER_CONDITION>"), QStringLiteral("AND OWNER != USER"));
        } else {
            S.remove(QStringLiteral("<USER_CONDITION>"));
        }
        // Positions are used because this ORDER BY applies to the result of the whole UNION.
        S += ByName ? QStringLiteral("ORDER BY 1, 2") : QStringLiteral("ORDER BY 3, 1, 2");
        // The DBA_ views need privileges that many users lack. If the trial run fails, both halves
        // switch to the ALL_ views, which show what the user may access: DBA_OBJECTS becomes
        // ALL_OBJECTS. The USER_ views do not match the pattern and stay.
        if (Query && !CanOpenQuery(S + CRLF, Query))
            S.replace(QStringLiteral("FROM SYS.DBA_"), QStringLiteral("FROM SYS.ALL_"));
        break;
    }
    case ddMSSQL:
        // Servers with INFORMATION_SCHEMA (2005 and later, where sysobjects.uid is a schema id
        // that sysusers does not resolve) name each object's schema there.
        if (!SystemTables && Query && MSSQLHasInformationSchema(Query)) {
            // TABLE_TYPE is a word here ("BASE TABLE" or "VIEW"), while the sysobjects statement
            // below returns letter codes. GetDBObjectList has to keep understanding both forms.
            S = QStringLiteral("SELECT\r\n  CAST(t.TABLE_SCHEMA AS varchar(128)) AS OWNER_NAME,\r\n"
                               "  CAST(t.TABLE_NAME AS varchar(128)) AS TABLE_NAME,\r\n  0 as STATUS,\r\n  t.TABLE_TYPE\r\n"
                               "FROM INFORMATION_SCHEMA.TABLES t\r\nWHERE TABLE_TYPE IN ('BASE TABLE', 'VIEW')\r\nORDER BY ") +
                (ByName ? QStringLiteral("TABLE_SCHEMA, TABLE_NAME") : QStringLiteral("TABLE_TYPE, TABLE_SCHEMA, TABLE_NAME"));
            break;
        }
        // The LEFT JOIN keeps objects whose uid has no row in sysusers. They arrive with a NULL
        // owner and are listed without a prefix.
        S = QStringLiteral("SELECT\r\n  CAST(u.name AS varchar(128)) AS OWNER_NAME,\r\n"
                           "  CAST(o.name AS varchar(128)) AS TABLE_NAME,\r\n  0 as STATUS,\r\n  o.type AS TABLE_TYPE\r\n"
                           "FROM sysobjects o LEFT JOIN sysusers u ON o.uid = u.uid\r\n") +
            (SystemTables ? QStringLiteral("WHERE o.type IN ('U', 'S', 'V', 'u', 's', 'v')")
                          : QStringLiteral("WHERE o.type IN ('U', 'V', 'u', 'v')")) +
            QStringLiteral("\r\nORDER BY ") + (ByName ? QStringLiteral("u.name, o.name") : QStringLiteral("o.type, u.name, o.name"));
        break;
    case ddMYSQL:
        S = QStringLiteral("SELECT\r\n  TABLE_SCHEMA AS OWNER_NAME,\r\n  TABLE_NAME,\r\n  TABLE_TYPE,\r\n  0 AS STATUS,\r\n"
                           "  CREATE_TIME AS CREATED\r\nFROM information_schema.TABLES\r\n"
                           "WHERE TABLE_SCHEMA = (SELECT DATABASE())\r\n");
        // The OR needs no brackets only because the WHERE clause has a single condition so far.
        // Another AND condition would bind more tightly than the OR and would need them.
        if (SystemTables)
            S += QStringLiteral("   OR TABLE_SCHEMA = 'information_schema'\r\n");
        S += ByName ? QStringLiteral("ORDER BY TABLE_SCHEMA, TABLE_NAME")
                    : QStringLiteral("ORDER BY TABLE_TYPE, TABLE_SCHEMA, TABLE_NAME");
        break;
    default:
        // An empty text means that the kind has no list statement.
        return {};
    }
    return S + CRLF;
}

// Runs the statement for real and judges by whether it raises. The query's previous SQL and result
// are lost and it is left closed, so a caller has to set its own statement again afterwards.
bool CanOpenQuery(const QString& SQL, TKMQuery* Query)
{
    bool Ok = true;
    try {
        SetQuerySQL(SQL, Query);
        Query->Open();
    } catch (const std::exception&) {
        Ok = false;
    }
    Query->Close();
    return Ok;
}

// Tries up to four sources: the catalog statement, the files of a folder, the ADO table list and
// finally the tables Qt's driver reports. The later ones are reached only when the catalog gave no
// entry, whether it failed, was empty or was not tried. Once the folder branch is entered it
// returns, even with nothing found.
int GetDBObjectList(TDBObjectList& List, bool SystemTables, bool WithAttrs, bool IncludeTextFiles,
                    bool IncludeSchemaFiles, bool OwnObjectsUnqualified, const QString& SortBy, TDbEngine DBE,
                    bool IsDesktopFolder, TDBDrv Drv, const QString& FolderArg, QString& UserName,
                    TKMConnection* Connection)
{
    List.clear();
    // UserName is both input and output. An empty one is filled from the connection and, for ADO,
    // from the connection string and then from ODBC. It is needed below to recognize the user's
    // own objects and to name an owner where the row has none.
    if (UserName.isEmpty() && Connection) {
        UserName = Connection->UserName();
        if (UserName.isEmpty() && DBE == dbtADO) {
            UserName = GetConnectionStringUserName(Connection->Database());
            if (UserName.isEmpty())
                UserName = GetODBCConnectionInfo(ODBCConnectionHandle(Connection), SQL_USER_NAME);
        }
    }

    const auto AddEntry = [&List](const QString& Name, std::unique_ptr<TDBObjectAttrs> Attrs) {
        List.push_back(TDBObjectEntry{Name, std::move(Attrs)});
    };

    // These kinds must match the cases of GetObjectListSQL, which returns an empty statement for
    // any other kind.
    const bool CatalogKind = Drv == ddIB || Drv == ddFB || Drv == ddPGSQL || Drv == ddORA || Drv == ddMSSQL || Drv == ddMYSQL;
    if (Connection && (DBE == dbtADO || DBE == dbtFireDAC || DBE == dbtBDE) && CatalogKind) {
        auto Q = MakeCatalogQuery(Connection, DBE);
        try {
            // The same query is used twice. GetObjectListSQL may run its probes on it first, and
            // only when it has returned does SetQuerySQL put the final statement in place.
            SetQuerySQL(GetObjectListSQL(Drv, SystemTables, OwnObjectsUnqualified, SortBy, Q.get()), Q.get());
            Q->Open();
            while (!Q->Eof()) {
                const auto Str = [&Q](const char* F) { return Q->FieldByName(QString::fromLatin1(F)).AsString(); };
                QString Name = Str("TABLE_NAME");
                // Firebird returns names from its system tables padded with blanks. Only trailing
                // blanks are cut, because a leading one could belong to a quoted name.
                while (Name.endsWith(u' '))
                    Name.chop(1);
                const QString Owner = Str("OWNER_NAME").trimmed();
                QString Type;
                int Kind = 0;
                int Status = 0;
                switch (Drv) {
                case ddIB:
                case ddFB:
                    if (Str("RDB$SYSTEM_FLAG").trimmed() == u"1")
                        Kind |= 1;
                    // The compiled view definition is filled only for views, so a value that is
                    // not NULL marks one.
                    if (!Q->FieldByName(QStringLiteral("RDB$VIEW_BLR")).IsNull())
                        Kind |= 2;
                    break;
                case ddPGSQL:
                    Type = Str("TABLE_TYPE").trimmed();
                    if (Owner.toLower() == u"pg_catalog" || Owner.toLower() == u"information_schema")
                        Kind |= 1;
                    if (Type == u"v")
                        Kind |= 2;
                    else if (Type == u"f")
                        Kind |= 4;
                    // PostgreSQL names carry their schema even when OwnObjectsUnqualified is set:
                    // "orders" in schema public is listed as "public.orders".
                    if (!Owner.isEmpty())
                        Name = Owner + u'.' + Name;
                    break;
                case ddORA:
                case ddMSSQL:
                    Type = Str("TABLE_TYPE").trimmed();
                    if (Drv == ddORA) {
                        if (Owner == u"SYS")
                            Kind |= 1;
                        if (Type == u"VIEW")
                            Kind |= 2;
                        else if (Type == u"EXTERNAL TABLE")
                            Kind |= 4;
                        // Only Oracle supplies a real status text. The statements of the other
                        // kinds select a constant 0, and Status keeps its initial value for them.
                        Status = DBObjectStatusFromText(Str("STATUS").trimmed());
                    } else {
                        // sysobjects.type is a two-character column, so a view arrives as "V" and
                        // a blank. The trim above is what makes this comparison work.
                        const QString U = Type.toUpper();
                        if (U == u"S")
                            Kind |= 1;
                        if (U == u"V" || U == u"VIEW")
                            Kind |= 2;
                    }
                    // With UserName "scott" and owner "SCOTT", the table EMP is listed as "EMP"
                    // when OwnObjectsUnqualified is set and as "SCOTT.EMP" otherwise. The
                    // comparison ignores letter case because the login may be typed differently
                    // from the stored name.
                    if (!Owner.isEmpty() && !(OwnObjectsUnqualified && Owner.compare(UserName, Qt::CaseInsensitive) == 0))
                        Name = Owner + u'.' + Name;
                    break;
                case ddMYSQL:
                    // The two tests are independent: "SYSTEM VIEW" sets both bits and gives 3,
                    // while "BASE TABLE" gives 0.
                    Type = Str("TABLE_TYPE").toUpper();
                    if (Type.contains(QStringLiteral("SYSTEM")))
                        Kind |= 1;
                    if (Type.contains(QStringLiteral("VIEW")))
                        Kind |= 2;
                    if (!Owner.isEmpty())
                        Name = Owner + u'.' + Name;
                    break;
                default: break;
                }
                std::unique_ptr<TDBObjectAttrs> Attrs;
                // Without WithAttrs these entries carry a null Attrs pointer. The folder and
                // driver listings further down attach an attribute object in any case, so a caller
                // must test the pointer.
                if (WithAttrs) {
                    Attrs = std::make_unique<TDBObjectAttrs>();
                    Attrs->ObjectType = Kind;
                    Attrs->ObjectStatus = Status;
                    Attrs->ObjectOwner = Owner.isEmpty() ? UserName : Owner;
                }
                AddEntry(Name, std::move(Attrs));
                Q->Next();
            }
        } catch (const std::exception&) {
            // A catalog the user may not read: keep what was read and try the other ways.
        }
    }
    // Entries read before an error count as a result, and the other sources are then not asked.
    if (!List.empty())
        return int(List.size());

    const bool FolderKind = Drv == ddDBASE || Drv == ddPDOX || Drv == ddTXT || Drv == ddXML || Drv == ddDBASESimple ||
                            Drv == ddFoxPro;
    QString Folder = FolderArg;
    if (DBE == dbtADO && Folder.isEmpty() && FolderKind && Drv != ddFoxPro && Connection) {
        // The folder that the connection string or its data source names.
        const QString CS = Connection->Database();
        // The upper-case copy serves only the tests. Values are taken from CS itself, because
        // changing the letter case could break a path on a case-sensitive file system.
        const QString Upper = CS.toUpper();
        if (Upper.contains(QLatin1String("DSN=")))
            Folder = GetDSNDatabasePath(GetConnectionStringValue(CS, QStringLiteral("DSN=")));
        else if (IsDSN(CS))
            Folder = GetDSNDatabasePath(CS);
        else if (Upper.contains(QLatin1String("MSDASQL")) && Upper.contains(QLatin1String("DATA SOURCE"))) {
            // A data source that is not a known DSN leaves Folder empty, and the ADO table list
            // below takes over.
            const QString DS = GetConnectionStringValue(CS, QStringLiteral("Data Source="));
            if (IsDSN(DS))
                Folder = GetDSNDatabasePath(DS);
        } else
            Folder = GetConnectionStringDatabasePath(CS);
        // A data source that names a file: its folder holds the tables.
        if (QFileInfo(Folder).isFile())
            Folder = QFileInfo(Folder).absolutePath();
    }
    // With IsDesktopFolder the caller's word is enough. Otherwise the kind must store its tables
    // as files and the path must be an existing directory.
    if (IsDesktopFolder || (FolderKind && !Folder.isEmpty() && QFileInfo(Folder).isDir())) {
        QString Masks;
        if (IsDesktopFolder)
            Masks = IncludeTextFiles ? QStringLiteral("*.db;*.dbf;*.txt;*.csv;*.sch") : QStringLiteral("*.db;*.dbf");
        else if (Drv == ddDBASE || Drv == ddFoxPro || Drv == ddDBASESimple)
            Masks = QStringLiteral("*.dbf");
        else if (Drv == ddPDOX)
            Masks = QStringLiteral("*.db");
        else if (Drv == ddTXT)
            Masks = QStringLiteral("*.txt;*.csv;*.asc;*.tab");
        else if (Drv == ddXML)
            Masks = QStringLiteral("*.xml");
        QDir Dir(Folder);
        // QDir matches name filters without regard to letter case unless told otherwise, so
        // "ORDERS.DBF" is found by "*.dbf".
        const QStringList Files =
            Dir.entryList(Masks.split(u';', Qt::SkipEmptyParts), QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
        if (DBE == dbtADO && Drv == ddTXT && IncludeSchemaFiles && Dir.exists(QStringLiteral("Schema.ini")))
            AddEntry(QStringLiteral("Schema.ini"), std::make_unique<TDBObjectAttrs>());
        // Counts tables only: Schema.ini and .sch files are put into List but not counted.
        // Schema.ini with a.txt and b.txt gives three entries and the result 2, so this value must
        // not be used as the size of List.
        int Count = 0;
        for (const QString& F : Files) {
            const QFileInfo Fi(F);
            const QString E = Fi.suffix().isEmpty() ? QString() : u'.' + Fi.suffix().toLower();
            QString Name = F;
            // Engines other than ADO keep the full file name and accept four extensions. Other
            // files are skipped, except a schema file that belongs to a text table: "orders.sch"
            // is listed only if IncludeSchemaFiles is set and "orders.txt" or "orders.csv" lies
            // beside it.
            if (DBE != dbtADO) {
                const bool Known = E == u".db" || E == u".dbf" || E == u".txt" || E == u".csv";
                if (!Known) {
                    const QString Base = Fi.completeBaseName();
                    const bool HasTextTable = Dir.exists(Base + QStringLiteral(".txt")) || Dir.exists(Base + QStringLiteral(".csv"));
                    if (!(IncludeSchemaFiles && E == u".sch" && HasTextTable))
                        continue;
                }
            } else if (E == u".db" || E == u".dbf" || E == u".xml") {
                // ADO names these tables without the extension: "orders.dbf" becomes "orders".
                // Inner dots survive, so "a.b.dbf" becomes "a.b". Text files keep their full name.
                Name = Fi.completeBaseName();
            }
            auto Attrs = std::make_unique<TDBObjectAttrs>();
            Attrs->ObjectTypeStr = E;
            AddEntry(Name, std::move(Attrs));
            if (E != u".sch")
                ++Count;
        }
        return Count;
    }

    if (Connection && DBE == dbtADO) {
        QList<TADOTableEntry> Names;
        GetADOTableNames(Connection, QString(), Folder, Names, SystemTables, SortBy, Drv);
        for (const TADOTableEntry& N : Names)
            AddEntry(N.Name, std::make_unique<TDBObjectAttrs>());
        return int(List.size());
    }
    if (Connection) {
        try {
            if (!Connection->Connected())
                Connection->Open();
            const QSqlDatabase Db = Connection->SqlDatabase();
            // Tables and views are merged and then sorted by name, so SortBy has no influence
            // here. ObjectType stays 0, which means that views are not marked as such.
            QStringList Names = Db.tables(QSql::Tables) + Db.tables(QSql::Views);
            if (SystemTables)
                Names += Db.tables(QSql::SystemTables);
            Names.sort(Qt::CaseInsensitive);
            for (const QString& N : Names)
                AddEntry(N, std::make_unique<TDBObjectAttrs>());
        } catch (const std::exception&) {
        }
    }
    return int(List.size());
}

int GetDatabaseList(QStringList& List, TDbEngine DBE, TDBDrv Drv, TKMQuery* DataSet, TConnectionAttrs* ConnectionAttrs)
{
    List.clear();
    QString SQL;
    if (Drv == ddPGSQL)
        SQL = QStringLiteral("SELECT datname as \"database\" FROM pg_database");
    else if (Drv == ddMSSQL)
        SQL = QStringLiteral("SELECT name as \"database\" FROM sys.databases");
    else if (Drv == ddMYSQL)
        SQL = QStringLiteral("SHOW databases");
    // A kind without a statement ends here, before any connection is made.
    if (SQL.isEmpty())
        return 0;
    // Without a data set the described database is connected here, silently (no login prompt),
    // and the connection made for it is freed again at the end.
    std::unique_ptr<QObject> OwnConnection;
    // Declared after OwnConnection so that it is destroyed first: the query must be gone before
    // the connection it uses.
    std::unique_ptr<TKMQuery> OwnQuery;
    if (!DataSet) {
        if (!ConnectionAttrs)
            return 0;
        QObject* DBObj = nullptr;
        QString User, Password, DBName, ErrorMsg;
        int Index = -1;
        const bool Ok = ConnectDB(nullptr, DBObj, false, {}, {}, {}, nullptr, nullptr, ConnectionAttrs, nullptr, false,
                                  true, false, User, Password, Index, DBName, ErrorMsg);
        // Ownership is taken before the result is examined, so an object that a failed ConnectDB
        // left in DBObj is freed as well.
        OwnConnection.reset(DBObj);
        auto* Connection = qobject_cast<TKMConnection*>(DBObj);
        if (!Ok || !ErrorMsg.isEmpty() || !Connection)
            return 0;
        OwnQuery = MakeCatalogQuery(Connection, DBE == dbtUnknown ? Connection->DbEngine() : DBE);
        DataSet = OwnQuery.get();
    }
    try {
        SetQuerySQL(SQL, DataSet);
        DataSet->Open();
        while (!DataSet->Eof()) {
            // Read by position, since SHOW databases picks its own column name and cannot take the
            // alias the other two statements use.
            List << DataSet->Fields()[0].AsString();
            DataSet->Next();
        }
        DataSet->Close();
    } catch (const std::exception&) {
        // Names read before the error stay in List, so callers must go by the return value to
        // notice a failure.
        DataSet->Close();
        return 0;
    }
    return int(List.size());
}

// Works in two stages: the catalog reader of the kind, then an empty SELECT on the table if
// ColDefs still has no item. Items already in ColDefs therefore suppress the second stage, so
// callers should pass an empty list. QuotedName is written only in the second stage. Query must
// not be null, as its connection and engine are used there.
QString GetTableFieldDefs(const QString& TableName, TDBDrv Drv, TKMQuery* Query, TkmColDefs* ColDefs,
                          const QString& DDLTerminator, const TDDLOptions* Options, QStringList* Attributes,
                          QString& QuotedName)
{
    QString Result;
    // The catalog reader of the kind, and its script generator when the caller asks for a script.
    // Their errors are swallowed; whatever they read stays.
    const bool WantScript = Options && Attributes;
    try {
        switch (Drv) {
        case ddIB:
        case ddFB: {
            // An unquoted name is stored in upper case; a quoted one as written between the quotes.
            const QString Name = IsQuotedIdentifier(TableName, qsDoubleQuotes)
                                     ? UnquoteIdentifier(TableName, qsDoubleQuotes)
                                     : TableName.toUpper();
            const QString Columns = FBGetFieldDefs(Query, Name, ColDefs, nullptr);
            if (WantScript)
                Result = FBGetObjectDDL(QStringLiteral("TABLE"), Name, DDLTerminator, Query, Options, Attributes, Columns);
            break;
        }
        case ddMYSQL: {
            QString Table, Database;
            MySQLSplitObjectName(TableName, Query, Table, Database);
            MySQLGetFieldDefs(Query, Database, Table, ColDefs);
            if (WantScript)
                Result = MySQLGetObjectDDL(QStringLiteral("TABLE"), Database, Table, Table, DDLTerminator, Query,
                                           Options, Attributes);
            break;
        }
        case ddORA: {
            // An owner before the first dot: unquoted, or upper-cased as the dictionary keeps it.
            QString Name = OraQuoteName(TableName, false);
            QString Owner;
            // Only a dot after at least one character separates an owner. If Name is "scott.EMP"
            // at this point, Owner becomes "SCOTT" and Name "EMP"; the table part goes on as
            // OraQuoteName returned it.
            const int Dot = Name.indexOf(u'.');
            if (Dot > 0) {
                Owner = Name.left(Dot);
                Name = Name.mid(Dot + 1);
                Owner = IsDoubleQuotedIdentifier(Owner) ? StripDoubleQuotes(Owner) : Owner.toUpper();
            }
            const QString Columns = OraGetFieldDefs(Query, Name, Owner, ColDefs);
            if (WantScript)
                Result = OraGetObjectDDL(QStringLiteral("TABLE"), TableName, DDLTerminator, Query, Options, Attributes,
                                         Columns);
            break;
        }
        case ddMSSQL: {
            // The schema is the text before the first dot outside brackets and double quotes.
            QString Name = TableName, Schema;
            QChar Close;
            // Close holds the character that ends the current quoted part and is null outside one.
            // In "[my.db].Orders" the bracket sets it to "]", so the inner dot is passed over; the
            // "]" clears it, and the dot at index 7 splits the text into schema "[my.db]" and name
            // "Orders". Without such a dot Schema stays empty.
            for (int I = 0; I < TableName.size(); ++I) {
                const QChar C = TableName[I];
                if (!Close.isNull())
                    Close = C == Close ? QChar() : Close;
                else if (C == u'[' || C == u'"')
                    Close = C == u'[' ? QChar(u']') : C;
                else if (C == u'.') {
                    Schema = TableName.left(I);
                    Name = TableName.mid(I + 1);
                    break;
                }
            }
            const QString Columns = MSSQLGetFieldDefs(Query, Name, Schema, ColDefs);
            if (WantScript)
                Result = MSSQLGetObjectDDL(QStringLiteral("TABLE"), TableName, DDLTerminator, Query, Options, Attributes,
                                           Columns);
            break;
        }
        case ddPGSQL: {
            const QString Columns = PGGetFieldDefs(Query, TableName, ColDefs);
            if (WantScript)
                Result = PGGetObjectDDL({}, QStringLiteral("TABLE"), TableName, DDLTerminator, Query, Options,
                                        Attributes, Columns);
            break;
        }
        default:
            break;
        }
    } catch (const std::exception&) {
    }
    // Without a reader (or when it found nothing) the columns come from the field definitions
    // the server reports for the table.
    if (!Result.isEmpty() || !ColDefs || ColDefs->Count() > 0)
        return Result;
    const TDbEngine DBE = GetDatasetDbEngine(Query);
    QuotedName = QuoteObjectName(QStringLiteral("TABLE"), TableName, Drv, DBE);
    // A separate query on the same connection leaves the SQL and state of Query alone. The
    // condition 1=2 is never true, so the server describes the columns without returning rows.
    TKMQuery Aux;
    Aux.SetConnection(Query->Connection());
    Aux.SetDbEngine(DBE);
    Aux.SetSQL(QStringLiteral("select * from ") + QuotedName + QStringLiteral(" where 1=2"));
    try {
        Aux.FieldDefs().Update();
    } catch (const std::exception& E) {
        // The table components read definitions only of tables that exist; the ADO data set
        // reports the error, except that desktop drivers that refuse the quoted name in their
        // FROM clause get one more try with the name in square brackets.
        if (DBE != dbtADO)
            return Result;
        static const TDBDrv Desktop[] = {ddDBASE, ddPDOX, ddTXT, ddHTML, ddACCESS, ddLotus, ddExcel, ddCSV, ddVFoxPro};
        const bool IsDesktop = std::find(std::begin(Desktop), std::end(Desktop), Drv) != std::end(Desktop);
        const QString Message = QString::fromUtf8(E.what());
        // The retry needs all of these: an error text that mentions FROM, a desktop kind and a
        // name not yet in brackets. In every other ADO case the original exception goes on to the
        // caller, so this function can raise despite the handler above.
        if (!Message.contains(QLatin1String("FROM")) || QuotedName.isEmpty() || !IsDesktop
            || (QuotedName.startsWith(u'[') && QuotedName.endsWith(u']')))
            throw;
        QString Bare = QuotedName;
        if (Bare.size() > 1 && Bare.startsWith(u'"') && Bare.endsWith(u'"'))
            Bare = Bare.mid(1, Bare.size() - 2);
        // A closing bracket inside the name is doubled so that it does not end the identifier
        // early: the quoted name "my]tab" becomes [my]]tab]. The caller receives this form in
        // QuotedName, even if the second try fails.
        QuotedName = u'[' + Bare.replace(u']', QLatin1String("]]")) + u']';
        Aux.SetSQL(QStringLiteral("select * from ") + QuotedName + QStringLiteral(" where 1=2"));
        try {
            Aux.FieldDefs().Update();
        } catch (const std::exception&) {
            // Result is always empty here, because a script would have ended the function earlier.
            // A second failure thus shows only in ColDefs having no items.
            return Result;
        }
    }
    const TFieldDefs& Defs = Aux.FieldDefs();
    for (int I = 0; I < Defs.Count(); ++I) {
        // The definition is filled first because GetSQLDataType derives the full type text from
        // it. Scale, required flag and primary key are not taken from the field definitions and
        // get neutral values.
        TkmColDef* D = ColDefs->AddItem(Defs[I].Name(), {}, {}, {}, Defs[I].DataType(), Defs[I].Size(), 0, false, false);
        D->SetSQLTypeFull(GetSQLDataType(nullptr, D, DBE, Drv, false));
    }
    return Result;
}

QString GetDatasetColDefs(TDataSet* DataSet, TkmColDefs* ColDefs)
{
    QString Result;
    TDBDrv Drv = DataSet->DBDrv();
    // A connection of the ADO engine that was not told its kind: what its driver reports.
    if (GetDatasetDbEngine(DataSet) == dbtADO && (Drv == ddBdeStd || Drv == ddUnknown) && DataSet->Connection())
        Drv = GetADOConnectionDBDrv(DataSet->Connection(), QString());
    // The kind is recorded even when the function then stops without columns, as it does for kinds
    // not named in the next test. The items of ColDefs are left alone in that case.
    ColDefs->SetDBDrv(Drv);
    if (!(Drv == ddIB || Drv == ddFB || Drv == ddPGSQL || Drv == ddORA || Drv == ddMSSQL))
        return Result;
    // The command text may be a statement or just a table name. Only a statement that returns rows
    // is searched for its table; a plain name is used as it stands.
    QString Table = GetDatasetCommandText(DataSet);
    if (SQLReturnsRows(Table, Drv))
        Table = GetSQLTableName(Table, QStringLiteral(";"), Drv);
    if (Table.isEmpty())
        return Result;
    TKMQuery Aux;
    Aux.SetConnection(DataSet->Connection());
    Aux.SetDbEngine(GetDatasetDbEngine(DataSet));
    QString Quoted = Table;
    try {
        // Without Options and Attributes no script is made, so Result stays empty; the outcome of
        // the call is what it adds to ColDefs. Columns read before an exception are kept.
        Result = GetTableFieldDefs(Table, Drv, &Aux, ColDefs, QStringLiteral(";"), nullptr, nullptr, Quoted);
    } catch (const std::exception&) {
    }
    // Where the data set has a column of the same name, its own data type replaces the one from
    // the catalog, so that the definitions agree with its fields. Columns it does not select keep
    // the catalog's type.
    for (int I = 0; I < ColDefs->Count(); ++I) {
        const int Idx = IndexOfFieldDef(DataSet, ColDefs->Items(I)->Name());
        if (Idx >= 0)
            ColDefs->Items(I)->SetDataType(DataSet->FieldDefs()[Idx].DataType());
    }
    return Result;
}

int IndexOfFieldDef(TDataSet* DataSet, const QString& FieldName)
{
    const TFieldDefs& Defs = DataSet->FieldDefs();
    int I = Defs.IndexOf(FieldName);
    // The name is tried as given first, so a field whose real name includes the quotes wins. Only
    // then is a matching pair removed: [Order] is looked up as Order. The length test keeps a
    // single quote character from counting as both ends of a pair.
    if (I < 0 && FieldName.size() > 1) {
        const QChar F = FieldName.front(), L = FieldName.back();
        if ((F == u'"' && L == u'"') || (F == u'`' && L == u'`') || (F == u'[' && L == u']'))
            I = Defs.IndexOf(FieldName.mid(1, FieldName.size() - 2));
    }
    return I;
}

// The index refers to GetFieldNames, not to the FieldDefs that IndexOfFieldDef searches; the two
// should not be exchanged.
int IndexOfDatasetFieldName(TDataSet* DataSet, const QString& Name)
{
    const QStringList Names = DataSet->GetFieldNames();
    for (int I = 0; I < Names.size(); ++I)
        if (Names[I].compare(Name, Qt::CaseInsensitive) == 0)
            return I;
    return -1;
}

// Returns the sort columns joined with ";". For a table with the index "Name;Amount:D" that is
// "Name;Amount", provided both fields exist. For a query the names come from its ORDER BY in upper
// case, while positions give the field's own spelling, so compare the result without regard to
// letter case.
QString GetDatasetSortFields(TDataSet* DataSet)
{
    QString List;
    if (auto* Table = qobject_cast<TKMTable*>(DataSet)) {
        // The client-side index: "Name;Amount:D"; the direction suffixes are not field names.
        QStringList Items = Table->IndexFieldNames().split(u';');
        for (QString& I : Items)
            I = I.section(u':', 0, 0);
        List = Items.join(u';');
    }
    if (List.isEmpty())
        if (auto* Query = qobject_cast<TKMQuery*>(DataSet))
            List = ExtractSQLOrderBy(Query->SQL(), DataSet->DBDrv()).toUpper();
    // A bracket means a function or expression, which may contain commas of its own and cannot be
    // split by the loops below. The function then reports no sort fields at all.
    if (List.isEmpty() || List.contains(u'('))
        return {};
    QStringList Items;
    QString Rest = List;
    // ORDER BY text separates its items with commas and an index list with semicolons, so each
    // loop handles one of the two sources.
    while (Rest.contains(u',')) {
        Items << Rest.section(u',', 0, 0);
        Rest = Rest.section(u',', 1);
    }
    while (Rest.contains(u';')) {
        Items << Rest.section(u';', 0, 0);
        Rest = Rest.section(u';', 1);
    }
    Items << Rest;
    const TFieldDefs& Defs = DataSet->FieldDefs();
    for (QString& I : Items) {
        I = I.trimmed();
        bool IsNumber = false;
        // A number is a position counted from 1, as in SQL: with the fields Id, Name and Amount,
        // "2" becomes "Name". A 0 or a 4 names no field there and raises an error instead of
        // reading outside the definitions.
        const int N = I.toInt(&IsNumber);
        if (IsNumber) {
            if (N < 1 || N > Defs.Count())
                throw EDatabaseError(QStringLiteral("Sort position %1 names no field (%2 fields)").arg(N).arg(Defs.Count()));
            I = Defs[N - 1].Name();
        }
        // An unknown name is emptied but keeps its place, so "Name;Foo;Id" without a field Foo
        // returns "Name;;Id". Callers that split the result must expect empty parts.
        if (IndexOfDatasetFieldName(DataSet, I) < 0)
            I.clear();
    }
    return Items.join(u';');
}
