// The palette of old report files and colour texts that may hold expressions (the colour
// helpers themselves live in kmGraphicUtils).
#include "KMReport_Routines.h"

#include "KMReport.h"
#include "kmCalculator.h"
#include "kmRtlErrors.h"

#include <array>

namespace {

// The palette of old report files, as $BBGGRR.
constexpr std::array<TColor, 24> ColorPalette{
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
    0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
    0xDDFFFF, 0xBBCCCC, 0xF0FFF0, 0xFFDDFF, 0xFFFFBB, 0xC0FFFF, 0xC0DCC0, 0xFFDCC0};

} // namespace

using namespace kmReportColor;

// --- Colours -------------------------------------------------------------------------------

QString NormalizeColorText(const QString& S)
{
    // An expression goes back untouched, before the spaces inside it could be removed. The test
    // looks at the raw text, so a blank ahead of the equals sign makes it a plain colour.
    if (S.startsWith(QLatin1Char('=')))
        return S;
    QString T = S;
    T.remove(QLatin1Char(' '));
    T = T.trimmed();
    // Text ahead of the hash is dropped and a missing hash is added, so "FF 00 00" becomes
    // "#FF0000".
    const qsizetype Hash = T.indexOf(QLatin1Char('#'));
    if (Hash > 0)
        T = T.mid(Hash);
    else if (Hash < 0 && !T.isEmpty())
        T.prepend(QLatin1Char('#'));
    if (T.size() > 7)
        T.truncate(7);
    if (T == QLatin1String("#"))
        return QString();
    if (!T.isEmpty()) {
        // The converted value is thrown away; the call serves to detect text that cannot be
        // converted, which is replaced by black.
        try {
            HtmlToColor(T);
        } catch (const EConvertError&) {
            return QStringLiteral("#000000");
        }
    }
    return T;
}

TColor ColorTextToColor(const QString& Text, TKMComponent* Component)
{
    if (!Text.startsWith(QLatin1Char('=')))
        return HtmlToColor(Text);
    const QString Expression = Text.mid(1).trimmed();
    auto* Printable = qobject_cast<TKMPrintable*>(Component);
    TKMReport* Report = Printable ? Printable->OwnReport() : nullptr;
    // An expression needs a printable component whose report is in preview; otherwise clNone tells
    // the caller that there is no colour.
    if (Expression.isEmpty() || !Report || !Report->InPreview())
        return clNone;
    QString Value = Report->ExpressionValue(Expression, Component);
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    if (Value.size() >= 2 && Value.startsWith(QLatin1Char('\'')) && Value.endsWith(QLatin1Char('\'')))
        Value = UnquoteStringLiteral(Value);
    return HtmlToColor(Value);
}

TColor ColorIndexToColor(qint32 Index)
{
    if (Index < 0 || Index >= qint32(ColorPalette.size()))
        return 0x000000;
    return ColorPalette[size_t(Index)];
}

qint32 ColorToColorIndex(TColor Color)
{
    // Index 0 is black and also the answer when entries 1 to 20 hold no match.
    for (qint32 K = 1; K <= 20; ++K)
        if (ColorPalette[size_t(K)] == Color)
            return K;
    return 0;
}
