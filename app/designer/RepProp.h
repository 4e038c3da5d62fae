#pragma once
// The report and page properties dialog: a page panel (margins, columns, paper, orientation,
// records per page) and a report panel with three tabs (identity and format; printing;
// grouping, filter and sort order). It loads the report's values when it is created; the
// caller shows one panel, runs it and, on OK, writes the controls back with ApplyToReport as
// one undo step. Numbers are checked when OK is pressed: a bad field keeps the dialog open.
#include "kmRtlSettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TKMButton;
class TKMReport;

// The stepper beside an edit: two arrow buttons; the form decides what a click does.
class TUpDown : public QWidget {
    Q_OBJECT
public:
    enum TUDBtnType { btNext, btPrev };
    TUpDown(int Min, int Max, int Tag, QWidget* Parent);
    int Min, Max, Tag;
    std::function<void(TUpDown* Sender, TUDBtnType Button)> OnClick;
    void Click(TUDBtnType Button)
    {
        if (OnClick)
            OnClick(this, Button);
    }
};

class TRepPropFrm : public QDialog {
    Q_OBJECT
public:
    // Numbers are shown and read in Format (the user's settings unless given).
    TRepPropFrm(TKMReport* Report, QWidget* Owner = nullptr, const TFormatSettings* Format = nullptr);
    ~TRepPropFrm() override;

    // Shows the page panel (PageSettings) or the report panel, with its caption.
    void ShowPanel(bool PageSettings);
    // The stepper handler of the margins and the column space (0.1 mm a click).
    void UpDown7Click(TUpDown* Sender, TUpDown::TUDBtnType Button);
    void Expr1BtnClick(int Tag);
    void OrientBoxClick();
    // Checks every number; on a bad one shows why, focuses the field and returns false.
    bool CheckValues();
    // Writes every value that differs from the report's as one undo step (nothing when none);
    // the number of commands that ran.
    qint32 ApplyToReport();

    // The number format of margins and column space.
    TFormatSettings FS;

    QWidget* PagePanel = nullptr;
    QLineEdit* Edit1 = nullptr;  // left margin
    QLineEdit* Edit2 = nullptr;  // right
    QLineEdit* Edit3 = nullptr;  // top
    QLineEdit* Edit4 = nullptr;  // bottom
    TUpDown* UpDown1 = nullptr;
    TUpDown* UpDown2 = nullptr;
    TUpDown* UpDown3 = nullptr;
    TUpDown* UpDown4 = nullptr;
    QCheckBox* ClearMarginsCheck = nullptr;
    QSpinBox* Edit6 = nullptr;   // column count
    QLineEdit* Edit7 = nullptr;  // column space
    TUpDown* UpDown7 = nullptr;
    QLineEdit* PaperSizeEdit = nullptr;
    QRadioButton* PortraitBtn = nullptr;
    QRadioButton* LandscapeBtn = nullptr;
    QLabel* Portrait = nullptr;
    QLabel* Landscape = nullptr;
    QSpinBox* Edit5 = nullptr;   // records per page

    QTabWidget* ReportPanel = nullptr;
    QLabel* Label18 = nullptr;
    QSpinBox* udRepMajorVer = nullptr;
    QSpinBox* udRepMinorVer = nullptr;
    QSpinBox* udRepReleaseVer = nullptr;
    QSpinBox* udRepBuildVer = nullptr;
    QLineEdit* AuthorEdit = nullptr;
    QLineEdit* ChangedByEdit = nullptr;
    QComboBox* FormatCombo = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QComboBox* PrnCombo = nullptr;
    QCheckBox* SelectPrnCheck = nullptr;
    QLineEdit* DocTitleEdit = nullptr;
    QComboBox* DuplexCombo = nullptr;
    QLineEdit* PaperSourceEdit = nullptr;
    QSpinBox* Edit8 = nullptr;   // copies
    QComboBox* Expr1Edit = nullptr;
    QComboBox* Expr2Edit = nullptr;
    QComboBox* Expr3Edit = nullptr;
    QToolButton* Expr1Btn = nullptr;
    QToolButton* Expr2Btn = nullptr;
    QToolButton* Expr3Btn = nullptr;
    QLineEdit* FilterEdit = nullptr;
    QLineEdit* SortEdit = nullptr;
    TKMButton* OKBtn = nullptr;
    TKMButton* CancelBtn = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    // The margin of a margin edit as the report has it, in the edit's form.
    QString ReportMarginText(const QLineEdit* E) const;

private:
    QString MM(double Value) const;
    void FillGroupingSuggestions();
    TKMReport* FReport;
};
