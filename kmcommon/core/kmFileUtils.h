#pragma once
// File and folder helpers: listing a folder tree by masks and attributes, a file name not yet
// taken, file times and sizes, whole text files in an encoding, the temporary folder and safe
// temporary files in it, deleting to the trash, an icon per file extension, separator helpers.
//
// Paths are built with "/"; stored paths may use "\" as well, and both count as separators
// wherever a path is read. Names are compared as the file system compares them (with letter
// case on this system).
#include "kmException.h"
#include "kmRtlCodecs.h"
#include "kmRtlDateTime.h"
#include "kmTypes.h"

#include <QIcon>
#include "kmStreamErrors.h"
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <functional>
#include <memory>

// A file could not be opened, created, read or written: the file errors of the stream layer
// (EFOpenError, EFCreateError); the message names the file and says why.
using EFileError = EFileStreamError;

// --- Messages --------------------------------------------------------------------------------

// The words of the file messages: the text Id of the language pack in use, or Default (the
// English words) while no pack gives one. The language unit points it at its text lookup; this
// folder lies below the language packs' one and so asks through it. Unset, English is used.
using TFileMessageText = QString (*)(qint32 Id, const QString& Default);
extern TFileMessageText FileMessageText;
QString FileMessageWords(qint32 Id, const QString& Default);
// The messages that the file helpers and the exporters raise when a file cannot be made, opened,
// read or written: the pack's words with the quoted path and the system's reason after them
// ("Cannot create file "<FileName>". <Reason>" in English).
QString CannotCreateFileMessage(const QString& FileName, const QString& Reason);
QString CannotOpenFileMessage(const QString& FileName, const QString& Reason);
QString CannotReadFileMessage(const QString& FileName, const QString& Reason);
QString CannotWriteFileMessage(const QString& FileName, const QString& Reason);
// "Cannot create folder "<Folder>"." in English.
QString CannotCreateFolderMessage(const QString& Folder);
// "Stream write error: <Reason>" in English.
QString StreamWriteErrorMessage(const QString& Reason);

// --- Path helpers ----------------------------------------------------------------------------

// Path with every "\" read as "/" (stored paths may carry Windows separators).
QString ToSlashes(const QString& Path);

// Path with "/" added when it is not empty and does not already end with "/" or "\".
QString AppendBackslash(const QString& Path);
// Path without its last character when it is longer than one character and ends with a
// separator, except for a drive root such as "C:\".
QString TrimTrailingBackslash(const QString& Path);
// Path without its last character when it is longer than one character, ends with a separator
// and the character before it is not a colon.
QString DropTrailingBackslash(const QString& Path);

// The temporary folder, absolute and ending with "/": the first existing folder among the
// variables TMP and TEMP, the system's temporary path and the program's folder.
//
// Never create a fixed or guessable name in it: other users share it, and a name they can
// predict lets them plant a file or link there first. Use CreateTempFile / CreateTempDir.
QString GetTempFolder();
// A new empty file in the temporary folder, created exclusively under a random name
// Prefix + "XXXXXX" + Ext, readable and writable by the user only, open for reading and
// writing. It is removed when the object is destroyed unless setAutoRemove(false) is called.
// Raises EFCreateError when no file can be created.
std::unique_ptr<QTemporaryFile> CreateTempFile(const QString& Prefix,
                                               const QString& Ext = QStringLiteral(".tmp"));
// A new folder in the temporary folder under a random name Prefix + "XXXXXX", accessible by
// the user only, removed with its content when the object is destroyed (unless
// setAutoRemove(false)). Files that need a readable fixed name (an attachment, a file handed
// to another program) go inside such a folder. Raises EFCreateError when it cannot be made.
std::unique_ptr<QTemporaryDir> CreateTempDir(const QString& Prefix);

// --- File information ------------------------------------------------------------------------

// Times of a file or folder as local date-time values; 0 when it does not exist. Where the
// file system keeps no creation (birth) time, the time of the last status change stands in.
TDateTime GetFileCreationTime(const QString& FileName);
TDateTime GetFileLastWriteTime(const QString& FileName);
TDateTime GetFileLastAccessTime(const QString& FileName);
// The size in bytes of the file (64 bits: exact beyond 4 GB); 0 for a folder or when nothing
// exists under the name.
qint64 GetFileSizeByName(const QString& FileName);
// The version text of a program file: for the running program its application version; for a
// shared library the version in its resolved file name ("libodbc.so.2.0.0" gives "2.0.0"); for
// another program the version after the last hyphen of its resolved name ("dbnovix-9.1.0" gives
// "9.1.0").
// Empty when the file carries no version.
QString GetFileVersionStr(const QString& FileName);
// Whether a drive or mounted folder can be listed: true when Drive names an existing folder
// whose entries can be read. A Windows drive letter ("C", "C:", "C:\") names no drive here
// and gives false.
bool IsDriveReady(const QString& Drive);
// The icon of the desktop's icon theme for files with that extension (with its dot; empty:
// files without an extension), found from the name alone without touching the disk; a null
// icon when the theme has none.
QIcon GetSmallIconForExt(const QString& Ext);

// --- Text files ------------------------------------------------------------------------------

