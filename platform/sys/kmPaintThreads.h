#pragma once
// Qt's raster engine hands a fill of many spans (a tall line, a scroll bar's groove) to the
// global thread pool in slices, and the pool starts a thread for each slice it cannot give to an
// idle one, up to one per core. For the small fills of a window's first frame, starting those
// threads costs more than the fills themselves. The program's start therefore keeps the pool at
// one thread until its main window has painted, and then gives the pool back its size: later
// frames and long work find the threads as before.
namespace kmPaintThreads {

// Limits the global thread pool to one thread; the size it had is kept for the restore. A second
// call while the limit holds changes nothing.
void LimitUntilFirstFrame();

// Gives the pool back the size it had before the limit, unless something else has set a size in
// the meantime. Does nothing when no limit holds.
void RestoreAfterFirstFrame();

} // namespace kmPaintThreads
