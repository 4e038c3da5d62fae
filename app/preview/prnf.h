#pragma once
// TPrnFrm: the program's own print dialog: all pages, the current page or a range, the number of
// copies, collation and the print mode (stretched page picture or own printer drawing).
#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class TKMButton;

class TPrnFrm : public QDialog {
    Q_OBJECT
public:
    // PageCount: the formatted report's page count; StretchPrinting: the setting "Stretch
    // printing", which OK writes back into StretchPrinting.
    TPrnFrm(QWidget* AOwner, qint32 PageCount, bool StretchPrinting);

    QLabel *Label3, *Label4, *Label6, *Label1, *Label5, *Label2;
    QGroupBox* GroupBox1;
    QRadioButton *RBtn1, *RBtn2, *RBtn3;
    QLineEdit *Edit1, *Edit2, *Edit3;
    QSpinBox* UpDown1;
    QGroupBox* CopiesGrp;
    QCheckBox* CollateCheck;
    QGroupBox* RadioGroup1;
    QRadioButton *ModeStretch, *ModeOwn;
    TKMButton *OKBtn, *CancelBtn;

    bool StretchPrinting = false;
    qint32 PageCount() const { return FPageCount; }
    // The print mode: 0 stretch printing, 1 own printer drawing.
    qint32 ModeIndex() const;
    // Copies enabled or not (Edit3, UpDown1 and Label5 together).
    void SetCopiesEnabled(bool Enabled);
    // The printer the dialog prints on and what it can do: MaxCopies is the most copies one job
    // may ask for (1: the printer makes no copies, the copies are disabled), CanCollate whether
    // it sorts copies into sets. Called again for another printer, the controls follow it: the
    // copies are kept within the new maximum, and collation is offered only when the printer
    // collates and there is more than one page.
    void SetPrinter(const QString& Name, qint32 MaxCopies, bool CanCollate);
    qint32 MaxCopies() const { return FMaxCopies; }

    void FormCreate();
    void RangeChanged();
    void OKBtnClick();
    void RadioGroup1Click();

private:
    qint32 FPageCount = 0;
    qint32 FMaxCopies = 9999;
};
