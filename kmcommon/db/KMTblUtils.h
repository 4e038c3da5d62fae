#pragma once
// Table utilities: what the program knows about the kinds of database behind its data sets.
//
//  - kind detection from what an access technology reports (driver ids, BDE driver texts) and
//    the data type names that editors offer per kind;
//  - column definitions (TkmColDefs / TkmColDef, streamable through TkmColDefsWrapper) and the
//    attributes of listed database objects (TDBObjectAttrs);
//  - identifier quoting per kind, SQL column types of field and column definitions and CREATE
//    TABLE statements;
//  - catalog queries: object lists, database lists, the column definitions of a table, the sort
//    fields of a data set;
//  - setting up and opening data sets, filling their parameters, date literals per kind and the
//    BLOB predicates of field types.
//
// The engine of a data set (FireDAC-like, InterBase-like, ADO-like) is its DbEngine property;
// per-engine behaviour is chosen from it, never from a class name.
#include "kmDBDataSet.h"
#include "kmDBTypes.h"
#include "kmTypes.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "kmClasses.h"

class TKMConnection;
class TConnectionAttrs;

// --- Kinds of database and type names --------------------------------------------------------

// The kind of a FireDAC driver id ("PG", "FB", ...), compared exactly; ddUnknown otherwise.
TDBDrv FDDriverIDToDBDrv(const QString& DriverID);
// The kind of a BDE-style driver text, optionally "driver|.ext": the extension decides first
// (".dbf", ".db", ".txt"/".csv"), then the driver name.
TDBDrv BDEDriverNameToDBDrv(const QString& Text);
// The kind of database behind a connection of the ADO-like engine: from the driver of its
// connection string or data source, else from Text (a connection string, provider or driver
// name), else from the DBMS name the open connection reports. Without a connection nothing is
// read from a server.
TDBDrv GetADOConnectionDBDrv(TKMConnection* Connection, const QString& Text);
// The type names an editor offers for a kind: the SQL type names (without their size part) for
// database kinds or when SQLTypes is set, else the field type names of the desktop format.
void GetDataTypeNames(TDbEngine DBE, TDBDrv Drv, bool SQLTypes, QStringList& List);
// The SQL column type names of a kind, with their size parts ("CHAR(n)").
void GetSQLTypeNameList(TDbEngine DBE, TDBDrv Drv, QStringList& List);

// --- Column definitions and object attributes ------------------------------------------------

class TkmColDef : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(kmFieldTypesNS::TFieldType DataType READ DataType WRITE SetDataType)
    Q_PROPERTY(QString SQLType READ SQLType WRITE SetSQLType)
    Q_PROPERTY(QString SQLTypeFull READ SQLTypeFull WRITE SetSQLTypeFull)
    Q_PROPERTY(qint32 Size READ Size WRITE SetSize)
    Q_PROPERTY(qint32 Scale READ Scale WRITE SetScale)
    Q_PROPERTY(bool Required READ Required WRITE SetRequired)
    Q_PROPERTY(QString DefaultValue READ DefaultValue WRITE SetDefaultValue)
    Q_PROPERTY(QString Computed READ Computed WRITE SetComputed)
    Q_PROPERTY(bool PrimaryFlag READ PrimaryFlag WRITE SetPrimaryFlag)
    Q_PROPERTY(QString Comment READ Comment WRITE SetComment)
public:
    using TCollectionItem::TCollectionItem;

    QString Name() const { return FName; }
    void SetName(const QString& V) { FName = V; }
    TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType V) { FDataType = V; }
    QString SQLType() const { return FSQLType; }
    void SetSQLType(const QString& V) { FSQLType = V; }
    QString SQLTypeFull() const { return FSQLTypeFull; }
    void SetSQLTypeFull(const QString& V) { FSQLTypeFull = V; }
    qint32 Size() const { return FSize; }
    void SetSize(qint32 V) { FSize = V; }
    qint32 Scale() const { return FScale; }
    void SetScale(qint32 V) { FScale = V; }
    bool Required() const { return FRequired; }
    void SetRequired(bool V) { FRequired = V; }
    QString DefaultValue() const { return FDefaultValue; }
    void SetDefaultValue(const QString& V) { FDefaultValue = V; }
    QString Computed() const { return FComputed; }
    void SetComputed(const QString& V) { FComputed = V; }
    bool PrimaryFlag() const { return FPrimaryFlag; }
    void SetPrimaryFlag(bool V) { FPrimaryFlag = V; }
    QString Comment() const { return FComment; }
    void SetComment(const QString& V) { FComment = V; }

    // From another column definition: all fields.
    void Assign(const TKMPersistent* Source) override;
    // From a data set's field definition: name, type, size and the required flag; the rest
    // cleared.
    void Assign(const TFieldDef& Source);

private:
    QString FName;
    TFieldType FDataType = ftUnknown;
    QString FSQLType;
    QString FSQLTypeFull;
    qint32 FSize = 0;
    qint32 FScale = 0;
    bool FRequired = false;
    QString FDefaultValue;
    QString FComputed;
    bool FPrimaryFlag = false;
    QString FComment;
};

