/*
 * Lets the user choose a font by family, style and size, with strike-out and underline boxes and a
 * sample, either as a widget or through a modal dialog. The family decides which styles and sizes
 * are on offer, so a change of family refills the other two lists and then looks for the nearest
 * old choice in them. The lists and boxes hold the state: CurrentFont builds its result from them,
 * and the changes end in UpdateSample, which redraws the sample and emits CurrentFontChanged.
 * FFaces and FStyles run parallel to the rows of their lists and must be filled in step with them.
 * FUpdating holds back the handlers while SetCurrentFont sets several fields at once.
 */
#include "kmFontChooser.h"

#include "KMCtrl_Combos.h"
#include "kmLang.h"
#include "kmRtlFormat.h"

#include <QCheckBox>
#include <QCollator>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// A weight as one of the nine named steps (100 thin .. 900 black).
int WeightStep(int Weight) { return std::clamp((Weight + 50) / 100 * 100, 100, 900); }

// The sizes offered for outline faces.
const int StandardSizes[] = {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

} // namespace

QString TkmFontChooser::StyleName(int Weight, bool Italic)
{
    // The weight is rounded to the nearest hundred and kept within 100 to 900: 449 gives 400, 450
    // gives 500 and 1000 gives 900. With 400 and 700 answered first, the default branch of the
    // switch is reached by 900 alone.
    const int W = WeightStep(Weight);
    if (W == 400)
        return Italic ? GetLangStrDef(61511, QStringLiteral("Italic")) : GetLangStrDef(61510, QStringLiteral("Regular"));
    if (W == 700)
        return Italic ? GetLangStrDef(61513, QStringLiteral("Bold Italic")) : GetLangStrDef(61512, QStringLiteral("Bold"));
    QString Name;
    switch (W) {
    case 100: Name = GetLangStrDef(61514, QStringLiteral("Thin")); break;
    case 200: Name = GetLangStrDef(61515, QStringLiteral("Extra Light")); break;
    case 300: Name = GetLangStrDef(61516, QStringLiteral("Light")); break;
    case 500: Name = GetLangStrDef(61517, QStringLiteral("Medium")); break;
    case 600: Name = GetLangStrDef(61518, QStringLiteral("Semi Bold")); break;
    case 800: Name = GetLangStrDef(61519, QStringLiteral("Extra Bold")); break;
    default: Name = GetLangStrDef(61520, QStringLiteral("Black")); break;
    }
    // The slanted names are built from a pattern, so a translation can put its word before or
    // after the weight: 300 with Italic gives "Light Italic" by default.
    return Italic ? Format(GetLangStrDef(61521, QStringLiteral("%s Italic")), {Name}) : Name;
}

