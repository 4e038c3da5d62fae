#pragma once
// Connection descriptions and the registered databases.
//
// TConnectionAttrs is the one description of a database connection that the program passes
// around: a collection of TConnectionAttr items, each one attribute (a TConnectionParameter with
// a text value and the flags that the connection dialogs use). Initialize fills a set with the
// attributes of an access engine and a driver. The "Password" attribute is held protected for
// the current user (kmCrypt) and unprotected only when it is read; it never appears in the clear
// in a stream, a file, the XML form or the display list.
//
// TDBConnectionInfoList is the user's list of registered databases (TDBConnectionInfo: an
// attribute set, SQL history lists, times and the live connection objects). It is kept in the
// workspace file as the component stream of a TDBConnectionListWrapper and takes over the
// registered databases of the older model (kmDBClass).
#include "kmClasses.h"
#include "kmDBClass.h"
#include "kmRtlDateTime.h"
#include "kmTypes.h"

#include <QIODevice>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class TConnectionAttrs;
class TEncoding;

// Supplies the user-facing name of a parameter.
using TOnTranslateConnectionAttrNameEvent = std::function<void(TConnectionParameter Param, QString& AName)>;

// The entropy under which connection passwords are protected: the setting
// "Security/PasswordEntropy" of the program's settings, by default the program's own text.
QString ConnectionPasswordEntropy();

// --- One attribute ----------------------------------------------------------------------------

// Only Parameter and Value are stored, and only when the stored value is not empty and the
// parameter is not cprPassword: any other attribute is written as an item without properties
// (it reads back as an empty cprUnknown attribute). The protected password travels in a hidden
// "PassKey" attribute instead (PreparePasswordForSerializing).
class TConnectionAttr : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(TConnectionParameter Parameter READ Parameter WRITE SetParameter)
    KM_STORED(Parameter, IsStored)
    Q_PROPERTY(QString Value READ StoredValue WRITE SetValue)
    KM_STORED(Value, IsStored)
public:
    explicit TConnectionAttr(TCollection* Collection = nullptr);

    TConnectionParameter Parameter() const { return FParameter; }
    // A different parameter is stored; then the owning set's translation handler, when
    // assigned, names it in ParameterClientName (an empty answer too).
    void SetParameter(TConnectionParameter Value);
    QString ParameterClientName() const { return FParameterClientName; }
    void SetParameterClientName(const QString& Value) { FParameterClientName = Value; }
    bool Required() const { return FRequired; }
    void SetRequired(bool Value) { FRequired = Value; }
    bool Hidden() const { return FHidden; }
    void SetHidden(bool Value) { FHidden = Value; }
    // The value; for cprPassword the unprotected password, empty when it cannot be unprotected
    // (see ValueReadable).
    QString Value() const;
    // Stores a different value (exact comparison with the stored text): a non-empty password
    // protected (EProtectionError when that fails; the stored value stays), anything else as
    // it is. Sets the owning set's Modified; a "Database" value that begins with a kind tag
    // writes that kind into the set's "DatabaseKind" attribute.
    void SetValue(const QString& Value);
    // The value as held: a password in its protected form.
    QString StoredValue() const { return Held(); }
    // Stores a held value as it is (no protection, no Modified, no kind tag).
    void SetStoredValue(const QString& Value);
    // The value is Find's answer, asked when the value is first read, stored or copied from: a
    // default whose lookup is slow (the client library's path, which runs ldconfig) is found only
    // when it is needed, not for a set that is filled and then changed. Setting a value drops
    // the lookup.
    void SetValueLater(std::function<QString()> Find);
    // False for a password that is held but cannot be unprotected (another user or machine,
    // a missing key file, damaged data).
    bool ValueReadable() const;
    QString DefaultValue() const { return FDefaultValue; }
    void SetDefaultValue(const QString& Value) { FDefaultValue = Value; }
    QString PossibleValues() const { return FPossibleValues; }
    void SetPossibleValues(const QString& Value) { FPossibleValues = Value; }
    bool IsCustom() const { return FIsCustom; }
    void SetIsCustom(bool Value) { FIsCustom = Value; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    QString ValueTemplate() const { return FValueTemplate; }
    void SetValueTemplate(const QString& Value) { FValueTemplate = Value; }

    // The allowed values, split at ";" (blanks do not split).
    QStringList GetPossibleValues() const;
    // "name=value", the password in the clear: an in-memory form that SetAsString protects
    // again. Not for display or storage (use GetAsList).
    QString AsString() const;
    void SetAsString(const QString& Value);
    // The XML form (no escaping, no enclosing element); a password is written masked.
    QString AsXML() const;
    void SetAsXML(const QString&) {}

    // Copies every field except ValueTemplate; the value as held (a password stays protected).
    void Assign(const TKMPersistent* Source) override;
    TConnectionAttrs* ConnectionAttrs() const;
    Q_INVOKABLE bool IsStored() const;

private:
    // FValue, found first when it is still to be looked up (thread-safe).
    const QString& Held() const;
    void DropLookup();
    TConnectionParameter FParameter = cprUnknown;
    QString FParameterClientName;
    bool FRequired = false;
    bool FHidden = false;
    mutable QString FValue;
    mutable std::function<QString()> FFindValue;
    mutable std::atomic<bool> FValuePending{false};
    QString FDefaultValue;
    QString FPossibleValues;
    bool FIsCustom = false;
    bool FReadOnly = false;
    QString FValueTemplate;
};