using TkmColDefClass = TCollectionItemClass;

class TkmColDefs : public TCollection {
    Q_OBJECT
public:
    explicit TkmColDefs(TkmColDefClass kmColDefClass = ClassOf<TkmColDef>(), QObject* AOwner = nullptr);

    // The database kind the definitions belong to; not streamed.
    TDBDrv DBDrv() const { return FDBDrv; }
    void SetDBDrv(TDBDrv V) { FDBDrv = V; }

    TkmColDef* Items(int Index) const { return static_cast<TkmColDef*>(TCollection::Items(Index)); }
    TkmColDef* AddItem(const QString& AName, const QString& ASQLType, const QString& ADefaultValue,
                       const QString& AComputed, TFieldType ADataType, qint32 ASize, qint32 AScale,
                       bool ARequired, bool APrimaryFlag, const QString& ASqlTypeFull = {},
                       const QString& AComment = {});
    // The first definition whose name equals FieldName, letter case ignored; nullptr if none.
    TkmColDef* ColDefByName(const QString& FieldName) const;

    // The component stream of a TkmColDefsWrapper holding the list. Reading replaces the items
    // only when the whole stream was read; DBDrv keeps its value.
    void SaveToStream(QIODevice& S);
    void LoadFromStream(QIODevice& S);
    void SaveToFile(const QString& FileName);
    void LoadFromFile(const QString& FileName);

private:
    TDBDrv FDBDrv = ddUnknown;
};

// The root component of a column definitions stream.
class TkmColDefsWrapper : public TKMComponent {
    Q_OBJECT
    Q_PROPERTY(TkmColDefs* ColDefs READ ColDefs WRITE SetColDefs)
public:
    explicit TkmColDefsWrapper(QObject* AOwner = nullptr);
    TkmColDefs* ColDefs() const { return FColDefs; }
    void SetColDefs(TkmColDefs* V) { FColDefs->Assign(V); }

private:
    TkmColDefs* FColDefs;
};

// Attributes of one entry of an object list.
class TDBObjectAttrs {
public:
    QString ObjectID;
    qint32 ObjectType = 0;  // bits: 1 system object, 2 view, 4 external or foreign table
    QString ObjectTypeStr;
    qint32 ObjectStatus = 0;  // 0 normal, 1 invalid, 2 disabled
    qint32 ObjectStatusSpec = 0;
    QString ObjectOwner;
    QString ObjectIdentityData;
    QString AddData;
    qint32 SchemaNo = 0;

    void Assign(const TDBObjectAttrs& Source) { *this = Source; }
};

// The status code of a catalog status text ("INVALID" 1, "DISABLED" 2, ...).
qint32 DBObjectStatusFromText(const QString& S);

// --- Quoting and SQL types -------------------------------------------------------------------

// The column name as it must stand in SQL for the kind; qualified by TablePrefix where desktop
// tables need it.
QString QuoteFieldName(const QString& Name, const QString& TablePrefix, const QString& FileExt,
                       TDBDrv Drv, TDbEngine DBE);
// A comma or blank separated list of column names, each quoted, joined with ", ".
QString QuoteFieldNames(const QString& Names, TDBDrv Drv, TDbEngine DBE);
// The name of an object of type ObjectType ("TABLE", "VIEW", "USER", ...) as it must stand in SQL.
QString QuoteObjectName(const QString& ObjectType, const QString& Name, TDBDrv Drv, TDbEngine DBE);
bool IsSQLCommandWord(const QString& Name);
// The column text of a field or column definition: type with size, DEFAULT and NOT NULL. With
// FillColDef the field definition's text is written back into ColDef.
QString GetSQLDataType(const TFieldDef* FieldDef, TkmColDef* ColDef, TDbEngine DBE, TDBDrv Drv,
                       bool FillColDef);
QString QuoteDefaultValue(const QString& Value, TFieldType DataType, const QString& SQLTypeName);
// CREATE TABLE for the columns of DataSet or of ColDefs (the first given). Raises
// EDatabaseError when neither gives a column.
QString GetCreateTableSQL(TDataSet* DataSet, TkmColDefs* ColDefs, const QString& TableName,
                          bool AddPrimaryKey, TDbEngine DBE, TDBDrv Drv);

// --- Catalog queries -------------------------------------------------------------------------

struct TDDLOptions {
    bool CreateTable = false;
    bool CopyData = false;
    bool GrantPrivileges = false;
    bool AddObjectComments = false;
    bool AddColumnComments = false;
    bool CreateIndexes = false;
    bool CreatePrimaryKey = false;
    bool CreateForeignKeys = false;
    bool CreateCheckConstraints = false;
    bool AddNamedConstraints = false;
    bool AddTablespace = false;
    bool AddSchemaName = false;
    bool ViewsAsTables = false;
    bool InlineConstraints = false;
};

// One entry of an object list: its name and, where asked, its attributes.
struct TDBObjectEntry {
    QString Name;
    std::unique_ptr<TDBObjectAttrs> Attrs;
};
using TDBObjectList = std::vector<TDBObjectEntry>;

