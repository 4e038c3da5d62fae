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
    // A panel that fits its text: the width it has at least, and the room beside the text (frame,
    // margins, a picture); -1 for a panel of fixed width.
    qint32 BaseWidth = -1;
    qint32 TextExtra = 0;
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
    // Makes a panel as wide as its text in the bar's font plus Extra pixels, never narrower than
    // BaseWidth; so it stays while its text, the font or the language changes.
    void SetPanelFitsText(qint32 Index, qint32 BaseWidth, qint32 Extra);
    // Widens the fitting panel to a text it is to hold as well (a longest value such as a caret
    // position "9999:9999").
    void SetPanelSample(qint32 Index, const QString& Sample);
    // The rectangle of a panel in the bar's coordinates.
    QRect PanelRect(qint32 Index) const;

    std::function<void(TStatusBar* StatusBar, qint32 Index, QPainter& Canvas, const QRect& Rect)> OnDrawPanel;
    // Button, position and whether the press is the second of a double click.
    std::function<void(QObject* Sender, Qt::MouseButton Button, bool DoubleClick, const QPoint& Pos)> OnMouseDown;

    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
    void FitPanel(qint32 Index);
    QList<TStatusPanel> FPanels;
    QList<QString> FSamples;
};
