// The workspace file: the registered databases, the report repositories and the dialogs'
// folder kept between runs; the example repositories of a first start.
#include "Unit1.h"

#include "Prompt.h"
#include "kmDBClass.h"
#include "kmDBConnection.h"
#include "kmException.h"
#include "kmLang.h"
#include "kmReportRepository.h"
#include "kmRtlFormat.h"
#include "kmStringGrid.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QtEndian>

#include <algorithm>

namespace {

constexpr qint32 MaxHeaderLength = 1000;
constexpr qint32 MaxStringCount = 1000;
const QString CurrentWorkspaceName = QStringLiteral("kstmund.workspace");
const QString OldWorkspaceFileName = QStringLiteral("kstmund.dat");

// A damaged frame: its message goes into the error box.
class EWorkspaceError : public Exception {
public:
    using Exception::Exception;
};

[[noreturn]] void Damaged()
{
    throw EWorkspaceError(GetLangStrDef(46201, QStringLiteral("The workspace file is damaged.")));
}

qint32 ReadInt32(QBuffer& B)
{
    const QByteArray Bytes = B.read(4);
    if (Bytes.size() != 4)
        Damaged();
    return qFromLittleEndian<qint32>(Bytes.constData());
}

void WriteInt32(QIODevice& D, qint32 V)
{
    char Bytes[4];
    qToLittleEndian<qint32>(V, Bytes);
    D.write(Bytes, 4);
}

// A length field: never negative and never more than the bytes that are left, so that a damaged
// length can not ask for more memory than the file holds.
QByteArray ReadCounted(QBuffer& B, qint32 Length)
{
    if (Length < 0 || Length > B.size() - B.pos())
        Damaged();
    return B.read(Length);
}

// UTF-8 text without the byte order marks before it: a folder name never starts with one, and
// the text written back without them reads back the same.
QString DecodeUtf8(QByteArray Bytes)
{
    while (Bytes.startsWith("\xEF\xBB\xBF"))
        Bytes.remove(0, 3);
    return QString::fromUtf8(Bytes);
}

// The folder names of an old file's text part, one a line.
QStringList TextLines(const QByteArray& Bytes)
{
    QString Text = DecodeUtf8(Bytes);
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList Lines = Text.split(QLatin1Char('\n'));
    while (!Lines.isEmpty() && Lines.constLast().isEmpty())
        Lines.removeLast();
    return Lines;
}

QString WithoutTrailingSeparator(QString Dir)
{
    while (Dir.size() > 1 && (Dir.endsWith(QLatin1Char('/')) || Dir.endsWith(QLatin1Char('\\'))))
        Dir.chop(1);
    return Dir;
}

// The history counts of the settings applied to the lists: they bound what adding keeps, but
// never cut a list that already holds more (as one read from a workspace written under a higher
// count), so that no registered database or repository is lost by reading a workspace.
void ApplyHistoryCounts(TDBConnectionInfoList& Databases, TkmReportRepositoryList& Repositories)
{
    Databases.SetMaxCount(std::max(Settings.DBHistoryCount, Databases.Count()));
    Repositories.SetMaxCount(std::max(Settings.RepositoryCount, Repositories.Count()));
}

} // namespace

QString LangText(qint32 Id, const QString& Default, const QString& Arg)
{
    QString Text = GetLangStrDef(Id, Default);
    const qsizetype P = Text.indexOf(QStringLiteral("%s"));
    if (P >= 0)
        Text.replace(P, 2, Arg);
    return Text;
}

QString SettingsFolder()
{
    return GetSettingsFolder(ProgramMajorVersion());
}

QString ExamplesFolder()
{
    const QDir Program(QCoreApplication::applicationDirPath());
    // The build tree: "examples" beside the program folder "bin"; the installed tree: the
    // examples folder below "share" beside "bin".
    const QStringList Candidates = {
        Program.absoluteFilePath(QStringLiteral("../examples/reports")),
        Program.absoluteFilePath(QStringLiteral("../") + QStringLiteral(KM_INSTALL_EXAMPLESDIR) +
                                 QStringLiteral("/reports")),
    };
    for (const QString& C : Candidates)
        if (QFileInfo(C).isDir())
            return QDir::cleanPath(C);
    return QString();
}

