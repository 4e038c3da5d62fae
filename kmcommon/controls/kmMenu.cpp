/*
 * Draws menu bars, popup menus and tool bar extension arrows in its own colours and layout. The
 * menus install a TkmMenuStyle on themselves; its drawControl finds the action under an item's
 * rectangle, turns Qt's state flags into owner-draw flags and passes both to
 * TkmMenuActions::AdvancedDrawItem. That takes its colours from ItemColors, paints background,
 * frame, picture and shortcut, and leaves the caption to DoDrawText. Items form a tree through
 * TkmMenuItem::Add, in which a sub-menu it creates lives as long as its item and owns the items
 * added to it. TkmAppStyle works apart from this and replaces only the extension icons.
 */
#include "kmMenu.h"

#include "KMStrUtils.h"
#include "kmGdiPen.h"
#include "kmGdiRect.h"
#include "kmImageList.h"

#include <QActionGroup>
#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QStyleOptionMenuItem>

using namespace kmGdi;

TColor DefaultMenuHighlightColor()
{
    return LightenColor(DefaultMenuSelectedColor, 15);
}

namespace {

QImage MakeMark(bool Radio)
{
    // The format has no alpha channel, so the magenta ground marks what is transparent;
    // AdvancedDrawItem sees the missing channel and passes clDefault instead of clNone as the
    // transparent colour.
    QImage Img(16, 16, QImage::Format_RGB32);
    Img.fill(QColor(255, 0, 255));
    QPainter P(&Img);
    // Smoothed edges would blend black with magenta, and those mixed pixels would no longer match
    // the ground colour and stay visible.
    P.setRenderHint(QPainter::Antialiasing, false);
    if (Radio) {
        P.setPen(Qt::NoPen);
        P.setBrush(Qt::black);
        P.drawEllipse(QRect(5, 5, 6, 6));
    } else {
        P.setPen(QPen(Qt::black, 2));
        P.drawLine(4, 8, 7, 11);
        P.drawLine(7, 11, 12, 4);
    }
    // Painting has to end before the image is handed out, since a painter must not be active on an
    // image that is being copied.
    P.end();
    return Img;
}

// Gives the menu passed in or, without one, the first menu or menu bar that the action was added
// to. An action in several menus thus takes the look of the first one listed, and an action in
// none gives null, which LookOf accepts.
const QWidget* MenuOf(QObject* Sender, const QWidget* Menu)
{
    if (Menu)
        return Menu;
    if (auto* Action = qobject_cast<QAction*>(Sender))
        for (QObject* O : Action->associatedObjects())
            if (qobject_cast<QMenu*>(O) || qobject_cast<QMenuBar*>(O))
                return static_cast<const QWidget*>(O);
    return nullptr;
}

// An item counts as default by its own flag or because its QMenu names it as the default action;
// either one makes its text bold.
bool IsDefaultItem(QAction* Action, const QWidget* Menu)
{
    if (auto* Item = qobject_cast<TkmMenuItem*>(Action); Item && Item->Default())
        return true;
    auto* M = qobject_cast<const QMenu*>(Menu);
    return M && M->defaultAction() == Action;
}

} // namespace

const QImage& MenuCheckMark()
{
    static const QImage Mark = MakeMark(false);
    return Mark;
}

const QImage& MenuRadioMark()
{
    static const QImage Mark = MakeMark(true);
    return Mark;
}

TkmMenuItem::TkmMenuItem(const QString& Caption, QObject* Parent) : QAction(Caption, Parent) {}

void TkmMenuItem::Add(TkmMenuItem* Item)
{
    QMenu* Sub = menu();
    if (!Sub) {
        // The first child creates the sub-menu; later ones find it through menu().
        auto* Popup = new TkmPopupMenu();
        Popup->setParent(nullptr);
        // The sub-menu belongs to the item.
        connect(this, &QObject::destroyed, Popup, [Popup] { delete Popup; });
        // QAction::setMenu takes no ownership, hence the connection above. Popup is also its
        // context object, so if the popup is deleted first the connection goes with it and nothing
        // is deleted twice.
        setMenu(Popup);
        Sub = Popup;
    }
    // The sub-menu becomes the owner, so deleting an item also deletes the items below it through
    // its popup.
    Item->setParent(Sub);
    Sub->addAction(Item);
}

