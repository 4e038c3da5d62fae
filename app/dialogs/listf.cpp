/*
 * Builds a fixed-size dialog around one list box, which is the sole store of the lines: every
 * command works on the box, and Lines reads it back. ChangeItem and PasteText add text, while
 * DelBtnClick and MoveSelected rearrange it. Each change ends in ListBox1Click, which sets the
 * buttons from the current row and count. In variables mode, names are compared in upper case and
 * without their prefix. ShowListEditor runs the whole cycle: it fills the box, disables OK, shows
 * the dialog modally and copies the lines back on acceptance.
 */
#include "listf.h"

#include "DialogControls.h"
#include "KMButton.h"
#include "KMReport_Routines.h"
#include "Prompt.h"
#include "TCustomListBox.h"
#include "enter.h"
#include "kmFormUtils.h"
#include "kmGdiText.h"
#include "kmImageList.h"
#include "kmLang.h"
#include "kmMiscUtils.h"
#include "kmRtlFormat.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QSet>

// The constructor sets this pointer, and QPointer clears it when the dialog is destroyed, so the
// destructor has nothing to reset.
QPointer<TListFrm> ListFrm;

namespace {

// ToolPanelHeight is also the distance SetExpanded shifts the controls, so the positions set in
// the constructor are those of the expanded form.
constexpr int FormWidth = 330, FormHeight = 303, ToolPanelHeight = 33;

// The name of a variable line as a new name is checked: the text before the first "=", else
// the whole text, trimmed and upper-cased.
QString NamePart(const QString& Line)
{
    // The first "=" ends the name, so " total = a=b" gives "TOTAL". A line without "=" is a name
    // as a whole.
    const qsizetype Eq = Line.indexOf(u'=');
    return (Eq >= 0 ? Line.left(Eq) : Line).trimmed().toUpper();
}

// The key under which a line's name is kept for the uniqueness check: the name as the
// variable-name rules compare it (upper case, without a leading "VARIABLES.").
QString NameKey(const QString& Name)
{
    // Trimming and upper-casing come before the prefix test, so "Variables.Total" and " total"
    // share the key "TOTAL" and count as duplicates.
    QString N = Name.trimmed().toUpper();
    static const QString Prefix = QStringLiteral("VARIABLES.");
    if (N.startsWith(Prefix))
        N = N.mid(Prefix.size());
    return N;
}

// The glyph of the paste button: a clipboard with lines.
QImage PasteLinesGlyph()
{
    // A new QImage holds undefined pixels, so it is filled with transparency before the painter
    // draws on it.
    QImage Img(16, 16, QImage::Format_ARGB32_Premultiplied);
    Img.fill(Qt::transparent);
    QPainter P(&Img);
    P.setPen(QColor(110, 80, 30));
    P.setBrush(QColor(200, 160, 90));
    P.drawRect(2, 2, 11, 13);
    P.setBrush(Qt::white);
    P.drawRect(4, 4, 7, 9);
    P.setPen(QColor(30, 80, 170));
    // Draws three text lines, at Y 6, 8 and 10, inside the white sheet.
    for (int Y = 6; Y <= 11; Y += 2)
        P.drawLine(5, Y, 9, Y);
    P.setPen(QColor(60, 60, 60));
    P.setBrush(QColor(150, 150, 150));
    P.drawRect(5, 1, 5, 2);
    return Img;
}

TkmSoftButton* ToolButton(QWidget* Parent, const char* Name, int X)
{
    auto* B = new TkmSoftButton(Parent);
    B->setObjectName(QString::fromLatin1(Name));
    B->SetFlat(true);
    B->setGeometry(X, 4, 25, 25);
    return B;
}

QFrame* Separator(QWidget* Parent, int X)
{
    auto* S = new QFrame(Parent);
    S->setFrameShape(QFrame::VLine);
    S->setFrameShadow(QFrame::Raised);
    S->setGeometry(X, 5, 4, 23);
    return S;
}

} // namespace

