#pragma once
// The state of a data set shared by its source files: the fetched rows, the view over them
// (filter and index), the cursor, the edit buffer and what is known about the update table.
#include "kmDBDataSet.h"
#include "kmDBFetch.h"
#include "kmDBRowStore.h"

#include <QSqlQuery>
#include <memory>
#include <vector>

struct TUpdateInfo {
    bool Loaded = false;
    QString TableRef;             // the table as written in statements
    std::vector<QString> Columns; // per field: its column in the table, empty when not writable
    std::vector<int> KeyCols;     // the fields that identify a record
    bool PrimaryKey = false;      // KeyCols is the primary key (else all comparable columns)
};

struct TIndexKey {
    int Col = 0;
    bool Desc = false;
    bool NoCase = false;
};

// The rows in fetch order (then inserted ones). A data set that reads forward only lets go of
// the rows its cursor has passed: the first Released() rows are no longer held and read as
// nullptr, as deleted rows do, while every row keeps its index.
class TRowList {
public:
    size_t size() const { return FReleased + FItems.size(); }
    size_t capacity() const { return FItems.capacity(); }
    size_t Released() const { return FReleased; }
    const char* At(size_t I) const { return I < FReleased ? nullptr : FItems[I - FReleased]; }
    // I must be a held row.
    void Set(size_t I, const char* Row) { FItems[I - FReleased] = Row; }
    const char* back() const { return FItems.back(); }
    void push_back(const char* Row) { FItems.push_back(Row); }
    void clear()
    {
        FItems.clear();
        FItems.shrink_to_fit();
        FReleased = 0;
    }
    // Lets go of the rows before index I.
    void ReleaseBefore(size_t I)
    {
        if (I <= FReleased)
            return;
        FItems.erase(FItems.begin(), FItems.begin() + std::ptrdiff_t(I - FReleased));
        FReleased = I;
    }

private:
    std::vector<const char*> FItems;
    size_t FReleased = 0;
};

struct TDataSetPrivate {
    explicit TDataSetPrivate(TDataSet* DS) : FieldDefs(DS), Builder(Layout) {}

    TFieldDefs FieldDefs;
    TFields Fields;
    std::vector<kmdb::TColumnInfo> Cols;
    kmdb::TRowLayout Layout;
    kmdb::TRowBuilder Builder;
    kmdb::TRowArena Arena;

    // Rows in fetch order (then inserted ones); a deleted row is nullptr. The index of a row
    // here is its identity for bookmarks.
    TRowList Rows;
    std::vector<char> HeldRow;  // the current row while the rows before it are let go
    // The visible rows in view order, once a filter, an index or an edit needs it; until then
    // the view is Rows itself.
    std::vector<quint32> View;
    bool ViewMaterialized = false;
    bool RowsEdited = false;  // rows were deleted or inserted: the view stays materialized

    int Cur = -1;
    bool BofFlag = true;
    bool EofFlag = true;
    TDataSetState State = dsInactive;
    quint32 Generation = 0;

    std::unique_ptr<QSqlQuery> Statement;
    // PostgreSQL: the enum label lengths, read before a statement when stale (at first, and
    // after a result met a type of the database's own that they did not hold).
    kmdb::TPgUserTypes PgTypes;
    QString StatementSQL;
    bool StatementPrepared = false;
    quint64 StatementGeneration = 0;  // the connection's transaction count when prepared
    std::unique_ptr<kmdb::TFetcher> Fetcher;
    bool FetchedAll = true;

    std::vector<QVariant> EditValues;
    std::vector<bool> Assigned;
    bool Modified = false;
    const char* EditOldRow = nullptr;
    int InsertPos = -1;
    bool SavedBof = false;
    bool SavedEof = false;

    const char* FilterRow = nullptr;  // the row being tested by the filter
    int DisplayPos = -1;              // the record a grid reads while painting (-1: current)
    TDataSet::TFilterPredicate FilterExpr;
    std::vector<TIndexKey> IndexKeys;
    TUpdateInfo Update;

    int ViewCount() const { return ViewMaterialized ? int(View.size()) : int(Rows.size()); }
    quint32 BaseAt(int Pos) const { return ViewMaterialized ? View[size_t(Pos)] : quint32(Pos); }
    const char* RowAt(int Pos) const { return Rows.At(BaseAt(Pos)); }
};

namespace kmdb {
// Order of two cells of one column (NULL first; texts by code point, or ignoring case).
int CompareCells(const TCell& A, const TCell& B, bool NoCase);
} // namespace kmdb
