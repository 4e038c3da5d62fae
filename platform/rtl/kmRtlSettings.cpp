/*
 * Fills format settings with fixed culture-independent values or from a QLocale. The locale path
 * starts from the invariant values and overwrites them: separators are detected in the Qt patterns
 * first, then the patterns are translated to FormatDateTime tokens. The currency layout is found
 * by formatting 1 and -1 and comparing the simplified texts with the known layouts. The order
 * matters, because the currency digits need the decimal separator and the long time format may be
 * derived from the short one.
 */
#include "kmRtlSettings.h"

#include <QStringList>

namespace {

bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F) || c == QChar(0x2009);
}

// The first separator that follows a field of one of the given letters ("dMy" for dates,
// "hHms" for times), skipping quoted text; a null character when there is none.
QChar DetectSeparator(const QString& pattern, const QString& fieldLetters)
{
    // True only while the previous character was a field letter, so a separator has to touch the
    // field before it. "dd.MM.yyyy" gives ".", while "d - M" gives a null character because the
    // blank resets the flag before the dash is reached.
    bool afterField = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            const qsizetype end = pattern.indexOf(QLatin1Char('\''), i + 1);
            if (end < 0)
                break;
            i = end;
            afterField = false;
            continue;
        }
        if (fieldLetters.contains(c)) {
            afterField = true;
            continue;
        }
        if (afterField && !c.isLetter() && !IsBlank(c))
            return c;
        afterField = false;
    }
    return QChar();
}

void AppendLiteral(QString& out, const QString& text)
{
    if (text.isEmpty())
        return;
    out += QLatin1Char('"');
    out += text;
    out += QLatin1Char('"');
}

// Converts a QLocale date or time pattern to the tokens of FormatDateTime. DateSep becomes "/"
// and TimeSep ":" (so that the settings' separators apply); letters that are no field and the
// characters that FormatDateTime would read as tokens are quoted.
QString ConvertPattern(const QString& pattern, QChar dateSep, QChar timeSep)
{
    // Text that is no field gathers in literal and is written as one quoted piece just before the
    // next token. "d 'de' MMMM" gives the token d, then a blank, de and a blank joined into one
    // piece, then mmmm, and comes out as d" de "mmmm.
    QString out;
    QString literal;
    auto flush = [&] {
        AppendLiteral(out, literal);
        literal.clear();
    };
    const qsizetype n = pattern.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            // Quoted text; '' inside or alone stands for one quote.
            qsizetype j = i + 1;
            if (j < n && pattern.at(j) == QLatin1Char('\'')) {
                literal += QLatin1Char('\'');
                i = j + 1;
                continue;
            }
            while (j < n) {
                if (pattern.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < n && pattern.at(j + 1) == QLatin1Char('\'')) {
                        literal += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    break;
                }
                literal += pattern.at(j);
                ++j;
            }
            i = j + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < n && pattern.at(i + run) == c)
            ++run;
        // toLatin1 gives 0 for a character outside Latin-1, so such text reaches the default case
        // and is kept as a literal.
        const char l = c.toLatin1();
        QString token;
        switch (l) {
        case 'd': token = QString(qMin<qsizetype>(run, 4), QLatin1Char('d')); break;
        case 'M':
            token = run == 1 ? QStringLiteral("m") : run == 2 ? QStringLiteral("mm")
                  : run == 3 ? QStringLiteral("mmm") : QStringLiteral("mmmm");
            break;
        case 'y': token = run <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy"); break;
        // Both hour letters give the same token, so the 12-hour form shows only in the ampm token
        // that an AP marker adds: "h:mm AP" becomes "h:nn ampm".
        case 'h':
        case 'H': token = run == 1 ? QStringLiteral("h") : QStringLiteral("hh"); break;
        case 'm': token = run == 1 ? QStringLiteral("n") : QStringLiteral("nn"); break;
        case 's': token = run == 1 ? QStringLiteral("s") : QStringLiteral("ss"); break;
        case 'z': token = run == 1 ? QStringLiteral("z") : QStringLiteral("zzz"); break;
        case 'A':
        case 'a':
            token = QStringLiteral("ampm");
            // "AP" / "ap": the P belongs to the marker.
            if (run == 1 && i + 1 < n && (pattern.at(i + 1) == QLatin1Char('P') || pattern.at(i + 1) == QLatin1Char('p')))
                run = 2;
            break;
        case 't':
            // Time zone: dropped together with the blanks before it.
            while (!literal.isEmpty() && IsBlank(literal.back()))
                literal.chop(1);
            i += run;
            continue;
        default:
            break;
        }
        if (!token.isEmpty()) {
            flush();
            out += token;
            i += run;
            continue;
        }
        // Each character of the run is tested on its own, and a null separator matches nothing.
        // With "." as date separator "dd.MM.yyyy" gives "dd/mm/yyyy"; with a null one the dots
        // stay as they are.
        for (qsizetype k = 0; k < run; ++k) {
            if (!dateSep.isNull() && c == dateSep) {
                flush();
                out += QLatin1Char('/');
            } else if (!timeSep.isNull() && c == timeSep) {
                flush();
                out += QLatin1Char(':');
            } else {
                literal += c;
            }
        }
        i += run;
    }
    flush();
    // Unquote literals made of characters that FormatDateTime copies anyway (blanks, commas,
    // dots, dashes), which keeps the formats readable: "dddd, mmmm d, yyyy".
    QString simple;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out.at(i) == QLatin1Char('"')) {
            const qsizetype end = out.indexOf(QLatin1Char('"'), i + 1);
            const QString text = out.mid(i + 1, end - i - 1);
            // Letters, "/", ":" and the apostrophe could be read as part of the format, so a piece
            // holding one keeps its quotes: dddd", "mmmm becomes dddd, mmmm, but d" de "mmmm stays
            // quoted.
            bool plain = true;
            for (QChar ch : text)
                if (ch.isLetter() || ch == QLatin1Char('/') || ch == QLatin1Char(':') || ch == QLatin1Char('\''))
                    plain = false;
            simple += plain ? text : out.mid(i, end - i + 1);
            i = end;
        } else {
            simple += out.at(i);
        }
    }
    // Blanks can be left at the ends when a time zone at the start was dropped: "t HH:mm" gives "
    // hh:nn" before trimming.
    return simple.trimmed();
}

