/*
 * Gives windows a common look, places them on the screens and sets the application-wide cursor,
 * the topmost flag and the language event. Skinning copies the shared settings into the buttons at
 * the time of the call, so a later change of the settings needs another pass over the form.
 * Placement works on client rectangles: the frame margins are measured or estimated, the rectangle
 * is fitted to a work area, and a helper object corrects the position once the real frame is
 * known. The globals for the main window and its stored rectangle must be filled in before dialogs
 * are centred, as centring reads them.
 */
#include "kmFormUtils.h"

#include "KMButton.h"
#include "kmLang.h"

#include <QApplication>
#include <algorithm>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>

TSkinSettings SkinSettings;
TMainPlacement MainPlacement;
// Held as a plain pointer and dereferenced when dialogs are centred, so it must be null or point
// to a living window.
QWidget* MainForm = nullptr;
bool CommandLineRun = false;

namespace {

// Paints a plain push button like a TKMButton, with a look of its own.
class TPushButtonSkin : public QObject {
public:
    // The button is both parent and watched object, so the skin lives exactly as long as the
    // button it paints.
    explicit TPushButtonSkin(QPushButton* Button) : QObject(Button), FButton(Button)
    {
        Button->setAttribute(Qt::WA_Hover);
        Button->installEventFilter(this);
    }
    // Read afresh at each paint; whoever changes it must call update() on the button to make the
    // change show.
    TKMButtonLook Look;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Watched != FButton)
            return false;
        switch (Event->type()) {
        case QEvent::Paint: {
            QPainter Canvas(FButton);
            PaintKMButton(*FButton, Look, FHot, Canvas);
            // Returning true keeps the event from the button, whose own paintEvent would otherwise
            // draw over the picture just made.
            return true;
        }
        // Enter and Leave only record the hot state and ask for a repaint; they still reach the
        // button, which needs them for its own handling.
        case QEvent::Enter:
            FHot = true;
            FButton->update();
            break;
        case QEvent::Leave:
            FHot = false;
            FButton->update();
            break;
        default:
            break;
        }
        return false;
    }

private:
    QPushButton* FButton;
    bool FHot = false;
};

// Holds the same values that SkinFormControls sets on a TKMButton through its setters; change both
// together or the two kinds of button will look different.
void ApplyPushLook(TKMButtonLook& Look)
{
    Look.EdgeType = efRoundRect;
    Look.Flat = SkinSettings.FlatButtons;
    Look.HilightMode = bhmNormal;
    Look.Shadowed = SkinSettings.ShadowObjects;
    Look.FocusText = true;
    Look.FocusedTextColor = clBlue;
    Look.HiLightColor = clBtnFace;
}

} // namespace

int SkinRowHeight()
{
    return QFontMetrics(QApplication::font()).height() + 3;
}

void SkinFormControls(QWidget* Form)
{
    if (!Form)
        return;
    // The search goes down through all levels, so controls inside panels and group boxes are
    // reached too; Form itself is not in the list.
    const QList<QWidget*> Children = Form->findChildren<QWidget*>();
    for (auto It = Children.rbegin(); It != Children.rend(); ++It) {
        QWidget* W = *It;
        if (auto* Button = qobject_cast<TKMButton*>(W)) {
            Button->SetEdgeType(efRoundRect);
            Button->SetFlat(SkinSettings.FlatButtons);
            Button->SetHilightMode(bhmNormal);
            Button->SetShadowed(SkinSettings.ShadowObjects);
            Button->SetDoFocusText(true);
            Button->SetFocusedTextColor(clBlue);
            Button->SetHiLightColor(clBtnFace);
            Button->update();
        } else if (auto* Push = qobject_cast<QPushButton*>(W)) {
            auto* Skin = Push->findChild<TPushButtonSkin*>(QString(), Qt::FindDirectChildrenOnly);
            if (!Skin)
                Skin = new TPushButtonSkin(Push);
            ApplyPushLook(Skin->Look);
            Push->update();
        } else if (auto* Soft = qobject_cast<TkmSoftButton*>(W)) {
            Soft->SetEdgeType(efRoundRect);
            Soft->SetFlat(SkinSettings.FlatToolButtons);
            Soft->SetShadowed(SkinSettings.ShadowObjects);
        } else if (W->inherits("TkmStringGrid")) {
            // String grids take their row height through a dynamic property, so that the grid
            // classes need nothing of this unit.
            const bool HorzLines = W->property("DrawsHorizontalLines").toBool();
            // A grid that draws horizontal lines gets one pixel more for the line: with a font 16
            // pixels high, rows are 19 pixels without lines and 20 with them. A grid that lacks
            // the property counts as having none.
            W->setProperty("DefaultRowHeight", SkinRowHeight() + (HorzLines ? 1 : 0));
            W->setProperty("GradientDrawing", true);
        }
    }
}

