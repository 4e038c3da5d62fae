/*
 * Copies the rows of a source data set into a database table, by SQL statements or through a
 * target data set. TKMExport2DB runs the flow: ExportToDB opens the target and prepares
 * statements, RunRows walks the source, and ExportCurrentRow writes a row at once or collects it
 * for FlushPendingRows, which sends a group together. TKMExportDBConnTarget adds connection,
 * transactions, savepoints and prepared queries; TKMExportADO and TKMExportIB add connecting and
 * value binding. Connect, CreateTarget and ExportToDB have to run in that order. FSQLParams,
 * FParamSlot and FReplaySlot tie the steps together by saying which values go where.
 */
#include "kmExport_DB.h"
#include "kmExport_DB_OdbcRows.h"
#include "kmExport_DB_PgCopy.h"
#include "kmExportTargetTypes.h"
#include "kmExport_SQL.h"

#include "KMStrUtils.h"
#include "KMTblUtils.h"
#include "kmADOUtils.h"
#include "kmADOUtils_Tables.h"
#include "KMSQLParser.h"
#include "kmCrypt.h"
#include "kmDBConnect.h"
#include "kmDBConnection.h"
#include "kmDBDataSet.h"
#include "kmException.h"
#include "kmLang.h"
#include "kmRtlFormat.h"

#include <QBuffer>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDriver>

namespace {
// When a generated text holds this mark, WriteRowData runs the part before it and goes on to the
// part behind it only if the first one changed no row.
const QString RowBreak = QStringLiteral("<kmExportRowBreak>");
const QString AggregateFunctions = QStringLiteral(
    "dataset_row_count,dataset_row_count_ex,dataset_min,dataset_max,dataset_sum,dataset_avg,dataset_count,"
    "dataset_min_ex,dataset_max_ex,dataset_sum_ex,dataset_avg_ex,dataset_count_ex,");
const QString ProtectedPrefix = QStringLiteral("KMP:");

[[maybe_unused]] const bool Registered = [] {
    RegisterClasses<TKMExport2DB>();
    RegisterClasses<TKMExportADO>();
    RegisterClasses<TKMExportIB>();
    return true;
}();

QString ErrorText(const std::exception& E)
{
    return QString::fromUtf8(E.what());
}

// A login value as streamed: protected for the current user; empty stays empty.
QString ProtectLogin(const QString& V)
{
    return V.isEmpty() ? QString() : ProtectedPrefix + ProtectString(V, ConnectionPasswordEntropy());
}

QString UnprotectLogin(const QString& V)
{
    if (!V.startsWith(ProtectedPrefix))
        return V;  // written by hand into a settings file
    QString R;
    // A prefixed value that cannot be unprotected comes back empty, so the protected text itself
    // is not used as a login.
    return TryUnprotectString(V.mid(ProtectedPrefix.size()), ConnectionPasswordEntropy(), R) ? R : QString();
}

// Comma-separated items; double quotes enclose an item that holds commas.
QStringList SplitCommaText(const QString& Text)
{
    // The quotes only switch the meaning of commas and are dropped: A,"B,C",D gives A, then B,C,
    // then D. An empty text gives one empty item, which SetKeyFieldsCommaSeparated filters out.
    QStringList Items;
    QString Cur;
    bool InQuote = false;
    for (const QChar C : Text) {
        if (C == u'"')
            InQuote = !InQuote;
        else if (C == u',' && !InQuote) {
            Items << Cur;
            Cur.clear();
        } else
            Cur += C;
    }
    Items << Cur;
    return Items;
}

// A value in the type of its target column where the source gives it in another form (texts
// of dates from SQLite, 0 and 1 for a Boolean): drivers bind a parameter by its value's type.
QVariant ValueForTarget(const QVariant& V, TFieldType T)
{
    // Null has to leave before the conversions, because toLongLong would turn it into 0 and a
    // Boolean target would receive false instead of null.
    if (V.isNull() || !V.isValid())
        return V;
    const int Id = V.metaType().id();
    switch (T) {
    case ftBoolean:
        if (Id == QMetaType::QString) {
            const QString S = V.toString().trimmed().toLower();
            // Besides the words, a nonzero whole number counts as true, so "1" and "-1" are true.
            // Text that is no number converts to 0, so "no" and "abc" are false.
            return QVariant(S == u"true" || S == u"t" || S == u"y" || S == u"yes" || (S.toLongLong() != 0));
        }
        return Id == QMetaType::Bool ? V : QVariant(V.toLongLong() != 0);
    case ftDate:
        if (Id == QMetaType::QString) {
            // Ten characters hold the year, month and day of an ISO text; a time behind them is
            // cut off. A text that does not parse goes on unchanged.
            const QDate D = QDate::fromString(V.toString().left(10), Qt::ISODate);
            return D.isValid() ? QVariant(D) : V;
        }
        if (Id == QMetaType::QDateTime)
            return V.toDateTime().date();
        return V;
    case ftDateTime:
    case ftTimeStamp:
        if (Id == QMetaType::QString) {
            QString S = V.toString().trimmed();
            S.replace(u' ', u'T');
            const QDateTime D = QDateTime::fromString(S, Qt::ISODateWithMs);
            return D.isValid() ? QVariant(D) : V;
        }
        if (Id == QMetaType::QDate)
            return QDateTime(V.toDate(), QTime(0, 0));
        return V;
    case ftTime:
        if (Id == QMetaType::QString) {
            const QTime D = QTime::fromString(V.toString().trimmed(), Qt::ISODateWithMs);
            return D.isValid() ? QVariant(D) : V;
        }
        return V;
    default:
        return V;
    }
}

// A statement as a server takes it: without blanks around it and without a closing ";".
QString StatementText(QString S)
{
    S = S.trimmed();
    // The loop takes off several closing semicolons, also with blanks between them: "X; ;" becomes
    // "X;" and then "X".
    while (S.endsWith(u';'))
        S = S.left(S.size() - 1).trimmed();
    return S;
}

// The generator's error policy cancels on the first error; its cancellation is an ordinary
// error of this export's row.
template <class F> void RunGenerator(F&& Body)
{
    try {
        Body();
    } catch (const EExportCancelled& E) {
        // As EExportCancelled it would pass through the handlers that rethrow cancellations and
        // end the whole export. As a plain Exception it reaches HandleRowError, which applies the
        // error policy of this export to the row.
        throw Exception(QString::fromUtf8(E.what()));
    }
}
} // namespace

// =============================================================================================
// TKMExport2DB

TKMExport2DB::TKMExport2DB(QObject* Parent) : TKMExport(Parent)
{
    FConnectionAttrs = new TConnectionAttrs();
}

TKMExport2DB::~TKMExport2DB()
{
    delete FConnectionAttrs;
}

QString TKMExport2DB::GetDescription() const
{
    return DBDrvDisplayName(FTargetDatabaseType);
}

void TKMExport2DB::SetConnectionAttrs(TConnectionAttrs* V)
{
    // Only the content is assigned; the object passed in stays the caller's, and the own one lives
    // until the destructor deletes it. Null is ignored.
    if (V && V != FConnectionAttrs)
        FConnectionAttrs->Assign(V);
}

QString TKMExport2DB::StoredUserName() const
{
    return ProtectLogin(FUserName);
}

void TKMExport2DB::SetStoredUserName(const QString& V)
{
    FUserName = UnprotectLogin(V);
}

QString TKMExport2DB::StoredPassword() const
{
    return ProtectLogin(FPassword);
}

void TKMExport2DB::SetStoredPassword(const QString& V)
{
    FPassword = UnprotectLogin(V);
}

void TKMExport2DB::SetKeyFieldsCommaSeparated(const QString& Value)
{
    FKeyFields.clear();
    for (const QString& K : SplitCommaText(Value))
        if (!K.trimmed().isEmpty())
            FKeyFields << K.trimmed();
}

void TKMExport2DB::ExecSQL(const QString& SQLText, qint32& ARowsAffected, qint32 ArrayDMLIndex)
{
    Q_UNUSED(SQLText);
    Q_UNUSED(ArrayDMLIndex);
    ARowsAffected = 0;
}

void TKMExport2DB::PrepareParameterizedQuery(const QString& SQLText)
{
    Q_UNUSED(SQLText);
}

void TKMExport2DB::FillQueryParams(qint32 ArrayDMLIndex)
{
    Q_UNUSED(ArrayDMLIndex);
}

// Field lookups in the target data set go by bare names, while mappings may hold quoted ones.
// Quotes are removed only when they are of the style of the target kind, so a quote character of
// another style stays part of the name.
QString TKMExport2DB::UnquotedTargetName(const QString& Name) const
{
    const TQuoteStyle Style = DBDrvQuoteStyle(FTargetDatabaseType, GetTargetDBE() != dbtADO);
    if (IsQuotedIdentifier(Name, Style))
        return UnquoteIdentifier(Name, Style);
    return Name;
}

QString TKMExport2DB::QuotedTargetTableName() const
{
    return QuoteObjectName(QStringLiteral("TABLE"), FTargetTableName, FTargetDatabaseType, GetTargetDBE());
}

void TKMExport2DB::WriteTargetLog(const QString& Text)
{
    if (QTextStream* W = LogFileWriter())
        WriteLogText(QString(),
                     QDateTime::currentDateTime().toString(QLocale().dateTimeFormat(QLocale::ShortFormat)) + u' ' + Text
                         + QStringLiteral("\r\n"),
                     true, W);
}

void TKMExport2DB::CheckMappings()
{
    TDataSet* DS = SrcDataset();
    TFieldMappings* Maps = Mappings();
    // Runs once per state of the mappings: a caller that changes the database kind has to call
    // SetChecked(false) first, as the connection code does, or the old target types stay. Without
    // an active source there are no field types to work from, so nothing is marked as checked.
    if (Maps->Checked() || !DS || !DS->Active())
        return;
    if (Maps->Count() > 0)
        Maps->CheckForInvalid();
    else
        AddDefaultMappings(Maps, [](TFieldMapping& M, const QString&, const QString&, const TField* F) {
            if (F) {
                M.SetSrcFieldType(F->DataType());
                M.SetTrgFieldType(F->DataType());
            }
        });
    // A file name as target table tells the kind of a desktop target.
    if (FTargetDatabaseType == ddBdeStd && FTargetTableName.indexOf(u'.', 1) > 0) {
        // The search for the dot begins at index 1, so a name that merely starts with a dot has no
        // extension. orders.CSV gives .csv and so ddASCII; an unknown extension leaves the kind as
        // it is.
        const QString Ext = FTargetTableName.mid(FTargetTableName.lastIndexOf(u'.')).toLower();
        TDBDrv Kind = FTargetDatabaseType;
        if (Ext == u".txt" || Ext == u".csv")
            Kind = ddASCII;
        else if (Ext == u".dbf")
            Kind = ddDBASE;
        else if (Ext == u".db")
            Kind = ddPDOX;
        if (Kind != FTargetDatabaseType) {
            FTargetDatabaseType = Kind;
            Maps->SetTargetDbDrv(Kind);
        }
    }
    InitializeFieldMappingExpressions(Maps);
    InitMappingTargetTypes(Maps, DS, nullptr, false, GetTargetDBE(), FTargetDatabaseType,
                           FieldMappingsTargetBuilding());
    if (MappingsOverride() && MappingsOverride()->Count() > 0) {
        InitializeFieldMappingExpressions(MappingsOverride());
        InitMappingTargetTypes(MappingsOverride(), DS, nullptr, false, GetTargetDBE(), FTargetDatabaseType, fmbAuto);
        ApplyMappingsOverride();
    }
    Maps->SetChecked(true);
}

