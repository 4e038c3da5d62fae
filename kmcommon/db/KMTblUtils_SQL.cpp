// Identifier quoting per kind of database, SQL column types of field and column definitions,
// and CREATE TABLE statements.
#include "KMTblUtils.h"

#include "KMSQLParser.h"
#include "KMStrUtils.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <initializer_list>

namespace {

bool IsIn(TDBDrv Drv, std::initializer_list<TDBDrv> Set)
{
    for (TDBDrv D : Set)
        if (D == Drv)
            return true;
    return false;
}

bool IsIn(TFieldType T, std::initializer_list<TFieldType> Set)
{
    for (TFieldType D : Set)
        if (D == T)
            return true;
    return false;
}

// Maps a driver and engine to the quote style that QuoteFieldName uses. The helper is told only
// whether the engine is something other than ADO, so for one driver every non-ADO engine gets the
// same style.
TQuoteStyle QuoteStyleOf(TDBDrv Drv, TDbEngine DBE) { return DBDrvQuoteStyle(Drv, DBE != dbtADO); }

bool IsPlainColumnChar(QChar C)
{
    return (C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') || C == u'_';
}

// Characters that make an object name need double quotes on the SQL servers ("-" too: "--"
// would begin a comment).
bool ForcesDoubleQuotes(QChar C)
{
    if (C.unicode() < 32 || C.unicode() == 127)
        return true;
    // Neither the dot, the dollar sign nor the underscore is in the set. A dotted name is
    // therefore not enclosed merely because of its dot, which would turn schema and table into one
    // identifier.
    static const QString Set = QStringLiteral(" !\"#%&'()*+,-/:;<=>?@[\\]^`{|}~");
    return Set.contains(C);
}

// Splits a dotted object name at the dots outside double quotes, back quotes and brackets.
QStringList SplitObjectName(const QString& Name)
{
    QStringList Parts;
    QString Cur;
    // Holds the character that ends the quoted run being read, or a null character outside quotes.
    // A doubled quote closes the run and reopens it at once, so a dot after it is still protected.
    // With an opening quote that never closes, the rest of the name stays one part.
    QChar Close;
    for (QChar C : Name) {
        // Quote characters are kept in the part, because QuoteParts must still see whether a part
        // is already quoted. For example, a."b.c".d gives the three parts a, "b.c" and d.
        if (!Close.isNull()) {
            if (C == Close)
                Close = QChar();
        } else if (C == u'"' || C == u'`') {
            Close = C;
        } else if (C == u'[') {
            Close = u']';
        } else if (C == u'.') {
            Parts << Cur;
            Cur.clear();
            continue;
        }
        // Reached by ordinary characters, by opening and closing quotes and by dots inside quotes.
        // Only a separating dot skips it, through the continue above.
        Cur += C;
    }
    // The last part has no dot after it and is added here. An empty name thus gives one empty
    // part, never an empty list.
    Parts << Cur;
    return Parts;
}

// Each part of a dotted name quoted in Style unless it is already one quoted identifier or
// Plain says it can stand as written.
QString QuoteParts(const QString& Name, TQuoteStyle Style, const std::function<bool(const QString&)>& Plain)
{
    // Parts are judged one by one, so only those that need it change. On SQL Server dbo.Order
    // Items becomes dbo.[Order Items]: dbo passes the Plain test, and the blank makes the second
    // part fail it.
    QStringList Parts = SplitObjectName(Name);
    for (QString& P : Parts)
        if (!IsQuotedIdentifier(P, Style) && !Plain(P))
            P = QuoteIdentifier(P, Style);
    return Parts.join(u'.');
}

// Tells whether S can stand unquoted: ASCII letters of the permitted cases, digits, underscores
// and the characters in Extra. Callers use Lower and Upper to refuse the case that a server would
// fold away. Keywords are not tested here; each caller does that with IsSQLKeyword.
bool MatchesIdentifier(const QString& S, bool Lower, bool Upper, const QString& Extra)
{
    // The empty test must come first, since S[0] needs at least one character. A leading digit or
    // dollar sign is refused even where Extra allows the dollar sign later in the name.
    if (S.isEmpty() || (S[0] >= u'0' && S[0] <= u'9') || S[0] == u'$')
        return false;
    for (QChar C : S) {
        const bool Ok = (C >= u'0' && C <= u'9') || C == u'_' || Extra.contains(C) ||
                        (Lower && C >= u'a' && C <= u'z') || (Upper && C >= u'A' && C <= u'Z');
        if (!Ok)
            return false;
    }
    return true;
}

// Quotes a PostgreSQL name. Unquoted names are folded to lower case there, so any upper-case
// letter forces quotes: Orders becomes "Orders", while orders stays. With Simple the whole text is
// one identifier, so a.b becomes "a.b" instead of two parts.
QString PGQuote(const QString& Name, bool Simple)
{
    const auto Plain = [](const QString& P) {
        return MatchesIdentifier(P, true, false, QStringLiteral("$")) && !IsSQLKeyword(P, ddPGSQL);
    };
    if (Simple)
        return IsQuotedIdentifier(Name, qsDoubleQuotes) || Plain(Name) ? Name : QuoteIdentifier(Name, qsDoubleQuotes);
    return QuoteParts(Name, qsDoubleQuotes, Plain);
}

// The Oracle counterpart of PGQuote, with the case reversed: unquoted names are folded to upper
// case, so ORDERS stays and orders is quoted. With WholeName a dot belongs to the name, as in a
// database link SALES.WORLD, which becomes "SALES.WORLD".
QString OraQuote(const QString& Name, bool WholeName)
{
    const auto Plain = [](const QString& P) {
        return MatchesIdentifier(P, false, true, QStringLiteral("$#")) && !IsSQLKeyword(P, ddORA);
    };
    if (WholeName)
        return IsQuotedIdentifier(Name, qsDoubleQuotes) || Plain(Name) ? Name : QuoteIdentifier(Name, qsDoubleQuotes);
    return QuoteParts(Name, qsDoubleQuotes, Plain);
}

// Both letter cases may stand unquoted here, so only keywords and characters outside letters,
// digits, underscore, @, # and $ lead to brackets.
QString MSSQLQuote(const QString& Name)
{
    return QuoteParts(Name, qsBrackets, [](const QString& P) {
        return MatchesIdentifier(P, true, true, QStringLiteral("@#$")) && !IsSQLKeyword(P, ddMSSQL);
    });
}

QString RemoveFileExt(const QString& Name)
{
    // The suffix is the text after the last dot. ORDERS.DBF has 10 characters, so 10 - 3 - 1
    // leaves the first 6, ORDERS. A name without a suffix, or one that ends in a dot, is returned
    // unchanged.
    const QFileInfo Fi(Name);
    if (Fi.suffix().isEmpty())
        return Name;
    return Name.left(Name.size() - Fi.suffix().size() - 1);
}

// "(n)" and "(n, s)" of the type texts.
QString Sized(const QString& Type, const QString& SizeText) { return Type + u'(' + SizeText + u')'; }
QString Sized(const QString& Type, const QString& SizeText, const QString& ScaleText)
{
    return Type + u'(' + SizeText + QStringLiteral(", ") + ScaleText + u')';
}


// The column types of the field types per SQL dialect. For a field type the first entry whose
// dialects hold the target's holds; an entry for every dialect ends each field type's list.
// Where the type depends on more than the dialect (sizes, scales, the exact field type) the
// entry says so and GetSQLDataType decides.
enum class TTypeForm : quint8 {
    Plain,   // the name alone
    Sized,   // the name and the column size: "VARCHAR(20)"
    Fixed,   // the name and fixed arguments: "NUMERIC(18, 4)"
    Rule,    // decided by GetSQLDataType
};

using TBits = quint64;
// The enum values serve as shift counts in Bits and FindColumnType, and shifting a 64-bit value by
// 64 or more is undefined. An enumerator that outgrows the mask stops the build here, as long as
// it raises one of the two values tested.
static_assert(ddCustom < 64 && ftSingle < 64, "dialects and field types fit in 64 bits");

// Turns a list of dialects into a mask with one bit per enum value. Being constexpr, it lets the
// whole column type table be built at compile time.
constexpr TBits Bits(std::initializer_list<TDBDrv> Drvs)
{
    TBits B = 0;
    for (TDBDrv D : Drvs)
        B |= TBits(1) << D;
    return B;
}
constexpr TBits Bits(std::initializer_list<TFieldType> Types)
{
    TBits B = 0;
    for (TFieldType T : Types)
        B |= TBits(1) << T;
    return B;
}
// All bits set, so an entry with this mask matches whichever dialect is asked for.
constexpr TBits AnyDrv = ~TBits(0);
// The text and spreadsheet formats: they store a plain text for binary values.
constexpr TBits TextFormatDrvs = Bits({ddTXT, ddHTML, ddLotus, ddExcel, ddXML, ddCSV});

// One row of the table, which applies when both masks contain the bit asked for. Name must be set
// unless Form is Rule, and Args must be set for Fixed, because GetSQLDataType turns them into text
// without testing for null.
struct TColumnType {
    TBits FieldTypes;
    TBits Drvs;
    TTypeForm Form;
    const char* Name;
    const char* Args;   // Fixed: the arguments
};

// Order matters because the search stops at the first match: rows for particular dialects must
// stand before the AnyDrv row of the same field type, or they are never reached. For ftBoolean on
// ddORA the TXT and CSV row is passed over and the next one gives VARCHAR(1). A new Rule row also
// needs a matching case in the switch of GetSQLDataType.
constexpr TColumnType ColumnTypes[] = {
    {Bits({ftString, ftWideString}), AnyDrv, TTypeForm::Rule, nullptr, nullptr},

    {Bits({ftSmallint, ftShortint}), Bits({ddVFoxPro}), TTypeForm::Plain, "INTEGER", nullptr},
    {Bits({ftSmallint, ftShortint}), AnyDrv, TTypeForm::Plain, "SMALLINT", nullptr},

    {Bits({ftInteger}), AnyDrv, TTypeForm::Plain, "INTEGER", nullptr},

    // Unsigned 32-bit values need more than a signed 32-bit column.
    {Bits({ftLongWord}), Bits({ddPGSQL, ddMSSQL, ddMYSQL, ddSYBASE, ddSQLite, ddFB, ddINFORMIX}), TTypeForm::Plain,
     "BIGINT", nullptr},
    {Bits({ftLongWord}), AnyDrv, TTypeForm::Plain, "INTEGER", nullptr},

    // Unsigned 16-bit values need more than a 16-bit (or 8-bit) signed column.
    {Bits({ftWord}), AnyDrv, TTypeForm::Plain, "INTEGER", nullptr},

    {Bits({ftBoolean}), Bits({ddTXT, ddCSV}), TTypeForm::Fixed, "TEXT", "1"},
    {Bits({ftBoolean}), Bits({ddIB, ddFB, ddORA}), TTypeForm::Fixed, "VARCHAR", "1"},
    {Bits({ftBoolean}), Bits({ddPGSQL, ddSQLite}), TTypeForm::Plain, "BOOLEAN", nullptr},
    {Bits({ftBoolean}), Bits({ddMSSQL, ddSYBASE}), TTypeForm::Plain, "BIT", nullptr},
    {Bits({ftBoolean}), Bits({ddMYSQL}), TTypeForm::Fixed, "TINYINT", "1"},
    {Bits({ftBoolean}), Bits({ddINFORMIX}), TTypeForm::Plain, "INTEGER", nullptr},
    {Bits({ftBoolean}), Bits({ddDB2}), TTypeForm::Plain, "SMALLINT", nullptr},
    {Bits({ftBoolean}), AnyDrv, TTypeForm::Plain, "LOGICAL", nullptr},

    {Bits({ftFloat, ftBCD, ftFMTBcd, ftExtended, ftSingle}), AnyDrv, TTypeForm::Rule, nullptr, nullptr},

    // Four decimals, as the currency type holds them.
    {Bits({ftCurrency}), Bits({ddIB, ddFB}), TTypeForm::Fixed, "NUMERIC", "18, 4"},
    {Bits({ftCurrency}), Bits({ddORA, ddVFoxPro}), TTypeForm::Plain, "FLOAT", nullptr},
    {Bits({ftCurrency}), Bits({ddMYSQL, ddDB2}), TTypeForm::Fixed, "DECIMAL", "19, 4"},
    {Bits({ftCurrency}), Bits({ddINFORMIX}), TTypeForm::Rule, nullptr, nullptr},
    {Bits({ftCurrency}), AnyDrv, TTypeForm::Plain, "MONEY", nullptr},

    {Bits({ftDate}), Bits({ddMSSQL, ddSYBASE}), TTypeForm::Plain, "DATETIME", nullptr},
    {Bits({ftDate}), AnyDrv, TTypeForm::Plain, "DATE", nullptr},

    {Bits({ftTime}), Bits({ddDBASE}), TTypeForm::Fixed, "TEXT", "12"},
    {Bits({ftTime}), Bits({ddORA}), TTypeForm::Plain, "DATE", nullptr},
    {Bits({ftTime}), Bits({ddVFoxPro}), TTypeForm::Plain, "DATETIME", nullptr},
    {Bits({ftTime}), AnyDrv, TTypeForm::Plain, "TIME", nullptr},

    {Bits({ftDateTime}), Bits({ddDBASE, ddORA}), TTypeForm::Plain, "DATE", nullptr},
    // MariaDB/MySQL: a DATETIME without a precision drops the fraction of a second, and its
    // TIMESTAMP holds only the years 1970 to 2038 and follows the session's time zone; a column
    // of six fraction digits keeps the microseconds a value has.
    {Bits({ftDateTime, ftTimeStamp}), Bits({ddMYSQL}), TTypeForm::Fixed, "DATETIME", "6"},
    {Bits({ftDateTime}), Bits({ddMSSQL, ddSYBASE, ddDB2, ddSQLite, ddVFoxPro}), TTypeForm::Plain,
     "DATETIME", nullptr},
    {Bits({ftDateTime}), AnyDrv, TTypeForm::Plain, "TIMESTAMP", nullptr},

    {Bits({ftTimeStamp}), Bits({ddDBASE}), TTypeForm::Plain, "DATE", nullptr},
    {Bits({ftTimeStamp}), Bits({ddMSSQL, ddSYBASE, ddSQLite, ddVFoxPro}), TTypeForm::Plain, "DATETIME", nullptr},
    {Bits({ftTimeStamp}), AnyDrv, TTypeForm::Plain, "TIMESTAMP", nullptr},

    {Bits({ftBytes}), Bits({ddDBASE}) | TextFormatDrvs, TTypeForm::Sized, "VARCHAR", nullptr},
    {Bits({ftBytes}), Bits({ddACCESS}), TTypeForm::Rule, nullptr, nullptr},
    {Bits({ftBytes}), Bits({ddIB, ddFB, ddVFoxPro}), TTypeForm::Plain, "BLOB", nullptr},
    {Bits({ftBytes}), Bits({ddPGSQL}), TTypeForm::Plain, "BYTEA", nullptr},
    {Bits({ftBytes}), Bits({ddMSSQL, ddMYSQL, ddSYBASE}), TTypeForm::Sized, "BINARY", nullptr},
    {Bits({ftBytes}), AnyDrv, TTypeForm::Sized, "BYTES", nullptr},

    {Bits({ftVarBytes}), Bits({ddDBASE}) | TextFormatDrvs, TTypeForm::Sized, "VARCHAR", nullptr},
    {Bits({ftVarBytes}), Bits({ddIB, ddFB, ddVFoxPro}), TTypeForm::Plain, "BLOB", nullptr},
    {Bits({ftVarBytes}), Bits({ddPGSQL}), TTypeForm::Plain, "BYTEA", nullptr},
    {Bits({ftVarBytes}), Bits({ddORA}), TTypeForm::Sized, "RAW", nullptr},
    {Bits({ftVarBytes}), AnyDrv, TTypeForm::Sized, "VARBINARY", nullptr},

    {Bits({ftAutoInc}), Bits({ddACCESS}), TTypeForm::Plain, "COUNTER", nullptr},
    {Bits({ftAutoInc}), Bits({ddIB, ddFB, ddORA, ddMSSQL, ddSYBASE}), TTypeForm::Plain, "FLOAT", nullptr},
    {Bits({ftAutoInc}), AnyDrv, TTypeForm::Plain, "INTEGER", nullptr},

    {Bits({ftLargeint}), Bits({ddPGSQL, ddMSSQL, ddMYSQL, ddSYBASE, ddSQLite, ddFB, ddINFORMIX}), TTypeForm::Plain,
     "BIGINT", nullptr},
    {Bits({ftLargeint}), Bits({ddDB2}), TTypeForm::Fixed, "DECIMAL", "19, 0"},
    // InterBase keeps 64-bit integers in NUMERIC(18, 0).
    {Bits({ftLargeint}), Bits({ddIB}), TTypeForm::Fixed, "NUMERIC", "18, 0"},
    {Bits({ftLargeint}), AnyDrv, TTypeForm::Plain, "INTEGER", nullptr},

    {Bits({ftBlob, ftGraphic, ftTypedBinary}), TextFormatDrvs | Bits({ddVFoxPro}), TTypeForm::Fixed, "TEXT", "255"},
    {Bits({ftBlob, ftGraphic, ftTypedBinary}), Bits({ddACCESS, ddMSSQL, ddSYBASE}), TTypeForm::Plain, "IMAGE", nullptr},
    {Bits({ftBlob, ftGraphic, ftTypedBinary}), Bits({ddIB, ddFB}), TTypeForm::Plain, "BLOB SUB_TYPE 0", nullptr},
    {Bits({ftBlob, ftGraphic, ftTypedBinary}), Bits({ddPGSQL}), TTypeForm::Plain, "BYTEA", nullptr},
    {Bits({ftBlob, ftGraphic, ftTypedBinary}), AnyDrv, TTypeForm::Plain, "BLOB", nullptr},

    {Bits({ftMemo, ftOraClob, ftWideMemo}), Bits({ddDBASE, ddTXT, ddACCESS, ddLotus, ddCSV, ddVFoxPro}),
     TTypeForm::Plain, "MEMO", nullptr},
    {Bits({ftMemo, ftOraClob, ftWideMemo}), Bits({ddPDOX, ddHTML, ddExcel, ddXML}), TTypeForm::Fixed, "TEXT", "255"},
    {Bits({ftMemo, ftOraClob, ftWideMemo}), Bits({ddIB, ddFB}), TTypeForm::Plain, "BLOB SUB_TYPE 1", nullptr},
    {Bits({ftMemo, ftOraClob, ftWideMemo}), Bits({ddPGSQL}), TTypeForm::Plain, "TEXT", nullptr},
    {Bits({ftMemo, ftOraClob, ftWideMemo}), Bits({ddORA, ddMSSQL}), TTypeForm::Rule, nullptr, nullptr},
    {Bits({ftMemo, ftOraClob, ftWideMemo}), Bits({ddMYSQL}), TTypeForm::Plain, "MEDIUMTEXT", nullptr},
    {Bits({ftMemo, ftOraClob, ftWideMemo}), Bits({ddSYBASE}), TTypeForm::Fixed, "VARCHAR", "255"},
    {Bits({ftMemo, ftOraClob, ftWideMemo}), Bits({ddDB2, ddSQLite}), TTypeForm::Plain, "CLOB", nullptr},
    {Bits({ftMemo, ftOraClob, ftWideMemo}), AnyDrv, TTypeForm::Plain, "BLOB", nullptr},

    {Bits({ftFmtMemo}), TextFormatDrvs | Bits({ddVFoxPro}), TTypeForm::Fixed, "TEXT", "255"},
    {Bits({ftFmtMemo}), Bits({ddACCESS}), TTypeForm::Plain, "LONGBINARY", nullptr},
    {Bits({ftFmtMemo}), Bits({ddIB, ddFB}), TTypeForm::Plain, "BLOB SUB_TYPE 0", nullptr},
    {Bits({ftFmtMemo}), Bits({ddPGSQL}), TTypeForm::Plain, "BYTEA", nullptr},
    {Bits({ftFmtMemo}), Bits({ddMSSQL, ddSYBASE}), TTypeForm::Plain, "BINARY", nullptr},
    {Bits({ftFmtMemo}), AnyDrv, TTypeForm::Plain, "BLOB", nullptr},

    {Bits({ftFixedChar, ftFixedWideChar}), AnyDrv, TTypeForm::Rule, nullptr, nullptr},

    {Bits({ftOraBlob}), Bits({ddPGSQL}), TTypeForm::Plain, "BYTEA", nullptr},
    {Bits({ftOraBlob}), Bits({ddORA}), TTypeForm::Plain, "BLOB", nullptr},
    {Bits({ftOraBlob}), AnyDrv, TTypeForm::Fixed, "VARCHAR", "254"},

    {Bits({ftGuid}), Bits({ddPGSQL}), TTypeForm::Plain, "UUID", nullptr},
    {Bits({ftGuid}), Bits({ddMSSQL, ddSYBASE}), TTypeForm::Plain, "UNIQUEIDENTIFIER", nullptr},
    // A GUID as text ("{...}", 38 characters); an integer cannot hold it.
    {Bits({ftGuid}), AnyDrv, TTypeForm::Fixed, "CHAR", "38"},
};

// The entry for a field type on a dialect; nullptr for the field types the table does not
// list (GetSQLDataType writes them from the column's own type name or as VARCHAR).
const TColumnType* FindColumnType(TFieldType DataType, TDBDrv Drv)
{
    // A row must hold both the bit of the field type and the bit of the dialect. For ftTime on
    // ddORA the ddDBASE row fails the second test, and the next row gives DATE.
    for (const TColumnType& C : ColumnTypes)
        if ((C.FieldTypes >> DataType) & 1 && (C.Drvs >> Drv) & 1)
            return &C;
    return nullptr;
}

} // namespace

bool IsSQLCommandWord(const QString& Name)
{
    // Upper-casing makes the test independent of case. This is a short list for bracketing desktop
    // table names, separate from the keyword lookup per dialect in IsSQLKeyword.
    const QString U = Name.toUpper();
    return U == u"TABLE" || U == u"SELECT" || U == u"INSERT" || U == u"DELETE" || U == u"CREATE" ||
           U == u"UPDATE";
}

// Quotes a column name only when it is a keyword or holds a character other than ASCII letters,
// digits and underscore. For some desktop tables it also puts the table name in front. A name that
// needs no treatment comes back as given, without the prefix.
QString QuoteFieldName(const QString& Name, const QString& TablePrefix, const QString& FileExt, TDBDrv Drv,
                       TDbEngine DBE)
{
    QString Result = Name;
    const TQuoteStyle Style = QuoteStyleOf(Drv, DBE);
    const bool Quoted = IsQuotedIdentifier(Name, Style);
    // An unquoted keyword always needs quotes. A name that is already quoted counts as needing
    // treatment under the BDE for these drivers, so that it goes on to the prefix step below even
    // if its characters are plain.
    bool NeedsTreatment = (!Quoted && IsSQLKeyword(Name, Drv)) ||
                          (Quoted && DBE == dbtBDE && IsIn(Drv, {ddBdeStd, ddDBASE, ddPDOX, ddSQL}));
    if (!NeedsTreatment) {
        // The enclosing quotes are cut off before the scan, since they are not plain characters
        // themselves and would make every quoted name look special.
        const QString Inner = Quoted ? Name.mid(1, Name.size() - 2) : Name;
        for (QChar C : Inner)
            if (!IsPlainColumnChar(C)) {
                NeedsTreatment = true;
                break;
            }
    }
    if (!NeedsTreatment)
        return Result;
    if (!Quoted)
        Result = QuoteIdentifier(Name, Style);
    // A name that already contains the table prefix is left alone, so the prefix is not added
    // twice.
    if (!TablePrefix.isEmpty() && Result.contains(TablePrefix))
        return Result;
    if (DBE != dbtADO && !TablePrefix.isEmpty()) {
        // The extension is compared in lower case and with its dot, which is how GetCreateTableSQL
        // passes it. For dBASE and Paradox the driver alone decides; for ddBdeStd and ddSQL only a
        // .db or .dbf table gets the prefix. With double quotes, Order Date in "orders.db" becomes
        // "orders.db"."Order Date".
        const bool DesktopFile = FileExt == u".db" || FileExt == u".dbf";
        if (IsIn(Drv, {ddDBASE, ddPDOX}) || (IsIn(Drv, {ddBdeStd, ddSQL}) && DesktopFile))
            Result = TablePrefix + u'.' + Result;
    }
    return Result;
}

QString QuoteFieldNames(const QString& Names, TDBDrv Drv, TDbEngine DBE)
{
    // Without a comma the whole text is one field name, so Order Date stays one item. In a list
    // blanks separate too, so a name containing a blank must arrive there in double quotes.
    if (!Names.contains(u','))
        return QuoteFieldName(Names, {}, {}, Drv, DBE);
    // Commas and blanks separate the items; a double-quoted item stays whole.
    QStringList Items;
    QString Cur;
    bool InQuote = false;
    // Set once the current item has a character. Runs of separators, as in a comma followed by a
    // blank, therefore add no empty items: a,, b gives just a and b.
    bool Have = false;
    for (QChar C : Names) {
        if (C == u'"') {
            // Each double quote flips the state and is kept in the item, so QuoteFieldName can
            // later recognise the item as quoted. A doubled quote inside flips it twice and leaves
            // it as it was.
            InQuote = !InQuote;
            Cur += C;
            Have = true;
        } else if (!InQuote && (C == u',' || C.isSpace())) {
            if (Have)
                Items << Cur;
            Cur.clear();
            Have = false;
        } else {
            Cur += C;
            Have = true;
        }
    }
    if (Have)
        Items << Cur;
    for (QString& I : Items)
        I = QuoteFieldName(I, {}, {}, Drv, DBE);
    return Items.join(QStringLiteral(", "));
}

// Quotes the name of a table or other object by driver family: desktop formats first, then the
// servers with their own rules, then a common double-quote rule for the remaining drivers.
// ObjectType matters where a name is a single identifier rather than a dotted path. A blank name
// is returned as it is.
QString QuoteObjectName(const QString& ObjectType, const QString& Name, TDBDrv Drv, TDbEngine DBE)
{
    QString Result = Name;
    if (Name.trimmed().isEmpty())
        return Result;
    const QString Type = ObjectType.toUpper();
    // User and role names have no schema part, so on PostgreSQL a dot in one is quoted as part of
    // the name. Other drivers get the name unchanged.
    if (Type == u"USER" || Type == u"ROLE")
        return Drv == ddPGSQL ? PGQuote(Name, true) : Result;

    // The range test relies on the order of the TDBDrv enumerators: each driver declared from
    // ddDBASE to ddACCESS is handled here. Moving an enumerator into or out of that range changes
    // how its names are quoted.
    if (Drv == ddBdeStd || (Drv >= ddDBASE && Drv <= ddACCESS) || IsIn(Drv, {ddExcelXlsx, ddExcel, ddCSV})) {
        if (DBE != dbtADO) {
            // Under the BDE a table name with a file extension must be quoted, because the dot
            // would otherwise read as a separator: orders.db becomes "orders.db".
            if (DBE == dbtBDE && IsIn(Drv, {ddDBASE, ddPDOX, ddASCII, ddBdeStd, ddSQL}) && Result.contains(u'.'))
                Result = QuoteStrWith(Result, u'"');
            return Result;
        }
        // Through ADO the table is named without its file extension. It has to go before the tests
        // below, so that they judge only the name that remains.
        if (IsIn(Drv, {ddDBASE, ddPDOX}))
            Result = RemoveFileExt(Result);
        if (HasNonIdentifierChars(Result) || (Drv == ddTXT && Result.contains(u'-')) || IsSQLCommandWord(Result) ||
            Result.contains(u' ') || Result.contains(u'$'))
            Result = QuoteIdentifier(Result, qsBrackets);
        return Result;
    }
    switch (Drv) {
    case ddORA:
        return OraQuote(Name, Type == u"DATABASE LINK");
    case ddPGSQL:
        return PGQuote(Name, Type == u"PUBLICATION" || Type == u"SUBSCRIPTION" || Type == u"EXTENSION");
    case ddMSSQL:
    case ddMSSQLCE:
        return MSSQLQuote(Name);
    case ddMYSQL: {
        // A name that is already one back-quoted identifier stays, a double-quoted one is
        // back-quoted instead (MySQL reads double quotes as a string, in which a backslash
        // escapes the quote after it); every other part is back-quoted (with inner back
        // quotes doubled) so that it always stays one name.
        if (IsQuotedIdentifier(Name, qsBackQuotes))
            return Name;
        if (IsQuotedIdentifier(Name, qsDoubleQuotes))
            return QuoteIdentifier(UnquoteIdentifier(Name, qsDoubleQuotes), qsBackQuotes);
        // Under the BDE a name without a dot is passed on as given; a dotted one still has its
        // parts back-quoted below.
        if (DBE == dbtBDE && !Name.contains(u'.'))
            return Name;
        // The Plain test always answers no, so every part not yet back-quoted gets back quotes,
        // keyword or not. db.my table becomes `db`.`my table`.
        return QuoteParts(Name, qsBackQuotes, [](const QString&) { return false; });
    }
    default:
        break;
    }
    const bool IBFB = Drv == ddIB || Drv == ddFB;
    if (IsQuotedIdentifier(Result, qsDoubleQuotes))
        return Result;
    // InterBase and Firebird fold unquoted names to upper case, so a name holding lower-case
    // letters is found only when quoted. CUSTOMERS passes this test, Customers does not.
    bool Enclose = IBFB && Result != Result.toUpper();
    // Upper-case names that begin with RDB$, the system tables of these servers, skip the
    // character scan and stay unquoted.
    if (!Enclose && !(IBFB && Result.startsWith(QStringLiteral("RDB$")))) {
        for (QChar C : Result)
            if (ForcesDoubleQuotes(C)) {
                Enclose = true;
                break;
            }
    }
    if (Enclose) {
        Result = QuoteIdentifier(Result, qsDoubleQuotes);
        if (IsIn(Drv, {ddSYBASE, ddSQLAnywhere})) {
            // QuoteIdentifier has enclosed the whole text, so the first dot is reopened to
            // separate owner from object: "dbo.my table" becomes "dbo"."my table". Position 0 is
            // the opening quote, so a result above 0 means that a dot was found.
            const qsizetype Dot = Result.indexOf(u'.');
            if (Dot > 0)
                Result.replace(Dot, 1, QStringLiteral("\".\""));
        }
    }
    return Result;
}

// Puts a column default into the form that can follow DEFAULT. Text that is already quoted is
// kept, values for character columns get single quotes, and the rest, such as numbers, goes out as
// written.
QString QuoteDefaultValue(const QString& Value, TFieldType DataType, const QString& SQLTypeName)
{
    if (Value.isEmpty() || IsQuotedWith(Value, u'\''))
        return Value;
    // A literal with its cast, as PostgreSQL's catalog gives a column default ("'G'::rating",
    // "'a b'::character varying"), is an expression already.
    static const QRegularExpression CastLiteral(
        QStringLiteral("^'(?:[^']|'')*'(?:::[A-Za-z_\"][A-Za-z0-9_ .\"$]*(?:\\([0-9, ]*\\))?(?:\\[\\])*)+$"));
    if (CastLiteral.match(Value).hasMatch())
        return Value;
    // The SQL type name is tested as well because a field type that is not text may be stored as
    // text. A Boolean on Oracle is a VARCHAR(1), so its default Y must become 'Y'.
    if (IsIn(DataType, {ftString, ftFixedChar, ftWideString, ftFixedWideChar, ftMemo, ftFmtMemo, ftOraClob,
                        ftWideMemo}) ||
        SQLTypeName.toUpper().contains(QStringLiteral("CHAR")))
        return QuoteStrWith(Value, u'\'');
    return Value;
}

// Builds the SQL type of one column, with its DEFAULT and NOT NULL. Special cases of the desktop
// engines come first, then the ColumnTypes table, then the switch for Rule entries and unlisted
// types. With FillColDef set, ColDef receives the result and the input is FieldDef; otherwise
// ColDef, if given, is the input and FieldDef is ignored. Without a usable input the result is
// empty.
QString GetSQLDataType(const TFieldDef* FieldDef, TkmColDef* ColDef, TDbEngine DBE, TDBDrv Drv, bool FillColDef)
{
    int Size = 0;
    int Scale = 0;
    bool Required = false;
    TFieldType DataType = ftUnknown;
    QString Default;
    if (ColDef && !FillColDef) {
        Size = ColDef->Size();
        Scale = ColDef->Scale();
        Required = ColDef->Required();
        DataType = ColDef->DataType();
        Default = ColDef->DefaultValue();
        // A definition that carries only an SQL type name gets its field type from that name, so
        // that the table and the rules below can still work on it.
        if (DataType == ftUnknown && !ColDef->SQLType().isEmpty())
            DataType = StrToFieldType(ColDef->SQLType());
    } else if (FieldDef) {
        Size = FieldDef->Size();
        // Marks the scale as not given, which the numeric rules tell apart from a scale of 0: a
        // negative one yields a single argument or FLOAT.
        Scale = -1;
        Required = FieldDef->Required();
        DataType = FieldDef->DataType();
        if (DataType == ftBCD || DataType == ftFMTBcd) {
            // For decimal fields the definition's Size is the number of decimals, not the width.
            // Desktop formats therefore take it as the scale with a width of 12, while servers use
            // the precision: precision 10 and scale 2 on MySQL give DECIMAL(10, 2).
            if (!IsDatabaseDBDrv(Drv)) {
                Scale = FieldDef->Size();
                Size = 12;
            } else if (FieldDef->Precision() > 0) {
                // A decimal keeps its precision and scale: a floating type would lose digits.
                Size = FieldDef->Precision();
                Scale = FieldDef->Scale();
            }
        }
    } else {
        return {};
    }
    if (DataType == ftBCD && IsIn(Drv, {ddDBASE, ddPDOX})) {
        if (Size < 1)
            Size = 12;
        Scale = Size;
    }
    // A scale above the precision is not valid in many dialects, so it is cut down: size 5 with
    // scale 8 is handled as 5 and 5.
    if (Scale > Size)
        Scale = Size;
    // Text of the size as it stands now. A rule that changes Size later has to format it again, as
    // CharRule does.
    QString SizeText = QString::number(Size);
    const QString ScaleText = QString::number(Scale);

    QString Result;
    QString TypeName;
    bool Done = false;

    // The character rule of the desktop formats.
    const auto CharRule = [&]() {
        // BDE tables hold longer text in a memo blob: 300 characters give BLOB(240, 1) in Paradox
        // and BLOB(254, 1) in dBASE. Shorter text falls through to the common rule below.
        if (DBE == dbtBDE) {
            if (IsIn(Drv, {ddBdeStd, ddPDOX}) && Size > 255) {
                Size = 240;
                TypeName = QStringLiteral("BLOB");
                Result = QStringLiteral("BLOB(240, 1)");
                return;
            }
            if (Drv == ddDBASE && Size > 254) {
                Size = 254;
                TypeName = QStringLiteral("BLOB");
                Result = QStringLiteral("BLOB(254, 1)");
                return;
            }
        }
        if (Drv == ddACCESS && Size > 255)
            TypeName = QStringLiteral("MEMO");
        // A CHAR holds at most 254 characters here, so exactly 255 is shortened to CHAR(254),
        // while anything longer becomes a MEMO.
        if (IsIn(Drv, {ddDBASE, ddDBASESimple, ddFoxPro})) {
            if (Size == 255)
                Size = 254;
            else if (Size > 255)
                TypeName = QStringLiteral("MEMO");
        }
        // MEMO takes no size. Otherwise 100 characters become TEXT(100) in Access and CHAR(100) in
        // the other formats. Size is formatted afresh because the step above may have changed it.
        if (TypeName != u"MEMO") {
            TypeName = Drv == ddACCESS ? QStringLiteral("TEXT") : QStringLiteral("CHAR");
            Result = Sized(TypeName, QString::number(Size));
        } else {
            Result = TypeName;
        }
    };

    if (DBE == dbtBDE && IsIn(Drv, {ddBdeStd, ddDBASE, ddPDOX})) {
        // Assumes that the switch finds a type. Its default branch takes this back, so that dates,
        // integers and the like go on to the table.
        Done = true;
        switch (DataType) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftFixedWideChar: CharRule(); break;
        case ftBoolean: TypeName = Result = QStringLiteral("BOOLEAN"); break;
        case ftBCD:
        case ftFMTBcd:
            TypeName = QStringLiteral("DECIMAL");
            Result = Sized(TypeName, SizeText, ScaleText);
            break;
        case ftAutoInc: TypeName = Result = QStringLiteral("AUTOINC"); break;
        // The second argument of BLOB tells the kind of content in these cases: 1 for memos, 2 for
        // binary data, 3 for formatted memos, 4 for OLE objects and 5 for graphics.
        case ftBlob:
        case ftTypedBinary: TypeName = QStringLiteral("BLOB"), Result = Sized(TypeName, SizeText, QStringLiteral("2")); break;
        case ftMemo:
        case ftWideMemo: TypeName = QStringLiteral("BLOB"), Result = Sized(TypeName, SizeText, QStringLiteral("1")); break;
        case ftGraphic: TypeName = QStringLiteral("BLOB"), Result = Sized(TypeName, SizeText, QStringLiteral("5")); break;
        case ftFmtMemo: TypeName = QStringLiteral("BLOB"), Result = Sized(TypeName, SizeText, QStringLiteral("3")); break;
        case ftParadoxOle:
        case ftDBaseOle: TypeName = QStringLiteral("BLOB"), Result = Sized(TypeName, SizeText, QStringLiteral("4")); break;
        default: Done = false; break;
        }
    }
    // Has to run before the table lookup, which would give BLOB for ftBlob on dBASE and has no
    // entry at all for the two OLE types.
    if (!Done && DBE == dbtADO && Drv == ddDBASE &&
        IsIn(DataType, {ftBlob, ftGraphic, ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary})) {
        TypeName = QStringLiteral("TEXT");
        Result = QStringLiteral("TEXT(254)");
        Done = true;
    }
    // A complete type text in the definition wins over all the rules. It is returned without
    // adding anything, since the text stored at the end of this method already includes DEFAULT
    // and NOT NULL.
    if (ColDef && !FillColDef && !ColDef->SQLTypeFull().isEmpty())
        return ColDef->SQLTypeFull();

