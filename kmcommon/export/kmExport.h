#pragma once
// The data export driver: TKMExport writes a data set (or the rows that a data grid shows) to a
// target through field mappings, and is the base class of every export format. It holds what
// does not depend on the format: the source and the record range, the field and table
// mappings, the error policy with its record and bad-record logs, the text encoding and line
// terminator, the output buffer, the expression calculator with the export functions and the
// aggregates of the source. A format class overrides the header, title, cell and footer
// writers and calls PutText/PutLine for its output.
//
// A run: ExportToFile / ExportToStream / Export2Clipboard lead to ExportData, which prepares the
// calculator, writes the header and the title row, walks the records of RecordRange writing one
// row each (WriteRowData calls WriteCell once per mapping), writes the totals row when the
// mappings have totals expressions, and the footer. Rows are written whole or not at all: the
// output buffer is copied to the target only between rows, and a row that fails is taken back
// from the buffer before the error policy decides what happens next.
//
// Field values and the results of the export functions are data: they are written as text and
// never evaluated, also when they hold "<<<...>>>" or "kst_expr(...)". Expressions come only from
// the mappings and the log options.
#include "kmCalculator.h"
#include "kmDBGridCellParams.h"
#include "kmDBTypes.h"
#include "kmExportUtils.h"

#include <QBuffer>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TDataSet;
class TField;
class TEncoding;
class QFile;
class QTextStream;

namespace kmExportNS {
Q_NAMESPACE
enum TExportMode : quint8 {
    emNone, emCreate, emReplace, emCreateInsert, emReplaceInsert, emEmptyInsert, emAppend, emUpdate, emDelete,
    emAppendUpdate
};
Q_ENUM_NS(TExportMode)
enum TRecordRange : quint8 { rrAll, rrSelected, rrToFirst, rrToLast };
Q_ENUM_NS(TRecordRange)
enum TErrorHandlingType : quint8 { ehtCancel, ehtCancelCritical, ehtIgnore, ehtSkipFile, ehtPrompt };
Q_ENUM_NS(TErrorHandlingType)
enum TExportLevel : quint8 { elCalcPreparation, elOpenTarget, elHeader, elTitle, elRow, elCell, elFooter, elTotals };
Q_ENUM_NS(TExportLevel)
enum TSQLStatementType : quint8 { sttInsert, sttMerge, sttUpdate, sttDelete, sttCopy };
Q_ENUM_NS(TSQLStatementType)
} // namespace kmExportNS
using kmExportNS::TExportMode;
using kmExportNS::TRecordRange;
using kmExportNS::TErrorHandlingType;
using kmExportNS::TExportLevel;
using kmExportNS::TSQLStatementType;
using enum kmExportNS::TExportMode;
using enum kmExportNS::TRecordRange;
using enum kmExportNS::TErrorHandlingType;
using enum kmExportNS::TExportLevel;
using enum kmExportNS::TSQLStatementType;

// Colours of the cell parameters: $00BBGGRR values; kmExportNoColor switches a colour off.
constexpr qint32 kmExportNoColor = 0x1FFFFFFF;
constexpr qint32 kmExportWhite = 0xFFFFFF;

struct TExportResult {
    bool SkipFile = false;
    bool Cancel = false;
    bool DropTargetAll = false;
    bool EmptyTargetAll = false;
    bool Fail = false;
    quint32 ErrRow = 0;
    QString ErrorMessage;
};


