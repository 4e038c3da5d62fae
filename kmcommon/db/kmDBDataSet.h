#pragma once
// The data set family: TDataSet and its two kinds, TKMQuery (an SQL statement with parameters
// and macros) and TKMTable (all rows of one table). The report engine iterates them, the grids
// show and edit them, the exporters read them and the catalog code runs its statements on them.
//
// Opening runs the statement on the data set's TKMConnection (connecting it when needed) with
// a forward-only Qt query and fetches RowsetSize rows; further rows are fetched on demand as
// the cursor moves, and all of them when RecordCount, Last, an index or Append needs them (or
// when another statement is about to run on the same connection). Fetched rows are kept in a
// compact row store, so the cursor moves freely in both directions.
//
// Cursor: First, Last, Next, Prior, MoveBy, RecNo (from 1), Bof and Eof as the platform sets
// them (Next on the last record sets Eof and stays; Prior on the first sets Bof), RecordCount,
// IsEmpty. Bookmarks (GetBookmark, GotoBookmark, BookmarkValid, CompareBookmarks) name a record
// of one opening and survive filtering and sorting. Locate searches from the first record in
// the current order, for one field or several (names separated by ";", values as a QVariantList),
// exactly or with loCaseInsensitive and loPartialKey; a key value that cannot be compared with
// its field raises EDatabaseError.
//
// Client-side view: Filtered with OnFilterRecord (and Filter, once an expression evaluator is
// registered with SetFilterExpressionCompiler) hides records; IndexFieldNames ("Name;Amount:D",
// ":A" ascending, ":D" descending, ":N" without regard to case, combinable as ":DN") sorts them,
// stably, NULL first; texts compare by code point.
//
// Editing: Edit, Insert, Append, field setters, Post, Cancel, Delete. Post and Delete write
// the change back at once with a statement on the update table (TKMTable: its table; TKMQuery:
// UpdateTableName, else the one table its columns come from) that carries every value as a
// bound parameter. The record is found by the table's primary key (QSqlDatabase::primaryIndex),
// else by all original values of its comparable columns. A statement that finds no record, or
// more than one, changes nothing and raises EDatabaseError; a failed statement leaves the data
// set in its edit state and the connection usable. Inserted records read back the values the
// server gave them (RETURNING where the server has it, else the generated key and a re-read).
//
// Notifications for grids: the signals StateChanged, DataSetChanged, RecordChanged and Scrolled;
// DisableControls / EnableControls suspend them (the last EnableControls sends DataSetChanged).
// Events: the std::function members Before... / After... / OnNewRecord / OnFilterRecord.
//
// The base class becomes the component base class (TKMComponent) once that is available.
#include "kmSqlConnection.h"
#include "kmDBFields.h"
#include "kmDBParams.h"
#include "kmDBTypes.h"

#include <QObject>
#include <QPointer>
#include <QSqlQuery>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

struct TDataSetPrivate;

class TDataSet : public QObject {
    Q_OBJECT
    Q_PROPERTY(kmTypesNS::TDbEngine DbEngine READ DbEngine WRITE SetDbEngine)
    Q_PROPERTY(bool Active READ Active WRITE SetActive STORED false)
    Q_PROPERTY(QString Filter READ Filter WRITE SetFilter)
    Q_PROPERTY(bool Filtered READ Filtered WRITE SetFiltered)
    Q_PROPERTY(QString IndexFieldNames READ IndexFieldNames WRITE SetIndexFieldNames)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(int RowsetSize READ RowsetSize WRITE SetRowsetSize)

public:
    explicit TDataSet(QObject* Owner = nullptr);
    ~TDataSet() override;

    TKMConnection* Connection() const;
    void SetConnection(TKMConnection* V);
    // The engine this data set stands in for: its own setting, else its connection's.
    TDbEngine DbEngine() const;
    void SetDbEngine(TDbEngine V) { FDbEngine = V; }
    // The kind of database of the connection (ddUnknown without one).
    TDBDrv DBDrv() const;
    // The SQL text of a query, the table name of a table.
    virtual QString CommandText() const = 0;

    void Open();
    void Close();
    bool Active() const;
    void SetActive(bool V) { V ? Open() : Close(); }
    TDataSetState State() const;

