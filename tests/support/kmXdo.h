#pragma once
// Real input on an X server for the tests of windows: xdotool moves the pointer, presses the
// buttons and types keys through the server (XTEST), so the program receives them as it would
// from a user, focus rules, grabs and modality included.
#include "kmTestSupport.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QStyleHints>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

namespace xdo {

namespace detail {

// The mark that tells when the X server has delivered what xdotool sent. After its input,
// xdotool renames a window of this process that is never shown; the server queues the news of
// that change behind the events the input made, so once the news is here, the input is here too.
class TMark : public QAbstractNativeEventFilter {
public:
    TMark()
    {
        qApp->installNativeEventFilter(this);
        FWindow.create();
        // The window exists on the server before xdotool is given its id.
        QGuiApplication::sync();
    }
    ~TMark() override
    {
        if (qApp)
            qApp->removeNativeEventFilter(this);
    }
    TMark(const TMark&) = delete;
    TMark& operator=(const TMark&) = delete;
    QString WindowId() const { return QString::number(FWindow.winId()); }
    int Seen() const { return FSeen; }
    bool nativeEventFilter(const QByteArray& Type, void* Message, qintptr*) override
    {
        if (Type != "xcb_generic_event_t")
            return false;
        const auto* E = static_cast<const xcb_generic_event_t*>(Message);
        if ((E->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* P = static_cast<const xcb_property_notify_event_t*>(Message);
            if (P->window == xcb_window_t(FWindow.winId()) && P->atom == XCB_ATOM_WM_NAME)
                ++FSeen;
        }
        return false;
    }

private:
    QWindow FWindow;
    int FSeen = 0;
};

// One for the process, kept to its end: its window must not outlive the application's
// connection to the X server, which goes before static objects are destroyed.
inline TMark& Mark()
{
    static TMark* M = new TMark;
    return *M;
}

// Where and when the last button went down, so that a click meant as a new single click is not
// taken for the second half of a double click.
struct TPress {
    QPoint At{-1000, -1000};
    QString Button;
    QElapsedTimer Time;
};
inline TPress& LastPress()
{
    static TPress P;
    return P;
}
inline QPoint& Pointer()
{
    static QPoint P{-1000, -1000};
    return P;
}

} // namespace detail

// Runs xdotool and returns once the program has received and handled all it sent (the X
// server's events up to xdotool's mark, then what they posted).
inline void Do(const QStringList& Args)
{
    detail::TMark& M = detail::Mark();
    const QString Command = Args.value(0);
    if (Command == QLatin1String("mousemove") && Args.size() >= 3)
        detail::Pointer() = QPoint(Args[1].toInt(), Args[2].toInt());
    const QString Button = Args.value(Args.size() - 1);
    if ((Command == QLatin1String("click") || Command == QLatin1String("mousedown")) &&
        !Args.contains(QLatin1String("--repeat")) &&
        QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}).contains(Button)) {
        // Let the double-click time pass when this button went down here a moment ago: the
        // program would see one double click where the test means two clicks (the wheel's
        // buttons make none).
        detail::TPress& Last = detail::LastPress();
        const qint64 Interval = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50;
        if (Last.Time.isValid() && Last.Button == Button &&
            (Last.At - detail::Pointer()).manhattanLength() <= 6 && Last.Time.elapsed() < Interval)
            QTest::qWait(int(Interval - Last.Time.elapsed()));
        Last.At = detail::Pointer();
        Last.Button = Button;
        Last.Time.start();
    }
    if (!Args.isEmpty()) {
        const kmtest::ProcessResult R = kmtest::RunProcess(QStringLiteral("xdotool"), Args);
        EXPECT_EQ(R.exitCode, 0) << Args.join(QLatin1Char(' ')).toStdString() << R.err.toStdString();
    }
    // A second run, after the first has ended (and with it synchronised with the server): the
    // mark comes behind all the first one made.
    const int Before = M.Seen();
    const kmtest::ProcessResult R = kmtest::RunProcess(
        QStringLiteral("xdotool"), {QStringLiteral("set_window"), QStringLiteral("--name"),
                                    QStringLiteral("km-mark-%1").arg(Before + 1), M.WindowId()});
    EXPECT_EQ(R.exitCode, 0) << R.err.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&M, Before] { return M.Seen() > Before; }, 20000))
        << "X delivered nothing after: " << Args.join(QLatin1Char(' ')).toStdString();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Returns once everything the X server had for the program before now has been handled (what
// the window manager did to its windows, for instance).
inline void Sync() { Do({}); }

inline void Move(QPoint P) { Do({QStringLiteral("mousemove"), QString::number(P.x()), QString::number(P.y())}); }

inline void Click(QPoint P)
{
    Move(P);
    Do({QStringLiteral("click"), QStringLiteral("1")});
}

// A drag with the real pointer, in a few steps.
inline void Drag(QPoint From, QPoint To, int Steps = 4)
{
    Move(From);
    Do({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (int Step = 1; Step <= Steps; ++Step)
        Move(From + (To - From) * Step / Steps);
    Do({QStringLiteral("mouseup"), QStringLiteral("1")});
}

// One key or chord in xdotool's names ("ctrl+b", "alt+e", "Down", "Return", "Menu"), sent to
// the window that has the keyboard focus.
inline void Key(const QString& Keys) { Do({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), Keys}); }

// Text typed character by character into the focused window.
inline void Type(const QString& Text) { Do({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), Text}); }

inline QRect ScreenRect(const QWidget* W) { return QRect(W->mapToGlobal(QPoint(0, 0)), W->size()); }

// A window manager for the tests that need one (stacking, activation by click, decorations),
// stopped with the object.
class TWindowManager {
public:
    TWindowManager()
    {
        FProcess.start(QStringLiteral("openbox"), {});
        FStarted = FProcess.waitForStarted(10000) && Running();
    }
    ~TWindowManager()
    {
        FProcess.terminate();
        FProcess.waitForFinished(5000);
    }
    TWindowManager(const TWindowManager&) = delete;
    TWindowManager& operator=(const TWindowManager&) = delete;
    bool started() const { return FStarted; }

    // Whether the window manager has taken windows of this process in hand: a probe window shown
    // now gets its frame and the keyboard focus (a window mapped while the manager still starts
    // gets neither).
    static bool Running()
    {
        for (int Attempt = 0; Attempt < 30; ++Attempt) {
            QWidget Probe;
            Probe.setWindowTitle(QStringLiteral("km-wm-probe"));
            Probe.setGeometry(0, 0, 60, 40);
            Probe.show();
            const bool Managed = QTest::qWaitFor(
                [&Probe] { return Probe.frameGeometry() != Probe.geometry() && QApplication::activeWindow() == &Probe; },
                1000);
            Probe.close();
            if (Managed)
                return true;
        }
        return false;
    }

private:
    QProcess FProcess;
    bool FStarted = false;
};

} // namespace xdo