// Only the two menu classes here carry a Look of their own. Any other widget gets the default
// look, and no menu at all gets the system highlight colour for both states.
TkmMenuLook TkmMenuActions::LookOf(const QWidget* Menu)
{
    if (auto* Main = qobject_cast<const TkmMainMenu*>(Menu))
        return Main->Look;
    if (auto* Popup = qobject_cast<const TkmPopupMenu*>(Menu))
        return Popup->Look;
    TkmMenuLook Look;
    if (!Menu) {
        Look.SelectedColor = clHighlight;
        Look.HighlightColor = clHighlight;
    }
    return Look;
}

// Chooses the fill and text colours of an item. AdvancedDrawItem uses it for the item and
// drawControl for the sub-menu arrow, so both have the same text colour. A sender that is no
// action gets the default colours.
TkmMenuActions::TItemColors TkmMenuActions::ItemColors(QObject* Sender, TOwnerDrawState State, const QWidget* Menu)
{
    TItemColors Colors;
    auto* Action = qobject_cast<QAction*>(Sender);
    if (!Action)
        return Colors;
    Menu = MenuOf(Sender, Menu);
    auto* Item = qobject_cast<TkmMenuItem*>(Action);
    const bool Title = Item && Item->TitleItem();
    const bool Top = qobject_cast<const QMenuBar*>(Menu) != nullptr;
    const bool Selected = State.testFlag(odSelected), Hot = State.testFlag(odHotLight);
    const bool Enabled = Action->isEnabled();
    const TkmMenuLook Look = LookOf(Menu);
    TColor FontColor = Title ? clMaroon : clMenuText;
    // With more than 8 bits of colour the look decides: an enabled popup item under the cursor and
    // a bar item that is only hot take SelectedColor, a pressed bar item takes HighlightColor.
    // With fewer bits both states use the system's highlight colour and its text colour.
    if (GetScreenColorDepth() > 8) {
        if (((Selected && !Top) || (Hot && Top)) && Enabled && !Action->isSeparator() &&
            Action->text() != QLatin1String("-"))
            Colors.Brush = Look.SelectedColor;
        else if (Selected && Top)
            Colors.Brush = Look.HighlightColor;
    } else if (Selected || Hot) {
        Colors.Brush = clHighlight;
        FontColor = clHighlightText;
    }
    // What lies under the caption: the item's own box, the brush, or the menu for items that are
    // not filled. The fixed selection, box and title colours go with the classic light menu, so
    // the text is checked against what is really drawn (a dark palette's menu text on the light
    // selection would vanish).
    TColor Back = (Enabled && !Title) ? Colors.Brush : clMenu;
    // The item's own box is painted over the fill and lies under the caption, so its colour is the
    // one that counts for readability.
    if (Item && Item->BgColor() != clNone)
        Back = Item->BgColor();
    Colors.Text = ReadableTextColor(ToQColor(FontColor), ToQColor(Back));
    return Colors;
}

// Draws the caption with the pen the caller has set; only disabled items that are no titles
// replace it. A default item's bold font stays on the canvas afterwards, so the caller has to save
// and restore the painter.
void TkmMenuActions::DoDrawText(QObject* Sender, QPainter& ACanvas, const QString& ACaption, QRect& Rect,
                                bool Selected, int Flags, const QWidget* Menu)
{
    auto* Action = qobject_cast<QAction*>(Sender);
    if (!Action)
        return;
    Menu = MenuOf(Sender, Menu);
    QFont Font = ACanvas.font();
    if (IsDefaultItem(Action, Menu))
        Font.setBold(true);
    ACanvas.setFont(Font);
    // Captions longer than 130 characters are shortened, which keeps a long text from being laid
    // out in full.
    const QString Caption = ACaption.size() > 130 ? TruncateWithEllipsis(ACaption, 130) : ACaption;
    const int TextFlags = Flags | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic;
    auto* Item = qobject_cast<TkmMenuItem*>(Action);
    const bool Title = Item && Item->TitleItem();
    if (!Action->isEnabled() && !Title) {
        // Disabled text looks engraved: a light copy one pixel right and down, then the shadow
        // colour over it. On a selected item the light copy is left out.
        if (!Selected) {
            ACanvas.setPen(ToQColor(clBtnHighlight));
            ACanvas.drawText(Rect.translated(1, 1), TextFlags, Caption);
        }
        ACanvas.setPen(ToQColor(clBtnShadow));
    }
    ACanvas.drawText(Rect, TextFlags, Caption);
}

