/*
 * Implements mouse handling, group logic and painting for the buttons. In the soft buttons, mouse
 * events change FState, FDown and FHot, and FaceState reduces these to one face when the button is
 * painted. A press starts a drag, moves show whether a release would count, and the release
 * settles the state before it calls Click. Buttons with the same parent and the same non-zero
 * group index keep each other in step through NotifyGroup and GroupPressed. The push button leaves
 * pressing to QPushButton and adds only its look, its hot state and the closing of its dialog.
 */
#include "KMButton.h"

#include <QDialog>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>

// A button 31 pixels wide gets 13 pixels, one of 32 gets 14. Painting, hit testing and the size
// hint all call this, so the drawn arrow part and the clickable one agree.
int ButtonDropDownWidth(int Width)
{
    return Width < 32 ? 13 : 14;
}

int GlyphCellCount(const QImage& Glyph, int Current)
{
    if (Glyph.isNull() || Glyph.height() == 0 || Glyph.width() % Glyph.height() != 0)
        return Current;
    // An 80 x 16 glyph has 5 cells; 96 x 16 would have 6 and counts as one picture; 40 x 16 is no
    // whole multiple and has already returned Current.
    const int Cells = Glyph.width() / Glyph.height();
    return Cells < 6 ? Cells : 1;
}

// --- TkmSoftButton ---------------------------------------------------------------------------