QString ExampleDatabaseFile()
{
    const QString Folder = ExamplesFolder();
    if (Folder.isEmpty())
        return QString();
    const QString File = QDir::cleanPath(Folder + QStringLiteral("/../kestrimund.sqlite"));
    return QFileInfo::exists(File) ? File : QString();
}

void TakeOverWorkspaceLists(const TDBConnectionInfoList& NewDatabases, const TkmReportRepositoryList& NewRepositories,
                            TDBConnectionInfoList& Databases, TkmReportRepositoryList& Repositories)
{
    Databases.Assign(&NewDatabases);
    Repositories.SetConnectionInfoList(nullptr);
    Repositories.Assign(&NewRepositories);
    // Assign leaves ReadOnly off; the file stores it.
    for (int I = 0; I < Repositories.Count() && I < NewRepositories.Count(); ++I)
        Repositories.Items(I)->SetReadOnly(NewRepositories.Items(I)->ReadOnly());
    Repositories.SetConnectionInfoList(&Databases);
}

namespace {

// Reads both lists of a workspace stream into the empty lists Databases and Repositories, as
// reading them into lists of their own and taking those over would; when the stream cannot be
// read, both are put back as they were and the error goes on.
void ReadWorkspaceListsInto(QIODevice& B, TDBConnectionInfoList& Databases, TkmReportRepositoryList& Repositories)
{
    TDBConnectionInfoList DatabasesBefore;
    DatabasesBefore.Assign(&Databases);
    TkmReportRepositoryList RepositoriesBefore;
    RepositoriesBefore.Assign(&Repositories);
    TDBConnectionInfoList* ConnectionInfoList = Repositories.ConnectionInfoList();
    try {
        Databases.LoadFromStream(B);
        Repositories.SetConnectionInfoList(nullptr);
        Repositories.LoadFromStream(B);
        Repositories.SetConnectionInfoList(&Databases);
    } catch (...) {
        Databases.Assign(&DatabasesBefore);
        Repositories.Assign(&RepositoriesBefore);
        Repositories.SetConnectionInfoList(ConnectionInfoList);
        throw;
    }
}

} // namespace

// --- Reading and writing the frame -------------------------------------------------------------

TWorkspaceReadResult ReadWorkspace(const QString& FileName, bool IsOld, qint32 DBHistoryCount,
                                   TDBConnectionInfoList& Databases, TkmReportRepositoryList& Repositories,
                                   QString& DialogFolder, QString& Error, QStringList* DroppedPasswords)
{
    Error.clear();
    if (DroppedPasswords)
        DroppedPasswords->clear();
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly)) {
        Error = F.errorString();
        return TWorkspaceReadResult::Failed;
    }
    QByteArray Bytes = F.readAll();
    F.close();
    QBuffer B(&Bytes);
    B.open(QIODevice::ReadOnly);
    try {
        const qint32 HeaderLength = ReadInt32(B);
        if (HeaderLength > MaxHeaderLength)
            return TWorkspaceReadResult::TooLarge;
        ReadCounted(B, HeaderLength);
        const qint32 Count = ReadInt32(B);
        if (Count > MaxStringCount)
            return TWorkspaceReadResult::TooLarge;
        QString Folder;
        bool HaveFolder = false;
        for (qint32 I = 0; I < Count; ++I) {
            const QString S = DecodeUtf8(ReadCounted(B, ReadInt32(B)));
            if (I == 0) {
                Folder = S;
                HaveFolder = true;
            }
        }
        // Empty lists (those of a start, or an import's own) are read into directly; a file that
        // cannot be read leaves them empty as they were.
        if (!B.atEnd() && !IsOld && Databases.Count() == 0 && Repositories.Count() == 0) {
            ReadWorkspaceListsInto(B, Databases, Repositories);
            if (DroppedPasswords)
                *DroppedPasswords = Databases.DroppedPasswords();
            if (HaveFolder)
                DialogFolder = Folder;
            return TWorkspaceReadResult::Read;
        }
        // Otherwise the lists are read into new ones; the caller's lists change only once the
        // whole file was read.
        TDBConnectionInfoList NewDatabases;
        TkmReportRepositoryList NewRepositories;
        bool HaveLists = false;
        if (!B.atEnd()) {
            NewDatabases.SetMaxCount(DBHistoryCount);
            if (IsOld) {
                TkmDBInfoList Legacy;
                Legacy.SetMaxCount(DBHistoryCount);
                Legacy.LoadFromStream(B);
                NewDatabases.Assign(&Legacy);
                QStringList Folders = TextLines(B.readAll());
                for (qsizetype I = Folders.size() - 1; I >= 0; --I)
                    if (!QFileInfo(Folders[I]).isDir())
                        Folders.removeAt(I);
                NewRepositories.SetConnectionInfoList(&NewDatabases);
                for (const QString& Dir : Folders)
                    NewRepositories.AddDirectory(Dir, WithoutTrailingSeparator(Dir), QString(), false);
            } else {
                NewDatabases.LoadFromStream(B);
                NewRepositories.LoadFromStream(B);
            }
            HaveLists = true;
            if (DroppedPasswords)
                *DroppedPasswords = NewDatabases.DroppedPasswords();
        }
        if (HaveFolder)
            DialogFolder = Folder;
        if (HaveLists)
            TakeOverWorkspaceLists(NewDatabases, NewRepositories, Databases, Repositories);
        return TWorkspaceReadResult::Read;
    } catch (const std::exception& E) {
        Error = QString::fromUtf8(E.what()).trimmed();
        if (Error.isEmpty())
            Error = GetLangStrDef(46201, QStringLiteral("The workspace file is damaged."));
        return TWorkspaceReadResult::Failed;
    }
}

