#include "RepTree.h"

#include "Insp.h"
#include "InspRows.h"
#include "KMReport.h"
#include "KMReport_Pictures.h"
#include "KMReport_Shapes.h"
#include "KMReport_TextObjects.h"
#include "kmException.h"
#include "kmFormUtils.h"
#include "kmHelp.h"
#include "kmLang.h"
#include "kmReportDesigner.h"
#include "Prompt.h"
#include "TCustomComboBox.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>
#include <array>

namespace {

// Band indexes in page order.
constexpr std::array<int, tnBandRows> PageOrder{0, 1, 2, 3, 9, 10, 4, 12, 11, 5, 6, 7, 8};

// Nodes of the stored layout are drawn bold; object nodes are not.
void SetBold(QTreeWidgetItem* Node, bool Bold)
{
    QFont F = Node->font(0);
    F.setBold(Bold);
    Node->setFont(0, F);
}

} // namespace

int BandOfTreeRow(int Row) { return Row >= 0 && Row < tnBandRows ? PageOrder[size_t(Row)] : -1; }

qint32 BandNameTextId(int BandIndex)
{
    return 40404 + BandIndex;
}

QIcon TreeNodePicture(int Index)
{
    if (Index < 0 || Index > 16)
        return QIcon();
    return QIcon(QStringLiteral(":/designer/node-%1.png").arg(Index));
}

int TreeNodePictureOf(const TKMPrintable* Obj)
{
    // The first match in this order: subclasses before the classes they derive from.
    if (qobject_cast<const TKMExpression*>(Obj))
        return 7;
    if (qobject_cast<const TKMDBText*>(Obj))
        return 6;
    if (qobject_cast<const TKMFileText*>(Obj))
        return 14;
    if (qobject_cast<const TKMLabel*>(Obj))
        return 5;
    if (const auto* I = qobject_cast<const TKMImage*>(Obj)) {
        if (qobject_cast<const TKMFileIcon*>(I))
            return 16;
        if (qobject_cast<const TKMFileImage*>(I))
            return 15;
        return I->SourceType() == 1 ? 9 : 8;
    }
    if (qobject_cast<const TKMShape*>(Obj))
        return 10;
    if (qobject_cast<const TKMDBCheckbox*>(Obj))
        return 12;
    if (qobject_cast<const TKMCheckbox*>(Obj))
        return 11;
    if (qobject_cast<const TKMBarcode*>(Obj))
        return 13;
    return -1;
}

// ---------------------------------------------------------------------------------------------

QRect TTreeView::StateImageRect(QTreeWidgetItem* Node) const
{
    if (!Node || !Node->data(0, Qt::CheckStateRole).isValid())
        return QRect();
    const QModelIndex I = indexFromItem(Node);
    QStyleOptionViewItem Opt;
    initViewItemOption(&Opt);
    Opt.rect = visualRect(I);
    Opt.features |= QStyleOptionViewItem::HasCheckIndicator;
    Opt.features |= QStyleOptionViewItem::HasDecoration;
    Opt.decorationSize = iconSize().isValid() ? iconSize() : QSize(16, 16);
    Opt.text = Node->text(0);
    Opt.checkState = Node->checkState(0);
    return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &Opt, this);
}

void TTreeView::mousePressEvent(QMouseEvent* Event)
{
    FSwallowRelease = false;
    if (Event->button() == Qt::LeftButton) {
        QTreeWidgetItem* Node = itemAt(Event->position().toPoint());
        if (Node && StateImageRect(Node).contains(Event->position().toPoint())) {
            // The box is not toggled by the view: the visibility changes through the inspector.
            FSwallowRelease = true;
            if (OnStateImageClick)
                OnStateImageClick(Node);
            return;
        }
    }
    QTreeWidget::mousePressEvent(Event);
}

void TTreeView::mouseReleaseEvent(QMouseEvent* Event)
{
    if (FSwallowRelease) {
        FSwallowRelease = false;
        return;
    }
    QTreeWidget::mouseReleaseEvent(Event);
}

void TTreeView::mouseDoubleClickEvent(QMouseEvent* Event)
{
    QTreeWidgetItem* Node = itemAt(Event->position().toPoint());
    if (Node && StateImageRect(Node).contains(Event->position().toPoint()))
        return;
    QTreeWidget::mouseDoubleClickEvent(Event);
}

