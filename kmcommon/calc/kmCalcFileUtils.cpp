/*
 * Answers questions about files for the calculator by asking the file system afresh on each call,
 * so nothing is kept between calls. The three time queries pass their result through DayNumber,
 * which turns an invalid time into 0. Only ReadTextFile reports a failure by throwing.
 */
#include "kmCalcFileUtils.h"

#include "kmRtl.h"
#include "kmRtlCodecs.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace {

double DayNumber(const QDateTime& T)
{
    if (!T.isValid())
        return 0;
    return QDateTimeToDateTime(T.toLocalTime());
}

} // namespace

namespace kmCalcFiles {

bool FileExists(const QString& FileName)
{
    const QFileInfo fi(FileName);
    // QFileInfo follows links, so a link whose target is gone counts as missing.
    return fi.exists() && !fi.isDir();
}

bool DirExists(const QString& FileName)
{
    return QFileInfo(FileName).isDir();
}

double FileCreationTime(const QString& FileName)
{
    const QFileInfo fi(FileName);
    if (!fi.exists())
        return 0;
    // Not every file system records a birth time; the status change time stands in for it.
    const QDateTime birth = fi.birthTime();
    return DayNumber(birth.isValid() ? birth : fi.metadataChangeTime());
}

double FileLastWriteTime(const QString& FileName)
{
    const QFileInfo fi(FileName);
    return fi.exists() ? DayNumber(fi.lastModified()) : 0;
}

double FileLastAccessTime(const QString& FileName)
{
    const QFileInfo fi(FileName);
    return fi.exists() ? DayNumber(fi.lastRead()) : 0;
}

qint64 FileSize(const QString& FileName)
{
    // The path is made absolute before the size is taken; a folder gives 0, just like a missing
    // file.
    const QFileInfo fi(QFileInfo(FileName).absoluteFilePath());
    return fi.exists() && !fi.isDir() ? fi.size() : 0;
}

QString FileVersionStr(const QString& /*FileName*/)
{
    return QString();
}

QString ReadTextFile(const QString& FileName)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        throw ERtlError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, f.errorString()));
    return ReadTextFromBytes(f.readAll());
}

} // namespace kmCalcFiles
