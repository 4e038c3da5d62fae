// The buffer of a window's first frame: made at the window's size before the first paint, and
// kept by that paint, which draws into it as into any other; nothing is prepared without a
// backing store or a size.
#include "kmWindowSurface.h"

#include <gtest/gtest.h>

#include <QBackingStore>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QWindow>

TEST(WindowSurface, TheFirstFrameBufferIsMadeAtTheWindowSizeAndTheFramePaintsIntoIt)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    QWindow Window;
    Window.setSurfaceType(QSurface::RasterSurface);
    Window.resize(320, 200);
    QBackingStore Store(&Window);
    Window.show();

    kmWindowSurface::TFirstFrameSurface Surface;
    ASSERT_TRUE(Surface.Prepare(&Store, Window.size()));
    Surface.Finish();
    EXPECT_EQ(Store.size(), QSize(320, 200));
    const auto* Made = static_cast<const QImage*>(Store.paintDevice());
    ASSERT_FALSE(Made->isNull());
    const uchar* Bits = Made->constBits();

    // The paint resizes the store to the window's size as the widgets' repaint does: the buffer
    // stays, and what is drawn is in it.
    Store.resize(Window.size());
    const QRegion All(0, 0, 320, 200);
    Store.beginPaint(All);
    auto* Device = static_cast<QImage*>(Store.paintDevice());
    EXPECT_EQ(Device->constBits(), Bits);
    {
        QPainter P(Device);
        P.fillRect(QRect(0, 0, 320, 200), QColor(10, 120, 200));
        P.fillRect(QRect(300, 180, 20, 20), QColor(250, 20, 20));
    }
    Store.endPaint();
    EXPECT_EQ(Device->pixelColor(0, 0), QColor(10, 120, 200));
    EXPECT_EQ(Device->pixelColor(319, 199), QColor(250, 20, 20));

    // A second preparation of a window of the same size keeps the buffer and what it holds.
    ASSERT_TRUE(Surface.Prepare(&Store, Window.size()));
    Surface.Finish();
    EXPECT_EQ(static_cast<const QImage*>(Store.paintDevice())->constBits(), Bits);
    EXPECT_EQ(static_cast<const QImage*>(Store.paintDevice())->pixelColor(319, 199), QColor(250, 20, 20));
}

TEST(WindowSurface, NothingIsPreparedWithoutAStoreOrASize)
{
    kmWindowSurface::TFirstFrameSurface Surface;
    EXPECT_FALSE(Surface.Prepare(nullptr, QSize(100, 100)));
    QWindow Window;
    Window.setSurfaceType(QSurface::RasterSurface);
    QBackingStore Store(&Window);
    EXPECT_FALSE(Surface.Prepare(&Store, QSize()));
    // Finishing without a thread, twice, is harmless.
    Surface.Finish();
    Surface.Finish();
}
