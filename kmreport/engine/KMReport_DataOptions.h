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
class TField;
class TKMDBStat;

// The text of the first element Tag of an XML text (tag names in any case, no attributes):
// what follows the tag name and the character after it, up to the first closing tag; empty
// when the tag or its closing tag is missing.
QString GetXmlElementText(const QString& Text, const QString& Tag);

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
    // of a file listing (six texts a row: "1" for a file or "0" for a folder, the full path,
    // the size in bytes, the last write, creation and last access times).
    const std::optional<QStringList>& DataList() const { return FDataList; }
    void SetDataList(const std::optional<QStringList>& Value);
    const TStringMatrix& FileFolderList() const { return FFileFolderList; }
    void SetFileFolderList(const TStringMatrix& Value) { FFileFolderList = Value; }

    // --- The records of the data source (KMReport_DataSources.cpp) ---
    //
    // A database source walks the data set; the other sources walk their rows or lines with
    // the report's record number (record n is row or line n - 1) and offer fixed fields:
    // FileFolderMark, FullPath, ItemSize, ItemLastModified, ItemCreated, ItemLastAccessed,
    // ItemName, ItemType for a file listing, ListItem for lines. Field names are compared
    // without regard to case. Errors raise through the report's RaiseError, which closes a
    // non-database source first.

    // Opens the source of the current kind: a database source's data set is opened; a file
    // listing is built from the folder named by the connection (DBName) and the XML
    // description in DatasetText, the lines of a text file are read from the file named by the
    // connection; then the filter and the sort order are applied. A listing that has rows, or a
    // text file whose lines are loaded, is left as it is. A list source filters and sorts the
    // lines its caller put in, once after each filling.
    // "KMR-00001: Invalid XML description of the dataset.", "KMR-00002: Folder does not
    // exist:\r\n<folder>", "KMR-00003: File does not exist:\r\n<file>".
    void ActivateDataset();
    // Closes the source: the listing is emptied, the lines are dropped, the data set closed.
    void DeactivateDataset();
    bool IsDatasetActive() const;
    bool IsDatasetEmpty() const;
    // Past the last record: the record number beyond the row or line count, or the data set's
    // end.
    bool IsDatasetEof() const;
    void DatasetFirst();
    void DatasetNext();
    void DatasetPrev();
    // The last record: the record number becomes the row or line count.
    void DatasetLast();

    // Field access on the current record. A name that is not a field of a non-database
    // source, or a record number outside the rows, gives an empty text and 0; a database
    // field that the data set does not have raises the data set's error.
    bool DatasetFieldIsNull(const QString& FieldName) const;
    QString DatasetFieldStringVal(const QString& FieldName) const;
    // Database fields: the bytes as "0x" and upper-case hexadecimal digits; others: empty.
    QString DatasetFieldHexStringVal(const QString& FieldName) const;
    // Database fields: the field as Boolean; others: false.
    bool DatasetFieldBooleanVal(const QString& FieldName) const;
    // Database fields: the field as a number (0 for null); listing sizes and marks as integers,
    // listing times as date-time values (a text that is no number or time raises EConvertError);
    // lines: 0.
    double DatasetFieldFloatVal(const QString& FieldName) const;
    // False when the source has a field of that name.
    bool DatasetFieldUnknown(const QString& FieldName) const;
    TFieldType DatasetFieldDataType(const QString& FieldName) const;
    qint32 DatasetFieldSize(const QString& FieldName) const;
    // Non-database sources: the list becomes their fixed field names; a database source
    // appends the names of its data set's field definitions.
    void GetDatasetFieldList(QStringList& List) const;
    // Null state, text value and type of one field together.
    void GetDatasetFieldInfo(const QString& FieldName, QString& Value, bool& IsNull, TFieldType& DataType) const;
    // The same as the field-value event of the report's aggregates.
    void GetDatasetFieldVal(TKMDBStat* Sender, const QString& FieldName, QString& FieldVal, bool& IsNull,
                            TFieldType& DataType) const;

    // The filter text without leading and trailing blanks.
    QString CheckFilter(const QString& sFilter) const;
    // Applies Filter to the open source: the rows or lines for which the report evaluates the
    // filter to true are kept; a data set gets it as its filter text (its own syntax). A filter
    // that names no field of the source raises "KMR-00101: Invalid filter condition."; one the
    // data set rejects "KMR-01001: Filter error:\r\n<message>".
    void ApplyFilter();
    // Applies SortOrder to the open source: "Field [desc]; ..." for a listing (always sorted,
    // by FullPath when empty), "ListItem [desc|descending]" for lines, an ORDER BY for a query
    // (which is left closed for the caller to reopen) and the index fields of a table.
    // "KMR-00100: Invalid sort order." for names the source does not have; "KMR-01000: Sort
    // error:\r\n<message>" when the data set rejects it.
    void ApplySortOrder();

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
    // Frees the data set when these options made it, and forgets it.
    void DropDataset();

    // Raises Msg through the report (closing a non-database source first).
    [[noreturn]] void RaiseDataError(const QString& Msg);
    // The cursor of the non-database sources: the report's record number.
    qint32 CurrentRecNo() const;
    void SetCurrentRecNo(qint32 Value);
    // The row or line of the current record; nullptr outside the rows or lines.
    const TStringArray* CurrentRow() const;
    const QString* CurrentLine() const;
    // The data set's field of that name (raises the data set's error when it has none).
    TField& DatasetField(const QString& FieldName) const;
    void ActivateFileListing();
    void LoadTextFileLines();
    void SortFileListing(const QString& SortText);
    void SortLines(const QString& SortText);
    void SortDataset(const QString& SortText);

    TKMReport* FReport = nullptr;  // not owned
    qint32 FOwnRecNo = 0;          // the cursor when there is no report
    bool FDataListPrepared = false;  // the lines of a list source are filtered and sorted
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
