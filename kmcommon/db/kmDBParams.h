#pragma once
// Parameters and macros of a query, and the scan of a statement for them.
//
// A parameter is written ":name" (or ":\"any name\"") in the statement text. Its value always
// travels to the server as a bound value, never inside the text: every occurrence becomes a
// positional placeholder at execution and gets the value converted to the parameter's type.
// Names compare without regard to case; a name that occurs several times is one parameter.
//
// A macro is written "&name" or "!name" and is replaced in the text before execution:
//   "!name" inserts the value as written (the caller vouches for it: a column list, a
//   condition built by the program);
//   "&name" inserts it by the macro's type: mdRaw as written, mdIdentifier quoted as a name
//   for the database kind (dots separate schema and name), mdString as a string literal with
//   its quotes doubled, mdInteger and mdFloat only when the value is such a number.
// A macro that was never given a value leaves its text as it stands ("a & b" stays an
// operator). Text inside string literals, quoted names and comments is never scanned.
#include "kmDBTypes.h"
#include "kmRtlCurrency.h"
#include "kmRtlDateTime.h"
#include "kmTypes.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>
#include <memory>
#include <vector>

class TParam {
public:
    explicit TParam(const QString& Name = {}) : FName(Name) {}

    QString Name() const { return FName; }
    void SetName(const QString& V) { FName = V; }
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType V) { FDataType = V; }
    // True once a value (or NULL) has been assigned.
    bool Bound() const { return FBound; }
    void SetBound(bool V) { FBound = V; }
    bool IsNull() const { return FValue.isNull(); }
    // Sets the value to NULL and marks the parameter bound; the data type stays.
    void Clear();

    // The value as assigned; setting it keeps the data type (inferred from the value while
    // the type is still ftUnknown).
    QVariant Value() const { return FValue; }
    void SetValue(const QVariant& V);

    // Typed access. The setters also give the parameter their type (a type of the same family,
    // such as ftWideString for AsString, is kept).
    QString AsString() const { return FValue.toString(); }
    void SetAsString(const QString& V);
    qint32 AsInteger() const { return FValue.toInt(); }
    void SetAsInteger(qint32 V);
    qint64 AsLargeInt() const { return FValue.toLongLong(); }
    void SetAsLargeInt(qint64 V);
    double AsFloat() const { return FValue.toDouble(); }
    void SetAsFloat(double V);
    Currency AsCurrency() const;
    void SetAsCurrency(Currency V);
    // Exact decimal values as digit text ("-1234.56").
    QString AsBCD() const { return FValue.toString(); }
    void SetAsBCD(const QString& V);
    TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime V);
    void SetAsDate(const QDate& V);
    void SetAsTime(const QTime& V);
    void SetAsDateTime(const QDateTime& V);
    bool AsBoolean() const { return FValue.toBool(); }
    void SetAsBoolean(bool V);
    QByteArray AsBytes() const { return FValue.toByteArray(); }
    void SetAsBytes(const QByteArray& V);
    void SetAsBlob(const QByteArray& V);
    void SetAsMemo(const QString& V);

    // The value converted to the parameter's type in the form the Qt drivers bind (a typed
    // null for NULL). Raises EDatabaseError naming the parameter when the value does not fit
    // the type, or when the parameter has neither a type nor a value.
    QVariant BindValue() const;

private:
    void Assign(TFieldType Type, const QVariant& V);
    QString FName;
    TFieldType FDataType = ftUnknown;
    QVariant FValue;
    bool FBound = false;
};

class TParams {
public:
    int Count() const { return int(FItems.size()); }
    TParam& Items(int Index) const { return *FItems.at(size_t(Index)); }
    TParam& operator[](int Index) const { return Items(Index); }
    // Raises EDatabaseError when there is no parameter of that name.
    TParam& ParamByName(const QString& Name) const;
    TParam* FindParam(const QString& Name) const;
    int IndexOf(const QString& Name) const;
    TParam& Add(const QString& Name);
    void Remove(int Index);
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TParam>> FItems;
};

class TMacro {
public:
    explicit TMacro(const QString& Name = {}) : FName(Name) {}
    QString Name() const { return FName; }
    TMacroDataType DataType() const { return FDataType; }
    void SetDataType(TMacroDataType V) { FDataType = V; }
    QString Value() const { return FValue; }
    void SetValue(const QString& V);
    bool Bound() const { return FBound; }
    void Clear();

    void SetAsRaw(const QString& V);
    void SetAsIdentifier(const QString& V);
    void SetAsString(const QString& V);
    void SetAsInteger(qint64 V);
    void SetAsFloat(double V);

    // The text that replaces "&name" (Raw false) or "!name" (Raw true) for a database kind;
    // raises EDatabaseError when the value does not fit the macro's type.
    QString SQLText(TDBDrv Drv, bool Raw) const;

private:
    QString FName;
    TMacroDataType FDataType = mdRaw;
    QString FValue;
    bool FBound = false;
};

class TMacros {
public:
    int Count() const { return int(FItems.size()); }
    TMacro& Items(int Index) const { return *FItems.at(size_t(Index)); }
    TMacro& operator[](int Index) const { return Items(Index); }
    TMacro& MacroByName(const QString& Name) const;
    TMacro* FindMacro(const QString& Name) const;
    TMacro& Add(const QString& Name);
    void Remove(int Index);
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TMacro>> FItems;
};

namespace kmdb {

// One piece of a scanned statement: plain text, a parameter reference or a macro reference.
struct TSQLPiece {
    enum Kind : quint8 { IsText, IsParam, IsMacro };
    Kind PieceKind = IsText;
    QString Text;     // the piece as written
    QString Name;     // parameter or macro name
    QChar MacroChar;  // '&' or '!'
};

// Splits a statement into text, parameters and macros, skipping string literals, quoted names
// and comments by the rules of the database kind (dollar quoting and "::" casts for
// PostgreSQL, back quotes, "#" comments and backslash escapes for MySQL, brackets for the
// SQL Server family and Access, ":=" assignments everywhere).
std::vector<TSQLPiece> ScanSQL(const QString& SQL, TDBDrv Drv);

// The parameter names of a statement in order of first appearance.
QStringList SQLParamNames(const QString& SQL, TDBDrv Drv);
QStringList SQLMacroNames(const QString& SQL, TDBDrv Drv);

// The placeholder for one bound value. The InterBase driver passes decimal values through a
// double, which keeps only 15 digits; a decimal with more digits is therefore sent as text
// that the server converts exactly. It passes bytes for CHAR and VARCHAR (CHARACTER SET
// OCTETS) as UTF-8 text, which turns bytes that are no UTF-8 into other bytes; and MySQL
// compares a BIT column with bound bytes as a number made from their text. Bytes that fit a
// string literal are therefore written into the statement as a hexadecimal literal (x'...' for
// Firebird, 0x... for MySQL; only hexadecimal digits), which both servers take as bytes (and
// MySQL as a number where a number is compared), and *Bound is set to false: that value is
// not bound.
QString PlaceholderFor(const QString& QtDriver, const QVariant& BindValue, bool Decimal, bool* Bound = nullptr);

// A string literal for the database kind: single quotes, inner single quotes doubled (and
// backslashes doubled for MySQL, which reads them as escapes).
QString QuoteSQLString(const QString& S, TDBDrv Drv);

} // namespace kmdb
