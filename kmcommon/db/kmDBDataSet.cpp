// Opening, fetching, the cursor, the client-side view (filter and index), bookmarks, Locate and
// the notifications of TDataSet; TKMQuery and TKMTable.
#include "kmDBDataSet.h"
#include "KMSQLParser.h"
#include "KMTblUtils.h"

#include "kmDBDataSetPrivate.h"
#include "kmDBLookupFields.h"
#include "kmDBUniDirectional.h"
#include "kmLang.h"
#include "kmRtlFormat.h"

#include <QSqlRecord>
#include <algorithm>
#include <cstring>

using namespace kmdb;

namespace {

// One compiler serves all data sets of the process: SetFilterExpressionCompiler replaces it and
// RebuildView calls it. Being a function-local static, it is built at the first call, so it can be
// set during static initialization elsewhere too.
TDataSet::TFilterCompiler& FilterCompiler()
{
    static TDataSet::TFilterCompiler Compiler;
    return Compiler;
}

// The view returned may point into Tmp, so Tmp has to outlive every use of it. Callers comparing
// two cells pass two separate buffers; with a shared one, the second call would overwrite the
// bytes of the first.
QByteArrayView ViewOf(const TCell& C, QByteArray& Tmp)
{
    if (!C.Q)
        return C.V;
    Tmp = C.Bytes();
    return Tmp;
}

// Comparing instead of subtracting keeps far apart 64-bit values from overflowing.
int Sign(qint64 A, qint64 B) { return A < B ? -1 : (A > B ? 1 : 0); }

// The common length is compared as unsigned bytes and a tie goes to the shorter value, so "ab"
// sorts before "abc".
int CompareBytes(QByteArrayView A, QByteArrayView B)
{
    const int C = std::memcmp(A.data(), B.data(), size_t(std::min(A.size(), B.size())));
    if (C != 0)
        return C < 0 ? -1 : 1;
    return Sign(A.size(), B.size());
}

} // namespace

namespace {

// Kept as a dynamic property of the data set object, so that it is also set by name.
const char* const UniDirectionalProperty = "UniDirectional";

// The slot of the last variable-length column holds the end of the variable data, counted from the
// end of the fixed part, so the search runs backwards and stops at the first such column. With a
// fixed part of 24 bytes and 10 in that slot, the row takes 34 bytes; without variable columns it
// takes the fixed part alone.
qsizetype StoredRowSize(const TRowLayout& L, const char* Row)
{
    for (int Col = L.ColCount() - 1; Col >= 0; --Col)
        if (IsVarKind(L.Kind(Col)))
            return L.FixedSize() + qsizetype(L.Fixed<quint32>(Row, Col));
    return L.FixedSize();
}

// A forward-only data set lets go of the rows before the current one when the cursor stands on
// the last fetched row of a plain view in fetch order. The current row is copied aside, the row
// blocks are freed, and the current row is stored again as the first of the rows to come.
void ReleasePassedRows(TDataSetPrivate& P)
{
    // Clearing the arena frees every stored row, so the cursor must stand on the last one, or rows
    // not yet visited would be lost. A materialized view is ruled out because it refers to rows by
    // number, and with Cur below 1 there is nothing to let go.
    if (P.ViewMaterialized || P.RowsEdited || P.State != dsBrowse || P.Cur < 1 || P.Cur != P.ViewCount() - 1)
        return;
    const char* Row = P.Rows.At(size_t(P.Cur));
    if (!Row)
        return;
    // Row points into the arena, so the copy has to be complete before the arena is cleared.
    P.HeldRow.assign(Row, Row + StoredRowSize(P.Layout, Row));
    P.Rows.ReleaseBefore(size_t(P.Cur));
    P.Arena.Clear();
    // The row goes back under its old number: positions keep counting from the first record of the
    // result, and RecNo does not change when rows are released.
    P.Rows.Set(size_t(P.Cur), P.Arena.Store(P.HeldRow.data(), qsizetype(P.HeldRow.size())));
}

// Positions count from 0, the message from 1. With 500 rows released, position 499 raises the
// error for record 500, while 500 passes. Position -1, meaning no record, passes too.
void CheckHeld(const TDataSetPrivate& P, int Pos)
{
    if (Pos >= 0 && !P.ViewMaterialized && size_t(Pos) < P.Rows.Released())
        throw EDatabaseError(Format(GetLangStrDef(60890, QStringLiteral("Record %d is no longer held: the data set reads "
                                                                        "forward only")),
                                    {Pos + 1}));
}

// Guards the operations that have to start from the very first row: materializing the view,
// rebuilding it with a filter or an index, and Locate.
void CheckAllRowsHeld(const TDataSetPrivate& P)
{
    if (P.Rows.Released() > 0)
        throw EDatabaseError(Format(GetLangStrDef(60891, QStringLiteral("The data set reads forward only and has let go of "
                                                                        "its first records (%d)")),
                                    {P.Rows.Released()}));
}

} // namespace

void SetUniDirectional(TDataSet& DataSet, bool V) { DataSet.setProperty(UniDirectionalProperty, V); }

// The property is read at each use, so a change also takes effect on an open data set, at its next
// fetch. Rows already released do not come back when it is switched off.
bool IsUniDirectional(const TDataSet& DataSet) { return DataSet.property(UniDirectionalProperty).toBool(); }

namespace {

// QObject::receivers is protected; a pointer to it formed through a derived class may be
// applied to any data set.
struct TReceiverCount : TDataSet {
    static int Of(const TDataSet& DataSet, const char* Signal)
    {
        return (DataSet.*(&TReceiverCount::receivers))(Signal);
    }
};

} // namespace

// Any slot connected to one of the four signals counts, whether or not it belongs to a visible
// control. A signal added for controls to listen to has to be added here as well.
bool IsShownByControls(const TDataSet& DataSet)
{
    return TReceiverCount::Of(DataSet, SIGNAL(StateChanged(TDataSet*))) > 0 ||
           TReceiverCount::Of(DataSet, SIGNAL(DataSetChanged(TDataSet*))) > 0 ||
           TReceiverCount::Of(DataSet, SIGNAL(RecordChanged(TDataSet*, TField*))) > 0 ||
           TReceiverCount::Of(DataSet, SIGNAL(Scrolled(TDataSet*))) > 0;
}

