/*
 * Turns stored texts into driver, kind, engine and parameter values and back, and answers
 * questions about what a driver can do. Two constant tables indexed by ordinal hold the driver and
 * parameter texts, so their rows must keep the order of the enumerations in kmTypes.h. The parsers
 * that return a value ignore ASCII case and fall back to the unknown member when nothing matches.
 * The predicates look at the enumeration value alone, through a set or an ordinal range. No call
 * changes shared state, so they can come in any order.
 */
#include "kmTypes.h"


namespace {

// Key and Aliases are compared with text already upper-cased and stripped of spaces and hyphens,
// so they must be written that way: "SQL Server" arrives as SQLSERVER. Extensions are lower case
// and begin with the dot.
struct DrvInfo {
    const char* Key;
    const char* Display;
    // An initializer_list does not own its elements. They stay alive here because the table is
    // brace-initialized at namespace scope; a row assigned later from a temporary list would
    // dangle.
    std::initializer_list<const char*> Aliases;
    std::initializer_list<const char*> Extensions;
};

// Indexed by TDBDrv ordinal.
const DrvInfo DrvTable[DBDrvCount] = {
    {"DBSTD", "STANDARD", {"STANDARD", "BDESTANDARD"}, {}},
    {"", "", {}, {}},
    {"DBASE", "dBase", {"DBF"}, {".dbf"}},
    {"PARADOX", "Paradox", {"DB"}, {".db"}},
    {"TEXT", "ASCII", {}, {}},
    {"TEXT", "Text", {"TXT"}, {".txt", ".csv", ".tab", ".asc"}},
    {"HTML", "HTML", {"HTM"}, {".htm", ".html"}},
    {"SQL", "", {"INSERT", "BDE", "LOCALSQL", "BDELOCALSQL"}, {}},
    {"ACCESS", "Microsoft Access",
     {"JET", "MDB", "ACCDB", "MSACCESS", "MICROSOFTACCESS", "MICROSOFTACCESSJET", "MSACC"},
     {".mdb", ".accdb"}},
    {"INTERBASE", "Interbase", {"INTRBASE", "IB"}, {".ib", ".gdb"}},
    {"FIREBIRD", "Firebird", {"FB"}, {".fdb"}},
    {"POSTGRESQL", "PostgreSQL", {"POSTGRES", "PG"}, {}},
    {"INGRES", "Ingres", {}, {}},
    {"SQLBASE", "SQLBase", {}, {}},
    {"PERVASIVE", "Pervasive PSQL", {}, {}},
    {"ORACLE", "Oracle", {"ORA"}, {}},
    {"SQLSERVER", "SQL Server", {"MSSQL"}, {}},
    {"SQLSERVERCOMPACT", "", {}, {".sdf"}},
    {"MYSQL", "MySQL", {}, {}},
    {"SYBASE", "Sybase", {}, {}},
    {"INFORMIX", "Informix", {"INFX"}, {}},
    {"DB2", "DB2", {}, {}},
    {"SQLITE", "SQLite", {}, {}},
    {"DBISAM", "", {}, {}},
    {"ABSOLUTEDATABASE", "", {"ABSOLUTEDB"}, {}},
    {"TERADATA", "", {}, {}},
    {"SQLANYWHERE", "SQL Anywhere", {"ADAPTIVESERVERANYWHERE", "ASA"}, {}},
    {"ADVANTAGE", "Advantage Database Server", {"ADVANTAGEDATABASESERVER", "ADS"}, {}},
    {"LOTUS", "Lotus", {}, {}},
    {"XLSX", "Microsoft Excel", {}, {".xlsx"}},
    {"EXCELXML", "", {}, {}},
    {"EXCEL", "Microsoft Excel", {"XLS"}, {".xls", ".xlsb", ".xlsm"}},
    {"EXCELINSTANCE", "", {}, {}},
    {"SYLK", "", {}, {}},
    {"WORDINSTANCE", "", {}, {}},
    {"XML", "XML", {}, {".xml"}},
    {"CSV", "CSV", {}, {}},
    {"DBASE", "dBase", {}, {}},
    {"FOXPRO", "FoxPro", {}, {}},
    {"VISUALFOXPRO", "Visual FoxPro", {}, {".dbc"}},
    {"RTF", "RTF", {}, {}},
    {"PDF", "PDF", {}, {}},
    {"JSON", "JSON", {}, {".json"}},
    {"CUSTOM", "CUSTOM", {}, {}},
};

// The position is the TConnectionParameter ordinal, so a name inserted or dropped in the middle
// shifts all that follow. The empty entries at 0, 23 and 29 hold the places of cprUnknown,
// cprNameAlt and cprSchemaFiles, which have no text.
const char* const ParamNames[ConnectionParameterCount] = {
    "", "Database", "Server", "Port", "ApplicationName", "CharacterSet", "User_Name",
    "Password", "OSAuthent", "Compress", "PassKey", "VendorLib", "VendorHomePath", "Protocol",
    "AuthMode", "SystemDB", "ReadOnly", "OpenMode", "StringFormat", "SharedCache",
    "LockingMode", "DriverID", "Name", "", "DatabaseType", "DatabaseEngine", "DatabaseKind",
    "ConnectionString", "TableNames", "", "SQLFiles", "ReportFiles", "SpecificFormat",
    "ScriptSeparator", "Temporary", "UnknownFormat", "DataSource",
};

bool InSet(TDBDrv Drv, std::initializer_list<TDBDrv> Set)
{
    for (TDBDrv d : Set)
        if (d == Drv)
            return true;
    return false;
}

// Both ends are included and the test rests on declaration order, so a member placed between Lo
// and Hi joins the range without any change here.
bool InRange(TDBDrv Drv, TDBDrv Lo, TDBDrv Hi) { return Drv >= Lo && Drv <= Hi; }

} // namespace

