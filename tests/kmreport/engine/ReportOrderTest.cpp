// The design order of a report's objects: walking it both ways, searching texts and hyperlinks
// in it, finding objects by name and making names unique.
#include "ReportTestSupport.h"

namespace {

// Builds small reports from named test objects, placed on the report itself or in its bands, and
// checks the order and the names the report derives from them. The order puts the report's own
// objects first and then each band followed by its objects. FindNextObject and FindPrevObject step
// through it, and FindText searches along it. Name lookups and new names cover the whole report,
// whatever band an object is in.
class ReportOrderTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterTestObjects(); }
    // AddObject has already given the object an automatic name, which SetName replaces; the number
    // in that name is free again afterwards.
    TKMTestObject* Named(TKMComponent* Owner, const char* Name, const char* Text = "")
    {
        TKMTestObject* O = AddObject(Owner, QLatin1String(Text));
        O->SetName(QLatin1String(Name));
        return O;
    }
    // The whole walk from the start in one direction, as names.
    QString Walk(TKMComponent* Start, bool Forward) const
    {
        QStringList Names;
        // The walk stops at the first null, so a null Start gives an empty string.
        for (TKMComponent* C = Start; C; C = Forward ? Report.FindNextObject(C) : Report.FindPrevObject(C))
            Names << C->Name();
        return Names.join(u' ');
    }
    TKMReport Report;
};

TEST_F(ReportOrderTest, WalksFollowTheDesignOrder)
{
    // A null start means "before the first object" going down, but going up there is nothing to
    // find. With no objects on the report itself, the first in order is the page header band.
    EXPECT_EQ(Report.FindNextObject(nullptr), Report.Bands(biPageHeader));
    EXPECT_EQ(Report.FindPrevObject(nullptr), nullptr);
    // From an empty data band the next is the band that follows it on the page.
    EXPECT_EQ(Report.FindNextObject(Report.Bands(biData)), Report.Bands(biSubGroup2Totals));
    EXPECT_EQ(Report.FindPrevObject(Report.Bands(biPageHeader)), nullptr);

    Named(&Report, "R1");
    Named(&Report, "R2");
    Named(Report.Bands(biReportTitle), "T1");
    Named(Report.Bands(biReportTitle), "T2");
    Named(Report.Bands(biData), "D1");
    Named(Report.Bands(biPageFooter), "F1");
    // Objects of one owner keep the order in which they were added (T1, T2), and an empty band is
    // followed directly by the next band.
    const QString Order = QStringLiteral(
        "R1 R2 PageHeaderBand ReportTitleBand T1 T2 ColumnHeaderBand GroupHeaderBand SubGroup1HeaderBand "
        "SubGroup2HeaderBand DataBand D1 SubGroup2TotalsBand SubGroup1TotalsBand GroupTotalsBand PageTotalsBand "
        "TotalsBand PageFooterBand F1");
    EXPECT_EQ(Walk(Report.FindNextObject(nullptr), true), Order);
    QStringList Backwards = Order.split(u' ');
    std::reverse(Backwards.begin(), Backwards.end());
    EXPECT_EQ(Walk(Report.FindReportObject(QStringLiteral("F1")), false), Backwards.join(u' '));

    // The steps across a border: the last object of the report leads to the first band, the first
    // object of a band leads back to the band itself, and the page header band now has R2 before
    // it where it had nothing above.
    EXPECT_EQ(Report.FindNextObject(Report.FindReportObject(QStringLiteral("R2"))), Report.Bands(biPageHeader));
    EXPECT_EQ(Report.FindPrevObject(Report.FindReportObject(QStringLiteral("T1"))), Report.Bands(biReportTitle));
    EXPECT_EQ(Report.FindPrevObject(Report.Bands(biPageHeader))->Name(), QStringLiteral("R2"));
    // With an object in the page header band, the report title's predecessor is that object.
    Named(Report.Bands(biPageHeader), "H1");
    EXPECT_EQ(Report.FindPrevObject(Report.Bands(biReportTitle))->Name(), QStringLiteral("H1"));
}

