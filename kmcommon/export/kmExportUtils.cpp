/*
 * Keeps the field and table mappings of an export as two collections and turns them into text and
 * back. Reading goes from bytes to text, with the encoding worked out and environment references
 * expanded on request, and then through an XML or a line parser into a temporary collection, whose
 * items replace the real ones once parsing has succeeded. Writing builds the whole text first and
 * then encodes it. Each table mapping owns a field mapping collection, which is written and read
 * as a nested part of the table's XML. Items report edits to their collection, which keeps the
 * modified and checked states and some cached answers about its items. The remaining functions
 * resolve encoding names, write log text and build error messages.
 */
#include "kmExportUtils.h"

#include "KMStrUtils.h"
#include "KMTblUtils.h"
#include "kmException.h"
#include "kmFileUtils.h"
#include "kmHTMLParser.h"
#include "kmLang.h"
#include "kmMiscUtils.h"
#include "kmEnvVars.h"
#include "kmPascalParser.h"
#include "kmRtlCodecs.h"
#include "kmRtlFloat.h"
#include "kmRtlFormat.h"
#include "kmStreamErrors.h"

#include <QFile>
#include <QHash>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QTextStream>
#include <algorithm>
#include <memory>

namespace {
// Line end of the written forms on every platform. Reading is more lenient: SplitLines takes a
// lone CR or a lone LF as well.
const QString CRLF = QStringLiteral("\r\n");

// Replaces the five characters that XML reserves by named references and control characters by
// numeric ones, so that a tab becomes the reference with the number 9. XmlUnescapeText is the
// reverse and knows these same forms; a change to one of the two needs the matching change in the
// other.
QString XmlEscapeText(const QString& S)
{
    QString R;
    R.reserve(S.size());
    for (const QChar C : S) {
        switch (C.unicode()) {
        case u'&': R += QLatin1String("&amp;"); break;
        case u'<': R += QLatin1String("&lt;"); break;
        case u'>': R += QLatin1String("&gt;"); break;
        case u'"': R += QLatin1String("&quot;"); break;
        case u'\'': R += QLatin1String("&apos;"); break;
        default:
            // Control characters go as character references: the reader takes raw ones at the
            // edge of a value for blanks, and a name would not read back as it was written.
            if (C.unicode() != 0 && C.category() == QChar::Other_Control)
                R += QStringLiteral("&#%1;").arg(C.unicode());
            else
                R += C;
        }
    }
    return R;
}

// Resolves references in one pass from left to right. What a reference yields is not scanned
// again, so an escaped ampersand followed by the letters lt and a semicolon comes out as that text
// and not as an angle bracket. References it can't resolve stay in the text as written.
QString XmlUnescapeText(const QString& S)
{
    if (!S.contains(u'&'))
        return S;
    QString R;
    R.reserve(S.size());
    qsizetype I = 0;
    while (I < S.size()) {
        if (S[I] != u'&') {
            R += S[I++];
            continue;
        }
        const qsizetype Semi = S.indexOf(u';', I + 1);
        // The semicolon has to follow within 12 characters, or the ampersand is taken as plain
        // text. The longest numeric reference needed, hexadecimal 10FFFF, has its semicolon 9
        // characters after the ampersand, so the limit leaves room for some leading zeros.
        if (Semi < 0 || Semi - I > 12) {
            R += S[I++];
            continue;
        }
        const QString Name = S.mid(I + 1, Semi - I - 1);
        QString Rep;
        if (Name == u"amp") Rep = QStringLiteral("&");
        else if (Name == u"lt") Rep = QStringLiteral("<");
        else if (Name == u"gt") Rep = QStringLiteral(">");
        else if (Name == u"quot") Rep = QStringLiteral("\"");
        else if (Name == u"apos") Rep = QStringLiteral("'");
        else if (Name.startsWith(u'#')) {
            bool Ok = false;
            // The number is hexadecimal after "#x" and decimal after "#": "#x41" and "#65" both
            // give the letter A. Trailing characters that are no digits make Ok false, and the
            // reference then stays as text.
            const uint Code = Name.startsWith(u"#x", Qt::CaseInsensitive) ? Name.mid(2).toUInt(&Ok, 16)
                                                                          : Name.mid(1).toUInt(&Ok, 10);
            // Half of a surrogate pair is no character: the reference stays as it stands.
            if (Ok && Code > 0 && Code <= 0x10FFFF && (Code < 0xD800 || Code > 0xDFFF)) {
                // A code above FFFF becomes two UTF-16 units here; a plain QChar could not hold
                // it.
                const char32_t C32 = Code;
                Rep = QString::fromUcs4(&C32, 1);
            }
        }
        // Rep is still empty for an unknown name or a refused number. Just the ampersand is copied
        // then, and the loop goes on with the character behind it, so the rest of the reference
        // follows as ordinary text.
        if (Rep.isEmpty()) {
            R += S[I++];
            continue;
        }
        R += Rep;
        I = Semi + 1;
    }
    return R;
}

// The name is escaped because it may be arbitrary text: SetEncoding keeps a name that
// EncodingFromName does not know as it was given.
QString XmlDeclarationFor(const QString& EncodingName)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>").arg(XmlEscapeText(EncodingName));
}

// A negative count gives an empty string, so a negative indent does no harm.
QString Spaces(int N) { return QString(qMax(0, N), u' '); }

// Writes one element on a line of its own. Content is escaped here, so callers hand over raw text;
// escaping it beforehand would double it. Tag goes out as it stands and must be a valid element
// name. Empty content still gives a start and an end tag.
QString Element(int Indent, const QString& Tag, const QString& Content)
{
    return Spaces(Indent) + u'<' + Tag + u'>' + XmlEscapeText(Content) + QStringLiteral("</") + Tag + u'>' + CRLF;
}

// The text of a mapping file: the byte-order mark decides; without one, an XML declaration
// that names its encoding; otherwise the system code page.
QString DecodeMappingBytes(const QByteArray& Bytes, const TEncoding* Encoding)
{
    // An encoding given by the caller skips the detection below, including the XML declaration.
    if (Encoding)
        return ReadTextFromBytes(Bytes, Encoding);
    const TEncoding* Detected = nullptr;
    // Bom is 0 when no byte-order mark was found, and just then the declaration is looked at. With
    // a mark, control falls to the last line, which reads the bytes without a named encoding.
    const int Bom = TEncoding::GetBufferEncoding(Bytes, Detected);
    if (Bom == 0) {
        // Latin-1 maps each byte to one character and can't fail, which is enough to read a
        // declaration made of ASCII characters before the real encoding is known. The declaration
        // has to lie within the first 256 bytes.
        const QString Head = QString::fromLatin1(Bytes.left(256)).trimmed();
        if (Head.startsWith(QLatin1String("<?xml"))) {
            // Captures the value of the encoding attribute, such as windows-1251, in single or
            // double quotes. The part before it may not cross a closing angle bracket, so an
            // attribute of a later element is not taken for it. Being static, the pattern is built
            // once.
            static const QRegularExpression EncodingAttr(
                QStringLiteral("^<\\?xml[^>]*?\\bencoding\\s*=\\s*[\"']([A-Za-z0-9._-]+)[\"']"));
            const QRegularExpressionMatch M = EncodingAttr.match(Head);
            if (M.hasMatch()) {
                QString Name = M.captured(1);
                const TEncoding* Declared = EncodingFromName(Name);
                // EncodingFromName answers ANSI both for that name and for a name it does not
                // know. Either way the text is read by the default path at the end instead of by
                // the declaration.
                if (Declared != TEncoding::ANSI())
                    return ReadTextFromBytes(Bytes, Declared);
            }
        }
    }
    return ReadTextFromBytes(Bytes, nullptr);
}

// The text of a mapping stream, with environment references expanded when asked for. The
// expansion happens before anything is parsed, and a failed one raises, so that the collection
// keeps what it held.
QString ReadMappingText(QIODevice& Stream, const TEncoding* Encoding)
{
    const QByteArray Bytes = Stream.readAll();
    QString Text = DecodeMappingBytes(Bytes, Encoding);
    // The expansion is switched on by the environment, and only by the exact value "Y"; unset,
    // empty or lower-case values leave references in the text untouched.
    if (qgetenv("IS_KEXVORANT_ACTION") == "Y") {
        const QString Expanded = ExpandEnvVars(Text);
        // An empty result for a text that was not empty is taken as failure. An empty mapping text
        // stays empty and passes without an error.
        if (Expanded.isEmpty() && !Text.isEmpty())
            throw Exception(GetLangStrDef(61020, QStringLiteral("The environment variables of the mapping text could not be expanded.")));
        Text = Expanded;
    }
    return Text;
}

QStringList SplitLines(const QString& Text)
{
    QStringList Lines;
    qsizetype Start = 0;
    const qsizetype N = Text.size();
    for (qsizetype I = 0; I < N; ++I) {
        const QChar C = Text[I];
        if (C == u'\r' || C == u'\n') {
            Lines.append(Text.mid(Start, I - Start));
            if (C == u'\r' && I + 1 < N && Text[I + 1] == u'\n')
                ++I;
            Start = I + 1;
        }
    }
    if (Start < N)
        Lines.append(Text.mid(Start));
    return Lines;
}

// The code in front is not part of the language string, so it is the same whatever text
// GetLangStrDef gives. CheckForInvalid of both collections passes the item's index, which counts
// from 0.
QString InvalidMappingPositionMessage(qint32 Position)
{
    return QStringLiteral("MapErr-00006: ")
           + Format(GetLangStrDef(61023, QStringLiteral("Invalid mapping in position %d.")), {Position});
}

// Raises the error for a damaged line and does not return, so callers need no return or else
// behind it. LineIndex counts from 1; a smaller value selects the message without a line number.
// Extra, when given, goes on a second line of the message.
[[noreturn]] void LineError(qint32 LineIndex, const QString& Extra = {})
{
    QString Msg = LineIndex >= 1
                      ? QStringLiteral("MapErr-00001: ")
                            + Format(GetLangStrDef(61021, QStringLiteral("Invalid mapping in line %d.")), {LineIndex})
                      : QStringLiteral("MapErr-00002: ") + GetLangStrDef(61022, QStringLiteral("Invalid mapping."));
    if (!Extra.isEmpty())
        Msg += CRLF + Extra;
    throw Exception(Msg);
}

// Reads a number of the tagged line form. The conversion error is turned into a line error, so
// that the user sees which line holds the bad number along with the conversion's own message.
qint32 LineNumber(const QString& Text, qint32 LineIndex)
{
    qint32 V = 0;
    try {
        V = StrToInt(Text.trimmed());
    } catch (const ERtlError& E) {
        LineError(LineIndex, E.Message());
    }
    return V;
}

// A missing or blank element counts as 0, so files may leave out the numeric elements. Other text
// goes to StrToInt, and its error is not caught here: it ends the reading of the whole text.
qint32 XmlInt(const QString& Content)
{
    return StrToInt(IfEmptyStr(Content.trimmed(), QStringLiteral("0")));
}

// Fetches one element's content from the markup of one side of an item. Callers pass text through
// XmlUnescapeText and numbers through XmlInt.
QString Content(const QString& Markup, const char* Tag)
{
    return GetElementContent(Markup, QString::fromLatin1(Tag), {}, {}, false, QStringConverter::Utf8);
}