void TKMExport2DB::WriteFooter()
{
    if (OnBeforeWriteFooter)
        OnBeforeWriteFooter(this);
}

// SQL Server keeps this setting per session and allows it for one table at a time, so it has to go
// off again after the rows. Switching off also clears FIdentityInsert, which makes the later
// checks of that flag skip a second switch. ExecSQL gets real text and index -1, so the prepared
// statement is left alone.
void TKMExport2DB::SwitchIdentityInsert(bool On)
{
    const QString SQL = QStringLiteral("SET IDENTITY_INSERT ") + QuotedTargetTableName()
        + (On ? QStringLiteral(" ON") : QStringLiteral(" OFF"));
    qint32 Rows = 0;
    ExecSQL(SQL, Rows, -1);
    if (!On)
        FIdentityInsert = false;
    WriteTargetLog(SQL);
}

// Runs one export: open the target, write the header, move the rows inside a transaction, write
// the footer. The handlers around the rows undo their own part and throw again; the outermost one
// passes cancellations on and gives other errors to HandleRowError, with the number of the source
// row that was reached.
void TKMExport2DB::ExportToDB(TDataSet* Dataset)
{
    FCurrentSrcRowNum = 0;
    FBatchIndex = -1;
    TDataSet* DS = SrcDataset();
    try {
        FExportLevel = elOpenTarget;
        OpenTarget();
        if (Dataset)
            FTargetDataset = Dataset;
        if (FTargetDatabaseType == ddBdeStd || FTargetDatabaseType == ddUnknown)
            FTargetDatabaseType = CheckTargetDatabaseType();
        FExportLevel = elHeader;
        WriteHeader();
        FInnerExport2SQL.reset();
        FInnerStringStream.reset();
        // emCreate and emReplace only make the table, so they move no rows. MaxRows 0 also means
        // no rows, while a negative value sets no limit, since RunRows tests for values above 0.
        if (MaxRows() != 0 && ExportMode() != emCreate && ExportMode() != emReplace && DS && DS->Active()
            && !DS->IsEmpty()) {
            DS->DisableControls();
            SaveSourcePosition();
            SetInProgress(true);
            // Runs after success and after failure, so that source position, controls and prepared
            // statements are put back either way. FRowsAffected is set to the committed count:
            // rows that were rolled back do not appear in the result.
            auto Finish = [&] {
                FRowsAffected = quint32(FCommittedRowCount);
                SetInProgress(false);
                RestoreSourcePosition();
                DS->EnableControls();
                if (FSQLCommandExport) {
                    FSQLParams.clear();
                    FInnerExport2SQL.reset();
                    FInnerStringStream.reset();
                }
                UnprepareStatement();
                FPendingRows.clear();
                FMultiRows = 1;
                FReplayKeptRows = false;
            };
            try {
                if (Mappings()->HasExpressions()) {
                    FExportLevel = elCalcPreparation;
                    if (CreateCalculator()) {
                        TFunctionDescrs List;
                        for (int I = 0; I < Mappings()->Count(); ++I) {
                            const TFieldMapping* M = Mappings()->GetItem(I);
                            if (M->SrcIsExpression())
                                Calculator()->ListFunctionParams(M->SrcFieldName(), AggregateFunctions, {}, {}, true,
                                                                 true, List);
                        }
                        if (!List.isEmpty())
                            PrepareStatistics(List);
                    }
                }
                if (FUseInternalBatchMove) {
                    ExportToDBBatchMove();
                } else {
                    // The order is: on, transaction, rows, commit or rollback, off. The switch
                    // back therefore stands in the handler as well as after it, and it tests the
                    // flag again because WriteCell may have switched off already.
                    if (FIdentityInsert)
                        SwitchIdentityInsert(true);
                    try {
                        if (FSQLCommandExport)
                            PrepareStatements();
                        // A failing group is written again from the rows the target kept,
                        // unless the record logs must see each row's values again.
                        FReplayKeptRows = FMultiRows > 1 && KeepsGroupRows()
                                          && (RecordLogFileName().isEmpty() || RecordLogExpression().isEmpty())
                                          && (BadRecordLogFileName().isEmpty() || BadRecordLogExpression().isEmpty());
                        StartTransaction();
                        try {
                            // Rows are read once, in order, when each is written by the
                            // prepared statement as it comes, or when a failing group is
                            // written again from the kept rows (otherwise a failed multi-row
                            // statement visits its rows again; generated statements read the
                            // source through an export of their own).
                            RunReadingSourceForwardOnly([this] { RunRows(); },
                                                        (FMultiRows <= 1 && FSQLCommandExport && FUseParameterizedQueries)
                                                            || (FReplayKeptRows && SourceMayStreamBeside()));
                            // The last group is seldom full: with groups of 100 and 250 rows, two
                            // groups went out during the loop and 50 rows are still waiting. They
                            // have to go before CheckCommit.
                            FlushPendingRows();
                            // FBatchIndex is -1 when the last batch ended exactly with the last
                            // row. Otherwise a closing call is made that carries no row, and
                            // FFinalizingLastBatch makes the row methods treat it so: it is
                            // neither counted as a source row nor logged.
                            if (FUseBatchMode && FBatchIndex != -1) {
                                FFinalizingLastBatch = true;
                                ExportCurrentRow(true);
                                FFinalizingLastBatch = false;
                            }
                            CheckCommit();
                        } catch (...) {
                            FFinalizingLastBatch = false;
                            FPendingRows.clear();
                            CheckRollback();
                            throw;
                        }
                    } catch (...) {
                        if (FIdentityInsert) {
                            try {
                                SwitchIdentityInsert(false);
                            } catch (const std::exception&) {
                                // The first error is the one to report.
                            }
                        }
                        throw;
                    }
                    if (FIdentityInsert)
                        SwitchIdentityInsert(false);
                }
            } catch (...) {
                Finish();
                throw;
            }
            Finish();
        }
        FExportLevel = elFooter;
        WriteFooter();
    } catch (const EExportCancelled&) {
        throw;
    } catch (const std::exception& E) {
        bool Skip = false;
        HandleRowError(ErrorText(E), ExportFileName(), FCurrentSrcRowNum, Skip, true);
    }
    if (TableMappings() && MultiExportItemIndex() > -1 && MultiExportItemIndex() < TableMappings()->Count())
        TableMappings()->GetItem(MultiExportItemIndex())->SetExported(true);
}

void TKMExport2DB::RunRows()
{
    TDataSet* DS = SrcDataset();
    // RowsExported leaves out failed rows, so with MaxRows 10 and two failures among rows written
    // one by one, twelve source rows are read. InProgress is tested too, so a stop requested
    // meanwhile ends the loop after the current row.
    auto StopNow = [&] { return !InProgress() || (MaxRows() > 0 && RowsExported() == MaxRows()); };
    switch (RecordRange()) {
    case rrSelected: {
        const QList<TBookmark> Rows = DBGrid() ? DBGrid()->SelectedRows() : QList<TBookmark>();
        // No marked rows means the current record alone, not an empty export.
        if (Rows.isEmpty()) {
            if (!DS->IsEmpty())
                ExportCurrentRow(true);
            break;
        }
        for (int I = 0; I < Rows.size(); ++I) {
            if (!DS->BookmarkValid(Rows[I]))
                continue;
            DS->GotoBookmark(Rows[I]);
            ExportCurrentRow(I == Rows.size() - 1);
            DoAfterWriteRow();
            if (StopNow())
                break;
        }
        break;
    }
    case rrToFirst:
        DS->Last();
        while (!DS->Bof()) {
            ExportCurrentRow(DS->Bof());
            DoAfterWriteRow();
            if (StopNow())
                break;
            DS->Prior();
        }
        break;
    case rrAll:
    case rrToLast:
        // rrToLast starts where the source stands; only rrAll goes to the first record before.
        if (RecordRange() == rrAll)
            DS->First();
        while (!DS->Eof()) {
            ExportCurrentRow(DS->Eof());
            DoAfterWriteRow();
            if (StopNow())
                break;
            DS->Next();
        }
        break;
    }
}

void TKMExport2DB::ExportCurrentRow(bool IsLast)
{
    FExportLevel = elRow;
    FRowFailed = false;
    FRowSkipped = false;
    const bool Closing = FUseBatchMode && FFinalizingLastBatch;
    if (!Closing)
        ++FCurrentSrcRowNum;
    if (FUseBatchMode) {
        if (!Closing)
            ++FBatchIndex;
        if (IsLast)
            FEffectiveBatchSize = FBatchIndex + 1;
    }
    if (FMultiRows > 1 && !Closing) {
        BufferCurrentRow();
        return;
    }
    const qint32 ExportedBefore = RowsExported();
    WriteCurrentRow(Closing);
    if (!Closing && !FRowFailed)
        CheckCommitPoint(ExportedBefore);
}

void TKMExport2DB::WriteCurrentRow(bool Closing)
{
    // With a guard the row gets a savepoint: step 0 sets it, 1 releases it after success, 2 goes
    // back to it after a failure. Rows written earlier in the transaction then survive, and the
    // following rows can go on.
    const bool Guard = !Closing && NeedRowSavepoint();
    const qint32 ExportedBefore = RowsExported();
    try {
        if (Guard)
            RowSavepoint(0);
        WriteRowData(true, FBatchIndex, true);
        if (Guard)
            RowSavepoint(1);
    } catch (const EExportCancelled&) {
        throw;
    } catch (const std::exception& E) {
        FRowFailed = true;
        // A row that failed is not counted, whatever part of it was done.
        SetRowsExported(ExportedBefore);
        if (Guard) {
            try {
                RowSavepoint(2);
            } catch (const std::exception&) {
                // The row's own error is the one reported.
            }
        }
        if (FUseBatchMode && FBatchIndex >= FEffectiveBatchSize - 1)
            FBatchIndex = -1;
        // The error policy decides here: the call may throw and end the export, or return, and
        // then the loop goes on with FRowFailed set, which keeps the commit check away from this
        // row.
        HandleRowError(ErrorText(E), ExportFileName(), FCurrentSrcRowNum, FRowSkipped, true);
        return;
    }
    // After the last row of a batch the numbering starts again: with size 100, index 99 becomes -1
    // and the next row gets 0.
    if (FUseBatchMode && FBatchIndex >= FEffectiveBatchSize - 1)
        FBatchIndex = -1;
    if (Closing)
        return;
    WriteRecordLogLine(FCurrentSrcRowNum);
}

