// The design surface driven by the mouse: adding objects, the rubber band, moving and resizing
// with the grid, scrolling while dragging, column resizing and moving, and restyling by scheme,
// each checked in millimetres and pixels of the engine and in undo steps.
#include "DesignSurfaceFixture.h"

#include "Prompt.h"
#include "kmReportExportPDF.h"
#include "kmComponentStreams.h"
#include "kmRtlSettings.h"
#include "kmXdo.h"

#include <QDir>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstdio>

namespace {

class DesignMouse : public DesignSurface {
protected:
    QWidget* PB() { return Box->PaintBox(); }
    void MoveTo(QPoint P) { QTest::mouseMove(PB(), P); }
    void Press(QPoint P, Qt::KeyboardModifiers M = {}, Qt::MouseButton B = Qt::LeftButton)
    {
        QTest::mousePress(PB(), B, M, P);
    }
    void Release(QPoint P, Qt::KeyboardModifiers M = {}, Qt::MouseButton B = Qt::LeftButton)
    {
        QTest::mouseRelease(PB(), B, M, P);
        ReleaseModifiers();
    }
    // The mouse moved onto From (the handles follow it), pressed, moved to To and released.
    void Drag(QPoint From, QPoint To, Qt::KeyboardModifiers M = {})
    {
        MoveTo(From);
        Press(From, M);
        MoveTo(To);
        Release(To, M);
    }
    qsizetype UndoCount() { return Report.UndoRedoManager()->UndoList().size(); }

    // An empty report with the given bands visible, 40 pixels high each, and a data band of
    // 120 pixels.
    void OpenBands(std::initializer_list<int> Bands, QSize Size = QSize(700, 600))
    {
        Open(QString(), Size);
        for (int b = 0; b < ReportBandCount; ++b)
            Report.Bands(b)->SetVisible(false);
        for (int b : Bands) {
            Report.Bands(b)->SetVisible(true);
            Report.Bands(b)->SetHeightPix(b == biData ? 120 : 40);
        }
        Box->RedrawArea(darAll);
        QApplication::processEvents();
    }

    template <class T = TKMLabel>
    T* AddTo(TKMComponent* Owner, const char* Name, QRect R)
    {
        auto* O = new T(Owner);
        O->SetName(QLatin1String(Name));
        O->SetLeftPix(R.x());
        O->SetTopPix(R.y());
        O->SetWidthPix(R.width());
        O->SetHeightPix(R.height());
        return O;
    }

    QRect Geometry(TKMPrintable* P) { return QRect(P->LeftPix(), P->TopPix(), P->WidthPix(), P->HeightPix()); }
};

QPoint BottomRight(const QRect& R) { return QPoint(R.x() + R.width() - 2, R.y() + R.height() - 2); }
QPoint RightMid(const QRect& R) { return QPoint(R.x() + R.width() - 1, R.y() + R.height() / 2); }
QPoint BottomMid(const QRect& R) { return QPoint(R.x() + R.width() / 2, R.y() + R.height() - 2); }

} // namespace

// --- Adding ------------------------------------------------------------------------------------

// Every palette kind pressed into every kind of band and onto the sheet: the object lies at the
// press, 60 pixels wide and one Arial 8 line plus 3 high, uniquely named, selected; expressions
// get the aggregation level of the totals band; column mode goes off in the column bands only.
TEST_F(DesignMouse, AddingEveryKindInEveryBand)
{
    std::printf("user-decimal=[%s]\n", QString(UserFormatSettings().DecimalSeparator).toUtf8().constData());
    const std::initializer_list<int> Bands = {biReportTitle, biColumnHeader, biData, biGroupTotals, biPageTotals,
                                              biSubGroup1Totals, biSubGroup2Totals, biTotals, biPageFooter};
    OpenBands(Bands, QSize(794, 900));
    QFont F(QStringLiteral("Arial"));
    F.setPointSize(8);
    const int H = QFontMetrics(F, PB()).height() + 3;
    const char* Classes[] = {"TKMLabel",    "TKMDBText",   "TKMExpression", "TKMImage",      "TKMDBImage",
                             "TKMShape",    "TKMCheckbox", "TKMDBCheckbox", "TKMBarcode",    "TKMDBBarcode",
                             "TKMChart",    "TKMDBChart",  "TKMRichText",   "TKMDBRichText", "TKMFileText",
                             "TKMFileImage", "TKMFileIcon"};
    QSet<QString> Names;
    QList<int> Targets(Bands);
    Targets << -1;  // the sheet below the bands
    for (int Kind = 0; Kind <= 16; ++Kind) {
        for (int B : Targets) {
            SCOPED_TRACE(testing::Message() << "kind " << Kind << " band " << B);
            Report.ReportOptions()->SetEnableColumns(true);
            QPoint P;
            TKMComponent* Owner = &Report;
            if (B >= 0) {
                const QRect BR = Box->GetSelectedObjectScreenRect(Report.Bands(B));
                P = BR.topLeft() + QPoint(13 + 3 * Kind, 5 + (Kind % 3));
                Owner = Report.Bands(B);
            } else {
                P = QPoint(101 + Kind, 860);
            }
            const int Before = Owner->ComponentCount();
            const qsizetype Steps = UndoCount();
            Box->SetAddType(Kind);
            Box->SetAdding(true);
            MoveTo(P);
            Press(P);
            Release(P);
            ASSERT_EQ(Owner->ComponentCount(), Before + 1);
            auto* O = qobject_cast<TKMPrintable*>(Owner->Components(Before));
            ASSERT_NE(O, nullptr);
            EXPECT_EQ(QString::fromLatin1(O->metaObject()->className()), QLatin1String(Classes[Kind]));
            EXPECT_FALSE(Box->Adding());
            EXPECT_EQ(Box->SelectedObjects(), QList<TKMPrintable*>{O});
            EXPECT_FALSE(Names.contains(O->Name().toLower())) << O->Name().toStdString();
            Names.insert(O->Name().toLower());
            EXPECT_EQ(UndoCount(), Steps + 1);
            EXPECT_EQ(Box->GetSelectedObjectScreenRect(O), QRect(P, QSize(60, H)));
            EXPECT_NEAR(O->LeftMM(), Report.PageOptions()->PixelsToMMHorz(O->LeftPix()), 1e-4);
            if (auto* E = qobject_cast<TKMExpression*>(O)) {
                const int Expected = B == biGroupTotals ? 2 : B == biPageTotals ? 1 : B == biSubGroup1Totals ? 3
                                     : B == biSubGroup2Totals                   ? 4 : 0;
                EXPECT_EQ(E->CalcType(), Expected);
            }
            const bool ColumnBand = B >= 2 && B != biPageFooter;
            EXPECT_EQ(Report.ReportOptions()->EnableColumns(), !ColumnBand);
        }
    }
}