int TitleFitWidth(const QWidget* Dialog)
{
    // The title as the window system shows it: Qt adds the program's display name to the title
    // of every top-level window that does not end with it already.
    QString Shown = Dialog->windowTitle();
    const QString Program = QGuiApplication::applicationDisplayName();
    // The same test Qt makes, so that the name is not measured twice when the title already ends
    // with it.
    if (!Program.isEmpty() && !Shown.endsWith(Program))
        Shown += QStringLiteral(" \u2014 ") + Program;
    // Window managers draw titles in a bold face of about the size of the program's text.
    QFont Font = QApplication::font("QMdiSubWindowTitleBar");
    Font.setBold(true);
    const QFontMetrics Title(Font);
    // Room for the window icon and three frame buttons, each about as wide as the bar is high,
    // and the bar's padding.
    return Title.horizontalAdvance(Shown) + 4 * (Title.height() + 8) + 24;
}

// Multiplying before dividing keeps the integer arithmetic exact enough: 1920 * 9 / 10 gives 1728,
// while 9 / 10 alone would be 0. Without a screen, Need comes back unchanged.
int WithinScreenWidth(const QWidget* Dialog, int Need)
{
    const QScreen* S = Dialog->screen() ? Dialog->screen() : QGuiApplication::primaryScreen();
    return S ? std::min(Need, S->availableGeometry().width() * 9 / 10) : Need;
}

void CenterOnParentForm(QWidget* Form)
{
    if (!Form)
        return;
    // The parent may be a control inside a window, so its top-level window is taken.
    QWidget* Parent = Form->parentWidget() ? Form->parentWidget()->window() : nullptr;
    if (!Parent)
        Parent = MainForm;
    // The main window, having no parent, arrives here as its own reference and is left where it
    // is.
    if (!Parent || Parent == Form)
        return;
    const QRect ParentRect = Parent->frameGeometry();
    QScreen* ParentMonitor = QGuiApplication::screenAt(ParentRect.center());
    if (!ParentMonitor)
        ParentMonitor = Parent->screen();
    QPoint TopLeft;
    // The stored rectangle counts only when its left edge is above zero; otherwise the parent's
    // present frame is used. Stored edges 100 and 900 with a form 300 wide give 500 - 150 = 350 as
    // the left position.
    if (Parent == MainForm && MainPlacement.MainLeft > 0 && CommandLineRun && !MainForm->isMaximized())
        TopLeft = QPoint((MainPlacement.MainLeft + MainPlacement.MainRight) / 2 - Form->width() / 2,
                         (MainPlacement.MainTop + MainPlacement.MainBottom) / 2 - Form->height() / 2);
    else
        TopLeft = QPoint(ParentRect.x() + ParentRect.width() / 2 - Form->width() / 2,
                         ParentRect.y() + ParentRect.height() / 2 - Form->height() / 2);
    Form->move(TopLeft);
    // Judged by the form's centre at its new place. The centre may lie on no screen at all, which
    // gives null and, when the parent's monitor is known, also leads to centring on that monitor.
    QScreen* FormMonitor = QGuiApplication::screenAt(QRect(TopLeft, Form->size()).center());
    auto CentreOn = [Form](QScreen* Screen) {
        const QRect G = Screen->geometry();
        Form->move(G.x() + G.width() / 2 - Form->width() / 2, G.y() + G.height() / 2 - Form->height() / 2);
    };
    if (ParentMonitor && FormMonitor != ParentMonitor)
        CentreOn(ParentMonitor);
    else if (!ParentMonitor && !FormMonitor && QGuiApplication::primaryScreen())
        CentreOn(QGuiApplication::primaryScreen());
}

void SetScreenCursor(Qt::CursorShape Cursor)
{
    // Override cursors belong to the GUI application; with no application object, or one without a
    // GUI, there is nothing to set.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    if (Cursor == Qt::ArrowCursor) {
        // Qt keeps override cursors on a stack, so the arrow empties it completely, including
        // entries pushed elsewhere.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    } else if (QGuiApplication::overrideCursor()) {
        // Replaces the top entry instead of pushing another, so repeated calls do not make the
        // stack grow.
        QGuiApplication::changeOverrideCursor(QCursor(Cursor));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(Cursor));
    }
}

void TaskbarProgressStart()
{
    SetScreenCursor(Qt::WaitCursor);
}

void TaskbarProgressSet(qint32, qint32) {}

// Passing Qt::ArrowCursor ends the busy state; another shape stays as the override until a later
// call changes it.
void TaskbarProgressStop(Qt::CursorShape Cursor)
{
    SetScreenCursor(Cursor);
}

