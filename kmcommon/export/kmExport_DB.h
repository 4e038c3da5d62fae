#pragma once
// Export into a table of a database: TKMExport2DB writes the rows of a source data set into a
// target table, by one prepared statement with parameters per row, by statements generated per
// row (an inner TKMExport2SQL writes them), or through a data set on the target table that is
// appended to, edited or deleted from. It owns the row loop, the commits every CommitInterval
// rows, SQL Server's SET IDENTITY_INSERT and the error handling; connecting, creating the table
// and running statements are the work of its two targets:
//  - TKMExportADO: the ADO-like engine (reached through ODBC, see kmADOUtils);
//  - TKMExportIB: InterBase and Firebird through the InterBase-like engine.
// Both work on a TKMConnection (kmSqlConnection.h); TKMExportDBConnTarget holds what they share.
//
// Safety: values travel as bound parameters in the parameterized mode and as literals escaped
// per dialect in generated statements; every table name in a statement is quoted per kind. The
// user name and the password are streamed only in protected form, and a connection string is
// streamed without its login items (they are kept in UserName and Password). Every source row
// arrives in the target at most once: the closing call of a batch writes nothing. A failing row
// on PostgreSQL, whose transactions stop at the first error, is undone alone (a savepoint per
// row) when the error handling goes on after it.
//
// Into PostgreSQL the rows of plain columns go by COPY (kmExport_DB_PgCopy.h) in groups of up
// to 10,000 rows; a group that fails is written again row by row, so that the failing row is
// handled as the error handling says and every other row arrives once.
#include "kmExport.h"

#include <QByteArray>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <vector>

class TConnectionAttrs;
class TKMConnection;
class TKMExport2SQL;
class TKMOdbcRowsInsert;
class TKMPgCopyRows;
class TKMQuery;
class TKMTable;
class TField;
class TParam;

// One parameter of the prepared row statement: A1, A2 ... in order of first occurrence.
struct TSQLParam {
    QString ParamName;
    TField* SrcField = nullptr;
    QString SrcExpression;
    TFieldType TrgDatatype = ftUnknown;
    qint32 Size = 0;
};

using TOnGetExtraConnectionParamsEvent =
    std::function<void(QObject* Sender, QObject*& ParentForm, TCollection*& DBList, QStringList*& ExtraParamList,
                       bool& NeedSwap, int& DBIndex)>;
using TOnReturnExtraConnectionParamsEvent = std::function<void(QObject* Sender, int DBIndex)>;

class TKMExport2DB : public TKMExport {
    Q_OBJECT
    Q_PROPERTY(TConnectionAttrs* ConnectionAttrs READ ConnectionAttrs WRITE SetConnectionAttrs)
    Q_PROPERTY(qint32 DestCols READ DestCols WRITE SetDestCols)
    KM_STORED(DestCols, NeverStored)
    Q_PROPERTY(bool NeedTitle READ NeedTitle WRITE SetNeedTitle)
    KM_STORED(NeedTitle, NeverStored)
    Q_PROPERTY(QString LineTerminator READ LineTerminator WRITE SetLineTerminatorProp)
    KM_STORED(LineTerminator, NeverStored)
    Q_PROPERTY(QString Encoding READ Encoding WRITE SetEncoding)
    KM_STORED(Encoding, NeverStored)
    Q_PROPERTY(bool IncludeBOM READ IncludeBOM WRITE SetIncludeBOM)
    KM_STORED(IncludeBOM, NeverStored)
    Q_PROPERTY(bool DestrojDBObjOnFree READ DestrojDBObjOnFree WRITE SetDestrojDBObjOnFree)
    KM_DEFAULT(DestrojDBObjOnFree, true)
    Q_PROPERTY(qint32 CommitInterval READ CommitInterval WRITE SetCommitInterval)
    KM_DEFAULT(CommitInterval, 100)
    Q_PROPERTY(kmTypesNS::TDBDrv TargetDatabaseType READ TargetDatabaseType WRITE SetTargetDatabaseType)
    KM_DEFAULT(TargetDatabaseType, ddBdeStd)
    Q_PROPERTY(QString TargetTableName READ TargetTableName WRITE SetTargetTableName)
    // Streamed protected for the current user (as connection descriptions keep passwords).
    Q_PROPERTY(QString UserName READ StoredUserName WRITE SetStoredUserName)
    Q_PROPERTY(QString Password READ StoredPassword WRITE SetStoredPassword)
    Q_PROPERTY(bool SQLCommandExport READ SQLCommandExport WRITE SetSQLCommandExport)
    KM_DEFAULT(SQLCommandExport, true)
    Q_PROPERTY(bool UseParameterizedQueries READ UseParameterizedQueries WRITE SetUseParameterizedQueries)
    KM_DEFAULT(UseParameterizedQueries, true)
    Q_PROPERTY(bool UseBatchMode READ UseBatchMode WRITE SetUseBatchMode)
    KM_DEFAULT(UseBatchMode, false)
    Q_PROPERTY(qint32 BatchSize READ BatchSize WRITE SetBatchSize)
    KM_DEFAULT(BatchSize, 100)
    Q_PROPERTY(bool UseInternalBatchMove READ UseInternalBatchMove WRITE SetUseInternalBatchMove)
    KM_DEFAULT(UseInternalBatchMove, false)
    Q_PROPERTY(QStringList KeyFields READ KeyFields WRITE SetKeyFields)
    Q_PROPERTY(quint32 RowsAffected READ RowsAffected)
public:
    Q_INVOKABLE explicit TKMExport2DB(QObject* Parent = nullptr);
    ~TKMExport2DB() override;

