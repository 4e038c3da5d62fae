#pragma once
// Format: printf-like texts with these specifiers:
//   "%" [index ":"] ["-"] [width] ["." precision] type, "%%" for a percent sign.
//   d  integer (precision: minimum digits)        u  integer as unsigned
//   x  integer in upper-case hexadecimal (precision: minimum digits; negatives in 32/64 bits)
//   e  "-d.ddd...E+ddd", precision = significant digits (15)
//   f  fixed, precision = decimals (2)            g  general, precision = significant digits (15)
//   n  fixed with thousands separators (2)        m  currency layout (CurrencyDecimals)
//   s  text (precision: at most that many characters)   p  pointer, 16 hex digits
// Width pads with blanks on the left, or on the right after "-". Index (from 0) picks the
// argument; the following specifiers go on after it. "*" for index, width or precision takes
// the next integer argument. An argument of the wrong kind raises EConvertError "Format '...'
// invalid or incompatible with argument", a missing one "No argument for format '...'".
#include "kmRtlCurrency.h"
#include "kmRtlSettings.h"

#include <QLatin1String>
#include <QString>
#include <QStringView>
#include <initializer_list>
#include <span>

// One argument of Format.
class TVarRec {
public:
    enum TVType { vtInteger, vtInt64, vtUInt64, vtExtended, vtCurrency, vtString, vtBoolean, vtPointer };

    TVarRec(int v) : FType(vtInteger), FInt(v) {}
    TVarRec(unsigned v) : FType(vtInt64), FInt(qint64(v)) {}
    TVarRec(long v) : FType(vtInt64), FInt(v) {}
    TVarRec(long long v) : FType(vtInt64), FInt(v) {}
    TVarRec(unsigned long v) : FType(vtUInt64), FInt(qint64(v)) {}
    TVarRec(unsigned long long v) : FType(vtUInt64), FInt(qint64(v)) {}
    TVarRec(double v) : FType(vtExtended), FFloat(v) {}
    TVarRec(float v) : FType(vtExtended), FFloat(v) {}
    TVarRec(Currency v) : FType(vtCurrency), FInt(v.Scaled()) {}
    TVarRec(const QString& v) : FType(vtString), FString(v) {}
    TVarRec(QStringView v) : FType(vtString), FString(v.toString()) {}
    TVarRec(QLatin1String v) : FType(vtString), FString(v) {}
    TVarRec(const char* v) : FType(vtString), FString(QString::fromUtf8(v)) {}
    TVarRec(const char16_t* v) : FType(vtString), FString(QString::fromUtf16(v)) {}
    TVarRec(QChar v) : FType(vtString), FString(v) {}
    TVarRec(char v) : FType(vtString), FString(QChar::fromLatin1(v)) {}
    TVarRec(bool v) : FType(vtBoolean), FInt(v) {}
    TVarRec(const void* v) : FType(vtPointer), FInt(qint64(reinterpret_cast<quintptr>(v))) {}

    TVType Type() const { return FType; }
    qint64 AsInt64() const { return FInt; }
    double AsDouble() const { return FFloat; }
    const QString& AsString() const { return FString; }

private:
    TVType FType;
    qint64 FInt = 0;
    double FFloat = 0;
    QString FString;
};

QString Format(const QString& format, std::initializer_list<TVarRec> args);
QString Format(const QString& format, std::initializer_list<TVarRec> args, const TFormatSettings& fs);
QString Format(const QString& format, std::span<const TVarRec> args);
QString Format(const QString& format, std::span<const TVarRec> args, const TFormatSettings& fs);
