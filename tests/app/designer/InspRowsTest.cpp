// The object inspector's rows on real reports: which rows each selection gets and in what order,
// what they show for one object, several objects and the report's options, and how a value
// typed into a row reaches the report (one undo step, renames and numbers checked).
#include <gtest/gtest.h>

#include "ToolWindowsFixture.h"
#include "Insp.h"
#include "InspRows.h"
#include "KMReport.h"
#include "KMReport_Options.h"
#include "KMReport_Pictures.h"
#include "KMReport_Shapes.h"
#include "KMReport_TextObjects.h"
#include "kmAppUtils.h"
#include "kmException.h"
#include "kmLang.h"
#include "kmPropertyValues.h"
#include "kmReportDesigner.h"
#include "kmRtlFormat.h"
#include "kmRtlSettings.h"
#include "kmStringGrid.h"
#include "kmTestSupport.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>

namespace {

// The fixture adds selection and row access to the inspected report; Report, Box, Model, Insp and
// Open are not declared here. A test fills or loads the report, calls Open, and selects through
// SelectObjects, Select or SelectNode, which also build the grid rows. It then reads cells with
// Value or types with Set, addressing a row by its numeric code and not by its position, since
// positions shift with the selection, the caption language and the expanded groups. Steps before
// and after an edit tells how many undo steps it made.
class Inspector : public InspectedReport {
protected:

    // One object of every kind in the data band, and a label on the page itself.
    void AddEveryKind()
    {
        // The band is made 200 pixels high so that the objects, 20 pixels high from a top of 4,
        // fit inside it.
        TKMBand* Data = Report.Bands(biData);
        Data->SetVisible(true);
        Data->SetHeightPix(200);
        auto Put = [](TKMPrintable* O, const char* Name, int X) {
            O->SetName(QLatin1String(Name));
            O->SetLeftPix(X);
            O->SetTopPix(4);
            O->SetWidthPix(30);
            O->SetHeightPix(20);
        };
        // X grows by 35 before each object and the objects are 30 wide, so neighbours stay 5
        // pixels apart: Picture1 covers 35 to 65, DBPicture1 starts at 70, and Picture2, the
        // fourteenth, starts at 490.
        int X = 0;
        Put(new TKMImage(Data), "Picture1", X += 35);
        Put(new TKMDBImage(Data), "DBPicture1", X += 35);
        Put(new TKMShape(Data), "Shape1", X += 35);
        Put(new TKMLabel(Data), "Label1", X += 35);
        Put(new TKMDBText(Data), "DBText1", X += 35);
        Put(new TKMExpression(Data), "Expression1", X += 35);
        Put(new TKMCheckbox(Data), "Check1", X += 35);
        Put(new TKMDBCheckbox(Data), "DBCheck1", X += 35);
        Put(new TKMBarcode(Data), "Barcode1", X += 35);
        // The second barcode, like Picture2 below, exists so that several objects of one class can
        // be selected together.
        Put(new TKMBarcode(Data), "Barcode2", X += 35);
        Put(new TKMFileText(Data), "FileText1", X += 35);
        Put(new TKMFileImage(Data), "FilePicture1", X += 35);
        Put(new TKMFileIcon(Data), "FileIcon1", X += 35);
        Put(new TKMImage(Data), "Picture2", X += 35);
        // The parent is the report and not the band, which makes this the label on the page
        // itself.
        Put(new TKMLabel(&Report), "PageLabel", 10);
    }

    // Finds an object by name and casts it to T. A missing name and an object of another class
    // both give null. The expectation records the failure but does not stop the test, so the null
    // still reaches the caller.
    template <class T = TKMPrintable>
    T* Obj(const char* Name)
    {
        auto* C = qobject_cast<T*>(Report.FindComponentByName(QLatin1String(Name)));
        EXPECT_NE(C, nullptr) << Name;
        return C;
    }

    // Selects the objects as the designer does and builds their rows.
    void SelectObjects(const QList<TKMPrintable*>& Objects)
    {
        Box->DeSelectAll();
        // The first object is selected with Add false and the later ones with Add true, so that
        // each joins the selection instead of replacing it.
        bool Add = false;
        for (TKMPrintable* O : Objects) {
            Box->SelectReportObject(O, Add);
            Add = true;
        }
        // SelectNode uses indexes 0 to 2 for the report, the data source and the page; 3 is the
        // index used here for objects, whichever and however many are selected.
        Model->AbsIndex = 3;
        // Fewer than two objects take their row type from the selection itself, so a band and a
        // label get different rows. Two or more use the common type ctSeveral, whatever their
        // classes.
        Insp->SetGridRows(Objects.size() < 2 ? Box->SelectType() : ctSeveral);
    }
    void Select(const QList<const char*>& Names)
    {
        QList<TKMPrintable*> L;
        for (const char* N : Names)
            L << Obj(N);
        SelectObjects(L);
    }
    // 0 report, 1 data source, 2 page.
    void SelectNode(int Node)
    {
        // The node number serves three times: it picks the selecting call, becomes AbsIndex, and
        // is added to ctReport to give the row type. The sum works because the types of report,
        // data source and page follow each other in this order.
        Box->DeSelectAll();
        if (Node == 0)
            Box->SelectReport();
        else if (Node == 1)
            Box->SelectDataSource();
        else
            Box->SelectPage(false, false, false, false);
        Model->AbsIndex = Node;
        Insp->SetGridRows(ctReport + Node);
    }