    QString GetDescription() const override;
    Q_INVOKABLE bool NeverStored() const { return false; }

    TConnectionAttrs* ConnectionAttrs() const { return FConnectionAttrs; }
    void SetConnectionAttrs(TConnectionAttrs* V);
    bool DestrojDBObjOnFree() const { return FDestrojDBObjOnFree; }
    void SetDestrojDBObjOnFree(bool V) { FDestrojDBObjOnFree = V; }
    qint32 CommitInterval() const { return FCommitInterval; }
    void SetCommitInterval(qint32 V) { FCommitInterval = V; }
    TDBDrv TargetDatabaseType() const { return FTargetDatabaseType; }
    void SetTargetDatabaseType(TDBDrv V) { FTargetDatabaseType = V; }
    QString TargetTableName() const { return FTargetTableName; }
    void SetTargetTableName(const QString& V) { FTargetTableName = V; }
    QString UserName() const { return FUserName; }
    void SetUserName(const QString& V) { FUserName = V; }
    QString Password() const { return FPassword; }
    void SetPassword(const QString& V) { FPassword = V; }
    QString StoredUserName() const;
    void SetStoredUserName(const QString& V);
    QString StoredPassword() const;
    void SetStoredPassword(const QString& V);
    bool SQLCommandExport() const { return FSQLCommandExport; }
    void SetSQLCommandExport(bool V) { FSQLCommandExport = V; }
    bool UseParameterizedQueries() const { return FUseParameterizedQueries; }
    void SetUseParameterizedQueries(bool V) { FUseParameterizedQueries = V; }
    bool UseBatchMode() const { return FUseBatchMode; }
    void SetUseBatchMode(bool V) { FUseBatchMode = V; }
    qint32 BatchSize() const { return FBatchSize; }
    void SetBatchSize(qint32 V) { FBatchSize = V; }
    bool UseInternalBatchMove() const { return FUseInternalBatchMove; }
    void SetUseInternalBatchMove(bool V) { FUseInternalBatchMove = V; }
    QStringList KeyFields() const { return FKeyFields; }
    void SetKeyFields(const QStringList& V) { FKeyFields = V; }
    // Comma-separated names, each trimmed, empty entries left out.
    void SetKeyFieldsCommaSeparated(const QString& Value);
    quint32 RowsAffected() const { return FRowsAffected; }
    TDataSet* TargetDataset() const { return FTargetDataset; }
    const std::vector<TSQLParam>& SQLParams() const { return FSQLParams; }
    qint32 EffectiveBatchSize() const { return FEffectiveBatchSize; }
    bool IdentityInsert() const { return FIdentityInsert; }

    TOnGetExtraConnectionParamsEvent OnGetExtraConnectionParams;
    TOnReturnExtraConnectionParamsEvent OnReturnExtraConnectionParams;

    // Runs the export; a non-null Dataset becomes the target data set.
    void ExportToDB(TDataSet* Dataset = nullptr);

