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
// and reads each once, while the window shows its controls and waits for the display to map it.
// The frame then paints into pages that are ready. Nothing in the buffer changes.
//
// Call Prepare from the window's first show event and Finish when its setVisible returns (at the
// latest before control goes back to the event loop, where the window may be resized or
// painted). Finish waits for the thread; it runs from the destructor too. Where the buffer is not
// an image that Qt keeps between frames (platforms other than X11 and offscreen), Prepare does
// nothing and returns false.
#include <thread>

class QBackingStore;
class QSize;

namespace kmWindowSurface {

class TFirstFrameSurface {
public:
    TFirstFrameSurface() = default;
    TFirstFrameSurface(const TFirstFrameSurface&) = delete;
    TFirstFrameSurface& operator=(const TFirstFrameSurface&) = delete;
    ~TFirstFrameSurface() { Finish(); }

    bool Prepare(QBackingStore* Store, const QSize& WindowSize);
    void Finish();

private:
    std::thread FThread;
};

} // namespace kmWindowSurface
