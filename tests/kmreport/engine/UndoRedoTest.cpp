// Undo and redo: steps and their order, nested transactions, the messages, data strings, the
// lifetime of shared commands, and all-or-nothing steps when a command fails.
#include "kmUndoRedo.h"

#include "kmException.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QStringList>

#include <functional>

// Readable failure output for texts and lists of texts.
static void PrintTo(const QString& S, std::ostream* Os) { *Os << '"' << S.toStdString() << '"'; }

namespace {

// A small document of named values.
struct TDoc {
    QMap<QString, QString> Props;
    QStringList Log;   // "Execute x", "Undo x", ... in the order the commands ran
};

// Sets one value of the document. Like the report's property commands it keeps the value the
// document does not have and swaps it in on every run, so Execute, Undo and Redo are one
// operation. FailOn makes that operation raise instead, leaving the document as it is.
class TSetCommand : public IkmUndoRedoCommand {
public:
    TSetCommand(TDoc& Doc, QString Key, QString Value, QString Data = {})
        : FDoc(Doc), FKey(std::move(Key)), FValue(std::move(Value)), FData(std::move(Data)) {}
    qint32 Execute() override { Run(QStringLiteral("Execute")); return 7; }
    void Redo() override { Run(QStringLiteral("Redo")); }
    void Undo() override { Run(QStringLiteral("Undo")); }
    QString GetData() override { return FData; }
    QString FailOn;

private:
    void Run(const QString& Op)
    {
        if (Op == FailOn)
            throw Exception(Op + QStringLiteral(" of ") + FKey + QStringLiteral(" failed"));
        // An empty value is no entry, so that documents compare by what they hold.
        const QString Old = FDoc.Props.value(FKey);
        if (FValue.isEmpty())
            FDoc.Props.remove(FKey);
        else
            FDoc.Props.insert(FKey, FValue);
        FValue = Old;
        FDoc.Log << Op + u' ' + FKey;
    }
    TDoc& FDoc;
    QString FKey;
    QString FValue;
    QString FData;
};

class UndoRedoTest : public ::testing::Test {
public:
    std::shared_ptr<TSetCommand> Cmd(const QString& Key, const QString& Value, const QString& Data = {})
    {
        return std::make_shared<TSetCommand>(Doc, Key, Value, Data);
    }
    // One step of its own, as a setter outside a transaction makes it.
    std::shared_ptr<TSetCommand> Step(const QString& Key, const QString& Value)
    {
        auto C = Cmd(Key, Value);
        Mgr.ExecCommand(C);
        return C;
    }
    // The message of what Action raises, or "(nothing raised)".
    static QString Raised(const std::function<void()>& Action)
    {
        try {
            Action();
        } catch (const Exception& E) {
            return E.Message();
        }
        return QStringLiteral("(nothing raised)");
    }
    QString X() const { return Doc.Props.value(QStringLiteral("x")); }

