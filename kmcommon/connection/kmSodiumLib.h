#pragma once
// libsodium, loaded when a password is first protected, read, hashed or compared (see
// kmSharedLib.h), so that the program's start does not map it. kmCrypt.cpp calls its functions by
// their own names (sodium.h) after it has loaded the library; kmSodiumLib.cpp defines those it
// uses as forwarding functions into the library loaded here.
#include "kmSharedLib.h"

TkmSharedLib& SodiumLib();

// Loads the library; false and the language pack's message in Why when it cannot be loaded.
bool LoadSodiumLib(QString& Why);
