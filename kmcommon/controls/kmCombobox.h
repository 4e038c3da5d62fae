#pragma once
// TKMCombobox: the combo box of the data-source, table-name and alias choices. It adds a
// read-only mode that swallows typing and the right mouse button (Ctrl+C and navigation keys
// still work), a new text shown while no item is selected, an information text in its own colour
// shown while nothing else is, and a Modified flag set by every change.
#include "TCustomComboBox.h"
#include "kmGraphicUtils.h"

class TKMCombobox : public TCustomComboBox {
    Q_OBJECT
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(qint32 ReadOnlyColor READ ReadOnlyColor WRITE SetReadOnlyColor)
    Q_PROPERTY(QString InfoText READ InfoText WRITE SetInfoText)
    Q_PROPERTY(qint32 InfoTextColor READ InfoTextColor WRITE SetInfoTextColor)
public:
    explicit TKMCombobox(QWidget* AOwner = nullptr);
    ~TKMCombobox() override;

    bool Modified() const { return FModified; }
    void SetModified(bool Value) { FModified = Value; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool Value);
    TColor ReadOnlyColor() const { return FReadOnlyColor; }
    void SetReadOnlyColor(TColor Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    QString NewText() const { return FNewText; }
    void SetNewText(const QString& Value);
    QString InfoText() const { return FInfoText; }
    void SetInfoText(const QString& Value);
    TColor InfoTextColor() const { return FInfoTextColor; }
    void SetInfoTextColor(TColor Value);
    // Text; for a pick-list combo with no text, NewText.
    QString ActualText() const;

    void DrawItem(QPainter& Canvas, qint32 Index, const QRect& Rect, TOwnerDrawState State) override;

protected:
    void Change() override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;

private:
    bool PickStyle() const;
    // Whether read-only mode swallows this input.
    bool Swallows(QEvent* Event) const;
    void WatchEditAndList();

    bool FModified = false;
    bool FInitDone = false;
    bool FReadOnly = false;
    TColor FColor = clWindow;
    TColor FOldColor = clWindow;
    TColor FReadOnlyColor = kmGdiColor::clNone;
    TComboBoxStyle FOldStyle = csDropDown;
    QString FNewText;
    QString FInfoText;
    TColor FInfoTextColor = 255;
};
