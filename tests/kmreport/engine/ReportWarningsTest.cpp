// The checks of a report before a preview and the rewriting of calls of old function names:
// the rewrite table, texts with several calls, expressions behind "=", the confirmation
// callback (edit, ignore, abort) and undo in design mode.
#include "ReportTestSupport.h"

#include "KMReport_Pictures.h"
#include "KMReport_Shapes.h"
#include "KMReport_TextObjects.h"
#include "kmTestSupport.h"

#include <QFile>

namespace {

// Fixture for the tests below. GoogleTest builds a new fixture object for each test, so warnings,
// visible bands and grouping expressions set on Report in one test never reach the next.
class ReportWarningsTest : public ::testing::Test {
protected:
    // Registration runs ahead of the test body, before any band or object is added to the report.
    void SetUp() override { RegisterTestObjects(); }

    // The warnings as "type:component:property:name:position" entries.
    QString Warnings()
    {
        // Flattens the collected list into one string, so a single comparison checks the content,
        // the number and the order of the warnings. A warning that names no component leaves its
        // middle parts empty, as in "1::::0", and a report without warnings gives an empty string.
        TWarningDescrs W;
        Report.CollectWarnings(W);
        QStringList Entries;
        for (const TWarningDescr& D : W)
            Entries << QStringLiteral("%1:%2:%3:%4:%5")
                           .arg(D.WarningType)
                           .arg(D.ComponentName, D.PropertyName, D.ProblemName)
                           .arg(D.ProblemPos);
        return Entries.join(u' ');
    }

    // The template in a scratch folder beside an empty file of that name; one line of data.
    void PlaceTemplateBeside(const QString& FileName)
    {
        // An empty file is enough, because the tests need it to exist and not to have content. An
        // ASSERT here leaves just this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
        // to stop the test as well.
        QFile Present(Scratch.file(FileName));
        ASSERT_TRUE(Present.open(QIODevice::WriteOnly));
        Present.close();
        // Sets the template's path without writing a template there. The folder of this path is
        // what lets a bare name such as "present.txt" be found beside the template.
        Report.SetTemplateFileName(Scratch.file(QStringLiteral("report.dtt")));
        Report.DataOptions()->SetDataSourceType(rdstList);
        // With this list as the data source, the tests below expect the field ListItem to be
        // known, while names such as Amount or Picture are reported as unknown.
        Report.DataOptions()->SetDataList(QStringList({QStringLiteral("line")}));
    }