    TkmStringGridEx* Grid() { return Insp->Grid; }
    // Returns the row codes from top to bottom as the grid holds them now. Children of a collapsed
    // group are missing. Tests about order compare this list directly; tests about which rows
    // exist pass it through Sorted first.
    QList<int> Codes()
    {
        QList<int> L;
        for (int R = 0; R < Grid()->RowCount(); ++R)
            L << InspRowCode(InspRowDataText(Grid(), R));
        return L;
    }
    static QList<int> Sorted(QList<int> L)
    {
        std::sort(L.begin(), L.end());
        return L;
    }
    // Gives -1 when no row carries the code, which is also the answer for a child row whose group
    // is collapsed.
    int Row(int Code) { return Model->GetRow(QString::number(Code)); }
    // Reads the value column of the row with this code. A missing row yields a text such as "<no
    // row 246>" instead of an empty one, because an empty cell is a valid result: it is what
    // several objects with different values show.
    QString Value(int Code)
    {
        const int R = Row(Code);
        return R < 0 ? QStringLiteral("<no row %1>").arg(Code) : Grid()->Cells(1, R);
    }
    // Works in two steps like an edit in the grid: the text goes into the cell, then the model
    // applies that row to the report. ASSERT_GE leaves this helper alone when the row is missing,
    // so the calling test goes on with nothing applied.
    void Set(int Code, const QString& V)
    {
        const int R = Row(Code);
        ASSERT_GE(R, 0) << Code;
        Grid()->SetCells(1, R, V);
        Model->ApplyGridValues(R);
    }
    // The message of a refused value; empty when it was taken.
    QString Refused(int Code, const QString& V)
    {
        // Set has already overwritten the cell when the exception arrives. Tests that also compare
        // Value afterwards therefore prove that the model put the old text back, not merely that
        // the cell was left alone.
        try {
            Set(Code, V);
        } catch (const Exception& E) {
            return E.Message();
        }
        return QString();
    }
    // Tests compare this count before and after an edit: a difference of 1 means the whole edit
    // can be undone at once, 0 that nothing was recorded.
    qsizetype Steps() { return Report.UndoRedoManager()->UndoList().size(); }

};

} // namespace

// --- Which rows -------------------------------------------------------------------------------

TEST_F(Inspector, RowsOfEveryComponentTypeAndMixedSelections)
{
    AddEveryKind();
    Open();
    // Rows must be written in ascending order, because it is compared with the sorted codes of the
    // grid. The order on screen has tests of its own.
    struct TCase {
        QList<const char*> Names;
        QList<int> Rows;
    };
    // The lists for several objects are the codes common to all the objects, less the name row
    // 102. Shape1 and Picture1 share 102, 131 to 134, 141, 142 and 161, so together they get these
    // without 102. Row 197 is in the lists of DBText1 and Expression1 and survives for that pair,
    // but drops out when Label1 joins them.
    const QList<TCase> Cases = {
        {{"Picture1"}, {101, 102, 111, 131, 132, 133, 134, 141, 142, 161, 162, 163, 182, 201, 202, 203}},
        {{"DBPicture1"}, {101, 102, 111, 131, 132, 133, 134, 141, 142, 161, 162, 163, 181, 182, 186, 201, 203}},
        {{"FilePicture1"}, {101, 102, 111, 131, 132, 133, 134, 141, 142, 161, 162, 163, 172, 182, 186, 201, 203}},
        {{"FileIcon1"}, {101, 102, 111, 131, 132, 133, 134, 141, 142, 161, 162, 163, 172, 201, 203, 204}},
        {{"Shape1"}, {102, 131, 132, 133, 134, 141, 142, 161, 221, 224, 229}},
        {{"Label1"}, {101, 102, 111, 131, 132, 133, 134, 141, 142, 161, 162, 163, 171, 191, 192, 193, 194, 195, 196,
                      241, 251, 261, 262, 301}},
        {{"DBText1"}, {101, 102, 111, 131, 132, 133, 134, 141, 142, 161, 162, 163, 171, 181, 191, 192, 193, 194, 195,
                       196, 197, 241, 251, 261, 262}},
        {{"Expression1"}, {101, 102, 111, 131, 132, 133, 134, 141, 142, 161, 162, 163, 171, 191, 192, 193, 194, 195,
                           196, 197, 241, 251, 261, 262, 311, 312}},
        {{"FileText1"}, {101, 102, 111, 131, 132, 133, 134, 141, 142, 161, 162, 163, 171, 172, 191, 192, 193, 194,
                         195, 196, 241, 251, 261, 262}},
        {{"Check1"}, {101, 102, 111, 131, 132, 133, 134, 141, 142, 161, 162, 163, 182, 183}},
        {{"DBCheck1"}, {101, 102, 111, 131, 132, 133, 134, 141, 142, 161, 162, 163, 181, 182, 184, 185}},
        {{"Barcode1"}, {101, 102, 111, 131, 132, 133, 134, 141, 161}},
        // A label on the page has the rows of a label in a band.
        {{"PageLabel"}, {101, 102, 111, 131, 132, 133, 134, 141, 142, 161, 162, 163, 171, 191, 192, 193, 194, 195,
                         196, 241, 251, 261, 262, 301}},
        // Several objects: no name row.
        {{"Label1", "PageLabel"}, {101, 111, 131, 132, 133, 134, 141, 142, 161, 162, 163, 171, 191, 192, 193, 194,
                                   195, 196, 241, 251, 261, 262, 301}},
        {{"Barcode1", "Barcode2"}, {101, 111, 131, 132, 133, 134, 141, 161}},
        {{"DBText1", "Expression1"}, {101, 111, 131, 132, 133, 134, 141, 142, 161, 162, 163, 171, 191, 192, 193, 194,
                                      195, 196, 197, 241, 251, 261, 262}},
        {{"DBText1", "Expression1", "Label1"}, {101, 111, 131, 132, 133, 134, 141, 142, 161, 162, 163, 171, 191, 192,
                                                193, 194, 195, 196, 241, 251, 261, 262}},
        {{"Shape1", "Picture1"}, {131, 132, 133, 134, 141, 142, 161}},
        {{"Picture1", "Picture2", "FileIcon1"}, {101, 111, 131, 132, 133, 134, 141, 142, 161, 162, 163, 201, 203}},
        {{"Picture1", "Check1"}, {101, 111, 131, 132, 133, 134, 141, 142, 161, 162, 163, 182}},
        // Two pictures of one class get the picture list (without the name row).
        {{"Picture1", "Picture2"}, {101, 111, 131, 132, 133, 134, 141, 142, 161, 162, 163, 182, 201, 202, 203}},
    };
    for (const TCase& C : Cases) {
        Select(C.Names);
        EXPECT_EQ(Sorted(Codes()), C.Rows)  << C.Names.first() << " and " << C.Names.size() - 1 << " more";
    }

    // A band, a band with a label, all bands through the tree.
    SelectObjects(QList<TKMPrintable*>{Report.Bands(biData)});
    // Codes 51 to 54 appear for a band selected alone. The position rows 132 and 133 and the width
    // row 134 are absent, while the height row 131 stays.
    EXPECT_EQ(Sorted(Codes()), (QList<int>{51, 52, 53, 54, 101, 111, 131, 141, 162, 163, 171}));
    EXPECT_TRUE(Model->OnlyBandObjects);
    SelectObjects(QList<TKMPrintable*>{Report.Bands(biData), Obj("Label1")});
    // A band mixed with a label gets less than the plain overlap of the two lists: row 171 belongs
    // to the band alone and to the label alone, yet it is not offered for both together.
    EXPECT_EQ(Sorted(Codes()), (QList<int>{101, 111, 131, 141, 162, 163}));
    EXPECT_FALSE(Model->OnlyBandObjects);

    SelectNode(0);
    EXPECT_EQ(Sorted(Codes()), (QList<int>{0, 1, 2, 3, 4, 5, 7, 10, 11, 12, 13, 14, 15, 16, 17, 21}));
    SelectNode(1);
    EXPECT_EQ(Sorted(Codes()), (QList<int>{8, 9}));
    SelectNode(2);
    EXPECT_EQ(Sorted(Codes()), (QList<int>{31, 32, 33, 34, 39, 40, 41}));
    // Setting the flag does not add rows by itself; the node is selected again to rebuild them.
    // The seven rows of the page and the four margin rows 35 to 38 then make 11.
    Model->MarginsExpanded = true;
    SelectNode(2);
    EXPECT_EQ(Codes().size(), 11);
}

