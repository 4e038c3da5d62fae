// Editing a data set and writing the changes back: Edit, Insert, Append, Post, Cancel, Delete,
// and the statements on the update table that carry every value as a bound parameter.
#include "kmDBDataSet.h"

#include "kmDBDataSetPrivate.h"
#include "KMStrUtils.h"
#include "kmLang.h"
#include "kmRtlFormat.h"

#include <QSqlDriver>
#include <QSqlField>
#include <QSqlIndex>
#include <QSqlRecord>

using namespace kmdb;

namespace {

// Reads the next row of an executed statement whose columns are the data set columns Which of
// All, the way opening reads them, so that the values stay exact; false when there is none.
bool ReadColumns(QSqlQuery& Q, const std::vector<TColumnInfo>& All, const std::vector<int>& Which, QVariantList& Out)
{
    // The fetcher reads by position, so the column descriptions are copied in the order of Which.
    // With Which = {0, 2}, the statement's first column is read as data set column 0 and its
    // second as column 2, and Out gets the two values in that order.
    std::vector<TColumnInfo> Read;
    std::vector<TStoreKind> Kinds;
    for (int Col : Which) {
        Read.push_back(All[size_t(Col)]);
        Kinds.push_back(All[size_t(Col)].Kind);
    }
    TRowLayout Layout;
    Layout.Build(Kinds);
    TRowBuilder Row(Layout);
    TFetcher Fetcher(Q, Read, Layout);
    // Without a row nothing is appended to Out, so callers can tell a missing row from the result
    // or from the list's size.
    if (!Fetcher.Next(Row))
        return false;
    for (int i = 0; i < int(Which.size()); ++i)
        Out << CellToVariant(TCell::FromRow(Layout, Row.Data(), i));
    return true;
}

// Gives the type a NULL of this kind is bound with. Kinds without a case of their own, among them
// Decimal and Currency, go as text.
QMetaType QtTypeOfKind(TStoreKind K)
{
    switch (K) {
    case TStoreKind::Bool: return QMetaType(QMetaType::Bool);
    case TStoreKind::Int32: return QMetaType(QMetaType::Int);
    case TStoreKind::Int64: return QMetaType(QMetaType::LongLong);
    case TStoreKind::Double: return QMetaType(QMetaType::Double);
    case TStoreKind::Date: return QMetaType(QMetaType::QDate);
    case TStoreKind::Time: return QMetaType(QMetaType::QTime);
    case TStoreKind::DateTime: return QMetaType(QMetaType::QDateTime);
    case TStoreKind::Bytes: return QMetaType(QMetaType::QByteArray);
    default: return QMetaType(QMetaType::QString);
    }
}

// A NULL is bound as a null of the column's own type instead of an untyped QVariant; any other
// value passes through unchanged.
QVariant BindOf(TStoreKind K, const QVariant& Normal)
{
    return Normal.isNull() ? QVariant(QtTypeOfKind(K)) : Normal;
}

// Columns whose values the servers can compare for equality in a WHERE clause.
bool Comparable(TFieldType T)
{
    // Used when no primary key identifies the record. A type that is not listed counts as
    // comparable, so a new field type that servers cannot compare with "=" has to be added here.
    switch (T) {
    case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle: case ftDBaseOle:
    case ftTypedBinary: case ftOraBlob: case ftOraClob: case ftWideMemo: case ftUnknown: case ftCursor:
    case ftADT: case ftArray: case ftReference: case ftDataSet: case ftVariant: case ftInterface:
    case ftIDispatch: case ftObject:
        return false;
    default:
        return true;
    }
}

// Decides how PostInsert gets the stored values back: from the INSERT itself, or through
// RereadInserted.
bool HasReturning(TDBDrv Drv) { return Drv == ddPGSQL || Drv == ddFB; }

QString ReadOnlyDataSet() { return GetLangStrDef(60918, QStringLiteral("Cannot modify a read-only data set")); }

} // namespace

bool TDataSet::Modified() const { return d->Modified; }

bool TDataSet::CanModify() const { return Active() && !FReadOnly; }

// Takes a value already normalized to the field's kind and puts it in the edit buffer; the stored
// row stays untouched until Post. Assigned is what PostEdit and PostInsert go by: a column that
// was never set does not appear in the statement, whatever its buffer holds.
void TDataSet::SetEditValue(TField* Field, const QVariant& Normal)
{
    if (d->State != dsEdit && d->State != dsInsert)
        throw EDatabaseError(Format(GetLangStrDef(60910, QStringLiteral("Cannot set field '%s': the data set is not in edit "
                                                                        "or insert mode")),
                                    {Field->FieldName()}));
    if (Field->ReadOnly())
        throw EDatabaseError(Format(GetLangStrDef(60911, QStringLiteral("Field '%s' cannot be modified")), {Field->FieldName()}));
    const size_t Col = size_t(Field->Index());
    d->EditValues[Col] = Normal;
    d->Assigned[Col] = true;
    d->Modified = true;
    if (FDisableCount == 0)
        emit RecordChanged(this, Field);
}