// Reduces S to the form of the table keys, then takes the first row whose key or alias is equal.
// "Microsoft Access" becomes MICROSOFTACCESS, an alias of ddACCESS.
TDBDrv StrToDBDrv(const QString& S)
{
    QString Key = AsciiUpperCase(S.trimmed());
    Key.remove(QLatin1Char(' '));
    Key.remove(QLatin1Char('-'));
    // Must precede the scan: ddUnknown has an empty key, and text of blanks or hyphens alone ends
    // here as well.
    if (Key.isEmpty())
        return ddUnknown;
    // The two key texts that two members share resolve to the first, more common member.
    if (Key == QLatin1String("TEXT"))
        return ddTXT;
    if (Key == QLatin1String("DBASE"))
        return ddDBASE;
    // Key goes before aliases within a row, and lower ordinals before higher ones. By scan order
    // alone TEXT would yield ddASCII (4) and not ddTXT (5), hence the test above.
    for (int i = 0; i < DBDrvCount; ++i) {
        const DrvInfo& Info = DrvTable[i];
        if (Key == QLatin1String(Info.Key))
            return TDBDrv(i);
        for (const char* Alias : Info.Aliases)
            if (Key == QLatin1String(Alias))
                return TDBDrv(i);
    }
    return ddUnknown;
}

// Not fully reversible: ddASCII is written as TEXT and read back as ddTXT, and ddDBASESimple is
// written as DBASE and read back as ddDBASE. The bound check covers bytes beyond the last member,
// which would index past the table.
QString DBDrvToStr(TDBDrv Drv)
{
    return int(Drv) < DBDrvCount ? QString::fromLatin1(DrvTable[Drv].Key) : QString();
}

QString DBDrvDisplayName(TDBDrv Drv)
{
    return int(Drv) < DBDrvCount ? QString::fromLatin1(DrvTable[Drv].Display) : QString();
}

// Ext needs its leading dot and is compared whole, so ".db" gives ddPDOX and ".dbf" gives ddDBASE.
// ".csv" gives ddTXT, since the ddCSV row lists no extension.
TDBDrv FileExtToDBDrv(const QString& Ext)
{
    const QString E = AsciiLowerCase(Ext);
    if (E.isEmpty())
        return ddUnknown;
    for (int i = 0; i < DBDrvCount; ++i)
        for (const char* X : DrvTable[i].Extensions)
            if (E == QLatin1String(X))
                return TDBDrv(i);
    return ddUnknown;
}

QString DbKindToStr(TDbKind Kind)
{
    switch (Kind) {
    case dntFile: return QStringLiteral("File");
    case dntFolder: return QStringLiteral("Folder");
    case dntAlias: return QStringLiteral("Alias");
    case dntConString: return QStringLiteral("ConnectionString");
    default: return {};
    }
}