// ---------------------------------------------------------------------------------------------

TTreeFrm::TTreeFrm(QWidget* Parent) : TDesignerToolWindow(Parent)
{
    setObjectName(QStringLiteral("TreeFrm"));
    setWindowTitle(QStringLiteral("Report Tree"));
    setMinimumSize(140, 160);
    resize(207, 215);
    auto* L = new QVBoxLayout(this);
    L->setContentsMargins(0, 0, 0, 0);
    Tree = new TTreeView(this);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setHeaderHidden(true);
    Tree->setColumnCount(1);
    Tree->setIndentation(19);
    Tree->setRootIsDecorated(false);
    Tree->setIconSize(QSize(16, 16));
    Tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Tree->setSelectionMode(QAbstractItemView::SingleSelection);
    L->addWidget(Tree);

    // The stored layout: report; data source, page, bands; the thirteen band rows.
    auto* Root = new QTreeWidgetItem(Tree, {QString()});
    Root->setIcon(0, TreeNodePicture(0));
    for (int Picture : {1, 2, 4})
        (new QTreeWidgetItem(Root, {QString()}))->setIcon(0, TreeNodePicture(Picture));
    QTreeWidgetItem* Bands = Root->child(2);
    for (int Row = 0; Row < tnBandRows; ++Row)
        (new QTreeWidgetItem(Bands, {QString()}))->setIcon(0, TreeNodePicture(4));
    for (int I = 0; I < AbsoluteCount(); ++I)
        SetBold(NodeAt(I), true);
    Root->setExpanded(true);

    Tree->OnStateImageClick = [this](QTreeWidgetItem* Node) { StateImageClick(Node); };
    connect(Tree, &QTreeWidget::itemSelectionChanged, this, &TTreeFrm::TreeChanged);
    Tree->installEventFilter(this);
    installEventFilter(this);
    SetTexts();
}

TTreeFrm::~TTreeFrm() = default;

QTreeWidgetItem* TTreeFrm::PageNode() const { return Tree->topLevelItem(0)->child(1); }

QTreeWidgetItem* TTreeFrm::BandsNode() const { return Tree->topLevelItem(0)->child(2); }

TKMReport* TTreeFrm::Report() const { return Box ? Box->Report() : nullptr; }

void TTreeFrm::SetTexts()
{
    setWindowTitle(GetLangStrDef(40445, QStringLiteral("Report Tree")));
    Tree->setToolTip(GetLangStr(40446));
    QTreeWidgetItem* Root = Tree->topLevelItem(0);
    Root->setText(0, GetLangStr(40401));
    Root->child(0)->setText(0, GetLangStr(40020));
    PageNode()->setText(0, GetLangStr(40402));
    BandsNode()->setText(0, GetLangStr(40403));
    for (int Row = 0; Row < tnBandRows; ++Row)
        BandsNode()->child(Row)->setText(0, GetLangStr(BandNameTextId(BandOfTreeRow(Row))));
}

QTreeWidgetItem* TTreeFrm::NodeAt(int AbsIndex) const
{
    int I = 0;
    QTreeWidgetItem* Found = nullptr;
    std::function<void(QTreeWidgetItem*)> Walk = [&](QTreeWidgetItem* N) {
        if (Found)
            return;
        if (I++ == AbsIndex) {
            Found = N;
            return;
        }
        for (int C = 0; C < N->childCount() && !Found; ++C)
            Walk(N->child(C));
    };
    for (int T = 0; T < Tree->topLevelItemCount() && !Found; ++T)
        Walk(Tree->topLevelItem(T));
    return Found;
}

int TTreeFrm::AbsoluteIndex(const QTreeWidgetItem* Node) const
{
    int I = 0, Found = -1;
    std::function<void(QTreeWidgetItem*)> Walk = [&](QTreeWidgetItem* N) {
        if (Found >= 0)
            return;
        if (N == Node) {
            Found = I;
            return;
        }
        ++I;
        for (int C = 0; C < N->childCount(); ++C)
            Walk(N->child(C));
    };
    for (int T = 0; T < Tree->topLevelItemCount(); ++T)
        Walk(Tree->topLevelItem(T));
    return Found;
}

int TTreeFrm::AbsoluteCount() const
{
    int N = 0;
    for (QTreeWidgetItemIterator It(Tree); *It; ++It)
        ++N;
    return N;
}

