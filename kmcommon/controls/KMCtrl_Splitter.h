#pragma once
// TkmSplitter: the bar between two docked panes. Dragging it resizes the control docked on its
// aligned side, within MinSize and what the parent leaves; the drag shows a line (solid or
// halftone), nothing, or resizes live; Escape in the focused control cancels. It paints a grip
// of six dots and an optional bevel.
#include "TControlAlign.h"
#include "kmGraphicUtils.h"

#include <QPointer>
#include <QWidget>
#include <functional>

enum TResizeStyle : quint8 { rsNone, rsLine, rsUpdate, rsPattern };

class TkmSplitter : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Beveled READ Beveled WRITE SetBeveled)
    Q_PROPERTY(qint32 MinSize READ MinSize WRITE SetMinSize)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
public:
    explicit TkmSplitter(QWidget* AOwner = nullptr);
    ~TkmSplitter() override;

    TAlign Align() const { return ControlAlign(this); }
    void SetAlign(TAlign Value);
    bool Beveled() const { return FBeveled; }
    void SetBeveled(bool Value);
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);
    qint32 MinSize() const { return FMinSize; }
    void SetMinSize(qint32 Value) { FMinSize = qMax(1, Value); }
    TResizeStyle ResizeStyle() const { return FResizeStyle; }
    void SetResizeStyle(TResizeStyle Value) { FResizeStyle = Value; }
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool Value);
    // The control being resized while a drag runs, else null.
    QWidget* ResizedControl() const { return FControl; }
    bool LineVisible() const { return FLineVisible; }
    // Where the drag line stands, in the parent's coordinates (empty when not shown).
    QRect LineRect() const;

    virtual bool DoCanResize(qint32& NewSize);
    virtual bool CanResize(qint32& NewSize);
    // Ends a drag (when one runs) and fires OnMoved.
    virtual void EndSizing();

    std::function<void(QObject* Sender, qint32& NewSize, bool& Accept)> OnCanResize;
    std::function<void(QObject* Sender)> OnMoved;
    std::function<void(QObject* Sender)> OnPaint;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool Vertical() const;
    QWidget* FindControl() const;
    void CalcSplitSize(int X, int Y, qint32& NewSize, qint32& Split) const;
    void DrawLine();
    void UpdateControlSize();
    void ReleaseLine();

    QPointer<QWidget> FActiveControl;
    bool FBeveled = false;
    TColor FColor = clBtnFace;
    QPointer<QWidget> FControl;
    QPoint FDownPos;
    QWidget* FLine = nullptr;  // the drag line, a child of the parent during a drag
    bool FLineVisible = false;
    qint32 FMinSize = 40;
    qint32 FMaxSize = 0;
    qint32 FNewSize = 0;
    qint32 FOldSize = -1;
    TResizeStyle FResizeStyle = rsPattern;
    qint32 FSplit = 0;
    bool FTransparent = true;
};
