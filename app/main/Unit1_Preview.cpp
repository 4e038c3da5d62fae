// Running reports from the main window: the preview (embedded in the preview tab or as a window
// of its own), the warnings before a preview, the printer of a run, and the command-line print.
#include "Unit1.h"

#include "KMButton.h"
#include "KMReport_Routines.h"
#include "PropReplaceFrm.h"
#include "Prompt.h"
#include "kmMenu.h"
#include "RepWarn.h"
#include "TControlAlign.h"
#include "kmLang.h"
#include "kmPrinter.h"
#include "kmPrinterUtils.h"
#include "kmReportPrinting.h"
#include "repview.h"

#include <QTabWidget>

TWarningDescrs ReportWarnings;
TPropertyChangeParams IgnoredObsoleteFunctions;
TPreviewHost* PreviewHost = nullptr;

bool TForm1::CloseDatasetAfterFormatting() const { return Settings.CloseDatasetAfterFormatting; }
bool TForm1::StretchPrinting() const { return Settings.StretchPrinting; }
void TForm1::SetStretchPrinting(bool Value) { Settings.StretchPrinting = Value; }
bool TForm1::ShowReportWarnings() const { return Settings.ShowReportWarnings; }
void TForm1::SetShowReportWarnings(bool Value) { Settings.ShowReportWarnings = Value; }

bool TForm1::CheckReportWarnings(const TWarningDescrs& WarningDescrs)
{
    ReportWarnings = WarningDescrs;
    // An unattended run never waits for a person: the warnings do not stop it.
    if (ReportWarnings.isEmpty() || !Settings.ShowReportWarnings || FUnattended)
        return true;
    QWidget* Owner = this;
    if (PreviewFrm && !PreviewFrm->Embedded())
        Owner = PreviewFrm;
    TRepWarnFrm Dlg(Owner);
    return Dlg.exec() == QDialog::Accepted;
}

void TForm1::ReportBeforePreview(const TWarningDescrs& WarningDescrs, bool& NeedAbort)
{
    if (!CheckReportWarnings(WarningDescrs))
        NeedAbort = true;
}

void TForm1::InstallReportHandlers(TKMReport* Report)
{
    Report->OnBeforePreview = [this](QObject*, const TWarningDescrs& W, bool& NeedAbort) {
        ReportBeforePreview(W, NeedAbort);
    };
    // A report that still calls functions of the old expression language: the user sees the
    // proposed rewrites and replaces, ignores or stops.
    Report->OnBeforeReplaceObsoleteFunctions = [this, Report](QObject*, TPropertyChangeParams& Params, bool& NeedAbort,
                                                              bool& Ignore) {
        NeedAbort = !ShowObsoleteFunctionsDialog(Report, Params, Ignore, this);
        if (!NeedAbort && Ignore)
            IgnoredObsoleteFunctions = Params;
    };
}

void TForm1::RunPreview(TkmReportExportType ExpType, const QString& ExpFileName)
{
    struct TClearPrint {
        ~TClearPrint() { CmdPrint = false; }
    } ClearPrint;
    if (!MainReport)
        return;
    // The engine formats one report at a time: a preview that still formats or prints (also
    // one already closed) is stopped, and no new one starts inside its run.
    if (TPreviewFrm::Running() > 0) {
        FormatOk = false;
        return;
    }
    if (!MainReport->Static() && !OpenDS())
        return;
    if (PreviewFrm)
        ClosePreview();
    // An unattended run keeps the preview inside the main window: nothing of a window of its own
    // (placement) is written then.
    const bool Embedded = Settings.IntegratedPreview || FUnattended;
    if (Embedded && Pages->currentIndex() != 1) {
        const QSignalBlocker Block(Pages);
        Pages->setCurrentIndex(1);
    }
    // The printer and paper of the run come first: the pages take the paper's size. A print run
    // whose printer is missing stops here.
    if (!ApplyPageOptions() && CmdPrint)
        return;
    bool OpenDesigner = false;
    TPreviewFrm* Frm = new TPreviewFrm(Embedded ? PreviewPanel : this, Embedded);
    PreviewFrm = Frm;
    try {
        Frm->ExternalExpType = ExpType;
        Frm->ExternalExpFileName = ExpFileName;
        if (Embedded) {
            SetControlAlign(Frm, alClient);
            RealignControls(PreviewPanel);
            Frm->RepBuilderBtn->setEnabled(!MainReport->Static());
            Frm->show();
            Frm->setFocus();
            Frm->FormatReport();
            if (FormatOk) {
                FormatOk = false;
            } else if (PreviewFrm == Frm) {
                ClosePreview();
                const QSignalBlocker Block(Pages);
                Pages->setCurrentIndex(0);
            }
        } else {
            OpenDesigner = Frm->exec() == QDialog::Accepted;
            if (PreviewFrm == Frm)
                PreviewFrm = nullptr;
            delete Frm;
        }
    } catch (...) {
        if (!Embedded) {
            if (PreviewFrm == Frm)
                PreviewFrm = nullptr;
            delete Frm;
        }
        throw;
    }
    if (OpenDesigner)
        WMShowTemplate();
}

