#pragma once
// Report repositories: named places that hold reports.
//
// A folder repository is a repository whose registered database is a file-system entry: its
// reports are the template files (".dtt") and prepared report files (".stt") of that folder.
// Any other repository is a table repository: its reports are the rows of a query or table of
// a registered database, each row holding one template or prepared report in a large-object
// field and found by the values of its key fields.
//
// TkmReportRepositoryList is the list the main window keeps (and writes into its workspace
// file as the component stream of a TReportRepositoryListWrapper); each repository looks its
// registered database up in the list's ConnectionInfoList, which the list never owns.
//
// Key values: KeyFieldNames of a repository and KeyFieldValues of a descriptor are texts of
// values separated by ";", a value in double quotes (inner quotes doubled) when it holds a
// blank, a control character, a double quote or ";" (KeyValuesToText, KeyTextToValues).
//
// A table repository opens its data set (and, when the registered database has no open
// connection, a connection of its own) in GetReportList; every other report operation works on
// that open data set and raises KMR-11005 before it. A report's row is the one row whose key
// fields hold all the descriptor's key values: a key that matches several rows raises KMR-11004
// and changes nothing.
#include "KMReport_Params.h"
#include "kmClasses.h"
#include "kmDBConnection.h"
#include "kmTypes.h"

#include <QIODevice>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

class TDataSet;
class TFieldDefs;
class TKMReport;
class TkmReportDataOptions;
class TkmReportReportOptions;
class TkmReportRepositoryList;

// The answer about a repository whose folder or database file is gone: give its registered
// database a new name and path, delete the repository with its registered database, or leave
// both as they are.
enum TChangeReportFolderOrFileType : quint8 { crftChange, crftDelete, crftNone };

// One report of a repository as the repository hands it out and takes it back.
struct TkmReportDescr {
    // Folder repository: the full path of the report file; table repository: empty.
    QString FileName;
    // A prepared report (a ".stt" file, or a row that holds a prepared report).
    bool IsStatic = false;
    // The report options' description, author and ChangedBy, trimmed; "???" when the report
    // could not be read.
    QString Description;
    QString Author;
    QString Modifier;
    // Table repository: the row's key values (KeyValuesToText); folder repository: empty.
    QString KeyFieldValues;
};
using TkmReportDescrs = QList<TkmReportDescr>;

// A copy of a descriptor on the heap, for a grid row to carry.
class TkmReportDescrObj {
public:
    TkmReportDescr ReportDescr;
    static std::unique_ptr<TkmReportDescrObj> ReportDescrToObj(const TkmReportDescr& AReportDescr);
};

// The key values as one text: ";" between values; a value in double quotes (an inner double
// quote doubled) when it holds a blank, a control character, a double quote or ";"; a single
// empty value as two double quotes.
QString KeyValuesToText(const QStringList& Values);
// The values of such a text; only ";" separates, blanks stay part of a value. An empty text
// has no value.
QStringList KeyTextToValues(const QString& Text);

// Reads only the option components of a report into ReportOptions and DataOptions (neither may
// be null): from FileName when given (a ".stt" file by its header), else from Stream when given
// (from its start; a prepared report by its header), else from AReport. Reading errors raise.
void ReadReportOptions(TKMReport* AReport, const QString& FileName, QIODevice* Stream,
                       TkmReportReportOptions* ReportOptions, TkmReportDataOptions* DataOptions);

class TkmReportRepository : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(TCollection* QueryParamList READ QueryParamListCollection)
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(QString DBConnectionInfoName READ DBConnectionInfoName WRITE SetDBConnectionInfoName)
    Q_PROPERTY(TkmDatasetType DatasetType READ DatasetType WRITE SetDatasetType)
    Q_PROPERTY(QString DatasetText READ DatasetText WRITE SetDatasetText)
    Q_PROPERTY(QString ReportFieldName READ ReportFieldName WRITE SetReportFieldName)
    Q_PROPERTY(QString KeyFieldNames READ KeyFieldNames WRITE SetKeyFieldNames)
    Q_PROPERTY(QString DirectoryName READ DirectoryName STORED false)
    Q_PROPERTY(kmTypesNS::TDbEngine DbInterface READ DbInterface STORED false)
    Q_PROPERTY(bool IsEmpty READ IsEmpty STORED false)
    Q_PROPERTY(qint32 ReportCount READ ReportCount STORED false)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    KM_DEFAULT(ReadOnly, false)