// Gives the value from before the edit: from EditOldRow while editing, else from the current
// record. A record being inserted has no earlier values, so the result is an invalid QVariant.
QVariant TDataSet::OldValueOf(int Col) const
{
    if (d->State == dsInsert)
        return {};
    const char* Row = d->State == dsEdit ? d->EditOldRow
                                         : (d->Cur >= 0 && d->Cur < d->ViewCount() ? d->RowAt(d->Cur) : nullptr);
    return CellToVariant(TCell::FromRow(d->Layout, Row, Col));
}

// Finds the table to write to, the table column behind each field and the fields that identify a
// record, and keeps them in d->Update for the statements of Post and Delete. Edit, Insert and
// Delete call it before their Before... event, so a data set that cannot be written raises its
// error before any state changes. Loaded is set at the very end, so an attempt that raised is made
// again on the next call.
void TDataSet::LoadUpdateInfo()
{
    TUpdateInfo& U = d->Update;
    if (U.Loaded)
        return;
    const TDBDrv Drv = DBDrv();
    const QString QtDriver = FConnection->QtDriverName();
    // The catalog queries below run on the same connection as the data set's own cursor, so rows
    // still waiting there are dealt with first.
    FConnection->FinishPendingFetches();
    QSqlDatabase Db = FConnection->SqlDatabase();
    const int N = int(d->Cols.size());
    std::vector<QString> Columns(static_cast<size_t>(N));
    const QString Given = GivenUpdateTable().trimmed();
    QString TableForQt;  // the table as QSqlDatabase::primaryIndex takes it
    QString PlainTable;  // its bare name, as drivers report the table of a column
    bool ByOrigin = false;
    QStringList PgKey;   // the primary key columns PostgreSQL names

    if (QtDriver == QLatin1String("QPSQL")) {
        // PostgreSQL names the table and column each result column comes from.
        quint32 Oid = 0;
        if (!Given.isEmpty()) {
            QSqlQuery Q(Db);
            // The cast to regclass lets the server resolve the name as it would in a statement,
            // search path included. If it does not resolve, Oid stays 0 and the missing table is
            // reported further down.
            Q.prepare(QStringLiteral("SELECT CAST(CAST(? AS regclass) AS oid)"));
            Q.addBindValue(QuoteTableRef(Given, Drv));
            if (Q.exec() && Q.next())
                Oid = Q.value(0).toUInt();
        } else {
            // Without a given table, the columns that have an origin must agree on one. Columns
            // without one, such as expressions, are passed over: origins 100, 0, 100 give 100,
            // while 100, 200 give 0 and thus no table.
            for (const TColumnInfo& C : d->Cols) {
                if (!C.PgTable)
                    continue;
                if (Oid && Oid != C.PgTable) {
                    Oid = 0;
                    break;
                }
                Oid = C.PgTable;
            }
        }
        if (Oid) {
            QSqlQuery Q(Db);
            Q.prepare(QStringLiteral("SELECT n.nspname, c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE c.oid = ?"));
            Q.addBindValue(qlonglong(Oid));
            if (Q.exec() && Q.next()) {
                U.TableRef = QuoteSQLName(Q.value(0).toString(), Drv) + u'.' + QuoteSQLName(Q.value(1).toString(), Drv);
                TableForQt = U.TableRef;
            }
            // The columns come in the order of the index, not of the table, so a key over several
            // columns keeps its own order.
            Q.prepare(QStringLiteral("SELECT a.attname FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid "
                                     "AND a.attnum = ANY(i.indkey) WHERE i.indrelid = ? AND i.indisprimary "
                                     "ORDER BY array_position(i.indkey::int2[], a.attnum)"));
            Q.addBindValue(qlonglong(Oid));
            if (Q.exec())
                while (Q.next())
                    PgKey << Q.value(0).toString();
            // Maps column numbers to names, so a renamed result column still finds its table
            // column: for "SELECT id AS k" the field is k but the name written is id. Columns of
            // other tables keep an empty name, which marks them as not writable.
            Q.prepare(QStringLiteral("SELECT attnum, attname FROM pg_attribute WHERE attrelid = ? AND attnum > 0 AND NOT attisdropped"));
            Q.addBindValue(qlonglong(Oid));
            if (Q.exec()) {
                QHash<int, QString> Names;
                while (Q.next())
                    Names.insert(Q.value(0).toInt(), Q.value(1).toString());
                for (int i = 0; i < N; ++i)
                    if (d->Cols[size_t(i)].PgTable == Oid)
                        Columns[size_t(i)] = Names.value(d->Cols[size_t(i)].PgTableCol);
                // With the origins known, the matching by name and the driver's primaryIndex
                // look-up below are skipped.
                ByOrigin = true;
            }
        }
    } else if (!Given.isEmpty()) {
        U.TableRef = QuoteTableRef(Given, Drv);
        TableForQt = Given;
        const QStringList Parts = SplitTableRef(Given, Drv);
        const TQuoteStyle Style = DBDrvQuoteStyle(Drv, false);
        PlainTable = UnquoteIdentifier(Parts.last(), Style);
        // Qt's SQLite driver takes a name in quotes as it stands, inner quotes still doubled,
        // and quotes any other name itself unless it holds a dot.
        if (QtDriver == QLatin1String("QSQLITE") && Parts.size() == 1 && !PlainTable.contains(u'.')
            && !PlainTable.startsWith(u'"'))
            TableForQt = PlainTable;
    } else {
        // The driver's table names stand in for origins here: columns without one are ignored, and
        // two different names clear the result, because a join does not say which table is meant.
        QString Table;
        for (const TColumnInfo& C : d->Cols) {
            if (C.TableName.isEmpty())
                continue;
            if (!Table.isEmpty() && Table.compare(C.TableName, Qt::CaseInsensitive) != 0) {
                Table.clear();
                break;
            }
            Table = C.TableName;
        }
        if (!Table.isEmpty()) {
            // The driver gives the exact name.
            U.TableRef = QuoteSQLName(Table, Drv);
            TableForQt = U.TableRef;
            PlainTable = Table;
        }
    }
    if (U.TableRef.isEmpty())
        throw EDatabaseError(GetLangStrDef(60912, QStringLiteral("The data set cannot be modified: the table to write to is "
                                                                 "not known (its columns come from several tables or none)")));
    // The columns of the table, from a query under the name the statements use: the drivers'
    // catalog look-ups split and unquote names in their own ways, and miss names with quotes.
    QSqlRecord TR;
    {
        // The condition is never true, so no rows are read, but the result still describes all
        // columns of the table.
        QSqlQuery Q(Db);
        if (Q.exec(QStringLiteral("SELECT * FROM ") + U.TableRef + QStringLiteral(" WHERE 1 = 0")))
            TR = Q.record();
    }
    if (TR.isEmpty())
        throw EDatabaseError(Format(GetLangStrDef(60913, QStringLiteral("The data set cannot be modified: table %s was not "
                                                                        "found")),
                                    {U.TableRef}));
    if (!ByOrigin) {
        // Some drivers report the alias a query gave the table ("FROM orders o"): when no column
        // names the update table itself, the one alias all of whose columns the table has stands
        // for it.
        auto HasColumn = [&](const QString& Name) {
            for (int j = 0; j < TR.count(); ++j)
                if (TR.fieldName(j).compare(Name, Qt::CaseInsensitive) == 0)
                    return true;
            return false;
        };
        // For "FROM orders o" with UpdateTableName "orders", a driver may report "o" for the
        // columns. Then Named stays false, "o" is the only alias, and if the table has all of its
        // columns PlainTable becomes "o", so the loop below accepts them. If two aliases fit, the
        // choice is open: PlainTable stays, and columns reported under either alias are not
        // writable.
        bool Named = false;
        QStringList Aliases;
        for (const TColumnInfo& C : d->Cols) {
            Named = Named || C.TableName.compare(PlainTable, Qt::CaseInsensitive) == 0;
            if (!C.TableName.isEmpty() && !Aliases.contains(C.TableName, Qt::CaseInsensitive))
                Aliases << C.TableName;
        }
        if (!Named && !Aliases.isEmpty()) {
            QStringList Fits;
            for (const QString& A : Aliases) {
                bool All = true;
                for (const TColumnInfo& C : d->Cols)
                    if (C.TableName.compare(A, Qt::CaseInsensitive) == 0 && !HasColumn(C.Def.Name()))
                        All = false;
                if (All)
                    Fits << A;
            }
            if (Fits.size() == 1)
                PlainTable = Fits.first();
        }
        for (int i = 0; i < N; ++i) {
            const TColumnInfo& C = d->Cols[size_t(i)];
            // A column known to come from another table is not written.
            if (!C.TableName.isEmpty() && C.TableName.compare(PlainTable, Qt::CaseInsensitive) != 0)
                continue;
            const QString Name = C.Def.Name();
            int Idx = TR.indexOf(Name);
            if (Idx < 0)
                for (int j = 0; j < TR.count(); ++j)
                    if (TR.fieldName(j).compare(Name, Qt::CaseInsensitive) == 0) {
                        Idx = j;
                        break;
                    }
            // The table's spelling is taken over instead of the query's, since the statements pass
            // this name through QuoteSQLName and servers may tell case apart in quoted names.
            if (Idx >= 0)
                Columns[size_t(i)] = TR.fieldName(Idx);
        }
    }
    U.KeyCols.clear();
    QSqlIndex PK;
    // The names PostgreSQL gave are put into a QSqlIndex so that both ways of finding the key
    // share the check below. A table known by origin but without a primary key leaves PK empty.
    if (!PgKey.isEmpty()) {
        for (const QString& K : PgKey)
            PK.append(QSqlField(K));
    } else if (!ByOrigin) {
        PK = Db.primaryIndex(TableForQt);
    }
    // The key serves only if the result holds every column of it. With a key of order_id and
    // line_no and a result that has just order_id, a condition on order_id alone would match all
    // lines of the order, so the partial key is given up.
    bool AllFound = PK.count() > 0;
    for (int k = 0; k < PK.count() && AllFound; ++k) {
        int Found = -1;
        for (int i = 0; i < N; ++i)
            if (Columns[size_t(i)].compare(PK.fieldName(k), Qt::CaseInsensitive) == 0) {
                Found = i;
                break;
            }
        if (Found < 0)
            AllFound = false;
        else
            U.KeyCols.push_back(Found);
    }
    U.PrimaryKey = AllFound;
    // KeyCols may already hold the first part of an incomplete key, so it is emptied before all
    // writable, comparable columns take its place.
    if (!AllFound) {
        U.KeyCols.clear();
        for (int i = 0; i < N; ++i)
            if (!Columns[size_t(i)].isEmpty() && Comparable(d->Cols[size_t(i)].Def.DataType()))
                U.KeyCols.push_back(i);
    }
    // Columns has one entry per field, in field order; PostEdit, PostInsert and KeyCondition index
    // it with the field's number.
    U.Columns = Columns;
    for (int i = 0; i < N; ++i)
        d->Fields[i].FCanWrite = !Columns[size_t(i)].isEmpty();
    U.Loaded = true;
}

