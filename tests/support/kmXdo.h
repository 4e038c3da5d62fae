#pragma once
// Real input on an X server for the tests of windows: xdotool moves the pointer, presses the
// buttons and types keys through the server (XTEST), so the program receives them as it would
// from a user, focus rules, grabs and modality included.
#include "kmTestSupport.h"

#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace xdo {

// Runs xdotool and lets the program handle what it sent.
inline void Do(const QStringList& Args, int SettleMs = 150)
{
    const kmtest::ProcessResult R = kmtest::RunProcess(QStringLiteral("xdotool"), Args);
    EXPECT_EQ(R.exitCode, 0) << Args.join(QLatin1Char(' ')).toStdString() << R.err.toStdString();
    QTest::qWait(SettleMs);
}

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
        FStarted = FProcess.waitForStarted(10000);
        QTest::qWait(1000);
    }
    ~TWindowManager()
    {
        FProcess.terminate();
        FProcess.waitForFinished(5000);
    }
    TWindowManager(const TWindowManager&) = delete;
    TWindowManager& operator=(const TWindowManager&) = delete;
    bool started() const { return FStarted; }

private:
    QProcess FProcess;
    bool FStarted = false;
};

} // namespace xdo
