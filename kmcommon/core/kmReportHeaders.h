#pragma once
// Recognising the two stored forms of a report by their fixed headers, without loading them:
// the binary report template and the prepared (already formatted) report. The report engine
// writes and reads these headers; the stream content detection and the repositories only need
// to tell them apart from other data.
//
// Binary template header, 41 bytes, integers 32-bit little-endian:
//   0  packed engine version        4  length of the class name (9)
//   8  "TkmReport" (8-bit)         17  length of the reserved text (20)
//  21  20 blanks
// Prepared report header, first 23 bytes:
//   0  position of the end of the first header part
//   4  "TkmReportStatic" (8-bit)   19  packed engine version
#include <QByteArray>

class QIODevice;

inline constexpr int kmBinaryReportHeaderSize = 41;
inline constexpr int kmBinaryReportClassNameOffset = 8;
inline constexpr char kmBinaryReportClassName[] = "TkmReport";
inline constexpr int kmStaticReportHeaderSize = 23;
inline constexpr int kmStaticReportMarkOffset = 4;
inline constexpr char kmStaticReportMark[] = "TkmReportStatic";

// True when a whole binary template header follows the stream's current position and its
// class name field reads "tkmreport" in any letter case. The position is left unchanged.
bool IsBinaryReportStream(QIODevice* Stream);
// True when a whole prepared report header start follows the current position and its mark
// reads "tkmreportstatic" in any letter case. The position is left unchanged.
bool IsStaticReportStream(QIODevice* Stream);
