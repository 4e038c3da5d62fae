#pragma once
// What the designer's dialogs share for files: the main window's open and save dialogs (one
// pair of program-wide dialogs when no main window exists, as in a test), taking the folder of a
// confirmed file over into both, and the error box of a file that could not be read or written.
#include <QString>

class TKMOpenDialog;
class TKMSaveDialog;

TKMOpenDialog* DesignerOpenDialog();
TKMSaveDialog* DesignerSaveDialog();
// Both dialogs start in the folder of FileName next time.
void ShareDialogFolder(const QString& FileName);
// The program's message box for a failed file operation: the operation's text (OperationId), a
// line break, text 22, an empty line and the error's own message; OK button, error icon.
void ShowFileError(qint32 OperationId, const QString& Message);