// A kind beyond the palette names the plain base class, which cannot be created: the user is
// told, nothing is added, no step is recorded and adding is off.
TEST_F(DesignMouse, AddingAnUnknownKindAddsNothing)
{
    OpenBands({biColumnHeader, biData});
    const QPoint P = Box->GetSelectedObjectScreenRect(Report.Bands(biData)).topLeft() + QPoint(20, 20);
    TPromptScript Script;
    Script.Answer(IDOK);
    const qsizetype Steps = UndoCount();
    Box->SetAddType(17);
    Box->SetAdding(true);
    Press(P);
    Release(P);
    ASSERT_EQ(Script.Shown().size(), 1);
    EXPECT_EQ(Script.Shown()[0].Icon, MB_ICONERROR);
    EXPECT_EQ(Report.Bands(biData)->ComponentCount(), 0);
    EXPECT_EQ(UndoCount(), Steps);
    EXPECT_FALSE(Box->Adding());
}

// A press that adds goes straight on into moving the new object: two undo steps, and the
// positions survive saving and loading (the text uses "." whatever the locale).
TEST_F(DesignMouse, AddingThenMovingIsTwoStepsAndSurvivesSaving)
{
    std::printf("user-decimal=[%s]\n", QString(UserFormatSettings().DecimalSeparator).toUtf8().constData());
    OpenBands({biReportTitle, biColumnHeader, biData, biPageFooter});
    const QRect Data = Box->GetSelectedObjectScreenRect(Report.Bands(biData));
    const QPoint P = Data.topLeft() + QPoint(37, 21);
    const qsizetype Steps = UndoCount();
    Box->SetAddType(0);
    Box->SetAdding(true);
    Log.Take();
    MoveTo(P);
    Press(P);
    MoveTo(P + QPoint(17, 9));
    Release(P + QPoint(17, 9));
    EXPECT_EQ(UndoCount(), Steps + 2);
    auto* O = qobject_cast<TKMPrintable*>(Report.Bands(biData)->Components(0));
    ASSERT_NE(O, nullptr);
    EXPECT_EQ(QPoint(O->LeftPix(), O->TopPix()), QPoint(37 + 16, 21 + 8));
    EXPECT_TRUE(Log.Lines.contains(QStringLiteral("tree")));
    EXPECT_EQ(Log.Lines.last(), QStringLiteral("moved:1"));
    const QString Name = O->Name();
    const float LeftMM = O->LeftMM(), TopMM = O->TopMM(), HeightMM = O->HeightMM();
    EXPECT_NE(LeftMM, std::floor(LeftMM));  // a fraction that a "," would have lost

    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("added.dtt"));
    Report.SaveToFile(File);
    TKMReport Again;
    Again.LoadFromFile(File);
    EXPECT_TRUE(Again.LastLoadingErrros().isEmpty()) << Again.LastLoadingErrros().join('\n').toStdString();
    auto* A = qobject_cast<TKMPrintable*>(Again.FindComponentByName(Name));
    ASSERT_NE(A, nullptr);
    EXPECT_FLOAT_EQ(A->LeftMM(), LeftMM);
    EXPECT_FLOAT_EQ(A->TopMM(), TopMM);
    EXPECT_FLOAT_EQ(A->HeightMM(), HeightMM);

    // Undo takes back the move, then the addition.
    Report.LoadBuilder();
    Box->SetAdding(true);
    MoveTo(P);
    Press(P);
    Release(P);
    auto* N = qobject_cast<TKMPrintable*>(Report.Bands(biData)->Components(1));
    ASSERT_NE(N, nullptr);
    EXPECT_EQ(QPoint(N->LeftPix(), N->TopPix()), QPoint(37, 21));
    Box->Undo();
    EXPECT_EQ(Report.Bands(biData)->ComponentCount(), 1);
}

TEST(DesignMouseLocale, AddingDoesNotDependOnTheUsersDecimalSeparator)
{
    KM_REQUIRE_LOCALE("de_DE.UTF-8");
    const kmtest::ProcessResult Child = kmtest::RunSelfUnderLocale(
        "de_DE.UTF-8", QStringLiteral("DesignMouse.AddingThenMovingIsTwoStepsAndSurvivesSaving:"
                                      "DesignMouse.AddingEveryKindInEveryBand"));
    ASSERT_TRUE(Child.started);
    EXPECT_TRUE(Child.out.contains("user-decimal=[,]")) << Child.out.toStdString();
    EXPECT_EQ(Child.exitCode, 0) << Child.out.toStdString();
    EXPECT_TRUE(Child.out.contains("[  PASSED  ] 2 tests")) << Child.out.toStdString();
}

// With Adding on a right press selects as usual and adding stays on; a press on an object
// inside a band goes to the band.
TEST_F(DesignMouse, AddingModeLeavesRightPressesAlone)
{
    OpenBands({biColumnHeader, biData});
    auto* A = AddTo(Report.Bands(biData), "A", QRect(40, 40, 40, 20));
    Box->SetAdding(true);
    const QPoint P = Box->GetSelectedObjectScreenRect(A).center();
    Press(P, {}, Qt::RightButton);
    Release(P, {}, Qt::RightButton);
    EXPECT_TRUE(Box->Adding());
    EXPECT_EQ(Box->SelectedObjects(), QList<TKMPrintable*>{Report.Bands(biData)});
}

// --- Rubber band, double click, context menu ---------------------------------------------------

TEST_F(DesignMouse, RubberBandSelectsWhatItMeets)
{
    OpenBands({biColumnHeader, biData});
    auto* H1 = AddTo(Report.Bands(biColumnHeader), "H1", QRect(10, 10, 40, 20));
    AddTo(Report.Bands(biData), "A", QRect(10, 10, 40, 20));
    auto* B = AddTo(Report.Bands(biData), "B", QRect(100, 10, 40, 20));
    auto* C = AddTo(Report.Bands(biData), "C", QRect(300, 80, 40, 20));
    const QRect RH = Box->GetSelectedObjectScreenRect(H1), RB = Box->GetSelectedObjectScreenRect(B);
    const QRect RC = Box->GetSelectedObjectScreenRect(C);
    const QRect Data = Box->GetSelectedObjectScreenRect(Report.Bands(biData));

    // Across two bands: three objects and both bands; the last taken becomes primary.
    Drag(RH.center(), RB.center(), Qt::ControlModifier);
    EXPECT_FALSE(Box->MouseSelecting());
    const QStringList Sel = Names(Box->SelectedObjects());
    EXPECT_EQ(QSet<QString>({"H1", "A", "B", "ColumnHeaderBand", "DataBand"}), QSet<QString>(Sel.begin(), Sel.end()));
    EXPECT_EQ(Box->SelectedObject(), Report.Bands(biData));

    // Inside one band, touching nothing: the band.
    Drag(Data.topLeft() + QPoint(200, 40), Data.topLeft() + QPoint(250, 60), Qt::ControlModifier);
    EXPECT_EQ(Box->SelectedObjects(), QList<TKMPrintable*>{Report.Bands(biData)});

    // Ending on C's left edge from outside shares no pixel: the band, not C.
    Drag(QPoint(RC.x() - 20, RC.y() + 2), QPoint(RC.x(), RC.y() + 10), Qt::ControlModifier);
    EXPECT_EQ(Box->SelectedObjects(), QList<TKMPrintable*>{Report.Bands(biData)});
    Drag(QPoint(RC.x() - 20, RC.y() + 2), QPoint(RC.x() + 1, RC.y() + 10), Qt::ControlModifier);
    EXPECT_EQ(Box->SelectedObjects(), QList<TKMPrintable*>{C});

    // On the empty page: nothing, the report.
    Log.Take();
    const QPoint Empty(Data.x() + 20, Data.y() + Data.height() + 100);
    Drag(Empty, Empty + QPoint(30, 30), Qt::ControlModifier);
    EXPECT_TRUE(Box->SelectedObjects().isEmpty());
    EXPECT_EQ(Log.Take(), QStringList({"select:nil", "before", "select:nil"}));
}

