#pragma once
// Connecting a described database: turns a connection description (TConnectionAttrs) into an
// open TKMConnection, reusing the open connection of a registered database where there is one.
//
// Every connector follows the same protocol: find or create the entry of the database in the
// registered databases, reuse its open connection, make one silent attempt with the login known
// so far, then ask the login callback until the connection opens or the user cancels, and
// register the connection with its times. A connection object is freed only by the call that
// created it, and only when that call fails, is cancelled or (ConnectDB with CheckOnly) only
// tested the connection. Nothing here raises to the caller of ConnectDB: a failure returns false
// with a text, a cancelled prompt returns false with no text.
//
// The ADO route goes through ODBC: the description's connection string, data source, UDL file or
// database file becomes the ODBC string of an installed unixODBC driver (kmADOUtils); a file or
// provider without a driver here fails with a message naming what is missing. The string
// handed back in DBName never carries the password.
#include "kmTypes.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class TCollection;
class TConnectionAttrs;
class TKMConnection;

// Asked for the driver to use for a folder of files (ADO route).
using TOnGetADODriverEvent = std::function<void(QObject* Sender, int DriverListIndex, QString& SelectedDriver,
                                                bool& IsJetDriver, bool& Cancelled)>;
// Asked for a free connection string (ADO route).
using TOnGetADOConnectionStringEvent = std::function<void(QObject* Sender, const QString& LastErrorMessage,
                                                          QString& ConnectionString, bool& Cancelled)>;

// The entry of all connecting. DBObj: in an existing connection object or null, out the open
// connection (not with CheckOnly). DBUserName and DBPassword come in as the login known so far
// and go out as the login used; DBInfoListIndex receives the registered entry used (-1 none).
// DBName is the connection string of the ADO route and is left alone otherwise.
bool ConnectDB(QObject* Obj, QObject*& DBObj, bool CheckOnly,
               const TOnGetConnectionParamsEvent& OnGetConnectionParamsEvent,
               const TOnGetADODriverEvent& OnGetADODriverEvent,
               const TOnGetADOConnectionStringEvent& OnGetADOConnectionStringEvent, QObject* AOwner,
               TCollection* DBList, TConnectionAttrs* ConnectionAttrs, QStringList* BDETempAliasList,
               bool MoveDBToTopInList, bool NeedCreate, bool NeedRelog, QString& DBUserName,
               QString& DBPassword, int& DBInfoListIndex, QString& DBName, QString& ErrorMsg);

// The connector of the ADO-like engine (see above). DBName in: a connection string to use
// instead of the description's; out: the connection string in use, without its password.
bool ConnectADO(QObject* Obj, QObject*& DBObj, const TOnGetConnectionParamsEvent& OnGetConnectionParamsEvent,
                const TOnGetADODriverEvent& OnGetADODriverEvent,
                const TOnGetADOConnectionStringEvent& OnGetADOConnectionStringEvent, QObject* AOwner,
                TCollection* DBList, TConnectionAttrs* ConnectionAttrs, bool MoveDBToTopInList, bool NeedCreate,
                bool NeedRelog, QString& DBUserName, QString& DBPassword, int& DBInfoListIndex, QString& DBName,
                QString& ErrorMsg);
// The connector of the framework-style engine: the description's attributes are the
// connection's parameters. Raises only what the login callback raises.
bool ConnectFireDAC(QObject* Obj, QObject*& DBObj, const TOnGetConnectionParamsEvent& OnGetConnectionParamsEvent,
                    QObject* AOwner, TCollection* DBList, TConnectionAttrs* ConnectionAttrs,
                    bool MoveDBToTopInList, bool NeedCreate, bool NeedRelog, QString& DBUserName,
                    QString& DBPassword, int& DBInfoListIndex, QString& ErrorMsg);
// The connector of the InterBase-style engine: the database is "server:path"; the kind is
// Firebird for a ".fdb" file, else InterBase.
bool ConnectIBX(QObject* Obj, QObject*& DBObj, const TOnGetConnectionParamsEvent& OnGetConnectionParamsEvent,
                QObject* AOwner, TCollection* DBList, TConnectionAttrs* ConnectionAttrs, bool MoveDBToTopInList,
                bool NeedCreate, bool NeedRelog, QString& DBUserName, QString& DBPassword,
                int& DBInfoListIndex, QString& ErrorMsg);

// Tells an Oracle session the application's name (dbms_application_info.set_module), the name
// passed as a bound value. Does nothing on any other kind of database or with an empty name.
// False with ErrorMsg when the statement fails.
bool SetOracleApplicationModule(TKMConnection* Connection, const QString& Application, QString& ErrorMsg);


// --- Driver links -----------------------------------------------------------------------------

// The client library (or Oracle home) to use for one kind of driver. Qt loads its drivers'
// client libraries itself, so a link is bookkeeping of what the descriptions asked for.
class TFDDriverLink : public QObject {
    Q_OBJECT
public:
    TFDDriverLink(TDBDrv Kind, const QString& DriverID, QObject* Owner)
        : QObject(Owner), FKind(Kind), FDriverID(DriverID) {}
    TDBDrv Kind() const { return FKind; }
    QString DriverID() const { return FDriverID; }
    QString VendorLib() const { return FVendorLib; }
    void SetVendorLib(const QString& V) { FVendorLib = V; }
    QString VendorHome() const { return FVendorHome; }
    void SetVendorHome(const QString& V) { FVendorHome = V; }

private:
    TDBDrv FKind;
    QString FDriverID;
    QString FVendorLib;
    QString FVendorHome;
};

// Creates the link of the description's driver when its slot is empty and returns it in
// DriverLink (left unchanged otherwise). The links belong to their slots alone (Owner is kept
// for callers and not used): they are freed here, or when the application object ends, before
// Qt's SQL drivers are unloaded.
void CreateFDDriverLink(QObject* Owner, const TConnectionAttrs* ConnectionAttrs, TFDDriverLink*& DriverLink);
// With a link: clears its slot and frees the link held there. With null: frees every link.
void FreeFDDriverLinks(TFDDriverLink* DriverLink);
// The link held for a driver id ("PG", "FB", "ODBC", ...), null when there is none.
TFDDriverLink* FDDriverLinkOf(const QString& DriverID);
