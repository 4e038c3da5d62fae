/*
 * Lists the tables behind an ODBC-reached connection and answers whether one exists.
 * GetADOTableNames reads either a folder's files or the driver's catalog, whose rows it trims,
 * sorts and turns into entries with a kind number. ADOTableExists probes the field definitions on
 * five server kinds and otherwise searches the general object list. Both take the raw ODBC handle
 * from ODBCConnectionHandle, which borrows it from Qt's driver, so it is valid only while that
 * connection stays open.
 */
#include "kmADOUtils_Tables.h"

#include "KMTblUtils.h"
#include "kmADOUtils.h"
#include "kmFileUtils.h"
#include "kmODBC.h"
#include "kmODBCUtils.h"
#include "kmSqlConnection.h"

#include <QDir>
#include <QFileInfo>
#include <QCursor>
#include <QGuiApplication>
#include <QSqlDriver>
#include <algorithm>

namespace {

// Shows the hourglass for the life of the object (only where there is a GUI application).
struct TWaitCursor {
    // Qt keeps override cursors on a stack, so the destructor may pop one only if this object
    // pushed it.
    bool Shown = false;
    TWaitCursor()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::platformName() != u"offscreen") {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            Shown = true;
        }
    }
    ~TWaitCursor()
    {
        if (Shown)
            QGuiApplication::restoreOverrideCursor();
    }
};

QString TrimRight(QString S)
{
    while (!S.isEmpty() && S.back().isSpace())
        S.chop(1);
    return S;
}

} // namespace

// Gives null for a missing or closed connection, for a Qt driver other than QODBC, and for a
// handle of an unexpected type. The caller must not free the result.
void* ODBCConnectionHandle(TKMConnection* Connection)
{
    if (!Connection || !Connection->Connected())
        return nullptr;
    const QSqlDatabase Db = Connection->SqlDatabase();
    if (Db.driverName() != QLatin1String("QODBC") || !Db.driver())
        return nullptr;
    const QVariant H = Db.driver()->handle();
    // QODBC hands out its SQLHDBC as a void pointer.
    const QByteArray Type = H.isValid() ? QByteArray(H.typeName()) : QByteArray();
    if (Type != "void*" && !Type.contains("SQLHANDLE") && !Type.contains("SQLHDBC"))
        return nullptr;
    // constData points at the variant's own storage, which holds the handle, hence the one
    // dereference. The type test above must come first, because this cast reads the bytes
    // unchecked.
    return *static_cast<void* const*>(H.constData());
}

