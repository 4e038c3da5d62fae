#pragma once
// What the format classes ask about the cell being written: the source field of a mapping
// (through the grid's column when the export runs over a grid) and the type by which the
// cell's text is written (the cell's own type for expressions and totals, else the field's).
#include "kmGraphicUtils.h"
#include "kmTypes_Fields.h"

#include <QImage>

class TKMExport;
class TField;
class TFieldMapping;
class TDataSet;
class IKMExportGrid;

// The field of a mapping's source: the field of the grid column named by the source name with
// a grid (or, without such a column, the data set's field), else the data set's field of that
// name; a name enclosed in double quotes is tried without them too. Nullptr for an expression,
// or when there is none and Raise is false; with Raise the data set's field-not-found error.
const TField* ExportMappingField(const TKMExport& Export, const TFieldMapping& Mapping, bool Raise);
const TField* FindMappingField(IKMExportGrid* Grid, TDataSet* DS, const TFieldMapping& Mapping, bool Raise);
// The field of the cell being written (Column: the grid column, -1 without one); nullptr for
// expressions and totals.
const TField* ExportCellField(const TKMExport& Export, int Column, qint32 MappingIndex, bool IsTotals);
// The type of the cell being written: the type of its field (CellField, as ExportCellField
// gives it), else the cell's own.
TFieldType ExportCellType(const TKMExport& Export, const TField* CellField);

// Text fitted to a fixed width of Width characters (a character outside the basic plane counts
// once, not as its two UTF-16 units): cut after Width characters, never between the halves of
// a pair, or filled with spaces.
QString FitToCharWidth(const QString& Text, qint32 Width);

// The picture that a binary blob field holds: the field's bytes when they are no text document
// and start with a known picture signature (behind the 8-byte picture header of database blob
// fields when there is one). FileData receives the picture file's bytes and Kind its kind; a
// null image when the field is null, of another type or holds no readable picture.
QImage ExportFieldPicture(const TField* Field, QByteArray* FileData = nullptr, TGraphicFileKind* Kind = nullptr);
