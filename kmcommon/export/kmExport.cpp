/*
 * Writes the records of a data set, or of a grid over it, through a list of field mappings to a
 * file, stream or the clipboard. ExportToFile picks the open mode and target file, ExportToStream
 * sets FStream and the row buffer, and ExportData writes header, title, rows, totals and footer in
 * that order. A record goes through RowStep and WriteRowData, which leaves the finished cell in
 * FCellParams and calls WriteCell; PutBytes puts the output into the buffer. FExportLevel,
 * FRowStart and FInProgress are shared by these steps and decide when the buffer may be flushed,
 * whether a failed row can be taken back and when the row loop ends. Errors are turned into a
 * decision by HandleRowError or HandleError, and EExportCancelled marks one that has already been
 * dealt with.
 */
#include "kmExport.h"
#include "kmLang.h"
#include "kmRtlFormat.h"
#include "kmExportTargetFile.h"
#include "kmExportCells.h"

#include "KMStrUtils.h"
#include "KMTblUtils.h"
#include "kmComponentStreams.h"
#include "kmDBDataSet.h"
#include "kmDBUniDirectional.h"
#include "kmException.h"
#include "kmFileUtils.h"
#include "kmMiscUtils.h"
#include "kmPascalParser.h"
#include "kmRtlCodecs.h"
#include "kmRtlDateFormat.h"
#include "kmRtlFloat.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QMetaProperty>
#include <QPointer>
#include <QScopeGuard>

namespace {
QString ErrorText(const std::exception& E)
{
    return QString::fromUtf8(E.what());
}

// The calls that have to be found in the mapping expressions before the first row, so that
// PrepareStatistics can register them. A new aggregate belongs in this list and in
// ExportFunctions: this one finds it, the other makes it known to the calculator.
const QString AggregateFunctions = QStringLiteral(
    "dataset_row_count,dataset_row_count_ex,dataset_min,dataset_max,dataset_sum,dataset_avg,dataset_count,"
    "dataset_min_ex,dataset_max_ex,dataset_sum_ex,dataset_avg_ex,dataset_count_ex,");

// The closing comma is needed, as CreateCalculator appends further names directly to this text.
const QString ExportFunctions = QStringLiteral(
    "dataset_field_hex_val,dataset_field_val,dataset_param_val,dataset_field_is_null,dataset_field_exists,"
    "dataset_nvl,query_res,dataset_row_count,dataset_row_count_ex,dataset_min,dataset_max,dataset_sum,dataset_avg,"
    "dataset_count,dataset_min_ex,dataset_max_ex,dataset_sum_ex,dataset_avg_ex,dataset_count_ex,target_file_name,");

bool IsMemoType(TFieldType T) { return T == ftMemo || T == ftOraClob || T == ftWideMemo; }

// ftFmtMemo counts as binary here and not as a memo, so FIncludeMemo has no influence on it in
// GetFieldText.
bool IsBinaryType(TFieldType T)
{
    return T == ftBytes || T == ftVarBytes || T == ftBlob || T == ftGraphic || T == ftFmtMemo || T == ftParadoxOle
        || T == ftDBaseOle || T == ftTypedBinary || T == ftOraBlob;
}

// Memos are included, so FTrimTrailingSpaces also reaches the text of a memo field once
// FIncludeMemo lets it through.
bool IsStringType(TFieldType T)
{
    return T == ftString || T == ftFixedChar || T == ftWideString || T == ftFixedWideChar || IsMemoType(T);
}

// Decides the right alignment of a cell, whether StatFieldValue supplies a float, and whether a
// totals result may be taken as a number.
bool IsNumericKind(TFieldType T)
{
    switch (T) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftLargeint:
    case ftFMTBcd: case ftLongWord: case ftShortint: case ftExtended: case ftSingle: case ftAutoInc: case ftByte:
        return true;
    default:
        return false;
    }
}

// Puts values into a log expression as data: inside a string literal a value is written with
// its quotes doubled, outside one as a string literal of its own (numbers as they are), so that
// neither a message nor a value can end the literal or add code to the expression.
QString SubstituteLogPlaceholders(const QString& Expression, const QList<QPair<QString, QString>>& Values)
{
    QString R;
    bool InLiteral = false;
    qsizetype I = 0;
    while (I < Expression.size()) {
        const QChar C = Expression[I];
        if (C == u'\'') {
            InLiteral = !InLiteral;  // a doubled quote toggles twice and stays inside
            R += C;
            ++I;
            continue;
        }
        bool Replaced = false;
        if (C == u'<') {
            for (const auto& [Key, Value] : Values) {
                if (QStringView(Expression).mid(I).startsWith(Key)) {
                    // The text of the value it's goes in as it''s when the placeholder stands
                    // inside a literal, because the quotes around it are already there; outside
                    // one it gets quotes of its own.
                    if (InLiteral) {
                        QString V = Value;
                        R += V.replace(u'\'', QStringLiteral("''"));
                    } else {
                        // A row number such as 12 stays a bare 12, so the expression can calculate
                        // with it. The test looks at the text of the value, not at which
                        // placeholder it belongs to.
                        bool IsNumber = false;
                        Value.toLongLong(&IsNumber);
                        R += IsNumber ? Value : QuoteStringLiteral(Value);
                    }
                    // Scanning goes on behind the placeholder in the expression, so a value is not
                    // searched for placeholders and its quotes do not switch InLiteral.
                    I += Key.size();
                    Replaced = true;
                    break;
                }
            }
        }
        if (!Replaced) {
            R += C;
            ++I;
        }
    }
    return R;
}

// Gives a calculated column its field type in InitializeFieldMappingExpressions. A kind without a
// case of its own is treated as a string.
TFieldType FieldTypeOfResult(QChar Kind)
{
    switch (Kind.unicode()) {
    case TCalcValueKind::Integer: return ftInteger;
    case TCalcValueKind::Number: return ftFloat;
    case TCalcValueKind::WideString: return ftWideString;
    case TCalcValueKind::Date: return ftDate;
    case TCalcValueKind::Time: return ftTime;
    case TCalcValueKind::DateTime: return ftDateTime;
    case TCalcValueKind::Boolean: return ftBoolean;
    default: return ftString;
    }
}

// A file name that an expression built from data: its plain last part, or empty when that is
// no usable name ("", ".", "..").
QString PlainFileName(const QString& Name)
{
    QString N = Name;
    // Both separators are made one first, so that the cut after the last slash works for either:
    // "..\dir\a.png" and "../dir/a.png" both give "a.png".
    N.replace(u'\\', u'/');
    N = N.mid(N.lastIndexOf(u'/') + 1);
    // Zero characters go before the trim and the test below, so that a name made of nothing but
    // zeros and blanks comes out empty.
    N.remove(QChar(0));
    N = N.trimmed();
    if (N.isEmpty() || N == u"." || N == u"..")
        return {};
    return N;
}
} // namespace

QString TKMExport::InvalidExpressionMessage(const QString& Expression, const QString& Reason)
{
    QString Msg = QStringLiteral("MapErr-00003: ") + GetLangStrDef(61030, QStringLiteral("Invalid expression:"))
                  + QStringLiteral("\r\n") + Expression + u'.';
    if (!Reason.isEmpty())
        Msg += QStringLiteral("\r\n") + Reason;
    return Msg;
}

// ---------------------------------------------------------------------------------------------
// Aggregates read the current record of the source through this adaptor.

class TKMExport::TStatDataset : public IKMDBStatDataset {
public:
    // The exporter owns this adaptor, so the plain pointer back to it stays valid for the
    // adaptor's whole life.
    explicit TStatDataset(TKMExport* Owner) : FOwner(Owner) {}
    TKMDBStatFieldValue StatFieldValue(const QString& FieldName) const override
    {
        // The source is asked for at each call and not remembered, so a data set assigned after
        // the exporter was constructed is the one that is read.
        TDataSet* DS = FOwner->SrcDataset();
        if (!DS)
            throw EDatabaseError(Format(GetLangStrDef(61031, QStringLiteral("Field '%s' not found")), {FieldName}));
        const TField& F = DS->FieldByName(FieldName);
        TKMDBStatFieldValue V;
        V.DataType = F.DataType();
        // A null value carries its type and the flag alone; text and number are not read from the
        // field.
        V.IsNull = F.IsNull();
        if (V.IsNull)
            return V;
        V.Text = F.AsString();
        if (IsNumericKind(F.DataType())) {
            V.HasNumber = true;
            V.Number = F.AsFloat();
        } else if (F.DataType() == ftDate || F.DataType() == ftTime || F.DataType() == ftDateTime
                   || F.DataType() == ftTimeStamp || F.DataType() == ftOraTimeStamp) {
            // Dates and times supply their TDateTime value as the number, next to the text. Types
            // outside both branches have a text only.
            V.HasNumber = true;
            V.Number = F.AsDateTime();
        }
        return V;
    }

private:
    TKMExport* FOwner;
};

// Keeps a log open between lines. WriteLogLine creates it with the first line to be written, so a
// run without such a line makes no log file.
struct TKMExport::TLogFile {
    std::unique_ptr<QFile> File;
};

// ---------------------------------------------------------------------------------------------

TKMExport::TKMExport(QObject* Parent) : TKMPersistent(Parent), FMappings(new TFieldMappings(ClassOf<TFieldMapping>(), this))
{
    QString Name = FEncoding;
    FEncodingObj = EncodingFromName(Name);
    FStatDataset = std::make_unique<TStatDataset>(this);
}

TKMExport::~TKMExport()
{
    // A bookmark still held here was saved by SaveSourcePosition and not yet given back by
    // RestoreSourcePosition. ExportData saves none when FParent is set.
    if (!FParent && FHasTempBookmark && FSrcDataset)
        FSrcDataset->FreeBookmark(FTempBookmark);
}

