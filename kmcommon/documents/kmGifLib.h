#pragma once
// giflib, loaded when a GIF picture is first written (see kmSharedLib.h), so that the program's
// start does not map it. The writing code calls its functions by their own names (gif_lib.h);
// kmGifLib.cpp defines those it uses as forwarding functions into the library loaded here.
#include "kmSharedLib.h"

TkmSharedLib& GifLib();

// Loads the library; false and the language pack's message in Why when it cannot be loaded.
bool LoadGifLib(QString& Why);
