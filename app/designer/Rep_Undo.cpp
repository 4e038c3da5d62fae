// The designer window's Undo and Redo, and its refresh after the report took back or repeated a
// command group: the report hands over the group's data text, and from that text alone the
// window re-reads the inspector rows of the changed properties of the object the inspector
// shows, and brings the tree, the page size, the surface and the tool bars up to date once.
#include "Rep.h"

#include "Insp.h"
#include "KMCtrl_Combos.h"
#include "InspRows.h"
#include "KMButton.h"
#include "KMReport.h"
#include "KMReport_Printable.h"
#include "KMReport_Routines.h"
#include "RepTree.h"
#include "kmDesignerHost.h"
#include "kmPreviewHost.h"
#include "kmReportCommands.h"
#include "kmReportDesigner.h"
#include "kmStringGrid.h"

#include <QComboBox>
#include <QHash>
#include <QTreeWidgetItem>

#include <initializer_list>

namespace {

enum TRefreshFlag : quint8 { rfPageSetup = 1, rfPageSize = 2, rfSurface = 4, rfTree = 8, rfLayout = 16, rfTextControls = 32 };

struct TUndoProperty {
    QList<qint32> Rows;
    quint8 Flags;
};

constexpr quint8 SzSf = rfPageSize | rfSurface;
constexpr quint8 SzTcSf = rfPageSize | rfTextControls | rfSurface;
constexpr quint8 SzLcSf = rfPageSize | rfLayout | rfSurface;

// What a changed property makes the window refresh: the inspector rows to re-read, in order,
// and the refresh steps.
const QHash<QString, TUndoProperty>& UndoProperties()
{
    static const QHash<QString, TUndoProperty> Table = [] {
        QHash<QString, TUndoProperty> T;
        auto Add = [&T](std::initializer_list<const char*> Names, std::initializer_list<qint32> Rows, quint8 F) {
            for (const char* N : Names)
                T.insert(QLatin1String(N), TUndoProperty{QList<qint32>(Rows), F});
        };
        Add({"ImageType"}, {186}, 0);
        Add({"Filter"}, {8}, 0);
        Add({"SortOrder"}, {9}, 0);
        Add({"ForceNewPage"}, {51}, 0);
        Add({"OnFirstPage"}, {52}, 0);
        Add({"OnLastPage"}, {53}, 0);
        Add({"AdjustBottoms"}, {54}, 0);
        Add({"AutoStretch"}, {171}, SzSf);
        Add({"IconIndex"}, {204}, SzSf);
        Add({"Shape"}, {229}, SzSf);
        Add({"ConditionFalse"}, {185}, 0);
        Add({"ConditionTrue"}, {184}, 0);
        Add({"Source"}, {172, 181, 202}, SzSf);
        Add({"Center"}, {201}, SzSf);
        Add({"Stretch"}, {203}, SzSf);
        Add({"Transparent"}, {182}, SzSf);
        Add({"Checked"}, {183}, SzSf);
        Add({"CalcType"}, {311}, 0);
        Add({"Mask"}, {197}, SzSf);
        Add({"WordWrap"}, {196}, SzSf);
        Add({"HideZeros"}, {195}, SzSf);
        Add({"AutoSize"}, {194}, SzSf);
        Add({"AlignToParent"}, {193}, SzSf);
        Add({"TextIndent"}, {261}, SzTcSf);
        Add({"VertAlign"}, {192}, SzTcSf);
        Add({"Align"}, {191}, SzTcSf);
        Add({"FontCharset"}, {243}, 0);
        Add({"TextAngle"}, {262}, SzTcSf);
        Add({"HighlightFontSize"}, {1247}, 0);
        Add({"HighlightForegroundColor", "HighlightFontColor"}, {1244}, 0);
        Add({"HighlightFontName"}, {1246}, 0);
        Add({"FontSize"}, {247}, SzTcSf);
        Add({"FontName"}, {246}, SzTcSf);
        Add({"Text"}, {172, 181, 301, 312}, SzSf);
        Add({"HighlightFontUnderline"}, {1249}, SzTcSf);
        Add({"HighlightFontStrikeOut"}, {1248}, SzTcSf);
        Add({"HighlightFontItalic"}, {1245}, SzTcSf);
        Add({"HighlightFontBold"}, {1242}, SzTcSf);
        Add({"FontUnderline"}, {249}, SzTcSf);
        Add({"FontStrikeOut"}, {248}, SzTcSf);
        Add({"FontItalic"}, {245}, SzTcSf);
        Add({"FontBold"}, {242}, SzTcSf);
        Add({"ForegroundColor", "FontColor"}, {244}, SzTcSf);
        Add({"Visible"}, {141}, SzLcSf);
        Add({"PenWidth"}, {118, 228}, SzLcSf);
        Add({"PenMode"}, {226}, SzLcSf);
        Add({"PenStyle"}, {117, 227}, SzLcSf);
        Add({"BrushStyle"}, {223}, SzLcSf);
        Add({"Frame", "LeftBorderVisible", "RightBorderVisible", "TopBorderVisible", "BottomBorderVisible"},
            {113, 114, 115, 116}, SzLcSf);
        Add({"LineColor", "PenColor"}, {112, 225}, SzLcSf);
        Add({"HighlightCondition"}, {162}, 0);
        Add({"HighlightBackgroundColor", "HighlightBrushColor"}, {163}, 0);
        Add({"OnPrint"}, {161}, 0);
        Add({"BackgroundColor", "BrushColor"}, {101, 222}, SzLcSf);
        Add({"LeftMM", "LeftPix"}, {132}, SzSf);
        Add({"TopMM", "TopPix"}, {133}, SzSf);
        Add({"WidthMM", "WidthPix"}, {134}, SzSf);
        Add({"HeightMM", "HeightPix"}, {131}, SzSf);
        Add({"Name"}, {102}, 0);
        Add({"Hyperlink"}, {142}, 0);
        Add({"TopMarginMM"}, {38}, SzSf);
        Add({"RightMarginMM"}, {37}, SzSf);
        Add({"LeftMarginMM"}, {36}, SzSf);
        Add({"BottomMarginMM"}, {35}, SzSf);
        Add({"ColumnSpaceMM"}, {33}, SzSf);
        Add({"Variables"}, {0}, 0);
        Add({"PaperSizeName"}, {41}, rfPageSize);
        Add({"RecordsPerPage"}, {40}, 0);
        Add({"Landscape"}, {39}, rfPageSize);
        Add({"ColumnCount"}, {32}, SzSf);
        Add({"ClearMargins"}, {31}, rfPageSize);
        Add({"DuplexMode"}, {13}, 0);
        Add({"PrinterCopies"}, {7}, 0);
        Add({"Format"}, {11}, 0);
        Add({"ReportVersion", "ReportMajorVersion", "ReportMinorVersion", "ReportReleaseVersion",
             "ReportBuildVersion"},
            {21}, 0);
        Add({"GroupingExpression2"}, {16}, 0);
        Add({"GroupingExpression3"}, {17}, 0);
        Add({"PaperSourceName"}, {14}, 0);
        Add({"DocumentTitle"}, {12}, 0);
        Add({"SelectPrinter"}, {5}, rfPageSetup | rfPageSize);
        Add({"PrinterName"}, {4}, rfPageSetup | rfPageSize);
        Add({"GroupingExpression1"}, {2}, 0);
        Add({"Description"}, {1}, 0);
        Add({"Author"}, {10}, 0);
        Add({"ChangedBy"}, {15}, 0);
        return T;
    }();
    return Table;
}

// The value of the first "key=value" item whose key equals Key ignoring case; empty when none.
QString ItemValue(const QList<QStringView>& Items, QLatin1String Key)
{
    for (QStringView Item : Items) {
        const qsizetype Eq = Item.indexOf(QLatin1Char('='));
        if (Eq >= 0 && Item.first(Eq).compare(Key, Qt::CaseInsensitive) == 0)
            return Item.sliced(Eq + 1).toString();
    }
    return QString();
}

} // namespace

