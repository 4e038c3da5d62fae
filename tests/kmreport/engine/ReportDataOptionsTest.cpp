// The report's data options: the query parameters kept in step with the SQL text, the stored
// form, copies and the short description.
#include "ReportTestSupport.h"
#include "kmDBConnection.h"
#include "kmDBDataSet.h"
#include "kmTestSupport.h"

#include <QDir>
#include <QFile>

namespace {

// Checks the data options mostly without a database: SetDatasetText() derives ParamList from the
// ":name" marks in the text, and Params() flattens that list for comparison. The stored form is
// read with DfmTextToComponent() and written with ComponentToDfmText(), and a TReportLoadingScope
// decides whether the stored parameters or the text win. Undo, Assign() and SetToDefaults() are
// checked against the same two views. Only the last test opens a data set, to see where a relative
// file name leads.
class ReportDataOptionsTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterTestObjects(); }
    // The parameters as "Name:Type:Value" entries.
    QString Params() const
    {
        QStringList Entries;
        const TkmParamList* List = Report.DataOptions()->ParamList();
        for (int K = 0; K < List->Count(); ++K)
            Entries << List->Items(K)->Name() + u':' + TEnumConversions::EnumToStr(List->Items(K)->DataType()) + u':' +
                           List->Items(K)->Value();
        return Entries.join(u' ');
    }
    TKMReport Report;
};

TEST_F(ReportDataOptionsTest, ParametersFollowTheSQLText)
{
    TkmReportDataOptions* D = Report.DataOptions();
    D->SetDatasetText(QStringLiteral("select * from t where id = :ID /* paramtype=integer */ and n = :N"));
    // The paramtype comment applies to the parameter it follows, so ID becomes ftInteger while N
    // stays ftUnknown. A new parameter starts with the value 0.
    EXPECT_EQ(Params(), QStringLiteral("ID:ftInteger:0 N:ftUnknown:0"));
    const TkmParam* Id = D->ParamList()->Items(0);
    EXPECT_TRUE(Id->ValuePrompt());
    EXPECT_FALSE(Id->IsNull());
    EXPECT_TRUE(Id->PromptText().isEmpty());
    EXPECT_EQ(Id->OwnReport(), &Report);

    struct TStep {
        const char* SQL;
        const char* Params;
    };
    // The steps build on each other, so their order matters. A keeps its 5 through the first two,
    // is dropped by the third, and ":b" there is still listed as B. The update statement names :ID
    // yet gives no parameter, because it returns no rows; the bare name "t" gives none either.
    const TStep Steps[] = {
        {"select * from t where a = :A", "A:ftUnknown:5"},
        {"select * from t where a = :A and b = :B /*paramtype = date */", "A:ftUnknown:5 B:ftUnknown:0"},
        {"select * from t where b = :b and c = :C /* ParamType=date*/", "B:ftUnknown:0 C:ftDate:0"},
        // Only the parameter's own name counts: ":ID" is not the start of ":IDX".
        {"select * from t where x = :IDX and y = :ID /* paramtype=float */", "IDX:ftUnknown:0 ID:ftFloat:0"},
        {"update t set a = 1 where id = :ID", ""},
        {"t", ""},
    };
    D->SetDatasetText(QStringLiteral("select 1 from t where a = :A"));
    // A value other than the initial 0 shows whether an entry was kept or made anew.
    D->ParamList()->Items(0)->SetValue(QStringLiteral("5"));
    for (const TStep& S : Steps) {
        SCOPED_TRACE(S.SQL);
        D->SetDatasetText(QLatin1String(S.SQL));
        EXPECT_EQ(Params(), QLatin1String(S.Params));
    }
    // A text that returns no rows empties the list once; the same text again does nothing.
    D->SetDatasetText(QStringLiteral("select * from t where a = :A"));
    // Cleared so that the flag checked below can come only from the next change of text.
    Report.SetModified(false);
    D->SetDatasetText(QStringLiteral("orders"));
    EXPECT_EQ(Params(), QString());
    EXPECT_TRUE(Report.Modified());
    Report.SetModified(false);
    D->SetDatasetText(QStringLiteral("orders"));
    EXPECT_FALSE(Report.Modified());
}

TEST_F(ReportDataOptionsTest, LoadingTakesTheParametersAsStored)
{
    // ParamList stands before DatasetText, so the text is set after the stored parameters are in
    // place. That order is what could overwrite OLD.
    const QString Text = QStringLiteral(
        "object DataOptions: TkmReportDataOptions\r\n"
        "  ParamList = <\r\n"
        "    item\r\n      Name = 'OLD'\r\n      DataType = ftString\r\n      Value = 'x'\r\n    end>\r\n"
        "  DatasetText = 'select * from t where a = :A'\r\n"
        "end\r\n");
    {
        // While this scope lives, setting the text does not rebuild the list: OLD survives
        // although the text names A.
        TReportLoadingScope Loading(&Report, -1);
        DfmTextToComponent(Text, Report.DataOptions());
    }
    EXPECT_EQ(Params(), QStringLiteral("OLD:ftString:x"));
    // Outside a load the text decides.
    TKMReport Other;
    // Without the scope, the same input ends with A, because setting the text replaces the stored
    // OLD.
    DfmTextToComponent(Text, Other.DataOptions());
    EXPECT_EQ(Other.DataOptions()->ParamList()->Count(), 1);
    EXPECT_EQ(Other.DataOptions()->ParamList()->Items(0)->Name(), QStringLiteral("A"));
}

