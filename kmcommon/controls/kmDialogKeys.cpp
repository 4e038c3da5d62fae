#include "kmDialogKeys.h"

#include "KMButton.h"
#include "kmGrids.h"
#include "kmHelp.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>

namespace {

// The widget Target or one of its parents up to its window that carries the property Name.
bool Marked(QWidget* Target, const char* Name)
{
    for (QWidget* W = Target; W; W = W->parentWidget()) {
        if (W->property(Name).toBool())
            return true;
        if (W->isWindow())
            break;
    }
    return false;
}

TCustomGrid* GridOf(QWidget* Target)
{
    for (QWidget* W = Target; W && !W->isWindow(); W = W->parentWidget())
        if (auto* G = qobject_cast<TCustomGrid*>(W))
            return G;
    return nullptr;
}

// The test of a control that uses Escape only at times, a child object of the control.
class TEscapeTest : public QObject {
public:
    TEscapeTest(QWidget* Control, std::function<bool()> Test) : QObject(Control), Test(std::move(Test))
    {
        setObjectName(QStringLiteral("kmEscapeTest"));
    }
    std::function<bool()> Test;
};

bool EscapeTestSays(QWidget* Target)
{
    for (QWidget* W = Target; W; W = W->parentWidget()) {
        for (QObject* C : W->children())
            if (auto* T = dynamic_cast<TEscapeTest*>(C); T && T->Test)
                return T->Test();
        if (W->isWindow())
            break;
    }
    return false;
}

// Whether the control is using Escape now: it would end an editing or close a list with it.
bool UsesEscape(QWidget* Target)
{
    if (Marked(Target, "kmUsesEscape") || EscapeTestSays(Target))
        return true;
    if (TCustomGrid* G = GridOf(Target))
        if (G->EditorMode())
            return true;
    for (QWidget* W = Target; W && !W->isWindow(); W = W->parentWidget()) {
        // An editor inside a view edits one of its items.
        if (qobject_cast<QAbstractItemView*>(W) && W != Target)
            return true;
        if (auto* Combo = qobject_cast<QComboBox*>(W))
            if (Combo->view() && Combo->view()->isVisible())
                return true;
    }
    return false;
}

// Whether Enter belongs to the control: a line break in a multi-line editor, the end or start of
// the editing of a cell.
bool UsesEnter(QWidget* Target)
{
    if (Marked(Target, "kmUsesEnter"))
        return true;
    for (QWidget* W = Target; W && !W->isWindow(); W = W->parentWidget()) {
        if (auto* E = qobject_cast<QPlainTextEdit*>(W))
            return !E->isReadOnly();
        if (auto* E = qobject_cast<QTextEdit*>(W))
            return !E->isReadOnly();
        if (W->inherits("QsciScintillaBase"))
            return true;
        // An editor inside a view edits one of its items.
        if (qobject_cast<QAbstractItemView*>(W) && W != Target)
            return true;
        if (auto* Combo = qobject_cast<QComboBox*>(W))
            if (Combo->view() && Combo->view()->isVisible())
                return true;
    }
    if (TCustomGrid* G = GridOf(Target))
        if (G->EditorMode() || (G->Options() & goEditing))
            return true;
    // A focused push button is pressed by Enter itself.
    return qobject_cast<QAbstractButton*>(Target) != nullptr;
}

QPushButton* DefaultButton(QDialog* Dialog)
{
    for (QPushButton* B : Dialog->findChildren<QPushButton*>())
        if (B->isDefault() && B->window() == Dialog)
            return B;
    return nullptr;
}

// Opens the dialog's help; false when it has none.
bool OpenHelp(QWidget* Window)
{
    if (auto* Button = Window->findChild<QWidget*>(QStringLiteral("HelpBtn"))) {
        if (Button->window() == Window && Button->isVisible() && Button->isEnabled()) {
            if (auto* B = qobject_cast<QAbstractButton*>(Button))
                B->click();
            else if (auto* S = qobject_cast<TkmSoftButton*>(Button))
                S->Click();
            else
                return false;
            return true;
        }
    }
    const QString Topic = Window->property("HelpTopic").toString();
    if (Topic.isEmpty())
        return false;
    ShowHelpTopic(Topic);
    return true;
}

class TDialogKeys : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (FDelivering) {
            if (Watched == FDialog && Event->type() == QEvent::KeyPress)
                FReachedDialog = true;
            return false;
        }
        if (Event->type() != QEvent::KeyPress || !Watched->isWidgetType())
            return false;
        auto* K = static_cast<QKeyEvent*>(Event);
        const int Key = K->key();
        const bool Plain = (K->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (!Plain || (Key != Qt::Key_Escape && Key != Qt::Key_Return && Key != Qt::Key_Enter && Key != Qt::Key_F1))
            return false;
        auto* Target = static_cast<QWidget*>(Watched);
        // Key events reach the focus widget first; its parents see them only when it passes
        // them on, which the delivery below covers.
        QWidget* Focus = QApplication::focusWidget();
        if (Focus ? Target != Focus : !Target->isWindow())
            return false;
        if (QApplication::activePopupWidget())
            return false;
        auto* Dialog = qobject_cast<QDialog*>(Target->window());
        QWidget* Window = Target->window();
        if (Key == Qt::Key_F1) {
            if (Marked(Target, "kmKeepsF1"))
                return false;
            // A control with a help context opens the page of its context first.
            if (ShowHelpContext(HelpContextOf(Target)))
                return true;
            if (!Dialog && Window->property("HelpTopic").toString().isEmpty())
                return false;
            return OpenHelp(Window);
        }
        if (!Dialog)
            return false;
        if (Key == Qt::Key_Escape)
            return Escape(K, Target, Dialog);
        return Enter(K, Target, Dialog);
    }

private:
    // Sends a copy of the key to its control as Qt would; whether the dialog is still showing.
    bool Deliver(QKeyEvent* K, QWidget* Target, const QPointer<QDialog>& Dialog)
    {
        QKeyEvent Copy(K->type(), K->key(), K->modifiers(), K->text(), K->isAutoRepeat(), K->count());
        FDialog = Dialog;
        FReachedDialog = false;
        FDelivering = true;
        QApplication::sendEvent(Target, &Copy);
        FDelivering = false;
        FDialog = nullptr;
        return Dialog && Dialog->isVisible();
    }