// What the driver needs of a data grid: its data set, its columns and cell looks, its selected
// rows and its saved position. The data grid implements it.
class IKMExportGrid {
public:
    virtual ~IKMExportGrid() = default;
    virtual TDataSet* DataSet() const = 0;
    virtual int ColumnCount() const = 0;
    virtual QString ColumnFieldName(int Column) const = 0;
    virtual QString ColumnTitle(int Column) const = 0;
    virtual bool ColumnVisible(int Column) const = 0;
    virtual int ColumnWidth(int Column) const = 0;
    // -1 when no column shows that field.
    virtual int ColIndexByName(const QString& FieldName) const = 0;
    // The column's font, colour (0: the window colour) and alignment.
    virtual void ColumnCellLooks(int Column, TDBGridCellParams& Params) const = 0;
    virtual QFont GridFont() const = 0;
    virtual qint32 GridColor() const = 0;
    // Adjusts the cell as the grid would draw it (its own cell event included).
    virtual void GetCellParams(int Column, TDBGridCellParams& Params) = 0;
    virtual QList<TBookmark> SelectedRows() const = 0;
    virtual bool ShowsTitles() const = 0;
    virtual void SaveBookmark() = 0;
    virtual void RestoreBookmark() = 0;
};

class TKMExport;
using TBeforeDropTargetEvent = std::function<void(TKMExport* Sender, const QString& TargetName,
                                                  TExportMode& ExportMode, bool& Skip, bool& Cancel, bool& YesToAll)>;
using TBeforeEmptyTargetEvent = TBeforeDropTargetEvent;
using TOnErrorEvent = std::function<void(TKMExport* Sender, const QString& ErrorMessage, TExportLevel ExportLevel,
                                         const QString& TargetName, bool& SkipRow, bool& SkipFile, bool& Cancel,
                                         bool& Handled)>;
using TExportNotifyEvent = std::function<void(TKMExport* Sender)>;

// A run that the error policy cancelled: the message is the error's (with its additions).
class EExportCancelled : public Exception {
public:
    using Exception::Exception;
};

