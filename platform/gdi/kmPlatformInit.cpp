#include "kmPlatformInit.h"

#include "kmGdiFonts.h"
#include "kmRtlSettings.h"

void InitPlatformServices()
{
    kmGdi::RegisterProgramFonts();
    // Read now, so that nothing later in the run (a language switch, a window that sets its own
    // locale) decides which settings the conversions use.
    (void)UserFormatSettings();
}