namespace {

void SetTopmost(QWidget* Window, bool On)
{
    if (!Window)
        return;
    Window = Window->window();
    // Leaves early when nothing changes, since setting the flag would hide and show the window
    // again for no gain.
    if (Window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == On)
        return;
    const bool Visible = Window->isVisible();
    const QRect Geometry = Window->geometry();
    // Remembered so that the caller's own choice is put back after the window is shown.
    const bool NoActivate = Window->testAttribute(Qt::WA_ShowWithoutActivating);
    Window->setWindowFlag(Qt::WindowStaysOnTopHint, On);
    if (Visible) {
        // Changing the flag hides the window; it comes back where it was, without the focus.
        Window->setAttribute(Qt::WA_ShowWithoutActivating, true);
        Window->setGeometry(Geometry);
        Window->show();
        Window->setAttribute(Qt::WA_ShowWithoutActivating, NoActivate);
    }
}

} // namespace

void SetWindowTopmost(QWidget* Window)
{
    SetTopmost(Window, true);
}

void SetWindowNotTopmost(QWidget* Window)
{
    SetTopmost(Window, false);
}

QRect FitClientToWorkArea(const QRect& Client, const QMargins& Frame, const QRect& Work)
{
    // Room is where the client may lie: a work area of 1920 x 1080 at 0,0 with margins 8, 32, 8, 8
    // leaves 1904 x 1040 at 8,32. A client of 800 x 600 at 0,0 thus moves to 8,32.
    const QRect Room = Work.marginsRemoved(Frame);
    // Margins that use up the whole work area are ignored, and the client starts at its corner.
    if (Room.width() <= 0 || Room.height() <= 0)
        return QRect(Work.topLeft(), Client.size().boundedTo(Work.size()));
    const QSize Size = Client.size().boundedTo(Room.size());
    // The size is already cut to Room, so the upper bound cannot fall below the lower one, as
    // std::clamp demands. Widths are used because QRect::right() is one less than left plus width.
    const int X = std::clamp(Client.x(), Room.left(), Room.left() + Room.width() - Size.width());
    const int Y = std::clamp(Client.y(), Room.top(), Room.top() + Room.height() - Size.height());
    return QRect(QPoint(X, Y), Size);
}

QRect CentredClientRect(QSize Size, const QMargins& Frame, const QRect& Work)
{
    const QRect Room = Work.marginsRemoved(Frame);
    // The lower limit of one pixel keeps the size valid for an empty request or when the frame
    // leaves no room.
    Size = Size.boundedTo(Room.size()).expandedTo(QSize(1, 1));
    const QSize Outer = Size.grownBy(Frame);
    // The frame is centred, not the client. For 800 x 600 with margins 8, 32, 8, 8 on 1920 x 1080,
    // the outer size is 816 x 640, the frame starts at 552,220 and the client at 560,252.
    const QPoint FrameTopLeft(Work.x() + (Work.width() - Outer.width()) / 2,
                              Work.y() + (Work.height() - Outer.height()) / 2);
    return FitClientToWorkArea(QRect(FrameTopLeft + QPoint(Frame.left(), Frame.top()), Size), Frame, Work);
}

QMargins ExpectedFrameMargins()
{
    for (QWidget* W : QApplication::topLevelWidgets()) {
        // Windows in these states or of these kinds have no ordinary frame to measure.
        if (!W->isVisible() || W->isMinimized() || W->isMaximized() || W->isFullScreen() ||
            (W->windowFlags() & Qt::FramelessWindowHint) || W->windowType() == Qt::Popup ||
            W->windowType() == Qt::ToolTip || W->windowType() == Qt::SplashScreen)
            continue;
        const QRect F = W->frameGeometry();
        const QRect C = W->geometry();
        // Equal rectangles mean no frame is known for this window, so the search goes on.
        if (F != C && F.contains(C))
            return QMargins(C.left() - F.left(), C.top() - F.top(), F.right() - C.right(), F.bottom() - C.bottom());
    }
    // A title bar about two lines of text high and a thin border.
    const int Line = QFontMetrics(QApplication::font()).height();
    // In the order left, top, right, bottom: a line of 16 pixels gives 8, 32, 8, 8.
    return QMargins(Line / 2, 2 * Line, Line / 2, Line / 2);
}

QRect WorkAreaHolding(const QRect& Rect)
{
    QScreen* Holder = nullptr;
    qint64 Best = 0;
    for (QScreen* S : QGuiApplication::screens()) {
        const QRect I = S->geometry().intersected(Rect);
        // Computed in 64 bits so that large rectangles cannot overflow. Screens that miss Rect
        // give 0 and are never chosen here; on a tie the earlier screen stays.
        const qint64 Area = qint64(I.width()) * I.height();
        if (Area > Best) {
            Best = Area;
            Holder = S;
        }
    }
    if (!Holder)
        Holder = QGuiApplication::primaryScreen();
    return Holder ? Holder->availableGeometry() : QRect(0, 0, 800, 600);
}

