#pragma once
// The time from the start of a process to the first paint of its main window, for measuring the
// start of a program as a whole process (loading and relocating the libraries included).
//
// WatchFirstPaint(Window) does nothing unless the environment has KM_REPORT_FIRST_PAINT. With it,
// once the window's first frame is painted and handed to the window system, the process writes
//   first-paint-ms <milliseconds since the process started> monotonic-ns <CLOCK_MONOTONIC now>
//   page-faults <minor page faults of the process so far>
// to stdout and ends at once with status 0: nothing is closed, saved or written after it. The
// start of the process comes from /proc/self/stat (in clock ticks); a launcher that keeps its own
// CLOCK_MONOTONIC time of the start gets the finer figure from monotonic-ns.
//
// Header only and on Qt Core alone, so that a bare Qt program measured beside the program
// reports the same way without loading anything else.
#include <QByteArray>
#include <QEvent>
#include <QFile>
#include <QList>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

namespace kmfirstpaint {

// Nanoseconds of a clock.
inline qint64 ClockNs(clockid_t Clock)
{
    timespec T{};
    clock_gettime(Clock, &T);
    return qint64(T.tv_sec) * 1000000000 + T.tv_nsec;
}

// Milliseconds since the kernel started this process (its start time is kept on the boot clock),
// or -1 when /proc does not tell.
inline double MsSinceProcessStart()
{
    QFile Stat(QStringLiteral("/proc/self/stat"));
    if (!Stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray Line = Stat.readAll();
    // The fields after the command name (which may hold spaces) start with the state, field 3;
    // the start time is field 22.
    const qsizetype Close = Line.lastIndexOf(')');
    if (Close < 0)
        return -1;
    const QList<QByteArray> Fields = Line.mid(Close + 2).split(' ');
    if (Fields.size() < 20)
        return -1;
    bool Ok = false;
    const qint64 Ticks = Fields.at(19).toLongLong(&Ok);
    const long PerSecond = sysconf(_SC_CLK_TCK);
    if (!Ok || PerSecond <= 0)
        return -1;
    return double(ClockNs(CLOCK_BOOTTIME)) / 1e6 - double(Ticks) * 1000.0 / double(PerSecond);
}

class TFirstPaintWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::Paint && !FSeen) {
            FSeen = true;
            // The window's children paint in the same pass and the frame is flushed after it:
            // the first timer after the paint finds the whole frame on its way to the screen.
            QTimer::singleShot(0, this, [] {
                const double Ms = MsSinceProcessStart();
                const qint64 Now = ClockNs(CLOCK_MONOTONIC);
                rusage Usage{};
                getrusage(RUSAGE_SELF, &Usage);
                std::printf("first-paint-ms %.1f monotonic-ns %lld page-faults %ld\n", Ms, static_cast<long long>(Now),
                            Usage.ru_minflt);
                std::fflush(stdout);
                std::_Exit(0);
            });
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    bool FSeen = false;
};

inline void WatchFirstPaint(QObject* Window)
{
    if (qEnvironmentVariableIsSet("KM_REPORT_FIRST_PAINT"))
        Window->installEventFilter(new TFirstPaintWatch(Window));
}

} // namespace kmfirstpaint
