// What every report object shares: positions in millimetres and pixels, frames and colours of
// old and new templates, the hyperlink kind, whether it lies on the paper, its z-order and
// its bands' flags.
#include "ReportTestSupport.h"

namespace {

class ReportPrintableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterTestObjects();
        Obj = AddObject(Report.Bands(biData));
    }
    TKMReport Report;
    TKMTestObject* Obj = nullptr;
};

TEST_F(ReportPrintableTest, PositionsInMillimetresAndPixels)
{
    Obj->SetLeftMM(10);
    EXPECT_EQ(Obj->LeftPix(), 38);
    Obj->SetLeftPix(38);
    EXPECT_EQ(Obj->LeftMM(), 10);  // unchanged pixels change nothing
    Obj->SetLeftPix(37);
    Obj->SetLeftPix(38);
    EXPECT_FLOAT_EQ(Obj->LeftMM(), 10.054167f);
    Obj->SetWidthMM(-5);
    EXPECT_EQ(Obj->WidthMM(), 0);
    Obj->SetWidthPix(40);
    Obj->SetWidthPix(-5);
    EXPECT_EQ(Obj->WidthPix(), 0);
    EXPECT_EQ(Obj->WidthMM(), 0);

    // The same millimetres again recompute the pixels only after the scale changed.
    Obj->SetTopMM(20);
    Report.SetModified(false);
    Obj->SetTopMM(20);
    EXPECT_FALSE(Report.Modified());
    Report.PageOptions()->SetScreenPixInMM(float(192 / 25.4), float(192 / 25.4));
    Obj->SetTopMM(20);
    EXPECT_EQ(Obj->TopPix(), 151);
    EXPECT_TRUE(Report.Modified());

    // Aligned to its parent, the object stays at the parent's left edge.
    Obj->SetAlignToParent(true);
    EXPECT_EQ(Obj->LeftPix(), 0);
    Obj->SetLeftMM(30);
    EXPECT_EQ(Obj->LeftPix(), 0);
    EXPECT_EQ(Obj->LeftMM(), 0);
}

TEST_F(ReportPrintableTest, FramesAndColoursOfOldTemplates)
{
    DfmTextToComponent(QStringLiteral("object TestObject1: TKMTestObject\r\n  Frame = 5\r\n  BrushColor = 10\r\n"
                                      "  PenColor = 9\r\n  HighlightBrushColor = 1\r\nend\r\n"),
                       Obj);
    EXPECT_TRUE(Obj->LeftBorderVisible());
    EXPECT_TRUE(Obj->TopBorderVisible());
    EXPECT_FALSE(Obj->RightBorderVisible());
    EXPECT_FALSE(Obj->BottomBorderVisible());
    EXPECT_EQ(Obj->BackgroundColor(), QStringLiteral("#FF0000"));  // palette entry 9
    EXPECT_EQ(Obj->LineColor(), QStringLiteral("#FF0000"));
    EXPECT_EQ(Obj->HighlightBackgroundColor(), QStringLiteral("#000000"));
    // This engine writes the border flags and the colour texts only.
    const QString Text = ComponentToDfmText(Obj);
    for (const char* Absent : {"Frame", "BrushColor", "PenColor", "HighlightBrushColor"})
        EXPECT_FALSE(Text.contains(QLatin1String(Absent) + QStringLiteral(" ="))) << Absent;
    for (const char* Present : {"LeftBorderVisible = True", "TopBorderVisible = True", "LineColor = '#FF0000'",
                                "BackgroundColor = '#FF0000'"})
        EXPECT_TRUE(Text.contains(QLatin1String(Present))) << Present << "\n" << Text.toStdString();

    Obj->SetBrushColor(0);
    EXPECT_TRUE(Obj->BackgroundColor().isEmpty());
    Obj->SetBrushColor(1);
    EXPECT_EQ(Obj->BackgroundColor(), QStringLiteral("#000000"));
    Obj->SetPenColor(0);
    EXPECT_EQ(Obj->LineColor(), QStringLiteral("#000000"));
    Obj->SetLineColor(QStringLiteral("#00ff00"));
    Obj->SetLineColor(QString());
    EXPECT_EQ(Obj->LineColor(), QStringLiteral("#000000"));
    Obj->SetBackgroundColor(QStringLiteral("= 'x'"));
    EXPECT_EQ(Obj->BackgroundColor(), QStringLiteral("= 'x'"));
    Obj->SetRightBorderVisible(true);
    EXPECT_EQ(Obj->Frame(), 2 | 1 | 4);
    Obj->SetLeftBorderVisible(false);
    EXPECT_EQ(Obj->Frame(), 2 | 4);
    Obj->SetPenWidth(3);
    EXPECT_EQ(Obj->GetForegroundRect(), QRect(0, 3, Obj->WidthPix() - 3, Obj->HeightPix() - 3));
}