namespace {

// Watches a newly placed window until the window manager has framed it, then moves the frame
// into the work area when it is not there (a window larger than the work area keeps its size,
// its title bar at the work area's top); gone after the first check or a few seconds.
class TFrameKeeper : public QObject {
public:
    explicit TFrameKeeper(QWidget* Window) : QObject(Window), FWindow(Window)
    {
        // PlaceOnWorkArea looks for this name to avoid giving a window a second keeper.
        setObjectName(QStringLiteral("FrameKeeper"));
        Window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Watched != FWindow)
            return false;
        switch (Event->type()) {
        case QEvent::Show:
            // The frame comes some moments after showing; past that the user places the window.
            QTimer::singleShot(5000, this, [this] { deleteLater(); });
            [[fallthrough]];
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Expose:
        case QEvent::UpdateRequest:
            // After the event is handled the window's frame and geometry agree.
            QTimer::singleShot(0, this, [this] { Check(); });
            break;
        default:
            break;
        }
        return false;
    }

private:
    void Check()
    {
        // A hidden window is not finished with: the filter stays and a later event brings the next
        // check.
        if (!FWindow || !FWindow->isVisible())
            return;
        if (FWindow->isMaximized() || FWindow->isFullScreen() || FWindow->isMinimized()) {
            deleteLater();
            return;
        }
        const QRect F = FWindow->frameGeometry();
        const QRect C = FWindow->geometry();
        if (F == C)
            return; // not framed yet
        const QRect Work = WorkAreaHolding(F);
        if (!Work.contains(F)) {
            const QMargins Frame(C.left() - F.left(), C.top() - F.top(), F.right() - C.right(), F.bottom() - C.bottom());
            // Only moved: the size is the one the window was given.
            const QRect Fit = FitClientToWorkArea(C, Frame, Work);
            // On an axis where the client is too large to fit, the frame's left or top edge is put
            // at the work area's edge, so the overhang goes to the right or bottom.
            const QPoint TopLeft(C.width() <= Fit.width() ? Fit.left() : Work.left() + Frame.left(),
                                 C.height() <= Fit.height() ? Fit.top() : Work.top() + Frame.top());
            // move() places the frame while TopLeft is the client's corner, hence the subtraction:
            // a client meant for 8,32 with margins 8 and 32 is moved to 0,0.
            if (TopLeft != C.topLeft())
                FWindow->move(TopLeft - QPoint(Frame.left(), Frame.top()));
        }
        // deleteLater() takes effect only back in the event loop; removing the filter now stops
        // further events from queuing checks.
        FWindow->removeEventFilter(this);
        deleteLater();
    }

    QPointer<QWidget> FWindow;
};

} // namespace

void PlaceOnWorkArea(QWidget* Window, const QRect& Client)
{
    if (!Window)
        return;
    // A frameless window (one that draws its own title bar) gets no frame from the window manager.
    const QMargins Frame = Window->windowFlags().testFlag(Qt::FramelessWindowHint) ? QMargins() : ExpectedFrameMargins();
    Window->setGeometry(FitClientToWorkArea(Client, Frame, WorkAreaHolding(Client)));
    // A window already shown has its frame, so it gets no keeper. For a frameless one, frame and
    // client stay equal and the keeper simply ends with its timer.
    if (!Window->isVisible() && !Window->findChild<QObject*>(QStringLiteral("FrameKeeper"), Qt::FindDirectChildrenOnly))
        new TFrameKeeper(Window);
}

QString KeyText(const QKeySequence& Key) { return Key.toString(QKeySequence::NativeText); }

// Key should not be empty, as the parentheses are added in any case.
QString WithKeyText(const QString& Caption, const QKeySequence& Key)
{
    return Caption + QStringLiteral(" (") + KeyText(Key) + QLatin1Char(')');
}

// The events are sent, not posted, so the handlers have run on return. QWidget passes the event on
// to its children, so a dialog with a parent can receive it more than once and its handler must
// bear repetition.
void AnnounceLanguageChange()
{
    for (QWidget* W : QApplication::topLevelWidgets()) {
        QEvent Change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(W, &Change);
    }
}

// Compares lightness between 0 and 1: text at 0.9 on a base of 0.1 is dark, equal values count as
// light. A null Widget means the application's palette.
bool HasDarkPalette(const QWidget* Widget)
{
    const QPalette& P = Widget ? Widget->palette() : QApplication::palette();
    return P.color(QPalette::Text).lightnessF() > P.color(QPalette::Base).lightnessF();
}
