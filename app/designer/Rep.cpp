// The designer window: creation, showing, closing, caption, page size and template loading.
#include "Rep.h"

#include "KMCtrl_Combos.h"

#include "DesignerFiles.h"
#include "DesignerTools.h"
#include "KMButton.h"
#include "KMReport.h"
#include "KMReport_Routines.h"
#include "KMStrUtils.h"
#include "Prompt.h"
#include "TControlAlign.h"
#include "TStatusBar.h"
#include "kmDesignerHost.h"
#include "kmDock.h"
#include "kmFormUtils.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmPrinter.h"
#include "kmPreviewHost.h"
#include "kmProgramSettings.h"
#include "kmReportDesigner.h"
#include "kmReportPrinter.h"
#include "Insp.h"
#include "InspRows.h"
#include "PopupPanel.h"
#include "RepTree.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDockWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>

#include <cmath>

// The QPointer turns null by itself when the window is destroyed, so code that outlives the window
// can test it before use.
QPointer<TRepFrm> RepFrm;
// A plain pointer that nothing resets by itself. Each use in the window's code below tests it for
// null, so the designer also opens and loads templates without a host.
TDesignerHost* DesignerHost = nullptr;

namespace {

// The id of a language text the window names (a build check finds every one of them in the
// English pack).
constexpr qint32 TextId(qint32 Id) { return Id; }

QString Text(qint32 Id) { return GetLangStr(Id); }

} // namespace

TRepFrm::TRepFrm(QWidget* Parent) : QMainWindow(Parent)
{
    setObjectName(QStringLiteral("RepFrm"));
    // Closing only hides the window. ShowModal still reads ModalResult after the close, and the
    // same object can be shown again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    FormCreate();
}

TRepFrm::~TRepFrm()
{
    FormDestroy();
}

