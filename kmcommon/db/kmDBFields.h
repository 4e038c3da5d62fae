#pragma once
// Field definitions and fields of a data set.
//
// TFieldDef describes one column of a result (name, TFieldType, size, precision, scale,
// required); TFieldDefs lists them and survives closing the data set. TField is the column's
// accessor on the current record: typed getters read the stored value (or the edit buffer
// while the data set is in dsEdit or dsInsert), typed setters put a value into the edit buffer
// after converting it to the field's type, and raise EDatabaseError when it does not convert.
//
// Sizes follow the platform: Size is the length in characters of text fields, the byte length
// of fixed byte fields and the scale of BCD fields; Precision is the number of digits of
// numeric fields; Scale is the number of decimals.
//
// Text forms (AsString) are invariant: "." as decimal separator, up to 15 significant digits for
// floating-point values (FloatToStr with the invariant settings), exact digits for decimals and currency amounts, dates as yyyy-MM-dd and
// date-times as yyyy-MM-dd hh:mm:ss (".zzz" when there are milliseconds; the time is left out at
// midnight), "True"/"False" for Booleans. Blob bytes read as UTF-8 text.
#include "kmDBRowStore.h"
#include "kmDBTypes.h"
#include "kmRtlCurrency.h"
#include "kmRtlDateTime.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

class TDataSet;

class TFieldDef {
public:
    TFieldDef() = default;
    TFieldDef(const QString& Name, TFieldType DataType, int Size = 0, int Precision = 0, int Scale = 0,
              bool Required = false)
        : FName(Name), FDataType(DataType), FSize(Size), FPrecision(Precision), FScale(Scale), FRequired(Required)
    {
    }
    QString Name() const { return FName; }
    void SetName(const QString& V) { FName = V; }
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType V) { FDataType = V; }
    int Size() const { return FSize; }
    void SetSize(int V) { FSize = V; }
    int Precision() const { return FPrecision; }
    void SetPrecision(int V) { FPrecision = V; }
    int Scale() const { return FScale; }
    void SetScale(int V) { FScale = V; }
    bool Required() const { return FRequired; }
    void SetRequired(bool V) { FRequired = V; }
    // Position in the result, from 1.
    int FieldNo() const { return FFieldNo; }
    void SetFieldNo(int V) { FFieldNo = V; }

private:
    QString FName;
    TFieldType FDataType = ftUnknown;
    int FSize = 0;
    int FPrecision = 0;
    int FScale = 0;
    bool FRequired = false;
    int FFieldNo = 0;
};

class TFieldDefs {
public:
    explicit TFieldDefs(TDataSet* DataSet) : FDataSet(DataSet) {}
    int Count() const { return int(FItems.size()); }
    const TFieldDef& Items(int Index) const { return FItems.at(size_t(Index)); }
    const TFieldDef& operator[](int Index) const { return Items(Index); }
    // The index of the definition of that name (compared without regard to case), -1 if none.
    int IndexOf(const QString& Name) const;
    // Raises EDatabaseError when there is no definition of that name.
    const TFieldDef& Find(const QString& Name) const;
    TFieldDef& Add(const TFieldDef& Def);
    void Clear() { FItems.clear(); }
    // Reads the definitions from the server when the data set is closed (runs its statement
    // without fetching rows); an open data set already has them.
    void Update();

private:
    TDataSet* FDataSet;
    std::vector<TFieldDef> FItems;
};

// A data set keeps its field objects while it is closed and reopened with the same columns
// (they read as NULL while it is closed); they are replaced when the columns change.
class TField {
public:
    TField(TDataSet* DataSet, const TFieldDef& Def, int Index, kmdb::TStoreKind Kind);