// --- The attribute set ------------------------------------------------------------------------

struct TConnectionAttrDiff {
    TConnectionParameter Parameter = cprUnknown;
    QString Value1;
    QString Value2;
};
using TConnectionAttrDiffs = QList<TConnectionAttrDiff>;

// Attributes are looked up by the text name of their parameter, letter case ignored; the first
// match answers. The three parameters without a text name (cprUnknown, cprNameAlt,
// cprSchemaFiles) all answer to the empty name.
class TConnectionAttrs : public TCollection {
    Q_OBJECT
public:
    explicit TConnectionAttrs(TCollectionItemClass ConnectionAttrClass = ClassOf<TConnectionAttr>(),
                              QObject* AOwner = nullptr);

    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }
    TOnTranslateConnectionAttrNameEvent OnTranslateConnectionAttrName;

    TConnectionAttr* GetItem(int Index) const { return ItemsAs<TConnectionAttr>(Index); }
    TConnectionAttr* Add();
    TConnectionAttr* Add(TConnectionParameter AParameter, const QString& AParameterClientName, bool ARequired,
                         bool AHidden, const QString& AValue, const QString& ADefaultValue,
                         const QString& APossibleValues, bool AIsCustom, bool AReadOnly,
                         const QString& AValueTemplate);

    int IndexOfParameterName(const QString& ParameterName) const;
    TConnectionAttr* AttrByName(const QString& ParameterName) const;
    TConnectionAttr* AttrByClientName(const QString& ParameterClientName) const;
    TConnectionAttr* AttrByParam(TConnectionParameter Parameter) const;
    void DeleteParam(TConnectionParameter Parameter);
    // The value as read (a password unprotected); "Database" without its kind tag.
    QString GetParamValue(TConnectionParameter Parameter) const;
    // Writes the value of the parameter's attribute, appending the attribute when there is none.
    void SetParamValue(TConnectionParameter Parameter, const QString& Value);
    // The value after the first "=" of the first line (lines split at carriage returns) named
    // like Param; returned as it stands.
    static QString GetParamValueFromList(TConnectionParameter Param, const QString& ParamsAsString);

    // Views.
    QString Name() const { return GetParamValue(cprName); }
    QString DBName() const { return GetParamValue(cprDatabase); }
    QString User_Name() const { return GetParamValue(cprUserName); }
    QString Password() const { return GetParamValue(cprPassword); }
    QString ConnectionString() const { return GetParamValue(cprConnectionString); }
    TDBDrv DBDriver() const;
    QString DBDriverString() const;
    TDbEngine DBInterface() const;
    TDbKind DBKind() const;
    // True when the set holds a password that cannot be unprotected.
    bool PasswordUnreadable() const;

    void Assign(const TKMPersistent* Source) override;
    // Replaces the attributes by the "name=value" lines of Lines (the first line of a name
    // gives its value). Values are taken as they stand, except a "Password" line: its plain
    // text is protected on the way in.
    void Assign(const QStringList& Lines);
    // Appends copies of the attributes of Source whose parameter this set lacks.
    void MergeFrom(const TConnectionAttrs* Source);
    // One "name<separator>value" line (ended by CR LF) per attribute for display. A password is
    // shown masked, never in the clear.
    QString GetAsList(const QString& NameValueSeparator, bool ClientNames, bool IncludeBlank, bool IncludePassword,
                      bool IncludeDriverID, bool IncludeReadOnly, bool IncludeApp, bool IncludeTechnical) const;
    // Clears AList and adds AsString of every attribute but cprUnknown (visible ones only with
    // VisibleOnly). The password comes out in the clear: an in-memory form.
    void ExportToList(QStringList& AList, bool VisibleOnly) const;
    void FillValuesFromList(const QStringList& AList, bool All, bool ForceCreate);
    void GetDifferences(const TConnectionAttrs* OtherConnectionAttrs, bool IncludeName, bool IncludePassword,
                        bool IncludeDriverID, bool IncludeReadOnly, bool IncludeApp,
                        TConnectionAttrDiffs& Diffs) const;
    TConnectionAttrsCheckResultInd Check() const;
    void TranslateConnectionAttrNames();

    // Every attribute's AsString followed by a carriage return (the password in the clear,
    // protected again by SetAsString).
    QString AsString() const;
    void SetAsString(const QString& Value);
    QString AsXML() const;
    void SetAsXML(const QString&) {}
    // The XML form in Encoding (UTF-8 when null), its byte-order mark first.
    void SaveToStream(QIODevice& Stream, const TEncoding* Encoding = nullptr) const;
    void SaveToFile(const QString& FileName, const TEncoding* Encoding = nullptr) const;
    // The XML form is never read back: the rest of the stream is consumed, the set unchanged.
    void LoadFromStream(QIODevice& Stream, const TEncoding* Encoding = nullptr);
    void LoadFromFile(const QString& FileName, const TEncoding* Encoding = nullptr);

    // Replaces the set by the attributes of an engine and driver, with their flags, first
    // values, defaults, possible values and templates. ADnt matters only for ddUnknown under
    // FireDAC: dntAlias then describes an ODBC data source.
    void Initialize(TDbEngine ADbEngine, TDBDrv ADrv, TDbKind ADnt);

    // The stream protocol of the password: before writing, a hidden "PassKey" attribute holds
    // the protected password; after reading, it becomes the "Password" attribute again.
    void PreparePasswordForSerializing();
    void UnPreparePasswordForSerializing();
    void PreparePasswordAfterDeSerializing();

