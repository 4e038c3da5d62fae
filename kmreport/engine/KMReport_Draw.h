#pragma once
// What the page records of all report objects share: the common part of a record (rectangle,
// frame, pen, hyperlink, colours) written while formatting, read back while drawing or
// rebuilding objects, and the drawing of background and frame (and of a band's outline in the
// designer).
//
// Rectangles follow kmGdiRect.h: a QRect(x, y, w, h) stands for left x, top y, right x + w and
// bottom y + h, the right and bottom edges outside.
#include "KMReport_StreamRoutines.h"

#include <QRect>
#include <QString>

class QIODevice;
class QPainter;
class TKMPrintable;
class TKMReport;

// In design mode each band's name is written in its lower left corner (a setting of the main
// window).
extern bool ShowBandLabels;

// The name a band of that index shows with ShowBandLabels; empty for other indexes.
QString BandLabelText(qint32 BandIndex);

// The engine major version of the page stream records: the loaded version of a prepared
// report, this engine's otherwise.
qint32 PageStreamMajorVersion(const TKMReport* Report);
// Whether the records carry a visibility byte: not in prepared reports of engines older than
// 2.1.2.0.
bool PageStreamHasVisibilityBytes(const TKMReport* Report);
// The report's page stream for a record to be written or read; a report without one raises
// EWriteError or EReadError.
QIODevice& RecordStream(TKMReport* Report, bool Writing);
// A reader of the record that the report's page stream stands at (by pointer when the stream
// is the finished page file's view); raises EReadError when the report has no stream.
TkmRecordReader RecordReader(TKMReport* Report);
// A stored coordinate converted to the current screen: v / q rounded, q being the pixels per
// inch of the stream over those of the current screen (single precision).
qint32 StreamToScreenX(const TKMReport* Report, qint32 Value);
qint32 StreamToScreenY(const TKMReport* Report, qint32 Value);

// The common part of Printable's output, by its ObjectState: osReading and osDrawing read it
// from the report's page stream into Rect (osReading also into the object), osWriting writes it
// from Rect and the object, and the drawing states (osDesign, osDrawing, osLiteDrawing) fill
// the background, draw the frame (and in design mode a band's outline or an object's corner
// marks) and leave Rect inside the frame. Canvas may be nullptr when nothing is drawn.
void DrawFrameAndBackground(QPainter* Canvas, QRect& Rect, TKMPrintable* Printable);

// The visibility byte of Printable's record: written in osWriting, read in osReading and
// osDrawing when the records carry one (AVisible keeps its value otherwise).
void ExchangeVisibilityByte(TKMPrintable* Printable, bool& AVisible);