namespace kmdb {

// NULL sorts before every value and equals another NULL. The kind is taken from A alone, so both
// cells have to be of the same kind. NoCase matters for text and is ignored for the other kinds.
int CompareCells(const TCell& A, const TCell& B, bool NoCase)
{
    if (A.Null || B.Null)
        return A.Null == B.Null ? 0 : (A.Null ? -1 : 1);
    QByteArray TA, TB;
    switch (A.Kind) {
    case TStoreKind::Double: return A.D < B.D ? -1 : (A.D > B.D ? 1 : 0);
    case TStoreKind::Decimal: return CompareDecimalText(ViewOf(A, TA), ViewOf(B, TB));
    case TStoreKind::Text:
        if (NoCase) {
            const int C = A.Text().compare(B.Text(), Qt::CaseInsensitive);
            return C < 0 ? -1 : (C > 0 ? 1 : 0);
        }
        // UTF-8 bytes compare in code point order.
        return CompareBytes(ViewOf(A, TA), ViewOf(B, TB));
    case TStoreKind::Bytes: return CompareBytes(ViewOf(A, TA), ViewOf(B, TB));
    // Two date-times of one millisecond are told apart by their microseconds.
    case TStoreKind::DateTime: return A.I != B.I ? Sign(A.I, B.I) : Sign(qint64(A.Us), qint64(B.Us));
    default: return Sign(A.I, B.I);
    }
}

} // namespace kmdb

// --- construction and connection --------------------------------------------------------------

TDataSet::TDataSet(QObject* Owner) : QObject(Owner), d(std::make_unique<TDataSetPrivate>(this)) {}

TDataSet::~TDataSet()
{
    // No events from a data set that is being destroyed.
    CloseCursor();
    // CloseCursor merely finishes a statement that is kept for reuse, so it is destroyed here,
    // while the connection is still attached.
    ReleaseStatement();
    if (FConnection)
        FConnection->DetachDataSet(this);
}

TKMConnection* TDataSet::Connection() const { return FConnection; }

void TDataSet::SetConnection(TKMConnection* V)
{
    if (V == FConnection)
        return;
    // The data set closes and drops its statement while FConnection is still the old connection,
    // because CloseCursor has to withdraw the pending fetch and the read-only session there. A
    // null V leaves the data set without a connection.
    Close();
    ReleaseStatement();
    if (FConnection)
        FConnection->DetachDataSet(this);
    FConnection = V;
    if (V)
        V->AttachDataSet(this);
}

TDbEngine TDataSet::DbEngine() const
{
    // An engine set on the data set itself takes precedence over that of the connection.
    if (FDbEngine)
        return *FDbEngine;
    return FConnection ? FConnection->DbEngine() : dbtUnknown;
}

TDBDrv TDataSet::DBDrv() const { return FConnection ? FConnection->DBDrv() : ddUnknown; }

void TDataSet::ConnectionClosing()
{
    // Close runs the BeforeClose and AfterClose handlers, which may throw. The connection is
    // closing regardless, so the exception is dropped and the cursor is closed without events. The
    // statement has to go in either case, since a query must not outlive its connection.
    try {
        Close();
    } catch (...) {
        CloseCursor();
    }
    ReleaseStatement();
}

void TDataSet::ConnectionDestroyed()
{
    // The pointer is cleared last, because closing the cursor still goes through the connection.
    ConnectionClosing();
    FConnection = nullptr;
}

// Runs SQL on the data set's single statement object and returns a reference to it, which holds
// until the statement is released or replaced. A closed connection is opened on the way. Errors of
// preparing and of running are both raised with Context in front.
QSqlQuery& TDataSet::RunStatement(const QString& SQL, const QVariantList& Binds, const QString& Context)
{
    if (!FConnection)
        throw EDatabaseError(Format(GetLangStrDef(60892, QStringLiteral("%s: the data set has no connection")), {Context}));
    if (!FConnection->Connected())
        FConnection->Open();
    FConnection->FinishPendingFetches(this);
    const QString Driver = FConnection->QtDriverName();
    // A statement from outside goes to the server as one prepared statement, which every
    // server refuses to hold a second one. PostgreSQL's driver sends even a prepared text in
    // the protocol that runs whatever it holds: the server parses it first on its own.
    const bool One = FQueryOnly || FOneStatement;
    // Values can be bound to a prepared statement only, and a statement kept for reuse has to be
    // prepared to be worth keeping. A plain text without values is otherwise run directly.
    const bool Prepare = !Binds.isEmpty() || FKeepStatement || (One && Driver != QLatin1String("QPSQL"));
    if (One) {
        // The session is free of this data set's earlier result before the server parses.
        if (d->Statement)
            d->Statement->finish();
        FConnection->CheckOneStatement(Prepare ? QtPgPreparedText(SQL) : SQL);
    }
    // Qt's InterBase driver keeps the transaction a statement was prepared in.
    const bool Reuse = d->Statement && FKeepStatement && d->StatementPrepared && d->StatementSQL == SQL &&
                       (Driver != QLatin1String("QIBASE") ||
                        d->StatementGeneration == FConnection->TransactionGeneration());
    // A statement is used again only if it was prepared from exactly this text; on QIBASE the
    // transaction generation must match as well. Otherwise a new query object replaces it, and
    // what is remembered about the statement is set anew for the next comparison.
    if (!Reuse) {
        d->Statement.reset();
        d->Statement = std::make_unique<QSqlQuery>(FConnection->SqlDatabase());
        QSqlQuery& Q = *d->Statement;
        // Forward-only results are read row by row from the server, not all at once.
        Q.setForwardOnly(true);
        Q.setNumericalPrecisionPolicy(QSql::HighPrecision);
        d->StatementSQL = SQL;
        d->StatementPrepared = Prepare;
        d->StatementGeneration = FConnection->TransactionGeneration();
        if (Prepare && !Q.prepare(SQL)) {
            // The error is copied out first, because resetting the statement destroys the query
            // that holds it.
            const QSqlError E = Q.lastError();
            d->Statement.reset();
            TKMConnection::RaiseError(Context, E);
        }
    } else
        d->Statement->finish();
    QSqlQuery& Q = *d->Statement;
    // The enum label lengths are read before the statement runs: a forward-only result
    // holds the session until it is read to its end.
    const bool Pg = FConnection->QtDriverName() == QLatin1String("QPSQL");
    // The types read are kept in PgTypes and reused by later openings until they are marked stale.
    if (Pg && d->PgTypes.Stale)
        kmdb::ReadPgUserTypes(FConnection->SqlDatabase(), d->PgTypes);
    bool Ok;
    if (d->StatementPrepared) {
        // Values are bound by position, so Binds must follow the order of the placeholders in the
        // text. A reused statement takes the new values over the old ones.
        for (int i = 0; i < Binds.size(); ++i)
            Q.bindValue(i, DriverBindValue(FConnection->QtDriverName(), DBDrv(), Binds[i]));
        Ok = Q.exec();
    } else
        Ok = Q.exec(SQL);
    if (!Ok) {
        const QSqlError E = Q.lastError();
        // A kept statement survives a failed run, so the next call with the same text can run it
        // again with other values.
        if (!FKeepStatement)
            d->Statement.reset();
        TKMConnection::RaiseError(Context, E);
    }
    return Q;
}

void TDataSet::ReleaseStatement()
{
    d->Fetcher.reset();
    d->Statement.reset();
    d->StatementSQL.clear();
    d->StatementPrepared = false;
}

// --- opening and closing ----------------------------------------------------------------------

bool TDataSet::Active() const { return d->State != dsInactive; }

TDataSetState TDataSet::State() const { return d->State; }