TEST_F(ReportDataOptionsTest, UndoOfTheTextBringsItsParametersBack)
{
    TkmReportDataOptions* D = Report.DataOptions();
    D->SetDatasetText(QStringLiteral("select * from t where a = :A"));
    // Called after the first text is set, so that text is the state a single Undo() returns to.
    Report.LoadBuilder();
    D->SetDatasetText(QStringLiteral("select * from t where b = :B"));
    EXPECT_EQ(Params(), QStringLiteral("B:ftUnknown:0"));
    Report.Undo();
    EXPECT_EQ(D->DatasetText(), QStringLiteral("select * from t where a = :A"));
    // One undo step has to restore both text and list; otherwise the list would still show B.
    EXPECT_EQ(Params(), QStringLiteral("A:ftUnknown:0"));
}

TEST_F(ReportDataOptionsTest, CopiesDefaultsAndDescription)
{
    TkmReportDataOptions* D = Report.DataOptions();
    EXPECT_EQ(D->Description(), QStringLiteral("(None)"));
    // The two collections are written even when empty; the other properties are left out while
    // they hold their defaults.
    EXPECT_EQ(ComponentToDfmText(D), QStringLiteral("object DataOptions: TkmReportDataOptions\r\n"
                                                   "  ConnectionAttrs = <>\r\n"
                                                   "  ParamList = <>\r\n"
                                                   "end\r\n"));
    D->SetDataSourceType(rdstList);
    EXPECT_EQ(D->Description(), QStringLiteral("(rdstList)"));
    D->SetDatasetText(QStringLiteral("select * from t where a = :A"));
    D->SetSortOrder(QStringLiteral("a desc"));
    D->SetFilter(QStringLiteral("a > 1"));
    D->SetStartCommand(QStringLiteral("start"));
    D->SetFinalCommand(QStringLiteral("final"));
    D->SetDatasetType(rdstUnknown);

    TKMReport Other;
    Other.DataOptions()->Assign(D);
    // Comparing the stored forms covers every stored property at once, so one forgotten by
    // Assign() shows up here if it was set above.
    EXPECT_EQ(ComponentToDfmText(Other.DataOptions()), ComponentToDfmText(D));
    EXPECT_EQ(Other.DataOptions()->ParamList()->Count(), 1);
    Other.SetModified(false);
    // The report's own parameter list is empty here, so taking it over must clear the copied entry
    // and mark the report as modified.
    Other.DataOptions()->SetParamList(Report.Parameters());
    EXPECT_EQ(Other.DataOptions()->ParamList()->Count(), 0);
    EXPECT_TRUE(Other.Modified());

    D->SetDataList(QStringList{QStringLiteral("line")});
    D->SetToDefaults();
    EXPECT_EQ(ComponentToDfmText(D), QStringLiteral("object DataOptions: TkmReportDataOptions\r\n"
                                                   "  ConnectionAttrs = <>\r\n"
                                                   "  ParamList = <>\r\n"
                                                   "end\r\n"));
    // The lines are checked separately, as the stored text above makes no mention of them.
    EXPECT_FALSE(D->DataList().has_value());
}

} // namespace

// A database file named relative to the template's folder ("..\" climbing or the template
// folder placeholder) is found wherever the folders are; the stored name stays as it was.
TEST_F(ReportDataOptionsTest, ADatabaseFileIsFoundRelativeToTheTemplate)
{
    kmtest::ScratchDir Dir;
    ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("db")));
    // The two folders are siblings, so one step up from "reports" leads to "db".
    ASSERT_TRUE(QDir(Dir.path()).mkpath(QStringLiteral("reports")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KM_EXAMPLE_DB), Dir.file(QStringLiteral("db/shop.sqlite"))));
    // With the template in reports/, "..\db\shop.sqlite" counts from that folder and gives
    // db/shop.sqlite in the scratch folder. The placeholder and the forward slashes must lead to
    // the same file.
    for (const char* Name : {"..\\db\\shop.sqlite", "<TEMPLATE_DIR>\\..\\db\\shop.sqlite", "../db/shop.sqlite"}) {
        SCOPED_TRACE(Name);
        TKMReport R;
        // Only the name is set and no template file is written; its folder is all that resolving
        // needs.
        R.SetTemplateFileName(Dir.file(QStringLiteral("reports/list.dtt")));
        TkmReportDataOptions* D = R.DataOptions();
        D->ConnectionAttrs()->Initialize(dbtFireDAC, ddSQLite, dntFile);
        D->ConnectionAttrs()->SetParamValue(cprDatabase, QString::fromLatin1(Name));
        D->SetDatasetText(QStringLiteral("SELECT COUNT(*) AS n FROM customers"));
        // Describing the source may have set the flag; clearing it here means the last check
        // speaks for OpenDataset() alone.
        R.SetModified(false);
        QString Error;
        ASSERT_TRUE(D->OpenDataset(Error)) << Error.toStdString();
        EXPECT_EQ(D->Dataset()->FieldByName(QStringLiteral("n")).AsInteger(), 160);
        // The resolved path is used for opening only and must not be written back, or the template
        // would be tied to one machine's folders.
        EXPECT_EQ(D->ConnectionAttrs()->DBName(), QString::fromLatin1(Name));
        EXPECT_FALSE(R.Modified());
    }
}
