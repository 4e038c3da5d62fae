// The look every window gets, dialog centring and the busy cursor of long runs.
#include "kmFormUtils.h"

#include "KMButton.h"
#include "kmTestSupport.h"

#include <QGuiApplication>
#include <QPushButton>

namespace {

// Copies the global SkinSettings when built and puts it back when destroyed, so a test's changes
// end with its scope, even if an ASSERT returns early.
struct TSkinGuard {
    TSkinSettings Saved = SkinSettings;
    ~TSkinGuard() { SkinSettings = Saved; }
};

} // namespace

TEST(Skinning, ButtonsGetTheChosenLooks)
{
    TSkinGuard Guard;
    SkinSettings.FlatButtons = false;
    SkinSettings.FlatToolButtons = true;
    SkinSettings.ShadowObjects = false;
    QWidget Form;
    auto* Push = new TKMButton(&Form);
    auto* Soft = new TkmSoftButton(&Form);
    auto* Popup = new TkmPopupButton(&Form);
    // Both edge types start as something other than efRoundRect, so finding efRoundRect later
    // proves that skinning replaced them.
    Push->SetEdgeType(efEllipse);
    Soft->SetEdgeType(efRect);
    SkinFormControls(&Form);
    EXPECT_FALSE(Push->Flat());
    EXPECT_EQ(Push->EdgeType(), efRoundRect);
    EXPECT_FALSE(Push->Shadowed());
    EXPECT_TRUE(Push->DoFocusText());
    EXPECT_EQ(Push->FocusedTextColor(), clBlue);
    // The two flat settings are opposite on purpose: Push follows FlatButtons, while Soft and
    // Popup follow FlatToolButtons.
    EXPECT_TRUE(Soft->Flat());
    EXPECT_TRUE(Popup->Flat());
    EXPECT_EQ(Soft->EdgeType(), efRoundRect);
    EXPECT_FALSE(Soft->Shadowed());
}

TEST(Skinning, PlainPushButtonsArePaintedLikeTheProgramsButtons)
{
    TSkinGuard Guard;
    QWidget Form;
    Form.resize(300, 80);
    auto* Plain = new QPushButton(QStringLiteral("&OK"), &Form);
    Plain->setObjectName(QStringLiteral("OKBtn"));
    Plain->setGeometry(10, 10, 92, 26);
    auto* Own = new TKMButton(&Form);
    Own->setText(QStringLiteral("&OK"));
    // Same size and text as Plain, because the grabbed images are compared pixel for pixel.
    Own->setGeometry(110, 10, 92, 26);
    int Clicks = 0;
    QObject::connect(Plain, &QPushButton::clicked, [&] { ++Clicks; });
    Form.show();
    SkinFormControls(&Form);
    // Same object, same connections, the program's look.
    EXPECT_EQ(Form.findChild<QPushButton*>(QStringLiteral("OKBtn")), Plain);
    Plain->click();
    EXPECT_EQ(Clicks, 1);
    EXPECT_EQ(Plain->grab().toImage(), Own->grab().toImage());
    // Skinning again changes nothing more.
    SkinFormControls(&Form);
    EXPECT_EQ(Plain->grab().toImage(), Own->grab().toImage());
}

TEST(WindowHelpers, CentreOnTheParentOrTheStoredMainWindow)
{
    QWidget Main;
    Main.setGeometry(100, 100, 400, 300);
    Main.show();
    QWidget Dialog(&Main, Qt::Dialog);
    Dialog.resize(200, 100);
    CenterOnParentForm(&Dialog);
    const QRect Frame = Main.frameGeometry();
    // 100 and 50 are half of the dialog's 200 by 100; the centre is that of the parent's frame,
    // not of its client area.
    EXPECT_EQ(Dialog.pos(), QPoint(Frame.x() + Frame.width() / 2 - 100, Frame.y() + Frame.height() / 2 - 50));

    MainForm = &Main;
    CommandLineRun = true;
    // The middle of 150 and 350 is 250, that of 120 and 220 is 170, so the dialog is expected at
    // (150, 120).
    MainPlacement = {150, 350, 120, 220};
    CenterOnParentForm(&Dialog);
    EXPECT_EQ(Dialog.pos(), QPoint(250 - 100, 170 - 50));
    // A zero MainLeft makes the stored placement count as unset, and centring falls back to the
    // parent's frame although MainForm and CommandLineRun are still set.
    MainPlacement.MainLeft = 0;
    CenterOnParentForm(&Dialog);
    EXPECT_EQ(Dialog.pos(), QPoint(Frame.x() + Frame.width() / 2 - 100, Frame.y() + Frame.height() / 2 - 50));
    // These globals outlive the test; MainForm would otherwise point to the destroyed local Main.
    MainForm = nullptr;
    CommandLineRun = false;
    MainPlacement = {};
}

TEST(WindowHelpers, ProgressRunsShowTheBusyCursor)
{
    TaskbarProgressStart();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    TaskbarProgressSet(5, 10);
    TaskbarProgressStop(Qt::ArrowCursor);
    // Null means that no override is left on the stack, even though Stop was given a cursor shape.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    QWidget Window;
    Window.setGeometry(50, 60, 200, 100);
    Window.show();
    SetWindowTopmost(&Window);
    EXPECT_TRUE(Window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Qt hides a shown widget when its window flags change, so visibility and geometry are checked
    // too.
    EXPECT_TRUE(Window.isVisible());
    EXPECT_EQ(Window.geometry(), QRect(50, 60, 200, 100));
    SetWindowNotTopmost(&Window);
    EXPECT_FALSE(Window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}
