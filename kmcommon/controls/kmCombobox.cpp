#include "kmCombobox.h"

#include "kmGdiColor.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

TKMCombobox::TKMCombobox(QWidget* AOwner) : TCustomComboBox(AOwner)
{
    FOldColor = FColor;
    FOldStyle = Style();
    // The edit part draws the new text and the information text itself.
    SetOwnerDraw(true);
    WatchEditAndList();
}

TKMCombobox::~TKMCombobox() = default;

// Filters belong to the objects that exist at the time of the call, so a line edit created later
// is watched only after another call. The viewport is included because a Qt item view receives its
// mouse events there.
void TKMCombobox::WatchEditAndList()
{
    view()->installEventFilter(this);
    view()->viewport()->installEventFilter(this);
    if (lineEdit())
        lineEdit()->installEventFilter(this);
}

bool TKMCombobox::PickStyle() const
{
    return Style() == csDropDownList || Style() == csOwnerDrawFixed || Style() == csOwnerDrawVariable;
}

// An empty text yields FNewText except in the two styles where the user can type; there an empty
// edit is an answer in itself.
QString TKMCombobox::ActualText() const
{
    const QString T = Text();
    if (T.isEmpty() && Style() != csDropDown && Style() != csSimple)
        return FNewText;
    return T;
}

void TKMCombobox::SetColor(TColor Value)
{
    FColor = Value;
    QPalette P = palette();
    P.setColor(QPalette::Base, kmGdiColor::ToQColor(ColorToRGB(Value)));
    setPalette(P);
}

void TKMCombobox::SetReadOnly(bool Value)
{
    if (Value == FReadOnly)
        return;
    FReadOnly = Value;
    if (Value) {
        if (FReadOnlyColor != kmGdiColor::clNone) {
            // Saved before SetColor overwrites FColor, so that leaving read-only can bring it
            // back.
            FOldColor = FColor;
            SetColor(FReadOnlyColor);
        }
    } else {
        SetColor(FOldColor);
    }
    if (lineEdit())
        lineEdit()->setReadOnly(Value);
}

void TKMCombobox::SetReadOnlyColor(TColor Value)
{
    if (Value == FReadOnlyColor)
        return;
    FReadOnlyColor = Value;
    if (FReadOnly && Value != kmGdiColor::clNone) {
        FOldColor = FColor;
        SetColor(Value);
    }
}

void TKMCombobox::SetNewText(const QString& Value)
{
    if (Value == FNewText)
        return;
    // FNewText counts only while the text is empty, so the chosen item is let go first.
    SetItemIndex(-1);
    FNewText = Value;
    update();
}

void TKMCombobox::SetInfoText(const QString& Value)
{
    if (Value == FInfoText)
        return;
    FInfoText = Value;
    // The information text ranks last, so a repaint is needed only when neither of the others
    // hides it.
    if (Text().isEmpty() && FNewText.isEmpty())
        update();
}

void TKMCombobox::SetInfoTextColor(TColor Value)
{
    if (Value == FInfoTextColor)
        return;
    FInfoTextColor = Value;
    if (Text().isEmpty() && FNewText.isEmpty())
        update();
}

void TKMCombobox::Change()
{
    TCustomComboBox::Change();
    FModified = true;
    if (!FNewText.isEmpty() && IndexOf(FNewText) >= 0) {
        FNewText.clear();
        update();
    }
    if (FReadOnly && lineEdit())
        lineEdit()->setReadOnly(true);
}

// Decides what a read-only box ignores. Ctrl+C and the listed navigation keys pass, while Delete,
// letters and Ctrl+V are dropped. A left click passes; the right button and the context menu do
// not.
bool TKMCombobox::Swallows(QEvent* Event) const
{
    if (!FReadOnly)
        return false;
    switch (Event->type()) {
    case QEvent::KeyRelease: return true;
    case QEvent::KeyPress: {
        auto* K = static_cast<QKeyEvent*>(Event);
        if (K->key() == Qt::Key_C && (K->modifiers() & Qt::ControlModifier))
            return false;
        switch (K->key()) {
        case Qt::Key_Cancel: case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Control:
        case Qt::Key_Escape: case Qt::Key_End: case Qt::Key_Home: case Qt::Key_Left:
        case Qt::Key_Up: case Qt::Key_Right: case Qt::Key_Down:
            return false;
        default: return true;
        }
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        return static_cast<QMouseEvent*>(Event)->button() == Qt::RightButton;
    case QEvent::ContextMenu: return true;
    default: return false;
    }
}

// Returning true ends the event before the list or line edit sees it.
bool TKMCombobox::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Swallows(Event))
        return true;
    return TCustomComboBox::eventFilter(Watched, Event);
}

// The filter sits on the child widgets only, so events sent to the box itself are checked here and
// in the two handlers below.
void TKMCombobox::keyPressEvent(QKeyEvent* Event)
{
    if (!Swallows(Event))
        TCustomComboBox::keyPressEvent(Event);
}

void TKMCombobox::keyReleaseEvent(QKeyEvent* Event)
{
    if (!Swallows(Event))
        TCustomComboBox::keyReleaseEvent(Event);
}

void TKMCombobox::mousePressEvent(QMouseEvent* Event)
{
    if (!Swallows(Event))
        TCustomComboBox::mousePressEvent(Event);
}

void TKMCombobox::DrawItem(QPainter& Canvas, qint32 Index, const QRect& Rect, TOwnerDrawState State)
{
    // Rows of the open list are drawn by the base class; the rest concerns the closed box.
    if (!(State & odComboBoxEdit)) {
        TCustomComboBox::DrawItem(Canvas, Index, Rect, State);
        return;
    }
    const bool Shown = PickStyle() || FReadOnly;
    const bool HasContent =
        Index >= 0 || !Text().isEmpty() || (Shown && (!FNewText.isEmpty() || !FInfoText.isEmpty()));
    // Cleared before PrepareCanvas receives the state, so an empty box is not prepared as
    // selected.
    if (!HasContent)
        State &= ~TOwnerDrawState(odSelected);
    PrepareCanvas(Canvas, Rect, State);
    if (!HasContent)
        return;
    QString S;
    if (Text().isEmpty() && Shown) {
        if (!FNewText.isEmpty()) {
            S = FNewText;
        } else if (!FInfoText.isEmpty()) {
            S = FInfoText;
            // A selected box keeps the pen it already has instead of the information colour.
            if (!(State & odSelected))
                Canvas.setPen(kmGdiColor::ToQColor(ColorToRGB(FInfoTextColor)));
        }
    }
    if (S.isEmpty() || OnDrawItem) {
        TCustomComboBox::DrawItem(Canvas, Index, Rect, State);
        return;
    }
    // Inset by 2 on the left and 1 at the top with the size reduced to match, so the right and
    // bottom edges stay: 100 by 20 at (0, 0) becomes 98 by 19 at (2, 1).
    Canvas.drawText(QRect(Rect.left() + 2, Rect.top() + 1, Rect.width() - 2, Rect.height() - 1),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, S);
}
