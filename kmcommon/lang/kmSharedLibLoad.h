#pragma once
// Loading a library of kmSharedLib.h for the code that needs it, with the message the user sees
// when it cannot be loaded: every such library (database clients, the printing system, libzip)
// is reported in the same words, naming what needs it, the names tried and the loader's reason.
#include "kmException.h"
#include "kmSharedLib.h"

#include <QString>

// Loads Lib, which Product needs; true when it is loaded. Otherwise false, and Why holds the
// language pack's message naming Product, the library's names and why the loader failed.
bool LoadSharedLib(TkmSharedLib& Lib, const QString& Product, QString& Why);

// Loads Lib as LoadSharedLib does; raises E (an Exception taking the message) when it cannot be
// loaded.
template <class E = Exception>
void RequireSharedLib(TkmSharedLib& Lib, const QString& Product)
{
    QString Why;
    if (!LoadSharedLib(Lib, Product, Why))
        throw E(Why);
}
