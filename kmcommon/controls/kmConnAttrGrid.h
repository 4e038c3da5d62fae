#pragma once
// The behaviour that the windows editing a connection's attributes hang on their two-column
// string grid (column 0 the parameter name, column 1 its value): cell look, editor button,
// length limit, read-only and masked cells, and the pick list of values; and the test that
// rejects an ADO XML connection without a connection string.
#include "kmStringGrid.h"
#include "kmTypes.h"

#include <functional>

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