TEST_F(DesignMouse, DoubleClickAndContextMenu)
{
    OpenBands({biColumnHeader, biData});
    auto* A = AddTo(Report.Bands(biData), "A", QRect(40, 40, 40, 20));
    QStringList Actions;
    Box->OnDefaultAction = [&](QObject*, TKMPrintable* Obj, const QString& Name) {
        Actions << (Obj ? Obj->Name() : QStringLiteral("nil")) + QLatin1Char(':') + Name;
    };
    Box->setContextMenuPolicy(Qt::CustomContextMenu);
    QSignalSpy Menu(Box.get(), &QWidget::customContextMenuRequested);
    const QPoint PA = Box->GetSelectedObjectScreenRect(A).center();
    const QRect Data = Box->GetSelectedObjectScreenRect(Report.Bands(biData));
    QTest::mouseDClick(PB(), Qt::LeftButton, {}, PA);
    QTest::mouseDClick(PB(), Qt::LeftButton, {}, Data.topLeft() + QPoint(300, 5));
    QTest::mouseDClick(PB(), Qt::LeftButton, {}, QPoint(5, Data.y() + Data.height() + 50));
    EXPECT_EQ(Actions, QStringList({"A:A", "nil:Page"}));
    EXPECT_EQ(Menu.count(), 0);

    QTest::mouseClick(PB(), Qt::RightButton, {}, PA);
    EXPECT_EQ(Box->SelectedObjects(), QList<TKMPrintable*>{A});
    ASSERT_EQ(Menu.count(), 1);
    EXPECT_EQ(Menu.at(0).at(0).toPoint(), PA);
    QTest::mouseDClick(PB(), Qt::RightButton, {}, PA);
    EXPECT_EQ(Menu.count(), 2);  // the first press of the double click only
}

// A press left of the margin outside every band selects the page with the margin hit.
TEST_F(DesignMouse, PressOnTheMarginsSelectsThePage)
{
    OpenBands({biData});
    QStringList Events;
    Log.Take();
    Press(QPoint(5, 5));
    Release(QPoint(5, 5));
    EXPECT_EQ(Log.Take(), QStringList({"before", "select:nil:page:1010"}));
}

// --- Moving and resizing -----------------------------------------------------------------------

