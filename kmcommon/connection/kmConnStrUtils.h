#pragma once
// The few readings of ADO connection strings, provider and driver names and ODBC data sources
// that the connection descriptions need: login values, removing the password item, the kind of
// database behind a driver name, and the driver of an ODBC data source (through unixODBC).
//
// A connection string is a list of key=value items separated by ";". Value() finds keys as the
// ADO routines find them: upper-cased text searched for the upper-cased key, the first
// occurrence counts; a value ends before the next ";", else before the next double quote, else
// at the end of the text. Passwords are read and removed item by item (Items): a password
// written with blanks, braces or quotes is found whole and never left behind in a text.
#include "kmTypes.h"

#include <QList>
#include <QString>

namespace kmConnStr {

// One key=value item of a connection string as the ODBC and OLE DB rules read it: blanks around
// the key and the value are not part of them, a value in braces runs to the matching "}" (a
// doubled "}}" stands for one), a value in single or double quotes to the matching quote (a
// doubled quote stands for one), any other value to the next ";". Start and End give the
// item's place in the text, End past the ";" that ends it.
struct TItem {
    QString Key;
    QString Value;
    qsizetype Start = 0;
    qsizetype End = 0;
};
// The items of a connection string; a text enclosed as a whole in double quotes (as ADO writes
// it) is read inside its quotes. An unterminated brace or quote runs to the end of the text.
QList<TItem> Items(const QString& ConnectionString);
// Whether Key (without "=") names a password item.
bool IsPasswordKey(const QString& Key);

// The value of Key (which includes its "="), one pair of enclosing double quotes removed; empty
// when the key does not occur.
QString Value(const QString& ConnectionString, const QString& Key);
// The "USER ID=" value, else the "UID=" value.
QString UserName(const QString& ConnectionString);
// The value of the first "Password" item, else of the first "PWD" item (read as Items reads).
QString Password(const QString& ConnectionString);
// The text with the user name written into its user item ("USER ID=" or "UID=", chosen by the
// text's style); Jet and ACE database strings without a workgroup file carry no user and stay
// unchanged.
QString SetUserName(const QString& ConnectionString, const QString& User);
// Removes the first item whose key is Key (without "="); true when one was removed.
bool DeleteKey(const QString& Key, QString& ConnectionString);
// The text without any password item ("Password", "PWD", "Jet OLEDB:Database Password", ...),
// wherever and however it is written.
QString WithoutPassword(const QString& ConnectionString);

// The kind of database that a provider, driver or file name names; ddBdeStd when none.
TDBDrv DriverNameToDBDrv(const QString& Name);
// The display name of the driver that a connection string names ("Driver={...}", a DriverId
// number, an Access file, else the display name of DriverNameToDBDrv of the whole text).
QString Driver(const QString& ConnectionString);
// Whether Name is an ODBC data source (user or system, letter case ignored).
bool IsDSN(const QString& Name);
// The driver description of an ODBC data source; empty when there is none of that name.
QString DSNDriver(const QString& DSN);
// The driver of the data source that a "DSN=" item names, else Driver().
QString ADODriverName(const QString& ConnectionString);
// The kind of database behind a connection string (when Text holds "=") or a provider or
// driver name.
TDBDrv ADOTextDBDrv(const QString& Text);

} // namespace kmConnStr