    TDoc Doc;
    TUndoRedoManager Mgr;
};

// Sequences of operations after three steps that set x to 1, 2 and 3:
// Un / Rn undo / redo n steps, S records a new step (x = n), E an empty transaction,
// C a transaction that collects a command and never runs it.
struct SequenceCase {
    const char* Ops;
    const char* X;
    int UndoCount;
    int RedoCount;
};

const SequenceCase SequenceCases[] = {
    {"", "3", 3, 0},
    {"U1", "2", 2, 1},
    {"U1 R1", "3", 3, 0},
    {"U2 R1", "2", 2, 1},
    {"U0", "3", 3, 0},
    {"U-1", "3", 3, 0},
    {"U9", "", 0, 3},
    {"U9 R9", "3", 3, 0},
    {"U3 R2 U1", "1", 1, 2},
    {"R1", "3", 3, 0},
    {"U2 S", "n", 2, 0},     // a new step empties the redo list
    {"U1 E", "2", 2, 1},     // an empty transaction leaves no trace
    {"U1 C", "2", 2, 1},     // nor does one whose command never ran
};

TEST_F(UndoRedoTest, UndoAndRedoSequences)
{
    for (const auto& c : SequenceCases) {
        SCOPED_TRACE(c.Ops);
        Doc = {};
        Mgr.Clear();
        for (const char* V : {"1", "2", "3"})
            Step(QStringLiteral("x"), QString::fromLatin1(V));
        for (const QString& Op : QString::fromLatin1(c.Ops).split(u' ', Qt::SkipEmptyParts)) {
            const int N = Op.mid(1).toInt();
            switch (Op[0].toLatin1()) {
            case 'U': Mgr.Undo(N); break;
            case 'R': Mgr.Redo(N); break;
            case 'S': Step(QStringLiteral("x"), QStringLiteral("n")); break;
            case 'E': Mgr.BeginTransaction(); Mgr.EndTransaction(); break;
            case 'C':
                Mgr.BeginTransaction();
                Mgr.ExecCommand(Cmd(QStringLiteral("x"), QStringLiteral("never")));
                Mgr.EndTransaction();
                break;
            }
        }
        EXPECT_EQ(X(), QString::fromLatin1(c.X));
        EXPECT_EQ(Mgr.UndoList().size(), c.UndoCount);
        EXPECT_EQ(Mgr.RedoList().size(), c.RedoCount);
    }
}

TEST_F(UndoRedoTest, StepsMoveBetweenTheListsMostRecentFirst)
{
    Step("x", "1");
    Step("x", "2");
    Step("x", "3");
    const TUndoRedoGroupList Steps = Mgr.UndoList();
    Mgr.Undo(2);
    ASSERT_EQ(Mgr.RedoList(), (TUndoRedoGroupList{Steps[2], Steps[1]}));
    Mgr.Redo(1);   // the step undone last comes back first
    EXPECT_EQ(Mgr.RedoList(), TUndoRedoGroupList{Steps[2]});
    EXPECT_EQ(Mgr.UndoList(), (TUndoRedoGroupList{Steps[0], Steps[1]}));
    EXPECT_EQ(X(), "2");
}

TEST_F(UndoRedoTest, NestedTransactionRecordsOneStepAtTheOutermostEnd)
{
    Step("x", "0");
    Mgr.Undo(1);
    Doc.Log.clear();
    for (int I = 0; I < 3; ++I)
        Mgr.BeginTransaction();
    Mgr.ExecCommand(Cmd("a", "1"));
    Mgr.ExecCommand(Cmd("b", "1"));
    EXPECT_TRUE(Doc.Log.isEmpty()) << "inside a transaction commands are only collected";
    EXPECT_TRUE(Mgr.InTransaction());
    EXPECT_EQ(Raised([&] { Mgr.Undo(1); }), "Cannot undo while in Transaction");
    EXPECT_EQ(Raised([&] { Mgr.Redo(1); }), "Cannot Redo while in Transaction");
    EXPECT_EQ(Mgr.RedoList().size(), 1);
    EXPECT_EQ(Mgr.ExecCommandGroup(), 2);
    Mgr.EndTransaction();
    Mgr.EndTransaction();
    EXPECT_TRUE(Mgr.UndoList().isEmpty());
    EXPECT_EQ(Mgr.RedoList().size(), 1);
    Mgr.EndTransaction();
    EXPECT_FALSE(Mgr.InTransaction());
    ASSERT_EQ(Mgr.UndoList().size(), 1);
    EXPECT_EQ(Mgr.UndoList()[0]->GetUndoRedoCommands().size(), 2);
    EXPECT_TRUE(Mgr.RedoList().isEmpty());

    Mgr.Undo(1);
    EXPECT_EQ(Doc.Log, QStringList({"Execute a", "Execute b", "Undo b", "Undo a"}));
    EXPECT_EQ(Doc.Props.value("a"), "");
    Mgr.Redo(1);
    EXPECT_EQ(Doc.Log.mid(4), QStringList({"Redo a", "Redo b"}));
}

// A caller inside someone else's transaction runs its own commands; the outer caller's run then
// executes only what it collected since: every command runs once.
TEST_F(UndoRedoTest, EachCollectedCommandRunsOnce)
{
    Mgr.BeginTransaction();
    Mgr.ExecCommand(Cmd("a", "1"));
    EXPECT_EQ(Mgr.ExecCommandGroup(), 1);
    Mgr.BeginTransaction();
    Mgr.ExecCommand(Cmd("b", "1"));
    EXPECT_EQ(Mgr.ExecCommandGroup(), 1);
    Mgr.EndTransaction();
    EXPECT_EQ(Mgr.ExecCommandGroup(), 0);
    Mgr.EndTransaction();
    EXPECT_EQ(Doc.Log, QStringList({"Execute a", "Execute b"}));
    EXPECT_EQ(Doc.Props, (QMap<QString, QString>{{"a", "1"}, {"b", "1"}}));
    ASSERT_EQ(Mgr.UndoList().size(), 1);
    Mgr.Undo(1);
    EXPECT_TRUE(Doc.Props.isEmpty());
}

TEST_F(UndoRedoTest, MessagesAreExact)
{
    auto Group = std::make_shared<TUndoRedoCommandGroup>();
    Group->UndoRedoCommands().append(Cmd("x", "1"));
    EXPECT_EQ(Group->Execute(), 1);
    const struct {
        const char* Name;
        std::function<void()> Action;
        const char* Message;
    } Cases[] = {
        {"redo before undo", [&] { Group->Redo(); },
         "Must call TUndoRedoCommandGroup.Undo before calling Redo."},
        {"undo twice", [&] { Group->Undo(); Group->Undo(); }, "TUndoRedoCommandGroup.Undo already called"},
        {"unmatched end", [&] { Mgr.EndTransaction(); },
         "Unmatched TUndoRedoManager.BeginTransaction and EndTransaction"},
        {"undo in transaction", [&] { Mgr.BeginTransaction(); Mgr.Undo(1); }, "Cannot undo while in Transaction"},
        {"redo in transaction", [&] { Mgr.Redo(1); }, "Cannot Redo while in Transaction"},
    };
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Raised(c.Action), QString::fromLatin1(c.Message));
    }
    EXPECT_EQ(Doc.Log, QStringList({"Execute x", "Undo x"}));
}

