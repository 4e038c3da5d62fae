#pragma once
// TCustomImageList: pictures of one size kept by index, as buttons, menus and grids take them
// (the platform's image list). Pictures keep their alpha channel; a picture of another size is
// scaled to the list's size when it is added. Pictures added as drawn on demand are drawn the
// first time they are asked for (GetImage, Draw), so a list of many drawn pictures costs nothing
// until its pictures show; the list is then used from one thread, as widgets are.
#include <QImage>
#include <QList>

#include <functional>
#include <vector>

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
    // Appends Count pictures that Source draws on demand: the picture at the returned index + I
    // is Source(I), drawn the first time it is asked for and kept as Add keeps a picture.
    int AddDrawn(int Count, std::function<QImage(int)> Source);
    void Clear()
    {
        FImages.clear();
        FPending.clear();
    }
    // The picture at Index in ARGB; a null image for an index outside the list.
    QImage GetImage(int Index) const;
    // Draws picture Index at X, Y; nothing for an index outside the list.
    void Draw(QPainter& Canvas, int X, int Y, int Index) const;

private:
    int FWidth;
    int FHeight;
    quint8 FGrayscaleFactor = 0;
    // Pictures drawn on demand are null here until they are first asked for.
    mutable QList<QImage> FImages;
    // Per index: the drawing that is still to be done (empty when the picture is there); ends
    // before the pictures when the last ones were added as they are.
    mutable std::vector<std::function<QImage()>> FPending;

    QImage Fitted(const QImage& Image) const;
    const QImage& Picture(int Index) const;
};