// The order matters: the controls and menu items must exist before the check marks, the surface
// settings and the command connections further down use them.
void TRepFrm::FormCreate()
{
    AbsIndex = -1;
    // Zero is excluded because 0 % 25 is also 0. At a count of 25, 50 or 75 the six groups start
    // expanded; at 26 they keep the false from their declarations.
    if (StartCounter > 0 && StartCounter % 25 == 0)
        MarginsExpanded = FrameExpanded = FontExpanded = HiFontExpanded = BrushExpanded = PenExpanded = true;
    sBand = Text(TextId(40421));
    sExpression = Text(TextId(40422));
    sDBText = Text(TextId(40423));
    sLabel = Text(TextId(40424));
    sImage = Text(TextId(40425));
    sDBImage = Text(TextId(40426));
    sShape = Text(TextId(40427));
    sFileText = Text(TextId(40437));
    sFileImage = Text(TextId(40438));
    sFileIcon = Text(TextId(40439));
    sCheckBox = Text(TextId(40429));
    sDBCheckBox = Text(TextId(40430));
    sNone = Text(TextId(40428));
    sPage = Text(TextId(40402));

    // The form: client area 603 x 442 at 40, 40, white, Tahoma of 11 pixels.
    QFont F(QStringLiteral("Tahoma"));
    F.setPixelSize(11);
    setFont(F);
    setGeometry(40, 40, 603, 442);
    setMinimumSize(549, 360);
    CreateLayout();
    // The font and size boxes' lists are windows of their own: they take the window's font,
    // which their entries are measured in, rather than the application's.
    for (QComboBox* Box : {static_cast<QComboBox*>(FontCombo), FSizeCombo})
        Box->view()->window()->setFont(font());
    CreateMenus();
    CreatePopupMenu();

    // Check marks from the main window's settings.
    NBandLabels->setChecked(Settings.ReportBandLabels);
    NHints->setChecked(Settings.ReportHints);
    NGridShow->setChecked(Settings.ReportShowGrid);
    NInverse->setChecked(Settings.ReportInverse);
    NBlack->setChecked(!Settings.ReportInverse);
    N4Units->setChecked(Settings.ReportGridSize == 4);
    N12Units->setChecked(Settings.ReportGridSize == 12);
    // Any size other than 4 or 12 checks this item, so exactly one of the three is checked. A
    // stored 0, for example, shows here as the 8-unit choice.
    N8Units->setChecked(Settings.ReportGridSize != 4 && Settings.ReportGridSize != 12);

    SkinFormControls(this);

    // The picker panel of the colour and line-style buttons, hidden until a picker opens.
    PopupPanel = new TPopupPanel(this);
    PopupPanel->setObjectName(QStringLiteral("PopupPanel"));
    PopupPanel->hide();

    ReportDesignerBox->SetReport(MainReport);
    ReportDesignerBox->SetScrollCoef(1);
    ReportDesignerBox->SetShowGrid(Settings.ReportShowGrid);
    ReportDesignerBox->SetInvertSelectionPoints(Settings.ReportInverse);
    ReportDesignerBox->SetGridSize(Settings.ReportGridSize);
    // The list is emptied and refilled in band order because the position is the band index: text
    // 40404 lands at index 0 and text 40416 at index 12.
    ReportDesignerBox->BandNames().clear();
    // Band indexes 0 to 12.
    for (qint32 Id : {TextId(40404), TextId(40405), TextId(40406), TextId(40407), TextId(40408), TextId(40409),
                      TextId(40410), TextId(40411), TextId(40412), TextId(40413), TextId(40414), TextId(40415),
                      TextId(40416)})
        ReportDesignerBox->BandNames().append(Text(Id));
    ReportDesignerBox->ObjectTypeNames() = QStringList{sPage,     sBand,     sLabel,     sDBText,   sExpression,
                                                       sImage,    sDBImage,  sShape,     sFileText, sFileImage,
                                                       sFileIcon, sCheckBox, sDBCheckBox};
    ReportDesignerBox->SpecialHints() =
        QStringList{Text(TextId(40786)), Text(TextId(40789)), Text(TextId(40790)),
                    Text(TextId(40787)) + QStringLiteral("\r\n") + Text(TextId(40788))};
    // The surface shows the popup menu on a right press and for the context-menu key.
    ReportDesignerBox->setContextMenuPolicy(Qt::CustomContextMenu);
    // Passing this as the context object ends the connection with the window. A scroll area
    // reports the point in viewport coordinates, so it is mapped through the viewport and not
    // through the box itself.
    connect(ReportDesignerBox, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) {
        TemplatePopupPopup();
        TemplatePopup->popup(ReportDesignerBox->viewport()->mapToGlobal(P));
    });
    // The window keeps its caption, save, undo and redo states current after every change of
    // the report; a handler the report had before runs first.
    if (MainReport) {
        // The earlier handler is kept for two uses: the new one calls it first, and FormDestroy
        // puts it back. It may be empty, and calling an empty std::function throws, hence the test
        // inside the lambda.
        FOldOnChange = MainReport->OnChange;
        MainReport->OnChange = [this](QObject* Sender) {
            if (FOldOnChange)
                FOldOnChange(Sender);
            ReportChanged();
        };
    }
    CreateToolForms();
    ConnectCommands();
    CreateFormatHandlers();
    ConnectSurfaceEvents();
}

// Undoes what FormCreate attached to objects that outlive the window, then deletes the parts while
// this class's members still exist. Left to the QObject base, the child widgets would go only
// after those members were destroyed.
void TRepFrm::FormDestroy()
{
    // The application-wide filter goes first, so events raised by the deletions below no longer
    // pass through this window.
    qApp->removeEventFilter(this);
    // MainReport outlives the window, and the change handler captures this. Leaving it in place
    // would make the next change of the report call into a destroyed object.
    if (MainReport) {
        MainReport->OnUndoRedo = nullptr;
        MainReport->OnChange = FOldOnChange;
    }
    delete TreeFrm.data();
    // The inspector is deleted before its row model, so it never holds rows that are already gone.
    // Deleting a null pointer is harmless if a tool window has been destroyed earlier.
    delete InspFrm.data();
    delete InspModel;
    InspModel = nullptr;
    delete ReportDesignerBox;
    ReportDesignerBox = nullptr;
    delete PopupPanel;
    PopupPanel = nullptr;
}

// Blocks in a nested event loop until FormClose quits it. ModalResult is reset first, so a close
// that sets nothing returns 0.
qint32 TRepFrm::ShowModal()
{
    ModalResult = 0;
    FClosed = false;
    setWindowModality(Qt::ApplicationModal);
    show();
    // If the window was already closed during show, FormClose has run without a loop to quit.
    // Entering the loop then would leave nothing to end it.
    if (!FClosed) {
        QEventLoop Loop;
        FModalLoop = &Loop;
        Loop.exec(QEventLoop::DialogExec);
        // The loop lives on this stack frame, so the pointer is cleared before the frame ends.
        // FormClose tests it and can also run when the window was shown without ShowModal.
        FModalLoop = nullptr;
    }
    return ModalResult;
}