TkmFontChooser::TkmFontChooser(QWidget* Parent, bool MonospacedOnly)
    : QWidget(Parent)
{
    setObjectName(QStringLiteral("FontChooser"));
    auto* G = new QGridLayout(this);
    G->setContentsMargins(0, 0, 0, 0);
    // Builds one column and stores its three widgets in the members passed by reference. The lists
    // take focus by click only, so Tab goes from field to field, and the event filter on the field
    // lets the arrow keys reach the list.
    auto Column = [&](int Col, QLabel*& Label, QLineEdit*& Edit, QListWidget*& List, qint32 Caption, const char* Name) {
        Label = new QLabel(GetLangStr(Caption), this);
        Edit = new QLineEdit(this);
        Edit->setObjectName(QLatin1String(Name) + QStringLiteral("Edit"));
        List = new QListWidget(this);
        List->setObjectName(QLatin1String(Name) + QStringLiteral("List"));
        List->setFocusPolicy(Qt::ClickFocus);
        List->setSelectionMode(QAbstractItemView::SingleSelection);
        Label->setBuddy(Edit);
        Edit->installEventFilter(this);
        G->addWidget(Label, 0, Col);
        G->addWidget(Edit, 1, Col);
        G->addWidget(List, 2, Col);
    };
    Column(0, FamilyLabel, FamilyEdit, FamilyList, 61500, "Family");
    Column(1, StyleLabel, StyleEdit, StyleList, 61501, "Style");
    Column(2, SizeLabel, SizeEdit, SizeList, 61502, "Size");
    // A style is picked from its list only; its field shows the name.
    StyleEdit->setReadOnly(true);
    // The validator still lets the field be empty or hold 0 while the user types, so CurrentFont
    // has to cope with both.
    SizeEdit->setValidator(new QIntValidator(1, 999, SizeEdit));
    const QFontMetrics M(font());
    FamilyList->setMinimumWidth(M.horizontalAdvance(QLatin1Char('W')) * 14);
    // Nine entries show in each list.
    for (QListWidget* List : {FamilyList, StyleList, SizeList})
        List->setMinimumHeight(M.lineSpacing() * 9 + 2 * List->frameWidth() + 4);
    SizeList->setMaximumWidth(M.horizontalAdvance(QStringLiteral("0000")) + 40);
    SizeEdit->setMaximumWidth(SizeList->maximumWidth());
    G->setColumnStretch(0, 3);
    G->setColumnStretch(1, 2);
    G->setRowStretch(2, 1);

    EffectsBox = new QGroupBox(GetLangStr(61503), this);
    auto* E = new QVBoxLayout(EffectsBox);
    StrikeOutCheck = new QCheckBox(GetLangStr(61504), EffectsBox);
    StrikeOutCheck->setObjectName(QStringLiteral("StrikeOutCheck"));
    UnderlineCheck = new QCheckBox(GetLangStr(61505), EffectsBox);
    UnderlineCheck->setObjectName(QStringLiteral("UnderlineCheck"));
    E->addWidget(StrikeOutCheck);
    E->addWidget(UnderlineCheck);
    E->addStretch(1);
    SampleBox = new QGroupBox(GetLangStr(61506), this);
    auto* S = new QVBoxLayout(SampleBox);
    Sample = new QLabel(GetLangStr(61507), SampleBox);
    Sample->setObjectName(QStringLiteral("Sample"));
    Sample->setAlignment(Qt::AlignCenter);
    // A large size is cut off by the box rather than growing the dialog.
    Sample->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    Sample->setMinimumHeight(M.height() * 4);
    S->addWidget(Sample);
    G->addWidget(EffectsBox, 3, 0);
    G->addWidget(SampleBox, 3, 1, 1, 2);

    // The families are filled in before the signals are connected, so no handler runs on a
    // half-built list.
    FillFamilies(MonospacedOnly);
    connect(FamilyList, &QListWidget::currentRowChanged, this, [this] { FamilyPicked(); });
    connect(StyleList, &QListWidget::currentRowChanged, this, [this] { StylePicked(); });
    connect(SizeList, &QListWidget::currentRowChanged, this, [this] { SizePicked(); });
    // textEdited fires for the user's typing only, not for setText, so the handlers can write to
    // the fields without calling themselves again. Code that sets SizeEdit must therefore call
    // SizeTyped itself where the list should follow.
    connect(FamilyEdit, &QLineEdit::textEdited, this, [this](const QString& T) { FamilyTyped(T); });
    connect(SizeEdit, &QLineEdit::textEdited, this, [this](const QString& T) { SizeTyped(T); });
    connect(StrikeOutCheck, &QCheckBox::toggled, this, [this] { UpdateSample(); });
    connect(UnderlineCheck, &QCheckBox::toggled, this, [this] { UpdateSample(); });
    if (FamilyList->count() > 0)
        FamilyList->setCurrentRow(0);
    SetCurrentFont(font());
}

void TkmFontChooser::FillFamilies(bool MonospacedOnly)
{
    QList<TInstalledFontFamily> Families = InstalledFontFamilies();
    QCollator Order;
    // The collator compares by the rules of the user's language, so accented names sort where a
    // reader expects them, not by character code.
    Order.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(Families.begin(), Families.end(), [&Order](const TInstalledFontFamily& A, const TInstalledFontFamily& B) {
        return Order.compare(A.Name, B.Name) < 0;
    });
    for (const TInstalledFontFamily& F : Families) {
        if (MonospacedOnly && !QFontDatabase::isFixedPitch(F.Face))
            continue;
        // Name and face are added together, and a skipped family adds neither, so row N of the
        // list belongs to FFaces[N]. Sorting or inserting in the list alone would break
        // CurrentFace.
        FamilyList->addItem(F.Name);
        FFaces.append(F.Face);
    }
}

