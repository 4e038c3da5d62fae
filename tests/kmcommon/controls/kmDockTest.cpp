// Dockable tool bars: the dock's rows (thickness, empty rows closing up, growth by one row),
// moving a bar in its dock, tearing it off into its float window and docking it back, the order
// of the buttons on a bar turned across, the drop outline, and the placement in the settings.
#include "kmDock.h"
#include "kmDockingUtils.h"
#include "kmGraphicUtils.h"
#include "kmSettingsStore.h"

#include "kmTestSupport.h"
#include "kmXdo.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace {

// A plain bar of Width x 31 at (X, Y) in a dock.
TkmToolBar* MakeBar(QWidget* Owner, TkmDock* D, const char* Name, QRect R)
{
    auto* B = new TkmToolBar(Owner, D);
    B->setObjectName(QLatin1String(Name));
    B->setGeometry(R);
    return B;
}

// A button of a bar: a 27 x 27 control.
QWidget* MakeButton(TkmToolBar* Bar, const char* Name)
{
    auto* W = new QLabel(QLatin1String(Name), Bar);
    W->setObjectName(QLatin1String(Name));
    W->resize(27, 27);
    SetControlAlign(W, alLeft);
    return W;
}

// The designer's layout: four docks of RowSize 31 and five bars 31 high.
struct TDesigner {
    QWidget Form;
    TkmDock* Dock;
    TkmDock* DockLeft;
    TkmDock* DockBottom;
    TkmDock* DockRight;
    TkmToolBar* Panel1;
    TkmToolBar* Panel2;
    TkmToolBar* Panel3;
    TkmToolBar* Panel4;
    TkmToolBar* AlignPanel;
    QWidget* Middle;
    int SizeChanged = 0;

    TDesigner()
    {
        Form.setObjectName(QStringLiteral("RepFrm"));
        Form.setGeometry(40, 40, 800, 560);
        auto MakeDock = [this](const char* Name, TAlign A, QSize S) {
            auto* D = new TkmDock(&Form);
            D->setObjectName(QLatin1String(Name));
            D->SetRowSize(31);
            D->resize(S);
            D->SetAlign(A);
            return D;
        };
        Dock = MakeDock("Dock", alTop, {603, 94});
        DockLeft = MakeDock("DockLeft", alLeft, {1, 100});
        DockBottom = MakeDock("DockBottom", alBottom, {100, 1});
        DockRight = MakeDock("DockRight", alRight, {31, 100});
        Middle = new QWidget(&Form);
        Middle->setObjectName(QStringLiteral("Middle"));
        SetControlAlign(Middle, alClient);
        Panel1 = MakeBar(&Form, Dock, "Panel1", {1, 0, 387, 31});
        Panel3 = MakeBar(&Form, Dock, "Panel3", {1, 31, 328, 31});
        AlignPanel = MakeBar(&Form, Dock, "AlignPanel", {329, 31, 181, 31});
        Panel2 = MakeBar(&Form, Dock, "Panel2", {1, 62, 537, 31});
        Panel4 = MakeBar(&Form, DockRight, "Panel4", {0, 0, 31, 343});
        for (TkmToolBar* B : {Panel1, Panel2, Panel3, AlignPanel})
            B->SetOrientation(doHorz);
        Panel2->SetCaption(QStringLiteral("Format"));
        RealignControls(&Form);
        for (TkmDock* D : {Dock, DockLeft, DockBottom, DockRight}) {
            D->Loaded();
            D->OnSizeChanged = [this](QObject*) { ++SizeChanged; };
        }
    }
    // Lets a test end with no grab left behind.
    ~TDesigner()
    {
        if (QWidget* G = QWidget::mouseGrabber())
            G->releaseMouse();
    }
};

// A dock along one edge of a 400 x 300 form, with bars of 100 x 31 at given tops (top and
// bottom docks) or lefts (left and right docks; the bars are 31 x 100 there).
struct TOneDock {
    QWidget Form;
    TkmDock* D;
    QList<TkmToolBar*> Bars;
    int Events = 0;
    TOneDock(TAlign A, int Thickness, const QList<QPoint>& Places)
    {
        Form.resize(400, 300);
        D = new TkmDock(&Form);
        D->setObjectName(QStringLiteral("D"));
        D->SetRowSize(31);
        const bool Horz = A == alTop || A == alBottom;
        D->resize(Horz ? QSize(400, Thickness) : QSize(Thickness, 300));
        D->SetAlign(A);
        auto* Rest = new QWidget(&Form);
        SetControlAlign(Rest, alClient);
        for (const QPoint& P : Places)
            Bars.append(MakeBar(&Form, D, "B", Horz ? QRect(P, QSize(100, 31)) : QRect(P, QSize(31, 100))));
        RealignControls(&Form);
        D->OnSizeChanged = [this](QObject*) { ++Events; };
    }
    int Thickness() const { return D->Align() == alTop || D->Align() == alBottom ? D->height() : D->width(); }
};

} // namespace

TEST(kmDock, EmptyDockShrinksToOnePixelWithoutEvent)
{
    for (TAlign A : {alTop, alBottom, alLeft, alRight}) {
        TOneDock F(A, 63, {});
        const QRect Before = F.D->geometry();
        F.D->AdjustBounds();
        EXPECT_EQ(F.Thickness(), 1) << int(A);
        EXPECT_EQ(F.Events, 0) << int(A);
        // A bottom or right dock keeps its outer edge.
        if (A == alBottom) {
            EXPECT_EQ(F.D->geometry().bottom(), Before.bottom());
        }
        if (A == alRight) {
            EXPECT_EQ(F.D->geometry().right(), Before.right());
        }
    }
}

TEST(kmDock, DesignerLayoutKeepsItsThreeRows)
{
    TDesigner F;
    EXPECT_EQ(F.Dock->geometry(), QRect(0, 0, 800, 94));
    EXPECT_EQ(F.DockRight->width(), 32);   // one row and its edge pixel
    EXPECT_EQ(F.DockLeft->width(), 1);
    EXPECT_EQ(F.DockBottom->height(), 1);
    EXPECT_EQ(F.Middle->geometry(), QRect(1, 94, 800 - 1 - 32, 560 - 94 - 1));
    EXPECT_EQ(F.SizeChanged, 0);
}