class TKMExport : public TKMPersistent {
    Q_OBJECT
    Q_PROPERTY(qint32 CriticalErrorCount READ CriticalErrorCount WRITE SetCriticalErrorCount)
    KM_DEFAULT(CriticalErrorCount, 20)
    Q_PROPERTY(QString RecordLogFileName READ RecordLogFileName WRITE SetRecordLogFileName)
    Q_PROPERTY(QString BadRecordLogFileName READ BadRecordLogFileName WRITE SetBadRecordLogFileName)
    Q_PROPERTY(QString RecordLogExpression READ RecordLogExpression WRITE SetRecordLogExpression)
    Q_PROPERTY(QString BadRecordLogExpression READ BadRecordLogExpression WRITE SetBadRecordLogExpression)
    Q_PROPERTY(kmFieldTypesNS::TFieldMappingsTargetBuilding FieldMappingsTargetBuilding READ FieldMappingsTargetBuilding WRITE SetFieldMappingsTargetBuilding)
    KM_DEFAULT(FieldMappingsTargetBuilding, fmbAuto)
    Q_PROPERTY(kmExportNS::TErrorHandlingType ErrorHandlingType READ ErrorHandlingType WRITE SetErrorHandlingType)
    KM_DEFAULT(ErrorHandlingType, ehtCancel)
    Q_PROPERTY(bool AppendRecordLogFile READ AppendRecordLogFile WRITE SetAppendRecordLogFile)
    KM_DEFAULT(AppendRecordLogFile, false)
    Q_PROPERTY(bool AppendBadRecordLogFile READ AppendBadRecordLogFile WRITE SetAppendBadRecordLogFile)
    KM_DEFAULT(AppendBadRecordLogFile, false)
    Q_PROPERTY(bool PromptDropTarget READ PromptDropTarget WRITE SetPromptDropTarget)
    KM_DEFAULT(PromptDropTarget, true)
    Q_PROPERTY(bool PromptEmptyTarget READ PromptEmptyTarget WRITE SetPromptEmptyTarget)
    KM_DEFAULT(PromptEmptyTarget, true)
    Q_PROPERTY(kmExportNS::TExportMode ExportMode READ ExportMode WRITE SetExportMode)
    KM_DEFAULT(ExportMode, emCreateInsert)
    Q_PROPERTY(kmExportNS::TRecordRange RecordRange READ RecordRange WRITE SetRecordRange)
    KM_DEFAULT(RecordRange, rrAll)
    Q_PROPERTY(qint32 DestCols READ DestCols WRITE SetDestCols)
    KM_DEFAULT(DestCols, 1)
    Q_PROPERTY(bool NeedTitle READ NeedTitle WRITE SetNeedTitle)
    KM_DEFAULT(NeedTitle, true)
    Q_PROPERTY(bool IncludeMemo READ IncludeMemo WRITE SetIncludeMemo)
    KM_DEFAULT(IncludeMemo, true)
    Q_PROPERTY(bool BytesAsHexStr READ BytesAsHexStr WRITE SetBytesAsHexStr)
    KM_DEFAULT(BytesAsHexStr, true)
    Q_PROPERTY(bool IncludeInvisibleColumns READ IncludeInvisibleColumns WRITE SetIncludeInvisibleColumns)
    KM_DEFAULT(IncludeInvisibleColumns, false)
    Q_PROPERTY(bool TrimTrailingSpaces READ TrimTrailingSpaces WRITE SetTrimTrailingSpaces)
    KM_DEFAULT(TrimTrailingSpaces, false)
    Q_PROPERTY(qint32 AlternateRowColor READ AlternateRowColor WRITE SetAlternateRowColor)
    Q_PROPERTY(TFieldMappings* Mappings READ Mappings WRITE SetMappings)
    Q_PROPERTY(TFieldMappings* MappingsOverride READ MappingsOverride WRITE SetMappingsOverride)
    Q_PROPERTY(TTableMappings* TableMappings READ TableMappings WRITE SetTableMappings)
    Q_PROPERTY(qint32 MaxRows READ MaxRows WRITE SetMaxRows)
    KM_DEFAULT(MaxRows, -1)
    Q_PROPERTY(QString Encoding READ Encoding WRITE SetEncoding)
    Q_PROPERTY(QString LineTerminator READ LineTerminator WRITE SetLineTerminatorProp)
    Q_PROPERTY(bool IncludeBOM READ IncludeBOM WRITE SetIncludeBOM)
    KM_DEFAULT(IncludeBOM, true)
    Q_PROPERTY(QString StepNo READ StepNo WRITE SetStepNo)
    Q_PROPERTY(qint64 StartStreamPos READ StartStreamPos WRITE SetStartStreamPos)
    Q_PROPERTY(qint64 CurrentStreamPos READ CurrentStreamPos)
    Q_PROPERTY(qint32 StatInterval READ StatInterval WRITE SetStatInterval)
    KM_DEFAULT(StatInterval, 100)
    Q_PROPERTY(QString TimeFormat READ TimeFormat WRITE SetTimeFormat)
    Q_PROPERTY(QString DateFormat READ DateFormat WRITE SetDateFormat)
    Q_PROPERTY(QString DateTimeFormat READ DateTimeFormat WRITE SetDateTimeFormat)
    Q_PROPERTY(QString TimeStampFormat READ TimeStampFormat WRITE SetTimeStampFormat)
    Q_PROPERTY(QString FloatFormat READ FloatFormat WRITE SetFloatFormat)
public:
    Q_INVOKABLE explicit TKMExport(QObject* Parent = nullptr);
    ~TKMExport() override;

    // From any exporter: RecordRange, the field mappings, DestCols, NeedTitle and IncludeMemo.
    void Assign(const TKMPersistent* Source) override;
    virtual QString GetDescription() const { return QString(); }

    // The settings stream: a TExportWrapper component whose KMExport holds every option.
    // Loading reads the stream into a temporary exporter of this class and takes every option
    // over only when the whole stream was read.
    void SaveToStream(QIODevice& S);
    void SaveToFile(const QString& FileName);
    void LoadFromStream(QIODevice& S);
    void LoadFromFile(const QString& FileName);