void TDataSet::CheckActive() const
{
    if (!Active())
        throw EDatabaseError(GetLangStrDef(60893, QStringLiteral("Cannot perform this operation on a closed data set")));
}

// Order of events: BeforeOpen, the statement with the first rows, AfterOpen, then the signals to
// the controls. An exception on the way leaves the data set closed and skips the rest. Opening an
// open data set does nothing, and no event fires.
void TDataSet::Open()
{
    if (Active())
        return;
    if (!FConnection)
        throw EDatabaseError(GetLangStrDef(60894, QStringLiteral("Cannot open the data set: it has no connection")));
    if (BeforeOpen)
        BeforeOpen(this);
    QString SQL;
    QVariantList Binds;
    BuildSelect(SQL, Binds);
    if (FQueryOnly) {
        // The kind of the statement is checked before anything is sent, so a refused statement has
        // had no effect on the server.
        if (!IsReadOnlyQuery(SQL, DBDrv()))
            throw EDatabaseError(Format(GetLangStrDef(60895, QStringLiteral("Cannot open the data set: its statement (%s) is "
                                                                            "not a query that only reads; it was not run")),
                                        {SQLStatementKindName(SQL, DBDrv())}));
        // The session stays unable to write while the rows are read, one window at a time.
        FConnection->BeginReadOnlyFor(this);
        try {
            OpenCursor(SQL, Binds);
        } catch (...) {
            // RunStatement can throw before OpenCursor enters its own try block, and then
            // CloseCursor does not run, so the read-only session is ended here. If CloseCursor did
            // run, this is a second call for the same opening.
            FConnection->EndReadOnlyFor(this);
            throw;
        }
    } else {
        OpenCursor(SQL, Binds);
    }
    if (AfterOpen)
        AfterOpen(this);
    NotifyStateChanged();
    NotifyDataSetChanged();
}

void TDataSet::OpenCursor(const QString& SQL, const QVariantList& Binds)
{
    QSqlQuery& Q = RunStatement(SQL, Binds, GetLangStrDef(60896, QStringLiteral("Cannot open the data set")));
    try {
        if (!Q.isSelect())
            throw EDatabaseError(GetLangStrDef(60897, QStringLiteral("Cannot open the data set: its statement returns no rows")));
        d->Cols = DescribeResult(Q, FConnection->QtDriverName(), FConnection->SqlDatabase(), &d->PgTypes);
        d->FieldDefs.Clear();
        std::vector<TStoreKind> Kinds;
        for (const TColumnInfo& C : d->Cols) {
            d->FieldDefs.Add(C.Def);
            Kinds.push_back(C.Kind);
        }
        // The layout has to be built before the fetcher, which packs each row by it, and in the
        // same column order as Cols, because field indexes are used as layout columns.
        d->Layout.Build(Kinds);
        // Field objects of the same columns stay from an earlier opening, so that pointers and
        // references taken to them remain good across Close and Open.
        bool Same = d->Fields.Count() == int(d->Cols.size());
        for (size_t i = 0; Same && i < d->Cols.size(); ++i) {
            const TField& F = d->Fields[int(i)];
            Same = F.FieldName() == d->Cols[i].Def.Name() && F.DataType() == d->Cols[i].Def.DataType() &&
                   F.StoreKind() == d->Cols[i].Kind;
        }
        // Name, data type and store kind agree, but other parts of a definition may differ from
        // the last opening, so the definitions are replaced inside the existing field objects.
        if (Same) {
            for (size_t i = 0; i < d->Cols.size(); ++i) {
                d->Fields[int(i)].FDef = d->Cols[i].Def;
                d->Fields[int(i)].FCanWrite = true;
            }
        } else {
            // With different columns the old field objects are destroyed, and pointers taken to
            // them are no longer valid.
            d->Fields.FItems.clear();
            for (size_t i = 0; i < d->Cols.size(); ++i)
                d->Fields.FItems.push_back(std::make_unique<TField>(this, d->Cols[i].Def, int(i), d->Cols[i].Kind));
        }
        d->Fetcher = std::make_unique<TFetcher>(Q, d->Cols, d->Layout);
        d->FetchedAll = false;
        FConnection->AddPendingFetch(this);
        // The state has to change before the first fetch and RebuildView: FetchAll returns at once
        // on a closed data set, so an index would sort the first rows only, and filters could not
        // read the fields of a row.
        d->State = dsBrowse;
        // Bookmarks carry this number, so those taken in an earlier opening no longer match.
        ++d->Generation;
        d->Update = TUpdateInfo();
        d->RowsEdited = false;
        FetchMore(FRowsetSize);
        RebuildView();
        // With a filter this reads on until a row passes or the result ends. An empty view leaves
        // the cursor at -1 with both Bof and Eof set.
        d->Cur = EnsureRow(0) ? 0 : -1;
        d->BofFlag = true;
        d->EofFlag = d->Cur < 0;
    } catch (...) {
        CloseCursor();
        throw;
    }
}

void TDataSet::Close()
{
    if (!Active())
        return;
    if (BeforeClose)
        BeforeClose(this);
    CloseCursor();
    if (AfterClose)
        AfterClose(this);
    NotifyStateChanged();
    NotifyDataSetChanged();
}

// Returns the data set to its closed state without events, so it also serves the destructor and
// failed openings. It can be called repeatedly. Field objects and field definitions stay: the next
// opening reuses the fields, and GetFieldNames can answer while closed.
void TDataSet::CloseCursor()
{
    // The fetcher reads from the statement, so it goes before the statement is finished or
    // destroyed.
    d->Fetcher.reset();
    if (FConnection)
        FConnection->RemovePendingFetch(this);
    if (d->Statement) {
        if (FKeepStatement)
            d->Statement->finish();
        else
            ReleaseStatement();
    }
    if (FConnection)
        FConnection->EndReadOnlyFor(this);
    d->State = dsInactive;
    // With this set, the fetch loops end at once instead of waiting for rows that cannot come.
    d->FetchedAll = true;
    d->Rows.clear();
    d->HeldRow.clear();
    d->HeldRow.shrink_to_fit();
    d->View.clear();
    d->View.shrink_to_fit();
    d->ViewMaterialized = false;
    d->Arena.Clear();
    d->Cols.clear();
    d->Cur = -1;
    d->BofFlag = d->EofFlag = true;
    d->EditValues.clear();
    d->Assigned.clear();
    d->Modified = false;
    d->EditOldRow = nullptr;
    d->FilterRow = nullptr;
    d->DisplayPos = -1;
    d->FilterExpr = {};
    d->IndexKeys.clear();
    d->Update = TUpdateInfo();
    ++d->Generation;
}

// --- fields -----------------------------------------------------------------------------------

TFields& TDataSet::Fields() const { return d->Fields; }
int TDataSet::FieldCount() const { return d->Fields.Count(); }
TField* TDataSet::FindField(const QString& Name) const
{
    // Columns of the result come first, so a lookup field of the same name is found only when no
    // column has it.
    if (TField* F = d->Fields.FindField(Name))
        return F;
    return FindLookupField(*this, Name);
}