TEST_F(ReportOrderTest, TextSearch)
{
    Named(&Report, "R1", "Grand Total");
    TKMTestObject* Title = Named(Report.Bands(biReportTitle), "T1", "Total");
    Named(Report.Bands(biData), "D1", "Totals");
    TKMTestObject* Link = Named(Report.Bands(biPageFooter), "F1", "page");
    Link->SetHyperLink(QStringLiteral("http://example.org/total"));
    // Property names are matched without regard to case: "text" is asked for, and the cases below
    // get back "Text". "Other" matches nothing here and does no harm.
    const QStringList Both{QStringLiteral("text"), QStringLiteral("HyperLink"), QStringLiteral("Other")};
    QString Property = QStringLiteral("unchanged");

    struct TCase {
        const char* Name;
        const char* Start;   // nullptr: no start
        const char* Text;
        bool Down, MatchCase, WholeWord;
        const char* Found;   // nullptr: nothing
        const char* Property;
    };
    // The start itself is never searched, and the search doesn't wrap round: "a" from F1 finds
    // nothing although F1 holds "page", and "total" going up from F1 gives D1, not F1's own link.
    // A whole word means the entire text of the property, so "TOTAL" passes over "Grand Total" in
    // R1 and stops at "Total" in T1. With case matched, "total" fits only the link of F1.
    const TCase Cases[] = {
        {"down from nothing", nullptr, "total", true, false, false, "R1", "Text"},
        {"whole word ignores case", nullptr, "TOTAL", true, false, true, "T1", "Text"},
        {"whole word misses longer texts", "T1", "TOTAL", true, false, true, nullptr, nullptr},
        {"match case", nullptr, "total", true, true, false, "F1", "HyperLink"},
        {"down from a band object", "T1", "Total", true, true, false, "D1", "Text"},
        {"down from a report-level object", "R1", "Total", true, true, false, "T1", "Text"},
        {"down from the last object", "F1", "a", true, false, false, nullptr, nullptr},
        {"up from the footer", "F1", "total", false, false, false, "D1", "Text"},
        {"up reaches report-level objects", "T1", "grand", false, false, false, "R1", "Text"},
        {"up from nothing", nullptr, "total", false, false, false, nullptr, nullptr},
        {"up from a report-level object", "R1", "total", false, false, false, nullptr, nullptr},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Property = QStringLiteral("unchanged");
        TKMComponent* Start = C.Start ? Report.FindReportObject(QLatin1String(C.Start)) : nullptr;
        TKMComponent* Found =
            Report.FindText(Start, QLatin1String(C.Text), Both, C.Down, C.MatchCase, C.WholeWord, Property);
        if (!C.Found) {
            EXPECT_EQ(Found, nullptr);
            // A search without a result must leave the caller's Property alone, which is why it is
            // set again before each case.
            EXPECT_EQ(Property, QStringLiteral("unchanged"));
            continue;
        }
        ASSERT_NE(Found, nullptr);
        EXPECT_EQ(Found->Name(), QLatin1String(C.Found));
        EXPECT_EQ(Property, QLatin1String(C.Property));
    }
    // Only the listed properties are searched, and bands never are.
    EXPECT_EQ(Report.FindText(nullptr, QStringLiteral("example"), {QStringLiteral("Text")}, true, false, false,
                              Property),
              nullptr);
    EXPECT_EQ(Report.FindText(Title, QStringLiteral("Band"), Both, true, false, false, Property), nullptr);
}