void TKMExport::Assign(const TKMPersistent* Source)
{
    const auto* S = qobject_cast<const TKMExport*>(Source);
    if (!S) {
        TKMPersistent::Assign(Source);
        return;
    }
    // Takes over the row range, the mappings and a few layout options. Source, grid, encoding,
    // export mode and error handling stay as they are in this exporter, so a caller that wants
    // them must set them itself.
    FRecordRange = S->FRecordRange;
    FMappings->Assign(S->FMappings);
    FDestCols = S->FDestCols;
    FNeedTitle = S->FNeedTitle;
    FIncludeMemo = S->FIncludeMemo;
}

void TKMExport::SetMappings(TFieldMappings* V)
{
    // The list passed in is copied and stays the caller's; null empties the own list.
    // CheckMappings then works at once if the data set is open and otherwise leaves the list for a
    // later call.
    if (!V)
        FMappings->Clear();
    else if (V != FMappings)
        FMappings->Assign(V);
    CheckMappings();
}

void TKMExport::SetMappingsOverride(TFieldMappings* V)
{
    // Unlike SetMappings this takes the object itself over: the previous override is deleted and
    // the new one becomes a child of the exporter. Passing the current pointer again must do
    // nothing, since the delete below would destroy the very list being set.
    if (V == FMappingsOverride)
        return;
    delete FMappingsOverride;
    FMappingsOverride = V;
    if (V)
        V->setParent(this);
}

void TKMExport::SetTableMappings(TTableMappings* V)
{
    // The contents are copied into a list of the exporter's own, created on first use.
    // CheckTableMappings has to follow in each case, because FMultipleToOneFile is derived from
    // the target names in the list.
    if (V && V != FTableMappings) {
        if (!FTableMappings)
            FTableMappings = new TTableMappings(ClassOf<TTableMapping>(), this);
        FTableMappings->Assign(V);
    } else if (!V && FTableMappings) {
        FTableMappings->Clear();
    }
    CheckTableMappings();
}

void TKMExport::SetEncoding(const QString& V)
{
    if (V == FEncoding)
        return;
    FEncoding = V;
    PrepareEncoding();
}

void TKMExport::PrepareEncoding()
{
    FEncodingObj = EncodingFromName(FEncoding);
}

void TKMExport::SetLineTerminator(const QString& V)
{
    if (V != FLineTerminator)
        FLineTerminator = V;
}

void TKMExport::SetStepNo(const QString& V)
{
    // A blank step number becomes "1". PrepareStatistics compares this text with the first
    // argument of an aggregate call character by character, so "01" and "1" are different steps.
    const QString T = V.trimmed();
    FStepNo = T.isEmpty() ? QStringLiteral("1") : T;
}

void TKMExport::SetDBGrid(IKMExportGrid* V)
{
    // Setting a grid also sets the source to its data set. Setting null removes the grid but
    // leaves FSrcDataset, so the export then goes on from the data set directly.
    FDBGrid = V;
    if (V)
        FSrcDataset = V->DataSet();
}

void TKMExport::SetColSizes(const QStringList& V)
{
    // Two forms are understood by WriteRowData: plain widths by mapping position ("10", "20") or
    // entries by field name ("NAME=10"). The first entry settles which form the whole list has.
    FColSizes = std::make_unique<QStringList>(V);
}

void TKMExport::WriteWatermark(const QString& AText, TWatermarkType AType, qint32 AColor)
{
    Q_UNUSED(AText);
    Q_UNUSED(AType);
    Q_UNUSED(AColor);
}

void TKMExport::SeekAppendPosition(QIODevice* AStream)
{
    // ExportToStream calls this with FStream already set and nothing written yet. The base leaves
    // the position alone, which for an appending ExportToFile without a start position is the end
    // of the file.
    Q_UNUSED(AStream);
}

void TKMExport::ResetExportResult()
{
    FExportResult = TExportResult();
    // With prompting off, the answer "yes to all" counts as given from the start.
    FExportResult.DropTargetAll = !FPromptDropTarget;
    FExportResult.EmptyTargetAll = !FPromptEmptyTarget;
}

// ---------------------------------------------------------------------------------------------
// Settings stream

TExportWrapper::TExportWrapper(QObject* AOwner) : TKMComponent(AOwner) {}

void TKMExport::SaveToStream(QIODevice& S)
{
    // The exporter is written as a property of a short-lived wrapper component, which serves as
    // the root of the stream. LoadFromStream reads through the same wrapper, so the two have to
    // stay in step.
    RegisterClasses<TExportWrapper>();
    TExportWrapper Wrapper;
    Wrapper.SetKMExport(this);
    WriteComponent(S, &Wrapper);
}

void TKMExport::SaveToFile(const QString& FileName)
{
    QFile F(FileName);
    if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EFCreateError(CannotCreateFileMessage(FileName, F.errorString()));
    SaveToStream(F);
}

void TKMExport::LoadFromStream(QIODevice& S)
{
    RegisterClasses<TExportWrapper>();
    // The stream is read into a temporary exporter of this class, so that a stream that fails
    // half-way changes nothing here.
    TPersistentClass Class = GetClass(ClassName(), Qt::CaseSensitive);
    // The base class itself need not be registered; a derived exporter has to be, or loading fails
    // below with a class-not-found error.
    if (!Class && metaObject() == &TKMExport::staticMetaObject)
        Class = ClassOf<TKMExport>();
    std::unique_ptr<TKMExport> Temp;
    // The registered class must be exactly this one. The properties are copied by index further
    // down, which needs the same property table on both sides.
    if (Class && Class->MetaObject == metaObject() && Class->Create)
        Temp.reset(qobject_cast<TKMExport*>(Class->Create(nullptr)));
    if (!Temp)
        throw EReadError(QStringLiteral("Class %1 not found").arg(ClassName()), TReadErrorKind::ClassNotFound);
    // A fresh exporter may have neither list. Both are created before reading so that stored
    // entries have an object to go into and the counts can be asked afterwards.
    Temp->SetMappingsOverride(new TFieldMappings());
    Temp->FTableMappings = new TTableMappings(ClassOf<TTableMapping>(), Temp.get());
    TExportWrapper Wrapper;
    Wrapper.SetKMExport(Temp.get());
    ReadComponent(S, &Wrapper);

    // Every stored option is taken over, those of the format class too.
    const QMetaObject* Meta = metaObject();
    // Starts behind the properties of TKMPersistent, so what the common base class declares is not
    // overwritten.
    for (int I = TKMPersistent::staticMetaObject.propertyCount(); I < Meta->propertyCount(); ++I) {
        const QMetaProperty P = Meta->property(I);
        // Object pointers are left out because they would point into Temp, which is destroyed at
        // the end of this method. The mapping lists are copied by content below instead.
        if (!P.isWritable() || !P.isStored() || P.metaType().flags().testFlag(QMetaType::PointerToQObject))
            continue;
        P.write(this, P.read(Temp.get()));
    }
    FMappings->Assign(Temp->FMappings);
    // An override or a table list that is empty in the stream empties the one here, so nothing of
    // the earlier settings remains mixed with the loaded ones.
    if (Temp->FMappingsOverride->Count() > 0) {
        auto* O = new TFieldMappings();
        O->Assign(Temp->FMappingsOverride);
        SetMappingsOverride(O);
    } else if (FMappingsOverride) {
        FMappingsOverride->Clear();
    }
    if (Temp->FTableMappings->Count() > 0) {
        if (!FTableMappings)
            FTableMappings = new TTableMappings(ClassOf<TTableMapping>(), this);
        FTableMappings->Assign(Temp->FTableMappings);
    } else if (FTableMappings) {
        FTableMappings->Clear();
    }
}

void TKMExport::LoadFromFile(const QString& FileName)
{
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly))
        throw EFOpenError(CannotOpenFileMessage(FileName, F.errorString()));
    LoadFromStream(F);
}

// ---------------------------------------------------------------------------------------------
// Output

void TKMExport::PutText(const QString& Text)
{
    const TEncoding* Enc = FEncodingObj ? FEncodingObj : TEncoding::ANSI();
    PutBytes(Enc->GetBytes(Text));
}

void TKMExport::PutBytes(const QByteArray& Bytes)
{
    // While the run has a row buffer, output goes there and reaches the stream through
    // FlushMemoryStream. With neither buffer nor stream the bytes are dropped without an error.
    QIODevice* Target = (FUseMemoryStream && FMemoryStream) ? static_cast<QIODevice*>(FMemoryStream.get()) : FStream;
    if (Target && Target->write(Bytes) != Bytes.size())
        throw EFCreateError(StreamWriteErrorMessage(Target->errorString()));
    // The flush is requested even in the middle of a row; FlushIfNeeded itself refuses while a row
    // is open.
    FlushIfNeeded(FErrorHandlingType == ehtIgnore || FErrorHandlingType == ehtPrompt);
}

void TKMExport::PutLine(const QString& Text)
{
    PutText(Text + FLineTerminator);
}

void TKMExport::WriteBOM()
{
    // The mark goes straight to FStream, past the row buffer, so it has to be written before the
    // first flush to stand at the beginning.
    if (FIncludeBOM && FStream)
        WriteEncodingPreamble(*FStream, FEncodingObj);
}

void TKMExport::FlushIfNeeded(bool Force)
{
    if (!FUseMemoryStream || !FMemoryStream)
        return;
    // A row is copied out only once it is complete, so that a failing row can be taken back.
    if (FRowStart >= 0 || FExportLevel == elCell)
        return;
    // Force empties a buffer of any size. Otherwise the bytes are collected up to
    // FMemoryStreamFlushSize, which spares the stream a write for every row.
    if (!Force && FMemoryStream->size() < FMemoryStreamFlushSize)
        return;
    FlushMemoryStream(FStream);
}