TkmSoftButton::TkmSoftButton(QWidget* AOwner) : QWidget(AOwner)
{
    setGeometry(0, 0, 25, 25);
    // With tracking on, moves arrive without a pressed button too, which lets mouseMoveEvent set
    // the hot state when no enter event did.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

void TkmSoftButton::SetAllowAllUp(bool Value)
{
    if (FAllowAllUp == Value)
        return;
    FAllowAllUp = Value;
    // The setting belongs to the whole group: GroupPressed copies it into the other members.
    NotifyGroup();
}

void TkmSoftButton::SetGroupIndex(qint32 Value)
{
    if (FGroupIndex == Value)
        return;
    FGroupIndex = Value;
    // Joining a group hands this button's AllowAllUp to the members already there and, if this
    // button is down, raises the one that was down.
    NotifyGroup();
}

void TkmSoftButton::SetDown(bool Value)
{
    // Without a group a button cannot stay down, so a request for down is turned into one for up.
    if (FGroupIndex == 0)
        Value = false;
    // In a group that does not allow all buttons up, the button that is down refuses to go up by
    // this route; it is raised only through GroupPressed, when another one goes down.
    if (Value == FDown || (FDown && !FAllowAllUp && !Value))
        return;
    FDown = Value;
    if (Value) {
        // After a mouse press FState is bsDown, not bsUp, and no repaint is requested here;
        // mouseReleaseEvent does that itself.
        if (FState == bsUp)
            update();
        FState = bsExclusive;
        NotifyGroup();
    } else {
        FState = bsUp;
        repaint();
    }
}

void TkmSoftButton::SetCaption(const QString& Value)
{
    if (FCaption == Value)
        return;
    FCaption = Value;
    // The caption's accelerator (Alt and the marked letter) clicks the button.
    delete FAccelerator;
    FAccelerator = nullptr;
    // "&Open" gives Alt+O; a caption without a marked letter gives an empty sequence, and the
    // button then has no shortcut.
    const QKeySequence Key = QKeySequence::mnemonic(Value);
    if (!Key.isEmpty()) {
        FAccelerator = new QShortcut(Key, this);
        FAccelerator->setContext(Qt::WindowShortcut);
        connect(FAccelerator, &QShortcut::activated, this, [this] {
            if (isEnabled() && isVisible())
                Click();
        });
    }
    update();
}

// Expands to several statements with a return among them, so it must come last in a void method
// and cannot be the body of an unbraced if. Value is evaluated twice when it differs and must have
// no side effects.
#define KM_SETTER(Field, Value) \
    if (Field == Value)         \
        return;                 \
    Field = Value;              \
    update()

void TkmSoftButton::SetShadowed(bool Value) { KM_SETTER(FShadowed, Value); }
void TkmSoftButton::SetFlat(bool Value) { KM_SETTER(FFlat, Value); }
void TkmSoftButton::SetLayout(TkmButtonLayout Value) { KM_SETTER(FLayout, Value); }
void TkmSoftButton::SetEdgeType(TkmControlEdgeType Value) { KM_SETTER(FEdgeType, Value); }
void TkmSoftButton::SetSpacing(qint32 Value) { KM_SETTER(FSpacing, Value); }
void TkmSoftButton::SetImageIndex(qint32 Value) { KM_SETTER(FImageIndex, Value); }
void TkmSoftButton::SetDisabledImageIndex(qint32 Value) { KM_SETTER(FDisabledImageIndex, Value); }
void TkmSoftButton::SetShowFocus(bool Value) { KM_SETTER(FShowFocus, Value); }
void TkmSoftButton::SetColor(TColor Value) { KM_SETTER(FColor, Value); }

void TkmSoftButton::SetMargin(qint32 Value)
{
    // -1, the initial value, is the lowest margin accepted; anything below it is ignored without
    // notice.
    if (Value < -1)
        return;
    KM_SETTER(FMargin, Value);
}

void TkmSoftButton::SetTransparent(bool Value)
{
    if (FTransparent == Value)
        return;
    FTransparent = Value;
    // The attribute tells Qt that painting covers every pixel, so that it need not fill the
    // background first; this cannot hold for a transparent button.
    setAttribute(Qt::WA_OpaquePaintEvent, !Value);
    update();
}

void TkmSoftButton::SetGlyph(const QImage& Value)
{
    FGlyph = Value;
    // The cell count is derived anew from the picture, so a caller who wants another count must
    // call SetNumGlyphs after SetGlyph.
    FNumGlyphs = GlyphCellCount(Value, FNumGlyphs);
    update();
}

void TkmSoftButton::SetNumGlyphs(qint32 Value)
{
    KM_SETTER(FNumGlyphs, std::clamp(Value, 1, 5));
}

void TkmSoftButton::SetImages(TCustomImageList* Value)
{
    // The button keeps a bare pointer and does not own the list: the list must outlive the button
    // or be replaced by null first.
    FImages = Value;
    update();
}

void TkmSoftButton::Click()
{
    // OnClick runs before the slots of the signal. The object is still used afterwards, here and
    // in mouseReleaseEvent, so a handler must not delete the button directly; deleteLater is the
    // way.
    if (OnClick)
        OnClick(this);
    emit clicked();
}

quint8 TkmSoftButton::FaceState()
{
    // Disabling and enabling a button leaves FDown alone but resets FState to bsUp. This brings
    // the pressed state back at the next paint, so FaceState is not a mere query.
    if (isEnabled() && FDown && FState == bsUp)
        FState = bsDown;
    // Pressed is tested before disabled and hot, so a button held down does not change its face
    // because the pointer is over it.
    if (FState == bsDown || FState == bsExclusive)
        return bfsPressed;
    if (!isEnabled())
        return bfsDisabled;
    return FHot ? bfsHot : bfsNormal;
}

void TkmSoftButton::PaintFace(QPainter& Canvas, bool DrawDropDown, bool DropDownPressed, bool SeparateDropDown,
                              int DisabledImageIndex)
{
    const quint8 State = FaceState();
    Canvas.setFont(font());
    Canvas.setPen(palette().color(QPalette::ButtonText));
    PaintButtonFace(1, Canvas, rect(), FColor, FColor, QColorToColor(palette().color(QPalette::ButtonText)), FFlat,
                    FTransparent, FShadowed, FShowFocus, FShowFocus, FEdgeType, State, FCaption,
                    FGlyph.isNull() ? nullptr : &FGlyph, FNumGlyphs, FHilightMode, FLayout == blGlyphRight,
                    DrawDropDown, DropDownPressed, SeparateDropDown,
                    DrawDropDown ? ButtonDropDownWidth(width()) : 0, FImages, FImageIndex, DisabledImageIndex);
}

void TkmSoftButton::paintEvent(QPaintEvent*)
{
    QPainter Canvas(this);
    PaintFace(Canvas, false, false, false, FDisabledImageIndex);
}

bool TkmSoftButton::PointInside(const QPoint& P) const
{
    return P.x() >= 0 && P.x() < width() && P.y() >= 0 && P.y() <= height();
}

void TkmSoftButton::mousePressEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton || !isEnabled())
        return;
    // A button that is already down keeps bsExclusive; its face has nothing to change until the
    // release.
    if (!FDown) {
        FState = bsDown;
        repaint();
    }
    FDragging = true;
}

void TkmSoftButton::mouseMoveEvent(QMouseEvent* Event)
{
    if (FDragging) {
        // Qt keeps sending moves to the pressed widget when the pointer leaves it. Dragging out
        // raises the button and dragging back presses it again, while one that is down stays
        // bsExclusive throughout.
        TkmButtonState NewState = FDown ? bsExclusive : bsUp;
        if (PointInside(Event->position().toPoint()))
            NewState = FDown ? bsExclusive : bsDown;
        if (NewState != FState) {
            FState = NewState;
            update();
        }
    } else if (!FHot) {
        UpdateHot();
    }
}

