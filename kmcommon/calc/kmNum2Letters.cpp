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
    const double whole = std::trunc(AbsValue);
    const quint64 exactWhole = whole >= 9223372036854775808.0
                                   ? quint64(qint64(whole - 9223372036854775808.0)) + (quint64(1) << 63)
                                   : quint64(qint64(whole));
    QString mask = QStringLiteral("0.");
    mask += QString(Dimension, QLatin1Char('0'));
    // The amount is written as the number format prints it with that many places ("1.05" for
    // 1.045, as format_float shows it), and the words take the whole part and the subunits
    // from that text: the words never disagree with the figure beside them.
    const QString text = FormatFloat(mask, AbsValue, TFormatSettings::Invariant());
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    const QString wholeText = dot < 0 ? text : text.left(dot);
    const QString fracText = dot < 0 ? QString() : text.mid(dot + 1);
    bool wholeOk = !wholeText.isEmpty();
    for (QChar c : wholeText + fracText)
        wholeOk = wholeOk && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const quint64 shownWhole = wholeOk ? wholeText.toULongLong(&wholeOk) : 0;
    if (wholeOk && (shownWhole == exactWhole || shownWhole == exactWhole + 1)) {
        a.Whole = shownWhole;
        a.FracDigits = fracText;
        return a;
    }
    // Beyond the digits the format shows (whole parts of more than 15 digits) the figure has
    // no fraction and only the leading digits of the whole part: the whole part is written
    // exactly, without subunits.
    a.Whole = exactWhole;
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
