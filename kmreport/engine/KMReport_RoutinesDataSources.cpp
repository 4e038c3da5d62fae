// The fixed fields of the non-database data sources (file listings, text files, lists) and
// the data source kinds of old report files.
#include "KMReport_Routines.h"

namespace {
// The type and size functions below repeat some of these spellings; a field renamed here alone
// would fall back to ftString and size 255 there. Callers receive the names in this order.
const QStringList FileSystemFields{
    QStringLiteral("FileFolderMark"), QStringLiteral("FullPath"),         QStringLiteral("ItemSize"),
    QStringLiteral("ItemLastModified"), QStringLiteral("ItemCreated"), QStringLiteral("ItemLastAccessed"),
    QStringLiteral("ItemName"),       QStringLiteral("ItemType")};
const QString ListItemField = QStringLiteral("ListItem");

bool IsOneOf(const QString& Name, std::initializer_list<const char*> Names)
{
    // Case is ignored, so "ITEMSIZE" matches "ItemSize".
    for (const char* N : Names)
        if (Name.compare(QLatin1String(N), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
} // namespace

void GetReportDataSourceFieldNames(QStringList& List, TkmReportDataSourceType DataSourceType)
{
    // Earlier contents are discarded, and a database source leaves the list empty because it has
    // no fixed fields.
    List.clear();
    if (DataSourceType == rdstFileSystem)
        List = FileSystemFields;
    else if (DataSourceType == rdstTextFile || DataSourceType == rdstList)
        List << ListItemField;
}

TFieldType GetReportDataSourceFieldType(const QString& FieldName, TkmReportDataSourceType DataSourceType)
{
    switch (DataSourceType) {
    case rdstDB:
        return ftUnknown;
    // The field name is not looked at here: these sources offer the single field ListItem, which
    // is text.
    case rdstTextFile:
    case rdstList:
        return ftString;
    case rdstFileSystem:
        if (IsOneOf(FieldName, {"ItemLastModified", "ItemCreated", "ItemLastAccessed"}))
            return ftDateTime;
        if (IsOneOf(FieldName, {"ItemSize", "FileFolderMark"}))
            return ftInteger;
        // The remaining listing fields end here as text, and so does a name that is not in the
        // list.
        return ftString;
    }
    return ftUnknown;
}

qint32 GetReportDataSourceFieldSize(const QString& FieldName, TkmReportDataSourceType DataSourceType)
{
    // The -1 sets a database field apart from the fixed sizes 20 and 255.
    if (DataSourceType == rdstDB)
        return -1;
    if (IsOneOf(FieldName, {"ItemCreated", "ItemLastAccessed", "ItemLastModified", "ItemSize", "ItemType"}))
        return 20;
    return 255;
}

TkmReportDataSourceType OldDataSourceTypeToReportDataSourceType(TKMDataSourceType DataSourceType)
{
    switch (DataSourceType) {
    case dstFolderAndFile: return rdstFileSystem;
    case dstTextFile: return rdstTextFile;
    case dstList: return rdstList;
    // The other old kinds, dstADO and dstBDE among them, fold into rdstDB. The engine can't be
    // recovered from the result, so DataSourceTypeToDbEngine needs the old kind.
    default: return rdstDB;
    }
}

void GetDataSourceFieldNames(QStringList& List, TKMDataSourceType DataSourceType)
{
    GetReportDataSourceFieldNames(List, OldDataSourceTypeToReportDataSourceType(DataSourceType));
}

TFieldType GetDataSourceFieldType(const QString& FieldName, TKMDataSourceType DataSourceType)
{
    return GetReportDataSourceFieldType(FieldName, OldDataSourceTypeToReportDataSourceType(DataSourceType));
}

qint32 GetDataSourceFieldSize(const QString& FieldName, TKMDataSourceType DataSourceType)
{
    return GetReportDataSourceFieldSize(FieldName, OldDataSourceTypeToReportDataSourceType(DataSourceType));
}

QString DefaultDatasetText(TkmReportDataSourceType DataSourceType)
{
    // Other sources start with an empty text. The file listing starts with the mask *.* and
    // read-only files included, but with the options for hidden files, system files and subfolders
    // at 0.
    if (DataSourceType != rdstFileSystem)
        return QString();
    return QStringLiteral("<Dataset>\r\n"
                          "  <Source>FILES_AND_FOLDERS</Source>\r\n"
                          "  <Options>\r\n"
                          "    <FileMask>*.*</FileMask>\r\n"
                          "    <IncludeReadOnly>1</IncludeReadOnly>\r\n"
                          "    <IncludeHidden>0</IncludeHidden>\r\n"
                          "    <IncludeSystem>0</IncludeSystem>\r\n"
                          "    <IncludeSubFolders>0</IncludeSubFolders>\r\n"
                          "  </Options>\r\n"
                          "</Dataset>");
}

TDbEngine DataSourceTypeToDbEngine(TKMDataSourceType DataSourceType)
{
    switch (DataSourceType) {
    case dstADO: return dbtADO;
    case dstFireDAC: return dbtFireDAC;
    case dstInterbase: return dbtIB;
    case dstBDE: return dbtBDE;
    case dstFolderAndFile: return dbtFileSystem;
    // Text files and lists have no database engine and land here.
    default: return dbtUnknown;
    }
}
