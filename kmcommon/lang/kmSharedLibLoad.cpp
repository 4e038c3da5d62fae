/*
 * Loads a library on demand and, on failure, words the reason through the language pack, with an
 * English default.
 */
#include "kmSharedLibLoad.h"

#include "kmLang.h"
#include "kmRtlFormat.h"

bool LoadSharedLib(TkmSharedLib& Lib, const QString& Product, QString& Why)
{
    if (Lib.Load())
        return true;
    Why = Format(GetLangStrDef(60810, QStringLiteral("The library for %s (%s) cannot be loaded: %s")),
                 {Product, Lib.Names(), Lib.Error()});
    return false;
}