    const auto Set = [&](const QString& Name) { TypeName = Result = Name; };
    const auto SetSized = [&](const QString& Name) {
        TypeName = Name;
        Result = Sized(Name, SizeText);
    };
    const auto SetFixed = [&](const QString& Name, const char* Args) {
        TypeName = Name;
        Result = Name + u'(' + QLatin1String(Args) + u')';
    };

    // No lookup takes place when a desktop rule has already set the type. A null Column with Done
    // unset means an unlisted field type, which reaches the switch below just as Rule entries do.
    const TColumnType* Column = Done ? nullptr : FindColumnType(DataType, Drv);
    if (Column && Column->Form == TTypeForm::Plain) {
        Set(QLatin1String(Column->Name));
    } else if (Column && Column->Form == TTypeForm::Sized) {
        SetSized(QLatin1String(Column->Name));
    } else if (Column && Column->Form == TTypeForm::Fixed) {
        SetFixed(QLatin1String(Column->Name), Column->Args);
    } else if (!Done) {
        switch (DataType) {
        case ftString:
        case ftWideString:
            if (SizeText == u"0")
                SizeText = QStringLiteral("10");
            if (IsIn(Drv, {ddDBASE, ddPDOX, ddTXT, ddHTML, ddACCESS, ddLotus, ddExcel, ddXML, ddCSV}))
                CharRule();
            else if (Drv == ddIB || Drv == ddFB) {
                // A size of 16382 still gives VARCHAR(16382); from 16383 on the column becomes a
                // text blob.
                if (Size > 16382)
                    Set(QStringLiteral("BLOB SUB_TYPE 1"));
                else
                    TypeName = QStringLiteral("VARCHAR"), Result = Sized(TypeName, QString::number(Size));
            } else if (Drv == ddPGSQL) {
                // PostgreSQL's TEXT has no length limit, so a string without a size needs no
                // invented one.
                if (Size > 0)
                    SetSized(QStringLiteral("VARCHAR"));
                else
                    Set(QStringLiteral("TEXT"));
            } else if (Drv == ddORA) {
                if (Size < 4001)
                    SetSized(QStringLiteral("VARCHAR2"));
                else {
                    // A CLOB takes no length, so the size is cleared as well; otherwise a
                    // definition being filled would keep a size that its type does not have.
                    Size = 0;
                    SizeText.clear();
                    Set(QStringLiteral("CLOB"));
                }
            } else if (Drv == ddMSSQL) {
                TypeName = DataType == ftWideString ? QStringLiteral("NVARCHAR") : QStringLiteral("VARCHAR");
                // NVARCHAR takes at most 4000 as its length and VARCHAR 8000, so a size of 5000
                // gives VARCHAR(5000) but NVARCHAR(max). A size of -1 also stands for max.
                // TypeName stays without the suffix.
                if (Size == -1 || Size > 8000 || (DataType == ftWideString && Size > 4000))
                    Result = TypeName + QStringLiteral("(max)");
                else
                    Result = Sized(TypeName, SizeText);
            } else if (Drv == ddSYBASE)
                SetSized(QStringLiteral("NVARCHAR"));
            else if (Drv == ddVFoxPro)
                SetSized(QStringLiteral("CHAR"));
            else
                SetSized(QStringLiteral("VARCHAR"));
            break;
        case ftFloat:
        case ftBCD:
        case ftFMTBcd:
        case ftExtended:
        case ftSingle:
            // Servers with a known size get an exact type if the scale is known too: size 12 and
            // scale 3 give NUMBER(12, 3) on Oracle, NUMERIC(12, 3) on PostgreSQL and DECIMAL(12,
            // 3) on the others. Without a scale the type is FLOAT.
            if (IsIn(Drv, {ddIB, ddFB, ddPGSQL, ddORA, ddMSSQL, ddMYSQL, ddINFORMIX, ddDB2}) && Size > 0) {
                if (Scale < 0)
                    TypeName = QStringLiteral("FLOAT");
                else
                    TypeName = Drv == ddORA     ? QStringLiteral("NUMBER")
                               : Drv == ddPGSQL ? QStringLiteral("NUMERIC")
                                                : QStringLiteral("DECIMAL");
                if (TypeName == u"FLOAT" && Drv == ddPGSQL && Size > 53)
                    Size = 53;
                Result = Scale >= 0 ? Sized(TypeName, SizeText, ScaleText) : Sized(TypeName, SizeText);
            } else if ((DataType == ftBCD || DataType == ftFMTBcd) && Drv == ddSQLite) {
                // A column of NUMERIC affinity keeps an integer of up to 19 digits exact, where
                // FLOAT makes every value a double.
                Set(QStringLiteral("NUMERIC"));
            } else if ((DataType == ftFloat || DataType == ftExtended) && IsIn(Drv, {ddIB, ddFB, ddMYSQL})) {
                // FLOAT is a 4-byte number there: a double would lose digits.
                Set(QStringLiteral("DOUBLE PRECISION"));
            } else {
                Set(DataType == ftExtended && Drv == ddACCESS ? QStringLiteral("NUMBER") : QStringLiteral("FLOAT"));
            }
            break;
        case ftCurrency:
            // Informix: MONEY with the column's size and scale.
            TypeName = QStringLiteral("MONEY");
            // Without a size the full range with four decimals is used. A field definition brings
            // no scale, so size 10 from there gives MONEY(10).
            if (Size < 1)
                Result = QStringLiteral("MONEY(19, 4)");
            else
                Result = Scale < 0 ? Sized(TypeName, SizeText) : Sized(TypeName, SizeText, ScaleText);
            break;
        case ftBytes:
            // Access: BINARY of at most 255 bytes.
            TypeName = QStringLiteral("BINARY"), Result = Sized(TypeName, QString::number(qMin(Size, 255)));
            break;
        case ftMemo:
        case ftOraClob:
        case ftWideMemo:
            if (Drv == ddORA) {
                if (DataType == ftOraClob || Size <= 255)
                    Set(QStringLiteral("CLOB"));
                else
                    SetSized(QStringLiteral("VARCHAR2"));
            } else {
                // SQL Server.
                if (Size == -1 || Size > 8000)
                    SetFixed(QStringLiteral("VARCHAR"), "max");
                else if (Size < 1)
                    Set(QStringLiteral("TEXT"));
                else
                    SetSized(QStringLiteral("VARCHAR"));
            }
            break;
        case ftFixedChar:
        case ftFixedWideChar:
            if (IsIn(Drv, {ddDBASE, ddPDOX, ddTXT, ddHTML, ddACCESS, ddLotus, ddExcel, ddXML, ddCSV}))
                CharRule();
            else {
                // CHAR needs a length to be useful, so a column without one becomes CHAR(10).
                if (SizeText == u"0")
                    SizeText = QStringLiteral("10");
                SetSized(QStringLiteral("CHAR"));
            }
            break;
        default:
            // Field types outside the table keep the type name that the definition already has,
            // with the size if there is one: bit with size 8 gives bit(8). This also applies while
            // the definition is being filled, as its type name is not overwritten until the end.
            if (ColDef && !ColDef->SQLType().isEmpty()) {
                TypeName = ColDef->SQLType();
                Result = SizeText == u"0" ? TypeName : Sized(TypeName, SizeText);
            } else {
                // With neither a table entry nor a type name the column becomes a VARCHAR. Size
                // changes along with its text, so that a filled definition records 254 too.
                if (Size < 1) {
                    Size = 254;
                    SizeText = QStringLiteral("254");
                }
                SetSized(QStringLiteral("VARCHAR"));
            }
            break;
        }
    }
    // Only a column definition used as input supplies a default. The clause is added before NOT
    // NULL, the order in standard SQL, as in VARCHAR(20) DEFAULT 'x' NOT NULL.
    if (!Default.isEmpty())
        Result += QStringLiteral(" DEFAULT ") + QuoteDefaultValue(Default, DataType, TypeName);
    if (Required)
        Result += QStringLiteral(" NOT NULL");
    // Writes the outcome back into the definition: the bare name as SQLType and the whole text as
    // SQLTypeFull, which a later call without FillColDef returns directly. The input was a field
    // definition here, so the default stored is empty and replaces one set before.
    if (!Result.isEmpty() && ColDef && FillColDef) {
        ColDef->SetDataType(DataType);
        ColDef->SetSQLType(TypeName);
        ColDef->SetSize(Size);
        ColDef->SetScale(Scale);
        ColDef->SetRequired(Required);
        ColDef->SetDefaultValue(Default);
        ColDef->SetSQLTypeFull(Result);
    }
    return Result;
}