private:
    friend class TConnectionAttr;
    void DeleteFirst(TConnectionParameter Parameter);
    bool FModified = false;
};

// --- SQL history lists ------------------------------------------------------------------------

class TSQL : public TSQLHistoryItem {
    Q_OBJECT
public:
    using TSQLHistoryItem::TSQLHistoryItem;
    // Further statistics, kept in memory only.
    QString Stat() const { return FStat; }
    void SetStat(const QString& Value) { FStat = Value; }
    // From a TSQL or a TkmSQL: the five stored values (not Stat).
    void Assign(const TKMPersistent* Source) override;

private:
    QString FStat;
};

class TSQLList : public TSQLHistoryList {
    Q_OBJECT
    Q_PROPERTY(bool Modified READ Modified WRITE SetModified)
    KM_DEFAULT(Modified, false)
public:
    explicit TSQLList(TCollectionItemClass SQLClass = ClassOf<TSQL>(), QObject* AOwner = nullptr);
    TSQL* GetItem(int Index) const { return ItemsAs<TSQL>(Index); }
    TSQL* Add();
    TSQL* Add(const QString& AText, qint32 AMax);
    qint32 Tag() const { return FTag; }
    void SetTag(qint32 Value) { FTag = Value; }
    void Assign(const TKMPersistent* Source) override;
    // The stream of one list: a TkmListWrapper root whose SQLList is this list.
    void SaveToStream(QIODevice& S);
    void SaveToFile(const QString& FileName);
    // Reads such a stream; on error this list is left unchanged.
    void LoadFromStream(QIODevice& S);
    void LoadFromFile(const QString& FileName);

private:
    qint32 FTag = 0;
};

class TSQLListWrapper : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(TSQLList* SQLList READ SQLList)
public:
    explicit TSQLListWrapper(TCollection* Collection = nullptr);
    TSQLList* SQLList() const { return FSQLList; }
    void Assign(const TKMPersistent* Source) override;

private:
    TSQLList* FSQLList;
};