TField& TDataSet::FieldByName(const QString& Name) const
{
    if (TField* F = FindField(Name))
        return *F;
    return d->Fields.FieldByName(Name);  // raises the error naming the field
}
TFieldDefs& TDataSet::FieldDefs() const { return d->FieldDefs; }

// On a closed data set the names come from the definitions of the last opening or of
// UpdateFieldDefs, and the list is empty if there was neither.
QStringList TDataSet::GetFieldNames() const
{
    QStringList R;
    if (Active())
        for (int i = 0; i < d->Fields.Count(); ++i)
            R << d->Fields[i].FieldName();
    else
        for (int i = 0; i < d->FieldDefs.Count(); ++i)
            R << d->FieldDefs[i].Name();
    return R;
}

void TDataSet::UpdateFieldDefs()
{
    // Running the select again would replace the statement an open cursor is still reading from.
    // An open data set has its definitions from OpenCursor anyway.
    if (Active())
        return;
    QString SQL;
    QVariantList Binds;
    BuildSelect(SQL, Binds);
    QSqlQuery& Q = RunStatement(SQL, Binds, GetLangStrDef(60898, QStringLiteral("Cannot read the field definitions")));
    const std::vector<TColumnInfo> Cols = DescribeResult(Q, FConnection->QtDriverName(), FConnection->SqlDatabase(), &d->PgTypes);
    // The statement has been run just to describe its columns; its rows are not read, and the
    // session is freed for other statements.
    if (FKeepStatement)
        Q.finish();
    else
        ReleaseStatement();
    d->FieldDefs.Clear();
    for (const TColumnInfo& C : Cols)
        d->FieldDefs.Add(C.Def);
}

// Decides which record the fields show. False means the values being edited; true with a null Row
// means there is no record. A row under filter test comes first, then the display record, then the
// cursor. A display record equal to the current one is passed over, so that an edited record shows
// its edit values.
bool TDataSet::CurrentStoredRow(const char*& Row) const
{
    if (d->FilterRow) {
        Row = d->FilterRow;
        return true;
    }
    if (d->DisplayPos >= 0 && d->DisplayPos != CurrentRecordPos()) {
        int Pos = d->DisplayPos;
        // The record being inserted takes a position on display but is not in the view yet. With
        // an insert at position 3, display position 5 is view position 4.
        if (d->State == dsInsert && Pos > d->InsertPos)
            --Pos;
        Row = Pos < d->ViewCount() ? d->RowAt(Pos) : nullptr;
        return true;
    }
    if (d->State == dsEdit || d->State == dsInsert)
        return false;
    Row = d->State == dsBrowse && d->Cur >= 0 && d->Cur < d->ViewCount() ? d->RowAt(d->Cur) : nullptr;
    return true;
}

TCell TDataSet::CellOf(int Col) const
{
    const char* Row = nullptr;
    if (!CurrentStoredRow(Row))
        return TCell::FromVariant(d->Layout.Kind(Col), d->EditValues[size_t(Col)]);
    return TCell::FromRow(d->Layout, Row, Col);
}

void TDataSet::CurrentCells(const TField* const* Fields, qsizetype Count, TCell* Out) const
{
    const char* Row = nullptr;
    // The row is looked up once for all the fields instead of once per field. When the edit values
    // apply, each field reads its own cell.
    const bool Stored = CurrentStoredRow(Row);
    for (qsizetype I = 0; I < Count; ++I) {
        const TField* F = Fields[I];
        // A lookup field has no column of its own; a field of another data set reads its own.
        Out[I] = Stored && F->DataSet() == this && F->Index() >= 0 ? TCell::FromRow(d->Layout, Row, F->Index())
                                                                  : F->Cell();
    }
}

// --- fetching ---------------------------------------------------------------------------------

int TDataSet::FetchMore(int Count) const
{
    // Count and the result are rows read from the server, not rows that became visible: with a
    // filter, fewer may reach the view. Callers that need a certain position have to loop, as
    // EnsureRow does.
    if (d->FetchedAll || !d->Fetcher)
        return 0;
    int Got = 0;
    try {
        while (Got < Count) {
            if (!d->Fetcher->Next(d->Builder)) {
                FinishFetch();
                break;
            }
            d->Rows.push_back(d->Arena.Store(d->Builder.Data(), d->Builder.Size()));
            // A materialized view grows along with the rows, so filtered rows appear in fetch
            // order without a rebuild. A plain view needs no entry.
            if (d->ViewMaterialized && PassesFilter(d->Rows.back()))
                d->View.push_back(quint32(d->Rows.size() - 1));
            ++Got;
        }
    } catch (...) {
        // A failed fetch ends the result for good. The rows read so far stay usable, and
        // FetchedAll keeps the fetch loops from reading the broken statement again.
        FinishFetch();
        throw;
    }
    return Got;
}

// Frees everything on the server side once no more rows are wanted, while rows, view and cursor
// stay as they are. The fetcher goes first because it reads from the statement.
void TDataSet::FinishFetch() const
{
    d->FetchedAll = true;
    d->Fetcher.reset();
    if (FConnection)
        FConnection->RemovePendingFetch(const_cast<TDataSet*>(this));
    if (d->Statement) {
        if (FKeepStatement)
            d->Statement->finish();
        else {
            d->Statement.reset();
            d->StatementSQL.clear();
            d->StatementPrepared = false;
        }
    }
    // The last row is read: a read-only session held for the statement ends.
    if (FConnection)
        FConnection->EndReadOnlyFor(const_cast<TDataSet*>(this));
}

// Repeats because filtered-out rows do not lengthen the view. With a rowset size of 100, 40
// records in view and Pos 250, it asks for 211 rows; if 50 of them pass, the view holds 90 and 161
// more are requested. A negative Pos fetches nothing and gives false.
bool TDataSet::EnsureRow(int Pos) const
{
    while (Pos >= d->ViewCount() && !d->FetchedAll) {
        if (IsUniDirectional(*this))
            ReleasePassedRows(*d);
        FetchMore(std::max(FRowsetSize, Pos - d->ViewCount() + 1));
    }
    return Pos >= 0 && Pos < d->ViewCount();
}

void TDataSet::FetchAll()
{
    if (!Active())
        return;
    // Each round reads 65536 rows or sets FetchedAll, so the loop ends with the result.
    while (!d->FetchedAll)
        FetchMore(1 << 16);
}

bool TDataSet::IsFetchedAll() const { return d->FetchedAll; }

int TDataSet::FetchedRecordCount() const
{
    if (!Active())
        return 0;
    // Counts what is held so far without fetching, including a record being inserted, which is not
    // in the view yet.
    return d->ViewCount() + (d->State == dsInsert ? 1 : 0);
}

int TDataSet::CurrentRecordPos() const
{
    if (!Active())
        return -1;
    if (d->State == dsInsert)
        return d->InsertPos;
    return d->Cur;
}

