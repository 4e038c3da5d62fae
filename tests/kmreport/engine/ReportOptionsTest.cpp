// The report's parameters and its report and page options: defaults, what their component
// texts hold, variables, versions, margins in millimetres and pixels, and which changes mark
// the report modified.
#include "ReportTestSupport.h"

#include <QBuffer>
#include <QRegularExpression>

namespace {

// These tests work on the options objects that a report owns, and read the result back through the
// getters, the component text and the report's modified flag. Most checks of the flag clear it
// with SetModified(false) just before the change, so the answer belongs to that change alone. For
// storage, ComponentToDfmText or HeaderToStream writes from one report and a second report reads,
// so a value that was never stored can't pass by still being in memory.
class ReportOptionsTest : public ::testing::Test {
protected:
    // The fixture is constructed before SetUp runs, so the Report member already exists when the
    // test classes are registered.
    void SetUp() override { RegisterTestObjects(); }
    TKMReport Report;
};

TEST_F(ReportOptionsTest, NewParameterAndItsStoredForm)
{
    TkmParamList* List = Report.DataOptions()->ParamList();
    // Add without arguments makes an integer parameter with the value "0" that isn't null and
    // prompts for its value.
    TkmParam* P = List->Add();
    EXPECT_EQ(P->DataType(), ftInteger);
    EXPECT_FALSE(P->IsNull());
    EXPECT_TRUE(P->ValuePrompt());
    EXPECT_EQ(P->Value(), QStringLiteral("0"));
    P->SetName(QStringLiteral("Id"));
    const QString Text = ComponentToDfmText(Report.DataOptions());
    EXPECT_TRUE(Text.contains(QStringLiteral("DataType = ftInteger"))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("Value = '0'"))) << Text.toStdString();
    // DataType and Value are written even for an untouched parameter, but a ValuePrompt of true is
    // left out. A reader therefore has to start from true when the text doesn't mention it.
    EXPECT_FALSE(Text.contains(QStringLiteral("ValuePrompt"))) << Text.toStdString();

    // Read back, the parameter belongs to no report: changing it marks nothing.
    TKMReport Other;
    DfmTextToComponent(Text, Other.DataOptions());
    ASSERT_EQ(Other.DataOptions()->ParamList()->Count(), 1);
    TkmParam* Read = Other.DataOptions()->ParamList()->Items(0);
    EXPECT_EQ(Read->Name(), QStringLiteral("Id"));
    EXPECT_EQ(Read->OwnReport(), nullptr);
    // Reading may have touched the flag, so it is cleared here. The SetValue that follows has no
    // report to mark, because OwnReport is null.
    Other.SetModified(false);
    Read->SetValue(QStringLiteral("5"));
    EXPECT_FALSE(Other.Modified());
}

