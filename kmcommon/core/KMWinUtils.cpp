/*
 * The answer is fixed at compile time by the target platform.
 */
#include "KMWinUtils.h"

#include <QtGlobal>

bool IsWindowsXPOrLater()
{
#ifdef Q_OS_WIN
    return true;
#else
    return false;
#endif
}
