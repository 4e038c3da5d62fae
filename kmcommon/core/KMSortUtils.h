#pragma once
// Sorting the rows of a text matrix by several keys, each key a column and a direction, each
// column compared by its own sort style (string grids, file listings of report data sources).
#include "kmTypes_Fields.h"

// Reorders the rows of Matrix in place by Items, the keys in order of precedence; Styles gives
// the style of each column (a column without a style compares as ssAlphabetic, a missing cell as
// an empty one). A key sorts ascending with sdAscending and descending otherwise. Rows that are
// equal on every key keep their relative order. The comparisons follow the user's locale
// (QLocale()).
void SortStringMatrix(TStringMatrix& Matrix, const TSortStyles& Styles,
                      const TkmGridSortItems& Items);

// How two cells of a column compare under a style: -1 when A sorts before B, 1 after, 0 equal.
// Under ssNumeric and ssFinancial two cells that are not wholly numbers are equal, while each
// compares with a number by its leading numeric part: such a column is no consistent order,
// and SortStringMatrix then exchanges neighbouring rows until none is out of place.
int CompareSortCells(const QString& A, const QString& B, TSortStyle Style);
