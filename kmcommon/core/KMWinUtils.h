#pragma once
// Facts about the Windows version the program runs on. On other systems there is no Windows
// version: every test of one answers false.

// True on Windows XP (NT 5.1) and later; false everywhere else.
bool IsWindowsXPOrLater();
