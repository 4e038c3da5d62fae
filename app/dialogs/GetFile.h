#pragma once
// The file prompt (TFileFrm): a file name typed or browsed for, or an entry chosen from a
// drop-down list.
#include <QDialog>

class QLabel;
class TCustomComboBox;
class TKMButton;
class TkmSoftButton;

class TFileFrm : public QDialog {
    Q_OBJECT
public:
    explicit TFileFrm(QWidget* AOwner = nullptr);

    QLabel* Label1;
    TCustomComboBox* FileEdit;
    TkmSoftButton* BrowseBtn;
    TKMButton* OkBtn;
    TKMButton* CancelBtn;

    // Turns the dialog into a choice from Items: a drop-down list without the browse button.
    void SetListStyle(const QStringList& Items);
    // Whether the dialog offers a list to choose from.
    bool IsListStyle() const;

    void FormCreate();
    void FileEditChange();
    void BrowseBtnClick();
    void OkBtnClick();
};