QTreeWidgetItem* TTreeFrm::FindNodeByName(const QString& Name) const
{
    for (QTreeWidgetItemIterator It(Tree); *It; ++It)
        if ((*It)->text(0) == Name)
            return *It;
    return nullptr;
}

int TTreeFrm::StateIndex(const QTreeWidgetItem* Node)
{
    const QVariant V = Node ? Node->data(0, Qt::CheckStateRole) : QVariant();
    if (!V.isValid())
        return 0;
    return V.toInt() == Qt::Checked ? 2 : 1;
}

void TTreeFrm::SetStateIndex(QTreeWidgetItem* Node, int Index)
{
    if (!Node)
        return;
    if (Index <= 0)
        Node->setData(0, Qt::CheckStateRole, QVariant());
    else
        Node->setCheckState(0, Index == 2 ? Qt::Checked : Qt::Unchecked);
    // The view never toggles the box itself.
    Node->setFlags(Node->flags() & ~Qt::ItemIsUserCheckable);
}

TKMPrintable* TTreeFrm::GetObjectFromNode(const QTreeWidgetItem* Node) const
{
    TKMReport* R = Report();
    if (!R || !Node)
        return nullptr;
    const QTreeWidgetItem* Bands = BandsNode();
    const QTreeWidgetItem* Page = PageNode();
    if (Node->parent() == Bands)
        return R->Bands(BandOfTreeRow(Bands->indexOfChild(const_cast<QTreeWidgetItem*>(Node))));
    const QTreeWidgetItem* P = Node->parent();
    if (P == Page)
        return qobject_cast<TKMPrintable*>(R->FindComponent(Node->text(0)));
    if (P && P->parent() == Bands) {
        TKMBand* B = R->Bands(BandOfTreeRow(Bands->indexOfChild(const_cast<QTreeWidgetItem*>(P))));
        return B ? qobject_cast<TKMPrintable*>(B->FindComponent(Node->text(0))) : nullptr;
    }
    return nullptr;
}

QTreeWidgetItem* TTreeFrm::GetNodeFromObject(const TKMPrintable* Obj) const
{
    TKMReport* R = Report();
    if (!R || !Obj)
        return nullptr;
    QTreeWidgetItem* Bands = BandsNode();
    if (const auto* B = qobject_cast<const TKMBand*>(Obj)) {
        for (int Row = 0; Row < tnBandRows; ++Row)
            if (R->Bands(BandOfTreeRow(Row)) == B)
                return Bands->child(Row);
        return nullptr;
    }
    QTreeWidgetItem* Parent = nullptr;
    if (Obj->Owner() == R) {
        Parent = PageNode();
    } else {
        for (int Row = 0; Row < tnBandRows; ++Row)
            if (R->Bands(BandOfTreeRow(Row)) == Obj->Owner())
                Parent = Bands->child(Row);
    }
    if (!Parent)
        return nullptr;
    for (int C = 0; C < Parent->childCount(); ++C)
        if (Parent->child(C)->text(0) == Obj->Name())
            return Parent->child(C);
    return nullptr;
}

void TTreeFrm::AddObjectNode(QTreeWidgetItem* Parent, TKMPrintable* Obj, qint64 Code)
{
    auto* Node = new QTreeWidgetItem(Parent, {Obj->Name()});
    SetBold(Node, false);
    if (Insp)
        Insp->ObjectCombo->AddItem(Obj->Name(), Code);
    SetStateIndex(Node, Obj->Visible() ? 2 : 1);
    const int Picture = TreeNodePictureOf(Obj);
    if (Picture >= 0)
        Node->setIcon(0, TreeNodePicture(Picture));
}

