// The pool limit of the first frame: it holds one thread until it is lifted, gives back the
// size the pool had, leaves a size set by someone else alone, and a frame painted under it is
// the same as one painted with the whole pool.
#include "kmPaintThreads.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QThreadPool>

namespace {

// A frame with tall semi-transparent lines and a scroll-bar-like gradient: fills of many spans,
// which the raster engine splits over the pool.
QImage PaintTallFrame()
{
    QImage Image(300, 1400, QImage::Format_ARGB32_Premultiplied);
    Image.fill(QColor(239, 239, 239));
    QPainter P(&Image);
    P.setPen(QColor(255, 255, 255, 30));
    P.drawRect(Image.rect().adjusted(1, 1, -2, -2));
    P.setPen(QColor(0, 0, 0, 90));
    P.drawLine(150, 0, 150, Image.height() - 1);
    QLinearGradient Groove(0, 0, 20, 0);
    Groove.setColorAt(0, QColor(10, 20, 200, 120));
    Groove.setColorAt(1, QColor(200, 20, 10, 200));
    P.fillRect(QRect(260, 0, 20, Image.height()), Groove);
    return Image;
}

} // namespace

TEST(PaintThreads, TheLimitHoldsOneThreadAndGivesTheSizeBack)
{
    QThreadPool* Pool = QThreadPool::globalInstance();
    const int Own = Pool->maxThreadCount();
    // A pool of several threads also on a machine of one core.
    const int Before = 4;
    Pool->setMaxThreadCount(Before);

    kmPaintThreads::LimitUntilFirstFrame();
    EXPECT_EQ(Pool->maxThreadCount(), 1);
    // A second limit keeps the size of the first for the restore.
    kmPaintThreads::LimitUntilFirstFrame();
    kmPaintThreads::RestoreAfterFirstFrame();
    EXPECT_EQ(Pool->maxThreadCount(), Before);
    // Nothing left to lift: a size set since then stays.
    Pool->setMaxThreadCount(3);
    kmPaintThreads::RestoreAfterFirstFrame();
    EXPECT_EQ(Pool->maxThreadCount(), 3);

    // A size chosen by someone else while the limit held is not overwritten.
    kmPaintThreads::LimitUntilFirstFrame();
    Pool->setMaxThreadCount(5);
    kmPaintThreads::RestoreAfterFirstFrame();
    EXPECT_EQ(Pool->maxThreadCount(), 5);
    Pool->setMaxThreadCount(Own);
}

TEST(PaintThreads, AFramePaintedUnderTheLimitEqualsOnePaintedWithThePool)
{
    const QImage WithPool = PaintTallFrame();
    kmPaintThreads::LimitUntilFirstFrame();
    const QImage Limited = PaintTallFrame();
    kmPaintThreads::RestoreAfterFirstFrame();
    EXPECT_TRUE(Limited == WithPool);
}
