#pragma once
// The XLS report exporter: the texts and check boxes inside bands as a minimal BIFF8 workbook
// of one worksheet (BLANK, NUMBER and LABEL cells; see kmBiff) that spreadsheet programs open
// as an XLS file. Rows follow the snapped lines of the cell grid, one after another without empty rows
// between pages; gaps in a row are BLANK cells. A text that reads as a number (decimal point
// ".", or an integer in hexadecimal) becomes a NUMBER cell, check boxes "TRUE" or "FALSE".
//
// A worksheet holds rows 0..65535 and columns 0..255: a report that needs more stops with an
// error instead of wrapping round. Two objects that fall on the same cell do not overwrite
// each other: the later one goes to the next free cell of the row. A text longer than one
// record holds is cut at a character boundary to the record's limit.
#include "kmBiff.h"
#include "kmReportExportBase.h"

class TkmReportExportXls : public TkmReportExport {
public:
    explicit TkmReportExportXls(TKMReport* AReport);

    // The largest data part of a record, and of a LABEL's text within it.
    static constexpr qint32 MaxRecordData = kmBiff::MaxRecordData;
    static constexpr qint32 MaxLabelBytes = kmBiff::MaxLabelBytes;
    static constexpr qint32 MaxRows = kmBiff::MaxRows;
    static constexpr qint32 MaxCols = kmBiff::MaxCols;

protected:
    void BeginExport() override;
    void EndExport() override;
    void OpenRow() override;
    void WriteObject(TKMPrintable* Obj, bool OutsideBand, QRect& R, const TkmCellPos& Position) override;
    TStringArray GetAllowedClasses() override;

private:
    void WriteRecord(const QByteArray& Record);
    void WriteBlank();
    void WriteNumber(double Value);
    void WriteLabel(const QString& Text);
    void CheckCell() const;

    // Whether a value has been written into the current row, at FCurCol.
    bool FRowHasValue = false;
};