void GetADOTableNames(TKMConnection* Connection, const QString& FileMask, const QString& Folder,
                      QList<TADOTableEntry>& List, bool SystemTables, const QString& SortBy, TDBDrv DBDrv)
{
    Q_UNUSED(DBDrv);
    if (!FileMask.isEmpty() && !Folder.isEmpty() && QFileInfo(Folder).isDir()) {
        List.clear();
        QStringList Files;
        SearchFiles(Folder, Folder, FileMask, true, false, false, false, false, false, fskFiles, Files);
        // The whole mask has to match, so "*.dbf;*.db" keeps the extensions. With "*.dbf" alone,
        // "orders.2024.dbf" becomes "orders.2024".
        const bool DropExt = FileMask == u"*.dbf" || FileMask == u"*.db";
        for (const QString& F : Files)
            List.append({DropExt ? QFileInfo(F).completeBaseName() : F, 0});
        return;
    }
    if (!Connection)
        return;
    if (!Connection->Connected())
        Connection->Open();
    QList<TODBCTableRow> Rows;
    try {
        Rows = GetODBCTables(ODBCConnectionHandle(Connection));
    } catch (const EODBCError& E) {
        throw EDatabaseError(E.Message());
    }
    // Cleared only after the catalog was read, so a failed read leaves the caller's list as it
    // was.
    List.clear();
    const bool ByType = SortBy == u"TYPE";
    for (TODBCTableRow& R : Rows) {
        // The sort and the kind tests below compare exact text, so padding and letter case have to
        // go first.
        R.Type = TrimRight(R.Type).toUpper();
        R.Schema = TrimRight(R.Schema);
        R.Name = TrimRight(R.Name);
    }
    // By type, "SYSTEM TABLE" comes before "TABLE" and "VIEW". Rows that compare equal keep the
    // catalog's order.
    std::stable_sort(Rows.begin(), Rows.end(), [ByType](const TODBCTableRow& A, const TODBCTableRow& B) {
        if (ByType && A.Type != B.Type)
            return A.Type.compare(B.Type, Qt::CaseInsensitive) < 0;
        if (const int C = A.Schema.compare(B.Schema, Qt::CaseInsensitive))
            return C < 0;
        return A.Name.compare(B.Name, Qt::CaseInsensitive) < 0;
    });
    for (const TODBCTableRow& R : Rows) {
        int Kind = -1;
        if (R.Type == u"TABLE")
            Kind = 0;
        else if (R.Type == u"VIEW")
            Kind = 2;
        else if (R.Type == u"SYSTEM TABLE" && SystemTables)
            Kind = 1;
        // Other types, and system tables nobody asked for, are left out.
        if (Kind < 0)
            continue;
        List.append({R.Schema.isEmpty() ? R.Name : R.Schema + u'.' + R.Name, Kind});
    }
    // Also reached when the catalog had rows but none passed the filter. These names keep the
    // driver's order and include no views.
    if (List.isEmpty()) {
        const QSqlDatabase Db = Connection->SqlDatabase();
        for (const QString& N : Db.tables(QSql::Tables))
            List.append({N, 0});
        if (SystemTables)
            for (const QString& N : Db.tables(QSql::SystemTables))
                List.append({N, 1});
    }
}

bool ADOTableExists(TKMConnection* Connection, const QString& TableName)
{
    TWaitCursor Wait;
    if (!Connection)
        return false;
    const TDBDrv Drv = GetADOConnectionDBDrv(Connection, QString());
    if (Drv == ddIB || Drv == ddFB || Drv == ddPGSQL || Drv == ddORA || Drv == ddMSSQL) {
        TkmColDefs ColDefs;
        TKMQuery Query;
        Query.SetConnection(Connection);
        Query.SetDbEngine(dbtADO);
        QString Quoted;
        try {
            GetTableFieldDefs(TableName, Drv, &Query, &ColDefs, QStringLiteral(";"), nullptr, nullptr, Quoted);
        } catch (const std::exception&) {
        }
        // The table counts as existing once at least one column definition was read; a
        // std::exception from the lookup is not passed on.
        return ColDefs.Count() > 0;
    }
    QString UserName, Catalog;
    void* H = ODBCConnectionHandle(Connection);
    UserName = GetODBCConnectionInfo(H, SQL_USER_NAME);
    Catalog = GetODBCCurrentCatalog(H);
    const bool FolderKind = Drv == ddDBASE || Drv == ddPDOX || Drv == ddTXT || Drv == ddXML || Drv == ddCSV;
    const QString Folder = FolderKind ? Catalog : QString();
    TDBObjectList List;
    GetDBObjectList(List, true, true, true, false, false, QStringLiteral("NAME"), dbtADO, false, Drv, Folder, UserName,
                    Connection);
    // A name that already has a dot is compared only as a whole. Without one, "EMP" also matches
    // "SCOTT.EMP" when the user is SCOTT.
    const bool Schemas = DBDrvSupportsSchemas(Drv) && !TableName.contains(u'.');
    for (const TDBObjectEntry& E : List) {
        if (E.Name.compare(TableName, Qt::CaseInsensitive) == 0)
            return true;
        if (Schemas && E.Name.contains(u'.')) {
            if (!Catalog.isEmpty() && E.Name.compare(Catalog + u'.' + TableName, Qt::CaseInsensitive) == 0)
                return true;
            if (!UserName.isEmpty() && E.Name.compare(UserName + u'.' + TableName, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    if (!Folder.isEmpty() && !TableName.contains(u'\\') && !TableName.contains(u'/'))
        return QFileInfo(QDir(Folder).filePath(TableName)).isFile();
    return false;
}
