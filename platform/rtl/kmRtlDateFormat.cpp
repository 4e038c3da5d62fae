/*
 * Writes date-time values as text under a format string and reads dates and times back from text.
 * For output, FormatDateTime splits the value into parts once, and AppendFormat walks the format,
 * calling itself for tokens that stand for one of the formats in the settings. For input, ScanDate
 * and ScanTime advance one shared TScanner position, and the Parse functions accept a text only
 * when nothing but blanks is left. The public functions wrap these parsers to raise, report
 * failure or return a default; overloads without settings use UserFormatSettings().
 */
#include "kmRtlDateFormat.h"

#include "kmRtlFloat.h"

#include <cmath>

namespace {

// Month and DayOfWeek count from 1 and index the name tables less one. Month starts at 0, which is
// no valid index, so the parts must be filled from a decoded value before AppendFormat sees them.
struct TDateParts {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0, MSec = 0, DayOfWeek = 1;
};

// Folds only a to z, independent of the locale, so letters outside ASCII are never taken for
// format tokens.
char16_t UpperAscii(QChar c)
{
    const char16_t u = c.unicode();
    return u >= 'a' && u <= 'z' ? char16_t(u - 32) : u;
}

// Width is a minimum: shorter numbers get leading zeros, longer ones are never cut. Year 2024 with
// width 2 stays "2024".
void AppendNumber(QString& out, int value, int width)
{
    QString s = QString::number(value);
    if (s.size() < width)
        s.prepend(QString(width - s.size(), QLatin1Char('0')));
    out += s;
}

bool StartsWithNoCase(QStringView text, qsizetype pos, QLatin1String what)
{
    return text.size() - pos >= what.size()
        && text.mid(pos, what.size()).compare(what, Qt::CaseInsensitive) == 0;
}

// Knows the same three spellings as the "A" case of AppendFormat. The two must stay in step, or an
// hour would be written on one clock and the marker on the other.
bool IsAmPmAt(QStringView format, qsizetype i)
{
    return StartsWithNoCase(format, i, QLatin1String("am/pm")) || StartsWithNoCase(format, i, QLatin1String("a/p"))
        || StartsWithNoCase(format, i, QLatin1String("ampm"));
}

// Whether an am/pm token stands in [From, To), outside quotes.
bool HasAmPmBetween(QStringView format, qsizetype from, qsizetype to)
{
    // Null means outside quotes. Only the mark that opened a quotation closes it, so an apostrophe
    // within double quotes is plain text.
    QChar quote;
    for (qsizetype i = from; i < to; ++i) {
        const QChar c = format.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (IsAmPmAt(format, i)) {
            return true;
        }
    }
    return false;
}

// Whether an am/pm token follows an h token before the next h (quoted text skipped; the search
// ends at the first "a" outside quotes).
bool Uses12HourClock(QStringView format, qsizetype from)
{
    QChar quote;
    for (qsizetype i = from; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('a') || c == QLatin1Char('A')) {
            return IsAmPmAt(format, i);
        } else if (c == QLatin1Char('h') || c == QLatin1Char('H')) {
            return false;
        }
    }
    return false;
}

