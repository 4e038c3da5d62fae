/*
 * Decides which property rows the inspector shows for the current selection and builds them in a
 * two-column grid. A row is known by a numeric code: the component type, or the class names of a
 * mixed selection, gives a list of codes, and each code gives a caption and a data text such as
 * "property-name/102". The rows are sorted by caption, the children of open groups are put below
 * their headers, and only then are the headers registered as expandable. The data text hangs on
 * the caption cell and is the way back from a row to its code. Which groups are open is kept in
 * Designer, so it outlasts a rebuild.
 */
#include "Insp.h"

#include "InspRows.h"
#include "kmLang.h"
#include "kmReportDesigner.h"
#include "kmRtlSettings.h"
#include "kmStringGrid.h"

#include <QCollator>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

QString InspRowDataText(const TkmStringGrid* Grid, qint32 Row)
{
    // A missing grid, a row out of range and a row without a data object all give an empty text,
    // so callers need no checks of their own.
    if (!Grid || Row < 0 || Row >= Grid->RowCount())
        return QString();
    const auto* D = qobject_cast<const TInspRowData*>(Grid->Objects(0, Row));
    return D ? D->Text : QString();
}

QString InspRowCodeText(const QString& RowData)
{
    // Cuts behind the first slash: "property-name/102" gives "102" and the header text
    // "property-font|+8/241" gives "241". Topics must therefore contain no slash.
    const qsizetype P = RowData.indexOf(QLatin1Char('/'));
    return P < 0 ? QString() : RowData.mid(P + 1);
}

qint32 InspRowCode(const QString& RowData)
{
    // An empty or non-numeric rest gives -1, which is no row's code.
    bool Ok = false;
    const qint32 Code = InspRowCodeText(RowData).toInt(&Ok);
    return Ok ? Code : -1;
}