    // Options.
    qint32 CriticalErrorCount() const { return FCriticalErrorCount; }
    void SetCriticalErrorCount(qint32 V) { FCriticalErrorCount = V; }
    QString RecordLogFileName() const { return FRecordLogFileName; }
    void SetRecordLogFileName(const QString& V) { FRecordLogFileName = V; }
    QString BadRecordLogFileName() const { return FBadRecordLogFileName; }
    void SetBadRecordLogFileName(const QString& V) { FBadRecordLogFileName = V; }
    QString RecordLogExpression() const { return FRecordLogExpression; }
    void SetRecordLogExpression(const QString& V) { FRecordLogExpression = V; }
    QString BadRecordLogExpression() const { return FBadRecordLogExpression; }
    void SetBadRecordLogExpression(const QString& V) { FBadRecordLogExpression = V; }
    TFieldMappingsTargetBuilding FieldMappingsTargetBuilding() const { return FFieldMappingsTargetBuilding; }
    void SetFieldMappingsTargetBuilding(TFieldMappingsTargetBuilding V) { FFieldMappingsTargetBuilding = V; }
    TErrorHandlingType ErrorHandlingType() const { return FErrorHandlingType; }
    void SetErrorHandlingType(TErrorHandlingType V) { FErrorHandlingType = V; }
    bool AppendRecordLogFile() const { return FAppendRecordLogFile; }
    void SetAppendRecordLogFile(bool V) { FAppendRecordLogFile = V; }
    bool AppendBadRecordLogFile() const { return FAppendBadRecordLogFile; }
    void SetAppendBadRecordLogFile(bool V) { FAppendBadRecordLogFile = V; }
    bool PromptDropTarget() const { return FPromptDropTarget; }
    void SetPromptDropTarget(bool V) { FPromptDropTarget = V; }
    bool PromptEmptyTarget() const { return FPromptEmptyTarget; }
    void SetPromptEmptyTarget(bool V) { FPromptEmptyTarget = V; }
    TExportMode ExportMode() const { return FExportMode; }
    void SetExportMode(TExportMode V) { FExportMode = V; }
    TRecordRange RecordRange() const { return FRecordRange; }
    void SetRecordRange(TRecordRange V) { FRecordRange = V; }
    qint32 DestCols() const { return FDestCols; }
    void SetDestCols(qint32 V) { FDestCols = V < 1 ? 1 : V; }
    bool NeedTitle() const { return FNeedTitle; }
    void SetNeedTitle(bool V) { FNeedTitle = V; }
    bool IncludeMemo() const { return FIncludeMemo; }
    void SetIncludeMemo(bool V) { FIncludeMemo = V; }
    bool BytesAsHexStr() const { return FBytesAsHexStr; }
    void SetBytesAsHexStr(bool V) { FBytesAsHexStr = V; }
    bool IncludeInvisibleColumns() const { return FIncludeInvisibleColumns; }
    void SetIncludeInvisibleColumns(bool V) { FIncludeInvisibleColumns = V; }
    bool TrimTrailingSpaces() const { return FTrimTrailingSpaces; }
    void SetTrimTrailingSpaces(bool V) { FTrimTrailingSpaces = V; }
    qint32 AlternateRowColor() const { return FAlternateRowColor; }
    void SetAlternateRowColor(qint32 V) { FAlternateRowColor = V; }
    TFieldMappings* Mappings() const { return FMappings; }
    // Copies the collection (nullptr empties the mappings) and checks the mappings again.
    void SetMappings(TFieldMappings* V);
    TFieldMappings* MappingsOverride() const { return FMappingsOverride; }
    // Takes the collection over (the exporter owns it from now on).
    void SetMappingsOverride(TFieldMappings* V);
    TTableMappings* TableMappings() const { return FTableMappings; }
    void SetTableMappings(TTableMappings* V);
    qint32 MaxRows() const { return FMaxRows; }
    void SetMaxRows(qint32 V) { FMaxRows = V; }
    QString Encoding() const { return FEncoding; }
    void SetEncoding(const QString& V);
    QString LineTerminator() const { return FLineTerminator; }
    virtual void SetLineTerminator(const QString& V);
    void SetLineTerminatorProp(const QString& V) { SetLineTerminator(V); }
    bool IncludeBOM() const { return FIncludeBOM; }
    void SetIncludeBOM(bool V) { FIncludeBOM = V; }
    QString StepNo() const { return FStepNo; }
    void SetStepNo(const QString& V);
    qint64 StartStreamPos() const { return FStartStreamPos; }
    void SetStartStreamPos(qint64 V) { FStartStreamPos = V; }
    qint64 CurrentStreamPos() const { return FCurrentStreamPos; }
    qint32 StatInterval() const { return FStatInterval; }
    void SetStatInterval(qint32 V) { FStatInterval = V; }
    QString TimeFormat() const { return FTimeFormat; }
    void SetTimeFormat(const QString& V) { FTimeFormat = V; }
    QString DateFormat() const { return FDateFormat; }
    void SetDateFormat(const QString& V) { FDateFormat = V; }
    QString DateTimeFormat() const { return FDateTimeFormat; }
    void SetDateTimeFormat(const QString& V) { FDateTimeFormat = V; }
    QString TimeStampFormat() const { return FTimeStampFormat; }
    void SetTimeStampFormat(const QString& V) { FTimeStampFormat = V; }
    QString FloatFormat() const { return FFloatFormat; }
    void SetFloatFormat(const QString& V) { FFloatFormat = V; }

