// The report object model: a new report, band geometry, variables, the update lock and the
// modified flag, copying, clearing, conditions and the old-format properties.
#include "ReportTestSupport.h"

#include "kmException.h"
#include "kmTestSupport.h"
#include "kmRtlSettings.h"

#include <QBuffer>

#include <cstdio>

namespace {

// Covers the report object's behaviour in memory, without opening a database. Googletest builds a
// new fixture for each TEST_F, so Report starts fresh in each test, and the test object class is
// registered before the body adds any objects. Tests that compare several independent reports make
// local TKMReport objects instead. The two plain TEST cases at the locale and printer parts need
// no fixture, because one runs a child process and the other swaps the global printer.
class KMReportTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterTestObjects(); }
    TKMReport Report;
};

// Pins the starting state that the other tests build on, so a changed default shows up here first.
TEST_F(KMReportTest, NewReportShowsFourBandsAndIsUnmodified)
{
    struct TBand {
        TKMBandIndex Index;
        const char* Name;
        bool Visible;
    };
    // Rows stand in index order, which is not print order: the subgroup headers and totals (9 to
    // 12) come after the page footer (8). Visible at the start are 1, 2, 4 and 8.
    const TBand Expected[] = {
        {0, "PageHeaderBand", false},      {1, "ReportTitleBand", true},       {2, "ColumnHeaderBand", true},
        {3, "GroupHeaderBand", false},     {4, "DataBand", true},              {5, "GroupTotalsBand", false},
        {6, "PageTotalsBand", false},      {7, "TotalsBand", false},           {8, "PageFooterBand", true},
        {9, "SubGroup1HeaderBand", false}, {10, "SubGroup2HeaderBand", false}, {11, "SubGroup1TotalsBand", false},
        {12, "SubGroup2TotalsBand", false}};
    for (const TBand& B : Expected) {
        SCOPED_TRACE(B.Name);
        TKMBand* Band = Report.Bands(B.Index);
        ASSERT_NE(Band, nullptr);
        EXPECT_EQ(Band->Name(), QLatin1String(B.Name));
        EXPECT_EQ(Band->BandIndex(), B.Index);
        EXPECT_EQ(Band->Visible(), B.Visible);
        // A band knows its report through OwnReport, while its Owner stays null, so code that
        // looks for the report through Owner finds nothing.
        EXPECT_EQ(Band->OwnReport(), &Report);
        EXPECT_EQ(Band->Owner(), nullptr);
        EXPECT_GT(Band->HeightPix(), 0);
    }
    // 13 is one past the last band index; the lookup answers null there instead of raising an
    // error.
    EXPECT_EQ(Report.Bands(13), nullptr);
    // The report title starts 2 mm higher than the column header. The loop below leaves out only
    // index 1 and holds all other bands to the column header's height.
    EXPECT_FLOAT_EQ(Report.Bands(1)->HeightMM(), Report.Bands(2)->HeightMM() + 2);
    for (TKMBandIndex K : {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})
        EXPECT_FLOAT_EQ(Report.Bands(K)->HeightMM(), Report.Bands(2)->HeightMM());
    EXPECT_FALSE(Report.Bands(0)->OnFirstPage());
    EXPECT_FALSE(Report.Bands(1)->OnLastPage());
    EXPECT_TRUE(Report.Bands(4)->AutoStretch());
    EXPECT_FALSE(Report.Modified());
    EXPECT_FALSE(Report.UseUndoRedo());
    EXPECT_EQ(Report.UpdateCount(), 0);
    EXPECT_EQ(Report.DataSourceType(), dstBDE);
    EXPECT_EQ(Report.DataOptions()->Name(), QStringLiteral("DataOptions"));
    EXPECT_EQ(Report.ReportOptions()->Name(), QStringLiteral("ReportOptions"));
    EXPECT_EQ(Report.PageOptions()->Name(), QStringLiteral("PageOptions"));
    EXPECT_EQ(Report.ReportOptions()->EngineVersion(), QStringLiteral("4.0.2.0"));
    EXPECT_TRUE(Report.IsEmpty());
}

