// The designer window's commands on the report as a whole: the report and page properties,
// recreating the report in a scheme (or laying out an empty one anew), clearing it, the object
// hints, help, and finding text in the report's text objects.
#include "Rep.h"

#include "Insp.h"
#include "InspRows.h"
#include "KMButton.h"
#include "KMReport.h"
#include "KMReport_DefaultLayout.h"
#include "KMReport_Options.h"
#include "KMReport_Printable.h"
#include "KMReport_DataOptions.h"
#include "KMReport_Routines.h"
#include "Prompt.h"
#include "RepProp.h"
#include "RepTree.h"
#include "kmDBDataSet.h"
#include "kmDesignerHost.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmPreviewHost.h"
#include "kmPrinter.h"
#include "kmProgramSettings.h"
#include "kmReportDesigner.h"
#include "kmReportPrinter.h"
#include "kmUndoRedo.h"
#include "kmRtlFormat.h"
#include "kmStringGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>

#include <algorithm>
#include <memory>

namespace {

// The id of a language text the window names (a build check finds every one of them in the
// English pack).
constexpr qint32 TextId(qint32 Id) { return Id; }

QString Text(qint32 Id) { return GetLangStr(Id); }

qint32 TagOf(const QObject* Sender) { return Sender ? Sender->property("Tag").toInt() : 0; }

// The main window's activation handler runs after a dialog in every case.
struct TActivateAtEnd {
    TActivateAtEnd()
    {
        if (DesignerHost)
            DesignerHost->OnDeactivateApp();
    }
    ~TActivateAtEnd()
    {
        if (DesignerHost)
            DesignerHost->OnActivateApp();
    }
    TActivateAtEnd(const TActivateAtEnd&) = delete;
    TActivateAtEnd& operator=(const TActivateAtEnd&) = delete;
};

} // namespace

// The dialog while it shows (the main window leaves the designer in the background then).
QPointer<TRepPropFrm> RepPropFrm;

void TRepFrm::NReportSettingsClick(QObject* Sender)
{
    if (!MainReport)
        return;
    TActivateAtEnd Activate;
    const bool PageSettings = TagOf(Sender) == 1;
    auto Dlg = std::make_unique<TRepPropFrm>(MainReport, this);
    RepPropFrm = Dlg.get();
    struct TClear {
        ~TClear() { RepPropFrm = nullptr; }
    } Clear;
    Dlg->ShowPanel(PageSettings);
    Dlg->setWindowTitle(Text(PageSettings ? TextId(40080) : TextId(40079)));
    if (Dlg->exec() != QDialog::Accepted)
        return;

    // Whether the printer or the paper changes, against the report's values before the dialog's.
    TkmReportReportOptions* RO = MainReport->ReportOptions();
    TkmReportPageOptions* PO = MainReport->PageOptions();
    const bool DefaultEntry = Dlg->PrnCombo->currentIndex() == Dlg->PrnCombo->count() - 1;
    const QString Prn = DefaultEntry ? RO->PrinterName() : Dlg->PrnCombo->currentText();
    const bool PrinterChanged = (Dlg->SelectPrnCheck->isChecked() && Prn != RO->PrinterName()) ||
                                Dlg->PaperSizeEdit->text().trimmed() != PO->PaperSizeName() ||
                                (Dlg->SelectPrnCheck->isChecked() != RO->SelectPrinter());

    // The values as one undo step; OnChange once when a command ran.
    const qint32 Executed = Dlg->ApplyToReport();
    if (Executed > 0 && MainReport->OnChange)
        MainReport->OnChange(nullptr);

    // The printer follows the report's new printer, paper and copies, after the step ran (inside
    // it the report still held the old values).
    if (PrinterChanged) {
        ApplyReportPrinter();
        UpdateDeviceMetrics();
    }
    Dlg.reset();
    UpdatePageSize();
    ReportDesignerBox->RedrawArea(darAll);
    update();
    if (InspModel && InspModel->AbsIndex < 3)
        if (TInspFrm* I = Insp())
            for (qint32 Row = 0; Row < I->Grid->RowCount(); ++Row)
                InspModel->Cancelling(Row);
}

