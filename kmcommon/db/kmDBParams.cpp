/*
 * Holds the values of statement parameters and macros and splits SQL text into the pieces where
 * they belong. ScanSQL finds the names outside literals and comments; SQLParamNames and
 * SQLMacroNames reduce them to distinct lists. A parameter's setters store a value with a field
 * type, and BindValue converts it to the Qt type that is bound. A macro instead becomes part of
 * the statement through SQLText, which checks or quotes it by its data type. PlaceholderFor
 * decides whether a bound value appears as a question mark, a cast or a literal.
 */
#include "kmDBParams.h"

#include "kmSqlConnection.h"
#include "kmDBRowStore.h"

#include <QLocale>
#include <charconv>
#include <cmath>

namespace {

// An unknown type belongs to no family, not even its own, so Assign replaces it with the type of
// the first typed setter.
bool SameFamily(TFieldType A, TFieldType B)
{
    if (A == ftUnknown || B == ftUnknown)
        return false;
    return kmdb::StoreKindOf(A) == kmdb::StoreKindOf(B);
}

QMetaType QtTypeOf(TFieldType T)
{
    using kmdb::TStoreKind;
    switch (kmdb::StoreKindOf(T)) {
    case TStoreKind::Bool: return QMetaType(QMetaType::Bool);
    case TStoreKind::Int32: return QMetaType(QMetaType::Int);
    case TStoreKind::Int64: return QMetaType(QMetaType::LongLong);
    case TStoreKind::Double: return QMetaType(QMetaType::Double);
    case TStoreKind::Date: return QMetaType(QMetaType::QDate);
    case TStoreKind::Time: return QMetaType(QMetaType::QTime);
    case TStoreKind::DateTime: return QMetaType(QMetaType::QDateTime);
    case TStoreKind::Bytes: return QMetaType(QMetaType::QByteArray);
    // Kinds without a case are bound as text, the form in which the currency and BCD setters hold
    // their digits.
    default: return QMetaType(QMetaType::QString);
    }
}

TFieldType FieldTypeOfVariant(const QVariant& V)
{
    switch (V.metaType().id()) {
    case QMetaType::Bool: return ftBoolean;
    case QMetaType::Int: case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char:
    case QMetaType::SChar: case QMetaType::UChar:
        return ftInteger;
    // Unsigned 32-bit values go to the 64-bit type because those above 2147483647 do not fit
    // ftInteger.
    case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Long:
    case QMetaType::ULong:
        return ftLargeint;
    case QMetaType::Double: case QMetaType::Float: return ftFloat;
    case QMetaType::QDate: return ftDate;
    case QMetaType::QTime: return ftTime;
    case QMetaType::QDateTime: return ftDateTime;
    case QMetaType::QByteArray: return ftBlob;
    default: return ftString;
    }
}

bool IsIdentStart(QChar C) { return C.isLetter() || C == u'_'; }
// A "$" may continue a name but not start one: ":a$b" is a single parameter.
bool IsIdentChar(QChar C) { return C.isLetterOrNumber() || C == u'_' || C == u'$'; }

} // namespace

// --- TParam -----------------------------------------------------------------------------------

void TParam::Clear()
{
    FValue = QVariant();
    // NULL counts as an assigned value, so BindValue accepts a cleared parameter even without a
    // data type.
    FBound = true;
}

void TParam::SetValue(const QVariant& V)
{
    // Only the first non-null value sets an unknown type. Later values of another type keep it and
    // are converted in BindValue.
    if (FDataType == ftUnknown && V.isValid() && !V.isNull())
        FDataType = FieldTypeOfVariant(V);
    // A typed null is reduced to an invalid QVariant; BindValue gives it a type again from
    // FDataType.
    FValue = V.isNull() ? QVariant() : V;
    FBound = true;
}

// Common end of the typed setters. A type already set stays when it has the same store kind as the
// setter's type, otherwise the setter's type replaces it. The value is kept as given and converted
// in BindValue.
void TParam::Assign(TFieldType Type, const QVariant& V)
{
    if (!SameFamily(FDataType, Type))
        FDataType = Type;
    FValue = V;
    FBound = true;
}