TEST_F(ReportOptionsTest, ParameterTypesListsAndRecords)
{
    TkmParamList* List = Report.DataOptions()->ParamList();
    EXPECT_TRUE(List->GetSQLParams().isEmpty());
    TkmParam* A = List->Add(QStringLiteral("Alpha"), QStringLiteral("Alpha?"), QStringLiteral("1"), false, true, ftBlob,
                            QStringLiteral("1,2"));
    EXPECT_EQ(A->DataType(), ftBlob);  // the named Add stores the type as given
    // The two flags are IsNull and then ValuePrompt: "beta" passes true and false, and its record
    // below has IsNull true and ValuePrompt false.
    List->Add(QStringLiteral("beta"), QString(), QString(), true, false, ftString, QString());
    List->Add(QStringLiteral("Gamma"), QString(), QStringLiteral("x"), false, false, ftDate, QString());

    Report.SetModified(false);
    // SetDataType refuses these types silently: the old type stays and the report isn't marked.
    // Each pass first goes back to ftInteger, because A still holds ftBlob from Add and a refused
    // ftBlob would otherwise look accepted. That step can itself mark the report, hence the second
    // clearing of the flag.
    for (TFieldType Rejected : {ftBlob, ftBCD, ftMemo}) {
        A->SetDataType(ftInteger);
        Report.SetModified(false);
        A->SetDataType(Rejected);
        EXPECT_EQ(A->DataType(), ftInteger);
        EXPECT_FALSE(Report.Modified());
    }
    A->SetDataType(ftCurrency);
    EXPECT_EQ(A->DataType(), ftCurrency);
    EXPECT_TRUE(Report.Modified());

    // Names are compared without regard to case and positions count from 0, so "BETA" finds "beta"
    // at 1; an unknown name gives -1.
    EXPECT_EQ(List->IndexOf(QStringLiteral("BETA")), 1);
    EXPECT_EQ(List->IndexOf(QStringLiteral("delta")), -1);
    // The records follow the order of the list, and each one's Index is its position there.
    const TkmSQLParams Records = List->GetSQLParams();
    ASSERT_EQ(Records.size(), 3);
    for (int K = 0; K < 3; ++K)
        EXPECT_EQ(Records[K].Index, K);
    EXPECT_EQ(Records[0].PromptText, QStringLiteral("Alpha?"));
    EXPECT_EQ(Records[0].PossibleValues, QStringLiteral("1,2"));
    EXPECT_TRUE(Records[1].IsNull);
    EXPECT_FALSE(Records[1].ValuePrompt);
    EXPECT_EQ(Records[2].Datatype, ftDate);
    EXPECT_EQ(Records[2].Value, QStringLiteral("x"));

    // Copies carry every value but not the report.
    TkmParamList Copy(nullptr);
    Copy.Assign(List);
    ASSERT_EQ(Copy.Count(), 3);
    EXPECT_EQ(Copy.Items(2)->Name(), QStringLiteral("Gamma"));
    EXPECT_EQ(Copy.Items(0)->OwnReport(), nullptr);
    // Assigning null leaves the list as it was instead of emptying it: the three copied parameters
    // remain.
    Copy.Assign(nullptr);
    EXPECT_EQ(Copy.Count(), 3);
}

TEST_F(ReportOptionsTest, ReportOptionsDefaultsAndTheirText)
{
    TkmReportReportOptions* O = Report.ReportOptions();
    EXPECT_EQ(O->FontName(), QStringLiteral("Arial"));
    EXPECT_EQ(O->DocumentTitle(), QStringLiteral("kmReport"));
    EXPECT_EQ(O->ReportEngineMajorVersion(), 4);
    EXPECT_EQ(O->ReportEngineReleaseVersion(), 2);
    EXPECT_EQ(ComponentToDfmText(O),
              QStringLiteral("object ReportOptions: TkmReportReportOptions\r\n"
                             "  FontName = 'Arial'\r\n"
                             "  DocumentTitle = 'kmReport'\r\n"
                             "  EngineVersion = '4.0.2.0'\r\n"
                             "  ReportVersion = '1.0.0.0'\r\n"
                             "end\r\n"));
    // A text without FontName reads as the defaults' font, since options are reset first.
    O->SetFontName(QStringLiteral("Tahoma"));
    O->SetToDefaults();
    DfmTextToComponent(QStringLiteral("object ReportOptions: TkmReportReportOptions\r\n  Author = 'Ann'\r\n"
                                      "  Variables.Strings = (\r\n    'x=1')\r\n  ReportVersion = '2.1'\r\n"
                                      "  EngineVersion = '3.0.3.0'\r\nend\r\n"),
                       O);
    EXPECT_EQ(O->FontName(), QStringLiteral("Arial"));
    EXPECT_EQ(O->Author(), QStringLiteral("Ann"));
    // The name of a variable is turned to upper case on reading: 'x=1' in the text becomes "X=1".
    EXPECT_EQ(O->Variables(), QStringList({"X=1"}));
    // Missing parts of a version are filled with zeros, so '2.1' reads as 2.1.0.0.
    EXPECT_EQ(O->ReportVersion(), QStringLiteral("2.1.0.0"));
    EXPECT_EQ(O->ReportMinorVersion(), 1);
    EXPECT_EQ(O->ReportEngineMajorVersion(), 3);
    EXPECT_EQ(O->ReportEngineBuildVersion(), 0);

    TKMReport Other;
    Other.ReportOptions()->Assign(O);
    EXPECT_EQ(ComponentToDfmText(Other.ReportOptions()), ComponentToDfmText(O));
    // ChangedBy was not set when the texts were compared above, so its copying is checked on its
    // own.
    O->SetChangedBy(QStringLiteral("Bob"));
    Other.ReportOptions()->Assign(O);
    EXPECT_EQ(Other.ReportOptions()->ChangedBy(), QStringLiteral("Bob"));
}