// Returns the text that stands for the value just appended to Binds, so the caller must append it
// first. When PlaceholderFor reports that its text takes no bound value, the value is removed
// again; otherwise every later value would be bound one place off.
QString TDataSet::Placeholder(int Col, QVariantList& Binds) const
{
    const TStoreKind K = d->Cols[size_t(Col)].Kind;
    bool Bound = true;
    const QString R = PlaceholderFor(FConnection->QtDriverName(), Binds.back(), K == TStoreKind::Decimal || K == TStoreKind::Currency, &Bound);
    if (!Bound)
        Binds.removeLast();
    return R;
}

// Builds the WHERE condition from the stored row, not the edit buffer, and appends its values to
// Binds. They must come after those of earlier placeholders in the same statement, because binding
// goes by position.
QString TDataSet::KeyCondition(const char* Row, QVariantList& Binds) const
{
    const TUpdateInfo& U = d->Update;
    if (U.KeyCols.empty())
        throw EDatabaseError(Format(GetLangStrDef(60914, QStringLiteral("The record cannot be identified in table %s: it has "
                                                                        "no primary key and no comparable columns")),
                                    {U.TableRef}));
    QStringList Parts;
    for (int Col : U.KeyCols) {
        const TCell C = TCell::FromRow(d->Layout, Row, Col);
        const QString Ref = QuoteSQLName(U.Columns[size_t(Col)], DBDrv());
        // In SQL a comparison "= NULL" is never true, so a NULL needs its own test. A row with Id
        // 7 and a NULL Name gives Id = 7 AND Name IS NULL, with the names quoted, and only the 7
        // goes to Binds.
        if (C.Null)
            Parts << Ref + QStringLiteral(" IS NULL");
        else {
            Binds << CellToVariant(C);
            Parts << Ref + QStringLiteral(" = ") + Placeholder(Col, Binds);
        }
    }
    return Parts.join(QStringLiteral(" AND "));
}