// Paints one item in layers, each over the last: fill, own box, selection frame, picture, caption,
// shortcut. In popup menus the first 22 pixels are the picture column, and the text starts after
// it.
void TkmMenuActions::AdvancedDrawItem(QObject* Sender, QPainter& ACanvas, const QRect& ARect, TOwnerDrawState State,
                                      const QWidget* Menu)
{
    auto* Action = qobject_cast<QAction*>(Sender);
    if (!Action)
        return;
    Menu = MenuOf(Sender, Menu);
    auto* Item = qobject_cast<TkmMenuItem*>(Action);
    const bool Title = Item && Item->TitleItem();
    QRect R = ARect;
    const bool Top = qobject_cast<const QMenuBar*>(Menu) != nullptr;
    const bool Selected = State.testFlag(odSelected), Hot = State.testFlag(odHotLight);
    const bool Enabled = Action->isEnabled();
    const TkmMenuLook Look = LookOf(Menu);
    // A Qt separator and an item with the caption "-" take the same path from here on.
    const QString Caption = Action->isSeparator() ? QStringLiteral("-") : Action->text();
    const QString ShortCutText = Action->shortcut().toString(QKeySequence::NativeText);

    ACanvas.save();
    ACanvas.setRenderHint(QPainter::Antialiasing, false);
    const TItemColors Colors = ItemColors(Action, State, Menu);
    const TColor Brush = Colors.Brush;

    if (Caption == QLatin1String("-")) {
        // An etched line along the top of the lower half.
        const int Y = R.y() + R.height() / 2;
        // The line starts after the picture column; the lower bound of 0 keeps a narrow item from
        // giving a negative width.
        ACanvas.fillRect(QRect(22, Y, std::max(0, RectRight(R) - 22), 1), ToQColor(clBtnShadow));
        ACanvas.fillRect(QRect(22, Y + 1, std::max(0, RectRight(R) - 22), 1), ToQColor(clBtnHighlight));
        // This early return needs its own restore to match the save above.
        ACanvas.restore();
        return;
    }
    // Disabled items and titles are not filled, so the menu colour that drawControl painted
    // beforehand shows through.
    if (Enabled && !Title)
        ACanvas.fillRect(R, ToQColor(Brush));
    if (Item && Item->BgColor() != clNone) {
        const TGdiPen Pen{ACanvas.pen().color()};
        SelectGdiObjects(ACanvas, Pen, TGdiBrush{ToQColor(Item->BgColor())});
        GdiRectangle(ACanvas, Pen, R.x() + 22, R.y() + 3, RectRight(R) - 2, RectBottom(R) - 3);
    }
    if ((Selected || Hot) && Enabled && !Title) {
        QPen Pen(ToQColor(GetScreenColorDepth() > 8 ? DarkenColor(Look.SelectedColor, 32) : clAppWorkSpace));
        // Width 0 makes a cosmetic pen, one pixel wide under any scaling of the painter.
        Pen.setWidth(0);
        if (Look.SelectedFrameType == msftDotted && !Top)
            Pen.setStyle(Qt::DotLine);
        ACanvas.setPen(Pen);
        ACanvas.setBrush(Qt::NoBrush);
        // drawRect with a one pixel pen covers one pixel more than its size each way, so an item
        // of 100 by 20 is framed with 99 by 19.
        ACanvas.drawRect(QRect(R.x(), R.y(), R.width() - 1, R.height() - 1));
    }
    if (!Top) {
        // A picture from the image list has precedence, even over the mark of a checked item.
        // Without one, a checked item shows its mark, and only an unchecked one falls back to its
        // bitmap and then its icon.
        const bool HasImage = Item && Item->ImageIndex() >= 0 && Look.Images;
        QImage Picture;
        bool FromList = false;
        if (Action->isChecked() && !HasImage)
            Picture = Item && Item->RadioItem() ? MenuRadioMark()
                      : (Action->actionGroup() && Action->actionGroup()->isExclusive()) ? MenuRadioMark()
                                                                                        : MenuCheckMark();
        else if (HasImage) {
            Picture = Look.Images->GetImage(Item->ImageIndex());
            FromList = true;
        } else if (Item && !Item->Bitmap().isNull())
            Picture = Item->Bitmap();
        else if (!Action->icon().isNull())
            Picture = Action->icon().pixmap(16, 16).toImage();
        if (!Picture.isNull()) {
            // A picture that is not from the list and is wider than 16 pixels holds two cells side
            // by side, enabled then disabled. At 32 pixels each cell is 16 wide, and a disabled
            // item copies from x = 16.
            const int Cells = (!FromList && Picture.width() > 16) ? 2 : 1;
            const int CellW = Picture.width() / Cells;
            // Centres the cell in the 16 pixels after a margin of 1: a cell 12 wide starts at
            // R.x() + 3.
            const int X = R.x() + 1 + (16 - CellW) / 2;
            const int Y = R.y() + (R.height() - Picture.height()) / 2;
            if (FromList) {
                if (Enabled)
                    ACanvas.drawImage(X, Y, Picture);
                else
                    DrawDisabledImage(*Look.Images, ACanvas, X, Y, Item->ImageIndex(), Look.Images->GrayscaleFactor());
            } else if (Enabled || Cells == 2) {
                const QImage Cell = Picture.copy((Enabled ? 0 : 1) * CellW, 0, CellW, Picture.height());
                StretchDrawBitmapTransparent(ACanvas, Cell, Picture.hasAlphaChannel() ? clNone : clDefault, X, Y,
                                             CellW, Cell.height(), 0, 0, 0, 0);
            } else {
                // A single cell has no disabled version, so its transparent ground is removed
                // first and the greyed form is drawn from the rest.
                const QImage Cell = TransparentByColor(Picture, Picture.hasAlphaChannel() ? clNone : clDefault);
                DrawDisabledPicture(ACanvas, X, Y, Cell, 0);
            }
        }
        R.setLeft(22);
    }
    R.translate(0, Top ? 2 : 3);
    // A title in a popup takes back the shift past the picture column.
    if (Title)
        R.translate(-22, 0);
    ACanvas.setPen(Colors.Text);
    DoDrawText(Sender, ACanvas, Caption, R, Selected, (Top || Title) ? Qt::AlignHCenter : Qt::AlignLeft, Menu);

    if (!ShortCutText.isEmpty()) {
        // DoDrawText has left its font on the canvas, so a default item's shortcut is measured in
        // the bold font it is drawn in.
        const int TextW = ACanvas.fontMetrics().horizontalAdvance(ShortCutText);
        // Together with the right edge set below, this leaves 16 pixels free beside the box: with
        // a right edge of 200 and text 40 wide, the box runs from 138 to 184.
        R.setLeft(RectRight(R) - TextW - 22);
        // The box's fixed colour keeps its text readable under any palette.
        QColor FontC = ReadableTextColor(ToQColor(clWindowText), ToQColor(MenuShortCutBoxColor));
        // Only enabled items get the box; a disabled one shows its shortcut as bare grey text. The
        // brush chosen here is still selected when GdiRoundRect draws further down.
        if (Enabled) {
            const TGdiPen Pen{ToQColor(DarkenColor(MenuShortCutBoxColor, 20))};
            SelectGdiObjects(ACanvas, Pen, TGdiBrush{ToQColor(MenuShortCutBoxColor)});
        } else {
            FontC = ToQColor(clGrayText);
        }
        QFont Font = ACanvas.font();
        Font.setBold(IsDefaultItem(Action, Menu));
        ACanvas.setFont(Font);
        // Takes back the 3 pixels by which the caption of a popup item was lowered, so that the
        // box is placed from the item's top.
        R.translate(0, -3);
        InsetRect(R, 0, 1, 0, 1);
        SetRectRight(R, R.x() + TextW + 6);
        if (Enabled) {
            const TGdiPen Pen{ToQColor(DarkenColor(MenuShortCutBoxColor, 20))};
            GdiRoundRect(ACanvas, Pen, R.x(), R.y(), RectRight(R), RectBottom(R), 3, 3);
        }
        R.translate(0, 2);
        ACanvas.setPen(FontC);
        ACanvas.drawText(R, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, ShortCutText);
    }
    ACanvas.restore();
}