TEST_F(KMReportTest, VariablesAreMadeValidNames)
{
    struct TCase {
        QStringList In;
        QStringList Out;
    };
    // First row traced: "a" becomes A; "A" is then a duplicate, since case does not count, and
    // becomes VAR1; "9x" starts with a digit and becomes VAR2; "b" has no "=" and gets an empty
    // value. In the third row the "variables." prefix and the blanks around the name go, but the
    // blank in the value stays. There "x_y" has taken VAR1, so the caller's own VAR1 has to move
    // to VAR2.
    const TCase Cases[] = {
        {{"a=1", "A=2", "9x=3", "b"}, {"A=1", "VAR1=2", "VAR2=3", "B="}},
        {{"total=0", "total=5", "1x=3"}, {"TOTAL=0", "VAR1=5", "VAR2=3"}},
        {{" variables.sum = 2", "x_y=1", "VAR1=7"}, {"SUM= 2", "VAR1=1", "VAR2=7"}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.In.join(u'/').toStdString());
        TKMReport R;
        R.SetVariables(C.In);
        EXPECT_EQ(R.Variables(), C.Out);
        EXPECT_TRUE(R.Modified());
        // The options' own setter must apply the same naming rules as the report's.
        R.ReportOptions()->SetVariables(C.In);
        EXPECT_EQ(R.ReportOptions()->Variables(), C.Out);
    }
    // The same text again changes nothing and leaves the flag alone.
    TKMReport R;
    R.ReportOptions()->SetVariables({"A=1"});
    // Clears the flag left by the first assignment, so the check below sees only what the second
    // one does.
    R.SetModified(false);
    R.ReportOptions()->SetVariables({"A=1"});
    EXPECT_FALSE(R.Modified());
}

TEST_F(KMReportTest, BandWidthSharesThePageBetweenColumns)
{
    TkmReportPageOptions* Page = Report.PageOptions();
    Report.Sizing(800, 1100);
    // Margins and column space are stored in millimetres, but the sums below need whole pixels.
    // Each pixel value is therefore converted with the page's own scale, after Sizing has set the
    // page's size, and the asserts make sure it comes back as exactly 50, 50 and 10.
    Page->SetLeftMarginMM(Page->PixelsToMMHorz(50));
    Page->SetRightMarginMM(Page->PixelsToMMHorz(50));
    Page->SetColumnSpaceMM(Page->PixelsToMMHorz(10));
    Page->SetColumnCount(3);
    ASSERT_EQ(Page->LeftMarginPix(), 50);
    ASSERT_EQ(Page->RightMarginPix(), 50);
    ASSERT_EQ(Page->ColumnSpace(), 10);
    for (TKMBandIndex K = 0; K < ReportBandCount; ++K) {
        SCOPED_TRACE(K);
        // Page header, report title and page footer span all columns: 800 - 50 - 50 = 700. The
        // other bands get one column: two gaps of 10 leave 680, and 680 / 3 is cut down to 226.
        const bool PageWide = K == 0 || K == 1 || K == 8;
        EXPECT_EQ(Report.BandWidth(K), PageWide ? 700 : 226);
    }
    // A band's rectangle lies below the visible bands of lower index.
    Page->SetTopMarginMM(Page->PixelsToMMVert(40));
    const QRect Data = Report.BandRect(biData);
    EXPECT_EQ(Data.left(), 50);
    // Only bands 1 and 2 count here, because bands 0 and 3 are hidden in a new report and take no
    // room. Showing band 0 further down moves the data band by exactly that band's height.
    EXPECT_EQ(Data.top(), 40 + Report.Bands(1)->HeightPix() + Report.Bands(2)->HeightPix());
    EXPECT_EQ(Data.width(), 226);
    EXPECT_EQ(Data.height(), Report.Bands(4)->HeightPix());
    Report.Bands(0)->SetVisible(true);
    EXPECT_EQ(Report.BandRect(biData).top(), Data.top() + Report.Bands(0)->HeightPix());
}

