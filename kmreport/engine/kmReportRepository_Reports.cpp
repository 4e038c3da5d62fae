// The reports of a repository: listing, loading, saving, adding, deleting, reading options.
#include "kmReportRepository.h"

#include "KMReport.h"
#include "KMReport_DataOptions.h"
#include "KMReport_Options.h"
#include "KMReport_PageStream.h"
#include "KMReport_Routines.h"
#include "KMTblUtils.h"
#include "kmDBClass.h"
#include "kmDBConnect.h"
#include "kmDBConnection.h"
#include "kmDBDataSet.h"
#include "kmDBFields.h"
#include "kmException.h"
#include "kmFileUtils.h"
#include "kmMiscUtils.h"
#include "kmSqlConnection.h"

#include <QBuffer>
#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <algorithm>
#include <iterator>

namespace {

const QString Unreadable = QStringLiteral("???");
// The whole content of a file; EFOpenError when it cannot be read.
QByteArray ReadWholeFile(const QString& FileName)
{
    QFile F(FileName);
    if (!F.open(QIODevice::ReadOnly))
        throw EFOpenError(CannotOpenFileMessage(FileName, F.errorString()));
    QByteArray Data = F.readAll();
    if (F.error() != QFileDevice::NoError)
        throw EFOpenError(QStringLiteral("Cannot read file \"%1\". %2").arg(FileName, F.errorString()));
    return Data;
}

bool IsPreparedFileName(const QString& FileName)
{
    return FileName.toLower().endsWith(QLatin1String(".stt"));
}

// The file name part of a path written with either separator.
QString FileNamePart(const QString& Path)
{
    const qsizetype Cut = std::max(Path.lastIndexOf(u'/'), Path.lastIndexOf(u'\\'));
    return Path.mid(Cut + 1);
}

QString InFolder(const QString& Folder, const QString& Name)
{
    if (Folder.endsWith(u'/') || Folder.endsWith(u'\\'))
        return Folder + Name;
    return Folder + u'/' + Name;
}

void FillTexts(TkmReportDescr& D, const TkmReportReportOptions* RO)
{
    D.Description = RO->Description().trimmed();
    D.Author = RO->Author().trimmed();
    D.Modifier = RO->ChangedBy().trimmed();
}

void MarkUnreadable(TkmReportDescr& D)
{
    D.Description = D.Author = D.Modifier = Unreadable;
}

// The texts of the report files listed before, by file name, with the file's size and times
// when they were read: listing a folder again (a refresh) reads only the files that changed.
class TListedTextsCache {
public:
    struct TStamp {
        qint64 Size = -1;
        qint64 Modified = 0;
        qint64 Changed = 0;
        bool operator==(const TStamp&) const = default;
    };
    // The stamp of a regular file (Size -1 for anything else or a missing file). The times come
    // straight from the file system in nanoseconds: QFileInfo's times go through the local time
    // zone, which read the zone file again for every file of a large folder.
    static TStamp StampOf(const QString& FileName)
    {
        struct stat St {};
        if (::stat(QFile::encodeName(FileName).constData(), &St) != 0 || !S_ISREG(St.st_mode))
            return {};
        return {qint64(St.st_size), qint64(St.st_mtim.tv_sec) * 1000000000 + St.st_mtim.tv_nsec,
                qint64(St.st_ctim.tv_sec) * 1000000000 + St.st_ctim.tv_nsec};
    }
    // The texts of D.FileName when the file is as it was when they were stored.
    bool Find(const TStamp& Stamp, TkmReportDescr& D)
    {
        const QMutexLocker Lock(&FMutex);
        const auto I = FEntries.constFind(D.FileName);
        if (I == FEntries.cend() || !(I->Stamp == Stamp))
            return false;
        D.Description = I->Description;
        D.Author = I->Author;
        D.Modifier = I->Modifier;
        return true;
    }
    // Keeps the texts of a folder's listing; the entries of that folder's files that are gone
    // go with the old listing.
    void Store(const QString& Folder, const TkmReportDescrs& Listed, const QList<TStamp>& Stamps)
    {
        const QMutexLocker Lock(&FMutex);
        QString Prefix = Folder;
        if (!Prefix.endsWith(u'/') && !Prefix.endsWith(u'\\'))
            Prefix += u'/';
        for (auto I = FEntries.begin(); I != FEntries.end();)
            I = I.key().startsWith(Prefix) ? FEntries.erase(I) : std::next(I);
        for (qsizetype K = 0; K < Listed.size(); ++K) {
            const TkmReportDescr& D = Listed[K];
            if (Stamps[K].Size >= 0)
                FEntries.insert(D.FileName, {Stamps[K], D.Description, D.Author, D.Modifier});
        }
    }

private:
    struct TEntry {
        TStamp Stamp;
        QString Description, Author, Modifier;
    };
    QMutex FMutex;
    QHash<QString, TEntry> FEntries;
};

TListedTextsCache& ListedTexts()
{
    static TListedTextsCache Cache;
    return Cache;
}

// Raises InvalidReportStructureMsg unless Data is a whole prepared report: a header, the pages,
// the cell positions and the page offset table, all consistent.
void CheckPreparedReport(const QByteArray& Data)
{
    QBuffer B;
    B.setData(Data);
    B.open(QIODevice::ReadOnly);
    TkmStaticReportHeader H;
    ReadStaticReportHeader(B, H);
    TkmPageStreamIndex Index;
    Index.Load(B, H.End(), H.EngineVersion);
}

// A prepared report written as a prepared report file, read back as bytes.
QByteArray PreparedReportBytes(TKMReport* Report)
{
    QTemporaryDir Dir;
    if (!Dir.isValid())
        throw EFCreateError(QStringLiteral("Cannot create a temporary folder. %1").arg(Dir.errorString()));
    const QString File = Dir.filePath(QStringLiteral("report.stt"));
    const QString KeptName = Report->TemplateFileName();
    Report->SaveStaticReport(File);
    Report->SetTemplateFileName(KeptName);
    return ReadWholeFile(File);
}

// The report as the bytes a row stores: a prepared report whole, a template in its own form.
QByteArray ReportBytes(TKMReport* Report)
{
    if (Report->Static())
        return PreparedReportBytes(Report);
    QBuffer B;
    B.open(QIODevice::WriteOnly);
    Report->SaveToStream(B);
    return B.data();
}

std::unique_ptr<QBuffer> ReadBuffer(const QByteArray& Data)
{
    auto B = std::make_unique<QBuffer>();
    B->setData(Data);
    B->open(QIODevice::ReadOnly);
    return B;
}

TStreamContentKind ContentKind(const QByteArray& Data)
{
    QBuffer B;
    B.setData(Data);
    B.open(QIODevice::ReadOnly);
    return DetectStreamContent(&B);
}

bool IsReportKind(TStreamContentKind K)
{
    return K == sckTextReport || K == sckBinaryReport || K == sckStaticReport;
}

// Cancels the edit or insert of a data set that failed; the first error is what the caller sees.
void CancelQuietly(TDataSet* DS)
{
    try {
        if (DS->State() == dsEdit || DS->State() == dsInsert)
            DS->Cancel();
    } catch (const std::exception&) {
    }
}

} // namespace

