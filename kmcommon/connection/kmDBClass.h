#pragma once
// The older model of registered databases, kept because workspace files of earlier versions
// hold their registered databases as a component stream of it: a list of database entries
// (TkmDBInfoList of TkmDBInfo), each with SQL histories (TkmSQLLists of TkmSQLListWrapper, each
// holding a TkmSQLList of TkmSQL statements), and the root components of the streams
// (TkmDBListWrapper, TkmListWrapper). The registered databases of kmDBConnection take these over.
//
// The SQL history classes of both models share their stored shape, so their common part lives
// here: TSQLHistoryItem (one statement with its run statistics) and TSQLHistoryList (a bounded,
// duplicate-free history that always ends with an empty current item).
#include "kmClasses.h"
#include "kmRtlDateTime.h"
#include "kmTypes.h"

#include <QIODevice>
#include <QPointer>
#include <QString>
#include <functional>

// --- Shared SQL history shape ----------------------------------------------------------------

// One executed statement: its text and run statistics.
class TSQLHistoryItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)
    Q_PROPERTY(double StartDateTime READ StartDateTime WRITE SetStartDateTime)
    KM_DATETIME(StartDateTime)
    Q_PROPERTY(qint32 ExecTime READ ExecTime WRITE SetExecTime)
    Q_PROPERTY(QString RowsAffected READ RowsAffected WRITE SetRowsAffected)
    Q_PROPERTY(QString RowsRetrieved READ RowsRetrieved WRITE SetRowsRetrieved)
public:
    using TCollectionItem::TCollectionItem;

    QString Text() const { return FText; }
    void SetText(const QString& Value) { FText = Value; }
    TDateTime StartDateTime() const { return FStartDateTime; }
    void SetStartDateTime(TDateTime Value) { FStartDateTime = Value; }
    qint32 ExecTime() const { return FExecTime; }
    void SetExecTime(qint32 Value) { FExecTime = Value; }
    QString RowsAffected() const { return FRowsAffected; }
    void SetRowsAffected(const QString& Value) { FRowsAffected = Value; }
    QString RowsRetrieved() const { return FRowsRetrieved; }
    void SetRowsRetrieved(const QString& Value) { FRowsRetrieved = Value; }
    // The whole-day part and the fraction of a day of StartDateTime.
    TDateTime StartDate() const;
    TDateTime StartTime() const;

protected:
    // Copies the five stored values inside the owning collection's update bracket.
    void CopyStatement(const TSQLHistoryItem* Source);

private:
    QString FText;
    TDateTime FStartDateTime = 0;
    qint32 FExecTime = 0;
    QString FRowsAffected;
    QString FRowsRetrieved;
};

// A history of statements tied optionally to a file. It always ends with one current item whose
// text is empty.
class TSQLHistoryList : public TCollection {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(double FileDate READ FileDate WRITE SetFileDate)
    KM_DATETIME(FileDate)
public:
    TSQLHistoryList(TCollectionItemClass ItemClass, QObject* AOwner);

    QString FileName() const { return FFileName; }
    // A new name (exact comparison) is stored with the file's last write time (local time; 0
    // when the file does not exist); CheckFileDate is true while the name is not empty.
    void SetFileName(const QString& Value);
    TDateTime FileDate() const { return FFileDate; }
    void SetFileDate(TDateTime Value) { FFileDate = Value; }
    qint32 ItemIndex() const { return FItemIndex; }
    void SetItemIndex(qint32 Value) { FItemIndex = Value; }
    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }
    bool CheckFileDate() const { return FCheckFileDate; }
    void SetCheckFileDate(bool Value) { FCheckFileDate = Value; }

protected:
    // Records AText: AMax is kept within 8..60; an earlier copy (compared without trailing
    // blanks and control characters, letter case counting) is removed, the oldest items are
    // dropped while more than AMax remain, then AText goes into the current item and a new
    // empty current item is appended and returned.
    TSQLHistoryItem* RecordStatement(const QString& AText, qint32 AMax);
    // ItemIndex -1, the items copied from Source, FileName and FileDate copied as fields.
    void CopyHistory(const TSQLHistoryList* Source);
    void StoreFileName(const QString& Value) { FFileName = Value; }

private:
    QString FFileName;
    TDateTime FFileDate = 0;
    qint32 FItemIndex = -1;
    bool FModified = false;
    bool FCheckFileDate = false;
};

// --- The older model ---------------------------------------------------------------------------

class TkmSQL : public TSQLHistoryItem {
    Q_OBJECT
public:
    using TSQLHistoryItem::TSQLHistoryItem;
    void Assign(const TKMPersistent* Source) override;
};

