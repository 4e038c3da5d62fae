// Undoable report commands: every property command undoes to the object's exact component
// text and redoes to the changed one, the data strings that the designer reads, deleting and
// re-creating objects, pasting, steps that fail, nested transactions and the z-order step.
#include "ReportTestSupport.h"

#include "kmReportCommands.h"

#include <functional>

namespace {

// Shared set-up for the tests below: a report in design mode whose data band holds one test object
// with the text "hello". Setters called on the report or its objects now go through the undo
// manager, so a test can change something, count the steps, undo and redo them, and compare the
// results.
class ReportCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Commands rebuild deleted or pasted objects from text by class name, so the test classes
        // have to be registered before any command runs.
        RegisterTestObjects();
        Obj = AddObject(Report.Bands(biData), QStringLiteral("hello"));
        // The size is set before LoadBuilder on purpose. Outside design mode setters record no
        // step, so a test starts with an empty undo list and can expect exactly one step after its
        // first change.
        Obj->SetWidthMM(20);
        Obj->SetHeightMM(5);
        Report.LoadBuilder();
        Report.OnUndoRedo = [this](QObject*, const QString& Data) { Data_ << Data; };
    }
    TKMReport Report;
    // Not owned here: the band holds the object. Once a step has deleted or rebuilt it this
    // pointer is stale, and tests look the object up again by name or by its place in the band.
    TKMTestObject* Obj = nullptr;
    // One entry for each undo or redo, in order. The first run of a command adds nothing.
    QStringList Data_;
};

// One row of the property table. The table is built before any report exists, so a row holds
// functions that receive the report and object of the running test instead of pointers to them.
struct TPropertyCase {
    const char* Name;
    std::function<TKMComponent*(TKMReport&, TKMTestObject*)> Target;
    std::function<void(TKMReport&, TKMTestObject*)> Change;
    const char* Data;  // the step's data string, with <C> for the component's name
};

// These adapters return the base class pointer, so options, bands and objects can all be compared
// through the same component text.
TKMComponent* OnReportOptions(TKMReport& R, TKMTestObject*) { return R.ReportOptions(); }
TKMComponent* OnPageOptions(TKMReport& R, TKMTestObject*) { return R.PageOptions(); }
TKMComponent* OnDataOptions(TKMReport& R, TKMTestObject*) { return R.DataOptions(); }
TKMComponent* OnObject(TKMReport&, TKMTestObject* O) { return O; }
TKMComponent* OnDataBand(TKMReport& R, TKMTestObject*) { return R.Bands(biData); }

