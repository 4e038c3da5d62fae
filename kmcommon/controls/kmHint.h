#pragma once
// Two hint windows (tooltips). TkmHint shows grid cell notes with a small symbol (neutral,
// warning, error) and hints whose first part is a bold title; TkmHintPropertyList lays out lines
// of name, separator and value in two aligned columns with bold names, under optional header
// lines and a bold title. Both take the hint text and a text of extra data; CalcHintRect gives
// the window's size, ActivateHintData shows it.
#include "kmTypes_Fields.h"

#include <QString>
#include <QWidget>

// The hint window of the platform: a yellow note with word-wrapped text.
class TkmHintWindow : public QWidget {
    Q_OBJECT
public:
    explicit TkmHintWindow(QWidget* Parent = nullptr);
    // The window's size for a hint at most MaxWidth wide.
    virtual QRect CalcHintRect(int MaxWidth, const QString& AHint, const QString& AData);
    // Shows the hint in Rect (screen coordinates), after CalcHintRect.
    void ActivateHintData(const QRect& Rect, const QString& AHint, const QString& AData);
    QString Caption() const { return FCaption; }

protected:
    void paintEvent(QPaintEvent* Event) override;
    // The platform's painting: the text in the client area moved 2 right and 2 down.
    void PaintPlain(QPainter& Canvas);
    int TextHeight() const;
    int BoldWidth(const QString& Text) const;
    int RegularWidth(const QString& Text) const;
    QString FCaption;
    QString FData;
};

class TkmHint : public TkmHintWindow {
    Q_OBJECT
public:
    explicit TkmHint(QWidget* Parent = nullptr);
    QRect CalcHintRect(int MaxWidth, const QString& AHint, const QString& AData) override;
    TCellNoteStyle CellNoteStyle() const { return FCellNoteStyle; }
    bool Increased() const { return FIncreased; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QString FSeparator;
    bool FIncreased = false;
    TCellNoteStyle FCellNoteStyle = cnsNone;
};

class TkmHintPropertyList : public TkmHintWindow {
    Q_OBJECT
public:
    explicit TkmHintPropertyList(QWidget* Parent = nullptr);
    QRect CalcHintRect(int MaxWidth, const QString& AHint, const QString& AData) override;
    int MaxNameWidth() const { return FMaxNameWidth; }
    int ListStartLine() const { return FListStartLine; }
    bool SeparateList() const { return FSeparateList; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QStringList Lines() const;
    QString FListItemSeparator;
    QString FListTitle;
    qint32 FListStartLine = 1;
    bool FSeparateList = false;
    bool FIncreased = false;
    qint32 FMaxNameWidth = 0;
};