TEST_F(KMReportTest, SizingKeepsTheModifiedFlag)
{
    for (bool Modified : {false, true}) {
        Report.SetModified(Modified);
        // The bool adds 0 or 1, so the second round asks for 641 instead of 640 and really resizes
        // the page.
        Report.Sizing(640 + Modified, 480);
        EXPECT_EQ(Report.Modified(), Modified);
        EXPECT_EQ(Report.PageOptions()->WidthPix(), 640 + Modified);
        EXPECT_EQ(Report.PageOptions()->PageW(), 640 + Modified);
        EXPECT_EQ(Report.PageOptions()->HeightPix(), 480);
    }
}

TEST_F(KMReportTest, LockKeepsOnChangeQuietAndNeverGoesBelowZero)
{
    int Changes = 0;
    Report.OnChange = [&](QObject*) { ++Changes; };
    Report.BeginUpdate();
    Report.BeginUpdate();
    // A change under the lock sets the flag without calling OnChange.
    Report.SetModified(true);
    EXPECT_EQ(Changes, 0);
    Report.EndUpdate();
    Report.EndUpdate();
    // One EndUpdate more than there were BeginUpdates. The count must stop at 0; at -1 the
    // BeginUpdate at the end of the test would give 0 instead of 1, and that lock would not hold.
    Report.EndUpdate();
    EXPECT_EQ(Report.UpdateCount(), 0);
    Report.SetModified(false);
    // One call in total for the whole sequence so far. Setting the flag to the value it already
    // has, as the next line does, adds none.
    EXPECT_EQ(Changes, 1);
    Report.SetModified(false);
    EXPECT_EQ(Changes, 1);
    Report.BeginUpdate();
    EXPECT_EQ(Report.UpdateCount(), 1);
}

TEST_F(KMReportTest, IsEmptyCountsObjectsOutsideThePageFooter)
{
    struct TCase {
        const char* Name;
        int ReportLevel;
        int Footer;
        int Data;
        bool Empty;
    };
    // The numbers are report-level objects, footer objects and data band objects. One object at
    // report level and one in the page footer still leave the report empty; a second in either
    // place, or a first in the data band, does not.
    const TCase Cases[] = {
        {"nothing", 0, 0, 0, true},         {"one each", 1, 1, 0, true},
        {"two report-level", 2, 0, 0, false}, {"two in the footer", 0, 2, 0, false},
        {"one in the data band", 0, 0, 1, false}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TKMReport R;
        for (int K = 0; K < C.ReportLevel; ++K)
            AddObject(&R);
        for (int K = 0; K < C.Footer; ++K)
            AddObject(R.Bands(biPageFooter));
        for (int K = 0; K < C.Data; ++K)
            AddObject(R.Bands(biData));
        EXPECT_EQ(R.IsEmpty(), C.Empty);
    }
}

