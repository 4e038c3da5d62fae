// Identifier quoting per kind of database, SQL column types of field and column definitions,
// and CREATE TABLE statements.
#include "KMTblUtils.h"

#include "KMSQLParser.h"
#include "KMStrUtils.h"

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

bool IsIn(TFieldType T, std::initializer_list<TFieldType> Set)
{
    for (TFieldType D : Set)
        if (D == T)
            return true;
    return false;
}

TQuoteStyle QuoteStyleOf(TDBDrv Drv, TDbEngine DBE) { return DBDrvQuoteStyle(Drv, DBE != dbtADO); }

bool IsPlainColumnChar(QChar C)
{
    return (C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') || C == u'_';
}

// Characters that make an object name need double quotes on the SQL servers.
bool ForcesDoubleQuotes(QChar C)
{
    if (C.unicode() < 32 || C.unicode() == 127)
        return true;
    static const QString Set = QStringLiteral(" !\"#%&'()*+,/:;<=>?@[\\]^`{|}~");
    return Set.contains(C);
}

// Splits a dotted object name at the dots outside double quotes, back quotes and brackets.
QStringList SplitObjectName(const QString& Name)
{
    QStringList Parts;
    QString Cur;
    QChar Close;
    for (QChar C : Name) {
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
        Cur += C;
    }
    Parts << Cur;
    return Parts;
}

// Each part of a dotted name quoted in Style unless it is already one quoted identifier or
// Plain says it can stand as written.
QString QuoteParts(const QString& Name, TQuoteStyle Style, const std::function<bool(const QString&)>& Plain)
{
    QStringList Parts = SplitObjectName(Name);
    for (QString& P : Parts)
        if (!IsQuotedIdentifier(P, Style) && !Plain(P))
            P = QuoteIdentifier(P, Style);
    return Parts.join(u'.');
}

bool MatchesIdentifier(const QString& S, bool Lower, bool Upper, const QString& Extra)
{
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

QString PGQuote(const QString& Name, bool Simple)
{
    const auto Plain = [](const QString& P) {
        return MatchesIdentifier(P, true, false, QStringLiteral("$")) && !IsSQLKeyword(P, ddPGSQL);
    };
    if (Simple)
        return IsQuotedIdentifier(Name, qsDoubleQuotes) || Plain(Name) ? Name : QuoteIdentifier(Name, qsDoubleQuotes);
    return QuoteParts(Name, qsDoubleQuotes, Plain);
}

QString OraQuote(const QString& Name, bool WholeName)
{
    const auto Plain = [](const QString& P) {
        return MatchesIdentifier(P, false, true, QStringLiteral("$#")) && !IsSQLKeyword(P, ddORA);
    };
    if (WholeName)
        return IsQuotedIdentifier(Name, qsDoubleQuotes) || Plain(Name) ? Name : QuoteIdentifier(Name, qsDoubleQuotes);
    return QuoteParts(Name, qsDoubleQuotes, Plain);
}

QString MSSQLQuote(const QString& Name)
{
    return QuoteParts(Name, qsBrackets, [](const QString& P) {
        return MatchesIdentifier(P, true, true, QStringLiteral("@#$")) && !IsSQLKeyword(P, ddMSSQL);
    });
}

QString RemoveFileExt(const QString& Name)
{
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

} // namespace

bool IsSQLCommandWord(const QString& Name)
{
    const QString U = Name.toUpper();
    return U == u"TABLE" || U == u"SELECT" || U == u"INSERT" || U == u"DELETE" || U == u"CREATE" ||
           U == u"UPDATE";
}

QString QuoteFieldName(const QString& Name, const QString& TablePrefix, const QString& FileExt, TDBDrv Drv,
                       TDbEngine DBE)
{
    QString Result = Name;
    const TQuoteStyle Style = QuoteStyleOf(Drv, DBE);
    const bool Quoted = IsQuotedIdentifier(Name, Style);
    bool NeedsTreatment = (!Quoted && IsSQLKeyword(Name, Drv)) ||
                          (Quoted && DBE == dbtBDE && IsIn(Drv, {ddBdeStd, ddDBASE, ddPDOX, ddSQL}));
    if (!NeedsTreatment) {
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
    if (!TablePrefix.isEmpty() && Result.contains(TablePrefix))
        return Result;
    if (DBE != dbtADO && !TablePrefix.isEmpty()) {
        const bool DesktopFile = FileExt == u".db" || FileExt == u".dbf";
        if (IsIn(Drv, {ddDBASE, ddPDOX}) || (IsIn(Drv, {ddBdeStd, ddSQL}) && DesktopFile))
            Result = TablePrefix + u'.' + Result;
    }
    return Result;
}

QString QuoteFieldNames(const QString& Names, TDBDrv Drv, TDbEngine DBE)
{
    if (!Names.contains(u','))
        return QuoteFieldName(Names, {}, {}, Drv, DBE);
    // Commas and blanks separate the items; a double-quoted item stays whole.
    QStringList Items;
    QString Cur;
    bool InQuote = false;
    bool Have = false;
    for (QChar C : Names) {
        if (C == u'"') {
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

QString QuoteObjectName(const QString& ObjectType, const QString& Name, TDBDrv Drv, TDbEngine DBE)
{
    QString Result = Name;
    if (Name.trimmed().isEmpty())
        return Result;
    const QString Type = ObjectType.toUpper();
    if (Type == u"USER" || Type == u"ROLE")
        return Drv == ddPGSQL ? PGQuote(Name, true) : Result;

    if (Drv == ddBdeStd || (Drv >= ddDBASE && Drv <= ddACCESS) || IsIn(Drv, {ddExcelXlsx, ddExcel, ddCSV})) {
        if (DBE != dbtADO) {
            if (DBE == dbtBDE && IsIn(Drv, {ddDBASE, ddPDOX, ddASCII, ddBdeStd, ddSQL}) && Result.contains(u'.'))
                Result = QuoteStrWith(Result, u'"');
            return Result;
        }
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
        // A name that is already one quoted identifier stays; every other part is back-quoted
        // (with inner back quotes doubled) so that it always stays one name.
        if (IsQuotedIdentifier(Name, qsBackQuotes) || IsQuotedIdentifier(Name, qsDoubleQuotes))
            return Name;
        if (DBE == dbtBDE && !Name.contains(u'.'))
            return Name;
        return QuoteParts(Name, qsBackQuotes, [](const QString&) { return false; });
    }
    default:
        break;
    }
    const bool IBFB = Drv == ddIB || Drv == ddFB;
    if (IsQuotedIdentifier(Result, qsDoubleQuotes))
        return Result;
    bool Enclose = IBFB && Result != Result.toUpper();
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
            const qsizetype Dot = Result.indexOf(u'.');
            if (Dot > 0)
                Result.replace(Dot, 1, QStringLiteral("\".\""));
        }
    }
    return Result;
}

QString QuoteDefaultValue(const QString& Value, TFieldType DataType, const QString& SQLTypeName)
{
    if (Value.isEmpty() || IsQuotedWith(Value, u'\''))
        return Value;
    if (IsIn(DataType, {ftString, ftFixedChar, ftWideString, ftFixedWideChar, ftMemo, ftFmtMemo, ftOraClob,
                        ftWideMemo}) ||
        SQLTypeName.toUpper().contains(QStringLiteral("CHAR")))
        return QuoteStrWith(Value, u'\'');
    return Value;
}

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
        if (DataType == ftUnknown && !ColDef->SQLType().isEmpty())
            DataType = StrToFieldType(ColDef->SQLType());
    } else if (FieldDef) {
        Size = FieldDef->Size();
        Scale = -1;
        Required = FieldDef->Required();
        DataType = FieldDef->DataType();
        if (DataType == ftBCD || DataType == ftFMTBcd) {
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
    if (Scale > Size)
        Scale = Size;
    QString SizeText = QString::number(Size);
    const QString ScaleText = QString::number(Scale);

    QString Result;
    QString TypeName;
    bool Done = false;

    // The character rule of the desktop formats.
    const auto CharRule = [&]() {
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
        if (IsIn(Drv, {ddDBASE, ddDBASESimple, ddFoxPro})) {
            if (Size == 255)
                Size = 254;
            else if (Size > 255)
                TypeName = QStringLiteral("MEMO");
        }
        if (TypeName != u"MEMO") {
            TypeName = Drv == ddACCESS ? QStringLiteral("TEXT") : QStringLiteral("CHAR");
            Result = Sized(TypeName, QString::number(Size));
        } else {
            Result = TypeName;
        }
    };

    if (DBE == dbtBDE && IsIn(Drv, {ddBdeStd, ddDBASE, ddPDOX})) {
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
    if (!Done && DBE == dbtADO && Drv == ddDBASE &&
        IsIn(DataType, {ftBlob, ftGraphic, ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary})) {
        TypeName = QStringLiteral("TEXT");
        Result = QStringLiteral("TEXT(254)");
        Done = true;
    }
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
    const bool TextFormats = IsIn(Drv, {ddTXT, ddHTML, ddLotus, ddExcel, ddXML, ddCSV});

    if (!Done) {
        switch (DataType) {
        case ftString:
        case ftWideString:
            if (SizeText == u"0")
                SizeText = QStringLiteral("10");
            if (IsIn(Drv, {ddDBASE, ddPDOX, ddTXT, ddHTML, ddACCESS, ddLotus, ddExcel, ddXML, ddCSV}))
                CharRule();
            else if (Drv == ddIB || Drv == ddFB) {
                if (Size > 16382)
                    Set(QStringLiteral("BLOB SUB_TYPE 1"));
                else
                    TypeName = QStringLiteral("VARCHAR"), Result = Sized(TypeName, QString::number(Size));
            } else if (Drv == ddPGSQL) {
                if (Size > 0)
                    SetSized(QStringLiteral("VARCHAR"));
                else
                    Set(QStringLiteral("TEXT"));
            } else if (Drv == ddORA) {
                if (Size < 4001)
                    SetSized(QStringLiteral("VARCHAR2"));
                else {
                    Size = 0;
                    SizeText.clear();
                    Set(QStringLiteral("CLOB"));
                }
            } else if (Drv == ddMSSQL) {
                TypeName = DataType == ftWideString ? QStringLiteral("NVARCHAR") : QStringLiteral("VARCHAR");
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
        case ftSmallint:
        case ftShortint: Set(Drv == ddVFoxPro ? QStringLiteral("INTEGER") : QStringLiteral("SMALLINT")); break;
        case ftInteger: Set(QStringLiteral("INTEGER")); break;
        case ftLongWord:
            // Unsigned 32-bit values need more than a signed 32-bit column.
            Set(IsIn(Drv, {ddPGSQL, ddMSSQL, ddMYSQL, ddSYBASE, ddSQLite, ddFB, ddINFORMIX}) ? QStringLiteral("BIGINT")
                                                                                           : QStringLiteral("INTEGER"));
            break;
        case ftWord:
            // Unsigned 16-bit values need more than a 16-bit (or 8-bit) signed column.
            Set(QStringLiteral("INTEGER"));
            break;
        case ftBoolean:
            if (IsIn(Drv, {ddTXT, ddCSV}))
                SetFixed(QStringLiteral("TEXT"), "1");
            else if (IsIn(Drv, {ddIB, ddFB, ddORA}))
                SetFixed(QStringLiteral("VARCHAR"), "1");
            else if (IsIn(Drv, {ddPGSQL, ddSQLite}))
                Set(QStringLiteral("BOOLEAN"));
            else if (IsIn(Drv, {ddMSSQL, ddSYBASE}))
                Set(QStringLiteral("BIT"));
            else if (Drv == ddMYSQL)
                SetFixed(QStringLiteral("TINYINT"), "1");
            else if (Drv == ddINFORMIX)
                Set(QStringLiteral("INTEGER"));
            else if (Drv == ddDB2)
                Set(QStringLiteral("SMALLINT"));
            else
                Set(QStringLiteral("LOGICAL"));
            break;
        case ftFloat:
        case ftBCD:
        case ftFMTBcd:
        case ftExtended:
        case ftSingle:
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
            } else {
                Set(DataType == ftExtended && Drv == ddACCESS ? QStringLiteral("NUMBER") : QStringLiteral("FLOAT"));
            }
            break;
        case ftCurrency:
            if (Drv == ddIB || Drv == ddFB)
                // Four decimals, as the currency type holds them.
                SetFixed(QStringLiteral("NUMERIC"), "18, 4");
            else if (IsIn(Drv, {ddORA, ddVFoxPro}))
                Set(QStringLiteral("FLOAT"));
            else if (IsIn(Drv, {ddMYSQL, ddDB2}))
                SetFixed(QStringLiteral("DECIMAL"), "19, 4");
            else if (Drv == ddINFORMIX) {
                TypeName = QStringLiteral("MONEY");
                if (Size < 1)
                    Result = QStringLiteral("MONEY(19, 4)");
                else
                    Result = Scale < 0 ? Sized(TypeName, SizeText) : Sized(TypeName, SizeText, ScaleText);
            } else
                Set(QStringLiteral("MONEY"));
            break;
        case ftDate: Set(IsIn(Drv, {ddMSSQL, ddSYBASE}) ? QStringLiteral("DATETIME") : QStringLiteral("DATE")); break;
        case ftTime:
            if (Drv == ddDBASE)
                SetFixed(QStringLiteral("TEXT"), "12");
            else
                Set(Drv == ddORA ? QStringLiteral("DATE") : Drv == ddVFoxPro ? QStringLiteral("DATETIME") : QStringLiteral("TIME"));
            break;
        case ftDateTime:
            if (IsIn(Drv, {ddDBASE, ddORA}))
                Set(QStringLiteral("DATE"));
            else if (IsIn(Drv, {ddMSSQL, ddMYSQL, ddSYBASE, ddDB2, ddSQLite, ddVFoxPro}))
                Set(QStringLiteral("DATETIME"));
            else
                Set(QStringLiteral("TIMESTAMP"));
            break;
        case ftTimeStamp:
            if (Drv == ddDBASE)
                Set(QStringLiteral("DATE"));
            else if (IsIn(Drv, {ddMSSQL, ddSYBASE, ddSQLite, ddVFoxPro}))
                Set(QStringLiteral("DATETIME"));
            else
                Set(QStringLiteral("TIMESTAMP"));
            break;
        case ftBytes:
            if (IsIn(Drv, {ddDBASE}) || TextFormats)
                SetSized(QStringLiteral("VARCHAR"));
            else if (Drv == ddACCESS)
                TypeName = QStringLiteral("BINARY"), Result = Sized(TypeName, QString::number(qMin(Size, 255)));
            else if (IsIn(Drv, {ddIB, ddFB, ddVFoxPro}))
                Set(QStringLiteral("BLOB"));
            else if (Drv == ddPGSQL)
                Set(QStringLiteral("BYTEA"));
            else if (IsIn(Drv, {ddMSSQL, ddMYSQL, ddSYBASE}))
                SetSized(QStringLiteral("BINARY"));
            else
                SetSized(QStringLiteral("BYTES"));
            break;
        case ftVarBytes:
            if (IsIn(Drv, {ddDBASE}) || TextFormats)
                SetSized(QStringLiteral("VARCHAR"));
            else if (IsIn(Drv, {ddIB, ddFB, ddVFoxPro}))
                Set(QStringLiteral("BLOB"));
            else if (Drv == ddPGSQL)
                Set(QStringLiteral("BYTEA"));
            else if (Drv == ddORA)
                SetSized(QStringLiteral("RAW"));
            else
                SetSized(QStringLiteral("VARBINARY"));
            break;
        case ftAutoInc:
            if (Drv == ddACCESS)
                Set(QStringLiteral("COUNTER"));
            else if (IsIn(Drv, {ddIB, ddFB, ddORA, ddMSSQL, ddSYBASE}))
                Set(QStringLiteral("FLOAT"));
            else
                Set(QStringLiteral("INTEGER"));
            break;
        case ftLargeint:
            if (IsIn(Drv, {ddPGSQL, ddMSSQL, ddMYSQL, ddSYBASE, ddSQLite, ddFB, ddINFORMIX}))
                Set(QStringLiteral("BIGINT"));
            else if (Drv == ddDB2)
                SetFixed(QStringLiteral("DECIMAL"), "19, 0");
            else if (Drv == ddIB)
                // InterBase keeps 64-bit integers in NUMERIC(18, 0).
                SetFixed(QStringLiteral("NUMERIC"), "18, 0");
            else
                Set(QStringLiteral("INTEGER"));
            break;
        case ftBlob:
        case ftGraphic:
        case ftTypedBinary:
            if (TextFormats || Drv == ddVFoxPro)
                SetFixed(QStringLiteral("TEXT"), "255");
            else if (IsIn(Drv, {ddACCESS, ddMSSQL, ddSYBASE}))
                Set(QStringLiteral("IMAGE"));
            else if (Drv == ddIB || Drv == ddFB)
                Set(QStringLiteral("BLOB SUB_TYPE 0"));
            else if (Drv == ddPGSQL)
                Set(QStringLiteral("BYTEA"));
            else
                Set(QStringLiteral("BLOB"));
            break;
        case ftMemo:
        case ftOraClob:
        case ftWideMemo:
            if (IsIn(Drv, {ddDBASE, ddTXT, ddACCESS, ddLotus, ddCSV, ddVFoxPro}))
                Set(QStringLiteral("MEMO"));
            else if (IsIn(Drv, {ddPDOX, ddHTML, ddExcel, ddXML}))
                SetFixed(QStringLiteral("TEXT"), "255");
            else if (Drv == ddIB || Drv == ddFB)
                Set(QStringLiteral("BLOB SUB_TYPE 1"));
            else if (Drv == ddPGSQL)
                Set(QStringLiteral("TEXT"));
            else if (Drv == ddORA) {
                if (DataType == ftOraClob || Size <= 255)
                    Set(QStringLiteral("CLOB"));
                else
                    SetSized(QStringLiteral("VARCHAR2"));
            } else if (Drv == ddMSSQL) {
                if (Size == -1 || Size > 8000)
                    SetFixed(QStringLiteral("VARCHAR"), "max");
                else if (Size < 1)
                    Set(QStringLiteral("TEXT"));
                else
                    SetSized(QStringLiteral("VARCHAR"));
            } else if (Drv == ddMYSQL)
                Set(QStringLiteral("MEDIUMTEXT"));
            else if (Drv == ddSYBASE)
                SetFixed(QStringLiteral("VARCHAR"), "255");
            else if (IsIn(Drv, {ddDB2, ddSQLite}))
                Set(QStringLiteral("CLOB"));
            else
                Set(QStringLiteral("BLOB"));
            break;
        case ftFmtMemo:
            if (TextFormats || Drv == ddVFoxPro)
                SetFixed(QStringLiteral("TEXT"), "255");
            else if (Drv == ddACCESS)
                Set(QStringLiteral("LONGBINARY"));
            else if (Drv == ddIB || Drv == ddFB)
                Set(QStringLiteral("BLOB SUB_TYPE 0"));
            else if (Drv == ddPGSQL)
                Set(QStringLiteral("BYTEA"));
            else if (IsIn(Drv, {ddMSSQL, ddSYBASE}))
                Set(QStringLiteral("BINARY"));
            else
                Set(QStringLiteral("BLOB"));
            break;
        case ftFixedChar:
        case ftFixedWideChar:
            if (IsIn(Drv, {ddDBASE, ddPDOX, ddTXT, ddHTML, ddACCESS, ddLotus, ddExcel, ddXML, ddCSV}))
                CharRule();
            else {
                if (SizeText == u"0")
                    SizeText = QStringLiteral("10");
                SetSized(QStringLiteral("CHAR"));
            }
            break;
        case ftOraBlob:
            if (Drv == ddPGSQL)
                Set(QStringLiteral("BYTEA"));
            else if (Drv == ddORA)
                Set(QStringLiteral("BLOB"));
            else
                SetFixed(QStringLiteral("VARCHAR"), "254");
            break;
        case ftGuid:
            if (Drv == ddPGSQL)
                Set(QStringLiteral("UUID"));
            else if (IsIn(Drv, {ddMSSQL, ddSYBASE}))
                Set(QStringLiteral("UNIQUEIDENTIFIER"));
            else
                // A GUID as text ("{...}", 38 characters); an integer cannot hold it.
                SetFixed(QStringLiteral("CHAR"), "38");
            break;
        default:
            if (ColDef && !ColDef->SQLType().isEmpty()) {
                TypeName = ColDef->SQLType();
                Result = SizeText == u"0" ? TypeName : Sized(TypeName, SizeText);
            } else {
                if (Size < 1) {
                    Size = 254;
                    SizeText = QStringLiteral("254");
                }
                SetSized(QStringLiteral("VARCHAR"));
            }
            break;
        }
    }
    if (!Default.isEmpty())
        Result += QStringLiteral(" DEFAULT ") + QuoteDefaultValue(Default, DataType, TypeName);
    if (Required)
        Result += QStringLiteral(" NOT NULL");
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

QString GetCreateTableSQL(TDataSet* DataSet, TkmColDefs* ColDefs, const QString& TableName, bool AddPrimaryKey,
                          TDbEngine DBE, TDBDrv Drv)
{
    QString Work = TableName;
    if (IsDoubleQuotedIdentifier(Work))
        Work = UnquoteIdentifier(Work, qsDoubleQuotes);
    const QString FileExt = QFileInfo(Work).suffix().isEmpty() ? QString() : u'.' + QFileInfo(Work).suffix().toLower();
    const QString Quoted = QuoteObjectName(QStringLiteral("TABLE"), TableName, Drv, DBE);
    QString Columns;
    if (DataSet) {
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
    if (Columns.isEmpty())
        throw EDatabaseError(QStringLiteral("Cannot create table %1: no columns are given").arg(TableName));
    if (AddPrimaryKey && Drv == ddSQLite && ColDefs && !DataSet) {
        QStringList Keys;
        for (int I = 0; I < ColDefs->Count(); ++I)
            if (ColDefs->Items(I)->PrimaryFlag())
                Keys << QuoteFieldName(ColDefs->Items(I)->Name(), Quoted, FileExt, Drv, DBE);
        if (!Keys.isEmpty())
            Columns += QStringLiteral("\r\n  PRIMARY KEY (") + Keys.join(QStringLiteral(", ")) + QStringLiteral("),");
    }
    Columns.chop(1);
    return QStringLiteral("create table ") + Quoted + QStringLiteral(" (") + Columns + QStringLiteral("\r\n)");
}
