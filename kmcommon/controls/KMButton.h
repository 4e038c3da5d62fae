#pragma once
// The program's three buttons, which give every window the same look: TkmSoftButton, a
// windowless tool button with a glyph or image-list picture that can act as a radio or toggle
// button within a group; TkmPopupButton, a soft button with a drop-down arrow part that pops up
// a menu or a panel; and TKMButton, an owner-painted push button. All three paint through
// PaintButtonFace and differ in the state they pass.
#include "kmGraphicUtils.h"

#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>

class QShortcut;
class TCustomImageList;

enum TkmButtonLayout : quint8 { blGlyphLeft, blGlyphRight };
enum TkmButtonState : quint8 { bsUp, bsDisabled, bsDown, bsExclusive, bsDropDown };

// The width of the drop-down part of a button Width pixels wide.
int ButtonDropDownWidth(int Width);
// NumGlyphs for a glyph: width / height when the width is a whole multiple of the height below 6
// cells, else 1; Current when the glyph is empty or its width is no such multiple.
int GlyphCellCount(const QImage& Glyph, int Current);

class TkmSoftButton : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool AllowAllUp READ AllowAllUp WRITE SetAllowAllUp)
    Q_PROPERTY(qint32 GroupIndex READ GroupIndex WRITE SetGroupIndex)
    Q_PROPERTY(bool Down READ Down WRITE SetDown)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Shadowed READ Shadowed WRITE SetShadowed)
    Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
    Q_PROPERTY(qint32 NumGlyphs READ NumGlyphs WRITE SetNumGlyphs)
    Q_PROPERTY(qint32 Margin READ Margin WRITE SetMargin)
    Q_PROPERTY(qint32 Spacing READ Spacing WRITE SetSpacing)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(qint32 ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(qint32 DisabledImageIndex READ DisabledImageIndex WRITE SetDisabledImageIndex)
public:
    explicit TkmSoftButton(QWidget* AOwner = nullptr);

    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool Value);
    qint32 GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(qint32 Value);
    bool Down() const { return FDown; }
    void SetDown(bool Value);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    bool Shadowed() const { return FShadowed; }
    void SetShadowed(bool Value);
    bool Flat() const { return FFlat; }
    void SetFlat(bool Value);
    // The glyph: 1 to 5 cells side by side (normal, disabled, hot, pressed, focused); the colour
    // of its bottom-left pixel is transparent.
    const QImage& Glyph() const { return FGlyph; }
    void SetGlyph(const QImage& Value);
    qint32 NumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(qint32 Value);
    TkmButtonLayout Layout() const { return FLayout; }
    void SetLayout(TkmButtonLayout Value);
    TkmControlEdgeType EdgeType() const { return FEdgeType; }
    void SetEdgeType(TkmControlEdgeType Value);
    qint32 Margin() const { return FMargin; }
    void SetMargin(qint32 Value);
    qint32 Spacing() const { return FSpacing; }
    void SetSpacing(qint32 Value);
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    TkmButtonHilightMode HilightMode() const { return FHilightMode; }
    void SetHilightMode(TkmButtonHilightMode Value) { FHilightMode = Value; }
    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* Value);
    qint32 ImageIndex() const { return FImageIndex; }
    void SetImageIndex(qint32 Value);
    qint32 DisabledImageIndex() const { return FDisabledImageIndex; }
    void SetDisabledImageIndex(qint32 Value);
    bool ShowFocus() const { return FShowFocus; }
    void SetShowFocus(bool Value);
    // The face colour (light grey 214, 214, 214 after creation).
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);

    TkmButtonState State() const { return FState; }
    bool Hot() const { return FHot; }

    // Fires OnClick (and the clicked signal).
    virtual void Click();

    std::function<void(QObject* Sender)> OnClick;
    std::function<void(QObject* Sender)> OnDblClick;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void changeEvent(QEvent* Event) override;

    // The face state of the paint state: 2 pressed, 3 disabled, 1 hot, 0 normal.
    quint8 FaceState();
    void PaintFace(QPainter& Canvas, bool DrawDropDown, bool DropDownPressed, bool SeparateDropDown,
                   int DisabledImageIndex);
    bool PointInside(const QPoint& P) const;
    void SetHot(bool Value);
    void UpdateHot();
    // Tells the other buttons of the group on the parent that this one went down (or that its
    // group settings changed).
    void NotifyGroup();
    void GroupPressed(qint32 Group, TkmSoftButton* Sender);

    qint32 FGroupIndex = 0;
    bool FDown = false;
    bool FShowFocus = false;
    bool FDragging = false;
    bool FAllowAllUp = false;
    TkmButtonLayout FLayout = blGlyphLeft;
    TkmControlEdgeType FEdgeType = efRoundRect;
    qint32 FSpacing = 4;
    bool FShadowed = true;
    TkmButtonHilightMode FHilightMode = bhmNormal;
    bool FTransparent = false;
    qint32 FMargin = -1;
    bool FFlat = false;
    bool FHot = false;
    QImage FGlyph;
    qint32 FNumGlyphs = 1;
    TCustomImageList* FImages = nullptr;
    qint32 FImageIndex = -1;
    qint32 FDisabledImageIndex = -1;
    TkmButtonState FState = bsUp;
    TColor FColor = TColor(14079702);
    QString FCaption;
    QShortcut* FAccelerator = nullptr;
};

