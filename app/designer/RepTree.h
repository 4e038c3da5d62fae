#pragma once
// The designer's structure tree: the report, its data source, the page with the objects lying on
// it, and the thirteen bands in page order with their objects. A node selected selects the
// matching thing on the design surface (through the designer's TreeChange); a click on the check
// box of a band or object shows or hides it through the inspector's Visible row, as one undoable
// edit. UpdateTree rebuilds the object nodes and the inspector's object list.
#include "DesignerTools.h"

#include <QPointer>
#include <QRect>
#include <QTreeWidget>
#include <QWidget>

class TInspFrm;
class TInspRowModel;
class TKMPrintable;
class TKMReport;
class TkmReportDesignerBox;

// Absolute node indexes of the fixed nodes while the page has no objects (the page's objects
// come before the bands in absolute order).
constexpr int tnReport = 0, tnDataSource = 1, tnPage = 2, tnBands = 3, tnFirstBand = 4, tnBandRows = 13;

// The band index shown by each band row, in page order.
int BandOfTreeRow(int Row);
// The language text id of a band's name.
qint32 BandNameTextId(int BandIndex);
// The picture of a tree node kind: 0 report .. 16 file icon; a null icon for another number.
QIcon TreeNodePicture(int Index);
// The node picture of an object (-1 for a class without one).
int TreeNodePictureOf(const TKMPrintable* Obj);

class TTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TTreeView(QWidget* Parent = nullptr) : QTreeWidget(Parent) {}
    // The rectangle of a node's check box in viewport coordinates (empty without one).
    QRect StateImageRect(QTreeWidgetItem* Node) const;
    std::function<void(QTreeWidgetItem* Node)> OnStateImageClick;

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;

private:
    bool FSwallowRelease = false;
};

class TTreeFrm : public TDesignerToolWindow {
    Q_OBJECT
public:
    explicit TTreeFrm(QWidget* Parent = nullptr);
    ~TTreeFrm() override;

    TTreeView* Tree = nullptr;
    // Set by the owner: the surface, the inspector and its rows, the designer's hooks.
    QPointer<TkmReportDesignerBox> Box;
    QPointer<TInspFrm> Insp;
    TInspRowModel* Designer = nullptr;

    // The texts of the fixed nodes and of the window from the language pack.
    void SetTexts();
    void UpdateTree();
    // The first node in absolute order with exactly this text; null when none.
    QTreeWidgetItem* FindNodeByName(const QString& Name) const;
    // The node at an absolute index (depth-first order) and the index of a node (-1 when none).
    QTreeWidgetItem* NodeAt(int AbsIndex) const;
    int AbsoluteIndex(const QTreeWidgetItem* Node) const;
    int AbsoluteCount() const;
    // The page node (parent of the objects lying on the page) and the bands node.
    QTreeWidgetItem* PageNode() const;
    QTreeWidgetItem* BandsNode() const;
    // The band or object of a node (null for the report, data source, page and bands nodes).
    TKMPrintable* GetObjectFromNode(const QTreeWidgetItem* Node) const;
    // The node of a band or object (null when the tree does not show it).
    QTreeWidgetItem* GetNodeFromObject(const TKMPrintable* Obj) const;
    // The shown state of a node: 0 none, 1 hidden, 2 visible.
    static int StateIndex(const QTreeWidgetItem* Node);
    static void SetStateIndex(QTreeWidgetItem* Node, int Index);
    // Selects a node without running the designer's TreeChange.
    void SelectNodeQuietly(QTreeWidgetItem* Node);


    // The check box of a node was clicked: select the object alone when it was not selected and
    // flip its Visible through the inspector row.
    void StateImageClick(QTreeWidgetItem* Node);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TKMReport* Report() const;
    void AddObjectNode(QTreeWidgetItem* Parent, TKMPrintable* Obj, qint64 Code);
    void TreeChanged();
    bool FUpdating = false;
    TKeySeen FLastKey;
};