// Lets the fields show another record without moving the cursor, and so without scroll events. A
// negative Pos turns this off. The old display record is dropped first, so after a failure the
// fields show the current record again.
bool TDataSet::SetDisplayRecord(int Pos)
{
    d->DisplayPos = -1;
    if (Pos < 0 || !Active())
        return false;
    if (Pos == CurrentRecordPos())
        return true;
    // Records after the one being inserted sit one place earlier in the view: with an insert at 3,
    // position 5 is stored at 4.
    const int Stored = d->State == dsInsert && Pos > d->InsertPos ? Pos - 1 : Pos;
    if (IsUniDirectional(*this) && Stored < int(d->Rows.Released()))
        return false;
    if (!EnsureRow(Stored) || !d->RowAt(Stored))
        return false;
    d->DisplayPos = Pos;
    return true;
}

int TDataSet::DisplayRecord() const { return d->DisplayPos; }

qint64 TDataSet::RowStoreBytes() const
{
    // Capacities are counted rather than sizes, so the figure shows memory held, including room
    // reserved for rows to come.
    return d->Arena.BytesReserved() + qint64(d->Rows.capacity() * sizeof(const char*)) +
           qint64(d->View.capacity() * sizeof(quint32));
}

// --- filter and index -------------------------------------------------------------------------

void TDataSet::SetFilterExpressionCompiler(TFilterCompiler Compiler) { FilterCompiler() = std::move(Compiler); }

bool TDataSet::FilterActive() const { return FFiltered && (OnFilterRecord || d->FilterExpr); }

// The filter reads its values through the data set's own fields, so FilterRow points them at the
// row under test. The guard puts the former row back on every way out, including an exception from
// the expression or the handler. A null Row, an entry without a record, does not pass.
bool TDataSet::PassesFilter(const char* Row) const
{
    if (!Row)
        return false;
    if (!FilterActive())
        return true;
    struct TRestore {
        TDataSetPrivate* P;
        const char* Saved;
        ~TRestore() { P->FilterRow = Saved; }
    } Restore{d.get(), d->FilterRow};
    d->FilterRow = Row;
    TDataSet* Self = const_cast<TDataSet*>(this);
    bool Accept = true;
    if (d->FilterExpr)
        Accept = d->FilterExpr(*Self);
    // Only rows the expression accepted reach the handler, which starts with Accept set to true
    // and may reject them.
    if (Accept && OnFilterRecord)
        OnFilterRecord(Self, Accept);
    return Accept;
}

void TDataSet::MaterializeView()
{
    if (d->ViewMaterialized)
        return;
    CheckAllRowsHeld(*d);
    // The list starts out as 0, 1, 2 and so on, so every position means the same record as in the
    // plain view before it.
    d->View.resize(d->Rows.size());
    for (size_t i = 0; i < d->Rows.size(); ++i)
        d->View[i] = quint32(i);
    d->ViewMaterialized = true;
}

// Builds the view from the current filter and index settings: first the filter is compiled, then
// the index keys are parsed, then rows are selected and sorted. It throws on a filter that does
// not compile or an unknown field, after part of the state has been replaced, so the setters
// restore the old setting and rebuild. The cursor is left for the caller to place.
void TDataSet::RebuildView()
{
    d->FilterExpr = {};
    if (FFiltered && !FFilter.trimmed().isEmpty()) {
        if (!FilterCompiler())
            throw EDatabaseError(Format(GetLangStrDef(60899, QStringLiteral("The filter \"%s\" cannot be applied: filter "
                                                                            "expressions are not available")),
                                        {FFilter}));
        d->FilterExpr = FilterCompiler()(*this, FFilter);
    }
    d->IndexKeys.clear();
    for (const QString& Part : FIndexFieldNames.split(u';', Qt::SkipEmptyParts)) {
        QString Name = Part.trimmed();
        TIndexKey K;
        // A suffix counts as options only if it consists of the letters A, D and N, in either
        // case. "NAME:dn" sorts by NAME, descending and ignoring case; "A:B" is taken whole as a
        // field name, because B is no option.
        const qsizetype Colon = Name.lastIndexOf(u':');
        if (Colon > 0) {
            const QString Opts = Name.mid(Colon + 1).toUpper();
            if (!Opts.isEmpty() && std::all_of(Opts.begin(), Opts.end(), [](QChar C) { return C == u'A' || C == u'D' || C == u'N'; })) {
                K.Desc = Opts.contains(u'D');
                K.NoCase = Opts.contains(u'N');
                Name = Name.left(Colon).trimmed();
            }
        }
        if (Name.isEmpty())
            continue;
        K.Col = FieldByName(Name).Index();
        d->IndexKeys.push_back(K);
    }
    // Without filter, index and edited rows the view equals the fetch order, so no list is kept,
    // which saves four bytes per row.
    if (!FilterActive() && d->IndexKeys.empty() && !d->RowsEdited) {
        d->View.clear();
        d->View.shrink_to_fit();
        d->ViewMaterialized = false;
        return;
    }
    CheckAllRowsHeld(*d);
    // Sorting needs every row, while a filter alone can go on with the rows as they are fetched.
    // This comes before the view is cleared, since FetchMore may still add to an older
    // materialized view.
    if (!d->IndexKeys.empty())
        FetchAll();
    d->View.clear();
    d->ViewMaterialized = true;  // before filtering, so rows fetched meanwhile land in the view
    std::vector<quint32> V;
    V.reserve(d->Rows.size());
    for (size_t i = 0; i < d->Rows.size(); ++i)
        if (d->Rows.At(i) && PassesFilter(d->Rows.At(i)))
            V.push_back(quint32(i));
    if (!d->IndexKeys.empty()) {
        const TRowLayout& L = d->Layout;
        // The stable sort keeps records with equal keys in fetch order. Descending keys turn the
        // test round to C > 0 rather than negating it, so equal records compare false both ways,
        // as the sort requires.
        std::stable_sort(V.begin(), V.end(), [&](quint32 A, quint32 B) {
            for (const TIndexKey& K : d->IndexKeys) {
                const int C = CompareCells(TCell::FromRow(L, d->Rows.At(A), K.Col), TCell::FromRow(L, d->Rows.At(B), K.Col), K.NoCase);
                if (C != 0)
                    return K.Desc ? C > 0 : C < 0;
            }
            return false;
        });
    }
    d->View.insert(d->View.end(), V.begin(), V.end());
}