// A row emptied by moving its bar into another row closes up: the dock loses one row and fires
// OnSizeChanged once; the bars that stay in place on the screen are those nearest the window's
// edge for a bottom or right dock.
TEST(kmDock, EmptiedRowClosesUp)
{
    struct TCase {
        TAlign A;
        QList<QPoint> Places;    // bars in rows 0, 1, 2
        QPoint MoveTo;           // where the row-1 bar goes (row 0)
        QPoint LastRowAfter;     // where the row-2 bar ends in its dock
    };
    const TCase Cases[] = {
        {alTop, {{0, 0}, {0, 31}, {0, 62}}, {200, 0}, {0, 31}},
        {alBottom, {{0, 63}, {0, 32}, {0, 1}}, {200, 63}, {0, 1}},
        {alLeft, {{0, 0}, {31, 0}, {62, 0}}, {0, 150}, {31, 0}},
        {alRight, {{63, 0}, {32, 0}, {1, 0}}, {63, 150}, {1, 0}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(int(C.A));
        TOneDock F(C.A, 94, C.Places);
        F.D->AdjustBounds();
        ASSERT_EQ(F.Thickness(), 94);
        ASSERT_EQ(F.Events, 0);
        const QPoint EdgeBarOnScreen = F.Bars[0]->mapToGlobal(QPoint(0, 0));
        const QPoint FarBarOnScreen = F.Bars[2]->mapToGlobal(QPoint(0, 0));
        const QRect Before = F.D->geometry();
        ASSERT_TRUE(F.Bars[1]->MoveInDock(C.MoveTo.x(), C.MoveTo.y()));
        EXPECT_EQ(F.Thickness(), 63);
        EXPECT_EQ(F.Events, 1);
        EXPECT_EQ(F.Bars[2]->pos(), C.LastRowAfter);
        EXPECT_FALSE(F.Bars[1]->IsFloat());
        if (C.A == alBottom || C.A == alRight) {
            // The outer edge stays; the row at the edge stays on the screen.
            EXPECT_EQ(C.A == alBottom ? F.D->geometry().bottom() : F.D->geometry().right(),
                      C.A == alBottom ? Before.bottom() : Before.right());
            EXPECT_EQ(F.Bars[0]->mapToGlobal(QPoint(0, 0)), EdgeBarOnScreen);
            EXPECT_EQ(F.Bars[1]->mapToGlobal(QPoint(0, 0)) - EdgeBarOnScreen,
                      C.A == alBottom ? QPoint(200, 0) : QPoint(0, 150));
        } else {
            EXPECT_EQ(F.Bars[0]->mapToGlobal(QPoint(0, 0)), EdgeBarOnScreen);
            EXPECT_EQ(F.Bars[2]->mapToGlobal(QPoint(0, 0)) - FarBarOnScreen,
                      C.A == alTop ? QPoint(0, -31) : QPoint(-31, 0));
        }
    }
}

// A bar dragged below the last row opens one new row, never more in one step.
TEST(kmDock, GrowsByOneRowAtMost)
{
    struct TCase {
        int ToY;
        int Thickness;
        int Events;
    };
    // Rows 0 and 1 hold bars; the third bar leaves row 1 (which keeps its other bar).
    for (const TCase C : {TCase{62, 94, 1}, TCase{124, 94, 1}, TCase{31, 63, 0}}) {
        SCOPED_TRACE(C.ToY);
        TOneDock F(alTop, 63, {{0, 0}, {0, 31}, {200, 31}});
        ASSERT_TRUE(F.Bars[2]->MoveInDock(200, C.ToY));
        EXPECT_EQ(F.D->height(), C.Thickness);
        EXPECT_EQ(F.Events, C.Events);
        EXPECT_FALSE(F.Bars[2]->IsFloat());
    }
    // AddToDock puts a bar in a new outer row: a top dock of 63 takes it at (0, 62) and grows to 94.
    TOneDock F(alTop, 63, {{0, 0}, {0, 31}});
    auto* New = new TkmToolBar(&F.Form);
    New->setGeometry(0, 0, 100, 31);
    int Added = 0;
    F.D->OnAddRemoveBar = [&](QObject*, bool Adding, TkmToolBar* Bar) {
        Added += Adding && Bar == New ? 1 : 100;
    };
    New->AddToDock(F.D);
    EXPECT_EQ(New->pos(), QPoint(0, 62));
    EXPECT_EQ(F.D->height(), 94);
    EXPECT_EQ(Added, 1);
    EXPECT_EQ(F.Events, 1);
    // In a bottom dock the new row lies at the window's edge and the dock grows upward.
    TOneDock G(alBottom, 1, {});
    const int Bottom = G.D->geometry().bottom();
    auto* First = new TkmToolBar(&G.Form);
    First->setGeometry(0, 0, 100, 31);
    First->AddToDock(G.D);
    EXPECT_EQ(G.D->height(), 32);
    EXPECT_EQ(G.D->geometry().bottom(), Bottom);
    EXPECT_EQ(First->pos(), QPoint(0, 1));
}

// Along its row a bar is clamped to the dock; 21 pixels past the start of the row it tears off
// (when it may float); it is pushed past a bar it would cover; a position that does not settle
// within two passes is refused.
TEST(kmDock, MoveInDockAlongTheRow)
{
    struct TCase {
        const char* Name;
        QList<QPoint> Others;    // other bars (100 x 31) in row 0
        QPoint To;
        bool CanFloat;
        bool Result;
        bool Floats;
        QPoint At;               // where the bar ends (when docked)
    };
    const TCase Cases[] = {
        {"20 past the start", {}, {-20, 0}, true, true, false, {0, 0}},
        {"21 past the start", {}, {-21, 0}, true, true, true, {}},
        {"21 past, cannot float", {}, {-21, 0}, false, true, false, {0, 0}},
        {"past the far end", {}, {350, 0}, true, true, false, {300, 0}},
        {"onto a bar: pushed right", {{0, 0}}, {50, 0}, true, true, false, {100, 0}},
        {"before a bar: pushed left", {{200, 0}}, {150, 0}, true, true, false, {100, 0}},
        {"between two bars: refused", {{0, 0}, {150, 0}}, {50, 0}, true, false, false, {300, 31}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Alone, the moving bar fills row 0; else it comes from row 1, beside a bar that keeps
        // that row.
        QList<QPoint> Places = C.Others;
        if (C.Others.isEmpty()) {
            Places.append({0, 0});
        } else {
            Places.append({0, 31});
            Places.append({300, 31});
        }
        TOneDock F(alTop, C.Others.isEmpty() ? 32 : 63, Places);
        TkmToolBar* Bar = F.Bars.last();
        Bar->SetCanFloat(C.CanFloat);
        EXPECT_EQ(Bar->MoveInDock(C.To.x(), C.To.y()), C.Result);
        EXPECT_EQ(Bar->IsFloat(), C.Floats);
        if (C.Floats) {
            ASSERT_NE(Bar->FloatWindow(), nullptr);
            EXPECT_EQ(Bar->parentWidget(), Bar->FloatWindow()->ClientArea());
            Bar->FloatWindow()->releaseMouse();
        } else {
            EXPECT_EQ(Bar->parentWidget(), F.D);
            EXPECT_EQ(Bar->pos(), C.At);
        }
    }
}

// Past the dock where no row can be added (the bar's own row would close up), and past the start
// of its column in a side dock, a bar tears off.
TEST(kmDock, TearsOffWhereNoRowCanBeAdded)
{
    TOneDock F(alTop, 63, {{0, 0}, {0, 31}});
    ASSERT_TRUE(F.Bars[1]->MoveInDock(0, 62));
    EXPECT_TRUE(F.Bars[1]->IsFloat());
    EXPECT_EQ(F.D->height(), 32);
    F.Bars[1]->FloatWindow()->releaseMouse();
    // The same bar with CanFloat off stays in the dock.
    TOneDock G(alTop, 63, {{0, 0}, {0, 31}});
    G.Bars[1]->SetCanFloat(false);
    ASSERT_TRUE(G.Bars[1]->MoveInDock(0, 62));
    EXPECT_FALSE(G.Bars[1]->IsFloat());
    EXPECT_EQ(G.Bars[1]->parentWidget(), G.D);
    // A vertical bar in a right dock: 21 pixels above the start of its column.
    TOneDock R(alRight, 32, {{1, 50}});
    ASSERT_TRUE(R.Bars[0]->MoveInDock(1, -20));
    EXPECT_EQ(R.Bars[0]->pos(), QPoint(1, 0));
    ASSERT_TRUE(R.Bars[0]->MoveInDock(1, -21));
    EXPECT_TRUE(R.Bars[0]->IsFloat());
    EXPECT_EQ(R.D->width(), 1);
    // Floating, the bar is laid out across: its window is as wide as the bar less the grip.
    EXPECT_EQ(R.Bars[0]->size(), QSize(100, 31));
    EXPECT_EQ(R.Bars[0]->FloatWindow()->ClientArea()->size(), QSize(93, 31));
    R.Bars[0]->FloatWindow()->releaseMouse();
}

// A press on a separator is a press on its bar (the form's OnMouseDown of the bar when it has
// one); the grip drags the bar without firing the form's event. A separator stands across the
// bar's axis and is drawn as an etched line unless Blank; the grip draws its ridges.
TEST(kmDock, SeparatorAndGrip)
{
    TDesigner F;
    auto* Sep = new TkmSeparator(F.Panel4);
    EXPECT_EQ(Sep->Align(), alTop);                 // Panel4 lies in the right dock
    auto* Sep1 = new TkmSeparator(F.Panel1);
    EXPECT_EQ(Sep1->Align(), alLeft);
    Sep->setParent(F.Panel1);
    EXPECT_EQ(Sep->Align(), alLeft);
    F.Panel1->AdjustBounds();
    F.Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&F.Form));
    QList<QPoint> Presses;
    int SepPresses = 0;
    Sep->OnMouseDown = [&](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, qint32, qint32) { ++SepPresses; };
    F.Panel1->OnMouseDown = [&](QObject* Sender, Qt::MouseButton, Qt::KeyboardModifiers, qint32 X, qint32 Y) {
        EXPECT_EQ(Sender, F.Panel1);
        Presses.append(QPoint(X, Y));
    };
    QTest::mouseClick(Sep, Qt::LeftButton, Qt::NoModifier, QPoint(2, 5));
    EXPECT_EQ(SepPresses, 1);
    EXPECT_EQ(Presses, QList<QPoint>{Sep->mapTo(F.Panel1, QPoint(2, 5))});
    QWidget* Grip = F.Panel1->DragBox();
    QTest::mousePress(Grip, Qt::LeftButton, Qt::NoModifier, QPoint(3, 5));
    QTest::mouseMove(Grip, QPoint(3 + 30, 5));
    QTest::mouseRelease(Grip, Qt::LeftButton, Qt::NoModifier, QPoint(3, 5));
    EXPECT_EQ(Presses.size(), 1);
    EXPECT_EQ(F.Panel1->pos(), QPoint(31, 0));

    const QImage Bar = F.Panel1->grab().toImage();
    const QPoint S = Sep1->pos();
    EXPECT_EQ(Bar.pixelColor(S.x() + 3, S.y() + 10), ToQColor(clBtnShadow));
    EXPECT_EQ(Bar.pixelColor(S.x() + 4, S.y() + 10), ToQColor(clBtnHighlight));
    EXPECT_EQ(Bar.pixelColor(S.x() + 6, S.y() + 10), ToQColor(clBtnFace));
    Sep1->SetBlank(true);
    EXPECT_EQ(F.Panel1->grab().toImage().pixelColor(S.x() + 3, S.y() + 10), ToQColor(clBtnFace));
    // The grip's ridges at every even row from 2, from x 1 to Width - 3; the frame of the bar.
    EXPECT_EQ(Bar.pixelColor(Grip->x() + 1, Grip->y() + 2), ToQColor(clGrayText));
    EXPECT_EQ(Bar.pixelColor(Grip->x() + 4, Grip->y() + 4), ToQColor(clGrayText));
    EXPECT_EQ(Bar.pixelColor(Grip->x() + 1, Grip->y() + 3), ToQColor(clBtnFace));
    EXPECT_EQ(Bar.pixelColor(0, 10), ToQColor(clBtnHighlight));
    EXPECT_EQ(Bar.pixelColor(F.Panel1->width() - 1, 10), ToQColor(clBtnShadow));
}

