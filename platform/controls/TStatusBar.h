#pragma once
// TStatusBar: the bar of panels at the bottom of a window. Each panel has a width and a text;
// the last panel takes what is left. Panels are drawn by OnDrawPanel when it is set (owner
// drawing), else as plain text; a mouse press reports its position and whether it was a double
// click, so that a window can act on a click into one panel.
#include <QString>
#include <QWidget>
#include <functional>

class TStatusPanel {
public:
    qint32 Width = 50;
    QString Text;
};

class TStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget* AOwner = nullptr);

    qint32 PanelCount() const { return qint32(FPanels.size()); }
    void SetPanelCount(qint32 Count);
    TStatusPanel& Panel(qint32 Index) { return FPanels[Index]; }
    const TStatusPanel& Panel(qint32 Index) const { return FPanels[Index]; }
    void SetPanelText(qint32 Index, const QString& Text);
    void SetPanelWidth(qint32 Index, qint32 Width);
    // The rectangle of a panel in the bar's coordinates.
    QRect PanelRect(qint32 Index) const;

    std::function<void(TStatusBar* StatusBar, qint32 Index, QPainter& Canvas, const QRect& Rect)> OnDrawPanel;
    // Button, position and whether the press is the second of a double click.
    std::function<void(QObject* Sender, Qt::MouseButton Button, bool DoubleClick, const QPoint& Pos)> OnMouseDown;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
    QList<TStatusPanel> FPanels;
};
