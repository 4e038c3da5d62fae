/*
 * Three owner-drawn combo boxes share one pattern here: a list filled in code, and drawing that
 * starts with PrepareCanvas or is left to the form. The colour picker keeps its value in
 * FColorValue beside the selected item, so the value outlives a refilled list. A picked colour
 * runs through Click into SetColorValue, which stores, selects and reports it, while typed text
 * arrives through Change. The font picker works the other way round: Change stores and reports,
 * and SetFontName stores without calling DoChange. RecreateItems leaves no item selected in either
 * picker.
 */
#include "KMCtrl_Combos.h"

#include "kmGdiColor.h"
#include "kmLang.h"
#include "kmRtlFormat.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>

// --- TKMCombo --------------------------------------------------------------------------------

TKMCombo::TKMCombo(QWidget* AOwner) : TCustomComboBox(AOwner, csDropDownList)
{
    SetOwnerDraw(true);
    // A virtual call from a constructor reaches this class's own CalcItemHeight, so a subclass
    // with another height has to call UpdateItemHeight again itself.
    UpdateItemHeight();
}

qint32 TKMCombo::CalcItemHeight() const { return qMax(9, QFontMetrics(font()).height() + 1); }

void TKMCombo::UpdateItemHeight()
{
    // A font change that arrives while SetItemHeight runs finds the flag set and starts no second
    // update.
    FItemHeightChanging = true;
    SetItemHeight(CalcItemHeight());
    FItemHeightChanging = false;
}

void TKMCombo::changeEvent(QEvent* Event)
{
    TCustomComboBox::changeEvent(Event);
    if (Event->type() == QEvent::FontChange && !FItemHeightChanging)
        UpdateItemHeight();
}

// --- TKMColorCombo ---------------------------------------------------------------------------

namespace {

struct TNamedColor {
    const char* Name;
    TColor Color;
};

// Red sits in the lowest byte and blue in the third: 0x0000FF is red, 0xFF0000 is blue. The order
// here is the order of the items in the list.
const TNamedColor StandardColors[16] = {
    {"Black", 0x000000}, {"Maroon", 0x000080}, {"Green", 0x008000}, {"Olive", 0x008080},
    {"Navy", 0x800000},  {"Purple", 0x800080}, {"Teal", 0x808000},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},   {"Lime", 0x00FF00},  {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},  {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00}, {"White", 0xFFFFFF},
};

const TColor PastelColors[8] = {0xDDFFFF, 0xBBCCCC, 0xF0FFF0, 0xFFDDFF, 0xFFFFBB, 0xC0FFFF, 0xC0DCC0, 0xFFDCC0};

} // namespace

QString ColorToString(TColor Color)
{
    for (const TNamedColor& C : StandardColors)
        if (C.Color == Color)
            return QStringLiteral("cl") + QLatin1String(C.Name);
    // Eight upper-case digits after the sign: 0xDDFFFF gives "$00DDFFFF". The unsigned cast keeps
    // a value with its top bit set from being written with a minus sign.
    return QStringLiteral("$%1").arg(quint32(Color), 8, 16, QLatin1Char('0')).toUpper();
}

TKMColorCombo::TKMColorCombo(QWidget* AOwner) : TCustomComboBox(AOwner, csDropDownList)
{
    SetOwnerDraw(true);
    RecreateItems();
}

TKMColorCombo::~TKMColorCombo() = default;

void TKMColorCombo::RecreateItems()
{
    // Works on the old list and before signals are blocked, so OnChange can fire here. With
    // HasDefault the default colour becomes the current value.
    SetColorValue(FHasDefault ? FDefaultColor : FColorValue);
    const QSignalBlocker Block(this);
    clear();
    if (FHasDefault)
        AddItem(QStringLiteral("Default"), FDefaultColor);
    for (const TNamedColor& C : StandardColors)
        AddItem(QLatin1String(C.Name), C.Color);
    for (int I = 0; I < 8; ++I)
        AddItem(QStringLiteral("Pastel %1").arg(I + 1), PastelColors[I]);
    // QComboBox selects the first item added to an empty list, so the selection is dropped again;
    // FColorValue keeps its colour.
    setCurrentIndex(-1);
}

TColor TKMColorCombo::ColorValue() const
{
    if (Style() == csDropDownList || ItemIndex() >= 0)
        return FColorValue;
    // Only an editable box with no item selected gets this far: its text is tried as an item name
    // first, then as a number.
    const int I = IndexOf(Text());
    if (I >= 0)
        return TColor(ItemObject(I));
    bool Ok = false;
    // Decimal only: "255" gives 0x0000FF, red. Hexadecimal text such as "$00112233" does not
    // parse, and the stored colour is returned.
    const int V = Text().toInt(&Ok);
    return Ok ? V : FColorValue;
}

