/*
 * Answers, from a row's code and in some cases the current selection, how the inspector lets the
 * user edit that row. The functions keep no state, so they may be called in any order.
 * BandRowApplies is the base: BandRowDisabled builds on it, and through the two of them the button
 * and the read-only state follow the selected band.
 */
#include "InspEdit.h"

#include <algorithm>
#include <initializer_list>

namespace {
bool In(qint32 Code, std::initializer_list<qint32> Codes)
{
    return std::find(Codes.begin(), Codes.end(), Code) != Codes.end();
}
} // namespace

bool BandRowApplies(qint32 Code, qint32 BandIndex)
{
    switch (Code) {
    case 52: return In(BandIndex, {0, 2, 6, 8});
    case 53: return BandIndex == 8;
    case 171: return BandIndex == 4;
    default: return true;
    }
}

bool BandRowDisabled(qint32 Code, const TInspEditState& S)
{
    return S.SelectType == 0 && In(Code, {52, 53, 171}) && !BandRowApplies(Code, S.BandIndex);
}

TInplaceButtonStyle InspButtonStyle(qint32 Code, const TInspEditState& S)
{
    // The first matching rule wins. Row 171 with SelectType 0 gets ibAuto on band 4, but on band 3
    // it falls through to ibNone, as the later rules that name it ask for another SelectType.
    if (In(Code, {0, 1, 2, 16, 17, 101, 112, 163, 222, 225, 244, 1244}))
        return ibEllipsis;
    if (S.SelectedCount == 1 && In(Code, {142, 161, 162, 172, 202, 241, 251, 301, 312}))
        return ibEllipsis;
    if (S.SelectType == 0 &&
        (In(Code, {51, 54, 113, 114, 115, 116, 117, 141}) || (In(Code, {52, 53, 171}) && BandRowApplies(Code, S.BandIndex))))
        return ibAuto;
    if (S.AbsIndex == 0 && In(Code, {4, 5, 11, 13}))
        return ibAuto;
    if (S.AbsIndex == 1 && Code == 9 && S.DataSourceType == rdstFileSystem)
        return ibAuto;
    if (S.AbsIndex == 2 && In(Code, {31, 39, 41}))
        return ibAuto;
    if (In(S.SelectType, {1, 2, 16, 101, 102, 116}) && In(Code, {171, 201, 203}))
        return ibAuto;
    if (S.SelectType > 0 &&
        In(Code, {113, 114, 115, 116, 117, 141, 171, 181, 182, 183, 186, 191, 192, 193, 194, 195, 196, 197, 223,
                  226, 227, 229, 242, 243, 245, 248, 249, 311, 1242, 1245, 1248, 1249}))
        return ibAuto;
    return ibNone;
}

bool InspReadOnly(qint32 Code, const TInspEditState& S)
{
    return In(Code, {0, 3, 4, 11, 13, 34, 111, 117, 186, 202, 221, 223, 224, 226, 227, 229, 241, 243, 251}) ||
           BandRowDisabled(Code, S);
}

qint32 InspEditLimit(qint32 Code)
{
    if (In(Code, {5, 31, 32, 51, 52, 53, 54, 113, 114, 115, 116, 118, 141, 171, 193, 194, 195, 196, 201, 203, 204,
                  228, 242, 245, 247, 248, 249, 261, 262, 1242, 1245, 1247, 1248, 1249}))
        return 4;
    if (In(Code, {33, 35, 36, 37, 38, 131, 132, 133, 134}))
        return 6;
    return 0;
}

bool InspKeyAccepted(qint32 Code, QChar Ch, QChar DecimalSeparator)
{
    // Judges one character without its place in the text, so a minus in the middle passes here for
    // row 132. Letters beyond code 255 count as typed too, which keeps them out of the number
    // rows.
    const bool Typed = (Ch.unicode() >= 32 && Ch.unicode() <= 255) || Ch.isLetter();
    if (!Typed)
        return true;
    const bool Digit = Ch >= QLatin1Char('0') && Ch <= QLatin1Char('9');
    if (In(Code, {32, 40, 118, 228, 247, 261, 262, 1247}))
        return Digit;
    if (Code == 204)
        return Digit || Ch == QLatin1Char('-');
    if (In(Code, {33, 35, 36, 37, 38, 131, 134}))
        return Digit || Ch == DecimalSeparator;
    if (In(Code, {132, 133}))
        return Digit || Ch == DecimalSeparator || Ch == QLatin1Char('-');
    return true;
}

bool IsYesNoRow(qint32 Code)
{
    return In(Code, {5, 31, 51, 52, 53, 54, 113, 114, 115, 116, 141, 171, 182, 193, 194, 195, 196, 201, 203, 242,
                     245, 248, 249, 1242, 1245, 1248, 1249});
}

QRect CheckGlyphRect(const QRect& Cell)
{
    // bottom() is the last pixel row inside the cell, hence the 1: a cell from 20 to 39 gives 30,
    // and the glyph covers rows 24 to 36.
    const int M = (Cell.top() + Cell.bottom() + 1) / 2;
    return QRect(Cell.left() + 5, M - 6, 13, 13);
}
