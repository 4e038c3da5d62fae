// The design surface: the selection, the clipboard and deletion, and the keyboard.
#include "kmReportDesigner.h"
#include "kmReportDesigner_Transaction.h"

#include "KMReport_Pictures.h"
#include "KMReport_Shapes.h"
#include "KMReport_TextObjects.h"
#include "Prompt.h"
#include "kmComponentStreams.h"
#include "kmLang.h"
#include "kmPascalParser.h"
#include "kmReportCommands.h"
#include "kmRtlFormat.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScrollBar>


// --- Selection ---------------------------------------------------------------------------------

void TkmReportDesignerBox::PurgeSelection() const
{
    // A QPointer turns null when its object is destroyed, so entries can die without any call
    // here. Code that relies on the size of the list or on its first entry purges first, because
    // dead entries would still be counted.
    FSelectedObjects.removeIf([](const QPointer<TKMPrintable>& P) { return P.isNull(); });
}

// Returns a snapshot in selection order with dead entries left out. Callers can loop over it while
// FSelectedObjects itself changes.
QList<TKMPrintable*> TkmReportDesignerBox::SelectedObjects() const
{
    QList<TKMPrintable*> L;
    L.reserve(FSelectedObjects.size());
    for (const QPointer<TKMPrintable>& P : FSelectedObjects)
        if (P)
            L.append(P.data());
    return L;
}

// The primary object is the last live entry, that is, the one most recently added. Searching
// backwards skips entries whose object is gone; null means that nothing live is selected.
TKMPrintable* TkmReportDesignerBox::SelectedObject() const
{
    for (qsizetype i = FSelectedObjects.size() - 1; i >= 0; --i)
        if (FSelectedObjects[i])
            return FSelectedObjects[i].data();
    return nullptr;
}

bool TkmReportDesignerBox::IsObjectSelected(TKMPrintable* Obj) const
{
    // Without this test a null argument would match a dead entry, whose data() is null as well.
    if (!Obj)
        return false;
    for (const QPointer<TKMPrintable>& P : FSelectedObjects)
        if (P.data() == Obj)
            return true;
    return false;
}

// Empties the list and nothing more. Redrawing, the selection rectangle, FSelectType and the
// callbacks are left to the caller.
void TkmReportDesignerBox::DeSelectAll()
{
    FSelectedObjects.clear();
}

// Removing first keeps the list free of duplicates. Adding an object that is already selected
// moves it to the end and so makes it the primary one: A, B, C becomes B, C, A after adding A.
void TkmReportDesignerBox::AddObjectToSelection(TKMPrintable* Obj)
{
    RemoveObjectFromSelection(Obj);
    FSelectedObjects.append(Obj);
}

void TkmReportDesignerBox::RemoveObjectFromSelection(TKMPrintable* Obj)
{
    FSelectedObjects.removeIf([Obj](const QPointer<TKMPrintable>& P) { return P.isNull() || P.data() == Obj; });
}

