#pragma once
// Printing from the preview: the platform's print dialog behind one replaceable function, and
// printing a file's bytes unchanged.
#include <QString>
#include <functional>

class QPrinter;
class QWidget;

// Shows the platform's print dialog for Printer, offering pages FromPage to ToPage; true when
// accepted. Tests replace it to choose a printer, a range and settings as a user would.
extern std::function<bool(QWidget* Owner, QPrinter& Printer, qint32 FromPage, qint32 ToPage)> ExecPrintDialog;

// Sends the file's bytes unchanged to the printer of that index (-1: the current printer) as a
// raw job. A missing file, a printer that cannot be had and a refused job are shown as error
// boxes; true when the job was handed to the queue.
bool PrintFileRaw(const QString& FileName, qint32 PrinterIndex);
