#pragma once
// The behaviour that the windows editing a connection's attributes hang on their two-column
// string grid (column 0 the parameter name, column 1 its value): cell look, editor button,
// length limit, read-only and masked cells, and the pick list of values; and the test that
// rejects an ADO XML connection without a connection string.
#include "kmStringGrid.h"
#include "kmTypes.h"

#include <functional>

class QPainter;
class TConnectionAttrs;
class TCustomImageList;
class TDBConnectionInfo;
class TDBConnectionInfoList;

// What the routines use of the main window: its list of registered connections, the
// translated caption of a parameter, and the server's databases for a connection. The main
// window sets them at start-up; unset, the lists stay empty and captions untranslated.
namespace kmConnAttrGrid {
extern TDBConnectionInfoList* RegisteredConnections;
extern std::function<QString(TConnectionParameter)> TranslateConnectionAttrName;
extern std::function<void(TConnectionAttrs& Attrs, QStringList& List)> GetServerDatabaseList;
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

// The pictures of the combo boxes that list registered connections and data sources: the main
// window's control images (picture 23 a database, 38 a folder connection) and the data-source
// bitmaps, an ODBC one whose olive pixels are transparent and another whose fuchsia pixels
// are. The main window sets them at start-up; unset, the items are drawn without pictures.
namespace kmConnAttrGrid {
extern const TCustomImageList* ControlImages;
extern QImage ODBCDataSourcePicture;
extern QImage DataSourcePicture;
} // namespace kmConnAttrGrid

// Owner drawing of a combo box item that names a registered connection: its picture and its
// text; for a TKMCombobox with nothing selected, the text it shows instead (NewText) or, in its
// edit part, its information text. Draws on Canvas, which the combo box passes to OnDrawItem.
void DrawDatabaseComboItem(QWidget* Control, QPainter& Canvas, qint32 Index, const QRect& Rect, TOwnerDrawState State);
// Owner drawing of an item of the data-source combo box: the ODBC picture for an item whose
// data is "ODBC", else the other one, then the text.
void DrawDSNComboItem(QWidget* Control, QPainter& Canvas, qint32 Index, const QRect& Rect, TOwnerDrawState State);