// Maps an object to the number kept in FSelectType: -1 for null, 0 for a band, 99 for a class not
// listed here, and 100 more if the report itself owns the object. A label gives 4 on a band and
// 104 directly on the report. Bands return before that addition, so they give 0 whatever their
// owner is.
qint32 TkmReportDesignerBox::ObjectKind(TKMPrintable* Obj)
{
    if (!Obj)
        return -1;
    if (qobject_cast<TKMBand*>(Obj))
        return 0;
    qint32 Kind = 99;
    // qobject_cast also accepts derived classes, so a derived class has to be tested before its
    // base. Keep that in mind when adding or moving a branch, or the base's number will be
    // returned for the derived class.
    if (qobject_cast<TKMFileText*>(Obj))
        Kind = 15;
    else if (qobject_cast<TKMExpression*>(Obj))
        Kind = 6;
    else if (qobject_cast<TKMDBText*>(Obj))
        Kind = 5;
    else if (qobject_cast<TKMLabel*>(Obj))
        Kind = 4;
    else if (qobject_cast<TKMShape*>(Obj))
        Kind = 3;
    else if (qobject_cast<TKMDBCheckbox*>(Obj))
        Kind = 8;
    else if (qobject_cast<TKMCheckbox*>(Obj))
        Kind = 7;
    else if (qobject_cast<TKMDBBarcode*>(Obj))
        Kind = 10;
    else if (qobject_cast<TKMBarcode*>(Obj))
        Kind = 9;
    else if (qobject_cast<TKMDBChart*>(Obj))
        Kind = 12;
    else if (qobject_cast<TKMChart*>(Obj))
        Kind = 11;
    else if (qobject_cast<TKMDBRichText*>(Obj))
        Kind = 14;
    else if (qobject_cast<TKMRichText*>(Obj))
        Kind = 13;
    else if (auto* Img = qobject_cast<TKMImage*>(Obj)) {
        // The source type and the class both count, and the higher source types are tested first.
        // A TKMDBImage with source type 3 therefore gives 17, while with source type 0 it gives 2.
        const qint32 S = Img->SourceType();
        if (S == 3 || qobject_cast<TKMFileIcon*>(Obj))
            Kind = 17;
        else if (S == 2 || qobject_cast<TKMFileImage*>(Obj))
            Kind = 16;
        else if (S == 1 || qobject_cast<TKMDBImage*>(Obj))
            Kind = 2;
        else
            Kind = 1;
    }
    if (Obj->Owner() && Obj->Owner() == Obj->OwnReport())
        Kind += 100;
    return Kind;
}

// Makes Obj the primary object and announces it. A plain call replaces the selection, unless Obj
// already belongs to it: then the group stays and Obj only moves to the end. AddToSelection or
// Shift extends the selection, and Shift on a member of a larger group takes it out.
void TkmReportDesignerBox::SelectReportObject(TKMPrintable* Obj, bool AddToSelection)
{
    if (!Obj)
        return;
    PurgeSelection();
    const bool Shift = ShiftDown();
    // Selecting the primary object again changes nothing, so neither callback runs and nothing is
    // redrawn.
    if (!FSelectedObjects.isEmpty() && SelectedObject() == Obj && !AddToSelection && !Shift)
        return;
    if (BeforeChangeSelection)
        BeforeChangeSelection(this);
    if (!AddToSelection && !Shift && !IsObjectSelected(Obj)) {
        if (!FSelectedObjects.isEmpty()) {
            DeSelectAll();
            // The new selection rectangle is worked out further down, after Obj has been added.
            RedrawArea(darSelection);
        }
    } else if (Shift && FSelectedObjects.size() > 1 && IsObjectSelected(Obj)) {
        // Requiring more than one entry keeps Shift from emptying the selection: Shift on the
        // single selected object falls through to the adding path below, and the object stays
        // selected. After a removal, the handler and FSelectType get the oldest remaining entry.
        RemoveObjectFromSelection(Obj);
        RedrawArea(darSelection);
        UpdateSelectRect();
        const bool Scrolled = !FSelectedObjects.isEmpty() && ScrollInView();
        if (FSelectedObjects.isEmpty() || !Scrolled)
            RedrawArea(darSelection);
        TKMPrintable* First = FSelectedObjects.isEmpty() ? nullptr : FSelectedObjects.first().data();
        FSelectType = ObjectKind(First);
        if (OnSelectObject)
            OnSelectObject(this, First, false, false, false, false, false, false, false);
        return;
    }
    // FBandIndex and FCompIndex record where the object lives, and Paste later uses FBandIndex to
    // choose its target. The third component of band 2 gives 2 and 2; a band gives its own index
    // and -1; an object whose owner is not a band gives -1 and its component index.
    if (auto* Band = qobject_cast<TKMBand*>(Obj)) {
        FSelectType = 0;
        FBandIndex = Band->BandIndex();
        FCompIndex = -1;
    } else {
        FSelectType = ObjectKind(Obj);
        auto* OwnerBand = qobject_cast<TKMBand*>(Obj->Owner());
        FBandIndex = OwnerBand ? OwnerBand->BandIndex() : -1;
        FCompIndex = Obj->ComponentIndex();
    }
    FSelecting = true;
    AddObjectToSelection(Obj);
    UpdateSelectRect();
    // Scrolling is tried only if the object is out of view. The selection is redrawn here when no
    // scrolling took place.
    if (!(SelectedObjectNotInView() && ScrollInView()))
        RedrawArea(darSelection);
    if (OnSelectObject)
        OnSelectObject(this, Obj, false, false, false, false, false, false, false);
}