// Each row must move its property away from the value it has after SetUp, otherwise the before and
// after texts are equal and the test fails. A row must also cause exactly one step. The data
// string uses the property name the command records, which can differ from the setter:
// SetHyperLink records Hyperlink. A boolean is recorded as an inversion, without a value.
const TPropertyCase PropertyCases[] = {
    {"string", OnReportOptions, [](TKMReport& R, TKMTestObject*) { R.ReportOptions()->SetAuthor("Ann"); },
     "Type=ChangeStringProperty;ComponentName=<C>;PropertyName=Author"},
    {"engine version", OnReportOptions, [](TKMReport& R, TKMTestObject*) { R.ReportOptions()->SetEngineVersion("3.1.0.0"); },
     "Type=ChangeStringProperty;ComponentName=<C>;PropertyName=EngineVersion"},
    {"invert", OnReportOptions, [](TKMReport& R, TKMTestObject*) { R.ReportOptions()->SetPrintIfBlank(true); },
     "Type=InvertBooleanProperty;ComponentName=<C>;PropertyName=PrintIfBlank"},
    {"integer", OnReportOptions, [](TKMReport& R, TKMTestObject*) { R.ReportOptions()->SetPrinterCopies(3); },
     "Type=ChangeIntegerProperty;ComponentName=<C>;PropertyName=PrinterCopies"},
    {"format", OnReportOptions, [](TKMReport& R, TKMTestObject*) { R.ReportOptions()->SetFormat(rfBinary); },
     "Type=ChangeReportFormatProperty;ComponentName=<C>;PropertyName=Format"},
    {"duplex", OnReportOptions, [](TKMReport& R, TKMTestObject*) { R.ReportOptions()->SetDuplexMode(dpmVert); },
     "Type=ChangeDuplexModeProperty;ComponentName=<C>;PropertyName=DuplexMode"},
    {"string list", OnReportOptions,
     [](TKMReport& R, TKMTestObject*) { R.ReportOptions()->SetVariables({"a=1", "b=x y"}); },
     "Type=ChangeStringListProperty;ComponentName=<C>;PropertyName=Variables"},
    {"page invert", OnPageOptions, [](TKMReport& R, TKMTestObject*) { R.PageOptions()->SetLandscape(true); },
     "Type=InvertBooleanProperty;ComponentName=<C>;PropertyName=Landscape"},
    {"columns", OnPageOptions, [](TKMReport& R, TKMTestObject*) { R.PageOptions()->SetColumnCount(4); },
     "Type=ChangeIntegerProperty;ComponentName=<C>;PropertyName=ColumnCount"},
    {"single", OnPageOptions, [](TKMReport& R, TKMTestObject*) { R.PageOptions()->SetLeftMarginMM(21.5f); },
     "Type=ChangeSingleProperty;ComponentName=<C>;PropertyName=LeftMarginMM"},
    {"data source type", OnDataOptions,
     [](TKMReport& R, TKMTestObject*) { R.DataOptions()->SetDataSourceType(rdstTextFile); },
     "Type=ChangeDataSourceTypeProperty;ComponentName=<C>;PropertyName=DataSourceType"},
    {"data set type", OnDataOptions, [](TKMReport& R, TKMTestObject*) { R.DataOptions()->SetDatasetType(rdstTable); },
     "Type=ChangeDatasetTypeProperty;ComponentName=<C>;PropertyName=DatasetType"},
    {"filter", OnDataOptions, [](TKMReport& R, TKMTestObject*) { R.DataOptions()->SetFilter("a > 1"); },
     "Type=ChangeStringProperty;ComponentName=<C>;PropertyName=Filter"},
    {"millimetres", OnObject, [](TKMReport&, TKMTestObject* O) { O->SetLeftMM(33.3f); },
     "Type=ChangeSingleProperty;ComponentName=<C>;PropertyName=LeftMM"},
    {"public pixels", OnObject, [](TKMReport&, TKMTestObject* O) { O->SetLeftPix(77); },
     "Type=ChangeIntegerProperty;ComponentName=<C>;PropertyName=LeftPix"},
    {"frame", OnObject, [](TKMReport&, TKMTestObject* O) { O->SetFrame(5); },
     "Type=ChangeIntegerProperty;ComponentName=<C>;PropertyName=Frame"},
    {"border", OnObject, [](TKMReport&, TKMTestObject* O) { O->SetBottomBorderVisible(true); },
     "Type=InvertBooleanProperty;ComponentName=<C>;PropertyName=BottomBorderVisible"},
    {"palette colour", OnObject, [](TKMReport&, TKMTestObject* O) { O->SetBrushColor(10); },
     "Type=ChangeIntegerProperty;ComponentName=<C>;PropertyName=BrushColor"},
    {"colour text", OnObject, [](TKMReport&, TKMTestObject* O) { O->SetLineColor("ff 00 00"); },
     "Type=ChangeStringProperty;ComponentName=<C>;PropertyName=LineColor"},
    {"hyperlink", OnObject, [](TKMReport&, TKMTestObject* O) { O->SetHyperLink("www.example.org"); },
     "Type=ChangeStringProperty;ComponentName=<C>;PropertyName=Hyperlink"},
    {"visible", OnObject, [](TKMReport&, TKMTestObject* O) { O->SetVisible(false); },
     "Type=InvertBooleanProperty;ComponentName=<C>;PropertyName=Visible"},
    {"align", OnObject, [](TKMReport&, TKMTestObject* O) { O->SetAlignToParent(true); },
     "Type=InvertBooleanProperty;ComponentName=<C>;PropertyName=AlignToParent"},
    {"own text", OnObject, [](TKMReport&, TKMTestObject* O) { O->SetText("It's"); },
     "Type=ChangeStringProperty;ComponentName=<C>;PropertyName=Text"},
    {"rename", OnObject, [](TKMReport&, TKMTestObject* O) { O->ChangeName("Renamed"); },
     "Type=ChangeNameProperty;ComponentName=<C>;PropertyName=Name"},
    {"band", OnDataBand, [](TKMReport& R, TKMTestObject*) { R.Bands(biData)->SetForceNewPage(true); },
     "Type=InvertBooleanProperty;ComponentName=<C>;PropertyName=ForceNewPage"},
};