// Switching columns changes the layout: it marks the report modified, so closing asks to save.
TEST_F(ReportOptionsTest, EnableColumnsNotifiesAndMarksModified)
{
    int Notes = 0;
    Report.OnUpdateColumnsState = [&](QObject* Sender) {
        EXPECT_EQ(Sender, &Report);
        ++Notes;
    };
    Report.LoadBuilder();
    // Cleared after LoadBuilder, so that nothing the loading did to the flag counts for the switch
    // below.
    Report.SetModified(false);
    // Columns are enabled in a new report, so false is a real change here; the same call further
    // down changes nothing and leaves the flag clear.
    Report.ReportOptions()->SetEnableColumns(false);
    EXPECT_FALSE(Report.ReportOptions()->EnableColumns());
    EXPECT_EQ(Notes, 2);  // the setter's own note and the one of the command's direct write
    EXPECT_TRUE(Report.Modified());
    EXPECT_TRUE(Report.CanUndo());
    Report.SetModified(false);
    Report.ReportOptions()->SetEnableColumns(false);  // unchanged: nothing to save
    EXPECT_FALSE(Report.Modified());
    Report.ReportOptions()->SetEnableColumns(true);
    EXPECT_TRUE(Report.Modified());
    Report.SetModified(false);
    Report.ReportOptions()->SetBoolAsCheckboxes(true);
    EXPECT_TRUE(Report.Modified());
    // The font is no undoable setting and marks nothing.
    Report.SetModified(false);
    Report.ReportOptions()->SetFontName(QStringLiteral("Courier New"));
    EXPECT_FALSE(Report.Modified());
}

TEST_F(ReportOptionsTest, ReportVersionInDesignModeIsOneStepPerPart)
{
    Report.LoadBuilder();
    Report.ReportOptions()->SetReportVersion(QStringLiteral("2.1"));
    EXPECT_EQ(Report.ReportOptions()->ReportVersion(), QStringLiteral("2.1.0.0"));
    EXPECT_EQ(Report.UndoRedoManager()->UndoList().size(), 2);
    Report.Undo();
    EXPECT_EQ(Report.ReportOptions()->ReportVersion(), QStringLiteral("2.0.0.0"));
}

