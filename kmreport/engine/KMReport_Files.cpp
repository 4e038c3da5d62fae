/*
 * Forwards report objects' file reads and their size limit to shared helpers.
 */
#include "KMReport_Files.h"

#include "kmFileUtils.h"

qint64 ReportObjectFileLimit()
{
    return ObjectFileLimit();
}

void SetReportObjectFileLimit(qint64 Bytes)
{
    SetObjectFileLimit(Bytes);
}

bool ReadReportObjectFile(const QString& FileName, QByteArray& Data, QString& Warning)
{
    // Limit is queried per read, never cached here.
    return ReadBoundedFile(FileName, ReportObjectFileLimit(), Data, Warning);
}
