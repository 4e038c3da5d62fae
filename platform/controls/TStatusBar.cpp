/*
 * Draws a row of framed panels whose positions are not stored but summed from the widths by
 * PanelRect, for painting as well as for callers. A panel with BaseWidth of 0 or more fits its
 * text: FitPanel works out its width again when its text, its sample or the bar's font changes. A
 * changed width moves the panels to its right, so it repaints the whole bar, while a changed text
 * repaints one panel.
 */
#include "TStatusBar.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

TStatusBar::TStatusBar(QWidget* AOwner) : QWidget(AOwner)
{
    setObjectName(QStringLiteral("StatusBar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TStatusBar::SetPanelCount(qint32 Count)
{
    FPanels.resize(qMax(0, Count));
    update();
}

void TStatusBar::SetPanelText(qint32 Index, const QString& Text)
{
    // An unchanged text returns early, so frequent status updates cost no repaint.
    if (Index < 0 || Index >= PanelCount() || FPanels[Index].Text == Text)
        return;
    FPanels[Index].Text = Text;
    // The width is fitted before the repaint, so that PanelRect below already covers the new text.
    if (FPanels[Index].BaseWidth >= 0)
        FitPanel(Index);
    update(PanelRect(Index));
}

void TStatusBar::SetPanelFitsText(qint32 Index, qint32 BaseWidth, qint32 Extra)
{
    if (Index < 0 || Index >= PanelCount())
        return;
    FPanels[Index].BaseWidth = qMax(0, BaseWidth);
    FPanels[Index].TextExtra = qMax(0, Extra);
    FitPanel(Index);
}

void TStatusBar::SetPanelSample(qint32 Index, const QString& Sample)
{
    if (Index < 0 || Index >= PanelCount())
        return;
    // The samples are a list of their own that grows on first use; FitPanel takes a panel beyond
    // its end as one without a sample. For a panel of fixed width the sample is stored and counts
    // once SetPanelFitsText is called.
    FSamples.resize(PanelCount());
    FSamples[Index] = Sample;
    FitPanel(Index);
}

void TStatusBar::FitPanel(qint32 Index)
{
    TStatusPanel& P = FPanels[Index];
    if (P.BaseWidth < 0)
        return;
    const QFontMetrics Metrics(font());
    int Text = Metrics.horizontalAdvance(P.Text);
    if (Index < FSamples.size())
        Text = qMax(Text, Metrics.horizontalAdvance(FSamples[Index]));
    // The panel's frame takes 2 pixels, the gap to the next one 1.
    const qint32 W = qMax(P.BaseWidth, Text + P.TextExtra + 4);
    if (W != P.Width) {
        P.Width = W;
        update();
    }
}

void TStatusBar::changeEvent(QEvent* Event)
{
    QWidget::changeEvent(Event);
    // Text widths depend on the font, so the fitting panels are measured again; FitPanel leaves
    // the fixed ones alone.
    if (Event->type() == QEvent::FontChange)
        for (qint32 I = 0; I < PanelCount(); ++I)
            FitPanel(I);
}

void TStatusBar::SetPanelWidth(qint32 Index, qint32 Width)
{
    if (Index < 0 || Index >= PanelCount())
        return;
    FPanels[Index].Width = qMax(0, Width);
    update();
}

QRect TStatusBar::PanelRect(qint32 Index) const
{
    int X = 0;
    for (int I = 0; I < Index && I < PanelCount(); ++I)
        X += FPanels[I].Width;
    // In a bar 300 wide with widths 50, 80 and 60 the last panel starts at 130 and takes 170
    // instead of 60. If the bar is too narrow the last panel keeps its own width and runs past the
    // edge.
    const int W = Index == PanelCount() - 1 ? qMax(FPanels[Index].Width, width() - X) : FPanels[Index].Width;
    // Two pixels of frame at the top, one at the bottom; a pixel between the panels.
    return QRect(X, 2, qMax(0, W - 2), qMax(0, height() - 3));
}

QSize TStatusBar::sizeHint() const
{
    return QSize(200, fontMetrics().height() + 7);
}

void TStatusBar::paintEvent(QPaintEvent*)
{
    QPainter Canvas(this);
    Canvas.fillRect(rect(), palette().color(QPalette::Window));
    for (int I = 0; I < PanelCount(); ++I) {
        const QRect R = PanelRect(I);
        // A panel of width 2 or less has no room inside its frame and is left out, though its
        // width still moves the next one.
        if (R.isEmpty())
            continue;
        // A sunken frame around every panel.
        Canvas.setPen(palette().color(QPalette::Dark));
        Canvas.drawLine(R.topLeft(), R.topRight());
        Canvas.drawLine(R.topLeft(), R.bottomLeft());
        Canvas.setPen(palette().color(QPalette::Light));
        Canvas.drawLine(R.bottomLeft(), R.bottomRight());
        Canvas.drawLine(R.topRight(), R.bottomRight());
        const QRect Inner = R.adjusted(1, 1, -1, -1);
        // The clip keeps a long text or a handler's drawing off the frame, and restore lifts it
        // again before the next frame is drawn.
        Canvas.save();
        Canvas.setClipRect(Inner);
        if (OnDrawPanel)
            OnDrawPanel(this, I, Canvas, Inner);
        else {
            Canvas.setPen(palette().color(QPalette::WindowText));
            Canvas.drawText(Inner.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, FPanels[I].Text);
        }
        Canvas.restore();
    }
}

void TStatusBar::mousePressEvent(QMouseEvent* Event)
{
    // The position is in the bar's coordinates, the same that PanelRect uses, so a handler can
    // look up the panel that was hit.
    if (OnMouseDown)
        OnMouseDown(this, Event->button(), false, Event->position().toPoint());
    QWidget::mousePressEvent(Event);
}

void TStatusBar::mouseDoubleClickEvent(QMouseEvent* Event)
{
    if (OnMouseDown)
        OnMouseDown(this, Event->button(), true, Event->position().toPoint());
    QWidget::mouseDoubleClickEvent(Event);
}