TEST_F(KMReportTest, AssignCopiesObjectsNamesOrderAndModified)
{
    TKMReport Source;
    // Zeta is added before Alpha so that a copy in name order, instead of the order of adding,
    // would be noticed.
    AddObject(&Source, QStringLiteral("top"))->SetName(QStringLiteral("Zeta"));
    AddObject(&Source, QStringLiteral("second"))->SetName(QStringLiteral("Alpha"));
    TKMTestObject* InBand = AddObject(Source.Bands(biData), QStringLiteral("in band"));
    InBand->SetLeftMM(12.5f);
    InBand->SetBackgroundColor(QStringLiteral("#FF0000"));
    AddObject(Source.Bands(biPageFooter), QStringLiteral("footer"));
    Source.Bands(biGroupHeader)->SetVisible(true);
    Source.Bands(biGroupHeader)->SetForceNewPage(true);
    Source.ReportOptions()->SetAuthor(QStringLiteral("Ann"));
    Source.PageOptions()->SetColumnCount(2);
    Source.SetStaticPassword(QStringLiteral("pw"));
    Source.SetModified(true);

    // The target has objects of its own, which the copy replaces.
    AddObject(&Report, QStringLiteral("old"));
    AddObject(Report.Bands(biData), QStringLiteral("old"));
    Report.Assign(&Source);

    EXPECT_EQ(ObjectNames(&Report), QStringLiteral("Zeta Alpha"));
    EXPECT_EQ(ObjectNames(Report.Bands(biData)), InBand->Name());
    EXPECT_EQ(ObjectNames(Report.Bands(biPageFooter)), Source.Bands(biPageFooter)->Components(0)->Name());
    auto* Copy = qobject_cast<TKMTestObject*>(Report.Bands(biData)->Components(0));
    ASSERT_NE(Copy, nullptr);
    // The copy must be a new object that belongs to the target; sharing the source's object would
    // tie the two reports' lifetimes together.
    EXPECT_NE(Copy, InBand);
    EXPECT_EQ(Copy->OwnReport(), &Report);
    EXPECT_EQ(Copy->Text(), QStringLiteral("in band"));
    // Positions are copied in pixels, so the millimetres follow this report's scale.
    EXPECT_EQ(Copy->LeftPix(), InBand->LeftPix());
    EXPECT_FLOAT_EQ(Copy->LeftMM(), Report.PageOptions()->PixelsToMMHorz(InBand->LeftPix()));
    EXPECT_EQ(Copy->BackgroundColor(), QStringLiteral("#FF0000"));
    EXPECT_TRUE(Report.Bands(biGroupHeader)->Visible());
    EXPECT_TRUE(Report.Bands(biGroupHeader)->ForceNewPage());
    EXPECT_EQ(Report.ReportOptions()->Author(), QStringLiteral("Ann"));
    EXPECT_EQ(Report.PageOptions()->ColumnCount(), 2);
    EXPECT_EQ(Report.StaticPassword(), QStringLiteral("pw"));
    EXPECT_TRUE(Report.Modified());
    // Assign must leave the global loading flag off and the update lock released, or later changes
    // to the report would be treated as part of a load or stay quiet.
    EXPECT_FALSE(ReportLoadingActive);
    EXPECT_EQ(Report.UpdateCount(), 0);

    // The flag is taken from the source in both directions: copying into a report does not by
    // itself mark it modified.
    Source.SetModified(false);
    Report.Assign(&Source);
    EXPECT_FALSE(Report.Modified());
    // Anything but a report is ignored.
    Report.Assign(Source.ReportOptions());
    EXPECT_EQ(ObjectNames(&Report), QStringLiteral("Zeta Alpha"));
}

TEST_F(KMReportTest, ClearRemovesObjectsAndResets)
{
    AddObject(&Report);
    AddObject(Report.Bands(biData));
    Report.Parameters()->Add(QStringLiteral("P"), QString(), QStringLiteral("1"), false, true, ftInteger, QString());
    Report.ReportOptions()->SetAuthor(QStringLiteral("Ann"));
    // Undo steps are recorded only in design mode, so the builder is loaded before the orientation
    // changes; otherwise CanUndo would have nothing to show.
    Report.LoadBuilder();
    Report.PageOptions()->SetLandscape(true);
    ASSERT_TRUE(Report.CanUndo());
    Report.Clear();
    EXPECT_EQ(Report.ComponentCount(), 0);
    EXPECT_EQ(Report.Bands(biData)->ComponentCount(), 0);
    EXPECT_EQ(Report.Parameters()->Count(), 0);
    EXPECT_TRUE(Report.ReportOptions()->Author().isEmpty());
    EXPECT_FALSE(Report.PageOptions()->Landscape());
    EXPECT_FALSE(Report.CanUndo());
    // Clearing counts as a change to the report, so the flag ends up set even though the contents
    // are back to their defaults.
    EXPECT_TRUE(Report.Modified());
}

