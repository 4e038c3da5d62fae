#pragma once
// What the preview window and the warnings dialog share with the main window: the one report,
// the warnings of the last check, the command-line values of a run, and the main window's
// services behind an interface (the main window implements it), so that the preview does not
// depend on the main window's unit.
#include "KMReport_Types.h"
#include "kmReportExport.h"

#include <QRect>
#include <QString>

class TKMReport;
class TCustomImageList;

// The one report the main window edits.
extern TKMReport* MainReport;
// The warnings of the last check before a preview.
extern TWarningDescrs ReportWarnings;
// How many exports have written their file in this program run: the export tab tells from it
// whether the run it started wrote one.
extern qint32 ExportFilesWritten;
// The calls of obsolete functions whose replacement the user ignored in the current run (empty
// when none were ignored): a run that then fails names them in its error message.
extern TPropertyChangeParams IgnoredObsoleteFunctions;

// The command-line values (initialised by the main window's creation, filled by ProcessParams).
extern bool CmdLineRun;
extern bool CmdPrint;
extern bool CmdCloseWhenDone;
extern bool CmdStretch;
extern bool CmdReadOnly;
extern qint32 CmdDuplexMode;
extern QString CmdPrinterName;
extern QString CmdPaperSize;
extern QString CmdPaperSource;
extern qint32 CmdPrinterCopies;
extern QString CmdStaticPassword;

class TPreviewHost {
public:
    virtual ~TPreviewHost() = default;
    // Set while a preview formats or prints; cleared to stop the run at its next page.
    virtual bool& FormatOkFlag() = 0;
    virtual void SetPreviewFormatting(bool Value) = 0;
    // The pictures of the buttons and menus.
    virtual TCustomImageList* ButtonImages() const = 0;
    // The frame of the main window (the placement check of a separate preview).
    virtual QRect HostFrame() const = 0;
    // The report file selected in the repository.
    virtual QString ReportFile() const = 0;
    // The settings "Close dataset after formatting", "Stretch printing" and "Show report
    // warnings".
    virtual bool CloseDatasetAfterFormatting() const = 0;
    virtual bool StretchPrinting() const = 0;
    virtual void SetStretchPrinting(bool Value) = 0;
    virtual bool ShowReportWarnings() const = 0;
    virtual void SetShowReportWarnings(bool Value) = 0;
    // Services: closing the report's data set, the printer of a print run, the end of a
    // command-line print, "/closewhendone", and the designer command of an embedded preview.
    virtual void CloseDataSet() = 0;
    virtual bool ApplyPrinterOptions() = 0;
    virtual void CommandLinePrintDone(bool Printed) = 0;
    virtual void CloseWhenDone() = 0;
    virtual void ShowTemplate() = 0;
    // The pictures of the export formats, one per export type code from the prepared report
    // (code 1) on, at the code minus 1.
    virtual TCustomImageList* ExportImages() const = 0;
    // The main window's find dialog for the preview: its replace dialog closes and the find
    // dialog shows with the direction buttons disabled; its Find Next then searches the preview
    // (TPreviewFrm::NFindNextClick) while the preview shows.
    virtual void ShowPreviewFindDialog() = 0;
    // The find dialog's text (empty when nothing was entered) and its options.
    virtual QString FindDialogText(bool& Down, bool& MatchCase, bool& WholeWord) const = 0;
    // A file was written into Folder: the repository grid shows it when Folder is the folder of
    // the repository in use.
    virtual void FileWrittenToFolder(const QString& Folder) = 0;
    // A new preview run of the main report that exports to FileName in the given format when it
    // has formatted (the export tab's request).
    virtual void RunExportPreview(TkmReportExportType ExpType, const QString& FileName) = 0;
    // Done of Total pages of an export were written (every export of a preview).
    virtual void ExportPageWritten(qint32 Done, qint32 Total)
    {
        (void)Done;
        (void)Total;
    }
};

// The main window while it exists (null otherwise: tests and tools run the preview alone).
extern TPreviewHost* PreviewHost;
