#pragma once
// What the designer takes from the main window without depending on its unit: the shared open
// and save dialogs (their folders follow the user from window to window), the report text
// editor whose font and colours the expression builder copies, the opening of the main report's
// data set, and the main window's services behind an interface (the main window implements it).
// The main window fills them when it builds its parts; they are null without it (tests, tools).
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>

class TKMOpenDialog;
class TKMSaveDialog;
class TkmSynEdit;

struct TDesignerHostParts {
    QPointer<TKMOpenDialog> OpenDlg;
    QPointer<TKMSaveDialog> SaveDlg;
    QPointer<TkmSynEdit> CodeEditor;
    // Opens the main report's data set as the main window does (its errors shown there).
    std::function<void()> OpenMainDataSet;
    // Closes it again.
    std::function<void()> CloseMainDataSet;
    // Before the main report is replaced: asks whether to save it when it is modified; false
    // when the user cancelled (the report stays).
    std::function<bool()> CheckReportToSave;
};
extern TDesignerHostParts DesignerHostParts;

// The program's start counter ("Run3", this start included) and the designer-open counter
// ("Run2"), read at start-up and written by the main window with its settings.
extern qint32 StartCounter;
extern qint32 DesignerOpenCount;

class TDesignerHost {
public:
    virtual ~TDesignerHost() = default;
    // Chooses the report's printer and paper and measures the devices; false when the printer
    // the report names cannot be used and the user was told (the designer then does not open).
    virtual bool ApplyPageOptions() = 0;
    // Around every dialog the designer opens: the tool windows lose and regain their topmost
    // state.
    virtual void OnActivateApp() = 0;
    virtual void OnDeactivateApp() = 0;
    // A template file was loaded into the report: the repository of its folder is shown with
    // the file's row selected (the report is not read again).
    virtual void ShowLoadedTemplate(const QString& FileName) = 0;
    // The frame of the main window (the monitor check of the designer's placement).
    virtual QRect HostFrame() const = 0;
    // The main window's find dialog for the designer: its replace dialog closes and the find
    // dialog shows with the direction free to choose; its Find Next then reaches the designer
    // (TRepFrm::FindText) while the designer shows.
    virtual void ShowFindDialog() {}
    // The find dialog's text (empty when there is none) and its options.
    virtual QString FindDialogText(bool& Down, bool& MatchCase, bool& WholeWord) const
    {
        (void)Down;
        (void)MatchCase;
        (void)WholeWord;
        return {};
    }
    // The main window's save and save-as commands on the main report (their dialogs and
    // messages are the main window's).
    virtual void SaveReportFile() = 0;
    virtual void SaveReportFileAs() = 0;
    // Asks whether a modified main report is to be saved first; false when the user cancelled.
    virtual bool CheckReportToSave(bool CanCancel) = 0;
    // The main window's preview of the main report over the designer: a database report's data
    // set is opened first and the preview runs only when it is open.
    virtual void PreviewOverDesigner() = 0;
};

// The main window while it exists (null otherwise).
extern TDesignerHost* DesignerHost;