// Adds GetParam to the fixture. WithParamInterface is enough here because the fixture already
// derives from testing::Test.
class PropertyCommandTest : public ReportCommandsTest, public ::testing::WithParamInterface<TPropertyCase> {};

// Runs undo, redo and undo again on one table row. Comparing the whole component text, not just
// the one property, also catches a command that disturbs a neighbouring property on the way.
TEST_P(PropertyCommandTest, UndoRestoresTheExactComponentText)
{
    const TPropertyCase& C = GetParam();
    TKMComponent* Target = C.Target(Report, Obj);
    const QString Before = ComponentToDfmText(Target);
    // Taken before the change because the rename row alters it; for the other rows both names are
    // the same.
    const QString NameBefore = Target->Name();
    // Clears the flag so that the later check proves this very change set it, not something done
    // in SetUp.
    Report.SetModified(false);
    C.Change(Report, Obj);
    const QString After = ComponentToDfmText(Target);
    const QString NameAfter = Target->Name();
    EXPECT_NE(Before, After);
    EXPECT_TRUE(Report.Modified());
    // Stops the test here if the setter made no step or several, as the single undo and redo calls
    // below would then say nothing about the command.
    ASSERT_EQ(Report.UndoRedoManager()->UndoList().size(), 1);

    Report.Undo();
    EXPECT_EQ(ComponentToDfmText(Target), Before);
    Report.Redo();
    EXPECT_EQ(ComponentToDfmText(Target), After);
    // The second undo shows that redo left the command holding the old value again, so the pair
    // can be repeated.
    Report.Undo();
    EXPECT_EQ(ComponentToDfmText(Target), Before);

    // The data names the component by the name it has after each run.
    const QString Expected = QLatin1String(C.Data);
    // Three entries for undo, redo, undo. In the rename row they carry TestObject1, Renamed,
    // TestObject1.
    EXPECT_EQ(Data_, QStringList({QString(Expected).replace("<C>", NameBefore),
                                  QString(Expected).replace("<C>", NameAfter),
                                  QString(Expected).replace("<C>", NameBefore)}));
}

INSTANTIATE_TEST_SUITE_P(Commands, PropertyCommandTest, ::testing::ValuesIn(PropertyCases),
                         [](const ::testing::TestParamInfo<TPropertyCase>& Info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, so "engine version" becomes engine_version. Row
                             // names must also stay unique.
                             QString N = QLatin1String(Info.param.Name);
                             N.replace(u' ', u'_');
                             return N.toStdString();
                         });

