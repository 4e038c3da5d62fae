#pragma once
// TPrnPromptFrm: asks whether to print after the printer or its page geometry was changed in the
// platform's print dialog; for another printer it offers to apply the report's printer settings
// and lists what that printer lacks of them.
#include <QDialog>

class QCheckBox;
class QLabel;
class TKMButton;

class TPrnPromptFrm : public QDialog {
    Q_OBJECT
public:
    explicit TPrnPromptFrm(QWidget* AOwner);
    QLabel* Label1;
    QCheckBox* ChkApplySettings;
    QLabel* Label2;
    TKMButton* OKBtn;
    TKMButton* CancelBtn;
    // Shows Note (the lines of what the printer lacks) under its heading; nothing for an empty note.
    void SetNote(const QString& Note);
    void FormCreate();
};