// Appends to Out the text of one format. Each pass of the loop must move i past what it consumed,
// either through count() or by hand, or the loop would not end. Level is the nesting depth: 0 for
// the caller's format, one more for each format of the settings reached from it.
void AppendFormat(QString& out, QStringView format, const TDateParts& p, const TFormatSettings& fs,
                  int level)
{
    if (level > 2)
        return;   // a format that names itself (ShortDateFormat holding "ddddd") stops here
    // The last letter token, used to tell minutes from months. It is local, so a nested format
    // starts afresh and does not affect the outer one.
    char16_t lastToken = ' ';
    qsizetype hourScope = 0;   // where the text that belongs to the current hour token starts
    const qsizetype n = format.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar starter = format.at(i);
        char16_t token = UpperAscii(starter);
        // Measures the run of the starting character and moves i past it. The comparison is
        // case-sensitive, so "dD" is two tokens of one letter, not one of two.
        auto count = [&]() {
            qsizetype j = i + 1;
            while (j < n && format.at(j) == starter)
                ++j;
            const int c = int(j - i);
            i = j;
            return c;
        };
        // Separators and quoted text leave lastToken alone, so in "hh:mm" the colon does not hide
        // the hour and mm means minutes. In "mm:ss" no hour comes first and mm is the month. After
        // the switch to N the memory is N, so a further "mm" is the month again.
        if (token >= 'A' && token <= 'Z') {
            if (token == 'M' && lastToken == 'H')
                token = 'N';
            lastToken = token;
        }
        switch (token) {
        case 'Y': {
            const int c = count();
            // One or two letters give the year within its century, 2005 as "05"; three or more
            // give at least four digits.
            if (c <= 2)
                AppendNumber(out, p.Year % 100, 2);
            else
                AppendNumber(out, p.Year, 4);
            break;
        }
        case 'M': {
            const int c = count();
            if (c == 1)
                AppendNumber(out, p.Month, 1);
            else if (c == 2)
                AppendNumber(out, p.Month, 2);
            else if (c == 3)
                out += fs.ShortMonthNames[p.Month - 1];
            else
                out += fs.LongMonthNames[p.Month - 1];
            break;
        }
        case 'D': {
            const int c = count();
            switch (c) {
            case 1: AppendNumber(out, p.Day, 1); break;
            case 2: AppendNumber(out, p.Day, 2); break;
            case 3: out += fs.ShortDayNames[p.DayOfWeek - 1]; break;
            case 4: out += fs.LongDayNames[p.DayOfWeek - 1]; break;
            // Five letters stand for the short date format of the settings, six or more for the
            // long one.
            case 5: AppendFormat(out, fs.ShortDateFormat, p, fs, level + 1); break;
            default: AppendFormat(out, fs.LongDateFormat, p, fs, level + 1); break;
            }
            break;
        }
        case 'E': {
            const int c = count();
            // The width only pads, so the year appears whole, unlike with "yy".
            AppendNumber(out, p.Year, c == 1 ? 1 : 2);
            break;
        }
        case 'G':
            // The count is not used, but the call is needed to step past the run.
            count();
            out += QStringLiteral("A.D.");
            break;
        case 'H': {
            // Taken before count() moves i, because the backward search for an am/pm token ends
            // where this hour token begins.
            const qsizetype start = i;
            const int c = count();
            // The 12-hour clock applies when an am/pm token follows before the next hour, or
            // precedes it since the previous one ("ampm h:nn" in Korean or Chinese formats).
            const bool use12Hour = Uses12HourClock(format, i) || HasAmPmBetween(format, hourScope, start);
            // A later hour token searches backward only from here, so an am/pm token that stood
            // before this hour does not put the next one on the 12-hour clock.
            hourScope = i;
            int hour = p.Hour;
            // Hours 0 and 12 both leave remainder 0 and are written as 12; 15 becomes 3.
            if (use12Hour) {
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            AppendNumber(out, hour, c == 1 ? 1 : 2);
            break;
        }
        case 'N': {
            const int c = count();
            AppendNumber(out, p.Min, c == 1 ? 1 : 2);
            break;
        }
        case 'S': {
            const int c = count();
            AppendNumber(out, p.Sec, c == 1 ? 1 : 2);
            break;
        }
        case 'Z': {
            const int c = count();
            // One or two letters write the number without padding, three or more pad it to three
            // digits: 7 ms is "7" or "007".
            AppendNumber(out, p.MSec, c <= 2 ? 1 : 3);
            break;
        }
        case 'T': {
            const int c = count();
            AppendFormat(out, c == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, p, fs, level + 1);
            break;
        }
        case 'C': {
            count();
            AppendFormat(out, fs.ShortDateFormat, p, fs, level + 1);
            // At exact midnight only the date is written, so a value without a time of day shows
            // none.
            if (p.Hour != 0 || p.Min != 0 || p.Sec != 0 || p.MSec != 0) {
                out += QLatin1Char(' ');
                AppendFormat(out, fs.LongTimeFormat, p, fs, level + 1);
            }
            break;
        }
        case 'A': {
            // Noon belongs to pm, so the test includes 12.
            const bool pm = p.Hour >= 12;
            if (StartsWithNoCase(format, i, QLatin1String("am/pm"))) {
                // The marker is copied from the format itself and so keeps its case: "AM/PM" gives
                // "PM" and "am/pm" gives "pm". In the longer spelling the pm half starts three
                // characters in, in "a/p" two.
                out += format.mid(pm ? i + 3 : i, 2);
                i += 5;
            } else if (StartsWithNoCase(format, i, QLatin1String("a/p"))) {
                out += format.at(pm ? i + 2 : i);
                i += 3;
            } else if (StartsWithNoCase(format, i, QLatin1String("ampm"))) {
                // This spelling takes the marker from the settings instead of the format.
                out += pm ? fs.TimePMString : fs.TimeAMString;
                i += 4;
            } else {
                // An "a" that begins no am/pm token is copied as an ordinary letter.
                out += starter;
                ++i;
            }
            break;
        }
        case '/':
            // A null separator writes nothing; the slash itself is dropped in either case.
            if (!fs.DateSeparator.isNull())
                out += fs.DateSeparator;
            ++i;
            break;
        case ':':
            if (!fs.TimeSeparator.isNull())
                out += fs.TimeSeparator;
            ++i;
            break;
        case '\'':
        case '"': {
            qsizetype j = i + 1;
            while (j < n && format.at(j) != starter)
                ++j;
            // Quoted text is copied without its marks and without looking for tokens. A quotation
            // left open runs to the end of the format, and the next line then avoids stepping
            // beyond it.
            out += format.mid(i + 1, j - i - 1);
            i = j < n ? j + 1 : j;
            break;
        }
        default:
            out += starter;
            ++i;
            break;
        }
    }
}