// A condition's value: keywords, blanks and numbers written by the calculator with ".".
TEST_F(KMReportTest, ParseConditionReadsKeywordsAndNumbers)
{
    // Printed for the locale test below, which runs this test in a child process and looks for
    // this text in its output.
    std::printf("user-decimal=[%s]\n", QString(UserFormatSettings().DecimalSeparator).toUtf8().constData());
    struct TCase {
        const char* Expression;
        double Value;
    };
    // The quoted cases are string literals to the calculator, and the text they yield is then read
    // as a condition: empty or blank text gives 0, and '0.5' gives 0.5. Comparisons give 1 or 0,
    // and 1 / 4 gives 0.25.
    const TCase Cases[] = {{"'TRUE'", 1},  {"'False'", 0}, {"'0.5'", 0.5}, {"''", 0},     {"'  '", 0},
                           {"1 = 1", 1},   {"2 > 3", 0},   {"1 / 4", 0.25}, {"-2.5", -2.5}};
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Expression);
        EXPECT_DOUBLE_EQ(Report.ParseCondition(QLatin1String(C.Expression), nullptr), C.Value);
    }
    TKMTestObject* Obj = AddObject(Report.Bands(biData));
    Obj->SetName(QStringLiteral("Cond"));
    // Blanks around a keyword are not trimmed, so ' true ' is an error although blank text alone
    // reads as 0. The message begins with the object's name, or with "Report.Grouping Expression"
    // when the report itself is passed.
    EXPECT_EQ(RaisedMessage([&] { Report.ParseCondition(QStringLiteral("' true '"), Obj); }),
              QStringLiteral("Cond:\r\n' true ' is not a valid floating point value"));
    EXPECT_EQ(RaisedMessage([&] { Report.ParseCondition(QStringLiteral("'x'"), &Report); }),
              QStringLiteral("Report.Grouping Expression:\r\n'x' is not a valid floating point value"));
}

// Under a locale whose decimal separator is a comma the conditions read the same values.
TEST(KMReportLocale, ConditionsDoNotDependOnTheUsersDecimalSeparator)
{
    KM_REQUIRE_LOCALE("de_DE.UTF-8");
    // Runs the condition test in a separate process started under the German locale, so this
    // process keeps its own settings.
    const kmtest::ProcessResult Child = kmtest::RunSelfUnderLocale(
        "de_DE.UTF-8", QStringLiteral("KMReportTest.ParseConditionReadsKeywordsAndNumbers"));
    ASSERT_TRUE(Child.started);
    const QByteArray Out = Child.out;
    // Proves that the comma was really in force in the child; without this check a pass could mean
    // that the locale was never applied.
    EXPECT_TRUE(Out.contains("user-decimal=[,]")) << Out.toStdString();
    EXPECT_EQ(Child.exitCode, 0) << Out.toStdString();
    // A run whose filter matches no test can also exit with 0, so the output must say that one
    // test passed.
    EXPECT_TRUE(Out.contains("[  PASSED  ] 1 test")) << Out.toStdString();
}