namespace {

// The property groups: header code, topic, children in the order they stand below the header.
struct TGroup {
    // The code of the row that opens and closes the group; GroupOf searches by it.
    qint32 Header;
    // Begins with "property-", nine characters that RowTopic cuts off again for the children.
    const char* Topic;
    QList<qint32> Children;
    bool TInspRowModel::*Flag;
};
// The table is static, so the pointers GroupOf hands out stay valid. The children are shown in
// exactly this order and are never sorted.
const std::array<TGroup, 6>& Groups()
{
    // The order in which expanded groups get their children.
    static const std::array<TGroup, 6> G{{
        {34, "property-margins", {35, 36, 37, 38}, &TInspRowModel::MarginsExpanded},
        {111, "property-frame", {112, 113, 114, 115, 116, 117, 118}, &TInspRowModel::FrameExpanded},
        {241, "property-font", {242, 243, 244, 245, 246, 247, 248, 249}, &TInspRowModel::FontExpanded},
        {251, "property-highlight-font", {1242, 1244, 1245, 1246, 1247, 1248, 1249}, &TInspRowModel::HiFontExpanded},
        {221, "property-brush", {222, 223}, &TInspRowModel::BrushExpanded},
        {224, "property-pen", {228, 227, 226, 225}, &TInspRowModel::PenExpanded},
    }};
    return G;
}

const TGroup* GroupOf(qint32 Header)
{
    // A null result is how callers recognise an ordinary row.
    for (const TGroup& G : Groups())
        if (G.Header == Header)
            return &G;
    return nullptr;
}

// The topic of an ordinary row.
QString RowTopic(qint32 Code)
{
    // Codes may share a topic, as 2, 16 and 17 do; the code behind the slash still tells the rows
    // apart. Group headers have no case here because RowDataFor handles them first.
    switch (Code) {
    case 0: return QStringLiteral("global-variables");
    case 1: return QStringLiteral("report-description");
    case 2: case 16: case 17: return QStringLiteral("grouping-expression");
    case 3: return QStringLiteral("engine-version");
    case 4: return QStringLiteral("printer");
    case 5: return QStringLiteral("select-printer");
    case 7: return QStringLiteral("number-of-copies");
    case 8: return QStringLiteral("filter");
    case 9: return QStringLiteral("sort-order");
    case 10: return QStringLiteral("report-author");
    case 11: return QStringLiteral("report-format");
    case 12: return QStringLiteral("document-title");
    case 13: return QStringLiteral("duplex-mode");
    case 14: return QStringLiteral("paper-source");
    case 15: return QStringLiteral("report-changed-by");
    case 21: return QStringLiteral("report-version");
    case 31: return QStringLiteral("clear-margins");
    case 32: return QStringLiteral("columns");
    case 33: return QStringLiteral("column-space");
    case 39: return QStringLiteral("orientation");
    case 40: return QStringLiteral("records-per-page");
    case 41: return QStringLiteral("paper-size");
    case 51: return QStringLiteral("force-new-page");
    case 52: return QStringLiteral("on-first-page");
    case 53: return QStringLiteral("on-last-page");
    case 54: return QStringLiteral("stretch-to-align-bottoms");
    case 101: return QStringLiteral("background-color");
    case 102: return QStringLiteral("name");
    case 131: return QStringLiteral("height");
    case 132: return QStringLiteral("left");
    case 133: return QStringLiteral("top");
    case 134: return QStringLiteral("width");
    case 141: return QStringLiteral("visible");
    case 142: return QStringLiteral("hyper-link");
    case 161: return QStringLiteral("on-print");
    case 162: return QStringLiteral("highlight-condition");
    case 163: return QStringLiteral("highlight-background-color");
    case 171: return QStringLiteral("auto-stretching");
    case 172: return QStringLiteral("file-name");
    case 181: return QStringLiteral("database-field");
    case 182: return QStringLiteral("transparent");
    case 183: return QStringLiteral("checked");
    case 184: return QStringLiteral("condition-true");
    case 185: return QStringLiteral("condition-false");
    case 186: return QStringLiteral("data-type");
    case 191: return QStringLiteral("align-horizontally");
    case 192: return QStringLiteral("align-vertically");
    case 193: return QStringLiteral("align-to-container");
    case 194: return QStringLiteral("auto-sizing");
    case 195: return QStringLiteral("hide-zeros");
    case 196: return QStringLiteral("word-wrapping");
    case 197: return QStringLiteral("display-mask");
    case 201: return QStringLiteral("center");
    case 202: return QStringLiteral("picture");
    case 203: return QStringLiteral("stretch");
    case 204: return QStringLiteral("icon-index");
    case 229: return QStringLiteral("shape");
    case 261: return QStringLiteral("text-offset");
    case 262: return QStringLiteral("text-orientation-angle");
    case 301: return QStringLiteral("text");
    case 311: return QStringLiteral("aggregation-range");
    case 312: return QStringLiteral("expression");
    default: break;
    }
    // Children carry the topic of their group; the highlight-font rows are font rows.
    if (Code >= 1242 && Code <= 1249)
        return QStringLiteral("font");
    // Row 35 finds "property-margins", and without the nine leading characters "margins" is left;
    // RowDataFor puts the prefix back and gets "property-margins/35". The highlight-font codes
    // must be caught before this loop, or they would get the topic of their own group.
    for (const TGroup& G : Groups())
        if (std::find(G.Children.begin(), G.Children.end(), Code) != G.Children.end())
            return QString::fromLatin1(G.Topic).mid(9);
    return QString();
}

// The data text of a row; a group header is expanded or collapsed as its flag says.
QString RowDataFor(qint32 Code, bool Expanded = false)
{
    // A header carries its state and number of children: the closed font group is
    // "property-font|+8/241", the open one "property-font|-8/241". SetGridRows looks for the open
    // form literally and the toggle handler for the part up to the bar, so the format must change
    // in all these places together.
    if (const TGroup* G = GroupOf(Code))
        return QStringLiteral("%1|%2%3/%4")
            .arg(QLatin1String(G->Topic), Expanded ? QStringLiteral("-") : QStringLiteral("+"))
            .arg(qsizetype(G->Children.size()))
            .arg(Code);
    return QStringLiteral("property-%1/%2").arg(RowTopic(Code)).arg(Code);
}

QString Caption(qint32 Code)
{
    // A caption's text number is 40000 plus the code: 102 uses 40102, and 1242 drops its thousand
    // and uses 40242. The three grouping rows share text 40002 and are told apart by the number
    // added.
    switch (Code) {
    case 2: return GetLangStr(40002) + QStringLiteral(" 1");
    case 16: return GetLangStr(40002) + QStringLiteral(" 2");
    case 17: return GetLangStr(40002) + QStringLiteral(" 3");
    default: break;
    }
    // The highlight-font rows share the captions of the font rows. A text that is also a
    // labelled field elsewhere loses its accelerator mark here.
    return GetLangStr(40000 + (Code >= 1000 ? Code - 1000 : Code)).remove(QLatin1Char('&'));
}

// The rows of one component type; the name row (102) only when one object is selected.
QList<qint32> TypeRows(qint32 Type, bool One)
{
    QList<qint32> R;
    // Types from 100 to 199 show the same rows as the type 100 lower, so 104 is treated as 4. The
    // comparisons before the switch use the unreduced type: 100 is not taken for the band type 0
    // and ends in the default case.
    const qint32 Kind = Type >= 100 && Type < 200 ? Type - 100 : Type;
    // Several selected objects of one class also come through here; a single name cannot stand for
    // all of them, so the row is left out.
    auto Name = [&R, One] {
        if (One)
            R << 102;
    };
    if (Type == ctReport)
        return {0, 1, 2, 3, 4, 5, 7, 10, 11, 12, 13, 14, 15, 16, 17, 21};
    if (Type == ctDataSource)
        return {8, 9};
    if (Type == ctPage)
        return {31, 32, 33, 34, 39, 40, 41};
    if (Type == 0)
        return {51, 52, 53, 54, 101, 111, 131, 141, 162, 163, 171};
    switch (Kind) {
    // The four picture classes, numbered as in SingleClassType. They share the rows up to 203 and
    // differ in where the picture comes from.
    case 1: case 2: case 16: case 17:
        Name();
        R << 101 << 111 << 131 << 132 << 133 << 134 << 141 << 142 << 161 << 162 << 163 << 201 << 203;
        if (Kind == 1)
            R << 202;
        else if (Kind == 2)
            R << 181 << 186;
        else if (Kind == 16)
            R << 172 << 186;
        else
            R << 172 << 204;
        // The icon class is the one picture class without row 182; MixedRows makes the same
        // exception.
        if (Kind != 17)
            R << 182;
        return R;
    case 3:
        Name();
        R << 131 << 132 << 133 << 134 << 141 << 142 << 161 << 221 << 224 << 229;
        return R;
    // The text classes. They alone offer the font groups 241 and 251 here, and each adds the rows
    // for its own source of text.
    case 4: case 5: case 6: case 15:
        Name();
        R << 101 << 111 << 131 << 132 << 133 << 134 << 141 << 142 << 161 << 162 << 163 << 171 << 191 << 192 << 193
          << 194 << 195 << 196 << 241 << 251 << 261 << 262;
        if (Kind == 4)
            R << 301;
        else if (Kind == 5)
            R << 181 << 197;
        else if (Kind == 6)
            R << 197 << 311 << 312;
        else
            R << 172;
        return R;
    case 7: case 8:
        Name();
        R << 101 << 111 << 131 << 132 << 133 << 134 << 141 << 142 << 161 << 162 << 163 << 182;
        if (Kind == 7)
            R << 183;
        else
            R << 181 << 184 << 185;
        return R;
    default:
        // A type without a case, such as an unlisted class, gets the basic rows only.
        Name();
        R << 101 << 111 << 131 << 132 << 133 << 134 << 141 << 161;
        return R;
    }
}

// The rows of several objects of different classes.
QList<qint32> MixedRows(const QStringList& C)
{
    // True when each class in C is among the names, and so also for an empty C.
    auto AllIn = [&C](std::initializer_list<const char*> Names) {
        for (const QString& S : C) {
            bool Found = false;
            for (const char* N : Names)
                Found = Found || S == QLatin1String(N);
            if (!Found)
                return false;
        }
        return true;
    };
    auto Has = [&C](const char* N) { return C.contains(QLatin1String(N)); };
    const bool T = AllIn({"tkmlabel", "tkmdbtext", "tkmfiletext", "tkmexpression"});
    const bool I = !T && AllIn({"tkmimage", "tkmfileimage", "tkmfileicon", "tkmdbimage"});
    const bool IC = !T && AllIn({"tkmimage", "tkmfileimage", "tkmfileicon", "tkmdbimage", "tkmcheckbox", "tkmdbcheckbox"});
    // Height and visibility are common to all classes; the rest is added only where no selected
    // class lacks it. The order is free, because SetGridRows sorts by caption.
    QList<qint32> R{131, 141};
    if (T)
        R << 171 << 191 << 192 << 193 << 194 << 195 << 251;
    // One shape in the selection removes the colour, frame and highlight rows for all. A label
    // with a shape is left with 131, 141, 132, 133, 134, 142 and 161.
    if (!Has("tkmshape")) {
        R << 101 << 111 << 162 << 163;
        if (I)
            R << 201;
        if (T) {
            R << 241;
            if (!Has("tkmlabel"))
                R << 197;
        }
    }
    // One band removes the position rows and the others in this block, because a band has none of
    // them in TypeRows either.
    if (!Has("tkmband")) {
        R << 132 << 133 << 134 << 142 << 161;
        if (T)
            R << 196 << 261 << 262;
        if (I)
            R << 203;
        if (IC && !Has("tkmfileicon"))
            R << 182;
    }
    return R;
}

// Turns the one class name of a uniform selection into the number TypeRows works with; an unlisted
// class gets ctOtherClass.
qint32 SingleClassType(const QString& C)
{
    static const std::pair<const char*, qint32> Types[] = {
        {"tkmband", 0},      {"tkmimage", 1},     {"tkmdbimage", 2},     {"tkmshape", 3},
        {"tkmlabel", 4},     {"tkmdbtext", 5},    {"tkmexpression", 6},  {"tkmcheckbox", 7},
        {"tkmdbcheckbox", 8}, {"tkmfiletext", 15}, {"tkmfileimage", 16}, {"tkmfileicon", 17}};
    for (const auto& T : Types)
        if (C == QLatin1String(T.first))
            return T.second;
    return ctOtherClass;
}

} // namespace

