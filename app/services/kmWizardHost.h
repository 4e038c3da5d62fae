#pragma once
// What the report and repository wizard takes from the main window without depending on its
// unit: the report's data set built on a registered connection, the table list of a registered
// database, the SQL editor services (text files, editor font, completion), the status text,
// the report repositories and the repository field values dialog. The main window implements it.
#include "KMReport_Types.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLabel;
class QWidget;
class TConnectionAttrs;
class TDataSet;
class TKMCombobox;
class TSQLEdit;
class TkmReportDataOptions;
class TkmReportRepository;
class TkmReportRepositoryList;

class TWizardHost {
public:
    virtual ~TWizardHost() = default;
    // Builds (without opening) the data set of DataOptions on its registered connection, with
    // its macros replaced and its parameters filled; false when it could not be built.
    virtual bool PrepareReportDataset(TkmReportDataOptions* DataOptions, std::unique_ptr<TDataSet>& DataSet) = 0;
    // Closes and frees such a data set, ending the transaction it reads in (a transaction left
    // open would keep its locks on the server, blocking other sessions' changes to the tables).
    virtual void FreeReportDataset(std::unique_ptr<TDataSet>& DataSet) = 0;
    // The tables of the registered database of that name; ErrorMsg tells why there are none.
    virtual void WizardTableList(const QString& DBName, QStringList& Tables, QString& ErrorMsg) = 0;
    // The interface, driver and user labels of a database description.
    virtual void UpdateDbInfoLabels(const TConnectionAttrs* ConnectionAttrs, QLabel* LabelInterface,
                                    QLabel* LabelDriver, QLabel* LabelUserName) = 0;
    // The editor services: a file loaded into an editor, a text file asked for (empty when
    // cancelled), an editor's text saved to a file the user names.
    virtual void LoadEditorFile(TSQLEdit* Memo, const QString& FileName) = 0;
    virtual QString AskSQLFileToOpen() = 0;
    virtual void SaveEditorText(TSQLEdit* Memo) = 0;
    // While the wizard shows, the popup menu, the completion and the editor settings of the main
    // window's SQL editor act on the wizard's editor and database box (null: the wizard closed).
    virtual void AttachWizardEditor(TSQLEdit* Memo, TKMCombobox* DSCombo) = 0;
    // Status panel 1 of the main window (an empty text restores the usual one).
    virtual void ShowStatusText(const QString& Text) = 0;
    virtual TkmReportRepositoryList* ReportRepositories() const = 0;
    // The designer's lists of allowed values (printers, report formats, duplex modes) and its
    // expression builder (ForFields: the builder of computed columns); true on OK.
    virtual void PropertyValueList(qint32 Code, QStringList& List) = 0;
    virtual bool EditWizardExpression(QString& Expr, bool ForFields, TkmReportDataSourceType DataSourceType,
                                      TDataSet* DS, QWidget* Owner) = 0;
    // The repository field values dialog: the "name=value" lines of a new row of a table
    // repository (Mode 2 for a new report of the wizard); false when the user cancels.
    std::function<bool(QWidget* Owner, qint32 Mode, QStringList& Values, const QString& FileName,
                       TkmReportRepository* Repository)>
        EditRepositoryFieldValues;
};

// The main window while it exists (null otherwise).
extern TWizardHost* WizardHost;