void TRepFrm::showEvent(QShowEvent* Event)
{
    QMainWindow::showEvent(Event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Only a show made by the program runs the opening steps.
    if (!Event->spontaneous())
        FormShow();
}

void TRepFrm::FormShow()
{
    FClosed = false;
    LoadPlacement();
    NStandard->setChecked(Panel1->IsVisible());
    NFormat->setChecked(Panel2->IsVisible());
    NLines->setChecked(Panel3->IsVisible());
    NPalette->setChecked(Panel4->IsVisible());
    NAlignment->setChecked(AlignPanel->IsVisible());
    // Besides marking the opening, the flag carries its outcome: a refusal from ApplyPageOptions
    // clears it, and the test further down then takes the closing branch.
    Loading = true;
    ApplyLanguageTexts();
    ShowToolForms();
    NProperties->setChecked(NInsp->isChecked());
    // The report's printer and paper; a printer that cannot be used ends the opening.
    if (DesignerHost) {
        if (!DesignerHost->ApplyPageOptions())
            Loading = false;
    } else {
        UpdateDeviceMetrics();
    }
    if (Loading) {
        UpdateControls();
        UpdateColState();
        UpdateEditStates();
        ReportDesignerBox->SelectReport();
        Loading = false;
        ReportDesignerBox->UpdateSelectRect();
        PasteBtn->setEnabled(ReportDesignerBox->ClipboardHasObject());
        if (MainReport)
            MainReport->LoadBuilder();
        // Only openings that got past the printer step are counted, so a cancelled one does not
        // use up the help topic shown when the count reaches 1.
        ++DesignerOpenCount;
        if (DesignerOpenCount == 1)
            ShowHelpTopic(QStringLiteral("working-with-report-template"));
    } else {
        // The window never stays open after a cancelled printer choice: it closes once the
        // show has ended.
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(RepFrmCloseEvent)));
    }
}

// Handles the close request that FormShow posts. It goes through close, and so through closeEvent
// and FormClose, which also ends the modal loop.
bool TRepFrm::event(QEvent* Event)
{
    if (Event->type() == QEvent::Type(RepFrmCloseEvent)) {
        close();
        return true;
    }
    return QMainWindow::event(Event);
}

void TRepFrm::closeEvent(QCloseEvent* Event)
{
    QMainWindow::closeEvent(Event);
    // An ignored event means the window stays open, so its state must not be taken down.
    if (!Event->isAccepted())
        return;
    FormClose();
}

void TRepFrm::FormClose()
{
    // A repeated close does nothing, which keeps the report's builder from being unloaded and the
    // placement from being stored twice for one opening. FormShow and ShowModal clear the flag.
    if (FClosed)
        return;
    FClosed = true;
    if (MainReport)
        MainReport->UnloadBuilder();
    // The placement is stored before the tool windows are closed, while they still stand as the
    // user left them.
    SavePlacement();
    HideToolForms();
    if (DesignerHost)
        DesignerHost->OnDeactivateApp();
    PopupPanel->hide();
    unsetCursor();
    // Override cursors form a stack, and each restore removes one level. The loop empties it, so
    // no wait cursor is carried over to the rest of the application.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    ReportDesignerBox->DeSelectAll();
    if (FModalLoop)
        FModalLoop->quit();
}

void TRepFrm::resizeEvent(QResizeEvent* Event)
{
    QMainWindow::resizeEvent(Event);
    Realign();
    // While FResizeDetached is set, neither size nor state changes reach FormResize, so the tool
    // windows are not shown or hidden by them.
    if (!FResizeDetached)
        FormResize();
}

void TRepFrm::changeEvent(QEvent* Event)
{
    QMainWindow::changeEvent(Event);
    if (Event->type() == QEvent::WindowStateChange && !FResizeDetached)
        FormResize();
    // A language chosen in the main window while the designer is open.
    if (Event->type() == QEvent::LanguageChange)
        ApplyLanguageTexts();
}