TInspFrm::TInspFrm(QWidget* Parent) : TDesignerToolWindow(Parent)
{
    setObjectName(QStringLiteral("InspFrm"));
    auto* L = new QVBoxLayout(this);
    L->setContentsMargins(0, 0, 0, 0);
    L->setSpacing(0);
    // Header, grid and footer enter the layout in the order of these calls, which is their order
    // from top to bottom.
    BuildHeader(L);
    Grid = new TkmStringGridEx(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    // Column 0 holds the caption and the data object, column 1 the value. Neither is fixed.
    Grid->SetColCount(2);
    Grid->SetFixedCols(0);
    Grid->SetFixedRows(0);
    L->addWidget(Grid);
    // Opening or closing a group keeps its state for later selections and rebuilds the rows,
    // so that the opened rows have their captions, data and values.
    auto Toggle = [this](qint32 ARow, bool Expanded) {
        if (!Designer)
            return;
        const QString Data = InspRowDataText(Grid, ARow);
        // The bar after the topic restricts the match to headers, since ordinary rows have a slash
        // there. The data text must be read before SetGridRows, which replaces the rows.
        for (const TGroup& G : Groups())
            if (Data.startsWith(QLatin1String(G.Topic) + QLatin1Char('|')))
                Designer->*(G.Flag) = Expanded;
        SetGridRows(FComponentType);
    };
    Grid->OnExpandRow = [Toggle](QObject*, qint32 ARow, qint32) { Toggle(ARow, true); };
    Grid->OnCollapseRow = [Toggle](QObject*, qint32 ARow, qint32) { Toggle(ARow, false); };
    BuildFooter(L);
    ConnectEditors();
    SetTexts();
}

TInspFrm::~TInspFrm() = default;

QObject* TInspFrm::RowDataObject(const QString& Text)
{
    // A text used before gets its existing object back, so repeated rebuilds add objects only for
    // new texts. The form is the parent of the objects and the grid merely refers to them.
    for (TInspRowData* D : FRowData)
        if (D->Text == Text)
            return D;
    FRowData.append(new TInspRowData(Text, this));
    return FRowData.last();
}

void TInspFrm::SetGridRows(qint32 ComponentType)
{
    if (!Designer)
        return;
    // Keeps the type as it was asked for, before it is narrowed below, so that toggling a group
    // repeats the same request and works the type out afresh.
    FComponentType = ComponentType;
    TInspRowModel& D = *Designer;
    const QList<TKMPrintable*> Sel = D.SelectedObjects();
    const qsizetype N = Sel.size();
    // More than one object overrules the type passed in. If they are all of one class, the type is
    // narrowed again: two labels go from ctSeveral to 4 and get the label rows, without the name
    // row because N is 2.
    qint32 Type = N > 1 ? ctSeveral : ComponentType;
    QStringList C;
    if (Type == ctSeveral) {
        C = D.SelectedClassNames();
        if (C.size() == 1)
            Type = SingleClassType(C.first());
    }

    // The rows are built anew: a text typed into the editor belongs to a row that is gone, and is
    // neither committed on the way nor applied later.
    if (TkmGridEdit* E = Grid->GridEdit()) {
        if (E->ListVisible())
            E->CloseUp(false);
        E->setModified(false);
    }
    // No row keeps an old data text, and no group stays registered.
    for (qint32 R = 0; R < Grid->RowCount(); ++R)
        Grid->SetObjects(0, R, nullptr);
    Grid->ExpandableRows().Clear();

    // The numbers from 100 up stand beside their counterparts, as in TypeRows. For a mixed
    // selection the flags are set again further down from the class names.
    D.OnlyTextObjects = Type == 4 || Type == 5 || Type == 6 || Type == 15 || Type == 104 || Type == 105 ||
                        Type == 106 || Type == 115;
    D.OnlyBandObjects = Type == 0;
    D.OnlyShapeObjects = Type == 3 || Type == 103;
    QList<qint32> Codes;
    if (Type == ctSeveral) {
        Codes = MixedRows(C);
        // Holds when each class in the mix is a text class, as with a label and an expression; one
        // picture among them clears it.
        D.OnlyTextObjects = std::all_of(C.begin(), C.end(), [](const QString& S) {
            return S == QLatin1String("tkmlabel") || S == QLatin1String("tkmdbtext") ||
                   S == QLatin1String("tkmfiletext") || S == QLatin1String("tkmexpression");
        });
        D.OnlyBandObjects = C.size() == 1 && C.first() == QLatin1String("tkmband");
        D.OnlyShapeObjects = C.size() == 1 && C.first() == QLatin1String("tkmshape");
    } else {
        Codes = TypeRows(Type, N == 1);
    }

    struct TEntry {
        QString Caption;
        QString Data;
    };
    QList<TEntry> List;
    // At this stage the list holds ordinary rows and headers only. The null test must come before
    // the flag is read, as ordinary rows have no group.
    for (qint32 Code : Codes) {
        const TGroup* G = GroupOf(Code);
        List.append({Caption(Code), RowDataFor(Code, G && D.*(G->Flag))});
    }
    // Captions are compared by the rules of the user's language without regard to case, so
    // accented letters fall into their usual place. The sort is stable: rows with equal captions
    // keep the order of their codes.
    QCollator Coll(UserLocale());
    Coll.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(List.begin(), List.end(),
                     [&Coll](const TEntry& A, const TEntry& B) { return Coll.compare(A.Caption, B.Caption) < 0; });
    // Children go in after the sorting, otherwise their captions would scatter them among the
    // other rows. A group may be open in Designer while the present type has no such header; it is
    // then passed over and stays open for later.
    for (const TGroup& G : Groups()) {
        if (!(D.*(G.Flag)))
            continue;
        const QString Header = RowDataFor(G.Header, true);
        const auto It = std::find_if(List.begin(), List.end(), [&Header](const TEntry& E) { return E.Data == Header; });
        if (It == List.end())
            continue;
        // With the margins header at index 3, its four children take 4 to 7 and the rows behind
        // move down.
        qsizetype At = (It - List.begin()) + 1;
        for (qint32 Child : G.Children)
            List.insert(At++, {Caption(Child), RowDataFor(Child)});
    }

    Grid->SetRowCount(qint32(List.size()));
    for (qint32 R = 0; R < qint32(List.size()); ++R) {
        Grid->SetCells(0, R, List.at(R).Caption);
        // A value left from the row that stood here before must not appear beside the new caption.
        Grid->SetCells(1, R, QString());
        Grid->SetObjects(0, R, RowDataObject(List.at(R).Data));
    }
    // Comes after the captions and data texts are in place and before RefreshEditor, so the editor
    // takes its text from the finished cells.
    D.GetPropString(-1);

    // Registered in this order: font, highlight font, pen, brush, frame, margins.
    for (qint32 Header : {241, 251, 224, 221, 111, 34}) {
        const TGroup* G = GroupOf(Header);
        const QString Mark = QLatin1String(G->Topic) + QLatin1Char('|');
        // The row numbers are final only now that the children are in, so registering earlier
        // would mark wrong rows. A header occurs at most once, and one the type does not have is
        // simply not found.
        for (qint32 R = 0; R < Grid->RowCount(); ++R) {
            if (InspRowDataText(Grid, R).startsWith(Mark)) {
                Grid->ExpandableRows().SetRowExpandable(R, qint32(G->Children.size()), D.*(G->Flag));
                break;
            }
        }
    }
    RefreshEditor();
}

void TInspFrm::SetRowValue(qint32 Row, const QString& Text)
{
    Grid->SetCells(1, Row, Text);
    // The cell editor lies over the current row and holds its own copy of the text; without this
    // it would go on showing the old value.
    if (Row == Grid->Row())
        RefreshEditor();
}

void TInspFrm::RefreshEditor()
{
    TkmGridEdit* E = Grid->GridEdit();
    // Nothing is done unless the editor is open and visible on an existing row; the row may be out
    // of range after the rows were rebuilt.
    if (!E || !Grid->EditorMode() || E->isHidden() || Grid->Row() < 0 || Grid->Row() >= Grid->RowCount())
        return;
    // An untouched editor that already shows the cell's text is left alone, so its caret and
    // selection are not disturbed. A modified one goes on to the update even if the texts are
    // equal.
    if (!E->isModified() && E->text() == Grid->Cells(Grid->Col(), Grid->Row()))
        return;
    // An open list belongs to the old contents and is closed before they are replaced.
    if (E->ListVisible())
        E->CloseUp(false);
    E->UpdateContents();
}
