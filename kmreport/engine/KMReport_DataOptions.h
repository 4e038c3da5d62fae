#pragma once
// The report's data options: where its records come from (a database query or table, a
// listing of files and folders, a text file, a list of lines), the query parameters kept in
// step with the SQL text, the sort order and the filter. A component without an owner that
// keeps its report; changes through its setters are undoable commands in design mode and mark
// the report modified (see KMReport_Setters.h).
#include "KMReport_Params.h"
#include "KMReport_Types.h"
#include "kmClasses.h"
#include "kmTypes.h"

#include <QStringList>
#include <memory>
#include <optional>

class TkmReportDataOptions : public TKMComponent {
    Q_OBJECT
    Q_PROPERTY(TkmReportDataSourceType DataSourceType READ DataSourceType WRITE SetDataSourceType)
    KM_DEFAULT(DataSourceType, rdstDB)
    Q_PROPERTY(TCollection* ParamList READ ParamList)
    Q_PROPERTY(TkmDatasetType DatasetType READ DatasetType WRITE SetDatasetType)
    KM_DEFAULT(DatasetType, rdstQuery)
    Q_PROPERTY(QString DatasetText READ DatasetText WRITE SetDatasetText)
    Q_PROPERTY(QString SortOrder READ SortOrder WRITE SetSortOrder)
    Q_PROPERTY(QString Filter READ Filter WRITE SetFilter)
    Q_PROPERTY(QString StartCommand READ StartCommand WRITE SetStartCommand)
    Q_PROPERTY(QString FinalCommand READ FinalCommand WRITE SetFinalCommand)
public:
    // AOwner is the report these options belong to (kept, not an owner); it may be nullptr.
    explicit TkmReportDataOptions(QObject* AOwner = nullptr);
    ~TkmReportDataOptions() override;

    // From other data options, with the report locked.
    void Assign(const TKMPersistent* Source) override;
    void SetToDefaults();
    TKMReport* Report() const { return FReport; }

    TkmReportDataSourceType DataSourceType() const { return FDataSourceType; }
    void SetDataSourceType(TkmReportDataSourceType Value);
    TkmParamList* ParamList() const { return FQueryParamList.get(); }
    // Copies the given parameters and marks the report modified (not undoable).
    void SetParamList(const TkmParamList* Value);
    TkmDatasetType DatasetType() const { return FDatasetType; }
    void SetDatasetType(TkmDatasetType Value);
    QString DatasetText() const { return FDatasetText; }
    // The direct path also derives the parameters anew from the text (UpdateParams).
    void SetDatasetText(const QString& Value);
    QString SortOrder() const { return FSortOrder; }
    void SetSortOrder(const QString& Value);
    QString Filter() const { return FFilter; }
    void SetFilter(const QString& Value);
    // Commands kept with the report; the engine does not run them.
    QString StartCommand() const { return FStartCommand; }
    void SetStartCommand(const QString& Value);
    QString FinalCommand() const { return FFinalCommand; }
    void SetFinalCommand(const QString& Value);

    // The lines of a text-file or list source (none until the source is opened) and the rows
    // of a file listing.
    const std::optional<QStringList>& DataList() const { return FDataList; }
    void SetDataList(const std::optional<QStringList>& Value) { FDataList = Value; }
    const TStringMatrix& FileFolderList() const { return FFileFolderList; }
    void SetFileFolderList(const TStringMatrix& Value) { FFileFolderList = Value; }

    // Closes the data source: the lines and the file listing of a non-database source are
    // dropped.
    void DeactivateDataset();

    // The parameters derived anew from the SQL text: parameters the text no longer names are
    // deleted, new ones added with the type named in a "/* paramtype=... */" comment right
    // after them; a text that returns no rows leaves no parameters. Nothing while a report is
    // being loaded.
    void UpdateParams();
    // "(None)" for a database, file-system or text-file source without connection attributes,
    // else the source kind's identifier in parentheses.
    QString Description() const;

private:
    TKMReport* FReport = nullptr;  // not owned
    std::optional<QStringList> FDataList;
    TStringMatrix FFileFolderList;
    std::unique_ptr<TkmParamList> FQueryParamList;
    TkmDatasetType FDatasetType = rdstQuery;
    QString FDatasetText;
    TkmReportDataSourceType FDataSourceType = rdstDB;
    QString FSortOrder;
    QString FFilter;
    QString FStartCommand;
    QString FFinalCommand;
};