// Dragging the grip: the bar follows along its row pixel by pixel and across the dock by whole
// rows only.
TEST(kmDock, GripDragMovesByWholeRows)
{
    TOneDock F(alTop, 63, {{0, 0}, {150, 0}, {0, 31}});
    F.Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&F.Form));
    TkmToolBar* Bar = F.Bars[1];
    QWidget* Grip = Bar->DragBox();
    ASSERT_EQ(Grip->geometry(), QRect(1, 1, 7, 29));
    // Points on the screen relative to the press: the grip moves with the bar.
    const QPoint Start = Grip->mapToGlobal(QPoint(3, 10));
    auto At = [&](int DX, int DY) { return Grip->mapFromGlobal(Start + QPoint(DX, DY)); };
    QTest::mousePress(Grip, Qt::LeftButton, Qt::NoModifier, At(0, 0));
    QTest::mouseMove(Grip, At(12, 20));
    EXPECT_EQ(Bar->pos(), QPoint(162, 0));       // 20 down is less than a row
    QTest::mouseMove(Grip, At(12, 31));
    EXPECT_EQ(Bar->pos(), QPoint(162, 31));      // 31 down: the next row
    EXPECT_EQ(F.D->height(), 63);
    QTest::mouseMove(Grip, At(12, 62));
    EXPECT_EQ(Bar->pos(), QPoint(162, 62));      // a new row
    EXPECT_EQ(F.D->height(), 94);
    QTest::mouseRelease(Grip, Qt::LeftButton, Qt::NoModifier, At(12, 62));
    QTest::mouseMove(Grip, At(40, 62));
    EXPECT_EQ(Bar->pos(), QPoint(162, 62));      // no button, no drag
    EXPECT_EQ(F.Events, 1);
}

