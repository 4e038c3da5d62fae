#pragma once
// The faces that forms and templates name beside the metric-compatible ones fontconfig already
// maps: Tahoma and Tahoma Bold (the forms' font and the report engine's default font). Debian's
// fonts-wine keeps them in a folder of its own that fontconfig does not read, so without
// registering them every form and every report label in Tahoma would be laid out in a substitute
// face. MS Sans Serif, which older templates name, resolves to Tahoma (fonts-wine has it as
// bitmaps of three sizes only, which cannot serve a scaled screen, a printer or a PDF).
//
// RegisterProgramFonts makes the faces known to fontconfig (which the PDF writer asks for font
// files) and to Qt's font database (forms, report canvases, exporters), once per process. It
// needs no widgets; the Qt part needs the QGuiApplication (without one only fontconfig learns the
// faces, and Qt's font database reads them from fontconfig when an application object is made).
#include <QStringList>

namespace kmGdi {

// The folders searched for the faces, in order: fonts-wine's folder.
QStringList ProgramFontFolders();
// The font files found there (full paths): Tahoma, Tahoma Bold.
QStringList ProgramFontFiles();
// Registers the faces (see above); later calls do nothing but add the faces to Qt's font
// database when the first call came before the application object. Waits for a registration
// that BeginRegisteringProgramFonts started.
void RegisterProgramFonts();
// Starts fontconfig's part of the registration (reading its configuration and caches, which is
// most of the cost) on a thread of its own, so that it overlaps with making the application
// object; RegisterProgramFonts then finishes it. Does nothing once the registration began.
void BeginRegisteringProgramFonts();

} // namespace kmGdi