void TKMExport::FlushMemoryStream(QIODevice* Stream)
{
    if (!FMemoryStream || FMemoryStream->size() == 0 || !Stream)
        return;
    const QByteArray& Data = FMemoryStream->buffer();
    // The buffer is emptied only after a complete write; when this raises, its content is still
    // there.
    if (Stream->write(Data) != Data.size())
        throw EFCreateError(StreamWriteErrorMessage(Stream->errorString()));
    // The buffer keeps its memory for the next rows, which would otherwise grow it from empty
    // after every flush; only a buffer that a very long row made large gives its memory back.
    QByteArray& Buffer = FMemoryStream->buffer();
    // With a flush size of 65536 the limit is 1048576, as four times the size is only 262144; with
    // a flush size of 1048576 it is 4194304.
    if (Buffer.capacity() > qMax<qsizetype>(4 * qsizetype(FMemoryStreamFlushSize), 1 << 20))
        Buffer.clear();
    else
        Buffer.truncate(0);
    // Truncating the array does not move the position of the buffer device. Without the seek the
    // next row would be written at the old offset, behind a gap.
    FMemoryStream->seek(0);
}

qint64 TKMExport::GetStreamPosition() const
{
    // The position the output would have if the buffer were already flushed: 5000 bytes in the
    // stream and 200 in the buffer give 5200. EndTextTable relies on this to note where the next
    // table starts.
    qint64 Pos = FStream ? FStream->pos() : 0;
    if (FUseMemoryStream && FMemoryStream)
        Pos += FMemoryStream->pos();
    return Pos;
}

void TKMExport::DropCurrentRow()
{
    // Cuts the buffer back to its size at the start of the row: a row begun at 1200 that failed at
    // 1350 leaves 1200 bytes. It works only while FRowStart is set, that is with a buffer and
    // before the row is finished; bytes already in the stream cannot be taken back.
    if (FMemoryStream && FRowStart >= 0 && FRowStart <= FMemoryStream->size()) {
        FMemoryStream->buffer().truncate(FRowStart);
        FMemoryStream->seek(FRowStart);
    }
}

void TKMExport::DoAfterWriteRow()
{
    if (OnAfterWriteRow)
        OnAfterWriteRow(this);
    // A progress line is due at 100000, 200000 and so on; the count is that of exported records,
    // not of source rows read.
    if (FLogFileWriter && FRowsExported % 100000 == 0) {
        QString Line = QDateTime::currentDateTime().toString(QLocale().dateTimeFormat(QLocale::ShortFormat))
            + QStringLiteral(" Records exported: ") + QString::number(FRowsExported);
        qint64 Total = 0, Available = 0;
        if (GetPhysicalMemory(Total, Available))
            Line += QStringLiteral("; Available physical memory: ")
                + QLocale().toString(Available / 1048576) + QStringLiteral(" MB");
        WriteLogText(QString(), Line + QStringLiteral("\r\n"), true, FLogFileWriter);
    }
}

// ---------------------------------------------------------------------------------------------
// Running

void TKMExport::RefuseUnknownEncoding()
{
    QString Name = FEncoding;
    if (FindEncodingByName(Name))
        return;
    // Refused before anything is written: writing the text in another encoding than the one
    // asked for would give a file its readers take for something else.
    const QString Msg = UnknownEncodingMessage(FEncoding);
    // The result is filled in before raising, because the handlers of ExportData and RowStep pass
    // EExportCancelled on untouched and would not record it.
    FExportResult.Fail = true;
    FExportResult.ErrorMessage = Msg;
    throw EExportCancelled(Msg);
}

void TKMExport::ExportToFile(const QString& FileName)
{
    // FExportFileName is the current target for error messages and for the folder in
    // SaveCellToFile. FLastExportFileName keeps the name after the run has cleared the other one.
    FExportFileName = FileName;
    FLastExportFileName = FileName;
    ResetExportResult();
    RefuseUnknownEncoding();
    // The appending state belongs to this run only.
    FAppending = false;
    QIODevice::OpenMode Mode = QIODevice::ReadWrite | QIODevice::Truncate;
    if (QFile::exists(FileName)) {
        // A start position, or a second or later table going into one common file, continues what
        // is there. Such a run skips the export mode altogether, or the second table would stop at
        // "file exists" or ask whether to drop the first one's output.
        if (FStartStreamPos > 0 || (FMultipleToOneFile && FTableMappings && FMultiExportItemIndex > 0)) {
            Mode = QIODevice::ReadWrite;
        } else {
            switch (FExportMode) {
            case emCreate:
            case emCreateInsert:
                // An existing file is reported through FExportResult and a plain return, not by an
                // exception, so the caller has to look at Fail.
                FExportResult.Fail = true;
                FExportResult.ErrorMessage = FileExistsMessage(FileName);
                FExportFileName.clear();
                return;
            case emReplace:
            case emReplaceInsert:
                if (FPromptDropTarget && BeforeDropTarget) {
                    bool Skip = false, Cancel = false, YesToAll = false;
                    BeforeDropTarget(this, FileName, FExportMode, Skip, Cancel, YesToAll);
                    FExportResult.SkipFile = Skip;
                    FExportResult.Cancel = Cancel;
                    FExportResult.DropTargetAll = YesToAll;
                    // Skip and cancel both leave before anything is opened, so the existing file
                    // is not touched.
                    if (Skip || Cancel) {
                        FExportFileName.clear();
                        return;
                    }
                }
                break;
            case emEmptyInsert:
            case emAppend:
            case emUpdate:
            case emDelete:
            case emAppendUpdate:
                // These modes work on the existing file: it is opened without truncation, and
                // FAppending suppresses header and title unless the FAppendingWrite options ask
                // for them. If the file does not exist, the truncating mode set above stays and
                // the run writes a complete new file.
                Mode = QIODevice::ReadWrite;
                FAppending = true;
                break;
            case emNone:
                break;
            }
        }
    }
    bool Failed = true;
    if (FUseBaseStream) {
        // A file written anew goes to a temporary name beside the target and takes the
        // target's name only when the run succeeded: a failed run leaves no half-written file
        // (and a replaced file as it was). Appending writes in place.
        const bool InPlace = !Mode.testFlag(QIODevice::Truncate);
        TExportTargetFile Target(FileName, InPlace);
        QFile& File = Target.File();
        QString OpenError;
        if (!Target.Open(OpenError)) {
            const QString Msg = CannotOpenFileMessage(FileName, OpenError);
            FExportFileName.clear();
            // HandleError may return, when the error was handled or the file is to be skipped, so
            // the return behind it is needed to keep the run from going on without an open file.
            HandleError(Msg, FileName, true);
            return;
        }
        // Appending begins at the end of the file. With a start position set, finding the place is
        // left to SeekAppendPosition.
        if (FAppending && FStartStreamPos <= 0)
            File.seek(File.size());
        if (FUseMemoryStream) {
            // Created here and not in ExportToStream, which therefore sees an existing buffer and
            // leaves the last flush to Finish, ahead of closing and committing the file.
            FMemoryStream = std::make_unique<QBuffer>();
            FMemoryStream->open(QIODevice::ReadWrite);
        }
        bool FlushFailed = false;
        // Runs after success and after failure alike. The flush matters in both: a file appended
        // to in place keeps the complete rows that came before an error. A failing flush goes to
        // HandleError, which may raise from here.
        auto Finish = [&] {
            if (FMemoryStream) {
                try {
                    FlushMemoryStream(&File);
                } catch (const std::exception& E) {
                    FlushFailed = true;
                    // The buffer goes before HandleError is called, so the data that could not be
                    // written is not tried again.
                    FMemoryStream.reset();
                    File.close();
                    FExportFileName.clear();
                    HandleError(ErrorText(E), FileName, true);
                }
                FMemoryStream.reset();
            }
            File.close();
            FExportFileName.clear();
        };
        // Until Commit, leaving this block (also by an exception) removes the temporary file.
        try {
            ExportToStream(&File);
        } catch (...) {
            // The stream belongs to Target and ends with this block, so the pointer to it must not
            // outlive it.
            FStream = nullptr;
            Finish();
            throw;
        }
        FStream = nullptr;
        Finish();
        // Reached when HandleError did not raise. Returning without Commit leaves the target's
        // name untouched for a newly written file.
        if (FlushFailed)
            return;
        QString CommitError;
        // Finish has flushed and closed the file by now; the order matters, since Commit gives the
        // temporary file the target's name and it has to be complete then.
        if (!Target.Commit(CommitError)) {
            FExportFileName.clear();
            HandleError(CannotCreateFileMessage(FileName, CommitError), FileName, true);
            return;
        }
        Failed = false;
    } else {
        // Without the base stream no file is opened and nothing is committed here; producing the
        // target is left to the steps that ExportData calls.
        ExportData();
        Failed = false;
    }
    if (!Failed && FTableMappings && FMultiExportItemIndex >= 0 && FMultiExportItemIndex < FTableMappings->Count())
        FTableMappings->GetItem(FMultiExportItemIndex)->SetExported(true);
}

void TKMExport::ExportToStream(QIODevice* AStream)
{
    // Checked again because this method is also entered directly, for example by Export2Clipboard,
    // without the check in ExportToFile.
    RefuseUnknownEncoding();
    FStream = AStream;
    if (FAppending || FStartStreamPos > 0)
        SeekAppendPosition(AStream);
    // Rows are collected in a buffer of their own when the caller has none, so that a failing
    // row never reaches the stream half-written.
    const bool OwnBuffer = FUseMemoryStream && !FMemoryStream;
    if (OwnBuffer) {
        FMemoryStream = std::make_unique<QBuffer>();
        FMemoryStream->open(QIODevice::ReadWrite);
    }
    try {
        ExportData();
    } catch (...) {
        // The complete rows still in the buffer are written out even though the run failed. A
        // second error at this point is swallowed so that the first one reaches the caller.
        if (OwnBuffer) {
            try {
                FlushMemoryStream(AStream);
            } catch (...) {
            }
            FMemoryStream.reset();
        }
        throw;
    }
    if (OwnBuffer) {
        FlushMemoryStream(AStream);
        FMemoryStream.reset();
    }
}