    virtual bool CheckInTransaction() { return false; }
    virtual void StartTransaction() {}
    virtual void CheckCommit() {}
    virtual void CheckRollback() {}
    // While CheckCommit runs at a commit point, after which a new transaction starts at once.
    bool AtCommitPoint() const { return FAtCommitPoint; }
    virtual TDBDrv CheckTargetDatabaseType() { return FTargetDatabaseType; }
    // Runs SQLText (empty: the prepared statement with the current parameters) and returns
    // the changed rows (never negative) in ARowsAffected.
    virtual void ExecSQL(const QString& SQLText, qint32& ARowsAffected, qint32 ArrayDMLIndex);
    virtual void PrepareParameterizedQuery(const QString& SQLText);
    virtual void FillQueryParams(qint32 ArrayDMLIndex);
    virtual TDbEngine GetTargetDBE() const { return dbtUnknown; }
    virtual void ExportToDBBatchMove() {}
    virtual bool Connect() { return false; }
    virtual bool CreateTarget() { return false; }
    virtual void OpenTarget() {}
    virtual void CloseTarget() {}
    // Lets go of the prepared row statement once the rows are written (also after a failure).
    virtual void UnprepareStatement() {}

    void CheckMappings() override;
    void WriteHeader() override {}
    void WriteFooter() override;
    void WriteRowData(bool NoFlush, qint32 RowIndex, bool CountRow) override;
    void WriteCell(int Column, qint32 MappingIndex, bool IsTotals) override;

    // The placeholders "{{{name}}}" of a statement template turned into ":A1", ":A2" ...,
    // filling SQLParams (done by the export; public for checks of the template).
    QString BuildQueryParams(const QString& Template);

protected:
    // A target name without the quotes of the target's quote style.
    QString UnquotedTargetName(const QString& Name) const;
    void SyncTargetFieldNames();
    // The value of a parameter for the current row: the field's value, or the expression's text.
    QVariant ParamSourceValue(const TSQLParam& P);
    void WriteTargetLog(const QString& Text);
    // Drops, empties or creates the target as the export mode says; Exists tells whether the
    // table is there. False when the export should not follow (failure, skip, cancel).
    bool PrepareExistingTarget(bool Exists, const std::function<void(const QString&)>& Drop,
                               const std::function<void(const QString&)>& Empty);
    QString QuotedTargetTableName() const;
    // The CREATE TABLE statement of the mappings for the target kind.
    QString BuildCreateTableStatement();
    // Whether each row must be guarded so that a failure undoes that row alone.
    virtual bool NeedRowSavepoint() const { return false; }
    virtual void RowSavepoint(int Step) { Q_UNUSED(Step); }

    // Several rows per statement: the prepared single-row INSERT "head VALUES tuple" is also
    // prepared with the tuple repeated for Rows rows (its parameters named A1_0, A2_0, A1_1 ...),
    // filled row by row (FillQueryParams while FParamSlot is the row's slot) and executed once
    // per Rows rows. MultiRowLimit tells how many rows one statement may carry for ParamCount
    // parameters a row (1: one row a statement). NeedBatchSavepoint: a failing statement must be
    // undone alone so that its rows can be written again one by one.
    virtual qint32 MultiRowLimit(qint32 ParamCount) const { Q_UNUSED(ParamCount); return 1; }
    // A target that streams its rows may raise Rows (the rows a group carries).
    virtual void PrepareMultiRowQuery(const QString& Head, const QString& Tuple, qint32& Rows)
    {
        Q_UNUSED(Head);
        Q_UNUSED(Tuple);
        Q_UNUSED(Rows);
    }
    virtual void ExecMultiRow(qint32 Rows, qint32& ARowsAffected) { Q_UNUSED(Rows); ARowsAffected = 0; }
    virtual bool NeedBatchSavepoint() const { return false; }
    // The target keeps the rows of the group being written (as it sends them), so that a
    // failing group is written again row by row from them: then FReplaySlot names the kept
    // row that the next FillQueryParams / ExecSQL("") writes alone.
    virtual bool KeepsGroupRows() const { return false; }
    // The source may be read forward only while the rows are written (not while it shares the
    // target's connection).
    virtual bool SourceMayStreamBeside() const { return true; }
    qint32 FReplaySlot = -1;