void TkmSoftButton::mouseReleaseEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton || !FDragging)
        return;
    FDragging = false;
    const bool Clicked = PointInside(Event->position().toPoint());
    if (FGroupIndex == 0) {
        FState = bsUp;
        FHot = false;
        if (Clicked)
            update();
    } else if (Clicked) {
        // A click toggles a group button. If it is down and AllowAllUp is false, SetDown refuses
        // and it stays down, yet Click below still runs.
        SetDown(!FDown);
        if (FDown)
            repaint();
    } else {
        if (FDown)
            FState = bsExclusive;
        update();
    }
    // Click comes after the state is settled, so handlers read the new Down value and FDragging is
    // already false.
    if (Clicked)
        Click();
    UpdateHot();
}

void TkmSoftButton::mouseDoubleClickEvent(QMouseEvent* Event)
{
    // Qt sends a double-click event in place of the second press. Handling it as a press lets the
    // following release count as a second click; the call is virtual, so a popup button's arrow
    // part works too.
    mousePressEvent(Event);
    if (FDown && OnDblClick)
        OnDblClick(this);
}

void TkmSoftButton::SetHot(bool Value)
{
    if (FHot == Value)
        return;
    FHot = Value;
    update();
}

void TkmSoftButton::UpdateHot()
{
    if (!isEnabled())
        return;
    // During a drag the hot state is frozen; otherwise it follows the pointer.
    SetHot(underMouse() && !FDragging ? true : (FDragging ? FHot : false));
}

void TkmSoftButton::enterEvent(QEnterEvent*)
{
    // While some widget has grabbed the mouse, passing over this button does not make it hot.
    if (!FHot && isEnabled() && !QWidget::mouseGrabber())
        SetHot(true);
}

void TkmSoftButton::leaveEvent(QEvent*)
{
    if (FHot && isEnabled() && !FDragging)
        SetHot(false);
}

void TkmSoftButton::changeEvent(QEvent* Event)
{
    if (Event->type() == QEvent::EnabledChange) {
        FState = isEnabled() ? bsUp : bsDisabled;
        // FHot is cleared directly because UpdateHot does nothing on a disabled button.
        if (!isEnabled())
            FHot = false;
        UpdateHot();
        update();
    } else if (Event->type() == QEvent::FontChange || Event->type() == QEvent::PaletteChange) {
        update();
    }
    QWidget::changeEvent(Event);
}

void TkmSoftButton::NotifyGroup()
{
    if (FGroupIndex == 0 || !parentWidget())
        return;
    // Only direct children of the same parent are reached, so equal group indexes under different
    // parents do not affect each other.
    for (QObject* Child : parentWidget()->children())
        if (auto* Other = qobject_cast<TkmSoftButton*>(Child); Other && Other != this)
            Other->GroupPressed(FGroupIndex, this);
}

void TkmSoftButton::GroupPressed(qint32 Group, TkmSoftButton* Sender)
{
    if (Group != FGroupIndex)
        return;
    // The fields are set directly because SetDown would refuse to raise a button where AllowAllUp
    // is false. A sender that is up raises nobody and only passes its setting on.
    if (Sender->FDown && FDown) {
        FDown = false;
        FState = bsUp;
        update();
    }
    FAllowAllUp = Sender->FAllowAllUp;
}

// --- TkmPopupButton --------------------------------------------------------------------------

TkmPopupButton::TkmPopupButton(QWidget* AOwner) : TkmSoftButton(AOwner) {}

void TkmPopupButton::SetDrawDropDown(bool Value) { KM_SETTER(FDrawDropDown, Value); }
void TkmPopupButton::SetSeparateDropDown(bool Value) { KM_SETTER(FSeparateDropDown, Value); }

void TkmPopupButton::paintEvent(QPaintEvent* Event)
{
    if (!FDrawDropDown) {
        TkmSoftButton::paintEvent(Event);
        return;
    }
    QPainter Canvas(this);
    // While the arrow is pressed FState is bsDropDown, which FaceState does not count as pressed,
    // so the arrow part is reported as pressed apart from the rest of the face.
    PaintFace(Canvas, true, FState == bsDropDown, FSeparateDropDown, -1);
}

void TkmPopupButton::Click()
{
    TkmSoftButton::Click();
    // With a separate arrow part a click on the main part only fires the handlers; the arrow then
    // calls Popup from mouseReleaseEvent.
    if (!FSeparateDropDown)
        Popup();
}