// --- Reading options ---------------------------------------------------------------------------

void ReadReportOptions(TKMReport* AReport, const QString& FileName, QIODevice* Stream,
                       TkmReportReportOptions* ReportOptions, TkmReportDataOptions* DataOptions)
{
    TKMReport Scratch;
    Scratch.SetNonVisualOnly(true);
    if (!FileName.isEmpty()) {
        if (IsPreparedFileName(FileName))
            Scratch.HeaderFromFile(FileName);
        else
            Scratch.LoadFromFile(FileName);
    } else if (Stream) {
        if (!Stream->seek(0))
            throw Exception(InvalidReportStructureMsg);
        if (DetectStreamContent(Stream) == sckStaticReport)
            Scratch.HeaderFromStream(*Stream, false);
        else
            Scratch.LoadFromStream(*Stream);
    } else if (AReport) {
        Scratch.Assign(AReport);
    }
    ReportOptions->Assign(Scratch.ReportOptions());
    DataOptions->Assign(Scratch.DataOptions());
}

// --- The data set of a table repository --------------------------------------------------------

bool TkmReportRepository::CheckOpenDataset(QString& ErrorMessage)
{
    if (FDataset && FDbObj) {
        try {
            if (!FDataset->Active())
                FDataset->Open();
            return true;
        } catch (const std::exception& E) {
            ErrorMessage = ExceptionMessage(E);
            return false;
        }
    }
    try {
        TkmReportRepositoryList* L = RepositoryList();
        if (!L || !L->ConnectionInfoList())
            throw Exception(QStringLiteral("KMR-11002: Repository database list not assigned."));
        TDBConnectionInfoList* DBList = L->ConnectionInfoList();
        TDBConnectionInfo* Info = DBList->GetItem(DBList->IndexOfName(FDBConnectionInfoName));
        if (!Info)
            throw EListError(QStringLiteral("List index out of bounds (-1)"));
        if (!FDbObj) {
            if (QObject* Open = Info->ConnectionObjects()->Connection()) {
                FDbObj = Open;
            } else {
                QObject* Created = nullptr;
                QString UserName = Info->User_Name();
                QString Password = Info->Password();
                QString DBName = Info->DBName();
                int Index = -1;
                const bool Connected = ConnectDB(nullptr, Created, false, {}, {}, {}, nullptr, DBList,
                                                 Info->ConnectionAttrs(), nullptr, false, true, false, UserName,
                                                 Password, Index, DBName, ErrorMessage);
                if (!Connected || !ErrorMessage.isEmpty() || !Created) {
                    delete Created;
                    if (ErrorMessage.isEmpty())
                        ErrorMessage = QStringLiteral("Cannot connect the database \"%1\".").arg(FDBConnectionInfoName);
                    return false;
                }
                FOwnDbObj.reset(Created);
                FDbObj = Created;
            }
        }
        auto* Connection = qobject_cast<TKMConnection*>(FDbObj.data());
        if (!Connection)
            throw Exception(QStringLiteral("The database \"%1\" holds no tables.").arg(FDBConnectionInfoName));
        const TDbEngine DBE = Info->DBInterface();
        const TDBDrv Drv = Info->DBDriver();
        const TkmSQLParams Params = FQueryParamList->GetSQLParams();
        std::unique_ptr<TDataSet> Kept = std::move(FDataset);
        const bool IsTable =
            FDatasetType == rdstTable || (FDatasetType == rdstUnknown && !SQLReturnsRows(FDatasetText, Drv));
        if (!Kept && !IsTable) {
            auto Query = std::make_unique<TKMQuery>();
            Query->SetConnection(Connection);
            Query->SetDbEngine(DBE);
            Query->SetSQL(FDatasetText);
            if (!Params.isEmpty())
                FillDatasetParams(nullptr, DBE, Drv, Query.get(), Params, {});
            Kept = std::move(Query);
        }
        // The listing query is stored in the repository, which may be someone else's: it
        // only reads (saving a report writes through the data set's own Post).
        if (auto* Query = qobject_cast<TKMQuery*>(Kept.get()))
            Query->SetQueryOnly(true);
        TDataSet* Opened = Kept.get();
        try {
            SetupAndOpenDataset(Opened, Connection, DBE, Drv, FDatasetType, FDatasetText, Params, FReadOnly);
        } catch (...) {
            if (Opened != Kept.get())
                delete Opened;
            throw;
        }
        Kept.release();
        FDataset.reset(Opened);
        return true;
    } catch (const std::exception& E) {
        ErrorMessage = ExceptionMessage(E);
    }
    return false;
}