// --- reading -------------------------------------------------------------------------------

enum TDateOrder { doMDY, doDMY, doYMD };

// The first y, e, m or d outside quotes decides alone: "dd.mm.yyyy" gives day, month, year. A
// format with none of them counts as month first.
TDateOrder GetDateOrder(const QString& format)
{
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            continue;
        }
        switch (UpperAscii(c)) {
        case 'E':
        case 'Y': return doYMD;
        case 'M': return doMDY;
        case 'D': return doDMY;
        default: break;
        }
    }
    return doMDY;
}

// A read position over a text that it views but does not own, so the text must outlive it. The
// reading methods skip blanks before they match and may leave Pos beyond those blanks even when
// they fail, which lets callers try one alternative after another.
struct TScanner {
    QStringView S;
    qsizetype Pos = 0;

    bool AtEnd() const { return Pos >= S.size(); }
    void SkipBlanks()
    {
        while (Pos < S.size() && S.at(Pos) == QLatin1Char(' '))
            ++Pos;
    }
    // One to four decimal digits; Length receives their count. A fifth digit makes the number
    // no part of a date or a time (a five-digit year is not a year and an hour).
    bool Number(int& value, int& length)
    {
        // Length is reported apart from the value because leading zeros matter to ScanDate: "05"
        // is a short year, "0005" a full one.
        SkipBlanks();
        value = 0;
        length = 0;
        while (Pos < S.size() && length < 4 && IsDigit(S.at(Pos))) {
            value = value * 10 + (S.at(Pos).unicode() - '0');
            ++length;
            ++Pos;
        }
        return length > 0 && !(Pos < S.size() && IsDigit(S.at(Pos)));
    }
    static bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
    bool Char(QChar c)
    {
        SkipBlanks();
        // A null character matches nothing, so a separator missing from the settings never counts
        // as found.
        if (c.isNull() || Pos >= S.size() || S.at(Pos) != c)
            return false;
        ++Pos;
        return true;
    }
    bool Text(const QString& what)
    {
        SkipBlanks();
        // An empty marker must fail here; it would otherwise match everywhere and every time would
        // seem to carry it.
        if (what.isEmpty() || S.size() - Pos < what.size()
            || S.mid(Pos, what.size()).compare(what, Qt::CaseInsensitive) != 0)
            return false;
        Pos += what.size();
        return true;
    }
};