TkmMenuStyle::TkmMenuStyle(QObject* Parent) : QProxyStyle()
{
    // QWidget::setStyle does not take ownership, so the style becomes a child of the menu and is
    // deleted with it.
    setParent(Parent);
}

// Replaces the painting of menu and menu bar items that belong to an action and passes everything
// else, such as the empty area of a bar, to the base style.
void TkmMenuStyle::drawControl(ControlElement Element, const QStyleOption* Option, QPainter* Painter,
                               const QWidget* Widget) const
{
    const auto* Item = qstyleoption_cast<const QStyleOptionMenuItem*>(Option);
    QAction* Action = nullptr;
    if (Item && Element == CE_MenuItem) {
        // The style option does not carry the action, so it is looked up by the item's position in
        // the widget.
        if (auto* Menu = qobject_cast<const QMenu*>(Widget))
            Action = Menu->actionAt(Option->rect.center());
    } else if (Item && Element == CE_MenuBarItem) {
        if (auto* Bar = qobject_cast<const QMenuBar*>(Widget))
            Action = Bar->actionAt(Option->rect.center());
    }
    if (!Action) {
        QProxyStyle::drawControl(Element, Option, Painter, Widget);
        return;
    }
    TOwnerDrawState DrawState;
    const bool Bar = Element == CE_MenuBarItem;
    if (Bar) {
        // An open bar item can be both sunken and selected, so sunken is tested first; otherwise
        // it would look merely hot.
        if (Option->state & State_Sunken)
            DrawState |= odSelected;
        else if (Option->state & State_Selected)
            DrawState |= odHotLight;
    } else if (Option->state & State_Selected) {
        DrawState |= odSelected;
    }
    if (!(Option->state & State_Enabled))
        DrawState |= odDisabled | odGrayed;
    // Item needs no test here, because an action was only looked up when the option was a menu
    // item.
    if (Item->checked)
        DrawState |= odChecked;
    // The menu's background under the item, then the item.
    Painter->fillRect(Option->rect, ToQColor(clMenu));
    // AdvancedDrawItem starts from the painter's font, so the item's font has to be set before the
    // call.
    Painter->setFont(Item->font);
    TkmMenuActions::AdvancedDrawItem(Action, *Painter, Option->rect, DrawState, Widget);
    // An item that opens a sub-menu gets the arrow that the system draws beside owner-drawn items.
    if (!Bar && Item->menuItemType == QStyleOptionMenuItem::SubMenu)
        DrawSubMenuArrow(*Painter, Option->rect, TkmMenuActions::ItemColors(Action, DrawState, Widget).Text,
                         Option->direction == Qt::RightToLeft);
}

