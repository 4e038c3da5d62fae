// Running reports from the main window: the preview (embedded in the preview tab or as a window
// of its own), the warnings before a preview, the printer of a run, and the command-line print.
#include "Unit1.h"

#include "ExpOptions.h"
#include "GetFile.h"
#include "Login.h"
#include "KMButton.h"
#include "KMCtrl_Edit.h"
#include "KMDBGrid.h"
#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "KMReport_Routines.h"
#include "Password.h"
#include "kmCombobox.h"
#include "kmMiscUtils.h"
#include "kmSQLSynEdit.h"
#include "PropReplaceFrm.h"
#include "Rep.h"
#include "Prompt.h"
#include "kmMenu.h"
#include "RepWarn.h"
#include "TControlAlign.h"
#include "TStatusBar.h"
#include "kmLang.h"
#include "kmPrinter.h"
#include "kmPrinterUtils.h"
#include "kmReportPrinting.h"
#include "repview.h"

#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTabBar>
#include <QTimer>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QTabWidget>

TWarningDescrs ReportWarnings;
qint32 ExportFilesWritten = 0;
TPropertyChangeParams IgnoredObsoleteFunctions;
TPreviewHost* PreviewHost = nullptr;

bool TForm1::CloseDatasetAfterFormatting() const { return Settings.CloseDatasetAfterFormatting; }
bool TForm1::StretchPrinting() const { return Settings.StretchPrinting; }
void TForm1::SetStretchPrinting(bool Value) { Settings.StretchPrinting = Value; }
bool TForm1::ShowReportWarnings() const { return Settings.ShowReportWarnings; }
void TForm1::SetShowReportWarnings(bool Value) { Settings.ShowReportWarnings = Value; }

QWidget* TForm1::DialogOwnerWindow()
{
    if (PreviewFrm && !PreviewFrm->Embedded())
        return PreviewFrm;
    if (RepFrm)
        return RepFrm;
    return this;
}

bool TForm1::CheckReportWarnings(const TWarningDescrs& WarningDescrs)
{
    ReportWarnings = WarningDescrs;
    // An unattended run never waits for a person: the warnings do not stop it.
    if (ReportWarnings.isEmpty() || !Settings.ShowReportWarnings || FUnattended)
        return true;
    TRepWarnFrm Dlg(DialogOwnerWindow());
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
        NeedAbort = !ShowObsoleteFunctionsDialog(Report, Params, Ignore, DialogOwnerWindow());
        if (!NeedAbort && Ignore)
            IgnoredObsoleteFunctions = Params;
    };
    Report->OnBeforeLoad = [this](QObject*, const QString& AVersion, bool& NeedAbort) {
        ReportBeforeLoad(AVersion, NeedAbort);
    };
    Report->OnChange = [this](QObject*) { ReportChange(); };
    // The designer window's column-mode picture follows the report's columns.
    Report->OnUpdateColumnsState = [](QObject*) {
        if (RepFrm)
            RepFrm->UpdateColState();
    };
}

void TForm1::ReportBeforeLoad(const QString& AVersion, bool& NeedAbort)
{
    qint32 Major = 0, Minor = 0, Release = 0, Build = 0;
    ParseVersion(AVersion, Major, Minor, Release, Build);
    const bool Refused = Major < 1 || Major > 90 || (Major == 1 && (Minor < 4 || Build > 0));
    if (!Refused) {
        // A newer engine's report loads; parts this engine does not know may be missing.
        if (CompareVersions(AVersion, ReportEngineVersion) > 0) {
            const QString Text = GetLangStrDef(
                112, QStringLiteral("This report was made by a newer version of the program. Some of its settings may be lost."));
            if (FUnattended)
                WriteToStderr(Text);
            else
                ShowPrompt(Text, MB_OK, MB_ICONWARNING);
        }
        return;
    }
    NeedAbort = true;
    if (!TemplateTextLoading) {
        // Nothing of the refused report stays in the editors.
        for (TSQLEdit* Memo : {DescrMemo, DSMemo, ReportMemo}) {
            Memo->clear();
            Memo->setModified(false);
        }
        DSCombo->setCurrentIndex(-1);
        DSCombo->setEditText(QString());
        DSCombo->SetModified(false);
        ParamEdit->clear();
        Pages->setEnabled(false);
    }
    ShowRunError(GetLangStrDef(156, QStringLiteral("The report was made by a version of the program that cannot be read here.")),
                 QString());
}