TEST_F(KMReportTest, ExpressionsSeeReportVariablesAndRaiseCalculatorErrors)
{
    Report.ReportOptions()->SetVariables({QStringLiteral("TOTAL=5")});
    // Opens the set of running values, which SetVariableValue fills and FreeVariableValues below
    // drops. The declared value 5 is replaced by 7, so the expressions give 7 + 1 = 8 and 7 * 2 =
    // 14.
    Report.ReportOptions()->StartVariableValues();
    Report.ReportOptions()->SetVariableValue(QStringLiteral("variables.total"), QStringLiteral("7"));
    EXPECT_EQ(Report.ExpressionValue(QStringLiteral("VARIABLES . Total + 1"), nullptr), QStringLiteral("8"));
    // In running text only the part between <<< and >>> is evaluated, and the rest is kept as it
    // stands. A variable's name inside quotes, as in the next check, stays plain text.
    EXPECT_EQ(Report.ExpressionValue(QStringLiteral("Sum: <<<variables.TOTAL * 2>>> items"), nullptr),
              QStringLiteral("Sum: 14 items"));
    EXPECT_EQ(Report.ExpressionValue(QStringLiteral("'VARIABLES.TOTAL'"), nullptr), QStringLiteral("VARIABLES.TOTAL"));
    Report.ReportOptions()->FreeVariableValues();

    TKMTestObject* Obj = AddObject(&Report);
    Obj->SetName(QStringLiteral("Expr"));
    // length without its argument makes the calculator fail, and the error is passed on with the
    // object's name on the line before it.
    const QString Message = RaisedMessage([&] { Report.ExpressionValue(QStringLiteral("length()"), Obj); });
    EXPECT_TRUE(Message.startsWith(QStringLiteral("Expr:\r\nCalcErr-"))) << Message.toStdString();
    // The calculator goes with the other resources of a preview.
    ASSERT_NE(Report.Calculator(), nullptr);
    Report.FreeTempResources();
    EXPECT_EQ(Report.Calculator(), nullptr);
}

TEST_F(KMReportTest, RaisingAnErrorClosesANonDatabaseSource)
{
    Report.DataOptions()->SetDataSourceType(rdstList);
    Report.DataOptions()->SetDataList(QStringList{QStringLiteral("one")});
    // The message comes out unchanged, but raising it also drops the list set above, so the data
    // source has to be set again before the report is used again.
    EXPECT_EQ(RaisedMessage([&] { Report.RaiseError(QStringLiteral("boom")); }), QStringLiteral("boom"));
    EXPECT_FALSE(Report.DataOptions()->DataList().has_value());
}

TEST_F(KMReportTest, ReportVersionOfOldFiles)
{
    EXPECT_EQ(Report.ReportVersion(), QStringLiteral("1.0.0.0"));
    // Missing parts of a version are filled with zeros, so "2.1" reads back as 2.1.0.0.
    Report.SetReportVersion(QStringLiteral("2.1"));
    EXPECT_EQ(Report.ReportVersion(), QStringLiteral("2.1.0.0"));
    EXPECT_TRUE(Report.Modified());
    // Reading an old report's own properties from its component text.
    DfmTextToComponent(QStringLiteral("object TKMReport\r\n  DSName = 'select 1'\r\n  Columns = 3\r\n"
                                      "  DataSourceType = dstFireDAC\r\n  ReportMajorVersion = 3\r\nend\r\n"),
                       &Report);
    EXPECT_EQ(Report.DSName(), QStringLiteral("select 1"));
    EXPECT_EQ(Report.Columns(), 3);
    EXPECT_EQ(Report.DataSourceType(), dstFireDAC);
    // The text sets only the major part, and the minor 1 is left from the "2.1" set earlier, so
    // this result depends on the order of the steps in this test.
    EXPECT_EQ(Report.ReportVersion(), QStringLiteral("3.1.0.0"));
}

TEST_F(KMReportTest, ExternalStreamIsFreedOnlyWhenOwned)
{
    // A QPointer turns null when its object is deleted, which is how the test tells a freed stream
    // from one that was only let go.
    QPointer<QIODevice> Kept = new QBuffer;
    Report.SetExternalStream(Kept);
    Report.Clear();
    EXPECT_FALSE(Kept.isNull());
    // By default Clear only forgets the stream. It stays the caller's, which is why the test
    // deletes it at the end.
    EXPECT_EQ(Report.ExternalStream(), nullptr);
    QPointer<QIODevice> Owned = new QBuffer;
    Report.SetExternalStream(Owned);
    Report.SetDestroyExternalStream(true);
    Report.Clear();
    EXPECT_TRUE(Owned.isNull());
    delete Kept.data();
}