TEST_F(UndoRedoTest, UnmatchedEndLeavesAUsableManager)
{
    EXPECT_THROW(Mgr.EndTransaction(), Exception);
    EXPECT_FALSE(Mgr.InTransaction());
    Mgr.BeginTransaction();
    Mgr.ExecCommand(Cmd("x", "1"));
    Mgr.ExecCommandGroup();
    Mgr.EndTransaction();
    EXPECT_EQ(Mgr.UndoList().size(), 1);
    EXPECT_FALSE(Mgr.InTransaction());
}

TEST_F(UndoRedoTest, CommandsOutsideATransaction)
{
    EXPECT_EQ(Raised([&] { Mgr.AddCommand(Cmd("x", "1")); }),
              "TUndoRedoManager.AddCommand called outside a transaction");
    EXPECT_EQ(Mgr.ExecCommandGroup(), 0);
    Mgr.ExecCommand(nullptr);
    EXPECT_TRUE(Mgr.UndoList().isEmpty());
    EXPECT_TRUE(Doc.Log.isEmpty());

    Mgr.BeginTransaction();
    Mgr.BeginTransaction();
    Mgr.Clear();
    EXPECT_FALSE(Mgr.InTransaction());
    Step("x", "1");
    EXPECT_EQ(Mgr.UndoList().size(), 1);
}

TEST_F(UndoRedoTest, DataJoinsTheTrimmedTextsOfTheCommands)
{
    const struct {
        QStringList Texts;
        QChar Delimiter;
        const char* Expected;
    } Cases[] = {
        {{"A", "  ", "B"}, u'|', "A|B"},
        {{"", " Type=X;PropertyName=Y \t", "B\n"}, u'|', "Type=X;PropertyName=Y|B"},
        {{" ", "", "\t"}, u'|', ""},
        {{"A", "B", "C"}, u'#', "A#B#C"},
        {{}, u'|', ""},
    };
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.Expected);
        TUndoRedoCommandGroup Group;
        EXPECT_EQ(Group.DataDelimiter(), u'|');
        Group.SetDataDelimiter(c.Delimiter);
        for (const QString& T : c.Texts)
            Group.UndoRedoCommands().append(Cmd("x", "1", T));
        EXPECT_EQ(Group.GetData(), QString::fromLatin1(c.Expected));
    }
    Mgr.ExecCommand(Cmd("x", "1", "Type=ChangeStringProperty;ComponentName=Label1;PropertyName=Text"));
    EXPECT_EQ(Mgr.UndoList().last()->GetData(), "Type=ChangeStringProperty;ComponentName=Label1;PropertyName=Text");
}

TEST_F(UndoRedoTest, ListsKeepCommandsAliveAndReleaseThem)
{
    std::weak_ptr<TSetCommand> First = Step("x", "1");
    std::weak_ptr<TSetCommand> Second = Step("x", "2");
    EXPECT_FALSE(First.expired());
    Mgr.Undo(1);
    EXPECT_FALSE(Second.expired()) << "an undone step waits on the redo list";
    Step("x", "3");
    EXPECT_TRUE(Second.expired()) << "a new step drops what could be redone";
    std::weak_ptr<IkmUndoRedoCommandGroup> Group = Mgr.UndoList().first();
    Mgr.Clear();
    EXPECT_TRUE(First.expired());
    EXPECT_TRUE(Group.expired());
    EXPECT_TRUE(Mgr.UndoList().isEmpty());
}