void TKMExport::ExportData()
{
    FCurrentSrcRowNum = 0;
    FUnmappedChars = 0;
    FRowStart = -1;
    FCellParams = TDBGridCellParams();
    FCellParams.BackColor = kmExportWhite;
    // The remembered field pointers may come from a data set that has since been closed or
    // exchanged, so each run looks its fields up anew.
    FRunFields.clear();
    TDataSet* DS = FSrcDataset;
    try {
        if (FMappings->HasExpressions() || FMappings->HasTargetTotalsExpressions()) {
            FExportLevel = elCalcPreparation;
            // The statistics are prepared only together with a new calculator. One that already
            // exists is used as it stands, along with the statistics it has.
            if (CreateCalculator()) {
                TFunctionDescrs List;
                for (int I = 0; I < FMappings->Count(); ++I) {
                    const TFieldMapping* M = FMappings->GetItem(I);
                    if (M->SrcIsExpression())
                        FCalculator->ListFunctionParams(M->SrcFieldName(), AggregateFunctions, {}, {}, true, true, List);
                    if (M->TrgFileIsExpression())
                        FCalculator->ListFunctionParams(M->TrgFileName(), AggregateFunctions, {}, {}, true, true, List);
                    if (!M->TrgTotalsExpression().trimmed().isEmpty())
                        FCalculator->ListFunctionParams(M->TrgTotalsExpression(), AggregateFunctions, {}, {}, true,
                                                        true, List);
                }
                if (!List.isEmpty())
                    PrepareStatistics(List);
            }
        }
        // Has to come before header and title, since both tests below depend on
        // FExportOnlyFieldFiles.
        CheckExportOnlyFieldFiles();
        if ((!FAppending || FAppendingWriteHeader) && !FExportOnlyFieldFiles) {
            FExportLevel = elHeader;
            WriteHeader();
        }
        if (NeedTitleRow()) {
            FExportLevel = elTitle;
            WriteTitle();
        }
        // FMaxRows 0 writes the frame without rows, and a negative value means no limit. emCreate
        // and emReplace write no rows either; their counterparts with Insert do.
        if (FMaxRows != 0 && FExportMode != emCreate && FExportMode != emReplace && DS && DS->Active()) {
            // An exporter with a parent leaves the controls and the position of the data set
            // alone. Without one, controls are disabled before the cursor moves and both are put
            // back on the normal and on the exception path.
            if (!FParent) {
                DS->DisableControls();
                SaveSourcePosition();
            }
            FRowsExported = 0;
            FInProgress = true;
            // With FMaxRows 10 the loop ends after the tenth exported record; a row left out
            // because of an error does not count. ApplyErrorDecision ends the loop from inside a
            // row by clearing FInProgress.
            auto StopNow = [&] { return !FInProgress || (FMaxRows > 0 && FRowsExported >= FMaxRows); };
            try {
                switch (FRecordRange) {
                case rrAll:
                case rrToLast:
                    // The two ranges share one loop and differ in the start alone: rrToLast begins
                    // at the current record.
                    if (FRecordRange == rrAll)
                        DS->First();
                    while (!DS->Eof()) {
                        RowStep();
                        DoAfterWriteRow();
                        if (StopNow())
                            break;
                        DS->Next();
                    }
                    break;
                case rrToFirst:
                    DS->Last();
                    while (!DS->Bof() && !DS->IsEmpty()) {
                        RowStep();
                        DoAfterWriteRow();
                        if (StopNow())
                            break;
                        DS->Prior();
                    }
                    break;
                case rrSelected: {
                    const QList<TBookmark> Rows = FDBGrid ? FDBGrid->SelectedRows() : QList<TBookmark>();
                    // Without selected rows, and for an exporter with a parent that wants a single
                    // row, the current record is written instead of the selection.
                    if (!Rows.isEmpty() && !(FParent && FMaxRows == 1)) {
                        for (const TBookmark& B : Rows) {
                            // A bookmark may have lost its record since the selection was made;
                            // such an entry is passed over without an error.
                            if (!DS->BookmarkValid(B))
                                continue;
                            DS->GotoBookmark(B);
                            RowStep();
                            DoAfterWriteRow();
                            if (StopNow())
                                break;
                        }
                    } else if (!DS->IsEmpty()) {
                        RowStep();
                    }
                    break;
                }
                }
            } catch (...) {
                FInProgress = false;
                if (!FParent) {
                    // The position goes back while the controls are still disabled, so attached
                    // controls do not follow the jump.
                    RestoreSourcePosition();
                    DS->EnableControls();
                }
                throw;
            }
            FInProgress = false;
            if (!FParent) {
                RestoreSourcePosition();
                DS->EnableControls();
            }
        }
        if (FMappings->HasTargetTotalsExpressions()) {
            // The level tells WriteRowData to calculate the totals expressions instead of reading
            // a record.
            FExportLevel = elTotals;
            WriteRow();
        }
        FExportLevel = elFooter;
        WriteFooter();
    } catch (const EExportCancelled&) {
        // Handled where it happened.
        FRowStart = -1;
        throw;
    } catch (const std::exception& E) {
        // Errors outside a row arrive here: from header, title, totals, footer or from moving the
        // cursor. No row is open any more, so clearing FRowStart keeps DropCurrentRow from cutting
        // finished output.
        FRowStart = -1;
        bool SkipRow = false;
        HandleRowError(ErrorText(E), FExportFileName, FCurrentSrcRowNum, SkipRow, true);
    }
    FRowStart = -1;
}

void TKMExport::RowStep()
{
    FExportLevel = elRow;
    bool SkipRow = false;
    bool RowError = false;
    // Counts source rows including failing ones, so messages and logs name the row as it stands in
    // the source. FRowsExported counts what was exported.
    ++FCurrentSrcRowNum;
    // While this is 0 or more, FlushIfNeeded holds the buffer back and DropCurrentRow can undo the
    // row. Without a buffer it is -1 and neither applies.
    FRowStart = FMemoryStream ? FMemoryStream->size() : -1;
    try {
        WriteRowData(false, -1, true);
    } catch (const EExportCancelled&) {
        throw;
    } catch (const std::exception& E) {
        RowError = true;
        HandleRowError(ErrorText(E), FExportFileName, FCurrentSrcRowNum, SkipRow, true);
    }
    // Must be cleared before the flush below, which would do nothing while a row counts as open.
    FRowStart = -1;
    if (!RowError)
        FlushIfNeeded(FErrorHandlingType == ehtIgnore || FErrorHandlingType == ehtPrompt);
    // A row enters the record log only after it was written without an error; a failing one goes
    // to the bad-record log through HandleRowError.
    if (!RowError && !SkipRow && !FRecordLogFileName.isEmpty() && !FRecordLogExpression.isEmpty())
        WriteLogLine(FRecordLog, FRecordLogFileName, FAppendRecordLogFile, false, FRecordLogExpression, QString(),
                     FCurrentSrcRowNum);
}

void TKMExport::WriteRecordLogLine(qint32 RowNum)
{
    if (!FRecordLogFileName.isEmpty() && !FRecordLogExpression.isEmpty())
        WriteLogLine(FRecordLog, FRecordLogFileName, FAppendRecordLogFile, false, FRecordLogExpression, QString(),
                     RowNum);
}

void TKMExport::WriteLogLine(std::unique_ptr<TLogFile>& Log, const QString& FileName, bool AppendOption,
                             bool IsBadRecordLog, const QString& Expression, const QString& ErrorMessage, qint32 RowNum)
{
    // EndTextTable and InitializeFieldMappingExpressions release the calculator, so it may have to
    // be made again for this line. If there is one, the call does nothing.
    CreateCalculator();
    if (!Log) {
        bool Append = AppendOption;
        // From the second table on, the log is continued even without the append option if that
        // table's mapping names this same file, ignoring case, so the lines of earlier tables are
        // kept.
        if (!Append && FMultiExportItemIndex > 0 && FTableMappings && FMultiExportItemIndex < FTableMappings->Count()) {
            const TTableMapping* TM = FTableMappings->GetItem(FMultiExportItemIndex);
            const QString Own = IsBadRecordLog ? TM->BadRecordLogFileName() : TM->RecordLogFileName();
            Append = FileName.compare(Own, Qt::CaseInsensitive) == 0;
        }
        auto L = std::make_unique<TLogFile>();
        L->File = std::make_unique<QFile>(FileName);
        if (!L->File->open(Append ? (QIODevice::WriteOnly | QIODevice::Append) : (QIODevice::WriteOnly | QIODevice::Truncate)))
            throw EFCreateError(CannotCreateFileMessage(FileName, L->File->errorString()));
        // The byte-order mark goes into an empty file only; when appending to an existing log it
        // would otherwise end up between the lines.
        if (L->File->size() == 0)
            L->File->write(TEncoding::UTF8()->GetPreamble());
        // Handed over only once the file is open, so after a failed open the next line tries
        // again.
        Log = std::move(L);
    }
    QString Message = ErrorMessage;
    // Keeps a message of several lines on one log line; a carriage return with line feed becomes
    // two blanks.
    Message.replace(u'\r', u' ').replace(u'\n', u' ');
    // Tables are counted from 1 in the log: index 2 gives 3, and a run without a table list, with
    // a negative index, gives 1.
    const qint32 TableNum = FMultiExportItemIndex < 0 ? 1 : FMultiExportItemIndex + 1;
    const QString Text = SubstituteLogPlaceholders(
        Expression, {{QStringLiteral("<TABLE_NUM>"), QString::number(TableNum)},
                     {QStringLiteral("<ROW_NUM>"), QString::number(RowNum)},
                     {QStringLiteral("<ERROR_MESSAGE>"), Message}});
    bool Cancel = false;
    QChar Kind;
    QString Line;
    try {
        Line = FCalculator->Parse(Text, false, Cancel, Kind);
    } catch (const std::exception& E) {
        // An expression that cannot be calculated does not stop the export; its error text becomes
        // the log line.
        Line = ErrorText(E);
    }
    Log->File->write((Line + QStringLiteral("\r\n")).toUtf8());
    // Flushed line by line, so the log is up to date on disk even if the run ends abruptly.
    Log->File->flush();
}

