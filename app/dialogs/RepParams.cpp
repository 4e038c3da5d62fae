/*
 * Edits a private copy of a report's parameters, one at a time, and hands it back only on OK. The
 * list on the left selects a parameter and the controls on the right show it; OldIndex names the
 * row they currently belong to. Moving to another row or pressing OK goes through ListBox1Click,
 * which first checks and stores the old row with StoreShownParam and then loads the new one.
 * FInClick keeps that step from running inside itself. EditReportParams has to fill Params and
 * SQLText before the form is shown, since FormShow builds the list from them on the first show.
 */
#include "RepParams.h"

#include "KMButton.h"
#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "KMReport_Params.h"
#include "KMStrUtils.h"
#include "ParamValues.h"
#include "Prompt.h"
#include "TCustomListBox.h"
#include "kmFormUtils.h"
#include "kmGdiText.h"
#include "kmLang.h"
#include "kmRtlFormat.h"
#include "listf.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace {

constexpr int FormWidth = 449, FormHeight = 424;

QLabel* MakeLabel(QWidget* Parent, const char* Name, const QString& Text, const QRect& Rect)
{
    auto* L = new QLabel(Text, Parent);
    L->setObjectName(QString::fromLatin1(Name));
    L->setGeometry(Rect);
    return L;
}

void ShowError(const QString& Text) { ShowPrompt(Text, MB_OK, MB_ICONERROR); }

} // namespace

TRepParamFrm::TRepParamFrm(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("RepParamFrm"));
    setProperty("HelpTopic", QStringLiteral("report-data-sources|#query-parameters"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -11));

    Label1 = MakeLabel(this, "Label1", QStringLiteral("Parameters:"), QRect(8, 8, 160, 15));
    ListBox1 = new TCustomListBox(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(8, 24, 160, 352);
    ListBox1->SetItemHeight(13);
    ListBox1->setUniformItemSizes(true);
    Label1->setBuddy(ListBox1);

    // The right column spans 180 to 441, which leaves the same 8 pixels to the form's edge as on
    // the left. The list of values is 28 narrower and ends at 413, so the 24-pixel button fits
    // from 417 to 441.
    constexpr int X = 180, W = 261;
    Label2 = MakeLabel(this, "Label2", QStringLiteral("Data type:"), QRect(X, 8, W, 15));
    TypeCombo = new QComboBox(this);
    TypeCombo->setObjectName(QStringLiteral("TypeCombo"));
    TypeCombo->setGeometry(X, 24, W, 21);
    TypeCombo->addItems(ParamTypeNames());
    // addItems has just selected the first type; no type may be chosen until a parameter is
    // loaded.
    TypeCombo->setCurrentIndex(-1);
    Label2->setBuddy(TypeCombo);
    Label3 = MakeLabel(this, "Label3", QStringLiteral("Value:"), QRect(X, 54, W, 15));
    ValueCombo = new QComboBox(this);
    ValueCombo->setObjectName(QStringLiteral("ValueCombo"));
    ValueCombo->setEditable(true);
    ValueCombo->setInsertPolicy(QComboBox::NoInsert);
    ValueCombo->setGeometry(X, 70, W, 21);
    ValueCombo->lineEdit()->installEventFilter(this);
    Label3->setBuddy(ValueCombo);
    NullCheck = new QCheckBox(QStringLiteral("&Null Value"), this);
    NullCheck->setObjectName(QStringLiteral("NullCheck"));
    NullCheck->setGeometry(X, 98, W, 17);
    PromptCheck = new QCheckBox(QStringLiteral("&Value prompt"), this);
    PromptCheck->setObjectName(QStringLiteral("PromptCheck"));
    PromptCheck->setGeometry(X, 122, W, 17);
    Label4 = MakeLabel(this, "Label4", QStringLiteral("Prompt text:"), QRect(X, 148, W, 15));
    PromptEdit = new QLineEdit(this);
    PromptEdit->setObjectName(QStringLiteral("PromptEdit"));
    PromptEdit->setGeometry(X, 164, W, 21);
    Label4->setBuddy(PromptEdit);
    Label5 = MakeLabel(this, "Label5", QStringLiteral("&Values:"), QRect(X, 194, W, 15));
    PossibleValuesList = new TCustomListBox(this);
    PossibleValuesList->setObjectName(QStringLiteral("PossibleValuesList"));
    PossibleValuesList->setGeometry(X, 210, W - 28, 166);
    PossibleValuesList->SetItemHeight(13);
    Label5->setBuddy(PossibleValuesList);
    EditListBtn = new TkmSoftButton(this);
    EditListBtn->setObjectName(QStringLiteral("EditListBtn"));
    EditListBtn->SetCaption(QStringLiteral("..."));
    EditListBtn->setGeometry(X + W - 24, 210, 24, 24);

    ClearBtn = new TKMButton(this);
    ClearBtn->setObjectName(QStringLiteral("ClearBtn"));
    ClearBtn->setText(QStringLiteral("C&lear"));
    ClearBtn->setGeometry(8, 388, 75, 25);
    OkBtn = new TKMButton(this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setText(QStringLiteral("OK"));
    OkBtn->setDefault(true);
    OkBtn->setGeometry(286, 388, 75, 25);
    CancelBtn = new TKMButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setText(QStringLiteral("Cancel"));
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(QDialog::Rejected);
    CancelBtn->setGeometry(366, 388, 75, 25);
    setFixedSize(FormWidth, FormHeight);

    // This signal comes for mouse, keyboard and code changes alike. Code that changes the list
    // therefore blocks it and calls ListBox1Click(true) itself where a reload is wanted.
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { ListBox1Click(false); });
    // Only a choice by the user arrives here, so ListBox1Click can set the type of a loaded
    // parameter without TypeComboChange wiping its value.
    connect(TypeCombo, &QComboBox::activated, this, [this] { TypeComboChange(); });
    connect(NullCheck, &QCheckBox::clicked, this, [this] { NullCheckClick(); });
    connect(EditListBtn, &TkmSoftButton::clicked, this, [this] { EditListBtnClick(); });
    connect(ClearBtn, &QPushButton::clicked, this, [this] { ClearBtnClick(); });
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // This list belongs to the dialog and is deleted in the destructor. Callers exchange contents
    // with it through Assign and must not keep the pointer.
    Params = new TkmParamList(nullptr);
    FormCreate();
}

