#pragma once
// Delimited and fixed-width text export (TKMExport2Text): one line per record (or per DestCols
// records), cells separated by the first character of Separator and quoted when they hold the
// separator, the quote character or a line break; or, with FixedFormat, every cell exactly as
// wide as its column. Beside the target it can write the schema file of a text database
// driver: a section of "Schema.ini" (ttADO) or a ".sch" file (ttBDE).
//
// Numbers reach the cells as invariant text ("." as decimal separator), so a comma-separated
// file never holds locale numbers.
#include "kmDBFieldText.h"
#include "kmDBRowStore.h"
#include "kmExport.h"

#include <cstring>

class QTextStream;

namespace kmExportTextNS {
Q_NAMESPACE
enum TTextSchema : quint8 { ttStd, ttADO, ttBDE };
Q_ENUM_NS(TTextSchema)
} // namespace kmExportTextNS
using kmExportTextNS::TTextSchema;
using enum kmExportTextNS::TTextSchema;

class TKMExport2Text : public TKMExport {
    Q_OBJECT
    Q_PROPERTY(bool FixedFormat READ FixedFormat WRITE SetFixedFormat)
    KM_DEFAULT(FixedFormat, false)
    Q_PROPERTY(bool QuoteAllFields READ QuoteAllFields WRITE SetQuoteAllFields)
    KM_DEFAULT(QuoteAllFields, false)
    Q_PROPERTY(QString Separator READ Separator WRITE SetSeparator)
    Q_PROPERTY(QString QuoteChar READ QuoteChar WRITE SetQuoteChar)
    Q_PROPERTY(kmExportTextNS::TTextSchema Schema READ Schema WRITE SetSchema)
    KM_DEFAULT(Schema, ttStd)
    Q_PROPERTY(QString NullValue READ NullValue WRITE SetNullValue)
    Q_PROPERTY(bool TrailingSeparator READ TrailingSeparator WRITE SetTrailingSeparator)
    KM_DEFAULT(TrailingSeparator, false)
public:
    Q_INVOKABLE explicit TKMExport2Text(QObject* Parent = nullptr);

    QString GetDescription() const override { return QStringLiteral("Text"); }

    bool FixedFormat() const { return FFixedFormat; }
    // True clears Separator; false gives an empty Separator a tab.
    void SetFixedFormat(bool V);
    bool QuoteAllFields() const { return FQuoteAllFields; }
    void SetQuoteAllFields(bool V);
    QString Separator() const { return FSeparator; }
    // An empty separator means fixed width.
    void SetSeparator(const QString& V);
    QString QuoteChar() const { return FQuoteChar; }
    // Under ttBDE the quote character is never empty.
    void SetQuoteChar(const QString& V);
    TTextSchema Schema() const { return FSchema; }
    void SetSchema(TTextSchema V);
    QString NullValue() const { return FNullValue; }
    void SetNullValue(const QString& V) { FNullValue = V; }
    bool TrailingSeparator() const { return FTrailingSeparator; }
    void SetTrailingSeparator(bool V) { FTrailingSeparator = V; }

    void CheckMappings() override;
    void ExportData() override;
    void ExportToStream(QIODevice* AStream) override;
    void SeekAppendPosition(QIODevice* AStream) override;
    void PrepareEncoding() override;
    void WriteHeader() override;
    void WriteFooter() override;
    void WriteTitle() override;
    void WriteRowData(bool NoFlush, qint32 RowIndex, bool CountRow) override;
    void WriteCell(int Column, qint32 MappingIndex, bool IsTotals) override;
    virtual void WriteRowSeparator();
    virtual void WriteCellSeparator();

