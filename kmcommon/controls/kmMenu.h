#pragma once
// Owner-drawn menus that give every window the same look: a coloured selection with a thin
// frame, pictures in a 16-pixel column at the left, check and radio marks from the program's
// own pictures, embossed disabled captions, and shortcuts in small rounded key boxes at the
// right. TkmMainMenu (a menu bar) and TkmPopupMenu carry the colours and the frame type for
// their items and draw every item through TkmMenuActions::AdvancedDrawItem.
#include "TOwnerDrawState.h"
#include "kmGraphicUtils.h"

#include <QAction>
#include <QFlags>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>

class TCustomImageList;

enum TSelectedFrameType : quint8 { msftSolid, msftDotted };


// Defaults of the look.
constexpr TColor DefaultMenuSelectedColor = 16768192;  // red 192, green 220, blue 255
constexpr TColor MenuShortCutBoxColor = 12639424;      // red 192, green 220, blue 192
TColor DefaultMenuHighlightColor();

// A menu item with a heading look (TitleItem: maroon, centred, never selected), a coloured box
// behind its caption (BgColor, clNone for none), an own picture (Bitmap: one 16-pixel cell, or
// two side by side for enabled and disabled) and an index into the menu's image list.
class TkmMenuItem : public QAction {
    Q_OBJECT
    Q_PROPERTY(bool TitleItem READ TitleItem WRITE SetTitleItem)
    Q_PROPERTY(qint32 BgColor READ BgColor WRITE SetBgColor)
public:
    explicit TkmMenuItem(const QString& Caption = QString(), QObject* Parent = nullptr);

    bool TitleItem() const { return FTitleItem; }
    void SetTitleItem(bool Value) { FTitleItem = Value; }
    TColor BgColor() const { return FBgColor; }
    void SetBgColor(TColor Value) { FBgColor = Value; }
    const QImage& Bitmap() const { return FBitmap; }
    void SetBitmap(const QImage& Value) { FBitmap = Value; }
    qint32 ImageIndex() const { return FImageIndex; }
    void SetImageIndex(qint32 Value) { FImageIndex = Value; }
    // A radio item shows the radio mark when checked.
    bool RadioItem() const { return FRadioItem; }
    void SetRadioItem(bool Value) { FRadioItem = Value; }
    // The menu's default item is drawn in bold.
    bool Default() const { return FDefault; }
    void SetDefault(bool Value) { FDefault = Value; }

    // Appends a sub-item (the item gets a sub-menu of its own when it has none).
    void Add(TkmMenuItem* Item);

private:
    bool FTitleItem = false;
    TColor FBgColor = clNone;
    QImage FBitmap;
    qint32 FImageIndex = -1;
    bool FRadioItem = false;
    bool FDefault = false;
};

// A new item named Name under Parent, with its caption, picture and shortcut (windows build
// their menus from these two).
TkmMenuItem* NewMenuItem(TkmMenuItem* Parent, const char* Name, const char* Caption, qint32 Image = -1,
                         const QKeySequence& Shortcut = QKeySequence());
// A separator line at the end of Parent's sub-menu.
void AddMenuSeparator(TkmMenuItem* Parent);

// The look a menu gives its items.
struct TkmMenuLook {
    TColor SelectedColor = DefaultMenuSelectedColor;
    TColor HighlightColor = DefaultMenuHighlightColor();
    TSelectedFrameType SelectedFrameType = msftSolid;
    TCustomImageList* Images = nullptr;
};

class TkmMenuActions {
public:
    // Draws item Sender (a QAction) in ARect of Menu (the QMenu or QMenuBar that shows it; null:
    // the first such widget the action belongs to).
    static void AdvancedDrawItem(QObject* Sender, QPainter& ACanvas, const QRect& ARect, TOwnerDrawState State,
                                 const QWidget* Menu = nullptr);
    static void DoDrawText(QObject* Sender, QPainter& ACanvas, const QString& ACaption, QRect& Rect, bool Selected,
                           int Flags, const QWidget* Menu = nullptr);
    // The look of the menu an item belongs to.
    static TkmMenuLook LookOf(const QWidget* Menu);
    // The fill of an item in a state and the colour of its caption, which stays readable on
    // that fill (or on the item's own box) whatever the palette.
    struct TItemColors {
        TColor Brush = clMenu;
        QColor Text;
    };
    static TItemColors ItemColors(QObject* Sender, TOwnerDrawState State, const QWidget* Menu = nullptr);
};

// The check and radio mark pictures, 16 x 16, with the bottom-left colour transparent.
const QImage& MenuCheckMark();
const QImage& MenuRadioMark();

class TkmMainMenu : public QMenuBar {
    Q_OBJECT
public:
    explicit TkmMainMenu(QWidget* AOwner = nullptr);
    TkmMenuLook Look;
    // A new item of this menu.
    TkmMenuItem* CreateMenuItem(const QString& Caption = QString());
};

class TkmPopupMenu : public QMenu {
    Q_OBJECT
public:
    explicit TkmPopupMenu(QWidget* AOwner = nullptr);
    TkmMenuLook Look;
    TkmMenuItem* CreateMenuItem(const QString& Caption = QString());
    // Pops the menu up at the screen point X, Y.
    virtual void Popup(int X, int Y);
};

// The style through which the menus above draw their items with AdvancedDrawItem.
class TkmMenuStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit TkmMenuStyle(QObject* Parent);
    void drawControl(ControlElement Element, const QStyleOption* Option, QPainter* Painter,
                     const QWidget* Widget) const override;
    // Popup menus keep a one-pixel frame in every base style (some draw none around items that
    // fill the whole width).
    int pixelMetric(PixelMetric Metric, const QStyleOption* Option, const QWidget* Widget) const override;
    void drawPrimitive(PrimitiveElement Element, const QStyleOption* Option, QPainter* Painter,
                       const QWidget* Widget) const override;
    // The arrow of an item with a sub-menu, at the item's far edge.
    static void DrawSubMenuArrow(QPainter& Canvas, const QRect& Rect, const QColor& Color, bool RightToLeft);
};

// The style of the application: the style in use, with the arrows of the menu bar's and tool
// bars' extension buttons drawn here. The base styles read those arrows from image files, and the
// first image file a program reads makes Qt look through all its image format plugins: a window
// with a menu bar would wait for that before its first frame.
class TkmAppStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Takes Base over (nullptr: the default style).
    explicit TkmAppStyle(QStyle* Base = nullptr);
    QIcon standardIcon(StandardPixmap Which, const QStyleOption* Option = nullptr,
                       const QWidget* Widget = nullptr) const override;
};

// Makes the application's style a TkmAppStyle over the style in use; does nothing a second time
// or without a QApplication.
void InstallAppStyle();