void TKMExport::ApplyErrorDecision(bool SkipRow, bool SkipFile, bool Cancel, bool Restore)
{
    FExportResult.SkipFile = SkipFile;
    FExportResult.Cancel = Cancel;
    // The row loop in ExportData sees this through StopNow and ends after the current row.
    if (FInProgress && (SkipFile || Cancel))
        FInProgress = false;
    if (SkipRow || SkipFile || Cancel)
        DropCurrentRow();
    // Only row errors ask for this: WriteRowData has already handed the failing record to FillAll.
    // HandleError passes false, as its errors concern the file and not a record.
    if (Restore && (SkipRow || SkipFile))
        RestoreStatistics();
}

void TKMExport::HandleRowError(const QString& ErrorMessage, const QString& TargetName, qint32 RowNum, bool& SkipRow,
                               bool RaiseIt)
{
    ++FErrorCount;
    const bool AtRow = FExportLevel == elRow || FExportLevel == elCell;
    // 0 means that the error belongs to no row, as in a header or footer.
    const qint32 ErrRow = AtRow && RowNum >= 1 ? RowNum : 0;
    // Logged before the decision is made, so the bad-record log also gets rows that are then
    // skipped without a message.
    if (FInProgress && AtRow && !FBadRecordLogFileName.isEmpty() && !FBadRecordLogExpression.isEmpty())
        WriteLogLine(FBadRecordLog, FBadRecordLogFileName, FAppendBadRecordLogFile, true, FBadRecordLogExpression,
                     ErrorMessage, RowNum);
    QString Message = ErrorMessage;
    bool SkipFile = false, Cancel = false, Handled = false;
    if (FErrorHandlingType == ehtPrompt && OnError) {
        OnError(this, Message, FExportLevel, TargetName, SkipRow, SkipFile, Cancel, Handled);
    } else {
        switch (FErrorHandlingType) {
        case ehtIgnore:
            SkipRow = true;
            break;
        case ehtSkipFile:
            SkipFile = true;
            break;
        case ehtCancelCritical:
            // With a critical count of 5, the first four errors each leave out their row and the
            // fifth cancels the run.
            if (FErrorCount >= FCriticalErrorCount) {
                Cancel = true;
                Message = Message.trimmed() + QStringLiteral("\r\n\r\nExpErr-00005: ")
                          + GetLangStrDef(61032, QStringLiteral("Critical error count reached."));
            } else {
                // Below the critical count the failing row is left out, as a whole.
                SkipRow = true;
            }
            break;
        case ehtCancel:
        // Prompting without an OnError handler has nobody to ask and is treated as cancel.
        case ehtPrompt:
            Cancel = true;
            break;
        }
    }
    // A row that failed half-way never stays in the output, whatever was decided.
    if (AtRow && FRowStart >= 0 && !SkipRow && !SkipFile && !Cancel)
        SkipRow = true;
    ApplyErrorDecision(SkipRow, SkipFile, Cancel, true);
    // A handler that sets Handled suppresses the exception, but FExportResult.Cancel stays set and
    // the row loop has been stopped, so a caller still finds the cancellation in the result.
    if (Cancel && RaiseIt && !Handled) {
        if (AtRow && ErrRow > 0)
            FExportResult.ErrRow = quint32(ErrRow);
        FExportResult.ErrorMessage = Message;
        throw EExportCancelled(Message);
    }
}

void TKMExport::HandleError(const QString& ErrorMessage, const QString& TargetName, bool RaiseIt)
{
    // For errors that concern the target as a whole, such as a file that cannot be opened. There
    // is no row to leave out, so ignoring and counting errors lead to cancel here as well.
    bool SkipRow = false, SkipFile = false, Cancel = false, Handled = false;
    if (FErrorHandlingType == ehtPrompt && OnError)
        OnError(this, ErrorMessage, FExportLevel, TargetName, SkipRow, SkipFile, Cancel, Handled);
    else if (FErrorHandlingType == ehtSkipFile)
        SkipFile = true;
    else
        Cancel = true;
    ApplyErrorDecision(SkipRow, SkipFile, Cancel, false);
    if (Cancel && RaiseIt && !Handled) {
        FExportResult.ErrorMessage = ErrorMessage;
        throw EExportCancelled(ErrorMessage);
    }
}

void TKMExport::Export2Clipboard()
{
    QBuffer Stream;
    Stream.open(QIODevice::ReadWrite);
    // There is no target file in this case; SaveCellToFile then uses a calculated file name
    // without a folder.
    FExportFileName.clear();
    ExportToStream(&Stream);
    CopyStreamToClipboard(FEncodingObj, Stream);
}

void TKMExport::RestoreStatistics()
{
    if (FDBStats)
        FDBStats->RestoreAll(0, true);
}

void TKMExport::WriteFormatRow(bool NoFlush, const std::function<void()>& Body)
{
    // Lets Body write a row at cell level, so that FlushIfNeeded holds back a half-written one.
    // The totals level is kept, because WriteRowData recognises the totals row by it. The old
    // level has to be back before the flush, or nothing would go out.
    const TExportLevel Saved = FExportLevel;
    if (FExportLevel != elTotals)
        FExportLevel = elCell;
    try {
        Body();
    } catch (...) {
        FExportLevel = Saved;
        throw;
    }
    FExportLevel = Saved;
    if (!NoFlush)
        FlushIfNeeded(FErrorHandlingType == ehtIgnore || FErrorHandlingType == ehtPrompt);
}

QByteArray TKMExport::EncodeFieldText(const QString& Text, int CodePage, const QString& FieldName)
{
    qsizetype Unmapped = 0;
    QByteArray Bytes = EncodeCodePage(Text, CodePage, Unmapped);
    if (Unmapped == 0)
        return Bytes;
    // When errors are ignored the substituted bytes are used and merely counted for
    // ReportUnmappedChars. In the other modes a missing character becomes a row error that names
    // it.
    if (FErrorHandlingType != ehtIgnore) {
        // The first character that the code page lacks, for the message.
        QString Char;
        for (qsizetype I = 0; I < Text.size() && Char.isEmpty(); ++I) {
            // The two halves of a surrogate pair are tested together, as one half alone would be
            // reported as missing even if the whole character exists in the code page.
            const qsizetype N = Text.at(I).isHighSurrogate() && I + 1 < Text.size() ? 2 : 1;
            qsizetype Lacks = 0;
            EncodeCodePage(Text.mid(I, N), CodePage, Lacks);
            if (Lacks > 0)
                Char = Text.mid(I, N);
            I += N - 1;
        }
        throw Exception(Format(GetLangStrDef(46900, QStringLiteral("The character \"%s\" of the field %s in row %s is not "
                                                                   "in code page %s.")),
                               {Char, FieldName, QString::number(FCurrentSrcRowNum), QString::number(CodePage)}));
    }
    FUnmappedChars += Unmapped;
    return Bytes;
}

void TKMExport::ReportUnmappedChars(int CodePage)
{
    if (FUnmappedChars <= 0 || !FLogFileWriter)
        return;
    // The format picks its arguments by number because the sentence names the code page first: 3
    // characters and code page 1252 give "Characters that code page 1252 does not hold, written as
    // "?": 3."
    const QString Line = QDateTime::currentDateTime().toString(QLocale().dateTimeFormat(QLocale::ShortFormat)) + u' '
        + Format(GetLangStrDef(46901, QStringLiteral("Characters that code page %1:s does not hold, written "
                                                     "as \"?\": %0:s.")),
                 {QString::number(FUnmappedChars), QString::number(CodePage)});
    WriteLogText(QString(), Line + QStringLiteral("\r\n"), true, FLogFileWriter);
}

void TKMExport::EndTextTable()
{
    // Released with each table, so that the next one makes a new calculator and with it prepares
    // its own statistics.
    ReleaseStatistics();
    // Needed while another table follows in the same file: with three tables, indexes 0 and 1 note
    // the position and the last one does not.
    if (FMultipleToOneFile && FTableMappings && FMultiExportItemIndex < FTableMappings->Count() - 1)
        FCurrentStreamPos = GetStreamPosition();
}

void TKMExport::WriteRow()
{
    WriteRowData(false, -1, true);
}

void TKMExport::WriteCell(int Column, qint32 MappingIndex, bool IsTotals)
{
    Q_UNUSED(Column);
    Q_UNUSED(MappingIndex);
    Q_UNUSED(IsTotals);
}

// ---------------------------------------------------------------------------------------------
// Mappings

void TKMExport::CheckMappings()
{
    TDataSet* DS = FSrcDataset;
    // The work is done once, until the list loses its checked mark, and needs an open source,
    // because the default mappings and the trial calculations read from it.
    if (FMappings->Checked() || !DS || !DS->Active())
        return;
    if (FMappings->Count() > 0)
        FMappings->CheckForInvalid();
    else
        AddDefaultMappings(FMappings, [](TFieldMapping& M, const QString&, const QString& Title, const TField*) {
            M.SetTrgFieldName(Title);
        });
    InitializeFieldMappingExpressions(FMappings);
    if (FMappingsOverride && FMappingsOverride->Count() > 0) {
        // The override is initialized before it is merged, so the field types found for its
        // expressions are copied along with the entries.
        InitializeFieldMappingExpressions(FMappingsOverride);
        ApplyMappingsOverride();
    }
    FMappings->SetChecked(true);
}

void TKMExport::AddDefaultMappings(TFieldMappings* Maps, const TDefaultMappingFill& Fill)
{
    TDataSet* DS = FSrcDataset;
    // Source and target name are set to the field name first and Fill may then change them. Its
    // field argument can be null, for a grid column that has no field in the data set.
    auto Add = [&](const QString& Name, const QString& Title, const TField* F) {
        TFieldMapping* M = Maps->Add();
        M->SetSrcFieldName(Name);
        M->SetTrgFieldName(Name);
        Fill(*M, Name, Title, F);
    };
    if (FDBGrid) {
        for (int C = 0; C < FDBGrid->ColumnCount(); ++C)
            if (FDBGrid->ColumnVisible(C) || FIncludeInvisibleColumns) {
                const QString Name = FDBGrid->ColumnFieldName(C);
                Add(Name, FDBGrid->ColumnTitle(C), DS ? DS->FindField(Name) : nullptr);
            }
    } else if (DS) {
        for (int I = 0; I < DS->FieldCount(); ++I)
            Add(DS->Fields()[I].FieldName(), DS->Fields()[I].FieldName(), &DS->Fields()[I]);
    }
}

