#pragma once
// JSON export (TKMExport2JSON): one JSON object per record, the objects separated by the first
// character of Separator and a line break, without an enclosing array. In the object mode
// every name and string is escaped (7-bit output) and numbers are JSON numbers (a value that no
// JSON number can hold, such as an infinite float, is null); in the raw mode (UseRawData) the
// member values are written as they are between QuoteChar characters.
#include "kmExport.h"

class TKMExport2JSON : public TKMExport {
    Q_OBJECT
    Q_PROPERTY(bool QuoteAllFields READ QuoteAllFields WRITE SetQuoteAllFields)
    KM_DEFAULT(QuoteAllFields, false)
    Q_PROPERTY(QString Separator READ Separator WRITE SetSeparator)
    Q_PROPERTY(QString QuoteChar READ QuoteChar WRITE SetQuoteChar)
    Q_PROPERTY(QString NullValue READ NullValue WRITE SetNullValue)
    Q_PROPERTY(bool UseRawData READ UseRawData WRITE SetUseRawData)
    KM_DEFAULT(UseRawData, false)
public:
    Q_INVOKABLE explicit TKMExport2JSON(QObject* Parent = nullptr);

    QString GetDescription() const override { return QStringLiteral("JSON"); }

    bool QuoteAllFields() const { return FQuoteAllFields; }
    void SetQuoteAllFields(bool V);
    QString Separator() const { return FSeparator; }
    void SetSeparator(const QString& V) { FSeparator = V; }
    QString QuoteChar() const { return FQuoteChar; }
    void SetQuoteChar(const QString& V) { FQuoteChar = V; }
    QString NullValue() const { return FNullValue; }
    void SetNullValue(const QString& V) { FNullValue = V; }
    bool UseRawData() const { return FUseRawData; }
    void SetUseRawData(bool V) { FUseRawData = V; }

    void CheckMappings() override;
    void ExportToStream(QIODevice* AStream) override;
    void SeekAppendPosition(QIODevice* AStream) override;
    void WriteHeader() override;
    void WriteFooter() override;
    void WriteRowData(bool NoFlush, qint32 RowIndex, bool CountRow) override;
    void WriteCell(int Column, qint32 MappingIndex, bool IsTotals) override;
    virtual void WriteRowSeparator();
    virtual void WriteCellSeparator();

    // S as a JSON string: in double quotes, with the short escapes for backspace, tab, line
    // feed, form feed, carriage return, quote, slash and backslash and "\uXXXX" for every other
    // code unit below 32 or from 128 up.
    static void AppendJSONString(QString& Out, const QString& S);
    // A number's text as a JSON number; empty when the text is no finite number.
    static QString JSONNumber(const QString& Text);

private:
    bool FQuoteAllFields = false;
    QString FSeparator = QStringLiteral(",");
    QString FQuoteChar = QStringLiteral("\"");
    QString FNullValue;
    bool FUseRawData = false;
    bool FFirstRow = true;
    bool FFirstCell = true;
    // The members of the row being written in the object mode.
    QString FJSONObject;
    bool FHasMember = false;
};