int TkmMenuStyle::pixelMetric(PixelMetric Metric, const QStyleOption* Option, const QWidget* Widget) const
{
    const int Value = QProxyStyle::pixelMetric(Metric, Option, Widget);
    // drawPrimitive draws a border line one pixel wide; with a panel width of 0 the items would
    // cover it.
    if (Metric == PM_MenuPanelWidth && qobject_cast<const QMenu*>(Widget))
        return std::max(Value, 1);
    return Value;
}

void TkmMenuStyle::drawPrimitive(PrimitiveElement Element, const QStyleOption* Option, QPainter* Painter,
                                 const QWidget* Widget) const
{
    if ((Element == PE_PanelMenu || Element == PE_FrameMenu) && qobject_cast<const QMenu*>(Widget)) {
        // The menu's colour inside a line in the button shadow colour, as flat menus have it.
        const QRect R = Option->rect;
        // Only the panel is filled. The frame element leaves the inside alone, so that it does not
        // wipe out what is already painted there.
        if (Element == PE_PanelMenu)
            Painter->fillRect(R, ToQColor(clMenu));
        const QColor Line = ToQColor(clBtnShadow);
        Painter->fillRect(QRect(R.left(), R.top(), R.width(), 1), Line);
        // QRect's bottom() and right() give the last pixel inside, so all four lines stay within
        // the rectangle.
        Painter->fillRect(QRect(R.left(), R.bottom(), R.width(), 1), Line);
        Painter->fillRect(QRect(R.left(), R.top(), 1, R.height()), Line);
        Painter->fillRect(QRect(R.right(), R.top(), 1, R.height()), Line);
        return;
    }
    QProxyStyle::drawPrimitive(Element, Option, Painter, Widget);
}

