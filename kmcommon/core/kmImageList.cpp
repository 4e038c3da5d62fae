/*
 * Keeps pictures in one fixed size and puts off drawing some of them until first use. Add stores a
 * fitted picture at once; AddDrawn appends null placeholders to FImages and matching closures to
 * FPending. GetImage and Draw check the index and then go through Picture, which runs a closure
 * still waiting, fits its result and stores it.
 */
#include "kmImageList.h"

#include <QPainter>

#include <memory>
#include <utility>

QImage TCustomImageList::Fitted(const QImage& Image) const
{
    QImage Picture = Image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (Picture.size() != QSize(FWidth, FHeight) && !Picture.isNull())
        Picture = Picture.scaled(FWidth, FHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return Picture;
}

int TCustomImageList::Add(const QImage& Image)
{
    FImages.append(Fitted(Image));
    return int(FImages.size()) - 1;
}

int TCustomImageList::AddDrawn(int Count, std::function<QImage(int)> Source)
{
    const int First = int(FImages.size());
    if (Count <= 0 || !Source)
        return First;
    // Brings both containers to the same length before appending: after three Add calls FPending
    // gets three empty entries, so the first drawn picture has index 3 in both.
    FPending.resize(FImages.size());
    const auto Shared = std::make_shared<const std::function<QImage(int)>>(std::move(Source));
    for (int I = 0; I < Count; ++I) {
        FImages.append(QImage());
        FPending.push_back([Shared, I] { return (*Shared)(I); });
    }
    return First;
}

const QImage& TCustomImageList::Picture(int Index) const
{
    if (size_t(Index) < FPending.size() && FPending[size_t(Index)]) {
        // Taken out first: a drawing that asks the list for itself gets the null picture.
        const std::function<QImage()> Draw = std::move(FPending[size_t(Index)]);
        FPending[size_t(Index)] = nullptr;
        FImages[Index] = Fitted(Draw());
    }
    return std::as_const(FImages)[Index];
}

QImage TCustomImageList::GetImage(int Index) const
{
    if (Index < 0 || Index >= FImages.size())
        return QImage();
    return Picture(Index);
}

void TCustomImageList::Draw(QPainter& Canvas, int X, int Y, int Index) const
{
    if (Index < 0 || Index >= FImages.size())
        return;
    Canvas.drawImage(X, Y, Picture(Index));
}
