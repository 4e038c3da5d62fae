#include "kmExportCells.h"

#include "KMStrUtils.h"
#include "kmDBDataSet.h"
#include "kmExport.h"

const TField* ExportMappingField(const TKMExport& Export, const TFieldMapping& Mapping, bool Raise)
{
    return FindMappingField(Export.DBGrid(), Export.SrcDataset(), Mapping, Raise);
}

const TField* FindMappingField(IKMExportGrid* Grid, TDataSet* DS, const TFieldMapping& Mapping, bool Raise)
{
    if (Mapping.SrcIsExpression() || !DS)
        return nullptr;
    const QString N = Mapping.SrcFieldName();
    const bool Quoted = N.size() > 1 && IsQuotedWith(N, u'"');
    if (Grid) {
        int C = Grid->ColIndexByName(N);
        if (C < 0 && Quoted)
            C = Grid->ColIndexByName(StripDoubleQuotes(N));
        if (C >= 0) {
            const QString F = Grid->ColumnFieldName(C);
            if (F.isEmpty())
                return nullptr;
            return Raise ? &DS->FieldByName(F) : DS->FindField(F);
        }
    }
    const TField* F = DS->FindField(N);
    if (!F && Quoted)
        F = DS->FindField(StripDoubleQuotes(N));
    if (!F && Raise)
        return &DS->FieldByName(N);
    return F;
}

const TField* ExportCellField(const TKMExport& Export, int Column, qint32 MappingIndex, bool IsTotals)
{
    if (IsTotals || MappingIndex < 0 || MappingIndex >= Export.Mappings()->Count())
        return nullptr;
    const TFieldMapping* M = Export.Mappings()->GetItem(MappingIndex);
    if (M->SrcIsExpression())
        return nullptr;
    TDataSet* DS = Export.SrcDataset();
    if (!DS)
        return nullptr;
    if (Export.DBGrid() && Column >= 0)
        return DS->FindField(Export.DBGrid()->ColumnFieldName(Column));
    // The driver stores the field name that the source name resolved to.
    return DS->FindField(M->SrcFieldName());
}

TFieldType ExportCellType(const TKMExport& Export, int Column, qint32 MappingIndex, bool IsTotals)
{
    if (IsTotals)
        return Export.CellParams().DataType;
    if (MappingIndex >= 0 && MappingIndex < Export.Mappings()->Count()
        && Export.Mappings()->GetItem(MappingIndex)->SrcIsExpression())
        return Export.CellParams().DataType;
    const TField* F = ExportCellField(Export, Column, MappingIndex, IsTotals);
    return F ? F->DataType() : Export.CellParams().DataType;
}
