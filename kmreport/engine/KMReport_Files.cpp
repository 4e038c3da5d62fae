#include "KMReport_Files.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <atomic>

namespace {

constexpr qint64 DefaultObjectFileLimit = 64LL * 1024 * 1024;
std::atomic<qint64> GLimitOverride{0};

} // namespace

qint64 ReportObjectFileLimit()
{
    if (const qint64 limit = GLimitOverride.load(); limit > 0)
        return limit;
    QSettings settings(QStringLiteral("Kexvorant"), QStringLiteral("Kestrimund"));
    bool ok = false;
    const qint64 value = settings.value(QStringLiteral("Report/MaxObjectFileSize")).toLongLong(&ok);
    return ok && value > 0 ? value : DefaultObjectFileLimit;
}

void SetReportObjectFileLimit(qint64 Bytes)
{
    GLimitOverride.store(Bytes > 0 ? Bytes : 0);
}

bool ReadReportObjectFile(const QString& FileName, QByteArray& Data, QString& Warning)
{
    Data.clear();
    Warning.clear();
    const QFileInfo info(FileName);
    if (FileName.isEmpty() || !info.exists()) {
        Warning = QStringLiteral("File not found: %1").arg(FileName);
        return false;
    }
    if (info.isDir()) {
        Warning = QStringLiteral("Cannot read file %1: it is a folder").arg(FileName);
        return false;
    }
    const qint64 limit = ReportObjectFileLimit();
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        Warning = QStringLiteral("Cannot read file %1: %2").arg(FileName, file.errorString());
        return false;
    }
    // The size is checked on what is read, not only on what the file system says, so that a
    // file that grows while it is read, or a device, cannot exceed the limit.
    if (file.size() > limit) {
        Warning = QStringLiteral("File %1 is larger than %2 bytes").arg(FileName).arg(limit);
        return false;
    }
    QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError) {
        Warning = QStringLiteral("Cannot read file %1: %2").arg(FileName, file.errorString());
        return false;
    }
    if (bytes.size() > limit) {
        Warning = QStringLiteral("File %1 is larger than %2 bytes").arg(FileName).arg(limit);
        return false;
    }
    Data = std::move(bytes);
    return true;
}
