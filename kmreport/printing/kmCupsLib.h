#pragma once
// The printing system's library (libcups), loaded when a print job or a printer's abilities
// first need it (see kmSharedLib.h). The printing code calls its functions by their own names
// (cups/cups.h, cups/ppd.h); kmCupsLib.cpp defines those it uses as forwarding functions into
// the library loaded here.
#include "kmSharedLib.h"

TkmSharedLib& CupsLib();

// Loads the library for a print job on Queue; raises Exception with the queue's name and the
// message of LoadSharedLib (kmSharedLibLoad.h) when it cannot be loaded.
void RequireCupsLib(const QString& Queue);