public:
    explicit TkmReportRepository(TCollection* Collection = nullptr);
    ~TkmReportRepository() override;

    // Clears the parameters, closes and frees the data set and the connection the repository
    // made itself, and empties every setting: a query, no names, no reports, not read-only.
    void SetToDefaults();
    // From another repository: its data set settings, key fields, registered database and
    // parameters; its name, unless another repository of the list has it (then the list's
    // next free "Repository" name). Anything else raises EAssignError.
    void Assign(const TKMPersistent* Source) override;

    TkmParamList* QueryParamList() const { return FQueryParamList.get(); }
    TCollection* QueryParamListCollection() const { return FQueryParamList.get(); }
    QString Name() const { return FName; }
    // An unchanged name (exact comparison) does nothing; a name that another repository of
    // the list has already (letter case ignored) raises "KMR-11001: Repository name '%s'
    // already exists." while the list keeps names unique.
    void SetName(const QString& Value);
    QString DBConnectionInfoName() const { return FDBConnectionInfoName; }
    void SetDBConnectionInfoName(const QString& Value) { FDBConnectionInfoName = Value; }
    TkmDatasetType DatasetType() const { return FDatasetType; }
    void SetDatasetType(TkmDatasetType Value) { FDatasetType = Value; }
    QString DatasetText() const { return FDatasetText; }
    void SetDatasetText(const QString& Value) { FDatasetText = Value; }
    QString ReportFieldName() const { return FReportFieldName; }
    void SetReportFieldName(const QString& Value) { FReportFieldName = Value; }
    QString KeyFieldNames() const { return FKeyFieldNames; }
    void SetKeyFieldNames(const QString& Value) { FKeyFieldNames = Value; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value) { FReadOnly = Value; }
    // The folder of a folder repository (the registered file-system entry's database value);
    // empty otherwise.
    QString DirectoryName() const;
    // The engine of the registered database; dbtUnknown without a list or entry.
    TDbEngine DbInterface() const;
    bool IsEmpty() const { return FReportCount == 0; }
    qint32 ReportCount() const { return FReportCount; }
    bool IsFolder() const { return DbInterface() == dbtFileSystem; }
    // The database file of a table repository whose registered database is a file (SQLite);
    // empty otherwise.
    QString DatabaseFile() const;
    TkmReportRepositoryList* RepositoryList() const;

    // The key field names, split as key values are.
    void GetKeyFieldNamesList(QStringList& AKeyFields) const;
    void CheckCloseDataset();
    // Frees the connection the repository made itself and clears it from its registered
    // database.
    void CheckFreeDbObj();
    // The data set of a listed table repository (nullptr before the first listing).
    TDataSet* Dataset() const { return FDataset.get(); }

    // --- Reports ---------------------------------------------------------------------------
    // Every report of the repository; sets ReportCount. A missing folder raises
    // "KMR-00002: Folder does not exist:" with the folder on the next line; a table
    // repository that cannot open its data set sets ReportCount to 0 and raises the reason.
    TkmReportDescrs GetReportList();
    // Loads the described report into AReport (a prepared report by its header; from a table
    // the report keeps the stored bytes as its page stream). False when the file or row is
    // missing or holds no report.
    bool LoadReport(const TkmReportDescr& AReportDescr, TKMReport* AReport);
    // Saves AReport to FileName, or to the descriptor's file or row (a prepared report stays
    // a prepared report). A folder file is replaced only once the new one is complete. False
    // when the row is missing.
    bool SaveReport(const TkmReportDescr& AReportDescr, const QString& FileName, TKMReport* AReport);
    // Folder: copies SrcFileName into the folder (as the file-name part of DestFileName when
    // given). Table: appends a row with the "name=value" lines of AFieldValues and AReport
    // (or the report file SrcFileName; a prepared report file is stored whole) in the report
    // field; a row with the same key values gives false and "KMR-11003: ..." in ErrorMsg.
    // A folder file that is no report (".dtt", ".stt") is not copied.
    bool AddReport(const QStringList& AFieldValues, const QString& SrcFileName, const QString& DestFileName,
                   TKMReport* AReport, QString& ErrorMsg);
    // The file that AddReport writes in a folder repository for SrcFileName (as DestFileName
    // when given): the name after the last "/" or "\" in the repository's folder. Empty when
    // that is no plain name or no report file name; nothing is copied then.
    QString FolderTargetFileName(const QString& SrcFileName, const QString& DestFileName) const;
    // Folder: moves the file to the trash; table: deletes the row.
    bool DeleteReport(const TkmReportDescr& AReportDescr);
    // The stored report from its first byte, nullptr when it is missing.
    std::unique_ptr<QIODevice> GetReportStream(const TkmReportDescr& AReportDescr);
    // Only the option components of the stored report (nothing for a missing row).
    void GetReportOptions(const TkmReportDescr& AReportDescr, TkmReportReportOptions* ReportOptions,
                          TkmReportDataOptions* DataOptions);
    // The field definitions of the table repository's data set; nullptr for a folder
    // repository or before the first listing.
    TFieldDefs* GetDatasetFieldDefs() const;

