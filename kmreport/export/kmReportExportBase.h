#pragma once
// The base of the report exporters. An exporter works on a report that has been formatted into
// its page stream: it reads the cell positions of the printed objects, snaps them to a grid of
// cells and lays them out in columns and rows, then visits the pages of the requested range
// and, on each page, the objects in row-then-column order (or in stored order without
// SortObjects). Each object is re-created from its page record and handed to WriteObject,
// which a format overrides. The base writes nothing itself; it offers the target file stream
// and the text-encoding services to the formats.
//
// One exporter serves one export: create it over a formatted report, set its properties, call
// Execute, free it.
#include "kmReportCellPos.h"
#include "kmTypes_Fields.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringConverter>

#include <functional>
#include <memory>

class QIODevice;
class QObject;
class TKMPrintable;
class TKMReport;

// The export formats, stored as one byte (0..11).
enum TkmReportExportType : quint8 {
    retNone,
    retStt,
    retPdf,
    retXlsx,
    retHtml,
    retXls,
    RetText,
    retBmp,
    retPng,
    retJpeg,
    retGif,
    retEmf
};

// Fired after each exported page: pages done so far and pages of the range.
using TReportExportAfterWritePageEvent = std::function<void(QObject* Sender, qint32 aPagesDone, qint32 aPageCount)>;

// Page progress reaches ReportExportAfterWritePage with the exporter itself as Sender.
class TkmReportExport : public QObject {
    Q_OBJECT
public:
    explicit TkmReportExport(TKMReport* AReport);
    virtual ~TkmReportExport();
    TkmReportExport(const TkmReportExport&) = delete;
    TkmReportExport& operator=(const TkmReportExport&) = delete;

    // The whole export; true when it ran to the end. Errors raise.
    bool Execute();

    QString FileName;
    QString Encoding;
    qint32 HorzCellDiff = 12;
    qint32 VertCellDiff = 8;
    QString LineSeparator = QStringLiteral("\r\n");
    // Keep every page's page header, page footer and column header objects in the grid.
    bool SeparatePages = false;
    bool SuppressBlankRows = false;
    bool SuppressBlankCols = false;
    bool CollapseBlankCols = false;
    bool CollapseBlankRows = false;
    bool AdjustCellBounds = false;
    // BeginExport creates FileName as the target stream.
    bool UseBaseStream = true;
    // 1-based and inclusive; both below 1 for all pages.
    qint32 PageStart = -1;
    qint32 PageEnd = -1;
    // Sort the positions and visit a page's objects in row-then-column order.
    bool SortObjects = true;
    bool CalculateColumnAndRowPositions = true;
    TReportExportAfterWritePageEvent ReportExportAfterWritePage;

    TKMReport* Report() const { return FReport; }
    // The grid's positions (from BeginExport to EndExport).
    const TkmReportCellPositions* CellCoords() const { return FCellCoords.get(); }

protected:
    virtual void OpenRow();
    virtual void CloseRow();
    virtual void BeginExport();
    virtual void EndExport();
    virtual void BeginPage(qint32 PageNum);
    virtual void EndPage();
    virtual void WriteObject(TKMPrintable* Obj, bool OutsideBand, QRect& R, const TkmReportCellPosition& Position);
    virtual TStringArray GetAllowedClasses();

    void ExportPage(qint32 PageNum);

    // Text output services.
    void SelectEncoding();
    void WritePreamble();
    void WriteStr(QIODevice& Stream, const QString& S);
    void WriteLine(QIODevice& Stream, const QString& S);
    void ClearCellCoords();

    // The object of a page record whose kind field lies at StreamPos, read in its reading
    // state; Visible receives its visibility and R its rectangle in page pixels.
    std::unique_ptr<TKMPrintable> ReadObjectAt(quint32 StreamPos, qint32& Kind, QRect& R, bool& Visible,
                                               bool BandAsBand);

    std::unique_ptr<QIODevice> FStream;
    // The chosen text encoding; System stands for the system's 8-bit code page.
    QStringConverter::Encoding FEncodingObj = QStringConverter::System;
    bool FAnsiEncoding = true;
    // Seven-bit text: FEncodingObj is Latin-1 and every character above 127 is written as "?".
    bool FAsciiEncoding = false;
    TIntArray FColumnPositions;
    TIntArray FRowPositions;
    std::unique_ptr<TkmReportCellPositions> FCellCoords;
    qint32 FCurrentPageSize = 0;
    qint32 FCurRow = -1;
    qint32 FCurCol = -1;
    qint32 FColCount = 0;
    qint32 FRowCount = 0;
    qint32 FPreviousTop = -10000;
    qint32 FBandIndex = -1;
    qint32 FPreviousBandIndex = -1;
    bool FInBand = false;
    // The effective page range of Execute.
    qint32 FFirstPage = 1;
    qint32 FLastPage = 0;

private:
    void LocatePageAnchors();
    void BuildCellGrid();
    void ScanPageObjects();

    TKMReport* FReport;
    // The grid's positions by page, in list order (built at the first page).
    QHash<qint32, QList<const TkmReportCellPosition*>> FPagePositions;
    TStringArray FAllowedClasses;
    QString FReportEngineVersion;
};
