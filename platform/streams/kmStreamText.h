#pragma once
// The text form of a component stream and its conversion to and from the binary form.
//
//   object Report1: TKMReportSample          ("object TKMReportSample" when unnamed;
//     Caption = 'it''s #1'#13#10'next'       "inherited"/"inline" for prefixed objects,
//     Width = 120                            " [n]" after the class for a child position)
//     Style = [fsBold, fsItalic]
//     Font.Name = 'Arial'
//     Ratio = 0.500000000000000000           vaExtended: at least 18 decimals
//     Scale = 1.5s                           vaSingle: "s"; vaDouble "f"; vaDate "d";
//     Price = 15000c                         vaCurrency: the value times 10000 (1.5), "c"
//     Lines.Strings = (
//       'first'
//       'second')
//     Data = {
//       0A1B2C...}                           32 bytes per line
//     Columns = <
//       item
//         Name = 'ID'
//       end>
//     Hint =                                 (a blank after "="; the text starts on the next
//       'a text longer than 64 characters is split into lines of 64 characters joine' +
//       'd by plus signs'                      line, in lines of 64 characters)
//     object Child1: TKMLabelSample
//     end
//   end
//
// Two blanks indent each level, lines end with CR LF (the text ends with one). In strings,
// printable ASCII characters stand in quotes (a quote doubled) and every other character is
// written as #n with its UTF-16 code unit, so texts with any characters, unpaired surrogates
// and zero characters included, cross the text form unchanged. Floats are written with the
// shortest digits that read back to the same bits, so a binary stream converted to text and
// back is the same byte for byte.
//
// Parsing is case-insensitive for keywords (object, inherited, inline, end, item, True, False,
// nil, Null) and raises EParserError "<message> on line <n>" for a syntax error.
#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

// Converts the binary stream (signature and one component) from Input's current position to
// text written to Output as UTF-8. Input is left after the component.
void ObjectBinaryToText(QIODevice& Input, QIODevice& Output);
// Converts the text (UTF-8, or UTF-16 with byte-order mark) of one component from Input's
// current position to the binary stream written to Output. Input is read to its end.
void ObjectTextToBinary(QIODevice& Input, QIODevice& Output);

QString ObjectBinaryToText(const QByteArray& Binary);
QByteArray ObjectTextToBinary(const QString& Text);

// Where in the binary stream the lines of the text begin: for each object header and each
// property, the byte position of its binary form and the line (from 1) it stands on.
struct TKMTextLine {
    qint64 Offset;
    int Line;
};
QByteArray ObjectTextToBinary(const QString& Text, QList<TKMTextLine>* Lines);

// The text of floats as the text form writes them (without the type suffix).
QString ExtendedToText(long double Value);  // vaExtended
QString DoubleToText(double Value);         // vaDouble, vaDate
QString SingleToText(float Value);          // vaSingle
