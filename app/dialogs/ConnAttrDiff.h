#pragma once
// The window that lists the differences between two attribute sets of one connection name
// (parameter, first value, second value) and asks whether the first set may replace the
// second. The open database dialog shows it before it overwrites a registered database.
#include "kmDBConnection.h"

#include <QDialog>

class QLabel;
class TKMButton;
class TkmStringGrid;

class TConnAttrDiffFrm : public QDialog {
    Q_OBJECT
public:
    explicit TConnAttrDiffFrm(QWidget* AOwner = nullptr);

    QLabel* Label2;
    TkmStringGrid* Grid;
    TKMButton* OKBtn;
    TKMButton* CancelBtn;

    // Fills the grid: one title row, then one row per difference in the given order.
    void SetDifferences(const QString& ConnectionName, const TConnectionAttrDiffs& Diffs);

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
};

// Shows the differences modally; true when the user confirms them with OK.
bool ShowConnectionAttrDifferences(QWidget* Owner, const QString& ConnectionName, const TConnectionAttrDiffs& Diffs);
