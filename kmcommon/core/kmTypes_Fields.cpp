/*
 * Converts column types, small style values and byte arrays to and from text, and supplies the
 * ASCII case folding that the parsers in kmTypes.cpp also use. One table drives both directions
 * for field types: FieldTypeToStr indexes it by ordinal, while StrToFieldType searches its
 * accepted texts. Unrecognized text yields a neutral default instead of an error; only
 * IntArrayInsert throws.
 */
#include "kmTypes_Fields.h"

#include <array>

namespace {

// Name is the text written out and need not be readable again: ftADT is written as "ADT
// (abstract)" but read from "adt". ftCursor shares the name "Unknown" and accepts no text.
struct TFieldTypeInfo {
    TFieldType Type;
    const char* Name;
    // ftString fills all six places, so a seventh text needs a larger array. Shorter lists are
    // padded with nulls by the initialization.
    std::array<const char*, 6> Accepted;  // lower-case texts that name the type, then nulls
};

// Indexed by ordinal.
const std::array<TFieldTypeInfo, 52> FieldTypeTable{{
    {ftUnknown, "Unknown", {}},
    {ftString, "String", {"string", "varchar", "nvarchar", "varchar2", "nvarchar2", "text"}},
    {ftSmallint, "SmallInt", {"smallint", "tinyint"}},
    {ftInteger, "Integer", {"integer", "int"}},
    {ftWord, "Word", {"word"}},
    {ftBoolean, "Boolean", {"boolean", "logical", "yesno"}},
    {ftFloat, "Float", {"float", "number", "numeric", "decimal", "double precision"}},
    {ftCurrency, "Currency", {"currency", "money"}},
    {ftBCD, "BCD", {"bcd"}},
    {ftDate, "Date", {"date"}},
    {ftTime, "Time", {"time"}},
    {ftDateTime, "DateTime", {"datetime"}},
    {ftBytes, "Bytes", {"bytes"}},
    {ftVarBytes, "VarBytes", {"varbytes", "bytea"}},
    {ftAutoInc, "AutoInc", {"autoinc", "counter", "serial", "bigserial", "smallserial"}},
    {ftBlob, "Blob", {"blob"}},
    {ftMemo, "Memo", {"memo"}},
    {ftGraphic, "Graphic", {"graphic"}},
    {ftFmtMemo, "FmtMemo", {"fmtmemo"}},
    {ftParadoxOle, "ParadoxOle", {"paradoxole"}},
    {ftDBaseOle, "DBaseOle", {"dbaseole"}},
    {ftTypedBinary, "TypedBinary", {"typedbinary"}},
    {ftCursor, "Unknown", {}},
    {ftFixedChar, "FixedChar", {"fixedchar", "char"}},
    {ftWideString, "WideString", {"widestring"}},
    {ftLargeint, "LargeInt", {"largeint", "bigint"}},
    {ftADT, "ADT (abstract)", {"adt"}},
    {ftArray, "Array", {"array"}},
    {ftReference, "Reference", {"reference"}},
    {ftDataSet, "DataSet", {"dataset"}},
    {ftOraBlob, "OraBlob", {"orablob"}},
    {ftOraClob, "OraClob", {"oraclob", "clob"}},
    {ftVariant, "Variant", {"variant"}},
    {ftInterface, "Interface", {"interface"}},
    {ftIDispatch, "IDispatch", {"idispatch"}},
    {ftGuid, "Guid", {"guid"}},
    {ftTimeStamp, "TimeStamp", {"timestamp"}},
    {ftFMTBcd, "FMTBcd", {"fmtbcd"}},
    {ftFixedWideChar, "FixedWideChar", {"fixedwidechar"}},
    {ftWideMemo, "WideMemo", {"widememo"}},
    {ftOraTimeStamp, "OraTimeStamp", {"oratimestamp"}},
    {ftOraInterval, "OraInterval", {"orainterval"}},
    {ftLongWord, "LongWord", {"longword"}},
    {ftShortint, "Shortint", {"shortint"}},
    {ftByte, "Byte", {"byte"}},
    {ftExtended, "Extended", {"extended"}},
    {ftConnection, "Connection", {"connection"}},
    {ftParams, "Params", {"params"}},
    {ftStream, "Stream", {"stream"}},
    {ftTimeStampOffset, "TimeStampOffset", {"timestampoffset"}},
    {ftObject, "Object", {"object"}},
    {ftSingle, "Single", {"single"}},
}};

// Trims characters of code 32 or less at both ends.
QString TrimControl(const QString& S)
{
    // The range [b, e) shrinks from both sides. For text of blanks only, b reaches e, the second
    // loop does not run and the result is empty. Unlike QString::trimmed, this keeps a no-break
    // space (code 160) and removes control characters such as code 0.
    qsizetype b = 0, e = S.size();
    while (b < e && S.at(b).unicode() <= 32)
        ++b;
    while (e > b && S.at(e - 1).unicode() <= 32)
        --e;
    return S.mid(b, e - b);
}

} // namespace

// Changes A to Z only, so the length stays the same and a letter such as Ä is left alone. S itself
// is not touched, because the loop detaches the copy.
QString AsciiLowerCase(const QString& S)
{
    QString r = S;
    for (QChar& c : r) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    return r;
}

