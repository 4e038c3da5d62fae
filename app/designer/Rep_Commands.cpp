// The designer window's commands: the file commands, the object palette, the clipboard, the
// object order, the text format and frame buttons, the options, the enabled state of the edit
// commands, the popup menu's property items and the window's keys.
//
// Format and frame commands write a display value into the inspector row of the property and
// apply that row to every selected object, so that a tool bar command and the same value typed
// into the inspector are the same undo step.
//
// The window sees every key of its controls first (an application event filter restricted to
// this window). A key that runs a window command is consumed there, so that the focused control
// never runs the same command a second time.
#include "Rep.h"

#include "DesignerFiles.h"
#include "GetFile.h"
#include "Insp.h"
#include "InspRows.h"
#include "KMButton.h"
#include "KMCtrl_Combos.h"
#include "KMReport.h"
#include "KMReport_Options.h"
#include "KMReport_Printable.h"
#include "Prompt.h"
#include "RepTree.h"
#include "kmAppUtils.h"
#include "kmDesignerHost.h"
#include "kmDock.h"
#include "kmException.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmMenu.h"
#include "kmProgramSettings.h"
#include "kmPreviewHost.h"
#include "kmPropertyValues.h"
#include "kmReportDesigner.h"
#include "kmReportDesigner_Transaction.h"
#include "kmDialog.h"
#include "kmStringGrid.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTreeWidget>

#include <iterator>

namespace {

constexpr qint32 TextId(qint32 Id) { return Id; }

QString Text(qint32 Id) { return GetLangStr(Id); }

qint32 TagOf(const QObject* O) { return O ? O->property("Tag").toInt() : 0; }

// The main window's activation handler around a dialog or a preview, run also on errors.
struct TAppActive {
    TAppActive()
    {
        if (DesignerHost)
            DesignerHost->OnDeactivateApp();
    }
    ~TAppActive()
    {
        if (DesignerHost)
            DesignerHost->OnActivateApp();
    }
    TAppActive(const TAppActive&) = delete;
    TAppActive& operator=(const TAppActive&) = delete;
};

bool Within(const QWidget* Outer, const QWidget* W)
{
    return Outer && W && (W == Outer || Outer->isAncestorOf(W));
}

} // namespace

// --- Wiring --------------------------------------------------------------------------------------

