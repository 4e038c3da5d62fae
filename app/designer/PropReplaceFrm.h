#pragma once
// The dialog that lists the properties of a report being loaded whose expressions still call
// functions of the old expression language: per property the current text and the proposed
// rewrite (editable, also through the expression builder). The user replaces with the
// proposals, loads without replacing, or stops loading.
#include "KMReport_Types.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QScrollArea;
class QWidget;
class TKMButton;
class TKMEdit;
class TKMReport;

class TPropReplaceFrm : public QDialog {
    Q_OBJECT
public:
    // The result of the Ignore button.
    static constexpr int mrIgnore = 5;

    explicit TPropReplaceFrm(QWidget* Owner = nullptr);
    ~TPropReplaceFrm() override;

    TKMReport* Report = nullptr;

    // The heading of an entry: the object part, a dot and the property part.
    QString EntryHeading(const TPropertyChangeParam& Param) const;
    // Builds one row group per entry, in order.
    void BuildRows(const TPropertyChangeParams& Params);
    void ButtonedEditRightButtonClick(TKMEdit* Edit);
    void HelpBtnClick();

    QWidget* PnlTop = nullptr;
    QLabel* Label1 = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    QWidget* PnlBottom = nullptr;
    TKMButton* OKBtn = nullptr;
    TKMButton* CancelBtn = nullptr;
    TKMButton* IgnoreBtn = nullptr;
    TKMButton* HelpBtn = nullptr;
    // Per entry: the heading, the current-value edit and the proposed-value edit.
    QList<QLabel*> Headings;
    QList<TKMEdit*> SourceEdits;
    QList<TKMEdit*> TargetEdits;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    void FormResize();
    QWidget* FRows = nullptr;
};

// The dialog while it exists (null otherwise).
extern QPointer<TPropReplaceFrm> PropReplaceFrm;

// Shows the dialog over Owner. True with Ignore false on OK (every TargetValue replaced by its
// edited text), true with Ignore true on Ignore (the array unchanged), false on Cancel.
bool ShowObsoleteFunctionsDialog(TKMReport* Report, TPropertyChangeParams& PropertyChangeParams, bool& Ignore,
                                 QWidget* Owner);