QString AsciiUpperCase(const QString& S)
{
    QString r = S;
    for (QChar& c : r) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    }
    return r;
}

QString FieldTypeToStr(TFieldType Value)
{
    const auto i = static_cast<size_t>(Value);
    return i < FieldTypeTable.size() ? QString::fromLatin1(FieldTypeTable[i].Name)
                                     : QStringLiteral("Unknown");
}

// Needs the whole text to equal an accepted one, apart from case and surrounding blanks: "varchar"
// gives ftString, but "varchar(20)" gives ftUnknown. The prefix test must stay after the loop, or
// "timestampoffset" would become ftTimeStamp.
TFieldType StrToFieldType(const QString& Text)
{
    const QString s = TrimControl(Text).toLower();
    for (const TFieldTypeInfo& info : FieldTypeTable) {
        for (const char* accepted : info.Accepted) {
            // The null test skips the padding, so an empty text matches no entry.
            if (accepted && s == QLatin1String(accepted))
                return info.Type;
        }
    }
    // A time stamp written with a precision or a time zone clause is still a time stamp.
    if (s.startsWith(QLatin1String("timestamp")))
        return ftTimeStamp;
    return ftUnknown;
}

// An explicit list: a type not named here, ftAutoInc and ftBoolean among them, answers false.
bool IsNumericFieldType(TFieldType Value)
{
    switch (Value) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD:
    case ftLargeint: case ftFMTBcd: case ftLongWord: case ftShortint:
        return true;
    default:
        return false;
    }
}

// ftFmtMemo counts as binary, while the plain text types ftMemo, ftWideMemo and ftOraClob do not.
bool IsBinaryFieldType(TFieldType Value)
{
    switch (Value) {
    case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftFmtMemo:
    case ftParadoxOle: case ftDBaseOle: case ftTypedBinary: case ftOraBlob:
        return true;
    default:
        return false;
    }
}

// "auto" has no test of its own and arrives at fmbAuto the same way as empty or unknown text.
TFieldMappingsTargetBuilding StrToFieldMappingsTargetBuilding(const QString& Text)
{
    const QString s = AsciiLowerCase(Text);
    if (s == QLatin1String("lower"))
        return fmbLower;
    if (s == QLatin1String("upper"))
        return fmbUpper;
    if (s == QLatin1String("matchsource"))
        return fmbMatchSource;
    return fmbAuto;
}

TCellNoteStyle StrToCellNoteStyle(const QString& Text)
{
    const QString s = AsciiLowerCase(Text);
    if (s == QLatin1String("neutral"))
        return cnsNeutral;
    if (s == QLatin1String("warning"))
        return cnsWarning;
    if (s == QLatin1String("error"))
        return cnsError;
    return cnsNone;
}

// cnsNone is written as an empty text, which StrToCellNoteStyle reads back as cnsNone, so all four
// styles survive a round trip.
QString CellNoteStyleToStr(TCellNoteStyle Value)
{
    switch (Value) {
    case cnsNeutral: return QStringLiteral("Neutral");
    case cnsWarning: return QStringLiteral("Warning");
    case cnsError: return QStringLiteral("Error");
    case cnsNone: break;
    }
    return QString();
}

QString BytesToHexStr(const QByteArray& Bytes)
{
    if (Bytes.isEmpty())
        return QString();
    // Only the digits are upper-cased, before the prefix is joined, so the "x" stays lower case:
    // bytes 10 and 255 give "0x0AFF".
    return QStringLiteral("0x") + QString::fromLatin1(Bytes.toHex().toUpper());
}

QByteArray HexStrToBytes(const QString& Text)
{
    // Lower-casing first lets the prefix "0X" and digits of either case pass with one set of
    // tests.
    const QString s = AsciiLowerCase(Text);
    if (!s.startsWith(QLatin1String("0x")))
        return QByteArray();
    const qsizetype digits = s.size() - 2;
    // Halving rounds down, so an odd last digit is ignored: "0x0AF" has three digits and gives the
    // single byte 10. It also keeps both reads in the loop inside the text. The zero fill supplies
    // the bytes left after an early stop.
    QByteArray result(digits / 2, '\0');
    auto nibble = [](QChar c) -> int {
        if (c >= u'0' && c <= u'9')
            return c.unicode() - u'0';
        if (c >= u'a' && c <= u'f')
            return c.unicode() - u'a' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < result.size(); ++i) {
        const int hi = nibble(s.at(2 + 2 * i));
        const int lo = nibble(s.at(3 + 2 * i));
        if (hi < 0 || lo < 0)
            break;
        result[i] = static_cast<char>(hi * 16 + lo);
    }
    return result;
}

void IntArrayInsert(TIntArray& A, quint32 Index, qint32 Value)
{
    // The size is widened to 64 bits, so it is compared without truncation. Index equal to the
    // size is allowed and appends. A caller's -1 turns into 4294967295 as quint32 and is rejected
    // in practice.
    if (Index > static_cast<quint64>(A.size()))
        throw EAssertionFailed(QStringLiteral("Assertion failure (kmcommon\\kmTypes)"));
    A.insert(static_cast<qsizetype>(Index), Value);
}