class TkmPopupButton : public TkmSoftButton {
    Q_OBJECT
    Q_PROPERTY(bool DrawDropDown READ DrawDropDown WRITE SetDrawDropDown)
    Q_PROPERTY(bool SeparateDropDown READ SeparateDropDown WRITE SetSeparateDropDown)
public:
    explicit TkmPopupButton(QWidget* AOwner = nullptr);

    bool DrawDropDown() const { return FDrawDropDown; }
    void SetDrawDropDown(bool Value);
    bool SeparateDropDown() const { return FSeparateDropDown; }
    void SetSeparateDropDown(bool Value);
    // A QMenu pops up below the button; any other widget (a panel) is moved there and shown.
    QObject* DropDownComponent() const { return FDropDownComponent; }
    void SetDropDownComponent(QObject* Value) { FDropDownComponent = Value; }
    bool DroppedDown = false;

    // Handled set by the handler suppresses the pop-up.
    std::function<void(QObject* Sender, bool& Handled)> OnPopup;

    void Click() override;
    virtual void Popup();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    bool InDropDownPart(const QPoint& P) const;

    bool FDrawDropDown = true;
    bool FSeparateDropDown = false;
    QPointer<QObject> FDropDownComponent;
    bool FPopupDragging = false;
};

// The look of a push button, shared by TKMButton and the plain push buttons that
// SkinFormControls paints the same way.
struct TKMButtonLook {
    TColor Color = clBtnFace;
    TColor HiLightColor = clBtnFace;
    TColor FocusedTextColor = 255;
    bool DrawFocus = true;
    bool FocusText = false;
    bool Flat = false;
    bool Shadowed = true;
    TkmButtonHilightMode HilightMode = bhmNormal;
    TkmControlEdgeType EdgeType = efRoundRect;
    QImage Glyph;
    qint32 NumGlyphs = 1;
    bool DropDown = false;
};
// Paints Button (hot when Hot) with Look.
void PaintKMButton(QPushButton& Button, const TKMButtonLook& Look, bool Hot, QPainter& Canvas);

class TKMButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(bool LeftText READ LeftText WRITE SetLeftText)
    Q_PROPERTY(qint32 NumGlyphs READ NumGlyphs WRITE SetNumGlyphs)
    Q_PROPERTY(bool DoFocusText READ DoFocusText WRITE SetDoFocusText)
    Q_PROPERTY(bool Shadowed READ Shadowed WRITE SetShadowed)
    Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
    Q_PROPERTY(bool DrawFocus READ DrawFocus WRITE SetDrawFocus)
    Q_PROPERTY(bool WindowsDefaultLook READ WindowsDefaultLook WRITE SetWindowsDefaultLook)
    Q_PROPERTY(bool DropDown READ DropDown WRITE SetDropDown)
    Q_PROPERTY(qint32 ModalResult READ ModalResult WRITE SetModalResult)
    Q_PROPERTY(bool Cancel READ Cancel WRITE SetCancel)
public:
    explicit TKMButton(QWidget* AOwner = nullptr);

    bool LeftText() const { return FLeftText; }
    void SetLeftText(bool Value) { FLeftText = Value; }
    TColor Color() const { return FLook.Color; }
    void SetColor(TColor Value);
    TColor HiLightColor() const { return FLook.HiLightColor; }
    void SetHiLightColor(TColor Value);
    TColor FocusedTextColor() const { return FLook.FocusedTextColor; }
    void SetFocusedTextColor(TColor Value);
    bool DoFocusText() const { return FLook.FocusText; }
    void SetDoFocusText(bool Value);
    bool DrawFocus() const { return FLook.DrawFocus; }
    void SetDrawFocus(bool Value);
    bool Shadowed() const { return FLook.Shadowed; }
    void SetShadowed(bool Value);
    bool Flat() const { return FLook.Flat; }
    void SetFlat(bool Value);
    TkmControlEdgeType EdgeType() const { return FLook.EdgeType; }
    void SetEdgeType(TkmControlEdgeType Value);
    TkmButtonHilightMode HilightMode() const { return FLook.HilightMode; }
    void SetHilightMode(TkmButtonHilightMode Value) { FLook.HilightMode = Value; }
    const QImage& Glyph() const { return FLook.Glyph; }
    void SetGlyph(const QImage& Value);
    qint32 NumGlyphs() const { return FLook.NumGlyphs; }
    void SetNumGlyphs(qint32 Value);
    bool WindowsDefaultLook() const { return FWindowsDefaultLook; }
    void SetWindowsDefaultLook(bool Value);
    bool DropDown() const { return FLook.DropDown; }
    void SetDropDown(bool Value);
    const TKMButtonLook& Look() const { return FLook; }
    bool Hot() const { return FHot; }

    // The result a click gives the dialog the button is on (0: none; the dialog stays open).
    qint32 ModalResult() const { return FModalResult; }
    void SetModalResult(qint32 Value) { FModalResult = Value; }
    // The button that Esc presses (the dialog asks for it with FindCancelButton).
    bool Cancel() const { return FCancel; }
    void SetCancel(bool Value) { FCancel = Value; }

    // Room for the caption in bold (the look of the default button), the glyph and the
    // drop-down part, in the button's font: no caption is cut when the button becomes the default.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void nextCheckState() override {}

private:
    void OnClicked();

    TKMButtonLook FLook;
    bool FHot = false;
    bool FLeftText = false;
    bool FWindowsDefaultLook = false;
    qint32 FModalResult = 0;
    bool FCancel = false;
};

// The visible, enabled TKMButton marked as Cancel on Form, or null.
TKMButton* FindCancelButton(QWidget* Form);
