#pragma once
// Reading connection strings item by item: the one reader of key=value items that the ADO
// routines (kmADOUtils), the ODBC checks and the registered databases share, and the removal
// of password items.
//
// Passwords are read and removed item by item: a password written with blanks, braces or quotes
// is found whole and never left behind in a text.
#include <QList>
#include <QString>

namespace kmConnStr {

// One key=value item of a connection string as the ODBC and OLE DB rules read it: blanks around
// the key and the value are not part of them, a value in braces runs to the matching "}" (a
// doubled "}}" stands for one), a value in single or double quotes to the matching quote (a
// doubled quote stands for one), any other value to the next ";". Start and End give the
// item's place in the text, End past the ";" that ends it; ValueStart and ValueEnd the place
// of the value as written (quotes or braces included).
struct TItem {
    QString Key;
    QString Value;
    qsizetype Start = 0;
    qsizetype End = 0;
    qsizetype ValueStart = -1;
    qsizetype ValueEnd = -1;
};
// The items of a connection string; a text enclosed as a whole in double quotes (as ADO writes
// it) is read inside its quotes. An unterminated brace or quote runs to the end of the text.
QList<TItem> Items(const QString& ConnectionString);
// The first item whose key is Key (letter case and blanks around it ignored); null when none.
const TItem* FindItem(const QList<TItem>& Items, const QString& Key);
// Whether Key (without "=") names a password item.
bool IsPasswordKey(const QString& Key);
// The text without any password item ("Password", "PWD", "Jet OLEDB:Database Password", ...),
// wherever and however it is written.
QString WithoutPassword(const QString& ConnectionString);

} // namespace kmConnStr
