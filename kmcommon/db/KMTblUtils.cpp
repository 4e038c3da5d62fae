// Kinds of database from driver texts, the type names offered per kind, and the column
// definitions with their stream.
#include "KMTblUtils.h"

#include "kmADOUtils.h"
#include "kmADOUtils_Tables.h"
#include "kmComponentStreams.h"
#include "kmODBC.h"
#include "kmODBCUtils.h"
#include "kmSqlConnection.h"
#include "kmStreamErrors.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <initializer_list>

namespace {

bool IsIn(TDBDrv Drv, std::initializer_list<TDBDrv> Set)
{
    for (TDBDrv D : Set)
        if (D == Drv)
            return true;
    return false;
}

} // namespace

// --- Kinds of database -----------------------------------------------------------------------

TDBDrv FDDriverIDToDBDrv(const QString& DriverID)
{
    // The comparison is by exact letter case: "PG" gives ddPGSQL, while "pg" falls through to
    // ddUnknown.
    static const struct {
        const char16_t* Id;
        TDBDrv Drv;
    } Ids[] = {{u"MSAcc", ddACCESS}, {u"IB", ddIB},        {u"FB", ddFB},          {u"PG", ddPGSQL},
               {u"Ora", ddORA},      {u"MSSQL", ddMSSQL},  {u"MySQL", ddMYSQL},    {u"Infx", ddINFORMIX},
               {u"DB2", ddDB2},      {u"SQLite", ddSQLite}, {u"ASA", ddSQLAnywhere}, {u"ADS", ddAdvantageDB}};
    for (const auto& I : Ids)
        if (DriverID == QStringView(I.Id))
            return I.Drv;
    return ddUnknown;
}

TDBDrv BDEDriverNameToDBDrv(const QString& Text)
{
    // Splits at the first bar and lower-cases both halves. "MSACCESS|.DBF" gives Ext ".dbf" and
    // Driver "msaccess", and the extension wins with ddDBASE. Without a bar both variables hold
    // the whole text, so a bare ".csv" is still found as an extension and "Oracle" still reaches
    // the name table.
    const qsizetype Bar = Text.indexOf(u'|');
    const QString Ext = (Bar >= 0 ? Text.mid(Bar + 1) : Text).toLower();
    const QString Driver = (Bar >= 0 ? Text.left(Bar) : Text).toLower();
    if (Ext == u".dbf")
        return ddDBASE;
    if (Ext == u".db")
        return ddPDOX;
    if (Ext == u".txt" || Ext == u".csv")
        return ddASCII;
    static const struct {
        const char16_t* Name;
        TDBDrv Drv;
    } Names[] = {{u"db2", ddDB2},         {u"informix", ddINFORMIX}, {u"intrbase", ddIB},  {u"firebird", ddFB},
                 {u"msaccess", ddACCESS}, {u"mssql", ddMSSQL},       {u"oracle", ddORA},   {u"sybase", ddSYBASE}};
    for (const auto& N : Names)
        if (Driver == QStringView(N.Name))
            return N.Drv;
    // Any other text is taken as the stored name of a kind ("PGSQL", "MYSQL", ...), else as
    // an ADO provider or driver name.
    const TDBDrv Stored = StrToDBDrv(Driver);
    // Driver is already lower-cased and cut at the bar here, so the fallback sees neither the
    // original letter case nor the extension. With a null connection it can only work on that
    // text.
    return Stored != ddUnknown ? Stored : GetADOConnectionDBDrv(nullptr, Driver);
}

// The name is settled in steps, each tried only while the name is still empty: the connection's
// own text, then Text, then the DBMS name that ODBC reports. The resulting kind gets a second look
// at the end if it is still generic or unknown.
TDBDrv GetADOConnectionDBDrv(TKMConnection* Connection, const QString& Text)
{
    QString Name;
    QString Own;
    if (Connection) {
        Own = Connection->Database().trimmed();
        // A connection named by its data source alone.
        Name = Own.contains(u'=') ? GetADODriverName(Own) : GetDSNDriver(Own);
    }
    if (Name.isEmpty()) {
        // A Text with "=" is parsed as a connection string, while a plain word such as "oracle" is
        // itself the name. If the connection's own string carries a Provider value, Text is parsed
        // in either case.
        if (!GetConnectionStringValue(Own, QStringLiteral("Provider=")).isEmpty() || Text.contains(u'='))
            Name = GetADODriverName(Text);
        else
            Name = Text;
    }
    // The handle is used only below tests of Connection, so a call without a connection never asks
    // for a DBMS name.
    void* Handle = ODBCConnectionHandle(Connection);
    if (Name.isEmpty() && Connection) {
        Name = GetODBCConnectionInfo(Handle, SQL_DBMS_NAME);
        // An open connection that reports no DBMS name is treated as the OLE DB provider for ODBC.
        // A closed one keeps the empty name.
        if (Name.isEmpty() && Connection->Connected())
            Name = QStringLiteral("MSDASQL");
    }
    TDBDrv Drv = DriverNameToDBDrv(Name);
    // A driver name may identify only a generic access layer and not the server behind it. The
    // DBMS name then decides; if it is empty, the earlier kind stands.
    if ((Drv == ddBdeStd || Drv == ddUnknown) && Connection) {
        const QString Dbms = GetODBCConnectionInfo(Handle, SQL_DBMS_NAME);
        if (!Dbms.isEmpty())
            Drv = DriverNameToDBDrv(Dbms);
    }
    return Drv;
}