// The selection of objects ends (announced first, the marks taken away) before the report, the
// data source, the page or all bands are selected.
void TkmReportDesignerBox::LeaveObjectSelection()
{
    if (BeforeChangeSelection)
        BeforeChangeSelection(this);
    if (!FSelectedObjects.isEmpty()) {
        DeSelectAll();
        RedrawArea(darSelection);
        UpdateSelectRect();
    }
    FSelecting = false;
}

// The index fields all become -1, so a following Paste goes to the report itself. The handler
// tells the report from the data source and the page by the flags: here the object is null and all
// flags are false.
void TkmReportDesignerBox::SelectReport()
{
    LeaveObjectSelection();
    FBandIndex = FCompIndex = FSelectType = -1;
    if (OnSelectObject)
        OnSelectObject(this, nullptr, false, false, false, false, false, false, false);
}

void TkmReportDesignerBox::SelectDataSource()
{
    LeaveObjectSelection();
    FBandIndex = FCompIndex = FSelectType = -1;
    if (OnSelectObject)
        OnSelectObject(this, nullptr, false, true, false, false, false, false, false);
}

// The third flag marks the page, and the four margin arguments are passed on unchanged to the
// handler.
void TkmReportDesignerBox::SelectPage(bool LeftMargin, bool RightMargin, bool TopMargin, bool BottomMargin)
{
    LeaveObjectSelection();
    FBandIndex = FCompIndex = FSelectType = -1;
    if (OnSelectObject)
        OnSelectObject(this, nullptr, false, false, true, LeftMargin, RightMargin, TopMargin, BottomMargin);
}

void TkmReportDesignerBox::SelectAllBands()
{
    if (!FReport)
        return;
    LeaveObjectSelection();
    FBandIndex = FCompIndex = -1;
    FSelectType = 0;
    // Bands are added in index order, so the last one becomes the primary object, although the
    // handler below is given band 0.
    for (int i = 0; i < ReportBandCount; ++i)
        AddObjectToSelection(FReport->Bands(i));
    RedrawArea(darAll);
    if (OnSelectObject)
        OnSelectObject(this, FReport->Bands(0), false, false, false, false, false, false, false);
}

// Widens the selection in steps. With nothing selected, or a single object owned by the report, it
// takes in the whole report; with a single object on a band, that band and its contents. A
// selection of several objects is left as it is and only redrawn.
void TkmReportDesignerBox::SelectAll()
{
    if (!FReport)
        return;
    PurgeSelection();
    const qsizetype N = FSelectedObjects.size();
    TKMPrintable* Only = N == 1 ? FSelectedObjects.first().data() : nullptr;
    if (N == 0 || (Only && Only->Owner() == FReport)) {
        // This call does the announcing and sets the index fields for band 0. The objects appended
        // after it go straight into the list, without a callback for each.
        SelectReportObject(FReport->Bands(0), false);
        // Appending keeps every object once; AddObjectToSelection would move band 0 to the end.
        for (int b = 0; b < ReportBandCount; ++b) {
            TKMBand* Band = FReport->Bands(b);
            if (!IsObjectSelected(Band))
                FSelectedObjects.append(Band);
            for (int i = 0; i < Band->ComponentCount(); ++i)
                if (auto* Obj = qobject_cast<TKMPrintable*>(Band->Components(i)))
                    FSelectedObjects.append(Obj);
        }
        for (int i = 0; i < FReport->ComponentCount(); ++i)
            if (auto* Obj = qobject_cast<TKMPrintable*>(FReport->Components(i)))
                FSelectedObjects.append(Obj);
    } else if (N == 1) {
        // A selected band is used directly; for other objects the owner is tried. If neither is a
        // band, the selection stays unchanged.
        TKMBand* B = qobject_cast<TKMBand*>(Only);
        if (!B)
            B = qobject_cast<TKMBand*>(Only->Owner());
        if (B) {
            FSelectedObjects.clear();
            FSelectedObjects.append(B);
            for (int i = 0; i < B->ComponentCount(); ++i)
                if (auto* Obj = qobject_cast<TKMPrintable*>(B->Components(i)))
                    FSelectedObjects.append(Obj);
            // The band is already in the list, but this call sets the index fields and runs the
            // callbacks. Without Shift it also moves the band to the end: B, L1, L2 becomes L1,
            // L2, B, with B as the primary object.
            SelectReportObject(B, true);
        }
    }
    RedrawArea(darAll);
}