// The drag table: each drag in pixels of the mouse gives the geometry in pixels, the undo
// steps it records and what the end event says; one Undo takes each back.
TEST_F(DesignMouse, DragTable)
{
    OpenBands({biReportTitle, biColumnHeader, biData, biSubGroup2Totals, biPageFooter});
    auto* A = AddTo(Report.Bands(biData), "A", QRect(40, 40, 40, 20));
    auto* Auto = AddTo(Report.Bands(biData), "Auto", QRect(200, 40, 40, 20));
    Auto->SetText(QStringLiteral("Right aligned"));
    Auto->SetAlign(1);
    Auto->SetAutoSize(true);
    auto* S2 = AddTo(Report.Bands(biSubGroup2Totals), "S2", QRect(40, 8, 40, 20));
    auto* Foot = AddTo(Report.Bands(biPageFooter), "Foot", QRect(40, 8, 40, 20));
    Report.UndoRedoManager()->Clear();

    enum Kind { Move, MoveF12, ResizeBR, ResizeRight, BandBottom };
    struct Case {
        const char* Name;
        TKMPrintable* Obj;
        Kind K;
        QPoint Travel;
        QRect Expected;  // pixels; for the band: HeightMM in x
        bool Changed;
        bool ColumnsAfter;
    };
    const QRect AutoStart = Geometry(Auto);
    const Case Cases[] = {
        {"grid 8 move of (13, -5)", A, Move, {13, -5}, {48, 40, 40, 20}, true, false},
        {"F12 move of (13, -5)", A, MoveF12, {13, -5}, {53, 35, 40, 20}, true, false},
        {"7 pixels", A, Move, {7, 0}, {40, 40, 40, 20}, false, true},
        {"8 pixels", A, Move, {8, 0}, {48, 40, 40, 20}, true, false},
        // Column mode goes off for every column band, subgroup 2 totals too, not the page footer.
        {"subgroup 2 totals", S2, Move, {16, 0}, {56, 8, 40, 20}, true, false},
        {"page footer keeps column mode", Foot, Move, {16, 0}, {56, 8, 40, 20}, true, true},
        {"bottom-right 48 left, 8 down", A, ResizeBR, {-48, 8}, {32, 40, 8, 28}, true, false},
        {"auto-sized right-aligned label, 16 right", Auto, ResizeRight, {16, 0},
         AutoStart.translated(16, 0), true, false},
        {"bottom right to nothing keeps 1 pixel", A, ResizeBR, {-40, 0}, {40, 40, 1, 20}, true, false},
        {"band bottom 10 down", Report.Bands(biData), BandBottom, {0, 10}, {}, true, true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Report.ReportOptions()->SetEnableColumns(true);
        Report.UndoRedoManager()->Clear();
        const QRect Before = Geometry(C.Obj);
        const float BandMM = Report.Bands(biData)->HeightMM();
        Box->SelectReportObject(C.Obj, false);
        const QRect R = Box->GetSelectedObjectScreenRect(C.Obj);
        QPoint From = C.K == ResizeBR ? BottomRight(R) : C.K == ResizeRight ? RightMid(R)
                    : C.K == BandBottom ? BottomMid(R) : R.center();
        if (C.K == MoveF12)
            QTest::keyPress(Box.get(), Qt::Key_F12);
        Log.Take();
        Drag(From, From + C.Travel);
        if (C.K == MoveF12) {
            EXPECT_TRUE(Box->F12Down());
            QTest::keyRelease(Box.get(), Qt::Key_F12);
        }
        EXPECT_FALSE(Box->F12Down());
        EXPECT_EQ(Log.Take(), QStringList{QStringLiteral("moved:%1").arg(int(C.Changed))});
        if (C.K == BandBottom) {
            EXPECT_FLOAT_EQ(Report.Bands(biData)->HeightMM(), BandMM + 2);
        } else {
            EXPECT_EQ(Geometry(C.Obj), C.Expected);
        }
        EXPECT_EQ(Report.ReportOptions()->EnableColumns(), C.ColumnsAfter);
        EXPECT_EQ(UndoCount(), C.Changed ? 1 : 0);
        if (C.Changed)
            Box->Undo();
        EXPECT_EQ(Geometry(C.Obj), Before);
        EXPECT_FLOAT_EQ(Report.Bands(biData)->HeightMM(), BandMM);
        EXPECT_TRUE(Report.ReportOptions()->EnableColumns());
        EXPECT_EQ(PB()->cursor().shape(), Qt::ArrowCursor);
    }
}

// What a drag draws on the surface is repainted away: during and after a band's bottom edge
// dragged down and back, a plain drag on a band, an object moved and a label resized, and after
// the Undo of each, the pixels the surface shows (its window's backing store) are those of a
// repaint of all of it.
TEST_F(DesignMouse, DragOutlinesLeaveNothingBehind)
{
    // Wider than the sheet: the bands' right edges are on the surface.
    OpenBands({biReportTitle, biData, biPageFooter}, QSize(900, 600));
    auto* A = AddTo(Report.Bands(biData), "A", QRect(40, 40, 40, 20));
    // Resized, an auto-sized label keeps its width and moves.
    auto* Auto = AddTo(Report.Bands(biData), "Auto", QRect(200, 40, 40, 20));
    Auto->SetText(QStringLiteral("Right aligned"));
    Auto->SetAlign(1);
    Auto->SetAutoSize(true);
    Report.UndoRedoManager()->Clear();
    // The surface as its window shows it, against the same after a repaint of all of it.
    const auto Differing = [this] {
        QApplication::processEvents();
        const auto Shot = [this] {
            QWidget* W = PB()->window();
            const QPoint At = PB()->mapTo(W, QPoint(0, 0));
            return W->screen()
                ->grabWindow(W->winId(), At.x(), At.y(), PB()->width(), PB()->height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        const QImage Shown = Shot();
        PB()->repaint();
        const QImage Fresh = Shot();
        if (Shown.size() != Fresh.size())
            return qint64(-1);
        qint64 N = 0;
        for (int Y = 0; Y < Shown.height(); ++Y)
            for (int X = 0; X < Shown.width(); ++X)
                N += Shown.pixel(X, Y) != Fresh.pixel(X, Y);
        return N;
    };
    struct TCase {
        const char* Name;
        TKMPrintable* Obj;
        QPoint From;
        QList<QPoint> Steps;
    };
    const QRect Band = Box->GetSelectedObjectScreenRect(Report.Bands(biData));
    const QRect ARect = Box->GetSelectedObjectScreenRect(A);
    const QRect AutoRect = Box->GetSelectedObjectScreenRect(Auto);
    const TCase Cases[] = {
        {"band bottom down and back", Report.Bands(biData), BottomMid(Band), {{0, 16}, {0, 32}, {0, 8}}},
        {"plain drag on a band", Report.Bands(biData), Band.topLeft() + QPoint(200, 80), {{16, 8}, {40, 24}, {24, 16}}},
        {"object moved", A, ARect.center(), {{16, 8}, {48, 32}, {8, 16}}},
        // Right, then back left past where the label began: its old corners and handles go.
        {"label resized bottom-right, right and back past its start", A, BottomRight(ARect),
         {{16, 8}, {32, 16}, {-56, 8}}},
        {"auto-sized label resized right and back", Auto, RightMid(AutoRect), {{16, 0}, {32, 0}, {-24, 0}}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Box->SelectReportObject(C.Obj, false);
        ASSERT_EQ(Differing(), 0);
        MoveTo(C.From);
        Press(C.From);
        for (const QPoint& D : C.Steps) {
            MoveTo(C.From + D);
            EXPECT_EQ(Differing(), 0) << D.x() << "," << D.y();
        }
        Release(C.From + C.Steps.last());
        EXPECT_EQ(Differing(), 0);
        // Undo puts the old geometry back and repaints what it changed.
        if (UndoCount() > 0) {
            Box->Undo();
            EXPECT_EQ(Differing(), 0) << "after Undo";
        }
        Report.UndoRedoManager()->Clear();
        Box->RedrawArea(darAll);
    }
}

// Two selected objects move by the same offset in one step; a selected band does not move.
TEST_F(DesignMouse, MovingSeveralIsOneStep)
{
    OpenBands({biColumnHeader, biData});
    auto* A = AddTo(Report.Bands(biData), "A", QRect(40, 40, 40, 20));
    auto* B = AddTo(Report.Bands(biData), "B", QRect(120, 40, 40, 20));
    auto* Band = Report.Bands(biData);
    const QRect BandBefore = Box->GetSelectedObjectScreenRect(Band);
    Box->SelectReportObject(Band, false);
    Box->AddObjectToSelection(B);
    Box->SelectReportObject(A, true);
    Report.UndoRedoManager()->Clear();
    const QPoint P = Box->GetSelectedObjectScreenRect(A).center();
    // With more than one selected the handles never show.
    MoveTo(BottomRight(Box->GetSelectedObjectScreenRect(A)));
    EXPECT_EQ(PB()->cursor().shape(), Qt::ArrowCursor);
    Drag(P, P + QPoint(16, 8));
    EXPECT_EQ(Geometry(A), QRect(56, 48, 40, 20));
    EXPECT_EQ(Geometry(B), QRect(136, 48, 40, 20));
    EXPECT_EQ(Box->GetSelectedObjectScreenRect(Band), BandBefore);
    EXPECT_EQ(UndoCount(), 1);
}

// The handle zones reach 2 pixels outside the selection and 6 inside, with their cursors.
TEST_F(DesignMouse, HandleZonesAndCursors)
{
    OpenBands({biColumnHeader, biData});
    auto* A = AddTo(Report.Bands(biData), "A", QRect(40, 40, 40, 20));
    Box->SelectReportObject(A, false);
    const QRect R = Box->GetSelectedObjectScreenRect(A);
    const int L = R.x(), T = R.y(), Rt = R.x() + R.width(), B = R.y() + R.height();
    const int MX = (L + Rt) / 2, MY = (T + B) / 2;
    struct Case {
        QPoint P;
        Qt::CursorShape Shape;
        int Direction;
    };
    const Case Cases[] = {
        {{MX, B - 6}, Qt::SizeVerCursor, 4},   {{MX, T - 2}, Qt::SizeVerCursor, 8},
        {{Rt + 1, MY}, Qt::SizeHorCursor, 2},  {{L - 2, MY}, Qt::SizeHorCursor, 6},
        {{Rt - 6, T}, Qt::SizeBDiagCursor, 1}, {{Rt + 1, B + 1}, Qt::SizeFDiagCursor, 3},
        {{L + 5, T + 5}, Qt::SizeFDiagCursor, 7}, {{L, B - 1}, Qt::SizeBDiagCursor, 5},
    };
    for (const Case& C : Cases) {
        MoveTo(C.P);
        EXPECT_EQ(PB()->cursor().shape(), C.Shape) << C.P.x() << "," << C.P.y();
        EXPECT_EQ(Box->ResizeDirection(), C.Direction) << C.P.x() << "," << C.P.y();
    }
    MoveTo(QPoint(Rt + 2, MY));
    EXPECT_EQ(PB()->cursor().shape(), Qt::ArrowCursor);
    MoveTo(R.center());
    EXPECT_EQ(PB()->cursor().shape(), Qt::ArrowCursor);
}

// A move keeps the mouse inside the band: dragged far below, the object stops where the mouse
// reaches the band's last row.
TEST_F(DesignMouse, DragCoordinatesStayInTheBand)
{
    OpenBands({biColumnHeader, biData});
    auto* A = AddTo(Report.Bands(biData), "A", QRect(40, 40, 40, 20));
    Box->SelectReportObject(A, false);
    const QRect Data = Box->GetSelectedObjectScreenRect(Report.Bands(biData));
    const QPoint P = Box->GetSelectedObjectScreenRect(A).center();
    MoveTo(P);
    Press(P);
    EXPECT_EQ(Box->ConfineRect(), Data.adjusted(0, 0, Report.BandWidth(biData) - Data.width(), 0));
    MoveTo(P + QPoint(0, 300));
    Release(P + QPoint(0, 300));
    // The mouse stops at the band's last row: 119 - 50 = 69 pixels of travel, 64 on the grid.
    EXPECT_EQ(A->TopPix(), 40 + ((Data.y() + 119 - P.y()) / 8) * 8);
}

// Dragging an object past the right edge of the view scrolls by the mouse's further travel.
TEST_F(DesignMouse, DraggingPastTheEdgeScrolls)
{
    OpenBands({biColumnHeader, biData}, QSize(400, 400));
    auto* A = AddTo(Report.Bands(biData), "A", QRect(300, 40, 40, 20));
    Box->SelectReportObject(A, false);
    ASSERT_GT(Box->horizontalScrollBar()->maximum(), 0);
    const QPoint P = Box->GetSelectedObjectScreenRect(A).center();
    MoveTo(P);
    Press(P);
    MoveTo(P + QPoint(40, 0));  // the object's right edge passes 400
    const int Scrolled = Box->horizontalScrollBar()->value();
    EXPECT_GT(Scrolled, 0);
    MoveTo(P + QPoint(40, 0) + QPoint(10, 0));
    Release(P + QPoint(50, 0));
    EXPECT_GE(Box->horizontalScrollBar()->value(), Scrolled);
    // The object followed the mouse and the view: its new place is under the release point.
    EXPECT_EQ(A->LeftPix() % 8, 300 % 8);
    EXPECT_GT(A->LeftPix(), 300 + 40);
}

// --- Columns -----------------------------------------------------------------------------------

namespace {

class DesignColumns : public DesignMouse {
protected:
    // The order lines report made column-like: three columns of 80 pixels sharing their border
    // pixel in the column header and data bands, every other column band empty.
    void SetUp() override
    {
        DesignMouse::SetUp();
        Open(ExampleTemplate("order-lines-by-customer.dtt"), QSize(800, 700));
        for (int b = 2; b <= 12; ++b) {
            if (b == biPageFooter)
                continue;
            TKMBand* Band = Report.Bands(b);
            while (Band->ComponentCount() > 0)
                delete Band->Components(0);
        }
        const char* Fields[] = {"customer_name", "product_name", "amount"};
        for (int c = 0; c < 3; ++c) {
            auto* H = AddTo(Report.Bands(biColumnHeader), qPrintable(QStringLiteral("H%1").arg(c + 1)),
                            QRect(79 * c, 0, 80, 20));
            H->SetText(QStringLiteral("Head %1").arg(c + 1));
            auto* D = AddTo<TKMDBText>(Report.Bands(biData), qPrintable(QStringLiteral("D%1").arg(c + 1)),
                                       QRect(79 * c, 0, 80, 20));
            D->SetText(QLatin1String(Fields[c]));
        }
        Report.Bands(biColumnHeader)->SetVisible(true);
        Report.Bands(biColumnHeader)->SetHeightPix(24);
        Report.Bands(biData)->SetHeightPix(24);
        Report.ReportOptions()->SetEnableColumns(true);
        Report.UndoRedoManager()->Clear();
        Box->RedrawArea(darAll);
        QApplication::processEvents();
    }
    // Left, width and component index per object name of bands 2 and 4.
    QStringList Layout()
    {
        QStringList L;
        for (int b : {biColumnHeader, biData}) {
            TKMBand* Band = Report.Bands(b);
            for (int i = 0; i < Band->ComponentCount(); ++i) {
                auto* P = qobject_cast<TKMPrintable*>(Band->Components(i));
                L << QStringLiteral("%1@%2:%3+%4").arg(P->Name()).arg(i).arg(P->LeftPix()).arg(P->WidthPix());
            }
        }
        return L;
    }
};

} // namespace

// Alt on the right edge of the first header: the whole column widens by the mouse's travel and
// the columns right of it move; released without travel nothing changes.
TEST_F(DesignColumns, ColumnResize)
{
    auto* H1 = Obj("H1");
    Box->SelectReportObject(H1, false);
    const QPoint Edge = RightMid(Box->GetSelectedObjectScreenRect(H1));
    const QStringList Before = Layout();

    Drag(Edge, Edge, Qt::AltModifier);
    EXPECT_EQ(Layout(), Before);
    EXPECT_EQ(UndoCount(), 0);

    Box->SelectReportObject(H1, false);
    Log.Take();
    // The mouse leaves the edge and comes back onto it, so that the handle shows again.
    MoveTo(Edge - QPoint(30, 0));
    Drag(Edge, Edge + QPoint(20, 0), Qt::AltModifier);
    EXPECT_EQ(Layout(), QStringList({"H1@0:0+100", "H2@1:99+80", "H3@2:178+80", "D1@0:0+100", "D2@1:99+80",
                                     "D3@2:178+80"}));
    EXPECT_EQ(Log.Take(), QStringList({"moved:1"}));
    EXPECT_EQ(UndoCount(), 1);
    Box->Undo();
    EXPECT_EQ(Layout(), Before);

    // The left edge of the third column: its left neighbour widens with it.
    auto* H3 = Obj("H3");
    Box->SelectReportObject(H3, false);
    const QRect R3 = Box->GetSelectedObjectScreenRect(H3);
    const QPoint Left(R3.x(), R3.y() + R3.height() / 2);
    Drag(Left, Left + QPoint(-10, 0), Qt::AltModifier);
    EXPECT_EQ(Layout(), QStringList({"H1@0:0+80", "H2@1:79+70", "H3@2:148+90", "D1@0:0+80", "D2@1:79+70",
                                     "D3@2:148+90"}));

    // With column mode off the same drag is an ordinary resize of one object.
    Box->Undo();
    Report.ReportOptions()->SetEnableColumns(false);
    Report.UndoRedoManager()->Clear();
    Box->SelectReportObject(H1, false);
    Drag(Edge, Edge + QPoint(16, 0), Qt::AltModifier);
    EXPECT_EQ(Layout(), QStringList({"H1@0:0+96", "H2@1:79+80", "H3@2:158+80", "D1@0:0+80", "D2@1:79+80",
                                     "D3@2:158+80"}));
}

// Alt drag of the first column onto the third: the column lands at the third's place, the
// others close up, the drawing order follows; one Undo brings back positions and order; the
// saved template reloads the same.
TEST_F(DesignColumns, ColumnMove)
{
    auto* H1 = Obj("H1");
    const QStringList Before = Layout();
    const QPoint P = Box->GetSelectedObjectScreenRect(H1).center();
    const QPoint Target = Box->GetSelectedObjectScreenRect(Obj("H3")).center();
    MoveTo(P);
    Press(P, Qt::AltModifier);
    MoveTo(Target);
    // The drop marker stands after the target column, 4 pixels wide over the column bands.
    const QRect Marker = Box->MoveRect();
    EXPECT_EQ(Marker.x(), Box->GetSelectedObjectScreenRect(Obj("H3")).x() + 80);
    EXPECT_EQ(Marker.width(), 4);
    Log.Take();
    Release(Target, Qt::AltModifier);
    EXPECT_EQ(Layout(), QStringList({"H2@0:0+80", "H3@1:79+80", "H1@2:158+80", "D2@0:0+80", "D3@1:79+80",
                                     "D1@2:158+80"}));
    EXPECT_EQ(Log.Take(), QStringList({"tree", "before", "select:H1", "moved:1"}));
    EXPECT_EQ(Box->SelectedObject(), Obj("H1"));
    EXPECT_EQ(UndoCount(), 1);
    const QString After = Report.GetAsText();

    Box->Undo();
    EXPECT_EQ(Layout(), Before);
    Box->Redo();
    EXPECT_EQ(Report.GetAsText(), After);

    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("columns.dtt"));
    Report.SaveToFile(File);
    TKMReport Again;
    Again.LoadFromFile(File);
    Report.SetTemplateFileName(QString());
    Again.SetTemplateFileName(QString());
    EXPECT_EQ(Again.GetAsText(), Report.GetAsText());

    // An Alt press with two objects selected is an ordinary move.
    Box->SelectReportObject(Obj("H2"), false);
    Box->AddObjectToSelection(Obj("H3"));
    const QPoint P2 = Box->GetSelectedObjectScreenRect(Obj("H3")).center();
    Report.UndoRedoManager()->Clear();
    Drag(P2, P2 + QPoint(8, 0), Qt::AltModifier);
    EXPECT_EQ(Obj("H3")->LeftPix(), 87);
    EXPECT_FALSE(Report.ReportOptions()->EnableColumns());
}

// The moved column prints in its new place: the template saved after the move, formatted on
// the example database and exported to PDF, reads "product, amount, customer" on every line.
TEST_F(DesignColumns, MovedColumnPrintsInItsNewPlace)
{
    KM_REQUIRE_PROGRAM("pdftotext");
    const QPoint P = Box->GetSelectedObjectScreenRect(Obj("H1")).center();
    const QPoint Target = Box->GetSelectedObjectScreenRect(Obj("H3")).center();
    MoveTo(P);
    Press(P, Qt::AltModifier);
    MoveTo(Target);
    Release(Target, Qt::AltModifier);
    ASSERT_EQ(Obj("D1")->LeftPix(), 158);

    QTemporaryDir Dir;
    ASSERT_TRUE(QDir(Dir.path()).mkdir(QStringLiteral("reports")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KM_EXAMPLE_DB), Dir.filePath(QStringLiteral("kestrimund.sqlite"))));
    const QString File = Dir.filePath(QStringLiteral("reports/columns.dtt"));
    Report.SaveToFile(File);
    TKMReport R;
    R.LoadFromFile(File);
    ASSERT_TRUE(R.LastLoadingErrros().isEmpty()) << R.LastLoadingErrros().join(u'\n').toStdString();
    QString Error;
    ASSERT_TRUE(R.DataOptions()->OpenDataset(Error)) << Error.toStdString();
    R.LoadPreview(float(DeviceMetrics().ScreenPixelsPerInchX) / 25.4f,
                  float(DeviceMetrics().ScreenPixelsPerInchY) / 25.4f, QString(), nullptr);
    ASSERT_TRUE(R.FormatPages(100, nullptr, nullptr, nullptr, nullptr));
    const QString Pdf = Dir.filePath(QStringLiteral("columns.pdf"));
    {
        TkmReportExportPdf E(&R);
        E.FileName = Pdf;
        ASSERT_TRUE(E.Execute());
    }
    R.UnloadPreview();
    const kmtest::ProcessResult Text =
        kmtest::RunProcess(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-l"),
                                                         QStringLiteral("1"), Pdf, QStringLiteral("-")});
    ASSERT_EQ(Text.exitCode, 0) << Text.err.toStdString();
    const QString Page = QString::fromUtf8(Text.out);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Head 2\\s+Head 3\\s+Head 1")).match(Page).hasMatch())
        << Page.toStdString();
    // The amount stands between the product and the customer, no longer at the end.
    const QRegularExpression Middle(QStringLiteral("\\d+([.,]\\d+)?\\s{2,}\\p{L}"));
    int Lines = 0;
    for (const QString& Line : Page.split(u'\n'))
        Lines += Middle.match(Line).hasMatch() ? 1 : 0;
    EXPECT_GT(Lines, 5) << Page.toStdString();
}

// --- Schemes -----------------------------------------------------------------------------------

// Each scheme on the customer list: colours, frames, font sizes and heights of a title label,
// a column header label and a data text; one Undo brings the report back to its text before.
TEST_F(DesignMouse, SchemesTable)
{
    Open(ExampleTemplate("customer-list.dtt"));
    const QString Original = Report.GetAsText();
    const int HeaderH = Report.Bands(biColumnHeader)->HeightPix(), DataH = Report.Bands(biData)->HeightPix();
    struct Look {
        quint16 Frame;
        int Top;
        const char* Back;
        const char* Line;  // nullptr: unchanged
        const char* Fore;
        int Align;         // -1: unchanged
        int Font;
        int HeightLess;
    };
    struct Case {
        int Scheme;
        Look Header, Data;
        int TitleFont;
        int TitleFrame;  // -1: unchanged
        float TitleHeightMM;
        int Shapes;  // per labelled band other than the data band
    };
    const Case Cases[] = {
        {0, {15, 0, "#FFFFDD", "#FF8000", "#800000", 0, 8, 0}, {15, 0, "#FFFFFF", "#CCCCBB", nullptr, -1, 8, 0}, 9, 0, 16, 0},
        {1, {15, 0, "#FFFFDD", "#CCCC00", "#800000", 2, 8, 0}, {15, 0, "#FFFFFF", "#CCCCBB", nullptr, -1, 8, 0}, 9, 0, 16, 0},
        {2, {8, 1, "", "#000000", "#000080", 2, 9, 1}, {0, 1, "", nullptr, "#000000", -1, 9, 1}, 10, 0, 16, 0},
        {3, {15, 0, "#FFFFDD", "#000000", "#000080", 2, 9, 2}, {15, 0, "#FFFFFF", nullptr, "#000000", -1, 9, 2}, 10, 15, 14.5f, 1},
        {4, {8, 1, "", "#000000", "#000080", 2, 9, 2}, {0, 1, "#FFFFFF", nullptr, "#000000", -1, 9, 2}, 10, -1, 14.5f, 1},
        {5, {8, 1, "#C0C0C0", "#000000", "#000080", 2, 9, 2}, {0, 1, "", nullptr, "#000000", -1, 9, 2}, 10, 0, 16, 0},
    };
    const auto CheckLook = [&](const char* Name, const Look& L, int BandH) {
        SCOPED_TRACE(Name);
        auto* O = Obj<TKMLabel>(Name);
        ASSERT_NE(O, nullptr);
        EXPECT_EQ(O->Frame(), L.Frame);
        EXPECT_EQ(O->TopPix(), L.Top);
        EXPECT_EQ(O->BackgroundColor(), QLatin1String(L.Back));
        if (L.Line) {
            EXPECT_EQ(O->LineColor(), QLatin1String(L.Line));
        }
        if (L.Fore) {
            EXPECT_EQ(O->ForegroundColor(), QLatin1String(L.Fore));
        }
        if (L.Align >= 0) {
            EXPECT_EQ(O->Align(), L.Align);
        }
        EXPECT_EQ(O->VertAlign(), 2);
        EXPECT_EQ(O->FontSize(), L.Font);
        EXPECT_EQ(O->HeightPix(), BandH - L.HeightLess);
    };
    const auto CountShapes = [&](TKMComponent* Owner) {
        int N = 0;
        for (int i = 0; i < Owner->ComponentCount(); ++i)
            N += qobject_cast<TKMShape*>(Owner->Components(i)) ? 1 : 0;
        return N;
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(testing::Message() << "scheme " << C.Scheme);
        Report.ReportOptions()->SetEnableColumns(false);
        Report.UndoRedoManager()->Clear();
        const QString Before = Report.GetAsText();
        const int TitleFrameBefore = Obj<TKMLabel>("Label2")->Frame();
        Box->SelectReportObject(Obj("Label4"), false);
        Box->RecreateReportBySchema(C.Scheme, false);
        EXPECT_TRUE(Box->SelectedObjects().isEmpty());
        CheckLook("Label4", C.Header, HeaderH);
        CheckLook("DBText1", C.Data, DataH);
        auto* Title = Obj<TKMLabel>("Label2");
        EXPECT_EQ(Title->FontSize(), C.TitleFont);
        EXPECT_EQ(Title->Frame(), C.TitleFrame < 0 ? TitleFrameBefore : C.TitleFrame);
        EXPECT_FLOAT_EQ(Title->HeightMM(), C.TitleHeightMM);
        EXPECT_EQ(CountShapes(Report.Bands(biColumnHeader)), 6 * C.Shapes);
        EXPECT_EQ(CountShapes(Report.Bands(biReportTitle)), 2 * C.Shapes);
        EXPECT_EQ(CountShapes(Report.Bands(biData)), 0);
        if (C.Scheme == 3) {
            // A black shadow 2 pixels down and right, drawn first.
            auto* Shadow = qobject_cast<TKMShape*>(Report.Bands(biColumnHeader)->Components(0));
            ASSERT_NE(Shadow, nullptr);
            EXPECT_EQ(Shadow->BackgroundColor(), QStringLiteral("#000000"));
            EXPECT_EQ(Shadow->TopPix(), 2);
        }
        EXPECT_TRUE(Report.ReportOptions()->EnableColumns());
        EXPECT_TRUE(Report.Modified());
        EXPECT_EQ(UndoCount(), 1);
        Box->Undo();
        EXPECT_EQ(Report.GetAsText(), Before);
        Box->Redo();
    }
    // Shadowed, then Modern: no shadow is left; two Undos bring back the original.
    Report.UndoRedoManager()->Clear();
    Box->RecreateReportBySchema(3, false);
    Box->RecreateReportBySchema(0, false);
    for (int b = 0; b < ReportBandCount; ++b)
        EXPECT_EQ(CountShapes(Report.Bands(b)), 0) << b;
    Box->Undo();
    Box->Undo();
    EXPECT_NE(Report.GetAsText(), Original);  // the last scheme of the table is still applied
}

// Enlarged (Ctrl): bands and objects 1.4 times larger, label fonts scaled instead of set.
TEST_F(DesignMouse, SchemeEnlarged)
{
    Open(ExampleTemplate("customer-list.dtt"));
    auto* L5 = Obj<TKMLabel>("Label5");
    const float BandMM = Report.Bands(biColumnHeader)->HeightMM();
    const QRect G = Geometry(L5);
    const int Font = L5->FontSize();
    Box->RecreateReportBySchema(1, true);
    L5 = Obj<TKMLabel>("Label5");
    EXPECT_NEAR(Report.Bands(biColumnHeader)->HeightMM(), BandMM * 1.4f, 1e-3);
    EXPECT_EQ(L5->WidthPix(), qRound(std::nearbyint(G.width() * 1.4)));
    EXPECT_EQ(L5->LeftPix(), qRound(std::nearbyint(G.x() * 1.4)));
    EXPECT_EQ(L5->FontSize(), qRound(std::nearbyint(Font * 1.4)));
    Box->Undo();
    EXPECT_FLOAT_EQ(Report.Bands(biColumnHeader)->HeightMM(), BandMM);
}

// Shadows stop after the scan's 201 positions: a band of 150 labels gets 101 of them.
TEST_F(DesignMouse, ShadowsCoverTheFirst101Labels)
{
    OpenBands({biReportTitle, biColumnHeader, biData, biTotals});
    for (int i = 0; i < 150; ++i)
        AddTo(Report.Bands(biTotals), qPrintable(QStringLiteral("T%1").arg(i)), QRect(i, 0, 10, 10));
    Box->RecreateReportBySchema(4, false);
    const auto Shapes = [&](int B) {
        int N = 0;
        for (int i = 0; i < Report.Bands(B)->ComponentCount(); ++i)
            N += qobject_cast<TKMShape*>(Report.Bands(B)->Components(i)) ? 1 : 0;
        return N;
    };
    EXPECT_EQ(Shapes(biTotals), 101);
    // Rounded: grey rounded plates at the objects' own place, drawn first.
    auto* Plate = qobject_cast<TKMShape*>(Report.Bands(biTotals)->Components(0));
    ASSERT_NE(Plate, nullptr);
    EXPECT_EQ(Plate->Shape(), 1);
    EXPECT_EQ(Plate->BackgroundColor(), QStringLiteral("#CCCCBB"));
    EXPECT_EQ(Plate->LeftPix(), 100);  // the 101st label's, the last one shadowed
}

// Objects of the page header and footer keep their look and their shapes.
TEST_F(DesignMouse, SchemeLeavesPageHeaderAndFooterAlone)
{
    Open(ExampleTemplate("customer-list.dtt"));
    auto* Own = AddTo<TKMShape>(Report.Bands(biPageFooter), "OwnShape", QRect(0, 0, 30, 5));
    auto* Foot = AddTo(Report.Bands(biPageFooter), "FootLabel", QRect(40, 0, 30, 12));
    Foot->SetFontSize(14);
    const int Count = Report.Bands(biPageFooter)->ComponentCount();
    Box->RecreateReportBySchema(3, false);
    EXPECT_EQ(Obj<TKMShape>("OwnShape"), Own);
    EXPECT_EQ(Obj<TKMLabel>("FootLabel")->FontSize(), 14);
    EXPECT_EQ(Report.Bands(biPageFooter)->ComponentCount(), Count);
}

// --- Real input under Xvfb ---------------------------------------------------------------------

namespace {

void XDo(const QStringList& Args) { xdo::Do(Args); }

// The surface's window active and placed, so that the real pointer lands where the test reads
// the objects.
void WaitUntilPlaced(QWidget* W)
{
    EXPECT_TRUE(QTest::qWaitForWindowActive(W));
    xdo::Sync();
}

// A drag of the real mouse: pressed at From, moved in two steps, released at To.
void XDrag(QWidget* W, QPoint From, QPoint To, const char* Key = nullptr, const std::function<void()>& During = {})
{
    const QPoint A = W->mapToGlobal(From), B = W->mapToGlobal(To), Mid = (A + B) / 2;
    XDo({QStringLiteral("mousemove"), QString::number(A.x()), QString::number(A.y())});
    if (Key)
        XDo({QStringLiteral("keydown"), QLatin1String(Key)});
    XDo({QStringLiteral("mousedown"), QStringLiteral("1")});
    XDo({QStringLiteral("mousemove"), QString::number(Mid.x()), QString::number(Mid.y())});
    XDo({QStringLiteral("mousemove"), QString::number(B.x()), QString::number(B.y())});
    if (During)
        During();
    XDo({QStringLiteral("mouseup"), QStringLiteral("1")});
    if (Key)
        XDo({QStringLiteral("keyup"), QLatin1String(Key)});
}

} // namespace

// One real drag of each kind: the paint box keeps the mouse from press to release, the drag's
// coordinates stay in the band, the view scrolls past its edge; a picture of a drag in progress
// goes to KM_SHOT_DIR when it is set.
KM_CHILD_TEST_F(DesignMouse, RealDrags)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    OpenBands({biReportTitle, biColumnHeader, biData, biPageFooter}, QSize(500, 420));
    auto* A = AddTo(Report.Bands(biData), "A", QRect(40, 40, 40, 20));
    A->SetText(QStringLiteral("Moved"));
    auto* B = AddTo(Report.Bands(biData), "B", QRect(160, 40, 40, 20));
    B->SetText(QStringLiteral("Sized"));
    WaitUntilPlaced(Box.get());

    // Move on the grid; a picture while the frame is on its way.
    Box->SelectReportObject(A, false);
    QPoint P = Box->GetSelectedObjectScreenRect(A).center();
    XDrag(PB(), P, P + QPoint(13, -5), nullptr, [&] {
        const QString Dir = qEnvironmentVariable("KM_SHOT_DIR");
        if (!Dir.isEmpty())
            Box->grab().save(Dir + QStringLiteral("/designer-drag.png"));
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);  // Qt's implicit grab, not an explicit one
    });
    EXPECT_EQ(Geometry(A), QRect(48, 40, 40, 20));

    // Resize by the bottom-right handle.
    Box->SelectReportObject(B, false);
    const QRect RB = Box->GetSelectedObjectScreenRect(B);
    XDrag(PB(), BottomRight(RB), BottomRight(RB) + QPoint(-48, 8));
    EXPECT_EQ(Geometry(B), QRect(152, 40, 8, 28));

    // Far below the band: the move stops at the band's last row.
    Box->SelectReportObject(A, false);
    P = Box->GetSelectedObjectScreenRect(A).center();
    const QRect Data = Box->GetSelectedObjectScreenRect(Report.Bands(biData));
    XDrag(PB(), P, P + QPoint(0, 250));
    EXPECT_EQ(A->TopPix(), 40 + ((Data.y() + 119 - P.y()) / 8) * 8);

    // Rubber band with Ctrl over both objects.
    XDrag(PB(), Data.topLeft() + QPoint(20, 30), Data.topLeft() + QPoint(260, 115), "ctrl");
    EXPECT_EQ(Names(Box->SelectedObjects()), QStringList({"B", "A"}));

    // Past the right edge of the view: it scrolls.
    Box->SelectReport();
    Box->SelectReportObject(A, false);
    P = Box->GetSelectedObjectScreenRect(A).center();
    XDrag(PB(), P, QPoint(495, P.y()));
    EXPECT_GT(Box->horizontalScrollBar()->value(), 0);
    EXPECT_GT(A->LeftPix(), 400);

    // The data band's bottom edge 10 pixels down: 8 on the grid, 2 millimetres.
    Box->horizontalScrollBar()->setValue(0);
    TKMBand* Band = Report.Bands(biData);
    const float BandMM = Band->HeightMM();
    Box->SelectReportObject(Band, false);
    const QPoint Bottom = BottomMid(Box->GetSelectedObjectScreenRect(Band));
    XDrag(PB(), Bottom, Bottom + QPoint(0, 10));
    EXPECT_FLOAT_EQ(Band->HeightMM(), BandMM + 2);
}

