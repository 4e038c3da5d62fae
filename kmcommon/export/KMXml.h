#pragma once
// XML text helpers: escaping and unescaping (with CDATA sections) and the XML declaration.
#include <QString>

// "&", "<", ">" and the double quote as entities ("&" first); the apostrophe stays.
QString XmlEscape(const QString& Text);
// A text that begins with "<![CDATA[" and, trimmed, ends with "]]>" gives the section's
// content (trimmed of blanks and control characters); any other text has "&lt;", "&gt;",
// "&quot;" and, last, "&amp;" replaced.
QString XmlUnescape(const QString& Text);
// '<?xml version="1.0"', the encoding when given, 'standalone="yes"' when asked, '?>'.
QString XmlDeclaration(const QString& Encoding, bool Standalone);