// Turned across (from a top dock to a right dock and back) a bar keeps the order of its buttons
// and its length fits them.
TEST(kmDock, ArrangeControlsKeepsOrder)
{
    TDesigner F;
    TkmToolBar* Bar = F.Panel1;
    QList<QWidget*> Order{Bar->DragBox(), MakeButton(Bar, "A")};
    auto* Sep = new TkmSeparator(Bar);
    Order.append(Sep);
    Order.append(MakeButton(Bar, "B"));
    Order.append(MakeButton(Bar, "C"));
    Bar->SetOrientation(doBoth);
    Bar->AdjustBounds();
    EXPECT_EQ(Bar->size(), QSize(7 + 27 + 8 + 27 + 27 + 4, 31));
    auto Along = [](const QList<QWidget*>& L, bool X) {
        QList<int> P;
        for (QWidget* W : L)
            P.append(X ? W->x() : W->y());
        return P;
    };
    EXPECT_EQ(Along(Order, true), (QList<int>{1, 8, 35, 43, 70}));
    EXPECT_EQ(Sep->Align(), alLeft);
    Bar->DockTo(F.DockRight, 1 - Bar->width(), 0);
    Bar->AdjustBounds();
    EXPECT_EQ(Bar->parentWidget(), F.DockRight);
    EXPECT_GT(Bar->height(), Bar->width());
    EXPECT_EQ(Bar->height(), 7 + 27 + 8 + 27 + 27 + 4);
    for (QWidget* W : Order)
        EXPECT_EQ(ControlAlign(W), alTop) << W->objectName().toStdString();
    EXPECT_EQ(Along(Order, false), (QList<int>{1, 8, 35, 43, 70}));
    // Back across, the same order along the other axis.
    Bar->DockTo(F.DockBottom, 0, 1 - Bar->height());
    Bar->AdjustBounds();
    EXPECT_EQ(Bar->width(), 7 + 27 + 8 + 27 + 27 + 4);
    EXPECT_EQ(Along(Order, true), (QList<int>{1, 8, 35, 43, 70}));
    EXPECT_EQ(Sep->Align(), alLeft);
}