TRepParamFrm::~TRepParamFrm()
{
    delete Params;
}

void TRepParamFrm::FormCreate()
{
    // With -1 no row counts as shown, so the first ListBox1Click stores nothing and only loads.
    OldIndex = -1;
    setWindowTitle(GetLangStrDef(40641, QStringLiteral("Parameters")));
    CancelBtn->setText(GetLangStrDef(1, CancelBtn->text()));
    ClearBtn->setText(GetLangStrDef(12, ClearBtn->text()));
    EditListBtn->setToolTip(GetLangStrDef(531, QStringLiteral("Edit the list")));
    Label3->setText(GetLangStrDef(20283, QStringLiteral("Value")) + u':');
    Label2->setText(GetLangStrDef(20284, QStringLiteral("Data type")) + u':');
    Label1->setText(GetLangStrDef(40641, QStringLiteral("Parameters")) + u':');
    Label4->setText(GetLangStrDef(40643, Label4->text()));
    Label5->setText(GetLangStrDef(40645, Label5->text()));
    NullCheck->setText(GetLangStrDef(20285, NullCheck->text()));
    PromptCheck->setText(GetLangStrDef(40644, PromptCheck->text()));
    SkinFormControls(this);
}

void TRepParamFrm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    // A dialog can receive several show events. Filling it again would derive the parameters anew
    // and rebuild the list in the middle of editing.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

