/*
 * Keeps a widget's edge and a parent's lock count as dynamic Qt properties, so a plain QWidget can
 * be docked without a base class of its own. SetControlAlign and EnableAlign both end in
 * RealignControls, which cuts one rectangle down child by child until the client children get the
 * rest. DisableAlign calls nest: the layout stays off until as many EnableAlign calls have
 * followed.
 */
#include "TControlAlign.h"

#include <QVariant>

namespace {
const char* const AlignProp = "Align";
const char* const AlignLockProp = "AlignDisabled";
} // namespace

TAlign ControlAlign(const QWidget* Control)
{
    const QVariant V = Control ? Control->property(AlignProp) : QVariant();
    return V.isValid() ? TAlign(V.toInt()) : alNone;
}

void SetControlAlign(QWidget* Control, TAlign Value)
{
    Control->setProperty(AlignProp, int(Value));
    if (Control->parentWidget())
        RealignControls(Control->parentWidget());
}

void DisableAlign(QWidget* Parent) { Parent->setProperty(AlignLockProp, Parent->property(AlignLockProp).toInt() + 1); }

void EnableAlign(QWidget* Parent)
{
    // The count stops at zero when no DisableAlign came before, so that a later DisableAlign still
    // locks.
    Parent->setProperty(AlignLockProp, qMax(0, Parent->property(AlignLockProp).toInt() - 1));
    RealignControls(Parent);
}

void RealignControls(QWidget* Parent)
{
    if (!Parent || Parent->property(AlignLockProp).toInt() > 0)
        return;
    QRect R = Parent->contentsRect();
    // Each child's edge is read once: the passes below go over the docked children per edge.
    QList<std::pair<QWidget*, TAlign>> Kids;
    for (QObject* O : Parent->children())
        if (auto* W = qobject_cast<QWidget*>(O); W && !W->isWindow() && !W->isHidden())
            if (const TAlign Align = ControlAlign(W); Align != alNone && Align != alCustom)
                Kids.append({W, Align});
    for (TAlign A : {alTop, alBottom, alLeft, alRight, alClient})
        for (const auto& [W, Align] : Kids) {
            if (Align != A)
                continue;
            switch (A) {
            case alTop:
                W->setGeometry(R.left(), R.top(), R.width(), W->height());
                R.setTop(R.top() + W->height());
                break;
            case alBottom:
                // In an area of 200 by 100 a top child 20 high leaves rows 20 to 99. A bottom
                // child 10 high then goes to 99 + 1 - 10 = 90, because QRect's bottom is the last
                // row inside, and rows 20 to 89 remain.
                W->setGeometry(R.left(), R.bottom() + 1 - W->height(), R.width(), W->height());
                R.setBottom(R.bottom() - W->height());
                break;
            case alLeft:
                W->setGeometry(R.left(), R.top(), W->width(), R.height());
                R.setLeft(R.left() + W->width());
                break;
            case alRight:
                W->setGeometry(R.right() + 1 - W->width(), R.top(), W->width(), R.height());
                R.setRight(R.right() - W->width());
                break;
            default:
                W->setGeometry(R);
            }
        }
}
