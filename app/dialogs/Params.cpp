/*
 * Asks for one parameter value and writes it back only when the dialog is accepted.
 * AskQueryParamValue copies the record into the form and fills the controls; showing the form
 * makes FormActivate load the value list for the chosen type without losing the given text. A text
 * equal to a list entry starts a short timer, after which ApplyPreset may replace it with a
 * concrete date or time. FPresetsShown records which kind of list is loaded, and SQLParam must be
 * set before the form is shown because the list depends on it.
 */
#include "Params.h"

#include "KMButton.h"
#include "KMStrUtils.h"
#include "ParamValues.h"
#include "Prompt.h"
#include "kmFormUtils.h"
#include "kmGdiText.h"
#include "kmLang.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimerEvent>

namespace {

constexpr int FormWidth = 363, FormHeight = 207;
// The pause between choosing a preset entry and putting its value in its place, so that the
// combo box has finished taking the chosen entry.
constexpr int PresetDelayMs = 90;

QLabel* MakeLabel(QWidget* Parent, const char* Name, const QString& Text, const QRect& Rect)
{
    auto* L = new QLabel(Text, Parent);
    L->setObjectName(QString::fromLatin1(Name));
    L->setGeometry(Rect);
    return L;
}

// The type list entry of a data type; -1 for a type the list does not offer.
int TypeEntryOf(TFieldType DataType)
{
    // The numbers are positions in ParamTypeNames, so this switch, DataTypeOfEntry and that list
    // have to change together. Two types share entry 3, which means a ftTimeStamp parameter comes
    // back from an accepted dialog as ftDateTime.
    switch (DataType) {
    case ftString: return 7;
    case ftSmallint: return 6;
    case ftInteger: return 5;
    case ftWord: return 9;
    case ftBoolean: return 0;
    case ftFloat: return 4;
    case ftCurrency: return 1;
    case ftDate: return 2;
    case ftTime: return 8;
    case ftDateTime:
    case ftTimeStamp: return 3;
    default: return -1;
    }
}

// The way back from a list position to a data type. The driver matters for entry 7 alone; position
// -1, no choice, gives ftUnknown, which OkBtnClick keeps from being stored.
TFieldType DataTypeOfEntry(int Entry, TDBDrv DBDriver)
{
    switch (Entry) {
    case 0: return ftBoolean;
    case 1: return ftCurrency;
    case 2: return ftDate;
    case 3: return ftDateTime;
    case 4: return ftFloat;
    case 5: return ftInteger;
    case 6: return ftSmallint;
    case 7: return DBDriver == ddIB || DBDriver == ddFB ? ftWideString : ftString;
    case 8: return ftTime;
    case 9: return ftWord;
    default: return ftUnknown;
    }
}

} // namespace

TParamFrm::TParamFrm(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("ParamFrm"));
    setProperty("HelpTopic", QStringLiteral("report-data-sources|#query-parameters"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -11));

    Label3 = MakeLabel(this, "Label3", QString(), QRect(8, 8, 346, 26));
    Label3->setWordWrap(true);
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont Bold = Label3->font();
    Bold.setBold(true);
    Label3->setFont(Bold);
    Label2 = MakeLabel(this, "Label2", QStringLiteral("Data type:"), QRect(8, 42, 346, 15));
    TypeCombo = new QComboBox(this);
    TypeCombo->setObjectName(QStringLiteral("TypeCombo"));
    TypeCombo->setGeometry(8, 58, 346, 21);
    TypeCombo->addItems(ParamTypeNames());
    // Adding items to an empty combo box selects the first one, so the choice is removed again.
    // Otherwise a parameter without a known type would silently appear as "Boolean".
    TypeCombo->setCurrentIndex(-1);
    Label2->setBuddy(TypeCombo);
    Label1 = MakeLabel(this, "Label1", QStringLiteral("Value:"), QRect(8, 88, 346, 15));
    ValueCombo = new QComboBox(this);
    ValueCombo->setObjectName(QStringLiteral("ValueCombo"));
    ValueCombo->setEditable(true);
    // Enter must not add typed text to the list, because ValueComboChange treats each text found
    // in the list as a chosen entry.
    ValueCombo->setInsertPolicy(QComboBox::NoInsert);
    ValueCombo->setGeometry(8, 104, 346, 21);
    // Typed characters go to the inner edit and not to the combo box. That edit exists only after
    // setEditable(true), so the order of these calls matters.
    ValueCombo->lineEdit()->installEventFilter(this);
    Label1->setBuddy(ValueCombo);
    NullCheck = new QCheckBox(QStringLiteral("&Null Value"), this);
    NullCheck->setObjectName(QStringLiteral("NullCheck"));
    NullCheck->setGeometry(8, 134, 346, 17);
    OkBtn = new TKMButton(this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setText(QStringLiteral("OK"));
    OkBtn->setDefault(true);
    OkBtn->setGeometry(198, 172, 75, 25);
    CancelBtn = new TKMButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setText(QStringLiteral("Cancel"));
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(QDialog::Rejected);
    CancelBtn->setGeometry(280, 172, 75, 25);
    setFixedSize(FormWidth, FormHeight);

    // QComboBox sends activated only for a choice made by the user. Setting the index from code
    // therefore neither clears the value nor opens the list, and FormActivate has to load the list
    // itself.
    connect(TypeCombo, &QComboBox::activated, this, [this] { TypeComboChange(); });
    connect(ValueCombo, &QComboBox::editTextChanged, this, [this] { ValueComboChange(); });
    connect(NullCheck, &QCheckBox::clicked, this, [this] { NullCheckClick(); });
    // OK has no modal result set here, unlike Cancel; its click goes to OkBtnClick, which accepts
    // the dialog only with a type chosen.
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
}

