#pragma once
// The base of the report exporters. An exporter works on a report that has been formatted into
// its page stream: it reads the cell positions of the printed objects, snaps them to a grid of
// cells and lays them out in columns and rows, then visits the pages of the requested range
// and, on each page, the objects in row-then-column order (or in stored order without
// SortObjects). Each object is re-created from its page record and handed to WriteObject,
// which a format overrides. The base writes nothing itself; it offers the target file stream
// and the text-encoding services to the formats.
//
// Positions are plain values. An exporter that neither sorts nor lays out a grid reads them
// from the stored block page by page (only an index of where each page's records lie is kept),
// so that its memory does not grow with the report; the others hold the whole list, which the
// grid spans.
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
// A page range with a bound below 1 stands for every page: both bounds become -1, the form
// the page filters read as "all pages". A range with both bounds at least 1 is left as it is.
void NormalizeExportPageRange(qint32& PageStart, qint32& PageEnd);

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
    // 1-based and inclusive; a bound below 1 means all pages.
    qint32 PageStart = -1;
    qint32 PageEnd = -1;
    // Sort the positions and visit a page's objects in row-then-column order.
    bool SortObjects = true;
    bool CalculateColumnAndRowPositions = true;
    TReportExportAfterWritePageEvent ReportExportAfterWritePage;

    TKMReport* Report() const { return FReport; }

protected:
    virtual void OpenRow();
    virtual void CloseRow();
    virtual void BeginExport();
    virtual void EndExport();
    virtual void BeginPage(qint32 PageNum);
    virtual void EndPage();
    virtual void WriteObject(TKMPrintable* Obj, bool OutsideBand, QRect& R, const TkmCellPos& Position);
    virtual TStringArray GetAllowedClasses();

    // One page: BeginPage, each of its objects re-created from its record and handed to
    // WriteObject, EndPage, then the progress event.
    virtual void ExportPage(qint32 PageNum);
    void NotifyPageWritten(qint32 PageNum);
    // Every position of the export in list order (from BeginExport to EndExport), for an
    // exporter that must see each object before the first page is written.
    void ForEachPosition(const std::function<void(const TkmCellPos&)>& Visit);

    // Text output services.
    void SelectEncoding();
    void WritePreamble();
    void WriteStr(QIODevice& Stream, const QString& S);
    void WriteLine(QIODevice& Stream, const QString& S);
    void ClearCellCoords();

    // The object of a page record whose kind field lies at StreamPos, read in its reading
    // state; Visible receives its visibility and R its rectangle in page pixels. The object
    // belongs to the export and stays valid until the next call: texts and bands are read into
    // one object of their class each, as every record of theirs sets every value they hold.
    TKMPrintable* ReadObjectAt(quint32 StreamPos, qint32& Kind, QRect& R, bool& Visible, bool BandAsBand);

    std::unique_ptr<QIODevice> FStream;
    // The chosen text encoding; System stands for the system's 8-bit code page.
    QStringConverter::Encoding FEncodingObj = QStringConverter::System;
    bool FAnsiEncoding = true;
    // Seven-bit text: FEncodingObj is Latin-1 and every character above 127 is written as "?".
    bool FAsciiEncoding = false;
    TIntArray FColumnPositions;
    TIntArray FRowPositions;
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
    // The objects that ReadObjectAt reads records into: a text and a band kept from one record
    // to the next, any other object made for its record.
    std::unique_ptr<TKMPrintable> FReadText, FReadBand, FReadOther;
    // A stretch of the stored block's records that lie on one page: the index of the first and
    // how many follow.
    struct TRecordRun {
        qint64 First;
        qint64 Count;
        qint32 Page;
    };

    void LocatePageAnchors();
    void BuildCellGrid();
    void IndexStoredPages();
    // Every record of the stored block, in order, handed to Visit with its index; the number of
    // records. Sets FStoredWithBandIndex.
    qint64 ReadStoredBlock(const std::function<void(qint64, const TkmCellPos&)>& Visit);
    void ScanPageObjects();
    // This page's positions in list order.
    void PagePositions(qint32 PageNum, TkmCellPosList& Out);
    // Appends the allowed positions of one run of the stored block to Out.
    void ReadRun(const TRecordRun& Run, kmCellGrid::TKindFilter& Kinds, TkmCellPosList& Out);
    void ClearPositions();

    TKMReport* FReport;
    TStringArray FAllowedClasses;
    QString FReportEngineVersion;
    // Without a grid and with a stored block: where each page's records lie.
    bool FStreamed = false;
    bool FStoredWithBandIndex = false;
    qint64 FStoredRecordsStart = 0;
    std::vector<TRecordRun> FRuns;                    // in block order
    QHash<qint32, std::vector<qint32>> FPageRuns;     // a page's runs (indexes in FRuns)
    // Otherwise the whole list, and its indexes ordered by page (list order within a page).
    TkmCellPosList FPositions;
    std::vector<qint32> FByPage;
};