// Resets the surface even if there is no report. SelectReport comes last because it sets the band
// and component indexes to -1, which would otherwise still point at components of the cleared
// report.
void TkmReportDesignerBox::ClearAll()
{
    DeSelectAll();
    if (FReport)
        FReport->Clear();
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    FAdding = false;
    UpdateSelectRect();
    SelectReport();
}

// --- Clipboard and deletion --------------------------------------------------------------------

void TkmReportDesignerBox::TransferSelection(qint32 Action)
{
    FAdding = false;
    if (!FReport)
        return;
    PurgeSelection();
    // The list is copied first, since the commands may destroy objects that FSelectedObjects still
    // points to. N also counts bands, though the loop passes over them.
    const QList<TKMPrintable*> Sel = SelectedObjects();
    const qsizetype N = Sel.size();
    TKMComponent* FirstOwner = nullptr;
    bool ColumnsKept = true;
    qint32 Executed = 0;
    QString Text;
    {
        TDesignTransaction Transaction(FReport);
        // Every selected object, each deleted from its own owner; bands are never handled.
        for (TKMPrintable* Obj : Sel) {
            if (qobject_cast<TKMBand*>(Obj))
                continue;
            TKMComponent* Owner = Obj->Owner();
            if (!FirstOwner)
                FirstOwner = Owner;
            // The text is taken before the delete command for the same object is issued, while the
            // object is still in place.
            if (Action == 1 || Action == 2)
                Text += ComponentToDfmText(Obj);
            if (Action == 2 || Action == 3) {
                // Deleting from a column band switches column mode off. This is done once after
                // the loop, but still inside the transaction, so it belongs to the same undo step
                // as the deletions.
                if (auto* Band = qobject_cast<TKMBand*>(Owner); Band && IsColumnBand(Band->BandIndex()))
                    ColumnsKept = false;
                FReport->UndoRedoManager()->ExecCommand(std::make_shared<TCreateDeleteObjectCommand>(
                    FReport, Obj, QString(), Owner, false, false, false, QString(), QString()));
            }
        }
        if (FReport->ReportOptions()->EnableColumns() && !ColumnsKept)
            FReport->ReportOptions()->SetEnableColumns(false);
        Executed = Transaction.Run();
    }
    if (Action == 2 || Action == 3)
        PurgeSelection();
    // The clipboard is written after the transaction, so if a cut fails with an exception its old
    // content survives.
    if (Action == 1 || Action == 2)
        QGuiApplication::clipboard()->setText(Text);
    // Remembers the owner of the first handled object, for a copy as well as a cut. Paste compares
    // its target with it and hands the result to the create command.
    FDeletedOwner = FirstOwner;
    if (Action == 2 || Action == 3) {
        // Only a change that happened makes the report modified.
        if (Executed > 0)
            FReport->SetModified(true);
        FSelecting = false;
        // A single object is reported through OnDeleteSelection. For any other count the tree is
        // updated and the report becomes the selection.
        if (N == 1) {
            RedrawArea(darSelection);
            FSelectType = -1;
            DeSelectAll();
            if (OnDeleteSelection)
                OnDeleteSelection(this);
        } else {
            FSelectType = -1;
            DeSelectAll();
            if (OnNeedUpdateTree)
                OnNeedUpdateTree(this);
            SelectReport();
        }
        RedrawArea(darAll);
    }
}