TParamFrm::~TParamFrm() = default;

void TParamFrm::FormCreate()
{
    setWindowTitle(GetLangStrDef(20282, QStringLiteral("Query parameter")));
    CancelBtn->setText(GetLangStrDef(1, CancelBtn->text()));
    Label1->setText(GetLangStrDef(20283, QStringLiteral("Value")) + u':');
    Label2->setText(GetLangStrDef(20284, QStringLiteral("Data type")) + u':');
    NullCheck->setText(GetLangStrDef(20285, NullCheck->text()));
    SkinFormControls(this);
}

void TParamFrm::showEvent(QShowEvent* Event)
{
    QDialog::showEvent(Event);
    FormActivate();
}

// Loads the value list for a type that was set from code. TypeComboChange empties the value box,
// so the text is saved first and put back afterwards.
void TParamFrm::FormActivate()
{
    if (TypeCombo->currentIndex() >= 0) {
        const QString Kept = ValueCombo->currentText();
        TypeComboChange();
        if (!Kept.isEmpty()) {
            // Signals are not blocked here, so a text that equals a preset entry, such as "Today"
            // for a Date parameter, starts the timer and becomes today's date shortly after the
            // dialog appears.
            ValueCombo->setEditText(Kept);
        }
    }
    // TypeComboChange sets the focus only when its list has entries. This covers the rest, for
    // example a String parameter without possible values.
    if (ValueCombo->isEnabled() && !ValueCombo->hasFocus())
        ValueCombo->setFocus();
}

void TParamFrm::TypeComboChange()
{
    const QString TypeName = TypeCombo->currentText();
    // Filling the empty combo box selects its first entry for a moment. Without the block,
    // editTextChanged would report that text and start the preset timer although nobody chose
    // anything.
    ValueCombo->blockSignals(true);
    ValueCombo->clear();
    ValueCombo->setEditText(QString());
    // The possible values belong to the parameter's own type. With "1;2;3" for an Integer,
    // switching to Float drops them and shows the general suggestions, and switching back to
    // Integer brings them in again.
    if (!SQLParam.PossibleValues.isEmpty() && TypeName == FieldTypeToStr(SQLParam.Datatype)) {
        ValueCombo->addItems(SplitDelimitedStrict(SQLParam.PossibleValues, u';'));
        FPresetsShown = false;
    } else {
        ValueCombo->addItems(ParamValueSuggestions(TypeName));
        FPresetsShown = true;
    }
    ValueCombo->setCurrentIndex(-1);
    ValueCombo->setEditText(QString());
    ValueCombo->blockSignals(false);
    if (ValueCombo->count() > 0 && ValueCombo->isEnabled()) {
        ValueCombo->setFocus();
        ValueCombo->showPopup();
    }
}

// Runs on each change of the text, typed or chosen. Only a text that is in the list starts the
// timer, and a new match restarts it, so the delay counts from the last one. Zero in FPresetTimer
// means that no timer is running.
void TParamFrm::ValueComboChange()
{
    if (ValueCombo->findText(ValueCombo->currentText(), Qt::MatchExactly) < 0)
        return;
    if (FPresetTimer)
        killTimer(FPresetTimer);
    FPresetTimer = startTimer(PresetDelayMs);
}

