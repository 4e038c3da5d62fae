#pragma once
// The parameters of one cell of a data grid: the grid fills them for every cell it draws and
// every cell a data export target writes from a grid, and the grid's owner may change font,
// colours, text and picture in its cell event. One object is reused for every cell.
#include "kmGdiColor.h"
#include "kmGraphicUtils.h"
#include "kmTypes_Fields.h"

#include <QFont>
#include <QImage>
#include <QString>

class TDBGridCellParams {
public:
    QFont Font;
    TAlignment Alignment = taLeftJustify;
    // The grid's drawing state flags (selected, focused, fixed, pressed ...).
    quint32 State = 0;
    TColor BackColor = clWindow;
    TColor FontColor = clWindowText;
    QString Text;
    TFieldType DataType = ftUnknown;
    QString CellErrorMsg;
    bool SpecialHighlight = false;
    qint32 Row() const { return FRow; }
    qint32 Col() const { return FCol; }
    // Picture kind: -2 the field's own picture, -1 text, 0 large object, 1 memo sign, 2 picture
    // sign, 3 OLE object, 6 Boolean true, 7 Boolean false, 8 formatted memo.
    qint32 ImageIndex() const { return FImageIndex; }
    // Cell drawing: a picture an OnGetCellParams handler lends for this one cell; it is drawn
    // instead of the standard picture and dropped once the cell is drawn.
    QImage Bitmap;
    void SetBackColor(TColor Value) { BackColor = Value == kmGdiColor::clNone ? clWindow : Value; }

private:
    friend class TKMDBGrid;
    qint32 FRow = -1;
    qint32 FCol = -1;
    qint32 FImageIndex = -1;
};
