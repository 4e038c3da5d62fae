#pragma once
// The prompt for the value of one query parameter while a data set opens (TParamFrm): the
// parameter's prompt text, its data type, a value with suggestions (its possible values, or
// date and time presets) and a null box. AskQueryParamValue shows it for one parameter.
#include "kmTypes.h"
#include "kmTypes_Fields.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QTimerEvent;
class TKMButton;

class TParamFrm : public QDialog {
    Q_OBJECT
public:
    explicit TParamFrm(QWidget* AOwner = nullptr);
    ~TParamFrm() override;

    // The parameter being asked for (a copy of the caller's record).
    TkmSQLParam SQLParam;

    QLabel* Label1;      // "Value:"
    QLabel* Label2;      // "Data type:"
    QLabel* Label3;      // the prompt text
    QComboBox* TypeCombo;
    QComboBox* ValueCombo;
    QCheckBox* NullCheck;
    TKMButton* OkBtn;
    TKMButton* CancelBtn;

    void FormCreate();
    void FormActivate();
    void TypeComboChange();
    void ValueComboChange();
    // The key filter of the value box; Accept false swallows the character.
    void ValueComboKeyPress(QChar Key, bool& Accept);
    void NullCheckClick();
    void OkBtnClick();

protected:
    void showEvent(QShowEvent* Event) override;
    void timerEvent(QTimerEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // Turns a chosen preset entry ("today", "now", ...) into its value.
    void ApplyPreset();
    int FPresetTimer = 0;
    bool FPresetsShown = false;
};

// Asks the user for the value of SQLParam in a modal TParamFrm over Owner (null: no owner).
// DBEngine is not consulted; DBDriver decides the String type (ftWideString for InterBase and
// Firebird, ftString otherwise). On OK returns true with Value, Datatype and IsNull taken from
// the dialog (Name, Index, ValuePrompt, PromptText and PossibleValues unchanged); otherwise
// returns false and leaves SQLParam untouched. Every second parameter's dialog (Index odd)
// stands 20 pixels right of and below the centred place.
bool AskQueryParamValue(QWidget* Owner, TDbEngine DBEngine, TDBDrv DBDriver, TkmSQLParam& SQLParam);