// Tearing off: the bar moves into its float window, whose client area is the bar's width less
// the grip; the dock it left loses the emptied row; the window shows when the drag ends.
TEST(kmDock, TearOffAndDockBackByOrientation)
{
    TDesigner F;
    F.Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&F.Form));
    int Removed = 0;
    F.Dock->OnAddRemoveBar = [&](QObject*, bool Adding, TkmToolBar* Bar) {
        Removed += !Adding && Bar == F.Panel2;
    };
    ASSERT_TRUE(F.Panel2->MoveInDock(-21, 62));
    ASSERT_TRUE(F.Panel2->IsFloat());
    TkmFloatWindow* W = F.Panel2->FloatWindow();
    ASSERT_NE(W, nullptr);
    EXPECT_EQ(W->ClientArea()->size(), QSize(537 - 7, 31));
    EXPECT_EQ(W->windowTitle(), QStringLiteral("Format"));
    EXPECT_EQ(Removed, 1);
    EXPECT_EQ(F.Dock->height(), 63);
    EXPECT_EQ(F.SizeChanged, 1);
    EXPECT_FALSE(F.Panel2->DragBox()->isVisibleTo(F.Panel2));
    // The window drag goes on with the mouse: the window shows only when the button is released.
    EXPECT_TRUE(W->Dragging());
    EXPECT_FALSE(W->isVisible());
    EXPECT_TRUE(W->TransparentForm()->isVisible());
    EXPECT_EQ(QWidget::mouseGrabber(), W);
    const QPoint Away = F.Form.mapToGlobal(QPoint(300, 300));
    QTest::mouseMove(W, W->mapFromGlobal(Away));
    QTest::mouseRelease(W, Qt::LeftButton, Qt::NoModifier, W->mapFromGlobal(Away));
    EXPECT_FALSE(W->Dragging());
    EXPECT_TRUE(W->isVisible());
    EXPECT_FALSE(W->TransparentForm()->isVisible());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_TRUE(F.Panel2->IsVisible());

    // A doHorz bar is not taken by the right dock, whatever the point there.
    const QPoint InRight = F.DockRight->geometry().center();
    EXPECT_FALSE(F.Panel2->TryDockAt(&F.Form, InRight));
    EXPECT_TRUE(F.Panel2->IsFloat());
    // The top dock takes it in a new row below the last one.
    EXPECT_TRUE(F.Panel2->TryDockAt(&F.Form, QPoint(40, 10)));
    EXPECT_FALSE(F.Panel2->IsFloat());
    EXPECT_EQ(F.Panel2->parentWidget(), F.Dock);
    EXPECT_EQ(F.Panel2->pos(), QPoint(40, 62));
    EXPECT_EQ(F.Dock->height(), 94);
    EXPECT_EQ(F.Panel2->FloatWindow(), nullptr);
    EXPECT_TRUE(F.Panel2->DragBox()->isVisibleTo(F.Panel2));
    // The bar holds the mouse: the same drag goes on in the dock.
    EXPECT_EQ(QWidget::mouseGrabber(), F.Panel2);
    F.Panel2->BarMouseUp(Qt::LeftButton, Qt::NoModifier, 0, 0);
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    // The released window is gone once its event is over.
    QPointer<TkmFloatWindow> Gone(W);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Gone.isNull());

    // A doVert bar does not dock in the top dock; a doBoth bar docks in a right dock at its
    // outer column.
    F.Panel4->FloatAt(500, 300);
    F.Panel4->SetOrientation(doVert);
    EXPECT_FALSE(F.Panel4->TryDockAt(&F.Form, QPoint(40, 10)));
    F.Panel4->SetOrientation(doBoth);
    EXPECT_TRUE(F.Panel4->TryDockAt(&F.Form, QPoint(F.DockRight->x(), 94 + 20)));
    EXPECT_EQ(F.Panel4->parentWidget(), F.DockRight);
    F.Panel4->BarMouseUp(Qt::LeftButton, Qt::NoModifier, 0, 0);
    EXPECT_EQ(F.Panel4->x(), 1);
    EXPECT_EQ(F.DockRight->width(), 32);
}

// The close box hides the window and tells the form; the bar stays floating and IsVisible
// follows the window.
TEST(kmDock, CloseBoxHidesTheFloatWindow)
{
    TDesigner F;
    F.Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&F.Form));
    QList<QObject*> Closed;
    F.Panel1->OnCloseFloatWindow = [&](QObject* Sender) { Closed.append(Sender); };
    F.Panel1->FloatAt(200, 300);
    TkmFloatWindow* W = F.Panel1->FloatWindow();
    ASSERT_NE(W, nullptr);
    EXPECT_EQ(W->pos(), QPoint(197, 297));
    EXPECT_FALSE(F.Panel1->IsVisible());
    F.Panel1->SetIsVisible(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(W));
    EXPECT_TRUE(F.Panel1->IsVisible());
    QTest::mouseClick(W, Qt::LeftButton, Qt::NoModifier, W->CloseBoxRect().center());
    EXPECT_EQ(Closed, QList<QObject*>{F.Panel1});
    EXPECT_FALSE(W->isVisible());
    EXPECT_FALSE(F.Panel1->IsVisible());
    EXPECT_TRUE(F.Panel1->IsFloat());
    EXPECT_EQ(F.Panel1->FloatWindow(), W);
    // Shown again through the bar.
    F.Panel1->SetIsVisible(true);
    EXPECT_TRUE(W->isVisible());
}

