#pragma once
// The report's data options: where its records come from (a database query or table, a
// listing of files and folders, a text file, a list of lines), the connection description of
// the database, the query parameters kept in step with the SQL text, the sort order and the
// filter; and the data set the report runs on, either handed over by the caller (never freed
// here) or opened by these options on a connection of their own. A component without an owner
// that keeps its report; changes through its setters are undoable commands in design mode and
// mark the report modified (see KMReport_Setters.h).
#include "KMReport_Params.h"
#include "KMReport_Types.h"
#include "kmClasses.h"
#include "kmDBConnect.h"
#include "kmDBDataSet.h"
#include "kmTypes.h"

#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>

class TConnectionAttrs;

class TkmReportDataOptions : public TKMComponent {
    Q_OBJECT
    Q_PROPERTY(TkmReportDataSourceType DataSourceType READ DataSourceType WRITE SetDataSourceType)
    KM_DEFAULT(DataSourceType, rdstDB)
    Q_PROPERTY(TCollection* ConnectionAttrs READ ConnectionAttrsCollection)
    Q_PROPERTY(TCollection* ParamList READ ParamList)
    Q_PROPERTY(TkmDatasetType DatasetType READ DatasetType WRITE SetDatasetType)
    KM_DEFAULT(DatasetType, rdstQuery)
    Q_PROPERTY(QString DatasetText READ DatasetText WRITE SetDatasetText)
    Q_PROPERTY(QString SortOrder READ SortOrder WRITE SetSortOrder)
    Q_PROPERTY(QString Filter READ Filter WRITE SetFilter)
    Q_PROPERTY(QString StartCommand READ StartCommand WRITE SetStartCommand)
    Q_PROPERTY(QString FinalCommand READ FinalCommand WRITE SetFinalCommand)
public:
    // AOwner is the report these options belong to (kept, not an owner); it may be nullptr.
    explicit TkmReportDataOptions(QObject* AOwner = nullptr);
    ~TkmReportDataOptions() override;

    // From other data options, with the report locked.
    void Assign(const TKMPersistent* Source) override;
    void SetToDefaults();
    TKMReport* Report() const { return FReport; }

    TkmReportDataSourceType DataSourceType() const { return FDataSourceType; }
    void SetDataSourceType(TkmReportDataSourceType Value);
    // The description of the database.
    TConnectionAttrs* ConnectionAttrs() const { return FConnectionAttrs.get(); }
    TCollection* ConnectionAttrsCollection() const;
    // Copies the given attributes; the source kind becomes the file system for a file-system
    // description, else a database (not undoable). Marks the report modified.
    void SetConnectionAttrs(const TConnectionAttrs* Value);
    TkmParamList* ParamList() const { return FQueryParamList.get(); }
    // Copies the given parameters and marks the report modified (not undoable).
    void SetParamList(const TkmParamList* Value);
    TkmDatasetType DatasetType() const { return FDatasetType; }
    void SetDatasetType(TkmDatasetType Value);
    QString DatasetText() const { return FDatasetText; }
    // The direct path also derives the parameters anew from the text (UpdateParams).
    void SetDatasetText(const QString& Value);
    QString SortOrder() const { return FSortOrder; }
    void SetSortOrder(const QString& Value);
    QString Filter() const { return FFilter; }
    void SetFilter(const QString& Value);
    // Commands kept with the report; the engine does not run them.
    QString StartCommand() const { return FStartCommand; }
    void SetStartCommand(const QString& Value);
    QString FinalCommand() const { return FFinalCommand; }
    void SetFinalCommand(const QString& Value);

    // The data set the report runs on. One set here belongs to the caller and is never freed
    // by these options; one that OpenDataset made is theirs.
    TDataSet* Dataset() const { return FDataset; }
    void SetDataset(TDataSet* Value);
    // The registered databases of the caller (not owned; nothing here reads them).
    TCollection* DBConnectionInfoList() const { return FDBConnectionInfoList; }
    void SetDBConnectionInfoList(TCollection* Value) { FDBConnectionInfoList = Value; }
    // Whether releasing the connection object disconnects it.
    bool DestroyDbObj() const { return FDestroyDBObj; }
    void SetDestroyDbObj(bool Value) { FDestroyDBObj = Value; }
    // The connection the data set is opened on.
    QObject* DBObj() const { return FDBObj; }

