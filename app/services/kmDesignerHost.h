#pragma once
// What the designer's dialogs take from the main window without depending on its unit: the
// shared open and save dialogs (their folders follow the user from window to window) and the
// report text editor whose font and colours the expression builder copies, and the opening of
// the main report's data set. The main window
// fills them when it builds its parts; they are null without it (tests, tools).
#include <QPointer>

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
};
extern TDesignerHostParts DesignerHostParts;