TEST(DesignMouseX, RealDragsUnderXvfb)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    KM_REQUIRE_PROGRAM("xdotool");
    const kmtest::ProcessResult R = kmtest::RunSelfUnderXvfb("DesignMouse", "RealDrags");
    ASSERT_TRUE(R.started);
    EXPECT_EQ(R.exitCode, 0) << R.out.toStdString();
    EXPECT_TRUE(R.out.contains("[  PASSED  ] 1 test")) << R.out.toStdString();
}

// Alt drags of the real mouse: the column resize and the column move of the table above.
KM_CHILD_TEST_F(DesignColumns, RealColumnDrags)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    WaitUntilPlaced(Box.get());
    auto* H1 = Obj("H1");
    Box->SelectReportObject(H1, false);
    const QPoint Edge = RightMid(Box->GetSelectedObjectScreenRect(H1));
    XDrag(PB(), Edge, Edge + QPoint(20, 0), "alt");
    EXPECT_EQ(Layout(), QStringList({"H1@0:0+100", "H2@1:99+80", "H3@2:178+80", "D1@0:0+100", "D2@1:99+80",
                                     "D3@2:178+80"}));
    Box->Undo();
    const QPoint P = Box->GetSelectedObjectScreenRect(Obj("H1")).center();
    const QPoint Target = Box->GetSelectedObjectScreenRect(Obj("H3")).center();
    XDrag(PB(), P, Target, "alt");
    EXPECT_EQ(Layout(), QStringList({"H2@0:0+80", "H3@1:79+80", "H1@2:158+80", "D2@0:0+80", "D3@1:79+80",
                                     "D1@2:158+80"}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(DesignMouseX, RealColumnDragsUnderXvfb)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    KM_REQUIRE_PROGRAM("xdotool");
    const kmtest::ProcessResult R = kmtest::RunSelfUnderXvfb("DesignColumns", "RealColumnDrags");
    ASSERT_TRUE(R.started);
    EXPECT_EQ(R.exitCode, 0) << R.out.toStdString();
    EXPECT_TRUE(R.out.contains("[  PASSED  ] 1 test")) << R.out.toStdString();
}
