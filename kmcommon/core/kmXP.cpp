/*
 * Answers questions about the Windows theme library from one flag and a few fixed values. The flag
 * starts false and no function here sets it, so the loaded query reports false and freeing changes
 * nothing that callers can see. The bound count of 0 and the inactive theme are constants that do
 * not consult the flag.
 */
#include "kmXP.h"

#include "KMWinUtils.h"

#include <QStringList>

namespace {

bool Loaded = false;

} // namespace

bool UxThemeLoaded()
{
    return Loaded;
}

void LoadThemeLibrary()
{
    // The library exists only on Windows XP and later; nothing is loaded anywhere else, without
    // a message.
    if (Loaded || !IsWindowsXPOrLater())
        return;
}

void FreeThemeLibrary()
{
    Loaded = false;
}

int BoundThemeFunctionCount()
{
    return 0;
}

const QStringList& ThemeFunctionNames()
{
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference. It does not depend on the loaded state.
    static const QStringList Names = {
        "OpenThemeData", "CloseThemeData", "DrawThemeBackground", "DrawThemeText",
        "GetThemeBackgroundContentRect", "GetThemeBackgroundExtent", "GetThemeTextExtent", "GetThemeTextMetrics",
        "GetThemeBackgroundRegion", "HitTestThemeBackground", "DrawThemeEdge", "DrawThemeIcon",
        "IsThemePartDefined", "IsThemeBackgroundPartiallyTransparent", "GetThemeColor", "GetThemeMetric",
        "GetThemeString", "GetThemeBool", "GetThemeInt", "GetThemeEnumValue", "GetThemePosition", "GetThemeFont",
        "GetThemeRect", "GetThemeMargins", "GetThemeIntList", "SetWindowTheme", "GetThemeFilename",
        "GetThemeSysColor", "GetThemeSysColorBrush", "GetThemeSysBool", "GetThemeSysSize", "GetThemeSysFont",
        "GetThemeSysString", "GetThemeSysInt", "IsThemeActive", "IsAppThemed", "GetWindowTheme",
        "EnableThemeDialogTexture", "IsThemeDialogTextureEnabled", "GetThemeAppProperties",
        "SetThemeAppProperties", "GetCurrentThemeName", "GetThemeDocumentationProperty",
        "DrawThemeParentBackground", "EnableTheming"};
    return Names;
}

bool IsThemeActive()
{
    return false;
}
