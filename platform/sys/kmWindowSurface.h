#pragma once
// The buffer a window's first frame is painted into. On X11 Qt paints a window into a buffer
// that it shares with the display server, of the window's width × height × 4 bytes (some
// megabytes for a main window). The kernel gives the process each 4 KiB page of it on the first
// write, and a virtual machine maps each page for the process on its first use once more, so that
// the first frame's background fill, which writes every page, takes some ten milliseconds in a
// virtual machine where a later fill takes a tenth of one.
//
// TFirstFrameSurface::Prepare makes that buffer at the window's size before the window's first
// paint and hands its pages to a thread of its own, which has the kernel provide them in one call
// and reads each once, while the window shows its controls and waits for the display to map and
// expose it. The frame then paints into pages that are ready. Nothing in the buffer changes.
//
// Qt paints into the buffer, resizes it or drops it only once the window is exposed, or when the
// window is hidden or destroyed. So the thread is waited for (Finish) when the native window gets
// its expose event or any event that leads to a paint or to another surface (hiding it included),
// and in the destructor. Where the buffer is not an image that Qt keeps between frames (platforms
// other than X11 and offscreen), Prepare does nothing and returns false.
#include <QObject>
#include <QPointer>

#include <thread>

class QBackingStore;
class QSize;
class QWindow;

namespace kmWindowSurface {

class TFirstFrameSurface : public QObject {
public:
    TFirstFrameSurface() = default;
    ~TFirstFrameSurface() override { Finish(); }

    // Call from the window's first show event, with the window's native window and store.
    bool Prepare(QWindow* Window, QBackingStore* Store, const QSize& WindowSize);
    void Finish();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    std::thread FThread;
    QPointer<QWindow> FWindow;
};

} // namespace kmWindowSurface