void TForm1::ReportChange()
{
    TkmReportRepository* Repository = SelectedRepository();
    if (!Repository || !MainReport || ReportDescrs.isEmpty())
        return;
    TkmReportDescr D;
    const bool HaveRow = RowDescr(Grid->Row(), D);
    const bool Modified = MainReport->Modified();
    SaveRepBtn->setEnabled(Modified);
    NSave->setEnabled(Modified);
    const bool HasFile = HaveRow && !D.FileName.isEmpty();
    NRename->setEnabled(!Modified && HasFile);
    NEditDBNovix->setEnabled(NRename->isEnabled());
    // Duplicate needs the field values dialog of table repositories.
    NDuplicate->setEnabled(!Modified && HaveRow && D.FileName.isEmpty() && bool(AskRepositoryFieldValues));
    // The shown repository holds reports to search.
    NFindRep->setEnabled(true);
    NFindRepNext->setEnabled(true);
    FindRepBtn->setEnabled(true);
}

bool TForm1::FindStaticPassword(const QString& FileName, const QString& Password) const
{
    Q_UNUSED(FileName);
    return FStaticPasswordList.contains(Password, Qt::CaseSensitive);
}

void TForm1::AddStaticPassword(const QString& FileName, const QString& Password)
{
    if (!Password.isEmpty() && !FindStaticPassword(FileName, Password))
        FStaticPasswordList.append(Password);
}

bool TForm1::StaticPasswordAccepted(const TKMReport* Report) const
{
    if (!Report->Static() || !Report->HasStaticPassword())
        return true;
    // The report may keep only a check value of its password: each accepted one is tried.
    for (const QString& P : FStaticPasswordList)
        if (Report->CheckStaticPassword(P))
            return true;
    return false;
}