TDataSet* TkmReportRepository::OpenedDataset() const
{
    if (!FDataset || !FDataset->Active())
        throw Exception(QStringLiteral("KMR-11005: The repository '%1' has not been listed yet.").arg(FName));
    return FDataset.get();
}

bool TkmReportRepository::LocateByKeyFieldValues(const QString& AKeyFieldValues)
{
    TDataSet* DS = OpenedDataset();
    QStringList Names;
    GetKeyFieldNamesList(Names);
    const QStringList Values = KeyTextToValues(AKeyFieldValues);
    if (Names.isEmpty() || Values.size() != Names.size())
        return false;
    QList<TField*> Fields;
    for (const QString& N : Names)
        Fields << &DS->FieldByName(N);
    // Every key value takes part, compared with the field's text as the listing wrote it, and
    // the row must be the only one that holds them: a save or delete never reaches another row.
    TBookmark Found;
    int Matches = 0;
    DS->DisableControls();
    try {
        for (DS->First(); !DS->Eof(); DS->Next()) {
            bool Match = true;
            for (int I = 0; I < Fields.size() && Match; ++I)
                Match = Fields[I]->AsString() == Values[I];
            if (Match && ++Matches == 1)
                Found = DS->GetBookmark();
        }
    } catch (...) {
        DS->EnableControls();
        throw;
    }
    if (Matches == 1)
        DS->GotoBookmark(Found);
    DS->EnableControls();
    if (Matches > 1)
        throw Exception(
            QStringLiteral("KMR-11004: The key field values %1 match %2 records.").arg(AKeyFieldValues).arg(Matches));
    return Matches == 1;
}

