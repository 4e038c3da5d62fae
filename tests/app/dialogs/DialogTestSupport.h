#pragma once
// What the tests of the program's dialogs share: acting on a modal dialog once it shows, and
// typing into an edit.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QRegularExpression>
#include <QDialog>
#include <QLineEdit>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>
#include <gtest/gtest.h>

#include "kmLang.h"

namespace apptest {

// The font a window manager draws the title of the active window in: the one of openbox's theme
// (the window manager of the tests under Xvfb), from its configuration. An unset font is none.
inline std::optional<QFont> WindowManagerTitleFont()
{
    QStringList Files;
    const QString Config = qEnvironmentVariable("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"));
    Files << Config + QStringLiteral("/openbox/rc.xml") << QStringLiteral("/etc/xdg/openbox/rc.xml");
    for (const QString& Name : Files) {
        QFile F(Name);
        if (!F.open(QIODevice::ReadOnly))
            continue;
        const QString Xml = QString::fromUtf8(F.readAll());
        const QRegularExpressionMatch M =
            QRegularExpression(QStringLiteral("<font place=\"ActiveWindow\">(.*?)</font>"),
                               QRegularExpression::DotMatchesEverythingOption)
                .match(Xml);
        if (!M.hasMatch())
            return std::nullopt;
        auto Field = [&M](const char* Tag) {
            return QRegularExpression(QStringLiteral("<%1>\\s*([^<]*?)\\s*</%1>").arg(QLatin1String(Tag)))
                .match(M.captured(1))
                .captured(1);
        };
        QFont Font(Field("name"));
        Font.setPointSizeF(Field("size").toDouble());
        Font.setBold(Field("weight") == QLatin1String("bold"));
        Font.setItalic(Field("slant") == QLatin1String("italic"));
        return Font;
    }
    return std::nullopt;
}

// The kinds of dialog that the tests wait for, one entry for each WhenShown still waiting. A
// modal dialog that shows while none of them takes it was not scripted: the test fails at once
// and the dialog is cancelled (see NobodyAnswers.cpp).
inline QList<const QMetaObject*> ExpectedDialogs;

inline bool DialogExpected(const QWidget* W)
{
    for (const QMetaObject* M : std::as_const(ExpectedDialogs))
        if (W->metaObject()->inherits(M))
            return true;
    return false;
}

// For a test that drives a modal dialog of type T its own way (a timer that waits for a state
// of the dialog): while this exists, such a dialog counts as scripted.
template <class T>
class TExpectDialog {
public:
    TExpectDialog() { ExpectedDialogs.append(&T::staticMetaObject); }
    ~TExpectDialog() { ExpectedDialogs.removeOne(&T::staticMetaObject); }
    TExpectDialog(const TExpectDialog&) = delete;
    TExpectDialog& operator=(const TExpectDialog&) = delete;
};

// Acts on the first visible dialog of type T once it shows (polling the event loop that its
// modal run keeps going). A dialog still open 20 seconds later is cancelled, so that a broken
// test fails instead of waiting.
template <class T>
void WhenShown(std::function<void(T*)> Act)
{
    ExpectedDialogs.append(&T::staticMetaObject);
    // Owned by the application, so that a dialog that never shows leaves nothing behind.
    auto* Timer = new QTimer(qApp);
    Timer->setInterval(5);
    QObject::connect(Timer, &QTimer::timeout, [Timer, Act, Ticks = 0]() mutable {
        if (++Ticks > 4000) {
            ADD_FAILURE() << "the dialog never showed";
            ExpectedDialogs.removeOne(&T::staticMetaObject);
            Timer->stop();
            Timer->deleteLater();
            return;
        }
        for (QWidget* W : QApplication::topLevelWidgets()) {
            auto* D = qobject_cast<T*>(W);
            if (!D || !D->isVisible())
                continue;
            ExpectedDialogs.removeOne(&T::staticMetaObject);
            Timer->stop();
            Timer->deleteLater();
            QPointer<T> Guard(D);
            QTimer::singleShot(20000, D, [Guard] {
                if (Guard && Guard->isVisible()) {
                    ADD_FAILURE() << "a dialog was left open";
                    Guard->reject();
                }
            });
            Act(D);
            return;
        }
    });
    Timer->start();
}

// The fixture of the dialog tests: the build's program folder with its English pack; when a test
// ends, none of its dialogs is left.
class TDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProgramFolder(QStringLiteral(KM_PROGRAM_DIR));
        qint32 English = 0;
        ASSERT_TRUE(LoadLanguagePack(false, English));
        LanguageIndex = 0;
    }
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetProgramFolder(QString());
        for (QWidget* W : QApplication::topLevelWidgets())
            EXPECT_EQ(qobject_cast<QDialog*>(W), nullptr) << W->metaObject()->className();
    }
};

// Replaces the text of an edit as typed keys would.
inline void Type(QLineEdit* Edit, const QString& S)
{
    Edit->selectAll();
    Edit->del();
    QTest::keyClicks(Edit, S);
}

} // namespace apptest