void TRepFrm::FormResize()
{
    // The first status panel gets a third of the window in whole pixels: 201 at a width of 603,
    // and also 201 at 605.
    if (StatusBar)
        StatusBar->SetPanelWidth(0, width() / 3);
    if (isMinimized())
        HideToolForms();
    else
        ShowToolForms();
}

// Runs on every resize as well as on opening, so it must be repeatable: windows already shown are
// skipped. Index 0 is the tree and 1 the inspector in all the arrays, FMoveFloating included.
void TRepFrm::ShowToolForms()
{
    if (!isVisible())
        return;
    QWidget* W[2] = {TreeFrm.data(), InspFrm.data()};
    const bool Wanted[2] = {NTree->isChecked(), NInsp->isChecked()};
    for (int I = 0; I < 2; ++I) {
        if (!W[I] || !W[I]->isHidden() || !Wanted[I])
            continue;
        W[I]->show();
        // Minimising closed the window and hid its dock frame with it: a window inside a hidden
        // frame gets no show event, so the frame is shown here.
        if (QDockWidget* D = ToolDock(W[I]); D && D->isHidden())
            ShowDockPanel(W[I], true);
    }
    for (int I = 0; I < 2; ++I) {
        QDockWidget* D = ToolDock(W[I]);
        if (D && D->isFloating()) {
            // The stored place, with the whole window inside the work area, and in front of
            // the designer.
            if (FMoveFloating[I].isValid())
                PlaceOnWorkArea(D, FMoveFloating[I]);
            KeepFloatingInFront(D);
        }
        // The stored place is used once. Without clearing it, the next resize of the designer
        // would pull a window the user has moved back to it.
        FMoveFloating[I] = QRect();
    }
}

void TRepFrm::HideToolForms()
{
    if (TreeFrm)
        TreeFrm->close();
    if (InspFrm)
        InspFrm->close();
}

void TRepFrm::UpdateCaption()
{
    if (!MainReport || MainReport->TemplateFileName().isEmpty())
        return;
    QString Caption = windowTitle();
    // Cutting at the first separator keeps old names from piling up: "Designer - a.dtt *" is cut
    // at position 8 to "Designer" before the new name is added. The fixed part of the title must
    // therefore not contain " - " itself.
    const qsizetype Sep = Caption.indexOf(QLatin1String(" - "));
    if (Sep >= 0)
        Caption.truncate(Sep);
    Caption += QStringLiteral(" - ") + MainReport->TemplateFileName();
    if (MainReport->Modified())
        Caption += QStringLiteral(" *");
    setWindowTitle(Caption);
}

void TRepFrm::UpdateControls()
{
    UpdateCaption();
    // The tree and the inspector's object list show the report's objects (another template may
    // have been loaded).
    if (TTreeFrm* T = Tree())
        T->UpdateTree();
    UpdatePageSize();
}

void TRepFrm::UpdateColState()
{
    if (StatusBar)
        StatusBar->update();
}

void TRepFrm::UpdateEditStates()
{
    const bool Modified = MainReport && MainReport->Modified();
    SaveBtn->setEnabled(Modified);
    NSave->setEnabled(Modified);
    NSave1->setEnabled(Modified);
    NUndo->setEnabled(MainReport && MainReport->CanUndo());
    // The buttons copy the state of their menu items, so the two cannot disagree. Without a report
    // everything here is disabled.
    UndoBtn->setEnabled(NUndo->isEnabled());
    NRedo->setEnabled(MainReport && MainReport->CanRedo());
    RedoBtn->setEnabled(NRedo->isEnabled());
}

// Called for each change of the report, so it keeps to the caption and states. Rebuilding the tree
// and recomputing the page are left to UpdateControls.
void TRepFrm::ReportChanged()
{
    UpdateCaption();
    UpdateEditStates();
    UpdateColState();
}