// Builds the whole statement from the fields of DataSet or, without one, from ColDefs; if both are
// given, ColDefs is ignored. The quoted table name and the file extension are worked out once and
// passed to QuoteFieldName for each column, which may need them as a prefix.
QString GetCreateTableSQL(TDataSet* DataSet, TkmColDefs* ColDefs, const QString& TableName, bool AddPrimaryKey,
                          TDbEngine DBE, TDBDrv Drv)
{
    QString Work = TableName;
    // The quotes are removed only to read the extension, since the closing quote would otherwise
    // end up in it. The name for the statement is quoted from the original TableName.
    if (IsDoubleQuotedIdentifier(Work))
        Work = UnquoteIdentifier(Work, qsDoubleQuotes);
    const QString FileExt = QFileInfo(Work).suffix().isEmpty() ? QString() : u'.' + QFileInfo(Work).suffix().toLower();
    const QString Quoted = QuoteObjectName(QStringLiteral("TABLE"), TableName, Drv, DBE);
    QString Columns;
    if (DataSet) {
        // The definitions are updated only if there are none and the dataset is closed; those
        // already present are used as they are.
        TFieldDefs& Defs = DataSet->FieldDefs();
        if (Defs.Count() == 0 && !DataSet->Active())
            Defs.Update();
        for (int I = 0; I < Defs.Count(); ++I)
            Columns += QStringLiteral("\r\n  ") + QuoteFieldName(Defs[I].Name(), Quoted, FileExt, Drv, DBE) + u' ' +
                       GetSQLDataType(&Defs[I], nullptr, DBE, Drv, false) + u',';
    } else if (ColDefs) {
        for (int I = 0; I < ColDefs->Count(); ++I) {
            TkmColDef* D = ColDefs->Items(I);
            Columns += QStringLiteral("\r\n  ") + QuoteFieldName(D->Name(), Quoted, FileExt, Drv, DBE) + u' ' +
                       GetSQLDataType(nullptr, D, DBE, Drv, false) + u',';
        }
    }
    // Also covers a call in which both DataSet and ColDefs are null. Past this point Columns ends
    // in a comma, which the chop below relies on.
    if (Columns.isEmpty())
        throw EDatabaseError(QStringLiteral("Cannot create table %1: no columns are given").arg(TableName));
    // The key clause is written only for SQLite and only from column definitions, which carry the
    // primary flag; in other cases AddPrimaryKey has no effect on the statement.
    if (AddPrimaryKey && Drv == ddSQLite && ColDefs && !DataSet) {
        QStringList Keys;
        // Key columns follow the order of the definitions, and their names are quoted with the
        // same arguments as above, so that they match the column list exactly.
        for (int I = 0; I < ColDefs->Count(); ++I)
            if (ColDefs->Items(I)->PrimaryFlag())
                Keys << QuoteFieldName(ColDefs->Items(I)->Name(), Quoted, FileExt, Drv, DBE);
        if (!Keys.isEmpty())
            Columns += QStringLiteral("\r\n  PRIMARY KEY (") + Keys.join(QStringLiteral(", ")) + QStringLiteral("),");
    }
    // Each column and the key clause end in a comma, so exactly one is left over. A table t with
    // the key column id gives id INTEGER, then PRIMARY KEY (id), then the closing bracket on its
    // own line.
    Columns.chop(1);
    return QStringLiteral("create table ") + Quoted + QStringLiteral(" (") + Columns + QStringLiteral("\r\n)");
}