// Runs one INSERT, UPDATE or DELETE and returns the values of ReturnCols, if any are asked for, in
// that order. It raises on failure, so callers change the row store and the view only after it has
// returned.
QVariantList TDataSet::ExecWrite(const QString& SQL, const QVariantList& Binds, bool ExpectOneRow, const std::vector<int>& ReturnCols)
{
    FConnection->FinishPendingFetches();
    QSqlDatabase Db = FConnection->SqlDatabase();
    const QString Context = Format(GetLangStrDef(60915, QStringLiteral("Cannot write the change to %s")), {d->Update.TableRef});
    // The write runs in a transaction of its own, or behind a savepoint inside the caller's,
    // so that a statement that fails or hits the wrong number of records changes nothing.
    const bool Own = !FConnection->InTransaction() && Db.driver()->hasFeature(QSqlDriver::Transactions);
    bool Savepoint = false;
    if (Own) {
        if (!Db.transaction())
            TKMConnection::RaiseError(Context, Db.lastError());
    } else if (FConnection->InTransaction()) {
        QSqlQuery S(Db);
        Savepoint = S.exec(QStringLiteral("SAVEPOINT km_write"));
    }
    auto Undo = [&] {
        if (Own)
            Db.rollback();
        else if (Savepoint) {
            QSqlQuery S(Db);
            S.exec(QStringLiteral("ROLLBACK TO SAVEPOINT km_write"));
        }
    };
    QVariantList Returned;
    {
        QSqlQuery Q(Db);
        Q.setForwardOnly(true);
        Q.setNumericalPrecisionPolicy(QSql::HighPrecision);
        bool Ok = Q.prepare(SQL);
        if (Ok) {
            // Binding by position: Binds[i] belongs to the i-th placeholder of the SQL text, after
            // conversion to what the driver accepts.
            for (int i = 0; i < Binds.size(); ++i)
                Q.bindValue(i, DriverBindValue(FConnection->QtDriverName(), DBDrv(), Binds[i]));
            Ok = Q.exec();
        }
        if (!Ok) {
            // The error is copied before the rollback, so the message raised is that of the
            // statement itself.
            const QSqlError E = Q.lastError();
            Undo();
            TKMConnection::RaiseError(Context, E);
        }
        if (!ReturnCols.empty())
            ReadColumns(Q, d->Cols, ReturnCols, Returned);
        // A statement that returns columns is not judged by its count. A driver that cannot tell
        // the count reports -1, which the check below passes over as well.
        const qint64 Rows = !ReturnCols.empty() ? -1 : Q.numRowsAffected();
        // Ends the statement, and the block then destroys it, before the transaction is rolled
        // back or committed.
        Q.clear();
        // UPDATE and DELETE must hit exactly one record. 0 means the key or the old values no
        // longer match; 3, say, means the compared columns do not tell the records apart. Either
        // way the change is undone before the error is raised.
        if (ExpectOneRow && Rows >= 0 && Rows != 1) {
            Undo();
            if (Rows == 0)
                throw EDatabaseError(Format(GetLangStrDef(60916, QStringLiteral("The record was not found in %s: it was changed "
                                                                                "or deleted by someone else; nothing was "
                                                                                "written")),
                                            {d->Update.TableRef}));
            throw EDatabaseError(Format(GetLangStrDef(60917, QStringLiteral("The change would have affected %d records of %s "
                                                                            "instead of one; nothing was written")),
                                        {Rows, d->Update.TableRef}));
        }
    }
    if (Own) {
        if (!Db.commit()) {
            // Taken before DiscardFailedCommit works on the connection, so the commit's own error
            // is the one reported.
            const QSqlError E = Db.lastError();
            TKMConnection::RaiseError(Context + QStringLiteral("; ") + FConnection->DiscardFailedCommit(), E);
        }
    } else if (Savepoint) {
        // Drops the savepoint but keeps the change as part of the caller's transaction, which
        // still decides whether it lasts.
        QSqlQuery S(Db);
        S.exec(QStringLiteral("RELEASE SAVEPOINT km_write"));
    }
    return Returned;
}