void TkmPopupButton::Popup()
{
    bool Handled = false;
    if (OnPopup)
        OnPopup(this, Handled);
    // The component is held in a QPointer, which turns null when the object is destroyed, so a
    // deleted menu or panel just means no pop-up.
    if (Handled || !FDropDownComponent)
        return;
    const QPoint Below = mapToGlobal(QPoint(0, height()));
    // The menu must be tested first: a QMenu is a QWidget as well and would otherwise be moved and
    // shown as a panel.
    if (auto* Menu = qobject_cast<QMenu*>(FDropDownComponent.data())) {
        Menu->popup(Below);
    } else if (auto* Panel = qobject_cast<QWidget*>(FDropDownComponent.data())) {
        Panel->move(Panel->parentWidget() ? Panel->parentWidget()->mapFromGlobal(Below) : Below);
        Panel->show();
        Panel->raise();
    }
}

bool TkmPopupButton::InDropDownPart(const QPoint& P) const
{
    // On a button 40 pixels wide the arrow part is 14 wide and covers x from 26 to 39.
    return P.x() >= width() - ButtonDropDownWidth(width()) && P.x() < width() && P.y() >= 0 && P.y() <= height();
}

void TkmPopupButton::mousePressEvent(QMouseEvent* Event)
{
    if (Event->button() != Qt::LeftButton || !isEnabled())
        return;
    if (FSeparateDropDown && FDrawDropDown && InDropDownPart(Event->position().toPoint())) {
        FState = bsDropDown;
        repaint();
        // The base class's FDragging stays false, so this press is followed by the popup branches
        // of the move and release handlers and never leads to Click.
        FPopupDragging = true;
        return;
    }
    TkmSoftButton::mousePressEvent(Event);
}

void TkmPopupButton::mouseMoveEvent(QMouseEvent* Event)
{
    if (!FPopupDragging) {
        TkmSoftButton::mouseMoveEvent(Event);
        return;
    }
    const bool Inside = InDropDownPart(Event->position().toPoint());
    const TkmButtonState NewState = Inside ? bsDropDown : bsUp;
    FHot = Inside;
    if (NewState != FState) {
        FState = NewState;
        update();
    }
}

void TkmPopupButton::mouseReleaseEvent(QMouseEvent* Event)
{
    if (!FPopupDragging) {
        TkmSoftButton::mouseReleaseEvent(Event);
        return;
    }
    if (Event->button() != Qt::LeftButton)
        return;
    // The state is reset and painted before Popup, so the arrow is drawn up again by the time the
    // menu or panel appears. A release outside the arrow part only resets.
    FPopupDragging = false;
    FState = bsUp;
    FHot = false;
    repaint();
    if (InDropDownPart(Event->position().toPoint()))
        Popup();
}

// --- TKMButton -------------------------------------------------------------------------------

void PaintKMButton(QPushButton& Button, const TKMButtonLook& Look, bool Hot, QPainter& Canvas)
{
    QFont Font = Button.font();
    if (Button.isDefault())
        Font.setBold(true);
    Canvas.setFont(Font);
    const QColor FontColor = Button.palette().color(QPalette::ButtonText);
    Canvas.setPen(FontColor);
    // Pressed wins over disabled and disabled over hot, so a caller may pass Hot for a disabled
    // button without effect on its face.
    const quint8 State = Button.isDown() ? bfsPressed : !Button.isEnabled() ? bfsDisabled : Hot ? bfsHot : bfsNormal;
    const TColor TextColor = Look.FocusText ? Look.FocusedTextColor : QColorToColor(FontColor);
    const QImage* Glyph = Look.Glyph.isNull() ? nullptr : &Look.Glyph;
    PaintButtonFace(0, Canvas, Button.rect(), Look.Color, Look.HiLightColor, TextColor, Look.Flat, false,
                    Look.Shadowed, Button.hasFocus(), Look.DrawFocus, Look.EdgeType, State, Button.text(), Glyph,
                    Look.NumGlyphs, Look.HilightMode, false, Look.DropDown, State == bfsPressed && Look.DropDown,
                    false, ButtonDropDownWidth(Button.width()), nullptr, -1, -1);
}

TKMButton::TKMButton(QWidget* AOwner) : QPushButton(AOwner)
{
    setAttribute(Qt::WA_Hover);
    // Connected in the constructor, this slot runs before those that callers connect directly
    // later: they find done already called on the dialog.
    connect(this, &QPushButton::clicked, this, &TKMButton::OnClicked);
}