// Every row names a help topic that has its page among the program's help pages.
TEST_F(Inspector, EveryRowTopicHasAHelpPage)
{
    AddEveryKind();
    Open();
    // The groups are opened before anything is selected, so that the child rows are in the grid
    // too and their topics are collected with those of the headers.
    Model->MarginsExpanded = Model->FrameExpanded = Model->FontExpanded = true;
    Model->HiFontExpanded = Model->BrushExpanded = Model->PenExpanded = true;
    QSet<QString> Topics;
    auto Collect = [&] {
        for (int R = 0; R < Grid()->RowCount(); ++R) {
            const QString Data = InspRowDataText(Grid(), R);
            EXPECT_TRUE(Data.startsWith(QStringLiteral("property-"))) << Data.toStdString();
            // The topic is the part before the slash and before the bar: "property-font|+8/241"
            // gives "property-font". The set drops repeats, since many kinds share the same rows.
            Topics.insert(Data.section(QLatin1Char('/'), 0, 0).section(QLatin1Char('|'), 0, 0));
        }
    };
    for (int Node = 0; Node < 3; ++Node) {
        SelectNode(Node);
        Collect();
    }
    for (const char* N : {"Picture1", "DBPicture1", "Shape1", "Label1", "DBText1", "Expression1", "Check1", "DBCheck1",
                          "Barcode1", "FileText1", "FilePicture1", "FileIcon1"}) {
        Select({N});
        Collect();
    }
    SelectObjects(QList<TKMPrintable*>{Report.Bands(biData)});
    Collect();
    // The lower limit keeps the loop below from passing on an empty or nearly empty set, when the
    // collecting itself has failed.
    EXPECT_GE(Topics.size(), 60);
    for (const QString& T : Topics)
        EXPECT_TRUE(QFile::exists(QStringLiteral(KM_PROGRAM_DIR) + QStringLiteral("/help/") + T + QStringLiteral(".htm")))
            << T.toStdString();
}

TEST_F(Inspector, SelectionFlagsFollowTheKinds)
{
    AddEveryKind();
    Open();
    Select({"Label1", "DBText1"});
    EXPECT_TRUE(Model->OnlyTextObjects);
    // One object of another kind is enough to clear the flag that the previous selection had set.
    // The selections follow each other in one model, so a flag left over from the one before would
    // show up here.
    Select({"Label1", "Picture1"});
    EXPECT_FALSE(Model->OnlyTextObjects);
    Select({"Shape1"});
    EXPECT_TRUE(Model->OnlyShapeObjects);
    EXPECT_FALSE(Model->OnlyTextObjects);
    Select({"PageLabel"});
    EXPECT_TRUE(Model->OnlyTextObjects);
}

// Expanded groups have their children directly below the header, in group order (the pen in
// descending codes); collapsed groups show the header alone and register as collapsed.
TEST_F(Inspector, GroupsExpandedAndCollapsed)
{
    AddEveryKind();
    Open();
    // Lists the codes of up to Count rows under a header. It stops at the end of the grid, and a
    // header that is missing (R is -1) gives an empty list, so the comparison fails instead of
    // reading a wrong row.
    auto Below = [this](int Header, int Count) {
        const int R = Row(Header);
        QList<int> L;
        for (int I = 1; I <= Count && R >= 0 && R + I < Grid()->RowCount(); ++I)
            L << InspRowCode(InspRowDataText(Grid(), R + I));
        return L;
    };
    Select({"Label1"});
    for (int Header : {111, 241, 251}) {
        ASSERT_GE(Row(Header), 0);
        EXPECT_EQ(Grid()->ExpandableRows().RowStatus(Row(Header)), ersCollapsed) << Header;
    }
    // The first and the last child of the three groups stand for the rest. The children of the
    // highlight font carry the font's codes plus 1000, so 242 becomes 1242.
    for (int Child : {112, 118, 242, 249, 1242, 1249})
        EXPECT_EQ(Row(Child), -1) << Child;
    // The mark between bar and slash describes the group: "+8" is a collapsed header with eight
    // children. Once the highlight font is open, its header reads "-7", seven children and
    // expanded.
    EXPECT_TRUE(InspRowDataText(Grid(), Row(241)) == QLatin1String("property-font|+8/241"));

    // The flags are read when rows are built, so Label1 has to be selected again before its
    // children appear.
    Model->FrameExpanded = Model->FontExpanded = Model->HiFontExpanded = true;
    Model->BrushExpanded = Model->PenExpanded = true;
    Select({"Label1"});
    EXPECT_EQ(Below(111, 7), (QList<int>{112, 113, 114, 115, 116, 117, 118}));
    EXPECT_EQ(Below(241, 8), (QList<int>{242, 243, 244, 245, 246, 247, 248, 249}));
    // The highlight font has seven children where the font has eight: there is no 1243 to match
    // 243.
    EXPECT_EQ(Below(251, 7), (QList<int>{1242, 1244, 1245, 1246, 1247, 1248, 1249}));
    EXPECT_EQ(InspRowDataText(Grid(), Row(251)), QStringLiteral("property-highlight-font|-7/251"));
    EXPECT_EQ(InspRowDataText(Grid(), Row(1246)), QStringLiteral("property-font/1246"));
    for (int Header : {111, 241, 251})
        EXPECT_EQ(Grid()->ExpandableRows().RowStatus(Row(Header)), ersExpanded) << Header;
    Select({"Shape1"});
    EXPECT_EQ(Below(224, 4), (QList<int>{228, 227, 226, 225}));
    EXPECT_EQ(Below(221, 2), (QList<int>{222, 223}));
    // The grid's own collapse takes the children out; GetRow no longer finds them.
    Grid()->ExpandableRows().CollapseRow(Row(224));
    EXPECT_EQ(Row(227), -1);
    EXPECT_EQ(Row(225), -1);
    // A code text with a leading zero finds nothing.
    EXPECT_EQ(Model->GetRow(QStringLiteral("0131")), -1);
}

