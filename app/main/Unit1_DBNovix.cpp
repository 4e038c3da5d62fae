// The sibling database tool DBNovix: finding its program file, building its command line and
// starting it empty, with the report's template file or on the report's data.
//
// The tool runs as a program of its own, started without a shell with one argument per option.
// The report's SQL text reaches it in a file of the temporary folder that only the user can
// read, created under a random name; it stays until the next start of the tool or the end of
// the program, since the tool reads it after it has started.
#include "Unit1.h"

#include "GetFile.h"
#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "Prompt.h"
#include "TCustomComboBox.h"
#include "kmCombobox.h"
#include "KMCtrl_Combos.h"
#include "kmDBConnection.h"
#include "kmFileUtils.h"
#include "kmLang.h"
#include "kmMiscUtils.h"
#include "kmReportRepository.h"
#include "kmSQLSynEdit.h"
#include "kmSettingsStore.h"
#include "kmStringGrid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryFile>

#include <stdexcept>

namespace {

const QString LocationsSection = QStringLiteral("Locations");
const QString DBNovixValueName = QStringLiteral("Database Novix Pro");

// The tool's path in a settings store (empty when it names none).
QString StoredDBNovixPath(const TkmSettingsStore& Store)
{
    return Store.ReadString(LocationsSection, DBNovixValueName, QString()).trimmed();
}

// The major part of the tool's version (0 when its program file names none).
qint32 ToolMajorVersion(const QString& Path)
{
    try {
        return GetMajorVersion(GetFileVersionStr(Path));
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace

QStringList DBNovixArguments(const TConnectionAttrs& D, qint32 ToolMajorVersion, const QString& SQLFile,
                             bool IsQuery, const QString& TableName)
{
    QStringList Args{QStringLiteral("/opendb"), QStringLiteral("/dbinterface=") + DbEngineToStr(D.DBInterface())};
    if (!D.DBName().isEmpty())
        Args << QStringLiteral("/db=") + D.DBName();
    QString Kind;
    switch (D.DBKind()) {
    case dntFolder: Kind = QStringLiteral("FOLDER"); break;
    case dntAlias: Kind = QStringLiteral("DSN"); break;
    case dntConString: Kind = QStringLiteral("CONSTR"); break;
    default: Kind = QStringLiteral("FILE"); break;
    }
    Args << QStringLiteral("/SrcDBKind=") + Kind;
    const QString Driver = DBDrvToStr(D.DBDriver());
    if (!Driver.isEmpty())
        Args << QStringLiteral("/SrcDBDriver=") + Driver;
    if (!D.User_Name().isEmpty())
        Args << QStringLiteral("/SrcDBUserName=") + D.User_Name();
    // The password stays off the command line, which every local user can read in the process
    // list; the tool asks for it.
    if (D.DBInterface() == dbtFireDAC && ToolMajorVersion > 8) {
        static const struct {
            TConnectionParameter Param;
            const char* Option;
        } ServerOptions[] = {
            {cprServer, "/SrcServer="},
            {cprPort, "/SrcPort="},
            {cprProtocol, "/SrcProtocol="},
            {cprOSAuthent, "/SrcOSAuthentication="},
            {cprAuthMode, "/SrcAuthenticationMode="},
            {cprVendorLib, "/SrcVendorLibrary="},
            {cprVendorHomePath, "/SrcVendorHomepath="},
            {cprCompress, "/SrcCompress="},
            {cprCharSet, "/SrcCharset="},
            {cprStringFormat, "/SrcStringFormat="},
            {cprSystemDB, "/SrcSystemDB="},
        };
        for (const auto& O : ServerOptions) {
            const QString Value = D.GetParamValue(O.Param);
            if (!Value.isEmpty())
                Args << QLatin1String(O.Option) + Value;
        }
    }
    if (!SQLFile.isEmpty())
        Args << QStringLiteral("/ExecuteQuery") << QStringLiteral("/SQLFile=") + SQLFile;
    else if (!IsQuery && !TableName.trimmed().isEmpty())
        Args << QStringLiteral("/TableName=") + TableName.trimmed();
    return Args;
}

QString TForm1::FindDBNovixPath()
{
    // The user's own settings first, then the settings of the machine.
    QString Path = StoredDBNovixPath(TkmSettingsStore());
    if (Path.isEmpty()) {
        const QSettings System(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("Kexvorant"),
                               QStringLiteral("Kestrimund"));
        if (QFileInfo(System.fileName()).isFile())
            Path = StoredDBNovixPath(TkmSettingsStore(System.fileName()));
    }
    if (!Path.isEmpty() && QFileInfo(Path).isFile())
        return Path;
    // Not found: the user names the program file; the name is used for this start only.
    TFileFrm Frm(this);
    Frm.setProperty("HelpTopic", QStringLiteral("service-functions|#sibling-tool"));
    if (Frm.exec() != QDialog::Accepted)
        return QString();
    return Frm.FileEdit->currentText().trimmed();
}

void TForm1::RunDBNovix(const QString& Path, const QStringList& Params)
{
    if (Path.isEmpty())
        return;
    // A failing start is not reported.
    QProcess::startDetached(Path, Params, QString());
}

void TForm1::DeleteTempSQLFile()
{
    if (FTempSQLFileName.isEmpty())
        return;
    QFile::remove(FTempSQLFileName);
    FTempSQLFileName.clear();
}

void TForm1::NNewDBNovixClick()
{
    HidePopupPanel();
    if (!EditingAllowed()) {
        ShowEditingDisabledMessage();
        return;
    }
    if (ShowPrompt(GetLangStrDef(20353, QStringLiteral("Create a new report in DBNovix?")) + u'\n' +
                       GetLangStrDef(20354, QStringLiteral("The report is created and saved by DBNovix.")),
                   MB_YESNO, MB_ICONQUESTION) != IDYES)
        return;
    RunDBNovix(FindDBNovixPath(), {});
}

void TForm1::NEditDBNovixClick()
{
    if (!EditingAllowed()) {
        ShowEditingDisabledMessage();
        return;
    }
    if (ShowPrompt(GetLangStrDef(20352, QStringLiteral("Edit the report in DBNovix?")), MB_YESNO, MB_ICONQUESTION) !=
        IDYES)
        return;
    QStringList Params;
    TkmReportRepository* Repository = SelectedRepository();
    if (Repository && Repository->IsFolder()) {
        const QString Name = GetRepFileName(Grid->Row());
        if (!Name.isEmpty())
            Params << AppendBackslash(Repository->DirectoryName()) + QFileInfo(Name).completeBaseName() +
                          QStringLiteral(".dtt");
    }
    RunDBNovix(FindDBNovixPath(), Params);
}

void TForm1::OpenDSDBNBtnClick()
{
    if (!MainReport)
        return;
    const QString Path = FindDBNovixPath();
    if (Path.isEmpty())
        return;
    TkmReportDataOptions* DO = MainReport->DataOptions();
    const TConnectionAttrs* D = DO->ConnectionAttrs();
    if (!D)
        return;
    const bool IsQuery = DO->DatasetType() == rdstQuery;

    // The file of the previous start has been read by now.
    DeleteTempSQLFile();
    if (IsQuery && !DSMemo->Text().trimmed().isEmpty()) {
        // Created exclusively under a random name, readable by the user only; the file is kept
        // after it is closed. A file that cannot be written starts nothing.
        std::unique_ptr<QTemporaryFile> F;
        try {
            F = CreateTempFile(QStringLiteral("kmrptsql-"), QStringLiteral(".sql"));
        } catch (const std::exception&) {
            return;
        }
        F->setAutoRemove(false);
        QString Text = DSMemo->Text();
        if (!Text.endsWith(u'\n'))
            Text += u'\n';
        const QByteArray Bytes = Text.toUtf8();
        const bool Written = F->write(Bytes) == Bytes.size() && F->flush();
        const QString Name = F->fileName();
        F.reset();
        if (!Written) {
            QFile::remove(Name);
            return;
        }
        FTempSQLFileName = Name;
    }
    RunDBNovix(Path, DBNovixArguments(*D, ToolMajorVersion(Path), FTempSQLFileName, IsQuery,
                                      CmbTableName->currentText()));
}
