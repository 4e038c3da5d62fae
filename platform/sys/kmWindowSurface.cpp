#include "kmWindowSurface.h"

#include <QBackingStore>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>
#include <QWindow>

#include <cstdint>
#include <system_error>

#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace kmWindowSurface {

namespace {

// Provides the pages that hold the bytes from First to Last (exclusive) and reads one of those
// bytes in each page.
void ReadyPages(std::uintptr_t First, std::uintptr_t Last, std::uintptr_t Page)
{
    // One call provides them all; a kernel before Linux 5.14 declines, and the reads below then
    // provide them one by one, still off the window's thread. Providing pages changes nothing in
    // them, the parts of the first and last page outside the image included.
    const std::uintptr_t Begin = First & ~(Page - 1);
    const std::uintptr_t End = (Last + Page - 1) & ~(Page - 1);
    madvise(reinterpret_cast<void*>(Begin), End - Begin, MADV_POPULATE_WRITE);
    // The loads are atomic, so that a paint that starts early only races with reads of bytes
    // that it writes; what they read goes to a volatile, so that they are made.
    volatile unsigned char Read = 0;
    for (std::uintptr_t At = First; At < Last; At = (At & ~(Page - 1)) + Page)
        Read = Read ^ __atomic_load_n(reinterpret_cast<const unsigned char*>(At), __ATOMIC_RELAXED);
}

} // namespace

bool TFirstFrameSurface::Prepare(QWindow* Window, QBackingStore* Store, const QSize& WindowSize)
{
    Finish();
    if (!Window || !Store || WindowSize.isEmpty())
        return false;
    // The X11 and offscreen backing stores keep one image per size, which is their paint device
    // from the resize on; others (Wayland's) hand out a buffer only between beginPaint and
    // endPaint.
    const QString Platform = QGuiApplication::platformName();
    if (Platform != QLatin1String("xcb") && Platform != QLatin1String("offscreen"))
        return false;
    // The size the paint asks for, so that it keeps this buffer.
    if (Store->size() != WindowSize)
        Store->resize(WindowSize);
    QPaintDevice* Device = Store->paintDevice();
    if (!Device || Device->devType() != QInternal::Image)
        return false;
    const auto* Image = static_cast<const QImage*>(Device);
    const long PageSize = sysconf(_SC_PAGESIZE);
    if (Image->isNull() || PageSize <= 0)
        return false;
    const auto First = reinterpret_cast<std::uintptr_t>(Image->constBits());
    const std::uintptr_t Last = First + std::uintptr_t(Image->sizeInBytes());
    try {
        FThread = std::thread(ReadyPages, First, Last, std::uintptr_t(PageSize));
    } catch (const std::system_error&) {
        // No thread to spare: the paint provides the pages as it always did.
        return false;
    }
    FWindow = Window;
    Window->installEventFilter(this);
    return true;
}

void TFirstFrameSurface::Finish()
{
    if (FThread.joinable())
        FThread.join();
    if (FWindow)
        FWindow->removeEventFilter(this);
    FWindow = nullptr;
}

bool TFirstFrameSurface::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == FWindow) {
        switch (Event->type()) {
        // Qt paints, and so resizes the buffer to the window's size, only once the window is
        // exposed: a resize before that marks the window for painting and no more.
        case QEvent::Expose:
        case QEvent::UpdateRequest:
        // The window goes, or gets another surface or buffer.
        case QEvent::Hide:
        case QEvent::Close:
        case QEvent::PlatformSurface:
        case QEvent::ScreenChangeInternal:
            Finish();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(Watched, Event);
}

} // namespace kmWindowSurface