void TRepFrm::UndoBtnClick()
{
    UndoRedo(false);
}

void TRepFrm::RedoBtnClick()
{
    UndoRedo(true);
}

void TRepFrm::UndoRedo(bool Redo)
{
    HidePopupPanel();
    if (Redo)
        ReportDesignerBox->Redo();
    else
        ReportDesignerBox->Undo();
    TInspFrm* I = Insp();
    if (InspModel && I)
        InspModel->Cancelling(I->Grid->Row());
    TTreeFrm* T = Tree();
    if (!T)
        return;
    QTreeWidgetItem* Node = T->Tree->currentItem();
    if (!Node || !Node->isSelected())
        return;
    QTreeWidgetItem* Parent = Node->parent();
    const int Position = Parent ? Parent->indexOfChild(Node) : T->Tree->indexOfTopLevelItem(Node);
    if (Position <= 0)
        return;
    UpdateFormatControls();
    UpdateControlState();
    if (InspModel && I)
        for (qint32 R = 0; R < I->Grid->RowCount(); ++R)
            InspModel->Cancelling(R);
}

void TRepFrm::ReportUndoRedo(QObject*, const QString& AData)
{
    LastUndoRefresh.clear();
    if (!MainReport)
        return;
    quint8 Flags = 0;
    TTreeFrm* T = Tree();
    // Rows re-read within this group: a row is read once for the object it describes.
    QList<qint32> RowsRead;
    auto Reread = [this, &RowsRead](qint32 Code) {
        if (RowsRead.contains(Code) || !InspModel)
            return;
        const qint32 Row = InspModel->GetRow(QString::number(Code));
        if (Row < 0)
            return;
        RowsRead.append(Code);
        InspModel->Cancelling(Row);
        LastUndoRefresh.append(QStringLiteral("row %1").arg(Code));
    };
    const QStringView Data(AData);
    for (QStringView Command : Data.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const QList<QStringView> Items = Command.split(QLatin1Char(';'));
        const QString Type = ItemValue(Items, QLatin1String("Type"));
        const QString Name = ItemValue(Items, QLatin1String("ComponentName"));
        const QString Property = ItemValue(Items, QLatin1String("PropertyName"));
        const qint32 Kind = GetUndoRedoCommandKind(Type);
        if (Kind == 11) {
            Flags |= rfPageSize | rfSurface | rfTree;
            continue;
        }
        if (Kind == 7 || Kind == 8)
            continue;
        const auto It = UndoProperties().constFind(Property);
        if (It == UndoProperties().constEnd())
            continue;
        // The component the command changed, and whether the inspector shows it (its tree node
        // is selected). Only the rows of a shown component describe it.
        // The report's option components (report, data source, page) are shown while their
        // node is selected.
        TKMComponent* Component = Name.isEmpty() ? nullptr : MainReport->FindReportObject(Name);
        auto* Obj = qobject_cast<TKMPrintable*>(Component);
        QTreeWidgetItem* Node = Component ? GetNodeFromObject(Component) : nullptr;
        const bool Shown = Node && Node->isSelected();
        if (Shown)
            for (qint32 Code : It->Rows)
                Reread(Code);
        Flags |= It->Flags;
        if (Property == QLatin1String("Visible") && Node && Obj) {
            TTreeFrm::SetStateIndex(Node, Obj->Visible() ? 2 : 1);
        } else if (Property == QLatin1String("Name")) {
            // The tree shows the restored name at once; the object is selected again so that the
            // tree, the inspector and the status bar follow it.
            if (T)
                T->UpdateTree();
            LastUndoRefresh.append(QStringLiteral("tree"));
            if (Obj && ReportDesignerBox->IsObjectSelected(Obj)) {
                ReportDesignerBox->RemoveObjectFromSelection(Obj);
                ReportDesignerBox->SelectReportObject(Obj, !ReportDesignerBox->SelectedObjects().isEmpty());
            }
            // The node of the rebuilt tree is another one: rows of later commands are read anew.
            RowsRead.clear();
        }
    }
    if (Flags & rfPageSetup) {
        LastUndoRefresh.append(QStringLiteral("page setup"));
        if (DesignerHost)
            DesignerHost->ApplyPageOptions();
        UpdateDeviceMetrics();
    }
    if (Flags & rfPageSize) {
        LastUndoRefresh.append(QStringLiteral("page size"));
        UpdatePageSize();
        update();
    }
    if (Flags & rfSurface) {
        LastUndoRefresh.append(QStringLiteral("surface"));
        ReportDesignerBox->RedrawArea(darAll);
    }
    if (Flags & rfTree) {
        LastUndoRefresh.append(QStringLiteral("tree"));
        if (T)
            T->UpdateTree();
    }
    if (Flags & rfLayout) {
        LastUndoRefresh.append(QStringLiteral("layout"));
        UpdateLayout();
    }
    if (Flags & rfTextControls) {
        LastUndoRefresh.append(QStringLiteral("text"));
        UpdateTextControls();
    }
}