// Starts editing the current record by copying it into the edit buffer. It does nothing when an
// edit or insert is already under way, and turns into Append when the view has no records.
void TDataSet::Edit()
{
    CheckActive();
    if (d->State == dsEdit || d->State == dsInsert)
        return;
    if (!EnsureRow(0)) {
        Append();
        return;
    }
    if (!CanModify())
        throw EDatabaseError(ReadOnlyDataSet());
    LoadUpdateInfo();
    if (BeforeEdit)
        BeforeEdit(this);
    // The row is looked up after BeforeEdit has run. EditOldRow keeps the original values for the
    // whole edit: PostEdit compares against them and finds the record by them.
    d->EditOldRow = d->RowAt(d->Cur);
    d->EditValues.assign(d->Cols.size(), QVariant());
    for (int i = 0; i < int(d->Cols.size()); ++i)
        d->EditValues[size_t(i)] = CellToVariant(TCell::FromRow(d->Layout, d->EditOldRow, i));
    // The buffer now holds every value, but none counts as assigned yet; only fields set from here
    // on can reach the UPDATE.
    d->Assigned.assign(d->Cols.size(), false);
    d->Modified = false;
    d->State = dsEdit;
    if (AfterEdit)
        AfterEdit(this);
    NotifyStateChanged();
}

// Opens an empty edit buffer at the cursor's place. Neither Rows nor Cur changes until Post, so
// Cancel has only the flags and the buffer to put back.
void TDataSet::Insert()
{
    CheckBrowseMode();
    if (!CanModify())
        throw EDatabaseError(ReadOnlyDataSet());
    LoadUpdateInfo();
    if (BeforeInsert)
        BeforeInsert(this);
    // The new record goes before the current one, or to place 0 in an empty data set.
    d->InsertPos = d->Cur < 0 ? 0 : d->Cur;
    d->SavedBof = d->BofFlag;
    d->SavedEof = d->EofFlag;
    d->EditValues.assign(d->Cols.size(), QVariant());
    d->Assigned.assign(d->Cols.size(), false);
    d->Modified = false;
    d->EditOldRow = nullptr;
    d->State = dsInsert;
    d->BofFlag = d->EofFlag = false;
    // Called once the state is dsInsert, so that field setters in the handler are accepted. Values
    // set there count as assigned: they go into the INSERT and turn Modified on.
    if (OnNewRecord)
        OnNewRecord(this);
    if (AfterInsert)
        AfterInsert(this);
    NotifyStateChanged();
    NotifyDataSetChanged();
}

