#pragma once
// The target file of an export run. A file written anew is written under a temporary name in
// the target's folder and renamed to the target's name only by Commit, so that a run that fails
// leaves no half-written target (and an existing file that was to be replaced stays as it was).
// A file that is appended to or positioned into is opened in place.
#include <QFile>
#include <QString>

class TExportTargetFile {
public:
    TExportTargetFile(const QString& FileName, bool InPlace);
    // Removes the temporary file unless Commit succeeded.
    ~TExportTargetFile();
    TExportTargetFile(const TExportTargetFile&) = delete;
    TExportTargetFile& operator=(const TExportTargetFile&) = delete;

    // Opens the file for reading and writing (in place: without truncating it).
    bool Open(QString& ErrorText);
    QFile& File() { return FFile; }
    // The temporary file's name (empty in place), for a writer that writes the file by name.
    const QString& TempFileName() const { return FTempName; }
    // Closes the file and gives it the target's name, replacing a file of that name; the
    // permissions are those of the replaced file, or those of a new file under the umask.
    bool Commit(QString& ErrorText);
    // Closes and removes the temporary file; nothing in place.
    void Discard();

private:
    QString FFileName;
    QString FTempName;
    bool FInPlace;
    bool FDone = false;
    QFile FFile;
};