TListFrm::TListFrm(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("ListFrm"));
    setProperty("HelpTopic", QStringLiteral("report-data-sources|#query-parameters"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(kmGdi::CreateGdiFont(QStringLiteral("Tahoma"), -11));

    ToolPanel = new QWidget(this);
    ToolPanel->setObjectName(QStringLiteral("ToolPanel"));
    ToolPanel->setGeometry(0, 0, FormWidth, ToolPanelHeight);
    AddBtn = ToolButton(ToolPanel, "AddBtn", 6);
    AddFieldBtn = ToolButton(ToolPanel, "AddFieldBtn", 31);
    DelBtn = ToolButton(ToolPanel, "DelBtn", 56);
    Separator(ToolPanel, 84);
    UpBtn = ToolButton(ToolPanel, "UpBtn", 91);
    DownBtn = ToolButton(ToolPanel, "DownBtn", 116);
    Separator(ToolPanel, 144);
    CopyBtn = ToolButton(ToolPanel, "CopyBtn", 151);
    // No row is current in the new, empty list. ListBox1Click enables these three once a row
    // allows it.
    DelBtn->setEnabled(false);
    UpBtn->setEnabled(false);
    DownBtn->setEnabled(false);

    // The pictures of the main window's image list.
    using namespace DialogControls;
    const std::pair<TkmSoftButton*, int> Pictures[] = {
        {AddBtn, ciAdd}, {DelBtn, ciDelete}, {UpBtn, ciUp}, {DownBtn, ciDown}, {CopyBtn, ciCopy}};
    for (const auto& [Button, Index] : Pictures) {
        Button->SetImages(ControlImages);
        Button->SetImageIndex(Index);
    }
    AddFieldBtn->SetGlyph(PasteLinesGlyph());

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 50, 313, 15);
    ListBox1 = new TCustomListBox(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(8, 66, 313, 183);
    ListBox1->SetItemHeight(13);
    ListBox1->setUniformItemSizes(true);
    Label1->setBuddy(ListBox1);
    OKBtn = new TKMButton(this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setText(QStringLiteral("OK"));
    OKBtn->setDefault(true);
    OKBtn->SetModalResult(QDialog::Accepted);
    OKBtn->setGeometry(166, 266, 75, 25);
    CancelBtn = new TKMButton(this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setText(QStringLiteral("Cancel"));
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(QDialog::Rejected);
    CancelBtn->setGeometry(246, 266, 75, 25);
    setFixedSize(FormWidth, FormHeight);

    // The empty string tells ChangeItem to add a line rather than change the selected one.
    connect(AddBtn, &TkmSoftButton::clicked, this, [this] { ChangeItem(QString()); });
    connect(AddFieldBtn, &TkmSoftButton::clicked, this, [this] { AddFieldBtnClick(); });
    connect(DelBtn, &TkmSoftButton::clicked, this, [this] { DelBtnClick(); });
    connect(UpBtn, &TkmSoftButton::clicked, this, [this] { UpBtnClick(); });
    connect(DownBtn, &TkmSoftButton::clicked, this, [this] { DownBtnClick(); });
    connect(CopyBtn, &TkmSoftButton::clicked, this, [this] { CopyBtnClick(); });
    // This also fires when code moves the current row. It stays silent when the row number does
    // not change, which is why the editing methods call ListBox1Click themselves.
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this] { ListBox1Click(); });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { ListBox1DblClick(); });
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Lets eventFilter see the Insert and Delete keys before the list box handles them.
    ListBox1->installEventFilter(this);

    ListFrm = this;
    FormCreate();
}

TListFrm::~TListFrm() = default;