// Runs commands without the undo manager, to show that Execute, Undo and Redo do the work
// themselves and that recording a step is a separate matter.
TEST_F(ReportCommandsTest, CommandsRunDirectlySwapTheirValue)
{
    // Takes no value: each run flips whatever the property holds, so execute, undo and redo give
    // false, true, false from a visible object.
    TInvertBooleanPropertyCommand Invert(&Report, Obj, QStringLiteral("Visible"));
    Invert.Execute();
    EXPECT_FALSE(Obj->Visible());
    Invert.Undo();
    EXPECT_TRUE(Obj->Visible());
    Invert.Redo();
    EXPECT_FALSE(Obj->Visible());

    // This goes through the normal setter in design mode and is the one step counted further down;
    // the commands run by hand add none.
    Obj->SetHint(QStringLiteral("A"));
    TChangeStringPropertyCommand Str(&Report, Obj, QStringLiteral("Hint"), QStringLiteral("B"));
    Str.Execute();
    EXPECT_EQ(Obj->Hint(), QStringLiteral("B"));
    Str.Undo();
    EXPECT_EQ(Obj->Hint(), QStringLiteral("A"));
    // The command writes with the report locked: no second step is recorded.
    EXPECT_TRUE(Report.UndoRedoManager()->UndoList().size() == 1);
    // Back at zero, so each lock taken for writing was released again.
    EXPECT_EQ(Report.UpdateCount(), 0);
    // Without a report a command does nothing.
    TChangeStringPropertyCommand Orphan(nullptr, Obj, QStringLiteral("Hint"), QStringLiteral("C"));
    Orphan.Execute();
    EXPECT_EQ(Obj->Hint(), QStringLiteral("A"));
}

TEST_F(ReportCommandsTest, CommandKindsOfDataTypes)
{
    // The lookup ignores case and needs the whole name: "CHANGEINTEGERPROPERTY" gives 2, while the
    // bare prefix "Change", an empty text and a type not in the list give -1.
    const std::pair<const char*, qint32> Cases[] = {
        {"InvertBooleanProperty", 0},       {"changestringproperty", 1},     {"CHANGEINTEGERPROPERTY", 2},
        {"ChangeSingleProperty", 3},        {"ChangeReportFormatProperty", 4}, {"ChangeDuplexModeProperty", 5},
        {"ChangeImageTypeProperty", 6},     {"ChangeDatasetTypeProperty", 7}, {"ChangeDataSourceTypeProperty", 8},
        {"ChangeStringListProperty", 9},    {"ChangeNameProperty", 10},      {"CreateDeleteObject", 11},
        {"ChangeCheckboxTypeProperty", -1}, {"", -1},                        {"Change", -1}};
    for (const auto& [Type, Kind] : Cases)
        EXPECT_EQ(GetUndoRedoCommandKind(QLatin1String(Type)), Kind) << Type;
}

TEST_F(ReportCommandsTest, DeletedObjectComesBackWithItsNameOwnerAndProperties)
{
    // Recorded against the original object, which the next step frees. The end of this test undoes
    // this step after a different object has taken its place.
    Obj->SetText(QStringLiteral("before"));  // step 1, made on the original object
    const QString Name = Obj->Name();
    const QString Text = ComponentToDfmText(Obj);
    // Handing over an existing object with an empty text makes the first run a deletion. The
    // pasting test does the reverse, with no object and a text. Obj must not be used after this
    // line.
    Report.UndoRedoManager()->ExecCommand(std::make_shared<TCreateDeleteObjectCommand>(
        &Report, Obj, QString(), Report.Bands(biData), false, false, false, QString(), QString()));
    EXPECT_EQ(Report.Bands(biData)->ComponentCount(), 0);
    EXPECT_EQ(Report.FindComponentByName(Name), nullptr);

    Report.Undo();
    // Searched by name because undo builds a new object from the saved text, so the old pointer
    // does not lead to it.
    auto* Back = qobject_cast<TKMTestObject*>(Report.FindComponentByName(Name));
    ASSERT_NE(Back, nullptr);
    EXPECT_EQ(Back->Owner(), Report.Bands(biData));
    EXPECT_EQ(Back->OwnReport(), &Report);
    EXPECT_EQ(ComponentToDfmText(Back), Text);
    // The command was given empty name and class strings, and its data shows both as empty even
    // though the object has its name back.
    EXPECT_EQ(Data_.last(), QStringLiteral("Type=CreateDeleteObject;ComponentName=;ClassName=;Parent=DataBand"));

    // The step made on the freed original reaches the object that stands in for it.
    Report.Undo();
    EXPECT_EQ(Back->Text(), QStringLiteral("hello"));
    Report.Redo();
    EXPECT_EQ(Back->Text(), QStringLiteral("before"));
    // Redoes the deletion, so Back is stale from here on and only the search by name is still
    // valid.
    Report.Redo();
    EXPECT_EQ(Report.FindComponentByName(Name), nullptr);
}