void TkmReportRepository::GetRowKeyValues(QStringList& List) const
{
    QStringList Names;
    GetKeyFieldNamesList(Names);
    for (const QString& N : Names)
        List << FDataset->FieldByName(N).AsString();
}

QByteArray TkmReportRepository::RowReportBytes() const
{
    return FDataset->FieldByName(FReportFieldName).AsBytes();
}

TFieldDefs* TkmReportRepository::GetDatasetFieldDefs() const
{
    if (IsFolder() || !FDataset)
        return nullptr;
    return &FDataset->FieldDefs();
}

// --- Listing -------------------------------------------------------------------------------------

TkmReportDescrs TkmReportRepository::GetReportList()
{
    TkmReportDescrs Result;
    if (IsFolder()) {
        const QString Dir = DirectoryName();
        if (!QFileInfo(Dir).isDir())
            throw Exception(QStringLiteral("KMR-00002: Folder does not exist:\r\n%1").arg(Dir));
        QStringList Names;
        SearchFiles(Dir, Dir, QStringLiteral("*.dtt;*.stt"), true, false, false, false, false, false, fskFiles, Names);
        QCollator Collator;
        Collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(Names.begin(), Names.end(),
                         [&](const QString& A, const QString& B) { return Collator.compare(A, B) < 0; });
        TkmReportReportOptions RO;
        TkmReportDataOptions DO;
        // One scratch report reads the options of every template in turn: building a report
        // for each file cost more than reading its options. Its report options start from the
        // defaults for each file, as a new report's would.
        TKMReport Scratch;
        Scratch.SetNonVisualOnly(true);
        Result.reserve(Names.size());
        QList<TListedTextsCache::TStamp> Stamps;
        Stamps.reserve(Names.size());
        for (const QString& Name : Names) {
            TkmReportDescr D;
            D.FileName = InFolder(Dir, Name);
            D.IsStatic = IsPreparedFileName(Name);
            Stamps << TListedTextsCache::StampOf(D.FileName);
            if (Stamps.last().Size >= 0 && ListedTexts().Find(Stamps.last(), D)) {
                Result << D;
                continue;
            }
            try {
                if (D.IsStatic) {
                    ReadReportOptions(nullptr, D.FileName, nullptr, &RO, &DO);
                    FillTexts(D, &RO);
                } else {
                    Scratch.ReportOptions()->SetToDefaults();
                    Scratch.LoadFromFile(D.FileName);
                    FillTexts(D, Scratch.ReportOptions());
                }
            } catch (const std::exception&) {
                MarkUnreadable(D);
            }
            Result << D;
        }
        ListedTexts().Store(Dir, Result, Stamps);
        FReportCount = qint32(Result.size());
        return Result;
    }

    QString Error;
    if (!CheckOpenDataset(Error)) {
        FReportCount = 0;
        throw Exception(Error);
    }
    TDataSet* DS = FDataset.get();
    DS->DisableControls();
    try {
        for (DS->First(); !DS->Eof(); DS->Next()) {
            const QByteArray Data = RowReportBytes();
            const TStreamContentKind Kind = ContentKind(Data);
            if (!IsReportKind(Kind))
                continue;
            TkmReportDescr D;
            D.IsStatic = Kind == sckStaticReport;
            try {
                TKMReport R;
                R.SetNonVisualOnly(true);
                std::unique_ptr<QBuffer> B = ReadBuffer(Data);
                if (D.IsStatic)
                    R.HeaderFromStream(*B, false);
                else
                    R.LoadFromStream(*B);
                FillTexts(D, R.ReportOptions());
            } catch (const std::exception&) {
                MarkUnreadable(D);
            }
            QStringList Keys;
            GetRowKeyValues(Keys);
            D.KeyFieldValues = KeyValuesToText(Keys);
            Result << D;
        }
    } catch (...) {
        DS->EnableControls();
        throw;
    }
    DS->EnableControls();
    FReportCount = qint32(Result.size());
    return Result;
}

