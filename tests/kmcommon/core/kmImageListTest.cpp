// The image list's pictures drawn on demand: drawn once, when first asked for, kept as an added
// picture is kept, and reached by index among added ones.
#include "kmImageList.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

QImage Filled(int W, int H, QColor C)
{
    QImage Img(W, H, QImage::Format_RGB32);
    Img.fill(C);
    return Img;
}

TEST(ImageList, DrawnPicturesComeWhenFirstAskedForAndOnce)
{
    TCustomImageList List(16, 16);
    List.Add(Filled(16, 16, Qt::red));
    std::vector<int> Drawn;
    const int First = List.AddDrawn(3, [&Drawn](int I) {
        Drawn.push_back(I);
        // A picture of another size, as Add takes one: it is scaled to the list's size.
        return I == 2 ? Filled(32, 8, Qt::blue) : Filled(16, 16, I == 0 ? Qt::green : Qt::yellow);
    });
    List.Add(Filled(16, 16, Qt::black));

    EXPECT_EQ(First, 1);
    EXPECT_EQ(List.Count(), 5);
    EXPECT_TRUE(Drawn.empty());

    struct TCase {
        int Index;
        QRgb Pixel;
    };
    for (const TCase& C : {TCase{3, qRgb(0, 0, 255)}, TCase{0, qRgb(255, 0, 0)}, TCase{1, qRgb(0, 255, 0)},
                           TCase{4, qRgb(0, 0, 0)}, TCase{3, qRgb(0, 0, 255)}}) {
        const QImage Img = List.GetImage(C.Index);
        EXPECT_EQ(Img.size(), QSize(16, 16)) << C.Index;
        EXPECT_EQ(Img.format(), QImage::Format_ARGB32_Premultiplied) << C.Index;
        EXPECT_EQ(Img.pixel(8, 8), C.Pixel) << C.Index;
    }
    EXPECT_EQ(Drawn, (std::vector<int>{2, 0}));

    // Drawing on a canvas draws the picture on demand too.
    QImage Canvas = Filled(20, 20, Qt::white);
    {
        QPainter P(&Canvas);
        List.Draw(P, 2, 2, 2);
        List.Draw(P, 2, 2, 9);
    }
    EXPECT_EQ(Canvas.pixel(10, 10), qRgb(255, 255, 0));
    EXPECT_EQ(Canvas.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(Drawn, (std::vector<int>{2, 0, 1}));
    EXPECT_TRUE(List.GetImage(-1).isNull());
    EXPECT_TRUE(List.GetImage(5).isNull());
}

TEST(ImageList, ClearDropsPicturesNotYetDrawn)
{
    TCustomImageList List(16, 16);
    int Calls = 0;
    List.AddDrawn(2, [&Calls](int) {
        ++Calls;
        return Filled(16, 16, Qt::red);
    });
    List.Clear();
    EXPECT_EQ(List.Count(), 0);
    EXPECT_EQ(List.Add(Filled(16, 16, Qt::green)), 0);
    EXPECT_EQ(List.GetImage(0).pixel(1, 1), qRgb(0, 255, 0));
    EXPECT_EQ(Calls, 0);
}

} // namespace