// Covers the position and name a pasted object gets in its old parent, in another parent and from
// a text without a name. They are settled on the first run; a redo must bring back the same result
// and not work them out anew.
TEST_F(ReportCommandsTest, PastePlacesAndNamesTheObjectOnItsFirstRunOnly)
{
    Obj->SetLeftPix(10);
    Obj->SetTopPix(2);
    const QString Copied = ComponentToDfmText(Obj);
    ASSERT_EQ(Obj->Name(), QStringLiteral("TestObject1"));
    // Returns the command so that the caller can reach the object it made. The object exists only
    // after ExecCommand has run.
    auto Paste = [&](const QString& Text, TKMComponent* Parent, bool SameParent, const QString& Name) {
        auto Cmd = std::make_shared<TCreateDeleteObjectCommand>(&Report, nullptr, Text, Parent, SameParent, true, true,
                                                                Name, QStringLiteral("TKMTestObject"));
        Report.UndoRedoManager()->ExecCommand(Cmd);
        return Cmd;
    };

    // Into the band it was copied from: shifted 8 pixels, and named after the first free
    // number once its own constructed name counts as taken.
    auto Cmd = Paste(Copied, Report.Bands(biData), true, QStringLiteral("TestObject1"));
    // TestObject1 is in use and the new object is constructed as TestObject2, so the first free
    // name is TestObject3. The position moves from 10 and 2 to 18 and 10.
    auto* Pasted = qobject_cast<TKMTestObject*>(Cmd->Object());
    ASSERT_NE(Pasted, nullptr);
    EXPECT_EQ(Pasted->Name(), QStringLiteral("TestObject3"));
    EXPECT_EQ(Pasted->LeftPix(), 18);
    EXPECT_EQ(Pasted->TopPix(), 10);
    EXPECT_EQ(Pasted->Text(), QStringLiteral("hello"));
    Report.Undo();
    EXPECT_EQ(Report.FindComponentByName(QStringLiteral("TestObject3")), nullptr);
    Report.Redo();
    auto* Again = qobject_cast<TKMTestObject*>(Report.FindComponentByName(QStringLiteral("TestObject3")));
    ASSERT_NE(Again, nullptr);
    // Still 18: shifting again on redo would give 26.
    EXPECT_EQ(Again->LeftPix(), 18);

    // Into another band: a top below the band is pulled back into it, the left that fits stays,
    // and the name in the text is kept.
    Obj->SetTopPix(Report.Bands(biPageFooter)->HeightPix() + 30);
    QString Named = ComponentToDfmText(Obj);
    // TestObject5 is not in use, which is why the paste can keep it. The old name would have
    // clashed with Obj.
    Named.replace(QStringLiteral("TestObject1"), QStringLiteral("TestObject5"));
    Cmd = Paste(Named, Report.Bands(biPageFooter), false, QStringLiteral("TestObject5"));
    EXPECT_EQ(Cmd->Object()->Name(), QStringLiteral("TestObject5"));
    auto* InFooter = qobject_cast<TKMPrintable*>(Cmd->Object());
    EXPECT_EQ(InFooter->LeftPix(), 10);
    // The object is moved up until its lower edge meets the band's. If it is taller than the band
    // the difference is negative, and the top becomes 0.
    EXPECT_EQ(InFooter->TopPix(), std::max(0, Report.Bands(biPageFooter)->HeightPix() - InFooter->HeightPix()));

    // A text without a name gets the class's name: the new object itself holds the first one.
    TKMReport Fresh;
    Fresh.LoadBuilder();
    auto New = std::make_shared<TCreateDeleteObjectCommand>(&Fresh, nullptr,
                                                            QStringLiteral("object TKMTestObject\r\n  Text = 'x'\r\nend\r\n"),
                                                            &Fresh, false, true, true, QString(),
                                                            QStringLiteral("TKMTestObject"));
    Fresh.UndoRedoManager()->ExecCommand(New);
    ASSERT_NE(New->Object(), nullptr);
    EXPECT_EQ(New->Object()->Name(), QStringLiteral("TestObject2"));
    EXPECT_EQ(New->Object()->Owner(), &Fresh);
}