TEST_F(Inspector, CaptionsSortedInEnglish)
{
    AddEveryKind();
    Open();
    // Codes is compared unsorted here, so the position of every row counts. With the groups closed
    // the eleven captions stand in plain alphabetical order.
    Select({"Shape1"});
    // Brush, Height, Hyperlink, Left, Name, Pen, Print script, Shape, Top, Visible, Width.
    EXPECT_EQ(Codes(), (QList<int>{221, 131, 142, 132, 102, 224, 161, 229, 133, 141, 134}));
    Model->BrushExpanded = Model->PenExpanded = true;
    Select({"Shape1"});
    // The children stay below their headers whatever their captions.
    EXPECT_EQ(Codes(), (QList<int>{221, 222, 223, 131, 142, 132, 102, 224, 228, 227, 226, 225, 161, 229, 133, 141, 134}));
}

// Under a German locale with the German pack the captions sort by German collation ("Höhe"
// among the H words).
KM_CHILD_TEST_F(Inspector, CaptionsSortedInGerman)
{
    qint32 German = 2;
    ASSERT_TRUE(LoadLanguagePack(false, German));
    // Checks a known German caption before the order is tested. Without the pack in effect, the
    // order further down would fail for a reason that has nothing to do with sorting.
    ASSERT_EQ(GetLangStr(40161), QStringLiteral("Druckskript"));
    AddEveryKind();
    Open();
    Select({"Shape1"});
    // Breite, Druckskript, Form, Höhe, Hyperlink, Links, Name, Oben, Pinsel, Sichtbar, Stift.
    EXPECT_EQ(Codes(), (QList<int>{134, 161, 229, 131, 142, 132, 102, 133, 221, 141, 224}));
    // Rows count from 0, so row 3 is the fourth entry of the list above, code 131. This ties the
    // code to the German caption actually shown.
    EXPECT_EQ(Grid()->Cells(0, 3), QStringLiteral("Höhe"));
    // The parent test looks for this text in the output. It shows that the body ran to its end;
    // failed expectations do not prevent the print, so the parent checks the exit code as well.
    std::printf("german-order-checked\n");
}

TEST(InspectorLocale, CaptionsSortedInGerman)
{
    KM_REQUIRE_LOCALE("de_DE.UTF-8");
    // The program starts itself again with just the child test, so the German locale and language
    // pack stay out of the other tests of this process.
    const kmtest::ProcessResult Child = kmtest::RunSelfUnderLocale(
        "de_DE.UTF-8", QStringLiteral("Inspector.CaptionsSortedInGerman"),
        {kmtest::ChildEnv("Inspector", "CaptionsSortedInGerman")});
    ASSERT_TRUE(Child.started);
    // Exit code and marker are both needed: a run in which no test was executed could also end
    // with 0, and a run with failed expectations could still print the marker.
    EXPECT_EQ(Child.exitCode, 0) << Child.out.toStdString();
    EXPECT_TRUE(Child.out.contains("german-order-checked")) << Child.out.toStdString();
}

// --- What they show ---------------------------------------------------------------------------

TEST_F(Inspector, ValuesOnTheInvoicesTemplate)
{
    Report.LoadFromFile(apptest::ExampleReport("invoices.dtt"));
    // This picture is given a name but no image, so that row 202 can be checked further down for a
    // picture without content. It is added before Open, as part of the report that the inspector
    // then works on.
    auto* Pic = new TKMImage(Report.Bands(biPageHeader));
    Pic->SetName(QStringLiteral("Logo"));
    Open();
    Model->FontExpanded = true;

    Select({"Label2"});
    const TKMLabel* L2 = Obj<TKMLabel>("Label2");
    EXPECT_EQ(Value(102), QStringLiteral("Label2"));
    EXPECT_EQ(Value(246), QStringLiteral("Arial"));
    EXPECT_EQ(Value(247), QStringLiteral("14"));
    EXPECT_EQ(Value(242), QStringLiteral("Yes"));
    EXPECT_EQ(Value(245), QStringLiteral("No"));
    EXPECT_EQ(Value(243), QStringLiteral("Default"));
    EXPECT_EQ(Value(244), QStringLiteral("#000000"));
    EXPECT_EQ(Value(131), QStringLiteral("7.00"));
    EXPECT_EQ(Value(134), QStringLiteral("100.00"));
    // The expected text comes from the object itself, rounded to two decimals as the row shows it,
    // so the check does not depend on where the template puts the label.
    EXPECT_EQ(Value(133), Format(QStringLiteral("%.2f"), {double(L2->TopMM())}));
    EXPECT_EQ(Value(301), QStringLiteral("Kestrimund Handel GmbH"));
    EXPECT_EQ(Value(191), GetLangStr(40484));
    EXPECT_EQ(Value(241), QString()) << "a group header shows no value";
    Select({"Label4"});
    EXPECT_EQ(Value(191), GetLangStr(40482));

    // Two labels: the common font name, an empty size and bold.
    Select({"Label2", "Label3"});
    EXPECT_EQ(Value(246), QStringLiteral("Arial"));
    EXPECT_EQ(Value(247), QString());
    EXPECT_EQ(Value(242), QString());
    // The heights of the two labels differ, so the cell is empty, while the width they share,
    // 100.00, is still shown.
    EXPECT_EQ(Value(131), QString());
    EXPECT_EQ(Value(134), QStringLiteral("100.00"));
    // Font names differing in letter case only are different.
    Report.UnloadBuilder();
    Obj<TKMLabel>("Label3")->SetFontName(QStringLiteral("ARIAL"));
    Report.LoadBuilder();
    // With -1 the model reads the values of all rows again. The selection has not changed, so the
    // cell would otherwise still show the common name from before.
    Model->GetPropString(-1);
    EXPECT_EQ(Value(246), QString());

    SelectObjects(QList<TKMPrintable*>{Report.Bands(biData)});
    EXPECT_EQ(Value(51), QStringLiteral("No"));
    EXPECT_EQ(Value(131), Format(QStringLiteral("%.2f"), {double(Report.Bands(biData)->HeightMM())}));

    // The page is selected, the margins are opened, and the page is selected again, because rows
    // 35 to 38 come in when the rows are rebuilt.
    SelectNode(2);
    Model->MarginsExpanded = true;
    SelectNode(2);
    for (int C : {35, 36, 37, 38})
        EXPECT_EQ(Value(C), QStringLiteral("14.00")) << C;
    EXPECT_EQ(Value(39), GetLangStr(40084));
    EXPECT_EQ(Value(32), QString::number(Report.PageOptions()->ColumnCount()));

    SelectNode(0);
    EXPECT_EQ(Value(13), GetLangStr(40428));
    EXPECT_EQ(Value(12), QStringLiteral("Invoices"));
    EXPECT_EQ(Value(11), QStringLiteral("Text"));
    EXPECT_EQ(Value(2), QStringLiteral("dataset_field_val(1, 'order_no')"));
    EXPECT_EQ(Value(5), QStringLiteral("No"));
    // Called with -1, GetPropString refills the rows and returns the text of the last one.
    EXPECT_EQ(Model->GetPropString(-1), Grid()->Cells(1, Grid()->RowCount() - 1));

    Select({"Logo"});
    EXPECT_EQ(Value(202), GetLangStr(40428));
    // Guards the comparison before it: were the language text empty, an empty cell would match it
    // and prove nothing.
    EXPECT_FALSE(GetLangStr(40428).isEmpty());
}

