#pragma once
// TCustomImageList: pictures of one size kept by index, as buttons, menus and grids take them
// (the platform's image list). Pictures keep their alpha channel; a picture of another size is
// scaled to the list's size when it is added.
#include <QImage>
#include <QList>

class QPainter;

class TCustomImageList {
public:
    TCustomImageList(int Width = 16, int Height = 16) : FWidth(Width), FHeight(Height) {}

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int Count() const { return int(FImages.size()); }
    // The threshold that embossed (disabled) pictures of the list use; 0 means the default.
    quint8 GrayscaleFactor() const { return FGrayscaleFactor; }
    void SetGrayscaleFactor(quint8 Value) { FGrayscaleFactor = Value; }

    // Appends a picture and returns its index.
    int Add(const QImage& Image);
    void Clear() { FImages.clear(); }
    // The picture at Index in ARGB; a null image for an index outside the list.
    QImage GetImage(int Index) const;
    // Draws picture Index at X, Y; nothing for an index outside the list.
    void Draw(QPainter& Canvas, int X, int Y, int Index) const;

private:
    int FWidth;
    int FHeight;
    quint8 FGrayscaleFactor = 0;
    QList<QImage> FImages;
};