TEST_F(KMReportTest, UndoAndRedoReportTheStepsData)
{
    // With no step recorded, Undo and Redo raise an error instead of doing nothing.
    EXPECT_FALSE(RaisedMessage([&] { Report.Undo(); }).isEmpty());
    EXPECT_FALSE(RaisedMessage([&] { Report.Redo(); }).isEmpty());
    QStringList Log;
    Report.OnUndoRedo = [&](QObject*, const QString& Data) { Log << Data; };
    Report.OnChange = [&](QObject* Sender) { Log << (Sender == &Report ? "change report" : "change other"); };
    Report.LoadBuilder();
    Report.ReportOptions()->SetAuthor(QStringLiteral("Ann"));
    // Setting the author has already reported a change, so the log is emptied to hold only what
    // Undo and Redo report.
    Log.clear();
    Report.Undo();
    EXPECT_TRUE(Report.ReportOptions()->Author().isEmpty());
    Report.Redo();
    EXPECT_EQ(Report.ReportOptions()->Author(), QStringLiteral("Ann"));
    const QString Data = QStringLiteral("Type=ChangeStringProperty;ComponentName=ReportOptions;PropertyName=Author");
    // Each step first reports its data, then the change, with the report as sender. Undo and redo
    // of one step give the same data.
    EXPECT_EQ(Log, QStringList({Data, "change report", Data, "change report"}));
    // Leaving design mode keeps the lists.
    Report.UnloadBuilder();
    EXPECT_TRUE(Report.CanUndo());
    Report.ReportOptions()->SetAuthor(QStringLiteral("Bob"));
    // Still one step: the change to Bob was made outside design mode and was not recorded, while
    // Ann's step is kept.
    EXPECT_EQ(Report.UndoRedoManager()->UndoList().size(), 1);
}

// Undo and redo back to the step the report was saved at leave it unmodified, any other step
// modified; once the saved step is dropped (a new change after undoing it) no step is the saved one.
TEST_F(KMReportTest, UndoBackToTheSavedStepLeavesTheReportUnmodified)
{
    Report.LoadBuilder();
    auto Set = [&](const char* Author) { Report.ReportOptions()->SetAuthor(QLatin1String(Author)); };
    Set("Ann");
    // Clearing the flag is what marks the current position in the undo list as the saved one.
    Report.SetModified(false);   // saved with Ann
    Set("Bob");
    ASSERT_TRUE(Report.Modified());
    struct TStep {
        char Op;          // 'u' undo, 'r' redo, 's' set "Cid"
        const char* Author;
        bool Modified;
    };
    // The first six steps walk between "", Ann and Bob, and only Ann is unmodified. Setting Cid
    // from "" discards the steps that could be redone, Ann's among them, so the last undo lands on
    // "" with no saved step left to return to.
    const TStep Steps[] = {{'u', "Ann", false}, {'u', "", true},     {'r', "Ann", false}, {'r', "Bob", true},
                           {'u', "Ann", false}, {'u', "", true},     {'s', "Cid", true},  {'u', "", true}};
    int N = 0;
    for (const TStep& S : Steps) {
        SCOPED_TRACE(++N);
        if (S.Op == 'u')
            Report.Undo();
        else if (S.Op == 'r')
            Report.Redo();
        else
            Set("Cid");
        EXPECT_EQ(Report.ReportOptions()->Author(), QLatin1String(S.Author));
        EXPECT_EQ(Report.Modified(), S.Modified);
    }
    // Saved with no step to undo: undoing every later step gets there again.
    Report.Clear();
    Report.LoadBuilder();
    Report.SetModified(false);
    Set("Dan");
    Set("Eve");
    // Goes back to Dan, still one step after the saved position; the next undo reaches it and
    // clears the flag.
    Report.Undo();
    EXPECT_TRUE(Report.Modified());
    Report.Undo();
    EXPECT_FALSE(Report.Modified());
}