// Creates the clipboard's objects in the current band, or in the report if FBandIndex is -1, and
// selects them. The classes of all blocks are checked before the first object is created, so one
// refused block stops the whole paste with the selection and the report unchanged.
void TkmReportDesignerBox::Paste()
{
    if (!FReport)
        return;
    TKMComponent* Target = FBandIndex >= 0 ? static_cast<TKMComponent*>(FReport->Bands(FBandIndex))
                                           : static_cast<TKMComponent*>(FReport);
    if (!Target)
        return;
    const QString Text = QGuiApplication::clipboard()->text();
    const TDfmObjects Blocks = SplitDfmObjects(Text, 0, true);
    // Only report objects may be created from the clipboard: a band, the report, an option
    // component or an unknown class is refused before anything changes.
    for (const TDfmObject& Block : Blocks) {
        if (!IsReportObjectClass(GetClass(Block.ClassName))) {
            ShowPrompt(Format(GetLangStrDef(DesignerPasteRefusedTextId,
                                            QStringLiteral("Only report objects can be pasted; the clipboard holds "
                                                           "an object of the class %s.")),
                              {Block.ClassName}),
                       MB_OK, MB_ICONERROR);
            return;
        }
    }
    DeSelectAll();
    QList<std::shared_ptr<TCreateDeleteObjectCommand>> Commands;
    {
        // Locals are destroyed in reverse order, so the transaction ends before the loading scope
        // does. Swapping the two declarations would change that.
        TReportLoadingScope Loading(FReport, FBandIndex >= 0 ? FBandIndex : -1);
        TDesignTransaction Transaction(FReport);
        for (const TDfmObject& Block : Blocks) {
            auto Command = std::make_shared<TCreateDeleteObjectCommand>(
                FReport, nullptr, Block.Text, Target, Target == FDeletedOwner.data(), true, true,
                Block.ComponentName, Block.ClassName);
            // The commands are kept because the created objects are fetched from them once the
            // transaction has run.
            Commands.append(Command);
            FReport->UndoRedoManager()->ExecCommand(Command);
        }
        // A failure takes back every object created so far and reaches the caller.
        Transaction.Run();
    }
    // Text without any object block gives no commands; the report is then not marked as modified.
    if (!Commands.isEmpty())
        FReport->SetModified(true);
    if (OnNeedUpdateTree)
        OnNeedUpdateTree(this);
    QList<TKMPrintable*> New;
    for (const auto& C : Commands)
        if (auto* Obj = qobject_cast<TKMPrintable*>(C->Object()))
            New.append(Obj);
    if (New.isEmpty())
        return;
    // All but the last are added quietly. The last one goes through SelectReportObject, so the
    // callbacks run once for the whole paste: for A, B and C, the handler is told about C, which
    // is also the primary object.
    for (qsizetype i = 0; i + 1 < New.size(); ++i)
        AddObjectToSelection(New[i]);
    SelectReportObject(New.last(), true);
}

// One look at the clipboard: Qt's clipboard has no busy state to wait for.
bool TkmReportDesignerBox::ClipboardHasObject() const
{
    const QClipboard* Clipboard = QGuiApplication::clipboard();
    QString Head = Clipboard->text().left(39);
    qsizetype B = 0, E = Head.size();
    while (B < E && Head[B] <= QLatin1Char(' '))
        ++B;
    while (E > B && Head[E - 1] <= QLatin1Char(' '))
        --E;
    Head = Head.mid(B, E - B).toLower();
    // "tkm" after position 7 (counted from 1): anywhere after "object ".
    return Head.startsWith(QLatin1String("object ")) && Head.indexOf(QLatin1String("tkm")) >= 7;
}

// --- Keyboard ----------------------------------------------------------------------------------

