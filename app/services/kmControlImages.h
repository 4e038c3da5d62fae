#pragma once
// The indexes of the program's button and menu pictures (the main window draws them).

// Indexes of ControlImages that the main window, the dialogs and the controls use.
enum TControlImage : int {
    ciCut = 0, ciCopy = 1, ciPaste = 2, ciDelete = 3, ciBringToFront = 4, ciSendToBack = 5, ciOpen = 6, ciSave = 7, ciPreview = 8, ciUndo = 9,
    ciRedo = 10, ciRecreate = 11, ciFind = 12, ciReplace = 13, ciHelp = 14, ciAbout = 15, ciPrint = 17, ciAdd = 18, ciNew = 19,
    ciRefresh = 20, ciDatabase = 23, ciBack = 25, ciForward = 26, ciUp = 27, ciDown = 28,
    ciAlignTops = 29, ciAlignBottoms = 30, ciAlignLefts = 31, ciAlignRights = 32, ciSameHeights = 33,
    ciSameWidths = 34, ciEditorOptions = 35, ciFolder = 38,
    ciOpenFolder = 39, ciDuplicate = 40, ciOptions = 41, ciRegisteredDatabases = 42,
    ciRegisteredRepositories = 43, ciNewDBNovix = 44, ciEditDBNovix = 45, ciFixColumns = 46,
    ciSingleRecord = 47, ciDataSet = 48, ciMore = 49, ciComment = 50, ciControlImageCount = 51
};
