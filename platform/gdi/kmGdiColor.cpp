#include "kmGdiColor.h"

#include <QGuiApplication>
#include <QPalette>

namespace kmGdiColor {

namespace {

QColor PaletteColor(qint32 Index)
{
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

} // namespace

QColor SystemColor(qint32 Index)
{
    // Eight bits a component, as the colour lands in pictures and files.
    return QColor(PaletteColor(Index).rgb());
}

QColor ToQColor(TColor Color)
{
    if (Color == clNone)
        return QColor(Qt::transparent);
    if ((quint32(Color) & 0xFF000000u) == 0xFF000000u)
        return SystemColor(Color & 0xFF);
    return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

} // namespace kmGdiColor
