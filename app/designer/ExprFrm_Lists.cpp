// The expression builder's lists (functions, data set fields, query parameters, variables), how
// their items are measured and drawn, and how an item or an operator is inserted at the caret.
#include "ExprFrm.h"

#include "KMReport.h"
#include "KMReport_Routines.h"
#include "KMSQLParser.h"
#include "KMTblUtils.h"
#include "kmCalculator.h"
#include "kmDBDataSet.h"
#include "kmPreviewHost.h"
#include "kmSynEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTabBar>

namespace {

// Rows are told apart by their text alone: an item with exactly this text is measured low, drawn
// as a dotted line and refused by InsertItem.
const QString Separator = QStringLiteral("---");
// A field or parameter row is one string: the name, this gap, then the type. Drawing and insertion
// get the name back by cutting at the first gap, so the filling code and the readers must use the
// same constant.
const QString NameTypeGap = QStringLiteral(" : ");

// The functions whose field-name argument the caret is put into after an insertion.
const QStringList TakesFieldName{
    QStringLiteral("dataset_sum("),       QStringLiteral("dataset_sum_ex("),  QStringLiteral("dataset_min("),
    QStringLiteral("dataset_min_ex("),    QStringLiteral("dataset_max("),     QStringLiteral("dataset_max_ex("),
    QStringLiteral("dataset_avg("),       QStringLiteral("dataset_avg_ex("),  QStringLiteral("dataset_count("),
    QStringLiteral("dataset_count_ex("),  QStringLiteral("dataset_field_val("),
    QStringLiteral("dataset_field_hex_val("), QStringLiteral("dataset_field_is_null("), QStringLiteral("dataset_nvl(")};
// Lower case and ending in the bracket, like the list above, because InsertItem compares by prefix
// with the lowered text. The bracket keeps "dataset_sum(" from also matching "dataset_sum_ex(".
const QString ParamValCall = QStringLiteral("dataset_param_val(");

// The types whose size is shown in brackets after the type name in the field list.
bool IsStringType(TFieldType T) { return T == ftString || T == ftFixedChar || T == ftWideString; }

} // namespace

// --- The list control ---------------------------------------------------------------------------

class TExprItemDelegate : public QStyledItemDelegate {
public:
    TExprItemDelegate(TExprFrm* Form, QObject* Parent) : QStyledItemDelegate(Parent), FForm(Form) {}
    // The height comes from the form, since only it knows which row is a separator; the width is
    // just what the view offers.
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        return {Option.rect.width(), FForm->MeasureItem(Index.row())};
    }
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        // DrawItem changes pen and font and does not restore them, so the state is saved here for
        // the rows painted next.
        Painter->save();
        FForm->DrawItem(*Painter, Index.row(), Option.rect, Option.state & QStyle::State_Selected);
        Painter->restore();
    }

private:
    TExprFrm* FForm;
};