// The count must have grown with this row. With interval 100 and 200 rows done, a row that was not
// counted leaves the number at 200 and must not commit a second time.
void TKMExport2DB::CheckCommitPoint(qint32 ExportedBefore)
{
    // Commit point: every CommitInterval rows written.
    if (FCommitInterval > 0 && RowsExported() > ExportedBefore && RowsExported() % FCommitInterval == 0
        && CheckInTransaction()) {
        // Collected rows are already in RowsExported but not yet in the database; they belong to
        // this commit.
        FlushPendingRows();
        // Tells the commit that more rows follow; the copy over its own connection receives this
        // through AtCommitPoint. The scope guard takes the flag back even when the commit throws.
        FAtCommitPoint = true;
        const auto Done = qScopeGuard([this] { FAtCommitPoint = false; });
        CheckCommit();
        StartTransaction();
    }
}

// Puts the values of the current row into the next free slot and remembers the row for
// FlushPendingRows. A row whose values cannot be read is not added, so the next row fills the same
// slot again and the group stays without gaps. FParamSlot goes back to -1 afterwards, which stands
// for a row written alone.
void TKMExport2DB::BufferCurrentRow()
{
    const qint32 ExportedBefore = RowsExported();
    FParamSlot = qint32(FPendingRows.size());
    try {
        FillQueryParams(FParamSlot);
    } catch (const EExportCancelled&) {
        FParamSlot = -1;
        throw;
    } catch (const std::exception& E) {
        FParamSlot = -1;
        FRowFailed = true;
        HandleRowError(ErrorText(E), ExportFileName(), FCurrentSrcRowNum, FRowSkipped, true);
        return;
    }
    FParamSlot = -1;
    // A bookmark is needed only where a row has to be visited again in the source; a target that
    // keeps the values of the group is replayed from its own slots.
    FPendingRows.push_back({FCurrentSrcRowNum, FReplayKeptRows ? TBookmark() : SrcDataset()->GetBookmark()});
    // Counted now (the row loop stops by the count); a row that fails when the rows are
    // executed is taken off again.
    SetRowsExported(RowsExported() + 1);
    if (qint32(FPendingRows.size()) >= FMultiRows)
        FlushPendingRows();
    CheckCommitPoint(ExportedBefore);
}

// Sends the collected rows as one group. If that fails, nothing is reported yet: the group is
// undone and its rows are written one by one, so that a single bad row costs only itself and the
// error names the right row.
void TKMExport2DB::FlushPendingRows()
{
    if (FPendingRows.empty())
        return;
    // The group's list changes places with the emptied one of the group before, so that
    // neither is made again from nothing for every group.
    FFlushedRows.swap(FPendingRows);
    FPendingRows.clear();
    const std::vector<TPendingRow>& Rows = FFlushedRows;
    const qint32 N = qint32(Rows.size());
    const bool Guard = NeedBatchSavepoint();
    qint32 Affected = 0;
    bool Ok = true;
    try {
        if (Guard)
            RowSavepoint(0);
        ExecMultiRow(N, Affected);
        if (Guard)
            RowSavepoint(1);
    } catch (const EExportCancelled&) {
        throw;
    } catch (const std::exception&) {
        Ok = false;
        if (Guard) {
            try {
                RowSavepoint(2);
            } catch (const std::exception&) {
                // The rows are written one by one below; their errors are the ones reported.
            }
        }
    }
    TDataSet* DS = SrcDataset();
    const bool RecordLog = !RecordLogFileName().isEmpty() && !RecordLogExpression().isEmpty();
    if (Ok && !RecordLog) {
        FRowsAffected += quint32(qMax(0, Affected));
        return;
    }
    // Reached only after a failure, since FReplayKeptRows is off when a record log is in use and a
    // good group has returned above. The group is taken off the count because WriteRowData counts
    // each row again: 3000 with a group of 1000 goes back to 2000, and one bad row leaves 2999.
    if (FReplayKeptRows) {
        // Each row of the group is written again alone from the kept rows, in its slot.
        SetRowsExported(RowsExported() - N);
        const qint32 RowNum = FCurrentSrcRowNum;
        const bool Failed = FRowFailed, Skipped = FRowSkipped;
        const auto Restore = qScopeGuard([&] {
            FReplaySlot = -1;
            FCurrentSrcRowNum = RowNum;
            FRowFailed = Failed;
            FRowSkipped = Skipped;
        });
        for (qint32 I = 0; I < N; ++I) {
            if (!InProgress())
                break;
            // Tells FillQueryParams and ExecSQL to take this row from the kept values, not from
            // the source, which has moved on.
            FReplaySlot = I;
            FCurrentSrcRowNum = Rows[size_t(I)].RowNum;
            FRowFailed = false;
            FRowSkipped = false;
            WriteCurrentRow(false);
        }
        return;
    }
    // Each row is visited again (the record log and the error handling see its values).
    const TBookmark Here = DS->GetBookmark();
    const qint32 RowNum = FCurrentSrcRowNum;
    const bool Failed = FRowFailed, Skipped = FRowSkipped;
    if (Ok) {
        FRowsAffected += quint32(qMax(0, Affected));
        for (const TPendingRow& R : Rows) {
            DS->GotoBookmark(R.Bookmark);
            WriteRecordLogLine(R.RowNum);
        }
    } else {
        SetRowsExported(RowsExported() - N);
        for (const TPendingRow& R : Rows) {
            if (!InProgress())
                break;
            DS->GotoBookmark(R.Bookmark);
            FCurrentSrcRowNum = R.RowNum;
            FRowFailed = false;
            FRowSkipped = false;
            WriteCurrentRow(false);
        }
    }
    // RunRows goes on with Next from the current position, so the source has to stand where it
    // was.
    DS->GotoBookmark(Here);
    FCurrentSrcRowNum = RowNum;
    FRowFailed = Failed;
    FRowSkipped = Skipped;
}

void TKMExport2DB::WriteRowData(bool NoFlush, qint32 RowIndex, bool CountRow)
{
    Q_UNUSED(NoFlush);
    Q_UNUSED(CountRow);
    // The closing call of a batch carries no row of its own: the targets here execute every
    // row as it comes, so there is nothing left to send.
    if (FUseBatchMode && FFinalizingLastBatch)
        return;
    if (!FSQLCommandExport) {
        WriteRowThroughDataset();
        return;
    }
    if (DBStats())
        DBStats()->FillAll(Calculator(), 0, true, true);
    qint32 Rows = 0;
    if (FUseParameterizedQueries) {
        FillQueryParams(RowIndex);
        ExecSQL(QString(), Rows, RowIndex);
    } else {
        QBuffer Out;
        Out.open(QIODevice::ReadWrite);
        RunGenerator([&] { FInnerExport2SQL->ExportToStream(&Out); });
        const QString Text = QString::fromUtf8(Out.data());
        const qsizetype P = Text.indexOf(RowBreak);
        if (P >= 0) {
            ExecSQL(StatementText(Text.left(P)), Rows, -1);
            if (Rows < 1)
                ExecSQL(StatementText(Text.mid(P + RowBreak.size())), Rows, -1);
        } else {
            ExecSQL(StatementText(Text), Rows, -1);
        }
    }
    SetRowsExported(RowsExported() + 1);
    FRowsAffected += quint32(qMax(0, Rows));
}

void TKMExport2DB::PrepareStatements()
{
    const TExportMode M = ExportMode();
    // Parameters are used only for the modes listed; emAppendUpdate also needs a MERGE statement
    // on the target kind. In the other cases the flag goes off, and WriteRowData generates a
    // statement with literal values for each row. The member itself is changed, so later steps
    // read the decision from it.
    FUseParameterizedQueries = FUseParameterizedQueries
        && (M == emCreateInsert || M == emReplaceInsert || M == emEmptyInsert || M == emAppend || M == emUpdate
            || M == emDelete || (M == emAppendUpdate && DBDrvSupportsMerge(FTargetDatabaseType)));
    FUseBatchMode = FUseBatchMode && FUseParameterizedQueries;
    auto G = std::make_unique<TKMExport2SQL>();
    G->SetParent(this);
    if (DBGrid())
        G->SetDBGrid(DBGrid());
    G->SetTargetDBType(FTargetDatabaseType);
    G->SetSrcDataset(SrcDataset());
    G->SetFieldMappingsTargetBuilding(FieldMappingsTargetBuilding());
    if (MappingsOverride() && MappingsOverride()->Count() > 0) {
        auto* O = new TFieldMappings();
        O->Assign(MappingsOverride());
        G->SetMappingsOverride(O);
    }
    G->SetMappings(Mappings());
    G->SetMaxRows(1);
    G->SetTableName(FTargetTableName);
    G->SetRecordRange(rrSelected);
    G->SetIncludeInvisibleColumns(IncludeInvisibleColumns());
    G->SetSeparator(QString());
    G->SetIncludeMemo(true);
    G->SetSQLStatementType(M == emUpdate ? sttUpdate : M == emDelete ? sttDelete : M == emAppendUpdate ? sttMerge
                                                                                                      : sttInsert);
    G->SetKeyFields(FKeyFields);
    G->SetUseParameterizedQueries(FUseParameterizedQueries);
    G->SetEncoding(QStringLiteral("UTF-8"));
    G->SetIncludeBOM(false);
    // The generator must stop at its first error, so that no half-made statement is executed;
    // RunGenerator hands the error on as one of this export.
    G->SetErrorHandlingType(ehtCancel);
    G->SetTrimTrailingSpaces(TrimTrailingSpaces());
    FInnerExport2SQL = std::move(G);
    FInnerStringStream = std::make_unique<QBuffer>();
    if (FUseParameterizedQueries) {
        FInnerStringStream->open(QIODevice::ReadWrite);
        // A single run gives the statement as a template with {{{name}}} marks, which
        // BuildQueryParams turns into parameters. From then on only the values change from row to
        // row.
        RunGenerator([&] { FInnerExport2SQL->ExportToStream(FInnerStringStream.get()); });
        const QString SQL = BuildQueryParams(StatementText(QString::fromUtf8(FInnerStringStream->data())));
        if (FUseBatchMode) {
            // A commit interval takes precedence over the batch size, so that a batch does not
            // reach across a commit.
            FEffectiveBatchSize = FCommitInterval > 0 ? FCommitInterval : FBatchSize;
            WriteTargetLog(QStringLiteral("Batch size set to %1").arg(FEffectiveBatchSize));
        }
        PrepareParameterizedQuery(SQL);
        WriteTargetLog(QStringLiteral("Query prepared"));
        PrepareMultiRowStatement(SQL);
    }
}

