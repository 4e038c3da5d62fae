#pragma once
// The access letters of a window's menus: every menu reached from the given roots (a menu bar,
// the window's own menus, their sub-menus) and the entries in it that use a letter another
// entry of the same menu already uses, hidden entries included (a letter is pressed whether the
// entry shows or not, and entries show and hide as the window's state changes).
#include <QAction>
#include <QChar>
#include <QKeySequence>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>

namespace kmtest {

struct TAccessLetters {
    // "menu: \"first entry\" and \"second entry\"" for each entry whose letter is taken.
    QStringList Repeated;
    // The entries looked at, and those of them with a letter.
    int Entries = 0;
    int Checked = 0;
};

inline TAccessLetters CheckAccessLetters(const QList<QWidget*>& Roots)
{
    QList<QWidget*> Menus;
    std::function<void(QWidget*)> Reach = [&](QWidget* Menu) {
        if (!Menu || Menus.contains(Menu))
            return;
        Menus << Menu;
        for (QAction* A : Menu->actions())
            if (A->menu())
                Reach(A->menu());
    };
    for (QWidget* Root : Roots) {
        if (qobject_cast<QMenu*>(Root) || qobject_cast<QMenuBar*>(Root)) {
            Reach(Root);
            continue;
        }
        if (Root)
            for (QMenu* M : Root->findChildren<QMenu*>())
                Reach(M);
    }
    TAccessLetters Result;
    for (QWidget* M : Menus) {
        std::map<char32_t, QString> Letters;
        for (QAction* A : M->actions()) {
            if (A->isSeparator() || A->text().isEmpty())
                continue;
            ++Result.Entries;
            const QKeySequence Key = QKeySequence::mnemonic(A->text());
            if (Key.isEmpty())
                continue;
            const char32_t Letter = QChar::toLower(char32_t(Key[0].key() & ~Qt::KeyboardModifierMask));
            ++Result.Checked;
            const auto [It, New] = Letters.emplace(Letter, A->text());
            if (New)
                continue;
            const auto* Menu = qobject_cast<QMenu*>(M);
            Result.Repeated << M->objectName() + (Menu ? QStringLiteral(" ") + Menu->title() : QString()) +
                                   QStringLiteral(": \"") + It->second + QStringLiteral("\" and \"") + A->text() +
                                   QLatin1Char('"');
        }
    }
    return Result;
}

} // namespace kmtest