int DigitsAfterPoint(const QString& text, QChar point)
{
    const qsizetype p = text.lastIndexOf(point);
    if (p < 0)
        return 0;
    int count = 0;
    for (qsizetype i = p + 1; i < text.size() && text.at(i).isDigit(); ++i)
        ++count;
    return count;
}

// Reduces a currency text to a shape of "$" (the symbol), "1" (the number), "-", "(", ")" and
// single blanks, for matching against the currency layouts.
QString CurrencyShape(const QString& text, const QString& symbol, const QString& minus)
{
    // The symbol is replaced first, while its letters and dots are still intact, and the locale's
    // own minus sign becomes a plain "-". "-1,00 €" turns into "-1,00 $" and then "-1 $";
    // characters that fit no part of a shape, such as direction marks, are dropped.
    QString s = text;
    if (!symbol.isEmpty())
        s.replace(symbol, QStringLiteral("$"));
    if (!minus.isEmpty() && minus != QStringLiteral("-"))
        s.replace(minus, QStringLiteral("-"));
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isDigit()) {
            // The number with its separators (a non-digit between two digits) becomes "1".
            while (i + 1 < s.size() && (s.at(i + 1).isDigit() || (i + 2 < s.size() && s.at(i + 2).isDigit() && !s.at(i + 1).isLetter() && s.at(i + 1) != QLatin1Char('$'))))
                ++i;
            out += QLatin1Char('1');
        } else if (IsBlank(c)) {
            out += QLatin1Char(' ');
        } else if (c == QLatin1Char('$') || c == QLatin1Char('-') || c == QLatin1Char('(') || c == QLatin1Char(')')) {
            out += c;
        }
    }
    return out;
}

