// Nobody answers a window in the program's tests: a message box that no script answers, or a
// modal dialog that no test waits for (WhenShown), fails the running test at once, naming it,
// and is answered Cancel instead of waiting for a person.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "DialogTestSupport.h"
#include "Prompt.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace {

class TUnscriptedDialogs : public QObject {
public:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() != QEvent::Show)
            return false;
        auto* D = qobject_cast<QDialog*>(Watched);
        if (!D || !D->isWindow() || D->windowModality() == Qt::NonModal || apptest::DialogExpected(D))
            return false;
        ADD_FAILURE() << "a modal dialog that no test scripted showed: " << D->metaObject()->className() << " \""
                      << D->windowTitle().toStdString() << "\" (script it with apptest::WhenShown)";
        // Cancelled once its modal loop runs.
        QMetaObject::invokeMethod(D, &QDialog::reject, Qt::QueuedConnection);
        return false;
    }
};

class TNobodyAnswers : public ::testing::Environment {
public:
    void SetUp() override
    {
        OnUnscriptedPrompt = [](const QString& Message, const QString& Caption) {
            ADD_FAILURE() << "a message box that no script answers: \"" << Message.toStdString() << "\" ("
                          << Caption.toStdString() << "); answer it with a TPromptScript";
            return IDCANCEL;
        };
        qApp->installEventFilter(&FFilter);
    }
    void TearDown() override
    {
        qApp->removeEventFilter(&FFilter);
        OnUnscriptedPrompt = nullptr;
    }

private:
    TUnscriptedDialogs FFilter;
};

[[maybe_unused]] ::testing::Environment* const Registered = ::testing::AddGlobalTestEnvironment(new TNobodyAnswers);

void UnscriptedPrompt()
{
    EXPECT_EQ(ShowPrompt(QStringLiteral("Replace the file \"a.dtt\"?"), MB_YESNO, MB_ICONQUESTION), IDCANCEL);
}

void UnscriptedDialog()
{
    QDialog D;
    D.setWindowTitle(QStringLiteral("Lonely dialog"));
    // Should the guard fail, the dialog still closes after a while.
    QTimer::singleShot(10000, &D, &QDialog::accept);
    EXPECT_EQ(D.exec(), QDialog::Rejected);
}

} // namespace

TEST(NobodyAnswers, UnscriptedMessageBoxFailsTheTestAtOnce)
{
    EXPECT_NONFATAL_FAILURE(UnscriptedPrompt(), "Replace the file \"a.dtt\"?");
    EXPECT_EQ(PromptFrm, nullptr);
}

TEST(NobodyAnswers, UnscriptedModalDialogFailsTheTestAtOnce)
{
    EXPECT_NONFATAL_FAILURE(UnscriptedDialog(), "QDialog \"Lonely dialog\"");
}

TEST(NobodyAnswers, ScriptedOnesPass)
{
    {
        TPromptScript Script;
        Script.Answer(IDYES);
        EXPECT_EQ(ShowPrompt(QStringLiteral("Go on?"), MB_YESNO), IDYES);
    }
    apptest::WhenShown<QDialog>([](QDialog* D) { D->accept(); });
    QDialog D;
    EXPECT_EQ(D.exec(), QDialog::Accepted);
    EXPECT_TRUE(apptest::ExpectedDialogs.isEmpty());
}
