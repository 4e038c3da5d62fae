#pragma once
// The look every window gets when it is created (SkinFormControls) and the small window services
// several windows share: centring a dialog on its parent, the progress of long runs on the
// taskbar button, and the topmost band.
#include <QRect>
#include <QWidget>

// The looks the user chose in the main window (its "Settings" section "Flat buttons", "Flat tool
// buttons" and "Shadow objects"); the main window sets them from its settings at start-up.
struct TSkinSettings {
    bool FlatButtons = false;
    bool FlatToolButtons = false;
    // Shadows on screens of more than 8 bits per pixel.
    bool ShadowObjects = true;
};
extern TSkinSettings SkinSettings;

// The main window's stored placement ("Placement" section) and whether the program runs from
// the command line, as the main window keeps them; read by CenterOnParentForm.
struct TMainPlacement {
    qint32 MainLeft = 0, MainRight = 0, MainTop = 0, MainBottom = 0;
};
extern TMainPlacement MainPlacement;

// Gives Form's buttons, string grids and menus the program's look: every TKMButton gets the
// round edge, the flat and shadow settings, a blue focused caption; every other push button is
// painted the same way in place (its object, fields and connections stay as they are); soft and
// popup buttons get the round edge and the flat tool button and shadow settings; string grids
// their row height. Called at the end of every window's creation.
void SkinFormControls(QWidget* Form);
// The row height string grids get: the height of "Wg" in the default font + 3.
int SkinRowHeight();

// Centres Form on its parent window (else the main window), keeping it on the parent's monitor;
// in a command-line run a dialog of the main window is centred on the stored main-window
// rectangle.
void CenterOnParentForm(QWidget* Form);
// The main window that dialogs without a parent centre on (set by the main window).
extern QWidget* MainForm;
extern bool CommandLineRun;

// The progress of a long print or export run. Linux has no taskbar progress: the routines set
// the busy cursor and take it back.
void TaskbarProgressStart();
void TaskbarProgressSet(qint32 Done, qint32 Total);
void TaskbarProgressStop(Qt::CursorShape Cursor);
// The cursor the application shows over all its windows; Qt::ArrowCursor is the default look.
void SetScreenCursor(Qt::CursorShape Cursor);

// Puts a window into the topmost band or takes it out, without moving, sizing or activating it.
void SetWindowTopmost(QWidget* Window);
void SetWindowNotTopmost(QWidget* Window);
