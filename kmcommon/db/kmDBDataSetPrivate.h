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
    std::vector<const char*> Rows;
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
    QString StatementSQL;
    bool StatementPrepared = false;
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
    TDataSet::TFilterPredicate FilterExpr;
    std::vector<TIndexKey> IndexKeys;
    TUpdateInfo Update;

    int ViewCount() const { return ViewMaterialized ? int(View.size()) : int(Rows.size()); }
    quint32 BaseAt(int Pos) const { return ViewMaterialized ? View[size_t(Pos)] : quint32(Pos); }
    const char* RowAt(int Pos) const { return Rows[BaseAt(Pos)]; }
};

namespace kmdb {
// Order of two cells of one column (NULL first; texts by code point, or ignoring case).
int CompareCells(const TCell& A, const TCell& B, bool NoCase);
} // namespace kmdb
