#pragma once
// What the designer's dialogs share for files: the main window's open and save dialogs (one
// pair of program-wide dialogs when no main window exists, as in a test), taking the folder of a
// confirmed file over into both, asking for a file to open or a text file to save, and the error
// box of a file that could not be read or written.
#include <QString>

class TKMOpenDialog;
class TKMSaveDialog;

TKMOpenDialog* DesignerOpenDialog();
TKMSaveDialog* DesignerSaveDialog();
// Both dialogs start in the folder of FileName next time.
void ShareDialogFolder(const QString& FileName);
// Runs the open or save dialog as set up: the chosen file (its folder then shared by both
// dialogs), or empty when the user cancelled.
QString RunFileDialog(TKMOpenDialog* Dlg);
// The open dialog with this title and filter and no file name; the chosen file (its folder then
// shared by both dialogs), or empty when the user cancelled.
QString ChooseFileToOpen(const QString& Title, const QString& Filter);
// The same for a text file (text files, all files).
QString ChooseTextFileToOpen();
// The save dialog for a text file: the text files' entry chosen, "txt" added to a name without
// an extension; the chosen file (its folder shared), or empty when the user cancelled.
QString ChooseTextFileToSave();
// The program's message box for a failed file operation: the operation's text (OperationId), a
// line break, text 22, an empty line and the error's own message; OK button, error icon.
void ShowFileError(qint32 OperationId, const QString& Message);
