#include "kmConnStrUtils.h"

#include "KMStrUtils.h"

#include <QFileInfo>

#include <sql.h>
#include <sqlext.h>

namespace kmConnStr {

namespace {

// Position of the value end after From: the first ";", else the first double quote, else the
// end of the text.
qsizetype ValueEnd(const QString& S, qsizetype From)
{
    qsizetype End = S.indexOf(QLatin1Char(';'), From);
    if (End < 0)
        End = S.indexOf(QLatin1Char('"'), From);
    return End < 0 ? S.size() : End;
}

// Removes the item that starts at P and whose value starts at From: with the ";" that ends it,
// else up to (not including) a closing double quote, else to the end of the text.
void RemoveItem(QString& S, qsizetype P, qsizetype From)
{
    const qsizetype Semi = S.indexOf(QLatin1Char(';'), From);
    qsizetype End;
    if (Semi >= 0)
        End = Semi + 1;
    else {
        const qsizetype Quote = S.indexOf(QLatin1Char('"'), From);
        End = Quote >= 0 ? Quote : S.size();
    }
    S.remove(P, End - P);
}

bool IsJetOrAce(const QString& Lower)
{
    return (Lower.contains(QLatin1String(".jet.")) && Lower.contains(QLatin1String(".mdb")))
        || Lower.contains(QLatin1String(".ace.")) || Lower.contains(QLatin1String(".accdb"));
}

bool FileExists(const QString& Name)
{
    const QFileInfo Info(Name);
    return !Name.isEmpty() && Info.exists() && !Info.isDir();
}

// One data source name and driver pair at a time from the ODBC driver manager.
template <class F>
void ForEachDataSource(F&& Visit)
{
    SQLHENV Env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &Env)))
        return;
    SQLSetEnvAttr(Env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR Name[SQL_MAX_DSN_LENGTH + 1];
    SQLCHAR Description[256];
    SQLSMALLINT NameLen = 0;
    SQLSMALLINT DescLen = 0;
    SQLUSMALLINT Direction = SQL_FETCH_FIRST;
    while (SQL_SUCCEEDED(SQLDataSources(Env, Direction, Name, sizeof Name, &NameLen, Description,
                                        sizeof Description, &DescLen))) {
        Direction = SQL_FETCH_NEXT;
        if (Visit(QString::fromLocal8Bit(reinterpret_cast<const char*>(Name)),
                  QString::fromLocal8Bit(reinterpret_cast<const char*>(Description))))
            break;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, Env);
}

} // namespace

QString Value(const QString& ConnectionString, const QString& Key)
{
    const qsizetype P = ConnectionString.toUpper().indexOf(Key.toUpper());
    if (P < 0 || Key.isEmpty())
        return {};
    const qsizetype From = P + Key.size();
    return StripDoubleQuotes(ConnectionString.mid(From, ValueEnd(ConnectionString, From) - From));
}

QString UserName(const QString& ConnectionString)
{
    const QString U = Value(ConnectionString, QStringLiteral("USER ID="));
    return U.isEmpty() ? Value(ConnectionString, QStringLiteral("UID=")) : U;
}

QString Password(const QString& ConnectionString)
{
    const QString P = Value(ConnectionString, QStringLiteral("PASSWORD="));
    return P.isEmpty() ? Value(ConnectionString, QStringLiteral("PWD=")) : P;
}