    // A target name as the schema kinds need it: enclosed in double quotes when it holds a
    // blank or punctuation other than "-", "." and "_" (always when Always, else only under
    // a schema kind).
    static QString QuotedTargetName(const QString& Name, bool Quote);

protected:
    // Writes the text of the line being made (cells are collected and written once a line).
    void FlushRowText();
    bool FFirstRow = true;
    bool FFirstCell = true;
    QString FRowText;

private:
    // Rows of plain source values (no grid, expressions, totals, fixed widths, schema kinds or
    // field files; UTF-8 output with ASCII separators) are written from the stored values as
    // bytes, without a text object per cell; the first row of a run goes the general way.
    struct TPlainCell {
        const TField* Field = nullptr;
        bool AsStored = false;  // the cell's text is the field's AsString
        bool Trim = false;      // trailing blanks are cut (TrimTrailingSpaces, text fields)
        // The text written in place for the field's kind of value (a number, a date or time, a
        // boolean) never holds a byte that makes a cell quoted.
        bool NeverQuoted = false;
    };
    bool PreparePlainRows();
    void WritePlainRow();
    // Whether a cell's text needs the quote characters around it; the text quoted, its quote
    // characters doubled, appended to the line.
    bool PlainCellNeedsQuotes(const char* Text, qsizetype Size) const;
    void AppendQuotedPlainCell(const char* Text, qsizetype Size);
    // The row is written into FRowBytes up to FRowUsed through a pointer (no call into Qt per
    // piece): room for N more bytes, and N bytes put there.
    char* RowRoom(qsizetype N)
    {
        if (FRowBytes.size() - FRowUsed < N)
            FRowBytes.resize(qMax(FRowBytes.size() * 2, FRowUsed + N + 256));
        return FRowBytes.data() + FRowUsed;
    }
    void RowPut(const char* P, qsizetype N)
    {
        if (N <= 0)
            return;
        std::memcpy(RowRoom(N), P, size_t(N));
        FRowUsed += N;
    }
    enum class TPlainState : quint8 { Unchecked, Yes, No };
    TPlainState FPlain = TPlainState::Unchecked;
    std::vector<TPlainCell> FPlainCells;
    std::vector<const TField*> FPlainFields;  // the fields of FPlainCells, in their order
    std::vector<kmdb::TCell> FRowCells;        // their cells in the row being written
    QByteArray FRowBytes, FCellBytes, FSepBytes, FQuoteBytes, FLineBytes;
    qsizetype FRowUsed = 0;
    quint64 FSepWord = 0, FQuoteWord = 0;  // the separator and the quote character in each byte
    char FCellBuf[kmdb::FieldTextBufSize];
    bool FPlainQuoting = false;
    bool FPlainSpecial[256] = {};  // bytes that make a cell need the checks for quoting

    bool FFixedFormat = false;
    bool FQuoteAllFields = false;
    QString FSeparator = QStringLiteral("\t");
    QString FQuoteChar = QStringLiteral("\"");
    TTextSchema FSchema = ttStd;
    QString FNullValue;
    bool FTrailingSeparator = false;
};

// The mappings of the text-like formats: given ones checked, else one per grid column (by field
// name) or per field of the data set; target names quoted (QuotedTargetName) when QuoteNames.
void BuildTextMappings(TKMExport& E, bool QuoteNames);
// The type name and width that a schema file gives a field (or, with Field null, an expression
// of FieldType), for ttADO or ttBDE.
void GetTextSchemaFieldType(const TField* Field, TFieldType FieldType, bool IncludeMemo, bool BytesAsHexStr,
                            TTextSchema SchemaKind, QByteArray& TypeName, qint32& Width);
// Writes the schema file of the text file FileName ("Schema.ini" of its folder for IsADO, else
// the ".sch" file beside it) and adds the width of every mapping to ColSizes (when given).
// Without a file name only the widths are computed.
void WriteTextSchemaFile(const QString& FileName, const TFieldMappings* Mappings, IKMExportGrid* Grid,
                         TDataSet* DataSet, const QString& Separator, const QString& QuoteChar,
                         const QString& LineTerminator, bool IsADO, bool NeedTitle, bool IncludeMemo,
                         bool BytesAsHexStr, const TEncoding* Encoding, QStringList* ColSizes);
// An INI text ("Schema.ini") with the section Section (its header compared without regard to
// case; every section of that name) replaced by the lines Keys, every other line kept; a new
// section goes to the end. Lines end in CR LF.
QString ReplaceTextSchemaSection(const QString& Text, const QString& Section, const QStringList& Keys);
