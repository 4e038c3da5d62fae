#pragma once
// libzip, loaded when an XLSX file is first packed (see kmSharedLib.h); it brings the TLS
// library's crypto and bzip2 with it, which the program's start does not need. The packing code
// calls its functions by their own names (zip.h); kmZipLib.cpp defines those it uses as
// forwarding functions into the library loaded here.
#include "kmSharedLib.h"

TkmSharedLib& ZipLib();

// Loads the library; false and the message of LoadSharedLib (kmSharedLibLoad.h) in Why when it
// cannot be loaded.
bool LoadZipLib(QString& Why);