TEST_F(ReportOptionsTest, VariableWorkingValues)
{
    TkmReportReportOptions* O = Report.ReportOptions();
    O->SetVariables({QStringLiteral("TOTAL=1"), QStringLiteral("NAME=x")});
    // Every name is followed by a comma, the last one too. With true as first argument each name
    // gets the prefix VARIABLES and the given separator.
    EXPECT_EQ(O->GetVariableNames(true, u'_'), QStringLiteral("VARIABLES_TOTAL,VARIABLES_NAME,"));
    EXPECT_EQ(O->GetVariableNames(false, u'.'), QStringLiteral("TOTAL,NAME,"));
    // Without a preview there are no working values.
    O->SetVariableValue(QStringLiteral("TOTAL"), QStringLiteral("9"));
    EXPECT_TRUE(O->GetVariableValue(QStringLiteral("TOTAL")).isEmpty());
    // The working values start as a copy of the declared ones. TOTAL is "1" afterwards, so the "9"
    // set before this call was dropped and not kept for later.
    O->StartVariableValues();
    // The lookup skips leading blanks, ignores case and accepts the VARIABLES prefix with a dot.
    EXPECT_EQ(O->GetVariableValue(QStringLiteral("  VARIABLES.total")), QStringLiteral("1"));
    O->SetVariableValue(QStringLiteral(" variables.Name"), QStringLiteral("y"));
    // A name that isn't declared is ignored: no entry is added to the working values.
    O->SetVariableValue(QStringLiteral("UNDECLARED"), QStringLiteral("z"));
    EXPECT_EQ(O->VariableValues(), QStringList({"TOTAL=1", "NAME=y"}));
    // Only the working values changed; the declared variables, which belong to the template, still
    // have NAME=x.
    EXPECT_EQ(O->Variables(), QStringList({"TOTAL=1", "NAME=x"}));
    O->FreeVariableValues();
    EXPECT_FALSE(O->HasVariableValues());
}

// The settings value goes into the option components and comes back unchanged, and a prepared
// report's header carries it to another report.
TEST_F(ReportOptionsTest, SettingsPassThroughTheOptionsAndThePreparedHeader)
{
    const TkmReportSettings Defaults = GetReportSettings(*Report.ReportOptions(), *Report.PageOptions());
    TkmReportSettings S;
    S.Landscape = true;
    S.ClearMargins = false;
    S.RecordsPerPage = 7;
    S.ColumnCount = 3;
    S.PaperSizeName = QStringLiteral("A5");
    S.LeftMarginMM = 0;
    S.RightMarginMM = 4.5f;
    S.TopMarginMM = 11;
    // The fractions 4.5 and 0.25 are exact in binary, so the settings can be compared with ==
    // after the round trip.
    S.BottomMarginMM = 0.25f;
    S.ColumnSpaceMM = 2;
    S.Description = QStringLiteral("Beschreibung «x»");
    S.SelectPrinter = true;
    S.PrinterName = QStringLiteral("Office");
    S.DocumentTitle = QStringLiteral("Title");
    S.PrintIfBlank = true;
    S.Author = QStringLiteral("Ann");
    S.ChangedBy = QStringLiteral("Bob");
    S.PaperSourceName = QStringLiteral("Tray 2");
    S.DuplexMode = 3;
    // Guards the test itself: if S equalled the defaults, the comparisons below would hold even if
    // nothing had been applied.
    ASSERT_FALSE(S == Defaults);
    Report.SetModified(false);
    ApplyReportSettings(S, *Report.ReportOptions(), *Report.PageOptions());
    EXPECT_TRUE(Report.Modified());
    EXPECT_EQ(GetReportSettings(*Report.ReportOptions(), *Report.PageOptions()), S);
    // The settings hold the duplex mode as a plain number; 3 arrives in the options as dpmVert.
    EXPECT_EQ(Report.ReportOptions()->DuplexMode(), dpmVert);

    QBuffer B;
    B.open(QIODevice::ReadWrite);
    Report.HeaderToStream(B);
    TKMReport Other;
    // The test doesn't rewind the buffer between writing and reading, so the two header calls have
    // to set the position themselves.
    Other.HeaderFromStream(B, false);
    EXPECT_EQ(GetReportSettings(*Other.ReportOptions(), *Other.PageOptions()), S);
}

