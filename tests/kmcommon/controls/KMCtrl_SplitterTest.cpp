// The splitter: finding the docked control, the size limits, the drag styles, the veto and
// Escape, the cursor that follows the alignment, and the grip.
#include "KMCtrl_Splitter.h"

#include "kmTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>

namespace {

void SendMouse(QWidget* W, QEvent::Type Type, QPoint At, Qt::MouseButtons Buttons)
{
    QMouseEvent E(Type, QPointF(At), W->mapToGlobal(QPointF(At)),
                  Type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Buttons, Qt::NoModifier);
    QApplication::sendEvent(W, &E);
}

// A 600 x 300 form with a pane docked to one side, the splitter beside it and a client pane.
struct TForm {
    QWidget Form;
    QWidget* Pane;
    TkmSplitter* Spl;
    QWidget* Client;
    int Moved = 0;
    explicit TForm(TAlign Side, int PaneSize = 150)
    {
        Form.resize(600, 300);
        Pane = new QWidget(&Form);
        Pane->resize(PaneSize, PaneSize);
        SetControlAlign(Pane, Side);
        Spl = new TkmSplitter(&Form);
        Spl->SetAlign(Side);
        if (Side == alTop || Side == alBottom)
            Spl->resize(Spl->width(), 3);
        Client = new QWidget(&Form);
        SetControlAlign(Client, alClient);
        RealignControls(&Form);
        Spl->OnMoved = [this](QObject*) { ++Moved; };
    }
    int PaneSize() const
    {
        return ControlAlign(Pane) == alLeft || ControlAlign(Pane) == alRight ? Pane->width() : Pane->height();
    }
    // Presses at the splitter's middle, moves by D (along its axis), releases when asked.
    void Drag(int D, bool Release = true)
    {
        const bool V = Spl->Align() == alLeft || Spl->Align() == alRight;
        const QPoint From(1, 1);
        const QPoint To = V ? QPoint(1 + D, 1) : QPoint(1, 1 + D);
        SendMouse(Spl, QEvent::MouseButtonPress, From, Qt::LeftButton);
        SendMouse(Spl, QEvent::MouseMove, To, Qt::LeftButton);
        if (Release)
            SendMouse(Spl, QEvent::MouseButtonRelease, To, Qt::NoButton);
    }
};

} // namespace

TEST(Splitter, DragResizesTheDockedControlWithinItsLimits)
{
    struct TCase {
        TAlign Side;
        TResizeStyle Style;
        int Delta, Want;
    };
    const TCase Cases[] = {
        {alLeft, rsPattern, 500, 557},  // 600 - 40 - 150 - 3 + 150
        {alLeft, rsLine, -30, 120},
        {alLeft, rsPattern, -200, 40},  // MinSize
        {alRight, rsUpdate, -50, 200},
        {alTop, rsNone, 20, 170},
        {alBottom, rsPattern, 140, 40},
        {alBottom, rsPattern, -60, 210},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(int(C.Side) * 100 + C.Delta);
        TForm F(C.Side);
        F.Spl->SetResizeStyle(C.Style);
        F.Drag(C.Delta);
        EXPECT_EQ(F.PaneSize(), C.Want);
        EXPECT_EQ(F.Moved, 2);  // once when the size is applied, once at the end
        EXPECT_EQ(F.Spl->ResizedControl(), nullptr);
        // The splitter stays next to the pane.
        if (C.Side == alLeft) {
            EXPECT_EQ(F.Spl->x(), F.Pane->width());
        }
        if (C.Side == alBottom) {
            EXPECT_EQ(F.Spl->y() + F.Spl->height(), F.Pane->y());
        }
    }
}