class TkmSQLList : public TSQLHistoryList {
    Q_OBJECT
public:
    explicit TkmSQLList(TCollectionItemClass SQLClass = ClassOf<TkmSQL>(), QObject* AOwner = nullptr);
    TkmSQL* GetItem(int Index) const { return ItemsAs<TkmSQL>(Index); }
    TkmSQL* AddItem(const QString& AText, qint32 AMax);
    void Assign(const TKMPersistent* Source) override;
    void LoadFromStream(QIODevice& S);
    void SaveToStream(QIODevice& S);
    void LoadFromFile(const QString& FileName);
    void SaveToFile(const QString& FileName);
};

class TkmSQLListWrapper : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(TkmSQLList* SQLList READ SQLList)
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
public:
    explicit TkmSQLListWrapper(TCollection* Collection = nullptr);
    TkmSQLList* SQLList() const { return FSQLList; }
    QString FileName() const { return FFileName; }
    void SetFileName(const QString& Value) { FFileName = Value; }
    qint32 Tag() const { return FTag; }
    void SetTag(qint32 Value) { FTag = Value; }
    void Assign(const TKMPersistent* Source) override;

private:
    TkmSQLList* FSQLList;
    QString FFileName;
    qint32 FTag = 0;
};

class TkmSQLLists : public TCollection {
    Q_OBJECT
public:
    explicit TkmSQLLists(TCollectionItemClass SQLListClass = ClassOf<TkmSQLListWrapper>(), QObject* AOwner = nullptr);
    TkmSQLListWrapper* GetItem(int Index) const { return ItemsAs<TkmSQLListWrapper>(Index); }
    TkmSQLListWrapper* AddItem(const TkmSQLListWrapper* SQLListWrapper);
};

// One registered database of the older model. Its password is kept exactly as set; the stream
// writer leaves it out (and takes it out of the connection string), so that a written stream
// never holds a password in the clear, while streams of earlier versions still read it.
class TkmDBInfo : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Alias READ Alias WRITE SetAlias)
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(QString ConString READ StreamedConString WRITE SetConString)
    Q_PROPERTY(QString UserID READ UserID WRITE SetUserID)
    Q_PROPERTY(QString Password READ Password WRITE SetPassword STORED false)
    Q_PROPERTY(QString Drv READ Drv WRITE SetDrv)
    Q_PROPERTY(TDBDrv DBDrv READ DBDrv WRITE SetDBDrv)
    KM_DEFAULT(DBDrv, ddBdeStd)
    Q_PROPERTY(TDbKind NameType READ NameType WRITE SetNameType)
    Q_PROPERTY(TDbEngine BaseType READ BaseType WRITE SetBaseType)
    Q_PROPERTY(TkmSQLLists* SQLLists READ SQLLists WRITE SetSQLLists)
public:
    explicit TkmDBInfo(TCollection* Collection = nullptr);

    QString Alias() const { return FAlias; }
    void SetAlias(const QString& Value) { FAlias = Value; }
    QString Name() const { return FName; }
    void SetName(const QString& Value) { FName = Value; }
    QString ConString() const { return FConString; }
    // A new text is stored; the user name and password it holds become UserID and Password.
    void SetConString(const QString& Value);
    QString UserID() const { return FUserID; }
    // A new text is stored; for ADO entries it is written into the connection string too.
    void SetUserID(const QString& Value);
    QString Password() const { return FPassword; }
    void SetPassword(const QString& Value);
    QString Drv() const { return FDrv; }
    void SetDrv(const QString& Value) { FDrv = Value; }
    TDBDrv DBDrv() const { return FDBDrv; }
    void SetDBDrv(TDBDrv Value) { FDBDrv = Value; }
    TDbKind NameType() const { return FNameType; }
    void SetNameType(TDbKind Value) { FNameType = Value; }
    TDbEngine BaseType() const { return FBaseType; }
    void SetBaseType(TDbEngine Value) { FBaseType = Value; }
    TkmSQLLists* SQLLists() const { return FSQLLists; }
    void SetSQLLists(TkmSQLLists* Value);
    // The live connection component; not owned, and forgotten when it is destroyed.
    QObject* Ref() const { return FRef; }
    void SetRef(QObject* Value) { FRef = Value; }
    QString TempPassword() const { return FTempPassword; }
    void SetTempPassword(const QString& Value) { FTempPassword = Value; }

    void SetToDefaults();
    // Sets DBDrv from the engine, the name, the connection string and the driver name.
    void CalcDBDrv();
    void Assign(const TKMPersistent* Source) override;