void TkmReportDesignerBox::keyPressEvent(QKeyEvent* Event)
{
    const Qt::KeyboardModifiers M = Event->modifiers();
    const bool Ctrl = M.testFlag(Qt::ControlModifier), Shift = M.testFlag(Qt::ShiftModifier);
    // Qt has no asynchronous key state: F12 is held from its press to its release.
    if (Event->key() == Qt::Key_F12 && !Event->isAutoRepeat())
        FF12Down = true;
    try {
        switch (Event->key()) {
        case Qt::Key_Escape: {
            TDesignerActionType T;
            if (InAction(T))
                Cancel();
            break;
        }
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_End:
        case Qt::Key_Home: {
            // Ctrl turns the four paging keys from the vertical to the horizontal scroll bar.
            QScrollBar* Bar = Ctrl ? horizontalScrollBar() : verticalScrollBar();
            const int K = Event->key();
            Bar->triggerAction(K == Qt::Key_PageUp     ? QAbstractSlider::SliderPageStepSub
                               : K == Qt::Key_PageDown ? QAbstractSlider::SliderPageStepAdd
                               : K == Qt::Key_End      ? QAbstractSlider::SliderToMaximum
                                                       : QAbstractSlider::SliderToMinimum);
            break;
        }
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down: {
            if (!FReport)
                break;
            PurgeSelection();
            // Mode is 0 for a plain arrow key, 1 with Ctrl, 2 with Shift and 3 with both. A plain
            // arrow walks to the next or previous object and needs exactly one selected object;
            // the other modes move or resize the whole selection.
            const int Mode = (Ctrl ? 1 : 0) + (Shift ? 2 : 0);
            if (FSelectedObjects.size() == 1 && Mode == 0) {
                TKMPrintable* Primary = SelectedObject();
                const bool Forward = Event->key() == Qt::Key_Right || Event->key() == Qt::Key_Down;
                TKMComponent* Next = Forward ? FReport->FindNextObject(Primary) : FReport->FindPrevObject(Primary);
                // If the search gives null or something that is not printable, the selection stays
                // where it is.
                if (auto* P = qobject_cast<TKMPrintable*>(Next))
                    SelectReportObject(P, false);
            } else if (Mode > 0 && FSelectType >= 0 && !FSelectedObjects.isEmpty()) {
                // FSelectType is -1 while the report, the data source or the page is selected, so
                // the arrows change nothing then.
                NudgeSelection(Event->key(), Ctrl, Shift);
            }
            break;
        }
        case Qt::Key_Menu:
            // The menu key has no mouse position, so the menu is requested 4 pixels inside the top
            // left corner of the selection rectangle.
            if (contextMenuPolicy() == Qt::CustomContextMenu)
                emit customContextMenuRequested(QPoint(FSelectRect.x() + 4, FSelectRect.y() + 4));
            break;
        default:
            break;
        }
    } catch (const std::exception& E) {
        // A failed change has been taken back by the undo manager; tell the user.
        ShowPrompt(QString::fromUtf8(E.what()), MB_OK, MB_ICONERROR);
    }
    // Keys without a case are accepted too, so they do not go on to the parent widget.
    Event->accept();
}

void TkmReportDesignerBox::keyReleaseEvent(QKeyEvent* Event)
{
    if (Event->key() == Qt::Key_F12 && !Event->isAutoRepeat())
        FF12Down = false;
    // NudgeSelection leaves its sizing lines on the surface after a keystroke; they go when Shift
    // or Ctrl is released.
    if (Event->key() == Qt::Key_Shift || Event->key() == Qt::Key_Control) {
        RedrawArea(darSizingAndLocatingComparingMarkers);
        ClearSizingLines();
        if (Event->key() == Qt::Key_Shift)
            RedrawArea(darSelection);
    }
    Event->accept();
}