    // Public state.
    TKMExport* Parent() const { return FParent; }
    void SetParent(TKMExport* V) { FParent = V; }
    IKMExportGrid* DBGrid() const { return FDBGrid; }
    // A grid also makes its data set the source.
    void SetDBGrid(IKMExportGrid* V);
    TDataSet* SrcDataset() const { return FSrcDataset; }
    void SetSrcDataset(TDataSet* V) { FSrcDataset = V; }
    qint32 RowsExported() const { return FRowsExported; }
    // Characters of the last run that the format's code page lacked and that were written as
    // "?" (only where the error policy ignores errors; otherwise they fail their row).
    qint64 UnmappedChars() const { return FUnmappedChars; }
    bool InProgress() const { return FInProgress; }
    void SetInProgress(bool V) { FInProgress = V; }
    const TExportResult& ExportResult() const { return FExportResult; }
    QString ExportFileName() const { return FExportFileName; }
    QString LastExportFileName() const { return FLastExportFileName; }
    qint32 MultiExportItemIndex() const { return FMultiExportItemIndex; }
    void SetMultiExportItemIndex(qint32 V) { FMultiExportItemIndex = V; }
    bool MultipleToOneFile() const { return FMultipleToOneFile; }
    bool UseBaseStream() const { return FUseBaseStream; }
    void SetUseBaseStream(bool V) { FUseBaseStream = V; }
    bool UseMemoryStream() const { return FUseMemoryStream; }
    void SetUseMemoryStream(bool V) { FUseMemoryStream = V; }
    qint32 MemoryStreamFlushSize() const { return FMemoryStreamFlushSize; }
    void SetMemoryStreamFlushSize(qint32 V) { FMemoryStreamFlushSize = V; }
    QObject* DocumentRef() const { return FDocumentRef; }
    void SetDocumentRef(QObject* V) { FDocumentRef = V; }
    QTextStream* LogFileWriter() const { return FLogFileWriter; }
    void SetLogFileWriter(QTextStream* V) { FLogFileWriter = V; }
    bool AppendingWriteHeader() const { return FAppendingWriteHeader; }
    void SetAppendingWriteHeader(bool V) { FAppendingWriteHeader = V; }
    bool AppendingWriteTitle() const { return FAppendingWriteTitle; }
    void SetAppendingWriteTitle(bool V) { FAppendingWriteTitle = V; }
    qint32 ErrorCount() const { return FErrorCount; }
    TExportLevel ExportLevel() const { return FExportLevel; }
    const TDBGridCellParams& CellParams() const { return FCellParams; }
    TKmCalculator* Calculator() const { return FCalculator.get(); }
    TKMDBStats* DBStats() const { return FDBStats.get(); }
    const TEncoding* EncodingObj() const { return FEncodingObj; }

    TExportNotifyEvent OnAfterWriteHeader, OnAfterWriteRow, OnBeforeWriteFooter;
    TBeforeDropTargetEvent BeforeDropTarget;
    TBeforeEmptyTargetEvent BeforeEmptyTarget;
    TOnErrorEvent OnError;

