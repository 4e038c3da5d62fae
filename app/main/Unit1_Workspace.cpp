// The workspace file: the registered databases, the report repositories and the dialogs'
// folder kept between runs; the example repositories of a first start.
#include "Unit1.h"

#include "kmDBConnection.h"
#include "kmReportRepository.h"

QString ExamplesFolder() { return QString(); }
QString ExampleDatabaseFile() { return QString(); }
QString SettingsFolder() { return QString(); }

bool TForm1::LoadWorkspaceFile(const QString&, bool, bool) { return false; }
bool TForm1::SaveWorkspace(const QString&) { return false; }
bool TForm1::RepositoryWithoutDatabase(qint32&) const { return false; }
void TForm1::LoadStartupWorkspace()
{
    if (!DBConnectionInfoList)
        DBConnectionInfoList = new TDBConnectionInfoList();
    if (!ReportRepositoryList)
        ReportRepositoryList = new TkmReportRepositoryList();
    ReportRepositoryList->SetConnectionInfoList(DBConnectionInfoList);
}
void TForm1::SaveStartupWorkspace() {}
void TForm1::CheckMDBExampleRepository() {}
void TForm1::InitRepositories() {}