QString TkmFontChooser::CurrentFace() const
{
    const int Row = FamilyList->currentRow();
    return Row >= 0 && Row < FFaces.size() ? FFaces[Row] : QString();
}

// Shows F in all the fields and announces it once. A family that is not in the list leaves the
// current one picked, or picks the first when there is none.
void TkmFontChooser::SetCurrentFont(const QFont& F)
{
    const QString Name = TKMFontCombo::FamilyName(F.family());
    int Row = -1;
    for (int I = 0; I < FamilyList->count() && Row < 0; ++I)
        if (FamilyList->item(I)->text().compare(Name, Qt::CaseInsensitive) == 0)
            Row = I;
    // While this is set, FamilyPicked and UpdateSample return at once. The styles are then fitted
    // to F below, not to the style that was picked before, and listeners see no half-set font.
    FUpdating = true;
    if (Row >= 0)
        FamilyList->setCurrentRow(Row);
    else if (FamilyList->currentRow() < 0 && FamilyList->count() > 0)
        FamilyList->setCurrentRow(0);
    if (QListWidgetItem* It = FamilyList->currentItem()) {
        FamilyEdit->setText(It->text());
        FamilyList->scrollToItem(It, QAbstractItemView::PositionAtCenter);
    }
    FillStyles(F.weight(), F.style() != QFont::StyleNormal);
    FillSizes();
    // A font sized in pixels reports -1 as its point size; QFontInfo then gives the size in
    // points.
    const int Size = F.pointSize() > 0 ? F.pointSize() : QFontInfo(F).pointSize();
    SizeEdit->setText(QString::number(Size));
    SizeTyped(SizeEdit->text());
    {
        const QSignalBlocker B1(StrikeOutCheck), B2(UnderlineCheck);
        StrikeOutCheck->setChecked(F.strikeOut());
        UnderlineCheck->setChecked(F.underline());
    }
    // Must be cleared before the call below, which would otherwise return without drawing the
    // sample or emitting the signal.
    FUpdating = false;
    UpdateSample();
}

QFont TkmFontChooser::CurrentFont() const
{
    QFont F;
    if (QListWidgetItem* It = FamilyList->currentItem())
        F.setFamily(It->text());
    const int StyleRow = StyleList->currentRow();
    // Without a picked row the style falls back to upright 400.
    const TStyle St = StyleRow >= 0 && StyleRow < FStyles.size() ? FStyles[StyleRow] : TStyle{400, false};
    F.setWeight(QFont::Weight(St.Weight));
    F.setItalic(St.Italic);
    bool Ok = false;
    int Size = SizeEdit->text().toInt(&Ok);
    // An empty field or a 0 falls back to the picked list entry. When there is none either, Size
    // is 0 and the font keeps the default size of a new QFont.
    if (!Ok || Size <= 0)
        Size = SizeList->currentItem() ? SizeList->currentItem()->text().toInt() : 0;
    if (Size > 0)
        F.setPointSize(Size);
    F.setStrikeOut(StrikeOutCheck->isChecked());
    F.setUnderline(UnderlineCheck->isChecked());
    return F;
}

void TkmFontChooser::SetSampleColor(const QColor& C)
{
    QPalette P = Sample->palette();
    P.setColor(QPalette::WindowText, C);
    Sample->setPalette(P);
}

void TkmFontChooser::SetEffectsVisible(bool Visible) { EffectsBox->setVisible(Visible); }