void TForm1::ClosePreview()
{
    TPreviewFrm* Frm = PreviewFrm;
    if (!Frm || !Frm->Embedded())
        return;
    if (Frm->Formatting)
        FormatOk = false;
    PreviewFrm = nullptr;
    if (Frm->isVisible())
        Frm->close();
    // A preview that never showed (or was hidden) ends the report's preview all the same.
    if (!Frm->Busy() && MainReport && MainReport->InPreview())
        MainReport->UnloadPreview();
    if (Frm->Busy()) {
        // The engine still formats or prints from the window: it is freed once the run returns.
        Frm->FreeWhenFormatted();
    } else {
        try {
            delete Frm;
        } catch (...) {
        }
    }
    if (Pages->currentIndex() == 1) {
        const QSignalBlocker Block(Pages);
        Pages->setCurrentIndex(0);
    }
}

void TForm1::WMShowTemplate()
{
    ClosePreview();
    ShowDesignTab(3);
}

bool TForm1::SelectPrinter()
{
    InstallReportPrinting();
    TPrinter& P = Printer();
    struct TConsume {
        ~TConsume()
        {
            // A printer of the command line applies to the first choice, or to the print run.
            if (!CmdPrint)
                CmdPrinterName.clear();
        }
    } Consume;
    QString Wanted;
    if (CmdLineRun && !CmdPrinterName.isEmpty())
        Wanted = CmdPrinterName;
    else if (MainReport && MainReport->ReportOptions()->SelectPrinter())
        Wanted = MainReport->ReportOptions()->PrinterName();
    else
        return true;
    const QStringList& Printers = P.Printers();
    if (Wanted.compare(GetLangStrDef(40072, QStringLiteral("Default printer")), Qt::CaseInsensitive) == 0 ||
        Wanted.compare(QLatin1String("Default printer"), Qt::CaseInsensitive) == 0) {
        P.SetPrinterIndex(-1);
        return true;
    }
    const qsizetype Index = Printers.indexOf(Wanted);
    // A named printer must be installed: the job never goes to another printer instead.
    if (Index < 0) {
        ShowRunError(LangText(46203, QStringLiteral("The printer \"%s\" is not installed."), Wanted), QString());
        return false;
    }
    P.SetPrinterIndex(qint32(Index));
    return true;
}

bool TForm1::ApplyPageOptions()
{
    struct TConsume {
        ~TConsume() { CmdPaperSize.clear(); }
    } Consume;
    if (!SelectPrinter())
        return false;
    try {
        quint16 Id = 0;
        if (CmdLineRun && !CmdPaperSize.isEmpty() && !Printer().Printers().isEmpty() &&
            FindPrinterPaper(CmdPaperSize, Id))
            SetPrinterPaperSize(Id);
    } catch (const std::exception& E) {
        ShowRunError(QString::fromUtf8(E.what()), QString());
        return false;
    }
    UpdateDeviceMetrics();
    return true;
}

bool TForm1::ApplyPrinterOptions()
{
    struct TConsume {
        ~TConsume()
        {
            CmdDuplexMode = 0;
            CmdPaperSource.clear();
        }
    } Consume;
    if (!SelectPrinter())
        return false;
    TPrinter& P = Printer();
    if (P.Printers().isEmpty()) {
        ShowRunError(GetLangStrDef(46204, QStringLiteral("No printer is installed.")), QString());
        return false;
    }
    try {
        quint16 Id = 0;
        if (CmdLineRun && !CmdPaperSource.isEmpty() && FindPrinterBin(CmdPaperSource, Id))
            SetPrinterBin(Id);
        if (CmdLineRun && CmdDuplexMode > 0)
            SetPrinterDuplexMode(CmdDuplexMode);
    } catch (const std::exception& E) {
        ShowRunError(QString::fromUtf8(E.what()), QString());
        return false;
    }
    QString Device;
    std::shared_ptr<TPrinterDeviceMode> Mode;
    P.GetPrinter(Device, Mode);
    const qint32 Copies = CmdLineRun && CmdPrinterCopies > 0
                              ? CmdPrinterCopies
                              : (MainReport ? MainReport->ReportOptions()->PrinterCopies() : 1);
    if (Mode && Copies > 1) {
        Mode->dmCopies = qint16(std::min(Copies, 999));
        Mode->dmFields |= DM_COPIES;
    }
    return true;
}

void TForm1::CommandLinePrintDone(bool Printed)
{
    FCommandLinePrinted = Printed;
    if (!Printed && FExitStatus == 0 && FUnattended)
        ShowRunError(GetLangStrDef(46207, QStringLiteral("The report could not be printed.")), QString());
}

void TForm1::CloseWhenDone()
{
    if (FCloseWhenDoneRequested)
        return;
    FCloseWhenDoneRequested = true;
    if (FUnattended)
        EndUnattendedRun();
    else
        QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

void TForm1::NPreviewClick()
{
    if (Pages->currentIndex() == 1 && PreviewFrm)
        ClosePreview();
    {
        const QSignalBlocker Block(Pages);
        Pages->setCurrentIndex(1);
    }
    RunPreview(retNone, QString());
    if (!PreviewFrm && Pages->currentIndex() == 1) {
        const QSignalBlocker Block(Pages);
        Pages->setCurrentIndex(0);
    }
}

void TForm1::NInnerPreviewClick()
{
    Settings.IntegratedPreview = !Settings.IntegratedPreview;
    NInnerPreview->setCheckable(true);
    NInnerPreview->setChecked(Settings.IntegratedPreview);
}