// Joins the tokens found under Path into markup again, so that Content can search in one part of
// the item. This is what keeps the elements of the source and the target apart, as both sides use
// names like FieldName.
QString ElementMarkup(const THTMLTokens& Row, const char* Path)
{
    return HTMLTokensToString(GetElementTokens(Row, QString::fromLatin1(Path)), 0, -1);
}

// Whether the elements of Path ("/a/b") open one inside the other and the last one is closed.
bool HasElementPath(const THTMLTokens& Tokens, const QString& Path)
{
    const QStringList Names = Path.toLower().split(u'/', Qt::SkipEmptyParts);
    // Counts how many names of the path have been met in order. For "/FieldMappings/Items" it
    // becomes 1 at the first tag and 2 at the second, and from then on the closing tag of Items
    // gives true. Tags that are not the next name wanted are passed over.
    qsizetype Matched = 0;
    for (const THTMLToken& T : Tokens) {
        if (T.TokenType == TkmHTMLParser::tkText)
            continue;
        const QString Name = GetTagText(T.TokenString).toLower();
        if (Matched < Names.size()) {
            if (Name == Names[Matched])
                ++Matched;
        } else if (Name == u'/' + Names.last()) {
            return true;
        }
    }
    return false;
}

// Gives one token list for each item under Path, or raises an exception with Message when the text
// is no mappings file. An empty result is therefore a valid answer and means an existing but empty
// item list.
THTMLTokensMatrix XmlRows(const QString& Text, const char* Path, const QString& Message)
{
    // XML cannot hold a NUL, and a name could not carry it through the written form: such a
    // text is no mappings file (as a NUL in a line of the line form is an error).
    if (Text.contains(QChar(0)))
        throw Exception(Message);
    THTMLTokens Tokens;
    GetHTMLTokens(Tokens, Text, false, false, false, false, QStringConverter::Utf8);
    // No tokens, or a lone one of type 0, is refused before the item list is looked for.
    if (Tokens.isEmpty() || (Tokens.size() == 1 && Tokens.first().TokenType == 0))
        throw Exception(Message);
    THTMLTokensMatrix Rows = GetHTMLTokensMatrix(Tokens, QString::fromLatin1(Path));
    // An empty item list (as an empty collection is written) holds no mappings; a text without
    // the list is no mappings file.
    if (Rows.isEmpty() && !HasElementPath(Tokens, QString::fromLatin1(Path)))
        throw Exception(Message);
    return Rows;
}

// One line of the tag syntax: elements (start tag, content, end tag) on the source side, "=",
// and elements on the target side. Store receives each element's lower-case tag, side (0
// source, 1 target) and content, and raises for an element it does not take; SourceNamed tells
// whether the source side has its name, which "=" needs.
void ReadTaggedLine(const QString& S, qint32 LineIndex, const std::function<bool(const QString&, int)>& Allowed,
                    const std::function<void(const QString&, int, const QString&)>& Store,
                    const std::function<bool()>& SourceNamed)
{
    THTMLTokens Tokens;
    GetHTMLTokens(Tokens, S, false, false, true, false, QStringConverter::Utf8);
    QString OpenTag;
    const THTMLToken* Prev = nullptr;
    int Side = 0;
    for (const THTMLToken& T : Tokens) {
        const QString& Text = T.TokenString;
        // The equals sign switches from source to target. It is accepted once, and only after the
        // source side has received its name, so a line that starts with "=" or has a second one
        // between its elements raises.
        if (T.TokenType != 0 && Text.trimmed() == u"=") {
            if (Side == 1 || !SourceNamed())
                LineError(LineIndex);
            Side = 1;
        } else if (T.TokenType != 0 && Text.startsWith(u'<') && Text.endsWith(u'>')) {
            // The tag name is what stands between the angle brackets, in lower case, so the tags
            // of a line may be written in any letter case. A leading slash marks the closing tag
            // and is taken off, so Allowed sees the same name for both.
            QString Tag = Text.mid(1, Text.size() - 2).trimmed().toLower();
            const bool Closing = Tag.startsWith(u'/');
            if (Closing)
                Tag = Tag.mid(1).trimmed();
            if (!Allowed(Tag, Side))
                LineError(LineIndex);
            if (!Closing) {
                OpenTag = Tag;
            } else {
                // A closing tag must match the tag opened last and must have content right before
                // it. An element nested in another or one without content is refused here, because
                // the token before its closing tag is itself a tag.
                if (Tag != OpenTag || !Prev || Prev->TokenString.startsWith(u'<'))
                    LineError(LineIndex);
                Store(Tag, Side, Prev->TokenString);
            }
        }
        // Prev points into Tokens, so that list must not be changed while the loop runs.
        Prev = &T;
    }
}

// The byte-order mark goes out before the text, and WriteEncodingPreamble decides whether the
// encoding gets one. A write of the text that takes fewer bytes than were handed over raises, so a
// full disk does not pass as a finished save.
void WriteTextWithBom(QIODevice& Stream, const QString& Text, const TEncoding* Encoding, bool IncludeBOM)
{
    if (IncludeBOM)
        WriteEncodingPreamble(Stream, Encoding);
    const QByteArray Bytes = WriteTextToBytes(Text, Encoding, false);
    if (Stream.write(Bytes) != Bytes.size())
        throw EFCreateError(StreamWriteErrorMessage(Stream.errorString()));
}

// Cuts characters up to code 32 from both ends. This differs from QString's trimmed in two ways:
// control characters such as code 1 go too, while a no-break space (code 160) stays.
QString StripBlanksAndControls(const QString& S)
{
    qsizetype B = 0, E = S.size();
    while (B < E && S[B].unicode() <= 32)
        ++B;
    while (E > B && S[E - 1].unicode() <= 32)
        --E;
    return S.mid(B, E - B);
}

// True for codes 0 to 31 and 127 to 159. CheckLineSource needs it next to isSpace, which covers
// just a few of them.
bool IsControlChar(QChar C) { return C.category() == QChar::Other_Control; }

// A source name of a line that is nothing but blanks and control characters is no name: the
// writer trims it to nothing, and the written line could not be read again.
void CheckLineSource(const QString& Source, qint32 LineIndex)
{
    // all_of is true for an empty range, so a line without any source name is refused by the same
    // test.
    if (std::all_of(Source.begin(), Source.end(), [](QChar C) { return C.isSpace() || IsControlChar(C); }))
        LineError(LineIndex);
}

