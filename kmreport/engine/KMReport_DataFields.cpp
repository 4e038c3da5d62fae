// Fields of the report's current record, for every kind of data source.
#include "KMReport_DataOptions.h"

#include "KMReport.h"
#include "KMReport_Routines.h"
#include "KMTblUtils.h"
#include "kmDBDataSet.h"
#include "kmDBFields.h"
#include "kmRtlDateFormat.h"
#include "kmRtlFloat.h"

namespace {

// The fixed fields of a file listing in field order; the first six are the listing's columns.
enum TListingField { lfMark, lfFullPath, lfSize, lfLastModified, lfCreated, lfLastAccessed, lfName, lfType };

// The position of a fixed field of the source's kind, or -1.
int FixedFieldIndex(const QString& FieldName, TkmReportDataSourceType Kind)
{
    QStringList Names;
    // The position found here is compared with TListingField for a file listing, so the names must
    // arrive in that enum's order. When two names match, the first one wins.
    GetReportDataSourceFieldNames(Names, Kind);
    for (int K = 0; K < Names.size(); ++K)
        if (Names[K].compare(FieldName, Qt::CaseInsensitive) == 0)
            return K;
    return -1;
}

// The file-name part of a path written with "/" or "\".
QString PathFileName(const QString& Path)
{
    // lastIndexOf gives -1 for a separator that does not occur, so a bare name yields Sep = -1 and
    // mid(0) returns it whole. For "C:\a/b.txt" the positions are 2 and 4, and the result is
    // "b.txt".
    const qsizetype Sep = std::max(Path.lastIndexOf(u'/'), Path.lastIndexOf(u'\\'));
    return Path.mid(Sep + 1);
}

// The extension of a path without its dot, upper-cased.
QString PathExtension(const QString& Path)
{
    // The folder part goes first, so a dot in a folder name is not taken for an extension:
    // "/a.b/readme" gives an empty string, while "x.tar.gz" gives "GZ".
    const QString Name = PathFileName(Path);
    const qsizetype Dot = Name.lastIndexOf(u'.');
    return Dot < 0 ? QString() : Name.mid(Dot + 1).toUpper();
}

} // namespace

// Turns the report's 1-based RecNo into a 0-based row. The pointer refers into FFileFolderList, so
// it must not be kept across a change of that list; without a report or a matching row it is
// nullptr.
const TStringArray* TkmReportDataOptions::CurrentListingRow() const
{
    const qint32 Row = FReport ? FReport->RecNo() - 1 : -1;
    if (Row < 0 || Row >= FFileFolderList.size())
        return nullptr;
    return &FFileFolderList[Row];
}

// An empty result can mean a blank line, no loaded list or a record number outside it.
QString TkmReportDataOptions::CurrentListLine() const
{
    const qint32 Line = FReport ? FReport->RecNo() - 1 : -1;
    if (!FDataList || Line < 0 || Line >= FDataList->size())
        return QString();
    return FDataList->at(Line);
}

void TkmReportDataOptions::GetDatasetFieldList(QStringList& List) const
{
    if (FDataSourceType != rdstDB) {
        GetReportDataSourceFieldNames(List, FDataSourceType);
        return;
    }
    // With no dataset List gains nothing, which makes DatasetFieldUnknown report every name as
    // unknown.
    if (!FDataset)
        return;
    const TFieldDefs& Defs = FDataset->FieldDefs();
    for (int K = 0; K < Defs.Count(); ++K)
        List << Defs.Items(K).Name();
}

bool TkmReportDataOptions::DatasetFieldUnknown(const QString& FieldName) const
{
    QStringList Names;
    GetDatasetFieldList(Names);
    return !Names.contains(FieldName, Qt::CaseInsensitive);
}

bool TkmReportDataOptions::DatasetFieldIsNull(const QString& FieldName) const
{
    // Outside a database the answer depends only on whether data is present; neither FieldName nor
    // the current record is consulted.
    switch (FDataSourceType) {
    case rdstFileSystem: return FFileFolderList.isEmpty();
    case rdstTextFile:
    case rdstList: return !FDataList.has_value();
    case rdstDB: break;
    }
    if (!FDataset)
        return true;
    return FDataset->FieldByName(FieldName).IsNull();
}