bool WriteWorkspace(const QString& FileName, const QString& DialogFolder, TDBConnectionInfoList& Databases,
                    TkmReportRepositoryList& Repositories, QString* Error)
{
    // The new file is written beside the old one and takes its place only once it is complete,
    // so that a full disk or a crash keeps the previous workspace.
    QSaveFile F(FileName);
    auto Fail = [&](const QString& Reason) {
        if (Error)
            *Error = Reason;
        return false;
    };
    if (!F.open(QIODevice::WriteOnly))
        return Fail(F.errorString());
    try {
        const QByteArray Header = (QStringLiteral("RPT") + ProgramVersion()).toUtf8();
        WriteInt32(F, qint32(Header.size()));
        F.write(Header);
        WriteInt32(F, 1);
        const QByteArray Folder = DialogFolder.toUtf8();
        WriteInt32(F, qint32(Folder.size()));
        F.write(Folder);
        Databases.SaveToStream(F);
        Repositories.SaveToStream(F);
    } catch (const std::exception& E) {
        F.cancelWriting();
        return Fail(QString::fromUtf8(E.what()));
    }
    if (!F.commit())
        return Fail(F.errorString());
    return true;
}

// --- The main window's operations ---------------------------------------------------------------

bool TForm1::LoadWorkspaceFile(const QString& FileName, bool IsOld, bool FromDbHistory)
{
    Q_UNUSED(FromDbHistory);
    QString Error;
    const TWorkspaceReadResult R = ReadWorkspaceFileInto(FileName, IsOld, Error);
    if (R == TWorkspaceReadResult::Failed)
        ShowPrompt(Error, MB_OK, MB_ICONERROR);
    return R == TWorkspaceReadResult::Read;
}

TWorkspaceReadResult TForm1::ReadWorkspaceFileInto(const QString& FileName, bool IsOld, QString& Error)
{
    QString Folder = OpenDlgInitialDir;
    QStringList Dropped;
    const TWorkspaceReadResult R = ReadWorkspace(FileName, IsOld, Settings.DBHistoryCount, *DBConnectionInfoList,
                                                 *ReportRepositoryList, Folder, Error, &Dropped);
    if (R == TWorkspaceReadResult::Read && !Dropped.isEmpty() && !FUnattended)
        ShowPrompt(DroppedPasswordsNote(Dropped), MB_OK, MB_ICONWARNING);
    if (R == TWorkspaceReadResult::TooLarge) {
        OpenDlgInitialDir = ExamplesFolder();
        SaveDlgInitialDir = OpenDlgInitialDir;
    } else if (R == TWorkspaceReadResult::Read) {
        OpenDlgInitialDir = Folder;
        SaveDlgInitialDir = Folder;
        ApplyHistoryCounts(*DBConnectionInfoList, *ReportRepositoryList);
    }
    return R;
}