    TFields& Fields() const;
    int FieldCount() const;
    TField* FindField(const QString& Name) const;
    TField& FieldByName(const QString& Name) const;
    // The cells of Fields in the current record, Out[i] as Fields[i]->Cell() gives it, the
    // record looked up once for all of them (writers of many rows read every cell of a row).
    void CurrentCells(const TField* const* Fields, qsizetype Count, kmdb::TCell* Out) const;
    TFieldDefs& FieldDefs() const;
    QStringList GetFieldNames() const;

    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int Distance);
    bool Bof() const;
    bool Eof() const;
    bool IsEmpty() const;
    int RecNo() const;
    void SetRecNo(int V);
    int RecordCount() const;
    // Reads all remaining rows of the result; IsFetchedAll tells whether none are left.
    void FetchAll();
    bool IsFetchedAll() const;

    // For grids, which show the records around the current one without moving the cursor.
    // Records are numbered from 0 in the current order; while a record is inserted, it counts
    // at its place and the records after it move down by one.
    // The number of records known without fetching more.
    int FetchedRecordCount() const;
    // The number of the current record (-1 when there is none).
    int CurrentRecordPos() const;
    // Makes the fields read record Pos (fetching up to it when needed) until it is set back to
    // -1, the current record; the current record reads its edit buffer as ever. Returns whether
    // that record exists; when it does not, the fields read the current record.
    bool SetDisplayRecord(int Pos);
    int DisplayRecord() const;
    int RowsetSize() const { return FRowsetSize; }
    void SetRowsetSize(int V) { FRowsetSize = V > 0 ? V : 1; }

    TBookmark GetBookmark() const;
    TBookmark Bookmark() const { return GetBookmark(); }
    void GotoBookmark(const TBookmark& B);
    void SetBookmark(const TBookmark& B) { GotoBookmark(B); }
    bool BookmarkValid(const TBookmark& B) const;
    // Order of two bookmarks in the current view: -1, 0 or 1 (an invalid one comes first).
    int CompareBookmarks(const TBookmark& A, const TBookmark& B) const;
    void FreeBookmark(TBookmark& B) const { B.clear(); }

    bool Locate(const QString& KeyFields, const QVariant& KeyValues, TLocateOptions Options = {});

    QString Filter() const { return FFilter; }
    void SetFilter(const QString& V);
    bool Filtered() const { return FFiltered; }
    void SetFiltered(bool V);
    // Decides for the record being tested (its fields read as the current record).
    std::function<void(TDataSet* DataSet, bool& Accept)> OnFilterRecord;
    // Turns a Filter text into a record test; registered by the expression evaluator.
    using TFilterPredicate = std::function<bool(TDataSet& DataSet)>;
    using TFilterCompiler = std::function<TFilterPredicate(TDataSet& DataSet, const QString& Filter)>;
    static void SetFilterExpressionCompiler(TFilterCompiler Compiler);

    QString IndexFieldNames() const { return FIndexFieldNames; }
    void SetIndexFieldNames(const QString& V);

    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    bool Modified() const;
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool V) { FReadOnly = V; }
    bool CanModify() const;
    // For a statement that someone else wrote (a received report's data set, a repository's
    // listing query): opening refuses a statement that is not a single query that only reads
    // (IsReadOnlyQuery), raising EDatabaseError that names its kind, and runs it with the
    // session unable to write where the driver allows, until its last row is read or it closes
    // (TKMConnection::BeginReadOnlyFor; rows are still read as they are needed). Post and
    // Delete, which the user asks for, write as before.
    bool QueryOnly() const { return FQueryOnly; }
    void SetQueryOnly(bool V) { FQueryOnly = V; }
    // Whether the statement goes to the server as one prepared statement that the server
    // refuses to hold a second one (always so with QueryOnly): for a text from outside.
    bool OneStatement() const { return FOneStatement || FQueryOnly; }
    void SetOneStatement(bool V) { FOneStatement = V; }

    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }

    std::function<void(TDataSet*)> BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    std::function<void(TDataSet*)> BeforeScroll, AfterScroll;
    std::function<void(TDataSet*)> BeforeEdit, AfterEdit, BeforeInsert, AfterInsert;
    std::function<void(TDataSet*)> BeforePost, AfterPost, BeforeCancel, AfterCancel;
    std::function<void(TDataSet*)> BeforeDelete, AfterDelete, OnNewRecord;

    // Memory held by the fetched rows (for measurements).
    qint64 RowStoreBytes() const;

signals:
    void StateChanged(TDataSet* Sender);
    void DataSetChanged(TDataSet* Sender);
    void RecordChanged(TDataSet* Sender, TField* Field);
    void Scrolled(TDataSet* Sender);
    // Post is about to write the record: controls store the values they still hold.
    void UpdatingRecord(TDataSet* Sender);

protected:
    // The statement that opens the data set and the values bound to its placeholders.
    virtual void BuildSelect(QString& SQL, QVariantList& Binds) = 0;
    // The table that Post and Delete write to as the user gave it; empty to find it from the
    // result's columns.
    virtual QString GivenUpdateTable() const = 0;
    // Runs a statement with bound values on the connection (connecting it when needed); an
    // error raises EDatabaseError with Context and the server's message.
    QSqlQuery& RunStatement(const QString& SQL, const QVariantList& Binds, const QString& Context);
    void ReleaseStatement();
    // Keep the prepared statement across openings (TKMQuery::Prepare).
    bool FKeepStatement = false;