void TDataSet::Append()
{
    CheckBrowseMode();
    // The end of the data is known only when all rows have been read; rows fetched later would
    // otherwise follow the appended one.
    FetchAll();
    Insert();
    // Has to follow Insert, which sets InsertPos to the cursor: with five records and the cursor
    // on record 2, it goes from 2 to 5. Under an index PlaceRow uses the sort position instead.
    d->InsertPos = d->ViewCount();
}

void TDataSet::Cancel()
{
    CheckActive();
    if (d->State != dsEdit && d->State != dsInsert)
        return;
    if (BeforeCancel)
        BeforeCancel(this);
    // Insert cleared both flags but left Cur alone, so restoring them brings back the former
    // position, Bof or Eof included.
    if (d->State == dsInsert) {
        d->BofFlag = d->SavedBof;
        d->EofFlag = d->SavedEof;
    }
    d->State = dsBrowse;
    d->EditValues.clear();
    d->Assigned.clear();
    d->Modified = false;
    d->EditOldRow = nullptr;
    if (AfterCancel)
        AfterCancel(this);
    NotifyStateChanged();
    NotifyDataSetChanged();
}

// Writes the edit buffer to the database and then to the row store. If a handler or the write
// raises, the lines that reset the state are not reached: the data set stays in its edit state
// with the entered values, and Post can be tried again.
void TDataSet::Post()
{
    CheckActive();
    if (d->State != dsEdit && d->State != dsInsert)
        throw EDatabaseError(GetLangStrDef(60919, QStringLiteral("Cannot post: the data set is not in edit or insert mode")));
    // Comes before BeforePost, so that the handler already sees the values the controls were still
    // holding.
    emit UpdatingRecord(this);
    if (BeforePost)
        BeforePost(this);
    if (d->State == dsEdit)
        PostEdit();
    else
        PostInsert();
    d->State = dsBrowse;
    d->EditValues.clear();
    d->Assigned.clear();
    d->Modified = false;
    d->EditOldRow = nullptr;
    if (AfterPost)
        AfterPost(this);
    NotifyStateChanged();
    NotifyDataSetChanged();
}

// Updates only columns that were assigned, are writable and really differ from the old row, then
// replaces the stored row and its place in the view.
void TDataSet::PostEdit()
{
    const TUpdateInfo& U = d->Update;
    const TDBDrv Drv = DBDrv();
    QStringList Sets;
    QVariantList Binds;
    for (size_t i = 0; i < d->Cols.size(); ++i) {
        if (!d->Assigned[i] || U.Columns[i].isEmpty())
            continue;
        const QVariant Old = CellToVariant(TCell::FromRow(d->Layout, d->EditOldRow, int(i)));
        // Nullness is compared on its own, so that going from NULL to a value or back counts as a
        // change.
        if (Old.isNull() == d->EditValues[i].isNull() && Old == d->EditValues[i])
            continue;  // unchanged values are not written
        Binds << BindOf(d->Cols[i].Kind, d->EditValues[i]);
        Sets << QuoteSQLName(U.Columns[i], Drv) + QStringLiteral(" = ") + Placeholder(int(i), Binds);
    }
    // With nothing changed no statement is sent, and the stored row stays. Post still completes
    // and fires AfterPost.
    if (Sets.isEmpty())
        return;
    // The condition uses the old row, so a changed key value still finds its record: setting Id
    // from 7 to 8 gives SET Id = 8 WHERE Id = 7. The SET values are already in Binds when
    // KeyCondition adds its own, which matches the order of the placeholders.
    const QString SQL = QStringLiteral("UPDATE %1 SET %2 WHERE ").arg(U.TableRef, Sets.join(QStringLiteral(", "))) +
                        KeyCondition(d->EditOldRow, Binds);
    ExecWrite(SQL, Binds, true, {});

    d->Builder.Begin();
    for (size_t i = 0; i < d->Cols.size(); ++i)
        d->Builder.SetValue(int(i), d->EditValues[i]);
    // The new row takes over the index of the old one in Rows. Bookmarks go by that index, so they
    // still name this record.
    const quint32 Base = d->BaseAt(d->Cur);
    d->Rows.Set(Base, d->Arena.Store(d->Builder.Data(), d->Builder.Size()));
    if (FilterActive() || !d->IndexKeys.empty()) {
        // The record may leave the filter or move in the sort order.
        MaterializeView();
        // The old entry must go before PlaceRow inserts the record again; otherwise it would
        // appear twice and the sort search would run over an entry that may be out of order.
        d->View.erase(d->View.begin() + d->Cur);
        PlaceRow(Base, d->Cur);
    }
}