// A character code of the line form ("#55296") can make a NUL or half of a surrogate pair,
// which no written form of the mappings can carry: such a line is refused like any other
// damaged line.
void CheckLineNames(const QString (&Names)[2], qint32 LineIndex)
{
    // Names holds the source name and the target name, and both are checked by the same rule. An
    // empty name has nothing to check and passes.
    for (const QString& Name : Names) {
        for (qsizetype I = 0; I < Name.size(); ++I) {
            const QChar C = Name.at(I);
            if (C.isNull())
                LineError(LineIndex);
            // A high half followed by a low half is one valid character, and both units are
            // stepped over together. Any surrogate met after this test is therefore a lone half
            // and raises; the code 55296 alone is such a high half.
            if (C.isHighSurrogate() && I + 1 < Name.size() && Name.at(I + 1).isLowSurrogate()) {
                ++I;
                continue;
            }
            if (C.isSurrogate())
                LineError(LineIndex);
        }
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------

const TEncoding* FindEncodingByName(QString& Name)
{
    // Name is both input and output: the spellings of UTF-8 and of little-endian UTF-16 are
    // replaced by "UTF-8" and "UTF-16", so that "utf8" is stored in one form. Other names stay as
    // given. An empty name means ANSI, and nullptr is returned for a name that is not known.
    const QString U = Name.trimmed().toUpper();
    if (U.isEmpty() || U == u"ANSI")
        return TEncoding::ANSI();
    if (U == u"UTF-8" || U == u"UTF8") {
        Name = QStringLiteral("UTF-8");
        return TEncoding::UTF8();
    }
    if (U == u"UTF-16" || U == u"UTF16" || U == u"UTF-16LE" || U == u"UNICODELITTLE") {
        Name = QStringLiteral("UTF-16");
        return TEncoding::Unicode();
    }
    if (U == u"UTF-16BE" || U == u"UNICODEBIG")
        return TEncoding::BigEndianUnicode();
    if (U == u"ASCII" || U == u"US-ASCII")
        return TEncoding::ASCII();
    // A code page by its number ("1251", "CP1251", "windows-1251", "IBM866") or by a name that
    // the platform's codecs know it by.
    int CodePage = 0;
    // The number itself becomes the code page, whichever prefix stands before it: "1251", "CP1251"
    // and "windows-1251" all give 1251. The name is in upper case by now, so the pattern has
    // upper-case prefixes only.
    static const QRegularExpression Numbered(QStringLiteral("^(?:WINDOWS-?|CP-?|IBM-?|MS-?)?([0-9]{3,5})$"));
    static const QRegularExpression Iso(QStringLiteral("^ISO[-_ ]?8859[-_ ]?([0-9]{1,2})$"));
    if (const QRegularExpressionMatch M = Numbered.match(U); M.hasMatch()) {
        CodePage = M.captured(1).toInt();
    } else if (const QRegularExpressionMatch M2 = Iso.match(U); M2.hasMatch()) {
        // Parts 1 to 9 and 13 and 15 have code pages at 28590 plus the part: ISO-8859-2 gives
        // 28592 and part 15 gives 28605. Any other part gives 0 and ends as an unknown name.
        const int Part = M2.captured(1).toInt();
        CodePage = Part == 13 ? 28603 : Part == 15 ? 28605 : Part >= 1 && Part <= 9 ? 28590 + Part : 0;
    } else {
        // Names that carry no code page number. The keys are in upper case because they are looked
        // up by U; a name missing here gives 0 and counts as unknown.
        static const QHash<QString, int> Named{
            {QStringLiteral("LATIN1"), 28591}, {QStringLiteral("KOI8-R"), 20866}, {QStringLiteral("KOI8R"), 20866},
            {QStringLiteral("KOI8-U"), 21866}, {QStringLiteral("KOI8U"), 21866}, {QStringLiteral("GBK"), 936},
            {QStringLiteral("BIG5"), 950}, {QStringLiteral("GB18030"), 54936}, {QStringLiteral("SHIFT_JIS"), 932},
            {QStringLiteral("SJIS"), 932}, {QStringLiteral("MACINTOSH"), 10000}};
        CodePage = Named.value(U, 0);
    }
    if (CodePage <= 0)
        return nullptr;
    // A number that looks right may still have no codec on the platform. The error is turned into
    // nullptr, so callers have one way to see that an encoding can't be used.
    try {
        return TEncoding::GetEncoding(CodePage);
    } catch (const EEncodingError&) {
        return nullptr;
    }
}

// The variant that always gives an encoding: an unknown name falls back to ANSI and Name keeps its
// text. A caller that has to tell the user about an unknown name needs FindEncodingByName instead.
const TEncoding* EncodingFromName(QString& Name)
{
    const TEncoding* E = FindEncodingByName(Name);
    return E ? E : TEncoding::ANSI();
}

QString UnknownEncodingMessage(const QString& Name)
{
    return QStringLiteral("ExpErr-00011: ")
        + Format(GetLangStrDef(61450, QStringLiteral("The encoding '%s' is not known. Use UTF-8, UTF-16, ASCII or a "
                                                     "code page such as windows-1251, ISO-8859-2 or KOI8-R.")),
                 {Name});
}

// Only UTF-8 and the two UTF-16 encodings get a mark; for others the call writes nothing. They are
// recognised by comparing with TEncoding's own instances, not by name.
void WriteEncodingPreamble(QIODevice& Stream, const TEncoding* Encoding)
{
    if (Encoding == TEncoding::UTF8() || Encoding == TEncoding::Unicode() || Encoding == TEncoding::BigEndianUnicode())
        Stream.write(Encoding->GetPreamble());
}

// With a Writer the text goes there and FileName and Append are ignored; the flush brings each
// piece out at once, so a log is readable up to the last entry. Without one, the file is opened
// for this single text, written in UTF-8 without a byte-order mark and closed on return. Append
// decides whether earlier content is kept or cut.
void WriteLogText(const QString& FileName, const QString& Text, bool Append, QTextStream* Writer)
{
    if (Writer) {
        *Writer << Text;
        Writer->flush();
        return;
    }
    QFile F(FileName);
    if (!F.open(Append ? (QIODevice::WriteOnly | QIODevice::Append) : (QIODevice::WriteOnly | QIODevice::Truncate)))
        throw EFCreateError(CannotCreateFileMessage(FileName, F.errorString()));
    const QByteArray Bytes = Text.toUtf8();
    if (F.write(Bytes) != Bytes.size())
        throw EFCreateError(CannotWriteFileMessage(FileName, F.errorString()));
}

QString UnknownSourceFieldMessage(const QString& Name)
{
    return QStringLiteral("ExpErr-00006: ")
        + Format(GetLangStrDef(60961, QStringLiteral("Unknown source field name: %s.")), {Name});
}

QString FileExistsMessage(const QString& FileName)
{
    return QStringLiteral("ExpErr-00001: ")
           + Format(GetLangStrDef(61033, QStringLiteral("File '%s' already exists.")), {FileName});
}

QString FileMissingMessage(const QString& FileName)
{
    return QStringLiteral("ExpErr-00003: ")
           + Format(GetLangStrDef(61034, QStringLiteral("File '%s' does not exist.")), {FileName});
}

QString NoPreparedStatementMessage()
{
    return QStringLiteral("ExpErr-00009: ") + GetLangStrDef(60964, QStringLiteral("No prepared statement."));
}

// Tests just the beginning of the text, in any letter case and after leading blanks and control
// characters: " KST_EXPR(A+B)" is an expression. Neither the bracket nor the rest is checked. The
// setters and readers keep the result in a flag of the mapping, which has to be renewed whenever
// the name changes.
bool IsMappingExpression(const QString& Text)
{
    return StripBlanksAndControls(Text).startsWith(QLatin1String("kst_expr"), Qt::CaseInsensitive);
}

// ---------------------------------------------------------------------------------------------
// TFieldMapping

TFieldMapping::TFieldMapping(TCollection* ACollection) : TCollectionItem(ACollection)
{
    SetToDefaults();
}

// Nullptr for a mapping without a collection or in one of another class, so each use has to test
// it. Such a mapping can be edited, but nothing is notified.
TFieldMappings* TFieldMapping::Owner() const
{
    return qobject_cast<TFieldMappings*>(Collection());
}

// Stores a new value and tells the owning collection (ClearChecked when names or types that
// the checked state depends on changed).
template <class T> void TFieldMapping::Change(T& Field, const T& Value, bool ClearChecked)
{
    // Storing the value a field already has is no change: it neither marks the collection modified
    // nor clears its checked state.
    if (Value == Field)
        return;
    Field = Value;
    if (TFieldMappings* O = Owner())
        O->MarkChanged(ClearChecked);
}

// Writes the fields directly and so tells the collection nothing. The source and target names and
// the target SQL type are not touched here.
void TFieldMapping::SetToDefaults()
{
    FSrcFieldType = FTrgFieldType = ftUnknown;
    FSrcFieldSize = FSrcFieldPrecision = FTrgFieldSize = FTrgFieldScale = 0;
    FTrimSourceData = FTrgFieldNotNull = FSrcIsExpression = FTrgFileIsExpression = false;
    FTrgFieldDefaultValue.clear();
    FTrgSQLSpecification.clear();
    FTrgFileName.clear();
    FTrgTotalsExpression.clear();
}

// Copies every stored value, including the two expression flags, so nothing has to be worked out
// again. The owner's cached answers and its modified state are not updated here; that is left to
// the collection method that runs the copy, such as ReplaceItemsFrom. A source of another class is
// passed to the base class.
void TFieldMapping::Assign(const TKMPersistent* Source)
{
    const auto* S = qobject_cast<const TFieldMapping*>(Source);
    if (!S) {
        TCollectionItem::Assign(Source);
        return;
    }
    WithinUpdate(Collection(), [&] {
        FSrcFieldName = S->FSrcFieldName;
        FSrcFieldType = S->FSrcFieldType;
        FSrcFieldSize = S->FSrcFieldSize;
        FSrcFieldPrecision = S->FSrcFieldPrecision;
        FTrgFieldName = S->FTrgFieldName;
        FTrgFieldType = S->FTrgFieldType;
        FTrgFieldSQLType = S->FTrgFieldSQLType;
        FTrgFieldSize = S->FTrgFieldSize;
        FTrgFieldScale = S->FTrgFieldScale;
        FTrgFieldNotNull = S->FTrgFieldNotNull;
        FTrgFieldDefaultValue = S->FTrgFieldDefaultValue;
        FTrgSQLSpecification = S->FTrgSQLSpecification;
        FTrgFileName = S->FTrgFileName;
        FTrgTotalsExpression = S->FTrgTotalsExpression;
        FSrcIsExpression = S->FSrcIsExpression;
        FTrgFileIsExpression = S->FTrgFileIsExpression;
    });
}

// Compares all stored values, names with their letter case. A null argument is unequal. A field
// added to the class has to be added here, in Assign and, if it is to be saved, in AsXml and
// ReadXml.
bool TFieldMapping::IsEqualTo(const TFieldMapping* A) const
{
    return A && FSrcFieldName == A->FSrcFieldName && FSrcFieldType == A->FSrcFieldType
        && FSrcFieldSize == A->FSrcFieldSize && FSrcFieldPrecision == A->FSrcFieldPrecision
        && FTrgFieldName == A->FTrgFieldName && FTrgFieldType == A->FTrgFieldType
        && FTrgFieldSQLType == A->FTrgFieldSQLType && FTrgFieldSize == A->FTrgFieldSize
        && FTrgFieldScale == A->FTrgFieldScale && FTrgFieldNotNull == A->FTrgFieldNotNull
        && FTrgFieldDefaultValue == A->FTrgFieldDefaultValue && FSrcIsExpression == A->FSrcIsExpression
        && FTrgSQLSpecification == A->FTrgSQLSpecification && FTrgFileName == A->FTrgFileName
        && FTrgTotalsExpression == A->FTrgTotalsExpression && FTrgFileIsExpression == A->FTrgFileIsExpression;
}

// Keeps the expression flag in step with the name. The collection's FHasExpressions is set at once
// when the new name is an expression, but it is not taken back here when an expression is replaced
// by a plain name. A change clears the checked state.
void TFieldMapping::SetSrcFieldName(const QString& Value)
{
    const QString V = Value.trimmed();
    if (V == FSrcFieldName)
        return;
    FSrcFieldName = V;
    FSrcIsExpression = IsMappingExpression(V);
    if (TFieldMappings* O = Owner()) {
        if (FSrcIsExpression)
            O->FHasExpressions = true;
        O->MarkChanged(true);
    }
}

// Among the setters built on Change, the target name and the target type clear the collection's
// checked state, while the sizes, the precision, the scale and the SQL type just mark it as
// modified.
void TFieldMapping::SetSrcFieldSize(qint32 Value) { Change(FSrcFieldSize, Value, false); }

void TFieldMapping::SetSrcFieldPrecision(qint32 Value) { Change(FSrcFieldPrecision, Value, false); }

void TFieldMapping::SetTrgFieldName(const QString& Value) { Change(FTrgFieldName, Value.trimmed(), true); }

void TFieldMapping::SetTrgFieldType(TFieldType Value) { Change(FTrgFieldType, Value, true); }

void TFieldMapping::SetTrgFieldSQLType(const QString& Value) { Change(FTrgFieldSQLType, Value.trimmed(), false); }

void TFieldMapping::SetTrgFieldSize(qint32 Value) { Change(FTrgFieldSize, Value, false); }

void TFieldMapping::SetTrgFieldScale(qint32 Value) { Change(FTrgFieldScale, Value, false); }

// Works like SetSrcFieldName for the target file, which may be an expression too.
void TFieldMapping::SetTrgFileName(const QString& Value)
{
    const QString V = Value.trimmed();
    if (V == FTrgFileName)
        return;
    FTrgFileName = V;
    FTrgFileIsExpression = IsMappingExpression(V);
    if (TFieldMappings* O = Owner()) {
        if (FTrgFileIsExpression)
            O->FHasExpressions = true;
        O->HasTargetColumns();
        // The flag is worked out over all items, because the name just cleared may have been the
        // last target file in the collection.
        O->UpdateHasTargetFiles();
        O->MarkChanged(true);
    }
}

// A totals text counts as an expression without needing the kst_expr prefix, so any text that is
// not empty sets FHasExpressions. As with target files, the collection's own flag is recomputed
// over all items, since this may have been the last one.
void TFieldMapping::SetTrgTotalsExpression(const QString& Value)
{
    const QString V = Value.trimmed();
    if (V == FTrgTotalsExpression)
        return;
    FTrgTotalsExpression = V;
    if (TFieldMappings* O = Owner()) {
        if (!V.isEmpty())
            O->FHasExpressions = true;
        O->UpdateHasTargetTotalsExpressions();
        O->MarkChanged(true);
    }
}

// Finds the SQL type of the target column in three steps: a stored specification wins, then the
// target's own type, then the source's type. The last two are put into a temporary column
// definition, from which GetSQLDataType makes the text for the collection's target database. The
// result is not stored, so it follows later changes of the target kind.
QString TFieldMapping::GetTrgSQLSpecification() const
{
    if (!FTrgSQLSpecification.isEmpty())
        return FTrgSQLSpecification;
    TkmColDef ColDef;
    // The target's values are used when it names an SQL type, or when it has a type and the source
    // has none. With both types known and no SQL type named, the source's type decides.
    if (!FTrgFieldSQLType.isEmpty() || (FSrcFieldType == ftUnknown && FTrgFieldType != ftUnknown)) {
        ColDef.SetDataType(FTrgFieldType);
        ColDef.SetSQLType(FTrgFieldSQLType);
        ColDef.SetSize(FTrgFieldSize);
        ColDef.SetScale(FTrgFieldScale);
        ColDef.SetRequired(FTrgFieldNotNull);
        ColDef.SetDefaultValue(FTrgFieldDefaultValue);
    } else {
        ColDef.SetDataType(FSrcFieldType);
        // Only the text types take a size from the source, and one without a known size gets 254:
        // a source string of size 0 is treated like one of 254.
        if (FSrcFieldType == ftString || FSrcFieldType == ftFixedChar || FSrcFieldType == ftWideString
            || FSrcFieldType == ftFixedWideChar)
            ColDef.SetSize(FSrcFieldSize > 0 ? FSrcFieldSize : 254);
    }
    // A mapping outside a collection has no target database, so the unknown kinds are passed.
    TDbEngine DBE = dbtUnknown;
    TDBDrv Drv = ddUnknown;
    if (const TFieldMappings* O = Owner()) {
        DBE = O->TargetDBE();
        Drv = O->TargetDbDrv();
    }
    return GetSQLDataType(nullptr, &ColDef, DBE, Drv, false);
}

// ---------------------------------------------------------------------------------------------
// TFieldMappings

TFieldMappings::TFieldMappings(TFieldMappingClass FieldMappingClass, QObject* AOwner)
    : TCollection(FieldMappingClass, AOwner)
{
    SetToDefaults();
}

// The encoding is not reset here, because each collection stores it itself; SetToDefaults of both
// sets it right after this call.
void TMappingsFileSettings::ResetFileSettings()
{
    FStyle = mpXML;
    FIncludeBOM = FIncludeXMLDocHeader = true;
    FFileName.clear();
    FSaveToFileOffset = 0;
    FModified = FNeedUpdateGUI = false;
    FSoftware.clear();
    FSoftwareVersion.clear();
    FSerializeSoftwareDetails = false;
}

// Leaves out FSaveToFileOffset and FModified. The indent belongs to the place a collection is
// written at, so a nested collection keeps its own, and the Assign methods set the modified state
// as their last step.
void TMappingsFileSettings::CopyFileSettingsFrom(const TMappingsFileSettings& S)
{
    FSoftware = S.FSoftware;
    FSoftwareVersion = S.FSoftwareVersion;
    FSerializeSoftwareDetails = S.FSerializeSoftwareDetails;
    FStyle = S.FStyle;
    FIncludeBOM = S.FIncludeBOM;
    FIncludeXMLDocHeader = S.FIncludeXMLDocHeader;
    FFileName = S.FFileName;
    FNeedUpdateGUI = S.FNeedUpdateGUI;
}

// Opening for writing empties an existing file at once, before any text has been produced.
// Failures raise different classes, EFCreateError for writing and EFOpenError for reading, so
// callers can tell them apart.
void TMappingsFileSettings::OpenMappingsFile(QFile& F, bool ForWriting)
{
    if (ForWriting) {
        if (!F.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw EFCreateError(CannotCreateFileMessage(F.fileName(), F.errorString()));
    } else if (!F.open(QIODevice::ReadOnly)) {
        throw EFOpenError(CannotOpenFileMessage(F.fileName(), F.errorString()));
    }
}

// Resets the settings, the target kind, the parameters and the cached answers, but removes no
// items.
void TFieldMappings::SetToDefaults()
{
    FHasExpressions = FHasTargetColumns = FHasTargetFiles = FHasTargetTotalsExpressions = false;
    ResetFileSettings();
    SetEncoding(QStringLiteral("UTF-8"));
    FTargetDBE = dbtUnknown;
    FTargetDbDrv = ddUnknown;
    FParams.clear();
    FTargetTypesInitialized = FChecked = false;
}

// OnChange is called when the state changes, in either direction, and not for every edit: a second
// change to an already modified collection is silent until a save or load has reset the state.
void TFieldMappings::SetModified(bool Value)
{
    if (Value == FModified)
        return;
    FModified = Value;
    if (OnChange)
        OnChange(this);
}

// Entry point for the items' setters. Clearing FChecked matters to InitMappingTargetTypes, which
// adjusts the target names just for a collection that is not checked.
void TFieldMappings::MarkChanged(bool ClearChecked)
{
    SetModified(true);
    if (ClearChecked)
        FChecked = false;
}

void TFieldMappings::SetEncoding(const QString& Value)
{
    // The second condition lets the first call through even if the names are equal, since no
    // encoding object has been set by then.
    if (Value == FEncoding && FEncodingObj)
        return;
    const bool Changed = Value != FEncoding;
    QString Name = Value;
    // EncodingFromName may rewrite Name, so the stored text is its standard spelling: "utf8" is
    // kept as "UTF-8". An unknown name is kept as given, with ANSI as the object that does the
    // work.
    FEncodingObj = EncodingFromName(Name);
    FEncoding = Name;
    if (Changed && FEncodingObj && !FEncoding.isNull())
        SetModified(true);
}

// Removes the items; style, encoding, parameters and target kind stay as they are.
void TFieldMappings::Clear()
{
    TCollection::Clear();
    SetModified(true);
}

// The cast relies on the item class handed to the constructor being TFieldMapping or a class
// derived from it.
TFieldMapping* TFieldMappings::Add()
{
    auto* M = static_cast<TFieldMapping*>(TCollection::Add());
    SetModified(true);
    return M;
}

// Fills the new mapping's fields directly instead of calling the setters, so the expression flags
// and the collection's cached answers have to be brought up to date by hand at the end. The two
// names and the SQL type are trimmed; the other texts are stored as given.
TFieldMapping* TFieldMappings::AddEx(const QString& aSrcFieldName, const QString& aTrgFieldName,
                                     const QString& aTrgFieldSQLType, TFieldType aTrgFieldType, qint32 aTrgFieldSize,
                                     qint32 aTrgFieldScale, bool aTrgFieldNotNull, const QString& aTrgFieldDefaultValue,
                                     const QString& aTrgSQLSpecification, const QString& aTrgFileName,
                                     const QString& aTrgTotalsExpression)
{
    TFieldMapping* M = Add();
    M->FSrcFieldName = aSrcFieldName.trimmed();
    M->FTrgFieldName = aTrgFieldName.trimmed();
    M->FTrgFieldSQLType = aTrgFieldSQLType.trimmed();
    M->FTrgFieldType = aTrgFieldType;
    M->FTrgFieldSize = aTrgFieldSize;
    M->FTrgFieldScale = aTrgFieldScale;
    M->FTrgFieldNotNull = aTrgFieldNotNull;
    M->FTrgFieldDefaultValue = aTrgFieldDefaultValue;
    M->FTrgSQLSpecification = aTrgSQLSpecification;
    M->FTrgFileName = aTrgFileName;
    M->FTrgTotalsExpression = aTrgTotalsExpression;
    M->FSrcIsExpression = IsMappingExpression(M->FSrcFieldName);
    M->FTrgFileIsExpression = IsMappingExpression(M->FTrgFileName);
    // The name form of AsXml writes just the two names, so types, sizes and files given here would
    // be lost; the collection therefore changes to XML.
    FStyle = mpXML;
    HasTargetColumns();
    UpdateHasTargetFiles();
    UpdateHasTargetTotalsExpressions();
    SetModified(true);
    return M;
}

void TFieldMappings::Delete(int Index)
{
    TCollection::Delete(Index);
    SetModified(true);
}

// Caches only the answer true. While the flag is false the items are searched on each call, so an
// expression stored directly into a field is still found. Once true, the flag is returned without
// another look at the items.
bool TFieldMappings::HasExpressions() const
{
    if (FHasExpressions)
        return true;
    for (int I = 0; I < Count(); ++I) {
        const TFieldMapping* M = GetItem(I);
        if (M->SrcIsExpression() || M->TrgFileIsExpression()) {
            FHasExpressions = true;
            return true;
        }
    }
    return false;
}

// Same caching as HasExpressions. Several methods call it just to set the flag and ignore the
// result.
bool TFieldMappings::HasTargetColumns() const
{
    if (FHasTargetColumns)
        return true;
    for (int I = 0; I < Count(); ++I) {
        if (!GetItem(I)->TrgFieldName().trimmed().isEmpty()) {
            FHasTargetColumns = true;
            return true;
        }
    }
    return false;
}

// Unlike HasTargetColumns, this starts from false and searches again, so the flag can also go back
// to false. It has to be called after target file names were stored directly.
void TFieldMappings::UpdateHasTargetFiles()
{
    FHasTargetFiles = false;
    for (int I = 0; I < Count() && !FHasTargetFiles; ++I)
        FHasTargetFiles = !GetItem(I)->TrgFileName().trimmed().isEmpty();
}

void TFieldMappings::UpdateHasTargetTotalsExpressions()
{
    FHasTargetTotalsExpressions = false;
    for (int I = 0; I < Count() && !FHasTargetTotalsExpressions; ++I)
        FHasTargetTotalsExpressions = !GetItem(I)->TrgTotalsExpression().trimmed().isEmpty();
}

namespace {
// Search shared by both collections. The first pass compares whole names without regard to case;
// the second, if asked for and if Name itself is not in double quotes, compares with the items'
// quotes taken off. A direct match thus wins over an earlier quoted one: with items "Id" in quotes
// at 0 and ID without quotes at 1, a search for id gives 1. Of equal names the first is found, and
// -1 means none.
template <class Coll, class Getter>
qint32 IndexOfName(const Coll& C, const QString& Name, Getter Get, bool SecondPass)
{
    for (int I = 0; I < C.Count(); ++I)
        if (QString::localeAwareCompare(Get(C.GetItem(I)).toLower(), Name.toLower()) == 0)
            return I;
    if (SecondPass && !IsQuotedWith(Name, u'"')) {
        for (int I = 0; I < C.Count(); ++I)
            if (QString::localeAwareCompare(StripDoubleQuotes(Get(C.GetItem(I))).toLower(), Name.toLower()) == 0)
                return I;
    }
    return -1;
}
} // namespace

qint32 TFieldMappings::IndexOfSrcName(const QString& FieldName) const
{
    return IndexOfName(*this, FieldName, [](const TFieldMapping* M) { return M->SrcFieldName(); }, true);
}

qint32 TFieldMappings::IndexOfTrgName(const QString& FieldName) const
{
    return IndexOfName(*this, FieldName, [](const TFieldMapping* M) { return M->TrgFieldName(); }, true);
}

// Source must be another collection, as this one is cleared before the copying starts. Just the
// items are copied; settings and cached answers are left to the caller.
void TFieldMappings::ReplaceItemsFrom(const TFieldMappings& Source)
{
    WithinUpdate(this, [&] {
        Clear();
        for (int I = 0; I < Source.Count(); ++I)
            Add()->Assign(Source.GetItem(I));
    });
}

// Copies items first and settings after them, because clearing and adding items marks this
// collection as modified.
void TFieldMappings::Assign(const TKMPersistent* Source)
{
    const auto* S = qobject_cast<const TFieldMappings*>(Source);
    if (!S) {
        TCollection::Assign(Source);
        return;
    }
    // Assigning a collection to itself would clear the items before they could be copied.
    if (S == this)
        return;
    ReplaceItemsFrom(*S);
    CopyFileSettingsFrom(*S);
    FHasExpressions = S->FHasExpressions;
    FHasTargetColumns = S->FHasTargetColumns;
    FHasTargetFiles = S->FHasTargetFiles;
    FHasTargetTotalsExpressions = S->FHasTargetTotalsExpressions;
    SetEncoding(S->FEncoding);
    FTargetDBE = S->FTargetDBE;
    FTargetDbDrv = S->FTargetDbDrv;
    FParams = S->FParams;
    FTargetTypesInitialized = S->FTargetTypesInitialized;
    FChecked = S->FChecked;
    // Has to stay last: the item copy and SetEncoding above may both set the modified state, and
    // the copy is to have the state of its source.
    FModified = S->FModified;
}

// Takes lines of the form source=target without any parsing: no comments, tags or line errors.
// "A=B" gives source A and target B. A line without an equals sign, or one that starts with it,
// becomes the source name as a whole, leaving the target empty.
void TFieldMappings::Assign(const QStringList& Lines)
{
    WithinUpdate(this, [&] {
        Clear();
        for (const QString& Line : Lines) {
            TFieldMapping* M = Add();
            const qsizetype Eq = Line.indexOf(u'=');
            const QString NamePart = Eq >= 0 ? Line.left(Eq) : Line;
            if (!NamePart.isEmpty() && Eq >= 0) {
                M->FSrcFieldName = NamePart;
                M->FTrgFieldName = ValueAfterEquals(Line);
            } else {
                M->FSrcFieldName = Line;
            }
        }
    });
    // With this style AsXml writes the same kind of lines again instead of XML.
    FStyle = mpNames;
}

// Compares the settings and the cached flags along with the items, so two collections with equal
// items are unequal if, for example, their file names or checked states differ. The modified state
// and the indent are not compared. Items are compared by position, so order counts.
bool TFieldMappings::IsEqualTo(const TFieldMappings* A) const
{
    if (!A || Count() != A->Count() || FSoftware != A->FSoftware || FSoftwareVersion != A->FSoftwareVersion
        || FSerializeSoftwareDetails != A->FSerializeSoftwareDetails || FHasExpressions != A->FHasExpressions
        || FHasTargetColumns != A->FHasTargetColumns || FHasTargetFiles != A->FHasTargetFiles
        || FHasTargetTotalsExpressions != A->FHasTargetTotalsExpressions || FStyle != A->FStyle
        || FIncludeBOM != A->FIncludeBOM || FIncludeXMLDocHeader != A->FIncludeXMLDocHeader
        || FEncoding != A->FEncoding || FTargetDBE != A->FTargetDBE || FTargetDbDrv != A->FTargetDbDrv
        || FParams.join(CRLF) != A->FParams.join(CRLF) || FFileName != A->FFileName
        || FTargetTypesInitialized != A->FTargetTypesInitialized || FChecked != A->FChecked
        || FNeedUpdateGUI != A->FNeedUpdateGUI)
        return false;
    for (int I = 0; I < Count(); ++I)
        if (!GetItem(I)->IsEqualTo(A->GetItem(I)))
            return false;
    return true;
}

// A mapping needs a source and at least one destination, either a target column or a target file.
// The first item that breaks this raises; a collection without items passes.
void TFieldMappings::CheckForInvalid() const
{
    for (int I = 0; I < Count(); ++I) {
        const TFieldMapping* M = GetItem(I);
        if (M->SrcFieldName().trimmed().isEmpty()
            || (M->TrgFieldName().trimmed().isEmpty() && M->TrgFileName().trimmed().isEmpty()))
            throw Exception(InvalidMappingPositionMessage(I));
    }
}

// Builds the whole text in the collection's style. AOffset indents the XML, and a negative value
// stands for the collection's own offset: with 6, FieldMappings starts in column 6 and each
// FieldMapping 4 further in, at 10. Both are ignored in the name style, which has no indent. The
// order and names of the elements have to match what ReadXml looks for.
QString TFieldMappings::AsXml(qint16 AOffset) const
{
    QString R;
    if (FStyle == mpNames) {
        for (int I = 0; I < Count(); ++I)
            R += GetItem(I)->SrcFieldName().trimmed() + u'=' + GetItem(I)->TrgFieldName().trimmed() + CRLF;
        return R;
    }
    const int In = AOffset < 0 ? FSaveToFileOffset : AOffset;
    // The declaration gets no indent, because XML allows nothing before it. For a collection
    // nested in a table mapping the setting is off, as a declaration inside a document would be an
    // error.
    if (FIncludeXMLDocHeader)
        R += XmlDeclarationFor(FEncoding) + CRLF;
    R += Spaces(In) + QStringLiteral("<FieldMappings>") + CRLF;
    if (FSerializeSoftwareDetails) {
        R += Element(In + 2, QStringLiteral("Software"), FSoftware);
        R += Element(In + 2, QStringLiteral("SoftwareVersion"), FSoftwareVersion);
    }
    R += Spaces(In + 2) + QStringLiteral("<Items>") + CRLF;
    for (int I = 0; I < Count(); ++I) {
        const TFieldMapping* M = GetItem(I);
        R += Spaces(In + 4) + QStringLiteral("<FieldMapping>") + CRLF;
        R += Spaces(In + 6) + QStringLiteral("<Source>") + CRLF;
        R += Element(In + 8, QStringLiteral("FieldName"), M->SrcFieldName().trimmed());
        R += Element(In + 8, QStringLiteral("FieldType"), FieldTypeToStr(M->SrcFieldType()));
        R += Element(In + 8, QStringLiteral("FieldSize"), QString::number(M->SrcFieldSize()));
        // The source's precision travels under the name FieldScale; ReadXml puts it back into
        // FSrcFieldPrecision.
        R += Element(In + 8, QStringLiteral("FieldScale"), QString::number(M->SrcFieldPrecision()));
        R += Spaces(In + 6) + QStringLiteral("</Source>") + CRLF;
        R += Spaces(In + 6) + QStringLiteral("<Target>") + CRLF;
        R += Element(In + 8, QStringLiteral("FieldName"), M->TrgFieldName().trimmed());
        const QString SqlType = M->TrgFieldSQLType().trimmed();
        // A mapping without an SQL type is written as VARCHAR, and so it has that type after being
        // read again.
        R += Element(In + 8, QStringLiteral("FieldType"), SqlType.isEmpty() ? QStringLiteral("VARCHAR") : SqlType);
        R += Element(In + 8, QStringLiteral("FieldSize"), QString::number(M->TrgFieldSize()));
        R += Element(In + 8, QStringLiteral("FieldScale"), QString::number(M->TrgFieldScale()));
        R += Element(In + 8, QStringLiteral("FieldNotNull"), M->TrgFieldNotNull() ? QStringLiteral("1") : QStringLiteral("0"));
        R += Element(In + 8, QStringLiteral("FieldDefaultValue"), M->TrgFieldDefaultValue());
        // Writes the stored specification and not the one GetTrgSQLSpecification derives, so that
        // a derived type is still worked out for the current target after loading.
        R += Element(In + 8, QStringLiteral("FieldSQLSpecification"), M->StoredTrgSQLSpecification());
        R += Element(In + 8, QStringLiteral("FileName"), M->TrgFileName());
        R += Element(In + 8, QStringLiteral("TotalsExpression"), M->TrgTotalsExpression());
        R += Spaces(In + 6) + QStringLiteral("</Target>") + CRLF;
        R += Spaces(In + 4) + QStringLiteral("</FieldMapping>") + CRLF;
    }
    R += Spaces(In + 2) + QStringLiteral("</Items>") + CRLF;
    R += Spaces(In) + QStringLiteral("</FieldMappings>") + CRLF;
    return R;
}

// A given encoding goes before the collection's own and applies to this save alone; FEncodingObj
// does not change.
void TFieldMappings::SaveToStream(QIODevice& Stream, const TEncoding* Encoding)
{
    WriteTextWithBom(Stream, AsXml(-1), Encoding ? Encoding : FEncodingObj, FIncludeBOM);
}

void TFieldMappings::SaveToFile(const QString& FileName, const TEncoding* Encoding)
{
    QFile F(FileName);
    OpenMappingsFile(F, true);
    SaveToStream(F, Encoding);
    F.close();
    // Reached only if the writing raised no error, so after a failed save the collection still has
    // its former file name and still counts as modified.
    FFileName = FileName;
    SetModified(false);
}

// Reading, decoding and expansion come before SetTextStr, so an error in them leaves the present
// items in place.
void TFieldMappings::LoadFromStream(QIODevice& Stream, const TEncoding* Encoding)
{
    SetTextStr(ReadMappingText(Stream, Encoding));
}

void TFieldMappings::LoadFromFile(const QString& FileName, const TEncoding* Encoding)
{
    QFile F(FileName);
    OpenMappingsFile(F, false);
    LoadFromStream(F, Encoding);
    FFileName = FileName;
    HasTargetColumns();
    UpdateHasTargetFiles();
    UpdateHasTargetTotalsExpressions();
    // Loading replaces the items and thereby marks the collection as modified. It matches its file
    // now, so the state is reset as the last step.
    SetModified(false);
}

// Appends one mapping for each item of the XML. An error in a later item leaves the earlier ones
// added, which is why SetTextStr calls this on a temporary collection. TypedCount is raised for
// each item that has both a target name and a target type; it is not reset here.
void TFieldMappings::ReadXml(const QString& Text, qint32& TypedCount)
{
    const THTMLTokensMatrix Rows = XmlRows(Text, "/FieldMappings/Items",
                                                QStringLiteral("MapErr-00004: ")
                                                    + GetLangStrDef(61024, QStringLiteral("Invalid field mappings structure.")));
    for (const THTMLTokens& Row : Rows) {
        // The two sides are cut out first, since FieldName, FieldType, FieldSize and FieldScale
        // occur in both and a search over the whole item could not tell them apart.
        const QString Src = ElementMarkup(Row, "/Source");
        const QString Trg = ElementMarkup(Row, "/Target");
        const QString SrcName = XmlUnescapeText(Content(Src, "FieldName"));
        const QString SrcType = XmlUnescapeText(Content(Src, "FieldType"));
        const qint32 SrcSize = XmlInt(Content(Src, "FieldSize"));
        const qint32 SrcScale = XmlInt(Content(Src, "FieldScale"));
        const QString TrgName = XmlUnescapeText(Content(Trg, "FieldName"));
        const QString TrgType = XmlUnescapeText(Content(Trg, "FieldType"));
        const QString TrgDefault = XmlUnescapeText(Content(Trg, "FieldDefaultValue"));
        const QString NotNull = XmlUnescapeText(Content(Trg, "FieldNotNull")).trimmed();
        const QString TrgSpec = XmlUnescapeText(Content(Trg, "FieldSQLSpecification"));
        const QString TrgFile = XmlUnescapeText(Content(Trg, "FileName"));
        const QString Totals = XmlUnescapeText(Content(Trg, "TotalsExpression"));
        const qint32 TrgSize = XmlInt(Content(Trg, "FieldSize"));
        const qint32 TrgScale = XmlInt(Content(Trg, "FieldScale"));
        if (!TrgName.isEmpty() && !TrgType.isEmpty())
            ++TypedCount;
        TFieldMapping* M = Add();
        M->FSrcFieldName = SrcName;
        // A missing or empty type element means an unknown source type, and GetTrgSQLSpecification
        // can then turn to the target's type.
        M->FSrcFieldType = SrcType.isEmpty() ? ftUnknown : StrToFieldType(SrcType);
        M->FSrcFieldSize = SrcSize;
        M->FSrcFieldPrecision = SrcScale;
        M->FSrcIsExpression = IsMappingExpression(SrcName);
        M->FTrgFieldName = TrgName;
        M->FTrgFieldSQLType = TrgType.trimmed();
        M->FTrgFieldSize = TrgSize;
        M->FTrgFieldScale = TrgScale;
        // AsXml writes 1 or 0; the word true, in any letter case, is accepted too. Anything else,
        // a missing element included, means that nulls are allowed.
        M->FTrgFieldNotNull = NotNull == u"1" || NotNull.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        M->FTrgFieldDefaultValue = TrgDefault;
        M->FTrgSQLSpecification = TrgSpec;
        M->FTrgFileName = TrgFile;
        M->FTrgFileIsExpression = IsMappingExpression(TrgFile);
        M->FTrgTotalsExpression = Totals;
    }
}

void TFieldMappings::SetTextStr(const QString& Value)
{
    // Everything is read into a collection of its own first: a text that fails half-way leaves
    // this one as it was.
    TFieldMappings Temp(ItemClass());
    qint32 TypedCount = 0;
    // The start tag, in exactly this letter case, decides between XML and lines. It may stand
    // anywhere in the text, so a declaration or other content can come before it.
    if (Value.trimmed().contains(QLatin1String("<FieldMappings>"))) {
        Temp.ReadXml(Value, TypedCount);
    } else {
        qint32 LineIndex = 0;
        for (const QString& Line : SplitLines(Value))
            Temp.AddAsString(Line, LineIndex);
    }
    // Takes over the items alone: style, encoding, file name and parameters of this collection
    // remain as they were.
    WithinUpdate(this, [&] { ReplaceItemsFrom(Temp); });
    // With every item typed, InitMappingTargetTypes has nothing to do unless it is forced: 3 typed
    // items of 3 give true, 2 of 3 give false. The line form does not count types, so it gives
    // false as soon as there is one mapping. An empty collection gives true, as 0 equals 0.
    FTargetTypesInitialized = TypedCount == Count();
    HasTargetColumns();
    UpdateHasTargetFiles();
    UpdateHasTargetTotalsExpressions();
}

void TFieldMappings::AddAsString(const QString& S)
{
    qint32 LineIndex = 0;
    AddAsString(S, LineIndex);
}

void TFieldMappings::AddAsString(const QString& Line, qint32& LineIndex)
{
    const QString S = Line.trimmed();
    // Counted before blank lines and comments are skipped, so that the number in an error message
    // is that of the line in the text.
    ++LineIndex;
    // A semicolon at the start makes the whole line a comment.
    if (S.isEmpty() || S.startsWith(u';'))
        return;
    // A NUL is no character of a name, and the written form could not carry it either.
    if (S.contains(QChar(0)))
        LineError(LineIndex);
    // Index 0 holds the source side and index 1 the target side, in both forms of the line; Side
    // selects the one being filled.
    QString Name[2], Type[2];
    qint32 Size[2] = {0, 0}, Prec[2] = {0, 0};
    int Side = 0;
    // A line that begins and ends with angle brackets is read in the tagged form; any other is
    // read as names with an equals sign between them.
    if (S.startsWith(u'<') && S.endsWith(u'>')) {
        static const QStringList Tags = {QStringLiteral("name"), QStringLiteral("type"), QStringLiteral("size"),
                                         QStringLiteral("precision")};
        ReadTaggedLine(
            S, LineIndex, [](const QString& Tag, int) { return Tags.contains(Tag); },
            [&](const QString& Tag, int TagSide, const QString& C) {
                // Each element may be given once per side. A value already stored marks the second
                // one, so for size and precision a first value of 0 does not count as given.
                if (Tag == u"name") {
                    if (!Name[TagSide].isEmpty())
                        LineError(LineIndex);
                    Name[TagSide] = C;
                } else if (Tag == u"type") {
                    if (!Type[TagSide].isEmpty())
                        LineError(LineIndex);
                    Type[TagSide] = C;
                } else if (Tag == u"size") {
                    if (Size[TagSide] > 0)
                        LineError(LineIndex);
                    Size[TagSide] = LineNumber(C, LineIndex);
                } else {
                    // The only tag left is precision, as the list of allowed tags has no other. On
                    // the target side the number becomes the scale of the target field.
                    if (Prec[TagSide] > 0)
                        LineError(LineIndex);
                    Prec[TagSide] = LineNumber(C, LineIndex);
                }
            },
            [&] { return !Name[0].isEmpty(); });
    } else {
        // The plain form is put together from tokens, so that an equals sign inside an expression
        // is not taken for the one between source and target. For "kst_expr(A=1)=B" the first sign
        // is met before the bracket is closed and joins the source name; the second comes after
        // Closed is set and switches to the target. The result is "kst_expr(A=1)" and "B".
        const TPascalTokens Tokens = TokenizePascal(S, true, true, false);
        bool IsExpr = false, Closed = false;
        int Depth = 0;
        bool First = true;
        for (const TPascalToken& T : Tokens) {
            if (T.TokenType == 0)
                break;
            const QString& Tok = T.TokenString;
            if (Tok == u"(") {
                // Brackets are accepted only in an expression on the source side; as tokens of a
                // plain name or of the target they raise.
                if (!IsExpr || Side != 0)
                    LineError(LineIndex);
                ++Depth;
                Name[0] += Tok;
            } else if (Tok == u")") {
                if (!IsExpr || Side != 0 || Depth < 1)
                    LineError(LineIndex);
                --Depth;
                Name[0] += Tok;
                if (Depth == 0)
                    Closed = true;
            } else if (Tok == u"=") {
                // Refuses a line that starts with the equals sign and a second sign after the
                // target has begun.
                if (Side == 1 || Name[0].isEmpty())
                    LineError(LineIndex);
                if (!IsExpr || Closed)
                    Side = 1;
                else
                    Name[0] += T.BlanksBeforeToken + Tok;
            } else if (Tok.compare(QLatin1String("kst_expr"), Qt::CaseInsensitive) == 0 && T.TokenType == 1) {
                // The keyword has to be the first token, which also rules out an expression as the
                // target in this form.
                if (!First)
                    LineError(LineIndex);
                IsExpr = true;
                Name[0] = Tok;
            } else {
                // The blanks before a token are put back, so names of several words survive:
                // "Order No=Id" gives the source "Order No".
                Name[Side] += T.BlanksBeforeToken + Tok;
            }
            First = false;
        }
    }
    // Both checks stand before Add, so a refused line leaves no half-filled mapping in the
    // collection.
    CheckLineSource(Name[0], LineIndex);
    CheckLineNames(Name, LineIndex);
    TFieldMapping* M = Add();
    M->FSrcFieldName = Name[0];
    if (!Type[0].isEmpty())
        M->FSrcFieldType = StrToFieldType(Type[0]);
    M->FSrcFieldSize = Size[0];
    M->FSrcFieldPrecision = Prec[0];
    M->FTrgFieldName = Name[1];
    M->FTrgFieldSQLType = Type[1].trimmed();
    M->FTrgFieldSize = Size[1];
    M->FTrgFieldScale = Prec[1];
    M->FSrcIsExpression = IsMappingExpression(Name[0]);
    // The fields above were stored directly, without the setters, so the collection's answers are
    // renewed here.
    HasTargetColumns();
    UpdateHasTargetFiles();
    UpdateHasTargetTotalsExpressions();
}

// ---------------------------------------------------------------------------------------------
// TTableMapping

TTableMapping::TTableMapping(TCollection* ACollection)
    : TCollectionItem(ACollection), FFieldMappings(new TFieldMappings(ClassOf<TFieldMapping>(), this))
{
    // These field mappings are written in the middle of the table mappings' XML, where a
    // byte-order mark, a declaration or a second set of software details has no place. The offset
    // of 6 lines them up with the Source and Target elements of a table collection whose own
    // offset is 0.
    FFieldMappings->FIncludeBOM = false;
    FFieldMappings->FIncludeXMLDocHeader = false;
    FFieldMappings->FSerializeSoftwareDetails = false;
    FFieldMappings->FSaveToFileOffset = 6;
    SetToDefaults();
}

// Leaves the table names, the other target attributes and the field mappings as they are.
void TTableMapping::SetToDefaults()
{
    FExported = false;
    FTrgHtmlStepNo = 1;
    FRecordLogFileName.clear();
    FBadRecordLogFileName.clear();
}

// Does nothing for a mapping that is not in a TTableMappings collection.
void TTableMapping::MarkOwnerModified()
{
    if (auto* O = qobject_cast<TTableMappings*>(Collection()))
        O->SetModified(true);
}

// Copies the content into the mapping's own collection; the caller keeps Value, and pointers to
// the present collection stay valid. Handing in that same collection just marks the owner as
// modified, which serves after editing it in place.
void TTableMapping::SetFieldMappings(TFieldMappings* Value)
{
    if (Value != FFieldMappings)
        FFieldMappings->Assign(Value);
    MarkOwnerModified();
}

void TTableMapping::SetTrgFileName(const QString& Value)
{
    if (Value == FTrgFileName)
        return;
    FTrgFileName = Value.trimmed();
    MarkOwnerModified();
}

void TTableMapping::SetTrgHtmlTableId(const QString& Value)
{
    if (Value == FTrgHtmlTableId)
        return;
    QString V = Value;
    // Blanks inside the value go too, as an HTML id may not contain any: "my table" becomes
    // "mytable".
    V.remove(u' ');
    FTrgHtmlTableId = V.trimmed();
    MarkOwnerModified();
}

void TTableMapping::SetTrgHtmlStepNo(qint32 Value)
{
    if (Value == FTrgHtmlStepNo)
        return;
    // Step numbers start at 1, and 0 or less is stored as 1. The other ways of filling a mapping,
    // AddEx, ReadXml and AddAsString, keep the same rule.
    FTrgHtmlStepNo = Value <= 0 ? 1 : Value;
    MarkOwnerModified();
}

void TTableMapping::SetTrgSheetName(const QString& Value)
{
    if (Value == FTrgSheetName)
        return;
    FTrgSheetName = Value;
    MarkOwnerModified();
}

// Copies the attributes and then the content of the field mappings; each table mapping keeps a
// field mapping collection of its own, so later edits of one do not reach the other.
void TTableMapping::Assign(const TKMPersistent* Source)
{
    const auto* S = qobject_cast<const TTableMapping*>(Source);
    if (!S) {
        TCollectionItem::Assign(Source);
        return;
    }
    WithinUpdate(Collection(), [&] {
        FSrcTableName = S->FSrcTableName;
        FTrgTableName = S->FTrgTableName;
        FTrgFileName = S->FTrgFileName;
        FTrgTableTitle = S->FTrgTableTitle;
        FTrgHtmlDocTitle = S->FTrgHtmlDocTitle;
        FTrgHtmlTableId = S->FTrgHtmlTableId;
        FTrgHtmlStepNo = S->FTrgHtmlStepNo;
        FTrgSheetName = S->FTrgSheetName;
        FRecordLogFileName = S->FRecordLogFileName;
        FBadRecordLogFileName = S->FBadRecordLogFileName;
        FExported = S->FExported;
        // Calls the base class's Clear on purpose: the one of TFieldMappings would also mark the
        // nested collection as modified and could call its OnChange. If the source has no field
        // mappings, the nested collection ends up empty with its settings unchanged.
        FFieldMappings->TCollection::Clear();
        if (S->FFieldMappings && S->FFieldMappings->Count() > 0)
            FFieldMappings->Assign(S->FFieldMappings);
    });
}

// Compares the attributes and, at the end, the nested field mappings with their settings.
// FExported takes no part, although Assign copies it. Two missing field mapping collections are
// equal; one missing and one present are not.
bool TTableMapping::IsEqualTo(const TTableMapping* A) const
{
    if (!A || FSrcTableName != A->FSrcTableName || FTrgTableName != A->FTrgTableName || FTrgFileName != A->FTrgFileName
        || FTrgTableTitle != A->FTrgTableTitle || FTrgHtmlDocTitle != A->FTrgHtmlDocTitle
        || FTrgHtmlTableId != A->FTrgHtmlTableId || FTrgSheetName != A->FTrgSheetName
        || FRecordLogFileName != A->FRecordLogFileName || FBadRecordLogFileName != A->FBadRecordLogFileName
        || FTrgHtmlStepNo != A->FTrgHtmlStepNo)
        return false;
    if (!FFieldMappings || !A->FFieldMappings)
        return !FFieldMappings && !A->FFieldMappings;
    return FFieldMappings->IsEqualTo(A->FFieldMappings);
}

// ---------------------------------------------------------------------------------------------
// TTableMappings

TTableMappings::TTableMappings(TTableMappingClass TableMappingClass, QObject* AOwner)
    : TCollection(TableMappingClass, AOwner)
{
    SetToDefaults();
}

// Resets the file settings and the encoding. The items and the target kind FTrgDBDrv are not
// changed.
void TTableMappings::SetToDefaults()
{
    ResetFileSettings();
    SetEncoding(QStringLiteral("UTF-8"));
}

// Same rule as for the field mappings: OnChange follows a change of the state, not every edit. The
// items reach this through MarkOwnerModified.
void TTableMappings::SetModified(bool Value)
{
    if (Value == FModified)
        return;
    FModified = Value;
    if (OnChange)
        OnChange(this);
}

void TTableMappings::SetEncoding(const QString& Value)
{
    if (Value == FEncoding && FEncodingObj)
        return;
    const bool Changed = Value != FEncoding;
    QString Name = Value;
    // Name may come back in its standard spelling, and that is what gets stored; an unknown name
    // is kept and works as ANSI.
    FEncodingObj = EncodingFromName(Name);
    FEncoding = Name;
    if (Changed && !FEncoding.isNull())
        SetModified(true);
}

void TTableMappings::Clear()
{
    TCollection::Clear();
    SetModified(true);
}

// Empties what belongs to the target and keeps each item with its source table name. The field
// mappings go as a whole, their source names included. The fields are cleared directly, so the
// collection is marked as modified once at the end instead of for each item.
void TTableMappings::ClearTrgAttrs()
{
    for (int I = 0; I < Count(); ++I) {
        TTableMapping* M = GetItem(I);
        M->FTrgTableName.clear();
        M->FTrgFileName.clear();
        M->FTrgTableTitle.clear();
        M->FTrgHtmlDocTitle.clear();
        M->FTrgHtmlTableId.clear();
        M->FTrgHtmlStepNo = 1;
        M->FTrgSheetName.clear();
        M->FRecordLogFileName.clear();
        M->FBadRecordLogFileName.clear();
        M->FFieldMappings->Clear();
    }
    SetModified(true);
}

TTableMapping* TTableMappings::Add()
{
    auto* M = static_cast<TTableMapping*>(TCollection::Add());
    SetModified(true);
    return M;
}

// Names, files, the id and the sheet name are trimmed, while the two titles keep their blanks. The
// nested field mappings of the new item are empty; the caller fills them through the returned
// mapping.
TTableMapping* TTableMappings::AddEx(const QString& aSrcTableName, const QString& aTrgTableName,
                                     const QString& aTrgFileName, const QString& aTrgTableTitle,
                                     const QString& aTrgHtmlDocTitle, const QString& aTrgHtmlTableId,
                                     qint32 aTrgHtmlStepNo, const QString& aTrgSheetName,
                                     const QString& aRecordLogFileName, const QString& aBadRecordLogFileName)
{
    TTableMapping* M = Add();
    M->FSrcTableName = aSrcTableName.trimmed();
    M->FTrgTableName = aTrgTableName.trimmed();
    M->FTrgFileName = aTrgFileName.trimmed();
    M->FTrgTableTitle = aTrgTableTitle;
    M->FTrgHtmlDocTitle = aTrgHtmlDocTitle;
    M->FTrgHtmlTableId = aTrgHtmlTableId.trimmed();
    M->FTrgHtmlStepNo = aTrgHtmlStepNo <= 0 ? 1 : aTrgHtmlStepNo;
    M->FTrgSheetName = aTrgSheetName.trimmed();
    M->FRecordLogFileName = aRecordLogFileName.trimmed();
    M->FBadRecordLogFileName = aBadRecordLogFileName.trimmed();
    // The name form holds just the two table names, so the other attributes given here need the
    // XML form to be saved.
    FStyle = mpXML;
    SetModified(true);
    return M;
}

void TTableMappings::Delete(int Index)
{
    TCollection::Delete(Index);
    SetModified(true);
}

qint32 TTableMappings::IndexOfSrcName(const QString& TableName) const
{
    // Without the second pass of IndexOfName, a table name stored in double quotes is found only
    // when the search text has the quotes as well. The same goes for the two searches below.
    return IndexOfName(*this, TableName, [](const TTableMapping* M) { return M->SrcTableName(); }, false);
}

qint32 TTableMappings::IndexOfTrgName(const QString& TableName) const
{
    return IndexOfName(*this, TableName, [](const TTableMapping* M) { return M->TrgTableName(); }, false);
}

qint32 TTableMappings::IndexOfTrgFileName(const QString& FileName) const
{
    return IndexOfName(*this, FileName, [](const TTableMapping* M) { return M->TrgFileName(); }, false);
}

// Collects one property's value from each mapping, finding it through Qt's property system by name
// in any letter case. A mapping adds nothing when it has no such property or when the type is an
// enumeration or not handled below. The list can therefore be shorter than the collection, and its
// positions match the items only for properties of a handled type.
void TTableMappings::GetPropertyList(const QString& PropName, QStringList& List) const
{
    List.clear();
    for (int I = 0; I < Count(); ++I) {
        const TTableMapping* M = GetItem(I);
        const QMetaObject* Meta = M->metaObject();
        for (int P = 0; P < Meta->propertyCount(); ++P) {
            const QMetaProperty Prop = Meta->property(P);
            if (QString::fromLatin1(Prop.name()).compare(PropName, Qt::CaseInsensitive) != 0)
                continue;
            if (Prop.isEnumType())
                break;
            const QVariant V = Prop.read(M);
            switch (V.metaType().id()) {
            case QMetaType::Int:
            case QMetaType::Short:
            case QMetaType::UInt:
            case QMetaType::UShort:
            case QMetaType::Char:
            case QMetaType::UChar:
            case QMetaType::SChar:
            case QMetaType::QChar:
                // A QChar is listed as the character itself and the other types of this group as
                // numbers.
                List.append(Prop.metaType().id() == QMetaType::QChar ? V.toString() : QString::number(V.toInt()));
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                List.append(FloatToStr(V.toDouble()));
                break;
            case QMetaType::QString:
                List.append(V.toString());
                break;
            default:
                break;
            }
            // Leaves the loop over the properties, as the one asked for has been found; the outer
            // loop goes on with the next mapping.
            break;
        }
    }
}

// Clears this collection before copying, so Source must be another one. Settings are not copied.
void TTableMappings::ReplaceItemsFrom(const TTableMappings& Source)
{
    WithinUpdate(this, [&] {
        Clear();
        for (int I = 0; I < Source.Count(); ++I)
            Add()->Assign(Source.GetItem(I));
    });
}

void TTableMappings::Assign(const TKMPersistent* Source)
{
    const auto* S = qobject_cast<const TTableMappings*>(Source);
    if (!S) {
        TCollection::Assign(Source);
        return;
    }
    if (S == this)
        return;
    ReplaceItemsFrom(*S);
    CopyFileSettingsFrom(*S);
    FTrgDBDrv = S->FTrgDBDrv;
    SetEncoding(S->FEncoding);
    // Comes last, because replacing the items and setting the encoding can mark this collection as
    // modified.
    FModified = S->FModified;
}

// Same simple form as for the field mappings: text before the first equals sign is the source
// table, and a line without one or starting with one is the source table as a whole.
void TTableMappings::Assign(const QStringList& Lines)
{
    WithinUpdate(this, [&] {
        Clear();
        for (const QString& Line : Lines) {
            TTableMapping* M = Add();
            const qsizetype Eq = Line.indexOf(u'=');
            const QString NamePart = Eq >= 0 ? Line.left(Eq) : Line;
            if (!NamePart.isEmpty() && Eq >= 0) {
                M->FSrcTableName = NamePart;
                M->FTrgTableName = ValueAfterEquals(Line);
            } else {
                M->FSrcTableName = Line;
            }
        }
    });
    FStyle = mpNames;
}

// Compares settings, target kind and items in their order. The modified state and the indent are
// left out.
bool TTableMappings::IsEqualTo(const TTableMappings* A) const
{
    if (!A || Count() != A->Count() || FSoftware != A->FSoftware || FSoftwareVersion != A->FSoftwareVersion
        || FSerializeSoftwareDetails != A->FSerializeSoftwareDetails || FStyle != A->FStyle
        || FTrgDBDrv != A->FTrgDBDrv || FIncludeBOM != A->FIncludeBOM
        || FIncludeXMLDocHeader != A->FIncludeXMLDocHeader || FEncoding != A->FEncoding
        || FFileName != A->FFileName || FNeedUpdateGUI != A->FNeedUpdateGUI)
        return false;
    for (int I = 0; I < Count(); ++I)
        if (!GetItem(I)->IsEqualTo(A->GetItem(I)))
            return false;
    return true;
}

// Each item needs a source table and either a target table or a target file. The first item that
// lacks them raises with its index.
void TTableMappings::CheckForInvalid() const
{
    for (int I = 0; I < Count(); ++I) {
        const TTableMapping* M = GetItem(I);
        if (M->SrcTableName().trimmed().isEmpty()
            || (M->TrgTableName().trimmed().isEmpty() && M->TrgFileName().trimmed().isEmpty()))
            throw Exception(InvalidMappingPositionMessage(I));
    }
}

// Writes the collection in its style. In XML the target kind FTrgDBDrv decides which target
// elements appear, so the same items can give different texts for different kinds. ReadXml takes a
// missing element as empty, or as step 1 for the HTML step number.
QString TTableMappings::AsXml() const
{
    QString R;
    if (FStyle == mpNames) {
        for (int I = 0; I < Count(); ++I)
            R += GetItem(I)->SrcTableName().trimmed() + u'=' + GetItem(I)->TrgTableName().trimmed() + CRLF;
        return R;
    }
    const int In = FSaveToFileOffset;
    if (FIncludeXMLDocHeader)
        R += XmlDeclarationFor(FEncoding) + CRLF;
    R += Spaces(In) + QStringLiteral("<TableMappings>") + CRLF;
    if (FSerializeSoftwareDetails) {
        R += Element(In + 2, QStringLiteral("Software"), FSoftware);
        R += Element(In + 2, QStringLiteral("SoftwareVersion"), FSoftwareVersion);
    }
    R += Spaces(In + 2) + QStringLiteral("<Items>") + CRLF;
    const TDBDrv D = FTrgDBDrv;
    for (int I = 0; I < Count(); ++I) {
        const TTableMapping* M = GetItem(I);
        R += Spaces(In + 4) + QStringLiteral("<TableMapping>") + CRLF;
        R += Spaces(In + 6) + QStringLiteral("<Source>") + CRLF;
        R += Element(In + 8, QStringLiteral("TableName"), M->SrcTableName().trimmed());
        R += Spaces(In + 6) + QStringLiteral("</Source>") + CRLF;
        R += Spaces(In + 6) + QStringLiteral("<Target>") + CRLF;
        const QString TrgTable = M->TrgTableName().trimmed();
        const QString TrgFile = M->TrgFileName().trimmed();
        // For ddBdeStd and ddSQL the table name is written even when empty, for the other kinds
        // only when there is one. The file name follows the opposite rule: it is left out just for
        // ddBdeStd without a file. An HTML target with a file and no table name thus gets a
        // FileName element and no TableName.
        if (D == ddBdeStd || D == ddSQL || !TrgTable.isEmpty())
            R += Element(In + 8, QStringLiteral("TableName"), TrgTable);
        if (D != ddBdeStd || !TrgFile.isEmpty())
            R += Element(In + 8, QStringLiteral("FileName"), TrgFile);
        if (D == ddHTML || D == ddExcelXlsx || D == ddExcelXML || D == ddExcelOLE || D == ddWordOLE || D == ddRTF
            || D == ddPDF)
            R += Element(In + 8, QStringLiteral("TableTitle"), M->TrgTableTitle());
        if (D == ddHTML) {
            R += Element(In + 8, QStringLiteral("HtmlDocTitle"), M->TrgHtmlDocTitle());
            R += Element(In + 8, QStringLiteral("HtmlTableId"), M->TrgHtmlTableId());
            R += Element(In + 8, QStringLiteral("HtmlStepNo"), QString::number(M->TrgHtmlStepNo()));
        }
        // The sheet name is written for ddExcelXlsx alone; under another target kind it is not
        // part of the saved text.
        if (D == ddExcelXlsx)
            R += Element(In + 8, QStringLiteral("SheetName"), M->TrgSheetName());
        R += Element(In + 8, QStringLiteral("RecordLogFileName"), M->RecordLogFileName());
        R += Element(In + 8, QStringLiteral("BadRecordLogFileName"), M->BadRecordLogFileName());
        R += Spaces(In + 6) + QStringLiteral("</Target>") + CRLF;
        // A negative offset makes the nested collection use its own indent, which the constructor
        // of TTableMapping set to 6. Without field mappings the element is left out, and ReadXml
        // then leaves the new item's collection empty.
        if (M->FieldMappings()->Count() > 0)
            R += M->FieldMappings()->AsXml(-1);
        R += Spaces(In + 4) + QStringLiteral("</TableMapping>") + CRLF;
    }
    R += Spaces(In + 2) + QStringLiteral("</Items>") + CRLF;
    R += Spaces(In) + QStringLiteral("</TableMappings>") + CRLF;
    return R;
}

void TTableMappings::SaveToStream(QIODevice& Stream, const TEncoding* Encoding)
{
    WriteTextWithBom(Stream, AsXml(), Encoding ? Encoding : FEncodingObj, FIncludeBOM);
}

void TTableMappings::SaveToFile(const QString& FileName, const TEncoding* Encoding)
{
    QFile F(FileName);
    OpenMappingsFile(F, true);
    SaveToStream(F, Encoding);
    F.close();
    // As with the field mappings, the name and the modified state change only after the text was
    // written without an error.
    FFileName = FileName;
    SetModified(false);
}

// Makes sure that no two mappings write to the same sheet of the same file, ignoring letter case:
// "Book.xlsx" with the sheets "Data" and "DATA" raises. Mappings without a sheet name may share a
// file. It also changes items, as an empty target file name is filled in on the way.
void TTableMappings::CheckFileSheetPairs()
{
    for (int I = 0; I < Count(); ++I) {
        TTableMapping* M = GetItem(I);
        // The table name stands in for a missing file name. This has to come before the
        // comparison, and since the inner loop looks just at earlier items, those have had their
        // file names filled in already.
        if (M->FTrgFileName.isEmpty())
            M->FTrgFileName = M->FTrgTableName;
        for (int J = 0; J < I; ++J) {
            const TTableMapping* E = GetItem(J);
            if (M->FTrgFileName.compare(E->FTrgFileName, Qt::CaseInsensitive) == 0 && !M->FTrgSheetName.isEmpty()
                && M->FTrgSheetName.compare(E->FTrgSheetName, Qt::CaseInsensitive) == 0)
                throw Exception(QStringLiteral("MapErr-00008: ")
                                + GetLangStrDef(61026, QStringLiteral("Each file-sheet pair must be unique.")));
        }
    }
}

void TTableMappings::LoadFromStream(QIODevice& Stream, const TEncoding* Encoding)
{
    const QString Text = ReadMappingText(Stream, Encoding);
    // The pairs are checked on a temporary collection, so a text that parses well but names a
    // sheet twice is refused while this collection still has its former items. SetTextStr alone
    // does not make this check.
    TTableMappings Temp(ItemClass());
    Temp.SetTextStr(Text);
    Temp.CheckFileSheetPairs();
    WithinUpdate(this, [&] { ReplaceItemsFrom(Temp); });
}

void TTableMappings::LoadFromFile(const QString& FileName, const TEncoding* Encoding)
{
    QFile F(FileName);
    OpenMappingsFile(F, false);
    LoadFromStream(F, Encoding);
    FFileName = FileName;
    // Replacing the items has set the modified state; after a load the collection equals its file,
    // so it is reset.
    SetModified(false);
}

// Appends one table mapping for each item and is meant for a temporary collection, as an error in
// a later item leaves the earlier ones in place.
void TTableMappings::ReadXml(const QString& Text)
{
    const THTMLTokensMatrix Rows = XmlRows(Text, "/TableMappings/Items",
                                                QStringLiteral("MapErr-00005: ")
                                                    + GetLangStrDef(61025, QStringLiteral("Invalid table mappings structure.")));
    for (const THTMLTokens& Row : Rows) {
        const QString Src = ElementMarkup(Row, "/Source");
        const QString Trg = ElementMarkup(Row, "/Target");
        QString Fields = ElementMarkup(Row, "/FieldMappings");
        // The enclosing tag is put around the markup again, because TFieldMappings::SetTextStr
        // recognises XML by that tag and would otherwise read the markup as lines.
        if (!Fields.isEmpty())
            Fields = QStringLiteral("<FieldMappings>") + Fields + QStringLiteral("</FieldMappings>");
        const qint32 StepNo = XmlInt(Content(Trg, "HtmlStepNo"));
        TTableMapping* M = Add();
        M->FSrcTableName = XmlUnescapeText(Content(Src, "TableName"));
        M->FTrgTableName = XmlUnescapeText(Content(Trg, "TableName"));
        M->FTrgFileName = XmlUnescapeText(Content(Trg, "FileName")).trimmed();
        M->FTrgTableTitle = XmlUnescapeText(Content(Trg, "TableTitle"));
        M->FTrgHtmlDocTitle = XmlUnescapeText(Content(Trg, "HtmlDocTitle"));
        M->FTrgSheetName = XmlUnescapeText(Content(Trg, "SheetName"));
        M->FRecordLogFileName = XmlUnescapeText(Content(Trg, "RecordLogFileName")).trimmed();
        M->FBadRecordLogFileName = XmlUnescapeText(Content(Trg, "BadRecordLogFileName")).trimmed();
        M->FTrgHtmlTableId = XmlUnescapeText(Content(Trg, "HtmlTableId"));
        M->FTrgHtmlStepNo = StepNo <= 0 ? 1 : StepNo;
        // The nested text goes through the same reader as a file of field mappings, so an error in
        // it raises from here and ends the loading of the whole table collection.
        if (!Fields.isEmpty())
            M->FFieldMappings->SetTextStr(Fields);
    }
}

void TTableMappings::SetTextStr(const QString& Value)
{
    TTableMappings Temp(ItemClass());
    // Exactly this start tag marks the text as XML; anything else is read line by line. The
    // temporary collection keeps the present items in place if the parsing raises.
    if (Value.trimmed().contains(QLatin1String("<TableMappings>"))) {
        Temp.ReadXml(Value);
    } else {
        qint32 LineIndex = 0;
        for (const QString& Line : SplitLines(Value))
            Temp.AddAsString(Line, LineIndex);
    }
    WithinUpdate(this, [&] { ReplaceItemsFrom(Temp); });
}

void TTableMappings::AddAsString(const QString& S)
{
    qint32 LineIndex = 0;
    AddAsString(S, LineIndex);
}

void TTableMappings::AddAsString(const QString& Line, qint32& LineIndex)
{
    const QString S = Line.trimmed();
    // Skipped lines are counted as well, so error messages give the line's place in the text.
    ++LineIndex;
    if (S.isEmpty() || S.startsWith(u';'))
        return;
    // A NUL is no character of a name, and the written form could not carry it either.
    if (S.contains(QChar(0)))
        LineError(LineIndex);
    // The table name exists on both sides, index 0 for the source and 1 for the target. The other
    // values belong to the target alone and have a single variable each.
    QString Table[2];
    QString File, Title, DocTitle, TableId, Sheet, RecLog, BadLog;
    qint32 StepNo = 1;
    int Side = 0;
    if (S.startsWith(u'<') && S.endsWith(u'>')) {
        // These tags are accepted only after the equals sign; before it, tablename is the one tag
        // allowed.
        static const QStringList TargetTags = {
            QStringLiteral("filename"), QStringLiteral("tabletitle"), QStringLiteral("htmldoctitle"),
            QStringLiteral("htmltableid"), QStringLiteral("recordlogfilename"), QStringLiteral("badrecordlogfilename"),
            QStringLiteral("sheetname"), QStringLiteral("htmlstepno")};
        ReadTaggedLine(
            S, LineIndex,
            [](const QString& Tag, int TagSide) { return Tag == u"tablename" || (TagSide == 1 && TargetTags.contains(Tag)); },
            [&](const QString& Tag, int TagSide, const QString& C) {
                // Refuses an element given twice, judged by the text already stored.
                auto SetOnce = [&](QString& Target) {
                    if (!Target.isEmpty())
                        LineError(LineIndex);
                    Target = C;
                };
                if (Tag == u"tablename") SetOnce(Table[TagSide]);
                else if (Tag == u"filename") SetOnce(File);
                else if (Tag == u"tabletitle") SetOnce(Title);
                else if (Tag == u"htmldoctitle") SetOnce(DocTitle);
                else if (Tag == u"htmltableid") SetOnce(TableId);
                else if (Tag == u"recordlogfilename") SetOnce(RecLog);
                else if (Tag == u"badrecordlogfilename") SetOnce(BadLog);
                else if (Tag == u"sheetname") SetOnce(Sheet);
                else {
                    // The step number starts at 1, so only a value above 1 shows that the element
                    // was given before.
                    if (StepNo > 1)
                        LineError(LineIndex);
                    StepNo = LineNumber(C, LineIndex);
                }
            },
            [&] { return !Table[0].isEmpty(); });
    } else {
        // Table lines have no expressions, so every equals sign token is a separator and brackets
        // are ordinary parts of a name. Blanks between tokens are kept: "Order Items=Items" gives
        // the source "Order Items".
        const TPascalTokens Tokens = TokenizePascal(S, true, true, false);
        for (const TPascalToken& T : Tokens) {
            if (T.TokenType == 0)
                break;
            if (T.TokenString == u"=") {
                if (Side == 1 || Table[0].isEmpty())
                    LineError(LineIndex);
                Side = 1;
            } else {
                Table[Side] += T.BlanksBeforeToken + T.TokenString;
            }
        }
    }
    // Checked before Add, so that a refused line adds no item. The target name may be empty here;
    // whether a target is present at all is a matter for CheckForInvalid.
    CheckLineSource(Table[0], LineIndex);
    CheckLineNames(Table, LineIndex);
    TTableMapping* M = Add();
    M->FSrcTableName = Table[0];
    M->FTrgTableName = Table[1];
    M->FTrgFileName = File.trimmed();
    M->FTrgTableTitle = Title;
    M->FTrgHtmlDocTitle = DocTitle;
    M->FTrgHtmlTableId = TableId;
    // A step of 0 or less in the line becomes 1, as in the setter.
    M->FTrgHtmlStepNo = StepNo <= 0 ? 1 : StepNo;
    M->FTrgSheetName = Sheet;
    M->FRecordLogFileName = RecLog.trimmed();
    M->FBadRecordLogFileName = BadLog.trimmed();
}