    // Running.
    virtual void ExportToFile(const QString& FileName);
    virtual void ExportToStream(QIODevice* AStream);
    virtual void ExportData();
    void Export2Clipboard();
    void ResetExportResult();

    // Mappings.
    virtual void CheckMappings();
    virtual void ApplyMappingsOverride();
    virtual void CheckTableMappings();
    void InitializeFieldMappingExpressions(TFieldMappings* FieldMappings);

    // Format hooks.
    virtual void SeekAppendPosition(QIODevice* AStream);
    virtual void PrepareEncoding();
    // Raises (and marks the run failed) when Encoding names no encoding the platform knows.
    void RefuseUnknownEncoding();
    virtual void WriteHeader() {}
    virtual void WriteFooter() {}
    virtual void WriteTitle() {}
    virtual void WriteRow();
    virtual void WriteRowData(bool NoFlush, qint32 RowIndex, bool CountRow);
    virtual void WriteCell(int Column, qint32 MappingIndex, bool IsTotals);
    virtual void SaveCellToFile(int Column, qint32 MappingIndex, QString& FileName);
    virtual void RestoreStatistics();
    virtual void HandleRowError(const QString& ErrorMessage, const QString& TargetName, qint32 RowNum, bool& SkipRow,
                                bool RaiseIt);
    virtual void HandleError(const QString& ErrorMessage, const QString& TargetName, bool RaiseIt);
    virtual void GetFunctionValue(TKmCalculator* Sender, const QString& FunctionName,
                                  const TFunctionParams& FunctionParams, TFunctionValue& FunctionValue,
                                  bool& CancelCalcExpression, QString& ErrMsg);
    virtual void GetFunctionParamCount(TKmCalculator* Sender, const QString& FunctionName,
                                       qint32& FunctionParamCount, TFunctionParamDefs& FunctionParamDefs);
    virtual void WriteWatermark(const QString& AText, TWatermarkType AType, qint32 AColor);
    virtual void OpenRow() {}
    virtual void CloseRow() {}