// Writes the assigned columns, takes over the values the server stored, and only then adds the
// record to Rows and the view.
void TDataSet::PostInsert()
{
    const TUpdateInfo& U = d->Update;
    const TDBDrv Drv = DBDrv();
    QStringList Cols;
    QStringList Marks;
    QVariantList Binds;
    for (size_t i = 0; i < d->Cols.size(); ++i) {
        if (!d->Assigned[i] || U.Columns[i].isEmpty())
            continue;
        Cols << QuoteSQLName(U.Columns[i], Drv);
        Binds << BindOf(d->Cols[i].Kind, d->EditValues[i]);
        Marks << Placeholder(int(i), Binds);
    }
    QString SQL;
    // If no field was assigned, the record consists of defaults only. MySQL has no DEFAULT VALUES
    // clause and takes empty lists instead.
    if (!Cols.isEmpty())
        SQL = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(U.TableRef, Cols.join(QStringLiteral(", ")), Marks.join(QStringLiteral(", ")));
    else if (Drv == ddMYSQL)
        SQL = QStringLiteral("INSERT INTO %1 () VALUES ()").arg(U.TableRef);
    else
        SQL = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(U.TableRef);
    std::vector<int> Returning;
    if (HasReturning(Drv)) {
        // Qt's InterBase driver reads the returned values itself: decimals through a double and
        // the bytes of CHARACTER SET OCTETS as text. Decimals come back as their text; such bytes
        // are not read back (the values written stay).
        const bool IBase = FConnection->QtDriverName() == QLatin1String("QIBASE");
        QStringList R;
        // Asks for every writable column, not just the assigned ones, since the server can fill or
        // change the others. Returning grows in step with R, so the k-th returned value belongs to
        // field Returning[k].
        for (size_t i = 0; i < d->Cols.size(); ++i)
            if (!U.Columns[i].isEmpty()) {
                const TFieldType T = d->Cols[i].Def.DataType();
                const TStoreKind K = d->Cols[i].Kind;
                if (IBase && (T == ftBytes || T == ftVarBytes))
                    continue;
                const QString Ref = QuoteSQLName(U.Columns[i], Drv);
                R << (IBase && (K == TStoreKind::Decimal || K == TStoreKind::Currency)
                          ? QStringLiteral("CAST(%1 AS VARCHAR(64))").arg(Ref)
                          : Ref);
                Returning.push_back(int(i));
            }
        if (!R.isEmpty())
            SQL += QStringLiteral(" RETURNING ") + R.join(QStringLiteral(", "));
    }
    const QVariantList Values = ExecWrite(SQL, Binds, false, Returning);
    // If no row came back, Values is empty and the sizes differ, so the record is read again by
    // its key instead.
    if (!Returning.empty() && Values.size() == int(Returning.size())) {
        // The server's values: generated keys, defaults, what triggers set.
        for (size_t k = 0; k < Returning.size(); ++k) {
            const int Col = Returning[k];
            d->EditValues[size_t(Col)] = Values[int(k)];
        }
    } else
        RereadInserted();

    d->Builder.Begin();
    for (size_t i = 0; i < d->Cols.size(); ++i)
        d->Builder.SetValue(int(i), d->EditValues[i]);
    // Must come before push_back. While the view is still Rows itself, an added row would be in it
    // at once, and PlaceRow would insert it a second time. With rows 0, 1, 2 and InsertPos 1, the
    // view is fixed as 0, 1, 2, the new row gets index 3, and the result is 0, 3, 1, 2.
    MaterializeView();
    d->Rows.push_back(d->Arena.Store(d->Builder.Data(), d->Builder.Size()));
    d->RowsEdited = true;
    PlaceRow(quint32(d->Rows.size() - 1), d->InsertPos);
}