int TDataSet::SortedPosition(const char* Row) const
{
    // After the last record that does not sort after Row: equal keys keep their order.
    const TRowLayout& L = d->Layout;
    // Has to order rows exactly as the sort in RebuildView does, or the binary search would run on
    // a view that is not sorted by its rules.
    auto Less = [&](const char* A, const char* B) {
        for (const TIndexKey& K : d->IndexKeys) {
            const int C = CompareCells(TCell::FromRow(L, A, K.Col), TCell::FromRow(L, B, K.Col), K.NoCase);
            if (C != 0)
                return K.Desc ? C > 0 : C < 0;
        }
        return false;
    };
    // For keys 10, 20, 20, 30 and a row with 20: the middle 2 holds 20, so Lo becomes 3; the
    // middle 3 holds 30, so Hi becomes 3, and the result is 3, behind both equal keys. Without
    // index keys nothing sorts before anything, and the result is the end of the view.
    int Lo = 0;
    int Hi = d->ViewCount();
    while (Lo < Hi) {
        const int Mid = (Lo + Hi) / 2;
        if (Less(Row, d->RowAt(Mid)))
            Hi = Mid;
        else
            Lo = Mid + 1;
    }
    return Lo;
}

void TDataSet::SetFilter(const QString& V)
{
    if (V == FFilter)
        return;
    FFilter = V;
    // While filtering is off the text is merely stored; it is compiled when Filtered is switched
    // on or the data set opens.
    if (Active() && FFiltered) {
        CheckBrowseMode();
        RebuildView();
        First();
        NotifyDataSetChanged();
    }
}

void TDataSet::SetFiltered(bool V)
{
    if (V == FFiltered)
        return;
    FFiltered = V;
    if (Active()) {
        CheckBrowseMode();
        try {
            RebuildView();
        } catch (...) {
            // If the view cannot be built, for instance because the filter does not compile, the
            // old setting and its view are restored before the error goes on to the caller.
            FFiltered = !V;
            RebuildView();
            throw;
        }
        First();
        NotifyDataSetChanged();
    }
}

void TDataSet::SetIndexFieldNames(const QString& V)
{
    if (V == FIndexFieldNames)
        return;
    const QString Old = FIndexFieldNames;
    FIndexFieldNames = V;
    if (!Active())
        return;
    CheckBrowseMode();
    // The bookmark holds the number of the stored row, which sorting does not change, so the same
    // record can be found at its new position.
    const TBookmark B = GetBookmark();
    try {
        RebuildView();
    } catch (...) {
        FIndexFieldNames = Old;
        RebuildView();
        throw;
    }
    const int Pos = BookmarkPos(B);
    // The cursor is set directly, not through MoveTo: the record stays the same, so no scroll
    // events fire and the controls get one DataSetChanged. Without a usable bookmark the first
    // record becomes current.
    d->Cur = Pos >= 0 ? Pos : (EnsureRow(0) ? 0 : -1);
    d->BofFlag = Pos < 0;
    d->EofFlag = d->Cur < 0;
    NotifyDataSetChanged();
}

// --- cursor -----------------------------------------------------------------------------------

void TDataSet::CheckBrowseMode()
{
    CheckActive();
    // A changed record is posted and an untouched one is cancelled. Post may throw, and then the
    // operation that called this stops before it moves the cursor.
    if (d->State == dsEdit || d->State == dsInsert) {
        if (d->Modified)
            Post();
        else
            Cancel();
    }
}

void TDataSet::MoveTo(int Pos, bool Bof, bool Eof)
{
    // Checked before anything changes, so a released record raises its error with the cursor still
    // in place and no event fired.
    CheckHeld(*d, Pos);
    // The flags are set even if the position stays the same, but scroll events fire only for a
    // real move.
    const bool Moves = Pos != d->Cur;
    if (Moves && BeforeScroll)
        BeforeScroll(this);
    d->Cur = Pos;
    d->BofFlag = Bof;
    d->EofFlag = Eof;
    if (Moves) {
        if (AfterScroll)
            AfterScroll(this);
        NotifyScrolled();
    }
}

void TDataSet::First()
{
    CheckBrowseMode();
    const bool Any = EnsureRow(0);
    MoveTo(Any ? 0 : -1, true, !Any);
}

void TDataSet::Last()
{
    CheckBrowseMode();
    FetchAll();
    const int N = d->ViewCount();
    // On an empty view this gives position -1 with both flags set.
    MoveTo(N - 1, N == 0, true);
}

void TDataSet::Next()
{
    CheckBrowseMode();
    // Eof is set by the attempt to go past the last record, not by reaching it, so a loop that
    // runs until Eof still handles the last record.
    if (d->EofFlag)
        return;
    if (EnsureRow(d->Cur + 1)) {
        MoveTo(d->Cur + 1, false, false);
    } else {
        // The record stays, but the end is now known: controls that show it are told.
        d->EofFlag = true;
        NotifyScrolled();
    }
}

void TDataSet::Prior()
{
    CheckBrowseMode();
    if (d->BofFlag)
        return;
    // Bof works like Eof in Next: it is set by the step before the first record, and the record
    // itself stays current.
    if (d->Cur > 0) {
        MoveTo(d->Cur - 1, false, false);
    } else {
        d->BofFlag = true;
        NotifyScrolled();
    }
}

int TDataSet::MoveBy(int Distance)
{
    CheckBrowseMode();
    if (Distance == 0 || d->Cur < 0)
        return 0;
    // The result is the distance really moved. From position 3 in a view of 6 records, a distance
    // of 5 ends at 5 with Eof and returns 2; a distance of -5 ends at 0 with Bof and returns -3.
    // Landing exactly on the first or last record sets no flag.
    int Target = d->Cur + Distance;
    bool Bof = false;
    bool Eof = false;
    if (Distance > 0 && !EnsureRow(Target)) {
        Target = d->ViewCount() - 1;
        Eof = true;
    } else if (Distance < 0 && Target < 0) {
        Target = 0;
        Bof = true;
    }
    const int Moved = Target - d->Cur;
    MoveTo(Target, Bof, Eof);
    return Moved;
}

bool TDataSet::Bof() const { return d->BofFlag; }

bool TDataSet::Eof() const { return d->EofFlag; }

bool TDataSet::IsEmpty() const
{
    if (!Active())
        return true;
    if (d->State == dsInsert)
        return false;
    // May fetch: with a filter, rows are read until one passes or the result ends.
    return !EnsureRow(0);
}

int TDataSet::RecNo() const
{
    if (!Active() || d->Cur < 0)
        return 0;
    return d->Cur + 1;
}

void TDataSet::SetRecNo(int V)
{
    CheckBrowseMode();
    // Record numbers start at 1. Rows are fetched up to the wanted number, so one beyond the end
    // reads the whole result before it is refused.
    if (V < 1 || !EnsureRow(V - 1))
        throw EDatabaseError(Format(GetLangStrDef(60900, QStringLiteral("Record %d does not exist")), {V}));
    MoveTo(V - 1, false, false);
}

int TDataSet::RecordCount() const
{
    CheckActive();
    // An exact count needs the whole result, which can be slow and large; FetchedRecordCount tells
    // what is held so far. With a filter, only the records that pass are counted.
    const_cast<TDataSet*>(this)->FetchAll();
    return d->ViewCount();
}

// --- bookmarks --------------------------------------------------------------------------------