class TSQLLists : public TCollection {
    Q_OBJECT
public:
    explicit TSQLLists(TCollectionItemClass SQLListClass = ClassOf<TSQLListWrapper>(), QObject* AOwner = nullptr);
    TSQLListWrapper* GetItem(int Index) const { return ItemsAs<TSQLListWrapper>(Index); }
    TSQLListWrapper* Add();
    TSQLListWrapper* Add(const TSQLList* SQLList, qint32 Tag);
    void Assign(const TKMPersistent* Source) override;
};

// --- Registered databases ---------------------------------------------------------------------

// The live objects of a registered database; nothing here is owned, and references to
// components that are destroyed become null.
class TDbConnectionObjects {
public:
    QObject* Connection() const { return FConnection; }
    void SetConnection(QObject* Value) { FConnection = Value; }
    QObject* Trans() const { return FTrans; }
    void SetTrans(QObject* Value) { FTrans = Value; }
    bool ConnectionLost = false;
    QString LastErrorMessage;

private:
    QPointer<QObject> FConnection;
    QPointer<QObject> FTrans;
};

class TDBConnectionInfo : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(TSQLLists* SQLLists READ SQLLists WRITE SetSQLLists)
    Q_PROPERTY(TConnectionAttrs* ConnectionAttrs READ ConnectionAttrs WRITE SetConnectionAttrs)
    Q_PROPERTY(double LastAccessed READ LastAccessed WRITE SetLastAccessed)
    KM_DATETIME(LastAccessed)
    Q_PROPERTY(double Created READ Created WRITE SetCreated)
    KM_DATETIME(Created)
public:
    explicit TDBConnectionInfo(TCollection* Collection = nullptr);
    ~TDBConnectionInfo() override;

    // The plain password of the running program (never stored).
    QString TempPassword() const { return FTempPassword; }
    void SetTempPassword(const QString& Value) { FTempPassword = Value; }
    bool TransactionSupport() const { return FTransactionSupport; }
    // Writing false also switches UseDDLTransactions off.
    void SetTransactionSupport(bool Value);
    bool UseDDLTransactions() const { return FUseDDLTransactions; }
    void SetUseDDLTransactions(bool Value) { FUseDDLTransactions = Value; }
    TSQLLists* SQLLists() const { return FSQLLists; }
    void SetSQLLists(TSQLLists* Value);
    TConnectionAttrs* ConnectionAttrs() const { return FConnectionAttrs; }
    void SetConnectionAttrs(TConnectionAttrs* Value);
    TDbConnectionObjects* ConnectionObjects() const { return FConnectionObjects.get(); }
    const QList<TDbConnectionObjects*>& ChildConnections() const { return FChildConnections; }
    void AddChildConnection(TDbConnectionObjects* C) { FChildConnections.append(C); }
    // Takes the last child connection out of the list (null when there is none); the caller
    // owns it.
    TDbConnectionObjects* TakeLastChildConnection()
    {
        return FChildConnections.isEmpty() ? nullptr : FChildConnections.takeLast();
    }
    TDateTime LastAccessed() const { return FLastAccessed; }
    void SetLastAccessed(TDateTime Value) { FLastAccessed = Value; }
    TDateTime Created() const { return FCreated; }
    void SetCreated(TDateTime Value) { FCreated = Value; }

    QString Name() const { return FConnectionAttrs->Name(); }
    // A different name is written and clears Temporary.
    void SetName(const QString& Value);
    QString DBName() const { return FConnectionAttrs->DBName(); }
    QString User_Name() const { return FConnectionAttrs->User_Name(); }
    // A different user name is written; ADO entries also get it into their connection string.
    void SetUser_Name(const QString& Value);
    QString Password() const { return FConnectionAttrs->Password(); }
    // A different password is written (protected); over a password that cannot be read, any
    // value is written.
    void SetPassword(const QString& Value);
    QString ConnectionString() const { return FConnectionAttrs->ConnectionString(); }
    // A different connection string is written; the user name and password it holds become
    // User_Name and Password, and the password item is taken out of the stored string.
    void SetConnectionString(const QString& Value);
    QString DBDriverString() const { return FConnectionAttrs->DBDriverString(); }
    TDBDrv DBDriver() const { return FConnectionAttrs->DBDriver(); }
    TDbKind DBKind() const { return FConnectionAttrs->DBKind(); }
    TDbEngine DBInterface() const { return FConnectionAttrs->DBInterface(); }
    bool Temporary() const;
    void SetTemporary(bool Value);
    // The stored password cannot be unprotected; it is kept as it is until a new one is set.
    bool PasswordUnreadable() const { return FConnectionAttrs->PasswordUnreadable(); }

    void SetToDefaults();
    // From a TDBConnectionInfo or, taking it over, a TkmDBInfo of the older model.
    void Assign(const TKMPersistent* Source) override;

