// Fields of the report's current record, for every kind of data source.
#include "KMReport_DataOptions.h"

#include "KMReport.h"
#include "KMReport_Routines.h"
#include "kmDBFields.h"
#include "kmDBDataSet.h"

#include <QFileInfo>

namespace {

// The column of a file listing row that a fixed field reads; -1 for the derived fields.
int ListingColumn(const QString& FieldName)
{
    static const char* const Names[] = {"FileFolderMark", "FullPath", "ItemSize", "ItemLastModified",
                                        "ItemCreated", "ItemLastAccessed"};
    for (int K = 0; K < 6; ++K)
        if (FieldName.compare(QLatin1String(Names[K]), Qt::CaseInsensitive) == 0)
            return K;
    return -1;
}

} // namespace

void TkmReportDataOptions::GetDatasetFieldList(QStringList& List) const
{
    if (FDataSourceType != rdstDB) {
        GetReportDataSourceFieldNames(List, FDataSourceType);
        return;
    }
    if (FDataset) {
        const TFieldDefs& Defs = FDataset->FieldDefs();
        for (int K = 0; K < Defs.Count(); ++K)
            List << Defs[K].Name();
    }
}

bool TkmReportDataOptions::DatasetFieldUnknown(const QString& FieldName) const
{
    QStringList Names;
    GetDatasetFieldList(Names);
    return !Names.contains(FieldName, Qt::CaseInsensitive);
}

bool TkmReportDataOptions::DatasetFieldIsNull(const QString& FieldName) const
{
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
    const qint32 Row = FReport ? FReport->RecNo() : 0;
    switch (FDataSourceType) {
    case rdstTextFile:
    case rdstList:
        if (FieldName.compare(QLatin1String("ListItem"), Qt::CaseInsensitive) != 0 || !FDataList ||
            Row < 0 || Row >= FDataList->size())
            return QString();
        return FDataList->at(Row);
    case rdstFileSystem: {
        if (Row < 0 || Row >= FFileFolderList.size())
            return QString();
        const TStringArray& Cells = FFileFolderList.at(Row);
        auto Cell = [&Cells](int K) { return K < Cells.size() ? Cells.at(K) : QString(); };
        const int Column = ListingColumn(FieldName);
        if (Column >= 0)
            return Cell(Column);
        const QFileInfo Info(Cell(1));
        if (FieldName.compare(QLatin1String("ItemName"), Qt::CaseInsensitive) == 0)
            return Info.fileName();
        if (FieldName.compare(QLatin1String("ItemType"), Qt::CaseInsensitive) == 0) {
            const QString Name = Info.fileName();
            const qsizetype Dot = Name.lastIndexOf(QLatin1Char('.'));
            return Dot < 0 ? QString() : Name.mid(Dot + 1).toUpper();
        }
        return QString();
    }
    case rdstDB: break;
    }
    if (!FDataset)
        return QString();
    return FDataset->FieldByName(FieldName).AsString();
}

TFieldType TkmReportDataOptions::DatasetFieldDataType(const QString& FieldName) const
{
    if (FDataSourceType != rdstDB)
        return GetReportDataSourceFieldType(FieldName, FDataSourceType);
    if (!FDataset)
        return ftUnknown;
    return FDataset->FieldByName(FieldName).DataType();
}
