#pragma once
// The report parameters editor (TRepParamFrm): the query parameters of a report's SQL, each
// with its data type, value, null flag, whether it is asked for when the report runs, its
// prompt text and the values offered then. The list is brought in line with the SQL when the
// dialog shows.
#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class TCustomListBox;
class TKMButton;
class TkmParamList;
class TkmSoftButton;

class TRepParamFrm : public QDialog {
    Q_OBJECT
public:
    explicit TRepParamFrm(QWidget* AOwner = nullptr);
    ~TRepParamFrm() override;

    // The parameters being edited: created empty with the dialog and freed with it.
    TkmParamList* Params;
    // The SQL the parameters belong to; when not empty the list follows it on show.
    QString SQLText;
    // The list box index of the parameter the controls show; -1 for none.
    int OldIndex = -1;

    QLabel* Label1;     // parameter list
    TCustomListBox* ListBox1;
    QLabel* Label2;     // data type
    QComboBox* TypeCombo;
    QLabel* Label3;     // value
    QComboBox* ValueCombo;
    QCheckBox* NullCheck;
    QCheckBox* PromptCheck;
    QLabel* Label4;     // prompt text
    QLineEdit* PromptEdit;
    QLabel* Label5;     // possible values
    TCustomListBox* PossibleValuesList;
    TkmSoftButton* EditListBtn;
    TKMButton* ClearBtn;
    TKMButton* OkBtn;
    TKMButton* CancelBtn;

    void FormCreate();
    void FormShow();
    // Stores the shown parameter and shows the selected one. FromCode acts even when the
    // selection has not moved; false when a check refused the shown values (the selection is
    // then back on the parameter being edited).
    bool ListBox1Click(bool FromCode);
    void TypeComboChange();
    // The key filter of the value box; Accept false swallows the character.
    void ValueComboKeyPress(QChar Key, bool& Accept);
    void NullCheckClick();
    void EditListBtnClick();
    void ClearBtnClick();
    void OkBtnClick();

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool StoreShownParam();
    // The parameter a list row names (letter case ignored); -1 for none.
    int ParamIndexOfRow(int Row) const;
    void EnableValueControls(bool Enable);
    bool FShown = false;
    bool FInClick = false;
};

// Edits Params (the report's query parameters) for SQLText in a modal editor over Owner. On OK
// Params receives the edited list and the result is true; otherwise Params is untouched.
bool EditReportParams(QWidget* Owner, TkmParamList* Params, const QString& SQLText);