// Needs fs.DecimalSeparator already set, since the currency decimals are counted behind it in the
// text for 1.0.
void ApplyLocaleCurrency(TFormatSettings& fs, const QLocale& locale)
{
    fs.CurrencyString = locale.currencySymbol(QLocale::CurrencySymbol);
    const QString positive = locale.toCurrencyString(1.0);
    const QString negative = locale.toCurrencyString(-1.0);
    fs.CurrencyDecimals = quint8(DigitsAfterPoint(positive, fs.DecimalSeparator));
    // The index in these tables is the value stored in CurrencyFormat and NegCurrFormat, so the
    // entries must keep their order.
    static const char* const positiveShapes[] = {"$1", "1$", "$ 1", "1 $"};
    static const char* const negativeShapes[] = {"($1)", "-$1", "$-1", "$1-", "(1$)", "-1$", "1-$", "1$-",
                                                 "-1 $", "-$ 1", "1 $-", "$ 1-", "$ -1", "1- $", "($ 1)", "(1 $)"};
    const QString minus = locale.negativeSign();
    const QString pos = CurrencyShape(positive, fs.CurrencyString, minus);
    const QString neg = CurrencyShape(negative, fs.CurrencyString, minus);
    fs.CurrencyFormat = 0;
    for (int i = 0; i < 4; ++i)
        if (pos == QLatin1String(positiveShapes[i]))
            fs.CurrencyFormat = quint8(i);
    // Fallback for a negative text that matches no shape: the minus goes in front of the positive
    // layout. Layout 3, "1 $", gives 8, "-1 $". The loop after it replaces this with the real
    // match when there is one.
    static const quint8 negativeOfPositive[] = {1, 5, 9, 8};
    fs.NegCurrFormat = negativeOfPositive[fs.CurrencyFormat];
    for (int i = 0; i < 16; ++i)
        if (neg == QLatin1String(negativeShapes[i]))
            fs.NegCurrFormat = quint8(i);
}

// A long time format made from the short one by adding the seconds after the minutes, for
// locales whose own long format carries words ("H時mm分ss秒") that texts could not be read back
// from.
QString LongTimeFromShort(const QString& shortTime)
{
    // The seconds go right behind the first run of n: "h:nn ampm" gives "h:nn:ss ampm". A short
    // format that has no minutes or holds quoted text is not extended this way and yields the
    // fixed "hh:nn:ss".
    if (shortTime.contains(QLatin1Char('s')))
        return shortTime;
    const qsizetype n = shortTime.indexOf(QLatin1Char('n'));
    if (n < 0 || shortTime.contains(QLatin1Char('"')))
        return QStringLiteral("hh:nn:ss");
    qsizetype end = n;
    while (end < shortTime.size() && shortTime.at(end) == QLatin1Char('n'))
        ++end;
    QString out = shortTime;
    out.insert(end, QStringLiteral(":ss"));
    return out;
}

// Also the starting point of FromLocale, so a value set here survives where the locale does not
// replace it, such as the window for two-digit years or an empty AM text.
TFormatSettings MakeInvariant()
{
    TFormatSettings fs;
    fs.CurrencyFormat = 0;
    fs.NegCurrFormat = 0;
    fs.ThousandSeparator = QLatin1Char(',');
    fs.DecimalSeparator = QLatin1Char('.');
    fs.CurrencyDecimals = 2;
    fs.DateSeparator = QLatin1Char('/');
    fs.TimeSeparator = QLatin1Char(':');
    fs.ListSeparator = QLatin1Char(',');
    fs.CurrencyString = QString(QChar(0x00A4));
    fs.ShortDateFormat = QStringLiteral("MM/dd/yyyy");
    fs.LongDateFormat = QStringLiteral("dddd, dd MMMM yyyy");
    fs.TimeAMString = QStringLiteral("AM");
    fs.TimePMString = QStringLiteral("PM");
    fs.ShortTimeFormat = QStringLiteral("HH:mm");
    fs.LongTimeFormat = QStringLiteral("HH:mm:ss");
    static const char* const months[] = {"January", "February", "March", "April", "May", "June", "July",
                                         "August", "September", "October", "November", "December"};
    static const char* const days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    for (int i = 0; i < 12; ++i) {
        fs.LongMonthNames[i] = QLatin1String(months[i]);
        fs.ShortMonthNames[i] = fs.LongMonthNames[i].left(3);
    }
    for (int i = 0; i < 7; ++i) {
        fs.LongDayNames[i] = QLatin1String(days[i]);
        fs.ShortDayNames[i] = fs.LongDayNames[i].left(3);
    }
    fs.TwoDigitYearCenturyWindow = 50;
    return fs;
}

} // namespace