// --- Applying ---------------------------------------------------------------------------------

TEST_F(Inspector, YesNoRowsTakeAnyLeadingPart)
{
    Report.LoadFromFile(apptest::ExampleReport("invoices.dtt"));
    Open();
    Model->FontExpanded = true;
    Select({"Label3"});
    TKMLabel* L = Obj<TKMLabel>("Label3");
    const struct {
        const char* Typed;
        bool Bold;
    } Cases[] = {{"y", true}, {"nope", false}, {"YES", true}, {"  ye ", true}, {"yE", false}, {"Y", true}, {"", false}};
    for (const auto& C : Cases) {
        Set(242, QLatin1String(C.Typed));
        EXPECT_EQ(L->FontBold(), C.Bold) << C.Typed;
        // Set leaves the typed text in the cell, so this also shows that the model replaces it by
        // the full word: after "y" the row reads "Yes". Text that is no word for yes, such as
        // "nope" or nothing at all, counts as no.
        EXPECT_EQ(Value(242), YesNoText(C.Bold)) << C.Typed;
    }
    // Alignment by leading part, shown with its full text.
    Set(191, QStringLiteral("cEN"));
    // The object stores the alignment as a number, here 2, while the row shows and accepts its
    // text.
    EXPECT_EQ(L->Align(), 2);
    EXPECT_EQ(Value(191), GetLangStr(40483));
}

TEST_F(Inspector, EmptyValuesOnSeveralObjects)
{
    Report.LoadFromFile(apptest::ExampleReport("invoices.dtt"));
    // The three objects get the same mask and hyperlink before the edits, so the rows show a
    // common value and clearing a cell is a real change.
    for (const char* N : {"DBText3", "DBText4", "DBText5"}) {
        auto* T = qobject_cast<TKMDBText*>(Report.FindComponentByName(QLatin1String(N)));
        ASSERT_NE(T, nullptr);
        T->SetMask(QStringLiteral("#,##0.00"));
        T->SetHyperLink(QStringLiteral("https://example.org/"));
    }
    Open();
    Select({"DBText3", "DBText4", "DBText5"});
    EXPECT_EQ(Value(197), QStringLiteral("#,##0.00"));
    const qsizetype Before = Steps();
    // For several objects an empty cell can also mean that their values differ. An emptied
    // hyperlink is therefore left unapplied, whereas the emptied mask below is taken for all three
    // objects.
    Set(142, QString());
    EXPECT_EQ(Steps(), Before) << "an empty hyperlink is not applied to several objects";
    Set(197, QString());
    EXPECT_EQ(Steps(), Before + 1);
    for (const char* N : {"DBText3", "DBText4", "DBText5"}) {
        EXPECT_EQ(Obj<TKMDBText>(N)->Mask(), QString()) << N;
        EXPECT_EQ(Obj<TKMDBText>(N)->HyperLink(), QStringLiteral("https://example.org/")) << N;
    }
    // One undo has to bring the mask back, since clearing it on three objects made a single step.
    // The object in the middle is checked.
    Report.Undo();
    EXPECT_EQ(Obj<TKMDBText>("DBText4")->Mask(), QStringLiteral("#,##0.00"));
}

