#include "kmImageList.h"

#include <QPainter>

int TCustomImageList::Add(const QImage& Image)
{
    QImage Picture = Image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (Picture.size() != QSize(FWidth, FHeight) && !Picture.isNull())
        Picture = Picture.scaled(FWidth, FHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    FImages.append(Picture);
    return int(FImages.size()) - 1;
}

QImage TCustomImageList::GetImage(int Index) const
{
    if (Index < 0 || Index >= FImages.size())
        return QImage();
    return FImages[Index];
}

void TCustomImageList::Draw(QPainter& Canvas, int X, int Y, int Index) const
{
    if (Index < 0 || Index >= FImages.size())
        return;
    Canvas.drawImage(X, Y, FImages[Index]);
}