bool TForm1::SaveWorkspace(const QString& FileName, QString* Error)
{
    if (!DBConnectionInfoList || !ReportRepositoryList)
        return false;
    QDir().mkpath(QFileInfo(FileName).absolutePath());
    return WriteWorkspace(FileName, OpenDlgInitialDir, *DBConnectionInfoList, *ReportRepositoryList, Error);
}

bool TForm1::ImportWorkspace(const QString& FileName)
{
    if (!DBConnectionInfoList || !ReportRepositoryList)
        return false;
    QString Folder = OpenDlgInitialDir;
    QString Error;
    QStringList Dropped;
    // The file is read whole into lists of its own first: a file that cannot be read changes
    // nothing, not even the shown repository.
    TDBConnectionInfoList NewDatabases;
    TkmReportRepositoryList NewRepositories;
    NewDatabases.SetMaxCount(Settings.DBHistoryCount);
    NewRepositories.SetConnectionInfoList(&NewDatabases);
    const TWorkspaceReadResult R = ReadWorkspace(FileName, false, Settings.DBHistoryCount, NewDatabases,
                                                 NewRepositories, Folder, Error, &Dropped);
    if (R != TWorkspaceReadResult::Read) {
        QString Message = LangText(46707, QStringLiteral("The workspace file %s could not be read; nothing was changed."),
                                   QDir::toNativeSeparators(FileName));
        if (!Error.isEmpty())
            Message += QStringLiteral("\n\n") + Error;
        ShowPrompt(Message, MB_OK, MB_ICONERROR);
        return false;
    }
    // The shown repository is left, and no other one is selected: a received workspace connects
    // to nothing until the user chooses one of its repositories.
    ChangeDir(QString(), QString(), QString());
    TakeOverWorkspaceLists(NewDatabases, NewRepositories, *DBConnectionInfoList, *ReportRepositoryList);
    OpenDlgInitialDir = Folder;
    SaveDlgInitialDir = Folder;
    ApplyHistoryCounts(*DBConnectionInfoList, *ReportRepositoryList);
    DropRepositoriesWithoutDatabase();
    ReportRepositoryList->SetItemIndex(-1);
    UpdateMRUDBList();
    UpdateCaption();
    RefreshRepository();
    BackForwardStatus();
    QString Message = Format(GetLangStrDef(46742, QStringLiteral("Imported registered databases: %s, repositories: %s (from %s).")),
                             {QString::number(DBConnectionInfoList->Count()),
                              QString::number(ReportRepositoryList->Count()), QDir::toNativeSeparators(FileName)});
    if (!Dropped.isEmpty())
        Message += QStringLiteral("\n\n") + DroppedPasswordsNote(Dropped);
    ShowPrompt(Message, MB_OK, Dropped.isEmpty() ? MB_ICONINFORMATION : MB_ICONWARNING);
    return true;
}

QString DroppedPasswordsNote(const QStringList& Names)
{
    return LangText(46740,
                    QStringLiteral("The workspace holds passwords in the clear that could not be protected for you; "
                                   "they were not taken over. Enter them when connecting: %s"),
                    Names.join(QStringLiteral(", ")));
}

void TForm1::DropRepositoriesWithoutDatabase()
{
    // The registered names are looked up in one set; a name not in it is looked for once more as
    // IndexOfName compares (without regard to case) before its repository goes.
    QSet<QString> Names;
    Names.reserve(DBConnectionInfoList->Count());
    for (int I = 0; I < DBConnectionInfoList->Count(); ++I)
        Names.insert(DBConnectionInfoList->GetItem(I)->Name().toCaseFolded());
    for (qint32 I = ReportRepositoryList->Count() - 1; I >= 0; --I) {
        const QString Db = ReportRepositoryList->Items(I)->DBConnectionInfoName();
        if (!Db.isEmpty() && !Names.contains(Db.toCaseFolded()) && DBConnectionInfoList->IndexOfName(Db) < 0)
            ReportRepositoryList->Delete(I);
    }
}

