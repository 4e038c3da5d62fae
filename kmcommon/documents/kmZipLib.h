#pragma once
// libzip, loaded when an XLSX file is first packed (see kmSharedLib.h); it brings the TLS
// library's crypto and bzip2 with it, which the program's start does not need. The packing code
// calls its functions by their own names (zip.h); kmZipLib.cpp defines those it uses as
// forwarding functions into the library loaded here.
#include "kmSharedLib.h"

#include <QString>

#include <zip.h>

TkmSharedLib& ZipLib();

// Loads the library; false and the message of LoadSharedLib (kmSharedLibLoad.h) in Why when it
// cannot be loaded.
bool LoadZipLib(QString& Why);

// What a libzip error (a ZIP_ER_ code) means, in the language pack's words, followed by the
// system's reason when a system call failed (SystemError: its errno, else 0). libzip's own texts
// are English only, so they are never shown.
QString ZipErrorText(int ZipError, int SystemError = 0);
// The same for the error that Archive holds after a call on it failed.
QString ZipArchiveErrorText(zip_t* Archive);