const TFormatSettings& TFormatSettings::Invariant()
{
    static const TFormatSettings invariant = MakeInvariant();
    return invariant;
}

TFormatSettings TFormatSettings::FromLocale(const QLocale& locale)
{
    // The C (POSIX) locale is the culture-independent one.
    if (locale.language() == QLocale::C)
        return Invariant();
    TFormatSettings fs = MakeInvariant();
    const QString point = locale.decimalPoint();
    const QString group = locale.groupSeparator();
    fs.DecimalSeparator = point.isEmpty() ? QLatin1Char('.') : point.at(0);
    fs.ThousandSeparator = group.isEmpty() ? QChar(0x00A0) : group.at(0);
    // Lists use ";" where "," is the decimal separator.
    fs.ListSeparator = fs.DecimalSeparator == QLatin1Char(',') ? QLatin1Char(';') : QLatin1Char(',');

    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    const QString longDate = locale.dateFormat(QLocale::LongFormat);
    const QString shortTime = locale.timeFormat(QLocale::ShortFormat);
    const QString longTime = locale.timeFormat(QLocale::LongFormat);
    const QChar dateSep = DetectSeparator(shortDate, QStringLiteral("dMy"));
    // A pattern such as "H'h'mm" has no separator between its fields; the time then falls back to
    // ":".
    QChar timeSep = DetectSeparator(shortTime, QStringLiteral("hHms"));
    if (timeSep.isNull())
        timeSep = QLatin1Char(':');
    // Only the setting falls back to "/". dateSep itself stays null, so ConvertPattern does not
    // turn any character of the short date into a separator token.
    fs.DateSeparator = dateSep.isNull() ? QLatin1Char('/') : dateSep;
    fs.TimeSeparator = timeSep;
    // The test for "yyyy" that follows guards the replacement: "dd/mm/yy" becomes "dd/mm/yyyy",
    // but "yyyy" itself would grow to eight letters.
    fs.ShortDateFormat = ConvertPattern(shortDate, dateSep, QChar());
    // Short dates keep four-digit years, so that a date written and read back stays the same.
    if (!fs.ShortDateFormat.contains(QLatin1String("yyyy")))
        fs.ShortDateFormat.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    fs.LongDateFormat = ConvertPattern(longDate, QChar(), QChar());
    fs.ShortTimeFormat = ConvertPattern(shortTime, QChar(), timeSep);
    fs.LongTimeFormat = ConvertPattern(longTime, QChar(), timeSep);
    // Quotes left after ConvertPattern mean that words remain in the format. ShortTimeFormat must
    // be converted before this point.
    if (fs.LongTimeFormat.contains(QLatin1Char('"')))
        fs.LongTimeFormat = LongTimeFromShort(fs.ShortTimeFormat);
    if (!locale.amText().isEmpty())
        fs.TimeAMString = locale.amText();
    if (!locale.pmText().isEmpty())
        fs.TimePMString = locale.pmText();
    // Qt counts months from 1. Standalone names are the forms used outside a date, which differ
    // from the inflected ones in some languages.
    for (int i = 0; i < 12; ++i) {
        fs.LongMonthNames[i] = locale.standaloneMonthName(i + 1, QLocale::LongFormat);
        fs.ShortMonthNames[i] = locale.standaloneMonthName(i + 1, QLocale::ShortFormat);
    }
    for (int i = 0; i < 7; ++i) {
        const int qtDay = i == 0 ? 7 : i;   // Qt counts from Monday, the names from Sunday
        fs.LongDayNames[i] = locale.standaloneDayName(qtDay, QLocale::LongFormat);
        fs.ShortDayNames[i] = locale.standaloneDayName(qtDay, QLocale::ShortFormat);
    }
    ApplyLocaleCurrency(fs, locale);
    return fs;
}

const QLocale& UserLocale()
{
    static const QLocale user = QLocale::system();
    return user;
}

// The first call also builds the user locale, so no start-up order is needed between the two.
const TFormatSettings& UserFormatSettings()
{
    static const TFormatSettings user = TFormatSettings::FromLocale(UserLocale());
    return user;
}
