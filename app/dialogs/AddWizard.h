#pragma once
// The report and repository wizard (TAddWizardFrm): one modal window of steps that either builds
// a new report template (database and data set, fields, look, printer, page, report properties;
// Finish lays the report out and stores it as a template file or as a row of the selected table
// repository) or describes a new report repository (a folder, or a data set with the field that
// holds the reports and the key fields, and a unique name). The steps change only through Back
// and Next.
#include "KMReport_Types.h"
#include "kmRtlSettings.h"
#include "kmTypes.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QKeyEvent;
class QPainter;
class QShowEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSplitter;
class QTabWidget;
class QToolButton;
class QWidget;
class TConnectionAttrs;
class TCustomListBox;
class TDataSet;
class TDataSource;
class TKMButton;
class TKMCombo;
class TKMCombobox;
class TKMReport;
class TSQLEdit;
class TkmDBGridEx;
class TkmParamList;
class TkmSoftButton;

enum TAddWizardType { awtReport, awtRepository };

class TAddWizardFrm : public QDialog {
    Q_OBJECT
public:
    explicit TAddWizardFrm(QWidget* AOwner = nullptr);
    ~TAddWizardFrm() override;

    // The page indexes of the steps.
    enum { pgDatabase = 0, pgFields, pgSchema, pgPrinter, pgPage, pgProperties, pgReposName };

    TConnectionAttrs* ConnectionAttrs;  // the chosen connection
    QString FileName;                   // the file the new template was saved to
    QString RepositoryKeyFieldValues;   // key values of the row added to a table repository
    TAddWizardType WizardType = awtReport;
    // The format settings the number edits are written and read with (the user's by default).
    TFormatSettings FormatSettings;

    // The report being built and the data set of the chosen source.
    TKMReport* Report() const { return R; }
    TDataSet* DataSet() const { return DS.get(); }
    QString DatasetName() const { return DSName; }

    // Refills the database box with the registered databases, newest first.
    void UpdateMRUDBList();
    // Makes a database description the wizard's connection (registering a new one).
    void SelectDB(TConnectionAttrs* Attrs);
    // Prepares the window for the repository wizard.
    void SetupRepositoryWizard();

    // Controls (named as the tests and the help pages call them).
    QTabWidget* Steps;
    QWidget *StepDatabase, *StepFields, *StepSchema, *StepPrinter, *StepPage, *StepProperties, *StepReposName;
    QSplitter* Splitter;
    QWidget* PnlGrid;
    TkmDBGridEx* Grid;
    TDataSource* GridSource;
    TKMButton *BackBtn, *NextBtn, *CancelBtn, *HelpBtn;
    // Database.
    QWidget* DbSelectPanel;
    QRadioButton *BtnFolder, *BtnDatabase;
    QLineEdit* EdtFolder;
    QToolButton* BtnEdtFolder;
    QWidget* DSPanel;
    QLabel *Label1, *Label2, *Label10;
    TKMCombobox* DSCombo;
    QToolButton* DSComboBtn;
    QLabel *LblInterface, *LblDriver, *LblUserName;
    QRadioButton *RBtnQuery, *RBtnTable, *RBtnXml;
    TSQLEdit* Memo;
    QToolButton *OpenTextBtn, *SaveTextBtn;
    TKMCombo* CmbTableName;
    // Fields.
    QLabel *Label3, *Label4, *Label9;
    TCustomListBox *FldList, *DestFldList;
    QComboBox* CmbReportField;
    TkmSoftButton *RightBtn, *LeftBtn, *AllBtn, *ClearBtn, *UpBtn, *DownBtn, *AddExprBtn, *EditExprBtn, *DelExprBtn;
    // Schema.
    QComboBox* SchemeCombo;
    QLabel* Image1;
    // Printer.
    QComboBox *PrnCombo, *DuplexCombo, *PaperSourceEdit;
    QCheckBox* SelectPrnCheck;
    // Page.
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit6, *Edit7;
    QToolButton* UpDownUp[5];
    QToolButton* UpDownDown[5];
    QToolButton *UpDown5Up, *UpDown5Down, *UpDown6Up, *UpDown6Down;
    QCheckBox* ClearMarginsCheck;
    QRadioButton *PortraitBtn, *LandscapeBtn;
    QLabel *PortraitImage, *LandscapeImage;
    QComboBox* PaperSizeEdit;
    // Report properties.
    QTabWidget* Pages;
    QComboBox *CharsetCombo, *FormatCombo;
    QLineEdit *AuthorEdit, *DocTitleEdit, *Expr1Edit, *Expr2Edit, *Expr3Edit;
    QPlainTextEdit *DescrMemo, *TitleMemo;
    QToolButton *Expr1Btn, *Expr2Btn, *Expr3Btn;
    QCheckBox *GroupHeaderCheck, *GroupFooterCheck, *SummaryCheck, *PageSummaryCheck, *PageNumCheck, *RepFileCheck;
    // Repository name.
    QLabel* LblName;
    QLineEdit* EdtName;