    bool Escape(QKeyEvent* K, QWidget* Target, QDialog* D)
    {
        QPointer<QDialog> Dialog(D);
        QPointer<QWidget> Control(Target);
        const bool Second = FLastEscapeDialog == D && FLastEscapeControl == Target;
        const bool Used = UsesEscape(Target);
        FLastEscapeDialog = nullptr;
        FLastEscapeControl = nullptr;
        if (!Deliver(K, Target, Dialog))
            return true;
        if (Used && !Second) {
            FLastEscapeDialog = Dialog;
            FLastEscapeControl = Control;
            return true;
        }
        // The dialog had the key and decided (a question answered No keeps it open).
        if (FReachedDialog)
            return true;
        // The control kept the key to itself: the dialog's own Escape handling closes it (or
        // asks first); a dialog that ignores it there is cancelled.
        QKeyEvent Copy(K->type(), K->key(), K->modifiers(), K->text());
        FDelivering = true;
        QApplication::sendEvent(Dialog, &Copy);
        FDelivering = false;
        if (Dialog && Dialog->isVisible() && !Copy.isAccepted())
            Dialog->reject();
        return true;
    }

    bool Enter(QKeyEvent* K, QWidget* Target, QDialog* D)
    {
        FLastEscapeDialog = nullptr;
        if (UsesEnter(Target))
            return false;
        QPointer<QDialog> Dialog(D);
        QPointer<QPushButton> Default = DefaultButton(D);
        // A list grid keeps Enter without using it; any other control has it first.
        if (!GridOf(Target)) {
            QKeyEvent Copy(K->type(), K->key(), K->modifiers(), K->text());
            FDelivering = true;
            QApplication::sendEvent(Target, &Copy);
            FDelivering = false;
            if (Copy.isAccepted() || !Dialog || !Dialog->isVisible())
                return true;
        }
        if (Default && Default->isVisible() && Default->isEnabled())
            Default->click();
        return true;
    }

    bool FDelivering = false;
    // While delivering: the dialog of the key, and whether the key reached it.
    QPointer<QDialog> FDialog;
    bool FReachedDialog = false;
    QPointer<QDialog> FLastEscapeDialog;
    QPointer<QWidget> FLastEscapeControl;
};

} // namespace

void SetEscapeTest(QWidget* Control, std::function<bool()> Test)
{
    for (QObject* C : Control->children())
        if (auto* T = dynamic_cast<TEscapeTest*>(C))
            delete T;
    new TEscapeTest(Control, std::move(Test));
}

void InstallDialogKeys()
{
    static QPointer<TDialogKeys> Keys;
    if (Keys || !qApp)
        return;
    Keys = new TDialogKeys(qApp);
    qApp->installEventFilter(Keys);
}
