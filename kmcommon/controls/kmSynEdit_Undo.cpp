// The undo limit of the code editor. Scintilla keeps every step until memory runs out and has
// no way to drop only the oldest ones, so the editor records the changes of its newest steps as
// Scintilla reports them. Before an undo that could reach past the limit (and now and then when
// the history has grown well past it) the editor takes the text back to the oldest state that
// is to stay reachable (with undo collection off), empties the history and makes the kept steps
// again, each as one step. The text itself is the same afterwards.
#include "kmSynEdit.h"

#include <QEvent>
#include <QKeyEvent>
#include <QTimer>
#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <limits>

namespace {

constexpr qint64 NoSavedStep = std::numeric_limits<qint64>::min() / 2;

} // namespace

void TkmSynEdit::SetMaxUndo(int Value)
{
    Value = qMax(0, Value);
    if (Value == FMaxUndo)
        return;
    FMaxUndo = Value;
    // Steps made before have not been recorded: the history starts here.
    SendScintilla(SCI_EMPTYUNDOBUFFER);  // Scintilla then counts the text as saved
    ResetUndoRecord();
}

void TkmSynEdit::ResetUndoRecord()
{
    FUndoSteps.clear();
    FUndoDone = 0;
    FUndoSave = 0;
}

void TkmSynEdit::setText(const QString& Text)
{
    QsciScintilla::setText(Text);  // also empties the undo history
    ResetUndoRecord();
}

void TkmSynEdit::undo()
{
    ApplyUndoLimit();
    QsciScintilla::undo();
}

bool TkmSynEdit::IsUndoKey(const QKeyEvent& Key) const
{
    if (FMaxUndo <= 0)
        return false;
    const int Modifiers =
        int(Key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const QsciCommand* Command = standardCommands()->boundTo(Key.key() | Modifiers);
    return Command && Command->command() == QsciCommand::Undo;
}

void TkmSynEdit::QueueUndoLimit()
{
    if (FUndoLimitQueued)
        return;
    FUndoLimitQueued = true;
    // Scintilla refuses changes while it reports one: the history is rebuilt afterwards.
    QTimer::singleShot(0, this, [this] { ApplyUndoLimit(); });
}

void TkmSynEdit::UndoSavePointReached()
{
    if (FMaxUndo > 0 && !FUndoRebuilding)
        FUndoSave = FUndoDone;
}

void TkmSynEdit::UndoModified(int Position, int Type, const char* Text, int Length)
{
    if (FMaxUndo <= 0 || FUndoRebuilding)
        return;
    if (Type & (SC_PERFORMED_UNDO | SC_PERFORMED_REDO)) {
        // One notice for every change of the step; the last one closes it.
        if (Type & SC_LASTSTEPINUNDOREDO)
            FUndoDone += (Type & SC_PERFORMED_UNDO) ? -1 : 1;
        return;
    }
    if (!(Type & SC_PERFORMED_USER) || !(Type & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)))
        return;
    // Changes made with undo collection off are not in the history either.
    if (!SendScintilla(SCI_GETUNDOCOLLECTION) || (Length > 0 && !Text))
        return;
    if (FUndoDone <= 0) {
        // Below the recorded steps (or at their start): a change drops everything above it.
        if (FUndoSave > FUndoDone)
            FUndoSave = NoSavedStep;
        else if (FUndoSave != NoSavedStep)
            FUndoSave -= FUndoDone;
        FUndoSteps.clear();
        FUndoDone = 0;
        // Joined to a step made before the record started: nothing of it is known.
        if (!(Type & SC_STARTACTION))
            return;
    }
    if ((Type & SC_STARTACTION) || FUndoSteps.empty()) {
        FUndoSteps.resize(size_t(FUndoDone));
        if (FUndoSave > FUndoDone)
            FUndoSave = NoSavedStep;
        FUndoSteps.emplace_back();
        ++FUndoDone;
    }
    FUndoSteps[size_t(FUndoDone - 1)].push_back({(Type & SC_MOD_INSERTTEXT) != 0, Position, QByteArray(Text, Length)});
    if (qint64(FUndoSteps.size()) > FMaxUndo + qMax(16, FMaxUndo / 4))
        QueueUndoLimit();
}

bool TkmSynEdit::IsTypingRun(const TUndoStep& Step)
{
    if (Step.empty())
        return false;
    for (size_t I = 0; I < Step.size(); ++I) {
        const TUndoOp& Op = Step[I];
        if (Op.Insert != Step.front().Insert)
            return false;
        if (Op.Insert) {
            // One typed character: a code point, a surrogate pair or a line break.
            if (Op.Text.isEmpty() || QString::fromUtf8(Op.Text).size() > 2)
                return false;
            if (I > 0 && Op.Pos != Step[I - 1].Pos + Step[I - 1].Text.size())
                return false;
        } else {
            // The editor joins removals of one or two bytes by Backspace or Delete.
            if (Op.Text.size() < 1 || Op.Text.size() > 2)
                return false;
            if (I > 0 && Op.Pos + Op.Text.size() != Step[I - 1].Pos && Op.Pos != Step[I - 1].Pos)
                return false;
        }
    }
    return true;
}