QSize TKMButton::sizeHint() const
{
    QSize Size = QPushButton::sizeHint();
    QFont Bold = font();
    Bold.setBold(true);
    // The accelerator mark is not drawn as a character and must not add to the measured width.
    const QString Caption = QString(text()).remove(QLatin1Char('&'));
    const QFontMetrics Metrics(Bold);
    // A bold caption 60 wide with an average character of 7 needs 60 + 14 + 8 = 82. A 32 x 16
    // glyph of two cells adds 16 + 8, giving 106, and a drop-down part 14 wide adds 19, giving
    // 125.
    int Wanted = Metrics.horizontalAdvance(Caption) + 2 * Metrics.averageCharWidth() + 8;
    if (!FLook.Glyph.isNull())
        Wanted += FLook.Glyph.width() / std::max<qint32>(1, FLook.NumGlyphs) + 8;
    if (FLook.DropDown)
        Wanted += ButtonDropDownWidth(Size.width()) + 5;
    Size.setWidth(std::max(Size.width(), Wanted));
    Size.setHeight(std::max(Size.height(), Metrics.height() + 8));
    return Size;
}

// Equal to the size hint, so that a layout does not squeeze the button until its caption is cut.
QSize TKMButton::minimumSizeHint() const { return sizeHint(); }

void TKMButton::OnClicked()
{
    if (FModalResult == 0)
        return;
    // In a window that is not a QDialog the result has no effect.
    if (auto* Dialog = qobject_cast<QDialog*>(window()))
        Dialog->done(FModalResult);
}

void TKMButton::SetColor(TColor Value) { KM_SETTER(FLook.Color, Value); }
void TKMButton::SetShadowed(bool Value) { KM_SETTER(FLook.Shadowed, Value); }
void TKMButton::SetFlat(bool Value) { KM_SETTER(FLook.Flat, Value); }
void TKMButton::SetEdgeType(TkmControlEdgeType Value) { KM_SETTER(FLook.EdgeType, Value); }

void TKMButton::SetHiLightColor(TColor Value)
{
    if (FLook.HiLightColor == Value)
        return;
    FLook.HiLightColor = Value;
    // A button that is not hot is not repainted; the new colour is picked up at its next paint.
    if (FHot)
        update();
}

void TKMButton::SetFocusedTextColor(TColor Value)
{
    if (FLook.FocusedTextColor == Value)
        return;
    FLook.FocusedTextColor = Value;
    if (hasFocus())
        update();
}

void TKMButton::SetDoFocusText(bool Value)
{
    if (FLook.FocusText == Value)
        return;
    FLook.FocusText = Value;
    if (hasFocus())
        update();
}

void TKMButton::SetDrawFocus(bool Value)
{
    if (FLook.DrawFocus == Value)
        return;
    FLook.DrawFocus = Value;
    if (hasFocus())
        update();
}

void TKMButton::SetGlyph(const QImage& Value)
{
    FLook.Glyph = Value;
    // As in the soft button, this overrides an earlier SetNumGlyphs when the width is a whole
    // multiple of the height.
    FLook.NumGlyphs = GlyphCellCount(Value, FLook.NumGlyphs);
    update();
}

void TKMButton::SetNumGlyphs(qint32 Value)
{
    KM_SETTER(FLook.NumGlyphs, std::clamp(Value, 1, 5));
}

void TKMButton::SetWindowsDefaultLook(bool Value)
{
    KM_SETTER(FWindowsDefaultLook, Value);
}

void TKMButton::SetDropDown(bool Value)
{
    KM_SETTER(FLook.DropDown, Value);
}

void TKMButton::paintEvent(QPaintEvent* Event)
{
    if (FWindowsDefaultLook) {
        QPushButton::paintEvent(Event);
        return;
    }
    QPainter Canvas(this);
    PaintKMButton(*this, FLook, FHot, Canvas);
}

void TKMButton::enterEvent(QEnterEvent* Event)
{
    // The flag is kept for a disabled button too, and only the repaint is skipped, since its face
    // does not depend on it; once enabled under the pointer, the button paints hot.
    FHot = true;
    if (isEnabled())
        update();
    QPushButton::enterEvent(Event);
}

void TKMButton::leaveEvent(QEvent* Event)
{
    FHot = false;
    if (isEnabled())
        update();
    QPushButton::leaveEvent(Event);
}

TKMButton* FindCancelButton(QWidget* Form)
{
    if (!Form)
        return nullptr;
    // The search goes through all nested children, and the first match wins. isVisibleTo asks
    // whether the button would show if Form did, so the result is also right before the form is
    // shown.
    for (TKMButton* Button : Form->findChildren<TKMButton*>())
        if (Button->Cancel() && Button->isVisibleTo(Form) && Button->isEnabled())
            return Button;
    return nullptr;
}
