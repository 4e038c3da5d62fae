// The help page of shortcut keys against the windows themselves: every key that a command of the
// main window, the preview or the designer carries is listed in that window's section of the page.
#include "DesignerFixture.h"
#include "KMButton.h"
#include "kmUserPath.h"
#include "repview.h"

#include <QAction>
#include <QFile>
#include <QKeySequence>
#include <QMenu>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QShortcut>

namespace {

// The keys of each section of the page (by the id of its heading): the first cell of each row
// of its table, several keys in one cell separated by " / ".
QMap<QString, QSet<QString>> PageKeys()
{
    QFile Page(kmtest::SourceDir() + QStringLiteral("/help/shortcut-keystrokes.htm"));
    if (!Page.open(QIODevice::ReadOnly))
        return {};
    const QString Html = QString::fromUtf8(Page.readAll());
    static const QRegularExpression Heading(QStringLiteral("<h2 id=\"([a-z-]+)\">"));
    static const QRegularExpression Row(QStringLiteral("<tr><td>([^<]+)</td><td>"));
    QMap<QString, QSet<QString>> Keys;
    QList<QRegularExpressionMatch> Headings;
    for (auto It = Heading.globalMatch(Html); It.hasNext();)
        Headings << It.next();
    for (qsizetype H = 0; H < Headings.size(); ++H) {
        const qsizetype From = Headings[H].capturedEnd();
        const qsizetype To = H + 1 < Headings.size() ? Headings[H + 1].capturedStart() : Html.size();
        QSet<QString>& Set = Keys[Headings[H].captured(1)];
        for (auto It = Row.globalMatch(Html.mid(From, To - From)); It.hasNext();)
            for (const QString& K : It.next().captured(1).split(QStringLiteral(" / ")))
                Set.insert(K.trimmed());
    }
    return Keys;
}

// Every key of the window's commands (menu bar and popup items, their sub-menus, window
// shortcuts) that a user can press: a hidden command's key does nothing and is left out.
QMap<QString, QString> WindowKeys(QWidget* Window)
{
    QList<QAction*> Actions = Window->findChildren<QAction*>();
    QList<QWidget*> Widgets = Window->findChildren<QWidget*>();
    Widgets.prepend(Window);
    for (QWidget* W : Widgets)
        Actions += W->actions();
    QSet<QAction*> Seen;
    QMap<QString, QString> Keys;
    while (!Actions.isEmpty()) {
        QAction* A = Actions.takeFirst();
        if (Seen.contains(A) || !A->isVisible())
            continue;
        Seen.insert(A);
        if (A->menu())
            Actions += A->menu()->actions();
        for (const QKeySequence& K : A->shortcuts())
            if (!K.isEmpty())
                Keys.insert(K.toString(QKeySequence::PortableText), A->objectName());
    }
    for (const QShortcut* S : Window->findChildren<QShortcut*>())
        if (!S->key().isEmpty())
            Keys.insert(S->key().toString(QKeySequence::PortableText), S->objectName());
    return Keys;
}

void ExpectListed(const QMap<QString, QSet<QString>>& Page, const char* Section, QWidget* Window)
{
    SCOPED_TRACE(Section);
    const QMap<QString, QString> Keys = WindowKeys(Window);
    EXPECT_FALSE(Keys.isEmpty());
    const QSet<QString> Listed = Page.value(QLatin1String(Section));
    for (auto It = Keys.constBegin(); It != Keys.constEnd(); ++It)
        EXPECT_TRUE(Listed.contains(It.key())) << It.key().toStdString() << " (" << It.value().toStdString() << ")";
}

} // namespace

TEST_F(DesignerFromMainWindow, TheShortcutPageListsEveryKeyOfTheMainWindowPreviewAndDesigner)
{
    const QMap<QString, QSet<QString>> Page = PageKeys();
    ASSERT_TRUE(Page.contains(QStringLiteral("main")));
    ASSERT_TRUE(Page.contains(QStringLiteral("preview")));
    ASSERT_TRUE(Page.contains(QStringLiteral("designer")));
    ExpectListed(Page, "main", Form);

    Settings.IntegratedPreview = true;
    Settings.ShowReportWarnings = false;
    KM_PRESS(Form, "NPreview");
    ASSERT_TRUE(QTest::qWaitFor([] { return PreviewFrm && !PreviewFrm->Formatting && PreviewFrm->SaveBtn->isEnabled(); },
                                60000));
    ExpectListed(Page, "preview", PreviewFrm);
    Form->ClosePreview();

    bool Seen = false;
    WhenDesignerShown([&](TRepFrm* F) {
        Seen = true;
        ExpectListed(Page, "designer", F);
        EXPECT_TRUE(kmtest::Press(F, "NExit"));
    });
    Form->Pages->setCurrentIndex(0);
    Form->DesignTabs->setCurrentIndex(3);
    EXPECT_TRUE(Seen);
}
