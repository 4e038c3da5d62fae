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

// The code page that a language driver byte of a table header declares; 0 for a byte that
// names none (0, or a driver this table does not know). 87, 88 and 89, the Windows ANSI
// drivers, are left to the caller: they name the system's ANSI code page.
inline int DBFLanguageCodePage(quint8 LanguageID)
{
    switch (LanguageID) {
    case 0x01: case 0x09: case 0x0B: case 0x0D: case 0x0F: case 0x11: case 0x15: case 0x18: case 0x19: case 0x1B:
        return 437;
    case 0x02: case 0x0A: case 0x0E: case 0x10: case 0x12: case 0x14: case 0x16: case 0x1A: case 0x1D: case 0x25:
    case 0x37:
        return 850;
    case 0x03: return 1252;
    case 0x08: case 0x17: case 0x66: return 865;
    case 0x13: case 0x7B: return 932;
    case 0x1C: case 0x6C: return 863;
    case 0x1F: case 0x22: case 0x23: case 0x40: case 0x64: case 0x87: return 852;
    case 0x24: return 860;
    case 0x26: case 0x65: return 866;
    case 0x4D: case 0x7A: return 936;
    case 0x4E: case 0x79: return 949;
    case 0x4F: case 0x78: return 950;
    case 0x50: case 0x7C: return 874;
    case 0x67: return 861;
    case 0x6A: case 0x86: return 737;
    case 0x6B: case 0x88: return 857;
    case 0x7D: return 1255;
    case 0x7E: return 1256;
    case 0xC8: return 1250;
    case 0xC9: return 1251;
    case 0xCA: return 1254;
    case 0xCB: return 1253;
    case 0xCC: return 1257;
    default: return 0;
    }
}