private:
    friend class TkmReportRepositoryList;
    bool CheckOpenDataset(QString& ErrorMessage);
    // Moves the data set to the one row whose key fields hold these values; false when no row
    // does, KMR-11004 when several do.
    bool LocateByKeyFieldValues(const QString& AKeyFieldValues);
    // The registered database the repository names; null when none of that name is registered.
    TDBConnectionInfo* RegisteredDatabase() const;
    void GetRowKeyValues(QStringList& List) const;
    TDataSet* OpenedDataset() const;
    QByteArray RowReportBytes() const;
    void ReleaseDataset();
    // Sets FName, noted in the list's name keys.
    void PutName(const QString& Value);

    std::unique_ptr<TkmParamList> FQueryParamList;
    QString FName;
    QString FDBConnectionInfoName;
    TkmDatasetType FDatasetType = rdstQuery;
    QString FDatasetText;
    QString FReportFieldName;
    QString FKeyFieldNames;
    qint32 FReportCount = 0;
    bool FReadOnly = false;
    // The table repository's data set and the connection it runs on; FOwnDbObj holds the
    // connection when the repository made it itself.
    std::unique_ptr<TDataSet> FDataset;
    QPointer<QObject> FDbObj;
    std::unique_ptr<QObject> FOwnDbObj;
};

using TkmReportRepositoryClass = TCollectionItemClass;

class TkmReportRepositoryList : public TCollection {
    Q_OBJECT
public:
    explicit TkmReportRepositoryList(TkmReportRepositoryClass ReportRepositoryClass = ClassOf<TkmReportRepository>(),
                                     QObject* AOwner = nullptr);
    ~TkmReportRepositoryList() override;

    // Frees every repository; no registered databases, ItemIndex -1, MaxCount 60, unique names.
    void SetToDefaults();
    // From another list: its MaxCount (as it is), name rule and copies of its repositories.
    // The registered databases are not copied.
    void Assign(const TKMPersistent* Source) override;

    TkmReportRepository* Items(int Index) const { return ItemsAs<TkmReportRepository>(Index); }
    TkmReportRepository* GetItem(int Index) const { return Items(Index); }
    // An empty repository at the end.
    TkmReportRepository* Add();
    // A new repository at the end, replacing the one of that name (letter case ignored);
    // beyond MaxCount the oldest repositories go.
    TkmReportRepository* Add(const QString& AName, const QString& ADBConnectionInfoName, TkmDatasetType ADatasetType,
                             const QString& ADatasetText, const QString& AReportFieldName);
    TkmReportRepository* Insert(int Index);
    TkmReportRepository* Insert(int Index, const QString& AName, const QString& ADBConnectionInfoName,
                                TkmDatasetType ADatasetType, const QString& ADatasetText,
                                const QString& AReportFieldName);
    // Exchanges two repositories; both keep their names.
    void SwapItems(int Index1, int Index2);
    void MoveItem(int Index1, int Index2);

