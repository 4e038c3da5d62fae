#include "kmDBConnect.h"

#include "KMTblUtils.h"
#include "kmADOUtils.h"
#include "kmConnStrUtils.h"
#include "kmODBCUtils.h"
#include "kmDBConnection.h"
#include "kmFDUtils.h"
#include "kmSqlConnection.h"
#include "kmDBDataSet.h"
#include "kmException.h"
#include "kmLang.h"
#include "kmRtlDateTime.h"
#include "kmRtlFormat.h"

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QFileInfo>
#include <array>
#include <memory>

namespace {

// --- Driver-link slots ------------------------------------------------------------------------

// One slot per driver kind, in the order in which links are freed.
const std::array<TDBDrv, 13> SlotKinds = {ddPGSQL, ddMYSQL, ddIB,  ddFB,          ddORA,          ddACCESS, ddSQLite,
                                          ddMSSQL, ddUnknown /* ODBC */, ddSQLAnywhere, ddAdvantageDB, ddDB2, ddINFORMIX};

// The links in their slots. The table is the one owner of every link: a link is freed by
// FreeFDDriverLinks, or when the application object goes away (before Qt unloads its SQL
// drivers), or at the latest when the table itself is destroyed at exit. Links and their slots
// live and die together, so no slot outlives the storage it points into.
struct TLinkTable {
    std::array<std::unique_ptr<TFDDriverLink>, 13> Links;
    ~TLinkTable() { ReleaseAll(); }
    void ReleaseAll()
    {
        for (auto& L : Links)
            L.reset();
    }
};

TLinkTable& Table()
{
    static TLinkTable T;
    return T;
}

void ReleaseLinksAtAppEnd() { Table().ReleaseAll(); }

int SlotOf(TDBDrv Kind)
{
    for (size_t I = 0; I < SlotKinds.size(); ++I)
        if (SlotKinds[I] == Kind)
            return int(I);
    return -1;
}

// --- Connector protocol -----------------------------------------------------------------------

// What differs between the connectors.
struct TConnector {
    TDbEngine Engine;
    // Settles the kind and the database name (and completes the description).
    std::function<void(TConnectionAttrs* Attrs, QString& Database, TDBDrv& Drv, const QString& Server)> Name;
    // Loads a new connection object from the description.
    std::function<void(TKMConnection* C, const TConnectionAttrs* Attrs, const QString& Database, TDBDrv Drv)> Load;
};

QString RawParam(const TConnectionAttrs* A, TConnectionParameter P)
{
    const TConnectionAttr* Attr = A->AttrByParam(P);
    return Attr ? Attr->Value() : QString();
}

// A description asks for a read-only connection with "OpenMode" "ReadOnly" (or "ReadOnly"
// "True"); the connection is then opened so that nothing can be written through it.
bool AsksReadOnly(const TConnectionAttrs* A)
{
    return RawParam(A, cprOpenMode).trimmed().compare(QLatin1String("ReadOnly"), Qt::CaseInsensitive) == 0
        || RawParam(A, cprReadOnly).trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

bool TryOpen(TKMConnection* C, const QString& User, const QString& Password, QString& LastError)
{
    C->SetUserName(User);
    C->SetPassword(Password);
    try {
        C->Open();
    } catch (const EDatabaseError& E) {
        LastError = E.Message();
    } catch (const Exception& E) {
        LastError = E.Message();
    }
    return C->Connected();
}

// Connecting never creates a database: the SQLite driver would make an empty database file at a
// path that names none (a description received with a workspace or a report, say). Only the
// open database dialog's command for a new database creates one.
void RefuseMissingDatabaseFile(const TKMConnection* C)
{
    if (DBDrvToQtDriver(C->DBDrv(), C->DbEngine()) != QLatin1String("QSQLITE"))
        return;
    const QString Db = C->Database();
    if (Db == QLatin1String(":memory:") || QFileInfo(Db).isFile())
        return;
    QString Text = GetLangStrDef(46744, QStringLiteral("The database file %s does not exist."));
    const qsizetype At = Text.indexOf(QLatin1String("%s"));
    if (At >= 0)
        Text.replace(At, 2, QDir::toNativeSeparators(Db));
    throw EDatabaseError(Text);
}

QString NoDescription() { return GetLangStrDef(60880, QStringLiteral("No connection description was given.")); }

TDBConnectionInfo* EntryAt(TDBConnectionInfoList* List, int Index)
{
    return List && Index >= 0 && Index < List->Count() ? List->GetItem(Index) : nullptr;
}

// Moves an entry to the end of the list as the same object, so that its attribute set (which
// may be the very description a caller holds) stays alive.
int MoveToEnd(TDBConnectionInfoList* List, int Index)
{
    List->GetItem(Index)->SetIndex(List->Count() - 1);
    return List->Count() - 1;
}

// Whether a registered entry describes the very database a description names: the same
// server, port and database, and the same user where the description names one. Only such an
// entry lends its login and its open connection; a description that only borrows a registered
// name (one received with a report, say) must never have a registered password sent to the
// server it names.
bool SameTarget(const TConnectionAttrs* Entry, const TConnectionAttrs* Desc)
{
    if (Entry == Desc)
        return true;
    auto Norm = [](const TConnectionAttrs* A, TConnectionParameter P) {
        QString V = RawParam(A, P).trimmed();
        if (P == cprDatabase) {
            TDbKind Ignored = dntUnknown;
            ExtractDbKindTag(V, Ignored);
        }
        return V;
    };
    // An ADO database is named by its connection string (held without its password).
    for (TConnectionParameter P : {cprServer, cprPort, cprDatabase, cprConnectionString})
        if (Norm(Entry, P).compare(Norm(Desc, P), Qt::CaseInsensitive) != 0)
            return false;
    const QString User = Desc->User_Name().trimmed();
    return User.isEmpty() || User.compare(Entry->User_Name().trimmed(), Qt::CaseInsensitive) == 0;
}

int FirstOfName(const TDBConnectionInfoList* List, const QString& Name)
{
    for (int I = 0; I < List->Count(); ++I)
        if (List->GetItem(I)->Name().compare(Name, Qt::CaseInsensitive) == 0)
            return I;
    return -1;
}

bool Connect(const TConnector& K, QObject* Obj, QObject*& DBObj, const TOnGetConnectionParamsEvent& OnPrompt,
             QObject* AOwner, TCollection* DBList, TConnectionAttrs* Attrs, bool MoveDBToTopInList, bool NeedCreate,
             bool NeedRelog, QString& DBUserName, QString& DBPassword, int& DBInfoListIndex, QString& ErrorMsg)
{
    if (!Attrs) {
        ErrorMsg = NoDescription();
        return false;
    }
    auto* List = qobject_cast<TDBConnectionInfoList*>(DBList);
    const TConnectionAttrs* const CallerAttrs = Attrs;
    // Set when the call goes on with a copy of a moved entry's attributes.
    std::unique_ptr<TConnectionAttrs> PrivateAttrs;

    // 1-2: what the description names.
    const QString Name = Attrs->Name();
    QString Database = RawParam(Attrs, cprDatabase);
    TDBDrv Drv = Attrs->DBDriver();
    TDbKind Kind = Attrs->DBKind();
    const QString Server = Attrs->AttrByParam(cprServer) ? RawParam(Attrs, cprServer) : QString();
    if (DBUserName.isEmpty())
        DBUserName = Attrs->User_Name();
    if (DBPassword.isEmpty())
        DBPassword = Attrs->Password();
    ExtractDbKindTag(Database, Kind);
    if (Kind == dntFolder || Kind == dntConString)
        Kind = dntUnknown;
    if (Kind == dntUnknown && !Database.isEmpty() && QFileInfo(Database).isFile())
        Kind = dntFile;
    K.Name(Attrs, Database, Drv, Server);

    // 4: the registered entry and its open connection.
    bool NameTaken = false;  // a registered entry of this name describes another database
    if (List && List->Count() > 0) {
        if (DBInfoListIndex < 0 && !Name.isEmpty())
            DBInfoListIndex = List->IndexOfName(Name);
        if (TDBConnectionInfo* E = EntryAt(List, DBInfoListIndex); E && !SameTarget(E->ConnectionAttrs(), Attrs)) {
            DBInfoListIndex = -1;
            NameTaken = true;
        }
        if (!EntryAt(List, DBInfoListIndex)) {
            DBInfoListIndex = -1;
            TDBConnectionInfo* Found = nullptr;
            int FoundIndex = -1;
            QObject* FoundConnection = nullptr;
            if (!Attrs->Modified())
                List->FindByAttrs(Attrs, false, false, Found, FoundIndex, FoundConnection);
            if (Found && !SameTarget(Found->ConnectionAttrs(), Attrs))
                Found = nullptr;
            if (Found) {
                DBInfoListIndex = FoundIndex;
                if (FoundConnection)
                    DBObj = FoundConnection;
                Attrs->DeleteParam(cprTemporary);
                if (Found->ConnectionAttrs() != Attrs) {
                    Found->ConnectionAttrs()->MergeFrom(Attrs);
                    Attrs->Assign(Found->ConnectionAttrs());
                }
            } else if (Name.isEmpty())
                Attrs->SetParamValue(cprName, List->GetUniqueDescr(ddUnknown, QString()));
        }
        if (TDBConnectionInfo* E = EntryAt(List, DBInfoListIndex)) {
            if (E->DBInterface() == K.Engine && qobject_cast<TKMConnection*>(E->ConnectionObjects()->Connection())) {
                if (MoveDBToTopInList && DBInfoListIndex != List->Count() - 1) {
                    DBInfoListIndex = MoveToEnd(List, DBInfoListIndex);
                    PrivateAttrs = std::make_unique<TConnectionAttrs>();
                    PrivateAttrs->Assign(E->ConnectionAttrs());
                    Attrs = PrivateAttrs.get();
                }
                DBObj = E->ConnectionObjects()->Connection();
            }
            if (E->ConnectionAttrs() != Attrs)
                E->ConnectionAttrs()->MergeFrom(Attrs);
        }
    }

    auto* Conn = qobject_cast<TKMConnection*>(DBObj);
    if (DBObj && !Conn) {
        ErrorMsg = GetLangStrDef(60881, QStringLiteral("The connection object is not a database connection."));
        return false;
    }
    bool Result = false;
    TFDDriverLink* Link = nullptr;
    bool Created = false;
    // A connection object made here never outlives a failure of this call.
    auto DropCreated = [&] {
        if (Created) {
            delete Conn;
            Conn = nullptr;
            DBObj = nullptr;
            Created = false;
        }
    };

    if ((!Conn || !Conn->Connected()) && NeedCreate) {
        try {
            // 6: the connection object.
            if (K.Engine == dbtFireDAC)
                CreateFDDriverLink(Obj, Attrs, Link);
            if (!Conn) {
                Conn = new TKMConnection(AOwner);
                Created = true;
                DBObj = Conn;
                K.Load(Conn, Attrs, Database, Drv);
            }
            if (TDBConnectionInfo* E = EntryAt(List, DBInfoListIndex); E && E->DBInterface() == K.Engine) {
                if (DBUserName.isEmpty())
                    DBUserName = E->User_Name();
                if (DBPassword.isEmpty())
                    DBPassword = E->TempPassword();
            }
            Conn->SetLoginPrompt(false);
            RefuseMissingDatabaseFile(Conn);

            // 7: the silent attempt.
            QString LastError;
            bool Open = !NeedRelog && TryOpen(Conn, DBUserName, DBPassword, LastError);

            // 8-9: the login prompt.
            bool SaveDBPassword = false;
            QString UserBefore = DBUserName;
            if (!Open) {
                if (!OnPrompt) {
                    ErrorMsg = LastError;
                    DropCreated();
                    if (Link)
                        FreeFDDriverLinks(Link);
                    return false;
                }
                LastError.clear();
                bool Cancelled = false;
                do {
                    OnPrompt(Obj, Conn, Name, K.Engine, Drv, Kind, Server, Database, LastError, NeedRelog,
                             List != nullptr, DBUserName, DBPassword, SaveDBPassword, Cancelled);
                    if (!Cancelled)
                        Open = TryOpen(Conn, DBUserName, DBPassword, LastError);
                } while (!Open && !Cancelled);
                if (Cancelled) {
                    Conn->Close();
                    DropCreated();
                    if (Link)
                        FreeFDDriverLinks(Link);
                    return false;
                }
            }

            // 10: registration.
            if (DBInfoListIndex < 0 && List && !DBUserName.isEmpty()) {
                TDBConnectionInfo* Found = nullptr;
                QObject* Ignored = nullptr;
                List->FindByAttrs(Attrs, false, false, Found, DBInfoListIndex, Ignored);
                if (!Found || !SameTarget(Found->ConnectionAttrs(), Attrs))
                    DBInfoListIndex = -1;
            }
            // Registering under the name of another database would replace that entry.
            if (List && DBInfoListIndex < 0 && (NameTaken || FirstOfName(List, Attrs->Name()) >= 0))
                Attrs->SetParamValue(cprName, List->GetUniqueDescr(Drv, Attrs->Name()));
            Attrs->SetParamValue(cprDbType, DBDrvToStr(Drv));
            Attrs->SetParamValue(cprDbKind, DbKindToStr(Kind));
            if (!DBUserName.isEmpty())
                Attrs->SetParamValue(cprUserName, DBUserName);
            if (List) {
                TConnectionAttrs Copy;
                Copy.Assign(Attrs);
                if (K.Engine == dbtIB)
                    Copy.SetParamValue(cprDbType, DBDrvToStr(Drv));
                TDBConnectionInfo* E = EntryAt(List, DBInfoListIndex);
                const bool Usable = E && E->DBInterface() == K.Engine;
                const QString EntryName = Attrs->Name();
                if (MoveDBToTopInList) {
                    const bool NewUser = NeedRelog && DBUserName != UserBefore;
                    if (!Usable)
                        List->Add(EntryName, QString(), QString(), QString(), Drv, Kind, K.Engine);
                    else if (NewUser) {
                        // The list's Add frees the first entry of the name; when that entry
                        // holds the caller's description it is reused as the new registration
                        // instead, so that the description stays alive.
                        const int Replaced = FirstOfName(List, EntryName);
                        TDBConnectionInfo* R = EntryAt(List, Replaced);
                        if (R && R->ConnectionAttrs() == CallerAttrs) {
                            MoveToEnd(List, Replaced);
                            R->SetCreated(0);
                        } else
                            List->Add(EntryName, DBUserName, DBPassword, QString(), Drv, Kind, K.Engine);
                    } else
                        MoveToEnd(List, DBInfoListIndex);
                    DBInfoListIndex = List->Count() - 1;
                } else if (!Usable) {
                    List->Insert(0, EntryName, QString(), QString(), QString(), Drv, Kind, K.Engine);
                    DBInfoListIndex = 0;
                }
                E = List->GetItem(DBInfoListIndex);
                E->ConnectionObjects()->SetConnection(Conn);
                E->ConnectionAttrs()->Assign(&Copy);
                E->SetUser_Name(DBUserName);
                E->SetTempPassword(DBPassword);
                if (SaveDBPassword)
                    E->SetPassword(DBPassword);
            }
            Result = true;
        } catch (...) {
            // Whatever the prompt or the registration raised: nothing made here stays open.
            if (Conn && Created)
                Conn->Close();
            DropCreated();
            if (Link)
                FreeFDDriverLinks(Link);
            throw;
        }
    } else
        Result = Conn && Conn->Connected();

    // 11: the times of the entry.
    if (Result) {
        if (TDBConnectionInfo* E = EntryAt(List, DBInfoListIndex)) {
            const TDateTime Stamp = Now();
            if (E->Created() == 0)
                E->SetCreated(Stamp);
            E->SetLastAccessed(Stamp);
        }
    } else if (Link)
        FreeFDDriverLinks(Link);
    return Result;
}

// The kind and driver id a description without a driver id gets from its database file.
void SettleFireDACDriver(TConnectionAttrs* Attrs, const QString& Database, TDBDrv& Drv)
{
    if (const TConnectionAttr* Id = Attrs->AttrByParam(cprDriverID)) {
        if (Id->Value() == QLatin1String("ODBC") && Attrs->AttrByParam(cprDataSource))
            Drv = DriverNameToDBDrv(GetDSNDriver(Attrs->GetParamValue(cprDataSource)));
        return;
    }
    QString DriverID;
    if ((Drv == ddBdeStd || Drv == ddUnknown) && QFileInfo(Database).isFile()) {
        const QString Ext = QFileInfo(Database).suffix().toLower();
        if (Ext == u"mdb" || Ext == u"accdb") {
            Drv = ddACCESS;
            DriverID = QStringLiteral("MSAcc");
        } else if (Ext == u"ib" || Ext == u"gdb") {
            Drv = ddIB;
            DriverID = QStringLiteral("IB");
        } else if (Ext == u"fdb") {
            Drv = ddFB;
            DriverID = QStringLiteral("FB");
        } else if (Ext == u"db" && IsSQLiteFile(Database)) {
            Drv = ddSQLite;
            DriverID = QStringLiteral("SQLite");
        }
    } else {
        switch (Drv) {
        case ddACCESS: DriverID = QStringLiteral("MSAcc"); break;
        case ddIB: DriverID = QStringLiteral("IB"); break;
        case ddFB: DriverID = QStringLiteral("FB"); break;
        case ddSQLite: DriverID = QStringLiteral("SQLite"); break;
        default: break;
        }
    }
    if (!DriverID.isEmpty()) {
        Attrs->SetParamValue(cprDriverID, DriverID);
        Attrs->SetParamValue(cprDbType, DBDrvToStr(Drv));
    }
}

const TConnector& FireDACConnector()
{
    static const TConnector K{
        dbtFireDAC,
        [](TConnectionAttrs* Attrs, QString& Database, TDBDrv& Drv, const QString&) {
            SettleFireDACDriver(Attrs, Database, Drv);
        },
        [](TKMConnection* C, const TConnectionAttrs* Attrs, const QString& Database, TDBDrv Drv) {
            C->SetDBDrv(Drv);
            C->SetReadOnly(AsksReadOnly(Attrs));
            if (RawParam(Attrs, cprDriverID) == QLatin1String("ODBC")) {
                // A data source is reached through the ODBC route under its own name.
                C->SetDbEngine(dbtADO);
                C->SetDatabase(Attrs->GetParamValue(cprDataSource));
                return;
            }
            C->SetDbEngine(dbtFireDAC);
            C->SetServer(RawParam(Attrs, cprServer));
            C->SetPort(RawParam(Attrs, cprPort).trimmed().toInt());
            C->SetDatabase(Database);
        }};
    return K;
}

const TConnector& IBXConnector()
{
    static const TConnector K{
        dbtIB,
        [](TConnectionAttrs*, QString& Database, TDBDrv& Drv, const QString& Server) {
            if (!Server.isEmpty() && !Database.toLower().startsWith(Server.toLower()))
                Database = Server + QLatin1Char(':') + Database;
            Drv = QFileInfo(Database).suffix().toLower() == u"fdb" ? ddFB : ddIB;
        },
        [](TKMConnection* C, const TConnectionAttrs* Attrs, const QString& Database, TDBDrv Drv) {
            // The server travels inside the database name ("host[/port]:path").
            C->SetReadOnly(AsksReadOnly(Attrs));
            C->SetDbEngine(dbtIB);
            C->SetDBDrv(Drv);
            C->SetServer(QString());
            C->SetPort(0);
            C->SetDatabase(Database);
        }};
    return K;
}

const TConnector& ADOConnector()
{
    static const TConnector K{
        dbtADO,
        [](TConnectionAttrs* Attrs, QString& Database, TDBDrv&, const QString&) {
            // The connection string settled by ConnectADO (without its password).
            Database = RawParam(Attrs, cprConnectionString);
        },
        [](TKMConnection* C, const TConnectionAttrs* Attrs, const QString& Database, TDBDrv Drv) {
            C->SetReadOnly(AsksReadOnly(Attrs));
            C->SetDbEngine(dbtADO);
            C->SetDBDrv(Drv);
            C->SetDatabase(Database);
        }};
    return K;
}

bool IsOneOf(const QString& Ext, std::initializer_list<const char*> List)
{
    for (const char* E : List)
        if (Ext == QLatin1String(E))
            return true;
    return false;
}

// The ODBC driver for a folder of desktop files of a format, as the desktop drivers name it;
// empty for a format without one.
QString DesktopFolderDriver(const QString& Fmt, TDBDrv Drv, QString& Id)
{
    Id.clear();
    if (Fmt == u".dbf" || Drv == ddDBASE) {
        Id = QStringLiteral("277");
        return QStringLiteral("Microsoft Access dBASE Driver (*.dbf, *.ndx, *.mdx)");
    }
    if (Fmt == u".db" || Drv == ddPDOX) {
        Id = QStringLiteral("26");
        return QStringLiteral("Microsoft Paradox Driver (*.db )");
    }
    if (Fmt == u".txt" || Drv == ddTXT || Drv == ddASCII || Drv == ddCSV)
        return QStringLiteral("Microsoft Access Text Driver (*.txt, *.csv)");
    return {};
}

// The code stays in front of the pack's words, in every language.
QString FormatNotFound() { return QStringLiteral("ConErr-00001: ") + GetLangStrDef(60882, QStringLiteral("Format not found.")); }

} // namespace

// --- Entry points -------------------------------------------------------------------------------

bool ConnectFireDAC(QObject* Obj, QObject*& DBObj, const TOnGetConnectionParamsEvent& OnGetConnectionParamsEvent,
                    QObject* AOwner, TCollection* DBList, TConnectionAttrs* ConnectionAttrs,
                    bool MoveDBToTopInList, bool NeedCreate, bool NeedRelog, QString& DBUserName,
                    QString& DBPassword, int& DBInfoListIndex, QString& ErrorMsg)
{
    return Connect(FireDACConnector(), Obj, DBObj, OnGetConnectionParamsEvent, AOwner, DBList, ConnectionAttrs,
                   MoveDBToTopInList, NeedCreate, NeedRelog, DBUserName, DBPassword, DBInfoListIndex, ErrorMsg);
}

bool ConnectIBX(QObject* Obj, QObject*& DBObj, const TOnGetConnectionParamsEvent& OnGetConnectionParamsEvent,
                QObject* AOwner, TCollection* DBList, TConnectionAttrs* ConnectionAttrs, bool MoveDBToTopInList,
                bool NeedCreate, bool NeedRelog, QString& DBUserName, QString& DBPassword,
                int& DBInfoListIndex, QString& ErrorMsg)
{
    return Connect(IBXConnector(), Obj, DBObj, OnGetConnectionParamsEvent, AOwner, DBList, ConnectionAttrs,
                   MoveDBToTopInList, NeedCreate, NeedRelog, DBUserName, DBPassword, DBInfoListIndex, ErrorMsg);
}

bool ConnectADO(QObject* Obj, QObject*& DBObj, const TOnGetConnectionParamsEvent& OnGetConnectionParamsEvent,
                const TOnGetADODriverEvent& OnGetADODriverEvent,
                const TOnGetADOConnectionStringEvent& OnGetADOConnectionStringEvent, QObject* AOwner,
                TCollection* DBList, TConnectionAttrs* ConnectionAttrs, bool MoveDBToTopInList, bool NeedCreate,
                bool NeedRelog, QString& DBUserName, QString& DBPassword, int& DBInfoListIndex, QString& DBName,
                QString& ErrorMsg)
{
    Q_UNUSED(OnGetADODriverEvent);
    if (!ConnectionAttrs) {
        ErrorMsg = NoDescription();
        return false;
    }
    TConnectionAttrs* Attrs = ConnectionAttrs;
    QString Database = RawParam(Attrs, cprDatabase);
    const QString OwnString = RawParam(Attrs, cprConnectionString);
    TDBDrv Drv = Attrs->DBDriver();
    TDbKind Kind = Attrs->DBKind();
    ExtractDbKindTag(Database, Kind);
    QString Fmt = RawParam(Attrs, cprSpecificFormat).trimmed().toLower();
    if (Fmt == u".csv" || Fmt == u".tab" || Fmt == u".asc")
        Fmt = QStringLiteral(".txt");
    const QString Ext = QFileInfo(Database).suffix().isEmpty() ? QString() : u'.' + QFileInfo(Database).suffix().toLower();
    if (Kind == dntUnknown || (Kind == dntFile && QFileInfo(Database).isFile())) {
        if (IsOneOf(Ext, {".txt", ".csv", ".asc", ".tab", ".wj2", ".wk1", ".dbf", ".db"}) && QFileInfo(Database).isFile()) {
            // A single desktop table stands for the folder that holds it.
            Drv = Ext == u".dbf" ? ddDBASE : Ext == u".db" ? ddPDOX : ddTXT;
            Database = QFileInfo(Database).absolutePath();
            Kind = dntFolder;
        }
    }

    QString ConnStr;
    QString DriverName;
    if (!DBName.isEmpty() || Kind == dntConString) {
        ConnStr = ResolveUDLConnectionString(DBName.isEmpty() ? Database : DBName);
        if (Kind == dntUnknown && ConnStr.toUpper().contains(QLatin1String("DSN=")))
            Kind = dntAlias;
        else if (Kind == dntUnknown)
            Kind = dntConString;
    } else if (!OwnString.isEmpty()) {
        ConnStr = ResolveUDLConnectionString(OwnString);
    } else if (Kind == dntAlias || (Kind == dntUnknown && IsDSN(Database))) {
        Kind = dntAlias;
        ConnStr = Database;
    } else if (Kind == dntFolder || (Kind == dntUnknown && QFileInfo(Database).isDir())) {
        Kind = dntFolder;
        QString Id;
        const QString Driver = DesktopFolderDriver(Fmt, Drv, Id);
        if (Driver.isEmpty()) {
            ErrorMsg = FormatNotFound();
            return false;
        }
        if (FindODBCDriver(Driver).compare(Driver, Qt::CaseInsensitive) != 0) {
            ErrorMsg = FormatNotFound() + u' '
                       + Format(GetLangStrDef(60883, QStringLiteral("No ODBC driver \"%s\" is installed for the files of %s.")),
                                {Driver, Database});
            return false;
        }
        ConnStr = QStringLiteral("Driver={%1};").arg(Driver) + (Id.isEmpty() ? QString() : QStringLiteral("DriverID=%1;").arg(Id)) +
                  QStringLiteral("DefaultDir=%1;").arg(Database) +
                  (Fmt == u".txt" ? QStringLiteral("Extensions=asc,csv,tab,txt;") : QString());
    } else if (Kind == dntFile || (Kind == dntUnknown && QFileInfo(Database).isFile())) {
        Kind = dntFile;
        if (!IsOneOf(Ext, {".xls", ".xlsx", ".xlsb", ".xlsm", ".mdb", ".accdb", ".udl", ".dbc", ".sdf", ".gdb", ".ib",
                           ".fdb", ".htm", ".html"})) {
            ErrorMsg = FormatNotFound();
            return false;
        }
        QStringList Alternatives;
        QString User = DBUserName, Password = DBPassword;
        ConnStr = GetFileConnectionString(Database, &Alternatives, DriverName, User, Password);
        if (DBUserName.isEmpty())
            DBUserName = User;
        if (DBPassword.isEmpty())
            DBPassword = Password;
        if (ConnStr.isEmpty()) {
            ErrorMsg = Format(GetLangStrDef(60884, QStringLiteral("No provider or ODBC driver for %s files is installed here, "
                                                                  "so %s cannot be opened")),
                              {Ext, Database});
            return false;
        }
    } else {
        const qsizetype Eq = Database.indexOf(u'=');
        Kind = Eq >= 1 && Database.contains(u';') ? dntConString : dntAlias;
        ConnStr = Database;
    }
    if (ConnStr.isEmpty()) {
        ErrorMsg = GetLangStrDef(60885, QStringLiteral("The description names no database or connection string."));
        return false;
    }
    // The login travels beside the string, so that the string itself never carries the password
    // into the description, the registered databases or what is handed back.
    if (DBUserName.isEmpty())
        DBUserName = ExtractConnectionStringUserName(ConnStr);
    if (DBPassword.isEmpty())
        DBPassword = ExtractConnectionStringPassword(ConnStr);
    ConnStr = kmConnStr::WithoutPassword(ConnStr);
    if (Drv == ddBdeStd || Drv == ddUnknown) {
        if (Kind == dntAlias && !ConnStr.contains(u'='))
            Drv = DriverNameToDBDrv(GetDSNDriver(ConnStr));
        else
            Drv = ADOTextDBDrv(ConnStr);
    }
    Attrs->SetParamValue(cprConnectionString, ConnStr);
    Attrs->SetParamValue(cprDbType, DBDrvToStr(Drv));
    Attrs->SetParamValue(cprDbKind, DbKindToStr(Kind));

    TOnGetConnectionParamsEvent Prompt = OnGetConnectionParamsEvent;
    // Desktop formats know no login: where one is refused, the caller is asked for a whole
    // connection string instead.
    const bool NoLogin = Drv == ddDBASE || Drv == ddPDOX || Drv == ddASCII || Drv == ddTXT || Drv == ddHTML ||
                         (Drv >= ddLotus && Drv <= ddFoxPro);
    if (NoLogin)
        Prompt = nullptr;
    const bool Result = Connect(ADOConnector(), Obj, DBObj, Prompt, AOwner, DBList, Attrs, MoveDBToTopInList, NeedCreate,
                                NeedRelog, DBUserName, DBPassword, DBInfoListIndex, ErrorMsg);
    if (!Result && NoLogin && OnGetADOConnectionStringEvent && NeedCreate) {
        bool Cancelled = false;
        QString Asked;
        OnGetADOConnectionStringEvent(Obj, ErrorMsg, Asked, Cancelled);
        if (Cancelled || Asked.isEmpty())
            return false;
        Attrs->SetParamValue(cprConnectionString, kmConnStr::WithoutPassword(Asked));
        QString Pw = ExtractConnectionStringPassword(Asked);
        if (!Pw.isEmpty())
            DBPassword = Pw;
        ErrorMsg.clear();
        QString None;
        return ConnectADO(Obj, DBObj, OnGetConnectionParamsEvent, OnGetADODriverEvent, nullptr, AOwner, DBList, Attrs,
                          MoveDBToTopInList, NeedCreate, NeedRelog, DBUserName, DBPassword, DBInfoListIndex, None,
                          ErrorMsg);
    }
    if (Result)
        DBName = RawParam(Attrs, cprConnectionString);
    return Result;
}

bool ConnectDB(QObject* Obj, QObject*& DBObj, bool CheckOnly,
               const TOnGetConnectionParamsEvent& OnGetConnectionParamsEvent,
               const TOnGetADODriverEvent& OnGetADODriverEvent,
               const TOnGetADOConnectionStringEvent& OnGetADOConnectionStringEvent, QObject* AOwner,
               TCollection* DBList, TConnectionAttrs* ConnectionAttrs, QStringList* BDETempAliasList,
               bool MoveDBToTopInList, bool NeedCreate, bool NeedRelog, QString& DBUserName,
               QString& DBPassword, int& DBInfoListIndex, QString& DBName, QString& ErrorMsg)
{
    Q_UNUSED(BDETempAliasList);
    DBInfoListIndex = -1;
    // Connection objects that exist before the call: the caller's and the registered ones.
    QList<QObject*> Existing{DBObj};
    if (auto* List = qobject_cast<TDBConnectionInfoList*>(DBList))
        for (int I = 0; I < List->Count(); ++I)
            Existing << List->GetItem(I)->ConnectionObjects()->Connection();
    QObject* Local = DBObj;
    bool Result = false;
    try {
        if (!ConnectionAttrs) {
            ErrorMsg = NoDescription();
            return false;
        }
        switch (ConnectionAttrs->DBInterface()) {
        case dbtFireDAC:
            Result = ConnectFireDAC(Obj, Local, OnGetConnectionParamsEvent, AOwner, DBList, ConnectionAttrs,
                                    MoveDBToTopInList, NeedCreate, NeedRelog, DBUserName, DBPassword,
                                    DBInfoListIndex, ErrorMsg);
            break;
        case dbtIB:
            Result = ConnectIBX(Obj, Local, OnGetConnectionParamsEvent, AOwner, DBList, ConnectionAttrs,
                                MoveDBToTopInList, NeedCreate, NeedRelog, DBUserName, DBPassword, DBInfoListIndex,
                                ErrorMsg);
            break;
        case dbtFileSystem:
            Result = QDir(ConnectionAttrs->DBName()).exists() && !ConnectionAttrs->DBName().isEmpty();
            if (!Result)
                ErrorMsg = GetLangStrDef(60886, QStringLiteral("Folder does not exist."));
            return Result;
        default:
            Result = ConnectADO(Obj, Local, OnGetConnectionParamsEvent, OnGetADODriverEvent,
                                OnGetADOConnectionStringEvent, AOwner, DBList, ConnectionAttrs, MoveDBToTopInList,
                                NeedCreate, NeedRelog, DBUserName, DBPassword, DBInfoListIndex, DBName, ErrorMsg);
            break;
        }
        if (Result) {
            auto* Conn = qobject_cast<TKMConnection*>(Local);
            // Opening an SQLite file reads nothing of it: its schema is read here, so that a file
            // that is no database fails to connect with the driver's message (and is not shown
            // as connected).
            if (Conn && Conn->DBDrv() == ddSQLite && Conn->Connected()) {
                try {
                    TKMQuery Probe;
                    Probe.SetConnection(Conn);
                    Probe.SetSQL(QStringLiteral("select count(*) from sqlite_master"));
                    Probe.Open();
                    Probe.Close();
                } catch (const EDatabaseError& E) {
                    Result = false;
                    ErrorMsg = E.Message();
                } catch (const Exception& E) {
                    Result = false;
                    ErrorMsg = E.Message();
                }
                if (!Result)
                    Conn->Close();
            }
            if (CheckOnly) {
                if (Conn)
                    Conn->Close();
                // A connection object this call created is freed after the test; one that
                // was the caller's or a registered database's is only closed.
                if (Local && !Existing.contains(Local))
                    delete Local;
            } else if (Result) {
                DBObj = Local;
            } else {
                // A connection object this call made stays only where a registered database
                // keeps it (closed); the caller gets none.
                bool Held = Existing.contains(Local);
                if (auto* List = qobject_cast<TDBConnectionInfoList*>(DBList))
                    for (int I = 0; I < List->Count() && !Held; ++I)
                        Held = List->GetItem(I)->ConnectionObjects()->Connection() == Local;
                if (Local && !Held)
                    delete Local;
            }
        }
    } catch (const EDatabaseError& E) {
        ErrorMsg = E.Message();
    } catch (const Exception& E) {
        ErrorMsg = E.Message();
    } catch (const std::exception& E) {
        ErrorMsg = QString::fromUtf8(E.what());
    }
    return Result;
}

bool SetOracleApplicationModule(TKMConnection* Connection, const QString& Application, QString& ErrorMsg)
{
    if (!Connection || Connection->DBDrv() != ddORA || Application.isEmpty())
        return true;
    try {
        TKMQuery Q;
        Q.SetConnection(Connection);
        Q.SetSQL(QStringLiteral("begin dbms_application_info.set_module(:app, ''); end;"));
        Q.ParamByName(QStringLiteral("app")).SetAsString(Application);
        Q.ExecSQL();
    } catch (const EDatabaseError& E) {
        ErrorMsg = E.Message();
        return false;
    } catch (const Exception& E) {
        ErrorMsg = E.Message();
        return false;
    }
    return true;
}

// --- Driver links -------------------------------------------------------------------------------

void CreateFDDriverLink(QObject* Owner, const TConnectionAttrs* ConnectionAttrs, TFDDriverLink*& DriverLink)
{
    // The link table owns the links (see TLinkTable); Owner is not made their parent, so that a
    // link has one owner only.
    Q_UNUSED(Owner);
    static const bool PostRoutine = (qAddPostRoutine(ReleaseLinksAtAppEnd), true);
    Q_UNUSED(PostRoutine);
    const QString DriverID = ConnectionAttrs->GetParamValue(cprDriverID);
    const QString VendorLib = ConnectionAttrs->GetParamValue(cprVendorLib);
    const TDBDrv Kind = FDDriverIDToDBDrv(DriverID);
    bool Make = false;
    switch (Kind) {
    case ddUnknown: Make = DriverID == QLatin1String("ODBC"); break;
    case ddIB:
    case ddFB:
    case ddPGSQL:
    case ddMYSQL: Make = true; break;
    case ddORA: Make = !ConnectionAttrs->GetParamValue(cprVendorHomePath).isEmpty(); break;
    case ddMSSQL:
    case ddINFORMIX:
    case ddDB2:
    case ddSQLite:
    case ddSQLAnywhere:
    case ddAdvantageDB: Make = !VendorLib.isEmpty(); break;
    default: break;
    }
    const int Slot = SlotOf(Kind);
    if (!Make || Slot < 0 || Table().Links[Slot])
        return;
    auto Link = std::make_unique<TFDDriverLink>(Kind, DriverID, nullptr);
    if (Kind == ddORA)
        Link->SetVendorHome(ConnectionAttrs->GetParamValue(cprVendorHomePath));
    else if (Kind != ddUnknown)
        Link->SetVendorLib(VendorLib);
    DriverLink = Link.get();
    Table().Links[Slot] = std::move(Link);
}

void FreeFDDriverLinks(TFDDriverLink* DriverLink)
{
    auto& T = Table();
    if (!DriverLink) {
        T.ReleaseAll();
        return;
    }
    const int Slot = SlotOf(DriverLink->Kind());
    if (Slot >= 0 && T.Links[Slot].get() == DriverLink)
        T.Links[Slot].reset();
}

TFDDriverLink* FDDriverLinkOf(const QString& DriverID)
{
    const TDBDrv Kind = FDDriverIDToDBDrv(DriverID);
    if (Kind == ddUnknown && DriverID != QLatin1String("ODBC"))
        return nullptr;
    const int Slot = SlotOf(Kind);
    return Slot < 0 ? nullptr : Table().Links[Slot].get();
}

// The registered list's connection ending and state: here beside the connections they end,
// because the list itself knows its connections only as objects.
namespace {

// Commits an open transaction of the connection (errors ignored) and disconnects it.
bool CloseDbConnection(QObject* Connection)
{
    auto* C = qobject_cast<TKMConnection*>(Connection);
    if (!C)
        return false;
    try {
        if (C->InTransaction())
            C->Commit();
    } catch (...) {
    }
    try {
        C->Close();
    } catch (...) {
    }
    return true;
}

} // namespace

void TDBConnectionInfoList::DisconnectDatabase(int Index)
{
    if (Index < 0 || Index >= Count())
        return;
    TDBConnectionInfo* E = GetItem(Index);
    TDbConnectionObjects* Objects = E->ConnectionObjects();
    if (!Objects->Connection())
        return;
    CloseDbConnection(Objects->Connection());
    delete Objects->Connection();
    while (TDbConnectionObjects* Child = E->TakeLastChildConnection()) {
        if (Child->Connection())
            CloseDbConnection(Child->Connection());
        delete Child->Trans();
        Child->SetTrans(nullptr);
        delete Child->Connection();
        Child->SetConnection(nullptr);
        delete Child;
    }
    Objects->SetConnection(nullptr);
}

bool TDBConnectionInfoList::IsDatabaseConnected(int Index) const
{
    if (Index < 0 || Index >= Count())
        return false;
    const TDBConnectionInfo* E = GetItem(Index);
    const auto* C = qobject_cast<TKMConnection*>(E->ConnectionObjects()->Connection());
    const TDbEngine DBE = E->DBInterface();
    return C && (DBE == dbtADO || DBE == dbtFireDAC || DBE == dbtIB) && C->Connected();
}
