#pragma once
// How each inspector row is edited: the button of its value editor, whether it takes typing, the
// longest value, the characters it accepts, and which rows flip with a click on their check glyph.
#include "KMReport_Types.h"
#include "kmTypes_Fields.h"

#include <QChar>
#include <QImage>
#include <QRect>

// What the rules look at: the surface's selection kind and band, the tree node of the rows, the
// number of selected objects and the report's data source type.
struct TInspEditState {
    qint32 SelectType = -1;
    qint32 BandIndex = -1;
    qint32 AbsIndex = 0;
    qint32 SelectedCount = 0;
    TkmReportDataSourceType DataSourceType = rdstDB;
};

// Rows 52, 53 and 171 apply only to some bands (52 page header, column header, page totals and
// page footer; 53 page footer; 171 data band); every other code applies to every band.
bool BandRowApplies(qint32 Code, qint32 BandIndex);
// A band row that does not apply to the selected band (read-only, no list, caption disabled).
bool BandRowDisabled(qint32 Code, const TInspEditState& S);
TInplaceButtonStyle InspButtonStyle(qint32 Code, const TInspEditState& S);
bool InspReadOnly(qint32 Code, const TInspEditState& S);
// 0: no limit of the inspector's own.
qint32 InspEditLimit(qint32 Code);
// Whether a typed character is accepted by the row; control characters always are.
bool InspKeyAccepted(qint32 Code, QChar Ch, QChar DecimalSeparator);
// The rows whose value is Yes or No and is drawn with a check glyph.
bool IsYesNoRow(qint32 Code);
// The 13 x 13 check glyph of a value cell.
QRect CheckGlyphRect(const QRect& Cell);

// Captions drawn bold: the main property of each object kind.
bool IsBoldInspRow(qint32 Code);
// How far the value text stands after the sample of its row (0 without a sample).
qint32 InspSampleOffset(qint32 Code);
// The check glyph pictures: 11 checked, 14 unchecked, 19 and 20 the same under the mouse.
class QImage CheckGlyphPicture(bool Checked, bool Hot);