    void GetNames(QStringList& List, QList<qint32>& Indexes, bool IsDescending) const;
    QString GetUniqueDescr(const QString& BaseName) const;
    bool NameExists(const QString& AName) const { return IndexOfName(AName) >= 0; }
    int IndexOfName(const QString& AName) const;
    int IndexOfDbName(const QString& ADbName) const;
    int IndexOfDirectory(const QString& ADirName) const;
    int AddDirectory(const QString& ADirName, const QString& AName, const QString& ADbConnectionInfoName,
                     bool ForceCreating);

    qint32 ItemIndex() const { return FItemIndex; }
    // Kept within -1..Count-1; the repository left behind closes its data set and frees the
    // connection it made itself.
    void SetItemIndex(qint32 Value);
    qint32 MaxCount() const { return FMaxCount; }
    // Kept within 4..254; repositories beyond it are deleted from the end.
    void SetMaxCount(qint32 Value);
    bool UniqueNames() const { return FUniqueNames; }
    void SetUniqueNames(bool Value) { FUniqueNames = Value; }
    TDBConnectionInfoList* ConnectionInfoList() const { return FConnectionInfoList; }
    void SetConnectionInfoList(TDBConnectionInfoList* Value) { FConnectionInfoList = Value; }

    // The binary component stream of a TReportRepositoryListWrapper.
    void SaveToStream(QIODevice& S);
    // Reads such a stream; a damaged one raises the reading error and leaves the list as it
    // was. Repositories whose names repeat an earlier one (letter case ignored) get the next
    // free name, each with a message in LastLoadingErrors. Afterwards ItemIndex is -1, there
    // are no registered databases, MaxCount is 60 and names are unique.
    void LoadFromStream(QIODevice& S);
    void SaveToFile(const QString& FileName);
    void LoadFromFile(const QString& FileName);
    // The messages of the last LoadFromStream.
    const QStringList& LastLoadingErrors() const { return FLastLoadingErrors; }

private:
    friend class TkmReportRepository;
    bool FKeepMaxCount = true;
    qint32 FItemIndex = -1;
    qint32 FMaxCount = 60;
    bool FUniqueNames = true;
    // While a stream is read: a repeated name is renamed instead of refused.
    bool FRenameDuplicates = false;
    // Not owned; forgotten when the registered databases go first.
    QPointer<TDBConnectionInfoList> FConnectionInfoList;
    QStringList FLastLoadingErrors;
    // While a stream is read and taken over: the keys of every name the list's repositories held
    // since, so that a name whose key is missing is known to be free without a search. Never
    // pruned: a key left by a renamed or removed repository only sends a lookup to the search.
    std::unique_ptr<QSet<size_t>> FNameKeys;

    void Notify(TCollectionItem* Item, TCollectionNotification Action) override;
    // Starts the name keys with the names the list holds now, or (On false) drops them.
    void KeepNameKeys(bool On);
    void NoteName(const QString& Name);
    // Copies the list's own settings (not the repositories, not ItemIndex) from S.
    void AssignListFields(const TkmReportRepositoryList* S);
    // Makes this list what Assign(&Read) and taking over the stored ReadOnly settings make it,
    // taking the repositories of Read (a list just read from a stream, left empty) instead of
    // copying them where a copy would equal the repository.
    void TakeOverRead(TkmReportRepositoryList& Read);
};

// The root of the repository list stream; it never frees the list it points to.
class TReportRepositoryListWrapper : public TKMComponent {
    Q_OBJECT
    Q_PROPERTY(TkmReportRepositoryList* ReportRepositoryList READ ReportRepositoryList)
public:
    explicit TReportRepositoryListWrapper(QObject* AOwner = nullptr) : TKMComponent(AOwner) {}
    TkmReportRepositoryList* ReportRepositoryList() const { return FList; }
    void SetReportRepositoryList(TkmReportRepositoryList* Value) { FList = Value; }

private:
    TkmReportRepositoryList* FList = nullptr;  // not owned
};
