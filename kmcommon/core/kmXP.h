#pragma once
// Access to the Windows visual-styles (theme) library. Linux has no such library: the binding
// reports "not loaded" and every function pointer stays empty, which is what callers must
// expect on a system without themes anyway.
#include <QStringList>

// Whether the theme library and its functions were loaded at start-up (never on Linux).
bool UxThemeLoaded();
// Loads the theme library when the system has one; here it leaves everything unloaded.
void LoadThemeLibrary();
void FreeThemeLibrary();
// The number of theme functions bound (0 while not loaded) and the names that would be bound,
// in their order.
int BoundThemeFunctionCount();
const QStringList& ThemeFunctionNames();
// Whether a visual theme is active: false when the library is not loaded.
bool IsThemeActive();