void TForm1::CreateWorkspaceLists()
{
    if (!DBConnectionInfoList) {
        DBConnectionInfoList = new TDBConnectionInfoList();
        DBConnectionInfoList->SetMaxCount(Settings.DBHistoryCount);
    }
    if (!ReportRepositoryList) {
        ReportRepositoryList = new TkmReportRepositoryList();
        ReportRepositoryList->SetMaxCount(Settings.RepositoryCount);
    }
    ReportRepositoryList->SetConnectionInfoList(DBConnectionInfoList);
}

void TForm1::LoadPendingWorkspace()
{
    if (!FWorkspacePending)
        return;
    FWorkspacePending = false;
    LoadStartupWorkspace();
    UpdateStatus();
    UpdateMRUDBList();
    UpdateEditingState();
    UpdateCaption();
}

void TForm1::LoadStartupWorkspace()
{
    CreateWorkspaceLists();

    FWorkspaceFileName = QDir(SettingsFolder()).filePath(CurrentWorkspaceName);
    bool Loaded = false;
    QString LoadedFile;
    QString Error;
    TWorkspaceReadResult R = TWorkspaceReadResult::Failed;
    if (QFileInfo::exists(FWorkspaceFileName)) {
        LoadedFile = FWorkspaceFileName;
        R = ReadWorkspaceFileInto(FWorkspaceFileName, false, Error);
    } else {
        const qint32 PrevMajor = ProgramMajorVersion() - 1;
        const QString PrevFolder = GetSettingsFolder(PrevMajor);
        const bool IsOld = PrevMajor < 6;
        const QString PrevFile = QDir(PrevFolder).filePath(IsOld ? OldWorkspaceFileName : CurrentWorkspaceName);
        // An unattended run asks nothing; it starts without the old workspace.
        if (!FUnattended && QFileInfo::exists(PrevFile) &&
            ShowPrompt(LangText(133, QStringLiteral("Load the workspace of the previous version from %s?"),
                                QDir::toNativeSeparators(QFileInfo(PrevFile).absoluteFilePath())),
                       MB_YESNO, MB_ICONQUESTION) == IDYES) {
            LoadedFile = PrevFile;
            R = ReadWorkspaceFileInto(PrevFile, IsOld, Error);
        }
    }
    Loaded = R == TWorkspaceReadResult::Read;
    // A current workspace that could not be read is set aside, so that the file written at exit
    // does not replace it; the user is told once where it went.
    if (!Loaded && LoadedFile == FWorkspaceFileName && !LoadedFile.isEmpty()) {
        FWorkspaceLoadFailed = true;
        const QString Bad = FWorkspaceFileName + QStringLiteral(".bad");
        QString Message = Error;
        if (!FUnattended) {
            QFile::remove(Bad);
            if (QFile::rename(FWorkspaceFileName, Bad))
                FWorkspaceLoadFailed = false;
            if (!Message.isEmpty())
                Message += QStringLiteral("\n\n");
            Message += LangText(46202, QStringLiteral("The workspace file could not be read. It was kept as %s and a "
                                               "new workspace was started."),
                                QDir::toNativeSeparators(Bad));
        }
        ShowPrompt(Message, MB_OK, MB_ICONERROR);
    } else if (!Loaded && R == TWorkspaceReadResult::Failed && !Error.isEmpty()) {
        ShowPrompt(Error, MB_OK, MB_ICONERROR);
    }

    DropRepositoriesWithoutDatabase();
    const QString Examples = ExamplesFolder();
    if (ReportRepositoryList->Count() == 0 && !Examples.isEmpty()) {
        RegisterExampleFolder(Examples);
        ReportRepositoryList->AddDirectory(Examples, QStringLiteral("Kestrimund Examples"),
                                           QStringLiteral("Kestrimund Examples"), false);
        CheckMDBExampleRepository();
    }
    if (!Loaded) {
        OpenDlgInitialDir = Examples;
        SaveDlgInitialDir = Examples;
    }
    ApplyHistoryCounts(*DBConnectionInfoList, *ReportRepositoryList);
}

void TForm1::SaveStartupWorkspace()
{
    // An unattended run leaves the user's workspace as it was; so does a start whose workspace
    // could not be read nor set aside, and a window closed before it read the file (it has no
    // file name yet).
    if (FUnattended || FWorkspaceLoadFailed || FWorkspaceFileName.isEmpty())
        return;
    SaveWorkspace(FWorkspaceFileName);
}