    // Handlers.
    void BackBtnClick();
    void NextBtnClick();
    void CancelBtnClick();
    void HelpBtnClick();
    void BtnFolderClick();
    void BtnEdtFolderClick();
    void DSComboChange();
    void DSComboBtnClick();
    void RBtnQueryClick();
    void CmbTableNameDropDown();
    void MemoDropFiles(const QStringList& Files);
    void OpenTextBtnClick();
    void SaveTextBtnClick();
    void SchemeComboChange();
    void OrientBoxClick();
    void PrnComboChange();
    // Tag 0-3 the margins, 4 the column space; Up or down by 0.1 mm.
    void UpDownClick(qint32 Tag, bool Up);
    void ExprBtnClick(qint32 Tag);
    // Fields step.
    void FldListClick();
    void FldListDblClick();
    void DestFldListClick();
    void DestFldListDblClick();
    void RightBtnClick();
    void LeftBtnClick();
    void AllBtnClick();
    void ClearBtnClick();
    void UpBtnClick();
    void DownBtnClick();
    // Tag 0 adds, 1 edits, 2 deletes an expression entry.
    void AddExprBtnClick(qint32 Tag);
    void CmbReportFieldChange();
    void GridColEnter();
    void UpdateFieldButtons();
    bool CanGoNext() const;

    // The name of a list entry: its text before the first " : " (the whole text without one).
    static QString EntryName(const QString& Entry);
    static bool IsExpressionEntry(const QString& Entry);
    // An expression as the one-line "kst_expr(...)" entry that stores it, and back.
    static QString ExpressionEntry(const QString& Expression);
    static QString EntryExpression(const QString& Entry);
    // The proposed repository name for a folder or for a database, statement and report field.
    static QString ProposedFolderName(const QString& Folder);
    static QString ProposedDatabaseName(const QString& DBName, const QString& SQL, TDBDrv Drv,
                                        const QString& ReportField);
    // A paper as the paper box shows it ("A4  (210x297 mm)"); its name back.
    static QString PaperEntry(const QString& Name, qint32 WidthTenthMM, qint32 HeightTenthMM);
    static QString PaperEntryName(const QString& Entry);

    // The expression builder; a test scripts it (true with the new text on OK).
    std::function<bool(QString& Expr, bool ForFields)> OnEditExpression;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    bool FSizeRestored = false;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // The user typed into the wizard (its SQL editor, the folder or the name).
    bool FTyped = false;
    void FormCreate();
    void FormShow();
    void UpdateStepButtons(qint32 Step, qint32 LastStep);
    void GoTo(qint32 Page, qint32 Step, qint32 LastStep);
    bool DatabaseStepNext();
    bool FieldsStepRepositoryNext();
    bool ReposNameNext();
    void Finish();
    // Reads the number edits; false (the edit named, focused) when one holds no number.
    bool CheckNumbers(double& Left, double& Right, double& Top, double& Bottom, double& ColSpace);
    void SyncGridToEntry(const QString& Entry);
    void DrawListItem(TCustomListBox* List, QPainter& Canvas, qint32 Index, const QRect& Rect, bool Selected);
    bool EditExpressionText(QString& Expr, bool ForFields);
    bool IsFileSystemDB() const;
    void ShowError(const QString& Text, QWidget* Focus);

    TKMReport* R = nullptr;
    std::unique_ptr<TDataSet> DS;
    QString DSName;
    bool FShown = false;
    bool FLayoutBuilt = false;
    bool FTableListLoaded = false;
};

// The wizard while it shows (null otherwise).
extern QPointer<TAddWizardFrm> AddWizardFrm;

// Runs the report wizard over Owner. True when a report was stored: FileName is the template
// file (empty for a repository row), RepositoryKeyFieldValues the key values of the added row
// (empty for a file). Reserved is neither read nor written.
bool ShowNewReportWizard(QWidget* Owner, QString& FileName, qint32& Reserved, QString& RepositoryKeyFieldValues);

// Runs the repository wizard over Owner; true with the new repository's settings on OK.
// QueryParamList: a new list (the caller owns it) with the parameters of the repository's query
// as the wizard asked them, null when the query has none.
bool ShowNewRepositoryWizard(QWidget* Owner, QString& Name, TDbEngine& DbInterface, QString& DirectoryName,
                             QString& DBConnectionInfoName, TkmParamList*& QueryParamList, qint32& DatasetType,
                             QString& DatasetText, QString& ReportFieldName, QString& KeyFieldNames);