TEST_F(Inspector, BrushRulesOfShapes)
{
    AddEveryKind();
    // Red and White both start with brush style 1 and differ only in colour. They show that the
    // effect of a new colour depends on the old one.
    auto* Red = new TKMShape(Report.Bands(biData));
    Red->SetName(QStringLiteral("Red"));
    Red->SetBrushStyle(1);
    Red->SetBackgroundColor(QStringLiteral("#FF0000"));
    auto* White = new TKMShape(Report.Bands(biData));
    White->SetName(QStringLiteral("White"));
    White->SetBrushStyle(1);
    White->SetBackgroundColor(QStringLiteral("#FFFFFF"));
    Open();
    Model->BrushExpanded = true;
    TKMShape* S = Obj<TKMShape>("Shape1");
    S->SetBackgroundColor(QStringLiteral("#00FF00"));
    // The colour set just above must not count as an undo step, so the list is emptied and Steps
    // can be compared with 1 directly.
    Report.UndoRedoManager()->Clear();
    Select({"Shape1"});
    // Choosing style 1 also turns the colour white: the green #00FF00 becomes #FFFFFF. Both
    // changes belong to the one edit, so one undo restores style 0 and the green.
    Set(223, BrushStyleToStr(1));
    EXPECT_EQ(S->BrushStyle(), 1);
    EXPECT_EQ(S->BackgroundColor(), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(Steps(), 1) << "style and colour are one step";
    EXPECT_EQ(Value(222), QStringLiteral("#FFFFFF")) << "the colour row is refreshed";
    Report.Undo();
    EXPECT_EQ(S->BrushStyle(), 0);
    EXPECT_EQ(S->BackgroundColor(), QStringLiteral("#00FF00"));

    Select({"Red"});
    // Red had style 1 with a colour other than white, and a new colour moves it to style 0. White,
    // which had style 1 with #FFFFFF, keeps style 1 after the same edit.
    Set(222, QStringLiteral("#0000FF"));
    EXPECT_EQ(Red->BackgroundColor(), QStringLiteral("#0000FF"));
    EXPECT_EQ(Red->BrushStyle(), 0);
    EXPECT_EQ(Value(223), BrushStyleToStr(0));
    Select({"White"});
    Set(222, QStringLiteral("#0000FF"));
    EXPECT_EQ(White->BrushStyle(), 1);
}

TEST_F(Inspector, OneEditOnFiveObjectsIsOneStepWithOneMoreChange)
{
    Report.LoadFromFile(apptest::ExampleReport("invoices.dtt"));
    Open();
    Model->FontExpanded = true;
    int NilChanges = 0, Changes = 0;
    // Counts all change events, and separately those without a sender. The latter mark the end of
    // an edit on objects as a whole.
    Report.OnChange = [&](QObject* Sender) {
        ++Changes;
        NilChanges += Sender == nullptr;
    };
    Select({"Label5", "Label6", "Label7", "Label8", "Label9"});
    const qsizetype Before = Steps();
    Set(247, QStringLiteral("11"));
    EXPECT_EQ(Steps(), Before + 1);
    EXPECT_EQ(NilChanges, 1);
    // Five labels changing at least once and the one event without a sender make 6. More are
    // allowed, since an object may report more than one change.
    EXPECT_GE(Changes, 6);
    for (const char* N : {"Label5", "Label6", "Label7", "Label8", "Label9"})
        EXPECT_EQ(Obj<TKMLabel>(N)->FontSize(), 11) << N;
    EXPECT_EQ(Value(247), QStringLiteral("11"));
    Report.Undo();
    // Only the return from 11 is checked, not the former size; this relies on Label5 not having
    // had size 11 in the template.
    EXPECT_NE(Obj<TKMLabel>("Label5")->FontSize(), 11);

    // The report's rows: one step per call, no change event of their own.
    SelectNode(0);
    NilChanges = 0;
    const qsizetype Before2 = Steps();
    Set(10, QStringLiteral("Someone Else"));
    EXPECT_EQ(Report.ReportOptions()->Author(), QStringLiteral("Someone Else"));
    EXPECT_EQ(Steps(), Before2 + 1);
    EXPECT_EQ(NilChanges, 0);
    // The row takes the name of the mode in any letter case as well as the text it displays:
    // "dpmvert" is stored as dpmVert and shown as its description, and "One-sided" below leads to
    // dpmSimplex.
    Set(13, QStringLiteral("dpmvert"));
    EXPECT_EQ(Report.ReportOptions()->DuplexMode(), dpmVert);
    EXPECT_EQ(Value(13), QStringLiteral("Two-sided, turned on the long edge"));
    Set(13, QStringLiteral("One-sided"));
    EXPECT_EQ(Report.ReportOptions()->DuplexMode(), dpmSimplex);
    Set(11, QStringLiteral("Binary"));
    EXPECT_EQ(Report.ReportOptions()->Format(), rfBinary);
    EXPECT_EQ(Value(11), QStringLiteral("Binary"));
    SelectNode(2);
    // The beginning of the orientation's text is enough, and the row then shows the whole text.
    Set(39, QStringLiteral("land"));
    EXPECT_TRUE(Report.PageOptions()->Landscape());
    EXPECT_EQ(Value(39), GetLangStr(40085));
}

TEST_F(Inspector, RenamesAreChecked)
{
    Report.LoadFromFile(apptest::ExampleReport("invoices.dtt"));
    Open();
    Select({"Label3"});
    const qsizetype Before = Steps();
    // A name starting with a digit and one containing a space get the same message; a name already
    // in use gets another that quotes it. After a refusal the cell must show Label3 again, because
    // Set had written the bad name into it.
    EXPECT_EQ(Refused(102, QStringLiteral("1abc")), GetLangStr(39));
    EXPECT_EQ(Value(102), QStringLiteral("Label3"));
    EXPECT_EQ(Refused(102, QStringLiteral("Label2")), Format(GetLangStr(40), {QStringLiteral("Label2")}));
    EXPECT_EQ(Value(102), QStringLiteral("Label3"));
    EXPECT_EQ(Refused(102, QStringLiteral("Two words")), GetLangStr(39));
    EXPECT_EQ(Steps(), Before);
    EXPECT_NE(Report.FindComponentByName(QStringLiteral("Label3")), nullptr);

    int Tree = 0;
    // The hook is set after the refused names, so the count covers the successful rename alone:
    // the tree is updated exactly once.
    Model->Hooks.UpdateTree = [&Tree] { ++Tree; };
    Set(102, QStringLiteral("Slogan"));
    EXPECT_EQ(Steps(), Before + 1);
    EXPECT_EQ(Tree, 1);
    EXPECT_EQ(Obj("Slogan")->Name(), QStringLiteral("Slogan"));
    EXPECT_EQ(Box->SelectedObjects(), QList<TKMPrintable*>{Obj("Slogan")}) << "selected again after the rename";
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("renamed.dtt"));
    Report.SaveToFile(File);
    const QByteArray Saved = apptest::FileBytes(File);
    EXPECT_TRUE(Saved.contains("object Slogan: TKMLabel"));
    // The word before the name and the colon after it make the match exact, so an object such as
    // Label13 cannot trigger it.
    EXPECT_FALSE(Saved.contains("object Label3:"));
}