void TkmMenuStyle::DrawSubMenuArrow(QPainter& Canvas, const QRect& Rect, const QColor& Color, bool RightToLeft)
{
    // A solid triangle, 4 pixels wide and 7 high, 8 pixels in from the item's far edge.
    const int Y = Rect.y() + Rect.height() / 2;
    const int Tip = RightToLeft ? Rect.x() + 8 : RectRight(Rect) - 8;
    const int Base = RightToLeft ? Tip + 3 : Tip - 3;
    // For an item with its top at 0, height 20 and right edge 200 the points are (189, 7), (189,
    // 13) and (192, 10); from right to left the triangle is mirrored at the other edge.
    const QPoint Points[3] = {{Base, Y - 3}, {Base, Y + 3}, {Tip, Y}};
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    const TGdiPen Pen{Color};
    SelectGdiObjects(Canvas, Pen, TGdiBrush{Color});
    GdiPolygon(Canvas, Pen, Points, 3);
    Canvas.restore();
}

TkmMainMenu::TkmMainMenu(QWidget* AOwner) : QMenuBar(AOwner)
{
    // A style set on a widget does not reach its child widgets, so the popup menus set one for
    // themselves.
    setStyle(new TkmMenuStyle(this));
}

TkmMenuItem* TkmMainMenu::CreateMenuItem(const QString& Caption)
{
    auto* Item = new TkmMenuItem(Caption, this);
    addAction(Item);
    return Item;
}

TkmPopupMenu::TkmPopupMenu(QWidget* AOwner) : QMenu(AOwner)
{
    setStyle(new TkmMenuStyle(this));
}

TkmMenuItem* TkmPopupMenu::CreateMenuItem(const QString& Caption)
{
    auto* Item = new TkmMenuItem(Caption, this);
    addAction(Item);
    return Item;
}

void TkmPopupMenu::Popup(int X, int Y)
{
    // popup() returns at once, without waiting for a choice, and takes screen coordinates.
    popup(QPoint(X, Y));
}

// Creates an item below Parent, which must not be null. Add hands the new item to Parent's
// sub-menu, so the returned pointer is for further settings and not for the caller to delete.
TkmMenuItem* NewMenuItem(TkmMenuItem* Parent, const char* Name, const char* Caption, qint32 Image,
                         const QKeySequence& Shortcut)
{
    auto* I = new TkmMenuItem(QString::fromLatin1(Caption));
    I->setObjectName(QString::fromLatin1(Name));
    I->SetImageIndex(Image);
    if (!Shortcut.isEmpty())
        I->setShortcut(Shortcut);
    Parent->Add(I);
    return I;
}

void AddMenuSeparator(TkmMenuItem* Parent)
{
    // The sub-menu comes into being with the first item added, so before that the call does
    // nothing.
    if (QMenu* Sub = Parent->menu())
        Sub->addSeparator();
}