// Reads a date from the scanner's position and leaves the rest of the text to the caller. Two
// numbers are enough, but once a second separator is read a third number must follow. Result is
// set through TryEncodeDate, which also decides whether the day and month exist.
bool ScanDate(TScanner& sc, const TFormatSettings& fs, TDateTime& result)
{
    int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
    if (!sc.Number(n1, l1) || !sc.Char(fs.DateSeparator) || !sc.Number(n2, l2))
        return false;
    bool three = false;
    if (sc.Char(fs.DateSeparator)) {
        if (!sc.Number(n3, l3))
            return false;
        three = true;
        sc.Char(fs.DateSeparator);   // a closing separator ("2024.12.24.")
    }
    int y = 0, m = 0, d = 0, yearLength = 0;
    const TDateOrder order = GetDateOrder(fs.ShortDateFormat);
    if (!three) {
        // Without a year the current one is used. Its length is set to 4 to keep it out of the
        // century rule below.
        y = QDate::currentDate().year();
        yearLength = 4;
        if (order == doDMY) {
            d = n1;
            // Only the day-first order puts the day in front; with year-first settings the two
            // numbers are month and day.
            m = n2;
        } else {
            m = n1;
            d = n2;
        }
    } else {
        switch (order) {
        case doMDY: m = n1; d = n2; y = n3; yearLength = l3; break;
        case doDMY: d = n1; m = n2; y = n3; yearLength = l3; break;
        case doYMD: y = n1; yearLength = l1; m = n2; d = n3; break;
        }
    }
    // Two-digit years fall in the hundred years that begin at Base. With a window of 50 in 2024,
    // Base is 1974: 80 becomes 1980, while 30 first becomes 1930, lies before Base and moves to
    // 2030. With a window of 0 the year stays in the current century.
    if (yearLength <= 2) {
        const int thisYear = QDate::currentDate().year();
        const int base = thisYear - fs.TwoDigitYearCenturyWindow;
        y += base / 100 * 100;
        if (fs.TwoDigitYearCenturyWindow > 0 && y < base)
            y += 100;
    }
    return TryEncodeDate(y, m, d, result);
}

// Reads a time with an optional am/pm marker before or after it. Minutes and seconds may be left
// out, so "15" alone is 15:00, but each separator read must be followed by a number.
bool ScanTime(TScanner& sc, const TFormatSettings& fs, TDateTime& result)
{
    // -1 means no marker yet, 0 am and 12 pm. The markers of the settings are tried first, then
    // the English ones, which are accepted under any settings.
    int baseHour = -1;
    if (sc.Text(fs.TimeAMString) || sc.Text(QStringLiteral("AM")))
        baseHour = 0;
    else if (sc.Text(fs.TimePMString) || sc.Text(QStringLiteral("PM")))
        baseHour = 12;
    int hour = 0, min = 0, sec = 0, msec = 0, len = 0;
    if (!sc.Number(hour, len))
        return false;
    if (sc.Char(fs.TimeSeparator)) {
        if (!sc.Number(min, len))
            return false;
        if (sc.Char(fs.TimeSeparator)) {
            if (!sc.Number(sec, len))
                return false;
            // Looks at the character directly, without skipping blanks, so the fraction must
            // follow the seconds at once.
            if (sc.Pos < sc.S.size() && sc.S.at(sc.Pos) == fs.DecimalSeparator) {
                // Fraction of a second: ".5" is 500 ms, ".123" 123 ms; further digits are cut.
                ++sc.Pos;
                int digits = 0;
                while (sc.Pos < sc.S.size() && sc.S.at(sc.Pos) >= QLatin1Char('0') && sc.S.at(sc.Pos) <= QLatin1Char('9')) {
                    if (digits < 3)
                        msec = msec * 10 + (sc.S.at(sc.Pos).unicode() - '0');
                    // Counts the cut digits too, so that the scaling below adds nothing to a
                    // fraction of three or more digits.
                    ++digits;
                    ++sc.Pos;
                }
                if (digits == 0)
                    return false;
                for (int k = digits; k < 3; ++k)
                    msec *= 10;
            }
        }
    }
    // A trailing marker is looked for only when none stood in front; a second one stays unread and
    // makes the callers refuse the text.
    if (baseHour < 0) {
        if (sc.Text(fs.TimeAMString) || sc.Text(QStringLiteral("AM")))
            baseHour = 0;
        else if (sc.Text(fs.TimePMString) || sc.Text(QStringLiteral("PM")))
            baseHour = 12;
    }
    if (baseHour >= 0) {
        // With a marker only the hours 1 to 12 make sense, so "0:30 AM" and "13:00 PM" are
        // refused. Turning 12 into 0 before adding the base makes 12 AM hour 0 and 12 PM hour 12,
        // while 3 PM becomes 15.
        if (hour == 0 || hour > 12)
            return false;
        if (hour == 12)
            hour = 0;
        hour += baseHour;
    }
    return TryEncodeTime(hour, min, sec, msec, result);
}