void TKMExport::ReleaseStatistics()
{
    // Statistics and calculator go together: CreateCalculator returning true again is what makes
    // ExportData prepare new statistics.
    FDBStats.reset();
    FCalculator.reset();
}

void TKMExport::InitializeFieldMappingExpressions(TFieldMappings* FieldMappings)
{
    if (!FieldMappings || FieldMappings->Count() == 0)
        return;
    if (!FieldMappings->HasExpressions() && !FieldMappings->HasTargetFiles()
        && !FieldMappings->HasTargetTotalsExpressions())
        return;
    try {
        CreateCalculator();
        TFunctionDescrs List;
        for (int I = 0; I < FieldMappings->Count(); ++I) {
            const TFieldMapping* M = FieldMappings->GetItem(I);
            if (M->SrcIsExpression())
                FCalculator->ListFunctionParams(M->SrcFieldName(), AggregateFunctions, {}, {}, true, true, List);
            if (M->TrgFileIsExpression())
                FCalculator->ListFunctionParams(M->TrgFileName(), AggregateFunctions, {}, {}, true, true, List);
            if (!M->TrgTotalsExpression().trimmed().isEmpty())
                FCalculator->ListFunctionParams(M->TrgTotalsExpression(), AggregateFunctions, {}, {}, true, true, List);
        }
        if (!List.isEmpty())
            PrepareStatistics(List);
        for (int I = 0; I < FieldMappings->Count(); ++I) {
            TFieldMapping* M = FieldMappings->GetItem(I);
            // A type that was already set is kept; expressions without one are calculated once on
            // the current record to find it.
            if (!M->SrcIsExpression() || M->SrcFieldType() != ftUnknown)
                continue;
            QString ErrMsg;
            bool Cancel = false;
            QChar Kind;
            // The value is thrown away, only the kind of the result is wanted. An expression that
            // yields no kind counts as invalid even without a message.
            CalcExpression(M->SrcFieldName(), ErrMsg, Cancel, Kind);
            // The calculator's own message (a refused statement, a type mismatch) goes with it.
            if (!ErrMsg.isEmpty() || Cancel || Kind.isNull())
                throw Exception(InvalidExpressionMessage(M->SrcFieldName(), ErrMsg));
            M->SetSrcFieldType(FieldTypeOfResult(Kind));
            if (M->SrcFieldType() == ftString && M->SrcFieldSize() == 0)
                M->SetSrcFieldSize(254);
        }
    } catch (...) {
        ReleaseStatistics();
        throw;
    }
    // Released after success too, so that ExportData makes its own calculator and registers the
    // statistics for the run itself.
    ReleaseStatistics();
}

void TKMExport::ApplyMappingsOverride()
{
    if (!FMappingsOverride)
        return;
    // An entry replaces the first mapping with the same source and is added at the end if there is
    // none.
    for (int I = 0; I < FMappingsOverride->Count(); ++I) {
        const TFieldMapping* O = FMappingsOverride->GetItem(I);
        const QString N = O->SrcFieldName();
        const bool Quoted = N.size() > 1 && IsQuotedWith(N, u'"');
        int Found = -1;
        for (int J = 0; J < FMappings->Count() && Found < 0; ++J) {
            const QString MN = FMappings->GetItem(J)->SrcFieldName();
            bool Match;
            // A quoted "Name" matches the same quoted text or an unquoted Name in exactly that
            // case, but not NAME. Expressions must be identical, and plain names match regardless
            // of case.
            if (Quoted)
                Match = (MN == N) || (!IsQuotedWith(MN, u'"') && MN == StripDoubleQuotes(N));
            else if (O->SrcIsExpression())
                Match = MN == N;
            else
                Match = MN.compare(N, Qt::CaseInsensitive) == 0;
            if (Match)
                Found = J;
        }
        if (Found >= 0)
            FMappings->GetItem(Found)->Assign(O);
        else
            FMappings->Add()->Assign(O);
    }
}

void TKMExport::CheckTableMappings()
{
    if (!FTableMappings)
        FTableMappings = new TTableMappings(ClassOf<TTableMapping>(), this);
    CheckMultipleToOneFile();
}

void TKMExport::CheckMultipleToOneFile()
{
    // True only for two or more tables whose target names are all identical. The names are
    // compared exactly, so "a.csv" and "A.csv" count as two files.
    FMultipleToOneFile = false;
    if (!FTableMappings || FTableMappings->Count() < 2)
        return;
    const QString First = FTableMappings->GetItem(0)->TrgFileName();
    for (int I = 1; I < FTableMappings->Count(); ++I)
        if (FTableMappings->GetItem(I)->TrgFileName() != First)
            return;
    FMultipleToOneFile = true;
}

void TKMExport::CheckExportOnlyFieldFiles()
{
    // Stays true when no mapping names a target field, also for an empty list. Header and title
    // are then left out.
    FExportOnlyFieldFiles = true;
    for (int I = 0; I < FMappings->Count(); ++I)
        if (!FMappings->GetItem(I)->TrgFieldName().trimmed().isEmpty()) {
            FExportOnlyFieldFiles = false;
            return;
        }
}

bool TKMExport::NeedTitleRow() const
{
    if (FAppending && !FAppendingWriteTitle)
        return false;
    if (FExportOnlyFieldFiles || !FNeedTitle)
        return false;
    if (FDBGrid && !FDBGrid->ShowsTitles())
        return false;
    return true;
}

bool TKMExport::CreateCalculator()
{
    // The result says whether a new calculator was made; ExportData uses this to decide about
    // preparing statistics, so an existing one must give false.
    if (FCalculator)
        return false;
    FCalculator = std::make_unique<TKmCalculator>();
    FCalculator->SetCalcType(ctKmExport);
    QString Functions = ExportFunctions;
    if (inherits("TKMExport2HTML"))
        Functions += QStringLiteral("doc_title,");
    FCalculator->SetExternalFunctions(Functions);
    FCalculator->SetFunctionNamesCaseSensitive(false);
    FCalculator->SetGlobalFunctionName(QStringLiteral("kst_expr"));
    // The handlers capture this exporter by pointer. It owns the calculator, so they cannot be
    // called after it is gone.
    FCalculator->OnGetFunctionParamCount = [this](TKmCalculator* Sender, const QString& Name, qint32& Count,
                                                  TFunctionParamDefs& Defs) {
        GetFunctionParamCount(Sender, Name, Count, Defs);
    };
    FCalculator->OnGetFunctionValue = [this](TKmCalculator* Sender, const QString& Name, const TFunctionParams& Params,
                                             TFunctionValue& Value, bool& Cancel, QString& ErrMsg) {
        GetFunctionValue(Sender, Name, Params, Value, Cancel, ErrMsg);
    };
    return true;
}

QString TKMExport::CalcExpression(const QString& Text, QString& ErrMsg, bool& Cancel, QChar& ResultKind)
{
    CreateCalculator();
    const QString R = FCalculator->Parse(Text, Text.toLower().contains(QLatin1String("kst_expr")), Cancel, ResultKind);
    // The calculator reports an error inside its result text. It is moved to ErrMsg here and the
    // result left empty, so callers have to test ErrMsg and Cancel rather than the returned text.
    if (R.contains(QLatin1String("CalcErr-"))) {
        ErrMsg = R;
        return QString();
    }
    return R;
}

void TKMExport::PrepareStatistics(const TFunctionDescrs& List)
{
    FDBStats = std::make_unique<TKMDBStats>();
    TDataSet* DS = FSrcDataset;
    Q_UNUSED(DS);
    IKMDBStatDataset* StatDS = FStatDataset.get();
    // The aggregates inside the conditions of conditional aggregates, level by level.
    auto RegisterLevel = [&](const TFunctionDescrs& Calls, qint32 Parent, QString& NextCondition, qint32& NextParent) {
        bool FoundConditional = false;
        // Only calls whose first argument is this exporter's step number are registered; a call
        // without arguments gives an empty value and matches no step.
        auto Step = [&](const TFunctionDescr& D) { return D.FunctionParams.value(0).ParamValue == FStepNo; };
        for (const TFunctionDescr& D : Calls) {
            const QString F = D.FunctionName.toLower();
            const auto& P = D.FunctionParams;
            if (F == u"dataset_row_count" || F == u"dataset_row_count_ex" || !Step(D))
                continue;
            const bool Ex = F.endsWith(QLatin1String("_ex"));
            // The plain form has three arguments with the field as the third, the "_ex" form a
            // condition as the fourth. Calls with another number of arguments are passed over
            // here.
            if (!Ex && P.size() == 3) {
                // Every call gets a copy of its own, so that Parent stays the same for the whole
                // level whatever becomes of the argument.
                qint32 Par = Parent;
                FDBStats->CheckAddStat(StatDS, P[1].ParamValue, UnquoteStringLiteral(P[2].ParamValue), QString(), Par);
            } else if (Ex && P.size() == 4) {
                qint32 Par = Parent;
                const QString Cond = UnquoteStringLiteral(P[3].ParamValue);
                NextParent = FDBStats->CheckAddStat(StatDS, P[1].ParamValue, UnquoteStringLiteral(P[2].ParamValue),
                                                    Cond, Par);
                NextCondition = Cond;
                FoundConditional = true;
            }
        }
        for (const TFunctionDescr& D : Calls) {
            const QString F = D.FunctionName.toLower();
            const auto& P = D.FunctionParams;
            if ((F != u"dataset_row_count" && F != u"dataset_row_count_ex") || P.size() < 2 || !Step(D))
                continue;
            // Row counts have no field argument, so they come with one argument less than the
            // others and are registered in a loop of their own.
            if (F == u"dataset_row_count" && P.size() == 2) {
                qint32 Par = Parent;
                FDBStats->CheckAddStat(StatDS, P[1].ParamValue, QString(), QString(), Par);
            } else if (F == u"dataset_row_count_ex" && P.size() == 3) {
                qint32 Par = Parent;
                const QString Cond = UnquoteStringLiteral(P[2].ParamValue);
                NextParent = FDBStats->CheckAddStat(StatDS, P[1].ParamValue, QString(), Cond, Par);
                NextCondition = Cond;
                FoundConditional = true;
            }
        }
        return FoundConditional;
    };
    QString Condition;
    qint32 Parent = -1;
    bool More = RegisterLevel(List, -1, Condition, Parent);
    // Nested conditions, bounded so that a condition that names itself cannot loop.
    for (int Depth = 0; More && Depth < 32; ++Depth) {
        TFunctionDescrs Inner;
        // With dataset_sum_ex(1, D, 'A', 'A > dataset_avg(1, D, ''A'')') the sum is registered
        // first with parent -1. Its condition is then searched as an expression of its own, and
        // the average found there is registered under the sum.
        FCalculator->ListFunctionParams(QStringLiteral("kst_expr(") + Condition + u')', AggregateFunctions, {}, {},
                                        true, true, Inner);
        if (Inner.isEmpty())
            break;
        QString NextCondition;
        qint32 NextParent = Parent;
        More = RegisterLevel(Inner, Parent, NextCondition, NextParent);
        Condition = NextCondition;
        Parent = NextParent;
    }
}