TExprItemList::TExprItemList(QWidget* Parent) : QListWidget(Parent)
{
    // With uniform sizes the view would measure one row and use its height for the rest, and the
    // low separators would get lost.
    setUniformItemSizes(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void TExprItemList::keyPressEvent(QKeyEvent* Event)
{
    // A key event arrives accepted, so it is set to ignored first; only a handler that accepts it
    // explicitly keeps the key from the list. Otherwise the usual navigation of QListWidget
    // follows.
    if (OnKeyDown) {
        Event->ignore();
        OnKeyDown(Event);
        if (Event->isAccepted())
            return;
    }
    QListWidget::keyPressEvent(Event);
}

void TExprItemList::focusInEvent(QFocusEvent* Event)
{
    // The base class runs first, so the list has finished its own focus handling when the callback
    // is called.
    QListWidget::focusInEvent(Event);
    if (OnEnter)
        OnEnter();
}

void TExprItemList::focusOutEvent(QFocusEvent* Event)
{
    QListWidget::focusOutEvent(Event);
    if (OnExit)
        OnExit();
}

// --- Catalogue and filling ----------------------------------------------------------------------

QStringList TExprFrm::FunctionCatalogue()
{
    // Each string is one group and "|" parts its entries, so an entry must not contain that
    // character. An entry with a bracket has its arguments replaced by defaults on insertion; one
    // without, such as "date", is inserted as it stands.
    static const QStringList Groups{
        QStringLiteral("dataset_row_number(StepNo, GroupLevel)|dataset_group_number(StepNo, GroupLevel)|"
                       "dataset_field_val(StepNo, FieldName/FieldIndex)|dataset_field_hex_val(StepNo, FieldName/FieldIndex)|"
                       "dataset_field_is_null(StepNo, FieldName/FieldIndex)|dataset_nvl(StepNo, FieldName/FieldIndex, SubstVal)|"
                       "dataset_field_exists(StepNo, FieldName)|dataset_param_val(StepNo, ParamName)|query_res(StepNo, SqlText)"),
        QStringLiteral("dataset_row_count(StepNo, GroupLevel)|dataset_min(StepNo, GroupLevel, FieldName)|"
                       "dataset_max(StepNo, GroupLevel, FieldName)|dataset_sum(StepNo, GroupLevel, FieldName)|"
                       "dataset_count(StepNo, GroupLevel, FieldName)|dataset_avg(StepNo, GroupLevel, FieldName)"),
        QStringLiteral("dataset_row_count_ex(StepNo, GroupLevel, Condition)|"
                       "dataset_min_ex(StepNo, GroupLevel, FieldName, Condition)|"
                       "dataset_max_ex(StepNo, GroupLevel, FieldName, Condition)|"
                       "dataset_sum_ex(StepNo, GroupLevel, FieldName, Condition)|"
                       "dataset_count_ex(StepNo, GroupLevel, FieldName, Condition)|"
                       "dataset_avg_ex(StepNo, GroupLevel, FieldName, Condition)"),
        QStringLiteral("abs(x)|frac(x)|int(x)|round(x)|sqrt(x)|power(x, y)|exp(x)|ln(x)|cos(x)|sin(x)|tan(x)|atan(x)"),
        QStringLiteral("date|time|add_date_time(x, y)|compare_date_time(Date1, Date2)|date_time_diff(Date1, Date2)|"
                       "format_date_time(x, Mask)"),
        QStringLiteral("file_created(FileName)|file_last_modified(FileName)|file_last_accessed(FileName)|"
                       "file_size(FileName)|file_version(FileName)|extract_file_ext(FileName)|extract_file_name(FileName)|"
                       "extract_file_dir(FileName)|extract_file_path(FileName)|file_exists(FileName)|dir_exists(DirName)"),
        QStringLiteral("to_number(x)|to_string(x)|format_float(x, Mask)|lpad(Str, Count, Char)|rpad(Str, Count, Char)|"
                       "iif(Condition, x, y)|upper(Str)|lower(Str)|capitalize(Str)|pretty(Str)|length(Str)|"
                       "pos(SubStr, Str)|substr(Str, Index, Count)|substr_count(Str, SubStr)|trim(Str)|trim_left(Str)|"
                       "trim_right(Str)|string_replace(Str, SubStr, NewSubStr)|concat(Str1, Str2)|rgb(Red, Green, Blue)|"
                       "ordinal_number(x, Language, Case, Gender)|quantitative_numeral(x, Language, Case, Gender)|"
                       "number_to_words(x, Language, Options)|char(x)"),
        QStringLiteral("report_database_name|report_dataset_name|report_description|report_author|report_changed_by|"
                       "report_file_name|page_number|page_count|page_height|page_width|page_left_margin|"
                       "page_right_margin|page_top_margin|page_bottom_margin|internal_property(PropertyName)")};
    QStringList L;
    for (const QString& G : Groups) {
        // The separator goes in before each group but the first, so the eight groups give seven
        // separators and none at either end of the list.
        if (!L.isEmpty())
            L << Separator;
        L << G.split(QLatin1Char('|'));
    }
    return L;
}

int TExprFrm::ActivePage() const { return Pages->currentIndex(); }

void TExprFrm::SetActivePage(int Index, bool FocusList)
{
    // FTabClicked holds the wish for focus while the tab changes and is cleared at the end.
    // QTabBar signals a change only when the index differs, so the page already shown is refilled
    // by a direct call.
    FTabClicked = FocusList;
    if (Pages->currentIndex() == Index)
        PagesChange(FocusList);
    else
        Pages->setCurrentIndex(Index);
    FTabClicked = false;
}

void TExprFrm::PagesChange(bool FocusList)
{
    // QListWidget comes with a delegate of its own, so a null test would not do; the cast finds
    // out whether ours is installed. It is created once, on the first filling, and belongs to the
    // list.
    if (!ItemList->itemDelegate() || !dynamic_cast<TExprItemDelegate*>(ItemList->itemDelegate()))
        ItemList->setItemDelegate(new TExprItemDelegate(this, ItemList));
    ItemList->clear();
    // Marks the width of the name column as unknown. It depends on the items, so the next painting
    // of a field or parameter row measures it again; without this the old page's width would stay.
    FNameColumn = -1;
    switch (Pages->currentIndex()) {
    case 1: FillFieldList(); break;
    case 2: FillParamList(); break;
    case 3: FillVariableList(); break;
    default: FillFunctionList(); break;
    }
    if (FocusList)
        ItemList->setFocus();
    // InsertItem needs a current and selected item, so a filled page starts with its first row
    // chosen.
    if (ItemList->count() > 0)
        ItemList->setCurrentRow(0);
}

void TExprFrm::FillFunctionList() { ItemList->addItems(FunctionCatalogue()); }

void TExprFrm::FillFieldList()
{
    // These three kinds have fields known from the kind alone, so they can be listed without a
    // data set. For other kinds a missing data set leaves the page empty.
    const bool FixedKind = DataSourceType == rdstFileSystem || DataSourceType == rdstTextFile || DataSourceType == rdstList;
    if (!FixedKind && !DS)
        return;
    QStringList Names;
    if (DS)
        Names = DS->GetFieldNames();
    else
        GetReportDataSourceFieldNames(Names, DataSourceType);
    QStringList Items;
    Items.reserve(Names.size());
    for (const QString& Name : Names) {
        TFieldType T = ftUnknown;
        qint32 Size = 0;
        // For the fixed kinds type and size come from the kind even when DS supplied the names.
        // Otherwise the field definition is asked, and a name without one keeps ftUnknown and size
        // 0.
        if (FixedKind) {
            T = GetReportDataSourceFieldType(Name, DataSourceType);
            Size = GetReportDataSourceFieldSize(Name, DataSourceType);
        } else {
            const int I = IndexOfFieldDef(DS, Name);
            if (I >= 0) {
                T = DS->FieldDefs().Items(I).DataType();
                Size = DS->FieldDefs().Items(I).Size();
            }
        }
        QString S = Name + NameTypeGap + FieldTypeToStr(T);
        // A string field of size 30 gets "(30)" after its type; other types show no size.
        if (IsStringType(T))
            S += QLatin1Char('(') + QString::number(Size) + QLatin1Char(')');
        Items << S;
    }
    // Holds back repainting until the whole batch is in.
    ItemList->setUpdatesEnabled(false);
    ItemList->addItems(Items);
    ItemList->setUpdatesEnabled(true);
}

void TExprFrm::AddParamItem(const QString& Name, const QString& TypeName)
{
    ItemList->addItem(Name + NameTypeGap + TypeName);
}

void TExprFrm::FillParamList()
{
    // The sources are tried in order: the data set, the report's parameter list, the report's SQL
    // text. A given data set settles the matter: if it is no TKMQuery the page stays empty and the
    // report is not asked.
    if (DS) {
        if (auto* Q = qobject_cast<TKMQuery*>(DS)) {
            for (int I = 0; I < Q->Params().Count(); ++I)
                AddParamItem(Q->Params()[I].Name(), FieldTypeToStr(Q->Params()[I].DataType()));
        }
        return;
    }
    if (!MainReport)
        return;
    TkmParamList* Params = MainReport->DataOptions()->ParamList();
    // An empty parameter list does not end the search; the names are then taken from the SQL text.
    if (Params && Params->Count() > 0) {
        for (int I = 0; I < Params->Count(); ++I)
            AddParamItem(Params->Items(I)->Name(), FieldTypeToStr(Params->Items(I)->DataType()));
        return;
    }
    const QString Sql = MainReport->DataOptions()->DatasetText();
    if (Sql.trimmed().isEmpty())
        return;
    try {
        // The text is split completely before the first item is added, so a failure in the
        // tokenizer leaves no partial list. Tokens of type 6 are listed without their first
        // character, and one that consists of that character alone is skipped. The text tells no
        // data type, hence "Unknown".
        const TSQLTokens Tokens = TokenizeSQL(Sql, ddBdeStd, 6, true, false, false, 0);
        for (const TSQLToken& T : Tokens)
            if (T.TokenType == 6 && T.TokenString.size() > 1)
                AddParamItem(T.TokenString.mid(1), QStringLiteral("Unknown"));
    } catch (...) {
        // A text the tokenizer cannot read lists no parameters.
    }
}

void TExprFrm::FillVariableList()
{
    // These five names are offered for a print script only; the report's own variables follow for
    // every expression type.
    if (ExprType == etyReportOnPrint)
        ItemList->addItems({QStringLiteral("LEFT"), QStringLiteral("TOP"), QStringLiteral("HEIGHT"), QStringLiteral("WIDTH"),
                            QStringLiteral("VISIBLE")});
    // A variable is kept as a line "name=value" and only the part before the first "=" is listed:
    // "Total=5" becomes "VARIABLES.Total", ready for insertion without further change.
    if (MainReport)
        for (const QString& Line : MainReport->Variables())
            ItemList->addItem(QStringLiteral("VARIABLES.") + Line.section(QLatin1Char('='), 0, 0));
}

// --- Measuring and drawing ----------------------------------------------------------------------

qint32 TExprFrm::MeasureItem(qint32 Index) const
{
    const QListWidgetItem* It = ItemList->item(Index);
    // A separator is 7 pixels high; other rows, and an index without an item, take the font's
    // height plus 4.
    if (It && It->text() == Separator)
        return 7;
    return QFontMetrics(ItemList->font()).height() + 4;
}

void TExprFrm::DrawItem(QPainter& Canvas, qint32 Index, const QRect& ItemRect, bool Selected) const
{
    const QListWidgetItem* It = ItemList->item(Index);
    if (!It)
        return;
    const QString S = It->text();
    const QPalette& Pal = ItemList->palette();
    const QColor Back = Selected ? Pal.color(QPalette::Highlight) : Pal.color(QPalette::Base);
    const QColor Fore = Selected ? Pal.color(QPalette::HighlightedText) : Pal.color(QPalette::Text);
    QFont Regular = ItemList->font();
    QFont Bold = Regular;
    Bold.setBold(true);
    QRect R = ItemRect;
    const int Tab = Pages->currentIndex();
    if (Tab == 0 || Tab == 3) {
        // A separator gets no background, so it looks the same when it is the selected row.
        if (S != Separator)
            Canvas.fillRect(R, Back);
        R.setLeft(R.left() + 2);
        if (S == Separator) {
            QPen Pen(Pal.color(QPalette::Disabled, QPalette::Text));
            Pen.setStyle(Qt::DotLine);
            Canvas.setPen(Pen);
            const int Y = (R.top() + R.bottom()) / 2;
            // The line ends at two thirds of the row: with a right edge of 299 it stops at 198.
            Canvas.drawLine(R.left(), Y, (R.right() / 3) * 2, Y);
            return;
        }
        Canvas.setPen(Fore);
        if (Tab == 3) {
            Canvas.setFont(Bold);
            Canvas.drawText(R, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, S);
            return;
        }
        R.adjust(2, 1, 0, 0);
        // The name is bold and the arguments are regular: "round(x)" is drawn as "round" and
        // "(x)", while "date" is bold throughout.
        const int Paren = S.indexOf(QLatin1Char('('));
        const QString Name = Paren < 0 ? S : S.left(Paren);
        Canvas.setFont(Bold);
        Canvas.drawText(R, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Name);
        if (Paren >= 0) {
            // The name has to be measured in the bold font it was drawn with; the regular width
            // would usually be smaller and the arguments would run into the name.
            const int W = QFontMetrics(Bold).horizontalAdvance(Name);
            Canvas.setFont(Regular);
            Canvas.drawText(R.adjusted(W + 1, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                            S.mid(Paren));
        }
        return;
    }
    // Fields and parameters: names in a bold column, types after the widest name.
    if (FNameColumn < 0) {
        // Measured at the first painting after a filling and then kept, so the items are not
        // measured again for each row. The cast is needed because painting is const.
        const QFontMetrics M(Bold);
        qint32 W = 0;
        for (int I = 0; I < ItemList->count(); ++I)
            W = qMax(W, M.horizontalAdvance(ItemList->item(I)->text().section(NameTypeGap, 0, 0)));
        const_cast<TExprFrm*>(this)->FNameColumn = W;
    }
    Canvas.fillRect(R, Back);
    const int Gap = S.indexOf(NameTypeGap);
    if (Gap < 0)
        return;
    Canvas.setPen(Fore);
    Canvas.setFont(Bold);
    const QString Name = S.left(Gap);
    Canvas.drawText(R.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Name);
    // Types line up behind the widest name unless that leaves them less than 20 pixels; then each
    // type follows its own name. In a list 200 wide, a column of 120 puts the types at 122, while
    // one of 190 gives up the alignment.
    const int X = FNameColumn > ItemList->viewport()->width() - 20 ? QFontMetrics(Bold).horizontalAdvance(Name) + 2
                                                                   : FNameColumn + 2;
    Canvas.setFont(Regular);
    Canvas.drawText(R.adjusted(X, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, S.mid(Gap));
}

// --- Insertion ----------------------------------------------------------------------------------

QString TExprFrm::FunctionDefaultCall(const QString& Item) const
{
    const QString Name = Item.left(Item.indexOf(QLatin1Char('(')));
    // The report must be declared before the calculator: the callback refers to it, and locals are
    // destroyed in reverse order, so it outlives its user.
    TKMReport Report;
    TKmCalculator Calc;
    Calc.SetExternalFunctions(ReportFunctionNames);
    Calc.OnGetFunctionParamCount = [&Report](TKmCalculator* Sender, const QString& FunctionName, qint32& Count,
                                             TFunctionParamDefs& Defs) {
        Report.GetFunctionParamCount(Sender, FunctionName, Count, Defs);
    };
    TFunctionParamDefs Defs;
    const qint32 N = Calc.GetFunctionParamCount(Name, Defs);
    // With no parameters, or more than 19, the catalogue text is inserted with its argument names
    // unchanged.
    if (N < 1 || N > 19)
        return Item;
    QStringList Args;
    for (qint32 I = 0; I < N; ++I) {
        // Where fewer definitions than parameters come back, a default-built one fills the place.
        // String defaults are quoted, others go in as they are: defaults 1 and 2 turn "power(x,
        // y)" into "power(1, 2)".
        const TFunctionParamDef D = I < Defs.size() ? Defs[I] : TFunctionParamDef{};
        Args << (D.ParamType == fptString ? QuoteStringLiteral(D.DefaultValue) : D.DefaultValue);
    }
    return Name + QLatin1Char('(') + Args.join(QStringLiteral(", ")) + QLatin1Char(')');
}

void TExprFrm::InsertItem(const QString& Text)
{
    QString S = Text;
    const bool FromList = S.isEmpty();
    const int Tab = Pages->currentIndex();
    if (FromList) {
        QListWidgetItem* It = ItemList->currentItem();
        // A row can be current without being selected; nothing is inserted then.
        if (!It || !It->isSelected())
            return;
        S = It->text();
    }
    if (S.isEmpty() || S == Separator)
        return;
    // Only this copy loses its trailing blanks, the editor keeps them. The length L bounds the
    // index reads below, so a caret standing in the trimmed tail counts as outside the text.
    QString Cur = Edit1->Text();
    while (!Cur.isEmpty() && (Cur.back() == QLatin1Char(' ') || Cur.back() == QLatin1Char('\r') ||
                              Cur.back() == QLatin1Char('\n') || Cur.back() == QLatin1Char('\t')))
        Cur.chop(1);
    const qint32 L = qint32(Cur.size());
    const qint32 P = qMax(0, Edit1->SelStart());
    const qint32 SelEnd = qMax(P, Edit1->SelEnd());
    bool Bare = false;
    if (FromList && (Tab == 1 || Tab == 2)) {
        const QString Name = S.section(NameTypeGap, 0, 0);
        // Looks at the characters on both sides of the selection. In "f(1, '')" with the caret at
        // 6, positions 5 and 6 hold the quotes, so the bare name is inserted between them. A
        // selected name between quotes is replaced in the same way.
        if (!Cur.isEmpty() && P > 0 && P < L && Cur[P - 1] == QLatin1Char('\'') && SelEnd < L &&
            Cur[SelEnd] == QLatin1Char('\'')) {
            // The caret stands inside a quoted argument: the name goes in as the string's
            // content, its quotes doubled.
            S = Name;
            S.replace(QLatin1Char('\''), QStringLiteral("''"));
            Bare = true;
        } else {
            // Outside quotes the name becomes a whole call for step 1, such as
            // "dataset_field_val(1, 'CITY')".
            S = (Tab == 1 ? QStringLiteral("dataset_field_val(1, ") : QStringLiteral("dataset_param_val(1, ")) +
                QuoteStringLiteral(Name) + QLatin1Char(')');
        }
    }
    if (FromList && Tab == 0 && S.contains(QLatin1Char('(')))
        S = FunctionDefaultCall(S);
    // Parts the new text from what stands before it, unless a blank or line break is already
    // there. P must lie within the trimmed text for the read of P - 1; at positions 0 and 1 no
    // blank is added.
    if (!Bare && !S.startsWith(QLatin1Char(' ')) && L > 0 && P >= 2 && P <= L) {
        const QChar C = Cur[P - 1];
        if (C != QLatin1Char(' ') && C != QLatin1Char('\r') && C != QLatin1Char('\n'))
            S.prepend(QLatin1Char(' '));
    }
    Edit1->SetSelText(S);
    // The caret goes behind the first bracket, counted in S with any added blank: " abs(0)"
    // inserted at 2 has its bracket at 4, so the caret lands on 7.
    const int Paren = S.indexOf(QLatin1Char('('));
    if (Paren >= 0)
        Edit1->SetSelStart(P + Paren + 1);
    Edit1->setFocus();
    if (Tab == 0 && DS && DS->Active()) {
        // Trimmed because a blank may have been put in front, which would defeat the prefix tests.
        const QString Lead = S.trimmed().toLower();
        const bool Param = Lead.startsWith(ParamValCall);
        bool Field = false;
        for (const QString& F : TakesFieldName)
            Field = Field || Lead.startsWith(F);
        if (Field || Param) {
            const qint32 Caret = Edit1->SelStart();
            // The search starts at the caret, so empty quotes earlier in the text are not taken.
            // After "dataset_field_val(1, '')" inserted at 0, the caret is at 18, the quotes are
            // found 3 further on, K is 4 and the caret moves to 22, between them. K is 0 when
            // there are none.
            const qint32 K = qint32(Edit1->Text().mid(Caret).indexOf(QStringLiteral("''"))) + 1;
            if (K > 0) {
                Edit1->SetSelStart(Caret + K);
            } else {
                // Without empty quotes the first character of the arguments is selected instead,
                // ready to be typed over.
                Edit1->SetSelStart(Caret);
                Edit1->SetSelEnd(Caret + 1);
            }
            // Shows the names that fit the argument but leaves the focus in the editor. With the
            // caret between the quotes, the next item chosen there takes the bare-name path above.
            SetActivePage(Param ? 2 : 1, false);
        }
    }
    Edit1Change();
}