// A command that fails takes its whole step with it: the other commands of the step are taken
// back, the step is in neither list, what was recorded before stays, and the error reaches the
// caller. Each case starts from the history "x=1, x=2 (undone)"; Prepare adds to it and marks
// the failing command, Fail makes the call that must change nothing.
TEST_F(UndoRedoTest, AFailingCommandLeavesNoChangeAndNoStep)
{
    using TAction = std::function<void(UndoRedoTest&)>;
    auto Transaction = [](UndoRedoTest& T, const QList<std::shared_ptr<TSetCommand>>& Commands) {
        T.Mgr.BeginTransaction();
        try {
            for (const auto& C : Commands)
                T.Mgr.ExecCommand(C);
            T.Mgr.ExecCommandGroup();
        } catch (...) {
            T.Mgr.EndTransaction();
            throw;
        }
        T.Mgr.EndTransaction();
    };
    const struct {
        const char* Name;
        TAction Prepare;
        TAction Fail;
        const char* Message;
        int UndoCount;
        int RedoCount;
    } Cases[] = {
        {"single command", [](UndoRedoTest&) {},
         [](UndoRedoTest& T) {
             auto C = T.Cmd("x", "9");
             C->FailOn = "Execute";
             T.Mgr.ExecCommand(C);
         }, "Execute of x failed", 1, 1},
        {"third of three in a transaction", [](UndoRedoTest&) {},
         [&](UndoRedoTest& T) {
             auto C = T.Cmd("c", "9");
             C->FailOn = "Execute";
             Transaction(T, {T.Cmd("a", "9"), T.Cmd("x", "9"), C});
         }, "Execute of c failed", 1, 1},
        {"inner caller of a nested transaction", [](UndoRedoTest&) {},
         [](UndoRedoTest& T) {
             auto C = T.Cmd("c", "9");
             C->FailOn = "Execute";
             T.Mgr.BeginTransaction();
             T.Mgr.ExecCommand(T.Cmd("a", "9"));
             T.Mgr.ExecCommandGroup();
             T.Mgr.BeginTransaction();
             T.Mgr.ExecCommand(T.Cmd("b", "9"));
             T.Mgr.ExecCommand(C);
             try {
                 T.Mgr.ExecCommandGroup();
             } catch (...) {
                 T.Mgr.EndTransaction();
                 T.Mgr.EndTransaction();
                 throw;
             }
         }, "Execute of c failed", 1, 1},
        {"undo of the first of three",
         [&](UndoRedoTest& T) {
             auto A = T.Cmd("a", "9");
             Transaction(T, {A, T.Cmd("b", "9"), T.Cmd("x", "9")});
             A->FailOn = "Undo";
         },
         [](UndoRedoTest& T) { T.Mgr.Undo(1); }, "Undo of a failed", 1, 0},
        {"redo of the second of three",
         [&](UndoRedoTest& T) {
             auto B = T.Cmd("b", "9");
             Transaction(T, {T.Cmd("a", "9"), B, T.Cmd("x", "9")});
             T.Mgr.Undo(1);
             B->FailOn = "Redo";
         },
         [](UndoRedoTest& T) { T.Mgr.Redo(1); }, "Redo of b failed", 1, 0},
    };
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.Name);
        Doc = {};
        Mgr.Clear();
        Step("x", "1");
        Step("x", "2");
        Mgr.Undo(1);
        c.Prepare(*this);
        const QMap<QString, QString> Before = Doc.Props;
        EXPECT_EQ(Raised([&] { c.Fail(*this); }), QString::fromLatin1(c.Message));
        EXPECT_EQ(Doc.Props, Before);
        EXPECT_FALSE(Mgr.InTransaction());
        EXPECT_EQ(Mgr.UndoList().size(), c.UndoCount);
        EXPECT_EQ(Mgr.RedoList().size(), c.RedoCount);
        // What is left still undoes in step with the document.
        Mgr.Undo(9);
        EXPECT_EQ(X(), "");
    }
}

// Undoing several steps stops at the one that fails: the steps before it stay undone, it is
// dropped, and older steps wait on the undo list.
TEST_F(UndoRedoTest, UndoOfSeveralStepsStopsAtTheFailingOne)
{
    Step("x", "1");
    auto Y = Step("y", "1");
    Step("z", "1");
    Y->FailOn = "Undo";
    EXPECT_EQ(Raised([&] { Mgr.Undo(3); }), "Undo of y failed");
    EXPECT_EQ(Doc.Props, (QMap<QString, QString>{{"x", "1"}, {"y", "1"}}));
    EXPECT_EQ(Mgr.UndoList().size(), 1);
    EXPECT_EQ(Mgr.RedoList().size(), 1);
    Mgr.Redo(1);
    EXPECT_EQ(Doc.Props.value("z"), "1");
}

} // namespace
