/*
 * Splits two-part hints at the first bar and attaches the parts to a control.
 */
#include "DialogControls.h"

#include <QVariant>
#include <QWidget>

TCustomImageList* DialogControls::ControlImages = nullptr;

QString ShortHintPart(const QString& Hint)
{
    const qsizetype Bar = Hint.indexOf(u'|');
    return Bar < 0 ? Hint : Hint.left(Bar);
}

// Later bars stay in the long part: "a|b|c" gives "b|c".
QString LongHintPart(const QString& Hint)
{
    const qsizetype Bar = Hint.indexOf(u'|');
    return Bar < 0 ? Hint : Hint.mid(Bar + 1);
}

void SetControlHint(QWidget* Control, const QString& Hint)
{
    Control->setProperty("Hint", Hint);
    Control->setToolTip(ShortHintPart(Hint));
    Control->setStatusTip(LongHintPart(Hint));
}