void TkmFontChooser::FillStyles(int Weight, bool Italic)
{
    const QString Face = CurrentFace();
    // Regular, italic, bold and bold italic are always offered (the system slants or thickens a
    // family that lacks them); other weights when the family has them.
    QList<TStyle> Styles{{400, false}, {400, true}, {700, false}, {700, true}};
    if (!Face.isEmpty())
        for (const QString& S : QFontDatabase::styles(Face)) {
            const TStyle St{WeightStep(QFontDatabase::weight(Face, S)), QFontDatabase::italic(Face, S)};
            if (std::none_of(Styles.begin(), Styles.end(),
                             [&St](const TStyle& O) { return O.Weight == St.Weight && O.Italic == St.Italic; }))
                Styles.append(St);
        }
    // Sorted by weight, upright before italic. The search below relies on this order when two
    // styles score the same.
    std::sort(Styles.begin(), Styles.end(), [](const TStyle& A, const TStyle& B) {
        return A.Weight != B.Weight ? A.Weight < B.Weight : int(A.Italic) < int(B.Italic);
    });
    FStyles = Styles;
    // The style nearest to the wanted one: the same slant first, then the nearest weight.
    const int Want = WeightStep(Weight);
    int Best = 0;
    int BestScore = INT_MAX;
    for (int I = 0; I < FStyles.size(); ++I) {
        // The 10000 outweighs the largest weight difference, 800, so slant decides first. With
        // only the four basic styles, a wanted 600 italic scores 200 for 400 italic, 100 for 700
        // italic and 10100 for 700 upright, so Bold Italic wins. On a tie the strict comparison
        // keeps the lighter style.
        const int Score = (FStyles[I].Italic != Italic ? 10000 : 0) + std::abs(FStyles[I].Weight - Want);
        if (Score < BestScore) {
            BestScore = Score;
            Best = I;
        }
    }
    // Clearing and refilling would otherwise run StylePicked for passing rows. With the signals
    // blocked, the style field has to be set by hand below.
    const QSignalBlocker Block(StyleList);
    StyleList->clear();
    for (const TStyle& St : FStyles)
        StyleList->addItem(StyleName(St.Weight, St.Italic));
    StyleList->setCurrentRow(Best);
    StyleEdit->setText(StyleList->item(Best)->text());
}

void TkmFontChooser::FillSizes()
{
    const QString Face = CurrentFace();
    QList<int> Sizes;
    // A face that does not scale smoothly offers its own sizes; the standard list serves the
    // others, and also a face that reports no sizes.
    if (!Face.isEmpty() && !QFontDatabase::isSmoothlyScalable(Face))
        Sizes = QFontDatabase::pointSizes(Face);
    if (Sizes.isEmpty())
        Sizes = QList<int>(std::begin(StandardSizes), std::end(StandardSizes));
    const QSignalBlocker Block(SizeList);
    SizeList->clear();
    for (int S : Sizes)
        SizeList->addItem(QString::number(S));
    // Picks the entry that matches the size in the field again, since the refill lost it. The
    // blocker inside SizeTyped restores the state it found, so the list stays blocked until this
    // method ends.
    SizeTyped(SizeEdit->text());
}

void TkmFontChooser::FamilyPicked()
{
    if (FUpdating)
        return;
    // The style and size stay as near as the new family allows.
    const int Row = StyleList->currentRow();
    // Copied before FillStyles replaces FStyles. The fit starts from the style now picked: going
    // from a family with Black to one without it gives Bold, and going back keeps Bold.
    const TStyle St = Row >= 0 && Row < FStyles.size() ? FStyles[Row] : TStyle{400, false};
    if (QListWidgetItem* It = FamilyList->currentItem())
        if (!FTyping)
            FamilyEdit->setText(It->text());
    FillStyles(St.Weight, St.Italic);
    FillSizes();
    UpdateSample();
}

void TkmFontChooser::StylePicked()
{
    if (QListWidgetItem* It = StyleList->currentItem())
        StyleEdit->setText(It->text());
    UpdateSample();
}

void TkmFontChooser::SizePicked()
{
    if (QListWidgetItem* It = SizeList->currentItem())
        if (It->text() != SizeEdit->text())
            SizeEdit->setText(It->text());
    UpdateSample();
}

void TkmFontChooser::FamilyTyped(const QString& Text)
{
    // The first family that begins with the typed letters is picked; the field keeps the letters.
    if (Text.isEmpty())
        return;
    // The list is sorted, so the first match is the first in alphabetical order. Without a match
    // the earlier pick stays, and CurrentFont goes on using it whatever the field says.
    for (int I = 0; I < FamilyList->count(); ++I)
        if (FamilyList->item(I)->text().startsWith(Text, Qt::CaseInsensitive)) {
            // setCurrentRow runs FamilyPicked before it returns; the flag stops it from replacing
            // the typed letters with the full name.
            FTyping = true;
            FamilyList->setCurrentRow(I);
            FTyping = false;
            FamilyList->scrollToItem(FamilyList->item(I));
            return;
        }
}

