#pragma once
// TPrnSettingsFrm: a read-only view of the current printer's settings: printer, paper, orientation,
// paper source and duplex mode.
#include <QDialog>

class QLabel;
class TKMButton;

class TPrnSettingsFrm : public QDialog {
    Q_OBJECT
public:
    explicit TPrnSettingsFrm(QWidget* AOwner);
    // Captions Label1, 3, 5, 7, 9 and values Label2, 4, 6, 8, 10.
    QLabel* Labels[10];
    TKMButton* OKBtn;
    // Fills the values from the printer object.
    void Fill();
    void FormCreate();
};
