#pragma once
// What the dialogs share with the main window's controls: its image list of buttons and menus,
// and hints of two parts.
#include <QString>

class QWidget;
class TCustomImageList;

namespace DialogControls {

// The main window's image list; the main window sets it at start-up and clears it when it
// goes. Unset, picture buttons show no picture.
extern TCustomImageList* ControlImages;
// The places of the pictures the dialogs show in that list.
constexpr int ciCopy = 1, ciDelete = 3, ciAdd = 18, ciUp = 27, ciDown = 28;

} // namespace DialogControls

// The parts of a hint "short|long" (a hint without "|" is both).
QString ShortHintPart(const QString& Hint);
QString LongHintPart(const QString& Hint);
// Gives a control a hint "short|long": the short part is its tooltip, the long part its status
// text (shown in the main window's status bar); the whole hint is kept as its "Hint" property.
void SetControlHint(QWidget* Control, const QString& Hint);
