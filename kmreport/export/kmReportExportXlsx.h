#pragma once
// The XLSX report exporter: all exported pages go into one sheet "Sheet1", one page below the
// other, on the grid of columns and rows that the base computes. Each text object becomes a
// cell with its font, colours, frame and alignment; pictures, shapes and check boxes become
// pictures anchored in their cells (check boxes can be Boolean cells instead); a band gives its
// background and frame to the rows it covers; an object over several grid cells becomes a
// merged range. A page's rows are collected in a table, completed at the end of the page
// (merged outlines, band fills, band borders) and only then handed to the document.
//
//     TkmReportExportXlsx X(&Report);
//     X.FileName = "report.xlsx";
//     X.Execute();   // raises when the file cannot be written
#include "kmReportExportBase.h"
#include "kmXlsx.h"

#include <memory>

class TKMPrintable;

class TkmReportExportXlsx : public TkmReportExport {
public:
    explicit TkmReportExportXlsx(TKMReport* AReport);
    ~TkmReportExportXlsx() override;

    // Check boxes as pictures; when false, as Boolean cells with "1" or "0".
    bool CheckboxesAsImages = true;

    // The document, for a caller that sets its properties (Creator, Company) before Execute.
    TkmXlsxDocument& Document() { return *FDoc; }

protected:
    void OpenRow() override;
    void CloseRow() override;
    void BeginExport() override;
    void EndExport() override;
    void BeginPage(qint32 PageNum) override;
    void EndPage() override;
    void WriteObject(TKMPrintable* Obj, bool OutsideBand, QRect& R, const TkmCellPos& Position) override;

private:
    struct TPageInfo {
        qint32 FirstRow = -1;
        qint32 LastRow = -1;
        qint32 FirstMergeCellsIndex = -1;
        qint32 LastMergeCellsIndex = -1;
    };

    void AddEmptyCell();
    void AddEmptyRow();
    void AddMergedRange(qint32 Row1, qint32 Col1, qint32 Row2, qint32 Col2);
    void ApplyMergedBorders();
    void ApplyBandStyles();
    qint32 GridRowHeight() const;
    QImage ObjectPicture(TKMPrintable* Obj) const;

    std::unique_ptr<TkmXlsxDocument> FDoc;
    bool FRowOpened = false;
    qint32 FLastBandStyleIndex = 0;
    qint32 FLastBandNumber = -1;
    QList<TPageInfo> FPageInfos;
    TXlsxTableRows FPageTableRows;
};

// The border of an object's frame: for each side whose bit is set (1 left, 2 right, 4 top,
// 8 bottom) the style of its pen, none for the clear pen or a width of 0; the colour is the
// object's line colour.
TXlsxBorderStyle FrameToXlsxBorderStyle(const TKMPrintable* Obj);