// Scans into a local and copies it only when the whole text was used, so Value is unchanged on
// failure and text after the date makes the parse fail.
bool ParseDate(const QString& text, TDateTime& value, const TFormatSettings& fs)
{
    TScanner sc{text};
    TDateTime d = 0;
    if (!ScanDate(sc, fs, d))
        return false;
    sc.SkipBlanks();
    if (!sc.AtEnd())
        return false;
    value = d;
    return true;
}

bool ParseTime(const QString& text, TDateTime& value, const TFormatSettings& fs)
{
    TScanner sc{text};
    TDateTime t = 0;
    if (!ScanTime(sc, fs, t))
        return false;
    sc.SkipBlanks();
    if (!sc.AtEnd())
        return false;
    value = t;
    return true;
}

// Accepts a date, a date followed by a time, or a time alone, in that order of trial. If the date
// reading fails or leaves something over, ParseTime starts again from the beginning of the text
// with its own scanner, since this one has already moved.
bool ParseDateTime(const QString& text, TDateTime& value, const TFormatSettings& fs)
{
    TScanner sc{text};
    TDateTime d = 0, t = 0;
    if (ScanDate(sc, fs, d)) {
        sc.SkipBlanks();
        if (sc.AtEnd()) {
            value = d;
            return true;
        }
        if (ScanTime(sc, fs, t)) {
            sc.SkipBlanks();
            if (sc.AtEnd()) {
                value = ComposeDateTime(d, t);
                return true;
            }
        }
    }
    return ParseTime(text, value, fs);
}

using TParser = bool (*)(const QString&, TDateTime&, const TFormatSettings&);

// The parser is passed as a function, so the date, time and date-time families share one way of
// raising and differ only in the parser and message given.
TDateTime ParseOrRaise(TParser parse, const char* message, const QString& text, const TFormatSettings& fs)
{
    TDateTime value = 0;
    if (!parse(text, value, fs))
        RaiseConvertError(message, text);
    return value;
}

TDateTime ParseOrDefault(TParser parse, const QString& text, TDateTime defaultValue, const TFormatSettings& fs)
{
    TDateTime value = 0;
    return parse(text, value, fs) ? value : defaultValue;
}

} // namespace

QString FormatDateTime(const QString& format, TDateTime value)
{
    return FormatDateTime(format, value, UserFormatSettings());
}

QString FormatDateTime(const QString& format, TDateTime value, const TFormatSettings& fs)
{
    TDateParts p;
    // A value that cannot be split raises, and the message shows it as a number in invariant
    // settings, as there is no date to show.
    if (!TryDecodeDateTime(value, p.Year, p.Month, p.Day, p.Hour, p.Min, p.Sec, p.MSec))
        RaiseConvertError(kmRtlMessages::InvalidDateTime, FloatToStr(value, TFormatSettings::Invariant()));
    // The weekday is taken from the date encoded again without its time of day. The result of the
    // call is not tested because the parts were just decoded from a valid value.
    TDateTime day = 0;
    TryEncodeDate(p.Year, p.Month, p.Day, day);
    p.DayOfWeek = DayOfWeek(day);
    QString out;
    out.reserve(format.size() + 16);
    // An empty format means "c": the short date, then the long time unless it is midnight.
    AppendFormat(out, format.isEmpty() ? QStringView(u"c") : QStringView(format), p, fs, 0);
    return out;
}

