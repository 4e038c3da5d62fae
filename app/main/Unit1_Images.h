#pragma once
// The program's pictures: the image list of the buttons and menus (ControlImages), the pictures
// of the tabs, the open and closed data set pictures of the status bar and the program icon.
// They are drawn once at start-up, so the program carries them without picture files.
#include <QIcon>
#include <QImage>

#include "kmControlImages.h"

class TCustomImageList;


// Fills List (16 x 16) with the pictures above; indexes without a picture hold an empty one.
void BuildControlImages(TCustomImageList& List);
// The pictures of the top-level tabs: 0 design, 1 preview, 2 export.
void BuildTabImages(TCustomImageList& List);
// The pictures of the export formats (16 x 16), at the export type code minus 1: prepared
// report, PDF, XLSX, HTML, XLS, text, BMP, PNG, JPEG, GIF, EMF.
void BuildExportTypeImages(TCustomImageList& List);
// The status bar's data set picture: open (6001) or closed (6002), on fuchsia, which is
// transparent.
QImage DataSetStateBitmap(bool Open);
// The program icon (16, 32 and 48 pixels).
QIcon ProgramIcon();