TBookmark TDataSet::GetBookmark() const
{
    if (d->State != dsBrowse && d->State != dsEdit)
        return {};
    if (d->Cur < 0 || d->Cur >= d->ViewCount())
        return {};
    // Four bytes of generation followed by four bytes of stored row number. The row number is used
    // instead of the view position so that a bookmark survives a new filter or sort order.
    TBookmark B(8, Qt::Uninitialized);
    const quint32 Base = d->BaseAt(d->Cur);
    std::memcpy(B.data(), &d->Generation, 4);
    std::memcpy(B.data() + 4, &Base, 4);
    return B;
}

// Gives the current view position of the bookmarked record, or -1 if the bookmark comes from
// another opening, its row entry is empty, or the filter hides the record.
int TDataSet::BookmarkPos(const TBookmark& B) const
{
    if (!Active() || B.size() != 8)
        return -1;
    quint32 Gen = 0;
    quint32 Base = 0;
    std::memcpy(&Gen, B.constData(), 4);
    std::memcpy(&Base, B.constData() + 4, 4);
    if (Gen != d->Generation || Base >= d->Rows.size() || !d->Rows.At(Base))
        return -1;
    if (!d->ViewMaterialized)
        return int(Base);
    // A linear search, because after sorting the view is not ordered by row number; its cost grows
    // with the view.
    const auto It = std::find(d->View.begin(), d->View.end(), Base);
    return It == d->View.end() ? -1 : int(It - d->View.begin());
}

void TDataSet::GotoBookmark(const TBookmark& B)
{
    CheckBrowseMode();
    const int Pos = BookmarkPos(B);
    if (Pos < 0)
        throw EDatabaseError(GetLangStrDef(60901, QStringLiteral("Record not found: the bookmark is no longer valid")));
    MoveTo(Pos, false, false);
}

bool TDataSet::BookmarkValid(const TBookmark& B) const { return BookmarkPos(B) >= 0; }

int TDataSet::CompareBookmarks(const TBookmark& A, const TBookmark& B) const
{
    // The order is that of the current view and changes with the index. Bookmarks that are no
    // longer valid count as -1, before all others and equal to each other.
    const int PA = BookmarkPos(A);
    const int PB = BookmarkPos(B);
    return PA < PB ? -1 : (PA > PB ? 1 : 0);
}

// --- Locate -----------------------------------------------------------------------------------

bool TDataSet::Locate(const QString& KeyFields, const QVariant& KeyValues, TLocateOptions Options)
{
    CheckBrowseMode();
    QStringList Names;
    for (const QString& N : KeyFields.split(u';', Qt::SkipEmptyParts))
        if (!N.trimmed().isEmpty())
            Names << N.trimmed();
    if (Names.isEmpty())
        throw EDatabaseError(GetLangStrDef(60902, QStringLiteral("Locate needs at least one field name")));
    // For one field, a list with a single value is unwrapped and anything else is taken as the
    // value itself. Several fields need a list with one value per name, in the same order.
    QVariantList Values;
    if (Names.size() == 1)
        Values << (KeyValues.metaType().id() == QMetaType::QVariantList && KeyValues.toList().size() == 1
                       ? KeyValues.toList().first()
                       : KeyValues);
    else
        Values = KeyValues.toList();
    if (Values.size() != Names.size())
        throw EDatabaseError(Format(GetLangStrDef(60903, QStringLiteral("Locate got field names: %d, values: %d")),
                                    {Names.size(), Values.size()}));

    // Each key is converted once before the scan, so that the loop over the records does no
    // conversions of its own for the key.
    struct TKey {
        int Col;
        TStoreKind Kind;
        QVariant Value;     // normalized; null for NULL
        QByteArray Bytes;   // exact text or bytes
        QString Text;       // for the case-insensitive and partial text match
        bool TextMatch;
    };
    std::vector<TKey> Keys;
    const bool NoCase = Options.testFlag(loCaseInsensitive);
    const bool Partial = Options.testFlag(loPartialKey);
    for (int i = 0; i < Names.size(); ++i) {
        TField& F = FieldByName(Names[i]);
        TKey K{F.Index(), F.StoreKind(), {}, {}, {}, false};
        // The value is brought into the stored form of its column first, because the scan compares
        // it directly with stored cells.
        K.Value = NormalizeValue(K.Kind, Values[i], QStringLiteral("the key of field '%1'").arg(F.FieldName()));
        if (!K.Value.isNull()) {
            if (K.Kind == TStoreKind::Text) {
                K.Text = K.Value.toString();
                K.Bytes = K.Text.toUtf8();
                K.TextMatch = NoCase || Partial;
            } else if (K.Kind == TStoreKind::Decimal || K.Kind == TStoreKind::Bytes)
                K.Bytes = K.Kind == TStoreKind::Bytes ? K.Value.toByteArray() : K.Value.toString().toLatin1();
        }
        Keys.push_back(std::move(K));
    }
    const Qt::CaseSensitivity CS = NoCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    CheckAllRowsHeld(*d);
    // The search starts at the first record of the view, wherever the cursor stands, and fetches
    // as it goes. Without a match the whole result has been read, and the cursor and its flags are
    // unchanged.
    for (int Pos = 0; EnsureRow(Pos); ++Pos) {
        const char* Row = d->RowAt(Pos);
        bool Match = true;
        for (const TKey& K : Keys) {
            const TCell C = TCell::FromRow(d->Layout, Row, K.Col);
            // NULL matches NULL and nothing else, also with the partial and case-insensitive
            // options.
            if (K.Value.isNull() || C.Null) {
                Match = K.Value.isNull() && C.Null;
            } else if (K.TextMatch) {
                const QString S = C.Text();
                Match = Partial ? S.startsWith(K.Text, CS) : S.compare(K.Text, CS) == 0;
            } else if (K.Kind == TStoreKind::Text || K.Kind == TStoreKind::Decimal || K.Kind == TStoreKind::Bytes) {
                // An exact match of bytes needs no text conversion for each row. Decimals are
                // compared as text here too, which relies on the key having been normalized.
                Match = C.V == QByteArrayView(K.Bytes);
            } else {
                Match = CompareCells(C, TCell::FromVariant(K.Kind, K.Value), false) == 0;
            }
            if (!Match)
                break;
        }
        if (Match) {
            MoveTo(Pos, false, false);
            return true;
        }
    }
    return false;
}

// --- notifications ----------------------------------------------------------------------------

void TDataSet::DisableControls() { ++FDisableCount; }

void TDataSet::EnableControls()
{
    // Calls may be nested, and only the one that brings the count back to 0 sends the signal;
    // surplus calls do nothing. Signals suppressed meanwhile are not repeated: one DataSetChanged
    // stands for them all, so controls should read everything again on it.
    if (FDisableCount == 0)
        return;
    if (--FDisableCount == 0)
        emit DataSetChanged(this);
}

void TDataSet::NotifyScrolled()
{
    if (FDisableCount == 0)
        emit Scrolled(this);
}

