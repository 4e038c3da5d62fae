#pragma once
// XLS export: the rows as a BIFF8 workbook of one worksheet (see kmBiff; one record per cell,
// every cell at XF index 0). Integers become RK records (NUMBER outside the RK range), floats
// NUMBER records, nulls BLANK records and everything else LABEL records with the driver's
// text. DestCols records share one sheet row. A worksheet holds 65536 rows and 256 columns: an
// export that needs more stops with an error instead of wrapping round and overwriting cells.
// Appending to an existing sheet (and the later tables of several written into one file)
// continues that sheet below its last row; a run that fails while appending still leaves the
// file ending with its end record.
#include "kmExport.h"

class TKMExport2XLS : public TKMExport {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TKMExport2XLS(QObject* Parent = nullptr);

    QString GetDescription() const override { return QStringLiteral("Excel"); }

    void ExportToFile(const QString& FileName) override;
    void ExportToStream(QIODevice* AStream) override;
    void SeekAppendPosition(QIODevice* AStream) override;
    void WriteHeader() override;
    void WriteFooter() override;
    void WriteTitle() override;
    void WriteRowData(bool NoFlush, qint32 RowIndex, bool CountRow) override;
    void WriteCell(int Column, qint32 MappingIndex, bool IsTotals) override;
    void RestoreStatistics() override;

    // The position of the next cell (0-based).
    qint32 CurrentRow() const { return FRow; }
    qint32 CurrentCol() const { return FCol; }

    void WriteTextCell(const QString& AValue);
    void WriteBlankCell();
    void WriteNumberCell(double Value);
    void WriteIntegerCell(qint64 Value);

private:
    void CheckCell() const;
    // Continues the worksheet already in AStream: the new cells replace its end record and
    // start on the row after its last cell; the file is refused when it is not such a sheet.
    void ContinueWorksheet(QIODevice* AStream);
    qint64 FContinuedAt = -1;
    bool FEndWritten = false;
    // Rows appended to a worksheet-only file of the earlier form write its ANSI labels.
    bool FAnsiLabels = false;
    qint32 FCol = 0;
    qint32 FRow = 0;
    qint32 FCurrentDBRecordFirstCol = 0;
};