// Whether a command fails alone, within a group or while creating an object, the report must end
// as it was: values restored, nothing to undo, no transaction open and the update lock released.
TEST_F(ReportCommandsTest, AFailingChangeLeavesNoChangeAndNoStep)
{
    // Called after several failures, so the trace text tells which of them broke a check.
    auto Unchanged = [&](const char* What) {
        SCOPED_TRACE(What);
        EXPECT_EQ(Obj->Name(), QStringLiteral("TestObject1"));
        EXPECT_TRUE(Report.ReportOptions()->Author().isEmpty());
        EXPECT_FALSE(Report.CanUndo());
        EXPECT_FALSE(Report.UndoRedoManager()->InTransaction());
        EXPECT_EQ(Report.UpdateCount(), 0);
    };
    AddObject(Report.Bands(biPageFooter))->SetName(QStringLiteral("Other"));
    // Drops whatever the preparation recorded; otherwise CanUndo could be true without any fault
    // of the failing commands.
    Report.UndoRedoManager()->Clear();

    // A component name may not start with a digit. The message must be non-empty, which shows that
    // the failure reaches the caller and is not swallowed.
    EXPECT_FALSE(RaisedMessage([&] { Obj->ChangeName(QStringLiteral("1abc")); }).isEmpty());
    Unchanged("invalid name");

    // A group whose second command fails takes back the first.
    auto* Mgr = Report.UndoRedoManager();
    Mgr->BeginTransaction();
    Report.ReportOptions()->SetAuthor(QStringLiteral("Ann"));
    // Inside a transaction ExecCommand only collects, so the bad name, which contains a space,
    // raises nothing until the group runs.
    Mgr->ExecCommand(std::make_shared<TChangeNamePropertyCommand>(&Report, Obj, QStringLiteral("bad name")));
    EXPECT_FALSE(RaisedMessage([&] { Mgr->ExecCommandGroup(); }).isEmpty());
    // Still needed after the failure: ExecCommandGroup does not close the transaction, and each
    // BeginTransaction needs its own end.
    Mgr->EndTransaction();
    Unchanged("group");

    // An object text of a class nobody registered leaves no object behind.
    const int Before = Report.Bands(biData)->ComponentCount();
    EXPECT_FALSE(RaisedMessage([&] {
                     Mgr->ExecCommand(std::make_shared<TCreateDeleteObjectCommand>(
                         &Report, nullptr, QStringLiteral("object X1: TKMNoSuchClass\r\nend\r\n"), Report.Bands(biData),
                         false, false, false, QStringLiteral("X1"), QStringLiteral("TKMNoSuchClass")));
                 }).isEmpty());
    // A text whose property the class lacks: the half-made object is freed again.
    EXPECT_FALSE(RaisedMessage([&] {
                     Mgr->ExecCommand(std::make_shared<TCreateDeleteObjectCommand>(
                         &Report, nullptr, QStringLiteral("object X2: TKMTestObject\r\n  Nonsense = 1\r\nend\r\n"),
                         Report.Bands(biData), false, false, false, QStringLiteral("X2"), QStringLiteral("TKMTestObject")));
                 }).isEmpty());
    // One count covers both failed creations, the unknown class and the unknown property.
    EXPECT_EQ(Report.Bands(biData)->ComponentCount(), Before);
    Unchanged("creation");
    // A property the component lacks.
    EXPECT_FALSE(RaisedMessage([&] {
                     Mgr->ExecCommand(std::make_shared<TChangeStringPropertyCommand>(&Report, Obj, QStringLiteral("NoSuch"),
                                                                                     QStringLiteral("v")));
                 }).isEmpty());
    Unchanged("unknown property");
}