// The folder of the example templates registered under a name that says what it is (a folder
// repository otherwise registers its folder under a numbered name).
void TForm1::RegisterExampleFolder(const QString& Folder)
{
    if (!DBConnectionInfoList || Folder.isEmpty())
        return;
    for (int I = 0; I < DBConnectionInfoList->Count(); ++I) {
        TDBConnectionInfo* Info = DBConnectionInfoList->GetItem(I);
        if (Info->DBInterface() == dbtFileSystem &&
            Info->ConnectionAttrs()->GetParamValue(cprDatabase).compare(Folder, Qt::CaseInsensitive) == 0)
            return;
    }
    const QString Name = QStringLiteral("Kestrimund Examples (Folder)");
    if (DBConnectionInfoList->IndexOfName(Name) >= 0)
        return;
    TDBConnectionInfo* Info =
        DBConnectionInfoList->Add(Name, QString(), QString(), QString(), ddUnknown, dntFolder, dbtFileSystem);
    Info->ConnectionAttrs()->SetParamValue(cprDatabase, Folder);
}

// The example SQLite database registered as a database, and the repository of the example
// templates stored in its table "reports".
void TForm1::CheckMDBExampleRepository()
{
    const QString Db = ExampleDatabaseFile();
    if (Db.isEmpty() || !DBConnectionInfoList || !ReportRepositoryList)
        return;
    const QString DbName = QStringLiteral("Kestrimund Examples (SQLite)");
    if (DBConnectionInfoList->IndexOfName(DbName) < 0) {
        TConnectionAttrs Attrs;
        Attrs.Initialize(dbtFireDAC, ddSQLite, dntFile);
        Attrs.SetParamValue(cprName, DbName);
        Attrs.SetParamValue(cprDatabase, Db);
        // The system's SQLite library; the examples are only read.
        Attrs.DeleteParam(cprVendorLib);
        Attrs.SetParamValue(cprOpenMode, QStringLiteral("ReadOnly"));
        // Shared as the example templates open it, so that their connection is this database.
        Attrs.SetParamValue(cprLockingMode, QStringLiteral("Normal"));
        Attrs.SetModified(false);
        TDBConnectionInfo* Info = DBConnectionInfoList->Add(&Attrs);
        Info->SetName(DbName);
    }
    // Called only while the repository list is empty, so the entry is not doubled.
    TkmReportRepository* R =
        ReportRepositoryList->Add(QStringLiteral("Kestrimund Examples - Reports Stored in Database"), DbName, rdstQuery,
                                  QStringLiteral("select * from reports"), QStringLiteral("ReportContent"));
    // A report's row is found by its name, which the grid shows.
    R->SetKeyFieldNames(QStringLiteral("Name"));
}

void TForm1::InitRepositories()
{
    const QString Examples = ExamplesFolder();
    if (ReportRepositoryList->Count() == 0 && !Examples.isEmpty()) {
        RegisterExampleFolder(Examples);
        SetDirectory(Examples, QStringLiteral("Kestrimund Examples"), QStringLiteral("Kestrimund Examples"));
        CheckMDBExampleRepository();
        // The repository of the example database follows the shown one: Forward reaches it.
        BackForwardStatus();
    } else if (ReportRepositoryList->Count() == 0) {
        SetDirectory(QDir::currentPath());
    } else {
        qint32 Index = ReportRepositoryList->IndexOfName(Settings.LastRepository);
        if (Index < 0)
            Index = ReportRepositoryList->Count() - 1;
        SelectRepository(Index);
        // The report selected at exit, when it is still there, is selected again as a click
        // would select it.
        if (!Settings.LastReport.isEmpty())
            for (qint32 Row = 1; Row <= ReportDescrs.size(); ++Row) {
                const TkmReportDescr& D = ReportDescrs[Row - 1];
                const QString Id = D.FileName.isEmpty() ? D.KeyFieldValues : QFileInfo(D.FileName).fileName();
                if (Id == Settings.LastReport) {
                    if (Row != Grid->Row())
                        Grid->SetRow(Row);
                    break;
                }
            }
    }
}