TEST_F(ReportOrderTest, NamesAreUniqueInTheWholeReport)
{
    EXPECT_EQ(Report.FindReportObject(QStringLiteral("PAGEOPTIONS")), Report.PageOptions());
    EXPECT_EQ(Report.FindReportObject(QStringLiteral("dataoptions")), Report.DataOptions());
    EXPECT_EQ(Report.FindReportObject(QStringLiteral("databand")), Report.Bands(biData));
    // FindReportObject also finds bands and options, whereas FindComponentByName sees only the
    // objects placed in the report; both ignore case.
    EXPECT_EQ(Report.FindComponentByName(QStringLiteral("DataBand")), nullptr);
    EXPECT_EQ(Report.FindComponentByName(QStringLiteral("ReportOptions")), nullptr);
    EXPECT_EQ(Report.FindReportObject(QString()), nullptr);

    TKMTestObject* InBand = Named(Report.Bands(biData), "label1");
    // "label1" takes the number 1 from the base "Label", since case doesn't count, and the new
    // name keeps the spelling of the base as it was passed.
    EXPECT_EQ(Report.CompNameCreate(QStringLiteral("Label")), QStringLiteral("Label2"));
    EXPECT_EQ(Report.FindComponentByName(QStringLiteral("LABEL1")), InBand);
    // A number is appended even to a base that is itself a name in use.
    EXPECT_EQ(Report.CompNameCreate(QStringLiteral("DataBand")), QStringLiteral("DataBand1"));
    // Only the exact number after the base counts: "Label02" and "Label3x" take no number.
    QList<TKMTestObject*> More{Named(Report.Bands(biTotals), "LABEL3"), Named(&Report, "Label02"),
                               Named(&Report, "Label4x")};
    // With 1 and 3 taken, the gap at 2 is filled first.
    EXPECT_EQ(Report.CompNameCreate(QStringLiteral("Label")), QStringLiteral("Label2"));
    More << Named(Report.Bands(biPageHeader), "Label2");
    // Now 1, 2 and 3 are taken, and "Label4x" doesn't block 4.
    EXPECT_EQ(Report.CompNameCreate(QStringLiteral("label")), QStringLiteral("label4"));
    // "SubGroup1HeaderBand" goes on after the digit, so it doesn't take the number 1.
    EXPECT_EQ(Report.CompNameCreate(QStringLiteral("SubGroup")), QStringLiteral("SubGroup1"));
    EXPECT_EQ(Report.CompNameCreate(QStringLiteral("PageOption")), QStringLiteral("PageOption1"));
    for (TKMTestObject* O : More)
        Report.DeleteObject(O, O->Owner());

    // New objects are named after their class with the first free number of the report.
    TKMTestObject* A = AddObject(&Report);
    TKMTestObject* B = AddObject(Report.Bands(biPageFooter));
    EXPECT_EQ(A->Name(), QStringLiteral("TestObject1"));
    EXPECT_EQ(B->Name(), QStringLiteral("TestObject2"));
    EXPECT_EQ(Report.FindReportObject(QStringLiteral("testobject2")), B);

    // DeleteObject needs the owner as well, and A must not be used after it. ComponentCount counts
    // only what the report owns directly, so B in the page footer doesn't show in it.
    Report.DeleteObject(A, &Report);
    EXPECT_EQ(Report.ComponentCount(), 0);
    // The freed number 1 is given out again while TestObject2 still exists.
    EXPECT_EQ(AddObject(Report.Bands(biData))->Name(), QStringLiteral("TestObject1"));
}

TEST_F(ReportOrderTest, ObjectsMadeWhileLoadingJoinTheLoadingReport)
{
    {
        // While this scope lives, an object made without an owner joins the report, or the band
        // that LoadingBandIndex names; -1 stands for the report itself. The owner then holds the
        // objects, so the test doesn't delete them.
        TReportLoadingScope Loading(&Report, -1);
        auto* Top = new TKMTestObject();
        EXPECT_EQ(Top->Owner(), &Report);
        LoadingBandIndex = biPageFooter;
        auto* InFooter = new TKMTestObject();
        EXPECT_EQ(InFooter->Owner(), Report.Bands(biPageFooter));
        EXPECT_EQ(InFooter->OwnReport(), &Report);
    }
    EXPECT_FALSE(ReportLoadingActive);
    // The end of the scope also sets the index back to -1, although the test had changed it
    // meanwhile; otherwise Loose below could land in the page footer.
    EXPECT_EQ(LoadingBandIndex, -1);
    TKMTestObject Loose;
    EXPECT_EQ(Loose.Owner(), nullptr);
    EXPECT_EQ(Loose.OwnReport(), nullptr);
    // Without a report there are no names to be unique among, so none is given.
    EXPECT_TRUE(Loose.Name().isEmpty());
}

} // namespace
