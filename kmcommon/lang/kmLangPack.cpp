/*
 * Converts between the bytes of a pack file and a map from id to text. The parser decodes the
 * whole file, then takes it line by line: it checks the id, refuses duplicates, resolves escapes
 * and limits the length. A fault returns at once without a map, so a caller never receives part of
 * a pack. The escaping function goes the other way for a single text.
 */
#include "kmLangPack.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

// The text of an entry with its escapes resolved; false on an unknown or unfinished escape. The
// runs between escapes are copied whole (most entries have none).
bool Unescape(QStringView Raw, QString& Text)
{
    qsizetype Slash = Raw.indexOf(u'\\');
    if (Slash < 0) {
        Text = Raw.toString();
        return true;
    }
    Text.clear();
    Text.reserve(Raw.size());
    qsizetype From = 0;
    while (Slash >= 0) {
        Text.append(Raw.mid(From, Slash - From));
        if (Slash + 1 >= Raw.size())
            return false;
        switch (Raw[Slash + 1].unicode()) {
        case u'n': Text += u'\n'; break;
        case u't': Text += u'\t'; break;
        case u'\\': Text += u'\\'; break;
        default: return false;
        }
        // Both characters of the escape are skipped, so the second backslash of an escaped
        // backslash does not start a new escape.
        From = Slash + 2;
        Slash = Raw.indexOf(u'\\', From);
    }
    Text.append(Raw.mid(From));
    return true;
}

} // namespace

std::optional<TLanguageTexts> ParseLanguagePack(const QByteArray& Data, QString& Error)
{
    if (Data.size() > MaxLanguagePackSize) {
        Error = QStringLiteral("the file is larger than %1 bytes").arg(MaxLanguagePackSize);
        return std::nullopt;
    }
    // Stateless makes a sequence cut off at the end of the file an error instead of input to be
    // continued later.
    QStringDecoder Decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString Text = Decoder.decode(Data);
    if (Decoder.hasError()) {
        Error = QStringLiteral("the file is not valid UTF-8");
        return std::nullopt;
    }
    TLanguageTexts Texts;
    QStringView Rest(Text);
    if (Rest.startsWith(QChar(0xFEFF)))
        Rest = Rest.mid(1);
    // One entry a line, and no more entries than there are ids.
    Texts.reserve(std::min<qsizetype>(Rest.count(u'\n') + 1, 65536));
    qsizetype LineNo = 0;
    QString Value;
    while (!Rest.isEmpty()) {
        ++LineNo;
        qsizetype End = Rest.indexOf(u'\n');
        QStringView Line = End < 0 ? Rest : Rest.left(End);
        Rest = End < 0 ? QStringView() : Rest.mid(End + 1);
        if (Line.endsWith(u'\r'))
            Line.chop(1);
        if (Line.isEmpty() || Line.startsWith(u'#'))
            continue;
        const qsizetype Eq = Line.indexOf(u'=');
        // With at most five digits toInt cannot overflow; 65536 to 99999 are caught by the range
        // test below. Leading zeros are allowed, so "12" and "00012" are the same id and clash.
        bool IdOk = Eq > 0 && Eq <= 5;
        for (qsizetype K = 0; IdOk && K < Eq; ++K)
            IdOk = Line[K] >= u'0' && Line[K] <= u'9';
        const qint32 Id = IdOk ? Line.left(Eq).toInt() : -1;
        if (!IdOk || Id > 65535) {
            Error = QStringLiteral("line %1: an entry is a number from 0 to 65535, \"=\" and its text").arg(LineNo);
            return std::nullopt;
        }
        if (Texts.contains(Id)) {
            Error = QStringLiteral("line %1: text %2 is given twice").arg(LineNo).arg(Id);
            return std::nullopt;
        }
        if (!Unescape(Line.mid(Eq + 1), Value)) {
            Error = QStringLiteral("line %1: a backslash is followed by n, t or a backslash").arg(LineNo);
            return std::nullopt;
        }
        if (Value.size() > MaxLangStrLength) {
            qsizetype Keep = MaxLangStrLength;
            // If character 1023 is the first half of a surrogate pair, the cut moves to 1022 so
            // that no half pair remains.
            if (Value[Keep - 1].isHighSurrogate())
                --Keep;
            Value.truncate(Keep);
        }
        Texts.insert(Id, Value);
    }
    return Texts;
}

// Unescape knows no escape for a carriage return, so that character is dropped: CR LF in a text
// comes out as the single escape "\n".
QString EscapeLangText(const QString& Text)
{
    QString Out;
    Out.reserve(Text.size());
    for (const QChar C : Text) {
        if (C == u'\\')
            Out += QStringLiteral("\\\\");
        else if (C == u'\n')
            Out += QStringLiteral("\\n");
        else if (C == u'\t')
            Out += QStringLiteral("\\t");
        else if (C == u'\r')
            continue;
        else
            Out += C;
    }
    return Out;
}
