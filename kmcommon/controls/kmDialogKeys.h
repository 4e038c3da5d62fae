#pragma once
// The keys every dialog answers the same way, whichever control has the focus:
// - Escape closes the dialog as its Cancel does. A control that is using Escape at that moment
//   (an open list, a cell being edited, a control marked with the property "kmUsesEscape") gets
//   the first press; the next press closes the dialog. A control that uses Escape only at times
//   (an editor while its completion list shows, an edit while it holds a change that Escape
//   takes back) says when through SetEscapeTest instead of the property. A dialog that wants to ask before it is
//   cancelled does so in its own Escape handling (its keyPressEvent), which the second press
//   reaches as well.
// - Enter presses the dialog's default button, except in multi-line editors and in controls
//   that are editing a value.
// - F1 opens the page of the focused control's help context (its property "HelpContext" or its
//   parents', mapped by the program's help handler), else the dialog's help: its "HelpBtn"
//   button, else the topic named by its property "HelpTopic". A control marked with the
//   property "kmKeepsF1" keeps F1 to itself.
// Installed once on the application by the main window.
#include <functional>

class QObject;
class QWidget;

void InstallDialogKeys();

// Control uses Escape (gets the first press) while Test answers true.
void SetEscapeTest(QWidget* Control, std::function<bool()> Test);
