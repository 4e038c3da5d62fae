/*
 * Expands a format text in one pass: plain characters are copied, and a percent specifier is read
 * as index, alignment, width, precision and type, in that order, before its argument is fetched,
 * converted and padded. The lambdas nextArg and readNumber share argIndex, so a "*" consumes
 * arguments ahead of the value being formatted. Number layout is left to the decimal and
 * hexadecimal functions. An argument whose kind does not suit the type letter ends the call with
 * an EConvertError.
 */
#include "kmRtlFormat.h"

#include "kmRtlFloat.h"

namespace {

[[noreturn]] void InvalidFormat(const QString& format)
{
    RaiseConvertError(kmRtlMessages::InvalidFormat, format);
}

QString Pad(const QString& text, int width, bool left)
{
    if (text.size() >= width)
        return text;
    const QString fill(width - text.size(), QLatin1Char(' '));
    return left ? text + fill : fill + text;
}

QString WithMinDigits(QString digits, bool negative, int precision)
{
    // The sign is not counted among the digits: -5 with precision 3 gives -005. A precision of -1,
    // meaning none was given, adds nothing.
    if (digits.size() < precision)
        digits.prepend(QString(precision - digits.size(), QLatin1Char('0')));
    return negative ? QLatin1Char('-') + digits : digits;
}

} // namespace

QString Format(const QString& format, std::initializer_list<TVarRec> args)
{
    return Format(format, std::span<const TVarRec>(args.begin(), args.size()), UserFormatSettings());
}

QString Format(const QString& format, std::initializer_list<TVarRec> args, const TFormatSettings& fs)
{
    return Format(format, std::span<const TVarRec>(args.begin(), args.size()), fs);
}

QString Format(const QString& format, std::span<const TVarRec> args)
{
    return Format(format, args, UserFormatSettings());
}

