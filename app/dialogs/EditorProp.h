#pragma once
// The editor options (TEditorPropFrm): the font and background of the code editors, the colours
// and font styles of the SQL token kinds and of the error line, and the SQL completion
// switches, previewed in a read-only sample editor and stored only on OK.
#include <QDialog>
#include <QFont>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QTabWidget;
class TKMButton;
class TSQLEdit;
class TSynSQLSyn;

// The editor settings: palette indexes (-1 the editor's default: the font colour for a
// foreground, the editor colour for a background), style bit sets (1 bold, 2 italic, 8
// underline), the editors' font and the completion switches.
struct TEditorSettings {
    qint32 DefaultFG = -1, DefaultBG = -1;
    qint32 ErrLineFG = 15, ErrLineBG = 9;
    qint32 StrFG = 12, StrBG = -1, StrStyle = 0;
    qint32 CommentFG = 9, CommentBG = -1, CommentStyle = 2;
    qint32 NumFG = 12, NumBG = -1, NumStyle = 0;
    qint32 IdentFG = -1, IdentBG = -1, IdentStyle = 0;
    qint32 KeyFG = 6, KeyBG = -1, KeyStyle = 1;
    qint32 TblFG = 3, TblBG = -1, TblStyle = 1;
    QString FontName = QStringLiteral("Courier New");
    qint32 FontSize = 10;
    bool SQLCompletion = true;
    bool TableNamesCompletion = true;
    bool FieldNamesCompletion = true;
};

// Writes the settings to the program's settings store: the 22 colour and style values and the
// font to the section "CodeEditor", the three switches to "Settings".
void WriteEditorSettings(const TEditorSettings& Values);

// Called after the dialog stored new settings, so that the main window takes them into its
// settings and gives its code editors the new font, colours and completion switches.
extern std::function<void(const TEditorSettings& Values)> OnEditorSettingsApplied;

class TEditorPropFrm : public QDialog {
    Q_OBJECT
public:
    // Works on a copy of Values.
    explicit TEditorPropFrm(const TEditorSettings& Values, QWidget* AOwner = nullptr);
    ~TEditorPropFrm() override;

    // The working copy; on OK the stored settings.
    TEditorSettings Values;

    QTabWidget* Pages;
    QWidget* Page1;
    QWidget* Page2;
    QLabel* Label1;
    QComboBox* ColorCombo;
    TKMButton* ChangeFontBtn;
    QListWidget* AttrNameList;
    QLabel* Panels[16];  // Panel1 .. Panel16, palette entries 0 .. 15
    QGroupBox* FontAttrGrp;
    QCheckBox* BoldCheck;
    QCheckBox* ItalicCheck;
    QCheckBox* UnderlineCheck;
    QCheckBox* FGCheck;
    QCheckBox* BGCheck;
    TSQLEdit* Memo;
    TSynSQLSyn* SynSQL;
    QCheckBox* SQLCompletionCheck;
    QCheckBox* TNamesCompletionCheck;
    QCheckBox* FNamesCompletionCheck;
    TKMButton* OKBtn;
    TKMButton* CancelBtn;
    TKMButton* HelpBtn;

    // Token kinds of AttrNameList.
    enum TKind { akComment, akIdent, akKey, akNumber, akString, akErrLine };

    void ApplyColorsToSample();
    void ColorComboChange();
    void AttrNameListClick();
    // A press on swatch n (1..16): the left button sets the foreground, any other the background.
    void PanelMouseDown(int N, Qt::MouseButton Button);
    void FGCheckClick();
    void BGCheckClick();
    void BoldCheckClick();
    void OKBtnClick();
    void SQLCompletionCheckClick();
    void ChangeFontBtnClick();
    void HelpBtnClick();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    qint32& Fg(int Kind);
    qint32& Bg(int Kind);
    qint32* Style(int Kind);  // null for the error line
    void UpdateStyleChecks();
    void MarkSwatch(qint32 Value, bool Background);
    int FErrLineMarker = -1;
};