// The whole text of a file. With Encoding null, a UTF-8 or UTF-16 byte-order mark selects
// the encoding (ANSI without one); with an encoding given, its mark is skipped when present.
// Raises EFOpenError when the file cannot be opened or read.
QString ReadTextFromFile(const QString& FileName, const TEncoding* Encoding = nullptr);
// As ReadTextFromFile, for files that a template or an expression names: only a regular file
// of at most ObjectFileLimit() bytes is read; anything else (a device, a pipe, a folder, a
// larger file) raises EFOpenError with the reason, and nothing waits for a writer.
QString ReadObjectTextFile(const QString& FileName, const TEncoding* Encoding = nullptr);

// --- Files named by templates, data and expressions --------------------------------------------

// The largest such file read, in bytes: the setting "Report/MaxObjectFileSize" of the program's
// settings, 64 MB when it is missing or not a positive number.
qint64 ObjectFileLimit();
// Overrides the setting for this process (tests, command line); 0 goes back to the setting.
void SetObjectFileLimit(qint64 Bytes);
// Reads the whole of a regular file of at most Limit bytes into Data. The file is opened
// without waiting (a named pipe never blocks) and checked to be a regular file once open. On
// failure Data is empty, Warning holds the reason with the file name ("File not found: ...",
// "Cannot read file ...: ...", "File ... is larger than ... bytes") and the result is false.
bool ReadBoundedFile(const QString& FileName, qint64 Limit, QByteArray& Data, QString& Warning);
// Creates the file (replacing an existing one) and writes Text in Encoding (ANSI when null),
// the encoding's byte-order mark first when it has one. Raises EFCreateError when the file
// cannot be created and EFileError when the text cannot be written completely.
void WriteTextToFile(const QString& FileName, const TEncoding* Encoding, const QString& Text);
// UTF-8 for a text that holds any character outside ASCII (a byte-order mark included);
// null otherwise, leaving the choice to the caller.
const TEncoding* DetectTextEncoding(const QString& Text);

// --- Deleting --------------------------------------------------------------------------------

// Asked before ShellDeleteFile deletes a file when the caller wants a confirmation; true lets
// the deletion go on. The user interface installs it; without it nothing can be confirmed.
extern std::function<bool(const QString& FileName, bool ToTrash)> OnConfirmFileDelete;

// Deletes a file: into the desktop's trash when AllowUndo is set (when the trash cannot take
// it, nothing is deleted), otherwise for good. A folder only goes to the trash (with its
// content); without AllowUndo it is left alone and the result is false. With Confirm the
// deletion only goes on when OnConfirmFileDelete is installed and agrees. Silent has no effect
// here (no progress window is shown). True when the entry is gone.
bool ShellDeleteFile(const QString& FileName, bool Silent, bool Confirm, bool AllowUndo);

// --- Unique names ----------------------------------------------------------------------------

// A name for which no file Folder + name + Ext exists yet: BaseName (without a leading double
// quote or "[" and a trailing "]" or double quote; "t" when that leaves nothing), then
// BaseName1, BaseName2 ..., kept within MaxNameLen characters when that is positive; with the
// folder in front and the extension behind as the flags say. An empty Folder stands for the
// root folder. The name is only free at the time of the test: for files in shared folders use
// CreateTempFile / CreateTempDir instead.
QString GetUniqueFileName(const QString& Folder, const QString& BaseName, const QString& Ext,
                          bool WithFolder, bool WithExt, int MaxNameLen);

// --- Searching -------------------------------------------------------------------------------

// Which entries SearchFiles lists.
enum TFileSearchKind : quint8 { fskFiles = 0, fskFolders = 1, fskBoth = 2 };

// Lists the entries of folder Dir (and with Recursive of its subfolders, depth first: a
// folder's own matches, then those of each subfolder) whose names match one of the masks.
//
// Masks: separated by ";", blanks around each ignored, "*.*" when empty; "*" any run of
// characters, "?" one character, letter case ignored, "*.*" matches every name. An entry that
// several masks match is listed once, under the first.
// Attributes: read-only entries (no write permission for the owner), hidden ones (names
// beginning with ".") and system ones (anything that is neither a regular file nor a folder:
// devices, sockets, pipes, broken links) only when their Include flag is set. Recursion
// enters every subfolder that is not hidden, following links to folders but never into a
// folder that is already being searched further up.
// Names: with FullPaths Dir joined to the entry's name; otherwise the entry's path relative to
// RootDir. With SortKeys (list form only) each line begins with a 67-character key: "0" for
// a folder or "1" for a file, the creation, last write and last access times as
// "yyyymmddhhnnsszzz" (local time) and the size as 15 digits; sorting the lines then puts
// folders first, ordered by creation time.
//
// When Dir is blank the result is emptied; when it cannot be listed nothing changes. When
// RootDir and Dir name the same folder the result is emptied first, otherwise the entries are
// added to it. The process's current directory is left alone.
void SearchFiles(const QString& RootDir, const QString& Dir, const QString& Masks,
                 bool IncludeReadOnly, bool IncludeHidden, bool IncludeSystem, bool Recursive,
                 bool FullPaths, bool SortKeys, TFileSearchKind Kind, QStringList& List);
// The same into rows of six cells: "0" for a folder or "1" for a file, the name, the size in
// bytes, the last write, creation and last access times in the user's date and time format.
void SearchFiles(const QString& RootDir, const QString& Dir, const QString& Masks,
                 bool IncludeReadOnly, bool IncludeHidden, bool IncludeSystem, bool Recursive,
                 bool FullPaths, TFileSearchKind Kind, TStringMatrix& Matrix);

// Whether a file name matches one mask of SearchFiles ("*", "?", letter case ignored, "*.*"
// for everything).
bool MatchesFileMask(const QString& Name, const QString& Mask);
