#include "kmNum2Letters.h"

#include "kmRtl.h"

#include <QStringList>
#include <cmath>

namespace kmNumWords {

namespace {

bool IsOn(const QString& Value)
{
    return Value.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

} // namespace

TNumWordsOptions ReadNumWordsOptions(const QString& Options)
{
    TNumWordsOptions o;
    o.Separator.clear();
    if (!Options.isEmpty()) {
        // Name=value pairs separated by "|"; the first pair of a name counts.
        QStringList seen;
        for (const QString& pair : Options.split(QLatin1Char('|'))) {
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            const QString name = pair.left(eq).toLower();
            if (seen.contains(name))
                continue;
            seen << name;
            const QString value = pair.mid(eq + 1);
            if (name == QLatin1String("showzerosubunits"))
                o.ShowZeroSubunits = IsOn(value);
            else if (name == QLatin1String("processsubunits"))
                o.ProcessSubunits = IsOn(value);
            else if (name == QLatin1String("subunitsdimension"))
                o.Dimension = StrToInt(value.trimmed());
            else if (name == QLatin1String("currencycode"))
                o.CurrencyCode = value.trimmed().toLower();
            else if (name == QLatin1String("unitssubunitsseparator"))
                o.Separator = value;
            else if (name == QLatin1String("unitsshortened"))
                o.UnitsShortened = IsOn(value);
            else if (name == QLatin1String("subunitsshortened"))
                o.SubUnitsShortened = IsOn(value);
            else if (name == QLatin1String("type"))
                o.TypeFraction = value.trimmed().compare(QLatin1String("fraction"), Qt::CaseInsensitive) == 0;
        }
    }
    if (o.Dimension < 0)
        o.Dimension = 0;
    if (o.Separator.isEmpty())
        o.Separator = QStringLiteral(" ");
    return o;
}

bool TNumWordsAmount::FracIsZero() const
{
    for (QChar c : FracDigits)
        if (c != QLatin1Char('0'))
            return false;
    return true;
}

TNumWordsAmount SplitAmount(double AbsValue, int Dimension)
{
    // 2^64: the first whole part that no longer fits.
    constexpr double Limit = 18446744073709551616.0;
    if (!std::isfinite(AbsValue) || AbsValue < 0 || AbsValue >= Limit)
        throw EConvertError(QStringLiteral("%1 is out of the range of amounts that can be written in words")
                                .arg(FloatToStr(AbsValue, TFormatSettings::Invariant())));
    TNumWordsAmount a;
    // The integer part of a double is exact, and so is the difference to it; only the
    // fraction is rounded, with the number formatting's rounding.
    const double whole = std::trunc(AbsValue);
    a.Whole = whole >= 9223372036854775808.0
                  ? quint64(qint64(whole - 9223372036854775808.0)) + (quint64(1) << 63)
                  : quint64(qint64(whole));
    const double frac = AbsValue - whole;
    QString mask = QStringLiteral("0.");
    mask += QString(Dimension, QLatin1Char('0'));
    const QString text = FormatFloat(mask, frac, TFormatSettings::Invariant());  // "0.56", "1.00" or "0"
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (text.startsWith(QLatin1Char('1'))) {
        // The fraction rounded up to a whole unit.
        if (a.Whole == ~quint64(0))
            throw EConvertError(QStringLiteral("%1 is out of the range of amounts that can be written in words")
                                    .arg(FloatToStr(AbsValue, TFormatSettings::Invariant())));
        ++a.Whole;
    }
    a.FracDigits = dot < 0 ? QString() : text.mid(dot + 1);
    return a;
}

QString SubunitsDigits(const QString& FracDigits, int Dimension)
{
    return FracDigits.size() >= Dimension ? FracDigits : FracDigits + QString(Dimension - FracDigits.size(), QLatin1Char('0'));
}

quint64 SubunitsValue(const QString& Digits)
{
    // Leading zeros do not count towards the 64-bit limit.
    qsizetype first = 0;
    while (first < Digits.size() && Digits.at(first) == QLatin1Char('0'))
        ++first;
    bool ok = true;
    const quint64 value = first == Digits.size() ? 0 : Digits.mid(first).toULongLong(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("Subunits %1 are out of the range that can be written in words")
                                .arg(Digits));
    return value;
}

} // namespace kmNumWords
