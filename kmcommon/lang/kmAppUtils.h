#pragma once
// Small application services that several windows share: the yes/no words of the language
// pack and the test for a typed "yes", the names of the colour combo box entries, the first
// and last days of this and the previous month, and a free file name in a folder.
#include "kmRtlDateTime.h"

#include <QString>

// Language string 40082 ("Yes") for true, 40083 ("No") for false.
QString YesNoText(bool Value);
// Text with its first letter upper-cased equals the yes word ignoring case, or is a leading
// part of it (compared with case, so only the first letter's case is forgiven); an empty text
// is false.
bool IsYesText(const QString& Text);
// 1..15: language strings 40602..40616; 16..23: language string 40617, a blank and 1..8; any
// other index: language string 40601.
QString ColorComboItemName(qint32 Index);
// The first (0) or last (1) day of the current month, the first (2) or last (3) day of the
// previous month, as dates (any other kind behaves as 0). Today is taken from Today when given.
TDateTime PeriodBoundaryDate(qint32 Kind);
TDateTime PeriodBoundaryDate(qint32 Kind, const QDate& Today);
// The days of a month: 31, 30, or for February 29 in leap years (divisible by 4, centuries
// only when divisible by 400) and 28 otherwise. Months outside 1..12 count as February.
quint16 MonthDayCount(quint16 Month, quint16 Year);
// BaseName, or BaseName followed by 1, 2 ... until no file Folder/name+Ext exists; with the
// folder in front and the extension behind as asked. An empty Folder stands for the root
// folder.
QString UniqueFileName(const QString& Folder, const QString& BaseName, const QString& Ext, bool WithFolder,
                       bool WithExt);