// One keystroke is one undo step: every object of the selection moves or resizes, and column
// mode switches off, inside one transaction. Sizes stop at 1 pixel: a smaller object could no
// longer be drawn or clicked.
void TkmReportDesignerBox::NudgeSelection(qint32 Key, bool Ctrl, bool Shift)
{
    // The step counts for moving only, which needs Ctrl. With a grid of 8, Ctrl+Right takes a left
    // edge from 40 to 41, and Ctrl+Shift+Right takes it to 48. Shift alone resizes by 1 pixel
    // whatever the grid is.
    const qint32 Step = Shift ? FGridSize : 1;
    bool Moved = false, Resized = false, Changed = false, ColumnsKept = true;
    {
        TDesignTransaction Transaction(FReport);
        for (TKMPrintable* Obj : SelectedObjects()) {
            const bool IsBand = qobject_cast<TKMBand*>(Obj) != nullptr;
            bool ItemChanged = false;
            if (Ctrl) {
                // Bands are not moved by keys. They can only be resized, and then only in height.
                if (IsBand)
                    continue;
                Moved = true;
                auto* Label = qobject_cast<TKMLabel*>(Obj);
                // A label aligned to its parent ignores Left and Right, but can still be moved up
                // and down.
                const bool Aligned = Label && Label->AlignToParent();
                if (Key == Qt::Key_Left && !Aligned) {
                    Obj->SetLeftPix(Obj->LeftPix() - Step);
                    ItemChanged = true;
                } else if (Key == Qt::Key_Right && !Aligned) {
                    Obj->SetLeftPix(Obj->LeftPix() + Step);
                    ItemChanged = true;
                } else if (Key == Qt::Key_Up) {
                    Obj->SetTopPix(Obj->TopPix() - Step);
                    ItemChanged = true;
                } else if (Key == Qt::Key_Down) {
                    Obj->SetTopPix(Obj->TopPix() + Step);
                    ItemChanged = true;
                }
            } else {
                Resized = true;
                // The limit is tested before subtracting: a width of 2 shrinks to 1, and the next
                // keystroke leaves it there without counting as a change.
                if (Key == Qt::Key_Left && !IsBand && Obj->WidthPix() > 1) {
                    Obj->SetWidthPix(Obj->WidthPix() - 1);
                    ItemChanged = true;
                } else if (Key == Qt::Key_Right && !IsBand) {
                    Obj->SetWidthPix(Obj->WidthPix() + 1);
                    ItemChanged = true;
                } else if (Key == Qt::Key_Up && Obj->HeightPix() > 1) {
                    Obj->SetHeightPix(Obj->HeightPix() - 1);
                    ItemChanged = true;
                } else if (Key == Qt::Key_Down) {
                    Obj->SetHeightPix(Obj->HeightPix() + 1);
                    ItemChanged = true;
                }
            }
            if (ItemChanged) {
                Changed = true;
                auto* OwnerBand = qobject_cast<TKMBand*>(IsBand ? Obj : Obj->Owner());
                // Only a changed object inside a column band costs the column mode. Changing the
                // height of the band itself leaves it on.
                if (OwnerBand && IsColumnBand(OwnerBand->BandIndex()) && !IsBand)
                    ColumnsKept = false;
            }
        }
        if (Changed && FReport->ReportOptions()->EnableColumns() && !ColumnsKept)
            FReport->ReportOptions()->SetEnableColumns(false);
        Transaction.Run();
    }
    RedrawArea(darSizingAndLocatingComparingMarkers);
    ClearSizingLines();
    // Nothing changed, for example because every object was at its limit or only bands were to be
    // moved. The old sizing lines are already gone, and no handler is called.
    if (!Changed)
        return;
    if (OnMoveResizeActionEnd)
        OnMoveResizeActionEnd(this, true);
    // With a band as the current object the whole surface is redrawn. Otherwise the selection is
    // redrawn before and after its rectangle is updated, once for the old place and once for the
    // new.
    RedrawArea(FSelectType == 0 ? darAll : darSelection);
    UpdateSelectRect();
    RedrawArea(darSelection);
    if (Moved || Resized) {
        TKMPrintable* Primary = SelectedObject();
        const QRect R = GetSelectedObjectScreenRect(Primary);
        (Resized ? FResizing : FMoving) = true;
        // The three flags are set only while the sizing lines are worked out and painted. They are
        // cleared on the exception path too; otherwise the surface would still count as moving or
        // resizing after the keystroke.
        FNudging = true;
        try {
            if (UpdateSizingLines(Primary, R)) {
                RedrawArea(darSizingAndLocatingComparingMarkers);
                // repaint() paints at once, while the flags are still set. With update() the
                // painting would come later, after they have been cleared.
                FPaintBox->repaint();
            }
        } catch (...) {
            FResizing = FMoving = FNudging = false;
            throw;
        }
        FResizing = FMoving = FNudging = false;
    }
}