    // Output and helpers for the formats.
    void PutText(const QString& Text);
    void PutLine(const QString& Text);
    // Bytes as they are, through the output buffer (single-byte and binary formats).
    void PutBytes(const QByteArray& Bytes);
    void WriteBOM();
    void FlushIfNeeded(bool Force);
    void FlushMemoryStream(QIODevice* Stream);
    qint64 GetStreamPosition() const;
    void DoAfterWriteRow();
    bool CreateCalculator();
    QString CalcExpression(const QString& Text, QString& ErrMsg, bool& Cancel, QChar& ResultKind);
    void PrepareStatistics(const TFunctionDescrs& List);
    bool NeedTitleRow() const;
    void CheckMultipleToOneFile();
    void CheckExportOnlyFieldFiles();
    QString GetFieldText(const TField& Field);
    // Whether GetFieldText gives a field of type T as its AsString, with its trailing blanks cut
    // when Trims is set (fast paths write the stored value's text themselves).
    bool FieldTextIsPlain(TFieldType T, bool& Trims) const;
    qint32 GetColumnWidth(qint32 MappingIndex) const;
    void SaveSourcePosition();
    void RestoreSourcePosition();
    // Whether this run may read the source forward only (letting go of the rows it has passed,
    // so that memory stays flat): it reads every row once from the first, the source is shown
    // by no control and no grid, has rows still to fetch, and no mapping computes anything
    // (expressions, totals) that could look at other rows.
    bool CanReadSourceForwardOnly() const;
    // Runs Body with the source read forward only when Allowed and CanReadSourceForwardOnly;
    // the source's setting is given back afterwards and the source opened again.
    void RunReadingSourceForwardOnly(const std::function<void()>& Body, bool Allowed = true);
    // Fixed cell widths: one width per mapping, or entries "FIELD=width".
    QStringList* ColSizes() const { return FColSizes.get(); }
    void SetColSizes(const QStringList& V);

protected:
    void SetCurrentStreamPos(qint64 V) { FCurrentStreamPos = V; }
    // The message for a mapping expression that cannot be calculated, with the calculator's
    // reason when it gave one.
    static QString InvalidExpressionMessage(const QString& Expression, const QString& Reason);
    // The mappings of an export that has none: one per grid column shown (the hidden ones too
    // with IncludeInvisibleColumns), else one per source field; Fill completes each new mapping
    // from the field name, the grid column's title (the field name without a grid) and the
    // source field of that name (null when there is none).
    using TDefaultMappingFill = std::function<void(TFieldMapping& M, const QString& FieldName, const QString& Title,
                                                   const TField* Field)>;
    void AddDefaultMappings(TFieldMappings* Maps, const TDefaultMappingFill& Fill);
    // For formats and targets that report their own outcome (a failed save, a table that
    // exists, a cancelled drop).
    TExportResult& MutableExportResult() { return FExportResult; }
    // For formats that write the target file themselves: the file being written (and the
    // last one), cleared with an empty name.
    void SetExportFileName(const QString& V)
    {
        FExportFileName = V;
        if (!V.isEmpty())
            FLastExportFileName = V;
    }
    // For formats that write one source row as several statements and count it once.
    void SetRowsExported(qint32 V) { FRowsExported = V; }
    // A text of a field in the single-byte code page a format declares. A character that the
    // page lacks fails the row (the message names the character, the field and the row) unless
    // the error policy ignores errors; then it is written as "?" and counted for the log line
    // of ReportUnmappedChars.
    QByteArray EncodeFieldText(const QString& Text, int CodePage, const QString& FieldName);
    // At the end of a run: the number of characters written as "?" goes to the export's log.
    void ReportUnmappedChars(int CodePage);
    // Every mapping has only a target file: no text of the format is written.
    bool ExportOnlyFieldFiles() const { return FExportOnlyFieldFiles; }
    // A format's row: Body runs at the cell level (the totals level stays), which is restored
    // afterwards, also on failure; then, unless NoFlush, the buffer is flushed when due (at
    // once under the row-dropping policies).
    void WriteFormatRow(bool NoFlush, const std::function<void()>& Body);
    // The end of a table of a text-like format: the calculator is freed, and in a run of
    // several tables into one file the position after a table that is not the last is kept.
    void EndTextTable();
    // Writes the record log line of a row that was written (when the record log is set up).
    void WriteRecordLogLine(qint32 RowNum);
    QIODevice* FStream = nullptr;
    std::unique_ptr<QBuffer> FMemoryStream;
    bool FAppending = false;
    bool FRowOpened = false;
    qint32 FCurrentSrcRowNum = 0;
    qint64 FUnmappedChars = 0;
    TExportLevel FExportLevel = elCalcPreparation;
    TDBGridCellParams FCellParams;
    // The source field of each mapping found in this run, with the name it was found by.
    std::vector<std::pair<QString, const TField*>> FRunFields;

private:
    class TStatDataset;
    struct TLogFile;
    void RowStep();
    void WriteLogLine(std::unique_ptr<TLogFile>& Log, const QString& FileName, bool AppendOption,
                      bool IsBadRecordLog, const QString& Expression, const QString& ErrorMessage, qint32 RowNum);
    void DropCurrentRow();
    void ApplyErrorDecision(bool SkipRow, bool SkipFile, bool Cancel, bool Restore);
    QString FunctionValueOfField(const QString& Name, const QString& FunctionName, const TFunctionParams& Params,
                                 TFunctionValue& Value, QString& ErrMsg);
    void ReleaseStatistics();