TDbKind StrToDbKind(const QString& S)
{
    // The names come from DbKindToStr, so both directions share one spelling. dntUnknown is left
    // out because its text is empty; an empty S therefore matches nothing and still returns
    // dntUnknown.
    static const TDbKind Kinds[] = {dntFolder, dntFile, dntAlias, dntConString};
    for (TDbKind K : Kinds)
        if (S.compare(DbKindToStr(K), Qt::CaseInsensitive) == 0)
            return K;
    return dntUnknown;
}

// Both parameters are in/out: without a known tag at the very start they keep their values, so the
// caller sets a default Kind first. "<dsn>Sales" becomes "Sales" with dntAlias.
void ExtractDbKindTag(QString& DatabaseName, TDbKind& Kind)
{
    static const struct {
        const char* Tag;
        TDbKind Kind;
    } Tags[] = {
        {"<FOLDER>", dntFolder},        {"<ALIAS>", dntAlias},      {"<DSN>", dntAlias},
        {"<ODBCDSN>", dntAlias},        {"<CONSTR>", dntConString}, {"<CONSTRING>", dntConString},
        {"<CONNECTIONSTRING>", dntConString}, {"<FILE>", dntFile},
    };
    // Every tag begins with "<": other names (nearly all) are left without an upper-case copy.
    if (!DatabaseName.startsWith(u'<'))
        return;
    const QString Upper = AsciiUpperCase(DatabaseName);
    for (const auto& T : Tags) {
        const QLatin1String Tag(T.Tag);
        // The order of the tags does not matter, because the closing ">" keeps <CONSTR> from being
        // a prefix of <CONSTRING>. Upper has the same length as the name, so the tag size also
        // fits the original text.
        if (Upper.startsWith(Tag)) {
            DatabaseName.remove(0, Tag.size());
            Kind = T.Kind;
            return;
        }
    }
}

QString DbEngineToStr(TDbEngine DBE)
{
    switch (DBE) {
    case dbtADO: return QStringLiteral("ADO");
    case dbtFireDAC: return QStringLiteral("FD");
    case dbtIB: return QStringLiteral("Interbase");
    case dbtBDE: return QStringLiteral("BDE");
    case dbtFileSystem: return QStringLiteral("FileSystem");
    default: return {};
    }
}

// Reads the texts DbEngineToStr writes, among them FD and Interbase, and also the longer or
// shorter forms FIREDAC and IB. Blanks around the text are not trimmed.
TDbEngine StrToDbEngine(const QString& S)
{
    const QString U = AsciiUpperCase(S);
    if (U == QLatin1String("ADO"))
        return dbtADO;
    if (U == QLatin1String("FIREDAC") || U == QLatin1String("FD"))
        return dbtFireDAC;
    if (U == QLatin1String("IB") || U == QLatin1String("INTERBASE"))
        return dbtIB;
    if (U == QLatin1String("BDE"))
        return dbtBDE;
    if (U == QLatin1String("FILESYSTEM"))
        return dbtFileSystem;
    return dbtUnknown;
}

QString ConnectionParameterToStr(TConnectionParameter P)
{
    return int(P) < ConnectionParameterCount ? QString::fromLatin1(ParamNames[P]) : QString();
}

TConnectionParameter StrToConnectionParameter(const QString& S)
{
    if (S.isEmpty())
        return cprUnknown;
    for (int i = 0; i < ConnectionParameterCount; ++i) {
        const QLatin1String Name(ParamNames[i]);
        // Members without a text are passed over, so they can never be the result of a lookup.
        if (Name.size() && QString::compare(S, Name, Qt::CaseInsensitive) == 0)
            return TConnectionParameter(i);
    }
    return cprUnknown;
}

bool DBDrvSupportsWithClause(TDBDrv Drv)
{
    return InSet(Drv, {ddPGSQL, ddORA, ddMSSQL, ddMYSQL, ddDB2, ddSQLAnywhere, ddSQLite, ddFB, ddINFORMIX, ddTeradata});
}

bool DBDrvSupportsSchemas(TDBDrv Drv)
{
    return InSet(Drv, {ddPGSQL, ddORA, ddMSSQL, ddMYSQL, ddSYBASE, ddDB2, ddSQLAnywhere});
}

bool DBDrvSupportsCommit(TDBDrv Drv)
{
    // An exclusion list, unlike the sets above: a driver added to the enumeration answers true
    // until it is named here.
    return !InSet(Drv, {ddBdeStd, ddUnknown, ddDBASE, ddPDOX, ddASCII, ddTXT, ddHTML, ddSQL,
                        ddExcelXlsx, ddExcelXML, ddExcel, ddExcelOLE, ddWordOLE, ddCSV,
                        ddDBASESimple, ddFoxPro});
}