void TParam::SetAsString(const QString& V) { Assign(ftString, V); }
void TParam::SetAsInteger(qint32 V) { Assign(ftInteger, V); }
void TParam::SetAsLargeInt(qint64 V) { Assign(ftLargeint, qlonglong(V)); }
void TParam::SetAsFloat(double V) { Assign(ftFloat, V); }
void TParam::SetAsBoolean(bool V) { Assign(ftBoolean, V); }
void TParam::SetAsBytes(const QByteArray& V) { Assign(ftVarBytes, V); }
void TParam::SetAsBlob(const QByteArray& V) { Assign(ftBlob, V); }
void TParam::SetAsMemo(const QString& V) { Assign(ftMemo, V); }
void TParam::SetAsDate(const QDate& V) { Assign(ftDate, V); }
void TParam::SetAsTime(const QTime& V) { Assign(ftTime, V); }
void TParam::SetAsDateTime(const QDateTime& V) { Assign(ftDateTime, V); }

void TParam::SetAsDateTime(double V)
{
    Assign(ftDateTime, DateTimeToQDateTime(V));
}

double TParam::AsDateTime() const
{
    // NULL gives 0, which is also a real date value, so a caller that must tell them apart has to
    // test for NULL first.
    if (FValue.isNull())
        return 0;
    const QVariant D = kmdb::NormalizeValue(kmdb::TStoreKind::DateTime, FValue,
                                            QStringLiteral("parameter '%1'").arg(FName));
    return QDateTimeToDateTime(D.toDateTime());
}

// Passes the amount on as digits made from its scaled integer (12.5 is 125000 at four decimals),
// so no rounding through a double takes place.
void TParam::SetAsCurrency(Currency V) { Assign(ftCurrency, QString::fromLatin1(kmdb::CurrencyToDecimal(V.Scaled()))); }

Currency TParam::AsCurrency() const
{
    qint64 Cur = 0;
    if (FValue.isNull())
        return Currency();
    if (!kmdb::DecimalToCurrency(FValue.toString().toLatin1(), Cur))
        throw EDatabaseError(QStringLiteral("'%1' is not a valid currency value for parameter '%2'").arg(FValue.toString(), FName));
    return Currency::FromScaled(Cur);
}

void TParam::SetAsBCD(const QString& V)
{
    QByteArray Normal;
    // The check comes before Assign, so a text that does not parse leaves the former value and
    // type in place.
    if (!kmdb::ParseDecimalText(V.toLatin1(), Normal))
        throw EDatabaseError(QStringLiteral("'%1' is not a valid decimal value for parameter '%2'").arg(V, FName));
    Assign(ftFMTBcd, QString::fromLatin1(Normal));
}

// Gives the value in the Qt type of the parameter's store kind. A parameter with a data type but
// no value binds as NULL; one with neither raises EDatabaseError.
QVariant TParam::BindValue() const
{
    TFieldType T = FDataType;
    if (T == ftUnknown) {
        if (!FBound)
            throw EDatabaseError(QStringLiteral("Parameter '%1' has no value and no data type").arg(FName));
        // Only the local type is chosen here. FDataType stays unknown, so a later SetValue can
        // still set it from its value.
        T = FValue.isNull() ? ftString : FieldTypeOfVariant(FValue);
    }
    // The null carries a type, so the driver can tell a NULL integer from a NULL text.
    if (FValue.isNull())
        return QVariant(QtTypeOf(T));
    return kmdb::NormalizeValue(kmdb::StoreKindOf(T), FValue, QStringLiteral("parameter '%1'").arg(FName));
}

// --- TParams ----------------------------------------------------------------------------------