    TDataSet* DataSet() const { return FDataSet; }
    QString FieldName() const { return FDef.Name(); }
    QString DisplayLabel() const { return FDisplayLabel.isEmpty() ? FDef.Name() : FDisplayLabel; }
    void SetDisplayLabel(const QString& V) { FDisplayLabel = V; }
    QString DisplayName() const { return DisplayLabel(); }
    TFieldType DataType() const { return FDef.DataType(); }
    int Size() const { return FDef.Size(); }
    int Precision() const { return FDef.Precision(); }
    int Scale() const { return FDef.Scale(); }
    bool Required() const { return FDef.Required(); }
    int FieldNo() const { return FIndex + 1; }
    int Index() const { return FIndex; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool V) { FVisible = V; }
    // A field is read-only when set so, or when it cannot be written back (an expression, a
    // column of another table than the one the data set updates).
    bool ReadOnly() const;
    void SetReadOnly(bool V) { FReadOnly = V; }
    bool IsBlob() const;
    kmdb::TStoreKind StoreKind() const { return FKind; }

    bool IsNull() const;
    QString AsString() const;
    // The value as the user reads it: dates, times and numbers in the user's format settings
    // (UserFormatSettings(): 09.06.2022 and 2,5 under a German locale); other values as
    // AsString(). Empty for null.
    QString DisplayText() const;
    // AsString() as UTF-8, appended to Out; for most values without making a QString (exports
    // of large results turn every value into text).
    void AppendUtf8Text(QByteArray& Out) const;
    qint32 AsInteger() const;
    qint64 AsLargeInt() const;
    double AsFloat() const;
    // The value as a currency amount (four decimals, rounded half away from zero).
    Currency AsCurrency() const;
    // Exact decimal digits ("-1234.5"); for other numeric types their value as such text.
    QString AsBCD() const;
    TDateTime AsDateTime() const;
    QDate AsDate() const;
    QTime AsTime() const;
    QDateTime AsQDateTime() const;
    bool AsBoolean() const;
    // The value in its natural Qt type (decimals and currency as double); null for NULL.
    QVariant AsVariant() const;
    QVariant Value() const { return AsVariant(); }
    // The value in its Qt form with decimals and currency amounts as their exact digit text
    // (a QString), for copying a value to another field or parameter without losing digits.
    QVariant AsExactVariant() const;
    QByteArray AsBytes() const;

    // Setters: the data set must be in dsEdit or dsInsert.
    void SetAsString(const QString& V);
    void SetAsInteger(qint32 V);
    void SetAsLargeInt(qint64 V);
    void SetAsFloat(double V);
    void SetAsCurrency(Currency V);
    void SetAsBCD(const QString& V);
    void SetAsDateTime(TDateTime V);
    void SetAsDate(const QDate& V);
    void SetAsTime(const QTime& V);
    void SetAsQDateTime(const QDateTime& V);
    void SetAsBoolean(bool V);
    void SetAsVariant(const QVariant& V);
    void SetValue(const QVariant& V) { SetAsVariant(V); }
    void SetAsBytes(const QByteArray& V);
    void Clear();

    // The value the record had before the current edit (the stored value in dsBrowse).
    QVariant OldValue() const;
    // The value as the row store holds it (writers of many values read each cell once).
    kmdb::TCell Cell() const;

private:
    friend class TDataSet;
    [[noreturn]] void ConversionError(const char* Target) const;
    void Store(const QVariant& V);

    TDataSet* FDataSet;
    TFieldDef FDef;
    int FIndex;
    kmdb::TStoreKind FKind;
    QString FDisplayLabel;
    bool FVisible = true;
    bool FReadOnly = false;
    bool FCanWrite = true;
};

class TFields {
public:
    int Count() const { return int(FItems.size()); }
    TField& Items(int Index) const { return *FItems.at(size_t(Index)); }
    TField& operator[](int Index) const { return Items(Index); }
    TField* FindField(const QString& Name) const;
    // Raises EDatabaseError naming the field when there is none of that name.
    TField& FieldByName(const QString& Name) const;

private:
    friend class TDataSet;
    std::vector<std::unique_ptr<TField>> FItems;
};