private:
    friend class TField;
    friend class TFieldDefs;
    friend class TKMConnection;
    void ConnectionClosing();
    void ConnectionDestroyed();
    void UpdateFieldDefs();

    kmdb::TCell CellOf(int Col) const;
    // The stored row the current record's cells come from (null: none, they are NULL); false
    // when they come from the edit buffer.
    bool CurrentStoredRow(const char*& Row) const;
    void SetEditValue(TField* Field, const QVariant& Normal);
    QVariant OldValueOf(int Col) const;

    // Fetching and the view.
    int FetchMore(int Count) const;
    void FinishFetch() const;
    bool EnsureRow(int Pos) const;
    bool PassesFilter(const char* Row) const;
    bool FilterActive() const;
    void RebuildView();
    void MaterializeView();
    int SortedPosition(const char* Row) const;
    int BookmarkPos(const TBookmark& B) const;
    void CloseCursor();
    void OpenCursor(const QString& SQL, const QVariantList& Binds);

    // Moving and notifying.
    void CheckActive() const;
    void CheckBrowseMode();
    void MoveTo(int Pos, bool Bof, bool Eof);
    void NotifyScrolled();
    void NotifyDataSetChanged();
    void NotifyStateChanged();

    // Writing back.
    void LoadUpdateInfo();
    void PostEdit();
    void PostInsert();
    QString KeyCondition(const char* Row, QVariantList& Binds) const;
    QString Placeholder(int Col, QVariantList& Binds) const;
    QVariantList ExecWrite(const QString& SQL, const QVariantList& Binds, bool ExpectOneRow, const std::vector<int>& ReturnCols);
    void RereadInserted();
    void PlaceRow(quint32 Base, int PreferredPos);

    std::unique_ptr<TDataSetPrivate> d;
    QPointer<TKMConnection> FConnection;
    std::optional<TDbEngine> FDbEngine;
    QString FFilter;
    bool FFiltered = false;
    QString FIndexFieldNames;
    bool FReadOnly = false;
    bool FQueryOnly = false;
    bool FOneStatement = false;
    int FRowsetSize = 50;
    int FDisableCount = 0;
};

class TKMQuery : public TDataSet {
    Q_OBJECT
    Q_PROPERTY(QString SQL READ SQL WRITE SetSQL)
    Q_PROPERTY(QString UpdateTableName READ UpdateTableName WRITE SetUpdateTableName)

public:
    explicit TKMQuery(QObject* Owner = nullptr);
    ~TKMQuery() override;

    QString SQL() const { return FSQL; }
    // Closes the query and takes the new text; parameters and macros are listed anew from it,
    // keeping the values of those whose names stay.
    void SetSQL(const QString& V);
    QString CommandText() const override { return FSQL; }

    TParams& Params() { return FParams; }
    TParam& ParamByName(const QString& Name) { return FParams.ParamByName(Name); }
    TParam* FindParam(const QString& Name) { return FParams.FindParam(Name); }
    TMacros& Macros() { return FMacros; }
    TMacro& MacroByName(const QString& Name) { return FMacros.MacroByName(Name); }
    TMacro* FindMacro(const QString& Name) { return FMacros.FindMacro(Name); }

    // Runs the statement (one that returns no rows, or whose rows are not wanted).
    void ExecSQL();
    qint64 RowsAffected() const { return FRowsAffected; }
    // Keeps the prepared statement across executions until Unprepare or a new text.
    void Prepare();
    void Unprepare();
    bool Prepared() const { return FPrepared; }
    // The statement as sent: macros replaced, parameters as "?" placeholders.
    QString ExpandedSQL(QVariantList* Binds = nullptr);

    QString UpdateTableName() const { return FUpdateTableName; }
    void SetUpdateTableName(const QString& V) { FUpdateTableName = V; }

protected:
    void BuildSelect(QString& SQL, QVariantList& Binds) override;
    QString GivenUpdateTable() const override { return FUpdateTableName; }

private:
    void Rescan();
    QString FSQL;
    QString FUpdateTableName;
    TParams FParams;
    TMacros FMacros;
    qint64 FRowsAffected = 0;
    bool FPrepared = false;
};

class TKMTable : public TDataSet {
    Q_OBJECT
    Q_PROPERTY(QString TableName READ TableName WRITE SetTableName)

public:
    explicit TKMTable(QObject* Owner = nullptr);
    ~TKMTable() override;
    QString TableName() const { return FTableName; }
    void SetTableName(const QString& V);
    QString CommandText() const override { return FTableName; }

protected:
    void BuildSelect(QString& SQL, QVariantList& Binds) override;
    QString GivenUpdateTable() const override { return FTableName; }

private:
    QString FTableName;
};
