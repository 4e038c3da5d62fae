#pragma once
// Text pieces of the XML export formats: the declaration, element and attribute text with only
// the characters XML 1.0 can carry, and element names made from field names.
#include <QString>

class TEncoding;

namespace kmExportXml {
// The name of the encoding the bytes are written in, as XML and HTML readers know it: "UTF-8"
// for the system code page (UTF-8 here) and UTF-8, "UTF-16", "US-ASCII", "windows-1251" for
// the Windows code pages, iconv's name for other code pages.
QString EncodingLabel(const TEncoding* Encoding);
// "<?xml version=\"1.0\" encoding=\"...\"[ standalone=\"yes\"]?>" for the encoding the text is
// written in (ANSI when null).
QString Declaration(const TEncoding* Encoding, bool Standalone);
// "&", "<" and ">" as entities; carriage returns as "&#13;" so that they survive the line-end
// normalisation of XML readers; characters XML cannot hold (other control characters, lone
// surrogates, U+FFFE and U+FFFF) left out.
QString ElementText(const QString& S);
// As ElementText, and double quotes, tabs and line feeds as entities too (attribute values
// lose them to whitespace normalisation otherwise).
QString AttributeText(const QString& S);
// S without the characters XML cannot hold, and with "]]>" split so that it can stand inside
// a CDATA section.
QString CDataText(const QString& S);
// "<!-- Text -->", with what cannot stand in a comment ("--", a "-" at its end, characters XML
// cannot hold) made harmless.
QString Comment(const QString& Text);
// Whether Name is an XML name (a letter, "_" or ":" first, then letters, digits, "-", ".",
// "_", ":" and the other name characters of XML 1.0).
bool IsValidName(const QString& Name);
// Name with every character that cannot stand in an XML name replaced by "_", and a "_" put in
// front when its first character cannot begin one (an empty name becomes "_").
QString ValidName(const QString& Name);
} // namespace kmExportXml
