#pragma once
// What the database dialogs take from the main window without depending on its unit: the
// registered databases, the login prompt and connection test of the connection layer, the
// connection-string prompt, and the shared open and save dialogs with the folders they start
// in (the folders follow the user from dialog to dialog). The main window implements it.
#include "kmDBConnection.h"
#include "kmTypes.h"

#include <QString>

class QObject;
class TKMOpenDialog;
class TKMSaveDialog;

class TConnectionHost {
public:
    virtual ~TConnectionHost() = default;
    virtual TDBConnectionInfoList* RegisteredDatabases() const = 0;
    virtual void TranslateConnectionAttrName(TConnectionParameter Param, QString& AName) const = 0;
    // Tests a description with a connection of its own; the reason of a failure is shown.
    virtual bool CheckConnect(TConnectionAttrs* ConnectionAttrs) = 0;
    // The login prompt of the connection layer.
    virtual void GetConnectionParams(QObject* Sender, QObject* DBObj, const QString& DBDescr, TDbEngine DBE,
                                     TDBDrv Drv, TDbKind Dnt, const QString& DBServer, const QString& DBName,
                                     const QString& LastErrorMessage, bool NeedRelog, bool AllowSaveDBPassword,
                                     QString& UserName, QString& Password, bool& SaveDBPassword,
                                     bool& Cancelled) = 0;
    // A connection string of an ADO-route connection.
    virtual void GetUserADOConnectionString(QObject* Sender, const QString& LastErrorMessage,
                                            QString& ConnectionString, bool& Cancelled) = 0;
    virtual TKMOpenDialog* SharedOpenDialog() const = 0;
    virtual TKMSaveDialog* SharedSaveDialog() const = 0;
    virtual QString& OpenDialogFolder() = 0;
    virtual QString& SaveDialogFolder() = 0;
};

// Availability of the ADO interface, set while the main window is created.
extern bool AdoAvailable;
// Whether an InterBase client library is installed: looked up on first use and kept (the lookup
// runs ldconfig and reads the library folders, which the start of the window does not need).
bool InterBaseAvailable();

// The main window while it exists (null otherwise: tests and tools run the dialogs alone).
extern TConnectionHost* ConnectionHost;
