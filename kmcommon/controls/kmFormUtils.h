#pragma once
// The look every window gets when it is created (SkinFormControls) and the small window services
// several windows share: centring a dialog on its parent, the progress of long runs on the
// taskbar button, and the topmost band.
#include <QKeySequence>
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

// The width a dialog needs to show its whole window title, with room for the frame's icon and
// buttons.
int TitleFitWidth(const QWidget* Dialog);
// Need, made no larger than nine tenths of the width of the screen that shows Dialog.
int WithinScreenWidth(const QWidget* Dialog, int Need);

// Centres Form on its parent window (else the main window), keeping it on the parent's monitor;
// in a command-line run a dialog of the main window is centred on the stored main-window
// rectangle.
void CenterOnParentForm(QWidget* Form);
// Top-level windows on the work area (the screen less panels and docks). A window's client
// rectangle is what the settings store; the window manager draws its frame (title bar, borders)
// around it, so a client rectangle at the work area's top edge would put the title bar above
// the screen where it cannot be grabbed.
//
// The client rectangle nearest to Client whose frame, with the margins Frame, lies in Work;
// larger than the work area it is cut to it.
QRect FitClientToWorkArea(const QRect& Client, const QMargins& Frame, const QRect& Work);
// The client rectangle of a window of the size Size (made no larger than the work area) centred
// on Work with its frame.
QRect CentredClientRect(QSize Size, const QMargins& Frame, const QRect& Work);
// The frame margins a window gets: those of a shown window of the program, else an estimate
// from the font (the frame is known only once the window manager has drawn it).
QMargins ExpectedFrameMargins();
// Gives Window the client rectangle Client fitted to the work area of the screen that holds most
// of it (else the primary screen; a frameless window has no frame around Client); once the window is shown and its frame known, the frame is
// moved into the work area when it is not there (a frame larger than expected).
void PlaceOnWorkArea(QWidget* Window, const QRect& Client);
// The work area of the screen that holds most of Rect, else of the primary screen.
QRect WorkAreaHolding(const QRect& Rect);

// The name of a key or chord as the menus show it, in the language of Qt's catalogues in use
// ("Strg+N" under German, "Ctrl+N" under English): one place for the key names of hints and
// captions, so that they match the menus.
QString KeyText(const QKeySequence& Key);
// Caption followed by its key in parentheses: "New report (Ctrl+N)".
QString WithKeyText(const QString& Caption, const QKeySequence& Key);
// Tells every open window and its controls that the language changed (a QEvent::LanguageChange
// each), so that windows other than the one where the language was chosen take the new texts.
void AnnounceLanguageChange();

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

// True when Widget shows the palette of a dark desktop: its text is lighter than its edit
// fields. Colours fixed for light faces (row stripes, selection shades) give way to the
// palette's own there.
bool HasDarkPalette(const QWidget* Widget);
