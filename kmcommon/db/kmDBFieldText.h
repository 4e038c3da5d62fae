#pragma once
// The text of a field's value (TField::AsString as UTF-8) shown in place, without a QString or
// a copy: exports of large results write every value of every row as text.
#include <QByteArrayView>

class TField;

namespace kmdb {

struct TCell;

// The size of the buffer FieldUtf8TextView may write into.
inline constexpr int FieldTextBufSize = 64;

// The text that TField::AppendUtf8Text appends: a view of the stored bytes, a literal, or Buf
// (FieldTextBufSize bytes) written. False for the values that take AppendUtf8Text's longer
// way. The view lasts until the row or Buf changes.
bool FieldUtf8TextView(const TField& F, char* Buf, QByteArrayView& Out);
// The same for a cell the caller has read (TDataSet::CurrentCells).
bool CellUtf8TextView(const TCell& C, char* Buf, QByteArrayView& Out);

} // namespace kmdb