private:
    friend class TkmDBInfoList;
    // The connection string as written to a stream: without its password item.
    QString StreamedConString() const;

    QString FAlias;
    QString FName;
    QString FConString;
    QString FUserID;
    QString FPassword;
    QString FDrv;
    TDBDrv FDBDrv = ddBdeStd;
    TDbKind FNameType = dntUnknown;
    TDbEngine FBaseType = dbtUnknown;
    TkmSQLLists* FSQLLists;
    QPointer<QObject> FRef;
    QString FTempPassword;
};

class TkmDBInfoList : public TCollection {
    Q_OBJECT
public:
    explicit TkmDBInfoList(TCollectionItemClass DBInfoListClass = ClassOf<TkmDBInfo>(), QObject* AOwner = nullptr);
    TkmDBInfo* GetItem(int Index) const { return ItemsAs<TkmDBInfo>(Index); }

    qint32 ItemIndex() const { return FItemIndex; }
    void SetItemIndex(qint32 Value);
    qint32 MaxCount() const { return FMaxCount; }
    // Kept within 4..254; a change frees the oldest entries (at the start) beyond it.
    void SetMaxCount(qint32 Value);

    TkmDBInfo* AddItem(const QString& AName, const QString& AConString, const QString& AUserID,
                       const QString& APassword, const QString& ADrv, TDbKind ANameType, TDbEngine ABaseType);
    TkmDBInfo* InsertItem(int Index, const QString& AName, const QString& AConString, const QString& AUserID,
                          const QString& APassword, const QString& ADrv, TDbKind ANameType, TDbEngine ABaseType);
    void SwapItems(int Index1, int Index2);
    void MoveItem(int Index1, int Index2);
    // The last entry equal to DBInfo in every stored field (SQL lists and Ref aside); -1 when none.
    int IndexOf(const TkmDBInfo* DBInfo) const;

    void LoadFromStream(QIODevice& S);
    void SaveToStream(QIODevice& S);
    void LoadFromFile(const QString& FileName);
    void SaveToFile(const QString& FileName);

private:
    void FillItem(TkmDBInfo* Item, const QString& AName, const QString& AConString, const QString& AUserID,
                  const QString& APassword, const QString& ADrv, TDbKind ANameType, TDbEngine ABaseType);
    bool FKeepMaxCount = true;
    qint32 FItemIndex = -1;
    qint32 FMaxCount = 60;
};

// Root of the stream of a legacy registered-database list.
class TkmDBListWrapper : public TKMComponent {
    Q_OBJECT
    Q_PROPERTY(TkmDBInfoList* DBInfoList READ DBInfoList)
public:
    explicit TkmDBListWrapper(QObject* AOwner = nullptr) : TKMComponent(AOwner) {}
    TkmDBInfoList* DBInfoList() const { return FDBInfoList; }
    void SetDBInfoList(TkmDBInfoList* Value) { FDBInfoList = Value; }

private:
    TkmDBInfoList* FDBInfoList = nullptr;  // not owned
};

// Root of the stream of one SQL history, of either model: its SQLList is the list being
// written or read (not owned).
class TkmListWrapper : public TKMComponent {
    Q_OBJECT
    Q_PROPERTY(TSQLHistoryList* SQLList READ SQLList)
public:
    explicit TkmListWrapper(QObject* AOwner = nullptr) : TKMComponent(AOwner) {}
    TSQLHistoryList* SQLList() const { return FSQLList; }
    void SetSQLList(TSQLHistoryList* Value) { FSQLList = Value; }

private:
    TSQLHistoryList* FSQLList = nullptr;
};

// Entries that change places by copy, as the registered-database lists move them: both
// indexes are kept within -1..Count-1 and an index of -1 raises EListError before anything
// changes. Swapping exchanges the two contents through a temporary item; moving inserts a new
// item at Index2 with the content of Index1 and deletes the old one.
void SwapCollectionItems(TCollection* C, int Index1, int Index2);
// Deletes the first (oldest) items while C holds more than MaxCount; returns how many went.
int DeleteOldestBeyond(TCollection* C, int MaxCount);
void MoveCollectionItem(TCollection* C, int Index1, int Index2);

// A stream over a whole file: Load gets the file opened for reading (EFOpenError when it cannot
// be opened); Save writes a new file that replaces FileName only once it is complete
// (EFCreateError when it cannot be created or written).
void LoadStreamFromFile(const QString& FileName, const std::function<void(QIODevice&)>& Load);
void SaveStreamToFile(const QString& FileName, const std::function<void(QIODevice&)>& Save);