// The drop outline of tool windows: one window for every drag, hidden when a drag ends, and
// transparent for mouse input.
TEST(kmDock, DragDockObjectsShareOneOutline)
{
    QWidget Tool;
    TTransparentForm* First = nullptr;
    {
        TTransparentDragDockObject Drag(&Tool);
        First = TTransparentDragDockObject::Outline();
        ASSERT_NE(First, nullptr);
        EXPECT_FALSE(First->isVisible());
        EXPECT_FALSE(Drag.GetDragImageEraseWhenMoving());
        Drag.SetDockRect(QRect(100, 120, 200, 150));
        Drag.DrawDragDockImage();
        EXPECT_TRUE(First->isVisible());
        EXPECT_EQ(First->geometry(), QRect(100, 120, 200, 150));
        Drag.SetDockRect(QRect(110, 130, 200, 150));
        Drag.DrawDragDockImage();
        EXPECT_EQ(First->geometry(), QRect(110, 130, 200, 150));
        Drag.EraseDragDockImage();
        EXPECT_FALSE(First->isVisible());
    }
    TTransparentDragDockObject Second(&Tool);
    EXPECT_EQ(TTransparentDragDockObject::Outline(), First);
    EXPECT_TRUE(First->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(First->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_NEAR(First->windowOpacity(), 100.0 / 255.0, 0.01);
    EXPECT_EQ(First->grab().toImage().pixelColor(5, 5), ToQColor(clHighlight));
}

namespace {

// What Python's configparser reads from a settings file: "section|name=value" a line, sorted.
QStringList ReadWithConfigParser(const QString& File)
{
    const kmtest::ProcessResult R = kmtest::RunPython(QStringLiteral(
        "import configparser, sys\n"
        "c = configparser.ConfigParser(interpolation=None)\n"
        "c.optionxform = str\n"
        "c.read(sys.argv[1], encoding='utf-8')\n"
        "for s in c.sections():\n"
        "    for k, v in c[s].items():\n"
        "        print(f'{s}|{k}={v}')\n"), {File});
    EXPECT_EQ(R.exitCode, 0) << R.err.toStdString();
    QStringList Lines = QString::fromUtf8(R.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    Lines.sort();
    return Lines;
}

QList<TkmToolBar*> BarsOf(TDesigner& F) { return {F.Panel1, F.Panel2, F.Panel3, F.Panel4, F.AlignPanel}; }

} // namespace

// Saved and restored into a fresh window, every bar is back in its dock, row and place; a
// floating bar floats where its window stood and shows only when it was visible.
TEST(kmDock, PlacementRoundTrip)
{
    kmtest::ScratchDir Dir;
    const QString File = Dir.file(QStringLiteral("Kestrimund.conf"));
    QMap<QString, QRect> Places;
    {
        TDesigner F;
        F.Form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&F.Form));
        // Three buttons a bar, which fits them: 7 + 3 * 27 + 4 long.
        for (TkmToolBar* B : BarsOf(F)) {
            for (const char* Name : {"X1", "X2", "X3"})
                MakeButton(B, Name);
            B->AdjustBounds();
        }
        ASSERT_EQ(F.Panel1->size(), QSize(92, 31));
        ASSERT_EQ(F.Panel4->size(), QSize(31, 92));
        ASSERT_TRUE(F.AlignPanel->MoveInDock(200, 0));        // row 1 keeps Panel3
        ASSERT_EQ(F.AlignPanel->pos(), QPoint(200, 0));
        F.AlignPanel->SetIsVisible(false);
        ASSERT_TRUE(F.Panel3->MoveInDock(150, 31));
        ASSERT_EQ(F.Panel3->pos(), QPoint(150, 31));
        F.Panel4->FloatAt(500, 300);
        F.Panel4->SetIsVisible(true);
        F.Panel2->FloatAt(300, 400);                          // floats, window hidden
        ASSERT_EQ(F.Dock->height(), 63);
        TkmSettingsStore Ini(File);
        for (TkmToolBar* B : BarsOf(F)) {
            SaveToolBarPlacement(B, Ini);
            Places[B->objectName()] = B->IsFloat() ? QRect(B->FloatWindow()->pos(), B->size()) : B->geometry();
        }
        ASSERT_TRUE(Ini.Flush());
        EXPECT_EQ(Places[QStringLiteral("Panel4")].topLeft(), QPoint(497, 297));
    }
    const QStringList Lines = ReadWithConfigParser(File);
    const QStringList Expected{
        QStringLiteral("ToolBar|AlignPanel\\Dock=Dock"),  QStringLiteral("ToolBar|AlignPanel\\Floatable=0"),
        QStringLiteral("ToolBar|AlignPanel\\Height=31"),  QStringLiteral("ToolBar|AlignPanel\\Visible=0"),
        QStringLiteral("ToolBar|AlignPanel\\Width=92"),   QStringLiteral("ToolBar|AlignPanel\\X=200"),
        QStringLiteral("ToolBar|AlignPanel\\Y=0"),        QStringLiteral("ToolBar|Panel1\\Dock=Dock"),
        QStringLiteral("ToolBar|Panel1\\Floatable=0"),    QStringLiteral("ToolBar|Panel1\\Height=31"),
        QStringLiteral("ToolBar|Panel1\\Visible=1"),      QStringLiteral("ToolBar|Panel1\\Width=92"),
        QStringLiteral("ToolBar|Panel1\\X=1"),            QStringLiteral("ToolBar|Panel1\\Y=0"),
        QStringLiteral("ToolBar|Panel2\\Floatable=1"),    QStringLiteral("ToolBar|Panel2\\Height=31"),
        QStringLiteral("ToolBar|Panel2\\Visible=0"),      QStringLiteral("ToolBar|Panel2\\Width=92"),
        QStringLiteral("ToolBar|Panel2\\X=297"),          QStringLiteral("ToolBar|Panel2\\Y=397"),
        QStringLiteral("ToolBar|Panel3\\Dock=Dock"),      QStringLiteral("ToolBar|Panel3\\Floatable=0"),
        QStringLiteral("ToolBar|Panel3\\Height=31"),      QStringLiteral("ToolBar|Panel3\\Visible=1"),
        QStringLiteral("ToolBar|Panel3\\Width=92"),       QStringLiteral("ToolBar|Panel3\\X=150"),
        QStringLiteral("ToolBar|Panel3\\Y=31"),           QStringLiteral("ToolBar|Panel4\\Floatable=1"),
        QStringLiteral("ToolBar|Panel4\\Height=31"),      QStringLiteral("ToolBar|Panel4\\Visible=1"),
        QStringLiteral("ToolBar|Panel4\\Width=92"),       QStringLiteral("ToolBar|Panel4\\X=497"),
        QStringLiteral("ToolBar|Panel4\\Y=297"),
    };
    EXPECT_EQ(Lines.join(QLatin1Char('\n')).toStdString(), Expected.join(QLatin1Char('\n')).toStdString());

    TDesigner G;
    G.Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&G.Form));
    TkmSettingsStore Ini(File);
    for (TkmToolBar* B : BarsOf(G)) {
        for (const char* Name : {"X1", "X2", "X3"})
            MakeButton(B, Name);
        LoadToolBarPlacement(B, Ini);
    }
    G.Dock->AdjustBounds();
    for (TkmToolBar* B : BarsOf(G)) {
        SCOPED_TRACE(B->objectName().toStdString());
        const QRect Saved = Places[B->objectName()];
        if (B->IsFloat()) {
            ASSERT_NE(B->FloatWindow(), nullptr);
            EXPECT_EQ(QRect(B->FloatWindow()->pos(), B->size()), Saved);
        } else {
            EXPECT_EQ(B->parentWidget(), G.Dock);
            EXPECT_EQ(B->geometry(), Saved);
        }
    }
    EXPECT_TRUE(G.Panel4->IsFloat());
    EXPECT_TRUE(G.Panel4->IsVisible());
    EXPECT_TRUE(G.Panel2->IsFloat());
    EXPECT_FALSE(G.Panel2->IsVisible());
    EXPECT_FALSE(G.AlignPanel->IsVisible());
    EXPECT_TRUE(G.Panel1->IsVisible());
    EXPECT_TRUE(G.Panel3->IsVisible());
    EXPECT_EQ(G.DockRight->width(), 1);
    EXPECT_EQ(G.Dock->height(), 63);
}