// Sets the starting state and the texts in the program's language. ShowListEditor replaces the
// caption and label afterwards, so those two are defaults.
void TListFrm::FormCreate()
{
    FExpanded = true;
    IsVariables = false;
    setWindowTitle(GetLangStrDef(20162, QStringLiteral("List Editor")));
    CancelBtn->setText(GetLangStrDef(1, CancelBtn->text()));
    Label1->setText(GetLangStrDef(20048, QStringLiteral("&Lines:")));
    const QString Add = GetLangStrDef(20163, QStringLiteral("Add a line"));
    const QString Del = GetLangStrDef(20165, QStringLiteral("Delete the line"));
    SetControlHint(AddBtn, Add + u'|' + Add + QStringLiteral("  (Ins)"));
    SetControlHint(AddFieldBtn, GetLangStrDef(20164, QStringLiteral("Paste lines from the clipboard")));
    SetControlHint(DelBtn, Del + u'|' + Del + QStringLiteral("  (Del)"));
    SetControlHint(UpBtn, GetLangStrDef(20166, QStringLiteral("Move up")));
    SetControlHint(DownBtn, GetLangStrDef(20167, QStringLiteral("Move down")));
    SetControlHint(CopyBtn, GetLangStrDef(514, QStringLiteral("Copy")));
    SkinFormControls(this);
}

void TListFrm::SetExpanded(bool Value)
{
    // The moves below are relative, so a repeated call with the same value must do nothing, or the
    // controls would drift by another panel height.
    if (Value == FExpanded)
        return;
    FExpanded = Value;
    const int Delta = Value ? ToolPanelHeight : -ToolPanelHeight;
    ToolPanel->setVisible(Value);
    // Hiding the panel moves these up by 33: the list box goes from Y 66 to 33 and the form's
    // height from 303 to 270.
    for (QWidget* W : std::initializer_list<QWidget*>{Label1, ListBox1, OKBtn, CancelBtn})
        W->move(W->x(), W->y() + Delta);
    setFixedSize(width(), height() + Delta);
}

QStringList TListFrm::Lines() const
{
    return ListBox1->ItemTexts();
}

void TListFrm::SetLines(const QStringList& Lines)
{
    // Painting is held back until the new lines are in, so a long list is not redrawn on the way.
    ListBox1->setUpdatesEnabled(false);
    ListBox1->clear();
    ListBox1->addItems(Lines);
    ListBox1->setUpdatesEnabled(true);
}

bool TListFrm::IsValidNewName(const QString& Name, bool ExceptSelected) const
{
    // Works on a copy of the lines. The selected line is taken out by position, so a line being
    // edited does not clash with itself, while another line with the same name still does.
    QStringList Others = Lines();
    const int Selected = ListBox1->currentRow();
    if (ExceptSelected && Selected >= 0 && Selected < Others.size())
        Others.removeAt(Selected);
    return IsValidNewVariableName(Name, Others);
}

void TListFrm::ListBox1Click()
{
    const int Index = ListBox1->currentRow();
    const bool Selected = Index >= 0 && Index < ListBox1->count();
    // OK is turned on here but not off again. ShowListEditor starts with it disabled, and it stays
    // on after the last line is deleted, so an emptied list can be confirmed.
    if (Selected)
        OKBtn->setEnabled(true);
    DelBtn->setEnabled(Selected);
    UpBtn->setEnabled(Selected && Index > 0);
    // With three lines and row 0 current, Up is off and Down is on, as 0 < 2.
    DownBtn->setEnabled(Selected && Index < ListBox1->count() - 1);
}

void TListFrm::ChangeItem(const QString& Item)
{
    const bool NewItem = Item.isEmpty();
    TEnterFrm Frm(this);
    EnterFrm = &Frm;
    Frm.setWindowTitle(GetLangStrDef(20168, QStringLiteral("Line")));
    Frm.Label1->setText(GetLangStrDef(20169, QStringLiteral("&Text of the line:")));
    QString Text = Item;
    if (IsVariables) {
        // A new variable starts with a generated name that the list does not hold yet, followed by
        // "=", ready for its expression. A changed one sets UpdatingListItem on the entry dialog
        // instead.
        if (NewItem)
            Text = MakeUniqueVariableName(QStringLiteral("VAR"), Lines()) + u'=';
        else
            Frm.UpdatingListItem = true;
    }
    Frm.Edit1->setText(Text);
    // Called directly, so that the handler has run for the starting text before the dialog opens.
    Frm.Edit1Change();
    if (Frm.exec() != QDialog::Accepted)
        return;
    QString Line = Frm.Edit1->text();
    if (IsVariables) {
        // Normalises the name but leaves the expression as typed: " total = a + b" becomes "TOTAL=
        // a + b".
        const qsizetype Eq = Line.indexOf(u'=');
        Line = Eq >= 0 ? Line.left(Eq).trimmed().toUpper() + u'=' + Line.mid(Eq + 1) : Line.trimmed().toUpper();
    }
    if (NewItem) {
        ListBox1->addItem(Line);
        ListBox1->setCurrentRow(ListBox1->count() - 1);
    } else if (QListWidgetItem* Current = ListBox1->currentItem()) {
        Current->setText(Line);
    }
    // Changing an item's text does not move the current row, so no signal comes. This call enables
    // OK for the edit.
    ListBox1Click();
}

