/*
 * Measures and paints a label's text with the same font and wrap flag, so that the size
 * AdjustBounds sets suits what paintEvent draws.
 */
#include "kmLabel.h"

#include "kmGdiText.h"

#include <QPainter>

TkmLabel::TkmLabel(QWidget* Parent) : QWidget(Parent) {}

void TkmLabel::SetCaption(const QString& Value)
{
    FCaption = Value;
    if (FAutoSize)
        AdjustBounds();
    update();
}

void TkmLabel::SetWordWrap(bool Value)
{
    FWordWrap = Value;
    if (FAutoSize)
        AdjustBounds();
    update();
}

void TkmLabel::SetAutoSize(bool Value)
{
    FAutoSize = Value;
    if (Value)
        AdjustBounds();
}

void TkmLabel::AdjustBounds()
{
    // When wrapping, the current width is the limit, so a label once narrowed wraps at the smaller
    // width next time.
    QRect R(0, 0, FWordWrap ? width() : 0, 0);
    // An empty caption is measured as a blank, so the label keeps some height.
    const QString Text = FCaption.isEmpty() ? QStringLiteral(" ") : FCaption;
    kmGdi::CalcTextRect(font(), Text, R, quint32(kmGdi::dtCalcRect | kmGdi::dtNoPrefix) | (FWordWrap ? quint32(kmGdi::dtWordBreak) : 0u));
    resize(R.width(), R.height());
}

void TkmLabel::paintEvent(QPaintEvent*)
{
    QPainter Canvas(this);
    Canvas.setFont(font());
    Canvas.setPen(palette().color(QPalette::WindowText));
    QRect R = rect();
    kmGdi::DrawText(Canvas, FCaption, R, quint32(kmGdi::dtNoPrefix) | (FWordWrap ? quint32(kmGdi::dtWordBreak) : 0u));
}