// List is replaced, not extended. The engine matters only for dBASE and Paradox, where ADO offers
// other names; every other kind gives the same list for each engine. The bracketed parts are
// placeholders for the user to fill in, and GetDataTypeNames relies on the size part starting at
// the first "(".
void GetSQLTypeNameList(TDbEngine DBE, TDBDrv Drv, QStringList& List)
{
    const bool Ado = DBE == dbtADO;
    switch (Drv) {
    case ddDBASE:
        List = Ado ? QStringList{"FLOAT", "DATE", "CHAR(n)", "LOGICAL", "INTEGER", "SMALLINT", "MEMO"}
                   : QStringList{"INTEGER", "DATE", "CHARACTER(n)", "SMALLINT", "NUMERIC(n1, n2)", "BOOLEAN",
                                 "BLOB(1, n)"};
        return;
    case ddPDOX:
        List = Ado ? QStringList{"INTEGER", "DATE", "CHAR(n)", "SMALLINT", "FLOAT"}
                   : QStringList{"INTEGER", "CHARACTER(n)", "DATE", "TIME", "TIMESTAMP", "SMALLINT",
                                 "NUMERIC(n1, n2)", "DECIMAL(n1, n2)", "MONEY", "BOOLEAN", "BLOB(1, n)", "BYTES(n)"};
        return;
    case ddACCESS:
        List = {"COUNTER", "INTEGER", "BINARY", "DATETIME", "DECIMAL", "FLOAT",
                "IMAGE",   "MEMO",    "MONEY",  "NUMBER",   "TEXT(n)", "YESNO"};
        return;
    case ddIB:
    case ddFB:
        List = {"FLOAT",    "CHAR(n)", "VARCHAR(n)", "DOUBLE PRECISION", "DECIMAL(n1, n2)", "NUMERIC(n1, n2)",
                "SMALLINT", "INTEGER", "DATE",       "TIME",             "TIMESTAMP",       "BLOB SUB_TYPE 0",
                "BLOB SUB_TYPE 1"};
        return;
    case ddPGSQL:
        List = {"INTEGER",  "SERIAL",      "BIGINT",       "BIGSERIAL",       "CHAR(n)",   "CIDR",
                "CIRCLE",   "DATE",        "DOUBLE PRECISION", "INET",        "INTERVAL(n)", "JSON",
                "JSONB",    "LINE",        "LSEG",         "MACADDR",         "MONEY",     "NUMERIC(n1, n2)",
                "PATH",     "POINT",       "POLYGON",      "REAL",            "REFCURSOR", "SMALLINT",
                "SMALLSERIAL", "BOOLEAN",  "BOX",          "BYTEA",           "TIME(n)",   "TIMETZ(n)",
                "TIMESTAMP(n)", "TIMESTAMPTZ(n)", "TSQUERY", "TSVECTOR",      "VARCHAR(n)", "TEXT",
                "UUID"};
        return;
    case ddORA:
        List = {"INTEGER", "CHAR(n)", "NCHAR(n)", "VARCHAR2(n)", "NVARCHAR2(n)", "SMALLINT", "DATE",
                "NUMBER(n1, n2)", "BINARY_DOUBLE", "BINARY_FLOAT", "BLOB", "CLOB", "NCLOB", "TIMESTAMP(n)",
                "TIMESTAMP WITH TIME ZONE", "TIMESTAMP WITH LOCAL TIME ZONE", "INTERVAL DAY TO SECOND",
                "INTERVAL YEAR TO MONTH", "RAW(n)", "LONG", "LONG RAW"};
        return;
    case ddMSSQL:
        List = {"INTEGER", "DATETIME", "CHAR(n)", "NCHAR(n)", "TINYINT", "SMALLINT",     "BIGINT",
                "FLOAT",   "MONEY",    "VARCHAR(n)", "BIT",   "BINARY(n)", "VARBINARY(n)", "IMAGE"};
        return;
    case ddMYSQL:
    case ddSYBASE:
    case ddINFORMIX:
    case ddDB2:
        List = {"INTEGER", "CHARACTER(n)", "SMALLINT", "DATE", "NUMERIC(n1, n2)", "BLOB"};
        return;
    case ddSQLite:
        List = {"INTEGER", "SMALLINT", "BIGINT", "CHAR(n)", "VARCHAR(n)", "DATE", "DATETIME", "FLOAT", "BLOB", "CLOB"};
        return;
    default:
        // Kinds without a case of their own share this short list; Lotus gets one name more.
        List = {"INTEGER", "CHAR(n)", "DATE", "FLOAT", "MEMO"};
        if (Drv == ddLotus)
            List << QStringLiteral("YESNO");
        return;
    }
}