// The catalog statement that lists the tables and views of a kind.
QString GetObjectListSQL(TDBDrv Drv, bool SystemTables, bool OwnObjectsUnqualified, const QString& SortBy,
                         TKMQuery* Query);
bool CanOpenQuery(const QString& SQL, TKMQuery* Query);
// Fills List with the tables and views of Connection (or the files of a folder database);
// returns the number of entries.
int GetDBObjectList(TDBObjectList& List, bool SystemTables, bool WithAttrs, bool IncludeTextFiles,
                    bool IncludeSchemaFiles, bool OwnObjectsUnqualified, const QString& SortBy,
                    TDbEngine DBE, bool IsDesktopFolder, TDBDrv Drv, const QString& Folder,
                    QString& UserName, TKMConnection* Connection);
// The databases of a PostgreSQL, SQL Server or MySQL server, read through DataSet's connection;
// without a data set the database that ConnectionAttrs describes is connected for the call
// (silently, no login prompt). 0 on any error.
int GetDatabaseList(QStringList& List, TDbEngine DBE, TDBDrv Drv, TKMQuery* DataSet,
                    TConnectionAttrs* ConnectionAttrs = nullptr);
// Reads the column definitions of one table into ColDefs: from the catalog reader of the kind
// (Firebird/InterBase, MySQL), else from the field definitions the server reports for the
// table. Returns a DDL script only when Options and Attributes are given and a script
// generator for the kind exists (Attributes then receives "Name=Value" lines); otherwise empty.
QString GetTableFieldDefs(const QString& TableName, TDBDrv Drv, TKMQuery* Query, TkmColDefs* ColDefs,
                          const QString& DDLTerminator, const TDDLOptions* Options,
                          QStringList* Attributes, QString& QuotedName);
QString GetDatasetColDefs(TDataSet* DataSet, TkmColDefs* ColDefs);
QString GetDatasetSortFields(TDataSet* DataSet);
int IndexOfFieldDef(TDataSet* DataSet, const QString& FieldName);
int IndexOfDatasetFieldName(TDataSet* DataSet, const QString& Name);

// --- Data sets -------------------------------------------------------------------------------

// Asked for the value of one SQL parameter; may change every field; Cancelled stops the filling.
using TOnCheckSQLParamEvent = std::function<void(QObject* Sender, QObject* AddDataComponent, TDbEngine DBE,
                                                 TkmSQLParam& SQLParam, bool& Cancelled)>;

// The value to bind for the text of a query parameter of DataType: the text itself when the
// database layer reads it as that type (ISO dates and times, "." decimals, true/false), else
// the text read with the user's format settings (dates, times and numbers as the program shows
// them) as a typed value. False when neither reads it; texts of text types always pass.
bool SQLParamTextToValue(TFieldType DataType, const QString& Text, QVariant& Value);
// Creates (DataSet null) or reuses a table or query on Connection for DatasetText and opens it.
bool SetupAndOpenDataset(TDataSet*& DataSet, TKMConnection* Connection, TDbEngine DBE, TDBDrv DBDrv,
                         TkmDatasetType DatasetType, const QString& DatasetText, const TkmSQLParams& Params,
                         bool ReadOnly, QObject* Owner = nullptr);
// Fills the parameters of a query from Params and the callback; false when cancelled.
bool FillDatasetParams(QObject* AddDataComponent, TDbEngine DBE, TDBDrv DBDrv, TKMQuery* DataSet,
                       const TkmSQLParams& Params, const TOnCheckSQLParamEvent& OnCheckSQLParam);
QString DateTimeToSQLLiteral(TFieldType FieldType, double Value, TDBDrv DBDrv);
bool IsBlobFieldType(TFieldType FieldType);
bool IsBinaryBlobFieldType(TFieldType FieldType);
bool SQLReturnsRows(const QString& SQL, TDBDrv DBDrv);
// The kind of a statement for a message, in its own words: the first word, the first word
// after it that changes the database, and RETURNING when a data change hands back rows
// ("DELETE ... RETURNING", "WITH ... DELETE", "DROP"); empty for an empty text.
QString SQLStatementKindName(const QString& SQL, TDBDrv Drv);
QString GetDatasetCommandText(const TDataSet* DataSet);
TDbEngine GetDatasetDbEngine(const TDataSet* DataSet);
// The message of a query_res statement that is refused.
extern const char* const ReadOnlyQueryRefusedMessage;
// Runs SQL for the query_res function of reports, templates and mapping files (texts that
// anyone may have written) on the connection of DataSet: only one statement that reads rows
// is run (IsReadOnlyQuery), with the session unable to write where the driver allows it
// (TKMConnection::RunReadOnly). Bind fills the query's parameters before it opens; Read gets
// the open query. False with ErrMsg set when SQL is refused; server errors raise.
bool RunReadOnlyQuery(const TDataSet* DataSet, const QString& SQL, const std::function<void(TKMQuery&)>& Bind,
                      const std::function<void(TKMQuery&)>& Read, QString& ErrMsg);
