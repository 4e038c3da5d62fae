#include "kmGdiColor.h"

#include <QGuiApplication>
#include <QPalette>

namespace kmGdiColor {

QColor SystemColor(qint32 Index)
{
    const QPalette Palette = qGuiApp ? QGuiApplication::palette() : QPalette();
    switch (Index) {
    case 5: return Palette.color(QPalette::Base);             // window
    case 8: return Palette.color(QPalette::Text);             // window text
    case 13: return Palette.color(QPalette::Highlight);
    case 14: return Palette.color(QPalette::HighlightedText);
    case 15: return Palette.color(QPalette::Button);          // button face
    case 16: return Palette.color(QPalette::Dark);            // button shadow
    case 17: return Palette.color(QPalette::Disabled, QPalette::Text);
    case 18: return Palette.color(QPalette::ButtonText);
    case 20: return Palette.color(QPalette::Light);           // button highlight
    case 23: return Palette.color(QPalette::ToolTipText);
    case 24: return Palette.color(QPalette::ToolTipBase);
    default: return QColor(Qt::black);
    }
}

QColor ToQColor(TColor Color)
{
    if (Color == clNone)
        return QColor(Qt::transparent);
    if (Color < 0)
        return SystemColor(Color & 0xFF);
    return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

} // namespace kmGdiColor
