#include "kmCalcFileUtils.h"

#include "kmRtl.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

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
    const QByteArray bytes = f.readAll();
    QStringConverter::Encoding enc = QStringConverter::Utf8;
    qsizetype skip = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        skip = 3;
    } else if (bytes.startsWith("\xFF\xFE")) {
        enc = QStringConverter::Utf16LE;
        skip = 2;
    } else if (bytes.startsWith("\xFE\xFF")) {
        enc = QStringConverter::Utf16BE;
        skip = 2;
    }
    QStringDecoder decoder(enc);
    return decoder(bytes.mid(skip));
}

} // namespace kmCalcFiles