void TParamFrm::timerEvent(QTimerEvent* Event)
{
    if (Event->timerId() != FPresetTimer) {
        QDialog::timerEvent(Event);
        return;
    }
    // Qt timers repeat until they are killed, so this one is stopped on its first tick. Events of
    // other timers were passed to the base class above.
    killTimer(FPresetTimer);
    FPresetTimer = 0;
    ApplyPreset();
}

// Reads the text again instead of relying on what started the timer, so an entry the user has
// typed over meanwhile is left alone. With the parameter's own possible values loaded, even an
// entry spelled "Today" stays literal.
void TParamFrm::ApplyPreset()
{
    if (!FPresetsShown)
        return;
    const QString Value = ParamPresetValue(TypeCombo->currentText(), ValueCombo->currentText());
    if (Value.isEmpty())
        return;
    // The new text can itself be a list entry: on the first day of a month, today's date is also
    // among the suggested dates. Blocking the signal keeps it from starting another timer.
    ValueCombo->blockSignals(true);
    ValueCombo->setEditText(Value);
    ValueCombo->blockSignals(false);
    ValueCombo->lineEdit()->selectAll();
}

void TParamFrm::ValueComboKeyPress(QChar Key, bool& Accept)
{
    Accept = ParamKeyAccepted(TypeCombo->currentText(), ValueCombo->currentText(), Key);
}

bool TParamFrm::eventFilter(QObject* Watched, QEvent* Event)
{
    // Characters typed into the value box go through the dialog's key handler.
    if (ParamValueKeyRefused(Watched, Event, ValueCombo,
                             [this](QChar Key, bool& Accept) { ValueComboKeyPress(Key, Accept); }))
        return true;
    return QDialog::eventFilter(Watched, Event);
}

void TParamFrm::NullCheckClick()
{
    ParamNullToggled(NullCheck, ValueCombo);
}

void TParamFrm::OkBtnClick()
{
    if (TypeCombo->currentIndex() < 0) {
        ShowPrompt(GetLangStrDef(100, QStringLiteral("Choose a data type.")), MB_OK, MB_ICONERROR);
        TypeCombo->setFocus();
        return;
    }
    accept();
}

bool AskQueryParamValue(QWidget* Owner, TDbEngine DBEngine, TDBDrv DBDriver, TkmSQLParam& SQLParam)
{
    Q_UNUSED(DBEngine);
    TParamFrm Frm(Owner);
    Frm.SQLParam = SQLParam;
    // With an available area of 1920 by 1040 at the origin, the form of 363 by 207 goes to (778,
    // 416); the halves are cut to whole pixels.
    if (!Owner && !MainForm) {
        // Nothing to centre on: the middle of the primary screen.
        if (const QScreen* Screen = QGuiApplication::primaryScreen()) {
            const QRect G = Screen->availableGeometry();
            Frm.move(G.x() + (G.width() - Frm.width()) / 2, G.y() + (G.height() - Frm.height()) / 2);
        }
    } else
        CenterOnParentForm(&Frm);
    if ((SQLParam.Index + 1) % 2 == 0)
        Frm.move(Frm.x() + 20, Frm.y() + 20);
    // Index counts from zero and the title from one: Index 1 with the name City gives "Query
    // parameter (2): City" in the default language.
    Frm.setWindowTitle(Frm.windowTitle() + QStringLiteral(" (") + QString::number(SQLParam.Index + 1) +
                       QStringLiteral("): ") + SQLParam.Name);
    Frm.Label3->setText(SQLParam.PromptText);
    // The value list is still empty at this point, so setting the text cannot match an entry and
    // starts no timer. FormActivate keeps this text when it loads the list.
    Frm.ValueCombo->setEditText(SQLParam.Value);
    Frm.NullCheck->setChecked(false);
    Frm.TypeCombo->setCurrentIndex(TypeEntryOf(SQLParam.Datatype));
    if (Frm.exec() != QDialog::Accepted)
        return false;
    // The text is returned even when the null box is ticked, so a caller has to look at IsNull
    // before using Value.
    SQLParam.Value = Frm.ValueCombo->currentText();
    SQLParam.Datatype = DataTypeOfEntry(Frm.TypeCombo->currentIndex(), DBDriver);
    SQLParam.IsNull = Frm.NullCheck->isChecked();
    return true;
}