void TRepFrm::UpdatePageSize()
{
    if (!MainReport)
        return;
    bool HavePrinters = false;
    // A failing printer query is reported and then treated like having no printers, so the page
    // still gets a size.
    try {
        HavePrinters = ReportPrinter().HasPrinters();
    } catch (const std::exception& E) {
        ShowPrompt(Text(TextId(23)) + QStringLiteral("\r\n") + Text(TextId(22)) + QStringLiteral("\r\n\r\n") +
                       QString::fromUtf8(E.what()),
                   MB_OK, MB_ICONERROR);
        HavePrinters = false;
    }
    MainReport->BeginUpdate();
    // The guard's destructor ends the update on every way out, including an exception from the
    // printer calls below. Otherwise the report would stay in its updating state.
    struct TEnd {
        TKMReport* R;
        ~TEnd() { R->EndUpdate(); }
    } End{MainReport};
    const bool Landscape = MainReport->PageOptions()->Landscape();
    if (!HavePrinters) {
        // A4 in screen pixels; a half goes to the even neighbour.
        const TKMDeviceMetrics& M = DeviceMetrics();
        const double W = Landscape ? 297 : 210, H = Landscape ? 210 : 297;
        // At 3.78 pixels per millimetre on both axes, portrait gives 793.8, rounded to 794, by
        // 1122.66, rounded to 1123. Landscape swaps the two.
        PageW = qint32(std::nearbyint(double(M.ScreenPixPerMMX) * W));
        PageH = qint32(std::nearbyint(double(M.ScreenPixPerMMY) * H));
    } else {
        // The orientation is set before the metrics are refreshed, so the paper width and height
        // read next belong to the page options' orientation.
        ReportPrinter().SetLandscape(Landscape);
        UpdateDeviceMetrics();
        PageW = DeviceMetrics().PaperWidthScreenPix;
        PageH = DeviceMetrics().PaperHeightScreenPix;
    }
    MainReport->Sizing(PageW, PageH);
    ReportDesignerBox->SetPageWidth(PageW);
    ReportDesignerBox->SetPageHeight(PageH);
}

void TRepFrm::LoadTemplate(const QString& FileName)
{
    const QFileInfo Info(FileName);
    if (!Info.exists() || !Info.isFile()) {
        UpdateControls();
        ShowPrompt(Text(TextId(28)) + QStringLiteral("\r\n\"") + FileName + QLatin1Char('"'), MB_OK, MB_ICONERROR);
        return;
    }
    // The open and save dialogs start in the template's folder next time.
    ShareDialogFolder(Info.absoluteFilePath());
    Loading = true;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // A load that fails part-way must not leave a half-read report that could be closed without
    // a save question: the report's text is kept and put back, with its file name and state.
    const QString Backup = MainReport->GetAsText();
    const QString OldFileName = MainReport->TemplateFileName();
    const bool OldModified = MainReport->Modified();
    bool Failed = false;
    QString Error;
    try {
        MainReport->LoadFromFile(FileName);
        ApplyReportPrinter();
    } catch (const std::exception& E) {
        Failed = true;
        Error = QString::fromUtf8(E.what());
        try {
            MainReport->BeginUpdate();
            MainReport->SetAsText(Backup);
            MainReport->EndUpdate();
        } catch (...) {
            MainReport->EndUpdate();
        }
        MainReport->LastLoadingErrros().clear();
        MainReport->SetTemplateFileName(OldFileName);
        // The flag is put back last, so whatever restoring the text and the name did to it, the
        // earlier state stands.
        MainReport->SetModified(OldModified);
    }
    // These steps run after success and failure alike: in both cases the report's content was
    // replaced, and the wait cursor and the Loading flag must be undone before anything is thrown
    // or shown.
    ReportDesignerBox->SelectReport();
    Loading = false;
    UpdateColState();
    UpdateControls();
    ReportDesignerBox->RedrawArea(darAll);
    QGuiApplication::restoreOverrideCursor();
    // Only the message text is carried over, so callers get a std::runtime_error whatever standard
    // exception the load raised.
    if (Failed)
        throw std::runtime_error(Error.toStdString());
    if (!MainReport->LastLoadingErrros().isEmpty()) {
        QString Errors;
        for (const QString& L : MainReport->LastLoadingErrros())
            Errors += L + QStringLiteral("\r\n");
        ShowPrompt(Text(TextId(36)) + QStringLiteral("\r\n") + Text(TextId(22)) + QStringLiteral("\r\n\r\n") +
                       TruncateWithEllipsis(Errors, 200),
                   MB_OK, MB_ICONERROR);
    }
    // Filling the report can itself count as a change. The flag is cleared after the load, and
    // ReportChanged then drops the " *" and disables the save commands.
    MainReport->SetModified(false);
    ReportChanged();
    if (DesignerHost)
        DesignerHost->ShowLoadedTemplate(Info.absoluteFilePath());
}