void TListFrm::ListBox1DblClick()
{
    if (ListBox1->currentRow() < 0)
        return;
    // Without the tool bar the dialog is a chooser, so a double click picks the line and closes
    // it. Otherwise it edits the line, unless AddBtn has been hidden. isHidden tests the button's
    // own flag, not whether its parent is on the screen.
    if (!FExpanded)
        accept();
    else if (!AddBtn->isHidden())
        ChangeItem(ListBox1->currentItem()->text());
}

void TListFrm::DelBtnClick()
{
    const int Index = ListBox1->currentRow();
    if (Index < 0)
        return;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete ListBox1->takeItem(Index);
    // The line that moved up into the gap becomes current, or the new last one: deleting row 3 of
    // four lines selects min(3, 2) = 2.
    if (ListBox1->count() > 0)
        ListBox1->setCurrentRow(std::min(Index, ListBox1->count() - 1));
    else
        ListBox1->setCurrentRow(-1);
    ListBox1Click();
}

void TListFrm::MoveSelected(int Delta)
{
    const int Index = ListBox1->currentRow();
    const int Target = Index + Delta;
    if (Index < 0 || Target < 0 || Target >= ListBox1->count())
        return;
    // The same item is taken out and put back, so nothing is copied. Target is its final index:
    // moving A down in A, B, C leaves B, C, and inserting at 1 gives B, A, C.
    QListWidgetItem* Item = ListBox1->takeItem(Index);
    ListBox1->insertItem(Target, Item);
    ListBox1->setCurrentRow(Target);
    ListBox1Click();
}

void TListFrm::UpBtnClick() { MoveSelected(-1); }
void TListFrm::DownBtnClick() { MoveSelected(1); }

int TListFrm::PasteText(const QString& Text)
{
    // Accepted lines gather here and the list stays untouched until the end. A refused name stops
    // the paste but keeps the lines before it: with a valid, unused name A, "A=1", "A=2", "B=3"
    // adds just "A=1".
    QStringList Added;
    // The names taken so far, for the variables check: the list's lines and the pasted ones.
    QSet<QString> Names;
    if (IsVariables)
        for (const QString& Line : Lines())
            Names.insert(NameKey(VariableLineName(Line)));
    auto AddLine = [&](const QString& Line) {
        if (!IsVariables) {
            Added << Line.trimmed();
            return true;
        }
        const QString Name = NamePart(Line);
        const QString Key = NameKey(Name);
        // The name is checked without other lines, as the set of keys covers duplicates, both
        // against the list and within the pasted text. This spares a pass over the whole list for
        // each line.
        if (!IsValidNewVariableName(Name, {}) || Names.contains(Key)) {
            ShowPrompt(Format(GetLangStrDef(179, QStringLiteral("Invalid variable name: %s")), {Name}), MB_OK,
                       MB_ICONERROR, 0, QStringLiteral("rvariables"));
            return false;
        }
        Names.insert(Key);
        // Stored as pasted. The upper-cased name serves the check and is not written into the
        // line.
        Added << Line;
        return true;
    };
    // Lines end at CR LF, LF or CR. After each break the rest is trimmed, so blank lines and the
    // blanks that start a line go; the text after the last break is added when not empty.
    qsizetype Pos = 0;
    qsizetype End = Text.size();
    bool Cut = false;
    bool Stopped = false;
    for (;;) {
        qsizetype Break = -1;
        for (qsizetype I = Pos; I < End; ++I)
            if (Text[I] == u'\r' || Text[I] == u'\n') {
                Break = I;
                break;
            }
        if (Break < 0)
            break;
        if (!AddLine(Text.mid(Pos, Break - Pos))) {
            Stopped = true;
            break;
        }
        Pos = Break + 1;
        // CR LF counts as one break, so its LF must be skipped along with the CR.
        if (Text[Break] == u'\r' && Pos < Text.size() && Text[Pos] == u'\n')
            ++Pos;
        // Trailing blanks are cut once, at the first break. For "A", CR LF, "B", CR LF, CR LF, End
        // drops from 8 to 4, so B is the last line and no empty ones follow. End may fall behind
        // Pos, which ends the scan.
        if (!Cut) {
            Cut = true;
            while (End > 0 && Text[End - 1].isSpace())
                --End;
        }
        while (Pos < End && Text[Pos].isSpace())
            ++Pos;
    }
    if (!Stopped && Pos < End) {
        const QString Last = Text.mid(Pos, End - Pos).trimmed();
        if (!Last.isEmpty())
            AddLine(Last);
    }
    // The list takes the lines in one batch.
    if (!Added.isEmpty()) {
        ListBox1->setUpdatesEnabled(false);
        ListBox1->addItems(Added);
        ListBox1->setUpdatesEnabled(true);
        // Selects the first line of the whole list, not the first pasted one. Row 0 may already be
        // current and send no signal, hence the direct call after it.
        ListBox1->setCurrentRow(0);
        ListBox1Click();
    }
    // Shown for a count of zero too, and after the message about an invalid name.
    ShowPrompt(Format(GetLangStrDef(95, QStringLiteral("Lines added: %d")), {int(Added.size())}), MB_OK,
               MB_ICONINFORMATION);
    return int(Added.size());
}

