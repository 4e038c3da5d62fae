/*
 * Turns stored colour values into drawable ones and picks text colours that stand out from given
 * backgrounds. ToQColor unpacks plain values itself and sends system colours through SystemColor
 * to the palette lookup. ReadableTextColor tries candidates against both backgrounds, scoring them
 * by a contrast built on relative luminance. Nothing is cached, so system colours follow the
 * palette in force at each call.
 */
#include "kmGdiColor.h"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace kmGdiColor {

namespace {

QColor PaletteColor(qint32 Index)
{
    // Before an application object exists, a default-constructed palette answers.
    const QPalette Palette = qGuiApp ? QGuiApplication::palette() : QPalette();
    switch (Index) {
    case 4: return Palette.color(QPalette::Window);           // menu
    case 5: return Palette.color(QPalette::Base);             // window
    case 6: return QColor(Qt::black);                         // window frame
    case 7: return Palette.color(QPalette::WindowText);       // menu text
    case 8: return Palette.color(QPalette::Text);             // window text
    case 12: return QColor(0xAB, 0xAB, 0xAB);                 // application work space
    case 13: return Palette.color(QPalette::Highlight);
    case 14: return Palette.color(QPalette::HighlightedText);
    case 15: return Palette.color(QPalette::Button);          // button face
    case 16: return Palette.color(QPalette::Dark);            // button shadow
    case 17: return Palette.color(QPalette::Disabled, QPalette::Text);
    case 18: return Palette.color(QPalette::ButtonText);
    case 20: return Palette.color(QPalette::Light);           // button highlight
    case 21: return Palette.color(QPalette::Shadow);          // dark 3D shadow
    case 22: return Palette.color(QPalette::Midlight);        // 3D light
    case 23: return Palette.color(QPalette::ToolTipText);
    case 24: return Palette.color(QPalette::ToolTipBase);
    default: return QColor(Qt::black);
    }
}

// Undoes the sRGB curve of each component, then weights them to a sum between 0 (black) and 1
// (white); alpha plays no part.
double Luminance(const QColor& C)
{
    auto Linear = [](int V) {
        const double S = V / 255.0;
        return S <= 0.04045 ? S / 12.92 : std::pow((S + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * Linear(C.red()) + 0.7152 * Linear(C.green()) + 0.0722 * Linear(C.blue());
}

double WorstContrast(const QColor& Text, const QColor& B1, const QColor& B2)
{
    return std::min(ContrastRatio(Text, B1), ContrastRatio(Text, B2));
}

} // namespace

double ContrastRatio(const QColor& A, const QColor& B)
{
    const double La = Luminance(A), Lb = Luminance(B);
    // The 0.05 keeps the divisor above zero for black: white on black gives 1.05 / 0.05 = 21.
    return (std::max(La, Lb) + 0.05) / (std::min(La, Lb) + 0.05);
}

QColor ReadableTextColor(const QColor& Text, const QColor& Background1, const QColor& Background2)
{
    constexpr double Wanted = 4.5;
    // Drops the alpha, which the contrast would not take into account.
    const QColor Plain(Text.rgb());
    if (WorstContrast(Plain, Background1, Background2) >= Wanted)
        return Plain;
    // Towards black on light backgrounds, towards white on dark ones; the luminance where both
    // stand out equally lies near 0.18.
    const bool Darker = (Luminance(Background1) + Luminance(Background2)) / 2 > 0.18;
    // The 0.18 solves 1.05 / (L + 0.05) = (L + 0.05) / 0.05, so L is about 0.179.
    const QColor Target = Darker ? QColor(Qt::black) : QColor(Qt::white);
    if (Plain.hslSaturationF() >= 0.2) {
        // Steps of 5% towards the target; the first that passes stays closest to the wanted
        // colour. Pure red on white starts at contrast 4.0, reaches about 4.4 at step 1 and is
        // returned at step 2 with about 4.8.
        for (int Step = 1; Step < 20; ++Step) {
            const double T = Step / 20.0;
            const QColor Mixed = QColor::fromRgbF(float(Plain.redF() + (Target.redF() - Plain.redF()) * T),
                                                  float(Plain.greenF() + (Target.greenF() - Plain.greenF()) * T),
                                                  float(Plain.blueF() + (Target.blueF() - Plain.blueF()) * T));
            if (WorstContrast(Mixed, Background1, Background2) >= Wanted)
                return QColor(Mixed.rgb());
        }
    }
    // A grey text, or a background where no shade of the colour will do.
    const QColor Other = Darker ? QColor(Qt::white) : QColor(Qt::black);
    // The averaged luminance can mislead on a gradient, so both extremes are compared; the winner
    // may still fall short of 4.5.
    return WorstContrast(Target, Background1, Background2) >= WorstContrast(Other, Background1, Background2)
               ? Target
               : Other;
}

QColor SystemColor(qint32 Index)
{
    // Eight bits a component, as the colour lands in pictures and files.
    return QColor(PaletteColor(Index).rgb());
}

QColor ToQColor(TColor Color)
{
    // Must come before the unpacking below, which would make opaque white of clNone.
    if (Color == clNone)
        return QColor(Qt::transparent);
    if ((quint32(Color) & 0xFF000000u) == 0xFF000000u)
        return SystemColor(Color & 0xFF);
    // 0xFF8000 gives red 0, green 128, blue 255.
    return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

} // namespace kmGdiColor