// Opens three levels and closes two before running the group. Closing an inner level neither runs
// nor drops the collected commands, so changes made at different depths end up in the same step.
TEST_F(ReportCommandsTest, NestedTransactionRecordsOneStep)
{
    auto* Mgr = Report.UndoRedoManager();
    int Changes = 0;
    Report.OnChange = [&](QObject*) { ++Changes; };
    Mgr->BeginTransaction();
    Mgr->BeginTransaction();
    Mgr->BeginTransaction();
    Report.ReportOptions()->SetAuthor(QStringLiteral("Ann"));
    Obj->SetText(QStringLiteral("changed"));
    // Inside a transaction a setter only collects its command.
    EXPECT_TRUE(Report.ReportOptions()->Author().isEmpty());
    Mgr->EndTransaction();
    // One level is closed but two are still open, so this change joins the two collected before
    // it.
    Report.PageOptions()->SetColumnCount(2);
    Mgr->EndTransaction();
    // Returns the number of commands run: author, text and column count.
    EXPECT_EQ(Mgr->ExecCommandGroup(), 3);
    Mgr->EndTransaction();
    EXPECT_EQ(Report.ReportOptions()->Author(), QStringLiteral("Ann"));
    EXPECT_EQ(Obj->Text(), QStringLiteral("changed"));
    EXPECT_EQ(Report.PageOptions()->ColumnCount(), 2);
    ASSERT_EQ(Mgr->UndoList().size(), 1);
    // The group joins its commands' data strings with a bar, so three commands give two bars.
    EXPECT_EQ(Mgr->UndoList().first()->GetData().count(u'|'), 2);

    Report.Undo();
    EXPECT_TRUE(Report.ReportOptions()->Author().isEmpty());
    EXPECT_EQ(Obj->Text(), QStringLiteral("hello"));
    EXPECT_EQ(Report.PageOptions()->ColumnCount(), 1);
    EXPECT_FALSE(Report.CanUndo());
    // Shows that there is something to redo, so the refusal below comes from the open transaction
    // and not from an empty list.
    EXPECT_TRUE(Report.CanRedo());

    Mgr->BeginTransaction();
    EXPECT_EQ(RaisedMessage([&] { Report.Redo(); }), QStringLiteral("Cannot Redo while in Transaction"));
    Mgr->EndTransaction();
}

