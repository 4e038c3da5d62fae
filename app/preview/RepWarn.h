#pragma once
// TRepWarnFrm: the report warnings dialog. It lists the engine's warnings of the report about to
// be previewed (ReportWarnings), one line per distinct text, and lets the user go on (Ignore) or
// cancel the preview; the preview shows it in view mode, without Ignore.
#include "KMReport_Types.h"

#include <QDialog>

class QCheckBox;
class TCustomListBox;
class TKMButton;

class TRepWarnFrm : public QDialog {
    Q_OBJECT
public:
    explicit TRepWarnFrm(QWidget* AOwner = nullptr);

    TCustomListBox* ListBox1 = nullptr;
    TKMButton* Button1 = nullptr;
    TKMButton* IgnoreBtn = nullptr;
    TKMButton* HelpBtn = nullptr;
    QCheckBox* CheckBox1 = nullptr;

    // The line a warning shows (empty for kinds the dialog does not list).
    static QString WarningLine(const TWarningDescr& Warning);
    // View mode: no Ignore button; the remaining button closes the dialog.
    void SetViewMode();

    void done(int Result) override;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
};
