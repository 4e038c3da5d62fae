#pragma once
// What the window of the registered databases and repositories takes from the main window
// beyond the connection services: the repository list, the state that forbids deleting or
// importing, and the main window's reactions to changes of its lists. The main window
// implements it.
#include <QString>

class TConnectionHost;
class TkmReportRepositoryList;

class TRegisteredListsHost {
public:
    virtual ~TRegisteredListsHost() = default;
    // The registered databases, the connection test and the shared file dialogs.
    virtual TConnectionHost& Connections() = 0;
    virtual TkmReportRepositoryList* RegisteredRepositories() const = 0;
    // The name of the database chosen in the main window (its entry is not deleted, cloned or
    // edited while it is chosen).
    virtual QString SelectedDatabaseName() const = 0;
    // True while a preview window exists (a workspace is not imported then).
    virtual bool PreviewExists() const = 0;
    // True when the registered data may be changed; otherwise the editing-disabled message was
    // shown.
    virtual bool CheckEditingAllowed() = 0;
    // Deletes the repository at Index; the main window first leaves it when it shows it.
    virtual void DeleteRepository(qint32 Index) = 0;
    // The registered databases changed: the main window's database box is filled again.
    virtual void RegisteredDatabasesChanged() = 0;
    // The repository at Index was renamed from OldName (the caption follows when it is the
    // shown one, and a report loaded from it is saved there again).
    virtual void RepositoryRenamed(qint32 Index, const QString& OldName) = 0;
    // Writes both lists to a workspace file through a temporary file; false with the reason in
    // Error (the previous file stays as it was).
    virtual bool ExportWorkspace(const QString& FileName, QString& Error) = 0;
    // Reads a workspace file into both lists, or changes nothing when the file cannot be read
    // whole (the reason was shown); afterwards repositories without a registered database are
    // removed, no repository is shown (nothing connects until the user chooses one) and how
    // many entries came in is shown. Clear passwords of the file are protected or dropped.
    virtual bool ImportWorkspace(const QString& FileName) = 0;
    // "Clear Passwords" of the main window.
    virtual void ClearPasswords() = 0;
};
