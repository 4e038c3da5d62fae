#pragma once
// Undo and redo: an interface for an undoable command, a group that runs several commands as
// one step, and a manager that keeps the steps that can be undone and redone, with nested
// transactions. The manager knows nothing of reports; the commands know how to change one.
//
// Commands are shared objects (std::shared_ptr): a command lives as long as a list or a caller
// holds it. Steps are all-or-nothing: when a command raises, the other commands of its step
// that already ran are taken back, the step is dropped, and the error reaches the caller. A
// command whose own Execute, Undo or Redo raises must leave what it touches unchanged.
#include <QChar>
#include <QList>
#include <QString>
#include <memory>

class IkmUndoRedoCommand {
public:
    static constexpr const char* IID = "{6F0B8E51-2C7A-4D93-9B1E-3A54C0D2E817}";
    virtual ~IkmUndoRedoCommand() = default;
    virtual qint32 Execute() = 0;   // makes the change for the first time
    virtual void Redo() = 0;        // makes it again after Undo
    virtual void Undo() = 0;        // takes it back
    virtual QString GetData() = 0;  // a short description of what the command touched
};

using TUndoRedoCommandList = QList<std::shared_ptr<IkmUndoRedoCommand>>;

class IkmUndoRedoCommandGroup : public IkmUndoRedoCommand {
public:
    static constexpr const char* IID = "{A41D2C90-7E35-4B68-8F0A-D29B6C1E5F43}";
    // The group's commands in the order they were added, which is the order of execution.
    virtual TUndoRedoCommandList& GetUndoRedoCommands() = 0;
};

using TUndoRedoGroupList = QList<std::shared_ptr<IkmUndoRedoCommandGroup>>;

// Several commands as one step: executed and redone first to last, undone last to first.
class TUndoRedoCommandGroup : public IkmUndoRedoCommandGroup {
public:
    TUndoRedoCommandGroup() = default;

    // Executes every command and returns how many ran (their own results are ignored).
    qint32 Execute() override;
    // Both raise when called out of turn: Undo twice, or Redo without Undo before it.
    void Redo() override;
    void Undo() override;
    // The commands' trimmed descriptions, empty ones left out, joined by DataDelimiter.
    QString GetData() override;
    TUndoRedoCommandList& GetUndoRedoCommands() override { return FList; }

    TUndoRedoCommandList& UndoRedoCommands() { return FList; }
    QChar DataDelimiter() const { return FDataDelimiter; }
    void SetDataDelimiter(QChar Value) { FDataDelimiter = Value; }

private:
    TUndoRedoCommandList FList;
    bool FCanRedo = false;               // true after Undo, false after creation and Redo
    QChar FDataDelimiter = u'|';
};

class TUndoRedoManager {
public:
    TUndoRedoManager() = default;
    TUndoRedoManager(const TUndoRedoManager&) = delete;
    TUndoRedoManager& operator=(const TUndoRedoManager&) = delete;

    // Forgets every step and any open transaction.
    void Clear();

    // Transactions nest; only the outermost EndTransaction records the step, and only when a
    // command of it was executed. EndTransaction without BeginTransaction raises.
    void BeginTransaction();
    void EndTransaction();

    // Collects a command into the open transaction without executing it; raises outside one.
    void AddCommand(const std::shared_ptr<IkmUndoRedoCommand>& AUndoRedoCommand);
    // Inside a transaction: collects the command (ExecCommandGroup runs it). Outside: executes
    // it at once as a step of its own.
    void ExecCommand(const std::shared_ptr<IkmUndoRedoCommand>& AUndoRedoCommand);
    // Executes the commands collected since the last call in this transaction, first to last,
    // and returns how many ran; 0 outside a transaction. When one raises, every command of the
    // transaction that ran is taken back and the collected commands are dropped.
    qint32 ExecCommandGroup();

    // Undo or redo up to Count steps, the most recent first; both raise inside a transaction.
    void Undo(qint32 UndoCount);
    void Redo(qint32 RedoCount);

    const TUndoRedoGroupList& RedoList() const { return FRedoList; }   // last = next to redo
    const TUndoRedoGroupList& UndoList() const { return FUndoList; }   // last = next to undo
    bool InTransaction() const { return FTransactLevel > 0; }
    // Runs Work as one undoable step: in a transaction of its own, or inside the one already
    // open (whose owner then executes and records it). Work gets Execute, which runs the
    // commands collected so far when the transaction is Work's own, so that a later stage sees
    // their values.
    template <class TWork>
    void RunAsOneStep(TWork&& Work)
    {
        const bool Own = !InTransaction();
        if (Own)
            BeginTransaction();
        auto Execute = [this, Own] {
            if (Own)
                ExecCommandGroup();
        };
        try {
            Work(Execute);
        } catch (...) {
            if (Own)
                EndTransaction();
            throw;
        }
        if (Own)
            EndTransaction();
    }

private:
    // Moves up to Count groups, the last first, from one list to the other and runs each.
    static void MoveSteps(TUndoRedoGroupList& From, TUndoRedoGroupList& To, qint32 Count,
                          void (IkmUndoRedoCommand::*Run)());

    TUndoRedoGroupList FRedoList;
    TUndoRedoGroupList FUndoList;
    qint32 FTransactLevel = 0;
    std::shared_ptr<TUndoRedoCommandGroup> FTransaction;
    qsizetype FExecutedCount = 0;   // leading commands of FTransaction that have run
};