bool IsFileFormatDBDrv(TDBDrv Drv)
{
    return InSet(Drv, {ddDBASE, ddPDOX, ddASCII, ddTXT, ddHTML, ddSQL, ddLotus, ddExcelXlsx,
                       ddExcelXML, ddExcel, ddExcelOLE, ddSylk, ddWordOLE, ddXML, ddCSV,
                       ddDBASESimple, ddRTF, ddPDF, ddJSON, ddCustom});
}

// Not the complement of IsFileFormatDBDrv: ddJSON and ddCustom belong to both, ddBdeStd and
// ddUnknown to neither.
bool IsDatabaseDBDrv(TDBDrv Drv)
{
    return Drv == ddACCESS || InRange(Drv, ddIB, ddAdvantageDB) ||
           InSet(Drv, {ddFoxPro, ddVFoxPro, ddJSON, ddCustom});
}

// Builds on IsDatabaseDBDrv, so widening that set also makes the new drivers ask for a login.
bool DBDrvNeedsLogin(TDBDrv Drv)
{
    return IsDatabaseDBDrv(Drv) && Drv != ddACCESS && Drv != ddSQLite;
}

bool IsSQLBasedDBDrv(TDBDrv Drv) { return InRange(Drv, ddIB, ddAdvantageDB); }

bool DBDrvSupportsMerge(TDBDrv Drv) { return InSet(Drv, {ddORA, ddMSSQL, ddDB2, ddTeradata}); }

bool DBDrvQuotesDefaults(TDBDrv Drv) { return InSet(Drv, {ddUnknown, ddDBISAM, ddAbsDB, ddFoxPro}); }

// DoubleQuoteFiles matters only for the drivers in the set below; ddHTML and ddMYSQL are decided
// before it is looked at. ddTXT gets back quotes by default and double quotes when the flag is
// set.
TQuoteStyle DBDrvQuoteStyle(TDBDrv Drv, bool DoubleQuoteFiles)
{
    if (Drv == ddHTML)
        return qsBrackets;
    if (Drv == ddMYSQL)
        return qsBackQuotes;
    if (InSet(Drv, {ddDBASE, ddPDOX, ddTXT, ddACCESS, ddExcel, ddDBASESimple, ddFoxPro}))
        return DoubleQuoteFiles ? qsDoubleQuotes : qsBackQuotes;
    return qsDoubleQuotes;
}

TIdentifierCase DBDrvIdentifierCase(TDBDrv Drv)
{
    if (InSet(Drv, {ddPGSQL, ddMSSQL, ddMSSQLCE, ddSYBASE}))
        return icLower;
    if (InSet(Drv, {ddPDOX, ddTXT, ddHTML, ddSQL, ddACCESS, ddSQLite, ddLotus, ddExcelXlsx,
                    ddExcelXML, ddExcel, ddExcelOLE, ddSylk, ddWordOLE, ddXML, ddCSV, ddRTF,
                    ddPDF, ddJSON, ddCustom}))
        return icUnchanged;
    // Upper case is the fallback, so it also applies to ddUnknown and to a driver in neither list,
    // such as ddORA.
    return icUpper;
}

int MaxFieldNameLength(TDBDrv Drv, const QStringList* Params)
{
    switch (Drv) {
    case ddDBASE:
    case ddDBASESimple: {
        if (Params) {
            // The first name=value line named DBFLevel decides, as a string list lookup does.
            for (const QString& Line : *Params) {
                const int Eq = Line.indexOf(QLatin1Char('='));
                // The value is compared exactly: "dbflevel=7" gives 30, but "DBFLevel= 7" gives 10
                // because of the blank. The first DBFLevel line returns whatever its value, so
                // later ones are not read.
                if (Eq >= 0 && Line.left(Eq).compare(QLatin1String("DBFLevel"), Qt::CaseInsensitive) == 0)
                    return Line.mid(Eq + 1) == QLatin1String("7") ? 30 : 10;
            }
        }
        return 10;
    }
    case ddFoxPro:
    case ddVFoxPro: return 10;
    case ddPDOX: return 25;
    case ddTXT:
    case ddACCESS:
    case ddMYSQL:
    case ddExcel: return 64;
    case ddPGSQL: return 63;
    case ddORA:
    case ddDB2: return 30;
    case ddMSSQL: return 128;
    default: return 31;
    }
}
