// The report engine version: its check, and packing and unpacking its parts.
#include "KMReport_Routines.h"

#include "kmException.h"
#include "kmMiscUtils.h"

#include <algorithm>
#include <limits>

void CheckReportEngineVersion(const QString& Version)
{
    // The first three dots split the text; whatever follows the third is the fourth part.
    QStringList Parts;
    QString Rest = Version;
    // When the dots run out, the parts left over are empty: "1.2.3" fails on its empty fourth
    // part, and "1.2.3.4.5" fails because its fourth is "4.5".
    for (int K = 0; K < 3; ++K) {
        const qsizetype Dot = Rest.indexOf(QLatin1Char('.'));
        if (Dot < 0) {
            Parts << Rest;
            Rest.clear();
            continue;
        }
        Parts << Rest.left(Dot);
        Rest = Rest.mid(Dot + 1);
    }
    Parts << Rest;
    bool Valid = !Parts[0].isEmpty();
    for (int K = 1; K < 4; ++K)
        Valid = Valid && Parts[K].size() == 1;
    if (!Valid)
        throw Exception(QStringLiteral("KMR-10001: Invalid report engine version: %1").arg(Version));
}

void UnpackEngineVersion(qint32 Packed, qint32& Major, qint32& Minor, qint32& Release, qint32& Build)
{
    Major = Packed / 1000;
    Minor = (Packed % 1000) / 100;
    // For 1234 this is (1234 - 1000 - 200) / 10 = 3, which leaves 4 for the build.
    Release = (Packed - Major * 1000 - Minor * 100) / 10;
    Build = Packed - Major * 1000 - Minor * 100 - Release * 10;
}

qint32 PackEngineVersion(const QString& Version)
{
    qint32 Major = 1, Minor = 0, Release = 0, Build = 0;
    ParseVersion(Version, Major, Minor, Release, Build);
    const qint64 Packed = qint64(Major) * 1000 + qint64(Minor) * 100 + qint64(Release) * 10 + Build;
    return qint32(std::clamp<qint64>(Packed, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

QString ShortenOldEngineVersion(const QString& S)
{
    if (!S.startsWith(QLatin1String("1.")))
        return S;
    QString Result = S.mid(2);
    const qsizetype Dot = Result.indexOf(QLatin1Char('.'));
    if (Dot >= 0)
        Result.remove(Dot, 1);
    return Result.left(2);
}

QString VersionPartsText(qint32 Major, qint32 Minor, qint32 Release, qint32 Build)
{
    return QStringLiteral("%1.%2.%3.%4").arg(Major).arg(Minor).arg(Release).arg(Build);
}