TEST_F(ReportPrintableTest, HyperLinkKinds)
{
    const std::pair<qint32, qint32> Cases[] = {{1, 1}, {2, 2}, {3, 0}, {-1, 0}};
    for (const auto& [In, Out] : Cases) {
        Obj->SetHyperLinkType(In);
        EXPECT_EQ(Obj->HyperLinkType(), Out) << In;
    }
    Report.Bands(biData)->SetHyperLinkType(1);
    EXPECT_EQ(Report.Bands(biData)->HyperLinkType(), 0);
}

TEST_F(ReportPrintableTest, OnPaper)
{
    Obj->SetLeftPix(10);
    Obj->SetTopPix(5);
    Obj->SetWidthPix(40);
    Obj->SetHeightPix(10);
    EXPECT_TRUE(Obj->IsOnPaper());
    // A report-level object inside the left margin is outside the paper, unless the margins
    // are part of it.
    TKMTestObject* Top = AddObject(&Report);
    Top->SetLeftPix(0);
    Top->SetTopPix(200);
    Top->SetWidthPix(40);
    Top->SetHeightPix(10);
    EXPECT_FALSE(Top->IsOnPaper());
    Report.PageOptions()->SetClearMargins(false);
    EXPECT_TRUE(Top->IsOnPaper());
    Report.PageOptions()->SetClearMargins(true);
    Top->SetOnPrint(QStringLiteral("LEFT := 100;"));
    EXPECT_TRUE(Top->IsOnPaper());
    Top->SetVisible(false);
    EXPECT_FALSE(Top->IsOnPaper());
}

TEST_F(ReportPrintableTest, ZOrderIsClampedToTheOwner)
{
    TKMBand* Band = Report.Bands(biData);
    for (int K = 0; K < 4; ++K)
        AddObject(Band);
    ASSERT_EQ(ObjectNames(Band), QStringLiteral("TestObject1 TestObject2 TestObject3 TestObject4 TestObject5"));
    Report.SetModified(false);
    Obj->SetZOrder(99);
    EXPECT_EQ(ObjectNames(Band), QStringLiteral("TestObject2 TestObject3 TestObject4 TestObject5 TestObject1"));
    EXPECT_TRUE(Report.Modified());
    Obj->SetZOrder(-3);
    EXPECT_EQ(ObjectNames(Band), QStringLiteral("TestObject1 TestObject2 TestObject3 TestObject4 TestObject5"));
    EXPECT_FALSE(Report.CanUndo());
}

TEST_F(ReportPrintableTest, BandFlagsAndCopies)
{
    TKMBand* Band = Report.Bands(biGroupHeader);
    Band->SetForceNewPage(true);
    Band->SetAdjustBottoms(true);
    Band->SetLeftBorderVisible(true);
    const QString Text = ComponentToDfmText(Band);
    EXPECT_TRUE(Text.startsWith(QStringLiteral("object GroupHeaderBand: TKMBand\r\n"))) << Text.toStdString();
    EXPECT_TRUE(Text.contains(QStringLiteral("ForceNewPage = True")));
    EXPECT_TRUE(Text.contains(QStringLiteral("AdjustBottoms = True")));
    // A band writes no nested objects: in a template they follow the band's own block.
    AddObject(Band, QStringLiteral("x"));
    EXPECT_EQ(ComponentToDfmText(Band), Text);

    TKMBand* Other = Report.Bands(biGroupTotals);
    Other->Assign(Band);
    EXPECT_TRUE(Other->ForceNewPage());
    EXPECT_TRUE(Other->LeftBorderVisible());
    EXPECT_EQ(Other->BandIndex(), biGroupTotals);
    // From a plain object only the common properties come over.
    Obj->SetPenWidth(4);
    Other->Assign(Obj);
    EXPECT_EQ(Other->PenWidth(), 4);
    EXPECT_TRUE(Other->ForceNewPage());
    EXPECT_FALSE(RaisedMessage([&] { Obj->Assign(Report.ReportOptions()); }).isEmpty());
}

} // namespace
