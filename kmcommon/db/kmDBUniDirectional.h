#pragma once
// Reading a data set once from first to last in constant memory (exports of large results).
//
// A uni-directional data set lets go of the rows its cursor has passed whenever it fetches
// further rows; record numbers stay as they were. Moving back to a row it let go of (First,
// Prior, MoveBy, RecNo, a bookmark), or a filter, an index or Locate after that, raises
// EDatabaseError instead of showing other rows. RecordCount and Last still read every remaining
// row and keep them. Opening the data set again starts from the first row. Turning the setting
// off keeps the rows fetched from then on.
#include "kmDBDataSet.h"

void SetUniDirectional(TDataSet& DataSet, bool V);
bool IsUniDirectional(const TDataSet& DataSet);
// Whether anything listens to the data set's notifications (a grid or another control shows
// it); such a data set must keep its rows.
bool IsShownByControls(const TDataSet& DataSet);