TEST(Splitter, LineLiveResizeVetoAndEscape)
{
    {   // The line stops at the clamped edge while dragging; the pane waits for the release.
        TForm F(alLeft);
        F.Drag(500, false);
        EXPECT_TRUE(F.Spl->LineVisible());
        EXPECT_EQ(F.Spl->LineRect().left(), 150 + 407);
        EXPECT_EQ(F.PaneSize(), 150);
        SendMouse(F.Spl, QEvent::MouseButtonRelease, QPoint(501, 1), Qt::NoButton);
        EXPECT_FALSE(F.Spl->LineVisible());
        EXPECT_EQ(F.PaneSize(), 557);
    }
    {   // Live resizing follows the mouse.
        TForm F(alLeft);
        F.Spl->SetResizeStyle(rsUpdate);
        F.Drag(30, false);
        EXPECT_EQ(F.PaneSize(), 180);
        SendMouse(F.Spl, QEvent::MouseButtonRelease, QPoint(31, 1), Qt::NoButton);
    }
    {   // A veto freezes the line; a changed size is what is applied.
        TForm F(alLeft);
        F.Spl->OnCanResize = [](QObject*, qint32& NewSize, bool& Accept) {
            Accept = NewSize < 200;
            NewSize -= 5;
        };
        F.Drag(20, false);
        SendMouse(F.Spl, QEvent::MouseMove, QPoint(300, 1), Qt::LeftButton);
        EXPECT_EQ(F.Spl->LineRect().left(), 150 + 20);
        SendMouse(F.Spl, QEvent::MouseButtonRelease, QPoint(300, 1), Qt::NoButton);
        EXPECT_EQ(F.PaneSize(), 165);
    }
    {   // Escape in the focused control ends the drag: line gone, size kept, OnMoved once; the
        // control has its keys back afterwards.
        TForm F(alLeft);
        auto* Edit = new QLineEdit(F.Client);
        F.Form.show();
        Edit->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), Edit);
        F.Drag(40, false);
        QKeyEvent Esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(Edit, &Esc);
        EXPECT_FALSE(F.Spl->LineVisible());
        EXPECT_EQ(F.Spl->ResizedControl(), nullptr);
        EXPECT_EQ(F.PaneSize(), 150);
        EXPECT_EQ(F.Moved, 1);
        QKeyEvent Key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(Edit, &Key);
        EXPECT_EQ(Edit->text(), QStringLiteral("a"));
    }
    {   // No control on the aligned side: the press is ignored.
        QWidget Form;
        Form.resize(300, 100);
        auto* Spl = new TkmSplitter(&Form);
        RealignControls(&Form);
        int Moved = 0;
        Spl->OnMoved = [&](QObject*) { ++Moved; };
        SendMouse(Spl, QEvent::MouseButtonPress, QPoint(1, 1), Qt::LeftButton);
        EXPECT_EQ(Spl->ResizedControl(), nullptr);
        EXPECT_EQ(Moved, 0);
    }
}

TEST(Splitter, CursorAndGrip)
{
    TkmSplitter S;
    EXPECT_EQ(S.cursor().shape(), Qt::SplitHCursor);
    S.SetAlign(alTop);
    EXPECT_EQ(S.cursor().shape(), Qt::SplitVCursor);
    S.setCursor(Qt::ArrowCursor);
    S.SetAlign(alLeft);
    EXPECT_EQ(S.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(S.MinSize(), 40);

    // The six dots of the grip on a 5 x 60 vertical bar: the white corner pixels of each dot.
    struct TCase {
        int Width;
        bool Grip;
    };
    for (const TCase C : {TCase{5, true}, TCase{2, false}}) {
        TkmSplitter G;
        G.SetTransparent(false);
        G.SetColor(0xC0C0C0);
        G.resize(C.Width, 60);
        const QImage Img = G.grab().toImage();
        int White = 0;
        for (int I = 1; I <= 6; ++I) {
            const int X = C.Width / 2 - 1, Y = 30 - 4 * I + 12;
            if (X + 2 < Img.width() && Img.pixelColor(X + 2, Y + 2) == QColor(Qt::white))
                ++White;
        }
        EXPECT_EQ(White, C.Grip ? 6 : 0);
        // The face is filled with the colour where there is no dot.
        EXPECT_EQ(Img.pixelColor(0, 0), QColor(0xC0, 0xC0, 0xC0));
    }
}
