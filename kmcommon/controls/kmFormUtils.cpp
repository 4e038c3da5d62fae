#include "kmFormUtils.h"

#include "KMButton.h"
#include "kmLang.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

TSkinSettings SkinSettings;
TMainPlacement MainPlacement;
QWidget* MainForm = nullptr;
bool CommandLineRun = false;

namespace {

// Paints a plain push button like a TKMButton, with a look of its own.
class TPushButtonSkin : public QObject {
public:
    explicit TPushButtonSkin(QPushButton* Button) : QObject(Button), FButton(Button)
    {
        Button->setAttribute(Qt::WA_Hover);
        Button->installEventFilter(this);
    }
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
            return true;
        }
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
            W->setProperty("DefaultRowHeight", SkinRowHeight() + (HorzLines ? 1 : 0));
            W->setProperty("GradientDrawing", true);
        }
    }
}

void CenterOnParentForm(QWidget* Form)
{
    if (!Form)
        return;
    QWidget* Parent = Form->parentWidget() ? Form->parentWidget()->window() : nullptr;
    if (!Parent)
        Parent = MainForm;
    if (!Parent || Parent == Form)
        return;
    const QRect ParentRect = Parent->frameGeometry();
    QScreen* ParentMonitor = QGuiApplication::screenAt(ParentRect.center());
    if (!ParentMonitor)
        ParentMonitor = Parent->screen();
    QPoint TopLeft;
    if (Parent == MainForm && MainPlacement.MainLeft > 0 && CommandLineRun && !MainForm->isMaximized())
        TopLeft = QPoint((MainPlacement.MainLeft + MainPlacement.MainRight) / 2 - Form->width() / 2,
                         (MainPlacement.MainTop + MainPlacement.MainBottom) / 2 - Form->height() / 2);
    else
        TopLeft = QPoint(ParentRect.x() + ParentRect.width() / 2 - Form->width() / 2,
                         ParentRect.y() + ParentRect.height() / 2 - Form->height() / 2);
    Form->move(TopLeft);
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
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    if (Cursor == Qt::ArrowCursor) {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    } else if (QGuiApplication::overrideCursor()) {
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
    if (Window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == On)
        return;
    const bool Visible = Window->isVisible();
    const QRect Geometry = Window->geometry();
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