void GetDataTypeNames(TDbEngine DBE, TDBDrv Drv, bool SQLTypes, QStringList& List)
{
    List.clear();
    // There are two sources: database kinds, or an explicit request for SQL types, take the SQL
    // list, and everything else is built from the conditions further down.
    if (SQLTypes || IsDatabaseDBDrv(Drv)) {
        GetSQLTypeNameList(DBE, Drv, List);
        // Cuts each name at its first bracket: "NUMERIC(n1, n2)" becomes "NUMERIC" and "BLOB(1,
        // n)" becomes "BLOB". Names without one, such as "BLOB SUB_TYPE 1", stay whole.
        for (QString& S : List) {
            const qsizetype P = S.indexOf(u'(');
            if (P >= 0)
                S.truncate(P);
        }
        return;
    }
    // Paradox and dBASE have types that are offered only through the BDE engine, hence the two
    // combined flags. When Paradox reaches this point with the ADO engine, only Date, Float,
    // Integer, SmallInt and String are added.
    const bool BdePdox = DBE == dbtBDE && Drv == ddPDOX;
    const bool BdeDbase = DBE == dbtBDE && Drv == ddDBASE;
    const auto AddIf = [&List](bool Cond, const char* Name) {
        if (Cond)
            List << QString::fromLatin1(Name);
    };
    // The order of these lines is the order of the finished list, since nothing sorts it
    // afterwards. A new type has to be inserted at the place where it should appear.
    AddIf(BdePdox, "AutoInc");
    AddIf(BdePdox, "BCD");
    AddIf(Drv == ddBdeStd || BdePdox, "Blob");
    AddIf(IsIn(Drv, {ddDBASE, ddASCII, ddLotus}) || BdePdox, "Boolean");
    AddIf(BdePdox, "Bytes");
    AddIf(BdePdox, "Currency");
    AddIf(IsIn(Drv, {ddDBASE, ddPDOX, ddASCII}), "Date");
    AddIf(IsIn(Drv, {ddBdeStd, ddASCII, ddTXT, ddHTML, ddLotus, ddExcel, ddXML, ddCSV}) || BdePdox, "DateTime");
    AddIf(BdeDbase, "DBaseOle");
    // dBASE through BDE gets Numeric in place of Float, and the Integer line below leaves it out
    // as well.
    List << (BdeDbase ? QStringLiteral("Numeric") : QStringLiteral("Float"));
    AddIf(BdePdox, "FmtMemo");
    AddIf(BdePdox, "Graphic");
    AddIf(!BdeDbase, "Integer");
    AddIf(IsIn(Drv, {ddDBASE, ddTXT, ddHTML, ddLotus, ddExcel, ddXML, ddCSV}) || BdePdox, "Memo");
    AddIf(BdePdox, "ParadoxOle");
    AddIf(!IsIn(Drv, {ddTXT, ddHTML, ddLotus, ddExcel, ddXML, ddCSV, ddRTF}), "SmallInt");
    List << QStringLiteral("String");
    AddIf(DBE == dbtBDE && (Drv == ddPDOX || Drv == ddASCII), "Time");
    AddIf(BdeDbase, "TypedBinary");
}

// --- Column definitions ----------------------------------------------------------------------

void TkmColDef::Assign(const TKMPersistent* Source)
{
    // The cast gives null both for a null Source and for an object of another class; the base
    // class then decides what to do with it.
    const auto* Src = qobject_cast<const TkmColDef*>(Source);
    if (!Src) {
        TCollectionItem::Assign(Source);
        return;
    }
    // Brackets the copying in one update of the owning collection, so it counts as a single change
    // and not one per field. An item that stands alone has no collection and skips this. A field
    // added to the class must be added to the list below too, or copies lose it, including those
    // made for streaming.
    TCollection* Owner = Collection();
    if (Owner)
        Owner->BeginUpdate();
    FName = Src->FName;
    FDataType = Src->FDataType;
    FSQLType = Src->FSQLType;
    FSQLTypeFull = Src->FSQLTypeFull;
    FSize = Src->FSize;
    FScale = Src->FScale;
    FRequired = Src->FRequired;
    FDefaultValue = Src->FDefaultValue;
    FComputed = Src->FComputed;
    FPrimaryFlag = Src->FPrimaryFlag;
    FComment = Src->FComment;
    if (Owner)
        Owner->EndUpdate();
}

