#pragma once
// The environment options (TOptionsFrm): closing the data set after formatting, backups, the
// new-version notice and the two history counts.
#include <QDialog>

class QCheckBox;
class QLabel;
class QSpinBox;
class TKMButton;

class TOptionsFrm : public QDialog {
    Q_OBJECT
public:
    explicit TOptionsFrm(QWidget* AOwner = nullptr);

    QCheckBox* CloseDSCheck;
    QCheckBox* BackupCheck;
    QCheckBox* VersionCheck;
    // The two counts; each spin box carries its own up-down arrows.
    QLabel* Label8;
    QSpinBox* Edit1;  // upper: "DB History Count"
    QLabel* Label1;
    QSpinBox* Edit2;  // lower: "Repository Count"
    TKMButton* OKBtn;
    TKMButton* CancelBtn;
    TKMButton* HelpBtn;

    void FormCreate();
    void HelpBtnClick();
};