// Builds the row list from the parameters and loads the first one. With an empty SQLText the
// parameters are taken as they were given.
void TRepParamFrm::FormShow()
{
    if (!SQLText.isEmpty()) {
        // The parameters follow the SQL: a scratch report derives them anew from the text,
        // keeping the settings of those still used.
        TKMReport Scratch;
        TkmReportDataOptions* Options = Scratch.DataOptions();
        // The present settings go in before the text and the update, since the update can keep
        // only what it already knows. The result is taken back before Scratch is destroyed at the
        // end of this block.
        Options->SetParamList(Params);
        Options->SetDatasetText(SQLText);
        Options->UpdateParams();
        Params->Assign(Options->ParamList());
    }
    QStringList Names;
    Names.reserve(Params->Count());
    for (int I = 0; I < Params->Count(); ++I)
        Names << Params->Items(I)->Name();
    // Clearing, filling and selecting would each be able to trigger ListBox1Click on a half-built
    // list, so the signal stays off until all rows are in place.
    ListBox1->blockSignals(true);
    ListBox1->setUpdatesEnabled(false);
    ListBox1->clear();
    ListBox1->addItems(Names);
    ListBox1->setUpdatesEnabled(true);
    if (!Names.isEmpty())
        ListBox1->setCurrentRow(0);
    ListBox1->blockSignals(false);
    // The forced call is needed for an empty list too: the current row and OldIndex are then both
    // -1, and without true the call would return before disabling the controls.
    ListBox1Click(true);
}

// Switches everything that belongs to a single parameter. The value box gets only its plain
// enabled state here; ListBox1Click then adjusts it and its colours to the null setting.
void TRepParamFrm::EnableValueControls(bool Enable)
{
    for (QWidget* W : std::initializer_list<QWidget*>{TypeCombo, NullCheck, PromptCheck, PromptEdit, PossibleValuesList,
                                                       EditListBtn, Label2, Label3, Label4, Label5})
        W->setEnabled(Enable);
    ValueCombo->setEnabled(Enable);
}

// Turns a list row into an index in Params, or -1 for a row outside the list. Trying the same
// position first also tells apart two parameters with equal names, where a search by name could
// find only one of them.
int TRepParamFrm::ParamIndexOfRow(int Row) const
{
    if (Row < 0 || Row >= ListBox1->count())
        return -1;
    // The list shows the parameters in their order, so the row is the place to look first.
    const QString Name = ListBox1->ItemText(Row);
    if (Row < Params->Count() && Params->Items(Row)->Name().compare(Name, Qt::CaseInsensitive) == 0)
        return Row;
    return Params->IndexOf(Name);
}

// Checks the controls and writes them to the parameter of OldIndex, not to that of the current
// row, because the selection has already moved when this runs. All tests come before the first
// write, so a refusal leaves the parameter as it was. False means that a message was shown and the
// focus put on the control to correct.
bool TRepParamFrm::StoreShownParam()
{
    const int ParamIndex = ParamIndexOfRow(OldIndex);
    const QString TypeName = TypeCombo->currentText();
    const TFieldType DataType = StrToFieldType(TypeName);
    const QString Value = ValueCombo->currentText();
    if (TypeCombo->currentIndex() < 0) {
        ShowError(GetLangStrDef(100, QStringLiteral("Choose a data type.")));
        TypeCombo->setFocus();
        return false;
    }
    // A null needs no value and a string can be any text, an empty one included. Other types need
    // a text that is not blank and can be read as the type.
    if (!NullCheck->isChecked() && DataType != ftString) {
        if (Value.trimmed().isEmpty()) {
            ShowError(GetLangStrDef(114, QStringLiteral("Enter a value")));
            ValueCombo->setFocus();
            return false;
        }
        // A value the query cannot take as its type (pasted, or typed in another format)
        // would break every run of the report; the preset entries stay as chosen.
        if (!ParamValueReadsAsType(DataType, Value) && !IsParamPresetEntry(TypeName, Value)) {
            const QString Name = ParamIndex >= 0 ? Params->Items(ParamIndex)->Name() : ListBox1->ItemText(OldIndex);
            ShowError(Format(GetLangStrDef(20290, QStringLiteral("The value \"%s\" of the parameter %s is not a valid %s value.")),
                             {Value, Name, TypeName}));
            ValueCombo->setFocus();
            ValueCombo->lineEdit()->selectAll();
            return false;
        }
    }
    // There is nothing to write to, but true still lets the user leave the row.
    if (ParamIndex < 0)
        return true;
    TkmParam* P = Params->Items(ParamIndex);
    P->SetDataType(DataType);
    P->SetValue(Value);
    P->SetIsNull(NullCheck->isChecked());
    P->SetValuePrompt(PromptCheck->isChecked());
    P->SetPromptText(PromptEdit->text());
    // The entries are kept as one text: "North" and "South" become "North;South". ListBox1Click
    // splits it with the same semicolon, so both places must use the same delimiter.
    const QStringList Values = PossibleValuesList->ItemTexts();
    P->SetPossibleValues(Values.isEmpty() ? QString() : JoinDelimitedStrict(Values, u';'));
    return true;
}