private:
    void AssignLegacy(const TkmDBInfo* S);
    QString FTempPassword;
    bool FTransactionSupport = false;
    bool FUseDDLTransactions = false;
    TSQLLists* FSQLLists;
    TConnectionAttrs* FConnectionAttrs;
    std::unique_ptr<TDbConnectionObjects> FConnectionObjects;
    QList<TDbConnectionObjects*> FChildConnections;
    TDateTime FLastAccessed = 0;
    TDateTime FCreated = 0;
};

class TDBConnectionInfoList : public TCollection {
    Q_OBJECT
    Q_PROPERTY(qint32 Reserved1 READ Reserved1 WRITE SetReserved1)
    KM_DEFAULT(Reserved1, 0)
    Q_PROPERTY(qint32 Reserved2 READ Reserved2 WRITE SetReserved2)
    KM_DEFAULT(Reserved2, 0)
    Q_PROPERTY(double Reserved3 READ Reserved3 WRITE SetReserved3)
    Q_PROPERTY(double Reserved4 READ Reserved4 WRITE SetReserved4)
    Q_PROPERTY(QString Reserved5 READ Reserved5 WRITE SetReserved5)
    Q_PROPERTY(QString Reserved6 READ Reserved6 WRITE SetReserved6)
public:
    explicit TDBConnectionInfoList(TCollectionItemClass DBConnectionInfoClass = ClassOf<TDBConnectionInfo>(),
                                   QObject* AOwner = nullptr);

    bool KeepMaxCount() const { return FKeepMaxCount; }
    qint32 ItemIndex() const { return FItemIndex; }
    void SetItemIndex(qint32 Value);
    qint32 MaxCount() const { return FMaxCount; }
    // Kept within 4..254; a lower value frees the oldest entries (at the start of the list),
    // as adding does, and ItemIndex follows its entry (-1 when that entry was freed).
    void SetMaxCount(qint32 Value);
    qint32 Reserved1() const { return FReserved1; }
    void SetReserved1(qint32 Value) { FReserved1 = Value; }
    qint32 Reserved2() const { return FReserved2; }
    void SetReserved2(qint32 Value) { FReserved2 = Value; }
    double Reserved3() const { return FReserved3; }
    void SetReserved3(double Value) { FReserved3 = Value; }
    double Reserved4() const { return FReserved4; }
    void SetReserved4(double Value) { FReserved4 = Value; }
    QString Reserved5() const { return FReserved5; }
    void SetReserved5(const QString& Value) { FReserved5 = Value; }
    QString Reserved6() const { return FReserved6; }
    void SetReserved6(const QString& Value) { FReserved6 = Value; }

    void SetToDefaults();
    TDBConnectionInfo* GetItem(int Index) const { return ItemsAs<TDBConnectionInfo>(Index); }
    TDBConnectionInfo* Add();
    TDBConnectionInfo* Add(const QString& AName, const QString& AUser_Name, const QString& APassword,
                           const QString& AConnectionString, TDBDrv ADBDriver, TDbKind ADBKind,
                           TDbEngine ADBInterface);
    TDBConnectionInfo* Add(const TConnectionAttrs* AConnectionAttrs);
    TDBConnectionInfo* Insert(int Index);
    TDBConnectionInfo* Insert(int Index, const QString& ADescription, const QString& AUser_Name,
                              const QString& APassword, const QString& AConnectionString, TDBDrv ADBDriver,
                              TDbKind ADBKind, TDbEngine ADBInterface);
    TDBConnectionInfo* Insert(int Index, const TConnectionAttrs* AConnectionAttrs);

