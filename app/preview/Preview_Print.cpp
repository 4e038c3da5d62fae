// The print commands of the preview and its print loop.
#include "Preview_Print.h"

#include "GetFile.h"
#include "KMButton.h"
#include "KMReport.h"
#include "KMReport_Options.h"
#include "KMReport_Routines.h"
#include "PrnPrompt.h"
#include "PrnSettings.h"
#include "Prompt.h"
#include "TCustomComboBox.h"
#include "TStatusBar.h"
#include "kmException.h"
#include "kmFormUtils.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmPreviewHost.h"
#include "kmPrinter.h"
#include "kmPrinterUtils.h"
#include "kmReportPrinting.h"
#include "kmRtlFormat.h"
#include "prnf.h"
#include "repview.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>

namespace {

QString Text(qint32 Id, const char* Default) { return GetLangStrDef(Id, QLatin1String(Default)); }

// The caption of a print item with the printer's name, when printers exist.
QString WithPrinter(const QString& Caption)
{
    // Runs before Printer() is asked for its list; PrintBtnClick and NCheckPrnSettingsClick keep
    // the same order.
    InstallReportPrinting();
    if (Printer().Printers().isEmpty())
        return Caption;
    return Caption + QStringLiteral(" (") + Printer().PrinterName() + QStringLiteral(")");
}

// Shows the wait cursor for the length of a scope. Qt keeps override cursors on a stack, so each
// set needs exactly one restore; the destructor gives it on early returns and exceptions too.
struct TWaitCursor {
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

std::function<bool(QWidget*, QPrinter&, qint32, qint32)> ExecPrintDialog = [](QWidget* Owner, QPrinter& Output,
                                                                            qint32 FromPage, qint32 ToPage) {
    QPrintDialog Dlg(&Output, Owner);
    Dlg.setProperty("HelpTopic", QStringLiteral("printing|#choose-printer"));
    Dlg.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange);
    Dlg.setMinMax(FromPage, ToPage);
    // Output carries the range both ways: it is preset here, and PrintWithSystemDialog reads the
    // user's choice back from the same object.
    Output.setFromTo(FromPage, ToPage);
    return Dlg.exec() == QDialog::Accepted;
};

// Adds the print commands to the popup in the order of the calls below. The tags 1 to 3 are the
// case labels of PrintBtnClick, so the two must change together. Captions stay empty until
// ApplyPrintTexts sets them.
void TPreviewFrm::CreatePrintItems()
{
    auto Item = [this](const char* Name, qint32 Tag) {
        auto* I = new TkmMenuItem(QString(), this);
        I->setObjectName(QLatin1String(Name));
        I->setProperty("Tag", Tag);
        NPopupPrint->Add(I);
        return I;
    };
    NPrint = Item("NPrint", 1);
    NPrintOld = Item("NPrintOld", 2);
    // The program's own dialog is built but not offered in the menu.
    NPrintOld->setVisible(false);
    NPopupPrint->menu()->addSeparator();
    NPrintFromFile = Item("NPrintFromFile", 3);
    NPopupPrint->menu()->addSeparator();
    NCheckPrnSettings = Item("NCheckPrnSettings", -1);
    // NPrintQuick is not made here, so it must exist before this method runs. The tag is read at
    // the click, not captured now.
    for (TkmMenuItem* I : {NPrintQuick, NPrint, NPrintOld, NPrintFromFile})
        connect(I, &QAction::triggered, this, [this, I] { PrintBtnClick(I->property("Tag").toInt()); });
    connect(NCheckPrnSettings, &QAction::triggered, this, [this] { NCheckPrnSettingsClick(); });
}

// Needs the items of CreatePrintItems. Several captions contain the printer's name, which is why
// PrintWithSystemDialog calls this again after another printer was taken.
void TPreviewFrm::ApplyPrintTexts()
{
    const QString Print = Text(40736, "Print");
    PrintBtn->setToolTip(WithPrinter(Print));
    NPrintQuick->setText(WithPrinter(Print));
    NPrint->setText(Print + QStringLiteral("..."));
    NPrintOld->setText(WithPrinter(Print + QStringLiteral("...")));
    NPrintFromFile->setText(Text(40773, "Print a file..."));
    NCheckPrnSettings->setText(Text(40772, "Printer settings"));
}

void TPreviewFrm::PrintBtnClick(qint32 Tag)
{
    // FPrinting matters because PrintReport processes events while its job runs, so a second click
    // can arrive in the middle of it.
    if (Formatting || !MainReport || !MainReport->InPreview() || FPrinting)
        return;
    InstallReportPrinting();
    if (Printer().Printers().isEmpty()) {
        ShowPrompt(Text(78, "No printer is installed."), MB_OK, MB_ICONERROR);
        return;
    }
    const qint32 Count = MainReport->PageCount();
    switch (Tag) {
    case 0:
        // A host that returns false here cancels the command before a job is begun.
        if (PreviewHost && !PreviewHost->ApplyPrinterOptions())
            return;
        PrintReport(1, Count, PreviewHost && PreviewHost->StretchPrinting());
        break;
    case 1:
        PrintWithSystemDialog(1, Count);
        break;
    case 2:
        PrintWithOwnDialog();
        break;
    case 3: {
        // The index is taken before the dialog opens, so the file goes to the printer that was
        // current when the command was chosen.
        const qint32 Index = Printer().PrinterIndex();
        TFileFrm Dlg(this);
        Dlg.Label1->setText(Text(40774, "File to send to the printer unchanged:"));
        SetTopBand(false);
        const bool Ok = Dlg.exec() == QDialog::Accepted;
        SetTopBand(true);
        if (Ok)
            PrintFileRaw(Dlg.FileEdit->currentText(), Index);
        break;
    }
    default:
        break;
    }
}

// Lets the user change printer, settings and range, then prints. The old state is recorded first,
// so that a change can be detected and taken back. When the printer, page size or orientation
// differs, the user must confirm and the report is formatted again before its pages are printed.
// Each way out after SetTopBand(false) has to call SetTopBand(true).
void TPreviewFrm::PrintWithSystemDialog(qint32 startp, qint32 endp)
{
    TPrinter& P = Printer();
    const QString OldName = P.PrinterName();
    QString Device;
    std::shared_ptr<TPrinterDeviceMode> Mode;
    P.GetPrinter(Device, Mode);
    // Copied by value, because Mode is filled again after the dialog; the copy serves the
    // orientation comparison and the return to the old printer.
    const TPrinterDeviceMode OldMode = Mode ? *Mode : TPrinterDeviceMode();
    const QSize OldPixels = P.PageSizePixels();
    const QString OldPaper = GetCurrentPaperName();
    const auto RenewOldItem = [this, &OldName] {
        NPrintOld->setText(Text(40736, "Print") + QStringLiteral("... (") + OldName + QStringLiteral(")"));
    };
    SetTopBand(false);
    bool Chosen = false;
    QPrinter Output(QPrinter::HighResolution);
    try {
        // The current settings go into Output before the dialog, and TakeFrom brings the edited
        // ones back after it.
        P.ApplyTo(Output);
        Chosen = ExecPrintDialog(this, Output, startp, endp);
    } catch (...) {
        SetTopBand(true);
        throw;
    }
    if (!Chosen) {
        RenewOldItem();
        SetTopBand(true);
        return;
    }
    // Without a page range the caller's pages stay. An end below the start becomes the start: from
    // 3 to 0 prints page 3 alone.
    if (Output.printRange() == QPrinter::PageRange && Output.fromPage() > 0) {
        startp = Output.fromPage();
        endp = std::max(Output.toPage(), startp);
    }
    try {
        P.TakeFrom(Output);
    } catch (const std::exception& E) {
        // The printer chosen is gone: nothing prints, on it or elsewhere.
        RenewOldItem();
        SetTopBand(true);
        ShowPrompt(QString::fromUtf8(E.what()), MB_OK, MB_ICONERROR);
        return;
    }
    P.GetPrinter(Device, Mode);
    const bool Landscape = Mode && Mode->dmOrientation == DMORIENT_LANDSCAPE;
    const bool WasLandscape = OldMode.dmOrientation == DMORIENT_LANDSCAPE;
    // Only what can alter the page layout counts. Turning the same printer from portrait to
    // landscape is a change; asking for two copies instead of one is not, and goes straight to
    // printing.
    FPrinterChanged = P.PrinterName() != OldName || P.PageSizePixels() != OldPixels || Landscape != WasLandscape;
    if (FPrinterChanged) {
        TPrnPromptFrm Prompt(this);
        // The offer to apply the report's settings appears only for another printer. Otherwise the
        // box stays hidden and unchecked, and the block that reads it below is skipped.
        if (P.PrinterName() != OldName) {
            Prompt.ChkApplySettings->show();
            Prompt.ChkApplySettings->setChecked(true);
            // Ends with this block, so the normal cursor is back before the prompt opens.
            TWaitCursor Wait;
            QString Note;
            const auto AddLine = [&Note](const QString& Line) {
                if (!Note.isEmpty())
                    Note += QStringLiteral("\r\n");
                Note += QStringLiteral("  ") + Line + QStringLiteral(".");
            };
            // The lookups are used here just for their yes or no; the Id they deliver is not
            // needed until the settings are applied.
            quint16 Id = 0;
            const QString Paper = MainReport->PageOptions()->PaperSizeName();
            if (!Paper.isEmpty() && !FindPrinterPaper(Paper, Id))
                AddLine(Format(Text(40798, "paper size %s"), {Paper}));
            const QString Bin = MainReport->ReportOptions()->PaperSourceName();
            if (!Bin.isEmpty() && !FindPrinterBin(Bin, Id))
                AddLine(Format(Text(40799, "paper source %s"), {Bin}));
            if (qint32(MainReport->ReportOptions()->DuplexMode()) != 0 && !PrinterSupportsDuplex())
                AddLine(Text(40013, "Duplex") + QStringLiteral(": ") + Text(40797, "not supported"));
            Prompt.SetNote(Note);
        }
        if (Prompt.exec() != QDialog::Accepted) {
            // The printer, copies and orientation as they were before the dialog.
            if (!OldName.isEmpty()) {
                // Gets its own copy of the recorded mode, since OldMode is a local value.
                P.SetPrinter(OldName, std::make_shared<TPrinterDeviceMode>(OldMode));
            }
            SetTopBand(true);
            return;
        }
        CloseReport(true);
        const QString ReportPaper = MainReport->PageOptions()->PaperSizeName();
        if (Prompt.ChkApplySettings->isChecked()) {
            // Each setting is applied only if this printer has it, so a paper or bin it lacks
            // leaves its own setting in force. These calls come before the paper name is read back
            // below.
            quint16 Id = 0;
            if (FindPrinterPaper(ReportPaper, Id))
                SetPrinterPaperSize(Id);
            const qint32 Duplex = qint32(MainReport->ReportOptions()->DuplexMode());
            if (Duplex != 0 && PrinterSupportsDuplex())
                SetPrinterDuplexMode(Duplex);
            if (FindPrinterBin(MainReport->ReportOptions()->PaperSourceName(), Id))
                SetPrinterBin(Id);
        }
        // The pages take the printer's paper now. When that is another paper than the report's
        // (for a report that follows its printer, than the one it had), the report takes it and
        // says so: it is modified and its page settings name the new paper, so that its later
        // previews and exports do not change paper unseen.
        const QString Taken = GetCurrentPaperName();
        // With a report on A4 and a printer that took Letter, the report is set to Letter. "a4"
        // against "A4" counts as the same paper, and an empty name on either side changes nothing.
        const QString Had = ReportPaper.isEmpty() ? OldPaper : ReportPaper;
        if (!Taken.isEmpty() && !Had.isEmpty() && Taken.compare(Had, Qt::CaseInsensitive) != 0)
            MainReport->PageOptions()->SetPaperSizeName(Taken);
        ApplyPrintTexts();
        // Device metrics and image are renewed for the new printer before the report is formatted.
        UpdateDeviceMetrics();
        InitImage();
        FormatReport();
        update();
        // Formatting can end without a report in the preview, so this is tested again before its
        // pages are counted.
        if (!MainReport || !MainReport->InPreview()) {
            SetTopBand(true);
            return;
        }
        // The report may have fewer pages for the new printer: only pages that exist print.
        endp = std::min(endp, MainReport->PageCount());
        // If pages 4 to 10 were chosen and 6 remain, 4 to 6 print; for 8 to 10 the end becomes 6,
        // below the start, and nothing prints.
        if (startp > endp) {
            RenewOldItem();
            SetTopBand(true);
            ShowPrompt(Text(46401, "The report has no pages in the chosen range; nothing was printed."), MB_OK,
                       MB_ICONWARNING);
            return;
        }
    }
    RenewOldItem();
    SetTopBand(true);
    // Print to file: the pages go to the chosen PDF file instead of the queue.
    if (Output.outputFormat() == QPrinter::PdfFormat && !Output.outputFileName().isEmpty())
        P.OutputFile = Output.outputFileName();
    PrintReport(startp, endp, false);
    // Cleared so that the next job goes to the queue again. PrintReport turns standard exceptions
    // into a message, so this line is also reached after a failed job.
    P.OutputFile.clear();
}

// Relies on PrintBtnClick having checked MainReport. The dialog's choices are written to the
// printer and the host before PrintReport starts.
void TPreviewFrm::PrintWithOwnDialog()
{
    if (PreviewHost && !PreviewHost->ApplyPrinterOptions())
        return;
    TPrinter& P = Printer();
    SetTopBand(false);
    qint32 startp = 1, endp = MainReport->PageCount();
    bool Stretch = false;
    {
        // The inner block destroys the dialog before printing begins.
        TPrnFrm Dlg(this, MainReport->PageCount(), PreviewHost && PreviewHost->StretchPrinting());
        Dlg.Edit3->setText(QString::number(std::max(1, MainReport->ReportOptions()->PrinterCopies())));
        Dlg.SetPrinter(P.PrinterName(), PrinterMaxCopies(), PrinterSupportsCollate());
        if (Dlg.exec() != QDialog::Accepted) {
            SetTopBand(true);
            return;
        }
        if (Dlg.RBtn3->isChecked()) {
            // An empty end field means one page: "5" and "" give 5 to 5. Text that is no number
            // becomes 0, which PrintReport refuses as a start page.
            startp = Dlg.Edit1->text().toInt();
            endp = Dlg.Edit2->text().isEmpty() ? startp : Dlg.Edit2->text().toInt();
        } else if (Dlg.RBtn2->isChecked()) {
            startp = endp = MainReport->CurrentPage();
        }
        QString Device;
        std::shared_ptr<TPrinterDeviceMode> Mode;
        P.GetPrinter(Device, Mode);
        if (Dlg.Edit3->isEnabled() && Mode) {
            // The clamp turns 0 into 1 and 12000 into 9999, which fits the 16-bit field. The
            // DM_COPIES bit marks the field as set; a device mode's fields count only with their
            // bit.
            Mode->dmCopies = qint16(std::clamp(Dlg.Edit3->text().toInt(), 1, 9999));
            Mode->dmFields |= DM_COPIES;
        }
        if (Dlg.CollateCheck->isEnabled())
            SetPrinterCollate(Dlg.CollateCheck->isChecked());
        Stretch = Dlg.StretchPrinting;
        // Handed to the host so that the next dialog and the quick print start from this choice.
        if (PreviewHost)
            PreviewHost->SetStretchPrinting(Stretch);
    }
    SetTopBand(true);
    PrintReport(startp, endp, Stretch);
}

void TPreviewFrm::NCheckPrnSettingsClick()
{
    SetTopBand(false);
    try {
        TPrnSettingsFrm Dlg(this);
        {
            // Covers just the queries to the printer; the cursor is restored before the dialog
            // waits for the user.
            TWaitCursor Wait;
            InstallReportPrinting();
            Dlg.Fill();
        }
        Dlg.exec();
    } catch (...) {
        SetTopBand(true);
        throw;
    }
    SetTopBand(true);
}

// Prints the pages startp to endp, counted from 1, as one job, and returns true only if EndDoc was
// reached. A refused range, a cancelled job and an error all give false, but only an error shows a
// message.
bool TPreviewFrm::PrintReport(qint32 startp, qint32 endp, bool aStretchPrint)
{
    if (!MainReport || !MainReport->InPreview() || startp < 1 || endp < startp || FPrinting)
        return false;
    // With 12 pages, 3 to 50 becomes 3 to 12, while 15 to 50 ends below its start and is refused.
    endp = std::min(endp, MainReport->PageCount());
    if (endp < startp)
        return false;
    TPrinter& P = Printer();
    QString Title = MainReport->ReportOptions()->DocumentTitle();
    // The job's title falls back from the document title to the template's file name, then to the
    // host's report file. Only the last extension is dropped: "invoice.v2.rpt" gives "invoice.v2".
    if (Title.isEmpty())
        Title = QFileInfo(MainReport->TemplateFileName()).completeBaseName();
    if (Title.isEmpty() && PreviewHost)
        Title = QFileInfo(PreviewHost->ReportFile()).completeBaseName();
    // The loop moves the current page along, so the user's page is remembered and set again at the
    // end.
    const qint32 SavedPage = MainReport->CurrentPage();
    StatusBar->setEnabled(false);
    ProgressValue = 0;
    StatusBar->SetPanelText(0, Text(40784, "Printing..."));
    SetTopBand(false);
    TaskbarProgressStart();
    // Set before the first event is processed; it keeps PrintBtnClick and this method from
    // starting a second job.
    FPrinting = true;
    ++FRunning;
    FPrintAborted = false;
    const bool FormatOkBefore = PreviewFormatOkFlag();
    // The flag serves as the cancel signal here: it starts true, and the loop stops once something
    // handled between pages clears it. The former value is put back after the job.
    PreviewFormatOkFlag() = true;
    bool Ok = false;
    QString Error;
    try {
        P.Title = Title;
        P.BeginDoc();
        MainReport->PrinterCanvas = P.Canvas();
        for (qint32 Page = startp; Page <= endp; ++Page) {
            if (!PreviewFormatOkFlag() && P.Printing() && !P.Aborted()) {
                // Esc: the job stops before its next page, none of it prints.
                P.Abort();
                FPrintAborted = true;
                break;
            }
            MainReport->SetCurrentPage(Page);
            MainReport->DrawPage(true, !aStretchPrint, Page, 100, nullptr, nullptr, nullptr);
            // Counted within the range, not the report: for pages 3 to 6, page 3 gives 1 * 100 / 4
            // = 25 and page 6 gives 100.
            ProgressValue = quint16(qRound(double(Page - startp + 1) * 100.0 / (endp - startp + 1)));
            StatusBar->update();
            // A new page is begun only between pages; after the last one it would add an empty
            // sheet. Events are processed there instead.
            if (Page < endp)
                P.NewPage();
            else
                QCoreApplication::processEvents();
            TaskbarProgressSet(Page, endp);
        }
        // The canvas belongs to the job, so the report lets go of it before the job ends.
        // MainReport is tested again because events ran during the loop.
        if (MainReport)
            MainReport->PrinterCanvas = nullptr;
        PreviewFormatOkFlag() = false;
        // After a cancel no job should be open any more, so Ok stays false unless there is one to
        // finish.
        if (P.Printing()) {
            P.EndDoc();
            Ok = true;
        }
    } catch (const std::exception& E) {
        // A page that fails must not end the job as if it were complete: the job is cancelled.
        Error = QString::fromUtf8(E.what());
        if (MainReport)
            MainReport->PrinterCanvas = nullptr;
        P.Abort();
    }
    PreviewFormatOkFlag() = FormatOkBefore;
    FPrinting = false;
    --FRunning;
    TaskbarProgressStop(Qt::ArrowCursor);
    if (FClosed || FFreeWhenFormatted) {
        // Closed while printing: the preview ends now that the pages are no longer read.
        if (MainReport && MainReport->InPreview() && !FInFormatPages)
            MainReport->UnloadPreview();
        // Deletion is deferred because this method and its callers are still running on the
        // object.
        if (FFreeWhenFormatted && !FInFormatPages)
            deleteLater();
    } else {
        SetTopBand(true);
        if (MainReport)
            MainReport->SetCurrentPage(SavedPage);
        StatusBar->setEnabled(true);
        ProgressValue = 0;
        StatusBar->SetPanelText(0, QString());
    }
    // Shown last, when the flags, the status bar and the current page are already settled.
    if (!Error.isEmpty())
        ShowPrompt(Error, MB_OK, MB_ICONERROR);
    return Ok;
}

bool PrintFileRaw(const QString& FileName, qint32 PrinterIndex)
{
    if (!QFileInfo(FileName).isFile()) {
        ShowPrompt(Text(28, "File not found:") + QStringLiteral("\r\n\"") + FileName + QStringLiteral("\""), MB_OK,
                   MB_ICONERROR);
        return false;
    }
    TPrinter& P = Printer();
    QString Queue;
    try {
        // A printer that cannot be selected and one without a name both leave Queue empty and end
        // in the same message.
        P.SetPrinterIndex(PrinterIndex);
        Queue = P.PrinterName();
    } catch (const std::exception&) {
        Queue.clear();
    }
    if (Queue.isEmpty()) {
        ShowPrompt(Text(78, "No printer is installed."), MB_OK, MB_ICONERROR);
        return false;
    }
    QString Error;
    {
        // This block ends before the error box is shown, so the wait cursor does not stay over it.
        TWaitCursor Wait;
        QFile In(FileName);
        if (!In.open(QIODevice::ReadOnly)) {
            Error = In.errorString();
        } else {
            // The whole file is read into memory before the job is created, so a file that cannot
            // be opened leaves no job behind.
            const QByteArray Data = In.readAll();
            try {
                SendRawJob(Queue, QCoreApplication::applicationName() + QStringLiteral(": ") + FileName, Data);
            } catch (const std::exception& E) {
                // The message names the queue first; the text below names it already.
                Error = QString::fromUtf8(E.what());
                // The 2 covers the colon and the space: for the queue "Laser", mid(7) turns
                // "Laser: Access denied" into "Access denied".
                if (Error.startsWith(Queue + QStringLiteral(": ")))
                    Error = Error.mid(Queue.size() + 2);
            }
        }
    }
    if (Error.isEmpty())
        return true;
    ShowPrompt(Format(Text(46402, "The file could not be printed on \"%s\": %s"), {Queue, Error}), MB_OK, MB_ICONERROR);
    return false;
}
