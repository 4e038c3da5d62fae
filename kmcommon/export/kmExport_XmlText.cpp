/*
 * Prepares strings for writing into XML markup. Element text, attribute text and comments go
 * through one escaping loop, while CDATA text has its own loop because entities are not read
 * there; both drop characters by the same test. Names are checked or repaired against two tables,
 * one for the first character and a wider one for the rest. The work is done on whole code points
 * rather than UTF-16 units, so a surrogate pair is judged as one character. Nothing is kept
 * between calls.
 */
#include "kmExport_XmlText.h"

#include "kmRtlCodecs.h"

#include <QList>

namespace kmExportXml {
namespace {
bool IsXmlChar(char32_t C)
{
    return C == 0x9 || C == 0xA || C == 0xD || (C >= 0x20 && C <= 0xD7FF) || (C >= 0xE000 && C <= 0xFFFD)
        || (C >= 0x10000 && C <= 0x10FFFF);
}

bool IsNameStartChar(char32_t C)
{
    return (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') || C == u'_' || C == u':'
        || (C >= 0xC0 && C <= 0xD6) || (C >= 0xD8 && C <= 0xF6) || (C >= 0xF8 && C <= 0x2FF)
        || (C >= 0x370 && C <= 0x37D) || (C >= 0x37F && C <= 0x1FFF) || (C >= 0x200C && C <= 0x200D)
        || (C >= 0x2070 && C <= 0x218F) || (C >= 0x2C00 && C <= 0x2FEF) || (C >= 0x3001 && C <= 0xD7FF)
        || (C >= 0xF900 && C <= 0xFDCF) || (C >= 0xFDF0 && C <= 0xFFFD) || (C >= 0x10000 && C <= 0xEFFFF);
}

bool IsNameChar(char32_t C)
{
    return IsNameStartChar(C) || C == u'-' || C == u'.' || (C >= u'0' && C <= u'9') || C == 0xB7
        || (C >= 0x300 && C <= 0x36F) || (C >= 0x203F && C <= 0x2040);
}

// Handles each code point once, so the "&" of an inserted entity is not escaped again. Attribute
// only changes the quote, line feed and tab: a quote would end the attribute value, but can stand
// as it is in element text.
QString Escape(const QString& S, bool Attribute)
{
    QString R;
    R.reserve(S.size() + 16);
    const QList<uint> Codes = S.toUcs4();
    for (const uint C : Codes) {
        if (!IsXmlChar(C))
            continue;
        switch (C) {
        case u'&': R += QLatin1String("&amp;"); break;
        case u'<': R += QLatin1String("&lt;"); break;
        case u'>': R += QLatin1String("&gt;"); break;
        case u'\r': R += QLatin1String("&#13;"); break;
        case u'"':
            if (Attribute)
                R += QLatin1String("&quot;");
            else
                R += QChar(u'"');
            break;
        case u'\n':
            if (Attribute)
                R += QLatin1String("&#10;");
            else
                R += QChar(u'\n');
            break;
        case u'\t':
            if (Attribute)
                R += QLatin1String("&#9;");
            else
                R += QChar(u'\t');
            break;
        default: {
            const char32_t C32 = C;
            R += QString::fromUcs4(&C32, 1);
        }
        }
    }
    return R;
}
} // namespace

// A null Encoding is labelled as ANSI. Both UTF-16 byte orders share one label, so the label does
// not tell them apart.
QString EncodingLabel(const TEncoding* Encoding)
{
    const TEncoding* E = Encoding ? Encoding : TEncoding::ANSI();
    switch (E->Kind()) {
    // The system code page is UTF-8 here: the bytes written are UTF-8.
    case TEncoding::ekAnsi:
    case TEncoding::ekUtf8: return QStringLiteral("UTF-8");
    case TEncoding::ekUtf16LE:
    case TEncoding::ekUtf16BE: return QStringLiteral("UTF-16");
    case TEncoding::ekAscii: return QStringLiteral("US-ASCII");
    case TEncoding::ekCodePage: break;
    }
    // Windows code pages by the names that XML and HTML readers know them by; the others by the
    // name iconv uses ("ISO-8859-5", "KOI8-R", "CP866", "GBK"), which those readers know too.
    const int Cp = E->CodePage();
    // 874 lies outside the run 1250 to 1258 but follows the same pattern: 1251 gives
    // "windows-1251" and 874 gives "windows-874".
    if ((Cp >= 1250 && Cp <= 1258) || Cp == 874)
        return QStringLiteral("windows-") + QString::number(Cp);
    if (Cp == 932)
        return QStringLiteral("Shift_JIS");
    return E->EncodingName();
}

QString Declaration(const TEncoding* Encoding, bool Standalone)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"") + EncodingLabel(Encoding) + u'"'
        + (Standalone ? QStringLiteral(" standalone=\"yes\"") : QString()) + QStringLiteral("?>");
}

QString ElementText(const QString& S) { return Escape(S, false); }

QString CDataText(const QString& S)
{
    QString R;
    R.reserve(S.size());
    const QList<uint> Codes = S.toUcs4();
    for (const uint C : Codes) {
        if (!IsXmlChar(C))
            continue;
        const char32_t C32 = C;
        R += QString::fromUcs4(&C32, 1);
    }
    // Ends the section after "]]" and opens a new one that starts with ">", so a reader joins the
    // two back into "]]>". This has to follow the filtering, since dropping a character can bring
    // the three together.
    R.replace(QLatin1String("]]>"), QLatin1String("]]]]><![CDATA[>"));
    return R;
}

QString AttributeText(const QString& S) { return Escape(S, true); }

QString Comment(const QString& Text)
{
    QString T = ElementText(Text);
    // One pass is not enough for an odd run: "---" becomes "- --" and only the second pass gives
    // "- - -".
    while (T.contains(QLatin1String("--")))
        T.replace(QLatin1String("--"), QLatin1String("- -"));
    if (T.endsWith(u'-'))
        T += u' ';
    return QStringLiteral("<!-- ") + T + QStringLiteral(" -->");
}

bool IsValidName(const QString& Name)
{
    const QList<uint> Codes = Name.toUcs4();
    if (Codes.isEmpty() || !IsNameStartChar(Codes.first()))
        return false;
    for (const uint C : Codes)
        if (!IsNameChar(C))
            return false;
    return true;
}

QString ValidName(const QString& Name)
{
    QList<uint> Codes = Name.toUcs4();
    for (uint& C : Codes)
        if (!IsNameChar(C))
            C = u'_';
    // "1st item" becomes "1st_item" here and then "_1st_item", as a digit cannot come first. A
    // leading blank is already "_" by now and gets no second one. Different names can end up
    // equal: "a b" and "a_b" both give "a_b".
    QString R = QString::fromUcs4(reinterpret_cast<const char32_t*>(Codes.constData()), Codes.size());
    if (R.isEmpty() || !IsNameStartChar(Codes.first()))
        R.prepend(u'_');
    return R;
}
} // namespace kmExportXml