QString SetUserName(const QString& ConnectionString, const QString& User)
{
    QString R = ConnectionString;
    if (R.isEmpty())
        return R;
    const QString Upper = R.toUpper();
    const bool OleDb = Upper.contains(QLatin1String("USER ID=")) || Upper.contains(QLatin1String("PASSWORD="))
        || (!Upper.contains(QLatin1String("DRIVER=")) && !Upper.contains(QLatin1String("DSN=")));
    QString Key = OleDb ? QStringLiteral("USER ID=") : QStringLiteral("UID=");
    const QString Lower = R.toLower();
    if (!R.endsWith(QLatin1Char(';')) && !R.endsWith(QLatin1Char('"')))
        R += QLatin1Char(';');
    if (IsJetOrAce(Lower)) {
        // Database passwords of Jet and ACE files know no user; with a workgroup file the
        // OLE DB keys apply.
        if (!Lower.contains(QLatin1String(".mdw")))
            return R;
        Key = QStringLiteral("USER ID=");
    }
    const qsizetype P = R.toUpper().indexOf(Key);
    if (P >= 0) {
        const qsizetype From = P + Key.size();
        qsizetype End = R.size();
        const qsizetype Limit = qMin(R.size(), From + 255);
        const qsizetype Semi = R.indexOf(QLatin1Char(';'), From);
        const qsizetype Quote = R.indexOf(QLatin1Char('"'), From);
        if (Semi >= 0 && Semi < Limit)
            End = Semi;
        else if (Quote >= 0 && Quote < Limit)
            End = Quote;
        R.replace(From, End - From, User);
        return R;
    }
    if (User.isEmpty())
        return R;
    if (R.endsWith(QLatin1Char('"'))) {
        R.chop(1);
        if (!R.endsWith(QLatin1Char(';')))
            R += QLatin1Char(';');
        return R + Key + User + QLatin1Char(';') + QLatin1Char('"');
    }
    return R + Key + User + QLatin1Char(';');
}

bool DeleteKey(const QString& Key, QString& ConnectionString)
{
    const QString Upper = ConnectionString.toUpper();
    const QString Wanted = Key.toUpper() + QLatin1Char('=');
    const qsizetype P = Upper.indexOf(Wanted);
    if (P < 0 || Key.isEmpty())
        return false;
    if (P > 0 && Upper.at(P - 1) != QLatin1Char(';') && Upper.at(P - 1) != QLatin1Char('"'))
        return false;
    RemoveItem(ConnectionString, P, P + Wanted.size());
    return true;
}

QString WithoutPassword(const QString& ConnectionString)
{
    // Every password item goes, wherever it stands: the text is scanned for item starts (the
    // first character, or after ";" or a double quote) instead of taking only the first place
    // where a key's letters occur.
    QString S = ConnectionString;
    static const QLatin1String Keys[] = {QLatin1String("PASSWORD="), QLatin1String("PWD="),
                                         QLatin1String("JET OLEDB:DATABASE PASSWORD=")};
    qsizetype P = 0;
    while (P < S.size()) {
        bool Removed = false;
        if (P == 0 || S.at(P - 1) == QLatin1Char(';') || S.at(P - 1) == QLatin1Char('"')) {
            for (const QLatin1String& Key : Keys) {
                if (!QStringView(S).mid(P).startsWith(Key, Qt::CaseInsensitive))
                    continue;
                RemoveItem(S, P, P + Key.size());
                Removed = true;
                break;
            }
        }
        if (!Removed)
            ++P;
    }
    return S;
}

TDBDrv DriverNameToDBDrv(const QString& Name)
{
    const QString L = Name.toLower();
    struct TRow {
        std::initializer_list<const char*> Words;
        TDBDrv Drv;
    };
    static const TRow Rows[] = {
        {{"interbase", "sibprovider"}, ddIB},
        {{"firebird"}, ddFB},
        {{"informix", "ifxoledbc"}, ddINFORMIX},
        {{"postgresql"}, ddPGSQL},
        {{"sybase"}, ddSYBASE},
        {{"anywhere", "asaprov"}, ddSQLAnywhere},
        {{"ingres"}, ddIngres},
        {{"oracle", "oraoledb", "msdaora"}, ddORA},
        {{"html"}, ddHTML},
        {{"lotus"}, ddLotus},
        {{"db2"}, ddDB2},
        {{"sqlite"}, ddSQLite},
        {{"teradata"}, ddTeradata},
    };
    for (const TRow& R : Rows)
        for (const char* W : R.Words)
            if (L.contains(QLatin1String(W)))
                return R.Drv;
    if (L == QLatin1String("access") || L.contains(QLatin1String("microsoft access")))
        return ddACCESS;
    static const TRow Later[] = {
        {{"excel"}, ddExcel},
        {{"pervasive"}, ddPervasive},
        {{"sqlbase"}, ddSQLBase},
        {{"sqlserver.ce", "sql server compact", "sql server ce"}, ddMSSQLCE},
        {{"sqlserver", "sql server", "sqloledb", "sqlncli"}, ddMSSQL},
        {{"mysql"}, ddMYSQL},
        {{" (*.db )", "paradox"}, ddPDOX},
    };
    for (const TRow& R : Later)
        for (const char* W : R.Words)
            if (L.contains(QLatin1String(W)))
                return R.Drv;
    if (L.contains(QLatin1String("(*.txt; *.csv)")) || L.contains(QLatin1String(" text")) || L == QLatin1String("text"))
        return ddTXT;
    if (L.contains(QLatin1String("visual foxpro")) || L.contains(QLatin1String("vfpoledb")))
        return ddVFoxPro;
    if (L.contains(QLatin1String("foxpro")))
        return ddFoxPro;
    if (L == QLatin1String("dbase") || L.contains(QLatin1String(" (*.dbf)")) || L.contains(QLatin1String(" dbase"))
        || L.contains(QLatin1String("dbase ")))
        return ddDBASE;
    if (L.contains(QLatin1String("xml")))
        return ddXML;
    if (FileExists(L)) {
        const QString Ext = QLatin1Char('.') + QFileInfo(L).suffix();
        if (Ext == QLatin1String(".gdb") || Ext == QLatin1String(".ib"))
            return ddIB;
        if (Ext == QLatin1String(".fdb"))
            return ddFB;
        for (const char* X : {".mdb", ".accdb", ".xls", ".xlsx", ".xlsb", ".xlsm"})
            if (Ext == QLatin1String(X))
                return ddACCESS;
        if (Ext == QLatin1String(".dbc"))
            return ddVFoxPro;
        if (Ext == QLatin1String(".sdf"))
            return ddMSSQLCE;
    }
    return ddBdeStd;
}