// Leaves the row in OldIndex and loads the current one. Going from row 0 to row 2, the controls
// are stored into parameter 0, OldIndex becomes 2 and parameter 2 is loaded. With FromCode set,
// the step also runs when the row has not changed, which is how OK stores the shown parameter. The
// result is false only when the old row was refused.
bool TRepParamFrm::ListBox1Click(bool FromCode)
{
    // Storing can show a prompt and move the focus while this call is still running. A row change
    // arriving then must not start a second store, so it is ignored.
    if (FInClick)
        return true;
    const int NewIndex = ListBox1->currentRow();
    if (!FromCode && NewIndex == OldIndex)
        return true;
    FInClick = true;
    if (OldIndex >= 0 && OldIndex < ListBox1->count() && !StoreShownParam()) {
        // The selection goes back to the parameter being edited.
        ListBox1->blockSignals(true);
        ListBox1->setCurrentRow(OldIndex);
        ListBox1->blockSignals(false);
        // Each way out after the flag was set has to reset it, or all later row changes would be
        // ignored.
        FInClick = false;
        return false;
    }
    // The old values are stored by now, so the controls may be emptied. Doing this before the
    // store would write blanks into the old parameter.
    OldIndex = NewIndex;
    PromptEdit->clear();
    ValueCombo->clear();
    ValueCombo->setEditText(QString());
    PossibleValuesList->clear();
    // Everything is switched off first and comes back on only when the row leads to a parameter,
    // so an empty list leaves the right side disabled.
    EnableValueControls(false);
    const int ParamIndex = ParamIndexOfRow(NewIndex);
    if (ParamIndex >= 0) {
        const TkmParam* P = Params->Items(ParamIndex);
        EnableValueControls(true);
        // A type that is not in the list gives -1 and shows as no choice. StoreShownParam then
        // insists on a type before the row can be left.
        TypeCombo->setCurrentIndex(TypeCombo->findText(FieldTypeToStr(P->DataType()), Qt::MatchExactly));
        ValueCombo->setEditText(P->Value());
        NullCheck->setChecked(P->IsNull());
        // setChecked does not send clicked, so NullCheckClick does not run and the value box has
        // to be adjusted here. Unlike that handler, this leaves the focus in the list, where arrow
        // keys may still be moving through the rows.
        SetValueBoxEnabled(ValueCombo, !P->IsNull());
        PromptCheck->setChecked(P->ValuePrompt());
        PromptEdit->setText(P->PromptText());
        if (!P->PossibleValues().isEmpty())
            PossibleValuesList->addItems(SplitDelimitedStrict(P->PossibleValues(), u';'));
    } else {
        TypeCombo->setCurrentIndex(-1);
        NullCheck->setChecked(false);
    }
    FInClick = false;
    return true;
}

