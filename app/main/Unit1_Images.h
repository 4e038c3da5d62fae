#pragma once
// The program's pictures: the image list of the buttons and menus (ControlImages), the pictures
// of the tabs, the open and closed data set pictures of the status bar and the program icon.
// They are drawn once at start-up, so the program carries them without picture files.
#include <QIcon>
#include <QImage>

class TCustomImageList;

// Indexes of ControlImages that the main window, the dialogs and the controls use.
enum TControlImage : int {
    ciCut = 0, ciCopy = 1, ciPaste = 2, ciDelete = 3, ciOpen = 6, ciSave = 7, ciPreview = 8, ciUndo = 9,
    ciRedo = 10, ciFind = 12, ciReplace = 13, ciHelp = 14, ciAbout = 15, ciPrint = 17, ciAdd = 18, ciNew = 19,
    ciRefresh = 20, ciDatabase = 23, ciBack = 25, ciForward = 26, ciUp = 27, ciDown = 28, ciEditorOptions = 35, ciFolder = 38,
    ciOpenFolder = 39, ciDuplicate = 40, ciOptions = 41, ciRegisteredDatabases = 42,
    ciRegisteredRepositories = 43, ciNewDBNovix = 44, ciEditDBNovix = 45, ciFixColumns = 46,
    ciSingleRecord = 47, ciDataSet = 48, ciMore = 49, ciComment = 50, ciControlImageCount = 51
};

// Fills List (16 x 16) with the pictures above; indexes without a picture hold an empty one.
void BuildControlImages(TCustomImageList& List);
// The pictures of the top-level tabs: 0 design, 1 preview, 2 export.
void BuildTabImages(TCustomImageList& List);
// The status bar's data set picture: open (6001) or closed (6002), on fuchsia, which is
// transparent.
QImage DataSetStateBitmap(bool Open);
// The program icon (16, 32 and 48 pixels).
QIcon ProgramIcon();