    // Declared before Report so that it is destroyed after it: members are destroyed in reverse
    // order, and the report's template path points into this folder.
    kmtest::ScratchDir Scratch;
    TKMReport Report;
};

TEST_F(ReportWarningsTest, OldCallsAreRewrittenByTheTable)
{
    // Pairs of old text and expected text. Field and condition arguments become quoted strings, so
    // Amount > 5 turns into 'Amount > 5', while an argument already in quotes is not quoted again.
    // NVL keeps its first argument as a bare expression. The second number is the level: 0 by
    // default, -1 for the PAGE form, 1 to 3 for the GROUP forms, with GROUPRECORDNUMBER equal to
    // GROUP1RECORDNUMBER. Spacing between arguments survives, as the MAXEX row shows.
    const struct {
        const char* Old;
        const char* New;
    } Cases[] = {
        {"SUM(Amount)", "dataset_sum(1, 0, 'Amount')"},
        {"RECORDNUMBER", "dataset_row_number(1, 0)"},
        {"RECORDNUMBER + 1", "dataset_row_number(1, 0) + 1"},
        {"RECORDNUMBER()", "dataset_row_number(1, 0)"},
        {"PAGERECORDNUMBER", "dataset_row_number(1, -1)"},
        {"GROUP1RECORDNUMBER", "dataset_row_number(1, 1)"},
        {"GROUP2RECORDNUMBER", "dataset_row_number(1, 2)"},
        {"GROUP3RECORDNUMBER", "dataset_row_number(1, 3)"},
        {"RECORDCOUNT", "dataset_row_count(2, 0)"},
        {"GROUPRECORDNUMBER", "dataset_row_number(1, 1)"},
        {"PAGENUMBER + ' / ' + PAGECOUNT", "page_number + ' / ' + page_count"},
        {"PAGEHEIGHT - TOPMARGIN - BOTTOMMARGIN", "page_height - page_top_margin - page_bottom_margin"},
        {"PAGEWIDTH - LEFTMARGIN - RIGHTMARGIN", "page_width - page_left_margin - page_right_margin"},
        {"DATASETNAME + DATABASENAME + FILENAME", "report_dataset_name + report_database_name + report_file_name"},
        {"REPORTDESCRIPTION + REPORTAUTHOR", "report_description + report_author"},
        {"MIN(Amount) + MAX(Amount)", "dataset_min(1, 0, 'Amount') + dataset_max(1, 0, 'Amount')"},
        {"COUNT(Amount) / AVERAGE(Amount)", "dataset_count(1, 0, 'Amount') / dataset_avg(1, 0, 'Amount')"},
        {"SUMEX(Amount, Amount > 5)", "dataset_sum_ex(1, 0, 'Amount', 'Amount > 5')"},
        {"MINEX(Amount, 'Paid')", "dataset_min_ex(1, 0, 'Amount', 'Paid')"},
        {"MAXEX(Amount,Paid)", "dataset_max_ex(1, 0, 'Amount','Paid')"},
        {"COUNTEX(Amount, Paid) + AVERAGEEX(Amount, Paid)",
         "dataset_count_ex(1, 0, 'Amount', 'Paid') + dataset_avg_ex(1, 0, 'Amount', 'Paid')"},
        {"FIELDVAL(Customer)", "dataset_field_val(1, 'Customer')"},
        {"FIELDVAL('Customer')", "dataset_field_val(1, 'Customer')"},
        {"ISNULL(Note) or FIELDEXISTS(Note)", "dataset_field_is_null(1, 'Note') or dataset_field_exists(1, 'Note')"},
        {"PARAMVAL(MINID)", "dataset_param_val(1, 'MINID')"},
        {"QUERYRES('select 1')", "query_res(1, 'select 1')"},
        {"NVL(Note, '-')", "dataset_nvl(1, Note, '-')"},
        {"STR(1) + TRIMLEFT(' a') + TRIMRIGHT('b ')", "to_string(1) + trim_left(' a') + trim_right('b ')"},
        {"ORDINALNUMBER(1, 'en-US', 'A', 'M')", "ordinal_number(1, 'en-US', 'A', 'M')"},
        {"QUANTITATIVENUMERAL(2, 'uk-UA', 'A', 'M')", "quantitative_numeral(2, 'uk-UA', 'A', 'M')"},
        {"FILESIZE('a') + FILECREATED('a') + FILELASTMODIFIED('a') + FILELASTACCESSED('a')",
         "file_size('a') + file_created('a') + file_last_modified('a') + file_last_accessed('a')"},
        {"EXTRACTFILENAME('a') + EXTRACTFILEEXT('a') + EXTRACTFILEDIR('a') + EXTRACTFILEPATH('a')",
         "extract_file_name('a') + extract_file_ext('a') + extract_file_dir('a') + extract_file_path('a')"},
        {"REPLACE('abc', 'b', 'x')", "string_replace('abc', 'b', 'x')"},
        {"ADDDATETIME(date, 1)", "add_date_time(date, 1)"},
        {"COMPAREDATETIME(date, date) + DATETIMEDIFF(date, date)",
         "compare_date_time(date, date) + date_time_diff(date, date)"},
        {"FORMATDATETIME(date, 'yyyy') + SUBSTRCOUNT('a', 'aa')", "format_date_time(date, 'yyyy') + substr_count('a', 'aa')"},
        {"NUMTOWORDS(5)", "number_to_words(5)"},
        // Calls written in lower case are current functions, and names inside strings stay.
        {"sum(x) + length('SUM(x)')", "sum(x) + length('SUM(x)')"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Old);
        // A new report per row keeps the objects of earlier rows out of the rewrite, so a failure
        // belongs to the row named by the trace.
        TKMReport R;
        TKMTestObject* Obj = AddObject(R.Bands(biData));
        Obj->SetOnPrint(QLatin1String(C.Old));
        // True is expected for the last row too, where no call is rewritten: the result tells that
        // the operation was not aborted, not that something changed.
        EXPECT_TRUE(R.ReplaceObsoleteFunctions());
        EXPECT_EQ(Obj->OnPrint(), QLatin1String(C.New));
    }
}

TEST_F(ReportWarningsTest, OldCallsAreWarnedAboutWithTheirPlace)
{
    TKMTestObject* Obj = AddObject(Report.Bands(biData), QStringLiteral("a text"));
    Obj->SetName(QStringLiteral("Memo"));
    // Positions count from 1, so SUM in this text is at 6. The lower-case sum(y) must give no
    // entry.
    Obj->SetOnPrint(QStringLiteral("x := SUM(Amount) + sum(y)"));
    // For a text behind "=", the position counts within the expression after the sign and its
    // following blank: in 'p' + PAGENUMBER the call starts at 7.
    Obj->SetHyperLink(QStringLiteral(" = 'p' + PAGENUMBER"));
    Report.ReportOptions()->SetGroupingExpression2(QStringLiteral("FIELDVAL(Customer)"));
    // The second grouping expression belongs to the first subgroup's bands. Showing one of them
    // keeps the unused-expression warning, type 2, out of the expected list.
    Report.Bands(biSubGroup1Header)->SetVisible(true);
    EXPECT_EQ(Warnings(), QStringLiteral("16:Report:GroupingExpression2:FIELDVAL:1 16:Memo:OnPrint:SUM:6 "
                                         "16:Memo:HyperLink:PAGENUMBER:7"));
    // Listing the old names leaves the calculator as it was: lower-case names still work.
    EXPECT_EQ(Report.ExpressionValue(QStringLiteral("max(1, 2) + page_number"), nullptr), QStringLiteral("2"));

    ASSERT_TRUE(Report.ReplaceObsoleteFunctions());
    EXPECT_EQ(Obj->OnPrint(), QStringLiteral("x := dataset_sum(1, 0, 'Amount') + sum(y)"));
    // The "=" and everything before the call stay.
    EXPECT_EQ(Obj->HyperLink(), QStringLiteral(" = 'p' + page_number"));
    EXPECT_EQ(Report.ReportOptions()->GroupingExpression2(), QStringLiteral("dataset_field_val(1, 'Customer')"));
    EXPECT_EQ(Warnings(), QString());
    // Nothing left to rewrite.
    EXPECT_TRUE(Report.ReplaceObsoleteFunctions());
}

TEST_F(ReportWarningsTest, GroupBandsWithoutOrWithUnusedGroupingExpressions)
{
    EXPECT_EQ(Warnings(), QString());
    // Visible group bands without grouping expression give one warning.
    Report.Bands(biGroupHeader)->SetVisible(true);
    // The third grouping expression serves this band, so the two visible bands lack expressions 1
    // and 3, yet the expected text holds a single entry of type 1.
    Report.Bands(biSubGroup2Totals)->SetVisible(true);
    EXPECT_EQ(Warnings(), QStringLiteral("1::::0"));
    Report.ReportOptions()->SetGroupingExpression1(QStringLiteral("dataset_field_val(1, 'Customer')"));
    Report.ReportOptions()->SetGroupingExpression3(QStringLiteral("dataset_field_val(1, 'Region')"));
    EXPECT_EQ(Warnings(), QString());

    // A grouping expression whose bands are hidden and whose level no aggregate uses.
    Report.ReportOptions()->SetGroupingExpression2(QStringLiteral("dataset_field_val(1, 'City')"));
    EXPECT_EQ(Warnings(), QStringLiteral("2::::0"));
    // Does by hand what makes a level count as used: the call is parsed into Calls and handed to
    // PrepareAggregates. Its second argument, 2, matches the second grouping expression, so the
    // warning goes away although the bands of that level stay hidden. The calculator must be
    // created before it is asked to parse.
    TFunctionDescrs Calls;
    Report.CheckCreateCalculator();
    Report.Calculator()->ListFunctionParams(QStringLiteral("dataset_sum(1, 2, 'Amount')"), QString(), QString(),
                                            QString(), false, false, Calls);
    Report.PrepareAggregates(Calls);
    EXPECT_EQ(Warnings(), QString());

    // Without the aggregates of a run, and with a level's expression taken away.
    Report.FreeTempResources();
    Report.Bands(biSubGroup2Totals)->SetVisible(true);
    Report.ReportOptions()->SetGroupingExpression3(QString());
    // Both kinds appear together: the third level has a visible band but no expression, and the
    // second has an expression but neither a visible band nor an aggregate any more.
    EXPECT_EQ(Warnings(), QStringLiteral("1::::0 2::::0"));
}

TEST_F(ReportWarningsTest, TheCallbackEditsIgnoresOrAborts)
{
    TKMTestObject* A = AddObject(Report.Bands(biData));
    A->SetName(QStringLiteral("A"));
    A->SetOnPrint(QStringLiteral("SUM(x) + COUNT(y)"));
    TKMTestObject* B = AddObject(&Report);
    B->SetName(QStringLiteral("B"));
    B->SetHighlightCondition(QStringLiteral("ISNULL(z)"));

    TPropertyChangeParams Seen;
    // The handler captures these flags by reference, so changing them between the calls below
    // switches the same handler from abort to ignore to edit.
    bool Abort = true;
    bool Ignore = false;
    Report.OnBeforeReplaceObsoleteFunctions = [&](QObject* Sender, TPropertyChangeParams& Params, bool& NeedAbort,
                                                  bool& IgnoreChanges) {
        EXPECT_EQ(Sender, &Report);
        EXPECT_FALSE(NeedAbort);
        EXPECT_FALSE(IgnoreChanges);
        // Copied before the edit below, so Seen holds the proposed texts without the added " + 0".
        Seen = Params;
        NeedAbort = Abort;
        IgnoreChanges = Ignore;
        // Entry 0 is the one for B, since entries come last call first. The edit is made just in
        // the run that is meant to write.
        if (!Abort && !Ignore)
            Params[0].TargetValue += QStringLiteral(" + 0");
    };
    // Two calls in one property make one entry holding both rewrites; entries come last call
    // first.
    EXPECT_FALSE(Report.ReplaceObsoleteFunctions());
    // A fatal check, because the lines after it index into Seen and would read past its end if
    // entries were missing.
    ASSERT_EQ(Seen.size(), 2);
    EXPECT_EQ(Seen[0].ComponentName, QStringLiteral("B"));
    EXPECT_EQ(Seen[0].PropertyName, QStringLiteral("HighlightCondition"));
    EXPECT_EQ(Seen[0].SourceValue, QStringLiteral("ISNULL(z)"));
    EXPECT_EQ(Seen[0].TargetValue, QStringLiteral("dataset_field_is_null(1, 'z')"));
    EXPECT_EQ(Seen[1].ComponentName, QStringLiteral("A"));
    EXPECT_EQ(Seen[1].TargetValue, QStringLiteral("dataset_sum(1, 0, 'x') + dataset_count(1, 0, 'y')"));
    EXPECT_EQ(A->OnPrint(), QStringLiteral("SUM(x) + COUNT(y)"));
    EXPECT_EQ(B->HighlightCondition(), QStringLiteral("ISNULL(z)"));

    Abort = false;
    Ignore = true;
    // Ignoring counts as success: the result is true while the texts stay as they were, unlike the
    // abort above.
    EXPECT_TRUE(Report.ReplaceObsoleteFunctions());
    EXPECT_EQ(A->OnPrint(), QStringLiteral("SUM(x) + COUNT(y)"));

    // In design mode the written texts are undoable; the handler's edit is what is written.
    Ignore = false;
    Report.LoadBuilder();
    // Clears the flag after entering design mode, so that Modified() being true later can be put
    // down to the rewrite.
    Report.SetModified(false);
    EXPECT_TRUE(Report.ReplaceObsoleteFunctions());
    EXPECT_EQ(B->HighlightCondition(), QStringLiteral("dataset_field_is_null(1, 'z') + 0"));
    EXPECT_EQ(A->OnPrint(), QStringLiteral("dataset_sum(1, 0, 'x') + dataset_count(1, 0, 'y')"));
    EXPECT_TRUE(Report.Modified());
    // Two properties were written, and two undo steps bring both old texts back, including the one
    // the handler had edited.
    Report.Undo();
    Report.Undo();
    EXPECT_EQ(A->OnPrint(), QStringLiteral("SUM(x) + COUNT(y)"));
    EXPECT_EQ(B->HighlightCondition(), QStringLiteral("ISNULL(z)"));
}

TEST_F(ReportWarningsTest, TextObjectsAreCheckedAndRewrittenAtTheirLevel)
{
    ASSERT_NO_FATAL_FAILURE(PlaceTemplateBeside(QStringLiteral("present.txt")));

    TKMBand* Data = Report.Bands(biData);
    // Returns the pointer with its own type, so setters of the concrete class, such as
    // SetCalcType, can be called on the result.
    auto Named = [](auto* Obj, const char* Name, const char* Text) {
        Obj->SetName(QLatin1String(Name));
        Obj->SetText(QLatin1String(Text));
        return Obj;
    };
    Named(new TKMLabel(Data), "Caption", "");
    Named(new TKMDBText(Data), "Item", "ListItem");
    Named(new TKMDBText(Data), "Price", "Amount");
    Named(new TKMExpression(Data), "Empty", "");
    auto* Total = Named(new TKMExpression(Data), "Total", "SUM(Amount)");
    Total->SetCalcType(2);
    // The call positions in such a text count over the whole text, with the markers included:
    // RECORDNUMBER follows three "<" and is at 4, and COUNT is at 26.
    auto* PageRows = Named(new TKMExpression(Data), "PageRows", "<<<RECORDNUMBER>>> of <<<COUNT(Amount)>>>");
    PageRows->SetCalcType(1);
    Named(new TKMFileText(Data), "NoFile", "  ");
    Named(new TKMFileText(Data), "Missing", "missing.txt");
    Named(new TKMFileText(Data), "Beside", "present.txt");
    auto* Computed = Named(new TKMFileText(&Report), "Computed", " =FILENAME + '.txt'");

    // Type 13 is the empty label, 10 the unknown field, 12 the empty expression, 14 a blank file
    // name and 15 a file that is not found. Item and Beside are in order and give no entry.
    // Computed starts with "=", so its text is not looked up as a file name. The old calls, type
    // 16, follow all the others.
    EXPECT_EQ(Warnings(), QStringLiteral("13:Caption:::0 10:Price:::0 12:Empty:::0 14:NoFile:::0 "
                                         "15:Missing:::0 16:Total:Expression:SUM:1 "
                                         "16:PageRows:Expression:RECORDNUMBER:4 16:PageRows:Expression:COUNT:26 "
                                         "16:Computed:Text:FILENAME:1"));

    TPropertyChangeParams Seen;
    Report.OnBeforeReplaceObsoleteFunctions = [&](QObject*, TPropertyChangeParams& Params, bool&, bool&) {
        Seen = Params;
    };
    ASSERT_TRUE(Report.ReplaceObsoleteFunctions());
    // An expression object's aggregates take the group level of its CalcType.
    EXPECT_EQ(Total->Text(), QStringLiteral("dataset_sum(1, 1, 'Amount')"));
    EXPECT_EQ(PageRows->Text(), QStringLiteral("<<<dataset_row_number(1, 0)>>> of <<<dataset_count(1, -1, 'Amount')>>>"));
    EXPECT_EQ(Computed->Text(), QStringLiteral(" =report_file_name + '.txt'"));
    // Four old calls make three entries, because the two calls of PageRows share one property.
    ASSERT_EQ(Seen.size(), 3);
    EXPECT_EQ(Seen[0].ComponentName, QStringLiteral("Computed"));
    EXPECT_EQ(Seen[0].PropertyName, QStringLiteral("Text"));
    EXPECT_EQ(Seen[1].ComponentName, QStringLiteral("PageRows"));
    // The change entry names the property Text, whereas the warning for the same object calls it
    // Expression.
    EXPECT_EQ(Seen[1].PropertyName, QStringLiteral("Text"));
    EXPECT_EQ(Seen[1].SourceValue, QStringLiteral("<<<RECORDNUMBER>>> of <<<COUNT(Amount)>>>"));
}

TEST_F(ReportWarningsTest, PicturesAndCheckBoxesAreChecked)
{
    ASSERT_NO_FATAL_FAILURE(PlaceTemplateBeside(QStringLiteral("logo.png")));

    TKMBand* Data = Report.Bands(biData);
    auto Named = [](auto* Obj, const char* Name, const char* Source) {
        Obj->SetName(QLatin1String(Name));
        Obj->SetSource(QLatin1String(Source));
        return Obj;
    };
    // The picture without a source is expected as type 11. Known and Logo give no entry, as the
    // field exists and the empty logo.png is present; a name of blanks counts as no name, type 14.
    Named(new TKMImage(Data), "Plain", "");
    Named(new TKMDBImage(Data), "Photo", "Picture");
    Named(new TKMDBImage(Data), "Known", "ListItem");
    Named(new TKMFileImage(Data), "Logo", "logo.png");
    Named(new TKMFileImage(Data), "Gone", "gone.png");
    Named(new TKMFileIcon(Data), "Icon", " ");
    Named(new TKMFileIcon(Data), "Computed", "=FILENAME");
    // A check box of an unknown field is warned about only without conditions of its own.
    auto* Flag = Named(new TKMDBCheckbox(Data), "Flag", "NoField");
    // With both conditions empty, the unknown field is what decides, giving type 10. ByCondition
    // has no field at all but has conditions, so it is listed just for its old call.
    Flag->SetConditionTrue(QString());
    Flag->SetConditionFalse(QString());
    auto* ByCondition = Named(new TKMDBCheckbox(Data), "ByCondition", "");
    ByCondition->SetConditionTrue(QStringLiteral("ISNULL(ListItem)"));
    ByCondition->SetConditionFalse(QStringLiteral(" true "));

    EXPECT_EQ(Warnings(), QStringLiteral("11:Plain:::0 10:Photo:::0 15:Gone:::0 14:Icon:::0 10:Flag:::0 "
                                         "16:Computed:FileName:FILENAME:1 "
                                         "16:ByCondition:ConditionTrue:ISNULL:1"));
    ASSERT_TRUE(Report.ReplaceObsoleteFunctions());
    // Read through the Qt property by name. The rewritten text is in Source, although the warning
    // speaks of FileName.
    EXPECT_EQ(Report.FindComponentByName(QStringLiteral("Computed"))->property("Source").toString(),
              QStringLiteral("=report_file_name"));
    EXPECT_EQ(ByCondition->ConditionTrue(), QStringLiteral("dataset_field_is_null(1, 'ListItem')"));
    // A condition without old calls keeps its exact text, with the blanks around it.
    EXPECT_EQ(ByCondition->ConditionFalse(), QStringLiteral(" true "));
}

} // namespace