// Drops the old value, which may not fit the new type, and offers the suggestions of the new one.
// There is no timer as in TParamFrm: a chosen entry such as "Today" stays as text and is stored
// that way.
void TRepParamFrm::TypeComboChange()
{
    ValueCombo->clear();
    ValueCombo->setEditText(QString());
    const QStringList Suggestions = ParamValueSuggestions(TypeCombo->currentText());
    if (Suggestions.isEmpty())
        return;
    ValueCombo->addItems(Suggestions);
    // Filling the empty box has selected the first suggestion. The choice is removed so that a
    // value appears only when the user picks or types one.
    ValueCombo->setCurrentIndex(-1);
    ValueCombo->setEditText(QString());
    if (ValueCombo->isEnabled()) {
        ValueCombo->setFocus();
        ValueCombo->showPopup();
    }
}

void TRepParamFrm::ValueComboKeyPress(QChar Key, bool& Accept)
{
    Accept = ParamKeyAccepted(TypeCombo->currentText(), ValueCombo->currentText(), Key);
}

bool TRepParamFrm::eventFilter(QObject* Watched, QEvent* Event)
{
    // Characters typed into the value box go through the dialog's key handler.
    if (ParamValueKeyRefused(Watched, Event, ValueCombo,
                             [this](QChar Key, bool& Accept) { ValueComboKeyPress(Key, Accept); }))
        return true;
    return QDialog::eventFilter(Watched, Event);
}

void TRepParamFrm::NullCheckClick()
{
    ParamNullToggled(NullCheck, ValueCombo);
}

// The editor works on a separate list of texts, so cancelling it changes nothing here. The new
// entries reach the parameter only at the next StoreShownParam.
void TRepParamFrm::EditListBtnClick()
{
    QStringList Values = PossibleValuesList->ItemTexts();
    if (!ShowListEditor(this, GetLangStrDef(40639, QStringLiteral("Possible Values")),
                        GetLangStrDef(40645, QStringLiteral("&Values:")), true, Values))
        return;
    PossibleValuesList->clear();
    PossibleValuesList->addItems(Values);
}

void TRepParamFrm::ClearBtnClick()
{
    // This empties the dialog's copy; the caller's list follows only on OK.
    Params->Clear();
    ListBox1->blockSignals(true);
    ListBox1->clear();
    ListBox1->blockSignals(false);
    // Without this reset OldIndex would still name a row that no longer exists. The list signal is
    // blocked above for the same reason: no row change may be handled while the list is being
    // emptied.
    OldIndex = -1;
    PromptEdit->clear();
    ValueCombo->clear();
    ValueCombo->setEditText(QString());
    PossibleValuesList->clear();
    EnableValueControls(false);
}

void TRepParamFrm::OkBtnClick()
{
    // Stores the shown parameter and loads it again; a refusal keeps the dialog open. After Clear
    // the list is empty and there is nothing to store, so OK goes on and passes the emptied list
    // to the caller.
    if (ListBox1->count() > 0 && !ListBox1Click(true))
        return;
    const QString Value = ValueCombo->currentText();
    // The shown value has to be one of the possible values if there are some, without regard to
    // letter case: "north" matches "North". An empty value passes. The parameter is already stored
    // in the copy by now, but a refusal here still keeps it from the caller.
    if (PossibleValuesList->count() > 0 && !Value.isEmpty()) {
        bool Found = false;
        for (const QString& Entry : PossibleValuesList->ItemTexts())
            if (Entry.compare(Value, Qt::CaseInsensitive) == 0) {
                Found = true;
                break;
            }
        if (!Found) {
            ShowError(Format(GetLangStrDef(115, QStringLiteral("The value %s is not one of the possible values.")), {Value}));
            ValueCombo->setFocus();
            return;
        }
    }
    accept();
}

// Works on a copy between two Assign calls, so Cancel leaves the caller's list as it was,
// including parameters that the SQL text no longer uses. True means that OK was pressed, not that
// something changed.
bool EditReportParams(QWidget* Owner, TkmParamList* Params, const QString& SQLText)
{
    TRepParamFrm Frm(Owner);
    Frm.Params->Assign(Params);
    Frm.SQLText = SQLText;
    CenterOnParentForm(&Frm);
    if (Frm.exec() != QDialog::Accepted)
        return false;
    Params->Assign(Frm.Params);
    return true;
}
