#pragma once
// File facts that the calculator's file functions read: existence, times, size, version and
// text. Times are day numbers (days since 30 December 1899, local time); 0 when the file is
// missing or the query fails.
#include <QString>
#include <QtGlobal>

namespace kmCalcFiles {
bool FileExists(const QString& FileName);   // a file (links followed), not a folder
bool DirExists(const QString& FileName);
double FileCreationTime(const QString& FileName);
double FileLastWriteTime(const QString& FileName);
double FileLastAccessTime(const QString& FileName);
// The whole size, also beyond 4 GB; 0 when nothing is found.
qint64 FileSize(const QString& FileName);
// Program files here carry no version resource: always empty.
QString FileVersionStr(const QString& FileName);
// The text of a file, decoded by its byte-order mark (UTF-8, UTF-16 LE or BE), else as the
// system's text (UTF-8).
// A file that cannot be read raises the run-time error with the reason.
QString ReadTextFile(const QString& FileName);
} // namespace kmCalcFiles
