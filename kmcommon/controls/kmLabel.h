#pragma once
// TkmLabel: a text label drawn with the platform's text rules (kmGdiText.h), so that its size
// and its wrapping are those the layout code measures. With AutoSize it takes the size of its
// text after every change: with WordWrap the text wraps at the current width and the label
// narrows to its widest line.
#include <QWidget>

class TkmLabel : public QWidget {
    Q_OBJECT
public:
    explicit TkmLabel(QWidget* Parent = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool Value);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool Value);
    // Sizes the label to its text (what AutoSize does after a change).
    void AdjustBounds();

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QString FCaption;
    bool FWordWrap = false;
    bool FAutoSize = true;
};