QString Driver(const QString& ConnectionString)
{
    const QString& S = ConnectionString;
    const qsizetype D = S.indexOf(QLatin1String("Driver={"));
    if (D >= 0) {
        const qsizetype From = D + 8;
        const qsizetype End = S.indexOf(QLatin1String("};"), From);
        if (End >= 0 && End > From)
            return S.mid(From, End - From);
    }
    const QString Id = Value(S, QStringLiteral("DriverId="));
    if (Id == QLatin1String("533") || Id == QLatin1String("277"))
        return QStringLiteral("Microsoft dBase Driver (*.dbf)");
    if (Id == QLatin1String("26") || Id == QLatin1String("538"))
        return QStringLiteral("Microsoft Paradox Driver (*.db )");
    if (Id == QLatin1String("790"))
        return QStringLiteral("Microsoft Excel Driver (*.xls)");
    if (Id == QLatin1String("281"))
        return QStringLiteral("Microsoft Access Driver (*.mdb)");
    if (Id == QLatin1String("27"))
        return QStringLiteral("text");
    const QString L = S.toLower();
    if (L.contains(QLatin1String(".jet."))) {
        // No Jet installable formats exist here; the file type alone decides.
        if (L.contains(QLatin1String(".mdb")))
            return QStringLiteral("Microsoft Access");
        if (Value(S, QStringLiteral("Jet OLEDB:Engine Type=")).trimmed() == QLatin1String("96"))
            return QStringLiteral("text");
        return {};
    }
    if (L.contains(QLatin1String(".ace.oledb"))
        && (L.contains(QLatin1String(".accdb")) || L.contains(QLatin1String("data source"))))
        return QStringLiteral("Microsoft Access");
    return DBDrvDisplayName(DriverNameToDBDrv(S));
}

bool IsDSN(const QString& Name)
{
    bool Found = false;
    ForEachDataSource([&](const QString& DSN, const QString&) {
        Found = DSN.compare(Name, Qt::CaseInsensitive) == 0;
        return Found;
    });
    return Found;
}

QString DSNDriver(const QString& DSN)
{
    QString Result;
    ForEachDataSource([&](const QString& Name, const QString& Driver) {
        if (Name.compare(DSN, Qt::CaseInsensitive) != 0)
            return false;
        Result = Driver;
        return true;
    });
    return Result;
}

QString ADODriverName(const QString& ConnectionString)
{
    if (ConnectionString.toLower().contains(QLatin1String("dsn="))) {
        const QString D = DSNDriver(Value(ConnectionString, QStringLiteral("DSN=")));
        if (!D.isEmpty())
            return D;
    }
    return Driver(ConnectionString);
}

TDBDrv ADOTextDBDrv(const QString& Text)
{
    return DriverNameToDBDrv(Text.contains(QLatin1Char('=')) ? ADODriverName(Text) : Text);
}

} // namespace kmConnStr