// ---------------------------------------------------------------------------------------------
// Rows

namespace {
// A date-time format for a value with SubMsUs microseconds beyond its millisecond: the
// three-digit millisecond element ("zzz", outside quoted text) is followed by the microsecond
// digits as literal text, so that a format that shows milliseconds shows all six digits. A
// format without that element is returned unchanged (its value is rounded as it says).
QString WithMicroseconds(const QString& Format, int SubMsUs)
{
    if (SubMsUs <= 0)
        return Format;
    QChar Quote;
    for (qsizetype I = 0; I < Format.size(); ++I) {
        const QChar C = Format.at(I);
        if (!Quote.isNull()) {
            if (C == Quote)
                Quote = QChar();
            continue;
        }
        if (C == u'\'' || C == u'"') {
            Quote = C;
            continue;
        }
        // For 45 microseconds "ss.zzz" becomes "ss.zzz" followed by the quoted text 045, so 15.123
        // seconds are shown as 15.123045. Padding to three digits is what keeps 45 from reading as
        // 450. Only the first such element is extended.
        if ((C == u'z' || C == u'Z') && Format.mid(I, 3).compare(QLatin1String("zzz"), Qt::CaseInsensitive) == 0)
            return Format.left(I + 3) + u'"' + QString::number(SubMsUs).rightJustified(3, u'0') + u'"' + Format.mid(I + 3);
    }
    return Format;
}
} // namespace

QString TKMExport::GetFieldText(const TField& Field)
{
    const TFieldType T = Field.DataType();
    // Binary fields and memos that are not included leave here, before the date formats and the
    // trimming. Hexadecimal text is made for the two plain byte types only.
    if ((IsMemoType(T) && !FIncludeMemo) || IsBinaryType(T)) {
        if (Field.IsNull())
            return QString();
        if ((T == ftBytes || T == ftVarBytes) && FBytesAsHexStr)
            return BytesToHexStr(Field.AsBytes());
        return Field.AsString();
    }
    if (Field.IsNull())
        return QString();
    QString S;
    const kmdb::TCell Cell = Field.Cell();
    const int Us = Cell.Kind == kmdb::TStoreKind::DateTime ? Cell.Us : 0;
    if (T == ftDate && !FDateFormat.isEmpty())
        S = FormatDateTime(FDateFormat, Field.AsDateTime());
    else if (T == ftTime && !FTimeFormat.isEmpty())
        S = FormatDateTime(FTimeFormat, Field.AsDateTime());
    else if (T == ftDateTime && !FDateTimeFormat.isEmpty())
        S = FormatDateTime(WithMicroseconds(FDateTimeFormat, Us), Field.AsDateTime());
    else if ((T == ftTimeStamp || T == ftOraTimeStamp) && !FTimeStampFormat.isEmpty())
        S = FormatDateTime(WithMicroseconds(FTimeStampFormat, Us), Field.AsDateTime());
    else
        S = Field.AsString();
    // Blanks only are cut, tabs and line ends stay. A value of nothing but blanks becomes empty.
    if (FTrimTrailingSpaces && IsStringType(T)) {
        qsizetype E = S.size();
        while (E > 0 && S[E - 1] == u' ')
            --E;
        S.truncate(E);
    }
    return S;
}

bool TKMExport::FieldTextIsPlain(TFieldType T, bool& Trims) const
{
    // Tells whether GetFieldText would return AsString unchanged, apart from the trimming reported
    // in Trims. The conditions mirror that method, so a new format option there has to be added
    // here too.
    Trims = FTrimTrailingSpaces && IsStringType(T);
    if ((IsMemoType(T) && !FIncludeMemo) || IsBinaryType(T))
        return false;
    return !(T == ftDate && !FDateFormat.isEmpty()) && !(T == ftTime && !FTimeFormat.isEmpty()) &&
           !(T == ftDateTime && !FDateTimeFormat.isEmpty()) &&
           !((T == ftTimeStamp || T == ftOraTimeStamp) && !FTimeStampFormat.isEmpty());
}

qint32 TKMExport::GetColumnWidth(qint32 MappingIndex) const
{
    // The same default width serves every column that has no counterpart in a grid, calculated
    // ones included.
    if (!FDBGrid || MappingIndex < 0 || MappingIndex >= FMappings->Count())
        return 88;
    const TFieldMapping* M = FMappings->GetItem(MappingIndex);
    if (M->SrcIsExpression())
        return 88;
    const int C = FDBGrid->ColIndexByName(M->SrcFieldName());
    return C >= 0 ? FDBGrid->ColumnWidth(C) : 88;
}