    static QString GetBaseDescr(TDBDrv ADrv);
    QString GetUniqueDescr(TDBDrv ADrv, const QString& BaseDescr) const;
    void SwapItems(int Index1, int Index2);
    void MoveItem(int Index1, int Index2);
    void ClearPasswords();
    // Commits and closes the open connections of one entry and of its child connections and
    // frees them; errors on the way are ignored. Nothing happens for an index outside the list
    // or an entry without a connection.
    void DisconnectDatabase(int Index);
    // Whether the entry has a connection object that reports itself connected.
    bool IsDatabaseConnected(int Index) const;
    int IndexOfName(const QString& aName) const;
    bool AliasExists(const QString& sAlias) const { return IndexOfName(sAlias) >= 0; }
    int IndexOf(const TDBConnectionInfo* DBInfo) const;
    // Names in list order (or from the last entry with IsDescending); Indexes, when given,
    // receives each name's entry index.
    void GetAliasList(QStringList& List, bool IsDescending, QList<qint32>* Indexes = nullptr) const;
    void GetParamList(TConnectionParameter Parameter, QStringList& List) const;
    void GetParamList(TDBDrv DbDriver, TConnectionParameter Parameter, QStringList& List) const;
    void GetFolderList(QStringList& List) const;
    void GetFileList(const QString& FileMask, bool Append, QStringList& List) const;
    void GetFileList(TDBDrv DbDriver, QStringList& List) const;
    void GetFileList(TDbEngine Dbe, QStringList& List) const;
    // The names of the entries whose stored password cannot be unprotected.
    QStringList UnreadablePasswords() const;

    void Assign(const TKMPersistent* Source) override;
    // Writes the component stream of a TDBConnectionListWrapper, binary or (AsText) in the text
    // form, UTF-8. Passwords travel only protected, in "PassKey" attributes.
    void SaveToStream(QIODevice& S, bool AsText = false);
    void SaveToFile(const QString& FileName, bool AsText = false);
    // Reads a TDBConnectionListWrapper stream in either form; on error the list keeps its entries. Entries of
    // a known engine and driver are re-initialised with their stored values; a stored password
    // that cannot be unprotected is kept as it is (see UnreadablePasswords). A password found in
    // the clear (a "PassKey" that is no protected text, or an item of the connection string) is
    // protected for this user and taken out of the connection string; one that cannot be
    // protected is dropped (see DroppedPasswords).
    void LoadFromStream(QIODevice& S);
    // The names of the entries whose clear password the last LoadFromStream dropped.
    QStringList DroppedPasswords() const { return FDroppedPasswords; }
    void LoadFromFile(const QString& FileName);

    // The entry describing the same connection as AConnectionAttrs, searched from the last
    // entry: loosely by name, engine, driver, user, server, port and database, or strictly by
    // every attribute but the password. ConnectionRef receives the entry's connection when
    // one is found and is left as it is otherwise.
    void FindByAttrs(const TConnectionAttrs* AConnectionAttrs, bool StrictCheck, bool CheckName,
                     TDBConnectionInfo*& dbInfo, int& DBInfoListIndex, QObject*& ConnectionRef) const;

private:
    // Copies the list's own settings (not the entries, not ItemIndex) from S.
    void AssignListFields(const TDBConnectionInfoList* S);
    // Makes this list what Assign(&Read) makes it, taking the entries of Read (a list just read
    // from a stream, left empty) instead of copying them where a copy would equal the entry.
    void TakeOverRead(TDBConnectionInfoList& Read);
    void FreeBeyondMaxCount();
    void FillNew(TDBConnectionInfo* E, const QString& AName, const QString& AUser_Name, const QString& APassword,
                 const QString& AConnectionString, TDBDrv ADBDriver, TDbKind ADBKind, TDbEngine ADBInterface);
    bool FKeepMaxCount = true;
    qint32 FItemIndex = -1;
    qint32 FMaxCount = 60;
    qint32 FReserved1 = 0;
    qint32 FReserved2 = 0;
    double FReserved3 = 0;
    double FReserved4 = 0;
    QString FReserved5;
    QString FReserved6;
    QStringList FDroppedPasswords;
};

// Root of the stream of a registered-database list.
class TDBConnectionListWrapper : public TKMComponent {
    Q_OBJECT
    Q_PROPERTY(TDBConnectionInfoList* DBConnectionInfoList READ DBConnectionInfoList)
public:
    explicit TDBConnectionListWrapper(QObject* AOwner = nullptr) : TKMComponent(AOwner) {}
    TDBConnectionInfoList* DBConnectionInfoList() const { return FList; }
    void SetDBConnectionInfoList(TDBConnectionInfoList* Value) { FList = Value; }

private:
    TDBConnectionInfoList* FList = nullptr;  // not owned
};