// The engine asks its printer through the printer interface: without the printing library it
// sees no printers (whatever CUPS has), and an installed printer gets the report's settings.
class TRecordingPrinter : public TReportPrinter {
public:
    // Keeps the calls in the order they came, so the test can check the sequence as well as the
    // values.
    QStringList Calls;
    bool HasPrinters() override { return true; }
    QString PrinterName() override { return QStringLiteral("Recorder"); }
    bool SupportsDuplex() override { return true; }
    void SetDuplexMode(qint32 Mode) override { Calls << QStringLiteral("duplex %1").arg(Mode); }
    // Id is filled in even when the name is unknown; only the return value says whether the bin
    // was found. A "bin 7" in the log thus shows that Tray2 was accepted. FindPaper works the same
    // way with 9 and A4.
    bool FindBin(const QString& Name, quint16& Id) override
    {
        Calls << QStringLiteral("find bin ") + Name;
        Id = 7;
        return Name == QLatin1String("Tray2");
    }
    void SetBin(qint32 Id) override { Calls << QStringLiteral("bin %1").arg(Id); }
    bool FindPaper(const QString& Name, quint16& Id) override
    {
        Calls << QStringLiteral("find paper ") + Name;
        Id = 9;
        return Name == QLatin1String("A4");
    }
    void SetPaperSize(qint32 Id) override { Calls << QStringLiteral("paper %1").arg(Id); }
    void ResetDeviceMode() override { Calls << QStringLiteral("reset"); }
};

TEST(KMReportPrinter, TheEngineAsksOnlyItsInstalledPrinter)
{
    // The built-in printer stands in while none is installed: it has no name and refuses settings.
    ASSERT_FALSE(ReportPrinter().HasPrinters());
    EXPECT_TRUE(ReportPrinter().PrinterName().isEmpty());
    EXPECT_FALSE(ReportPrinter().SetLandscape(true));

    TRecordingPrinter Recorder;
    // The engine is given a pointer to a local object, so it must be taken out again before this
    // test ends, or later users of the printer would reach a destroyed recorder.
    SetReportPrinter(&Recorder);
    struct TCase {
        qint32 Duplex;
        const char* AskedBin;
        QStringList Calls;
    };
    const TCase Cases[] = {
        // The options' duplex mode and bin when none is asked for.
        {0, "", {"duplex 3", "find bin Tray2", "bin 7"}},
        // The asked duplex mode wins; the asked bin comes first, the options' bin next.
        {2, "Tray9", {"duplex 2", "find bin Tray9", "find bin Tray2", "bin 7"}},
    };
    for (const TCase& C : Cases) {
        TKMReport Report;
        // These are the report's own settings, used when the call asks for none; dpmVert reaches
        // the printer as 3 in the first case.
        Report.ReportOptions()->SetDuplexMode(dpmVert);
        Report.ReportOptions()->SetPaperSourceName(QStringLiteral("Tray2"));
        Recorder.Calls.clear();
        Report.ApplyPrinterSettings(C.Duplex, QLatin1String(C.AskedBin));
        EXPECT_EQ(Recorder.Calls, C.Calls) << C.AskedBin;
    }
    TKMReport Report;
    Report.PageOptions()->SetPaperSizeName(QStringLiteral("A4"));
    Recorder.Calls.clear();
    Report.ApplyPageSettings(QStringLiteral("Letter"));
    Report.ResetPrinterSettings();
    // Letter is tried first and not found, so the page's own A4 is looked up and its id 9 is set.
    // No paper call follows the failed search.
    EXPECT_EQ(Recorder.Calls, QStringList({"find paper Letter", "find paper A4", "paper 9", "reset"}));
    SetReportPrinter(nullptr);
    EXPECT_FALSE(ReportPrinter().HasPrinters());
}

} // namespace
