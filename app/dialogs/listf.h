#pragma once
// The list editor (TListFrm): a small dialog that edits an ordered list of lines (add, change,
// delete, move, paste lines from the clipboard, copy the list). With IsVariables each line is a
// report variable, "NAME=expression"; with the tool bar hidden it offers a list to choose from.
#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <memory>

class QKeyEvent;
class QLabel;
class QWidget;
class TCustomImageList;
class TCustomListBox;
class TKMButton;
class TkmSoftButton;

class TListFrm : public QDialog {
    Q_OBJECT
    Q_PROPERTY(bool Expanded READ Expanded WRITE SetExpanded)
public:
    explicit TListFrm(QWidget* AOwner = nullptr);
    ~TListFrm() override;

    QWidget* ToolPanel;
    TkmSoftButton* AddBtn;
    TkmSoftButton* AddFieldBtn;
    TkmSoftButton* DelBtn;
    TkmSoftButton* UpBtn;
    TkmSoftButton* DownBtn;
    TkmSoftButton* CopyBtn;
    QLabel* Label1;
    TCustomListBox* ListBox1;
    TKMButton* OKBtn;
    TKMButton* CancelBtn;

    // Variables mode: each line is a report variable.
    bool IsVariables = false;

    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool Value);

    // The lines of the list box, and filling it in one batch.
    QStringList Lines() const;
    void SetLines(const QStringList& Lines);

    // Whether Name (already trimmed and upper-cased) may be the name of a new line in variables
    // mode; with ExceptSelected the selected line's own name does not count.
    bool IsValidNewName(const QString& Name, bool ExceptSelected) const;

    // Adds (empty Item) or changes (the selected line) a line through the name entry dialog.
    void ChangeItem(const QString& Item);

    void FormCreate();
    void ListBox1Click();
    void ListBox1DblClick();
    void DelBtnClick();
    void UpBtnClick();
    void DownBtnClick();
    // Pastes the clipboard's lines.
    void AddFieldBtnClick();
    void CopyBtnClick();
    void ListBox1KeyDown(QKeyEvent* Event, bool& Handled);

    // Adds the lines of a pasted Text by the add-line rule, as one batch; stops at the first
    // invalid variable name (text 179). Returns the number of lines added.
    int PasteText(const QString& Text);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void MoveSelected(int Delta);
    bool FExpanded = true;
};

// The list editor while a caller shows it (null otherwise); the name entry dialog consults it.
extern QPointer<TListFrm> ListFrm;

// Edits Strings in a list editor over Owner with the given caption and label; true (and Strings
// replaced by the edited lines) on OK, false with Strings unchanged otherwise.
bool ShowListEditor(QWidget* Owner, const QString& Caption, const QString& LabelText, bool Expanded,
                    QStringList& Strings);
