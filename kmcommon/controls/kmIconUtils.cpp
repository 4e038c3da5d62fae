/*
 * Finds the available icon size of largest area, multiplied in 64 bits; among equal areas the
 * first stays.
 */
#include "kmIconUtils.h"

#include <QIcon>

QPoint GetIconSize(const QIcon& Icon)
{
    if (Icon.isNull())
        return {0, 0};
    QSize Best;
    for (const QSize& S : Icon.availableSizes())
        if (qint64(S.width()) * S.height() > qint64(Best.width()) * Best.height())
            Best = S;
    if (!Best.isValid() || Best.isEmpty())
        return {0, 0};
    return {Best.width(), Best.height()};
}
