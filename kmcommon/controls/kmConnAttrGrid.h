#pragma once
// The behaviour that the windows editing a connection's attributes hang on their two-column
// string grid (column 0 the parameter name, column 1 its value): cell look, editor button,
// length limit, read-only and masked cells, and the pick list of values; and the test that
// rejects an ADO XML connection without a connection string; and the owner drawing of the
// combo boxes that list registered connections and ODBC data sources.
#include "TOwnerDrawState.h"
#include "kmStringGrid.h"
#include "kmTypes.h"

#include <QImage>
#include <QPixmap>

#include <functional>

class QPainter;
class TCustomComboBox;
class TConnectionAttrs;
class TDBConnectionInfo;
class TDBConnectionInfoList;

// What the routines use of the main window: its list of registered connections, the
// translated caption of a parameter, and the server's databases for a connection. The main
// window sets them at start-up; unset, the lists stay empty and captions untranslated.
namespace kmConnAttrGrid {
extern TDBConnectionInfoList* RegisteredConnections;
extern std::function<QString(TConnectionParameter)> TranslateConnectionAttrName;
extern std::function<void(TConnectionAttrs& Attrs, QStringList& List)> GetServerDatabaseList;
// The icons of the main window's control image list by index (23 a connection, 38 a folder
// connection) and the program's bitmaps by resource id (6000 a database, 6003 an ODBC data
// source). Unset or null, an item is drawn with its text alone.
extern std::function<QPixmap(qint32 Index)> ControlImage;
extern std::function<QImage(qint32 Id)> BitmapResource;
} // namespace kmConnAttrGrid

void ConnAttrGridCellParams(QObject* Sender, qint32 ACol, qint32 ARow, TCellParams& Params, TConnectionAttrs& Attrs);
void ConnAttrGridEditButtonStyle(QObject* Sender, qint32 ACol, qint32 ARow, TInplaceButtonStyle& Style,
                                 TConnectionAttrs& Attrs);
void ConnAttrGridEditLimit(QObject* Sender, qint32& MaxLength, TConnectionAttrs& Attrs);
void ConnAttrGridEditReadOnly(QObject* Sender, qint32 ACol, qint32 ARow, bool& ReadOnly, TConnectionAttrs& Attrs);
void ConnAttrGridEditProtected(QObject* Sender, qint32 ACol, qint32 ARow, bool& IsTextProtected,
                               TConnectionAttrs& Attrs);
void ConnAttrGridPickList(QObject* Sender, qint32 ACol, qint32 ARow, QStringList& PickList, TConnectionAttrs& Attrs);
bool IsADOXmlWithoutConnectionString(const TDBConnectionInfo& Info);

// Owner drawing of an item (or, with Index -1, the edit part) of a combo box that names
// registered connections: the connection icon stretched into a square at the left, the text
// 18 pixels in, vertically centred; a TKMCombobox without a text shows its info text in the
// edit part.
void DrawDatabaseComboItem(TCustomComboBox* Control, QPainter& Canvas, qint32 Index, const QRect& Rect,
                           TOwnerDrawState State);
// Owner drawing of an item of the data-source combo box: the item's attached kind (item data
// "ODBC" for an ODBC data source) picks the picture.
void DrawDSNComboItem(TCustomComboBox* Control, QPainter& Canvas, qint32 Index, const QRect& Rect,
                      TOwnerDrawState State);