int TParams::IndexOf(const QString& Name) const
{
    // Names are compared without regard to case, and the first match wins when a name was added
    // twice.
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->Name().compare(Name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

TParam* TParams::FindParam(const QString& Name) const
{
    const int i = IndexOf(Name);
    return i < 0 ? nullptr : FItems[size_t(i)].get();
}

TParam& TParams::ParamByName(const QString& Name) const
{
    if (TParam* P = FindParam(Name))
        return *P;
    throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(Name));
}

// Does not look for an existing name. Each item has its own allocation, so references returned
// earlier stay valid while the list grows.
TParam& TParams::Add(const QString& Name)
{
    FItems.push_back(std::make_unique<TParam>(Name));
    return *FItems.back();
}

// Index must be within the list. The parameter is destroyed, and pointers or references to it end
// with it.
void TParams::Remove(int Index) { FItems.erase(FItems.begin() + Index); }

// --- TMacro -----------------------------------------------------------------------------------

void TMacro::SetValue(const QString& V)
{
    FValue = V;
    FBound = true;
}

// Unlike a cleared parameter, a cleared macro counts as having no value, since text has no NULL.
// Its data type stays.
void TMacro::Clear()
{
    FValue.clear();
    FBound = false;
}

void TMacro::SetAsRaw(const QString& V)
{
    FDataType = mdRaw;
    SetValue(V);
}

void TMacro::SetAsIdentifier(const QString& V)
{
    FDataType = mdIdentifier;
    SetValue(V);
}

void TMacro::SetAsString(const QString& V)
{
    FDataType = mdString;
    SetValue(V);
}

void TMacro::SetAsInteger(qint64 V)
{
    FDataType = mdInteger;
    SetValue(QString::number(V));
}

void TMacro::SetAsFloat(double V)
{
    FDataType = mdFloat;
    // The shortest digits that read back as the same double, with "." in any locale: 0.1 gives
    // "0.1". An infinity or NaN is stored as well and raises in SQLText.
    SetValue(QString::number(V, 'g', QLocale::FloatingPointShortest));
}

// Gives the text that replaces the macro in the statement. Raw overrides the data type and returns
// the value unchanged, without quoting or checks; the typed forms are checked only here, not when
// the value is set.
QString TMacro::SQLText(TDBDrv Drv, bool Raw) const
{
    if (Raw)
        return FValue;
    switch (FDataType) {
    case mdRaw: return FValue;
    case mdIdentifier:
        if (FValue.trimmed().isEmpty())
            throw EDatabaseError(QStringLiteral("Macro '%1' needs a name").arg(FName));
        return QuoteTableRef(FValue.trimmed(), Drv);
    case mdString: return kmdb::QuoteSQLString(FValue, Drv);
    case mdInteger: {
        bool Ok = false;
        const qlonglong I = FValue.trimmed().toLongLong(&Ok);
        if (!Ok)
            throw EDatabaseError(QStringLiteral("'%1' is not a valid integer value for macro '%2'").arg(FValue, FName));
        // Writes the parsed number, not the stored text: " 007 " becomes "7". Text beyond the
        // 64-bit range fails the parse above and raises.
        return QString::number(I);
    }
    case mdFloat: {
        const QByteArray T = FValue.trimmed().toLatin1();
        double D = 0;
        auto [P, Ec] = std::from_chars(T.constData(), T.constData() + T.size(), D);
        // The whole text must be used up: "1,5" stops at the comma and raises. A leading "+" is
        // not accepted either, and the finite test refuses "inf" and "nan", which from_chars does
        // parse.
        if (Ec != std::errc() || P != T.constData() + T.size() || T.isEmpty() || !std::isfinite(D))
            throw EDatabaseError(QStringLiteral("'%1' is not a valid floating-point value for macro '%2'").arg(FValue, FName));
        return QString::number(D, 'g', QLocale::FloatingPointShortest);
    }
    }
    return FValue;
}

// --- TMacros ----------------------------------------------------------------------------------

TMacro* TMacros::FindMacro(const QString& Name) const
{
    for (const auto& M : FItems)
        if (M->Name().compare(Name, Qt::CaseInsensitive) == 0)
            return M.get();
    return nullptr;
}

TMacro& TMacros::MacroByName(const QString& Name) const
{
    if (TMacro* M = FindMacro(Name))
        return *M;
    throw EDatabaseError(QStringLiteral("Macro '%1' not found").arg(Name));
}

// As with parameters, a repeated name is not refused and FindMacro returns the earlier one.
TMacro& TMacros::Add(const QString& Name)
{
    FItems.push_back(std::make_unique<TMacro>(Name));
    return *FItems.back();
}

void TMacros::Remove(int Index) { FItems.erase(FItems.begin() + Index); }

// --- statement scan ---------------------------------------------------------------------------

namespace kmdb {

// Splits a statement into text, parameter and macro pieces in order. Joining the Text of all
// pieces gives the statement back unchanged, so a caller can replace just the named ones. "select
// * from &t where id = :id" gives a text, the macro t, a text and the parameter id.
std::vector<TSQLPiece> ScanSQL(const QString& SQL, TDBDrv Drv)
{
    std::vector<TSQLPiece> Out;
    const qsizetype N = SQL.size();
    const bool MySQL = Drv == ddMYSQL;
    const bool PG = Drv == ddPGSQL;
    // With other drivers "[" is plain text, so a parameter inside a PostgreSQL subscript such as
    // a[:i] is still found.
    const bool Brackets = Drv == ddMSSQL || Drv == ddMSSQLCE || Drv == ddSYBASE || Drv == ddACCESS;

    QString Text;
    // Text gathers across literals, comments and single characters; it becomes one piece only when
    // a name or the end of the statement follows.
    auto Flush = [&] {
        if (!Text.isEmpty()) {
            TSQLPiece P;
            P.Text = Text;
            Out.push_back(std::move(P));
            Text.clear();
        }
    };
    // Reading past the end gives a null character, which matches none of the tests below, so
    // lookahead needs no range check.
    auto At = [&](qsizetype i) { return i < N ? SQL[i] : QChar(); };
    // Index just past a quoted run that starts at i with Quote and ends at the next single
    // Quote (doubled quotes stay inside; with Backslash a backslash escapes the next character).
    auto SkipQuoted = [&](qsizetype i, QChar Quote, bool Backslash) {
        qsizetype j = i + 1;
        while (j < N) {
            if (Backslash && SQL[j] == u'\\') {
                // This can step past the end when a backslash is the last character; the loop then
                // stops and N is returned.
                j += 2;
                continue;
            }
            if (SQL[j] == Quote) {
                if (At(j + 1) == Quote) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        // A run that is never closed takes the rest of the statement, so no names are found in it.
        return N;
    };

    qsizetype i = 0;
    while (i < N) {
        const QChar C = SQL[i];
        const QChar Prev = i > 0 ? SQL[i - 1] : QChar();
        // A branch that recognizes a stretch of text sets End just past it. Branches that add a
        // named piece move i themselves and continue.
        qsizetype End = -1;
        if (C == u'\'') {
            // In PostgreSQL a backslash escapes only in E'...' strings. The E must stand alone:
            // when an identifier character comes before it, it is the end of a longer word.
            const bool EString = PG && (Prev == u'E' || Prev == u'e') && !(i > 1 && IsIdentChar(SQL[i - 2]));
            End = SkipQuoted(i, C, MySQL || EString);
        } else if (C == u'"') {
            End = SkipQuoted(i, C, MySQL);
        } else if (C == u'`') {
            End = SkipQuoted(i, C, false);
        } else if (C == u'[' && Brackets) {
            End = SkipQuoted(i, u']', false);
        } else if ((C == u'-' && At(i + 1) == u'-') || (C == u'#' && MySQL)) {
            // The comment ends before the line break, which the next pass copies as text.
            End = SQL.indexOf(u'\n', i);
            End = End < 0 ? N : End;
        } else if (C == u'/' && At(i + 1) == u'*') {
            End = SQL.indexOf(QLatin1String("*/"), i + 2);
            End = End < 0 ? N : End + 2;
        } else if (C == u'$' && PG && !IsIdentChar(Prev)) {
            // Dollar quoting: $tag$ ... $tag$ with an empty or identifier tag.
            qsizetype j = i + 1;
            // A tag cannot start with a digit, so "$1" is not taken as the start of a quoted text.
            while (j < N && (SQL[j].isLetterOrNumber() || SQL[j] == u'_') && !(j == i + 1 && SQL[j].isDigit()))
                ++j;
            if (j < N && SQL[j] == u'$') {
                const QString Tag = SQL.mid(i, j - i + 1);
                const qsizetype Close = SQL.indexOf(Tag, j + 1);
                End = Close < 0 ? N : Close + Tag.size();
            }
        } else if (C == u':') {
            const QChar Next = At(i + 1);
            if (Next == u':' || Next == u'=') {
                // Takes both characters of "::" and ":=" together, so the type in "x::int" is not
                // read as a parameter.
                End = i + 2;
            } else if (Next == u'"') {
                const qsizetype Close = SQL.indexOf(u'"', i + 2);
                // An empty name (:"") is no parameter: the colon is copied as text and the quotes
                // are scanned in the next pass.
                if (Close > i + 2) {
                    Flush();
                    TSQLPiece P;
                    P.PieceKind = TSQLPiece::IsParam;
                    P.Text = SQL.mid(i, Close - i + 1);
                    // The name is without the colon and quotes, while Text keeps them.
                    P.Name = SQL.mid(i + 2, Close - i - 2);
                    Out.push_back(std::move(P));
                    i = Close + 1;
                    continue;
                }
            } else if (Prev != u':' && (IsIdentStart(Next) || (Drv == ddORA && Next.isDigit()))) {
                // A name starting with a digit, such as ":1", counts only for Oracle; elsewhere
                // "[1:2]" stays text.
                qsizetype j = i + 1;
                while (j < N && IsIdentChar(SQL[j]))
                    ++j;
                Flush();
                TSQLPiece P;
                P.PieceKind = TSQLPiece::IsParam;
                P.Text = SQL.mid(i, j - i);
                P.Name = SQL.mid(i + 1, j - i - 1);
                Out.push_back(std::move(P));
                i = j;
                continue;
            }
        } else if ((C == u'&' || C == u'!') && IsIdentStart(At(i + 1)) && Prev != u'&' && Prev != u'!') {
            // The sign must touch the name: "a &b" holds a macro, "a & b" an operator. The test of
            // the previous character keeps "a &&b" as text.
            qsizetype j = i + 1;
            while (j < N && IsIdentChar(SQL[j]))
                ++j;
            Flush();
            TSQLPiece P;
            P.PieceKind = TSQLPiece::IsMacro;
            P.Text = SQL.mid(i, j - i);
            P.Name = SQL.mid(i + 1, j - i - 1);
            P.MacroChar = C;
            Out.push_back(std::move(P));
            i = j;
            continue;
        }
        // Nothing special starts here, so a single character is copied.
        if (End < 0)
            End = i + 1;
        Text += QStringView(SQL).mid(i, End - i);
        i = End;
    }
    Flush();
    return Out;
}

static QStringList NamesOf(const QString& SQL, TDBDrv Drv, TSQLPiece::Kind K)
{
    QStringList R;
    // Names that differ only in case count once, in the spelling and place of the first: ":Id" and
    // ":ID" give "Id". This agrees with the lookup in TParams and TMacros.
    for (const TSQLPiece& P : ScanSQL(SQL, Drv))
        if (P.PieceKind == K && !R.contains(P.Name, Qt::CaseInsensitive))
            R << P.Name;
    return R;
}

QStringList SQLParamNames(const QString& SQL, TDBDrv Drv) { return NamesOf(SQL, Drv, TSQLPiece::IsParam); }
QStringList SQLMacroNames(const QString& SQL, TDBDrv Drv) { return NamesOf(SQL, Drv, TSQLPiece::IsMacro); }

QString PlaceholderFor(const QString& QtDriver, const QVariant& BindValue, bool Decimal, bool* Bound)
{
    // A caller that passes no Bound gets no literal, as it could not learn that there is nothing
    // left to bind.
    if (Bound)
        *Bound = true;
    // Firebird's string literals hold up to 32767 bytes; larger values go to blobs, which Qt's
    // driver writes as bytes.
    constexpr qsizetype MaxLiteralBytes = 16383;
    // Each byte takes two hex digits, so 16383 bytes make 32766 characters, just within the
    // literal limit. Longer and null values go on as bound values.
    if (Bound && (QtDriver == QLatin1String("QIBASE") || QtDriver == QLatin1String("QMYSQL")) &&
        BindValue.metaType().id() == QMetaType::QByteArray &&
        !BindValue.isNull() && BindValue.toByteArray().size() <= MaxLiteralBytes) {
        // From here the value is part of the statement text. With Bound false the caller must not
        // bind it as well, or the values after it would no longer line up with their placeholders.
        const QByteArray A = BindValue.toByteArray();
        *Bound = false;
        // MariaDB takes 0x... as a number where a BIT column is compared, x'...' only as text.
        if (QtDriver == QLatin1String("QMYSQL"))
            return A.isEmpty() ? QStringLiteral("x''") : QStringLiteral("0x%1").arg(QString::fromLatin1(A.toHex()));
        // Firebird takes no empty x'': the empty byte string is an empty string.
        return A.isEmpty() ? QStringLiteral("CAST('' AS VARCHAR(1) CHARACTER SET OCTETS)")
                           : QStringLiteral("x'%1'").arg(QString::fromLatin1(A.toHex()));
    }
    if (Decimal && QtDriver == QLatin1String("QIBASE") && BindValue.metaType().id() == QMetaType::QString && !BindValue.isNull()) {
        int Digits = 0;
        for (QChar C : BindValue.toString())
            Digits += C.isDigit() ? 1 : 0;
        // A double holds 15 significant decimal digits. 1234567890.123456 has 16 and goes as text
        // through the cast; 123.45 has 5 and uses a plain placeholder. Zeros count as digits too.
        if (Digits > 15)
            return QStringLiteral("CAST(? AS VARCHAR(64))");
    }
    return QStringLiteral("?");
}

// Makes a string literal: it's becomes 'it''s'. For MySQL backslashes are doubled as well, since
// one at the end of the value would otherwise escape the closing quote.
QString QuoteSQLString(const QString& S, TDBDrv Drv)
{
    QString R = S;
    if (Drv == ddMYSQL)
        R.replace(u'\\', QLatin1String("\\\\"));
    R.replace(u'\'', QLatin1String("''"));
    return u'\'' + R + u'\'';
}

} // namespace kmdb
