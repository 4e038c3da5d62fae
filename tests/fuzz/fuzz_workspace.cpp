// The workspace file as the main window reads it at start-up and on import: the frame (header,
// counted strings), then the registered databases and report repositories in the current form,
// or the legacy database list and folder lines in the old form. What reads is written again and
// reads back to the same lists; a clear password in the input is never held or written in the
// clear.
#include "kmFuzzSupport.h"

#include "Unit1.h"
#include "kmConnStrUtils.h"
#include "kmCrypt.h"
#include "kmDBConnection.h"
#include "kmReportRepository.h"

#include <QDir>
#include <QFile>

namespace {

QString ScratchFile(const char* Name)
{
    return QDir::current().absoluteFilePath(QLatin1String(Name));
}

void WriteBytes(const QString& File, const QByteArray& Bytes)
{
    QFile F(File);
    if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate) || F.write(Bytes) != Bytes.size())
        kmfuzz::Fail("the scratch file could not be written");
}

QStringList DatabaseNames(const TDBConnectionInfoList& L)
{
    QStringList Names;
    for (int I = 0; I < L.Count(); ++I)
        Names << L.GetItem(I)->Name();
    return Names;
}

QStringList RepositoryNames(const TkmReportRepositoryList& L)
{
    QStringList Names;
    for (int I = 0; I < L.Count(); ++I)
        Names << L.Items(I)->Name() + u'|' + L.Items(I)->DBConnectionInfoName() + u'|' + L.Items(I)->DatasetText();
    return Names;
}

// No password of the lists is held in the clear: the stored password is a protected text, and
// the connection string holds no password item.
void CheckNoClearPassword(const TDBConnectionInfoList& L)
{
    for (int I = 0; I < L.Count(); ++I) {
        const TConnectionAttrs* A = L.GetItem(I)->ConnectionAttrs();
        if (const TConnectionAttr* P = A->AttrByParam(cprPassword))
            if (!P->StoredValue().isEmpty() && !IsProtectedText(P->StoredValue()))
                kmfuzz::Fail("a password is held in the clear");
        if (const TConnectionAttr* C = A->AttrByParam(cprConnectionString))
            for (const kmConnStr::TItem& Item : kmConnStr::Items(C->StoredValue()))
                if (kmConnStr::IsPasswordKey(Item.Key))
                    kmfuzz::Fail("a connection string holds a password item");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    kmfuzz::InitGui();
    kmfuzz::EnterEmptyFolder();
    // Passwords are protected with a key of the scratch folder, never the user's.
    static const bool KeyFolder = (SetProtectionKeyFolder(QDir::currentPath()), true);
    (void)KeyFolder;
    const QString In = ScratchFile("in.workspace");
    const QString Out = ScratchFile("out.workspace");
    WriteBytes(In, kmfuzz::Bytes(Data, Size));
    for (const bool IsOld : {false, true}) {
        TDBConnectionInfoList Databases;
        TkmReportRepositoryList Repositories;
        Repositories.SetConnectionInfoList(&Databases);
        QString Folder, Error;
        QStringList Dropped;
        const TWorkspaceReadResult R =
            ReadWorkspace(In, IsOld, 60, Databases, Repositories, Folder, Error, &Dropped);
        if (R == TWorkspaceReadResult::Failed && Error.isEmpty())
            kmfuzz::Fail("a failed reading gives no reason");
        if (R != TWorkspaceReadResult::Read)
            continue;
        CheckNoClearPassword(Databases);
        // Written and read again: the same lists, folder and passwords.
        if (!WriteWorkspace(Out, Folder, Databases, Repositories, &Error))
            kmfuzz::Fail("a workspace that was read could not be written");
        TDBConnectionInfoList Databases2;
        TkmReportRepositoryList Repositories2;
        Repositories2.SetConnectionInfoList(&Databases2);
        QString Folder2;
        if (ReadWorkspace(Out, false, 60, Databases2, Repositories2, Folder2, Error) != TWorkspaceReadResult::Read)
            kmfuzz::Fail("a written workspace does not read back");
        if (Folder2 != Folder)
            kmfuzz::Fail("the folder changed on the way");
        if (DatabaseNames(Databases2) != DatabaseNames(Databases))
            kmfuzz::Fail("the registered databases changed on the way");
        if (RepositoryNames(Repositories2) != RepositoryNames(Repositories))
            kmfuzz::Fail("the repositories changed on the way");
        for (int I = 0; I < Databases.Count(); ++I)
            if (Databases2.GetItem(I)->Password() != Databases.GetItem(I)->Password())
                kmfuzz::Fail("a password changed on the way");
        CheckNoClearPassword(Databases2);
    }
    return 0;
}