// Numbers outside their range are refused like a bad name: the row shows the old value and
// nothing of the report changes.
TEST_F(Inspector, NumbersOutOfRangeAreRefused)
{
    Report.LoadFromFile(apptest::ExampleReport("invoices.dtt"));
    Open();
    // Rows 247, 36 and 118 are children of groups. With their groups closed they would have no
    // row, and there would be nothing to type the values into.
    Model->FontExpanded = Model->MarginsExpanded = Model->FrameExpanded = true;
    const qint32 FontSize = Obj<TKMLabel>("Label3")->FontSize();
    // Clears the flag once before all the cases, so a single refused value that touched the report
    // would show in the Modified check.
    Report.SetModified(false);
    struct TCase {
        int Node;   // 0 report, 2 page, 3 Label3
        int Code;
        const char* Typed;
    };
    // The cases cover numbers below and above the range, text that is no number, and names that
    // are no known mode or format. The margins "500" and "200" are too large, while 20.5 in the
    // same row is accepted at the end.
    const TCase Cases[] = {
        {2, 32, "0"},      {2, 32, "-1"},    {3, 247, "-3"},  {3, 247, "0"},      {0, 7, "0"},
        {2, 36, "500"},    {2, 36, "200"},   {2, 35, "-1"},   {2, 40, "-5"},      {3, 118, "1000"},
        {3, 247, "ten"},   {3, 132, "1e9"},  {3, 134, "-4"},  {0, 13, "dpmSide"}, {0, 11, "rfXml"},
    };
    int Moved = -1;
    // Records the row the model asks to go to. After a refusal it must be the row of the refused
    // value, so that the user lands where the correction is needed.
    Model->Hooks.MoveToRow = [&Moved](qint32 R) { Moved = R; };
    for (const TCase& C : Cases) {
        if (C.Node < 3)
            SelectNode(C.Node);
        else
            Select({"Label3"});
        const QString Old = Value(C.Code);
        const qsizetype Before = Steps();
        const QString Message = Refused(C.Code, QLatin1String(C.Typed));
        EXPECT_FALSE(Message.isEmpty()) << C.Code << " " << C.Typed;
        EXPECT_EQ(Value(C.Code), Old) << C.Code << " " << C.Typed;
        EXPECT_EQ(Moved, Row(C.Code));
        EXPECT_EQ(Steps(), Before);
        EXPECT_FALSE(Report.Modified()) << C.Code << " " << C.Typed;
    }
    EXPECT_EQ(Report.PageOptions()->ColumnCount(), 1);
    EXPECT_EQ(Report.ReportOptions()->PrinterCopies(), 1);
    EXPECT_EQ(Obj<TKMLabel>("Label3")->FontSize(), FontSize);
    EXPECT_FLOAT_EQ(Report.PageOptions()->LeftMarginMM(), 14.0f);
    // In range they are taken.
    SelectNode(2);
    Set(32, QStringLiteral("2"));
    EXPECT_EQ(Report.PageOptions()->ColumnCount(), 2);
    Set(36, QStringLiteral("20.5"));
    EXPECT_FLOAT_EQ(Report.PageOptions()->LeftMarginMM(), 20.5f);
    // Cancelling after the value was taken must not bring back the former margin: the row shows
    // what the report now holds, 20.5 with two decimals.
    Model->Cancelling(Row(36));
    EXPECT_EQ(Value(36), QStringLiteral("20.50"));
}

// A value refused at the second object leaves no undo step and the first object as it was.
TEST_F(Inspector, AFailedEditLeavesNothingBehind)
{
    Report.LoadFromFile(apptest::ExampleReport("invoices.dtt"));
    Open();
    Select({"Label5"});
    // The row number is taken while one object is selected. The second object is then added in the
    // box without rebuilding the rows, so the name row, which several objects do not get, is still
    // there to be applied.
    const int NameRow = Row(102);
    ASSERT_GE(NameRow, 0);
    // The rows of one object, then a second one selected: both are renamed in turn.
    Box->SelectReportObject(Obj("Label6"), true);
    ASSERT_EQ(Box->SelectedObjects().size(), 2);
    const qsizetype Before = Steps();
    // Label5 can take the name Fresh, but for Label6 it is then already in use, which raises the
    // exception halfway. The first rename has to be rolled back as well.
    EXPECT_THROW(Model->ApplyRowValue(NameRow, QStringLiteral("Fresh")), Exception);
    EXPECT_EQ(Steps(), Before);
    EXPECT_EQ(Report.FindComponentByName(QStringLiteral("Fresh")), nullptr);
    EXPECT_NE(Report.FindComponentByName(QStringLiteral("Label5")), nullptr);
    EXPECT_NE(Report.FindComponentByName(QStringLiteral("Label6")), nullptr);
    // A transaction left open by the exception would swallow the steps of later edits.
    EXPECT_FALSE(Report.UndoRedoManager()->InTransaction());
}

TEST_F(Inspector, GeometryOfLabelsAndColumns)
{
    Report.LoadFromFile(apptest::ExampleReport("invoices.dtt"));
    Open();
    TKMLabel* L = Obj<TKMLabel>("Label13");
    // Label13 belongs to the columns, so moving it by hand ends them. The undo list is cleared
    // after switching them on, which allows the step count to be compared with 1.
    Report.ReportOptions()->SetEnableColumns(true);
    Report.UndoRedoManager()->Clear();
    Select({"Label13"});
    Set(132, QStringLiteral("33.5"));
    EXPECT_NEAR(L->LeftMM(), 33.5, 0.01);
    EXPECT_EQ(Value(132), QStringLiteral("33.50"));
    EXPECT_FALSE(Report.ReportOptions()->EnableColumns()) << "a column object moved";
    EXPECT_EQ(Steps(), 1) << "the move and the end of the columns are one step";
    Report.Undo();
    EXPECT_TRUE(Report.ReportOptions()->EnableColumns());

    // An automatically sized label ignores a height but fits its new text.
    Report.UnloadBuilder();
    L->SetAutoSize(true);
    L->AdjustBounds(nullptr, L->Text(), true);
    Report.LoadBuilder();
    Select({"Label13"});
    const int H = L->HeightPix();
    // The height is accepted without an error but has no effect while the label sizes itself. A
    // longer text in row 301 does change the width.
    Set(131, QStringLiteral("40"));
    EXPECT_EQ(L->HeightPix(), H);
    const int W = L->WidthPix();
    Set(301, L->Text() + QStringLiteral(" and a much longer text than before"));
    EXPECT_GT(L->WidthPix(), W);
}

