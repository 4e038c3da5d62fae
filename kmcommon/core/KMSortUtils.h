#pragma once
// Sorting the rows of a text matrix by several keys, each key a column and a direction, each
// column compared by its own sort style (string grids, file listings of report data sources).
#include "kmTypes_Fields.h"

#include <QStringView>

#include <functional>
#include <vector>

// Reorders the rows of Matrix in place by Items, the keys in order of precedence; Styles gives
// the style of each column (a column without a style compares as ssAlphabetic, a missing cell as
// an empty one). A key sorts ascending with sdAscending and descending otherwise. Rows that are
// equal on every key keep their relative order. The comparisons follow the user's locale
// (QLocale()).
void SortStringMatrix(TStringMatrix& Matrix, const TSortStyles& Styles,
                      const TkmGridSortItems& Items);

// One key of SortOrder: the style its cells compare by and the direction.
struct TSortKey {
    TSortStyle Style = ssAlphabetic;
    bool Ascending = true;
};

// The order of Count rows sorted by Keys, in order of precedence, under the rules of
// SortStringMatrix: the row indexes 0..Count-1 in their sorted order. Cell(Row, Key) gives the
// text of a key's cell; each cell is read once. A view it returns for a key compared by code
// units (ssAlphabetic, ssAlphaCase and the styles without a rule of their own) is kept and must
// stay valid until SortOrder returns; the other styles read it at once.
std::vector<qint32> SortOrder(qint32 Count, const std::vector<TSortKey>& Keys,
                              const std::function<QStringView(qint32 Row, qsizetype Key)>& Cell);

// How two cells of a column compare under a style: -1 when A sorts before B, 1 after, 0 equal.
// Under ssNumeric and ssFinancial two cells that are not wholly numbers are equal, while each
// compares with a number by its leading numeric part: such a column is no consistent order,
// and SortStringMatrix then exchanges neighbouring rows until none is out of place.
int CompareSortCells(const QString& A, const QString& B, TSortStyle Style);