void TListFrm::AddFieldBtnClick()
{
    const QMimeData* Data = QApplication::clipboard()->mimeData();
    // A clipboard without text is ignored silently, with no count message.
    if (!Data || !Data->hasText())
        return;
    PasteText(Data->text());
}

void TListFrm::CopyBtnClick()
{
    CopyStringsToClipboard(Lines());
}

void TListFrm::ListBox1KeyDown(QKeyEvent* Event, bool& Handled)
{
    Handled = false;
    if (!FExpanded)
        return;
    // Dropping the keypad flag makes the keypad's Insert and Delete work as well. The exact
    // comparisons below leave combinations such as Shift+Delete to the list box.
    const Qt::KeyboardModifiers Mods = Event->modifiers() & ~Qt::KeypadModifier;
    if (Event->key() == Qt::Key_Insert && Mods == Qt::NoModifier) {
        Handled = true;
        ChangeItem(QString());
    } else if (Event->key() == Qt::Key_Insert && Mods == Qt::ControlModifier) {
        Handled = true;
        AddFieldBtnClick();
    } else if (Event->key() == Qt::Key_Delete && Mods == Qt::NoModifier && DelBtn->isEnabled()) {
        Handled = true;
        DelBtnClick();
    }
}

bool TListFrm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == ListBox1 && Event->type() == QEvent::KeyPress) {
        bool Handled = false;
        ListBox1KeyDown(static_cast<QKeyEvent*>(Event), Handled);
        // Returning true keeps a handled key from reaching the list box.
        if (Handled)
            return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

bool ShowListEditor(QWidget* Owner, const QString& Caption, const QString& LabelText, bool Expanded,
                    QStringList& Strings)
{
    TListFrm Frm(Owner);
    // Must come before CenterOnParentForm, as it changes the height of the form.
    Frm.SetExpanded(Expanded);
    Frm.setWindowTitle(Caption);
    Frm.Label1->setText(LabelText);
    if (!Strings.isEmpty())
        Frm.SetLines(Strings);
    // Comes after the filling, so OK starts disabled whatever that did, and waits for a row to be
    // chosen or an edit made.
    Frm.OKBtn->setEnabled(false);
    CenterOnParentForm(&Frm);
    if (Frm.exec() != QDialog::Accepted)
        return false;
    Strings = Frm.Lines();
    return true;
}