// --- Loading and reading -------------------------------------------------------------------------

bool TkmReportRepository::LoadReport(const TkmReportDescr& AReportDescr, TKMReport* AReport)
{
    if (IsFolder()) {
        if (!QFileInfo(AReportDescr.FileName).isFile())
            return false;
        AReport->SetStoredInFile(QString());
        if (AReportDescr.IsStatic)
            AReport->HeaderFromFile(AReportDescr.FileName);
        else
            AReport->LoadFromFile(AReportDescr.FileName);
        return true;
    }
    if (!LocateByKeyFieldValues(AReportDescr.KeyFieldValues))
        return false;
    const QByteArray Data = RowReportBytes();
    const TStreamContentKind Kind = ContentKind(Data);
    if (!IsReportKind(Kind))
        return false;
    std::unique_ptr<QBuffer> B = ReadBuffer(Data);
    // A report of a table has no file of its own: its relative names are found from the
    // database file that holds it, when there is one.
    AReport->SetTemplateFileName(QString());
    AReport->SetStoredInFile(DatabaseFile());
    if (Kind == sckStaticReport) {
        // The report reads its pages from the stored bytes later, and frees them.
        AReport->HeaderFromStream(*B, false);
        AReport->SetExternalStream(B.release());
        AReport->SetDestroyExternalStream(true);
    } else {
        AReport->LoadFromStream(*B);
    }
    return true;
}

std::unique_ptr<QIODevice> TkmReportRepository::GetReportStream(const TkmReportDescr& AReportDescr)
{
    if (IsFolder()) {
        auto F = std::make_unique<QFile>(AReportDescr.FileName);
        if (!QFileInfo(AReportDescr.FileName).isFile() || !F->open(QIODevice::ReadOnly))
            return nullptr;
        return F;
    }
    if (!LocateByKeyFieldValues(AReportDescr.KeyFieldValues))
        return nullptr;
    return ReadBuffer(RowReportBytes());
}

void TkmReportRepository::GetReportOptions(const TkmReportDescr& AReportDescr,
                                           TkmReportReportOptions* ReportOptions, TkmReportDataOptions* DataOptions)
{
    if (IsFolder()) {
        ReadReportOptions(nullptr, AReportDescr.FileName, nullptr, ReportOptions, DataOptions);
        return;
    }
    if (!LocateByKeyFieldValues(AReportDescr.KeyFieldValues))
        return;
    std::unique_ptr<QBuffer> B = ReadBuffer(RowReportBytes());
    ReadReportOptions(nullptr, QString(), B.get(), ReportOptions, DataOptions);
}

// --- Saving, adding, deleting --------------------------------------------------------------------

bool TkmReportRepository::SaveReport(const TkmReportDescr& AReportDescr, const QString& FileName, TKMReport* AReport)
{
    const bool Folder = IsFolder();
    if (!FileName.isEmpty() || (Folder && AReportDescr.KeyFieldValues.isEmpty())) {
        const QString Target = FileName.isEmpty() ? AReportDescr.FileName : FileName;
        if (Target.isEmpty())
            throw Exception(QStringLiteral("KMR-11006: The report has no file name."));
        // Both replace the file only once the new one is complete; a prepared report keeps its
        // pages.
        if (AReport->Static())
            AReport->SaveStaticReport(Target);
        else
            AReport->SaveToFile(Target);
        return true;
    }
    if (Folder)
        throw Exception(QStringLiteral("KMR-11006: The report has no file name."));
    if (!LocateByKeyFieldValues(AReportDescr.KeyFieldValues))
        return false;
    TDataSet* DS = FDataset.get();
    const bool WasModified = AReport->Modified();
    try {
        const QByteArray Data = ReportBytes(AReport);
        DS->Edit();
        DS->FieldByName(FReportFieldName).SetAsBytes(Data);
        DS->Post();
    } catch (...) {
        CancelQuietly(DS);
        AReport->SetModified(WasModified);
        throw;
    }
    return true;
}