namespace {

// The chevrons of an extension button, in Color, filling Rect: pointing right (or left when
// RightToLeft) for a horizontal bar, down for a vertical one.
void DrawExtensionArrow(QPainter& Canvas, const QRectF& Rect, const QColor& Color, bool Vertical, bool RightToLeft)
{
    // Two chevrons a quarter of the rectangle's smaller side apart, side by side (one above the
    // other for a vertical bar), each half of that side high.
    const qreal Side = qMin(Rect.width(), Rect.height());
    const QPointF Centre = Rect.center();
    const qreal Half = Side / 4;
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, true);
    Canvas.setPen(QPen(Color, qMax<qreal>(1, Side / 8), Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    Canvas.setBrush(Qt::NoBrush);
    // In a square of 16, Half is 4 and the offsets are -2 and 2. Pointing right, the chevrons run
    // from x = 4 to 8 and from 8 to 12, and both from y = 4 to 12.
    for (const qreal Offset : {-Half / 2, Half / 2}) {
        QPointF Points[3];
        if (Vertical) {
            const qreal Y = Centre.y() + Offset;
            Points[0] = {Centre.x() - Half, Y - Half / 2};
            Points[1] = {Centre.x(), Y + Half / 2};
            Points[2] = {Centre.x() + Half, Y - Half / 2};
        } else {
            // Right to left mirrors both the order of the chevrons and, through Dir, the way they
            // point.
            const qreal X = Centre.x() + (RightToLeft ? -Offset : Offset);
            const qreal Dir = RightToLeft ? -1 : 1;
            Points[0] = {X - Dir * Half / 2, Centre.y() - Half};
            Points[1] = {X + Dir * Half / 2, Centre.y()};
            Points[2] = {X - Dir * Half / 2, Centre.y() + Half};
        }
        Canvas.drawPolyline(Points, 3);
    }
    Canvas.restore();
}

// The extension arrow as an icon that draws itself at the size asked for, in the text colour of
// the mode it is drawn in.
class TExtensionArrowEngine : public QIconEngine {
public:
    TExtensionArrowEngine(bool Vertical, bool RightToLeft) : FVertical(Vertical), FRightToLeft(RightToLeft) {}
    void paint(QPainter* Painter, const QRect& Rect, QIcon::Mode Mode, QIcon::State) override
    {
        // The palette is read at each painting and not stored, so the arrow takes on a new text
        // colour when the palette changes.
        const QPalette Palette = QGuiApplication::palette();
        const QColor Color = Palette.color(Mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active,
                                           QPalette::ButtonText);
        DrawExtensionArrow(*Painter, Rect, Color, FVertical, FRightToLeft);
    }
    // The arrow on a transparent ground.
    QPixmap pixmap(const QSize& Size, QIcon::Mode Mode, QIcon::State State) override
    {
        QPixmap Pixmap(Size);
        Pixmap.fill(Qt::transparent);
        QPainter Painter(&Pixmap);
        paint(&Painter, QRect(QPoint(0, 0), Size), Mode, State);
        return Pixmap;
    }
    // QIcon clones its engine when a shared icon has to be detached; the two flags are all the
    // state there is.
    QIconEngine* clone() const override { return new TExtensionArrowEngine(FVertical, FRightToLeft); }
    QString key() const override { return QStringLiteral("TExtensionArrowEngine"); }

private:
    bool FVertical;
    bool FRightToLeft;
};

} // namespace

TkmAppStyle::TkmAppStyle(QStyle* Base) : QProxyStyle(Base) {}

QIcon TkmAppStyle::standardIcon(StandardPixmap Which, const QStyleOption* Option, const QWidget* Widget) const
{
    if (Which == SP_ToolBarHorizontalExtensionButton || Which == SP_ToolBarVerticalExtensionButton) {
        // The direction comes from the option if there is one, then from the widget, and last from
        // the application.
        const bool RightToLeft = Option ? Option->direction == Qt::RightToLeft
                                        : (Widget ? Widget->isRightToLeft() : QGuiApplication::isRightToLeft());
        // The icon takes ownership of the engine.
        return QIcon(new TExtensionArrowEngine(Which == SP_ToolBarVerticalExtensionButton, RightToLeft));
    }
    return QProxyStyle::standardIcon(Which, Option, Widget);
}

void InstallAppStyle()
{
    // Styles need a QApplication; without one, or with a plain QGuiApplication, nothing is
    // installed.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // A second call must not wrap the style in another layer of itself.
    if (qobject_cast<TkmAppStyle*>(QApplication::style()))
        return;
    // The style in use goes over to the new one (and is no longer the application's to delete).
    QApplication::setStyle(new TkmAppStyle(QApplication::style()));
}

