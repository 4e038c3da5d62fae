#pragma once
// dBase and FoxPro table dialects of the DBF export.
#include <QObject>

namespace kmDBFUtilsNS {
Q_NAMESPACE
enum TdBaseVersion : quint8 { dUnknown, dClipper, dBaseIII, dBaseIV, dBaseV, dFoxPro, dBaseVII };
Q_ENUM_NS(TdBaseVersion)
} // namespace kmDBFUtilsNS
using kmDBFUtilsNS::TdBaseVersion;
using enum kmDBFUtilsNS::TdBaseVersion;

// The level that the mappings' parameter "DBFLevel" carries for a dialect.
inline qint32 DBaseVersionToDBFLevel(TdBaseVersion Version)
{
    switch (Version) {
    case dBaseIV: return 4;
    case dBaseV: return 5;
    case dFoxPro: return 25;
    case dBaseVII: return 7;
    default: return 3;
    }
}