QString TkmReportRepository::FolderTargetFileName(const QString& SrcFileName, const QString& DestFileName) const
{
    const QString Name = FileNamePart(DestFileName.isEmpty() ? SrcFileName : DestFileName);
    // Only a plain name: the copy always lands in the repository's folder.
    if (Name.isEmpty() || Name == u"." || Name == u"..")
        return QString();
    const qsizetype Dot = Name.lastIndexOf(u'.');
    const QString Ext = Dot < 0 ? QString() : Name.mid(Dot).toLower();
    if (Ext != ReportTemplateExt && Ext != QLatin1String(".stt"))
        return QString();
    return InFolder(DirectoryName(), Name);
}

bool TkmReportRepository::AddReport(const QStringList& AFieldValues, const QString& SrcFileName,
                                    const QString& DestFileName, TKMReport* AReport, QString& ErrorMsg)
{
    if (IsFolder()) {
        if (SrcFileName.isEmpty() || !QFileInfo(SrcFileName).isFile())
            return false;
        const QString Target = FolderTargetFileName(SrcFileName, DestFileName);
        if (Target.isEmpty())
            return false;
        QFile Source(SrcFileName);
        if (!Source.open(QIODevice::ReadOnly))
            return false;
        const QByteArray Data = Source.readAll();
        if (Source.error() != QFileDevice::NoError)
            return false;
        QSaveFile Out(Target);
        if (!Out.open(QIODevice::WriteOnly) || Out.write(Data) != Data.size())
            return false;
        return Out.commit();
    }

    if (AFieldValues.isEmpty())
        return false;
    // The duplicate check looks for the new row's key values: the value of each key field in
    // AFieldValues, an empty one for a key field it leaves out (as a NULL key reads).
    QStringList Names;
    GetKeyFieldNamesList(Names);
    QStringList KeyValues;
    for (const QString& N : Names) {
        QString Value;
        for (const QString& Line : AFieldValues) {
            const qsizetype Eq = Line.indexOf(u'=');
            if (Eq > 0 && Line.left(Eq).compare(N, Qt::CaseInsensitive) == 0) {
                Value = Line.mid(Eq + 1);
                break;
            }
        }
        KeyValues << Value;
    }
    if (!AReport && !QFileInfo(SrcFileName).isFile())
        return false;
    bool Exists = false;
    try {
        Exists = LocateByKeyFieldValues(KeyValuesToText(KeyValues));
    } catch (const Exception& E) {
        if (!E.Message().startsWith(QLatin1String("KMR-11004")))
            throw;
        Exists = true;
    }
    if (Exists) {
        ErrorMsg = QStringLiteral("KMR-11003: A record with such key field values already exists.");
        return false;
    }

    QByteArray Data;
    if (AReport) {
        Data = ReportBytes(AReport);
    } else if (IsPreparedFileName(SrcFileName)) {
        // A prepared report is stored whole (header, pages, cell positions, page table), so
        // that loading it from the row gives back every page.
        Data = ReadWholeFile(SrcFileName);
        CheckPreparedReport(Data);
    } else {
        TKMReport Source;
        Source.LoadFromFile(SrcFileName);
        Data = ReportBytes(&Source);
    }

    TDataSet* DS = FDataset.get();
    try {
        DS->Append();
        for (const QString& Line : AFieldValues) {
            const qsizetype Eq = Line.indexOf(u'=');
            if (Eq <= 0)
                continue;
            DS->FieldByName(Line.left(Eq)).SetAsString(Line.mid(Eq + 1));
        }
        DS->FieldByName(FReportFieldName).SetAsBytes(Data);
        DS->Post();
    } catch (...) {
        CancelQuietly(DS);
        throw;
    }
    return true;
}

bool TkmReportRepository::DeleteReport(const TkmReportDescr& AReportDescr)
{
    if (IsFolder())
        return ShellDeleteFile(AReportDescr.FileName, true, false, true);
    if (!LocateByKeyFieldValues(AReportDescr.KeyFieldValues))
        return false;
    FDataset->Delete();
    return true;
}
