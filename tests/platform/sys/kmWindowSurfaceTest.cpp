// The buffer of a window's first frame: made at the window's size before the first paint, and
// kept by that paint, which draws into it as into any other; the pages are readied before the
// window is painted or hidden; nothing is prepared without a window, a backing store or a size.
#include "kmWindowSurface.h"

#include <gtest/gtest.h>

#include <QBackingStore>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QWindow>

namespace {

// A raster window of Size with its backing store (shown when Show).
struct TRasterWindow {
    QWindow Window;
    QBackingStore Store{&Window};
    TRasterWindow(const QSize& Size, bool Show)
    {
        Window.setSurfaceType(QSurface::RasterSurface);
        Window.resize(Size);
        if (Show)
            Window.show();
    }
};

} // namespace

TEST(WindowSurface, TheFirstFrameBufferIsMadeAtTheWindowSizeAndTheFramePaintsIntoIt)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    TRasterWindow Raster(QSize(320, 200), true);
    QWindow& Window = Raster.Window;
    QBackingStore& Store = Raster.Store;

    kmWindowSurface::TFirstFrameSurface Surface;
    ASSERT_TRUE(Surface.Prepare(&Window, &Store, Window.size()));
    EXPECT_EQ(Store.size(), QSize(320, 200));
    const auto* Made = static_cast<const QImage*>(Store.paintDevice());
    ASSERT_FALSE(Made->isNull());
    const uchar* Bits = Made->constBits();

    // The paint follows the window's expose event (which waits for the thread) and resizes the
    // store to the window's size as the widgets' repaint does: the buffer stays, and what is
    // drawn is in it.
    QElapsedTimer Waited;
    Waited.start();
    while (!Window.isExposed() && Waited.elapsed() < 5000)
        QCoreApplication::processEvents();
    ASSERT_TRUE(Window.isExposed());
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
    ASSERT_TRUE(Surface.Prepare(&Window, &Store, Window.size()));
    Surface.Finish();
    EXPECT_EQ(static_cast<const QImage*>(Store.paintDevice())->constBits(), Bits);
    EXPECT_EQ(static_cast<const QImage*>(Store.paintDevice())->pixelColor(319, 199), QColor(250, 20, 20));
}

TEST(WindowSurface, AWindowHiddenOrGoneBeforeItsFirstFrameWaitsForTheThread)
{
    TRasterWindow Raster(QSize(1200, 900), true);
    QWindow& Window = Raster.Window;
    QBackingStore& Store = Raster.Store;
    {
        kmWindowSurface::TFirstFrameSurface Surface;
        ASSERT_TRUE(Surface.Prepare(&Window, &Store, Window.size()));
        // Hiding waits for the thread, so that a new buffer can take the old one's place.
        Window.hide();
        Store.resize(QSize(1300, 1000));
        Window.show();
        ASSERT_TRUE(Surface.Prepare(&Window, &Store, QSize(1400, 1000)));
        EXPECT_EQ(Store.size(), QSize(1400, 1000));
        // The destructor waits for it too.
    }
    Store.resize(QSize(200, 100));
    EXPECT_EQ(Store.size(), QSize(200, 100));
}

TEST(WindowSurface, NothingIsPreparedWithoutAWindowAStoreOrASize)
{
    kmWindowSurface::TFirstFrameSurface Surface;
    TRasterWindow Raster(QSize(100, 100), false);
    EXPECT_FALSE(Surface.Prepare(nullptr, &Raster.Store, QSize(100, 100)));
    EXPECT_FALSE(Surface.Prepare(&Raster.Window, nullptr, QSize(100, 100)));
    EXPECT_FALSE(Surface.Prepare(&Raster.Window, &Raster.Store, QSize()));
    // Finishing without a thread, twice, is harmless.
    Surface.Finish();
    Surface.Finish();
}