// The settings come from outside: a missing section leaves a bar where it is and visible; a
// "Dock" naming something that is not a dock of the window changes nothing and raises nothing;
// a dock named there takes the bar.
TEST(kmDock, PlacementFromDamagedSettings)
{
    kmtest::ScratchDir Dir;
    TkmSettingsStore Ini(Dir.file(QStringLiteral("damaged.conf")));
    TDesigner F;
    F.Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&F.Form));
    QLabel Elsewhere;
    Elsewhere.setObjectName(QStringLiteral("Elsewhere"));
    auto* OtherDock = new TkmDock(&Elsewhere);
    OtherDock->setObjectName(QStringLiteral("Foreign"));
    struct TCase {
        const char* Dock;
        bool Moves;
    };
    for (const TCase C : {TCase{"Middle", false}, TCase{"Nowhere", false}, TCase{"", false}, TCase{"RepFrm", false},
                          TCase{"DockBottom", true}}) {
        SCOPED_TRACE(C.Dock);
        const QRect Before = F.Panel3->geometry();
        Ini.EraseSection(QStringLiteral("ToolBar/Panel3"));
        Ini.WriteString(QStringLiteral("ToolBar/Panel3"), QStringLiteral("Dock"), QLatin1String(C.Dock));
        if (C.Moves) {
            // The new outer row of a bottom dock.
            Ini.WriteInteger(QStringLiteral("ToolBar/Panel3"), QStringLiteral("X"), 0);
            Ini.WriteInteger(QStringLiteral("ToolBar/Panel3"), QStringLiteral("Y"), -30);
        }
        F.Panel3->SetIsVisible(false);
        EXPECT_NO_THROW(LoadToolBarPlacement(F.Panel3, Ini));
        EXPECT_TRUE(F.Panel3->IsVisible());
        if (C.Moves) {
            EXPECT_EQ(F.Panel3->parentWidget(), F.DockBottom);
            EXPECT_EQ(F.Panel3->pos(), QPoint(0, 1));
            EXPECT_EQ(F.DockBottom->height(), 32);
        } else {
            EXPECT_EQ(F.Panel3->parentWidget(), F.Dock);
            EXPECT_EQ(F.Panel3->geometry().topLeft(), Before.topLeft());
        }
    }
    // No section at all: the bar stays and is shown.
    const QRect Before = F.Panel1->geometry();
    F.Panel1->SetIsVisible(false);
    LoadToolBarPlacement(F.Panel1, Ini);
    EXPECT_TRUE(F.Panel1->IsVisible());
    EXPECT_EQ(F.Panel1->pos(), Before.topLeft());
    EXPECT_EQ(F.Panel1->parentWidget(), F.Dock);
    // A dock of another window is not this window's.
    Ini.WriteString(QStringLiteral("ToolBar/Panel1"), QStringLiteral("Dock"), QStringLiteral("Foreign"));
    LoadToolBarPlacement(F.Panel1, Ini);
    EXPECT_EQ(F.Panel1->parentWidget(), F.Dock);
}

// A tool window's bounds and visibility; the caller decides whether to show it.
TEST(kmDock, FormPlacement)
{
    kmtest::ScratchDir Dir;
    const QString File = Dir.file(QStringLiteral("forms.conf"));
    QPoint InspAt;   // the window's place with its frame, as saved
    {
        QWidget Insp(nullptr, Qt::Tool);
        Insp.setObjectName(QStringLiteral("InspFrm"));
        Insp.setGeometry(120, 140, 250, 400);
        Insp.show();
        InspAt = Insp.pos();
        QWidget Tree(nullptr, Qt::Tool);
        Tree.setObjectName(QStringLiteral("TreeFrm"));
        Tree.setGeometry(10, 20, 200, 300);
        TkmSettingsStore Ini(File);
        SaveFormPlacement(&Insp, Ini);
        SaveFormPlacement(&Tree, Ini);
        ASSERT_TRUE(Ini.Flush());
    }
    EXPECT_EQ(ReadWithConfigParser(File).join(QLatin1Char('\n')).toStdString(),
              (QStringList{QStringLiteral("Form|InspFrm\\Height=400"), QStringLiteral("Form|InspFrm\\Visible=1"),
                           QStringLiteral("Form|InspFrm\\Width=250"), QStringLiteral("Form|InspFrm\\X=%1").arg(InspAt.x()),
                           QStringLiteral("Form|InspFrm\\Y=%1").arg(InspAt.y()), QStringLiteral("Form|TreeFrm\\Height=300"),
                           QStringLiteral("Form|TreeFrm\\Visible=0"), QStringLiteral("Form|TreeFrm\\Width=200"),
                           QStringLiteral("Form|TreeFrm\\X=10"), QStringLiteral("Form|TreeFrm\\Y=20")})
                  .join(QLatin1Char('\n'))
                  .toStdString());
    TkmSettingsStore Ini(File);
    for (const auto& [Name, Rect, Vis] : {std::tuple{"InspFrm", QRect(InspAt, QSize(250, 400)), true},
                                         std::tuple{"TreeFrm", QRect(10, 20, 200, 300), false},
                                         std::tuple{"NoFrm", QRect(5, 6, 70, 80), true}}) {
        QWidget W(nullptr, Qt::Tool);
        W.setObjectName(QLatin1String(Name));
        W.move(5, 6);
        W.resize(70, 80);
        W.show();
        bool Visible = !Vis;
        LoadFormPlacement(&W, Ini, Visible);
        EXPECT_EQ(QRect(W.pos(), W.size()), Rect) << Name;
        EXPECT_EQ(Visible, Vis) << Name;
        EXPECT_FALSE(W.isVisible()) << Name;
    }
}