void TKMColorCombo::SetColorValue(TColor Value)
{
    // With no item selected, the same value still goes through, so that its item is selected and
    // OnChange fires.
    if (ItemIndex() >= 0 && Value == FColorValue)
        return;
    FColorValue = Value;
    // The first item of this colour wins. If the default colour is black, "Default" at index 0 is
    // selected rather than "Black".
    for (int I = 0; I < count(); ++I)
        if (TColor(ItemObject(I)) == Value) {
            if (ItemIndex() != I)
                SetItemIndex(I);
            DoChange();
            return;
        }
    if (Style() == csDropDownList) {
        SetItemIndex(-1);
    } else {
        QString S = ColorToString(Value);
        if (S.startsWith(QLatin1String("cl")))
            S.remove(0, 2);
        // No item stands for the colour: none stays selected beside its text.
        SetItemIndex(-1);
        SetText(S);
    }
    DoChange();
}

void TKMColorCombo::SetHasDefault(bool Value)
{
    if (FHasDefault == Value)
        return;
    FHasDefault = Value;
    if (Value) {
        // RecreateItems reads FHasDefault, which therefore has to be set before this call.
        RecreateItems();
    } else if (count() > 0) {
        // RecreateItems adds "Default" first, so it is item 0. The colours behind it move up by
        // one.
        removeItem(0);
    }
}

void TKMColorCombo::SetDefaultColor(TColor Value)
{
    if (FDefaultColor == Value)
        return;
    FDefaultColor = Value;
    if (FHasDefault && count() > 0) {
        setItemData(0, QVariant::fromValue(qint64(Value)));
        // While "Default" is the selected item the current colour follows it. DoChange is not
        // called on this path.
        if (ItemIndex() == 0)
            FColorValue = Value;
    }
    update();
}

void TKMColorCombo::SetDisplayNames(bool Value)
{
    if (FDisplayNames != Value) {
        FDisplayNames = Value;
        update();
    }
}

void TKMColorCombo::Click()
{
    // Runs before the inherited Click, so the new value is stored and reported by then. Picking
    // the current colour again reports nothing.
    if (ItemIndex() >= 0)
        SetColorValue(TColor(ItemObject(ItemIndex())));
    TCustomComboBox::Click();
}

void TKMColorCombo::Change()
{
    // The picker's own OnChange replaces the plain change notification.
    const TColor V = ColorValue();
    // In the csDropDownList style ColorValue returns FColorValue itself, so the two are equal here
    // and the pick is reported by way of Click.
    if (V != FColorValue) {
        FColorValue = V;
        DoChange();
    }
}

void TKMColorCombo::DoChange()
{
    if (OnChange)
        OnChange(this);
}

void TKMColorCombo::changeEvent(QEvent* Event)
{
    TCustomComboBox::changeEvent(Event);
    // A new font re-creates the window, which fills the list again.
    if (Event->type() == QEvent::FontChange)
        RecreateItems();
}

void TKMColorCombo::DrawItem(QPainter& Canvas, qint32 Index, const QRect& Rect, TOwnerDrawState State)
{
    PrepareCanvas(Canvas, Rect, State);
    if (Index < 0 || Index >= count())
        return;
    // Right is one past the last swatch column. With names and Rect.left() at 0 the swatch covers
    // columns 2 to 23 and the name starts at 28; without names it stops 3 pixels short of the
    // right edge.
    const int Right = FDisplayNames ? Rect.left() + 24 : Rect.right() + 1 - 3;
    const QRect Swatch(QPoint(Rect.left() + 2, Rect.top() + 2), QPoint(Right - 1, Rect.bottom() - 2));
    const QPen TextPen = Canvas.pen();
    Canvas.setPen(kmGdiColor::ToQColor(ColorToRGB(clWindowText)));
    Canvas.setBrush(kmGdiColor::ToQColor(TColor(ItemObject(Index))));
    // A one-pixel pen draws one pixel beyond the rectangle's width and height, so both are reduced
    // by one to keep the outline inside the swatch.
    Canvas.drawRect(Swatch.adjusted(0, 0, -1, -1));
    Canvas.setBrush(Qt::NoBrush);
    Canvas.setPen(TextPen);
    if (FDisplayNames)
        Canvas.drawText(QRect(QPoint(Rect.left() + 28, Rect.top()), Rect.bottomRight()),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, itemText(Index));
}

// --- TKMFontCombo ----------------------------------------------------------------------------

TKMFontCombo::TKMFontCombo(QWidget* AOwner) : TCustomComboBox(AOwner, csDropDownList)
{
    SetOwnerDraw(true);
    SetSorted(true);
    RecreateItems();
}

QString TKMFontCombo::FamilyName(const QString& Face)
{
    // Qt names a family that several foundries provide "Family [Foundry]"; a template keeps the
    // family alone, which every system can match.
    static const QRegularExpression Foundry(QStringLiteral("\\s*\\[[^\\]]*\\]\\s*$"));
    // Works on a copy, since remove changes the string in place. Only a bracket at the very end
    // goes: "C059 [UKWN]" becomes "C059".
    return QString(Face).remove(Foundry).trimmed();
}