    TDataSet* FTargetDataset = nullptr;
    bool FTargetCreated = false;
    bool FIdentityInsert = false;
    bool FCheckIdentityInsert = true;
    qint32 FCommittedRowCount = 0;
    quint32 FRowsAffected = 0;
    qint32 FEffectiveBatchSize = 100;
    bool FFinalizingLastBatch = false;
    std::vector<TSQLParam> FSQLParams;
    // Rows per multi-row statement (1: none) and the slot being filled (-1: the single-row one).
    qint32 FMultiRows = 1;
    qint32 FParamSlot = -1;

private:
    struct TPendingRow {
        qint32 RowNum = 0;
        TBookmark Bookmark;
    };
    void PrepareStatements();
    void PrepareMultiRowStatement(const QString& SQL);
    void ExportCurrentRow(bool IsLast);
    // Writes the current row alone: the row statement, the record log line and the error
    // handling of a failing row.
    void WriteCurrentRow(bool Closing);
    void CheckCommitPoint(qint32 ExportedBefore);
    void BufferCurrentRow();
    // Executes the rows waiting for a multi-row statement; when that fails they are written
    // again one by one, so that the failing row is found and handled as in single-row writing.
    void FlushPendingRows();
    std::vector<TPendingRow> FPendingRows;
    std::vector<TPendingRow> FFlushedRows;  // the group being written
    // The rows of a failing group are written again from the target's kept rows, not read
    // again from the source (which may then be read forward only).
    bool FReplayKeptRows = false;
    bool FAtCommitPoint = false;
    void RunRows();
    void SwitchIdentityInsert(bool On);
    void WriteRowThroughDataset();
    TConnectionAttrs* FConnectionAttrs = nullptr;
    std::unique_ptr<TKMExport2SQL> FInnerExport2SQL;
    std::unique_ptr<QBuffer> FInnerStringStream;
    TDBDrv FTargetDatabaseType = ddUnknown;
    qint32 FCommitInterval = 100;
    QString FTargetTableName;
    QString FUserName, FPassword;
    QStringList FKeyFields;
    bool FDestrojDBObjOnFree = true;
    bool FSQLCommandExport = true;
    bool FUseParameterizedQueries = true;
    bool FUseBatchMode = false;
    qint32 FBatchSize = 100;
    bool FUseInternalBatchMove = false;
    qint32 FBatchIndex = -1;
    bool FRowFailed = false;
    bool FRowSkipped = false;
};

// What the ADO and InterBase targets share: a TKMConnection, one query for the statements and
// a table data set on the target table.
//
// Nothing the target opened outlives it: the prepared statement is let go after each export,
// a transaction the target started ends with the export (committed, or rolled back after a
// failure), and freeing the target frees its query and table data set, ends a transaction it
// left open and closes and frees a connection it made itself (unless DestrojDBObjOnFree is
// cleared: then the caller takes that connection over through DB()). A connection handed in by
// the caller stays open; when the caller frees it first, the target only forgets it.
class TKMExportDBConnTarget : public TKMExport2DB {
    Q_OBJECT
public:
    explicit TKMExportDBConnTarget(QObject* Parent = nullptr);
    ~TKMExportDBConnTarget() override;

    // The connection (made by Connect, or handed in by the caller before Connect).
    TKMConnection* DB() const { return FDB; }
    void SetDB(TKMConnection* V);

    bool CheckInTransaction() override;
    void StartTransaction() override;
    void CheckCommit() override;
    void CheckRollback() override;
    void ExecSQL(const QString& SQLText, qint32& ARowsAffected, qint32 ArrayDMLIndex) override;
    void PrepareParameterizedQuery(const QString& SQLText) override;
    void OpenTarget() override;
    void CloseTarget() override;
    bool CreateTarget() override;
    void UnprepareStatement() override;

protected:
    // Whether the table is there; a plain name is compared without regard to case.
    virtual bool TargetTableExists() = 0;
    virtual void CreateTargetTable(const QString& SQL) = 0;
    // Connecting through a described database (ConnectionAttrs) with the engine's connect
    // routine: the extra-parameter events, the kind taken from the description afterwards and
    // the mappings checked again when it changed. A failure text goes to ExportResult.
    using TConnectRoutine = std::function<bool(QObject*& Obj, QObject* ParentForm, TCollection* DBList,
                                               bool NeedSwap, QString& User, QString& Pass, int& DBIndex,
                                               QString& Err)>;
    bool ConnectDescribed(const TConnectRoutine& Routine);
    // Whether the connection's table list holds the name (letter case ignored).
    bool TableInList(const QString& Plain) const;
    bool IsOdbcConnection() const;
    // A statement that changes the table's definition or content outside the row loop.
    void RunStatement(const QString& SQL);
    bool NeedRowSavepoint() const override;
    void RowSavepoint(int Step) override;
    qint32 MultiRowLimit(qint32 ParamCount) const override;
    void PrepareMultiRowQuery(const QString& Head, const QString& Tuple, qint32& Rows) override;
    void ExecMultiRow(qint32 Rows, qint32& ARowsAffected) override;
    bool NeedBatchSavepoint() const override;
    // The statement parameter that receives the value of P (at Index in SQLParams): of the
    // single-row statement, or of the slot FParamSlot of the multi-row one.
    TParam& RowParam(const TSQLParam& P, size_t Index);
    std::unique_ptr<TKMQuery> NewMultiRowQuery(qint32 Rows) const;
    // Frees the query and the table data set, ends the transaction the target started
    // (committing it when Commit, else rolling it back) and closes and frees an own connection.
    void ReleaseDB(bool Commit = false);