void TKMExport2DB::PrepareMultiRowStatement(const QString& SQL)
{
    FMultiRows = 1;
    const TExportMode M = ExportMode();
    // Only plain inserts of field values, row by row as the source gives them (statistics are
    // gathered per written row, and batches of the batch mode keep their own numbering).
    if (FUseBatchMode || DBStats() || FSQLParams.empty()
        || !(M == emCreateInsert || M == emReplaceInsert || M == emEmptyInsert || M == emAppend))
        return;
    // "INSERT INTO ... VALUES (:A1, :A2, ...)" with nothing but parameters in the row tuple.
    static const QRegularExpression Values(QStringLiteral("\\bVALUES\\s*(\\((?:\\s*:A\\d+\\s*,)*\\s*:A\\d+\\s*\\))$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QString Text = StatementText(SQL);
    if (!Text.startsWith(QStringLiteral("INSERT"), Qt::CaseInsensitive))
        return;
    // The pattern ends at the end of the text and allows only :A1, :A2 and so on inside the
    // brackets. A function or literal in the tuple, or a clause after it, keeps the export on
    // single rows.
    const QRegularExpressionMatch Match = Values.match(Text);
    if (!Match.hasMatch())
        return;
    // A group must not be larger than the commit interval: limit 500 and interval 200 give 200.
    // Below 2 a group has no gain.
    qint32 Rows = MultiRowLimit(qint32(FSQLParams.size()));
    if (FCommitInterval > 0)
        Rows = qMin(Rows, FCommitInterval);
    if (Rows < 2)
        return;
    // Rows goes in by reference and may come back larger, as on the COPY path, so FMultiRows is
    // taken from it only afterwards.
    PrepareMultiRowQuery(Text.left(Match.capturedStart(1)), Match.captured(1), Rows);
    FMultiRows = Rows;
}

// Replaces the {{{name}}} marks by :A1, :A2 and so on and fills FSQLParams in the same order. A
// source field or expression that occurs again gets the parameter it already has: marks Id, Name,
// Id give A1, A2, A1. kst_expr2 stands for the expression of the mapping with index 2, counted
// from 0.
QString TKMExport2DB::BuildQueryParams(const QString& Template)
{
    FSQLParams.clear();
    TDataSet* DS = SrcDataset();
    const QString Open = QStringLiteral("{{{"), Close = QStringLiteral("}}}");
    const QString ExprTag = QStringLiteral("kst_expr");
    QList<QPair<QString, QString>> Pairs;
    qsizetype From = 0;
    for (;;) {
        const qsizetype A = Template.indexOf(Open, From);
        if (A < 0)
            break;
        const qsizetype B = Template.indexOf(Close, A + Open.size());
        if (B < 0)
            break;
        const QString Token = Template.mid(A + Open.size(), B - A - Open.size());
        From = B + Close.size();
        const bool IsExpr = Token.startsWith(ExprTag);
        const int ExprIndex = IsExpr ? Token.mid(ExprTag.size()).toInt() : -1;
        QString Name;
        for (const TSQLParam& P : FSQLParams) {
            if (P.SrcField ? P.SrcField->FieldName().toUpper() == Token.toUpper()
                           : (IsExpr && ExprIndex >= 0 && ExprIndex < Mappings()->Count()
                              && Mappings()->GetItem(ExprIndex)->SrcFieldName() == P.SrcExpression)) {
                Name = P.ParamName;
                break;
            }
        }
        if (Name.isEmpty()) {
            TSQLParam P;
            // The form A plus number is relied on by the pattern in PrepareMultiRowStatement and
            // by the renaming in NewMultiRowQuery.
            P.ParamName = QStringLiteral("A") + QString::number(FSQLParams.size() + 1);
            if (IsExpr) {
                if (ExprIndex < 0 || ExprIndex >= Mappings()->Count())
                    throw Exception(UnknownSourceFieldMessage(Token));
                TFieldMapping* M = Mappings()->GetItem(ExprIndex);
                P.SrcExpression = M->SrcFieldName();
                TFieldType T = M->SrcFieldType();
                // An expression without a known type takes the type of its target column, first
                // the field type, then the SQL type. The result is also written back to the
                // mapping as its source type.
                if (T == ftUnknown)
                    T = M->TrgFieldType() != ftUnknown ? M->TrgFieldType()
                        : !M->TrgFieldSQLType().isEmpty() ? StrToFieldType(M->TrgFieldSQLType())
                                                          : ftUnknown;
                if (T != ftUnknown && M->SrcFieldType() == ftUnknown)
                    M->SetSrcFieldType(T);
                P.TrgDatatype = T;
            } else {
                const qint32 MI = Mappings()->IndexOfSrcName(Token);
                if (MI < 0)
                    throw Exception(UnknownSourceFieldMessage(Token));
                const QString Column = UnquotedTargetName(Mappings()->GetItem(MI)->TrgFieldName());
                P.SrcField = DS ? DS->FindField(Token) : nullptr;
                if (!P.SrcField && DS && IsQuotedWith(Token, u'"'))
                    P.SrcField = DS->FindField(StripDoubleQuotes(Token));
                if (!P.SrcField)
                    throw Exception(UnknownSourceFieldMessage(Token));
                if (FTargetDataset) {
                    const TFieldDef& D = FTargetDataset->FieldDefs().Find(Column);
                    P.TrgDatatype = D.DataType();
                    if (P.TrgDatatype == ftString || P.TrgDatatype == ftWideString)
                        P.Size = D.Size();
                }
            }
            Name = P.ParamName;
            FSQLParams.push_back(P);
        }
        Pairs.append({Token, Name});
    }
    QString SQL = Template;
    // Replaced only now, after the search, since the positions found refer to the unchanged
    // template. A repeated mark is in the list twice; the second pass finds nothing left.
    for (const auto& [Token, Name] : Pairs)
        SQL.replace(Open + Token + Close, u':' + Name);
    return SQL;
}

QVariant TKMExport2DB::ParamSourceValue(const TSQLParam& P)
{
    if (P.SrcField) {
        // Decimals reach decimal, currency and text targets with all their digits; numeric
        // targets of other types take the number as before.
        const TFieldType T = P.TrgDatatype;
        const bool Exact = T == ftUnknown || T == ftBCD || T == ftFMTBcd || T == ftCurrency || T == ftString ||
                           T == ftWideString || T == ftFixedChar || T == ftFixedWideChar || T == ftMemo || T == ftWideMemo;
        return Exact ? P.SrcField->AsExactVariant() : P.SrcField->AsVariant();
    }
    QString ErrMsg;
    bool Cancel = false;
    QChar Kind;
    // The result of an expression arrives as text; fitting it to the column type is left to the
    // callers. An error or a cancel becomes an exception, so that the row fails instead of storing
    // an empty value.
    const QString Text = CalcExpression(P.SrcExpression, ErrMsg, Cancel, Kind);
    if (!ErrMsg.isEmpty() || Cancel)
        throw Exception(InvalidExpressionMessage(P.SrcExpression, ErrMsg));
    return Text;
}

// Writes one row by data set operations: find or append the target record, let the base class fill
// the cells through WriteCell, then post. An emUpdate or emDelete row without a match is counted
// as exported but not as affected.
void TKMExport2DB::WriteRowThroughDataset()
{
    TDataSet* T = FTargetDataset;
    if (!T)
        throw Exception(QStringLiteral("ExpErr-00007: ") + GetLangStrDef(60962, QStringLiteral("No target data set.")));
    if (!T->Active())
        T->Open();
    const TExportMode M = ExportMode();
    bool Deleted = false;
    if (M == emUpdate || M == emDelete || M == emAppendUpdate) {
        bool Found = false;
        // Keys are named by source field and translated to target names through the mappings.
        // Without key fields nothing is found, so emUpdate and emDelete leave the target alone and
        // emAppendUpdate appends.
        if (!FKeyFields.isEmpty()) {
            QStringList Names;
            QVariantList Values;
            for (const QString& K : FKeyFields) {
                const qint32 MI = Mappings()->IndexOfSrcName(K);
                if (MI < 0)
                    throw Exception(UnknownSourceFieldMessage(K));
                Names << UnquotedTargetName(Mappings()->GetItem(MI)->TrgFieldName());
                Values << SrcDataset()->FieldByName(K).AsExactVariant();
            }
            Found = Values.size() == 1 ? T->Locate(Names.join(u';'), Values.first())
                                       : T->Locate(Names.join(u';'), QVariant(Values));
        }
        if (Found) {
            if (M == emDelete) {
                T->Delete();
                Deleted = true;
            } else {
                T->Edit();
            }
        } else if (M == emAppendUpdate) {
            T->Append();
        }
    } else {
        T->Append();
    }
    // After a delete the data set is in no edit state, but the base class row still has to run for
    // the count; WriteCell returns at once in that mode, and Post is skipped.
    if (Deleted || T->State() == dsEdit || T->State() == dsInsert) {
        try {
            TKMExport::WriteRowData(true, -1, true);
            if (T->State() == dsEdit || T->State() == dsInsert)
                T->Post();
        } catch (...) {
            // The target is left as it was before the row.
            if (T->State() == dsEdit || T->State() == dsInsert)
                T->Cancel();
            throw;
        }
        ++FRowsAffected;
    } else {
        SetRowsExported(RowsExported() + 1);
    }
}

void TKMExport2DB::WriteCell(int Column, qint32 MappingIndex, bool IsTotals)
{
    Q_UNUSED(IsTotals);
    const TFieldMapping* M = Mappings()->GetItem(MappingIndex);
    if (M->TrgFieldName().isEmpty() || ExportMode() == emDelete)
        return;
    TDataSet* DS = SrcDataset();
    const TField* Src = nullptr;
    if (DBGrid() && Column >= 0)
        Src = DS->FindField(DBGrid()->ColumnFieldName(Column));
    else if (!M->SrcIsExpression())
        Src = DS->FindField(M->SrcFieldName());
    TField& Trg = FTargetDataset->FieldByName(UnquotedTargetName(M->TrgFieldName()));
    // The target gives the value of an auto-increment column itself, so nothing is assigned, and
    // an identity insert that is still on is switched off at the first such cell.
    if (Trg.DataType() == ftAutoInc) {
        if (FIdentityInsert)
            SwitchIdentityInsert(false);
    } else if (Src && Src->IsNull()) {
        // A null stays null whatever the target type.
        Trg.Clear();
    } else {
        QString Text = Src ? Src->AsString() : FCellParams.Text;
        if (TrimTrailingSpaces()) {
            qsizetype N = Text.size();
            while (N > 0 && Text.at(N - 1).isSpace())
                --N;
            Text.truncate(N);
        }
        const TFieldType SrcType = Src ? Src->DataType() : FCellParams.DataType;
        switch (Trg.DataType()) {
        case ftBytes:
        case ftVarBytes:
            // A text that starts with 0x is taken as hexadecimal digits, other binary fields give
            // their bytes, and remaining text has no byte form and becomes null.
            if (Text.startsWith(QStringLiteral("0x")))
                Trg.SetAsBytes(HexStrToBytes(Text));
            else if (Src && IsBinaryFieldType(SrcType))
                Trg.SetAsBytes(Src->AsBytes());
            else
                Trg.Clear();
            break;
        case ftString:
        case ftFixedChar:
        case ftWideString:
        case ftFixedWideChar:
            // Longer text is cut to the field size: with size 5, Johnson is stored as Johns. Size
            // 0 or less means no limit.
            Trg.SetAsString(Trg.Size() > 0 ? Text.left(Trg.Size()) : Text);
            break;
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftFloat:
        case ftCurrency:
        case ftLargeint:
        case ftLongWord:
        case ftShortint:
        case ftExtended:
        case ftSingle:
            if (SrcType == ftBoolean)
                Trg.SetAsInteger(Text.toLower() == u"true" ? 1 : 0);
            else if (Src)
                Trg.SetAsVariant(Trg.DataType() == ftCurrency ? Src->AsExactVariant() : Src->AsVariant());
            else
                Trg.SetAsVariant(Text);
            break;
        case ftBlob:
        case ftGraphic:
        case ftFmtMemo:
        case ftParadoxOle:
        case ftDBaseOle:
        case ftTypedBinary:
        case ftOraBlob:
            if (Src)
                Trg.SetAsBytes(Src->AsBytes());
            else
                Trg.SetAsBytes(Text.toUtf8());
            break;
        default:
            if (Src)
                Trg.SetAsVariant(Trg.DataType() == ftBCD || Trg.DataType() == ftFMTBcd ? Src->AsExactVariant() : Src->AsVariant());
            else
                Trg.SetAsVariant(Text);
            break;
        }
    }
    if (Mappings()->HasTargetFiles()) {
        QString FileName;
        SaveCellToFile(Column, MappingIndex, FileName);
    }
}

// A server may keep other names than the statement gave, for example folded to upper case. The
// mappings take over the real names by position, first mapping to first column, which fits only a
// table that was just created from them; OpenTarget therefore calls this only after a creation.
void TKMExport2DB::SyncTargetFieldNames()
{
    if (!FTargetDataset)
        return;
    const TQuoteStyle Style = DBDrvQuoteStyle(FTargetDatabaseType, GetTargetDBE() != dbtADO);
    // With a parameterized statement the data set need not be open, so the names come from its
    // field definitions; otherwise the open data set has the fields.
    const bool UseDefs = FSQLCommandExport && FUseParameterizedQueries;
    const int Count = UseDefs ? FTargetDataset->FieldDefs().Count() : FTargetDataset->FieldCount();
    for (int I = 0; I < Mappings()->Count() && I < Count; ++I) {
        TFieldMapping* M = Mappings()->GetItem(I);
        QString Actual = UseDefs ? FTargetDataset->FieldDefs()[I].Name() : FTargetDataset->Fields()[I].FieldName();
        if (IsQuotedIdentifier(M->TrgFieldName(), Style) && UnquoteIdentifier(M->TrgFieldName(), Style) == Actual)
            Actual = QuoteIdentifier(Actual, Style);
        if (M->TrgFieldName() != Actual)
            M->SetTrgFieldName(Actual);
    }
}

// Decides what happens to a table that is already there and returns whether the export may go on.
// Refusals are told through the export result, not by exceptions; Drop and Empty receive finished
// statements, so the caller chooses how they are executed.
bool TKMExport2DB::PrepareExistingTarget(bool Exists, const std::function<void(const QString&)>& Drop,
                                         const std::function<void(const QString&)>& Empty)
{
    if (!Exists)
        return true;
    TExportResult& R = MutableExportResult();
    TExportMode Mode = ExportMode();
    const QString Quoted = QuotedTargetTableName();
    switch (Mode) {
    case emCreate:
    case emCreateInsert:
        R.Fail = true;
        R.ErrorMessage = QStringLiteral("ExpErr-00002: ")
                         + Format(GetLangStrDef(60960, QStringLiteral("Table '%s' already exists.")), {FTargetTableName});
        return false;
    case emReplace:
    case emReplaceInsert:
    case emEmptyInsert: {
        const bool IsDrop = Mode != emEmptyInsert;
        const auto& Event = IsDrop ? BeforeDropTarget : BeforeEmptyTarget;
        // The question is asked only when the prompt is on and a handler is set; without either,
        // the table is dropped or emptied straight away.
        if ((IsDrop ? PromptDropTarget() : PromptEmptyTarget()) && Event) {
            bool Skip = false, Cancel = false, YesToAll = false;
            Event(this, FTargetTableName, Mode, Skip, Cancel, YesToAll);
            // The handler may have changed the mode. The tests below use the mode after the event:
            // a change from emReplaceInsert to emAppend drops nothing and keeps the rows. IsDrop
            // keeps the mode before it, since it says which question was asked.
            SetExportMode(Mode);
            R.SkipFile = Skip;
            R.Cancel = Cancel;
            (IsDrop ? R.DropTargetAll : R.EmptyTargetAll) = YesToAll;
            if (Skip || Cancel)
                return false;
        }
        if (Mode == emReplace || Mode == emReplaceInsert) {
            Drop(QStringLiteral("drop table ") + Quoted);
            WriteTargetLog(QStringLiteral("Existing target deleted"));
        } else if (Mode == emEmptyInsert) {
            Empty(QStringLiteral("delete from ") + Quoted);
            WriteTargetLog(QStringLiteral("Existing target emptied"));
        }
        return true;
    }
    default:
        return true;
    }
}

QString TKMExport2DB::BuildCreateTableStatement()
{
    TKMExport2SQL G;
    G.SetParent(this);
    G.SetTargetDBType(FTargetDatabaseType);
    G.SetSrcDataset(SrcDataset());
    G.SetFieldMappingsTargetBuilding(FieldMappingsTargetBuilding());
    G.SetMappings(Mappings());
    G.SetTableName(FTargetTableName);
    const QString SQL = G.CreateTableSQL();
    if (SQL.isEmpty())
        throw Exception(QStringLiteral("ExpErr-00008: ")
                        + Format(GetLangStrDef(60963, QStringLiteral("No target column for table '%s'.")), {FTargetTableName}));
    return SQL;
}

// =============================================================================================
// TKMExportDBConnTarget

TKMExportDBConnTarget::TKMExportDBConnTarget(QObject* Parent) : TKMExport2DB(Parent) {}

TKMExportDBConnTarget::~TKMExportDBConnTarget()
{
    ReleaseDB();
}

void TKMExportDBConnTarget::ReleaseDB(bool Commit)
{
    // Statements and data sets first: they hold prepared statements and cursors of the
    // connection (and, on Firebird, the transactions those belong to).
    FSlotParams.clear();
    FOdbcRows.reset();
    FPgCopy.reset();
    FMultiRowQuery.reset();
    FTailQuery.reset();
    FQuery.reset();
    FQueryPrepared = false;
    FTargetTable.reset();
    FTargetDataset = nullptr;
    // Only a transaction begun here, or one on an own connection, is ended. One that the caller
    // opened on a connection handed in stays open.
    if (FDB && FDB->InTransaction() && (FOwnTransaction || FOwnsDB)) {
        try {
            if (Commit)
                FDB->Commit();
            else
                FDB->Rollback();
        } catch (const std::exception&) {
            // A failed commit is rolled back by the connection; nothing more can be done here.
        }
    }
    FOwnTransaction = false;
    // A connection that the caller handed in is neither closed nor deleted; only the pointer is
    // dropped.
    if (FDB && FOwnsDB && DestrojDBObjOnFree()) {
        try {
            FDB->Close();
        } catch (const std::exception&) {
            // The connection is freed all the same.
        }
        delete FDB.data();
    }
    FDB = nullptr;
    FOwnsDB = false;
}

void TKMExportDBConnTarget::SetDB(TKMConnection* V)
{
    if (V == FDB)
        return;
    // Releasing first ends the statements on the old connection and clears FOwnsDB, so the new
    // connection counts as the caller's. Setting the same one again leaves all of that untouched.
    ReleaseDB();
    FDB = V;
}

bool TKMExportDBConnTarget::CheckInTransaction()
{
    return (FDB && FDB->InTransaction()) || (OwnCopyConnection() && FPgCopy->InTransaction());
}

void TKMExportDBConnTarget::StartTransaction()
{
    // An open transaction is joined, not nested; FOwnTransaction then stays unset, so ReleaseDB
    // does not end it on a connection of the caller.
    if (FDB && !FDB->InTransaction()) {
        FDB->StartTransaction();
        FOwnTransaction = true;
    }
    if (OwnCopyConnection() && !FPgCopy->InTransaction())
        FPgCopy->Begin();
}

void TKMExportDBConnTarget::CheckCommit()
{
    // The rows' own connection first: its transaction holds the rows.
    if (OwnCopyConnection() && FPgCopy->InTransaction())
        FPgCopy->Commit(AtCommitPoint());
    if (FDB && FDB->InTransaction()) {
        FOwnTransaction = false;
        FDB->Commit();
    }
    // Set only after the commits went through. CheckRollback returns to this number: 200 rows
    // committed and 50 written since give 200 after a rollback.
    FCommittedRowCount = qint32(FRowsAffected);
}

void TKMExportDBConnTarget::CheckRollback()
{
    if (OwnCopyConnection() && FPgCopy->InTransaction()) {
        try {
            FPgCopy->Rollback();
        } catch (const std::exception&) {
            // Closing the connection undoes the transaction all the same.
            FPgCopy.reset();
        }
    }
    if (FDB && FDB->InTransaction()) {
        FOwnTransaction = false;
        FDB->Rollback();
    }
    FRowsAffected = quint32(FCommittedRowCount);
}

void TKMExportDBConnTarget::UnprepareStatement()
{
    if (FPgCopy && FPgCopy->Binary())
        WriteTargetLog(QStringLiteral("Groups of rows copied: %1 in binary form, %2 as text")
                           .arg(FPgCopy->BinaryGroups())
                           .arg(FPgCopy->TextGroups()));
    if (FQuery)
        FQuery->Unprepare();
    FQueryPrepared = false;
    // These pointers lead into the parameters of FMultiRowQuery and have to go no later than the
    // query.
    FSlotParams.clear();
    FOdbcRows.reset();
    FMultiRowQuery.reset();
    FTailQuery.reset();
    FTailRows = 0;
    FPgCopy.reset();
}

bool TKMExportDBConnTarget::SourceMayStreamBeside() const
{
    // The rows' COPY holds the connection: a source on the same connection is read whole first.
    const TDataSet* DS = SrcDataset();
    return !DS || !FDB || OwnCopyConnection() || DS->Connection() != FDB;
}

bool TKMExportDBConnTarget::OwnCopyConnection() const
{
    return FPgCopy && FPgCopy->OwnConnection();
}

qint32 TKMExportDBConnTarget::MultiRowLimit(qint32 ParamCount) const
{
    // Rows a statement, within the parameters a statement may carry on the kind (and through
    // its drivers: the PostgreSQL ODBC driver loses its connection at about 10,000).
    qint32 MaxParams = 0;
    switch (TargetDatabaseType()) {
    case ddPGSQL:
    case ddMYSQL:
        MaxParams = 5000;
        break;
    case ddSQLite:
        MaxParams = 999;
        break;
    default:
        return 1;
    }
    if (!FDB || ParamCount <= 0)
        return 1;
    // With 12 columns PostgreSQL gets 5000 / 12 = 416 rows, SQLite 999 / 12 = 83; 3 columns would
    // give 1666 on PostgreSQL and are held at 1000. More columns than parameters give 0, which
    // becomes 1, row by row.
    return qBound(1, MaxParams / ParamCount, 1000);
}

// Builds and prepares the insert for the given number of rows. Each slot gets its own parameter
// names: (:A1, :A2) for two rows becomes (:A1_0, :A2_0), (:A1_1, :A2_1).
std::unique_ptr<TKMQuery> TKMExportDBConnTarget::NewMultiRowQuery(qint32 Rows) const
{
    static const QRegularExpression Param(QStringLiteral(":(A\\d+)\\b"));
    QString SQL = FMultiRowHead;
    SQL.reserve(FMultiRowHead.size() + Rows * (FMultiRowTuple.size() + 16));
    for (qint32 Slot = 0; Slot < Rows; ++Slot) {
        QString Tuple = FMultiRowTuple;
        Tuple.replace(Param, QStringLiteral(":\\1_%1").arg(Slot));
        if (Slot > 0)
            SQL += QStringLiteral(", ");
        SQL += Tuple;
    }
    auto Q = std::make_unique<TKMQuery>();
    Q->SetConnection(FDB);
    Q->SetSQL(SQL);
    Q->Prepare();
    return Q;
}

// Chooses how groups of rows are sent and tries the ways in order: COPY for PostgreSQL, direct
// binding over ODBC, then one insert with many tuples. The former state is cleared first, so that
// at most one way is set up afterwards, which ExecMultiRow and FillQueryParams rely on.
void TKMExportDBConnTarget::PrepareMultiRowQuery(const QString& Head, const QString& Tuple, qint32& Rows)
{
    FMultiRowHead = Head;
    FMultiRowTuple = Tuple;
    FTailQuery.reset();
    FTailRows = 0;
    FOdbcRows.reset();
    FPgCopy.reset();
    FMultiRowQuery.reset();
    FSlotParams.clear();
    // Into PostgreSQL the rows of plain columns stream by COPY, in groups of up to 10,000 rows
    // (commit points end a group earlier).
    if (TargetDatabaseType() == ddPGSQL) {
        std::vector<TKMPgCopyRows::TColumn> Columns;
        for (const TSQLParam& P : FSQLParams)
            Columns.push_back({P.SrcField, P.TrgDatatype});
        FPgCopy = TKMPgCopyRows::Create(FDB, Password().isEmpty() ? FDB->Password() : Password(), Head, Tuple, Columns);
        if (FPgCopy) {
            constexpr qint32 CopyGroupRows = 10000;
            // Changes the caller's group size: interval 500 gives groups of 500, no interval gives
            // 10000. The parameter limit that set the earlier value does not apply to COPY.
            Rows = CommitInterval() > 0 ? qMin(CommitInterval(), CopyGroupRows) : CopyGroupRows;
            WriteTargetLog(FPgCopy->Binary() ? QStringLiteral("Rows copied in binary form") : QStringLiteral("Rows copied"));
            return;
        }
    }
    // Over ODBC the values of plain columns are bound straight from the source fields.
    if (IsOdbcConnection()) {
        std::vector<TKMOdbcRowsInsert::TColumn> Columns;
        for (const TSQLParam& P : FSQLParams)
            Columns.push_back({P.SrcField, P.TrgDatatype});
        FOdbcRows = TKMOdbcRowsInsert::Create(FDB->SqlDatabase(), Head, Tuple, Rows, Columns);
        if (FOdbcRows)
            return;
    }
    FMultiRowQuery = NewMultiRowQuery(Rows);
    FSlotParams.clear();
    // The query lists its parameters in the order of the text: slot by slot.
    TParams& Params = FMultiRowQuery->Params();
    // FSlotParams lists the parameters slot by slot, so that filling needs no search by name for
    // each value. The pointers hold as long as FMultiRowQuery and its parameter list stay
    // unchanged.
    for (qint32 Slot = 0; Slot < Rows; ++Slot)
        for (const TSQLParam& P : FSQLParams) {
            const QString Name = P.ParamName + u'_' + QString::number(Slot);
            const int K = int(FSlotParams.size());
            FSlotParams.push_back(K < Params.Count() && Params[K].Name() == Name ? &Params[K] : &Params.ParamByName(Name));
        }
}

// With 3 parameters a row, slot 2 and index 1 lead to entry 2 * 3 + 1 = 7. Without a slot the
// value goes to the single-row statement.
TParam& TKMExportDBConnTarget::RowParam(const TSQLParam& P, size_t Index)
{
    if (FParamSlot >= 0 && !FSlotParams.empty())
        return *FSlotParams.at(size_t(FParamSlot) * FSQLParams.size() + Index);
    return FQuery->ParamByName(P.ParamName);
}

void TKMExportDBConnTarget::ExecMultiRow(qint32 Rows, qint32& ARowsAffected)
{
    if (FPgCopy) {
        ARowsAffected = qint32(FPgCopy->Execute(Rows));
        return;
    }
    if (FOdbcRows) {
        ARowsAffected = qint32(FOdbcRows->Execute(Rows));
        return;
    }
    TKMQuery* Q = FMultiRowQuery.get();
    if (!Q)
        throw Exception(NoPreparedStatementMessage());
    if (Rows != FMultiRows) {
        // A shorter group (the last one, or one that a commit point ends): the same statement
        // for fewer rows, with the values of its first slots.
        if (!FTailQuery || FTailRows != Rows) {
            FTailQuery = NewMultiRowQuery(Rows);
            FTailRows = Rows;
        }
        const int Count = Rows * int(FSQLParams.size());
        // The first slots stand at the front of FSlotParams: 50 rows of 4 parameters are its first
        // 200 entries.
        for (int K = 0; K < Count; ++K)
            FTailQuery->Params()[K] = *FSlotParams.at(size_t(K));
        Q = FTailQuery.get();
    }
    Q->ExecSQL();
    ARowsAffected = Q->RowsAffected() < 0 ? 0 : qint32(Q->RowsAffected());
}

bool TKMExportDBConnTarget::NeedBatchSavepoint() const
{
    // PostgreSQL stops a transaction at its first failing statement: a failing group of rows
    // is undone alone, so that its rows can be written again one by one.
    // The PostgreSQL ODBC driver undoes a failing statement by itself (and its own savepoints
    // around each statement would drop one set here).
    // Groups copied over the rows' own connection are undone alone by the copy itself.
    if (OwnCopyConnection())
        return false;
    return FDB && FDB->InTransaction() && TargetDatabaseType() == ddPGSQL && !IsOdbcConnection();
}

void TKMExportDBConnTarget::ExecSQL(const QString& SQLText, qint32& ARowsAffected, qint32 ArrayDMLIndex)
{
    Q_UNUSED(ArrayDMLIndex);
    qint64 Rows = 0;
    // An empty text asks for the prepared single-row statement. With a COPY over its own
    // connection, or when a kept row is replayed, the row has to go by COPY instead, because
    // FillQueryParams has put its values there.
    if (SQLText.isEmpty() && FPgCopy && (OwnCopyConnection() || FReplaySlot >= 0)) {
        // A row written alone goes the way of its group.
        Rows = FPgCopy->Execute(1, true);
    } else if (SQLText.isEmpty()) {
        if (!FQuery || !FQueryPrepared)
            throw Exception(NoPreparedStatementMessage());
        FQuery->ExecSQL();
        Rows = FQuery->RowsAffected();
    } else {
        // Generated statements hold their values as escaped literals: they run as they are,
        // without looking for parameters in them.
        Rows = FDB->ExecSQL(SQLText);
    }
    ARowsAffected = Rows < 0 ? 0 : qint32(Rows);
}

void TKMExportDBConnTarget::PrepareParameterizedQuery(const QString& SQLText)
{
    if (!FQuery) {
        FQuery = std::make_unique<TKMQuery>();
        FQuery->SetConnection(FDB);
    }
    FQuery->SetSQL(StatementText(SQLText));
    FQuery->Prepare();
    FQueryPrepared = true;
}

void TKMExportDBConnTarget::OpenTarget()
{
    if (FTargetDataset) {
        // Parameterized statements need only the column types, so the definitions are read without
        // opening a cursor; BuildQueryParams looks them up. Writing through the data set needs it
        // open.
        if (SQLCommandExport()) {
            if (UseParameterizedQueries() && !FTargetDataset->Active())
                FTargetDataset->FieldDefs().Update();
        } else if (!FTargetDataset->Active()) {
            FTargetDataset->Open();
        }
    }
    if (FTargetCreated)
        SyncTargetFieldNames();
}

void TKMExportDBConnTarget::CloseTarget()
{
    if (!SQLCommandExport() && FTargetDataset)
        FTargetDataset->Close();
}

void TKMExportDBConnTarget::RunStatement(const QString& SQL)
{
    FDB->ExecSQL(SQL);
}

bool TKMExportDBConnTarget::NeedRowSavepoint() const
{
    // PostgreSQL stops a transaction at its first failing statement; when the error handling
    // goes on after a failing row, that row alone is undone.
    if (OwnCopyConnection())
        return FPgCopy->InTransaction() && ErrorHandlingType() != ehtCancel;
    return FDB && FDB->InTransaction() && TargetDatabaseType() == ddPGSQL && ErrorHandlingType() != ehtCancel;
}

void TKMExportDBConnTarget::RowSavepoint(int Step)
{
    static const char* const Statements[] = {"SAVEPOINT km_export_row", "RELEASE SAVEPOINT km_export_row",
                                             "ROLLBACK TO SAVEPOINT km_export_row"};
    // The savepoint has to be made on the connection whose transaction holds the rows, so the own
    // connection of the COPY comes first.
    if (OwnCopyConnection()) {
        FPgCopy->Exec(Statements[Step]);
        return;
    }
    try {
        FDB->ExecSQL(QString::fromLatin1(Statements[Step]));
    } catch (const std::exception&) {
        // The PostgreSQL ODBC driver undoes a failing statement by itself: by a savepoint of its
        // own, or, when the statement was the first one of its transaction, by rolling back that
        // transaction, which held nothing but the row's savepoint. The savepoint is then gone,
        // and the driver has begun a new transaction only to fail going back to it: that one is
        // rolled back too (it holds nothing either), so that the rows after the failing one go
        // into a usable transaction and are not refused one by one.
        if (Step != 2 || !IsOdbcConnection())
            throw;
        FDB->ExecSQL(QStringLiteral("ROLLBACK"));
    }
}

bool TKMExportDBConnTarget::TableInList(const QString& Plain) const
{
    const QStringList Tables = FDB->SqlDatabase().tables(QSql::AllTables);
    for (const QString& T : Tables)
        if (T.trimmed().compare(Plain, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool TKMExportDBConnTarget::IsOdbcConnection() const
{
    return FDB && FDB->SqlDatabase().driverName() == u"QODBC";
}

// Shared frame around the connecting routines of the subclasses: fetches extra parameters, runs
// the routine, then takes over the connection, login and database kind it gives back. A routine
// that returns false without an error text ends this quietly, with no failure in the result.
bool TKMExportDBConnTarget::ConnectDescribed(const TConnectRoutine& Routine)
{
    QObject* ParentForm = nullptr;
    TCollection* DBList = nullptr;
    QStringList* Extra = nullptr;
    bool NeedSwap = false;
    int DBIndex = -1;
    if (OnGetExtraConnectionParams)
        OnGetExtraConnectionParams(this, ParentForm, DBList, Extra, NeedSwap, DBIndex);
    const TDBDrv Before = TargetDatabaseType();
    ConnectionAttrs()->SetParamValue(cprDbType, DBDrvToStr(TargetDatabaseType()));
    QObject* Obj = FDB;
    QString User = UserName(), Pass = Password(), Err;
    const bool Result = Routine(Obj, ParentForm, DBList, NeedSwap, User, Pass, DBIndex, Err);
    if (Obj != FDB.data()) {
        // A connection the routine made is the target's own, also when connecting failed, so
        // that it is freed with the target; an earlier own one is freed now.
        auto* Made = qobject_cast<TKMConnection*>(Obj);
        // Has to come before the assignment, because it may delete an own earlier connection and
        // sets FDB to null.
        ReleaseDB();
        FDB = Made;
        FOwnsDB = Made != nullptr;
    }
    if (!Err.isEmpty()) {
        MutableExportResult().Fail = true;
        MutableExportResult().ErrorMessage = Err;
        return false;
    }
    if (!Result)
        return false;
    SetUserName(User);
    SetPassword(Pass);
    SetTargetDatabaseType(StrToDBDrv(ConnectionAttrs()->GetParamValue(cprDbType)));
    if (TargetDatabaseType() != Before && Mappings()->TargetTypesInitialized()) {
        Mappings()->SetTargetTypesInitialized(false);
        Mappings()->SetChecked(false);
        CheckMappings();
    }
    if (OnReturnExtraConnectionParams)
        OnReturnExtraConnectionParams(this, DBIndex);
    return FDB != nullptr;
}

// Brings the target table into the state that the export mode asks for and sets up the target data
// set. False means that no rows follow, because of a refusal noted in the export result or because
// emCreate and emReplace are finished with the table.
bool TKMExportDBConnTarget::CreateTarget()
{
    ResetExportResult();
    if (!FDB || !FDB->Connected())
        throw Exception(QStringLiteral("ExpErr-00010: ")
                        + GetLangStrDef(60965, QStringLiteral("The target database is not connected.")));
    // Comes before the table is looked up and created, since it may change the database kind by
    // the table name and settles the target types.
    CheckMappings();
    const bool Exists = TargetTableExists();
    if (!PrepareExistingTarget(Exists, [&](const QString& S) { RunStatement(S); },
                               [&](const QString& S) { RunStatement(S); }))
        return false;
    const TExportMode Mode = ExportMode();
    // Exists still tells the state before a drop. With emReplaceInsert the table is gone by now,
    // and the second half of the test has it created; emAppend and emEmptyInsert create it only
    // when it was missing. emUpdate, emDelete and emAppendUpdate do not create a table.
    const bool Create = Mode != emUpdate && Mode != emDelete && Mode != emAppendUpdate
        && (!Exists || (Mode != emEmptyInsert && Mode != emAppend));
    if (Create) {
        CreateTargetTable(BuildCreateTableStatement());
        FTargetCreated = true;
        WriteTargetLog(QStringLiteral("Target created"));
    }
    if (Mode == emCreate || Mode == emReplace)
        return false;
    FTargetTable.reset();
    FTargetDataset = nullptr;
    if (!(SQLCommandExport() && !UseParameterizedQueries())) {
        FTargetTable = std::make_unique<TKMTable>();
        FTargetTable->SetConnection(FDB);
        // A plain name is handed over as it is, so that the data set finds the table in the
        // catalog under the name the server keeps; any other name goes quoted.
        static const QRegularExpression Plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
        const QString Raw = TargetTableName();
        const TDBDrv Drv = TargetDatabaseType();
        // PostgreSQL folds unquoted names to lower case, while InterBase, Firebird, Oracle and DB2
        // fold to upper case. Orders is therefore quoted for both groups, orders is plain on
        // PostgreSQL, ORDERS on the others.
        const bool CaseKept = Drv == ddPGSQL                                         ? Raw == Raw.toLower()
            : Drv == ddIB || Drv == ddFB || Drv == ddORA || Drv == ddDB2 ? Raw == Raw.toUpper()
                                                                                     : true;
        const bool IsPlain = Plain.match(Raw).hasMatch() && CaseKept && !IsSQLKeyword(Raw, Drv);
        FTargetTable->SetTableName(IsPlain ? TargetTableName() : QuotedTargetTableName());
        FTargetDataset = FTargetTable.get();
    }
    return true;
}

// =============================================================================================
// TKMExportADO

TKMExportADO::TKMExportADO(QObject* Parent) : TKMExportDBConnTarget(Parent) {}

TKMExportADO::~TKMExportADO() = default;

QString TKMExportADO::GetDescription() const
{
    return (DBDrvDisplayName(TargetDatabaseType()) + QStringLiteral(" (ADO)")).trimmed();
}

// Takes the login out of the string and into UserName and Password, so that Connect can pass it
// separately. A login that is missing in the string leaves the earlier values in place.
void TKMExportADO::SetConnectionString(const QString& V)
{
    QString S = V;
    auto Value = [&](const char* A, const char* B) {
        const QString R = GetConnectionStringValue(S, QString::fromLatin1(A));
        return R.isEmpty() ? GetConnectionStringValue(S, QString::fromLatin1(B)) : R;
    };
    const QString User = Value("USER ID=", "UID=");
    const QString Pass = Value("PASSWORD=", "PWD=");
    if (!User.isEmpty())
        SetUserName(User);
    if (!Pass.isEmpty())
        SetPassword(Pass);
    for (const char* K : {"USER ID", "UID", "PASSWORD", "PWD"}) {
        const QString Key = QString::fromLatin1(K);
        if (!ExtractConnectionStringValue(S, Key + u'=').isEmpty())
            DeleteConnectionStringKey(Key, S);
    }
    FConnectionString = S;
}

TDBDrv TKMExportADO::CheckTargetDatabaseType()
{
    if (!IsOdbcConnection())
        return FDB ? FDB->DBDrv() : ddUnknown;
    return GetADOConnectionDBDrv(FDB, QString());
}

// SQL Server requires a semicolon at the end of MERGE, while StatementText has removed it from
// generated text. Other statements pass unchanged apart from trimming.
QString TKMExportADO::WithTerminator(const QString& SQL) const
{
    QString S = SQL.trimmed();
    if ((TargetDatabaseType() == ddMSSQL || TargetDatabaseType() == ddMSSQLCE)
        && GetFirstSQLWord(S, TargetDatabaseType()).compare(QStringLiteral("merge"), Qt::CaseInsensitive) == 0
        && !S.endsWith(u';'))
        S += u';';
    return S;
}

// Desktop kinds and drivers without transactions run without one. CheckCommitPoint then has
// nothing to commit and skips its work.
void TKMExportADO::StartTransaction()
{
    const TDBDrv D = TargetDatabaseType();
    if (D == ddDBASE || D == ddPDOX || D == ddTXT || !FDB)
        return;
    if (FDB->SqlDatabase().driver() && FDB->SqlDatabase().driver()->hasFeature(QSqlDriver::Transactions))
        TKMExportDBConnTarget::StartTransaction();
}

void TKMExportADO::ExecSQL(const QString& SQLText, qint32& ARowsAffected, qint32 ArrayDMLIndex)
{
    TKMExportDBConnTarget::ExecSQL(SQLText.isEmpty() ? SQLText : WithTerminator(SQLText), ARowsAffected,
                                   ArrayDMLIndex);
}

void TKMExportADO::PrepareParameterizedQuery(const QString& SQLText)
{
    TKMExportDBConnTarget::PrepareParameterizedQuery(WithTerminator(SQLText));
}

// Puts the values of the current row where the statement that follows will look for them. The
// order of the tests counts: a replayed row comes from the kept values, then a COPY or the ODBC
// rows take a collected row, and only then are query parameters filled one by one.
void TKMExportADO::FillQueryParams(qint32 ArrayDMLIndex)
{
    Q_UNUSED(ArrayDMLIndex);
    if (FPgCopy && FReplaySlot >= 0) {
        FPgCopy->UseKeptRow(FReplaySlot);
        return;
    }
    if (FPgCopy && (FParamSlot >= 0 || FPgCopy->OwnConnection())) {
        FPgCopy->Fill(FParamSlot);
        return;
    }
    if (FParamSlot >= 0 && FOdbcRows) {
        FOdbcRows->Fill(FParamSlot);
        return;
    }
    for (size_t I = 0; I < FSQLParams.size(); ++I) {
        const TSQLParam& P = FSQLParams[I];
        QVariant V = ParamSourceValue(P);
        // Text that starts with 0x is turned into bytes for a binary column, unless the source
        // field is binary itself: its content could begin with the same characters by chance.
        if ((P.TrgDatatype == ftBytes || P.TrgDatatype == ftVarBytes)
            && !(P.SrcField && IsBinaryFieldType(P.SrcField->DataType())) && !V.isNull()
            && V.toString().startsWith(QStringLiteral("0x")))
            V = HexStrToBytes(V.toString());
        V = ValueForTarget(V, P.TrgDatatype);
        TParam& Q = RowParam(P, I);
        const bool Decimal = P.TrgDatatype == ftBCD || P.TrgDatatype == ftFMTBcd;
        // The type of a parameter is set while no row has been exported and then kept. Decimals
        // are the exception, because their bound type depends on the value: an exact text goes as
        // ftWideString, a number as ftFloat.
        if (RowsExported() == 0 || Decimal || Q.DataType() == ftUnknown) {
            TFieldType T = P.TrgDatatype;
            if (T == ftString && TargetDatabaseType() == ddMYSQL)
                T = ftWideString;
            // Decimals go as floating point numbers (drivers drop rows bound as decimals), except
            // an exact decimal text, which goes as text so that no digit is lost.
            if (Decimal)
                T = V.metaType().id() == QMetaType::QString ? ftWideString : ftFloat;
            if (T != ftUnknown)
                Q.SetDataType(T);
        }
        Q.SetValue(V);
    }
}

// Three ways, in this order: the connection string, a connected connection from the caller when no
// attributes are given, and otherwise the attributes through ConnectADO. Afterwards the database
// kind is settled, because statements and target types depend on it.
bool TKMExportADO::Connect()
{
    bool Result = false;
    if (!FConnectionString.isEmpty()) {
        if (!FDB) {
            FDB = new TKMConnection();
            FOwnsDB = true;
        }
        FDB->Close();
        FDB->SetDbEngine(dbtADO);
        FDB->SetLoginPrompt(false);
        FDB->SetDBDrv(ADOTextDBDrv(FConnectionString));
        FDB->SetDatabase(ADOToODBCConnectionString(FConnectionString));
        FDB->SetUserName(UserName());
        FDB->SetPassword(Password());
        FDB->Open();
        Result = true;
    } else if (FDB && FDB->Connected() && ConnectionAttrs()->Count() == 0) {
        // A connection handed in by the caller.
        Result = true;
    } else {
        Result = ConnectDescribed([&](QObject*& Obj, QObject* ParentForm, TCollection* DBList, bool NeedSwap,
                                      QString& User, QString& Pass, int& DBIndex, QString& Err) {
            QString DBName;
            return ConnectADO(this, Obj, OnGetConnectionParams, OnGetADODriver, OnGetADOConnectionString, ParentForm,
                              DBList, ConnectionAttrs(), NeedSwap, true, false, User, Pass, DBIndex, DBName, Err);
        });
        if (!Result)
            return false;
    }
    if (Result && FDB) {
        // The kind can be asked only once the connection is open. If target types were worked out
        // before that, they are cleared and derived again.
        if (TargetDatabaseType() == ddBdeStd || TargetDatabaseType() == ddUnknown) {
            SetTargetDatabaseType(CheckTargetDatabaseType());
            if (Mappings()->TargetTypesInitialized()) {
                Mappings()->SetTargetTypesInitialized(false);
                Mappings()->SetChecked(false);
                CheckMappings();
            }
        }
        if (TargetDatabaseType() != ddUnknown && TargetDatabaseType() != ddBdeStd)
            FDB->SetDBDrv(TargetDatabaseType());
        FQuery = std::make_unique<TKMQuery>();
        FQuery->SetConnection(FDB);
        FQueryPrepared = false;
    }
    return Result;
}

bool TKMExportADO::TargetTableExists()
{
    // A name that begins with the connection's current catalog is looked up without it.
    QString Name = TargetTableName();
    if (Name.indexOf(u'.', 1) > 0) {
        const QString Catalog = FDB->SqlDatabase().databaseName();
        // Catalog Sales and table sales.Orders give Orders. The short name is stored, so the
        // statements that follow use it as well.
        if (!Catalog.isEmpty() && Name.startsWith(Catalog + u'.', Qt::CaseInsensitive)) {
            Name = Name.mid(Catalog.size() + 1);
            SetTargetTableName(Name);
        }
    }
    // A connection of another engine handed in by the caller has no ODBC catalog.
    if (!IsOdbcConnection())
        return TableInList(StripDoubleQuotes(Name));
    return ADOTableExists(FDB, StripDoubleQuotes(Name));
}

void TKMExportADO::CreateTargetTable(const QString& SQL)
{
    try {
        RunStatement(SQL);
    } catch (const std::exception& First) {
        // With checked mappings a new statement would come out the same, so the error stands.
        // Otherwise the types are settled and the table is tried once more; if that fails too, the
        // first message is reported.
        if (Mappings()->Checked())
            throw;
        const QString Message = ErrorText(First);
        CheckMappings();
        try {
            RunStatement(BuildCreateTableStatement());
        } catch (const std::exception&) {
            throw Exception(Message);
        }
    }
}

// =============================================================================================
// TKMExportIB

TKMExportIB::TKMExportIB(QObject* Parent) : TKMExportDBConnTarget(Parent) {}

TKMExportIB::~TKMExportIB()
{
    // What is still open is committed, as the InterBase components' transaction would be.
    ReleaseDB(true);
}

QString TKMExportIB::GetDescription() const
{
    return DBDrvDisplayName(TargetDatabaseType()).trimmed();
}

void TKMExportIB::StartTransaction()
{
    // Commits open work first, so that the rows begin with a transaction of their own. During the
    // rows CheckCommit has already begun the next one, and the call below then finds it open and
    // does nothing.
    CheckCommit();
    TKMExportDBConnTarget::StartTransaction();
}

void TKMExportIB::CheckCommit()
{
    if (FDB && FDB->InTransaction()) {
        FOwnTransaction = false;
        FDB->Commit();
        // During the rows the transaction goes on after each commit, as a retaining commit
        // keeps it.
        if (InProgress()) {
            // InProgress is still true at the last commit of ExportToDB, so one transaction stays
            // open after the rows; ReleaseDB ends it, as FOwnTransaction is set.
            FDB->StartTransaction();
            FOwnTransaction = true;
        }
    }
    FCommittedRowCount = qint32(FRowsAffected);
}

void TKMExportIB::FillQueryParams(qint32 ArrayDMLIndex)
{
    Q_UNUSED(ArrayDMLIndex);
    // No slots are looked at here: MultiRowLimit gives 1 for InterBase and Firebird, so each row
    // is bound to FQuery by name.
    for (const TSQLParam& P : FSQLParams) {
        TParam& Q = FQuery->ParamByName(P.ParamName);
        // Must come before the Boolean conversion, where a null would turn into F.
        if (P.SrcField && P.SrcField->IsNull()) {
            Q.Clear();
            continue;
        }
        QVariant V = ParamSourceValue(P);
        // A Boolean kept in a one-letter text column is written as the generated statements
        // write it: "T" or "F".
        const bool TextTarget = P.TrgDatatype == ftString || P.TrgDatatype == ftFixedChar
            || P.TrgDatatype == ftWideString || P.TrgDatatype == ftFixedWideChar;
        if (TextTarget && P.SrcField && P.SrcField->DataType() == ftBoolean)
            V = V.toBool() ? QStringLiteral("T") : QStringLiteral("F");
        Q.SetValue(V);
    }
}

bool TKMExportIB::Connect()
{
    bool Result = false;
    const QString AttrDatabase = ConnectionAttrs()->GetParamValue(cprDatabase);
    if (FDB && FDB->Connected()) {
        if (!AttrDatabase.isEmpty()) {
            QString Name = AttrDatabase;
            const QString Server = ConnectionAttrs()->GetParamValue(cprServer);
            // Server host and database /data/a.fdb give host:/data/a.fdb; a name that begins with
            // the server already is left as it is.
            if (!Server.isEmpty() && !Name.toLower().startsWith(Server.toLower()))
                Name = Server + u':' + Name;
            FDB->Close();
            FDB->SetLoginPrompt(false);
            FDB->SetDatabase(Name);
            FDB->Open();
        }
        Result = true;
    } else {
        Result = ConnectDescribed([&](QObject*& Obj, QObject* ParentForm, TCollection* DBList, bool NeedSwap,
                                      QString& User, QString& Pass, int& DBIndex, QString& Err) {
            return ConnectIBX(this, Obj, OnGetConnectionParams, ParentForm, DBList, ConnectionAttrs(), NeedSwap, true,
                              false, User, Pass, DBIndex, Err);
        });
        if (!Result)
            return false;
    }
    if (Result && FDB) {
        FQuery = std::make_unique<TKMQuery>();
        FQuery->SetConnection(FDB);
        FQueryPrepared = false;
    }
    return Result;
}

bool TKMExportIB::TargetTableExists()
{
    return TableInList(IsQuotedWith(TargetTableName(), u'"') ? StripDoubleQuotes(TargetTableName()) : TargetTableName());
}

void TKMExportIB::CreateTargetTable(const QString& SQL)
{
    try {
        RunStatement(SQL);
    } catch (const std::exception&) {
        // Dialects without TIMESTAMP and TIME take DATE columns.
        QString S = SQL;
        // Only a type directly followed by a comma or a carriage return matches, and the second
        // group puts that character back: TIMESTAMP, becomes DATE, while a longer column name that
        // contains TIME is left alone.
        static const QRegularExpression Types(QStringLiteral(" (TIMESTAMP|TIME|DATETIME)(,|\\r)"),
                                              QRegularExpression::CaseInsensitiveOption);
        S.replace(Types, QStringLiteral(" DATE\\2"));
        RunStatement(S);
    }
    // Firebird makes a new table usable for other statements only after the commit, so it has to
    // come before the rows.
    CheckCommit();
}