TEST_F(Inspector, HiddenRowsOfCollapsedGroups)
{
    Report.LoadFromFile(apptest::ExampleReport("invoices.dtt"));
    Open();
    Select({"Label3", "Label5"});
    const int FontRow = Row(241);
    ASSERT_GE(FontRow, 0);
    ASSERT_EQ(Grid()->ExpandableRows().RowStatus(FontRow), ersCollapsed);
    const int RowsBefore = Grid()->RowCount();
    // The bold row 242 has no row of its own while the font group is closed, so the value is
    // applied through the header's row and the child's code. The group must stay closed and the
    // row count unchanged.
    Model->ApplyHiddenRowValue(FontRow, QStringLiteral("242"), YesNoText(true));
    EXPECT_TRUE(Obj<TKMLabel>("Label3")->FontBold());
    EXPECT_TRUE(Obj<TKMLabel>("Label5")->FontBold());
    EXPECT_EQ(Grid()->ExpandableRows().RowStatus(FontRow), ersCollapsed);
    EXPECT_EQ(Grid()->RowCount(), RowsBefore);
    // Nothing selected: nothing happens.
    Box->DeSelectAll();
    // Passes the opposite value with no object selected. Label3 staying bold proves that the
    // earlier selection is not edited.
    Model->ApplyHiddenRowValue(FontRow, QStringLiteral("242"), YesNoText(false));
    EXPECT_TRUE(Obj<TKMLabel>("Label3")->FontBold());
}

// The decimal comma of the user's locale: run in children under de_DE and en_US.
KM_CHILD_TEST_F(Inspector, LeftInTheUsersLocale)
{
    Report.LoadFromFile(apptest::ExampleReport("invoices.dtt"));
    Open();
    Select({"Label3"});
    TKMLabel* L = Obj<TKMLabel>("Label3");
    const float Old = L->LeftMM();
    const qsizetype Before = Steps();
    const QString Message = Refused(132, QStringLiteral(" 12,5 "));
    // One body covers both outcomes. With a decimal comma " 12,5 " is read as 12.5 in spite of the
    // spaces around it; with a decimal point it is refused and the label stays where it was.
    if (UserFormatSettings().DecimalSeparator == QLatin1Char(',')) {
        EXPECT_TRUE(Message.isEmpty()) << Message.toStdString();
        EXPECT_NEAR(L->LeftMM(), 12.5, 0.01);
        EXPECT_EQ(Value(132), QStringLiteral("12,50"));
        EXPECT_EQ(Steps(), Before + 1);
        std::printf("decimal-comma-moved\n");
    } else {
        EXPECT_FALSE(Message.isEmpty());
        EXPECT_FLOAT_EQ(L->LeftMM(), Old);
        EXPECT_EQ(Steps(), Before);
        std::printf("decimal-point-refused\n");
    }
}

TEST(InspectorLocale, LeftTypedWithADecimalComma)
{
    // Each locale is paired with the marker of the branch it must reach. The exit code alone would
    // not tell a German run from one that fell back to the decimal point, since both branches can
    // pass.
    struct {
        const char* Locale;
        const char* Marker;
    } const Cases[] = {{"de_DE.UTF-8", "decimal-comma-moved"}, {"C.UTF-8", "decimal-point-refused"}};
    for (const auto& C : Cases) {
        KM_REQUIRE_LOCALE(C.Locale);
        const kmtest::ProcessResult Child = kmtest::RunSelfUnderLocale(
            C.Locale, QStringLiteral("Inspector.LeftInTheUsersLocale"), {kmtest::ChildEnv("Inspector", "LeftInTheUsersLocale")});
        ASSERT_TRUE(Child.started);
        EXPECT_EQ(Child.exitCode, 0) << Child.out.toStdString();
        EXPECT_TRUE(Child.out.contains(C.Marker)) << C.Locale << ": " << Child.out.toStdString();
    }
}

// A group opened in the grid stays open for the next selection that has it, and its rows show
// their values; closing it closes it for the next selection too.
TEST_F(Inspector, OpeningAGroupInTheGridIsKept)
{
    Report.LoadFromFile(apptest::ExampleReport("invoices.dtt"));
    Open();
    Select({"Label2"});
    ASSERT_EQ(Row(246), -1);
    // Opens the group through the grid and not through the model's flag. The flag has to follow,
    // because it decides whether the next selection gets the child rows.
    Grid()->ExpandableRows().ExpandRow(Row(241));
    EXPECT_TRUE(Model->FontExpanded);
    EXPECT_EQ(Value(246), QStringLiteral("Arial"));
    // Code 246 is the fifth child after 242 to 245, hence five rows below the header.
    EXPECT_EQ(Row(246), Row(241) + 5);
    Select({"Label4"});
    EXPECT_EQ(Value(247), QStringLiteral("16"));
    Grid()->ExpandableRows().CollapseRow(Row(241));
    EXPECT_FALSE(Model->FontExpanded);
    Select({"Label2"});
    EXPECT_EQ(Row(246), -1);
}

// Hiding an object tells the tree which state picture its node shows.
TEST_F(Inspector, VisibilityReachesTheTree)
{
    Report.LoadFromFile(apptest::ExampleReport("invoices.dtt"));
    Open();
    // Collects name and state in the order of the calls, so the comparison below also proves one
    // call per hidden object, in selection order, with state 1.
    QList<std::pair<QString, int>> States;
    Model->Hooks.SetTreeStateImage = [&States](TKMPrintable* O, qint32 State) { States.append({O->Name(), State}); };
    Select({"Label2", "Label3"});
    Set(141, QStringLiteral("n"));
    EXPECT_FALSE(Obj("Label2")->Visible());
    EXPECT_FALSE(Obj("Label3")->Visible());
    EXPECT_EQ(States, (QList<std::pair<QString, int>>{{QStringLiteral("Label2"), 1}, {QStringLiteral("Label3"), 1}}));
    EXPECT_EQ(Value(141), QStringLiteral("No"));
    Report.Undo();
    EXPECT_TRUE(Obj("Label2")->Visible());
}