    // True when there is a data set and the database is one of the SQL servers and engines.
    bool DatabaseSQLBased() const;
    // Releases the current connection object, then connects the described database through
    // ConnectDB with these arguments; on success DBObj is kept as the connection object.
    bool Connect(QObject* Obj, QObject*& DBObj, bool CheckOnly, const TOnGetConnectionParamsEvent& OnGetConnectionParamsEvent,
                 const TOnGetADODriverEvent& OnGetADODriverEvent,
                 const TOnGetADOConnectionStringEvent& OnGetADOConnectionStringEvent, TCollection* DBList,
                 QStringList* BDETempAliasList, bool MoveDBToTopInList, bool NeedCreate, bool NeedRelog,
                 QString& DBUserName, QString& DBPassword, int& DBInfoListIndex, QString& DBName, QString& ErrorMsg);
    // Opens the data set: the one set, else a new one on the connection object, connecting the
    // described database first when there is none. Never raises: false with ErrorMsg set when
    // connecting or opening fails.
    bool OpenDataset(QString& ErrorMsg);

    // The lines of a text-file or list source (none until the source is opened) and the rows
    // of a file listing.
    const std::optional<QStringList>& DataList() const { return FDataList; }
    void SetDataList(const std::optional<QStringList>& Value) { FDataList = Value; }
    const TStringMatrix& FileFolderList() const { return FFileFolderList; }
    void SetFileFolderList(const TStringMatrix& Value) { FFileFolderList = Value; }

    // Closes the data source: the lines and the file listing of a non-database source are
    // dropped.
    void DeactivateDataset();
    // Whether the data source is open: a file listing with rows, a list of lines (also an
    // empty one), or an open data set.
    bool IsDatasetActive() const;

    // Field access on the current record. The current record of a file listing or a line list
    // is the report's record number (record n is row n-1); a database source reads its data
    // set. The fixed fields of the non-database sources are those of
    // GetReportDataSourceFieldNames; a name they do not have reads as an empty text and 0.
    //
    // The field names of the source: the fixed names (the list cleared first), or the data
    // set's field definitions appended (nothing without a data set).
    void GetDatasetFieldList(QStringList& List) const;
    // True unless the source has a field of that name (letter case ignored).
    bool DatasetFieldUnknown(const QString& FieldName) const;
    // Database: the field's null state; a listing: whether it is empty; a line source: whether
    // there is no line list.
    bool DatasetFieldIsNull(const QString& FieldName) const;
    // The current value as text (database fields in their invariant text form). A database
    // field that does not exist raises the data set's error.
    QString DatasetFieldStringVal(const QString& FieldName) const;
    // Database: the field's bytes as "0x" and upper-case hexadecimal digits (empty for none);
    // other sources: empty.
    QString DatasetFieldHexStringVal(const QString& FieldName) const;
    // Database: the field as Boolean; other sources: false.
    bool DatasetFieldBooleanVal(const QString& FieldName) const;
    // The value as a number: database fields as floating point (dates as day numbers), the
    // listing's mark and size as integers and its times as date-times, else 0.
    double DatasetFieldFloatVal(const QString& FieldName) const;
    // The fixed field's type (ftString for another name), or the data set field's type.
    TFieldType DatasetFieldDataType(const QString& FieldName) const;
    // Null state, text and type of a field in one call (the aggregates read fields through it).
    void GetDatasetFieldInfo(const QString& FieldName, QString& Value, bool& IsNull, TFieldType& DataType) const;

    // The parameters derived anew from the SQL text: parameters the text no longer names are
    // deleted, new ones added with the type named in a "/* paramtype=... */" comment right
    // after them; a text that returns no rows leaves no parameters. Nothing while a report is
    // being loaded.
    void UpdateParams();
    // "(None)" for a database, file-system or text-file source without connection attributes,
    // else the source kind's identifier in parentheses.
    QString Description() const;

private:
    // Forgets the connection object, disconnecting it when DestroyDbObj is set; one that
    // OpenDataset made is freed (after the data set made on it).
    void ReleaseDBObj();
    // The row of the current record of a file listing, or nullptr.
    const TStringArray* CurrentListingRow() const;
    // The line of the current record of a line source (empty when there is none).
    QString CurrentListLine() const;
    // Frees the data set when these options made it, and forgets it.
    void DropDataset();

    TKMReport* FReport = nullptr;  // not owned
    QPointer<QObject> FDBObj;
    bool FDestroyDBObj = false;
    bool FOwnsDBObj = false;       // OpenDataset made the connection object
    QPointer<TDataSet> FDataset;
    bool FInternalDataset = false;
    std::optional<QStringList> FDataList;
    TStringMatrix FFileFolderList;
    TCollection* FDBConnectionInfoList = nullptr;  // not owned
    std::unique_ptr<TConnectionAttrs> FConnectionAttrs;
    std::unique_ptr<TkmParamList> FQueryParamList;
    TkmDatasetType FDatasetType = rdstQuery;
    QString FDatasetText;
    TkmReportDataSourceType FDataSourceType = rdstDB;
    QString FSortOrder;
    QString FFilter;
    QString FStartCommand;
    QString FFinalCommand;
};