// Moves objects within a band and checks order, steps and notifications, including positions
// outside the range and moves that change nothing.
TEST_F(ReportCommandsTest, ZOrderIsOneUndoableStep)
{
    TKMBand* Band = Report.Bands(biData);
    AddObject(Band, QStringLiteral("b"))->SetName(QStringLiteral("B"));
    AddObject(Band, QStringLiteral("c"))->SetName(QStringLiteral("C"));
    Obj->ChangeName(QStringLiteral("A"));
    Report.UndoRedoManager()->Clear();
    // The texts are joined in band order, so the later comparison covers both the order and every
    // object's properties.
    QString Before;
    for (int K = 0; K < Band->ComponentCount(); ++K)
        Before += ComponentToDfmText(Band->Components(K));

    int NilChanges = 0;
    // Counts only notifications without a sender. The whole reorder must send exactly one, however
    // many objects it touches.
    Report.OnChange = [&](QObject* Sender) { NilChanges += Sender == nullptr; };
    // With three objects the last position is 2, so 5 is cut to the end and A B C becomes B C A.
    Report.SetObjectZOrder(Obj, 5);
    EXPECT_EQ(ObjectNames(Band), QStringLiteral("B C A"));
    EXPECT_EQ(NilChanges, 1);
    EXPECT_EQ(Report.UndoRedoManager()->UndoList().size(), 1);
    Report.Undo();
    EXPECT_EQ(ObjectNames(Band), QStringLiteral("A B C"));
    QString After;
    for (int K = 0; K < Band->ComponentCount(); ++K)
        After += ComponentToDfmText(Band->Components(K));
    EXPECT_EQ(After, Before);
    Report.Redo();
    EXPECT_EQ(ObjectNames(Band), QStringLiteral("B C A"));

    auto* First = qobject_cast<TKMPrintable*>(Band->Components(0));
    // -3 is raised to 0, where B already stands. Nothing moves, so no step is recorded and the
    // list stays at one.
    Report.SetObjectZOrder(First, -3);
    EXPECT_EQ(ObjectNames(Band), QStringLiteral("B C A"));
    EXPECT_EQ(Report.UndoRedoManager()->UndoList().size(), 1);
    // Fetched from the band instead of using Obj, because a reorder can rebuild objects. A moves
    // from 2 to 0, which is the second step.
    Report.SetObjectZOrder(qobject_cast<TKMPrintable*>(Band->Components(2)), -3);
    EXPECT_EQ(ObjectNames(Band), QStringLiteral("A B C"));

    // Outside design mode the objects move without a step.
    Report.UnloadBuilder();
    Report.SetObjectZOrder(qobject_cast<TKMPrintable*>(Band->Components(0)), 1);
    EXPECT_EQ(ObjectNames(Band), QStringLiteral("B A C"));
    // Still the two steps from design mode, although the order has changed.
    EXPECT_EQ(Report.UndoRedoManager()->UndoList().size(), 2);
}

// An object created in one step and rebuilt from its text by a later step (a new drawing
// order) is still the one that undoing its creation deletes.
TEST_F(ReportCommandsTest, UndoOfACreationFindsTheRebuiltObject)
{
    TKMBand* Band = Report.Bands(biData);
    Obj->ChangeName(QStringLiteral("A"));
    Report.UndoRedoManager()->Clear();
    // The text carries no name, so the command picks one.
    auto Create = std::make_shared<TCreateDeleteObjectCommand>(&Report, nullptr, QStringLiteral("object TKMLabel\r\nend"),
                                                               Band, false, false, true, QString(), QString());
    Report.UndoRedoManager()->ExecCommand(Create);
    ASSERT_NE(Create->Object(), nullptr);
    // Keeps the name, not the pointer, since the reorder below replaces the object.
    const QString New = Create->Object()->Name();
    EXPECT_EQ(ObjectNames(Band), QStringLiteral("A ") + New);
    // Moving A from 0 to 1 puts the new object first, and this is the step that rebuilds it.
    Report.SetObjectZOrder(Obj, 1);
    EXPECT_EQ(ObjectNames(Band), New + QStringLiteral(" A"));
    // The first undo restores the order; the second must then delete the rebuilt object, not the
    // one the creation first made.
    Report.Undo();
    Report.Undo();
    EXPECT_EQ(ObjectNames(Band), QStringLiteral("A"));
    // The creation has to return under the same name, so that the order step after it can place it
    // again.
    Report.Redo();
    Report.Redo();
    EXPECT_EQ(ObjectNames(Band), New + QStringLiteral(" A"));
}

} // namespace
