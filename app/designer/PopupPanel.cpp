#include "PopupPanel.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPalette>

TPopupPanel::TPopupPanel(QWidget* Parent) : QWidget(Parent)
{
    setFocusPolicy(Qt::StrongFocus);
}

void TPopupPanel::ClearCells()
{
    const QList<QWidget*> Cells = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // A cell may be the sender of the click that closes the panel (and a dialog it opens may
    // run an event loop): closed cells are only hidden and retired, and go when the panel
    // opens again or is destroyed.
    for (QWidget* W : Cells) {
        if (W->property("Retired").toBool()) {
            continue;
        }
        W->hide();
        W->setObjectName(QString());
        W->setProperty("Retired", true);
    }
}

void TPopupPanel::PurgeCells()
{
    const QList<QWidget*> Cells = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* W : Cells)
        delete W;
}

void TPopupPanel::paintEvent(QPaintEvent*)
{
    QPainter P(this);
    const QPalette& Pal = palette();
    P.fillRect(rect(), Pal.color(QPalette::Button));
    // A raised outer edge: light on the top and left, shadow on the bottom and right.
    const QRect R = rect().adjusted(0, 0, -1, -1);
    P.setPen(Pal.color(QPalette::Light));
    P.drawLine(R.topLeft(), R.topRight());
    P.drawLine(R.topLeft(), R.bottomLeft());
    P.setPen(Pal.color(QPalette::Dark));
    P.drawLine(R.bottomLeft(), R.bottomRight());
    P.drawLine(R.topRight(), R.bottomRight());
}