// Fills the edit buffer with what the server stored. The INSERT has already succeeded at this
// point, so each early return just keeps the values as entered and does not fail the Post.
void TDataSet::RereadInserted()
{
    // Without RETURNING: take the generated key, then read the record back by its key.
    const TUpdateInfo& U = d->Update;
    if (!U.PrimaryKey)
        return;
    QSqlDatabase Db = FConnection->SqlDatabase();
    // A generated key is looked for only when the key is a single column that was left NULL; a key
    // the user entered is used as it is.
    if (U.KeyCols.size() == 1 && d->EditValues[size_t(U.KeyCols[0])].isNull()) {
        QSqlQuery Last(Db);
        QVariant Id;
        // The last generated key of this connection, as the driver knows it.
        if (DBDrv() == ddSQLite && Last.exec(QStringLiteral("SELECT last_insert_rowid()")) && Last.next())
            Id = Last.value(0);
        else if (DBDrv() == ddMYSQL && Last.exec(QStringLiteral("SELECT LAST_INSERT_ID()")) && Last.next())
            Id = Last.value(0);
        if (!Id.isValid() || Id.isNull())
            return;
        const int Col = U.KeyCols[0];
        // The driver's number is brought to the column's own kind, as all values in the edit
        // buffer are.
        d->EditValues[size_t(Col)] = NormalizeValue(d->Cols[size_t(Col)].Kind, Id, QStringLiteral("the generated key"));
    }
    QStringList Cols;
    std::vector<int> Which;
    for (size_t i = 0; i < d->Cols.size(); ++i)
        if (!U.Columns[i].isEmpty()) {
            Cols << QuoteSQLName(U.Columns[i], DBDrv());
            Which.push_back(int(i));
        }
    QStringList Where;
    QVariantList Binds;
    for (int Col : U.KeyCols) {
        // "= ?" finds nothing for a NULL, so a key that is not complete ends the attempt.
        if (d->EditValues[size_t(Col)].isNull())
            return;
        Where << QuoteSQLName(U.Columns[size_t(Col)], DBDrv()) + QStringLiteral(" = ?");
        Binds << d->EditValues[size_t(Col)];
    }
    QSqlQuery Q(Db);
    Q.setForwardOnly(true);
    Q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!Q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(Cols.join(QStringLiteral(", ")), U.TableRef, Where.join(QStringLiteral(" AND ")))))
        return;
    for (int i = 0; i < Binds.size(); ++i)
        Q.bindValue(i, DriverBindValue(FConnection->QtDriverName(), DBDrv(), Binds[i]));
    if (!Q.exec())
        return;
    QVariantList Values;
    if (!ReadColumns(Q, d->Cols, Which, Values))
        return;
    // Replaces the entered values too, so that the row shows what defaults and triggers made of
    // them.
    for (size_t k = 0; k < Which.size(); ++k)
        d->EditValues[size_t(Which[k])] = Values[int(k)];
}

// Needs a materialized view that does not yet contain Base. It also sets the cursor and its flags.
void TDataSet::PlaceRow(quint32 Base, int PreferredPos)
{
    // Puts a posted record into the view: at its sort position under an index, else where it
    // was edited or inserted; a record the filter rejects is left out and the cursor stays.
    const char* Row = d->Rows.At(Base);
    int Pos = -1;
    if (PassesFilter(Row)) {
        // The place is limited to the view: a preferred place of 5 among 3 records becomes 3, the
        // end.
        Pos = d->IndexKeys.empty() ? std::clamp(PreferredPos, 0, int(d->View.size())) : SortedPosition(Row);
        d->View.insert(d->View.begin() + Pos, Base);
    }
    // For a rejected record the cursor keeps its place number if it can: the last of five records,
    // place 4, becomes 3 when four are left, and an empty view gives -1.
    const int Count = d->ViewCount();
    if (Pos >= 0)
        d->Cur = Pos;
    else
        d->Cur = Count == 0 ? -1 : std::clamp(PreferredPos, 0, Count - 1);
    d->BofFlag = Count == 0;
    d->EofFlag = Count == 0;
}

// Deletes the current record in the database first and in memory afterwards, so a failed statement
// leaves the rows and the cursor as they were. A record still being inserted exists only in the
// buffer, so cancelling it is all there is to do.
void TDataSet::Delete()
{
    CheckActive();
    if (d->State == dsInsert) {
        Cancel();
        return;
    }
    // Pending changes are dropped, so the record is found by its stored values.
    if (d->State == dsEdit)
        Cancel();
    if (d->Cur < 0 || !EnsureRow(d->Cur))
        throw EDatabaseError(GetLangStrDef(60920, QStringLiteral("Cannot delete: the data set has no current record")));
    if (!CanModify())
        throw EDatabaseError(ReadOnlyDataSet());
    LoadUpdateInfo();
    if (BeforeDelete)
        BeforeDelete(this);
    QVariantList Binds;
    const QString SQL = QStringLiteral("DELETE FROM %1 WHERE ").arg(d->Update.TableRef) + KeyCondition(d->RowAt(d->Cur), Binds);
    ExecWrite(SQL, Binds, true, {});

    MaterializeView();
    d->RowsEdited = true;
    const quint32 Base = d->View[size_t(d->Cur)];
    d->View.erase(d->View.begin() + d->Cur);
    // The entry is emptied, not removed: the indices of later rows, on which the view and the
    // bookmarks rest, must not shift.
    d->Rows.Set(Base, nullptr);
    // The next record becomes current; after the last one, the new last one with Eof set.
    if (EnsureRow(d->Cur)) {
        d->BofFlag = false;
        d->EofFlag = false;
    } else {
        d->Cur = d->ViewCount() - 1;
        d->EofFlag = true;
        d->BofFlag = d->Cur < 0;
    }
    if (AfterDelete)
        AfterDelete(this);
    NotifyDataSetChanged();
}