QString DateToStr(TDateTime value) { return DateToStr(value, UserFormatSettings()); }
QString DateToStr(TDateTime value, const TFormatSettings& fs)
{
    // Goes through the token instead of passing ShortDateFormat directly, so an empty
    // ShortDateFormat gives empty text and not the "c" form.
    return FormatDateTime(QStringLiteral("ddddd"), value, fs);
}

QString TimeToStr(TDateTime value) { return TimeToStr(value, UserFormatSettings()); }
QString TimeToStr(TDateTime value, const TFormatSettings& fs)
{
    // Two letters select LongTimeFormat; a single one would select the short format.
    return FormatDateTime(QStringLiteral("tt"), value, fs);
}

QString DateTimeToStr(TDateTime value) { return DateTimeToStr(value, UserFormatSettings()); }
QString DateTimeToStr(TDateTime value, const TFormatSettings& fs)
{
    return FormatDateTime(QStringLiteral("c"), value, fs);
}

TDateTime StrToDate(const QString& text) { return StrToDate(text, UserFormatSettings()); }
TDateTime StrToDate(const QString& text, const TFormatSettings& fs)
{
    return ParseOrRaise(ParseDate, kmRtlMessages::InvalidDate, text, fs);
}
// The Try forms hand the caller's variable to the parser, which writes it only on success.
bool TryStrToDate(const QString& text, TDateTime& value) { return ParseDate(text, value, UserFormatSettings()); }
bool TryStrToDate(const QString& text, TDateTime& value, const TFormatSettings& fs)
{
    return ParseDate(text, value, fs);
}
TDateTime StrToDateDef(const QString& text, TDateTime defaultValue)
{
    return ParseOrDefault(ParseDate, text, defaultValue, UserFormatSettings());
}
TDateTime StrToDateDef(const QString& text, TDateTime defaultValue, const TFormatSettings& fs)
{
    return ParseOrDefault(ParseDate, text, defaultValue, fs);
}

TDateTime StrToTime(const QString& text) { return StrToTime(text, UserFormatSettings()); }
TDateTime StrToTime(const QString& text, const TFormatSettings& fs)
{
    return ParseOrRaise(ParseTime, kmRtlMessages::InvalidTime, text, fs);
}
bool TryStrToTime(const QString& text, TDateTime& value) { return ParseTime(text, value, UserFormatSettings()); }
bool TryStrToTime(const QString& text, TDateTime& value, const TFormatSettings& fs)
{
    return ParseTime(text, value, fs);
}
TDateTime StrToTimeDef(const QString& text, TDateTime defaultValue)
{
    return ParseOrDefault(ParseTime, text, defaultValue, UserFormatSettings());
}
TDateTime StrToTimeDef(const QString& text, TDateTime defaultValue, const TFormatSettings& fs)
{
    return ParseOrDefault(ParseTime, text, defaultValue, fs);
}

TDateTime StrToDateTime(const QString& text) { return StrToDateTime(text, UserFormatSettings()); }
TDateTime StrToDateTime(const QString& text, const TFormatSettings& fs)
{
    return ParseOrRaise(ParseDateTime, kmRtlMessages::InvalidDateTime, text, fs);
}
bool TryStrToDateTime(const QString& text, TDateTime& value)
{
    return ParseDateTime(text, value, UserFormatSettings());
}
bool TryStrToDateTime(const QString& text, TDateTime& value, const TFormatSettings& fs)
{
    return ParseDateTime(text, value, fs);
}
TDateTime StrToDateTimeDef(const QString& text, TDateTime defaultValue)
{
    return ParseOrDefault(ParseDateTime, text, defaultValue, UserFormatSettings());
}
// The default is returned as given, without being checked as a date.
TDateTime StrToDateTimeDef(const QString& text, TDateTime defaultValue, const TFormatSettings& fs)
{
    return ParseOrDefault(ParseDateTime, text, defaultValue, fs);
}