void TForm1::RunPreview(TkmReportExportType ExpType, const QString& ExpFileName)
{
    struct TClearPrint {
        ~TClearPrint() { CmdPrint = false; }
    } ClearPrint;
    if (!MainReport)
        return;
    // A damaged report is shown in the window with its load errors; a run without a person
    // never sends it to a printer or a file.
    if (FUnattended && FReportLoadFailed) {
        ShowRunError(GetLangStrDef(46241, QStringLiteral("The report was read with errors, so it is neither printed nor exported.")),
                     QString());
        return;
    }
    // A prepared report that could not be read has no pages: its fault is told again, not the
    // faults of the empty report left in its place.
    if (FReportLoadFailed && FHasLoadedDescr && FLoadedDescr.IsStatic && !MainReport->Static()) {
        ShowRunError(FReportLoadError, QString());
        return;
    }
    // The engine formats one report at a time: a preview that still formats or prints (also
    // one already closed) is stopped, and no new one starts inside its run.
    if (TPreviewFrm::Running() > 0) {
        FormatOk = false;
        return;
    }
    FMissingPrinter.clear();
    FChosenPrinter.clear();
    // A print run finds its printer before the data set runs its query: a run that cannot
    // print reads nothing.
    if (CmdPrint && !SelectPrinter())
        return;
    if (!MainReport->Static() && !OpenDS())
        return;
    if (PreviewFrm)
        ClosePreview();
    // A prepared report's password is asked once per password in a run; a run without a person
    // (or a Cancel) stops here without a preview or a print.
    if (!StaticPasswordAccepted(MainReport)) {
        if (FUnattended) {
            ShowRunError(GetLangStrDef(46209, QStringLiteral("The prepared report is protected by a password. Give it with /staticpassword=.")),
                         QString());
            return;
        }
        TPassFrm Dlg(this);
        const TKMReport* Report = MainReport;
        Dlg.FCheck = [Report](const QString& Typed) { return Report->CheckStaticPassword(Typed); };
        if (Dlg.exec() != QDialog::Accepted)
            return;
        AddStaticPassword(QString(), Dlg.Edit1->text());
    }
    // An export request (the export tab) formats in a preview that never shows: the pages go to
    // the file only and the window stays on the tab that asked.
    const bool ExportRun = ExpType != retNone && !ExpFileName.trimmed().isEmpty();
    // An unattended run keeps the preview inside the main window: nothing of a window of its own
    // (placement) is written then.
    const bool Embedded = Settings.IntegratedPreview || FUnattended || ExportRun;
    if (Embedded && !ExportRun && Pages->currentIndex() != 1) {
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
    // A login asked while the preview shows as a window of its own stays in front of it.
    LoginPreviewWindow = Frm;
    try {
        Frm->ExternalExpType = ExpType;
        Frm->ExternalExpFileName = ExpFileName;
        if (ExportRun) {
            RunExport(Frm);
        } else if (Embedded) {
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

void TForm1::RunExport(TPreviewFrm* Frm)
{
    const QPointer<TPreviewFrm> Self(Frm);
    BeginExportRun();
    // The preview served the file only: it goes on every way out (a preview closed meanwhile
    // frees itself once its run has returned).
    const auto End = qScopeGuard([this, Self, Frm] {
        EndExportRun();
        FormatOk = false;
        if (Self && PreviewFrm == Frm)
            ClosePreview();
    });
    Frm->setVisible(false);
    Frm->FormatReport();
}

void TForm1::BeginExportRun()
{
    FExportRunning = true;
    // The tabs and the options stay as they are while the run goes on; Esc stops the formatting.
    Pages->tabBar()->setEnabled(false);
    FExportRunPreviewEnabled = NPreview->isEnabled();
    NPreview->setEnabled(false);
    if (ExpOptionsFrm)
        ExpOptionsFrm->setEnabled(false);
    ExportProgressBar->setRange(0, 100);
    ExportProgressBar->setValue(0);
    ExportProgressBar->setToolTip(GetLangStrDef(46250, QStringLiteral("Esc stops the formatting.")));
    lblExportStatus->show();
    ExportProgressBar->show();
    SetExportRunStatus(GetLangStrDef(40783, QStringLiteral("Formatting...")));
    if (!FExportRunTimer) {
        FExportRunTimer = new QTimer(this);
        FExportRunTimer->setInterval(100);
        connect(FExportRunTimer, &QTimer::timeout, this, [this] { UpdateExportRunProgress(); });
    }
    FExportRunTimer->start();
    pnlExportTop->repaint();
}

void TForm1::EndExportRun()
{
    if (FExportRunTimer)
        FExportRunTimer->stop();
    FExportRunning = false;
    lblExportStatus->hide();
    lblExportStatus->clear();
    ExportProgressBar->hide();
    Pages->tabBar()->setEnabled(true);
    NPreview->setEnabled(FExportRunPreviewEnabled);
    if (ExpOptionsFrm)
        ExpOptionsFrm->setEnabled(true);
}

void TForm1::SetExportRunStatus(const QString& Text)
{
    if (lblExportStatus->text() == Text)
        return;
    lblExportStatus->setText(Text);
    // The text gets its room at once: the run may not return to the event loop before the
    // next paint.
    if (QLayout* L = pnlExportTop->layout())
        L->activate();
}

void TForm1::UpdateExportRunProgress()
{
    TPreviewFrm* Frm = PreviewFrm;
    if (!FExportRunning || !Frm || !Frm->Formatting)
        return;
    // "Formatting..." with the pages formatted so far (the preview's page text); the bar
    // follows the records read, or shows that work goes on while none are counted.
    QString Status = GetLangStrDef(40783, QStringLiteral("Formatting..."));
    const QString PageText = Frm->StatusBar->Panel(2).Text;
    if (!PageText.isEmpty())
        Status += QStringLiteral("  ") + PageText;
    SetExportRunStatus(Status);
    if (Frm->ProgressValue > 0) {
        ExportProgressBar->setRange(0, 100);
        ExportProgressBar->setValue(Frm->ProgressValue);
    } else {
        ExportProgressBar->setRange(0, 0);
    }
}

void TForm1::ExportPageWritten(qint32 Done, qint32 Total)
{
    if (!FExportRunning)
        return;
    QString Status = GetLangStrDef(912, QStringLiteral("Exporting..."));
    QString Of = GetLangStrDef(40782, QStringLiteral("Page %s of %s"));
    Of.replace(Of.indexOf(QLatin1String("%s")), 2, QString::number(Done));
    if (const qsizetype At = Of.indexOf(QLatin1String("%s")); At >= 0)
        Of.replace(At, 2, QString::number(Total));
    SetExportRunStatus(Status + QStringLiteral("  ") + Of);
    ExportProgressBar->setRange(0, std::max(Total, 1));
    ExportProgressBar->setValue(std::clamp(Done, 0, std::max(Total, 1)));
    // The window keeps painting while the file is written; input waits for the end of the page.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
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
    // The preview ends (an own-window one has ended already) and the design page comes back;
    // its designer tab then opens the designer on the report, as choosing that tab does.
    ClosePreview();
    if (Pages->currentIndex() != 0) {
        {
            const QSignalBlocker Block(Pages);
            Pages->setCurrentIndex(0);
        }
        PagesChange();
    }
    if (DesignTabs->currentIndex() != 3)
        DesignTabs->setCurrentIndex(3);  // its change handler opens the designer
    else
        Guarded([this] { UpdateReportData(Grid->Row(), 3, true); });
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
    qsizetype Index = Printers.indexOf(Wanted);
    // A named printer that is not installed: the user chooses one; a Cancel (or a run without a
    // person) stops the print, so that nothing goes to a printer nobody chose.
    if (Index < 0) {
        if (FUnattended || Printers.isEmpty()) {
            ShowRunError(LangText(46203, QStringLiteral("The printer \"%s\" is not installed."), Wanted), QString());
            return false;
        }
        if (Wanted == FMissingPrinter && Printers.contains(FChosenPrinter)) {
            P.SetPrinterIndex(qint32(Printers.indexOf(FChosenPrinter)));
            return true;
        }
        TFileFrm Dlg(this);
        Dlg.Label1->setText(LangText(59, QStringLiteral("The printer %s is not installed."), Wanted) +
                            QLatin1Char(' ') +
                            GetLangStrDef(60, QStringLiteral("Choose the printer to use, or Cancel to stop.")));
        Dlg.SetListStyle(Printers);
        Dlg.FileEdit->setCurrentIndex(0);
        if (Dlg.exec() != QDialog::Accepted || Dlg.FileEdit->currentIndex() < 0) {
            CmdPrint = false;
            return false;
        }
        Index = Dlg.FileEdit->currentIndex();
        // Printing from the same preview goes on with this choice without a second question.
        FMissingPrinter = Wanted;
        FChosenPrinter = Printers.value(Index);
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
        // The command line's paper comes first, else the report's own.
        if (MainReport)
            MainReport->ApplyPageSettings(CmdLineRun ? CmdPaperSize : QString());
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
    QString Device;
    std::shared_ptr<TPrinterDeviceMode> Mode;
    P.GetPrinter(Device, Mode);
    const qint32 Copies = CmdLineRun && CmdPrinterCopies > 0
                              ? CmdPrinterCopies
                              : (MainReport ? MainReport->ReportOptions()->PrinterCopies() : 1);
    if (Mode) {
        Mode->dmCopies = qint16(std::clamp(Copies, 1, 999));
        Mode->dmFields |= DM_COPIES;
    }
    try {
        // The command line's duplex mode and paper source, else the report's own (0 and empty).
        if (MainReport)
            MainReport->ApplyPrinterSettings(CmdLineRun && CmdDuplexMode > 0 ? CmdDuplexMode : 0,
                                             CmdLineRun ? CmdPaperSource : QString());
    } catch (const std::exception& E) {
        ShowRunError(QString::fromUtf8(E.what()), QString());
        return false;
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
    // The item is checkable: its mark has turned already, and the setting follows it.
    Settings.IntegratedPreview = NInnerPreview->isChecked();
}

void TForm1::NPrinterClick()
{
    InstallReportPrinting();
    TPrinter& P = Printer();
    if (P.Printers().isEmpty()) {
        ShowPrompt(GetLangStrDef(46204, QStringLiteral("No printer is installed.")), MB_OK, MB_ICONERROR);
        return;
    }
    // Qt's page set-up over the queue in use; its choice becomes the queue's paper and
    // orientation for the following runs.
    QString Device;
    std::shared_ptr<TPrinterDeviceMode> Mode;
    P.GetPrinter(Device, Mode);
    QPrinter Queue(QPrinter::HighResolution);
    Queue.setPrinterName(Device);
    if (Mode)
        Queue.setPageOrientation(Mode->dmOrientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape
                                                                          : QPageLayout::Portrait);
    const QString Paper = GetCurrentPaperName();
    for (int Id = 1; Id < QPageSize::LastPageSize && !Paper.isEmpty(); ++Id) {
        const QPageSize Size{QPageSize::PageSizeId(Id)};
        if (Size.name().compare(Paper, Qt::CaseInsensitive) == 0 || Size.key().compare(Paper, Qt::CaseInsensitive) == 0) {
            Queue.setPageSize(Size);
            break;
        }
    }
    QPageSetupDialog Dlg(&Queue, this);
    Dlg.setProperty("HelpTopic", QStringLiteral("printing|#page-setup"));
    if (Dlg.exec() != QDialog::Accepted)
        return;
    // The chosen paper and orientation become the queue's settings for the following runs.
    P.GetPrinter(Device, Mode);
    if (Mode) {
        Mode->dmOrientation = Queue.pageLayout().orientation() == QPageLayout::Landscape ? DMORIENT_LANDSCAPE
                                                                                        : DMORIENT_PORTRAIT;
        Mode->dmFields |= DM_ORIENTATION;
    }
    quint16 Id = 0;
    const QPageSize Chosen = Queue.pageLayout().pageSize();
    if (FindPrinterPaper(Chosen.key(), Id) || FindPrinterPaper(Chosen.name(), Id))
        SetPrinterPaperSize(Id);
    UpdateDeviceMetrics();
}

void TForm1::FixBtnClick(TKMDBGrid* AGrid)
{
    TKMDBGrid* G = AGrid ? AGrid : DBGrid;
    const qint32 V = G->GetVisibleColCount();
    const qint32 R = G->Row();
    const qint32 S = G->SelectedIndex();
    qint32 W = 11;
    for (qint32 I = 0, Shown = 0; I < G->Columns().Count() && Shown <= S; ++I) {
        if (!G->Columns()[I]->Visible())
            continue;
        W += G->Columns()[I]->Width();
        ++Shown;
    }
    if (S < V - 2 && W < G->viewport()->width() - 20)
        G->SetFixedColumns(S >= G->FixedColumns() ? S + 1 : S);
    else
        G->SetFixedColumns(0);
    G->SetRow(R);
    if (G->OnColEnter)
        G->OnColEnter(nullptr);
}

void TForm1::PreviewOverDesigner()
{
    if (!MainReport)
        return;
    // A database report previews only over an open data set; the engine opens its other
    // sources itself.
    if (MainReport->DataOptions()->DataSourceType() == rdstDB && !OpenDS())
        return;
    RunPreview(retNone, QString());
}
