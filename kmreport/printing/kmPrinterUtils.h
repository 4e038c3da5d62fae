#pragma once
// Printer routines of the report engine over the printer object (kmPrinter.h): the bins and
// papers a printer offers, the bin, paper, collation and duplex of the current printer's device
// mode, setting them, finding bins and papers by name, and going back to the defaults.
//
// The list routines select the printer they are given (-1: the default printer) as the current
// one, and raise for an index outside the printer list; the others work on the current printer.
// Without printers the lists are empty, the current ids 0 and the names empty, and only the
// four setters raise, as there is no device mode to change.
#include "kmPrinter.h"
#include "kmReportPrinter.h"

#include <QList>
#include <QPoint>
#include <QString>

#include <array>

// Paper names are kept to 64 characters. Bin names are kept whole: a queue's bin keywords run to
// 40 characters, and a cut name could neither be told apart nor found again.
inline constexpr qsizetype PaperNameLength = 64;

// A paper name in a fixed array of 64 UTF-16 characters: zero-terminated when shorter; a name
// of 64 characters fills it without terminator.
using TPaperName = std::array<char16_t, PaperNameLength>;
void SetPaperName(TPaperName& Name, const QString& Value);   // keeps at most 64 characters
QString PaperNameToString(const TPaperName& Name);           // up to 64, up to the first zero

struct TPaperInfo {
    TPaperName papername{};
    quint16 paperID = 0;   // the paper id of the device mode
    QPoint papersize;      // width and length in tenths of a millimetre
};
using TPaperInfos = QList<TPaperInfo>;
using TPaperSizes = QList<QPoint>;

// An entry of a bin or paper list: its name and its id.
struct TPrinterChoice {
    QString Name;
    quint16 Id = 0;
    bool operator==(const TPrinterChoice&) const = default;
};
using TPrinterChoices = QList<TPrinterChoice>;

// The lists of a printer, in the printer's order; List gets exactly that printer's entries,
// so it is empty for a printer without bins or without printers.
void GetPrinterBinList(TPrinterChoices& List, qint32 PrinterIndex);
void GetPrinterPaperList(TPrinterChoices& List, qint32 PrinterIndex);
void GetPrinterPaperSizes(TPaperSizes& Sizes, qint32 PrinterIndex);   // in the order of the papers
void GetPrinterPaperInfos(TPaperInfos& PaperInfos, qint32 PrinterIndex);

// The current printer's device mode; 0 or empty without one, and a name is empty when the id
// is not among the printer's bins or papers.
qint32 GetCurrentBinId();
qint32 GetCurrentPaperId();
QString GetCurrentBinName();
QString GetCurrentPaperName();
qint32 GetPrinterDuplexMode();   // TDuplexMode ordinal

// Change the current printer's device mode; each raises "Could not initialize printer
// settings." when the current printer has none (no printer installed).
void SetPrinterBin(qint32 BinId);
void SetPrinterPaperSize(qint32 PaperId);
void SetPrinterCollate(bool Collate);
void SetPrinterDuplexMode(qint32 Mode);   // TDuplexMode ordinal; dpmNone leaves the duplex value

// A bin or paper of the current printer by name, ignoring letter case; Id is unchanged when
// there is none.
bool FindPrinterBin(const QString& BinName, quint16& BinId);
bool FindPrinterPaper(const QString& PaperName, quint16& PaperId);

// The current printer goes back to its default settings.
void ResetPrinterDeviceMode();
// Whether the current printer prints on both sides; false without a printer, never raises.
bool PrinterSupportsDuplex();
// The most copies the current printer makes of one job (1 when it makes no copies, also without
// a printer) and whether it collates them; neither raises.
qint32 PrinterMaxCopies();
bool PrinterSupportsCollate();
