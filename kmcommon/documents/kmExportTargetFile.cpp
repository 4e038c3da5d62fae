/*
 * Gives an export an open file to write to, either the target itself or a temporary one that
 * replaces the target at the end. Open picks the way, Commit closes the temporary file and renames
 * it over the target, and Discard, which the destructor also runs, removes it. FDone tells the
 * destructor that nothing is left to clean up.
 */
#include "kmExportTargetFile.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The umask can be read only by setting another, so it is set to 0 and put back at once. A mask of
// 022 gives 0666 & ~022 = 0644.
mode_t NewFileMode()
{
    const mode_t Mask = ::umask(0);
    ::umask(Mask);
    return 0666 & ~Mask;
}
} // namespace

TExportTargetFile::TExportTargetFile(const QString& FileName, bool InPlace) : FFileName(FileName), FInPlace(InPlace) {}

TExportTargetFile::~TExportTargetFile()
{
    if (!FDone)
        Discard();
}

bool TExportTargetFile::Open(QString& ErrorText)
{
    // In place nothing can be undone, so FDone is set before the open and the destructor leaves
    // the file alone.
    if (FInPlace) {
        FFile.setFileName(FFileName);
        FDone = true;
        if (FFile.open(QIODevice::ReadWrite))
            return true;
        ErrorText = FFile.errorString();
        return false;
    }
    const QFileInfo Info(FFileName);
    const QString Folder = Info.absolutePath();
    // A hidden name in the same folder, so that the rename stays on one file system; O_EXCL
    // makes sure that no existing file (or link) is written through.
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        const QString Name = QStringLiteral("%1/.%2.%3.tmp")
                                 .arg(Folder, Info.fileName())
                                 .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const int Fd = ::open(QFile::encodeName(Name).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (Fd < 0) {
            if (errno == EEXIST)
                continue;
            ErrorText = QString::fromLocal8Bit(std::strerror(errno));
            FDone = true;
            return false;
        }
        FTempName = Name;
        // On success FFile owns the descriptor; on failure it does not, so the descriptor is
        // closed and the empty file removed here.
        if (!FFile.open(Fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
            ErrorText = FFile.errorString();
            ::close(Fd);
            ::unlink(QFile::encodeName(Name).constData());
            FDone = true;
            return false;
        }
        return true;
    }
    ErrorText = QStringLiteral("No temporary file name is free.");
    FDone = true;
    return false;
}

bool TExportTargetFile::Commit(QString& ErrorText)
{
    if (FInPlace) {
        FFile.close();
        FDone = true;
        return true;
    }
    const QString TempName = FTempName;
    if (FFile.isOpen())
        FFile.close();
    // Closing flushes the last buffered bytes, so a full disk may show up only now.
    const bool WriteOk = FFile.error() == QFileDevice::NoError;
    if (!WriteOk) {
        ErrorText = FFile.errorString();
        Discard();
        return false;
    }
    const QByteArray Temp = QFile::encodeName(TempName);
    const QByteArray Final = QFile::encodeName(FFileName);
    struct stat Old {};
    // The temporary file was made with 0600; it takes the permission bits of the file it replaces,
    // or those of a new file.
    const mode_t Mode = ::stat(Final.constData(), &Old) == 0 ? (Old.st_mode & 07777) : NewFileMode();
    ::chmod(Temp.constData(), Mode);
    if (::rename(Temp.constData(), Final.constData()) != 0) {
        ErrorText = QString::fromLocal8Bit(std::strerror(errno));
        Discard();
        return false;
    }
    FDone = true;
    return true;
}

void TExportTargetFile::Discard()
{
    if (FDone && FInPlace)
        return;
    FDone = true;
    if (FInPlace)
        return;
    FFile.close();
    if (!FTempName.isEmpty())
        ::unlink(QFile::encodeName(FTempName).constData());
}
