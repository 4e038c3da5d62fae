#pragma once
// The expression builder: the one modal dialog in which an expression or a print script of a
// report is written (or only read). A highlighted editor, a row of operator buttons and four
// lists (functions, data set fields, query parameters, variables) whose items are inserted at
// the caret with default arguments; OK passes the text through the calculator's syntax check
// and, on a fault, keeps the dialog open with the offending part selected.
#include "KMReport_Types.h"

#include <QDialog>
#include <QListWidget>
#include <QPointer>
#include <QString>
#include <functional>

class QTabBar;
class QSplitter;
class QWidget;
class TDataSet;
class TKMButton;
class TkmSoftButton;
class TkmSynEdit;
class TSynKMRScriptSyn;

enum TExpressionType : quint8 { etyReport = 0, etyReportOnPrint = 1, etyReportCreateFields = 2 };

// The list of the builder: items of varying height (a separator is low), drawn by the form.
class TExprItemList : public QListWidget {
    Q_OBJECT
public:
    explicit TExprItemList(QWidget* Parent = nullptr);
    std::function<void(QKeyEvent* Event)> OnKeyDown;
    std::function<void()> OnEnter, OnExit;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
};

class TExprFrm : public QDialog {
    Q_OBJECT
public:
    explicit TExprFrm(QWidget* Owner = nullptr);
    ~TExprFrm() override;

    // Set by EditExpression before the dialog shows.
    TDataSet* DS = nullptr;
    QString AppExprIdentifiers;
    TExpressionType ExprType = etyReport;
    TkmReportDataSourceType DataSourceType = rdstDB;

    // The six lines an empty print script starts with.
    static QString OnPrintTemplate();
    // The function catalogue in list order, groups separated by "---".
    static QStringList FunctionCatalogue();
    // The report engine's function names and VARIABLES: the names the syntax check accepts
    // besides the calculator's own.
    static QString ReportIdentifiers();

    // Inserts S (an operator caption), or the selected list item when S is empty.
    void InsertItem(const QString& S);
    // Fills the list for the active tab; FocusList when the user changed the tab.
    void PagesChange(bool FocusList);
    // The tab index shown in the list (0 functions, 1 fields, 2 parameters, 3 variables).
    int ActivePage() const;
    void SetActivePage(int Index, bool FocusList = false);

    void OKBtnClick();
    void OpenBtnClick();
    void SaveBtnClick();
    void ClearBtnClick();
    void HelpBtnClick();
    void Edit1Change();

    // Components, named as the window's parts.
    QWidget* PnlMain = nullptr;
    QWidget* PnlExpr = nullptr;
    QWidget* Bevel1 = nullptr;
    TkmSoftButton* OpenBtn = nullptr;
    TkmSoftButton* SaveBtn = nullptr;
    TkmSoftButton* UndoBtn = nullptr;
    TkmSoftButton* RedoBtn = nullptr;
    TkmSoftButton* ClearBtn = nullptr;
    TkmSynEdit* Edit1 = nullptr;
    TSynKMRScriptSyn* SynKMRSyn1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* PnlItems = nullptr;
    QWidget* Bevel2 = nullptr;
    QList<TkmSoftButton*> OperatorButtons;
    QTabBar* Pages = nullptr;
    TExprItemList* ItemList = nullptr;
    TKMButton* AddBtn = nullptr;
    TKMButton* OKBtn = nullptr;
    TKMButton* CancelBtn = nullptr;
    TKMButton* HelpBtn = nullptr;

protected:
    void showEvent(QShowEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void FormCreate();
    void FormActivate();
    void ReadPlacement();
    void WritePlacement();
    void FillFunctionList();
    void FillFieldList();
    void FillParamList();
    void FillVariableList();
    void AddParamItem(const QString& Name, const QString& TypeName);
    QString FunctionDefaultCall(const QString& Item) const;
    friend class TExprItemDelegate;
    // The list's item drawing and heights.
    qint32 MeasureItem(qint32 Index) const;
    void DrawItem(QPainter& Canvas, qint32 Index, const QRect& Rect, bool Selected) const;
    qint32 FNameColumn = -1;
    bool FTabClicked = false;
    bool FMaximized = false;  // bold width of the widest name on the field and parameter tabs
};

// The dialog while it exists (null otherwise).
extern QPointer<TExprFrm> ExprFrm;

// Shows the builder modally over Owner with Expr; true (and Expr replaced by the confirmed
// text, trailing blanks and line breaks removed, leading ones too with TrimLeading) on OK.
bool EditExpression(QString& Expr, TExpressionType ExprType, const QString& Caption, bool TrimLeading,
                    TkmReportDataSourceType DataSourceType, TDataSet* DS, bool ReadOnly, QWidget* Owner);