    qint32 FCriticalErrorCount = 20;
    QString FRecordLogFileName;
    QString FBadRecordLogFileName;
    QString FRecordLogExpression;
    QString FBadRecordLogExpression;
    TFieldMappingsTargetBuilding FFieldMappingsTargetBuilding = fmbAuto;
    TErrorHandlingType FErrorHandlingType = ehtCancel;
    bool FAppendRecordLogFile = false;
    bool FAppendBadRecordLogFile = false;
    bool FPromptDropTarget = true;
    bool FPromptEmptyTarget = true;
    TExportMode FExportMode = emCreateInsert;
    TRecordRange FRecordRange = rrAll;
    qint32 FDestCols = 1;
    bool FNeedTitle = true;
    bool FIncludeMemo = true;
    bool FBytesAsHexStr = true;
    bool FIncludeInvisibleColumns = false;
    bool FTrimTrailingSpaces = false;
    qint32 FAlternateRowColor = kmExportNoColor;
    TFieldMappings* FMappings = nullptr;
    TFieldMappings* FMappingsOverride = nullptr;
    TTableMappings* FTableMappings = nullptr;
    qint32 FMaxRows = -1;
    QString FEncoding;
    const TEncoding* FEncodingObj = nullptr;
    QString FLineTerminator = QStringLiteral("\r\n");
    bool FIncludeBOM = true;
    QString FStepNo = QStringLiteral("1");
    qint64 FStartStreamPos = 0;
    qint64 FCurrentStreamPos = 0;
    qint32 FStatInterval = 100;
    QString FTimeFormat, FDateFormat, FDateTimeFormat, FTimeStampFormat, FFloatFormat;

    TKMExport* FParent = nullptr;
    IKMExportGrid* FDBGrid = nullptr;
    QPointer<TDataSet> FSrcDataset;
    qint32 FRowsExported = 0;
    bool FInProgress = false;
    TExportResult FExportResult;
    QString FExportFileName;
    QString FLastExportFileName;
    qint32 FMultiExportItemIndex = -1;
    bool FMultipleToOneFile = false;
    bool FExportOnlyFieldFiles = false;
    bool FUseBaseStream = true;
    bool FUseMemoryStream = true;
    qint32 FMemoryStreamFlushSize = 8000;
    QObject* FDocumentRef = nullptr;
    QTextStream* FLogFileWriter = nullptr;
    bool FAppendingWriteHeader = false;
    bool FAppendingWriteTitle = false;
    qint32 FErrorCount = 0;
    std::unique_ptr<TKmCalculator> FCalculator;
    std::unique_ptr<TStatDataset> FStatDataset;
    std::unique_ptr<TKMDBStats> FDBStats;
    std::unique_ptr<QStringList> FColSizes;
    TBookmark FTempBookmark;
    bool FHasTempBookmark = false;
    std::unique_ptr<TLogFile> FRecordLog;
    std::unique_ptr<TLogFile> FBadRecordLog;
    // Output buffer position where the row being written began; -1 outside a row.
    qint64 FRowStart = -1;
};

// The root component of the settings stream.
class TExportWrapper : public TKMComponent {
    Q_OBJECT
    Q_PROPERTY(TKMExport* KMExport READ KMExport WRITE SetKMExport)
public:
    explicit TExportWrapper(QObject* AOwner = nullptr);
    TKMExport* KMExport() const { return FKMExport; }
    void SetKMExport(TKMExport* V) { FKMExport = V; }

private:
    TKMExport* FKMExport = nullptr;
};

// The field type that an expression text probably gives (for the cells of the totals row).
TFieldType ExpressionFieldType(const QString& Text);
bool SameDBDrvFamily(TDBDrv A, TDBDrv B);
// The widths of the character fields of a data set of a file-based kind (or with Force): a
// field's declared width raised to its longest text. ColSizes is made here when it is null and
// reset to null when nothing was measured.
void CalcColSizes(TDBDrv DBDrv, TDataSet* DataSet, bool AllCharFields, bool Force,
                  std::unique_ptr<QStringList>& ColSizes);
// Puts Text on the clipboard as Unicode text (nothing without a graphical session).
void SetClipboardUnicodeText(const QString& Text);
// The stream's bytes decoded with Encoding and put on the clipboard as Unicode text.
void CopyStreamToClipboard(const TEncoding* Encoding, QIODevice& Stream);