void TkmSynEdit::ApplyUndoLimit()
{
    FUndoLimitQueued = false;
    if (FMaxUndo <= 0 || FUndoRebuilding)
        return;
    // The newest steps stay, done or undone; steps are only dropped below the current state.
    const qint64 Drop = qMin(qint64(FUndoSteps.size()) - FMaxUndo, FUndoDone);
    if (Drop <= 0)
        return;
    const qint64 Len = SendScintilla(SCI_GETLENGTH);
    const auto* Chars = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    const QByteArray Current(Chars ? Chars : "", Chars ? Len : 0);

    FUndoRebuilding = true;
    const bool WasReadOnly = SendScintilla(SCI_GETREADONLY) != 0;
    const qint64 Anchor = SendScintilla(SCI_GETANCHOR);
    const qint64 Caret = SendScintilla(SCI_GETCURRENTPOS);
    const long FirstLine = SendScintilla(SCI_GETFIRSTVISIBLELINE);
    const long XOffset = SendScintilla(SCI_GETXOFFSET);
    SendScintilla(SCI_SETREADONLY, 0UL);
    const auto Apply = [this](const TUndoOp& Op, bool Forward) {
        if (Op.Insert == Forward) {
            SendScintilla(SCI_SETEMPTYSELECTION, (unsigned long)Op.Pos);
            SendScintilla(SCI_ADDTEXT, (unsigned long)Op.Text.size(), Op.Text.constData());
        } else {
            SendScintilla(SCI_DELETERANGE, (unsigned long)Op.Pos, long(Op.Text.size()));
        }
    };
    const auto Restore = [&] {
        SendScintilla(SCI_SETSEL, (unsigned long)Anchor, long(Caret));
        SendScintilla(SCI_SETFIRSTVISIBLELINE, (unsigned long)FirstLine);
        SendScintilla(SCI_SETXOFFSET, (unsigned long)XOffset);
        SendScintilla(SCI_SETREADONLY, (unsigned long)WasReadOnly);
        FUndoRebuilding = false;
    };

    // The text back to the state before the kept steps, checked change by change against the
    // record (outside the history).
    SendScintilla(SCI_SETUNDOCOLLECTION, 0UL);
    std::vector<const TUndoOp*> Reverted;
    for (qint64 S = FUndoDone - 1; S >= Drop; --S) {
        const TUndoStep& Step = FUndoSteps[size_t(S)];
        for (auto Op = Step.rbegin(); Op != Step.rend(); ++Op) {
            const qint64 Size = SendScintilla(SCI_GETLENGTH);
            bool Fits = Op->Pos >= 0 && Op->Pos <= Size;
            if (Fits && Op->Insert) {
                QByteArray Here(Op->Text.size() + 1, 0);
                Fits = Op->Pos + Op->Text.size() <= Size &&
                       SendScintilla(SCI_GETTEXTRANGE, long(Op->Pos), long(Op->Pos + Op->Text.size()), Here.data()) &&
                       Here.left(Op->Text.size()) == Op->Text;
            }
            if (!Fits) {
                // The record does not match the text: the text goes back to where it was, the
                // history stays as it is and the record starts anew.
                for (auto R = Reverted.rbegin(); R != Reverted.rend(); ++R)
                    Apply(**R, true);
                SendScintilla(SCI_SETUNDOCOLLECTION, 1UL);
                Restore();
                FUndoSteps.clear();
                FUndoDone = 0;
                FUndoSave = NoSavedStep;
                return;
            }
            Apply(*Op, false);
            Reverted.push_back(&*Op);
        }
    }
    SendScintilla(SCI_SETUNDOCOLLECTION, 1UL);
    SendScintilla(SCI_EMPTYUNDOBUFFER);  // this makes the oldest kept state the saved one
    if (FUndoSave != Drop) {
        // It is not: a save point on an undone change is dropped by the next change, which
        // leaves no saved state in the history.
        SendScintilla(SCI_SETEMPTYSELECTION, 0UL);
        SendScintilla(SCI_ADDTEXT, 1UL, " ");
        SendScintilla(SCI_SETSAVEPOINT);
        SendScintilla(SCI_UNDO);
    }

    // The kept steps again, each as one step; the newest stays open for more typing when the
    // editor would have kept it open (a run of typed characters), so the next key still joins it.
    const qint64 Count = qint64(FUndoSteps.size());
    for (qint64 S = Drop; S < Count; ++S) {
        const TUndoStep& Step = FUndoSteps[size_t(S)];
        const bool Open = S == Count - 1 && S == FUndoDone - 1 && IsTypingRun(Step);
        if (!Open)
            beginUndoAction();
        for (const TUndoOp& Op : Step)
            Apply(Op, true);
        if (!Open)
            endUndoAction();
        if (FUndoSave == S + 1)
            SendScintilla(SCI_SETSAVEPOINT);
    }
    // Steps that were undone stay ready to be redone.
    for (qint64 S = Count; S > FUndoDone; --S)
        SendScintilla(SCI_UNDO);

    const auto* After = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    const qint64 AfterLen = SendScintilla(SCI_GETLENGTH);
    const bool Same = After && QByteArray::fromRawData(After, AfterLen) == Current;
    if (!Same) {
        // Never leave another text behind: put the text back without a history.
        SendScintilla(SCI_SETUNDOCOLLECTION, 0UL);
        SendScintilla(SCI_CLEARALL);
        SendScintilla(SCI_ADDTEXT, (unsigned long)Current.size(), Current.constData());
        SendScintilla(SCI_SETUNDOCOLLECTION, 1UL);
        SendScintilla(SCI_EMPTYUNDOBUFFER);
    }
    Restore();

    if (!Same) {
        FUndoSteps.clear();
        FUndoDone = 0;
        FUndoSave = NoSavedStep;
        return;
    }
    FUndoSteps.erase(FUndoSteps.begin(), FUndoSteps.begin() + Drop);
    FUndoDone -= Drop;
    FUndoSave = FUndoSave >= Drop ? FUndoSave - Drop : NoSavedStep;
}