    QPointer<TKMConnection> FDB;
    std::unique_ptr<TKMQuery> FQuery;
    std::unique_ptr<TKMTable> FTargetTable;
    bool FQueryPrepared = false;
    // The multi-row statement, the one for a shorter last group of rows, and the parameters
    // of the first by slot and position.
    std::unique_ptr<TKMQuery> FMultiRowQuery;
    std::unique_ptr<TKMQuery> FTailQuery;
    qint32 FTailRows = 0;
    QString FMultiRowHead, FMultiRowTuple;
    std::vector<TParam*> FSlotParams;
    // The multi-row statement over ODBC with its values bound straight from the fields (null:
    // the one above is used).
    std::unique_ptr<TKMOdbcRowsInsert> FOdbcRows;
    // The rows into PostgreSQL by COPY (null: the statements above are used). With a connection
    // of its own it also writes single rows, and the row transaction runs on that connection.
    std::unique_ptr<TKMPgCopyRows> FPgCopy;
    bool OwnCopyConnection() const;
    bool KeepsGroupRows() const override { return FPgCopy != nullptr; }
    bool SourceMayStreamBeside() const override;
    bool FOwnsDB = false;
    // The open transaction was started by this target (not by the caller).
    bool FOwnTransaction = false;
};

using TOnGetADODriverEventDB = std::function<void(QObject* Sender, int DriverListIndex, QString& SelectedDriver,
                                                  bool& IsJetDriver, bool& Cancelled)>;

class TKMExportADO : public TKMExportDBConnTarget {
    Q_OBJECT
    // Streamed without its login items (see UserName and Password).
    Q_PROPERTY(QString ConnectionString READ StoredConnectionString WRITE SetConnectionString)
public:
    Q_INVOKABLE explicit TKMExportADO(QObject* Parent = nullptr);
    ~TKMExportADO() override;

    QString GetDescription() const override;
    // Login items of the text ("UID", "PWD", "User ID", "Password") move into UserName and
    // Password; the rest is kept.
    void SetConnectionString(const QString& V);
    QString ConnectionString() const { return FConnectionString; }
    QString StoredConnectionString() const { return FConnectionString; }

    TOnGetConnectionParamsEvent OnGetConnectionParams;
    std::function<void(QObject*, int, QString&, bool&, bool&)> OnGetADODriver;
    std::function<void(QObject*, const QString&, QString&, bool&)> OnGetADOConnectionString;

    TDBDrv CheckTargetDatabaseType() override;
    TDbEngine GetTargetDBE() const override { return dbtADO; }
    void StartTransaction() override;
    void ExecSQL(const QString& SQLText, qint32& ARowsAffected, qint32 ArrayDMLIndex) override;
    void PrepareParameterizedQuery(const QString& SQLText) override;
    void FillQueryParams(qint32 ArrayDMLIndex) override;
    bool Connect() override;

protected:
    bool TargetTableExists() override;
    void CreateTargetTable(const QString& SQL) override;

private:
    QString WithTerminator(const QString& SQL) const;
    QString FConnectionString;
};

class TKMExportIB : public TKMExportDBConnTarget {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TKMExportIB(QObject* Parent = nullptr);
    ~TKMExportIB() override;

    QString GetDescription() const override;
    TOnGetConnectionParamsEvent OnGetConnectionParams;

    TDBDrv CheckTargetDatabaseType() override { return ddIB; }
    TDbEngine GetTargetDBE() const override { return dbtIB; }
    void StartTransaction() override;
    void CheckCommit() override;
    void FillQueryParams(qint32 ArrayDMLIndex) override;
    bool Connect() override;

protected:
    bool TargetTableExists() override;
    void CreateTargetTable(const QString& SQL) override;
};