void TkmFontChooser::SizeTyped(const QString& Text)
{
    // Keeps SizePicked from writing back into the field the user is typing in.
    const QSignalBlocker Block(SizeList);
    const QList<QListWidgetItem*> Same = SizeList->findItems(Text, Qt::MatchExactly);
    // A size outside the list, such as 13, is allowed: no entry is picked and CurrentFont reads
    // the number from the field.
    if (Same.isEmpty()) {
        SizeList->setCurrentRow(-1);
        SizeList->clearSelection();
    } else {
        SizeList->setCurrentItem(Same.first());
        SizeList->scrollToItem(Same.first());
    }
    UpdateSample();
}

void TkmFontChooser::UpdateSample()
{
    if (FUpdating)
        return;
    Sample->setFont(CurrentFont());
    emit CurrentFontChanged();
}

void TkmFontChooser::showEvent(QShowEvent* Event)
{
    QWidget::showEvent(Event);
    // The lists have their sizes now: the picked entries are brought into view.
    for (QListWidget* List : {FamilyList, StyleList, SizeList})
        if (QListWidgetItem* It = List->currentItem())
            List->scrollToItem(It, QAbstractItemView::PositionAtCenter);
}

bool TkmFontChooser::eventFilter(QObject* Watched, QEvent* Event)
{
    // Up, Down, Page Up and Page Down in a field move in the list below it.
    if (Event->type() == QEvent::KeyPress) {
        auto* K = static_cast<QKeyEvent*>(Event);
        QListWidget* List = Watched == FamilyEdit ? FamilyList
                            : Watched == StyleEdit ? StyleList
                            : Watched == SizeEdit  ? SizeList
                                                   : nullptr;
        if (List && (K->key() == Qt::Key_Up || K->key() == Qt::Key_Down || K->key() == Qt::Key_PageUp ||
                     K->key() == Qt::Key_PageDown)) {
            // A page is 8 entries, one less than the nine each list has room for at its minimum
            // height, so a page step can leave one known entry in view.
            const int Step = K->key() == Qt::Key_Up ? -1 : K->key() == Qt::Key_Down ? 1 : K->key() == Qt::Key_PageUp ? -8 : 8;
            if (List->count() > 0) {
                // With nothing picked the current row is -1, so Down and Up both lead to row 0 and
                // Page Down to row 7. At either end the row stays where it is.
                const int Row = std::clamp(List->currentRow() + Step, 0, int(List->count()) - 1);
                List->setCurrentRow(Row);
                // When the row does not change, no signal fires and the field would keep its typed
                // letters; this completes them to the full name.
                if (List == FamilyList)
                    FamilyEdit->setText(List->item(Row)->text());
                static_cast<QLineEdit*>(Watched)->selectAll();
            }
            // The key is used up even when the list is empty, so the field never handles it.
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

// Runs the chooser in a modal dialog. Cancel returns Initial unchanged; Ok may be null when the
// caller does not need to tell the two outcomes apart.
QFont TkmFontChooser::ChooseFont(bool* Ok, const QFont& Initial, QWidget* Parent, const QString& Caption,
                                 bool MonospacedOnly, bool Effects)
{
    QDialog Dlg(Parent);
    Dlg.setObjectName(QStringLiteral("FontChooserDialog"));
    Dlg.setWindowTitle(Caption);
    auto* L = new QVBoxLayout(&Dlg);
    auto* Chooser = new TkmFontChooser(&Dlg, MonospacedOnly);
    // Hiding the boxes does not clear them: they still take strike-out and underline from Initial,
    // and the result carries both on.
    Chooser->SetEffectsVisible(Effects);
    Chooser->SetCurrentFont(Initial);
    L->addWidget(Chooser, 1);
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &Dlg);
    Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    Buttons->button(QDialogButtonBox::Cancel)->setText(GetLangStr(1));
    QObject::connect(Buttons, &QDialogButtonBox::accepted, &Dlg, &QDialog::accept);
    QObject::connect(Buttons, &QDialogButtonBox::rejected, &Dlg, &QDialog::reject);
    L->addWidget(Buttons);
    const bool Accepted = Dlg.exec() == QDialog::Accepted;
    if (Ok)
        *Ok = Accepted;
    // The accepted font is built anew from the fields, so attributes of Initial that the chooser
    // does not show, such as letter spacing, are not carried over. It is read here because the
    // chooser is destroyed with the dialog on return.
    return Accepted ? Chooser->CurrentFont() : Initial;
}