QString TkmReportDataOptions::DatasetFieldStringVal(const QString& FieldName) const
{
    switch (FDataSourceType) {
    case rdstFileSystem: {
        const int Index = FixedFieldIndex(FieldName, FDataSourceType);
        const TStringArray* Row = CurrentListingRow();
        if (Index < 0 || !Row)
            return QString();
        // Rows store only the first six columns, so name and type are worked out from the full
        // path before the plain column lookup.
        if (Index == lfName)
            return PathFileName(Row->value(lfFullPath));
        if (Index == lfType)
            return PathExtension(Row->value(lfFullPath));
        return Row->value(Index);
    }
    case rdstTextFile:
    case rdstList:
        // Only the first fixed field carries text here; other names give an empty string.
        return FixedFieldIndex(FieldName, FDataSourceType) == 0 ? CurrentListLine() : QString();
    case rdstDB:
        break;
    }
    if (!FDataset)
        return QString();
    const TField& Field = FDataset->FieldByName(FieldName);
    QString Value = Field.AsString();
    // ADO pads fixed-width texts with blanks; the report may ask for them to be dropped.
    if ((Field.DataType() == ftString || Field.DataType() == ftWideString) && FReport &&
        FReport->ReportOptions()->TrimTrailingSpaces() && GetDatasetDbEngine(FDataset) == dbtADO) {
        // Only blanks at the end go, not tabs or leading blanks: "ab  " shrinks from 4 to 2
        // characters, and a text of blanks alone becomes empty.
        qsizetype End = Value.size();
        while (End > 0 && Value.at(End - 1) == u' ')
            --End;
        Value.truncate(End);
    }
    return Value;
}

QString TkmReportDataOptions::DatasetFieldHexStringVal(const QString& FieldName) const
{
    if (FDataSourceType != rdstDB || !FDataset)
        return QString();
    return BytesToHexStr(FDataset->FieldByName(FieldName).AsBytes());
}

bool TkmReportDataOptions::DatasetFieldBooleanVal(const QString& FieldName) const
{
    if (FDataSourceType != rdstDB || !FDataset)
        return false;
    return FDataset->FieldByName(FieldName).AsBoolean();
}

double TkmReportDataOptions::DatasetFieldFloatVal(const QString& FieldName) const
{
    switch (FDataSourceType) {
    case rdstFileSystem: {
        const int Index = FixedFieldIndex(FieldName, FDataSourceType);
        const TStringArray* Row = CurrentListingRow();
        if (!Row)
            return 0;
        // Listing values are stored as text and parsed on each call. An unknown name (-1), the
        // path, the name and the type all fall to the default and give 0.
        switch (Index) {
        case lfMark:
        case lfSize: return double(StrToInt64(Row->value(Index)));
        case lfLastModified:
        case lfCreated:
        case lfLastAccessed: return StrToDateTime(Row->value(Index));
        default: return 0;
        }
    }
    case rdstTextFile:
    case rdstList:
        return 0;
    case rdstDB:
        break;
    }
    if (!FDataset)
        return 0;
    const TField& Field = FDataset->FieldByName(FieldName);
    // Null also reads as 0, so callers who must tell it from a real zero need DatasetFieldIsNull.
    if (Field.IsNull())
        return 0;
    // Date and time fields are returned as the date-time number, in line with the listing's date
    // columns.
    switch (Field.DataType()) {
    case ftDate: case ftTime: case ftDateTime: case ftTimeStamp: case ftOraTimeStamp:
        return Field.AsDateTime();
    default:
        return Field.AsFloat();
    }
}

TFieldType TkmReportDataOptions::DatasetFieldDataType(const QString& FieldName) const
{
    if (FDataSourceType != rdstDB)
        return GetReportDataSourceFieldType(FieldName, FDataSourceType);
    if (!FDataset)
        return ftUnknown;
    return FDataset->FieldByName(FieldName).DataType();
}

// Overwrites all three outputs through separate lookups, so the current record must stay put
// meanwhile. A database source without a dataset gives true, an empty string and ftUnknown.
void TkmReportDataOptions::GetDatasetFieldInfo(const QString& FieldName, QString& Value, bool& IsNull,
                                               TFieldType& DataType) const
{
    IsNull = DatasetFieldIsNull(FieldName);
    Value = DatasetFieldStringVal(FieldName);
    DataType = DatasetFieldDataType(FieldName);
}