void TRepFrm::ConnectCommands()
{
    auto OnAction = [this](QAction* A, auto Handler) {
        connect(A, &QAction::triggered, this, [Handler] { Guarded(Handler); });
    };
    auto OnButton = [this](TkmSoftButton* B, auto Handler) {
        connect(B, &TkmSoftButton::clicked, this, [Handler] { Guarded(Handler); });
    };

    // File.
    for (QAction* A : {static_cast<QAction*>(NLoad1), static_cast<QAction*>(NLoad)})
        OnAction(A, [this] { LoadBtnClick(); });
    OnButton(LoadBtn, [this] { LoadBtnClick(); });
    for (QAction* A : {static_cast<QAction*>(NSave1), static_cast<QAction*>(NSave)})
        OnAction(A, [this] { SaveBtnClick(); });
    OnButton(SaveBtn, [this] { SaveBtnClick(); });
    OnAction(NSaveAs, [this] { NSaveAsClick(); });
    for (TkmMenuItem* I : {NReportSettings, NPageSettings})
        OnAction(I, [this, I] { NReportSettingsClick(I); });
    OnAction(NPreview, [this] { ViewBtnClick(); });
    OnButton(ViewBtn, [this] { ViewBtnClick(); });
    OnAction(NCreating, [this] { NCreatingClick(); });

    // Edit.
    if (QMenu* M = NEdit->menu())
        connect(M, &QMenu::aboutToShow, this, [this] { NEditClick(); });
    OnAction(NUndo, [this] { UndoBtnClick(); });
    OnButton(UndoBtn, [this] { UndoBtnClick(); });
    OnAction(NRedo, [this] { RedoBtnClick(); });
    OnButton(RedoBtn, [this] { RedoBtnClick(); });
    for (TkmMenuItem* I : {NCut1, NCopy1, NDelete1, NCut, NCopy, NDelete})
        OnAction(I, [this, I] { DelBtnClick(I); });
    for (TkmSoftButton* B : {CutBtn, CopyBtn, DelBtn})
        OnButton(B, [this, B] { DelBtnClick(B); });
    for (TkmMenuItem* I : {NPaste1, NPaste})
        OnAction(I, [this, I] { NPasteClick(I); });
    OnButton(PasteBtn, [this] { NPasteClick(PasteBtn); });
    OnAction(NClearAll, [this] { NClearAllClick(); });
    for (TkmMenuItem* I : {NModern, NClassic, NElegant, NShadowed, NRounded, NGrayed})
        OnAction(I, [this, I] { NModernClick(I); });
    OnButton(RecreateBtn, [this] { RecreateBtnClick(RecreateBtn); });
    OnAction(NSelectAll, [this] { NSelectAllClick(); });
    OnAction(NFind, [this] { FindBtnClick(); });
    OnButton(FindBtn, [this] { FindBtnClick(); });
    OnAction(NFindNext, [this] { NFindNextClick(); });

    // Options and help.
    if (QMenu* M = NToolBars->menu())
        connect(M, &QMenu::aboutToShow, this, [this] { NToolBarsClick(); });
    OnAction(NHints, [this] { NHintsClick(NHints); });
    OnAction(NHelpTopic, [this] { NHelpTopicClick(); });

    // The popup menu.
    for (TkmMenuItem* I : {NFont, NProperty})
        OnAction(I, [this, I] { NPropertyClick(I); });
    for (TkmMenuItem* I : {NMovetoTop, NMoveToBottom})
        OnAction(I, [this, I] { FrontBtnClick(I); });
    for (TkmSoftButton* B : {FrontBtn, BackBtn})
        OnButton(B, [this, B] { FrontBtnClick(B); });
    for (TkmMenuItem* I : {NTops, NBottoms, NLefts, NRights, NHeights, NWidths})
        OnAction(I, [this, I] { NTopsClick(I); });
    for (TkmSoftButton* B : {TBtn, BBtn, LBtn, RBtn, HBtn, WBtn})
        OnButton(B, [this, B] { NTopsClick(B); });
    OnAction(NProperties, [this] { NPropertiesClick(); });

    // The format bar: a font or size chosen from a list, a size typed (digits only, applied on
    // Enter or when the box loses the focus), styles and alignment.
    connect(FontCombo, &QComboBox::activated, this, [this] { Guarded([this] { FontComboChange(); }); });
    connect(FSizeCombo, &QComboBox::activated, this, [this] { Guarded([this] { FSizeComboClick(); }); });
    if (QLineEdit* E = FSizeCombo->lineEdit()) {
        E->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), E));
        connect(E, &QLineEdit::editingFinished, this, [this] { FSizeComboApplyTyped(); });
    }
    for (TkmSoftButton* B : {BoldBtn, ItalicBtn, UnderlineBtn})
        OnButton(B, [this, B] { BoldBtnClick(B); });
    for (TkmSoftButton* B : {LeftBtn, CenterBtn, RightBtn})
        OnButton(B, [this, B] { LeftBtnClick(B); });
    for (TkmSoftButton* B : {TopBtn, VCenterBtn, BottomBtn})
        OnButton(B, [this, B] { TopBtnClick(B); });
    for (TkmSoftButton* B : {LFrameBtn, RFrameBtn, TFrameBtn, BFrameBtn, FrameBtn, NoFrameBtn})
        OnButton(B, [this, B] { FrameBtnClick(B); });

    // The command states follow the keyboard focus (surface, tree, inspector grid).
    connect(qApp, &QApplication::focusChanged, this, [this] {
        if (isVisible())
            UpdateControlState();
    });
    // Keys before the focused control, presses on the tool bars.
    qApp->installEventFilter(this);
}

namespace {

// Ctrl+Z or Ctrl+Shift+Z.
bool IsUndoRedoKey(const QKeyEvent* K)
{
    const Qt::KeyboardModifiers M = K->modifiers() & ~Qt::KeypadModifier;
    return K->key() == Qt::Key_Z && (M == Qt::ControlModifier || M == (Qt::ControlModifier | Qt::ShiftModifier));
}

// Whether W is the inspector's open cell editor showing the row's value as it stands (no
// typing waiting to be applied).
bool InspectorCellHoldsNoTyping(const TRepFrm* F, const QWidget* W)
{
    TInspFrm* I = F->Insp();
    if (!I || !F->InspModel)
        return false;
    TInplaceEdit* E = I->Grid->InplaceEditor();
    if (!E || W != E || !I->Grid->EditorMode())
        return false;
    const qint32 Row = I->Grid->Row();
    if (Row < 0 || Row >= I->Grid->RowCount())
        return false;
    return E->text() == F->InspModel->GetPropString(Row);
}

} // namespace

