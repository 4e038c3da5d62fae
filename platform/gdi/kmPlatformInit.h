#pragma once
// Start-up of what the platform layer takes from the system, for programs that use only this
// layer (the platform's test program); every other program calls InitAppServices
// (kmAppInit.h), which does this and more. Call it once the application object exists.
//   - registers the faces that forms and templates name (kmGdiFonts.h),
//   - reads the user's format settings from the user's locale (kmRtlSettings.h).
void InitPlatformServices();
