/*
 * Leads from a mapping or an output cell to its source field, and shapes values for the formats: a
 * blob becomes a picture, a text gets a fixed width. FindMappingField resolves a source name
 * through the grid before the data set, while ExportCellField goes by cell position. A null field
 * is an ordinary result, and ExportCellType then falls back to the type in the export's cell
 * parameters.
 */
#include "kmExportCells.h"

#include "KMStrUtils.h"
#include "kmDBDataSet.h"
#include "kmExport.h"
#include "KMTblUtils.h"
#include "kmMiscUtils.h"

#include <QBuffer>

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
        // The name is tried with its quotes first, so a column whose name really contains them
        // wins.
        if (C < 0 && Quoted)
            C = Grid->ColIndexByName(StripDoubleQuotes(N));
        if (C >= 0) {
            const QString F = Grid->ColumnFieldName(C);
            // A grid column without a field ends the search with null, even with Raise.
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

TFieldType ExportCellType(const TKMExport& Export, const TField* CellField)
{
    return CellField ? CellField->DataType() : Export.CellParams().DataType;
}

// FileData and Kind are set only when a picture is returned; otherwise they keep the caller's
// values.
QImage ExportFieldPicture(const TField* Field, QByteArray* FileData, TGraphicFileKind* Kind)
{
    if (!Field || Field->IsNull() || !IsBinaryBlobFieldType(Field->DataType()))
        return QImage();
    QByteArray Bytes = Field->AsBytes();
    if (Bytes.size() <= 1)
        return QImage();
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::ReadOnly);
    if (DetectStreamContent(&Buffer) != sckUnknown)
        return QImage();
    qint32 HeaderSize = 0;
    const std::optional<TGraphicFileKind> Found = GetGraphicClassOfStream(Buffer, HeaderSize);
    if (!Found)
        return QImage();
    // HeaderSize bytes precede the picture and are left out of both the decoding and FileData.
    const QByteArray Data = Bytes.mid(HeaderSize);
    QImage Image;
    // A metafile is not decoded, so it leaves Image null and yields no picture.
    if (*Found != gfkMetafile)
        Image.loadFromData(Data);
    if (Image.isNull())
        return QImage();
    if (FileData)
        *FileData = Data;
    if (Kind)
        *Kind = *Found;
    return Image;
}

// Width counts code points, so a surrogate pair is one character and is not split. With Width 4,
// "ab" gains two blanks; with Width 0 or less, the result is empty.
QString FitToCharWidth(const QString& Text, qint32 Width)
{
    qint32 Chars = 0;
    qsizetype I = 0;
    while (I < Text.size() && Chars < Width) {
        I += (Text.at(I).isHighSurrogate() && I + 1 < Text.size() && Text.at(I + 1).isLowSurrogate()) ? 2 : 1;
        ++Chars;
    }
    if (I < Text.size())
        return Text.left(I);
    return Text + QString(qMax(0, Width - Chars), u' ');
}