void TRepFrm::ApplyReportPrinter()
{
    if (DesignerHost)
        DesignerHost->ApplyPageOptions();
    QString Device;
    std::shared_ptr<TPrinterDeviceMode> Mode;
    Printer().GetPrinter(Device, Mode);
    if (Mode) {
        // The copies are kept between 1 and 999, which also fits the 16-bit field: 0 becomes 1 and
        // 5000 becomes 999.
        Mode->dmCopies = qint16(std::clamp(MainReport->ReportOptions()->PrinterCopies(), 1, 999));
        // A printer driver heeds dmCopies only when this bit marks the field as set.
        Mode->dmFields |= DM_COPIES;
    }
}

void TRepFrm::NExitClick()
{
    close();
}

// Expects the item's check mark to hold the new state already. Tags 0 to 3 and 6 choose a tool
// bar, 4 the tree, and any other value the inspector.
void TRepFrm::NStandardClick(TkmMenuItem* Sender)
{
    const bool V = Sender->isChecked();
    const qint32 Tag = Sender->property("Tag").toInt();
    TkmToolBar* Bar = Tag == 0 ? Panel1 : Tag == 1 ? Panel2 : Tag == 2 ? Panel3 : Tag == 3 ? Panel4 : Tag == 6 ? AlignPanel : nullptr;
    if (Bar) {
        if (Bar->IsFloat()) {
            Bar->SetIsVisible(V);
        } else {
            TkmDock* D = Bar->Dock();
            // A docked bar is added to its dock again before it is shown. The dock then adjusts
            // its bounds and Realign lays the window out anew; a floating bar takes no room here
            // and needs neither.
            if (V && D)
                Bar->AddToDock(D);
            Bar->SetIsVisible(V);
            if (D)
                D->AdjustBounds();
            Realign();
        }
    } else {
        QWidget* W = Tag == 4 ? TreeFrm.data() : InspFrm.data();
        if (W) {
            if (V) {
                // A docked window shows with its dock.
                ShowDockPanel(W, true);
                W->show();
                // A window narrower than 20 pixels could hardly be seen or grabbed, so a width of
                // 15, for example, opens as 140 with the height kept.
                if (W->width() < 20)
                    W->resize(140, W->height());
            } else {
                W->close();
            }
        }
    }
    NProperties->setChecked(NInsp->isChecked());
}

void TRepFrm::NGridShowClick()
{
    Settings.ReportShowGrid = NGridShow->isChecked();
    ReportDesignerBox->SetShowGrid(Settings.ReportShowGrid);
}

void TRepFrm::N4UnitsClick(TkmMenuItem* Sender)
{
    // The item's Tag is the grid size itself, not an index. The three marks are set by hand
    // afterwards so that only one stays checked.
    Settings.ReportGridSize = Sender->property("Tag").toInt();
    N4Units->setChecked(Settings.ReportGridSize == 4);
    N12Units->setChecked(Settings.ReportGridSize == 12);
    N8Units->setChecked(Settings.ReportGridSize != 4 && Settings.ReportGridSize != 12);
    ReportDesignerBox->SetGridSize(Settings.ReportGridSize);
}

void TRepFrm::NBandLabelsClick()
{
    // The choice is kept only in the settings, and the full redraw makes it visible.
    Settings.ReportBandLabels = NBandLabels->isChecked();
    ReportDesignerBox->RedrawArea(darAll);
}

void TRepFrm::NBlackClick(TkmMenuItem* Sender)
{
    // Tag 1 means inverse and any other value black; the two marks are always set as opposites.
    Settings.ReportInverse = Sender->property("Tag").toInt() == 1;
    NBlack->setChecked(!Settings.ReportInverse);
    NInverse->setChecked(Settings.ReportInverse);
    ReportDesignerBox->SetInvertSelectionPoints(Settings.ReportInverse);
}

void TRepFrm::LabelBtnClick(TkmSoftButton* Sender)
{
    // Nothing is created yet: the surface only enters adding mode, with the button's Tag as the
    // kind of object to add.
    ReportDesignerBox->SetAdding(true);
    ReportDesignerBox->SetAddType(Sender->property("Tag").toInt());
}

void TRepFrm::UnselectBtnClick()
{
    // The button is pressed in by code, so it shows as down even when adding mode is ended by
    // other means than a click on it.
    UnselectBtn->SetDown(true);
    ReportDesignerBox->SetAdding(false);
}
