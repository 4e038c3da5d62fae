#pragma once
// Reading the files that report objects name (file texts, file images, file icons).
//
// A file named by a template or by data may be missing, unreadable or huge. Objects read it
// through ReadReportObjectFile, which never reads more than the limit and turns every failure
// into a warning text, so that the object prints its empty value instead of failing the report.
#include <QByteArray>
#include <QString>

// The largest file a report object reads, in bytes: the setting "Report/MaxObjectFileSize" of
// the program's settings, 64 MB when it is missing or not a positive number.
qint64 ReportObjectFileLimit();
// Overrides the setting for this process (tests, command line); 0 goes back to the setting.
void SetReportObjectFileLimit(qint64 Bytes);

// Reads the whole file into Data. On failure Data is empty, Warning holds the reason with the
// file name ("File not found: ...", "Cannot read file ...: ...", "File ... is larger than ...
// bytes") and the result is false.
bool ReadReportObjectFile(const QString& FileName, QByteArray& Data, QString& Warning);