// Real mouse input on an X server with a window manager: the grip dragged 22 pixels left tears
// the bar off, the window is shown where the button is released, its outline is shown during the
// drag only; dragged by its title strip over the right dock the bar stays floating, over the top
// dock it docks in a new row; a click on the outline reaches the button beneath.
KM_CHILD_TEST(XvfbDock, DragTearDock)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    xdo::TWindowManager Wm;
    ASSERT_TRUE(Wm.started());
    // The window manager places a window after it is mapped, on a busy machine much later: a
    // point is taken from a window only once it is shown and has kept its place for a while.
    const auto Settled = [](QWidget* W) {
        QPoint Last(-100000, -100000);
        int Same = 0;
        return QTest::qWaitFor(
            [&] {
                const QPoint P = W->mapToGlobal(QPoint(0, 0));
                Same = P == Last ? Same + 1 : 0;
                Last = P;
                return W->isVisible() && Same >= 4;
            },
            20000);
    };
    {
        TDesigner F;
        F.Form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&F.Form, 20000));
        ASSERT_TRUE(QTest::qWaitForWindowActive(&F.Form, 20000));
        ASSERT_TRUE(Settled(&F.Form));
        const QPoint Grip = F.Panel2->DragBox()->mapToGlobal(QPoint(3, 12));
        xdo::Move(Grip);
        xdo::Do({QStringLiteral("mousedown"), QStringLiteral("1")});
        xdo::Move(Grip - QPoint(22, 0));
        ASSERT_TRUE(QTest::qWaitFor([&] { return F.Panel2->IsFloat(); }, 20000));
        TkmFloatWindow* W = F.Panel2->FloatWindow();
        ASSERT_NE(W, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return W->TransparentForm()->isVisible(); }, 20000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return F.Dock->height() == 63; }, 20000)) << F.Dock->height();
        xdo::Do({QStringLiteral("mouseup"), QStringLiteral("1")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return W->isVisible(); }, 20000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !W->TransparentForm()->isVisible(); }, 20000));
        EXPECT_EQ(W->ClientArea()->size(), QSize(537 - 7, 31));
        const QPoint Dropped = Grip - QPoint(22 + 3, 3);
        EXPECT_TRUE(QTest::qWaitFor([&] { return W->pos() == Dropped; }, 20000)) << W->pos().x() << "," << W->pos().y();
        ASSERT_TRUE(Settled(W));

        // The title strip dragged: first over the right dock, then over the top dock.
        const QPoint Title = W->mapToGlobal(QPoint(30, 6));
        auto CursorFor = [&](QPoint TopLeftInForm) {
            // The window's top-left plus (3, 0) is the point that looks for a dock.
            return Title + F.Form.mapToGlobal(TopLeftInForm) - (W->pos() + QPoint(3, 0));
        };
        xdo::Move(Title);
        xdo::Do({QStringLiteral("mousedown"), QStringLiteral("1")});
        xdo::Move(Title + QPoint(5, 5));
        EXPECT_TRUE(QTest::qWaitFor([&] { return W->TransparentForm()->isVisible(); }, 20000));
        xdo::Move(CursorFor(F.DockRight->geometry().topLeft() + QPoint(10, 120)));
        const QPoint OverRight = F.Form.mapToGlobal(F.DockRight->geometry().topLeft() + QPoint(10 - 3, 120));
        EXPECT_TRUE(QTest::qWaitFor([&] { return W->TransparentForm()->geometry().topLeft() == OverRight; }, 20000));
        EXPECT_TRUE(F.Panel2->IsFloat());
        EXPECT_TRUE(W->TransparentForm()->isVisible());
        xdo::Move(CursorFor(F.Dock->geometry().topLeft() + QPoint(40, 10)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !F.Panel2->IsFloat(); }, 20000));
        EXPECT_EQ(F.Panel2->parentWidget(), F.Dock);
        EXPECT_TRUE(QTest::qWaitFor([&] { return F.Panel2->pos() == QPoint(40, 62) && F.Dock->height() == 94; }, 20000))
            << F.Panel2->pos().x() << "," << F.Panel2->pos().y() << " " << F.Dock->height();
        xdo::Do({QStringLiteral("mouseup"), QStringLiteral("1")});
        EXPECT_TRUE(QTest::qWaitFor([] { return QWidget::mouseGrabber() == nullptr; }, 20000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !F.Panel2->FloatWindow(); }, 20000));

        // The outline lets the mouse through to the button beneath.
        auto* Btn = new QPushButton(QStringLiteral("Beneath"), F.Middle);
        Btn->setGeometry(100, 100, 120, 40);
        Btn->show();
        int Clicks = 0;
        QObject::connect(Btn, &QPushButton::clicked, [&Clicks] { ++Clicks; });
        TTransparentDragDockObject Drag(&F.Form);
        Drag.SetDockRect(QRect(Btn->mapToGlobal(QPoint(-20, -20)), QSize(200, 100)));
        Drag.DrawDragDockImage();
        QWidget* Outline = TTransparentDragDockObject::Outline();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Outline, 20000));
        // Plain Xvfb blends no windows: the outline is a highlight frame with the inside cut away.
        EXPECT_FALSE(TTransparentForm::OpacityAvailable());
        const QRect O = Outline->geometry();
        QImage Shot;
        const auto Grab = [&] {
            Shot = F.Form.screen()->grabWindow(0, O.x(), O.y(), O.width(), O.height()).toImage();
            return Shot.pixelColor(1, O.height() / 2) == ToQColor(clHighlight);
        };
        EXPECT_TRUE(QTest::qWaitFor(Grab, 20000));
        EXPECT_NE(Shot.pixelColor(O.width() / 2, O.height() / 2), ToQColor(clHighlight));
        xdo::Move(Btn->mapToGlobal(QPoint(60, 20)));
        xdo::Do({QStringLiteral("click"), QStringLiteral("1")});
        EXPECT_TRUE(QTest::qWaitFor([&] { return Clicks == 1; }, 20000));
        EXPECT_EQ(Clicks, 1);
        Drag.EraseDragDockImage();
        EXPECT_FALSE(TTransparentDragDockObject::Outline()->isVisible());
    }
}

TEST(XvfbDock, DragTearDockUnderWindowManager)
{
    KM_REQUIRE_PROGRAM("xvfb-run");
    KM_REQUIRE_PROGRAM("openbox");
    KM_REQUIRE_PROGRAM("xdotool");
    const kmtest::ProcessResult R = kmtest::RunSelfUnderXvfb("XvfbDock", "DragTearDock");
    ASSERT_TRUE(R.started);
    EXPECT_EQ(R.exitCode, 0) << R.out.toStdString();
    EXPECT_TRUE(R.out.contains("[  PASSED  ] 1 test")) << R.out.toStdString();
}
