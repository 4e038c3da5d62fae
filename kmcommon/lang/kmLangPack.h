#pragma once
// The text form of a language pack ("english.lng" ...): UTF-8 (a byte-order mark is allowed),
// one entry a line, "id=text" with a decimal id from 0 to 65535; in the text "\n" stands for a
// line break, "\t" for a tab and "\\" for a backslash. Empty lines and lines that begin with
// "#" are comments. Lines end with LF or CR LF. A text longer than MaxLangStrLength characters
// is cut to that length.
//
// A pack that breaks a rule (bad UTF-8, a line that is no entry, an id out of range or given
// twice, an unknown escape) is refused as a whole, so that a damaged file never half-replaces
// the texts of the pack in use.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

constexpr qsizetype MaxLangStrLength = 1023;
// A pack file larger than this is refused without being read.
constexpr qint64 MaxLanguagePackSize = 16 * 1024 * 1024;

using TLanguageTexts = QHash<qint32, QString>;

// The texts of a pack, or nullopt with Error naming the line and the fault.
std::optional<TLanguageTexts> ParseLanguagePack(const QByteArray& Data, QString& Error);
// The text of one entry as a pack line holds it (escapes applied the other way).
QString EscapeLangText(const QString& Text);