void TTreeFrm::UpdateTree()
{
    FUpdating = true;
    Tree->setUpdatesEnabled(false);
    struct TEnd {
        TTreeFrm* F;
        ~TEnd()
        {
            F->Tree->setUpdatesEnabled(true);
            F->FUpdating = false;
        }
    } End{this};

    // The page node's children, then each band row's.
    qDeleteAll(PageNode()->takeChildren());
    QTreeWidgetItem* Bands = BandsNode();
    for (int Row = 0; Row < tnBandRows; ++Row)
        qDeleteAll(Bands->child(Row)->takeChildren());

    TCustomComboBox* Combo = Insp ? Insp->ObjectCombo : nullptr;
    if (Combo) {
        const QSignalBlocker Block(Combo);
        Combo->clear();
        // The page's and the bands' children are gone: the absolute indexes are those of the
        // stored layout.
        for (int I = 0; I < tnFirstBand + tnBandRows; ++I)
            if (I != tnBands)
                Combo->AddItem(NodeAt(I)->text(0), I <= tnPage ? I : I + 96);
    }
    TKMReport* R = Report();
    if (!R) {
        for (int Row = 0; Row < tnBandRows; ++Row)
            SetStateIndex(Bands->child(Row), 0);
        return;
    }
    const QSignalBlocker Block(Combo);
    for (int Row = 0; Row < tnBandRows; ++Row) {
        TKMBand* B = R->Bands(BandOfTreeRow(Row));
        if (!B)
            continue;
        SetStateIndex(Bands->child(Row), B->Visible() ? 2 : 1);
        for (int I = 0; I < B->ComponentCount(); ++I)
            if (auto* O = qobject_cast<TKMPrintable*>(B->Components(I)))
                AddObjectNode(Bands->child(Row), O, 1000 + Row);
    }
    for (int I = 0; I < R->ComponentCount(); ++I) {
        auto* O = qobject_cast<TKMPrintable*>(R->Components(I));
        if (O && !qobject_cast<TKMBand*>(O))
            AddObjectNode(PageNode(), O, 11);
    }
    if (Combo) {
        QTreeWidgetItem* Sel = Tree->currentItem();
        Combo->SetItemIndex(Sel && Sel->isSelected() ? Combo->IndexOf(Sel->text(0)) : -1);
    }
}

void TTreeFrm::SelectNodeQuietly(QTreeWidgetItem* Node)
{
    const bool Old = FUpdating;
    FUpdating = true;
    Tree->setCurrentItem(Node);
    if (Node)
        Tree->scrollToItem(Node);
    FUpdating = Old;
}

void TTreeFrm::TreeChanged()
{
    if (FUpdating)
        return;
    QTreeWidgetItem* Node = Tree->currentItem();
    if (Node && Hooks.TreeChange)
        Hooks.TreeChange(Node);
}

void TTreeFrm::StateImageClick(QTreeWidgetItem* Node)
{
    TKMPrintable* Obj = GetObjectFromNode(Node);
    if (!Obj || !Box || !Designer)
        return;
    const int Old = StateIndex(Node);
    if (!Box->SelectedObjects().contains(Obj)) {
        Box->SelectReportObject(Obj, false);
        if (Hooks.UpdateSelection)
            Hooks.UpdateSelection();
        else if (Insp)
            Insp->SetGridRows(Box->SelectType());
    }
    try {
        Designer->ApplyRowValue(Designer->GetRow(QStringLiteral("141")), GetLangStr(Old == 1 ? 40082 : 40083));
    } catch (const Exception& E) {
        ShowPrompt(E.Message(), MB_OK, MB_ICONERROR);
    }
}

bool TTreeFrm::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Event->type() == QEvent::KeyRelease)
        FLastKey.Set(nullptr);
    if (Event->type() == QEvent::KeyPress && (Watched == Tree || Watched == this)) {
        auto* K = static_cast<QKeyEvent*>(Event);
        // A key the tree leaves goes on to the window: forward it once.
        if (!FLastKey.Same(K))
            ForwardDesignerShortcut(Hooks, K, Watched);
        FLastKey.Set(K);
        if (Watched == Tree) {
            if (K->key() == Qt::Key_Delete && K->modifiers() == Qt::NoModifier) {
                if (Tree->currentItem())
                    Hooks.Delete.Execute();
                return true;
            }
            if (K->key() == Qt::Key_F1) {
                ShowHelpTopic(QStringLiteral("report-objects"));
                return true;
            }
        }
    } else if (Watched == Tree && Event->type() == QEvent::FocusIn) {
        // Entering the tree: the palette returns to the arrow and the surface stops adding.
        if (Box)
            Box->SetAdding(false);
        if (Hooks.Activated)
            Hooks.Activated();
        else if (Hooks.UpdateControlState)
            Hooks.UpdateControlState();
    } else if (Watched == Tree && Event->type() == QEvent::FocusOut) {
        if (Hooks.UpdateControlState)
            Hooks.UpdateControlState();
    }
    return QWidget::eventFilter(Watched, Event);
}
