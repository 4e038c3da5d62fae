#include "kmUndoRedo.h"

#include "kmException.h"

#include <algorithm>

namespace {

// Runs DoStep on the commands Begin..End-1 (last to first when Backwards). When one raises,
// DoRevert runs on those that already ran, the most recent first, and the error goes on to the
// caller: either every command runs or none has an effect. Errors while reverting are dropped,
// so that the caller sees the one that broke the step. Commands is a copy, so a command that
// changes the lists while it runs cannot pull the next one away.
template <typename TStep, typename TRevert>
void RunAllOrNone(const TUndoRedoCommandList Commands, qsizetype Begin, qsizetype End,
                  bool Backwards, TStep DoStep, TRevert DoRevert)
{
    const qsizetype Count = End - Begin;
    auto At = [&](qsizetype K) { return Commands[Backwards ? End - 1 - K : Begin + K]; };
    for (qsizetype K = 0; K < Count; ++K) {
        try {
            DoStep(*At(K));
        } catch (...) {
            for (qsizetype J = K - 1; J >= 0; --J) {
                try {
                    DoRevert(*At(J));
                } catch (...) {
                }
            }
            throw;
        }
    }
}

const auto ExecuteStep = [](IkmUndoRedoCommand& C) { C.Execute(); };
const auto UndoStep = [](IkmUndoRedoCommand& C) { C.Undo(); };
const auto RedoStep = [](IkmUndoRedoCommand& C) { C.Redo(); };

} // namespace

// --- TUndoRedoCommandGroup ---------------------------------------------------------------

qint32 TUndoRedoCommandGroup::Execute()
{
    const qsizetype Count = FList.size();
    RunAllOrNone(FList, 0, Count, false, ExecuteStep, UndoStep);
    return qint32(Count);
}

void TUndoRedoCommandGroup::Undo()
{
    if (FCanRedo)
        throw Exception(QStringLiteral("TUndoRedoCommandGroup.Undo already called"));
    RunAllOrNone(FList, 0, FList.size(), true, UndoStep, RedoStep);
    FCanRedo = true;
}

void TUndoRedoCommandGroup::Redo()
{
    if (!FCanRedo)
        throw Exception(QStringLiteral("Must call TUndoRedoCommandGroup.Undo before calling Redo."));
    RunAllOrNone(FList, 0, FList.size(), false, RedoStep, UndoStep);
    FCanRedo = false;
}

QString TUndoRedoCommandGroup::GetData()
{
    QString Result;
    for (const auto& Command : TUndoRedoCommandList(FList)) {
        const QString Text = Command->GetData().trimmed();
        if (Text.isEmpty())
            continue;
        if (!Result.isEmpty())
            Result += FDataDelimiter;
        Result += Text;
    }
    return Result;
}

// --- TUndoRedoManager --------------------------------------------------------------------

void TUndoRedoManager::Clear()
{
    FTransactLevel = 0;
    FTransaction.reset();
    FExecutedCount = 0;
    // Emptied through copies: a command freed with its list may not find the list half-cleared.
    TUndoRedoGroupList Undone, Done;
    Undone.swap(FRedoList);
    Done.swap(FUndoList);
}

void TUndoRedoManager::BeginTransaction()
{
    if (FTransactLevel == 0) {
        FTransaction = std::make_shared<TUndoRedoCommandGroup>();
        FExecutedCount = 0;
    }
    ++FTransactLevel;
}

void TUndoRedoManager::EndTransaction()
{
    if (FTransactLevel <= 0) {
        FTransactLevel = 0;
        throw Exception(QStringLiteral("Unmatched TUndoRedoManager.BeginTransaction and EndTransaction"));
    }
    if (--FTransactLevel > 0)
        return;
    std::shared_ptr<TUndoRedoCommandGroup> Group = std::move(FTransaction);
    FTransaction.reset();
    if (!Group)
        return;
    // Only commands that ran belong to the step: undoing one that never ran would make its
    // change instead of taking it back.
    TUndoRedoCommandList& Commands = Group->UndoRedoCommands();
    Commands.resize(std::min(FExecutedCount, Commands.size()));
    FExecutedCount = 0;
    if (Commands.isEmpty())
        return;
    TUndoRedoGroupList Dropped;
    Dropped.swap(FRedoList);
    FUndoList.append(Group);
}

void TUndoRedoManager::AddCommand(const std::shared_ptr<IkmUndoRedoCommand>& AUndoRedoCommand)
{
    if (!FTransaction)
        throw Exception(QStringLiteral("TUndoRedoManager.AddCommand called outside a transaction"));
    if (AUndoRedoCommand)
        FTransaction->UndoRedoCommands().append(AUndoRedoCommand);
}

void TUndoRedoManager::ExecCommand(const std::shared_ptr<IkmUndoRedoCommand>& AUndoRedoCommand)
{
    if (FTransactLevel > 0) {
        AddCommand(AUndoRedoCommand);
        return;
    }
    BeginTransaction();
    try {
        AddCommand(AUndoRedoCommand);
        ExecCommandGroup();
    } catch (...) {
        EndTransaction();
        throw;
    }
    EndTransaction();
}

qint32 TUndoRedoManager::ExecCommandGroup()
{
    if (!FTransaction)
        return 0;
    const TUndoRedoCommandList Commands = FTransaction->UndoRedoCommands();
    const qsizetype From = std::min(FExecutedCount, Commands.size());
    try {
        RunAllOrNone(Commands, From, Commands.size(), false, ExecuteStep, UndoStep);
    } catch (...) {
        // The step fails as a whole: what earlier calls of this transaction ran is taken back
        // too, and nothing collected so far is recorded.
        try {
            RunAllOrNone(Commands, 0, From, true, UndoStep, RedoStep);
        } catch (...) {
        }
        if (FTransaction)
            FTransaction->UndoRedoCommands().clear();
        FExecutedCount = 0;
        throw;
    }
    FExecutedCount = Commands.size();
    return qint32(Commands.size() - From);
}

void TUndoRedoManager::Undo(qint32 UndoCount)
{
    if (FTransactLevel != 0)
        throw Exception(QStringLiteral("Cannot undo while in Transaction"));
    MoveSteps(FUndoList, FRedoList, UndoCount, &IkmUndoRedoCommand::Undo);
}

void TUndoRedoManager::Redo(qint32 RedoCount)
{
    if (FTransactLevel != 0)
        throw Exception(QStringLiteral("Cannot Redo while in Transaction"));
    MoveSteps(FRedoList, FUndoList, RedoCount, &IkmUndoRedoCommand::Redo);
}

void TUndoRedoManager::MoveSteps(TUndoRedoGroupList& From, TUndoRedoGroupList& To, qint32 Count,
                                 void (IkmUndoRedoCommand::*Run)())
{
    for (qint32 K = 0; K < Count && !From.isEmpty(); ++K) {
        std::shared_ptr<IkmUndoRedoCommandGroup> Group = From.takeLast();
        To.append(Group);
        try {
            (*Group.*Run)();
        } catch (...) {
            // The group has put back what it had done; it is no step any more.
            To.removeAll(Group);
            throw;
        }
    }
}
