#pragma once
// The owner-drawn combo boxes: TKMCombo, a pick list whose item height follows its font and
// whose items the form draws; TKMColorCombo, a colour picker of 16 standard and 8 pastel
// colours with an optional "Default" entry; TKMFontCombo, a picker of the screen's font faces
// that marks outline (TrueType) faces. The two pickers fire their own OnChange from their own
// change logic.
#include "TCustomComboBox.h"
#include "kmGraphicUtils.h"

class TKMCombo : public TCustomComboBox {
    Q_OBJECT
public:
    explicit TKMCombo(QWidget* AOwner = nullptr);
    // The font's text height + 1, at least 9.
    virtual qint32 CalcItemHeight() const;

protected:
    void changeEvent(QEvent* Event) override;
    void UpdateItemHeight();
    bool FItemHeightChanging = false;
};

// The colour's name as the platform writes it ("clRed"), or "$00BBGGRR" for other values.
QString ColorToString(TColor Color);

class TKMColorCombo : public TCustomComboBox {
    Q_OBJECT
public:
    explicit TKMColorCombo(QWidget* AOwner = nullptr);
    ~TKMColorCombo() override;

    TColor DefaultColor() const { return FDefaultColor; }
    void SetDefaultColor(TColor Value);
    bool HasDefault() const { return FHasDefault; }
    void SetHasDefault(bool Value);
    TColor ColorValue() const;
    void SetColorValue(TColor Value);
    bool DisplayNames() const { return FDisplayNames; }
    void SetDisplayNames(bool Value);
    // Fills the list again, as when the window is created: "Default" (with HasDefault) and the
    // 24 colours, with no item selected.
    void RecreateItems();

    void DrawItem(QPainter& Canvas, qint32 Index, const QRect& Rect, TOwnerDrawState State) override;

protected:
    void Click() override;
    void Change() override;
    virtual void DoChange();
    void changeEvent(QEvent* Event) override;

private:
    TColor FDefaultColor = clBlack;
    bool FHasDefault = false;
    TColor FColorValue = clBlack;
    bool FDisplayNames = true;
};

// An installed font family as the program lists it: the family's name without a foundry, the face
// name Qt answers questions about it by, and whether it is an outline (scalable) face.
struct TInstalledFontFamily {
    QString Name;
    QString Face;
    bool Scalable = false;
};
// The installed families of Latin or symbol character sets, each family once (the first face of
// several foundries stands for it), in the font database's order; private families left out.
QList<TInstalledFontFamily> InstalledFontFamilies();

class TKMFontCombo : public TCustomComboBox {
    Q_OBJECT
public:
    // Font-type bit of an outline face.
    static constexpr qint32 TRUETYPE_FONTTYPE = 4;
    // Mark of a name that no installed face has (the system draws it with another face).
    static constexpr qint32 SUBSTITUTED_FONTTYPE = 0x100;

    // The family of a face name without the foundry that Qt adds in brackets ("C059 [UKWN]").
    static QString FamilyName(const QString& Face);

    explicit TKMFontCombo(QWidget* AOwner = nullptr);

    QString FontName() const { return FFontName; }
    void SetFontName(const QString& Value);
    qint32 FontType() const { return FFontType; }
    // Lists the screen's faces of Latin or symbol character sets again, with no item selected.
    void RecreateItems();

    void DrawItem(QPainter& Canvas, qint32 Index, const QRect& Rect, TOwnerDrawState State) override;

protected:
    void Change() override;
    virtual void DoChange();

private:
    qint32 FFontType = -1;
    QString FFontName;
};
