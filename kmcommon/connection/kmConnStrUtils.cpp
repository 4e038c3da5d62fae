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

// Reads a value that starts at P (blanks skipped) and returns it; P ends past the value, at the
// ";" that ends the item or at the end of the text.
QString ReadValue(const QString& S, qsizetype& P)
{
    const qsizetype N = S.size();
    while (P < N && S.at(P).isSpace() && S.at(P) != QLatin1Char(';'))
        ++P;
    if (P < N && (S.at(P) == QLatin1Char('{') || S.at(P) == QLatin1Char('"') || S.at(P) == QLatin1Char('\''))) {
        const QChar Close = S.at(P) == QLatin1Char('{') ? QLatin1Char('}') : S.at(P);
        QString V;
        ++P;
        while (P < N) {
            if (S.at(P) == Close) {
                if (P + 1 < N && S.at(P + 1) == Close) {
                    V += Close;
                    P += 2;
                    continue;
                }
                ++P;
                break;
            }
            V += S.at(P++);
        }
        // Anything after the closing character up to the ";" belongs to the item.
        while (P < N && S.at(P) != QLatin1Char(';'))
            ++P;
        return V;
    }
    const qsizetype From = P;
    while (P < N && S.at(P) != QLatin1Char(';'))
        ++P;
    return S.mid(From, P - From).trimmed();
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

QList<TItem> Items(const QString& ConnectionString)
{
    QList<TItem> R;
    const QString& S = ConnectionString;
    qsizetype P = 0;
    qsizetype N = S.size();
    if (N > 0 && S.at(0) == QLatin1Char('"')) {
        P = 1;
        if (N > 1 && S.at(N - 1) == QLatin1Char('"'))
            --N;
    }
    const QString Inner = S.left(N);
    while (P < N) {
        TItem Item;
        Item.Start = P;
        const qsizetype Eq = Inner.indexOf(QLatin1Char('='), P);
        const qsizetype Semi = Inner.indexOf(QLatin1Char(';'), P);
        if (Eq < 0 || (Semi >= 0 && Semi < Eq)) {
            // An item without "=": a key alone.
            const qsizetype End = Semi < 0 ? N : Semi;
            Item.Key = Inner.mid(P, End - P).trimmed();
            P = End;
        } else {
            Item.Key = Inner.mid(P, Eq - P).trimmed();
            P = Eq + 1;
            Item.Value = ReadValue(Inner, P);
        }
        if (P < N)
            ++P;  // the ";"
        Item.End = P;
        if (!Item.Key.isEmpty() || !Item.Value.isEmpty())
            R.append(Item);
    }
    return R;
}

bool IsPasswordKey(const QString& Key)
{
    const QString K = Key.simplified();
    return K.compare(QLatin1String("PASSWORD"), Qt::CaseInsensitive) == 0
        || K.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0
        || K.endsWith(QLatin1String("DATABASE PASSWORD"), Qt::CaseInsensitive)
        || K.compare(QLatin1String("Jet OLEDB:New Database Password"), Qt::CaseInsensitive) == 0;
}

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
    const QList<TItem> All = Items(ConnectionString);
    for (const char* Key : {"PASSWORD", "PWD"})
        for (const TItem& I : All)
            if (I.Key.compare(QLatin1String(Key), Qt::CaseInsensitive) == 0)
                return I.Value;
    return {};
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
    if (Key.isEmpty())
        return false;
    for (const TItem& I : Items(ConnectionString))
        if (I.Key.compare(Key.trimmed(), Qt::CaseInsensitive) == 0) {
            ConnectionString.remove(I.Start, I.End - I.Start);
            return true;
        }
    return false;
}

QString WithoutPassword(const QString& ConnectionString)
{
    // Every password item goes, from the last to the first so that the places stay valid.
    QString S = ConnectionString;
    const QList<TItem> All = Items(S);
    for (qsizetype I = All.size() - 1; I >= 0; --I)
        if (IsPasswordKey(All[I].Key))
            S.remove(All[I].Start, All[I].End - All[I].Start);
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