QList<TInstalledFontFamily> InstalledFontFamilies()
{
    QList<TInstalledFontFamily> Result;
    QSet<QString> Seen;
    for (const QString& Face : QFontDatabase::families()) {
        if (QFontDatabase::isPrivateFamily(Face))
            continue;
        const QString F = TKMFontCombo::FamilyName(Face);
        if (F.isEmpty() || Seen.contains(F))
            continue;
        const QList<QFontDatabase::WritingSystem> WS = QFontDatabase::writingSystems(Face);
        if (!WS.contains(QFontDatabase::Latin) && !WS.contains(QFontDatabase::Symbol))
            continue;
        // A family counts as seen only after the character-set test, so a face that fails it does
        // not keep out a later foundry's face of the same family.
        Seen.insert(F);
        Result.append({F, Face, QFontDatabase::isSmoothlyScalable(Face)});
    }
    return Result;
}

void TKMFontCombo::RecreateItems()
{
    // -1 is the type while no item is chosen; both fields start afresh so that Change does not
    // take the next pick for the old one.
    FFontType = -1;
    FFontName.clear();
    const QSignalBlocker Block(this);
    clear();
    setToolTip(QString());
    for (const TInstalledFontFamily& F : InstalledFontFamilies())
        AddItem(F.Name, F.Scalable ? TRUETYPE_FONTTYPE : 0);
    setCurrentIndex(-1);
}

void TKMFontCombo::SetFontName(const QString& Value)
{
    if ((Value == FFontName && ItemIndex() >= 0) || Value.isEmpty())
        return;
    const QSignalBlocker Block(this);
    // A name that is not installed stands in the list while it is shown (and is what the box
    // gives back); the face the system draws it with is the box's hint.
    for (qint32 I = count() - 1; I >= 0; --I)
        if ((ItemObject(I) & SUBSTITUTED_FONTTYPE) && itemText(I) != FamilyName(Value))
            removeItem(I);
    const QString Name = FamilyName(Value);
    if (IndexOf(Name) < 0) {
        // QFontInfo gives the face that Qt really matched for the missing name. If that one is
        // scalable the item's data is 0x100 | 4 = 0x104, so the item also gets the outline mark.
        const QString Drawn = QFontInfo(QFont(Name)).family();
        AddItem(Name, SUBSTITUTED_FONTTYPE | (QFontDatabase::isSmoothlyScalable(Drawn) ? TRUETYPE_FONTTYPE : 0));
        setToolTip(Format(GetLangStrDef(46865, QStringLiteral("%s is not installed: it is shown and printed with %s.")),
                          {Name, Drawn}));
    } else {
        setToolTip(QString());
    }
    // The list is sorted, so a name just added need not stand at the end and is looked up again.
    SetItemIndex(IndexOf(Name));
    if (ItemIndex() >= 0) {
        FFontName = itemText(ItemIndex());
        FFontType = qint32(ItemObject(ItemIndex()));
    }
}

void TKMFontCombo::Change()
{
    const QString Name = ItemIndex() >= 0 ? itemText(ItemIndex()) : Text();
    const qint32 Type = ItemIndex() >= 0 ? qint32(ItemObject(ItemIndex())) : -1;
    // SetFontName stores the same two fields, so a notification for a font it has already set
    // stays silent.
    if (Name == FFontName && Type == FFontType)
        return;
    FFontName = Name;
    FFontType = Type;
    DoChange();
}

void TKMFontCombo::DoChange()
{
    if (OnChange)
        OnChange(this);
}

void TKMFontCombo::DrawItem(QPainter& Canvas, qint32 Index, const QRect& Rect, TOwnerDrawState State)
{
    PrepareCanvas(Canvas, Rect, State);
    if (Index < 0 || Index >= count())
        return;
    if (ItemObject(Index) & TRUETYPE_FONTTYPE) {
        // The mark of an outline face: two overlapping letters T in a 12 x 12 box.
        const QPoint O(Rect.left() + 3, Rect.top() + 2);
        const QPen Keep = Canvas.pen();
        Canvas.setPen(QColor(0x80, 0x80, 0x80));
        Canvas.drawLine(O + QPoint(0, 0), O + QPoint(7, 0));
        Canvas.drawLine(O + QPoint(3, 0), O + QPoint(3, 8));
        Canvas.setPen(QColor(0, 0, 0));
        Canvas.drawLine(O + QPoint(4, 3), O + QPoint(11, 3));
        Canvas.drawLine(O + QPoint(7, 3), O + QPoint(7, 11));
        Canvas.setPen(Keep);
    }
    // Names start at 20 with or without the mark, whose last column is 14, so they line up.
    Canvas.drawText(QRect(QPoint(Rect.left() + 20, Rect.top() + 1), Rect.bottomRight()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, itemText(Index));
}