void TRepFrm::NModernClick(QObject* Sender)
{
    if (!MainReport)
        return;
    const qint32 Scheme = std::clamp(TagOf(Sender), 0, DefaultSchemeCount - 1);
    if (ShowPrompt(Text(TextId(163)) + QStringLiteral("\r\n") + Text(TextId(46)), MB_YESNO, MB_ICONWARNING) != IDYES)
        return;
    if (MainReport->IsEmpty()) {
        // A new layout from the data set's fields: the data set is opened first, as the main
        // window opens it (a closed one would give a layout without columns).
        TkmReportDataOptions* DO = MainReport->DataOptions();
        if ((!DO->Dataset() || !DO->Dataset()->Active()) && DesignerHostParts.OpenMainDataSet)
            DesignerHostParts.OpenMainDataSet();
        // The bands the user shows keep their say over the new layout.
        auto Shown = [](TKMReport* R, TKMBandIndex B) { return R->Bands(B)->Visible(); };
        const bool Title = Shown(MainReport, biReportTitle);
        const bool GroupHeaders = Shown(MainReport, biGroupHeader);
        const bool GroupFooters = Shown(MainReport, biGroupTotals);
        const bool PageTotals = Shown(MainReport, biPageTotals);
        MainReport->BeginUpdate();
        struct TEnd {
            TKMReport* R;
            ~TEnd() { R->EndUpdate(); }
        } End{MainReport};
        ReportDesignerBox->DeSelectAll();
        // The objects go, the report's options stay: a full Clear would reset the data options
        // too, and the new layout would lose the very data source it is built from. The undo
        // history goes with the objects it refers to.
        MainReport->DestroyComponents();
        for (int B = 0; B < ReportBandCount; ++B)
            MainReport->Bands(B)->DestroyComponents();
        MainReport->UndoRedoManager()->Clear();
        MainReport->SetModified(true);
        MainReport->ReportOptions()->SetFontCharset(CharsetIndexToCharset(Settings.DefaultCharset));
        BuildDefaultReport(nullptr, QString(), Scheme, Title, false, true, GroupHeaders, GroupFooters, PageTotals,
                           true, MainReport);
    } else {
        ReportDesignerBox->RecreateReportBySchema(Scheme);
    }
    ReportDesignerBox->SelectReport();
    if (TTreeFrm* T = Tree())
        T->UpdateTree();
    ReportDesignerBox->RedrawArea(darAll);
    ReportChanged();
}

void TRepFrm::RecreateBtnClick(QObject* Sender)
{
    auto* B = qobject_cast<QWidget*>(Sender);
    QMenu* Menu = NRecreateReport ? NRecreateReport->menu() : nullptr;
    if (!B || !Menu)
        return;
    Menu->popup(B->mapToGlobal(QPoint(0, B->height())));
}

void TRepFrm::NClearAllClick()
{
    if (ShowPrompt(Text(TextId(172)) + QStringLiteral("\r\n\r\n(") + Text(TextId(163)) + QLatin1Char(')'), MB_YESNO,
                   MB_ICONWARNING) != IDYES)
        return;
    ReportDesignerBox->ClearAll();
    if (TTreeFrm* T = Tree())
        T->UpdateTree();
    UpdateControls();
    UpdateColState();
    ReportDesignerBox->SelectReport();
    PasteBtn->setEnabled(ReportDesignerBox->ClipboardHasObject());
    ReportChanged();
}

void TRepFrm::NHintsClick(QObject* Sender)
{
    if (!Sender)
        NHints->setChecked(Settings.ReportHints);
    else if (Sender != NHints)
        NHints->setChecked(!NHints->isChecked());
    Settings.ReportHints = NHints->isChecked();
    // Without hints no control of the window shows a tool tip (the window's event filter
    // drops them), the surface's object hints included.
    ShowHint = Settings.ReportHints;
}

void TRepFrm::NHelpTopicClick()
{
    HelpBtnClick();
}

void TRepFrm::HelpBtnClick()
{
    EndInspectorEdit();
    ShowHelpTopic(QStringLiteral("report-builder"));
}

void TRepFrm::FindBtnClick()
{
    if (DesignerHost)
        DesignerHost->ShowFindDialog();
}

void TRepFrm::NFindNextClick()
{
    if (!DesignerHost)
        return;
    bool Down = true, MatchCase = false, WholeWord = false;
    const QString S = DesignerHost->FindDialogText(Down, MatchCase, WholeWord);
    if (S.isEmpty()) {
        // Nothing searched yet: F3 opens the dialog.
        FindBtnClick();
        return;
    }
    FindText(S, Down, MatchCase, WholeWord);
}

bool TRepFrm::FindText(const QString& S, bool Down, bool MatchCase, bool WholeWord)
{
    if (S.isEmpty() || !MainReport)
        return false;
    TTreeFrm* T = Tree();
    TKMComponent* Start = T ? GetObjectFromNode(T->Tree->currentItem()) : nullptr;
    // Without a tree the surface's first selected object is where the search stands.
    if (!T) {
        const QList<TKMPrintable*> Sel = ReportDesignerBox->SelectedObjects();
        Start = Sel.isEmpty() ? static_cast<TKMComponent*>(MainReport) : Sel.first();
    }
    QString Property;
    TKMComponent* Found =
        MainReport->FindText(Start, S, QStringList{QStringLiteral("Text")}, Down, MatchCase, WholeWord, Property);
    if (auto* P = qobject_cast<TKMPrintable*>(Found)) {
        ReportDesignerBox->SelectReportObject(P, false);
        return true;
    }
    ShowPrompt(Format(Text(TextId(108)), {S}), MB_OK, MB_ICONINFORMATION);
    return false;
}
