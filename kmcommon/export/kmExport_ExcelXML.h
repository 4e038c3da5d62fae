#pragma once
// Excel 2003 XML (SpreadsheetML) export: one workbook with a style table and worksheets
// "Sheet1", "Sheet2", ..., a bold title row of the target names, one spreadsheet row per
// DestCols records and typed cells; a new worksheet begins when one would exceed SheetRowCount
// rows. Several tables written into one file share the workbook.
#include "kmExport.h"

class TKMExport2ExcelXML : public TKMExport {
    Q_OBJECT
    Q_PROPERTY(qint32 SheetRowCount READ SheetRowCount WRITE SetSheetRowCount)
    KM_DEFAULT(SheetRowCount, 80000)
public:
    Q_INVOKABLE explicit TKMExport2ExcelXML(QObject* Parent = nullptr);

    QString GetDescription() const override { return QStringLiteral("Excel XML"); }
    qint32 SheetRowCount() const { return FSheetRowCount; }
    // 0 or less stands for 80000.
    void SetSheetRowCount(qint32 V);

    void SeekAppendPosition(QIODevice* AStream) override;
    void WriteHeader() override;
    void WriteFooter() override;
    void WriteTitle() override;
    void WriteRowData(bool NoFlush, qint32 RowIndex, bool CountRow) override;
    void WriteCell(int Column, qint32 MappingIndex, bool IsTotals) override;
    void WriteWatermark(const QString& AText, TWatermarkType AType, qint32 AColor) override;

    void WriteTableTitle(const QString& Title);
    QString GetCellStyleID(TFieldType DataType) const;
    qint32 SheetNumber() const { return FSheetCount; }

private:
    qint32 FSheetRowCount = 80000;
    qint32 FRowCount = 0;
    qint32 FSheetCount = 1;
};