void TkmColDef::Assign(const TFieldDef& Source)
{
    TCollection* Owner = Collection();
    if (Owner)
        Owner->BeginUpdate();
    FName = Source.Name();
    FDataType = Source.DataType();
    FSize = Source.Size();
    FRequired = Source.Required();
    // The resets matter when an existing definition is reused: without them an old SQL type,
    // default or comment would stay beside the new name and data type.
    FScale = 0;
    FPrimaryFlag = false;
    FSQLType.clear();
    FSQLTypeFull.clear();
    FDefaultValue.clear();
    FComputed.clear();
    FComment.clear();
    if (Owner)
        Owner->EndUpdate();
}

TkmColDefs::TkmColDefs(TkmColDefClass kmColDefClass, QObject* AOwner) : TCollection(kmColDefClass, AOwner) {}

TkmColDef* TkmColDefs::AddItem(const QString& AName, const QString& ASQLType, const QString& ADefaultValue,
                               const QString& AComputed, TFieldType ADataType, qint32 ASize, qint32 AScale,
                               bool ARequired, bool APrimaryFlag, const QString& ASqlTypeFull,
                               const QString& AComment)
{
    // Add creates an item of the class given to the constructor. The cast is unchecked, so that
    // class must be TkmColDef or derived from it.
    auto* D = static_cast<TkmColDef*>(Add());
    D->SetName(AName);
    D->SetSQLType(ASQLType);
    D->SetDefaultValue(ADefaultValue);
    D->SetComputed(AComputed);
    D->SetDataType(ADataType);
    D->SetSize(ASize);
    D->SetScale(AScale);
    D->SetRequired(ARequired);
    D->SetPrimaryFlag(APrimaryFlag);
    D->SetSQLTypeFull(ASqlTypeFull);
    D->SetComment(AComment);
    return D;
}

// Searches from the front on every call, upper-casing each name as it goes, so repeated lookups
// over a long list cost accordingly.
TkmColDef* TkmColDefs::ColDefByName(const QString& FieldName) const
{
    const QString Wanted = FieldName.toUpper();
    for (int I = 0; I < Count(); ++I)
        if (Items(I)->Name().toUpper() == Wanted)
            return Items(I);
    return nullptr;
}

void TkmColDefs::SaveToStream(QIODevice& S)
{
    // The stream needs a component as its root and this list is only a collection, so a temporary
    // wrapper receives a copy of the items and is written instead.
    TkmColDefsWrapper Wrapper;
    Wrapper.ColDefs()->Assign(this);
    WriteComponent(S, &Wrapper);
}

void TkmColDefs::LoadFromStream(QIODevice& S)
{
    // Read into a wrapper of its own first, so that a stream that fails half-way leaves this
    // list as it was.
    TkmColDefsWrapper Wrapper;
    ReadComponent(S, &Wrapper);
    // Reached only when ReadComponent returned without raising an exception.
    Assign(Wrapper.ColDefs());
}

void TkmColDefs::SaveToFile(const QString& FileName)
{
    // QFile closes itself when F goes out of scope, also when SaveToStream raises.
    QFile F(FileName);
    if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, F.errorString()));
    SaveToStream(F);
}

void TkmColDefs::LoadFromFile(const QString& FileName)
{
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, F.errorString()));
    LoadFromStream(F);
}

// The inner list is created once with the wrapper as its owner. SetColDefs copies items into it
// and never swaps the pointer, so a pointer from ColDefs() stays valid after an assignment.
TkmColDefsWrapper::TkmColDefsWrapper(QObject* AOwner)
    : TKMComponent(AOwner), FColDefs(new TkmColDefs(ClassOf<TkmColDef>(), this))
{
}

// The comparison respects letter case and expects upper-case text, so "invalid" gives 0. "EXPIRED
// & LOCKED" gives 2 through the search for " LOCKED". Any other text, such as "VALID" or an empty
// one, counts as normal.
qint32 DBObjectStatusFromText(const QString& S)
{
    if (S == u"INVALID" || S == u"BROKEN")
        return 1;
    if (S == u"INACTIVE" || S == u"DISABLED" || S == u"LOCKED" || S.contains(u" LOCKED"))
        return 2;
    return 0;
}