// --- Keys ----------------------------------------------------------------------------------------

bool TRepFrm::OwnsKeyTarget(QObject* Watched) const
{
    auto* W = qobject_cast<QWidget*>(Watched);
    return W && W->window() == this;
}

bool TRepFrm::eventFilter(QObject* Watched, QEvent* Event)
{
    // Wheel turns, tool tips (none with Object Hints off) and presses on the surface.
    if (FilterSurfaceEvent(Watched, Event))
        return true;
    if (Event->type() == QEvent::MouseButtonPress && OwnsKeyTarget(Watched)) {
        // A press on any tool bar closes the picker panel.
        auto* W = static_cast<QWidget*>(Watched);
        for (TkmToolBar* B : {Panel1, Panel2, Panel3, Panel4, AlignPanel})
            if (Within(B, W)) {
                HidePopupPanel();
                break;
            }
        return QMainWindow::eventFilter(Watched, Event);
    }
    const bool KeyEvent = Event->type() == QEvent::KeyPress || Event->type() == QEvent::ShortcutOverride;
    if (!KeyEvent || !isVisible() || !qobject_cast<QWidget*>(Watched))
        return QMainWindow::eventFilter(Watched, Event);
    auto* K = static_cast<QKeyEvent*>(Event);
    auto* W = static_cast<QWidget*>(Watched);
    // A cell editor or another text control of the tool windows keeps the keys that mean
    // something in text: neither a shortcut of this window nor its key handling takes them.
    const bool ToolWindow = Within(InspFrm.data(), W) || Within(TreeFrm.data(), W);
    // The same for the text boxes of the tool bars (the font and size boxes): Ctrl+A selects
    // the box's text, not every object. Up and Down in a closed box are handled below.
    bool InToolBar = false;
    for (TkmToolBar* B : {Panel1, Panel2, Panel3, Panel4, AlignPanel})
        InToolBar = InToolBar || Within(B, W);
    // An editable box has the focus itself and passes the keys on to its line edit.
    const auto* Combo = qobject_cast<const QComboBox*>(W);
    const bool BarTextKey = InToolBar && (IsTextControl(W) || (Combo && Combo->isEditable())) && IsTextKey(K) &&
                            K->key() != Qt::Key_Up && K->key() != Qt::Key_Down;
    // Ctrl+Z and Ctrl+Shift+Z in an inspector cell that holds no typing of its own (the value
    // was applied, or nothing was typed) undo and redo the report's steps, as everywhere else
    // in the window; with typing pending they stay with the cell's text.
    if (Within(InspFrm.data(), W) && IsUndoRedoKey(K) && InspectorCellHoldsNoTyping(this, W)) {
        if (Event->type() == QEvent::ShortcutOverride) {
            Event->accept();
            return true;
        }
        TkmMenuItem* Command = (K->modifiers() & Qt::ShiftModifier) ? NRedo : NUndo;
        if (Command->isEnabled())
            Guarded([Command] { Command->trigger(); });
        return true;
    }
    if ((ToolWindow && IsTextControl(W) && IsTextKey(K)) || BarTextKey) {
        if (Event->type() == QEvent::ShortcutOverride) {
            Event->accept();
            return true;
        }
        return QMainWindow::eventFilter(Watched, Event);
    }
    if (Event->type() != QEvent::KeyPress)
        return QMainWindow::eventFilter(Watched, Event);
    // Tab and Shift+Tab move between the design surface, the tree and the inspector.
    if ((K->key() == Qt::Key_Tab || K->key() == Qt::Key_Backtab) &&
        !(K->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
        (ToolWindow || Within(ReportDesignerBox, W)) &&
        TabToNextPart(W, K->key() == Qt::Key_Backtab || (K->modifiers() & Qt::ShiftModifier)))
        return true;
    if (!OwnsKeyTarget(Watched))
        return QMainWindow::eventFilter(Watched, Event);
    const Qt::KeyboardModifiers Shift = K->modifiers() & ~Qt::KeypadModifier;
    const bool FontBox = Within(FontCombo, W) || Within(FSizeCombo, W);
    // An arrow key in a closed font box would pick the next font or size and apply it to the
    // selected objects unseen: the closed boxes leave those keys alone.
    if (FontBox) {
        QComboBox* Box = Within(FontCombo, W) ? static_cast<QComboBox*>(FontCombo) : FSizeCombo;
        const bool Open = Box->view() && Box->view()->isVisible();
        const int Key = K->key();
        const bool Moves = Key == Qt::Key_Up || Key == Qt::Key_Down || Key == Qt::Key_PageUp ||
                           Key == Qt::Key_PageDown || (!Box->isEditable() && (Key == Qt::Key_Home || Key == Qt::Key_End));
        if (!Open && Moves && !(Shift & Qt::AltModifier))
            return true;
    }
    // A size typed into the size box is applied on Enter (the box itself does not run it).
    if (Within(FSizeCombo, W) && (K->key() == Qt::Key_Return || K->key() == Qt::Key_Enter) &&
        !(FSizeCombo->view() && FSizeCombo->view()->isVisible())) {
        FSizeComboApplyTyped();
        return true;
    }
    bool Handled = false;
    Guarded([&] { Handled = FormKeyDown(Watched, K->key(), Shift); });
    if (Handled)
        return true;
    // With objects selected, the font boxes leave Shift and Ctrl keys to the window (they must
    // not choose a font or a size by such a key).
    if (FontBox && !ReportDesignerBox->SelectedObjects().isEmpty() &&
        (Shift & (Qt::ShiftModifier | Qt::ControlModifier)) && K->key() != Qt::Key_Tab && K->key() != Qt::Key_Backtab)
        return true;
    return QMainWindow::eventFilter(Watched, Event);
}

bool TRepFrm::TabToNextPart(QWidget* From, bool Back)
{
    TTreeFrm* T = Tree();
    TInspFrm* I = Insp();
    // The parts in their order, each with the control that takes the keyboard in it.
    struct TPart {
        QWidget* Window;
        QWidget* Control;
    };
    QList<TPart> Parts{{ReportDesignerBox, ReportDesignerBox}};
    if (T)
        Parts.append({T, T->Tree});
    if (I)
        Parts.append({I, I->Grid});
    qsizetype At = -1;
    for (qsizetype P = 0; P < Parts.size(); ++P)
        if (Within(Parts[P].Window, From))
            At = P;
    if (At < 0)
        return false;
    for (qsizetype Step = 1; Step < Parts.size(); ++Step) {
        const TPart& Next = Parts[(At + (Back ? Parts.size() - Step : Step)) % Parts.size()];
        if (!Next.Control->isVisible() || !Next.Control->isEnabled())
            continue;
        if (Next.Control->window() != From->window())
            Next.Control->window()->activateWindow();
        if (I && Next.Control == I->Grid && I->Grid->EditorMode() && I->Grid->InplaceEditor() &&
            I->Grid->InplaceEditor()->isVisible())
            I->Grid->InplaceEditor()->setFocus(Back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        else
            Next.Control->setFocus(Back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        return true;
    }
    return true;
}

QString TRepFrm::AddingHelpTopic(qint32 AddType)
{
    static const char* const Topics[] = {
        "report-object-label",         "report-object-database-text",     "report-object-expression",
        "report-object-image",         "report-object-database-image",    "report-object-shape",
        "report-object-checkbox",      "report-object-database-checkbox", "report-object-barcode",
        "report-object-database-barcode", "report-object-chart",          "report-object-database-chart",
        "report-object-rich-text",     "report-object-database-rich-text", "report-object-file-text",
        "report-object-file-image",    "report-object-file-icon"};
    if (AddType < 0 || AddType >= qint32(std::size(Topics)))
        return QString();
    return QString::fromLatin1(Topics[AddType]);
}

bool TRepFrm::FormKeyDown(QObject* Sender, int Key, Qt::KeyboardModifiers Shift)
{
    const bool Ctrl = Shift.testFlag(Qt::ControlModifier);
    switch (Key) {
    case Qt::Key_Escape: {
        TDesignerActionType Action;
        if (ReportDesignerBox->InAction(Action)) {
            // The surface cancels a move or a resize itself; adding ends here.
            if (Action != datAdding)
                return false;
            UnselectBtnClick();
            return true;
        }
        if (PopupPanel && PopupPanel->isVisible()) {
            HidePopupPanel();
            return true;
        }
        return false;
    }
    case Qt::Key_Delete:
        if (Ctrl || !DelBtn->isEnabled())
            return false;   // Ctrl+Del is the Delete menu item's own shortcut
        DelBtnClick(Shift.testFlag(Qt::ShiftModifier) ? static_cast<QObject*>(CutBtn) : DelBtn);
        return true;
    case Qt::Key_B:
    case Qt::Key_I:
    case Qt::Key_U: {
        if (!Ctrl)
            return false;
        TkmSoftButton* B = Key == Qt::Key_B ? BoldBtn : Key == Qt::Key_I ? ItalicBtn : UnderlineBtn;
        if (!B->isEnabled())
            return false;
        B->SetDown(!B->Down());
        BoldBtnClick(B);
        return true;
    }
    case Qt::Key_F1: {
        if (ReportDesignerBox->Adding()) {
            const QString Topic = AddingHelpTopic(ReportDesignerBox->AddType());
            if (!Topic.isEmpty())
                ShowHelpTopic(Topic);
            return true;
        }
        // The inspector and the tree open the help of their own row or node.
        auto* W = qobject_cast<QWidget*>(Sender);
        if (Within(InspFrm.data(), W) || Within(TreeFrm.data(), W))
            return false;
        HelpBtnClick();
        return true;
    }
    default:
        return false;
    }
}

// --- Focus and command states ---------------------------------------------------------------------

bool TRepFrm::InspectorHasFocus() const
{
    TInspFrm* I = Insp();
    return I && Within(I->Grid, QApplication::focusWidget());
}

bool TRepFrm::TreeHasFocus() const
{
    TTreeFrm* T = Tree();
    if (!T)
        return false;
    if (T->isWindow() && QApplication::activeWindow() == T)
        return true;
    return Within(T, QApplication::focusWidget());
}

void TRepFrm::UpdateControlState()
{
    if (!ReportDesignerBox || !NCut)
        return;
    const bool I = InspectorHasFocus();
    const bool S = !I && (Within(ReportDesignerBox, QApplication::focusWidget()) || TreeHasFocus());
    const bool E = MainReport && S && !ReportDesignerBox->SelectedObjects().isEmpty() && !OnlyBandObjects;
    for (TkmMenuItem* A : {NCut, NCopy, NDelete, NMovetoTop, NMoveToBottom})
        A->setEnabled(E);
    TkmStringGrid* G = I ? Insp()->Grid : nullptr;
    NCut1->setEnabled(E || (G && G->CanCut()));
    NCopy1->setEnabled(E || (G && G->CanCopy()));
    NDelete1->setEnabled(E);
    for (TkmSoftButton* B : {CutBtn, CopyBtn, DelBtn, FrontBtn, BackBtn})
        B->setEnabled(E);
    const bool Clip = S && ReportDesignerBox->ClipboardHasObject();
    NPaste1->setEnabled(Clip || (G && G->CanPaste()));
    PasteBtn->setEnabled(Clip);
}

void TRepFrm::EndInspectorEdit()
{
    TInspFrm* I = Insp();
    if (I && InspModel && I->isVisible() && I->Grid->EditorOpen()) {
        // The typed text goes into its cell and is applied; it stays in the editor.
        I->Grid->FlashEditorBuffer();
        Guarded([&] { InspModel->ApplyGridValues(I->Grid->Row()); });
    }
    UpdateControlState();
}

// --- File commands ---------------------------------------------------------------------------------

void TRepFrm::LoadBtnClick()
{
    HidePopupPanel();
    EndInspectorEdit();
    LoadBtn->repaint();
    TAppActive Active;
    TKMOpenDialog* Dlg = DesignerHostParts.OpenDlg.data();
    if (!Dlg)
        return;
    Dlg->SetTitle(Text(TextId(40077)));
    Dlg->SetFilter(Text(TextId(243)) + QStringLiteral("|") + Text(TextId(204)));
    Dlg->SetFilterIndex(1);
    Dlg->SetFileName(QString());
    if (!Dlg->Execute())
        return;
    if (!DesignerHost || DesignerHost->CheckReportToSave(true))
        LoadTemplate(Dlg->FileName());
}

namespace {

// Saving writes the running engine's version into the report: the inspector's version row (code
// 3) shows it.
void StampEngineVersion(TRepFrm* F)
{
    TInspFrm* I = F->Insp();
    if (!I || !F->InspModel || !MainReport)
        return;
    const qint32 Row = F->InspModel->GetRow(QStringLiteral("3"));
    if (Row >= 0)
        I->SetRowValue(Row, MainReport->ReportOptions()->EngineVersion());
}

} // namespace

void TRepFrm::SaveBtnClick()
{
    HidePopupPanel();
    EndInspectorEdit();
    SaveBtn->repaint();
    TAppActive Active;
    if (DesignerHost)
        DesignerHost->SaveReportFile();
    StampEngineVersion(this);
    // The caption loses its modified mark, the save commands follow.
    ReportChanged();
}

void TRepFrm::NSaveAsClick()
{
    HidePopupPanel();
    EndInspectorEdit();
    SaveBtn->repaint();
    if (DesignerHost)
        DesignerHost->SaveReportFileAs();
    StampEngineVersion(this);
    ReportChanged();
}

void TRepFrm::ViewBtnClick()
{
    HidePopupPanel();
    EndInspectorEdit();
    UnselectBtn->SetDown(true);
    ReportDesignerBox->SetAdding(false);
    repaint();
    if (Settings.IntegratedPreview) {
        // The main window shows the preview once this window has closed.
        ModalResult = 1;
        close();
        return;
    }
    TAppActive Active;
    if (DesignerHost)
        DesignerHost->PreviewOverDesigner();
}

void TRepFrm::NCreatingClick()
{
    TAppActive Active;
}

// --- Clipboard and deletion ----------------------------------------------------------------------

void TRepFrm::DelBtnClick(QObject* Sender)
{
    HidePopupPanel();
    if (InspectorHasFocus() && (Sender == NCut1 || Sender == NCopy1)) {
        TkmStringGrid* G = Insp()->Grid;
        if (Sender == NCut1 && G->CanCut())
            G->CutToClipboard();
        else if (Sender == NCopy1 && G->CanCopy())
            G->CopyToClipboard();
        return;
    }
    UnselectBtn->SetDown(true);
    switch (TagOf(Sender)) {
    case 0: ReportDesignerBox->CutSelection(); break;
    case 1: ReportDesignerBox->CopySelection(); break;
    case 3: ReportDesignerBox->DeleteSelection(); break;
    default: break;
    }
    UpdateColState();
    NPaste->setEnabled(true);
    NPaste1->setEnabled(true);
    PasteBtn->setEnabled(true);
}

void TRepFrm::NPasteClick(QObject* Sender)
{
    HidePopupPanel();
    if (InspectorHasFocus() && Sender == NPaste1) {
        TkmStringGrid* G = Insp()->Grid;
        if (G->CanPaste())
            G->PasteFromClipboard();
        return;
    }
    PasteBtn->setEnabled(ReportDesignerBox->ClipboardHasObject());
    if (PasteBtn->isEnabled())
        ReportDesignerBox->Paste();
    else
        ShowPrompt(Text(TextId(77)), MB_OK, 0);
}

// --- Object order --------------------------------------------------------------------------------

void TRepFrm::FrontBtnClick(QObject* Sender)
{
    HidePopupPanel();
    UnselectBtn->SetDown(true);
    ReportDesignerBox->SetAdding(false);
    if (!MainReport)
        return;
    const bool IsMenu = qobject_cast<QAction*>(Sender) != nullptr;
    const bool ToBack = (IsMenu ? TagOf(Sender) - 201 : TagOf(Sender)) == 1;
    QString Remembered;
    if (TTreeFrm* T = Tree())
        if (TKMPrintable* O = T->GetObjectFromNode(T->Tree->currentItem()))
            Remembered = O->Name();
    // The objects are created anew in their new order (all of them in one undo step, each
    // keeping its place among the moved ones): only names survive the change.
    QList<TKMPrintable*> Objects;
    for (TKMPrintable* O : ReportDesignerBox->SelectedObjects())
        if (!qobject_cast<TKMBand*>(O))
            Objects << O;
    ReportDesignerBox->DeSelectAll();
    MainReport->SetObjectsZOrder(Objects, ToBack);
    if (TTreeFrm* T = Tree())
        T->UpdateTree();
    if (!Remembered.isEmpty())
        if (auto* O = qobject_cast<TKMPrintable*>(MainReport->FindComponentByName(Remembered)))
            ReportDesignerBox->SelectReportObject(O, false);
    ReportDesignerBox->RedrawArea(darAll);
}

// --- Text format and frames --------------------------------------------------------------------

void TRepFrm::LeftBtnClick(TkmSoftButton* Sender)
{
    if (InspModel)
        InspModel->ApplyRowValue(InspModel->GetRow(QStringLiteral("191")), AlignToStr(TagOf(Sender)));
}

void TRepFrm::TopBtnClick(TkmSoftButton* Sender)
{
    if (InspModel)
        InspModel->ApplyRowValue(InspModel->GetRow(QStringLiteral("192")), VertAlignToStr(TagOf(Sender)));
}

void TRepFrm::BoldBtnClick(TkmSoftButton* Sender)
{
    if (!InspModel)
        return;
    const qint32 Tag = TagOf(Sender);
    const QString Code = Tag == 0 ? QStringLiteral("242") : Tag == 1 ? QStringLiteral("245") : QStringLiteral("249");
    InspModel->ApplyHiddenRowValue(InspModel->GetRow(QStringLiteral("241")), Code, YesNoText(Sender->Down()));
}

void TRepFrm::FontComboChange()
{
    if (InspModel)
        InspModel->ApplyHiddenRowValue(InspModel->GetRow(QStringLiteral("241")), QStringLiteral("246"),
                                       FontCombo->currentText());
}

void TRepFrm::FSizeComboClick()
{
    if (InspModel)
        InspModel->ApplyHiddenRowValue(InspModel->GetRow(QStringLiteral("241")), QStringLiteral("247"),
                                       FSizeCombo->currentText());
}

void TRepFrm::FSizeComboApplyTyped()
{
    if (!InspModel)
        return;
    const QList<TKMPrintable*> Sel = InspModel->SelectedObjects();
    if (Sel.isEmpty())
        return;
    const QString Typed = FSizeCombo->currentText().trimmed();
    const QString Common = InspModel->GetCommonPropString(&Sel, 247);
    if (Typed == Common)
        return;
    bool Ok = false;
    const qint32 Size = Typed.toInt(&Ok);
    qint32 Min = 1, Max = 1000;
    InspIntRange(247, Min, Max);
    if (!Ok || Size < Min || Size > Max) {
        FSizeCombo->setEditText(Common);
        return;
    }
    Guarded([&] {
        InspModel->ApplyHiddenRowValue(InspModel->GetRow(QStringLiteral("241")), QStringLiteral("247"),
                                       QString::number(Size));
    });
}

void TRepFrm::FrameBtnClick(TkmSoftButton* Sender)
{
    if (!InspModel || !MainReport)
        return;
    const qint32 Group = InspModel->GetRow(QStringLiteral("111"));
    const qint32 Tag = TagOf(Sender);
    if (Tag <= 3) {
        static const char* const Codes[] = {"114", "115", "116", "113"};
        InspModel->ApplyHiddenRowValue(Group, QString::fromLatin1(Codes[Tag]), YesNoText(Sender->Down()));
    } else if (!InspModel->SelectedObjects().isEmpty()) {
        // The four sides in one undo step.
        TDesignTransaction T(MainReport);
        for (const char* Code : {"113", "114", "115", "116"})
            InspModel->ApplyHiddenRowValue(Group, QString::fromLatin1(Code), YesNoText(Tag == 4));
        T.Run();
    }
    if (InspModel->Hooks.UpdateLayout)
        InspModel->Hooks.UpdateLayout();
}

// --- Options -------------------------------------------------------------------------------------

void TRepFrm::NPropertiesClick()
{
    NInsp->setChecked(!NInsp->isChecked());
    NStandardClick(NInsp);
}

// --- Popup menu and picker panel -----------------------------------------------------------------

void TRepFrm::NPropertyClick(TkmMenuItem* Sender)
{
    TInspFrm* I = Insp();
    if (!I || !InspModel)
        return;
    qint32 Row = -1;
    if (TagOf(Sender) == 0) {
        Row = InspModel->GetRow(QStringLiteral("241"));
    } else {
        const qint32 T = ReportDesignerBox->SelectType();
        Row = T == 1 || T == 101   ? InspModel->GetRow(QStringLiteral("202"))
              : T == 4 || T == 104 ? InspModel->GetRow(QStringLiteral("301"))
              : T == 6 || T == 106 ? InspModel->GetRow(QStringLiteral("312"))
                                   : 0;
    }
    if (Row < 0)
        return;
    I->Grid->SetRow(Row);
    I->GridEllipsisClick(false);
}

void TRepFrm::NEditClick()
{
    HidePopupPanel();
}