void TKMExport::WriteRowData(bool NoFlush, qint32 RowIndex, bool CountRow)
{
    Q_UNUSED(RowIndex);
    // Has to be read before the level is set to elCell, which would hide that this is the totals
    // row.
    const bool IsTotals = FExportLevel == elTotals;
    const TExportLevel SavedLevel = FExportLevel;
    FExportLevel = elCell;
    try {
        TDataSet* DS = FSrcDataset;
        // The record is handed to the statistics before its first cell, so the expressions of this
        // row are calculated after it was taken in.
        if (!IsTotals && CountRow && FDBStats)
            FDBStats->FillAll(FCalculator.get(), 0, true, true);
        // Records placed side by side share a colour: with FDestCols 3, records 0 to 2 get none
        // and 3 to 5 the alternate one. The division needs FDestCols to be at least 1.
        const qint32 RowColor = ((FRowsExported / FDestCols) % 2 == 1 && FAlternateRowColor != kmExportNoColor)
            ? FAlternateRowColor : kmExportNoColor;
        for (int I = 0; I < FMappings->Count(); ++I) {
            TFieldMapping* M = FMappings->GetItem(I);
            QString N = M->SrcFieldName();
            const bool Quoted = N.size() > 1 && IsQuotedWith(N, u'"');
            const TField* Field = nullptr;
            int GridCol = -1;
            const bool IsExpr = (IsTotals && !M->TrgTotalsExpression().isEmpty()) || M->SrcIsExpression();
            if (FDBGrid) {
                FCellParams = TDBGridCellParams();
                FCellParams.BackColor = kmExportWhite;
            } else {
                // Without a grid nothing changes the font: the cell keeps the one it has
                // (making a font for every cell is a good part of a large export's time).
                FCellParams.Text.clear();
                FCellParams.DataType = ftUnknown;
                FCellParams.BackColor = kmExportWhite;
                FCellParams.Alignment = taLeftJustify;
                FCellParams.State = 0;
            }
            // A totals cell over a plain field still looks up the field, because its type decides
            // the alignment and whether the result may count as a number.
            if (!IsExpr || (IsTotals && !M->SrcIsExpression())) {
                QString Found;
                if (FDBGrid) {
                    GridCol = FDBGrid->ColIndexByName(N);
                    if (GridCol < 0 && Quoted)
                        GridCol = FDBGrid->ColIndexByName(StripDoubleQuotes(N));
                    if (GridCol >= 0) {
                        Found = FDBGrid->ColumnFieldName(GridCol);
                        Field = DS ? DS->FindField(Found) : nullptr;
                    }
                } else if (DS) {
                    // Looked up by name once a run; the fields stay while the data set is open.
                    if (size_t(I) < FRunFields.size() && FRunFields[size_t(I)].first == N) {
                        Field = FRunFields[size_t(I)].second;
                    } else {
                        Field = DS->FindField(N);
                        if (!Field && Quoted)
                            Field = DS->FindField(StripDoubleQuotes(N));
                    }
                    if (Field) {
                        Found = Field->FieldName();
                        if (FRunFields.size() <= size_t(I))
                            FRunFields.resize(size_t(I) + 1);
                        FRunFields[size_t(I)] = {Found, Field};
                    }
                }
                if (Found.isEmpty())
                    throw Exception(UnknownSourceFieldMessage(N));
                if (Found != M->FSrcFieldName)
                    M->FSrcFieldName = Found;
                N = Found;
            }
            // Looks of the cell.
            if (!FDBGrid || IsExpr) {
                if (FDBGrid) {
                    FCellParams.Font = FDBGrid->GridFont();
                    FCellParams.BackColor = FDBGrid->GridColor();
                } else {
                    FCellParams.BackColor = kmExportWhite;
                }
                const bool Right = Field ? IsNumericKind(Field->DataType()) : IsNumericFieldType(M->SrcFieldType());
                FCellParams.Alignment = Right ? taRightJustify : taLeftJustify;
            } else if (GridCol >= 0) {
                FDBGrid->ColumnCellLooks(GridCol, FCellParams);
            }
            // Value.
            if (IsExpr) {
                const QString Expr = IsTotals && !M->TrgTotalsExpression().isEmpty() ? M->TrgTotalsExpression() : N;
                FCellParams.DataType = IsTotals ? ExpressionFieldType(M->TrgTotalsExpression()) : M->SrcFieldType();
                QString ErrMsg;
                bool Cancel = false;
                QChar Kind;
                FCellParams.Text = CalcExpression(Expr, ErrMsg, Cancel, Kind);
                if (!ErrMsg.isEmpty() || Cancel)
                    throw Exception(InvalidExpressionMessage(Expr, ErrMsg));
                // A totals result without a definite type becomes a number if it reads as one:
                // "12,5" with a decimal comma is tested as "12.5". The cell text itself keeps its
                // comma, and over a non-numeric source field the type stays as it is.
                if (IsTotals && (FCellParams.DataType == ftUnknown || FCellParams.DataType == ftString)) {
                    QString Num = FCellParams.Text;
                    const QString Sep = QString(UserFormatSettings().DecimalSeparator);
                    const qsizetype P = Num.indexOf(Sep);
                    if (P >= 0 && Sep != u".")
                        Num.replace(P, Sep.size(), u'.');
                    if (kmCalculator::IsNumeric(Num, true) && (!Field || IsNumericKind(Field->DataType())))
                        FCellParams.DataType = ftFloat;
                }
            } else {
                FCellParams.DataType = ftUnknown;
                // In the totals row, a column without a totals expression and with a plain source
                // field stays empty.
                FCellParams.Text = IsTotals || !Field ? QString() : GetFieldText(*Field);
            }
            // Remembered to notice a colour that the grid sets in GetCellParams; the alternate row
            // colour is applied only where the grid has not chosen one.
            const qint32 BackSet = FCellParams.BackColor;
            if (FDBGrid && GridCol >= 0 && !IsExpr && !IsTotals) {
                FDBGrid->GetCellParams(GridCol, FCellParams);
                // A null value stays empty even if the grid supplied a text for it.
                if (Field && Field->IsNull())
                    FCellParams.Text.clear();
            }
            if (RowColor != kmExportNoColor && FCellParams.BackColor == BackSet)
                FCellParams.BackColor = RowColor;
            QString T = FCellParams.Text;
            // Outside the row loop this fills up an incomplete line of records: 7 records at
            // FDestCols 3 leave 7 % 3 = 1, so the cells are written empty. The count at the end
            // does not go up for such a filler.
            if (!IsTotals && !FInProgress && FRowsExported % FDestCols != 0)
                T.clear();
            if (FColSizes && !FColSizes->isEmpty()) {
                const QString& First = FColSizes->first();
                qint32 Width = -1;
                // The search starts at the second character, so an "=" needs a name before it to
                // make the list one of "NAME=width" entries.
                if (First.indexOf(u'=', 1) < 0) {
                    if (I < FColSizes->size())
                        Width = FColSizes->at(I).toInt();
                } else if (Field) {
                    for (const QString& E : *FColSizes) {
                        const qsizetype Eq = E.indexOf(u'=');
                        if (Eq > 0 && E.left(Eq).compare(Field->FieldName(), Qt::CaseInsensitive) == 0) {
                            Width = E.mid(Eq + 1).toInt();
                            break;
                        }
                    }
                }
                // Width stays -1 when no entry applies, and the text is then left at its length.
                if (Width >= 0)
                    T = FitToCharWidth(T, Width);
            }
            FCellParams.Text = T;
            // Calculated and totals cells are passed with column -1, so an implementation has to
            // go by the mapping index for them.
            WriteCell((IsExpr || IsTotals) ? -1 : GridCol, I, IsTotals);
        }
        if (!IsTotals && CountRow) {
            if (FInProgress || FRowsExported % FDestCols == 0)
                ++FRowsExported;
        }
    } catch (...) {
        // Puts the level of the caller back before the error travels on, as HandleRowError and the
        // flush depend on it.
        FExportLevel = SavedLevel;
        throw;
    }
    FExportLevel = SavedLevel;
    if (!NoFlush)
        FlushIfNeeded(FErrorHandlingType == ehtIgnore || FErrorHandlingType == ehtPrompt);
}

void TKMExport::SaveCellToFile(int Column, qint32 MappingIndex, QString& FileName)
{
    Q_UNUSED(Column);
    // An empty name on return means that no file was written for the cell. The method takes the
    // text from FCellParams, so it has to be called while that cell is the current one.
    FileName.clear();
    if (MappingIndex < 0 || MappingIndex >= FMappings->Count())
        return;
    const TFieldMapping* M = FMappings->GetItem(MappingIndex);
    if (M->TrgFileName().isEmpty())
        return;
    if (M->TrgFileIsExpression()) {
        QString ErrMsg;
        bool Cancel = false;
        QChar Kind;
        const QString Name = CalcExpression(M->TrgFileName(), ErrMsg, Cancel, Kind);
        if (!ErrMsg.isEmpty() || Cancel)
            throw Exception(InvalidExpressionMessage(M->TrgFileName(), ErrMsg));
        // A name built from data stays a plain name inside the folder of the export target.
        const QString Plain = PlainFileName(Name);
        // A calculated name without a usable last part writes no file and raises no error.
        if (Plain.isEmpty())
            return;
        const QString Folder = FExportFileName.isEmpty() ? QString() : QFileInfo(FExportFileName).absolutePath();
        FileName = Folder.isEmpty() ? Plain : QDir(Folder).filePath(Plain);
    } else {
        // A fixed name from the mapping is used as written, folders included; the reduction to a
        // plain name applies to calculated ones.
        FileName = M->TrgFileName();
    }
    TDataSet* DS = FSrcDataset;
    const TField* Field = nullptr;
    if (!M->SrcIsExpression() && DS) {
        if (FDBGrid && Column >= 0)
            Field = DS->FindField(FDBGrid->ColumnFieldName(Column));
        else
            Field = DS->FindField(M->SrcFieldName());
    }
    if (Field && IsBinaryBlobFieldType(Field->DataType())) {
        const QByteArray Bytes = Field->AsBytes();
        const QImage Image = QImage::fromData(Bytes);
        const QString Suffix = QFileInfo(FileName).suffix().toLower();
        QFile F(FileName);
        // The picture is saved in the format its extension asks for, so BMP data under a name
        // ending in .png becomes a PNG file. If that fails, the same file is opened anew and gets
        // the raw bytes.
        if (!Image.isNull() && !Suffix.isEmpty() && Image.save(FileName))
            return;
        // Not a picture, a picture without a usable extension, or text-like content: the bytes
        // as they are.
        if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate) || F.write(Bytes) != Bytes.size())
            throw EFCreateError(CannotCreateFileMessage(FileName, F.errorString()));
        return;
    }
    // Other content is written as UTF-8, whatever encoding the export itself uses.
    WriteTextToFile(FileName, TEncoding::UTF8(), FCellParams.Text);
}

bool TKMExport::CanReadSourceForwardOnly() const
{
    const TDataSet* DS = FSrcDataset;
    // Forward-only reading allows a single pass from the first record and no way back. That
    // excludes a grid, a parent, any range but rrAll and a source shown by controls. Calculated
    // columns and totals are excluded too, as their functions may need more than the current
    // record.
    return DS && DS->Active() && !FParent && !FDBGrid && FRecordRange == rrAll && !IsUniDirectional(*DS) &&
           !DS->IsFetchedAll() && !IsShownByControls(*DS) && !FMappings->HasExpressions() &&
           !FMappings->HasTargetTotalsExpressions();
}

void TKMExport::RunReadingSourceForwardOnly(const std::function<void()>& Body, bool Allowed)
{
    if (!Allowed || !CanReadSourceForwardOnly()) {
        Body();
        return;
    }
    // A guarded pointer, because Body may destroy the data set; the clean-up below then finds null
    // and does nothing.
    const QPointer<TDataSet> DS = FSrcDataset;
    SetUniDirectional(*DS, true);
    // Afterwards the source is opened again, so that it stands on its first record as before
    // and a later run (or anything else) can read it from the start.
    const auto Restore = qScopeGuard([DS] {
        if (!DS)
            return;
        SetUniDirectional(*DS, false);
        // A source still at its beginning needs no reopening. The guard also runs when Body
        // raises, and an exception leaving it would end the program, which is why errors of Close
        // and Open are caught inside.
        if (DS->Active() && !DS->Bof()) {
            try {
                DS->Close();
                DS->Open();
            } catch (const std::exception&) {
                // The run's own result stands; the source stays closed.
            }
        }
    });
    Body();
}

void TKMExport::SaveSourcePosition()
{
    if (FDBGrid) {
        FDBGrid->SaveBookmark();
        return;
    }
    // The old bookmark is dropped first, so for an empty or closed source the flag stays false and
    // RestoreSourcePosition moves nothing.
    FTempBookmark.clear();
    FHasTempBookmark = false;
    if (FSrcDataset && FSrcDataset->Active() && !FSrcDataset->IsEmpty()) {
        FTempBookmark = FSrcDataset->GetBookmark();
        FHasTempBookmark = true;
    }
}

void TKMExport::RestoreSourcePosition()
{
    if (FDBGrid) {
        FDBGrid->RestoreBookmark();
        return;
    }
    // The record may have gone during the run, so the bookmark is tested before the jump; if it is
    // no longer valid, the cursor stays where the export ended.
    if (FHasTempBookmark && FSrcDataset && FSrcDataset->Active() && !FSrcDataset->IsEmpty()
        && FSrcDataset->BookmarkValid(FTempBookmark))
        FSrcDataset->GotoBookmark(FTempBookmark);
    FTempBookmark.clear();
    // Cleared in every case without a grid, so the destructor does not free a bookmark that is no
    // longer held.
    FHasTempBookmark = false;
}
