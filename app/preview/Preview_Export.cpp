// The preview's export commands: the export menu items ask the export options dialog for the
// format's options and the file, and the formatted report is exported by the engine's exporters
// with the options kept in the program settings.
#include "ExpOptions.h"
#include "KMReport.h"
#include "Prompt.h"
#include "TStatusBar.h"
#include "kmPreviewHost.h"
#include "kmProgramSettings.h"
#include "kmException.h"
#include "kmFormUtils.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmReportExport.h"
#include "kmReportRepository.h"
#include "repview.h"

#include <QFileInfo>
#include <QUrl>

namespace {

QString Text(qint32 Id, const char* Default) { return GetLangStrDef(Id, QString::fromUtf8(Default)); }

} // namespace

TkmReportExportType TPreviewFrm::ExportTypeOfTag(qint32 Tag)
{
    switch (Tag) {
    case 10: return retStt;
    case 3: return retPdf;
    case 4: return retXlsx;
    case 1: return retHtml;
    case 2: return retXls;
    case 20: return retBmp;
    case 25: return retPng;
    case 22: return retJpeg;
    case 24: return retGif;
    case 23: return retEmf;
    default: return RetText;
    }
}

void TPreviewFrm::ConnectExportItems()
{
    for (TkmMenuItem* I : {NSTT, NPDF, NXLSX, NHTML, NXLS, NText, NBMP, NPNG, NJPG, NGIF, NEMF})
        connect(I, &QAction::triggered, this, [this, I] { NTextClick(I); });
}

void TPreviewFrm::NTextClick(QObject* Sender)
{
    // Nothing is exported while the report formats.
    if (Formatting || InFormatPages() || !Sender)
        return;
    QPointer<TPreviewFrm> Self(this);
    SetTopBand(false);
    const TkmReportExportType Code = ExportTypeOfTag(Sender->property("Tag").toInt());
    QString FileName;
    TCustomImageList* Images = PreviewHost ? PreviewHost->ExportImages() : nullptr;
    if (ShowExportOptions(this, Code, false, Images, FileName, nullptr) && !FileName.trimmed().isEmpty() && Self) {
        ExportReport(Code, FileName);
        // A prepared report written into the folder of the current repository shows in its grid.
        if (Code == retStt && PreviewHost)
            PreviewHost->FileWrittenToFolder(QFileInfo(FileName).absolutePath());
    }
    if (Self && PreviewFrm)
        SetTopBand(true);
}

void TPreviewFrm::ExportProgress(QObject* /*Sender*/, qint32 Done, qint32 Total)
{
    ++ExportProgressCount;
    TaskbarProgressSet(Done, Total);
    if (PreviewHost)
        PreviewHost->ExportPageWritten(Done, Total);
}

void TPreviewFrm::ExportReport(TkmReportExportType FileType, const QString& FileName)
{
    if (!MainReport)
        return;
    StatusBar->SetPanelText(0, Text(912, "Exporting..."));
    StatusBar->repaint();
    TaskbarProgressStart();
    ExportProgressCount = 0;

    // The range stored by the dialog is for this run only; a run without the dialog (a
    // command-line export) exports every page.
    const bool Chosen = ExportPageRangeChosen;
    ExportPageRangeChosen = false;
    const qint32 Count = MainReport->PageCount();
    qint32 Start = 1, End = Count;
    if (Chosen) {
        if (Settings.ExportPageEnd == 0)
            Settings.ExportPageEnd = Count;
        Start = std::max(Settings.ExportPageStart, 1);
        End = Settings.ExportPageEnd;
    }

    bool Ok = false;
    const TReportExportAfterWritePageEvent Progress = [this](QObject* Sender, qint32 Done, qint32 Total) {
        ExportProgress(Sender, Done, Total);
    };
    // A range chosen before this run formatted (the export tab) may lie beyond its pages.
    if (Start > Count || End > Count || End < Start) {
        ShowPrompt(Text(40794, "The pages to export must lie within the report's pages."), MB_OK, MB_ICONERROR);
    } else {
        try {
            if (FileType >= retBmp && FileType <= retEmf)
                ExportPagesToImage(*MainReport, FileName, FileType, Settings.ExportSeparateFiles,
                                   Settings.ExportSeparatePages, Settings.ExportGrayScale, Start, End, Progress);
            else
                ::ExportReport(*MainReport, FileName, FileType, Settings.ExportSeparatePages,
                               Settings.ExportHorzCellDiff, Settings.ExportVertCellDiff, ExportDocTitle, ExportAuthor,
                               Settings.ExportTextSeparator.isEmpty() ? QChar(u'\t') : Settings.ExportTextSeparator.at(0),
                               Settings.ExportLineSeparator, Settings.ExportEncoding, Start, End,
                               Settings.ExportSuppressBlankRows, Settings.ExportSuppressBlankCols, Progress,
                               Settings.ExportTargetImageFormat, Settings.ExportLayout);
            Ok = true;
        } catch (const EAbort&) {
        } catch (const std::exception& E) {
            ShowPrompt(Text(27, "The report could not be exported.") + QStringLiteral("\r\n") +
                           Text(22, "The server answered:") + QStringLiteral("\r\n\r\n") + QString::fromUtf8(E.what()),
                       MB_OK, MB_ICONERROR);
        }
    }
    TaskbarProgressStop(Qt::ArrowCursor);
    StatusBar->SetPanelText(0, QString());
    if (!Ok)
        return;
    ++ExportFilesWritten;
    QString Done = Text(25, "The report was exported to the file %s.");
    const qsizetype At = Done.indexOf(QLatin1String("%s"));
    if (At >= 0)
        Done.replace(At, 2, FileName);
    ShowPrompt(Done, MB_OK, MB_ICONINFORMATION);
    Settings.LastExportType = FileType;
    if (Settings.ExportOpenFile && OpenUrl)
        OpenUrl(QUrl::fromLocalFile(FileName));
}