QString Format(const QString& format, std::span<const TVarRec> args, const TFormatSettings& fs)
{
    QString out;
    out.reserve(format.size() + 16);
    const qsizetype n = format.size();
    size_t argIndex = 0;
    auto nextArg = [&]() -> const TVarRec& {
        // This test also catches an explicit index past the end of the list, since the index is
        // stored without a check.
        if (argIndex >= args.size())
            RaiseConvertError(kmRtlMessages::ArgumentMissing, format);
        return args[argIndex++];
    };
    // Digits or "*" (an integer argument); -1 when neither is there.
    auto readNumber = [&](qsizetype& i) -> int {
        if (i < n && format.at(i) == QLatin1Char('*')) {
            ++i;
            const TVarRec& a = nextArg();
            if (a.Type() != TVarRec::vtInteger)
                InvalidFormat(format);
            return int(a.AsInt64());
        }
        if (i >= n || format.at(i) < QLatin1Char('0') || format.at(i) > QLatin1Char('9'))
            return -1;
        qint64 v = 0;
        while (i < n && format.at(i) >= QLatin1Char('0') && format.at(i) <= QLatin1Char('9')) {
            // Capped at 1048576 so that a long run of digits cannot overflow; the remaining digits
            // are still consumed.
            v = qMin<qint64>(v * 10 + (format.at(i).unicode() - '0'), 1 << 20);
            ++i;
        }
        return int(v);
    };

    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        ++i;
        if (i >= n)
            InvalidFormat(format);
        if (format.at(i) == QLatin1Char('%')) {
            out += QLatin1Char('%');
            continue;
        }
        // Index, or width when no ":" follows.
        int number = readNumber(i);
        // In "%1:8d" the 1 becomes argIndex and number returns to -1, so that the width 8 is read
        // afresh below; in "%8d" the 8 is already the width. A colon without a number means index
        // 0.
        if (i < n && format.at(i) == QLatin1Char(':')) {
            if (number < 0)
                number = 0;
            argIndex = size_t(number);
            ++i;
            number = -1;
        }
        bool left = false;
        if (number < 0 && i < n && format.at(i) == QLatin1Char('-')) {
            left = true;
            ++i;
        }
        int width = number >= 0 ? number : readNumber(i);
        if (width < 0)
            width = 0;
        int precision = -1;
        if (i < n && format.at(i) == QLatin1Char('.')) {
            ++i;
            precision = readNumber(i);
            // A point without digits means precision 0, whereas no point at all leaves -1 and lets
            // the type choose its default.
            if (precision < 0)
                precision = 0;
        }
        // Must come before the type is read, as the text may end after a width or precision.
        if (i >= n)
            InvalidFormat(format);
        const char16_t type = format.at(i).toUpper().unicode();
        const TVarRec& arg = nextArg();
        const TVarRec::TVType t = arg.Type();
        // Kinds are not converted into each other: an integer for "%f" or a double for "%d" is
        // refused, and a boolean suits no type letter.
        const bool isInteger = t == TVarRec::vtInteger || t == TVarRec::vtInt64 || t == TVarRec::vtUInt64;
        const bool isFloat = t == TVarRec::vtExtended || t == TVarRec::vtCurrency;
        QString text;
        switch (type) {
        case 'D':
        case 'U': {
            if (!isInteger)
                InvalidFormat(format);
            const qint64 v = arg.AsInt64();
            if (type == 'U' || t == TVarRec::vtUInt64) {
                // A 32-bit argument is stored sign-extended, so it is narrowed first: -1 gives
                // 4294967295 rather than 18446744073709551615.
                const quint64 u = t == TVarRec::vtInteger ? quint64(quint32(qint32(v))) : quint64(v);
                text = WithMinDigits(QString::number(u), false, precision);
            } else {
                // Negated as unsigned, since the lowest 64-bit value has no positive counterpart.
                const quint64 magnitude = v < 0 ? quint64(0) - quint64(v) : quint64(v);
                text = WithMinDigits(QString::number(magnitude), v < 0, precision);
            }
            break;
        }
        case 'X': {
            if (!isInteger)
                InvalidFormat(format);
            const qint64 v = arg.AsInt64();
            text = t == TVarRec::vtInteger ? IntToHex(qint32(v), qMax(precision, 0))
                                           : IntToHex(v, qMax(precision, 0));
            break;
        }
        case 'E':
        case 'F':
        case 'G':
        case 'N':
        case 'M': {
            if (!isFloat)
                InvalidFormat(format);
            // Currency enters with its exact digits, a double with 15, or with up to 18 when the
            // exponent or general form asks for more.
            const TFloatRec rec = t == TVarRec::vtCurrency
                ? DecimalFromScaled(arg.AsInt64(), 4)
                : DecimalFromDouble(arg.AsDouble(), type == 'E' || type == 'G' ? qBound(15, precision, 18) : 15);
            switch (type) {
            case 'E': text = DecimalToText(rec, ffExponent, precision < 0 ? 15 : qBound(1, precision, 18), 3, fs); break;
            // Here the specifier's precision counts decimals, so the limit on digits before the
            // point is set to the maximum of 18.
            case 'F': text = DecimalToText(rec, ffFixed, 18, precision < 0 ? 2 : qMin(precision, 18), fs); break;
            case 'G': text = DecimalToText(rec, ffGeneral, precision < 0 ? 15 : qBound(1, precision, 18), 3, fs); break;
            case 'N': text = DecimalToText(rec, ffNumber, 18, precision < 0 ? 2 : qMin(precision, 18), fs); break;
            default:
                text = DecimalToText(rec, ffCurrency, 18, precision < 0 ? fs.CurrencyDecimals : qMin(precision, 18), fs);
                break;
            }
            break;
        }
        case 'S':
            if (t != TVarRec::vtString)
                InvalidFormat(format);
            text = precision >= 0 ? arg.AsString().left(precision) : arg.AsString();
            break;
        case 'P':
            if (t != TVarRec::vtPointer)
                InvalidFormat(format);
            text = IntToHex(quint64(arg.AsInt64()), 16);
            break;
        default:
            InvalidFormat(format);
        }
        // Width only widens: a longer text is kept whole.
        out += Pad(text, width, left);
    }
    return out;
}