void TDataSet::NotifyDataSetChanged()
{
    if (FDisableCount == 0)
        emit DataSetChanged(this);
}

void TDataSet::NotifyStateChanged()
{
    if (FDisableCount == 0)
        emit StateChanged(this);
}

// --- TKMQuery ---------------------------------------------------------------------------------

TKMQuery::TKMQuery(QObject* Owner) : TDataSet(Owner) {}

TKMQuery::~TKMQuery() = default;

void TKMQuery::SetSQL(const QString& V)
{
    if (V == FSQL)
        return;
    Close();
    // The old statement was prepared from the old text. Prepare has to be called again for the new
    // one, since its flags are cleared below.
    ReleaseStatement();
    FPrepared = false;
    FKeepStatement = false;
    FSQL = V;
    Rescan();
}

// Lists the parameters and macros named in the text. Types and bound values carry over to names
// that occur again, and names no longer used are dropped. The new lists are filled aside and
// swapped in, because the old ones are searched meanwhile.
void TKMQuery::Rescan()
{
    const TDBDrv Drv = DBDrv();
    TParams NewParams;
    for (const QString& N : SQLParamNames(FSQL, Drv)) {
        TParam& P = NewParams.Add(N);
        if (const TParam* Old = FParams.FindParam(N)) {
            P.SetDataType(Old->DataType());
            if (Old->Bound())
                P.SetValue(Old->Value());
        }
    }
    std::swap(FParams, NewParams);
    TMacros NewMacros;
    for (const QString& N : SQLMacroNames(FSQL, Drv)) {
        TMacro& M = NewMacros.Add(N);
        if (const TMacro* Old = FMacros.FindMacro(N)) {
            M.SetDataType(Old->DataType());
            if (Old->Bound())
                M.SetValue(Old->Value());
        }
    }
    std::swap(FMacros, NewMacros);
}

QString TKMQuery::ExpandedSQL(QVariantList* Binds)
{
    const TDBDrv Drv = DBDrv();
    const QString QtDriver = Connection() ? Connection()->QtDriverName() : QString();
    QString WithMacros;
    // Macros are replaced in a first pass, because their text may contain parameters, which the
    // second scan then finds. A macro without a bound value stays in the text as written.
    for (const TSQLPiece& P : ScanSQL(FSQL, Drv)) {
        if (P.PieceKind == TSQLPiece::IsMacro) {
            const TMacro* M = FMacros.FindMacro(P.Name);
            WithMacros += M && M->Bound() ? M->SQLText(Drv, P.MacroChar == u'!') : P.Text;
        } else
            WithMacros += P.Text;
    }
    QString Out;
    // Parameters are listed in the order the text names them first: the one after the last
    // found is tried before the list is searched (statements with many rows of values).
    int Next = 0;
    for (const TSQLPiece& P : ScanSQL(WithMacros, Drv)) {
        if (P.PieceKind != TSQLPiece::IsParam) {
            Out += P.Text;
            continue;
        }
        TParam* Param = nullptr;
        if (Next < FParams.Count() && FParams[Next].Name().compare(P.Name, Qt::CaseInsensitive) == 0) {
            Param = &FParams[Next++];
        } else {
            // Taken when a name repeats or is new. For :x, :y, :x the first two match in sequence;
            // the third finds x at index 0 and sets Next to 1, so that a following :y matches
            // directly again.
            const int I = FParams.IndexOf(P.Name);
            Param = I < 0 ? &FParams.Add(P.Name) : &FParams[I];  // added: a parameter that a macro brought in
            Next = I < 0 ? FParams.Count() : I + 1;
        }
        // Without a list for the values the caller wants the text alone, with a question mark for
        // each parameter.
        if (!Binds) {
            Out += u'?';
            continue;
        }
        const QVariant V = Param->BindValue();
        const TStoreKind K = StoreKindOf(Param->DataType());
        bool Bound = true;
        Out += PlaceholderFor(QtDriver, V, K == TStoreKind::Decimal || K == TStoreKind::Currency, &Bound);
        // If no value is to be bound for this placeholder, none is added, so that the list stays
        // in step with the positions. A parameter named twice adds its value twice.
        if (Bound)
            Binds->append(V);
    }
    return Out;
}

void TKMQuery::BuildSelect(QString& SQL, QVariantList& Binds)
{
    if (FSQL.trimmed().isEmpty())
        throw EDatabaseError(GetLangStrDef(60904, QStringLiteral("Cannot open the query: its SQL text is empty")));
    SQL = ExpandedSQL(&Binds);
}

void TKMQuery::ExecSQL()
{
    Close();
    if (FSQL.trimmed().isEmpty())
        throw EDatabaseError(GetLangStrDef(60905, QStringLiteral("Cannot execute the query: its SQL text is empty")));
    QVariantList Binds;
    const QString SQL = ExpandedSQL(&Binds);
    TKMConnection* C = Connection();
    if (C && !C->Connected())
        C->Open();
    if (C)
        C->FinishPendingFetches();
    // Own passes the answer of BeginStatementTransaction on to EndStatementTransaction, whose
    // second argument tells whether the statement succeeded.
    const bool Own = C && C->BeginStatementTransaction();
    try {
        QSqlQuery& Q = RunStatement(SQL, Binds, TKMConnection::CannotExecuteStatement());
        // Read before the statement is finished or released, because Q refers to that very
        // statement.
        FRowsAffected = Q.numRowsAffected();
        if (FKeepStatement)
            Q.finish();
        else
            ReleaseStatement();
    } catch (...) {
        C->EndStatementTransaction(Own, false);
        throw;
    }
    if (C)
        C->EndStatementTransaction(Own, true);
}

void TKMQuery::Prepare()
{
    // Nothing is sent to the server yet: RunStatement prepares the text at the first run and keeps
    // it for the next ones.
    FPrepared = true;
    FKeepStatement = true;
}

void TKMQuery::Unprepare()
{
    Close();
    FPrepared = false;
    FKeepStatement = false;
    // Close ran while the statement was still marked to be kept and merely finished it, so it is
    // destroyed explicitly.
    ReleaseStatement();
}

// --- TKMTable ---------------------------------------------------------------------------------

TKMTable::TKMTable(QObject* Owner) : TDataSet(Owner) {}

TKMTable::~TKMTable() = default;

void TKMTable::SetTableName(const QString& V)
{
    if (V == FTableName)
        return;
    Close();
    ReleaseStatement();
    FTableName = V;
}

void TKMTable::BuildSelect(QString& SQL, QVariantList& Binds)
{
    Q_UNUSED(Binds);
    if (FTableName.trimmed().isEmpty())
        throw EDatabaseError(GetLangStrDef(60906, QStringLiteral("Cannot open the table: no table name is set")));
    // The whole table is selected; Filter and IndexFieldNames work on the client side, on the rows
    // fetched. Binds stays empty, as the text has no parameters.
    SQL = QStringLiteral("SELECT * FROM ") + QuoteTableRef(FTableName.trimmed(), DBDrv());
}