TEST_F(ReportOptionsTest, MarginsInMillimetresAndPixels)
{
    TkmReportPageOptions* P = Report.PageOptions();
    ASSERT_FLOAT_EQ(P->ScreenPixInMMx(), float(96 / 25.4));
    // The default margin is 14 mm: 14 * 96 / 25.4 = 52.9, rounded to 53 pixels.
    EXPECT_EQ(P->TopMarginPix(), 53);
    EXPECT_EQ(P->LeftMarginPix(), 53);
    EXPECT_FLOAT_EQ(P->PixelsToMMHorz(96), 25.4f);
    EXPECT_FLOAT_EQ(P->PixelsToMMVert(96), 25.4f);

    // Counts below 1 are raised to 1, so there is always at least one column.
    for (qint32 Columns : {0, -3}) {
        P->SetColumnCount(Columns);
        EXPECT_EQ(P->ColumnCount(), 1);
    }
    Report.SetModified(false);
    P->SetColumnCount(1);
    EXPECT_FALSE(Report.Modified());
    // A negative space is raised to 0, which is the value already held, so the report isn't
    // marked.
    P->SetColumnSpaceMM(-2);
    EXPECT_EQ(P->ColumnSpaceMM(), 0);
    EXPECT_EQ(P->ColumnSpace(), 0);
    EXPECT_FALSE(Report.Modified());

    // The same millimetres again do nothing, unless the scale changed meanwhile.
    P->SetLeftMarginMM(14);
    EXPECT_FALSE(Report.Modified());
    P->SetScreenPixInMM(float(120 / 25.4), float(120 / 25.4));
    P->SetLeftMarginMM(14);
    // At 120 pixels per inch the same 14 mm are 14 * 120 / 25.4 = 66.1, so 66 pixels. If the
    // setter compared only millimetres, the margin would stay at the 53 pixels of the old scale.
    EXPECT_EQ(P->LeftMarginPix(), 66);
    EXPECT_TRUE(Report.Modified());

    // A margin of 0 mm is written like any other and reads back as 0.
    P->SetScreenPixInMM(DeviceMetrics().ScreenPixPerMMX, DeviceMetrics().ScreenPixPerMMY);
    P->SetLeftMarginMM(0);
    P->SetRightMarginMM(10.5f);
    const QString Text = ComponentToDfmText(P);
    EXPECT_TRUE(Text.contains(QStringLiteral("LeftMarginMM = 0"))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("RightMarginMM = 10.5"))) << Text.toStdString();
    TKMReport Other;
    Other.PageOptions()->SetToDefaults();
    DfmTextToComponent(Text, Other.PageOptions());
    EXPECT_EQ(Other.PageOptions()->LeftMarginMM(), 0);
    EXPECT_EQ(Other.PageOptions()->LeftMarginPix(), 0);
    EXPECT_EQ(Other.PageOptions()->RightMarginMM(), 10.5f);
    // 10.5 mm at 96 pixels per inch are 39.7 pixels, rounded to 40.
    EXPECT_EQ(Other.PageOptions()->RightMarginPix(), 40);
    // A text that lacks a margin (an older writer left zeros out) keeps the reset value.
    Other.PageOptions()->SetToDefaults();
    // The pattern takes the whole line with its indent and CRLF, so what remains is still a
    // well-formed text without that property.
    const QString Older = QString(Text).remove(QRegularExpression(QStringLiteral("  LeftMarginMM = [^\\r]*\\r\\n")));
    ASSERT_FALSE(Older.contains(QStringLiteral("LeftMarginMM"))) << Older.toStdString();
    DfmTextToComponent(Older, Other.PageOptions());
    EXPECT_EQ(Other.PageOptions()->LeftMarginMM(), 14);
    EXPECT_EQ(Other.PageOptions()->RightMarginMM(), 10.5f);

    // Before this the target holds a left margin of 14 mm, so both zeros below come from the copy,
    // in millimetres and in pixels.
    Other.PageOptions()->Assign(P);
    EXPECT_EQ(Other.PageOptions()->LeftMarginMM(), 0);
    EXPECT_EQ(Other.PageOptions()->LeftMarginPix(), 0);
}

} // namespace
